/*
 * Checks the text helpers: ASCII-only case folding and search, trimming, line splitting and
 * writing, locale-independent number formatting and parsing, escaping by rule, joining, and
 * terminal line endings.
 */
#include "torq/core/text.h"

#include <gtest/gtest.h>

#include <clocale>

#include "torq/core/file_io.h"

namespace torq {
namespace {

TEST(Text, CaseFoldingTouchesOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("LandStal_01"), "landstal_01");
  // Bytes above 0x7F and the characters just outside A-Z ('@' before it, '[' after it) stay as
  // they are.
  EXPECT_EQ(ascii_lower("\xC4\xD6[@]"), "\xC4\xD6[@]");
  EXPECT_TRUE(iequals("WHEELS.DFF", "wheels.dff"));
  EXPECT_FALSE(iequals("\xC4", "\xE4"));
  EXPECT_EQ(ifind("Landstal", "ANDS"), 1u);
  EXPECT_EQ(ifind("abc", "abcd"), std::string_view::npos);
}

TEST(Text, TrimBlanksRemovesSpacesAndControlsAtBothEndsOnly) {
  EXPECT_EQ(trim_blanks(" \t landstal \r\n"), "landstal");
  // The explicit length keeps the leading zero byte, which counts as a control and is trimmed
  // along with the trailing 0x1F.
  EXPECT_EQ(trim_blanks(std::string_view("\0a b\x1f", 5)), "a b");
  EXPECT_EQ(trim_blanks("   "), "");
  EXPECT_EQ(trim_blanks("\xA0x\xA0"), "\xA0x\xA0") << "bytes above 32 are kept";
}

TEST(Text, SplitLinesAcceptsEveryTerminatorAndKeepsBytes) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"\t x \xE9\n", {"\t x \xE9"}},
  };
  // CR, LF and CR LF each end one line, so "a\r\rb" has an empty middle line, while a final
  // terminator adds no empty line after it.
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(Text, LinesRoundTripWithCrLfAfterEveryLine) {
  TempDir dir;
  const auto p = dir.path() / "x.ide";
  write_lines(p, {"cars", "400, landstal", "end"});
  auto bytes = read_file(p);
  // Every line, the last one included, ends in CR LF.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "cars\r\n400, landstal\r\nend\r\n");
  EXPECT_EQ(read_lines(p), (std::vector<std::string>{"cars", "400, landstal", "end"}));
}

TEST(Text, NumbersUseADotWhateverTheLocale) {
  // A locale with a decimal comma, where one is installed.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  // Where the locale is not installed, setlocale returns null and the test runs in the current
  // locale; the saved name is put back at the end.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(format_float(0.75), "0.75");
  double v = 0;
  EXPECT_TRUE(parse_float("-1.5e2", v));
  EXPECT_EQ(v, -150.0);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Text, ParseFloatAcceptsOnlyWholeDecimalNumbers) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Only a whole decimal number passes: a leading space, a comma, trailing text, a lone dot, an
  // exponent with no digits, hex, inf and nan are all refused.
  const Case cases[] = {
      {"1.0", true, 1.0},  {"+2", true, 2.0},   {"-.5", true, -0.5}, {"3.", true, 3.0},
      {"1e3", true, 1000}, {"1E-1", true, 0.1}, {"", false, 0},      {"abc", false, 0},
      {"1,5", false, 0},   {"1.5x", false, 0},  {".", false, 0},     {"1e", false, 0},
      {" 1", false, 0},    {"0x10", false, 0},  {"inf", false, 0},   {"nan", false, 0},
  };
  for (const auto& c : cases) {
    // v starts at -99, so a passing case shows that parse_float wrote it.
    double v = -99;
    EXPECT_EQ(parse_float(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

TEST(Text, EscapeBytesByRule) {
  const std::string bytes = "a\x01\r\n\t\x7F\\\xE9z";
  struct Case {
    const char* what;
    EscapeRule rule;
    const char* expected;
  };
  const Case cases[] = {
      {"controls only", {}, "a\\x01\\x0D\\x0A\\x09\\x7F\\\xE9z"},
      {"high bytes and backslash too",
       {.high_bytes = true, .backslash = true},
       "a\\x01\\x0D\\x0A\\x09\\x7F\\x5C\\xE9z"},
      {"named controls", {.named_controls = true}, "a\\x01\\r\\n\\t\\x7F\\\xE9z"},
  };
  // By default only controls and 0x7F become \xHH, while backslash and 0xE9 pass through;
  // high_bytes and backslash add those two, and named_controls gives CR, LF and tab their short
  // forms.
  for (const auto& c : cases) EXPECT_EQ(escape_bytes(bytes, c.rule), c.expected) << c.what;
  EXPECT_EQ(escape_bytes(""), "");
}

TEST(Text, JoinAndTerminalText) {
  // Separators go only between items, so one item or none gives no separator.
  EXPECT_EQ(join_with({"a", "b", "c"}, "\r\n"), "a\r\nb\r\nc");
  EXPECT_EQ(join_with({"one"}, ", "), "one");
  EXPECT_EQ(join_with({}, ", "), "");
  // CR LF and a lone CR each become one LF; a lone LF stays.
  EXPECT_EQ(terminal_text("summary:\r\rline 1\r\nline 2\nend\r"), "summary:\n\nline 1\nline 2\nend\n");
}

}  // namespace
}  // namespace torq
