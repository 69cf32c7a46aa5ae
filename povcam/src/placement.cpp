/*
 * Places the head camera each frame. It reads the player's head bone, builds a camera frame in
 * scratch memory, and writes that frame into the game camera and the renderer's camera frame.
 * runSubMode picks a path by headCamera.cameraMode: on-foot look for 1 and 2, vehicle look for 3,
 * and glued to the head for any other value. The look paths turn the body, set the head bone's
 * key-frame rotation and, when looking behind or over a shoulder, blend pose presets into the
 * skeleton's key frames. State shared across frames lives in plugin.headCamera. startFootLook and
 * startVehicleLook seed its angles from the game camera's current matrix.
 */
#include "placement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "../host/matrix_memory.h"
#include "../host/vc10_addresses.h"
#include "headcam.h"
#include "pose_presets.h"

namespace povcam {

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kRadianStore = 57.2957687f;  // degrees per radian of the camera's angle stores
constexpr float kLookLimit = 70.0f;
constexpr float kTurnRate = 720.0f;  // degrees per second of automatic moves
constexpr float kPitchReturnRate = 180.0f;
constexpr float kBlendRate = 5.0f;  // per second
// Steps such as 0.2 or 0.1 do not add up to exactly 1 in floats: a blend
// this close to its end counts as there, so it takes its 200 ms and not a
// frame more.
constexpr float kBlendEpsilon = 1.0e-5f;

HostAddr cameraField(HostAddr field) { return vc::kCamera + field; }

HostAddr player(const Plugin& plugin) { return vc::playerCharacter(const_cast<Plugin&>(plugin).host()); }

// Converts a per-second rate into this frame's step using the frame time in ms. At 720 degrees per
// second and a 16 ms frame, that is 11.52 degrees.
float perFrame(const Plugin& plugin, float ratePerSecond) {
  return static_cast<float>(plugin.headCamera.frameMs) * ratePerSecond / 1000.0f;
}

// The room left before the head reaches its limit, wrapped into [0, 360). The
// body heading is read back from the character's matrix every update, a hair
// off the value that was written: a head exactly at its limit then shows a
// room just under 360 instead of 0, and the body would follow only every
// other frame. Rounding at the wrap counts as no room.
float roomToLimit(float degrees) {
  const float room = wrap360(degrees);
  // For example, a wrapped room of 359.9995 becomes 0, while 359.99 stays as it is.
  return room > 360.0f - 1.0e-3f ? 0.0f : room;
}

// Steps toward the target without overshooting. When value equals target, the target itself is
// returned, which lets callers compare for exact equality.
float moveTowards(float value, float target, float step) {
  return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

float lookRate(Plugin& plugin) {
  // With the link off, a menu sensitivity of 1.0 gives 0.1 degrees of look per unit of mouse
  // delta.
  return plugin.settings.linkGameSensitivity != 0 ? plugin.host().readFloat(vc::kGameMouseSensitivity) * 80.0f
                                                  : plugin.settings.mouseSensitivity * 0.1f;
}

float lookScale(Plugin& plugin) {
  // With the link on, mouse look also scales with the game's time scale.
  return plugin.settings.linkGameSpeed != 0 ? plugin.host().readFloat(vc::kTimeScale) : 1.0f;
}

void copyMatrix(Host& host, HostAddr to, HostAddr from) {
  // A matrix is copied as 64 raw bytes, which is 16 dwords.
  std::array<std::uint8_t, 64> bytes{};
  host.readBytes(from, bytes);
  host.writeBytes(to, bytes);
}

void rotate(Host& host, HostAddr matrix, float x, float y, float z) {
  host.call(CallConv::Thiscall, vc::kMatrixRotate, {matrix, wordFromFloat(x), wordFromFloat(y), wordFromFloat(z)});
}

// Quaternion of the host's rotation with these angles in degrees.
Quat rotationQuat(Plugin& plugin, float pitch, float yaw) {
  const HostAddr matrix = plugin.scratch + Scratch::kRotation;
  // This uses the scratch rotation slot, which vehicleLook also fills. The result is read back
  // immediately as a quaternion.
  rotate(plugin.host(), matrix, pitch * kRadiansPerDegree, 0.0f, yaw * kRadiansPerDegree);
  return quatFromRows(readRows(plugin.host(), matrix));
}

void updateSkeleton(Plugin& plugin) { plugin.host().call(CallConv::Thiscall, vc::kSkeletonUpdate, {player(plugin)}); }

// The hierarchy is returned through the out-parameter because boneMatrix needs it. A negative node
// index throws instead of indexing outside the skeleton.
std::int32_t boneIndex(Plugin& plugin, HostAddr character, std::uint32_t node, HostAddr& hierarchy) {
  Host& host = plugin.host();
  hierarchy = host.call(CallConv::Cdecl, vc::kClumpHierarchy, {host.readPointer(character + vc::ped::kClump)});
  const auto index = static_cast<std::int32_t>(host.call(CallConv::Cdecl, vc::kHierarchyNodeIndex, {hierarchy, node}));
  if (index < 0) throw std::runtime_error("the player's skeleton has no node " + std::to_string(node));
  return index;
}

void applyPreset(Plugin& plugin, HostAddr character, const PosePreset& preset, float weight) {
  // Weights at or below zero leave the bones untouched, and weights above 1 act as 1. This lets
  // callers pass raw ramps such as (yaw - limit) / 80.
  if (weight <= 0.0f) return;
  weight = std::min(weight, 1.0f);
  for (std::size_t i = 0; i < preset.size(); ++i) {
    // Preset entry i goes to kPoseNodes[i], so presets must keep that node order.
    const HostAddr rotation = boneKeyFrame(plugin, character, kPoseNodes[i]) + vc::anim::kKeyRotation;
    writeQuat(plugin.host(), rotation, slerp(readQuat(plugin.host(), rotation), preset[i], weight));
  }
}

// The root bone's translation (and for preset A its rotation) towards the
// preset's, by the weight clamped to [0, 1].
void moveRoot(Plugin& plugin, HostAddr character, const Vec3f& shift, const Quat* rotation, float weight) {
  weight = std::clamp(weight, 0.0f, 1.0f);
  Host& host = plugin.host();
  const HostAddr key = boneKeyFrame(plugin, character, vc::node::kRoot);
  Vec3f t = readVec3(host, key + vc::anim::kKeyTranslation);
  // Each component moves linearly: weight 0.5 takes a translation of 0 halfway to a shift of 0.2,
  // giving 0.1.
  for (int c = 0; c < 3; ++c) t[c] += (shift[c] - t[c]) * weight;
  writeVec3(host, key + vc::anim::kKeyTranslation, t);
  if (rotation != nullptr) {
    writeQuat(host, key + vc::anim::kKeyRotation,
              slerp(readQuat(host, key + vc::anim::kKeyRotation), *rotation, weight));
  }
}

void shoulderPoses(Plugin& plugin, HostAddr character, std::int32_t kind, float yaw) {
  // Poses start past the limit and ramp linearly. For kind 2, yaw 135 gives (135 - 90) / 90 = 0.5
  // of preset c. For other kinds, yaw -100 gives (100 - 60) / 80 = 0.5 of preset b. Kinds 3 and 5
  // get no shoulder pose.
  const float limit = kind == 2 ? 90.0f : 60.0f;
  if (std::fabs(yaw) <= limit || kind == 3 || kind == 5) return;
  if (kind == 2) {
    if (yaw < 0.0f) {
      applyPreset(plugin, character, plugin.poses.d, (-yaw - limit) / 90.0f);
    } else {
      applyPreset(plugin, character, plugin.poses.c, (yaw - limit) / 90.0f);
    }
  } else if (yaw < 0.0f) {
    const float weight = (-yaw - limit) / 80.0f;
    applyPreset(plugin, character, plugin.poses.b, weight);
    moveRoot(plugin, character, kRootShiftB, nullptr, weight);
  } else {
    const float weight = (yaw - limit) / 80.0f;
    applyPreset(plugin, character, plugin.poses.a, weight);
    moveRoot(plugin, character, kRootShiftA, &kRootRotationA, weight);
  }
}

// Sub-modes 1 and 2: standing still (the head turns, the body follows past
// 70 degrees) and moving (the body turns with the mouse); looking behind.
void onFootLook(Plugin& plugin) {
  Host& host = plugin.host();
  HeadCameraState& state = plugin.headCamera;
  LookAngles& look = state.footLook;
  const HostAddr character = player(plugin);
  setLookPatch(plugin, true);
  const HostAddr head = computeHeadFrame(plugin);
  const HostAddr frame = cameraFrameAddress(plugin);

  const bool lookBehind = host.readWord(vc::kPad + vc::kPadLookBehind) != 0;
  // Free look runs only while not looking behind and with no blend under way. Otherwise the
  // look-behind blend below runs, including while it returns to zero after release.
  if (!lookBehind && state.aimBlend == 0.0f) {
    const float dx = host.readFloat(vc::kMouseDx);
    const float dy = host.readFloat(vc::kMouseDy);
    const float rate = lookRate(plugin) * lookScale(plugin);
    const float yawStep = -(dx * rate);
    look.pitch = std::clamp(look.pitch + dy * rate, -kLookLimit, kLookLimit);
    if (state.cameraMode == 1) {
      if (dx < 0.0f) {
        // When this frame's step would push the head past 70 degrees from the body, the body turns
        // so the head ends exactly on the limit. For example, with body 0, yaw 60 and step 20, the
        // room is 10, so the body becomes 60 + 20 - 70 = 10.
        if (yawStep > roomToLimit(state.bodyHeading + kLookLimit - look.yaw)) {
          state.bodyHeading = wrap360(look.yaw + yawStep - kLookLimit);
          setBody(plugin, state.bodyHeading);
        }
      } else if (dx > 0.0f) {
        if (-yawStep > roomToLimit(look.yaw - state.bodyHeading + kLookLimit)) {
          state.bodyHeading = wrap360(look.yaw + yawStep + kLookLimit);
          setBody(plugin, state.bodyHeading);
        }
      }
      look.yaw += yawStep;
      const float apart = wrap360(state.bodyHeading - look.yaw);
      // If the head still lies more than 70 degrees from the body, it is put back on the limit on
      // the nearer side.
      if (apart > kLookLimit && apart < 360.0f - kLookLimit) {
        look.yaw = apart > 180.0f ? wrap360(state.bodyHeading + kLookLimit) : wrap360(state.bodyHeading - kLookLimit);
      }
    } else {
      const std::uint16_t modeWord = host.readWord(cameraField(vc::camera::kModeWord));
      // Mode words 8 and 4 are left alone, and any other value is forced to 4.
      if (modeWord != 8 && modeWord != 4) host.writeWord(cameraField(vc::camera::kModeWord), 4);
      // Coming from mode 1, the body first turns to where the head was looking, so the view does
      // not jump.
      if (state.previousMode == 1) {
        state.bodyHeading = look.yaw;
        setBody(plugin, state.bodyHeading);
      }
      state.bodyHeading += yawStep;
      setBody(plugin, state.bodyHeading);
      look.yaw = state.bodyHeading;
    }
    // The frame starts as the head frame and is rotated by the look angles. Then the head bone is
    // oriented to match and the skeleton is refreshed.
    copyMatrix(host, frame, head);
    rotate(host, frame, look.pitch * kRadiansPerDegree, 0.0f, look.yaw * kRadiansPerDegree);
    orientHead(plugin);
    updateSkeleton(plugin);
    return;
  }

  // At 5 per second the blend takes 200 ms each way; a 16 ms frame steps 0.08.
  const float step = perFrame(plugin, kBlendRate);
  if (!lookBehind) {
    state.aimBlend -= step;
    if (state.aimBlend < kBlendEpsilon) state.aimBlend = 0.0f;
  } else if (state.aimBlend == 0.0f) {
    // Only on the first frame of looking behind: it captures the target heading, the side the head
    // is on, the body heading to hold, and the start and end rotations.
    const float behind = wrap360(state.bodyHeading - 179.0f);
    state.lookBehindSide = wrap360(look.yaw - behind) < 180.0f;
    state.lookBehindHeading = state.bodyHeading;
    state.lookFrom = rotationQuat(plugin, look.pitch, look.yaw);
    state.lookTo = rotationQuat(plugin, 0.0f, behind);
    state.aimBlend += step;
  } else {
    state.aimBlend += step;
    if (state.aimBlend > 1.0f - kBlendEpsilon) {
      state.aimBlend = 1.0f;
      // At the end, the start rotation is levelled and the pitch reset, so the blend back after
      // release returns to a level view along the old yaw.
      state.lookFrom = rotationQuat(plugin, 0.0f, look.yaw);
      look.pitch = 0.0f;
    }
  }
  // The body is held at the heading captured when looking behind began, for both the blend in and
  // the blend out.
  setBody(plugin, state.lookBehindHeading);
  copyMatrix(host, frame, head);
  writeRows(host, frame, rowsFromQuat(slerp(state.lookFrom, state.lookTo, state.aimBlend)));
  const HostAddr spine = boneKeyFrame(plugin, character, vc::node::kSpine) + vc::anim::kKeyRotation;
  // lookBehindSide picks which twist the spine blends toward, weighted by the same aimBlend.
  writeQuat(host, spine,
            slerp(readQuat(host, spine), state.lookBehindSide ? state.twistMinus : state.twistPlus, state.aimBlend));
  orientHead(plugin);
}

// Sub-mode 3: looking around inside a vehicle, angles relative to it.
void vehicleLook(Plugin& plugin) {
  Host& host = plugin.host();
  HeadCameraState& state = plugin.headCamera;
  LookAngles& look = state.vehicleLook;
  const HostAddr character = player(plugin);
  const HostAddr vehicle = host.readPointer(character + vc::ped::kVehicle);
  const auto kind = static_cast<std::int32_t>(host.call(CallConv::Thiscall, vc::kVehicleKind, {vehicle}));
  const std::uint32_t pedState = host.readDword(character + vc::ped::kState);
  const bool lookBehind = host.readWord(vc::kPad + vc::kPadLookBehind) != 0;
  const bool lookLeft = host.readWord(vc::kPad + vc::kPadLookLeft) != 0;
  const bool lookRight = host.readWord(vc::kPad + vc::kPadLookRight) != 0;
  const bool openTop = kind == 3 || kind == 5;

  // Automatic looks run while a look button is held or aimBlend is still above zero. Ped state 60
  // and kinds 3 and 5 always use mouse look.
  if ((lookBehind || lookLeft || lookRight || state.aimBlend > 0.0f) && pedState != 60 && !openTop) {
    const float turn = perFrame(plugin, kTurnRate);
    const float pitchReturn = perFrame(plugin, kPitchReturnRate);
    // The camera's look-behind byte, not the pad word, selects looking behind. aimBlend records
    // which automatic look is active.
    if (host.readByte(cameraField(vc::camera::kLookBehindByte)) != 0) {
      look.yaw = moveTowards(look.yaw, -180.0f, turn);
      look.pitch = moveTowards(look.pitch, 0.0f, pitchReturn);
      state.aimBlend = 1.0f;
    } else if (lookLeft) {
      look.yaw = moveTowards(look.yaw, 90.0f, turn);
      look.pitch = moveTowards(look.pitch, 0.0f, pitchReturn);
      state.aimBlend = 0.5f;
    } else if (lookRight) {
      look.yaw = moveTowards(look.yaw, -90.0f, turn);
      look.pitch = moveTowards(look.pitch, 0.0f, pitchReturn);
      state.aimBlend = 0.5f;
    } else {
      look.yaw = moveTowards(look.yaw, 0.0f, turn);
      // The exact comparison holds because moveTowards returns the target exactly once it is
      // reached.
      if (look.yaw == 0.0f) state.aimBlend = 0.0f;
    }
  } else {
    state.aimBlend = 0.0f;
    const float rate = lookRate(plugin) * lookScale(plugin);
    look.yaw -= host.readFloat(vc::kMouseDx) * rate;
    look.pitch += host.readFloat(vc::kMouseDy) * rate;
    look.yaw = std::clamp(look.yaw, -180.0f, 180.0f);
    look.pitch = std::clamp(look.pitch, -kLookLimit, kLookLimit);
    // Ped state 60 and kinds 3 and 5, the same cases that skip the automatic looks, narrow yaw to
    // plus or minus 90.
    if (openTop || pedState == 60) look.yaw = std::clamp(look.yaw, -90.0f, 90.0f);
  }

  const auto model = static_cast<std::int16_t>(host.readWord(vehicle + vc::vehicle::kModelId));
  // The vehicle offset shifts the head bone's key-frame translation with axes swapped: offset z is
  // added to x, y to y, and x is subtracted from z.
  if (const Vec3* offset = vehicleOffsetEntry(plugin.settings, model)) {
    const HostAddr at = boneKeyFrame(plugin, character, vc::node::kHead) + vc::anim::kKeyTranslation;
    Vec3f t = readVec3(host, at);
    t[0] += offset->z;
    t[1] += offset->y;
    t[2] -= offset->x;
    writeVec3(host, at, t);
  }
  shoulderPoses(plugin, character, kind, look.yaw);

  const HostAddr rotation = plugin.scratch + Scratch::kRotation;
  // Angles are wrapped into [0, 360) before conversion. The vehicle-relative rotation is then
  // multiplied by the vehicle's matrix rows to give the camera's orientation.
  rotate(host, rotation, wrap360(look.pitch) * kRadiansPerDegree, 0.0f, wrap360(look.yaw) * kRadiansPerDegree);
  const HostAddr frame = cameraFrameAddress(plugin);
  writeRows(host, frame, times(readRows(host, rotation), readRows(host, vehicle + vc::vehicle::kMatrix)));
  const HostAddr head = computeHeadFrame(plugin);
  // The head frame supplies only the eye position. The orientation stays the vehicle-relative
  // look.
  writeVec3(host, frame + kMatrixPosition, readVec3(host, head + kMatrixPosition));
  updateSkeleton(plugin);
  orientHead(plugin);
}

// Sub-mode 4: the camera glued to the head, no mouse look.
void gluedToHead(Plugin& plugin) {
  const HostAddr character = player(plugin);
  // The look patch is on in every ped state except 36.
  setLookPatch(plugin, plugin.host().readDword(character + vc::ped::kState) != 36);
  copyMatrix(plugin.host(), cameraFrameAddress(plugin), computeHeadFrame(plugin));
}

}  // namespace

// Both frames sit at fixed scratch offsets. computeHeadFrame overwrites the head frame on every
// call.
HostAddr cameraFrameAddress(const Plugin& plugin) { return plugin.scratch + Scratch::kCameraFrame; }

HostAddr headFrameAddress(const Plugin& plugin) { return plugin.scratch + Scratch::kHeadFrame; }

// Four floats in x, y, z, w order, the same order writeQuat writes.
Quat readQuat(const HostMemory& memory, HostAddr at) {
  return {memory.readFloat(at), memory.readFloat(at + 4), memory.readFloat(at + 8), memory.readFloat(at + 12)};
}

void writeQuat(HostMemory& memory, HostAddr at, const Quat& q) {
  memory.writeFloat(at, q.x);
  memory.writeFloat(at + 4, q.y);
  memory.writeFloat(at + 8, q.z);
  memory.writeFloat(at + 12, q.w);
}

HostAddr boneMatrix(Plugin& plugin, HostAddr character, std::uint32_t node) {
  HostAddr hierarchy = 0;
  const std::int32_t index = boneIndex(plugin, character, node, hierarchy);
  // Bone matrices form an array of kBoneMatrixSize entries indexed by the hierarchy's node index.
  return plugin.host().readPointer(hierarchy + vc::anim::kHierarchyMatrices) +
         static_cast<HostAddr>(index) * vc::anim::kBoneMatrixSize;
}

// Follows the character's clump to its blend data (at an offset read from the host) and then to
// the frame records, and returns the key-frame pointer of the bone's record. Writes through that
// pointer change the pose used by later skeleton updates.
HostAddr boneKeyFrame(Plugin& plugin, HostAddr character, std::uint32_t node) {
  Host& host = plugin.host();
  HostAddr hierarchy = 0;
  const std::int32_t index = boneIndex(plugin, character, node, hierarchy);
  const HostAddr clump = host.readPointer(character + vc::ped::kClump);
  const HostAddr blendData = host.readPointer(clump + host.readDword(vc::kBlendDataOffset));
  const HostAddr frames = host.readPointer(blendData + vc::anim::kFrames);
  return host.readPointer(frames + static_cast<HostAddr>(index) * vc::anim::kFrameRecordSize +
                          vc::anim::kFrameKeyFrame);
}

HostAddr computeHeadFrame(Plugin& plugin) {
  Host& host = plugin.host();
  const HostAddr character = player(plugin);
  // The skeleton is refreshed first so that the bone matrix reflects this frame's key frames.
  updateSkeleton(plugin);
  const HostAddr bone = boneMatrix(plugin, character, vc::node::kHead);
  const HostAddr correction = plugin.scratch + Scratch::kCorrection;
  // A fixed rotation plus a (0.1, 0.1, 0) translation, combined with the bone matrix into the head
  // slot by kMatrixProduct.
  rotate(host, correction, kPi, 3.0f * kPi / 2.0f, kPi);
  host.call(CallConv::Thiscall, vc::kMatrixSetTranslation,
            {correction, wordFromFloat(0.1f), wordFromFloat(0.1f), wordFromFloat(0.0f)});
  const HostAddr head = headFrameAddress(plugin);
  host.call(CallConv::Cdecl, vc::kMatrixProduct, {head, bone, correction});
  return head;
}

MatrixAngles matrixAngles(Plugin& plugin, HostAddr matrix) {
  Host& host = plugin.host();
  const Rows3 rows = readRows(host, matrix);
  const float heading =
      host.callFloat(CallConv::Cdecl, vc::kATanOfXY, {wordFromFloat(rows[1][0]), wordFromFloat(rows[1][1])}) *
          kDegreesPerRadian -
      90.0f;
  const float flat = std::sqrt(rows[2][0] * rows[2][0] + rows[2][1] * rows[2][1]);
  const float tilt = host.callFloat(CallConv::Cdecl, vc::kATanOfXY, {wordFromFloat(rows[2][2]), wordFromFloat(flat)}) *
                     kDegreesPerRadian;
  // The second row's x and y give the heading through the host's atan, minus 90. The third row's z
  // against its horizontal length gives the tilt. A tilt of 80 gives pitch 10, and 100 gives 350.
  return {heading, wrap360(360.0f - (tilt - 90.0f))};
}

float characterHeading(Plugin& plugin, HostAddr character) {
  Host& host = plugin.host();
  // The same heading formula as matrixAngles, applied to the character's forward vector passed as
  // raw dwords.
  return host.callFloat(
             CallConv::Cdecl, vc::kATanOfXY,
             {host.readDword(character + vc::ped::kForward), host.readDword(character + vc::ped::kForward + 4)}) *
             kDegreesPerRadian -
         90.0f;
}

void writeCamera(Plugin& plugin) {
  Host& host = plugin.host();
  const HostAddr frame = cameraFrameAddress(plugin);
  copyMatrix(host, cameraField(vc::camera::kMatrix), frame);
  // The game camera's matrix is the frame with the first row's three components negated.
  for (HostAddr c = 0; c < 3; ++c) {
    const HostAddr at = cameraField(vc::camera::kMatrix) + 4 * c;
    host.writeFloat(at, -host.readFloat(at));
  }
  const Rows3 rows = readRows(host, frame);
  writeVec3(host, cameraField(vc::camera::kPosition), readVec3(host, frame + kMatrixPosition));
  const bool glued = plugin.headCamera.cameraMode == 4;
  // Mode 4 swaps which of the frame's second and third rows go to kRowA and kRowB.
  writeVec3(host, cameraField(vc::camera::kRowB), glued ? rows[1] : rows[2]);
  writeVec3(host, cameraField(vc::camera::kRowA), glued ? rows[2] : rows[1]);
  // The heading and pitch stores are left untouched under mode word 8 and in mode 4.
  if (host.readWord(cameraField(vc::camera::kModeWord)) == 8 || glued) return;
  const MatrixAngles angles = matrixAngles(plugin, frame);
  // Stored as degrees / kRadianStore - pi/2, so a heading of 90 stores about 0.
  host.writeFloat(cameraField(vc::camera::kHeadingStore), angles.heading / kRadianStore - kHalfPi);
  // A pitch in [180, 360] stores a negative value: 350 stores -10 / kRadianStore, while 10 stores
  // +10 / kRadianStore.
  const bool below = angles.pitch >= 180.0f && angles.pitch <= 360.0f;
  host.writeFloat(cameraField(vc::camera::kPitchStore),
                  below ? (360.0f - angles.pitch) / -kRadianStore : angles.pitch / kRadianStore);
}

void placeEye(Plugin& plugin, bool withLens) {
  Host& host = plugin.host();
  const HostAddr character = player(plugin);
  const HostAddr renderCamera = host.readPointer(cameraField(vc::camera::kRenderCamera));
  // withLens writes the field of view to two places and chooses the near clip by whether the
  // player is in a vehicle.
  if (withLens) {
    host.writeFloat(vc::kFieldOfView, plugin.settings.fieldOfView);
    host.writeFloat(cameraField(vc::camera::kFieldOfView), plugin.settings.fieldOfView);
    const bool inVehicle = host.readByte(character + vc::ped::kInVehicle) != 0;
    host.writeFloat(renderCamera + vc::kRenderCameraNear,
                    inVehicle ? plugin.settings.nearClipInVehicle : plugin.settings.nearClipOnFoot);
  }
  const HostAddr head = computeHeadFrame(plugin);
  const Rows3 axes = readRows(host, head);
  Vec3f eye = readVec3(host, head + kMatrixPosition);
  const Vec3& offset = plugin.settings.pedOffset;
  // pedOffset is applied along the head frame's axes (x along row 0, y along row 1, z along row
  // 2), so it moves with the head. Only the position of the camera frame is replaced; its
  // orientation is kept.
  for (int c = 0; c < 3; ++c) eye[c] += offset.x * axes[0][c] + offset.y * axes[1][c] + offset.z * axes[2][c];
  writeVec3(host, cameraFrameAddress(plugin) + kMatrixPosition, eye);
  writeCamera(plugin);

  // The render camera's frame: position, up, at, and right's y and z.
  const HostAddr frame = host.readPointer(renderCamera + vc::kRenderCameraFrame);
  const HostAddr matrix = frame + vc::kFrameMatrix;
  const Rows3 camera = readRows(host, cameraField(vc::camera::kMatrix));
  writeVec3(host, matrix + 0x30, readVec3(host, cameraField(vc::camera::kMatrix) + kMatrixPosition));
  writeVec3(host, matrix + 0x10, camera[2]);
  writeVec3(host, matrix + 0x20, camera[1]);
  host.writeFloat(matrix + 4, camera[0][1]);
  host.writeFloat(matrix + 8, camera[0][2]);
  // After writing, the render frame's matrix is updated, orthonormalised in place and its objects
  // refreshed, before the camera's two finishing calls.
  host.call(CallConv::Cdecl, vc::kRwMatrixUpdate, {matrix});
  host.call(CallConv::Cdecl, vc::kRwMatrixOrthoNormalise, {matrix, matrix});
  host.call(CallConv::Cdecl, vc::kRwFrameUpdateObjects, {frame});
  host.call(CallConv::Thiscall, vc::kCameraDerivedValues, {vc::kCamera});
  host.call(CallConv::Thiscall, vc::kCameraFinish, {vc::kCamera});
}

void setBody(Plugin& plugin, float heading) {
  Host& host = plugin.host();
  const HostAddr character = player(plugin);
  // The matrix turns to the argument, but both stored heading fields take headCamera.bodyHeading.
  // These differ while looking behind, where the argument is lookBehindHeading.
  rotate(host, character + vc::ped::kMatrix, 0.0f, 0.0f, heading * kRadiansPerDegree);
  const float stored = plugin.headCamera.bodyHeading * kRadiansPerDegree;
  host.writeFloat(character + vc::ped::kHeadingA, stored);
  host.writeFloat(character + vc::ped::kHeadingB, stored);
  host.call(CallConv::Thiscall, vc::kPedHeadingUpdate, {character});
}

void orientHead(Plugin& plugin) {
  Host& host = plugin.host();
  const HostAddr character = player(plugin);
  updateSkeleton(plugin);
  // The skeleton is refreshed first so that the neck matrix is current. The camera frame is then
  // expressed in the neck's space by multiplying with the neck's inverse.
  const Rows3 neckInverse = inverseByCofactors(readRows(host, boneMatrix(plugin, character, vc::node::kNeck)));
  const Rows3 local = times(readRows(host, cameraFrameAddress(plugin)), neckInverse);
  // The rows are reordered into the head bone's axes as third, second, then negated first, and
  // written as the head key frame's rotation.
  const Rows3 head{local[2], local[1], Vec3f{-local[0][0], -local[0][1], -local[0][2]}};
  writeQuat(host, boneKeyFrame(plugin, character, vc::node::kHead) + vc::anim::kKeyRotation, quatFromRows(head));
}

void runSubMode(Plugin& plugin) {
  switch (plugin.headCamera.cameraMode) {
    case 1:
    case 2:
      onFootLook(plugin);
      break;
    case 3:
      vehicleLook(plugin);
      break;
    // Mode 4 and any other value not listed above take the glued path.
    default:
      gluedToHead(plugin);
      break;
  }
}

// The camera's pitch by the formula above reads 90 for a level camera: the
// formula measures the up row's tilt from the horizontal. The look starts at
// that pitch relative to an upright matrix's, as the vehicle start measures it
// relative to the vehicle's; taken as it is, a level camera would start the
// look 90 degrees up, beyond the 70 degree limit.
void startFootLook(Plugin& plugin) {
  HeadCameraState& state = plugin.headCamera;
  state.bodyHeading = characterHeading(plugin, player(plugin));
  // For example, a measured pitch of 100 starts the look at 10.
  state.footLook.pitch = wrap180(matrixAngles(plugin, cameraField(vc::camera::kMatrix)).pitch - 90.0f);
  state.footLook.yaw = state.bodyHeading;
}

void startVehicleLook(Plugin& plugin) {
  HeadCameraState& state = plugin.headCamera;
  const HostAddr vehicle = plugin.host().readPointer(player(plugin) + vc::ped::kVehicle);
  // The vehicle look starts at the camera's pitch relative to the vehicle's and at yaw 0, straight
  // along the vehicle.
  state.vehicleLook.pitch = wrap180(matrixAngles(plugin, cameraField(vc::camera::kMatrix)).pitch -
                                    matrixAngles(plugin, vehicle + vc::vehicle::kMatrix).pitch);
  state.vehicleLook.yaw = 0.0f;
}

}  // namespace povcam
