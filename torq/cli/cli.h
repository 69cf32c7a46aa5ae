// Shared plumbing of torq-cli: command registration, argument parsing,
// error kinds and their exit codes.
//
// Each command lives in its own cmd_*.cpp and registers itself with
// TORQ_CLI_COMMAND; main.cpp dispatches on the first word.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "basics/usage_error.h"
#include "torq/core/error.h"
#include "torq/gamedata/gamefolder.h"

namespace torq::cli {

namespace fs = std::filesystem;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// A wrong command line: exit code 2, the message and a pointer to --help.
using UsageError = basics::UsageError;

// No game executable in the game folder: exit code 2 with the no-game text.
class NoGameError : public Error {
 public:
  NoGameError();
};

// An operation that failed: exit code 1 with the message.
class Failure : public Error {
 public:
  using Error::Error;
};

struct Context {
  std::vector<std::string> args;  // the words after the command name
  fs::path game_dir;              // --game DIR, default the current folder
  std::ostream* out;
  std::ostream* err;
  std::istream* in;

  std::ostream& o() const { return *out; }
  std::ostream& e() const { return *err; }

  // The game folder after checking that a game is there; throws NoGameError.
  GameFolder require_game() const;
  // game_kind of the game folder; throws NoGameError when none.
  int require_game_kind() const;
};

struct Command {
  std::string name;
  std::string summary;  // one line for the command list
  std::string help;     // full usage text
  std::function<int(Context&)> run;
};

void register_command(Command command);
const std::map<std::string, Command>& commands();

struct RegisterCommand {
  explicit RegisterCommand(Command command) { register_command(std::move(command)); }
};

#define TORQ_CLI_CONCAT2(a, b) a##b
#define TORQ_CLI_CONCAT(a, b) TORQ_CLI_CONCAT2(a, b)
#define TORQ_CLI_COMMAND(...) \
  static const ::torq::cli::RegisterCommand TORQ_CLI_CONCAT(torq_cli_command_, __LINE__)(__VA_ARGS__)

// Parsed words of one command. Flags take no value (--json); options take
// one (--game DIR or --game=DIR). Unknown "--" words are usage errors.
struct Args {
  std::vector<std::string> positional;
  std::set<std::string> flags;
  std::map<std::string, std::string> options;

  bool flag(const std::string& name) const { return flags.count(name) != 0; }
  std::optional<std::string> option(const std::string& name) const;
  // Positional i, or a usage error naming `what` when it is missing.
  const std::string& at(std::size_t i, std::string_view what) const;
  // Usage error when there are more positionals than `count`.
  void expect_at_most(std::size_t count) const;
};

Args parse_args(const std::vector<std::string>& words, const std::set<std::string>& flags,
                const std::set<std::string>& options);

// True when --help or -h is among the words.
bool wants_help(const std::vector<std::string>& words);

// One word of a command with subcommands ("img list", "col merge").
struct Subcommand {
  const char* name;
  int (*run)(Context&, const std::vector<std::string>& words);
};

// Runs the subcommand named by the first word, with the words after it;
// usage error naming the choices when it is missing or unknown.
int run_subcommand(Context& ctx, std::span<const Subcommand> table);

// Parses a non-negative decimal index; usage error otherwise.
std::size_t parse_index(const std::string& text, std::string_view what);

}  // namespace torq::cli
