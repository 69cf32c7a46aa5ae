// Throughput of the DFF and TXD readers on data already in memory, each
// measured against a plain memcpy of the same bytes.
//
// Every benchmark times, in each iteration, one memcpy of the input into a
// buffer allocated once and then one parse of the input (reader created,
// filled and destroyed), both with the steady clock. The benchmark's own
// time is the parse's (manual time); the counters give
//   parse_us / copy_us   minimum per iteration, in microseconds,
//   parse_med / copy_med median per iteration,
//   x_copy               parse as a multiple of the copy, minimum over minimum
//                        (the machine is shared: the minimum is the least
//                        disturbed run), x_copy_med the same for the medians,
//   target, met          where a target is set: the largest multiple allowed,
//                        and 1 when x_copy is within it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "torq/core/file_io.h"
#include "torq/formats/dff_reader.h"
#include "torq/formats/txd_reader.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/txd_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace torq;
using namespace torq::testsupport;
using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

template <class Parse>
void against_memcpy(benchmark::State& state, std::span<const std::uint8_t> bytes, double target, Parse parse) {
  std::vector<std::uint8_t> copy(bytes.size());
  std::vector<double> copy_us;
  std::vector<double> parse_us;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    parse();
    const auto t2 = Clock::now();
    const std::chrono::duration<double, std::micro> c = t1 - t0;
    const std::chrono::duration<double, std::micro> p = t2 - t1;
    copy_us.push_back(c.count());
    parse_us.push_back(p.count());
    state.SetIterationTime(p.count() * 1e-6);
  }
  if (parse_us.empty()) return;
  const double copy_min = *std::min_element(copy_us.begin(), copy_us.end());
  const double parse_min = *std::min_element(parse_us.begin(), parse_us.end());
  const double copy_med = median(copy_us);
  const double parse_med = median(parse_us);
  state.counters["parse_us"] = parse_min;
  state.counters["copy_us"] = copy_min;
  state.counters["parse_med"] = parse_med;
  state.counters["copy_med"] = copy_med;
  state.counters["x_copy"] = parse_min / copy_min;
  state.counters["x_copy_med"] = parse_med / copy_med;
  if (target > 0) {
    state.counters["target"] = target;
    state.counters["met"] = parse_min / copy_min <= target ? 1 : 0;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void parse_dff(benchmark::State& state, const std::vector<std::uint8_t>& bytes, double target) {
  std::size_t vertices = 0;
  against_memcpy(state, bytes, target, [&] {
    DffModel dff;
    dff.loadfrombuffer(bytes);
    benchmark::DoNotOptimize(dff.clumps.data());
    vertices = 0;
    for (const auto& c : dff.clumps)
      for (const auto& g : c.geometry_list.geometries) vertices += g.data.vertices.size();
  });
  state.counters["vertices"] = static_cast<double>(vertices);
}

// Decoding plus the hand-over to a recording uploader, as a selection and
// the 3D view do it together.
void decode_txd(benchmark::State& state, const std::vector<std::uint8_t>& bytes, double target) {
  RecordingUploader uploader(true, false);
  against_memcpy(state, bytes, target, [&] {
    TextureDictionary txd(bytes, "bench.txd");
    const auto objects = upload_textures(txd, uploader);
    benchmark::DoNotOptimize(objects.data());
    uploader.uploads.clear();
    uploader.created.clear();
    uploader.filter_calls.clear();
  });
}

// Files of the shared corpus, with the largest multiple of a plain copy the
// reader may take on them (0: measured, no target).
struct CorpusCase {
  const char* name;
  const char* path;  // under the corpus folder
  double target;
};

constexpr CorpusCase kDffCases[] = {
    // Large San Andreas vehicles: most bytes are vertex, index and UV arrays.
    {"zr350.dff", "dff/sa/crmp-vehicles/bodykit/Mazda MX-5 Miata (477)/zr350.dff", 2.5},
    {"alpha.dff", "dff/sa/crmp-vehicles/vehicles.img/alpha.dff", 2.5},
    {"copbike.dff", "dff/sa/crmp-vehicles/vehicles.img/copbike.dff", 2.5},
    // Many small geometries and materials: within 3 copies for infernus.
    {"infernus.dff(mtarw)", "dff/sa/mtarw/infernus.dff", 3},
    {"infernus.dff(rw-parser)", "dff/sa/rw-parser/tests/assets/infernus.dff", 3},
    {"wuzimu.dff", "dff/sa/rw-parser/tests/assets/wuzimu.dff", 10},
    {"bankvault.dff", "dff/iii/gta3-adayinlc/adayinliberty/models/bankvault.dff", 0},
};

// The paletted dictionaries' targets are half of the multiple the reader
// took before it expanded levels through a table of 32-bit colours (best of
// five runs on the team's machine: generic.txd 26.8, particle.txd 23.2,
// menu.txd 16.7); they write four times the bytes they read.
constexpr CorpusCase kTxdCases[] = {
    // 32-bit textures.
    {"vehicle.txd", "txd/sa/star-and-stripes/models/generic/vehicle.txd", 1.5},
    {"LOADSC0.TXD", "txd/iii/gta3-adayinlc/adayinliberty/LOADSC0.TXD", 1.5},
    // S3TC levels only.
    {"infernus.txd", "txd/sa/crmp-vehicles/vehicles.img/infernus.txd", 1.5},
    // 4- and 8-bit paletted textures (and a few 16-bit ones).
    {"generic.txd", "txd/iii/gta3lowend/models/generic.txd", 13.4},
    {"particle.txd", "txd/iii/gta3lowend/models/particle.txd", 11.6},
    {"menu.txd", "txd/iii/gta3lowend/models/menu.txd", 8.35},
    // Everything at once: S3TC, paletted and 32-bit textures.
    {"taxi.txd", "txd/sa/crmp-vehicles/vehicles.img/taxi.txd", 0},
};

std::vector<std::uint8_t> corpus_file(const char* path) {
  const fs::path file = fs::path(TORQ_CORPUS_DIR) / path;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {};
  return read_file(file);
}

// The bytes of a corpus file, read the first time a benchmark asks.
class LazyFile {
 public:
  explicit LazyFile(const char* path) : path_(path) {}
  const std::vector<std::uint8_t>& bytes() {
    if (!read_) {
      read_ = true;
      bytes_ = corpus_file(path_);
    }
    return bytes_;
  }

 private:
  const char* path_;
  bool read_ = false;
  std::vector<std::uint8_t> bytes_;
};

template <class Run>
void register_corpus(const char* prefix, const CorpusCase& c, Run run) {
  auto file = std::make_shared<LazyFile>(c.path);
  const double target = c.target;
  benchmark::RegisterBenchmark((std::string(prefix) + c.name).c_str(),
                               [file, target, run](benchmark::State& state) {
                                 const auto& bytes = file->bytes();
                                 if (bytes.empty()) return state.SkipWithError("corpus not found");
                                 run(state, bytes, target);
                               })
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
}

const bool kCorpusRegistered = [] {
  for (const CorpusCase& c : kDffCases) register_corpus("BM_Dff/", c, parse_dff);
  for (const CorpusCase& c : kTxdCases) register_corpus("BM_Txd/", c, decode_txd);
  return true;
}();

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
      g.triangles.push_back(
          {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(i + 1), 0, static_cast<std::uint16_t>(i + 2)});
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
  parse_dff(state, bytes, 0);
}
BENCHMARK(BM_DffSynthetic5MB)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
  decode_txd(state, bytes, 0);
}
BENCHMARK(BM_TxdPalettedAnd32Bit)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
