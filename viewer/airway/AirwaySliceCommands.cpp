// The airway slice views' context menu and commands: thickness, inversion, ruler, implants and
// the reconstruction around the attitude.
#include <cmath>

#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/airway/AirwayContextMenu.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/slices/AxialView.h"
#include "viewer/xyz/XYZContextMenu.h"

// ---- context menu ----

int CAirwaySliceView::HitContextWindow(CPoint point) {
  // The second value is the context index that ContextWindow, the copy ids and the thickness
  // commands share: 0 for Z, 1 for Y, 2 for X. It is not the position in this array.
  const std::pair<CBitmapWnd*, int> windows[] = {{m_pWndZ, 0}, {m_pWndX, 2}, {m_pWndY, 1}};
  for (const auto& [pWnd, index] : windows) {
    // A window without an image is passed over, so the menu offers no Copy for it.
    if (!pWnd || !pWnd->GetWidget() || !pWnd->HasImage()) continue;
    CRect rect;
    // The menu point is in screen coordinates, and so is the rectangle GetWindowRect returns; no
    // conversion is needed.
    pWnd->GetWindowRect(&rect);
    if (rect.PtInRect(point)) return index;
  }
  // With -1 the menu gets no Copy item and the thickness commands return without doing anything.
  return -1;
}

CBitmapWnd* CAirwaySliceView::ContextWindow() const {
  switch (m_iContextWindow) {
    case 0: return m_pWndZ;
    case 1: return m_pWndY;
    case 2: return m_pWndX;
    default: return nullptr;
  }
}

// OnContextMenu calls this after the Copy item is inserted and before empty submenus are looked
// for, so an override can remove further items at that point.
void CAirwaySliceView::PruneContextMenu(CMenu& menu) { menu.RemoveMenu(ID_UNDO_CARVE, MF_BYCOMMAND); }

void CAirwaySliceView::OnContextMenu(CWnd*, CPoint point) {
  // An object under the pointer gets its own menu; the view's menu is built only when there was
  // none to show.
  if (ShowObjectContextMenu(point)) return;
  // Kept in screen coordinates for the implant commands, which convert it to the client
  // coordinates of the window that was hit.
  m_ptContextMenu = point;
  CSellanDoc* pDoc = Doc();
  if (!pDoc) return;
  AirwayMenuState state;
  state.bDensityCalibrated = pDoc->m_hounsfieldUnits.bEnabled && pDoc->m_hounsfieldUnits.iReliability >= 1;
  state.bOpenPermitted = CanOpenAnotherDataSet(*pDoc);
  state.bHasStateName = !pDoc->GetCurrentStatusUID().empty();
  std::unique_ptr<CMenu> pMenu = BuildAirwayContextMenu(state);
  if (!pMenu) return;
  // Set before the menu runs, because the Copy item below and the commands chosen from the menu
  // depend on it.
  m_iContextWindow = HitContextWindow(point);
  static const wchar_t* const copyTexts[] = {L"Copy", L"Copy", L"Copy", L"Copy"};
  // Ordered by context index (Z, Y, X, 3D), unlike the id order X, Y, Z, 3D that OnCmdMsg relies
  // on.
  static const UINT copyIds[] = {ID_COPY_Z, ID_COPY_Y, ID_COPY_X, ID_COPY_3D};
  if (m_iContextWindow >= 0) pMenu->InsertMenu(0, copyIds[m_iContextWindow], copyTexts[m_iContextWindow]);
  PruneContextMenu(*pMenu);
  pMenu->RemoveMenu(ID_SAVE, MF_BYCOMMAND);
  if (pDoc->IsHostLinkOpen()) pMenu->RemoveMenu(59393, MF_BYCOMMAND);
  // Runs after the removals, since they can leave a submenu with no items.
  RemoveFirstEmptyPopup(*pMenu);
  // SendMessage returns after the command has been handled, so the handler still sees this menu's
  // point and window. A result of 0 means nothing was chosen.
  if (const UINT nID = TrackObjectMenu(*pMenu, point)) SendMessage(WM_COMMAND, nID, 0);
}

// ---- commands ----

BOOL CAirwaySliceView::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  // The map is tried first, then the id ranges, then CBaseView. With CN_COMMAND a non-null pExtra
  // points to a bool: the caller only asks whether the command is handled, so it is set to true
  // and nothing runs. With CN_UPDATE_COMMAND_UI it points to the CCmdUI.
  static const plat::ui::CommandMap<CAirwaySliceView> map{
      {ID_X_INVERT, &CAirwaySliceView::OnXInvert},
      {ID_Z_INVERT, &CAirwaySliceView::OnZInvert},
      {ID_RECONSTRUCT, &CAirwaySliceView::OnReconstructVolume},
      {ID_THICKNESS_GALLERY, &CAirwaySliceView::OnThicknessGallery, &CAirwaySliceView::OnUpdateThicknessGallery},
      {ID_THICKNESS_CUSTOM, &CAirwaySliceView::OnThicknessCustom},
      {ID_IMPLANT_SELECT, &CAirwaySliceView::OnImplantSelect}};
  if (map.Route(*this, nID, nCode, pExtra)) return TRUE;
  // The range test and the lookup by nID - ID_COPY_X both need the four copy ids to be consecutive
  // in the order X, Y, Z, 3D; ID_COPY_Z gives offset 2 and so WND_Z.
  if ((nID >= ID_COPY_X && nID <= ID_COPY_3D) || nID == ID_SAVE || nID == ID_EXPORT) {
    if (nCode != CN_COMMAND) return CBaseView::OnCmdMsg(nID, nCode, pExtra);
    if (pExtra) {
      *static_cast<bool*>(pExtra) = true;
    } else if (nID == ID_SAVE || nID == ID_EXPORT) {
      OnFrameImageCommand(nID);
    } else {
      static const UINT copied[] = {WND_X, WND_Y, WND_Z, WND_RAVO};
      OnCopyWindow(copied[nID - ID_COPY_X]);
    }
    return TRUE;
  }
  if (nID == ID_IMPLANT_GALLERY && nCode == CN_COMMAND) {
    if (pExtra)
      *static_cast<bool*>(pExtra) = true;
    else
      OnGalleryImplantFavourites(TakeClickedFavourite());
    return TRUE;
  }
  // Five consecutive ids; the offset from ID_RULER_NONE, 0 to 4, is the ruler position itself.
  if (nID >= ID_RULER_NONE && nID <= ID_RULER_NONE + 4) {
    if (nCode == CN_COMMAND) {
      if (pExtra)
        *static_cast<bool*>(pExtra) = true;
      else
        OnRulerPosition(nID);
      return TRUE;
    }
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra) {
      OnUpdateRulerPosition(static_cast<CCmdUI*>(pExtra));
      return TRUE;
    }
  }
  // Only the state of the axis's own save and export items is decided here; their commands go on
  // to CBaseView.
  if ((nID == Axis().nSave || nID == Axis().nExport) && nCode == CN_UPDATE_COMMAND_UI && pExtra) {
    OnUpdateSaveExport(static_cast<CCmdUI*>(pExtra));
    return TRUE;
  }
  return CBaseView::OnCmdMsg(nID, nCode, pExtra);
}

void CAirwaySliceView::OnUpdateSaveExport(CCmdUI* pCmdUI) {
  const CPosBitmapWnd* pOwn = GetOwnWindow();
  pCmdUI->Enable(pOwn && pOwn->HasImage() ? TRUE : FALSE);
}

void CAirwaySliceView::OnXInvert() {
  CSellanDoc* pDoc = Doc();
  // Both attitudes are toggled, each from its own value, so if they differed before they still
  // differ afterwards.
  for (int index : {1, 7}) pDoc->GetAttitude(index).bXFlipped = !pDoc->GetAttitude(index).bXFlipped;
  if (m_pWndX) UpdateScrollLayout();
  pDoc->UpdateAllViews(nullptr, 0x8090, nullptr);
}

void CAirwaySliceView::OnZInvert() {
  CSellanDoc* pDoc = Doc();
  for (int index : {1, 7}) pDoc->GetAttitude(index).bZFlipped = !pDoc->GetAttitude(index).bZFlipped;
  if (m_pWndZ) UpdateScrollLayout();
  pDoc->UpdateAllViews(nullptr, 0x80C4, nullptr);
}

void CAirwaySliceView::OnRulerPosition(UINT nID) {
  CSellanDoc* pDoc = Doc();
  pDoc->m_xyzImageData.SetRulerPosition(static_cast<int>(nID - ID_RULER_NONE));
  pDoc->UpdateAllViews(nullptr, Axis().hintRuler, nullptr);
}

void CAirwaySliceView::OnUpdateRulerPosition(CCmdUI* pCmdUI) {
  // The ruler items are enabled only while all three slice windows exist. Without a document none
  // of them is checked.
  const BOOL bAll = m_pWndZ && m_pWndY && m_pWndX ? TRUE : FALSE;
  pCmdUI->Enable(bAll);
  pCmdUI->SetCheck(Doc() && pCmdUI->m_nID == ID_RULER_NONE + static_cast<UINT>(Doc()->m_xyzImageData.GetRulerPosition())
                       ? 1
                       : 0);
}

// ---- thickness ----

void CAirwaySliceView::SetContextThickness(double value) {
  // Only the slice indices 0 to 2 have a thickness; -1 and the 3D index stop here.
  if (m_iContextWindow < 0 || m_iContextWindow > 2) return;
  CSellanDoc* pDoc = Doc();
  CXYZImageData& data = pDoc->m_xyzImageData;
  const UINT nWnd = m_iContextWindow == 0 ? WND_Z : m_iContextWindow == 1 ? WND_Y : WND_X;
  // Choosing the value already in use causes no update of the views.
  if (std::fabs(value - ThicknessOf(nWnd)) < 1e-6) return;
  LPARAM h = 0xF0;
  // Linked thicknesses change together through one call and update all three slices with 0xF0.
  // Unlinked, just the clicked window changes: for Y from 0.5 to 1.0, SetThicknessY(1.0) is called
  // and h becomes 0xA0. SetThickness serves both the linked case and Z alone.
  if (data.IsThicknessLinked()) {
    data.SetThickness(value);
  } else if (nWnd == WND_Z) {
    data.SetThickness(value), h = 0xC0;
  } else if (nWnd == WND_Y) {
    data.SetThicknessY(value), h = 0xA0;
  } else {
    data.SetThicknessX(value), h = 0x90;
  }
  // The document's views get the general hint first; this view is then updated directly with the
  // hint for the slices that changed.
  pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);
  OnUpdate(nullptr, h, nullptr);
}

void CAirwaySliceView::OnThicknessGallery() {
  double value = 0;
  if (m_iContextWindow < 0 || m_iContextWindow > 2) return;
  if (ClickedMenuValue(*Doc(), ID_THICKNESS_GALLERY, value)) SetContextThickness(value);
}

void CAirwaySliceView::OnUpdateThicknessGallery(CCmdUI* pCmdUI) {
  // Without a slice under the menu or a document the gallery stays enabled, but no value is
  // marked.
  if (m_iContextWindow < 0 || m_iContextWindow > 2 || !Doc()) {
    pCmdUI->Enable(TRUE);
    return;
  }
  const UINT nWnd = m_iContextWindow == 0 ? WND_Z : m_iContextWindow == 1 ? WND_Y : WND_X;
  SelectMenuGalleryValue(*Doc(), pCmdUI, ThicknessOf(nWnd));
}

void CAirwaySliceView::OnThicknessCustom() {
  if (m_iContextWindow < 0 || m_iContextWindow > 2) return;
  const UINT nWnd = m_iContextWindow == 0 ? WND_Z : m_iContextWindow == 1 ? WND_Y : WND_X;
  // The current thickness goes in as the starting value and the user's entry comes back in the
  // same variable; it is applied only when the dialog is confirmed.
  double value = ThicknessOf(nWnd);
  if (AskCustomThickness(this, *Doc(), ID_THICKNESS_GALLERY, value)) SetContextThickness(value);
}

// ---- implants and reconstruction ----

void CAirwaySliceView::OnGalleryImplantFavourites(const CXTPControlGalleryItem* pItem) {
  CSmartLog_ log(m_iLogChannel, L"8o18| %ls::OnGalleryImplantFavourites()", Axis().lpszClass);
  const std::wstring* pUid = ClickedImplantUid(pItem, log);
  CBitmapWnd* pWnd = ContextWindow();
  if (!pUid || !pWnd) return;
  // A copy, because ScreenToClient overwrites its argument and m_ptContextMenu has to stay in
  // screen coordinates.
  CPoint point = m_ptContextMenu;
  pWnd->ScreenToClient(&point);
  const CAttitude& a = GetViewAttitude();
  // The click gives the position and the view's attitude the orientation, so the implant is placed
  // along the slices as they are currently turned.
  Doc()->SetImplantAt(a.v3dup, a.v3dright, pWnd->ClientToVolume(point), pUid);
}

void CAirwaySliceView::OnImplantSelect() {
  CBitmapWnd* pWnd = ContextWindow();
  if (!pWnd) return;
  CPoint point = m_ptContextMenu;
  pWnd->ScreenToClient(&point);
  const CAttitude& a = GetViewAttitude();
  // Same placement as for a favourite, but with no implant uid passed.
  Doc()->SetImplantAt(a.v3dup, a.v3dright, pWnd->ClientToVolume(point), nullptr);
}

void CAirwaySliceView::OnReconstructVolume() {
  // Works on a copy, so ReconstructVolume is not handed a reference to the view's own attitude or
  // point.
  CAttitude attitude = GetViewAttitude();
  Doc()->ReconstructVolume(attitude.v3dpoi, attitude);
}
