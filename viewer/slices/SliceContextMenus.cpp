// The slice views' context menus and their pruning.
#include "viewer/slices/SliceContextMenus.h"

#include <initializer_list>

namespace {

void AddFileItems(CMenu& menu) {
  CMenu* pFile = menu.AppendPopup(L"&File");
  pFile->AppendMenu(33647, L"&New...");
  pFile->AppendMenu(57601, L"&Open...");
  pFile->AppendMenu(57603, L"&Save...");
  pFile->AppendMenu(33731, L"&Save");
}

void AddThickness(CMenu& menu, UINT gallery, UINT custom) {
  CMenu* p = menu.AppendPopup(L"Thickness");
  p->AppendMenu(gallery, L"<<Thickness Gallery>>");
  p->AppendMenu(custom, L"Custom...");
}

// Gives the five choices the consecutive ids 33337 to 33341 in the order of the texts array, so
// the fourth, "&Top Left", gets 33337 + 3 = 33340. Reordering or inserting a text changes which
// command each label sends.
void AddRuler(CMenu& menu) {
  CMenu* p = menu.AppendPopup(L"Ruler Position");
  const wchar_t* texts[] = {L"&None", L"Bottom &Left", L"Bottom &Right", L"&Top Left", L"To&p Right"};
  for (UINT i = 0; i < 5; ++i) p->AppendMenu(33337 + i, texts[i]);
}

void AddImplant(CMenu& menu) {
  CMenu* p = menu.AppendPopup(L"Add Implant");
  p->AppendMenu(33643, L"<<Implant Favourites Gallery>>");
  p->AppendMenu(33642, L"Select...");
}

void AddView(CMenu& menu) {
  CMenu* p = menu.AppendPopup(L"&View");
  p->AppendMenu(59393, L"&Status bar");
}

// The interval and dimensions galleries of the cross-sections with their "Custom..." items.
void AddCrossSectionValues(CMenu& menu) {
  CMenu* pCross = menu.AppendPopup(L"Cross Sections");
  pCross->AppendMenu(33634, L"<<Interval Gallery>>");
  pCross->AppendMenu(33635, L"&Custom...");
  pCross->AppendMenu(33637, L"<<Dimensions Gallery>>");
  pCross->AppendMenu(33639, L"&Custom...");
}

// The two variants differ in one place: with bHU the menu offers the volume reconstruction,
// without it the cross-section values.
void FillAxial(CMenu& menu, bool bHU) {
  menu.AppendMenu(33016, L"Copy");
  menu.AppendMenu(33229, L"Save");
  menu.AppendMenu(33230, L"Export");
  menu.AppendMenu(33737, L"&Lock attitude");
  menu.AppendMenu(33357, L"Show Mid-sagittal Line");
  AddThickness(menu, 33625, 33626);
  AddRuler(menu);
  AddImplant(menu);
  if (bHU) menu.AppendMenu(33256, L"Reconstruct Vol&ume");
  if (!bHU) AddCrossSectionValues(menu);
  AddFileItems(menu);
  AddView(menu);
}

void FillCrossSection(CMenu& menu) {
  menu.AppendMenu(33017, L"Copy Selected");
  menu.AppendMenu(57642, L"Select All\tCtrl+A");
  menu.AppendMenu(33233, L"Save");
  menu.AppendMenu(33234, L"Export");
  CMenu* pVisible = menu.AppendPopup(L"Visible Cross Sections");
  pVisible->AppendMenu(33742, L"<<Visible Cross Section Gallery>>");
  pVisible->AppendMenu(33744, L"&Custom...");
  AddThickness(menu, 33629, 33630);
  AddCrossSectionValues(menu);
  menu.AppendMenu(33359, L"Flip Cross Sections Horizontally");
  CMenu* pColours = menu.AppendPopup(L"Colors");
  pColours->AppendMenu(198, L"Selection Color");
  pColours->AppendMenu(218, L"Current Cross Section Color");
  AddRuler(menu);
  AddImplant(menu);
  AddFileItems(menu);
  AddView(menu);
}

// Unlike the axial menu, the cross-section values are present in both variants; bHU only adds the
// reconstruction item.
void FillPanorama(CMenu& menu, bool bHU) {
  menu.AppendMenu(57634, L"Copy");
  menu.AppendMenu(33232, L"Save");
  menu.AppendMenu(33231, L"Export");
  menu.AppendMenu(33357, L"Show Mid-sagittal Line");
  AddThickness(menu, 33627, 33628);
  AddCrossSectionValues(menu);
  CMenu* pColours = menu.AppendPopup(L"Colors");
  pColours->AppendMenu(198, L"Selection Color");
  pColours->AppendMenu(218, L"Current Cross Section Color");
  // Nested one level deeper than the other popups, so when its single item is pruned, both this
  // popup and its parent depend on the recursion in RemoveEmptyPopups to disappear.
  CMenu* pOpacity = pColours->AppendPopup(L"Opacity");
  pOpacity->AppendMenu(700, L"0%");
  AddRuler(menu);
  AddImplant(menu);
  if (bHU) menu.AppendMenu(33256, L"Reconstruct Vol&ume");
  AddFileItems(menu);
  AddView(menu);
}

// Builds the whole two-variant menu, picks one variant and returns a copy of it, or null when
// LoadSliceMenu doesn't know the id or the variant is absent.
std::unique_ptr<CMenu> TakeSubMenu(UINT nID, const SliceMenuState& state) {
  std::unique_ptr<CMenu> pMenu = LoadSliceMenu(nID);
  // The positions follow the order in which LoadSliceMenu appends the variants: 0 is the HU one, 1
  // the "No HU" one. pSource points into pMenu, which is destroyed on return.
  const CMenu* pSource = pMenu ? pMenu->GetSubMenu(state.bDensityCalibrated ? 0 : 1) : nullptr;
  if (!pSource) return nullptr;
  auto pOut = std::make_unique<CMenu>();
  // A copy of the chosen sub-menu, so the caller owns just it.
  struct Copy {
    static void Run(const CMenu& from, CMenu& to) {
      // Only ids, texts and nesting are carried over, in order; any other item state set in the
      // Fill functions would be lost here.
      for (int i = 0; i < from.GetMenuItemCount(); ++i) {
        if (const CMenu* pSub = from.GetSubMenu(i))
          Run(*pSub, *to.AppendPopup(from.GetMenuString(i)));
        else
          to.AppendMenu(from.GetMenuItemID(i), from.GetMenuString(i));
      }
    }
  };
  Copy::Run(*pSource, *pOut);
  return pOut;
}

// Prunes what the three context menus share. It may leave popups empty, View for instance when not
// stand-alone, so the builders call RemoveEmptyPopups after it.
void RemoveCommon(CMenu& menu, const SliceMenuState& state) {
  menu.RemoveMenu(33647, MF_BYCOMMAND);
  if (!state.bMidSagittalLine) menu.RemoveMenu(33357, MF_BYCOMMAND);
  if (!(state.bOpenPermitted && state.bAllowChangeRootFolder)) menu.RemoveMenu(57601, MF_BYCOMMAND);
  // Exactly one of the two save items survives: "&Save..." when strQuickSave is empty, otherwise
  // the plain "&Save".
  menu.RemoveMenu(state.strQuickSave.empty() ? 33731 : 57603, MF_BYCOMMAND);
  if (!state.bStandAlone) menu.RemoveMenu(59393, MF_BYCOMMAND);
}

}  // namespace

// Returns the unpruned menu, owned by the caller, or null for an unknown id. The mid-sagittal line
// menu has a single popup; the other three have two, one per density variant.
std::unique_ptr<CMenu> LoadSliceMenu(UINT nIDResource) {
  if (nIDResource == IDR_MID_SAGITTAL_LINE_MENU) {
    auto pMenu = std::make_unique<CMenu>();
    CMenu* pPopup = pMenu->AppendPopup(L"Popup");
    pPopup->AppendMenu(33357, L"&Show");
    pPopup->AppendMenu(33740, L"&Lock");
    return pMenu;
  }
  const wchar_t* name = nIDResource == IDR_AXIAL_CONTEXT_MENU          ? L"Axial Context Menu"
                        : nIDResource == IDR_PANORAMA_CONTEXT_MENU     ? L"Panorama Context Menu"
                        : nIDResource == IDR_CROSS_SECTION_CONTEXT_MENU ? L"Cross-Section Context Menu"
                                                                       : nullptr;
  if (!name) return nullptr;
  auto pMenu = std::make_unique<CMenu>();
  // The HU variant must come first, because TakeSubMenu selects by position.
  for (bool bHU : {true, false}) {
    CMenu* pSub = pMenu->AppendPopup(bHU ? std::wstring(name) : std::wstring(name) + L" No HU");
    if (nIDResource == IDR_AXIAL_CONTEXT_MENU)
      FillAxial(*pSub, bHU);
    else if (nIDResource == IDR_PANORAMA_CONTEXT_MENU)
      FillPanorama(*pSub, bHU);
    else
      FillCrossSection(*pSub);
  }
  return pMenu;
}

// Works depth first, so a popup holding nothing but empty popups goes too: once 700, 198 and 218
// are removed from the panorama menu, Opacity is dropped first, which leaves Colors empty and
// drops it as well.
void RemoveEmptyPopups(CMenu& menu) {
  // Runs backwards so that removing position i doesn't shift the positions still to be visited.
  for (int i = menu.GetMenuItemCount() - 1; i >= 0; --i) {
    CMenu* pSub = menu.GetSubMenu(i);
    if (!pSub) continue;
    RemoveEmptyPopups(*pSub);
    if (pSub->GetMenuItemCount() == 0) menu.RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
  }
}

std::unique_ptr<CMenu> BuildAxialContextMenu(const SliceMenuState& state) {
  std::unique_ptr<CMenu> pMenu = TakeSubMenu(IDR_AXIAL_CONTEXT_MENU, state);
  if (!pMenu) return nullptr;
  RemoveCommon(*pMenu, state);
  pMenu->RemoveMenu(33229, MF_BYCOMMAND);
  RemoveEmptyPopups(*pMenu);
  return pMenu;
}

// Without a valid curve the Colors, Cross Sections and Add Implant popups lose all their items and
// vanish, while Thickness and Ruler Position stay.
std::unique_ptr<CMenu> BuildPanoramaContextMenu(const SliceMenuState& state) {
  std::unique_ptr<CMenu> pMenu = TakeSubMenu(IDR_PANORAMA_CONTEXT_MENU, state);
  if (!pMenu) return nullptr;
  RemoveCommon(*pMenu, state);
  if (!state.bCurveValid)
    for (UINT id : {700u, 198u, 218u, 33634u, 33635u, 33637u, 33639u, 33643u, 33642u}) pMenu->RemoveMenu(id, MF_BYCOMMAND);
  pMenu->RemoveMenu(33232, MF_BYCOMMAND);
  RemoveEmptyPopups(*pMenu);
  return pMenu;
}

std::unique_ptr<CMenu> BuildCrossSectionContextMenu(const SliceMenuState& state) {
  std::unique_ptr<CMenu> pMenu = TakeSubMenu(IDR_CROSS_SECTION_CONTEXT_MENU, state);
  if (!pMenu) return nullptr;
  RemoveCommon(*pMenu, state);
  // Needs both a current cross-section and a curve. Of the Thickness items only "Custom..."
  // (33630) is removed here, so that popup stays with its gallery. In grid mode with both valid,
  // just the Visible Cross Sections items go, and their popup with them.
  if (!state.bCurrentValid || !state.bCurveValid)
    for (UINT id : {198u, 218u, 33634u, 33635u, 33637u, 33639u, 33643u, 33642u, 33742u, 33630u, 33744u})
      pMenu->RemoveMenu(id, MF_BYCOMMAND);
  else if (state.bGrid)
    for (UINT id : {33742u, 33744u}) pMenu->RemoveMenu(id, MF_BYCOMMAND);
  pMenu->RemoveMenu(33233, MF_BYCOMMAND);
  RemoveEmptyPopups(*pMenu);
  return pMenu;
}
