// Installing a vehicle's collision model into the game's files: the two
// file-rewriting steps of the installer around the byte-level edits of
// torq/formats/collision.h. Files are rewritten through a temporary file and
// rename; a malformed input leaves every file as it was.
#pragma once

#include <filesystem>

#include "torq/core/progress.h"
#include "torq/formats/collision.h"
#include "torq/gamedata/gamefolder.h"

namespace torq {

namespace fs = std::filesystem;

// San Andreas: rewrites the DFF file in place with the COL file merged. A
// malformed DFF is left unchanged with a log line " >> ... not merged".
// Returns whether the file was rewritten. FileError when a file cannot be
// read or written.
bool mergecoll(const fs::path& dff, const fs::path& col, const LogSink& log);

// Grand Theft Auto III and Vice City: replaces the model's record in the
// game's models\coll\vehicles.col by the first record of the COL file and
// logs " >> found Collision object %s at %d". The game file is read only
// when the COL file holds a record, and written only when the model is
// found. FileError on I/O failure.
SpliceResult splicecoll(const GameFolder& game, const fs::path& col, const LogSink& log);

}  // namespace torq
