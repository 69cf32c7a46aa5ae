#pragma once
// The game's 64-byte matrices in memory: four rows of four floats (right,
// forward, up, position), the fourth float of each row unused by rotations.

#include <array>

#include "host.h"

namespace povcam {

using Vec3f = std::array<float, 3>;
using Rows3 = std::array<Vec3f, 3>;

inline constexpr HostAddr kMatrixRowStride = 16;
inline constexpr HostAddr kMatrixPosition = 48;

Vec3f readVec3(const HostMemory& memory, HostAddr at);
void writeVec3(HostMemory& memory, HostAddr at, const Vec3f& v);

// The three rotation rows of the matrix at `matrix`; writing sets their fourth
// floats to 0 and leaves the position row alone.
Rows3 readRows(const HostMemory& memory, HostAddr matrix);
void writeRows(HostMemory& memory, HostAddr matrix, const Rows3& rows);

}  // namespace povcam
