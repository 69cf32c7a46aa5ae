// Designed rectangles of the main window's skin (at its designed size) that
// both the artwork generator (torq-artwork, which paints the buttons) and
// the main window (which lays its click areas over them) read, so that a
// painted button and its click area cannot drift apart.
#pragma once

#include <QRect>

namespace torq::app::skin {

struct DesignedArea {
  const char* name;  // the click area's object name
  const char* label;
  QRect rect;  // the click area; the painted pill starts at its top
};

// Cars, weapons, browser, down the left side.
inline constexpr DesignedArea kSideButtons[] = {
    {"carbutton", "Cars", QRect(14, 374, 122, 29)},
    {"weapbutton", "Weapons", QRect(15, 406, 122, 29)},
    {"browsbutton", "Browser", QRect(15, 438, 122, 29)},
};

// The pill the artwork paints for a side button: the column's own left
// edge and width, the area's top.
inline constexpr int kSidePillLeft = 16;
inline constexpr int kSidePillWidth = 118;
inline constexpr int kSidePillHeight = 26;

}  // namespace torq::app::skin
