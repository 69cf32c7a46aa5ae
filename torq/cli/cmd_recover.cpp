// torq-cli recover: rolls back an installation that was stopped before its
// end (the game folder's install journal). Every other command does the
// same first, reporting on stderr (recover_before_command, cli_session.cpp).
#include <ostream>

#include "torq/cli/cli.h"
#include "torq/packages/install/journal.h"

namespace torq::cli {

namespace {

// Runs the install journal rollback on the selected game folder and reports the outcome.
// require_game must find a game folder before recover_install is called with its root. A status of
// nothing prints one line and succeeds. Any other status prints the full recovery log, so the
// steps taken are visible even when the rollback failed. Only failed gives exit 1.
int run_recover(Context& ctx) {
  const Args args = parse_args(ctx.args, {}, {});
  args.expect_at_most(0);
  const GameFolder game = ctx.require_game();
  const install::RecoveryResult result = install::recover_install(game.root());
  // nothing returns before any log line is printed.
  if (result.status == install::RecoveryStatus::nothing) {
    ctx.o() << "Nothing to recover: no installation was left unfinished.\n";
    return kExitOk;
  }
  for (const std::string& line : result.log) ctx.o() << line << "\n";
  return result.status == install::RecoveryStatus::failed ? kExitFailed : kExitOk;
}

TORQ_CLI_COMMAND(Command{"recover", "roll back an installation that was stopped before its end",
                         "Usage: torq-cli [--game DIR] recover\n"
                         "\n"
                         "An installation records what it changes in the game folder's\n"
                         "torq-install.journal before its first write and removes it at its end. A\n"
                         "journal left by a stopped installation is rolled back: every data file,\n"
                         "collision file and archive entry is put back as it was. A damaged journal\n"
                         "(the installation was stopped while writing it, before any game file\n"
                         "changed) is removed. Every other command does this first as well and says\n"
                         "so on stderr.\n"
                         "\n"
                         "Exit codes: 0 done or nothing to do, 1 the rollback failed (the journal\n"
                         "stays), 2 usage error or no game.\n",
                         run_recover});

}  // namespace
}  // namespace torq::cli
