// The dialogs of package creation and installation, for the windows: the
// save dialog and message boxes through Dialogs, the description through
// the description window (shown modally through Dialogs too).
#pragma once

#include <functional>

#include "torq/app/platform/dialogs.h"
#include "torq/app/windows/textinput_window.h"
#include "torq/packages/install/package_ui.h"

namespace torq::app {

namespace fs = std::filesystem;

inline constexpr const char* kPackageFilter = "Gearloft MOD|*.trq";

class WindowPackageUi : public install::PackageUi {
 public:
  // The save dialog starts in `folder` (the game folder). `textinput`
  // gives the description window when it is first needed.
  WindowPackageUi(Dialogs& dialogs, std::function<TextInputWindow&()> textinput, QWidget* parent,
                  QString folder = QString())
      : dialogs_(dialogs), textinput_(std::move(textinput)), parent_(parent), folder_(std::move(folder)) {}

  // The line shown above the description of the next package install
  // ("For San Andreas: replaces ..."); used once.
  void set_install_summary(const QString& summary) { install_summary_ = summary; }

  std::optional<fs::path> savetrq() override;
  bool textinput(std::string& text, const std::string& continue_caption, bool read_only) override;
  void message(const std::string& text) override;

 private:
  Dialogs& dialogs_;
  std::function<TextInputWindow&()> textinput_;
  QWidget* parent_;
  QString folder_;
  QString install_summary_;
};

}  // namespace torq::app
