#pragma once
// Rotations as the head camera uses them: quaternions (x, y, z, w) and 3x3
// matrices kept as rows, the images of the local x, y and z axes (the game's
// matrices are rows right, forward, up, position). A quaternion's matrix is
// the transpose of the usual column-vector rotation matrix, so that the two
// conversions below are inverse to each other.

#include <array>

#include "../host/matrix_memory.h"

namespace povcam {

struct Quat {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
};

// Largest-diagonal conversion: with a positive trace w is computed first;
// otherwise the largest diagonal term picks the component computed first,
// sqrt(term + 1) / 2, and 0.25 / that value scales the others.
Quat quatFromRows(const Rows3& rows);
Rows3 rowsFromQuat(const Quat& q);

// Spherical interpolation from a to b, taking the shorter arc (b's sign
// flipped when the dot product is negative); when 1 - |a.b| is below
// 1.1920929e-7 the weights are the linear ones, 1 - t and t.
Quat slerp(const Quat& a, Quat b, float t);

// Quaternion of a rotation by `radians` about the x axis.
Quat rotationAboutX(float radians);

// Angles in degrees into [0, 360] by repeated addition or subtraction of 360
// (values beyond a million degrees are first reduced, so huge inputs end),
// and into [-180, 180].
float wrap360(float degrees);
float wrap180(float degrees);

// Row r of the result is row r of `rows` times `m` (row vector times matrix).
Rows3 times(const Rows3& rows, const Rows3& m);

// Determinant expanded along the first column, and the inverse by cofactors
// over it; a determinant of exactly 0 counts as 1.
float determinant(const Rows3& m);
Rows3 inverseByCofactors(const Rows3& m);

inline constexpr float kDegreesPerRadian = 57.2957764f;
inline constexpr float kPi = 3.14159265f;
inline constexpr float kRadiansPerDegree = kPi / 180.0f;

}  // namespace povcam
