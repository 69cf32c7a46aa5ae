// The plugin reads and writes its settings file on every game frame; these
// measure that cost alone and a whole simulated frame around it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "host/sim_host.h"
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

void BM_SimulatedFrame(benchmark::State& state) {
    GameFolder folder;
    povcam::SimHost host(folder.path());
    povcam::Plugin plugin(host);
    plugin.attach();
    host.runFrame();
    for (auto _ : state) {
        host.runFrame();
        host.clearDraws();
        host.clearCallLog();
    }
    benchmark::DoNotOptimize(plugin.menuOpen);
}
BENCHMARK(BM_SimulatedFrame);

}  // namespace
