/*
 * Checks the simulator's script layer in three parts: parseScript's errors and fields,
 * formatNumber's text, and whole runs. parseScript turns a JSON list of steps into a Script, and
 * runSimulation plays it against the simulator under test in a temporary folder. The run returns a
 * JSON report, and ScriptRunTest walks that report by field name, with frames numbered from 1.
 * runCommand is the command-line entry, and the tests check its exit codes and its stderr text. A
 * value a step writes to the host is written at the step's first frame and then stands, while keys
 * and mouse last only for the step.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "host/vc10_addresses.h"
#include "sim/json.h"
#include "sim/runner.h"
#include "sim/script.h"
#include "sim/sim_cli.h"
#include "simulator_under_test.h"
#include "temp_dir.h"

namespace povcam::sim {
namespace {

// Each case must be rejected with a ScriptError whose step is counted from 1 (0 when the error is
// not inside a step). The error must also carry a field path such as "poke[0].type" or "mouse.dx"
// and a message containing the given part.
TEST(Script, ErrorsNameTheStepAndTheField) {
  struct Case {
    const char* text;
    int step;
    const char* field;
    const char* message;  // part of it
  };
  const Case cases[] = {
      {"[{\"frames\":[1,2]", 1, "", "invalid JSON at line 1"},
      {"[{\"frames\":[1,2]}, {\"frames\":[1,2], \"mouse\":{\"dx\":1,}}]", 2, "mouse", "invalid JSON"},
      {"[{\"frames\":[1,2],\"frames\":[1,3]}]", 1, "frames", "given twice"},
      {"{\"frames\":[1,2]}", 0, "", "the script must be a list of steps"},
      {"[5]", 1, "", "a step must be an object"},
      {"[{\"keys\":[1]}]", 1, "frames", "missing"},
      {"[{\"frame\":[1,2]}]", 1, "frame", "unknown field"},
      {"[{\"frames\":[2,1]}]", 1, "frames", "the last frame comes before the first"},
      {"[{\"frames\":[0,1]}]", 1, "frames[0]", "whole number from 1 to 1000000"},
      {"[{\"frames\":[1]}]", 1, "frames", "a list of 2"},
      {"[{\"frames\":[1,2]},{\"frames\":[1,2],\"keys\":[18,300]}]", 2, "keys[1]", "from 0 to 255"},
      {"[{\"frames\":[1,2],\"mouse\":{\"dx\":\"fast\"}}]", 1, "mouse.dx", "expected a number"},
      {"[{\"frames\":[1,2],\"mouse\":{\"button\":true}}]", 1, "mouse.button", "unknown field"},
      {"[{\"frames\":[1,2],\"in_vehicle\":1}]", 1, "in_vehicle", "expected true or false"},
      {"[{\"frames\":[1,2],\"animation\":5}]", 1, "animation", "expected a string"},
      {"[{\"frames\":[1,2],\"animation\":\"A_name_far_longer_than_24\"}]", 1, "animation", "at most 23"},
      {"[{\"frames\":[1,2],\"vehicle_model\":1.5}]", 1, "vehicle_model", "whole number"},
      {"[{\"frames\":[1,2],\"screen\":[640]}]", 1, "screen", "a list of 2"},
      {"[{\"frames\":[1,2],\"frame_ms\":-1}]", 1, "frame_ms", "from 0 to 60000"},
      {"[{\"frames\":[1,2],\"pads\":{\"0x26\":70000}}]", 1, "pads.0x26", "from 0 to 65535"},
      {"[{\"frames\":[1,2],\"pads\":{\"26\":1}}]", 1, "pads.26", "hex address"},
      {"[{\"frames\":[1,2],\"poke\":[{\"addr\":\"0x7E4688\",\"type\":\"u64\",\"value\":1}]}]", 1, "poke[0].type",
       "\"u8\", \"u16\", \"u32\" or \"f32\""},
      {"[{\"frames\":[1,2],\"poke\":[{\"addr\":\"0x7E4688\",\"type\":\"u8\"}]}]", 1, "poke[0].value", "missing"},
      {"[{\"frames\":[1,2],\"poke\":[{\"addr\":7,\"type\":\"u8\",\"value\":1}]}]", 1, "poke[0].addr", "hex address"},
      {"[{\"frames\":[1,2],\"poke\":[{\"addr\":\"0x10\",\"type\":\"u8\",\"value\":256}]}]", 1, "poke[0].value",
       "from 0 to 255"},
  };
  // A script that parses without error counts as a failure of that case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parseScript(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const ScriptError& error) {
      EXPECT_EQ(error.step, c.step);
      EXPECT_EQ(error.field, c.field);
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
      if (c.step > 0) {
        // rfind with position 0 tests for a prefix, so any error inside a step must begin with
        // "step N".
        EXPECT_EQ(std::string(error.what()).rfind("step " + std::to_string(c.step), 0), 0u) << error.what();
      }
    }
  }
}

TEST(Script, EveryFieldIsRead) {
  // The first step sets every field. The second step, [9, 9], sets none, and the expectations
  // below show frameCount taking its value 9 from that last frame.
  const Script script = parseScript(R"([
        {"frames": [2, 5], "keys": [18, 66], "mouse": {"dx": 1.5, "dy": -2, "left": true},
         "screen": [800, 600], "frame_ms": 33.5, "camera_mode": 8, "on_foot_view": 1,
         "vehicle_view": 0, "in_vehicle": true, "vehicle_kind": 2, "vehicle_model": -3,
         "ped_state": 57, "ped_byte": 0, "ped_flags": 128, "ped_test": false, "weapon": 31,
         "animation": "CAR_sit", "halt": 1, "stop": 0, "pads": {"0x26": 255, "0xA": 1},
         "poke": [{"addr": "0x97F264", "type": "f32", "value": 0.5}, {"addr": "0x10", "type": "u16", "value": 7}]},
        {"frames": [9, 9]}
    ])");
  ASSERT_EQ(script.steps.size(), 2u);
  EXPECT_EQ(script.frameCount(), 9);
  const ScriptStep& s = script.steps[0];
  EXPECT_EQ(s.from, 2);
  EXPECT_EQ(s.to, 5);
  EXPECT_EQ(s.keys, (std::vector<int>{18, 66}));
  ASSERT_TRUE(s.mouse);
  // Whole numbers such as -2 are accepted where a float is expected.
  EXPECT_EQ(s.mouse->dx, 1.5f);
  EXPECT_EQ(s.mouse->dy, -2.0f);
  EXPECT_TRUE(s.mouse->left);
  EXPECT_EQ(*s.screen, (std::array<std::uint32_t, 2>{800, 600}));
  EXPECT_EQ(*s.frameMs, 33.5);
  EXPECT_EQ(*s.cameraMode, 8);
  EXPECT_EQ(*s.onFootView, 1);
  EXPECT_EQ(*s.vehicleView, 0.0f);
  EXPECT_TRUE(*s.inVehicle);
  EXPECT_EQ(*s.vehicleKind, 2);
  EXPECT_EQ(*s.vehicleModel, -3);
  EXPECT_EQ(*s.pedState, 57u);
  EXPECT_EQ(*s.pedByte, 0);
  EXPECT_EQ(*s.pedFlags, 128);
  EXPECT_FALSE(*s.pedTest);
  EXPECT_EQ(*s.weapon, 31u);
  EXPECT_EQ(*s.animation, "CAR_sit");
  EXPECT_EQ(*s.halt, 1);
  EXPECT_EQ(*s.stop, 0);
  // The pads keep the order they had in the JSON, and "0xA" is read as the hex address 0x0A.
  EXPECT_EQ(s.pads, (std::vector<std::pair<HostAddr, std::uint16_t>>{{0x26, 255}, {0x0A, 1}}));
  ASSERT_EQ(s.pokes.size(), 2u);
  EXPECT_EQ(s.pokes[0].address, 0x97F264u);
  EXPECT_EQ(s.pokes[0].type, Poke::Type::F32);
  EXPECT_EQ(s.pokes[0].value, 0.5);
  EXPECT_EQ(s.pokes[1].type, Poke::Type::U16);
}

TEST(Report, NumbersAreRoundedToFourDecimals) {
  struct Case {
    double value;
    const char* text;
  };
  // Values are rounded to four decimals and trailing zeros are dropped: 2.99996 becomes "3",
  // -0.00004 and -0.0 print as "0", 1e20 switches to exponent form, and NaN and infinity print as
  // null. 0.03f, which is really 0.0299999993, still prints as "0.03".
  for (const Case& c : {Case{0, "0"}, Case{-0.0, "0"}, Case{100, "100"}, Case{0.03f, "0.03"}, Case{-203.5, "-203.5"},
                        Case{1.0 / 3.0, "0.3333"}, Case{2.99996, "3"}, Case{-0.00004, "0"}, Case{1e20, "1.000000e+20"},
                        Case{std::numeric_limits<double>::quiet_NaN(), "null"},
                        Case{std::numeric_limits<double>::infinity(), "null"}}) {
    EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
  }
  // With ReportOptions{true} there is no four-decimal rounding, and values print with nine
  // significant digits, such as 0.0299999993 for 0.03f and 1.00000002e+20 for 1e20f.
  for (const Case& c : {Case{0, "0"}, Case{100, "100"}, Case{0.03f, "0.0299999993"}, Case{-203.5f, "-203.5"},
                        Case{1.0f / 3.0f, "0.333333343"}, Case{2.99996f, "2.99995995"}, Case{1e20f, "1.00000002e+20"},
                        Case{std::numeric_limits<double>::quiet_NaN(), "null"}}) {
    EXPECT_EQ(formatNumber(c.value, ReportOptions{true}), c.text) << c.value;
  }
}

class ScriptRunTest : public test::TempDirTest {
 protected:
  // Runs the script against the simulator under test in the fixture's folder and parses the report
  // text back into a JsonValue.
  JsonValue run(const std::string& script) {
    const std::string json = runSimulation(test::simulatorUnderTest(), parseScript(script), dir_);
    return parseJson(json);
  }

  // Searches the object's keys in order and throws when the name is absent, so a missing report
  // key fails the test instead of reading as a default.
  static const JsonValue& field(const JsonValue& object, const std::string& name) {
    for (const auto& [key, value] : object.asObject()) {
      if (key == name) return value;
    }
    throw std::runtime_error("no field " + name);
  }

  // Report frames are numbered from 1, and at() throws for a frame past the end.
  static const JsonValue& frame(const JsonValue& report, int number) {
    return field(report, "frames").asArray().at(static_cast<std::size_t>(number - 1));
  }

  static const JsonValue& camera(const JsonValue& report, int number) { return field(frame(report, number), "camera"); }
};

TEST_F(ScriptRunTest, HostValuesAreWrittenAtAStepsFirstFrameAndThenStand) {
  const JsonValue report = run(R"([
        {"frames": [2, 2], "on_foot_view": 1},
        {"frames": [4, 4], "camera_mode": 7},
        {"frames": [6, 6], "camera_mode": 4},
        {"frames": [8, 9], "ped_test": false}
    ])");
  // On at frame 2 from on_foot_view, off at 4 from camera_mode 7, and on again at 6 from
  // camera_mode 4. ped_test false at frame 8 leaves the camera on, and each value stands until a
  // later step changes it.
  const bool on[] = {false, true, true, false, false, true, true, true, true};
  for (int f = 1; f <= 9; ++f) {
    EXPECT_EQ(field(camera(report, f), "on").asBool(), on[f - 1]) << f;
  }
  // The submode changes from 1 at frame 7 to 4 at frame 9 once ped_test has been set to false at
  // frame 8.
  EXPECT_EQ(field(camera(report, 7), "submode").asNumber(), 1.0);
  EXPECT_EQ(field(camera(report, 9), "submode").asNumber(), 4.0) << "the ped test stays false";
}

TEST_F(ScriptRunTest, ThePluginsOwnWritesStandToo) {
  // In a vehicle the view float at 0 toggles; the plugin writes 1.0 over it,
  // and that stands: the camera stays on.
  const JsonValue report = run(R"([
        {"frames": [1, 1], "in_vehicle": true},
        {"frames": [2, 2], "vehicle_view": 0},
        {"frames": [5, 5]}
    ])");
  // At frame 1, in a vehicle with no view written yet, the camera is off. From frame 2 on it stays
  // on, even in frames with no step of their own.
  EXPECT_FALSE(field(camera(report, 1), "on").asBool());
  for (int f = 2; f <= 5; ++f) EXPECT_TRUE(field(camera(report, f), "on").asBool()) << f;
  EXPECT_EQ(field(camera(report, 5), "submode").asNumber(), 3.0);
}

TEST_F(ScriptRunTest, KeysAndMouseLastAsLongAsTheirStep) {
  const JsonValue report = run(R"([
        {"frames": [1, 1], "on_foot_view": 1},
        {"frames": [3, 5], "mouse": {"dx": -20}},
        {"frames": [7, 7], "poke": [{"addr": "0x97F264", "type": "f32", "value": 2}]},
        {"frames": [8, 8], "mouse": {"dx": -20}},
        {"frames": [9, 9], "keys": [18, 66]},
        {"frames": [10, 10]}
    ])");
  // The game's time scale doubles the look from frame 7 (linked by default).
  const double yaw[] = {0, 0, 2, 4, 6, 6, 6, 10, 10, 10};
  for (int f = 1; f <= 10; ++f) EXPECT_EQ(field(camera(report, f), "yaw").asNumber(), yaw[f - 1]) << f;
  for (int f = 1; f <= 10; ++f) {
    // The keys are held only at frame 9, yet the menu is still reported open at frame 10.
    EXPECT_EQ(field(field(frame(report, f), "menu"), "open").asBool(), f >= 9) << f;
  }
}

TEST_F(ScriptRunTest, TheSameScriptGivesTheSameReport) {
  const std::string script = R"([
        {"frames": [1, 2], "keys": [18, 66], "mouse": {"dx": 40, "dy": -10, "left": true}},
        {"frames": [3, 12], "on_foot_view": 1, "mouse": {"dx": -30, "dy": 12}},
        {"frames": [13, 20], "pads": {"0x26": 1}}
    ])";
  // The two runs use separate folders and must give the same report text byte for byte.
  const std::string first = runSimulation(test::simulatorUnderTest(), parseScript(script), dir_);
  test::TempFolder other;
  const std::string second = runSimulation(test::simulatorUnderTest(), parseScript(script), other.dir_);
  EXPECT_EQ(first, second);
}

// With scripted keys and mouse: the menu opens, its cursor moves, a slider
// changes a setting that is saved; the head camera switches on, follows the
// mouse within its limits, looks behind, and switches off with every patched
// byte restored.
TEST_F(ScriptRunTest, MenuAndHeadCameraFromAScript) {
  // Eleven steps: the menu opens at frame 1, the cursor moves, and a slider is dragged and
  // released. The menu then closes at frame 10, the camera switches on at frame 11 with 25 ms
  // frames, and the mouse turns the head and pitch. The look-behind pad is held for frames 32 to
  // 43 and then released, and the camera switches off at frame 56.
  const JsonValue report = run(R"([
        {"frames": [1, 1], "keys": [18, 66]},
        {"frames": [2, 4], "mouse": {"dx": -50, "dy": 45}},
        {"frames": [5, 5], "mouse": {"dx": 0, "dy": 0, "left": true}},
        {"frames": [6, 8], "mouse": {"dx": 100, "dy": 0, "left": true}},
        {"frames": [9, 9]},
        {"frames": [10, 10], "keys": [18, 66]},
        {"frames": [11, 11], "on_foot_view": 1, "frame_ms": 25},
        {"frames": [12, 31], "mouse": {"dx": -60, "dy": 60}},
        {"frames": [32, 43], "pads": {"0x26": 1}},
        {"frames": [44, 55], "pads": {"0x26": 0}},
        {"frames": [56, 56], "on_foot_view": 0}
    ])");
  // The menu: open from frame 1, the cursor moved by the mouse, the FOV
  // slider (id 5, track from x 155 at y 170) dragged and saved.
  const JsonValue& menu1 = field(frame(report, 1), "menu");
  EXPECT_TRUE(field(menu1, "open").asBool());
  EXPECT_EQ(field(menu1, "cursor").asArray()[0].asNumber(), 310.0);
  const JsonValue& menu4 = field(frame(report, 4), "menu");
  // Three frames of dx -50 move the cursor from x 310 to 265, which is 15 per frame.
  EXPECT_EQ(field(menu4, "cursor").asArray()[0].asNumber(), 265.0);
  EXPECT_EQ(field(menu4, "cursor").asArray()[1].asNumber(), 173.5);
  EXPECT_FALSE(field(menu4, "draws").asArray().empty());
  // The click at frame 5, with no movement, makes slider 5 active and already sets field_of_view
  // from the cursor's position, giving 106.6667.
  EXPECT_EQ(field(field(frame(report, 5), "menu"), "active").asNumber(), 5.0);
  EXPECT_EQ(field(field(frame(report, 5), "settings"), "field_of_view").asNumber(), 106.6667);
  // Dragging right by 100 for three frames brings field_of_view to 120. Releasing the button at
  // frame 9 clears active back to 0.
  EXPECT_EQ(field(field(frame(report, 8), "settings"), "field_of_view").asNumber(), 120.0);
  EXPECT_EQ(field(field(frame(report, 9), "menu"), "active").asNumber(), 0.0);
  EXPECT_FALSE(field(field(frame(report, 10), "menu"), "open").asBool());
  // Once the menu has closed, it adds no draws to the frame.
  EXPECT_TRUE(field(field(frame(report, 10), "menu"), "draws").asArray().empty());

  // The head camera: on, the saved lens, the mouse within its limits.
  const JsonValue& on = camera(report, 11);
  EXPECT_TRUE(field(on, "on").asBool());
  // The head camera takes its field of view of 120 from the setting saved in the menu.
  EXPECT_EQ(field(on, "fov").asNumber(), 120.0);
  EXPECT_EQ(field(on, "near_clip").asNumber(), 0.03);
  for (int f = 12; f <= 31; ++f) {
    const JsonValue& c = camera(report, f);
    // std::remainder maps the difference into [-180, 180], so a heading that wraps past 0 or 360
    // still counts as near. The extra 0.0001 allows for the four-decimal rounding in the report.
    const double apart = std::remainder(field(c, "yaw").asNumber() - field(c, "body_heading").asNumber(), 360.0);
    EXPECT_LE(std::fabs(apart), 70.0001) << f;
    EXPECT_LE(field(c, "pitch").asNumber(), 70.0) << f;
  }
  EXPECT_EQ(field(camera(report, 31), "pitch").asNumber(), 70.0);
  EXPECT_GT(field(camera(report, 31), "body_heading").asNumber(), 40.0) << "the body followed the head";

  // Looking behind: eight 25 ms frames to blend fully, eight to return.
  EXPECT_EQ(field(camera(report, 32), "aim_blend").asNumber(), 0.125);
  EXPECT_EQ(field(camera(report, 39), "aim_blend").asNumber(), 1.0);
  EXPECT_EQ(field(camera(report, 43), "aim_blend").asNumber(), 1.0);
  EXPECT_EQ(field(camera(report, 46), "aim_blend").asNumber(), 0.625);
  EXPECT_EQ(field(camera(report, 50), "aim_blend").asNumber(), 0.125);
  EXPECT_EQ(field(camera(report, 51), "aim_blend").asNumber(), 0.0);

  // Off: every code byte the head camera patched holds the executable's own.
  EXPECT_FALSE(field(camera(report, 56), "on").asBool());
  EXPECT_EQ(field(camera(report, 56), "fov").asNumber(), 70.0);
  // A later entry overwrites an earlier one, so last keeps only the final bytes written at each
  // address.
  std::map<std::string, std::string> last;
  for (const JsonValue& patch : field(report, "patches").asArray()) {
    last[field(patch, "address").asString()] = field(patch, "bytes").asString();
  }
  // Prints a CodePatch's off bytes as uppercase hex pairs, the same form the report uses for patch
  // bytes.
  auto hexOf = [](const vc::CodePatch& patch) {
    std::string text;
    char pair[3];
    for (std::size_t i = 0; i < patch.length; ++i) {
      std::snprintf(pair, sizeof pair, "%02X", patch.off[i]);
      text += pair;
    }
    return text;
  };
  auto addressOf = [](HostAddr a) {
    char text[16];
    // Uppercase hex with no zero padding, matching report keys such as "0x508E08".
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(a));
    return std::string(text);
  };
  // Each address in both tables must appear in the report, and its final bytes must equal that
  // table's off bytes.
  for (const auto& table :
       {std::span<const vc::CodePatch>(vc::kHeadCameraPatches), std::span<const vc::CodePatch>(vc::kLookPatches)}) {
    for (const vc::CodePatch& patch : table) {
      ASSERT_TRUE(last.count(addressOf(patch.address))) << addressOf(patch.address) << " was never patched";
      EXPECT_EQ(last[addressOf(patch.address)], hexOf(patch)) << addressOf(patch.address);
    }
  }
  // Three addresses are also checked against fixed byte strings written out here.
  EXPECT_EQ(last["0x508E08"], "64220200");
  EXPECT_EQ(last["0x55760A"], "24D9A000");
  EXPECT_EQ(last["0x657885"], "02");
}

TEST_F(ScriptRunTest, ACommandWithAnUnusableScriptExitsWithTwo) {
  // The bytes spell [{"frames":[1,2],"x":1}], a script that is valid JSON but has a field the
  // parser does not know.
  writeFile("bad.json", std::vector<std::uint8_t>{'[', '{', '"', 'f', 'r', 'a', 'm', 'e', 's', '"', ':', '[',
                                                  '1', ',', '2', ']', ',', '"', 'x', '"', ':', '1', '}', ']'});
  const std::string file = path("bad.json").string();
  const std::vector<std::string_view> args{"--script", file};
  std::ostringstream out, err;
  // A script rejected before the run gives exit code 2 with nothing on stdout. stderr then holds
  // the simulator's name, the file and the step/field message.
  EXPECT_EQ(runCommand(test::simulatorUnderTest(), args, out, err, dir_), 2);
  EXPECT_TRUE(out.str().empty());
  EXPECT_EQ(err.str(), test::simulatorUnderTest().name + ": script " + file + ": step 1, field \"x\": unknown field\n");

  // A script file that does not exist also gives 2.
  const std::vector<std::string_view> missing{"--script", "no-such-script.json"};
  std::ostringstream out2, err2;
  EXPECT_EQ(runCommand(test::simulatorUnderTest(), missing, out2, err2, dir_), 2);
  // --script given together with --frames is refused with 2 as well.
  const std::vector<std::string_view> mixed{"--script", file, "--frames", "2"};
  std::ostringstream out3, err3;
  EXPECT_EQ(runCommand(test::simulatorUnderTest(), mixed, out3, err3, dir_), 2);
}

TEST_F(ScriptRunTest, APokeOutsideTheGamesMemoryFailsTheRun) {
  // The script parses, since 0x10 is a well-formed address, but the write fails during the run.
  // That gives exit code 1, which is distinct from the 2 given for unusable scripts.
  std::ofstream(path("poke.json")) << R"([{"frames":[1,1],"poke":[{"addr":"0x10","type":"u8","value":1}]}])";
  const std::string file = path("poke.json").string();
  const std::vector<std::string_view> args{"--script", file};
  std::ostringstream out, err;
  EXPECT_EQ(runCommand(test::simulatorUnderTest(), args, out, err, dir_), 1);
  EXPECT_NE(err.str().find("no memory at 0x10"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace povcam::sim
