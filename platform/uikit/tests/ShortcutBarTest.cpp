#include "platform/uikit/ShortcutBar.h"

#include <gtest/gtest.h>

#include <QTest>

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

}  // namespace
