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
  ~InstallerReset() { installer_.clear(); }
  InstallerReset(const InstallerReset&) = delete;
  InstallerReset& operator=(const InstallerReset&) = delete;

 private:
  Installer& installer_;
};

PackageInstallResult stop(PackageUi& ui, PackageInstallResult result, PackageInstallResult::Status status,
                          const std::string& message) {
  result.status = status;
  result.message = message;
  ui.message(message);
  return result;
}

}  // namespace

const std::string* backup_source_line(const catalogue::TorqState& state, bool weapon, std::string_view model_id,
                                      std::string_view model_name) {
  const catalogue::TListBox& list = weapon ? state.box_weap : state.box_cars;
  FieldList fields;
  if (!model_id.empty()) {
    for (const std::string& line : list.items) {
      fields.parseline(cutbefore("#", line));
      if (fields.fieldcount() >= 2 && iequals(fields.fieldstr(0), model_id)) return &line;
    }
  }
  if (!model_name.empty()) {
    for (const std::string& line : list.items) {
      fields.parseline(cutbefore("#", line));
      if (fields.fieldcount() >= 2 && iequals(fields.fieldstr(1), model_name)) return &line;
    }
  }
  return nullptr;
}

PackageInstallResult install_package(catalogue::TorqState& state, const WriterContext& context, Installer& installer,
                                     PackageUi& ui, const fs::path& package_file, const ProgressSink& sink) {
  using Status = PackageInstallResult::Status;
  PackageInstallResult result;
  installer.clear();
  InstallerReset reset_installer(installer);
  constexpr std::uint64_t kSteps = 4;
  const auto step = [&sink](std::string_view name, std::uint64_t done) { sink.step("package", name, done, kSteps); };

  step("read", 0);
  Package package;
  try {
    package = read_package_file(package_file);
  } catch (const PackageError& e) {
    if (e.kind() == PackageError::Kind::NotCarOrWeapon) return stop(ui, result, Status::refused, e.what());
    return stop(ui, result, Status::unreadable, e.what());
  } catch (const std::exception& e) {
    return stop(ui, result, Status::unreadable, e.what());
  }

  const GameFolder& game = context.game;
  if (package.game == tags::kGTSA && !game.has_executable_of(kSanAndreas))
    return stop(ui, result, Status::refused, kNotForSanAndreasMessage);
  if (package.game == tags::kGTVC && !game.has_executable_of(kViceCity))
    return stop(ui, result, Status::refused, kNotForViceCityMessage);

  // Every name the records will be written under is checked before the
  // first byte is written.
  FieldList fields;
  for (const PackageRecord& record : package.records) {
    if (record.tag != tags::kIDEL) continue;
    fields.parseline(record.text());
    try {
      require_safe_name(fields.fieldstr(1), "The package's model name");
      require_safe_name(fields.fieldstr(2), "The package's texture dictionary name");
    } catch (const UnsafeNameError& e) {
      return stop(ui, result, Status::refused, e.what());
    }
  }

  std::string ide_text, cfg_text, cfg2_text, colour_text, mod_text;
  std::string model_id;
  // A private folder for the extracted files, removed with them whatever
  // happens. Package names only ever form file names inside it.
  std::optional<TempDir> folder;
  step("extract", 1);
  try {
    folder.emplace("torq-package", context.temp_folder);
    for (const PackageRecord& record : package.records) {
      switch (record.tag) {
        case tags::kIDEL:
          ide_text = record.text();
          fields.parseline(ide_text);
          model_id = fields.fieldstr(0);
          result.model_name = fields.fieldstr(1);
          result.txd_name = fields.fieldstr(2);
          break;
        case tags::kCFGL:
          cfg_text = record.text();
          break;
        case tags::kCFG2:
          cfg2_text = record.text();
          break;
        case tags::kCOLR:
          colour_text = record.text();
          break;
        case tags::kCMOD:
          mod_text = record.text();
          break;
        case tags::kTEXT:
          result.description = record.text();
          break;
        case tags::kMODL:
          write_file_atomic(folder->path() / (result.model_name + ".dff"), record.bytes);
          break;
        case tags::kTEXD:
          write_file_atomic(folder->path() / (result.txd_name + ".txd"), record.bytes);
          break;
        case tags::kCOLL:
          write_file_atomic(folder->path() / (result.model_name + ".COL"), record.bytes);
          break;
        default:
          break;  // unknown records are skipped
      }
    }
  } catch (const std::exception& e) {
    return stop(ui, result, Status::extract_failed, e.what());
  }

  const auto extracted = [&](const std::string& name) {
    const fs::path path = folder->path() / name;
    std::error_code ec;
    return fs::is_regular_file(path, ec) ? path.string() : std::string();
  };
  installer.fields.filedff = extracted(result.model_name + ".dff");
  installer.fields.filetxd = extracted(result.txd_name + ".txd");
  installer.fields.filecol = extracted(result.model_name + ".COL");
  installer.fields.ideline = ide_text;
  installer.fields.cfgline = cfg_text;
  installer.fields.cfg2line = cfg2_text;
  installer.fields.colorline = colour_text;
  installer.fields.modline = mod_text;

  std::string shown = result.description;
  if (!ui.textinput(shown, kInstallModCaption, true)) {
    result.status = Status::cancelled;
    return result;
  }

  // The backup holds the model this package is about to replace.
  step("backup", 2);
  std::vector<std::string> notes;
  const auto note = [&](const std::string& line) {
    notes.push_back(line);
    sink.line(line);
  };
  try {
    result.backup_path = backup_path(game, result.model_name);
    if (!fs::exists(result.backup_path)) {
      const bool weapon = package.kind == tags::kWMOD;
      const std::string* line = backup_source_line(state, weapon, model_id, result.model_name);
      if (line == nullptr) {
        note("No backup written: the game has no model " +
             (model_id.empty() ? result.model_name : model_id + " (" + result.model_name + ")") + " to back up.");
      } else {
        const std::string source_line = *line;
        state.backup_mode = true;
        ensure_backup_folder(game);
        state.backup_path = result.backup_path.string();
        const CreateResult created = create_package(state, context, ModelSource{weapon, source_line}, ui);
        state.backup_mode = false;
        result.backup_written = created.status == CreateResult::Status::written;
        for (const std::string& text : created.notes) note("Backup: " + text);
      }
    }
  } catch (const std::exception& e) {
    state.backup_mode = false;
    return stop(ui, result, Status::backup_failed, std::string("The backup could not be written: ") + e.what());
  }

  step("install", 3);
  const InstallResult installed = installer.install(game, sink);
  result.log = notes;
  result.log.insert(result.log.end(), installer.output.begin(), installer.output.end());
  result.summary = std::string(kSummaryHeading) + "\r\r" + join_with(result.log, "\r\n");
  result.status = installed.succeeded ? Status::installed : Status::failed;
  result.message = result.summary;
  step("done", kSteps);
  ui.message(result.summary);
  return result;
}

}  // namespace torq::install
