/*
 * Runs povcam-emu: the arguments after the program name go to runCommand with the emulated
 * simulator, the standard streams and the current directory, and its status is the exit code.
 */
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "emulated_target.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const povcam::sim::Simulator simulator = povcam::emugame::emulatedSimulator(povcam::emugame::defaultDllPath());
  return povcam::sim::runCommand(simulator, args, std::cout, std::cerr, std::filesystem::path("."));
}
