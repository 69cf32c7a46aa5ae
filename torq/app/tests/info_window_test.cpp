// The model details window driven as a person would, in the running
// program: its check boxes and what they switch in the viewer, the colour
// grid and the custom colours, the part sliders with "Open all" and
// "Close all", the extras list and the hierarchy tree, each checked in the
// viewer state and in the frame the 3D view draws.
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "torq/app/details_models.h"
#include "torq/app/tests/gui_test_support.h"
#include "torq/app/view/model_view.h"
#include "torq/app/windows/colour_grid.h"
#include "torq/app/windows/entry_list_view.h"
#include "torq/app/windows/info_window.h"
#include "torq/app/windows/main_window.h"
#include "torq/catalogue/catalogue.h"
#include "torq/core/text.h"
#include "torq/formats/dff_reader.h"
#include "torq/testsupport/demo_models.h"
#include "torq/testsupport/dff_fixture.h"
#include "torq/testsupport/img_fixture.h"

using namespace torq;
using namespace torq::app;
using namespace torq::app::testing;

namespace {

constexpr int kCheetahRow = 1;

// The program on a demo Vice City folder, its 3D view still (no show-mode
// turn, a fixed animation tick) so that pictures can be compared.
struct Program {
  explicit Program(DemoGame& game) {
    ok = h.start_and_show(options_for(game.dir), game.temp);
    if (!ok) return;
    w = h.windows.torq.get();
    info = h.windows.info();
    view = w->model_view();
    ok = view != nullptr;
    if (!ok) return;
    view->set_tick_source([] { return 0u; });
    viewer().show_mode = false;
    info->show_mode_box()->setChecked(false);
    viewer().view_yaw = -140.0f;
    viewer().view_pitch = 335.0f;
    viewer().view_distance = 60.0f;
    info->show();
    ok = QTest::qWaitForWindowExposed(info);
  }
  ~Program() {
    if (view != nullptr) view->set_tick_source({});
  }

  render::ViewerState& viewer() { return w->session()->viewer(); }
  const catalogue::CatalogueState& state() { return w->session()->state(); }

  // A frame drawn after whatever changed before the call.
  QImage frame() {
    const auto drawn = view->frames_drawn();
    if (!QTest::qWaitFor([&] { return view->frames_drawn() > drawn + 2; }, 5000)) return QImage();
    return view->grabFramebuffer();
  }

  void select_car(int row) {
    EntryListView* cars = w->list_view(catalogue::ListKind::cars);
    QTest::mouseClick(cars->viewport(), Qt::LeftButton, {}, cars->visualRect(cars->model()->index(row, 0)).center());
  }

  Harness h;
  bool ok = false;
  MainWindow* w = nullptr;
  InfoWindow* info = nullptr;
  ModelView* view = nullptr;
};

std::uint32_t rgb(int r, int g, int b) { return catalogue::make_colour(r, g, b); }

// Pixels where channel 0 (red), 1 (green) or 2 (blue) is strong and more
// than three times either other one (a red or green body, lit).
int strong_pixels(const QImage& image, int channel) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
      const int a = v[channel], b = v[(channel + 1) % 3], d = v[(channel + 2) % 3];
      n += a > 70 && a > 3 * b && a > 3 * d;
    }
  return n;
}
int red_pixels(const QImage& image) { return strong_pixels(image, 0); }
int green_pixels(const QImage& image) { return strong_pixels(image, 1); }

void click_box(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); }

void click_cell(ColourGrid* grid, int column) {
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cell_rect(column, 0).center());
}

// All nodes of the tree in tree order.
void walk(const QAbstractItemModel* model, const QModelIndex& node, std::vector<QModelIndex>& out) {
  if (node.isValid()) out.push_back(node);
  for (int i = 0; i < model->rowCount(node); ++i) walk(model, model->index(i, 0, node), out);
}

std::vector<QModelIndex> all_nodes(QTreeView* tree) {
  std::vector<QModelIndex> all;
  walk(tree->model(), QModelIndex(), all);
  return all;
}

// "parent-text/child-text" for every node under a parent, in tree order;
// top-level nodes as "/text".
QStringList tree_shape(QTreeView* tree) {
  const auto label = [](const QModelIndex& node) {
    return node.data().toString() + QString::number(node.data(FrameTreeModel::FrameRole).toInt());
  };
  QStringList shape;
  for (const QModelIndex& node : all_nodes(tree)) {
    shape << (node.parent().isValid() ? label(node.parent()) : QString()) + "/" + label(node);
  }
  return shape;
}

Qt::CheckState check_of(const QModelIndex& node) { return node.data(Qt::CheckStateRole).value<Qt::CheckState>(); }

// Replaces the model of cheetah in the folder's archive: frames
//   0 body (root)   1 part (under body)   2 part (under body)
//   3 knob (under the first part)   4 marker (under knob, no geometry)
// with a box of 12 triangles on each frame but the marker.
void put_twin_frame_model(const fs::path& game) {
  testsupport::DffModelDesc m;
  m.stamp = testsupport::kStampVC;
  m.frames = {{"body", -1, {0, 0, 0}},
              {"part", 0, {-1.4f, 0, 0}},
              {"part", 0, {1.4f, 0, 0}},
              {"knob", 1, {0, 0, 1.0f}},
              {"marker", 3, {0, 0, 0.5f}}};
  testsupport::DffMaterialDesc white;
  white.colour = {230, 230, 230, 255};
  const std::array<float, 3> half{0.5f, 0.9f, 0.4f};
  for (int f = 0; f < 4; ++f) {
    m.geometries.push_back(testsupport::box_geometry({0, 0, 0}, half, white));
    m.atomics.push_back({f, f});
  }
  std::vector<testsupport::ImgEntryDesc> entries = testsupport::demo_archive_entries(kViceCity);
  for (testsupport::ImgEntryDesc& e : entries) {
    if (e.name == "cheetah.dff") e.data = testsupport::write_dff_clump(m);
  }
  testsupport::write_img_v1(game / "models" / "gta3.img", entries);
}

// Removes a car's line from carcols.dat.
void drop_colour_line(const fs::path& game, const std::string& prefix) {
  const fs::path carcols = game / "data" / "carcols.dat";
  std::vector<std::string> lines = read_lines(carcols);
  std::erase_if(lines, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  write_lines(carcols, lines);
}

}  // namespace

class InfoWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void windowAndPagesAsDesigned();
  void viewCheckBoxesSetTheViewer();
  void colourGridPicksSetsAndOverridesTakeEffectAtOnce();
  void carWithoutColoursIsWhiteWithTheLabel_data();
  void carWithoutColoursIsWhiteWithTheLabel();
  void openAllAndCloseAllMoveOnlyTheOuterSliders();
  void extrasListIsRefilledOnEachSelection();
  void hierarchyTreeFollowsParentNamesAndHidesSubtrees();
};

void InfoWindowTest::windowAndPagesAsDesigned() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InfoWindow& info = *p.info;
  QCOMPARE(info.windowTitle(), QStringLiteral("Additional model info"));
  // The designed client area holds every page.
  QCOMPARE(info.size(), QSize(428, 362));
  QCOMPARE(info.pages()->count(), 3);
  QCOMPARE(info.pages()->tabText(0), QStringLiteral("View"));
  QCOMPARE(info.pages()->tabText(1), QStringLiteral("Special"));
  QCOMPARE(info.pages()->tabText(2), QStringLiteral("Hierarchy"));

  // Captions and starting states of the check boxes.
  const struct {
    QCheckBox* box;
    const char* caption;
    bool checked;
  } boxes[] = {
      {info.lights_box(), "Lights texture ON", false},
      {info.no_shadows_box(), "Remove self-shadowing faces (Dodo, rancher etc..)", false},
      {info.animate_box(), "Animate (wheels and propellers)", false},
      {info.dummies_box(), "Show dummies", false},
      {info.reflections_box(), "Show reflection maps", false},
      {info.uv_map2_box(), "Show UV map #2", false},
      {info.own_texture_box(), "And use better texture", true},
      {info.override_primary_box(), "Use custom primary color: ", false},
      {info.override_secondary_box(), "Use custom secondary color: ", false},
  };
  for (const auto& b : boxes) {
    QCOMPARE(b.box->text(), QString::fromLatin1(b.caption));
    QCOMPARE(b.box->isChecked(), b.checked);
  }
  QCOMPARE(info.show_mode_box()->text(), QStringLiteral("Car Show mode (rotate model and wheels)"));
  QCOMPARE(info.colours_caption()->text(), QStringLiteral("Colours:"));
  QCOMPARE(info.no_colours_label()->text(), QStringLiteral("This vehicle has no different color versions."));
  QCOMPARE(info.override_primary_colour()->colour(), QColor(255, 0, 0));
  QCOMPARE(info.override_secondary_colour()->colour(), QColor(0, 0, 255));
  // "And use better texture" waits for "Show UV map #2".
  QVERIFY(!info.own_texture_box()->isEnabled());

  // The sliders: ranges, starting at 0, stepping by 1; the four doors,
  // bonnet and boot on the panel, the two spare parts on its inner panel.
  const struct {
    QSlider* slider;
    int minimum, maximum;
    Qt::Orientation orientation;
    QWidget* parent;
  } sliders[] = {
      {info.lf_slider(), 0, 80, Qt::Vertical, info.sliders_panel()},
      {info.lr_slider(), 0, 80, Qt::Vertical, info.sliders_panel()},
      {info.rf_slider(), 0, 80, Qt::Vertical, info.sliders_panel()},
      {info.rr_slider(), 0, 80, Qt::Vertical, info.sliders_panel()},
      {info.bonnet_slider(), 0, 70, Qt::Horizontal, info.sliders_panel()},
      {info.boot_slider(), 0, 80, Qt::Horizontal, info.sliders_panel()},
      {info.misc_a_slider(), -15, 30, Qt::Horizontal, info.spare_parts_panel()},
      {info.misc_b_slider(), -180, 180, Qt::Horizontal, info.spare_parts_panel()},
  };
  for (const auto& s : sliders) {
    QCOMPARE(s.slider->minimum(), s.minimum);
    QCOMPARE(s.slider->maximum(), s.maximum);
    QCOMPARE(s.slider->orientation(), s.orientation);
    QCOMPARE(s.slider->value(), 0);
    QCOMPARE(s.slider->singleStep(), 1);
    QCOMPARE(s.slider->parentWidget(), s.parent);
  }
  QCOMPARE(info.hierarchy_tree()->indentation(), 35);
  QCOMPARE(info.hierarchy_tree()->editTriggers(), QAbstractItemView::NoEditTriggers);

  // Pictures of the three pages for review.
  for (int page = 0; page < 3; ++page) {
    info.pages()->setCurrentIndex(page);
    QTest::qWait(50);
    save_screenshot(info, QStringLiteral("details-window-%1").arg(info.pages()->tabText(page).toLower()));
  }
  info.pages()->setCurrentIndex(0);
}

void InfoWindowTest::viewCheckBoxesSetTheViewer() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InfoWindow& info = *p.info;
  render::ViewerState& v = p.viewer();
  // Each box, clicked twice, and what the drawing reads of it.
  const struct {
    QCheckBox* box;
    std::function<bool()> read;
  } boxes[] = {
      {info.lights_box(), [&] { return v.details.btn_lights; }},
      {info.no_shadows_box(), [&] { return v.remove_shadows; }},
      {info.animate_box(), [&] { return v.animate; }},
      {info.show_mode_box(), [&] { return v.show_mode; }},
      {info.dummies_box(), [&] { return v.details.box_dummies; }},
      {info.reflections_box(), [&] { return v.details.box_reflections; }},
      {info.uv_map2_box(), [&] { return v.details.uvmap2; }},
  };
  for (const auto& b : boxes) {
    QVERIFY2(b.read() == b.box->isChecked(), qPrintable(b.box->objectName()));
    for (int click = 0; click < 2; ++click) {
      const bool before = b.box->isChecked();
      click_box(b.box);
      QVERIFY2(b.box->isChecked() != before, qPrintable(b.box->objectName()));
      QVERIFY2(b.read() == b.box->isChecked(), qPrintable(b.box->objectName()));
    }
  }
  // "Show UV map #2" enables "And use better texture" exactly while it is
  // checked; the latter then reaches the viewer.
  click_box(info.uv_map2_box());
  QVERIFY(info.own_texture_box()->isEnabled());
  click_box(info.own_texture_box());
  QVERIFY(!v.details.owntex);
  click_box(info.uv_map2_box());
  QVERIFY(!info.own_texture_box()->isEnabled());

  // Show mode turns the model: frame after frame the picture changes.
  click_box(info.show_mode_box());
  QVERIFY(v.show_mode);
  const float yaw = v.view_yaw;
  QTRY_VERIFY(v.view_yaw >= yaw + 3.0f);
  click_box(info.show_mode_box());
  const QImage a = p.frame();
  QCOMPARE(p.frame(), a);
}

void InfoWindowTest::colourGridPicksSetsAndOverridesTakeEffectAtOnce() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InfoWindow& info = *p.info;
  ColourGrid* grid = info.colour_grid();
  const catalogue::CatalogueState& s = p.state();

  // landstal: sets (4,1) (5,1) (3,1) (7,6), two rows; each cell is painted
  // with its colour, the first set picked.
  QVERIFY(grid->isVisible());
  QVERIFY(!info.no_colours_label()->isVisible());
  QCOMPARE(grid->model()->columnCount(), 4);
  QCOMPARE(grid->model()->rowCount(), 2);
  const QColor colours[8] = {{38, 55, 57}, {245, 245, 245}, {134, 68, 110}, {245, 245, 245},
                             {132, 4, 16}, {245, 245, 245}, {76, 117, 183}, {215, 142, 16}};
  const QImage cells = grid->grab().toImage();
  for (int set = 0; set < 4; ++set) {
    for (int row = 0; row < 2; ++row) {
      const QColor want = colours[set * 2 + row];
      QCOMPARE(grid->model()->index(row, set).data(Qt::BackgroundRole).value<QColor>(), want);
      // The cell's centre on screen (the picked set is framed at its edge).
      const QPoint centre = grid->cell_rect(set, row).center() + grid->viewport()->pos();
      QCOMPARE(QColor(cells.pixel(centre)), want);
    }
  }
  QCOMPARE(s.selection.colours.primary, rgb(38, 55, 57));
  QCOMPARE(s.selection.colours.secondary, rgb(245, 245, 245));

  // A click on set 2 (cherry red) paints the body red.
  click_cell(grid, 2);
  QCOMPARE(s.selection.colours.set, 2);
  QCOMPARE(s.selection.colours.primary, rgb(132, 4, 16));
  QCOMPARE(s.selection.colours.secondary, rgb(245, 245, 245));
  const QImage cherry = p.frame();
  QVERIFY2(red_pixels(cherry) > 3000, qPrintable(QString::number(red_pixels(cherry))));
  click_cell(grid, 0);
  QCOMPARE(s.selection.colours.primary, rgb(38, 55, 57));
  const QImage dark = p.frame();
  QVERIFY2(red_pixels(dark) < 300, qPrintable(QString::number(red_pixels(dark))));

  // The custom primary colour with its button left red: pure red at once.
  click_box(info.override_primary_box());
  QCOMPARE(s.selection.colours.primary, rgb(255, 0, 0));
  QCOMPARE(s.selection.colours.secondary, rgb(245, 245, 245));
  const QImage red = p.frame();
  QVERIFY2(red_pixels(red) > 3000, qPrintable(QString::number(red_pixels(red))));
  save_screenshot(p.w->snapshot(), QStringLiteral("details-custom-primary-red"));

  // A new secondary colour chosen while its box is unchecked waits for the
  // box; checking it makes it the secondary colour.
  p.h.dialogs.colour_answers = {QColor(0, 200, 0)};
  QTest::mouseClick(info.override_secondary_colour(), Qt::LeftButton);
  QCOMPARE(p.h.dialogs.colour_initials, QList<QColor>({QColor(0, 0, 255)}));
  QCOMPARE(info.override_secondary_colour()->colour(), QColor(0, 200, 0));
  QCOMPARE(s.selection.colours.secondary, rgb(245, 245, 245));
  click_box(info.override_secondary_box());
  QCOMPARE(s.selection.colours.secondary, rgb(0, 200, 0));
  QVERIFY(green_pixels(p.frame()) > 300);
  // A cancelled colour dialog changes nothing.
  QTest::mouseClick(info.override_secondary_colour(), Qt::LeftButton);
  QCOMPARE(info.override_secondary_colour()->colour(), QColor(0, 200, 0));

  // Overrides survive a new selection: cheetah with its own first set
  // (cherry red, white) under the custom secondary colour.
  p.select_car(kCheetahRow);
  QCOMPARE(s.selection.colours.primary, rgb(255, 0, 0));
  QCOMPARE(s.selection.colours.secondary, rgb(0, 200, 0));
  QVERIFY(info.override_primary_box()->isChecked());
  QCOMPARE(grid->model()->columnCount(), 3);
  click_box(info.override_primary_box());
  click_box(info.override_secondary_box());
  QCOMPARE(s.selection.colours.primary, rgb(132, 4, 16));
  QCOMPARE(s.selection.colours.secondary, rgb(245, 245, 245));
  QVERIFY(p.h.dialogs.errors.isEmpty());
}

void InfoWindowTest::carWithoutColoursIsWhiteWithTheLabel_data() {
  QTest::addColumn<bool>("has_colours");
  QTest::newRow("with its colour line") << true;
  QTest::newRow("without a colour line") << false;
}

void InfoWindowTest::carWithoutColoursIsWhiteWithTheLabel() {
  QFETCH(bool, has_colours);
  DemoGame game(kViceCity);
  if (!has_colours) drop_colour_line(game.dir, "Cheetah,");
  Program p(game);
  QVERIFY(p.ok);
  p.select_car(kCheetahRow);
  QTRY_VERIFY(p.state().selection.caption().rfind("Cheetah", 0) == 0);
  InfoWindow& info = *p.info;
  const QImage frame = p.frame();
  if (has_colours) {
    QVERIFY(info.colour_grid()->isVisible());
    QVERIFY(!info.no_colours_label()->isVisible());
    QCOMPARE(p.state().selection.colours.primary, rgb(132, 4, 16));
    QVERIFY2(red_pixels(frame) > 3000, qPrintable(QString::number(red_pixels(frame))));
  } else {
    QVERIFY(!info.colour_grid()->isVisible());
    QVERIFY(info.no_colours_label()->isVisible());
    QCOMPARE(p.state().selection.colours.primary, rgb(255, 255, 255));
    QCOMPARE(p.state().selection.colours.secondary, rgb(255, 255, 255));
    QVERIFY2(red_pixels(frame) < 300, qPrintable(QString::number(red_pixels(frame))));
    save_screenshot(info, QStringLiteral("details-window-no-colours"));
    // The custom primary colour applies to it too, over white (landstal's
    // colours, selected before, stay out of it).
    click_box(info.override_primary_box());
    QCOMPARE(p.state().selection.colours.primary, rgb(255, 0, 0));
    QCOMPARE(p.state().selection.colours.secondary, rgb(255, 255, 255));
    QVERIFY(red_pixels(p.frame()) > 3000);
  }
  QVERIFY(model_pixels(frame, frame.rect()) > 5000);
}

void InfoWindowTest::openAllAndCloseAllMoveOnlyTheOuterSliders() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InfoWindow& info = *p.info;
  info.pages()->setCurrentIndex(1);
  const render::PartSliders& angles = p.viewer().details.sliders;
  const QImage closed = p.frame();

  // The spare parts moved by hand, with the keyboard.
  info.misc_a_slider()->setFocus();
  for (int i = 0; i < 12; ++i) QTest::keyClick(info.misc_a_slider(), Qt::Key_Right);
  info.misc_b_slider()->setFocus();
  QTest::keyClick(info.misc_b_slider(), Qt::Key_Home);
  QCOMPARE(info.misc_a_slider()->value(), 12);
  QCOMPARE(info.misc_b_slider()->value(), -180);
  QCOMPARE(angles.misc_a, 12);
  QCOMPARE(angles.misc_b, -180);

  QTest::mouseClick(info.open_all_button(), Qt::LeftButton);
  const struct {
    QSlider* slider;
    const int* angle;
    int open;
  } parts[] = {
      {info.lf_slider(), &angles.lf, 80},         {info.lr_slider(), &angles.lr, 80},
      {info.rf_slider(), &angles.rf, 80},         {info.rr_slider(), &angles.rr, 80},
      {info.boot_slider(), &angles.boot, 80},     {info.bonnet_slider(), &angles.bonnet, 70},
      {info.misc_a_slider(), &angles.misc_a, 12}, {info.misc_b_slider(), &angles.misc_b, -180},
  };
  for (const auto& part : parts) {
    QCOMPARE(part.slider->value(), part.open);
    QCOMPARE(*part.angle, part.open);
  }
  // Open doors, bonnet and boot change the picture.
  const QImage open = p.frame();
  QVERIFY2(differing_pixels(open, closed) > 1000, qPrintable(QString::number(differing_pixels(open, closed))));
  save_screenshot(p.w->snapshot(), QStringLiteral("details-open-all"));
  save_screenshot(info, QStringLiteral("details-window-open-all"));

  QTest::mouseClick(info.close_all_button(), Qt::LeftButton);
  for (const auto& part : parts) {
    const int expected = part.slider->parentWidget() == info.spare_parts_panel() ? part.open : 0;
    QCOMPARE(part.slider->value(), expected);
    QCOMPARE(*part.angle, expected);
  }
  // Back to the spare parts at 0: the first picture again.
  info.misc_a_slider()->setValue(0);
  info.misc_b_slider()->setValue(0);
  QCOMPARE(p.frame(), closed);
}

void InfoWindowTest::extrasListIsRefilledOnEachSelection() {
  DemoGame game(kViceCity);
  Program p(game);
  QVERIFY(p.ok);
  InfoWindow& info = *p.info;
  info.pages()->setCurrentIndex(1);
  QAbstractItemModel* extras = info.extras_list()->model();
  QCOMPARE(extras->rowCount(), 2);
  QCOMPARE(extras->index(0, 0).data().toString(), QStringLiteral("extra1"));
  QCOMPARE(extras->index(1, 0).data().toString(), QStringLiteral("extra2"));
  for (int row = 0; row < 2; ++row)
    QCOMPARE(extras->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  const QImage without = p.frame();
  const int triangles = p.viewer().triangle_count;

  // Checking an extra with the keyboard draws it.
  info.extras_list()->setFocus();
  info.extras_list()->setCurrentIndex(extras->index(0, 0));
  QTest::keyClick(info.extras_list(), Qt::Key_Space);
  QCOMPARE(extras->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QCOMPARE(p.viewer().details.checked_extras, std::set<std::string>({"extra1"}));
  const QImage with = p.frame();
  QVERIFY(p.viewer().triangle_count > triangles);
  QVERIFY(differing_pixels(with, without) > 100);

  // Another car and back: the list refilled, all unchecked, not drawn.
  p.select_car(kCheetahRow);
  QTRY_VERIFY(p.state().selection.caption().rfind("Cheetah", 0) == 0);
  for (int row = 0; row < extras->rowCount(); ++row)
    QCOMPARE(extras->index(row, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  p.select_car(0);
  QTRY_VERIFY(p.state().selection.caption().rfind("Landstal", 0) == 0);
  QCOMPARE(extras->rowCount(), 2);
  QCOMPARE(extras->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  QVERIFY(p.viewer().details.checked_extras.empty());
  p.frame();
  QCOMPARE(p.viewer().triangle_count, triangles);
}

void InfoWindowTest::hierarchyTreeFollowsParentNamesAndHidesSubtrees() {
  DemoGame game(kViceCity);
  put_twin_frame_model(game.dir);
  Program p(game);
  QVERIFY(p.ok);
  InfoWindow& info = *p.info;
  info.pages()->setCurrentIndex(2);
  p.select_car(kCheetahRow);
  QTRY_VERIFY(p.state().selection.caption().rfind("Cheetah", 0) == 0);
  QTreeView* tree = info.hierarchy_tree();

  // The knob's parent frame is the first "part"; its node sits under that
  // one, not under the other frame of the same name. Frame numbers follow
  // the names.
  QCOMPARE(tree_shape(tree), QStringList({"/body0", "body0/part1", "part1/knob3", "knob3/marker4", "body0/part2"}));
  // Icons: 0 for frames with geometry, 1 for the marker; all checked.
  for (int frame = 0; frame < 5; ++frame) {
    const QModelIndex node = info.frame_node(frame);
    QVERIFY(node.isValid());
    QCOMPARE(check_of(node), Qt::Checked);
    const QImage icon = node.data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    QCOMPARE(icon, InfoWindow::node_icon(frame < 4 ? 0 : 1).pixmap(16).toImage());
  }
  save_screenshot(info, QStringLiteral("details-window-hierarchy-twins"));

  const QImage all = p.frame();
  QCOMPARE(p.viewer().triangle_count, 48);
  // Unchecking a node with the mouse (its check box) hides its frame and
  // every frame below it; a leaf hides only itself.
  const auto toggle = [tree](const QModelIndex& node) {
    tree->scrollTo(node);
    const QRect row = tree->visualRect(node);
    // The check box sits at the start of the row, before the icon.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 10, row.center().y()));
  };
  // The drawing follows the model's own parents: the knob goes with the
  // first "part" (its parent frame), the node it is shown under.
  const struct {
    int frame;
    int triangles;
  } cases[] = {{3, 36}, {2, 36}, {1, 24}};
  for (const auto& c : cases) {
    const QModelIndex node = info.frame_node(c.frame);
    toggle(node);
    QCOMPARE(check_of(node), Qt::Unchecked);
    QCOMPARE(p.viewer().details.unchecked_frames, std::set<std::int32_t>({c.frame}));
    const QImage hidden = p.frame();
    QCOMPARE(p.viewer().triangle_count, c.triangles);
    QVERIFY(differing_pixels(hidden, all) > 100);
    toggle(node);
    QCOMPARE(check_of(node), Qt::Checked);
    QVERIFY(p.viewer().details.unchecked_frames.empty());
  }
  QCOMPARE(p.frame(), all);

  // A new selection rebuilds the tree all checked.
  toggle(info.frame_node(2));
  p.select_car(0);
  QTRY_VERIFY(p.state().selection.caption().rfind("Landstal", 0) == 0);
  QVERIFY(p.viewer().details.unchecked_frames.empty());
  QVERIFY(tree->model()->rowCount() >= 1);
  const std::vector<QModelIndex> nodes = all_nodes(tree);
  QCOMPARE(nodes.size(), p.state().selection.current_dff->clumps[0].frame_list.frames.size());
  for (const QModelIndex& node : nodes) QCOMPARE(check_of(node), Qt::Checked);
}

TORQ_GUI_TEST_MAIN(InfoWindowTest)
#include "info_window_test.moc"
