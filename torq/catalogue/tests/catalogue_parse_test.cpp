// The catalogue's text rules: IDE sections and carcols.dat.
#include <gtest/gtest.h>

#include <array>

#include "torq/catalogue/catalogue.h"

namespace torq::catalogue {
namespace {

// Keeps only each table line's text, in table order, so whole tables compare in one expectation.
std::vector<std::string> texts(const std::vector<Tideline>& table) {
  std::vector<std::string> out;
  for (const auto& line : table) out.push_back(line.text);
  return out;
}

// The indices are positions in the input vector, as the expected 3, 6, 10, 12 of the objs table
// show.
std::vector<std::int32_t> indices(const std::vector<Tideline>& table) {
  std::vector<std::int32_t> out;
  for (const auto& line : table) out.push_back(line.index);
  return out;
}

using Set = std::array<std::int32_t, 4>;

TEST(IdeCatalogue, SectionsFollowExactHeadersAndEndKeepsTheSection) {
  const std::vector<std::string> lines = {
      "1, before, any header",             // 0: no section yet: dropped
      "# comment",                         // 1
      "objs",                              // 2
      "160, wheel_sport, generic, 2, 20",  // 3
      "end",                               // 4
      "tobj",                              // 5: unknown header, one field
      "500, timed_obj, generic",           // 6: still objs after "end"
      "end",                               // 7
      "",                                  // 8
      "CARS",                              // 9: capitals are no header
      "90, landstal, landstal",            // 10: so this is objs
      "cars # vehicles",                   // 11: cut is "cars ": no header
      "91, idaho, idaho",                  // 12: objs again
      "cars",                              // 13
      "92, stinger, stinger, car # cut",   // 14
      "single",                            // 15: one field: skipped
      "   ",                               // 16
      "hier",                              // 17
      "185, cutobj01, generic",            // 18: hier lines are not kept
      "end",                               // 19
      "2dfx",                              // 20
      "1, fx, fx",                         // 21: still hier: dropped
      "weap",                              // 22
      "171, ak47, generic",                // 23
      "172, bat, generic",                 // 24
      "peds",                              // 25
      "7, male01, male01, CIVMALE",        // 26
  };
  // The stale car line and the set path check which parts parsing replaces. The expected cars
  // table holds only the stinger line, while path stays "kept".
  Tdefaultidefile ide;
  ide.cars.push_back({99, "stale line from an earlier load"});
  ide.path = "kept";
  parse_ide_catalogue(lines, ide);

  // After "end" the section stays objs. "tobj", "CARS" and the commented "cars" line are not exact
  // headers; being single fields they are dropped, and the lines after them still go to objs.
  EXPECT_EQ(texts(ide.objs), (std::vector<std::string>{"160, wheel_sport, generic, 2, 20", "500, timed_obj, generic",
                                                       "90, landstal, landstal", "91, idaho, idaho"}));
  EXPECT_EQ(indices(ide.objs), (std::vector<std::int32_t>{3, 6, 10, 12}));
  // Text after "#" is cut, but the blank before it stays in the stored line.
  EXPECT_EQ(texts(ide.cars), (std::vector<std::string>{"92, stinger, stinger, car "}));
  EXPECT_EQ(indices(ide.cars), (std::vector<std::int32_t>{14}));
  EXPECT_EQ(texts(ide.weap), (std::vector<std::string>{"171, ak47, generic", "172, bat, generic"}));
  EXPECT_EQ(indices(ide.weap), (std::vector<std::int32_t>{23, 24}));
  EXPECT_EQ(texts(ide.peds), (std::vector<std::string>{"7, male01, male01, CIVMALE"}));
  EXPECT_EQ(indices(ide.peds), (std::vector<std::int32_t>{26}));
  EXPECT_EQ(ide.path, "kept");
}

TEST(Carcols, ColoursAndColourSetsOfBothKinds) {
  const std::vector<std::string> lines = {
      "1,2,3",  // before any header: ignored
      "col",
      "5,6,7\t# black-ish",
      "256, 257, -1",  // each component is its low byte
      "",
      "end",
      "car",
      "# model, pairs",
      "landstal,4,1, 5,1",
      "Tri,1,2,3",  // three indices: count 3, one usable set
      "end",
      "car4",
      "securica,4,1,3,6, 1,1,2,2",
      "end",
  };
  const Tcarcolsfile c = parse_carcols(lines);
  ASSERT_EQ(c.colour_count(), 2);
  // 5,6,7 packs as 0x00070605: red in the low byte, blue in the third. For 256, 257, -1 the low
  // bytes 0x00, 0x01 and 0xFF give 0x00FF0100.
  EXPECT_EQ(c.colours[0], 0x00070605u);
  EXPECT_EQ(c.colours[1], 0x00FF0100u);
  EXPECT_EQ(colour_red(c.colours[0]), 5);
  EXPECT_EQ(colour_blue(c.colours[0]), 7);

  // The "car" section stores pairs (kind 0) and the "car4" section stores quads (kind 1).
  ASSERT_EQ(c.car_count(), 3);
  const Tcarcolored& landstal = c.cars[0];
  EXPECT_EQ(landstal.name, "landstal");
  EXPECT_EQ(landstal.kind, 0);
  EXPECT_EQ(landstal.count, 4);
  ASSERT_GE(landstal.sets.size(), 2u);
  EXPECT_EQ(landstal.sets[0], (Set{4, 1, 0, 0}));
  EXPECT_EQ(landstal.sets[1], (Set{5, 1, 0, 0}));

  const Tcarcolored& tri = c.cars[1];
  // Three indices give count 3 and count/2 = 1 full set, yet the third index still begins sets[1].
  EXPECT_EQ(tri.count, 3);
  EXPECT_EQ(tri.count / 2, 1);
  EXPECT_EQ(tri.sets[0], (Set{1, 2, 0, 0}));
  ASSERT_GE(tri.sets.size(), 2u);
  EXPECT_EQ(tri.sets[1][0], 3);

  const Tcarcolored& securica = c.cars[2];
  EXPECT_EQ(securica.kind, 1);
  // The line has nine fields, the name plus eight indices; 9 div 2 = 4, filled as two sets of
  // four.
  EXPECT_EQ(securica.count, 4);  // 9 fields div 2
  EXPECT_EQ(securica.sets[0], (Set{4, 1, 3, 6}));
  EXPECT_EQ(securica.sets[1], (Set{1, 1, 2, 2}));

  // The name lookup ignores case and returns -1 for an absent car.
  EXPECT_EQ(findcarcols(c, "LANDSTAL"), 0);
  EXPECT_EQ(findcarcols(c, "tri"), 1);
  EXPECT_EQ(findcarcols(c, "securica"), 2);
  EXPECT_EQ(findcarcols(c, "infernus"), -1);
  EXPECT_EQ(c.colour_at(1), 0x00FF0100u);
  // Any index outside the colour table, negative included, reads 0.
  EXPECT_EQ(c.colour_at(2), 0u) << "an index past the table reads black";
  EXPECT_EQ(c.colour_at(-1), 0u);
}

TEST(Carcols, HeadersAreComparedOnTheRawLine) {
  struct Case {
    std::vector<std::string> lines;
    int colours;
    int cars;
  };
  const Case cases[] = {
      // A commented header is no header: the colours after it stay outside
      // any section.
      {{"col # colours", "1,2,3", "4,5,6", "car", "landstal,1,0"}, 0, 1},
      // Inside the col section it is a line of one field: a black colour.
      {{"col", "1,2,3", "col # more", "car", "landstal,1,0"}, 2, 1},
      // Blanks around a header make it an ordinary line too.
      {{"col", "1,2,3", "car ", "landstal,1,0"}, 3, 0},
      {{"CAR", "landstal,1,0"}, 0, 0},
  };
  for (const auto& k : cases) {
    const Tcarcolsfile c = parse_carcols(k.lines);
    EXPECT_EQ(c.colour_count(), k.colours) << k.lines[0];
    EXPECT_EQ(c.car_count(), k.cars) << k.lines[0];
  }
}

TEST(Carcols, FirstOfTwoEntriesWinsAndTablesGrowPastTheOldCapacity) {
  std::vector<std::string> lines = {"col"};
  // Taking i % 256 keeps every red component inside one byte.
  for (int i = 0; i < 3000; ++i) lines.push_back(std::to_string(i % 256) + ",0,0");
  lines.push_back("car");
  std::string big = "big";
  for (int i = 0; i < 2 * 2500; ++i) big += "," + std::to_string(i % 3000);
  lines.push_back(big);
  // Each of these cars has one pair, giving 2100 more entries after "big". "Big,7,7" repeats "big"
  // in other capitals and is still stored, as the count of 2102 shows.
  for (int i = 0; i < 2100; ++i) lines.push_back("car" + std::to_string(i) + ",1,2");
  lines.push_back("Big,7,7");

  const Tcarcolsfile c = parse_carcols(lines);
  EXPECT_EQ(c.colour_count(), 3000);
  ASSERT_EQ(c.car_count(), 2102);
  EXPECT_EQ(c.cars[0].count, 5000);
  ASSERT_EQ(c.cars[0].sets.size(), 2500u);
  // The last set holds indices 4998 and 4999, which wrap to 1998 and 1999 against the 3000-colour
  // table.
  EXPECT_EQ(c.cars[0].sets[2499], (Set{4998 % 3000, 4999 % 3000, 0, 0}));
  // The lookup returns the first of the two entries, at index 0; car2099 sits at 2100 because
  // "big" occupies index 0.
  EXPECT_EQ(findcarcols(c, "BIG"), 0);
  EXPECT_EQ(findcarcols(c, "car2099"), 2100);
}

}  // namespace
}  // namespace torq::catalogue
