// Package installation: a .trq package unpacked into a private folder
// inside the temporary folder, its lines and files put into the
// installer's fields, its description confirmed, the model it is about to
// replace backed up, and the installer's Install run on it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "torq/catalogue/state.h"
#include "torq/packages/install/installer.h"
#include "torq/packages/install/package_ui.h"
#include "torq/packages/install/package_writer.h"

namespace torq::install {

namespace fs = std::filesystem;

inline constexpr const char* kNotForSanAndreasMessage = "This mod is for GTA san andreas which i can't find";
inline constexpr const char* kNotForViceCityMessage = "This mod is for GTA vice city which i can't find";
inline constexpr const char* kSummaryHeading = "Installation summary:";

enum class PackageInstallStatus {
  installed,       // Install ran and every step succeeded ("Done!")
  failed,          // Install ran but a step failed or ended it
  refused,         // wrong kind, another game, or a name that is not a
                   // plain file name: nothing changed
  unreadable,      // cannot be read or does not decompress: nothing changed
  extract_failed,  // its files could not be written into the temporary
                   // folder: nothing changed
  cancelled,       // the description was not confirmed: nothing changed
  backup_failed,   // the backup could not be written: nothing installed
  not_showing,     // restore: the active list is not showing
  no_selection,    // restore: no model selected
  no_backup,       // restore: the selected model has no backup
};

// `message`: the text shown to the user last (the refusal, the error or the
// summary); `log`: the backup notes, then the installer's own lines.
struct PackageInstallResult : FlowResult<PackageInstallStatus, PackageInstallStatus::refused> {
  // "Installation summary:" CR CR + the log, when Install ran.
  std::string summary;
  fs::path backup_path;  // the backup file of the package's model
  bool backup_written = false;
  // What the package holds, for callers that show it.
  std::string model_name;
  std::string txd_name;
  std::string description;

  bool ok() const { return status == Status::installed; }
};

// install_package: every step as described above; shows its refusals,
// errors and the summary through ui.message. The installer's fields and
// log are empty again when it returns, and the extracted files are gone,
// whatever happened. The backup holds the catalogue model with the
// package's model number (else its model name) from the list of the
// package's kind; when the game has none, no backup is written and the
// log says so. A backup that exists already is kept.
//
// Every line of the result's log also goes to `sink` when it is written,
// and the sink is told each step (operation "package": "read", "extract",
// "backup", "install", "done"; done/total count steps), with the
// installer's and the archive's steps in between.
PackageInstallResult install_package(catalogue::CatalogueState& state, const WriterContext& context,
                                     Installer& installer, PackageUi& ui, const fs::path& package_file,
                                     const ProgressSink& sink = {});

// The catalogue line install_package backs up for a package of this kind,
// model number and model name; nullptr when the game has no such model.
const std::string* backup_source_line(const catalogue::CatalogueState& state, bool weapon, std::string_view model_id,
                                      std::string_view model_name);

}  // namespace torq::install
