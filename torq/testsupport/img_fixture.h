// Writers of synthetic IMG archives in both layouts, for tests, benchmarks
// and demo folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace torq::testsupport {

namespace fs = std::filesystem;

struct ImgEntryDesc {
  std::string name;                // up to 24 characters
  std::vector<std::uint8_t> data;  // padded with zeros to whole sectors
};

// Version 1: `img_path` holds the data, the .dir of the same stem beside it
// holds the 32-byte entries.
void write_img_v1(const fs::path& img_path, const std::vector<ImgEntryDesc>& entries);

// Version 2: "VER2", the entry count, the entries, then the data from the
// first sector boundary after the directory.
void write_img_v2(const fs::path& img_path, const std::vector<ImgEntryDesc>& entries);

}  // namespace torq::testsupport
