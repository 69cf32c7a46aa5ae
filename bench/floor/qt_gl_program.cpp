// The floor for torq's start: a Qt program with one OpenGL widget (the same
// kind of context as torq's 3D view) that clears, grabs itself after its
// first frame is swapped and exits. The picture is not written anywhere.
// Usage: torq-bench-qt-gl-program WIDTH HEIGHT
#include <QApplication>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QSurfaceFormat>

namespace {

class ClearingView : public QOpenGLWidget {
 protected:
  void paintGL() override {
    QOpenGLFunctions* f = context()->functions();
    f->glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  QSurfaceFormat format;
  format.setVersion(2, 1);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  ClearingView view;
  view.setFormat(format);
  view.resize(QString(argv[1]).toInt(), QString(argv[2]).toInt());
  int code = 1;
  QObject::connect(&view, &QOpenGLWidget::frameSwapped, &view, [&] {
    if (code != 1) return;
    code = view.grab().isNull() ? 3 : 0;
    QCoreApplication::exit(code);
  });
  view.show();
  app.exec();
  return code;
}
