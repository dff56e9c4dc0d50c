/*
 * Fits the XYZ view's context menu to the airway views by removing commands by id, and prunes
 * empty pop-ups one at a time through a recursive search.
 */
#include "viewer/airway/AirwayContextMenu.h"

#include "viewer/xyz/XYZContextMenu.h"

std::unique_ptr<CMenu> BuildAirwayContextMenu(const AirwayMenuState& state) {
  std::unique_ptr<CMenu> pMenu = MakeXYZContextMenu(state.bDensityCalibrated != FALSE);
  // What no airway view offers, and the data-set items of the state.
  for (UINT nID : {33647u, 33642u, 33643u}) pMenu->RemoveMenu(nID, MF_BYCOMMAND);
  if (!state.bOpenPermitted) pMenu->RemoveMenu(57601, MF_BYCOMMAND);
  // Of the two save items exactly one is removed, so the menu never offers both.
  pMenu->RemoveMenu(state.bHasStateName ? 57603 : 33731, MF_BYCOMMAND);
  return pMenu;
}

// Stops after one removal, as positions shift with it. Repeat until it returns false: a pop-up
// whose last item was itself an empty pop-up is found only by the next call.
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
