/*
 * Lays the skin out and paints it. pictures() lists the nine pieces, anchored() moves or stretches
 * each designed rectangle to the client size, and placements() ties a few edges together.
 * compose() then draws the pieces onto a white image. shape() and with_cut_out_transparent() read
 * that composed image to give the window's mask or a picture with transparent cut-outs.
 */
#include "torq/app/windows/skin.h"

#include <QBitmap>
#include <QPainter>

namespace torq::app::skin {

QRect anchored(const QRect& designed, int anchors, QSize client) {
  // Growth is negative for a client smaller than the design. Example: at 691×548, grow_x is 100
  // and grow_y is 50, so "topright" (right only) moves from x 294 to 394, and "leftbmp" (top and
  // bottom) grows from 203 to 253 high. An axis without the right or bottom flag stays as
  // designed.
  const int grow_x = client.width() - kDesignedSize.width();
  const int grow_y = client.height() - kDesignedSize.height();
  QRect r = designed;
  if ((anchors & kRight) != 0) {
    if ((anchors & kLeft) != 0) {
      r.setWidth(designed.width() + grow_x);
    } else {
      r.moveLeft(designed.left() + grow_x);
    }
  }
  if ((anchors & kBottom) != 0) {
    if ((anchors & kTop) != 0) {
      r.setHeight(designed.height() + grow_y);
    } else {
      r.moveTop(designed.top() + grow_y);
    }
  }
  return r;
}

const std::array<Picture, 9>& pictures() {
  static const std::array<Picture, 9> table = {{
      {"topleft", {273, 149}, {0, 0, 273, 149}, kLeft | kTop},
      {"leftbmp", {273, 205}, {0, 149, 273, 203}, kLeft | kTop | kBottom},
      {"bottomleft", {273, 146}, {0, 352, 273, 146}, kLeft | kBottom},
      {"topright", {297, 149}, {294, 0, 297, 149}, kTop | kRight},
      {"right", {297, 205}, {294, 149, 297, 203}, kTop | kRight | kBottom},
      {"rightbottom", {297, 146}, {294, 352, 297, 146}, kRight | kBottom},
      {"topbmp", {22, 149}, {273, 0, 22, 149}, kLeft | kTop | kRight},
      {"bottom", {1, 146}, {273, 352, 22, 146}, kLeft | kRight | kBottom},
      {"buttons", {216, 26}, {272, 432, 216, 26}, kLeft | kBottom},
  }};
  return table;
}

std::vector<Placement> placements(QSize client) {
  std::map<QString, QRect> rects;
  for (const Picture& p : pictures()) rects[QString::fromLatin1(p.name)] = anchored(p.designed, p.anchors, client);
  const QRect topright = rects[QStringLiteral("topright")];
  const QRect topbmp = rects[QStringLiteral("topbmp")];
  // These pieces take an edge from their neighbour rather than from their own anchored position,
  // so adjoining pieces meet even where their designed rectangles would not line up.
  rects[QStringLiteral("right")].moveLeft(topright.left());
  rects[QStringLiteral("rightbottom")].moveLeft(topright.left());
  rects[QStringLiteral("bottom")].moveLeft(topbmp.left());
  rects[QStringLiteral("topleft")].setHeight(topright.height());

  std::vector<Placement> out;
  // A second pass over the table, not over the map, keeps the drawing order, because the map is
  // sorted by name.
  for (const Picture& p : pictures()) {
    const QString name = QString::fromLatin1(p.name);
    out.push_back({name, rects[name]});
  }
  return out;
}

std::map<QString, QImage> load_pictures() {
  std::map<QString, QImage> images;
  for (const Picture& p : pictures()) {
    const QString name = QString::fromLatin1(p.name);
    // RGB32 makes every pixel opaque, so compose() and shape() compare plain colours; a missing
    // resource stays a null image.
    images[name] = QImage(QStringLiteral(":/skin/%1.png").arg(name)).convertToFormat(QImage::Format_RGB32);
  }
  return images;
}

QImage compose(QSize client, const std::map<QString, QImage>& pictures) {
  QImage background(client, QImage::Format_RGB32);
  background.fill(Qt::white);
  QPainter painter(&background);
  // No smoothing: a blended edge pixel would no longer be the cut-out colour.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  for (const Placement& placement : placements(client)) {
    const auto it = pictures.find(placement.name);
    if (it == pictures.end() || it->second.isNull()) continue;
    painter.drawImage(placement.rect, it->second);
  }
  return background;
}

QRegion shape(const QImage& composed) {
  // The mask image marks the cut-out pixels 1 (white), the rest 0 (black);
  // as a bitmap the black pixels are the set ones, which the region keeps.
  const QImage mask = composed.createMaskFromColor(kCutOut, Qt::MaskInColor);
  return QRegion(QBitmap::fromImage(mask));
}

QImage with_cut_out_transparent(const QImage& composed) {
  QImage out = composed.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      // Forcing the alpha byte makes the test ignore the pixel's own alpha; a matching pixel
      // becomes 0, which is fully transparent.
      if ((row[x] | 0xFF000000u) == kCutOut) row[x] = 0;
    }
  }
  return out;
}

}  // namespace torq::app::skin
