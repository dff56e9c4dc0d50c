// CRulerWnd: a thin child window with a scale beside an image: a centre mark, ticks running both
// ways from the window's centre (a major tick with its number every ten, a middle one at five),
// and optionally draggable pin markers and coloured lines. A ruler too thin for its numbers below
// or above the ticks writes them beside their major ticks. All painting happens while erasing the
// background, through a memory device context, so an invalidation without erasing keeps the
// picture. Marker drags notify the owner with WM_NOTIFY (code 0x1112): event 2 for each new tick
// under the mouse, event 1 when the marker is released on a new tick.
// Style bits: 1 vertical, 2 horizontal, 4 ticks at the top / left edge, 8 at the bottom / right
// edge (both: centred, as is neither), 0x10 raised and 0x20 sunken 3-D frame.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/core/WindowStyles.h"
#include "platform/ui/widgets/Wnd.h"

constexpr UINT WM_NOTIFY = 0x004E;

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

namespace pellar {

constexpr UINT RULER_NOTIFY_CODE = 0x1112;
constexpr int RULER_EVENT_MARKER_MOVED = 1;
constexpr int RULER_EVENT_MARKER_DRAGGED = 2;

struct RULER_MARKER {
  double dPosition = 0.0;  // ticks
  int nFlags = 0;          // bit 0: locked
  int nID = 0;
  COLORREF crPen = 0;
  COLORREF crFill = 0;
  int nMin = 0, nMax = 0;  // ticks
  int nUser = 0;
  int nReserved = 0;
};

struct RULER_LINE {
  int nPosition = 0;  // pixels
  int nID = 0;
  COLORREF crColor = 0;
};

struct NMRULER {
  NMHDR hdr;
  int nEvent;
  UINT nStyle;
  int nMarkerID;
  int nNewPosition;
  int nOldPosition;
  std::int64_t reserved1;
  std::int64_t reserved2;
};

class CRulerWnd : public CWnd {
 public:
  CRulerWnd();
  ~CRulerWnd() override;

  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  BOOL SetStyle(UINT nStyle);
  BOOL SetBackgroundColor(COLORREF cr);
  BOOL SetLineColor(COLORREF cr);
  BOOL SetLabelColor(COLORREF cr);
  BOOL SetTickCount(int nCount);
  BOOL SetTickSpacing(double dSpacing);
  BOOL SetScrollOffset(int nOffset);
  BOOL SetOrigin(int nOrigin);
  BOOL SetMarkerMargin(int nMargin);
  BOOL SetNotifyWindow(CWnd* pWnd);
  UINT GetStyle() const { return m_nStyle; }

  int AddMarker(double dPosition, int nID, int nFlags, int nUser, COLORREF crPen, COLORREF crFill, int nMin, int nMax);
  int RemoveMarker(int nID);
  int RemoveAllMarkers();
  RULER_MARKER* FindMarker(int nID);
  double MoveMarker(int nID, double dPosition);
  int AddLine(int nID, int nPosition, COLORREF cr);
  // Throws std::invalid_argument for an index outside the line array.
  int MoveLine(int nIndex, int nPosition);
  int RemoveAllLines();

  int TickToPixel(int nTick) const;
  // The nearest tick under the client point; -1 beyond the tick count or for a spacing below one
  // pixel.
  int PositionFromPoint(int x, int y) const;
  int HitTestMarker(POINT point) const;
  void ShowCursorLine(int x, int y);

  // Invalidating without erasing keeps the picture: the ruler paints only while erasing.
  void Invalidate(BOOL bErase = TRUE);

  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;

 private:
  void DrawHorizontal(CDC* pDC, const CRect& rc);
  void DrawVertical(CDC* pDC, const CRect& rc);
  void DrawMarker(CDC* pDC, const CRect& rc, const RULER_MARKER& marker);
  bool Horizontal() const { return (m_nStyle & 1) == 0 && (m_nStyle & 2) != 0; }
  // 4: top or left, 8: bottom or right, 12: centred.
  UINT TickSide() const;
  int Centre(const CRect& rc) const;
  void ClipCursorToMarkerRange(const RULER_MARKER& marker);
  void TrackMarker(CPoint point);
  void InvertTickLine(int nTick);
  LRESULT NotifyOwner(int nEvent, int nID, int nNew, int nOld);

  UINT m_nStyle = 5;
  COLORREF m_crBackground;
  COLORREF m_crLine = 0;
  COLORREF m_crLabel = 0;
  int m_nOrigin = 0;
  int m_nTickCount = 500;
  double m_dSpacing = 4.0;
  int m_nMarkerMargin = 5;
  int m_nScrollOffset = 0;
  std::vector<std::unique_ptr<RULER_MARKER>> m_markers;
  std::vector<std::unique_ptr<RULER_LINE>> m_lines;
  BOOL m_bShowLabels = TRUE;
  BOOL m_bShowCursorLine = TRUE;
  BOOL m_bButtonDown = FALSE;
  BOOL m_bDragging = FALSE;
  int m_nDragMarker = -1;
  int m_nDragStart = -1;
  int m_nLastDragTick = -1;
  int m_nCursorLine = -1;
  CWnd* m_pNotifyWnd = nullptr;
  NMRULER m_notify{};
  bool m_bSkipErase = false;
};

}  // namespace pellar
