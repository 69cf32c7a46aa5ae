#pragma once
// The command that the command-level tests (sim_cli_test.cpp, script_test.cpp)
// run. The same test sources are built into two test programs: against
// povcam-sim in the plugin's tests, against povcam-emu in the emulated game's
// tests, so every check holds for both commands.

#include "sim/sim_cli.h"

namespace povcam::test {

const sim::Simulator& simulatorUnderTest();

}  // namespace povcam::test
