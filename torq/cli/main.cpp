// torq-cli: the engines of torq for scripts and black-box tests.
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "torq/cli/cli.h"
#include "torq/cli/install_actions.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/version.h"

namespace {

using namespace torq::cli;

// Lists every registered command with its summary after the fixed option text.
void print_general_help(std::ostream& out) {
  out << "Usage: torq-cli [--game DIR] COMMAND [ARGS...]\n"
         "\n"
         "Tools for the game folders of Grand Theft Auto III, Vice City and San Andreas.\n"
         "\n"
         "Options:\n"
         "  --game DIR   the game folder (default: the current folder)\n"
         "  --help       this text; COMMAND --help describes one command\n"
         "  --version    the program's version\n"
         "\n"
         "Commands:\n";
  for (const auto& [name, command] : commands()) {
    std::string padded = name;
    // Names are padded to ten columns so the summaries line up. A longer name such as
    // "render-file" is not cut and shifts its own summary one column right.
    if (padded.size() < 10) padded.resize(10, ' ');
    out << "  " << padded << " " << command.summary << "\n";
  }
  out << "\nExit codes: 0 success, 1 failed operation, 2 usage error or no game found.\n";
}

int run(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  Context ctx;
  ctx.game_dir = torq::fs::current_path();
  ctx.out = &std::cout;
  ctx.err = &std::cerr;
  ctx.in = &std::cin;

  std::size_t i = 0;
  // Only words before the command name are program options. A lone "-" ends the loop and becomes
  // the command name.
  while (i < words.size() && words[i].size() > 1 && words[i][0] == '-') {
    const std::string& w = words[i];
    if (w == "--help" || w == "-h") {
      print_general_help(std::cout);
      return kExitOk;
    }
    if (w == "--version") {
      std::cout << "torq-cli " << torq::kVersion << "\n";
      return kExitOk;
    }
    // Accepts "--game DIR" and "--game=DIR". For "--game=/srv/gta", substr(7) skips the seven
    // characters of "--game=" and keeps "/srv/gta".
    if (w == "--game" || w.rfind("--game=", 0) == 0) {
      if (w == "--game") {
        if (i + 1 >= words.size()) throw UsageError("option --game needs a value");
        ctx.game_dir = words[i + 1];
        i += 2;
      } else {
        ctx.game_dir = w.substr(7);
        ++i;
      }
      continue;
    }
    // Thrown outside run's try block, so main reports it with the general help hint.
    throw UsageError("unknown option '" + w + "'");
  }
  // With no command, the general help goes to stderr and the exit code is 2.
  if (i >= words.size()) {
    print_general_help(std::cerr);
    return kExitUsage;
  }
  const std::string name = words[i];
  auto it = commands().find(name);
  if (it == commands().end()) throw UsageError("unknown command '" + name + "'");
  ctx.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
  // Help is answered before recover_before_command, so COMMAND --help never touches the game
  // folder.
  if (wants_help(ctx.args)) {
    std::cout << it->second.help;
    return kExitOk;
  }
  try {
    if (name != "recover") recover_before_command(ctx);
    return it->second.run(ctx);
  } catch (const UsageError& e) {
    std::cerr << "torq-cli " << name << ": " << e.what() << "\n"
              << "Try 'torq-cli " << name << " --help'.\n";
    return kExitUsage;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Numbers are read and written with "." whatever the user's locale.
  std::setlocale(LC_ALL, "C");
  try {
    return run(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "torq-cli: " << e.what() << "\nTry 'torq-cli --help'.\n";
    return kExitUsage;
  } catch (const NoGameError& e) {
    std::cerr << torq::terminal_text(e.what()) << "\n";
    return kExitUsage;
  } catch (const std::exception& e) {
    std::cerr << "torq-cli: " << e.what() << "\n";
    return kExitFailed;
  }
}
