// The image window's volume tools: carving, nerve-canal tracing and the airway box.
#include <algorithm>
#include <cmath>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/model/AnnotationAirway.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/CarveList.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/WinMath.h"
#include "viewer/model/widgets/EllipseTracker.h"
#include "viewer/windows/BitmapWnd.h"

namespace {

// The %1 is filled in by RButtonDownNerve with the document's thickness limit, written to three
// decimals.
const plat::ui::NeutralTexts kCarveNerveTexts{
    {415, L"The slice thickness exceeds the maximum tolerance of %1mm\nfor accurate nerve canal placement.\n\n"
          L"Please reduce the slice thickness and try again."}};

constexpr UINT ID_UNDO_LAST_CARVE = 33262;
constexpr LPARAM kTubeHint = 0x800088;    // 3D objects, render, RAVO
constexpr double kMissedVolume = -99999999.0;  // the 3D window's coordinate of a miss
constexpr int kModeSelect = 1;
constexpr int kModeNerve = 9;

// Null in gives null out, and so does an object that is not a tube, so callers need only one test.
ITubeOverlayObject* AsTube(C3DObjectBase* pObject) { return dynamic_cast<ITubeOverlayObject*>(pObject); }

// The upper limit is applied last, so it wins if lo is ever greater than hi.
double Clamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The square about a point with half sizes of radiusMM in pixels (halves away from zero).
CRect SquareAbout(CPoint centre, double radiusMM, const C2DVectorD& pixelsPerMM) {
  // The same rounded half size goes to both sides, so (left + right) / 2 gives back the centre
  // exactly. With 2.5 mm at 5 pixels per mm the half size is 12.5, rounded to 13, and a centre at
  // x = 100 gives 87 to 113. FinishNerveTracker relies on this when it takes the middle of the
  // tracker's rectangle as the new point.
  const long hx = model::RoundHalfAway(radiusMM * pixelsPerMM.x), hy = model::RoundHalfAway(radiusMM * pixelsPerMM.y);
  return CRect(static_cast<int>(centre.x - hx), static_cast<int>(centre.y - hy), static_cast<int>(centre.x + hx),
               static_cast<int>(centre.y + hy));
}

}  // namespace

// The longest side of the volume in mm: 400 x 400 x 300 voxels of 0.3 mm give 120. It is the upper
// limit for the carve diameter and the tube radius when the wheel changes them.
double CBitmapWnd::GetLargestVolumeExtent() const {
  if (!m_pDoc) return 0.0;
  const CVector3D<double> size = m_pDoc->GetVolumeSize();
  return std::max({size.x, size.y, size.z}) * m_pDoc->GetVoxelSize();
}

// ---- carving ----

void CBitmapWnd::MouseMoveCarve(UINT nFlags, CPoint point) {
  MouseMoveSelect(nFlags, point);
  if (!m_pDoc) return;
  const double r = m_pDoc->m_dmmCarveDiameter / 2;
  // The circle is drawn by XOR, so drawing it again at the old place with the same radius erases
  // it. Negative coordinates mean that no circle is on screen and nothing must be erased.
  if (m_ptLastMouse.x >= 0 && m_ptLastMouse.y >= 0) DrawBrushCircle(m_ptLastMouse, r);
  m_ptLastMouse = point;
  DrawBrushCircle(point, r);
  m_hCursor = m_hCursorCarve;
}

// The one place where a carve is added; the click and double-click handlers both end here. A point
// that misses the volume adds nothing.
void CBitmapWnd::CarveAt(CPoint point, BOOL bSculpt) {
  if (!m_pDoc) return;
  const C3DVectorD v = ClientToVolume(point);
  // Truncating first lets a miss be recognised even if the coordinate has picked up a fraction,
  // and one missed coordinate is enough to drop the point.
  for (double c : {v.x, v.y, v.z})
    if (std::trunc(c) == kMissedVolume) return;
  if (ICarveList* pList = m_pDoc->m_pCarveList)
    pList->AddSculpt(CRavoCarverData(v, m_pDoc->m_dmmCarveDiameter, 1), bSculpt);
}

// The capture is taken before the Ctrl test, so every press is matched by the release in
// RButtonUpCarve. With Ctrl the press undoes the last carve through the main window's command, and
// the remembered circle is forgotten first so that the next move does not try to erase it.
void CBitmapWnd::RButtonDownCarve(UINT nFlags, CPoint) {
  SetCapture();
  if (!(nFlags & MK_CONTROL)) return;
  m_ptLastMouse = CPoint(-1, -1);
  if (CWnd* pMain = AfxGetMainWnd()) pMain->SendMessage(WM_COMMAND, ID_UNDO_LAST_CARVE, 0);
}

// Carves on release only when the trigger setting is 1; setting 0 leaves it to RButtonDblClkCarve.
// Ctrl is excluded because that press was an undo. The capture is released on every path.
void CBitmapWnd::RButtonUpCarve(UINT nFlags, CPoint point) {
  if (!(nFlags & (MK_CONTROL | MK_SHIFT)) && m_pDoc && GetImageRect().PtInRect(point) && m_pDoc->m_iCarveTrigger == 1) {
    CarveAt(point, TRUE);
    m_ptLastMouse = CPoint(-1, -1);
  }
  CWnd::ReleaseCapture();
}

void CBitmapWnd::RButtonDblClkCarve(UINT nFlags, CPoint point) {
  if (nFlags & MK_CONTROL || !m_pDoc || !GetImageRect().PtInRect(point) || m_pDoc->m_iCarveTrigger != 0) return;
  CarveAt(point, TRUE);
  m_ptLastMouse = CPoint(-1, -1);
}

// With the right button held the wheel resizes the brush; otherwise it does what it does in the
// select tool.
BOOL CBitmapWnd::MouseWheelCarve(UINT nFlags, short zDelta, CPoint point) {
  if (!(nFlags & MK_RBUTTON)) {
    const BOOL result = MouseWheelSelect(nFlags, zDelta, point);
    m_ptLastMouse = CPoint(-1, -1);
    return result;
  }
  if (!m_pDoc) return TRUE;
  const double step = m_pDoc->m_dmmCarveStep;
  const double d = zDelta / 120.0 * step;  // part notches count
  if (std::fabs(2 * d) < 1e-6) return TRUE;
  const double old = m_pDoc->m_dmmCarveDiameter;
  // The step applies to the radius, so the diameter changes by twice as much: with a step of 0.5
  // mm, one notch takes 4 mm to 5 mm. The smallest diameter is two steps, here 1 mm.
  const double now = Clamp(old + 2 * d, 2 * step, GetLargestVolumeExtent());
  if (std::fabs(now - old) < 1e-6) return TRUE;
  // The old circle must be erased with its old radius and position, before either is replaced.
  DrawBrushCircle(m_ptLastMouse, old / 2);
  m_pDoc->m_dmmCarveDiameter = now;
  POINT client = point;
  // Wheel messages carry screen coordinates, while the circle and the tooltip need client
  // coordinates.
  ScreenToClient(&client);
  m_ptLastMouse = client;
  SetTooltipText(FALSE, m_ptLastMouse, std::wstring());
  SetTooltipText(TRUE, m_ptLastMouse, plat::FormatText(L"%.3fmm", now));
  DrawBrushCircle(m_ptLastMouse, now / 2);
  return TRUE;
}

// ---- nerve-canal tracing ----

void CBitmapWnd::MouseMoveNerve(UINT nFlags, CPoint point) {
  // The right button is hidden from the select code, since in this tool it places points.
  MouseMoveSelect(nFlags & ~MK_RBUTTON, point);
  if (m_hCursor == m_hCursorArrow) m_hCursor = GetToolCursor();
  if (!m_pDoc || m_slicePlane.fLayerThickness > m_pDoc->m_dmmMaxSliceThicknessForTube) return;
  const double r = m_pDoc->m_dmmNerveBrushDiameter / 2;
  DrawBrushCircle(m_ptLastMouse, r);
  m_ptLastMouse = m_hCursor == m_hCursorArrow ? point : CPoint(-1, -1);
  DrawBrushCircle(m_ptLastMouse, r);
}

// Ctrl takes back the last point of the pending tube, and removes the tube when none is left. A
// plain press starts the tracker, creating a pending tube first if there is none; later presses
// extend that same tube. The point itself is added in FinishNerveTracker, once the tracker is
// accepted.
void CBitmapWnd::RButtonDownNerve(UINT nFlags, CPoint point) {
  if (!m_pDoc) return;
  CTubeOverlayCollection& tubes = m_pDoc->m_tubes;
  if (nFlags & MK_CONTROL) {
    C3DObjectBase* pPending = tubes.GetPendingObject();
    ITubeOverlayObject* pTube = AsTube(pPending);
    if (!pTube) return;
    pTube->RemovePoint(pTube->GetControlPointCount() - 1);
    if (pTube->GetControlPointCount() > 0) {
      m_pDoc->UpdateAllViews(nullptr, kTubeHint, nullptr);
    } else {
      // The collection lets go of the pending tube before ClearObject is called for it, so it is
      // not left pointing to a cleared object.
      tubes.SetPendingObject(nullptr);
      m_pDoc->ClearObject(pPending->uid, TRUE);
    }
    return;
  }
  if (!GetImageRect().PtInRect(point)) return;
  if (m_slicePlane.fLayerThickness > m_pDoc->m_dmmMaxSliceThicknessForTube) {
    std::wstring text;
    AfxFormatString1(text, 415, plat::FormatText(L"%.3f", m_pDoc->m_dmmMaxSliceThicknessForTube).c_str());
    AfxMessageBox(text, MB_OK);
    return;
  }
  m_ptLastMouse = CPoint(-1, -1);
  const double r = m_pDoc->m_dmmNerveBrushDiameter / 2;
  if (!AsTube(tubes.GetPendingObject())) {
    CObject* pNew = CRuntimeClass::CreateObject("CTubeOverlay");
    auto* pTube = dynamic_cast<C3DObjectBase*>(pNew);
    // The object is created by class name, so both its base and its tube interface are checked
    // before use; deleting null is harmless.
    if (!pTube || !AsTube(pTube)) {
      delete pNew;
      return;
    }
    pTube->strVolumeState = m_pDoc->GetCurrentStateXML(FALSE, FALSE, L"InternalState");
    if (const C3DObjectBase* pTemplate = m_pDoc->GetToolTemplate(L"CTubeOverlay")) pTube->CopyFrom(pTemplate);
    tubes.AddObject(pTube, TRUE, TRUE);
    tubes.SetPendingObject(pTube);
    if (CWnd* pParent = GetParent()) pParent->UpdateWindow();
    // For a new tube this draw and the one just before Track cancel out, being XOR. For a tube
    // already pending only the later one runs.
    DrawBrushCircle(point, r);
  }
  ClipCursorToImage();
  m_hCursorBeforeNerve = SetCursor(nullptr);
  m_pNerveTracker = std::make_unique<CEllipseTracker>(1, this, 1);
  m_pNerveTracker->m_rect = SquareAbout(point, r, GetPixelsPerMM());
  m_pNerveTracker->m_bButton = FALSE;
  DrawBrushCircle(point, r);
  // A zero result means that tracking is already over, so it is finished here; otherwise the
  // tracker stays in place for a later finish.
  if (!m_pNerveTracker->Track(this, point, FALSE, nullptr, FALSE, 8)) FinishNerveTracker();
}

// Needs a document. Only even part numbers are accepted, and half the number is the control
// point's index: part 6 is point 3. The radius at the press is kept so that FinishNerveTracker can
// tell a plain click from a change.
void CBitmapWnd::BeginTubeRadiusDrag(UINT nFlags, CPoint point) {
  ITubeOverlayObject* pTube = AsTube(m_pDoc->GetActiveObject());
  if (!pTube || pTube->GetSelectedPart() < 0 || pTube->GetSelectedPart() % 2 != 0) return;
  const double r = pTube->GetRadiusAt(pTube->GetSelectedPart() / 2);
  CWnd::ReleaseCapture();
  ClipCursorToImage();
  m_hCursorBeforeNerve = SetCursor(nullptr);
  m_bTubeRadiusDrag = TRUE;
  m_dTubeRadiusAtPress = r;
  m_nTubeRadiusFlags = nFlags;
  m_pNerveTracker = std::make_unique<CEllipseTracker>(0, this, 1);
  m_pNerveTracker->m_rect = SquareAbout(point, r, GetPixelsPerMM());
  m_pNerveTracker->m_bButton = FALSE;
  m_ptLastMouse = point;
  DrawBrushCircle(point, r);
  if (!m_pNerveTracker->Track(this, point, FALSE, nullptr, FALSE, 8)) FinishNerveTracker();
}

// Ends both kinds of tracking, told apart by m_bTubeRadiusDrag. State and rectangle are read
// before the tracker is destroyed, and a call without a tracker does nothing.
void CBitmapWnd::FinishNerveTracker() {
  if (!m_pNerveTracker) return;
  CWnd::ClipCursor(nullptr);
  const bool bAccepted = m_pNerveTracker->GetState() == CEllipseTracker::State::Accepted;
  RECT rect;
  m_pNerveTracker->GetTrueRect(&rect);
  m_pNerveTracker.reset();
  if (m_bTubeRadiusDrag) {
    m_bTubeRadiusDrag = FALSE;
    SetCursor(m_hCursorBeforeNerve);
    m_hCursorBeforeNerve = nullptr;
    // The wheel may have changed the radius meanwhile, and only a circle of the present radius
    // erases the one on screen.
    double r = m_dTubeRadiusAtPress;
    if (ITubeOverlayObject* pTube = m_pDoc ? AsTube(m_pDoc->GetActiveObject()) : nullptr;
        pTube && pTube->GetSelectedPart() >= 0)
      r = pTube->GetRadiusAt(pTube->GetSelectedPart() / 2);
    DrawBrushCircle(m_ptLastMouse, r);  // XOR: erased
    // An unchanged radius means a plain click, which opens the context menu if armed. It is
    // posted, so it comes up only after this method has finished.
    if (m_pDoc && std::fabs(r - m_dTubeRadiusAtPress) < 1e-6 && m_pDoc->IsContextMenuArmed())
      if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_SHOW_CONTEXT_MENU, 0, 0);
    LButtonUpSelect(m_nTubeRadiusFlags, CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
    CancelEdit(FALSE);
    return;
  }
  // If tracking was not accepted no point is added, but the tube stays pending.
  if (bAccepted && m_pDoc) {
    if (ITubeOverlayObject* pTube = AsTube(m_pDoc->m_tubes.GetPendingObject())) {
      const CPoint middle((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
      const C2DVectorD centre = ClientToPlaneMM(middle);
      // The radius is read again: the wheel may have changed it while tracking.
      pTube->AddPoint(pTube->GetControlPointCount(), PlaneMMToVolume(centre), m_pDoc->m_dmmNerveBrushDiameter / 2);
      m_pDoc->UpdateAllViews(nullptr, kTubeHint, nullptr);
    }
  }
  SetCursor(m_hCursorBeforeNerve);
  m_hCursorBeforeNerve = nullptr;
}

// Ends the tracing: the next right press starts a new tube.
void CBitmapWnd::RButtonDblClkNerve(UINT, CPoint) {
  if (m_pDoc) m_pDoc->m_tubes.SetPendingObject(nullptr);
}

LRESULT CBitmapWnd::OnAdjustTrackerByMouseWheel(WPARAM wParam, LPARAM lParam) {
  if (!m_pDoc) return 0;
  // The cast to short keeps the sign of the wheel delta: 0xFF88 is -120, which with a step of 0.25
  // mm makes the radius 0.25 mm smaller.
  const double step = static_cast<short>((wParam >> 16) & 0xFFFF) / 120.0 * m_pDoc->m_dmmTubeRadiusStep;
  if (std::fabs(step) < 1e-6) return 0;
  // The radius stays between one voxel and the volume's longest side. The result is 1 only if it
  // really changed.
  const double lo = m_pDoc->GetVoxelSize(), hi = GetLargestVolumeExtent();
  const int iMode = GetToolMode();
  if (iMode == kModeSelect) {
    C3DObjectBase* pActive = m_pDoc->GetActiveObject();
    ITubeOverlayObject* pTube = AsTube(pActive);
    if (!pTube || pTube->GetSelectedPart() < 0 || pTube->GetSelectedPart() % 2 != 0) return 0;
    const int n = pTube->GetSelectedPart() / 2;
    const double r = pTube->GetRadiusAt(n);
    const double t = Clamp(r + step, lo, hi);
    if (std::fabs(r - t) < 1e-6) return 0;
    pTube->SetRadiusAt(n, t);
    m_pDoc->UpdateAllViews(nullptr, kTubeHint, nullptr);
    DrawBrushCircle(m_ptLastMouse, t);
    return 1;
  }
  if (iMode == kModeNerve) {
    const double old = m_pDoc->m_dmmNerveBrushDiameter / 2;
    const double h = Clamp(old + step, lo, hi);
    if (std::fabs(h - old) < 1e-6) return 0;
    m_pDoc->m_dmmNerveBrushDiameter = 2 * h;
    // In this mode lParam may point to the tracker's rectangle, which is rebuilt about its own
    // middle so that resizing does not move the point.
    if (auto* pRect = reinterpret_cast<RECT*>(lParam))
      *pRect = SquareAbout(CPoint((pRect->left + pRect->right) / 2, (pRect->top + pRect->bottom) / 2), h,
                           GetPixelsPerMM());
    return 1;
  }
  return 0;
}

// ---- airway box ----

std::vector<C3DVectorD> CBitmapWnd::AirwayBounds(const double start[2], const double current[2], double dHalfWidth) {
  // The corners may come in any order: (5, -3) and (-2, 4) give -2 to 5 and -3 to 4.
  const double minA = std::min(start[0], current[0]), maxA = std::max(start[0], current[0]);
  const double minB = std::min(start[1], current[1]), maxB = std::max(start[1], current[1]);
  // The order matters: the first two points carry the width, and LButtonDblClkAirway shifts
  // exactly those two.
  return {C3DVectorD(-dHalfWidth, 0, 0), C3DVectorD(dHalfWidth, 0, 0), C3DVectorD(0, minA, minB),
          C3DVectorD(0, maxA, maxB),     C3DVectorD(0, maxA, minB),      C3DVectorD(0, minA, maxB)};
}

BOOL CBitmapWnd::SubmitAirwayBounds(const std::vector<C3DVectorD>& points) {
  return m_pDoc ? m_pDoc->MakeAirwayMarkingRavo(points) : FALSE;
}

namespace {

// The volume centre in mm: half the volume size.
C3DVectorD VolumeCentreMM(const CSellanDoc& doc) { return doc.GetVolumeSize() * (doc.GetVoxelSize() / 2); }

}  // namespace

void CBitmapWnd::LButtonDownAirway(UINT nFlags, CPoint point) {
  if (!m_bAirwayBoxEnabled || !m_pDoc) return;
  CSmartLog_ log(m_iLogChannel, L"CBitmapWnd::LButtonDownAirway(nFlags = %d, x = %d, y = %d", nFlags, point.x, point.y);
  // The count stops at 2. LButtonDblClkAirway ignores a count of 1, so a double-click that itself
  // begins the box does not also complete it.
  if (m_iBoundingClkNumber <= 1) ++m_iBoundingClkNumber;
  m_hCursor = GetToolCursor();
  // A box in progress keeps its start.
  if (m_pEditObject) return;
  if (GetImageRect().PtInRect(point)) {
    const C2DVectorD p = ClientToPlaneMM(point);
    auto* pBox = new CAnnotationAirway(m_slicePlane.vectNormal, m_slicePlane.GetCenterMM(), GetVolumeStateText(),
                                       m_slicePlane.szMetaData, CAnnotationAirway::GetCreationDocument());
    if (const C3DObjectBase* pTemplate = m_pDoc->FindToolTemplate(L"CAnnotationRectangle")) pBox->CopyFrom(pTemplate);
    m_pEditObject = pBox;
    pBox->SetGeometry(PlaneMMToVolume(p), C2DVectorD{0, 0});
    pBox->BeginTrackPoint(p.x, p.y, 4);
    ClipCursorToImage();
    log.LogFormatLineW(L"k3Ca| m_iBoundingClkNumber = %d", m_iBoundingClkNumber);
  }
  // The start corner is kept in mm from the volume's centre, along the fore and up axes of
  // attitude 7. The double-click measures the other corner along the same axes.
  const C3DVectorD q = ClientToVolume(point) - VolumeCentreMM(*m_pDoc);
  const CAttitude& a8 = m_pDoc->GetAttitude(7);
  m_dAirwayStart[0] = q.Dot(a8.v3dfore);
  m_dAirwayStart[1] = q.Dot(a8.v3dup);
}

// Abandons an unfinished box, which the window still owns. Tracking ends before the box is
// deleted, and an edit object of another kind is left alone.
void CBitmapWnd::DropAirwayBox() {
  auto* pBox = dynamic_cast<CAnnotationAirway*>(m_pEditObject);
  if (!pBox && m_iBoundingClkNumber == 0) return;
  if (pBox) {
    pBox->EndTrack(nullptr, FALSE);
    delete pBox;
    m_pEditObject = nullptr;
    CWnd::ReleaseCapture();
    CWnd::ClipCursor(nullptr);
    Invalidate();
  }
  m_iBoundingClkNumber = 0;
}

void CBitmapWnd::MouseMoveAirway(UINT nFlags, CPoint point) {
  if (!m_bAirwayBoxEnabled) return;
  MouseMoveLength(nFlags, point);
  if (!m_pEditObject) return;
  // Back over the window with the box open (the cursor was freed when it left): clipped again.
  if (!CWnd::GetClipCursor(nullptr) && GetImageRect().PtInRect(point)) ClipCursorToImage();
  Invalidate();
}

void CBitmapWnd::LButtonDblClkAirway(UINT, CPoint point) {
  if (!m_bAirwayBoxEnabled || !m_pDoc || m_iBoundingClkNumber == 1) return;
  if (auto* pBox = dynamic_cast<CAnnotationAirway*>(m_pEditObject)) {
    pBox->CompleteShape();
    m_pDoc->m_markingAnnotations.AddObject(pBox, TRUE, TRUE);
    // The collection now has the box, so the window must forget it, or DropAirwayBox would delete
    // it.
    m_pEditObject = nullptr;
    CWnd::ReleaseCapture();
    CWnd::ClipCursor(nullptr);
  }
  // These are references, so the assignments below change the document's own attitudes 6 and 8;
  // both start as copies of attitude 7.
  CAttitude& a7 = m_pDoc->GetAttitude(6);
  CAttitude& a9 = m_pDoc->GetAttitude(8);
  a7 = m_pDoc->GetAttitude(7);
  a9 = a7;
  RotateVectorByQuaternion(a9.v3dfore, 3.141592653589793 / 2, a9.v3dup);
  // Points of interest count in voxels: the 3D view turns about the volume's centre.
  a9.v3dpoi = m_pDoc->GetVolumeSize() / 2.0;
  // The eye is placed behind the point of interest along the turned fore axis. The right axis is
  // worked out last because it depends on the final fore.
  const C3DVectorD eye = a9.v3dpoi - a9.v3dfore * a9.fDistanceToEye;
  a9.SetFore(a9.v3dpoi - eye);
  const C3DVectorD right = a9.v3dup.Cross(a9.v3dfore);
  a9.v3dright = right / right.Length();
  const C3DVectorD q = ClientToVolume(point) - VolumeCentreMM(*m_pDoc);
  m_dAirwayCurrent[0] = q.Dot(a7.v3dfore);
  m_dAirwayCurrent[1] = q.Dot(a7.v3dup);
  // Half the volume's x size in mm: 400 voxels of 0.3 mm give 60.
  const double w = m_pDoc->GetVolumeSize().x * m_pDoc->GetVoxelSize() / 2;
  m_dAirwayHalfWidth[0] = m_dAirwayHalfWidth[1] = w;
  // Across the slice the box is centred on it: the segmentation keeps the air that crosses the
  // box's middle plane, which is the slice the user drew on, not the volume's centre.
  std::vector<C3DVectorD> bounds = AirwayBounds(m_dAirwayStart, m_dAirwayCurrent, w);
  const double depth = q.Dot(a7.v3dright);
  // Both ends move by the same depth, so the width is kept: a half width of 60 and a depth of 12.5
  // give -47.5 to 72.5.
  bounds[0].x += depth;
  bounds[1].x += depth;
  SubmitAirwayBounds(bounds);
  // The next press counts as the first of a new box.
  m_iBoundingClkNumber = 0;
}
