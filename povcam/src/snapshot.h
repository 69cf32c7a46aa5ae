#pragma once
// What the plugin shows of its state to whoever runs it (the simulators): a
// plain record of fixed layout, so that a host that only sees the plugin's
// memory can read it as well as one that links the plugin.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace povcam {

struct PluginSnapshot {
  std::uint8_t menuOpen;
  std::uint8_t activeControl;
  std::uint8_t cameraActive;
  std::uint8_t cameraMode;  // sub-mode 1 to 4, 0 right after switching on
  float cursorX;            // virtual units
  float cursorY;
  float yaw;  // degrees: the vehicle look in sub-mode 3, else the on-foot look
  float pitch;
  float bodyHeading;
  float aimBlend;
};

static_assert(std::is_trivially_copyable_v<PluginSnapshot>);
static_assert(std::is_standard_layout_v<PluginSnapshot>);
static_assert(sizeof(PluginSnapshot) == 28);
static_assert(offsetof(PluginSnapshot, cursorX) == 4);
static_assert(offsetof(PluginSnapshot, aimBlend) == 24);

}  // namespace povcam
