// CLine2D: the temporary length measurement of one slice window, a polyline in the slice's
// millimetre plane (origin at the slice centre) with a length label, vertex handles and
// rubber-band editing (drag a vertex, move the polyline, move the label). Feedback is drawn with
// R2_NOT and erased by drawing it again. CAngle derives from it.
// Screen values are int32; conversions from doubles and integer divisions truncate toward zero.
// User-interface thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/gdi/DC.h"

namespace pellar {

struct LINE2D_POINT {
  double x = 0.0, y = 0.0;  // mm
  int sx = 0, sy = 0;       // screen
};

// Invalidates a client rectangle of the owning window, erasing or not.
using InvalidateRectFn = std::function<void(const RECT& rect, BOOL bErase)>;

// A device context over a small image with the screen's resolution, for measuring text when the
// caller gives none.
struct ScreenCompatibleImage {
  QImage m_image{1, 1, QImage::Format_RGB32};
};
class CScreenCompatibleDC : private ScreenCompatibleImage, public CDC {
 public:
  CScreenCompatibleDC() : CDC(&m_image) {}
};

// The text's extent in the font, measured with the DC or, without one, a screen-compatible DC.
CSize MeasureLabelText(CDC* pDC, const LOGFONTW& font, const std::wstring& text);
// A measurement label: the box's dotted outline, a dotted leader between two points and the text
// centred in the box, all in the colour; the DC's state is kept.
void DrawMeasurementLabel(CDC* pDC, const RECT& box, POINT leaderFrom, POINT leaderTo, const LOGFONTW& font,
                          COLORREF color, const std::wstring& text);

class CLine2D {
 public:
  CLine2D() : CLine2D(0.0, 0.0, 0) {}
  CLine2D(double sliceWidth, double sliceHeight, int textSizeDelta);
  virtual ~CLine2D() = default;
  CLine2D(const CLine2D&) = default;
  CLine2D& operator=(const CLine2D&) = default;

  void SetDisplaySize(int cx, int cy);
  void SetDirectionX(BOOL bDirection);
  void SetDirectionY(BOOL bDirection);
  void SetOffset(int ox, int oy);

  int AppendPoint(double x, double y);
  BOOL SetPoint(int index, double x, double y);
  BOOL BeginDragPoint(double x, double y, int index);
  BOOL SetDragPoint(double x, double y, int index);
  BOOL TrackDragPoint(double x, double y, CDC* pDC);
  BOOL BeginMove(int sx, int sy);
  BOOL BeginDragLabel(int sx, int sy);
  BOOL TrackMove(int sx, int sy, CDC* pDC);
  BOOL EndDrag(BOOL bApply);
  BOOL GetCursorClipRect(RECT* pRect) const;
  void Finish(CDC* pDC);

  void Draw(CDC* pDC, BOOL bInvert);
  virtual void DrawPolyline(int first, int last, int rop, CDC* pDC, BOOL bHandles, const POINT* pOffset,
                            const POINT* pExtra);
  void DrawLabel(CDC* pDC, BOOL bInvert);
  void DrawDragSegments(int rop, CDC* pDC);
  void DrawRubberRect(int rop, CDC* pDC, const RECT* pRect);
  virtual void UpdateLengthText();
  void LayoutLabel(const POINT* pTopLeft, CDC* pDC);
  void UpdateScreenPositions(const RECT* pClient);

  BOOL HitTestLine(int x, int y) const;
  int HitTestPoint(int x, int y) const;
  BOOL HitTestLabel(int x, int y) const;
  // a: mouse minus segment start, b: segment end minus segment start.
  static BOOL IsNearSegment(POINT a, POINT b);
  void Invalidate(const InvalidateRectFn& invalidateRect, BOOL bErase);
  void InvalidateLabel(const InvalidateRectFn& invalidateRect, BOOL bErase) const;

  BOOL GetBoundingRect(RECT* pRect);
  BOOL GetLabelRect(RECT* pRect) const;
  const LINE2D_POINT* GetPointData() const { return m_points.empty() ? nullptr : m_points.data(); }
  int GetPointCount() const { return static_cast<int>(m_points.size()); }
  BOOL ToScreenX(double x, int* pX) const;
  BOOL ToScreenY(double y, int* pY) const;
  BOOL ToModel(int sx, int sy, double* pX, double* pY) const;

  const std::wstring& GetLabelText() const { return m_strLabel; }
  double GetLength() const { return m_dLength; }
  const LOGFONTW& GetLabelFont() const { return m_labelFont; }
  BOOL IsFinished() const { return m_bFinished; }
  // In a point drag, a move or a label drag.
  BOOL IsDragging() const { return m_bDraggingPoint || m_bMoving || m_bDraggingLabel; }
  BOOL IsDraggingPoint() const { return m_bDraggingPoint; }
  int GetTextSizeDelta() const { return m_nTextSizeDelta; }
  void SetTextSizeDelta(int delta) { m_nTextSizeDelta = delta; }

  COLORREF m_crPoint = RGB(249, 47, 0);
  COLORREF m_crLine = RGB(255, 255, 0);
  int m_nLineWidth = 2;
  BOOL m_bSelected = FALSE;
  BOOL m_bVisible = TRUE;
  BOOL m_bShowLabel = TRUE;

 protected:
  std::vector<LINE2D_POINT> m_points;
  double m_dLength = 0.0;
  std::wstring m_strLabel;

 private:
  void UpdateScreenBoundingRect();
  void ResetModelBoundingBox();
  void AddToModelBoundingBox(double x, double y);
  // The leader's end: the label box corner facing the last vertex.
  POINT LeaderCorner() const;
  LOGFONTW DrawingFont() const;

  int m_nTextSizeDelta = 0;
  LOGFONTW m_labelFont;
  BOOL m_bMoving = FALSE;
  POINT m_ptMoveOffset{0, 0};
  POINT m_ptMoveStart{0, 0};
  BOOL m_bDraggingPoint = FALSE;
  int m_nPrevIndex = -1;
  int m_nNextIndex = -1;
  double m_dDragX = 0.0, m_dDragY = 0.0;
  POINT m_ptDrag{0, 0};
  BOOL m_bDraggingLabel = FALSE;
  POINT m_ptLabelGrab{0, 0};
  RECT m_rcDragLabel{0, 0, 0, 0};
  BOOL m_bRubberShown = FALSE;
  BOOL m_bFinished = FALSE;
  RECT m_rcLabel{0, 0, 0, 0};
  double m_dLabelX = 0.0, m_dLabelY = 0.0;
  double m_dSliceWidth = 0.0, m_dSliceHeight = 0.0;
  double m_dPixelsPerMmX = 0.0, m_dPixelsPerMmY = 0.0;
  double m_bounds[4];
  RECT m_rcScreenBounds{0, 0, 0, 0};
  int m_nClientWidth = 0, m_nClientHeight = 0;
  BOOL m_bDirectionX = TRUE, m_bDirectionY = TRUE;
  POINT m_ptOffset{0, 0};
  int m_nMinLabelHeight = 0, m_nMaxLabelHeight = 0;
};

}  // namespace pellar
