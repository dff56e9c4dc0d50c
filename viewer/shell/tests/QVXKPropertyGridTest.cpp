/*
 * Checks that m_bAllowVerbSplitter decides whether the bar above the verbs can be hit, shows the
 * resize cursor and can be dragged, by running the same mouse steps with the flag on and off.
 */
#include "viewer/shell/QVXKPropertyGrid.h"

#include <gtest/gtest.h>

#include <QTest>

#include "platform/testsupport/QtTestApp.h"

namespace {

TEST(QVXKPropertyGridTest, VerbSplitterThatIsNotAllowedIsNothing) {
  orvtest::QtApp();
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow);
    CQVXKPropertyGrid grid;
    EXPECT_TRUE(grid.m_bAllowVerbSplitter);
    grid.m_bAllowVerbSplitter = allow;
    ASSERT_TRUE(grid.Create(nullptr, RECT{0, 0, 240, 320}, 3));
    grid.GetWidget()->show();
    grid.AddCategory(L"General", 1)->AddChildItem(new CXTPPropertyGridItem(L"Name", L"x"));
    grid.AddVerb(L"Reset", 0);
    const QRect bar = grid.GetVerbsSplitterRect();
    EXPECT_EQ(grid.HitTest(bar.center()), allow ? xtpGridHitVerbsSplitter : xtpGridHitError);
    // The help bar is never affected.
    EXPECT_EQ(grid.HitTest(grid.GetHelpSplitterRect().center()), xtpGridHitHelpSplitter);
    QTest::mouseMove(grid.GetWidget(), bar.center());
    EXPECT_EQ(grid.GetWidget()->cursor().shape() == Qt::SizeVerCursor, allow);
    const int before = grid.GetVerbsHeight();
    // Dragging the bar up by 25 pixels makes the verbs area 25 pixels taller when allowed;
    // otherwise the same press, move and release must leave the height as it was.
    QTest::mousePress(grid.GetWidget(), Qt::LeftButton, {}, bar.center());
    QTest::mouseMove(grid.GetWidget(), bar.center() - QPoint(0, 25));
    QTest::mouseRelease(grid.GetWidget(), Qt::LeftButton, {}, bar.center() - QPoint(0, 25));
    EXPECT_EQ(grid.GetVerbsHeight(), allow ? before + 25 : before);
  }
}

}  // namespace
