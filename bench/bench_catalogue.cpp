// The catalogue reload on a San Andreas-sized game folder, and the
// selection of a large car.
#include <benchmark/benchmark.h>

#include <memory>

#include "torq/app/gamefolder.h"
#include "torq/catalogue/reload.h"
#include "torq/catalogue/selection.h"
#include "torq/core/file_io.h"
#include "torq/testsupport/demo_models.h"
#include "torq/testsupport/game_fixture.h"
#include "torq/testsupport/img_fixture.h"
#include "torq/viewer/texture_upload.h"

namespace {

namespace fs = std::filesystem;
using namespace torq;

constexpr int kCars = 212;           // the San Andreas vehicle count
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
  return catalogue::EngineContext{GameFolder(game), temp, std::make_shared<RecordingUploader>(true, false), {}, {}, {}};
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
  catalogue::TorqState s;
  s.game_kind = kSanAndreas;
  for (auto _ : state) {
    catalogue::reload_catalogue(s, context);
    benchmark::DoNotOptimize(s.box_cars.items.data());
  }
  state.counters["archive_entries"] = static_cast<double>(s.imgfilelist.size());
  state.counters["cars"] = static_cast<double>(s.box_cars.items.size());
  state.counters["colour_entries"] = static_cast<double>(s.car_colours.car_count());
}
BENCHMARK(BM_ReloadSanAndreasSized)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One selection of a large car (a 2 MB model with its dictionary from the
// corpus, standing in for the first car of a San Andreas-sized folder).
void BM_SelectLargeCar(benchmark::State& state) {
  const fs::path dff = corpus("dff/sa/crmp-vehicles/vehicles.img/alpha.dff");
  const fs::path txd = corpus("txd/sa/crmp-vehicles/vehicles.img/alpha.txd");
  if (!fs::exists(dff) || !fs::exists(txd) || !corpus_present()) {
    state.SkipWithError("corpus of real game files not found");
    return;
  }
  auto dir = make_sa_folder();
  copy_corpus_files(dir->path());
  // The archive again, with the first demo car's entries holding the large
  // car and the filler entries of a full archive behind them.
  auto entries = testsupport::demo_archive_entries(kSanAndreas);
  for (auto& e : entries) {
    if (e.name == std::string(testsupport::demo::kLandstal) + ".dff") e.data = read_file(dff);
    if (e.name == std::string(testsupport::demo::kLandstal) + ".txd") e.data = read_file(txd);
  }
  for (int i = static_cast<int>(entries.size()); i < kArchiveEntries; ++i) {
    entries.push_back({"filler" + std::to_string(i) + ".col", std::vector<std::uint8_t>(64, 1)});
  }
  testsupport::write_img_v2(dir->path() / "models" / "gta3.img", entries);

  TempDir temp("torq-bench-temp");
  const auto context = context_for(dir->path(), temp.path());
  catalogue::TorqState s;
  s.game_kind = kSanAndreas;
  catalogue::reload_catalogue(s, context);
  int index = -1;
  for (std::size_t i = 0; i < s.box_cars.items.size(); ++i) {
    if (catalogue::entry_model_name(s.box_cars.items[i]) == testsupport::demo::kLandstal) {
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
  state.counters["model_bytes"] = static_cast<double>(fs::file_size(dff));
}
BENCHMARK(BM_SelectLargeCar)->Unit(benchmark::kMillisecond);

}  // namespace
