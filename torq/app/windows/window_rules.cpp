/*
 * Centres a window's frame on the primary screen's available area, and narrows a drop's URLs to
 * existing local regular files.
 */
#include "torq/app/windows/window_rules.h"

#include <filesystem>
#include <system_error>

#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace torq::app {

void centre_on_screen(QWidget& window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a primary screen the window stays where it is.
  if (screen == nullptr) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

std::vector<QString> dropped_files(const QMimeData& data) {
  std::vector<QString> paths;
  for (const QUrl& url : data.urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    std::error_code ec;
    // The error_code overload makes a failed check count as no file instead of throwing.
    if (std::filesystem::is_regular_file(std::filesystem::path(path.toStdString()), ec)) paths.push_back(path);
  }
  return paths;
}

}  // namespace torq::app
