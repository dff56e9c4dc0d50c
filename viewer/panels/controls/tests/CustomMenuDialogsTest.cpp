/*
 * Drives the custom value dialogs and the dialogs that edit their menus through live widgets. Each
 * test sets up a dialog and hands ctltest::RunModal a body that types, clicks and checks while the
 * dialog is up; the result code, m_menu and the result values are checked once the modal call has
 * returned. Message boxes go to the fixture's recorder, so an expected box must be announced with
 * boxes.Expect before the action that raises it. Values travel from field to entry by focus
 * changes and button clicks, which makes the order of the steps in a body part of what is tested.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/uikit/Gallery.h"
#include "viewer/panels/controls/CMEditDialogs.h"
#include "viewer/panels/controls/CustomValueDialogs.h"
#include "viewer/panels/controls/QVXKEditListBox.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace fs = std::filesystem;

namespace {

// Passed to boxes.Expect as the texts of the expected boxes, so a change of wording in the dialogs
// has to be repeated here.
const std::wstring kRegistered = L"This label is already registered.\nPlease set another value.";
const std::wstring kOddOnly = L"Please enter odd numbers only.";

CCustomMenuDouble ThicknessMenu(int n = 3) {
  CCustomMenuDouble menu;
  const double values[] = {0.5, 1, 2, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52};
  for (int i = 0; i < n; ++i) menu.AddItem(std::to_wstring(i) + L".0mm", values[i]);
  return menu;
}

// Gives the labels in menu order, so one comparison covers the number, the order and the text of
// the entries.
std::vector<std::wstring> Labels(const CCustomMenuDouble& menu) {
  std::vector<std::wstring> labels;
  for (int i = 0; i < menu.GetSize(); ++i) labels.push_back(menu.GetAt(i).strLabel);
  return labels;
}

// Types into the running in-place editor and ends the edit with Enter.
void EditText(CXTPEditListBox& list, const char* text) {
  // Needs an edit already started by New or EditItem. The fatal assertion leaves only this helper;
  // the calling test goes on after it.
  QLineEdit* editor = list.GetEditor();
  ASSERT_NE(editor, nullptr);
  // The editor opens with a proposed text; selecting it makes the typed keys replace it instead of
  // adding to it.
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
}

// Replaces the field's text without Enter, so the new value stays in the field until the focus
// leaves it or a button takes it. Pending events are handled before returning, so that the caller
// sees their effect.
void FieldText(CNumEdit& edit, const char* text) {
  auto* line = static_cast<QLineEdit*>(edit.GetWidget());
  line->setFocus();
  line->selectAll();
  QTest::keyClicks(line, text);
  QCoreApplication::processEvents();
}

// Google Test builds a new fixture for each test, so registry values and expected boxes do not
// carry over from one test to the next. Both members exist before SetUp creates the application.
class CustomMenuDialogFixture : public ::testing::Test {
 protected:
  void SetUp() override { ctltest::App(); }
  orvtest::ScopedRegistry registry;
  plat::ui::MessageBoxRecorder boxes;
};

TEST_F(CustomMenuDialogFixture, NewLabelsAreMadeUniqueAndTakeTheFieldValue) {
  // The fourth argument is the number of decimals shown: 1 gives "0.5" for the first entry, while
  // the tests that pass 3 see "0.500".
  CCMDoubleEditDialog dialog(L"Customize Thickness Menu", L"Thickness:", L"mm", 1, 0, nullptr);
  dialog.m_menu = ThicknessMenu(2);  // "0.0mm" = 0.5, "1.0mm" = 1
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.m_edit.GetWindowText(), L"0.5");  // item 0 is selected and shown
    EXPECT_EQ(dialog.GetWindowText(), L"Customize Thickness Menu");
    EXPECT_EQ(dialog.m_label.GetWindowText(), L"Thickness:");
    FieldText(dialog.m_edit, "2.5");
    // New starts with the field's value and unit.
    dialog.m_list.GetToolbar().GetButton(XTP_IDC_LBOX_NEW)->Click();
    ASSERT_NE(dialog.m_list.GetEditor(), nullptr);
    EXPECT_EQ(dialog.m_list.GetEditor()->text(), QString("2.5mm"));
    // Announced before the edit is ended, because the box comes up inside EditText, when Enter
    // commits the label that is already taken.
    boxes.Expect(kRegistered, 0, MB_OK, IDOK);
    EditText(dialog.m_list, "1.0mm");
    boxes.Expect(kRegistered, 0, MB_OK, IDOK);
    dialog.m_list.GetToolbar().GetButton(XTP_IDC_LBOX_NEW)->Click();
    EditText(dialog.m_list, "1.0mm");
    // The new entries follow the two existing ones, at rows 2 and 3. The first clash with "1.0mm"
    // gives the suffix (1); the second also finds "1.0mm(1)" in use and gets (2).
    std::wstring text;
    dialog.m_list.GetText(2, text);
    EXPECT_EQ(text, L"1.0mm(1)");
    dialog.m_list.GetText(3, text);
    EXPECT_EQ(text, L"1.0mm(2)");
    // Renaming an entry to its own text is no conflict.
    dialog.m_list.EditItem(0);
    EditText(dialog.m_list, "0.0mm");
    dialog.m_ok.Click();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();
  // Two boxes for two clashes: the later edit of row 0 to its own text raised none.
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(Labels(dialog.m_menu), (std::vector<std::wstring>{L"0.0mm", L"1.0mm", L"1.0mm(1)", L"1.0mm(2)"}));
  // Both values come from the field, which held 2.5 when New was pressed, and not from the 1.0 in
  // the labels.
  EXPECT_DOUBLE_EQ(dialog.m_menu.GetAt(2).value, 2.5);
  EXPECT_DOUBLE_EQ(dialog.m_menu.GetAt(3).value, 2.5);
}

// Follows value and label of each entry through a deletion, a rename and a move. Rows 0.5, 1, 2
// become 0.5, 2 after the deletion and 2, 0.5 after the move.
TEST_F(CustomMenuDialogFixture, OrderDeletionAndRenamingFollowTheListAtOk) {
  CCMDoubleEditDialog dialog(L"t", L"l", L"mm", 3, 0, nullptr);
  dialog.m_menu = ThicknessMenu(3);  // 0.5, 1, 2
  ctltest::RunModal(dialog, [&] {
    // Delete the second, rename the (now second) third: the label stays with the third's value.
    dialog.m_list.SetCurSel(1);
    dialog.m_list.GetToolbar().GetButton(XTP_IDC_LBOX_DELETE)->Click();
    dialog.m_list.EditItem(1);
    EditText(dialog.m_list, "two");
    // The field shows the value of the entry at its new row, in three decimals; the label "two"
    // holds no number it could come from.
    EXPECT_EQ(dialog.m_edit.GetWindowText(), L"2.000");
    // Move it to the top.
    dialog.m_list.SetCurSel(1);
    // The toolbar buttons act on the selected row, which is why the row is selected again before
    // the move.
    dialog.m_list.GetToolbar().GetButton(XTP_IDC_LBOX_UP)->Click();
    dialog.m_ok.Click();
  });
  EXPECT_EQ(Labels(dialog.m_menu), (std::vector<std::wstring>{L"two", L"0.0mm"}));
  EXPECT_DOUBLE_EQ(dialog.m_menu.GetAt(0).value, 2);
  EXPECT_DOUBLE_EQ(dialog.m_menu.GetAt(1).value, 0.5);
}

// The dialog made the active window, so that clicks move the focus as on the desktop.
void Activate(CDialog& dialog) {
  // Activation is granted by the window system and may arrive later. Without the wait a click
  // might not move the focus, and the values that are stored when a field loses it would stay
  // behind.
  dialog.GetWidget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.GetWidget()));
}

// Clicks the list's row, as the user picks an entry.
void ClickRow(CXTPEditListBox& list, int nRow) {
  // The row's rectangle is in the coordinates of the list widget, which also receives the click;
  // its centre keeps the click clear of the neighbouring rows.
  RECT rc{};
  ASSERT_NE(list.GetItemRect(nRow, &rc), LB_ERR);
  QTest::mouseClick(list.GetWidget(), Qt::LeftButton, {}, QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
}

// Clicks the field, types over its text and, when asked, presses Enter there.
void TypeInField(CNumEdit& edit, const char* text, bool bEnter) {
  // Unlike FieldText this takes the focus by a mouse click, so the focus moves along the path of a
  // user's click. The window has to be active first, see Activate.
  auto* line = static_cast<QLineEdit*>(edit.GetWidget());
  QTest::mouseClick(line, Qt::LeftButton);
  line->selectAll();
  QTest::keyClicks(line, text);
  if (bEnter) QTest::keyClick(line, Qt::Key_Return);
}

// Entries moved, then a value typed and Enter: the typed value is the dialog's result and reaches
// an entry only where the field lost the focus before OK, so every entry keeps its own value in
// the new order. A value left by clicking another row goes to the entry it was typed for.
TEST_F(CustomMenuDialogFixture, EnterAfterMovedEntriesLeavesEveryValueWithItsEntry) {
  // With three decimals the field shows 2 as "2.000" and 0.5 as "0.500", which tells the entries
  // apart after each click.
  CCMDoubleEditDialog dialog(L"t", L"l", L"mm", 3, 0, nullptr);
  dialog.m_menu = ThicknessMenu(3);  // "0.0mm" 0.5, "1.0mm" 1, "2.0mm" 2
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    Activate(dialog);
    ClickRow(dialog.m_list, 2);
    // Row 2 changes places with row 1, giving "0.0mm", "2.0mm", "1.0mm". The value has to move
    // along with the label for the following clicks to show the right numbers.
    QTest::mouseClick(dialog.m_list.GetToolbar().GetButton(XTP_IDC_LBOX_UP)->GetWidget(), Qt::LeftButton);
    ClickRow(dialog.m_list, 1);  // "2.0mm", moved up
    EXPECT_EQ(dialog.m_edit.GetWindowText(), L"2.000");
    TypeInField(dialog.m_edit, "9", false);
    ClickRow(dialog.m_list, 0);  // the field loses the focus: 9 goes to "2.0mm"
    EXPECT_EQ(dialog.m_edit.GetWindowText(), L"0.500");
    ClickRow(dialog.m_list, 2);  // "1.0mm"
    // Enter closes the dialog while the field still has the focus, so 7 becomes the result and
    // "1.0mm" keeps its 1.
    TypeInField(dialog.m_edit, "7", true);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_DOUBLE_EQ(dialog.m_dResult, 7);
  EXPECT_EQ(Labels(dialog.m_menu), (std::vector<std::wstring>{L"0.0mm", L"2.0mm", L"1.0mm"}));
  std::vector<double> values;
  for (int i = 0; i < dialog.m_menu.GetSize(); ++i) values.push_back(dialog.m_menu.GetAt(i).value);
  // Only the 9 was stored, in the entry selected while it was typed; 0.5 and 1 are the values the
  // menu started with.
  EXPECT_EQ(values, (std::vector<double>{0.5, 9, 1}));

  // The same course with two fields per entry. The entries start as "0" (1, 10), "1" (2, 11) and
  // "2" (3, 12), and each field must leave the other half of the pair alone.
  CCMPointEditDialog sizes(nullptr);
  CCustomMenuPointF menu;
  for (int i = 0; i < 3; ++i) menu.AddItem(std::to_wstring(i), TPOINT<double>{i + 1.0, i + 10.0});
  sizes.m_menu = menu;
  const INT_PTR sizeResult = ctltest::RunModal(sizes, [&] {
    Activate(sizes);
    ClickRow(sizes.m_list, 2);
    QTest::mouseClick(sizes.m_list.GetToolbar().GetButton(XTP_IDC_LBOX_UP)->GetWidget(), Qt::LeftButton);
    ClickRow(sizes.m_list, 1);  // "2", moved up
    TypeInField(sizes.m_width, "6", false);
    ClickRow(sizes.m_list, 2);  // "1"
    TypeInField(sizes.m_height, "8", true);
  });
  EXPECT_EQ(sizeResult, IDOK);
  // The width 2 is what the field showed for the selected entry "1"; only the height 8 was typed
  // before Enter.
  EXPECT_DOUBLE_EQ(sizes.m_dResultWidth, 2);
  EXPECT_DOUBLE_EQ(sizes.m_dResultHeight, 8);
  ASSERT_EQ(sizes.m_menu.GetSize(), 3);
  // Entry "2" took the width 6 and kept its height 12; entry "1" still has (2, 11) although the
  // result is 2 x 8.
  const struct {
    const wchar_t* label;
    double x, y;
  } kSizes[] = {{L"0", 1, 10}, {L"2", 6, 12}, {L"1", 2, 11}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sizes.m_menu.GetAt(i).strLabel, kSizes[i].label);
    EXPECT_DOUBLE_EQ(sizes.m_menu.GetAt(i).value.x, kSizes[i].x);
    EXPECT_DOUBLE_EQ(sizes.m_menu.GetAt(i).value.y, kSizes[i].y);
  }
}

// The state of New follows the number of entries while the dialog is open: disabled at 15, enabled
// again once a deletion leaves 14.
TEST_F(CustomMenuDialogFixture, NewIsDisabledAtTheLimit) {
  CCMDoubleEditDialog dialog(L"t", L"l", L"mm", 3, 0, nullptr);
  dialog.m_menu = ThicknessMenu(15);
  ctltest::RunModal(dialog, [&] {
    CButton* pNew = dialog.m_list.GetToolbar().GetButton(XTP_IDC_LBOX_NEW);
    EXPECT_FALSE(pNew->IsWindowEnabled());
    dialog.m_list.SetCurSel(3);
    dialog.m_list.GetToolbar().GetButton(XTP_IDC_LBOX_DELETE)->Click();
    EXPECT_TRUE(pNew->IsWindowEnabled());
  });
}

// Both edit dialogs give their list's caption-bar buttons the theme's icons through the loader the
// program installs; without a loader (no theme) the buttons keep the kit's look.
TEST_F(CustomMenuDialogFixture, ListButtonsTakeTheThemeIconsWhenALoaderIsInstalled) {
  // The order counts: the checks below take index 3 as the button whose icon is missing, and
  // asked[3] as its request.
  const UINT ids[] = {XTP_IDC_LBOX_NEW, XTP_IDC_LBOX_DELETE, XTP_IDC_LBOX_UP, XTP_IDC_LBOX_DOWN};
  std::vector<std::pair<std::wstring, int>> asked;
  QPixmap red(16, 16);
  red.fill(Qt::red);
  // Looks at the centre pixel of the 16 x 16 icon. An empty icon counts as not red, which covers a
  // button that got none.
  const auto isRed = [](const CButton* pButton) {
    const QIcon icon = pButton->GetButton()->icon();
    return !icon.isNull() && icon.pixmap(16, 16).toImage().pixelColor(8, 8) == QColor(Qt::red);
  };
  // The pass without a loader has to come first, since an installed loader stays in force for
  // later dialogs until it is replaced.
  for (const bool bLoader : {false, true}) {
    SCOPED_TRACE(bLoader);
    asked.clear();
    if (bLoader)
      SetEditListIconLoader([&](const std::wstring& name, int size) {
        asked.emplace_back(name, size);
        return name == L"Ravo_VOIListMoveDown" ? QIcon() : QIcon(red);  // one icon missing
      });
    CCMDoubleEditDialog doubles(L"t", L"l", L"mm", 1, 0, nullptr);
    doubles.m_menu = ThicknessMenu(2);
    ctltest::RunModal(doubles, [&] {
      // With the loader, indices 0 to 2 are red and index 3 is not, as its icon came back empty;
      // without it none is red.
      for (std::size_t i = 0; i < std::size(ids); ++i)
        EXPECT_EQ(isRed(doubles.m_list.GetToolbar().GetButton(ids[i])), bLoader && i < 3) << i;
    });
    CCMPointEditDialog points(nullptr);
    ctltest::RunModal(points, [&] { EXPECT_EQ(isRed(points.m_list.GetToolbar().GetButton(XTP_IDC_LBOX_NEW)), bLoader); });
    if (bLoader) {
      // Two dialogs with four buttons each ask once per button, in the order of ids.
      ASSERT_EQ(asked.size(), 8u);
      EXPECT_EQ(asked[0], std::make_pair(std::wstring(L"Ravo_VOIListNew"), 16));
      EXPECT_EQ(asked[3], std::make_pair(std::wstring(L"Ravo_VOIListMoveDown"), 16));
    }
  }
  // The loader refers to local variables of this test, so it has to be removed before they go out
  // of scope.
  SetEditListIconLoader(nullptr);
}

// Tries the even number 4 in two ways, by leaving the field and by OK. Both raise the box; the
// first puts 5 back, the second leaves the dialog open.
TEST_F(CustomMenuDialogFixture, OddRuleUndoesTheFieldAndKeepsTheDialogOpen) {
  CCMDoubleEditDialog dialog(L"Custom Cross Section Visibility Menu", L"Visible Number:", L"", 0, 1, nullptr,
                             ODD_NUMBERS_ONLY);
  CCustomMenuDouble menu;
  menu.AddItem(L"5", 5);
  dialog.m_menu = menu;
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.m_edit.GetWindowText(), L"5");
    FieldText(dialog.m_edit, "4");
    boxes.Expect(kOddOnly, 0, MB_OK, IDOK);
    dialog.m_list.SetFocus();  // leaving the field
    // The focus change and what follows from it must be handled before the field is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.m_edit.GetWindowText(), L"5");
    EXPECT_DOUBLE_EQ(dialog.m_menu.GetAt(0).value, 5);
    FieldText(dialog.m_edit, "4");
    boxes.Expect(kOddOnly, 0, MB_OK, IDOK);
    dialog.OnOK();
    EXPECT_TRUE(dialog.GetWidget()->isVisible());  // still open
  });
  // RunModal cancels a dialog that its body left open, so IDCANCEL also shows that OK did not end
  // it.
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();
}

// Starts with an empty menu, so the proposed label can only come from the two fields. Enter
// accepts it unchanged, and 5 and 7 end up both in the entry and in the dialog's result.
TEST_F(CustomMenuDialogFixture, NewSizeEntryStartsFromTheFields) {
  CCMPointEditDialog dialog(nullptr);
  ctltest::RunModal(dialog, [&] {
    FieldText(dialog.m_width, "5");
    FieldText(dialog.m_height, "7");
    dialog.m_list.GetToolbar().GetButton(XTP_IDC_LBOX_NEW)->Click();
    ASSERT_NE(dialog.m_list.GetEditor(), nullptr);
    EXPECT_EQ(dialog.m_list.GetEditor()->text(), QString("5.0 x 7.0mm"));
    QTest::keyClick(dialog.m_list.GetEditor(), Qt::Key_Return);
    dialog.m_ok.Click();
  });
  ASSERT_EQ(dialog.m_menu.GetSize(), 1);
  EXPECT_EQ(dialog.m_menu.GetAt(0).strLabel, L"5.0 x 7.0mm");
  EXPECT_DOUBLE_EQ(dialog.m_menu.GetAt(0).value.x, 5);
  EXPECT_DOUBLE_EQ(dialog.m_menu.GetAt(0).value.y, 7);
  EXPECT_DOUBLE_EQ(dialog.m_dResultWidth, 5);
  EXPECT_DOUBLE_EQ(dialog.m_dResultHeight, 7);
}

// Runs one modal dialog inside another. The inner one is closed with OK and its menu is kept, in
// memory, in the gallery and on disk, although the outer one is then cancelled.
TEST_F(CustomMenuDialogFixture, EditedMenuIsSavedEvenWhenTheValueDialogIsCancelled) {
  const fs::path base = orvtest::MakeTempDir("menus");
  // The setting names the parent folder; the menus are written to its CustomMenu subfolder, which
  // is made here beforehand.
  fs::create_directories(base / "CustomMenu");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strCustomMenuFolder",
                             base.wstring());
  CXTPControlGalleryItems gallery;
  CCustomDoubleDialog dialog(nullptr);
  dialog.m_menu = ThicknessMenu(2);
  // Names the file as well: the saved menu is looked for in Thickness_Axial.xml below.
  dialog.m_menu.m_strResourceName = L"Thickness_Axial";
  // The menu holds a plain pointer, so the gallery is declared before the dialog and outlives it.
  dialog.m_menu.m_pGalleryItems = &gallery;
  dialog.m_strTitle = L"Custom Thickness";
  dialog.m_strEditTitle = L"Customize Thickness Menu";
  dialog.m_strLabel = L"Thickness:";
  dialog.m_dValue = 1.5;
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.m_edit.GetWindowText(), L"1.500");
    // Clicking m_editMenu returns only when the edit dialog has closed. The steps for that dialog
    // are therefore queued before the click and run in its event loop, where it is the active
    // modal widget.
    QTimer::singleShot(0, [&] {
      auto* pEdit = ctltest::ActiveDialog<CCMDoubleEditDialog>();
      ASSERT_NE(pEdit, nullptr);
      EXPECT_EQ(pEdit->GetWindowText(), L"Customize Thickness Menu");
      // Deleting "0.0mm" leaves "1.0mm" with the value 1, which the outer field then shows as
      // "1.000".
      pEdit->m_list.SetCurSel(0);
      pEdit->m_list.GetToolbar().GetButton(XTP_IDC_LBOX_DELETE)->Click();
      pEdit->m_ok.Click();
    });
    dialog.m_editMenu.Click();
    EXPECT_EQ(dialog.m_edit.GetWindowText(), L"1.000");  // the edit dialog's result
    dialog.m_cancel.Click();
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_DOUBLE_EQ(dialog.m_dValue, 1.5);  // what the field held at "..."
  EXPECT_EQ(Labels(dialog.m_menu), (std::vector<std::wstring>{L"1.0mm"}));
  // The gallery was refilled from the edited menu and holds its single remaining entry.
  EXPECT_EQ(gallery.GetItemCount(), 1);
  const std::string saved = orvtest::ReadFile(base / "CustomMenu" / "Thickness_Axial.xml");
  EXPECT_NE(saved.find("<MenuItem label=\"1.0mm\" value=\"1\""), std::string::npos) << saved;
  EXPECT_EQ(saved.find("0.0mm"), std::string::npos) << saved;
}

// The odd rule in the value dialog: a refused OK leaves the dialog open and the 4 in the field,
// where the edit dialog puts the old value back on leaving the field. The 5 typed next is
// accepted.
TEST_F(CustomMenuDialogFixture, VisibleCrossSectionsTakeOnlyOddNumbers) {
  CCustomDoubleDialog dialog(nullptr);
  dialog.m_nDecimalPlaces = 0;
  dialog.m_dMin = 1;
  dialog.m_strUnit = L"";
  dialog.m_nOddEven = ODD_NUMBERS_ONLY;
  dialog.m_dValue = 3;
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.m_edit.GetWindowText(), L"3");
    FieldText(dialog.m_edit, "4");
    boxes.Expect(kOddOnly, 0, MB_OK, IDOK);
    dialog.m_ok.Click();
    EXPECT_TRUE(dialog.GetWidget()->isVisible());
    EXPECT_EQ(dialog.m_edit.GetWindowText(), L"4");  // left as typed
    FieldText(dialog.m_edit, "5");
    dialog.m_ok.Click();
  });
  // The second OK has already closed the dialog, so RunModal finds it hidden and does not cancel
  // it.
  EXPECT_EQ(result, IDOK);
  EXPECT_DOUBLE_EQ(dialog.m_dValue, 5);
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();
}

}  // namespace
