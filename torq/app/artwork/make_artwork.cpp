// Draws the program's artwork and writes it as PNG files into a folder
// (torq/app/assets): the nine skin pictures of the main window, the menu
// pictures, the about-box picture, the program icon, the package icon and
// the node pictures of the details window's hierarchy tree.
//
//   torq-artwork OUTPUT_FOLDER
//
// The skin is drawn once as a whole window at its designed size, in two
// variants (with and without the painted buttons that must not repeat when
// a piece is stretched or moved), and cut into the nine pieces. Skin
// pictures are 8-bit RGB; everything outside the rounded frame is fuchsia.
// Run it with QT_QPA_PLATFORM=offscreen; text uses DejaVu Sans.
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include "torq/app/windows/skin_layout.h"

namespace {

namespace skin = torq::app::skin;

// The window is drawn at the skin's designed size, and the pieces below are cut at fixed pixel
// positions from an image of this size.
constexpr int kW = skin::kDesignedSize.width();
constexpr int kH = skin::kDesignedSize.height();

// Fills everything outside the frame, and those pixels must stay exactly this value, so the frame
// is drawn without antialiasing.
const QColor kCut(255, 0, 255);
const QColor kEdgeDark(10, 12, 15);
const QColor kEdgeLight(74, 85, 99);
const QColor kHeaderTop(49, 56, 66);
const QColor kBase(37, 43, 51);
const QColor kFooterBottom(29, 34, 40);
const QColor kWell(22, 26, 31);
const QColor kWellEdge(11, 13, 16);
const QColor kWellLight(58, 67, 80);
const QColor kAccent(240, 160, 48);
const QColor kText(230, 233, 238);
const QColor kTextDim(138, 148, 163);
const QColor kPillTop(62, 70, 81);
const QColor kPillBottom(44, 51, 60);
const QColor kPillEdge(14, 17, 21);
const QColor kClose(178, 58, 58);

// DejaVu Sans at an exact pixel size with full hinting; letter spacing is added, as absolute
// pixels, only when it is non-zero.
QFont font(int pixels, bool bold = false, qreal spacing = 0) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  f.setHintingPreference(QFont::PreferFullHinting);
  return f;
}

// The largest font up to `pixels` whose text fits `width`.
QFont fitting_font(const QString& text, int pixels, int width, bool bold) {
  // Steps down one pixel at a time from pixels to 8; if even size 8 is too wide it returns 7
  // without measuring. E.g. a text 60 wide at 11 and 55 wide at 10 gets size 10 for a width of 56.
  for (int size = pixels; size > 7; --size) {
    if (QFontMetrics(font(size, bold)).horizontalAdvance(text) <= width) return font(size, bold);
  }
  return font(7, bold);
}

// Three layers: a light rim shifted one pixel down shows only along the bottom, then the dark
// edge, then the well colour inset by one pixel with a radius one smaller so the curves stay
// parallel.
void well(QPainter& p, const QRectF& r, qreal radius) {
  p.setPen(Qt::NoPen);
  p.setBrush(kWellLight);
  p.drawRoundedRect(r.adjusted(0, 0, 0, 1), radius, radius);
  p.setBrush(kWellEdge);
  p.drawRoundedRect(r, radius, radius);
  p.setBrush(kWell);
  p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

void pill(QPainter& p, const QRectF& r, qreal radius) {
  QLinearGradient g(r.topLeft(), r.bottomLeft());
  g.setColorAt(0, kPillTop);
  g.setColorAt(1, kPillBottom);
  p.setPen(QPen(kPillEdge, 1));
  p.setBrush(g);
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
  p.setPen(QPen(QColor(255, 255, 255, 28), 1));
  p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
}

// Sets font and pen on the painter, and they stay set for whatever is drawn next.
void text_in(QPainter& p, const QRectF& r, const QString& text, const QFont& f, const QColor& c,
             int flags = Qt::AlignCenter) {
  p.setFont(f);
  p.setPen(c);
  p.drawText(r, flags, text);
}

// ------------------------------------------------------------------ icons
// Each draws into a square of side s at the origin.

void icon_gear(QPainter& p, qreal s, const QColor& c) {
  // Sixteen arcs alternate between radius 0.48 s (tooth) and 0.38 s (gap), each spanning pi/8, so
  // the outline steps out and in eight times; arc 0 runs from -pi/16 to pi/16 at the outer radius.
  const QPointF centre(s / 2, s / 2);
  QPainterPath gear;
  const int teeth = 8;
  for (int i = 0; i < teeth * 2; ++i) {
    const qreal a0 = (i - 0.5) * M_PI / teeth;
    const qreal a1 = (i + 0.5) * M_PI / teeth;
    const qreal r = (i % 2 == 0) ? s * 0.48 : s * 0.38;
    const QPointF p0 = centre + QPointF(std::cos(a0) * r, std::sin(a0) * r);
    const QPointF p1 = centre + QPointF(std::cos(a1) * r, std::sin(a1) * r);
    // Only the first point starts the path; later ones join it, so each change of radius becomes a
    // straight radial edge.
    if (i == 0)
      gear.moveTo(p0);
    else
      gear.lineTo(p0);
    gear.lineTo(p1);
  }
  gear.closeSubpath();
  // The centre circle goes into the same path, and odd-even filling turns it into a hole.
  gear.addEllipse(centre, s * 0.16, s * 0.16);
  gear.setFillRule(Qt::OddEvenFill);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(gear);
}

// Fills the closed outline through `points`, given as fractions of the
// icon's size s.
void fill_outline(QPainter& p, qreal s, const QColor& c, std::initializer_list<QPointF> points) {
  QPolygonF outline;
  // Each fraction is scaled by s, e.g. (0.94, 0.52) at s = 16 becomes (15.04, 8.32).
  for (const QPointF& f : points) outline << f * s;
  QPainterPath path;
  path.addPolygon(outline);
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(path);
}

void icon_car(QPainter& p, qreal s, const QColor& c) {
  fill_outline(
      p, s, c,
      {{0.06, 0.70}, {0.06, 0.52}, {0.22, 0.46}, {0.34, 0.28}, {0.68, 0.28}, {0.80, 0.46}, {0.94, 0.52}, {0.94, 0.70}});
  // Windows are painted in the well colour over the body; each wheel is a well-coloured disc with
  // a body-coloured hub on top.
  p.setBrush(kWell);
  p.drawRect(QRectF(s * 0.38, s * 0.33, s * 0.12, s * 0.12));
  p.drawRect(QRectF(s * 0.53, s * 0.33, s * 0.12, s * 0.12));
  for (qreal x : {0.27, 0.73}) {
    p.setBrush(kWell);
    p.drawEllipse(QPointF(s * x, s * 0.72), s * 0.14, s * 0.14);
    p.setBrush(c);
    p.drawEllipse(QPointF(s * x, s * 0.72), s * 0.08, s * 0.08);
  }
}

void icon_pistol(QPainter& p, qreal s, const QColor& c) {
  fill_outline(p, s, c,
               {{0.06, 0.26},
                {0.94, 0.26},
                {0.94, 0.46},
                {0.50, 0.46},
                {0.44, 0.58},
                {0.34, 0.58},
                {0.30, 0.86},
                {0.10, 0.86},
                {0.16, 0.46},
                {0.06, 0.46}});
}

void icon_globe(QPainter& p, qreal s, const QColor& c) {
  p.setBrush(Qt::NoBrush);
  // Pen width scales with the icon at 0.09 s; the narrow ellipse and the horizontal line cross the
  // outer circle.
  p.setPen(QPen(c, s * 0.09));
  const QRectF r(s * 0.1, s * 0.1, s * 0.8, s * 0.8);
  p.drawEllipse(r);
  p.drawEllipse(QRectF(s * 0.32, s * 0.1, s * 0.36, s * 0.8));
  p.drawLine(QPointF(s * 0.1, s * 0.5), QPointF(s * 0.9, s * 0.5));
}

void icon_person(QPainter& p, qreal s, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QPointF(s * 0.5, s * 0.25), s * 0.17, s * 0.17);
  p.drawRoundedRect(QRectF(s * 0.24, s * 0.46, s * 0.52, s * 0.48), s * 0.2, s * 0.2);
}

void icon_reload(QPainter& p, qreal s, const QColor& c) {
  p.setBrush(Qt::NoBrush);
  // Qt arc angles are in sixteenths of a degree: this arc starts at 60 degrees and sweeps 280,
  // leaving an 80-degree gap that the triangle drawn next sits beside.
  p.setPen(QPen(c, s * 0.13, Qt::SolidLine, Qt::FlatCap));
  const QRectF r(s * 0.16, s * 0.16, s * 0.68, s * 0.68);
  p.drawArc(r, 60 * 16, 280 * 16);
  fill_outline(p, s, c, {{0.68, 0.04}, {0.92, 0.24}, {0.60, 0.34}});
}

void icon_arrow_down(QPainter& p, qreal s, const QColor& c) {
  fill_outline(p, s, c,
               {{0.38, 0.05}, {0.62, 0.05}, {0.62, 0.42}, {0.82, 0.42}, {0.5, 0.76}, {0.18, 0.42}, {0.38, 0.42}});
}

// The body, then a lid 25% lighter laid across its top, then a band of the second colour down the
// middle over both.
void icon_box(QPainter& p, qreal s, const QColor& body, const QColor& band) {
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  p.drawRoundedRect(QRectF(s * 0.08, s * 0.3, s * 0.84, s * 0.62), s * 0.06, s * 0.06);
  p.setBrush(body.lighter(125));
  p.drawRoundedRect(QRectF(s * 0.04, s * 0.2, s * 0.92, s * 0.16), s * 0.04, s * 0.04);
  p.setBrush(band);
  p.drawRect(QRectF(s * 0.44, s * 0.2, s * 0.12, s * 0.72));
}

// ------------------------------------------------------------------ skin

struct Variant {
  bool buttons;  // the painted buttons of the top right and the view-mode bar
};

// Both variants run the same steps up to the buttons, so pieces cut from either line up pixel for
// pixel.
QImage draw_window(Variant variant) {
  QImage image(kW, kH, QImage::Format_RGB32);
  image.fill(kCut);
  QPainter p(&image);

  // The frame: hard edges, so that every pixel outside is exactly fuchsia.
  p.setRenderHint(QPainter::Antialiasing, false);
  QPainterPath outer;
  // The outer shape at radius 14 in the dark edge colour; the inner shape one pixel in at radius
  // 13 leaves a one-pixel dark border.
  outer.addRoundedRect(QRectF(0, 0, kW, kH), 14, 14);
  p.fillPath(outer, kEdgeDark);
  QPainterPath inner;
  inner.addRoundedRect(QRectF(1, 1, kW - 2, kH - 2), 13, 13);
  // Gradient stops are fractions of the height: the header colour fades to the base colour by row
  // 66, the base holds to row 430, then darkens to the footer colour at the bottom.
  QLinearGradient fill(0, 0, 0, kH);
  fill.setColorAt(0, kHeaderTop);
  fill.setColorAt(66.0 / kH, kBase);
  fill.setColorAt(430.0 / kH, kBase);
  fill.setColorAt(1, kFooterBottom);
  p.fillPath(inner, fill);
  p.setPen(kEdgeLight);
  // The light top line runs from x 14 to kW - 15, clear of the rounded corners.
  p.drawLine(14, 1, kW - 15, 1);

  // Antialiasing is switched on only after the frame, because everything drawn from here on lies
  // inside it.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);

  // Word mark.
  text_in(p, skin::kWordMark, QStringLiteral("TORQ"), font(34, true, 2), kAccent, Qt::AlignLeft | Qt::AlignVCenter);
  text_in(p, skin::kWordMarkTagline, QStringLiteral("MOD MANAGER"), font(9, true, 2.2), kTextDim,
          Qt::AlignLeft | Qt::AlignVCenter);

  // The mod site's badge (the link area lies over it).
  {
    const QRect area = skin::kSiteLink.painted;
    // A one-pixel line on the area's outermost pixels.
    const QRectF badge = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kWellLight, 1));
    p.setBrush(QColor(29, 34, 41));
    p.drawRoundedRect(badge, 7, 7);
    p.save();
    // The 28-pixel gear sits 8 pixels in and 10 down inside the badge, and the label starts at 42,
    // just past it.
    p.translate(area.left() + 8, area.top() + 10);
    icon_gear(p, 28, kAccent);
    p.restore();
    text_in(p, QRectF(area.left() + 42, area.top() + 5, 80, 22), QString::fromLatin1(skin::kSiteLink.label),
            font(15, true), kText, Qt::AlignLeft | Qt::AlignVCenter);
    text_in(p, QRectF(area.left() + 43, area.top() + 26, 80, 14), QStringLiteral("mods & more \u203A"), font(9),
            kTextDim, Qt::AlignLeft | Qt::AlignVCenter);
  }

  // The list column and the caption bar.
  well(p, skin::kListWell, 6);
  well(p, skin::kCaptionWell, 6);

  // The 3D panel's bezel.
  well(p, skin::kViewBezel, 4);

  // Cars, weapons, browser.
  // Where the main window lays their click areas (one table for both).
  const std::function<void(QPainter&, qreal, const QColor&)> side_icons[] = {icon_car, icon_pistol, icon_globe};
  // Ties the icon list to the layout table: a side button added without an icon fails to compile.
  static_assert(std::size(side_icons) == std::size(skin::kSideButtons));
  for (std::size_t i = 0; i < std::size(skin::kSideButtons); ++i) {
    const skin::DesignedArea& b = skin::kSideButtons[i];
    const QRect r = b.painted;
    pill(p, r, 6);
    p.save();
    // A 16-pixel icon 9 pixels in and 5 down; the label starts at 32 and is centred vertically in
    // the pill.
    p.translate(r.left() + 9, r.top() + 5);
    side_icons[i](p, 16, kAccent);
    p.restore();
    text_in(p, QRectF(r.left() + 32, r.top(), 80, r.height()), QString::fromLatin1(b.label), font(12, true), kText,
            Qt::AlignLeft | Qt::AlignVCenter);
  }

  // Size grip.
  p.setPen(QPen(kWellLight, 1.6, Qt::SolidLine, Qt::RoundCap));
  {
    const QRect grip = skin::kSizeGrip.painted;
    // Three diagonal strokes 5, 10 and 15 pixels from the bottom-right corner, each running from
    // the bottom edge to the right edge.
    for (int i = 0; i < 3; ++i) {
      const qreal d = 5 + i * 5;
      p.drawLine(QPointF(grip.right() - d, grip.bottom()), QPointF(grip.right(), grip.bottom() - d));
    }
  }

  // Only the full variant paints these, so pieces cut from the plain variant carry none of them.
  if (variant.buttons) {
    // Reload and installer.
    const skin::DesignedArea& reload = skin::kTopButtons[0];
    const skin::DesignedArea& install = skin::kTopButtons[1];
    const skin::DesignedArea& help = skin::kTopButtons[2];
    const skin::DesignedArea& minimise = skin::kTopButtons[3];
    const skin::DesignedArea& close = skin::kTopButtons[4];
    pill(p, reload.painted, 6);
    p.save();
    p.translate(reload.painted.left() + 10, reload.painted.top() + 5);
    icon_reload(p, 14, kAccent);
    p.restore();
    text_in(p, QRectF(reload.painted.left() + 30, reload.painted.top(), 52, reload.painted.height()),
            QString::fromLatin1(reload.label), font(12, true), kText, Qt::AlignLeft | Qt::AlignVCenter);
    pill(p, install.painted, 6);
    text_in(p, QRectF(install.painted.left() + 10, install.painted.top(), 52, install.painted.height()),
            QString::fromLatin1(install.label), font(12, true), kText, Qt::AlignLeft | Qt::AlignVCenter);
    // The caret: the menu that opens on a double click.
    const QPoint c = install.painted.topLeft() + QPoint(60, 10);
    QPainterPath caret;
    caret.moveTo(c);
    caret.lineTo(c + QPointF(8, 0));
    caret.lineTo(c + QPointF(4, 5));
    caret.closeSubpath();
    p.fillPath(caret, kAccent);

    // Help, minimise, close.
    // A round button filling its painted square.
    const auto round_button = [&](const QRect& square, const QColor& top, const QColor& bottom) {
      const QPointF centre = QRectF(square).center();
      const qreal r = square.width() / 2.0;
      QLinearGradient g(centre - QPointF(0, r), centre + QPointF(0, r));
      g.setColorAt(0, top);
      g.setColorAt(1, bottom);
      p.setPen(QPen(kPillEdge, 1));
      p.setBrush(g);
      p.drawEllipse(centre, r, r);
    };
    round_button(help.painted, kPillTop, kPillBottom);
    text_in(p, help.painted, QString::fromLatin1(help.label), font(13, true), kText);
    round_button(minimise.painted, kPillTop, kPillBottom);
    const QPointF minimise_centre = QRectF(minimise.painted).center();
    p.setPen(QPen(kText, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(minimise_centre + QPointF(-4.5, 4), minimise_centre + QPointF(4.5, 4));
    // The close button shades its red 15% lighter at the top and 20% darker at the bottom.
    round_button(close.painted, kClose.lighter(115), kClose.darker(120));
    const QPointF close_centre = QRectF(close.painted).center();
    p.setPen(QPen(QColor(250, 236, 236), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(close_centre + QPointF(-4, -4), close_centre + QPointF(4, 4));
    p.drawLine(close_centre + QPointF(4, -4), close_centre + QPointF(-4, 4));

    // View-mode bar.
    text_in(p, skin::kViewLabel, QStringLiteral("VIEW"), font(9, true, 1.5), kTextDim,
            Qt::AlignRight | Qt::AlignVCenter);
    // One size for all four labels: the largest that fits every pill.
    QFont mode_font = font(11, true);
    for (const skin::DesignedArea& m : skin::kViewButtons) {
      const QFont f = fitting_font(QString::fromLatin1(m.label), 11, m.painted.width() - 6, true);
      if (f.pixelSize() < mode_font.pixelSize()) mode_font = f;
    }
    // A second pass paints every pill with the shared size found above.
    for (const skin::DesignedArea& m : skin::kViewButtons) {
      pill(p, m.painted, 5);
      text_in(p, m.painted, QString::fromLatin1(m.label), mode_font, kText);
    }
  }
  return image;
}

// Skin pictures are saved as 8-bit RGB with no alpha channel.
QImage rgb(const QImage& image) { return image.convertToFormat(QImage::Format_RGB888); }

// A picture of `height` rows, each the row `y` of `source` between x0 and
// x0 + width: for pieces that are stretched vertically.
QImage repeated_row(const QImage& source, int x0, int y, int width, int height) {
  // One row painted height times, so the piece looks the same however far it is stretched
  // vertically.
  QImage row = source.copy(x0, y, width, 1);
  QImage out(width, height, source.format());
  QPainter p(&out);
  for (int i = 0; i < height; ++i) p.drawImage(0, i, row);
  return out;
}

// On failure it prints to standard error and returns false so the caller can go on with the other
// files; on success it prints the path and size.
bool save(const QImage& image, const QString& path) {
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "torq-artwork: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
  return true;
}

// Icons, unlike the skin, keep an alpha channel and start fully transparent.
QImage canvas(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Draws with antialiasing into a transparent square, passing the side to draw as a real number.
template <typename Draw>
QImage icon(int size, Draw draw) {
  QImage image = canvas(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  draw(p, static_cast<qreal>(size));
  return image;
}

// Node picture of a frame that carries geometry: a cut blue gem.
void gem(QPainter& p, qreal s) {
  // The outline runs from the crown to the wide girdle corners at 0.06 and 0.94 and down to the
  // tip; the facet lines join the table corners at 0.2 and 0.8 to the tip.
  const QPointF top_left(s * 0.2, s * 0.34), top_right(s * 0.8, s * 0.34);
  const QPointF crown_left(s * 0.34, s * 0.16), crown_right(s * 0.66, s * 0.16);
  const QPointF tip(s * 0.5, s * 0.9), edge_left(s * 0.06, s * 0.34), edge_right(s * 0.94, s * 0.34);
  QPainterPath outline;
  outline.moveTo(crown_left);
  outline.lineTo(crown_right);
  outline.lineTo(edge_right);
  outline.lineTo(tip);
  outline.lineTo(edge_left);
  outline.closeSubpath();
  QLinearGradient body(QPointF(0, 0), QPointF(s, s));
  body.setColorAt(0, QColor(120, 190, 255));
  body.setColorAt(1, QColor(20, 70, 190));
  p.setPen(QPen(QColor(10, 30, 90), s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(body);
  p.drawPath(outline);
  // Facets: the table and the lines down to the tip.
  p.setPen(QPen(QColor(200, 230, 255), s * 0.04));
  p.drawLine(edge_left, edge_right);
  p.drawLine(top_left, tip);
  p.drawLine(top_right, tip);
  p.drawLine(crown_left, top_left);
  p.drawLine(crown_right, top_right);
}

// Node picture of a frame without geometry: a white box.
void white_box(QPainter& p, qreal s) {
  // a, b, c, d are the top face; a2, c2, d2 lie 0.4 s below a, c, d, and the left and right faces
  // are shaded darker than the top.
  const QPointF a(s * 0.14, s * 0.32), b(s * 0.5, s * 0.14), c(s * 0.86, s * 0.32), d(s * 0.5, s * 0.5);
  const QPointF a2(s * 0.14, s * 0.72), c2(s * 0.86, s * 0.72), d2(s * 0.5, s * 0.9);
  const QPen edge(QColor(60, 66, 76), s * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(edge);
  p.setBrush(QColor(250, 250, 250));
  p.drawPolygon(QPolygonF({a, b, c, d}));
  p.setBrush(QColor(222, 226, 232));
  p.drawPolygon(QPolygonF({a, d, d2, a2}));
  p.setBrush(QColor(190, 196, 205));
  p.drawPolygon(QPolygonF({d, c, c2, d2}));
}

// The program's round emblem: a gear behind the letter T.
void emblem(QPainter& p, qreal s) {
  QRadialGradient g(QPointF(s * 0.4, s * 0.35), s * 0.7);
  g.setColorAt(0, QColor(60, 68, 80));
  g.setColorAt(1, QColor(24, 28, 33));
  p.setPen(QPen(kEdgeDark, s * 0.02));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(s * 0.03, s * 0.03, s * 0.94, s * 0.94), s * 0.2, s * 0.2);
  p.save();
  // A gear of side 0.72 s is centred by an offset of (1 - 0.72) / 2 = 0.14 s.
  p.translate(s * 0.14, s * 0.14);
  icon_gear(p, s * 0.72, kAccent);
  p.restore();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(24, 28, 33));
  // A dark disc of radius 0.22 s covers the gear's hub behind the letter; the letter's pixel size
  // is 0.3 s cut to an integer, 38 at s = 128 and 28 at s = 96.
  p.drawEllipse(QPointF(s / 2, s / 2), s * 0.22, s * 0.22);
  text_in(p, QRectF(0, 0, s, s), QStringLiteral("T"), font(static_cast<int>(s * 0.3), true), kText);
}

}  // namespace

int main(int argc, char** argv) {
  // Created first, because fonts and painting need a QGuiApplication.
  QGuiApplication app(argc, argv);
  // Exit code 2 for wrong usage, 1 when folders or files cannot be written, 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "Usage: torq-artwork OUTPUT_FOLDER\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // The || chain stops at the first folder that cannot be made.
  if (!out.mkpath(QStringLiteral("skin")) || !out.mkpath(QStringLiteral("menu")) ||
      !out.mkpath(QStringLiteral("icons")) || !out.mkpath(QStringLiteral("tree"))) {
    std::fprintf(stderr, "torq-artwork: cannot create folders in %s\n", argv[1]);
    return 1;
  }
  const auto path = [&](const QString& name) { return out.filePath(name); };

  // Each variant is drawn once, and every piece below is cut from these two images.
  const QImage full = draw_window({true});
  const QImage plain = draw_window({false});
  // Each save's result is folded in with &=, so a failed file does not stop the others from being
  // written but still makes the exit code 1.
  bool ok = true;
  // Pieces that are never stretched are cut whole; stretched ones repeat a
  // row (vertical stretch) or are cut from the variant without buttons.
  ok &= save(rgb(full.copy(0, 0, 273, 149)), path(QStringLiteral("skin/topleft.png")));
  // 22 columns from x 273, taken from the plain variant.
  ok &= save(rgb(plain.copy(273, 0, 22, 149)), path(QStringLiteral("skin/topbmp.png")));
  ok &= save(rgb(full.copy(294, 0, 297, 149)), path(QStringLiteral("skin/topright.png")));
  // Row 250 lies between rows 66 and 430, where the fill is the flat base colour, and it is
  // repeated for 205 rows.
  ok &= save(rgb(repeated_row(full, 0, 250, 273, 205)), path(QStringLiteral("skin/leftbmp.png")));
  ok &= save(rgb(repeated_row(full, 294, 250, 297, 205)), path(QStringLiteral("skin/right.png")));
  ok &= save(rgb(full.copy(0, 352, 273, 146)), path(QStringLiteral("skin/bottomleft.png")));
  // A single column at x 280 of the plain variant, 146 rows high.
  ok &= save(rgb(plain.copy(280, 352, 1, 146)), path(QStringLiteral("skin/bottom.png")));
  ok &= save(rgb(plain.copy(294, 352, 297, 146)), path(QStringLiteral("skin/rightbottom.png")));
  // A 216 by 26 strip from (272, 432) of the full variant, keeping its painted buttons.
  ok &= save(rgb(full.copy(272, 432, 216, 26)), path(QStringLiteral("skin/buttons.png")));

  // Menu pictures, by their position in the menu's image list.
  const QColor c = kAccent;
  const QColor light = kText;
  // index is the picture's slot in the menu's image list and also its file name, e.g. menu/3.png.
  const struct {
    int index;
    std::function<void(QPainter&, qreal)> draw;
  } menu[] = {
      {0,
       [&](QPainter& p, qreal s) {  // model details
         p.setPen(QPen(light, s * 0.1));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(s * 0.42, s * 0.42), s * 0.28, s * 0.28);
         p.setPen(QPen(c, s * 0.14, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(s * 0.62, s * 0.62), QPointF(s * 0.88, s * 0.88));
       }},
      {1,
       [&](QPainter& p, qreal s) {  // render
         p.setPen(Qt::NoPen);
         p.setBrush(light);
         p.drawRoundedRect(QRectF(s * 0.06, s * 0.28, s * 0.88, s * 0.58), s * 0.1, s * 0.1);
         p.drawRect(QRectF(s * 0.32, s * 0.18, s * 0.3, s * 0.14));
         p.setBrush(c);
         p.drawEllipse(QPointF(s * 0.5, s * 0.57), s * 0.18, s * 0.18);
       }},
      {2,
       [&](QPainter& p, qreal s) {  // manual installer: a wrench
         p.setPen(QPen(light, s * 0.16, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(s * 0.2, s * 0.8), QPointF(s * 0.56, s * 0.44));
         p.setPen(QPen(c, s * 0.12));
         p.setBrush(Qt::NoBrush);
         p.drawArc(QRectF(s * 0.5, s * 0.1, s * 0.4, s * 0.4), -30 * 16, 240 * 16);
       }},
      {3,
       [&](QPainter& p, qreal s) {  // create package
         // The box is drawn at 0.86 s, leaving room at the lower right for the plus sign centred
         // on (0.8 s, 0.76 s).
         icon_box(p, s * 0.86, light.darker(140), c);
         p.setPen(QPen(c, s * 0.12, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(s * 0.8, s * 0.58), QPointF(s * 0.8, s * 0.94));
         p.drawLine(QPointF(s * 0.62, s * 0.76), QPointF(s * 0.98, s * 0.76));
       }},
      {4,
       [&](QPainter& p, qreal s) {  // install package
         p.save();
         // The box moves 0.18 s down and the arrow 0.3 s right, so the arrow points into the box's
         // top.
         p.translate(0, s * 0.18);
         icon_box(p, s * 0.82, light.darker(140), light.darker(200));
         p.restore();
         p.save();
         p.translate(s * 0.3, 0);
         icon_arrow_down(p, s * 0.6, c);
         p.restore();
       }},
      {5,
       [&](QPainter& p, qreal s) {  // restore from backup
         p.save();
         // Translating by s and then scaling x by -1 mirrors the reload icon within the same
         // square.
         p.translate(s, 0);
         p.scale(-1, 1);
         icon_reload(p, s, c);
         p.restore();
       }},
      {6,
       [&](QPainter& p, qreal s) {  // create backup: a disk
         p.setPen(Qt::NoPen);
         p.setBrush(light.darker(130));
         p.drawRoundedRect(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8), s * 0.1, s * 0.1);
         p.setBrush(c);
         p.drawRect(QRectF(s * 0.26, s * 0.1, s * 0.48, s * 0.28));
         p.setBrush(kWell);
         p.drawRect(QRectF(s * 0.24, s * 0.54, s * 0.52, s * 0.36));
       }},
      {7,
       [&](QPainter& p, qreal s) {  // animate
         QPainterPath play;
         play.moveTo(s * 0.24, s * 0.12);
         play.lineTo(s * 0.86, s * 0.5);
         play.lineTo(s * 0.24, s * 0.88);
         play.closeSubpath();
         p.fillPath(play, c);
       }},
      {8,
       [&](QPainter& p, qreal s) {  // compact archive: a slab pressed from above and below
         p.setPen(Qt::NoPen);
         p.setBrush(light.darker(130));
         p.drawRoundedRect(QRectF(s * 0.12, s * 0.4, s * 0.76, s * 0.2), s * 0.05, s * 0.05);
         // Runs once for the top arrow (dir 1) and once for the bottom one (dir -1). At s = 16 the
         // top arrow's tip is at y 5.76 and its shaft runs from 0.64 to 4.16, and the head's base
         // lies at 3.2, so the head points toward the slab.
         for (const qreal dir : {1.0, -1.0}) {
           const qreal tip = s * 0.5 - dir * s * 0.14;
           const qreal back = s * 0.5 - dir * s * 0.46;
           p.setPen(QPen(c, s * 0.12, Qt::SolidLine, Qt::RoundCap));
           p.drawLine(QPointF(s * 0.5, back), QPointF(s * 0.5, tip - dir * s * 0.1));
           p.setPen(Qt::NoPen);
           p.setBrush(c);
           p.drawPolygon(QPolygonF({QPointF(s * 0.28, tip - dir * s * 0.16), QPointF(s * 0.72, tip - dir * s * 0.16),
                                    QPointF(s * 0.5, tip)}));
         }
       }},
  };
  for (const auto& m : menu) {
    // Every menu picture uses the same size, skin::kMenuPictureSize.
    ok &= save(icon(skin::kMenuPictureSize, m.draw), path(QStringLiteral("menu/%1.png").arg(m.index)));
  }

  // The hidden pedestrians button draws this when revealed.
  ok &=
      save(icon(32, [&](QPainter& p, qreal s) { icon_person(p, s, kAccent); }), path(QStringLiteral("skin/peds.png")));

  // Hierarchy tree nodes: 0 a frame with geometry, 1 one without.
  ok &= save(icon(16, gem), path(QStringLiteral("tree/0.png")));
  ok &= save(icon(16, white_box), path(QStringLiteral("tree/1.png")));

  // The same emblem at 128 pixels for the program icon and 96 for the about box.
  ok &= save(icon(128, emblem), path(QStringLiteral("icons/torq.png")));
  ok &= save(icon(96, emblem), path(QStringLiteral("icons/about.png")));
  ok &= save(icon(128,
                  [&](QPainter& p, qreal s) {
                    icon_box(p, s, QColor(70, 80, 94), kAccent);
                    // At s = 128 the label is 25 pixels, centred in the band from y 64 to about
                    // 110.
                    text_in(p, QRectF(0, s * 0.5, s, s * 0.36), QStringLiteral("TRQ"),
                            font(static_cast<int>(s * 0.2), true), kText);
                  }),
             path(QStringLiteral("icons/package.png")));
  return ok ? 0 : 1;
}
