// Shared helpers of the installation tests: synthetic game folders and
// reading back what an installation changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "torq/gamedata/gamefolder.h"
#include "torq/archive/img_archive.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/formats/renderware.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/game_fixture.h"
#include "torq/testsupport/package_fixture.h"
#include "torq/testsupport/txd_fixture.h"

namespace torq::install::testing {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline std::string read_text(const fs::path& path) {
  const auto bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void write_bytes(const fs::path& path, const Bytes& bytes) { write_file_atomic(path, bytes); }

// An archive entry's bytes, cut to `size` (entries are padded to sectors).
inline Bytes entry_bytes(const fs::path& game, const std::string& name) {
  const auto archive = img::ImgArchive::open(game / "models" / "gta3.img");
  const auto index = archive.find(name);
  if (!index) return {};
  return archive.read(*index);
}

inline Bytes padded(Bytes bytes) {
  bytes.resize(img::round_up_to_sector(bytes.size()), 0);
  return bytes;
}

// Every data file and every archive entry of a game folder, by name, for
// byte-for-byte comparisons.
inline std::map<std::string, Bytes> snapshot(const fs::path& game) {
  std::map<std::string, Bytes> files;
  for (const char* name : {"data/default.ide", "data/vehicles.ide", "data/handling.cfg", "data/carcols.dat",
                           "data/carmods.dat", "models/coll/vehicles.col"}) {
    if (fs::exists(game / name)) files[name] = read_file(game / name);
  }
  const auto archive = img::ImgArchive::open(game / "models" / "gta3.img");
  for (std::size_t i = 0; i < archive.count(); ++i) {
    files["img:" + std::to_string(i) + ":" + archive.entry(i).name] = archive.read(i);
  }
  return files;
}

inline Bytes some_bytes(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

using testsupport::col_record;

// A model the DFF reader takes, about the payload's size (dff_fixture.h).
inline Bytes small_dff(const Bytes& payload, std::uint32_t version = 0x1803FFFF) {
  return testsupport::dff_with_payload(payload, version);
}

// A texture dictionary the TXD reader takes: one 32-bit texture whose
// pixels come from `seed`, at least `size` bytes of them.
inline Bytes small_txd(std::size_t size, std::uint8_t seed) {
  std::uint16_t side = 4;
  while (std::size_t{side} * side * 4 < size) side = static_cast<std::uint16_t>(side * 2);
  return testsupport::write_txd(
      {testsupport::txd_rgba32("body", 9, side, side, false, some_bytes(std::size_t{side} * side * 4, seed))});
}

}  // namespace torq::install::testing
