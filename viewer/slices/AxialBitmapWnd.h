// CAxialBitmapWnd: the image window of the axial and TMJ axial views. Beside the image window's
// work it draws and edits the view's arch curves (m_listCurves, not owned), draws the
// zoom-reconstruction region on the first curve's cross-section at the region's position, turns
// plain SELECT input into advanced mouse events for the view (WMU_ADVANCED_MOUSE_EVENT with the
// address of m_mouseEvent, points normalised to the image: x from the left, y from the bottom) or,
// with those off, into a rubber band that selects the curves' cross-sections at its release,
// steps the slice with the wheel (WMU_UPDATE_VX_DEPTH, m_ivxWheelStep x notches as float bits) and
// renders itself into a bitmap with every curve shown whole (GetHBITMAP), leaving each curve's
// flags as they were. It never restores measurements from the viewing state. The per-tool mouse
// operations take the key flags and the client point; the mouse dispatch calls them.
// User-interface thread only.
#pragma once
#include <memory>
#include <vector>

#include "platform/ui/widgets/Tracker.h"
#include "viewer/shell/MouseEventInfo.h"
#include "viewer/windows/TrackingTip.h"
#include "viewer/windows/BitmapWnd.h"

class CCurveData;

class CAxialBitmapWnd : public CBitmapWnd {
 public:
  CAxialBitmapWnd(int nID, const std::wstring& strWindowName, CSellanDoc* pDoc);
  CAxialBitmapWnd(const CAxialBitmapWnd&) = delete;
  CAxialBitmapWnd& operator=(const CAxialBitmapWnd&) = delete;

  // ---- per-tool mouse operations ----
  void CancelEdit(BOOL bRedraw) override;
  void LButtonDownSelect(UINT nFlags, CPoint point) override;
  void LButtonDownSpline(UINT nFlags, CPoint point) override;
  void LButtonUpSelect(UINT nFlags, CPoint point) override;
  void LButtonUpSpline(UINT nFlags, CPoint point) override;
  void LButtonDblClkSpline(UINT nFlags, CPoint point) override;
  void MouseMoveSelect(UINT nFlags, CPoint point) override;
  void MouseMoveSpline(UINT nFlags, CPoint point) override;
  void MouseMoveZRKD(UINT nFlags, CPoint point) override;
  void RButtonDownSelect(UINT nFlags, CPoint point) override;
  void RButtonDownSpline(UINT nFlags, CPoint point) override;
  BOOL MouseWheelSelect(UINT nFlags, short zDelta, CPoint point) override;
  BOOL HitTestRegionFrame(CPoint point) override;
  // A drag of a curve: a control point, a cross-section marker end or the whole line, in that
  // order; point in plane millimetres, pDC prepared. FALSE when nothing of the curve is hit.
  BOOL TryBeginObjectDrag(UINT nFlags, const C2DVectorD& point, CDC* pDC, C3DObjectBase* pObject) override;
  void Draw(CDC* pDC, const RECT& rect) override;
  QImage RenderToBitmap(const RECT& rect, BOOL bShowRulers) override;
  BOOL ApplyStateXML(const std::wstring& strText) override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnCaptureChanged(CWnd* pWnd) override;
  virtual void UpdateCurveCrossSections(CCurveData* pCurve, BOOL bRecalculate, BOOL bRedraw);

  // The bitmap of the rectangle with every curve shown whole (bShowFullSpline) or as drawn.
  QImage GetHBITMAP(const RECT& rect, BOOL bShowRulers, BOOL bShowFullSpline);
  // The zoom-reconstruction region's centre: the first curve's cross-section at the document's zoom
  // position; FALSE without a document, a curve or a cross-section there.
  virtual BOOL GetZoomCenterOnPlane(double& x, double& y);
  BOOL GetZoomCenterMM(C3DVectorD& point);
  BOOL GetZoomCenterVx(C3DVectorD& point);
  void SendAdvancedMouseEvent(UINT nFlags, CPoint point, short sDelta);

  // Alt held: set by the caller, or the keyboard state of the last input event.
  void SetAltDown(BOOL bAlt) { m_bAltDown = bAlt; }
  BOOL IsAltDown() const;

  std::vector<CCurveData*> m_listCurves;
  CMouseEventInfo m_mouseEvent;
  int m_ivxWheelStep = 0;
  int m_bAdvancedMouseEvents = 1;
  CPoint m_ptPress{-1, -1};
  CTrackingTip m_trackingTip{this};

 protected:
  CCurveData* PendingCurve() const;
  // The curve being drawn or dragged, here and as the document's pending object (null: none).
  void SetPendingCurve(CCurveData* pCurve);
  BOOL m_bAltDown = FALSE;

 private:
  bool IsRegionBandTracking() const;
  // The band's rectangle selects the curves' cross-sections (Ctrl toggles, Shift adds, else
  // replaces); a click or a cancelled band clears them. Curves whose selection changed tell their
  // views.
  void FinishRegionBand();
  // A band ended by another button, Esc or a lost capture: the selection, then the left release
  // handling once, at the press.
  void CancelRegionBand();

  // The rubber band of a SELECT press on empty space (no advanced mouse events), with the press's
  // key flags and point.
  std::unique_ptr<plat::ui::CRubberBandTracker> m_pRegionBand;
  UINT m_uRegionBandFlags = 0;
  CPoint m_ptRegionBandStart{-1, -1};
};
