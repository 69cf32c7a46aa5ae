// Differential fuzz target of the DFF reader's whole-array reads: a Geometry
// struct or Bin Mesh chunk read with the reader's array reads must give
// exactly what reading one value at a time gives.
//
// Input: one selector byte, then the record's bytes. Selector bit 0: Bin
// Mesh instead of Geometry struct; bit 1: an old stamp (surface properties
// stored); bit 2: read into a geometry that already holds the arrays of the
// same record read once before, cut after the byte given by bits 3-7.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "torq/formats/dff_geometry.h"
#include "torq/formats/tests/one_at_a_time_reads.h"

namespace {

[[noreturn]] void differs(const std::string& what) {
  std::fprintf(stderr, "array reads differ from one-at-a-time reads: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace torq;
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  if (selector & 1) {
    TDFFMaterialSplit arrays;
    TDFFMaterialSplit single;
    read_bin_mesh(basics::ByteReader(body), arrays);
    reference::read_bin_mesh(basics::ByteReader(body), single);
    if (const auto d = reference::split_difference(arrays, single); !d.empty()) differs(d);
    return 0;
  }
  const std::uint32_t stamp = (selector & 2) ? 0x0401FFFF : 0x1803FFFF;
  TDFFDataGeometry arrays;
  std::span<const std::uint8_t> read = body;
  if (selector & 4) {
    basics::ByteReader first(body);
    (void)reference::read_geometry_struct(first, stamp, arrays);
    read = body.first(std::min<std::size_t>(body.size(), selector >> 3));
  }
  TDFFDataGeometry single = arrays;
  basics::ByteReader ra(read);
  basics::ByteReader rs(read);
  const bool ok_arrays = read_geometry_struct(ra, stamp, arrays);
  const bool ok_single = reference::read_geometry_struct(rs, stamp, single);
  if (ok_arrays != ok_single) differs("result");
  if (ra.pos() != rs.pos()) differs("position");
  if (const auto d = reference::geometry_difference(arrays, single); !d.empty()) differs(d);
  return 0;
}
