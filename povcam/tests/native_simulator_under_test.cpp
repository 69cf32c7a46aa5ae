/*
 * Supplies the native simulator as the one the shared simulator tests run against.
 */
#include "simulator_under_test.h"

namespace povcam::test {

const sim::Simulator& simulatorUnderTest() { return sim::nativeSimulator(); }

}  // namespace povcam::test
