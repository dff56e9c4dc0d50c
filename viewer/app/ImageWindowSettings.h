// The image windows' part of the viewer settings: the program hands them its settings through the
// windows' loader (magnifier, 3D drawing on slices, slab range, sculpt key, and the contrast-click
// and rotation thresholds of the start-up values). Installed once at start-up.
#pragma once

void InstallImageWindowSettings();
