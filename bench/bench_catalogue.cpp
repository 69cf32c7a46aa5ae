// The catalogue reload on a San Andreas-sized game folder, and the
// selection of a large car.
#include <benchmark/benchmark.h>

#include <memory>

#include "torq/gamedata/gamefolder.h"
#include "torq/archive/img_archive.h"
#include "torq/catalogue/reload.h"
#include "torq/catalogue/selection.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/demo_models.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/game_fixture.h"
#include "torq/testsupport/img_fixture.h"
#include "torq/testsupport/txd_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace torq;

constexpr int kCars = 212;  // the San Andreas vehicle count
constexpr int kArchiveEntries = 16000;

fs::path corpus(const char* relative) { return fs::path(TORQ_CORPUS_DIR) / relative; }

// Real San Andreas data files and generic wheels, when the corpus is there.
struct CorpusFile {
  const char* source;
  const char* target;
};
const CorpusFile kCorpusFiles[] = {
    {"data/sa/star-and-stripes/data/default.ide", "data/default.ide"},
    {"data/sa/star-and-stripes/data/vehicles.ide", "data/vehicles.ide"},
    {"data/sa/star-and-stripes/data/peds.ide", "data/peds.ide"},
    {"data/sa/star-and-stripes/data/carcols.dat", "data/carcols.dat"},
    {"data/sa/star-and-stripes/data/handling.cfg", "data/handling.cfg"},
    {"dff/sa/star-and-stripes/models/generic/wheels.DFF", "models/generic/wheels.dff"},
    {"txd/sa/star-and-stripes/models/generic/wheels.txd", "models/generic/wheels.txd"},
    {"txd/sa/star-and-stripes/models/generic/vehicle.txd", "models/generic/vehicle.txd"},
};

bool corpus_present() {
  for (const auto& f : kCorpusFiles) {
    if (!fs::exists(corpus(f.source))) return false;
  }
  return true;
}

void copy_corpus_files(const fs::path& dir) {
  for (const auto& f : kCorpusFiles) write_file_atomic(dir / f.target, read_file(corpus(f.source)));
}

// A San Andreas folder with kCars cars and kArchiveEntries archive entries.
std::unique_ptr<TempDir> make_sa_folder() {
  auto dir = std::make_unique<TempDir>("torq-bench-catalogue");
  testsupport::GameFixtureOptions options;
  options.extra_cars = kCars - static_cast<int>(testsupport::demo_cars(kSanAndreas).size());
  const int model_entries = static_cast<int>(testsupport::demo_archive_entries(kSanAndreas).size());
  options.extra_archive_entries = kArchiveEntries - model_entries - 2 * options.extra_cars;
  testsupport::write_game_folder(dir->path(), kSanAndreas, options);
  return dir;
}

catalogue::EngineContext context_for(const fs::path& game, const fs::path& temp) {
  return catalogue::EngineContext{GameFolder(game), temp, true, {}};
}

// Arg 0: the synthetic data files; arg 1: real San Andreas data files and
// generic wheels from the corpus in the same folder.
void BM_ReloadSanAndreasSized(benchmark::State& state) {
  const bool real_files = state.range(0) == 1;
  if (real_files && !corpus_present()) {
    state.SkipWithError("corpus of real game files not found");
    return;
  }
  auto dir = make_sa_folder();
  if (real_files) copy_corpus_files(dir->path());
  TempDir temp("torq-bench-temp");
  const auto context = context_for(dir->path(), temp.path());
  catalogue::CatalogueState s;
  s.catalogue.game_kind = kSanAndreas;
  for (auto _ : state) {
    catalogue::reload_catalogue(s, context);
    benchmark::DoNotOptimize(s.catalogue.car_lines.data());
  }
  state.counters["archive_entries"] = static_cast<double>(s.catalogue.archive ? s.catalogue.archive->count() : 0);
  state.counters["cars"] = static_cast<double>(s.catalogue.car_lines.size());
  state.counters["colour_entries"] = static_cast<double>(s.catalogue.car_colours.car_count());
}
BENCHMARK(BM_ReloadSanAndreasSized)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct LargeCar {
  std::vector<std::uint8_t> dff;
  std::vector<std::uint8_t> txd;
};

const char* const kCorpusCarDff = "dff/sa/crmp-vehicles/vehicles.img/alpha.dff";
const char* const kCorpusCarTxd = "txd/sa/crmp-vehicles/vehicles.img/alpha.txd";

// A 2 MB model with its dictionary from the corpus.
LargeCar corpus_car() { return {read_file(corpus(kCorpusCarDff)), read_file(corpus(kCorpusCarTxd))}; }

// A synthetic car of the same order of size: 30 frames, 8 geometries of
// about 1,300 vertices, eight 512 x 512 DXT1 textures with mip levels.
LargeCar synthetic_car() {
  using namespace testsupport;
  DffModelDesc model;
  model.frames.push_back({"landstal", -1});
  for (int i = 1; i < 30; ++i) {
    model.frames.push_back({(i % 7 == 0 ? "extra" : "part") + std::to_string(i), 0, {0.1f * i, 0, 0}});
  }
  for (int g = 0; g < 8; ++g) {
    DffMaterialDesc material;
    material.texture = "body" + std::to_string(g);
    DffGeometryDesc geometry = cylinder_geometry({0, 0, 0}, 1.0f, 0.5f, 64, material);
    for (int k = 1; k < 10; ++k) {
      merge_geometry(geometry, cylinder_geometry({0.05f * k, 0, 0}, 1.0f, 0.5f, 64, material));
    }
    model.geometries.push_back(std::move(geometry));
    model.atomics.push_back({g + 1, g, true});
  }
  std::vector<TxdTextureDesc> textures;
  for (int t = 0; t < 8; ++t) textures.push_back(txd_d3d9_dxt("body" + std::to_string(t), kFourccDXT1, 512, 512, 10));
  return {write_dff_clump(model), write_txd(textures)};
}

// One selection of a large car, standing as the first demo car in a San
// Andreas-sized folder. Arg 0: a synthetic car in the synthetic folder;
// arg 1: a real car and the real data files from the corpus.
void BM_SelectLargeCar(benchmark::State& state) {
  const bool real_files = state.range(0) == 1;
  if (real_files && (!corpus_present() || !fs::exists(corpus(kCorpusCarDff)) || !fs::exists(corpus(kCorpusCarTxd)))) {
    state.SkipWithError("corpus of real game files not found");
    return;
  }
  auto dir = make_sa_folder();
  if (real_files) copy_corpus_files(dir->path());
  const LargeCar car = real_files ? corpus_car() : synthetic_car();
  // The archive again, with the first demo car's entries holding the large
  // car and the filler entries of a full archive behind them.
  auto entries = testsupport::demo_archive_entries(kSanAndreas);
  for (auto& e : entries) {
    if (e.name == std::string(testsupport::demo::kLandstal) + ".dff") e.data = car.dff;
    if (e.name == std::string(testsupport::demo::kLandstal) + ".txd") e.data = car.txd;
  }
  for (int i = static_cast<int>(entries.size()); i < kArchiveEntries; ++i) {
    entries.push_back({"filler" + std::to_string(i) + ".col", std::vector<std::uint8_t>(64, 1)});
  }
  testsupport::write_img_v2(dir->path() / "models" / "gta3.img", entries);

  TempDir temp("torq-bench-temp");
  const auto context = context_for(dir->path(), temp.path());
  catalogue::CatalogueState s;
  s.catalogue.game_kind = kSanAndreas;
  catalogue::reload_catalogue(s, context);
  int index = -1;
  for (std::size_t i = 0; i < s.catalogue.car_lines.size(); ++i) {
    if (catalogue::entry_model_name(s.catalogue.car_lines[i]) == testsupport::demo::kLandstal) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0) {
    state.SkipWithError("landstal is not in the cars list");
    return;
  }
  for (auto _ : state) {
    const auto result = catalogue::click_entry(s, context, catalogue::ListKind::cars, index);
    if (result.status != catalogue::SelectionStatus::loaded) {
      state.SkipWithError(result.message.c_str());
      break;
    }
  }
  state.counters["model_bytes"] = static_cast<double>(car.dff.size());
  state.counters["texture_bytes"] = static_cast<double>(car.txd.size());
}
BENCHMARK(BM_SelectLargeCar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
