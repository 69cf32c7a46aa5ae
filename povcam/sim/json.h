#pragma once
// A small JSON reader for povcam-sim's scripts: values as a tree, errors with
// the line, the column and the path (array indices and object keys) of the
// value being read when the text went wrong.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace povcam::sim {

struct JsonValue;
using JsonArray = std::vector<JsonValue>;
// Keys in the order they appear.
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

struct JsonValue {
  std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<JsonArray>, std::shared_ptr<JsonObject>>
      value;

  bool isNull() const { return std::holds_alternative<std::nullptr_t>(value); }
  bool isBool() const { return std::holds_alternative<bool>(value); }
  bool isNumber() const { return std::holds_alternative<double>(value); }
  bool isString() const { return std::holds_alternative<std::string>(value); }
  bool isArray() const { return std::holds_alternative<std::shared_ptr<JsonArray>>(value); }
  bool isObject() const { return std::holds_alternative<std::shared_ptr<JsonObject>>(value); }

  bool asBool() const { return std::get<bool>(value); }
  double asNumber() const { return std::get<double>(value); }
  const std::string& asString() const { return std::get<std::string>(value); }
  const JsonArray& asArray() const { return *std::get<std::shared_ptr<JsonArray>>(value); }
  const JsonObject& asObject() const { return *std::get<std::shared_ptr<JsonObject>>(value); }
};

// One step of the path to a value: an array index or an object key.
using JsonPathStep = std::variant<std::size_t, std::string>;

class JsonError : public std::runtime_error {
 public:
  JsonError(const std::string& message, std::size_t line, std::size_t column, std::vector<JsonPathStep> path)
      : std::runtime_error(message), line(line), column(column), path(std::move(path)) {}
  std::size_t line;
  std::size_t column;
  std::vector<JsonPathStep> path;
};

// Appends a Unicode code point as UTF-8.
void appendUtf8(std::string& out, std::uint32_t code);

// The whole text must be one JSON value; objects with a key given twice are
// rejected. Nesting is limited to 64 levels.
JsonValue parseJson(std::string_view text);

}  // namespace povcam::sim
