// The image window's mouse dispatch: every mouse message does its common steps and calls the one
// operation of the (event, tool mode) cell; focus loss, mouse leave, the keyboard commands and the
// registered messages of the tools.
#include <array>

#include "foundation/SmartLog.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/ProfileBase.h"
#include "viewer/model/widgets/EllipseTracker.h"
#include "viewer/model/widgets/FreeHandStroke.h"
#include "viewer/windows/BitmapWnd.h"

namespace {

// Routes mouse, key, focus and command input to the active tool. A move or a left or right button
// message is first offered to ForwardToTrackers; if no running tracker uses it, the handler looks
// up a cell by tool mode and event in GetMouseDispatch and RunCell calls its operation. Operations
// may change m_hCursor, which the handlers pass to SetCursor. Focus loss, mouse leave, right
// presses and the cancel command all end in CancelEdit, and only the command asks it to end the
// tool as well.
constexpr UINT ID_CANCEL_EDIT = 32851;
constexpr UINT ID_DELETE_SELECTED = 32852;
constexpr UINT ID_SHOW_TEXT = 33606;
// Modes run from 0 to 22 and index the dispatch table directly, so a new mode needs a row in the
// table and a higher count here. The event count must likewise cover the values of MouseEvent,
// which index the columns.
constexpr int kModeCount = 23;
constexpr int kEventCount = 8;

using W = CBitmapWnd;
using Cell = CBitmapWnd::MouseDispatch;

// A cell holds either a mouse operation or a wheel operation, with the other pointer null. RunCell
// tells them apart by that, and kDefault, with both null, means default processing.
Cell Op(CBitmapWnd::MouseOp p, BOOL bNotify = FALSE, BOOL bValue = FALSE) { return Cell{p, nullptr, bNotify, bValue}; }
Cell Wheel(CBitmapWnd::WheelOp p) { return Cell{nullptr, p, FALSE, FALSE}; }
const Cell kDefault{};

// Masking each half keeps a negative coordinate from spilling into the other: low -1 and high 5
// give 0x0005FFFF. Without the mask the sign bits of low would overwrite high.
LPARAM MAKELPARAM(int low, int high) {
  return static_cast<LPARAM>((static_cast<unsigned>(low) & 0xFFFF) | ((static_cast<unsigned>(high) & 0xFFFF) << 16));
}

// True only when the object is a profile that has data and the profile window exists. A null
// object fails the cast and gives false, so callers need not check it first.
bool HasMouseProfileWindow(const C3DObjectBase* pObject) {
  const auto* pProfile = dynamic_cast<const CProfileBase*>(pObject);
  return pProfile && pProfile->HasProfile() && IsWindow(GetProfileWindowHandle());
}

}  // namespace

// The row is the tool mode and the column the numeric value of the event, so the column order
// below must match the order of MouseEvent. Swapping two entries would still compile, as the
// operations share one signature, but would run the wrong one. Modes 16, 17 and 18 share the same
// operations, and modes 20 and 21 borrow some right-button operations from other tools.
CBitmapWnd::MouseDispatch CBitmapWnd::GetMouseDispatch(int iMode, MouseEvent event, BOOL bZoomReconstruction) {
  using Row = std::array<Cell, kEventCount>;
  // Columns: left down, left up, left double, move, right down, right up, right double, wheel.
  static const std::array<Row, kModeCount> table = {{
      Row{},  // NULL
      Row{Op(&W::LButtonDownSelect), Op(&W::LButtonUpSelect, TRUE), Op(&W::LButtonDblClkSelect),
          Op(&W::MouseMoveSelect, FALSE, TRUE), Op(&W::RButtonDownSelect), Op(&W::RButtonUpSelect, TRUE), kDefault,
          Wheel(&W::MouseWheelSelect)},
      Row{Op(&W::LButtonDownErase), Op(&W::LButtonUpErase), Op(&W::LButtonDblClkErase), Op(&W::MouseMoveErase),
          Op(&W::RButtonDownErase), Op(&W::RButtonUpErase), kDefault, kDefault},
      Row{Op(&W::LButtonDownLength), Op(&W::LButtonUpLength), Op(&W::LButtonDblClkLength), Op(&W::MouseMoveLength),
          Op(&W::RButtonDownDefault), Op(&W::RButtonUpLength), kDefault, kDefault},
      Row{Op(&W::LButtonDownAngle), Op(&W::LButtonUpAngle), Op(&W::LButtonDblClkAngle), Op(&W::MouseMoveAngle),
          Op(&W::RButtonDownAngle), Op(&W::RButtonUpAngle), kDefault, kDefault},
      Row{Op(&W::LButtonDownSpline), Op(&W::LButtonUpSpline), Op(&W::LButtonDblClkSpline), Op(&W::MouseMoveSpline),
          Op(&W::RButtonDownSpline), Op(&W::RButtonUpSpline), kDefault, kDefault},
      Row{Op(&W::LButtonDownMagnify), Op(nullptr), Op(&W::LButtonDblClkMagnify), Op(&W::MouseMoveMagnify),
          Op(&W::RButtonDownMagnify), Op(&W::RButtonUpMagnify), kDefault, kDefault},
      Row{Op(&W::LButtonDownContrast), Op(&W::LButtonUpContrast), kDefault, Op(&W::MouseMoveContrastTool),
          Op(&W::RButtonDownContrast), Op(&W::RButtonUpContrast), kDefault, kDefault},
      Row{Op(&W::LButtonDownZRKD), Op(&W::LButtonUpZRKD), Op(&W::LButtonDblClkSelect), Op(&W::MouseMoveZRKD),
          Op(&W::RButtonDownZRKD), Op(&W::RButtonUpZRKD), kDefault, Wheel(&W::MouseWheelSelect)},
      Row{Op(&W::LButtonDownNerve), Op(&W::LButtonUpNerve), Op(&W::LButtonDblClkNerve), Op(&W::MouseMoveNerve),
          Op(&W::RButtonDownNerve), Op(&W::RButtonUpNerve), Op(&W::RButtonDblClkNerve), Wheel(&W::MouseWheelSelect)},
      Row{Op(&W::LButtonDownArrow), Op(&W::LButtonUpArrow), Op(&W::LButtonDblClkArrow), Op(&W::MouseMoveArrow),
          Op(&W::RButtonDownArrow), Op(&W::RButtonUpArrow), kDefault, kDefault},
      Row{Op(&W::LButtonDownText), Op(&W::LButtonUpText), Op(&W::LButtonDblClkText), Op(&W::MouseMoveText),
          Op(&W::RButtonDownText), Op(&W::RButtonUpText), kDefault, kDefault},
      Row{Op(&W::LButtonDownCarve), Op(&W::LButtonUpCarve), Op(&W::LButtonDblClkCarve), Op(&W::MouseMoveCarve),
          Op(&W::RButtonDownCarve), Op(&W::RButtonUpCarve), Op(&W::RButtonDblClkCarve), Wheel(&W::MouseWheelCarve)},
      Row{Op(&W::LButtonDownLine), Op(&W::LButtonUpLine), Op(&W::LButtonDblClkLine), Op(&W::MouseMoveLine),
          Op(&W::RButtonDownLine), Op(&W::RButtonUpLine), kDefault, kDefault},
      Row{Op(&W::LButtonDownRectangle), Op(&W::LButtonUpRectangle), Op(&W::LButtonDblClkRectangle),
          Op(&W::MouseMoveRectangle), Op(&W::RButtonDownRectangle), Op(&W::RButtonUpRectangle), kDefault, kDefault},
      Row{Op(&W::LButtonDownEllipse), Op(&W::LButtonUpEllipse), Op(&W::LButtonDblClkEllipse),
          Op(&W::MouseMoveEllipse), Op(&W::RButtonDownEllipse), Op(&W::RButtonUpEllipse), kDefault, kDefault},
      Row{Op(&W::LButtonDownSnapshot), Op(&W::LButtonUpSnapshot), kDefault, Op(&W::MouseMoveSnapshot),
          Op(&W::RButtonDownSnapshot), kDefault, kDefault, Wheel(&W::MouseWheelSelect)},
      Row{Op(&W::LButtonDownSnapshot), Op(&W::LButtonUpSnapshot), kDefault, Op(&W::MouseMoveSnapshot),
          Op(&W::RButtonDownSnapshot), kDefault, kDefault, Wheel(&W::MouseWheelSelect)},
      Row{Op(&W::LButtonDownSnapshot), Op(&W::LButtonUpSnapshot), kDefault, Op(&W::MouseMoveSnapshot),
          Op(&W::RButtonDownSnapshot), kDefault, kDefault, Wheel(&W::MouseWheelSelect)},
      Row{Op(&W::LButtonDownFreeHand), kDefault, kDefault, Op(&W::MouseMoveFreeHand), Op(&W::RButtonDownDefault),
          kDefault, kDefault, kDefault},
      Row{Op(&W::LButtonDownProfile), Op(&W::LButtonUpProfile), Op(&W::LButtonDblClkProfile),
          Op(&W::MouseMoveProfile), Op(&W::RButtonDownDefault), Op(&W::RButtonUpLength), kDefault, kDefault},
      Row{Op(&W::LButtonDownArea), Op(&W::LButtonUpArea), Op(&W::LButtonDblClkArea), Op(&W::MouseMoveArea),
          Op(&W::RButtonDownRectangle), Op(&W::RButtonUpRectangle), kDefault, kDefault},
      Row{Op(&W::LButtonDownAirway), Op(&W::LButtonUpAirway), Op(&W::LButtonDblClkAirway), Op(&W::MouseMoveAirway),
          Op(&W::RButtonDownAirway), kDefault, kDefault, kDefault},
  }};
  // Stands in for row 8 while zoom reconstruction is inactive, so that mode then behaves like
  // selection. Unlike row 1, its cells carry no notify or value flags, so RunCell neither notifies
  // the profile window nor reports the cursor value.
  static const Row gateShut{Op(&W::LButtonDownSelect), Op(&W::LButtonUpSelect), Op(&W::LButtonDblClkSelect),
                            Op(&W::MouseMoveSelect), Op(&W::RButtonDownSelect), Op(&W::RButtonUpSelect), kDefault,
                            Wheel(&W::MouseWheelSelect)};
  // Mode 0, which is also what GetToolMode returns without a document, and modes outside the table
  // get the empty cell. This check must stay ahead of the indexing below.
  if (iMode < 1 || iMode >= kModeCount) return kDefault;
  const int e = static_cast<int>(event);
  // Only mode 8 looks at the gate; for other modes the argument has no effect.
  if (iMode == 8 && !bZoomReconstruction) return gateShut[e];
  return table[iMode][e];
}

int CBitmapWnd::GetToolMode() const { return m_pDoc ? m_pDoc->GetToolMode() : 0; }

// Needs both the document's mode flag and bit 4 of the feature set: a set of 5 (binary 101)
// passes, a set of 3 (binary 011) does not.
BOOL CBitmapWnd::IsZoomReconstructionActive() const {
  return m_pDoc && m_pDoc->m_bZoomReconstructionMode && (m_pDoc->GetFeatureSet() & 4) ? TRUE : FALSE;
}

namespace {

// Runs the cell: the operation (left-up cells without one do nothing, as the magnifier's), then
// the notification and the readout; an empty cell is default processing.
LRESULT RunCell(CBitmapWnd& wnd, const CBitmapWnd::MouseDispatch& cell, CBitmapWnd::MouseEvent event, UINT nFlags,
                CPoint point, short zDelta, CSellanDoc* pDoc) {
  // A wheel operation's own result is returned, and OnMouseWheel turns it into its BOOL. Mouse
  // operations below return 0 instead.
  if (cell.pWheel) return (wnd.*cell.pWheel)(nFlags, zDelta, point);
  if (!cell.pOp) {
    // Mode 6's left release has no operation and no default processing.
    if (event == CBitmapWnd::MouseEvent::LButtonUp && wnd.GetToolMode() == 6) return 0;
    return wnd.Default();
  }
  (wnd.*cell.pOp)(nFlags, point);
  // The flags are acted on after the operation, so they see the state it left. In the table only
  // mode 1 sets them: bNotify on both button releases, bValue on the move.
  if (cell.bNotify) {
    // The notification is skipped when the active object is a profile already shown in an open
    // profile window. Without a document it is sent.
    if (!pDoc || !HasMouseProfileWindow(pDoc->GetActiveObject())) wnd.NotifyProfileWindow(TRUE);
  }
  if (cell.bValue) wnd.ReportCursorValue(point);
  return 0;
}

}  // namespace

// Offers the event to the running trackers in a fixed order: nerve, region, text band, stroke.
// TRUE means one of them used it and the caller must stop; an unused event goes on to the next
// tracker and at last to the tool's own operation.
BOOL CBitmapWnd::ForwardToTrackers(MouseEvent event, CPoint point) {
  if (m_pNerveTracker && m_pNerveTracker->IsTracking()) {
    bool used = false;
    switch (event) {
      case MouseEvent::MouseMove: used = m_pNerveTracker->MouseMove(point); break;
      // Windows sends a double click in place of the second button-down message, so it counts as a
      // press here. Otherwise the second of two quick clicks would be lost to the tracker.
      case MouseEvent::LButtonDown: case MouseEvent::LButtonDblClk: used = m_pNerveTracker->ButtonDown(true); break;
      case MouseEvent::RButtonDown: case MouseEvent::RButtonDblClk: used = m_pNerveTracker->ButtonDown(false); break;
      case MouseEvent::LButtonUp: used = m_pNerveTracker->ButtonUp(true, point); break;
      case MouseEvent::RButtonUp: used = m_pNerveTracker->ButtonUp(false, point); break;
      default: break;
    }
    // Checked after the event and before the return, so a tracker that has just ended is finished
    // at once, whether or not it used the event. The blocks below keep the same order.
    if (!m_pNerveTracker->IsTracking()) FinishNerveTracker();
    if (used) return TRUE;
  }
  if (m_pRegionTracker && m_pRegionTracker->IsTracking()) {
    bool used = false;
    switch (event) {
      case MouseEvent::MouseMove: used = m_pRegionTracker->MouseMove(point); break;
      case MouseEvent::LButtonDown: case MouseEvent::LButtonDblClk: used = m_pRegionTracker->ButtonDown(true); break;
      case MouseEvent::RButtonDown: case MouseEvent::RButtonDblClk: used = m_pRegionTracker->ButtonDown(false); break;
      case MouseEvent::LButtonUp: used = m_pRegionTracker->ButtonUp(true, point); break;
      case MouseEvent::RButtonUp: used = m_pRegionTracker->ButtonUp(false, point); break;
      default: break;
    }
    if (!m_pRegionTracker->IsTracking()) FinishRegionTracker();
    if (used) return TRUE;
  }
  // The text band and the stroke report their progress through a state, not IsTracking. A left
  // press has no case in either block, so it stays unused and passes on.
  if (m_pTextBand && m_pTextBand->GetState() == plat::ui::CCaptureTracker::State::Tracking) {
    bool used = false;
    switch (event) {
      case MouseEvent::MouseMove: used = m_pTextBand->MouseMove(point); break;
      case MouseEvent::LButtonUp: used = m_pTextBand->ButtonUp(point); break;
      case MouseEvent::RButtonDown: case MouseEvent::RButtonDblClk: used = m_pTextBand->OtherButtonDown(); break;
      default: break;
    }
    if (m_pTextBand->GetState() != plat::ui::CCaptureTracker::State::Tracking) FinishTextBand();
    if (used) return TRUE;
  }
  if (m_pStroke && m_pStroke->GetState() == plat::ui::CCaptureTracker::State::Tracking) {
    bool used = false;
    switch (event) {
      case MouseEvent::MouseMove: used = m_pStroke->MouseMove(point); break;
      case MouseEvent::LButtonUp: used = m_pStroke->ButtonUp(true, point); break;
      case MouseEvent::RButtonDown: case MouseEvent::RButtonDblClk: used = m_pStroke->ButtonDown(false); break;
      case MouseEvent::RButtonUp: used = m_pStroke->ButtonUp(false, point); break;
      default: break;
    }
    if (m_pStroke->GetState() != plat::ui::CCaptureTracker::State::Tracking) FinishStroke();
    if (used) return TRUE;
  }
  return FALSE;
}

void CBitmapWnd::OnLButtonDown(UINT nFlags, CPoint point) {
  CSmartLog_ log(m_iLogChannel, L"CBitmapWnd::OnLButtonDown(nFlags = %d, x=%d, y=%d)", nFlags, point.x, point.y);
  if (ForwardToTrackers(MouseEvent::LButtonDown, point)) return;
  SetFocus();
  // SendMessage returns only after the parent has handled the activation, so the tool mode read
  // below already reflects anything the parent changed.
  if (CWnd* pParent = GetParent())
    pParent->SendMessage(WMU_SETACTIVEWINDOW, reinterpret_cast<WPARAM>(GetSafeHwnd()), MAKELPARAM(point.x, point.y));
  SetCursor(m_hCursor);
  const int iMode = GetToolMode();
  RunCell(*this, GetMouseDispatch(iMode, MouseEvent::LButtonDown, IsZoomReconstructionActive()),
          MouseEvent::LButtonDown, nFlags, point, 0, m_pDoc);
  // Set again because the operation may have changed m_hCursor since the call above.
  SetCursor(m_hCursor);
}

void CBitmapWnd::OnLButtonUp(UINT nFlags, CPoint point) {
  CSmartLog_ log(m_iLogChannel, L"CBitmapWnd::OnLButtonUp(nFlags = %d, x = %d, y = %d)", nFlags, point.x, point.y);
  if (ForwardToTrackers(MouseEvent::LButtonUp, point)) return;
  // Runs before the tool mode is read, so a mode change made there decides which cell handles the
  // release.
  LButtonUpCommon(nFlags, point);
  const int iMode = GetToolMode();
  RunCell(*this, GetMouseDispatch(iMode, MouseEvent::LButtonUp, IsZoomReconstructionActive()), MouseEvent::LButtonUp,
          nFlags, point, 0, m_pDoc);
  SetCursor(m_hCursor);
}

void CBitmapWnd::OnLButtonDblClk(UINT nFlags, CPoint point) {
  if (ForwardToTrackers(MouseEvent::LButtonDblClk, point)) return;
  // The double click never consults the ZRKD gate.
  RunCell(*this, GetMouseDispatch(GetToolMode(), MouseEvent::LButtonDblClk, TRUE), MouseEvent::LButtonDblClk, nFlags,
          point, 0, m_pDoc);
  SetCursor(m_hCursor);
}

void CBitmapWnd::OnMouseMove(UINT nFlags, CPoint point) {
  if (ForwardToTrackers(MouseEvent::MouseMove, point)) return;
  // The first move after the pointer enters takes the focus, so keys reach the window under the
  // mouse; OnMouseLeave clears the flag again. A text annotation being edited is the exception,
  // since taking the focus would interrupt the typing.
  if (!m_bMouseTracking) {
    m_bMouseTracking = TRUE;
    const auto* pText = m_pDoc ? dynamic_cast<const CAnnotationText*>(m_pDoc->GetActiveObject()) : nullptr;
    if (!pText || !pText->IsEditing()) SetFocus();
  }
  RunCell(*this, GetMouseDispatch(GetToolMode(), MouseEvent::MouseMove, IsZoomReconstructionActive()),
          MouseEvent::MouseMove, nFlags, point, 0, m_pDoc);
  SetCursor(m_hCursor);
}

BOOL CBitmapWnd::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  // A running nerve or region tracker gets the wheel alone, and its answer is final even when it
  // did not use it. The arguments are packed as in WM_MOUSEWHEEL, flags low and delta high: a
  // delta of -120 is stored as 0xFF88.
  if (m_pNerveTracker && m_pNerveTracker->IsTracking())
    return m_pNerveTracker->MouseWheel(MAKEWPARAM(nFlags, static_cast<WORD>(zDelta)), pt) ? TRUE : FALSE;
  if (m_pRegionTracker && m_pRegionTracker->IsTracking())
    return m_pRegionTracker->MouseWheel(MAKEWPARAM(nFlags, static_cast<WORD>(zDelta)), pt) ? TRUE : FALSE;
  SetFocus();
  // The gate is passed as TRUE because the wheel cell of mode 8 is the same in either row.
  const LRESULT result = RunCell(*this, GetMouseDispatch(GetToolMode(), MouseEvent::MouseWheel, TRUE),
                                 MouseEvent::MouseWheel, nFlags, pt, zDelta, m_pDoc);
  SetCursor(m_hCursor);
  return result ? TRUE : FALSE;
}

// The tool's own operation runs first and CancelEdit follows, so the operation still finds the
// object in progress. FALSE keeps the tool: in mode 3, for example, a right press drops the
// unfinished shape but leaves the mode on.
void CBitmapWnd::OnRButtonDown(UINT nFlags, CPoint point) {
  if (ForwardToTrackers(MouseEvent::RButtonDown, point)) return;
  SetFocus();
  if (CWnd* pParent = GetParent())
    pParent->SendMessage(WMU_SETACTIVEWINDOW, reinterpret_cast<WPARAM>(GetSafeHwnd()), MAKELPARAM(point.x, point.y));
  RunCell(*this, GetMouseDispatch(GetToolMode(), MouseEvent::RButtonDown, IsZoomReconstructionActive()),
          MouseEvent::RButtonDown, nFlags, point, 0, m_pDoc);
  // A tube radius drag still tracks: its end cancels the edit.
  if (!m_bTubeRadiusDrag) CancelEdit(FALSE);
  SetCursor(m_hCursor);
}

void CBitmapWnd::OnRButtonUp(UINT nFlags, CPoint point) {
  if (ForwardToTrackers(MouseEvent::RButtonUp, point)) return;
  RunCell(*this, GetMouseDispatch(GetToolMode(), MouseEvent::RButtonUp, IsZoomReconstructionActive()),
          MouseEvent::RButtonUp, nFlags, point, 0, m_pDoc);
  SetCursor(m_hCursor);
}

void CBitmapWnd::OnRButtonDblClk(UINT nFlags, CPoint point) {
  if (ForwardToTrackers(MouseEvent::RButtonDblClk, point)) return;
  // Here the cursor is chosen and shown before the operation, not after it. Only modes 9 and 12
  // have a cell in this column; the others fall through to default processing.
  m_hCursor = GetToolCursor();
  SetCursor(m_hCursor);
  RunCell(*this, GetMouseDispatch(GetToolMode(), MouseEvent::RButtonDblClk, IsZoomReconstructionActive()),
          MouseEvent::RButtonDblClk, nFlags, point, 0, m_pDoc);
}

void CBitmapWnd::OnMButtonDown(UINT nFlags, CPoint point) { OnMiddleOrXButton(nFlags, point); }
void CBitmapWnd::OnMButtonUp(UINT nFlags, CPoint point) { OnMiddleOrXButton(nFlags, point); }

// These buttons have no column in the table and are not offered to the trackers. They only restore
// the tool's cursor before default processing.
void CBitmapWnd::OnMiddleOrXButton(UINT, CPoint) {
  m_hCursor = GetToolCursor();
  SetCursor(m_hCursor);
  Default();
}

void CBitmapWnd::OnKillFocus(CWnd* pNewWnd) {
  m_hCursor = m_hCursorArrow;
  // An open magnifier is closed here, and the cursor clip is lifted first so the pointer is free
  // to move to other windows.
  if (m_pMagnifier) {
    m_hCursor = GetToolCursor();
    CWnd::ClipCursor(nullptr);
    CloseMagnifier(TRUE);
  }
  if (GetToolMode() == 1) {
    auto* pEdit = dynamic_cast<CAnnotationBase*>(m_pEditObject);
    // A tracked annotation must be ended here: CancelEdit in mode 1 works on the document's
    // pending object and merely clears m_pEditObject.
    if (pEdit && pEdit->IsTracking()) {
      pEdit->EndTrack(&m_slicePlane, FALSE);
      m_pEditObject = nullptr;
      Invalidate();
    }
    m_bDragging = FALSE;
  }
  CWnd::OnKillFocus(pNewWnd);
  Default();
  // FALSE drops an unfinished shape but keeps the tool for when the focus returns.
  CancelEdit(FALSE);
}

void CBitmapWnd::OnMouseLeave() {
  m_bMouseTracking = FALSE;
  // The brush circle is drawn inverted: drawing it again where it stands erases it.
  if (m_pDoc && GetToolMode() == 9) DrawBrushCircle(m_ptLastMouse, m_pDoc->m_dmmNerveBrushDiameter / 2);
  if (m_pDoc && GetToolMode() == 12) DrawBrushCircle(m_ptLastMouse, m_pDoc->m_dmmCarveDiameter / 2);
  m_ptLastMouse = CPoint(-1, -1);
  if (m_pDoc) {
    // The FALSE arguments go with placeholder values, zero density and the origin, as no point is
    // under the cursor now.
    m_pDoc->ShowDensityValue(0, FALSE);
    m_pDoc->ShowCursorPosition(C3DVectorD(0, 0, 0), FALSE);
  }
  // Leaving the window is treated like losing the focus, so an unfinished edit is cancelled even
  // if the focus has not moved.
  OnKillFocus(CWnd::GetFocus());
}

// While one of these trackers runs it gets the key and nothing else does, so Esc acts on the
// tracker and does not reach CancelEdit.
void CBitmapWnd::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (m_pRegionTracker && m_pRegionTracker->IsTracking()) {
    m_pRegionTracker->KeyDown(nChar);
    if (!m_pRegionTracker->IsTracking()) FinishRegionTracker();
    return;
  }
  if (m_pTextBand && m_pTextBand->GetState() == plat::ui::CCaptureTracker::State::Tracking) {
    m_pTextBand->KeyDown(nChar);
    if (m_pTextBand->GetState() != plat::ui::CCaptureTracker::State::Tracking) FinishTextBand();
    return;
  }
  if (m_pStroke && m_pStroke->GetState() == plat::ui::CCaptureTracker::State::Tracking) {
    m_pStroke->KeyDown(nChar);
    if (m_pStroke->GetState() != plat::ui::CCaptureTracker::State::Tracking) FinishStroke();
    return;
  }
  // The accelerators of the image windows: Esc and Delete.
  if (nChar == VK_ESCAPE) OnCmdMsg(ID_CANCEL_EDIT, CN_COMMAND, nullptr);
  else if (nChar == VK_DELETE) OnCmdMsg(ID_DELETE_SELECTED, CN_COMMAND, nullptr);
  else CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

// The blocks do not return early: more than one tracker may need to hear of the lost capture, and
// the base class is told in every case.
void CBitmapWnd::OnCaptureChanged(CWnd* pWnd) {
  if (m_pRegionTracker && m_pRegionTracker->IsTracking()) {
    m_pRegionTracker->CaptureChanged();
    if (!m_pRegionTracker->IsTracking()) FinishRegionTracker();
  }
  if (m_pTextBand && m_pTextBand->GetState() == plat::ui::CCaptureTracker::State::Tracking) {
    m_pTextBand->CaptureChanged();
    if (m_pTextBand->GetState() != plat::ui::CCaptureTracker::State::Tracking) FinishTextBand();
  }
  if (m_pStroke && m_pStroke->GetState() == plat::ui::CCaptureTracker::State::Tracking) {
    m_pStroke->CaptureChanged();
    if (m_pStroke->GetState() != plat::ui::CCaptureTracker::State::Tracking) FinishStroke();
  }
  CWnd::OnCaptureChanged(pWnd);
}

BOOL CBitmapWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  // Three commands are handled here; any other id goes to the base class with its arguments
  // unchanged.
  if (nID != ID_CANCEL_EDIT && nID != ID_DELETE_SELECTED && nID != ID_SHOW_TEXT)
    return CWnd::OnCmdMsg(nID, nCode, pExtra);
  // A non-null pExtra turns the call into a query: it must point to a bool, which is set to true,
  // and the command does not run. Callers that want the action pass null, as OnKeyDown does.
  if (nCode == CN_COMMAND && pExtra) {
    *static_cast<bool*>(pExtra) = true;
    return TRUE;
  }
  if (nCode != CN_COMMAND) return FALSE;
  // TRUE asks CancelEdit to end the tool too, which sets this command apart from a right press or
  // a focus loss.
  if (nID == ID_CANCEL_EDIT) CancelEdit(TRUE);
  else if (nID == ID_DELETE_SELECTED) OnDeleteSelected();
  else OnShowText();
  return TRUE;
}

// The tools' own messages are taken before the base class sees them, and each handler's result
// becomes the message result.
LRESULT CBitmapWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_NOTIFY_MEASUREMENTWND_CLOSED) return OnMeasurementWndClosed();
  if (message == WMU_NOTIFY_TEXTBOX_KILLFOCUS) return OnTextBoxKillFocus(wParam);
  if (message == WMU_UPDATE_TOOLTIP_TEXT) return OnUpdateTooltipText(reinterpret_cast<CEllipseTracker*>(wParam));
  if (message == WMU_ADJUST_TRACKER_BY_MOUSE_WHEEL) return OnAdjustTrackerByMouseWheel(wParam, lParam);
  // The low word of wParam is the command id. The null last argument makes OnCmdMsg carry the
  // command out instead of answering a query.
  if (message == WM_COMMAND) return OnCmdMsg(LOWORD(wParam), CN_COMMAND, nullptr);
  return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CBitmapWnd::OnMeasurementWndClosed() {
  // Only the pointer is cleared, so this window no longer refers to one that has closed; nothing
  // is deleted here.
  m_pMeasurementWnd = nullptr;
  return 1;
}
