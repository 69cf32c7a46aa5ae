#pragma once
// The simulated game's routines at the host addresses the plugin calls or
// reaches. Each is a plain function of the game's memory, the state it keeps
// outside that memory, and a way to call back into the game (a routine that
// draws text reaches the font call site, which the plugin may have
// redirected). Any host that can read arguments off its stack can answer a call
// with them.

#include <cstdint>
#include <span>

#include "../host/host.h"
#include "world.h"

namespace povcam::simgame {

class GameCalls {
 public:
  virtual ~GameCalls() = default;
  // Reaches whatever the call instruction now at `site` calls.
  virtual HostWord callSite(HostAddr site, CallConv conv, std::span<const HostWord> args) = 0;
  // Calls the routine at `target` (a host routine, a virtual-table slot's value).
  virtual HostWord callAddress(HostAddr target, CallConv conv, std::span<const HostWord> args) = 0;
};

struct GameContext {
  HostMemory& memory;
  GameState& state;
  GameCalls& calls;
};

using Args = std::span<const HostWord>;

struct GameRoutine {
  HostAddr address;
  CallConv conv;
  std::uint8_t argCount;                  // argument slots, the object included for Thiscall
  HostWord (*run)(GameContext&, Args);    // set for routines that return in EAX
  float (*runFloat)(GameContext&, Args);  // set for routines that return a float
};

// Every routine of the simulated game.
std::span<const GameRoutine> gameRoutines();

// Layout of the simulated image, raster and texture objects the image
// routines make (offsets in bytes).
namespace image {
inline constexpr HostAddr kWidth = 0x00;
inline constexpr HostAddr kHeight = 0x04;
inline constexpr HostAddr kDepth = 0x08;   // bits per pixel of the file
inline constexpr HostAddr kPixels = 0x0C;  // RGBA, 4 bytes a pixel, top row first
inline constexpr HostAddr kFlags = 0x10;   // bit 0: destroyed, bit 1: turned into a mask
inline constexpr std::uint32_t kSize = 0x20;
}  // namespace image
namespace raster {
inline constexpr HostAddr kWidth = 0x00;
inline constexpr HostAddr kHeight = 0x04;
inline constexpr HostAddr kDepth = 0x08;
inline constexpr HostAddr kFormat = 0x0C;
inline constexpr HostAddr kPixels = 0x10;  // RGBA once filled from an image, else 0
inline constexpr std::uint32_t kFormat8888 = 0x0500;
}  // namespace raster
namespace texture {
inline constexpr HostAddr kRaster = 0x00;
inline constexpr HostAddr kSerial = 0x04;  // 1 for the first texture made, and so on
}  // namespace texture

// The game's text: each character is a cell of the font sprite's sheet (16 x
// 16 cells, character c in cell c - 32), drawn kCellWidth x scale[0] by
// kCellHeight x scale[1] pixels with its top-left corner at the pen, which
// advances kAdvance x scale[0] pixels per character.
namespace font {
inline constexpr int kSheetCells = 16;
inline constexpr char16_t kFirstCharacter = 32;
inline constexpr float kCellWidth = 24.0f;
inline constexpr float kCellHeight = 14.0f;
inline constexpr float kAdvance = 18.0f;
}  // namespace font

// Serial of the texture a sprite object holds, 0 when it holds none.
std::uint32_t spriteTexture(const HostMemory& memory, HostAddr sprite);

}  // namespace povcam::simgame
