// The slice views' context menus over the states that decide their items.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "viewer/slices/SliceContextMenus.h"

namespace slicemenutest {

// Builds the slice views' menus from a SliceMenuState and counts command ids in the result, so a
// missing item and a duplicated one both fail. The first three tests get their menus from the
// Build functions; the last also loads one unfiltered with LoadSliceMenu. Counting descends
// through nested popups and adds up their items; a popup entry itself is not compared with the id.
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

// Looks at popups below the given menu at any depth. The menu passed in is not judged itself: with
// no items it gives false.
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

// The values are positional, so reordering the fields of SliceMenuState would silently change what
// these rows mean. Expectations are computed from the state, so a new row joins both loops over
// this table.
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
    // The id that must be absent from this menu in every state.
    UINT save;
  };
  const Kind kinds[] = {{"axial 155", BuildAxialContextMenu, 33229}, {"panorama 157", BuildPanoramaContextMenu, 33232}};
  for (const Kind& kind : kinds)
    for (const MenuCase& c : kStates) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
      const std::unique_ptr<CMenu> pMenu = kind.build(c.state);
      // A null menu ends the whole test here, not just this state, which protects the dereferences
      // below.
      ASSERT_NE(pMenu, nullptr);
      EXPECT_EQ(CountId(*pMenu, kind.save), 0);
      EXPECT_EQ(CountId(*pMenu, 57603) + CountId(*pMenu, 33731), 1);
      // Together with the sum above, this also proves the other id absent: with L"quick", 33731
      // counts 1, leaving 0 for 57603.
      EXPECT_EQ(CountId(*pMenu, c.state.strQuickSave.empty() ? 57603 : 33731), 1);
      EXPECT_FALSE(HasEmptyPopup(*pMenu));
      EXPECT_EQ(CountId(*pMenu, 33647), 0);
      // Both flags are needed; the "open permitted only" row expects 0.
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
  // CountId cannot see a popup's own entry, so the popups are looked for by caption.
  for (const std::wstring& text : pMenu->GetItemTexts()) {
    EXPECT_NE(text, L"Add Implant");
    EXPECT_NE(text, L"Cross Sections");
  }
  // The counterpart with a curve shows that 33642 exists in this menu, so its zero above comes
  // from the state.
  state.bCurveValid = TRUE;
  EXPECT_EQ(CountId(*BuildPanoramaContextMenu(state), 33642), 1);
  EXPECT_EQ(LoadSliceMenu(154), nullptr);
}

TEST(SliceContextMenus, CrossSectionMenuFollowsTheCurrentTheCurveAndTheLayout) {
  for (const MenuCase& c : kStates) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<CMenu> pMenu = BuildCrossSectionContextMenu(c.state);
    ASSERT_NE(pMenu, nullptr);
    EXPECT_EQ(CountId(*pMenu, 33233), 0);
    EXPECT_EQ(CountId(*pMenu, c.state.strQuickSave.empty() ? 57603 : 33731), 1);
    EXPECT_EQ(CountId(*pMenu, 57603) + CountId(*pMenu, 33731), 1);
    EXPECT_EQ(CountId(*pMenu, 57601), c.state.bOpenPermitted && c.state.bAllowChangeRootFolder ? 1 : 0);
    EXPECT_EQ(CountId(*pMenu, 59393), c.state.bStandAlone ? 1 : 0);
  }
  // The items of the current cross-section and the strip's visible count.
  const UINT kCurveItems[] = {198, 218, 33634, 33635, 33637, 33639, 33643, 33642, 33630};
  // Rows three and four each drop one of curve and current, showing that the curve items need
  // both. Row two shows that the grid removes just the visible-count items.
  const struct {
    BOOL bCurve, bCurrent, bGrid;
    bool curveItems, visibleItems;
  } kCases[] = {{TRUE, TRUE, FALSE, true, true},
                {TRUE, TRUE, TRUE, true, false},
                {TRUE, FALSE, FALSE, false, false},
                {FALSE, TRUE, FALSE, false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "curve " << c.bCurve << " current " << c.bCurrent << " grid " << c.bGrid);
    SliceMenuState state;
    state.bCurveValid = c.bCurve;
    state.bCurrentValid = c.bCurrent;
    state.bGrid = c.bGrid;
    const std::unique_ptr<CMenu> pMenu = BuildCrossSectionContextMenu(state);
    for (UINT id : kCurveItems) EXPECT_EQ(CountId(*pMenu, id), c.curveItems ? 1 : 0) << id;
    for (UINT id : {33742u, 33744u}) EXPECT_EQ(CountId(*pMenu, id), c.visibleItems ? 1 : 0) << id;
    // These stay in all four layouts, so filtering must not take neighbouring items along.
    for (UINT id : {33017u, 57642u, 33234u, 33359u, 33629u, 33337u, 33341u}) EXPECT_EQ(CountId(*pMenu, id), 1) << id;
    EXPECT_FALSE(HasEmptyPopup(*pMenu));
  }
}

TEST(SliceContextMenus, IntervalAndDimensionsInTheAxialMenuWithoutCalibrationAndTheLineMenu) {
  SliceMenuState state;
  // Just this flag changes between the passes: calibrated expects 0 of each id, uncalibrated 1.
  for (const BOOL bHU : {TRUE, FALSE}) {
    state.bDensityCalibrated = bHU;
    const std::unique_ptr<CMenu> pMenu = BuildAxialContextMenu(state);
    for (UINT id : {33634u, 33635u, 33637u, 33639u}) EXPECT_EQ(CountId(*pMenu, id), bHU ? 0 : 1) << id;
  }
  const std::unique_ptr<CMenu> pLine = LoadSliceMenu(IDR_MID_SAGITTAL_LINE_MENU);
  ASSERT_NE(pLine, nullptr);
  ASSERT_NE(pLine->GetSubMenu(0), nullptr);
  EXPECT_EQ(pLine->GetMenuString(0), L"Popup");
  // Checked by position, so the order of the two items matters here, unlike in the counts.
  EXPECT_EQ(pLine->GetSubMenu(0)->GetMenuItemID(0), 33357u);
  EXPECT_EQ(pLine->GetSubMenu(0)->GetMenuItemID(1), 33740u);
}

}  // namespace slicemenutest
