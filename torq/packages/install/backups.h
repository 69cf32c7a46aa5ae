// Backups: one package per model name in the game folder's CarBackups
// folder, written before a package replaces the model and on demand, and
// restored by installing it. A backup is never overwritten, renamed or
// deleted.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "torq/gamedata/gamefolder.h"
#include "torq/catalogue/state.h"
#include "torq/packages/install/installer.h"
#include "torq/packages/install/package_install.h"
#include "torq/packages/install/package_ui.h"
#include "torq/packages/install/package_writer.h"

namespace torq::install {

namespace fs = std::filesystem;

inline constexpr const char* kNoBackupMessage = "This car has no backup.";

// Game folder + "\CarBackups\Backup_" + model name + ".trq". The model name
// keeps its letter case. UnsafeNameError for a name that is not a plain
// file name.
fs::path backup_path(const GameFolder& game, std::string_view model_name);

// The CarBackups folder, created with any missing parents.
fs::path ensure_backup_folder(const GameFolder& game);

// Model name (field 1) of a list line; "" when it has none.
std::string line_model_name(std::string_view line);

// The enabled states of the two backup items of the popup menu.
struct BackupMenu {
  bool restore_enabled = false;  // "Restore from backup"
  bool create_enabled = false;   // "Create backup"
};

// backup_menu_state: "Restore from backup" is enabled exactly when the
// selected model of the active list has a backup, "Create backup" exactly
// when it has none. With no selected model both are disabled.
BackupMenu backup_menu_state(const catalogue::CatalogueState& state, const GameFolder& game);

struct BackupResult {
  enum class Status {
    created,       // the backup was written
    exists,        // there is a backup already: nothing written
    not_written,   // it could not hold the model's DFF: nothing written
                   // (message says why)
    not_showing,   // the active list is not showing: nothing done
    no_selection,  // no model selected: nothing done
  };
  Status status = Status::not_showing;
  fs::path path;
  std::vector<std::string> notes;  // parts left out of the backup
  std::string message;             // not_written: why, for the user
};

// "Create backup": the selected model's backup when it has none (or only a
// hollow one, is_hollow_backup). A backup that would not hold the model's
// DFF is not written.
BackupResult create_backup(catalogue::CatalogueState& state, const WriterContext& context);

// The manual installer's Install with the automatic backup first: when
// the DFF field names a file and check_files() finds nothing wrong, the
// catalogue model of that name (the file's name without extension, cars
// list first) is backed up as install_package does (only when it has no
// backup), then Install runs. The backup's notes lead the log. A backup
// that fails to be written ends it before Install (status ended).
InstallResult install_with_backup(catalogue::CatalogueState& state, const WriterContext& context, Installer& installer,
                                  const ProgressSink& sink = {});

// "Restore from backup": installs the selected model's backup (reporting to
// `sink` as install_package does). Without one, shows "This car has no
// backup." (result status no_backup).
PackageInstallResult restore_backup(catalogue::CatalogueState& state, const WriterContext& context,
                                    Installer& installer, PackageUi& ui, const ProgressSink& sink = {});

}  // namespace torq::install
