// Black-box tests of `torq-cli games`: made-up homes in temporary folders,
// given to the command through HOME and XDG_CONFIG_HOME.
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "torq/core/file_io.h"

namespace torq {
namespace {

using clitest::run_cli;

// Creates the parent folders first, because the made-up homes are deep trees that do not exist
// yet.
void write(const fs::path& p, std::string_view text = "") {
  fs::create_directories(p.parent_path());
  write_file_atomic(p, text);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // Saves the previous value, if there was one, so the destructor can restore it; a variable that
  // was unset is unset again rather than left empty. The child started by std::system inherits
  // this environment, which is how the CLI sees the made-up home.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Keeps the caller's pointer rather than a copy, so the name must outlive the object; string
  // literals are used here.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CliGames, ListsEveryGameOfAMadeUpHomeAndReportsADamagedLibraryFile) {
  TempDir root("torq-home");
  const fs::path home = root.path() / "home";
  const fs::path steam = home / ".local/share/Steam/steamapps";
  const fs::path drive2 = root.path() / "drive2/SteamLibrary";
  // The library list names two libraries: the default Steam folder inside the home and a second
  // drive outside it. Each library holds one game folder below.
  write(steam / "libraryfolders.vdf", "\"libraryfolders\"\n{\n\t\"0\" { \"path\" \"" +
                                          (home / ".local/share/Steam").string() + "\" }\n\t\"1\" { \"path\" \"" +
                                          drive2.string() + "\" }\n}\n");
  write(steam / "common/Grand Theft Auto San Andreas/gta-sa.exe");
  write(drive2 / "steamapps/common/GTA Vice City/gta-vc.exe");
  // The Flatpak Steam's list is damaged: reported, the rest still listed.
  write(home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/libraryfolders.vdf",
        "\"libraryfolders\" { \"0\" { \"path\" ");
  write(home / ".wine/drive_c/Program Files/Rockstar Games/GTAIII/gta3.exe");
  // Chosen before in torq.
  const fs::path chosen = root.path() / "usb/sa";
  write(chosen / "GTA_SA.EXE");
  // A settings file under XDG_CONFIG_HOME lists one folder chosen earlier, which yields the entry
  // with source "remembered".
  write(root.path() / "config/torq/torq.ini", "[games]\nfolders\\1\\path=" + chosen.string() + "\nfolders\\size=1\n");

  const ScopedEnv env_home("HOME", home.string());
  const ScopedEnv env_config("XDG_CONFIG_HOME", (root.path() / "config").string());
  const auto r = run_cli({"games", "--json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Expected order: Steam games in library order, then Wine, then remembered folders. Each entry
  // names the executable as spelled on disk, letter case included, e.g. GTA_SA.EXE.
  const std::string expected = "[{\"game\":\"sa\",\"folder\":\"" +
                               (steam / "common/Grand Theft Auto San Andreas").string() +
                               "\",\"executable\":\"gta-sa.exe\",\"source\":\"steam\"},"
                               "{\"game\":\"vc\",\"folder\":\"" +
                               (drive2 / "steamapps/common/GTA Vice City").string() +
                               "\",\"executable\":\"gta-vc.exe\",\"source\":\"steam\"},"
                               "{\"game\":\"gta3\",\"folder\":\"" +
                               (home / ".wine/drive_c/Program Files/Rockstar Games/GTAIII").string() +
                               "\",\"executable\":\"gta3.exe\",\"source\":\"wine\"},"
                               "{\"game\":\"sa\",\"folder\":\"" +
                               chosen.string() + "\",\"executable\":\"GTA_SA.EXE\",\"source\":\"remembered\"}]\n";
  EXPECT_EQ(r.out, expected);
  // The damaged library file is reported on stderr with its line and cause, yet the command still
  // exits 0.
  EXPECT_NE(r.err.find("libraryfolders.vdf: skipped, line 1: \"path\" has no value"), std::string::npos) << r.err;

  const auto text = run_cli({"games"});
  EXPECT_EQ(text.exit_code, 0);
  // Text output has one tab-separated line per game: game, source, executable and folder.
  EXPECT_NE(text.out.find("sa\tsteam\tgta-sa.exe\t" + (steam / "common/Grand Theft Auto San Andreas").string() + "\n"),
            std::string::npos)
      << text.out;
}

TEST(CliGames, NothingFoundIsNoFailure) {
  TempDir root("torq-home");
  const ScopedEnv env_home("HOME", root.path().string());
  const ScopedEnv env_config("XDG_CONFIG_HOME", (root.path() / "config").string());
  const auto json = run_cli({"games", "--json"});
  EXPECT_EQ(json.exit_code, 0);
  // With an empty home, JSON mode prints an empty array and text mode prints nothing; both exit 0
  // with no error output.
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_TRUE(json.err.empty()) << json.err;
  const auto text = run_cli({"games"});
  EXPECT_EQ(text.exit_code, 0);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(run_cli({"games", "extra"}).exit_code, 2);
}

}  // namespace
}  // namespace torq
