/*
 * Finds or replaces a model's definition line in a data file held as a vector of lines. Both
 * functions reuse one FieldList: first they parse the key, or the new line, and copy out the
 * fields they need as strings. Then they reparse each file line's part before "#" into that same
 * object, skipping lines with fewer than two fields. findline compares a single chosen column.
 * replaceline compares field 0, and field 1 as well when special; on a miss it can insert at a
 * position found during the same pass.
 */
#include "torq/packages/line_replace.h"

#include "torq/gamedata/textparser.h"
#include "torq/core/text.h"

namespace torq {

namespace {

// Fields of the comment-free part of a data line.
void split_data_line(FieldList& fields, std::string_view line) { fields.parseline(cutbefore("#", line)); }

// LogSink may be empty, in which case nothing is logged.
void emit(const LogSink& log, const char* prefix, const std::string& key, int index) {
  if (log) log(std::string(prefix) + key + " at line " + std::to_string(index));
}

}  // namespace

std::string findline(const std::vector<std::string>& lines, std::string_view key, int column) {
  FieldList fields(key);
  // Only field 0 of the key counts, so a key of "landstal, x" matches on "landstal" alone.
  const std::string wanted = fields.fieldstr(0);
  for (const auto& line : lines) {
    split_data_line(fields, line);
    if (fields.fieldcount() < 2) continue;
    if (iequals(fields.fieldstr(column), wanted)) return line;
  }
  return {};
}

ReplaceResult replaceline(std::vector<std::string>& lines, std::string_view newline, bool special, bool append,
                          const LogSink& log) {
  FieldList fields(newline);
  // Both keys are copied out first because split_data_line below overwrites the same FieldList.
  const std::string key0 = fields.fieldstr(0);
  const std::string key1 = fields.fieldstr(1);

  int insertion = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int index = static_cast<int>(i);
    split_data_line(fields, lines[i]);
    if (fields.fieldcount() < 2) continue;
    // A qualifying line 0 does not count: insertion stays 0 and the next
    // qualifying line sets it.
    if (fields.fieldcount() > 5 && insertion == 0) insertion = index;
    // In special mode a line whose field 0 matches but whose field 1 differs does not stop the
    // search; the loop moves on.
    if (!iequals(fields.fieldstr(0), key0)) continue;
    if (!special) {
      emit(log, " >> Text Replaced: ", key0, index);
      lines[i] = std::string(newline);
      return {ReplaceResult::Action::Replaced, index};
    }
    if (iequals(fields.fieldstr(1), key1)) {
      emit(log, " >> Special text Replaced: ", key1, index);
      lines[i] = std::string(newline);
      return {ReplaceResult::Action::SpecialReplaced, index};
    }
  }
  // Without append a miss changes nothing and returns Action::None with index -1.
  if (!append) return {};
  lines.insert(lines.begin() + insertion, std::string(newline));
  emit(log, " >> Text ADDED: ", key0, insertion);
  return {ReplaceResult::Action::Added, insertion};
}

}  // namespace torq
