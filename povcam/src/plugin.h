#pragma once
// The plugin's process-wide state and the routines it puts into the game's
// frame. Everything reaches the game through the Host interface.

#include <array>
#include <cstdint>
#include <span>

#include "../host/host.h"
#include "settings.h"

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

struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

struct HeadCameraState {
    std::uint8_t cameraActive = 0;
    std::uint8_t resumePending = 0;
    std::uint8_t cameraMode = 0;
    std::uint8_t previousMode = 0;
    float aimBlend = 0.0f;
    std::int32_t frameMs = 0;
    float bodyHeading = 0.0f;
    Vec3 footLook{};
    Vec3 vehicleLook{};
    bool aimFlag = false;
    Quat twistPlus{};   // +pi/4 about x, for looking behind over one shoulder
    Quat twistMinus{};  // -pi/4 about x, the other shoulder
};

class Plugin {
public:
    explicit Plugin(Host& host);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // The work done when the DLL is loaded: slots, call sites, events, constants.
    void load();

    Host& host() { return host_; }

    Settings settings{};
    std::uint8_t menuOpen = 0;
    std::uint8_t keyLatch = 0;
    std::uint8_t menuTextFlag = 0;
    std::uint8_t activeControl = 0;
    std::array<float, 2> cursorPos{310.0f, 214.0f};
    MouseCapture mouseCapture{};
    MenuSprites sprites{};
    bool texturesCreated = false;
    HeadCameraState headCamera{};
    // The sprite colour recorded by the capture wrapper; lives in host-visible
    // memory because its address is handed to the host's sprite routine.
    HostAddr capturedColour = 0;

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

private:
    void releaseAimFlag(HostAddr character);

    Host& host_;
};

}  // namespace povcam
