// The image windows' part of the viewer settings: the program hands them its settings through the
// windows' loader (magnifier, 3D drawing on slices, the contrast-click threshold of the start-up
// values). Installed once at start-up.
#pragma once

void InstallImageWindowSettings();
