/*
 * Wraps the byte-level collision edits with file reading, logging and rewriting through
 * write_file_atomic. mergecoll merges a COL file into a DFF file. splicecoll checks the COL file
 * on its own first, then splices its first record into the game's vehicles.col.
 */
#include "torq/packages/collision_install.h"

#include "torq/core/file_io.h"
#include "torq/gamedata/game_paths.h"

namespace torq {

bool mergecoll(const fs::path& dff, const fs::path& col, const LogSink& log) {
  const auto dff_bytes = read_file(dff);
  const auto col_bytes = read_file(col);
  auto result = merge_collision(dff_bytes, col_bytes);
  if (!result.merged) {
    if (log)
      log(" >> " + dff.filename().string() + " is not a valid DFF model (" + result.problem +
          "), collision not merged");
    return false;
  }
  write_file_atomic(dff, result.bytes);
  return true;
}

SpliceResult splicecoll(const GameFolder& game, const fs::path& col, const LogSink& log) {
  const auto col_bytes = read_file(col);
  // The new record is checked before the game's file is touched.
  auto result = splice_collision({}, col_bytes);
  // Against an empty target, a whole first record can only come back NotFound. Any other outcome
  // is the COL file's fault and is returned with the game file unread.
  if (result.outcome != SpliceResult::Outcome::NotFound) return result;

  const fs::path target = game.resolve(kVehiclesColPath);
  const auto vehicles = read_file(target);
  result = splice_collision(vehicles, col_bytes);
  if (result.outcome != SpliceResult::Outcome::Replaced) return result;
  if (log) log(" >> found Collision object " + result.name + " at " + std::to_string(result.offset));
  write_file_atomic(target, result.bytes);
  return result;
}

}  // namespace torq
