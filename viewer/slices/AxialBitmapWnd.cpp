// The axial image window: arch-curve drawing and dragging, the zoom region, advanced mouse events.
#include "viewer/slices/AxialBitmapWnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/slices/SliceView.h"

#include <QGuiApplication>

namespace {
// Posted to the parent as a command when a curve is finished, to leave the spline tool.
constexpr UINT kToolSelect = 32782;

// A device context for mapping only: what is drawn into it shows nowhere.
struct CScratchDC {
  // The image has to stay before dc, which is built with a pointer to it.
  QImage image{1, 1, QImage::Format_RGB32};
  CDC dc{&image};
};
}  // namespace

CAxialBitmapWnd::CAxialBitmapWnd(int nID, const std::wstring& strWindowName, CSellanDoc* pDoc)
    : CBitmapWnd(nID, strWindowName, pDoc) {
  m_dwFlags = 0;
  m_crRuler = RGB(201, 182, 50);
}

// Finds the curve being edited, as known to this window or to the document, but gives back just
// curves of this window. For a pending object that belongs elsewhere the result is null.
CCurveData* CAxialBitmapWnd::PendingCurve() const {
  for (CCurveData* pCurve : m_listCurves)
    if (pCurve && (pCurve == m_pEditObject || (m_pDoc && pCurve == m_pDoc->GetPendingObject()))) return pCurve;
  return nullptr;
}

// With null, the document's pending object is cleared only if it is one of this window's curves:
// m_pEditObject is already null by then, so PendingCurve can match through the document alone.
// Another window's pending object stays.
void CAxialBitmapWnd::SetPendingCurve(CCurveData* pCurve) {
  m_pEditObject = pCurve;
  // The document's pending object: its commands (New, Open, saving) wait while a curve is edited.
  if (m_pDoc && (pCurve || PendingCurve())) m_pDoc->SetPendingObject(pCurve);
}


// The axial window restores nothing and leaves the text to the other windows.
BOOL CAxialBitmapWnd::IsAltDown() const {
  // Alt counts when the window has noted it or when the keyboard reports it now.
  return m_bAltDown || (QGuiApplication::keyboardModifiers() & Qt::AltModifier) ? TRUE : FALSE;
}

BOOL CAxialBitmapWnd::ApplyStateXML(const std::wstring&) { return FALSE; }

void CAxialBitmapWnd::UpdateCurveCrossSections(CCurveData* pCurve, BOOL bRecalculate, BOOL bRedraw) {
  if (!pCurve || pCurve->GetPointCount() < 2) return;
  pCurve->UpdateXSections(m_slicePlane, bRecalculate);
  if (bRedraw && GetWidget()) Invalidate(TRUE);
}

// ---- zoom region ----

BOOL CAxialBitmapWnd::GetZoomCenterVx(C3DVectorD& point) {
  if (!m_pDoc || m_listCurves.empty() || !m_listCurves.front()) return FALSE;
  CCurveData* pCurve = m_listCurves.front();
  C3DSlicePlane plane;
  // The zoom position is in millimetres along the curve and is divided by the voxel size: 30 mm at
  // 0.3 mm is position 100.
  if (!pCurve->GetPanoramaCrossSectionPlane(m_pDoc->m_dmmZoomPosition / pCurve->VoxelSize(), plane)) return FALSE;
  point = plane.vectCenter;
  return TRUE;
}

BOOL CAxialBitmapWnd::GetZoomCenterMM(C3DVectorD& point) {
  if (!GetZoomCenterVx(point)) return FALSE;
  point = point * m_slicePlane.fMMPerVoxel;
  return TRUE;
}

BOOL CAxialBitmapWnd::GetZoomCenterOnPlane(double& x, double& y) {
  C3DVectorD mm;
  if (!GetZoomCenterMM(mm)) return FALSE;
  // Turns the volume point into plane coordinates in place; the depth left in z is not used.
  m_slicePlane.VolumeToPlaneInPlace(mm);
  x = mm.x, y = mm.y;
  return TRUE;
}

BOOL CAxialBitmapWnd::HitTestRegionFrame(CPoint point) {
  double cx = 0, cy = 0;
  if (!IsZoomRegionShown() || !GetZoomCenterOnPlane(cx, cy)) return FALSE;
  return HitTestZoomRegionFrame(C2DVectorD(cx, cy), point);
}

// This method and MouseMoveSelect call each other, and m_bRegionDrag keeps that from going round:
// MouseMoveSelect comes here while it is set, and this method goes there while it is clear.
void CAxialBitmapWnd::MouseMoveZRKD(UINT nFlags, CPoint point) {
  double cx = 0, cy = 0;
  if (!m_bRegionDrag) {
    if (!HitTestRegionFrame(point)) MouseMoveSelect(nFlags, point);
    return;
  }
  if (!m_pDoc || !GetZoomCenterOnPlane(cx, cy)) return;
  DragZoomRegionFrame(C2DVectorD(cx, cy), point, m_trackingTip);
}

// ---- drawing ----

void CAxialBitmapWnd::Draw(CDC* pDC, const RECT& rect) {
  CBitmapWnd::Draw(pDC, rect);
  CDCDrawState state(*pDC);
  PrepareDC(pDC);
  BOOL zoom = IsZoomRegionShown();
  const C2DVectorD scale = GetPixelsPerMM();
  // A drag's rubber band lies over the window's picture only (not over a picture made for a copy).
  const bool bWindow = pDC->GetImage() == &BackingImage();
  for (CCurveData* pCurve : m_listCurves) {
    // A curve being made shows while it is drawn, through the rubber band once that is drawn.
    if (!pCurve || (pCurve->m_bCalculated ? !pCurve->IsVisible() : !pCurve->bVisible)) continue;
    if (pCurve->m_bCalculated || !bWindow || !pCurve->IsTrackPointDrawn()) {
      // The flags belong to the curve and not to this picture, so they are changed for one Draw2D
      // call and put back. A curve with its markers off draws just its selected sections; with the
      // zoom region shown, the cross sections are turned off.
      const BOOL bMarkers = pCurve->m_bShowCrossSections;
      pCurve->m_bDrawSelectedSectionsOnly = !bMarkers;
      pCurve->m_bShowCrossSections = !zoom;
      pCurve->Draw2D(m_slicePlane, scale, pDC, 0);
      pCurve->m_bShowCrossSections = bMarkers;
      pCurve->m_bDrawSelectedSectionsOnly = FALSE;
    }
    double cx = 0, cy = 0;
    if (zoom && m_pDoc && GetZoomCenterOnPlane(cx, cy)) {
      DrawZoomRegionFrame(pDC, C2DVectorD(cx, cy));
      // The frame is drawn once, however many curves there are.
      zoom = FALSE;
    }
  }
  // The band drawn again over the fresh picture: the drag's next step erases it again.
  if (bWindow)
    for (CCurveData* pCurve : m_listCurves)
      if (pCurve && pCurve->IsTracking()) pCurve->DrawTrackAgain(m_slicePlane, scale, pDC);
}

// Renders the window with the curves' display flags set for a copy, then sets them back.
// bShowFullSpline turns selection, mid-sagittal line and cross sections on or off together.
QImage CAxialBitmapWnd::GetHBITMAP(const RECT& rect, BOOL bShowRulers, BOOL bShowFullSpline) {
  CSmartLog_ log(m_iLogChannel, L"WySG| CAxialBitmapWnd::GetHBITMAP(bShowRulers = %d, bShowFullSpline = %d)",
                 bShowRulers, bShowFullSpline);
  const std::size_t n = m_listCurves.size();
  // Indexed like m_listCurves. The list must not change during the rendering, or flags would go
  // back to the wrong curves.
  std::vector<int> markers(n), midSagittal(n), selection(n);
  for (std::size_t i = 0; i < n; ++i) {
    CCurveData* pCurve = m_listCurves[i];
    if (!pCurve) continue;
    pCurve->m_bDrawSelection = bShowFullSpline;
    // Returns the old selection while setting the new one; the second loop hands it back the same
    // way.
    selection[i] = pCurve->ExchangeSelected(bShowFullSpline);
    midSagittal[i] = pCurve->IsMidSagittalLineShown();
    pCurve->m_bShowMidSagittalLine = bShowFullSpline;
    pCurve->m_bDrawSelectedSectionsOnly = !bShowFullSpline;
    markers[i] = pCurve->m_bShowCrossSections;
    pCurve->m_bShowCrossSections = bShowFullSpline;
  }
  // The class name is needed here: the override in this class calls GetHBITMAP, so an unqualified
  // call would recurse without end.
  QImage bitmap = CBitmapWnd::RenderToBitmap(rect, bShowRulers);
  for (std::size_t i = 0; i < n; ++i) {
    CCurveData* pCurve = m_listCurves[i];
    if (!pCurve) continue;
    pCurve->m_bShowCrossSections = markers[i];
    pCurve->m_bShowMidSagittalLine = midSagittal[i];
    pCurve->ExchangeSelected(selection[i]);
    // These two flags are not saved: they go back to fixed values, whatever they were before.
    pCurve->m_bDrawSelection = TRUE;
    pCurve->m_bDrawSelectedSectionsOnly = FALSE;
  }
  return bitmap;
}

QImage CAxialBitmapWnd::RenderToBitmap(const RECT& rect, BOOL bShowRulers) { return GetHBITMAP(rect, bShowRulers, FALSE); }

// ---- spline tool ----

void CAxialBitmapWnd::LButtonDownSpline(UINT, CPoint point) {
  // The press prepares the curve and the release adds the point, so later presses of the same
  // curve end here.
  if (PendingCurve() || (m_pDoc && m_pDoc->GetPendingObject())) return;
  if (!GetImageRect().PtInRect(point)) return;
  if (GetWidget()) {
    SetFocus();
    ClipCursorToImage();
  }
  CCurveData* pCurve = nullptr;
  // Prefers a curve that is still unfinished, with fewer than two points. If all are complete, one
  // is drawn anew: the document's selected curve if it is in this window, otherwise the first.
  for (CCurveData* p : m_listCurves)
    if (p && p->GetPointCount() < 2) {
      pCurve = p;
      break;
    }
  if (!pCurve) {
    // The old points are about to be cleared, so the document is asked first; a refusal leaves the
    // curve as it is.
    if (m_listCurves.empty() || (m_pDoc && !m_pDoc->SaveModified())) return;
    CCurveData* pSelected = m_pDoc ? m_pDoc->m_splines.GetSelected() : nullptr;
    pCurve = std::find(m_listCurves.begin(), m_listCurves.end(), pSelected) != m_listCurves.end() && pSelected
                 ? pSelected
                 : m_listCurves.front();
  }
  pCurve->ClearPoints();
  if (CWnd* pParent = GetParent())
    pParent->SendMessage(WMU_SPLINEDATA_CHANGED_MSG, reinterpret_cast<WPARAM>(pCurve), 0x01010002);
  SetPendingCurve(pCurve);
}

// Each release adds one point in volume coordinates. The first one starts the rubber band, and
// later ones move it on to the next point.
void CAxialBitmapWnd::LButtonUpSpline(UINT, CPoint point) {
  CCurveData* pCurve = PendingCurve();
  if (!pCurve) return;
  const C2DVectorD mm = ClientToPlaneMM(point);
  pCurve->AddPoint(m_slicePlane.PlaneToVolume(C3DVectorD(mm.x, mm.y, 0)));
  if (!pCurve->IsTracking()) {
    if (GetWidget()) Invalidate(TRUE);
    // The count already includes the new point, so it is the index of the next one: 1 after the
    // first click.
    pCurve->BeginTrackPoint(mm.x, mm.y, pCurve->GetPointCount());
  } else {
    CClientDC dc(this);
    PrepareDC(&dc);
    const C2DVectorD scale = GetPixelsPerMM();
    // TrackPos runs on both sides of SetTrackPoint: first the band is brought to the release with
    // the old index, then it is taken up from there with the new one.
    pCurve->TrackPos(m_slicePlane, scale, mm.x, mm.y, &dc);
    pCurve->SetTrackPoint(mm.x, mm.y, pCurve->GetPointCount());
    pCurve->TrackPos(m_slicePlane, scale, mm.x, mm.y, &dc);
    if (m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
  }
}

void CAxialBitmapWnd::MouseMoveSpline(UINT, CPoint point) {
  CCurveData* pCurve = PendingCurve();
  if (!pCurve || !pCurve->IsTracking()) return;
  const C2DVectorD mm = ClientToPlaneMM(point);
  CClientDC dc(this);
  PrepareDC(&dc);
  pCurve->TrackPos(m_slicePlane, GetPixelsPerMM(), mm.x, mm.y, &dc);
}

// Finishes the curve, which needs at least two points. The release that follows a double click
// finds no pending curve and adds no further point.
void CAxialBitmapWnd::LButtonDblClkSpline(UINT, CPoint) {
  CCurveData* pCurve = PendingCurve();
  if (!pCurve || pCurve->GetPointCount() <= 1) return;
  CWnd::ClipCursor(nullptr);
  pCurve->EndTrack(nullptr, FALSE);
  pCurve->UpdateValidity();
  pCurve->UpdateXSections(m_slicePlane, TRUE);
  C3DSlicePlane plane = m_slicePlane;
  // Works on a copy, so the window's own plane stays unchanged. Normal and vertical are reversed
  // together, which is a half turn and not a mirroring.
  if (plane.bReverseVertical) {
    plane.vectNormal = plane.vectNormal * -1.0;
    plane.vectVertical = plane.vectVertical * -1.0;
  }
  pCurve->SetPlaneNormal(plane.vectNormal.x, plane.vectNormal.y, plane.vectNormal.z);
  pCurve->m_v3DFore = plane.vectVertical;
  const C3DVectorD centre = plane.GetCenterMM();
  pCurve->SetPlanePoint(centre.x, centre.y, centre.z);
  if (m_pDoc) m_pDoc->SelectObject(pCurve);
  if (GetWidget()) {
    Invalidate(TRUE);
    UpdateWindow();
  }
  if (CWnd* pParent = GetParent()) {
    // Both messages are posted, so the parent handles them after this method has cleared the
    // pending curve.
    pParent->PostMessage(WMU_SPLINEDATA_CHANGED_MSG, reinterpret_cast<WPARAM>(pCurve), 1);
    pParent->PostMessage(WM_COMMAND, kToolSelect, 0);
  }
  SetPendingCurve(nullptr);
}

void CAxialBitmapWnd::RButtonDownSpline(UINT nFlags, CPoint point) {
  if (PendingCurve()) {
    CancelEdit(FALSE);
    return;
  }
  // With nothing to cancel, a right click leaves the spline tool and is then handled as in select
  // mode.
  if (m_pDoc) m_pDoc->SetToolMode(1, 0);
  RButtonDownSelect(nFlags, point);
}

void CAxialBitmapWnd::CancelEdit(BOOL bRedraw) {
  // The tracker is told of the cancel first, so that its result is empty when CancelRegionBand
  // reads it.
  if (IsRegionBandTracking()) {
    m_pRegionBand->OtherButtonDown();
    CancelRegionBand();
  }
  if (CCurveData* pCurve = PendingCurve()) {
    pCurve->EndTrack(nullptr, FALSE);
    pCurve->UpdateValidity();
    // A single point makes no curve and is dropped; two or more are kept as they stand.
    if (pCurve->GetPointCount() < 2) pCurve->ClearPoints();
    pCurve->SetSelected(FALSE);
    // Cleared before the capture is released, so a capture change that follows finds no curve
    // being edited.
    SetPendingCurve(nullptr);
    if (GetCapture() == this) ReleaseCapture();
    if (GetWidget()) Invalidate(TRUE);
  }
  // Done without a pending curve too, so the cursor cannot stay confined to the image.
  CWnd::ClipCursor(nullptr);
  m_trackingTip.Hide();
  CBitmapWnd::CancelEdit(bRedraw);
}

// ---- SELECT ----

void CAxialBitmapWnd::SendAdvancedMouseEvent(UINT nFlags, CPoint point, short sDelta) {
  const C2DVectorD n = ClientToNormalized(point);
  m_mouseEvent.SetFromFlags(nFlags, n.x, n.y, sDelta);
  // A drag turns the slice in its plane (Ctrl) or tilts it.
  if (m_mouseEvent.m_bLeftDrag)
    m_hCursor = m_mouseEvent.m_bDragWithControl ? m_hCursor140 : m_hCursor440;
  else
    m_hCursor = GetToolCursor();
  if (CWnd* pParent = GetParent())
    pParent->SendMessage(WMU_ADVANCED_MOUSE_EVENT, nFlags, reinterpret_cast<LPARAM>(&m_mouseEvent));
}

// Tries the parts of a curve from small to large: a point, the end of a marker, then the line.
// Points lie on the line, so testing the line first would take the presses meant for them. Other
// objects go to the base class.
BOOL CAxialBitmapWnd::TryBeginObjectDrag(UINT nFlags, const C2DVectorD& mm, CDC* pDC, C3DObjectBase* pObject) {
  auto* pCurve = dynamic_cast<CCurveData*>(pObject);
  if (!pCurve) return CBitmapWnd::TryBeginObjectDrag(nFlags, mm, pDC, pObject);
  const C2DVectorD scale = GetPixelsPerMM();
  BOOL bHit = FALSE;
  const int iPoint = pCurve->HitTestPoint(m_slicePlane, scale, mm);
  if (iPoint >= 0) {
    bHit = pCurve->BeginTrackPoint(mm.x, mm.y, iPoint);
  } else if (const int iMarker = pCurve->HitTestMarkerEnd(m_slicePlane, scale, mm); iMarker >= 0) {
    bHit = pCurve->BeginTrackEndPoint(iMarker, pDC, ViewerGlobals().dLargestExtentMM);
  } else if (pCurve->HitTest(m_slicePlane, scale, mm, pDC)) {
    bHit = pCurve->BeginTrackLine(mm.x, mm.y, m_slicePlane, scale, pDC);
  }
  // Also reached when a hit was found but tracking did not start; capture and cursor are then
  // freed.
  if (!bHit) {
    if (GetCapture() == this) ReleaseCapture();
    CWnd::ClipCursor(nullptr);
    return FALSE;
  }
  if (GetWidget()) {
    SetCapture();
    ClipCursorToImage();
  }
  if (m_pDoc) m_pDoc->SelectObject(pCurve);
  SetPendingCurve(pCurve);
  m_bDragging = TRUE;
  return TRUE;
}

// Ends the former selection, then offers the press in turn to this window's curves, to the base
// class and last to either the advanced mouse events or a region selection. With Alt held the
// curves are passed over and the base class gets the press.
void CAxialBitmapWnd::LButtonDownSelect(UINT nFlags, CPoint point) {
  if (m_pDoc) m_pDoc->SelectObject(nullptr);
  m_pEditObject = nullptr;
  m_bDragging = FALSE;
  const BOOL bAlt = IsAltDown();
  bool bObject = false;
  // The view's curves are objects of this window: a hit on one starts its drag.
  if (!bAlt && (m_dwFlags & (WF_ARCH_CURVE | WF_TMJ_CURVES))) {
    // Hit testing needs the window's mapping but must leave no marks in the picture.
    CScratchDC scratch;
    PrepareDC(&scratch.dc);
    const C2DVectorD mm = ClientToPlaneMM(point);
    for (CCurveData* pCurve : m_listCurves)
      if (pCurve && TryBeginObjectDrag(nFlags, mm, &scratch.dc, pCurve)) {
        bObject = true;
        break;
      }
  }
  if (!bObject && (bAlt || HitTestObjects(point))) {
    CBitmapWnd::LButtonDownSelect(nFlags, point);
    bObject = true;
  }
  if (!bObject) {
    if (m_bAdvancedMouseEvents) {
      SendAdvancedMouseEvent(nFlags, point, 0);
    } else {
      // A region selection on the curves: the band ends at the release (or is cancelled).
      m_pRegionBand = std::make_unique<plat::ui::CRubberBandTracker>(this);
      // Flags and start are kept because the release needs the keys of the press, and a cancelled
      // band is ended with a release at its start.
      m_uRegionBandFlags = nFlags;
      m_ptRegionBandStart = point;
      m_pRegionBand->Begin(point);
    }
  }
  // The release is compared with this point to tell a click from a drag.
  m_ptPress = point;
}

bool CAxialBitmapWnd::IsRegionBandTracking() const {
  return m_pRegionBand && m_pRegionBand->GetState() == plat::ui::CCaptureTracker::State::Tracking;
}

void CAxialBitmapWnd::FinishRegionBand() {
  if (!m_pRegionBand) return;
  const CRect band = m_pRegionBand->Result();  // empty unless accepted
  // The result is copied before the tracker goes, and the tracker goes before the curves notify
  // their views, so IsRegionBandTracking is already false for them.
  m_pRegionBand.reset();
  CScratchDC scratch;
  PrepareDC(&scratch.dc);
  CRect logical(0, 0, 0, 0);
  int mode = 0;
  if (!band.IsRectEmpty()) {
    logical = band;
    scratch.dc.DPtoLP(&logical);
    // Control wins over Shift: both together give mode 2.
    mode = (m_uRegionBandFlags & MK_CONTROL) ? 2 : (m_uRegionBandFlags & MK_SHIFT) ? 1 : 0;
  }
  // An empty band is passed on as well, as an empty rectangle with mode 0, so the curves decide
  // what that does to their selection.
  for (CCurveData* pCurve : m_listCurves)
    if (pCurve && pCurve->SelectRegion(logical, mode, m_slicePlane, GetPixelsPerMM(), &scratch.dc))
      pCurve->NotifyViews(nullptr, 0x2007, reinterpret_cast<WPARAM>(pCurve));
}

// Expects the tracker to have been ended by the caller. It then plays the release that the press
// still lacks, at the place of the press.
void CAxialBitmapWnd::CancelRegionBand() {
  FinishRegionBand();
  OnLButtonUp(m_uRegionBandFlags, m_ptRegionBandStart);
  // Set again after the release, because LButtonUpSelect no longer sees a band and stores (-1,
  // -1).
  m_ptPress = m_ptRegionBandStart;
}

void CAxialBitmapWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // Keys that the tracker does not take go on to the base class, and the band continues.
  if (IsRegionBandTracking() && m_pRegionBand->KeyDown(nChar)) {
    CancelRegionBand();
    return;
  }
  CBitmapWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CAxialBitmapWnd::OnCaptureChanged(CWnd* pWnd) {
  if (IsRegionBandTracking()) {
    m_pRegionBand->CaptureChanged();
    CancelRegionBand();
  }
  CBitmapWnd::OnCaptureChanged(pWnd);
}

// One drag at a time gets the move, in the order region band, zoom frame, curve. What is left goes
// to the base class, then to drag and drop or the advanced events.
void CAxialBitmapWnd::MouseMoveSelect(UINT nFlags, CPoint point) {
  if (IsRegionBandTracking()) {
    m_pRegionBand->MouseMove(point);
    return;
  }
  if (m_bRegionDrag) {
    MouseMoveZRKD(nFlags, point);
    return;
  }
  const BOOL bAlt = IsAltDown();
  CCurveData* pCurve = PendingCurve();
  if (pCurve && pCurve->IsTracking() && (nFlags & MK_LBUTTON)) {
    const C2DVectorD mm = ClientToPlaneMM(point);
    CClientDC dc(this);
    PrepareDC(&dc);
    pCurve->TrackPos(m_slicePlane, GetPixelsPerMM(), mm.x, mm.y, &dc);
    return;
  }
  CBitmapWnd::MouseMoveSelect(nFlags, point);
  // Alt with the left button starts a drag and drop, provided nothing is being edited. It is
  // posted, so it begins after this handler. The screen position is packed in 16-bit halves: (300,
  // 200) gives 200 * 65536 + 300 = 13107500.
  if (!m_bDragging && bAlt && (nFlags & MK_LBUTTON) && !pCurve && !(m_pDoc && m_pDoc->GetPendingObject())) {
    const CPoint screen = ClientToScreenPoint(point);
    if (CWnd* pParent = GetParent())
      pParent->PostMessage(WMU_DODRAGNDROP, 0, static_cast<LPARAM>((screen.x & 0xFFFF) | ((screen.y & 0xFFFF) << 16)));
    return;
  }
  // Over the frame of the zoom region the parent gets no mouse event, so the slice does not turn.
  if (HitTestRegionFrame(point)) return;
  if (m_bAdvancedMouseEvents && !pCurve) SendAdvancedMouseEvent(nFlags, point, 0);
}

void CAxialBitmapWnd::LButtonUpSelect(UINT nFlags, CPoint point) {
  const bool bBand = IsRegionBandTracking();
  if (bBand) {
    m_pRegionBand->ButtonUp(point);
    FinishRegionBand();
  }
  if (CCurveData* pCurve = PendingCurve(); pCurve && pCurve->IsTracking()) {
    // A press and release at one place is a click: the track ends as not moved, and the parent
    // gets no change message.
    const BOOL moved = !(point == m_ptPress);
    const C2DVectorD mm = ClientToPlaneMM(point);
    CClientDC dc(this);
    PrepareDC(&dc);
    pCurve->TrackPos(m_slicePlane, GetPixelsPerMM(), mm.x, mm.y, &dc);
    // Read before EndTrack, which ends the track it describes. The parent is told 3 for a marker
    // end and 0 for a point or the line.
    const bool bMarkerEnd = pCurve->GetTrackWidth() > 0;
    pCurve->EndTrack(&m_slicePlane, moved);
    m_trackingTip.Hide();
    if (moved) {
      pCurve->SetSelectedCrossSections(nullptr, 0, FALSE);
      if (CWnd* pParent = GetParent())
        pParent->PostMessage(WMU_SPLINEDATA_CHANGED_MSG, reinterpret_cast<WPARAM>(pCurve), bMarkerEnd ? 3 : 0);
    }
    if (GetWidget()) {
      Invalidate(TRUE);
      UpdateWindow();
    }
    if (m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
    SetPendingCurve(nullptr);
  }
  CBitmapWnd::LButtonUpSelect(nFlags, point);
  // The band's press stays remembered: its release ends what the press began.
  m_ptPress = bBand ? m_ptRegionBandStart : CPoint(-1, -1);
  if (m_bAdvancedMouseEvents) SendAdvancedMouseEvent(nFlags, point, 0);
}

void CAxialBitmapWnd::RButtonDownSelect(UINT nFlags, CPoint point) {
  if (IsRegionBandTracking()) {  // the band takes the press: it is cancelled
    m_pRegionBand->OtherButtonDown();
    CancelRegionBand();
    return;
  }
  // A right press with the left button held cancels the edit, after the parent has been told;
  // alone, it goes to the base class.
  if (!(nFlags & MK_LBUTTON)) {
    CBitmapWnd::RButtonDownSelect(nFlags, point);
    return;
  }
  // The parent answers on this thread: the time-out of the notification cannot trigger here.
  if (CWnd* pParent = GetParent())
    pParent->SendMessage(WM_PARENTNOTIFY, WM_RBUTTONDOWN,
                         static_cast<LPARAM>((point.x & 0xFFFF) | ((point.y & 0xFFFF) << 16)));
  CancelEdit(TRUE);
}

BOOL CAxialBitmapWnd::MouseWheelSelect(UINT, short zDelta, CPoint) {
  // A wheel notch is 120: with a step of 2, a delta of -120 gives -2 and a delta of 60 gives 1.
  const float step = static_cast<float>(m_ivxWheelStep * (zDelta / 120.0));
  if (std::fabs(step) < 1e-6f) return TRUE;
  // With a tube selected, the default handling comes first, and the slice stays if it takes the
  // wheel.
  if (m_pDoc && m_pDoc->m_tubes.GetSelected() && Default()) return TRUE;
  // The step travels as the bits of the float, since a plain conversion to an integer would turn
  // 0.5 into 0.
  if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_UPDATE_VX_DEPTH, m_nID, FloatBits(step));
  return TRUE;
}
