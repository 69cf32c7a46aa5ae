#include "torq/catalogue/reload.h"

#include <algorithm>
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

void fill_lists(CatalogueState& state) {
  const Tdefaultidefile& ide = state.catalogue.ide;
  auto texts = [](const std::vector<Tideline>& table) {
    std::vector<std::string> out;
    out.reserve(table.size());
    for (const Tideline& line : table) out.push_back(line.text);
    return out;
  };
  state.catalogue.car_lines = texts(ide.cars);
  state.catalogue.weap_lines = texts(ide.weap);
  std::reverse(state.catalogue.weap_lines.begin(), state.catalogue.weap_lines.end());
  state.catalogue.ped_lines = texts(ide.peds);
  state.catalogue.ideobjs = texts(ide.objs);
  // The lists were emptied and refilled: nothing is selected until the
  // remembered positions are put back.
  state.selection.cars_line = -1;
  state.selection.weap_line = -1;
  state.selection.peds_line = -1;
}

std::shared_ptr<const TextureDictionary> decode_dictionary(const std::vector<std::uint8_t>& bytes,
                                                           const std::string& name, const EngineContext& context) {
  return std::make_shared<TextureDictionary>(std::span<const std::uint8_t>(bytes), name, context.txd_report,
                                             context.compressed_textures);
}

// Replaces a generic dictionary; texture look-ups that were switched to the
// old one go back to the selected entry's dictionary.
void replace_dictionary(CatalogueState& state, std::shared_ptr<const TextureDictionary>& slot,
                        std::shared_ptr<const TextureDictionary> fresh) {
  if (slot && state.selection.active_txd == slot.get()) state.selection.active_txd = state.selection.current_txd.get();
  slot = std::move(fresh);
}

void load_generic_models(CatalogueState& state, const EngineContext& context) {
  const GameFolder& game = context.game;

  // Generic wheels: a new reader every time; a wheel model that cannot be
  // read ends the reload with the reader empty.
  const auto wheels = std::make_shared<DffModel>();
  state.catalogue.wheels_dff = wheels;
  {
    const fs::path path = game.resolve(kWheelsDffPath);
    const auto bytes = read_or_fail(path);
    try {
      wheels->loadfrombuffer(bytes);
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
    replace_dictionary(state, state.catalogue.wheels_txd, decode_dictionary(bytes, "wheels.txd", context));
  }

  // The shared vehicle dictionary exists in San Andreas only; without it
  // the one of an earlier load stays.
  const auto vehicle_txd = game.find(kVehicleTxdPath);
  state.catalogue.has_vehicle_txd = vehicle_txd.has_value();
  if (vehicle_txd) {
    const auto bytes = read_or_fail(*vehicle_txd);
    replace_dictionary(state, state.catalogue.vehicle_txd, decode_dictionary(bytes, "vehicle.txd", context));
  }
}

}  // namespace

DetachedReload::DetachedReload(const CatalogueState& state) : copy_(state) {}

DetachedReload::~DetachedReload() = default;

ReloadReport DetachedReload::run(const EngineContext& context, const ProgressSink& sink) {
  return reload_catalogue(copy_, context, sink);
}

void DetachedReload::take_into(CatalogueState& state) { state = std::move(copy_); }

void load_archive_directory(CatalogueState& state, const GameFolder& game) {
  state.catalogue.archive.reset();
  state.catalogue.archive = std::make_shared<img::ImgArchive>(img::ImgArchive::open(game.resolve(kImgPath)));
}

ReloadReport reload_catalogue(CatalogueState& state, const EngineContext& context, const ProgressSink& sink) {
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
    for (const std::string& w : state.catalogue.archive->warnings()) warn(w);
  } catch (const std::exception& e) {
    // Without the archive the lists still load; selections then report
    // their entries missing.
    warn(e.what());
  }

  // The selected positions, put back at the end.
  const int cars_position = state.selection.cars_line;
  const int weap_position = state.selection.weap_line;

  step("catalogue", 1);
  {
    // The catalogue file, its sections, the lists and carcols.dat,
    // with the merged file removed on the way out.
    MergedIdeRemover remover(game.resolve(kMergedIdePath));
    const fs::path catalogue_path = choose_catalogue(game);
    state.catalogue.ide.path = catalogue_path.string();
    const auto lines = read_lines_or_fail(catalogue_path);
    parse_ide_catalogue(lines, state.catalogue.ide);
    fill_lists(state);
    state.catalogue.car_colours = parse_carcols(read_lines_or_fail(game.resolve(kCarcolsPath)));
  }

  // Generic wheels and dictionaries.
  step("generic models", 2);
  load_generic_models(state, context);

  // Positions back (a position past the new end selects nothing), then
  // the visible lists load their selected entries again.
  const auto put_back = [&state](ListKind kind, int position) {
    const bool inside = position >= 0 && position < static_cast<int>(state.catalogue.lines(kind).size());
    state.selection.line(kind) = inside ? position : -1;
  };
  put_back(ListKind::cars, cars_position);
  put_back(ListKind::weap, weap_position);
  step("selection", 3);
  if (state.selection.shows(ListKind::cars)) report.selections.push_back(select_entry(state, context, ListKind::cars));
  const bool must_end = !report.selections.empty() && report.selections.back().must_end_program();
  if (state.selection.shows(ListKind::weap) && !must_end) {
    report.selections.push_back(select_entry(state, context, ListKind::weap));
  }
  step("done", kSteps);
  return report;
}

}  // namespace torq::catalogue
