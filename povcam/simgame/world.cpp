/*
 * Builds the simulated game in a HostMemory and answers host-side queries about it. layOutGame
 * first fills the code range with int3, then overwrites the executable's call sites, virtual-table
 * slots and patch bytes through the CodeWriter, and writes the data of a game in progress through
 * the memory. The skeleton is laid out and posed only after the character's matrix and clump chain
 * exist. The setters later change values at the offsets the game keeps them, so a script can steer
 * what the plugin reads. keyState answers from GameState alone.
 */
#include "world.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "../host/vc10_addresses.h"
#include "game_image.h"
#include "skeleton.h"

namespace povcam::simgame {

namespace {

// The player's class is the fifth pre-render slot; the other four peds take slots 0 to 3, so each
// of the five peds has a different class.
constexpr HostAddr kPlayerVtableSlot = vc::kPedPreRenderSlots[4];
constexpr std::uint8_t kNoCode = 0xCC;  // int3

// Writes a 64-byte matrix as four 16-byte rows: right, forward, up, then position, each row padded
// with 0 except position's 1. Heading 90 gives c = 0, s = 1: right (0, 1, 0), forward (-1, 0, 0).
void writeMatrixAt(HostMemory& memory, HostAddr matrix, float headingDegrees, const std::array<float, 3>& position) {
  const float h = headingDegrees * 0.017453292f;
  const float c = std::cos(h), s = std::sin(h);
  const float rows[4][3] = {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}, {position[0], position[1], position[2]}};
  for (HostAddr r = 0; r < 4; ++r) {
    for (HostAddr col = 0; col < 3; ++col) memory.writeFloat(matrix + 16 * r + 4 * col, rows[r][col]);
    memory.writeFloat(matrix + 16 * r + 12, r == 3 ? 1.0f : 0.0f);
  }
}

// E8 rel32 is relative to the end of the 5-byte instruction; the unsigned subtraction wraps to a
// negative displacement for a target below the site. Example: site 0x1000, target 0x2000 stores
// 0xFFB.
void writeCallInstruction(const CodeWriter& writeCode, HostAddr site, HostAddr target) {
  std::array<std::uint8_t, 5> code{0xE8};
  storeLe32(&code[1], target - (site + 5));
  writeCode(site, code);
}

}  // namespace

std::int16_t keyState(const GameState& state, int virtualKey) {
  // As Windows: a code outside 1..254 (a negative one included) names no key
  // and is never down.
  if (virtualKey < 1 || virtualKey > 254) return 0;
  // -32768 is the 0x8000 bit pattern, the high bit a caller tests for a held key.
  return state.keysDown.count(virtualKey) != 0 ? static_cast<std::int16_t>(-32768) : std::int16_t{0};
}

std::array<HostAddr, 5> peds() { return {kCharacter, kOtherPeds[0], kOtherPeds[1], kOtherPeds[2], kOtherPeds[3]}; }

void setInVehicle(HostMemory& memory, bool inVehicle) {
  // The flag byte and the vehicle pointer change together; off leaves the pointer 0.
  memory.writeByte(kCharacter + vc::ped::kInVehicle, inVehicle ? 1 : 0);
  memory.writePointer(kCharacter + vc::ped::kVehicle, inVehicle ? kVehicle : 0);
}

// The zeroed buffer is written whole, so a name always ends in a zero byte, is cut at kNameSize -
// 1 bytes, and leaves no tail of a longer earlier name.
void setAnimation(HostMemory& memory, std::string_view name) {
  std::array<std::uint8_t, vc::anim::kNameSize> bytes{};
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), bytes.size() - 1), bytes.begin());
  memory.writeBytes(kAnimHierarchy, bytes);
}

void setWeapon(HostMemory& memory, std::uint32_t weaponType) {
  // The slot index is read from memory, so the weapon lands in whichever slot is current at the
  // call.
  const std::uint8_t slot = memory.readByte(kCharacter + vc::ped::kCurrentSlot);
  memory.writeDword(kCharacter + vc::ped::kWeaponSlots + vc::ped::kWeaponSlotSize * slot, weaponType);
}

void setScreen(HostMemory& memory, std::uint32_t width, std::uint32_t height) {
  memory.writeDword(vc::kScreenWidth, width);
  memory.writeDword(vc::kScreenHeight, height);
}

void layOutGame(HostMemory& memory, const CodeWriter& writeCode) {
  // Virtual-table slots and the code dwords lie in code, so dwords there go through writeCode in
  // little-endian order, not through the memory.
  auto codeDword = [&](HostAddr address, std::uint32_t value) {
    std::array<std::uint8_t, 4> bytes{};
    storeLe32(bytes.data(), value);
    writeCode(address, bytes);
  };

  // Breakpoints wherever the simulated game has no code of its own: a host
  // that executes the image stops at once where nothing answers.
  writeCode(kReadOnlyRegion.begin, std::vector<std::uint8_t>(kReadOnlyRegion.end - kReadOnlyRegion.begin, kNoCode));

  // The executable's call instructions at the sites the plugin redirects or
  // binds its events to, its virtual-table slots and its code bytes.
  writeCallInstruction(writeCode, vc::kAimSite, vc::kPedAimProcess);
  // The colour capture site and every substitute site call the same sprite quad routine.
  writeCallInstruction(writeCode, vc::kColourCaptureSite, vc::kSpriteDrawQuad);
  for (HostAddr site : vc::kColourSubstituteSites) writeCallInstruction(writeCode, site, vc::kSpriteDrawQuad);
  writeCallInstruction(writeCode, vc::kCameraUpdateSite, vc::kCameraUpdate);
  writeCallInstruction(writeCode, vc::kMouseCaptureSite, vc::kPadUpdate);
  writeCallInstruction(writeCode, vc::kFrameSite, vc::kFrameRender);
  writeCallInstruction(writeCode, vc::kFontSpriteSite, vc::kFontSpriteDraw);
  writeCallInstruction(writeCode, vc::kTextureEventSite, kRendererSetup);
  writeCallInstruction(writeCode, vc::kHeadCameraEventSite, kWorldProcess);
  // Every slot holds the one pre-render routine; the classes differ only by which slot a ped's
  // table pointer reaches.
  for (HostAddr slot : vc::kPedPreRenderSlots) codeDword(slot, vc::kPedPreRender);
  // The normal value, which prepareAimWhileOn replaces while the head camera takes the aim.
  codeDword(vc::kAimCodeDword, vc::kAimCodeNormal);
  codeDword(vc::kSpecialCodeDword, vc::kSpecialCodeTrue);
  const std::array<std::uint8_t, 1> fileStream{vc::kStreamFileName};
  writeCode(vc::kBmpStreamType, fileStream);
  // Only the off bytes are written, so the game starts as if neither the head camera nor the look
  // patches were applied.
  for (const auto& table :
       {std::span<const vc::CodePatch>(vc::kHeadCameraPatches), std::span<const vc::CodePatch>(vc::kLookPatches)}) {
    for (const vc::CodePatch& patch : table) writeCode(patch.address, std::span(patch.off.data(), patch.length));
  }

  // A normal game in progress.
  setScreen(memory, 640, 480);
  memory.writeByte(vc::kCurrentPlayer, 0);
  memory.writePointer(vc::kPlayerInfos, kCharacter);
  memory.writeFloat(vc::kGameMouseSensitivity, 0.0025f);
  memory.writeFloat(vc::kTimeScale, 1.0f);
  memory.writeFloat(vc::kLookFloatA, 0.25f);
  memory.writeFloat(vc::kLookFloatB, 0.75f);
  memory.writeDword(vc::kBlendDataOffset, kBlendDataOffsetValue);

  const HostAddr camera = vc::kCamera;
  // Enabled and mode 4, which is not a suspending mode, so the head camera state machine does not
  // suspend.
  memory.writeByte(camera + vc::camera::kEnabledByte, 1);
  memory.writeWord(camera + vc::camera::kModeWord, 4);
  memory.writeFloat(camera + vc::camera::kVehicleView, 1.0f);
  memory.writeFloat(camera + vc::camera::kVehicleZoom, 1.0f);
  memory.writePointer(camera + vc::camera::kRenderCamera, kRenderCamera);
  memory.writePointer(kRenderCamera + vc::kRenderCameraFrame, kRenderFrame);
  memory.writeFloat(kRenderCamera + vc::kRenderCameraNear, 0.9f);
  memory.writeFloat(vc::kFieldOfView, 70.0f);
  memory.writeFloat(camera + vc::camera::kFieldOfView, 70.0f);
  // The camera stands 3.5 units behind and 0.6 above the character's position written below.
  writeMatrixAt(memory, camera + vc::camera::kMatrix, 0.0f, {100.0f, -203.5f, 12.6f});

  // The player's character: standing at heading 0, unarmed, on foot.
  memory.writePointer(kCharacter, kPlayerVtableSlot - kPreRenderSlotOffset);
  writeMatrixAt(memory, kCharacter + vc::ped::kMatrix, 0.0f, {100.0f, -200.0f, 12.0f});
  memory.writePointer(kCharacter + vc::ped::kClump, kClump);
  // Active byte 1 and state 1 avoid the states (12, 24, 36, 57) and inactive byte that force
  // sub-mode 4.
  memory.writeDword(kCharacter + vc::ped::kState, 1);
  memory.writeByte(kCharacter + vc::ped::kActiveByte, 1);
  memory.writePointer(kClump + kClumpHierarchyField, kHierarchy);
  memory.writePointer(kClump + kBlendDataOffsetValue, kBlendData);
  memory.writePointer(kBlendData + vc::anim::kFirstEntry, kAnimEntry);
  memory.writePointer(kAnimEntry + vc::anim::kEntryHierarchy, kAnimHierarchy);
  // "IDLE_stance" is in the plugin's idle list, so on foot the plugin's sub-mode choice yields 1
  // unless its ped test or special test says otherwise.
  setAnimation(memory, "IDLE_stance");
  layOutSkeleton(memory);
  updateSkeleton(memory, kCharacter);

  // The vehicle beside the character: a car (kind 0) of model 132.
  writeMatrixAt(memory, kVehicle + vc::vehicle::kMatrix, 0.0f, {102.0f, -200.0f, 11.8f});
  memory.writeWord(kVehicle + vc::vehicle::kModelId, 132);

  // One ped of each other class.
  for (std::size_t i = 0; i < kOtherPeds.size(); ++i) {
    memory.writePointer(kOtherPeds[i], vc::kPedPreRenderSlots[i] - kPreRenderSlotOffset);
  }

  // What the game's HUD draws every frame: four sprites with four colours
  // each, and the text "HUD".
  for (HostAddr site = 0; site < 4; ++site) {
    for (HostAddr corner = 0; corner < 4; ++corner) {
      // Red encodes site and corner, blue the corner, green and alpha fixed: site 2, corner 3
      // gives 0x33, 0x80, 0xC0, 0xFF.
      const std::array<std::uint8_t, 4> rgba{static_cast<std::uint8_t>(0x10 * (site + 1) + corner), 0x80,
                                             static_cast<std::uint8_t>(0x40 * corner), 0xFF};
      memory.writeBytes(kHudColours + 16 * site + 4 * corner, rgba);
    }
  }
  const std::u16string hud = u"HUD";
  // Two bytes per UTF-16 unit, no terminator written.
  for (std::size_t i = 0; i < hud.size(); ++i) memory.writeWord(kHudText + 2 * static_cast<HostAddr>(i), hud[i]);
}

}  // namespace povcam::simgame
