#pragma once
// Fixed addresses of the Vice City 1.0 executable that the plugin relies on,
// the layouts of the game objects it reads, and the calling contract assumed
// for each host routine. They are used as they are: the plugin checks no game
// version.

#include <array>
#include <cstdint>

#include "host.h"

namespace povcam::vc {

// ---- redirected call sites and slots ---------------------------------------

// Virtual-table slots of the ped classes that hold the pre-render routine.
inline constexpr std::array<HostAddr, 5> kPedPreRenderSlots{0x691BDC, 0x691D14, 0x691DA8, 0x69275C, 0x694DA0};
inline constexpr HostAddr kPedPreRender = 0x4FE4C0;  // thiscall ped

// Redirected call sites and the host routine each of them called originally.
inline constexpr HostAddr kAimSite = 0x53739F;
inline constexpr HostAddr kPedAimProcess = 0x505790;  // thiscall ped
inline constexpr HostAddr kColourCaptureSite = 0x53F949;
inline constexpr std::array<HostAddr, 3> kColourSubstituteSites{0x53F437, 0x53F590, 0x53F63B};
inline constexpr HostAddr kSpriteDrawQuad = 0x5779B0;  // thiscall sprite, 8 floats, 4 colour pointers
inline constexpr HostAddr kCameraUpdateSite = 0x46C7A3;
inline constexpr HostAddr kCameraUpdate = 0x48351A;  // thiscall camera
inline constexpr HostAddr kMouseCaptureSite = 0x4AB6CA;
inline constexpr HostAddr kPadUpdate = 0x4AD820;  // cdecl, no arguments
inline constexpr HostAddr kFrameSite = 0x4A608E;
inline constexpr HostAddr kFrameRender = 0x4A6190;  // cdecl, no arguments
inline constexpr HostAddr kFontSpriteSite = 0x551A6E;
inline constexpr HostAddr kFontSpriteDraw = 0x577B90;  // thiscall sprite, x, y, character

// Host calls the modding kit's events are bound to.
inline constexpr HostAddr kHeadCameraEventSite = 0x4A5DA0;
inline constexpr HostAddr kTextureEventSite = 0x4A4B28;

// Code dwords the aim wrapper rewrites around the host's aim processing.
inline constexpr HostAddr kAimCodeDword = 0x508E08;
inline constexpr std::uint32_t kAimCodeNormal = 0x00022264;
inline constexpr std::uint32_t kAimCodeFirstPerson = 0x00024EC4;
inline constexpr HostAddr kSpecialCodeDword = 0x55760A;
inline constexpr std::uint32_t kSpecialCodeTrue = 0x00A0D924;
inline constexpr std::uint32_t kSpecialCodeFalse = 0x00688640;
inline constexpr HostAddr kAimRelease = 0x52DBE0;  // thiscall ped

// ---- data ------------------------------------------------------------------

inline constexpr HostAddr kHudColourMode = 0x978810;   // dword; 0 = substitute colours
inline constexpr HostAddr kMenuMouseBlock = 0x869668;  // byte; non-zero keeps the mouse
inline constexpr HostAddr kMouseState = 0x94D788;      // 16 bytes: left button, ..., dx at +8, dy at +12
inline constexpr std::uint32_t kMouseStateSize = 16;
inline constexpr HostAddr kMouseDx = kMouseState + 8;        // float
inline constexpr HostAddr kMouseDy = kMouseState + 12;       // float
inline constexpr HostAddr kGameMouseSensitivity = 0x94DBD0;  // float
inline constexpr HostAddr kTimeScale = 0x97F264;             // float
inline constexpr HostAddr kScreenWidth = 0x9B48E4;           // int
inline constexpr HostAddr kScreenHeight = 0x9B48E8;          // int
inline constexpr HostAddr kClockMs = 0x974B2C;               // uint32 milliseconds
inline constexpr HostAddr kPlayerInfos = 0x94AD28;           // character pointer of player 0
inline constexpr HostAddr kPlayerDwords = 0x94AD2C;          // non-zero suspends the head camera
inline constexpr HostAddr kPlayerInfoStride = 0x170;
inline constexpr HostAddr kCurrentPlayer = 0xA10AFB;  // byte
inline constexpr HostAddr kHaltByte = 0xA10B63;
inline constexpr HostAddr kStopByte = 0x86968B;
inline constexpr HostAddr kLookFloatA = 0xA0D91C;  // saved while the head camera is on
inline constexpr HostAddr kLookFloatB = 0xA0D924;
inline constexpr HostAddr kFieldOfView = 0x696658;      // float degrees
inline constexpr HostAddr kBlendDataOffset = 0x978798;  // dword: offset of the blend data in a clump

// The first game pad and the words the head camera reads (offsets from it).
inline constexpr HostAddr kPad = 0x7DBCB0;
inline constexpr HostAddr kPadLookLeft = 0x0A;
inline constexpr HostAddr kPadFire = 0x0C;
inline constexpr HostAddr kPadLookRight = 0x0E;
inline constexpr HostAddr kPadAim = 0x22;
inline constexpr HostAddr kPadLookBehind = 0x26;
inline constexpr HostAddr kPadAimWord = kPad + kPadAim;

// The game camera object and the fields the head camera uses.
inline constexpr HostAddr kCamera = 0x7E4688;
namespace camera {
inline constexpr HostAddr kMatrix = 0x000;       // 4 rows of 4 floats: right, forward, up, position
inline constexpr HostAddr kEnabledByte = 0x05B;  // zero suspends
inline constexpr HostAddr kVehicleView = 0x0DC;  // float; its upper half at + 0xDE
inline constexpr HostAddr kVehicleViewHigh = 0x0DE;
inline constexpr HostAddr kOnFootView = 0x144;   // word
inline constexpr HostAddr kVehicleZoom = 0x164;  // float
inline constexpr HostAddr kLookBehindByte = 0x18F;
inline constexpr HostAddr kModeWord = 0x194;
inline constexpr HostAddr kPitchStore = 0x234;    // float radians
inline constexpr HostAddr kFieldOfView = 0x23C;   // float degrees
inline constexpr HostAddr kHeadingStore = 0x244;  // float radians
inline constexpr HostAddr kRowA = 0x2F0;          // 3 floats
inline constexpr HostAddr kPosition = 0x2FC;      // 3 floats
inline constexpr HostAddr kRowB = 0x314;          // 3 floats
inline constexpr HostAddr kRenderCamera = 0x808;  // pointer
}  // namespace camera

// The render camera (pointer at camera + 0x808) and its frame.
inline constexpr HostAddr kRenderCameraFrame = 0x04;  // pointer to the frame
inline constexpr HostAddr kRenderCameraNear = 0x80;   // float
inline constexpr HostAddr kFrameMatrix = 0x10;        // right +0, up +0x10, at +0x20, position +0x30

// Peds (the player's character) and vehicles.
namespace ped {
inline constexpr HostAddr kMatrix = 0x004;  // right +4, forward +0x14, up +0x24, position +0x34
inline constexpr HostAddr kForward = 0x014;
inline constexpr HostAddr kClump = 0x04C;
inline constexpr HostAddr kFlags = 0x14C;     // byte; bit 7 counts as "special"
inline constexpr HostAddr kState = 0x244;     // dword
inline constexpr HostAddr kAimState = 0x24C;  // dword; 5 keeps the aim patch out
inline constexpr HostAddr kHeadingA = 0x374;  // float radians
inline constexpr HostAddr kHeadingB = 0x378;
inline constexpr HostAddr kVehicle = 0x3A8;      // pointer
inline constexpr HostAddr kInVehicle = 0x3AC;    // byte
inline constexpr HostAddr kWeaponSlots = 0x408;  // slots of 0x18 bytes, weapon type dword first
inline constexpr HostAddr kWeaponSlotSize = 0x18;
inline constexpr HostAddr kCurrentSlot = 0x504;  // byte
inline constexpr HostAddr kActiveByte = 0x63D;   // zero forces sub-mode 4
}  // namespace ped
namespace vehicle {
inline constexpr HostAddr kMatrix = 0x004;
inline constexpr HostAddr kModelId = 0x05C;  // signed 16-bit
}  // namespace vehicle

// Animation data reached from a clump: the blend data (clump + dword at
// kBlendDataOffset) starts with the first entry of the playing animations and
// holds at + 0x10 a pointer to 24-byte frame records, one per bone, whose dword
// at + 0x10 points to the bone's key frame. An entry holds its animation
// hierarchy at + 0x10, whose name (24 characters) starts it.
namespace anim {
inline constexpr HostAddr kFirstEntry = 0x00;
inline constexpr HostAddr kFrames = 0x10;
inline constexpr HostAddr kFrameRecordSize = 24;
inline constexpr HostAddr kFrameKeyFrame = 0x10;
inline constexpr HostAddr kKeyRotation = 0x08;     // quaternion x, y, z, w
inline constexpr HostAddr kKeyTranslation = 0x18;  // x, y, z
inline constexpr HostAddr kEntryHierarchy = 0x10;
inline constexpr std::uint32_t kNameSize = 24;
inline constexpr HostAddr kHierarchyMatrices = 0x08;  // pointer to 64-byte world matrices, one per bone
inline constexpr std::uint32_t kBoneMatrixSize = 64;
}  // namespace anim

// Skeleton node ids.
namespace node {
inline constexpr std::uint32_t kRoot = 0;
inline constexpr std::uint32_t kSpine = 3;
inline constexpr std::uint32_t kNeck = 4;
inline constexpr std::uint32_t kHead = 5;
}  // namespace node

// ---- host routines, with the contract assumed for each ----------------------

// Matrices (64 bytes, rows right, forward, up, position).
inline constexpr HostAddr kMatrixRotate = 0x4DF240;          // thiscall matrix, x, y, z (radians); position kept
inline constexpr HostAddr kMatrixSetTranslation = 0x4DF6B0;  // thiscall matrix, x, y, z
inline constexpr HostAddr kMatrixProduct = 0x4DE6C0;         // cdecl out, a, b -> out
inline constexpr HostAddr kATanOfXY = 0x4A55E0;              // cdecl x, y -> float radians
// Skeleton and peds.
inline constexpr HostAddr kSkeletonUpdate = 0x489330;      // thiscall ped
inline constexpr HostAddr kPedHeadingUpdate = 0x489360;    // thiscall ped
inline constexpr HostAddr kClumpHierarchy = 0x57F250;      // cdecl clump -> hierarchy
inline constexpr HostAddr kHierarchyNodeIndex = 0x646390;  // cdecl hierarchy, node id -> index
inline constexpr HostAddr kPedTest = 0x501950;             // thiscall ped -> byte (0 = false)
inline constexpr HostAddr kVehicleKind = 0x5BAA80;         // thiscall vehicle -> int
// Render camera.
inline constexpr HostAddr kRwMatrixUpdate = 0x6437B0;          // cdecl matrix
inline constexpr HostAddr kRwMatrixOrthoNormalise = 0x644D00;  // cdecl out, in
inline constexpr HostAddr kRwFrameUpdateObjects = 0x645320;    // cdecl frame
inline constexpr HostAddr kCameraDerivedValues = 0x46A885;     // thiscall camera
inline constexpr HostAddr kCameraFinish = 0x46C3B6;            // thiscall camera
// Sprites, images and textures.
inline constexpr HostAddr kSpriteConstruct = 0x578A60;  // thiscall sprite
inline constexpr HostAddr kSpriteDrawRect = 0x578710;   // thiscall sprite, rect, colour
inline constexpr HostAddr kFillRect = 0x577B00;         // cdecl rect, colour
inline constexpr HostAddr kMakeColour = 0x541570;       // thiscall colour, r, g, b, a
inline constexpr HostAddr kBmpRead = 0x657870;          // cdecl source -> image
inline constexpr HostAddr kBmpStreamType = 0x657885;    // code byte: 2 = file name, 3 = memory
inline constexpr std::uint8_t kStreamFileName = 2;
inline constexpr std::uint8_t kStreamMemory = 3;
inline constexpr std::uint32_t kBmpReadLimit = 0x200000;
inline constexpr HostAddr kImageMakeMask = 0x651400;     // cdecl image
inline constexpr HostAddr kImageApplyMask = 0x6514D0;    // cdecl image, mask
inline constexpr HostAddr kRasterFindFormat = 0x6602E0;  // cdecl image, type, &w, &h, &depth, &format
inline constexpr std::uint32_t kRasterTypeTexture = 4;
inline constexpr HostAddr kRasterCreate = 0x655490;    // cdecl width, height, depth, format
inline constexpr HostAddr kRasterSetImage = 0x6602B0;  // cdecl raster, image
inline constexpr HostAddr kImageDestroy = 0x6512B0;    // cdecl image
inline constexpr HostAddr kTextureCreate = 0x64DE60;   // cdecl raster -> texture
// Text.
inline constexpr HostAddr kTextStyle = 0x54FFE0;       // cdecl style
inline constexpr HostAddr kTextColour = 0x550170;      // cdecl colour (4 bytes by value, red lowest)
inline constexpr HostAddr kTextScale = 0x550230;       // cdecl x, y
inline constexpr HostAddr kTextSetupA = 0x5500D0;      // cdecl
inline constexpr HostAddr kTextSetupB = 0x550020;      // cdecl
inline constexpr HostAddr kTextWrapWidth = 0x550100;   // cdecl width
inline constexpr HostAddr kTextQueue = 0x551040;       // cdecl x, y, wide text
inline constexpr HostAddr kTextDrawQueued = 0x550250;  // cdecl
inline constexpr HostAddr kTextCentred = 0x97F839;     // byte
inline constexpr HostAddr kTextFlag97F83A = 0x97F83A;  // byte

// ---- code bytes the head camera switches ------------------------------------

// With the executable's own ("off") bytes.
struct CodePatch {
  HostAddr address;
  std::uint8_t length;
  std::array<std::uint8_t, 5> on;
  std::array<std::uint8_t, 5> off;
};

inline constexpr std::array<CodePatch, 12> kHeadCameraPatches{{
    {0x46D9DB, 2, {0xEB, 0x65}, {0xD9, 0x84}},
    {0x46DCC8, 5, {0x90, 0x90, 0x90, 0x90, 0x90}, {0xE8, 0x13, 0xC6, 0x0D, 0x00}},
    {0x46C729, 5, {0x90, 0x90, 0x90, 0x90, 0x90}, {0xE8, 0x32, 0xE1, 0x1D, 0x00}},
    {0x46C864, 5, {0x90, 0x90, 0x90, 0x90, 0x90}, {0xE8, 0xF7, 0xDF, 0x1D, 0x00}},
    {0x46D7DB, 5, {0x90, 0x90, 0x90, 0x90, 0x90}, {0xE8, 0x80, 0xD0, 0x1D, 0x00}},
    {0x46DE8B, 5, {0x90, 0x90, 0x90, 0x90, 0x90}, {0xE8, 0xD0, 0xC9, 0x1D, 0x00}},
    {0x5349DB, 2, {0x90, 0x90}, {0x74, 0x13}},
    {0x5349E0, 2, {0x90, 0x90}, {0x74, 0x0E}},
    {0x5349E5, 2, {0x90, 0x90}, {0x74, 0x09}},
    {0x47389A, 1, {0x10}, {0x08}},
    {0x4C3DB5, 5, {0xE9, 0xD6, 0x00, 0x00, 0x00}, {0x0F, 0x84, 0xD5, 0x00, 0x00}},
    {0x4C7F3F, 5, {0xE9, 0xA4, 0x00, 0x00, 0x00}, {0x0F, 0x85, 0xBE, 0x00, 0x00}},
}};

inline constexpr std::array<CodePatch, 2> kLookPatches{{
    {0x483B90, 5, {0xE9, 0x7B, 0x02, 0x00, 0x00}, {0x89, 0xE9, 0xFF, 0x74, 0x24}},
    {0x483BAF, 5, {0xE9, 0x5C, 0x02, 0x00, 0x00}, {0x89, 0xE9, 0xFF, 0x74, 0x24}},
}};

inline HostAddr playerCharacter(const HostMemory& memory) {
  return memory.readPointer(kPlayerInfos + kPlayerInfoStride * memory.readByte(kCurrentPlayer));
}

inline std::uint32_t playerDword(const HostMemory& memory) {
  return memory.readDword(kPlayerDwords + kPlayerInfoStride * memory.readByte(kCurrentPlayer));
}

}  // namespace povcam::vc
