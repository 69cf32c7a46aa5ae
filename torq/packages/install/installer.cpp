#include "torq/packages/install/installer.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "torq/gamedata/game_paths.h"
#include "torq/gamedata/textparser.h"
#include "torq/archive/img_archive.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/packages/collision_install.h"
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

// A data file that cannot be read or written ends the Install at its step.
class StepEnded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::vector<std::string> read_data_file(const fs::path& path) {
  try {
    return read_lines(path);
  } catch (const std::exception& e) {
    throw StepEnded(e.what());
  }
}

void write_data_file(const fs::path& path, const std::vector<std::string>& lines) {
  try {
    write_lines(path, lines);
  } catch (const std::exception& e) {
    throw StepEnded(e.what());
  }
}

void replace_in_file(const fs::path& path, const std::string& line, bool special, bool append, const LogSink& sink) {
  auto lines = read_data_file(path);
  const auto result = replaceline(lines, line, special, append, sink);
  // Nothing matched and nothing was added: the file stays as it is.
  if (result.action == ReplaceResult::Action::None) return;
  write_data_file(path, lines);
}

// Replaces every archive entry named like the file (the model and the
// textures). Returns whether any entry matched.
bool replace_entries(const GameFolder& game, const std::string& file, const char* line_prefix, InstallLog& log,
                     const ProgressSink& sink) {
  const std::string name = file_name_part(file);
  std::optional<img::ImgArchive> archive;
  try {
    archive.emplace(img::ImgArchive::open(game.resolve(kImgPath)));
  } catch (const std::exception& e) {
    log.fail(e.what());
    return true;  // the archive could not be searched: no "can't find" line
  }
  bool matched = false;
  for (std::size_t i : archive->find_all(name)) {
    matched = true;
    log(format_index_line(line_prefix, archive->entry(i).name, i));
    try {
      archive->replace_from_file(i, fs::path(file), sink);
    } catch (const std::exception& e) {
      log.fail(e.what());
    }
  }
  return matched;
}

// The steps of an Install in this game folder, in order.
std::vector<const char*> install_steps(bool sa, bool veh) {
  std::vector<const char*> steps = {"ide", "handling", "colours"};
  if (veh) steps.push_back("carmods");
  steps.push_back("model");
  steps.push_back("textures");
  if (!sa) steps.push_back("collision");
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

InstallResult Installer::install(const GameFolder& game, const ProgressSink& progress) {
  InstallResult result;
  const bool sa = game.has_executable_of(kSanAndreas);
  const bool veh = game.exists(kVehiclesIdePath);
  output.clear();
  InstallLog log(output, progress);
  log(logtext::kInstalling);
  const LogSink sink = log.as_sink();
  const std::vector<const char*> steps = install_steps(sa, veh);
  std::size_t reached = 0;
  const auto step = [&] {
    progress.step("install", steps[reached], reached, steps.size());
    ++reached;
  };

  try {
    // IDE line.
    step();
    if (!filled(fields.ideline)) {
      log(logtext::kNoIde);
    } else {
      log(logtext::kReplacingIde);
      const fs::path ide = game.resolve(veh ? kVehiclesIdePath : kDefaultIdePath);
      auto lines = read_data_file(ide);
      replaceline(lines, fields.ideline, false, false, sink);
      if (!veh) {
        const FieldList line(cutbefore("#", fields.ideline));
        if ((line.fieldint(11) == 249 || line.fieldint(10) == 89) && !game.exists(kNoWheelDffPath) &&
            hooks.wheel_warning) {
          hooks.wheel_warning(wheel_warning_text(settings));
        }
      }
      write_data_file(ide, lines);
    }

    // Handling line and special handling line. Both go into handling.cfg,
    // which is read once and written once, so that an interrupted
    // installation never leaves it with only one of the two lines.
    step();
    {
      const fs::path handling_path = game.resolve(kHandlingPath);
      std::optional<std::vector<std::string>> handling;
      bool changed = false;
      if (!filled(fields.cfgline)) {
        log(logtext::kNoHandling);
      } else {
        log(logtext::kReplacingHandling);
        handling = read_data_file(handling_path);
        changed |= replaceline(*handling, fields.cfgline, false, false, sink).action != ReplaceResult::Action::None;
      }
      if (!filled(fields.cfg2line)) {
        log(logtext::kNoSpecial);
      } else {
        log(logtext::kReplacingHandling);
        if (!handling) handling = read_data_file(handling_path);
        changed |= replaceline(*handling, fields.cfg2line, true, false, sink).action != ReplaceResult::Action::None;
      }
      if (changed) write_data_file(handling_path, *handling);
    }

    // Colours line.
    step();
    if (!filled(fields.colorline)) {
      log(logtext::kNoColours);
    } else {
      log(logtext::kReplacingColours);
      replace_in_file(game.resolve(kCarcolsPath), fields.colorline, false, true, sink);
    }

    // Carmods line (San Andreas layout only).
    if (veh) {
      step();
      if (!filled(fields.modline)) {
        log(logtext::kNoCarmods);
      } else {
        log(logtext::kReplacingCarmods);
        replace_in_file(game.resolve(kCarmodsPath), fields.modline, false, true, sink);
      }
    }

    // Model.
    step();
    if (!file_exists(fields.filedff)) {
      log(logtext::kNoModel);
    } else {
      log(logtext::kReplacingModel);
      bool model_ok = true;
      if (sa && file_exists(fields.filecol)) {
        log(logtext::kMergingColl);
        try {
          mergecoll(fs::path(fields.filedff), fs::path(fields.filecol), sink);
        } catch (const std::exception& e) {
          // The model without its collision would crash the game: leave the
          // archive alone.
          log.fail(e.what());
          model_ok = false;
        }
      }
      if (model_ok && !replace_entries(game, fields.filedff, " >> Replacing model ", log, progress)) {
        log(logtext::kNoDffEntry);
      }
    }

    // Textures.
    step();
    if (!file_exists(fields.filetxd)) {
      log(logtext::kNoTextures);
    } else {
      log(logtext::kReplacingTextures);
      if (!replace_entries(game, fields.filetxd, " >> Replacing textures ", log, progress)) {
        log(logtext::kNoTxdEntry);
      }
    }

    // Collision (III and Vice City: models\coll\vehicles.col).
    if (!sa) {
      step();
      if (file_exists(fields.filecol)) {
        log(logtext::kReplacingColl);
        try {
          const SpliceResult splice = splicecoll(game, fs::path(fields.filecol), sink);
          if (splice.outcome == SpliceResult::Outcome::BadNewRecord ||
              splice.outcome == SpliceResult::Outcome::BadTarget) {
            log.fail(describe(splice));
          }
        } catch (const std::exception& e) {
          log.fail(e.what());
        }
      } else {
        log(logtext::kNoColl);
      }
    }
  } catch (const StepEnded& e) {
    log.fail(e.what());
    log(logtext::kNotDone);
    result.error = log.first_failure;
    return result;
  }

  result.finished = true;
  result.succeeded = log.first_failure.empty();
  result.error = log.first_failure;
  log(result.succeeded ? logtext::kDone : logtext::kNotDone);
  progress.step("install", "done", steps.size(), steps.size());
  if (hooks.reload_catalogue) hooks.reload_catalogue();
  return result;
}

}  // namespace torq::install
