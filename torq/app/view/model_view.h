// The 3D view of the main window's panel: a QOpenGLWidget (compatibility
// profile, OpenGL 2.1) that draws the selected model with the renderer of
// torq/render at the display's refresh rate, turns the camera under the
// mouse, zooms with the wheel and the numeric keypad, and exports a
// picture. It shows the state the GUI layer owns (CatalogueState) with the view
// options it owns (ViewerState); it keeps no copy of either.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QString>

#include "torq/catalogue/state.h"
#include "torq/render/camera.h"
#include "torq/render/viewer_state.h"

class QAction;
class QKeyEvent;
class QLabel;

namespace torq::render {
class ModelRenderer;
}

namespace torq::app {

// The picture export's dialogs, behind an interface so tests answer them.
class PictureExportDialogs {
 public:
  virtual ~PictureExportDialogs() = default;
  // The file to write, starting at `suggested`; nullopt when cancelled.
  virtual std::optional<QString> save_picture(QWidget* parent, const QString& suggested) = 0;
  // The picture could not be drawn or written.
  virtual void report_failure(QWidget* parent, const QString& text) = 0;
};

// A save dialog for bitmaps and a warning box titled "TORQ".
class QtPictureExportDialogs : public PictureExportDialogs {
 public:
  std::optional<QString> save_picture(QWidget* parent, const QString& suggested) override;
  void report_failure(QWidget* parent, const QString& text) override;
};

class ModelView : public QOpenGLWidget {
  Q_OBJECT

 public:
  // `state` and `viewer` belong to the caller and must outlive the view.
  ModelView(const catalogue::CatalogueState& state, render::ViewerState& viewer, QWidget* parent = nullptr);
  ~ModelView() override;

  // The surface format the view asks for: compatibility profile 2.1,
  // 24-bit depth, double buffered, synchronised with the display.
  static QSurfaceFormat surface_format();
  // Whether the platform gives OpenGL contexts at all (not, for example,
  // the offscreen platform without a display); without them the view
  // cannot be used.
  static bool gl_available();

  // Sets the GL context and the GL state up now rather than when the view
  // is first shown, so that what depends on them (compressed_textures())
  // is known before anything is loaded. The view must already sit in its
  // window; the window's native window is created for it.
  void initialize_now();

  // ---- what the main window forwards to the view

  // The mouse wheel anywhere on the main window: a notch of 120 moves the
  // camera by 1.5 distance units (negative: closer).
  void wheel_zoom(int angle_delta);
  // A key pressed anywhere on the main window: numeric keypad plus and
  // minus move the camera by one unit. True when the key was one of them.
  bool keypad_zoom(const QKeyEvent& event);

  // The "Render" command (hidden menu item): reachable through this action,
  // shortcut Ctrl+R, which the view adds to itself; the main window may
  // add it to its pop-up menu too.
  QAction* render_action() const { return render_action_; }
  void set_export_dialogs(std::shared_ptr<PictureExportDialogs> dialogs) { dialogs_ = std::move(dialogs); }
  // The picture export's starting file: render.bmp in the user's pictures
  // folder.
  static QString default_picture_path();

  // Where animation angles come from (milliseconds, like a system tick
  // count); tests set a fixed one.
  void set_tick_source(std::function<std::uint32_t()> ticks) { ticks_ = std::move(ticks); }

  // The notice drawn over the view when the selected model cannot be shown
  // whole (the selection's words, then what the scene could not draw);
  // empty when none is shown.
  QString notice() const;

  // The counter caption of the last frame ("In view - ... Vertices.").
  QString counter_caption() const { return caption_; }
  // Frames drawn, and GL contexts the view has set itself up on (a new one
  // after the widget moved to another window); for tests and diagnostics.
  std::uint64_t frames_drawn() const { return frames_drawn_; }
  // While set, a paint (a grab of the view) keeps the frame drawn last
  // instead of drawing again, when that frame was drawn at the current size
  // after the last change of the catalogue or the selection.
  void reuse_drawn_frame(bool reuse) { reuse_drawn_frame_ = reuse; }
  int contexts_initialised() const { return contexts_initialised_; }
  // Whether the context takes S3TC textures as they are (known once the
  // view has been shown); the selection's decoding follows it.
  bool compressed_textures() const { return compressed_textures_; }

 public slots:
  // The engines replaced the selected model (after every selection) or the
  // generic wheels and dictionaries (after every catalogue reload). The
  // view takes them on its next frame.
  void selection_loaded();
  void catalogue_reloaded();

  // The four buttons under the view and "Animate!".
  void normal_view() { set_view_mode(render::kViewNormal); }
  void lod_view() { set_view_mode(render::kViewLowDetail); }
  void damaged_view() { set_view_mode(render::kViewDamaged); }
  void set_view_mode(int mode);
  void toggle_wireframe();
  void animate();

  // The picture export: asks for the file, draws 1024 x 768 off screen and
  // writes a 24-bit bitmap; a failure is reported through the dialogs.
  void render_picture();

 signals:
  // A double click on the view: the details window should open.
  void details_requested();
  // A right click (press and release without a drag) at this screen
  // position: the pop-up menu should open there.
  void context_menu_requested(QPoint global_position);
  // Show mode was switched by the view (a drag ends it, "Animate!" starts
  // it): the details window's "Car Show mode" box follows.
  void show_mode_changed(bool on);
  // The counter caption changed.
  void counters_changed(const QString& caption);

 protected:
  void initializeGL() override;
  void resizeGL(int width, int height) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void show_notice();
  void place_notice();
  void release_gl();
  void schedule_next_frame();
  std::uint32_t tick() const;

  const catalogue::CatalogueState& state_;
  render::ViewerState& viewer_;
  std::unique_ptr<render::ModelRenderer> renderer_;
  render::DragState drag_;
  // Where the right button went down, while it is down.
  std::optional<QPoint> right_press_;
  bool catalogue_dirty_ = true;
  bool selection_dirty_ = true;
  bool compressed_textures_ = true;
  std::function<std::uint32_t()> ticks_;
  std::shared_ptr<PictureExportDialogs> dialogs_;
  QAction* render_action_ = nullptr;
  QString caption_;
  QLabel* notice_ = nullptr;
  std::size_t faults_shown_ = 0;  // the scene's draw faults the notice names
  QElapsedTimer clock_;
  QElapsedTimer since_frame_;
  bool frame_pending_ = false;
  bool reuse_drawn_frame_ = false;
  QSize drawn_size_;         // of the frame drawn last, in pixels
  bool setting_up_ = false;  // a paint nobody sees (initialize_now, a resize before the showing), not drawn
  std::uint64_t frames_drawn_ = 0;
  int contexts_initialised_ = 0;
  QString gl_failure_;
};

}  // namespace torq::app
