// Kills an installation at many points (fork, then SIGKILL from the parent
// or from inside any reported step: the package's, the installer's, the
// archive's) and checks that every game file is wholly old or wholly new
// afterwards, and that recovery then leaves the whole folder as it was
// before or as it is after the installation, never a mix.
//
// TORQ_CRASH_KILLS=N sets the number of timed kills per game (default 20;
// the long mode of the test command runs a few hundred).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <tuple>
#include <cstdlib>
#include <set>
#include <thread>

#include "torq/packages/install/journal.h"
#include "torq/packages/install/package_install.h"
#include "torq/packages/install/session.h"
#include "torq/packages/install/tests/install_fixture.h"
#include "torq/packages/install/backups.h"
#include "torq/packages/install/tests/scripted_ui.h"
#include "torq/testsupport/corpus_models.h"

namespace torq::install {
namespace {

using namespace torq::install::testing;
namespace ts = torq::testsupport;

// A package that changes every kind of game file of landstal.
Bytes full_package(int kind) {
  Package p;
  p.kind = tags::kCARM;
  p.game = kind == kSanAndreas ? tags::kGTSA : tags::kGTVC;
  const std::string id = kind == kSanAndreas ? "400" : "130";
  p.add_text(tags::kIDEL, id + ", landstal, landstal, car, LANDSTAL, LANDSTA, null, richer, 10, 7, 0, 251, 0.9");
  p.add_text(tags::kCFGL, "LANDSTAL 2500.0 1.0 2.0 3.0 4.0 5.0");
  p.add_text(tags::kCFG2, "% CHEETAH 9.0 9.0 9.0 9.0");
  p.add_text(tags::kCOLR, "landstal,1,1");
  if (kind == kSanAndreas) p.add_text(tags::kCMOD, "landstal, nto_b_l");
  p.add_text(tags::kTEXT, "crash test\r\n");
  p.add(tags::kMODL, small_dff(some_bytes(70000, 3)));
  p.add(tags::kTEXD, small_txd(50000, 4));
  p.add(tags::kCOLL, col_record("landstal", 300, 0x77));
  return write_package(p);
}

// Runs the installation in a child: the package, or with `manual` fields the
// manual installer's Install (with its backup first). `ready` gets one byte
// when the installation itself starts; `kill_at_step` > 0 kills the child at
// that step, counting every step reported to the installation's progress
// sink.
pid_t start_install(const fs::path& game, const fs::path& temp, const fs::path& package,
                    const std::optional<InstallerFields>& manual, int kill_at_step, int ready_fd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 0;
  try {
    Session session(GameFolder(game), temp);
    session.reload();
    int steps = 0;
    const ProgressSink sink{{}, [&](const ProgressStep&) {
                              if (++steps == kill_at_step) raise(SIGKILL);
                            }};
    ScriptedUi ui;
    const char byte = 1;
    if (ready_fd >= 0 && write(ready_fd, &byte, 1) != 1) _exit(3);
    if (manual) {
      session.installer.fields = *manual;
      code = install_with_backup(session.state, session.writer(), session.installer, sink).succeeded() ? 0 : 2;
    } else {
      const auto result = install_package(session.state, session.writer(), session.installer, ui, package, sink);
      code = result.ok() ? 0 : 2;
    }
  } catch (...) {
    code = 4;
  }
  _exit(code);
}

int wait_exit(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WEXITSTATUS(status);
}

// A real car of the corpus for this game, as the files the manual
// installer is given (named like the entry they replace), with lines for
// every data file; nullopt without the corpus.
std::optional<InstallerFields> corpus_car(int kind, const fs::path& folder) {
  const int game = kind == kSanAndreas ? 2 : 1;
  for (const ts::CorpusModel& m : ts::corpus_models(TORQ_CORPUS_DIR)) {
    if (m.game != game || m.txd.empty()) continue;
    Installer check;
    check.fields.filedff = m.dff.string();
    check.fields.filetxd = m.txd.string();
    if (!check.check_files().empty()) continue;
    fs::create_directories(folder);
    fs::copy_file(m.dff, folder / "landstal.dff", fs::copy_options::overwrite_existing);
    fs::copy_file(m.txd, folder / "landstal.txd", fs::copy_options::overwrite_existing);
    const std::string id = kind == kSanAndreas ? "400" : "130";
    InstallerFields f;
    f.ideline = id + ", landstal, landstal, car, LANDSTAL, LANDSTA, null, richer, 10, 7, 0, 251, 0.9";
    f.cfgline = "LANDSTAL 2500.0 1.0 2.0 3.0 4.0 5.0";
    f.colorline = "landstal,1,1";
    if (kind == kSanAndreas) f.modline = "landstal, nto_b_l";
    f.filedff = (folder / "landstal.dff").string();
    f.filetxd = (folder / "landstal.txd").string();
    return f;
  }
  return std::nullopt;
}

enum class Mode { package, manual };

class InstallCrash : public ::testing::TestWithParam<std::tuple<int, Mode>> {
 protected:
  void SetUp() override {
    kind_ = std::get<0>(GetParam());
    package_ = tmp_.path() / "p.trq";
    write_bytes(package_, full_package(kind_));
    if (std::get<1>(GetParam()) == Mode::manual) {
      manual_ = corpus_car(kind_, tmp_.path() / "mod");
      if (!manual_) GTEST_SKIP() << "no corpus car for this game in " << TORQ_CORPUS_DIR;
    }
    const fs::path ref = fresh("reference");
    old_ = snapshot(ref);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_exit(start_install(ref, temp_, package_, manual_, 0, -1)), 0);
    duration_ = std::chrono::steady_clock::now() - start;
    new_ = snapshot(ref);
    ASSERT_NE(old_, new_);
  }

  fs::path fresh(const std::string& name) {
    const fs::path dir = tmp_.path() / name;
    ts::write_game_folder(dir, kind_);
    fs::create_directories(temp_);
    return dir;
  }

  // Every file and archive entry equals its old or its new content; a
  // backup that exists is a whole package.
  // Returns how many of them are new.
  int check_old_or_new(const fs::path& dir) {
    const auto now = snapshot(dir);
    EXPECT_EQ(now.size(), old_.size());
    if (now.size() != old_.size()) return -1;
    int changed = 0;
    for (const auto& [name, bytes] : now) {
      const bool is_old = bytes == old_.at(name);
      const bool is_new = bytes == new_.at(name);
      EXPECT_TRUE(is_old || is_new) << name;
      changed += !is_old;
    }
    const fs::path backup = dir / "CarBackups" / "Backup_landstal.trq";
    if (fs::exists(backup)) {
      EXPECT_NO_THROW(read_package_file(backup));
    }
    return changed;
  }

  // Recovery as the next start runs it: afterwards the folder is wholly
  // as before or wholly as after the installation, and the journal is gone.
  void recover_and_check(const fs::path& dir) {
    const RecoveryResult recovered = recover_install(dir);
    EXPECT_NE(recovered.status, RecoveryStatus::failed) << recovered.message;
    EXPECT_FALSE(fs::exists(journal_path(dir)));
    const auto now = snapshot(dir);
    EXPECT_TRUE(now == old_ || now == new_) << "a mix after recovery: " << recovered.message;
  }

  TempDir tmp_{"torq-crash"};
  fs::path temp_ = tmp_.path() / "temp";
  fs::path package_;
  std::optional<InstallerFields> manual_;
  int kind_ = 0;
  std::map<std::string, Bytes> old_, new_;
  std::chrono::steady_clock::duration duration_{};
};

int timed_kills() {
  const char* env = std::getenv("TORQ_CRASH_KILLS");
  const int n = env != nullptr ? std::atoi(env) : 0;
  return n > 0 ? n : 20;
}

TEST_P(InstallCrash, KilledAtAnyTimeLeavesFilesWhollyOldOrNew) {
  const int kPoints = timed_kills();
  for (int i = 0; i <= kPoints; ++i) {
    SCOPED_TRACE(i);
    const fs::path dir = fresh("timed" + std::to_string(i));
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = start_install(dir, temp_, package_, manual_, 0, pipe_fds[1]);
    close(pipe_fds[1]);
    char byte = 0;
    const bool started = read(pipe_fds[0], &byte, 1) == 1;
    close(pipe_fds[0]);
    if (started) std::this_thread::sleep_for(duration_ * i / kPoints);
    kill(pid, SIGKILL);
    wait_exit(pid);
    check_old_or_new(dir);
    recover_and_check(dir);
    fs::remove_all(dir);
  }
}

TEST_P(InstallCrash, KilledAtEveryReportedStepIsRolledBackOrComplete) {
  // The package, the installer and the archive report each step; stop at
  // each one.
  std::set<int> partial;  // numbers of new files seen after a kill
  for (int step = 1; step <= 200; ++step) {
    SCOPED_TRACE(step);
    const fs::path dir = fresh("step" + std::to_string(step));
    const int code = wait_exit(start_install(dir, temp_, package_, manual_, step, -1));
    partial.insert(check_old_or_new(dir));
    recover_and_check(dir);
    fs::remove_all(dir);
    if (code == 0) break;  // the installation has fewer steps than this
    EXPECT_EQ(code, -SIGKILL);
  }
  // The kills fell between the model's and the textures' replacement too.
  EXPECT_GE(partial.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Games, InstallCrash,
                         ::testing::Combine(::testing::Values(kViceCity, kSanAndreas),
                                            ::testing::Values(Mode::package, Mode::manual)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == kViceCity ? "ViceCity" : "SanAndreas") +
                                  (std::get<1>(info.param) == Mode::package ? "Package" : "ManualCorpusCar");
                         });

}  // namespace
}  // namespace torq::install
