// The 3D panel `panel_opengl`: a plain panel showing its caption until a
// view widget is placed in it, which then fills it.
#pragma once

#include <QPointer>
#include <QWidget>

namespace torq::app {

inline constexpr const char* kViewPanelCaption = "[ OpenGL 3D view, stop resizing for 3d model ]";

class ViewPanel : public QWidget {
  Q_OBJECT

 public:
  explicit ViewPanel(QWidget* parent);

  // Places `view` in the panel (the panel takes it as its child); it fills
  // the panel from then on. The previous view, if any, is deleted.
  void set_view(QWidget* view);
  QWidget* view() const { return view_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> view_;
};

}  // namespace torq::app
