#pragma once
// The plugin's process-wide state and the routines it puts into the game's
// frame. Everything reaches the game through the Host interface.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "../host/host.h"
#include "pose_presets.h"
#include "rotation.h"
#include "settings.h"
#include "snapshot.h"

namespace povcam {

// The plugin's copy of the game's 16-byte mouse state.
struct MouseCapture {
  std::array<std::uint8_t, 16> bytes{};

  bool leftButton() const { return bytes[0] != 0; }
  float dx() const { return floatFromWord(loadLe32(&bytes[8])); }
  float dy() const { return floatFromWord(loadLe32(&bytes[12])); }
};

// Host addresses of the menu's sprite objects (0 until they are built).
struct MenuSprites {
  HostAddr font = 0;
  HostAddr logo = 0;
  HostAddr box = 0;
  HostAddr tick = 0;
  HostAddr track = 0;
  HostAddr knob = 0;
  HostAddr knobHot = 0;
  HostAddr cursor = 0;
};

// Pitch (x) and yaw (z) in degrees; the middle component stays 0.
struct LookAngles {
  float pitch = 0.0f;
  float middle = 0.0f;
  float yaw = 0.0f;
};

struct HeadCameraState {
  std::uint8_t cameraActive = 0;
  std::uint8_t resumePending = 0;
  std::uint8_t cameraMode = 0;
  std::uint8_t previousMode = 0;
  float aimBlend = 0.0f;
  std::int32_t frameMs = 0;
  float bodyHeading = 0.0f;
  LookAngles footLook{};
  LookAngles vehicleLook{};
  bool aimFlag = false;
  // The millisecond clock of the previous frame (none before the first).
  bool clockStarted = false;
  std::uint32_t previousClock = 0;
  // The two host floats saved the first time the head camera goes on.
  bool lookFloatsSaved = false;
  std::array<float, 2> savedLookFloats{};
  // Looking behind on foot: the side the body twists to, the heading it is
  // held at, and the rotations the look blends between.
  bool lookBehindSide = false;
  float lookBehindHeading = 0.0f;
  Quat lookFrom{};
  Quat lookTo{};
  Quat twistPlus{};   // +pi/4 about x, for looking behind over one shoulder
  Quat twistMinus{};  // -pi/4 about x, the other shoulder
};

// Host memory the plugin hands to host routines (colours, rectangles,
// matrices, descriptors, the menu's texts of one frame); allocated once.
struct Scratch {
  static constexpr HostAddr kColour = 0x000;
  static constexpr HostAddr kRect = 0x010;
  static constexpr HostAddr kDescriptor = 0x020;
  static constexpr HostAddr kFormat = 0x030;      // width, height, depth, format
  static constexpr HostAddr kCorrection = 0x040;  // 64-byte matrices from here
  static constexpr HostAddr kHeadFrame = 0x080;
  static constexpr HostAddr kCameraFrame = 0x0C0;
  static constexpr HostAddr kRotation = 0x100;
  static constexpr HostAddr kTexts = 0x200;
  static constexpr std::uint32_t kTextsSize = 0x2000;
  static constexpr std::uint32_t kSize = kTexts + kTextsSize;
};

class Plugin {
 public:
  explicit Plugin(Host& host);
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Called when the DLL is attached, inside the OS loader: binds start() to
  // the game's texture set-up call and does nothing else there.
  void attach();
  // The texture set-up event: the first time it loads the plugin (load()),
  // then builds the menu's images (textureCreator()). A load that fails
  // restores every byte it had patched, the attach included, and writes the
  // reason to "povcam.log": the game goes on unpatched.
  void start();
  // The load steps: slots, call sites, the head camera event, the constants.
  // Throws when a step fails; start() undoes what it did.
  void load();

  Host& host() { return host_; }

  Settings settings{};
  SettingsFile settingsFile;  // the frame's read, and its write when the record changed
  std::uint8_t menuOpen = 0;
  std::uint8_t keyLatch = 0;
  std::uint8_t menuTextFlag = 0;
  std::uint8_t activeControl = 0;
  std::array<float, 2> cursorPos{310.0f, 214.0f};
  MouseCapture mouseCapture{};
  MenuSprites sprites{};
  bool texturesCreated = false;
  bool loaded = false;
  HeadCameraState headCamera{};
  PoseTables poses{};
  // The sprite colour recorded by the capture wrapper; lives in host-visible
  // memory because its address is handed to the host's sprite routine.
  HostAddr capturedColour = 0;
  HostAddr scratch = 0;

  // Replacement routines, reached through the host.
  HostWord pedPreRender(std::span<const HostWord> args);
  HostWord aimWrapper(std::span<const HostWord> args);
  HostWord colourCapture(std::span<const HostWord> args);
  HostWord colourSubstitute(std::span<const HostWord> args);
  HostWord cameraUpdate(std::span<const HostWord> args);
  HostWord mouseCaptureWrapper(std::span<const HostWord> args);
  HostWord frameWrapper(std::span<const HostWord> args);
  HostWord fontSprite(std::span<const HostWord> args);

  // The event bound to the game's texture set-up; acts once per process.
  void textureCreator();
  // Settings file, menu key pair and menu, run after the game's frame.
  void perFrame();

  // What the plugin shows of itself, refreshed whenever one of its routines
  // returns to the game.
  const PluginSnapshot& snapshot() const { return snapshot_; }

 private:
  // Bytes a patch of the load is about to replace, so a failed load can put
  // them back.
  struct SavedBytes {
    HostAddr address;
    std::vector<std::uint8_t> bytes;
  };
  void remember(HostAddr address, std::size_t size);
  void undoLoad(const std::string& reason);
  void releaseAimFlag(HostAddr character);
  void publish();

  Host& host_;
  std::vector<SavedBytes> journal_;
  PluginSnapshot snapshot_{};
};

}  // namespace povcam
