// The 3D window's mouse: turning, panning, rolling and zooming the attitude in use, the VOI drag,
// the sculpt tool with its brush, and the hover after a wheel zoom.
#include <QGuiApplication>
#include <QPainter>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/SmartLog.h"
#include "platform/system/SystemInfo.h"
#include "platform/text/NumberText.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/xyz/RavoCarverCollection.h"
#include "viewer/xyz/RavoProxy.h"
#include "viewer/xyz/RavoWnd.h"
#include "viewer/xyz/XYZSettings.h"

namespace {

// 1e-6 as the single-precision constant it is compared with.
constexpr double kSmallMove = static_cast<double>(1e-6f);

bool IsSnapshotTool(int tool) { return tool >= RavoTool::SNAPSHOT_FIRST && tool <= RavoTool::SNAPSHOT_LAST; }

// FILTER_IMAGES, UPDATE_CONTROLS, LOWQUALITY: the rendering's window changed during a drag.
constexpr LPARAM kContrastDragHint = 0x40018100;

// Posted to the window itself after a 3D image came while a drag step was held back.
const UINT WMU_RAVO_HELD_STEP = RegisterWindowMessageW(L"WMU_RAVO_HELD_STEP_5C0E2B1A_7F43_4D8E_9A61_2E7B3C904F15");

}  // namespace

void CRavoWnd::SendUpdateToParent(LPARAM lHint) {
  // Sent rather than posted, so the parent has dealt with the hint, including any render it asks
  // for, before the drag step returns.
  if (CWnd* pParent = GetParent()) pParent->SendMessage(WMU_UPDATE, 0, lHint);
}

void CRavoWnd::SetWindowCursor(HCURSOR hCursor) {
  m_hCurrentCursor = hCursor;
  m_hCursor = hCursor;  // the base sets its cursor again after each operation
  SetCursor(hCursor);
}

HCURSOR CRavoWnd::GetToolCursor() const {
  const int tool = m_pDoc->GetToolMode();
  if (tool == RavoTool::MAGNIFY) return m_hMagnifyCursor;
  if (tool == RavoTool::CARVE) return m_hSculptCursor;
  if (IsSnapshotTool(tool)) return m_hSnapshotCursor;
  return m_hArrowCursor;
}

// Applies one mouse event to the attitude in use. The tests run in order: a release ends the drag,
// a press starts one, a drag step changes the attitude and asks the parent for a quick render, and
// wheel events come last. The attitude is a reference into the document, so changes here show in
// whatever else reads it. Positions and movements are normalised, with 1 being half the picture.
void CRavoWnd::InsiderMouseEventOnWindow(UINT nFlags, double dNormX, double dNormY, short sDelta) {
  CSmartLog_ log(m_iLogChannel,
                 L"CRavoWnd::InsiderMouseEventOnWindow(nFlags = 0x%08x, (dNormX,dNormY)=,%f,%f, sDelta = %d)", nFlags,
                 dNormX, dNormY, static_cast<int>(sDelta));
  CMouseEventInfo& ev = m_MouseEvent;
  ev.SetFromFlags(nFlags, dNormX, dNormY, sDelta);
  CAttitude& a = GetRavoAttitude(false);
  const CRavoImageData& data = m_pDoc->m_ravoImageData;

  if (ev.m_bLeftReleased) {
    log.LogFormatLineW(L"DRAG_END");
    // The held step is dropped at once, so that a message still in the queue cannot render it
    // after the drag is over.
    m_bStepHeld = FALSE;
    m_llHeldSinceNs = 0;
    m_bMoving = false;
    // With synchronisation off, the final quality render is requested here; with it on, only the
    // attitude update below runs.
    if (!m_pDoc->m_bSyncRavo) Update(data.iBinningHigh, true);
    SetWindowCursor(GetToolCursor());
    m_pDoc->UpdateAttitude(TRUE, L"CRavoWnd::InsiderMouseEventOnWindow 975686943");
    return;
  }
  if (ev.m_bLeftPressed) {
    m_bMoving = true;
    if (ev.m_bDragWithShift) SetWindowCursor(m_hPanCursor);
  } else if (ev.m_bLeftDrag) {
    // The previous image is still on its way, so the attitude stays as it is and the movement is
    // kept for a later step. Only the newest position and flags are remembered, but the time is
    // that of the first held movement.
    if (m_bMoving && !m_pDoc->m_bRavoImageArrived) {
      log.LogFormatLineW(L"Ignore");
      ev.TakeDelta();
      m_bStepHeld = TRUE;
      if (!m_llHeldSinceNs) m_llHeldSinceNs = plat::PerformanceCounter();
      m_nHeldFlags = nFlags, m_dHeldX = dNormX, m_dHeldY = dNormY;
      return;
    }
    m_bStepHeld = FALSE;
    const double dx = ev.m_dDX, dy = ev.m_dDY;
    if (ev.m_bDragWithShift && !ev.m_bDragWithControl) {
      SetWindowCursor(m_hPanCursor);
      // A normalised movement of 1 is half the picture, so it is scaled by half the visible width.
      // With 400 voxels visible, dx = 0.1 moves the point of interest 20 voxels against the drag,
      // and the object follows the mouse.
      const double h = a.v3dcuboid.x / 2;
      // Ctrl takes precedence over Shift: with both held the step rolls.
      a.v3dpoi -= (a.v3dup * dy + a.v3dright * dx) * h;
    } else if (ev.m_bDragWithControl) {
      SetWindowCursor(m_hRollCursor);
      // The roll angle is the signed angle at the picture's centre between the previous and the
      // current position, from their cross and dot products. Going from (0.5, 0) to (0, 0.5) gives
      // atan2(0.25, 0), a quarter turn.
      const double px = ev.m_dX - dx, py = ev.m_dY - dy, cx = ev.m_dX, cy = ev.m_dY;
      const double angle = std::atan2(px * cy - py * cx, px * cx + py * cy);
      RotateVectorByQuaternion(a.v3dup, angle, a.v3dfore);
      a.v3dup = a.v3dup.Normalized();
    } else {
      SetWindowCursor(m_hRotateCursor);
      const double s = dx * dx + dy * dy;
      // The squared length is compared, so movements shorter than about 0.001 are put back to add
      // up with later ones. This also keeps the division by the length below away from zero.
      if (std::fabs(s) < kSmallMove) {
        ev.TakeDelta();
        return;
      }
      const double l = std::sqrt(s);
      // The axis lies in the picture plane at right angles to the drag, and the angle is twice the
      // movement in radians. A horizontal drag of 0.1 turns by 0.2 radians, about 11.5 degrees,
      // about the vertical axis. Both vectors take the same rotation, so they stay perpendicular.
      const C3DVectorD axis = a.v3dright * (dy / l) - a.v3dup * (dx / l);
      RotateVectorByQuaternion(a.v3dup, 2 * l, axis);
      RotateVectorByQuaternion(a.v3dfore, 2 * l, axis);
      // Scaled back to unit length after each step, because rounding errors would otherwise build
      // up over a long drag.
      a.v3dup = a.v3dup.Normalized();
      a.v3dfore = a.v3dfore.Normalized();
    }
    // The right vector depends on the two just changed, and the next pan or turn reads it.
    a.UpdateRight();
    m_llRequestEventNs = plat::PerformanceCounter();
    // If steps were held back, the delay of this render counts from the oldest of them, not from
    // the current event.
    m_llFirstUnshownNs = m_llHeldSinceNs ? m_llHeldSinceNs : m_llRequestEventNs;
    m_llHeldSinceNs = 0;
    // The slice views are asked to follow only when synchronisation is on and the partial slice
    // cube is closed.
    SendUpdateToParent(m_pDoc->IsPartialSliceCubeOpen() || !m_pDoc->m_bSyncRavo ? RavoHint::DRAG_OWN
                                                                               : RavoHint::DRAG_SYNCED);
    return;
  }
  if (ev.m_bWheelStarted) {
    SetWindowCursor(m_hZoomCursor);
    m_bMoving = true;
  }
  if (ev.m_bWheelActive) {
    SetWindowCursor(m_hZoomCursor);
    m_bMoving = true;
    // One notch is 120. With a zoom setting of 10, a notch forward multiplies the eye distance by
    // 1.1 and a notch back by 0.9. A result of zero or less is ignored, since the eye would reach
    // or pass the point of interest.
    const double distance = (1.0 + XYZSettings().ivxRavoZoom * (sDelta / 120.0) / 100.0) * a.fDistanceToEye;
    if (distance > 0) {
      a.fDistanceToEye = distance;
      a.UpdateRight();
    }
    // The distance has already changed even if no render goes out now, so the next request
    // includes the skipped notches.
    if (m_pDoc->m_bRavoImageArrived) {
      SetWindowCursor(m_hZoomCursor);
      Update(data.iBinningLow, false);
      SetWindowCursor(m_hZoomCursor);
    }
  }
  // A larger movement ends the wheel sequence. Disarming the hover here stops OnMouseHover from
  // requesting the same full-quality render again.
  if (ev.m_bWheelMoved) {
    m_bHoverArmed = FALSE;
    m_bMoving = false;
    SetWindowCursor(GetToolCursor());
    Update(data.iBinningHigh, true);
  }
}

void CRavoWnd::OnRavoImageArrived() {
  if (m_bStepHeld && GetWidget()) PostMessage(WMU_RAVO_HELD_STEP);
}

void CRavoWnd::RenderHeldStep() {
  // The message was posted, so the drag may have ended or another request gone out in the
  // meantime. If the image flag is clear again, the step stays held until the next image comes.
  if (!m_bStepHeld || !m_bMoving || !m_MouseEvent.m_bLeftDrag || !m_pDoc->m_bRavoImageArrived) return;
  // The same position again: the movement kept since the last rendered step.
  InsiderMouseEventOnWindow(m_nHeldFlags, m_dHeldX, m_dHeldY, 0);
}

LRESULT CRavoWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_RAVO_HELD_STEP) {
    RenderHeldStep();
    return 0;
  }
  return CBitmapWnd::WindowProc(message, wParam, lParam);
}

// ---- buttons ----

void CRavoWnd::CancelEdit(BOOL bEndTool) {
  CBitmapWnd::CancelEdit(bEndTool);
  // A cancelled VOI drag still gets a full-quality render, since the window values changed so far
  // are kept.
  if (m_bVOIDragging) {
    m_bVOIDragging = FALSE;
    Update(m_pDoc->m_ravoImageData.iBinningHigh, true);
  }
}

void CRavoWnd::LButtonDownSelect(UINT nFlags, CPoint point) {
  const C2DVectorD n = NormalizePoint(point);
  InsiderMouseEventOnWindow(nFlags, n.x, n.y, 0);
  // Set after the event, whose press branch chooses a cursor only for Shift. The capture then
  // keeps the drag going outside the window, where positions are clamped to the picture's edge.
  SetWindowCursor((nFlags & MK_CONTROL) ? m_hRollCursor : (nFlags & MK_SHIFT) ? m_hPanCursor : m_hRotateCursor);
  SetCapture();
}

void CRavoWnd::LButtonUpSelect(UINT nFlags, CPoint point) {
  const C2DVectorD n = NormalizePoint(point);
  InsiderMouseEventOnWindow(nFlags, n.x, n.y, 0);
  SetWindowCursor(GetToolCursor());
  if (CWnd::GetCapture() == this) CWnd::ReleaseCapture();
}

void CRavoWnd::RButtonDownSelect(UINT nFlags, CPoint point) {
  CBitmapWnd::RButtonDownSelect(nFlags, point);
  // The press point is the reference for the contrast threshold, while the VOI point moves along
  // with each drag step.
  m_ptRightPress = point;
  m_ptVOIPrevious = point;
  if (m_pDoc->m_ravoImageData.uiRenderingMethod == 0) SetWindowCursor(m_hArrowCursor);
  SetCapture();
}

void CRavoWnd::RButtonUpSelect(UINT nFlags, CPoint point) {
  const CRavoImageData& data = m_pDoc->m_ravoImageData;
  if (m_bContrastDrag) {
    m_bContrastDrag = FALSE;
    m_pDoc->CEngineDocument::m_bInteracting = false;
    Update(data.iBinningHigh, true);
  }
  CBitmapWnd::RButtonUpSelect(nFlags, point);
  if (m_bVOIDragging) {
    m_bVOIDragging = FALSE;
    Update(data.iBinningHigh, true);
  }
  // The point (-1, -1) stands for no drag, and AdjustVOIByDrag does nothing while it is set.
  m_ptVOIPrevious = CPoint(-1, -1);
}

// Attitude 5 keeps a copy of attitude 1, because moves with the button held may overwrite its
// point of interest; RButtonUpCarve puts it back. With Ctrl the press undoes the last carve
// instead of preparing a new one.
void CRavoWnd::RButtonDownCarve(UINT nFlags, CPoint point) {
  m_ptRightPress = point;
  m_pDoc->CopyMainAttitudeToRavo();
  m_pDoc->GetAttitude(5).Assign(m_pDoc->GetAttitude(1));
  if (m_pDoc->m_ravoImageData.uiRenderingMethod != 0) return;
  SetCapture();
  if (!(nFlags & MK_CONTROL)) return;
  // The undo changes the picture, so the old brush circle is forgotten; drawing it again in XOR
  // mode would leave a new circle behind.
  m_ptLastBrush = CPoint(-1, -1);
  CWnd* pMain = AfxGetMainWnd();
  if (!pMain)
    for (pMain = this; pMain->GetParent();) pMain = pMain->GetParent();
  pMain->SendMessage(WM_COMMAND, ID_UNDO_LAST_CARVE, 0);
}

void CRavoWnd::RButtonUpCarve(UINT nFlags, CPoint point) {
  HideTooltip();
  // The slice position from before the press is restored first, from attitude 2 when synchronised
  // and otherwise from the copy in 5, and only then is the carve picked.
  m_pDoc->GetAttitude(1).Assign(m_pDoc->GetAttitude(m_pDoc->m_bSyncRavo ? 2 : 5));
  m_pDoc->UpdateAttitude(TRUE, L"CRavoWnd::RButtonUpCarve");
  // Key binding 1 carves on release and binding 0 on the double click, so one gesture does not
  // carve twice.
  if (!(nFlags & (MK_CONTROL | MK_SHIFT)) && GetImageRect().PtInRect(point) && XYZSettings().iSculptKeyBind == 1)
    CarveAt(point);
  if (CWnd::GetCapture() == this) CWnd::ReleaseCapture();
  SendUpdateToParent(RavoHint::SCULPT_RELEASE);
}

void CRavoWnd::RButtonDblClkCarve(UINT nFlags, CPoint point) {
  if (!(nFlags & MK_CONTROL) && GetImageRect().PtInRect(point) && XYZSettings().iSculptKeyBind == 0) CarveAt(point);
}

BOOL CRavoWnd::CarveAt(CPoint point) {
  // The pick comes first: a click beside the object, or a window without a record list, adds
  // nothing.
  const C3DVectorD p = ClientToVolume(point);
  if (!IsPickHit(p) || !m_pCarvers) return FALSE;
  m_pCarvers->AddSculpt(CRavoCarverData(p, XYZSettings().fRavoCarverDiameterMM, 1), TRUE);
  return TRUE;
}

// ---- moves ----

BOOL CRavoWnd::IsAltDown() const {
  return m_bAltDown || (QGuiApplication::keyboardModifiers() & Qt::AltModifier) ? TRUE : FALSE;
}

void CRavoWnd::MouseMoveSelect(UINT nFlags, CPoint point) {
  // The three cases exclude each other in this order: Alt with the left button hands the image to
  // drag and drop, the right button changes window values, and anything else turns the rendering
  // or reports the hover position.
  if (IsAltDown() && (nFlags & MK_LBUTTON) && !(nFlags & MK_CONTROL)) {
    POINT screen = point;
    if (GetWidget()) ClientToScreen(&screen);
    if (CWnd* pParent = GetParent())
      pParent->PostMessage(WMU_DODRAGNDROP, static_cast<WPARAM>(GetDlgCtrlID()),
                           static_cast<LPARAM>((screen.x & 0xFFFF) | ((screen.y & 0xFFFF) << 16)));
    return;
  }
  if (nFlags & MK_RBUTTON) {
    if (m_pDoc->m_ravoImageData.uiRenderingMethod == 0) {
      SetWindowCursor(m_hArrowCursor);
      AdjustVOIByDrag(point);
      return;
    }
    if (m_pDoc->IsContextMenuArmed()) {
      // While the context menu is armed, small movements count as a click. With a threshold of 3,
      // a move of 3 pixels on both axes is still ignored, and 4 on either one disarms the menu and
      // starts the drag.
      const long t = static_cast<long>(m_dwChangeContrastThreshold);
      if (std::abs(point.x - m_ptRightPress.x) <= t && std::abs(point.y - m_ptRightPress.y) <= t) return;
      m_pDoc->SetContextMenuArmed(FALSE);
    }
    MouseMoveContrast(nFlags, point, FALSE);
    m_pDoc->m_imageFilterCollection.SendUpdateToViews(kContrastDragHint, FALSE);
    return;
  }
  // The hover needs a synchronous pick, so it runs only with no button down and does not slow a
  // drag.
  if (!(nFlags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) UpdateHoverObject(point);
  const C2DVectorD n = NormalizePoint(point);
  InsiderMouseEventOnWindow(nFlags, n.x, n.y, 0);
}

void CRavoWnd::UpdateHoverObject(CPoint point) {
  if (!HasImage()) return;
  short value = 0;
  C3DVectorD p = PickAt(point, &value);
  const BOOL bValid = IsPickHit(p);
  const CVolumeInfo& volume = ViewerGlobals().volume;
  const double m = m_pDoc->GetVoxelSizeMM();
  // The pick counts from the volume's corner, whereas the display counts from its centre. With 400
  // voxels of 0.25 mm, 50 mm is subtracted, and the corner reads -50. On a miss the numbers mean
  // nothing, which bValid tells the receiver.
  p -= C3DVectorD(volume.m_dXLen, volume.m_dYLen, volume.m_dZLen) * (m / 2);
  m_pDoc->ShowCursorPosition(p, bValid);
  m_pDoc->ShowDensityValue(m_pDoc->m_hounsfieldUnits.ToHU(value), bValid);
}

// Applies the movement since the previous point to the selected VOI: up raises the level, right
// widens the window. Without a valid selection, a start point or a movement it returns before
// anything changes.
void CRavoWnd::AdjustVOIByDrag(CPoint point) {
  CMultiVOI& vois = m_pDoc->m_vois;
  const int selected = vois.GetSelectedIndex();
  if (selected < 0 || static_cast<std::size_t>(selected) >= vois.GetCount()) return;
  if (m_ptVOIPrevious == CPoint(-1, -1) || point == m_ptVOIPrevious) return;
  if (!m_bVOIDragging) {
    // Disarmed at the first real step, so that the release is not taken for a context menu click.
    if (m_pDoc->IsContextMenuArmed()) m_pDoc->SetContextMenuArmed(FALSE);
    m_bVOIDragging = TRUE;
  }
  const float sens = static_cast<float>(XYZSettings().dVOISensitivity);
  CRect client;
  GetClientRect(&client);
  // A client area of zero size counts as one pixel, which avoids a division by zero.
  const float w = static_cast<float>(std::max(client.Width(), 1)), h = static_cast<float>(std::max(client.Height(), 1));
  CVOI2& voi = vois[static_cast<std::size_t>(selected)];
  // A drag over the full height at sensitivity 1 is worth 8000: 64 pixels up in a client area 512
  // high adds 1000 to the level. The results are cut to 0..7999 for the level and 1..7999 for the
  // width, so the window never becomes empty.
  const float fLevel = static_cast<float>(m_ptVOIPrevious.y - point.y) * sens / h;
  const float fWidth = static_cast<float>(point.x - m_ptVOIPrevious.x) * sens / w;
  const double level = std::trunc(voi.iWindowLevel + static_cast<double>(fLevel) * 8000.0);
  const double width = std::trunc(voi.iWindowWidth + static_cast<double>(fWidth) * 8000.0);
  voi.iWindowLevel = static_cast<std::int32_t>(std::clamp(level, 0.0, 7999.0));
  voi.iWindowWidth = static_cast<std::int32_t>(std::clamp(width, 1.0, 7999.0));
  m_pDoc->ApplyMarkingLUT(FALSE, TRUE);
  m_ptVOIPrevious = point;
}

void CRavoWnd::MouseMoveCarve(UINT nFlags, CPoint point) {
  // The brush belongs to volume rendering with the right button held; other moves behave as with
  // the select tool.
  if (m_pDoc->m_ravoImageData.uiRenderingMethod != 0 || !(nFlags & MK_RBUTTON)) {
    MouseMoveSelect(nFlags, point);
    return;
  }
  if ((nFlags & MK_SHIFT) || XYZSettings().iSculptKeyBind == 0) {
    const C3DVectorD p = ClientToVolume(point);
    if (IsPickHit(p)) {
      // The pick is in millimetres and the attitude in voxels: 50 mm at 0.25 mm per voxel becomes
      // 200. On a miss the slices stay where they are.
      m_pDoc->GetAttitude(1).v3dpoi = p / m_pDoc->GetVoxelSizeMM();
      SendUpdateToParent(RavoHint::SCULPT_FOLLOW);
    }
  }
  if (nFlags & MK_LBUTTON) {
    m_ptLastBrush = CPoint(-1, -1);
  } else {
    // The old circle goes before the new one is drawn, because drawing replaces the remembered
    // radius that erasing relies on.
    EraseBrushAt(m_ptLastBrush);
    m_ptLastBrush = point;
    DrawBrushCircle(point, GetBrushRect(point).Width() / 2.0);
  }
  SetWindowCursor(m_hSculptCursor);
}

// ---- brush ----

void CRavoWnd::DrawBrushCircle(CPoint point, double dRadiusPx) {
  if (!GetWidget() || point == CPoint(-1, -1)) return;
  // Kept for EraseBrushAt, which must repeat exactly this circle: a second XOR with the same shape
  // restores the pixels, while another radius would leave traces.
  m_brushRadius = dRadiusPx;
  CClientDC dc(this);
  if (QImage* pImage = dc.GetImage()) {
    QPainter painter(pImage);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(point.x, point.y), dRadiusPx, dRadiusPx);
  }
}

void CRavoWnd::EraseBrushAt(CPoint point) {
  if (point == CPoint(-1, -1)) return;
  DrawBrushCircle(point, m_brushRadius);  // XOR again
}

// ---- wheel and hover ----

BOOL CRavoWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  const int tool = m_pDoc->GetToolMode();
  if (!(nFlags & (MK_LBUTTON | MK_RBUTTON)) && (tool == RavoTool::SELECT || tool == RavoTool::CARVE)) {
    CPoint client = pt;
    ScreenToClient(&client);
    // The hover is requested once per wheel sequence; when the mouse rests, OnMouseHover ends the
    // sequence with a full-quality render.
    if (!m_bHoverArmed) TrackMouseHover();
    m_bHoverArmed = TRUE;
    const C2DVectorD n = NormalizePoint(client);
    InsiderMouseEventOnWindow(nFlags, n.x, n.y, zDelta);
    return TRUE;
  }
  return CBitmapWnd::OnMouseWheel(nFlags, zDelta, pt);
}

// The point comes in screen coordinates, as the base's wheel operations take it.
BOOL CRavoWnd::MouseWheelCarve(UINT nFlags, short zDelta, CPoint screen) {
  // Turning the wheel with the right button held resizes the brush; otherwise the base handles it,
  // and the last circle is forgotten.
  if (!(nFlags & MK_RBUTTON)) {
    m_ptLastBrush = CPoint(-1, -1);
    return CBitmapWnd::MouseWheelCarve(nFlags, zDelta, screen);
  }
  CPoint point = screen;
  ScreenToClient(&point);
  CXYZSettings& settings = XYZSettings();
  const float notches = static_cast<float>(zDelta) / 120.0f;
  // One notch changes the diameter by twice the configured sculpt radius: a radius of 0.5 mm gives
  // steps of 1 mm.
  const double change = static_cast<double>(static_cast<float>(2 * settings.dmmSculptRadius) * notches);
  if (std::fabs(change) < kSmallMove) return TRUE;
  const CVolumeInfo& volume = ViewerGlobals().volume;
  const double upper = std::max({volume.m_dXLen, volume.m_dYLen, volume.m_dZLen}) * m_pDoc->GetVoxelSizeMM();
  const double old = settings.fRavoCarverDiameterMM;
  // The diameter lies between one step and the longest edge of the volume, and the lower limit
  // wins if they conflict. From 1 mm with 1 mm steps, a notch down gives 0, is raised to 1 again,
  // and the next test returns without redrawing.
  const double diameter = std::max(std::min(old + change, upper), 2 * settings.dmmSculptRadius);
  if (std::fabs(diameter - old) < kSmallMove) return TRUE;
  // Erased at its old place and radius before the new circle is drawn at the cursor.
  EraseBrushAt(m_ptLastBrush);
  settings.fRavoCarverDiameterMM = diameter;
  m_ptLastBrush = point;
  ShowTooltip(plat::FormatText(L"%.3fmm", diameter), point);
  DrawBrushCircle(point, GetBrushRect(point).Width() / 2.0);
  return TRUE;
}

void CRavoWnd::OnMouseHover(UINT, CPoint) {
  // The mouse has rested after a wheel zoom. If a movement has already ended the sequence, the
  // flags are clear and no second render is requested.
  if (m_bMoving && m_bHoverArmed) {
    m_bMoving = false;
    SetWindowCursor(GetToolCursor());
    Update(m_pDoc->m_ravoImageData.iBinningHigh, true);
  }
  m_bHoverArmed = FALSE;
}

void CRavoWnd::OnMouseLeave() {
  // The circle is removed while its position is still known; clearing the position then prevents a
  // second XOR, which would bring it back.
  if (m_pDoc->GetToolMode() == RavoTool::CARVE) EraseBrushAt(m_ptLastBrush);
  m_ptLastBrush = CPoint(-1, -1);
  CBitmapWnd::OnMouseLeave();
  HideTooltip();
}

void CRavoWnd::ShowTooltip(const std::wstring& text, CPoint point) {
  m_strTooltip = text;
  if (QWidget* pWidget = GetWidget())
    QToolTip::showText(pWidget->mapToGlobal(QPoint(point.x + 16, point.y + 16)), QString::fromStdWString(text), pWidget);
}

void CRavoWnd::HideTooltip() {
  m_strTooltip.clear();
  if (GetWidget()) QToolTip::hideText();
}
