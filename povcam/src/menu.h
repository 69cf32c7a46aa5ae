#pragma once
// The settings menu: an overlay on the game's 2D layer, driven by its own
// cursor, editing the settings record in place.

namespace povcam {

class Plugin;

// Draws and runs the settings menu for one frame; called while `menuOpen`.
void runSettingsMenu(Plugin& plugin);

}  // namespace povcam
