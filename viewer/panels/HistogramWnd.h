// CHistogramWnd: the histogram control. An owner-drawn static with a horizontal scroll bar that
// shows the process-wide CHistogram (VolumeHistogram) as one bar per pixel column over a visible
// range of data levels (scroll position .. position + page - 1), with a grid in density units.
// - Density mode (edit mode 1): grey bars, the density window highlighted, and the current filter
//   chain's CDensityConversion drawn over them and edited in place by dragging the pivot (4), the
//   line (3), the pivot's grey (2) and data (1) bands and the window edges (8, 9); the wheel moves
//   the window level.
// - VOI mode (edit mode 0): bars in the document's VOI colours, the combined opacity in grey and
//   the selected VOI's opacity curve, which is dragged and wheeled (HistogramWndVOI.cpp).
// Column values are the mean voxel count per data level of the column's levels, read from the
// cumulative table; the table reads flat beyond its data (an entry behind the data equals the last
// data entry), so the last column of a view ending at the top of the range shows its own mean.
// Bars are scaled by the third largest column value (two columns may reach the top), kept until
// ResetScale. Rows of the image count from the bottom (row 0).
// Notifications: WMU_UPDATE_SCROLLINFO (sent to the parent, the full SCROLLINFO) once per change of
// page or position by the user; during a density drag WMU_UPDATE_CONTROLS posted to the parent and
// WMU_UPDATE_HISTOGRAM (wParam 0, then 1 at the end; lParam the conversion) queued for the main
// window on the deferred-message queue. User-interface thread only.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/bitmaptypes.h"
#include "platform/ui/widgets/Cursor.h"
#include "platform/ui/widgets/OwnerDrawStatic.h"
#include "rendering/volume/Array1D.h"
#include "rendering/volume/Array2D.h"
#include "rendering/voi/VoiHitTest.h"

class CDensityConversion;
class CImageFilters;
class IHistogramDocument;

// The nearest integer, halves away from zero (the histogram panes' rounding of levels and widths).
inline int Round(double v) { return static_cast<int>(std::lround(v)); }

class CHistogramWnd : public COwnerDrawStatic {
 public:
  enum : int { kEditVOI = 0, kEditDensity = 1 };
  enum : int { kHitNone = 0, kHitDataBand = 1, kHitGrayBand = 2, kHitLine = 3, kHitPivot = 4, kHitLowerEdge = 8,
               kHitUpperEdge = 9 };

  CHistogramWnd();
  ~CHistogramWnd() override;

  // Takes the data and grey ranges of the current chain's conversion and a page of the whole range.
  void AttachDocument(IHistogramDocument* pDocument);
  IHistogramDocument* GetDocument() const { return m_pDocument; }
  void SetDataRange(int iMin, int iMax);
  // 16 at least, the range size at most; the bar's range is emptied when the page spans it.
  void SetPage(int nLevels, BOOL bRedraw);
  int GetPage() const { return m_iPage; }
  int GetScrollPosition() const { return m_iScrollPos; }
  int GetDataMin() const { return m_iDataMin; }
  int GetDataMax() const { return m_iDataMax; }
  // Horizontal bar only: takes page and position, then sets the bar. A record with an empty range
  // (a page over the whole range) shows the whole range from its start.
  BOOL SetScrollInfo(int nBar, const SCROLLINFO& info, BOOL bRedraw = TRUE);
  void ResetScale(BOOL bRedraw);
  // Rebuilds the image for the rectangle (the item rectangle when null) and repaints.
  void Redraw(const RECT* pRect = nullptr);
  CPoint GetZeroPoint() const;

  // The drawing, for a client of w × h pixels (public for tests and the benchmark).
  // Mean count per level of each of nWidth columns; log values (ln, 0 below 1) with bLog.
  void ComputeColumnValues(int nWidth, bool bLog, CArray1D<float>& values);
  void RenderDensityImage(const RECT& rc, int iAxis);
  void RenderVOIImage(const RECT& rc, int iAxis);
  const CArray2D<RGBTRIPLE>& GetImage() const { return m_image; }
  double GetNormaliser(int iAxis) const { return m_adNormaliser[iAxis ? 1 : 0]; }

  // Density hit code (0 when nothing) of a point in logical (data, grey) coordinates.
  int HitTestDensity(CPoint ptLogical);
  // Pixel to logical coordinates of the density overlay, and back.
  CPoint ClientToLogical(CPoint pt) const;
  CPoint LogicalToClient(CPoint pt) const;
  int GetDragCode() const { return m_iDragCode; }

  // VOI mode: mouse level and opacity of a pixel, the tolerances, and the drags by curve type.
  short PixelToLevel(int x) const;
  double PixelToOpacity(int y) const;
  void GetVOITolerances(float& tx, float& ty) const;
  const CVOIHitRecord& GetVOIHitRecord() const { return m_voiHit; }
  int GetActiveVOIIndex() const { return m_iActiveVOI; }
  // Starts a VOI drag as a press with this record would (for drivers that test the drags).
  void BeginVOIDrag(int iIndex, const CVOIHitRecord& hit, short sRefLevel, double dRefOpacity) {
    m_iActiveVOI = iIndex, m_voiHit = hit, m_sRefLevel = sRefLevel, m_dRefOpacity = dRefOpacity;
  }
  BOOL DragRightUp(short v, double y);
  BOOL DragLeftUp(short v, double y);
  BOOL DragTrapezoid(short v, double y);
  BOOL DragRightUpFault(short v, double y);
  BOOL DragLeftUpFault(short v, double y);

  void DrawItem(CDC& dc, const RECT& rcItem) override;
  void OnHScroll(UINT nSBCode, UINT nPos) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnMouseLeave() override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnSize(UINT nType, int cx, int cy) override;
  int OnCreate() override;

  int m_iEditMode = kEditDensity;
  RGBTRIPLE m_rgbGrid{};
  RGBTRIPLE m_rgbCurve{};

  // A colour text "r|g|b", each part decimal or, with "0x", hexadecimal.
  static RGBTRIPLE ParseColorText(const char* pszText);

 private:
  CImageFilters* Chain() const;
  CDensityConversion* Conversion() const;
  int ClientWidth() const;
  int ClientHeight() const;
  void PrepareDC(CDC& dc) const;
  void DrawGrid(const RECT& rc);
  // Clears the image to the size of rc and gives each column's bar height in rows; false, image
  // untouched, when the histogram is invalid or rc empty.
  bool BeginBarImage(const RECT& rc, int iAxis, std::vector<int>& barRows);
  void DrawDensityOverlay(CDC& dc);
  void ApplyDensityDrag(CPoint ptLogical);
  void EndDensityDrag();
  void SetCursorForCode(int iCode);
  void NotifyScrollInfo();
  // The cumulative table entry at the index, flat beyond the data.
  std::uint64_t CountAt(int index) const;
  // VOI mode handlers.
  void VOIButtonDown(CPoint point);
  void VOIMouseMove(UINT nFlags, CPoint point);
  void VOIButtonUp();
  void VOIWheel(double dNotches);
  void SetCursorForVOIHit(const CVOIHitRecord& hit);
  void ClearVOIDrag();

  int m_iLogChannel = -1;
  bool m_bTrackingMouse = false;
  int m_iDataMin = 0, m_iDataMax = 0;
  int m_iGrayMin = 0, m_iGrayMax = 0;
  int m_iScrollPos = 0;
  int m_iPage = 1;
  std::array<double, 2> m_adNormaliser{0.0, 0.0};  // linear, logarithmic
  CArray2D<RGBTRIPLE> m_image;
  bool m_bHasImage = false;
  HCURSOR m_hDefault = nullptr, m_hSizeWE = nullptr, m_hSizeNS = nullptr, m_hSizeAll = nullptr, m_hHand = nullptr;
  IHistogramDocument* m_pDocument = nullptr;
  int m_iDragCode = 0;
  CVOIHitRecord m_voiHit{};
  int m_iActiveVOI = -1;
  short m_sRefLevel = 0;
  double m_dRefOpacity = 0.0;
};
