/*
 * Drives the plugin's settings menu through simulated frames. The fixture opens the menu with a
 * one-frame press of two keys. `frameAt` then places the cursor directly in virtual 640 x 448
 * coordinates, sets the button, clears the draw log and runs one frame. `menuDraws` keeps only the
 * draws made from the game's frame-wrapper index onward. The tests check slider hit areas and
 * value mapping, check boxes that toggle once per press, settings saved in the same frame, cursor
 * clamping, layout scaling to the real screen, and per-vehicle offset entries.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "game_fixture.h"

namespace povcam {
namespace {

using Kind = SimHost::DrawKind;

// Texture serials in the order the sprites are made.
constexpr std::uint32_t kFontTexture = 1;
constexpr std::uint32_t kLogoTexture = 2;
constexpr std::uint32_t kKnobTexture = 6;
constexpr std::uint32_t kKnobHotTexture = 7;
constexpr std::uint32_t kCursorTexture = 8;

class MenuTest : public test::GameFixture {
 protected:
  // Holding keys 0x12 and 0x42 for one frame opens the menu, and the closing test shows the same
  // pair closes it. Releasing them keeps later frames from seeing the keys still down.
  MenuTest() {
    host.setKeyDown(0x12, true);
    host.setKeyDown(0x42, true);
    host.runFrame();
    host.releaseAllKeys();
    EXPECT_EQ(plugin.menuOpen, 1);
  }

  // One frame with the cursor at the virtual point and the button as given.
  void frameAt(float x, float y, bool button) {
    plugin.cursorPos = {x, y};
    // Mouse motion is zero, so the cursor stays where `cursorPos` was just placed.
    host.setMouse(button, 0.0f, 0.0f);
    host.clearDraws();
    host.runFrame();
  }

  std::vector<SimHost::DrawCall> menuDraws() const {
    // Draws made before the game's frame-wrapper index belong to the game, so only the menu's own
    // draws remain.
    const auto& draws = host.draws();
    return std::vector<SimHost::DrawCall>(
        draws.begin() + static_cast<std::ptrdiff_t>(host.game().frameWrapperDrawsBegin), draws.end());
  }

  // The menu's knob drawn with its top at virtual y `top` (640 x 480 screen).
  std::optional<SimHost::DrawCall> knobAt(float top, float left, float right) const {
    // On the default 640 x 480 screen a virtual y scales by 480 / 448, so a top of 140 becomes
    // 150. A draw matches when its top (`coords[3]`) equals that value and its left edge lies in
    // [left, right], both within 1e-3.
    const float y = top * 480.0f / 448.0f;
    for (const auto& d : menuDraws()) {
      if (d.kind != Kind::SpriteRect || (d.texture != kKnobTexture && d.texture != kKnobHotTexture)) continue;
      if (std::fabs(d.coords[3] - y) < 1e-3f && d.coords[0] >= left - 1e-3f && d.coords[0] <= right + 1e-3f) return d;
    }
    return std::nullopt;
  }

  std::vector<std::u16string> texts() const {
    std::vector<std::u16string> out;
    for (const auto& d : menuDraws()) {
      if (d.kind == Kind::Text) out.push_back(d.text);
    }
    return out;
  }

  bool showsText(const std::u16string& text) const {
    for (const auto& t : texts()) {
      if (t == text) return true;
    }
    return false;
  }
};

struct RangeCase {
  // The control number that `activeControl` takes while this slider owns the button.
  std::uint8_t id;
  float Settings::*field;
  // `x` and `y` are the track's virtual left and top edges, and `min` and `max` are the ends of
  // the setting's range.
  float x, y, min, max;
};

const RangeCase kRanges[] = {
    {3, &Settings::nearClipOnFoot, 155, 140, 0.01f, 0.1f},
    {4, &Settings::nearClipInVehicle, 335, 140, 0.01f, 0.1f},
    {5, &Settings::fieldOfView, 155, 170, 70.0f, 120.0f},
    {6, &Settings::mouseSensitivity, 335, 170, 0.1f, 5.0f},
};

TEST_F(MenuTest, RangeSlidersMapTheKnobToTheirEndsAndSaveInTheSameFrame) {
  for (const RangeCase& c : kRanges) {
    SCOPED_TRACE(static_cast<int>(c.id));
    // Just outside the hit area's left edge: the background takes the press.
    const float before = plugin.settings.*c.field;
    // The hit area starts 10 units left of the track, half the knob's width. A press 10.5 units
    // left misses it, so the background, control 13, takes the button.
    frameAt(c.x - 10.5f, c.y, true);
    EXPECT_EQ(plugin.activeControl, 13);
    EXPECT_EQ(plugin.settings.*c.field, before);
    frameAt(c.x - 10.5f, c.y, false);
    EXPECT_EQ(plugin.activeControl, 0);

    // On the left edge of the hit area: taken, knob at the start, exactly min.
    frameAt(c.x - 10.0f, c.y, true);
    EXPECT_EQ(plugin.activeControl, c.id);
    EXPECT_EQ(plugin.settings.*c.field, c.min);
    EXPECT_EQ(savedSettings().*c.field, c.min) << "saved at the end of the same frame";
    auto knob = knobAt(c.y, c.x - 10.5f, c.x + 150.5f);
    ASSERT_TRUE(knob.has_value());
    EXPECT_FLOAT_EQ(knob->coords[0], c.x - 10.0f);
    EXPECT_FLOAT_EQ(knob->coords[2], c.x + 10.0f);
    EXPECT_EQ(knob->texture, kKnobHotTexture) << "the knob that owns the button is hot";

    // Dragged far past the right end and off the hit area: exactly max.
    frameAt(c.x + 400.0f, c.y + 100.0f, true);
    EXPECT_EQ(plugin.settings.*c.field, c.max);
    EXPECT_EQ(savedSettings().*c.field, c.max);
    knob = knobAt(c.y, c.x - 10.5f, c.x + 150.5f);
    ASSERT_TRUE(knob.has_value());
    EXPECT_FLOAT_EQ(knob->coords[0], c.x + 140.0f);

    // The middle, then released: the value stays, the button is free.
    frameAt(c.x + 75.0f, c.y, true);
    // x + 75 is halfway along the 150-unit track, so FOV, for example, lands on (70 + 120) / 2 =
    // 95.
    EXPECT_NEAR(plugin.settings.*c.field, (c.min + c.max) / 2.0f, 1e-5f * c.max);
    frameAt(c.x + 75.0f, c.y, false);
    EXPECT_EQ(plugin.activeControl, 0);
    EXPECT_NEAR(savedSettings().*c.field, (c.min + c.max) / 2.0f, 1e-5f * c.max);

    // The bottom right corner of the hit area still takes the button.
    frameAt(c.x + 160.0f, c.y + 20.0f, true);
    EXPECT_EQ(plugin.activeControl, c.id);
    EXPECT_EQ(plugin.settings.*c.field, c.max);
    frameAt(c.x + 160.0f, c.y + 20.0f, false);
  }
}

struct OffsetCase {
  std::uint8_t id;
  // Selects which component of the offset vector this slider edits.
  float Vec3::*axis;
  float centre;
  const char16_t* label;
};

const OffsetCase kOffsets[] = {
    {7, &Vec3::x, 205, u"X: "},
    {8, &Vec3::y, 320, u"Y: "},
    {9, &Vec3::z, 435, u"Z: "},
};

TEST_F(MenuTest, OffsetSlidersStopAtPlusAndMinusPointTwoAndShowTwoDecimals) {
  for (const OffsetCase& c : kOffsets) {
    SCOPED_TRACE(static_cast<int>(c.id));
    // The right edge of the hit area takes the button; the knob stops at +0.2.
    frameAt(c.centre + 57.5f, 220.0f, true);
    EXPECT_EQ(plugin.activeControl, c.id);
    EXPECT_EQ(plugin.settings.pedOffset.*c.axis, 0.2f);
    EXPECT_TRUE(showsText(std::u16string(c.label) + u"0.20"));
    auto knob = knobAt(220.0f, c.centre - 60.0f, c.centre + 60.0f);
    ASSERT_TRUE(knob.has_value());
    EXPECT_FLOAT_EQ(knob->coords[0], c.centre + 50.0f - 7.5f);
    EXPECT_FLOAT_EQ(knob->coords[2], c.centre + 50.0f + 7.5f);

    // The owning slider follows the cursor far off its hit area, and the value clamps at -0.2.
    frameAt(c.centre - 300.0f, 300.0f, true);
    EXPECT_EQ(plugin.settings.pedOffset.*c.axis, -0.2f);
    EXPECT_TRUE(showsText(std::u16string(c.label) + u"-0.20"));
    // Each unit is 0.2 / 50 = 0.004, so 12.5 units right of centre gives 0.05.
    frameAt(c.centre + 12.5f, 220.0f, true);
    EXPECT_FLOAT_EQ(plugin.settings.pedOffset.*c.axis, 0.05f);
    frameAt(c.centre, 220.0f, false);
    EXPECT_EQ(plugin.activeControl, 0);
    EXPECT_FLOAT_EQ(savedSettings().pedOffset.*c.axis, 0.05f);

    // Just beyond the left edge of the hit area: not taken by this slider
    // (the neighbour's hit area, edges included, starts there).
    frameAt(c.centre - 57.6f, 225.0f, true);
    // Any other owner passes, including the background's 13.
    EXPECT_NE(plugin.activeControl, c.id);
    frameAt(c.centre, 225.0f, false);
  }
}

TEST_F(MenuTest, CheckBoxTogglesOncePerPressAndItsEdgesCount) {
  ASSERT_EQ(plugin.settings.linkGameSpeed, 1);
  // Both corners of the box count, and the press toggles the byte from its default of 1.
  frameAt(145.0f, 105.0f, true);  // bottom right corner of [130, 145] x [90, 105]
  EXPECT_EQ(plugin.settings.linkGameSpeed, 0);
  EXPECT_EQ(plugin.activeControl, 1);
  // Only the press edge toggles, so holding the button for more frames changes nothing.
  for (int i = 0; i < 5; ++i) frameAt(145.0f, 105.0f, true);
  EXPECT_EQ(plugin.settings.linkGameSpeed, 0) << "held: one toggle per press";
  EXPECT_EQ(savedSettings().linkGameSpeed, 0);
  frameAt(145.0f, 105.0f, false);
  EXPECT_EQ(plugin.activeControl, 0);
  frameAt(130.0f, 90.0f, true);  // top left corner
  EXPECT_EQ(plugin.settings.linkGameSpeed, 1);
  frameAt(130.0f, 90.0f, false);

  // Just outside: nothing.
  frameAt(145.2f, 100.0f, true);
  EXPECT_EQ(plugin.settings.linkGameSpeed, 1);
  frameAt(145.2f, 100.0f, false);

  // The tick shows while the byte is set.
  auto ticks = [&] {
    int count = 0;
    // Serial 4 is the tick sprite's texture in the order the sprites are made.
    for (const auto& d : menuDraws()) count += d.kind == Kind::SpriteRect && d.texture == 4 ? 1 : 0;
    return count;
  };
  frameAt(0.0f, 0.0f, false);
  EXPECT_EQ(ticks(), 1);
  // The button was released in the frame before, so this is a new press, and the second box
  // toggles.
  frameAt(130.0f, 108.0f, true);  // second box: linkGameSensitivity on
  EXPECT_EQ(plugin.settings.linkGameSensitivity, 1);
  EXPECT_EQ(ticks(), 2);
}

TEST_F(MenuTest, LinkedSensitivitySliderIsShownButCannotBeDragged) {
  writeSettings([](Settings& s) {
    s.linkGameSensitivity = 1;
    s.mouseSensitivity = 2.55f;
  });
  // The knob's left edge is the track start 335, plus (value - 0.1) times 150 / 4.9, which is
  // about 30.6122, minus the knob's half-width of 10.
  const float knobLeft = 335.0f + (2.55f - 0.1f) * 30.6122437f - 10.0f;
  // With the sensitivity linked to the game, this slider is no hit target. The background takes
  // the press, and dragging to x 480 changes nothing.
  frameAt(knobLeft + 10.0f, 180.0f, true);  // on the knob
  EXPECT_EQ(plugin.settings.mouseSensitivity, 2.55f);
  EXPECT_EQ(plugin.activeControl, 13) << "no control took the press";
  frameAt(480.0f, 180.0f, true);
  EXPECT_EQ(plugin.settings.mouseSensitivity, 2.55f);
  EXPECT_EQ(savedSettings().mouseSensitivity, 2.55f);
  const auto knob = knobAt(170.0f, 330.0f, 500.0f);
  ASSERT_TRUE(knob.has_value());
  EXPECT_FLOAT_EQ(knob->coords[0], knobLeft);
  EXPECT_EQ(knob->texture, kKnobTexture) << "never hot";
  EXPECT_TRUE(showsText(u"Mouse Sensitive: 2.55"));
}

TEST_F(MenuTest, APressOnEmptySpaceDoesNotGrabASliderItIsDraggedOver) {
  // The press lands on empty space, so the background owns the button. The drag that follows
  // across the near-clip slider at y 145 leaves its default of 0.03 alone.
  frameAt(560.0f, 420.0f, true);
  EXPECT_EQ(plugin.activeControl, 13);
  for (float x = 150.0f; x < 320.0f; x += 20.0f) frameAt(x, 145.0f, true);
  EXPECT_EQ(plugin.settings.nearClipOnFoot, 0.03f);
  EXPECT_EQ(plugin.activeControl, 13);
  frameAt(200.0f, 145.0f, false);
  EXPECT_EQ(plugin.activeControl, 0);
}

TEST_F(MenuTest, CursorFollowsTheMouseAndStaysOnTheVirtualScreen) {
  struct Step {
    float dx, dy;
    float x, y;
  };
  plugin.cursorPos = {310.0f, 214.0f};
  // In these steps each mouse unit moves the cursor 0.3 in x and -0.3 in y. The position is
  // clamped to [0, 640] x [0, 448], as the 1e6 steps show.
  for (const Step& s : {Step{10, 0, 313, 214}, Step{0, 10, 313, 211}, Step{1e6f, 0, 640, 211}, Step{0, 1e6f, 640, 0},
                        Step{-1e6f, -1e6f, 0, 448}}) {
    host.setMouse(false, s.dx, s.dy);
    host.clearDraws();
    host.runFrame();
    EXPECT_FLOAT_EQ(plugin.cursorPos[0], s.x);
    EXPECT_FLOAT_EQ(plugin.cursorPos[1], s.y);
    // The cursor is drawn last, its top-left corner at the cursor, 25 x 25.
    const auto draws = menuDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().texture, kCursorTexture);
    EXPECT_FLOAT_EQ(draws.back().coords[0], s.x);
    // `coords[3]` is the top edge in screen space, so the virtual y is scaled by 480 / 448.
    EXPECT_FLOAT_EQ(draws.back().coords[3], s.y * 480.0f / 448.0f);
    EXPECT_FLOAT_EQ(draws.back().coords[2], s.x + 25.0f);
  }
}

TEST_F(MenuTest, LayoutScalesFromTheVirtualScreenAndTextsKeepTheirFormats) {
  // 1280 x 896 is exactly twice 640 x 448, so every virtual coordinate and text scale doubles.
  simgame::setScreen(host, 1280, 896);  // twice the virtual screen
  frameAt(0.0f, 0.0f, false);
  const auto draws = menuDraws();
  ASSERT_GE(draws.size(), 3u);
  EXPECT_EQ(draws[0].kind, Kind::FillRect);
  // The order is left, bottom, right, top. The virtual panel 120, 374, 520, 74 doubles to these
  // values.
  EXPECT_EQ(draws[0].coords, (std::array<float, 8>{240, 748, 1040, 148, 0, 0, 0, 0}));
  EXPECT_EQ(draws[0].colours[0], 0xFA0A0A0Au);

  EXPECT_EQ(draws[1].kind, Kind::Text);
  EXPECT_EQ(draws[1].text, u"Povcam Settings");
  EXPECT_FLOAT_EQ(draws[1].coords[0], 240.0f);
  EXPECT_FLOAT_EQ(draws[1].coords[1], 124.0f);
  EXPECT_EQ(draws[1].style, 2);
  EXPECT_EQ(draws[1].colours[0], 0xFFEEAAFDu);
  EXPECT_FLOAT_EQ(draws[1].scale[0], 0.91f * 2.0f);
  EXPECT_FLOAT_EQ(draws[1].scale[1], 1.3f * 2.0f);
  EXPECT_FALSE(draws[1].centred);

  EXPECT_EQ(draws[2].texture, kLogoTexture);
  // The logo lies at virtual x 285 to 355 and y 294 to 364, doubled here.
  EXPECT_EQ((std::array<float, 4>{draws[2].coords[0], draws[2].coords[1], draws[2].coords[2], draws[2].coords[3]}),
            (std::array<float, 4>{570, 728, 710, 588}));

  // Left-aligned before the first slider, centred from it on; every menu text
  // drawn with the menu's font sheet.
  std::vector<std::pair<std::u16string, bool>> seen;
  for (const auto& d : draws) {
    if (d.kind != Kind::Text) continue;
    seen.emplace_back(d.text, d.centred);
    EXPECT_EQ(d.fontTexture, kFontTexture) << std::string(d.text.begin(), d.text.end());
  }
  const std::vector<std::pair<std::u16string, bool>> expected{
      {u"Povcam Settings", false},
      {u"povcam head camera", false},
      {u"Link mouse sensitivity and game speed", false},
      {u"Link mouse sensitivity and game sensitivity", false},
      {u"Near Clip on foot: 0.03", true},
      {u"Near Clip in vehicle: 0.03", true},
      {u"FOV: 100.0", true},
      {u"Mouse Sensitive: 1.00", true},
      {u"Ped Offsets", true},
      {u"X: 0.00", true},
      {u"Y: 0.00", true},
      {u"Z: 0.00", true},
      {u"Vehicle Offsets. Current Vehicle: None", true},
  };
  EXPECT_EQ(seen, expected);

  // The game's own text keeps the game's font.
  for (std::size_t i = 0; i < host.game().frameWrapperDrawsBegin; ++i) {
    if (host.draws()[i].kind == Kind::FontChar) {
      EXPECT_EQ(host.draws()[i].sprite, host.gameFontSprite());
    }
  }
}

TEST_F(MenuTest, OutOfRangeValuesFromTheFileAreShownWhereTheyLieUntilDragged) {
  writeSettings([](Settings& s) { s.fieldOfView = 150.0f; });
  frameAt(0.0f, 0.0f, false);
  const auto knob = knobAt(170.0f, 100.0f, 600.0f);
  ASSERT_TRUE(knob.has_value());
  // FOV 150 gives 155 + (150 - 70) * 3 - 10 = 385. The knob is drawn at that unclamped position,
  // and the file value is not rewritten.
  EXPECT_FLOAT_EQ(knob->coords[0], 155.0f + 80.0f * 3.0f - 10.0f);  // past the track's end at 305
  EXPECT_EQ(savedSettings().fieldOfView, 150.0f);
  EXPECT_TRUE(showsText(u"FOV: 150.0"));
  // 230 is 155 + 75, the middle of the track, so dragging sets FOV to 95.
  frameAt(230.0f, 175.0f, true);
  EXPECT_FLOAT_EQ(savedSettings().fieldOfView, 95.0f);
}

TEST_F(MenuTest, VehicleRowsComeWithAVehicleThatHasAnEntry) {
  struct Case {
    bool inVehicle;
    std::int16_t model;
    const char16_t* line;
  };
  // These cases bound the models that get rows. 130 and 236 show, while 129, 237, -5 and any model
  // seen outside a vehicle show "None".
  for (const Case& c : {Case{false, 132, u"Vehicle Offsets. Current Vehicle: None"},
                        Case{true, 236, u"Vehicle Offsets. Current Vehicle: 236"},
                        Case{true, 130, u"Vehicle Offsets. Current Vehicle: 130"},
                        Case{true, 237, u"Vehicle Offsets. Current Vehicle: None"},
                        Case{true, 129, u"Vehicle Offsets. Current Vehicle: None"},
                        Case{true, -5, u"Vehicle Offsets. Current Vehicle: None"}}) {
    SCOPED_TRACE(c.model);
    simgame::setInVehicle(host, c.inVehicle);
    host.writeWord(simgame::kVehicle + vc::vehicle::kModelId, static_cast<std::uint16_t>(c.model));
    frameAt(0.0f, 0.0f, false);
    EXPECT_TRUE(showsText(c.line));
    const bool rows = std::u16string(c.line).find(u"None") == std::u16string::npos;
    // Vehicle offset knobs, with their tops at virtual y 260, appear only when the line names a
    // model.
    EXPECT_EQ(knobAt(260.0f, 100.0f, 500.0f).has_value(), rows);
    if (!rows) continue;

    // Slider 12 edits Z of this model's entry.
    frameAt(435.0f + 57.5f, 265.0f, true);
    EXPECT_EQ(plugin.activeControl, 12);
    frameAt(435.0f + 57.5f, 265.0f, false);
    const Settings saved = savedSettings();
    const Vec3* entry = vehicleOffsetEntry(saved, c.model);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->z, 0.2f);
    EXPECT_EQ(entry->x, 0.0f);
    EXPECT_EQ(saved.pedOffset.z, 0.0f);
    EXPECT_TRUE(showsText(u"Z: 0.20"));
  }
}

TEST_F(MenuTest, ClosingTheMenuLeavesTheControlOwnerAndTheCursorAsTheyWere) {
  // A press at (200, 145) lies on the near-clip-on-foot slider, which is control 3.
  frameAt(200.0f, 145.0f, true);
  ASSERT_EQ(plugin.activeControl, 3);
  host.setKeyDown(0x12, true);
  host.setKeyDown(0x42, true);
  host.runFrame();
  host.releaseAllKeys();
  EXPECT_EQ(plugin.menuOpen, 0);
  host.clearDraws();
  host.runFrame();
  // After closing, neither the owner of the button nor the cursor position is reset.
  EXPECT_EQ(plugin.activeControl, 3);
  EXPECT_TRUE(menuDraws().empty()) << "a closed menu draws nothing";
  EXPECT_EQ(plugin.cursorPos, (std::array<float, 2>{200.0f, 145.0f}));
}

}  // namespace
}  // namespace povcam
