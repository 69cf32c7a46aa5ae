/*
 * Implements the shared command plumbing: a registry of commands keyed by name, parsing of words
 * into positionals, flags and valued options, help detection, subcommand dispatch and index
 * parsing. A command calls parse_args with the names it accepts, then reads the result through
 * Args.
 */
#include "torq/cli/cli.h"

#include <charconv>

namespace torq::cli {

NoGameError::NoGameError() : Error(kNoGameMessage) {}

GameFolder Context::require_game() const {
  GameFolder folder(game_dir);
  if (folder.detect_game_kind() == kNoGame) throw NoGameError();
  return folder;
}

int Context::require_game_kind() const {
  const int kind = GameFolder(game_dir).detect_game_kind();
  if (kind == kNoGame) throw NoGameError();
  return kind;
}

namespace {
// A function-local static is built on first call, so TORQ_CLI_COMMAND objects in other files can
// register during static initialisation, whatever order those files are initialised in.
std::map<std::string, Command>& registry() {
  static std::map<std::string, Command> all;
  return all;
}
}  // namespace

void register_command(Command command) {
  // The name is copied before the move empties command; a later command with the same name
  // replaces the earlier one.
  const std::string name = command.name;
  registry()[name] = std::move(command);
}

const std::map<std::string, Command>& commands() { return registry(); }

std::optional<std::string> Args::option(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

const std::string& Args::at(std::size_t i, std::string_view what) const {
  if (i >= positional.size()) throw UsageError("missing " + std::string(what));
  return positional[i];
}

void Args::expect_at_most(std::size_t count) const {
  if (positional.size() > count) throw UsageError("unexpected argument '" + positional[count] + "'");
}

Args parse_args(const std::vector<std::string>& words, const std::set<std::string>& flags,
                const std::set<std::string>& options) {
  Args args;
  bool only_positional = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // Empty or one-character words, words not starting with '-', and a lone "-" stay positional; a
    // word like "-5" is read as an option and fails as unknown.
    if (only_positional || w.size() < 2 || w[0] != '-' || w == "-") {
      args.positional.push_back(w);
      continue;
    }
    if (w == "--") {
      only_positional = true;
      continue;
    }
    std::string name = w;
    std::optional<std::string> inline_value;
    // Splits at the first '=', so "--game=a=b" gives option --game the value "a=b".
    if (auto eq = w.find('='); eq != std::string::npos) {
      name = w.substr(0, eq);
      inline_value = w.substr(eq + 1);
    }
    if (flags.count(name)) {
      if (inline_value) throw UsageError("option " + name + " takes no value");
      args.flags.insert(name);
    } else if (options.count(name)) {
      if (inline_value) {
        args.options[name] = *inline_value;
      } else {
        // The next word is taken even if it starts with '-': {"--game", "--json"} sets --game to
        // "--json". A repeated option keeps its last value.
        if (i + 1 >= words.size()) throw UsageError("option " + name + " needs a value");
        args.options[name] = words[++i];
      }
    } else {
      throw UsageError("unknown option '" + name + "'");
    }
  }
  return args;
}

bool wants_help(const std::vector<std::string>& words) {
  for (const auto& w : words) {
    // Words after "--" are positional, so "-- -h" asks for no help.
    if (w == "--") return false;
    if (w == "--help" || w == "-h") return true;
  }
  return false;
}

int run_subcommand(Context& ctx, std::span<const Subcommand> table) {
  std::string choices;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (i > 0) choices += i + 1 == table.size() ? " or " : ", ";
    choices += table[i].name;
  }
  if (ctx.args.empty()) throw UsageError("missing subcommand (" + choices + ")");
  const std::string& word = ctx.args.front();
  const std::vector<std::string> rest(ctx.args.begin() + 1, ctx.args.end());
  for (const auto& s : table)
    if (word == s.name) return s.run(ctx, rest);
  throw UsageError("unknown subcommand '" + word + "' (" + choices + ")");
}

std::size_t parse_index(const std::string& text, std::string_view what) {
  std::size_t value = 0;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts no sign or spaces; trailing characters or a value beyond size_t's range
  // also fail.
  if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size())
    throw UsageError(std::string(what) + " must be a non-negative number, not '" + text + "'");
  return value;
}

}  // namespace torq::cli
