#pragma once
// Entry points of the head camera: the per-frame state machine, the placement
// around the game's camera update, and the aim preparation while it is on.

#include <cstdint>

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

// The aim wrapper's preparation while the head camera is on.
void prepareAimWhileOn(Plugin& plugin, HostAddr character);

// The twist rotations and pose working tables made once at load.
void prepareHeadCameraConstants(HeadCameraState& state);

// Quaternion (x, y, z, w) of a rotation by `radians` about the x axis.
Quat rotationAboutX(float radians);

}  // namespace povcam
