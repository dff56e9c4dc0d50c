// The histogram panes by class name: RegisterHistogramPanes enters them into the class list, so
// that the main frame's pane factory creates "CHistogramGrayView" instead of a stand-in.
#pragma once

void RegisterHistogramPanes();
