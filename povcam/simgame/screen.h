#pragma once
// What the game's screen shows of a frame's 2D drawing: the draws made inside
// the frame site's call (the plugin's menu), in order, over a plain dark
// backdrop that stands for the game's own picture. Textures are read from the
// game's memory, so any host that ran the frame gives the same pixels.

#include <cstdint>
#include <vector>

#include "../host/host.h"
#include "world.h"

namespace povcam::simgame {

struct ScreenImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, top row first
};

inline constexpr std::uint8_t kBackdropRgb[3] = {34, 38, 44};

// Draws `state.draws` from `state.frameWrapperDrawsBegin` on, at the screen
// size the game's memory holds (at most 8192 x 8192):
//  - a filled rectangle in its colour and alpha;
//  - a sprite rectangle with its texture (the raster's RGBA, top row first,
//    stretched over the rectangle and averaged over each pixel's footprint),
//    every texel multiplied by the draw's colour;
//  - a font character as the cell of its sprite's sheet (font::*) over the
//    character's rectangle, multiplied by its text's colour.
// A pixel belongs to a rectangle when its centre lies inside it. Sprites
// without a filled raster, and quads (the game's HUD, drawn before the frame
// site), draw nothing.
ScreenImage drawScreen(const HostMemory& memory, const GameState& state);

}  // namespace povcam::simgame
