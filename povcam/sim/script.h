#pragma once
// povcam-sim's scripts: a JSON list of steps, each holding keys and mouse
// movement over a range of frames and setting host values of the simulated
// game at its first frame.
//
//   [{"frames": [FROM, TO], "keys": [VK, ...], "mouse": {"dx": F, "dy": F, "left": B},
//     "screen": [W, H], "frame_ms": F, "camera_mode": N, "on_foot_view": N,
//     "vehicle_view": F, "in_vehicle": B, "vehicle_kind": N, "vehicle_model": N,
//     "ped_state": N, "ped_byte": N, "ped_flags": N, "ped_test": B, "weapon": N,
//     "animation": "NAME", "halt": N, "stop": N, "pads": {"0x26": N, ...},
//     "poke": [{"addr": "0x...", "type": "u8|u16|u32|f32", "value": V}, ...]}, ...]

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../host/host.h"
#include "../simgame/world.h"

namespace povcam::sim {

inline constexpr int kMaxFrames = 1000000;

struct MouseInput {
  float dx = 0.0f;
  float dy = 0.0f;
  bool left = false;
};

struct Poke {
  enum class Type : std::uint8_t { U8, U16, U32, F32 };
  HostAddr address = 0;
  Type type = Type::U32;
  double value = 0.0;
};

struct ScriptStep {
  int from = 1;  // frames counted from 1, both ends included
  int to = 1;
  std::vector<int> keys;
  std::optional<MouseInput> mouse;
  std::optional<std::array<std::uint32_t, 2>> screen;
  std::optional<double> frameMs;
  std::optional<std::uint16_t> cameraMode;
  std::optional<std::uint16_t> onFootView;
  std::optional<float> vehicleView;
  std::optional<bool> inVehicle;
  std::optional<std::int32_t> vehicleKind;
  std::optional<std::int16_t> vehicleModel;
  std::optional<std::uint32_t> pedState;
  std::optional<std::uint8_t> pedByte;
  std::optional<std::uint8_t> pedFlags;
  std::optional<bool> pedTest;
  std::optional<std::uint32_t> weapon;
  std::optional<std::string> animation;
  std::optional<std::uint8_t> halt;
  std::optional<std::uint8_t> stop;
  std::vector<std::pair<HostAddr, std::uint16_t>> pads;  // offset from the pad, word
  std::vector<Poke> pokes;
};

struct Script {
  std::vector<ScriptStep> steps;
  // The last frame any step reaches (0 without steps).
  int frameCount() const;
};

// A script that cannot be used: `step` counts from 1 (0 when the fault is not
// inside a step), `field` names the field ("mouse.dx", "poke[1].addr").
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int step, std::string field, const std::string& message);
  int step;
  std::string field;
};

Script parseScript(std::string_view text);

// Writes a step's host values into the simulated game: memory and the state it
// keeps outside memory (ped test, frame time).
void applyHostValues(HostMemory& memory, simgame::GameState& state, const ScriptStep& step);

}  // namespace povcam::sim
