/*
 * Answers font, colour and resolution queries from constants, so results do not vary between
 * calls.
 */
#include "viewer/model/SystemMetrics.h"

#include "viewer/model/LogFontRecord.h"

namespace {
LOGFONTW MetricsUiFont() {
  LOGFONTW lf;
  // A negative height means character height, not cell height; 12 pixels at 96 per inch are 9
  // points.
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = 1;  // DEFAULT_CHARSET
  SetLogFontFaceName(lf, L"Segoe UI");
  return lf;
}
}  // namespace

LOGFONTW GetCaptionLogFont() { return MetricsUiFont(); }
LOGFONTW GetMenuLogFont() { return MetricsUiFont(); }

COLORREF GetSysColor(int nIndex) {
  switch (nIndex) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    default: return RGB(0, 0, 0);
  }
}

int GetScreenLogPixelsY() { return 96; }
