#pragma once
// The four arm and shoulder poses the head camera blends the player towards
// while looking far to one side in a vehicle.

#include <array>
#include <cstdint>

#include "rotation.h"

namespace povcam {

// Node ids of the bones a preset turns, in the order of its quaternions.
inline constexpr std::array<std::uint32_t, 11> kPoseNodes{2, 3, 4, 21, 22, 23, 24, 31, 32, 33, 34};

using PosePreset = std::array<Quat, 11>;

struct PoseTables {
  PosePreset a{};  // cars, looking left
  PosePreset b{};  // cars, looking right
  PosePreset c{};  // bikes (vehicle kind 2), looking left
  PosePreset d{};  // bikes, looking right
};

// The constant tables, copied into the plugin's working tables at load.
extern const PoseTables kPosePresets;

// Where preset A moves the root bone (node 0) at full weight.
inline constexpr Vec3f kRootShiftA{-0.3f, 0.0f, 0.113f};
inline constexpr Quat kRootRotationA{0.11877283f, -0.19613053f, 0.67650485f, 0.6998335f};
// Where preset B moves it.
inline constexpr Vec3f kRootShiftB{0.3f, 0.0f, 0.0f};

}  // namespace povcam
