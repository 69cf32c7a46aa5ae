#pragma once
// The head camera's activation: once per frame the state machine decides
// whether it is on, switching the game's camera code out and back; once per
// camera update the sub-mode is chosen that the placement runs.

#include <cstdint>
#include <string>
#include <string_view>

#include "../host/host.h"
#include "plugin.h"

namespace povcam {

// The event bound to the host call once per frame.
void headCameraStateMachine(Plugin& plugin);

void switchHeadCameraOn(Plugin& plugin, bool inVehicle);
void switchHeadCameraOff(Plugin& plugin);

// The two look patch sites: on (1) while the plugin looks around on foot.
void setLookPatch(Plugin& plugin, bool on);

// Sub-mode choice, then the sub-mode's routine and writeCamera: everything the
// camera update wrapper does before the game's own update (camera on only).
void headCameraBeforeUpdate(Plugin& plugin, HostAddr camera);
void chooseSubMode(Plugin& plugin);

// Inputs of the choice, read from the game.
std::string currentAnimation(const HostMemory& memory, HostAddr character);
std::uint32_t currentWeapon(const HostMemory& memory, HostAddr character);
bool isIdleAnimation(std::string_view name);
bool specialTest(Plugin& plugin, HostAddr character);

// The aim wrapper's preparation while the head camera is on: true when it
// took the aim (the aim code dword, the flag and the pad word written).
bool prepareAimWhileOn(Plugin& plugin, HostAddr character);

// The twist rotations and the working pose tables, made once at load.
void prepareHeadCameraConstants(Plugin& plugin);

}  // namespace povcam
