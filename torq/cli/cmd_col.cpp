// torq-cli col: the two collision installation steps of the installer.
#include <ostream>

#include "torq/cli/cli.h"
#include "torq/packages/collision_install.h"

namespace torq::cli {
namespace {

// The sink captures ctx by reference. It is passed straight into mergecoll or splicecoll and must
// not be kept past ctx's life.
LogSink print_to(Context& ctx) {
  return [&ctx](const std::string& line) { ctx.o() << line << "\n"; };
}

// `words` are the words after "merge": DFF first, then COL. A false result from mergecoll becomes
// a Failure whose message says nothing was changed. On success one confirmation line follows the
// operation's own log lines.
int run_merge(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {}, {});
  args.expect_at_most(2);
  const fs::path dff = args.at(0, "DFF");
  const fs::path col = args.at(1, "COL");
  if (!mergecoll(dff, col, print_to(ctx))) throw Failure(dff.string() + " is not a valid DFF model; nothing changed");
  ctx.o() << "merged " << col.string() << " into " << dff.string() << "\n";
  return kExitOk;
}

// Only this subcommand needs a game folder; require_game is called after the COL word is read.
// Every outcome except Replaced is turned into a Failure carrying describe's text, so only a
// replacement exits 0.
int run_splice(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {}, {});
  args.expect_at_most(1);
  const fs::path col = args.at(0, "COL");
  const GameFolder game = ctx.require_game();
  const SpliceResult result = splicecoll(game, col, print_to(ctx));
  if (result.outcome != SpliceResult::Outcome::Replaced) throw Failure(col.string() + ": " + describe(result));
  return kExitOk;
}

// Sends the first word to merge or splice through run_subcommand; the table is static so it is
// built once.
int run_col(Context& ctx) {
  static constexpr Subcommand kSubcommands[] = {{"merge", run_merge}, {"splice", run_splice}};
  return run_subcommand(ctx, kSubcommands);
}

// Registers `col`. The help text describes the exit codes and file checks that the command's
// callers report.
TORQ_CLI_COMMAND(Command{"col", "install a collision model into a DFF or into vehicles.col",
                         "Usage: torq-cli col merge DFF COL\n"
                         "       torq-cli [--game DIR] col splice COL\n"
                         "\n"
                         "  merge     San Andreas: rewrites DFF so that its clump's extension holds\n"
                         "            exactly one collision chunk with the whole of COL (all its\n"
                         "            records). The old extension, any collision data in it, and\n"
                         "            anything after it are dropped; a clump without an extension gets\n"
                         "            one after its last child. A file that is not a well-formed clump\n"
                         "            is left unchanged.\n"
                         "  splice    III and Vice City: replaces the record of the same model name in\n"
                         "            the game folder's models\\coll\\vehicles.col by the first COLL\n"
                         "            record of COL, and prints\n"
                         "              \" >> found Collision object NAME at OFFSET\"\n"
                         "            Names in vehicles.col are compared with blanks trimmed and letter\n"
                         "            case ignored. Only the first record of that name is replaced;\n"
                         "            the others keep their bytes and order.\n"
                         "\n"
                         "Files are rewritten through a temporary file and rename. The log lines of\n"
                         "the operation go to standard output.\n"
                         "\n"
                         "Exit codes: 0 success; 1 nothing changed (malformed DFF, COL file shorter\n"
                         "than 32 bytes or not starting with \"COLL\", damaged record, model not in\n"
                         "vehicles.col) or unreadable file; 2 usage error or no game in the folder\n"
                         "(splice).\n",
                         run_col});

}  // namespace
}  // namespace torq::cli
