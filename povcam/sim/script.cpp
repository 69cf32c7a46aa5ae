/*
 * Turns a script's JSON text into a Script of steps, and writes one step's host values into the
 * game's memory and state. parseScript maps JSON syntax errors to ScriptError, taking the first
 * index in the error path as the step number. It then checks each step with readStep, through a
 * StepReader that throws ScriptError naming the step and the field. Every field is range checked
 * at reading, and applyHostValues writes the stored values without further checks. Absent optional
 * fields are left unwritten; runScript calls applyHostValues on each step's first frame.
 */
#include "script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "../host/vc10_addresses.h"
#include "json.h"

namespace povcam::sim {

namespace {

constexpr std::size_t kMaxAnimationName = 23;
constexpr HostAddr kMaxPadOffset = 0x13E;

// Builds the message prefix: step 3 with field x gives step 3, field "x": message. Step 0 omits
// the step part, an empty field omits the field part, and with both missing the message stands
// alone.
std::string describe(int step, const std::string& field, const std::string& message) {
  std::string text;
  if (step > 0) text = "step " + std::to_string(step);
  if (!field.empty()) text += (text.empty() ? "field \"" : ", field \"") + field + "\"";
  return text.empty() ? message : text + ": " + message;
}

// Holds the type and range checks for one step's values. Each failure throws ScriptError with the
// step number given at construction, so callers never check a return value.
class StepReader {
 public:
  explicit StepReader(int step) : step_(step) {}

  [[noreturn]] void fail(const std::string& field, const std::string& message) const {
    throw ScriptError(step_, field, message);
  }

  double number(const JsonValue& v, const std::string& field) const {
    if (!v.isNumber()) fail(field, "expected a number");
    return v.asNumber();
  }

  // Accepts only integral values within [min, max]; for example, 3.0 passes for 0..255, but 3.5
  // and 256 fail. The checks are done in double, so the cast afterwards stays in range.
  std::int64_t whole(const JsonValue& v, const std::string& field, std::int64_t min, std::int64_t max) const {
    const std::string range = "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max);
    if (!v.isNumber()) fail(field, range);
    const double d = v.asNumber();
    if (d != std::floor(d) || d < static_cast<double>(min) || d > static_cast<double>(max)) fail(field, range);
    return static_cast<std::int64_t>(d);
  }

  bool boolean(const JsonValue& v, const std::string& field) const {
    if (!v.isBool()) fail(field, "expected true or false");
    return v.asBool();
  }

  const std::string& string(const JsonValue& v, const std::string& field) const {
    if (!v.isString()) fail(field, "expected a string");
    return v.asString();
  }

  // An exactSize of 0 allows any length; otherwise the list must have exactly that many items.
  const JsonArray& array(const JsonValue& v, const std::string& field, std::size_t exactSize = 0) const {
    if (!v.isArray())
      fail(field, exactSize != 0 ? "expected a list of " + std::to_string(exactSize) : "expected a list");
    if (exactSize != 0 && v.asArray().size() != exactSize)
      fail(field, "expected a list of " + std::to_string(exactSize));
    return v.asArray();
  }

  const JsonObject& object(const JsonValue& v, const std::string& field) const {
    if (!v.isObject()) fail(field, "expected an object");
    return v.asObject();
  }

  HostAddr address(const JsonValue& v, const std::string& field, HostAddr max) const {
    const std::string expected = "expected a hex address \"0x...\" up to " + hexAddress(max);
    if (!v.isString()) fail(field, expected);
    const std::string& text = v.asString();
    // Requires a 0x or 0X prefix and at least one digit. from_chars must consume every remaining
    // character, so text like 0x1G or 0x-1 fails. A value above max, or one too large for 64 bits,
    // fails as well.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) fail(field, expected);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + 2, text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size() || value > max) fail(field, expected);
    return static_cast<HostAddr>(value);
  }

 private:
  int step_;
};

// Keys may come in any order. The value is kept raw until the loop ends because its allowed range
// depends on the type; for example, 300 fails for u8 but passes for u16. A missing addr, type or
// value is reported in that order.
Poke readPoke(const StepReader& reader, const JsonValue& value, const std::string& field) {
  Poke poke;
  bool haveAddress = false, haveType = false, haveValue = false;
  const JsonValue* rawValue = nullptr;
  for (const auto& [key, v] : reader.object(value, field)) {
    const std::string name = field + "." + key;
    if (key == "addr") {
      poke.address = reader.address(v, name, 0xFFFFFFFFu);
      haveAddress = true;
    } else if (key == "type") {
      const std::string& type = reader.string(v, name);
      if (type == "u8") {
        poke.type = Poke::Type::U8;
      } else if (type == "u16") {
        poke.type = Poke::Type::U16;
      } else if (type == "u32") {
        poke.type = Poke::Type::U32;
      } else if (type == "f32") {
        poke.type = Poke::Type::F32;
      } else {
        reader.fail(name, "expected \"u8\", \"u16\", \"u32\" or \"f32\"");
      }
      haveType = true;
    } else if (key == "value") {
      rawValue = &v;
      haveValue = true;
    } else {
      reader.fail(name, "unknown field");
    }
  }
  if (!haveAddress) reader.fail(field + ".addr", "missing");
  if (!haveType) reader.fail(field + ".type", "missing");
  if (!haveValue) reader.fail(field + ".value", "missing");
  const std::string name = field + ".value";
  // F32 accepts fractions but not magnitudes above the largest float. The integral types store
  // their checked value as a double, which is converted when written.
  switch (poke.type) {
    case Poke::Type::U8:
      poke.value = static_cast<double>(reader.whole(*rawValue, name, 0, 0xFF));
      break;
    case Poke::Type::U16:
      poke.value = static_cast<double>(reader.whole(*rawValue, name, 0, 0xFFFF));
      break;
    case Poke::Type::U32:
      poke.value = static_cast<double>(reader.whole(*rawValue, name, 0, 0xFFFFFFFFll));
      break;
    case Poke::Type::F32: {
      const double v = reader.number(*rawValue, name);
      if (std::fabs(v) > std::numeric_limits<float>::max()) reader.fail(name, "out of the range of a float");
      poke.value = v;
      break;
    }
  }
  return poke;
}

ScriptStep readStep(const JsonValue& value, int index) {
  const StepReader reader(index);
  if (!value.isObject()) reader.fail("", "a step must be an object");
  ScriptStep step;
  bool haveFrames = false;
  for (const auto& [key, v] : value.asObject()) {
    if (key == "frames") {
      // frames is [first, last], inclusive, with each end from 1 to kMaxFrames; for example, [5,
      // 5] covers one frame.
      const JsonArray& range = reader.array(v, key, 2);
      step.from = static_cast<int>(reader.whole(range[0], "frames[0]", 1, kMaxFrames));
      step.to = static_cast<int>(reader.whole(range[1], "frames[1]", 1, kMaxFrames));
      if (step.to < step.from) reader.fail(key, "the last frame comes before the first");
      haveFrames = true;
    } else if (key == "keys") {
      const JsonArray& keys = reader.array(v, key);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        // Key codes run from 0 to 255. Repeats are kept here; runScript merges them into a set
        // each frame.
        step.keys.push_back(static_cast<int>(reader.whole(keys[i], "keys[" + std::to_string(i) + "]", 0, 255)));
      }
    } else if (key == "mouse") {
      // Parts left out keep MouseInput's defaults. Giving mouse at all makes the step set the
      // mouse on every frame it covers.
      MouseInput mouse;
      for (const auto& [part, m] : reader.object(v, key)) {
        const std::string name = "mouse." + part;
        if (part == "dx" || part == "dy") {
          const double d = reader.number(m, name);
          if (std::fabs(d) > std::numeric_limits<float>::max()) reader.fail(name, "out of the range of a float");
          (part == "dx" ? mouse.dx : mouse.dy) = static_cast<float>(d);
        } else if (part == "left") {
          mouse.left = reader.boolean(m, name);
        } else {
          reader.fail(name, "unknown field");
        }
      }
      step.mouse = mouse;
    } else if (key == "screen") {
      const JsonArray& size = reader.array(v, key, 2);
      step.screen =
          std::array<std::uint32_t, 2>{static_cast<std::uint32_t>(reader.whole(size[0], "screen[0]", 1, 16384)),
                                       static_cast<std::uint32_t>(reader.whole(size[1], "screen[1]", 1, 16384))};
    } else if (key == "frame_ms") {
      const double ms = reader.number(v, key);
      if (ms < 0.0 || ms > 60000.0) reader.fail(key, "expected a number from 0 to 60000");
      step.frameMs = ms;
    } else if (key == "camera_mode") {
      step.cameraMode = static_cast<std::uint16_t>(reader.whole(v, key, 0, 0xFFFF));
    } else if (key == "on_foot_view") {
      step.onFootView = static_cast<std::uint16_t>(reader.whole(v, key, 0, 0xFFFF));
    } else if (key == "vehicle_view") {
      const double view = reader.number(v, key);
      if (std::fabs(view) > std::numeric_limits<float>::max()) reader.fail(key, "out of the range of a float");
      step.vehicleView = static_cast<float>(view);
    } else if (key == "in_vehicle") {
      step.inVehicle = reader.boolean(v, key);
    } else if (key == "vehicle_kind") {
      step.vehicleKind = static_cast<std::int32_t>(reader.whole(v, key, -2147483648ll, 2147483647ll));
    } else if (key == "vehicle_model") {
      step.vehicleModel = static_cast<std::int16_t>(reader.whole(v, key, -32768, 32767));
    } else if (key == "ped_state") {
      step.pedState = static_cast<std::uint32_t>(reader.whole(v, key, 0, 0xFFFFFFFFll));
    } else if (key == "ped_byte") {
      step.pedByte = static_cast<std::uint8_t>(reader.whole(v, key, 0, 0xFF));
    } else if (key == "ped_flags") {
      step.pedFlags = static_cast<std::uint8_t>(reader.whole(v, key, 0, 0xFF));
    } else if (key == "ped_test") {
      step.pedTest = reader.boolean(v, key);
    } else if (key == "weapon") {
      step.weapon = static_cast<std::uint32_t>(reader.whole(v, key, 0, 0xFFFFFFFFll));
    } else if (key == "animation") {
      const std::string& name = reader.string(v, key);
      // An embedded NUL is refused, as well as a name of more than 23 characters.
      if (name.size() > kMaxAnimationName || name.find('\0') != std::string::npos) {
        reader.fail(key, "expected a name of at most 23 characters");
      }
      step.animation = name;
    } else if (key == "halt") {
      step.halt = static_cast<std::uint8_t>(reader.whole(v, key, 0, 0xFF));
    } else if (key == "stop") {
      step.stop = static_cast<std::uint8_t>(reader.whole(v, key, 0, 0xFF));
    } else if (key == "pads") {
      for (const auto& [offset, word] : reader.object(v, key)) {
        const std::string name = "pads." + offset;
        // Each key is an offset written as a hex string up to kMaxPadOffset, checked by wrapping
        // it in a JsonValue. The value is a 16-bit word, and the object's key order is kept.
        const HostAddr at = reader.address(JsonValue{offset}, name, kMaxPadOffset);
        step.pads.emplace_back(at, static_cast<std::uint16_t>(reader.whole(word, name, 0, 0xFFFF)));
      }
    } else if (key == "poke") {
      const JsonArray& pokes = reader.array(v, key);
      for (std::size_t i = 0; i < pokes.size(); ++i) {
        step.pokes.push_back(readPoke(reader, pokes[i], "poke[" + std::to_string(i) + "]"));
      }
    } else {
      reader.fail(key, "unknown field");
    }
  }
  // frames is the only required field, so a step with nothing else still extends frameCount.
  if (!haveFrames) reader.fail("frames", "missing");
  return step;
}

// Renders an error path starting at index from, with keys joined by dots and indices in brackets.
// For example, [0, "poke", 1, "addr"] from 1 gives poke[1].addr.
std::string pathText(const std::vector<JsonPathStep>& path, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < path.size(); ++i) {
    if (const auto* key = std::get_if<std::string>(&path[i])) {
      text += (text.empty() ? "" : ".") + *key;
    } else {
      text += "[" + std::to_string(std::get<std::size_t>(path[i])) + "]";
    }
  }
  return text;
}

}  // namespace

ScriptError::ScriptError(int step, std::string field, const std::string& message)
    : std::runtime_error(describe(step, field, message)), step(step), field(std::move(field)) {}

// Returns the last frame of any step; an empty script gives 0, so runScript runs no frames.
int Script::frameCount() const {
  int last = 0;
  for (const ScriptStep& step : steps) last = std::max(last, step.to);
  return last;
}

Script parseScript(std::string_view text) {
  JsonValue document;
  try {
    document = parseJson(text);
  } catch (const JsonError& error) {
    int step = 0;
    std::size_t fieldFrom = 0;
    // When the failing value lies inside a step, its array index plus one becomes the step number
    // and the rest of the path becomes the field. Otherwise the step is 0 and the whole path is
    // the field.
    if (!error.path.empty()) {
      if (const auto* index = std::get_if<std::size_t>(&error.path.front())) {
        step = static_cast<int>(*index) + 1;
        fieldFrom = 1;
      }
    }
    throw ScriptError(step, pathText(error.path, fieldFrom),
                      "invalid JSON at line " + std::to_string(error.line) + ", column " +
                          std::to_string(error.column) + ": " + error.what());
  }
  // Steps are read in order and the first bad step throws, so no partial script is returned.
  if (!document.isArray()) throw ScriptError(0, "", "the script must be a list of steps");
  Script script;
  const JsonArray& steps = document.asArray();
  for (std::size_t i = 0; i < steps.size(); ++i) script.steps.push_back(readStep(steps[i], static_cast<int>(i) + 1));
  return script;
}

void applyHostValues(HostMemory& memory, simgame::GameState& state, const ScriptStep& step) {
  using namespace simgame;
  const HostAddr character = kCharacter;
  const HostAddr camera = vc::kCamera;
  // Each optional field is applied only when present. Pads and pokes come last, in their listed
  // order, so a poke can overwrite any value set above.
  if (step.screen) setScreen(memory, (*step.screen)[0], (*step.screen)[1]);
  if (step.frameMs) state.frameMs = *step.frameMs;
  if (step.cameraMode) memory.writeWord(camera + vc::camera::kModeWord, *step.cameraMode);
  if (step.onFootView) memory.writeWord(camera + vc::camera::kOnFootView, *step.onFootView);
  if (step.vehicleView) memory.writeFloat(camera + vc::camera::kVehicleView, *step.vehicleView);
  if (step.inVehicle) setInVehicle(memory, *step.inVehicle);
  // vehicle_kind is written as its 32-bit pattern, so -1 becomes 0xFFFFFFFF.
  if (step.vehicleKind) memory.writeDword(kVehicle + kVehicleKindField, static_cast<std::uint32_t>(*step.vehicleKind));
  if (step.vehicleModel)
    memory.writeWord(kVehicle + vc::vehicle::kModelId, static_cast<std::uint16_t>(*step.vehicleModel));
  if (step.pedState) memory.writeDword(character + vc::ped::kState, *step.pedState);
  if (step.pedByte) memory.writeByte(character + vc::ped::kActiveByte, *step.pedByte);
  if (step.pedFlags) memory.writeByte(character + vc::ped::kFlags, *step.pedFlags);
  if (step.pedTest) state.pedTest = *step.pedTest;
  if (step.weapon) setWeapon(memory, *step.weapon);
  if (step.animation) setAnimation(memory, *step.animation);
  if (step.halt) memory.writeByte(vc::kHaltByte, *step.halt);
  if (step.stop) memory.writeByte(vc::kStopByte, *step.stop);
  for (const auto& [offset, word] : step.pads) memory.writeWord(vc::kPad + offset, word);
  for (const Poke& poke : step.pokes) {
    switch (poke.type) {
      case Poke::Type::U8:
        // The values were range checked when read, so these integral casts keep them unchanged; an
        // F32 poke is narrowed to float.
        memory.writeByte(poke.address, static_cast<std::uint8_t>(poke.value));
        break;
      case Poke::Type::U16:
        memory.writeWord(poke.address, static_cast<std::uint16_t>(poke.value));
        break;
      case Poke::Type::U32:
        memory.writeDword(poke.address, static_cast<std::uint32_t>(poke.value));
        break;
      case Poke::Type::F32:
        memory.writeFloat(poke.address, static_cast<float>(poke.value));
        break;
    }
  }
}

}  // namespace povcam::sim
