// The install journal: failures at each step roll the whole game folder
// back; a journal left behind is rolled back by recovery; a damaged one is
// removed untouched.
#include "torq/packages/install/journal.h"

#include <gtest/gtest.h>

#include "torq/packages/install/installer.h"
#include "torq/packages/install/tests/install_fixture.h"
#include "torq/testsupport/demo_models.h"

namespace torq::install {
namespace {

using namespace torq::install::testing;
namespace ts = torq::testsupport;

// A game folder and an installer whose fields change every kind of file of
// landstal in it.
struct FullInstall {
  TempDir tmp{"torq-journal"};
  fs::path dir = tmp.path() / "game";
  fs::path mod = tmp.path() / "mod";
  int kind;
  Installer inst;

  explicit FullInstall(int game_kind) : kind(game_kind) {
    ts::write_game_folder(dir, kind);
    fs::create_directories(mod);
    const std::string id = std::to_string(kind == kGta3       ? ts::demo::kLandstalIdIII
                                          : kind == kViceCity ? ts::demo::kLandstalIdVC
                                                              : ts::demo::kLandstalIdSA);
    auto& f = inst.fields;
    f.ideline = id + ", landstal, landstal, car, LANDSTAL, MYCAR, null, richer, 10, 7, 0, -1, 0.8";
    f.cfgline = "landstal 1234.0 2.5 4.0";
    f.cfg2line = "%  speeder  9.9 9.9 9.9";
    f.colorline = "landstal,1,2";
    if (kind == kSanAndreas) f.modline = "landstal, nto_b_l";
    f.filedff = put("landstal.dff", small_dff(some_bytes(5000, 3)));
    f.filetxd = put("landstal.txd", small_txd(4000, 4));
    f.filecol = put("landstal.col", col_record("landstal", 300, 0x77));
  }
  std::string put(const std::string& name, const Bytes& bytes) const {
    write_bytes(mod / name, bytes);
    return (mod / name).string();
  }
  GameFolder game() const { return GameFolder(dir); }
  fs::path journal() const { return journal_path(dir); }
};

// The game files each step of the full install reads or writes.
std::vector<std::string> touched_files(int kind) {
  std::vector<std::string> files = {kind == kSanAndreas ? "data/vehicles.ide" : "data/default.ide", "data/handling.cfg",
                                    "data/carcols.dat", "models/gta3.img"};
  if (kind == kSanAndreas) files.push_back("data/carmods.dat");
  if (kind != kSanAndreas) files.push_back("models/coll/vehicles.col");
  return files;
}

TEST(InstallJournal, FailureAtEachFileAccessRollsTheWholeFolderBack) {
  for (int kind : {kGta3, kViceCity, kSanAndreas}) {
    for (const std::string& failing : touched_files(kind)) {
      // The file fails at its first, second, ... access: before the
      // journal is written, at its read, at its write.
      for (int at = 1; at <= 3; ++at) {
        SCOPED_TRACE(std::to_string(kind) + " " + failing + " access " + std::to_string(at));
        FullInstall g(kind);
        const auto before = snapshot(g.dir);
        int seen = 0;
        bool thrown = false;
        g.inst.hooks.file_access = [&](const fs::path& file) {
          if (file.lexically_relative(g.dir).generic_string() == failing && ++seen == at) {
            thrown = true;
            throw FileError("cannot read " + file.string() + ": injected");
          }
        };
        const InstallResult result = g.inst.install(g.game());
        if (!thrown) continue;  // the file is touched fewer times than that
        EXPECT_FALSE(result.succeeded());
        EXPECT_NE(result.message.find("injected"), std::string::npos);
        EXPECT_TRUE(snapshot(g.dir) == before);
        EXPECT_FALSE(fs::exists(g.journal()));
        // The incomplete line ends the log, or is followed by what the
        // rollback restored when anything had been written.
        const std::vector<std::string>& out = g.inst.output;
        ASSERT_GE(out.size(), 2u);
        const bool rolled_back = out.back().rfind("Rolled back: ", 0) == 0;
        EXPECT_EQ(out[out.size() - (rolled_back ? 2 : 1)], logtext::kNotDone);
        EXPECT_NE(out.back(), "Rolled back: 0 files restored");
      }
    }
  }
}

TEST(InstallJournal, RollbackCountsTheFilesItRestored) {
  // The carcols write fails after the IDE file and handling.cfg changed.
  FullInstall g(kViceCity);
  const auto before = snapshot(g.dir);
  int carcols = 0;
  g.inst.hooks.file_access = [&](const fs::path& file) {
    if (file.filename() == "carcols.dat" && ++carcols == 3) throw FileError("disk full");
  };
  const InstallResult result = g.inst.install(g.game());
  EXPECT_EQ(result.status, InstallStatus::ended);
  EXPECT_EQ(g.inst.output.back(), "Rolled back: 2 files restored");
  EXPECT_TRUE(snapshot(g.dir) == before);
}

TEST(InstallJournal, RefusedCollisionAndFailedArchiveWriteRollBack) {
  {
    SCOPED_TRACE("collision file with a cut record");
    FullInstall g(kViceCity);
    const auto before = snapshot(g.dir);
    Bytes cut = col_record("landstal", 300, 0x77);
    cut.resize(cut.size() / 2);  // the record runs past the end of the file
    g.inst.fields.filecol = g.put("landstal.col", cut);
    const InstallResult result = g.inst.install(g.game());
    // Refused before the first write.
    EXPECT_EQ(result.status, InstallStatus::ended);
    EXPECT_TRUE(snapshot(g.dir) == before);
    EXPECT_EQ(g.inst.output.back(), logtext::kNotDone);
  }
  {
    SCOPED_TRACE("archive write");
    FullInstall g(kSanAndreas);
    const auto before = snapshot(g.dir);
    int img = 0;
    g.inst.hooks.file_access = [&](const fs::path& file) {
      if (file.filename() == "gta3.img" && ++img == 2) throw img::ImgError("write failed");
    };
    const InstallResult result = g.inst.install(g.game());
    EXPECT_EQ(result.status, InstallStatus::incomplete);
    EXPECT_TRUE(snapshot(g.dir) == before);
    EXPECT_FALSE(fs::exists(g.journal()));
  }
}

TEST(InstallJournal, FailedRollbackKeepsTheJournalForTheNextStart) {
  FullInstall g(kViceCity);
  const auto before = snapshot(g.dir);
  const fs::path ide = g.dir / "data" / "default.ide";
  const Bytes ide_before = read_file(ide);
  int carcols = 0;
  g.inst.hooks.file_access = [&](const fs::path& file) {
    if (file.filename() == "carcols.dat" && ++carcols == 3) {
      // The IDE file cannot be put back: a folder stands in its place.
      fs::remove(ide);
      fs::create_directory(ide);
      throw FileError("disk full");
    }
  };
  g.inst.install(g.game());
  EXPECT_EQ(g.inst.output[g.inst.output.size() - 2], logtext::kNotDone);
  EXPECT_EQ(g.inst.output.back().rfind("Rollback failed: ", 0), 0u) << g.inst.output.back();
  EXPECT_NE(g.inst.output.back().find(kJournalName), std::string::npos);
  ASSERT_TRUE(fs::exists(g.journal()));

  // Recovery fails the same way and keeps the journal; once the folder is
  // gone it puts everything back.
  EXPECT_EQ(recover_install(g.dir).status, RecoveryStatus::failed);
  EXPECT_TRUE(fs::exists(g.journal()));
  fs::remove(ide);
  const RecoveryResult recovered = recover_install(g.dir);
  EXPECT_EQ(recovered.status, RecoveryStatus::rolled_back);
  EXPECT_EQ(read_file(ide), ide_before);
  EXPECT_TRUE(snapshot(g.dir) == before);
  EXPECT_FALSE(fs::exists(g.journal()));
}

TEST(InstallJournal, CompletedInstallLeavesNoJournal) {
  for (int kind : {kGta3, kViceCity, kSanAndreas}) {
    FullInstall g(kind);
    const auto before = snapshot(g.dir);
    const InstallResult result = g.inst.install(g.game());
    ASSERT_TRUE(result.succeeded()) << result.message;
    EXPECT_EQ(g.inst.output.back(), logtext::kDone);
    EXPECT_FALSE(snapshot(g.dir) == before);
    EXPECT_FALSE(fs::exists(g.journal()));
  }
}

// A journal taken before an install that then completed: recovery puts
// the folder back as it was, for both archive layouts.
TEST(InstallJournal, RecoveryRollsBackALeftJournal) {
  for (int kind : {kViceCity, kSanAndreas}) {
    SCOPED_TRACE(kind);
    FullInstall g(kind);
    const auto before = snapshot(g.dir);
    Bytes journal_bytes;
    g.inst.hooks.file_access = [&](const fs::path&) {
      if (journal_bytes.empty() && fs::exists(g.journal())) journal_bytes = read_file(g.journal());
    };
    ASSERT_TRUE(g.inst.install(g.game()).succeeded());
    ASSERT_FALSE(journal_bytes.empty());
    write_bytes(g.journal(), journal_bytes);  // as if the process had been stopped at its end

    const RecoveryResult result = recover_install(g.dir);
    EXPECT_EQ(result.status, RecoveryStatus::rolled_back);
    EXPECT_EQ(result.restored, kind == kSanAndreas ? 7 : 6);
    EXPECT_NE(result.message.find("Rolled back: "), std::string::npos);
    EXPECT_TRUE(snapshot(g.dir) == before);
    EXPECT_FALSE(fs::exists(g.journal()));
    // A second recovery has nothing to do.
    EXPECT_EQ(recover_install(g.dir).status, RecoveryStatus::nothing);
  }
}

TEST(InstallJournal, AFolderMovedAfterTheCrashIsStillPutBack) {
  FullInstall g(kSanAndreas);
  Journal journal;
  journal.add_file(g.dir / "data" / "carcols.dat");
  journal.add_archive_entries(g.dir / "models" / "gta3.img", "landstal.dff");
  journal.write(g.journal());
  const auto before = snapshot(g.dir);
  // The install goes through; its journal is left as if it had been stopped
  // at its end, and the folder is moved.
  ASSERT_TRUE(g.inst.install(g.game()).succeeded());
  journal.write(g.journal());
  const fs::path moved = g.tmp.path() / "moved";
  fs::rename(g.dir, moved);
  const RecoveryResult result = recover_install(moved);
  EXPECT_EQ(result.status, RecoveryStatus::rolled_back) << result.message;
  EXPECT_EQ(result.restored, 2);
  const auto now = snapshot(moved);
  EXPECT_EQ(now.at("data/carcols.dat"), before.at("data/carcols.dat"));
  EXPECT_EQ(now.at("img:0:landstal.dff"), before.at("img:0:landstal.dff"));
}

TEST(InstallJournal, DamagedJournalIsRemovedWithoutTouchingAnything) {
  FullInstall g(kViceCity);
  Journal journal;
  journal.add_file(g.dir / "data" / "handling.cfg");
  journal.write(g.journal());
  const Bytes whole = read_file(g.journal());
  write_bytes(g.dir / "data" / "handling.cfg", Bytes{'n', 'e', 'w'});
  const auto after_change = snapshot(g.dir);
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(cut);
    write_bytes(g.journal(), Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    const RecoveryResult result = recover_install(g.dir);
    EXPECT_EQ(result.status, RecoveryStatus::discarded);
    EXPECT_FALSE(fs::exists(g.journal()));
    EXPECT_TRUE(snapshot(g.dir) == after_change);
  }
  // One flipped byte is damage too.
  Bytes flipped = whole;
  flipped[flipped.size() / 2] ^= 0x40;
  write_bytes(g.journal(), flipped);
  EXPECT_EQ(recover_install(g.dir).status, RecoveryStatus::discarded);
  EXPECT_TRUE(snapshot(g.dir) == after_change);
  // The whole one puts the file back.
  write_bytes(g.journal(), whole);
  EXPECT_EQ(recover_install(g.dir).restored, 1);
}

}  // namespace
}  // namespace torq::install
