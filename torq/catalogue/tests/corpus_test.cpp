// The reload and a selection on real game data files and models from the
// shared corpus (skipped when it is absent).
#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "torq/catalogue/reload.h"
#include "torq/catalogue/selection.h"
#include "torq/core/text.h"
#include "torq/formats/txd_reader.h"
#include "torq/formats/dff_reader.h"

namespace torq::catalogue {
namespace {

// TORQ_CORPUS_DIR is set at build time, and every corpus path is relative to it.
fs::path corpus(const std::string& relative) { return fs::path(TORQ_CORPUS_DIR) / relative; }

// Copies corpus files into the game folder; false when one is missing.
bool copy_all(const fs::path& root, const std::vector<std::pair<std::string, std::string>>& files) {
  // Stops at the first missing source; files already copied stay, and the caller skips the test on
  // false.
  for (const auto& [source, target] : files) {
    if (!fs::exists(corpus(source))) return false;
    fs::create_directories((root / target).parent_path());
    write_file_atomic(root / target, read_file(corpus(source)));
  }
  return true;
}

// The San Andreas generic wheels and vehicle dictionary, also reused by the III test, which copies
// no generic files of its own.
const std::vector<std::pair<std::string, std::string>> kGenericSa = {
    {"dff/sa/star-and-stripes/models/generic/wheels.DFF", "models/generic/wheels.dff"},
    {"txd/sa/star-and-stripes/models/generic/wheels.txd", "models/generic/wheels.txd"},
    {"txd/sa/star-and-stripes/models/generic/vehicle.txd", "models/generic/vehicle.txd"},
};

TEST(CatalogueCorpus, SanAndreasInfernusFromRealFiles) {
  cattest::Env env;
  auto files = kGenericSa;
  for (const char* f : {"default.ide", "vehicles.ide", "peds.ide", "carcols.dat", "handling.cfg"}) {
    files.push_back({std::string("data/sa/star-and-stripes/data/") + f, std::string("data/") + f});
  }
  if (!copy_all(env.root(), files) || !fs::exists(corpus("dff/sa/rw-parser/tests/assets/infernus.dff")) ||
      !fs::exists(corpus("txd/sa/mtarw/infernus.txd"))) {
    GTEST_SKIP() << "corpus of real game files not found at " << TORQ_CORPUS_DIR;
  }
  // An empty executable, as write_mini_game writes for this game kind.
  write_file_atomic(env.root() / "gta_sa.exe", std::string_view{});
  // The archive holds only the two infernus entries, so the test selects that car.
  testsupport::write_img_v2(env.root() / "models" / "gta3.img",
                            {{"infernus.dff", read_file(corpus("dff/sa/rw-parser/tests/assets/infernus.dff"))},
                             {"infernus.txd", read_file(corpus("txd/sa/mtarw/infernus.txd"))}});

  CatalogueState state;
  state.catalogue.game_kind = kSanAndreas;
  const EngineContext context = env.context();
  reload_catalogue(state, context);
  // The reload must leave data\TORQ.ide unwritten.
  EXPECT_FALSE(fs::exists(env.root() / "data" / "TORQ.ide"));
  ASSERT_GT(state.catalogue.car_lines.size(), 212u) << "the mod's vehicles.ide lists more than the stock cars";
  EXPECT_EQ(entry_model_name(state.catalogue.car_lines.front()), "landstal");
  EXPECT_GT(state.catalogue.car_colours.colour_count(), 100);
  ASSERT_TRUE(state.catalogue.wheels_dff);
  EXPECT_FALSE(state.catalogue.wheels_dff->clumps.empty());
  ASSERT_TRUE(state.catalogue.vehicle_txd);
  EXPECT_TRUE(state.catalogue.vehicle_txd->findtexture("vehiclelights128").has_value());

  int index = -1;
  // Searches by model name; if nothing matches, index stays -1 and the assertion ends the test.
  for (std::size_t i = 0; i < state.catalogue.car_lines.size() && index < 0; ++i) {
    if (entry_model_name(state.catalogue.car_lines[i]) == "infernus") index = static_cast<int>(i);
  }
  ASSERT_GE(index, 0);
  const SelectionResult r = click_entry(state, context, ListKind::cars, index);
  ASSERT_EQ(r.status, SelectionStatus::loaded) << r.message;
  EXPECT_EQ(state.selection.caption(), "Infernus (411)");
  EXPECT_EQ(state.selection.facts.model_id, 411);
  EXPECT_EQ(state.selection.facts.wheel_model_id, 0);
  EXPECT_FLOAT_EQ(state.selection.facts.wheel_scale, 0.7f);
  EXPECT_FALSE(state.selection.facts.is_heli);
  EXPECT_FALSE(state.selection.facts.is_plane);
  // "infernus, 12,1, 64,1, ..." with colour 12 = 93,126,141 and 1 = white.
  EXPECT_EQ(state.selection.colours.primary, make_colour(93, 126, 141));
  EXPECT_EQ(state.selection.colours.secondary, make_colour(245, 245, 245));
  // colour_grid gives count/2 columns, so 8 columns means the infernus colour entry has count 16
  // or 17.
  EXPECT_EQ(state.colour_grid()->columns, 8);
  // INFERNUS: suspension lower limit -0.10, flags 40002004 read as decimal.
  EXPECT_FALSE(state.selection.facts.bonnet_flag);
  EXPECT_TRUE(state.selection.facts.boot_flag);
  EXPECT_FLOAT_EQ(state.selection.facts.susp_lower_limit, -0.10f);
  ASSERT_FALSE(state.selection.current_dff->clumps.empty());
  EXPECT_GT(state.selection.current_dff->clumps[0].frame_list.frames.size(), 10u);
  EXPECT_GT(state.selection.current_txd->textures.size(), 0u);
}

TEST(CatalogueCorpus, Gta3DefaultIdeFromRealFiles) {
  cattest::Env env;
  auto files = kGenericSa;
  files.push_back({"data/iii/gta3lowend/data/default.ide", "data/default.ide"});
  files.push_back({"data/iii/gta3lowend/data/carcols.dat", "data/carcols.dat"});
  if (!copy_all(env.root(), files)) GTEST_SKIP() << "corpus of real game files not found at " << TORQ_CORPUS_DIR;
  write_file_atomic(env.root() / "gta3.exe", std::string_view{});
  // A version 1 archive with one tiny landstal model and dictionary, enough for the reload to open
  // an archive.
  testsupport::write_img_v1(env.root() / "models" / "gta3.img", cattest::model_entries({"landstal"}));

  CatalogueState state;
  state.catalogue.game_kind = kGta3;
  reload_catalogue(state, env.context());
  ASSERT_FALSE(state.catalogue.car_lines.empty());
  EXPECT_EQ(entry_model_name(state.catalogue.car_lines.front()), "landstal");
  // These counts come from the corpus default.ide alone, since no vehicles.ide or peds.ide is
  // copied.
  EXPECT_EQ(state.catalogue.car_lines.size(), 61u);
  EXPECT_EQ(state.catalogue.ped_lines.size(), 83u);
  // III keeps its weapons in objs, after the generic wheels: the weapons
  // list stays empty.
  EXPECT_TRUE(state.catalogue.weap_lines.empty());
  // The objs list starts with the generic wheels, wheel_sport first.
  EXPECT_EQ(entry_model_name(state.catalogue.ideobjs.front()), "wheel_sport");
  EXPECT_EQ(state.catalogue.ideobjs.size(), 23u);
  EXPECT_GE(findcarcols(state.catalogue.car_colours, "LANDSTAL"), 0);
}

}  // namespace
}  // namespace torq::catalogue
