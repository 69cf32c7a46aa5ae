// Finding and replacing a model's line in a game text data file (IDE files,
// handling.cfg, carcols.dat, carmods.dat) held in memory as a list of
// lines (torq::read_lines / torq::write_lines).
//
// Both operations ignore the files' sections: the first line anywhere in the
// file whose fields carry the key decides. A line takes part only when its
// part before "#" has at least two fields; fields are compared as whole
// texts with A-Z folded to lower case.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "torq/core/progress.h"

namespace torq {

// The first line whose field `column` equals field 0 of `key`, exactly as
// stored (comment and spacing included); "" when none matches.
std::string findline(const std::vector<std::string>& lines, std::string_view key, int column);

struct ReplaceResult {
  enum class Action { None, Replaced, SpecialReplaced, Added };
  Action action = Action::None;
  int index = -1;  // zero-based index of the replaced or added line
};

// Puts `newline` in place of the first line whose field 0 matches newline's
// field 0 (special: fields 0 and 1 both match). When nothing matches and
// `append` is set, inserts newline before the first line below the top line
// that has more than five fields (index 0 when there is none). Logs
//   " >> Text Replaced: %s at line %d"          (key0, index)
//   " >> Special text Replaced: %s at line %d"  (key1, index)
//   " >> Text ADDED: %s at line %d"             (key0, insertion index)
ReplaceResult replaceline(std::vector<std::string>& lines, std::string_view newline, bool special, bool append,
                          const LogSink& log);

}  // namespace torq
