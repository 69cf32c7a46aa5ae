// Black-box tests of torq-cli install, backup, package create and package
// install on demo folders of the three games.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "torq/core/file_io.h"
#include "torq/packages/install/journal.h"
#include "torq/testsupport/dff_fixture.h"

namespace torq {
namespace {

using clitest::run_cli;
using Bytes = std::vector<std::uint8_t>;

// Runs the real torq-cli on demo game folders and checks the install, backup, package
// create/install, rollback and recover commands by their exit codes, their output text and the
// bytes they leave on disk. Each test builds its own TempDir of demo folders, so no test sees
// another's changes. Model entries are compared by extracting them from models/gta3.img with `img
// extract`, and data files by their raw bytes. Folder snapshots taken before a failing command
// must equal those taken after it, which is how "nothing was written" is shown.
std::string text_of(const fs::path& p) {
  const auto b = read_file(p);
  return std::string(b.begin(), b.end());
}

// Fills dir with the demo game of the given kind and returns dir so the call can sit in an
// initializer. EXPECT rather than ASSERT keeps the test going, so a failed demo shows up in the
// later checks as well.
fs::path make_demo(const fs::path& dir, const std::string& game) {
  const auto r = run_cli({"demo", dir.string(), "--game", game});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return dir;
}

// Gets the bytes of one archive entry by extracting it to out and reading that file back. Passing
// the same out path twice overwrites the first copy, which is harmless because its bytes were
// already returned.
Bytes entry(const fs::path& game, const std::string& name, const fs::path& out) {
  const auto r = run_cli({"img", "extract", (game / "models" / "gta3.img").string(), name, out.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return read_file(out);
}

// The data files the restore check compares byte for byte with the untouched copy. San Andreas
// adds vehicles.ide and carmods.dat; the other two games add models/coll/vehicles.col instead.
std::vector<std::string> data_files(const std::string& game) {
  std::vector<std::string> files = {"data/default.ide", "data/handling.cfg", "data/carcols.dat"};
  if (game == "sa") {
    files.push_back("data/vehicles.ide");
    files.push_back("data/carmods.dat");
  } else {
    files.push_back("models/coll/vehicles.col");
  }
  return files;
}

TEST(CliInstall, PackageRoundTripAndRestoreOnEveryGame) {
  for (const std::string game : {"gta3", "vc", "sa"}) {
    SCOPED_TRACE(game);
    TempDir tmp;
    // Three copies of the same demo: a gets the direct install, b receives the package made from
    // a, and orig is never changed and serves as the reference for the restore.
    const fs::path a = make_demo(tmp.path() / "a", game);
    const fs::path b = make_demo(tmp.path() / "b", game);
    const fs::path orig = make_demo(tmp.path() / "orig", game);
    const fs::path mod = tmp.path() / "mod";
    fs::create_directories(mod);
    Bytes dff(6000);
    // Bytes wrap modulo 256, so i = 20 gives 260, stored as 4. The payload only has to differ from
    // the demo's own landstal so that a replaced entry can be told apart.
    for (std::size_t i = 0; i < dff.size(); ++i) dff[i] = static_cast<std::uint8_t>(i * 13);
    write_file_atomic(mod / "landstal.dff", testsupport::dff_with_payload(dff));

    // A changed landstal in a.
    auto r = run_cli({"--game", a.string(), "install", "--dff", (mod / "landstal.dff").string(), "--handling",
                      "LANDSTAL 2500.0 1.0 2.0 3.0", "--colours", "landstal,1,1"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The command line passes no --ide, so the output must report the IDE step as skipped.
    EXPECT_NE(r.out.find("installing...\nNo IDE definition, skipped...\n"), std::string::npos);
    // The output must end with exactly "Done!\n", six characters, so the taken suffix has length
    // 6.
    EXPECT_EQ(r.out.substr(r.out.size() - 6), "Done!\n");

    const fs::path package = tmp.path() / "tuned.zip";
    // The argument holds a literal backslash and n, which the install output shows as a line break
    // in the description. The .zip name given to -o is written as tuned.trq instead, as the next
    // check expects.
    r = run_cli({"--game", a.string(), "package", "create", "cars", "landstal", "-o", package.string(), "--description",
                 "Tuned\\nby me"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Package written: " + (tmp.path() / "tuned.trq").string()), std::string::npos);
    const fs::path trq = tmp.path() / "tuned.trq";

    // Without --yes and without a terminal: refused, nothing changes.
    r = run_cli({"--game", b.string(), "package", "install", trq.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("not a terminal"), std::string::npos);
    EXPECT_FALSE(fs::exists(b / "CarBackups"));

    r = run_cli({"--game", b.string(), "package", "install", trq.string(), "--yes"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Description:\nTuned\nby me\n"), std::string::npos);
    EXPECT_NE(r.out.find("Installation summary:\n\ninstalling...\n"), std::string::npos);
    EXPECT_NE(r.out.find("Done!"), std::string::npos);
    // Installing a package first backs up the car it replaces, then makes b's handling.cfg and
    // landstal.dff equal to a's.
    EXPECT_TRUE(fs::exists(b / "CarBackups" / "Backup_landstal.trq"));
    EXPECT_EQ(text_of(b / "data" / "handling.cfg"), text_of(a / "data" / "handling.cfg"));
    EXPECT_EQ(entry(b, "landstal.dff", tmp.path() / "b.dff"), entry(a, "landstal.dff", tmp.path() / "a.dff"));

    r = run_cli({"--game", b.string(), "backup", "restore", "cars", "landstal"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("This backup was automaticly created at: "), std::string::npos);
    // After the restore every data file and both landstal entries must match orig, proving the
    // automatic backup held the state from before the package.
    for (const std::string& f : data_files(game)) EXPECT_EQ(read_file(b / f), read_file(orig / f)) << f;
    for (const char* name : {"landstal.dff", "landstal.txd"}) {
      EXPECT_EQ(entry(b, name, tmp.path() / "b.x"), entry(orig, name, tmp.path() / "o.x")) << name;
    }
  }
}

TEST(CliInstall, BackupCreateKeepsTheFirstAndRestoreNeedsOne) {
  TempDir tmp;
  const fs::path g = make_demo(tmp.path() / "g", "vc");
  // The name is given in upper case, yet the backup file name is lower case.
  auto r = run_cli({"--game", g.string(), "backup", "create", "cars", "LANDSTAL"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Backup written: "), std::string::npos);
  const fs::path backup = g / "CarBackups" / "Backup_landstal.trq";
  const Bytes first = read_file(backup);
  // A second create for the same car must succeed but keep the first backup unchanged, byte for
  // byte.
  r = run_cli({"--game", g.string(), "backup", "create", "cars", "landstal"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("exists already"), std::string::npos);
  EXPECT_EQ(read_file(backup), first);

  // Weapon backups are written into the same CarBackups folder.
  r = run_cli({"--game", g.string(), "backup", "create", "weapons", "colt45"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(g / "CarBackups" / "Backup_colt45.trq"));

  // Restoring a car with no backup fails with exit 1 and reports it on stdout, while an unknown
  // car name is reported on stderr.
  r = run_cli({"--game", g.string(), "backup", "restore", "cars", "cheetah"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("This car has no backup."), std::string::npos);
  r = run_cli({"--game", g.string(), "backup", "create", "cars", "nosuchcar"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("no car named 'nosuchcar'"), std::string::npos);
}

TEST(CliInstall, RefusalsFailuresAndUsage) {
  TempDir tmp;
  const fs::path sa = make_demo(tmp.path() / "sa", "sa");
  const fs::path vc = make_demo(tmp.path() / "vc", "vc");
  auto r =
      run_cli({"--game", sa.string(), "package", "create", "cars", "cheetah", "-o", (tmp.path() / "sa.trq").string()});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string before = text_of(vc / "data" / "carcols.dat");
  // An sa package installed into a vc folder is refused with exit 1, and carcols.dat must keep its
  // old text.
  r = run_cli({"--game", vc.string(), "package", "install", (tmp.path() / "sa.trq").string(), "--yes"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("This mod is for GTA san andreas which i can't find"), std::string::npos);
  EXPECT_EQ(text_of(vc / "data" / "carcols.dat"), before);

  // The length is passed explicitly because the bytes contain embedded NULs, which would cut a
  // plain string literal short.
  write_file_atomic(tmp.path() / "junk.trq", std::string_view("\x05\0\0\0garbage", 11));
  r = run_cli({"--game", vc.string(), "package", "install", (tmp.path() / "junk.trq").string(), "--yes"});
  EXPECT_EQ(r.exit_code, 1);

  // A data file that cannot be read ends the installation without "Done!".
  fs::remove(vc / "data" / "handling.cfg");
  // handling.cfg was removed above, so the handling step cannot read its file.
  r = run_cli({"--game", vc.string(), "install", "--handling", "LANDSTAL 1.0 2.0 3.0"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out.find("Done!"), std::string::npos);
  EXPECT_NE(r.out.find(" >> Error: "), std::string::npos);

  // --validate sorts a colours line typed into --ide.
  r = run_cli({"--game", sa.string(), "install", "--ide", "landstal,1,1, 2,2", "--validate"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("No IDE definition, skipped...\n"), std::string::npos);
  EXPECT_NE(r.out.find("Replacing colors...\n >> Text Replaced: landstal at line"), std::string::npos);

  // Usage errors exit with 2: backup with no subcommand, an unknown list, package create with no
  // -o, an unknown option, and a --game folder holding no game (tmp only contains the sa and vc
  // folders). Help needs no --game and exits 0.
  EXPECT_EQ(run_cli({"--game", vc.string(), "backup"}).exit_code, 2);
  EXPECT_EQ(run_cli({"--game", vc.string(), "backup", "create", "boats", "x"}).exit_code, 2);
  EXPECT_EQ(run_cli({"--game", vc.string(), "package", "create", "cars", "landstal"}).exit_code, 2);
  EXPECT_EQ(run_cli({"--game", vc.string(), "install", "--bogus"}).exit_code, 2);
  EXPECT_EQ(run_cli({"--game", tmp.path().string(), "install"}).exit_code, 2);
  EXPECT_EQ(run_cli({"install", "--help"}).exit_code, 0);
}

TEST(CliInstall, FileThatReplacesNothingLeavesTheInstallIncomplete) {
  TempDir tmp;
  const fs::path vc = make_demo(tmp.path() / "vc", "vc");
  // alpha.dff names no entry of the archive, so the dff step finds nothing to replace.
  write_file_atomic(tmp.path() / "alpha.dff", testsupport::dff_with_payload(Bytes(600, 7)));
  const std::string before = text_of(vc / "data" / "carcols.dat");
  const auto r = run_cli(
      {"--game", vc.string(), "install", "--colours", "landstal,1,1", "--dff", (tmp.path() / "alpha.dff").string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("Can't find original DFF to replace!\n"), std::string::npos) << r.out;
  // The colours step changed one file before the dff step failed; the rollback restores it, and
  // carcols.dat must be back to its old text.
  EXPECT_NE(r.out.find("Installation incomplete: a step failed, see above.\nRolled back: 1 file restored\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("must carry the name of the entry it replaces (for example cheetah.dff)"), std::string::npos);
  EXPECT_EQ(text_of(vc / "data" / "carcols.dat"), before);
}

// Every file and folder of a game folder with its bytes.
std::map<std::string, Bytes> folder_bytes(const fs::path& dir) {
  std::map<std::string, Bytes> all;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    // Keys are generic relative paths, so two snapshots of one folder compare key by key. Folders
    // map to empty bytes so that a new folder also makes the maps differ.
    const std::string name = e.path().lexically_relative(dir).generic_string();
    all[name] = e.is_regular_file() ? read_file(e.path()) : Bytes{};
  }
  return all;
}

TEST(CliInstall, FileThatIsNotAModelIsRefusedBeforeAnyWrite) {
  for (const std::string game : {"vc", "sa"}) {
    SCOPED_TRACE(game);
    TempDir tmp;
    const fs::path dir = make_demo(tmp.path() / "g", game);
    Bytes junk(4000);
    // Bytes wrap modulo 256, for example i = 1 gives 148. The file carries the name landstal.dff
    // so the name matches a real entry and only its contents can cause the refusal.
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<std::uint8_t>(i * 131 + 17);
    write_file_atomic(tmp.path() / "landstal.dff", junk);
    const auto before = folder_bytes(dir);
    const auto r = run_cli({"--game", dir.string(), "install", "--colours", "landstal,1,1", "--dff",
                            (tmp.path() / "landstal.dff").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("landstal.dff is not a model that can be installed"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Installation incomplete"), std::string::npos) << r.out;
    // The whole folder must equal its snapshot, and the source file must be left as it was.
    EXPECT_TRUE(folder_bytes(dir) == before);
    EXPECT_EQ(read_file(tmp.path() / "landstal.dff"), junk);
  }
}

TEST(CliInstall, BackupThatWouldNotHoldTheModelIsNotWritten) {
  TempDir tmp;
  const fs::path sa = make_demo(tmp.path() / "sa", "sa");
  // Without models/gta3.img the car's model cannot be put into the backup, so the backup must not
  // be written at all.
  fs::remove(sa / "models" / "gta3.img");
  const auto before = folder_bytes(sa);
  const auto r = run_cli({"--game", sa.string(), "backup", "create", "cars", "landstal"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("was not written: it would not hold the model"), std::string::npos) << r.err;
  // The reason is the missing archive, not a missing entry.
  EXPECT_NE(r.err.find("(models\\gta3.img is missing: the package carries no model)"), std::string::npos) << r.err;
  EXPECT_TRUE(folder_bytes(sa) == before);
}

// A journal left by an installation that was stopped: the next command
// rolls it back first and says so on stderr; `recover` does only that; a
// damaged journal is removed without touching anything.
TEST(CliInstall, LeftJournalIsRolledBackByTheNextCommand) {
  TempDir tmp;
  const fs::path vc = make_demo(tmp.path() / "vc", "vc");
  const fs::path carcols = vc / "data" / "carcols.dat";
  const std::string before = text_of(carcols);
  // Writes a journal naming carcols.dat and only then overwrites the file, the state an
  // installation stopped midway would leave. The journal has to exist before the change for a
  // rollback to know the file.
  const auto leave_journal = [&] {
    install::Journal journal;
    journal.add_file(carcols);
    journal.write(install::journal_path(vc));
    write_file_atomic(carcols, std::string_view("half installed\r\n"));
  };

  leave_journal();
  // An install with no options still rolls back the left journal first, reports it on stderr and
  // exits 0.
  auto r = run_cli({"--game", vc.string(), "install"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("Rolled back: 1 file restored"), std::string::npos) << r.err;
  EXPECT_EQ(text_of(carcols), before);
  EXPECT_FALSE(fs::exists(install::journal_path(vc)));

  leave_journal();
  r = run_cli({"--game", vc.string(), "recover"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Rolled back: 1 file restored"), std::string::npos) << r.out;
  EXPECT_EQ(text_of(carcols), before);
  // The journal was removed by the first recover, so a second one has nothing to do and still
  // exits 0.
  r = run_cli({"--game", vc.string(), "recover"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Nothing to recover"), std::string::npos) << r.out;

  // Cut short while it was written: no game file had changed yet.
  leave_journal();
  const auto whole = read_file(install::journal_path(vc));
  // Dropping the last three bytes damages the journal. The next check expects carcols.dat to keep
  // "half installed", because a damaged journal is removed without restoring anything.
  write_file_atomic(install::journal_path(vc), std::span(whole).first(whole.size() - 3));
  r = run_cli({"--game", vc.string(), "recover"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("damaged install journal was removed"), std::string::npos) << r.out;
  EXPECT_EQ(text_of(carcols), "half installed\r\n");
  EXPECT_FALSE(fs::exists(install::journal_path(vc)));
}

}  // namespace
}  // namespace torq
