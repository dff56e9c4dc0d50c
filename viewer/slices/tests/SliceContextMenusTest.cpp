// The slice views' context menus over the states that decide their items.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "viewer/slices/SliceContextMenus.h"

namespace slicemenutest {

int CountId(const CMenu& menu, UINT id) {
  int n = 0;
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    if (const CMenu* pSub = menu.GetSubMenu(i))
      n += CountId(*pSub, id);
    else
      n += menu.GetMenuItemID(i) == id;
  }
  return n;
}

bool HasEmptyPopup(const CMenu& menu) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i)
    if (const CMenu* pSub = menu.GetSubMenu(i))
      if (pSub->GetMenuItemCount() == 0 || HasEmptyPopup(*pSub)) return true;
  return false;
}

struct MenuCase {
  const char* name;
  SliceMenuState state;
};

const MenuCase kStates[] = {
    {"plain", {}},
    {"calibrated, quick save", {TRUE, TRUE, FALSE, FALSE, L"quick", FALSE, TRUE}},
    {"open allowed, stand-alone", {FALSE, FALSE, TRUE, TRUE, L"", TRUE, TRUE}},
    {"open permitted only", {TRUE, TRUE, TRUE, FALSE, L"", FALSE, FALSE}},
    {"no curve, quick save", {FALSE, TRUE, FALSE, TRUE, L"q", TRUE, FALSE}},
};

TEST(SliceContextMenus, AxialAndPanoramaMenusOverTheStates) {
  struct Kind {
    const char* name;
    std::function<std::unique_ptr<CMenu>(const SliceMenuState&)> build;
    UINT save;
  };
  const Kind kinds[] = {{"axial 155", BuildAxialContextMenu, 33229}, {"panorama 157", BuildPanoramaContextMenu, 33232}};
  for (const Kind& kind : kinds)
    for (const MenuCase& c : kStates) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
      const std::unique_ptr<CMenu> pMenu = kind.build(c.state);
      ASSERT_NE(pMenu, nullptr);
      EXPECT_EQ(CountId(*pMenu, kind.save), 0);
      EXPECT_EQ(CountId(*pMenu, 57603) + CountId(*pMenu, 33731), 1);
      EXPECT_EQ(CountId(*pMenu, c.state.strQuickSave.empty() ? 57603 : 33731), 1);
      EXPECT_FALSE(HasEmptyPopup(*pMenu));
      EXPECT_EQ(CountId(*pMenu, 33647), 0);
      EXPECT_EQ(CountId(*pMenu, 57601), c.state.bOpenPermitted && c.state.bAllowChangeRootFolder ? 1 : 0);
      EXPECT_EQ(CountId(*pMenu, 59393), c.state.bStandAlone ? 1 : 0);
      EXPECT_EQ(CountId(*pMenu, 33357), c.state.bMidSagittalLine ? 1 : 0);
      EXPECT_EQ(CountId(*pMenu, 33256), c.state.bDensityCalibrated ? 1 : 0);
    }
}

TEST(SliceContextMenus, PanoramaWithoutACurveLosesItsCurveItemsAndTheirPopups) {
  SliceMenuState state;
  state.bCurveValid = FALSE;
  const std::unique_ptr<CMenu> pMenu = BuildPanoramaContextMenu(state);
  for (UINT id : {700u, 198u, 218u, 33634u, 33635u, 33637u, 33639u, 33643u, 33642u}) EXPECT_EQ(CountId(*pMenu, id), 0) << id;
  for (const std::wstring& text : pMenu->GetItemTexts()) {
    EXPECT_NE(text, L"Add Implant");
    EXPECT_NE(text, L"Cross Sections");
  }
  state.bCurveValid = TRUE;
  EXPECT_EQ(CountId(*BuildPanoramaContextMenu(state), 33642), 1);
  EXPECT_EQ(LoadSliceMenu(154), nullptr);
}

}  // namespace slicemenutest
