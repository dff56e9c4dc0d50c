// The implant dialog on the viewer's document: the new custom implant and its label check, the jaw
// taken from an edited implant's axes and switched, the placement at the main window's corner, the
// manufacturer editor's reset, the hidden favourite buttons, and the preview's fit and look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/GoldenImage.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/overlays/EditManufacturerListDialog.h"
#include "viewer/overlays/ImplantDialogPlacement.h"
#include "viewer/overlays/ImplantDisplayText.h"
#include "viewer/overlays/ImplantOverlay.h"
#include "viewer/overlays/ImplantPreviewWnd.h"
#include "viewer/overlays/ImplantSettingsDialog.h"
#include "viewer/overlays/TubeOverlay.h"

namespace implant_dialog_test {

namespace fs = std::filesystem;
using V = C3DVectorD;

// Compared in full, line break included, with the box that OK must bring up while the custom
// implant's label is empty or its diameter or length is 0.
const std::wstring kMessage455 =
    L"Please ensure that your custom implant has a label\nand dimensions greater than 0mm before proceeding.";

// Gives each test a fresh document, registry scope and temporary data folder, so nothing one test
// stores in its implant database or manufacturer list reaches the next. Tests open a dialog with
// Run, which blocks, and do their work in the steps passed to it, mostly by typing into the grid
// with Type and clicking buttons.
class ImplantDialog : public ::testing::Test {
 protected:
  // The Qt application has to exist before a test builds a widget. The folder is switched here,
  // before the test body creates a dialog, so that what the dialogs store lands in the temporary
  // folder.
  void SetUp() override {
    orvtest::QtApp();
    home = orvtest::MakeTempDir("implant-dialog");
    // getenv returns null for an unset variable, which must not be assigned to a std::string.
    // oldHome then stays empty, and TearDown takes empty to mean that the variable is to be
    // removed again, not restored.
    if (const char* old = ::getenv("XDG_DATA_HOME")) oldHome = old;
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  }
  void TearDown() override {
    doc.reset();  // ends the pending implant while the folder is still set
    if (oldHome.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", oldHome.c_str(), 1);
  }
  // Runs the dialog modally; the steps run once it shows.
  static INT_PTR Run(CDialog& dialog, const std::function<void()>& steps) {
    // Queued before DoModal because that call returns only when the dialog has ended; the zero
    // timer fires inside its event loop. The steps must therefore close the dialog themselves, by
    // OK, EndDialog or a double click in the tree, or Run does not return.
    QTimer::singleShot(0, steps);
    return dialog.DoModal();
  }
  // Types a value into the grid row of the item, as the user does.
  static void Type(CImplantSettingsDialog& dialog, UINT nID, const std::wstring& value) {
    // Finds the row by its caption in column 0, searching recursively because the value rows sit
    // below group rows. The caption must match exactly one row. Setting the text of column 1 makes
    // the tree signal a changed item, and callers rely on the implant holding the new value as
    // soon as Type returns.
    QTreeWidget* pGrid = dialog.GetGridWidget();
    ASSERT_NE(pGrid, nullptr);
    const QString caption = QString::fromStdWString(dialog.GetGrid().FindItem(nID)->GetCaption());
    const QList<QTreeWidgetItem*> rows = pGrid->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive, 0);
    ASSERT_EQ(rows.size(), 1) << caption.toStdString();
    rows[0]->setText(1, QString::fromStdWString(value));
  }
  // A custom implant owned by the document's pending slot, placed with the main axis.
  CImplantOverlay* PendingImplant(const V& main) {
    // Hands the new implant to the pending slot and returns a plain pointer for the checks, so
    // callers must not delete it. Its position (3, 4, 5) differs from the one the jaw test passes
    // to the dialog, which shows whose position is kept. EXPECT is used since ASSERT needs a
    // function returning void.
    auto* pImplant = new CImplantOverlay;
    EXPECT_TRUE(pImplant->SetCustomManufacturer(5, 5, 2, 8, L"Edited", L""));
    pImplant->LoadModelMesh();
    pImplant->SetAxis(main, V(1, 0, 0));
    pImplant->MoveTo(V(3, 4, 5));
    doc->m_implants.SetPendingObject(pImplant);
    return pImplant;
  }

  // Declared before the document: members are built in order and destroyed in reverse, so the
  // registry scope is in place for the document's whole life.
  orvtest::ScopedRegistry registry;
  fs::path home;
  std::string oldHome;
  // Built with the fixture, before SetUp runs. TearDown resets it by hand because the members
  // would otherwise be destroyed only after the data folder had been switched back.
  std::unique_ptr<CSellanDoc> doc = std::make_unique<CSellanDoc>();
};

// Passing no implant makes the dialog create one from its defaults: diameter 4 mm and two lengths
// of 4.5 mm, 9 mm in total. The test then breaks one value at a time, checks that OK is refused,
// repairs it and finally closes with OK.
TEST_F(ImplantDialog, NewCustomImplantAndTheLabelCheck) {
  // Declared before the dialog so that it outlives it. It records the message boxes and lets the
  // clicks on OK return, so the steps can inspect a box right after the click that caused it.
  plat::ui::MessageBoxRecorder boxes;
  CImplantSettingsDialog dialog(doc.get(), V(0, 0, 1), V(1, 0, 0), V(10, 20, 30), nullptr);
  // Starts as false so that steps left early by a failed ASSERT cannot pass for a dialog that
  // stayed open.
  bool bStayedOpen = false;
  const INT_PTR result = Run(dialog, [&] {
    CImplantOverlay* pImplant = dialog.GetCurrentImplant();
    ASSERT_NE(pImplant, nullptr);
    EXPECT_EQ(doc->m_implants.GetPendingObject(), pImplant);
    EXPECT_EQ(pImplant->m_strModelName, L"<<Insert Label>>");
    EXPECT_EQ(pImplant->m_fmmEnossalDiameterUpper, 4.0);
    EXPECT_EQ(pImplant->m_fmmEnossalDiameterLower, 4.0);
    EXPECT_EQ(pImplant->m_fmmEnossalLengthUpper, 4.5);
    EXPECT_EQ(pImplant->m_fmmEnossalLengthLower, 4.5);
    EXPECT_EQ(pImplant->GetTotalLength(), 9.0);
    EXPECT_EQ(pImplant->GetPlacement(), V(10, 20, 30));
    EXPECT_EQ(pImplant->GetMainAxis(), V(0, 0, -1)) << "an upward main axis is turned down";
    EXPECT_EQ(dialog.GetLowerJawButton().GetCheck(), BST_CHECKED);
    EXPECT_EQ(dialog.GetUpperJawButton().GetCheck(), BST_UNCHECKED);
    // The dialog opens with the focus on the current-implant combo.
    EXPECT_EQ(dialog.GetWidget()->focusWidget(), dialog.GetCurrentImplantCombo().GetWidget());
    EXPECT_EQ(dialog.GetOkButton().GetWindowText(), L"Create");
    EXPECT_EQ(dialog.GetCurrentImplantCombo().GetWindowText(), L"<<Insert Label>> - L:9.00mm - D:4.00mm");
    EXPECT_FALSE(dialog.GetCurrentImplantCombo().GetWidget()->isVisible()) << "the browser stays hidden";

    // Each failing value gives 455 and keeps the dialog open; the value put back passes again.
    const struct {
      UINT item;
      const wchar_t* bad;
      const wchar_t* good;
    } cases[] = {{IDS_PROP_IMPLANT_MODEL, L"", L"Implant A"},
                 {IDS_PROP_IMPLANT_UPPER_DIAMETER, L"0", L"3.5"},
                 {IDS_PROP_IMPLANT_TOTAL_LENGTH, L"0", L"11"}};
    // Each round spoils a single value while the others are valid, then puts a good one back, so a
    // refusal can only come from that item. The good values stay: later rounds run with the label
    // \"Implant A\" and then the diameter 3.5.
    for (const auto& c : cases) {
      SCOPED_TRACE(c.item);
      Type(dialog, c.item, c.bad);
      EXPECT_FALSE(dialog.ValidateCustomImplant(pImplant, FALSE));
      // Counted after the direct validation, so the one additional box must come from the click on
      // OK.
      const std::size_t before = boxes.Boxes().size();
      dialog.GetOkButton().Click();
      ASSERT_EQ(boxes.Boxes().size(), before + 1);
      EXPECT_EQ(boxes.Boxes().back().text, kMessage455);
      EXPECT_TRUE(dialog.GetWidget()->isVisible());
      EXPECT_EQ(dialog.GetGridWidget()->currentItem()->text(0).toStdWString(),
                dialog.GetGrid().FindItem(c.item)->GetCaption())
          << "the offending item is in edit";
      Type(dialog, c.item, c.good);
      EXPECT_TRUE(dialog.ValidateCustomImplant(pImplant, FALSE));
    }
    // Any other label passes, blanks and the placeholder included.
    for (const wchar_t* label : {L" ", L"<<Insert Label>>", L"x"}) {
      // Only the empty label is refused; a single blank is enough to pass. The last label typed,
      // x, is the one the checks below the loop expect.
      Type(dialog, IDS_PROP_IMPLANT_MODEL, label);
      EXPECT_TRUE(dialog.ValidateCustomImplant(pImplant, FALSE)) << plat::ToUtf8(label);
    }
    EXPECT_EQ(pImplant->m_strModelName, L"x");
    EXPECT_EQ(pImplant->m_fmmEnossalDiameterUpper, 3.5);
    EXPECT_EQ(pImplant->GetTotalLength(), 11.0);
    // Read before the last click, which is meant to succeed and close the dialog.
    bStayedOpen = dialog.GetWidget()->isVisible();
    dialog.GetOkButton().Click();
  });
  EXPECT_TRUE(bStayedOpen);
  EXPECT_EQ(result, IDOK);
  // One box for each of the three bad values. This also shows that validating with FALSE brings up
  // no box, and that neither the accepted labels nor the final OK did.
  EXPECT_EQ(boxes.Boxes().size(), 3u);
  ASSERT_NE(doc->m_implants.GetPendingObject(), nullptr) << "the created implant stays pending for the caller";
}

// Measures the name column first, then drives both colour rows with real mouse clicks, once
// cancelled and once answered with a colour.
TEST_F(ImplantDialog, RowNamesShowWholeAndColourRowsOpenTheColourDialog) {
  CImplantSettingsDialog dialog(doc.get(), V(0, 0, 1), V(1, 0, 0), V(10, 20, 30), nullptr);
  Run(dialog, [&] {
    CImplantOverlay* pImplant = dialog.GetCurrentImplant();
    ASSERT_NE(pImplant, nullptr);
    QTreeWidget* pGrid = dialog.GetGridWidget();
    ASSERT_NE(pGrid, nullptr);
    // Lets pending layout work finish, since the column width and row rectangles are measured
    // next.
    QCoreApplication::processEvents();
    // Every visible row's name fits its column ("Upper ..." and "Lower ..." rows told apart).
    int rows = 0;
    for (QTreeWidgetItemIterator it(pGrid); *it; ++it) {
      QTreeWidgetItem* pRow = *it;
      // Items without a parent are the group headings, which are not held to the column's width.
      if (!pRow->parent()) continue;
      const QRect cell = pGrid->visualItemRect(pRow);
      // The left edge of the row's rectangle already includes the tree's indentation, so adding
      // the text's width gives the point where the name ends within the first column.
      const int textRight = cell.left() + pGrid->fontMetrics().horizontalAdvance(pRow->text(0));
      EXPECT_LE(textRight, pGrid->columnWidth(0)) << pRow->text(0).toStdString();
      ++rows;
    }
    EXPECT_GT(rows, 6);
    // A click on a colour row's value opens the colour dialog; its colour reaches the implant and
    // the row's swatch; Cancel changes nothing.
    for (const UINT nID : {UINT(IDS_PROP_COLOR), UINT(IDS_PROP_IMPLANT_HANDLE_COLOR)}) {
      const CPropertyGridItem* pItem = dialog.GetGrid().FindItem(nID);
      ASSERT_NE(pItem, nullptr) << nID;
      // Looks the row up again at each use instead of keeping a pointer across a click, so the
      // checks hold even if the grid rebuilds its rows. Null stands for a missing or ambiguous
      // caption.
      const auto find = [&] {
        const QString caption = QString::fromStdWString(dialog.GetGrid().FindItem(nID)->GetCaption());
        const QList<QTreeWidgetItem*> found = pGrid->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.size() == 1 ? found[0] : nullptr;
      };
      // The row is scrolled into view first, because the click is given in viewport coordinates
      // and would miss a row outside it. Taking x 20 pixels into the second column hits the value,
      // not the name.
      const auto click = [&] {
        QTreeWidgetItem* pRow = find();
        ASSERT_NE(pRow, nullptr);
        pGrid->scrollToItem(pRow);
        const QPoint value(pGrid->header()->sectionViewportPosition(1) + 20, pGrid->visualItemRect(pRow).center().y());
        QTest::mouseClick(pGrid->viewport(), Qt::LeftButton, Qt::NoModifier, value);
      };
      const COLORREF before = pItem->GetColor();
      // The answer has to be set before the click, since the colour dialog opens and closes within
      // it. An empty optional plays Cancel, so the colour read afterwards must equal the one from
      // before.
      orvtest::AnswerNextColorDialog(std::nullopt);
      click();
      EXPECT_EQ(dialog.GetGrid().FindItem(nID)->GetColor(), before) << nID;
      orvtest::AnswerNextColorDialog(QColor(12, 200, 34));
      click();
      EXPECT_EQ(dialog.GetGrid().FindItem(nID)->GetColor(), RGB(12, 200, 34)) << nID;
      QTreeWidgetItem* pRow = find();
      ASSERT_NE(pRow, nullptr);
      // Samples the middle of the 8 x 8 swatch, away from its edges, where a frame or smoothing
      // could alter the colour.
      EXPECT_EQ(pRow->icon(1).pixmap(8, 8).toImage().pixelColor(4, 4), QColor(12, 200, 34)) << nID;
      EXPECT_EQ(pRow->text(1), QStringLiteral("12; 200; 34"));
    }
    ASSERT_NE(dialog.GetCurrentImplant(), nullptr);
    EXPECT_EQ(dialog.GetCurrentImplant()->GetLineColor(), RGB(12, 200, 34));
    EXPECT_EQ(dialog.GetCurrentImplant()->GetPointColor(), RGB(12, 200, 34));
    dialog.EndDialog(IDCANCEL);
  });
}

// An axis pointing up (z = 1) means the upper jaw, one pointing down the lower. In the last two
// cases the dialog's initial axis contradicts the implant's, and the implant's must win.
TEST_F(ImplantDialog, AnEditedImplantKeepsItsJawAndTwoSwitchesRestoreTheAxis) {
  const struct {
    V implantMain, initialMain;
    bool upper;
  } cases[] = {{V(0, 0, 1), V(0, 0, 1), true},
               {V(0, 0, -1), V(0, 0, -1), false},
               {V(0, 0, 1), V(0, 0, -1), true},
               {V(0, 0, -1), V(0, 0, 1), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "implant z " << c.implantMain.z << ", initial z " << c.initialMain.z);
    CImplantOverlay* pImplant = PendingImplant(c.implantMain);
    CImplantSettingsDialog dialog(doc.get(), c.initialMain, V(0, 1, 0), V(0, 0, 0), pImplant);
    Run(dialog, [&] {
      EXPECT_EQ(dialog.GetCurrentImplant(), pImplant);
      EXPECT_EQ(dialog.GetOkButton().GetWindowText(), L"Done");
      EXPECT_EQ(dialog.GetUpperJawButton().GetCheck() == BST_CHECKED, c.upper);
      EXPECT_EQ(dialog.GetLowerJawButton().GetCheck() == BST_CHECKED, !c.upper);
      EXPECT_EQ(pImplant->GetPlacement(), V(3, 4, 5)) << "the implant's own position";
      EXPECT_EQ(pImplant->GetMainAxis(), c.implantMain);
      // Named relative to the case so that the same steps serve both jaws. For an implant at z =
      // 1: clicking the upper button keeps 1, the lower gives -1, and the upper again gives 1. The
      // preview's jaw has to follow each switch.
      CButton& same = c.upper ? dialog.GetUpperJawButton() : dialog.GetLowerJawButton();
      CButton& other = c.upper ? dialog.GetLowerJawButton() : dialog.GetUpperJawButton();
      same.Click();
      EXPECT_EQ(pImplant->GetMainAxis(), c.implantMain) << "the jaw already chosen changes nothing";
      other.Click();
      EXPECT_EQ(pImplant->GetMainAxis(), c.implantMain * -1.0);
      EXPECT_EQ(dialog.GetPreview().IsUpperJaw() != FALSE, !c.upper);
      same.Click();
      EXPECT_EQ(pImplant->GetMainAxis(), c.implantMain);
      EXPECT_EQ(dialog.GetPreview().IsUpperJaw() != FALSE, c.upper);
      dialog.GetOkButton().Click();
    });
    EXPECT_EQ(doc->m_implants.GetPendingObject(), pImplant);
    // Empties the slot before the next case puts its own implant there; pImplant is not used after
    // this.
    doc->m_implants.SetPendingObject(nullptr);
  }
}

TEST_F(ImplantDialog, OpensWithItsTopRightCornerAtTheRequestedPoint) {
  CImplantSettingsDialog dialog(doc.get(), V(0, 0, -1), V(1, 0, 0), V(0, 0, 0), nullptr);
  dialog.SetRequestedPosition(1000, 0);
  // An impossible result to start from, so steps that end early cannot match the expected corner.
  POINT reached{-1, -1};
  Run(dialog, [&] {
    QWidget* pWidget = dialog.GetWidget();
    pWidget->setFixedWidth(400);
    // The first showing asked for the move before the width was fixed: ask again at 400 pixels.
    dialog.SetRequestedPosition(1000, 0);
    // The first showing has already used up the request, so the message is sent by hand to have
    // the new one carried out at the fixed width. Taking it once is marked by resetting x to
    // kUnsetPosition.
    dialog.WindowProc(0x0018 /* WM_SHOWWINDOW */, TRUE, 0);
    EXPECT_EQ(dialog.GetRequestedPosition().x, CImplantSettingsDialog::kUnsetPosition) << "used once";
    QApplication::processEvents();
    reached = POINT{pWidget->x(), pWidget->y()};
    dialog.GetOkButton().Click();
  });
  // The requested x is where the right edge goes, so the left edge is found by subtracting the
  // width: 1000 - 400 = 600, less the frame's width. The requested y of 0 moves down by the
  // frame's height.
  EXPECT_EQ(reached.x, 1000 - 400 - CImplantSettingsDialog::SM_CXFRAME);
  EXPECT_EQ(reached.y, CImplantSettingsDialog::SM_CYFRAME);
}

// Stores two names, clears them through the nested editor and checks the result in three places:
// the list in memory, the combo and the XML file.
TEST_F(ImplantDialog, ManufacturerEditorResetWritesAnEmptyList) {
  CImplantSettingsDialog dialog(doc.get(), V(0, 0, -1), V(1, 0, 0), V(0, 0, 0), nullptr);
  Run(dialog, [&] {
    CManufacturerList& list = dialog.GetManufacturerList();
    list.assign({L"Alpha", L"Beta"});
    ASSERT_TRUE(list.Save());
    dialog.FillManufacturerCombo();
    // The two stored names plus the <Custom> entry, which remains when the list is empty.
    EXPECT_EQ(dialog.GetManufacturerCombo().GetCount(), 3);
    // Queued before OnEditManufacturers, which blocks in the editor's own event loop. By the time
    // the timer fires, the active modal widget is the editor and no longer the implant dialog.
    QTimer::singleShot(0, [] {
      auto* pEditor = dynamic_cast<CEditManufacturerListDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
      ASSERT_NE(pEditor, nullptr);
      EXPECT_EQ(pEditor->GetListBox().GetCount(), 2);
      static_cast<CButton*>(pEditor->GetDlgItem(CEditManufacturerListDialog::IDC_RESET))->Click();
      EXPECT_EQ(pEditor->GetListBox().GetCount(), 0);
      static_cast<CButton*>(pEditor->GetDlgItem(IDOK))->Click();
    });
    dialog.OnEditManufacturers();
    EXPECT_TRUE(dialog.GetManufacturerList().empty());
    EXPECT_EQ(dialog.GetManufacturerCombo().GetCount(), 1) << "only <Custom>";
    EXPECT_EQ(dialog.GetCurrentImplant(), nullptr) << "a new manufacturer choice drops the implant";
    dialog.GetOkButton().Click();
  });
  const fs::path file = home / "Halvex/Orvella/CustomMenu/CustomManufacturerList.xml";
  ASSERT_TRUE(fs::exists(file));
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  std::string out;
  // Counting the root first gives the second count its meaning: a file with another root element
  // would also report 0 children of CustomManufacturerList.
  EXPECT_EQ(orvtest::RunCommand("xmllint --xpath 'count(/CustomManufacturerList)' " + orvtest::Quote(file), &out), 0);
  EXPECT_EQ(out, "1\n");
  EXPECT_EQ(orvtest::RunCommand("xmllint --xpath 'count(/CustomManufacturerList/*)' " + orvtest::Quote(file), &out), 0);
  EXPECT_EQ(out, "0\n");
}

// A favourite has to be in the custom database first, so the first \"+\" asks whether to add the
// implant. The steps go through No, Yes, a repeated add and a removal, each building on the state
// the previous one left.
TEST_F(ImplantDialog, FavouriteButtonsOnTheCustomDatabase) {
  plat::ui::MessageBoxRecorder boxes;
  CImplantSettingsDialog dialog(doc.get(), V(0, 0, -1), V(1, 0, 0), V(0, 0, 0), nullptr);
  Run(dialog, [&] {
    CImplantOverlay* pImplant = dialog.GetCurrentImplant();
    ASSERT_NE(pImplant, nullptr);
    // Not in any database: No leaves everything as it was.
    boxes.Expect(L"This implant has not yet been added to the database.\nWould you like to add it now?",
                 0, MB_YESNO, IDNO);
    dialog.OnAddFavourite();
    EXPECT_FALSE(IsCustomImplant(pImplant->m_strModelUID));
    EXPECT_TRUE(dialog.GetFavourites().empty());
    // Yes adds it to the custom database, then to the favourites.
    boxes.Answer(IDYES);
    dialog.OnAddFavourite();
    EXPECT_TRUE(IsCustomImplant(pImplant->m_strModelUID));
    EXPECT_EQ(dialog.GetFavourites(), std::vector<std::wstring>{pImplant->m_strModelUID});
    EXPECT_TRUE(dialog.HaveFavouritesChanged());
    // A second "+" cannot add it twice.
    dialog.OnAddFavourite();
    EXPECT_EQ(boxes.Boxes().back().text, L"Unable to save to favourites.");
    dialog.OnRemoveFavourite();
    EXPECT_TRUE(dialog.GetFavourites().empty());
    dialog.GetOkButton().Click();
  });
  // The recorder collects boxes that differ from the expected one. Calling front() is fine here
  // because gtest evaluates the streamed message only when the check fails, and then the list has
  // an entry.
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();
}

// The hidden browser's tree and the grid's database verbs, run by their handlers.
TEST_F(ImplantDialog, TreeItemsAndDatabaseVerbs) {
  {
    // Stored through a separate database object whose scope ends before the dialog is built, so
    // the dialog can know t1 only from what was saved. The two lengths of 5 give the total of 10
    // checked below.
    CCustomImplantDatabase stored;
    ASSERT_EQ(stored.AddImplant(L"t1", L"T1", 3, 3, 5, 5, 0xFF, 0xFF00, 0.5, 20, L"kept"), L"t1");
  }
  plat::ui::MessageBoxRecorder boxes;
  CImplantSettingsDialog dialog(doc.get(), V(0, 0, -1), V(1, 0, 0), V(0, 0, 0), nullptr);
  const INT_PTR result = Run(dialog, [&] {
    QTreeWidget* pTree = dialog.GetTree();
    ASSERT_NE(pTree, nullptr);
    EXPECT_FALSE(pTree->isVisible());
    // Builds the tree by hand with the data the selection handler reads. On a branch the value
    // tells the custom database from a library group; on a leaf it is an index, with -1 under the
    // custom branch standing for a new implant.
    const auto branch = [&](int data) {
      auto* pItem = new QTreeWidgetItem(pTree, QStringList{QString::number(data)});
      pItem->setData(0, Qt::UserRole, data);
      return pItem;
    };
    const auto leaf = [](QTreeWidgetItem* pParent, int data) {
      auto* pItem = new QTreeWidgetItem(pParent, QStringList{QString::number(data)});
      pItem->setData(0, Qt::UserRole, data);
      return pItem;
    };
    QTreeWidgetItem* pCustom = branch(CImplantSettingsDialog::kCustomBranch);
    QTreeWidgetItem* pNew = leaf(pCustom, -1);
    QTreeWidgetItem* pStored = leaf(pCustom, 0);
    QTreeWidgetItem* pLibrary = leaf(branch(0), 0);
    // The library leaf's index 0 leads to this identifier, for which no implant can be made. That
    // drives the failure path: one message box, and both the current implant and the pending slot
    // left empty.
    dialog.m_astrLibraryModelUID = {L"not-in-the-library"};

    // Changing the tree's current item is what triggers the dialog's handler, so the new implant
    // can be checked on the next line.
    pTree->setCurrentItem(pStored);
    CImplantOverlay* pImplant = dialog.GetCurrentImplant();
    ASSERT_NE(pImplant, nullptr);
    EXPECT_EQ(pImplant->m_strModelName, L"T1");
    EXPECT_EQ(pImplant->GetTotalLength(), 10.0);
    EXPECT_EQ(doc->m_implants.GetPendingObject(), pImplant);
    pTree->setCurrentItem(pNew);
    ASSERT_NE(dialog.GetCurrentImplant(), nullptr);
    EXPECT_EQ(dialog.GetCurrentImplant()->m_strModelName, L"<<Insert Label>>");
    pTree->setCurrentItem(pLibrary);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes().back().text, L"Unable to create the selected implant.");
    EXPECT_EQ(dialog.GetCurrentImplant(), nullptr);
    EXPECT_EQ(doc->m_implants.GetPendingObject(), nullptr);

    // The verbs on a new custom implant: add, save a new label, remove after the question.
    pTree->setCurrentItem(pNew);
    CImplantOverlay* pCreated = dialog.GetCurrentImplant();
    ASSERT_NE(pCreated, nullptr);
    // Copied, as the identifier is needed to check the database after further steps on the
    // implant.
    const std::wstring uid = pCreated->m_strModelUID;
    dialog.OnAddToDatabase();
    CCustomImplantDatabase& db = dialog.GetDatabase();
    // New entries go to the end, which is why the renamed implant is looked up at index 1 below.
    ASSERT_EQ(db.m_astrModelUID, (std::vector<std::wstring>{L"t1", uid}));
    Type(dialog, IDS_PROP_IMPLANT_MODEL, L"Renamed");
    dialog.OnSaveChanges();
    // rfind with position 0 tests for a prefix: the display text begins with the label, and other
    // details may follow it.
    EXPECT_EQ(db.m_astrDisplayText[1].rfind(L"Renamed", 0), 0u) << plat::ToUtf8(db.m_astrDisplayText[1]);
    boxes.Answer(IDNO);
    dialog.OnRemoveFromDatabase();
    EXPECT_EQ(db.m_astrModelUID.size(), 2u);
    boxes.Answer(IDYES);
    dialog.OnRemoveFromDatabase();
    EXPECT_EQ(db.m_astrModelUID, std::vector<std::wstring>{L"t1"});
    EXPECT_EQ(boxes.Boxes().back().text,
              L"Are you sure you want to delete the currently selected implant from the database?");

    // A double click acts as OK on a leaf whose data is not negative only.
    emit pTree->itemDoubleClicked(pNew, 0);
    EXPECT_TRUE(dialog.GetWidget()->isVisible());
    pTree->setCurrentItem(pStored);
    emit pTree->itemDoubleClicked(pStored, 0);
  });
  EXPECT_EQ(result, IDOK);
}

// The document's placement through the program's dialog: a created implant joins the collection
// under its label; a cancelled edit leaves the listed implant as it was and shows it again.
TEST_F(ImplantDialog, TheDocumentPlacesThroughTheDialog) {
  // Installs the dialog as the document's way of placing implants, so SetImplantAt opens it and
  // returns only after it closes. For that reason the steps are queued on a timer before each
  // call.
  doc->SetImplantPlacement(std::make_unique<CImplantDialogPlacement>(nullptr));
  const auto modal = [] {
    return dynamic_cast<CImplantSettingsDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
  };
  QTimer::singleShot(0, [&] {
    CImplantSettingsDialog* pDialog = modal();
    ASSERT_NE(pDialog, nullptr);
    Type(*pDialog, IDS_PROP_IMPLANT_MODEL, L"Fixture 1");
    pDialog->GetOkButton().Click();
  });
  doc->SetImplantAt(V(0, 0, 1), V(1, 0, 0), V(1, 2, 3), nullptr);
  ASSERT_EQ(doc->m_implants.GetObjects().size(), 1u);
  auto* pPlaced = dynamic_cast<CImplantOverlay*>(doc->m_implants.GetObjects().front());
  ASSERT_NE(pPlaced, nullptr);
  EXPECT_EQ(pPlaced->szComments, L"Fixture 1");
  EXPECT_EQ(pPlaced->GetPlacement(), V(1, 2, 3));
  // The axis was passed in pointing up; a new implant is turned down, as in the dialog's own test.
  EXPECT_EQ(pPlaced->GetMainAxis(), V(0, 0, -1));
  EXPECT_EQ(doc->m_implants.GetPendingObject(), nullptr);

  // With an implant selected, the next SetImplantAt edits that one instead of adding another,
  // which is why the object count stays at 1.
  doc->m_implants.SetSelection(pPlaced, FALSE);
  bool bHiddenWhileOpen = false;
  QTimer::singleShot(0, [&] {
    CImplantSettingsDialog* pDialog = modal();
    ASSERT_NE(pDialog, nullptr);
    EXPECT_NE(pDialog->GetCurrentImplant(), pPlaced) << "a copy is edited";
    EXPECT_EQ(pDialog->GetOkButton().GetWindowText(), L"Done");
    // Noted while the dialog is open, because the listed implant is shown again once the edit is
    // cancelled.
    bHiddenWhileOpen = pPlaced->IsVisible() == FALSE;
    Type(*pDialog, IDS_PROP_IMPLANT_MODEL, L"Changed");
    pDialog->EndDialog(IDCANCEL);
  });
  doc->SetImplantAt(V(0, 0, 1), V(1, 0, 0), V(9, 9, 9), nullptr);
  EXPECT_TRUE(bHiddenWhileOpen);
  ASSERT_EQ(doc->m_implants.GetObjects().size(), 1u);
  // The same object must still be listed: a cancelled edit discards the copy along with its label
  // \"Changed\".
  EXPECT_EQ(doc->m_implants.GetObjects().front(), pPlaced);
  EXPECT_EQ(pPlaced->m_strModelName, L"Fixture 1");
  EXPECT_TRUE(pPlaced->IsVisible());
  EXPECT_EQ(doc->m_implants.GetPendingObject(), nullptr);
}

// The document's prototypes are made by class name and take the user's settings: the default
// implant's handle colour and opacity, the canal diameter; new implants copy the default and
// record the volume state of the moment; both follow the 3D drawing method.
TEST_F(ImplantDialog, PrototypesTakeTheUserSettingsAndReachNewImplants) {
  const std::wstring kAnnotations = L"SOFTWARE\\Halvex\\Orvella\\Annotations\\";
  // Written before LoadRegistrySettings, which is the call that brings them into the prototypes.
  // The diameter is stored as text, the colour and opacity as numbers.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kAnnotations + L"ImplantOverlay", L"crColorHandle", 0x123456);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kAnnotations + L"ImplantOverlay", L"ucOpacityCS", 33);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kAnnotations + L"TubeOverlay", L"fmmDiameter", L"4.250000000000000");
  // The diameter is a static member shared by all tubes and outlives this document, so it is saved
  // here and put back at the end for the tests that follow.
  const double diameterBefore = CTubeOverlay::m_fmmDiameter;
  doc->LoadRegistrySettings();
  auto* pDefault = dynamic_cast<CImplantOverlay*>(doc->FindToolTemplate(L"CImplantOverlay"));
  ASSERT_NE(pDefault, nullptr);
  EXPECT_EQ(pDefault->GetPointColor(), 0x123456u);
  C3DObjectBase* pTube = doc->FindToolTemplate(L"CTubeOverlay");
  ASSERT_NE(dynamic_cast<CTubeOverlay*>(pTube), nullptr);
  EXPECT_EQ(CTubeOverlay::m_fmmDiameter, 4.25);
  // Two different values are tried so that a prototype ignoring the call cannot pass merely
  // because its default happens to match.
  for (const int method : {1, 0}) {
    doc->SetObjectRenderingMethod(method);
    EXPECT_EQ(pDefault->GetRenderingMethod(), method);
    EXPECT_EQ(pTube->GetRenderingMethod(), method);
  }

  doc->SetImplantPlacement(std::make_unique<CImplantDialogPlacement>(nullptr));
  QTimer::singleShot(0, [&] {
    auto* pDialog = dynamic_cast<CImplantSettingsDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
    ASSERT_NE(pDialog, nullptr);
    Type(*pDialog, IDS_PROP_IMPLANT_MODEL, L"Fixture 2");
    pDialog->GetOkButton().Click();
  });
  doc->SetImplantAt(V(0, 0, 1), V(1, 0, 0), V(1, 2, 3), nullptr);
  ASSERT_EQ(doc->m_implants.GetObjects().size(), 1u);
  auto* pPlaced = dynamic_cast<CImplantOverlay*>(doc->m_implants.GetObjects().front());
  ASSERT_NE(pPlaced, nullptr);
  // The opacity set in the registry arrives here by way of the default implant, which the new one
  // was copied from.
  EXPECT_EQ(pPlaced->m_byteOpacityCS, 33);
  EXPECT_NE(pPlaced->strVolumeState.find(L"InternalState"), std::wstring::npos);
  CTubeOverlay::m_fmmDiameter = diameterBefore;
}

// ---- Preview ----

TEST(ImplantPreview, ViewFitsTheLengthOrTheDiameter) {
  const struct {
    double radius, length;
    int w, h;
    double width, height;
  } cases[] = {
      {2, 20, 200, 200, 22, 22},    // long: the length with 10 %
      {10, 4, 200, 200, 22, 22},    // wide: the diameter with 10 %
      {2, 20, 100, 200, 11, 22},    // long in a tall window: the height holds the length
      {10, 4, 200, 100, 22, 11},    // wide in a flat window: the width holds the diameter
      {2, 4, 400, 100, 17.6, 4.4},  // long, but the flat window makes the length the limit
  };
  for (const auto& c : cases) {
    double width = 0, height = 0;
    // The view takes the length or the diameter times 1.1 and derives the other side from the
    // window's shape. Radius 2, length 20 in 100 x 200: height 22, width 22 * 100 / 200 = 11. In
    // the last case fitting the diameter would give a height of 4.4 * 100 / 400 = 1.1, too little
    // for the length of 4, so the height is set to 4.4.
    CImplantPreviewWnd::GetViewSize(c.radius, c.length, c.w, c.h, width, height);
    EXPECT_NEAR(width, c.width, 1e-9) << c.radius << " " << c.length;
    EXPECT_NEAR(height, c.height, 1e-9) << c.radius << " " << c.length;
  }
}

// The preview of a long and of a wide custom implant against their golden images, and the extent
// the implant's colour covers in the drawing rectangle.
TEST(ImplantPreview, GoldenImagesOfALongAndAWideImplant) {
  orvtest::QtApp();
  ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // One implant limited by its length and one by its diameter. The drawing rectangle is 200 x 230
  // pixels, so the long one should be 230 / 1.1, about 209 pixels high, and the wide one 200 /
  // 1.1, about 182 pixels wide.
  const struct {
    const char* name;
    double diameter, length;
    bool bLengthFits;
  } cases[] = {{"implant_preview_long.png", 4, 16, true}, {"implant_preview_wide.png", 12, 4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CImplantOverlay implant;
    ASSERT_TRUE(implant.SetCustomManufacturer(c.diameter, c.diameter, c.length / 2, c.length / 2, L"P", L""));
    implant.LoadModelMesh();
    implant.SetLineColor(RGB(0, 0, 255));
    CImplantPreviewWnd preview;
    ASSERT_TRUE(preview.Create(nullptr, RECT{0, 0, 260, 260}, 1354));
    preview.SetRulerColor(CImplantSettingsDialog::kRulerColor);
    preview.SetUpperJaw(FALSE);
    // The preview is given a pointer, so the implant is declared before it and is destroyed after
    // it.
    preview.SetImplant(&implant);
    preview.Invalidate();
    const QImage shot = preview.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The scan below uses fixed pixel coordinates, which hold only if the grab is one image pixel
    // per widget pixel.
    ASSERT_EQ(shot.size(), QSize(260, 260));

    // The implant's blue within the drawing rectangle (30 pixels off the left, right and bottom).
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
    for (int y = 0; y < 230; ++y)
      for (int x = 30; x < 230; ++x) {
        const QRgb p = shot.pixel(x, y);
        // Blue has to be more than twice red and twice green, which keeps shaded parts of the
        // implant but rejects greys and white, where the channels are equal. The lower bound of 60
        // drops nearly black pixels.
        if (qBlue(p) > 60 && qBlue(p) > 2 * qRed(p) && qBlue(p) > 2 * qGreen(p)) {
          top = std::min(top, y), bottom = std::max(bottom, y);
          left = std::min(left, x), right = std::max(right, x);
        }
      }
    // Without a matching pixel bottom keeps its start value of -1, and the extents computed next
    // would be meaningless.
    ASSERT_GE(bottom, 0) << "the implant is drawn";
    const int height = bottom - top + 1, width = right - left + 1;
    if (c.bLengthFits)
      EXPECT_NEAR(height, 230 / 1.1, 4) << "the length fills the height less the margin";
    else
      EXPECT_NEAR(width, 200 / 1.1, 4) << "the diameter fills the width less the margin";

    orvtest::ExpectMatchesGolden(shot, fs::path(ORVELLA_TEST_DATA) / c.name);
  }
}

}  // namespace implant_dialog_test
