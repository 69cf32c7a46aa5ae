// Package creation and installation with a 4 MiB model in a 1 GiB archive
// (the archive's data file is made sparse up to 1 GiB).
#include <benchmark/benchmark.h>

#include <memory>

#include "torq/gamedata/gamefolder.h"
#include "torq/core/file_io.h"
#include "torq/packages/install/package_install.h"
#include "torq/packages/install/package_writer.h"
#include "torq/packages/install/session.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/game_fixture.h"

namespace {

using namespace torq;
namespace fs = std::filesystem;

// 4 << 20 = 4,194,304 bytes of model data; the throughput figures count only these bytes.
constexpr std::size_t kModelBytes = std::size_t{4} << 20;
constexpr std::uintmax_t kArchiveBytes = std::uintmax_t{1} << 30;

// Answers every prompt without a person: the save dialog always yields `out`, text prompts return
// true with the text untouched, and messages are dropped.
struct QuietUi : install::PackageUi {
  fs::path out;
  std::optional<fs::path> savetrq() override { return out; }
  bool textinput(std::string&, const std::string&, bool) override { return true; }
  void message(const std::string&) override {}
};

// A Vice City folder whose landstal model holds 4 MiB of incompressible bytes
// in a 1 GiB archive, with the catalogue loaded.
struct BigGame {
  // Declared before `dir` and `temp`, which are built from its path; members initialise in
  // declaration order.
  TempDir tmp{"torq-bench-install"};
  fs::path dir = tmp.path() / "game";
  fs::path temp = tmp.path() / "temp";
  // A pointer because the session can only be built after the setup install in the constructor
  // body.
  std::unique_ptr<install::Session> session;

  BigGame() {
    testsupport::write_game_folder(dir, kViceCity);
    fs::create_directories(temp);
    // Growing the file this way needs no writes; the added range reads back as zeros.
    fs::resize_file(dir / "models" / "gta3.img", kArchiveBytes);
    std::vector<std::uint8_t> model(kModelBytes);
    // A 32-bit linear congruential generator wrapping mod 2^32; only the top byte is kept because
    // the low bits of such a generator repeat with short periods.
    std::uint32_t x = 12345;
    for (auto& b : model) {
      x = x * 1664525u + 1013904223u;
      b = static_cast<std::uint8_t>(x >> 24);
    }
    write_file_atomic(tmp.path() / "landstal.dff", testsupport::dff_with_payload(model));
    install::Installer manual;
    manual.fields.filedff = (tmp.path() / "landstal.dff").string();
    // Throwing stops the benchmark rather than timing a folder with no model installed.
    if (!manual.install(GameFolder(dir)).succeeded()) throw std::runtime_error("setup install failed");
    session = std::make_unique<install::Session>(GameFolder(dir), temp);
    // Loads the catalogue first, so that the model can be selected for the package calls below.
    session->reload();
    session->select_model(catalogue::ListKind::cars, "landstal");
  }
};

void BM_CreatePackage4MiB(benchmark::State& state) {
  BigGame game;
  QuietUi ui;
  ui.out = game.tmp.path() / "landstal.trq";
  for (auto _ : state) {
    const auto result = install::create_package(game.session->state, game.session->writer(), ui);
    if (result.status != install::CreateResult::Status::written) state.SkipWithError("not written");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kModelBytes));
}
BENCHMARK(BM_CreatePackage4MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InstallPackage4MiB(benchmark::State& state) {
  BigGame game;
  QuietUi ui;
  ui.out = game.tmp.path() / "landstal.trq";
  // Built once, untimed, so each timed iteration installs the same package file from `ui.out`.
  install::create_package(game.session->state, game.session->writer(), ui);
  for (auto _ : state) {
    const auto result =
        install::install_package(game.session->state, game.session->writer(), game.session->installer, ui, ui.out);
    if (!result.ok()) state.SkipWithError(result.message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kModelBytes));
}
// The first iteration also writes the backup; the later ones keep it.
BENCHMARK(BM_InstallPackage4MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
