// The catalogue reload on small game folders of the three games.
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "torq/archive/img_archive.h"
#include "torq/catalogue/reload.h"
#include "torq/testsupport/img_fixture.h"
#include "torq/catalogue/selection.h"
#include "torq/core/text.h"
#include "torq/formats/txd_reader.h"
#include "torq/formats/dff_reader.h"

namespace torq::catalogue {
namespace {

using cattest::crlf;
using cattest::Env;
using cattest::MiniGame;
using cattest::model_entries;

// Substring check used on the error texts below, which are compared by parts rather than in full.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A GTA III folder where every list comes from the single default.ide; the cheetah line ends in a
// "# fast" comment that the reload must cut off.
MiniGame gta3_game() {
  MiniGame g;
  g.game_kind = kGta3;
  g.default_ide = crlf({
      "# test catalogue",
      "objs",
      "250, wheel_rim, generic, 1, 20, 0",
      "end",
      "cars",
      "90, landstal, landstal, car, LANDSTAL, LANDSTK, richfamily, 10, 7, 0, 250, 0.8",
      "105, cheetah, cheetah, car, CHEETAH, CHEETAH, executive, 10, 7, 0, 250, 0.7  # fast",
      "end",
      "peds",
      "7, male01, male01, CIVMALE, STAT_STREET_GUY, man, 03, 0, null, 4, 3",
      "end",
      "weap",
      "171, ak47, ak47, ak47, 1, 50, 0",
      "172, bat, bat, bat, 1, 50, 0",
      "173, colt45, colt45, colt45, 1, 30, 0",
      "end",
  });
  // Two colours in the col section and one car entry, which gives the colour count of 2 and the
  // index 0 checked below.
  g.carcols = crlf({"col", "0,0,0", "245,245,245", "end", "car", "landstal,0,1", "end"});
  g.handling = crlf({cattest::handling_line("LANDSTAL", {}), cattest::handling_line("CHEETAH", {})});
  // The archive holds exactly these entries in this order, and the reload is expected to list them
  // back the same way.
  g.archive = model_entries({"landstal", "cheetah", "ak47", "bat", "colt45", "male01"});
  return g;
}

// A San Andreas folder whose IDE data is split across default.ide, vehicles.ide and peds.ide, with
// a vehicle.txd in the generic models.
MiniGame sa_game() {
  MiniGame g;
  g.game_kind = kSanAndreas;
  // No line break at the end: the merged catalogue runs it into the first
  // line of vehicles.ide.
  g.default_ide =
      "objs\r\n1000, wheel_sr6, generic, 50, 0\r\nend\r\nweap\r\n346, colt45, colt45, colt45, 1, 30, 0\r\nend";
  // The leading empty string makes vehicles.ide start with an empty line, which meets the
  // unterminated "end" of default.ide in the merged file.
  g.vehicles_ide = crlf({
      "",
      "cars",
      "400, landstal, landstal, car, LANDSTAL, LANDSTK, null, normal, 10, 0, 0, -1, 0.768, 0.768, -1",
      "487, maverick, maverick, HELI, MAVERICK, MAVERIC, null, ignore, 1, 0, 0, -1, 1.0, 1.0, -1",
      "end",
  });
  g.peds_ide = crlf({"peds", "7, male01, male01, CIVMALE, STAT_STREET_GUY, man, 1FF, 0, null, 4,3", "end"});
  // A car4 section, whose sets have four colour indices, instead of the two-index car section of
  // GTA III.
  g.carcols = crlf({"col", "0,0,0", "end", "car4", "landstal,0,0,0,0", "end"});
  g.handling = crlf({cattest::handling_line("LANDSTAL", {}), cattest::handling_line("MAVERICK", {})});
  g.archive = model_entries({"landstal", "maverick", "colt45", "male01"});
  // Asks for a vehicle.txd so that has_vehicle_txd and vehicle_txd can be checked after a San
  // Andreas reload.
  g.vehicle_txd = true;
  return g;
}

// Entry names in archive order, for comparing with what the reloaded archive lists.
std::vector<std::string> names_of(const std::vector<testsupport::ImgEntryDesc>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// GTA III reads default.ide in place, and a TORQ.ide found in the folder is deleted even though
// this game never writes one.
TEST(Reload, Gta3FolderReadsDefaultIdeItselfAndFillsEveryList) {
  Env env;
  MiniGame g = gta3_game();
  cattest::write_mini_game(env.root(), g);
  // A merged file left over from elsewhere goes too, even when none is made.
  write_file_atomic(env.root() / "data" / "TORQ.ide", std::string_view("cars\r\n"));

  CatalogueState state;
  // The game kind has to be set before the reload because it decides which IDE files are read and
  // whether they are merged.
  state.catalogue.game_kind = kGta3;
  const ReloadReport report = reload_catalogue(state, env.context());

  EXPECT_TRUE(report.warnings.empty());
  EXPECT_TRUE(report.selections.empty()) << "no list is shown yet";
  // Comparing whole vectors also checks that the reloaded archive keeps the entry order that was
  // written.
  EXPECT_EQ(cattest::archive_names(state), names_of(g.archive));
  ASSERT_TRUE(state.catalogue.archive);
  EXPECT_EQ(fs::path(state.catalogue.ide.path).filename(), "default.ide");
  EXPECT_FALSE(fs::exists(env.root() / "data" / "TORQ.ide"));

  // The cheetah line keeps its two spaces before "#": the comment is cut off at the sign, but the
  // blanks before it stay.
  EXPECT_EQ(
      state.catalogue.car_lines,
      (std::vector<std::string>{"90, landstal, landstal, car, LANDSTAL, LANDSTK, richfamily, 10, 7, 0, 250, 0.8",
                                "105, cheetah, cheetah, car, CHEETAH, CHEETAH, executive, 10, 7, 0, 250, 0.7  "}));
  // Weapons come last line first.
  EXPECT_EQ(state.catalogue.weap_lines,
            (std::vector<std::string>{"173, colt45, colt45, colt45, 1, 30, 0", "172, bat, bat, bat, 1, 50, 0",
                                      "171, ak47, ak47, ak47, 1, 50, 0"}));
  // The index is the zero-based line in default.ide: "# test catalogue" is 0, "weap" is 11 and
  // ak47 is 12. So the first parsed weapon is ak47, even though weap_lines shows colt45 first.
  EXPECT_EQ(state.catalogue.ide.weap.front().index, 12);
  EXPECT_EQ(state.catalogue.ped_lines.size(), 1u);
  // The objs section goes to ideobjs as raw lines, one per record.
  EXPECT_EQ(state.catalogue.ideobjs, (std::vector<std::string>{"250, wheel_rim, generic, 1, 20, 0"}));

  EXPECT_EQ(state.catalogue.car_colours.colour_count(), 2);
  // The name is looked up without regard to letter case and yields the first car entry, 0.
  EXPECT_EQ(findcarcols(state.catalogue.car_colours, "LandStal"), 0);

  // The wheel model is read from the generic models folder; its one clump carries three frames.
  ASSERT_TRUE(state.catalogue.wheels_dff);
  ASSERT_EQ(state.catalogue.wheels_dff->clumps.size(), 1u);
  EXPECT_EQ(state.catalogue.wheels_dff->clumps[0].frame_list.frames.size(), 3u);
  ASSERT_TRUE(state.catalogue.wheels_txd);
  EXPECT_TRUE(state.catalogue.wheels_txd->findtexture("WHEEL_RIM").has_value());
  // A GTA III reload leaves both vehicle-dictionary fields empty, because vehicle_txd is not
  // requested in gta3_game.
  EXPECT_FALSE(state.catalogue.has_vehicle_txd);
  EXPECT_FALSE(state.catalogue.vehicle_txd);
}

// San Andreas writes the merged TORQ.ide, reads the lists from it and deletes it before the reload
// returns.
TEST(Reload, SanAndreasMergesTheThreeIdeFilesIntoTorqIdeAndDeletesIt) {
  Env env;
  cattest::write_mini_game(env.root(), sa_game());
  CatalogueState state;
  state.catalogue.game_kind = kSanAndreas;
  reload_catalogue(state, env.context());

  // ide.path still names the merged file after the file itself is gone.
  EXPECT_EQ(fs::path(state.catalogue.ide.path).filename(), "TORQ.ide");
  EXPECT_FALSE(fs::exists(env.root() / "data" / "TORQ.ide"));
  // "end" of default.ide ran into the empty first line of vehicles.ide, so
  // the merged file has one line less than the three files together.
  ASSERT_EQ(state.catalogue.ide.cars.size(), 2u);
  // Counting the merged lines gives index 7. default.ide supplies objs, wheel_sr6, end, weap and
  // colt45 at 0 to 4, and "end" joined with the empty line at 5. Then come "cars" at 6 and
  // landstal at 7.
  EXPECT_EQ(state.catalogue.ide.cars[0].index, 7);
  // entry_model_name returns field 1 of the stored line, so the second car is the maverick from
  // vehicles.ide.
  EXPECT_EQ(entry_model_name(state.catalogue.car_lines[1]), "maverick");
  EXPECT_EQ(state.catalogue.weap_lines.size(), 1u);
  ASSERT_EQ(state.catalogue.ped_lines.size(), 1u);
  // After maverick (8) and "end" (9), peds.ide adds "peds" at 10 and male01 at 11, so peds.ide is
  // merged after vehicles.ide.
  EXPECT_EQ(state.catalogue.ide.peds[0].index, 11);
  EXPECT_TRUE(state.catalogue.has_vehicle_txd);
  ASSERT_TRUE(state.catalogue.vehicle_txd);
  // The San Andreas vehicle dictionary is loaded and searchable by texture name.
  EXPECT_TRUE(state.catalogue.vehicle_txd->findtexture("VehicleLights128").has_value());
}

TEST(Reload, TheMergedFileNeverStaysBehind) {
  // carcols.dat is read while TORQ.ide exists; its absence ends the reload.
  Env env;
  MiniGame g = sa_game();
  // With no carcols text, the folder gets no carcols.dat, so the reload throws after the merged
  // file was written.
  g.carcols.reset();
  cattest::write_mini_game(env.root(), g);
  CatalogueState state;
  state.catalogue.game_kind = kSanAndreas;
  // A marker entry in the old colour table, to show that a failed carcols read does not replace
  // the table.
  state.catalogue.car_colours.colours.push_back(0x123456);
  try {
    reload_catalogue(state, env.context());
    FAIL() << "a missing carcols.dat must end the reload";
  } catch (const CatalogueError& e) {
    EXPECT_TRUE(contains(e.what(), "Cannot open file ")) << e.what();
    EXPECT_TRUE(contains(e.what(), "carcols.dat")) << e.what();
  }
  // The merged file is removed on the error path too, not only when the reload completes.
  EXPECT_FALSE(fs::exists(env.root() / "data" / "TORQ.ide"));
  // What the earlier steps built stays; the colour table is the old one.
  EXPECT_EQ(state.catalogue.car_lines.size(), 2u);
  EXPECT_EQ(state.catalogue.car_colours.colours, std::vector<std::uint32_t>{0x123456});
  // The wheel model is read after carcols.dat, so it is still absent when carcols.dat is missing.
  EXPECT_FALSE(state.catalogue.wheels_dff);
}

// Each case takes one file out of a San Andreas folder. lists_filled records whether the IDE step
// came before the failing read, and wheels_loaded whether wheels.dff was read before it. Taken
// together, the cases give the order IDE files, carcols.dat, wheels.dff, wheel textures.
TEST(Reload, AMissingFileEndsTheReloadNamingTheFile) {
  struct Case {
    const char* what;
    void (*change)(MiniGame&);
    const char* file;
    bool lists_filled;
    bool wheels_loaded;
  };
  const Case cases[] = {
      {"default.ide", [](MiniGame& g) { g.default_ide.clear(); }, "default.ide", false, false},
      {"peds.ide partner", [](MiniGame& g) { g.peds_ide.reset(); }, "peds.ide", false, false},
      {"carcols.dat", [](MiniGame& g) { g.carcols.reset(); }, "carcols.dat", true, false},
      {"wheels.dff", [](MiniGame& g) { g.wheels_dff = false; }, "wheels.dff", true, false},
      {"both wheel dictionaries", [](MiniGame& g) { g.wheels_txd = false; }, "misc.txd", true, true},
  };
  for (const auto& c : cases) {
    Env env;
    MiniGame g = sa_game();
    c.change(g);
    cattest::write_mini_game(env.root(), g);
    // The cleared text is not relied on alone: the file is deleted so that the reload finds no
    // default.ide at all.
    if (std::string(c.what) == "default.ide") fs::remove(env.root() / "data" / "default.ide");
    CatalogueState state;
    state.catalogue.game_kind = kSanAndreas;
    try {
      reload_catalogue(state, env.context());
      ADD_FAILURE() << c.what << ": the reload went on";
    } catch (const CatalogueError& e) {
      const std::string message = e.what();
      // rfind from position 0 tests that the message starts with the prefix.
      EXPECT_EQ(message.rfind("Cannot open file ", 0), 0u) << message;
      EXPECT_TRUE(contains(message, c.file)) << message;
    }
    EXPECT_FALSE(fs::exists(env.root() / "data" / "TORQ.ide")) << c.what;
    // The archive is opened before any data file is read, so all eight entries, two per model of
    // sa_game, are there whichever file is missing.
    EXPECT_EQ(cattest::archive_names(state).size(), 8u) << c.what << ": the archive step ran before";
    EXPECT_EQ(!state.catalogue.car_lines.empty(), c.lists_filled) << c.what;
    // Only the wheel-texture case gets a loaded wheel model, because only there does wheels.dff
    // exist and get read before the failing read.
    EXPECT_EQ(state.catalogue.wheels_dff && !state.catalogue.wheels_dff->clumps.empty(), c.wheels_loaded) << c.what;
    // None of the cases reaches the point where the wheel dictionary is set.
    EXPECT_FALSE(state.catalogue.wheels_txd) << c.what;
  }
}

// With no wheel dictionary, misc.txd is loaded into wheels_txd in its place.
TEST(Reload, MiscTxdStandsInForMissingWheelTextures) {
  Env env;
  MiniGame g = gta3_game();
  g.wheels_txd = false;
  g.misc_txd = true;
  cattest::write_mini_game(env.root(), g);
  CatalogueState state;
  state.catalogue.game_kind = kGta3;
  reload_catalogue(state, env.context());
  ASSERT_TRUE(state.catalogue.wheels_txd);
  EXPECT_EQ(state.catalogue.wheels_txd->textures.size(), 2u);
  EXPECT_TRUE(state.catalogue.wheels_txd->findtexture("misc_b").has_value());
}

// The data and model paths are renamed to other letter cases; on a file system that tells case
// apart, the reload must still find them all.
TEST(Reload, PathsAreFoundWhateverTheirLetterCase) {
  Env env;
  MiniGame g = gta3_game();
  cattest::write_mini_game(env.root(), g);
  fs::rename(env.root() / "data" / "default.ide", env.root() / "data" / "Default.IDE");
  fs::rename(env.root() / "data", env.root() / "DATA");
  fs::rename(env.root() / "models" / "gta3.img", env.root() / "models" / "GTA3.IMG");
  fs::rename(env.root() / "models" / "gta3.dir", env.root() / "models" / "GTA3.DIR");
  fs::rename(env.root() / "models" / "generic", env.root() / "models" / "Generic");
  CatalogueState state;
  state.catalogue.game_kind = kGta3;
  const ReloadReport report = reload_catalogue(state, env.context());
  EXPECT_TRUE(report.warnings.empty());
  EXPECT_EQ(cattest::archive_names(state).size(), g.archive.size());
  EXPECT_EQ(state.catalogue.car_lines.size(), 2u);
  ASSERT_TRUE(state.catalogue.wheels_txd);
}

// With no archive file, the reload warns once and clears the archive, but it still reads the
// lists.
TEST(Reload, AnArchiveThatCannotBeOpenedLeavesAnEmptyDirectoryAndAWarning) {
  Env env;
  MiniGame g = gta3_game();
  g.write_archive = false;
  cattest::write_mini_game(env.root(), g);
  CatalogueState state;
  state.catalogue.game_kind = kGta3;
  // The archive of an earlier reload goes, whatever it held.
  const fs::path stale = env.temp_dir.path() / "stale.img";
  testsupport::write_img_v2(stale, {{"stale.dff", {1, 2, 3}}});
  state.catalogue.archive = std::make_shared<img::ImgArchive>(img::ImgArchive::open(stale));
  const ReloadReport report = reload_catalogue(state, env.context());
  ASSERT_EQ(report.warnings.size(), 1u);
  EXPECT_TRUE(cattest::archive_names(state).empty());
  EXPECT_FALSE(state.catalogue.archive);
  EXPECT_EQ(state.catalogue.car_lines.size(), 2u);
}

// The sink sees each step before the step runs, and the archive warning arrives as a line between
// the archive and catalogue steps.
TEST(Reload, SinkReceivesWarningsAndStepsWhileTheReloadRuns) {
  Env env;
  MiniGame g = gta3_game();
  g.write_archive = false;
  cattest::write_mini_game(env.root(), g);
  CatalogueState state;
  state.catalogue.game_kind = kGta3;
  state.selection.shown_list = ListKind::cars;
  state.selection.cars_line = 0;
  std::vector<std::string> events;
  ProgressSink sink;
  sink.on_line = [&](const std::string& line) {
    events.push_back("line");
    // Lines passed to the sink are never empty ones.
    EXPECT_FALSE(line.empty());
  };
  sink.on_step = [&](const ProgressStep& s) {
    EXPECT_EQ(s.operation, "reload");
    events.push_back(std::string(s.step) + " " + std::to_string(s.done) + "/" + std::to_string(s.total));
    // What the state holds when the step is reported: the steps before it
    // are done, the ones after it not yet.
    if (s.step == "generic models") {
      EXPECT_EQ(state.catalogue.car_lines.size(), 2u);
      EXPECT_FALSE(state.catalogue.wheels_dff);
    }
    if (s.step == "selection") {
      EXPECT_TRUE(state.catalogue.wheels_dff);
      // The caption is still empty at this point, because the step is reported before the
      // selection loads anything.
      EXPECT_EQ(state.selection.caption(), "");
    }
  };
  const ReloadReport report = reload_catalogue(state, env.context(), sink);
  // Steps are numbered done/total, starting at 0/4 before the first one and ending with done 4/4.
  const std::vector<std::string> expected = {"archive 0/4",        "line",          "catalogue 1/4",
                                             "generic models 2/4", "selection 3/4", "done 4/4"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(report.warnings.size(), 1u);
  // The selection at the end ran (and failed: there is no archive).
  ASSERT_EQ(report.selections.size(), 1u);
}

// The list positions of cars and weapons carry over a reload, the pedestrian position is reset,
// and the shown list is selected again.
TEST(Reload, ListPositionsSurviveAReloadAndTheShownListLoadsAgain) {
  Env env;
  MiniGame g = gta3_game();
  cattest::write_mini_game(env.root(), g);
  const EngineContext context = env.context();
  CatalogueState state;
  state.catalogue.game_kind = kGta3;
  reload_catalogue(state, context);
  ASSERT_EQ(show_list(state, context, ListKind::cars).status, SelectionStatus::loaded);
  state.selection.cars_line = 1;
  state.selection.weap_line = 2;
  state.selection.peds_line = 0;
  // The exported model file is deleted, so finding it again shows that the reload exported the
  // selected model once more.
  fs::remove(env.temp_dir.path() / kModelTempName);

  ReloadReport report = reload_catalogue(state, context);
  EXPECT_EQ(state.selection.cars_line, 1);
  EXPECT_EQ(state.selection.weap_line, 2);
  EXPECT_EQ(state.selection.peds_line, -1) << "the pedestrians list keeps no selection";
  ASSERT_EQ(report.selections.size(), 1u);
  EXPECT_EQ(report.selections[0].status, SelectionStatus::loaded);
  // cars_line 1 is the cheetah, the second car line.
  EXPECT_EQ(state.selection.caption(), "Cheetah (105)");
  EXPECT_TRUE(fs::exists(env.temp_dir.path() / kModelTempName));

  // A list that shrank below the position selects nothing.
  g.default_ide = crlf({"cars", "90, landstal, landstal, car, LANDSTAL, LANDSTK, richfamily, 10, 7, 0, 250, 0.8",
                        "weap", "171, ak47, ak47, ak47, 1, 50, 0"});
  cattest::write_mini_game(env.root(), g);
  report = reload_catalogue(state, context);
  EXPECT_EQ(state.selection.cars_line, -1);
  EXPECT_EQ(state.selection.weap_line, -1);
  ASSERT_EQ(report.selections.size(), 1u);
  // With nothing left at the shown position, the reselection reports no_entry.
  EXPECT_EQ(report.selections[0].status, SelectionStatus::no_entry);
}

TEST(Reload, WeaponsListShownReloadsTheSelectedWeapon) {
  Env env;
  cattest::write_mini_game(env.root(), gta3_game());
  const EngineContext context = env.context();
  CatalogueState state;
  state.catalogue.game_kind = kGta3;
  reload_catalogue(state, context);
  ASSERT_EQ(show_list(state, context, ListKind::weap).status, SelectionStatus::loaded);
  EXPECT_EQ(state.selection.caption(), "Colt45 (173)");
  state.selection.weap_line = 2;
  const ReloadReport report = reload_catalogue(state, context);
  ASSERT_EQ(report.selections.size(), 1u);
  EXPECT_EQ(report.selections[0].status, SelectionStatus::loaded);
  EXPECT_EQ(state.selection.caption(), "Ak47 (171)");
}

// The dictionary that look-ups point at is re-pointed at the selection's own dictionary, because
// the reload replaces the wheel dictionary it pointed at.
TEST(Reload, ReplacedGenericDictionariesAreNoLongerLookedUp) {
  Env env;
  cattest::write_mini_game(env.root(), sa_game());
  const EngineContext context = env.context();
  CatalogueState state;
  state.catalogue.game_kind = kSanAndreas;
  reload_catalogue(state, context);
  ASSERT_EQ(show_list(state, context, ListKind::cars).status, SelectionStatus::loaded);
  // The scene switches look-ups to the wheel textures while it draws them.
  state.selection.active_txd = state.catalogue.wheels_txd.get();
  reload_catalogue(state, context);
  EXPECT_EQ(state.selection.active_txd, state.selection.current_txd.get());
  ASSERT_TRUE(state.catalogue.wheels_txd);
  // The new wheel dictionary of sa_game holds one texture.
  EXPECT_EQ(state.catalogue.wheels_txd->textures.size(), 1u);
}

// What a reload leaves in a state, as text, for comparing two states.
std::string outcome(const CatalogueState& s) {
  // One name=value line per item, so a difference shows up as a readable line in the failure
  // output.
  std::string out;
  const auto add = [&out](const std::string& name, const std::string& value) { out += name + "=" + value + "\n"; };
  for (ListKind kind : {ListKind::cars, ListKind::weap, ListKind::peds}) {
    std::string items;
    // Each list becomes its lines joined by "|", followed by its position and whether it is the
    // shown list.
    for (const std::string& item : s.catalogue.lines(kind)) items += item + "|";
    add("list", items + " @" + std::to_string(s.selection.line(kind)) + (s.selection.shows(kind) ? " shown" : ""));
  }
  add("objs", std::to_string(s.catalogue.ideobjs.size()));
  add("archive", std::to_string(cattest::archive_names(s).size()));
  add("carcols", std::to_string(s.catalogue.car_colours.car_count()));
  add("wheels", s.catalogue.wheels_dff ? std::to_string(s.catalogue.wheels_dff->clumps.size()) : "none");
  add("wheels txd", s.catalogue.wheels_txd ? s.catalogue.wheels_txd->name : "none");
  add("vehicle txd", s.catalogue.vehicle_txd ? s.catalogue.vehicle_txd->name : "none");
  add("has vehicle txd", std::to_string(s.catalogue.has_vehicle_txd));
  add("model", s.selection.current_dff ? std::to_string(s.selection.current_dff->clumps.size()) : "none");
  add("model txd", s.selection.current_txd ? s.selection.current_txd->name : "none");
  // The active dictionary is described by which owned dictionary it points at, so that two states
  // with different objects can compare equal.
  const TextureDictionary* a = s.selection.active_txd;
  add("active", a == nullptr                         ? "none"
                : a == s.selection.current_txd.get() ? "current"
                : a == s.catalogue.wheels_txd.get()  ? "wheels"
                : a == s.catalogue.vehicle_txd.get() ? "vehicle"
                                                     : "elsewhere");
  add("caption", s.selection.caption() + " / " + s.selection.notice);
  add("colours", std::to_string(s.selection.colours.primary) + " " + std::to_string(s.selection.colours.secondary) +
                     " " + std::to_string(s.selection.colours.car) + " " + std::to_string(s.selection.colours.set));
  add("facts", std::to_string(s.selection.facts.model_id) + " " + std::to_string(s.selection.facts.wheel_scale) + " " +
                   std::to_string(s.selection.facts.boot_flag));
  add("loading", std::to_string(s.selection.model_loading));
  return out;
}

// The state's owned objects, by address.
std::vector<const void*> objects(const CatalogueState& s) {
  // The order matters: the checks at the end read index 2 as vehicle_txd and index 3 as
  // current_dff.
  return {s.catalogue.wheels_dff.get(),  s.catalogue.wheels_txd.get(),  s.catalogue.vehicle_txd.get(),
          s.selection.current_dff.get(), s.selection.current_txd.get(), s.selection.active_txd,
          s.catalogue.archive.get()};
}

// A DetachedReload works on a copy and leaves the state as it is until take_into. After take_into,
// the state, the error and the report must match reload_catalogue run on a twin state.
TEST(Reload, DetachedReloadLeavesWhatReloadCatalogueLeavesWithoutTouchingTheState) {
  struct Case {
    const char* what;
    ListKind shown;
    bool select;                // an entry of the shown list is selected
    bool wheels_active;         // look-ups switched to the wheel textures
    void (*change)(MiniGame&);  // the folder changed before the reload
  };
  const Case cases[] = {
      {"same folder, a car loaded", ListKind::cars, true, false, [](MiniGame&) {}},
      {"weapons shown", ListKind::weap, true, false, [](MiniGame&) {}},
      {"nothing selected: the model stays", ListKind::cars, false, false, [](MiniGame&) {}},
      {"wheel textures active", ListKind::cars, true, true, [](MiniGame&) {}},
      {"vehicle.txd gone: the old one stays", ListKind::cars, true, false, [](MiniGame& g) { g.vehicle_txd = false; }},
      {"carcols.dat gone: throws after the lists", ListKind::cars, true, false, [](MiniGame& g) { g.carcols.reset(); }},
      {"wheels.dff gone: throws with an empty wheel model", ListKind::cars, true, true,
       [](MiniGame& g) { g.wheels_dff = false; }},
      {"default.ide gone: throws before the lists", ListKind::cars, true, false,
       [](MiniGame& g) { g.default_ide.clear(); }},
      {"models gone from the archive", ListKind::cars, true, false,
       [](MiniGame& g) { g.archive = model_entries({"ak47"}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Env env;
    MiniGame g = sa_game();
    g.vehicle_txd = true;
    cattest::write_mini_game(env.root(), g);
    const EngineContext context = env.context();
    // Two states brought to the same point.
    CatalogueState plain;
    CatalogueState detached;
    // Both states take the same reload, show the same list and get the same selection and override
    // changes, so they start out equal.
    for (CatalogueState* s : {&plain, &detached}) {
      s->catalogue.game_kind = kSanAndreas;
      reload_catalogue(*s, context);
      show_list(*s, context, c.shown);
      if (!c.select) s->selection.line(c.shown) = -1;
      if (c.wheels_active) s->selection.active_txd = s->catalogue.wheels_txd.get();
      // A secondary override is set, so the comparison also covers whether the override survives a
      // reload.
      s->selection.colours.overrides.override_secondary = true;
    }
    ASSERT_EQ(outcome(plain), outcome(detached));
    c.change(g);
    cattest::write_mini_game(env.root(), g);
    // The files a case drops are deleted here, so the folder really lacks them for both reloads.
    if (g.default_ide.empty()) fs::remove(env.root() / "data" / "default.ide");
    if (!g.vehicle_txd) fs::remove(env.root() / "models" / "generic" / "vehicle.txd");

    std::string plain_error;
    ReloadReport plain_report;
    // The plain reload may throw; its message is kept so the detached run can be compared with it.
    try {
      plain_report = reload_catalogue(plain, context);
    } catch (const CatalogueError& e) {
      plain_error = e.what();
    }

    const std::string before = outcome(detached);
    const std::vector<const void*> objects_before = objects(detached);
    DetachedReload reload(detached);
    std::string detached_error;
    ReloadReport detached_report;
    try {
      detached_report = reload.run(context);
    } catch (const CatalogueError& e) {
      detached_error = e.what();
    }
    // While run works, the state must not change, either in what it holds or in which objects it
    // owns.
    EXPECT_EQ(outcome(detached), before) << "the state changed while the copy was reloaded";
    EXPECT_EQ(objects(detached), objects_before);
    // Only take_into moves the reloaded copy into the state.
    reload.take_into(detached);

    EXPECT_EQ(detached_error, plain_error);
    EXPECT_EQ(detached_report.warnings, plain_report.warnings);
    ASSERT_EQ(detached_report.selections.size(), plain_report.selections.size());
    for (std::size_t i = 0; i < plain_report.selections.size(); ++i) {
      EXPECT_EQ(detached_report.selections[i].status, plain_report.selections[i].status);
      EXPECT_EQ(detached_report.selections[i].message, plain_report.selections[i].message);
    }
    EXPECT_EQ(outcome(detached), outcome(plain));
    // What the reload did not replace is the state's own object still.
    if (!c.select) {
      // If no entry is selected, nothing is loaded again, so the model object taken into the state
      // is the one it had.
      EXPECT_EQ(detached.selection.current_dff.get(), objects_before[3]);
    }
    if (std::string(c.what).find("vehicle.txd gone") != std::string::npos) {
      // When vehicle.txd is gone, the state keeps its own earlier dictionary object rather than a
      // copy.
      EXPECT_EQ(detached.catalogue.vehicle_txd.get(), objects_before[2]);
    }
  }
}

}  // namespace
}  // namespace torq::catalogue
