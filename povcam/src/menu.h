#pragma once
// Entry points of the settings menu and of its images.

namespace povcam {

class Plugin;

// Draws and runs the settings menu for one frame; called while `menuOpen`.
void runSettingsMenu(Plugin& plugin);

// Builds the menu's sprites from the embedded images; called once, from the
// texture creator, before the menu's hooks go in.
void buildMenuSprites(Plugin& plugin);

}  // namespace povcam
