// Fuzzes the archive directory readers. Every input is read as a version 2
// file (the input is the whole file) and as a version 1 .dir (with a data
// file of a size taken from the input), and the accepted entries are
// checked against the rules the readers promise. Inputs starting with
// "VER2" also go through the whole open-and-read path on a real file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "torq/archive/img_archive.h"
#include "torq/archive/img_directory.h"

namespace {

using namespace torq::img;

void require(bool ok) {
  if (!ok) std::abort();
}

void check_entries(const DirectoryScan& scan, std::uint64_t data_size, std::uint64_t dir_end) {
  const std::uint64_t limit = (data_size + kSectorSize - 1) / kSectorSize * kSectorSize;
  for (const Entry& e : scan.entries) {
    const std::uint64_t start = std::uint64_t{e.offset} * kSectorSize;
    require(start + std::uint64_t{e.data_sectors()} * kSectorSize <= limit);
    require(start >= dir_end);
    require(plausible_name(e.name) && e.name.size() <= 24);
  }
}

const std::filesystem::path& scratch_file() {
  // A memory file system when there is one: rewriting a file on a
  // journalled disk costs milliseconds per input.
  std::error_code ec;
  static const std::filesystem::path dir = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
  static const std::filesystem::path path = dir / ("fuzz_img_" + std::to_string(::getpid()) + ".img");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);

  // As a version 2 archive held in memory.
  const ReadAt read_at = [&](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > size || out.size() > size - offset) return false;
    if (!out.empty()) std::memcpy(out.data(), data + offset, out.size());
    return true;
  };
  try {
    const DirectoryScan scan = scan_v2_directory(read_at, size);
    require(8 + scan.slots_read * 32 <= size);
    check_entries(scan, size, 8 + scan.slots_read * 32);
  } catch (const ImgError&) {
  }

  // As a version 1 directory; the data file size comes from the first bytes.
  std::uint32_t img_sectors = 0;
  if (size >= 4) std::memcpy(&img_sectors, data, 4);
  const std::uint64_t img_size = std::uint64_t{img_sectors % 100000} * kSectorSize + size % 2048;
  const DirectoryScan v1 = scan_v1_directory(input, img_size);
  require(v1.slots_read == size / 32);
  check_entries(v1, img_size, 0);

  // The whole path through a real file, reads included.
  if (size >= 4 && std::memcmp(data, "VER2", 4) == 0) {
    // A plain write: flushing to disk would only slow the fuzzer down.
    std::FILE* f = std::fopen(scratch_file().c_str(), "wb");
    if (!f) return 0;
    const bool written = std::fwrite(data, 1, size, f) == size;
    std::fclose(f);
    if (!written) return 0;
    try {
      const ImgArchive archive = ImgArchive::open(scratch_file());
      for (std::size_t i = 0; i < archive.count(); ++i) {
        const auto bytes = archive.read(i);
        require(bytes.size() == std::size_t{archive.entry(i).data_sectors()} * kSectorSize);
      }
    } catch (const ImgError&) {
    }
  }
  return 0;
}
