// Rules the program's windows share: where a window first appears, and
// which dropped paths a window's drag-and-drop receiver keeps.
#pragma once

#include <vector>

#include <QString>

class QMimeData;
class QWidget;

namespace torq::app {

// Moves the window so that its frame is centred on the primary screen.
void centre_on_screen(QWidget& window);

// The dropped paths that name existing files, in drop order; folders,
// missing paths and what is no local file are left out. A drop with none
// of them is no drop.
std::vector<QString> dropped_files(const QMimeData& data);

}  // namespace torq::app
