// The plugin DLL. It exports nothing. Attaching to the game process only binds
// the plugin's start to the game's texture set-up call (one event, no other
// work inside the OS loader); the plugin loads from there, on the game's main
// thread. Nothing thrown gets past this file: a failure is written to
// "povcam.log" in the game's folder and the game goes on without the plugin.

#include <windows.h>

#include <exception>
#include <string>

#include "../../src/plugin.h"
#include "../folder_files.h"
#include "win32_host.h"

// Where a simulator that runs this DLL finds the plugin's published state
// (a povcam::PluginSnapshot); set once the plugin exists.
extern "C" {
const povcam::PluginSnapshot* povcam_snapshot = nullptr;
}

namespace {

// Lines of the log from one run of the game; a fault that repeats every frame
// must not fill the disk.
constexpr int kMaxLogLines = 50;
int logLines = 0;

void log(const std::string& line) noexcept {
  try {
    if (logLines >= kMaxLogLines) return;
    ++logLines;
    static_cast<void>(povcam::appendToFile(povcam::kLogFileName, "povcam: " + line + "\n"));
  } catch (...) {
  }
}

void attachPlugin() noexcept {
  try {
    // Both live as long as the process: the game keeps calling into them.
    auto* host = new povcam::Win32Host();
    host->setFaultSink([](const std::string& reason) { log(reason); });
    auto* plugin = new povcam::Plugin(*host);
    plugin->attach();
    povcam_snapshot = &plugin->snapshot();
  } catch (const std::exception& error) {
    log(std::string("could not attach: ") + error.what());
  } catch (...) {
    log("could not attach: unknown error");
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  static_cast<void>(instance);
  static_cast<void>(reserved);
  if (reason == DLL_PROCESS_ATTACH) attachPlugin();
  return TRUE;
}
