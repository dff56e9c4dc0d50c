// The tree control: insert positions, the depth-first walk both ways, the selected list with the
// descendants' selection, and the double click reported to the owner.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "platform/ui/widgets/TreeCtrl.h"
#include "platform/ui/widgets/tests/WidgetsTestApp.h"

namespace {

// Keeps the notification codes and the text of the selected item as it was when each arrived;
// reading the selection after the event would not show whether it changed in time.
struct Owner : CWnd {
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) {
      codes.push_back(HIWORD(wParam));
      selectedAtNotify = tree ? tree->GetItemText(tree->GetSelectedItem()) : L"";
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  // Set only after the tree is created; a command that comes earlier records an empty text.
  CTreeCtrl* tree = nullptr;
  std::vector<UINT> codes;
  std::wstring selectedAtNotify;
};

// Joins the item texts in walk order, so one string shows both order and completeness. The walk
// ends at the null handle.
std::wstring Walk(const CTreeCtrl& tree, bool bForward) {
  std::wstring s;
  for (HTREEITEM h = bForward ? tree.GetRootItem() : tree.GetLastItem(); h;
       h = bForward ? tree.GetNextItem(h) : tree.GetPrevItem(h))
    s += tree.GetItemText(h);
  return s;
}

// Each test starts with a fresh five-item tree whose walk reads "abdec". The owner window is
// created first because it is the tree's parent.
class TreeCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    widgetstest::App();
    ASSERT_TRUE(owner.Create(nullptr, RECT{0, 0, 200, 200}));
    ASSERT_TRUE(tree.Create(TVS_HASBUTTONS, RECT{0, 0, 200, 200}, &owner, 77));
    owner.tree = &tree;
    // a(b(d, e), c) with d inserted first and b before e: the insert positions matter.
    a = tree.InsertItem(L"a", 0, 1);
    c = tree.InsertItem(L"c", 0, 1);
    // c already stands at the root when b goes under a, so the order of insertion differs from the
    // order of the walk.
    b = tree.InsertItem(L"b", 0, 1, a, TVI_FIRST);
    e = tree.InsertItem(L"e", 0, 1, b);
    // e is already there; TVI_FIRST puts d before it.
    d = tree.InsertItem(L"d", 0, 1, b, TVI_FIRST);
  }
  Owner owner;
  CTreeCtrl tree;
  HTREEITEM a{}, b{}, c{}, d{}, e{};
};

TEST_F(TreeCtrlTest, WalksDepthFirstBothWays) {
  EXPECT_EQ(Walk(tree, true), L"abdec");
  // Backwards starts at the last item of the walk, c, and gives the exact reverse, so a parent
  // comes after its children.
  EXPECT_EQ(Walk(tree, false), L"cedba");
  EXPECT_EQ(tree.GetParentItem(d), b);
  EXPECT_EQ(tree.GetParentItem(a), nullptr);
  EXPECT_EQ(tree.GetCount(), 5);
  // f becomes the next root item after a, but the walk first finishes everything below a, which
  // puts f behind e and before c.
  HTREEITEM f = tree.InsertItem(L"f", 0, 1, TVI_ROOT, a);  // after a sibling
  EXPECT_EQ(Walk(tree, true), L"abdefc");
  EXPECT_TRUE(tree.ItemHasChildren(b));
  EXPECT_FALSE(tree.ItemHasChildren(f));
  // Deleting b takes its children d and e with it, so "abdefc" becomes "afc".
  EXPECT_TRUE(tree.DeleteItem(b));
  EXPECT_EQ(Walk(tree, true), L"afc");
  EXPECT_TRUE(tree.DeleteAllItems());
  EXPECT_EQ(tree.GetRootItem(), nullptr);
  EXPECT_EQ(tree.GetLastItem(), nullptr);
}

TEST_F(TreeCtrlTest, ItemValuesKeepAllSixtyFourBits) {
  // All bits set, and then the top bit with a few low ones, would both change if the value passed
  // through 32 bits. An item whose data was never set reads 0.
  tree.SetItemData(d, ~std::uint64_t{0});
  tree.SetItemData(e, std::uint64_t{1} << 63 | 5);
  EXPECT_EQ(tree.GetItemData(d), ~std::uint64_t{0});
  EXPECT_EQ(tree.GetItemData(e), std::uint64_t{1} << 63 | 5);
  EXPECT_EQ(tree.GetItemData(a), 0u);
  int image = -1, selected = -1;
  ASSERT_TRUE(tree.GetItemImage(b, image, selected));
  EXPECT_EQ(image, 0);
  EXPECT_EQ(selected, 1);
}

TEST_F(TreeCtrlTest, SelectedListInWalkOrderWithDescendants) {
  tree.EnableMultiSelect(TRUE);
  tree.SetItemSelected(c, TRUE);
  tree.SetItemSelected(b, TRUE);
  std::vector<HTREEITEM> selected = tree.GetSelectedList();
  // c was selected first, yet b leads: the list follows the walk, not the order of selection.
  EXPECT_EQ(selected, (std::vector<HTREEITEM>{b, c}));
  // This reaches all descendants, not just direct children: b, d and e. c is there only because it
  // was selected before.
  tree.SelectChildren(a);
  EXPECT_EQ(tree.GetSelectedList(), (std::vector<HTREEITEM>{b, d, e, c})) << "a itself stays unselected";
  // Clearing works the same way: d and e go, while b itself keeps its selection.
  tree.SelectChildren(b, FALSE);
  EXPECT_EQ(tree.GetSelectedList(), (std::vector<HTREEITEM>{b, c}));
  tree.SelectItem(d);
  EXPECT_EQ(tree.GetSelectedItem(), d);
  EXPECT_EQ(tree.GetSelectedList(), (std::vector<HTREEITEM>{d})) << "selecting an item makes it the only one";
}

TEST_F(TreeCtrlTest, DoubleClickSelectsTheItemAndTellsTheOwner) {
  // Selecting a first makes the check meaningful, since the owner must already see c when the
  // double click is reported.
  tree.SelectItem(a);
  // The Qt signal is emitted directly, so no mouse position is needed. The single code expected
  // also shows that SelectItem from code sent the owner no command.
  emit tree.GetTree()->itemDoubleClicked(c, 0);
  ASSERT_EQ(owner.codes, std::vector<UINT>{TVN_DBLCLK});
  EXPECT_EQ(owner.selectedAtNotify, L"c");
}

}  // namespace
