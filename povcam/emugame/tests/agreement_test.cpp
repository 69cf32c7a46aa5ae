// povcam-emu against povcam-sim: the same command lines, each in a game folder
// of its own, give the same reports field by field, and the DLL makes the same
// calls to the game's routines as the plugin built in.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "emugame/emulated_target.h"
#include "emulated_test_support.h"
#include "hosts/sim/sim_host.h"
#include "host/vc10_addresses.h"
#include "sim/json.h"
#include "sim/sim_cli.h"
#include "src/plugin.h"

namespace povcam::emugame::test {
namespace {

using sim::JsonValue;

// Scripts beside the example: every menu control with the vehicle rows on a
// larger screen; the head camera's on-foot sub-modes, aiming, suspension and
// stop; its vehicle looks and poses in four vehicle kinds; the HUD's sprite
// colours and the font of the game's own texts.
const char* const kMenuScript = R"([
  {"frames": [1, 1], "keys": [18, 66], "screen": [800, 600], "in_vehicle": true, "vehicle_model": 140},
  {"frames": [2, 3], "mouse": {"dx": -288.3333, "dy": 195}},
  {"frames": [4, 4], "mouse": {"left": true}},
  {"frames": [5, 5]},
  {"frames": [6, 6], "mouse": {"dy": -60}},
  {"frames": [7, 7], "mouse": {"left": true}},
  {"frames": [8, 8]},
  {"frames": [9, 9], "mouse": {"dx": 210, "dy": -116.6667}},
  {"frames": [10, 12], "mouse": {"dx": 200, "left": true}},
  {"frames": [13, 13], "mouse": {"dx": -150, "dy": -100}},
  {"frames": [14, 16], "mouse": {"dx": 40, "dy": 0, "left": true}},
  {"frames": [17, 17], "mouse": {"dx": -500, "dy": -150}},
  {"frames": [18, 20], "mouse": {"dx": -30, "left": true}},
  {"frames": [21, 21], "mouse": {"dx": 1000, "dy": -1000}},
  {"frames": [22, 22], "mouse": {"dx": -1500, "dy": 1000, "left": true}},
  {"frames": [23, 23], "mouse": {"dx": 536.6667, "dy": -390}},
  {"frames": [24, 25], "mouse": {"dx": 30, "left": true}},
  {"frames": [26, 26], "in_vehicle": false, "mouse": {"dx": 300, "dy": -90}},
  {"frames": [27, 29], "mouse": {"dx": 20, "left": true}},
  {"frames": [30, 30], "keys": [18, 66]}
])";

// On-foot script: 20 ms frames with mouse moves across animations, weapons, pads, ped fields,
// camera mode, halt, a float poke and stop.
const char* const kOnFootScript = R"([
  {"frames": [1, 1], "on_foot_view": 1, "frame_ms": 20},
  {"frames": [2, 6], "mouse": {"dx": 35, "dy": -80}},
  {"frames": [7, 9], "animation": "WALK_civi", "mouse": {"dx": -25, "dy": 10}},
  {"frames": [10, 11], "animation": "IDLE_stance", "weapon": 33, "pads": {"0x22": 1}},
  {"frames": [12, 13], "weapon": 20, "pads": {"0x22": 0, "0x0C": 1}},
  {"frames": [14, 15], "pads": {"0x0C": 0}, "ped_byte": 0},
  {"frames": [16, 17], "ped_byte": 1, "ped_state": 36},
  {"frames": [18, 19], "ped_state": 1, "camera_mode": 8, "mouse": {"dx": 10}},
  {"frames": [20, 20], "camera_mode": 4, "halt": 1},
  {"frames": [21, 23], "halt": 0, "ped_flags": 128, "mouse": {"dy": 30}},
  {"frames": [24, 25], "ped_flags": 0, "ped_test": false},
  {"frames": [26, 27], "ped_test": true, "poke": [{"addr": "0x97F264", "type": "f32", "value": 0.5}],
   "mouse": {"dx": -40}},
  {"frames": [28, 29], "stop": 1},
  {"frames": [30, 31], "stop": 0, "on_foot_view": 0}
])";

// Vehicle script: pads, mouse, vehicle kinds and models, a byte poke set and cleared, leaving the
// vehicle and entering again.
const char* const kVehicleScript = R"([
  {"frames": [1, 1], "in_vehicle": true, "vehicle_model": 236, "animation": "CAR_sit"},
  {"frames": [2, 2], "vehicle_view": 0, "frame_ms": 12},
  {"frames": [3, 10], "pads": {"0x0A": 1}},
  {"frames": [11, 18], "pads": {"0x0A": 0, "0x0E": 1}},
  {"frames": [19, 22], "pads": {"0x0E": 0}, "mouse": {"dx": 90, "dy": -120}},
  {"frames": [23, 26], "vehicle_kind": 2, "vehicle_model": 150, "mouse": {"dx": -200}},
  {"frames": [27, 30], "poke": [{"addr": "0x7E4817", "type": "u8", "value": 1}], "pads": {"0x26": 1}},
  {"frames": [31, 33], "poke": [{"addr": "0x7E4817", "type": "u8", "value": 0}], "pads": {"0x26": 0},
   "vehicle_kind": 3, "mouse": {"dx": 150}},
  {"frames": [34, 35], "vehicle_kind": 0, "ped_state": 60, "mouse": {"dx": -150}},
  {"frames": [36, 37], "ped_state": 1, "vehicle_model": 237, "animation": "CAR_crawloutRHS"},
  {"frames": [38, 40], "in_vehicle": false, "animation": "IDLE_stance"},
  {"frames": [41, 41], "in_vehicle": true, "vehicle_view": 0}
])";

// HUD script: a word poke set then cleared, keys on a 1024 by 768 screen, then 40 ms frames.
const char* const kHudScript = R"([
  {"frames": [1, 2], "poke": [{"addr": "0x978810", "type": "u32", "value": 1}]},
  {"frames": [3, 4], "poke": [{"addr": "0x978810", "type": "u32", "value": 0}], "keys": [18, 66],
   "screen": [1024, 768]},
  {"frames": [5, 6], "mouse": {"dx": 3, "dy": 2}, "frame_ms": 40}
])";

// Where two reports differ, each difference named by its path.
void compareValues(const JsonValue& a, const JsonValue& b, const std::string& path, std::vector<std::string>& out) {
  // Kinds are compared by variant index first; a mismatch is one difference and the contents are
  // not compared.
  if (a.value.index() != b.value.index()) {
    out.push_back(path + ": values of different kinds");
  } else if (a.isNumber()) {
    // At most 1e-5 apart (today they agree to the last digit).
    if (!(std::fabs(a.asNumber() - b.asNumber()) <= 1e-5)) {
      out.push_back(path + ": " + std::to_string(a.asNumber()) + " against " + std::to_string(b.asNumber()));
    }
  } else if (a.isArray()) {
    if (a.asArray().size() != b.asArray().size()) {
      out.push_back(path + ": " + std::to_string(a.asArray().size()) + " items against " +
                    std::to_string(b.asArray().size()));
      // After a length mismatch the items are not compared, since their indices would not line up.
      return;
    }
    for (std::size_t i = 0; i < a.asArray().size(); ++i) {
      compareValues(a.asArray()[i], b.asArray()[i], path + "[" + std::to_string(i) + "]", out);
    }
  } else if (a.isObject()) {
    const sim::JsonObject& x = a.asObject();
    const sim::JsonObject& y = b.asObject();
    if (x.size() != y.size()) {
      out.push_back(path + ": objects of different sizes");
      return;
    }
    // Fields are matched by position, so the same fields in another order differ; a name mismatch
    // skips that field's value.
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].first != y[i].first) {
        out.push_back(path + ": field " + x[i].first + " against " + y[i].first);
        continue;
      }
      compareValues(x[i].second, y[i].second, path + "." + x[i].first, out);
    }
  } else if (a.isString() ? a.asString() != b.asString() : a.isBool() && a.asBool() != b.asBool()) {
    out.push_back(path + ": different");
  }
}

std::vector<std::uint8_t> bytesOfHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  // Two hex digits per byte; an odd last digit is dropped, so "a1b" gives one byte, 0xA1.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

const JsonValue& field(const JsonValue& object, const std::string& name) {
  // Returns the first field with the name; throws runtime_error when there is none.
  for (const auto& [key, value] : object.asObject()) {
    if (key == name) return value;
  }
  throw std::runtime_error("no field " + name);
}

// The patch list of a report: the frame it was made in ahead of each.
std::vector<simgame::PatchRecord> patchesOf(const JsonValue& report, std::vector<double>& frames) {
  std::vector<simgame::PatchRecord> patches;
  for (const JsonValue& patch : field(report, "patches").asArray()) {
    // Frames go into the caller's vector in the same order as the patches, so index i of each
    // belongs together.
    frames.push_back(field(patch, "frame").asNumber());
    // The address string is read as hex; stoul throws on text that is not hex.
    patches.push_back({static_cast<HostAddr>(std::stoul(field(patch, "address").asString(), nullptr, 16)),
                       bytesOfHex(field(patch, "bytes").asString())});
  }
  return patches;
}

struct CommandRun {
  // Stays -1 until runCommand returns.
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::uint8_t> settings;
  std::vector<std::uint8_t> log;
};

// Runs one command in folder, capturing both streams, then reads the settings and log files the
// run left there.
CommandRun runIn(const sim::Simulator& simulator, const std::vector<std::string>& args, const TempFolder& folder) {
  std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  CommandRun run;
  run.status = sim::runCommand(simulator, views, out, err, folder.dir_);
  run.out = out.str();
  run.err = err.str();
  run.settings = folder.readFile("povcam.cfg");
  run.log = folder.readFile("povcam.log");
  return run;
}

TEST(Agreement, TheSameCommandLinesGiveTheSameReports) {
  TempFolder scripts;
  const std::vector<std::pair<std::string, const char*>> inline_{{"menu.json", kMenuScript},
                                                                 {"on_foot.json", kOnFootScript},
                                                                 {"vehicle.json", kVehicleScript},
                                                                 {"hud.json", kHudScript}};
  // The inline scripts share one folder; each command line below gets two fresh folders of its
  // own.
  for (const auto& [name, text] : inline_) std::ofstream(scripts.path(name)) << text;
  const std::vector<std::vector<std::string>> commandLines{
      {"--script", std::string(POVCAM_EXAMPLE_SCRIPTS) + "/menu_and_head_camera.json"},
      {"--script", scripts.path("menu.json").string()},
      {"--script", scripts.path("on_foot.json").string()},
      {"--script", scripts.path("vehicle.json").string()},
      {"--script", scripts.path("hud.json").string()},
      {"--frames", "6", "--keys", "18,66@2-3", "--keys", "0x12,0x42@5-5"},
  };
  const sim::Simulator emulated = emulatedSimulator(POVCAM_EMU_DLL);
  // args is a copy, so appending --precise leaves commandLines unchanged.
  for (std::vector<std::string> args : commandLines) {
    args.push_back("--precise");
    // Traces args[1], the script path, or "6" for the command line without a script.
    SCOPED_TRACE(args[1]);
    TempFolder nativeFolder;
    TempFolder emulatedFolder;
    const CommandRun native = runIn(sim::nativeSimulator(), args, nativeFolder);
    const CommandRun dll = runIn(emulated, args, emulatedFolder);
    ASSERT_EQ(native.status, 0) << native.err;
    ASSERT_EQ(dll.status, 0) << dll.err;
    // Besides a zero status, the DLL run must write nothing to its error stream.
    EXPECT_EQ(dll.err, "");

    const JsonValue a = sim::parseJson(native.out);
    const JsonValue b = sim::parseJson(dll.out);
    std::vector<std::string> differences;
    compareValues(field(a, "frames"), field(b, "frames"), "frames", differences);
    // Reports at most 20 differences one by one; the count of all of them comes with the next
    // check.
    for (std::size_t i = 0; i < differences.size() && i < 20; ++i) ADD_FAILURE() << differences[i];
    EXPECT_TRUE(differences.empty()) << differences.size() << " fields differ";

    // Patches: the same, but for the plugin routines they name.
    std::vector<double> nativeFrames, dllFrames;
    const auto nativePatches = patchesOf(a, nativeFrames);
    const auto dllPatches = patchesOf(b, dllFrames);
    EXPECT_EQ(nativeFrames, dllFrames);
    // comparePatchLists takes a predicate for each side; an empty string means the lists agree.
    EXPECT_EQ(comparePatchLists(nativePatches, dllPatches, inSimHostRoutines, inDllThunks), "");
    // Requires more than 40 patches, so two empty patch lists cannot pass as agreement.
    EXPECT_GT(nativePatches.size(), 40u);

    // The settings and log files each run leaves in its folder are compared byte for byte.
    EXPECT_EQ(native.settings, dll.settings) << "the settings files differ";
    EXPECT_EQ(native.log, dll.log);
  }
}

// The screen pictures of menu frames are the same files, pixel for pixel: the
// example with every control kind (both check boxes, the range and offset
// sliders, the vehicle rows, a knob under the cursor) and a frame of a drag on
// a larger screen.
TEST(Agreement, TheSameScriptsGiveTheSamePictures) {
  TempFolder scripts;
  std::ofstream(scripts.path("menu.json")) << kMenuScript;
  // Each run pairs a script with the frame whose picture is written.
  const std::vector<std::pair<std::string, std::string>> runs{
      {std::string(POVCAM_EXAMPLE_SCRIPTS) + "/menu_picture.json", "2"},
      {scripts.path("menu.json").string(), "11"},
  };
  const sim::Simulator emulated = emulatedSimulator(POVCAM_EMU_DLL);
  for (const auto& [script, frame] : runs) {
    SCOPED_TRACE(script);
    TempFolder nativeFolder;
    TempFolder emulatedFolder;
    const CommandRun native =
        runIn(sim::nativeSimulator(), {"--script", script, "--picture", frame, nativeFolder.path("menu.png").string()},
              nativeFolder);
    // Same arguments as the native run, but the picture goes into the emulated run's own folder.
    const CommandRun dll = runIn(
        emulated, {"--script", script, "--picture", frame, emulatedFolder.path("menu.png").string()}, emulatedFolder);
    ASSERT_EQ(native.status, 0) << native.err;
    ASSERT_EQ(dll.status, 0) << dll.err;
    const std::vector<std::uint8_t> nativePicture = nativeFolder.readFile("menu.png");
    const std::vector<std::uint8_t> dllPicture = emulatedFolder.readFile("menu.png");
    // Only the native picture's size is checked; the equality below carries it to the DLL's.
    EXPECT_GT(nativePicture.size(), 10000u) << "a menu, not a plain backdrop";
    // The two PNG files are compared whole, byte for byte.
    EXPECT_TRUE(nativePicture == dllPicture) << "the pictures differ";
  }
}

// Frame by frame, the DLL calls the game's routines in the same order as the
// plugin built in, the game's own calls among them.
TEST(Agreement, TheDllCallsTheGamesRoutinesAsThePluginBuiltInDoes) {
  // The native side is a SimHost with the built-in Plugin attached, the emulated side the DLL in
  // an EmulatedGame, each in its own folder.
  TempFolder nativeFolder;
  TempFolder emulatedFolder;
  SimHost host(nativeFolder.dir_);
  Plugin plugin(host);
  plugin.attach();
  EmulatedGame game(emulatedFolder.dir_);
  game.loadPlugin(POVCAM_EMU_DLL);

  struct Frame {
    const char* what;
    std::function<void(HostMemory&, simgame::GameState&)> change;
  };
  const HostAddr camera = vc::kCamera;
  // Changes accumulate: each frame starts from the state the earlier ones left, so keys set in one
  // frame stay down until a later one clears them.
  const Frame frames[] = {
      {"first frame: load, images, hooks", [](HostMemory&, simgame::GameState&) {}},
      {"menu opens",
       [](HostMemory&, simgame::GameState& s) {
         s.keysDown = {0x12, 0x42};
       }},
      {"menu with the vehicle rows",
       [](HostMemory& m, simgame::GameState& s) {
         s.keysDown.clear();
         simgame::setInVehicle(m, true);
         s.mouse = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0x41, 0, 0, 0, 0};
       }},
      {"menu closes, head camera on in the vehicle",
       [camera](HostMemory& m, simgame::GameState& s) {
         s.keysDown = {0x12, 0x42};
         s.mouse = {};
         m.writeFloat(camera + vc::camera::kVehicleView, 0.0f);
       }},
      {"vehicle look left",
       [](HostMemory& m, simgame::GameState& s) {
         s.keysDown.clear();
         m.writeWord(vc::kPad + vc::kPadLookLeft, 1);
       }},
      {"on foot",
       [](HostMemory& m, simgame::GameState&) {
         m.writeWord(vc::kPad + vc::kPadLookLeft, 0);
         simgame::setInVehicle(m, false);
         m.writeWord(vc::kCamera + vc::camera::kOnFootView, 1);
       }},
      {"looking behind", [](HostMemory& m, simgame::GameState&) { m.writeWord(vc::kPad + vc::kPadLookBehind, 1); }},
      {"off",
       [camera](HostMemory& m, simgame::GameState&) {
         m.writeWord(vc::kPad + vc::kPadLookBehind, 0);
         m.writeWord(camera + vc::camera::kOnFootView, 0);
       }},
  };
  // Each change goes to both sides, and the logs are cleared after it and before running, so each
  // comparison covers exactly one frame's routine calls.
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.what);
    frame.change(host, host.game());
    frame.change(game.memory(), game.game());
    host.clearCallLog();
    game.clearCallLog();
    host.runFrame();
    game.runFrame();
    // More than 15 calls on the native side, so a near-empty frame cannot pass as agreement.
    EXPECT_GT(host.callSequence().size(), 15u);
    // The sequences must match exactly, in order and with repeats.
    EXPECT_EQ(game.callSequence(), host.callSequence());
  }
}

}  // namespace
}  // namespace povcam::emugame::test
