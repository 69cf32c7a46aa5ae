// The 3D view in a small window of its own under a real X server: frames
// at the display's pace with show mode turning the model, the mouse, the
// wheel and the keypad moving the camera, a double click, the view
// buttons, the picture export through its dialogs, and a new GL context
// after the widget moves to another window. Screenshots are saved for
// people to look at.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <string>

#include "torq/app/view/model_view.h"
#include "torq/core/file_io.h"
#include "torq/formats/dff_reader.h"
#include "torq/formats/txd_reader.h"
#include "torq/testsupport/demo_models.h"
#include "torq/testsupport/dff_fixture.h"

namespace torq::app {
namespace {

// Answers the export's dialogs as scripted and records what they were
// asked.
class FakeExportDialogs : public PictureExportDialogs {
 public:
  std::optional<QString> answer;
  QStringList suggested;
  QStringList failures;
  std::optional<QString> save_picture(QWidget*, const QString& s) override {
    suggested << s;
    return answer;
  }
  void report_failure(QWidget*, const QString& text) override { failures << text; }
};

const std::vector<std::uint8_t>& entry(const std::vector<testsupport::ImgEntryDesc>& entries, const std::string& name) {
  for (const auto& e : entries)
    if (e.name == name) return e.data;
  throw std::runtime_error("no demo entry " + name);
}

// A San Andreas demo car selected the way the selection leaves the state.
void select_demo(catalogue::CatalogueState& s, const std::string& model) {
  const auto entries = testsupport::demo_archive_entries(2);
  const auto dff = std::make_shared<DffModel>();
  s.selection.current_dff = dff;
  dff->loadfrombuffer(entry(entries, model + ".dff"));
  s.selection.current_txd = std::make_unique<TextureDictionary>(entry(entries, model + ".txd"), model + ".txd");
  s.selection.active_txd = s.selection.current_txd.get();
}

bool is_blue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

int count_blue(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += is_blue(img.pixel(x, y));
  return n;
}

void save_screenshot(QWidget& widget, const QString& name) {
  QDir().mkpath(TORQ_VIEW_SCREENSHOT_DIR);
  widget.grab().save(QDir(TORQ_VIEW_SCREENSHOT_DIR).filePath(name + ".png"));
}

}  // namespace

class ModelViewTest : public QObject {
  Q_OBJECT

 private:
  catalogue::CatalogueState state_;
  render::ViewerState viewer_;
  std::unique_ptr<QWidget> window_;
  ModelView* view_ = nullptr;
  QLabel* caption_ = nullptr;
  std::shared_ptr<FakeExportDialogs> dialogs_;

 private slots:
  void init() {
    state_ = catalogue::CatalogueState{};
    viewer_ = render::ViewerState{};
    state_.catalogue.game_kind = 2;
    state_.selection.colours.primary = 0x00FF0000;  // blue
    state_.selection.colours.secondary = 0x00FFFFFF;
    const auto generic = testsupport::demo_generic_files(2);
    state_.catalogue.vehicle_txd = std::make_unique<TextureDictionary>(generic.vehicle_txd, "vehicle.txd");
    state_.catalogue.has_vehicle_txd = true;
    select_demo(state_, testsupport::demo::kLandstal);
    viewer_.view_yaw = -130.0f;
    viewer_.view_pitch = 340.0f;
    viewer_.view_distance = 60.0f;

    window_ = std::make_unique<QWidget>();
    window_->setWindowTitle(QStringLiteral("View harness"));
    auto* layout = new QVBoxLayout(window_.get());
    view_ = new ModelView(state_, viewer_);
    view_->setMinimumSize(480, 360);
    caption_ = new QLabel(QStringLiteral("Primitives counter"));
    layout->addWidget(view_, 1);
    layout->addWidget(caption_);
    connect(view_, &ModelView::counters_changed, caption_, &QLabel::setText);
    dialogs_ = std::make_shared<FakeExportDialogs>();
    view_->set_export_dialogs(dialogs_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QTRY_VERIFY(view_->frames_drawn() >= 3);
  }

  void cleanup() {
    window_.reset();
    view_ = nullptr;
  }

  void framesFollowTheDisplayAndShowModeTurnsADegreeEach() {
    QVERIFY(viewer_.show_mode);
    view_->set_tick_source([] { return 0u; });
    QTRY_VERIFY(view_->frames_drawn() >= 6);
    const auto frames0 = view_->frames_drawn();
    const float yaw0 = viewer_.view_yaw;
    QTest::qWait(300);
    const auto frames1 = view_->frames_drawn();
    const float yaw1 = viewer_.view_yaw;
    QVERIFY(frames1 > frames0);
    QCOMPARE(yaw1 - yaw0, static_cast<float>(frames1 - frames0));
    QVERIFY(viewer_.triangle_count > 0);
    QCOMPARE(caption_->text(),
             QString("In view - %1 Triangles, %2 Vertices.").arg(viewer_.triangle_count).arg(viewer_.vertex_count));
    view_->set_tick_source({});
  }

  void showsTheTexturedModel() {
    viewer_.show_mode = false;
    QTest::qWait(100);
    const QImage frame = view_->grabFramebuffer();
    QVERIFY(count_blue(frame) > 1000);
    save_screenshot(*window_, "view_harness");
    // Low detail and damaged views draw other parts.
    const int normal = viewer_.triangle_count;
    view_->lod_view();
    QTRY_VERIFY(viewer_.triangle_count != normal);
    save_screenshot(*window_, "view_harness_lod");
    view_->damaged_view();
    QTRY_VERIFY(viewer_.view_mode == render::kViewDamaged);
    view_->normal_view();
    QTRY_COMPARE(viewer_.triangle_count, normal);
    view_->toggle_wireframe();
    QVERIFY(viewer_.wireframe);
    QTest::qWait(100);
    QVERIFY(count_blue(view_->grabFramebuffer()) < count_blue(frame) * 6 / 10);
    save_screenshot(*window_, "view_harness_wireframe");
    view_->toggle_wireframe();
    QVERIFY(!viewer_.wireframe);
  }

  void anyButtonDragsTheCamera() {
    QSignalSpy show(view_, &ModelView::show_mode_changed);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
      viewer_.view_yaw = -90.4f;
      viewer_.view_pitch = 350.0f;
      QTest::mousePress(view_, button, {}, QPoint(100, 100));
      QVERIFY(!viewer_.show_mode);
      QTest::mouseMove(view_, QPoint(130, 80));
      QTest::mouseRelease(view_, button, {}, QPoint(130, 80));
      // Anchor: the rounded angle plus the press position.
      QCOMPARE(viewer_.view_yaw, -90.0f + 100 - 130);
      QCOMPARE(viewer_.view_pitch, 350.0f + 100 - 80);
      // After the release, moves do nothing.
      QTest::mouseMove(view_, QPoint(200, 200));
      QCOMPARE(viewer_.view_yaw, -120.0f);
    }
    // Show mode was on only before the first press.
    QCOMPARE(show.count(), 1);
    QCOMPARE(show.at(0).at(0).toBool(), false);
    // A press without a move leaves the view where it was.
    viewer_.view_yaw = 12.0f;
    QTest::mouseClick(view_, Qt::LeftButton, {}, QPoint(50, 60));
    QCOMPARE(viewer_.view_yaw, 12.0f);
    // "Animate!" turns show mode on again and says so.
    view_->animate();
    QVERIFY(viewer_.show_mode);
    QCOMPARE(show.count(), 2);
    QCOMPARE(show.at(1).at(0).toBool(), true);
  }

  void wheelAndKeypadMoveTheCamera() {
    const float d0 = viewer_.view_distance;
    QWheelEvent towards(QPointF(50, 50), view_->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_, &towards);
    QCOMPARE(viewer_.view_distance, d0 - 1.5f);
    QWheelEvent away(QPointF(50, 50), view_->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view_, &away);
    QCOMPARE(viewer_.view_distance, d0 + 1.5f);

    view_->setFocus();
    QTest::keyClick(view_, Qt::Key_Minus, Qt::KeypadModifier);
    QCOMPARE(viewer_.view_distance, d0 + 0.5f);
    QTest::keyClick(view_, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(view_, Qt::Key_Plus, Qt::KeypadModifier);
    QCOMPARE(viewer_.view_distance, d0 + 2.5f);
    // The plus of the main keyboard is not the keypad's.
    QTest::keyClick(view_, Qt::Key_Plus);
    QCOMPARE(viewer_.view_distance, d0 + 2.5f);

    // What the main window forwards from anywhere on it.
    view_->wheel_zoom(120);
    QCOMPARE(viewer_.view_distance, d0 + 4.0f);
    QKeyEvent minus(QEvent::KeyPress, Qt::Key_Minus, Qt::KeypadModifier);
    QVERIFY(view_->keypad_zoom(minus));
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QVERIFY(!view_->keypad_zoom(letter));
    QCOMPARE(viewer_.view_distance, d0 + 3.0f);
  }

  void doubleClickAsksForTheDetails() {
    QSignalSpy details(view_, &ModelView::details_requested);
    QTest::mouseDClick(view_, Qt::LeftButton, {}, QPoint(40, 40));
    QCOMPARE(details.count(), 1);
  }

  void pictureExportWritesAnUprightBitmap() {
    viewer_.show_mode = false;
    TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "render.bmp").string());
    dialogs_->answer = path;
    view_->render_picture();
    QCOMPARE(dialogs_->suggested.size(), 1);
    QVERIFY(dialogs_->suggested[0].endsWith("/render.bmp"));
    QVERIFY(dialogs_->failures.isEmpty());
    const auto bytes = read_file(dir.path() / "render.bmp");
    QCOMPARE(bytes.size(), std::size_t{54 + 1024 * 768 * 3});
    QCOMPARE(int(bytes[28]), 24);
    const QImage picture(path);
    QCOMPARE(picture.size(), QSize(1024, 768));
    // Upright: the backdrop is lighter at the top, and the model is there.
    QVERIFY(qGray(picture.pixel(5, 5)) > qGray(picture.pixel(5, 762)) + 10);
    QVERIFY(count_blue(picture) > 5000);
    picture.save(QDir(TORQ_VIEW_SCREENSHOT_DIR).filePath("export_1024x768.png"));
    // The view goes on drawing at its own size.
    const auto frames = view_->frames_drawn();
    QTRY_VERIFY(view_->frames_drawn() > frames + 2);
    QCOMPARE(view_->grabFramebuffer().size(), view_->size() * view_->devicePixelRatio());

    // The shortcut reaches the same command; a cancelled dialog writes
    // nothing and reports nothing.
    dialogs_->answer.reset();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(dialogs_->suggested.size(), 2);
    QVERIFY(dialogs_->failures.isEmpty());

    // A file that cannot be written is reported.
    const QString bad = QString::fromStdString((dir.path() / "no such folder" / "render.bmp").string());
    dialogs_->answer = bad;
    view_->render_picture();
    QCOMPARE(dialogs_->failures.size(), 1);
    QVERIFY(dialogs_->failures[0].contains(bad));
  }

  void newSelectionIsTakenOnTheNextFrame() {
    viewer_.show_mode = false;
    QTest::qWait(50);
    const int landstal = viewer_.triangle_count;
    select_demo(state_, testsupport::demo::kColt45);
    view_->selection_loaded();
    QTRY_VERIFY(viewer_.triangle_count != landstal);
    QVERIFY(viewer_.triangle_count > 0);
    save_screenshot(*window_, "view_harness_weapon");
  }

  void aModelThatCannotBeDrawnWholeSaysSoInTheView() {
    viewer_.show_mode = false;
    QVERIFY(view_->notice().isEmpty());
    // A part hangs 200 frames deep, past the matrix stack: it cannot be
    // drawn, every frame; the view says so once, in its notice.
    testsupport::DffModelDesc model;
    model.frames = {{"car", -1}};
    for (int i = 1; i < 200; ++i) model.frames.push_back({"link" + std::to_string(i), i - 1});
    model.geometries = {testsupport::box_geometry({0, 0, 0}, {1, 1, 1}, testsupport::DffMaterialDesc{})};
    model.atomics = {{199, 0}};
    const auto dff = std::make_shared<DffModel>();
    state_.selection.current_dff = dff;
    dff->loadfrombuffer(testsupport::write_dff_clump(model));
    view_->selection_loaded();
    QTRY_VERIFY(!view_->notice().isEmpty());
    QCOMPARE(view_->notice(),
             QStringLiteral("Part of the model could not be drawn: frame hierarchy deeper than the matrix stack"));
    const auto frames = view_->frames_drawn();
    QTRY_VERIFY(view_->frames_drawn() > frames + 2);
    QCOMPARE(view_->notice().count(QStringLiteral("could not be drawn")), 1);
    save_screenshot(*window_, "view_notice_draw_fault");

    // A sound model next: the notice goes with it.
    select_demo(state_, testsupport::demo::kLandstal);
    view_->selection_loaded();
    QTRY_VERIFY(view_->notice().isEmpty());
  }

  void movingToAnotherWindowSetsTheViewUpAgain() {
    viewer_.show_mode = false;
    QCOMPARE(view_->contexts_initialised(), 1);
    QWidget other;
    other.setWindowTitle(QStringLiteral("Second window"));
    auto* layout = new QVBoxLayout(&other);
    layout->addWidget(view_);
    other.resize(400, 300);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTRY_VERIFY(view_->contexts_initialised() >= 2);
    const auto frames = view_->frames_drawn();
    QTRY_VERIFY(view_->frames_drawn() > frames + 2);
    // Textures and vertex data went up again on the new context.
    QVERIFY(count_blue(view_->grabFramebuffer()) > 500);
    save_screenshot(other, "view_moved_window");
    // Back into the harness before `other` goes away.
    window_->layout()->addWidget(view_);
  }
};

}  // namespace torq::app

QTEST_MAIN(torq::app::ModelViewTest)
#include "model_view_test.moc"
