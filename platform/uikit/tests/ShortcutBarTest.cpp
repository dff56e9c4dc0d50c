#include "platform/uikit/ShortcutBar.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include "platform/testsupport/QtTestApp.h"

namespace {

// A bar with one pane of three items (heights 40, 50, 60) and a second category.
class ShortcutBarFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    ASSERT_TRUE(bar.Create(nullptr, RECT{0, 0, 200, 500}, 100));
    ASSERT_TRUE(pane.Create(L"Pane", &bar));
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(views[i].Create(&pane, RECT{0, 0, 10, 10}, 1000 + i));
      items[i] = pane.AddItem(L"Item " + std::to_wstring(i), &views[i], 40 + 10 * i);
    }
    ASSERT_TRUE(other.Create(&bar, RECT{0, 0, 10, 10}, 2000));
    bar.AddItem(266, &pane);
    bar.AddItem(431, &other);
    bar.GetWidget()->show();
  }
  int ViewTop(int i) const { return views[i].GetWidget()->geometry().top(); }
  bool ViewShown(int i) const { return !views[i].GetWidget()->isHidden(); }

  CXTPShortcutBar bar;
  CXTPShortcutBarPane pane;
  CWnd views[3];
  CXTPShortcutBarPaneItem* items[3] = {};
  CWnd other;
};

TEST_F(ShortcutBarFixture, PaneStacksCaptionsMarginsAndExpandedWindows) {
  const int caption = bar.GetPaintManager()->m_nPaneItemCaptionHeight;
  const int paneCaption = pane.GetCaptionRect().height();
  ASSERT_GT(paneCaption, 0);
  // Pane caption, then per item: 5 above, caption, window, 5 below.
  EXPECT_EQ(ViewTop(0), paneCaption + 5 + caption);
  EXPECT_EQ(ViewTop(1), ViewTop(0) + 40 + 5 + 5 + caption);
  EXPECT_EQ(views[2].GetWidget()->height(), 60);
  items[0]->SetExpanded(false);
  EXPECT_FALSE(ViewShown(0));
  EXPECT_EQ(ViewTop(1), paneCaption + 5 + caption + 5 + 5 + caption);
  pane.SetIndent(0, 0);
  pane.ShowCaption(false);
  items[1]->ShowCaption(false);
  EXPECT_EQ(ViewTop(1), caption);
  EXPECT_EQ(ViewTop(2), caption + 50 + caption);
}

TEST_F(ShortcutBarFixture, ClickOnCaptionTogglesOnlyExpandableItems) {
  bar.SelectItem(bar.FindItem(266));
  const QRect rc1 = items[1]->GetCaptionRect();
  QTest::mouseClick(pane.GetWidget(), Qt::LeftButton, {}, rc1.center());
  EXPECT_FALSE(items[1]->IsExpanded());
  EXPECT_FALSE(ViewShown(1));
  QTest::mouseClick(pane.GetWidget(), Qt::LeftButton, {}, items[1]->GetCaptionRect().center());
  EXPECT_TRUE(items[1]->IsExpanded());
  items[2]->SetExpandable(false);
  QTest::mouseClick(pane.GetWidget(), Qt::LeftButton, {}, items[2]->GetCaptionRect().center());
  EXPECT_TRUE(items[2]->IsExpanded());
  // A click inside an item's window is not a caption click.
  EXPECT_EQ(pane.HitTestCaption(QPoint(5, ViewTop(0) + 3)), nullptr);
}

TEST_F(ShortcutBarFixture, CategoryButtonsSelectShowTheirWindowAndTrackHotAndPressed) {
  EXPECT_EQ(bar.GetSelectedItem(), bar.FindItem(266));
  EXPECT_EQ(bar.GetItem(0)->GetCaption(), L"");  // no text registered for the id in this program
  EXPECT_TRUE(pane.IsWindowVisible());
  EXPECT_FALSE(other.IsWindowVisible());
  CXTPShortcutBarItem* data = bar.FindItem(431);
  const QPoint at = data->GetItemRect().center();
  QTest::mouseMove(bar.GetWidget(), at);
  EXPECT_EQ(bar.GetHotItem(), data);
  QTest::mousePress(bar.GetWidget(), Qt::LeftButton, {}, at);
  EXPECT_TRUE(data->IsPressed());
  QTest::mouseRelease(bar.GetWidget(), Qt::LeftButton, {}, at);
  EXPECT_EQ(bar.GetPressedItem(), nullptr);
  EXPECT_EQ(bar.GetSelectedItem(), data);
  EXPECT_TRUE(other.IsWindowVisible());
  EXPECT_FALSE(pane.IsWindowVisible());
  // A release away from the pressed button selects nothing.
  const QPoint main = bar.FindItem(266)->GetItemRect().center();
  QTest::mousePress(bar.GetWidget(), Qt::LeftButton, {}, main);
  QTest::mouseRelease(bar.GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(bar.GetSelectedItem(), data);
  EXPECT_TRUE(bar.RemoveItem(431));
  EXPECT_EQ(bar.GetSelectedItem(), bar.FindItem(266));
  EXPECT_FALSE(bar.RemoveItem(431));
}

// Items taller than the pane: a scroll bar at the right narrows them, and a wheel turned over an
// item's window (which leaves it unhandled) scrolls until the last window is in view, no further.
TEST_F(ShortcutBarFixture, ItemsThatDoNotFitScrollWithTheBarAndTheWheel) {
  QScrollBar* scroll = pane.GetScrollBar();
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->isVisible());
  EXPECT_EQ(views[2].GetWidget()->width(), pane.GetWidget()->width());
  bar.MoveWindow(CRect(0, 0, 200, 200));
  const int height = pane.GetWidget()->height();
  ASSERT_LT(height, ViewTop(2) + 60);
  ASSERT_TRUE(scroll->isVisible());
  EXPECT_EQ(views[0].GetWidget()->width(), pane.GetWidget()->width() - scroll->width());
  EXPECT_EQ(scroll->geometry().right(), pane.GetWidget()->width() - 1);
  const int top0 = ViewTop(0), top2 = ViewTop(2);
  QWidget* over = views[0].GetWidget();
  const auto turn = [&](int delta) {
    const QPoint at(5, 5);
    QWheelEvent wheel(QPointF(at), QPointF(over->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(over, &wheel);
  };
  turn(-120);
  EXPECT_LT(ViewTop(0), top0);
  EXPECT_EQ(top0 - ViewTop(0), top2 - ViewTop(2));
  EXPECT_EQ(scroll->value(), pane.GetScrollPos());
  for (int i = 0; i < 20; ++i) turn(-120);
  // The last window and its bottom margin end at the pane's bottom.
  EXPECT_EQ(ViewTop(2) + 60 + 5, height);
  EXPECT_EQ(pane.GetScrollPos(), scroll->maximum());
  // The captions follow: a click on the scrolled caption toggles its item.
  QTest::mouseClick(pane.GetWidget(), Qt::LeftButton, {}, items[2]->GetCaptionRect().center());
  EXPECT_FALSE(items[2]->IsExpanded());
  items[2]->SetExpanded(true);
  for (int i = 0; i < 20; ++i) turn(120);
  EXPECT_EQ(ViewTop(0), top0);
  // Room enough again: no bar, nothing scrolled.
  bar.MoveWindow(CRect(0, 0, 200, 500));
  EXPECT_FALSE(scroll->isVisible());
  EXPECT_EQ(pane.GetScrollPos(), 0);
  EXPECT_EQ(views[2].GetWidget()->width(), pane.GetWidget()->width());
}

// A pane that asks for it gives its last item the room the other items leave: more or less than
// its own height, down to four caption heights; below that the pane scrolls.
TEST_F(ShortcutBarFixture, LastItemTakesTheRoomTheOthersLeave) {
  items[2]->SetHeight(120);
  EXPECT_EQ(views[2].GetWidget()->height(), 120);
  pane.SetLastItemFillsPane(true);
  const auto fills = [&] { return ViewTop(2) + views[2].GetWidget()->height() + 5 == pane.GetWidget()->height(); };
  EXPECT_TRUE(fills());
  EXPECT_GT(views[2].GetWidget()->height(), 120);
  EXPECT_EQ(views[0].GetWidget()->height(), 40);
  EXPECT_EQ(views[1].GetWidget()->height(), 50);
  // Collapsed, it leaves the others as they are.
  items[2]->SetExpanded(false);
  EXPECT_EQ(views[1].GetWidget()->height(), 50);
  items[2]->SetExpanded(true);
  // The bar's height for a given room below the other items.
  const int others = ViewTop(2) + 5;
  const int frame = 500 - pane.GetWidget()->height();
  const int least = 4 * bar.GetPaintManager()->m_nPaneItemCaptionHeight;
  ASSERT_LT(least, 100);
  // Less room than its own height: it shrinks, and nothing scrolls.
  bar.MoveWindow(CRect(0, 0, 200, frame + others + 100));
  EXPECT_EQ(views[2].GetWidget()->height(), 100);
  EXPECT_TRUE(fills());
  EXPECT_FALSE(pane.GetScrollBar()->isVisible());
  // Not room for four caption heights: its own height, and the pane scrolls.
  bar.MoveWindow(CRect(0, 0, 200, frame + others + least - 1));
  EXPECT_EQ(views[2].GetWidget()->height(), 120);
  EXPECT_TRUE(pane.GetScrollBar()->isVisible());
}

// Four categories of 24-pixel rows on a bar 120 x 200, each with a large image (24 pixels) and a
// small one (16 pixels) of their own colours; the last has no small image.
class CollapsedRowFixture : public ::testing::Test {
 protected:
  static QImage Solid(int side, QColor colour) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
  }
  void SetUp() override {
    orvtest::QtApp();
    ASSERT_TRUE(bar.Create(nullptr, RECT{0, 0, 120, 200}, 100));
    bar.SetItemSize(24);
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(clients[i].Create(&bar, RECT{0, 0, 10, 10}, 1000 + i));
      items[i] = bar.AddItem(static_cast<UINT>(3000 + i), &clients[i]);
      CXTPShortcutBarIcon icon;
      icon.normal = Solid(24, QColor(200, 0, 10 * i));
      if (i < 3) icon.small = Solid(16, QColor(0, 200, 10 * i));
      items[i]->SetIcon(icon);
    }
    bar.GetWidget()->show();
  }
  QImage Shot() { return bar.GetWidget()->grab().toImage(); }
  // The colour at the point and the extent of that colour along the row through it.
  static std::pair<QColor, int> ColourRun(const QImage& shot, QPoint at) {
    const QRgb c = shot.pixel(at);
    int left = at.x(), right = at.x();
    while (left > 0 && shot.pixel(left - 1, at.y()) == c) --left;
    while (right + 1 < shot.width() && shot.pixel(right + 1, at.y()) == c) ++right;
    return {QColor(c), right - left + 1};
  }

  CXTPShortcutBar bar;
  CWnd clients[4];
  CXTPShortcutBarItem* items[4] = {};
};

TEST_F(CollapsedRowFixture, CategoriesThatDoNotFitMoveIntoTheCollapsedRowInTheirOrder) {
  // 200 - 2 frame - 7 gripper = 191 of room: four rows and a client of 95.
  EXPECT_TRUE(bar.GetCollapsedRowRect().isEmpty());
  for (CXTPShortcutBarItem* item : items) EXPECT_TRUE(item->IsExpanded());
  EXPECT_EQ(clients[0].GetWidget()->height(), 200 - 1 - 4 * 24 - 7 - 1);

  struct Case {
    int minClient;
    int rows;
  };
  // Room for rows = 191 - minimum; the collapsed row costs one row of it.
  for (const Case c : {Case{95, 4}, Case{96, 2}, Case{119, 2}, Case{120, 1}, Case{143, 1}, Case{144, 0},
                       Case{400, 0}}) {
    SCOPED_TRACE(c.minClient);
    bar.SetMinimumClientHeight(c.minClient);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(items[i]->IsExpanded(), i < c.rows) << i;
    const QRect row = bar.GetCollapsedRowRect();
    if (c.rows == 4) {
      EXPECT_TRUE(row.isEmpty());
      continue;
    }
    EXPECT_EQ(row, QRect(1, 200 - 1 - 24, 118, 24));
    // Right-aligned squares in category order; the rows sit above the collapsed row.
    for (int i = c.rows; i < 4; ++i) {
      const int x = 119 - (4 - i) * 24;
      EXPECT_EQ(items[i]->GetItemRect(), QRect(x, row.top(), 24, 24)) << i;
    }
    for (int i = 0; i < c.rows; ++i) EXPECT_EQ(items[i]->GetItemRect().bottom(), row.top() - 1 - (c.rows - 1 - i) * 24);
    EXPECT_EQ(clients[0].GetWidget()->geometry().bottom() + 1, row.top() - c.rows * 24 - 7);
  }

  // A click on a collapsed button selects its category; a narrow bar leaves no room for the first.
  QTest::mouseClick(bar.GetWidget(), Qt::LeftButton, {}, items[2]->GetItemRect().center());
  EXPECT_EQ(bar.GetSelectedItem(), items[2]);
  bar.MoveWindow(CRect(0, 0, 80, 200));
  EXPECT_TRUE(items[0]->GetItemRect().isEmpty());
  EXPECT_EQ(items[1]->GetItemRect().left(), 79 - 3 * 24);
  EXPECT_EQ(bar.HitTest(QPoint(2, 190)), nullptr);
}

TEST_F(CollapsedRowFixture, CollapsedButtonsAndShortRowsDrawTheSmallImage) {
  bar.SetMinimumClientHeight(120);  // a row for the first category; 1, 2, 3 collapsed
  QImage shot = Shot();
  // A row draws its large image at its left.
  const QRect row0 = items[0]->GetItemRect();
  EXPECT_EQ(ColourRun(shot, QPoint(row0.left() + 6 + 12, row0.center().y())),
            std::make_pair(QColor(200, 0, 0), 24));
  // Collapsed buttons draw their small image in the middle of the square, no caption or large image.
  for (int i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QRect rc = items[i]->GetItemRect();
    EXPECT_EQ(ColourRun(shot, QPoint(rc.left() + 12, rc.top() + 12)), std::make_pair(QColor(0, 200, 10 * i), 16));
    EXPECT_EQ(QColor(shot.pixel(rc.left() + 4 + 15, rc.top() + 4 + 15)), QColor(0, 200, 10 * i));
    EXPECT_NE(QColor(shot.pixel(rc.left() + 3, rc.top() + 12)), QColor(0, 200, 10 * i));
  }
  // Without a small image the large one is drawn at the small size.
  const QRect rc3 = items[3]->GetItemRect();
  EXPECT_EQ(ColourRun(shot, QPoint(rc3.left() + 12, rc3.top() + 12)), std::make_pair(QColor(200, 0, 30), 16));

  // Rows lower than the large image show the small one.
  bar.SetMinimumClientHeight(0);
  bar.SetItemSize(20);
  shot = Shot();
  ASSERT_TRUE(items[1]->IsExpanded());
  const QRect row1 = items[1]->GetItemRect();
  EXPECT_EQ(ColourRun(shot, QPoint(row1.left() + 6 + 8, row1.center().y())),
            std::make_pair(QColor(0, 200, 10), 16));
}

}  // namespace
