// The document's commands: the enable and check rules of the tool buttons and commands over the
// document's states, the toggles, and the commands on the selected object.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/AnnotationText.h"
#include "viewer/model/LogFontRecord.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/shell/MainTabDocument.h"

namespace doc_commands {

// The main window: the commands it is sent.
struct MainWindow : CCmdTarget {
  // Only messages numbered 0x0111 are kept, with wParam narrowed to UINT, and in the order they
  // arrive. Nothing is carried out, so a command sent here leaves no effect on the document unless
  // the test makes it.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM) override {
    if (message == 0x0111) commands.push_back(static_cast<UINT>(wParam));
    return 0;
  }
  std::vector<UINT> commands;
};

// The host link out of stand-alone operation; it records the export requests.
struct OpenHostLink : CStandAloneHostLink {
  bool IsStandAlone() const override { return false; }
  BOOL IsDatabaseAvailable() const override { return database; }
  void FireExportRequest(const CDatasetMap& datasets) override {
    // One string per data set: volume ID, folder and first status uid, joined by "|", as in
    // "7|/data|u1". Further statuses are dropped, and a data set without one ends in an empty
    // field instead of reading past an empty list.
    for (const CDatasetInfo& d : datasets)
      exports.push_back(d.strVolumeID + L"|" + d.strVolumeFolder + L"|" + (d.statusIDs.empty() ? L"" : d.statusIDs[0]));
  }
  bool database = true;
  std::vector<std::wstring> exports;
};

// The Open Data Set dialog's answer.
struct OpenDialog : IDataSetDialogs {
  bool AskDataSetName(const std::wstring&, std::wstring&) override { return false; }
  bool OpenDataSet(OpenDataSetRequest& request) override {
    // The request is copied before the answer overwrites it, so a test can compare what the
    // document proposed with what it got back. The answer is written even when ok is false, so a
    // cancelled dialog shows that the document goes by the return value.
    asked = request;
    request = answer;
    return ok;
  }
  OpenDataSetRequest asked, answer;
  bool ok = true;
};

// A view that notes the folder it sees with each hint.
class FolderView : public CCmdTarget, public plat::ui::IDocumentView {
 public:
  explicit FolderView(CSellanDoc& doc) : m_doc(doc) {}
  // The folder is read during the notification itself. A document that sent the hint before
  // changing its folder would therefore be recorded with the old one.
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM lHint, CObject*) override {
    seen.push_back({lHint, m_doc.m_szVolumeFolder});
  }
  void OnDocumentAttached(CDocument*) override {}
  std::vector<std::pair<LPARAM, std::wstring>> seen;

 private:
  // Held by reference, so the document must outlive the view, and a test has to remove the view
  // before it goes out of scope.
  CSellanDoc& m_doc;
};

// Both a view of the document and its layout interface: a test sets layout to choose the situation
// a command meets, then reads hints to see which updates were sent. Showing a layout only stores
// the number.
class CMainTabView : public CCmdTarget, public plat::ui::IDocumentView, public IMainTabLayouts {
  DECLARE_DYNAMIC(CMainTabView)

 public:
  int GetCurrentLayout() const override { return layout; }
  void ShowLayout(int nLayout) override { layout = nLayout; }
  void LeaveAirwayLayout() override {}
  void ShowAirwayResultLayout() override {}
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM lHint, CObject*) override { hints.push_back(lHint); }
  void OnDocumentAttached(CDocument*) override {}
  int layout = 0;
  std::vector<LPARAM> hints;
};
IMPLEMENT_DYNAMIC(CMainTabView, CObject)

class Commands : public ::testing::Test {
 protected:
  // The application object and the reset globals come before the document is constructed, so each
  // test's document starts from the same global state.
  void SetUp() override {
    orvtest::QtApplication<QCoreApplication>();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    doc->SetMainWindow(&mainWnd);
    doc->AddView(&tabs);
  }
  // Members are destroyed in reverse order, tabs before doc, so the view is taken out here while
  // both are still alive.
  void TearDown() override {
    doc->RemoveView(&tabs);
    ResetViewerGlobals();
  }
  // The state the update rule gives: -1 disabled, else the check (0 or 1; 0 also when not set).
  int State(UINT nID) {
    CCmdUI ui(nID);
    doc->OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui);
    // Both fields are optional. An update rule that sets neither gives 0, so 0 means "not disabled
    // and not checked" and also covers an ID no rule answered. Disabled wins over a check mark.
    if (ui.m_enabled && !*ui.m_enabled) return -1;
    return ui.m_check.value_or(0);
  }
  // Sends the command without asking the update rule first, so a disabled command still reaches
  // its handler. Tests use this to show that the handler itself refuses.
  void Run(UINT nID) { doc->OnCmdMsg(nID, CN_COMMAND, nullptr); }

  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  MainWindow mainWnd;
  CMainTabView tabs;
};

// The buttons that share one enable rule; each is tried in every case of the test below.
constexpr UINT kToolButtons[] = {32782, 32794, 32791, 26009, 32795, 241, 33192, 33237, 33242,
                                 33260, 33274, 33275, 33276, 522,   594, 595, 526,   32783};

TEST_F(Commands, ToolButtonsFollowTheVolumeAndTheMode) {
  struct Case {
    bool volume;
    int mode;
    std::vector<UINT> enabled;  // empty with all = true: every button
    bool all;
  };
  // Without a volume no button is enabled. With one, modes 1 and 22 leave them all enabled, mode 5
  // leaves just 32782 and 32783, and mode 8 none.
  const Case cases[] = {
      {false, 1, {}, false},
      {true, 1, {}, true},
      {true, 5, {32782, 32783}, false},
      {true, 8, {}, false},
      {true, 22, {}, true},
  };
  for (const Case& c : cases) {
    doc->m_bVolumeLoaded = c.volume ? TRUE : FALSE;
    doc->m_iToolMode = c.mode;
    for (UINT id : kToolButtons) {
      const bool expected = c.all || std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
      // State gives 0 or 1 for an enabled button, so checked and unchecked both count as enabled
      // here.
      EXPECT_EQ(State(id) >= 0, expected) << "button " << id << " mode " << c.mode << " volume " << c.volume;
    }
  }
  doc->m_bVolumeLoaded = TRUE;
  doc->m_iToolMode = 5;
  EXPECT_EQ(State(32783), 1) << "the spline button shows its mode";
  doc->m_iToolMode = 1;
  // Pressing 32791 in mode 1 gives mode 3, and pressing it in mode 3 gives mode 1 again.
  Run(32791);
  EXPECT_EQ(doc->m_iToolMode, 3);
  EXPECT_EQ(State(32791), 1);
  Run(32791);
  EXPECT_EQ(doc->m_iToolMode, 1) << "a second press returns to Select";
  // Unlike the toggle above, 32782 pressed while already in mode 1 stays there.
  Run(32782);
  EXPECT_EQ(doc->m_iToolMode, 1);
}

TEST_F(Commands, CarvingDecouplesFirstAndNeverRecouples) {
  doc->m_bVolumeLoaded = TRUE;
  doc->m_bSyncRavo = TRUE;
  // The first press enters mode 12 and clears m_bSyncRavo. The second goes back to mode 1 but
  // leaves the flag cleared, so leaving the tool does not restore the earlier coupling.
  Run(33260);
  EXPECT_EQ(doc->m_iToolMode, 12);
  EXPECT_FALSE(doc->m_bSyncRavo);
  Run(33260);
  EXPECT_EQ(doc->m_iToolMode, 1);
  EXPECT_FALSE(doc->m_bSyncRavo);
}

TEST_F(Commands, DataSetCommandsNeedTheirConditions) {
  struct Case {
    bool volume, busy, host;
    int newState, exportState;
  };
  // Each row changes one condition. A loaded volume enables New, busy disables it again, and
  // Export also needs a link that is not stand-alone: the last row is the only one where it gives
  // 0.
  for (const Case& c : {Case{false, false, false, -1, -1}, Case{true, false, false, 0, -1}, Case{true, true, false, -1, -1},
                        Case{true, false, true, 0, 0}}) {
    doc->m_bVolumeLoaded = c.volume ? TRUE : FALSE;
    doc->m_bBusy = c.busy;
    // The first branch is converted to the interface pointer explicitly, because the conditional
    // operator needs a common type for two unrelated unique_ptr types. The document takes over the
    // link, so every row gets a new one.
    doc->SetHostLink(c.host ? std::unique_ptr<IHostLink>(std::make_unique<OpenHostLink>())
                            : std::make_unique<CStandAloneHostLink>());
    EXPECT_EQ(State(CSellanDoc::kCmdNew), c.newState) << c.volume << c.busy << c.host;
    EXPECT_EQ(State(CSellanDoc::kCmdNewFilterPreset), c.newState) << c.volume << c.busy << c.host;
    EXPECT_EQ(State(CSellanDoc::kCmdExport), c.exportState) << c.volume << c.busy << c.host;
    // Quick save depends on the volume alone: it stays enabled in the busy row, where New is
    // disabled.
    EXPECT_EQ(State(CSellanDoc::kCmdQuickSave), c.volume ? 0 : -1);
    EXPECT_EQ(State(CSellanDoc::kCmdScoutImage), -1) << "no scout image announced";
  }
}

TEST_F(Commands, TogglesAndIndicatorCorners) {
  doc->m_bVolumeLoaded = TRUE;
  // The first press sets cut mode 2 and sends the main window command 33168. The second sets mode
  // 0 and sends nothing, so two presses leave one recorded command.
  Run(CSellanDoc::kCmdDynamicCutY);
  EXPECT_EQ(doc->m_ravoImageData.eCutMode, 2);
  EXPECT_EQ(State(CSellanDoc::kCmdDynamicCutY), 1);
  Run(CSellanDoc::kCmdDynamicCutY);
  EXPECT_EQ(doc->m_ravoImageData.eCutMode, 0);
  EXPECT_EQ(mainWnd.commands, std::vector<UINT>{33168}) << "the cut only on the first press";
  // Undoing the dynamic cut's plane ends the dynamic cut.
  Run(CSellanDoc::kCmdDynamicCutY);
  // The recording main window makes no cut, so the plane is put into the list by hand to give the
  // undo something to remove.
  doc->m_cutPlanes.AddTail({{20, 18, 15}, {0, -1, 0}});
  Run(CSellanDoc::kCmdUndoCut);
  EXPECT_EQ(State(CSellanDoc::kCmdDynamicCutY), 0);
  // The five IDs map to corners 0 to 4 by their distance from 33610, so 33612 gives corner 2.
  // Renumbering the commands would break this mapping.
  for (UINT id = 33610; id <= 33614; ++id) {
    Run(id);
    EXPECT_EQ(doc->GetOrientationIndicatorCorner(), static_cast<int>(id - 33610));
    EXPECT_EQ(State(id), 1);
  }
  // The loop ends on corner 4, so the first item must have lost its check: one corner is checked
  // at a time.
  EXPECT_EQ(State(33610), 0);
  tabs.hints.clear();
  // The starting value is read rather than assumed, so the test holds whichever way the scale is
  // set by default.
  const BOOL bFixed = doc->m_bFixedScale;
  Run(CSellanDoc::kCmdFitToWindow);
  EXPECT_NE(doc->m_bFixedScale, bFixed);
  // The literal does not fit a signed int and is therefore unsigned. Widening it to a 64-bit
  // LPARAM keeps it positive, and the document's hint has to be formed the same way to compare
  // equal.
  EXPECT_EQ(tabs.hints, std::vector<LPARAM>{static_cast<LPARAM>(0x8000807F)});
}

// The gallery items arrive as their own commands.
TEST_F(Commands, SnapshotItemsAndOrientationPresets) {
  EXPECT_EQ(State(33660), -1) << "no volume";
  doc->m_bVolumeLoaded = TRUE;
  EXPECT_EQ(State(33661), -1) << "stand-alone: no DICOM snapshot";
  // The command is sent although its item is disabled; the mode stays 1, so the handler checks the
  // host link for itself.
  Run(33661);
  EXPECT_EQ(doc->m_iToolMode, 1);
  Run(33660);
  EXPECT_EQ(doc->m_iToolMode, 16);
  EXPECT_EQ(State(33660), 1);
  Run(33660);
  EXPECT_EQ(doc->m_iToolMode, 1);
  auto host = std::make_unique<OpenHostLink>();
  // With a link that is not stand-alone, the items refused above become available, and 33661 now
  // gives mode 17.
  doc->SetHostLink(std::move(host));
  EXPECT_EQ(State(33662), 0);
  Run(33661);
  EXPECT_EQ(doc->m_iToolMode, 17);
  bool bHandled = false;
  // The flag starts false and must still be false afterwards.
  doc->OnCmdMsg(CSellanDoc::kCmdSnapshotGallery, CN_COMMAND, &bHandled);
  EXPECT_FALSE(bHandled) << "the gallery itself runs nothing";

  // Another cut while the engine has planes left.
  EXPECT_EQ(State(CSellanDoc::kCmdCutGallery), 0);
  // With the limit at 0 no further plane fits, and the gallery is disabled although the volume is
  // still loaded.
  doc->m_nMaxCuttingPlanes = 0;
  EXPECT_EQ(State(CSellanDoc::kCmdCutGallery), -1);

  struct Case {
    int layout;
    LPARAM hint;
  };
  // The same command sends a different hint depending on the layout: 0x87 in layouts 1 and 2, 0xFC
  // in layouts 0 and 3. Only the last hint is compared, so others may come before it.
  for (const Case& c : {Case{1, 0x87}, Case{2, 0x87}, Case{0, 0xFC}, Case{3, 0xFC}}) {
    tabs.layout = c.layout;
    tabs.hints.clear();
    EXPECT_EQ(State(551), 0) << c.layout;
    Run(551);
    ASSERT_FALSE(tabs.hints.empty());
    EXPECT_EQ(tabs.hints.back(), c.hint) << c.layout;
  }
  // An ID outside the group is left alone by the rule, which State reports as 0, the same as an
  // enabled item without a check.
  EXPECT_EQ(State(559), 0) << "not an orientation item";
}

// The arch curves answer the object commands like the other objects.
TEST_F(Commands, SelectedCurveIsShownLockedAndDeletedThroughTheCommands) {
  CCurveData* pCurve = doc->GetCurveData(SLNR_CURVE_ID);
  ASSERT_NE(pCurve, nullptr);
  // The points are assigned directly, so the validity has to be recomputed by hand before the
  // curve is selected.
  pCurve->m_arrControlPoints = {C3DVectorD(1, 1, 1), C3DVectorD(5, 9, 1), C3DVectorD(9, 1, 1)};
  pCurve->UpdateValidity();
  doc->SelectObject(pCurve);
  ASSERT_EQ(doc->GetActiveObject(), pCurve);
  EXPECT_EQ(doc->FindObjectByUid(SLNR_CURVE_ID), pCurve);
  Run(CSellanDoc::kCmdObjectLock);
  EXPECT_TRUE(pCurve->IsLocked());
  // Unlocked again, because the delete further down would leave a locked object in place.
  Run(CSellanDoc::kCmdObjectLock);
  EXPECT_FALSE(pCurve->IsLocked());
  EXPECT_NE(State(CSellanDoc::kCmdObjectShow), -1) << "Show acts on the curve";
  doc->SetModifiedFlag(FALSE);
  Run(CSellanDoc::kCmdObjectDelete);
  // The pointer is still used after the delete: deleting a curve empties its points, while the
  // curve object stays with the document.
  EXPECT_EQ(pCurve->GetPointCount(), 0);
  EXPECT_EQ(doc->GetActiveObject(), nullptr);
}

TEST_F(Commands, SelectedObjectCommands) {
  EXPECT_EQ(State(CSellanDoc::kCmdObjectShow), -1) << "nothing selected";
  auto* pLine = new CAnnotationRectangle();
  pLine->uid = L"rect-1";
  // The collection takes over the new object, so the test does not delete it and keeps pLine only
  // to look at it.
  doc->m_annotations.AddObject(pLine, TRUE, FALSE);
  doc->SelectObject(pLine);
  ASSERT_EQ(doc->GetActiveObject(), pLine);
  tabs.hints.clear();
  Run(CSellanDoc::kCmdObjectLock);
  EXPECT_TRUE(pLine->IsLocked());
  EXPECT_EQ(State(CSellanDoc::kCmdObjectLock), 1);
  EXPECT_TRUE(doc->IsModified());
  // The views are told of the change with hint 0x800088, the one the canal and font commands also
  // send.
  EXPECT_EQ(tabs.hints.back(), 0x800088);
  const BOOL bVisible = pLine->IsVisible();
  Run(CSellanDoc::kCmdObjectShow);
  EXPECT_NE(pLine->IsVisible(), bVisible);
  const BOOL bText = pLine->IsShowText();
  Run(CSellanDoc::kCmdShowText);
  EXPECT_NE(pLine->IsShowText(), bText);
  Run(CSellanDoc::kCmdObjectDelete);
  // An assertion that stops the test, because everything after it uses pLine, which would dangle
  // had the object been deleted.
  ASSERT_EQ(doc->m_annotations.GetObjects().size(), 1u) << "a locked object stays";
  // Selected again so that the unlock has a target, whatever the refused delete did to the
  // selection.
  doc->SelectObject(pLine);
  Run(CSellanDoc::kCmdObjectLock);
  EXPECT_FALSE(pLine->IsLocked());
  Run(CSellanDoc::kCmdObjectDelete);
  EXPECT_EQ(doc->GetActiveObject(), nullptr);
  EXPECT_TRUE(doc->m_annotations.GetObjects().empty());
}

TEST_F(Commands, OpenTellsTheViewsOfAnotherFolderAndLoadsTheChoice) {
  OpenDialog dialog;
  doc->SetDataSetDialogs(&dialog);
  doc->m_szVolumeFolder = L"/data/A";
  doc->m_szVolumeID = L"3";
  dialog.answer.strFolder = L"/data/b";
  dialog.answer.strDataSetID = L"5";
  // Added after the starting folder is set, so what it records comes from the command alone.
  FolderView view(*doc);
  doc->AddView(&view);
  Run(CSellanDoc::kCmdOpenDataSet);
  EXPECT_EQ(dialog.asked.strFolder, L"/data/A");
  EXPECT_EQ(dialog.asked.strDataSetID, L"3");
  EXPECT_TRUE(dialog.asked.bShowBackButton) << "bShowVolumeHierarchy by default";
  EXPECT_FALSE(dialog.asked.bShowFolderTree);
  ASSERT_FALSE(view.seen.empty());
  // The first hint is 0x104000, and the document already has the new folder when it is sent, so a
  // view may read the folder while handling it.
  EXPECT_EQ(view.seen.front(), (std::pair<LPARAM, std::wstring>{0x104000, L"/data/b"}));
  // The same folder in other case: no folder hint.
  view.seen.clear();
  // The first open moved the document to /data/b, so the starting folder is put back. "/data/A"
  // and "/DATA/a" then differ only in case and count as the same folder.
  doc->m_szVolumeFolder = L"/data/A";
  dialog.answer.strFolder = L"/DATA/a";
  Run(CSellanDoc::kCmdOpenDataSet);
  for (const auto& [hint, folder] : view.seen) EXPECT_NE(hint, 0x104000);
  // Cancel: nothing.
  view.seen.clear();
  dialog.ok = false;
  Run(CSellanDoc::kCmdOpenDataSet);
  EXPECT_TRUE(view.seen.empty());
  // The view is local and is destroyed before the fixture's document, so it must be removed first.
  doc->RemoveView(&view);
}

TEST_F(Commands, ExportAndMovieNeedTheirState) {
  doc->m_bVolumeLoaded = TRUE;
  auto host = std::make_unique<OpenHostLink>();
  // The document owns the link after the move; this plain pointer stays valid only until another
  // link is set.
  OpenHostLink* pHost = host.get();
  doc->SetHostLink(std::move(host));
  doc->m_szVolumeFolder = L"/data";
  doc->m_szVolumeID = L"7";
  // The uid attribute of the current status is what reaches the export as its status ID, here
  // "u1".
  doc->m_strCurrentStatusXML = L"<DV_STATUS name=\"a_2021/03/04(Thu)09:05:07\" uid=\"u1\" version=\"9\"/>";
  Run(CSellanDoc::kCmdExport);
  EXPECT_EQ(pHost->exports, std::vector<std::wstring>{L"7|/data|u1"});
  // Modified and the save declined: nothing is exported.
  doc->SetModifiedFlag(TRUE);
  plat::ui::MessageBoxRecorder boxes;
  // The modified document asks once before exporting. The answer No ends the export, so the list
  // still holds just the entry from the first run.
  boxes.Answer(IDNO);
  Run(CSellanDoc::kCmdExport);
  EXPECT_EQ(pHost->exports.size(), 1u);
  EXPECT_EQ(boxes.Boxes().size(), 1u);

  doc->m_strCurrentJobId = "job-1";
  EXPECT_FALSE(doc->StartRavoMovie(C3DSlicePlane())) << "a job runs already";
  // The job ID is cleared so that layout 4 is the remaining reason for the refusal.
  doc->m_strCurrentJobId.clear();
  tabs.layout = 4;
  EXPECT_FALSE(doc->StartRavoMovie(C3DSlicePlane())) << "no layout";
}

TEST_F(Commands, TextAlignmentAndRulers) {
  auto* pText = new CAnnotationText();
  pText->uid = L"text-1";
  doc->m_annotations.AddObject(pText, TRUE, FALSE);
  doc->SelectObject(pText);
  Run(CSellanDoc::kCmdAlignRight);
  EXPECT_EQ(pText->dwTextAlignHorizontal, 2u);
  // Alignment is one value shared by the buttons, so choosing right, stored as 2, leaves left
  // unchecked.
  EXPECT_EQ(State(CSellanDoc::kCmdAlignRight), 1);
  EXPECT_EQ(State(CSellanDoc::kCmdAlignLeft), 0);
  doc->SelectObject(nullptr);
  EXPECT_EQ(State(CSellanDoc::kCmdAlignLeft), -1) << "no text annotation";
  const BOOL bRulers = doc->GetShowRulers();
  Run(CSellanDoc::kCmdRulersOnImage);
  EXPECT_NE(doc->GetShowRulers(), bRulers);
  // The check follows the toggled flag: if the rulers were on at the start, they are off now and
  // the state is 0.
  EXPECT_EQ(State(CSellanDoc::kCmdRulersOnImage), bRulers ? 0 : 1);
}

TEST_F(Commands, MenusStartFromTheDefaultsOrTheUsersCopy) {
  const auto folder = orvtest::MakeTempDir("menus");
  // The setting must point to the temporary folder before any menu is saved or loaded, since the
  // path used below is derived from it.
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strCustomMenuFolder",
                             orvtest::W(folder));
  std::filesystem::create_directories(folder / "CustomMenu");
  CCustomMenuDouble saved(L"Thickness_Axial");
  saved.AddItem(L"3mm", 3);
  saved.AddItem(L"6mm", 6);
  ASSERT_TRUE(saved.Save(saved.GetCustomDataFolderPath()));
  doc->InitCustomMenus(nullptr);
  ASSERT_NE(doc->GetNumberMenu(33625), nullptr);
  // The menu with a saved file has its two items, while 33621, which has none, gets the seven
  // defaults. The choice is made for each menu separately.
  EXPECT_EQ(doc->GetNumberMenu(33625)->GetSize(), 2) << "the user's copy";
  EXPECT_EQ(doc->GetNumberMenu(33621)->GetSize(), 7) << "the default";
  EXPECT_EQ(doc->GetNumberMenu(33742)->GetAt(7).value, 15);
  ASSERT_NE(doc->GetPointMenu(33637), nullptr);
  EXPECT_EQ(doc->GetPointMenu(33637)->GetSize(), 5);
  // An ID belongs to one kind of menu: 33637 is a point menu, so the number lookup gives null for
  // it.
  EXPECT_EQ(doc->GetNumberMenu(33637), nullptr);
  // Made once: a second call keeps the menus.
  doc->GetNumberMenu(33625)->RemoveAll();
  doc->InitCustomMenus(nullptr);
  EXPECT_EQ(doc->GetNumberMenu(33625)->GetSize(), 0);
  // An edited copy replaces the menu and its file.
  CCustomMenuDouble edited(L"Thickness_Axial");
  edited.AddItem(L"9mm", 9);
  doc->ReplaceNumberMenu(33625, edited);
  // A fresh object reads the file back, so the single item proves that the replacement was written
  // to disk as well as kept in memory.
  CCustomMenuDouble reread(L"Thickness_Axial");
  ASSERT_TRUE(reread.LoadFile(reread.GetCustomDataFolderPath()));
  EXPECT_EQ(reread.GetSize(), 1);
}

// A nerve canal as the commands see it: control points with radii, the selected handle and the
// hit point; refuses like the canal does (index out of range).
class FakeCanal : public C3DObjectBase, public ITubeOverlayObject {
 public:
  // Point i lies at x = 10 * i with radius 1 + i, so the radii alone tell which points are left
  // after a command.
  FakeCanal(const wchar_t* id, int nPoints) {
    uid = id;
    for (int i = 0; i < nPoints; ++i) points.push_back({C3DVectorD(10.0 * i, 0, 0), 1.0 + i});
  }
  BOOL IsSelected() const override { return selected; }
  void SetSelected(BOOL bSelected) override { selected = bSelected; }
  void SetDisplayValues(double, double) override {}
  void Render(CRenderContext*, COLORREF, BOOL) override {}
  std::vector<int> GetHitList(const C3DVectorD&) override { return {}; }
  void SetSelectedPart(int h) override { part = h; }
  int GetSelectedPart() const override { return part; }
  void SetHitPoint(const C3DVectorD& point) override { hit = point; }
  C3DVectorD GetHitPoint() const override { return hit; }
  // An index equal to the count is allowed and appends; a smaller one inserts before that point.
  // Outside this range nothing changes and -1 is returned. Removal is stricter, as it needs an
  // existing point.
  int AddPoint(int i, const C3DVectorD& point, double radius) override {
    if (i < 0 || i > Count()) return -1;
    points.insert(points.begin() + i, {point, radius});
    return i;
  }
  int RemovePoint(int i) override {
    if (i < 0 || i >= Count()) return -1;
    points.erase(points.begin() + i);
    return i;
  }
  int GetControlPointCount() const override { return Count(); }
  // An index out of range gives 0.0, and setting a radius there is ignored, so a wrong handle
  // leaves the points unchanged.
  double GetRadiusAt(int i) const override { return i >= 0 && i < Count() ? points[std::size_t(i)].second : 0.0; }
  void SetRadiusAt(int i, double r) override {
    if (i >= 0 && i < Count()) points[std::size_t(i)].second = r;
  }
  int Count() const { return static_cast<int>(points.size()); }
  std::vector<std::pair<C3DVectorD, double>> points;
  int part = -1;
  C3DVectorD hit;
  BOOL selected = FALSE;
};

// The application's dialogs: answers given, calls noted.
struct FakeObjectServices : IObjectCommandServices {
  bool EditTubeDiameter(double& d, double min, double max) override {
    // The incoming value is noted before it is replaced. On cancel it is left as it was, but the
    // call is still recorded.
    asked.push_back({d, min, max});
    if (ok) d = diameter;
    return ok;
  }
  double GetDefaultTubeDiameter() const override { return 4.5; }
  bool ChooseFont(LOGFONTW& font, DWORD flags, COLORREF color) override {
    fontCalls.push_back({flags, color});
    if (ok) font = chosenFont;
    return ok;
  }
  bool ok = true;
  double diameter = 6.0;
  struct Asked {
    double value, min, max;
  };
  std::vector<Asked> asked;
  std::vector<std::pair<DWORD, COLORREF>> fontCalls;
  LOGFONTW chosenFont;
};

class CanalCommands : public Commands {
 protected:
  FakeCanal* AddCanal(int nPoints, int part) {
    auto* pCanal = new FakeCanal(L"canal-1", nPoints);
    doc->m_tubes.AddObject(pCanal, TRUE, FALSE);
    doc->m_tubes.SetSelection(pCanal, FALSE);
    // The handle and hit point are set after the selection, and the modified flag and hints are
    // cleared last, so a test sees only what its own command did. The collection owns the canal.
    pCanal->part = part;
    pCanal->hit = C3DVectorD(5, 2, 1);
    doc->SetModifiedFlag(FALSE);
    tabs.hints.clear();
    return pCanal;
  }
};

TEST_F(CanalCommands, HandleCommandsActOnTheirKindOfHandle) {
  // Canals of three points (radii 1, 2, 3 at x 0, 10, 20); h even: point h/2, odd: segment after (h-1)/2.
  struct Case {
    UINT command;
    int part;
    std::vector<double> radii;  // after the command
    bool changed;
  };
  // Worked rows: removing at h 2 takes out point 1 and leaves {1, 3}; inserting at h 3 adds a
  // point after point 1 with that point's radius, giving {1, 2, 2, 3}; editing at h 2 turns the
  // diameter 6 into radius 3. The wrong kind of handle, -1, and h 6, which would be point 3 of
  // three, change nothing.
  const Case cases[] = {
      {CSellanDoc::kCmdTubeRemovePoint, 2, {1, 3}, true},   {CSellanDoc::kCmdTubeRemovePoint, 4, {1, 2}, true},
      {CSellanDoc::kCmdTubeRemovePoint, 3, {1, 2, 3}, false}, {CSellanDoc::kCmdTubeRemovePoint, -1, {1, 2, 3}, false},
      {CSellanDoc::kCmdTubeRemovePoint, 6, {1, 2, 3}, false}, {CSellanDoc::kCmdTubeInsertPoint, 1, {1, 1, 2, 3}, true},
      {CSellanDoc::kCmdTubeInsertPoint, 3, {1, 2, 2, 3}, true}, {CSellanDoc::kCmdTubeInsertPoint, 2, {1, 2, 3}, false},
      {CSellanDoc::kCmdTubeEditPoint, 2, {1, 3, 3}, true},    {CSellanDoc::kCmdTubeEditPoint, 1, {1, 2, 3}, false},
  };
  FakeObjectServices services;
  doc->SetObjectCommandServices(&services);
  for (const Case& c : cases) {
    // The previous row's canal goes first, since each row adds one with the same uid.
    doc->m_tubes.RemoveAll();
    FakeCanal* pCanal = AddCanal(3, c.part);
    Run(c.command);
    std::vector<double> radii;
    for (const auto& [point, radius] : pCanal->points) radii.push_back(radius);
    EXPECT_EQ(radii, c.radii) << c.command << " h " << c.part;
    EXPECT_EQ(doc->IsModified() != FALSE, c.changed) << c.command << " h " << c.part;
    // A change sends exactly one hint and a refused command none, so the views are not redrawn for
    // nothing.
    EXPECT_EQ(tabs.hints, c.changed ? std::vector<LPARAM>{0x800088} : std::vector<LPARAM>{}) << c.command;
    if (c.command == CSellanDoc::kCmdTubeInsertPoint && c.changed) {
      // The new point comes right after the start of its segment: h 3 is the segment after point
      // 1, so it is at index 2.
      EXPECT_EQ(pCanal->points[std::size_t((c.part - 1) / 2 + 1)].first, C3DVectorD(5, 2, 1)) << "at the hit point";
    }
  }
}

// The canal's own uid names it while it goes; the implant beside it is looked up after that.
TEST_F(CanalCommands, RemovingTheLastPointDeletesTheCanal) {
  auto* pImplant = new C3DObjectBase(L"");
  pImplant->uid = L"implant-1";
  doc->m_implants.AddObject(pImplant, TRUE, FALSE);
  // Two points with handle 2 selected, which is point 1. Removing it leaves point 0.
  FakeCanal* pCanal = AddCanal(2, 2);
  Run(CSellanDoc::kCmdTubeRemovePoint);
  ASSERT_EQ(doc->m_tubes.GetCount(), 1u) << "one point left: the canal stays";
  EXPECT_EQ(pCanal->Count(), 1);
  // Handle 0 is the last point. Removing it removes the canal too, so pCanal must not be used from
  // here on; only the collections are checked.
  pCanal->part = 0;
  Run(CSellanDoc::kCmdTubeRemovePoint);
  EXPECT_EQ(doc->m_tubes.GetCount(), 0u);
  EXPECT_EQ(doc->m_tubes.GetSelected(), nullptr);
  EXPECT_EQ(doc->m_implants.GetCount(), 1u);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(CanalCommands, EditAsksForTheDiameterWithinTheVolume) {
  FakeObjectServices services;
  FakeCanal* pCanal = AddCanal(3, 2);
  Run(CSellanDoc::kCmdTubeEditPoint);
  EXPECT_EQ(pCanal->GetRadiusAt(1), 2.0) << "no dialog installed: nothing";
  doc->SetObjectCommandServices(&services);
  // Three different extents, so the upper limit shows which one is used: the largest, 500 voxels,
  // times the voxel size.
  ViewerGlobals().volume.m_dXLen = 400;
  ViewerGlobals().volume.m_dYLen = 500;
  ViewerGlobals().volume.m_dZLen = 300;
  Run(CSellanDoc::kCmdTubeEditPoint);
  ASSERT_EQ(services.asked.size(), 1u);
  EXPECT_EQ(services.asked[0].value, 4.0) << "twice the radius";
  EXPECT_DOUBLE_EQ(services.asked[0].min, doc->GetVoxelSizeMM()) << "one voxel";
  EXPECT_DOUBLE_EQ(services.asked[0].max, 500 * doc->GetVoxelSizeMM());
  // The dialog works in diameters and the canal in radii, so the answer 6 is stored as 3.
  EXPECT_EQ(pCanal->GetRadiusAt(1), 3.0);
  services.ok = false;
  doc->SetModifiedFlag(FALSE);
  Run(CSellanDoc::kCmdTubeEditPoint);
  EXPECT_EQ(pCanal->GetRadiusAt(1), 3.0) << "cancelled";
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(CanalCommands, NerveToolClearsTheSelectionAndResetsTheDiameter) {
  doc->m_bVolumeLoaded = TRUE;
  AddCanal(3, 2);
  doc->m_dmmNerveBrushDiameter = 9.0;
  // Entering the tool drops the selected canal and replaces the diameter 9.0 left from before.
  Run(33192);
  EXPECT_EQ(doc->m_iToolMode, 9);
  EXPECT_EQ(doc->m_tubes.GetSelected(), nullptr);
  EXPECT_EQ(doc->m_dmmNerveBrushDiameter, 3.0) << "the default without the application's services";
  FakeObjectServices services;
  doc->SetObjectCommandServices(&services);
  doc->m_dmmNerveBrushDiameter = 9.0;
  // This press leaves the tool, back to mode 1, and still resets the diameter: the reset happens
  // on both presses.
  Run(33192);
  EXPECT_EQ(doc->m_iToolMode, 1);
  EXPECT_EQ(doc->m_dmmNerveBrushDiameter, 4.5) << "the canal's configured diameter";
}

TEST_F(Commands, FontReplacesTheAnnotationsFontButNotItsColour) {
  FakeObjectServices services;
  doc->SetObjectCommandServices(&services);
  SetLogFontFaceName(services.chosenFont, L"Courier New");
  services.chosenFont.lfHeight = -20;
  Run(CSellanDoc::kCmdObjectFont);
  EXPECT_TRUE(services.fontCalls.empty()) << "nothing selected";
  auto* pText = new CAnnotationText();
  pText->uid = L"text-1";
  // A colour set beforehand shows both that it is handed to the dialog and that it survives the
  // new font.
  pText->SetLineColor(0x00336699);
  doc->m_annotations.AddObject(pText, TRUE, FALSE);
  doc->SelectObject(pText);
  doc->SetModifiedFlag(FALSE);
  services.ok = false;
  Run(CSellanDoc::kCmdObjectFont);
  EXPECT_NE(GetLogFontFaceName(pText->logFont), L"Courier New");
  EXPECT_FALSE(doc->IsModified());
  services.ok = true;
  tabs.hints.clear();
  Run(CSellanDoc::kCmdObjectFont);
  // The cancelled call was recorded too, so the accepted one is the second entry.
  ASSERT_EQ(services.fontCalls.size(), 2u);
  EXPECT_EQ(services.fontCalls[1], (std::pair<DWORD, COLORREF>{0x101, 0x00336699}));
  EXPECT_EQ(GetLogFontFaceName(pText->logFont), L"Courier New");
  EXPECT_EQ(pText->logFont.lfHeight, -20);
  EXPECT_EQ(pText->GetLineColor(), 0x00336699u);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(tabs.hints, std::vector<LPARAM>{0x800088});
}

TEST_F(Commands, ColourChoicesGoToTheSelectedObject) {
  EXPECT_EQ(State(CSellanDoc::kCmdLineColorSelector), -1);
  EXPECT_EQ(State(CSellanDoc::kCmdPointColorSelector), -1);
  // With nothing selected the colour is not taken, and the caller learns this from the return
  // value.
  EXPECT_FALSE(doc->OnColorSelected(238, 0x0000FF));
  auto* pRect = new CAnnotationRectangle();
  pRect->uid = L"rect-1";
  doc->m_annotations.AddObject(pRect, TRUE, FALSE);
  doc->SelectObject(pRect);
  EXPECT_EQ(State(CSellanDoc::kCmdLineColorSelector), 0);
  struct Case {
    UINT selector;
    COLORREF color;
    bool taken, modified;
  };
  // Selector 238 sets the line colour and 344 the point colour; 178 is refused for a rectangle.
  // Taken and modified are separate: repeating the same colour is taken but does not mark the
  // document modified.
  const Case cases[] = {
      {238, 0x0000FF, true, true},
      {238, 0x0000FF, true, false},  // the same colour again: unchanged
      {344, 0x00FF00, true, true},
      {178, 0xFF0000, false, false},
  };
  for (const Case& c : cases) {
    // Cleared in each row, or the flag left by the first row would hide that the second changes
    // nothing.
    doc->SetModifiedFlag(FALSE);
    EXPECT_EQ(doc->OnColorSelected(c.selector, c.color), c.taken) << c.selector;
    EXPECT_EQ(doc->IsModified() != FALSE, c.modified) << c.selector << " " << c.color;
  }
  // The rows share one rectangle, so the final colours show that neither selector touched the
  // other's colour and that the refused one set neither.
  EXPECT_EQ(pRect->GetLineColor(), 0x0000FFu);
  EXPECT_EQ(pRect->GetPointColor(), 0x00FF00u);
}

}  // namespace doc_commands
