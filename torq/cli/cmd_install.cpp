// torq-cli install, backup, and the package create / install actions:
// the installer engine, backups and package installation on a game folder.
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>

#include "torq/catalogue/context.h"
#include "torq/cli/cli.h"
#include "torq/cli/cli_session.h"
#include "torq/cli/install_actions.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/packages/install/backups.h"
#include "torq/packages/install/installer.h"
#include "torq/packages/install/names.h"
#include "torq/packages/install/package_install.h"
#include "torq/packages/install/package_writer.h"
#include "torq/packages/install/session.h"

namespace torq::cli {

namespace {

using install::PackageInstallResult;

// Implements the install and backup commands and the package create and install actions. Each one
// parses its words, builds a CliSession on the game folder and hands the work to an install
// library call on the session's state, writer and installer. CliUi adapts the library's PackageUi
// dialogs to the command line: the save path and the editable description are fixed when it is
// built, and a read-only description is printed, then confirmed. prepare must run before select or
// any package or backup call. Results become exit codes through install_exit or status checks, and
// any other standard exception from the library is rethrown as Failure.
void print_block(Context& ctx, std::string_view text) {
  std::string shown = terminal_text(text);
  // A newline is added only when the shown text lacks one, so each block ends on its own line;
  // empty text prints as a single blank line.
  if (shown.empty() || shown.back() != '\n') shown += '\n';
  ctx.o() << shown;
}

// True only for an interactive terminal: _isatty returns nonzero for one on Windows, and isatty
// returns 1 on POSIX systems.
bool stdin_is_terminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) == 1;
#endif
}

// The dialogs on the command line: the save dialog's answer and the
// description come from options; an installation's description is shown
// and confirmed with --yes or on the terminal.
class CliUi : public install::PackageUi {
 public:
  // save is what savetrq returns, description replaces the text of any editable input, and yes
  // skips the y/N question for a read-only one.
  CliUi(Context& ctx, std::optional<fs::path> save, std::string description, bool yes)
      : ctx_(ctx), save_(std::move(save)), description_(std::move(description)), yes_(yes) {}

  // Returns the path given at construction: run_package_create passes the -o value, and the backup
  // and package install callers pass nullopt.
  std::optional<fs::path> savetrq() override { return save_; }

  // An editable input takes the fixed description and is accepted. A read-only one is an
  // installation's description: it is printed, then accepted by --yes or by an answer typed on the
  // terminal.
  bool textinput(std::string& text, const std::string&, bool read_only) override {
    if (!read_only) {
      text = description_;
      return true;
    }
    ctx_.o() << "Description:\n";
    print_block(ctx_, text.empty() ? std::string("(none)") : text);
    if (yes_) return true;
    // Without --yes the answer must come from a terminal, so piped or redirected input throws
    // instead of being read as an answer.
    if (!stdin_is_terminal()) throw Failure("standard input is not a terminal: pass --yes to install");
    ctx_.o() << "Install this mod? [y/N] " << std::flush;
    std::string answer;
    // End of input or a read error counts as No.
    if (!std::getline(*ctx_.in, answer)) return false;
    // Only these five spellings accept; anything else, including an empty line or "n", declines.
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
  }

  void message(const std::string& text) override { print_block(ctx_, text); }

 private:
  // Held by reference, so the Context must outlive this object; every caller builds it on its own
  // stack frame.
  Context& ctx_;
  std::optional<fs::path> save_;
  std::string description_;
  bool yes_;
};

// The session of the installation commands: catalogue loaded, and the
// wheel-mod warning shown on stderr.
void prepare(Context& ctx, CliSession& cli) {
  // The catalogue is reloaded first, because callers run select and the install calls only after
  // prepare returns.
  cli.reload_or_fail();
  // The hook captures ctx by reference. Warnings go to stderr, so stdout keeps only the log and
  // the summary.
  cli.session.installer.hooks.wheel_warning = [&ctx](const std::string& text) {
    ctx.e() << terminal_text(text) << "\n";
  };
}

// Only installed yields kExitOk. cancelled and failed print one line on stderr, and every other
// status returns kExitFailed without printing.
int install_exit(Context& ctx, const PackageInstallResult& result) {
  using Status = PackageInstallResult::Status;
  switch (result.status) {
    case Status::installed:
      return kExitOk;
    case Status::cancelled:
      ctx.e() << "torq-cli: not installed\n";
      return kExitFailed;
    case Status::failed:
      ctx.e() << "torq-cli: the installation did not complete, see the summary\n";
      return kExitFailed;
    default:
      // The message was printed already.
      return kExitFailed;
  }
}

// ---------------------------------------------------------------- install

int run_install(Context& ctx) {
  // --validate is the only flag; the eight value options map one to one onto installer fields.
  const Args args =
      parse_args(ctx.args, {"--validate"},
                 {"--ide", "--handling", "--special", "--colours", "--carmods", "--dff", "--txd", "--col"});
  // No positional words are accepted.
  args.expect_at_most(0);
  CliSession cli(ctx);
  install::Installer& installer = cli.session.installer;
  auto& f = installer.fields;
  // An absent option becomes an empty field.
  f.ideline = args.option("--ide").value_or("");
  f.cfgline = args.option("--handling").value_or("");
  f.cfg2line = args.option("--special").value_or("");
  f.colorline = args.option("--colours").value_or("");
  f.modline = args.option("--carmods").value_or("");
  f.filedff = args.option("--dff").value_or("");
  f.filetxd = args.option("--txd").value_or("");
  f.filecol = args.option("--col").value_or("");
  // Runs only after all eight fields are set, so it sees every given value.
  if (args.flag("--validate")) installer.validate();
  // This command does not call prepare, so the catalogue is loaded below only when a DFF is given.
  installer.hooks.wheel_warning = [&](const std::string& text) { ctx.e() << terminal_text(text) << "\n"; };
  // The model a DFF replaces is backed up first, from the catalogue.
  if (!f.filedff.empty()) cli.reload_reporting(ctx);
  const install::InstallResult result =
      install::install_with_backup(cli.session.state, cli.session.writer(), installer);
  // The log is printed before the result is checked, so a failed run still shows the steps it
  // took.
  for (const std::string& line : installer.output) ctx.o() << line << "\n";
  if (!result.succeeded()) {
    ctx.e() << "torq-cli: the installation did not complete: " << result.message << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

TORQ_CLI_COMMAND(Command{"install", "install a mod from loose lines and files (the manual installer)",
                         "Usage: torq-cli [--game DIR] install [--ide LINE] [--handling LINE] [--special LINE]\n"
                         "                [--colours LINE] [--carmods LINE] [--dff FILE] [--txd FILE]\n"
                         "                [--col FILE] [--validate]\n"
                         "\n"
                         "Runs the manual installer's Install with these fields and prints its log.\n"
                         "  --ide       the model's line for the IDE file (vehicles.ide when present,\n"
                         "              else default.ide); replaces the line with the same model number\n"
                         "  --handling  the line for data\\handling.cfg (same handling name)\n"
                         "  --special   the special handling line (\"%\" marker, then handling name)\n"
                         "  --colours   the line for data\\carcols.dat (same model name, else added)\n"
                         "  --carmods   the line for data\\carmods.dat (San Andreas only)\n"
                         "  --dff/--txd replace every archive entry of models\\gta3.img named like the\n"
                         "              file (landstal.dff replaces landstal.dff)\n"
                         "  --col       San Andreas: merged into the --dff model (the file is rewritten);\n"
                         "              III and Vice City: its first record replaces the record of the\n"
                         "              same name in models\\coll\\vehicles.col\n"
                         "  --validate  first sorts the texts and files into the fields they belong to\n"
                         "The DFF, TXD and COL files are read first; one that is not a model, a texture\n"
                         "dictionary or a collision file is refused before anything is written. The\n"
                         "model a DFF replaces is backed up first (CarBackups), when it has no backup.\n"
                         "Installs happen wholly or not at all: a failed step rolls back every file\n"
                         "already changed (\"Rolled back: N files restored\" then ends the log).\n"
                         "A field shorter than 6 characters counts as empty and is skipped.\n"
                         "The wheel-mod warning, when a III or Vice City car needs it, goes to stderr.\n"
                         "\n"
                         "Exit codes: 0 when the log ends \"Done!\", 1 when a step failed (the log says\n"
                         "which), 2 usage error or no game.\n",
                         run_install});

// ---------------------------------------------------------------- backup

int run_backup(Context& ctx) {
  // No flags or options: exactly three positional words, action, list and name.
  const Args args = parse_args(ctx.args, {}, {});
  args.expect_at_most(3);
  const std::string& action = args.at(0, "create or restore");
  // The verb is checked before the list and name are read, so a wrong verb is reported first.
  if (action != "create" && action != "restore") throw UsageError("expected create or restore, not '" + action + "'");
  const catalogue::ListKind list = parse_list(args.at(1, "cars or weapons"), false);
  const std::string& name = args.at(2, "NAME");
  CliSession cli(ctx);
  prepare(ctx, cli);
  // select picks the model in the session; create_backup and restore_backup act on it through
  // s.state.
  cli.select(list, name);
  auto& s = cli.session;
  // No save path, no description, and yes set: a restore prints the backup's description and
  // installs without asking.
  CliUi ui(ctx, std::nullopt, "", true);
  try {
    if (action == "create") {
      const install::BackupResult result = install::create_backup(s.state, s.writer());
      // not_written is a failure (exit 1). exists and written both succeed once the notes are
      // printed.
      if (result.status == install::BackupResult::Status::not_written) throw Failure(result.message);
      for (const std::string& note : result.notes) ctx.o() << "Note: " << note << "\n";
      if (result.status == install::BackupResult::Status::exists) {
        ctx.o() << "A backup exists already (kept): " << result.path.string() << "\n";
      } else {
        ctx.o() << "Backup written: " << result.path.string() << "\n";
      }
      return kExitOk;
    }
    // A restore installs the backup package, so its result goes through the same exit mapping as
    // package install.
    return install_exit(ctx, install::restore_backup(s.state, s.writer(), s.installer, ui));
  } catch (const Failure&) {
    throw;
  } catch (const std::exception& e) {
    throw Failure(e.what());
  }
}

TORQ_CLI_COMMAND(Command{"backup", "create or restore the backup of a car or weapon",
                         "Usage: torq-cli [--game DIR] backup create|restore cars|weapons NAME\n"
                         "\n"
                         "Backups are packages in the game folder: CarBackups\\Backup_<NAME>.trq.\n"
                         "  create   writes the backup of the model NAME when it has none; an existing\n"
                         "           backup is never replaced (only one that holds no model); a backup\n"
                         "           that could not hold the model (no DFF in the archive) is not\n"
                         "           written (exit 1)\n"
                         "  restore  installs the model's backup (its description is printed) and\n"
                         "           prints the installation summary; \"This car has no backup.\" when\n"
                         "           there is none\n"
                         "\n"
                         "Exit codes: 0 success, 1 no such model, no backup or a failed step, 2 usage\n"
                         "error or no game.\n",
                         run_backup});

}  // namespace

// ---------------------------------------------------------------- package

int run_package_create(Context& ctx, const std::vector<std::string>& words) {
  // -o and --output are alternatives; when both are given, -o wins.
  const Args args = parse_args(words, {}, {"-o", "--output", "--description"});
  args.expect_at_most(2);
  const catalogue::ListKind list = parse_list(args.at(0, "cars or weapons"), false);
  const std::string& name = args.at(1, "NAME");
  std::optional<std::string> out = args.option("-o");
  if (!out) out = args.option("--output");
  // An empty -o value is refused as a usage error, just like a missing one.
  if (!out || out->empty()) throw UsageError("missing -o FILE");
  std::string description = args.option("--description").value_or("");
  // "\n" typed in the option starts a new line.
  for (std::size_t at = description.find("\\n"); at != std::string::npos; at = description.find("\\n", at + 1))
    description.replace(at, 2, "\n");
  CliSession cli(ctx);
  prepare(ctx, cli);
  cli.select(list, name);
  // The -o path is the save dialog's answer, and the description fills the editable text input.
  CliUi ui(ctx, fs::path(*out), description, true);
  try {
    const install::CreateResult result = install::create_package(cli.session.state, cli.session.writer(), ui);
    for (const std::string& note : result.notes) ctx.o() << "Note: " << note << "\n";
    // Any status other than written ends in exit 1, after the notes are shown.
    if (result.status != install::CreateResult::Status::written) throw Failure("no package written");
    ctx.o() << "Package written: " << result.path.string() << "\n";
    return kExitOk;
  } catch (const Failure&) {
    throw;
  } catch (const std::exception& e) {
    throw Failure(e.what());
  }
}

int run_package_install(Context& ctx, const std::vector<std::string>& words) {
  const Args args = parse_args(words, {"--yes"}, {});
  args.expect_at_most(1);
  const std::string& file = args.at(0, "FILE");
  const bool yes = args.flag("--yes");
  // Repeats the check in CliUi, so a run without a terminal fails before the catalogue is loaded.
  if (!yes && !stdin_is_terminal()) throw Failure("standard input is not a terminal: pass --yes to install");
  CliSession cli(ctx);
  prepare(ctx, cli);
  // yes passes through to CliUi: with it set, the package's description is printed and accepted
  // without a question.
  CliUi ui(ctx, std::nullopt, "", yes);
  try {
    return install_exit(ctx, install::install_package(cli.session.state, cli.session.writer(), cli.session.installer,
                                                      ui, fs::path(file)));
  } catch (const Failure&) {
    throw;
  } catch (const std::exception& e) {
    throw Failure(e.what());
  }
}

}  // namespace torq::cli
