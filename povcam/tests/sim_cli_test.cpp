/*
 * Tests the simulator's command-line front end: parsing of --keys holds and the other options,
 * exit codes and which stream gets each message, the JSON report of patches and frames, and PNG
 * pictures of chosen frames. Every command goes through runCommand with string streams for
 * standard output and error and a folder that stands as the game's folder, so the tests see
 * exactly what is printed and written. Each run test gets a fresh temporary folder, because the
 * settings file written during a run must not carry over to the next test. Exit code 0 means
 * success, 2 a usage error and 1 a failure while running.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/json.h"
#include "sim/sim_cli.h"
#include "simulator_under_test.h"
#include "temp_dir.h"
#include "torq/version.h"

namespace povcam::sim {
namespace {

// A hold is KEYS@FROM-TO: keys are decimal or 0x/0X hex, each 0..255, and frames count from 1 with
// FROM <= TO; e.g. "0XFF,0,7@10-200" holds keys 255, 0 and 7 in frames 10 to 200.
TEST(SimCliArguments, KeyHolds) {
  struct Case {
    const char* text;
    std::vector<int> keys;
    int from, to;
  };
  for (const Case& c : {Case{"0x12,66@2-3", {0x12, 66}, 2, 3}, Case{"65@1-1", {65}, 1, 1},
                        Case{"0XFF,0,7@10-200", {255, 0, 7}, 10, 200}}) {
    const KeyHold hold = parseKeyHold(c.text);
    EXPECT_EQ(hold.keys, c.keys) << c.text;
    EXPECT_EQ(hold.from, c.from) << c.text;
    EXPECT_EQ(hold.to, c.to) << c.text;
  }
  // Each rejected form throws UsageError: missing parts, an empty key, a key over 255 or negative,
  // a bare 0x, frame 0, a reversed range, non-numeric frames and an extra range part.
  for (const char* bad : {"", "12", "12@3", "x@1-2", "12,@1-2", "256@1-2", "0x100@1-2", "-1@1-2", "12@0-3", "12@5-3",
                          "12@1-", "12@a-b", "0x@1-2", "12@1-2-3"}) {
    EXPECT_THROW(parseKeyHold(bad), UsageError) << bad;
  }
}

TEST(SimCliArguments, OptionsAndUsageErrors) {
  // --keys may repeat, and each use adds one hold.
  const std::vector<std::string_view> good{"--frames", "5", "--keys", "18,66@2-2", "--keys", "1@1-1"};
  const Options options = parseArguments(good);
  EXPECT_EQ(options.frames, 5);
  EXPECT_EQ(options.holds.size(), 2u);
  EXPECT_FALSE(options.help);
  EXPECT_FALSE(options.precise);
  const std::vector<std::string_view> precise{"--script", "steps.json", "--precise"};
  EXPECT_TRUE(parseArguments(precise).precise);
  EXPECT_EQ(parseArguments(precise).scriptFile, "steps.json");
  // --picture takes a frame and a file and may repeat; the pictures keep their command-line order,
  // whatever other options come between them.
  const std::vector<std::string_view> pictures{"--picture", "3", "a.png", "--frames", "9", "--picture", "9", "b.png"};
  const Options withPictures = parseArguments(pictures);
  ASSERT_EQ(withPictures.pictures.size(), 2u);
  EXPECT_EQ(withPictures.pictures[0].frame, 3);
  EXPECT_EQ(withPictures.pictures[0].file, "a.png");
  EXPECT_EQ(withPictures.pictures[1].frame, 9);
  EXPECT_EQ(withPictures.pictures[1].file, "b.png");

  // A missing value, a negative or non-numeric count, an unknown option (--frame), a stray word,
  // more than 1000000 frames, and a picture with a missing, zero or non-numeric frame or an empty
  // file name.
  for (const std::vector<std::string_view>& bad : {std::vector<std::string_view>{"--frames"},
                                                   {"--frames", "-1"},
                                                   {"--frames", "ten"},
                                                   {"--keys"},
                                                   {"--frame", "1"},
                                                   {"extra"},
                                                   {"--frames", "1000001"},
                                                   {"--picture"},
                                                   {"--picture", "1"},
                                                   {"--picture", "0", "a.png"},
                                                   {"--picture", "one", "a.png"},
                                                   {"--picture", "1", ""}}) {
    EXPECT_THROW(parseArguments(bad), UsageError);
    std::ostringstream out, err;
    // Run as a command, the same arguments give exit code 2, nothing on standard output and a
    // message on standard error that starts with the simulator's name.
    EXPECT_EQ(runCommand(test::simulatorUnderTest(), bad, out, err, std::filesystem::temp_directory_path()), 2);
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(err.str().rfind(test::simulatorUnderTest().name + ": ", 0), 0u) << err.str();
  }
}

TEST(SimCliCommand, HelpGoesToStandardOutput) {
  std::ostringstream out, err;
  const std::vector<std::string_view> args{"--help"};
  EXPECT_EQ(runCommand(test::simulatorUnderTest(), args, out, err, std::filesystem::temp_directory_path()), 0);
  // The help text documents the --keys syntax.
  EXPECT_NE(out.str().find("--keys VK1,VK2@FROM-TO"), std::string::npos);
  EXPECT_TRUE(err.str().empty());
}

TEST(SimCliCommand, VersionGoesToStandardOutput) {
  std::ostringstream out, err, help;
  const std::vector<std::string_view> args{"--version"};
  EXPECT_EQ(runCommand(test::simulatorUnderTest(), args, out, err, std::filesystem::temp_directory_path()), 0);
  // Exactly the name, a space, the version and a newline.
  EXPECT_EQ(out.str(), test::simulatorUnderTest().name + " " + torq::kVersion + "\n");
  EXPECT_TRUE(err.str().empty());
  const std::vector<std::string_view> helpArgs{"--help"};
  runCommand(test::simulatorUnderTest(), helpArgs, help, err, std::filesystem::temp_directory_path());
  EXPECT_NE(help.str().find("--version"), std::string::npos);
}

class SimCliRunTest : public test::TempDirTest {};

TEST_F(SimCliRunTest, ReportsPatchesAndFramesAsJson) {
  std::ostringstream out, err;
  const std::vector<std::string_view> args{"--frames", "4", "--keys", "0x12,66@2-3"};
  ASSERT_EQ(runCommand(test::simulatorUnderTest(), args, out, err, dir_), 0) << err.str();
  const std::string json = out.str();

  // The report starts with the patches array, and its first entry is a frame-0 patch; the
  // zero-frame test below shows that patch even when no frame runs.
  EXPECT_EQ(json.rfind("{\"patches\":[{\"frame\":0,\"address\":\"0x4A4B28\",\"bytes\":\"E8", 0), 0u) << json;
  // Patches stamped with frame 1 appear only once the first frame runs; with --frames 0 they are
  // absent.
  EXPECT_NE(json.find("{\"frame\":1,\"address\":\"0x691BDC\",\"bytes\":\""), std::string::npos);
  EXPECT_NE(json.find("{\"frame\":1,\"address\":\"0x46C7A3\",\"bytes\":\"E8"), std::string::npos);
  EXPECT_NE(json.find("{\"frame\":1,\"address\":\"0x4A608E\",\"bytes\":\"E8"), std::string::npos);
  // A patch made at frame 4, the last frame of this run, with its exact bytes.
  EXPECT_NE(json.find("{\"frame\":4,\"address\":\"0x508E08\",\"bytes\":\"64220200\"}"), std::string::npos);

  const JsonValue report = parseJson(json);
  // The report object's second member is the frames array, one entry per frame run, numbered from
  // 1.
  const JsonArray& frames = report.asObject().at(1).second.asArray();
  ASSERT_EQ(frames.size(), 4u);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const JsonObject& frame = frames[i].asObject();
    EXPECT_EQ(frame[0].first, "frame");
    EXPECT_EQ(frame[0].second.asNumber(), static_cast<double>(i + 1));
    const bool open = i > 0;  // the key pair goes down in frame 2
    // The keys are held in frames 2 and 3, and the flag stays true in frame 4 after they are
    // released.
    EXPECT_EQ(frame[1].second.asBool(), open) << i;
    const JsonArray& menuDraws = frame[3].second.asObject().at(3).second.asArray();
    // Four HUD sprites and the three letters of the HUD text every frame,
    // and the menu's own draws while it is open.
    EXPECT_EQ(frame[2].second.asNumber() > 7.0, open) << i;
    // Menu draws are present exactly in the frames where the flag is set.
    EXPECT_EQ(menuDraws.empty(), !open) << i;
  }
  // The run writes a 1320-byte settings file into the folder.
  EXPECT_EQ(std::filesystem::file_size(path("povcam.cfg")), 1320u);
}

// The default report rounds floats, so 0.03 prints as 0.03; --precise prints the stored float as
// 0.0299999993, while a whole value like 100 still prints bare, and both reports have the same
// number of members.
TEST_F(SimCliRunTest, PreciseNumbersCarryEveryDigitOfTheirFloat) {
  const std::vector<std::string_view> rounded{"--frames", "1"};
  const std::vector<std::string_view> precise{"--frames", "1", "--precise"};
  std::ostringstream roundedOut, preciseOut, err;
  ASSERT_EQ(runCommand(test::simulatorUnderTest(), rounded, roundedOut, err, dir_), 0) << err.str();
  // Removed so that the second run also starts without a settings file, as the first did.
  std::filesystem::remove(path("povcam.cfg"));
  ASSERT_EQ(runCommand(test::simulatorUnderTest(), precise, preciseOut, err, dir_), 0) << err.str();
  EXPECT_NE(roundedOut.str().find("\"near_clip_on_foot\":0.03,"), std::string::npos);
  EXPECT_NE(preciseOut.str().find("\"near_clip_on_foot\":0.0299999993,"), std::string::npos) << preciseOut.str();
  EXPECT_NE(preciseOut.str().find("\"field_of_view\":100,"), std::string::npos);
  EXPECT_EQ(parseJson(roundedOut.str()).asObject().size(), parseJson(preciseOut.str()).asObject().size());
}

TEST_F(SimCliRunTest, OutputThatCannotBeWrittenIsAFailure) {
  std::ostringstream out, err;
  // badbit makes every write fail, so the command must end with exit code 1 and a message instead
  // of claiming success.
  out.setstate(std::ios::badbit);
  const std::vector<std::string_view> args{"--frames", "1"};
  EXPECT_EQ(runCommand(test::simulatorUnderTest(), args, out, err, dir_), 1);
  EXPECT_EQ(err.str(), test::simulatorUnderTest().name + ": cannot write the report\n");
}

TEST_F(SimCliRunTest, ZeroFramesOnlyAttaches) {
  std::ostringstream out, err;
  const std::vector<std::string_view> args{"--frames", "0"};
  ASSERT_EQ(runCommand(test::simulatorUnderTest(), args, out, err, dir_), 0) << err.str();
  // The empty frames array sits at the very end: its 12 characters begin 13 from the end, leaving
  // one character after them.
  EXPECT_EQ(out.str().find("\"frames\":[]}"), out.str().size() - 13);
  EXPECT_NE(out.str().find("0x4A4B28"), std::string::npos);
  EXPECT_EQ(out.str().find("0x46C7A3"), std::string::npos) << "the game never started, so the plugin never loaded";
  // No frame ran, so no settings file was written.
  EXPECT_FALSE(exists("povcam.cfg"));
}

// Width and height from a PNG file's header; {0, 0} when it is not a PNG file.
std::array<std::uint32_t, 2> pngSize(const std::vector<std::uint8_t>& file) {
  // The 8-byte PNG signature, then the IHDR chunk: its length at 8, its type at 12..15, and the
  // width and height as big-endian 32-bit values at 16 and 20, so at least 24 bytes are needed.
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), file.begin()) ||
      std::string(file.begin() + 12, file.begin() + 16) != "IHDR") {
    return {0, 0};
  }
  // Big-endian, e.g. bytes 00 00 02 80 give 0x280 = 640.
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 |
           file[at + 3];
  };
  return {be32(16), be32(20)};
}

TEST_F(SimCliRunTest, PicturesOfTheFramesAskedForAtTheScreenSize) {
  // A script whose step sets an 800x600 screen for frames 1 and 2.
  std::ofstream(path("wide.json")) << R"([{"frames": [1, 2], "keys": [18, 66], "screen": [800, 600]}])";
  std::ostringstream out, err;
  const std::string first = path("first.png").string();
  const std::string second = path("second.png").string();
  // With no script, pictures of frames 1 and 3 come out at 640x480, and adding pictures leaves the
  // JSON report as it is.
  const std::vector<std::string_view> args{"--frames", "3",   "--keys",    "18,66@1-1", "--picture",
                                           "1",        first, "--picture", "3",         second};
  ASSERT_EQ(runCommand(test::simulatorUnderTest(), args, out, err, dir_), 0) << err.str();
  EXPECT_EQ(out.str().rfind("{\"patches\":", 0), 0u) << "the report as without pictures";
  EXPECT_EQ(pngSize(readFile("first.png")), (std::array<std::uint32_t, 2>{640, 480}));
  EXPECT_EQ(pngSize(readFile("second.png")), (std::array<std::uint32_t, 2>{640, 480}));
  // No file with a .part suffix is left next to the picture.
  EXPECT_FALSE(exists("first.png.part"));

  const std::string script = path("wide.json").string();
  // The script's 800x600 screen sets the picture size, and the existing first.png is overwritten.
  const std::vector<std::string_view> wide{"--script", script, "--picture", "2", first};
  ASSERT_EQ(runCommand(test::simulatorUnderTest(), wide, out, err, dir_), 0) << err.str();
  EXPECT_EQ(pngSize(readFile("first.png")), (std::array<std::uint32_t, 2>{800, 600}));
}

TEST_F(SimCliRunTest, PicturesThatCannotBeMadeAreErrors) {
  {
    std::ostringstream out, err;
    const std::string file = path("late.png").string();
    // A picture of frame 3 in a 2-frame run is a usage error, exit code 2, and no picture file is
    // made.
    const std::vector<std::string_view> args{"--frames", "2", "--picture", "3", file};
    EXPECT_EQ(runCommand(test::simulatorUnderTest(), args, out, err, dir_), 2);
    EXPECT_EQ(err.str(), test::simulatorUnderTest().name + ": --picture 3: the run ends at frame 2\n");
    EXPECT_FALSE(exists("late.png"));
  }
  {
    std::ostringstream out, err;
    // A folder that does not exist makes the write fail while running: exit code 1, a message
    // naming the file and then the reason, and no report on standard output.
    const std::string file = path("missing/folder.png").string();
    const std::vector<std::string_view> args{"--frames", "1", "--picture", "1", file};
    EXPECT_EQ(runCommand(test::simulatorUnderTest(), args, out, err, dir_), 1);
    EXPECT_EQ(err.str().rfind(test::simulatorUnderTest().name + ": cannot write " + file + ": ", 0), 0u) << err.str();
    EXPECT_TRUE(out.str().empty());
  }
}

}  // namespace
}  // namespace povcam::sim
