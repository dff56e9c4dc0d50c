// The histogram and filter panes by class name: RegisterHistogramPanes enters them into the class
// list, so that the main frame's pane factory creates "CHistogramGrayView", the VOI pane
// "CHistogramColorView", the presets pane "CFilterPresetsView" and "CImageProfileView" (the
// "Image Info / Profiles" pane), and the shortcut bar "CFiltersView", by name.
#pragma once

void RegisterHistogramPanes();
