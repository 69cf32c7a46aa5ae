#pragma once
// One frame of the simulated game, reaching every site the plugin redirects
// the way the game does: through the call instruction or virtual-table slot
// found there, so an unpatched site runs the game's own routine.

#include "routines.h"

namespace povcam::simgame {

// The texture set-up call (the game makes it once its renderer is up).
void runTextureSetup(GameContext& ctx);

// Runs the texture set-up the first time, then one frame:
//   1. the millisecond clock advances by the frame time (from the second frame);
//   2. the animation puts the player's skeleton back to its standing pose;
//   3. pad update (call site 0x4AB6CA), which writes the mouse state;
//   4. the head camera event site (0x4A5DA0);
//   5. player control (call site 0x53739F, the player as this);
//   6. camera update (call site 0x46C7A3, the camera as this);
//   7. pre-render of every ped through its virtual-table slot;
//   8. HUD: the sprite at 0x53F949, then those at 0x53F437, 0x53F590,
//      0x53F63B, each with its own four colours; the text "HUD" queued and
//      drawn, one character at a time through call site 0x551A6E;
//   9. frame render (call site 0x4A608E); the draws made inside it start at
//      state.frameWrapperDrawsBegin.
void runFrame(GameContext& ctx);

}  // namespace povcam::simgame
