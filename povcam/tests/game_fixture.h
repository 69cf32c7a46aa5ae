#pragma once
// A simulated game with the plugin attached and its renderer started, in a
// temporary game folder, with helpers to script frames.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "host/matrix_memory.h"
#include "hosts/sim/sim_host.h"
#include "host/vc10_addresses.h"
#include "simgame/world.h"
#include "src/plugin.h"
#include "src/settings.h"
#include "temp_dir.h"

namespace povcam::test {

class GameFixture : public TempDirTest {
 protected:
  GameFixture() {
    plugin.attach();
    host.startGame();
  }

  // Writes a settings file: the defaults changed by `change`.
  void writeSettings(const std::function<void(Settings&)>& change) {
    Settings settings{};
    applyDefaultSettings(settings);
    change(settings);
    std::vector<std::uint8_t> bytes(sizeof settings);
    std::memcpy(bytes.data(), &settings, sizeof settings);
    writeFile(kSettingsFileName, bytes);
  }

  Settings savedSettings() const {
    Settings settings{};
    const std::vector<std::uint8_t> bytes = readFile(kSettingsFileName);
    EXPECT_EQ(bytes.size(), sizeof settings);
    if (bytes.size() == sizeof settings) std::memcpy(&settings, bytes.data(), sizeof settings);
    return settings;
  }

  void frames(int count) {
    for (int i = 0; i < count; ++i) host.runFrame();
  }

  void setFrameMs(double ms) { host.game().frameMs = ms; }
  void setPad(HostAddr offset, std::uint16_t value) { host.writeWord(vc::kPad + offset, value); }
  void setMouseMove(float dx, float dy) { host.setMouse(false, dx, dy); }

  std::uint16_t cameraWord(HostAddr field) const { return host.readWord(vc::kCamera + field); }
  float cameraFloat(HostAddr field) const { return host.readFloat(vc::kCamera + field); }

  // The head camera on, on foot, after one frame.
  void headCameraOnFoot() {
    host.writeWord(vc::kCamera + vc::camera::kOnFootView, 1);
    host.runFrame();
    ASSERT_EQ(plugin.headCamera.cameraActive, 1);
  }

  // The head camera on in the vehicle, after one frame.
  void headCameraInVehicle(std::int16_t model = 132, std::int32_t kind = 0) {
    simgame::setInVehicle(host, true);
    host.writeWord(simgame::kVehicle + vc::vehicle::kModelId, static_cast<std::uint16_t>(model));
    host.writeDword(simgame::kVehicle + simgame::kVehicleKindField, static_cast<std::uint32_t>(kind));
    host.writeFloat(vc::kCamera + vc::camera::kVehicleView, 0.0f);
    host.runFrame();
    ASSERT_EQ(plugin.headCamera.cameraActive, 1);
    ASSERT_EQ(plugin.headCamera.cameraMode, 3);
  }

  // Forward row of the game camera's matrix, as the plugin wrote it.
  Vec3f cameraForward() const { return readRows(host, vc::kCamera + vc::camera::kMatrix)[1]; }
  Vec3f characterForward() const { return readRows(host, simgame::kCharacter + vc::ped::kMatrix)[1]; }

  static float headingOf(const Vec3f& forward) { return std::atan2(-forward[0], forward[1]) * 57.2957795f; }

  // Signed difference a - b in degrees, in (-180, 180].
  static float angleBetween(float a, float b) {
    float d = std::fmod(a - b, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d <= -180.0f) d += 360.0f;
    return d;
  }

  SimHost host{dir_};
  Plugin plugin{host};
};

}  // namespace povcam::test
