/*
 * Runs one package installation as a chain of steps (read, extract, confirm, back up) sharing one
 * PackageRun, and only then runs the installer on the fields the chain filled. Each step returns
 * false to end the chain, having set the result's status and, except for a cancelled description,
 * shown a message through stop. The extracted files live in a TempDir owned by the run, and
 * InstallerReset clears the installer when install_package returns, so neither outlives the call.
 * backup_source_line is also public, so callers can see which catalogue line a backup would copy.
 */
#include "torq/packages/install/package_install.h"

#include <system_error>

#include "torq/gamedata/game_paths.h"
#include "torq/gamedata/textparser.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/packages/compression.h"
#include "torq/packages/install/backups.h"
#include "torq/packages/install/names.h"
#include "torq/packages/package.h"

namespace torq::install {

namespace {

// Empties the installer's fields and log when install_package ends.
class InstallerReset {
 public:
  explicit InstallerReset(Installer& installer) : installer_(installer) {}
  // Runs on every exit, an exception included; because `run` is declared after the reset, the run
  // and its temporary folder are destroyed first, then the installer is cleared.
  ~InstallerReset() { installer_.clear(); }
  InstallerReset(const InstallerReset&) = delete;
  InstallerReset& operator=(const InstallerReset&) = delete;

 private:
  Installer& installer_;
};

using Status = PackageInstallResult::Status;

// What the steps of one package installation share.
struct PackageRun {
  catalogue::CatalogueState& state;
  const WriterContext& context;
  Installer& installer;
  PackageUi& ui;
  const ProgressSink& sink;
  PackageInstallResult result;
  Package package;
  // Field 0 of the IDE line; empty until extract_package parses it. The backup search tries it
  // before the model name.
  std::string model_id;
  // A private folder for the extracted files, removed with them whatever
  // happens. Package names only ever form file names inside it.
  std::optional<TempDir> folder;
  std::vector<std::string> notes;  // the backup's lines of the log

  // Progress is reported as steps done out of kPackageSteps: "read" is 0 of 4, and "done" is 4 of
  // 4.
  void step(std::string_view name, std::uint64_t done) const { sink.step("package", name, done, kPackageSteps); }
  // Ends the installation with this status, showing the message.
  bool stop(Status status, const std::string& message) {
    // Always returns false, so a step can end with `return run.stop(...)`.
    result.status = status;
    result.message = message;
    ui.message(message);
    return false;
  }
  void note(const std::string& line) {
    // Each note is kept for the result's log and streamed to the sink at once.
    notes.push_back(line);
    sink.line(line);
  }

  static constexpr std::uint64_t kPackageSteps = 4;
};

// Reads the package and refuses one for another game or with a name that
// is not a plain file name, before the first byte is written.
bool read_package(PackageRun& run, const fs::path& package_file) {
  run.step("read", 0);
  try {
    run.package = read_package_file(package_file);
  } catch (const PackageError& e) {
    // Only a NotCarOrWeapon error counts as a refusal; every other package error, or any other
    // exception, means the file is unreadable.
    return run.stop(e.kind() == PackageError::Kind::NotCarOrWeapon ? Status::refused : Status::unreadable, e.what());
  } catch (const std::exception& e) {
    return run.stop(Status::unreadable, e.what());
  }
  const GameFolder& game = run.context.game;
  // Only SA and VC packages are checked against the game's executables; a package with any other
  // game tag passes this test.
  if (run.package.game == tags::kGTSA && !game.has_executable_of(kSanAndreas))
    return run.stop(Status::refused, kNotForSanAndreasMessage);
  if (run.package.game == tags::kGTVC && !game.has_executable_of(kViceCity))
    return run.stop(Status::refused, kNotForViceCityMessage);
  // Every IDEL record is checked, not just the last, because fields 1 and 2 later become file
  // names inside the private folder.
  FieldList fields;
  for (const PackageRecord& record : run.package.records) {
    if (record.tag != tags::kIDEL) continue;
    fields.parseline(record.text());
    try {
      require_safe_name(fields.fieldstr(1), "The package's model name");
      require_safe_name(fields.fieldstr(2), "The package's texture dictionary name");
    } catch (const UnsafeNameError& e) {
      return run.stop(Status::refused, e.what());
    }
  }
  return true;
}

// Writes the package's files into a private folder and puts its lines and
// files into the installer's fields.
bool extract_package(PackageRun& run) {
  run.step("extract", 1);
  PackageInstallResult& result = run.result;
  InstallerFields& f = run.installer.fields;
  FieldList fields;
  try {
    // Created inside the try, so a folder that cannot be made ends in extract_failed rather than
    // an exception.
    run.folder.emplace("torq-package", run.context.temp_folder);
    const fs::path& folder = run.folder->path();
    for (const PackageRecord& record : run.package.records) {
      switch (record.tag) {
        case tags::kIDEL:
          // A later IDEL record replaces an earlier one, so the last one decides the model and
          // dictionary names.
          f.ideline = record.text();
          fields.parseline(f.ideline);
          run.model_id = fields.fieldstr(0);
          result.model_name = fields.fieldstr(1);
          result.txd_name = fields.fieldstr(2);
          break;
        case tags::kCFGL:
          f.cfgline = record.text();
          break;
        case tags::kCFG2:
          f.cfg2line = record.text();
          break;
        case tags::kCOLR:
          f.colorline = record.text();
          break;
        case tags::kCMOD:
          f.modline = record.text();
          break;
        case tags::kTEXT:
          result.description = record.text();
          break;
        case tags::kMODL:
          // Records are handled in their stored order, so the file name uses whatever model_name
          // the IDE lines read so far have set, e.g. "infernus" gives "infernus.dff".
          write_file_atomic(folder / (result.model_name + ".dff"), record.bytes);
          break;
        case tags::kTEXD:
          write_file_atomic(folder / (result.txd_name + ".txd"), record.bytes);
          break;
        case tags::kCOLL:
          write_file_atomic(folder / (result.model_name + ".COL"), record.bytes);
          break;
        default:
          break;  // unknown records are skipped
      }
    }
  } catch (const std::exception& e) {
    return run.stop(Status::extract_failed, e.what());
  }
  // Gives the path only when a regular file was actually written, else "", so an installer field
  // stays empty when the package had no such record. The error_code overload keeps a failed check
  // from throwing.
  const auto extracted = [&](const std::string& name) {
    const fs::path path = run.folder->path() / name;
    std::error_code ec;
    return fs::is_regular_file(path, ec) ? path.string() : std::string();
  };
  f.filedff = extracted(result.model_name + ".dff");
  f.filetxd = extracted(result.txd_name + ".txd");
  f.filecol = extracted(result.model_name + ".COL");
  return true;
}

bool confirm_description(PackageRun& run) {
  // A copy, so whatever the window does to the text, result.description stays as read from the
  // package.
  std::string shown = run.result.description;
  if (run.ui.textinput(shown, kInstallModCaption, true)) return true;
  // A cancelled description shows no message, and result.message stays empty.
  run.result.status = Status::cancelled;
  return false;
}

// The backup holds the model this package is about to replace; one that
// exists already is kept.
bool back_up_model(PackageRun& run) {
  run.step("backup", 2);
  PackageInstallResult& result = run.result;
  catalogue::CatalogueState& state = run.state;
  try {
    result.backup_path = backup_path(run.context.game, result.model_name);
    // An existing backup that holds a model is kept untouched, and backup_written stays false.
    if (fs::exists(result.backup_path) && !is_hollow_backup(result.backup_path)) return true;
    const bool weapon = run.package.kind == tags::kWMOD;
    const std::string* line = backup_source_line(state, weapon, run.model_id, result.model_name);
    if (line == nullptr) {
      // Names the model by number and name when both are known, e.g. "411 (infernus)", else by
      // name alone.
      run.note("No backup written: the game has no model " +
               (run.model_id.empty() ? result.model_name : run.model_id + " (" + result.model_name + ")") +
               " to back up.");
      return true;
    }
    // Copied out of the catalogue list before write_backup, which takes the state as mutable, so
    // the ModelSource owns its own text.
    const std::string source_line = *line;
    const CreateResult created = write_backup(state, run.context, ModelSource{weapon, source_line}, result.backup_path);
    // True only for a freshly written file; kept and not_written both leave it false.
    result.backup_written = created.status == CreateResult::Status::written;
    // A not_written message goes into the log whole; for any other outcome each note from the
    // writer is logged with a "Backup: " prefix.
    if (created.status == CreateResult::Status::not_written) {
      run.note(created.message);
    } else {
      for (const std::string& text : created.notes) run.note("Backup: " + text);
    }
    return true;
  } catch (const std::exception& e) {
    // Any exception here ends the chain before the installer runs, so nothing is installed.
    return run.stop(Status::backup_failed, std::string("The backup could not be written: ") + e.what());
  }
}

void run_install(PackageRun& run) {
  run.step("install", 3);
  PackageInstallResult& result = run.result;
  const InstallResult installed = run.installer.install(run.context.game, run.sink);
  // The log starts with the backup's notes and continues with the installer's lines.
  result.log = run.notes;
  result.log.insert(result.log.end(), installed.log.begin(), installed.log.end());
  result.summary = std::string(kSummaryHeading) + "\r\r" + join_with(result.log, "\r\n");
  // The status comes from the installer's own verdict, not from whether log lines exist.
  result.status = installed.succeeded() ? Status::installed : Status::failed;
  result.message = result.summary;
  run.step("done", PackageRun::kPackageSteps);
  run.ui.message(result.summary);
}

}  // namespace

const std::string* backup_source_line(const catalogue::CatalogueState& state, bool weapon, std::string_view model_id,
                                      std::string_view model_name) {
  const std::vector<std::string>& lines =
      state.catalogue.lines(weapon ? catalogue::ListKind::weap : catalogue::ListKind::cars);
  FieldList fields;
  // Searches by model number first and falls back to the model name. Each pass ignores text after
  // "#" and skips lines with fewer than two fields. Both comparisons ignore case.
  if (!model_id.empty()) {
    for (const std::string& line : lines) {
      fields.parseline(cutbefore("#", line));
      // The pointer aims into the state's catalogue list and stays valid only while that list is
      // left unchanged.
      if (fields.fieldcount() >= 2 && iequals(fields.fieldstr(0), model_id)) return &line;
    }
  }
  if (!model_name.empty()) {
    for (const std::string& line : lines) {
      fields.parseline(cutbefore("#", line));
      if (fields.fieldcount() >= 2 && iequals(fields.fieldstr(1), model_name)) return &line;
    }
  }
  // Also reached when both the number and the name are empty.
  return nullptr;
}

PackageInstallResult install_package(catalogue::CatalogueState& state, const WriterContext& context,
                                     Installer& installer, PackageUi& ui, const fs::path& package_file,
                                     const ProgressSink& sink) {
  // Cleared before the run as well, so fields left by an earlier action cannot reach this
  // installation.
  installer.clear();
  InstallerReset reset_installer(installer);
  // The result, package, model number, folder and notes start empty.
  PackageRun run{state, context, installer, ui, sink, {}, {}, {}, {}, {}};
  // Short-circuit order makes each step run only after the previous one succeeded.
  if (read_package(run, package_file) && extract_package(run) && confirm_description(run) && back_up_model(run)) {
    run_install(run);
  }
  return std::move(run.result);
}

}  // namespace torq::install
