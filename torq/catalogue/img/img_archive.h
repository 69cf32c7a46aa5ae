// The game's model archive (models/gta3.img) in both layouts the games use.
//
// Version 1 (III, Vice City): the data file plus a .dir of 32-byte entries
// beside it. Version 2 (San Andreas): "VER2", a count and the entries at the
// start of the one file. Offsets and sizes count 2048-byte sectors.
//
// This class is what the program uses directly; the C functions of
// imgbridge.h are a thin layer over it for callers that want that contract.
//
// PROPOSED INTERFACE: the implementer of this library may refine it, but
// keep these operations and their meaning.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace torq::img {

namespace fs = std::filesystem;

inline constexpr std::size_t kSectorSize = 2048;

// Any failure of the archive: unreadable, refused layout ("VERF"), bad
// index, failed write. what() names the archive and the problem.
class ImgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Layout { v1, v2 };

struct Entry {
  std::uint32_t offset = 0;  // sectors, as stored
  std::uint32_t size = 0;    // sectors; for version 2 the streaming size
  std::string name;          // up to 24 bytes, read to the first zero
  // The 32-byte directory record as handed to bridge callers.
  std::array<std::uint8_t, 32> record{};
};

class ImgArchive {
 public:
  // Reads only the directory. Throws ImgError for a missing file, a "VERF"
  // archive, or a directory that cannot be read at all. Entries that point
  // outside the data file are skipped and reported in warnings().
  static ImgArchive open(const fs::path& img_path);

  Layout layout() const;
  const fs::path& path() const;
  const std::vector<Entry>& entries() const;
  std::size_t count() const;
  const std::vector<std::string>& warnings() const;

  // Index of the first entry whose name equals `name` ignoring case.
  std::optional<std::size_t> find(std::string_view name) const;
  // Indices of every entry of that name, in directory order.
  std::vector<std::size_t> find_all(std::string_view name) const;

  // The entry's bytes, zero padding of the last sector included.
  std::vector<std::uint8_t> read(std::size_t index) const;
  // Writes the entry's bytes to dest (created or overwritten, atomically).
  void export_to(std::size_t index, const fs::path& dest) const;

  // Replaces the entry's content, keeping its name and index. Crash-safe:
  // the new bytes go to space no live entry uses and are flushed before the
  // directory entry changes; every other entry stays byte-identical.
  void replace(std::size_t index, std::span<const std::uint8_t> data);
  void replace_from_file(std::size_t index, const fs::path& source);

  // Writes every live entry back to back in directory order into a new
  // archive beside the old one and renames it into place.
  void rebuild();
};

}  // namespace torq::img
