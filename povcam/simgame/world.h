#pragma once
// The simulated Vice City 1.0: where its objects sit, the state it keeps
// outside its memory, and the values of a normal game in progress. Everything
// here works on a HostMemory, so any host with a guest memory can lay out the
// same game and run the same routines.

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../host/host.h"

namespace povcam::simgame {

// ---- objects at fixed addresses (the object region) -------------------------

inline constexpr HostAddr kCharacter = 0x01000000;  // the player's character
inline constexpr std::uint32_t kPedSize = 0x800;
inline constexpr std::array<HostAddr, 4> kOtherPeds{0x01000800, 0x01001000, 0x01001800, 0x01002000};
inline constexpr HostAddr kVehicle = 0x01004000;
inline constexpr std::uint32_t kVehicleSize = 0x600;
inline constexpr HostAddr kVehicleKindField = 0x29C;  // dword: what the kind routine returns
inline constexpr HostAddr kClump = 0x01005000;
inline constexpr HostAddr kClumpHierarchyField = 0x20;        // the clump's animation hierarchy
inline constexpr std::uint32_t kBlendDataOffsetValue = 0x30;  // the dword at vc::kBlendDataOffset
inline constexpr HostAddr kHierarchy = 0x01005100;            // flags, node count, matrices, node table
inline constexpr HostAddr kNodeTable = 0x01005180;            // node id, index, flags, frame per node
inline constexpr HostAddr kBoneMatrices = 0x01005400;         // 64 bytes per bone
inline constexpr HostAddr kBlendData = 0x01006000;
inline constexpr HostAddr kFrameRecords = 0x01006100;  // 24 bytes per bone
inline constexpr HostAddr kKeyFrames = 0x01006400;     // kKeyFrameSize per bone
inline constexpr std::uint32_t kKeyFrameSize = 0x28;
inline constexpr HostAddr kAnimEntry = 0x01007000;      // the first playing animation
inline constexpr HostAddr kAnimHierarchy = 0x01007100;  // its name
inline constexpr HostAddr kRenderCamera = 0x01008000;
inline constexpr HostAddr kRenderFrame = 0x01008100;
inline constexpr HostAddr kHudSprite = 0x01009000;
inline constexpr HostAddr kGameFontSprite = 0x01009010;
inline constexpr HostAddr kHudColours = 0x01009100;  // 4 sites x 4 corners x 4 bytes
inline constexpr HostAddr kHudText = 0x01009200;     // the wide text "HUD"

// Where the simulated game's own event-site calls lead (its choice: the
// executable's targets of those two calls are not part of the plugin's contract).
inline constexpr HostAddr kRendererSetup = 0x4A4C00;  // called from the texture event site
inline constexpr HostAddr kWorldProcess = 0x4A5E00;   // called from the head camera event site

// Offset of the pre-render slot inside each ped class's virtual table.
inline constexpr HostAddr kPreRenderSlotOffset = 0x30;

// ---- what the game keeps outside its memory ---------------------------------

// One drawing operation, as the host's drawing routines received it.
struct DrawRecord {
  enum class Kind : std::uint8_t { SpriteQuad, SpriteRect, FillRect, Text, FontChar };
  Kind kind = Kind::FillRect;
  HostAddr routine = 0;
  HostAddr sprite = 0;                     // 0 for FillRect and Text
  std::uint32_t texture = 0;               // serial of the sprite's texture, 0 for none
  std::array<float, 8> coords{};           // quad corners; rect (left, bottom, right, top); text (x, y);
                                           // character (x, y, width, height)
  std::array<std::uint32_t, 4> colours{};  // RGBA bytes, red lowest (a character: its text's)
  char16_t character = 0;                  // FontChar
  std::u16string text;                     // Text
  std::int32_t style = 0;                  // Text: style, scale and alignment when queued
  std::array<float, 2> scale{};            // Text, and FontChar: its text's
  bool centred = false;
  std::uint32_t fontTexture = 0;  // Text: texture serial of the sprite its characters used
};

// Where a patch operation wrote, with the bytes it left there.
struct PatchRecord {
  HostAddr address;
  std::vector<std::uint8_t> bytes;
};

struct GameState {
  std::set<int> keysDown;
  std::array<std::uint8_t, 16> mouse{};  // copied into the game's mouse state by the pad update
  bool pedTest = true;                   // what the ped test routine answers
  double frameMs = 16.0;                 // game time per frame
  double clock = 100000.0;               // the millisecond clock before the next frame
  std::vector<DrawRecord> draws;
  std::size_t frameWrapperDrawsBegin = 0;  // first draw made inside the frame site's call
  std::vector<std::size_t> queuedTexts;    // indices into draws
  std::size_t textBeingDrawn = SIZE_MAX;   // index into draws while its characters are drawn
  std::int32_t textStyle = 0;
  std::uint32_t textColour = 0;
  std::array<float, 2> textScale{1.0f, 1.0f};
  std::uint32_t texturesMade = 0;
  std::uint32_t imagesDecoded = 0;
  std::uint32_t imagesDestroyed = 0;
  bool started = false;
  int framesRun = 0;
};

// The key-state answer of the simulated OS: the high bit while the key is down.
std::int16_t keyState(const GameState& state, int virtualKey);

// ---- layout -----------------------------------------------------------------

// Writes code bytes, protection ignored.
using CodeWriter = std::function<void(HostAddr, std::span<const std::uint8_t>)>;

// Puts the simulated game into memory: int3 over the code range except where
// the game has code of its own, the executable's bytes at the sites the
// plugin patches (call instructions, virtual-table slots, code bytes), the
// player's character with its skeleton and animation, the vehicle, the camera
// and render camera, the pad, and the data a normal game in progress has: not
// halted, camera enabled, player dword 0, the character on foot and standing
// ("IDLE_stance"), no pad pressed, a 640 x 480 screen.
void layOutGame(HostMemory& memory, const CodeWriter& writeCode);

// Host values a script may set, each where the game keeps it.
void setInVehicle(HostMemory& memory, bool inVehicle);
void setAnimation(HostMemory& memory, std::string_view name);
void setWeapon(HostMemory& memory, std::uint32_t weaponType);
void setScreen(HostMemory& memory, std::uint32_t width, std::uint32_t height);

// Every ped of the simulated game, the player first.
std::array<HostAddr, 5> peds();

}  // namespace povcam::simgame
