/*
 * Drives the simulated game through the fixture's memory writes and frames() to check when the
 * head camera switches on and off, and what it leaves behind. The tests cover every patched code
 * byte and the two look floats being restored, suspensions that resume, the stop byte that does
 * not, the vehicle toggle through the view float, frame timing, the choice of sub-mode, the look
 * restarting on vehicle changes, the aim wrapper and the special-test dword. The checks read the
 * plugin's headCamera fields and the bytes of the simulated image.
 */
#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "src/headcam.h"

namespace povcam {
namespace {

// The whole read-only region is copied, so a comparison catches a byte left changed anywhere in
// it, not only at the listed patch sites.
std::vector<std::uint8_t> codeBytes(SimHost& host) {
  const simgame::Region code = simgame::kReadOnlyRegion;
  const std::uint8_t* begin = host.image().data(code.begin, code.end - code.begin);
  return std::vector<std::uint8_t>(begin, begin + (code.end - code.begin));
}

// Reads what the image holds now at the patch's address, exactly patch.length bytes.
std::vector<std::uint8_t> bytesAt(const SimHost& host, const vc::CodePatch& patch) {
  std::vector<std::uint8_t> bytes(patch.length);
  host.readBytes(patch.address, bytes);
  return bytes;
}

// Only the first patch.length bytes of the on array are compared.
std::vector<std::uint8_t> onBytes(const vc::CodePatch& patch) {
  return std::vector<std::uint8_t>(patch.on.begin(), patch.on.begin() + patch.length);
}

class ActivationTest : public test::GameFixture {
 protected:
  // In these tests, writing 1 to the on-foot view word switches the camera on at the next frame
  // and writing 0 switches it off.
  void onFootView(std::uint16_t value) { host.writeWord(vc::kCamera + vc::camera::kOnFootView, value); }
};

TEST_F(ActivationTest, SwitchingOnAndOffRestoresEveryPatchedByteAndTheTwoFloats) {
  frames(1);
  // The code as the game has it once the plugin is loaded: the aim wrapper's
  // dwords are back to theirs after every frame.
  const std::vector<std::uint8_t> loadedCode = codeBytes(host);
  const float floatA = host.readFloat(vc::kLookFloatA);
  const float floatB = host.readFloat(vc::kLookFloatB);

  // A second round checks that switching on again reapplies the patches and that switching off
  // again restores the same loaded code and floats.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    onFootView(1);
    frames(1);
    ASSERT_EQ(plugin.headCamera.cameraActive, 1);
    for (const vc::CodePatch& patch : vc::kHeadCameraPatches) {
      EXPECT_EQ(bytesAt(host, patch), onBytes(patch)) << SimHost::hex(patch.address);
    }
    for (const vc::CodePatch& patch : vc::kLookPatches) {
      EXPECT_EQ(bytesAt(host, patch), onBytes(patch)) << "look patch on while looking around on foot";
    }
    // While the camera is on, both look floats read 0.5; switching off must bring back the values
    // saved before.
    EXPECT_EQ(host.readFloat(vc::kLookFloatA), 0.5f);
    EXPECT_EQ(host.readFloat(vc::kLookFloatB), 0.5f);

    // Look around, look behind, then switch off.
    setMouseMove(-30.0f, 10.0f);
    frames(5);
    setPad(vc::kPadLookBehind, 1);
    frames(3);
    setPad(vc::kPadLookBehind, 0);
    setMouseMove(0.0f, 0.0f);
    onFootView(0);
    frames(1);
    ASSERT_EQ(plugin.headCamera.cameraActive, 0);
    // The whole region is compared, so any stray byte fails the check, not only bytes from the
    // listed tables.
    EXPECT_TRUE(codeBytes(host) == loadedCode) << "a code byte was left patched";
    EXPECT_EQ(host.readFloat(vc::kLookFloatA), floatA);
    EXPECT_EQ(host.readFloat(vc::kLookFloatB), floatB);
    EXPECT_EQ(plugin.headCamera.aimBlend, 0.0f);
    // After switching off on foot, the vehicle view float reads 2.
    EXPECT_EQ(cameraFloat(vc::camera::kVehicleView), 2.0f);
  }
}

TEST_F(ActivationTest, TheFloatsAreSavedOnlyTheFirstTime) {
  const float floatA = host.readFloat(vc::kLookFloatA);
  onFootView(1);
  frames(1);
  onFootView(0);
  frames(1);
  // The game changes the float while the camera is off; the next switch-on
  // keeps the first saved value, and switching off restores that.
  host.writeFloat(vc::kLookFloatA, 0.9f);
  onFootView(1);
  frames(1);
  onFootView(0);
  frames(1);
  EXPECT_EQ(host.readFloat(vc::kLookFloatA), floatA);
}

TEST_F(ActivationTest, SuspensionsSwitchOffAndResumeWhenTheyEnd) {
  struct Suspension {
    const char* what;
    std::function<void(SimHost&, bool)> set;
  };
  // Each suspension built here writes its mode word while on, and 4 while off; 4 is also the mode
  // word the sub-mode cases use when nothing special is going on.
  auto modeWord = [](std::uint16_t mode) {
    return [mode](SimHost& h, bool on) { h.writeWord(vc::kCamera + vc::camera::kModeWord, on ? mode : 4); };
  };
  const Suspension suspensions[] = {
      {"halt byte", [](SimHost& h, bool on) { h.writeByte(vc::kHaltByte, on ? 1 : 0); }},
      {"camera byte zero",
       [](SimHost& h, bool on) { h.writeByte(vc::kCamera + vc::camera::kEnabledByte, on ? 0 : 1); }},
      {"player dword", [](SimHost& h, bool on) { h.writeDword(vc::kPlayerDwords, on ? 7 : 0); }},
      {"mode 7", modeWord(7)},
      {"mode 29", modeWord(29)},
      {"mode 32", modeWord(32)},
      {"mode 34", modeWord(34)},
      {"mode 45", modeWord(45)},
      {"mode 46", modeWord(46)},
  };
  for (const Suspension& s : suspensions) {
    SCOPED_TRACE(s.what);
    onFootView(1);
    frames(1);
    ASSERT_EQ(plugin.headCamera.cameraActive, 1);
    s.set(host, true);
    // Two frames run after the suspension starts. By then the camera must be off, with
    // resumePending set and the first patch back to its off bytes.
    frames(2);
    EXPECT_EQ(plugin.headCamera.cameraActive, 0);
    EXPECT_EQ(plugin.headCamera.resumePending, 1);
    EXPECT_EQ(bytesAt(host, vc::kHeadCameraPatches[0])[0], vc::kHeadCameraPatches[0].off[0]);
    // Ending the suspension brings the camera back on within one frame and clears resumePending.
    s.set(host, false);
    frames(1);
    EXPECT_EQ(plugin.headCamera.cameraActive, 1) << "back on when the suspension ends";
    EXPECT_EQ(plugin.headCamera.resumePending, 0);

    // A suspension that starts and ends while the camera is off leaves it off.
    onFootView(0);
    frames(1);
    ASSERT_EQ(plugin.headCamera.cameraActive, 0);
    // With the camera already off, a suspension must not set resumePending, so the camera stays
    // off after the suspension ends.
    s.set(host, true);
    frames(1);
    s.set(host, false);
    frames(1);
    EXPECT_EQ(plugin.headCamera.cameraActive, 0);
  }
}

TEST_F(ActivationTest, TheStopByteSwitchesOffWithoutResuming) {
  onFootView(1);
  frames(1);
  host.writeByte(vc::kStopByte, 1);
  frames(1);
  // Unlike the suspensions, the stop byte leaves resumePending at 0 and writes 1 into the vehicle
  // view float.
  EXPECT_EQ(plugin.headCamera.cameraActive, 0);
  EXPECT_EQ(plugin.headCamera.resumePending, 0);
  EXPECT_EQ(cameraFloat(vc::camera::kVehicleView), 1.0f);
  host.writeByte(vc::kStopByte, 0);
  // Clearing the stop byte while the view word is 0 must not switch the camera back on.
  onFootView(0);
  frames(2);
  EXPECT_EQ(plugin.headCamera.cameraActive, 0);
}

TEST_F(ActivationTest, InAVehicleTheViewFloatAtZeroToggles) {
  simgame::setInVehicle(host, true);
  frames(2);
  EXPECT_EQ(plugin.headCamera.cameraActive, 0) << "a non-zero view float toggles nothing";
  // In a vehicle, the toggle is the view float reaching zero. Switching on selects sub-mode 3 and
  // rewrites the view and zoom floats to 1 and 3, so the float no longer reads zero on the next
  // frames.
  host.writeFloat(vc::kCamera + vc::camera::kVehicleView, 0.0f);
  frames(1);
  EXPECT_EQ(plugin.headCamera.cameraActive, 1);
  EXPECT_EQ(plugin.headCamera.cameraMode, 3);
  EXPECT_EQ(cameraFloat(vc::camera::kVehicleView), 1.0f);
  EXPECT_EQ(cameraFloat(vc::camera::kVehicleZoom), 3.0f);
  frames(3);
  EXPECT_EQ(plugin.headCamera.cameraActive, 1);
  // Only the upper half counts: a tiny float is zero there.
  host.writeDword(vc::kCamera + vc::camera::kVehicleView, 0x00001234);
  frames(1);
  EXPECT_EQ(plugin.headCamera.cameraActive, 0);
  // Switching off in a vehicle writes 5 into the view float and 1 into the zoom float.
  EXPECT_EQ(cameraFloat(vc::camera::kVehicleView), 5.0f);
  EXPECT_EQ(cameraFloat(vc::camera::kVehicleZoom), 1.0f);
}

TEST_F(ActivationTest, FrameTimeStartsAtZeroAndFollowsTheClock) {
  setFrameMs(25);
  onFootView(1);
  host.runFrame();
  // The first frame has no earlier clock reading to subtract, so it reports 0 ms.
  EXPECT_EQ(plugin.headCamera.frameMs, 0) << "the first frame";
  host.runFrame();
  EXPECT_EQ(plugin.headCamera.frameMs, 25);
  // With a fractional step, the differences between rounded clock readings alternate between 16
  // and 17, as the traced values below show.
  setFrameMs(16.5);
  frames(2);
  EXPECT_EQ(plugin.headCamera.frameMs, 16);  // clock 100041.5 -> 100042, then 100058
  host.runFrame();
  EXPECT_EQ(plugin.headCamera.frameMs, 17);  // 100074.5 -> 100075
}

// Each field is one input that the loop below writes into the simulated game, and expected is the
// sub-mode chooseSubMode must pick.
struct ModeCase {
  const char* what;
  bool inVehicle;
  std::uint8_t activeByte;
  std::uint32_t state;
  const char* animation;
  bool pedTest;
  std::uint8_t flags;
  std::uint32_t weapon;
  std::uint16_t aimWord;
  std::uint16_t modeWord;
  std::uint8_t expected;
};

TEST_F(ActivationTest, SubModeChoice) {
  // From the table: idle animations give 1, movement or any special condition gives 2, driving
  // gives 3, and states 12, 24, 36 and 57, a false ped test or a zero character byte give 4.
  // Camera mode 8 turns state 12 into 2.
  const ModeCase cases[] = {
      {"standing idle", false, 1, 1, "IDLE_stance", true, 0, 0, 0, 4, 1},
      {"every idle animation counts", false, 1, 1, "HIT_behind", true, 0, 0, 0, 4, 1},
      {"idle names are case-sensitive", false, 1, 1, "idle_stance", true, 0, 0, 0, 4, 2},
      {"walking", false, 1, 1, "WALK_player", true, 0, 0, 0, 4, 2},
      {"special: flags bit 7", false, 1, 1, "IDLE_stance", true, 0x80, 0, 0, 4, 2},
      {"special: on fire", false, 1, 1, "FLAME_fire", true, 0, 0, 0, 4, 2},
      {"special: camera mode 8", false, 1, 1, "IDLE_stance", true, 0, 0, 0, 8, 2},
      {"special: weapon 33 aimed", false, 1, 1, "IDLE_stance", true, 0, 33, 1, 4, 2},
      {"special: weapon 31 aimed", false, 1, 1, "IDLE_stance", true, 0, 31, 1, 4, 2},
      {"weapon 33 not aimed", false, 1, 1, "IDLE_stance", true, 0, 33, 0, 4, 1},
      {"weapon 32 aimed", false, 1, 1, "IDLE_stance", true, 0, 32, 1, 4, 1},
      {"state 36", false, 1, 36, "IDLE_stance", true, 0, 0, 0, 4, 4},
      {"state 24", false, 1, 24, "IDLE_stance", true, 0, 0, 0, 4, 4},
      {"state 12", false, 1, 12, "IDLE_stance", true, 0, 0, 0, 4, 4},
      {"state 12 in camera mode 8", false, 1, 12, "IDLE_stance", true, 0, 0, 0, 8, 2},
      {"the ped test false", false, 1, 1, "IDLE_stance", false, 0, 0, 0, 4, 4},
      {"character byte zero", false, 0, 1, "IDLE_stance", true, 0, 0, 0, 4, 4},
      {"driving", true, 1, 50, "CAR_sit", true, 0, 0, 0, 4, 3},
      {"crawling out", true, 1, 50, "CAR_crawloutRHS", true, 0, 0, 0, 4, 4},
      {"vehicle, state 12", true, 1, 12, "CAR_sit", true, 0, 0, 0, 4, 4},
      {"vehicle, state 57", true, 1, 57, "CAR_sit", true, 0, 0, 0, 4, 4},
      {"vehicle, character byte zero", true, 0, 50, "CAR_sit", true, 0, 0, 0, 4, 4},
  };
  const HostAddr character = simgame::kCharacter;
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    simgame::setInVehicle(host, c.inVehicle);
    host.writeByte(character + vc::ped::kActiveByte, c.activeByte);
    host.writeDword(character + vc::ped::kState, c.state);
    simgame::setAnimation(host, c.animation);
    host.game().pedTest = c.pedTest;
    host.writeByte(character + vc::ped::kFlags, c.flags);
    simgame::setWeapon(host, c.weapon);
    setPad(vc::kPadAim, c.aimWord);
    host.writeWord(vc::kCamera + vc::camera::kModeWord, c.modeWord);
    // cameraActive is set by hand, so chooseSubMode sees an active camera without a frame running
    // the switching logic.
    plugin.headCamera.cameraActive = 1;
    chooseSubMode(plugin);
    EXPECT_EQ(plugin.headCamera.cameraMode, c.expected);
  }
}

TEST_F(ActivationTest, EnteringAndLeavingAVehicleRedoesTheStartOfTheLook) {
  onFootView(1);
  frames(1);
  // Under default settings each frame of dx -40 adds 4 degrees to the yaw, so three frames give
  // 12.
  setMouseMove(-40.0f, 0.0f);
  frames(3);
  ASSERT_EQ(plugin.headCamera.cameraMode, 1);
  EXPECT_FLOAT_EQ(plugin.headCamera.footLook.yaw, 12.0f);

  simgame::setInVehicle(host, true);
  frames(1);
  EXPECT_EQ(plugin.headCamera.cameraMode, 3);
  // On entering the vehicle the sub-mode becomes 3, and previousMode keeps the on-foot sub-mode 1.
  EXPECT_EQ(plugin.headCamera.previousMode, 1);
  // Started over (yaw 0) at this update, then turned by this frame's mouse.
  EXPECT_FLOAT_EQ(plugin.headCamera.vehicleLook.yaw, 4.0f);
  frames(2);
  EXPECT_FLOAT_EQ(plugin.headCamera.vehicleLook.yaw, 12.0f);

  setMouseMove(0.0f, 0.0f);
  simgame::setInVehicle(host, false);
  frames(1);
  EXPECT_EQ(plugin.headCamera.cameraMode, 1);
  // Leaving the vehicle restarts the on-foot look, so the yaw equals the body heading instead of
  // the 12 degrees held before.
  EXPECT_FLOAT_EQ(plugin.headCamera.footLook.yaw, plugin.headCamera.bodyHeading) << "looking along the body again";
}

TEST_F(ActivationTest, AimWrapperPatchValuesWhileOnWithAFirearm) {
  struct Case {
    const char* what;
    std::uint32_t weapon;
    std::uint16_t fire;
    std::uint16_t aimWord;
    bool inVehicle;
    std::uint32_t aimState;
    bool takes;
  };
  // Only weapons 17, 27 and 33 take the wrapper, and only when fire is held, the aim word is not
  // 255 and the aim state is not 5.
  const Case cases[] = {
      {"pistol", 17, 1, 0, false, 0, true},       {"rifle", 27, 1, 0, false, 0, true},
      {"weapon 33", 33, 1, 0, false, 0, true},    {"weapon 28", 28, 1, 0, false, 0, false},
      {"weapon 29", 29, 1, 0, false, 0, false},   {"weapon 30", 30, 1, 0, false, 0, false},
      {"melee", 4, 1, 0, false, 0, false},        {"weapon 34", 34, 1, 0, false, 0, false},
      {"not firing", 17, 0, 0, false, 0, false},  {"aim word 255", 17, 1, 255, false, 0, false},
      {"aim state 5", 17, 1, 0, false, 5, false},
  };
  onFootView(1);
  frames(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint32_t aimCodeAtCall = 0;
    std::uint16_t aimWordAtCall = 0;
    // This replaces the game's aim routine, so the aim code dword and the pad's aim word are
    // captured as they are while the call runs.
    host.defineRoutine(vc::kPedAimProcess, {CallConv::Thiscall, 1,
                                            [&](std::span<const HostWord>) -> HostWord {
                                              aimCodeAtCall = host.readDword(vc::kAimCodeDword);
                                              aimWordAtCall = host.readWord(vc::kPad + vc::kPadAim);
                                              return 0;
                                            },
                                            nullptr});
    simgame::setWeapon(host, c.weapon);
    setPad(vc::kPadFire, c.fire);
    setPad(vc::kPadAim, c.aimWord);
    host.writeDword(simgame::kCharacter + vc::ped::kAimState, c.aimState);
    frames(1);
    EXPECT_EQ(aimCodeAtCall, c.takes ? vc::kAimCodeFirstPerson : vc::kAimCodeNormal);
    // When the wrapper takes effect, the routine sees the first-person code and an aim word of
    // 254; otherwise it sees the game's own values.
    EXPECT_EQ(aimWordAtCall, c.takes ? 254 : c.aimWord);
    EXPECT_EQ(plugin.headCamera.aimFlag, c.takes);
    EXPECT_EQ(host.readDword(vc::kAimCodeDword), vc::kAimCodeNormal) << "restored after the call";
    // Releasing the aim: the host's release routine when the aim word is 0.
    setPad(vc::kPadFire, 0);
    setPad(vc::kPadAim, 0);
    const std::size_t releases = host.callCount(vc::kAimRelease);
    frames(1);
    // Letting go of the inputs calls the release routine exactly once, and only in the cases where
    // the wrapper took effect.
    EXPECT_EQ(host.callCount(vc::kAimRelease), releases + (c.takes ? 1u : 0u));
    EXPECT_FALSE(plugin.headCamera.aimFlag);
  }
}

TEST_F(ActivationTest, SpecialTestDecidesTheDwordWrittenWhileOn) {
  onFootView(1);
  frames(1);
  // While the camera is on, the dword holds the false code when nothing special is going on, and
  // the true code once the fire animation plays.
  EXPECT_EQ(host.readDword(vc::kSpecialCodeDword), vc::kSpecialCodeFalse) << "standing, nothing special";
  simgame::setAnimation(host, "FLAME_fire");
  frames(1);
  EXPECT_EQ(host.readDword(vc::kSpecialCodeDword), vc::kSpecialCodeTrue);
  simgame::setAnimation(host, "IDLE_stance");
  onFootView(0);
  frames(1);
  EXPECT_EQ(host.readDword(vc::kSpecialCodeDword), vc::kSpecialCodeTrue) << "always while off";
}

}  // namespace
}  // namespace povcam
