// CPanBitmapWnd: the panorama's image window, a position window on the curved panorama of one arch
// curve (found by m_strCurveKey). The vertical line marks the current cross-section; the
// horizontal line marks the axial height and carries a band as high as the cross-section images,
// whose edges a drag moves symmetrically about the line, between 10 % and 100 % of the image height
// (WMU_CHANGE_XSEC_DIMENSIONS with the new height in mm when the drag ends). Selected
// cross-sections show as translucent vertical strips (plane voxel columns, kept also as client
// columns; a strip of zero width is one pixel wide); the curve's mid-sagittal line is drawn
// inverted and dragged (WMU_UPDATE_MIDSAGITTAL: wParam 0 with the position from the panorama's
// left end as float bits while dragging, 1 at the end). The picture is composed strip by strip in
// one GL pass on the shared context: each of the curve's panorama strips is drawn into its own
// columns, its part of the display image as a texture on its own plane, and the whole picture is
// read back once. Plane points map to the volume through the curve's spline in
// volume millimetres (arc length from the left end, or the right end on a reversed panorama).
// User-interface thread only.
#pragma once
#include <set>
#include <utility>
#include <vector>

#include "geometry/CardinalSpline.h"
#include "viewer/slices/PosBitmapWnd.h"

class CCurveData;

class CPanBitmapWnd : public CPosBitmapWnd {
 public:
  CPanBitmapWnd(int nID, const std::wstring& strWindowName, CSellanDoc* pDoc, const std::wstring& strCurveKey);
  CPanBitmapWnd(const CPanBitmapWnd& other);
  CPanBitmapWnd& operator=(const CPanBitmapWnd&) = delete;
  ~CPanBitmapWnd() override = default;

  CAnnotationCollection* GetAnnotationCollection() override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  // In tool SELECT: the panorama's measurement window on a copy of this window (popups allowed);
  // in the other tools the image window's double click.
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void LButtonDownSelect(UINT nFlags, CPoint point) override;
  void LButtonUpSelect(UINT nFlags, CPoint point) override;
  void MouseMoveSelect(UINT nFlags, CPoint point) override;
  void MouseMoveCarve(UINT nFlags, CPoint point) override;
  void RButtonUpCarve(UINT nFlags, CPoint point) override;
  BOOL MouseWheelSelect(UINT nFlags, short zDelta, CPoint point) override;
  void LButtonDownAngle(UINT nFlags, CPoint point) override;
  void MouseMoveZoom(UINT nFlags, CPoint point) override;
  void RButtonDownSelect(UINT nFlags, CPoint point) override;
  void RButtonDownNerve(UINT nFlags, CPoint point) override;
  void RButtonUpZoom(UINT nFlags, CPoint point) override;
  int PrepareTextureImage() override;
  void DrawHorizontalRuler(CDC* pDC, const RECT& rect, COLORREF colour, BOOL bTop, BOOL bUnit) override;
  C3DVectorD PlaneMMToVolume(const C2DVectorD& p) const override;
  void Draw(CDC* pDC, const RECT& rect) override;
  QImage RenderToBitmap(const RECT& rect, BOOL bShowRulers) override;
  BOOL IsRegionDrawnWithBackground() const override { return FALSE; }
  BOOL OnImageChanged() override;
  void ResizeWindow(int cx, int cy, BOOL bKeepAspect) override;
  void MoveLineCursors(int dx, int dy) override;
  int HitTestLineCursors(CPoint point) override;
  void SetLinePosClient(int mask, int iCoordinate, BOOL bClientCoordinate, BOOL bErase) override;
  // The image window's test, then the nerve canals and the implants (a body hit only) at the
  // panorama point in the volume (through the arch curve); never a partial-slice cube.
  C3DObjectBase* HitTestObjects(CPoint point) override;

  // The strip planes of the curve at the window's scale and layer thickness and their pixel ranges
  // (left column, width) in the display image; FALSE without a curve or planes.
  virtual BOOL GetStripPlanes(std::vector<C3DSlicePlane>& planes, std::vector<std::pair<int, int>>& strips);
  // The display image composed strip by strip (top row first, the display image's size); a null
  // image without a GL context or strips.
  QImage ComposeStrips();

  void AddStrip(double dStart, double dEnd, BOOL bInvalidate);
  void ClearStrips(BOOL bInvalidate);
  void SetShowStrips(BOOL bShow, BOOL bInvalidate);
  CRect GetBandRect() const;
  int HitTestBand(CPoint point) const;
  void InvalidateBand();
  BOOL IsBandEditOpen() const { return m_LineCursor[1].bDragging && m_iBandDrag != 0 ? TRUE : FALSE; }
  BOOL HitTestMidSagittalLine(CPoint point, BOOL bIgnoreLock);
  double GetMidSagittalLinePos();
  double GetMidSagittalOffsetMM();
  void DrawMidSagittalLine(CDC* pDC, double dmmOffset, int iRop2, int iGap);
  double GetPanoramaWidthMM() const { return m_slicePlane.fWidthVx * m_slicePlane.fMMPerVoxel; }
  CCurveData* GetCurve() const;
  void EndLineDrag();

  int m_iBandDrag = 0;
  CRect m_rcBand{0, 0, 0, 0};
  CRect m_rcBandMin{0, 0, 0, 0};
  CRect m_rcBandMax{0, 0, 0, 0};
  int m_bMidSagittalDrag = 0;
  std::wstring m_strCurveKey;
  int m_bScaleRulerToCrossSections = 0;
  double m_dScaleFactor = 1.0;
  CCardinalSpline3D m_spline;
  std::set<std::pair<double, double>> m_setStripsVx;
  std::set<std::pair<int, int>> m_setStripsPx;
  COLORREF m_crStrips = RGB(0, 255, 255);
  int m_bShowStrips = 1;
  int m_uStripModifiers = 0;
  int m_bHasSelection = 0;
  BYTE m_byStripAlpha = 104;
  // Whether the last Draw drew the mid-sagittal line.
  BOOL m_bMidSagittalLineDrawn = FALSE;

 private:
  CRect BandRectOfHeight(int iHeight, CPoint centre) const;
  void DrawBandEdges(CDC* pDC, const CRect& band, COLORREF colour, int iRop2);
};
