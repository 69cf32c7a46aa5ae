#include "torq/packages/install/installer.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

#include "torq/gamedata/game_paths.h"
#include "torq/gamedata/textparser.h"
#include "torq/archive/img_archive.h"
#include "torq/core/error.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/formats/dff_reader.h"
#include "torq/formats/format_error.h"
#include "torq/formats/txd_reader.h"
#include "torq/packages/collision_install.h"
#include "torq/packages/install/journal.h"
#include "torq/packages/line_replace.h"

namespace torq::install {

namespace {

// The installer treats a field of fewer than six characters as empty.
bool filled(const std::string& field) { return field.size() >= 6; }

// The file-name part of a path typed or dropped into a field (either
// separator, as Windows paths use backslashes).
std::string file_name_part(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

bool file_exists(const std::string& field) {
  if (!filled(field)) return false;
  std::error_code ec;
  return fs::is_regular_file(fs::path(field), ec);
}

std::string format_index_line(const char* prefix, const std::string& name, std::size_t index) {
  return std::string(prefix) + name + " at index " + std::to_string(index);
}

// The Install's log: each line goes into the installer's log and, at
// once, to the caller's sink. A step's failure is logged and remembered;
// the Install goes on or ends as the caller decides.
class InstallLog {
 public:
  InstallLog(std::vector<std::string>& lines, const ProgressSink& sink) : lines_(lines), sink_(sink) {}

  void operator()(const std::string& line) {
    lines_.push_back(line);
    sink_.line(line);
  }
  LogSink as_sink() {
    return [this](const std::string& line) { (*this)(line); };
  }
  void fail(const std::string& what) {
    (*this)(" >> Error: " + what);
    if (first_failure.empty()) first_failure = what;
  }

  std::string first_failure;

 private:
  std::vector<std::string>& lines_;
  const ProgressSink& sink_;
};

// What every step of one Install works with.
struct InstallRun {
  const GameFolder& game;
  const InstallerFields& fields;
  const InstallerSettings& settings;
  const InstallerHooks& hooks;
  InstallLog& log;
  const ProgressSink& progress;
  bool sa = false;   // San Andreas: the collision goes into the DFF
  bool veh = false;  // the game has vehicles.ide (and carmods.dat)
  LogSink sink() { return log.as_sink(); }
  void access(const fs::path& file) const {
    if (hooks.file_access) hooks.file_access(file);
  }
};

// A data file that cannot be read or written ends the Install at its step.
std::vector<std::string> read_data_file(const InstallRun& run, const fs::path& path) {
  try {
    run.access(path);
    return read_lines(path);
  } catch (const std::exception& e) {
    throw StepFailure(e.what());
  }
}

void write_data_file(const InstallRun& run, const fs::path& path, const std::vector<std::string>& lines) {
  try {
    run.access(path);
    write_lines(path, lines);
  } catch (const std::exception& e) {
    throw StepFailure(e.what());
  }
}

// A line replaced in (or added to) one data file: the colours and the
// carmods steps.
void replace_in_file(InstallRun& run, const std::string& line, const char* skipped, const char* replacing,
                     std::string_view game_path) {
  if (!filled(line)) {
    run.log(skipped);
    return;
  }
  run.log(replacing);
  const fs::path path = run.game.resolve(game_path);
  auto lines = read_data_file(run, path);
  const auto result = replaceline(lines, line, false, true, run.sink());
  // Nothing matched and nothing was added: the file stays as it is.
  if (result.action == ReplaceResult::Action::None) return;
  write_data_file(run, path, lines);
}

// Replaces every archive entry named like the file (the model and the
// textures). Returns whether any entry matched.
bool replace_entries(InstallRun& run, const std::string& file, const char* line_prefix) {
  InstallLog& log = run.log;
  const std::string name = file_name_part(file);
  std::optional<img::ImgArchive> archive;
  try {
    const fs::path img_path = run.game.resolve(kImgPath);
    run.access(img_path);
    archive.emplace(img::ImgArchive::open(img_path));
  } catch (const std::exception& e) {
    log.fail(e.what());
    return true;  // the archive could not be searched: no "can't find" line
  }
  bool matched = false;
  for (std::size_t i : archive->find_all(name)) {
    matched = true;
    log(format_index_line(line_prefix, archive->entry(i).name, i));
    try {
      archive->replace_from_file(i, fs::path(file), run.progress);
    } catch (const std::exception& e) {
      log.fail(e.what());
    }
  }
  return matched;
}

void install_ide(InstallRun& run) {
  const InstallerFields& f = run.fields;
  if (!filled(f.ideline)) {
    run.log(logtext::kNoIde);
    return;
  }
  run.log(logtext::kReplacingIde);
  const fs::path ide = run.game.resolve(run.veh ? kVehiclesIdePath : kDefaultIdePath);
  auto lines = read_data_file(run, ide);
  replaceline(lines, f.ideline, false, false, run.sink());
  if (!run.veh) {
    const FieldList line(cutbefore("#", f.ideline));
    if ((line.fieldint(11) == 249 || line.fieldint(10) == 89) && !run.game.exists(kNoWheelDffPath) &&
        run.hooks.wheel_warning) {
      run.hooks.wheel_warning(wheel_warning_text(run.settings));
    }
  }
  write_data_file(run, ide, lines);
}

// The handling line and the special handling line both go into
// handling.cfg, which is read once and written once, so that an
// interrupted installation never leaves it with only one of the two lines.
void install_handling(InstallRun& run) {
  const InstallerFields& f = run.fields;
  const fs::path handling_path = run.game.resolve(kHandlingPath);
  std::optional<std::vector<std::string>> handling;
  bool changed = false;
  if (!filled(f.cfgline)) {
    run.log(logtext::kNoHandling);
  } else {
    run.log(logtext::kReplacingHandling);
    handling = read_data_file(run, handling_path);
    changed |= replaceline(*handling, f.cfgline, false, false, run.sink()).action != ReplaceResult::Action::None;
  }
  if (!filled(f.cfg2line)) {
    run.log(logtext::kNoSpecial);
  } else {
    run.log(logtext::kReplacingHandling);
    if (!handling) handling = read_data_file(run, handling_path);
    changed |= replaceline(*handling, f.cfg2line, true, false, run.sink()).action != ReplaceResult::Action::None;
  }
  if (changed) write_data_file(run, handling_path, *handling);
}

void install_colours(InstallRun& run) {
  replace_in_file(run, run.fields.colorline, logtext::kNoColours, logtext::kReplacingColours, kCarcolsPath);
}

// San Andreas layout only.
void install_carmods(InstallRun& run) {
  replace_in_file(run, run.fields.modline, logtext::kNoCarmods, logtext::kReplacingCarmods, kCarmodsPath);
}

// A file the player named that matched no archive entry: the Install is
// incomplete, and the message says why.
std::string replaced_nothing(const std::string& file, const char* example) {
  return file_name_part(file) + " replaced nothing in models\\gta3.img: the file must carry the name of the entry " +
         "it replaces (for example " + example + ")";
}

void install_model(InstallRun& run) {
  const InstallerFields& f = run.fields;
  if (!file_exists(f.filedff)) {
    run.log(logtext::kNoModel);
    return;
  }
  run.log(logtext::kReplacingModel);
  if (run.sa && file_exists(f.filecol)) {
    run.log(logtext::kMergingColl);
    try {
      run.access(fs::path(f.filedff));
      mergecoll(fs::path(f.filedff), fs::path(f.filecol), run.sink());
    } catch (const std::exception& e) {
      // The model without its collision would crash the game: leave the
      // archive alone.
      run.log.fail(e.what());
      return;
    }
  }
  if (!replace_entries(run, f.filedff, " >> Replacing model ")) {
    run.log(logtext::kNoDffEntry);
    run.log.fail(replaced_nothing(f.filedff, "cheetah.dff"));
  }
}

void install_textures(InstallRun& run) {
  if (!file_exists(run.fields.filetxd)) {
    run.log(logtext::kNoTextures);
    return;
  }
  run.log(logtext::kReplacingTextures);
  if (!replace_entries(run, run.fields.filetxd, " >> Replacing textures ")) {
    run.log(logtext::kNoTxdEntry);
    run.log.fail(replaced_nothing(run.fields.filetxd, "cheetah.txd"));
  }
}

// III and Vice City: models\coll\vehicles.col.
void install_collision(InstallRun& run) {
  if (!file_exists(run.fields.filecol)) {
    run.log(logtext::kNoColl);
    return;
  }
  run.log(logtext::kReplacingColl);
  try {
    run.access(run.game.resolve(kVehiclesColPath));
    const SpliceResult splice = splicecoll(run.game, fs::path(run.fields.filecol), run.sink());
    if (splice.outcome == SpliceResult::Outcome::BadNewRecord || splice.outcome == SpliceResult::Outcome::BadTarget) {
      run.log.fail(describe(splice));
    }
  } catch (const std::exception& e) {
    run.log.fail(e.what());
  }
}

// Everything the steps of this Install may change, as it is now.
Journal plan_journal(const InstallRun& run) {
  const InstallerFields& f = run.fields;
  const GameFolder& game = run.game;
  Journal journal;
  const auto add = [&](const fs::path& path) {
    run.access(path);
    journal.add_file(path);
  };
  if (filled(f.ideline)) add(game.resolve(run.veh ? kVehiclesIdePath : kDefaultIdePath));
  if (filled(f.cfgline) || filled(f.cfg2line)) add(game.resolve(kHandlingPath));
  if (filled(f.colorline)) add(game.resolve(kCarcolsPath));
  if (run.veh && filled(f.modline)) add(game.resolve(kCarmodsPath));
  const bool dff = file_exists(f.filedff);
  const bool col = file_exists(f.filecol);
  if (dff && run.sa && col) add(fs::path(f.filedff));
  const fs::path img_path = game.resolve(kImgPath);
  std::error_code ec;
  if (fs::exists(img_path, ec)) {
    if (dff) journal.add_archive_entries(img_path, file_name_part(f.filedff));
    if (file_exists(f.filetxd)) journal.add_archive_entries(img_path, file_name_part(f.filetxd));
  }
  if (!run.sa && col && game.exists(kVehiclesColPath)) add(game.resolve(kVehiclesColPath));
  return journal;
}

// The files the player gave, read with the project's own readers before
// anything is written: a model must hold a clump with a geometry, a texture
// dictionary must decode, a collision file must hold a whole record.
void check_model(const std::string& file) {
  const std::string name = file_name_part(file);
  DffModel model;
  try {
    model.loadfromfile(fs::path(file));
  } catch (const std::exception& e) {
    throw StepFailure(name + " is not a model that can be installed: " + e.what());
  }
  const bool has_geometry = std::any_of(model.clumps.begin(), model.clumps.end(),
                                        [](const TDFFClump& clump) { return !clump.geometry_list.geometries.empty(); });
  if (!has_geometry)
    throw StepFailure(name + " is not a model that can be installed: it holds no clump with a geometry");
}

void check_textures(const std::string& file) {
  const std::string name = file_name_part(file);
  try {
    const std::vector<std::uint8_t> bytes = read_file(fs::path(file));
    const TextureDictionary txd(bytes, fs::path(name).stem().string());
    if (!txd.error.empty()) throw FormatError(txd.error);
    if (txd.textures.empty()) throw FormatError("it holds no texture");
  } catch (const std::exception& e) {
    throw StepFailure(name + " is not a texture dictionary that can be installed: " + e.what());
  }
}

void check_collision(const std::string& file) {
  const std::string name = file_name_part(file);
  std::vector<std::uint8_t> bytes;
  try {
    bytes = read_file(fs::path(file));
  } catch (const std::exception& e) {
    throw StepFailure(e.what());
  }
  // Against no target: a whole first record is "not found", anything else
  // is a fault of the file.
  const SpliceResult result = splice_collision({}, bytes);
  if (result.outcome != SpliceResult::Outcome::NotFound)
    throw StepFailure(name + " holds no collision record that can be installed: " + describe(result));
}

void check_given_files(const InstallerFields& f) {
  if (file_exists(f.filedff)) check_model(f.filedff);
  if (file_exists(f.filetxd)) check_textures(f.filetxd);
  if (file_exists(f.filecol)) check_collision(f.filecol);
}

struct InstallStep {
  const char* name;  // as reported to the progress sink
  void (*run)(InstallRun&);
};

// The steps of an Install in this game folder, in order.
std::vector<InstallStep> install_steps(bool sa, bool veh) {
  std::vector<InstallStep> steps = {{"ide", install_ide}, {"handling", install_handling}, {"colours", install_colours}};
  if (veh) steps.push_back({"carmods", install_carmods});
  steps.push_back({"model", install_model});
  steps.push_back({"textures", install_textures});
  if (!sa) steps.push_back({"collision", install_collision});
  return steps;
}

}  // namespace

bool is_whole_number(std::string_view text) {
  // The integer syntax of the field parser, with nothing after the number.
  const IntScan scan = scan_int(text);
  return scan.has_digits && scan.end == text.size();
}

LineClass classifyline(std::string_view raw) {
  const std::string text(trim_blanks(raw));
  if (text.size() < 5) return LineClass::dropped;
  const FieldList fields(text);
  const int count = fields.fieldcount();
  if (fields.fieldstr(0).size() == 1) return LineClass::special;
  if (is_whole_number(fields.fieldstr(0))) return LineClass::ide;
  if ((count == 32 || count == 33 || count == 36) && fields.fieldstr(15).size() == 1 &&
      fields.fieldstr(16).size() == 1) {
    const std::string f16 = fields.fieldstr(16);
    if (f16 == "P" || f16 == "D" || f16 == "E") return LineClass::handling;
  }
  for (int i = 1; i < count; ++i) {
    if (!is_whole_number(fields.fieldstr(i))) return LineClass::carmods;
  }
  return LineClass::colours;
}

FileClass classifyfile(std::string_view path) {
  const std::string name = file_name_part(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return FileClass::dropped;
  const std::string ext = ascii_lower(std::string_view(name).substr(dot));
  if (ext == ".dff") return FileClass::dff;
  if (ext == ".txd") return FileClass::txd;
  if (ext == ".col") return FileClass::col;
  return FileClass::dropped;
}

void drop_files(InstallerFields& fields, DropTarget target, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  switch (target) {
    case DropTarget::filedff:
      fields.filedff = paths.front();
      break;
    case DropTarget::filetxd:
      fields.filetxd = paths.front();
      break;
    case DropTarget::filecol:
      fields.filecol = paths.front();
      break;
    case DropTarget::other:
      break;
  }
}

std::string wheel_warning_text(const InstallerSettings& settings) {
  return "This car needs the separately distributed wheel mod (models\\generic\\nowheel.dff).\r"
         "The game will crash while loading until that mod is installed.\r"
         "You had best install it now, before pressing OK.\r"
         "Download it from: " +
         settings.wheel_mod_url;
}

void Installer::clear() {
  fields = InstallerFields{};
  output.clear();
}

void Installer::validate() {
  std::string sorted[6];  // indexed by LineClass
  for (const std::string* text :
       {&fields.ideline, &fields.cfgline, &fields.cfg2line, &fields.colorline, &fields.modline}) {
    const LineClass kind = classifyline(*text);
    if (kind != LineClass::dropped) sorted[static_cast<int>(kind)] = std::string(trim_blanks(*text));
  }
  fields.ideline = sorted[static_cast<int>(LineClass::ide)];
  fields.cfgline = sorted[static_cast<int>(LineClass::handling)];
  fields.cfg2line = sorted[static_cast<int>(LineClass::special)];
  fields.colorline = sorted[static_cast<int>(LineClass::colours)];
  fields.modline = sorted[static_cast<int>(LineClass::carmods)];

  std::string files[4];  // indexed by FileClass
  for (const std::string* path : {&fields.filedff, &fields.filetxd, &fields.filecol}) {
    const FileClass kind = classifyfile(*path);
    if (kind != FileClass::dropped) files[static_cast<int>(kind)] = *path;
  }
  fields.filedff = files[static_cast<int>(FileClass::dff)];
  fields.filetxd = files[static_cast<int>(FileClass::txd)];
  fields.filecol = files[static_cast<int>(FileClass::col)];
}

std::string Installer::output_text() const { return join_with(output, "\r\n"); }

std::string Installer::check_files() const {
  try {
    check_given_files(fields);
    return {};
  } catch (const StepFailure& e) {
    return e.what();
  }
}

InstallResult Installer::install(const GameFolder& game, const ProgressSink& progress) {
  output.clear();
  InstallLog log(output, progress);
  InstallRun run{
      game, fields, settings, hooks, log, progress, game.has_executable_of(kSanAndreas), game.exists(kVehiclesIdePath)};
  log(logtext::kInstalling);
  const std::vector<InstallStep> steps = install_steps(run.sa, run.veh);
  const fs::path journal_file = journal_path(game.root());
  InstallResult result;
  result.status = InstallStatus::incomplete;
  std::optional<Journal> journal;
  const auto roll_back = [&] {
    if (!journal) return true;  // nothing was changed yet
    try {
      // A failure before the first write restores nothing and says nothing:
      // the log then ends with the incomplete line.
      if (const int restored = journal->rollback(); restored > 0) log(rolled_back_line(restored));
      remove_journal(journal_file);
      return true;
    } catch (const std::exception& e) {
      log(rollback_failed_line(e.what(), journal_file));
      return false;
    }
  };
  try {
    check_given_files(fields);
    if (const RecoveryResult earlier = recover_install(game.root()); earlier.status != RecoveryStatus::nothing) {
      for (const std::string& line : earlier.log) log(line);
      if (earlier.status == RecoveryStatus::failed) throw StepFailure(earlier.message);
    }
    try {
      journal = plan_journal(run);
      journal->write(journal_file);
    } catch (const std::exception& e) {
      journal.reset();
      throw StepFailure(e.what());
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
      progress.step("install", steps[i].name, i, steps.size());
      steps[i].run(run);
    }
    if (log.first_failure.empty()) {
      try {
        remove_journal(journal_file);  // the commit
      } catch (const FileError& e) {
        throw StepFailure(e.what());
      }
      result.status = InstallStatus::done;
    }
  } catch (const StepFailure& e) {
    log.fail(e.what());
    result.status = InstallStatus::ended;
  } catch (...) {
    // The caller's own callbacks: the folder is put back before it goes on.
    roll_back();
    throw;
  }
  if (result.succeeded()) {
    log(logtext::kDone);
  } else {
    log(logtext::kNotDone);
    roll_back();
  }
  result.message = log.first_failure;
  result.log = output;
  if (result.status != InstallStatus::ended) {
    progress.step("install", "done", steps.size(), steps.size());
    if (hooks.reload_catalogue) hooks.reload_catalogue();
  }
  return result;
}

}  // namespace torq::install
