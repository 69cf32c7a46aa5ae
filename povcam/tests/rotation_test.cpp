/*
 * Checks the rotation helpers: conversion between quaternions and rows, slerp, angle wrapping and
 * the cofactor inverse. axisAngle builds the quaternion for an axis and an angle in degrees, and
 * expectSameRotation compares two quaternions while allowing the sign flip, since q and -q give
 * the same rotation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/rotation.h"

namespace povcam {
namespace {

// The sine is divided by the axis length, so the axis need not be of unit length. For example, (0,
// 0, 1) at 90 degrees gives (0, 0, sin 45°, cos 45°), about (0, 0, 0.7071, 0.7071).
Quat axisAngle(float x, float y, float z, float degrees) {
  const float half = degrees * 0.5f * kRadiansPerDegree;
  const float length = std::sqrt(x * x + y * y + z * z);
  const float s = std::sin(half) / length;
  return {x * s, y * s, z * s, std::cos(half)};
}

void expectSameRotation(const Quat& a, const Quat& b) {
  // q and -q are the same rotation.
  const float sign = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f ? -1.0f : 1.0f;
  EXPECT_NEAR(a.x, sign * b.x, 1e-5f);
  EXPECT_NEAR(a.y, sign * b.y, 1e-5f);
  EXPECT_NEAR(a.z, sign * b.z, 1e-5f);
  EXPECT_NEAR(a.w, sign * b.w, 1e-5f);
}

TEST(Rotation, MatrixRowsAreTheImagesOfTheAxes) {
  // A quarter turn about z takes x to y: the first row is (0, 1, 0).
  const Rows3 rows = rowsFromQuat(axisAngle(0, 0, 1, 90));
  // Row r is where axis r goes: x goes to (0, 1, 0), y goes to (-1, 0, 0), and z stays where it
  // is.
  const Rows3 expected{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(rows[r][c], expected[r][c], 1e-6f);
  }
}

TEST(Rotation, QuaternionFromMatrixOnEveryBranchOfTheLargestDiagonal) {
  struct Case {
    const char* branch;
    Quat q;
  };
  // The trace is 1 + 2cos(angle), so angles near 180 make it negative, and the axis picks which
  // diagonal entry is largest. An exact half turn puts w at 0.
  const Case cases[] = {
      {"positive trace", axisAngle(1, 2, 3, 40)},    {"positive trace, identity", Quat{}},
      {"x largest", axisAngle(1, 0.1f, 0.2f, 170)},  {"x largest, half turn", axisAngle(1, 0, 0, 180)},
      {"y largest", axisAngle(0.1f, 1, -0.2f, 175)}, {"y largest, half turn", axisAngle(0, 1, 0, 180)},
      {"z largest", axisAngle(-0.2f, 0.1f, 1, 178)}, {"z largest, half turn", axisAngle(0, 0, 1, 180)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    expectSameRotation(quatFromRows(rowsFromQuat(c.q)), c.q);
  }
}

TEST(Rotation, SlerpEndsMiddleShorterArcAndLinearFallback) {
  const Quat a = axisAngle(0, 0, 1, 0);
  const Quat b = axisAngle(0, 0, 1, 90);
  expectSameRotation(slerp(a, b, 0.0f), a);
  expectSameRotation(slerp(a, b, 1.0f), b);
  expectSameRotation(slerp(a, b, 0.5f), axisAngle(0, 0, 1, 45));
  expectSameRotation(slerp(a, b, 0.25f), axisAngle(0, 0, 1, 22.5f));

  // -b is the same rotation; the blend takes the short way, not 270 degrees.
  const Quat minusB{-b.x, -b.y, -b.z, -b.w};
  // The dot product of a and minusB is negative, so slerp must flip one end to give 45 degrees.
  expectSameRotation(slerp(a, minusB, 0.5f), axisAngle(0, 0, 1, 45));

  // Nearly equal: the plain weights 1 - t and t.
  const Quat c{0.0f, 0.0f, 1.0e-5f, 1.0f};
  const Quat mixed = slerp(a, c, 0.25f);
  EXPECT_EQ(mixed.z, 0.25f * 1.0e-5f);
  EXPECT_EQ(mixed.w, 0.75f * 1.0f + 0.25f * 1.0f);
}

TEST(Rotation, AnglesWrap) {
  struct Case {
    float in, wrapped360, wrapped180;
  };
  // In these cases 0 and 360 both come out of wrap360 unchanged, and -725 becomes 355. wrap180
  // keeps 180, turns 190 into -170 and sends 360 to 0.
  for (const Case& c : {Case{0, 0, 0}, Case{360, 360, 0}, Case{-0.5f, 359.5f, -0.5f}, Case{725, 5, 5},
                        Case{-725, 355, -5}, Case{180, 180, 180}, Case{190, 190, -170}, Case{-3600, 0, 0}}) {
    EXPECT_FLOAT_EQ(wrap360(c.in), c.wrapped360) << c.in;
    EXPECT_FLOAT_EQ(wrap180(c.in), c.wrapped180) << c.in;
  }
  // Huge and odd values end instead of looping for ever.
  EXPECT_GE(wrap360(1.0e30f), 0.0f);
  EXPECT_LE(wrap360(1.0e30f), 360.0f);
  EXPECT_TRUE(std::isnan(wrap360(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_TRUE(std::isinf(wrap360(std::numeric_limits<float>::infinity())));
}

TEST(Rotation, InverseByCofactors) {
  const Rows3 rotation = rowsFromQuat(axisAngle(1, -2, 0.5f, 63));
  const Rows3 scaled{{{2, 0, 0}, {0, 4, 0}, {1, 0, 0.5f}}};
  for (const Rows3& m : {rotation, scaled}) {
    // Both a rotation and a matrix that is not orthogonal must give the identity when multiplied
    // by their inverse.
    const Rows3 product = times(m, inverseByCofactors(m));
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(product[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
    }
  }
  // det = 2 * (4 * 0.5 - 0 * 0) - 0 + 0 = 4.
  EXPECT_FLOAT_EQ(determinant(scaled), 4.0f);

  // A singular matrix: its determinant counts as 1, so the result is the
  // adjugate, finite, not a division by zero.
  const Rows3 singular{{{1, 2, 3}, {2, 4, 6}, {0, 1, 1}}};
  // Row 1 is twice row 0, so the determinant is exactly 0.
  EXPECT_EQ(determinant(singular), 0.0f);
  const Rows3 adjugate = inverseByCofactors(singular);
  // Each entry is a transposed cofactor. For example, entry [0][0] is 4*1 - 6*1 = -2 and entry
  // [0][1] is -(2*1 - 3*1) = 1.
  const Rows3 expected{{{-2, 1, 0}, {-2, 1, 0}, {2, -1, 0}}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(adjugate[r][c], expected[r][c]) << r << "," << c;
  }
}

}  // namespace
}  // namespace povcam
