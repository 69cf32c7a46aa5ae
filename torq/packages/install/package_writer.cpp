/*
 * Builds .trq packages from a catalogue line and the game's data files, and writes them either
 * under a name the user chooses or as backups. build_package collects the records in a fixed
 * order: the IDE line; for vehicles, the handling, colour and carmods lines; the description; the
 * model and textures exported from the archive; and, for vehicles without a San Andreas
 * executable, the matching collision records. create_package wraps it in the save and description
 * dialogs. write_backup wraps it with a timestamped description and replaces an existing backup
 * only when is_hollow_backup finds no model in it.
 */
#include "torq/packages/install/package_writer.h"

#include <algorithm>
#include <ctime>

#include "torq/gamedata/textparser.h"
#include "torq/catalogue/selection.h"
#include "basics/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/core/local_time.h"
#include "torq/core/text.h"
#include "torq/formats/collision.h"
#include "torq/gamedata/game_paths.h"
#include "torq/packages/compression.h"
#include "torq/packages/install/backups.h"
#include "torq/packages/install/names.h"
#include "torq/packages/line_replace.h"
#include "torq/packages/package.h"

namespace torq::install {

namespace {

// Every COLL record of vehicles.col whose name is the model's. The walk
// stops at anything that is not a COLL record and at a record that runs
// past the end of the file.
void add_collision_records(Package& package, const std::vector<std::uint8_t>& vehicles, const std::string& model_name) {
  // Lowered once here; each record's key from col_name_key is compared against it.
  const std::string wanted = ascii_lower(model_name);
  const std::span<const std::uint8_t> file(vehicles);
  walk_col_records(file, [&](const ColRecordSpan& record) {
    // Returning false ends the walk, so a record that runs past the file's end and everything
    // after it are left out.
    if (record.end > file.size()) return false;
    if (col_name_key(file.subspan(record.offset)) == wanted) {
      // The copied bytes run from the record's offset up to its end.
      const auto bytes = file.subspan(record.offset, static_cast<std::size_t>(record.end) - record.offset);
      package.add(tags::kCOLL, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    return true;
  });
}

// The archive entry as a record, or a note when the archive lacks it.
void add_archive_record(Package& package, std::uint32_t tag, const catalogue::CatalogueState& state,
                        const WriterContext& context, const std::string& entry_name, std::vector<std::string>* notes) {
  // A missing entry leaves the record out. The note is written only when a notes list was passed.
  if (!catalogue::imgfind(state, entry_name)) {
    if (notes) {
      // Without the archive, that is the reason, not a missing entry.
      const std::string problem = catalogue::archive_problem(state, context.game);
      // With the archive readable, the note reads e.g. "models\gta3.img has no entry infernus.dff:
      // the package carries no model".
      notes->push_back((problem.empty() ? "models\\gta3.img has no entry " + entry_name : problem) +
                       ": the package carries no " + (tag == tags::kMODL ? "model" : "textures"));
    }
    return;
  }
  // Exported under the entry's own name in the temporary folder, then read back as the record's
  // bytes.
  const fs::path exported = context.temp_folder / entry_name;
  catalogue::export_entry(state, entry_name, exported);
  package.add(tag, read_file(exported));
}

}  // namespace

std::string backup_description(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  const std::tm local = local_time(t);
  char date[32];
  char time[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  // Date and time use the local time zone, formatted as YYYY-MM-DD and HH:MM:SS.
  return std::string(kBackupDescriptionPrefix) + date + " time: " + time;
}

std::string description_payload(const std::string& text) {
  std::string payload;
  // Every line, the last included, gets CR LF appended.
  for (const std::string& line : split_lines(text)) payload += line + "\r\n";
  return payload;
}

fs::path with_trq_extension(fs::path path) {
  // "mod.zip" becomes "mod.trq", and "mod" becomes "mod.trq".
  path.replace_extension(".trq");
  return path;
}

Package build_package(const catalogue::CatalogueState& state, const WriterContext& context, const ModelSource& source,
                      const std::string& description, std::vector<std::string>* notes) {
  const GameFolder& game = context.game;
  Package package;
  package.kind = source.weapon ? tags::kWMOD : tags::kCARM;
  package.game = tags::kGTA3;
  if (game.has_executable_of(kSanAndreas)) package.game = tags::kGTSA;
  if (game.has_executable_of(kViceCity)) package.game = tags::kGTVC;
  // SA presence also decides whether CMOD is added and COLL is skipped, whichever game tag was
  // chosen.
  const bool sa_present = game.has_executable_of(kSanAndreas);

  // Text after "#" is dropped. Field 0 is the model number, 1 the model name, 2 the dictionary
  // name and 4 the handling name.
  const FieldList item(cutbefore("#", source.line));
  const std::string model_id = item.fieldstr(0);
  const std::string model_name = item.fieldstr(1);
  const std::string txd_name = item.fieldstr(2);
  const std::string handling_name = item.fieldstr(4);
  // Checked before any data file is read, so an unsafe name throws with nothing exported.
  require_safe_name(model_name, "Model name");
  require_safe_name(txd_name, "Texture dictionary name");

  // The catalogue's own game kind wins; the folder is probed only when the catalogue has none.
  const int game_kind = state.catalogue.game_kind != kNoGame ? state.catalogue.game_kind : game.detect_game_kind();
  const auto ide = read_lines(game.resolve(game_kind == kSanAndreas ? kVehiclesIdePath : kDefaultIdePath));
  package.add_text(tags::kIDEL, findline(ide, model_id, 0));

  if (!source.weapon) {
    const auto handling = read_lines(game.resolve(kHandlingPath));
    package.add_text(tags::kCFGL, findline(handling, handling_name, 0));
    const std::string special = findline(handling, handling_name, 1);
    // CFG2 is added only when this lookup finds a line, while CFGL is always added, even when
    // empty.
    if (!special.empty()) package.add_text(tags::kCFG2, special);
    const auto colours = read_lines(game.resolve(kCarcolsPath));
    package.add_text(tags::kCOLR, findline(colours, model_name, 0));
    if (sa_present) {
      const auto carmods = read_lines(game.resolve(kCarmodsPath));
      package.add_text(tags::kCMOD, findline(carmods, model_name, 0));
    }
  }

  package.add_text(tags::kTEXT, description_payload(description));

  // MODL comes before TEXD, and either may be missing, with a note saying why.
  add_archive_record(package, tags::kMODL, state, context, model_name + ".dff", notes);
  add_archive_record(package, tags::kTEXD, state, context, txd_name + ".txd", notes);

  // Weapons never carry collision records.
  if (!source.weapon && !sa_present) {
    add_collision_records(package, read_file(game.resolve(kVehiclesColPath)), model_name);
  }
  return package;
}

bool is_hollow_backup(const fs::path& path) {
  try {
    const Package package = read_package_file(path);
    // Hollow means no MODL record with bytes, so an empty MODL counts as absent.
    return std::none_of(package.records.begin(), package.records.end(),
                        [](const PackageRecord& r) { return r.tag == tags::kMODL && !r.bytes.empty(); });
  } catch (const std::exception&) {
    // An unreadable file is not hollow, which makes callers keep it rather than overwrite it.
    return false;
  }
}

CreateResult create_package(catalogue::CatalogueState& state, const WriterContext& context, const ModelSource& source,
                            PackageUi& ui) {
  CreateResult result;
  // Cancelling either dialog returns the default status, cancelled, with nothing written.
  const std::optional<fs::path> chosen = ui.savetrq();
  if (!chosen) return result;
  std::string description;
  if (!ui.textinput(description, kCreateModCaption, false)) return result;

  // Built completely before any write, so a throw leaves no file behind.
  const Package package = build_package(state, context, source, description, &result.notes);
  const std::vector<std::uint8_t> bytes = write_package(package);
  // The extension is forced after the dialog, whatever the user typed.
  result.path = with_trq_extension(*chosen);
  write_file_atomic(result.path, bytes);
  result.status = CreateResult::Status::written;
  return result;
}

CreateResult write_backup(catalogue::CatalogueState& state, const WriterContext& context, const ModelSource& source,
                          const fs::path& backup) {
  CreateResult result;
  result.path = backup;
  if (fs::exists(result.path) && !is_hollow_backup(result.path)) {
    result.status = CreateResult::Status::kept;
    return result;
  }
  const std::string description = backup_description(std::chrono::system_clock::now());
  const Package package = build_package(state, context, source, description, &result.notes);
  // The same test as is_hollow_backup, so a backup that would itself count as hollow is never
  // written.
  const bool has_model = std::any_of(package.records.begin(), package.records.end(),
                                     [](const PackageRecord& r) { return r.tag == tags::kMODL && !r.bytes.empty(); });
  if (!has_model) {
    result.status = CreateResult::Status::not_written;
    result.message = "The backup " + result.path.filename().string() + " was not written: it would not hold the model";
    // Each note is appended in parentheses, giving the user the reason the model was missing.
    for (const std::string& note : result.notes) result.message += " (" + note + ")";
    return result;
  }
  const std::vector<std::uint8_t> bytes = write_package(package);
  // The folder is created only once a full backup is certain.
  ensure_backup_folder(context.game);
  if (fs::exists(result.path)) {
    // Only a hollow backup gets here: replaced by the whole one.
    write_file_atomic(result.path, bytes);
    result.status = CreateResult::Status::written;
  } else {
    // A false return from the exclusive create is reported as kept; the file found there is not
    // overwritten.
    result.status =
        create_file_exclusive(result.path, bytes) ? CreateResult::Status::written : CreateResult::Status::kept;
  }
  return result;
}

CreateResult create_package(catalogue::CatalogueState& state, const WriterContext& context, PackageUi& ui) {
  using catalogue::ListKind;
  // The vehicle list wins whenever it is showing; otherwise the weapon list becomes active.
  state.selection.active_list = state.selection.shows(ListKind::cars) ? ListKind::cars : ListKind::weap;
  const std::string* line = state.selected(state.selection.active_list);
  if (line == nullptr) {
    CreateResult result;
    result.status = CreateResult::Status::no_selection;
    return result;
  }
  // Whether it is a weapon follows from the list that was made active.
  return create_package(state, context, ModelSource{state.selection.active_list == ListKind::weap, *line}, ui);
}

}  // namespace torq::install
