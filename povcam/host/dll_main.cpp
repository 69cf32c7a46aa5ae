// The plugin DLL: its static initialisation is the plugin's load. The loader
// that maps the DLL into the game runs it; the DLL exports nothing.

#include "../src/plugin.h"
#include "win32_host.h"

namespace {

povcam::Win32Host host;
povcam::Plugin plugin(host);

struct LoadAtStart {
    LoadAtStart() { plugin.load(); }
} loadAtStart;

}  // namespace
