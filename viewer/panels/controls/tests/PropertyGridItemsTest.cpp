// The compound grid rows: three numbers with their child rows, a size with width and height, and
// the font dialog without a colour choice. Child edits go through the grid as the user makes them
// (a click on the child's value, typing, Return), under a comma-decimal locale as well.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "platform/testsupport/CommaLocale.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/uikit/PropertyGrid.h"
#include "viewer/panels/controls/CustomFontDialog.h"
#include "viewer/panels/controls/CustomItemChilds.h"
#include "viewer/panels/controls/CustomXTPPropertyGridItemFont.h"
#include "viewer/panels/controls/XTPPropertyGridItemSizeF.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace property_grid_items_test {

// A shown grid that records the rows its owner hears of.
struct GridFixture {
  GridFixture() {
    ctltest::App();
    grid.Create(nullptr, RECT{0, 0, 400, 400}, 1000, true);
    grid.ShowHelp(false);
    grid.GetWidget()->show();
    grid.m_onValueChanged = [this](CXTPPropertyGridItem* pItem) { reports.push_back(pItem); };
    pCategory = grid.AddCategory(L"Category", 1);
    pCategory->Expand();
  }
  // Types the text into the row's in-place editor as the user does.
  void Type(CXTPPropertyGridItem* pItem, const QString& text) {
    grid.RecalcLayout();
    const QRect rc = grid.GetValueRect(pItem);
    ASSERT_FALSE(rc.isEmpty()) << "the row is shown";
    QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, rc.center());
    auto* pEdit = qobject_cast<QLineEdit*>(grid.GetEditor());
    ASSERT_NE(pEdit, nullptr);
    pEdit->selectAll();
    QTest::keyClicks(pEdit, text);
    QTest::keyClick(pEdit, Qt::Key_Return);
  }
  CXTPPropertyGrid grid;
  CXTPPropertyGridItemCategory* pCategory = nullptr;
  std::vector<CXTPPropertyGridItem*> reports;
};

// The three-number row under the process locale of the moment.
void CheckThreeNumbers() {
  GridFixture f;
  auto* pRow = new CCustomItemChilds(L"Thickness [mm]", 1, 2, 3, L"%.3f x %.3f x %.3f", L"%.3f", {L"A", L"B"});
  f.pCategory->AddChildItem(pRow)->SetID(499);
  pRow->Expand();
  const wchar_t* captions[] = {L"X [mm]", L"Y [mm]", L"Z [mm]"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pRow->GetChild(i)->GetCaption(), captions[i]) << "two captions are not three";
  EXPECT_EQ(pRow->GetValue(), L"1.000 x 2.000 x 3.000");
  EXPECT_EQ(pRow->CreateEditor(nullptr), nullptr) << "the row has no editor of its own";
  f.Type(pRow->GetChild(1), QStringLiteral("2.5"));
  EXPECT_EQ(pRow->GetValue(), L"1.000 x 2.500 x 3.000");
  EXPECT_EQ(pRow->GetChild(1)->GetValue(), L"2.500");
  EXPECT_EQ(pRow->GetValues(), (std::array<double, 3>{1, 2.5, 3}));
  ASSERT_EQ(f.reports.size(), 1u);
  EXPECT_EQ(f.reports[0], pRow) << "the parent reports, the child does not";
  // Text that is no number changes nothing and reports nothing.
  f.Type(pRow->GetChild(0), QStringLiteral("abc"));
  EXPECT_EQ(pRow->GetValue(), L"1.000 x 2.500 x 3.000");
  EXPECT_EQ(f.reports.size(), 1u);
  // Values set by the program show in the children without a report; shown text is not parsed.
  pRow->SetValues(4, 5, 6);
  EXPECT_EQ(pRow->GetChild(2)->GetValue(), L"6.000");
  pRow->SetValue(L"--");
  EXPECT_EQ(pRow->GetValue(), L"--");
  EXPECT_EQ(pRow->GetValues(), (std::array<double, 3>{4, 5, 6}));
  EXPECT_EQ(f.reports.size(), 1u);
  pRow->SetReadOnly(true);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pRow->GetChild(i)->GetReadOnly());
}

TEST(PropertyGridItems, ThreeNumbersTakeAChildEditAndReportTheRowOnce) {
  {
    SCOPED_TRACE("C");
    const orvtest::ProcessLocale scope("C");
    ASSERT_TRUE(scope.Active());
    CheckThreeNumbers();
  }
  SCOPED_TRACE(orvtest::kCommaLocale);
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  CheckThreeNumbers();
}

TEST(PropertyGridItems, SizeShowsWidthTimesHeightAndTakesAWidth) {
  GridFixture f;
  auto* pSize = new CXTPPropertyGridItemSizeF(497, 30, 40);
  f.pCategory->AddChildItem(pSize);
  pSize->Expand();
  EXPECT_EQ(pSize->GetID(), 497u);
  EXPECT_EQ(pSize->GetCaption(), L"Dimensions");
  EXPECT_EQ(pSize->GetValue(), L"30.00 x 40.00");
  ASSERT_EQ(pSize->GetChildCount(), 2);
  EXPECT_EQ(pSize->GetWidthItem()->GetCaption(), L"Width");
  EXPECT_EQ(pSize->GetWidthItem()->GetID(), 307u);
  EXPECT_EQ(pSize->GetHeightItem()->GetCaption(), L"Height");
  EXPECT_EQ(pSize->GetHeightItem()->GetID(), 483u);
  f.Type(pSize->GetWidthItem(), QStringLiteral("35"));
  EXPECT_EQ(pSize->GetValue(), L"35.00 x 40.00");
  EXPECT_EQ(pSize->GetSize(), (std::pair<double, double>{35, 40}));
  ASSERT_EQ(f.reports.size(), 1u);
  EXPECT_EQ(f.reports[0], pSize);
  pSize->SetSize(1.005, 2);
  EXPECT_EQ(pSize->GetHeightItem()->GetValue(), L"2.00");
  EXPECT_EQ(f.reports.size(), 1u) << "a size set by the program is no edit";
}

TEST(PropertyGridItems, FontDialogHasTheEffectsButNoColour) {
  ctltest::App();
  LOGFONTW logFont{};
  const std::wstring face = L"Liberation Sans";
  std::copy(face.begin(), face.end(), logFont.lfFaceName);
  logFont.lfHeight = -16;
  CCustomFontDialog dialog(&logFont, 0x101, nullptr, nullptr);
  dialog.m_crColor = 0x336699;
  QStringList texts;
  int checks = 0, colourCombos = 0;
  QTimer::singleShot(0, [&] {
    auto* pDialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(pDialog, nullptr);
    for (const QCheckBox* p : pDialog->findChildren<QCheckBox*>()) {
      texts << p->text();
      ++checks;
    }
    for (const QLabel* p : pDialog->findChildren<QLabel*>()) texts << p->text();
    for (const QComboBox* p : pDialog->findChildren<QComboBox*>())
      if (p->objectName().contains(QStringLiteral("colo"), Qt::CaseInsensitive)) ++colourCombos;
    QFont chosen = pDialog->currentFont();
    chosen.setStrikeOut(true);
    pDialog->setCurrentFont(chosen);
    pDialog->accept();
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(checks, 2) << "strikeout and underline";
  EXPECT_EQ(colourCombos, 0);
  for (const QString& text : texts) EXPECT_FALSE(text.contains(QStringLiteral("Colo"), Qt::CaseInsensitive)) << text.toStdString();
  LOGFONTW chosen{};
  dialog.GetCurrentFont(&chosen);
  EXPECT_EQ(chosen.lfStrikeOut, 1);
  EXPECT_EQ(chosen.lfHeight, -16);
  EXPECT_EQ(dialog.GetColor(), 0x336699u) << "the colour stays as it was";
}

// The "..." button of a font row opens the font dialog on the row's font; OK takes the chosen font,
// keeps the row's colour and reports the row once; Cancel, a read-only row and an owner that takes
// the press leave the row as it was.
TEST(PropertyGridItems, FontRowButtonOpensTheFontDialog) {
  GridFixture f;
  LOGFONTW logFont{};
  const std::wstring face = L"Liberation Sans";
  std::copy(face.begin(), face.end(), logFont.lfFaceName);
  logFont.lfHeight = -16;
  auto* pRow = new CCustomXTPPropertyGridItemFont(336, logFont);
  f.pCategory->AddChildItem(pRow);
  pRow->SetColor(0x336699);
  EXPECT_EQ(pRow->GetID(), 336u);
  EXPECT_EQ(pRow->GetValue(), L"Liberation Sans, 12");
  f.grid.RecalcLayout();
  const QRect button = f.grid.GetInplaceButtonRect(pRow);
  ASSERT_FALSE(button.isEmpty());
  EXPECT_TRUE(f.grid.GetValueRect(pRow).contains(button));

  // Clicks the button; the dialog (when one opens) answers with the font's size changed.
  auto press = [&](bool bAccept) {
    bool bOpened = false;
    QFont shown;
    QTimer::singleShot(0, [&] {
      auto* pDialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      if (!pDialog) return;
      bOpened = true;
      shown = pDialog->currentFont();
      QFont chosen = shown;
      chosen.setPointSize(20);
      pDialog->setCurrentFont(chosen);
      bAccept ? pDialog->accept() : pDialog->reject();
    });
    QTest::mouseClick(f.grid.GetWidget(), Qt::LeftButton, {}, button.center());
    QCoreApplication::processEvents();
    if (bOpened) {
      EXPECT_EQ(shown.pointSize(), 12) << "the dialog starts from the row's font";
    }
    return bOpened;
  };
  EXPECT_TRUE(press(false));
  EXPECT_EQ(pRow->GetValue(), L"Liberation Sans, 12") << "Cancel keeps the font";
  EXPECT_TRUE(f.reports.empty());
  EXPECT_EQ(f.grid.GetEditor(), nullptr) << "the button opens no text editor";

  EXPECT_TRUE(press(true));
  LOGFONTW chosen{};
  pRow->GetFont(&chosen);
  EXPECT_EQ(chosen.lfHeight, -27);
  EXPECT_EQ(pRow->GetValue(), L"Liberation Sans, 20");
  EXPECT_EQ(pRow->GetColor(), 0x336699u) << "the dialog has no colour choice";
  ASSERT_EQ(f.reports.size(), 1u);
  EXPECT_EQ(f.reports[0], pRow);

  pRow->SetReadOnly(true);
  EXPECT_FALSE(press(true)) << "a read-only row opens nothing";
  pRow->SetReadOnly(false);
  f.grid.m_onInplaceButton = [](CXTPPropertyGridItem*) { return true; };
  EXPECT_FALSE(press(true)) << "the owner took the press";
  EXPECT_EQ(f.reports.size(), 1u);
}

}  // namespace property_grid_items_test
