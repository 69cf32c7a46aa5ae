/*
 * Drives the head camera plugin inside a simulated game and checks where it places the view and
 * the body. Each test enters a sub-mode through the fixture (standing, walking, in a vehicle),
 * scripts mouse or pad input and runs frames on the host. It then reads both the plugin's
 * HeadCameraState and the host's camera, bone and render-camera memory, so the plugin's angles and
 * what the game would draw are checked against each other. Settings written with writeSettings are
 * used only after a frame runs. Many cases end by switching the view off in host memory and
 * running a frame, so the next case starts from the game's own camera.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game_fixture.h"
#include "simgame/skeleton.h"
#include "src/placement.h"
#include "src/pose_presets.h"

namespace povcam {
namespace {

class PlacementTest : public test::GameFixture {
 protected:
  // Degrees above the horizontal of the camera's view.
  float cameraElevation() const { return std::asin(std::clamp(cameraForward()[2], -1.0f, 1.0f)) * 57.2957795f; }

  // World position of one of the player's bones: the position row of its matrix, found through the
  // plugin.
  Vec3f bonePosition(std::uint32_t node) {
    return readVec3(host, boneMatrix(plugin, host.player(), node) + kMatrixPosition);
  }

  // Eye position as the game holds it: the position row of the game camera's matrix.
  Vec3f eye() const { return readVec3(host, vc::kCamera + vc::camera::kMatrix + kMatrixPosition); }
};

TEST_F(PlacementTest, StandingTheHeadNeverPointsMoreThan70DegreesFromTheBody) {
  headCameraOnFoot();
  frames(1);  // the settings file now exists: mouse look at 0.1 degree per unit
  ASSERT_EQ(plugin.headCamera.cameraMode, 1);
  struct Sweep {
    float dx;
    int frames;
  };
  // At 0.1 degree per unit, dx -7 moves the look +0.7 degrees a frame, 21 over 30 frames. -50 for
  // 40 frames drives the head to its 70 degree limit and then drags the body. The large and tiny
  // steps check the clamp on both sides and while crossing back.
  for (const Sweep& sweep :
       {Sweep{-7, 30}, Sweep{-50, 40}, Sweep{13, 80}, Sweep{90, 30}, Sweep{-300, 10}, Sweep{2, 100}, Sweep{-1, 5}}) {
    SCOPED_TRACE(sweep.dx);
    setMouseMove(sweep.dx, 0.0f);
    for (int i = 0; i < sweep.frames; ++i) {
      const float bodyBefore = plugin.headCamera.bodyHeading;
      const float yawBefore = plugin.headCamera.footLook.yaw;
      host.runFrame();
      const HeadCameraState& s = plugin.headCamera;
      // The plugin's own angles: the look may be at most 70 degrees from the body heading, with a
      // thousandth of slack for rounding.
      ASSERT_LE(std::fabs(angleBetween(s.footLook.yaw, s.bodyHeading)), 70.001f);
      // The same in the game: the camera against the character's matrix.
      const float apart = angleBetween(headingOf(cameraForward()), headingOf(characterForward()));
      ASSERT_LE(std::fabs(apart), 70.01f);
      // Head and camera turn together; once the head is at its limit the
      // body turns by the whole mouse step, every frame.
      const float step = -sweep.dx * 0.1f;
      EXPECT_NEAR(angleBetween(s.footLook.yaw, yawBefore), step, 1e-3f);
      // The body must take the full step only when the head already sat at the limit and this step
      // pushes further the same way; a step back toward the body leaves it still.
      if (std::fabs(angleBetween(yawBefore, bodyBefore)) > 69.999f &&
          (angleBetween(yawBefore, bodyBefore) > 0) == (step > 0)) {
        EXPECT_NEAR(angleBetween(s.bodyHeading, bodyBefore), step, 1e-3f);
      }
    }
  }
}

TEST_F(PlacementTest, PitchStopsAtPlusAndMinus70InEverySubMode) {
  struct Mode {
    const char* what;
    std::function<void()> enter;
    std::uint8_t mode;
    const LookAngles& (*look)(const HeadCameraState&);
  };
  // Each entry pairs a way in with the expected sub-mode number and the LookAngles set that
  // sub-mode steers: footLook on foot, vehicleLook when driving.
  const Mode modes[] = {
      {"standing", [&] { headCameraOnFoot(); }, 1,
       [](const HeadCameraState& s) -> const LookAngles& { return s.footLook; }},
      {"walking",
       [&] {
         simgame::setAnimation(host, "WALK_player");
         headCameraOnFoot();
       },
       2, [](const HeadCameraState& s) -> const LookAngles& { return s.footLook; }},
      {"driving", [&] { headCameraInVehicle(); }, 3,
       [](const HeadCameraState& s) -> const LookAngles& { return s.vehicleLook; }},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.what);
    m.enter();
    frames(1);
    // At 0.1 degree per unit, 400 is 40 degrees a frame and saturates at once. The last step, 80,
    // starts at -70 and climbs 8 a frame, 160 over 20 frames, so it checks the upper stop after
    // crossing zero.
    for (float dy : {400.0f, -400.0f, 80.0f}) {
      setMouseMove(0.0f, dy);
      frames(20);
      ASSERT_EQ(plugin.headCamera.cameraMode, m.mode);
      const float limit = dy > 0 ? 70.0f : -70.0f;
      // Exact equality: the stored pitch is clamped to exactly 70, not merely approached.
      EXPECT_EQ(m.look(plugin.headCamera).pitch, limit);
      EXPECT_NEAR(cameraElevation(), limit, 0.05f);
    }
    // Back to the game's own view, and out of the vehicle, so the next mode's enter starts from
    // off.
    setMouseMove(0.0f, 0.0f);
    host.writeWord(vc::kCamera + vc::camera::kOnFootView, 0);
    simgame::setInVehicle(host, false);
    frames(1);
  }
}

TEST_F(PlacementTest, WalkingTheBodyTurnsWithTheMouse) {
  simgame::setAnimation(host, "WALK_player");
  // Mode word set to 2 before entering; the head camera then overwrites it.
  host.writeWord(vc::kCamera + vc::camera::kModeWord, 2);
  headCameraOnFoot();
  EXPECT_EQ(plugin.headCamera.cameraMode, 2);
  EXPECT_EQ(cameraWord(vc::camera::kModeWord), 4) << "the camera mode word is set to 4";
  frames(1);
  setMouseMove(100.0f, 0.0f);
  // dx 100 is -10 degrees a frame. Over 12 frames that gives -120, and because the body follows
  // the look while walking, the body heading, the character matrix and the camera all reach -120.
  frames(12);
  EXPECT_NEAR(angleBetween(plugin.headCamera.bodyHeading, 0.0f), -120.0f, 1e-3f);
  EXPECT_NEAR(angleBetween(headingOf(characterForward()), -120.0f), 0.0f, 0.01f);
  EXPECT_NEAR(angleBetween(headingOf(cameraForward()), -120.0f), 0.0f, 0.01f);
}

TEST_F(PlacementTest, LookingBehindTakes200MillisecondsToBlendAndAsLongToReturn) {
  for (double ms : {25.0, 40.0, 20.0}) {
    SCOPED_TRACE(ms);
    setFrameMs(ms);
    headCameraOnFoot();
    frames(1);
    setMouseMove(-100.0f, 0.0f);
    frames(3);  // head turned 30 degrees to the left of the body
    setMouseMove(0.0f, 0.0f);
    frames(1);
    const float body = plugin.headCamera.bodyHeading;
    // 200 ms split into whole frames: 8 at 25 ms, 5 at 40 ms, 10 at 20 ms.
    const int steps = static_cast<int>(200.0 / ms);

    setPad(vc::kPadLookBehind, 1);
    for (int i = 1; i <= steps; ++i) {
      host.runFrame();
      // The blend rises by 5 per second of frame time. At 25 ms each frame adds 0.125, so frame 8
      // reaches 1.
      EXPECT_NEAR(plugin.headCamera.aimBlend, i * ms * 5.0 / 1000.0, 1e-5) << i;
    }
    EXPECT_EQ(plugin.headCamera.aimBlend, 1.0f) << "fully blended after 200 ms";
    // body was read before the look-behind input, so this measures the view against the held body.
    EXPECT_NEAR(angleBetween(headingOf(cameraForward()), body), -179.0f, 0.05f) << "looking behind";
    EXPECT_NEAR(angleBetween(headingOf(characterForward()), body), 0.0f, 0.01f) << "the body is held";
    // Holding the control longer keeps the blend at 1 rather than overshooting.
    frames(3);
    EXPECT_EQ(plugin.headCamera.aimBlend, 1.0f);

    setPad(vc::kPadLookBehind, 0);
    // Release runs the same ramp backwards, one step per frame down to 0.
    for (int i = steps - 1; i >= 0; --i) {
      host.runFrame();
      EXPECT_NEAR(plugin.headCamera.aimBlend, i * ms * 5.0 / 1000.0, 1e-5) << i;
    }
    EXPECT_EQ(plugin.headCamera.aimBlend, 0.0f) << "returned after another 200 ms";
    // One more frame, so the camera is rebuilt from the zero blend before it is compared with
    // footLook.yaw.
    host.runFrame();
    EXPECT_NEAR(angleBetween(headingOf(cameraForward()), plugin.headCamera.footLook.yaw), 0.0f, 0.05f)
        << "plain look again";

    // Switches the on-foot view off, so the next frame length starts from a fresh entry.
    host.writeWord(vc::kCamera + vc::camera::kOnFootView, 0);
    frames(1);
  }
}

TEST_F(PlacementTest, InAVehicleTheLookControlsSwingTheViewAt720DegreesPerSecond) {
  setFrameMs(10);  // 7.2 degrees a frame
  headCameraInVehicle();
  frames(1);
  // Row 1 of the vehicle matrix gives the vehicle's heading, the reference for the swung view.
  const float vehicleHeading = headingOf(readRows(host, simgame::kVehicle + vc::vehicle::kMatrix)[1]);
  struct Control {
    HostAddr pad;
    float target;
  };
  for (const Control& control : {Control{vc::kPadLookLeft, 90.0f}, Control{vc::kPadLookRight, -90.0f}}) {
    SCOPED_TRACE(control.target);
    setPad(control.pad, 1);
    // 90 / 7.2 = 12.5, so frame 13 reaches the 90 degree stop and frame 14 checks that it holds.
    // aimBlend stays at 0.5 throughout the swing.
    for (int i = 1; i <= 14; ++i) {
      host.runFrame();
      const float expected = std::min(7.2f * static_cast<float>(i), 90.0f) * (control.target > 0 ? 1.0f : -1.0f);
      EXPECT_NEAR(plugin.headCamera.vehicleLook.yaw, expected, 1e-3f) << i;
      EXPECT_EQ(plugin.headCamera.aimBlend, 0.5f);
    }
    EXPECT_NEAR(angleBetween(headingOf(cameraForward()), vehicleHeading), control.target, 0.05f);

    setPad(control.pad, 0);
    float previous = plugin.headCamera.vehicleLook.yaw;
    // Released, the view swings back at the same rate: 12 frames take 90 down to 3.6, and the next
    // frame clamps it to exactly 0 with the blend back at 0.
    for (int i = 1; i <= 12; ++i) {
      host.runFrame();
      EXPECT_NEAR(std::fabs(previous) - std::fabs(plugin.headCamera.vehicleLook.yaw), 7.2f, 1e-3f) << i;
      previous = plugin.headCamera.vehicleLook.yaw;
    }
    host.runFrame();
    EXPECT_EQ(plugin.headCamera.vehicleLook.yaw, 0.0f) << "back ahead";
    EXPECT_EQ(plugin.headCamera.aimBlend, 0.0f);
    EXPECT_NEAR(angleBetween(headingOf(cameraForward()), vehicleHeading), 0.0f, 0.05f);
  }
}

TEST_F(PlacementTest, OpenVehiclesKeepMouseLookWithin90Degrees) {
  // For kinds 3 and 5 the look-left control does not swing the view, and aimBlend stays 0.
  for (std::int32_t kind : {3, 5}) {
    SCOPED_TRACE(kind);
    headCameraInVehicle(132, kind);
    frames(1);
    setPad(vc::kPadLookLeft, 1);
    setMouseMove(-100.0f, 0.0f);
    // -100 units are 10 degrees a frame, 150 over 15 frames, which the mouse clamp holds at 90.
    frames(15);
    EXPECT_EQ(plugin.headCamera.vehicleLook.yaw, 90.0f) << "no swing, the mouse stops at 90";
    EXPECT_EQ(plugin.headCamera.aimBlend, 0.0f);
    setPad(vc::kPadLookLeft, 0);
    setMouseMove(0.0f, 0.0f);
    // Zeroing the vehicle view float turns the head camera off, as the check on cameraActive
    // confirms.
    host.writeFloat(vc::kCamera + vc::camera::kVehicleView, 0.0f);
    frames(1);
    ASSERT_EQ(plugin.headCamera.cameraActive, 0);
  }
}

TEST_F(PlacementTest, FieldOfViewAndNearClipAreAppliedUnchanged) {
  writeSettings([](Settings& s) {
    s.fieldOfView = 120.0f;
    s.nearClipOnFoot = 0.01f;
    s.nearClipInVehicle = 0.07f;
  });
  frames(1);
  headCameraOnFoot();
  // Read once and reused after entering the vehicle, where the in-vehicle near clip lands on the
  // same render camera.
  const HostAddr renderCamera = host.readPointer(vc::kCamera + vc::camera::kRenderCamera);
  // The lens goes unscaled to both the global field of view and the camera's own.
  EXPECT_EQ(host.readFloat(vc::kFieldOfView), 120.0f);
  EXPECT_EQ(cameraFloat(vc::camera::kFieldOfView), 120.0f);
  EXPECT_EQ(host.readFloat(renderCamera + vc::kRenderCameraNear), 0.01f);

  host.writeWord(vc::kCamera + vc::camera::kOnFootView, 0);
  frames(1);
  EXPECT_EQ(host.readFloat(vc::kFieldOfView), 70.0f) << "the game's own lens once off";
  headCameraInVehicle();
  EXPECT_EQ(host.readFloat(vc::kFieldOfView), 120.0f);
  EXPECT_EQ(host.readFloat(renderCamera + vc::kRenderCameraNear), 0.07f);
}

TEST_F(PlacementTest, OrientHeadTurnsTheHeadToTheCameraForSeveralNeckOrientations) {
  frames(1);
  // Marks the camera active by hand, without entering a sub-mode, so that orientHead can be called
  // directly.
  plugin.headCamera.cameraActive = 1;
  // Key frame 3's rotation is overwritten with each entry of necks before orientHead runs.
  const HostAddr spine = boneKeyFrame(plugin, host.player(), 3) + vc::anim::kKeyRotation;
  const HostAddr frame = cameraFrameAddress(plugin);
  // Unit quaternion for a rotation about the normalised axis: (1,0,0,40) has a half angle of 20
  // degrees, giving (sin 20°, 0, 0, cos 20°).
  auto axisAngle = [](float x, float y, float z, float degrees) {
    const float h = degrees * 0.5f * kRadiansPerDegree;
    const float n = std::sqrt(x * x + y * y + z * z);
    return Quat{x / n * std::sin(h), y / n * std::sin(h), z / n * std::sin(h), std::cos(h)};
  };
  const Quat necks[] = {Quat{}, axisAngle(1, 0, 0, 40), axisAngle(0, 0, 1, 35), axisAngle(0, 1, 0, -50),
                        axisAngle(1, 2, -1, 75)};
  const std::array<float, 2> looks[] = {{0, 0}, {30, 45}, {-60, -100}, {10, 170}};
  for (const Quat& neck : necks) {
    for (const auto& look : looks) {
      SCOPED_TRACE(testing::Message() << neck.x << "," << neck.y << "," << neck.z << " look " << look[0] << ","
                                      << look[1]);
      writeQuat(host, spine, neck);
      // The host routine rotates the camera frame by the look's two angles, passed in radians as
      // bit-cast words, with the middle angle zero.
      host.call(CallConv::Thiscall, vc::kMatrixRotate,
                {frame, wordFromFloat(look[0] * kRadiansPerDegree), 0, wordFromFloat(look[1] * kRadiansPerDegree)});
      orientHead(plugin);
      const Rows3 head = readRows(host, computeHeadFrame(plugin));
      const Rows3 camera = readRows(host, frame);
      for (int r = 0; r < 3; ++r) {
        // For every neck rotation, the head frame computed from the new pose must match the camera
        // frame to 1e-4 in every entry.
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(head[r][c], camera[r][c], 1e-4f) << r << "," << c;
      }
    }
  }
}

TEST_F(PlacementTest, OrientHeadSurvivesASingularNeck) {
  frames(1);
  // A game whose skeleton update leaves the neck's matrix flat.
  host.defineRoutine(vc::kSkeletonUpdate, {CallConv::Thiscall, 1,
                                           [&](std::span<const HostWord>) -> HostWord {
                                             const HostAddr neck = boneMatrix(plugin, host.player(), vc::node::kNeck);
                                             writeRows(host, neck, Rows3{{{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}});
                                             return 0;
                                           },
                                           nullptr});
  host.call(CallConv::Thiscall, vc::kMatrixRotate, {cameraFrameAddress(plugin), 0, 0, wordFromFloat(0.5f)});
  orientHead(plugin);
  const Quat head = readQuat(host, boneKeyFrame(plugin, host.player(), vc::node::kHead) + vc::anim::kKeyRotation);
  // Only finiteness is checked: orientHead must not produce NaN or infinity from the degenerate
  // neck.
  EXPECT_TRUE(std::isfinite(head.x) && std::isfinite(head.y) && std::isfinite(head.z) && std::isfinite(head.w));
}

TEST_F(PlacementTest, TheEyeSitsAtTheHeadPlusTheOffsets) {
  frames(1);
  headCameraOnFoot();
  frames(1);
  const Vec3f plain = eye();
  // Head frame axes before the offset is set; the offset is expressed in them.
  const Rows3 axes = readRows(host, headFrameAddress(plugin));
  writeSettings([](Settings& s) { s.pedOffset = Vec3{0.1f, -0.2f, 0.05f}; });
  // Two frames, because the file is read after the frame's game work, so the offset shows in the
  // second.
  frames(2);
  const Vec3f moved = eye();
  for (int c = 0; c < 3; ++c) {
    // Each offset component scales one head axis row: x along row 0, y along row 1, z along row 2.
    EXPECT_NEAR(moved[c] - plain[c], 0.1f * axes[0][c] - 0.2f * axes[1][c] + 0.05f * axes[2][c], 1e-4f) << c;
  }
  // The render camera's frame follows: at the eye, looking where the camera does.
  const HostAddr frame = host.readPointer(host.readPointer(vc::kCamera + vc::camera::kRenderCamera) + 4);
  const Vec3f at = readVec3(host, frame + vc::kFrameMatrix + 0x20);
  const Vec3f position = readVec3(host, frame + vc::kFrameMatrix + 0x30);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(position[c], moved[c], 1e-5f);
    EXPECT_NEAR(at[c], cameraForward()[c], 1e-5f);
  }
}

TEST_F(PlacementTest, VehicleOffsetsMoveTheHeadForModels130To236Only) {
  writeSettings([](Settings& s) {
    *vehicleOffsetEntry(s, 150) = Vec3{0.05f, -0.04f, 0.03f};
    *vehicleOffsetEntry(s, 236) = Vec3{0.01f, 0.02f, -0.06f};
  });
  frames(1);
  // Rest translation of the head bone, the base that the shift is added to.
  const auto& rest = simgame::kRestPose[static_cast<std::size_t>(simgame::boneIndex(vc::node::kHead))].translation;
  struct Case {
    std::int16_t model;
    Vec3f shift;  // added to the head's key-frame translation: (Z, Y, -X)
  };
  // A settings offset (x, y, z) reaches the key frame as (z, y, -x): model 150's (0.05, -0.04,
  // 0.03) becomes (0.03, -0.04, -0.05). Models 237 and 129 lie outside 130 to 236 and get no
  // shift.
  for (const Case& c : {Case{150, {0.03f, -0.04f, -0.05f}}, Case{236, {-0.06f, 0.02f, -0.01f}}, Case{237, {0, 0, 0}},
                        Case{129, {0, 0, 0}}}) {
    SCOPED_TRACE(c.model);
    headCameraInVehicle(c.model);
    frames(1);
    const Vec3f t = readVec3(host, boneKeyFrame(plugin, host.player(), vc::node::kHead) + vc::anim::kKeyTranslation);
    // The 1e-6 tolerance means the translation is the rest value plus the shift and nothing else.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t[static_cast<std::size_t>(i)], rest[i] + c.shift[i], 1e-6f) << i;
    // Leaves the vehicle between cases, so each model is entered afresh.
    host.writeFloat(vc::kCamera + vc::camera::kVehicleView, 0.0f);
    frames(1);
  }
}

TEST_F(PlacementTest, LookingFarAsideInAVehicleTurnsTheShouldersThatWay) {
  auto shoulderLine = [&] {
    const Vec3f right = bonePosition(21);
    const Vec3f left = bonePosition(31);
    // The right-minus-left vector turned a quarter turn in the ground plane, so its heading is 0
    // while the shoulders are square.
    return headingOf({right[1] - left[1], -(right[0] - left[0]), 0.0f});  // 0 while square to the body
  };
  frames(1);
  // Shoulder heading before any look, the baseline for every case.
  const float square = shoulderLine();
  const HostAddr root = boneKeyFrame(plugin, host.player(), vc::node::kRoot);
  struct Case {
    const char* what;
    std::int32_t kind;
    float dx;    // mouse per frame, for 16 frames (yaw 160 at most)
    int turn;    // sign of the shoulder line's turn, 0 for none
    Vec3f root;  // the root's key-frame translation
  };
  // dx -3 over 16 frames reaches only 4.8 degrees, too little to turn the shoulders. Only cars
  // move the root, by kRootShiftA or kRootShiftB depending on the side; bikes and the open vehicle
  // leave it at zero.
  const Case cases[] = {
      {"car, looking left", 0, -100, +1, kRootShiftA}, {"car, looking right", 0, 100, -1, kRootShiftB},
      {"car, a little left", 0, -3, 0, {0, 0, 0}},     {"bike, looking left", 2, -100, +1, {0, 0, 0}},
      {"bike, looking right", 2, 100, -1, {0, 0, 0}},  {"open vehicle", 3, -100, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    headCameraInVehicle(132, c.kind);
    setMouseMove(c.dx, 0.0f);
    frames(16);
    const float turned = angleBetween(shoulderLine(), square);
    if (c.turn == 0) {
      EXPECT_NEAR(turned, 0.0f, 0.01f);
    } else {
      // A turn must exceed 5 degrees in the expected direction; multiplying by the sign checks
      // both sides the same way.
      EXPECT_GT(turned * static_cast<float>(c.turn), 5.0f);
    }
    const Vec3f t = readVec3(host, root + vc::anim::kKeyTranslation);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t[static_cast<std::size_t>(i)], c.root[static_cast<std::size_t>(i)], 1e-6f);
    // Only the car looking left reaches this check: bikes are excluded by kind, and the open
    // vehicle has turn 0.
    if (c.turn > 0 && c.kind != 2) {
      const Quat q = readQuat(host, root + vc::anim::kKeyRotation);
      EXPECT_NEAR(q.z, kRootRotationA.z, 1e-5f);
      EXPECT_NEAR(q.w, kRootRotationA.w, 1e-5f);
    }
    setMouseMove(0.0f, 0.0f);
    host.writeFloat(vc::kCamera + vc::camera::kVehicleView, 0.0f);
    frames(1);
  }
}

TEST_F(PlacementTest, WriteCameraStoresRowsPositionAndAngles) {
  headCameraOnFoot();
  // Both axes move, so the frame has both heading and pitch, and a row swap or a sign slip would
  // show.
  setMouseMove(-200.0f, 150.0f);
  frames(2);
  const Rows3 frame = readRows(host, cameraFrameAddress(plugin));
  const Rows3 camera = readRows(host, vc::kCamera + vc::camera::kMatrix);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(camera[0][c], -frame[0][c]) << "the right row is negated";
    EXPECT_EQ(camera[1][c], frame[1][c]);
  }
  EXPECT_EQ(readVec3(host, vc::kCamera + vc::camera::kPosition), eye());
  EXPECT_EQ(readVec3(host, vc::kCamera + vc::camera::kRowB), frame[2]);
  EXPECT_EQ(readVec3(host, vc::kCamera + vc::camera::kRowA), frame[1]);
  const MatrixAngles angles = matrixAngles(plugin, cameraFrameAddress(plugin));
  EXPECT_NEAR(angles.heading, plugin.headCamera.footLook.yaw, 1e-3f);
  // The heading store holds the heading in radians less a quarter turn: 90 degrees stores 0.
  EXPECT_FLOAT_EQ(cameraFloat(vc::camera::kHeadingStore), angles.heading / 57.2957687f - 1.5707964f);
  EXPECT_FLOAT_EQ(cameraFloat(vc::camera::kPitchStore), angles.pitch / 57.2957687f);

  // Sub-mode 4 swaps the two rows and leaves the angle stores alone.
  host.writeByte(simgame::kCharacter + vc::ped::kActiveByte, 0);
  // A marker value that shows the store is not written in sub-mode 4.
  host.writeFloat(vc::kCamera + vc::camera::kHeadingStore, 9.0f);
  frames(1);
  ASSERT_EQ(plugin.headCamera.cameraMode, 4);
  const Rows3 glued = readRows(host, cameraFrameAddress(plugin));
  EXPECT_EQ(readVec3(host, vc::kCamera + vc::camera::kRowB), glued[1]);
  EXPECT_EQ(readVec3(host, vc::kCamera + vc::camera::kRowA), glued[2]);
  EXPECT_EQ(cameraFloat(vc::camera::kHeadingStore), 9.0f);
}

}  // namespace
}  // namespace povcam
