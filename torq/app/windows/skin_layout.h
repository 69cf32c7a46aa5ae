// Every designed rectangle of the main window's skin (at its designed size),
// read both by the artwork generator (torq-artwork, which paints the frame
// and its buttons) and by the main window (which lays its controls and click
// areas over them), so that a painted button and its click area, or a well
// and the control inside it, cannot drift apart.
#pragma once

#include <QRect>
#include <QSize>

namespace torq::app::skin {

// The client size the window was designed at (the artwork's size).
inline constexpr QSize kDesignedSize{591, 498};

// The pictures of the pop-up menu's items are drawn square, this many
// pixels wide.
inline constexpr int kMenuPictureSize = 32;

// Which window edges a control keeps its distance to. Anchored to two
// opposite edges, it stretches.
enum Anchor { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8, kAll = 15 };

// A control the window lays over the artwork.
struct DesignedControl {
  const char* name;  // the control's object name
  QRect rect;
  int anchors;
};

// A button: the click area the window lays, and what the artwork paints
// under it (a pill, a round button, a picture).
struct DesignedArea {
  const char* name;  // the click area's object name
  const char* label;
  QRect rect;  // the click area
  int anchors;
  QRect painted;
};

// ---- the frame (painted only)

inline constexpr QRect kWordMark{16, 6, 124, 40};
inline constexpr QRect kWordMarkTagline{18, 44, 124, 14};
inline constexpr QRect kListWell{12, 138, 128, 226};
inline constexpr QRect kCaptionWell{150, 34, 316, 29};
inline constexpr QRect kViewBezel{152, 65, 414, 364};
inline constexpr QRect kViewLabel{164, 432, 44, 27};  // "VIEW" before the view-mode buttons

// ---- the controls, inside the wells

inline constexpr DesignedControl kCaption{"label_carname", {156, 38, 305, 23}, kLeft | kTop};
inline constexpr DesignedControl kViewPanel{"panel_opengl", {156, 69, 406, 356}, kAll};  // the 3D view and browser
inline constexpr DesignedControl kSearchBox{"inp_find", {17, 343, 118, 17}, kLeft | kBottom};
inline constexpr DesignedControl kLists[] = {
    {"box_cars", {17, 142, 118, 199}, kLeft | kTop | kBottom},
    {"box_weap", {17, 141, 118, 199}, kLeft | kTop | kBottom},
    {"box_peds", {17, 141, 118, 199}, kLeft | kTop | kBottom},
};

// ---- the buttons

// Reload, installer, help, minimise, close, along the top.
inline constexpr DesignedArea kTopButtons[] = {
    {"reloadbtn", "Reload", {297, 4, 101, 29}, kTop | kRight, {300, 6, 86, 24}},
    {"installbtn", "Install", {390, 8, 93, 31}, kTop | kRight, {392, 6, 74, 24}},
    {"helpbtn", "?", {469, 16, 34, 31}, kTop | kRight, {471, 26, 20, 20}},
    {"totaskbarbtn", "", {494, 23, 37, 29}, kTop | kRight, {496, 26, 20, 20}},
    {"closebtn", "", {519, 23, 45, 31}, kTop | kRight, {529, 25, 22, 22}},
};

// The mod site's badge: the link area is the badge.
inline constexpr DesignedArea kSiteLink{
    "boxgearloftlink", "Gearloft", {14, 83, 125, 49}, kLeft | kTop, {14, 83, 125, 49}};

// Cars, weapons, browser, down the left side: a pill at the column's own
// left edge and width, from the area's top.
inline constexpr DesignedArea kSideButtons[] = {
    {"carbutton", "Cars", {14, 374, 122, 29}, kLeft | kBottom, {16, 374, 118, 26}},
    {"weapbutton", "Weapons", {15, 406, 122, 29}, kLeft | kBottom, {16, 406, 118, 26}},
    {"browsbutton", "Browser", {15, 438, 122, 29}, kLeft | kBottom, {16, 438, 118, 26}},
};

// The pedestrians button beside the browser button (a picture of its own,
// shown only for a game with pedestrian models).
inline constexpr DesignedArea kPedsButton{"PaintBox3", "", {139, 439, 20, 27}, kLeft | kBottom, {139, 439, 20, 27}};

// The view modes along the bottom.
inline constexpr DesignedArea kViewButtons[] = {
    {"normalview", "Normal", {212, 432, 44, 27}, kLeft | kBottom, {213, 433, 42, 25}},
    {"wireview", "Wire", {268, 432, 65, 27}, kLeft | kBottom, {273, 433, 58, 25}},
    {"lodview", "Low detail", {344, 432, 74, 27}, kLeft | kBottom, {346, 433, 70, 25}},
    {"damagedview", "Damaged", {431, 432, 60, 27}, kLeft | kBottom, {433, 433, 54, 25}},
};

// The size grip in the bottom right corner; the artwork's three strokes end
// at the painted square's right and bottom edges.
inline constexpr DesignedArea kSizeGrip{"sizegrip", "", {561, 453, 25, 27}, kRight | kBottom, {567, 463, 16, 16}};

}  // namespace torq::app::skin
