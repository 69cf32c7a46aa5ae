#include "skeleton.h"

#include "../host/matrix_memory.h"
#include "../host/vc10_addresses.h"
#include "world.h"

namespace povcam::simgame {

// Derived by povcam/tools/pose_tables.py from the standing pose it describes in
// character space: spine, neck and head with their x axis up and y axis
// forward, arms hanging forwards and down to a driving position.
const std::array<RestBone, kBoneCount> kRestPose{{
    {0, -1, {0.0f, 0.0f, 0.7071068f, 0.7071068f}, {0.0f, 0.0f, 0.0f}},
    {1, 0, {-0.5f, -0.5f, -0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}},
    {2, 1, {0.0f, 0.0f, 0.0f, 1.0f}, {0.1f, 0.0f, 0.0f}},
    {3, 2, {0.0f, 0.0f, 0.0f, 1.0f}, {0.15f, 0.0f, 0.0f}},
    {4, 3, {0.0f, 0.0f, 0.0f, 1.0f}, {0.25f, 0.0f, 0.0f}},
    {5, 4, {0.0f, 0.0f, 0.0f, 1.0f}, {0.08f, 0.0f, 0.0f}},
    {21, 3, {0.0f, 0.7071068f, 0.0f, 0.7071068f}, {0.2f, 0.0f, -0.05f}},
    {22, 21, {0.1830127f, 0.6830127f, 0.1830127f, 0.6830127f}, {0.15f, 0.0f, 0.0f}},
    {23, 22, {0.0f, 0.0f, 0.5f, 0.8660254f}, {0.28f, 0.0f, 0.0f}},
    {24, 23, {0.0f, 0.0f, 0.0f, 1.0f}, {0.25f, 0.0f, 0.0f}},
    {31, 3, {0.0f, -0.7071068f, 0.0f, 0.7071068f}, {0.2f, 0.0f, 0.05f}},
    {32, 31, {-0.1830127f, -0.6830127f, 0.1830127f, 0.6830127f}, {0.15f, 0.0f, 0.0f}},
    {33, 32, {0.0f, 0.0f, 0.5f, 0.8660254f}, {0.28f, 0.0f, 0.0f}},
    {34, 33, {0.0f, 0.0f, 0.0f, 1.0f}, {0.25f, 0.0f, 0.0f}},
}};

namespace {

// Rows right, forward, up of a rotation and a position.
struct Frame {
  Rows3 rows{};
  Vec3f position{};
};

HostAddr keyFrame(std::size_t index) { return kKeyFrames + static_cast<HostAddr>(index) * kKeyFrameSize; }

// The rows are the images of the local axes: the transpose of the usual
// column-vector matrix of the quaternion. Written here apart from the
// plugin's own conversion on purpose: the simulated game stands for the real
// one, so a convention the plugin got wrong must not be repeated by the game.
std::array<std::array<float, 3>, 3> rowsOf(float x, float y, float z, float w) {
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
           {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
           {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)}}};
}

std::array<float, 3> times(const std::array<float, 3>& v, const Frame& parent) {
  std::array<float, 3> out{};
  for (int c = 0; c < 3; ++c) out[c] = v[0] * parent.rows[0][c] + v[1] * parent.rows[1][c] + v[2] * parent.rows[2][c];
  return out;
}

Frame readCharacterFrame(const HostMemory& memory, HostAddr character) {
  const HostAddr matrix = character + vc::ped::kMatrix;
  return Frame{readRows(memory, matrix), readVec3(memory, matrix + kMatrixPosition)};
}

}  // namespace

int boneIndex(std::uint32_t node) {
  for (std::size_t i = 0; i < kRestPose.size(); ++i) {
    if (kRestPose[i].node == node) return static_cast<int>(i);
  }
  return -1;
}

void layOutSkeleton(HostMemory& memory) {
  memory.writeDword(kHierarchy + 4, kBoneCount);
  memory.writePointer(kHierarchy + vc::anim::kHierarchyMatrices, kBoneMatrices);
  memory.writePointer(kHierarchy + 12, kNodeTable);
  memory.writePointer(kBlendData + vc::anim::kFrames, kFrameRecords);
  memory.writeDword(kBlendData + 8, kBoneCount);
  for (std::size_t i = 0; i < kRestPose.size(); ++i) {
    const auto index = static_cast<HostAddr>(i);
    memory.writeDword(kNodeTable + 16 * index, kRestPose[i].node);
    memory.writeDword(kNodeTable + 16 * index + 4, index);
    memory.writePointer(kFrameRecords + vc::anim::kFrameRecordSize * index + vc::anim::kFrameKeyFrame, keyFrame(i));
  }
  resetPose(memory);
}

void resetPose(HostMemory& memory) {
  for (std::size_t i = 0; i < kRestPose.size(); ++i) {
    const HostAddr key = keyFrame(i);
    for (HostAddr c = 0; c < 4; ++c) memory.writeFloat(key + vc::anim::kKeyRotation + 4 * c, kRestPose[i].rotation[c]);
    writeVec3(memory, key + vc::anim::kKeyTranslation, kRestPose[i].translation);
  }
}

void updateSkeleton(HostMemory& memory, HostAddr character) {
  const Frame base = readCharacterFrame(memory, character);
  std::array<Frame, kBoneCount> world{};
  for (std::size_t i = 0; i < kRestPose.size(); ++i) {
    const HostAddr key = keyFrame(i);
    std::array<float, 4> q{};
    std::array<float, 3> t{};
    for (HostAddr c = 0; c < 4; ++c) q[c] = memory.readFloat(key + vc::anim::kKeyRotation + 4 * c);
    t = readVec3(memory, key + vc::anim::kKeyTranslation);
    const int parentIndex =
        kRestPose[i].parentNode < 0 ? -1 : boneIndex(static_cast<std::uint32_t>(kRestPose[i].parentNode));
    const Frame& parent = parentIndex < 0 ? base : world[static_cast<std::size_t>(parentIndex)];
    const auto local = rowsOf(q[0], q[1], q[2], q[3]);
    Frame& bone = world[i];
    for (int r = 0; r < 3; ++r) bone.rows[r] = times(local[r], parent);
    const auto offset = times(t, parent);
    for (int c = 0; c < 3; ++c) bone.position[c] = parent.position[c] + offset[c];

    const HostAddr matrix = kBoneMatrices + static_cast<HostAddr>(i) * vc::anim::kBoneMatrixSize;
    writeRows(memory, matrix, bone.rows);
    writeVec3(memory, matrix + kMatrixPosition, bone.position);
    memory.writeFloat(matrix + kMatrixPosition + 12, 1.0f);
  }
}

}  // namespace povcam::simgame
