#include "menu.h"

#include "plugin.h"

namespace povcam {

// The menu's controls, layout and images are not built yet: with no sprites
// and no controls there is nothing to draw or edit, so these do nothing and
// the game keeps its frame as it is.
void runSettingsMenu(Plugin& plugin) { static_cast<void>(plugin); }

void buildMenuSprites(Plugin& plugin) { static_cast<void>(plugin); }

}  // namespace povcam
