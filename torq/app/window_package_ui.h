// The dialogs of package creation and installation, for the windows: the
// save dialog and message boxes through Dialogs, the description through
// the description window (shown modally through Dialogs too).
#pragma once

#include "torq/app/platform/dialogs.h"
#include "torq/app/windows/textinput_window.h"
#include "torq/packages/install/package_ui.h"

namespace torq::app {

namespace fs = std::filesystem;

inline constexpr const char* kPackageFilter = "Gearloft MOD|*.trq";

class WindowPackageUi : public install::PackageUi {
 public:
  WindowPackageUi(Dialogs& dialogs, TextInputWindow& textinput, QWidget* parent)
      : dialogs_(dialogs), textinput_(textinput), parent_(parent) {}

  std::optional<fs::path> savetrq() override;
  bool textinput(std::string& text, const std::string& continue_caption, bool read_only) override;
  void message(const std::string& text) override;

 private:
  Dialogs& dialogs_;
  TextInputWindow& textinput_;
  QWidget* parent_;
};

}  // namespace torq::app
