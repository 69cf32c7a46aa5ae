#pragma once
// The player's skeleton in the simulated game: bones with node ids, key frames
// (rotation and translation relative to the parent bone) that the game's
// animation sets every frame, and world matrices that the skeleton update
// computes from them and the character's matrix.

#include <array>
#include <cstdint>

#include "../host/host.h"

namespace povcam::simgame {

struct RestBone {
  std::uint32_t node;
  std::int32_t parentNode;        // -1: the character
  std::array<float, 4> rotation;  // quaternion x, y, z, w
  std::array<float, 3> translation;
};

inline constexpr std::size_t kBoneCount = 14;
// Parents before children; a bone's index is its place here.
extern const std::array<RestBone, kBoneCount> kRestPose;

// Index of the bone with this node id, or -1.
int boneIndex(std::uint32_t node);

// Writes the hierarchy, its node table, the frame records and the key frames.
void layOutSkeleton(HostMemory& memory);

// The animation step of a frame: every key frame back to the standing pose.
void resetPose(HostMemory& memory);

// Bone world matrices from the key frames, the root bone under the matrix of
// `character` (its right, forward, up and position rows at + 4).
void updateSkeleton(HostMemory& memory, HostAddr character);

}  // namespace povcam::simgame
