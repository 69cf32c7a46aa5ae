/*
 * Parses a JSON text into a JsonValue tree with a recursive-descent Parser that walks one
 * string_view with a single cursor. Each parse method starts on its value's first character and
 * leaves the cursor just past the value, and its callers skip the whitespace around it. The parser
 * keeps the path of array indices and object keys leading to the value being read, so every
 * JsonError carries that path along with the line and column of the cursor. Objects keep their
 * keys in text order and refuse a key given twice, and nesting deeper than kMaxDepth levels below
 * the top value is refused.
 */
#include "json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace povcam::sim {

namespace {

constexpr std::size_t kMaxDepth = 64;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue document() {
    skipSpace();
    JsonValue value = parseValue(0);
    skipSpace();
    if (pos_ != text_.size()) fail("unexpected text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& message) const {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw JsonError(message, line, column, path_);
  }

  void skipSpace() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  // substr clamps at the end of the text, so a remainder shorter than the word simply does not
  // match. A literal is matched as a prefix, so "truex" takes "true" here and fails later on the
  // "x".
  bool consume(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  JsonValue parseValue(std::size_t depth) {
    // The top value has depth 0, and each array or object passes depth + 1 to its members.
    if (depth > kMaxDepth) fail("nesting too deep");
    if (pos_ >= text_.size()) fail("unexpected end of the text");
    const char c = text_[pos_];
    if (c == '{') return parseObject(depth);
    if (c == '[') return parseArray(depth);
    if (c == '"') return JsonValue{parseString()};
    if (consume("true")) return JsonValue{true};
    if (consume("false")) return JsonValue{false};
    if (consume("null")) return JsonValue{nullptr};
    if (c == '-' || (c >= '0' && c <= '9')) return JsonValue{parseNumber()};
    fail(std::string("unexpected character '") + c + "'");
  }

  JsonValue parseArray(std::size_t depth) {
    ++pos_;
    auto array = std::make_shared<JsonArray>();
    skipSpace();
    if (consume("]")) return JsonValue{array};
    for (;;) {
      // The index is pushed before the element is parsed and popped only after it succeeds, so an
      // error inside the element reports its index.
      path_.emplace_back(array->size());
      skipSpace();
      array->push_back(parseValue(depth + 1));
      skipSpace();
      path_.pop_back();
      if (consume("]")) return JsonValue{array};
      if (!consume(",")) fail("expected ',' or ']' in an array");
    }
  }

  JsonValue parseObject(std::size_t depth) {
    ++pos_;
    auto object = std::make_shared<JsonObject>();
    skipSpace();
    if (consume("}")) return JsonValue{object};
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size() || text_[pos_] != '"') fail("expected a quoted key in an object");
      std::string key = parseString();
      // A linear scan of the keys so far, which makes a large object quadratic to read. The key is
      // pushed first so that the error's path names it.
      for (const auto& entry : *object) {
        if (entry.first == key) {
          path_.emplace_back(key);
          fail("the key \"" + key + "\" is given twice");
        }
      }
      skipSpace();
      if (!consume(":")) fail("expected ':' after a key");
      skipSpace();
      path_.emplace_back(key);
      JsonValue value = parseValue(depth + 1);
      path_.pop_back();
      object->emplace_back(std::move(key), std::move(value));
      skipSpace();
      if (consume("}")) return JsonValue{object};
      if (!consume(",")) fail("expected ',' or '}' in an object");
    }
  }

  unsigned hex4() {
    if (pos_ + 4 > text_.size()) fail("a \\u escape needs four hex digits");
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16);
    if (error != std::errc() || end != text_.data() + pos_ + 4) fail("a \\u escape needs four hex digits");
    pos_ += 4;
    return value;
  }

  std::string parseString() {
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) fail("unterminated string");
      const char c = text_[pos_++];
      if (c == '"') return out;
      // Bytes at or above 0x80 are copied unchanged, with no UTF-8 check.
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) fail("unterminated string");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          unsigned code = hex4();
          if (code >= 0xD800 && code < 0xDC00) {
            if (!consume("\\u")) fail("a lone surrogate in a \\u escape");
            const unsigned low = hex4();
            if (low < 0xDC00 || low >= 0xE000) fail("a lone surrogate in a \\u escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            fail("a lone surrogate in a \\u escape");
          }
          appendUtf8(out, code);
          break;
        }
        default:
          fail(std::string("unknown escape \\") + e);
      }
    }
  }

  // The JSON number grammar is checked here, and strtod only converts the text already accepted.
  // "0" and "-0" pass, while "01", "1." and "1e" fail.
  double parseNumber() {
    const std::size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    auto digits = [&] {
      const std::size_t from = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      return pos_ - from;
    };
    const std::size_t intStart = pos_;
    if (digits() == 0) fail("a number needs digits");
    if (text_[intStart] == '0' && pos_ - intStart > 1) fail("a number may not start with 0");
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (digits() == 0) fail("a number needs digits after '.'");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (digits() == 0) fail("a number needs digits in its exponent");
    }
    // strtod reads the C locale's decimal point, which is '.' in this program.
    const std::string number(text_.substr(start, pos_ - start));
    const double value = std::strtod(number.c_str(), nullptr);
    // Overflow such as 1e400 yields an infinity and is refused, but an underflow to zero or a
    // subnormal is accepted.
    if (!std::isfinite(value)) fail("number out of range");
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<JsonPathStep> path_;
};

}  // namespace

// Encodes one code point as UTF-8 in one to four bytes, chosen by range. For example, 0xE9 becomes
// 0xC3 0xA9.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The result owns copies of every string, so the text is not needed once this returns.
JsonValue parseJson(std::string_view text) { return Parser(text).document(); }

}  // namespace povcam::sim
