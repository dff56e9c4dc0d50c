// The XYZ view's interaction: registered messages, commands and their enabling, the context menu,
// the splitter drag, the partial-slice mode, and the slice navigation handlers.
#include <QGuiApplication>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/slices/AxialView.h"
#include "viewer/xyz/XYZContextMenu.h"
#include "viewer/xyz/XYZSettings.h"
#include "viewer/xyz/XYZSlicePlane.h"
#include "viewer/xyz/XYZView.h"
#include "viewer/xyz/XYZViewNavigation.h"

namespace {

namespace NavHint = slicenav::Hint;
// View hint bits that are or-ed with the navigation bits of slicenav::Hint; the literal hints
// 0x8090 and 0x80C4 further down also contain the 0x8000 bit.
constexpr LPARAM UPDATE_CONTROLS = 0x8000, RULER = 0x4000000;

// Commands of this view.
constexpr UINT ID_COPY_Z = 253, ID_COPY_Y = 252, ID_COPY_X = 251, ID_COPY_3D = 254;
constexpr UINT ID_COPY_ALL = 33132;
constexpr UINT ID_SAVE = 33226, ID_EXPORT = 33227;
// The identifiers do not run in window order (X, Z, Y, 3D, all), so callers pick them by name or
// table. ID_SAVE_X must stay the lowest and ID_SAVE_ALL the highest, because OnCmdMsg enables the
// whole group by that range.
constexpr UINT ID_SAVE_X = 33215, ID_SAVE_Y = 33219, ID_SAVE_Z = 33217, ID_SAVE_3D = 33221, ID_SAVE_ALL = 33223;
constexpr UINT ID_EXPORT_X = 33208, ID_EXPORT_Y = 33209, ID_EXPORT_Z = 33210, ID_EXPORT_3D = 33211;
constexpr UINT ID_X_INVERT = 33144, ID_Z_INVERT = 33145;
constexpr UINT ID_CUTS[] = {33168, 33176, 33177, 33351, 33352, 33353};
constexpr UINT ID_MOVIE = 33194, ID_RECONSTRUCT = 33256;
constexpr UINT ID_IMPLANT_GALLERY = 33643, ID_IMPLANT_SELECT = 33642;
constexpr UINT ID_THICKNESS_GALLERY = 33621, ID_THICKNESS_CUSTOM = 33624;
// Base of five consecutive identifiers: the identifier minus this base is the ruler position, 0 to
// 4.
constexpr UINT ID_RULER_NONE = 33337;
constexpr UINT ID_NEW_PRESET = 33647, ID_OPEN = 57601, ID_SAVE_STATE = 33731, ID_SAVE_STATE_AS = 57603;
constexpr UINT ID_UNDO_CARVE = 33262, ID_STATUS_BAR = 59393;

// More than 4 pixels (grey, or the 3D window's colour image) on a plane with a voxel size.
bool HoldsImage(const CBitmapWnd* pWnd) {
  return pWnd && std::max(pWnd->m_a2dRawImage.m_llCount, pWnd->m_a2dRGBImage.m_llCount) > 4 &&
         pWnd->m_slicePlane.fMMPerVoxel > 0;
}

// The point is copied because ScreenToClient converts in place and the caller tests the same
// screen point against several windows. A window without a widget is never hit.
bool ContainsScreenPoint(CWnd* pWnd, CPoint point) {
  if (!pWnd || !pWnd->GetWidget()) return false;
  POINT client = point;
  pWnd->ScreenToClient(&client);
  CRect rect;
  pWnd->GetClientRect(&rect);
  return rect.PtInRect(client) != FALSE;
}

}  // namespace

// ---- messages ----

BOOL CXYZView::HandleViewMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  using Handler = LRESULT (CXYZView::*)(WPARAM, LPARAM);
  const std::pair<UINT, Handler> handlers[] = {
      {WMU_UPDATE_VX_POS, &CXYZView::OnUpdatePosition},         {WMU_UPDATE_VX_DEPTH, &CXYZView::OnUpdateDepth},
      {WMU_RENDER_FINAL_IMAGE, &CXYZView::OnRenderFinalImage},  {WMU_ROTATE_SLICE, &CXYZView::OnRotateSlice},
      {WMU_UPDATE_ZOOM_LEVEL, &CXYZView::OnUpdateZoomLevel},    {WMU_NOTIFY_IMAGE_ADDED, &CXYZView::OnNotifyImageAdded},
      {WMU_CLOSE_PARTIAL_SLICE_CUBE, &CXYZView::OnClosePartialSliceCube}};
  for (const auto& [id, handler] : handlers)
    if (message == id) {
      // The handler's own result becomes the message result; TRUE only says that the message was
      // taken.
      result = (this->*handler)(wParam, lParam);
      return TRUE;
    }
  if (message == WMU_OPEN_PARTIAL_SLICE_CUBE) {
    // lParam holds the cube's pointer; null asks for a new cube.
    OpenPartialSliceCube(reinterpret_cast<C3DObjectBase*>(lParam));
    result = 1;
    return TRUE;
  }
  if (message == WMU_QUERY_IS_PARTIAL_SLICE) {
    // The answer is a message number, not a truth value: the open message while the mode is on,
    // the close message while it is off. Callers must compare, since a test for non-zero cannot
    // tell the two apart.
    result = static_cast<LRESULT>(IsPartialSliceMode() ? WMU_OPEN_PARTIAL_SLICE_CUBE : WMU_CLOSE_PARTIAL_SLICE_CUBE);
    return TRUE;
  }
  if (message == WMU_IMAGE_SNAPSHOT) {
    // The snapshot tool posts the key flags and the window's handle.
    const int nWnd = WindowIdOfHandle(reinterpret_cast<HWND>(lParam));
    // The 3D save is the fallback, so a handle that belongs to none of the slice windows ends here
    // too. Bit 4 of the key flags is tested first and saves everything, whichever window was
    // pressed.
    UINT nID = ID_SAVE_3D;
    if (wParam & 4)
      nID = ID_SAVE_ALL;
    else if (nWnd == WND_X)
      nID = ID_SAVE_X;
    else if (nWnd == WND_Y)
      nID = ID_SAVE_Y;
    else if (nWnd == WND_Z)
      nID = ID_SAVE_Z;
    SendOutputCommand(nID);
    result = 1;
    return TRUE;
  }
  return RouteMenuMessage(message, wParam, result);
}

// The null pExtra matters: OnCmdMsg runs a command only without it, and with it would merely mark
// the command as claimed.
void CXYZView::SendOutputCommand(UINT nID) { OnCmdMsg(nID, CN_COMMAND, nullptr); }

// Only the 3D bit is ever removed; all other bits pass unchanged. An overlay or cut mode 2 keeps
// it even in partial-slice mode, while m_bSyncRavo counts only outside that mode. Without a
// document the bit is dropped.
LPARAM CXYZView::ApplyRavoRule(LPARAM lHint) const {
  const CSellanDoc* pDoc = GetSellanDoc();
  const bool bKeep = pDoc && ((pDoc->m_bSyncRavo && !IsPartialSliceMode()) || pDoc->m_ravoImageData.bShowOverlay ||
                              pDoc->m_ravoImageData.eCutMode == 2);
  return bKeep ? lHint : lHint & ~NavHint::RAVO;
}

// ---- slice navigation ----

namespace {

// The order is Z, Y, X; the slicenav functions receive the three windows through this bundle.
slicenav::CWindows WindowsOf(const CXYZView& view) { return {view.m_pWndZ, view.m_pWndY, view.m_pWndX}; }

// Paints pending areas at once instead of waiting for the message loop, so that lines and images
// keep up with a continuing drag.
void UpdateNow(std::initializer_list<CWnd*> windows) {
  for (CWnd* pWnd : windows)
    if (pWnd) pWnd->UpdateWindow();
}

}  // namespace

LRESULT CXYZView::OnUpdatePosition(WPARAM wParam, LPARAM) {
  CSmartLog_ log(m_iLogChannel, L"LdVm| CXYZView::OnUpdatePosition(nWndID = 0x%08x, wLine = %d)",
                 static_cast<unsigned>((wParam >> 16) & 0xFF), static_cast<int>(wParam & 0xFFFF));
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return 1;
  const CVolumeInfo& volume = ViewerGlobals().volume;
  const C3DVectorD voxelSize(volume.m_dVoxelSizeX, volume.m_dVoxelSizeY, volume.m_dVoxelSizeZ);
  const slicenav::CLineMove move = slicenav::MoveLine(WindowsOf(*this), GetAttitudeInUse(), voxelSize, wParam);
  if (!move.bKnown) return 1;
  if (move.bRefused) return 2;
  // Only this view is updated here; the 3D bit of the returned hint first has to pass
  // ApplyRavoRule.
  OnUpdate(nullptr, ApplyRavoRule(move.hint), nullptr);
  UpdateNow({m_pWndX, m_pWndY, m_pWndZ});
  return 1;
}

LRESULT CXYZView::OnUpdateDepth(WPARAM wParam, LPARAM lParam) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return 1;
  const int nID = static_cast<int>(wParam & 0xFFFF);
  // A zero hint means that there is nothing to show for this step, so neither this view nor the
  // splines are told.
  LPARAM hint = slicenav::StepDepth(WindowsOf(*this), GetAttitudeInUse(), nID, FloatOf(lParam));
  if (!hint) return 1;
  // In layout mode 3 on tab 0 the step is rendered in low quality.
  if (pDoc->GetCurrentLayoutTab() == 0 && pDoc->m_xyzImageData.GetLayoutMode() == 3) hint |= NavHint::LOWQUALITY;
  // In partial-slice mode the step changed the view's own attitude, which the spline listeners do
  // not follow, so they are left out. They get the hint before ApplyRavoRule, which concerns this
  // view's 3D window alone.
  if (!IsPartialSliceMode()) pDoc->m_splines.NotifyAll(nullptr, hint | NavHint::AXIAL, nullptr);
  OnUpdate(nullptr, ApplyRavoRule(hint), nullptr);
  UpdateNow({m_pWndX, m_pWndY, m_pWndZ});
  return 1;
}

LRESULT CXYZView::OnRenderFinalImage(WPARAM wParam, LPARAM lParam) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return 1;
  // In partial-slice mode no axial bit is offered, because the view's own attitude is the one in
  // use. The splines are notified below only if the resulting hint carries that bit.
  const LPARAM axial = IsPartialSliceMode() ? 0 : NavHint::AXIAL;
  const LPARAM hint = slicenav::FinalImageHint(WindowsOf(*this), static_cast<int>(wParam & 0xFFFF), lParam, axial);
  OnUpdate(nullptr, hint, nullptr);
  if (hint & NavHint::AXIAL) pDoc->m_splines.NotifyAll(nullptr, hint, nullptr);
  return 1;
}

LRESULT CXYZView::OnRotateSlice(WPARAM wParam, LPARAM lParam) {
  // The angle travels in lParam as a float and FloatOf reads it back; the log line prints the
  // integer as it arrived.
  const float angle = FloatOf(lParam);
  CSmartLog_ log(m_iLogChannel, L"nc68| CXYZView::OnRotateSlice(wpWndID = %d, lpAngle = %d)",
                 static_cast<int>(wParam), static_cast<int>(lParam));
  if (!GetSellanDoc()) return 1;
  if (!slicenav::RotateSlice(GetAttitudeInUse(), static_cast<int>(wParam), angle)) return 1;
  // The cube has to follow the turned attitude before the hint is settled, because whether it
  // could be placed decides about the 3D image.
  const BOOL bSynced = SyncPartialSliceCube(TRUE);
  LPARAM hint = NavHint::LOWQUALITY | NavHint::RENDER | NavHint::X | NavHint::Y | NavHint::Z | NavHint::RAVO;
  // In partial-slice mode the 3D image is asked for only if the cube really moved; a locked or
  // missing cube leaves it as it was. Outside the mode the usual rule applies.
  hint = IsPartialSliceMode() ? (bSynced ? hint : hint & ~NavHint::RAVO) : ApplyRavoRule(hint);
  OnUpdate(nullptr, hint, nullptr);
  return 1;
}

LRESULT CXYZView::OnUpdateZoomLevel(WPARAM wParam, LPARAM lParam) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return 1;
  // lParam is the zoom amount. A non-zero wParam gives a low-quality render of this view only;
  // zero gives a full-quality one, which outside partial-slice mode also goes to the splines.
  if (!slicenav::Zoom(GetAttitudeInUse(), static_cast<int>(lParam), wParam != 0)) return 1;
  LPARAM hint = NavHint::RENDER | NavHint::X | NavHint::Y | NavHint::Z;
  // Outside partial-slice mode the sync returns FALSE, so zooming there does not render the 3D
  // window again.
  if (SyncPartialSliceCube(TRUE)) hint |= NavHint::RAVO;
  if (wParam)
    hint |= NavHint::LOWQUALITY;
  else if (!IsPartialSliceMode())
    pDoc->m_splines.NotifyAll(nullptr, hint | NavHint::AXIAL, nullptr);
  OnUpdate(nullptr, hint, nullptr);
  return 1;
}

LRESULT CXYZView::OnNotifyImageAdded(WPARAM wParam, LPARAM) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return 1;
  const int nID = static_cast<int>(wParam & 0xFFFF);
  CPosBitmapWnd* pWnd = WindowsOf(*this).Of(nID);
  if (!pWnd) return 1;
  // The lines are placed again with each new image, since they are positioned relative to the
  // image the window now shows.
  slicenav::PlaceLines(pWnd, nID, GetAttitudeInUse(), pDoc->GetAttitude(1));
  pWnd->SetLineStyle(3, XYZSettings().eCursorViewStyle, TRUE);
  // The layout size depends on the Z window's image, so a pending fit waits for that window and is
  // then used up; images of X and Y leave it pending.
  if (pWnd == m_pWndZ && m_bFitPending) {
    m_bFitPending = FALSE;
    UpdateScrollSizes();
  }
  return 1;
}

// ---- partial-slice mode ----

void CXYZView::OpenPartialSliceCube(C3DObjectBase* pCube) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc) return;
  // Taken before m_attitude is overwritten below: a new cube is built around whatever the view
  // shows now, which may already be an open cube's attitude.
  CAttitude& inUse = GetAttitudeInUse();
  if (!pCube) {
    pCube = pDoc->m_cubes.CreateFromSlicePlane(inUse, pDoc->GetZoomFOVDiameterVx(), pDoc->GetVoxelSizeMM(),
                                               pDoc->GetCurrentStateXML(FALSE, FALSE, L"InternalState"));
    if (!pCube) return;
    pDoc->m_cubes.AddObject(pCube, TRUE, TRUE);
  }
  // Objects of other kinds end here, before the view's state has been touched.
  auto* pPlaced = dynamic_cast<IPartialSliceCubeObject*>(pCube);
  if (!pPlaced) return;
  const CAttitude& document = pDoc->GetAttitude(m_iAttitudeIndex);
  // This copy switches the mode on: IsPartialSliceMode looks only at the cuboid's length, and
  // there is no separate flag to keep in step.
  m_attitude = pPlaced->GetCubeAttitude();
  // The cube is remembered by uid, not by pointer, so a cube deleted meanwhile is simply not found
  // by SyncPartialSliceCube.
  m_attitude.uid = pCube->uid;
  // Equal limits pin the size of a locked cube: with a cuboid z of 200 both the minimum and the
  // maximum become 200.
  if (pCube->IsLocked()) m_attitude.dMinCuboidSize = m_attitude.dMaxCuboidSize = m_attitude.v3dcuboid.z;
  pDoc->SetZoomFOVDiameterVx(m_attitude.v3dcuboid.z);
  pDoc->SetToolMode(0, 0);
  // OnClosePartialSliceCube sets this flag again; the two places must stay paired.
  for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
    if (pWnd) pWnd->m_dwFlags &= ~WF_PARTIAL_SLICE_CUBES;
  // Posted, not sent, so the render starts after this function has returned and the panes below
  // have been laid out.
  PostMessage(WMU_RENDER_FINAL_IMAGE, 0, 0);
  // The flips decide which quadrant each window takes, so the panes move only if the cube's flips
  // differ from the document's.
  if (m_attitude.bXFlipped != document.bXFlipped || m_attitude.bZFlipped != document.bZFlipped) LayoutClient();
}

BOOL CXYZView::SyncPartialSliceCube(BOOL bRestore) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !IsPartialSliceMode()) return FALSE;
  C3DObjectBase* pCube = pDoc->m_cubes.FindByUID(m_attitude.uid);
  auto* pPlaced = dynamic_cast<IPartialSliceCubeObject*>(pCube);
  // The null test must come first: a uid that is not found gives a null cube, and the cast of null
  // is null as well.
  if (!pPlaced || pCube->IsLocked()) return FALSE;
  // The point of interest is swapped for the cube's volume centre while the cube is placed. With
  // bRestore the user's point comes back afterwards; without it the centre stays, which does no
  // harm on closing because the attitude is reset next.
  const C3DVectorD previous = m_attitude.v3dpoi;
  m_attitude.v3dpoi = pPlaced->GetCubeAttitude().v3dvolumeCenter;
  pPlaced->SetFromAttitude(m_attitude, m_attitude.v3dcuboid.z, pDoc->GetVoxelSizeMM());
  if (bRestore) m_attitude.v3dpoi = previous;
  return TRUE;
}

LRESULT CXYZView::OnClosePartialSliceCube(WPARAM, LPARAM lParam) {
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !IsPartialSliceMode()) return 1;
  const CAttitude& document = pDoc->GetAttitude(m_iAttitudeIndex);
  // Has to run before the reset below, since it works only while the mode is on and needs the
  // attitude's uid.
  SyncPartialSliceCube(FALSE);
  // Compared now because SetDefault overwrites the view's flips.
  const bool bFlipsDiffered = m_attitude.bXFlipped != document.bXFlipped || m_attitude.bZFlipped != document.bZFlipped;
  m_attitude.SetDefault();
  // The zero length is what ends the mode; from here on GetAttitudeInUse returns the document's
  // attitude.
  m_attitude.v3dcuboid = C3DVectorD(0, 0, 0);
  for (CPosBitmapWnd* pWnd : {m_pWndZ, m_pWndY, m_pWndX})
    if (pWnd) pWnd->m_dwFlags |= WF_PARTIAL_SLICE_CUBES;
  // Only a positive lParam asks for new images; otherwise the mode closes without rendering. The
  // posted message is handled after the layout below.
  if (lParam > 0) {
    PostMessage(WMU_RENDER_FINAL_IMAGE, 0, 0);
    // The arch-curve layout's views render again (RENDER, AXIAL, PANORAMA, XSECTION).
    if (CCurveData* pCurve = GetViewCurveData()) pCurve->NotifyViews(nullptr, 0x87, WPARAM(0));
    pDoc->UpdateAllViews(nullptr, UPDATE_CONTROLS, nullptr);
  }
  if (bFlipsDiffered) LayoutClient();
  return 1;
}

// ---- context menu ----

std::unique_ptr<CMenu> CXYZView::BuildContextMenu(CPoint point) {
  // When the object's menu was shown, the stored menu point and context window keep the values of
  // the previous menu.
  if (ShowObjectContextMenu(point)) return nullptr;
  // Kept in screen coordinates, because the implant command converts it later for whichever window
  // was hit.
  m_ptContextMenu = point;
  CSellanDoc* pDoc = GetSellanDoc();
  const bool bHU = pDoc && pDoc->m_hounsfieldUnits.bEnabled && pDoc->m_hounsfieldUnits.iReliability > 0;
  std::unique_ptr<CMenu> menu = MakeXYZContextMenu(bHU);
  menu->RemoveMenu(ID_NEW_PRESET, MF_BYCOMMAND);
  if (!pDoc || !CanOpenAnotherDataSet(*pDoc)) menu->RemoveMenu(ID_OPEN, MF_BYCOMMAND);
  const bool bStateName = pDoc && !pDoc->m_strQuickStateSaveName.empty();
  // Exactly one of the two state commands is removed: with a known quick-save name the plain save
  // stays, without one the save-as stays.
  menu->RemoveMenu(bStateName ? ID_SAVE_STATE_AS : ID_SAVE_STATE, MF_BYCOMMAND);
  m_iContextWindow = -1;
  // The index is the meaning of m_iContextWindow (0 Z, 1 Y, 2 X, 3 3D) and differs from the search
  // order. A slice window counts only while it holds an image; the 3D window only has to exist.
  const struct {
    CWnd* pWnd;
    bool bHolds;
    UINT nCopy;
    int index;
  } windows[] = {{m_pWndZ, HoldsImage(m_pWndZ), ID_COPY_Z, 0},
                 {m_pWndX, HoldsImage(m_pWndX), ID_COPY_X, 2},
                 {m_pWndY, HoldsImage(m_pWndY), ID_COPY_Y, 1},
                 {m_pRavoWnd, m_pRavoWnd != nullptr, ID_COPY_3D, 3}};
  for (const auto& w : windows) {
    // The first window hit wins and gets its Copy entry at the top. If none is hit, the index
    // stays -1 and the commands that depend on it do nothing.
    if (!w.bHolds || !ContainsScreenPoint(w.pWnd, point)) continue;
    menu->InsertMenu(0, w.nCopy, L"Copy");
    m_iContextWindow = w.index;
    break;
  }
  if (m_iContextWindow == 3) {
    menu->RemoveMenu(ID_THICKNESS_GALLERY, MF_BYCOMMAND);
    menu->RemoveMenu(ID_THICKNESS_CUSTOM, MF_BYCOMMAND);
  }
  const bool bCarve = pDoc && pDoc->m_pCarveList && pDoc->m_pCarveList->GetCount() > 0;
  if (m_iContextWindow != 3 || !bCarve) menu->RemoveMenu(ID_UNDO_CARVE, MF_BYCOMMAND);
  menu->RemoveMenu(ID_SAVE, MF_BYCOMMAND);
  const IFrameHostLink* pHost = pDoc ? pDoc->GetHostLink() : nullptr;
  if (!pHost || !pHost->IsStandAlone()) menu->RemoveMenu(ID_STATUS_BAR, MF_BYCOMMAND);
  for (int i = 0; i < menu->GetMenuItemCount(); ++i)
    if (const CMenu* pPopup = menu->GetSubMenu(i); pPopup && pPopup->GetMenuItemCount() == 0) {
      // Removing by position shifts the entries behind it, so the loop stops after the first empty
      // popup.
      menu->RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
      break;
    }
  return menu;
}

void CXYZView::OnContextMenu(CWnd*, CPoint point) {
  const std::unique_ptr<CMenu> menu = BuildContextMenu(point);
  if (!menu) return;
  // No choice returns 0 and sends nothing. Sending instead of posting runs the command while the
  // stored point and window still belong to this menu.
  if (const UINT nID = TrackObjectMenu(*menu, point)) SendMessage(WM_COMMAND, nID, 0);
}

// ---- commands ----

namespace {

// The thickness of the window under the menu (0 Z, 1 Y, 2 X).
double ContextThickness(const CXYZImageData& data, int iWindow) {
  // With linked thicknesses all three windows share the common value, which is also the Z window's
  // own; the Y and X values count only when unlinked.
  if (iWindow == 1 && !data.IsThicknessLinked()) return data.GetThicknessY();
  if (iWindow == 2 && !data.IsThicknessLinked()) return data.GetThicknessX();
  return data.GetThickness();
}

}  // namespace

// Each command goes through one of two helpers: command runs or claims it, update sets the state
// of its control. A helper returns FALSE for a notification code that is not its own, so the
// identifier then falls through to the range checks and finally to the base class.
BOOL CXYZView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  // Copies, saves and exports of the windows first (XYZViewOutput.cpp).
  if (RouteOutputCommand(nID, nCode, pExtra)) return TRUE;
  CSellanDoc* pDoc = GetSellanDoc();
  // A command of this view: run (or, with pExtra, only claimed).
  const auto command = [&](auto&& run) {
    if (nCode != CN_COMMAND) return FALSE;
    // With pExtra the caller only asks whether the command has a handler: the bool it points to is
    // set and nothing runs.
    if (pExtra)
      *static_cast<bool*>(pExtra) = true;
    else
      run();
    return TRUE;
  };
  const auto update = [&](auto&& run) {
    if (nCode != CN_UPDATE_COMMAND_UI || !pExtra) return FALSE;
    auto* pCmdUI = static_cast<CCmdUI*>(pExtra);
    // Ends the search for a handler, so that no later target changes the control's state again.
    pCmdUI->m_bContinueRouting = FALSE;
    run(pCmdUI);
    return TRUE;
  };
  const bool bSlices = m_pWndZ && m_pWndY && m_pWndX;
  switch (nID) {
    case ID_SAVE:
    case ID_EXPORT:
      if (command([&] {
            // The columns follow m_iContextWindow: Z, Y, X, 3D. With index 2, ID_SAVE becomes
            // 33215 and ID_EXPORT becomes 33208. Without a context window the command is claimed
            // but does nothing.
            static constexpr UINT kOutput[2][4] = {{ID_SAVE_Z, ID_SAVE_Y, ID_SAVE_X, ID_SAVE_3D},
                                                   {ID_EXPORT_Z, ID_EXPORT_Y, ID_EXPORT_X, ID_EXPORT_3D}};
            if (m_iContextWindow >= 0 && m_iContextWindow <= 3)
              SendOutputCommand(kOutput[nID == ID_SAVE ? 0 : 1][m_iContextWindow]);
          }))
        return TRUE;
      break;
    case ID_X_INVERT:
    case ID_Z_INVERT:
      if (command([&] {
            if (!pDoc) return;
            const bool bX = nID == ID_X_INVERT;
            // Both document attitudes are turned together so that their flips stay in step.
            for (int index : {1, 7}) {
              CAttitude& a = pDoc->GetAttitude(index);
              (bX ? a.bXFlipped : a.bZFlipped) = !(bX ? a.bXFlipped : a.bZFlipped);
            }
            // The flips choose the quadrants, so the panes move before the views are told to
            // render.
            if (bX ? m_pWndX != nullptr : m_pWndZ != nullptr) LayoutClient();
            pDoc->UpdateAllViews(nullptr, bX ? 0x8090 : 0x80C4, nullptr);
          }))
        return TRUE;
      break;
    case ID_MOVIE:
      if (command([&] {
            if (m_pRavoWnd && pDoc)
              pDoc->StartRavoMovie(m_pRavoWnd->BuildRenderRequest(pDoc->m_ravoImageData.iBinningHigh, true, false));
          }))
        return TRUE;
      break;
    case ID_RECONSTRUCT:
      if (command([&] {
            if (!pDoc) return;
            // A copy is handed over, so nothing done to it reaches the attitude in use.
            CAttitude copy = GetAttitudeInUse();
            pDoc->ReconstructVolume(copy.v3dpoi, copy);
          }))
        return TRUE;
      break;
    case ID_IMPLANT_GALLERY:
    case ID_IMPLANT_SELECT:
      if (command([&] {
            CSmartLog_ log(m_iLogChannel, L"8o18| CXYZView::OnGalleryImplantFavourites()");
            const std::wstring* pUid = nullptr;
            // The gallery needs a clicked favourite and stops without one; the plain select
            // command goes on with a null uid.
            if (nID == ID_IMPLANT_GALLERY && !(pUid = ClickedImplantUid(TakeClickedFavourite(), log))) return;
            // The cast gives the whole expression the common base type; the 3D and slice window
            // pointers would not convert to each other.
            CBitmapWnd* pWnd = m_iContextWindow == 3   ? static_cast<CBitmapWnd*>(m_pRavoWnd)
                               : m_iContextWindow == 0 ? m_pWndZ
                               : m_iContextWindow == 1 ? m_pWndY
                               : m_iContextWindow == 2 ? m_pWndX
                                                       : nullptr;
            if (!pWnd || !pDoc) return;
            CPoint point = m_ptContextMenu;
            pWnd->ScreenToClient(&point);
            const CAttitude& a = GetAttitudeInUse();
            pDoc->SetImplantAt(a.v3dup, a.v3dright, pWnd->ClientToVolume(point), pUid);
          }))
        return TRUE;
      break;
    case ID_THICKNESS_GALLERY:
    case ID_THICKNESS_CUSTOM:
      if (command([&] {
            // The 3D window (index 3) has no slice thickness, so it is excluded along with -1.
            if (!pDoc || m_iContextWindow < 0 || m_iContextWindow > 2) return;
            CXYZImageData& data = pDoc->m_xyzImageData;
            const double current = ContextThickness(data, m_iContextWindow);
            double value = current;
            const bool bChosen = nID == ID_THICKNESS_GALLERY
                                     ? ClickedMenuValue(*pDoc, ID_THICKNESS_GALLERY, value) != FALSE
                                     : AskCustomThickness(this, *pDoc, ID_THICKNESS_GALLERY, value) != FALSE;
            // A difference below 1e-6 counts as unchanged and saves a render: choosing the current
            // value again does nothing.
            if (!bChosen || std::fabs(value - current) < 1e-6) return;
            LPARAM hint = NavHint::RENDER | NavHint::X | NavHint::Y | NavHint::Z;
            // A linked value changes all three slices, so all are rendered; an unlinked one
            // renders only its own window.
            if (data.IsThicknessLinked()) {
              data.SetThickness(value);
            } else if (m_iContextWindow == 0) {
              data.SetThickness(value), hint = NavHint::RENDER | NavHint::Z;
            } else if (m_iContextWindow == 1) {
              data.SetThicknessY(value), hint = NavHint::RENDER | NavHint::Y;
            } else {
              data.SetThicknessX(value), hint = NavHint::RENDER | NavHint::X;
            }
            // The controls of all views are refreshed, but the new slices are requested for this
            // view only.
            pDoc->UpdateAllViews(nullptr, UPDATE_CONTROLS, nullptr);
            OnUpdate(nullptr, hint, nullptr);
          }))
        return TRUE;
      if (nID == ID_THICKNESS_GALLERY && update([&](CCmdUI* pCmdUI) {
            if (pDoc && m_iContextWindow >= 0 && m_iContextWindow <= 2)
              SelectMenuGalleryValue(*pDoc, pCmdUI, ContextThickness(pDoc->m_xyzImageData, m_iContextWindow));
            else
              pCmdUI->Enable(TRUE);
          }))
        return TRUE;
      break;
    case ID_COPY_ALL:
      // Only the enabling is handled here; the copy itself was already taken by
      // RouteOutputCommand.
      if (update([&](CCmdUI* pCmdUI) { pCmdUI->Enable(pDoc && pDoc->m_bVolumeLoaded && bSlices); })) return TRUE;
      break;
    default: break;
  }
  // The cuts belong to the 3D window and are passed on to it; without that window the command
  // still counts as handled.
  if (std::find(std::begin(ID_CUTS), std::end(ID_CUTS), nID) != std::end(ID_CUTS) &&
      command([&] {
        if (m_pRavoWnd) m_pRavoWnd->SendMessage(WM_COMMAND, nID, 0);
      }))
    return TRUE;
  // The range covers 33337 to 33341; 33339, for example, sets ruler position 2.
  if (nID >= ID_RULER_NONE && nID <= ID_RULER_NONE + 4) {
    if (command([&] {
          if (!pDoc) return;
          pDoc->m_xyzImageData.SetRulerPosition(static_cast<int>(nID - ID_RULER_NONE));
          pDoc->UpdateAllViews(nullptr, RULER | UPDATE_CONTROLS | NavHint::X | NavHint::Y | NavHint::Z, nullptr);
        }))
      return TRUE;
    if (update([&](CCmdUI* pCmdUI) {
          pCmdUI->Enable(bSlices);
          pCmdUI->SetCheck(pDoc && pDoc->m_xyzImageData.GetRulerPosition() == static_cast<int>(nID - ID_RULER_NONE));
        }))
      return TRUE;
  }
  if (((nID >= 33208 && nID <= 33212) || (nID >= ID_SAVE_X && nID <= ID_SAVE_ALL)) && update([&](CCmdUI* pCmdUI) {
        // All four windows must hold an image, even for the command that saves or exports just one
        // of them.
        pCmdUI->Enable(HoldsImage(m_pWndZ) && HoldsImage(m_pWndY) && HoldsImage(m_pWndX) && HoldsImage(m_pRavoWnd));
      }))
    return TRUE;
  return CBaseView::OnCmdMsg(nID, nCode, pExtra);
}

// ---- splitter ----

void CXYZView::OnLButtonDown(UINT nFlags, CPoint point) {
  CRect client;
  GetClientRect(&client);
  // A press away from the splitter belongs to the base class.
  if (m_Splitter.BeginDrag(*this, point, client) == CQuadSplitter::HIT_NONE) CBaseView::OnLButtonDown(nFlags, point);
}

void CXYZView::OnMouseMove(UINT nFlags, CPoint point) {
  CSmartLog_ log(m_iLogChannel, L"OqpE| CXYZView::OnMouseMove(0x%02x, (%5d,%5d))", nFlags, point.x, point.y);
  CRect client;
  GetClientRect(&client);
  // Without a running drag, or once the left button is no longer held, the mouse only changes the
  // cursor over the splitter.
  if (!m_Splitter.m_iDragMode || !(nFlags & MK_LBUTTON)) {
    m_Splitter.SetHitCursor(m_Splitter.HitTest(point, client));
    CBaseView::OnMouseMove(nFlags, point);
    return;
  }
  if (QGuiApplication::keyboardModifiers() & Qt::AltModifier) {
    // With Alt the whole composite is dragged out as a file instead; the splitter drag ends.
    m_Splitter.EndDrag(*this);
    CPoint screen = point;
    ClientToScreen(&screen);
    DragComposite(screen);
    return;
  }
  // The splitter position must change before the layout, which derives the panes from it; the
  // immediate update then keeps them under the pointer.
  m_Splitter.DragTo(point, client);
  LayoutPanes(client.Width(), client.Height());
  Invalidate(TRUE);
  UpdateWindow();
}

void CXYZView::OnLButtonUp(UINT nFlags, CPoint point) {
  // EndDrag returns false when no drag was running, and then the release goes to the base class.
  if (!m_Splitter.EndDrag(*this)) CBaseView::OnLButtonUp(nFlags, point);
}

void CXYZView::OnLButtonDblClk(UINT nFlags, CPoint point) {
  CRect client;
  GetClientRect(&client);
  double x = 0, y = 0;
  DefaultSplitPositions(x, y);
  // The defaults are computed before the hit is known; ResetAt applies them only when the splitter
  // was hit.
  if (m_Splitter.ResetAt(*this, point, client, x, y) == CQuadSplitter::HIT_NONE) {
    CBaseView::OnLButtonDblClk(nFlags, point);
    return;
  }
  LayoutPanes(client.Width(), client.Height());
  Invalidate(TRUE);
}

// 0, 0 stands for the centre and remains the answer without a document or for a volume that is not
// tomosynthesis. The tomosynthesis positions use the document's attitude even while a
// partial-slice cube is open.
void CXYZView::DefaultSplitPositions(double& x, double& y) const {
  x = y = 0;
  CSellanDoc* pDoc = GetSellanDoc();
  if (!pDoc || !ViewerGlobals().volume.m_bIsTomosynthesis) return;
  TomosynthesisLayoutPosition(pDoc->GetAttitude(m_iAttitudeIndex), x, y);
}
