/*
 * Implements the package dialogs for the windows: savetrq asks Dialogs for a save path under the
 * package filter, starting in the given folder; textinput shows the description window modally;
 * message passes text to a message box.
 */
#include "torq/app/window_package_ui.h"

namespace torq::app {

std::optional<fs::path> WindowPackageUi::savetrq() {
  const std::optional<QString> chosen = dialogs_.save_file(parent_, QString::fromLatin1(kPackageFilter), folder_);
  if (!chosen) return std::nullopt;
  return fs::path(chosen->toStdString());
}

bool WindowPackageUi::textinput(std::string& text, const std::string& continue_caption, bool read_only) {
  // The summary belongs to the install it was set for, never to a later one.
  const QString summary = continue_caption == install::kInstallModCaption ? install_summary_ : QString();
  install_summary_.clear();
  TextInputWindow& window = textinput_();
  window.prepare(text, QString::fromStdString(continue_caption), read_only, summary);
  const bool confirmed = dialogs_.exec(window) == QDialog::Accepted;
  // A cancel leaves `text` as it was, and so does a confirmed read-only prompt.
  if (confirmed && !read_only) text = window.text();
  return confirmed;
}

void WindowPackageUi::message(const std::string& text) { dialogs_.message(parent_, QString::fromStdString(text)); }

}  // namespace torq::app
