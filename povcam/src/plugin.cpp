#include "plugin.h"

#include <vector>

#include "../host/vc10_addresses.h"
#include "headcam.h"
#include "menu.h"

namespace povcam {

namespace {

// Argument slots of the host's four-colour sprite routine: the sprite, eight
// floats, then four colour pointers.
constexpr std::size_t kQuadArgCount = 13;
constexpr std::size_t kFirstColourArg = 9;

// Menu key codes are signed bytes, handed on sign-extended; only 0x01..0x7F
// can ever be down.
bool keyDown(Host& host, std::uint8_t code) {
    const int virtualKey = static_cast<std::int8_t>(code);
    return (static_cast<std::uint16_t>(host.keyState(virtualKey)) & 0x8000u) != 0;
}

}  // namespace

Plugin::Plugin(Host& host) : host_(host) { capturedColour = host_.allocate(4); }

void Plugin::load() {
    // Ped pre-render in the five ped classes' virtual tables.
    const HostAddr preRender = host_.pluginRoutineAddress(
        CallConv::Thiscall, 1, [this](std::span<const HostWord> a) { return pedPreRender(a); });
    for (HostAddr slot : vc::kPedPreRenderSlots) host_.replaceVtableSlot(slot, preRender);

    // Aim wrapper and the sprite colour capture and substitution.
    host_.makeCall(vc::kAimSite,
                   host_.pluginRoutineAddress(CallConv::Thiscall, 1,
                                              [this](std::span<const HostWord> a) {
                                                  return aimWrapper(a);
                                              }));
    host_.makeCall(vc::kColourCaptureSite,
                   host_.pluginRoutineAddress(CallConv::Thiscall, kQuadArgCount,
                                              [this](std::span<const HostWord> a) {
                                                  return colourCapture(a);
                                              }));
    const HostAddr substitute = host_.pluginRoutineAddress(
        CallConv::Thiscall, kQuadArgCount,
        [this](std::span<const HostWord> a) { return colourSubstitute(a); });
    for (HostAddr site : vc::kColourSubstituteSites) host_.makeCall(site, substitute);

    host_.registerEvent(vc::kHeadCameraEventSite, [this] { headCameraStateMachine(*this); });
    host_.registerEvent(vc::kTextureEventSite, [this] { textureCreator(); });

    host_.makeCall(vc::kCameraUpdateSite,
                   host_.pluginRoutineAddress(CallConv::Thiscall, 1,
                                              [this](std::span<const HostWord> a) {
                                                  return cameraUpdate(a);
                                              }));

    prepareHeadCameraConstants(headCamera);
}

void Plugin::textureCreator() {
    if (texturesCreated) return;
    buildMenuSprites(*this);
    host_.makeCall(vc::kMouseCaptureSite,
                   host_.pluginRoutineAddress(CallConv::Cdecl, 0,
                                              [this](std::span<const HostWord> a) {
                                                  return mouseCaptureWrapper(a);
                                              }));
    host_.makeCall(vc::kFrameSite,
                   host_.pluginRoutineAddress(CallConv::Cdecl, 0,
                                              [this](std::span<const HostWord> a) {
                                                  return frameWrapper(a);
                                              }));
    host_.makeCall(vc::kFontSpriteSite,
                   host_.pluginRoutineAddress(CallConv::Thiscall, 4,
                                              [this](std::span<const HostWord> a) {
                                                  return fontSprite(a);
                                              }));
    texturesCreated = true;
}

HostWord Plugin::pedPreRender(std::span<const HostWord> args) {
    const HostWord result = host_.call(CallConv::Thiscall, vc::kPedPreRender, args);
    if (headCamera.cameraActive != 0 && args[0] == vc::playerCharacter(host_)) {
        placeEye(*this, false);
    }
    return result;
}

void Plugin::releaseAimFlag(HostAddr character) {
    if (!headCamera.aimFlag) return;
    if (host_.readWord(vc::kPadAimWord) == 0) {
        host_.call(CallConv::Thiscall, vc::kAimRelease, {character});
    }
    headCamera.aimFlag = false;
}

HostWord Plugin::aimWrapper(std::span<const HostWord> args) {
    const HostAddr character = args[0];
    if (headCamera.cameraActive != 0) {
        prepareAimWhileOn(*this, character);
    } else {
        releaseAimFlag(character);
        host_.patchDword(vc::kSpecialCodeDword, vc::kSpecialCodeTrue);
    }
    const HostWord result = host_.call(CallConv::Thiscall, vc::kPedAimProcess, args);
    host_.patchDword(vc::kAimCodeDword, vc::kAimCodeNormal);
    return result;
}

HostWord Plugin::colourCapture(std::span<const HostWord> args) {
    std::array<std::uint8_t, 4> colour{};
    host_.readBytes(args[kQuadArgCount - 1], colour);
    host_.writeBytes(capturedColour, colour);
    return host_.call(CallConv::Thiscall, vc::kSpriteDrawQuad, args);
}

HostWord Plugin::colourSubstitute(std::span<const HostWord> args) {
    if (host_.readDword(vc::kHudColourMode) != 0) {
        return host_.call(CallConv::Thiscall, vc::kSpriteDrawQuad, args);
    }
    std::vector<HostWord> changed(args.begin(), args.end());
    for (std::size_t i = kFirstColourArg; i < changed.size(); ++i) changed[i] = capturedColour;
    return host_.call(CallConv::Thiscall, vc::kSpriteDrawQuad, changed);
}

HostWord Plugin::cameraUpdate(std::span<const HostWord> args) {
    const HostAddr camera = args[0];
    if (headCamera.cameraActive != 0) headCameraBeforeUpdate(*this, camera);
    const HostWord result = host_.call(CallConv::Thiscall, vc::kCameraUpdate, args);
    if (headCamera.cameraActive != 0) placeEye(*this, true);
    return result;
}

HostWord Plugin::mouseCaptureWrapper(std::span<const HostWord> args) {
    const HostWord result = host_.call(CallConv::Cdecl, vc::kPadUpdate, args);
    if (menuOpen != 0 && host_.readByte(vc::kMenuMouseBlock) == 0) {
        // The menu owns the mouse: the game sees no movement and no buttons.
        host_.readBytes(vc::kMouseState, mouseCapture.bytes);
        const std::array<std::uint8_t, vc::kMouseStateSize> zeros{};
        host_.writeBytes(vc::kMouseState, zeros);
    }
    return result;
}

HostWord Plugin::frameWrapper(std::span<const HostWord> args) {
    const HostWord result = host_.call(CallConv::Cdecl, vc::kFrameRender, args);
    perFrame();
    return result;
}

HostWord Plugin::fontSprite(std::span<const HostWord> args) {
    if (menuTextFlag == 0) return host_.call(CallConv::Thiscall, vc::kFontSpriteDraw, args);
    std::vector<HostWord> changed(args.begin(), args.end());
    changed[0] = sprites.font;
    return host_.call(CallConv::Thiscall, vc::kFontSpriteDraw, changed);
}

void Plugin::perFrame() {
    loadSettings(settings);
    const bool firstDown = keyDown(host_, settings.menuKeys[0]);
    const bool secondDown = keyDown(host_, settings.menuKeys[1]);
    if (firstDown && secondDown) {
        if (keyLatch == 0) {
            keyLatch = 1;
            menuOpen = menuOpen != 0 ? 0 : 1;
        }
    } else {
        keyLatch = 0;
    }
    if (menuOpen != 0) runSettingsMenu(*this);
    saveSettings(settings);
}

}  // namespace povcam
