/*
 * Exercises a two-pane splitter: how panes are numbered, hidden, switched, searched, sized and
 * dragged. The fixture supplies an owner window, a document and a create context, and the test
 * bodies build their splitters on the stack from small view classes. View sets are indexed by pane
 * number, while pane ids follow the position on screen, so hiding a pane changes ids but not set
 * indexes. Most layout checks use a 406 x 306 window and a 6 pixel gap. Nested splitters live on
 * the heap and are deleted in TearDown, after the test's own splitters have gone out of scope.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <QWidget>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "viewer/shell/NullView.h"
#include "viewer/shell/ST_SplitterWnd.h"

namespace {

class SplitViewA : public CView {
  DECLARE_DYNCREATE(SplitViewA)
};
IMPLEMENT_DYNCREATE(SplitViewA, CView)

class SplitViewB : public SplitViewA {
  // Deriving from SplitViewA lets a search for SplitViewA also match this view, which the FindView
  // test relies on.
  DECLARE_DYNCREATE(SplitViewB)
};
IMPLEMENT_DYNCREATE(SplitViewB, SplitViewA)

class SplitViewC : public CView {
  DECLARE_DYNCREATE(SplitViewC)

 public:
  // Counts the calls, so a test can tell one initial update from none or from a repeated one.
  void OnInitialUpdate() override { ++initialUpdates; }
  int initialUpdates = 0;
};
IMPLEMENT_DYNCREATE(SplitViewC, CView)

// A view whose window cannot be made.
class SplitViewFailing : public CView {
  DECLARE_DYNCREATE(SplitViewFailing)

 public:
  // The -1 refuses the window after the view object has been constructed, the failure that AddView
  // has to report.
  int OnCreate() override { return -1; }
};
IMPLEMENT_DYNCREATE(SplitViewFailing, CView)

constexpr UINT kSplitPane00 = 59648;
// An id is the first pane's id plus 16 times the row plus the column: row 1 gives 59648 + 16 =
// 59664. Row 2 or column 2 lies outside the two visible positions and marks the hidden pane.
constexpr UINT kSplitPane01 = 59649;
constexpr UINT kSplitPane02 = 59650;
constexpr UINT kSplitPane10 = 59664;
constexpr UINT kSplitPane20 = 59680;

class SplitFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before a widget is made, so this comes before the owner
    // window.
    orvtest::QtApp();
    // A fatal failure here makes gtest skip the test body, so no test runs without an owner
    // window.
    ASSERT_TRUE(owner.Create(nullptr, RECT{0, 0, 406, 306}, 0, true));
  }
  void TearDown() override {
    // The tree's builder deletes the nested splitters.
    for (ST_SplitterWnd* p : nested) delete p;
  }
  // Returns its argument so that it can wrap a CreatePane call. The pointer is recorded before the
  // test asserts on it, so an early return still frees the splitter; a null entry is harmless to
  // delete.
  ST_SplitterWnd* Keep(ST_SplitterWnd* p) {
    nested.push_back(p);
    return p;
  }
  // Uses isHidden() because isVisible() would also be false when a parent window is not on screen.
  // A window without a widget counts as not visible.
  static bool Visible(CWnd* p) { return p->GetWidget() && !p->GetWidget()->isHidden(); }
  // Views A and B side by side (or stacked) in 406 x 306, the first column (row) given its sizes.
  void LayOut(ST_SplitterWnd& split, bool bHorizontal, UINT nID, int nFirst, int nMin) {
    split.CreateStaticPanes(&owner, RUNTIME_CLASS(SplitViewA), RUNTIME_CLASS(SplitViewB), &context, bHorizontal, nID);
    split.MoveWindow(RECT{0, 0, 406, 306});
    if (bHorizontal)
      split.SetColumnInfo(0, nFirst, nMin);
    else
      split.SetRowInfo(0, nFirst, nMin);
    // Applies the sizes set above. With nFirst 100 and side-by-side panes the second one starts at
    // x 106 and is 406 - 100 - 6 = 300 wide.
    split.RecalcLayout();
  }

  CWnd owner;
  CDocument document;
  // Holds a pointer to the fixture's document, which the created views then return from
  // GetDocument(). gtest builds a new fixture for each test, so nothing carries over between
  // tests.
  CCreateContext context{&document};
  std::vector<ST_SplitterWnd*> nested;
};

TEST_F(SplitFixture, PanesGetTheirRowAndColumnIdsAndNestedSplittersTheirPaneIds) {
  ST_SplitterWnd top(0);
  // The null second class leaves set 1 empty for CreatePane to fill later, yet the splitter
  // already counts two columns.
  ASSERT_TRUE(top.CreateStaticPanes(&owner, RUNTIME_CLASS(SplitViewA), nullptr, &context, true, 1234));
  EXPECT_EQ(top.GetDlgCtrlID(), 1234u);
  EXPECT_EQ(top.GetRowCount(), 1);
  EXPECT_EQ(top.GetColumnCount(), 2);
  ASSERT_EQ(top.m_views[0].size(), 1u);
  EXPECT_TRUE(top.m_views[1].empty());
  EXPECT_EQ(top.GetPaneID(top.m_views[0][0]), kSplitPane00);
  EXPECT_TRUE(top.m_views[0][0]->IsKindOf(RUNTIME_CLASS(SplitViewA)));
  // The views show the context's document.
  EXPECT_EQ(static_cast<CView*>(top.m_views[0][0])->GetDocument(), &document);

  // Fills the empty pane 1 with a stacked splitter. Pane ids are relative to the direct parent, so
  // the nested views start again at row 0, column 0.
  ST_SplitterWnd* pSub = Keep(top.CreatePane(1, RUNTIME_CLASS(SplitViewB), RUNTIME_CLASS(SplitViewC), &context, false));
  ASSERT_NE(pSub, nullptr);
  EXPECT_EQ(top.m_pSubSplitter[1], pSub);
  EXPECT_EQ(top.m_pSubSplitter[0], nullptr);
  EXPECT_EQ(pSub->m_nLevel, 1);
  EXPECT_FALSE(pSub->m_bHorizontal);
  EXPECT_EQ(top.GetPane(0, 1), pSub);
  EXPECT_EQ(pSub->GetParent(), &top);
  EXPECT_EQ(pSub->GetPaneID(pSub->m_views[0][0]), kSplitPane00);
  EXPECT_EQ(pSub->GetPaneID(pSub->m_views[1][0]), kSplitPane10);
  EXPECT_EQ(pSub->GetPane(1, 0), pSub->m_views[1][0]);

  // A vertical nested splitter in a vertical splitter's second pane is its row 1.
  ST_SplitterWnd* pSub2 = Keep(pSub->CreatePane(0, nullptr, RUNTIME_CLASS(SplitViewA), &context, true));
  // The level is one more than that of the splitter CreatePane was called on: 1 under top, 2 here.
  EXPECT_EQ(pSub2->m_nLevel, 2);
  EXPECT_EQ(pSub->GetPaneID(pSub2), kSplitPane00);
}

TEST_F(SplitFixture, TogglePaneHidesOnePaneAtATimeAndRenumbersThePanes) {
  struct ToggleStep {
    int pane;
    // The value TogglePane returns: the index of the hidden pane, or -1 when both are shown.
    int hiddenAfter;
    UINT id0;  // pane id of the view of set 0
    UINT id1;
    bool visible0;
    bool visible1;
  };
  struct ToggleCase {
    bool horizontal;
    // The steps run in order on one splitter, so each expectation depends on the toggles before
    // it.
    std::vector<ToggleStep> steps;
  };
  // In the horizontal case, hiding pane 0 moves its view to column 2 and the other view to column
  // 0. Toggling pane 1 then changes nothing, since one pane must stay shown; toggling pane 0 again
  // brings back columns 0 and 1.
  const ToggleCase cases[] = {
      {true,
       {{0, 0, kSplitPane02, kSplitPane00, false, true},
        {1, 0, kSplitPane02, kSplitPane00, false, true},  // the other pane is hidden: nothing
        {0, -1, kSplitPane00, kSplitPane01, true, true},
        {1, 1, kSplitPane00, kSplitPane02, true, false},
        {0, 1, kSplitPane00, kSplitPane02, true, false},
        {1, -1, kSplitPane00, kSplitPane01, true, true}}},
      {false,
       {{0, 0, kSplitPane20, kSplitPane00, false, true},
        {1, 0, kSplitPane20, kSplitPane00, false, true},
        {0, -1, kSplitPane00, kSplitPane10, true, true},
        {1, 1, kSplitPane00, kSplitPane20, true, false},
        {1, -1, kSplitPane00, kSplitPane10, true, true}}},
  };
  for (const ToggleCase& c : cases) {
    SCOPED_TRACE(c.horizontal ? "horizontal" : "vertical");
    ST_SplitterWnd split;
    split.CreateStaticPanes(&owner, RUNTIME_CLASS(SplitViewA), RUNTIME_CLASS(SplitViewB), &context, c.horizontal, 7);
    split.MoveWindow(RECT{0, 0, 406, 306});
    // The views are kept by pointer because their pane ids change with the toggles.
    CWnd* v0 = split.m_views[0][0];
    CWnd* v1 = split.m_views[1][0];
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const ToggleStep& s = c.steps[i];
      EXPECT_EQ(split.TogglePane(s.pane), s.hiddenAfter);
      EXPECT_EQ(split.GetPaneID(v0), s.id0);
      EXPECT_EQ(split.GetPaneID(v1), s.id1);
      EXPECT_EQ(Visible(v0), s.visible0);
      EXPECT_EQ(Visible(v1), s.visible1);
      EXPECT_EQ(split.IsPaneHidden(0), s.hiddenAfter == 0);
      EXPECT_EQ(split.IsPaneHidden(1), s.hiddenAfter == 1);
      // A hidden pane is taken out of the count, so the splitter reports one column or row until
      // it is shown again.
      EXPECT_EQ(c.horizontal ? split.GetColumnCount() : split.GetRowCount(), s.hiddenAfter == -1 ? 2 : 1);
      // The shown pane fills the splitter when the other is hidden.
      CWnd* pShown = s.hiddenAfter == 0 ? v1 : s.hiddenAfter == 1 ? v0 : nullptr;
      // With both panes shown there is no single filling pane, so the geometry check is skipped.
      if (pShown) {
        EXPECT_EQ(pShown->GetWidget()->geometry(), QRect(0, 0, 406, 306));
      }
    }
  }
}

TEST_F(SplitFixture, HidingThePaneOfTheActiveViewActivatesTheOtherPane) {
  for (const bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal);
    ST_SplitterWnd split;
    split.CreateStaticPanes(&owner, RUNTIME_CLASS(SplitViewA), RUNTIME_CLASS(SplitViewB), &context, horizontal, 7);
    CWnd* v0 = split.m_views[0][0];
    CWnd* v1 = split.m_views[1][0];
    split.SetActivePane(0, 0);
    split.TogglePane(1);  // not the active pane
    EXPECT_EQ(split.GetActivePane(), v0);
    // Shows pane 1 again first; while it is hidden, toggling pane 0 would do nothing.
    split.TogglePane(1);
    split.TogglePane(0);
    // Starting at -1 proves that GetActivePane writes both values, since the expected answers are
    // 0.
    int row = -1;
    int col = -1;
    EXPECT_EQ(split.GetActivePane(&row, &col), v1);
    // After the renumbering the other pane is at row 0, column 0.
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
  }
}

TEST_F(SplitFixture, AddViewHidesTheShownViewAndSwitchViewCyclesTheSet) {
  ST_SplitterWnd split;
  split.CreateStaticPanes(&owner, RUNTIME_CLASS(SplitViewA), RUNTIME_CLASS(SplitViewB), &context, true, 7);
  split.MoveWindow(RECT{0, 0, 406, 306});
  CWnd* a = split.m_views[0][0];
  CWnd* b = split.m_views[1][0];

  // A set of one: -1 shows the same view again.
  split.SwitchView(1, -1);
  EXPECT_EQ(split.GetCurrentViewIndex(1), 0);
  EXPECT_EQ(split.GetPaneID(b), kSplitPane01);
  EXPECT_TRUE(Visible(b));

  // The answer is the new view's index in its set: 1, after the view made by CreateStaticPanes.
  EXPECT_EQ(split.AddView(0, RUNTIME_CLASS(SplitViewC), &context), 1);
  ASSERT_EQ(split.m_views[0].size(), 2u);
  auto* c = static_cast<SplitViewC*>(split.m_views[0][1]);
  EXPECT_EQ(c->initialUpdates, 1);
  // A view that is in the set but not shown has id 0, which leaves the pane id to the shown one,
  // so GetPane(0, 0) finds the new view.
  EXPECT_EQ(split.GetPaneID(a), 0u);
  EXPECT_FALSE(Visible(a));
  EXPECT_EQ(split.GetPaneID(c), kSplitPane00);
  EXPECT_TRUE(Visible(c));
  EXPECT_EQ(split.GetCurrentViewIndex(0), 1);
  EXPECT_EQ(split.GetPane(0, 0), c);

  // Past the last view of the set: view 0.
  split.SwitchView(0, -1);
  EXPECT_EQ(split.GetCurrentViewIndex(0), 0);
  EXPECT_EQ(split.GetPaneID(a), kSplitPane00);
  EXPECT_EQ(split.GetPaneID(c), 0u);
  EXPECT_TRUE(Visible(a));
  EXPECT_FALSE(Visible(c));
  // A non-negative index picks that view directly instead of stepping to the next.
  split.SwitchView(0, 1);
  EXPECT_TRUE(Visible(c));
  EXPECT_EQ(split.GetPane(0, 0), c);
  // An index outside the set does nothing.
  split.SwitchView(0, 2);
  EXPECT_EQ(split.GetCurrentViewIndex(0), 1);

  // With pane 0 hidden, set 1 is shown at position 0.
  EXPECT_EQ(split.AddView(1, RUNTIME_CLASS(SplitViewA), &context), 1);
  CWnd* x = split.m_views[1][1];
  EXPECT_EQ(split.GetPaneID(x), kSplitPane01);
  split.TogglePane(0);
  EXPECT_EQ(split.GetPaneID(x), kSplitPane00);
  EXPECT_EQ(split.GetPaneID(c), kSplitPane02);
  // The first argument names the set, not the screen position: set 1 is switched although it now
  // stands in column 0.
  split.SwitchView(1, 0);
  EXPECT_EQ(split.GetPaneID(b), kSplitPane00);
  EXPECT_TRUE(Visible(b));
  EXPECT_EQ(split.GetPaneID(x), 0u);
  EXPECT_FALSE(Visible(x));
  // The view switched in takes the whole area at once, without a RecalcLayout call from the test.
  EXPECT_EQ(b->GetWidget()->geometry(), QRect(0, 0, 406, 306));
  // Showing pane 0 again puts its view back in column 0.
  split.TogglePane(0);
  EXPECT_EQ(split.GetPaneID(c), kSplitPane00);
  EXPECT_EQ(split.GetPaneID(b), kSplitPane01);
  EXPECT_TRUE(Visible(c));
}

TEST_F(SplitFixture, AddViewThatCannotBeMadeAnswersMinusOneAndKeepsThePane) {
  ST_SplitterWnd split;
  split.CreateStaticPanes(&owner, RUNTIME_CLASS(SplitViewA), RUNTIME_CLASS(SplitViewB), &context, false, 7);
  CWnd* b = split.m_views[1][0];
  EXPECT_EQ(split.AddView(1, RUNTIME_CLASS(SplitViewFailing), &context), -1);
  // The failed view must not stay in the set, or later indexes and cycling would count a view with
  // no window.
  EXPECT_EQ(split.m_views[1].size(), 1u);
  EXPECT_EQ(split.GetCurrentViewIndex(1), 0);
  EXPECT_EQ(split.GetPaneID(b), kSplitPane10);
  EXPECT_TRUE(Visible(b));
  // A class that is no window cannot be made either.
  EXPECT_EQ(split.AddView(1, RUNTIME_CLASS(CDocument), &context), -1);
  EXPECT_EQ(split.m_views[1].size(), 1u);
}

TEST_F(SplitFixture, FindViewSearchesSetZeroFirstAndMatchesDerivedClasses) {
  ST_SplitterWnd split;
  split.CreateStaticPanes(&owner, RUNTIME_CLASS(SplitViewC), RUNTIME_CLASS(SplitViewA), &context, true, 7);
  // Set 0 is now SplitViewC at index 0 and SplitViewB at index 1, so searching for SplitViewA
  // stops at the derived view before reaching the exact match in set 1.
  split.AddView(0, RUNTIME_CLASS(SplitViewB), &context);
  // Set 0 holds a SplitViewB (derived from SplitViewA); set 1 a SplitViewA.
  EXPECT_EQ(split.FindView(RUNTIME_CLASS(SplitViewA)), split.m_views[0][1]);
  EXPECT_EQ(split.FindView(RUNTIME_CLASS(SplitViewB)), split.m_views[0][1]);
  EXPECT_EQ(split.FindView(RUNTIME_CLASS(SplitViewC)), split.m_views[0][0]);
  EXPECT_EQ(split.FindView(RUNTIME_CLASS(CNullView)), nullptr);
}

TEST_F(SplitFixture, RestoreLayoutSizesTheWholeTreeButNotForOneOrLess) {
  ST_SplitterWnd top;
  top.CreateStaticPanes(&owner, nullptr, RUNTIME_CLASS(SplitViewA), &context, true, 7);
  ST_SplitterWnd* pSub = Keep(top.CreatePane(0, RUNTIME_CLASS(SplitViewB), RUNTIME_CLASS(CNullView), &context, false));
  top.MoveWindow(RECT{0, 0, 406, 306});
  top.SetColumnInfo(0, 120, 30);
  top.RecalcLayout();
  top.SaveSizes();
  EXPECT_EQ(top.m_nPaneSize[0], 120);
  EXPECT_EQ(top.m_nPaneMinSize[0], 30);
  // The second pane has no size set by the test; what is recorded is the width left over, 406 -
  // 120 - 6 = 280.
  EXPECT_EQ(top.m_nPaneSize[1], 406 - 120 - CXTPSplitterWnd::kSplitterGap);

  // Collects current size, minimum and both saved values for two panes of two splitters, 16
  // numbers in all, so one comparison shows whether anything in the tree moved.
  auto snapshot = [&] {
    std::vector<int> v;
    for (ST_SplitterWnd* s : {&top, pSub}) {
      int cur = 0;
      int min = 0;
      for (int i = 0; i < 2; ++i) {
        if (s->m_bHorizontal)
          s->GetColumnInfo(i, cur, min);
        else
          s->GetRowInfo(i, cur, min);
        v.insert(v.end(), {cur, min, s->m_nPaneSize[i], s->m_nPaneMinSize[i]});
      }
    }
    return v;
  };
  const std::vector<int> before = snapshot();
  // Values of 1 and 0 are ignored, so the saved sizes and the live layout stay as they were.
  top.RestoreLayout(1);
  top.RestoreLayout(0);
  EXPECT_EQ(snapshot(), before);

  // Goes down into the nested splitter too, and sets the saved size of both panes to 150 at each
  // level. Minimum sizes are kept, as the 30 below shows.
  top.RestoreLayout(150);
  for (ST_SplitterWnd* s : {&top, pSub}) {
    EXPECT_EQ(s->m_nPaneSize[0], 150);
    EXPECT_EQ(s->m_nPaneSize[1], 150);
  }
  int cur = 0;
  int min = 0;
  top.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 150);
  EXPECT_EQ(min, 30);
  pSub->GetRowInfo(0, cur, min);
  EXPECT_EQ(cur, 150);
  // The new size reaches the widget itself, not just the row record.
  EXPECT_EQ(pSub->m_views[0][0]->GetWidget()->height(), 150);
}

TEST_F(SplitFixture, SaveSizesKeepsTheRecordsOfASplitterWithAHiddenPane) {
  ST_SplitterWnd split;
  split.CreateStaticPanes(&owner, RUNTIME_CLASS(SplitViewA), RUNTIME_CLASS(SplitViewB), &context, false, 7);
  split.MoveWindow(RECT{0, 0, 406, 306});
  split.SetRowInfo(0, 100, 20);
  split.RecalcLayout();
  split.TogglePane(0);  // saves the sizes first
  EXPECT_EQ(split.m_nPaneSize[0], 100);
  EXPECT_EQ(split.m_nPaneMinSize[0], 20);
  // Stacked panes share the height, so the second one's record is 306 - 100 - 6 = 200.
  EXPECT_EQ(split.m_nPaneSize[1], 306 - 100 - CXTPSplitterWnd::kSplitterGap);
  // Changes the live row values while pane 0 is hidden. SaveSizes must not copy them, or the 100
  // and 20 needed to bring the pane back would be lost.
  split.SetRowInfo(0, 40, 5);
  split.SaveSizes();
  EXPECT_EQ(split.m_nPaneSize[0], 100);
  EXPECT_EQ(split.m_nPaneMinSize[0], 20);
}

TEST_F(SplitFixture, DraggingAGapSetsTheIdealSizeBeforeIt) {
  ST_SplitterWnd split;
  LayOut(split, true, 7, 100, 40);
  // The gap lies at x 100 to 105; grabbed 2 pixels into it.
  split.OnLButtonDown(MK_LBUTTON, CPoint(102, 50));
  // The grab offset is kept: 152 - 2 puts the gap at 150, so the second pane starts at 156 and is
  // 250 wide. The y change has no effect on a column gap.
  split.OnMouseMove(MK_LBUTTON, CPoint(152, 80));
  split.OnLButtonUp(0, CPoint(152, 80));
  int cur = 0;
  int min = 0;
  split.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 150);
  EXPECT_EQ(min, 40);
  EXPECT_EQ(split.m_views[1][0]->GetWidget()->geometry(), QRect(156, 0, 250, 306));
  // Dragged below the minimum the pane gets nothing and the other fills the rest.
  split.OnLButtonDown(MK_LBUTTON, CPoint(151, 50));
  // The gap now starts at 150, so the grab offset is 1 and the pane would become 31 - 1 = 30 wide.
  // That is under the minimum of 40, so it collapses to 0.
  split.OnMouseMove(MK_LBUTTON, CPoint(31, 50));
  split.OnLButtonUp(0, CPoint(31, 50));
  split.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 0);
  EXPECT_EQ(split.m_views[1][0]->GetWidget()->geometry(), QRect(6, 0, 400, 306));
  // A press away from the gap moves nothing.
  split.OnLButtonDown(MK_LBUTTON, CPoint(200, 50));
  split.OnMouseMove(MK_LBUTTON, CPoint(300, 50));
  split.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 0);
}


// Without full dragging a dragged gap moves a tracker line over the panes; the panes keep their
// places until the release, which resizes them once. The flat look has no pane borders.
TEST_F(SplitFixture, TrackerLineDragResizesThePanesOnRelease) {
  ST_SplitterWnd split;
  LayOut(split, true, 7, 100, 40);
  EXPECT_TRUE(split.IsFullDrag());
  EXPECT_TRUE(split.IsBorderShown());
  // Switches off full dragging and the borders together, both of which are on by default.
  split.SetFlatLook();
  EXPECT_EQ(split.GetTheme(), 0);
  EXPECT_FALSE(split.IsFullDrag());
  EXPECT_FALSE(split.IsBorderShown());
  QWidget* w = split.GetWidget();
  QWidget* right = split.m_views[1][0]->GetWidget();
  const QRect before = right->geometry();
  ASSERT_EQ(before, QRect(106, 0, 300, 306));
  // Sends the mouse through Qt to the widget rather than calling the handlers directly, so the
  // event translation is tested as well.
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(102, 50));
  QTest::mouseMove(w, QPoint(130, 60));
  QTest::mouseMove(w, QPoint(152, 80));
  // CRect holds edges where QRect below holds a width: left 150 and right 156 are the same 6 pixel
  // line.
  EXPECT_EQ(split.GetTrackerRect(), CRect(150, 0, 156, 306));
  auto* pTracker = w->findChild<QWidget*>(QStringLiteral("SplitterTracker"));
  ASSERT_TRUE(pTracker);
  // Asks about visibility relative to the splitter, so the answer does not depend on the splitter
  // being on screen.
  EXPECT_TRUE(pTracker->isVisibleTo(w));
  EXPECT_EQ(pTracker->geometry(), QRect(150, 0, 6, 306));
  EXPECT_EQ(right->geometry(), before) << "the panes wait for the release";
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(152, 80));
  EXPECT_FALSE(pTracker->isVisibleTo(w));
  // The release must clear the tracker as well as hide it; an empty rectangle means no drag is
  // under way.
  EXPECT_TRUE(split.GetTrackerRect().IsRectEmpty());
  int cur = 0, min = 0;
  split.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 150);
  EXPECT_EQ(right->geometry(), QRect(156, 0, 250, 306));
  // A row splitter tracks a horizontal line.
  ST_SplitterWnd rows;
  LayOut(rows, false, 8, 100, 10);
  rows.SetFlatLook();
  // The gap starts at y 100, so the grab offset is 1; moving to y 41 puts the line at 40 to 46
  // across the full width.
  QTest::mousePress(rows.GetWidget(), Qt::LeftButton, {}, QPoint(50, 101));
  QTest::mouseMove(rows.GetWidget(), QPoint(60, 41));
  EXPECT_EQ(rows.GetTrackerRect(), CRect(0, 40, 406, 46));
  QTest::mouseRelease(rows.GetWidget(), Qt::LeftButton, {}, QPoint(60, 41));
  rows.GetRowInfo(0, cur, min);
  EXPECT_EQ(cur, 40);
}

// Borders frame each pane with a 3D edge in the gap; the flat look paints the gap plain.
TEST_F(SplitFixture, BordersAreDrawnInTheGapUnlessSwitchedOff) {
  ST_SplitterWnd split;
  LayOut(split, true, 7, 100, 40);
  // Repaints before reading, so the samples reflect the border setting at the time of the call. It
  // takes the six gap pixels, x 100 to 105, at a height well inside the panes.
  const auto gapColumn = [&split] {
    split.OnEraseBkgnd(nullptr);
    const QImage& image = split.BackingImage();
    std::vector<QRgb> column;
    for (int x = 100; x < 106; ++x) column.push_back(image.pixel(x, 150));
    return column;
  };
  const std::vector<QRgb> framed = gapColumn();
  // Index 2 is x 102, inside the gap, and serves as the plain colour that the two edge pixels must
  // differ from.
  EXPECT_NE(framed.front(), framed[2]) << "the left pane's edge";
  EXPECT_NE(framed.back(), framed[2]) << "the right pane's edge";
  split.ShowBorder(FALSE);
  const std::vector<QRgb> plain = gapColumn();
  // All six pixels equal the first, so no edge is left on either side.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), plain[0]), 6);
}

}  // namespace
