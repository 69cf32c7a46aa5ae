/*
 * Runs whole frames of a simulated game with the plugin attached and checks its frame-level
 * duties. Each test attaches the plugin before starting the game. It then drives keys, the mouse,
 * host memory or replaced host routines, and inspects the settings file in a temporary directory,
 * the plugin's fields and the host's call, draw and patch logs. The behaviour covered is: loading
 * and saving the 1320-byte settings record around the game's frame, the two-key menu toggle and
 * its latch, mouse capture while the menu is open, HUD colour and font substitution, and the order
 * in which the wrapped host routines run.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "hosts/sim/sim_host.h"
#include "host/vc10_addresses.h"
#include "src/plugin.h"
#include "temp_dir.h"

namespace povcam {
namespace {

using test::defaultSettingsFile;

class PluginFrameTest : public test::TempDirTest {
 protected:
  // The plugin is attached before the game starts; each test then runs its frames itself.
  void SetUp() override {
    plugin.attach();
    host.startGame();
  }

  void writeSettingsWithKeys(std::uint8_t first, std::uint8_t second) {
    std::vector<std::uint8_t> file = defaultSettingsFile();
    // Bytes 1316 and 1317 of the record hold the menu key pair; the rest keeps the defaults.
    file[1316] = first;
    file[1317] = second;
    writeFile("povcam.cfg", file);
  }

  void holdOnly(std::initializer_list<int> keys) {
    // Releases every key first, so only the listed keys are down on the next frame.
    host.releaseAllKeys();
    for (int key : keys) host.setKeyDown(key, true);
  }

  void openMenu() {
    // Holds the default key pair for one frame, then releases it, so the latch re-arms for a later
    // press.
    holdOnly({0x12, 0x42});
    host.runFrame();
    host.releaseAllKeys();
    ASSERT_EQ(plugin.menuOpen, 1);
  }

  std::array<std::uint8_t, 16> hostMouse() const {
    std::array<std::uint8_t, 16> bytes{};
    // The game's 16-byte mouse state: byte 0 is the left button, and bytes 8 and 12 hold the dx
    // and dy floats, as scripted below.
    host.readBytes(vc::kMouseState, bytes);
    return bytes;
  }

  SimHost host{dir_};
  Plugin plugin{host};
};

TEST_F(PluginFrameTest, FirstFrameWithoutFileWritesTheDefaults) {
  host.runFrame();
  // With no file, the first frame writes the defaults and loads them; 100 is the default field of
  // view.
  EXPECT_EQ(readFile("povcam.cfg"), defaultSettingsFile());
  EXPECT_EQ(plugin.settings.fieldOfView, 100.0f);
  EXPECT_EQ(plugin.menuOpen, 0);
}

TEST_F(PluginFrameTest, ShortFileKeepsTheRestOfTheRecord) {
  // Before the first frame the rest of the record is still zero.
  writeFile("povcam.cfg", std::vector<std::uint8_t>(10, 0xEE));
  host.runFrame();
  // The 10 bytes fill the start of the record, the other 1310 keep its initial zeros, and all 1320
  // bytes are written back.
  std::vector<std::uint8_t> expected(1320, 0);
  std::fill(expected.begin(), expected.begin() + 10, 0xEE);
  EXPECT_EQ(readFile("povcam.cfg"), expected);

  // Later, the rest keeps the previous frame's values.
  std::filesystem::remove(path("povcam.cfg"));
  host.runFrame();
  writeFile("povcam.cfg", std::vector<std::uint8_t>(10, 0x77));
  host.runFrame();
  expected = defaultSettingsFile();
  std::fill(expected.begin(), expected.begin() + 10, 0x77);
  EXPECT_EQ(readFile("povcam.cfg"), expected);
}

TEST_F(PluginFrameTest, HandEditTakesEffectOnTheNextFrame) {
  host.runFrame();
  std::vector<std::uint8_t> file = readFile("povcam.cfg");
  const float fov = 75.0f;
  // The field of view is the float at offset 16.
  std::memcpy(&file[16], &fov, 4);
  file[1319] = 0x99;  // reserved bytes are kept as loaded
  writeFile("povcam.cfg", file);
  // The edit is not seen until a frame runs.
  EXPECT_EQ(plugin.settings.fieldOfView, 100.0f);

  host.runFrame();
  EXPECT_EQ(plugin.settings.fieldOfView, 75.0f);
  EXPECT_EQ(plugin.settings.reserved1[1], 0x99);
  // The file still holds exactly the edit, reserved byte included.
  EXPECT_EQ(readFile("povcam.cfg"), file);
}

TEST_F(PluginFrameTest, MenuKeysFrom0x80NeverOpenTheMenu) {
  struct Case {
    std::uint8_t first, second;
    bool opens;
  };
  // Keys up to 0x7F are accepted. With either key at 0x80 or above, the menu stays shut on all
  // three frames.
  for (const Case& c : {Case{0x12, 0x42, true}, Case{0x41, 0x7F, true}, Case{0x80, 0x42, false},
                        Case{0x12, 0xA4, false}, Case{0xFF, 0x90, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.first) << "," << int(c.second));
    // Resets the menu and the latch, because the plugin object persists across cases.
    plugin.menuOpen = 0;
    plugin.keyLatch = 0;
    writeSettingsWithKeys(c.first, c.second);
    holdOnly({c.first, c.second});
    for (int frame = 0; frame < 3; ++frame) {
      host.runFrame();
      EXPECT_EQ(plugin.menuOpen != 0, c.opens);
    }
    // A frame with no keys down before the next case.
    host.releaseAllKeys();
    host.runFrame();
  }
}

TEST_F(PluginFrameTest, KeyPairTogglesOncePerPress) {
  struct Step {
    std::initializer_list<int> held;
    int frames;
    bool menuOpen;
  };
  const Step steps[] = {
      {{}, 2, false},           {{0x12}, 2, false},        // one key alone does nothing
      {{0x42}, 1, false},       {{0x12, 0x42}, 20, true},  // held for many frames: one toggle
      {{0x42}, 1, true},                                   // releasing either key re-arms the latch
      {{0x12, 0x42}, 3, false}, {{}, 1, false},           {{0x12, 0x42, 0x43}, 1, true},
  };
  for (const Step& step : steps) {
    host.releaseAllKeys();
    for (int key : step.held) host.setKeyDown(key, true);
    for (int frame = 0; frame < step.frames; ++frame) {
      host.runFrame();
      // Checked every frame: twenty frames holding the pair still give a single toggle.
      ASSERT_EQ(plugin.menuOpen != 0, step.menuOpen) << "after " << host.framesRun() << " frames";
    }
  }
  // The last step holds the pair plus an extra key, so the latch is still set.
  EXPECT_EQ(plugin.keyLatch, 1);
}

TEST_F(PluginFrameTest, MouseIsCapturedOnlyWhileTheMenuIsOpen) {
  host.setMouse(true, 3.5f, -2.0f);
  std::array<std::uint8_t, 16> scripted{};
  // Expected capture: the left button set, and the two floats as set on the host.
  scripted[0] = 1;
  const float dx = 3.5f, dy = -2.0f;
  std::memcpy(&scripted[8], &dx, 4);
  std::memcpy(&scripted[12], &dy, 4);

  host.runFrame();
  EXPECT_EQ(hostMouse(), scripted) << "menu closed: the game sees the mouse";
  EXPECT_EQ(plugin.mouseCapture.bytes, (std::array<std::uint8_t, 16>{}));

  openMenu();  // the menu opens at the end of this frame
  host.runFrame();
  EXPECT_EQ(hostMouse(), (std::array<std::uint8_t, 16>{})) << "menu open: no movement, no buttons";
  EXPECT_EQ(plugin.mouseCapture.bytes, scripted);
  EXPECT_TRUE(plugin.mouseCapture.leftButton());
  EXPECT_EQ(plugin.mouseCapture.dx(), 3.5f);
  EXPECT_EQ(plugin.mouseCapture.dy(), -2.0f);

  // The host byte at 0x869668 keeps the mouse with the game.
  host.writeByte(vc::kMenuMouseBlock, 1);
  // New values that would change the capture if it still ran.
  host.setMouse(false, 9.0f, 9.0f);
  host.runFrame();
  EXPECT_NE(hostMouse(), (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(plugin.mouseCapture.bytes, scripted) << "capture unchanged while blocked";
}

TEST_F(PluginFrameTest, SpriteColoursAreSubstitutedWhileTheModeDwordIsZero) {
  const auto& colours = host.hudColours();
  auto colourAt = [&](HostAddr pointer) { return host.readDword(pointer); };
  // Colour of corner 3 of site 0, the value the plugin captures.
  const std::uint32_t captured = colourAt(colours[0][3]);

  struct Case {
    std::uint32_t mode;
    bool substituted;
  };
  // Only exactly zero substitutes; 1 and the top bit alone both leave each site its own colour.
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{0x80000000u, false}}) {
    SCOPED_TRACE(c.mode);
    host.writeDword(vc::kHudColourMode, c.mode);
    host.clearDraws();
    host.runFrame();
    std::vector<SimHost::DrawCall> quads;
    for (const auto& draw : host.draws()) {
      if (draw.kind == SimHost::DrawKind::SpriteQuad) quads.push_back(draw);
    }
    // Four sprite quads a frame, one per site, in site order.
    ASSERT_EQ(quads.size(), 4u);
    for (std::size_t corner = 0; corner < 4; ++corner) {
      EXPECT_EQ(quads[0].colours[corner], colourAt(colours[0][corner])) << "capture site draws as it is";
    }
    for (std::size_t site = 1; site < 4; ++site) {
      for (std::size_t corner = 0; corner < 4; ++corner) {
        const std::uint32_t own = colourAt(colours[site][corner]);
        EXPECT_EQ(quads[site].colours[corner], c.substituted ? captured : own) << site << "/" << corner;
      }
    }
  }
}

TEST_F(PluginFrameTest, CapturedColourFollowsTheCaptureSitesLastColour) {
  // Changes the capture corner's colour before the frame; the substituted quads take the new value
  // in that same frame.
  host.writeDword(host.hudColours()[0][3], 0x11223344);
  host.runFrame();
  std::size_t substitutedQuads = 0;
  for (const auto& draw : host.draws()) {
    // Quads whose first coordinate is below 50 are skipped, which leaves the three substituted
    // ones.
    if (draw.kind != SimHost::DrawKind::SpriteQuad || draw.coords[0] < 50.0f) continue;
    EXPECT_EQ(draw.colours, (std::array<std::uint32_t, 4>{0x11223344, 0x11223344, 0x11223344, 0x11223344}));
    ++substitutedQuads;
  }
  EXPECT_EQ(substitutedQuads, 3u);
}

TEST_F(PluginFrameTest, FontSpriteIsSwappedOnlyWhileMenuTextsAreDrawn) {
  host.runFrame();
  // A fresh host allocation becomes the plugin's font sprite, so its draws can be told apart from
  // the game's.
  plugin.sprites.font = host.allocate(4);
  for (std::uint8_t flag : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{0}}) {
    plugin.menuTextFlag = flag;
    host.clearDraws();
    host.runFrame();
    std::size_t chars = 0;
    for (const auto& draw : host.draws()) {
      if (draw.kind != SimHost::DrawKind::FontChar) continue;
      ++chars;
      // With the flag set the menu font is drawn; once cleared, the game's font is used again.
      EXPECT_EQ(draw.sprite, flag != 0 ? plugin.sprites.font : host.gameFontSprite());
    }
    EXPECT_EQ(chars, 3u);
  }
}

TEST_F(PluginFrameTest, WrappersCallTheirHostTargetsWithTheSameObject) {
  host.runFrame();
  host.runFrame();
  // Two frames, each making one call with the same object the game passes.
  EXPECT_EQ(host.callArgs(vc::kCameraUpdate), (std::vector<std::vector<HostWord>>(2, {vc::kCamera})));
  EXPECT_EQ(host.callArgs(vc::kPedAimProcess), (std::vector<std::vector<HostWord>>(2, {host.player()})));
  EXPECT_EQ(host.callCount(vc::kPadUpdate), 2u);
  EXPECT_EQ(host.callCount(vc::kFrameRender), 2u);
  std::vector<std::vector<HostWord>> preRenders;
  for (int frame = 0; frame < 2; ++frame) {
    for (HostAddr ped : host.peds()) preRenders.push_back({ped});
  }
  EXPECT_EQ(host.callArgs(vc::kPedPreRender), preRenders);
  // The pre-render slots no longer point at the host routine, yet each ped's pre-render still ran
  // once per frame.
  for (HostAddr slot : vc::kPedPreRenderSlots) EXPECT_NE(host.readDword(slot), vc::kPedPreRender);
}

TEST_F(PluginFrameTest, FrameRunsEventCameraPreRenderHudAndFrameInThatOrder) {
  host.runFrame();
  std::size_t eventAt = 0;
  // Records how many calls the sequence held when the event fired.
  host.registerEvent(vc::kHeadCameraEventSite, [&] { eventAt = host.callSequence().size(); });
  const std::size_t start = host.callSequence().size();
  host.runFrame();

  std::vector<HostAddr> frame(host.callSequence().begin() + static_cast<std::ptrdiff_t>(start),
                              host.callSequence().end());
  // Expected order: pad, world, aim, camera, one pre-render per ped, four HUD quads, text queue
  // and draw, three font characters, then the frame render.
  std::vector<HostAddr> expected{vc::kPadUpdate, simgame::kWorldProcess, vc::kPedAimProcess, vc::kCameraUpdate};
  expected.insert(expected.end(), host.peds().size(), vc::kPedPreRender);
  expected.insert(expected.end(), 4, vc::kSpriteDrawQuad);
  expected.push_back(vc::kTextQueue);
  expected.push_back(vc::kTextDrawQueued);
  expected.insert(expected.end(), 3, vc::kFontSpriteDraw);
  expected.push_back(vc::kFrameRender);
  EXPECT_EQ(frame, expected);
  EXPECT_EQ(eventAt, start + 1) << "the head camera event runs after the pad update, before the camera";
}

TEST_F(PluginFrameTest, AimWrapperSetsItsCodeDwordsAroundTheHostCall) {
  std::vector<SimHost::PatchRecord> seenAtCall;
  host.defineRoutine(vc::kPedAimProcess, {CallConv::Thiscall, 1,
                                          [&](std::span<const HostWord>) -> HostWord {
                                            // Snapshot of the patch log at the moment the host
                                            // routine runs.
                                            seenAtCall = host.patchLog();
                                            return 0;
                                          },
                                          nullptr});
  const std::size_t afterStart = host.patchLog().size();
  host.runFrame();
  // Exactly one patch since start-up during the call, and a second one after it returns.
  ASSERT_EQ(seenAtCall.size(), afterStart + 1);
  EXPECT_EQ(seenAtCall.back().address, vc::kSpecialCodeDword);
  EXPECT_EQ(seenAtCall.back().bytes, (std::vector<std::uint8_t>{0x24, 0xD9, 0xA0, 0x00}));
  ASSERT_EQ(host.patchLog().size(), afterStart + 2);
  EXPECT_EQ(host.patchLog().back().address, vc::kAimCodeDword);
  EXPECT_EQ(host.patchLog().back().bytes, (std::vector<std::uint8_t>{0x64, 0x22, 0x02, 0x00}));
  EXPECT_EQ(host.callCount(vc::kAimRelease), 0u);
}

TEST_F(PluginFrameTest, SettingsAreLoadedAfterTheGamesFrameAndSavedAtItsEnd) {
  bool fileExistedDuringRender = true;
  host.defineRoutine(vc::kFrameRender, {CallConv::Cdecl, 0,
                                        [&](std::span<const HostWord>) -> HostWord {
                                          // During the first frame's render the file must not
                                          // exist yet, so loading and saving come after it.
                                          fileExistedDuringRender = exists("povcam.cfg");
                                          return 0;
                                        },
                                        nullptr});
  host.runFrame();
  EXPECT_FALSE(fileExistedDuringRender);
  EXPECT_TRUE(exists("povcam.cfg"));
}

// A frame writes the file only when it would change it: a file that is already
// the record keeps its modification time; a record the menu changed, a file
// that is short, long, or gone, is written.
TEST_F(PluginFrameTest, FramesThatChangeNothingLeaveTheFileAlone) {
  // A time one day back, so any write by a frame changes it.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  const auto untouched = [&] { return std::filesystem::last_write_time(path("povcam.cfg")) == old; };
  host.runFrame();
  ASSERT_EQ(readFile("povcam.cfg"), defaultSettingsFile());

  std::filesystem::last_write_time(path("povcam.cfg"), old);
  host.runFrame();
  // Two more frames with a matching file write nothing.
  host.runFrame();
  EXPECT_TRUE(untouched()) << "the file already held the record";

  // Edited by hand: the new values are used and the file is left as edited.
  std::vector<std::uint8_t> edited = defaultSettingsFile();
  edited[1] = 1;
  writeFile("povcam.cfg", edited);
  std::filesystem::last_write_time(path("povcam.cfg"), old);
  host.runFrame();
  EXPECT_EQ(plugin.settings.linkGameSensitivity, 1);
  EXPECT_TRUE(untouched());
  EXPECT_EQ(readFile("povcam.cfg"), edited);

  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
  };
  std::vector<std::uint8_t> longer = edited;
  longer.push_back(0);
  for (const Case& c :
       {Case{"short", std::vector<std::uint8_t>(edited.begin(), edited.end() - 1)}, Case{"long", longer}}) {
    writeFile("povcam.cfg", c.file);
    std::filesystem::last_write_time(path("povcam.cfg"), old);
    host.runFrame();
    EXPECT_FALSE(untouched()) << c.what;
    EXPECT_EQ(readFile("povcam.cfg"), edited) << c.what;
  }

  // The menu unticks the first check box: written in the same frame.
  std::filesystem::last_write_time(path("povcam.cfg"), old);
  openMenu();
  EXPECT_TRUE(untouched()) << "opening the menu changes no setting";
  // Places the cursor on the first check box, with the left button clicked on this frame.
  plugin.cursorPos = {135.0f, 95.0f};
  host.setMouse(true, 0.0f, 0.0f);
  host.runFrame();
  EXPECT_FALSE(untouched());
  // Byte 0 holds that check box; unticking it writes 0.
  EXPECT_EQ(readFile("povcam.cfg")[0], 0);
}

}  // namespace
}  // namespace povcam
