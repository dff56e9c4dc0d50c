/*
 * Drives CXTPPropertyGrid the way a user and an owner do: synthetic mouse and key events on its
 * widget on one side, callbacks and item calls on the other. A fixture builds the same two
 * categories for each test, and items are looked up by id, since a rebuild replaces the item
 * objects. An edit goes from a click on the value through the owner's request answer to an
 * in-place editor, then through the after-edit check into the item, and ends in the value-changed
 * callback. Further tests cover row order, text parsing, state kept over a rebuild, row heights,
 * scrolling and hit tests.
 */
#include "platform/uikit/PropertyGrid.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <optional>
#include <string>

#include "platform/testsupport/QtTestApp.h"

namespace {

// A grid of 260 x 300 pixels: categories "General" (id 1) and "Geometry" (id 2) with typed items.
class PropertyGridFixture : public ::testing::Test {
 protected:
  // The window is shown and the callback set before the rows are built, so a test can click
  // straight away and read the reported ids from changed. A test that installs its own
  // m_onValueChanged gets nothing in changed from then on.
  void SetUp() override {
    orvtest::QtApp();
    ASSERT_TRUE(grid.Create(nullptr, RECT{0, 0, 260, 300}, 7));
    grid.GetWidget()->show();
    grid.m_onValueChanged = [this](CXTPPropertyGridItem* item) { changed.push_back(item->GetID()); };
    Build();
  }
  // Adds to whatever the grid holds, so a second call needs ResetContent or BeginUpdate first, or
  // the ids would occur twice. AddChildItem hands back the new item, which lets the id be set in
  // the same statement. The items are created with new and not deleted here; the tests leave their
  // lifetime to the grid. Extra rows get ids from 100 up, clear of the fixed ids, so Build(30)
  // ends at id 129.
  void Build(int extraRows = 0) {
    CXTPPropertyGridItemCategory* general = grid.AddCategory(L"General", 1);
    general->AddChildItem(new CXTPPropertyGridItem(L"Name", L"Patient"))->SetID(10);
    auto* ro = general->AddChildItem(new CXTPPropertyGridItem(L"Version", L"1.2"));
    ro->SetID(11);
    ro->SetReadOnly(true);
    general->AddChildItem(new CXTPPropertyGridItemBool(L"Visible", true))->SetID(12);
    general->AddChildItem(new CXTPPropertyGridItemNumber(L"Count", 5, 0, 10))->SetID(13);
    auto* hidden = general->AddChildItem(new CXTPPropertyGridItem(L"Secret", L"x"));
    hidden->SetID(14);
    hidden->SetHidden(true);
    CXTPPropertyGridItemCategory* geometry = grid.AddCategory(L"Geometry", 2);
    auto* vec = geometry->AddChildItem(new CXTPPropertyGridItemVector(L"Position", 1.5, -2, 0.25));
    vec->SetID(20);
    geometry->AddChildItem(new CXTPPropertyGridItemColor(L"Colour", RGB(255, 128, 0)))->SetID(21);
    geometry->AddChildItem(new CXTPPropertyGridItemFont(L"Font", L"Liberation Sans", 10))->SetID(22);
    geometry->AddChildItem(new CXTPPropertyGridItemList(L"Mode", {L"Fast", L"Exact"}, 0))->SetID(23);
    for (int i = 0; i < extraRows; ++i)
      geometry->AddChildItem(new CXTPPropertyGridItem(L"Row " + std::to_wstring(i), L"v"))->SetID(100 + i);
  }
  std::vector<std::wstring> Captions() const {
    std::vector<std::wstring> out;
    for (auto* item : grid.GetVisibleRows()) out.push_back(item->GetCaption());
    return out;
  }
  // The rows built anew, as an owner rebuilds them.
  void Rebuild() {
    CXTPPropertyGridUpdateContext context;
    // BeginUpdate empties the grid and keeps its state in the context; EndUpdate puts that state
    // back on the new items with the same ids. Build has to run between the two, while the grid is
    // empty.
    grid.BeginUpdate(context);
    Build();
    grid.EndUpdate(context);
  }
  // What the owner heard: "<what> <id>" with the text after it, when there is one.
  static std::string Heard(const char* what, const CXTPPropertyGridItem* item, const std::wstring& text = L"") {
    // An empty text adds nothing, not even a space: "request 10" against "after 10 Smith". The id
    // is read from the item, so the item must still exist at this point.
    return std::string(what) + " " + std::to_string(item->GetID()) +
           (text.empty() ? "" : " " + QString::fromStdWString(text).toStdString());
  }
  void ClickValue(UINT id) {
    // The rectangle is looked up at the moment of the click, so it follows scrolling and layout
    // changes. The id must belong to a row that is shown.
    QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, grid.GetValueRect(grid.FindItem(id)).center());
  }

  CXTPPropertyGrid grid;
  // Ids in the order in which the fixture's value-changed callback reported them, one entry per
  // report.
  std::vector<UINT> changed;
};

TEST_F(PropertyGridFixture, RowsSkipHiddenItemsAndFollowExpandedState) {
  // "Secret" (id 14) is missing although it was added: a hidden item gets no row.
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"General", L"Name", L"Version", L"Visible", L"Count", L"Geometry",
                                                   L"Position", L"Colour", L"Font", L"Mode"}));
  // Expanding "Position", row 6, inserts its components as rows 7 to 9.
  grid.FindItem(20)->Expand();
  EXPECT_EQ(Captions()[7], L"X");
  EXPECT_EQ(Captions()[9], L"Z");
  // A click on a category's row collapses it.
  QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, grid.GetItemRect(grid.FindItem(1)).center());
  EXPECT_EQ(Captions().front(), L"General");
  // Rows 1 to 4 were the children of "General"; with them gone, "Geometry" moves up from row 5 to
  // row 1.
  EXPECT_EQ(Captions()[1], L"Geometry");
}

TEST_F(PropertyGridFixture, AlphabeticalOrderListsTheItemsOfAllCategoriesByCaption) {
  grid.FindItem(20)->Expand();
  // A nested category's items join the list; its own row goes like the others.
  auto* nested = grid.FindItem(1)->AddChildItem(new CXTPPropertyGridItemCategory(L"More"));
  nested->AddChildItem(new CXTPPropertyGridItem(L"alpha", L"a"));
  grid.SetPropertySort(xtpGridSortAlphabetical);
  EXPECT_EQ(grid.GetPropertySort(), xtpGridSortAlphabetical);
  // Case does not count, as "alpha" comes before "Colour", and X, Y and Z stay under "Position"
  // instead of being sorted in among the rest.
  EXPECT_EQ(Captions(), (std::vector<std::wstring>{L"alpha", L"Colour", L"Count", L"Font", L"Mode", L"Name", L"Position",
                                                   L"X", L"Y", L"Z", L"Version", L"Visible"}));
  grid.SetPropertySort(xtpGridSortCategorized);
  EXPECT_EQ(Captions().front(), L"General");
  // The 14 rows are the 10 of the fixture, the three components of "Position", still expanded from
  // above, and "More".
  EXPECT_EQ(Captions().size(), 14u);  // the nested category closed: its row, not its item
}

TEST_F(PropertyGridFixture, TypedValuesFormatInTheCLocaleAndRejectBadText) {
  struct Case {
    UINT id;
    const wchar_t* before;
    const wchar_t* input;
    const wchar_t* after;
  };
  // The cases run in order on one grid, so where an id comes up again its before text is the after
  // text of the previous case. A refused input therefore shows as a value that has not moved.
  const Case cases[] = {
      {20, L"1.50; -2.00; 0.25", L"3; 4.5; -1", L"3.00; 4.50; -1.00"},
      {20, L"3.00; 4.50; -1.00", L"3,5; 1; 2", L"3.00; 4.50; -1.00"},  // a decimal comma is not a number
      {21, L"255; 128; 0", L"1; 2; 3", L"1; 2; 3"},
      {21, L"1; 2; 3", L"1; 2; 300", L"1; 2; 3"},
      {22, L"Liberation Sans, 10", L"DejaVu Sans, 12", L"DejaVu Sans, 12"},
      {22, L"DejaVu Sans, 12", L"DejaVu Sans", L"DejaVu Sans, 12"},
      {13, L"5", L"42", L"10"},  // clamped to the limits
      {23, L"Fast", L"Exact", L"Exact"},
      {23, L"Exact", L"Other", L"Exact"},
      {12, L"True", L"false", L"False"},
  };
  for (const Case& c : cases) {
    CXTPPropertyGridItem* item = grid.FindItem(c.id);
    EXPECT_EQ(item->GetValue(), c.before) << c.input;
    item->SetValue(c.input);
    EXPECT_EQ(item->GetValue(), c.after) << c.input;
  }
  // Components count from 0, so 1 is the middle number of "3; 4.5; -1". It also shows that the
  // refused "3,5; 1; 2" left the numbers alone as well as the text.
  EXPECT_DOUBLE_EQ(static_cast<CXTPPropertyGridItemVector*>(grid.FindItem(20))->GetComponent(1), 4.5);
}

TEST_F(PropertyGridFixture, EditingHonoursReadOnlyAndReportsChanges) {
  // Id 11 is the read-only "Version", where a click on the value must open nothing.
  ClickValue(11);
  EXPECT_EQ(grid.GetEditor(), nullptr);
  ClickValue(12);  // a check item toggles without an editor
  EXPECT_EQ(grid.FindItem(12)->GetValue(), L"False");
  EXPECT_EQ(grid.GetEditor(), nullptr);
  ClickValue(10);
  // The cast gives null for a missing editor and for one of another class, so the assertion checks
  // both at once.
  auto* edit = qobject_cast<QLineEdit*>(grid.GetEditor());
  ASSERT_NE(edit, nullptr);
  edit->setText(QStringLiteral("Other"));
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(grid.FindItem(10)->GetValue(), L"Other");
  ClickValue(10);
  // Fetched anew, because Return ended the first edit and its editor must not be used any more.
  edit = qobject_cast<QLineEdit*>(grid.GetEditor());
  ASSERT_NE(edit, nullptr);
  edit->setText(QStringLiteral("Dropped"));
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(grid.FindItem(10)->GetValue(), L"Other");
  ClickValue(13);
  auto* spin = qobject_cast<QSpinBox*>(grid.GetEditor());
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->maximum(), 10);
  // The spin box alone is changed here; the item takes the 7 when the selection moves.
  spin->setValue(7);
  grid.SetSelectedItem(grid.FindItem(10));  // leaving the item commits
  EXPECT_EQ(grid.FindItem(13)->GetValue(), L"7");
  // The escaped edit of item 10 left no entry, so 10 appears once, between the check item and the
  // spin box.
  EXPECT_EQ(changed, (std::vector<UINT>{12, 10, 13}));
  // A multi-line item edits all its lines and shows the first.
  auto* notes = grid.FindItem(1)->AddChildItem(new CXTPPropertyGridItem(L"Notes", L"one"));
  // ClickValue finds the row by id, so the new item needs one before it can be edited.
  notes->SetID(15);
  notes->SetMultiLine(true);
  ClickValue(15);
  auto* multi = qobject_cast<QPlainTextEdit*>(grid.GetEditor());
  ASSERT_NE(multi, nullptr);
  multi->setPlainText(QStringLiteral("first\nsecond"));
  // The click lands 30 pixels in and 5 down from the corner of another row, and it commits the
  // text just as the new selection did above.
  QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, grid.GetItemRect(grid.FindItem(10)).topLeft() + QPoint(30, 5));
  EXPECT_EQ(notes->GetValue(), L"first\nsecond");
  EXPECT_EQ(grid.GetEditor(), nullptr);
}

// The owner's say in an edit, in the order it hears of it: the request before an editor opens or a
// check item toggles, the after-edit check of the typed text (which may change or refuse it), the
// cancel report on Escape, the press of a "..." button, and the value-changed report last.
TEST_F(PropertyGridFixture, TheOwnerAllowsChecksAndHearsOfCancelledEdits) {
  struct Case {
    const char* name;
    UINT id;
    bool allow;                      // the request-edit answer
    std::optional<std::wstring> owned;  // the after-edit text (none: refused)
    Qt::Key end;                     // how the edit ends (none for items without an editor)
    std::wstring value;              // the item's value afterwards
    std::vector<std::string> heard;
  };
  // In the second case the callback gives back "SMITH", yet the heard text is still "after 10
  // Smith": the note is taken before the text is replaced. The refused case stops after the check,
  // with the old value and no change report.
  const std::vector<Case> cases = {
      {"accepted", 10, true, L"Smith", Qt::Key_Return, L"Smith", {"request 10", "after 10 Smith", "changed 10"}},
      {"changed by the owner", 10, true, L"SMITH", Qt::Key_Return, L"SMITH",
       {"request 10", "after 10 Smith", "changed 10"}},
      {"refused after the edit", 10, true, std::nullopt, Qt::Key_Return, L"Patient", {"request 10", "after 10 Smith"}},
      {"cancelled", 10, true, L"Smith", Qt::Key_Escape, L"Patient", {"request 10", "cancel 10"}},
      {"no editor when refused", 10, false, L"Smith", Qt::Key_unknown, L"Patient", {"request 10"}},
      {"a check toggles when allowed", 12, true, std::nullopt, Qt::Key_unknown, L"False",
       {"request 12", "changed 12"}},
      {"a check stays when refused", 12, false, std::nullopt, Qt::Key_unknown, L"True", {"request 12"}},
      {"the font button goes to the owner", 22, true, std::nullopt, Qt::Key_unknown, L"Liberation Sans, 10",
       {"button 22"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New items for each case bring back the built values, so a "Smith" accepted in one case
    // cannot pass for the result of the next.
    Rebuild();
    std::vector<std::string> heard;
    auto note = [&](const char* what, CXTPPropertyGridItem* item, const std::wstring& text = L"") {
      heard.push_back(Heard(what, item, text));
    };
    grid.m_onRequestEdit = [&](CXTPPropertyGridItem* item) {
      note("request", item);
      return c.allow;
    };
    // The text comes by reference: what the owner writes into it is what the item gets, and the
    // answer false throws the edit away.
    grid.m_onAfterEdit = [&](CXTPPropertyGridItem* item, std::wstring& text) {
      note("after", item, text);
      if (c.owned) text = *c.owned;
      return c.owned.has_value();
    };
    grid.m_onCancelEdit = [&](CXTPPropertyGridItem* item) { note("cancel", item); };
    // With the answer false the font item keeps its value, opens no editor and reports no change.
    grid.m_onInplaceButton = [&](CXTPPropertyGridItem* item) {
      note("button", item);
      return false;
    };
    grid.m_onValueChanged = [&](CXTPPropertyGridItem* item) { note("changed", item); };
    CXTPPropertyGridItem* item = grid.FindItem(c.id);
    // An item with a button is pressed on the button's own rectangle; the others are clicked in
    // the middle of the value.
    if (item->HasInplaceButton())
      QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, grid.GetInplaceButtonRect(item).center());
    else
      ClickValue(c.id);
    auto* edit = qobject_cast<QLineEdit*>(grid.GetEditor());
    // Qt::Key_unknown marks a case in which no editor may open, so the same field says whether to
    // expect one and which key ends it.
    EXPECT_EQ(edit != nullptr, c.end != Qt::Key_unknown);
    if (edit) {
      edit->setText(QStringLiteral("Smith"));
      QTest::keyClick(edit, c.end);
    }
    EXPECT_EQ(grid.GetEditor(), nullptr);
    EXPECT_EQ(item->GetValue(), c.value);
    EXPECT_EQ(heard, c.heard);
  }
}

// A list row's drop-down editor: a choice in its opened list or a key stepping the closed list is
// taken at once and closes the editor; Return takes the shown entry, Esc closes the editor with the
// old value and reports the cancel.
TEST_F(PropertyGridFixture, AListEditorTakesAChoiceAtOnceAndEndsOnReturnAndEsc) {
  // The first two ways choose an entry directly. The other two first change what the box shows and
  // then press a key, which tells a shown entry from a taken one.
  enum How { ChosenInTheList, KeyOnTheClosedList, Return, Esc };
  const struct Case {
    const char* name;
    How how;
    std::wstring value;
    std::vector<UINT> changed;
    int cancels;
  } cases[] = {
      {"chosen in the opened list", ChosenInTheList, L"Exact", {23}, 0},
      {"a key on the closed list", KeyOnTheClosedList, L"Exact", {23}, 0},
      {"Return", Return, L"Exact", {23}, 0},
      {"Esc", Esc, L"Fast", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptying and building again starts at "Fast" without the state an update context would carry
    // over. The recorded ids are cleared too, since the fixture's own callback stays in use here.
    grid.ResetContent();
    Build();
    changed.clear();
    int cancels = 0;
    grid.m_onCancelEdit = [&](CXTPPropertyGridItem*) { ++cancels; };
    ClickValue(23);
    auto* combo = qobject_cast<QComboBox*>(grid.GetEditor());
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    switch (c.how) {
      case ChosenInTheList:
        combo->showPopup();
        ASSERT_TRUE(combo->view()->isVisible());
        QTest::keyClick(combo->view(), Qt::Key_Down);
        EXPECT_EQ(grid.FindItem(23)->GetValue(), L"Fast") << "a move in the open list is no choice yet";
        QTest::keyClick(combo->view(), Qt::Key_Return);
        break;
      case KeyOnTheClosedList: QTest::keyClick(combo, Qt::Key_Down); break;
      case Return:
      case Esc:
        // A setCurrentIndex from code does not send QComboBox's activated signal, so the new entry
        // is on show without counting as a choice; Return must take it and Esc must drop it.
        combo->setCurrentIndex(1);  // shown, not chosen
        QTest::keyClick(combo, c.how == Return ? Qt::Key_Return : Qt::Key_Escape);
        break;
    }
    // Runs work posted to the event loop before the end state is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.GetEditor(), nullptr) << "the editor closed";
    EXPECT_EQ(grid.FindItem(23)->GetValue(), c.value);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(cancels, c.cancels);
  }
}

// An owner that removes the row in its request or after-edit check (taking the rows away, or
// building the grid anew): the removed row takes no value and is not reported, and the editor
// closes; a rebuilt row of the same id keeps the value it was built with.
TEST_F(PropertyGridFixture, AnOwnerRemovingTheRowInItsCheckGetsNothingOfIt) {
  enum Check { Request, AfterEdit };
  struct Case {
    const char* name;
    UINT id;
    Check check;
    bool rebuild;  // else the rows go
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {"a line edit's after-edit check, rows taken away", 10, AfterEdit, false, {"request 10", "after 10 Smith"}},
      {"a line edit's after-edit check, grid rebuilt", 10, AfterEdit, true, {"request 10", "after 10 Smith"}},
      {"a line edit's request check", 10, Request, false, {"request 10"}},
      {"a check item's request check", 12, Request, false, {"request 12"}},
      {"a check item's request check, grid rebuilt", 12, Request, true, {"request 12"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rebuild();
    std::vector<std::string> heard;
    const auto note = [&](const char* what, CXTPPropertyGridItem* item, const std::wstring& text = L"") {
      heard.push_back(Heard(what, item, text));
    };
    // Runs inside the grid's own callback, so the row being edited is gone when the callback
    // returns. Ids 10 and 12 both sit under category 1, so removing that category's children takes
    // either row.
    const auto remove = [&] { c.rebuild ? Rebuild() : grid.FindItem(1)->RemoveChildItems(); };
    grid.m_onRequestEdit = [&](CXTPPropertyGridItem* item) {
      // The note comes before the removal, because it reads the id from an item that may not
      // outlast it.
      note("request", item);
      if (c.check == Request) remove();
      // The answer is yes even after the removal, so the grid has to notice for itself that the
      // row is gone.
      return true;
    };
    grid.m_onAfterEdit = [&](CXTPPropertyGridItem* item, std::wstring& text) {
      note("after", item, text);
      if (c.check == AfterEdit) remove();
      return true;
    };
    grid.m_onValueChanged = [&](CXTPPropertyGridItem* item) { note("changed", item); };
    // A copy of the text, since the item it came from is no longer in the grid when the values are
    // compared.
    const std::wstring before = grid.FindItem(c.id)->GetValue();
    ClickValue(c.id);
    // A row removed in its request gets no editor, so this part runs for the after-edit cases.
    if (auto* edit = qobject_cast<QLineEdit*>(grid.GetEditor())) {
      edit->setText(QStringLiteral("Smith"));
      QTest::keyClick(edit, Qt::Key_Return);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.GetEditor(), nullptr);
    EXPECT_EQ(heard, c.heard);
    // Looked up by id again; null is the right result when the rows were taken away.
    const CXTPPropertyGridItem* rebuilt = grid.FindItem(c.id);
    EXPECT_EQ(rebuilt != nullptr, c.rebuild);
    if (rebuilt) {
      EXPECT_EQ(rebuilt->GetValue(), before);
    }
  }
}

TEST_F(PropertyGridFixture, RebuildKeepsCollapsedCategoryExpandedItemSelectionAndScroll) {
  grid.ResetContent();
  // Thirty more rows make the list longer than the window, which a scroll position other than 0
  // needs.
  Build(30);
  // The user collapses "General" and opens the position's X, Y and Z.
  QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, grid.GetItemRect(grid.FindItem(1)).center());
  // A point 6 pixels from the row's left edge opens the item, where a click on the value would be
  // aimed at editing.
  QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, grid.GetItemRect(grid.FindItem(20)).topLeft() + QPoint(6, 9));
  ASSERT_FALSE(grid.FindItem(1)->IsExpanded());
  ASSERT_TRUE(grid.FindItem(20)->IsExpanded());
  grid.SetSelectedItem(grid.FindItem(21));
  // With "General" closed and "Position" open, row 6 is the selected "Colour": General, Geometry,
  // Position, X, Y and Z come before it.
  grid.SetTopIndex(6);
  ASSERT_EQ(grid.GetTopIndex(), 6);
  CXTPPropertyGridUpdateContext context;
  grid.BeginUpdate(context);
  // The grid is already empty here, so the state to be kept has to come from the context.
  EXPECT_EQ(grid.GetCategoryCount(), 0);
  Build(30);  // new items, new pointers, same ids
  grid.EndUpdate(context);
  EXPECT_FALSE(grid.FindItem(1)->IsExpanded());
  EXPECT_TRUE(grid.FindItem(2)->IsExpanded());
  EXPECT_TRUE(grid.FindItem(20)->IsExpanded());
  // Both sides are new objects: the selection was carried over to the new item with id 21.
  EXPECT_EQ(grid.GetSelectedItem(), grid.FindItem(21));
  EXPECT_EQ(grid.GetTopIndex(), 6);
  // A rebuild with fewer rows clamps the scroll position.
  grid.BeginUpdate(context);
  // Without the extra rows nothing is left to scroll, so the old top row 6 comes down to 0.
  Build(0);
  grid.EndUpdate(context);
  EXPECT_EQ(grid.GetTopIndex(), 0);
}

TEST_F(PropertyGridFixture, MultiLineItemsTakeTheirLinesWithVariableHeights) {
  // Added last under "General", so the row after it is "Geometry", id 2, which the checks below
  // rely on.
  CXTPPropertyGridItem* notes = grid.FindItem(1)->AddChildItem(new CXTPPropertyGridItem(L"Notes", L"one\ntwo\nthree"));
  notes->SetMultiLine(true);
  notes->SetMultiLinesCount(3);
  grid.RecalcLayout();
  const int h = grid.GetRowHeight();
  struct Case {
    bool bVariable;
    int iHeight;
  };
  // The third case switches back, to show that the tall layout leaves nothing behind. While
  // variable heights are off, the line count of 3 has no effect.
  for (const Case& c : {Case{false, h}, Case{true, 3 * h}, Case{false, h}}) {
    grid.SetVariableItemsHeight(c.bVariable);
    const QRect rc = grid.GetItemRect(notes);
    EXPECT_EQ(rc.height(), c.iHeight) << c.bVariable;
    // QRect::bottom() is top + height - 1, so the next row starts at bottom + 1, with no gap and
    // no overlap.
    EXPECT_EQ(grid.GetItemRect(grid.FindItem(2)).top(), rc.bottom() + 1) << c.bVariable;
    EXPECT_EQ(grid.ItemFromPoint(QPoint(20, rc.bottom() - 1)), notes) << c.bVariable;
    EXPECT_EQ(grid.ItemFromPoint(QPoint(20, rc.bottom() + 2)), grid.FindItem(2)) << c.bVariable;
  }
  // One-line and category rows keep the standard height.
  grid.SetVariableItemsHeight(true);
  // A line count of 0 gives a one-line row, although the text has three lines.
  notes->SetMultiLinesCount(0);
  EXPECT_EQ(grid.GetItemHeight(notes), h);
  EXPECT_EQ(grid.GetItemHeight(grid.FindItem(10)), h);
  EXPECT_EQ(grid.GetItemHeight(grid.FindItem(1)), h);

  // Scrolled to the end, the last rows fill the list whole: a last item of four lines leaves room
  // for three rows fewer.
  grid.ResetContent();
  Build(30);
  CXTPPropertyGridItem* last = grid.GetVisibleRows().back();
  last->SetMultiLine(true);
  last->SetMultiLinesCount(4);
  const int listHeight = grid.GetListRect().height();
  grid.SetVariableItemsHeight(false);
  // 1000 is far past the end and is brought down to the last top row that still fills the list.
  grid.SetTopIndex(1000);
  const int topFixed = grid.GetTopIndex();
  grid.SetVariableItemsHeight(true);
  grid.SetTopIndex(1000);
  // A last row of 4 * h instead of h uses up the room of three more rows, so the top moves down by
  // three.
  EXPECT_EQ(grid.GetTopIndex(), topFixed + 3);
  const QRect rcLast = grid.GetItemRect(last);
  ASSERT_FALSE(rcLast.isEmpty());
  EXPECT_EQ(rcLast.height(), 4 * h);
  EXPECT_LE(rcLast.bottom(), listHeight - 1);
  const auto rows = grid.GetVisibleRows();
  int above = 0;
  // Sums the heights from the row just above the top to the last one. More than the list's height
  // means that starting one row earlier would cut off the end, so the top is no further down than
  // it has to be.
  for (std::size_t i = static_cast<std::size_t>(grid.GetTopIndex() - 1); i < rows.size(); ++i)
    above += grid.GetItemHeight(rows[i]);
  EXPECT_GT(above, listHeight) << "one row more would not fit";
}

TEST_F(PropertyGridFixture, BarsAndVerbsAnswerTheHitTestAndTheMouse) {
  int verb = -1;
  // The callback gets the number given to AddVerb, 41 for "Apply", and not the verb's position 1.
  // The -1 above marks that nothing has been called yet.
  grid.m_onVerb = [&](int index) { verb = index; };
  grid.AddVerb(L"Reset", 40);
  grid.AddVerb(L"Apply", 41);
  const QRect verbsBar = grid.GetVerbsSplitterRect();
  const QRect helpBar = grid.GetHelpSplitterRect();
  ASSERT_FALSE(verbsBar.isEmpty());
  EXPECT_LT(verbsBar.bottom(), helpBar.top());
  EXPECT_EQ(grid.HitTest(verbsBar.center()), xtpGridHitVerbsSplitter);
  EXPECT_EQ(grid.HitTest(helpBar.center()), xtpGridHitHelpSplitter);
  // Verbs share one range of hit codes: xtpGridHitFirstVerb plus the position counted from 0.
  EXPECT_EQ(grid.HitTest(grid.GetVerbRect(1).center()), xtpGridHitFirstVerb + 1);
  // A point near the top of the property list belongs to neither the bars nor the verbs and gets
  // the error code.
  EXPECT_EQ(grid.HitTest(QPoint(5, 5)), xtpGridHitError);
  QTest::mouseMove(grid.GetWidget(), verbsBar.center());
  EXPECT_EQ(grid.GetWidget()->cursor().shape(), Qt::SizeVerCursor);
  const int before = grid.GetVerbsHeight();
  QTest::mousePress(grid.GetWidget(), Qt::LeftButton, {}, verbsBar.center());
  QTest::mouseMove(grid.GetWidget(), verbsBar.center() - QPoint(0, 20));
  QTest::mouseRelease(grid.GetWidget(), Qt::LeftButton, {}, verbsBar.center() - QPoint(0, 20));
  // Dragging the bar 20 pixels up gives the verbs 20 pixels more, as the bar is their upper edge.
  EXPECT_EQ(grid.GetVerbsHeight(), before + 20);
  // The rectangle is asked for again, because the drag has changed the layout of the verbs.
  QTest::mouseClick(grid.GetWidget(), Qt::LeftButton, {}, grid.GetVerbRect(1).center());
  EXPECT_EQ(verb, 41);
}

}  // namespace
