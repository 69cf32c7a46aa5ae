/*
 * Decides each frame whether the head camera is on and, per camera update, which sub-mode it runs,
 * reading the game's memory through the plugin's host. headCameraStateMachine measures the frame
 * time, then checks suspension, resume, the stop byte and the view toggles, and calls
 * switchHeadCameraOn or switchHeadCameraOff, which apply or revert code patches and the two look
 * floats. headCameraBeforeUpdate runs chooseSubMode, then the placement's sub-mode and
 * writeCamera, in that order. The state shared across calls lives in plugin.headCamera:
 * cameraActive, resumePending, cameraMode and previousMode, the saved look floats and the clock.
 */
#include "headcam.h"

#include <algorithm>
#include <array>

#include "../host/vc10_addresses.h"
#include "placement.h"

namespace povcam {

namespace {

// Camera mode words during which the head camera is switched off and marked to resume.
constexpr std::array<std::uint16_t, 6> kSuspendingModes{7, 29, 32, 34, 45, 46};

constexpr std::array<std::string_view, 18> kIdleAnimations{
    "IDLE_armed", "IDLE_chat",  "IDLE_csaw",        "IDLE_ROCKET", "IDLE_stance",   "IDLE_taxi",
    "IDLE_time",  "IDLE_tired", "woman_idlestance", "fucku",       "WEAPON_crouch", "EV_step",
    "handscower", "roadcross",  "HIT_back",         "HIT_behind",  "HIT_L",         "HIT_R"};

// Writes the first patch.length bytes of the on or off image at each patch address.
void applyPatches(Host& host, std::span<const vc::CodePatch> patches, bool on) {
  for (const vc::CodePatch& patch : patches) {
    const auto& bytes = on ? patch.on : patch.off;
    host.patchBytes(patch.address, std::span<const std::uint8_t>(bytes.data(), patch.length));
  }
}

HostAddr camera(HostAddr field) { return vc::kCamera + field; }

// The first call takes the clock as its own previous value, so the first frame measures 0. The
// unsigned subtraction survives the clock wrapping: previous 0xFFFFFFF0, clock 0x00000000 gives
// 16.
void updateFrameTime(Plugin& plugin) {
  HeadCameraState& state = plugin.headCamera;
  const std::uint32_t clock = plugin.host().readDword(vc::kClockMs);
  if (!state.clockStarted) {
    state.clockStarted = true;
    state.previousClock = clock;
  }
  state.frameMs = static_cast<std::int32_t>(clock - state.previousClock);
  state.previousClock = clock;
}

// Any one of halted game, disabled camera, a suspending mode or a nonzero player dword suspends.
bool suspended(const Host& host) {
  const std::uint16_t mode = host.readWord(camera(vc::camera::kModeWord));
  return host.readByte(vc::kHaltByte) != 0 || host.readByte(camera(vc::camera::kEnabledByte)) == 0 ||
         std::find(kSuspendingModes.begin(), kSuspendingModes.end(), mode) != kSuspendingModes.end() ||
         vc::playerDword(host) != 0;
}

bool inVehicle(const Host& host, HostAddr character) { return host.readByte(character + vc::ped::kInVehicle) != 0; }

}  // namespace

void setLookPatch(Plugin& plugin, bool on) { applyPatches(plugin.host(), vc::kLookPatches, on); }

void switchHeadCameraOn(Plugin& plugin, bool vehicleStart) {
  Host& host = plugin.host();
  HeadCameraState& state = plugin.headCamera;
  state.cameraActive = 1;
  if (!state.lookFloatsSaved) {
    state.lookFloatsSaved = true;
    state.savedLookFloats = {host.readFloat(vc::kLookFloatA), host.readFloat(vc::kLookFloatB)};
  }
  host.writeFloat(vc::kLookFloatA, 0.5f);
  host.writeFloat(vc::kLookFloatB, 0.5f);
  applyPatches(host, vc::kHeadCameraPatches, true);
  // Sub-mode 0 before the look starts; chooseSubMode sets the real one on the next camera update.
  state.cameraMode = 0;
  if (vehicleStart) {
    startVehicleLook(plugin);
  } else {
    startFootLook(plugin);
  }
}

void switchHeadCameraOff(Plugin& plugin) {
  Host& host = plugin.host();
  HeadCameraState& state = plugin.headCamera;
  state.cameraActive = 0;
  // The look patches go off as well, since they must not outlive the head camera.
  setLookPatch(plugin, false);
  applyPatches(host, vc::kHeadCameraPatches, false);
  host.writeFloat(vc::kLookFloatA, state.savedLookFloats[0]);
  host.writeFloat(vc::kLookFloatB, state.savedLookFloats[1]);
  state.aimBlend = 0.0f;
}

// The frame time is updated before any early return, so it advances while suspended too.
void headCameraStateMachine(Plugin& plugin) {
  Host& host = plugin.host();
  HeadCameraState& state = plugin.headCamera;
  updateFrameTime(plugin);

  if (suspended(host)) {
    if (state.cameraActive != 0) {
      // resumePending makes the next unsuspended frame switch the camera back on.
      state.resumePending = 1;
      switchHeadCameraOff(plugin);
    }
    return;
  }
  const HostAddr character = vc::playerCharacter(host);
  if (state.resumePending != 0) {
    state.resumePending = 0;
    switchHeadCameraOn(plugin, inVehicle(host, character));
  }
  if (host.readByte(vc::kStopByte) != 0) {
    if (state.cameraActive != 0) {
      host.writeFloat(camera(vc::camera::kVehicleView), 1.0f);
      switchHeadCameraOff(plugin);
    }
    return;
  }
  if (!inVehicle(host, character)) {
    // On foot the view word is the wish: nonzero turns the camera on and sets the view float to 1,
    // zero turns it off and sets 2.
    const bool wanted = host.readWord(camera(vc::camera::kOnFootView)) != 0;
    if (wanted && state.cameraActive == 0) {
      host.writeFloat(camera(vc::camera::kVehicleView), 1.0f);
      switchHeadCameraOn(plugin, false);
    } else if (!wanted && state.cameraActive != 0) {
      host.writeFloat(camera(vc::camera::kVehicleView), 2.0f);
      switchHeadCameraOff(plugin);
    }
    return;
  }
  // In a vehicle the view float is the toggle, read through its upper half.
  if (host.readWord(camera(vc::camera::kVehicleViewHigh)) != 0) return;
  if (state.cameraActive == 0) {
    host.writeFloat(camera(vc::camera::kVehicleView), 1.0f);
    host.writeFloat(camera(vc::camera::kVehicleZoom), 3.0f);
    switchHeadCameraOn(plugin, true);
  } else {
    host.writeFloat(camera(vc::camera::kVehicleView), 5.0f);
    host.writeFloat(camera(vc::camera::kVehicleZoom), 1.0f);
    switchHeadCameraOff(plugin);
  }
}

// Follows character, clump, blend data, first entry, hierarchy; a null at any link gives "". The
// name is cut at its first zero byte, or taken whole at kNameSize bytes if it has none.
std::string currentAnimation(const HostMemory& memory, HostAddr character) {
  const HostAddr clump = memory.readPointer(character + vc::ped::kClump);
  if (clump == 0) return {};
  const HostAddr blendData = memory.readPointer(clump + memory.readDword(vc::kBlendDataOffset));
  if (blendData == 0) return {};
  const HostAddr entry = memory.readPointer(blendData + vc::anim::kFirstEntry);
  if (entry == 0) return {};
  const HostAddr hierarchy = memory.readPointer(entry + vc::anim::kEntryHierarchy);
  if (hierarchy == 0) return {};
  std::array<std::uint8_t, vc::anim::kNameSize> name{};
  memory.readBytes(hierarchy, name);
  const auto end = std::find(name.begin(), name.end(), std::uint8_t{0});
  return std::string(name.begin(), end);
}

// Reads the weapon type in the slot the current-slot byte selects, the same place setWeapon
// writes.
std::uint32_t currentWeapon(const HostMemory& memory, HostAddr character) {
  const std::uint8_t slot = memory.readByte(character + vc::ped::kCurrentSlot);
  return memory.readDword(character + vc::ped::kWeaponSlots + vc::ped::kWeaponSlotSize * slot);
}

bool isIdleAnimation(std::string_view name) {
  return std::find(kIdleAnimations.begin(), kIdleAnimations.end(), name) != kIdleAnimations.end();
}

bool specialTest(Plugin& plugin, HostAddr character) {
  Host& host = plugin.host();
  // Flag bit 0x80, the animation "FLAME_fire" or camera mode 8 each answer true at once; otherwise
  // the character must be active with weapon 33 or 31 and the pad's aim word set.
  if ((host.readByte(character + vc::ped::kFlags) & 0x80) != 0) return true;
  if (currentAnimation(host, character) == "FLAME_fire") return true;
  if (host.readWord(camera(vc::camera::kModeWord)) == 8) return true;
  const std::uint32_t weapon = currentWeapon(host, character);
  return host.readByte(character + vc::ped::kActiveByte) != 0 && (weapon == 33 || weapon == 31) &&
         host.readWord(vc::kPad + vc::kPadAim) != 0;
}

void chooseSubMode(Plugin& plugin) {
  Host& host = plugin.host();
  HeadCameraState& state = plugin.headCamera;
  const HostAddr character = vc::playerCharacter(host);
  // previousMode keeps the last choice, so a switch between vehicle and foot sub-modes can restart
  // the right look.
  state.previousMode = state.cameraMode;
  state.bodyHeading = characterHeading(plugin, character);

  const std::uint8_t activeByte = host.readByte(character + vc::ped::kActiveByte);
  const std::uint32_t pedState = host.readDword(character + vc::ped::kState);
  const std::string animation = currentAnimation(host, character);
  if (inVehicle(host, character)) {
    // Coming from an on-foot sub-mode (1, 2) or from 4, the vehicle look restarts with no aim
    // blend.
    if (state.previousMode == 1 || state.previousMode == 2 || state.previousMode == 4) {
      startVehicleLook(plugin);
      state.aimBlend = 0.0f;
    }
    if (activeByte != 0 && pedState != 12 && pedState != 57) {
      // Active and not in state 12 or 57 gives 3, or 4 while crawling out on the right-hand side;
      // otherwise 4.
      state.cameraMode = animation == "CAR_crawloutRHS" ? 4 : 3;
    } else {
      state.cameraMode = 4;
    }
    return;
  }
  const std::uint16_t modeWord = host.readWord(camera(vc::camera::kModeWord));
  // The ped test is a thiscall on the character; only its low byte counts.
  const bool pedTest = (host.call(CallConv::Thiscall, vc::kPedTest, {character}) & 0xFF) != 0;
  // This return comes before the foot-look restart, so previousMode 3 or 4 is carried into the
  // next choice.
  if (!pedTest || activeByte == 0 || (pedState == 12 && modeWord != 8) || pedState == 24) {
    state.cameraMode = 4;
    return;
  }
  if (state.previousMode == 3 || state.previousMode == 4) {
    startFootLook(plugin);
    state.aimBlend = 0.0f;
  }
  // Idle and not special gives 1, else 2; state 36 overrides either with 4.
  state.cameraMode = isIdleAnimation(animation) && !specialTest(plugin, character) ? 1 : 2;
  if (pedState == 36) state.cameraMode = 4;
}

void headCameraBeforeUpdate(Plugin& plugin, HostAddr cameraObject) {
  static_cast<void>(cameraObject);  // always the game camera, which the placement addresses itself
  // The sub-mode must be chosen before its routine runs, and the camera written last from what the
  // routine placed.
  chooseSubMode(plugin);
  runSubMode(plugin);
  writeCamera(plugin);
}

bool prepareAimWhileOn(Plugin& plugin, HostAddr character) {
  Host& host = plugin.host();
  const std::uint16_t aimWord = host.readWord(vc::kPad + vc::kPadAim);
  const std::uint32_t weapon = currentWeapon(host, character);
  // Weapon types 17 to 33, without 28, 29 and 30.
  const bool firearm = weapon >= 17 && weapon <= 33 && weapon != 28 && weapon != 29 && weapon != 30;
  // Any of these leaves the game's aim alone and writes nothing; 255 in the aim word refuses,
  // while the 254 written below does not.
  if (host.readWord(vc::kPad + vc::kPadFire) == 0 || aimWord == 255 || inVehicle(host, character) ||
      host.readDword(character + vc::ped::kAimState) == 5 || !firearm) {
    return false;
  }
  host.patchDword(vc::kAimCodeDword, vc::kAimCodeFirstPerson);
  plugin.headCamera.aimFlag = true;
  host.writeWord(vc::kPad + vc::kPadAim, 254);
  return true;
}

void prepareHeadCameraConstants(Plugin& plugin) {
  constexpr float kQuarterPi = 0.785398163f;
  plugin.headCamera.twistPlus = rotationAboutX(kQuarterPi);
  plugin.headCamera.twistMinus = rotationAboutX(-kQuarterPi);
  // The working tables start as a copy of the presets.
  plugin.poses = kPosePresets;
}

}  // namespace povcam
