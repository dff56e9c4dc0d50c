// CQuadSplitter: the vertical and horizontal bar of a four-pane view, as a value inside the view
// (it makes no window). Bar positions run from -1 (left or top edge) over 0 (middle) to +1 (right or
// bottom edge). It paints the bars as solid blocks of the bar colour, tells which bar a point is on
// (3 pixels of slack on every side; 1 vertical, 2 horizontal, 3 the crossing, 0 none), sets the
// matching cursor, and computes the four pane rectangles and the largest image rectangle of a
// given shape centred in a pane. All rectangles are client coordinates of the view; rc is its
// client rectangle. Disabled, it paints nothing, hits nothing and leaves the cursor alone. The view
// hands its left-button messages to the drag members: a press on a bar captures the mouse for the
// view, a move sets the dragged bars to (point - centre) x 2 / extent (clamped), the release ends it;
// a double click on a bar puts the hit bars at the view's default. User-interface thread only.
#pragma once
#include "platform/ui/gdi/DC.h"
#include "platform/ui/widgets/Cursor.h"

class CWnd;

class CQuadSplitter {
 public:
  enum { HIT_NONE = 0, HIT_VERTICAL = 1, HIT_HORIZONTAL = 2, HIT_BOTH = 3 };

  CQuadSplitter();
  ~CQuadSplitter();
  CQuadSplitter(const CQuadSplitter&) = delete;
  CQuadSplitter& operator=(const CQuadSplitter&) = delete;

  RECT GetVertBarRect(const RECT& rc) const;
  RECT GetHorzBarRect(const RECT& rc) const;
  void DrawBars(CDC* pDC, const RECT& rc) const;
  int HitTest(POINT point, const RECT& rc) const;
  void SetHitCursor(int nHitCode) const;
  void GetPaneRect(RECT* pOut, BOOL bBottom, BOOL bRight, const RECT& rc) const;
  void FitImageInPane(RECT* pOut, BOOL bBottom, BOOL bRight, const RECT& image, const RECT& rc) const;

  // The bar hit at the press (HIT_NONE: nothing starts); the view gets the capture and the focus.
  int BeginDrag(CWnd& view, POINT point, const RECT& rc);
  // While dragging: the dragged bars follow the point; FALSE when no drag runs.
  BOOL DragTo(POINT point, const RECT& rc);
  // Ends a drag (the capture released); FALSE when none ran.
  BOOL EndDrag(CWnd& view);
  // A double click: the hit bars at (x, y), a drag ended; the hit code (HIT_NONE: nothing changed).
  int ResetAt(CWnd& view, POINT point, const RECT& rc, double x, double y);

  double m_dVertBarPos = 0.0;
  double m_dHorzBarPos = 0.0;
  BOOL m_bEnabled = TRUE;
  HCURSOR m_hArrowCursor;
  HCURSOR m_hWECursor;
  HCURSOR m_hNSCursor;
  HCURSOR m_hAllCursor;
  int m_iDragMode = 0;
  int m_iVertBarWidth = 6;
  int m_iHorzBarHeight = 6;
  COLORREF m_crBar;
};
