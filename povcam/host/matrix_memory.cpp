/*
 * Reads and writes the three rotation rows of the game's 64-byte matrices float by float through
 * HostMemory, so any host that backs readFloat and writeFloat can use it.
 */
#include "matrix_memory.h"

namespace povcam {

Vec3f readVec3(const HostMemory& memory, HostAddr at) {
  return {memory.readFloat(at), memory.readFloat(at + 4), memory.readFloat(at + 8)};
}

void writeVec3(HostMemory& memory, HostAddr at, const Vec3f& v) {
  for (HostAddr c = 0; c < 3; ++c) memory.writeFloat(at + 4 * c, v[c]);
}

Rows3 readRows(const HostMemory& memory, HostAddr matrix) {
  return {readVec3(memory, matrix), readVec3(memory, matrix + kMatrixRowStride),
          readVec3(memory, matrix + 2 * kMatrixRowStride)};
}

void writeRows(HostMemory& memory, HostAddr matrix, const Rows3& rows) {
  for (HostAddr r = 0; r < 3; ++r) {
    writeVec3(memory, matrix + kMatrixRowStride * r, rows[r]);
    // Each rotation row's fourth float is set to zero; the position row, 48 bytes in, is never
    // written.
    memory.writeFloat(matrix + kMatrixRowStride * r + 12, 0.0f);
  }
}

}  // namespace povcam
