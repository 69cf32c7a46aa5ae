/*
 * Single-byte text helpers: case-folded search and trimming over string views, line splitting and
 * joining, line-end rewriting for a terminal, byte escaping, and float formatting and parsing that
 * ignore the locale. read_lines feeds split_lines from the file bytes, and write_lines passes
 * join_lines_crlf to the file helpers. A file read and written back therefore ends every line with
 * CR LF, whatever terminators it had.
 */
#include "torq/core/text.h"

#include <charconv>
#include <system_error>

#include "torq/core/file_io.h"

namespace torq {

std::size_t ifind(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  // Start positions are tried from 0, so the first match wins: "AbC" in "xabc" gives 1.
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (iequals(haystack.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

std::string_view trim_blanks(std::string_view text) {
  // The cast keeps bytes 128-255, which are negative as signed char, from counting as blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF counts as one terminator: "a\r\nb" gives "a","b", but "a\r\rb" gives "a","","b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
    ++i;
  }
  // Only a final line without a terminator is added here; when the text ends in a terminator,
  // start equals the size. Empty text gives no lines.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string join_lines_crlf(const std::vector<std::string>& lines) {
  std::size_t total = 0;
  // The exact output size is reserved, two bytes per line for CR LF.
  for (const auto& l : lines) total += l.size() + 2;
  std::string out;
  out.reserve(total);
  for (const auto& l : lines) {
    out += l;
    out += "\r\n";
  }
  return out;
}

std::string join_with(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += separator;
    out += items[i];
  }
  return out;
}

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // The LF after a CR is skipped so CR LF becomes a single LF. A lone LF goes through the else
      // branch unchanged.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string escape_bytes(std::string_view text, EscapeRule rule) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // This test comes first, so with named_controls set, CR, LF and TAB never reach the hex
    // branch.
    if (rule.named_controls && (c == '\r' || c == '\n' || c == '\t')) {
      out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : "\\t";
    } else if (c < 0x20 || c == 0x7F || (rule.high_bytes && c >= 0x80) || (rule.backslash && c == '\\')) {
      out += "\\x";
      // High nibble then low nibble: byte 0x1B becomes \x1B.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  return split_lines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  write_file_atomic(path, join_lines_crlf(lines));
}

std::string format_float(double value) {
  char buf[64];
  // std::to_chars never consults the locale.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

bool parse_float(std::string_view text, double& out) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  // from_chars is handed the text after any sign; the sign is applied at the end.
  const std::size_t mantissa_start = i;
  std::size_t digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Trailing or leading bytes of any kind fail: "1.5x" and " 1.5" are rejected.
  if (i != n) return false;
  // from_chars rejects a leading '+', so hand it the text after the sign.
  const bool negative = !text.empty() && text[0] == '-';
  double value = 0;
  auto res = std::from_chars(text.data() + mantissa_start, text.data() + n, value, std::chars_format::general);
  if (res.ec == std::errc::result_out_of_range) {
    // Overflow or underflow: keep the IEEE meaning of the text.
    value = 0;
    res = std::from_chars(text.data() + mantissa_start, text.data() + n, value, std::chars_format::general);
    if (res.ptr != text.data() + n) return false;
  } else if (res.ec != std::errc() || res.ptr != text.data() + n) {
    return false;
  }
  // The sign is applied after parsing, so "-0" yields negative zero.
  out = negative ? -value : value;
  return true;
}

}  // namespace torq
