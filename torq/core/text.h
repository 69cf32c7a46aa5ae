// Single-byte text helpers shared by every engine: ASCII-only case folding
// (game names are compared after folding A-Z only), line splitting of the
// games' text data files, and locale-independent number formatting.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basics/ascii.h"

namespace torq {

// Folds only the letters A to Z; every other byte is kept (basics/ascii.h).
using basics::ascii_lower;
using basics::iequals;
// Case-insensitive (A-Z only) substring search; npos when absent.
std::size_t ifind(std::string_view haystack, std::string_view needle);

// `text` without blanks and control characters (bytes 0 to 32) at either end.
std::string_view trim_blanks(std::string_view text);

// Splits text into lines: CR, LF or CR LF end a line; the line bytes are
// kept unchanged. A final line without a terminator is kept; a terminator at
// the very end adds no empty line.
std::vector<std::string> split_lines(std::string_view text);

// Joins lines with CR LF after every line (the games' own convention).
std::string join_lines_crlf(const std::vector<std::string>& lines);

// Joins the items with `separator` between them (none after the last).
std::string join_with(const std::vector<std::string>& items, std::string_view separator);

// Text the program's messages write with CR LF or a lone CR ("summary:"
// CR CR) as a terminal wants it: each CR LF and each lone CR a LF.
std::string terminal_text(std::string_view text);

// Which bytes escape_bytes writes as an escape, besides the control bytes
// 0-31 and 127 that it always escapes.
struct EscapeRule {
  bool high_bytes = false;      // bytes 128-255 too
  bool backslash = false;       // the backslash too, so escapes stay unambiguous
  bool named_controls = false;  // CR, LF and TAB as \r, \n, \t
};

// `text` with the bytes the rule picks written as \xNN (two upper-case hex
// digits), for messages and listings that must show any byte.
std::string escape_bytes(std::string_view text, EscapeRule rule = {});

// Reads a text data file as lines. Throws FileError when it cannot be read.
std::vector<std::string> read_lines(const std::filesystem::path& path);

// Writes lines with CR LF after each, through a temporary file and rename.
void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines);

// Formats a number with "." as decimal separator whatever the process
// locale; shortest text that reads back to the same float.
std::string format_float(double value);

// Parses a decimal floating-point number written with "." whatever the
// process locale: optional sign, digits, optional fraction, optional
// exponent. The whole text must be the number.
bool parse_float(std::string_view text, double& out);

}  // namespace torq
