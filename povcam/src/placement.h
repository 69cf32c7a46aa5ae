#pragma once
// The head camera's placement: the look angles from the mouse and the look
// controls, the player's head and arms turned to match, the eye at the head
// bone plus the user's offsets, and the result written into the game camera.
// cameraFrame and headFrame live in the plugin's scratch memory, where the
// host's matrix routines can work on them.

#include <cstdint>

#include "../host/host.h"
#include "plugin.h"
#include "rotation.h"

namespace povcam {

HostAddr cameraFrameAddress(const Plugin& plugin);
HostAddr headFrameAddress(const Plugin& plugin);

// The head bone's world matrix after the skeleton update, times the fixed
// correction (rotation (pi, 3pi/2, pi), translation (0.1, 0.1, 0)), bone first;
// written to headFrameAddress(), which it returns.
HostAddr computeHeadFrame(Plugin& plugin);

// Field of view and near clip (with the lens), the eye at the head plus the
// on-foot offsets, writeCamera, and the render camera's frame.
void placeEye(Plugin& plugin, bool withLens);
void writeCamera(Plugin& plugin);

// Turns the character's body to `heading` degrees.
void setBody(Plugin& plugin, float heading);

// Sets the head bone's key-frame rotation so that the head faces the way
// cameraFrame looks.
void orientHead(Plugin& plugin);

// The routine of the current sub-mode (1 and 2 on foot, 3 in a vehicle, 4
// glued to the head).
void runSubMode(Plugin& plugin);

// Initial look angles when the head camera starts on foot or in a vehicle.
void startFootLook(Plugin& plugin);
void startVehicleLook(Plugin& plugin);

// Heading and pitch in degrees of the matrix at `matrix`.
struct MatrixAngles {
  float heading;
  float pitch;
};
MatrixAngles matrixAngles(Plugin& plugin, HostAddr matrix);
float characterHeading(Plugin& plugin, HostAddr character);

// The player's bones: the world matrix and the key frame of a node id.
HostAddr boneMatrix(Plugin& plugin, HostAddr character, std::uint32_t node);
HostAddr boneKeyFrame(Plugin& plugin, HostAddr character, std::uint32_t node);
Quat readQuat(const HostMemory& memory, HostAddr at);
void writeQuat(HostMemory& memory, HostAddr at, const Quat& q);

}  // namespace povcam
