/*
 * Checks that a Plugin attached to a simulated host writes its patches in a fixed order, and that
 * each patch leads into the plugin's own routines. It reads those writes back through the host's
 * patch log. callTarget and slotValue decode a logged patch as a five-byte relative call or as a
 * four-byte pointer, and isPluginRoutine checks where the decoded address lands. Each test gets a
 * SimHost over the fixture's temporary folder and a Plugin built on that host. Attach makes one
 * patch, and the first texture set-up event then runs the load, the texture creation and the
 * hooks. The tests also cover settings that are read only on the first frame, and a failed load
 * that restores every byte.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "hosts/sim/sim_host.h"
#include "host/vc10_addresses.h"
#include "src/plugin.h"
#include "temp_dir.h"

namespace povcam {
namespace {

// The patch must be exactly five bytes: 0xE8 followed by a little-endian 32-bit displacement
// counted from the end of the instruction. For example, a patch at 0x1000 with displacement 0x20
// calls 0x1025.
HostAddr callTarget(const SimHost::PatchRecord& patch) {
  EXPECT_EQ(patch.bytes.size(), 5u);
  EXPECT_EQ(patch.bytes.at(0), 0xE8) << SimHost::hex(patch.address);
  return patch.address + 5 + loadLe32(&patch.bytes.at(1));
}

// A slot patch holds the whole four-byte little-endian address itself, with no displacement to
// add.
HostAddr slotValue(const SimHost::PatchRecord& patch) {
  EXPECT_EQ(patch.bytes.size(), 4u);
  return loadLe32(patch.bytes.data());
}

// The upper bound 0x20000000 is exclusive, so an address at or past it, or below
// kPluginRoutineBase, fails the check.
bool isPluginRoutine(HostAddr address) { return address >= SimHost::kPluginRoutineBase && address < 0x20000000; }

class PluginLoadTest : public test::TempDirTest {
 protected:
  // host is declared before plugin, so it is built first and already exists when plugin is built
  // from it.
  SimHost host{dir_};
  Plugin plugin{host};
};

TEST_F(PluginLoadTest, AttachBindsOnlyTheStartToTheTextureSetUpCall) {
  plugin.attach();
  ASSERT_EQ(host.patchLog().size(), 1u);
  // The one attach patch sits at the texture event site, and loaded stays false until that event
  // runs.
  EXPECT_EQ(host.patchLog()[0].address, vc::kTextureEventSite);
  EXPECT_TRUE(isPluginRoutine(callTarget(host.patchLog()[0])));
  EXPECT_FALSE(plugin.loaded);
}

TEST_F(PluginLoadTest, LoadPatchesSlotsThenCallSitesInOrder) {
  plugin.load();
  const auto& log = host.patchLog();
  // The indices used below depend on this order: five slot writes (0 to 4) come first, then seven
  // call-site writes (5 to 11).
  const std::vector<HostAddr> expectedAddresses{0x691BDC, 0x691D14, 0x691DA8, 0x69275C, 0x694DA0, 0x53739F,
                                                0x53F949, 0x53F437, 0x53F590, 0x53F63B, 0x4A5DA0, 0x46C7A3};
  ASSERT_EQ(log.size(), expectedAddresses.size());
  for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].address, expectedAddresses[i]) << i;

  // One pre-render routine in all five slots.
  const HostAddr preRender = slotValue(log[0]);
  EXPECT_TRUE(isPluginRoutine(preRender));
  // Slots 1 to 4 are each compared against the routine decoded from slot 0.
  for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(slotValue(log[i]), preRender);

  // Aim, capture, one shared substitution routine, the event, camera update:
  // all distinct.
  const HostAddr aim = callTarget(log[5]);
  const HostAddr capture = callTarget(log[6]);
  const HostAddr substitute = callTarget(log[7]);
  // log[7], log[8] and log[9] share one target, so the twelve patches lead to only six distinct
  // routines.
  EXPECT_EQ(callTarget(log[8]), substitute);
  EXPECT_EQ(callTarget(log[9]), substitute);
  const HostAddr event = callTarget(log[10]);
  const HostAddr camera = callTarget(log[11]);
  const std::set<HostAddr> distinct{preRender, aim, capture, substitute, event, camera};
  EXPECT_EQ(distinct.size(), 6u);
  for (HostAddr routine : distinct) EXPECT_TRUE(isPluginRoutine(routine)) << SimHost::hex(routine);

  // The memory holds what the log says.
  for (const auto& patch : log) {
    // This read-back would differ if a later patch overlapped an earlier one, or if the log held
    // bytes that were never written.
    std::vector<std::uint8_t> now(patch.bytes.size());
    host.readBytes(patch.address, now);
    EXPECT_EQ(now, patch.bytes) << SimHost::hex(patch.address);
  }
}

TEST_F(PluginLoadTest, TheFirstTextureSetUpLoadsThenCreatesTheTexturesAndHooksOnce) {
  plugin.attach();
  EXPECT_FALSE(plugin.texturesCreated);

  host.startGame();
  EXPECT_TRUE(plugin.loaded);
  const auto& log = host.patchLog();
  // Attach, the twelve load patches, the image reader's stream byte switched
  // to memory and back around each of 16 reads, then the three hooks.
  ASSERT_EQ(log.size(), 1u + 12u + 32u + 3u);
  EXPECT_EQ(log[1].address, vc::kPedPreRenderSlots[0]);
  for (std::size_t i = 13; i < 45; ++i) {
    EXPECT_EQ(log[i].address, vc::kBmpStreamType) << i;
    // Odd indices write 3 and even indices write 2, so each of the 16 reads has a 3 written before
    // it and a 2 after it.
    EXPECT_EQ(log[i].bytes, std::vector<std::uint8_t>{(i % 2 == 1) ? std::uint8_t{3} : std::uint8_t{2}}) << i;
  }
  const std::vector<HostAddr> sites{vc::kMouseCaptureSite, vc::kFrameSite, vc::kFontSpriteSite};
  std::set<HostAddr> targets;
  for (std::size_t i = 0; i < sites.size(); ++i) {
    // The hooks follow the stream writes in the same order as sites, so log[45 + i] belongs to
    // sites[i].
    const auto& patch = log[45 + i];
    EXPECT_EQ(patch.address, sites[i]);
    targets.insert(callTarget(patch));
  }
  EXPECT_EQ(targets.size(), 3u);
  for (HostAddr target : targets) EXPECT_TRUE(isPluginRoutine(target));
  EXPECT_TRUE(plugin.texturesCreated);

  // Later runs of the event change nothing.
  const std::vector<std::uint8_t> frameCall = log[46].bytes;
  host.runTextureSetup();
  host.runTextureSetup();
  // The log is still 48 long after two more set-up events, so nothing was patched again.
  EXPECT_EQ(host.patchLog().size(), 48u);
  std::vector<std::uint8_t> now(5);
  host.readBytes(vc::kFrameSite, now);
  EXPECT_EQ(now, frameCall);
  EXPECT_EQ(host.game().texturesMade, 8u);
}

TEST_F(PluginLoadTest, NothingIsReadFromDiskBeforeTheFirstFrame) {
  // The memcmp after the first frame compares all 1320 bytes of this file against plugin.settings.
  std::vector<std::uint8_t> file(1320, 0x3C);
  writeFile("povcam.cfg", file);

  plugin.attach();
  host.startGame();
  Settings zero{};
  // After start the settings are still all zero bytes, so nothing was read from the file during
  // the load.
  EXPECT_EQ(std::memcmp(&plugin.settings, &zero, sizeof zero), 0) << "settings were read at load";
  EXPECT_EQ(plugin.menuOpen, 0);

  host.runFrame();
  EXPECT_EQ(std::memcmp(&plugin.settings, file.data(), file.size()), 0);
  // Reading the settings on the first frame leaves the file's bytes unchanged.
  EXPECT_EQ(readFile("povcam.cfg"), file);
}

TEST_F(PluginLoadTest, FrameSiteRunsTheGameOnlyUntilTheTexturesExist) {
  plugin.attach();
  // Before start, a call through the frame site reaches kFrameRender but writes no povcam.cfg;
  // after start, the same call also runs the plugin's frame work, which writes the file.
  host.callThroughSite(vc::kFrameSite, CallConv::Cdecl, {});
  EXPECT_EQ(host.callCount(vc::kFrameRender), 1u);
  EXPECT_FALSE(exists("povcam.cfg"));

  host.startGame();
  host.callThroughSite(vc::kFrameSite, CallConv::Cdecl, {});
  EXPECT_EQ(host.callCount(vc::kFrameRender), 2u);
  EXPECT_TRUE(exists("povcam.cfg"));
}

TEST_F(PluginLoadTest, LookBehindTwistsAreQuarterTurnsAboutX) {
  plugin.attach();
  host.startGame();
  // 0.39269908 is pi/8, the half angle, so twistPlus (sin, 0, 0, cos) turns pi/4 about x, and
  // twistMinus turns the same amount the other way.
  const float s = std::sin(0.39269908f);
  const float c = std::cos(0.39269908f);
  const Quat& plus = plugin.headCamera.twistPlus;
  const Quat& minus = plugin.headCamera.twistMinus;
  EXPECT_NEAR(plus.x, s, 1e-6f);
  EXPECT_NEAR(plus.w, c, 1e-6f);
  EXPECT_EQ(plus.y, 0.0f);
  EXPECT_EQ(plus.z, 0.0f);
  EXPECT_NEAR(minus.x, -s, 1e-6f);
  EXPECT_NEAR(minus.w, c, 1e-6f);
}

// Copies the bytes of the region, from begin up to but not including end, out of the host image;
// the default region is kImageRegion.
std::vector<std::uint8_t> imageBytes(SimHost& host, simgame::Region region = simgame::kImageRegion) {
  const std::uint8_t* begin = host.image().data(region.begin, region.end - region.begin);
  return std::vector<std::uint8_t>(begin, begin + (region.end - region.begin));
}

std::string fileText(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A load that fails at any of its patches leaves every byte of the game as it
// was (the attach's call included), says why in povcam.log, and the game runs
// on without the plugin.
TEST_F(PluginLoadTest, AFailedLoadLeavesTheGameUnpatchedAndSaysWhy) {
  // Each address is one of the load's own patches: indices 0, 3, 5, 8, 10 and 11 of the logged
  // order. A failure therefore comes after zero, some or all of the earlier patches have been
  // written.
  for (HostAddr faultAt : {HostAddr{0x691BDC}, HostAddr{0x69275C}, HostAddr{0x53739F}, HostAddr{0x53F590},
                           HostAddr{0x4A5DA0}, HostAddr{0x46C7A3}}) {
    SCOPED_TRACE(SimHost::hex(faultAt));
    // Each fault address gets a fresh folder, host and plugin, so no patch or log line carries
    // over from the previous address.
    test::TempFolder folder;
    SimHost game(folder.dir_);
    Plugin failing(game);
    const std::vector<std::uint8_t> before = imageBytes(game);
    const std::vector<std::uint8_t> codeBefore = imageBytes(game, simgame::kReadOnlyRegion);
    // The fault is armed before attach, but attach's only patch is at the texture event site,
    // which is not among these addresses. Attach therefore succeeds, and the fault strikes during
    // the load that startGame triggers.
    game.failNextPatchAt(faultAt);
    failing.attach();
    game.startGame();

    EXPECT_FALSE(failing.loaded);
    EXPECT_FALSE(failing.texturesCreated);
    // before was taken before attach, so the attach's call must be undone as well as every load
    // patch.
    EXPECT_TRUE(imageBytes(game) == before) << "a byte of the game image was left changed";
    const std::string log = fileText(folder.readFile("povcam.log"));
    EXPECT_NE(log.find("povcam: could not start, the game was left unchanged: simulated fault: the page at " +
                       SimHost::hex(faultAt)),
              std::string::npos)
        << log;

    for (int frame = 0; frame < 3; ++frame) game.runFrame();
    EXPECT_EQ(game.callCount(vc::kFrameRender), 3u);
    EXPECT_EQ(game.callCount(vc::kCameraUpdate), 3u);
    // Pre-render runs once per ped in each of the three frames.
    EXPECT_EQ(game.callCount(vc::kPedPreRender), 3u * game.peds().size());
    EXPECT_FALSE(std::filesystem::exists(folder.path("povcam.cfg"))) << "the plugin never ran a frame";
    EXPECT_TRUE(imageBytes(game, simgame::kReadOnlyRegion) == codeBefore) << "the game's frames ran unpatched";
  }
}

TEST_F(PluginLoadTest, MenuImagesThatCannotBeMadeLeaveTheHeadCameraLoaded) {
  plugin.attach();
  // This fault strikes in the texture step, after all twelve load patches have succeeded, so
  // loaded stays true while texturesCreated stays false.
  host.failNextPatchAt(vc::kBmpStreamType);
  host.startGame();
  EXPECT_TRUE(plugin.loaded);
  EXPECT_FALSE(plugin.texturesCreated);
  EXPECT_NE(fileText(readFile("povcam.log")).find("povcam: the settings menu could not be set up: simulated fault"),
            std::string::npos);
  // A rel32 call to kCameraUpdate would hold kCameraUpdate - (site + 5), so a different dword
  // means the camera update call still points elsewhere.
  EXPECT_NE(host.readDword(vc::kCameraUpdateSite + 1), vc::kCameraUpdate - (vc::kCameraUpdateSite + 5));
}

}  // namespace
}  // namespace povcam
