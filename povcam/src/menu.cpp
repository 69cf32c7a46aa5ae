/*
 * Draws and runs the settings menu for one frame as an immediate-mode overlay: each control call
 * both draws through the host's 2D routines and reacts to the mouse, editing the plugin's settings
 * in place. MenuFrame wraps the host calls. It converts the 640 x 448 virtual layout to screen
 * pixels, reuses fixed scratch slots for each draw's colour and rectangle, and packs
 * wide-character texts into a scratch buffer until drawQueuedTexts flushes them. Button ownership
 * lives in plugin.activeControl: zero means free, and a control's id means that control holds the
 * button until release, so one drag never spills onto another control. runSettingsMenu moves the
 * cursor, draws the panel, texts and controls in a fixed order, then flushes the texts and draws
 * the cursor last.
 */
#include "menu.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "../host/vc10_addresses.h"
#include "plugin.h"

namespace povcam {

namespace {

// The menu is laid out in a 640 x 448 space, scaled to the screen.
constexpr float kVirtualWidth = 640.0f;
constexpr float kVirtualHeight = 448.0f;
// Scales the captured mouse deltas into virtual cursor units, so a delta of 10 moves the cursor 3
// units.
constexpr float kCursorSpeed = 0.3f;
constexpr char kCredit[] = "povcam head camera";

// The activeControl value for a press that began over no control. It is one past the highest
// control id (the vehicle rows use 10 to 12), so it never clashes with a control.
constexpr std::uint8_t kBackgroundOwner = 13;

struct Rgba {
  std::uint8_t r, g, b, a;
};
constexpr Rgba kWhite{255, 255, 255, 255};

// Inclusive on all four edges, so a point on the border counts as inside.
bool inside(float x, float y, float left, float top, float right, float bottom) {
  return x >= left && x <= right && y >= top && y <= bottom;
}

// One frame of the menu: its drawing through the host and its input state.
class MenuFrame {
 public:
  // The screen size is read once per frame, as a dword converted through int32 so it is taken as
  // signed. The text buffer cursor starts at the beginning of the scratch text area.
  explicit MenuFrame(Plugin& plugin)
      : plugin_(plugin),
        host_(plugin.host()),
        width_(static_cast<float>(static_cast<std::int32_t>(host_.readDword(vc::kScreenWidth)))),
        height_(static_cast<float>(static_cast<std::int32_t>(host_.readDword(vc::kScreenHeight)))),
        textNext_(plugin.scratch + Scratch::kTexts) {}

  // Linear scaling: on a 1280-wide screen, virtual x = 320 gives 640 pixels.
  float screenX(float x) const { return x / kVirtualWidth * width_; }
  float screenY(float y) const { return y / kVirtualHeight * height_; }
  float width() const { return width_; }
  float height() const { return height_; }

  // Every call writes the same scratch slot, so the returned address is only good until the next
  // colour call. fill and sprite pass it straight on.
  HostAddr colour(Rgba c) {
    const HostAddr at = plugin_.scratch + Scratch::kColour;
    host_.call(CallConv::Thiscall, vc::kMakeColour, {at, c.r, c.g, c.b, c.a});
    return at;
  }

  // A virtual rectangle as the host takes it: (left, bottom, right, top) in
  // screen pixels.
  HostAddr rect(float left, float top, float right, float bottom) {
    const HostAddr at = plugin_.scratch + Scratch::kRect;
    host_.writeFloat(at, screenX(left));
    host_.writeFloat(at + 4, screenY(bottom));
    host_.writeFloat(at + 8, screenX(right));
    host_.writeFloat(at + 12, screenY(top));
    return at;
  }

  void fill(float left, float top, float right, float bottom, Rgba c) {
    const HostAddr area = rect(left, top, right, bottom);
    host_.call(CallConv::Cdecl, vc::kFillRect, {area, colour(c)});
  }

  void sprite(HostAddr sprite, float left, float top, float w, float h) {
    const HostAddr area = rect(left, top, left + w, top + h);
    host_.call(CallConv::Thiscall, vc::kSpriteDrawRect, {sprite, area, colour(kWhite)});
  }

  void textStyle(std::uint32_t style) { host_.call(CallConv::Cdecl, vc::kTextStyle, {style}); }

  // The host's text colour call takes the colour value itself, so the freshly built colour is read
  // back as a dword rather than passed by address.
  void textColour(Rgba c) { host_.call(CallConv::Cdecl, vc::kTextColour, {host_.readDword(colour(c))}); }

  // The scale is given relative to the virtual layout and multiplied by the screen-to-virtual
  // ratio, so text keeps its size relative to the menu. For example, 0.36 on a 1280-wide screen
  // becomes 0.72.
  void textScale(float x, float y) {
    host_.call(CallConv::Cdecl, vc::kTextScale,
               {wordFromFloat(x * width_ / kVirtualWidth), wordFromFloat(y * height_ / kVirtualHeight)});
  }

  // The text in the plugin's code page widened to the game's wide
  // characters, kept for the frame, and queued at the virtual point.
  void text(float x, float y, std::string_view text) {
    // Two bytes per character plus a two-byte terminator, so a 5-character text needs 12 bytes.
    const auto bytes = static_cast<HostAddr>(2 * (text.size() + 1));
    // The bound is checked before any write, so a text that does not fit throws and leaves the
    // buffer as it was.
    if (textNext_ + bytes > plugin_.scratch + Scratch::kTexts + Scratch::kTextsSize) {
      throw std::length_error("the menu's texts do not fit their frame buffer");
    }
    const HostAddr at = textNext_;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Each byte is zero-extended through unsigned char into a 16-bit character, so bytes above
      // 127 become 0x80 to 0xFF rather than negative values.
      host_.writeWord(at + 2 * static_cast<HostAddr>(i), static_cast<unsigned char>(text[i]));
    }
    host_.writeWord(at + 2 * static_cast<HostAddr>(text.size()), 0);
    // The queue call is given only the address, so each text keeps its own space until
    // drawQueuedTexts. Advancing instead of reusing keeps earlier queued strings intact.
    textNext_ += bytes;
    host_.call(CallConv::Cdecl, vc::kTextQueue, {wordFromFloat(screenX(x)), wordFromFloat(screenY(y)), at});
  }

  template <typename Value>
  void number(float x, float y, const char* format, Value value) {
    // snprintf cuts a longer result at 95 characters instead of overrunning the buffer.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, value);
    text(x, y, buffer);
  }

  // Draws every queued text, then rewinds the buffer so the next text starts at the front again.
  void drawQueuedTexts() {
    host_.call(CallConv::Cdecl, vc::kTextDrawQueued, {});
    textNext_ = plugin_.scratch + Scratch::kTexts;
  }

  // ---- controls ---------------------------------------------------------

  float cursorX() const { return plugin_.cursorPos[0]; }
  float cursorY() const { return plugin_.cursorPos[1]; }
  bool button() const { return plugin_.mouseCapture.leftButton(); }

  // Toggles on the press only. The box takes the button when the button is free and pressed over
  // the 15 x 15 square, flips the value once, and keeps ownership until release, so holding the
  // button does not flip it every frame. The tick is drawn after input is handled, so a click
  // shows at once.
  void checkBox(std::uint8_t id, std::uint8_t& value, float x, float y) {
    std::uint8_t& active = plugin_.activeControl;
    if (active == 0 && button() && inside(cursorX(), cursorY(), x, y, x + 15.0f, y + 15.0f)) {
      active = id;
      value = value != 0 ? 0 : 1;
    } else if (active == id && !button()) {
      active = 0;
    }
    if (value != 0) sprite(plugin_.sprites.tick, x, y, 15.0f, 15.0f);
  }

  void rangeSlider(std::uint8_t id, float& value, float x, float y, float min, float max) {
    std::uint8_t& active = plugin_.activeControl;
    // The hit area reaches 10 units left of the 150-unit track and 10 past its right end, which is
    // half the 20-unit knob at either end.
    if (active == 0 && button() && inside(cursorX(), cursorY(), x - 10.0f, y, x + 160.0f, y + 20.0f)) active = id;
    if (active == id) {
      if (button()) {
        // While held, the knob follows the cursor clamped to the track, even when the cursor
        // leaves the hit area. With min 70, max 120 and the cursor at x + 75, the value becomes 70
        // + 75 * 50 / 150 = 95.
        const float knob = std::clamp(cursorX(), x, x + 150.0f);
        // In double, so that the ends store exactly min and max.
        const double span = static_cast<double>(max) - static_cast<double>(min);
        value = static_cast<float>(static_cast<double>(min) + static_cast<double>(knob - x) * span / 150.0);
      } else {
        active = 0;
      }
    }
    // The knob is placed from the value, not from the cursor, so it also shows values changed
    // elsewhere.
    const float knobX = x + (value - min) * 150.0f / (max - min);
    knob(id, knobX - 10.0f, y, 20.0f);
  }

  void offsetSlider(std::uint8_t id, float& value, float x, float y) {
    std::uint8_t& active = plugin_.activeControl;
    // The hit area is 57.5 units either side of the centre: the 50-unit travel plus half of the
    // 15-unit knob.
    if (active == 0 && button() && inside(cursorX(), cursorY(), x - 57.5f, y, x + 57.5f, y + 15.0f)) active = id;
    if (active == id) {
      if (button()) {
        // The cursor is clamped to 50 units either side and divided by 250, so values run from
        // -0.2 to 0.2. A cursor 25 units right of centre gives 0.1.
        value = (std::clamp(cursorX(), x - 50.0f, x + 50.0f) - x) / 250.0f;
      } else {
        active = 0;
      }
    }
    // The inverse of the mapping above: a value of 0.1 puts the knob centre 25 units right of x.
    const float knobX = x + value * 250.0f;
    knob(id, knobX - 7.5f, y, 15.0f);
  }

  // Hot while it owns the button, or while nobody does and the cursor is on
  // the knob's own square.
  void knob(std::uint8_t id, float left, float top, float size) {
    const std::uint8_t active = plugin_.activeControl;
    // activeControl is read after the caller has updated it, so a control grabbed this frame
    // already shows hot.
    const bool hot = active == id || (active == 0 && inside(cursorX(), cursorY(), left, top, left + size, top + size));
    sprite(hot ? plugin_.sprites.knobHot : plugin_.sprites.knob, left, top, size, size);
  }

 private:
  Plugin& plugin_;
  Host& host_;
  float width_;
  float height_;
  HostAddr textNext_;
};

// Shows the three offset rows for the player's current vehicle model. When the player is on foot
// or vehicleOffsetEntry returns null for the model, it shows only a single label.
void vehicleRows(MenuFrame& menu, Plugin& plugin) {
  Host& host = plugin.host();
  const HostAddr character = vc::playerCharacter(host);
  Vec3* entry = nullptr;
  int model = 0;
  if (host.readByte(character + vc::ped::kInVehicle) != 0) {
    const HostAddr vehicle = host.readPointer(character + vc::ped::kVehicle);
    // The model id is read as signed 16 bits, then used both for the lookup and for the label.
    model = static_cast<std::int16_t>(host.readWord(vehicle + vc::vehicle::kModelId));
    entry = vehicleOffsetEntry(plugin.settings, model);
  }
  if (entry == nullptr) {
    menu.text(320.0f, 240.0f, "Vehicle Offsets. Current Vehicle: None");
    return;
  }
  menu.number(320.0f, 240.0f, "Vehicle Offsets. Current Vehicle: %d", model);
  const struct {
    float centre;
    float* value;
    const char* format;
  } rows[] = {{205.0f, &entry->x, "X: %.2f"}, {320.0f, &entry->y, "Y: %.2f"}, {435.0f, &entry->z, "Z: %.2f"}};
  // Ids 10 to 12 follow the ped rows' 7 to 9, so each slider has its own owner id.
  std::uint8_t id = 10;
  for (const auto& row : rows) {
    // Each row is a 100-unit track centred on its x, with its value printed 10 units above the
    // track.
    menu.sprite(plugin.sprites.track, row.centre - 50.0f, 260.0f, 100.0f, 15.0f);
    menu.offsetSlider(id++, *row.value, row.centre, 260.0f);
    menu.number(row.centre, 250.0f, row.format, static_cast<double>(*row.value));
  }
}

}  // namespace

void runSettingsMenu(Plugin& plugin) {
  Host& host = plugin.host();
  Settings& settings = plugin.settings;
  MenuFrame menu(plugin);

  // 1. The cursor follows the captured mouse.
  plugin.menuTextFlag = 1;
  // Both axes are clamped to the virtual area. The vertical delta is subtracted, opposite in sign
  // to the horizontal one.
  plugin.cursorPos[0] = std::clamp(plugin.cursorPos[0] + plugin.mouseCapture.dx() * kCursorSpeed, 0.0f, kVirtualWidth);
  plugin.cursorPos[1] = std::clamp(plugin.cursorPos[1] - plugin.mouseCapture.dy() * kCursorSpeed, 0.0f, kVirtualHeight);

  // 2. Panel.
  menu.fill(120.0f, 74.0f, 520.0f, 374.0f, Rgba{10, 10, 10, 250});

  // 3. Text set-up and 4. the title.
  host.writeByte(vc::kTextCentred, 0);
  // Both text bytes are cleared before set-up, so the checkbox labels are not centred.
  // kTextCentred is turned on again before the sliders.
  host.writeByte(vc::kTextFlag97F83A, 0);
  host.call(CallConv::Cdecl, vc::kTextSetupA, {});
  menu.textStyle(2);
  menu.textColour(Rgba{253, 170, 238, 255});
  menu.textScale(0.91f, 1.3f);
  host.call(CallConv::Cdecl, vc::kTextSetupB, {});
  host.call(CallConv::Cdecl, vc::kTextWrapWidth, {wordFromFloat(menu.width())});
  menu.text(120.0f, 62.0f, "Povcam Settings");

  // 5. Logo, 6. the credit line.
  menu.sprite(plugin.sprites.logo, 285.0f, 294.0f, 70.0f, 70.0f);
  menu.textStyle(1);
  menu.textColour(kWhite);
  menu.textScale(0.28f, 0.4f);
  menu.text(360.0f, 364.0f, kCredit);
  menu.textScale(0.36f, 0.6f);

  // 7. Controls, in order.
  menu.sprite(plugin.sprites.box, 130.0f, 90.0f, 15.0f, 15.0f);
  menu.text(150.0f, 91.0f, "Link mouse sensitivity and game speed");
  // The box sprite is drawn before checkBox so that the tick lands on top of it.
  menu.checkBox(1, settings.linkGameSpeed, 130.0f, 90.0f);
  menu.sprite(plugin.sprites.box, 130.0f, 108.0f, 15.0f, 15.0f);
  menu.text(150.0f, 109.0f, "Link mouse sensitivity and game sensitivity");
  menu.checkBox(2, settings.linkGameSensitivity, 130.0f, 108.0f);

  host.writeByte(vc::kTextCentred, 1);
  // The slider captions at 230 and 410 are the middles of the 150-unit tracks starting at 155 and
  // 335, which is why centring is on from here.
  menu.sprite(plugin.sprites.track, 155.0f, 140.0f, 150.0f, 20.0f);
  menu.rangeSlider(3, settings.nearClipOnFoot, 155.0f, 140.0f, 0.01f, 0.1f);
  menu.number(230.0f, 130.0f, "Near Clip on foot: %.2f", static_cast<double>(settings.nearClipOnFoot));
  menu.sprite(plugin.sprites.track, 335.0f, 140.0f, 150.0f, 20.0f);
  menu.rangeSlider(4, settings.nearClipInVehicle, 335.0f, 140.0f, 0.01f, 0.1f);
  menu.number(410.0f, 130.0f, "Near Clip in vehicle: %.2f", static_cast<double>(settings.nearClipInVehicle));
  menu.sprite(plugin.sprites.track, 155.0f, 170.0f, 150.0f, 20.0f);
  menu.rangeSlider(5, settings.fieldOfView, 155.0f, 170.0f, 70.0f, 120.0f);
  menu.number(230.0f, 160.0f, "FOV: %.1f", static_cast<double>(settings.fieldOfView));
  menu.sprite(plugin.sprites.track, 335.0f, 170.0f, 150.0f, 20.0f);
  if (settings.linkGameSensitivity != 0) {
    // Linked to the game's sensitivity: shown, not draggable. A drag that
    // was under way when the link came on ends with the button.
    menu.sprite(plugin.sprites.knob, 335.0f + (settings.mouseSensitivity - 0.1f) * 30.6122437f - 10.0f, 170.0f, 20.0f,
                20.0f);
    if (plugin.activeControl == 6 && !plugin.mouseCapture.leftButton()) plugin.activeControl = 0;
  } else {
    menu.rangeSlider(6, settings.mouseSensitivity, 335.0f, 170.0f, 0.1f, 5.0f);
  }
  menu.number(410.0f, 160.0f, "Mouse Sensitive: %.2f", static_cast<double>(settings.mouseSensitivity));

  menu.text(320.0f, 200.0f, "Ped Offsets");
  const struct {
    float centre;
    float* value;
    const char* format;
  } pedRows[] = {{205.0f, &settings.pedOffset.x, "X: %.2f"},
                 {320.0f, &settings.pedOffset.y, "Y: %.2f"},
                 {435.0f, &settings.pedOffset.z, "Z: %.2f"}};
  // Ids 7 to 9. vehicleRows continues from 10.
  std::uint8_t id = 7;
  for (const auto& row : pedRows) {
    menu.sprite(plugin.sprites.track, row.centre - 50.0f, 220.0f, 100.0f, 15.0f);
    menu.offsetSlider(id++, *row.value, row.centre, 220.0f);
    menu.number(row.centre, 210.0f, row.format, static_cast<double>(*row.value));
  }
  vehicleRows(menu, plugin);

  // 8. A press over no control belongs to the background until released.
  if (plugin.activeControl == 0 && plugin.mouseCapture.leftButton()) {
    // Holding the button for the background stops a press that starts on empty panel and is
    // dragged onto a control from grabbing that control, since controls only take the button while
    // activeControl is 0.
    plugin.activeControl = kBackgroundOwner;
  } else if (plugin.activeControl == kBackgroundOwner && !plugin.mouseCapture.leftButton()) {
    plugin.activeControl = 0;
  }

  // 9. Texts, then 10. the cursor on top.
  menu.drawQueuedTexts();
  // The flag is cleared only after the flush, so it covers every text draw of the menu.
  plugin.menuTextFlag = 0;
  // Drawn after the texts so it sits on top. The cursor point is the sprite's top-left corner.
  menu.sprite(plugin.sprites.cursor, plugin.cursorPos[0], plugin.cursorPos[1], 25.0f, 25.0f);
}

}  // namespace povcam
