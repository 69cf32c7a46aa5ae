// Throughput of the DFF and TXD readers on data already in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/txd_fixture.h"
#include "torq/formats/txd_reader.h"
#include "torq/formats/dff_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace torq;
using namespace torq::testsupport;

// The largest file with this extension under a corpus folder; empty when
// the corpus is absent.
std::vector<std::uint8_t> largest_corpus_file(const std::string& folder, const std::string& ext) {
  const fs::path root = fs::path(TORQ_CORPUS_DIR) / folder;
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return {};
  fs::path best;
  std::uintmax_t best_size = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && ascii_lower(e.path().extension().string()) == ext && e.file_size() > best_size) {
      best = e.path();
      best_size = e.file_size();
    }
  return best.empty() ? std::vector<std::uint8_t>{} : read_file(best);
}

void parse_dff(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  std::size_t vertices = 0;
  for (auto _ : state) {
    TDffLoader dff;
    dff.loadfrombuffer(bytes);
    benchmark::DoNotOptimize(dff.clumps.data());
    vertices = 0;
    for (const auto& c : dff.clumps)
      for (const auto& g : c.geometry_list.geometries) vertices += g.data.vertices.size();
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void BM_DffLargestCorpusVehicle(benchmark::State& state) {
  static const auto bytes = largest_corpus_file("dff/sa", ".dff");
  if (bytes.empty()) {
    state.SkipWithError("corpus not found");
    return;
  }
  parse_dff(state, bytes);
}
BENCHMARK(BM_DffLargestCorpusVehicle)->Unit(benchmark::kMillisecond);

// About 5 MB: geometries of 20000 vertices with normals, prelit colours,
// two UV sets, triangles and a bin mesh.
std::vector<std::uint8_t> synthetic_model() {
  DffModelDesc desc;
  desc.frames.push_back({"root", -1});
  DffMaterialDesc m;
  m.texture = "body";
  m.reflection = "xvehicleenv128";
  m.specular = "vehiclespecdot64";
  while (true) {
    DffGeometryDesc g;
    g.materials = {m};
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
      const float f = static_cast<float>(i);
      g.vertices.push_back({f * 0.001f, f * 0.002f, f * 0.003f});
      g.normals.push_back({0, 0, 1});
      g.prelit.push_back({10, 20, 30, 255});
    }
    g.uvs.assign(2, std::vector<std::array<float, 2>>(n, {0.5f, 0.5f}));
    DffSplitDesc split;
    for (int i = 0; i + 2 < n; ++i) {
      g.triangles.push_back({static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i + 1), 0,
                             static_cast<std::uint16_t>(i + 2)});
      for (int k = 0; k < 3; ++k) split.indices.push_back(static_cast<std::uint32_t>(i + k));
    }
    g.splits = {split};
    desc.frames.push_back({"part" + std::to_string(desc.geometries.size()), 0});
    desc.atomics.push_back({static_cast<int>(desc.frames.size()) - 1, static_cast<int>(desc.geometries.size())});
    desc.geometries.push_back(std::move(g));
    auto bytes = write_dff_clump(desc);
    if (bytes.size() >= 5u * 1024 * 1024) return bytes;
  }
}

void BM_DffSynthetic5MB(benchmark::State& state) {
  static const auto bytes = synthetic_model();
  parse_dff(state, bytes);
}
BENCHMARK(BM_DffSynthetic5MB)->Unit(benchmark::kMillisecond);

// Decoding plus the hand-over to a recording uploader, as a selection and
// the 3D view do it together.
void decode_txd(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  RecordingUploader uploader(true, false);
  for (auto _ : state) {
    TGTATxd txd(bytes, "bench.txd");
    const auto objects = upload_textures(txd, uploader);
    benchmark::DoNotOptimize(objects.data());
    uploader.uploads.clear();
    uploader.created.clear();
    uploader.filter_calls.clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void BM_TxdLargestCorpusDictionary(benchmark::State& state) {
  static const auto bytes = largest_corpus_file("txd", ".txd");
  if (bytes.empty()) {
    state.SkipWithError("corpus not found");
    return;
  }
  decode_txd(state, bytes);
}
BENCHMARK(BM_TxdLargestCorpusDictionary)->Unit(benchmark::kMillisecond);

// Paletted and 32-bit textures are expanded and swizzled by the reader.
void BM_TxdPalettedAnd32Bit(benchmark::State& state) {
  static const auto bytes = [] {
    std::vector<TxdTextureDesc> t;
    for (int i = 0; i < 8; ++i) {
      t.push_back(txd_paletted("pal" + std::to_string(i), 8, i % 2 == 1, 256, 256, 9));
      t.push_back(txd_rgba32("rgba" + std::to_string(i), 9, 256, 256, true));
    }
    return write_txd(t);
  }();
  decode_txd(state, bytes);
}
BENCHMARK(BM_TxdPalettedAnd32Bit)->Unit(benchmark::kMillisecond);

}  // namespace
