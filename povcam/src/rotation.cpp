/*
 * Converts between row-kept rotation matrices and quaternions, blends two quaternions along the
 * shorter arc, wraps angles given in degrees, and multiplies, takes the determinant of and inverts
 * 3x3 row matrices. The functions share no state: each one reads its arguments and returns a new
 * value. quatFromRows and rowsFromQuat use the same transposed layout, so a round trip gives back
 * the rotation, up to the sign of the quaternion.
 */
#include "rotation.h"

#include <cmath>

namespace povcam {

Quat quatFromRows(const Rows3& m) {
  // In terms of the rows: m[i][j] is entry (j, i) of the column-vector matrix.
  const float trace = m[0][0] + m[1][1] + m[2][2];
  // With a positive trace, trace + 1 exceeds 1, so w is above 0.5 and 0.25 / w stays bounded. For
  // example, the identity has trace 3, giving w = sqrt(4) / 2 = 1 and zero differences, so the
  // result is (0, 0, 0, 1).
  if (trace > 0.0f) {
    const float w = std::sqrt(trace + 1.0f) / 2.0f;
    const float f = 0.25f / w;
    return {(m[1][2] - m[2][1]) * f, (m[2][0] - m[0][2]) * f, (m[0][1] - m[1][0]) * f, w};
  }
  // Otherwise the component of the largest diagonal term is computed first, so the square root,
  // and the divisor built from it, is as far from zero as the matrix allows. On ties x wins, then
  // y.
  if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
    const float x = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1.0f) / 2.0f;
    const float f = 0.25f / x;
    return {x, (m[0][1] + m[1][0]) * f, (m[0][2] + m[2][0]) * f, (m[1][2] - m[2][1]) * f};
  }
  if (m[1][1] >= m[2][2]) {
    const float y = std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1.0f) / 2.0f;
    const float f = 0.25f / y;
    return {(m[0][1] + m[1][0]) * f, y, (m[1][2] + m[2][1]) * f, (m[2][0] - m[0][2]) * f};
  }
  const float z = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1.0f) / 2.0f;
  const float f = 0.25f / z;
  return {(m[0][2] + m[2][0]) * f, (m[1][2] + m[2][1]) * f, z, (m[0][1] - m[1][0]) * f};
}

Rows3 rowsFromQuat(const Quat& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
           {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
           {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}}};
}

Quat slerp(const Quat& a, Quat b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  if (dot < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  float wa = 1.0f - t;
  float wb = t;
  // When the two quaternions are almost equal, sin(angle) is close to zero, so no division by it
  // is made and the linear weights set above are kept.
  if (1.0f - dot >= 1.1920929e-7f) {
    const float angle = std::acos(dot);
    const float s = std::sin(angle);
    wa = std::sin((1.0f - t) * angle) / s;
    wb = std::sin(t * angle) / s;
  }
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

Quat rotationAboutX(float radians) {
  const float half = radians * 0.5f;
  return Quat{std::sin(half), 0.0f, 0.0f, std::cos(half)};
}

float wrap360(float degrees) {
  if (!std::isfinite(degrees)) return degrees;
  // After fmod the value lies within (-360, 360), so each loop below runs at most once. Below a
  // million degrees the loops alone do the work, about 2778 passes at the limit.
  if (std::fabs(degrees) > 1.0e6f) degrees = std::fmod(degrees, 360.0f);
  while (degrees < 0.0f) degrees += 360.0f;
  while (degrees > 360.0f) degrees -= 360.0f;
  return degrees;
}

float wrap180(float degrees) {
  degrees = wrap360(degrees);
  // Values in (180, 360] move down by 360; for example, 270 becomes -90, while 180 itself stays
  // 180.
  return degrees > 180.0f ? degrees - 360.0f : degrees;
}

Rows3 times(const Rows3& rows, const Rows3& m) {
  Rows3 out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = rows[r][0] * m[0][c] + rows[r][1] * m[1][c] + rows[r][2] * m[2][c];
  }
  return out;
}

float determinant(const Rows3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[1][0] * (m[0][1] * m[2][2] - m[0][2] * m[2][1]) +
         m[2][0] * (m[0][1] * m[1][2] - m[0][2] * m[1][1]);
}

Rows3 inverseByCofactors(const Rows3& m) {
  float det = determinant(m);
  // A singular matrix then yields the adjugate unscaled rather than a division by zero.
  if (det == 0.0f) det = 1.0f;
  Rows3 inverse{};
  // Entry (r, c) of the inverse is the cofactor of (c, r) over the determinant.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // The rows other than c and the columns other than r are taken in cyclic order, and that
      // order already gives the cofactor its sign. For r = 0 and c = 1 this uses rows 2, 0 and
      // columns 1, 2, which is the negated minor of entry (1, 0).
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3;
      const int c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  }
  return inverse;
}

}  // namespace povcam
