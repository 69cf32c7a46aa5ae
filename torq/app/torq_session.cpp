/*
 * Turns the engine session's catalogue, installer and archive operations into Qt calls that the
 * main window and list models follow through signals. Long operations go through jobs_.run, which
 * may refuse while another job runs. A refusal emits nothing. Each job's log lines and steps are
 * forwarded as log_line and progress by sink(). A reload builds a detached copy from the state and
 * runs it. take_reload then moves the result back in between lists_about_to_be_refilled and
 * lists_refilled, and emits the selection signals after that. Selection calls emit
 * selection_changed and then go through after_selection. That method resets the viewer's extras
 * and frames and emits selection_loaded, colours_changed for cars, and access_lost when the
 * program must end.
 */
#include "torq/app/torq_session.h"

#include <exception>
#include <optional>

#include <QThread>

#include "torq/app/job_package_ui.h"
#include "torq/archive/img_archive.h"
#include "torq/core/text.h"
#include "torq/gamedata/game_paths.h"

namespace torq::app {

namespace {

// Emits the end of a refill however the reload ends, so that list models
// never stay in the middle of a reset.
class RefillGuard {
 public:
  // Emits the start signal on construction and the end signal in the destructor, so an exception
  // between them still closes the models' reset. Copying is deleted so that each guard emits
  // exactly one pair.
  explicit RefillGuard(TorqSession& session) : session_(session) { emit session_.lists_about_to_be_refilled(); }
  ~RefillGuard() { emit session_.lists_refilled(); }
  RefillGuard(const RefillGuard&) = delete;
  RefillGuard& operator=(const RefillGuard&) = delete;

 private:
  TorqSession& session_;
};

// Used as the warning or message whenever jobs_ refuses to start because another job is running.
constexpr const char* kBusy = "Another operation is still running; try again when it has finished.";

// Adds to the installation summary a line about the archive's unused
// space once it passes a quarter of the archive's size.
class SummaryHintUi : public install::PackageUi {
 public:
  SummaryHintUi(install::PackageUi& ui, const TorqSession& session) : ui_(ui), session_(session) {}
  // Both calls pass through unchanged; only message adds anything. The object keeps references, so
  // it must not outlive ui or the session.
  std::optional<fs::path> savetrq() override { return ui_.savetrq(); }
  bool textinput(std::string& text, const std::string& caption, bool read_only) override {
    return ui_.textinput(text, caption, read_only);
  }
  // The hint goes right under the heading, above the log.
  void message(const std::string& text) override {
    // rfind at position 0 is a prefix test. Text starting with the heading and two carriage
    // returns gets the hint and two more returns inserted after that prefix. Any other text, or an
    // empty hint, is forwarded unchanged.
    const std::string heading = std::string(install::kSummaryHeading) + "\r\r";
    const std::string hint = text.rfind(heading, 0) == 0 ? compact_hint() : std::string();
    if (hint.empty()) return ui_.message(text);
    ui_.message(heading + hint + "\r\r" + text.substr(heading.size()));
  }

 private:
  std::string compact_hint() const {
    // There is no hint while free space is at most a quarter of the archive. With a 100 MB
    // archive, 25 MB free gives none and 26 MB gives one. Adding half a mebibyte before shifting
    // by 20 rounds to the nearest MB, so 1.5 MiB shows as 2. Any failure reading the archive just
    // drops the hint, so the summary is still shown.
    try {
      const TorqSession::ArchiveSpace space = session_.archive_space();
      if (space.free_bytes * 4 <= space.bytes) return {};
      const std::uint64_t mb = (space.free_bytes + (1 << 19)) >> 20;
      return "The archive has " + std::to_string(mb) +
             " MB of unused space; \"Compact archive\u2026\" in the menu gives it back.";
    } catch (const std::exception&) {
      return {};
    }
  }
  install::PackageUi& ui_;
  const TorqSession& session_;
};

}  // namespace

TorqSession::TorqSession(GameFolder game, fs::path temp_folder, QObject* parent)
    : QObject(parent), session_(std::move(game), std::move(temp_folder)) {
  // Registered so that ListKind can travel in the signals and be read back from a QVariant, as the
  // tests do with value<ListKind>().
  qRegisterMetaType<torq::catalogue::ListKind>();
  // The installer reloads the catalogue at the end of every Install, on
  // the job's worker when it runs in one; the 3D view's model is swapped
  // on the window's thread.
  session_.installer.hooks.reload_catalogue = [this] {
    if (QThread::currentThread() == thread()) {
      reload();
    } else {
      reload_on_worker();
    }
  };
}

void TorqSession::set_wheel_warning(std::function<void(const std::string&)> show) {
  // An empty show makes the hook do nothing; otherwise each warning is shown through the GUI
  // thread.
  session_.installer.hooks.wheel_warning = [this, show = std::move(show)](const std::string& text) {
    if (show) jobs_.on_gui_thread([&] { show(text); });
  };
}

catalogue::ReloadReport TorqSession::reload() {
  catalogue::ReloadReport report;
  // While another job runs, no refill happens at all: the report carries only the busy warning and
  // the models are left untouched.
  if (jobs_.busy()) {
    report.warnings.emplace_back(kBusy);
    return report;
  }
  catalogue::DetachedReload reloaded(session_.state);
  std::exception_ptr failure;
  // The job catches its own exception so that the detached result is still taken into the state
  // when the reload fails. The failure is rethrown only after take_reload, which then skips the
  // selection signals.
  jobs_.run(
      QStringLiteral("Reloading the lists"), false,
      [&](const JobControl& job) {
        try {
          report = reloaded.run(session_.context, job.sink);
        } catch (...) {
          failure = std::current_exception();
        }
      },
      sink());
  take_reload(reloaded, report, failure == nullptr);
  if (failure) std::rethrow_exception(failure);
  return report;
}

catalogue::ReloadReport TorqSession::reload_on_worker() {
  std::optional<catalogue::DetachedReload> reloaded;
  // The detached copy is made from the state on the GUI thread and then run here on the worker.
  // Its lines and steps are forwarded to the GUI thread through sink().
  jobs_.on_gui_thread([&] { reloaded.emplace(session_.state); });
  ProgressSink forward;
  forward.on_line = [this](const std::string& line) { jobs_.on_gui_thread([&] { sink().line(line); }); };
  forward.on_step = [this](const ProgressStep& s) {
    jobs_.on_gui_thread([&] { sink().step(s.operation, s.step, s.done, s.total); });
  };
  catalogue::ReloadReport report;
  std::exception_ptr failure;
  try {
    report = reloaded->run(session_.context, forward);
  } catch (...) {
    failure = std::current_exception();
  }
  // The result is taken in on the GUI thread, where the list models live, before any failure is
  // rethrown to the installer.
  jobs_.on_gui_thread([&] { take_reload(*reloaded, report, failure == nullptr); });
  if (failure) std::rethrow_exception(failure);
  return report;
}

void TorqSession::take_reload(catalogue::DetachedReload& reloaded, const catalogue::ReloadReport& report,
                              bool completed) {
  {
    // The inner scope makes lists_refilled fire before any selection signal below, so listeners
    // see the new lists first.
    RefillGuard refill(*this);
    reloaded.take_into(session_.state);
  }
  if (!completed) return;
  // After a completed reload every list gets selection_changed, whether it is shown or not.
  for (ListKind kind : {ListKind::cars, ListKind::weap, ListKind::peds}) emit selection_changed(kind);
  // The reload ran the selection of the cars list, then of the weapons
  // list, for those that are visible.
  std::size_t next = 0;
  // report.selections is consumed in order, for the shown lists only: if only the weapons list is
  // shown, selections[0] belongs to it. A shown list with no entry left gets no after_selection.
  for (ListKind kind : {ListKind::cars, ListKind::weap}) {
    if (!session_.state.selection.shows(kind) || next >= report.selections.size()) continue;
    after_selection(kind, report.selections[next++]);
  }
}

catalogue::SelectionResult TorqSession::show_list(ListKind list, catalogue::SelectionLoad load) {
  // The order is fixed: list_shown, then selection_changed, then the load signals from
  // after_selection.
  const catalogue::SelectionResult result = catalogue::show_list(session_.state, session_.context, list, load);
  emit list_shown(list);
  emit selection_changed(list);
  after_selection(list, result);
  return result;
}

catalogue::SelectionResult TorqSession::click_entry(ListKind list, int row) {
  const catalogue::SelectionResult result = catalogue::click_entry(session_.state, session_.context, list, row);
  emit selection_changed(list);
  after_selection(list, result);
  return result;
}

catalogue::SelectionResult TorqSession::find_in_list(const QString& text) {
  // The searched list is decided before the search, cars if shown and weapons otherwise, so the
  // signals name the list the search ran in.
  const ListKind searched = session_.state.selection.shows(ListKind::cars) ? ListKind::cars : ListKind::weap;
  const catalogue::SelectionResult result =
      catalogue::find_in_list(session_.state, session_.context, text.toStdString());
  // A search without a match emits nothing.
  if (result.status != catalogue::SelectionStatus::no_entry) {
    emit selection_changed(searched);
    after_selection(searched, result);
  }
  return result;
}

int TorqSession::row_of_model(ListKind list, const QString& model_name) const {
  const std::string wanted = model_name.toStdString();
  const std::vector<std::string>& items = session_.state.catalogue.lines(list);
  // Compares each line's model name case-insensitively, one line at a time; the first match wins,
  // and -1 means none matched.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (iequals(catalogue::entry_model_name(items[i]), wanted)) return static_cast<int>(i);
  }
  return -1;
}

void TorqSession::colour_pick(int column, const catalogue::ColourOverrides& overrides) {
  // The column and overrides are stored before colour_pick recomputes the colours from them.
  // colours_changed fires on every call, even when the colours come out the same.
  session_.state.selection.colours.set = column;
  session_.state.selection.colours.overrides = overrides;
  catalogue::colour_pick(session_.state);
  emit colours_changed();
}

install::BackupMenu TorqSession::backup_menu() const {
  return install::backup_menu_state(session_.state, session_.game);
}

install::CreateResult TorqSession::create_package(install::PackageUi& ui) {
  // Refused while another job runs: nothing written.
  install::CreateResult result;
  JobPackageUi job_ui(ui, jobs_);
  jobs_.run(QStringLiteral("Creating the package"), false,
            [&](const JobControl&) { result = install::create_package(session_.state, session_.writer(), job_ui); });
  return result;
}

install::PackageInstallResult TorqSession::install_package(const fs::path& package, install::PackageUi& ui) {
  install::PackageInstallResult result;
  // Preset so that a refused job returns the busy message. JobPackageUi wraps the hint wrapper, so
  // every message reaching ui has passed through SummaryHintUi.
  result.message = kBusy;
  SummaryHintUi hint_ui(ui, *this);
  JobPackageUi job_ui(hint_ui, jobs_);
  const bool ran = jobs_.run(
      QStringLiteral("Installing the package"), false,
      [&](const JobControl& job) {
        result =
            install::install_package(session_.state, session_.writer(), session_.installer, job_ui, package, job.sink);
      },
      sink());
  // After a run, successful or not, the installer is announced as changed and the catalogue is
  // reloaded.
  if (!ran) return result;
  emit installer_changed();
  reload();
  return result;
}

install::BackupResult TorqSession::create_backup() {
  // Refused while another job runs: nothing done.
  install::BackupResult result;
  jobs_.run(QStringLiteral("Creating the backup"), false,
            [&](const JobControl&) { result = install::create_backup(session_.state, session_.writer()); });
  return result;
}

install::PackageInstallResult TorqSession::restore_backup(install::PackageUi& ui) {
  install::PackageInstallResult result;
  result.message = kBusy;
  JobPackageUi job_ui(ui, jobs_);
  const bool ran = jobs_.run(
      QStringLiteral("Restoring the backup"), false,
      [&](const JobControl& job) {
        result = install::restore_backup(session_.state, session_.writer(), session_.installer, job_ui, job.sink);
      },
      sink());
  if (!ran) return result;
  emit installer_changed();
  using Status = install::PackageInstallResult::Status;
  // These three statuses skip the reload; every other status after a run reloads.
  if (result.status != Status::not_showing && result.status != Status::no_selection &&
      result.status != Status::no_backup) {
    reload();
  }
  return result;
}

void TorqSession::clear_installer() {
  session_.installer.clear();
  emit installer_changed();
}

void TorqSession::validate_installer() {
  session_.installer.validate();
  emit installer_changed();
}

install::InstallResult TorqSession::run_installer() {
  install::InstallResult result;
  const bool ran = jobs_.run(
      QStringLiteral("Installing"), false,
      [&](const JobControl& job) {
        result = install::install_with_backup(session_.state, session_.writer(), session_.installer, job.sink);
      },
      sink());
  if (!ran) {
    result.status = install::InstallStatus::ended;  // refused: nothing was installed
    result.message = kBusy;
    return result;
  }
  // No reload follows here. The reload at the end of an Install comes through the installer's
  // reload_catalogue hook set in the constructor.
  emit installer_changed();
  return result;
}

TorqSession::ArchiveSpace TorqSession::archive_space() const {
  // Opens the archive on every call; any exception from opening propagates, and compact_hint
  // catches it.
  const img::ImgArchive archive = img::ImgArchive::open(session_.game.resolve(kImgPath));
  return {fs::file_size(archive.path()), archive.free_space()};
}

TorqSession::CompactResult TorqSession::compact_archive() {
  CompactResult result;
  bool done = false;
  // This is the only job in this file started with true, and the only one whose job.cancelled is
  // handed on, here to rebuild.
  const bool ran = jobs_.run(
      QStringLiteral("Compacting the archive"), true,
      [&](const JobControl& job) {
        img::ImgArchive archive = img::ImgArchive::open(session_.game.resolve(kImgPath));
        result.bytes_before = fs::file_size(archive.path());
        done = archive.rebuild(job.sink, job.cancelled);
        result.bytes_after = fs::file_size(archive.path());
      },
      sink());
  if (!ran) return result;
  // rebuild's result decides between compacted and cancelled; only a finished rebuild reloads the
  // catalogue.
  result.status = done ? CompactResult::Status::compacted : CompactResult::Status::cancelled;
  if (done) reload();
  return result;
}

ProgressSink TorqSession::sink() {
  ProgressSink sink;
  sink.on_line = [this](const std::string& line) { emit log_line(QString::fromStdString(line)); };
  sink.on_step = [this](const ProgressStep& step) {
    // The operation and step texts are converted from their data and length, so they need no
    // terminating null.
    emit progress(QString::fromUtf8(step.operation.data(), static_cast<qsizetype>(step.operation.size())),
                  QString::fromUtf8(step.step.data(), static_cast<qsizetype>(step.step.size())), step.done, step.total);
  };
  return sink;
}

void TorqSession::after_selection(ListKind list, const catalogue::SelectionResult& result) {
  // With no model to load there are no load signals, and the viewer's checks are kept.
  if (result.status == catalogue::SelectionStatus::no_entry) return;
  // The extras list is refilled all unchecked and the hierarchy tree
  // rebuilt all checked for the model now loaded.
  viewer_.details.checked_extras.clear();
  viewer_.details.unchecked_frames.clear();
  emit selection_loaded(list);
  // Colours are announced only for cars, so showing the weapons list leaves colours_changed alone.
  if (list == ListKind::cars) emit colours_changed();
  // A result that must end the program is reported through access_lost with its message; this
  // method does not end anything itself.
  if (result.must_end_program()) emit access_lost(QString::fromStdString(result.message));
}

}  // namespace torq::app
