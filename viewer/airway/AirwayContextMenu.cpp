#include "viewer/airway/AirwayContextMenu.h"

std::unique_ptr<CMenu> BuildAirwayContextMenu(const AirwayMenuState& state) {
  auto pMenu = std::make_unique<CMenu>();
  CMenu& menu = *pMenu;
  menu.AppendMenu(33226, L"Save");
  menu.AppendMenu(33227, L"Export");
  menu.AppendMenu(33262, L"Undo Last Carve");
  CMenu* pThickness = menu.AppendPopup(L"Thickness");
  pThickness->AppendMenu(33621, L"<<Thickness Gallery>>");
  pThickness->AppendMenu(33624, L"Custom...");
  CMenu* pRuler = menu.AppendPopup(L"Ruler Position");
  const wchar_t* rulers[] = {L"&None", L"Bottom &Left", L"Bottom &Right", L"&Top Left", L"To&p Right"};
  for (UINT i = 0; i < 5; ++i) pRuler->AppendMenu(33337 + i, rulers[i]);
  menu.AppendMenu(33144, L"&X Invert");
  menu.AppendMenu(33145, L"&Z Invert");
  CMenu* pImplant = menu.AppendPopup(L"Add Implant");
  pImplant->AppendMenu(33643, L"<<Implant Favourites Gallery>>");
  pImplant->AppendMenu(33642, L"Select...");
  if (state.bDensityCalibrated) menu.AppendMenu(33256, L"Reconstruct Vol&ume");
  CMenu* pFile = menu.AppendPopup(L"&File");
  pFile->AppendMenu(33647, L"&New...");
  pFile->AppendMenu(57601, L"&Open...\tCtrl+O");
  pFile->AppendMenu(57603, L"&Save...\tCtrl+Shift+S");
  pFile->AppendMenu(33731, L"&Save\tCtrl+S");
  CMenu* pView = menu.AppendPopup(L"&View");
  pView->AppendMenu(59393, L"&Status bar");
  // What no airway view offers, and the file items of the state.
  for (UINT nID : {33647u, 33642u, 33643u}) menu.RemoveMenu(nID, MF_BYCOMMAND);
  if (!state.bOpenPermitted) menu.RemoveMenu(57601, MF_BYCOMMAND);
  menu.RemoveMenu(state.bHasStateName ? 57603 : 33731, MF_BYCOMMAND);
  return pMenu;
}

bool RemoveFirstEmptyPopup(CMenu& menu) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    CMenu* pSub = menu.GetSubMenu(i);
    if (!pSub) continue;
    if (pSub->GetMenuItemCount() == 0) {
      menu.RemoveMenu(static_cast<UINT>(i), MF_BYPOSITION);
      return true;
    }
    if (RemoveFirstEmptyPopup(*pSub)) return true;
  }
  return false;
}
