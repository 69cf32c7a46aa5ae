// IMG archive costs: opening a directory of 16,000 entries, and replacing a
// 2 MiB entry in a small and in a 1 GiB archive (which should cost about
// the same: a replacement appends the entry and touches one record).
#include <benchmark/benchmark.h>

#include <cstring>

#include "torq/archive/img_archive.h"
#include "basics/byte_reader.h"
#include "torq/core/file_io.h"

namespace {

using torq::img::ImgArchive;
namespace fs = std::filesystem;

using torq::img::kSectorSize;
using torq::img::Layout;
constexpr std::uint32_t kTwoMiBSectors = 1024;

// One folder for every archive of this program, removed at exit.
const fs::path& bench_dir() {
  static torq::TempDir dir("torq-bench-img");
  return dir.path();
}

// A version 2 archive of `count` entries of `sectors` sectors each, written
// as a directory plus a sparse data area.
fs::path make_v2(const std::string& name, std::uint32_t count, std::uint32_t sectors) {
  const fs::path path = bench_dir() / name;
  if (fs::exists(path)) return path;
  basics::ByteWriter w;
  w.raw(torq::img::kV2Magic);
  w.u32(count);
  const auto first =
      static_cast<std::uint32_t>(torq::img::sectors_for(torq::img::kV2HeaderSize + torq::img::kRecordSize * count));
  for (std::uint32_t i = 0; i < count; ++i)
    w.raw(torq::img::make_record(Layout::v2, first + i * sectors, sectors, "entry" + std::to_string(i) + ".dff"));
  torq::write_file_atomic(path, w.bytes());
  fs::resize_file(path, (first + std::uint64_t{count} * sectors) * kSectorSize);
  return path;
}

// The same as version 1: a .dir beside a sparse data file.
fs::path make_v1(const std::string& stem, std::uint32_t count, std::uint32_t sectors) {
  const fs::path path = bench_dir() / (stem + ".img");
  if (fs::exists(path)) return path;
  basics::ByteWriter w;
  for (std::uint32_t i = 0; i < count; ++i)
    w.raw(torq::img::make_record(Layout::v1, i * sectors, sectors, "entry" + std::to_string(i) + ".dff"));
  torq::write_file_atomic(bench_dir() / (stem + ".dir"), w.bytes());
  torq::write_file_atomic(path, std::string_view{});
  fs::resize_file(path, std::uint64_t{count} * sectors * kSectorSize);
  return path;
}

void BM_OpenDirectory16000(benchmark::State& state) {
  const bool v1 = state.range(0) == 1;
  const fs::path path = v1 ? make_v1("open16k", 16000, 1) : make_v2("open16k.img", 16000, 1);
  for (auto _ : state) {
    const ImgArchive a = ImgArchive::open(path);
    benchmark::DoNotOptimize(a.count());
    if (a.count() != 16000) state.SkipWithError("wrong entry count");
  }
  state.SetLabel(v1 ? "v1" : "v2");
}
BENCHMARK(BM_OpenDirectory16000)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Replaces the middle entry with 2 MiB. Between iterations (untimed) the
// archive is cut back to its first size and the record restored, so every
// iteration sees the same archive.
void replace_bench(benchmark::State& state, const fs::path& path, const fs::path& dir_file) {
  const auto size = fs::file_size(path);
  const auto dir_bytes = torq::read_file_prefix(dir_file, 1 << 20);
  const std::vector<std::uint8_t> data(kTwoMiBSectors * kSectorSize, 0x5A);
  for (auto _ : state) {
    ImgArchive a = ImgArchive::open(path);
    a.replace(a.count() / 2, data);
    state.PauseTiming();
    fs::resize_file(path, size);
    if (dir_file == path) {
      std::FILE* f = std::fopen(path.c_str(), "r+b");
      std::fwrite(dir_bytes.data(), 1, dir_bytes.size(), f);
      std::fclose(f);
    } else {
      torq::write_file_atomic(dir_file, dir_bytes);
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.SetLabel(std::to_string(size >> 20) + " MiB archive");
}

void BM_ReplaceV2(benchmark::State& state) {
  // 5 or 512 entries of 2 MiB: a 10 MiB or a 1 GiB archive.
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const fs::path path = make_v2("replace" + std::to_string(count) + ".img", count, kTwoMiBSectors);
  replace_bench(state, path, path);
}
BENCHMARK(BM_ReplaceV2)->Arg(5)->Arg(512)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ReplaceV1(benchmark::State& state) {
  const auto count = static_cast<std::uint32_t>(state.range(0));
  const std::string stem = "replace_v1_" + std::to_string(count);
  const fs::path path = make_v1(stem, count, kTwoMiBSectors);
  replace_bench(state, path, bench_dir() / (stem + ".dir"));
}
BENCHMARK(BM_ReplaceV1)->Arg(5)->Arg(512)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
