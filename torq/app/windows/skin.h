// The main window's skin: nine pictures stretched into anchored rectangles
// and composed into one background, whose fuchsia pixels are cut out of the
// window's shape. Also the anchor rule that every control of the main
// window follows.
#pragma once

#include <array>
#include <map>
#include <vector>

#include <QImage>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include "torq/app/windows/skin_layout.h"

namespace torq::app::skin {

// The window's minimum client size (kDesignedSize: skin_layout.h).
inline constexpr QSize kMinimumSize{599, 525};

// The colour cut out of the window's shape.
inline constexpr QRgb kCutOut = 0xFFFF00FF;

// The rectangle of a control designed at `designed` (in a client area of
// kDesignedSize) when the client area is `client`.
QRect anchored(const QRect& designed, int anchors, QSize client);

struct Picture {
  const char* name;  // also the resource name ":/skin/<name>.png"
  QSize size;        // of the picture itself
  QRect designed;
  int anchors;
};

// The nine pictures, in the order they are drawn.
const std::array<Picture, 9>& pictures();

struct Placement {
  QString name;
  QRect rect;
};

// Where each picture is drawn at client size `client`, in drawing order:
// the anchored rectangles, with the left edge of `right` and `rightbottom`
// taken from `topright`, that of `bottom` from `topbmp`, and the height of
// `topleft` from `topright`.
std::vector<Placement> placements(QSize client);

// The nine pictures, read from the program's resources. Missing ones are
// null images (drawn as nothing).
std::map<QString, QImage> load_pictures();

// The background at client size `client`: white, then each picture whole,
// stretched (nearest pixel, so the cut-out colour stays exact) into its
// placement.
QImage compose(QSize client, const std::map<QString, QImage>& pictures);

// The pixels of the composed background that are not exactly the cut-out
// colour.
QRegion shape(const QImage& composed);

// The composed background with the cut-out pixels transparent.
QImage with_cut_out_transparent(const QImage& composed);

}  // namespace torq::app::skin
