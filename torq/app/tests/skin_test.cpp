// The skin: the rectangles of the nine pictures at any size (the designed
// size, the minimum, grown by 100 x 100), the drawing order and its
// rules, the artwork's format, and the window's shape and controls after a
// resize.
#include <iterator>
#include <vector>

#include <QBitmap>
#include <QFile>
#include <QScreen>
#include <QTest>

#include "torq/app/tests/gui_test_support.h"
#include "torq/app/windows/click_area.h"
#include "torq/app/windows/entry_list_view.h"
#include "torq/app/windows/main_window.h"
#include "torq/app/windows/skin.h"
#include "torq/app/windows/skin_layout.h"
#include "torq/app/windows/view_panel.h"
#include "torq/gamedata/gamefolder.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

// Returns the first placement with the given name, or an empty rect, so a missing piece fails the
// comparison instead of throwing.
QRect placement_of(const std::vector<skin::Placement>& placements, const QString& name) {
  for (const skin::Placement& p : placements) {
    if (p.name == name) return p.rect;
  }
  return {};
}

// The rectangles of every picture at client size W x H, as the layout
// table writes them.
std::map<QString, QRect> table_rects(int W, int H) {
  // Left pieces are 273 wide, right ones 297, top ones 149 high and bottom ones 146. The middle
  // width W - 569 is one more than W - 273 - 297, so topbmp and bottom overlap their right-hand
  // neighbours by one column. At 591 wide, topbmp spans x 273 to 294 and topright starts at 294.
  // The middle height H - 295 leaves no vertical overlap, and buttons at x 272 overlaps
  // bottomleft's last column.
  return {
      {"topleft", {0, 0, 273, 149}},
      {"topbmp", {273, 0, W - 569, 149}},
      {"topright", {W - 297, 0, 297, 149}},
      {"leftbmp", {0, 149, 273, H - 295}},
      {"right", {W - 297, 149, 297, H - 295}},
      {"bottomleft", {0, H - 146, 273, 146}},
      {"bottom", {273, H - 146, W - 569, 146}},
      {"rightbottom", {W - 297, H - 146, 297, 146}},
      {"buttons", {272, H - 66, 216, 26}},
  };
}

// A picture of one colour per piece, to see which piece drew a pixel.
std::map<QString, QImage> solid_pictures() {
  // Shades step by 25 from 10, so each piece gets its own colour; with at most ten pieces the
  // shade stays within 0 to 255.
  std::map<QString, QImage> pictures;
  int shade = 10;
  for (const skin::Picture& p : skin::pictures()) {
    QImage image(p.size, QImage::Format_RGB32);
    image.fill(QColor(shade, 255 - shade, 128));
    shade += 25;
    pictures[QString::fromLatin1(p.name)] = image;
  }
  return pictures;
}

// The colour a piece was filled with, read from its top-left pixel; map::at throws if the name is
// missing.
QRgb colour_of(const std::map<QString, QImage>& pictures, const char* name) {
  return pictures.at(QString::fromLatin1(name)).pixel(0, 0);
}

// Bit depth and colour type from a PNG file's header.
std::pair<int, int> png_depth_and_type(const QString& resource) {
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return {-1, -1};
  const QByteArray head = file.read(26);
  if (head.size() < 26 || !head.startsWith("\x89PNG")) return {-1, -1};
  return {static_cast<unsigned char>(head[24]), static_cast<unsigned char>(head[25])};
}

}  // namespace

class SkinTest : public QObject {
  Q_OBJECT

 private slots:
  void placementsFollowTheTable_data();
  void placementsFollowTheTable();
  void growingBy100StretchesMiddlesAndMovesEdges();
  void anchorsOfControls_data();
  void anchorsOfControls();
  void laterPiecesOverwriteEarlierOnes();
  void artworkIsEightBitRgbWithFuchsiaOutside();
  void sideButtonsArePaintedWhereTheirClickAreasAre();
  void shapeLeavesTheCutOutColourOut();
  void windowAfterGrowingBy100();
};

void SkinTest::placementsFollowTheTable_data() {
  // Each size is checked against the same formulas, so the table must hold at the designed size,
  // at the minimum and far above both.
  QTest::addColumn<QSize>("client");
  QTest::newRow("designed") << QSize(591, 498);
  QTest::newRow("minimum") << QSize(599, 525);
  QTest::newRow("large") << QSize(1280, 960);
}

void SkinTest::placementsFollowTheTable() {
  QFETCH(QSize, client);
  const std::vector<skin::Placement> placements = skin::placements(client);
  // The left column comes first, then the right, then the stretched middles, with buttons last, so
  // later pieces overwrite earlier ones where they overlap.
  const QStringList order = {"topleft",     "leftbmp", "bottomleft", "topright", "right",
                             "rightbottom", "topbmp",  "bottom",     "buttons"};
  QStringList drawn;
  for (const skin::Placement& p : placements) drawn << p.name;
  QCOMPARE(drawn, order);
  // At 591 x 498, for example, topbmp must be (273, 0, 22, 149) and leftbmp (0, 149, 273, 203).
  for (const auto& [name, rect] : table_rects(client.width(), client.height())) {
    QCOMPARE(placement_of(placements, name), rect);
  }
}

void SkinTest::growingBy100StretchesMiddlesAndMovesEdges() {
  const QSize before(599, 525);
  // Every right or bottom coordinate in the table is W or H minus a constant, so growing by (100,
  // 100) shifts or stretches by exactly 100.
  const QSize after = before + QSize(100, 100);
  const auto a = skin::placements(before);
  const auto b = skin::placements(after);
  const auto r = [](const std::vector<skin::Placement>& p, const char* n) {
    return placement_of(p, QString::fromLatin1(n));
  };

  // Stretched by 100.
  QCOMPARE(r(b, "topbmp").width(), r(a, "topbmp").width() + 100);
  QCOMPARE(r(b, "bottom").width(), r(a, "bottom").width() + 100);
  QCOMPARE(r(b, "leftbmp").height(), r(a, "leftbmp").height() + 100);
  QCOMPARE(r(b, "right").height(), r(a, "right").height() + 100);
  // Moved by 100.
  for (const char* name : {"topright", "right", "rightbottom"}) QCOMPARE(r(b, name).x(), r(a, name).x() + 100);
  for (const char* name : {"bottomleft", "bottom", "rightbottom", "buttons"}) {
    QCOMPARE(r(b, name).y(), r(a, name).y() + 100);
  }
  // Corners keep their sizes.
  for (const char* name : {"topleft", "topright", "bottomleft", "rightbottom", "buttons"}) {
    QCOMPARE(r(b, name).size(), r(a, name).size());
  }
}

void SkinTest::anchorsOfControls_data() {
  // Each row gives a control's rect at the designed size, its anchor flags and the rect expected
  // in a window 100 wider and 50 taller. A right anchor alone moves x by 100, and left plus right
  // stretches the width by 100. Top and bottom work the same way with 50.
  QTest::addColumn<QRect>("designed");
  QTest::addColumn<int>("anchors");
  QTest::addColumn<QRect>("grown");  // at the designed size + (100, 50)
  QTest::newRow("left top") << QRect(156, 38, 305, 23) << (skin::kLeft | skin::kTop) << QRect(156, 38, 305, 23);
  QTest::newRow("top right") << QRect(519, 23, 45, 31) << (skin::kTop | skin::kRight) << QRect(619, 23, 45, 31);
  QTest::newRow("left bottom") << QRect(14, 374, 122, 29) << (skin::kLeft | skin::kBottom) << QRect(14, 424, 122, 29);
  QTest::newRow("right bottom") << QRect(561, 453, 25, 27) << (skin::kRight | skin::kBottom) << QRect(661, 503, 25, 27);
  QTest::newRow("left top bottom") << QRect(17, 142, 118, 199) << (skin::kLeft | skin::kTop | skin::kBottom)
                                   << QRect(17, 142, 118, 249);
  QTest::newRow("all four") << QRect(156, 69, 406, 356) << int(skin::kAll) << QRect(156, 69, 506, 406);
}

void SkinTest::anchorsOfControls() {
  QFETCH(QRect, designed);
  QFETCH(int, anchors);
  QFETCH(QRect, grown);
  // At the designed size anchoring must return the rect unchanged, whatever the flags.
  QCOMPARE(skin::anchored(designed, anchors, skin::kDesignedSize), designed);
  QCOMPARE(skin::anchored(designed, anchors, skin::kDesignedSize + QSize(100, 50)), grown);
}

void SkinTest::laterPiecesOverwriteEarlierOnes() {
  const std::map<QString, QImage> pictures = solid_pictures();
  // 699 x 625 is the minimum grown by 100, so W - 297 = 402 is both topbmp's last column and
  // topright's first.
  const QSize size(699, 625);
  const QImage composed = skin::compose(size, pictures);
  const int W = size.width();
  const int H = size.height();
  // topbmp's last column lies on topright's first; topbmp is drawn later.
  QCOMPARE(composed.pixel(W - 297, 10), colour_of(pictures, "topbmp"));
  QCOMPARE(composed.pixel(W - 296, 10), colour_of(pictures, "topright"));
  // The same for bottom over rightbottom.
  QCOMPARE(composed.pixel(W - 297, H - 10), colour_of(pictures, "bottom"));
  // buttons lies on bottomleft and bottom, and is drawn last.
  QCOMPARE(composed.pixel(272, H - 60), colour_of(pictures, "buttons"));
  QCOMPARE(composed.pixel(400, H - 60), colour_of(pictures, "buttons"));
  // x 271 lies left of buttons, which starts at 272, and y H - 30 lies below it, since buttons
  // ends at H - 41.
  QCOMPARE(composed.pixel(271, H - 60), colour_of(pictures, "bottomleft"));
  QCOMPARE(composed.pixel(400, H - 30), colour_of(pictures, "bottom"));
  // Middle pieces fill the middle.
  QCOMPARE(composed.pixel(10, 300), colour_of(pictures, "leftbmp"));
  QCOMPARE(composed.pixel(W - 10, 300), colour_of(pictures, "right"));

  // A missing picture leaves white.
  std::map<QString, QImage> without_right = pictures;
  without_right.erase(QStringLiteral("right"));
  // Composing starts from white, so an area whose picture is absent stays white.
  QCOMPARE(skin::compose(size, without_right).pixel(W - 10, 300), qRgb(255, 255, 255));
}

void SkinTest::artworkIsEightBitRgbWithFuchsiaOutside() {
  const std::map<QString, QImage> pictures = skin::load_pictures();
  for (const skin::Picture& p : skin::pictures()) {
    const QString name = QString::fromLatin1(p.name);
    const QString resource = QStringLiteral(":/skin/%1.png").arg(name);
    // Each loaded picture must have the size its table entry declares.
    QCOMPARE(pictures.at(name).size(), p.size);
    // Bit depth 8, colour type 2 (RGB, no alpha).
    QCOMPARE(png_depth_and_type(resource), std::make_pair(8, 2));
  }
  // Everything outside the rounded frame is fuchsia: the outer corners.
  const QImage designed = skin::compose(skin::kDesignedSize, pictures);
  const int W = designed.width();
  const int H = designed.height();
  for (const QPoint corner : {QPoint(0, 0), QPoint(W - 1, 0), QPoint(0, H - 1), QPoint(W - 1, H - 1), QPoint(2, 2)}) {
    // The alpha byte is forced on before comparing, so the check holds whatever alpha compose
    // leaves in the pixel.
    QCOMPARE(designed.pixel(corner) | 0xFF000000u, skin::kCutOut);
  }
  // The frame itself and its middle have no cut-out pixel.
  for (int x = 0; x < W; ++x) QVERIFY(designed.pixel(x, H / 2) != skin::kCutOut);
  // The left edge is checked only from y 20 to H - 20, leaving the rounded corners out.
  for (int y = 20; y < H - 20; ++y) QVERIFY(designed.pixel(0, y) != skin::kCutOut);
}

void SkinTest::shapeLeavesTheCutOutColourOut() {
  // Two exact cut-out pixels and one pixel off by one in red show that the shape matches the
  // colour exactly.
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::darkGray);
  image.setPixel(0, 0, skin::kCutOut);
  image.setPixel(39, 29, skin::kCutOut);
  image.setPixel(5, 5, qRgb(254, 0, 255));  // near fuchsia is not fuchsia
  const QRegion shape = skin::shape(image);
  QVERIFY(!shape.contains(QPoint(0, 0)));
  QVERIFY(!shape.contains(QPoint(39, 29)));
  QVERIFY(shape.contains(QPoint(5, 5)));
  QVERIFY(shape.contains(QPoint(20, 15)));
  // The two excluded pixels do not shrink the bounding rect, because the rest of rows 0 and 29
  // stays in the shape.
  QCOMPARE(shape.boundingRect(), QRect(0, 0, 40, 30));

  // The same exact match gives zero alpha to cut-out pixels and full alpha to all others.
  const QImage cut = skin::with_cut_out_transparent(image);
  QCOMPARE(qAlpha(cut.pixel(0, 0)), 0);
  QCOMPARE(qAlpha(cut.pixel(5, 5)), 255);
}

void SkinTest::windowAfterGrowingBy100() {
  DemoGame game(kViceCity);
  Harness h;
  QVERIFY(h.start_and_show(options_for(game.dir), game.temp));
  MainWindow& w = *h.windows.torq;
  const QSize before = w.size();
  const QRect close_before = w.click_area(QStringLiteral("closebtn"))->geometry();
  const QRect cars_before = w.click_area(QStringLiteral("carbutton"))->geometry();
  const QRect list_before = w.list_view(ListKind::cars)->geometry();
  const QRect panel_before = w.view_panel()->geometry();
  const QRect grip_before = w.click_area(QStringLiteral("sizegrip"))->geometry();

  w.resize(before + QSize(100, 100));
  // QTRY_COMPARE waits because the window system may apply the resize later.
  QTRY_COMPARE(w.size(), before + QSize(100, 100));
  const QSize after = w.size();

  QCOMPARE(w.skin_image().size(), after);
  // The window's skin must be recomposed at the new size rather than kept at the old one.
  QCOMPARE(w.skin_image(), skin::compose(after, skin::load_pictures()));
  // The shape: corners cut out at the new size, the rest in.
  const QRegion mask = w.mask();
  for (const QPoint corner : {QPoint(0, 0), QPoint(after.width() - 1, 0), QPoint(0, after.height() - 1),
                              QPoint(after.width() - 1, after.height() - 1)}) {
    QVERIFY(!mask.contains(corner));
  }
  QVERIFY(mask.contains(QPoint(after.width() / 2, after.height() / 2)));
  QVERIFY(mask.contains(QPoint(after.width() - 20, after.height() - 20)));
  // On the screen the cut-out corners show what lies behind the window.
  QTest::qWait(100);
  const QImage screen = w.screen()->grabWindow(0, w.x(), w.y(), after.width(), after.height()).toImage();
  QCOMPARE(screen.size(), after);
  QVERIFY(screen.pixel(0, 0) != skin::kCutOut);
  QVERIFY(screen.pixel(after.width() - 1, after.height() - 1) != skin::kCutOut);
  QCOMPARE(screen.pixel(200, 20), w.skin_image().pixel(200, 20));

  // The controls follow their anchors.
  QCOMPARE(w.click_area(QStringLiteral("closebtn"))->geometry(), close_before.translated(100, 0));
  QCOMPARE(w.click_area(QStringLiteral("carbutton"))->geometry(), cars_before.translated(0, 100));
  QCOMPARE(w.click_area(QStringLiteral("sizegrip"))->geometry(), grip_before.translated(100, 100));
  QCOMPARE(w.list_view(ListKind::cars)->geometry(), list_before.adjusted(0, 0, 0, 100));
  QCOMPARE(w.view_panel()->geometry(), panel_before.adjusted(0, 0, 100, 100));

  const QImage shot = w.snapshot();
  save_screenshot(shot, QStringLiteral("main-window-grown-100x100"));
  QCOMPARE(shot.size(), after);
  // The snapshot keeps the cut-out corners transparent.
  QCOMPARE(qAlpha(shot.pixel(after.width() - 1, 0)), 0);
}

void SkinTest::sideButtonsArePaintedWhereTheirClickAreasAre() {
  const QImage designed = skin::compose(skin::kDesignedSize, skin::load_pictures());
  // Two colours differ when their channel differences sum to more than 24, which ignores small
  // shading changes.
  const auto differs = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24;
  };
  for (const skin::DesignedArea& area : skin::kSideButtons) {
    // Down the middle of the button: the row above the click area is the
    // frame's background, the click area's first row the pill's edge.
    const int x = area.painted.left() + area.painted.width() / 2;
    const int top = area.rect.top();
    // For a click area starting at y 200, rows 198 and 199 must match each other and row 200 must
    // differ from row 199.
    QVERIFY2(!differs(designed.pixel(x, top - 1), designed.pixel(x, top - 2)), area.name);
    QVERIFY2(differs(designed.pixel(x, top), designed.pixel(x, top - 1)), area.name);
    // The pill lies inside the click area.
    QCOMPARE(area.painted.top(), top);
    QVERIFY(area.rect.contains(area.painted));
  }
  // The window lays the click areas from the same table.
  DemoGame game(kViceCity);
  Harness h;
  h.start(options_for(game.dir), game.temp);
  MainWindow& w = *h.windows.torq;
  // The top, side and view buttons plus the site link, peds button and size grip form one list.
  // Each must exist in the window and lie where anchoring its designed rect to the current window
  // size puts it.
  std::vector<skin::DesignedArea> all(std::begin(skin::kTopButtons), std::end(skin::kTopButtons));
  all.insert(all.end(), std::begin(skin::kSideButtons), std::end(skin::kSideButtons));
  all.insert(all.end(), std::begin(skin::kViewButtons), std::end(skin::kViewButtons));
  all.insert(all.end(), {skin::kSiteLink, skin::kPedsButton, skin::kSizeGrip});
  for (const skin::DesignedArea& area : all) {
    const ClickArea* laid = w.click_area(QString::fromLatin1(area.name));
    QVERIFY2(laid != nullptr, area.name);
    QCOMPARE(laid->geometry(), skin::anchored(area.rect, area.anchors, w.size()));
  }
}

TORQ_GUI_TEST_MAIN(SkinTest)
#include "skin_test.moc"
