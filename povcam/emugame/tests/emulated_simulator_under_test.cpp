/*
 * Gives the shared simulator tests one simulator, built from the emulated DLL at first call and
 * then reused.
 */
#include "emugame/emulated_target.h"
#include "simulator_under_test.h"

namespace povcam::test {

const sim::Simulator& simulatorUnderTest() {
  static const sim::Simulator simulator = emugame::emulatedSimulator(POVCAM_EMU_DLL);
  return simulator;
}

}  // namespace povcam::test
