// Cost of the emulated Windows process that runs povcam.dll in tests:
// setting one up, and loading the plugin into it (runtime start-up, DllMain,
// the plugin's patching), with the memory each adds; and one game frame with
// the head camera on, run by povcam.dll on the emulated CPU beside the same
// frame run by the plugin built in.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "bench_povcam_settings_timing.h"
#include "emu/tests/emu_test_support.h"
#include "emugame/emulated_target.h"
#include "host/vc10_addresses.h"
#include "sim/sim_target.h"
#include "simgame/world.h"

namespace {

using namespace povcam::emu;

double residentMegabytes() {
  long pages = 0;
  long resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

void BM_EmulatedProcessSetUp(benchmark::State& state) {
  test::TempFolder folder;
  double added = 0;
  for (auto _ : state) {
    const double before = residentMegabytes();
    auto emu = std::make_unique<test::EmulatedProcess>(folder.path());
    test::mapPlainGameImage(emu->process);
    added = residentMegabytes() - before;
    benchmark::DoNotOptimize(emu.get());
  }
  state.counters["resident_MB"] = added;
}
BENCHMARK(BM_EmulatedProcessSetUp)->Unit(benchmark::kMillisecond);

void BM_PovcamDllLoad(benchmark::State& state) {
  test::TempFolder folder;
  const PeImage image = PeImage::load(POVCAM_EMU_DLL);
  double added = 0;
  for (auto _ : state) {
    const double before = residentMegabytes();
    auto emu = std::make_unique<test::EmulatedProcess>(folder.path());
    test::mapPlainGameImage(emu->process);
    test::writeCall(emu->process, povcam::vc::kHeadCameraEventSite, test::kGameCodeBegin);
    test::writeCall(emu->process, povcam::vc::kTextureEventSite, test::kGameCodeBegin);
    const LoadedModule module = mapImage(emu->process, image, "povcam.dll", emu->api.resolver());
    if (!attachModule(emu->process, module)) state.SkipWithError("povcam.dll refused to attach");
    added = residentMegabytes() - before;
  }
  state.counters["resident_MB"] = added;
}
BENCHMARK(BM_PovcamDllLoad)->Unit(benchmark::kMillisecond);

// The head camera on, after a few frames to settle: on foot under mouse look
// (sub-modes 1 and 2 as the body turns), or in a vehicle looking left (the
// shoulder poses).
enum class Situation { OnFoot, InVehicle };

void headCameraOn(povcam::sim::SimulationTarget& target, Situation situation) {
  namespace vc = povcam::vc;
  target.runFrame();
  if (situation == Situation::OnFoot) {
    target.memory().writeWord(vc::kCamera + vc::camera::kOnFootView, 1);
    target.game().mouse = {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x20, 0xC1, 0x00, 0x00, 0x80, 0x3F};  // -10, 1
  } else {
    povcam::simgame::setInVehicle(target.memory(), true);
    target.memory().writeFloat(vc::kCamera + vc::camera::kVehicleView, 0.0f);
    target.memory().writeWord(vc::kPad + vc::kPadLookLeft, 1);
  }
  for (int i = 0; i < 3; ++i) target.runFrame();
}

void runHeadCameraFrames(benchmark::State& state, povcam::sim::SimulationTarget& target, Situation situation) {
  for (auto _ : state) {
    target.runFrame();
    target.game().draws.clear();
  }
  const povcam::PluginSnapshot plugin = target.plugin();
  const int expectedMode = situation == Situation::OnFoot ? 1 : 3;
  if (plugin.cameraActive == 0 || (plugin.cameraMode != expectedMode && plugin.cameraMode != 2)) {
    state.SkipWithError("the head camera was not on as set up");
  }
}

void BM_NativeFrameHeadCameraOn(benchmark::State& state) {
  test::TempFolder folder;
  povcam::sim::SimHostTarget target(folder.path());
  const auto situation = static_cast<Situation>(state.range(0));
  headCameraOn(target, situation);
  runHeadCameraFrames(state, target, situation);
}
BENCHMARK(BM_NativeFrameHeadCameraOn)->Arg(0)->Arg(1)->ArgName("in_vehicle")->Unit(benchmark::kMicrosecond);

void BM_EmulatedFrameHeadCameraOn(benchmark::State& state) {
  test::TempFolder folder;
  povcam::emugame::EmulatedTarget target(folder.path(), POVCAM_EMU_DLL);
  const auto situation = static_cast<Situation>(state.range(0));
  headCameraOn(target, situation);
  target.emulated().clearCallLog();
  runHeadCameraFrames(state, target, situation);
  // Calls of the game's routines per frame, each a hooked call into C++.
  state.counters["game_calls"] = benchmark::Counter(static_cast<double>(target.emulated().callSequence().size()),
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EmulatedFrameHeadCameraOn)->Arg(0)->Arg(1)->ArgName("in_vehicle")->Unit(benchmark::kMicrosecond);

// The emulated frame with the head camera on, its settings file left alone,
// against the frame that must rewrite the file (bench_povcam_settings_timing.h):
// at least 1.4 times faster.
void BM_EmulatedHeadCameraFrameAgainstRewriting(benchmark::State& state) {
  test::TempFolder folder;
  povcam::emugame::EmulatedTarget target(folder.path(), POVCAM_EMU_DLL);
  const auto situation = static_cast<Situation>(state.range(0));
  headCameraOn(target, situation);
  povcam::bench::frameAgainstRewritingFrame(state, folder.path() / "povcam.cfg", 1.4, [&] {
    target.runFrame();
    target.game().draws.clear();
    target.emulated().clearCallLog();
  });
  if (target.plugin().cameraActive == 0) state.SkipWithError("the head camera was not on as set up");
}
BENCHMARK(BM_EmulatedHeadCameraFrameAgainstRewriting)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("in_vehicle")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
