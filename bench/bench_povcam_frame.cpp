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

// Runs the benchmark body inside a fresh temporary folder, as the game folder.
class GameFolder {
public:
    GameFolder() : previous_(std::filesystem::current_path()) {
        std::random_device random;
        dir_ = std::filesystem::temp_directory_path() / ("povcam-bench-" + std::to_string(random()));
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    ~GameFolder() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

private:
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

void BM_SettingsLoadAndSave(benchmark::State& state) {
    GameFolder folder;
    povcam::Settings settings{};
    povcam::loadSettings(settings);
    povcam::saveSettings(settings);
    for (auto _ : state) {
        povcam::loadSettings(settings);
        povcam::saveSettings(settings);
        benchmark::DoNotOptimize(settings.fieldOfView);
    }
}
BENCHMARK(BM_SettingsLoadAndSave);

void BM_SimulatedFrame(benchmark::State& state) {
    GameFolder folder;
    povcam::SimHost host;
    povcam::Plugin plugin(host);
    plugin.load();
    host.runFrame();
    for (auto _ : state) {
        host.runFrame();
        host.clearDraws();
    }
    benchmark::DoNotOptimize(plugin.menuOpen);
}
BENCHMARK(BM_SimulatedFrame);

}  // namespace
