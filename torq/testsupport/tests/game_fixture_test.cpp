// The synthetic game folders must hold what the engines read at the
// columns the games use; these checks keep the fixtures honest.
#include "torq/testsupport/game_fixture.h"

#include <gtest/gtest.h>

#include "torq/gamedata/gamefolder.h"
#include "torq/gamedata/textparser.h"
#include "basics/byte_reader.h"
#include "torq/core/file_io.h"
#include "torq/core/text.h"

namespace torq::testsupport {
namespace {

// Lines of `section` in an IDE or carcols text, cut before "#".
std::vector<FieldList> section_lines(const std::string& text, const std::string& section) {
  std::vector<FieldList> out;
  std::string current;
  for (const auto& line : split_lines(text)) {
    // Text from "#" on is removed before the line is compared with section names, so a commented
    // section line still opens its section.
    const std::string cut = cutbefore("#", line);
    // Only an exact match with a known name switches sections, so data lines never change
    // `current`.
    if (cut == "cars" || cut == "objs" || cut == "peds" || cut == "weap" || cut == "hier" || cut == "col" ||
        cut == "car" || cut == "car4" || cut == "mods") {
      current = cut;
      continue;
    }
    // "end" closes the section. Lines outside any section leave `current` empty and are not
    // collected for named sections.
    if (cut == "end") {
      current.clear();
      continue;
    }
    FieldList f(cut);
    // Lines with fewer than two fields, such as blank lines, are skipped.
    if (current == section && f.fieldcount() >= 2) out.push_back(f);
  }
  return out;
}

TEST(GameFixture, CarLinesHaveEachGamesColumns) {
  struct Case {
    int kind;
    int fields;        // fields of a car line
    int wheel_id_col;  // -1: none
    int scale_col;
  };
  // Column numbers are zero-based. For example, a GTA III car line has 12 fields, with the wheel
  // id at column 10 and the scale at column 11. San Andreas has no wheel id column.
  const Case cases[] = {{kGta3, 12, 10, 11}, {kViceCity, 13, 11, 12}, {kSanAndreas, 15, -1, 12}};
  for (const auto& c : cases) {
    const std::string ide = c.kind == kSanAndreas ? demo_vehicles_ide() : demo_default_ide(c.kind);
    const auto cars = section_lines(ide, "cars");
    ASSERT_EQ(cars.size(), demo_cars(c.kind).size());
    for (const auto& car : cars) {
      EXPECT_EQ(car.fieldcount(), c.fields) << game_short_name(c.kind);
      EXPECT_NO_THROW(car.fieldfloat(c.scale_col));
      if (c.wheel_id_col >= 0) {
        // Wheel model ids must be at least 250.
        EXPECT_GE(car.fieldint(c.wheel_id_col), 250);
      }
    }
  }
  // San Andreas keeps its cars out of default.ide, so its cars section there must be empty.
  EXPECT_EQ(section_lines(demo_default_ide(kSanAndreas), "cars").size(), 0u)
      << "San Andreas lists its cars in vehicles.ide only";
}

TEST(GameFixture, HandlingLinesCarryTheFlagAndSuspensionColumns) {
  struct Case {
    int kind;
    int susp_col;
    int flag_col;
  };
  const Case cases[] = {{kGta3, 27, 31}, {kViceCity, 27, 31}, {kSanAndreas, 25, 31}};
  for (const auto& c : cases) {
    int normal = 0, special = 0;
    for (const auto& line : split_lines(demo_handling(c.kind))) {
      FieldList f(cutbefore(";", line));
      if (f.fieldcount() == 0) continue;
      // A first field of a single character marks a special handling line. Such lines are counted
      // but not checked for columns.
      if (f.fieldstr(0).size() == 1) {
        ++special;
        continue;
      }
      ++normal;
      EXPECT_NO_THROW(f.fieldfloat(c.susp_col)) << line;
      // The field count must exceed flag_col so that the flag column exists.
      EXPECT_GT(f.fieldcount(), c.flag_col) << line;
    }
    EXPECT_GE(normal, 2);
    EXPECT_GE(special, 1) << "special '%' lines are part of every handling.cfg fixture";
  }
}

TEST(GameFixture, CarcolsHasColourSectionsPerGame) {
  for (int kind : {kGta3, kViceCity, kSanAndreas}) {
    const std::string text = demo_carcols(kind);
    EXPECT_GE(section_lines(text, "car").size(), 2u);
    EXPECT_EQ(section_lines(text, "car4").empty(), kind != kSanAndreas);
    int colours = 0;
    // `colours` becomes 1 at "col" and then counts each following line until the first "end". Six
    // colour lines therefore give 7, which passes.
    for (const auto& line : split_lines(text)) {
      if (line == "col")
        colours = 1;
      else if (line == "end" && colours)
        break;
      else if (colours)
        ++colours;
    }
    EXPECT_GT(colours, 5);
  }
}

TEST(GameFixture, FolderHasArchiveInTheGamesLayoutAndExtraEntries) {
  for (int kind : {kGta3, kViceCity, kSanAndreas}) {
    TempDir dir;
    GameFixtureOptions options;
    options.extra_cars = 3;
    options.extra_archive_entries = 5;
    write_game_folder(dir.path(), kind, options);
    GameFolder game(dir.path());
    EXPECT_EQ(game.detect_game_kind(), kind);
    const auto img = read_file(dir.path() / "models" / "gta3.img");
    // Only the v2 layout starts with "VER2", so that marker tells the layouts apart.
    const bool v2 = img.size() >= 4 && std::string(img.begin(), img.begin() + 4) == "VER2";
    EXPECT_EQ(v2, kind == kSanAndreas);
    std::uint32_t count = 0;
    if (v2) {
      // In v2 the entry count is the u32 after the 4-byte magic. value_or(0) makes a truncated
      // file fail the count check below.
      basics::ByteReader r{std::span<const std::uint8_t>(img)};
      r.skip(4);
      count = r.u32().value_or(0);
    } else {
      // In v1 the count is the .dir size divided by its 32-byte records.
      count = static_cast<std::uint32_t>(fs::file_size(dir.path() / "models" / "gta3.dir") / 32);
    }
    // With the options above: 12 + 2 × 3 + 5 = 23 entries.
    EXPECT_EQ(count, 12u + 2u * 3u + 5u) << "demo models and the cellphone, two entries per extra car, fillers";
    const std::string ide_name = kind == kSanAndreas ? "vehicles.ide" : "default.ide";
    const auto ide_bytes = read_file(dir.path() / "data" / ide_name);
    const std::string ide(ide_bytes.begin(), ide_bytes.end());
    // The extra cars are expected as additional lines of the cars section.
    EXPECT_EQ(section_lines(ide, "cars").size(), demo_cars(kind).size() + 3);
  }
}

}  // namespace
}  // namespace torq::testsupport
