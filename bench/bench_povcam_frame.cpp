// The plugin reads and writes its settings file on every game frame; these
// measure that cost alone, and whole simulated frames: plain, with the
// settings menu open, and with the head camera on in a vehicle looking far to
// one side (mouse look, shoulder poses, head orientation, eye placement).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "bench_povcam_settings_timing.h"
#include "hosts/sim/sim_host.h"
#include "host/vc10_addresses.h"
#include "simgame/world.h"
#include "src/plugin.h"
#include "src/settings.h"

namespace {

// A fresh temporary folder as the game folder, removed afterwards.
class GameFolder {
 public:
  GameFolder() {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("povcam-bench-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
  }
  ~GameFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  GameFolder(const GameFolder&) = delete;
  GameFolder& operator=(const GameFolder&) = delete;

  const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

void BM_SettingsLoadAndSave(benchmark::State& state) {
  GameFolder folder;
  povcam::SimHost host(folder.path());
  povcam::Settings settings{};
  povcam::loadSettings(host, settings);
  povcam::saveSettings(host, settings);
  for (auto _ : state) {
    povcam::loadSettings(host, settings);
    povcam::saveSettings(host, settings);
    benchmark::DoNotOptimize(settings.fieldOfView);
  }
}
BENCHMARK(BM_SettingsLoadAndSave);

// Runs frames of a game prepared by `setUp` (after one frame) and checks that
// the state it set up lasts.
template <typename SetUp, typename Check>
void runFrames(benchmark::State& state, SetUp setUp, Check check) {
  GameFolder folder;
  povcam::SimHost host(folder.path());
  povcam::Plugin plugin(host);
  plugin.attach();
  host.runFrame();
  setUp(host);
  for (int i = 0; i < 3; ++i) host.runFrame();
  for (auto _ : state) {
    host.runFrame();
    host.clearDraws();
    host.clearCallLog();
  }
  if (!check(plugin)) state.SkipWithError("the frames did not run in the state set up");
}

void BM_SimulatedFrame(benchmark::State& state) {
  runFrames(
      state, [](povcam::SimHost&) {}, [](const povcam::Plugin& p) { return p.menuOpen == 0; });
}
BENCHMARK(BM_SimulatedFrame);

void BM_FrameWithMenuOpen(benchmark::State& state) {
  runFrames(
      state,
      [](povcam::SimHost& host) {
        host.setKeyDown(0x12, true);
        host.setKeyDown(0x42, true);
        host.runFrame();
        host.releaseAllKeys();
        povcam::simgame::setInVehicle(host, true);  // the vehicle rows too
        host.setMouse(true, 0.5f, 0.0f);            // dragging across the controls
      },
      [](const povcam::Plugin& p) { return p.menuOpen != 0; });
}
BENCHMARK(BM_FrameWithMenuOpen);

void BM_FrameHeadCameraInVehicle(benchmark::State& state) {
  namespace vc = povcam::vc;
  runFrames(
      state,
      [](povcam::SimHost& host) {
        povcam::simgame::setInVehicle(host, true);
        host.writeFloat(vc::kCamera + vc::camera::kVehicleView, 0.0f);
        host.writeWord(vc::kPad + vc::kPadLookLeft, 1);
      },
      [](const povcam::Plugin& p) { return p.headCamera.cameraActive != 0 && p.headCamera.cameraMode == 3; });
}
BENCHMARK(BM_FrameHeadCameraInVehicle);

// The same frame, its settings file left alone, against the frame that must
// rewrite the file (bench_povcam_settings_timing.h): at least 1.4 times faster.
void BM_HeadCameraFrameAgainstRewriting(benchmark::State& state) {
  namespace vc = povcam::vc;
  GameFolder folder;
  povcam::SimHost host(folder.path());
  povcam::Plugin plugin(host);
  plugin.attach();
  host.runFrame();
  povcam::simgame::setInVehicle(host, true);
  host.writeFloat(vc::kCamera + vc::camera::kVehicleView, 0.0f);
  host.writeWord(vc::kPad + vc::kPadLookLeft, 1);
  for (int i = 0; i < 3; ++i) host.runFrame();
  povcam::bench::frameAgainstRewritingFrame(state, folder.path() / povcam::kSettingsFileName, 1.4, [&] {
    host.runFrame();
    host.clearDraws();
    host.clearCallLog();
  });
  if (plugin.headCamera.cameraActive == 0 || plugin.headCamera.cameraMode != 3) {
    state.SkipWithError("the frames did not run in the state set up");
  }
}
BENCHMARK(BM_HeadCameraFrameAgainstRewriting)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
