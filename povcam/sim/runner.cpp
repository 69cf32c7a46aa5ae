/*
 * Drives a SimulationTarget frame by frame through a parsed script and builds the JSON report by
 * string concatenation. For each frame, runScript sets the keys, the mouse bytes and the host
 * values from the steps that cover it, then runs the frame. appendFrame then adds one frame
 * object, built from the plugin snapshot, the recorded draws, camera memory and the settings file.
 * The patch list is re-measured after each frame, so each new patch is tagged with the frame it
 * appeared in. Every number passes through formatNumber.
 */
#include "runner.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "../host/matrix_memory.h"
#include "../host/vc10_addresses.h"
#include "../src/settings.h"
#include "json.h"

namespace povcam::sim {

namespace {

using simgame::DrawRecord;

// Writes two uppercase hex digits per byte with no separators; an empty vector gives an empty
// string.
std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char pair[3];
  for (std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned>(byte));
    text += pair;
  }
  return text;
}

const char* boolean(bool value) { return value ? "true" : "false"; }

void appendNumbers(std::string& out, std::span<const float> values, const ReportOptions& options) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += formatNumber(values[i], options);
  }
  out += ']';
}

// Writes the four bytes from lowest to highest; for example, 0xFF102030 gives [48,32,16,255].
void appendColour(std::string& out, std::uint32_t colour) {
  out += '[';
  for (int i = 0; i < 4; ++i) {
    if (i > 0) out += ',';
    out += std::to_string((colour >> (8 * i)) & 0xFF);
  }
  out += ']';
}

// UTF-16 text as a JSON string.
void appendText(std::string& out, const std::u16string& text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t code = text[i];
    // A high surrogate followed by a low surrogate becomes one code point, and the index skips the
    // low half; for example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00u);
    }
    if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code < 0x20 || (code >= 0xD800 && code < 0xE000)) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(code));
      out += escape;
    } else {
      appendUtf8(out, code);
    }
  }
  out += '"';
}

void appendDraw(std::string& out, const DrawRecord& draw, const ReportOptions& options) {
  // Each kind writes only its own fields: FillRect and SpriteRect use the first four coordinates,
  // SpriteQuad uses all of them and four colours, and Text uses the first two.
  out += "{\"routine\":\"" + hexAddress(draw.routine) + "\"";
  switch (draw.kind) {
    case DrawRecord::Kind::FillRect:
      out += ",\"rect\":";
      appendNumbers(out, std::span(draw.coords.data(), 4), options);
      out += ",\"colour\":";
      appendColour(out, draw.colours[0]);
      break;
    case DrawRecord::Kind::SpriteRect:
      out += ",\"texture\":" + std::to_string(draw.texture) + ",\"rect\":";
      appendNumbers(out, std::span(draw.coords.data(), 4), options);
      out += ",\"colour\":";
      appendColour(out, draw.colours[0]);
      break;
    case DrawRecord::Kind::SpriteQuad:
      out += ",\"texture\":" + std::to_string(draw.texture) + ",\"corners\":";
      appendNumbers(out, draw.coords, options);
      out += ",\"colours\":[";
      for (int i = 0; i < 4; ++i) {
        if (i > 0) out += ',';
        appendColour(out, draw.colours[static_cast<std::size_t>(i)]);
      }
      out += ']';
      break;
    case DrawRecord::Kind::Text:
      out += ",\"at\":";
      appendNumbers(out, std::span(draw.coords.data(), 2), options);
      out += ",\"text\":";
      appendText(out, draw.text);
      out += ",\"style\":" + std::to_string(draw.style) + ",\"colour\":";
      appendColour(out, draw.colours[0]);
      out += ",\"scale\":";
      appendNumbers(out, draw.scale, options);
      out += std::string(",\"centred\":") + boolean(draw.centred) +
             ",\"font_texture\":" + std::to_string(draw.fontTexture);
      break;
    case DrawRecord::Kind::FontChar:
      break;  // reported through their text
  }
  out += '}';
}

void appendSettings(std::string& out, const std::optional<std::vector<std::uint8_t>>& file,
                    const ReportOptions& options) {
  // A missing file, or one shorter than Settings, gives null; otherwise only the first
  // sizeof(Settings) bytes are copied into a local Settings.
  if (!file || file->size() < sizeof(Settings)) {
    out += "null";
    return;
  }
  Settings s;
  std::memcpy(&s, file->data(), sizeof s);
  const std::array<float, 3> ped{s.pedOffset.x, s.pedOffset.y, s.pedOffset.z};
  out += "{\"link_game_speed\":" + std::to_string(s.linkGameSpeed) +
         ",\"link_game_sensitivity\":" + std::to_string(s.linkGameSensitivity) +
         ",\"near_clip_on_foot\":" + formatNumber(s.nearClipOnFoot, options) +
         ",\"near_clip_in_vehicle\":" + formatNumber(s.nearClipInVehicle, options) +
         ",\"mouse_sensitivity\":" + formatNumber(s.mouseSensitivity, options) +
         ",\"field_of_view\":" + formatNumber(s.fieldOfView, options) + ",\"ped_offset\":";
  appendNumbers(out, ped, options);
  // Only the vehicles with an offset, by model id.
  out += ",\"vehicle_offsets\":{";
  bool first = true;
  // Model ids run from kFirstVehicleModel to kLastVehicleModel inclusive, and each key is the
  // model number written as a JSON string.
  for (int model = kFirstVehicleModel; model <= kLastVehicleModel; ++model) {
    const Vec3& v = *vehicleOffsetEntry(s, model);
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) continue;
    if (!first) out += ',';
    first = false;
    out += "\"" + std::to_string(model) + "\":";
    const std::array<float, 3> values{v.x, v.y, v.z};
    appendNumbers(out, values, options);
  }
  out += "},\"menu_keys\":[" + std::to_string(s.menuKeys[0]) + "," + std::to_string(s.menuKeys[1]) + "]}";
}

void appendFrame(std::string& out, SimulationTarget& target, int frame, const ReportOptions& options) {
  const simgame::GameState& game = target.game();
  const HostMemory& memory = target.memory();
  const PluginSnapshot plugin = target.plugin();
  std::size_t drawn = 0;
  // The top-level count leaves out Text draws but still counts FontChar records. The menu list
  // below starts at frameWrapperDrawsBegin and leaves out FontChar instead.
  for (const DrawRecord& draw : game.draws) drawn += draw.kind == DrawRecord::Kind::Text ? 0 : 1;

  // menu_open and menu.open are written from the same plugin field, so they always agree.
  out += "{\"frame\":" + std::to_string(frame) + ",\"menu_open\":" + boolean(plugin.menuOpen != 0) +
         ",\"draws\":" + std::to_string(drawn) + ",\"menu\":{\"open\":" + boolean(plugin.menuOpen != 0) +
         ",\"cursor\":";
  const std::array<float, 2> cursor{plugin.cursorX, plugin.cursorY};
  appendNumbers(out, cursor, options);
  out += ",\"active\":" + std::to_string(plugin.activeControl) + ",\"draws\":[";
  bool first = true;
  for (std::size_t i = game.frameWrapperDrawsBegin; i < game.draws.size(); ++i) {
    if (game.draws[i].kind == DrawRecord::Kind::FontChar) continue;
    if (!first) out += ',';
    first = false;
    appendDraw(out, game.draws[i], options);
  }
  // near_clip is read through the render camera pointer stored in the camera. fov and eye are read
  // directly from fixed addresses.
  const HostAddr renderCamera = memory.readPointer(vc::kCamera + vc::camera::kRenderCamera);
  const Vec3f eye = readVec3(memory, vc::kCamera + vc::camera::kMatrix + kMatrixPosition);
  out += std::string("]},\"camera\":{\"on\":") + boolean(plugin.cameraActive != 0) +
         ",\"submode\":" + std::to_string(plugin.cameraMode) + ",\"yaw\":" + formatNumber(plugin.yaw, options) +
         ",\"pitch\":" + formatNumber(plugin.pitch, options) +
         ",\"body_heading\":" + formatNumber(plugin.bodyHeading, options) +
         ",\"aim_blend\":" + formatNumber(plugin.aimBlend, options) +
         ",\"fov\":" + formatNumber(memory.readFloat(vc::kFieldOfView), options) +
         ",\"near_clip\":" + formatNumber(memory.readFloat(renderCamera + vc::kRenderCameraNear), options) +
         ",\"eye\":";
  appendNumbers(out, eye, options);
  out += "},\"settings\":";
  appendSettings(out, target.gameFile(kSettingsFileName), options);
  out += '}';
}

}  // namespace

std::string formatNumber(double value, const ReportOptions& options) {
  // NaN and the infinities become null, since JSON has no token for them.
  if (!std::isfinite(value)) return "null";
  char text[64];
  if (options.precise) {
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
  }
  // From a magnitude of 1e15 up, exponent notation is used; for example, 2e15 gives 2.000000e+15.
  if (std::fabs(value) >= 1.0e15) {
    std::snprintf(text, sizeof text, "%.6e", value);
    return text;
  }
  // Rounds to four decimals, then trims trailing zeros and any bare point. For example, 1.23456
  // gives 1.2346, 2.5 prints as 2.5000 and trims to 2.5, and 3.0 trims to 3. A value that rounds
  // to zero, including -0.00001, is written as 0 with no sign.
  const double rounded = std::round(value * 10000.0) / 10000.0;
  if (rounded == 0.0) return "0";
  std::snprintf(text, sizeof text, "%.4f", rounded);
  std::string out = text;
  out.erase(out.find_last_not_of('0') + 1);
  if (out.back() == '.') out.pop_back();
  return out;
}

std::optional<std::vector<std::uint8_t>> readGameFile(const std::filesystem::path& folder, std::string_view name) {
  std::ifstream in(folder / name, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Only a bad stream counts as a failure; an empty file gives an empty vector.
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string runScript(SimulationTarget& target, const Script& script, const ReportOptions& options,
                      const FrameObserver& afterFrame) {
  std::string frames;
  // Patches made before frame 1 get frame 0. Each resize after a frame gives the newly appended
  // patches that frame's number.
  std::vector<int> patchFrames(target.patches().size(), 0);
  const int frameCount = script.frameCount();
  for (int frame = 1; frame <= frameCount; ++frame) {
    simgame::GameState& game = target.game();
    std::set<int> keys;
    MouseInput mouse;
    for (const ScriptStep& step : script.steps) {
      // A step covers frames from..to inclusive. Its host values are written only on its first
      // frame, while the keys of all covering steps are merged and the last covering step with a
      // mouse wins.
      if (frame < step.from || frame > step.to) continue;
      if (frame == step.from) applyHostValues(target.memory(), game, step);
      keys.insert(step.keys.begin(), step.keys.end());
      if (step.mouse) mouse = *step.mouse;
    }
    game.keysDown = keys;
    // Byte 0 of the mouse block holds the left button, and the little-endian float bit patterns of
    // dx and dy go at offsets 8 and 12. The block is cleared first, so the other bytes are zero.
    game.mouse.fill(0);
    game.mouse[0] = mouse.left ? 1 : 0;
    storeLe32(&game.mouse[8], wordFromFloat(mouse.dx));
    storeLe32(&game.mouse[12], wordFromFloat(mouse.dy));
    // Draws are cleared before and after each frame, so the report and the observer see only this
    // frame's draws.
    game.draws.clear();

    target.runFrame();
    patchFrames.resize(target.patches().size(), frame);
    if (frame > 1) frames += ',';
    appendFrame(frames, target, frame, options);
    if (afterFrame) afterFrame(frame, target);
    target.game().draws.clear();
  }

  std::string out = "{\"patches\":[";
  const auto patches = target.patches();
  for (std::size_t i = 0; i < patches.size(); ++i) {
    if (i > 0) out += ',';
    // A patch beyond the recorded frame list is reported with frame 0.
    out += "{\"frame\":" + std::to_string(i < patchFrames.size() ? patchFrames[i] : 0) + ",\"address\":\"" +
           hexAddress(patches[i].address) + "\",\"bytes\":\"" + hexBytes(patches[i].bytes) + "\"}";
  }
  out += "],\"frames\":[" + frames + "]}\n";
  return out;
}

}  // namespace povcam::sim
