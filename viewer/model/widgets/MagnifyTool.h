// CMagnifyTool: the magnifier lens. While the button is held the image window moves a circular or
// square lens over a snapshot of its picture; the lens shows the snapshot magnified by an integer
// factor. Lens mode magnifies the source square of half-width lens size div factor div 2 about the
// cursor into the lens; whole mode magnifies the whole snapshot about the cursor (the point under it
// stays put) and clips it to the lens. Scaling is smooth (the halftone stretch).
//   MoveLens(x, y, force): the lens square (inclusive corners) is centred on the point; unless forced,
//   the same square as last time draws nothing, and a new one first restores the part of the old lens
//   outside the new one from the snapshot. Drawing goes into the window's backing image and is shown.
//   The lens size starts at the screen height ÷ 6.25, the factor at 2, circular, no outline, lens
//   mode. No annotation: never saved. UI thread only.
#pragma once
#include <QImage>

#include "platform/ui/widgets/Wnd.h"

class CMagnifyTool {
 public:
  CMagnifyTool(CWnd* pWnd, int nWidth, int nHeight);
  virtual ~CMagnifyTool();
  CMagnifyTool(const CMagnifyTool&) = delete;
  CMagnifyTool& operator=(const CMagnifyTool&) = delete;

  // Shows the window and brings it to the front; transparent lets the mouse through it.
  void Show(BOOL bTransparent);
  // Copies the snapshot width × height from the top-left of the source (the window's picture).
  void TakeSnapshot(const QImage& source);
  void MoveLens(int x, int y, BOOL bForce);
  void DrawLens(QImage& target);
  void ReleaseSnapshot();

  const QImage& GetSnapshot() const { return m_snapshot; }
  const RECT& GetLensRect() const { return m_rectLens; }
  int GetDrawCount() const { return m_nDraws; }  // lenses drawn so far

  int m_nLensSize;
  int m_nFactor = 2;
  BOOL m_bCircular = TRUE;
  BOOL m_bOutline = FALSE;
  BOOL m_bLensMode = TRUE;

 private:
  CWnd* m_pWnd;
  QImage m_snapshot;
  int m_nWidth;
  int m_nHeight;
  RECT m_rectLens{-1, -1, -1, -1};
  RECT m_rectPrevious{-2, -2, -2, -2};
  int m_nCenterX = 0;
  int m_nCenterY = 0;
  int m_nDraws = 0;
};
