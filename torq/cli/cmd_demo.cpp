/*
 * Writes a synthetic game folder for gta3, vc or sa through the test-support fixture writer, so
 * the other commands can be tried without an installed game.
 */
#include <ostream>

#include "torq/cli/cli.h"
#include "torq/testsupport/game_fixture.h"

namespace torq::cli {
namespace {

// Here --game is demo's own option naming the game kind, not the game folder; it defaults to "vc".
// A name that game_kind_from_name maps to kNoGame is a usage error quoting the name as given.
int run_demo(Context& ctx) {
  const Args args = parse_args(ctx.args, {}, {"--game"});
  args.expect_at_most(1);
  const fs::path dir = args.at(0, "the folder to write (DIR)");
  const std::string game = args.option("--game").value_or("vc");
  const int kind = game_kind_from_name(game);
  if (kind == kNoGame) throw UsageError("--game must be gta3, vc or sa, not '" + game + "'");
  testsupport::write_game_folder(dir, kind);
  // The message echoes the game name as typed, not a normalised name.
  ctx.o() << "Wrote a " << game << " demo game folder to " << dir.string() << "\n";
  return kExitOk;
}

TORQ_CLI_COMMAND(Command{"demo", "write a synthetic game folder to try the other commands on",
                         "Usage: torq-cli demo DIR [--game gta3|vc|sa]\n"
                         "\n"
                         "Writes a small but complete game folder into DIR (created when missing):\n"
                         "the game's executable as an empty marker, its data files (default.ide,\n"
                         "carcols.dat, handling.cfg and, for sa, vehicles.ide, peds.ide, carmods.dat),\n"
                         "models/gta3.img in the game's archive layout with demo models, the generic\n"
                         "wheel files and models/coll/vehicles.col. Files of the same names in DIR are\n"
                         "replaced. The default game is vc.\n",
                         run_demo});

}  // namespace
}  // namespace torq::cli
