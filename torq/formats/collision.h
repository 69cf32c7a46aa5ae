// Collision models as the games store them, and the two byte-level edits
// the installer makes with them.
//
// A COL file is a run of records: "COLL", a uint32 size of what follows,
// then a 20-byte zero-padded model name and the collision data. Grand Theft
// Auto III and Vice City keep every vehicle's record in
// models\coll\vehicles.col; San Andreas keeps a vehicle's collision inside
// its model, in a Collision Model chunk of the clump's Extension.
//
// Neither edit interprets the collision data. Malformed inputs give a
// result that says why and no bytes; nothing is read outside the inputs.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torq {

inline constexpr std::string_view kColRecordMagic = "COLL";
// "COLL" and the size.
inline constexpr std::size_t kColRecordHeader = 8;
// Name field of a COLL record: 20 bytes at offset 8.
inline constexpr std::size_t kColNameField = 20;
// A COL file shorter than this holds no usable record.
inline constexpr std::size_t kMinColFile = 32;

// One record met by walk_col_records.
struct ColRecordSpan {
  std::size_t offset = 0;  // where "COLL" is
  std::uint64_t end = 0;   // offset + 8 + stored size; may lie past the file
};

// Walks the COLL records from the start of `file`, in order, calling
// `visit` for each until it returns false. The walk stops at anything that
// is not a COLL record, at fewer than 8 bytes left, and after a record whose
// end lies at or past the end of the file.
void walk_col_records(std::span<const std::uint8_t> file,
                      const std::function<bool(const ColRecordSpan& record)>& visit);

// The name field of the COL record at the start of `record`, up to its
// first zero byte.
std::string col_record_name(std::span<const std::uint8_t> record);

// The same name as walks of vehicles.col compare it: blanks and control
// characters trimmed, A-Z folded.
std::string col_name_key(std::span<const std::uint8_t> record);

struct MergeResult {
  bool merged = false;
  std::string problem;              // why the DFF was left unchanged
  std::vector<std::uint8_t> bytes;  // the new DFF when merged
};

// The DFF bytes with the clump's extension replaced by one holding a
// collision chunk with `col` (whole). The walk of the clump's children stops
// at the first extension chunk; everything from there on is dropped. A clump
// without extension gets one after its last child. Refused (merged false)
// when there is no clump at offset 0 or a child chunk runs past the clump or
// the file.
MergeResult merge_collision(std::span<const std::uint8_t> dff, std::span<const std::uint8_t> col);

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
  std::string name;        // name of the new record (up to its first zero)
  std::size_t offset = 0;  // offset of the replaced record
  std::vector<std::uint8_t> bytes;
};

// `vehicles` with the first record whose name (blanks and control
// characters trimmed, A-Z folded) equals the new record's name (A-Z folded,
// not trimmed) replaced by the first record of `col`.
SpliceResult splice_collision(std::span<const std::uint8_t> vehicles, std::span<const std::uint8_t> col);

// Text for a SpliceResult that did not replace anything.
std::string describe(const SpliceResult& result);

}  // namespace torq
