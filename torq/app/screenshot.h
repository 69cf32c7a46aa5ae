// `torq --screenshot`: the program starts as usual, and once the first
// selection is loaded and the window drawn, a picture of the whole window
// is saved (cut-out pixels transparent) and the program ends. With
// --details the model details window is opened from the pop-up menu's item
// and saved instead.
#pragma once

#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "torq/app/options.h"

namespace torq::app {

class CompanionWindows;
class MainWindow;

// How a screenshot run ends: its exit code, once the picture, written on a
// worker thread while the windows close, is in its file.
class ScreenshotEnd {
 public:
  explicit ScreenshotEnd(int exit_code) : exit_code_(exit_code) {}
  // `written` gives why `file` could not be written (empty: it was).
  // `ended`: the exit code the program was told to end with meanwhile.
  ScreenshotEnd(std::future<std::string> written, std::filesystem::path file, std::optional<int> ended)
      : ended_(ended), written_(std::move(written)), file_(std::move(file)) {}

  // Waits for the picture and says where it is (stdout) or that it could
  // not be written (stderr). The exit code.
  int wait();

 private:
  int exit_code_ = kExitOk;
  std::optional<int> ended_;
  std::future<std::string> written_;
  std::filesystem::path file_;
};

// Shows the window, waits for the end of its first showing, applies the
// size and selection asked for, takes the picture (of the model details
// window of `companions` when the options ask for it) and starts writing
// it. `ended` is set when the program was told to end meanwhile.
ScreenshotEnd take_screenshot(MainWindow& window, CompanionWindows* companions, const ScreenshotOptions& shot,
                              const std::optional<int>& ended);

}  // namespace torq::app
