// CGrayScaleTable: the colour table of a density window: a grey ramp over centre ± width / 2 with
// the low colour left of it and the high colour right of it (swapped, and the ramp falling, when
// inverted). Low is the underflow colour while underflow is shown, else black; high the overflow
// colour while overflow is shown, else white. Ramp entry i of f .. g - 1 is grey
// MulDiv(i - f, 255, q) (inverted MulDiv(q + f - i, 255, q)) with q = g - f, at least 1 when below 2.
// The owner sets the members and calls Build before drawing.
#pragma once
#include "viewer/panels/LUTCtrl.h"

class CGrayScaleTable : public CLUTCtrl {
 public:
  explicit CGrayScaleTable(int nEntries);

  // Rebuilds the table; with bRedraw the window is invalidated.
  void Build(BOOL bRedraw);

  COLORREF m_crUnderflow = RGB(255, 0, 0);
  COLORREF m_crOverflow = RGB(0, 255, 0);
  int m_iWindowWidth;
  int m_iWindowCenter;
  BOOL m_bShowUnderflow = FALSE;
  BOOL m_bShowOverflow = FALSE;
  BOOL m_bInverted = FALSE;
};
