#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/panels/controls/CheckEditListBox.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace fs = std::filesystem;

namespace {

class CheckListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    ASSERT_TRUE(host.Create(nullptr, RECT{0, 0, 220, 160}));
    ASSERT_TRUE(list.Create(LBS_NOTIFY | LBS_HASSTRINGS, RECT{0, 30, 200, 150}, &host, 1200));
    list.SetListEditStyle(L"VOI");
    list.Initialize();
    list.SetSwatchWidth(20);
    for (const wchar_t* text : {L"Bone", L"Soft tissue", L"Air"}) list.AddString(text);
    host.GetWidget()->show();
  }
  QWidget* Widget() { return list.GetWidget(); }
  QPoint Inside(int item, int x) {
    RECT rc;
    list.GetItemRect(item, &rc);
    return QPoint(rc.left + x, (rc.top + rc.bottom) / 2);
  }
  // Answers the next colour dialog with the colour (or cancels it).
  void AnswerColorDialog(std::optional<QColor> color) { orvtest::AnswerNextColorDialog(color); }
  ctltest::CHostWnd host;
  CCheckEditListBox list;
};

TEST_F(CheckListFixture, ClickOnTheCheckTogglesTwoStatesAndTellsTheOwner) {
  struct Case {
    int before;
    int after;
  };
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 0}}) {
    list.SetCheck(1, c.before);
    host.commands.clear();
    QTest::mouseClick(Widget(), Qt::LeftButton, {}, Inside(1, 5));
    EXPECT_EQ(list.GetCheck(1), c.after) << c.before;
    // The list's own click handling (selection) comes first, then one code 40.
    const std::vector<UINT> codes = host.Codes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), CLBN_CHKCHANGE), 1) << c.before;
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), CLBN_CHKCHANGE) << c.before;
  }
  EXPECT_EQ(list.GetCurSel(), 1);  // the click selects as well
  // A click on the text only selects; a disabled item's check stays.
  host.commands.clear();
  QTest::mouseClick(Widget(), Qt::LeftButton, {}, Inside(2, 150));
  EXPECT_EQ(list.GetCheck(2), 0);
  EXPECT_EQ(host.Codes(), std::vector<UINT>{LBN_SELCHANGE});
  list.Enable(0, FALSE);
  QTest::mouseClick(Widget(), Qt::LeftButton, {}, Inside(0, 5));
  EXPECT_EQ(list.GetCheck(0), 0);
  // Out-of-range indexes read 0 and change nothing.
  EXPECT_EQ(list.GetCheck(7), 0);
  list.SetCheck(7, 1);
  EXPECT_EQ(list.GetFirstColor(-1), 0u);
}

TEST_F(CheckListFixture, DoubleClickOnASwatchChangesItsColour) {
  // Regions: check 0..13, first swatch 14..35, second 36..57.
  list.SetFirstColor(0, RGB(1, 2, 3));
  AnswerColorDialog(QColor(10, 20, 30));
  QTest::mouseDClick(Widget(), Qt::LeftButton, {}, Inside(0, 20));
  EXPECT_EQ(list.GetFirstColor(0), RGB(10, 20, 30));
  EXPECT_EQ(host.Codes().back(), CLBN_CHKCHANGE);
  AnswerColorDialog(QColor(200, 0, 100));
  QTest::mouseDClick(Widget(), Qt::LeftButton, {}, Inside(0, 40));
  EXPECT_EQ(list.GetSecondColor(0), RGB(200, 0, 100));
  host.commands.clear();
  AnswerColorDialog(std::nullopt);
  QTest::mouseDClick(Widget(), Qt::LeftButton, {}, Inside(0, 40));
  EXPECT_EQ(list.GetSecondColor(0), RGB(200, 0, 100));
  for (UINT code : host.Codes()) EXPECT_NE(code, CLBN_CHKCHANGE);
}

TEST_F(CheckListFixture, ZeroWidthSwatchesStillOpenTheColourDialog) {
  list.SetSwatchWidth(0);  // check 0..13, first 14..15, second 16..17
  AnswerColorDialog(QColor(0, 255, 0));
  QTest::mouseDClick(Widget(), Qt::LeftButton, {}, Inside(1, 15));
  EXPECT_EQ(list.GetFirstColor(1), RGB(0, 255, 0));
  AnswerColorDialog(QColor(0, 0, 255));
  QTest::mouseDClick(Widget(), Qt::LeftButton, {}, Inside(1, 17));
  EXPECT_EQ(list.GetSecondColor(1), RGB(0, 0, 255));
}

TEST_F(CheckListFixture, RenamingAndMovingKeepChecksAndColours) {
  list.SetCheck(0, 1);
  list.SetFirstColor(0, RGB(9, 9, 9));
  list.SetSecondColor(0, RGB(8, 8, 8));
  list.SetItemData(0, 77);
  // Rename through the in-place editor (a double click on the text).
  QTest::mouseDClick(Widget(), Qt::LeftButton, {}, Inside(0, 150));
  ASSERT_NE(list.GetEditor(), nullptr);
  EXPECT_GE(list.GetEditor()->x(), 14 + 2 * 22);  // the editor starts after the swatches
  list.GetEditor()->selectAll();
  QTest::keyClicks(list.GetEditor(), "Enamel");
  host.commands.clear();
  QTest::keyClick(list.GetEditor(), Qt::Key_Return);
  EXPECT_EQ(host.Codes(), std::vector<UINT>{LBN_XTP_LABELEDITEND});
  std::wstring text;
  list.GetText(0, text);
  EXPECT_EQ(text, L"Enamel");
  // Move it down twice; at the end it stays and the owner still hears of it.
  list.SetCurSel(0);
  host.commands.clear();
  for (int i = 0; i < 3; ++i) list.GetToolbar().GetButton(XTP_IDC_LBOX_DOWN)->Click();
  EXPECT_EQ(host.Codes(), (std::vector<UINT>(3, LBN_XTP_MOVEITEMDOWN)));
  EXPECT_EQ(list.GetCurSel(), 2);
  EXPECT_EQ(list.GetCheck(2), 1);
  EXPECT_EQ(list.GetFirstColor(2), RGB(9, 9, 9));
  EXPECT_EQ(list.GetSecondColor(2), RGB(8, 8, 8));
  EXPECT_EQ(list.GetItemData(2), 77u);
  // New adds nothing and tells the owner.
  host.commands.clear();
  list.GetToolbar().GetButton(XTP_IDC_LBOX_NEW)->Click();
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetEditor(), nullptr);
  EXPECT_EQ(host.Codes(), std::vector<UINT>{LBN_XTP_NEWITEM});
}

TEST_F(CheckListFixture, ListsWithoutStringsKeepTheCallersValues) {
  CCheckEditListBox values;
  ASSERT_TRUE(values.Create(LBS_NOTIFY, RECT{0, 0, 100, 60}, &host, 1201));
  EXPECT_EQ(values.AddString(reinterpret_cast<const wchar_t*>(std::uintptr_t{1234})), 0);
  EXPECT_EQ(values.AddString(reinterpret_cast<const wchar_t*>(std::uintptr_t{99})), 1);
  EXPECT_EQ(values.GetItemData(0), 1234u);
  EXPECT_EQ(values.GetItemData(1), 99u);
  EXPECT_EQ(values.FindString(-1, reinterpret_cast<const wchar_t*>(std::uintptr_t{99})), 1);
  values.SetCheck(1, 2);
  EXPECT_EQ(values.GetCheck(1), 2);  // indeterminate is stored as set
  EXPECT_EQ(values.GetItemData(1), 99u);
  EXPECT_EQ(values.GetItemData(5), static_cast<std::uintptr_t>(LB_ERR));
}

// An unchecked, a checked and a disabled item with their swatches match their golden image.
TEST_F(CheckListFixture, ItemsMatchTheGoldenImage) {
  ORVTEST_REQUIRE_PROGRAM("compare");
  list.SetCheck(1, 1);
  list.SetFirstColor(1, RGB(255, 255, 0));
  list.SetSecondColor(1, RGB(0, 128, 255));
  list.SetCheck(2, 1);
  list.Enable(2, FALSE);
  list.SetCurSel(-1);
  const QImage shot = Widget()->grab().toImage().copy(0, 0, 120, 3 * list.GetItemHeight(0));
  const fs::path out = orvtest::MakeTempDir("checklist") / "check_list_items.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(out.string())));
  const fs::path golden = fs::path(ORVELLA_TEST_DATA) / "check_list_items.png";
  if (std::getenv("ORVELLA_WRITE_GOLDEN")) shot.save(QString::fromStdString(golden.string()));
  std::string metric;
  const int rc = orvtest::RunCommand("compare -metric AE -fuzz 8% " + orvtest::Quote(golden) + " " +
                                         orvtest::Quote(out) + " null: 2>&1",
                                     &metric);
  EXPECT_NE(rc, 2) << metric;
  EXPECT_LE(std::atof(metric.c_str()), 12.0) << metric << " pixels differ";
  // The swatches sit in their regions whatever the font.
  const int y = list.GetItemHeight(0) + list.GetItemHeight(0) / 2;
  EXPECT_EQ(shot.pixel(20, y) & 0xFFFFFF, 0xFFFF00u);
  EXPECT_EQ(shot.pixel(40, y) & 0xFFFFFF, 0x0080FFu);
}

}  // namespace

// A parent destroyed before the list takes the list's window along: every item is deleted with it
// (its record freed, the owner's DeleteItem called once per item).
TEST(CheckEditListBoxLife, ItemsGoWithAWindowTheParentTookAlong) {
  ctltest::App();
  class CCountingList : public CCheckEditListBox {
   public:
    void DeleteItem(DELETEITEMSTRUCT* pDis) override {
      deleted.push_back(pDis->itemID);
      CCheckEditListBox::DeleteItem(pDis);
    }
    std::vector<UINT> deleted;
  };
  ctltest::CHostWnd host;
  ASSERT_TRUE(host.Create(nullptr, RECT{0, 0, 220, 160}));
  CCountingList list;
  ASSERT_TRUE(list.Create(LBS_NOTIFY | LBS_HASSTRINGS, RECT{0, 30, 200, 150}, &host, 1200));
  for (const wchar_t* text : {L"Bone", L"Soft tissue", L"Air"}) list.SetCheck(list.AddString(text), 1);
  host.DestroyWindow();
  EXPECT_EQ(list.GetWidget(), nullptr);
  EXPECT_EQ(list.deleted, (std::vector<UINT>{2, 1, 0}));
}
