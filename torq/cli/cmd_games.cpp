/*
 * Finds installed games with discover_games, searching from the home folder and, when a config
 * folder is known, the folders remembered in its settings file. Discovery notes go to stderr, so
 * stdout holds only the games, either as tab-separated lines or as a JSON array.
 */
#include <ostream>

#include "torq/cli/cli.h"
#include "torq/core/json.h"
#include "torq/gamedata/game_library.h"

namespace torq::cli {
namespace {

int run_games(Context& ctx) {
  const Args args = parse_args(ctx.args, {"--json"}, {});
  args.expect_at_most(0);
  const UserFolders user = user_folders_from_environment();
  DiscoveryPlaces places;
  places.home = user.home;
  // With no config folder the remembered places stay empty and only the home-based places are
  // searched.
  if (!user.config.empty()) places.remembered = read_remembered_games(settings_file(user.config)).folders;
  const GameDiscovery found = discover_games(places);
  // Printed before any output and in both forms, so JSON on stdout is never mixed with notes.
  for (const std::string& note : found.notes) ctx.e() << "torq-cli: " << note << "\n";

  if (args.flag("--json")) {
    JsonWriter json;
    json.begin_array();
    // An empty result still prints "[]", and the command exits 0.
    for (const FoundGame& game : found.games) {
      json.begin_object()
          .field("game", game_short_name(game.kind))
          .field("folder", game.folder.string())
          .field("executable", game.executable.string())
          .field("source", game_source_name(game.source))
          .end_object();
    }
    json.end_array();
    ctx.o() << json.str() << "\n";
    return kExitOk;
  }
  for (const FoundGame& game : found.games) {
    // The text columns are game, source, executable and folder. The JSON key order differs.
    ctx.o() << game_short_name(game.kind) << "\t" << game_source_name(game.source) << "\t" << game.executable.string()
            << "\t" << game.folder.string() << "\n";
  }
  return kExitOk;
}

TORQ_CLI_COMMAND(Command{"games", "list the games installed on this machine (Steam, wine, chosen before)",
                         "Usage: torq-cli games [--json]\n"
                         "\n"
                         "Looks for installed games the way torq does when it is started without a\n"
                         "game folder, and prints one game per line: the game (gta3, vc or sa), where\n"
                         "it was found (steam, wine or remembered), its executable and its folder,\n"
                         "separated by tabs.\n"
                         "\n"
                         "Places: the Steam libraries listed in libraryfolders.vdf under\n"
                         "~/.steam/steam, ~/.local/share/Steam and the Flatpak Steam folder; the wine\n"
                         "prefix ~/.wine and every Proton prefix (steamapps/compatdata/*/pfx); the\n"
                         "folders chosen before in torq ($XDG_CONFIG_HOME/torq/torq.ini). The home\n"
                         "folder is taken from HOME, the config folder from XDG_CONFIG_HOME (else\n"
                         "~/.config). Library files that cannot be read are named on stderr and\n"
                         "skipped. Exits 0 also when no game is found.\n"
                         "\n"
                         "  --json   print a JSON array of {\"game\", \"folder\", \"executable\",\n"
                         "           \"source\"} instead\n",
                         run_games});

}  // namespace
}  // namespace torq::cli
