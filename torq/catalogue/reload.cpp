#include "torq/catalogue/reload.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <system_error>

#include "torq/archive/img_archive.h"
#include "torq/catalogue/selection.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/formats/txd_reader.h"
#include "torq/formats/dff_reader.h"

namespace torq::catalogue {

namespace {

[[noreturn]] void cannot_open(const fs::path& path) { throw CatalogueError("Cannot open file " + path.string()); }

std::vector<std::uint8_t> read_or_fail(const fs::path& path) {
  try {
    return read_file(path);
  } catch (const FileError&) {
    cannot_open(path);
  }
}

std::vector<std::string> read_lines_or_fail(const fs::path& path) {
  const auto bytes = read_or_fail(path);
  return split_lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Deletes data\TORQ.ide when the catalogue steps are over, also when one of
// them throws: the merged file never stays behind.
class MergedIdeRemover {
 public:
  explicit MergedIdeRemover(fs::path path) : path_(std::move(path)) {}
  ~MergedIdeRemover() {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  MergedIdeRemover(const MergedIdeRemover&) = delete;
  MergedIdeRemover& operator=(const MergedIdeRemover&) = delete;

 private:
  fs::path path_;
};

// The catalogue file: TORQ.ide merged from default.ide, vehicles.ide and
// peds.ide (bytes joined as they are) when vehicles.ide exists, otherwise
// default.ide itself.
fs::path choose_catalogue(const GameFolder& game) {
  if (!game.exists(kVehiclesIdePath)) return game.resolve(kDefaultIdePath);
  std::vector<std::uint8_t> merged;
  for (const char* part : {kDefaultIdePath, kVehiclesIdePath, kPedsIdePath}) {
    const auto bytes = read_or_fail(game.resolve(part));
    merged.insert(merged.end(), bytes.begin(), bytes.end());
  }
  const fs::path target = game.resolve(kMergedIdePath);
  try {
    // A scratch file, deleted again within this reload.
    write_file_atomic(target, std::span<const std::uint8_t>(merged), Flush::none);
  } catch (const FileError&) {
    cannot_open(target);
  }
  return target;
}

void fill_lists(TorqState& state) {
  const Tdefaultidefile& ide = state.ide_catalogue;
  auto texts = [](const std::vector<Tideline>& table) {
    std::vector<std::string> out;
    out.reserve(table.size());
    for (const Tideline& line : table) out.push_back(line.text);
    return out;
  };
  state.box_cars.items = texts(ide.cars);
  state.box_weap.items = texts(ide.weap);
  std::reverse(state.box_weap.items.begin(), state.box_weap.items.end());
  state.box_peds.items = texts(ide.peds);
  state.ideobjs = texts(ide.objs);
  // The lists were emptied and refilled: nothing is selected until the
  // remembered positions are put back.
  state.box_cars.item_index = -1;
  state.box_weap.item_index = -1;
  state.box_peds.item_index = -1;
}

std::unique_ptr<TextureDictionary> decode_dictionary(const std::vector<std::uint8_t>& bytes, const std::string& name,
                                                     const EngineContext& context) {
  return std::make_unique<TextureDictionary>(std::span<const std::uint8_t>(bytes), name, context.txd_report,
                                             context.compressed_textures);
}

// Replaces a generic dictionary; texture look-ups that were switched to the
// old one go back to the selected entry's dictionary.
void replace_dictionary(TorqState& state, std::unique_ptr<TextureDictionary>& slot,
                        std::unique_ptr<TextureDictionary> fresh) {
  if (slot && state.active_txd == slot.get()) state.active_txd = state.current_txd.get();
  slot = std::move(fresh);
}

void load_generic_models(TorqState& state, const EngineContext& context) {
  const GameFolder& game = context.game;

  // Generic wheels: a new reader every time; a wheel model that cannot be
  // read ends the reload with the reader empty.
  if (state.wheels_dff) state.wheels_dff->clearmodel();
  state.wheels_dff = std::make_unique<DffModel>();
  {
    const fs::path path = game.resolve(kWheelsDffPath);
    const auto bytes = read_or_fail(path);
    try {
      state.wheels_dff->loadfrombuffer(bytes);
    } catch (const std::exception& e) {
      throw CatalogueError(path.string() + ": " + e.what());
    }
  }

  // Wheel textures, with misc.txd standing in for a missing wheels.txd.
  {
    std::vector<std::uint8_t> bytes;
    try {
      bytes = read_file(game.resolve(kWheelsTxdPath));
    } catch (const FileError&) {
      bytes = read_or_fail(game.resolve(kMiscTxdPath));
    }
    replace_dictionary(state, state.wheels_txd, decode_dictionary(bytes, "wheels.txd", context));
  }

  // The shared vehicle dictionary exists in San Andreas only; without it
  // the one of an earlier load stays.
  const auto vehicle_txd = game.find(kVehicleTxdPath);
  state.has_vehicle_txd = vehicle_txd.has_value();
  if (vehicle_txd) {
    const auto bytes = read_or_fail(*vehicle_txd);
    replace_dictionary(state, state.vehicle_txd, decode_dictionary(bytes, "vehicle.txd", context));
  }
}

}  // namespace

namespace {

// Marks of the stand-ins: a frame-name counter no model reaches (clearing
// a model keeps it) and a dictionary name no file has.
constexpr std::int32_t kStandInCounter = std::numeric_limits<std::int32_t>::min();
constexpr const char* kStandInName = "\x01stand-in";

std::unique_ptr<DffModel> stand_in(const std::unique_ptr<DffModel>& original) {
  if (!original) return nullptr;
  auto model = std::make_unique<DffModel>();
  model->frame_name_counter = kStandInCounter;
  return model;
}

std::unique_ptr<TextureDictionary> stand_in(const std::unique_ptr<TextureDictionary>& original) {
  if (!original) return nullptr;
  auto dictionary = std::make_unique<TextureDictionary>(std::span<const std::uint8_t>(), "");
  dictionary->name = kStandInName;
  return dictionary;
}

bool is_stand_in(const std::unique_ptr<DffModel>& slot) { return slot && slot->frame_name_counter == kStandInCounter; }

bool is_stand_in(const std::unique_ptr<TextureDictionary>& slot) { return slot && slot->name == kStandInName; }

// The state's object back in the copy's slot where the stand-in is still
// there (the reload left that slot alone).
template <typename T>
void keep_unreplaced(std::unique_ptr<T>& state_slot, std::unique_ptr<T>& copy_slot) {
  if (is_stand_in(copy_slot)) copy_slot = std::move(state_slot);
}

}  // namespace

DetachedReload::DetachedReload(const TorqState& state) {
  TorqState& c = copy_;
  c.game_kind = state.game_kind;
  c.ide_catalogue = state.ide_catalogue;
  c.car_colours = state.car_colours;
  c.has_vehicle_txd = state.has_vehicle_txd;
  c.img_archive = state.img_archive;
  c.box_cars = state.box_cars;
  c.box_weap = state.box_weap;
  c.box_peds = state.box_peds;
  c.ideobjs = state.ideobjs;
  c.model_loading = state.model_loading;
  c.model_id = state.model_id;
  c.wheel_model_id = state.wheel_model_id;
  c.wheel_scale = state.wheel_scale;
  c.is_heli = state.is_heli;
  c.is_plane = state.is_plane;
  c.primary_colour = state.primary_colour;
  c.secondary_colour = state.secondary_colour;
  c.third_colour = state.third_colour;
  c.bonnet_flag = state.bonnet_flag;
  c.boot_flag = state.boot_flag;
  c.susp_lower_limit = state.susp_lower_limit;
  c.active_list = state.active_list;
  c.label_carname = state.label_carname;
  c.selection_notice = state.selection_notice;
  c.box_extras = state.box_extras;
  c.colors_dat = state.colors_dat;
  c.colour_overrides = state.colour_overrides;

  c.wheels_dff = stand_in(state.wheels_dff);
  c.wheels_txd = stand_in(state.wheels_txd);
  c.vehicle_txd = stand_in(state.vehicle_txd);
  c.current_dff = stand_in(state.current_dff);
  c.current_txd = stand_in(state.current_txd);
  // Texture look-ups go to the same slot's object.
  c.active_txd = nullptr;
  if (state.active_txd == nullptr) return;
  if (state.active_txd == state.current_txd.get()) c.active_txd = c.current_txd.get();
  if (state.active_txd == state.wheels_txd.get()) c.active_txd = c.wheels_txd.get();
  if (state.active_txd == state.vehicle_txd.get()) c.active_txd = c.vehicle_txd.get();
}

DetachedReload::~DetachedReload() = default;

ReloadReport DetachedReload::run(const EngineContext& context, const ProgressSink& sink) {
  return reload_catalogue(copy_, context, sink);
}

void DetachedReload::take_into(TorqState& state) {
  TorqState& c = copy_;
  // Texture look-ups that go to a stand-in still in its slot go to the
  // state's object of that slot.
  for (auto [copy_slot, state_slot] :
       {std::pair{&c.current_txd, &state.current_txd}, std::pair{&c.wheels_txd, &state.wheels_txd},
        std::pair{&c.vehicle_txd, &state.vehicle_txd}}) {
    if (c.active_txd != nullptr && c.active_txd == copy_slot->get() && is_stand_in(*copy_slot)) {
      c.active_txd = state_slot->get();
    }
  }
  keep_unreplaced(state.wheels_dff, c.wheels_dff);
  keep_unreplaced(state.wheels_txd, c.wheels_txd);
  keep_unreplaced(state.vehicle_txd, c.vehicle_txd);
  keep_unreplaced(state.current_dff, c.current_dff);
  keep_unreplaced(state.current_txd, c.current_txd);
  state = std::move(c);
}

void load_archive_directory(TorqState& state, const GameFolder& game) {
  state.img_archive.reset();
  state.img_archive = std::make_shared<img::ImgArchive>(img::ImgArchive::open(game.resolve(kImgPath)));
}

ReloadReport reload_catalogue(TorqState& state, const EngineContext& context, const ProgressSink& sink) {
  ReloadReport report;
  const GameFolder& game = context.game;
  constexpr std::uint64_t kSteps = 4;
  const auto step = [&sink](std::string_view name, std::uint64_t done) { sink.step("reload", name, done, kSteps); };
  const auto warn = [&](const std::string& warning) {
    report.warnings.push_back(warning);
    sink.line(warning);
  };

  // The archive directory.
  step("archive", 0);
  try {
    load_archive_directory(state, game);
    for (const std::string& w : state.img_archive->warnings()) warn(w);
  } catch (const std::exception& e) {
    // Without the archive the lists still load; selections then report
    // their entries missing.
    warn(e.what());
  }

  // The selected positions, put back at the end.
  const int cars_position = state.box_cars.item_index;
  const int weap_position = state.box_weap.item_index;

  step("catalogue", 1);
  {
    // The catalogue file, its sections, the lists and carcols.dat,
    // with the merged file removed on the way out.
    MergedIdeRemover remover(game.resolve(kMergedIdePath));
    const fs::path catalogue_path = choose_catalogue(game);
    state.ide_catalogue.path = catalogue_path.string();
    const auto lines = read_lines_or_fail(catalogue_path);
    parse_ide_catalogue(lines, state.ide_catalogue);
    fill_lists(state);
    state.car_colours = parse_carcols(read_lines_or_fail(game.resolve(kCarcolsPath)));
  }

  // Generic wheels and dictionaries.
  step("generic models", 2);
  load_generic_models(state, context);

  // Positions back (a position past the new end selects nothing), then
  // the visible lists load their selected entries again.
  auto put_back = [](TListBox& list, int position) {
    list.item_index = position >= 0 && position < static_cast<int>(list.items.size()) ? position : -1;
  };
  put_back(state.box_cars, cars_position);
  put_back(state.box_weap, weap_position);
  step("selection", 3);
  if (state.box_cars.visible) report.selections.push_back(select_entry(state, context, ListKind::cars));
  const bool must_end = !report.selections.empty() && report.selections.back().must_end_program();
  if (state.box_weap.visible && !must_end) {
    report.selections.push_back(select_entry(state, context, ListKind::weap));
  }
  step("done", kSteps);
  return report;
}

}  // namespace torq::catalogue
