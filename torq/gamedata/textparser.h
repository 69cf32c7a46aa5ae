// Splitting of one game data line into fields.
//
// Every game data file that the program reads or rewrites line by line (IDE
// files, carcols.dat, handling.cfg, carmods.dat, lines inside packages) goes
// through FieldList. Each caller owns its own FieldList, so parsing a second
// file never disturbs the fields of the first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "torq/core/error.h"

namespace torq {

// Raised by fieldfloat for a field that is not a number or does not exist.
class FieldError : public Error {
 public:
  using Error::Error;
};

class FieldList {
 public:
  FieldList() = default;
  explicit FieldList(std::string_view line) { parseline(line); }

  // Replaces the fields with those of `line` (one line, no line break).
  void parseline(std::string_view line);

  int fieldcount() const { return static_cast<int>(fields_.size()); }
  // The field's text; "" for an index past the end.
  std::string fieldstr(int i) const;
  // The field read as a 32-bit integer; 0 for an index past the end.
  std::int32_t fieldint(int i) const;
  // The field read as a decimal number. Throws FieldError with the text
  // "'<field>' is not a valid floating point value", or for an index past
  // the end.
  double fieldfloat(int i) const;

  const std::vector<std::string>& fields() const { return fields_; }

 private:
  std::vector<std::string> fields_;
};

// The part of `line` before the first occurrence of `marker` (case-sensitive);
// the whole line when the marker does not occur.
std::string cutbefore(std::string_view marker, std::string_view line);

// `text` with every occurrence of `find` (compared ignoring the case of A-Z)
// replaced by `repl`, in one left-to-right pass. An empty `find` replaces
// nothing.
std::string replacetext(std::string_view text, std::string_view find, std::string_view repl);

// Reads text as an integer by the game-file rules: leading spaces, optional
// sign, "$", "x", "X", "0x" or "0X" for hexadecimal, digits up to the first
// non-digit. Text that does not start with a number gives 0.
std::int32_t read_int_prefix(std::string_view text);

// The same reading, telling also where the number ends (index of the first
// byte not taken) and whether any digit was read; "12a" gives 12, end 2.
struct IntScan {
  std::int32_t value = 0;
  std::size_t end = 0;
  bool has_digits = false;
};
IntScan scan_int(std::string_view text);

}  // namespace torq
