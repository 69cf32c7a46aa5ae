// The model selection and the list logic around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "catalogue_fixture.h"
#include "torq/archive/img_archive.h"
#include "torq/testsupport/img_fixture.h"
#include "torq/gamedata/textparser.h"
#include "torq/catalogue/reload.h"
#include "torq/catalogue/selection.h"
#include "torq/core/text.h"
#include "torq/formats/txd_reader.h"
#include "torq/formats/dff_reader.h"

namespace torq::catalogue {
namespace {

using cattest::crlf;
using cattest::Env;
using cattest::handling_line;
using cattest::MiniGame;

// A folder of one game with these car lines (model and dictionary entries
// for each car's field 1 in the archive), one weapon and one pedestrian.
MiniGame game_with_cars(int kind, const std::vector<std::string>& car_lines,
                        const std::vector<std::string>& handling_lines,
                        const std::vector<std::string>& extras = {"Extra1", "bumper_EXTRA_b"}) {
  // The cars come from the given lines, followed by two fixed weapons and one pedestrian. Each
  // car's field 1 names its archive entries. In carcols, landstal has two sets of two colour
  // indices and cheetah two sets of four.
  MiniGame g;
  g.game_kind = kind;
  std::vector<std::string> ide = {"cars"};
  std::vector<std::string> models;
  for (const auto& line : car_lines) {
    ide.push_back(line);
    // Field 1 of a car line is the model name, and the archive gets entries under that name.
    models.push_back(FieldList(line).fieldstr(1));
  }
  ide.insert(ide.end(), {"end", "weap", "172, bat, bat, bat, 1, 50, 0", "173, colt45, colt45, colt45, 1, 30, 0", "end",
                         "peds", "7, male01, male01, CIVMALE, STAT, man, 03, 0, null, 4, 3", "end"});
  g.default_ide = crlf(ide);
  // The col section has 3 colours. Landstal set 0, (2,1), gives 42,119,161 as primary and
  // 245,245,245 as secondary. Cheetah set 1, (1,1,1,1), gives 245,245,245 everywhere.
  g.carcols = crlf({"col", "0,0,0", "245,245,245", "42,119,161", "end", "car", "landstal,2,1, 0,0", "end", "car4",
                    "cheetah,2,1,0,1, 1,1,1,1", "end"});
  std::vector<std::string> handling = {"; handling of the test folder"};
  handling.insert(handling.end(), handling_lines.begin(), handling_lines.end());
  g.handling = crlf(handling);
  models.insert(models.end(), {"bat", "colt45", "male01"});
  // An entry already in the archive is not added again, so a name produced twice ends up as one
  // entry.
  for (const auto& e : cattest::model_entries(models, extras)) {
    if (std::find_if(g.archive.begin(), g.archive.end(), [&](const auto& x) { return x.name == e.name; }) ==
        g.archive.end()) {
      g.archive.push_back(e);
    }
  }
  return g;
}

// In the GTA III layout, field 0 is the model id, field 10 the wheel model id and field 11 the
// wheel scale: 90, 250 and 0.8 here.
const char* const kLandstalIII = "90, landstal, landstal, car, LANDSTAL, LANDSTK, richfamily, 10, 7, 0, 250, 0.8";
const char* const kCheetahIII = "105, cheetah, cheetah, car, CHEETAH, CHEETAH, executive, 10, 7, 0, 251, 0.7";

// A written folder, already reloaded, and its state. env is declared before context, so env exists
// when context(env.context()) runs.
struct Loaded {
  Env env;
  CatalogueState state;
  EngineContext context;

  explicit Loaded(const MiniGame& g) : context(env.context()) {
    cattest::write_mini_game(env.root(), g);
    state.catalogue.game_kind = g.game_kind;
    reload_catalogue(state, context);
  }
  // A click on entry index of list, as click_entry handles it.
  SelectionResult select(ListKind list, int index) { return click_entry(state, context, list, index); }
  SelectionResult select_car(int index) { return select(ListKind::cars, index); }
};

TEST(Selection, CarSelectionLoadsModelAndTexturesAndSetsEveryFact) {
  Loaded t(game_with_cars(kGta3, {kCheetahIII, kLandstalIII},
                          {handling_line("LANDSTAL", {{27, "0.25"}, {30, "8"}, {31, "0"}})}));
  // Index 1 is landstal, because cheetah is the first line.
  const SelectionResult r = t.select_car(1);
  ASSERT_EQ(r.status, SelectionStatus::loaded) << r.message;
  const CatalogueState& s = t.state;
  EXPECT_FALSE(s.selection.model_loading);
  EXPECT_EQ(s.selection.caption(), "Landstal (90)");
  ASSERT_TRUE(s.selection.current_dff);
  ASSERT_EQ(s.selection.current_dff->clumps.size(), 1u);
  EXPECT_EQ(s.selection.current_dff->clumps[0].frame_list.frames[0].name, "landstal");
  // Extra frame names are stored in lower case.
  EXPECT_EQ(s.selection.extras, (std::vector<std::string>{"extra1", "bumper_extra_b"}));
  ASSERT_TRUE(s.selection.current_txd);
  EXPECT_TRUE(s.selection.current_txd->findtexture("LANDSTAL_BODY").has_value());
  EXPECT_EQ(s.selection.active_txd, s.selection.current_txd.get());

  EXPECT_EQ(s.selection.facts.model_id, 90);
  // The wheel model id and wheel scale are fields 10 and 11 of the landstal line.
  EXPECT_EQ(s.selection.facts.wheel_model_id, 250);
  EXPECT_FLOAT_EQ(s.selection.facts.wheel_scale, 0.8f);
  EXPECT_FALSE(s.selection.facts.is_heli);
  EXPECT_FALSE(s.selection.facts.is_plane);

  EXPECT_TRUE(s.colour_grid().has_value());
  // Two sets of two colours give a grid of 2 columns and 2 rows.
  EXPECT_EQ(s.colour_grid()->columns, 2);
  EXPECT_EQ(s.colour_grid()->rows, 2);
  EXPECT_EQ(s.selection.colours.car, 0);
  EXPECT_EQ(s.selection.colours.set, 0);
  EXPECT_EQ(s.selection.colours.primary, make_colour(42, 119, 161));
  EXPECT_EQ(s.selection.colours.secondary, make_colour(245, 245, 245));

  EXPECT_FALSE(s.selection.facts.bonnet_flag);
  EXPECT_FALSE(s.selection.facts.boot_flag);
  // The lower suspension limit is handling field 27, set to 0.25 above.
  EXPECT_FLOAT_EQ(s.selection.facts.susp_lower_limit, 0.25f);

  // Only the two fixed temporary names are used.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(t.env.temp_dir.path())) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"NOOB.BMP", "STFU.BMP"}));
}

// The caption and the colour grid are read from what the selection loaded
// last: a click that selects nothing keeps them, a weapon keeps the car's
// colours.
TEST(Selection, CaptionAndColourGridFollowTheEntryLoadedLast) {
  // Before any selection there is neither a caption nor a colour grid.
  Loaded t(game_with_cars(kGta3, {kCheetahIII, kLandstalIII}, {}));
  EXPECT_EQ(t.state.selection.caption(), "");
  EXPECT_FALSE(t.state.colour_grid());

  t.select_car(1);
  ASSERT_TRUE(t.state.colour_grid());
  EXPECT_EQ(t.state.colour_grid()->columns, 2);
  EXPECT_EQ(t.state.colour_grid()->rows, 2);

  // Index 7 is past the three cars. Nothing gets selected, and the caption and grid stay those of
  // landstal.
  EXPECT_EQ(t.select_car(7).status, SelectionStatus::no_entry);
  EXPECT_EQ(t.state.selected(ListKind::cars), nullptr);
  EXPECT_EQ(t.state.selection.caption(), "Landstal (90)");
  ASSERT_TRUE(t.state.colour_grid());

  ASSERT_EQ(t.select(ListKind::weap, 0).status, SelectionStatus::loaded);
  EXPECT_EQ(t.state.selection.caption(), "Colt45 (173)") << "weapons are listed in reverse";
  ASSERT_TRUE(t.state.colour_grid());
  EXPECT_EQ(t.state.colour_grid()->columns, 2);

  // Cheetah's car4 sets give 4 rows; the column count stays 2, the number of sets.
  t.select_car(0);
  ASSERT_TRUE(t.state.colour_grid());
  EXPECT_EQ(t.state.colour_grid()->rows, 4) << "cheetah's sets have four colours";
  EXPECT_EQ(t.state.colour_grid()->columns, 2);
}

// The heli and plane flags and the wheel fields depend on the game kind. In Vice City, is_plane
// stays true in every row, which is its starting value, so these rows cannot tell whether the flag
// was kept or set.
TEST(Selection, HelicopterPlaneAndWheelFactsFollowTheGame) {
  struct Case {
    int kind;
    std::string line;
    bool is_heli;
    bool is_plane;  // the state starts with is_plane set
    std::int32_t wheel_model_id;
    float wheel_scale;
  };
  // The Vice City and San Andreas lines have an extra field before the class, which moves the
  // wheel fields one place on; in San Andreas the wheel model id reads as 0.
  const Case cases[] = {
      {kGta3, "177, copter, copter, heli, COPTER, COPTER, ignore, 10, 7, 0, 251, 1.5", false, false, 251, 1.5f},
      {kViceCity, "177, copter, copter, heli, COPTER, COPTER, null, ignore, 10, 7, 0, 252, 1.25", true, true, 252,
       1.25f},
      {kViceCity, "195, copter, copter, heli, COPTER, COPTER, null, ignore, 10, 7, 0, 252, 1.0", true, true, 252, 1.0f},
      {kViceCity, "178, copter, copter, car, COPTER, COPTER, null, ignore, 10, 7, 0, 252, 1.0", false, true, 252, 1.0f},
      {kSanAndreas, "487, copter, copter, HELI, COPTER, COPTER, null, ignore, 1, 0, 0, -1, 0.9, 1.0, -1", true, false,
       0, 0.9f},
      {kSanAndreas, "511, copter, copter, Plane, COPTER, COPTER, null, ignore, 1, 0, 0, -1, 0.6, 1.0, -1", false, true,
       0, 0.6f},
  };
  for (const auto& c : cases) {
    Loaded t(game_with_cars(c.kind, {c.line}, {handling_line("COPTER", {})}));
    // The flags start opposite to the expected values, so each row proves that the selection
    // assigned them.
    t.state.selection.facts.is_plane = true;
    t.state.selection.facts.is_heli = !c.is_heli;
    const SelectionResult r = t.select_car(0);
    EXPECT_EQ(r.status, SelectionStatus::loaded) << c.line << ": " << r.message;
    EXPECT_EQ(t.state.selection.facts.is_heli, c.is_heli) << c.line;
    EXPECT_EQ(t.state.selection.facts.is_plane, c.is_plane) << c.line;
    EXPECT_EQ(t.state.selection.facts.wheel_model_id, c.wheel_model_id) << c.line;
    EXPECT_FLOAT_EQ(t.state.selection.facts.wheel_scale, c.wheel_scale) << c.line;
    // The model id is always field 0 of the line.
    EXPECT_EQ(t.state.selection.facts.model_id, FieldList(c.line).fieldint(0)) << c.line;
  }
}

// Shortcar has exactly nine fields, so its id is not read and 90 from landstal stays. Tencar has
// ten, so 96 is read.
TEST(Selection, ModelIdComesOnlyFromLinesOfMoreThanNineFields) {
  Loaded t(game_with_cars(kGta3,
                          {kLandstalIII, "95, shortcar, shortcar, car, SHORT, SHORT, x, 1, 2",
                           "96, tencar, tencar, car, TEN, TEN, x, 1, 2, 0"},
                          {handling_line("LANDSTAL", {}), handling_line("SHORT", {}), handling_line("TEN", {})}));
  ASSERT_EQ(t.select_car(0).status, SelectionStatus::loaded);
  ASSERT_EQ(t.state.selection.facts.model_id, 90);
  t.select_car(1);
  EXPECT_EQ(t.state.selection.facts.model_id, 90) << "a line of 9 fields keeps the previous id";
  EXPECT_EQ(t.state.selection.caption(), "Shortcar (95)");
  // With no wheel scale field, the wheel model id reads as 0.
  EXPECT_EQ(t.state.selection.facts.wheel_model_id, 0) << "its wheel scale is missing";
  t.select_car(2);
  EXPECT_EQ(t.state.selection.facts.model_id, 96);
}

// "huge" in the wheel scale field fails as a float. The model id is still set and the wheel id
// zeroed, but later facts keep their old values, and the handling is still read.
TEST(Selection, ABadFloatInTheIdeLineStopsTheFactsAndZeroesTheWheelId) {
  Loaded t(game_with_cars(kGta3, {"96, badcar, badcar, car, BAD, BAD, x, 1, 2, 0, 252, huge"},
                          {handling_line("BAD", {{27, "0.5"}})}));
  t.state.selection.facts.is_heli = true;
  // These starting values are there to detect assignment: if they are unchanged afterwards, the
  // fact assignments stopped at the bad float.
  t.state.selection.facts.wheel_scale = 3.0f;
  const SelectionResult r = t.select_car(0);
  EXPECT_EQ(r.status, SelectionStatus::loaded) << "the rest of the selection goes on";
  EXPECT_EQ(t.state.selection.facts.model_id, 96);
  EXPECT_EQ(t.state.selection.facts.wheel_model_id, 0);
  EXPECT_FLOAT_EQ(t.state.selection.facts.wheel_scale, 3.0f);
  EXPECT_TRUE(t.state.selection.facts.is_heli) << "the assignments after the bad float do not run";
  EXPECT_FLOAT_EQ(t.state.selection.facts.susp_lower_limit, 0.5f);
}

// Bonnet and boot flags come from handling fields read as decimal numbers. In GTA III and Vice
// City, field 27 is the suspension limit; in San Andreas it is field 25, and only field 31 sets
// the flags.
TEST(Selection, HandlingFlagsFollowTheBitRulesOnTheDecimalReading) {
  struct Case {
    int kind;
    std::vector<std::pair<int, std::string>> fields;
    bool bonnet;
    bool boot;
    float susp;
  };
  const Case cases[] = {
      {kGta3, {{27, "0.25"}, {30, "8"}, {31, "0"}}, false, false, 0.25f},
      {kGta3, {{27, "0.25"}, {30, "0"}, {31, "0"}}, false, true, 0.25f},
      {kGta3, {{27, "0.25"}, {30, "8"}, {31, "16"}}, false, true, 0.25f},
      // "10" has bit 3 read as decimal (as hexadecimal it would not).
      {kViceCity, {{27, "-0.2"}, {30, "10"}, {31, "0"}}, false, false, -0.2f},
      {kViceCity, {{27, "-0.2"}, {30, "20002"}, {31, "0"}}, false, true, -0.2f},
      {kSanAndreas, {{25, "-0.14"}, {31, "8"}}, true, true, -0.14f},
      {kSanAndreas, {{25, "-0.14"}, {31, "16"}}, false, true, -0.14f},
      {kSanAndreas, {{25, "-0.14"}, {31, "1040"}}, false, true, -0.14f},
      {kSanAndreas, {{25, "-0.14"}, {31, "263184"}}, false, false, -0.14f},
      {kSanAndreas, {{25, "0.1"}, {31, "40002004"}}, false, true, 0.1f},
  };
  for (const auto& c : cases) {
    // A landstal line in each game's layout, so the same handling name is found whichever game it
    // is.
    const std::string car =
        c.kind == kSanAndreas
            ? "400, landstal, landstal, car, LANDSTAL, LANDSTK, null, normal, 10, 0, 0, -1, 0.7, 0.7, -1"
        : c.kind == kViceCity ? "130, landstal, landstal, car, LANDSTAL, LANDSTK, null, richfamily, 10, 7, 0, 251, 0.8"
                              : kLandstalIII;
    // The handling name is lower case while the car line says LANDSTAL, so the handling look-up
    // ignores letter case.
    Loaded t(game_with_cars(c.kind, {car}, {handling_line("landstal", c.fields)}));
    // The flags start inverted, so every row proves that both were written.
    t.state.selection.facts.bonnet_flag = !c.bonnet;
    t.state.selection.facts.boot_flag = !c.boot;
    const SelectionResult r = t.select_car(0);
    ASSERT_EQ(r.status, SelectionStatus::loaded) << r.message;
    EXPECT_EQ(t.state.selection.facts.bonnet_flag, c.bonnet) << c.kind << " " << c.fields.back().second;
    EXPECT_EQ(t.state.selection.facts.boot_flag, c.boot) << c.kind << " " << c.fields.back().second;
    EXPECT_FLOAT_EQ(t.state.selection.facts.susp_lower_limit, c.susp);
  }
}

// Of several handling lines for one car, the last one counts, and lines starting with ";" are
// skipped. If a car has no handling line at all, the selection stops.
TEST(Selection, TheLastHandlingLineWinsAndAMissingOneEndsTheSelection) {
  Loaded t(game_with_cars(kGta3, {kLandstalIII, kCheetahIII},
                          {handling_line("LANDSTAL", {{27, "0.1"}}), "; LANDSTAL 2.0 commented out",
                           handling_line("landstal", {{27, "0.3"}}) + " ; later line wins"}));
  ASSERT_EQ(t.select_car(0).status, SelectionStatus::loaded);
  EXPECT_FLOAT_EQ(t.state.selection.facts.susp_lower_limit, 0.3f);

  t.state.selection.facts.bonnet_flag = true;
  t.state.selection.facts.boot_flag = false;
  // Cheetah has no handling line: the flags end up as bonnet false and boot true, the suspension
  // keeps 0.3, and the caption is still set.
  const SelectionResult r = t.select_car(1);
  EXPECT_EQ(r.status, SelectionStatus::stopped);
  EXPECT_FALSE(t.state.selection.facts.bonnet_flag);
  EXPECT_TRUE(t.state.selection.facts.boot_flag);
  EXPECT_FLOAT_EQ(t.state.selection.facts.susp_lower_limit, 0.3f) << "unchanged: its float read fails";
  EXPECT_FALSE(t.state.selection.model_loading);
  EXPECT_EQ(t.state.selection.caption(), "Cheetah (105)");
}

// Colours come from the car's carcols set, overrides replace single colours, and a car without a
// carcols entry gets white and no grid.
TEST(Selection, ColourSetsComeFromCarcolsAndTheOverridesWhiteWithoutAnEntry) {
  Loaded t(game_with_cars(kGta3,
                          {kLandstalIII, kCheetahIII, "91, idaho, idaho, car, IDAHO, IDAHO, x, 1, 7, 0, 250, 0.6"},
                          {handling_line("LANDSTAL", {}), handling_line("CHEETAH", {}), handling_line("IDAHO", {})}));
  ASSERT_EQ(t.select_car(1).status, SelectionStatus::loaded);
  EXPECT_TRUE(t.state.colour_grid().has_value());
  EXPECT_EQ(t.state.colour_grid()->rows, 4) << "sets of four";
  EXPECT_EQ(t.state.colour_grid()->columns, 2);
  EXPECT_EQ(t.state.selection.colours.primary, make_colour(42, 119, 161));
  EXPECT_EQ(t.state.selection.colours.secondary, make_colour(245, 245, 245));
  // The third colour is index 0 of cheetah set 0, which is 0,0,0.
  EXPECT_EQ(t.state.selection.colours.third, make_colour(0, 0, 0));

  // Picking another set, then the override of the primary colour.
  t.state.selection.colours.set = 1;
  // colour_pick reads the colours again from the chosen set; set 1 of cheetah starts with index 1.
  colour_pick(t.state);
  EXPECT_EQ(t.state.selection.colours.primary, make_colour(245, 245, 245));
  t.state.selection.colours.overrides.override_primary = true;
  colour_pick(t.state);
  // The primary override replaces the primary with 255,0,0 and leaves the secondary from the set.
  EXPECT_EQ(t.state.selection.colours.primary, make_colour(255, 0, 0));
  EXPECT_EQ(t.state.selection.colours.secondary, make_colour(245, 245, 245));

  ASSERT_EQ(t.select_car(2).status, SelectionStatus::loaded);
  EXPECT_FALSE(t.state.colour_grid().has_value());
  EXPECT_EQ(t.state.selection.colours.primary, kWhite);
  EXPECT_EQ(t.state.selection.colours.secondary, kWhite);
  // A pick now (an override box clicked) starts from white, not from the
  // colours of the car before.
  t.state.selection.colours.overrides.override_secondary = true;
  // override_primary is still set from before, which is why the primary is red as well as the
  // secondary being blue.
  colour_pick(t.state);
  EXPECT_EQ(t.state.selection.colours.primary, make_colour(255, 0, 0));
  EXPECT_EQ(t.state.selection.colours.secondary, make_colour(0, 0, 255));
  // With all overrides cleared, a pick gives idaho's colours again, white.
  t.state.selection.colours.overrides = {};
  colour_pick(t.state);
  EXPECT_EQ(t.state.selection.colours.primary, kWhite);
  EXPECT_EQ(t.state.selection.colours.secondary, kWhite);
}

// Weapon and pedestrian selections leave the car facts and colours as they were, and they do not
// change the active list.
TEST(Selection, WeaponsAndPedestriansLeaveTheCarFactsAsTheyWere) {
  Loaded t(game_with_cars(kGta3, {kLandstalIII}, {handling_line("LANDSTAL", {{27, "0.25"}, {30, "8"}})}));
  ASSERT_EQ(show_list(t.state, t.context, ListKind::cars).status, SelectionStatus::loaded);
  const auto before = std::make_tuple(t.state.selection.facts.model_id, t.state.selection.facts.wheel_model_id,
                                      t.state.selection.facts.wheel_scale, t.state.selection.colours.primary,
                                      t.state.selection.facts.boot_flag, t.state.selection.facts.susp_lower_limit);
  for (ListKind list : {ListKind::weap, ListKind::peds}) {
    const SelectionResult r = t.select(list, 0);
    ASSERT_EQ(r.status, SelectionStatus::loaded) << r.message;
    EXPECT_EQ(before, std::make_tuple(t.state.selection.facts.model_id, t.state.selection.facts.wheel_model_id,
                                      t.state.selection.facts.wheel_scale, t.state.selection.colours.primary,
                                      t.state.selection.facts.boot_flag, t.state.selection.facts.susp_lower_limit));
    EXPECT_EQ(t.state.selection.active_list, ListKind::cars) << "a click does not change the active list";
  }
  // The caption follows the entry loaded last, the pedestrian.
  EXPECT_EQ(t.state.selection.caption(), "Male01 (7)");
}

TEST(Selection, AStartWithoutTheFirstModelSetsWhatTheFullStartSetsButReadsNoModel) {
  // The first car's model is damaged: only a selection that reads it can
  // tell.
  MiniGame g = game_with_cars(kGta3, {kLandstalIII}, {handling_line("LANDSTAL", {{27, "0.25"}, {30, "8"}})});
  // full starts from an undamaged folder; t gets the same folder with the damaged landstal.dff.
  Loaded full(g);
  for (auto& e : g.archive) {
    // These are the same bytes as the unreadable model further down.
    if (e.name == "landstal.dff") e.data = {0x0F, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x18, 1, 2, 3, 4};
  }
  Loaded t(g);
  ASSERT_EQ(show_list(full.state, full.context, ListKind::cars).status, SelectionStatus::loaded);
  // A facts-only start sets the facts but reads no model: current_dff is there but empty, there is
  // no dictionary, and nothing is exported.
  const SelectionResult r = show_list(t.state, t.context, ListKind::cars, SelectionLoad::facts_only);
  ASSERT_EQ(r.status, SelectionStatus::loaded) << r.message;
  EXPECT_FALSE(t.state.selection.model_loading);
  ASSERT_TRUE(t.state.selection.current_dff);
  EXPECT_TRUE(t.state.selection.current_dff->clumps.empty());
  EXPECT_FALSE(t.state.selection.current_txd);
  EXPECT_TRUE(fs::is_empty(t.env.temp_dir.path())) << "nothing exported";

  const auto facts = [](const CatalogueState& s) {
    return std::make_tuple(s.selection.caption(), s.selection.facts.model_id, s.selection.facts.wheel_model_id,
                           s.selection.facts.wheel_scale, s.selection.colours.primary, s.selection.colours.secondary,
                           s.selection.colours.car, s.colour_grid().has_value(), s.selection.facts.boot_flag,
                           s.selection.facts.susp_lower_limit, s.selection.cars_line,
                           s.selection.shows(catalogue::ListKind::cars), s.selection.active_list);
  };
  EXPECT_EQ(facts(t.state), facts(full.state));
  // The entry selected after it is loaded in full, as after the full start.
  for (Loaded* l : {&full, &t}) {
    ASSERT_EQ(show_list(l->state, l->context, ListKind::weap, SelectionLoad::facts_only).status,
              SelectionStatus::loaded);
    ASSERT_EQ(l->select(ListKind::weap, 1).status, SelectionStatus::loaded);
    EXPECT_FALSE(l->state.selection.current_dff->clumps.empty());
  }
  EXPECT_EQ(facts(t.state), facts(full.state));

  // An entry missing from the archive is still reported.
  std::erase_if(g.archive, [](const auto& e) { return e.name == "landstal.txd"; });
  Loaded missing(g);
  EXPECT_EQ(show_list(missing.state, missing.context, ListKind::cars, SelectionLoad::facts_only).status,
            SelectionStatus::entry_missing);
}

TEST(Selection, AnEntryMissingFromTheArchiveIsReportedAndNothingElseLoads) {
  // Ghost loses its model and shell loses its dictionary. The shell line shows that field 2,
  // shelltex, names the dictionary entry.
  MiniGame g = game_with_cars(kGta3,
                              {kLandstalIII, "92, ghost, ghost, car, GHOST, GHOST, x, 1, 7, 0, 250, 0.6",
                               "93, shell, shelltex, car, SHELL, SHELL, x, 1, 7, 0, 250, 0.6"},
                              {});
  std::erase_if(g.archive, [](const auto& e) { return e.name == "ghost.dff" || e.name == "shelltex.txd"; });
  Loaded t(g);
  // A real model at entry 0 makes sure that index 0 is not taken as not found.
  ASSERT_EQ(cattest::archive_names(t.state).front(), "landstal.dff") << "entry 0 is a real model";
  struct Case {
    int index;
    std::string message;
  };
  for (const Case& c :
       {Case{1, "ghost.dff is not in models\\gta3.img"}, Case{2, "shelltex.txd is not in models\\gta3.img"}}) {
    const SelectionResult r = t.select_car(c.index);
    EXPECT_EQ(r.status, SelectionStatus::entry_missing);
    EXPECT_EQ(r.message, c.message);
    // A missing entry is reported without ending the program.
    EXPECT_FALSE(r.must_end_program());
    EXPECT_FALSE(t.state.selection.model_loading);
    // The model shown before is cleared, so no other car's model stays on screen.
    EXPECT_TRUE(t.state.selection.current_dff->clumps.empty()) << "no other model in its place";
    EXPECT_FALSE(fs::exists(t.env.temp_dir.path() / kModelTempName));
  }
}

// An entry whose export fails or yields nothing ends the program, with a fixed message.
TEST(Selection, AFailedOrEmptyExportEndsTheProgram) {
  MiniGame g = game_with_cars(kGta3, {kLandstalIII, "92, hollow, hollow, car, HOLLOW, HOLLOW, x, 1, 7, 0, 250, 0.6"},
                              {handling_line("LANDSTAL", {})});
  for (auto& e : g.archive) {
    // An empty hollow.dff makes its export produce nothing.
    if (e.name == "hollow.dff") e.data.clear();
  }
  Loaded t(g);
  ASSERT_EQ(t.select_car(0).status, SelectionStatus::loaded);
  SelectionResult r = t.select_car(1);
  EXPECT_EQ(r.status, SelectionStatus::export_failed);
  EXPECT_TRUE(t.state.selection.current_dff->clumps.empty()) << "the last car's model file must not stand in";
  EXPECT_TRUE(r.must_end_program());
  EXPECT_EQ(r.message,
            "Unable to access game files, some program is keeping the files open so they are not availible to "
            "TORQ.\rTORQ cannot read gta data, the program will now close.");
  EXPECT_FALSE(t.state.selection.model_loading);

  // The archive vanished after the reload.
  fs::remove(t.env.root() / "models" / "gta3.img");
  r = t.select_car(0);
  EXPECT_EQ(r.status, SelectionStatus::export_failed);
}

// A model that cannot be read stops the selection with a message. The caption is set, but the
// later facts are not.
TEST(Selection, AnUnreadableModelEndsTheSelectionSilently) {
  MiniGame g = game_with_cars(kGta3, {"92, broken, broken, car, BROKEN, BROKEN, x, 1, 7, 0, 250, 0.6"}, {});
  // A Geometry chunk with no clump before it.
  const std::vector<std::uint8_t> broken = {0x0F, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0x03, 0x18, 1, 2, 3, 4};
  for (auto& e : g.archive) {
    if (e.name == "broken.dff") e.data = broken;
  }
  Loaded t(g);
  t.state.selection.facts.model_id = 5;
  const SelectionResult r = t.select_car(0);
  EXPECT_EQ(r.status, SelectionStatus::stopped);
  EXPECT_FALSE(r.message.empty());
  EXPECT_EQ(t.state.selection.caption(), "Broken (92)") << "the caption is set before the model loads";
  // The model id stays 5 although the line has twelve fields, so the facts are set only after the
  // model has been read.
  EXPECT_EQ(t.state.selection.facts.model_id, 5);
  EXPECT_FALSE(t.state.selection.model_loading);
}

TEST(Selection, AModelThatCannotBeShownNamesTheEntryAndSaysWhy) {
  // Random bytes where a model should be, and a dictionary cut short.
  std::vector<std::uint8_t> noise(700);
  // A fixed seed gives the same 700 bytes on every run.
  std::uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  MiniGame g = game_with_cars(kGta3,
                              {kLandstalIII, "92, ghost, ghost, car, GHOST, GHOST, x, 1, 7, 0, 250, 0.6",
                               "93, noise, noise, car, NOISE, NOISE, x, 1, 7, 0, 250, 0.6",
                               "94, cheetah, cheetah, car, CHEETAH, CHEETAH, x, 1, 7, 0, 250, 0.6"},
                              {handling_line("LANDSTAL", {}), handling_line("CHEETAH", {})});
  std::erase_if(g.archive, [](const auto& e) { return e.name == "ghost.dff"; });
  for (auto& e : g.archive) {
    if (e.name == "noise.dff") e.data = noise;
    // The dictionary gets the same bytes in reverse order, so it cannot be read as textures.
    if (e.name == "cheetah.txd") e.data.assign(noise.rbegin(), noise.rend());
  }
  Loaded t(g);
  struct Case {
    int index;
    SelectionStatus status;
    std::string caption;
    std::string notice;
    bool model_shown;
  };
  for (const Case& c : {
           Case{1, SelectionStatus::entry_missing, "Ghost (92)", "ghost.dff is not in models\\gta3.img", false},
           Case{2, SelectionStatus::stopped, "Noise (93)", "noise.dff could not be read: it holds no model (no clump)",
                false},
           Case{3, SelectionStatus::loaded, "Cheetah (94)", "cheetah.txd holds no textures", true},
           Case{0, SelectionStatus::loaded, "Landstal (90)", "", true},
       }) {
    const SelectionResult r = t.select_car(c.index);
    EXPECT_EQ(r.status, c.status) << c.caption;
    EXPECT_EQ(t.state.selection.caption(), c.caption) << "never the caption of the car before";
    EXPECT_EQ(t.state.selection.notice, c.notice);
    // The result message and the notice shown in the state are the same text.
    EXPECT_EQ(r.message, c.notice) << "the same words for the command line";
    EXPECT_EQ(!t.state.selection.current_dff->clumps.empty(), c.model_shown) << c.caption;
  }

  // Without the archive every selection says so, not that an entry is
  // missing from it.
  fs::remove(t.env.root() / "models" / "gta3.img");
  reload_catalogue(t.state, t.context);
  // Once the archive is missing, archive_problem reports that itself rather than any single entry.
  EXPECT_EQ(archive_problem(t.state, t.context.game), "models\\gta3.img is missing");
  const SelectionResult r = t.select_car(3);
  EXPECT_EQ(r.status, SelectionStatus::entry_missing);
  EXPECT_EQ(r.message, "models\\gta3.img is missing");
  EXPECT_EQ(t.state.selection.notice, r.message);
  // The caption still follows the clicked entry even though nothing loads.
  EXPECT_EQ(t.state.selection.caption(), "Cheetah (94)");
}

TEST(Selection, SearchFindsTheFirstModelNameContainingTheText) {
  Loaded t(game_with_cars(kGta3,
                          {kCheetahIII, kLandstalIII, "91, landstal2, landstal, car, L2, L2, x, 1, 7, 0, 250, 0.6"},
                          {handling_line("LANDSTAL", {}), handling_line("CHEETAH", {})}));
  show_list(t.state, t.context, ListKind::cars);
  EXPECT_EQ(find_in_list(t.state, t.context, "ANDS").status, SelectionStatus::loaded);
  EXPECT_EQ(t.state.selection.cars_line, 1);
  EXPECT_EQ(t.state.selection.caption(), "Landstal (90)");
  // Nothing happens for an empty text or no match.
  EXPECT_EQ(find_in_list(t.state, t.context, "").status, SelectionStatus::no_entry);
  EXPECT_EQ(find_in_list(t.state, t.context, "zz").status, SelectionStatus::no_entry);
  // A failed search leaves the position where it was.
  EXPECT_EQ(t.state.selection.cars_line, 1);
  // Field 0 or 2 do not count: "105" is no model name.
  EXPECT_EQ(find_in_list(t.state, t.context, "105").status, SelectionStatus::no_entry);

  // With the weapons shown, the weapons list is searched (last line first).
  show_list(t.state, t.context, ListKind::weap);
  EXPECT_EQ(t.state.selection.weap_line, 0);
  EXPECT_EQ(find_in_list(t.state, t.context, "Ba").status, SelectionStatus::loaded);
  EXPECT_EQ(t.state.selection.weap_line, 1);
  EXPECT_EQ(t.state.selection.caption(), "Bat (172)");
}

TEST(Selection, ListButtonsShowOneListSelectItsFirstEntryAndSetTheActiveList) {
  Loaded t(game_with_cars(kGta3, {kLandstalIII, kCheetahIII}, {handling_line("LANDSTAL", {})}));
  struct Step {
    ListKind list;
    ListKind active_after;
    std::string caption;
  };
  const Step steps[] = {
      {ListKind::weap, ListKind::weap, "Colt45 (173)"},
      {ListKind::peds, ListKind::weap, "Male01 (7)"},  // the pedestrians keep the active list
      {ListKind::cars, ListKind::cars, "Landstal (90)"},
  };
  for (const Step& s : steps) {
    // The position is set to 1 first, so each step shows that show_list resets it to 0.
    t.state.selection.line(s.list) = 1;
    show_list(t.state, t.context, s.list);
    EXPECT_EQ(t.state.selection.shows(catalogue::ListKind::cars), s.list == ListKind::cars);
    EXPECT_EQ(t.state.selection.shows(catalogue::ListKind::weap), s.list == ListKind::weap);
    EXPECT_EQ(t.state.selection.shows(catalogue::ListKind::peds), s.list == ListKind::peds);
    EXPECT_EQ(t.state.selection.line(s.list), 0);
    EXPECT_EQ(t.state.selection.active_list, s.active_after);
    EXPECT_EQ(t.state.selection.caption(), s.caption);
  }
  // A click below the last entry selects nothing and loads nothing.
  const SelectionResult r = t.select_car(5);
  EXPECT_EQ(r.status, SelectionStatus::no_entry);
  EXPECT_EQ(t.state.selection.cars_line, -1);
  EXPECT_EQ(t.state.selection.caption(), "Landstal (90)");
  EXPECT_FALSE(t.state.selection.model_loading);
}

TEST(Selection, ModelLoadingIsSetWhileTheSelectionReplacesTheModel) {
  // The dictionary claims far more textures than it holds, so its reader
  // reports while it decodes: the drawing, which skips frames while
  // model_loading is set, must see it set then, and clear once the
  // selection has ended.
  MiniGame g = game_with_cars(kGta3, {kLandstalIII}, {handling_line("LANDSTAL", {})});
  for (auto& e : g.archive) {
    if (e.name != "landstal.txd") continue;
    e.data[24] = 0x60;  // texture count 60000
    e.data[25] = 0xEA;
  }
  Loaded t(g);
  // loading_seen starts true and is combined with each report, so a single report without
  // model_loading set, or without a model, makes it false.
  int reports = 0;
  bool loading_seen = true;
  t.context.txd_report = [&](std::string_view) {
    ++reports;
    // current_dff must be present during the texture read, so the model is in place before the
    // dictionary is decoded.
    loading_seen = loading_seen && t.state.selection.model_loading && t.state.selection.current_dff != nullptr;
  };
  EXPECT_EQ(t.select_car(0).status, SelectionStatus::loaded);
  // The oversized texture count leads the reader to report exactly once.
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(loading_seen);
  EXPECT_FALSE(t.state.selection.model_loading);
}

// imgfind returns an optional index, so entry 0 is told apart from an entry that is not there.
TEST(Selection, ImgfindTellsAbsentFromEntryZero) {
  TempDir dir;
  // landstal.dff is there twice, at 0 and 2, and the texture entry is stored in upper case.
  testsupport::write_img_v2(dir.path() / "gta3.img",
                            {{"landstal.dff", {1}}, {"LANDSTAL.TXD", {2}}, {"landstal.dff", {3}}});
  CatalogueState state;
  // With no archive opened, nothing is found.
  EXPECT_EQ(imgfind(state, "landstal.dff"), std::nullopt) << "no archive";
  state.catalogue.archive = std::make_shared<img::ImgArchive>(img::ImgArchive::open(dir.path() / "gta3.img"));
  // The match ignores letter case and returns the first of the duplicates, 0.
  EXPECT_EQ(imgfind(state, "LandStal.DFF"), std::optional<std::size_t>(0));
  EXPECT_EQ(imgfind(state, "landstal.txd"), std::optional<std::size_t>(1));
  EXPECT_EQ(imgfind(state, "idaho.dff"), std::nullopt);
  // The first letter of the model name is upper-cased and the id follows in parentheses. A name
  // starting with "_" stays as it is.
  EXPECT_EQ(entry_caption("400", "landstal"), "Landstal (400)");
  EXPECT_EQ(entry_caption("1", "_x"), "_x (1)");
  // Blanks and tabs around field 1 are trimmed.
  EXPECT_EQ(entry_model_name("400,\tlandstal ,landstal"), "landstal");
}

}  // namespace
}  // namespace torq::catalogue
