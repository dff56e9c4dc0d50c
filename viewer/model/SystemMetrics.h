// The system's user-interface metrics that the objects start from: the caption and menu fonts of
// the non-client metrics and the window colours. This platform has one fixed set: both fonts are
// the UI face "Segoe UI" (drawn as its substitute) at -12 units and normal weight; window white,
// window text black, window frame dark grey.
#pragma once
#include "platform/ui/gdi/DC.h"

constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_WINDOWTEXT = 8;

LOGFONTW GetCaptionLogFont();
LOGFONTW GetMenuLogFont();
// COLORREF of a system colour index; black for an unknown index.
COLORREF GetSysColor(int nIndex);
// Vertical resolution of the screen in pixels per inch (LOGPIXELSY): 96.
int GetScreenLogPixelsY();
