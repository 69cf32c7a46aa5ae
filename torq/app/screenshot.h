// `torq --screenshot`: the program starts as usual, and once the first
// selection is loaded and the window drawn, a picture of the whole window
// is saved (cut-out pixels transparent) and the program ends. With
// --details the model details window is opened from the pop-up menu's item
// and saved instead.
#pragma once

#include <optional>

#include "torq/app/options.h"

namespace torq::app {

class CompanionWindows;
class MainWindow;

// Shows the window, waits for the end of its first showing, applies the
// size and selection asked for, saves the picture (of the model details
// window of `companions` when the options ask for it). `ended` is set when the program was told to end
// meanwhile. Returns the exit code.
int take_screenshot(MainWindow& window, CompanionWindows* companions, const ScreenshotOptions& shot,
                    const std::optional<int>& ended);

}  // namespace torq::app
