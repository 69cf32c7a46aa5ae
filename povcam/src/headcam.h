#pragma once
// Entry points of the head camera: the per-frame state machine, the placement
// around the game's camera update, and the aim preparation while it is on.

#include "../host/host.h"
#include "plugin.h"

namespace povcam {

// The event bound to the host call once per frame: decides whether the head
// camera is on.
void headCameraStateMachine(Plugin& plugin);

// Runs the sub-mode routine before the game's camera update (camera on only).
void headCameraBeforeUpdate(Plugin& plugin, HostAddr camera);

// Places the eye at the head; with the lens also field of view and near clip.
void placeEye(Plugin& plugin, bool withLens);

// The aim wrapper's preparation while the head camera is on: true when it
// took the aim.
bool prepareAimWhileOn(Plugin& plugin, HostAddr character);

// The "special" test of the sub-mode choice.
bool specialTest(Plugin& plugin, HostAddr character);

// The twist rotations made once at load.
void prepareHeadCameraConstants(Plugin& plugin);

}  // namespace povcam
