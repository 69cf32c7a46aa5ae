/*
 * Tests for the game-data line splitter and its helpers. They cover FieldList splitting by blanks
 * and commas with quoted fields, the integer reader in both its plain and scan_int forms, float
 * reading with its error text, cutbefore and replacetext. The integer table is fed both to
 * read_int_prefix directly and through a quoted FieldList field, which shows that fieldint applies
 * the same rules.
 */
#include "torq/gamedata/textparser.h"

#include <gtest/gtest.h>

namespace torq {
namespace {

using Fields = std::vector<std::string>;

TEST(ParseLine, SplitsLikeTheGameFiles) {
  struct Case {
    std::string line;
    Fields fields;
  };
  // Fields are separated by runs of blanks (bytes 1 to 32) and at most one comma. Empty results
  // are never kept, so "a,,b" gives two fields. Bytes above 127 are ordinary text and stay inside
  // fields.
  const Case cases[] = {
      {"400, landstal ,landstal", {"400", "landstal", "landstal"}},
      {"a,,b", {"a", "b"}},
      {"1.0\t2.0", {"1.0", "2.0"}},
      {"\"x y\", z", {"x y", "z"}},
      {",a", {"a"}},
      {"a,", {"a"}},
      {"", {}},
      {"   \t  ", {}},
      {"\"a  b\"", {"a b"}},     // pre-pass halves the inner double space
      {"\"a    b\"", {"a  b"}},  // four spaces become two
      {"\"a   b\"", {"a  b"}},   // three become two: ceil(3/2)
      {"\" \", x", {"x"}},       // a field of one space is dropped
      {"\"\", x", {"x"}},        // an empty quoted field is dropped
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"open ended", {"open ended"}},  // never closed: runs to the end
      {"a\x01"
       "b",
       {"a", "b"}},  // control characters are blanks
      {"  cars  ", {"cars"}},
      {"a , , b ,c", {"a", "b", "c"}},
      {"\"ab\"cd", {"ab", "cd"}},
      {"x\xE9y, \xFF", {"x\xE9y", "\xFF"}},
  };
  // fieldcount must match the size of fields() for every case.
  for (const auto& c : cases) {
    FieldList f(c.line);
    EXPECT_EQ(f.fields(), c.fields) << "line: " << c.line;
    EXPECT_EQ(f.fieldcount(), static_cast<int>(c.fields.size()));
  }
}

// Each FieldList holds its own vector, and parseline clears the old fields before splitting.
// Reparsing ide therefore leaves it with one field and leaves handling untouched.
TEST(ParseLine, EachListIsIndependentAndReplacedByTheNextParse) {
  FieldList ide("400, landstal");
  FieldList handling("LANDSTAL 1700.0");
  EXPECT_EQ(ide.fieldstr(1), "landstal");
  ide.parseline("a");
  EXPECT_EQ(ide.fieldcount(), 1);
  EXPECT_EQ(handling.fieldstr(0), "LANDSTAL");
}

// Past the end, fieldstr and fieldint quietly give "" and 0, while fieldfloat throws FieldError.
TEST(FieldAccess, IndicesPastTheEnd) {
  FieldList f("a, b, c");
  EXPECT_EQ(f.fieldstr(5), "");
  EXPECT_EQ(f.fieldint(5), 0);
  try {
    f.fieldfloat(5);
    FAIL() << "fieldfloat past the end must fail";
  } catch (const FieldError&) {
  }
}

TEST(FieldInt, ReadsThePrefixByTheGameRules) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // Hex prefixes "$", "x", "X", "0x" and "0X" may follow an optional sign. Reading stops at the
  // first non-digit, so "1.5" gives 1. Decimal overflow saturates at the int32 limits, while hex
  // keeps only the low 32 bits, so "$FFFFFFFF" is -1.
  const Case cases[] = {
      {"-7", -7},
      {"$1F", 31},
      {"0.768", 0},
      {"20", 20},
      {"12a", 12},
      {"1.5", 1},
      {"abc", 0},
      {"", 0},
      {"+5", 5},
      {"x10", 16},
      {"X1f", 31},
      {"0x10", 16},
      {"0X1F", 31},
      {"$", 0},
      {"00012", 12},
      {"0", 0},
      {"-$10", -16},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"$FFFFFFFF", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_int_prefix(c.text), c.value) << c.text;
    // Quoting keeps the text one field even when it holds spaces. An empty quoted field is
    // dropped, hence the fieldcount guard for the "" case.
    FieldList f(std::string("\"") + c.text + "\"");
    if (f.fieldcount() > 0) {
      EXPECT_EQ(f.fieldint(0), c.value) << c.text;
    }
  }
  // Leading spaces are skipped; only a quoted field can carry them.
  EXPECT_EQ(FieldList("\"  42\"").fieldint(0), 42);
}

TEST(FieldFloat, AcceptsDecimalNumbersAndNamesTheBadField) {
  // Blanks and commas both split, so the fields are 1.5, -2, 3e2, .25, 1, 5, abc, 0x1 and 1.5f.
  // Indices 6 to 8 hold a word, hex notation and a trailing suffix, all of which parse_float
  // rejects.
  FieldList f("1.5 -2 3e2 .25 1,5 abc 0x1 1.5f");
  EXPECT_DOUBLE_EQ(f.fieldfloat(0), 1.5);
  EXPECT_DOUBLE_EQ(f.fieldfloat(1), -2.0);
  EXPECT_DOUBLE_EQ(f.fieldfloat(2), 300.0);
  EXPECT_DOUBLE_EQ(f.fieldfloat(3), 0.25);
  // "1,5" is two fields: 1 and 5.
  EXPECT_DOUBLE_EQ(f.fieldfloat(4), 1.0);
  for (int bad : {6, 7, 8}) {
    try {
      f.fieldfloat(bad);
      FAIL() << "field " << bad << " must not read as a float";
    } catch (const FieldError& e) {
      // The message quotes the field's own text between single quotes.
      EXPECT_EQ(std::string(e.what()), "'" + f.fieldstr(bad) + "' is not a valid floating point value");
    }
  }
}

TEST(CutBefore, CutsAtTheFirstMarkerCaseSensitively) {
  EXPECT_EQ(cutbefore("#", "cars # comment"), "cars ");
  EXPECT_EQ(cutbefore("#", "cars"), "cars");
  EXPECT_EQ(cutbefore("#", "# all comment"), "");
  EXPECT_EQ(cutbefore(";", "a;b;c"), "a");
  EXPECT_EQ(cutbefore("X", "axbXc"), "axb");
  // A line that is all comment leaves nothing to split, giving zero fields.
  EXPECT_EQ(FieldList(cutbefore("#", "#400, landstal")).fieldcount(), 0);
}

TEST(ReplaceText, OnePassIgnoringCaseOfTheSearch) {
  struct Case {
    const char* text;
    const char* find;
    const char* repl;
    const char* result;
  };
  // The search resumes after each replacement. So "aaaa" with "aa" to "a" gives "aa", and five
  // spaces give three: two pairs are replaced and the fifth space is kept.
  const Case cases[] = {
      {"aaaa", "aa", "a", "aa"},    // replaced text is never searched again
      {"     ", "  ", " ", "   "},  // five spaces become three
      {"Hello HELLO", "hello", "bye", "bye bye"},
      {"keep Case", "CASE", "x", "keep x"},
      {"abc", "", "x", "abc"},
      {"abc", "d", "x", "abc"},
      {"aXa", "x", "xx", "axxa"},
  };
  for (const auto& c : cases) EXPECT_EQ(replacetext(c.text, c.find, c.repl), c.result) << c.text;
}

}  // namespace
}  // namespace torq

namespace torq {
namespace {

TEST(ScanInt, TellsWhereTheNumberEndsAndWhetherItHadDigits) {
  struct Case {
    const char* text;
    std::int32_t value;
    std::size_t end;
    bool digits;
  };
  // end counts every byte consumed, including skipped spaces, the sign and the hex prefix. So "
  // -7" ends at 4, while "0x" ends at 2 and "+" at 1, both with no digits.
  const Case cases[] = {
      {"12a", 12, 2, true}, {"  -7", -7, 4, true}, {"$1F", 31, 3, true}, {"0x", 0, 2, false},
      {"", 0, 0, false},    {"abc", 0, 0, false},  {"+", 0, 1, false},   {"1.5", 1, 1, true},
  };
  for (const auto& c : cases) {
    const IntScan s = scan_int(c.text);
    EXPECT_EQ(s.value, c.value) << c.text;
    EXPECT_EQ(s.end, c.end) << c.text;
    EXPECT_EQ(s.has_digits, c.digits) << c.text;
  }
}

}  // namespace
}  // namespace torq
