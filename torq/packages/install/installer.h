// The installation engine: the manual installer's eight fields, its log and
// its three actions (Clear, Validate, Install). Package installation fills
// the same fields and runs the same Install, so this is the one place that
// changes the game's data files, archive entries and collision data.
//
// Every game file is rewritten through a temporary file and rename (data
// files, vehicles.col, DFFs) or through the archive's crash-safe replace,
// so a process killed at any instant leaves each file wholly old or wholly
// new.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "torq/core/flow_result.h"
#include "torq/core/progress.h"
#include "torq/gamedata/gamefolder.h"

namespace torq::install {

namespace fs = std::filesystem;

// The eight fields of the installer window.
struct InstallerFields {
  std::string ideline;    // line for the IDE file
  std::string cfgline;    // line for data\handling.cfg
  std::string cfg2line;   // special handling line ("%" marker first)
  std::string colorline;  // line for data\carcols.dat
  std::string modline;    // line for data\carmods.dat (San Andreas)
  std::string filedff;    // path of the new model
  std::string filetxd;    // path of the new texture dictionary
  std::string filecol;    // path of the new collision file

  bool operator==(const InstallerFields&) const = default;
};

// What Validate sorts a text into.
enum class LineClass { dropped, ide, handling, special, colours, carmods };
// What Validate sorts a path into.
enum class FileClass { dropped, dff, txd, col };

// The class of a pasted text: trimmed of blanks and control characters at
// both ends; fewer than 5 characters dropped; one-character field 0 is a
// special handling line; a whole number in field 0 an IDE line; 32, 33 or
// 36 fields with one-character fields 15 and 16 and field 16 "P", "D" or
// "E" a handling line; otherwise a carmods line when any later field is
// not a whole number, else a colours line.
LineClass classifyline(std::string_view text);
// By the lower-cased extension: ".dff", ".txd", ".col".
FileClass classifyfile(std::string_view path);

// The whole of `text` reads as one integer in the field parser's syntax
// (spaces, sign, "$"/"x"/"0x" hexadecimal or decimal digits) with nothing
// after it.
bool is_whole_number(std::string_view text);

// The control under a drop point, as far as drops care.
enum class DropTarget { other, filedff, filetxd, filecol };

// Files dropped on the installer window: the file-name box under the drop
// point receives the first path, whatever its extension; a drop anywhere
// else, or with no path, changes nothing.
void drop_files(InstallerFields& fields, DropTarget target, const std::vector<std::string>& paths);

// Settings of the installer that are not game data.
struct InstallerSettings {
  // Where the wheel mod that some III and Vice City cars need is found.
  std::string wheel_mod_url = "https://gearloft.example/mods/nowheel";
};

// The window around the engine: both optional.
struct InstallerHooks {
  // Shows the wheel-mod warning and returns once the user dismissed it.
  std::function<void(const std::string& text)> wheel_warning;
  // Reloads the main window's catalogue after an Install ran to its end.
  std::function<void()> reload_catalogue;
  // Called before the Install reads or changes each game file (and the
  // archive, and a DFF it merges a collision into); what it throws counts
  // as that file's failure. Tests stand in for unreadable files with it.
  std::function<void(const fs::path& file)> file_access;
};

// The wheel-mod warning text, naming the download address.
std::string wheel_warning_text(const InstallerSettings& settings);

enum class InstallStatus {
  done,        // every step ran and succeeded: the log ends "Done!"
  incomplete,  // every step ran but one failed
  ended,       // a data file error ended the Install at its step
};

// `message`: the first failure ("" when none); `log`: the installer's log.
struct InstallResult : FlowResult<InstallStatus> {
  // Every step ran and succeeded; only then the log ends "Done!".
  bool succeeded() const { return status == Status::done; }
};

class Installer {
 public:
  InstallerFields fields;
  std::vector<std::string> output;  // the log, one entry per line

  InstallerSettings settings;
  InstallerHooks hooks;

  // Clear: all eight fields and the log become empty.
  void clear();
  // Validate: sorts the five texts and three paths into their fields.
  void validate();
  // Install into the game folder; every step logs to `output`. The
  // Install happens wholly or not at all: before its first write it
  // records what it will change in the game folder's journal (journal.h);
  // a step that fails rolls every change back, logging "Rolled back: N
  // files restored" after "Installation incomplete", and a completed
  // Install removes the journal. An earlier unfinished Install's journal
  // is rolled back first. Each line
  // also goes to `sink` as it is written, and the sink is told each step
  // (operation "install": "ide", "handling", "colours", "carmods" when the
  // game has vehicles.ide, "model", "textures", "collision" outside San
  // Andreas, then "done"; done/total count steps), with the archive's own
  // steps in between.
  InstallResult install(const GameFolder& game, const ProgressSink& sink = {});

  // What the Install will refuse before any write: a given DFF, TXD or COL
  // file that the project's readers do not take as a model with a
  // geometry, a texture dictionary, or a collision record. The message
  // names the file and what is wrong; "" when the files are fine.
  std::string check_files() const;

  // The log as the memo holds it: lines joined with CR LF.
  std::string output_text() const;
};

// Log lines of the Install, as the window shows them.
namespace logtext {
inline constexpr const char* kInstalling = "installing...";
inline constexpr const char* kNoIde = "No IDE definition, skipped...";
inline constexpr const char* kReplacingIde = "Replacing IDE entries...";
inline constexpr const char* kNoHandling = "No handling data, skipping...";
inline constexpr const char* kReplacingHandling = "Replacing handling data...";
inline constexpr const char* kNoSpecial = "No additional handling data, skipping...";
inline constexpr const char* kNoColours = "No color information, skipping...";
inline constexpr const char* kReplacingColours = "Replacing colors...";
inline constexpr const char* kNoCarmods = "No carmods information, skipping...";
inline constexpr const char* kReplacingCarmods = "Replacing carmods information...";
inline constexpr const char* kNoModel = "No model to replace, skipping...";
inline constexpr const char* kReplacingModel = "Replacing model...";
inline constexpr const char* kMergingColl = "Adding / replacing COLL in san andreas dff model...";
inline constexpr const char* kNoDffEntry = "Can't find original DFF to replace!";
inline constexpr const char* kNoTextures = "No replacement textures, skipping...";
inline constexpr const char* kReplacingTextures = "Replacing textures...";
inline constexpr const char* kNoTxdEntry = "Can't find original TXD to replace!";
inline constexpr const char* kReplacingColl = "Replacing collision model...";
inline constexpr const char* kNoColl = "No collision model to replace";
inline constexpr const char* kDone = "Done!";
// Ends the log instead of "Done!" when a step failed (also when a data
// file error ended the Install at its step); the rollback's line follows.
inline constexpr const char* kNotDone = "Installation incomplete: a step failed, see above.";
}  // namespace logtext

}  // namespace torq::install
