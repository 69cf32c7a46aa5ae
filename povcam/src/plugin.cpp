/*
 * Wires the plugin into the game and holds the replacement routines it installs. attach() only
 * binds start() to the texture set-up event. The first start() runs load(), which saves the
 * original bytes of each vtable slot, call site and event site just before patching it, so that a
 * failure can restore them all. After that, textureCreator() installs the menu's call sites a
 * single time. Each replacement calls the game's own routine with the same arguments and does head
 * camera or menu work before or after it. Most replacements, and start(), end with publish(),
 * which refreshes the snapshot.
 */
#include "plugin.h"

#include <exception>
#include <vector>

#include "../host/vc10_addresses.h"
#include "headcam.h"
#include "menu.h"
#include "menu_images.h"
#include "placement.h"

namespace povcam {

namespace {

// Argument slots of the host's four-colour sprite routine: the sprite, eight
// floats, then four colour pointers.
constexpr std::size_t kQuadArgCount = 13;
// The sprite is slot 0 and the eight floats are slots 1..8, so the colour pointers are slots
// 9..12; the capture wrapper reads slot 12, the last one.
constexpr std::size_t kFirstColourArg = 9;
// Bytes saved before a call site is patched; kSlotSize is what is saved for one vtable slot.
constexpr std::size_t kCallSize = 5;
constexpr std::size_t kSlotSize = 4;

// Menu key codes are signed bytes, handed on sign-extended; only 0x01..0x7F
// can ever be down.
bool keyDown(Host& host, std::uint8_t code) {
  // The byte is sign-extended first: 0x41 gives 65, while 0xC0 gives -64.
  const int virtualKey = static_cast<std::int8_t>(code);
  // The key counts as down only when bit 15 is set in the low 16 bits of the host's key state.
  return (static_cast<std::uint16_t>(host.keyState(virtualKey)) & 0x8000u) != 0;
}

}  // namespace

// Both blocks are allocated once, in the constructor, so their addresses stay the same for every
// routine that hands them to the host.
Plugin::Plugin(Host& host) : host_(host) {
  capturedColour = host_.allocate(4);
  scratch = host_.allocate(Scratch::kSize);
}

// Each entry copies `size` bytes at `address`, and entries are kept in patch order.
void Plugin::remember(HostAddr address, std::size_t size) {
  SavedBytes saved{address, std::vector<std::uint8_t>(size)};
  host_.readBytes(address, saved.bytes);
  journal_.push_back(std::move(saved));
}

// The event site is saved too, so a failed load also removes the attach's own patch.
void Plugin::attach() {
  remember(vc::kTextureEventSite, kCallSize);
  host_.registerEvent(vc::kTextureEventSite, [this] { start(); });
}

void Plugin::start() {
  // The journal is cleared only after a load succeeds, so later errors can never undo a working
  // load. After a failure `loaded` stays false.
  if (!loaded) {
    try {
      load();
      loaded = true;
      journal_.clear();
    } catch (const std::exception& error) {
      undoLoad(error.what());
      return;
    } catch (...) {
      undoLoad("unknown error");
      return;
    }
  }
  // If textureCreator fails, the failure is only logged and publish still runs.
  try {
    textureCreator();
  } catch (const std::exception& error) {
    // The head camera works without the menu; say why the menu is missing.
    static_cast<void>(host_.appendFile(
        kLogFileName, std::string("povcam: the settings menu could not be set up: ") + error.what() + "\n"));
  }
  publish();
}

void Plugin::undoLoad(const std::string& reason) {
  std::string message = "povcam: could not start, the game was left unchanged: " + reason + "\n";
  // Entries are restored newest first. If one restore throws, it is added to the message and the
  // remaining entries are still restored.
  for (auto saved = journal_.rbegin(); saved != journal_.rend(); ++saved) {
    try {
      host_.patchBytes(saved->address, saved->bytes);
    } catch (const std::exception& error) {
      message += "povcam: could not restore the bytes at " + hexAddress(saved->address) + ": " + error.what() + "\n";
    }
  }
  journal_.clear();
  static_cast<void>(host_.appendFile(kLogFileName, message));
}

// Every patch is saved right before it is made, so whichever step throws, the journal holds
// exactly the patches already done.
void Plugin::load() {
  // Ped pre-render in the five ped classes' virtual tables.
  const HostAddr preRender = host_.pluginRoutineAddress(
      CallConv::Thiscall, 1, [this](std::span<const HostWord> a) { return pedPreRender(a); });
  // One routine serves all five ped classes' slots, and pedPreRender forwards to the game's
  // routine.
  for (HostAddr slot : vc::kPedPreRenderSlots) {
    remember(slot, kSlotSize);
    host_.replaceVtableSlot(slot, preRender);
  }

  auto redirect = [this](HostAddr site, HostAddr routine) {
    remember(site, kCallSize);
    host_.makeCall(site, routine);
  };
  // Aim wrapper and the sprite colour capture and substitution.
  redirect(vc::kAimSite, host_.pluginRoutineAddress(CallConv::Thiscall, 1,
                                                    [this](std::span<const HostWord> a) { return aimWrapper(a); }));
  redirect(vc::kColourCaptureSite,
           host_.pluginRoutineAddress(CallConv::Thiscall, kQuadArgCount,
                                      [this](std::span<const HostWord> a) { return colourCapture(a); }));
  // One substitute routine is shared by every substitution site.
  const HostAddr substitute = host_.pluginRoutineAddress(
      CallConv::Thiscall, kQuadArgCount, [this](std::span<const HostWord> a) { return colourSubstitute(a); });
  for (HostAddr site : vc::kColourSubstituteSites) redirect(site, substitute);

  // The head camera's state machine once per frame. (The texture creator's
  // event is the one attach() bound.)
  remember(vc::kHeadCameraEventSite, kCallSize);
  host_.registerEvent(vc::kHeadCameraEventSite, [this] {
    headCameraStateMachine(*this);
    publish();
  });

  redirect(vc::kCameraUpdateSite,
           host_.pluginRoutineAddress(CallConv::Thiscall, 1,
                                      [this](std::span<const HostWord> a) { return cameraUpdate(a); }));

  // This runs last, so if it throws, every patch made by load is undone.
  prepareHeadCameraConstants(*this);
}

// The flag is set only after all three calls succeed. If building the sprites throws, the flag
// stays false and the next start() tries again from the beginning.
void Plugin::textureCreator() {
  if (texturesCreated) return;
  buildMenuSprites(*this);
  host_.makeCall(vc::kMouseCaptureSite,
                 host_.pluginRoutineAddress(CallConv::Cdecl, 0,
                                            [this](std::span<const HostWord> a) { return mouseCaptureWrapper(a); }));
  host_.makeCall(vc::kFrameSite, host_.pluginRoutineAddress(CallConv::Cdecl, 0, [this](std::span<const HostWord> a) {
    return frameWrapper(a);
  }));
  host_.makeCall(
      vc::kFontSpriteSite,
      host_.pluginRoutineAddress(CallConv::Thiscall, 4, [this](std::span<const HostWord> a) { return fontSprite(a); }));
  texturesCreated = true;
}

void Plugin::publish() {
  // Mode 3 reports the vehicle look angles; every other mode reports the on-foot ones.
  const bool inVehicleLook = headCamera.cameraMode == 3;
  const LookAngles& look = inVehicleLook ? headCamera.vehicleLook : headCamera.footLook;
  snapshot_ = PluginSnapshot{
      menuOpen, activeControl, headCamera.cameraActive, headCamera.cameraMode, cursorPos[0], cursorPos[1],
      look.yaw, look.pitch,    headCamera.bodyHeading,  headCamera.aimBlend};
}

HostWord Plugin::pedPreRender(std::span<const HostWord> args) {
  const HostWord result = host_.call(CallConv::Thiscall, vc::kPedPreRender, args);
  // Only the player character, and only while the camera is active, gets the eye placed, with no
  // lens.
  if (headCamera.cameraActive != 0 && args[0] == vc::playerCharacter(host_)) placeEye(*this, false);
  publish();
  return result;
}

void Plugin::releaseAimFlag(HostAddr character) {
  // The game's release routine is called only when the pad aim word is 0, but the flag is cleared
  // either way.
  if (!headCamera.aimFlag) return;
  if (host_.readWord(vc::kPadAimWord) == 0) host_.call(CallConv::Thiscall, vc::kAimRelease, {character});
  headCamera.aimFlag = false;
}

HostWord Plugin::aimWrapper(std::span<const HostWord> args) {
  const HostAddr character = args[0];
  if (headCamera.cameraActive != 0) {
    if (!prepareAimWhileOn(*this, character)) releaseAimFlag(character);
    // The special code is set before every aim process call, and the aim code is put back to
    // normal after it.
    host_.patchDword(vc::kSpecialCodeDword,
                     specialTest(*this, character) ? vc::kSpecialCodeTrue : vc::kSpecialCodeFalse);
  } else {
    releaseAimFlag(character);
    host_.patchDword(vc::kSpecialCodeDword, vc::kSpecialCodeTrue);
  }
  const HostWord result = host_.call(CallConv::Thiscall, vc::kPedAimProcess, args);
  host_.patchDword(vc::kAimCodeDword, vc::kAimCodeNormal);
  publish();
  return result;
}

HostWord Plugin::colourCapture(std::span<const HostWord> args) {
  std::array<std::uint8_t, 4> colour{};
  // Four colour bytes are copied from the last colour pointer into capturedColour.
  host_.readBytes(args[kQuadArgCount - 1], colour);
  host_.writeBytes(capturedColour, colour);
  return host_.call(CallConv::Thiscall, vc::kSpriteDrawQuad, args);
}

HostWord Plugin::colourSubstitute(std::span<const HostWord> args) {
  // A nonzero HUD colour mode passes the arguments through unchanged. Otherwise a copy is made,
  // since the span is const, and all four colour pointers are replaced with capturedColour.
  if (host_.readDword(vc::kHudColourMode) != 0) return host_.call(CallConv::Thiscall, vc::kSpriteDrawQuad, args);
  std::vector<HostWord> changed(args.begin(), args.end());
  for (std::size_t i = kFirstColourArg; i < changed.size(); ++i) changed[i] = capturedColour;
  return host_.call(CallConv::Thiscall, vc::kSpriteDrawQuad, changed);
}

HostWord Plugin::cameraUpdate(std::span<const HostWord> args) {
  const HostAddr camera = args[0];
  // cameraActive is tested again after the update, so if the update turns the camera off, placeEye
  // is skipped.
  if (headCamera.cameraActive != 0) headCameraBeforeUpdate(*this, camera);
  const HostWord result = host_.call(CallConv::Thiscall, vc::kCameraUpdate, args);
  if (headCamera.cameraActive != 0) placeEye(*this, true);
  publish();
  return result;
}

HostWord Plugin::mouseCaptureWrapper(std::span<const HostWord> args) {
  const HostWord result = host_.call(CallConv::Cdecl, vc::kPadUpdate, args);
  // This runs after the pad update: the menu keeps the mouse state in mouseCapture and the game
  // reads zeros.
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
  publish();
  return result;
}

HostWord Plugin::fontSprite(std::span<const HostWord> args) {
  // While menuTextFlag is set, the sprite argument is replaced with the menu's font.
  if (menuTextFlag == 0) return host_.call(CallConv::Thiscall, vc::kFontSpriteDraw, args);
  std::vector<HostWord> changed(args.begin(), args.end());
  changed[0] = sprites.font;
  return host_.call(CallConv::Thiscall, vc::kFontSpriteDraw, changed);
}

void Plugin::perFrame() {
  settingsFile.load(host_, settings);
  const bool firstDown = keyDown(host_, settings.menuKeys[0]);
  const bool secondDown = keyDown(host_, settings.menuKeys[1]);
  // keyLatch makes holding both keys toggle the menu only once. Pressing both opens it, keeping
  // them held does nothing more, and the next toggle needs one key released first.
  if (firstDown && secondDown) {
    if (keyLatch == 0) {
      keyLatch = 1;
      menuOpen = menuOpen != 0 ? 0 : 1;
    }
  } else {
    keyLatch = 0;
  }
  if (menuOpen != 0) runSettingsMenu(*this);
  // The save comes after the menu has run, so changes made in this frame are included.
  settingsFile.save(host_, settings);
}

}  // namespace povcam
