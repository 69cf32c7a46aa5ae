#include "torq/app/view/model_view.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>

#include "torq/render/image.h"
#include "torq/render/renderer.h"

namespace torq::app {

std::optional<QString> QtPictureExportDialogs::save_picture(QWidget* parent, const QString& suggested) {
  const QString path =
      QFileDialog::getSaveFileName(parent, QStringLiteral("Render"), suggested, QStringLiteral("Bitmap (*.bmp)"));
  if (path.isEmpty()) return std::nullopt;
  return path;
}

void QtPictureExportDialogs::report_failure(QWidget* parent, const QString& text) {
  QMessageBox::warning(parent, QStringLiteral("TORQ"), text);
}

QSurfaceFormat ModelView::surface_format() {
  QSurfaceFormat f;
  f.setRenderableType(QSurfaceFormat::OpenGL);
  // Fixed-function drawing: a 3.0+ request without deprecated functions
  // would give a core context.
  f.setVersion(2, 1);
  f.setProfile(QSurfaceFormat::CompatibilityProfile);
  f.setDepthBufferSize(24);
  f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
  f.setSwapInterval(1);
  return f;
}

bool ModelView::gl_available() {
  QOpenGLContext probe;
  probe.setFormat(surface_format());
  return probe.create();
}

ModelView::ModelView(const catalogue::CatalogueState& state, render::ViewerState& viewer, QWidget* parent)
    : QOpenGLWidget(parent), state_(state), viewer_(viewer) {
  setFormat(surface_format());
  // Each frame clears what it draws over; the frame drawn last stays in
  // the framebuffer (reuse_drawn_frame).
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
  setFocusPolicy(Qt::ClickFocus);
  clock_.start();
  since_frame_.start();
  render_action_ = new QAction(QStringLiteral("Render"), this);
  render_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  render_action_->setShortcutContext(Qt::WindowShortcut);
  addAction(render_action_);
  connect(render_action_, &QAction::triggered, this, &ModelView::render_picture);
  // The next frame follows the swap of this one.
  connect(this, &QOpenGLWidget::frameSwapped, this, &ModelView::schedule_next_frame);

  // A child label rather than painting over the GL frame: the drawing's GL
  // state stays the renderer's alone.
  notice_ = new QLabel(this);
  notice_->setObjectName(QStringLiteral("view_notice"));
  notice_->setWordWrap(true);
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setMargin(10);
  notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
  notice_->setStyleSheet(
      QStringLiteral("QLabel { color: #f2f2f2; background: rgba(20, 20, 24, 200); border: 1px solid #8a8a90; "
                     "border-radius: 4px; }"));
  notice_->hide();
}

ModelView::~ModelView() { release_gl(); }

QString ModelView::default_picture_path() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  return QDir(folder).filePath(QStringLiteral("render.bmp"));
}

std::uint32_t ModelView::tick() const {
  if (ticks_) return ticks_();
  return static_cast<std::uint32_t>(clock_.elapsed());
}

void ModelView::release_gl() {
  if (!renderer_) return;
  // GPU objects go back while their context is current.
  makeCurrent();
  renderer_.reset();
  doneCurrent();
}

void ModelView::initialize_now() {
  if (renderer_ || !gl_failure_.isEmpty()) return;
  // A QOpenGLWidget sets itself up on its first resize once its window
  // exists; that resize is sent here instead of waiting for the showing.
  // The widget paints once as it sets itself up; nobody sees that frame,
  // so it is not drawn.
  window()->winId();
  QResizeEvent resize(size(), size());
  setting_up_ = true;
  QCoreApplication::sendEvent(this, &resize);
  setting_up_ = false;
}

void ModelView::initializeGL() {
  ++contexts_initialised_;
  // A widget moved to another window gets a new context: the old one's
  // objects are released before it goes, and set up again here.
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &ModelView::release_gl, Qt::UniqueConnection);
  QOpenGLContext* ctx = context();
  try {
    renderer_ = std::make_unique<render::ModelRenderer>(
        [ctx](const char* name) { return reinterpret_cast<void*>(ctx->getProcAddress(name)); });
    renderer_->resize(static_cast<int>(width() * devicePixelRatioF()),
                      static_cast<int>(height() * devicePixelRatioF()));
    compressed_textures_ = renderer_->caps().compressed_upload;
    gl_failure_.clear();
  } catch (const std::exception& e) {
    renderer_.reset();
    gl_failure_ = QString::fromStdString(e.what());
  }
  catalogue_dirty_ = true;
  selection_dirty_ = true;
}

void ModelView::resizeGL(int width, int height) {
  if (renderer_)
    renderer_->resize(static_cast<int>(width * devicePixelRatioF()), static_cast<int>(height * devicePixelRatioF()));
}

void ModelView::paintGL() {
  if (setting_up_) return;
  const QSize pixels = size() * devicePixelRatioF();
  if (reuse_drawn_frame_ && renderer_ && frames_drawn_ > 0 && !catalogue_dirty_ && !selection_dirty_ &&
      pixels == drawn_size_)
    return;
  since_frame_.restart();
  if (!renderer_) {
    // No usable GL: a plain grey panel rather than garbage.
    QOpenGLFunctions* f = context()->functions();
    f->glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT);
    return;
  }
  if (catalogue_dirty_) renderer_->catalogue_changed(state_);
  if (catalogue_dirty_ || selection_dirty_) renderer_->selection_changed(state_);
  catalogue_dirty_ = selection_dirty_ = false;
  renderer_->draw_frame(state_, viewer_, tick(), true);
  ++frames_drawn_;
  drawn_size_ = pixels;
  // What the scene could not draw is said once, when first met.
  if (renderer_->scene().draw_faults().size() != faults_shown_) show_notice();
  const QString caption = QString::fromStdString(render::counter_caption(viewer_));
  if (caption != caption_) {
    caption_ = caption;
    emit counters_changed(caption_);
  }
}

void ModelView::schedule_next_frame() {
  if (frame_pending_) return;
  frame_pending_ = true;
  // Where the swap waits for the display this is at once; where it does
  // not (no display, some drivers), the rest of one refresh interval is
  // waited out instead of drawing frames nobody sees.
  double hz = screen() ? screen()->refreshRate() : 60.0;
  if (hz < 1.0) hz = 60.0;
  const auto interval = static_cast<qint64>(1000.0 / hz);
  const auto wait = static_cast<int>(std::max<qint64>(0, interval - since_frame_.elapsed()));
  QTimer::singleShot(wait, Qt::PreciseTimer, this, [this] {
    frame_pending_ = false;
    update();
  });
}

void ModelView::selection_loaded() {
  selection_dirty_ = true;
  render::frame_model(viewer_, state_.selection.current_dff.get());
  show_notice();
  update();
}

QString ModelView::notice() const { return notice_->isHidden() ? QString() : notice_->text(); }

void ModelView::show_notice() {
  QString text = QString::fromStdString(state_.selection.notice);
  // The scene's faults belong to the model it drew last: none are shown
  // until a new selection has been drawn.
  faults_shown_ = 0;
  if (renderer_ && !selection_dirty_ && !catalogue_dirty_) {
    const std::vector<std::string>& faults = renderer_->scene().draw_faults();
    faults_shown_ = faults.size();
    if (!faults.empty()) {
      QString drawn = QStringLiteral("Part of the model could not be drawn: ") + QString::fromStdString(faults.front());
      if (faults.size() > 1) drawn += QStringLiteral(" (and %1 more)").arg(faults.size() - 1);
      text = text.isEmpty() ? drawn : text + QStringLiteral("\n") + drawn;
    }
  }
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
  place_notice();
}

void ModelView::place_notice() {
  // Centred, at most 80 % of the view wide, high enough for its lines.
  const int text_width = notice_->fontMetrics().horizontalAdvance(notice_->text()) + 2 * notice_->margin() + 8;
  const int width = std::max(std::min(120, this->width()), std::min(text_width, this->width() * 4 / 5));
  const int height = notice_->heightForWidth(width);
  notice_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void ModelView::resizeEvent(QResizeEvent* event) {
  // The widget paints at every resize. Before the view is shown (the
  // window's layout at its showing) nobody sees that frame and the showing
  // paints again, so it is not drawn: the first frame drawn is the first
  // one seen.
  const bool setting_up = setting_up_;
  setting_up_ = setting_up || !isVisible();
  QOpenGLWidget::resizeEvent(event);
  setting_up_ = setting_up;
  place_notice();
}

void ModelView::catalogue_reloaded() {
  catalogue_dirty_ = true;
  update();
}

void ModelView::set_view_mode(int mode) { viewer_.view_mode = mode; }

void ModelView::toggle_wireframe() { viewer_.wireframe = !viewer_.wireframe; }

void ModelView::animate() {
  viewer_.show_mode = true;
  emit show_mode_changed(true);
}

void ModelView::wheel_zoom(int angle_delta) { render::camera_wheel(viewer_, angle_delta); }

bool ModelView::keypad_zoom(const QKeyEvent& event) {
  if (!(event.modifiers() & Qt::KeypadModifier)) return false;
  if (event.key() == Qt::Key_Plus) {
    render::camera_keypad_plus(viewer_);
    return true;
  }
  if (event.key() == Qt::Key_Minus) {
    render::camera_keypad_minus(viewer_);
    return true;
  }
  return false;
}

void ModelView::mousePressEvent(QMouseEvent* event) {
  // Any button drags; a drag ends show mode until it is switched on again.
  const QPoint p = event->position().toPoint();
  const bool was_showing = viewer_.show_mode;
  render::camera_mouse_down(viewer_, drag_, p.x(), p.y());
  if (was_showing) emit show_mode_changed(false);
  if (event->button() == Qt::RightButton) right_press_ = p;
  event->accept();
}

void ModelView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  render::camera_mouse_move(viewer_, drag_, p.x(), p.y());
  event->accept();
}

void ModelView::mouseReleaseEvent(QMouseEvent* event) {
  render::camera_mouse_up(drag_);
  event->accept();
  if (event->button() != Qt::RightButton || !right_press_) return;
  // A right click opens the menu; a drag with the right button only turns
  // the camera.
  const QPoint moved = event->position().toPoint() - *right_press_;
  right_press_.reset();
  if (moved.manhattanLength() < QApplication::startDragDistance())
    emit context_menu_requested(event->globalPosition().toPoint());
}

void ModelView::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  emit details_requested();
}

void ModelView::wheelEvent(QWheelEvent* event) {
  wheel_zoom(event->angleDelta().y());
  event->accept();
}

void ModelView::keyPressEvent(QKeyEvent* event) {
  if (keypad_zoom(*event))
    event->accept();
  else
    QOpenGLWidget::keyPressEvent(event);
}

void ModelView::render_picture() {
  if (!dialogs_) dialogs_ = std::make_shared<QtPictureExportDialogs>();
  const std::optional<QString> path = dialogs_->save_picture(this, default_picture_path());
  if (!path || path->isEmpty()) return;
  QString failure;
  render::RgbImage picture;
  if (!renderer_) {
    failure = QStringLiteral("The picture could not be drawn: ") +
              (gl_failure_.isEmpty() ? QStringLiteral("the 3D view has not been shown yet.") : gl_failure_);
  } else {
    makeCurrent();
    try {
      picture = renderer_->render_picture(state_, viewer_, tick(), render::kPictureWidth, render::kPictureHeight,
                                          defaultFramebufferObject());
    } catch (const std::exception& e) {
      failure = QStringLiteral("The picture could not be drawn: ") + QString::fromStdString(e.what());
    }
    doneCurrent();
  }
  if (failure.isEmpty()) {
    try {
      render::write_bmp24(std::filesystem::path(QFile::encodeName(*path).toStdString()), picture);
    } catch (const std::exception& e) {
      failure =
          QStringLiteral("The picture could not be saved to %1:\n%2").arg(*path, QString::fromStdString(e.what()));
    }
  }
  if (!failure.isEmpty()) dialogs_->report_failure(this, failure);
}

}  // namespace torq::app
