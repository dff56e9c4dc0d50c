// CLine: the main view's Length 3D measurement, a straight line between two points of the volume
// in millimetres (origin at the volume's centre), shown at once in the three slice windows
// (0: Z window, x across and y down; 1: Y window, x across and z down; 2: X window, y across and z
// down) with a length label, a leader, and a square crossing marker where the line passes the
// slice each window shows. Screen values are int32; conversions from doubles and integer divisions
// truncate toward zero. User-interface thread only.
#pragma once
#include <string>

#include "packageviewer/model/Line2D.h"
#include "platform/ui/gdi/DC.h"

namespace pellar {

struct LINE3D_POINT {
  double x = 0.0, y = 0.0, z = 0.0;  // mm
  POINT screen[3] = {};              // per window
};

class CLine {
 public:
  CLine(double extentX, double extentY, double extentZ, int textSizeDelta);
  virtual ~CLine() = default;

  int AddPoint(double x, double y, double z);
  void SetOrientation(BOOL bReversedX, BOOL bReversedZ);
  void SetDisplaySize(int zWidth, int zHeight, int yHeight);
  void SetSlicePosition(int window, double position);
  BOOL MovePoint(int window, int index, double x, double y, double z);
  void Update(BOOL bScreen, BOOL bLabel);
  void UpdateRegion(int window, CDC* pDC);
  void Draw(int window, CDC* pDC, BOOL bInvert);
  void DrawLabel(int window, CDC* pDC, BOOL bInvert);
  void LayoutLabel(CDC* pDC);
  BOOL HitTestLine(int window, int x, int y) const;
  int HitTestPoint(int window, int x, int y) const;
  BOOL HitTestLabel(int window, int x, int y) const;
  void Invalidate(int window, const InvalidateRectFn& invalidateRect, BOOL bErase) const;
  void InvalidateMarker(int window, const InvalidateRectFn& invalidateRect, BOOL bErase) const;
  BOOL IsMarkerOnSegment(int window) const;
  BOOL ToScreenX(int window, double coordinate, int* pOut) const;
  BOOL ToScreenY(int window, double coordinate, int* pOut) const;
  void UpdateLengthText();
  // The text size step of the label (lay the label out again after it).
  void SetTextSizeDelta(int delta) { m_nTextSizeDelta = delta; }

  int GetPointCount() const { return m_nPoints; }
  const LINE3D_POINT& GetPoint(int index) const { return m_points[index]; }
  const RECT& GetMarker(int window) const { return m_rcMarker[window]; }
  BOOL GetFront(int window) const { return m_bFront[window]; }
  const RECT& GetLabelRect(int window) const { return m_rcLabel[window]; }
  const POINT& GetLabelAnchor(int window) const { return m_ptAnchor[window]; }
  const double* GetLabelPosition() const { return m_dLabel; }
  const std::wstring& GetLabelText() const { return m_strLabel; }
  double GetLength() const { return m_dLength; }
  const LOGFONTW& GetLabelFont() const { return m_labelFont; }
  const CRgn& GetRegion(int window) const { return m_rgnHit[window]; }

  COLORREF m_crPoint = RGB(6, 208, 255);
  COLORREF m_crLine = RGB(255, 0, 255);
  int m_nLineWidth = 2;
  BOOL m_bSelected = FALSE;
  BOOL m_bVisible = TRUE;

 private:
  void UpdateMarker(int window);
  LOGFONTW DrawingFont() const;

  LOGFONTW m_labelFont;
  int m_nPoints = 0;
  RECT m_rcMarker[3] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
  double m_dSlice[3] = {0.0, 0.0, 0.0};  // x, y, z of the slices the X, Y and Z windows show
  BOOL m_bFront[3] = {TRUE, TRUE, TRUE};
  RECT m_rcLabel[3] = {};
  POINT m_ptAnchor[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
  double m_dLabel[3] = {0.0, 0.0, 0.0};
  std::wstring m_strLabel;
  double m_dLength = 0.0;
  LINE3D_POINT m_points[2];
  CRgn m_rgnHit[3];
  double m_dExtent[3];
  double m_dPixelsPerMm[3] = {0.0, 0.0, 0.0};
  BOOL m_bReversedX = FALSE;
  BOOL m_bReversedZ = FALSE;
  int m_nMaxLabelHeight = 20;
  int m_nTextSizeDelta;
};

}  // namespace pellar
