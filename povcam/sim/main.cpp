/*
 * Passes the arguments after the program name, the native simulator, the standard streams and the
 * current folder to runCommand, and returns its status.
 */
#include <filesystem>
#include <iostream>
#include <string_view>
#include <vector>

#include "sim_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return povcam::sim::runCommand(povcam::sim::nativeSimulator(), args, std::cout, std::cerr,
                                 std::filesystem::path("."));
}
