/*
 * Runs the torq-cli binary as a shell command and collects its exit code, stdout and stderr as
 * strings. The command can first change into a working folder, quotes every argument, and
 * redirects all three standard streams to files in a temporary folder. Once std::system returns,
 * the output files are read back into a CliResult. The TempDir and its files last only for the one
 * call.
 */
#include "cli_runner.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "torq/core/file_io.h"

namespace torq::clitest {

namespace {

// Wraps the text in single quotes, so the shell expands nothing inside it. Each embedded quote
// becomes close, escaped quote, reopen: it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

CliResult run_cli(const std::vector<std::string>& args, const std::filesystem::path& cwd, const std::string& input) {
  TempDir io("torq-cli-run");
  const auto in_path = io.path() / "stdin";
  const auto out_path = io.path() / "stdout";
  const auto err_path = io.path() / "stderr";
  write_file_atomic(in_path, input);
  std::string cmd;
  if (!cwd.empty()) cmd += "cd " + shell_quote(cwd.string()) + " && ";
  cmd += shell_quote(TORQ_CLI_PATH);
  for (const auto& a : args) cmd += " " + shell_quote(a);
  cmd += " <" + shell_quote(in_path.string()) + " >" + shell_quote(out_path.string()) + " 2>" +
         shell_quote(err_path.string());
  const int status = std::system(cmd.c_str());
  CliResult r;
  // Any status other than a normal exit, such as death by a signal, is reported as -1 instead of a
  // code.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out_path);
  r.err = slurp(err_path);
  return r;
}

}  // namespace torq::clitest
