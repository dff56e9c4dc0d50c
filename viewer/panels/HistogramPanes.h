// The histogram panes by class name: RegisterHistogramPanes enters them into the class list, so
// that the main frame's pane factory creates "CHistogramGrayView" and "CImageProfileView" (the
// "Image Info / Profiles" pane) by name.
#pragma once

void RegisterHistogramPanes();
