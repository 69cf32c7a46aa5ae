/*
 * Prints the short name of the game detected in the game folder.
 */
#include <ostream>

#include "torq/cli/cli.h"

namespace torq::cli {
namespace {

// Takes no words. Everything after that, including what happens when no game is found, comes from
// require_game_kind and game_short_name.
int run_detect(Context& ctx) {
  parse_args(ctx.args, {}, {}).expect_at_most(0);
  ctx.o() << game_short_name(ctx.require_game_kind()) << "\n";
  return kExitOk;
}

TORQ_CLI_COMMAND(Command{"detect", "print which game is in the game folder (gta3, vc or sa)",
                         "Usage: torq-cli [--game DIR] detect\n"
                         "\n"
                         "Prints gta3, vc or sa for the game whose executable is in the game folder\n"
                         "(gta3.exe, gta-vc.exe, gta_sa.exe, gta-sa.exe, in any letter case; when\n"
                         "several are there the last wins).\n"
                         "Exits 2 with an explanation when no game executable is found.\n",
                         run_detect});

}  // namespace
}  // namespace torq::cli
