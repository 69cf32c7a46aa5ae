// findline / replaceline on working lists of the games' data files.
#include <gtest/gtest.h>

#include "torq/core/file_io.h"
#include "torq/core/text.h"
#include "torq/packages/line_replace.h"

namespace torq {
namespace {

using Lines = std::vector<std::string>;

const Lines kIde = {
    "# vehicles",
    "cars",
    "400, landstal, landstal, car, LANDSTAL, LANDSTK, null, normal, 10, 0, 0",
    "401, bravura, bravura, car, BRAVURA, BRAVURA, null, poorfamily, 10, 0, 0 # old",
    "402, buffalo, buffalo, car, BUFFALO, BUFFALO, null, executive, 10, 0, 0",
    "end",
};

// The table fixes how a key matches. Only the key's first field counts, and letter case is
// ignored. Fields match whole, so "landst" misses "landstal" and "landstal2" is not "landstal".
// Leading spaces and tabs are skipped. The matched line comes back exactly as stored, trailing
// comment included.
TEST(FindLine, ReturnsTheFirstMatchingLineAsStored) {
  const Lines handling = {
      "; handling",        "LANDSTAL 1700.0 5.0 2.5", "landstal2 1800.0 5.0", "   speeder\t900.0 2.0   ; trailing",
      "% SPEEDER 0.1 0.2", "% speeder 0.9 0.9",       "$ LANDSTAL 1 2",
  };
  // One lookup: the key text, the field index to compare it with, and the expected line, where ""
  // means no match.
  struct Case {
    std::string key;
    int column;
    std::string expected;
  };
  // Column 1 compares the key with a line's second field; on the "%" and "$" lines the marker is
  // the first field, as the "%" key at column 0 shows.
  const Case cases[] = {
      {"landstal", 0, "LANDSTAL 1700.0 5.0 2.5"},
      {"LANDSTAL whatever else", 0, "LANDSTAL 1700.0 5.0 2.5"},  // only field 0 of the key
      {"landstal2", 0, "landstal2 1800.0 5.0"},
      {"speeder", 0, "   speeder\t900.0 2.0   ; trailing"},
      {"speeder", 1, "% SPEEDER 0.1 0.2"},  // column 1: special lines, first one
      {"landstal", 1, "$ LANDSTAL 1 2"},
      {"landst", 0, ""},
      {"%", 0, "% SPEEDER 0.1 0.2"},
      {"missing", 0, ""},
  };
  // Each failing case reports its key.
  for (const auto& c : cases) EXPECT_EQ(findline(handling, c.key, c.column), c.expected) << c.key;

  // The trailing "# old" on this line does not stop it matching.
  EXPECT_EQ(findline(kIde, "401", 0), kIde[3]);
  // "0400" is not "400": the fields are compared as strings.
  EXPECT_EQ(findline(kIde, "0400", 0), "");  // text, not numbers
  // "cars" is the line's only field, and lines with fewer than two fields are skipped.
  EXPECT_EQ(findline(kIde, "cars", 0), "");  // one-word lines never match
  // "# vehicles" is all comment, so it has no field to match.
  EXPECT_EQ(findline(kIde, "#", 0), "");
  // An empty list gives the same "" as a miss.
  EXPECT_EQ(findline({}, "400", 0), "");
}

// Text from "#" on is dropped before fields are counted. The second line then has one field and is
// skipped although it starts with "400". The third has two, so it answers both column 0 and column
// 1.
TEST(FindLine, CommentsAndOneFieldLinesNeverMatch) {
  const Lines lines = {"# 400, landstal, comment", "400 # landstal", "400, landstal # x"};
  // The first line is all comment, the second has one field before "#".
  EXPECT_EQ(findline(lines, "400", 0), "400, landstal # x");
  EXPECT_EQ(findline(lines, "landstal", 1), "400, landstal # x");
}

// One replaceline run. The first field of `newline` is the key. `special` compares the marker and
// the name, and a name alone is not enough. `append` inserts `newline` when nothing matches.
// `after` is the list and `log` the messages expected afterwards.
struct ReplaceCase {
  const char* name;
  Lines before;
  std::string newline;
  bool special;
  bool append;
  Lines after;
  std::vector<std::string> log;
};

// Only the first match is replaced, and indexes count from 0. The key logged is written as in the
// new line ("LANDSTAL", "A"). Special mode logs the name, not the "%". A miss without append
// leaves both the list and the log untouched.
TEST(ReplaceLine, ReplacesTheFirstMatchAndLogsIt) {
  const ReplaceCase cases[] = {
      {"model number decides, not name",
       kIde,
       "400, monster, monster, car, MONSTER, MONSTER, null, normal, 10, 0, 0",
       false,
       false,
       {kIde[0], kIde[1], "400, monster, monster, car, MONSTER, MONSTER, null, normal, 10, 0, 0", kIde[3], kIde[4],
        kIde[5]},
       {" >> Text Replaced: 400 at line 2"}},
      {"letter case ignored, key as written",
       {"landstal 1700.0 5.0", "bravura 1000.0 4.0"},
       "LANDSTAL 1800.0 6.0",
       false,
       false,
       {"LANDSTAL 1800.0 6.0", "bravura 1000.0 4.0"},
       {" >> Text Replaced: LANDSTAL at line 0"}},
      {"landstal2 is not landstal",
       {"landstal2 1.0 2.0", "landstal 3.0 4.0"},
       "landstal 5.0 6.0",
       false,
       false,
       {"landstal2 1.0 2.0", "landstal 5.0 6.0"},
       {" >> Text Replaced: landstal at line 1"}},
      {"comment line skipped, trailing comment replaced whole",
       {"# landstal 1 2", "landstal 3 4 # old comment"},
       "landstal 5 6 # new",
       false,
       false,
       {"# landstal 1 2", "landstal 5 6 # new"},
       {" >> Text Replaced: landstal at line 1"}},
      {"only the upper of two",
       {"a 1", "a 2"},
       "A 3",
       false,
       false,
       {"A 3", "a 2"},
       {" >> Text Replaced: A at line 0"}},
      {"no match, no append: nothing", kIde, "999, x, x, car", false, false, kIde, {}},
      {"special: marker and name in any case",
       {"SPEEDER 1 2", "$ speeder 3 4", "% Speeder 5 6", "% speeder 7 8"},
       "% SPEEDER 9 9",
       true,
       false,
       {"SPEEDER 1 2", "$ speeder 3 4", "% SPEEDER 9 9", "% speeder 7 8"},
       {" >> Special text Replaced: SPEEDER at line 2"}},
      {"special: name alone does not match",
       {"SPEEDER 1 2", "$ speeder 3 4"},
       "% SPEEDER 9 9",
       true,
       false,
       {"SPEEDER 1 2", "$ speeder 3 4"},
       {}},
      {"empty list with append: index 0",
       {},
       "landstal, 1,1, 2,2",
       false,
       true,
       {"landstal, 1,1, 2,2"},
       {" >> Text ADDED: landstal at line 0"}},
      {"empty list without append: nothing", {}, "landstal, 1,1", false, false, {}, {}},
  };
  for (const auto& c : cases) {
    // Each case works on its own copy of the starting list.
    Lines lines = c.before;
    std::vector<std::string> log;
    // log_to(log) gathers every message into the local vector for comparison.
    replaceline(lines, c.newline, c.special, c.append, log_to(log));
    EXPECT_EQ(lines, c.after) << c.name;
    EXPECT_EQ(log, c.log) << c.name;
  }
}

// Commas and whitespace both split fields, and a "#" comment is not counted. The colour lines
// "0,0,0 # colour i" have three fields each. "twopair, 1,1, 2,2" has five, and the landstal line
// has seven.
TEST(ReplaceLine, AppendGoesBeforeTheFirstLongLineBelowTheTop) {
  // carcols.dat-like: colour table, then car lines. Line 40 is the first
  // line below the top with more than five fields; the two-pair car line
  // above it has exactly five and does not count.
  Lines lines = {"col"};
  // This loop fills indexes 1 to 37, leaving "end" at 38, the five-field line at 39 and the
  // seven-field line at 40.
  for (int i = 1; i < 38; ++i) lines.push_back("0,0,0 # colour " + std::to_string(i));
  lines.push_back("end");
  lines.push_back("twopair, 1,1, 2,2");            // index 39: five fields
  lines.push_back("landstal, 4,1, 123,1, 113,1");  // index 40: seven fields
  lines.push_back("bravura, 41,41, 47,47, 52,52");
  ASSERT_EQ(lines[40], "landstal, 4,1, 123,1, 113,1");
  const Lines before = lines;

  std::vector<std::string> log;
  // Besides logging, replaceline returns what it did and at which index.
  const auto result = replaceline(lines, "monster, 1,1, 2,2, 3,3", false, true, log_to(log));
  EXPECT_EQ(result.action, ReplaceResult::Action::Added);
  EXPECT_EQ(result.index, 40);
  ASSERT_EQ(lines.size(), before.size() + 1);
  EXPECT_EQ(lines[40], "monster, 1,1, 2,2, 3,3");
  // The long line that set the position moves down by one, so nothing is overwritten.
  EXPECT_EQ(lines[41], before[40]);
  EXPECT_EQ(log, std::vector<std::string>{" >> Text ADDED: monster at line 40"});

  // A long line at index 0 does not count; the next long one is taken.
  Lines top = {"a, 1, 2, 3, 4, 5", "b c", "c, 1, 2, 3, 4, 5", "d, 1, 2, 3, 4, 5"};
  log.clear();
  replaceline(top, "new, 1", false, true, log_to(log));
  EXPECT_EQ(top[2], "new, 1");
  EXPECT_EQ(log, std::vector<std::string>{" >> Text ADDED: new at line 2"});

  // No long line at all: the new line goes on top.
  Lines shortl = {"a 1", "b 2"};
  // A default-constructed log sink is accepted, and the messages then go nowhere.
  replaceline(shortl, "c 3", false, true, {});
  EXPECT_EQ(shortl, (Lines{"c 3", "a 1", "b 2"}));
}

// The input uses LF, a lone CR, CRLF and no final newline, and all four still split into four
// lines. "LANDSTAL, 9,9" matches "landstal, 4,1" and replaces it even with append on. On writing,
// every line ends in CRLF, the last one too.
TEST(ReplaceLine, SavedFileHasCrLfAfterEveryLine) {
  TempDir dir;
  const auto path = dir.path() / "carcols.dat";
  write_file_atomic(path, std::string_view("car\nlandstal, 4,1\rbravura, 2,2\r\nend"));
  Lines lines = read_lines(path);
  ASSERT_EQ(lines.size(), 4u);
  replaceline(lines, "LANDSTAL, 9,9", false, true, {});
  write_lines(path, lines);
  const auto bytes = read_file(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "car\r\nLANDSTAL, 9,9\r\nbravura, 2,2\r\nend\r\n");
}

}  // namespace
}  // namespace torq
