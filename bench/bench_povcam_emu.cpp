// Cost of the emulated Windows process that runs povcam.dll in tests:
// setting one up, and loading the plugin into it (runtime start-up, DllMain,
// the plugin's patching), with the memory each adds.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "emu/tests/emu_test_support.h"
#include "host/vc10_addresses.h"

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

}  // namespace
