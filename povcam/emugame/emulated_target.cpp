/*
 * Wraps an EmulatedGame as a simulation target, chooses the DLL to load, and builds the povcam-emu
 * Simulator. Its factory makes a fresh target, with its own process and loaded DLL, for each game
 * folder.
 */
#include "emulated_target.h"

#include <cstdlib>
#include <memory>

namespace povcam::emugame {

// folder_ is kept for gameFile reads; the plugin loads during construction, so a DLL that fails to
// load makes construction throw.
EmulatedTarget::EmulatedTarget(const std::filesystem::path& gameFolder, const std::string& dllPath)
    : folder_(gameFolder), game_(gameFolder) {
  game_.loadPlugin(dllPath);
}

std::optional<std::vector<std::uint8_t>> EmulatedTarget::gameFile(std::string_view name) const {
  return sim::readGameFile(folder_, name);
}

std::string defaultDllPath() {
  // An empty POVCAM_DLL counts as unset, leaving the build-time POVCAM_EMU_DLL.
  if (const char* path = std::getenv("POVCAM_DLL"); path != nullptr && *path != '\0') return path;
  return POVCAM_EMU_DLL;
}

sim::Simulator emulatedSimulator(const std::string& dllPath) {
  return sim::Simulator{"povcam-emu", "Loads povcam.dll, the plugin as players get it, on an emulated 32-bit CPU,",
                        "The DLL is " + dllPath +
                            "\n(set POVCAM_DLL to load another). Its imports are answered by the emulator's\n"
                            "Windows API, which reads and writes files in the current directory only;\n"
                            "an import it does not implement stops the run and names itself.\n",
                        [dllPath](const std::filesystem::path& gameFolder) -> std::unique_ptr<sim::SimulationTarget> {
                          // dllPath is captured by value; each target made loads the DLL afresh.
                          return std::make_unique<EmulatedTarget>(gameFolder, dllPath);
                        }};
}

}  // namespace povcam::emugame
