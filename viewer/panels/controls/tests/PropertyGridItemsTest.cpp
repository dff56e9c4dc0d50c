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
#include <optional>
#include <string>
#include <vector>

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
  // The App call comes before Create because Qt needs its application object before a widget is
  // constructed.
  GridFixture() {
    ctltest::App();
    grid.Create(nullptr, RECT{0, 0, 400, 400}, 1000, true);
    grid.ShowHelp(false);
    grid.GetWidget()->show();
    // The callback captures this, so the fixture must stay at its address while the grid can still
    // call back. The font row test puts its own handler here, and reports stays empty there.
    grid.m_onValueChanged = [this](CXTPPropertyGridItem* pItem) { reports.push_back(pItem); };
    pCategory = grid.AddCategory(L"Category", 1);
    pCategory->Expand();
  }
  // Types the text into the row's in-place editor as the user does.
  void Type(CXTPPropertyGridItem* pItem, const QString& text) {
    // Rows may have been added or expanded since the last layout, so it is brought up to date
    // before the value rectangle is read.
    grid.RecalcLayout();
    const QRect rc = grid.GetValueRect(pItem);
    // A fatal assertion in this helper leaves only Type. The calling test goes on and fails at its
    // own checks.
    ASSERT_FALSE(rc.isEmpty()) << "the row is shown";
    QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, rc.center());
    // The click opens the in-place editor. The cast gives null both when there is none and when it
    // is not a line edit.
    auto* pEdit = qobject_cast<QLineEdit*>(grid.GetEditor());
    ASSERT_NE(pEdit, nullptr);
    // With everything selected the first key replaces the old text. Otherwise "2.5" would be mixed
    // into the "2.000" already there.
    pEdit->selectAll();
    QTest::keyClicks(pEdit, text);
    QTest::keyClick(pEdit, Qt::Key_Return);
  }
  CXTPPropertyGrid grid;
  CXTPPropertyGridItemCategory* pCategory = nullptr;
  // The pointers are only counted and compared by identity, so a test can tell whether the parent
  // row or a child was reported.
  std::vector<CXTPPropertyGridItem*> reports;
};

// The three-number row under the process locale of the moment.
void CheckThreeNumbers() {
  // Each call builds its own grid, so the report counts below start from zero under either locale.
  GridFixture f;
  // The long format makes the row's text and the short one each child's text. The caption list has
  // two entries for three children, and neither A nor B is expected below.
  auto* pRow = new CCustomItemChilds(L"Thickness [mm]", 1, 2, 3, L"%.3f x %.3f x %.3f", L"%.3f", {L"A", L"B"});
  f.pCategory->AddChildItem(pRow)->SetID(499);
  // Type needs a visible value rectangle, so the row is opened before its children are edited.
  pRow->Expand();
  const wchar_t* captions[] = {L"X [mm]", L"Y [mm]", L"Z [mm]"};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pRow->GetChild(i)->GetCaption(), captions[i]) << "two captions are not three";
  EXPECT_EQ(pRow->GetValue(), L"1.000 x 2.000 x 3.000");
  EXPECT_EQ(pRow->CreateEditor(nullptr), nullptr) << "the row has no editor of its own";
  // Only the middle number is edited. "2.5" must be read with a point and shown again as "2.500",
  // in the child and in the row, even when the locale's decimal sign is a comma.
  f.Type(pRow->GetChild(1), QStringLiteral("2.5"));
  EXPECT_EQ(pRow->GetValue(), L"1.000 x 2.500 x 3.000");
  EXPECT_EQ(pRow->GetChild(1)->GetValue(), L"2.500");
  EXPECT_EQ(pRow->GetValues(), (std::array<double, 3>{1, 2.5, 3}));
  // This one is fatal because the next line indexes the first report.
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
  // The row has no editor of its own and is edited through its children, so the flag has to reach
  // all three of them.
  pRow->SetReadOnly(true);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pRow->GetChild(i)->GetReadOnly());
}

// The inner block ends the "C" locale object before the comma locale is set up. The traces name
// the locale in a failure, since both runs share the same check lines.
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
  // Typing 35 replaces the 30 and leaves the height at 40. As with the three numbers, the one
  // report names the size row and not the width row that was edited.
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
  // The structure starts zeroed and the 15 characters of the name do not fill the face array, so
  // the copied name stays zero-terminated.
  std::copy(face.begin(), face.end(), logFont.lfFaceName);
  logFont.lfHeight = -16;
  CCustomFontDialog dialog(&logFont, 0x101, nullptr, nullptr);
  dialog.m_crColor = 0x336699;
  QStringList texts;
  int checks = 0, colourCombos = 0;
  // DoModal blocks until the dialog closes, so the timer is queued first and its function runs
  // inside the dialog's own event loop. The locals it captures by reference outlive that call.
  QTimer::singleShot(0, [&] {
    auto* pDialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(pDialog, nullptr);
    for (const QCheckBox* p : pDialog->findChildren<QCheckBox*>()) {
      // The texts are collected while the dialog is open and checked only after DoModal has
      // returned.
      texts << p->text();
      ++checks;
    }
    for (const QLabel* p : pDialog->findChildren<QLabel*>()) texts << p->text();
    for (const QComboBox* p : pDialog->findChildren<QComboBox*>())
      if (p->objectName().contains(QStringLiteral("colo"), Qt::CaseInsensitive)) ++colourCombos;
    // Starting from the current font changes the strikeout alone, which is why the height can
    // still be expected as -16 afterwards.
    QFont chosen = pDialog->currentFont();
    chosen.setStrikeOut(true);
    pDialog->setCurrentFont(chosen);
    pDialog->accept();
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(checks, 2) << "strikeout and underline";
  EXPECT_EQ(colourCombos, 0);
  // The part "Colo", compared without regard to case, matches both "Color" and "Colour".
  for (const QString& text : texts) EXPECT_FALSE(text.contains(QStringLiteral("Colo"), Qt::CaseInsensitive)) << text.toStdString();
  LOGFONTW chosen{};
  dialog.GetCurrentFont(&chosen);
  EXPECT_EQ(chosen.lfStrikeOut, 1);
  EXPECT_EQ(chosen.lfHeight, -16);
  EXPECT_EQ(dialog.GetColor(), 0x336699u) << "the colour stays as it was";
}

// The "..." button of a font row: the owner hears of the press first and may take it or refuse the
// edit; the dialog starts from the row's font; on OK the font's text goes through the owner's
// after-edit check, which may change or refuse it, and an accepted font is reported once; Cancel
// reports the cancelled edit. The row's colour stays (the dialog has none), and a row that the owner
// removes in one of its checks or while the dialog is open takes nothing and is not reported.
TEST(PropertyGridItems, FontRowButtonAsksTheOwnerAndOpensTheFontDialog) {
  enum Answer { Ok, Cancel };
  // Names the moment at which the owner removes the row. Each callback and the dialog function
  // pass their own moment to removeIn, and only the matching one acts.
  enum Removed { Kept, InPress, InRequest, InDialog, InAfterEdit };
  struct Case {
    const char* name;
    bool takePress, allow, readOnly;
    std::optional<std::wstring> owned;  // the after-edit text (none: refused)
    Answer answer;
    bool opens;
    std::wstring value;
    // The callbacks expected, in exact order. An early stop shows as a shorter list.
    std::vector<std::string> heard;
    Removed removed = Kept;
  };
  const std::wstring chosen = L"Liberation Sans, 20";
  // In "the owner's text" the dialog yields "Liberation Sans, 20", which is what the after-edit
  // check hears. The check then writes "DejaVu Serif, 14" into the text, and the row must end with
  // that. The removal cases leave the value empty because it is not compared once the row is gone.
  const std::vector<Case> cases = {
      {"OK", false, true, false, chosen, Ok, true, chosen, {"button", "request", "after Liberation Sans, 20", "changed"}},
      {"the owner's text", false, true, false, L"DejaVu Serif, 14", Ok, true, L"DejaVu Serif, 14",
       {"button", "request", "after Liberation Sans, 20", "changed"}},
      {"refused after the dialog", false, true, false, std::nullopt, Ok, true, L"Liberation Sans, 12",
       {"button", "request", "after Liberation Sans, 20"}},
      {"Cancel", false, true, false, chosen, Cancel, true, L"Liberation Sans, 12", {"button", "request", "cancel"}},
      {"the owner takes the press", true, true, false, chosen, Ok, false, L"Liberation Sans, 12", {"button"}},
      {"the owner refuses the edit", false, false, false, chosen, Ok, false, L"Liberation Sans, 12",
       {"button", "request"}},
      {"read-only", false, true, true, chosen, Ok, false, L"Liberation Sans, 12", {}},
      {"removed while the dialog is open", false, true, false, chosen, Ok, true, L"", {"button", "request"}, InDialog},
      {"removed in the press", false, true, false, chosen, Ok, false, L"", {"button"}, InPress},
      {"removed in the request check", false, true, false, chosen, Ok, false, L"", {"button", "request"}, InRequest},
      {"removed in the after-edit check", false, true, false, chosen, Ok, true, L"",
       {"button", "request", "after Liberation Sans, 20"}, InAfterEdit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f;
    LOGFONTW logFont{};
    const std::wstring face = L"Liberation Sans";
    std::copy(face.begin(), face.end(), logFont.lfFaceName);
    logFont.lfHeight = -16;
    // The shown text holds only face and size, so a weight of 700 reveals whether applying a new
    // text keeps the rest of the font.
    logFont.lfWeight = 700;
    auto* pRow = new CCustomXTPPropertyGridItemFont(336, logFont);
    f.pCategory->AddChildItem(pRow);
    pRow->SetColor(0x336699);
    pRow->SetReadOnly(c.readOnly);
    EXPECT_EQ(pRow->GetID(), 336u);
    EXPECT_EQ(pRow->GetValue(), L"Liberation Sans, 12");
    std::vector<std::string> heard;
    auto note = [&](std::string what) { heard.push_back(std::move(what)); };
    // Each caller notes its event before coming here, so the event during which the row is removed
    // is still in the list.
    const auto removeIn = [&](Removed at) {
      if (c.removed == at) f.pCategory->RemoveChildItems();
    };
    // Returning true means the owner has dealt with the press: neither the request check nor the
    // dialog follows.
    f.grid.m_onInplaceButton = [&](CXTPPropertyGridItem*) {
      note("button");
      removeIn(InPress);
      return c.takePress;
    };
    f.grid.m_onRequestEdit = [&](CXTPPropertyGridItem*) {
      note("request");
      removeIn(InRequest);
      return c.allow;
    };
    // The text is passed by reference and noted before it is overwritten, so the list shows the
    // dialog's choice and not the owner's. With no owned text the answer is false and the edit is
    // refused.
    f.grid.m_onAfterEdit = [&](CXTPPropertyGridItem*, std::wstring& text) {
      note("after " + QString::fromStdWString(text).toStdString());
      if (c.owned) text = *c.owned;
      removeIn(InAfterEdit);
      return c.owned.has_value();
    };
    f.grid.m_onCancelEdit = [&](CXTPPropertyGridItem*) { note("cancel"); };
    f.grid.m_onValueChanged = [&](CXTPPropertyGridItem*) { note("changed"); };
    f.grid.RecalcLayout();
    const QRect button = f.grid.GetInplaceButtonRect(pRow);
    ASSERT_FALSE(button.isEmpty());
    EXPECT_TRUE(f.grid.GetValueRect(pRow).contains(button));

    bool bOpened = false;
    QFont shown;
    // Queued before the click, because a click that opens the dialog does not return until the
    // dialog has closed.
    QTimer::singleShot(0, [&] {
      auto* pDialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      // In the cases that open no dialog there is no modal widget, and bOpened stays false.
      if (!pDialog) return;
      bOpened = true;
      // The font is kept before the size is set to 20, so that the starting size of 12 can be
      // checked later.
      shown = pDialog->currentFont();
      QFont font = shown;
      font.setPointSize(20);
      pDialog->setCurrentFont(font);
      // The row goes before the dialog is answered, so even an OK must find nothing to change or
      // report.
      removeIn(InDialog);
      c.answer == Cancel ? pDialog->reject() : pDialog->accept();
    });
    QTest::mouseClick(f.grid.GetWidget(), Qt::LeftButton, {}, button.center());
    // When no dialog opened, the timer may still be pending. It has to run here, while the locals
    // it refers to exist and before the next case opens a dialog.
    QCoreApplication::processEvents();
    EXPECT_EQ(bOpened, c.opens);
    if (bOpened) {
      EXPECT_EQ(shown.pointSize(), 12) << "the dialog starts from the row's font";
    }
    EXPECT_EQ(f.grid.GetEditor(), nullptr) << "the button opens no text editor";
    EXPECT_EQ(heard, c.heard);
    // After a removal pRow must not be used again, so only the empty category is checked and the
    // remaining checks are skipped.
    if (c.removed != Kept) {
      EXPECT_EQ(f.pCategory->GetChildCount(), 0);
      continue;
    }
    EXPECT_EQ(pRow->GetValue(), c.value);
    LOGFONTW font{};
    pRow->GetFont(&font);
    // Turning the stored font back into text shows that the font itself changed along with the
    // displayed value, also when the owner supplied the text.
    EXPECT_EQ(CXTPPropertyGridItemFont::FontToString(font), c.value) << "the font is the text shown";
    EXPECT_EQ(font.lfWeight, 700) << "the weight stays";
    EXPECT_EQ(pRow->GetColor(), 0x336699u) << "the dialog has no colour choice";
  }
}

}  // namespace property_grid_items_test
