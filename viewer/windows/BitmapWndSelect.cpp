// The image window's SELECT and ERASE tools: picking, dragging annotations, the hover tooltip, the
// double click (text editing, partial-slice commands, the measurement window), erasing, the Delete
// command, the density readout and the profile-window notification.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/AttitudeLinks.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/widgets/HUCalibrationDialog.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/ProfileBase.h"
#include "viewer/model/WinMath.h"
#include "viewer/model/widgets/EllipseTracker.h"
#include "viewer/windows/BitmapWnd.h"
#include "viewer/windows/TrackingTip.h"

namespace {

constexpr UINT ID_PARTIAL_SLICE_REGION = 33251;
constexpr UINT ID_ZOOM_OUT_PARTIAL_SLICE = 33253;

// Set through SetMeasurementOpener and shared by all image windows. While it is null,
// OpenMeasurementWindow opens nothing.
CBitmapWnd::MeasurementOpener g_pMeasurementOpener = nullptr;

bool HasProfileWindow(const C3DObjectBase* pObject) {
  const auto* pProfile = dynamic_cast<const CProfileBase*>(pObject);
  return pProfile && pProfile->HasProfile() && IsWindow(GetProfileWindowHandle());
}

// A scratch device context for mapping and hit tests.
struct CScratchDC {
  // The image must stay declared before the device context. Members are constructed in this order,
  // and the context is given the image's address.
  QImage image{1, 1, QImage::Format_RGB32};
  CDC dc{&image};
};

}  // namespace

void CBitmapWnd::SetMeasurementOpener(MeasurementOpener pOpener) { g_pMeasurementOpener = pOpener; }

// Tries the selected object first, then the topmost hit, and treats anything else as a press on
// empty space, which clears the selection. In a window without popups an empty press also starts a
// region statistics band.
void CBitmapWnd::LButtonDownSelect(UINT nFlags, CPoint point) {
  // An object left from an earlier edit is forgotten here. OnDeleteSelected would otherwise remove
  // it from its collection.
  m_pEditObject = nullptr;
  if (!m_pDoc) return;
  CScratchDC scratch;
  PrepareDC(&scratch.dc);
  // The labels are kept inside the window where they are drawn; the hit tests see the same bounds.
  CRect client;
  GetClientRect(&client);
  scratch.dc.SelectClipRgn(&client);
  const C2DVectorD p = ClientToPlaneMM(point);
  // A press on the selected object's handles wins over any object on top of it.
  if (C3DObjectBase* pActive = m_pDoc->GetActiveObject())
    if (TryBeginObjectDrag(nFlags, p, &scratch.dc, pActive)) return;
  // A press on an object ends here whether or not a drag began, so it does not clear the selection
  // below.
  if (C3DObjectBase* pHit = HitTestObjects(point)) {
    TryBeginObjectDrag(nFlags, p, &scratch.dc, pHit);
    return;
  }
  m_pDoc->SelectObject(nullptr);
  m_pDoc->SetPendingObject(nullptr);
  if (m_bEnablePopups) return;
  // In a measurement window: an elliptical band whose tooltip shows the region statistics.
  m_pRegionTracker = std::make_unique<CEllipseTracker>(2, this, 3);
  m_pRegionTracker->m_nTooltipMode = CEllipseTracker::kTooltipFollows;
  // The left button's band only measures. This clears a calibration request that an earlier
  // right-button band may have left for FinishRegionTracker.
  m_bRegionCalibrate = FALSE;
  if (!m_pRegionTracker->TrackRubberBand(this, point, TRUE)) FinishRegionTracker();
}

// TRUE means the press is used up, which includes cases where no drag starts. FALSE lets
// LButtonDownSelect go on to the object under the pointer. When a drag does start, the object
// becomes both selected and pending, and the pending one is what MouseMoveSelect moves.
BOOL CBitmapWnd::TryBeginObjectDrag(UINT, const C2DVectorD& point, CDC* pDC, C3DObjectBase* pObject) {
  m_bDragging = FALSE;
  if (!pObject || !m_pDoc) return FALSE;
  // A locked object is selected but not dragged. The FALSE still lets LButtonDownSelect look for
  // another object at the point.
  if (pObject->IsLocked()) {
    m_pDoc->SelectObject(pObject);
    return FALSE;
  }
  // This has to come before the annotation branch, which would otherwise take the curve, since
  // TrackObjectDrag handles it as an annotation as well.
  if (dynamic_cast<CCurveData*>(pObject)) return FALSE;
  const C3DVectorD v = PlaneMMToVolume(point);
  if (auto* pAnnotation = dynamic_cast<CAnnotationBase*>(pObject)) {
    const C2DVectorD scale = GetPixelsPerMM();
    BOOL bHit = TRUE, bBegun = FALSE;
    // The order sets the priority: the text box, then the handles, then the shape itself. Where a
    // handle lies under the text box, the box is moved.
    if (pAnnotation->HitTestTextBox(m_slicePlane, scale, point, pDC)) {
      bBegun = pAnnotation->BeginMoveTextBox(m_slicePlane, scale, point.x, point.y, pDC);
    } else {
      const int n = pAnnotation->HitTestHandles(m_slicePlane, scale, point, pDC);
      if (n >= 0)
        bBegun = pAnnotation->BeginTrackPoint(m_slicePlane, scale, point.x, point.y, pDC);
      else if (pAnnotation->HitTest(m_slicePlane, scale, point, pDC))
        bBegun = pAnnotation->BeginMoveShape(m_slicePlane, scale, point.x, point.y, pDC);
      else
        bHit = FALSE;
    }
    // An object hit that starts no drag is only selected: nothing is left pending for a release
    // that would not end it.
    if (bHit && !bBegun) {
      CWnd::ReleaseCapture();
      CWnd::ClipCursor(nullptr);
      m_pDoc->SelectObject(pObject);
      return TRUE;
    }
    // A miss leaves this FALSE, and the common exit below then releases the mouse and reports
    // FALSE.
    m_bDragging = bHit;
  } else if (auto* pImplant = dynamic_cast<IImplantOverlayObject*>(pObject)) {
    if (!m_bEnablePopups) return TRUE;
    // Part 1 moves the implant and part 2 turns its axis, as TrackObjectDrag handles them. Any
    // other result starts no drag.
    const int part = static_cast<int>(pImplant->HitTestBodyAndHandle(v, m_slicePlane.vectNormal));
    const bool bHit = part == 1 || part == 2;
    // For a move, the distance from the placement to the press point is kept so that the implant
    // does not jump to the pointer. Pressed at 12 with the placement at 10, the offset is 2, and a
    // pointer at 15 then puts it at 13.
    pImplant->SetDragState(bHit ? part : 0, part == 1 ? v - pImplant->GetPlacement() : C3DVectorD(0, 0, 0));
    m_v3DLastDrag = v;
    m_bDragging = bHit ? TRUE : FALSE;
  } else if (auto* pCube = dynamic_cast<IPartialSliceCubeObject*>(pObject)) {
    if (!(m_dwFlags & WF_PARTIAL_SLICE_CUBES) || !m_bEnablePopups) return TRUE;
    if (!pObject->IsLocked() && pObject->HitTest(m_slicePlane, GetPixelsPerMM(), point, pDC)) {
      const double s = m_pDoc->GetVoxelSizeMM();
      // The cube's centre is stored in voxels while v is in millimetres, so it is multiplied by
      // the voxel size first: 100 voxels of 0.2 mm lie at 20 mm.
      const C3DVectorD centre = pCube->GetCubeAttitude().v3dvolumeCenter;
      pCube->SetDragState(true, v - C3DVectorD(centre.x * s, centre.y * s, centre.z * s));
      m_bDragging = TRUE;
    } else {
      pCube->SetDragState(false, C3DVectorD(0, 0, 0));
    }
  } else if (auto* pTube = dynamic_cast<ITubeOverlayObject*>(pObject)) {
    if (!(m_dwFlags & WF_NERVE_CANALS) || !m_bEnablePopups) return TRUE;
    // The previous part is cleared first, so a press that meets no part leaves none selected and
    // TrackObjectDrag has no point to move.
    pTube->SetSelectedPart(-1);
    m_iDragTubePart = -1;
    // The first control point is dragged; a segment met before it keeps the press point, from
    // which the document's "Insert Control Point" command inserts one later.
    for (const int part : pTube->GetHitList(v)) {
      if (part < 0) continue;
      pTube->SetSelectedPart(part);
      // Even part numbers are control points and odd ones the segments between them. Part 4 is
      // point 2, which TrackObjectDrag gets by halving.
      if (part % 2 == 0) {
        m_iDragTubePart = part;
        m_bDragging = TRUE;
        break;
      }
      pTube->SetHitPoint(v);
    }
    // The tube is selected even when only a segment was hit. No drag begins then, and the exit
    // below returns FALSE.
    m_pDoc->SelectObject(pObject);
  } else {
    return TRUE;
  }
  if (!m_bDragging) {
    CWnd::ReleaseCapture();
    CWnd::ClipCursor(nullptr);
    return FALSE;
  }
  // The capture keeps the moves and the release coming to this window, and the clip keeps the
  // pointer on the image. LButtonUpSelect gives both back.
  SetCapture();
  ClipCursorToImage();
  m_pDoc->SelectObject(pObject);
  m_pDoc->SetPendingObject(pObject);
  return TRUE;
}

LRESULT CBitmapWnd::TrackObjectDrag(UINT, const C3DSlicePlane& plane, const C2DVectorD& point, CDC* pDC,
                                    C3DObjectBase* pObject) {
  // The hover text is hidden before anything is tracked, so the curve's width text below is not
  // wiped out by it.
  ShowObjectTooltip(FALSE, CPoint(0, 0), nullptr);
  if (auto* pAnnotation = dynamic_cast<CAnnotationBase*>(pObject)) {
    pAnnotation->TrackPos(plane, GetPixelsPerMM(), point.x, point.y, pDC);
    // The arch curve's width drag shows the width beside the cursor.
    if (const auto* pCurve = dynamic_cast<const CCurveData*>(pObject); pCurve && pCurve->GetTrackWidth() > 0) {
      std::wstring strWidth;
      // If string 168 cannot be loaded, a fixed English word is used, so the width is still
      // labelled.
      if (!plat::ui::LoadString(168, strWidth)) strWidth = L"Width";
      CPoint screen = PlaneMMToClient(point);
      if (GetWidget()) ClientToScreen(&screen);
      m_strTooltip = plat::FormatText(L"%ls: %.3fmm", strWidth.c_str(), pCurve->GetTrackWidth());
      m_ptTooltip = CPoint(screen.x + 20, screen.y + 20);
      m_bTooltipActive = TRUE;
      ShowTrackingText(this, m_strTooltip, m_ptTooltip);
    }
    if (pAnnotation->IsMovingTextBox()) return TRUE;
    if (dynamic_cast<CAnnotationRectangle*>(pObject) || pObject->GetTypeName() == L"CAnnotationArrow") {
      Invalidate();
      return 1;
    }
    return 0;
  }
  const C3DVectorD v = PlaneMMToVolume(point);
  if (auto* pImplant = dynamic_cast<IImplantOverlayObject*>(pObject)) {
    const C3DVectorD position = pImplant->GetPlacement();
    if (pImplant->GetDragPart() == 1) {
      // Taking off the offset stored at the press keeps the grabbed spot under the pointer.
      pImplant->MoveImplantTo(v - pImplant->GetDragOffset());
    } else if (pImplant->GetDragPart() == 2) {
      // The axis turns by the angle between the old and the new handle direction.
      const C3DVectorD from = m_v3DLastDrag - position, to = v - position;
      C3DVectorD turn = from.Cross(to);
      // The cross product's length and the dot product carry the same factor, the product of both
      // lengths, so atan2 gives the angle without normalising. From (1, 0, 0) to (0, 2, 0) they
      // are 2 and 0, which is 90 degrees.
      const double sine = turn.Length(), cosine = from.Dot(to);
      // Parallel directions give no axis to turn about, and the division below would be by nearly
      // zero, so such a step is left out.
      if (sine > 1e-12) {
        turn = turn * (1.0 / sine);
        C3DVectorD axis = pImplant->GetMainAxis();
        RotateVectorByQuaternion(axis, std::atan2(sine, cosine), turn);
        pImplant->SetMainAxis(axis);
      }
    }
    // Moved on at every call, so each turn covers just the last step and the turns add up over the
    // drag.
    m_v3DLastDrag = v;
    m_hCursor = m_hCursorHand;
  } else if (auto* pTube = dynamic_cast<ITubeOverlayObject*>(pObject)) {
    // Only an even part, a control point, can be moved. Without this check -1 would halve to index
    // 0 and move the first point.
    if (m_iDragTubePart < 0 || m_iDragTubePart % 2) return 0;
    pTube->MovePoint(m_iDragTubePart / 2, v);
  } else if (auto* pCube = dynamic_cast<IPartialSliceCubeObject*>(pObject)) {
    const C3DVectorD centre = v - pCube->GetDragOffset();
    const double s = m_pDoc ? m_pDoc->GetVoxelSizeMM() : 1.0;
    // The centre is passed twice, in voxels and in millimetres. With 0.2 mm voxels, 20 mm becomes
    // 100. A voxel size of zero or less skips the division and passes the millimetre value for
    // both.
    pCube->SetCentre(s > 0 ? centre * (1.0 / s) : centre, centre);
  } else {
    return 0;
  }
  // Implants, tubes and cubes get here and refresh all views of the document. Annotations have
  // already returned above.
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, 0x810188, nullptr);
  return 0;
}

// Handles three cases in order: dragging the pending object with the left button, zoom or contrast
// with the right button, and hovering. The first two return, so no hover cursor or tooltip appears
// during them.
void CBitmapWnd::MouseMoveSelect(UINT nFlags, CPoint point) {
  CSmartLog_ log(m_iLogChannel, L"CBitmapWnd::MouseMoveSelect(nFlags = %d, x = %d, y = %d", nFlags, point.x, point.y);
  if (!m_pDoc) return;
  C3DObjectBase* pPending = m_pDoc->GetPendingObject();
  if ((nFlags & MK_LBUTTON) && pPending && pPending->IsTracking()) {
    CClientDC dc(this);
    PrepareDC(&dc);
    m_hCursor = m_hCursorHand;
    TrackObjectDrag(nFlags, m_slicePlane, ClientToPlaneMM(point), &dc, pPending);
    return;
  }
  if ((nFlags & MK_RBUTTON) && GetToolMode() == 1) {
    if (m_bRightDragZoom) {
      // A zoom drag disarms the menu at its first move, so RButtonUpSelect does not open it on
      // release.
      if (m_pDoc->IsContextMenuArmed()) m_pDoc->SetContextMenuArmed(FALSE);
      MouseMoveZoom(nFlags, point);
    } else if (m_pDoc->IsContextMenuArmed()) {
      const long t = static_cast<long>(m_dwChangeContrastThreshold);
      // Small movements still count as a click. With a threshold of 3, a distance of 3 keeps the
      // menu armed and 4 starts the contrast drag. The origin stays at the press until then, so
      // slow movement adds up and the first contrast step covers the whole distance.
      if (std::abs(point.x - m_ptLastMouse.x) > t || std::abs(point.y - m_ptLastMouse.y) > t) {
        m_pDoc->SetContextMenuArmed(FALSE);
        MouseMoveContrast(nFlags, point, TRUE);
      }
    } else {
      MouseMoveContrast(nFlags, point, TRUE);
    }
    return;
  }
  // Hover runs while no drag cursor shows; the hand a hover set is no drag's, so leaving the
  // object brings the arrow back.
  const bool bHoverHand = m_hCursor == m_hCursorHand && !m_bDragging;
  // With popups, any other cursor belongs to some other action, and hovering must not replace it.
  // Windows without popups skip this check.
  if (m_bEnablePopups && m_hCursor != m_hCursorArrow && !bHoverHand) return;
  if (C3DObjectBase* pHit = HitTestObjects(point)) {
    // Without popups only annotations show the hand, because TryBeginObjectDrag does not drag the
    // other kinds there. The tooltip appears for any hit.
    if (m_bEnablePopups || dynamic_cast<CAnnotationBase*>(pHit)) m_hCursor = m_hCursorHand;
    ShowObjectTooltip(TRUE, point, pHit);
  } else {
    m_hCursor = m_hCursorArrow;
    ShowObjectTooltip(FALSE, point, nullptr);
  }
}

void CBitmapWnd::LButtonUpSelect(UINT, CPoint point) {
  C3DObjectBase* pPending = m_pDoc ? m_pDoc->GetPendingObject() : nullptr;
  if (pPending && pPending->IsTracking()) {
    if (auto* pAnnotation = dynamic_cast<CAnnotationBase*>(pPending)) {
      CClientDC dc(this);
      PrepareDC(&dc);
      const C2DVectorD p = ClientToPlaneMM(point);
      // The object is tracked once more to the release point before the track ends, so the final
      // position counts even if no move message arrived there.
      pAnnotation->TrackPos(m_slicePlane, GetPixelsPerMM(), p.x, p.y, &dc);
      pAnnotation->EndTrack(&m_slicePlane, TRUE);
      m_pDoc->SetModifiedFlag(TRUE);
      m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
      // The profile is computed after EndTrack, from the finished shape.
      if (HasProfileWindow(pPending)) RecomputeProfile(pPending);
    } else if (auto* pImplant = dynamic_cast<IImplantOverlayObject*>(pPending)) {
      pImplant->SetDragState(0, C3DVectorD(0, 0, 0));
      m_pDoc->UpdateAllViews(nullptr, 0x88, nullptr);
    } else if (dynamic_cast<IPartialSliceCubeObject*>(pPending)) {
      CancelEdit(FALSE);
    } else {
      m_pDoc->UpdateAllViews(nullptr, 0x88, nullptr);
    }
    m_iDragTubePart = -1;
    m_pDoc->SetPendingObject(nullptr);
  } else {
    // A press of this window that left its object pending ends with the release, tracked or not.
    if (pPending && m_bDragging) m_pDoc->SetPendingObject(nullptr);
    // A click without a drag still refreshes an open profile window for the selected object.
    if (C3DObjectBase* pActive = m_pDoc ? m_pDoc->GetActiveObject() : nullptr)
      if (HasProfileWindow(pActive)) RecomputeProfile(pActive);
  }
  if (m_bRegionDrag) SetTooltipText(FALSE, point, std::wstring());
  m_bRegionDrag = FALSE;
  // This runs after either branch, so the capture, the cursor clip and the drag flag do not
  // outlive the button.
  CWnd::ReleaseCapture();
  CWnd::ClipCursor(nullptr);
  m_bDragging = FALSE;
}

void CBitmapWnd::LButtonDownZRKD(UINT nFlags, CPoint point) {
  // The frame is asked first and wins over an object beneath it. The flag set here is cleared by
  // LButtonUpSelect, which also hides the drag's tooltip.
  if (HitTestRegionFrame(point)) {
    m_bRegionDrag = TRUE;
    m_hCursor = m_hCursorHand;
    SetCapture();
    return;
  }
  LButtonDownSelect(nFlags, point);
}

void CBitmapWnd::LButtonDblClkSelect(UINT, CPoint point) {
  if (!m_pDoc) return;
  if (C3DObjectBase* pHit = HitTestObjects(point)) {
    // Editing a text does not end the handling: as an annotation, the text is also selected by the
    // chain below.
    if (auto* pText = dynamic_cast<CAnnotationText*>(pHit)) {
      CClientDC dc(this);
      PrepareDC(&dc);
      pText->BeginEdit(m_slicePlane, GetPixelsPerMM(), &dc, this);
    }
    if (dynamic_cast<CAnnotationBase*>(pHit)) {
      m_pDoc->SelectObject(pHit);
    } else if (const auto* pImplant = dynamic_cast<const IImplantAxes*>(pHit)) {
      if (m_dwFlags & WF_IMPLANTS) m_pDoc->AlignVolumeToImplant(pImplant, FALSE);
    } else if (dynamic_cast<IPartialSliceCubeObject*>(pHit)) {
      if (CWnd* pParent = GetParent(); pParent && (m_dwFlags & WF_PARTIAL_SLICE_CUBES))
        pParent->SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 0, reinterpret_cast<LPARAM>(pHit));
    }
    // Any hit ends here, even one that triggered no action, so the commands below are for empty
    // space only.
    return;
  }
  CWnd* pMain = AfxGetMainWnd();
  // On empty space the region frame comes first, then leaving an open partial-slice cube, and last
  // the measurement window. In mode 8 a double click on the frame is passed on to the other two.
  if (HitTestRegionFrame(point) && GetToolMode() != 8) {
    if (pMain) pMain->SendMessage(WM_COMMAND, ID_PARTIAL_SLICE_REGION, 0);
  } else if (m_pDoc->IsPartialSliceCubeOpen()) {
    if (pMain) pMain->SendMessage(WM_COMMAND, ID_ZOOM_OUT_PARTIAL_SLICE, 0);
  } else {
    ShowMeasurementWindow([this] { return OpenMeasurementWindow(nullptr); });
  }
}

// Shows the existing measurement window again or opens one through fnOpen. The callback runs only
// when no live window is found, so a caller may create its objects inside it.
BOOL CBitmapWnd::ShowMeasurementWindow(const std::function<CWnd*()>& fnOpen) {
  if (m_pMeasurementWnd && m_pMeasurementWnd->GetWidget()) {
    m_pMeasurementWnd->ShowWindow(SW_RESTORE);
    m_pMeasurementWnd->SetFocus();
    return TRUE;
  }
  // The stored window has lost its widget by now, so the pointer is dropped before a new one is
  // tried.
  m_pMeasurementWnd = nullptr;
  // A window without popups is itself a measurement window and opens no further one.
  if (!m_bEnablePopups) return FALSE;
  m_pMeasurementWnd = fnOpen();
  if (!m_pMeasurementWnd) return FALSE;
  m_pMeasurementWnd->ShowWindow(SW_SHOW);
  return TRUE;
}

// Takes over pView: it goes to the opener or, when none is set, is deleted here. The caller must
// not use it after a null result from that path.
CWnd* CBitmapWnd::OpenMeasurementWindow(CWnd* pView) {
  if (g_pMeasurementOpener) return g_pMeasurementOpener(this, pView);
  delete pView;
  return nullptr;
}

void CBitmapWnd::LButtonDownErase(UINT, CPoint point) {
  m_hCursor = GetToolCursor();
  if (!m_pDoc) return;
  C3DObjectBase* pHit = HitTestObjects(point);
  if (!pHit) return;
  // The id is copied because ClearObject may destroy the object that holds it.
  const std::wstring uid = pHit->uid;
  if (dynamic_cast<CCurveData*>(pHit)) {
    // The curve and the rectangle are removed only if SaveModified agrees. When it returns false
    // the object stays. Other objects are removed without asking.
    if (m_pDoc->SaveModified()) m_pDoc->ClearObject(uid, TRUE);
  } else if (dynamic_cast<CAnnotationRectangle*>(pHit)) {
    if (m_pDoc->SaveModified()) {
      // The airway layout is left before the rectangle is removed.
      m_pDoc->LeaveAirwayLayout();
      m_pDoc->ClearObject(uid, TRUE);
    }
  } else {
    m_pDoc->ClearObject(uid, TRUE);
  }
  Invalidate();
}

void CBitmapWnd::LButtonDblClkErase(UINT, CPoint) { m_hCursor = GetToolCursor(); }
void CBitmapWnd::MouseMoveErase(UINT, CPoint) { m_hCursor = GetToolCursor(); }

void CBitmapWnd::RButtonDownErase(UINT, CPoint) {
  if (m_pDoc) m_pDoc->SetToolMode(1, 0);
}

void CBitmapWnd::OnDeleteSelected() {
  if (GetToolMode() != 1 || !m_pDoc) return;
  // An edit object that is still being tracked is not removed, since the drag in progress still
  // uses it.
  if (m_pEditObject && !m_pEditObject->IsTracking()) {
    Invalidate();
    if (CAnnotationCollection* pCollection = GetAnnotationCollection()) pCollection->RemoveObject(m_pEditObject);
    m_pEditObject = nullptr;
  }
  // The temporary string keeps the id alive even if the object is destroyed during the call.
  if (C3DObjectBase* pActive = m_pDoc->GetActiveObject()) m_pDoc->ClearObject(std::wstring(pActive->uid), TRUE);
  m_pEditObject = nullptr;
}

void CBitmapWnd::ReportCursorValue(CPoint point) {
  if (!m_pDoc) return;
  const CRect r = GetImageRect();
  const int W = m_a2dRawImage.XLen(), H = m_a2dRawImage.YLen();
  // Outside the image, or without raw data, both readouts are switched off. The test also guards
  // the divisions below against a zero width or height.
  if (r.Width() <= 0 || r.Height() <= 0 || !r.PtInRect(point) || W <= 0 || H <= 0) {
    m_pDoc->ShowDensityValue(0, FALSE);
    m_pDoc->ShowCursorPosition(C3DVectorD(0, 0, 0), FALSE);
    return;
  }
  // Scales the position in the displayed image to the raw data: 50 pixels into an image 200 wide,
  // with 400 raw columns, gives column 100.
  const long column = std::min<long>(W, model::RoundHalfAway(double(point.x - r.left) / r.Width() * W));
  // Raw rows count from the bottom: 30 pixels below the top of an image 100 high, with 100 raw
  // rows, gives row 70.
  const long row = H - std::min<long>(H, model::RoundHalfAway(double(point.y - r.top) / r.Height() * H));
  // Rounding can give column W or row H, one past the data. The array's default value is used
  // there instead of reading outside it.
  const int raw = column >= 0 && column < W && row >= 0 && row < H
                      ? m_a2dRawImage(static_cast<int>(column), static_cast<int>(row))
                      : m_a2dRawImage.m_tDefault;
  // The slice's 16-bit values stand for data values scaled by 65535 / 7999.
  const double value = m_pDoc->m_hounsfieldUnits.ToHUFrom16Bit(raw);
  const C3DVectorD size = m_pDoc->GetVolumeSize();
  const double s = m_pDoc->GetVoxelSizeMM();
  const C3DVectorD v = ClientToVolume(point);
  m_pDoc->ShowDensityValue(value, TRUE);
  // The position is shown relative to the volume's centre. With 400 voxels of 0.25 mm the centre
  // lies at 50 mm, so 60 mm is shown as 10.
  m_pDoc->ShowCursorPosition(C3DVectorD(v.x - size.x * s / 2, v.y - size.y * s / 2, v.z - size.z * s / 2), TRUE);
}

void CBitmapWnd::NotifyProfileWindow(BOOL bSend) {
  const HWND hProfile = GetProfileWindowHandle();
  if (!IsWindow(hProfile)) return;
  // Sending waits until the profile window has handled the message, while posting returns at once.
  // The window's handle tells the receiver who is asking.
  if (bSend)
    SendMessageW(hProfile, WMU_NOTIFY_SELECTED, reinterpret_cast<WPARAM>(GetSafeHwnd()), 0);
  else
    PostMessageW(hProfile, WMU_NOTIFY_SELECTED, reinterpret_cast<WPARAM>(GetSafeHwnd()), 0);
}

void CBitmapWnd::SetTooltipText(BOOL bShow, CPoint point, const std::wstring& text) {
  // An empty text counts as a request to hide, so callers need not check for it.
  if (!bShow || text.empty()) {
    m_strTooltip.clear();
    if (m_bTooltipActive) ShowTrackingText(this, std::wstring(), m_ptTooltip);
    m_bTooltipActive = FALSE;
    return;
  }
  m_strTooltip = text;
  ClientToScreen(&point);
  m_ptTooltip = CPoint(point.x + 25, point.y + 25);
  m_bTooltipActive = TRUE;
  ShowTrackingText(this, m_strTooltip, m_ptTooltip);
}

void CBitmapWnd::ShowObjectTooltip(BOOL bShow, CPoint point, C3DObjectBase* pObject) {
  // The object's comment is the tooltip. An object without one gives an empty text, which hides
  // any tooltip still showing.
  SetTooltipText(bShow, point, pObject ? pObject->GetComments() : std::wstring());
}

std::wstring CBitmapWnd::RegionStatisticsText(const RECT& clientRect) const {
  double mean = 0, sd = 0;
  ComputeImageStatistics(ClientRectToRawRect(clientRect), mean, sd);
  return plat::FormatText(L"%ls: AV %.1f, SD %.1f", L"Voxel Value", mean, sd);
}

LRESULT CBitmapWnd::OnUpdateTooltipText(CEllipseTracker* pTracker) {
  std::wstring text;
  if (pTracker) {
    RECT r;
    pTracker->GetTrueRect(&r);
    switch (pTracker->GetTooltipKind()) {
      case 1:
        // Kind 1 shows the width of the tracked rectangle: 120 pixels at 8 pixels per mm give
        // 15.000mm.
        text = plat::FormatText(L"%.3fmm", (r.right - r.left) / GetPixelsPerMM().x);
        break;
      case 2:
        // Without a document the text stays empty, and that is what the tracker receives below.
        if (m_pDoc) text = plat::FormatText(L"%.3fmm", m_pDoc->m_dmmCarveDiameter);
        break;
      case 3: text = RegionStatisticsText(r); break;
      default: break;
    }
    pTracker->SetTooltipText(text);
  }
  m_strTooltip = text;
  return 1;
}

void CBitmapWnd::FinishRegionTracker() {
  if (!m_pRegionTracker) return;
  RECT r;
  // The rectangle and the state are read now, because the tracker is destroyed further down.
  m_pRegionTracker->GetTrueRect(&r);
  const bool bAccepted = m_pRegionTracker->GetState() == CEllipseTracker::State::Accepted;
  Invalidate();
  const BOOL bCalibrate = bAccepted && m_bRegionCalibrate && m_pDoc ? TRUE : FALSE;
  // The tracker goes before the dialog opens. The dialog runs its own message loop, and a second
  // call arriving through it then returns at the top.
  m_pRegionTracker.reset();
  if (bCalibrate) {
    // The region's mean density is offered for the new calibration.
    double mean = 0, sd = 0;
    ComputeImageStatistics(ClientRectToRawRect(r), mean, sd);
    CHUCalibrationDialog dialog(this);
    // The dialog starts from the measured mean and returns the user's value in the same field.
    // Both are needed below, so the mean is kept in its own variable.
    dialog.m_dValue = mean;
    const INT_PTR result = dialog.DoModal();
    CHounsfieldUnits& units = m_pDoc->m_hounsfieldUnits;
    // A reset request is added to one already pending and is kept even if the dialog is cancelled.
    // While it is pending, RButtonDownSelect offers no calibration.
    units.bPendingResetRequest = units.bPendingResetRequest || dialog.m_bResetRequested ? TRUE : FALSE;
    if (result != IDCANCEL) {
      // The pair says that the measured mean should read as the entered value. The views are
      // redrawn only if Recalibrate reports success.
      if (units.Recalibrate(mean, dialog.m_dValue)) m_pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);
      // Reset in a measurement window closes its frame (the view's parent).
      if (result == CHUCalibrationDialog::IDC_RESET && !m_bEnablePopups)
        if (CWnd* pView = GetParent())
          if (CWnd* pFrame = pView->GetParent()) pFrame->PostMessage(WM_CLOSE, 0, 0);
    }
  }
  SetTooltipText(FALSE, CPoint(0, 0), std::wstring());
}
