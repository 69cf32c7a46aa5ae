// Installing a vehicle's collision model.
//
// San Andreas keeps it inside the model: mergecoll makes the clump's
// extension chunk hold exactly one collision chunk with the whole COL file.
// Grand Theft Auto III and Vice City keep it in models\coll\vehicles.col:
// splicecoll puts the first record of a COL file in place of the record of
// the same name there.
//
// Neither interprets the collision data. Malformed inputs are left
// unchanged; no read or write leaves a file's bytes; files are rewritten
// through a temporary file and rename.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "torq/gamedata/gamefolder.h"
#include "torq/packages/line_replace.h"

namespace torq {

namespace fs = std::filesystem;

inline constexpr std::uint32_t kRwClump = 0x10;
inline constexpr std::uint32_t kRwExtension = 3;
inline constexpr std::uint32_t kRwCollision = 0x0253F2FA;

// Name field of a COLL record: 20 bytes at offset 8.
inline constexpr std::size_t kColNameField = 20;
// A COL file shorter than this holds no usable record.
inline constexpr std::size_t kMinColFile = 32;

struct MergeResult {
  bool merged = false;
  std::string problem;             // why the DFF was left unchanged
  std::vector<std::uint8_t> bytes; // the new DFF when merged
};

// The DFF bytes with the clump's extension replaced by one holding a
// collision chunk with `col` (whole). The walk of the clump's children stops
// at the first extension chunk; everything from there on is dropped. A clump
// without extension gets one after its last child. Refused (merged false)
// when there is no clump at offset 0 or a child chunk runs past the clump or
// the file.
MergeResult merge_collision(std::span<const std::uint8_t> dff, std::span<const std::uint8_t> col);

// Rewrites the DFF file in place with the COL file merged. A malformed DFF
// is left unchanged with a log line " >> ... not merged". Returns whether
// the file was rewritten. FileError when a file cannot be read or written.
bool mergecoll(const fs::path& dff, const fs::path& col, const LogSink& log);

struct SpliceResult {
  enum class Outcome {
    Replaced,      // bytes hold the new vehicles.col
    NotCollision,  // the new COL file is shorter than 32 bytes or not "COLL"
    BadNewRecord,  // the new file's first record runs past its end
    NotFound,      // no record of that name (the walk stops at anything
                   // that is not "COLL" and at a size past the end)
    BadTarget,     // the matching record of vehicles.col runs past its end
  };
  Outcome outcome = Outcome::NotCollision;
  std::string name;          // name of the new record (up to its first zero)
  std::size_t offset = 0;    // offset of the replaced record
  std::vector<std::uint8_t> bytes;
};

// The name field of the COL record at the start of `record`, up to its
// first zero byte.
std::string col_record_name(std::span<const std::uint8_t> record);

// The same name as walks of vehicles.col compare it: blanks and control
// characters trimmed, A-Z folded.
std::string col_name_key(std::span<const std::uint8_t> record);

// `vehicles` with the first record whose name (blanks and control
// characters trimmed, A-Z folded) equals the new record's name (A-Z folded,
// not trimmed) replaced by the first record of `col`.
SpliceResult splice_collision(std::span<const std::uint8_t> vehicles,
                              std::span<const std::uint8_t> col);

// Replaces the model's record in the game's models\coll\vehicles.col by the
// first record of the COL file and logs " >> found Collision object %s at
// %d". The game file is read only when the COL file holds a record, and
// written only when the model is found. FileError on I/O failure.
SpliceResult splicecoll(const GameFolder& game, const fs::path& col, const LogSink& log);

// Text for a SpliceResult that did not replace anything.
std::string describe(const SpliceResult& result);

}  // namespace torq
