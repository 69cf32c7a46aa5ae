#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "host/sim_host.h"
#include "host/vc10_addresses.h"
#include "src/plugin.h"
#include "temp_dir.h"

namespace povcam {
namespace {

HostAddr callTarget(const SimHost::PatchRecord& patch) {
    EXPECT_EQ(patch.bytes.size(), 5u);
    EXPECT_EQ(patch.bytes.at(0), 0xE8) << SimHost::hex(patch.address);
    return patch.address + 5 + loadLe32(&patch.bytes.at(1));
}

HostAddr slotValue(const SimHost::PatchRecord& patch) {
    EXPECT_EQ(patch.bytes.size(), 4u);
    return loadLe32(patch.bytes.data());
}

bool isPluginRoutine(HostAddr address) { return address >= SimHost::kPluginRoutineBase && address < 0x20000000; }

class PluginLoadTest : public test::TempDirTest {
protected:
    SimHost host;
    Plugin plugin{host};
};

TEST_F(PluginLoadTest, LoadPatchesSlotsThenCallSitesInOrder) {
    plugin.load();
    const auto& log = host.patchLog();
    const std::vector<HostAddr> expectedAddresses{0x691BDC, 0x691D14, 0x691DA8, 0x69275C, 0x694DA0,
                                                  0x53739F, 0x53F949, 0x53F437, 0x53F590, 0x53F63B,
                                                  0x46C7A3};
    ASSERT_EQ(log.size(), expectedAddresses.size());
    for (std::size_t i = 0; i < log.size(); ++i) EXPECT_EQ(log[i].address, expectedAddresses[i]) << i;

    // One pre-render routine in all five slots.
    const HostAddr preRender = slotValue(log[0]);
    EXPECT_TRUE(isPluginRoutine(preRender));
    for (std::size_t i = 1; i < 5; ++i) EXPECT_EQ(slotValue(log[i]), preRender);

    // Aim, capture, one shared substitution routine, camera update: all distinct.
    const HostAddr aim = callTarget(log[5]);
    const HostAddr capture = callTarget(log[6]);
    const HostAddr substitute = callTarget(log[7]);
    EXPECT_EQ(callTarget(log[8]), substitute);
    EXPECT_EQ(callTarget(log[9]), substitute);
    const HostAddr camera = callTarget(log[10]);
    const std::set<HostAddr> distinct{preRender, aim, capture, substitute, camera};
    EXPECT_EQ(distinct.size(), 5u);
    for (HostAddr routine : distinct) EXPECT_TRUE(isPluginRoutine(routine)) << SimHost::hex(routine);

    // The memory holds what the log says.
    for (const auto& patch : log) {
        std::vector<std::uint8_t> now(patch.bytes.size());
        host.readBytes(patch.address, now);
        EXPECT_EQ(now, patch.bytes) << SimHost::hex(patch.address);
    }
}

TEST_F(PluginLoadTest, TextureCreatorInstallsItsHooksOnce) {
    plugin.load();
    const std::size_t afterLoad = host.patchLog().size();
    EXPECT_FALSE(plugin.texturesCreated);

    host.startGame();
    ASSERT_EQ(host.patchLog().size(), afterLoad + 3);
    const std::vector<HostAddr> sites{vc::kMouseCaptureSite, vc::kFrameSite, vc::kFontSpriteSite};
    std::set<HostAddr> targets;
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const auto& patch = host.patchLog()[afterLoad + i];
        EXPECT_EQ(patch.address, sites[i]);
        targets.insert(callTarget(patch));
    }
    EXPECT_EQ(targets.size(), 3u);
    for (HostAddr target : targets) EXPECT_TRUE(isPluginRoutine(target));
    EXPECT_TRUE(plugin.texturesCreated);

    // Later runs of the event change nothing.
    const std::vector<std::uint8_t> frameCall = host.patchLog()[afterLoad + 1].bytes;
    host.runTextureSetup();
    host.runTextureSetup();
    EXPECT_EQ(host.patchLog().size(), afterLoad + 3);
    std::vector<std::uint8_t> now(5);
    host.readBytes(vc::kFrameSite, now);
    EXPECT_EQ(now, frameCall);
}

TEST_F(PluginLoadTest, NothingIsReadFromDiskBeforeTheFirstFrame) {
    std::vector<std::uint8_t> file(1320, 0x3C);
    writeFile("povcam.cfg", file);

    plugin.load();
    host.startGame();
    Settings zero{};
    EXPECT_EQ(std::memcmp(&plugin.settings, &zero, sizeof zero), 0) << "settings were read at load";
    EXPECT_EQ(plugin.menuOpen, 0);

    host.runFrame();
    EXPECT_EQ(std::memcmp(&plugin.settings, file.data(), file.size()), 0);
    EXPECT_EQ(readFile("povcam.cfg"), file);
}

TEST_F(PluginLoadTest, FrameSiteRunsTheGameOnlyUntilTheTexturesExist) {
    plugin.load();
    host.callThroughSite(vc::kFrameSite, CallConv::Cdecl, {});
    EXPECT_EQ(host.callCount(vc::kFrameRender), 1u);
    EXPECT_FALSE(std::filesystem::exists("povcam.cfg"));

    host.startGame();
    host.callThroughSite(vc::kFrameSite, CallConv::Cdecl, {});
    EXPECT_EQ(host.callCount(vc::kFrameRender), 2u);
    EXPECT_TRUE(std::filesystem::exists("povcam.cfg"));
}

TEST_F(PluginLoadTest, LookBehindTwistsAreQuarterTurnsAboutX) {
    plugin.load();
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

}  // namespace
}  // namespace povcam
