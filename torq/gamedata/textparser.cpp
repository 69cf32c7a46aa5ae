/*
 * Implements the game-data line splitter and its number readers. parseline first halves runs of
 * double spaces with replacetext, then walks the text once. At each step it takes either a quoted
 * field, where a doubled quote becomes one quote, or a run up to a blank or comma. Fields that are
 * empty or only spaces are dropped at the end. fieldint reads its field through scan_int, which
 * decodes sign, hex prefix and digits. fieldfloat defers to parse_float and throws FieldError on
 * failure or a bad index.
 */
#include "torq/gamedata/textparser.h"

#include <algorithm>
#include <limits>

#include "torq/core/text.h"

namespace torq {

namespace {

// Every control byte and the space count as blanks; byte 0 and bytes 127 and above do not, so high
// bytes stay inside fields.
bool is_blank(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

// Returns -1 for a non-hex byte, which the hex loop in scan_int uses as its stop signal.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string replacetext(std::string_view text, std::string_view find, std::string_view repl) {
  // Guards the loop below, which advances rest by find.size() after each match.
  if (find.empty()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::string_view rest = text;
  for (;;) {
    // The search always restarts after the last inserted text, so a replacement is never matched
    // again: "aXa" with "x" to "xx" gives "axxa".
    const std::size_t at = ifind(rest, find);
    if (at == std::string_view::npos) break;
    result.append(rest.substr(0, at));
    result.append(repl);
    rest.remove_prefix(at + find.size());
  }
  result.append(rest);
  return result;
}

std::string cutbefore(std::string_view marker, std::string_view line) {
  // An empty marker is treated as absent, so the whole line comes back.
  const std::size_t at = marker.empty() ? std::string_view::npos : line.find(marker);
  return std::string(at == std::string_view::npos ? line : line.substr(0, at));
}

void FieldList::parseline(std::string_view line) {
  fields_.clear();
  // The halving pass runs over the whole line, quoted text included, before any splitting.
  const std::string text = replacetext(line, "  ", " ");
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && is_blank(text[i])) ++i;
  while (i < n) {
    std::string field;
    if (text[i] == '"') {
      // Quoted field: runs to the next quote that is not doubled; a field
      // that never closes runs to the end of the line.
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // A doubled quote inside a quoted field stands for one literal quote and does not end
          // the field.
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          // The closing quote is consumed. Text right after it starts a new field, so "\"ab\"cd"
          // gives "ab" and "cd".
          ++i;
          break;
        }
        field += text[i++];
      }
    } else {
      // An unquoted field stops only at a blank or a comma, so a quote in its middle stays part of
      // the field.
      const std::size_t start = i;
      while (i < n && !is_blank(text[i]) && text[i] != ',') ++i;
      field.assign(text, start, i - start);
    }
    fields_.push_back(std::move(field));
    while (i < n && is_blank(text[i])) ++i;
    // Only one comma is consumed per field. In "a , , b" the second comma starts an empty field,
    // which the final filter removes.
    if (i < n && text[i] == ',') {
      ++i;
      while (i < n && is_blank(text[i])) ++i;
    }
  }
  // This filter is what removes the empty fields made by a leading comma, a trailing comma or an
  // empty quoted field. A quoted single space vanishes too.
  std::erase_if(fields_, [](const std::string& f) { return f.empty() || f == " " || f == "  "; });
}

std::string FieldList::fieldstr(int i) const {
  // Negative indices are treated like indices past the end.
  if (i < 0 || i >= fieldcount()) return {};
  return fields_[static_cast<std::size_t>(i)];
}

IntScan scan_int(std::string_view text) {
  IntScan scan;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Digits are counted from after the prefix, so "$" or "0x" alone report no digits and a value of
  // 0.
  const std::size_t digits_start = i;
  if (hex) {
    // Hexadecimal values keep their low 32 bits as a two's complement
    // number, so "$FFFFFFFF" reads as -1 like a 32-bit register would.
    std::uint32_t value = 0;
    while (i < n && hex_digit(text[i]) >= 0) {
      // Shifting in 32 bits drops any digits beyond the last eight hex places, keeping only the
      // low 32 bits.
      value = (value << 4) | static_cast<std::uint32_t>(hex_digit(text[i]));
      ++i;
    }
    // Negation is done on the unsigned value; "-$10" gives 0u - 16, which converts to -16.
    scan.value = negative ? static_cast<std::int32_t>(0u - value) : static_cast<std::int32_t>(value);
  } else {
    // Decimal runs too long for 32 bits saturate at the type's limits.
    constexpr std::int64_t kCap = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') {
      value = std::min(value * 10 + (text[i] - '0'), kCap);
      ++i;
    }
    if (negative) value = -value;
    scan.value = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                                    std::numeric_limits<std::int32_t>::max()));
  }
  scan.has_digits = i > digits_start;
  scan.end = i;
  return scan;
}

std::int32_t read_int_prefix(std::string_view text) { return scan_int(text).value; }

std::int32_t FieldList::fieldint(int i) const { return read_int_prefix(fieldstr(i)); }

double FieldList::fieldfloat(int i) const {
  // An out-of-range index is reported with the index itself and never reaches parse_float.
  if (i < 0 || i >= fieldcount()) throw FieldError("List index out of bounds (" + std::to_string(i) + ")");
  const std::string& text = fields_[static_cast<std::size_t>(i)];
  double value = 0;
  if (!parse_float(text, value)) throw FieldError("'" + text + "' is not a valid floating point value");
  return value;
}

}  // namespace torq
