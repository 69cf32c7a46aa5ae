// Runs the torq-cli binary as a black box and captures what it prints.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace torq::clitest {

struct CliResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs torq-cli with these arguments in `cwd` (the current folder when
// empty). Standard input is `input` when given, otherwise empty (not a
// terminal).
CliResult run_cli(const std::vector<std::string>& args, const std::filesystem::path& cwd = {},
                  const std::string& input = {});

}  // namespace torq::clitest
