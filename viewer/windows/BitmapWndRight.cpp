// The image window's right button in SELECT (context menu, window/level drag, Ctrl zoom drag,
// region statistics), the CONTRAST tool, the MAGNIFY tool and the snapshot tools.
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <cstdlib>

#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/WinMath.h"
#include "viewer/model/widgets/EllipseTracker.h"
#include "viewer/model/widgets/MagnifyTool.h"
#include "viewer/windows/BitmapWnd.h"

namespace {
constexpr UINT MK_FLAGS_MASK = 0xFFFF;
}  // namespace

int CBitmapWnd::MagnifierRadius(const CMagnifySettings& settings, int iScreenHeight) {
  // A radius below 1 means automatic: the screen height divided by 6.25 and cut to a whole number,
  // so 1080 gives 172.
  if (settings.iMagnifyRadius < 1) return static_cast<int>(iScreenHeight / 6.25);
  return settings.iMagnifyRadius;
}

// Turns a mouse movement into signed zoom steps, using the longer of its two axes and q pixels per
// step. With q = 4, a move of (3, -10) gives 10 / 4 = 2.5, rounded to 3, and the upward direction
// makes it -3.
long CBitmapWnd::ZoomDragSteps(int dx, int dy, double q) {
  const int ax = std::abs(dx), ay = std::abs(dy);
  const int d = std::max(ax, ay);
  // A q of zero or less, which MouseMoveZoom passes for a slice without height, gives no steps
  // instead of a division by zero.
  const long steps = q > 0 ? model::RoundHalfAway(d / q) : 0;
  // Up is negative when the vertical part is longer, and right is negative otherwise. On an exact
  // diagonal, only the move left and down stays positive.
  const bool bNegative = (ay > ax && dy < 0) || (ay <= ax && dx > 0) || (ax == ay && dx <= 0 && dy < 0);
  return bNegative ? -steps : steps;
}

void CBitmapWnd::RButtonDownSelect(UINT nFlags, CPoint point) {
  // This is the origin from which MouseMoveSelect measures the menu threshold and from which the
  // zoom and contrast drags take their first step.
  m_ptLastMouse = point;
  // With Ctrl held the press starts a zoom drag and returns before the selection is touched. The
  // flag stays set until RButtonUpZoom clears it.
  if (nFlags & MK_CONTROL) {
    m_bRightDragZoom = TRUE;
    SetFocus();
    SetCapture();
    m_hCursor = m_hCursorArrow;
    return;
  }
  m_hCursor = m_bEnablePopups ? m_hCursor520 : m_hCursorArrow;
  if (!m_pDoc) return;
  m_pDoc->SelectObject(HitTestObjects(point));
  // A selected tube is first offered to the same drag test as a left press. If that takes the
  // press, it becomes a radius drag and the code below is skipped.
  if (C3DObjectBase* pActive = m_pDoc->GetActiveObject(); dynamic_cast<ITubeOverlayObject*>(pActive)) {
    CClientDC dc(this);
    PrepareDC(&dc);
    if (TryBeginObjectDrag(nFlags, ClientToPlaneMM(point), &dc, pActive)) {
      BeginTubeRadiusDrag(nFlags, point);
      return;
    }
  }
  // Here the press may still become a context menu or a contrast drag, so only the mouse is
  // captured. Region statistics are reached only without popups and with nothing selected.
  if (m_bEnablePopups || m_pDoc->GetActiveObject()) {
    SetCapture();
    return;
  }
  // The calibration is offered while it is enabled and no reset of it is pending.
  const CHounsfieldUnits& units = m_pDoc->m_hounsfieldUnits;
  TrackRegionStatistics(nFlags, point, units.bEnabled && !units.bPendingResetRequest ? TRUE : FALSE);
}

// A right click that did not move finds the menu still armed and opens it. A drag has disarmed it
// in MouseMoveSelect, so its release only arms it again for the next click.
void CBitmapWnd::RButtonUpSelect(UINT nFlags, CPoint point) {
  if (m_pDoc) {
    if (m_pDoc->IsContextMenuArmed()) {
      // The message is posted, so the drag is ended and the capture released below before the menu
      // opens.
      if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_SHOW_CONTEXT_MENU, 0, 0);
    } else {
      m_pDoc->SetContextMenuArmed(TRUE);
    }
  }
  if (m_bContrastDrag)
    RButtonUpContrast(nFlags, point);
  else if (m_bRightDragZoom)
    RButtonUpZoom(nFlags, point);
  CWnd::ReleaseCapture();
}

void CBitmapWnd::MouseMoveContrast(UINT, CPoint point, BOOL bNotify) {
  if (!m_bEnablePopups) return;
  m_hCursor = m_hCursor520;
  // The point (-1, -1) marks that no drag is under way. LButtonUpContrast sets it.
  if (m_ptLastMouse.x == -1 && m_ptLastMouse.y == -1) return;
  if (point == m_ptLastMouse || !m_pDoc) return;
  m_bContrastDrag = TRUE;
  m_pDoc->CEngineDocument::m_bInteracting = true;
  CRect client;
  GetClientRect(&client);
  const double s = m_pDoc->m_dContrastSensitivity;
  // An empty client area counts as one pixel, which avoids a division by zero.
  const double w = std::max(1, client.Width()), h = std::max(1, client.Height());
  // A drag across the full client width changes the value by the whole sensitivity. With
  // sensitivity 1000 and a width of 500, 10 pixels give 20. The vertical difference is reversed,
  // so dragging up is positive.
  const double a = (point.x - m_ptLastMouse.x) * s / w;
  const double b = (m_ptLastMouse.y - point.y) * s / h;
  m_pDoc->AdjustWindowLevelByDrag(static_cast<float>(a), static_cast<float>(b), bNotify, 0);
  m_ptLastMouse = point;
}

void CBitmapWnd::RButtonUpContrast(UINT, CPoint) {
  if (m_pDoc) {
    // The interacting flag is cleared before the views are told, so that final update no longer
    // runs in the interactive state.
    m_pDoc->CEngineDocument::m_bInteracting = false;
    m_pDoc->m_imageFilterCollection.NotifyViews(TRUE);
  }
  m_bContrastDrag = FALSE;
}

void CBitmapWnd::LButtonDownContrast(UINT, CPoint point) {
  m_hCursor = GetToolCursor();
  m_ptLastMouse = point;
  SetCapture();
}

void CBitmapWnd::LButtonUpContrast(UINT, CPoint) {
  m_hCursor = GetToolCursor();
  m_ptLastMouse = CPoint(-1, -1);
  CWnd::ReleaseCapture();
}

void CBitmapWnd::RButtonDownContrast(UINT, CPoint) {
  if (m_pDoc) m_pDoc->SetToolMode(1, 0);
}

void CBitmapWnd::MouseMoveZoom(UINT nFlags, CPoint point) {
  if (!m_bEnablePopups) return;
  m_hCursor = m_hCursorArrow;
  if (!(nFlags & MK_RBUTTON) || point == m_ptLastMouse) return;
  const int divisor = m_pDoc ? std::max(1, m_pDoc->m_iVolumeScaleDivisor) : 1;
  // Pixels per slice unit, divided by the volume's scale divisor. 600 pixels over a height of 150
  // with divisor 2 give q = 2, so a 10 pixel drag makes 5 steps.
  const double q = m_slicePlane.fHeightVx > 0 ? (m_slicePlane.iHeightPx / m_slicePlane.fHeightVx) / divisor : 0;
  const long steps = ZoomDragSteps(point.x - m_ptLastMouse.x, point.y - m_ptLastMouse.y, q);
  // A first parameter of 1 carries a step of the drag, and 0 from RButtonUpZoom ends it. The
  // origin is moved on below, so the steps are increments.
  if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_UPDATE_ZOOM_LEVEL, 1, static_cast<LPARAM>(steps));
  m_ptLastMouse = point;
}

void CBitmapWnd::RButtonUpZoom(UINT, CPoint) {
  CWnd::ReleaseCapture();
  if (CWnd* pParent = GetParent()) pParent->PostMessage(WMU_UPDATE_ZOOM_LEVEL, 0, 0);
  m_bRightDragZoom = FALSE;
}

void CBitmapWnd::TrackRegionStatistics(UINT, CPoint point, BOOL bCalibrate) {
  m_pRegionTracker = std::make_unique<CEllipseTracker>(2, this, 3);
  m_pRegionTracker->m_nTooltipMode = CEllipseTracker::kTooltipFollows;
  m_pRegionTracker->m_bButton = FALSE;
  // This has to be set before tracking starts, because FinishRegionTracker reads it and may be
  // called on the very next line.
  m_bRegionCalibrate = bCalibrate;
  if (!m_pRegionTracker->TrackRubberBand(this, point, TRUE, FALSE)) FinishRegionTracker();
}

void CBitmapWnd::LButtonUpCommon(UINT, CPoint) {
  // Without a lens there is nothing to undo. Otherwise this reverses LButtonDownMagnify: the
  // capture, the cursor clip and the lens.
  if (!m_pMagnifier) return;
  m_hCursor = GetToolCursor();
  CWnd::ReleaseCapture();
  CWnd::ClipCursor(nullptr);
  CloseMagnifier(TRUE);
}

void CBitmapWnd::LButtonDownMagnify(UINT, CPoint point) {
  if (!m_pMagnifySettings || !GetImageRect().PtInRect(point)) return;
  m_hCursor = GetToolCursor();
  SetCapture();
  ClipCursorToImage();
  // A lens left from an earlier press is closed before the new one replaces it.
  CloseMagnifier(TRUE);
  CRect client;
  GetClientRect(&client);
  m_pMagnifier = std::make_unique<CMagnifyTool>(this, client.Width(), client.Height());
  m_pMagnifier->m_nFactor = m_pMagnifySettings->iToolMagnificationFactor;
  m_pMagnifier->m_bCircular = m_pMagnifySettings->bRoundMagnifyTool;
  const QScreen* pScreen = QGuiApplication::primaryScreen();
  // Without a screen a height of 768 is assumed, which gives an automatic radius of 122.
  m_pMagnifier->m_nLensSize = MagnifierRadius(*m_pMagnifySettings, pScreen ? pScreen->geometry().height() : 768);
  m_pMagnifier->m_bLensMode = m_pMagnifySettings->bMagnifyFastDraw ? FALSE : TRUE;
  // The snapshot is taken once, when the lens is created. The factor, shape and size are set
  // before it and before the first MoveLens.
  m_pMagnifier->TakeSnapshot(BackingImage());
  m_pMagnifier->MoveLens(point.x, point.y, TRUE);
}

void CBitmapWnd::MouseMoveMagnify(UINT, CPoint point) {
  if (m_pMagnifier) {
    // The lens stands in for the cursor while it is open, so the handle is null until the lens is
    // gone.
    m_hCursor = nullptr;
    m_pMagnifier->MoveLens(point.x, point.y, FALSE);
  } else {
    m_hCursor = GetToolCursor();
  }
}

void CBitmapWnd::RButtonDownMagnify(UINT, CPoint) { CancelEdit(TRUE); }

void CBitmapWnd::LButtonDownSnapshot(UINT, CPoint) {
  m_hCursor = GetToolCursor();
  SetCapture();
}

void CBitmapWnd::LButtonUpSnapshot(UINT nFlags, CPoint) {
  m_hCursor = GetToolCursor();
  CWnd::ReleaseCapture();
  CWnd* pParent = GetParent();
  if (!pParent) return;
  const int iMode = GetToolMode();
  // Mode 17 asks for a DICOM snapshot, 18 for printing, and any other mode for an image. The
  // window handle travels along so that the receiver knows which window to capture.
  const UINT message = iMode == 17 ? WMU_DICOM_SNAPSHOT : iMode == 18 ? WMU_PRINT_SNAPSHOT : WMU_IMAGE_SNAPSHOT;
  pParent->PostMessage(message, nFlags & MK_FLAGS_MASK, reinterpret_cast<LPARAM>(GetSafeHwnd()));
}

void CBitmapWnd::RButtonDownSnapshot(UINT, CPoint) {
  if (m_pDoc) m_pDoc->SetToolMode(1, 0);
  m_hCursor = GetToolCursor();
}

void CBitmapWnd::RButtonDownAirway(UINT, CPoint) { CancelEdit(TRUE); }

BOOL CBitmapWnd::MouseWheelSelect(UINT, short, CPoint) { return Default() ? TRUE : FALSE; }
