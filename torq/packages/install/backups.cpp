/*
 * Places one backup package per model under the game's backup folder and serves three uses: the
 * popup menu's enabled states, writing a backup on demand or before a manual install, and
 * restoring by installing the backup as a package. Every path comes from backup_path, which
 * rejects a model name that is not a plain file name before joining it to the folder. An existing
 * backup is rewritten only when is_hollow_backup says so.
 */
#include "torq/packages/install/backups.h"

#include <system_error>

#include "torq/gamedata/game_paths.h"
#include "torq/gamedata/textparser.h"
#include "torq/core/file_io.h"
#include "torq/packages/install/names.h"

namespace torq::install {

namespace {

// The folder part of the game's backup folder as it is on disk (any
// letter case), or the folder to create.
fs::path backup_folder(const GameFolder& game) { return game.resolve(kBackupFolderPath); }

}  // namespace

fs::path backup_path(const GameFolder& game, std::string_view model_name) {
  require_safe_name(model_name, "Model name");
  // Example: model cheetah gives Backup_cheetah.trq inside the resolved backup folder, with its
  // letter case kept.
  return backup_folder(game) / ("Backup_" + std::string(model_name) + ".trq");
}

fs::path ensure_backup_folder(const GameFolder& game) {
  const fs::path folder = backup_folder(game);
  std::error_code ec;
  // create_directories reports no error for a folder that already exists, so only a real failure
  // throws.
  fs::create_directories(folder, ec);
  if (ec) throw FileError("cannot create the folder " + folder.string() + ": " + ec.message());
  return folder;
}

std::string line_model_name(std::string_view line) { return FieldList(cutbefore("#", line)).fieldstr(1); }

BackupMenu backup_menu_state(const catalogue::CatalogueState& state, const GameFolder& game) {
  BackupMenu menu;
  const std::string* line = state.selected(state.selection.active_list);
  if (line == nullptr) return menu;
  const std::string name = line_model_name(*line);
  // A name that would make backup_path throw leaves both items disabled instead.
  if (!unsafe_name_reason(name).empty()) return menu;
  std::error_code ec;
  // An error while checking counts as no backup, which enables Create.
  menu.restore_enabled = fs::exists(backup_path(game, name), ec);
  menu.create_enabled = !menu.restore_enabled;
  return menu;
}

BackupResult create_backup(catalogue::CatalogueState& state, const WriterContext& context) {
  BackupResult result;
  if (!state.selection.shows(state.selection.active_list)) return result;
  const std::string* line = state.selected(state.selection.active_list);
  if (line == nullptr) {
    result.status = BackupResult::Status::no_selection;
    return result;
  }
  // Copied because the state is handed on, non-const, to write_backup.
  const std::string source_line = *line;
  result.path = backup_path(context.game, line_model_name(source_line));
  // A hollow backup is written over; any other existing one is kept.
  if (fs::exists(result.path) && !is_hollow_backup(result.path)) {
    result.status = BackupResult::Status::exists;
    return result;
  }
  const CreateResult created = write_backup(
      state, context, ModelSource{state.selection.active_list == catalogue::ListKind::weap, source_line}, result.path);
  result.notes = created.notes;
  result.message = created.message;
  switch (created.status) {
    case CreateResult::Status::written:
      result.status = BackupResult::Status::created;
      break;
    case CreateResult::Status::not_written:
      result.status = BackupResult::Status::not_written;
      break;
    // Every other writer status is reported as an existing backup.
    default:
      result.status = BackupResult::Status::exists;
      break;
  }
  return result;
}

InstallResult install_with_backup(catalogue::CatalogueState& state, const WriterContext& context, Installer& installer,
                                  const ProgressSink& sink) {
  std::vector<std::string> notes;
  const auto note = [&](const std::string& line) {
    notes.push_back(line);
    sink.line(line);
  };
  std::error_code ec;
  const fs::path dff(installer.fields.filedff);
  if (!installer.fields.filedff.empty() && fs::is_regular_file(dff, ec) && installer.check_files().empty()) {
    // Example: a DFF field naming cheetah.dff backs up the model cheetah.
    const std::string model = dff.stem().string();
    try {
      const fs::path path = backup_path(context.game, model);
      if (!fs::exists(path) || is_hollow_backup(path)) {
        bool weapon = false;
        // The cars list is searched first; the weapon list is tried only when it has no model of
        // that name.
        const std::string* line = backup_source_line(state, false, {}, model);
        if (line == nullptr) {
          weapon = true;
          line = backup_source_line(state, true, {}, model);
        }
        if (line == nullptr) {
          note("No backup written: the game has no model " + model + " to back up.");
        } else {
          const std::string source_line = *line;
          const CreateResult created = write_backup(state, context, ModelSource{weapon, source_line}, path);
          if (created.status == CreateResult::Status::not_written) note(created.message);
          for (const std::string& text : created.notes) note("Backup: " + text);
        }
      }
    } catch (const std::exception& e) {
      // Nothing is installed without the backup, as for packages.
      InstallResult stopped;
      stopped.status = InstallStatus::ended;
      stopped.message = std::string("The backup could not be written: ") + e.what();
      note(stopped.message);
      // Here the output holds only the backup's notes, as install() never ran.
      installer.output = notes;
      stopped.log = notes;
      return stopped;
    }
  }
  InstallResult result = installer.install(context.game, sink);
  // install() clears its output at the start, so the notes gathered here can only be put in front
  // of it after it returns.
  installer.output.insert(installer.output.begin(), notes.begin(), notes.end());
  result.log.insert(result.log.begin(), notes.begin(), notes.end());
  return result;
}

PackageInstallResult restore_backup(catalogue::CatalogueState& state, const WriterContext& context,
                                    Installer& installer, PackageUi& ui, const ProgressSink& sink) {
  PackageInstallResult result;
  if (!state.selection.shows(state.selection.active_list)) {
    result.status = PackageInstallResult::Status::not_showing;
    return result;
  }
  const std::string* line = state.selected(state.selection.active_list);
  if (line == nullptr) {
    result.status = PackageInstallResult::Status::no_selection;
    return result;
  }
  const fs::path path = backup_path(context.game, line_model_name(*line));
  // Without a backup file nothing is installed; the message goes both to the UI and into the
  // result.
  if (!fs::exists(path)) {
    result.status = PackageInstallResult::Status::no_backup;
    result.message = kNoBackupMessage;
    ui.message(kNoBackupMessage);
    return result;
  }
  return install_package(state, context, installer, ui, path, sink);
}

}  // namespace torq::install
