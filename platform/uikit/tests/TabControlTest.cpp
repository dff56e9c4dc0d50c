#include <gtest/gtest.h>

#include <QPalette>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "platform/uikit/ImageList.h"
#include "platform/uikit/ResourceArt.h"
#include "platform/uikit/TabControl.h"
#include "platform/uikit/tests/UikitTestApp.h"

namespace {

// A tab control with three pages and a log of its notifications.
class TabControlFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    uikittest::App();
    ASSERT_TRUE(tabs.Create(nullptr, RECT{0, 0, 400, 300}, 185));
    tabs.SetNotifyHandler([this](int code) -> LRESULT {
      log.push_back(code == TCN_SELCHANGING ? "changing" : code == TCN_SELCHANGE ? "change" : "?");
      return code == TCN_SELCHANGING && veto ? 1 : 0;
    });
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(pages[i].Create(&tabs, RECT{0, 0, 10, 10}, 0xE900 + i));
      tabs.InsertItem(i, L"Page" + std::to_wstring(i), &pages[i], i);
    }
  }
  bool PageShown(int i) const { return !pages[i].GetWidget()->isHidden(); }
  void Click(int i) { QTest::mouseClick(tabs.GetItemButton(i), Qt::LeftButton); }

  CXTPTabControl tabs;
  CWnd pages[3];
  std::vector<std::string> log;
  bool veto = false;
};

TEST_F(TabControlFixture, FirstItemIsSelectedAndAClickSwitchesPagesWithNotifications) {
  // Only the first insertion selected an item (while nothing was selected).
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "change"}));
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_TRUE(PageShown(0));
  EXPECT_FALSE(PageShown(1));
  log.clear();

  Click(2);
  EXPECT_EQ(tabs.GetCurSel(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "change"}));
  EXPECT_FALSE(PageShown(0));
  EXPECT_TRUE(PageShown(2));
  EXPECT_TRUE(tabs.GetItemButton(2)->isChecked());
  EXPECT_FALSE(tabs.GetItemButton(0)->isChecked());
  // The page fills the area below the strip.
  const CRect area = tabs.GetPageRect();
  EXPECT_GT(area.top, 0);
  EXPECT_EQ(pages[2].GetWidget()->geometry(),
            QRect(area.left, area.top, area.right - area.left, area.bottom - area.top));

  // Selecting the selected item again does nothing; a click on it does not uncheck it.
  log.clear();
  EXPECT_TRUE(tabs.SetCurSel(2));
  Click(2);
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(tabs.GetItemButton(2)->isChecked());
  EXPECT_FALSE(tabs.SetCurSel(3));
  EXPECT_FALSE(tabs.SetCurSel(-1));
}

TEST_F(TabControlFixture, HidingTheSelectedItemKeepsItSelectedSilently) {
  tabs.SetCurSel(1);
  log.clear();
  tabs.GetItem(1)->SetVisible(FALSE);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_TRUE(tabs.GetItem(1)->IsSelected());
  EXPECT_TRUE(PageShown(1));
  EXPECT_FALSE(PageShown(0));
  EXPECT_TRUE(tabs.GetItemButton(1)->isHidden());
  EXPECT_TRUE(log.empty());
  // Showing it again changes nothing either.
  tabs.GetItem(1)->SetVisible(TRUE);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_TRUE(log.empty());
}

TEST_F(TabControlFixture, DisabledItemCannotBeSelectedByMouseButByProgram) {
  tabs.GetItem(2)->SetEnabled(FALSE);
  log.clear();
  Click(2);
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(tabs.GetItemButton(2)->isChecked());
  EXPECT_TRUE(tabs.SetCurSel(2));
  EXPECT_EQ(tabs.GetCurSel(), 2);
  // Disabling the selected item keeps it selected.
  log.clear();
  tabs.GetItem(2)->SetEnabled(FALSE);
  EXPECT_EQ(tabs.GetCurSel(), 2);
  EXPECT_TRUE(log.empty());
}

// The tabs follow a theme change of the control: every tab takes the new colours, and the selected
// tab's caption shows the new text colour while the control is disabled; another tab shows the
// theme's disabled colour.
TEST_F(TabControlFixture, TabsFollowAThemeChangeAndTheSelectedCaptionKeepsTheTextColour) {
  tabs.SetCurSel(1);
  for (const QColor text : {QColor(Qt::red), QColor(Qt::darkGreen)}) {
    SCOPED_TRACE(text.name().toStdString());
    QPalette theme = tabs.GetWidget()->palette();
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text}) {
      theme.setColor(QPalette::Active, role, text);
      theme.setColor(QPalette::Inactive, role, text);
      theme.setColor(QPalette::Disabled, role, Qt::gray);
    }
    theme.setColor(QPalette::Button, QColor(text).lighter(180));
    tabs.GetWidget()->setPalette(theme);
    tabs.GetWidget()->setEnabled(false);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      const QPalette shown = tabs.GetItemButton(i)->palette();
      EXPECT_EQ(shown.color(QPalette::Active, QPalette::ButtonText), text);
      EXPECT_EQ(shown.color(QPalette::Active, QPalette::Button), QColor(text).lighter(180));
      EXPECT_EQ(shown.color(QPalette::Disabled, QPalette::ButtonText), i == 1 ? text : QColor(Qt::gray));
    }
    tabs.GetWidget()->setEnabled(true);
  }
  // The selection moving takes the own colours along.
  tabs.SetCurSel(2);
  EXPECT_EQ(tabs.GetItemButton(1)->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(Qt::gray));
  EXPECT_EQ(tabs.GetItemButton(2)->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor(Qt::darkGreen));
}

TEST_F(TabControlFixture, VetoedChangeKeepsSelectionAndPages) {
  veto = true;
  log.clear();
  Click(1);
  EXPECT_EQ(log, (std::vector<std::string>{"changing"}));
  EXPECT_EQ(tabs.GetCurSel(), 0);
  EXPECT_TRUE(PageShown(0));
  EXPECT_FALSE(PageShown(1));
  EXPECT_FALSE(tabs.GetItemButton(1)->isChecked());
}

TEST_F(TabControlFixture, InsertingBeforeTheSelectionShiftsIndexes) {
  tabs.SetCurSel(1);
  CWnd extra;
  ASSERT_TRUE(extra.Create(&tabs, RECT{0, 0, 10, 10}, 0xE903));
  log.clear();
  tabs.InsertItem(0, L"First", &extra);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(tabs.GetCurSel(), 2);  // the same item, one place further
  EXPECT_EQ(tabs.GetItem(2)->GetHandle(), &pages[1]);
  EXPECT_TRUE(extra.GetWidget()->isHidden());
  for (int i = 0; i < tabs.GetItemCount(); ++i) EXPECT_EQ(tabs.GetItem(i)->GetIndex(), i);
}

}  // namespace

namespace {

TEST_F(TabControlFixture, ImagesFromTheLayoutStripWithMagentaTransparent) {
  CImageList list;
  ASSERT_TRUE(list.Create(16, 16, ILC_COLOR24 | ILC_MASK, 4, 0));
  ASSERT_EQ(list.Add(uikit::LoadResourceBitmap(438), RGB(255, 0, 255)), 0);
  ASSERT_EQ(list.GetImageCount(), 4);
  tabs.SetImageList(list);
  // Page 2 shows image 2 of the strip.
  const QImage shown = tabs.GetItemButton(2)->icon().pixmap(16, 16).toImage();
  ASSERT_EQ(shown.size(), QSize(16, 16));
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);    // magenta
  EXPECT_EQ(qAlpha(shown.pixel(1, 1)), 255);  // the tile's frame
  EXPECT_EQ(shown.pixel(4, 4), list.GetImage(2).pixel(4, 4));
  EXPECT_NE(list.GetImage(2).pixel(4, 4), list.GetImage(1).pixel(4, 4));
  tabs.GetItem(2)->SetImageIndex(7);  // beyond the list: no icon
  EXPECT_TRUE(tabs.GetItemButton(2)->icon().isNull());
}

}  // namespace
