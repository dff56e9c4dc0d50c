// The annotation list on the viewer's document: rows from the collections, the hints it follows,
// the row menu's choices, deleting, hiding, copying, comment edits and double clicks.
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLocale>
#include <QTest>
#include <QTreeView>

#include "viewer/model/AnnotationPolygon.h"
#include "viewer/model/FreeHandLine.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/LineProfile.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/panels/AnnotationReportView.h"
#include "viewer/panels/tests/ShortcutPanelsFixture.h"
#include "viewer/shell/ThemeResources.h"

namespace annotation_list_test {

using panelstest::PanelsFixture;

// A partial-slice cube as the document's cube collection holds it.
class TestCube : public C3DObjectBase, public IPartialSliceCubeObject {
 public:
  int GetIconIndex() const override { return 5; }
  CAttitude& GetCubeAttitude() override { return attitude; }
  void SetFromAttitude(const CAttitude&, double, double) override {}
  void SetDisplayListNames(int, int) override {}
  void RenderSection(const C3DSlicePlane*, int) override {}
  // Keeps only the voxel position, which the double-click test compares; the second vector is
  // ignored.
  void SetCentre(const C3DVectorD& voxels, const C3DVectorD&) override { centre = voxels; }
  CAttitude attitude;
  // A start value that no test sets as a point of interest, so a centre that was never moved can't
  // pass for a moved one.
  C3DVectorD centre{-1, -1, -1};
};

// A view of the document that records the hints it hears.
class HintRecorder : public CView {
 public:
  // Keeps the hint alone, without sender or object. Hints pile up over a whole test, so a test
  // that compares the full list clears it just before the step it checks.
  void OnUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(lHint); }
  std::vector<LPARAM> hints;
};

// The list with the row menu answered by the test.
class TestReportView : public CAnnotationReportView {
 public:
  // Stands in for the popup, which would wait for a user: it notes the commands offered and
  // returns answer as the chosen one.
  UINT TrackContextMenu(const std::vector<UINT>& commands, CPoint) override {
    shownMenus.push_back(commands);
    return answer;
  }
  std::vector<std::vector<UINT>> shownMenus;
  UINT answer = 0;
};

// Holds the document's two listeners: the recorder, a plain member, and the list under test, which
// Attach creates. Tests fill the collections, call RefillList or send a hint to get rows, then act
// on the list and read the objects, rows and recorded hints.
class AnnotationReportViewTest : public PanelsFixture {
 protected:
  void SetUp() override {
    PanelsFixture::SetUp();
    doc.AddView(&recorder);
    list = &Attach<TestReportView>(300, 200);
  }
  void TearDown() override {
    // The recorder is a member of this fixture, so the document must let go of it before the base
    // class takes the rest down.
    doc.RemoveView(&recorder);
    PanelsFixture::TearDown();
  }
  // Sets the comment and flags before the object enters the collection. Rows are a separate step:
  // the tests call RefillList once all objects are in.
  C3DObjectBase* Add(C3DObjectBase* pObject, const std::wstring& comment, bool bLocked = false, bool bVisible = true) {
    pObject->szComments = comment;
    pObject->bLocked = bLocked ? TRUE : FALSE;
    pObject->bVisible = bVisible ? TRUE : FALSE;
    doc.m_annotations.AddObject(pObject, TRUE, FALSE);
    return pObject;
  }
  // Reads the uids in the order shown, so the result follows the current sort and not the order of
  // adding.
  std::vector<std::wstring> Uids() {
    std::vector<std::wstring> uids;
    for (int row = 0; row < list->GetReportCtrl().GetRecordCount(); ++row) uids.push_back(list->GetRow(row)->GetUid());
    return uids;
  }
  // Selects in the order given, after dropping the old selection. The order counts: copying joins
  // the comments in selection order.
  void SelectRows(std::initializer_list<int> rows) {
    list->GetReportCtrl().ClearSelection();
    for (int row : rows) list->GetReportCtrl().SetRowSelected(row, true);
  }
  HintRecorder recorder;
  TestReportView* list = nullptr;
};

TEST_F(AnnotationReportViewTest, ASetHintShowsTheNewObjectSelected) {
  C3DObjectBase* pFirst = Add(new CLine2D, L"first");
  list->RefillList();
  auto* pLine = new CLine2D;
  // Added after the refill, so this line has no row until the hint below arrives with it as the
  // object.
  doc.m_annotations.AddObject(pLine, TRUE, FALSE);
  doc.UpdateAllViews(nullptr, 0x804000, pLine);
  EXPECT_EQ(Uids(), (std::vector<std::wstring>{pFirst->uid, pLine->uid})) << "refilled, one row each";
  EXPECT_TRUE(pLine->IsSelected());
  // The user's click on a row selects its object in the views.
  QTreeView* pTree = list->GetReportCtrl().GetTreeView();
  // Aims at the date cell, away from the check box in the visibility column, so that the click
  // only selects.
  const QRect firstRow = pTree->visualRect(pTree->model()->index(0, CAnnotationRecord::kDateColumn));
  QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {}, firstRow.center());
  EXPECT_EQ(doc.GetActiveObject(), pFirst);
  EXPECT_FALSE(pLine->IsSelected());
  // REMOVE drops the row; SELECTION selects the object's rows only.
  doc.UpdateAllViews(nullptr, 0x802000, pFirst);
  EXPECT_EQ(list->GetReportCtrl().GetSelectedRows(), std::vector<int>{0});
  doc.UpdateAllViews(nullptr, 0x8800000, pFirst);
  // The hint alone takes the row away; pFirst was not removed from the collection here.
  EXPECT_EQ(Uids(), std::vector<std::wstring>{pLine->uid});
  // The list needs a loaded volume.
  doc.UpdateAllViews(nullptr, 0x8000, nullptr);
  EXPECT_FALSE(list->GetWidget()->isEnabled());
  // Setting the flag tells nobody; the same hint is sent again so that the list reads it anew.
  doc.m_bVolumeLoaded = TRUE;
  doc.UpdateAllViews(nullptr, 0x8000, nullptr);
  EXPECT_TRUE(list->GetWidget()->isEnabled());
}

TEST_F(AnnotationReportViewTest, MenuChoicesFollowTheSelectedRows) {
  // Rows 0 to 3 become: plain, hidden, locked, locked. The cases below refer to them by these
  // numbers.
  Add(new CLine2D, L"a");
  Add(new CLine2D, L"b", false, false);
  Add(new CLine2D, L"c", true);
  Add(new CLine2D, L"d", true);
  list->RefillList();
  const UINT kCopy = CAnnotationReportView::ID_EDIT_COPY;
  struct Case {
    std::initializer_list<int> rows;
    std::vector<UINT> commands;
  };
  // 33314 is Hide, 33310 Show and 33312 Delete; the 0 stands between these and Copy. One hidden
  // row is enough to turn Hide into Show, and one unlocked row is enough to offer Delete.
  const Case cases[] = {
      {{0}, {33314, 33312, 0, kCopy}},          // all visible: Hide
      {{0, 1}, {33310, 33312, 0, kCopy}},       // one hidden: Show
      {{2, 3}, {33314, 0, kCopy}},              // only locked rows: no Delete
      {{0, 2}, {33314, 33312, 0, kCopy}},       // mixed: Delete
  };
  for (const Case& c : cases) {
    SelectRows(c.rows);
    EXPECT_EQ(list->GetContextMenuCommands(), c.commands);
  }
  list->GetReportCtrl().ClearSelection();
  list->OnReportItemRClick(CPoint(10, 10));
  EXPECT_TRUE(list->shownMenus.empty()) << "no selection, no menu";
}

TEST_F(AnnotationReportViewTest, DeleteKeepsLockedObjectsAndHideReachesTheObjects) {
  C3DObjectBase* pA = Add(new CLine2D, L"a");
  C3DObjectBase* pLocked = Add(new CLine2D, L"locked", true);
  // Copied now because deleting may destroy the objects; afterwards they are looked up by uid and
  // not through the pointers.
  const std::wstring uidA = pA->uid, uidLocked = pLocked->uid;
  Add(new CLine2D, L"c");
  list->RefillList();
  SelectRows({0, 1});
  list->answer = CAnnotationReportView::ID_HIDE;
  list->OnReportItemRClick(CPoint(5, 5));
  EXPECT_FALSE(pA->IsVisible());
  // A lock does not stop hiding; it guards against deletion and comment edits.
  EXPECT_FALSE(pLocked->IsVisible());
  EXPECT_FALSE(list->GetRow(0)->IsVisibleChecked());
  EXPECT_EQ(recorder.hints.back(), 0x800088);
  SelectRows({0, 1});
  recorder.hints.clear();
  // Key presses go through the focused widget of the active window, so both are set before the
  // Delete key is sent.
  QApplication::setActiveWindow(mainWnd.GetWidget());
  list->GetReportCtrl().GetTreeView()->setFocus();
  QTest::keyClick(list->GetReportCtrl().GetTreeView(), Qt::Key_Delete);
  EXPECT_EQ(doc.FindObjectByUid(uidA), nullptr);
  EXPECT_NE(doc.FindObjectByUid(uidLocked), nullptr);
  // Of three rows only "a" goes: the locked one moves up to row 0 and "c" to row 1.
  EXPECT_EQ(Uids().size(), 2u);
  EXPECT_EQ(Uids()[0], uidLocked);
  // One hint in all, though two rows were selected.
  EXPECT_EQ(recorder.hints, std::vector<LPARAM>{0x800088});
  // Only locked rows, deleted with the Delete key: nothing goes and no view hears of it.
  SelectRows({0});
  recorder.hints.clear();
  QTreeView* pTree = list->GetReportCtrl().GetTreeView();
  QApplication::setActiveWindow(mainWnd.GetWidget());
  pTree->setFocus();
  QTest::keyClick(pTree, Qt::Key_Delete);
  EXPECT_NE(doc.FindObjectByUid(uidLocked), nullptr);
  EXPECT_TRUE(recorder.hints.empty());
}

TEST_F(AnnotationReportViewTest, CommentEditsAndCopy) {
  C3DObjectBase* pLocked = Add(new CLine2D, L"kept", true);
  C3DObjectBase* pFree = Add(new CLine2D, L"");
  Add(new CLine2D, L"");
  list->RefillList();
  CXTPReportControl& report = list->GetReportCtrl();
  // An edit on a locked row is refused in three places: the object, the row's item and the model
  // that feeds the cell must all still say "kept".
  report.EditCell(0, CAnnotationRecord::kCommentColumn, L"changed");
  EXPECT_EQ(pLocked->GetComments(), L"kept");
  EXPECT_EQ(list->GetRow(0)->GetItem(CAnnotationRecord::kCommentColumn)->GetCaption(), L"kept");
  const QAbstractItemModel* pModel = report.GetTreeView()->model();
  EXPECT_EQ(pModel->index(0, CAnnotationRecord::kCommentColumn).data().toString(), QStringLiteral("kept")) << "the cell shows it again";
  recorder.hints.clear();
  report.EditCell(1, CAnnotationRecord::kCommentColumn, L"new note");
  EXPECT_EQ(pFree->GetComments(), L"new note");
  // An accepted edit tells the views once.
  EXPECT_EQ(recorder.hints, std::vector<LPARAM>{0x800088});
  EXPECT_FALSE(pModel->index(0, CAnnotationRecord::kDateColumn).flags() & Qt::ItemIsEditable);

  // A marker text: if copying only empty comments still wrote to the clipboard, even an empty
  // string, the marker would be gone.
  QApplication::clipboard()->setText(QStringLiteral("before"));
  SelectRows({2});
  list->OnEditCopy();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before")) << "only empty comments";
  // Row 1 gives "new note", row 2 is empty and is skipped without leaving a blank line, row 0
  // gives "kept". In row order the result would be the other way round.
  SelectRows({1, 2, 0});
  // Sent as a command this time, so the routing from the id to the handler is covered too.
  list->OnCmdMsg(CAnnotationReportView::ID_EDIT_COPY, CN_COMMAND, nullptr);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("new note\r\nkept")) << "in selection order";
  list->OnCmdMsg(CAnnotationReportView::ID_EDIT_SELECT_ALL, CN_COMMAND, nullptr);
  EXPECT_EQ(report.GetSelectedRows().size(), 3u);
}

TEST_F(AnnotationReportViewTest, DoubleClicksRestoreStatesAndMoveCubes) {
  Loaded(0);
  panelstest::RecordingPage* pPage = factory.pages["CXYZView"];
  ASSERT_NE(pPage, nullptr);
  // Taken before the point of interest is moved. Both lines store this same text, so what a double
  // click does depends on the document's state at that time and not on the row.
  const std::wstring state = doc.GetCurrentStateXML(FALSE, TRUE, L"InternalState");
  C3DObjectBase* pSame = Add(new CLine2D, L"same");
  pSame->strVolumeState = state;
  C3DObjectBase* pOther = Add(new CLine2D, L"other");
  pOther->strVolumeState = state;
  auto* pCube = new TestCube;
  // Cubes are listed after the annotations, which makes this one row 2.
  doc.m_cubes.AddObject(pCube, TRUE, FALSE);
  list->RefillList();

  // A cube row: the cube's centre becomes the main point of interest.
  doc.GetAttitude(1).v3dpoi = C3DVectorD(7, 8, 9);
  recorder.hints.clear();
  list->OnReportItemDblClick(2);
  // The cube moves to the point of interest, from its start value -1, -1, -1 to 7, 8, 9.
  EXPECT_EQ(pCube->centre, C3DVectorD(7, 8, 9));
  EXPECT_EQ(recorder.hints, std::vector<LPARAM>{0xF8});
  // Off the rows nothing happens.
  recorder.hints.clear();
  // There are three rows, so -1 and 17 lie outside at either end.
  list->OnReportItemDblClick(-1);
  list->OnReportItemDblClick(17);
  EXPECT_TRUE(recorder.hints.empty());

  // The state it was made in: nothing changes, no cube opens.
  doc.GetAttitude(1).v3dpoi = C3DVectorD(1, 1, 1);
  // Checks the premise: with the point back at 1, 1, 1 the document matches the stored state,
  // which CompareVolumeState reports as 0.
  ASSERT_EQ(doc.CompareVolumeState(state), 0);
  list->OnReportItemDblClick(0);
  EXPECT_TRUE(recorder.hints.empty()) << "the same state: nothing";
  EXPECT_TRUE(pPage->messages.empty());

  // Another orientation with a cube open: the state comes back and the cube closes.
  doc.GetAttitude(1).v3dpoi = C3DVectorD(6, 1, 1);
  // Moving the point from 1 to 6 in one coordinate makes the comparison give 1, the case in which
  // a double click restores the state.
  ASSERT_EQ(doc.CompareVolumeState(state), 1);
  pPage->cubeOpen = true;
  list->OnReportItemDblClick(1);
  // The messages were empty up to here, so this one comes from the double click. The assertion
  // also protects the indexing below.
  ASSERT_EQ(pPage->messages.size(), 1u);
  EXPECT_EQ(pPage->messages[0].id, WMU_CLOSE_PARTIAL_SLICE_CUBE);
  EXPECT_EQ(pPage->messages[0].lParam, 1);
  // Looked up anywhere in the list, so other hints sent during the restore do not matter.
  EXPECT_NE(std::find(recorder.hints.begin(), recorder.hints.end(), 0xFC), recorder.hints.end());
  EXPECT_EQ(doc.CompareVolumeState(state), 0) << "the stored state is the current one again";
}

TEST_F(AnnotationReportViewTest, WithoutThemeTheLastThreeTypesHaveNoIcon) {
  // The image count and the missing icons below hold only without a theme, so the test stops here
  // if one is loaded.
  ASSERT_FALSE(IsThemeLoaded());
  EXPECT_EQ(list->GetRowImages().GetImageCount(), 15);
  Add(new CLine2D, L"");
  Add(new CFreeHandLine, L"");
  Add(new CLineProfile, L"");
  Add(new CAnnotationPolygon, L"");
  list->RefillList();
  const QAbstractItemModel* pModel = list->GetReportCtrl().GetTreeView()->model();
  // In the order of adding: only the CLine2D row finds an image among the 15.
  const bool hasIcon[] = {true, false, false, false};
  for (int row = 0; row < 4; ++row)
    EXPECT_EQ(!pModel->index(row, 0).data(Qt::DecorationRole).isNull(), hasIcon[row]) << row;
  EXPECT_FALSE(pModel->index(0, CAnnotationRecord::kLockColumn).data(Qt::DecorationRole).isNull()) << "the unlocked image";
}


// A click on a column's header sorts the rows by it, ascending; a second click, descending: the
// type by its number, visibility and lock unchecked first, comments as text with numbers by value,
// dates as dates (shown in the user's locale).
TEST_F(AnnotationReportViewTest, HeaderClicksSortEachColumnBothWays) {
  // Sets the date before the object is added and returns the uid, by which the expected orders are
  // written.
  auto add = [&](C3DObjectBase* pObject, const std::wstring& comment, bool bLocked, bool bVisible,
                 const COleDateTime& date) {
    pObject->dtDate = date;
    return Add(pObject, comment, bLocked, bVisible)->uid;
  };
  // The values are chosen so that type, comment and date each give a different order. Comments:
  // "a", "Item 2", "item 9", "item 10", so case is ignored and 10 follows 9. Dates: b and d share
  // a day and differ only by the hour, and c is earliest although its day number is the highest.
  const std::wstring a = add(new CLine2D, L"item 10", false, true, COleDateTime(2026, 2, 1, 10, 0, 0));
  const std::wstring b = add(new CFreeHandLine, L"Item 2", true, false, COleDateTime(2026, 1, 2, 9, 0, 0));
  const std::wstring c = add(new CAnnotationPolygon, L"item 9", true, true, COleDateTime(2025, 12, 31, 23, 0, 0));
  const std::wstring d = add(new CLineProfile, L"a", false, false, COleDateTime(2026, 1, 2, 8, 0, 0));
  list->RefillList();
  ASSERT_EQ(Uids(), (std::vector<std::wstring>{a, b, c, d}));
  CXTPReportControl& report = list->GetReportCtrl();
  QTreeView* pTree = report.GetTreeView();
  QHeaderView* pHeader = pTree->header();
  auto clickHeader = [&](int column) {
    // The middle of the section in viewport coordinates, away from the edges where a press would
    // start a resize.
    const QPoint at(pHeader->sectionViewportPosition(column) + pHeader->sectionSize(column) / 2, pHeader->height() / 2);
    QTest::mouseClick(pHeader->viewport(), Qt::LeftButton, {}, at);
  };
  // The rows' values of a column, in the order shown.
  auto shown = [&](int column) {
    std::vector<std::wstring> values;
    for (int row = 0; row < pTree->model()->rowCount(); ++row) {
      const QModelIndex index = pTree->model()->index(row, column);
      // Visibility has only two values for four rows, so the order among equal rows is left open
      // and the check states are compared instead of uids.
      if (column == CAnnotationRecord::kVisibleColumn)
        values.push_back(index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? L"on" : L"off");
      else
        values.push_back(list->GetRow(row)->GetUid());
    }
    return values;
  };
  using Rows = std::vector<std::wstring>;
  struct Case {
    int column;
    Rows ascending;
  };
  const Case cases[] = {
      {CAnnotationRecord::kTypeColumn, {a, b, d, c}},
      {CAnnotationRecord::kCommentColumn, {d, b, c, a}},
      {CAnnotationRecord::kDateColumn, {c, d, b, a}},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.column);
    // The column before was left descending, so this also shows that a newly clicked column starts
    // ascending.
    clickHeader(cs.column);
    EXPECT_EQ(report.GetSortColumn(), cs.column);
    EXPECT_EQ(shown(cs.column), cs.ascending);
    EXPECT_EQ(pHeader->sortIndicatorSection(), cs.column);
    EXPECT_EQ(pHeader->sortIndicatorOrder(), Qt::AscendingOrder);
    clickHeader(cs.column);
    // An exact reversal can be expected because no two rows share a value in these three columns.
    EXPECT_EQ(shown(cs.column), Rows(cs.ascending.rbegin(), cs.ascending.rend()));
    EXPECT_EQ(pHeader->sortIndicatorOrder(), Qt::DescendingOrder);
  }
  // Check states: unchecked first, then checked; the other way round descending.
  clickHeader(CAnnotationRecord::kVisibleColumn);
  EXPECT_EQ(shown(CAnnotationRecord::kVisibleColumn), (Rows{L"off", L"off", L"on", L"on"}));
  clickHeader(CAnnotationRecord::kVisibleColumn);
  EXPECT_EQ(shown(CAnnotationRecord::kVisibleColumn), (Rows{L"on", L"on", L"off", L"off"}));
  // Two rows are locked and two are not, so the lock flags are compared, again leaving the order
  // of equal rows open.
  auto locks = [&] {
    std::vector<bool> locked;
    for (int row = 0; row < report.GetRecordCount(); ++row) locked.push_back(list->GetRow(row)->IsLocked());
    return locked;
  };
  clickHeader(CAnnotationRecord::kLockColumn);
  EXPECT_EQ(locks(), (std::vector<bool>{false, false, true, true}));
  clickHeader(CAnnotationRecord::kLockColumn);
  EXPECT_EQ(locks(), (std::vector<bool>{true, true, false, false}));

  // The sort holds over a refill and keeps a selected row selected; rows act on their own object.
  clickHeader(CAnnotationRecord::kDateColumn);
  // Ascending by date the rows are c, d, b, a, which puts d at row 1; after the next click they
  // are a, b, d, c and d is at row 2.
  SelectRows({1});
  EXPECT_EQ(list->GetRow(1)->GetUid(), d);
  clickHeader(CAnnotationRecord::kDateColumn);
  EXPECT_EQ(report.GetSelectedRows(), std::vector<int>{2}) << "the same record stays selected";
  list->RefillList();
  // Still descending by date; in the order of adding, c would come before d.
  EXPECT_EQ(Uids(), (Rows{a, b, d, c}));

  // The first three headers show their images; dates follow the user's locale.
  for (int column = 0; column < 3; ++column)
    EXPECT_FALSE(pTree->model()->headerData(column, Qt::Horizontal, Qt::DecorationRole).isNull()) << column;
  const QDateTime when(QDate(2026, 2, 1), QTime(10, 0, 0));
  // Record 0 is a, whose date is the one built in when.
  const std::wstring date = report.GetRecord(0)->GetItem(CAnnotationRecord::kDateColumn)->GetCaption();
  EXPECT_EQ(date, CXTPReportRecordItemDateTime::LocaleText(when));
  // The literal text is checked only on a system with this locale; elsewhere the comparison with
  // LocaleText has to do.
  if (QLocale::system().name() == QStringLiteral("de_DE")) {
    EXPECT_EQ(date, L"01.02.26 - 10:00:00");
  }
}

}  // namespace annotation_list_test
