// The shortcut panes' panels that this folder builds, registered by class name so that the main
// and settings panes make them: the tools, measurements and SLNR layout buttons, the annotation
// list and the application settings grid.
#pragma once

void RegisterShortcutPanels();
