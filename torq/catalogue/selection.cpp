#include "torq/catalogue/selection.h"

#include <algorithm>
#include <system_error>

#include "torq/gamedata/textparser.h"
#include "torq/archive/img_archive.h"
#include "torq/catalogue/reload.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/gamedata/game_paths.h"
#include "torq/formats/txd_reader.h"
#include "torq/formats/dff_reader.h"

namespace torq::catalogue {

const char* const kExportFailedMessage =
    "Unable to access game files, some program is keeping the files open so they are not availible to "
    "TORQ.\rTORQ cannot read gta data, the program will now close.";

namespace {

bool bit(std::int32_t value, int n) { return (static_cast<std::uint32_t>(value) & (1u << n)) != 0; }

// Clears model_loading however the selection ends.
class LoadingFlag {
 public:
  explicit LoadingFlag(CatalogueState& state) : state_(state) { state_.selection.model_loading = true; }
  ~LoadingFlag() { state_.selection.model_loading = false; }
  LoadingFlag(const LoadingFlag&) = delete;
  LoadingFlag& operator=(const LoadingFlag&) = delete;

 private:
  CatalogueState& state_;
};

void car_facts(ModelFacts& facts, int game_kind, const FieldList& ide) {
  try {
    if (ide.fieldcount() > 9) facts.model_id = ide.fieldint(0);
    switch (game_kind) {
      case kGta3:
        facts.wheel_model_id = ide.fieldint(10);
        facts.wheel_scale = static_cast<float>(ide.fieldfloat(11));
        facts.is_heli = false;
        facts.is_plane = false;
        break;
      case kViceCity: {
        facts.wheel_model_id = ide.fieldint(11);
        facts.wheel_scale = static_cast<float>(ide.fieldfloat(12));
        const std::int32_t id = ide.fieldint(0);
        facts.is_heli =
            std::find(std::begin(kViceCityHeliIds), std::end(kViceCityHeliIds), id) != std::end(kViceCityHeliIds);
        break;
      }
      case kSanAndreas: {
        const std::string type = ascii_lower(ide.fieldstr(3));
        facts.is_heli = type == "heli";
        facts.is_plane = type == "plane";
        facts.wheel_model_id = 0;
        facts.wheel_scale = static_cast<float>(ide.fieldfloat(12));
        break;
      }
      default:
        break;
    }
  } catch (const FieldError&) {
    // A missing or malformed float stops the facts here.
    facts.wheel_model_id = 0;
  }
}

void car_colours(CatalogueState& state, const std::string& model_name) {
  const std::int32_t i = findcarcols(state.catalogue.car_colours, model_name);
  if (i < 0) {
    // The grid no longer stands for a car: a later pick must not take the
    // colours of the car selected before.
    state.selection.colours.car = -1;
    state.selection.colours.primary = kWhite;
    state.selection.colours.secondary = kWhite;
    return;
  }
  state.selection.colours.car = i;
  state.selection.colours.set = 0;
  colour_pick(state);
}

// The handling line of the car (the last line whose first field equals the
// handling id), or "" when there is none.
std::string find_handling_line(const GameFolder& game, const std::string& handling_id) {
  const fs::path path = game.resolve(kHandlingPath);
  std::vector<std::string> lines;
  try {
    lines = read_lines(path);
  } catch (const FileError&) {
    throw StepFailure("Cannot open file " + path.string());
  }
  const std::string key = ascii_lower(handling_id);
  std::string remembered;
  FieldList fields;
  for (const std::string& line : lines) {
    fields.parseline(cutbefore(";", line));
    if (ascii_lower(fields.fieldstr(0)) == key) remembered = line;
  }
  return remembered;
}

void handling_flags(ModelFacts& facts, int game_kind, const std::string& line) {
  const FieldList fields(cutbefore(";", line));
  // The flag fields are read as decimal numbers even where the file means
  // hexadecimal; the bits are tested on that reading.
  if (game_kind == kSanAndreas) {
    const std::int32_t flags = fields.fieldint(31);
    facts.bonnet_flag = bit(flags, 3);
    bool b = bit(flags, 4);
    if (b) b = bit(flags, 10);
    if (b) b = bit(flags, 18);
    facts.boot_flag = !b;
    facts.susp_lower_limit = static_cast<float>(fields.fieldfloat(25));
  } else {
    facts.bonnet_flag = false;
    facts.boot_flag = !bit(fields.fieldint(30), 3);
    if (bit(fields.fieldint(31), 4)) facts.boot_flag = true;
    facts.susp_lower_limit = static_cast<float>(fields.fieldfloat(27));
  }
}

// The model of the selection is not shown (wholly or in part): the reason
// goes to the state, for the view, and to the result.
SelectionResult notice(CatalogueState& state, SelectionStatus status, std::string text) {
  state.selection.notice = text;
  return {status, std::move(text)};
}

// A reader's message names the scratch file the entry was exported to;
// the player knows the entry, which the caller names already.
std::string without_temp_path(std::string message, const fs::path& scratch) {
  for (const std::string& shown : {scratch.string() + ": ", scratch.string()}) {
    for (auto at = message.find(shown); at != std::string::npos; at = message.find(shown))
      message.erase(at, shown.size());
  }
  return message;
}

SelectionResult car_selection(CatalogueState& state, const EngineContext& context, ListKind kind, const FieldList& ide);

SelectionResult run_selection(CatalogueState& state, const EngineContext& context, ListKind kind, SelectionLoad load) {
  // A new model object: the one before may be shared with a copy of the state.
  const auto model = std::make_shared<DffModel>();
  state.selection.current_dff = model;
  state.selection.notice.clear();

  const std::string* selected = state.selected(kind);
  if (selected == nullptr) return {SelectionStatus::no_entry, {}};
  // Copied: the fields must outlive any other parsing below.
  const FieldList ide(*selected);
  const std::string model_name = ide.fieldstr(1);
  const std::string txd_name = ide.fieldstr(2);
  // The caption names the selected entry however the rest ends.
  state.selection.entry = *selected;

  const fs::path model_file = context.temp_folder / kModelTempName;
  const fs::path texture_file = context.temp_folder / kTextureTempName;
  if (std::string problem = archive_problem(state, context.game); !problem.empty()) {
    return notice(state, SelectionStatus::entry_missing, std::move(problem));
  }
  // Both entries must be in the archive: no other entry is loaded in place
  // of a missing one.
  for (const std::string& entry : {model_name + ".dff", txd_name + ".txd"}) {
    if (!imgfind(state, entry)) {
      return notice(state, SelectionStatus::entry_missing, entry + " is not in models\\gta3.img");
    }
  }
  if (load == SelectionLoad::facts_only) {
    state.selection.extras.clear();
    return car_selection(state, context, kind, ide);
  }
  try {
    export_entry(state, model_name + ".dff", model_file);
    export_entry(state, txd_name + ".txd", texture_file);
  } catch (const std::exception&) {
    return {SelectionStatus::export_failed, kExportFailedMessage};
  }

  const std::string unreadable_model = model_name + ".dff could not be read: ";
  try {
    model->loadfromfile(model_file);
  } catch (const std::exception& e) {
    // What was read before the fault is still drawn.
    return notice(state, SelectionStatus::stopped, unreadable_model + without_temp_path(e.what(), model_file));
  }
  if (state.selection.current_dff->clumps.empty()) {
    return notice(state, SelectionStatus::stopped, unreadable_model + "it holds no model (no clump)");
  }

  state.selection.extras.clear();
  if (!state.selection.current_dff->clumps.empty()) {
    for (const TDFFFrame& frame : state.selection.current_dff->clumps[0].frame_list.frames) {
      const std::string name = ascii_lower(frame.name);
      if (name.find("extra") != std::string::npos) state.selection.extras.push_back(name);
    }
  }

  try {
    const auto bytes = read_file(texture_file);
    if (state.selection.active_txd == state.selection.current_txd.get()) state.selection.active_txd = nullptr;
    state.selection.current_txd.reset();
    const std::string dictionary_name = (context.temp_folder / (model_name + ".txd")).string();
    state.selection.current_txd = std::make_shared<TextureDictionary>(
        std::span<const std::uint8_t>(bytes), dictionary_name, context.txd_report, context.compressed_textures);
    state.selection.active_txd = state.selection.current_txd.get();
  } catch (const std::exception& e) {
    return notice(state, SelectionStatus::stopped, txd_name + ".txd could not be read: " + e.what());
  }
  // A dictionary that broke off part way still gives the textures before
  // the fault; the model is shown, and the notice says why some are absent.
  if (!state.selection.current_txd->error.empty()) {
    state.selection.notice = txd_name + ".txd could not be read: " + state.selection.current_txd->error;
  } else if (state.selection.current_txd->textures.empty()) {
    state.selection.notice = txd_name + ".txd holds no textures";
  }

  return car_selection(state, context, kind, ide);
}

// The car's facts, colours and handling flags (cars list only).
SelectionResult car_selection(CatalogueState& state, const EngineContext& context, ListKind kind,
                              const FieldList& ide) {
  if (kind != ListKind::cars) return {SelectionStatus::loaded, state.selection.notice};

  car_facts(state.selection.facts, state.catalogue.game_kind, ide);
  car_colours(state, ide.fieldstr(1));
  try {
    handling_flags(state.selection.facts, state.catalogue.game_kind, find_handling_line(context.game, ide.fieldstr(4)));
  } catch (const std::exception& e) {
    return {SelectionStatus::stopped, std::string("handling: ") + e.what()};
  }
  return {SelectionStatus::loaded, state.selection.notice};
}

}  // namespace

std::string archive_problem(const CatalogueState& state, const GameFolder& game) {
  if (state.catalogue.archive) return {};
  if (!game.exists(kImgPath)) return "models\\gta3.img is missing";
  return "models\\gta3.img could not be opened";
}

std::optional<std::size_t> imgfind(const CatalogueState& state, std::string_view name) {
  if (!state.catalogue.archive) return std::nullopt;
  return state.catalogue.archive->find(name);
}

std::size_t export_entry(const CatalogueState& state, std::string_view entry_name, const fs::path& dest) {
  const auto index = imgfind(state, entry_name);
  if (!index) throw CatalogueError(std::string(entry_name) + " is not in models\\gta3.img");
  if (!state.catalogue.archive || *index >= state.catalogue.archive->count()) {
    throw CatalogueError("the archive models\\gta3.img is not open");
  }
  // A file left by an earlier export must never pass for this one.
  std::error_code removed;
  fs::remove(dest, removed);
  try {
    state.catalogue.archive->export_to(*index, dest);
  } catch (const std::exception& e) {
    throw CatalogueError(e.what());
  }
  // An export that leaves nothing to read is as bad as one that fails.
  std::error_code ec;
  const auto size = fs::file_size(dest, ec);
  if (ec || size == 0) {
    throw CatalogueError("exporting " + std::string(entry_name) + " left no data in " + dest.string());
  }
  return *index;
}

std::string entry_caption(std::string_view model_id, std::string_view model_name) {
  std::string caption(model_name);
  if (!caption.empty() && caption[0] >= 'a' && caption[0] <= 'z') {
    caption[0] = static_cast<char>(caption[0] - 'a' + 'A');
  }
  caption += " (";
  caption += model_id;
  caption += ")";
  return caption;
}

std::string entry_model_name(std::string_view line) { return FieldList(line).fieldstr(1); }

SelectionResult select_entry(CatalogueState& state, const EngineContext& context, ListKind list, SelectionLoad load) {
  if (state.selected(list) == nullptr) return {SelectionStatus::no_entry, {}};
  LoadingFlag loading(state);
  try {
    return run_selection(state, context, list, load);
  } catch (const std::exception& e) {
    // Any other failure ends the selection with what was set so far.
    return {SelectionStatus::stopped, e.what()};
  }
}

SelectionResult click_entry(CatalogueState& state, const EngineContext& context, ListKind list, int index) {
  const bool inside = index >= 0 && index < static_cast<int>(state.catalogue.lines(list).size());
  state.selection.line(list) = inside ? index : -1;
  return select_entry(state, context, list);
}

SelectionResult show_list(CatalogueState& state, const EngineContext& context, ListKind list, SelectionLoad load) {
  state.selection.shown_list = list;
  state.selection.line(list) = state.catalogue.lines(list).empty() ? -1 : 0;
  SelectionResult result = select_entry(state, context, list, load);
  if (list != ListKind::peds) {
    state.selection.active_list = state.selection.shows(ListKind::cars) ? ListKind::cars : ListKind::weap;
  }
  return result;
}

SelectionResult find_in_list(CatalogueState& state, const EngineContext& context, std::string_view text) {
  if (text.empty()) return {SelectionStatus::no_entry, {}};
  const ListKind kind = state.selection.shows(ListKind::cars) ? ListKind::cars : ListKind::weap;
  const std::vector<std::string>& lines = state.catalogue.lines(kind);
  const std::string needle = ascii_lower(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (ascii_lower(entry_model_name(lines[i])).find(needle) != std::string::npos) {
      state.selection.line(kind) = static_cast<int>(i);
      return select_entry(state, context, kind);
    }
  }
  return {SelectionStatus::no_entry, {}};
}

void colour_pick(CatalogueState& state) {
  const Tcarcolsfile& table = state.catalogue.car_colours;
  PickedColours& colours = state.selection.colours;
  if (colours.car < 0 || colours.car >= table.car_count()) {
    // A car without colours is white; the overrides still apply.
    colours.primary = kWhite;
    colours.secondary = kWhite;
  } else {
    const Tcarcolored& car = table.cars[static_cast<std::size_t>(colours.car)];
    // A set the line did not fill reads as indices 0.
    std::array<std::int32_t, 4> set{};
    if (colours.set >= 0 && colours.set < static_cast<int>(car.sets.size()))
      set = car.sets[static_cast<std::size_t>(colours.set)];
    colours.primary = table.colour_at(set[0]);
    colours.secondary = table.colour_at(set[1]);
    colours.third = table.colour_at(set[2]);
  }
  if (colours.overrides.override_primary) colours.primary = colours.overrides.primary;
  if (colours.overrides.override_secondary) colours.secondary = colours.overrides.secondary;
}

}  // namespace torq::catalogue
