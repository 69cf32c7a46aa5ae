// The two records of a DFF model that carry its large arrays, read from
// their bytes: a Geometry struct (prelit colours, texture coordinates,
// triangles, positions, normals of the first morph target) and a Bin Mesh
// chunk (the index splits). The chunk walk of DffModel reads them through
// these functions; tests call them on their own.
#pragma once

#include <cstdint>

#include "basics/byte_reader.h"
#include "torq/formats/dff_reader.h"

namespace torq {

// Reads the data of a Geometry struct chunk stamped `stamp` into `g`, from
// the position of `r`. Every array count is checked against the bytes left
// before anything is allocated. Returns false when the data ends before
// the record does: the fields and arrays before that point are read, the
// array that does not fit and everything after it are left as they were.
bool read_geometry_struct(basics::ByteReader& r, std::uint32_t stamp, TDFFDataGeometry& g);

// Replaces `split` with the Bin Mesh chunk data that `r` holds. A short
// chunk gives the splits and indices it holds; the stored counts are kept.
void read_bin_mesh(basics::ByteReader r, TDFFMaterialSplit& split);

}  // namespace torq
