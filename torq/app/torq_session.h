// The one object of the windows that owns the catalogue engine's state
// (CatalogueState: the game's catalogue and the selection) and calls the
// engines on it. Windows never change the state themselves: they call the
// operations here and redraw on the signals. Lists are shown through
// EntryListModel, which reads the catalogue's lines and the selection
// directly; the caption and the colour grid are derived from the state when
// shown.
//
// Every operation returns when the engine is done; the signals are emitted
// on the GUI thread before it returns. The long ones (installations,
// packages, backups, compaction, the catalogue reload) run on the job
// runner's worker thread meanwhile; while one runs, another is refused.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <QObject>
#include <QString>

#include "torq/app/job_runner.h"
#include "torq/catalogue/reload.h"
#include "torq/catalogue/selection.h"
#include "torq/catalogue/state.h"
#include "torq/packages/install/backups.h"
#include "torq/packages/install/package_install.h"
#include "torq/packages/install/package_ui.h"
#include "torq/packages/install/package_writer.h"
#include "torq/packages/install/session.h"
#include "torq/render/viewer_state.h"

Q_DECLARE_METATYPE(torq::catalogue::ListKind)

namespace torq::app {

namespace fs = std::filesystem;
using catalogue::ListKind;

class TorqSession : public QObject {
  Q_OBJECT

 public:
  // The game folder and an existing private temporary folder (the
  // selection's and the package actions' scratch files go there).
  TorqSession(GameFolder game, fs::path temp_folder, QObject* parent = nullptr);

  int game_kind() const { return session_.state.catalogue.game_kind; }
  const GameFolder& game() const { return session_.game; }
  const fs::path& temp_folder() const { return session_.temp_folder; }
  const catalogue::CatalogueState& state() const { return session_.state; }

  // The 3D view's options, camera and counters, with the details window's
  // options: the one copy, read by the drawing at every frame and written
  // by the view (camera, counters) and the details window (its options).
  render::ViewerState& viewer() { return viewer_; }
  const render::ViewerState& viewer() const { return viewer_; }

  // Whether dictionaries are decoded for a GL that takes S3TC data as it
  // is (the 3D view knows once its GL is set up; before the first load).
  void set_compressed_textures(bool compressed) { session_.context.compressed_textures = compressed; }
  bool compressed_textures() const { return session_.context.compressed_textures; }

  // The manual installer's fields and log (the installer window edits the
  // fields; package installation uses them as its working area).
  install::Installer& installer() { return session_.installer; }
  // Shows the installer's wheel-mod warning and waits until it is
  // dismissed.
  void set_wheel_warning(std::function<void(const std::string&)> show);

  // The runner of the long operations; the progress dialog follows it.
  JobRunner& jobs() { return jobs_; }

  // ---- catalogue and selection (main window lists)

  // The reload button: rebuilds the catalogue and reloads the selections of
  // the visible lists. Throws catalogue::CatalogueError when a data file it
  // needs cannot be read (what earlier steps built stays). A job: the
  // reload fills a copy of the state on the worker, which replaces the
  // state on the window's thread when it is over, and only then are the
  // lists refilled and the selections loaded (signals). Refused while
  // another job runs (the report's one warning says so; nothing changed).
  catalogue::ReloadReport reload();
  // The cars, weapons and pedestrians buttons.
  // (`facts_only`: its first entry is selected without reading its model,
  // for a caller that selects another entry straight after.)
  catalogue::SelectionResult show_list(ListKind list,
                                       catalogue::SelectionLoad load = catalogue::SelectionLoad::everything);
  // A click on entry `row` (outside the list: nothing selected).
  catalogue::SelectionResult click_entry(ListKind list, int row);
  // The search box.
  catalogue::SelectionResult find_in_list(const QString& text);
  // Position of the entry with this model name (ignoring case); -1 if none.
  int row_of_model(ListKind list, const QString& model_name) const;

  // ---- colours (details window)

  // The details window's colour pick: colour set `column` of the selected
  // car, then these overrides.
  void colour_pick(int column, const catalogue::ColourOverrides& overrides);

  // ---- packages and backups (pop-up menu)

  install::BackupMenu backup_menu() const;
  // "Create TRQ package".
  install::CreateResult create_package(install::PackageUi& ui);
  // install_package, then the catalogue reload that every caller runs.
  install::PackageInstallResult install_package(const fs::path& package, install::PackageUi& ui);
  // "Create backup".
  install::BackupResult create_backup();
  // "Restore from backup", then the reload.
  install::PackageInstallResult restore_backup(install::PackageUi& ui);

  // ---- the game's archive (pop-up menu)

  struct ArchiveSpace {
    std::uint64_t bytes = 0;       // size of models\gta3.img
    std::uint64_t free_bytes = 0;  // bytes no entry uses
  };
  // Throws img::ImgError when the archive cannot be read.
  ArchiveSpace archive_space() const;

  struct CompactResult {
    enum class Status { compacted, cancelled, busy };
    Status status = Status::busy;
    std::uint64_t bytes_before = 0;
    std::uint64_t bytes_after = 0;
  };
  // "Compact archive…": rebuilds the archive as a cancellable job (the old
  // archive stays until the rebuilt one is renamed over it), then reloads
  // the catalogue, whose copy of the archive's directory is out of date.
  // Throws img::ImgError when the rebuild fails (the archive is unchanged).
  CompactResult compact_archive();

  // The installer's Clear (the manual installer opens with it).
  void clear_installer();
  // The installer's Validate: sorts its fields.
  void validate_installer();
  // The installer's Install on its fields (the manual installer's button);
  // the log is in installer().output, and went to log_line meanwhile.
  install::InstallResult run_installer();

 signals:
  // Around every refill of the lists (catalogue reload); models reset
  // themselves on these.
  void lists_about_to_be_refilled();
  void lists_refilled();
  // Which list is shown changed.
  void list_shown(torq::catalogue::ListKind list);
  // The selected position of a list changed, or may have.
  void selection_changed(torq::catalogue::ListKind list);
  // A selection ran (wholly or up to a failed step): the caption, the
  // model, the car's facts and colours are as it left them. The details
  // window's per-model options start over: no extra checked, no frame of
  // the hierarchy unchecked.
  void selection_loaded(torq::catalogue::ListKind list);
  // The body colours changed (a selection of a car, a colour pick).
  void colours_changed();
  // The installer's fields or log changed.
  void installer_changed();
  // The archive could not be read during a selection: the program must
  // show this text and end.
  void access_lost(const QString& message);
  // A log line of a running installation, package installation or
  // catalogue reload, as it is written.
  void log_line(const QString& line);
  // A step of a running operation ("install", "package", "reload",
  // "archive"): `done` of `total` are behind it.
  void progress(const QString& operation, const QString& step, qulonglong done, qulonglong total);

 private:
  void after_selection(ListKind list, const catalogue::SelectionResult& result);
  // The reload at the end of an Install, from the job's worker: the copy
  // is made and taken over on the window's thread.
  catalogue::ReloadReport reload_on_worker();
  // Puts the reloaded copy in the state and tells the windows (the lists
  // refilled, then, when the reload did not throw, the selections).
  void take_reload(catalogue::DetachedReload& reloaded, const catalogue::ReloadReport& report, bool completed);
  // Passes an operation's lines and steps on as signals.
  ProgressSink sink();

  install::Session session_;
  render::ViewerState viewer_;
  JobRunner jobs_;
};

}  // namespace torq::app
