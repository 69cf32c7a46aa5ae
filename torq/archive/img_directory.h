// Reading and checking archive directories, separate from file access so
// that the rules can be tested and fuzzed on plain bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "torq/archive/img_archive.h"

namespace torq::img {

struct DirectoryScan {
  std::vector<Entry> entries;         // the records that passed every check
  std::vector<std::string> warnings;  // one line per skipped record or lie
  std::uint32_t stored_count = 0;     // version 2: the count in the header
  std::uint64_t slots_read = 0;       // records looked at
};

// Reads `out.size()` bytes at `offset` of the archive file; false when they
// are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Version 2: the file of `file_size` bytes starting with "VER2". Reads the
// records in bounded chunks through `read_at`, never more than the file
// holds, and stops at the first sector holding entry data (a count larger
// than the file allows then cannot make it read the data as directory).
DirectoryScan scan_v2_directory(const ReadAt& read_at, std::uint64_t file_size);

// Version 1: the whole .dir, for a data file of `img_size` bytes.
DirectoryScan scan_v1_directory(std::span<const std::uint8_t> dir, std::uint64_t img_size);

// Name rule shared by both layouts: not empty, no control bytes.
bool plausible_name(const std::string& name);

}  // namespace torq::img
