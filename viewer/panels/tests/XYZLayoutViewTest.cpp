// The XYZ layout panel: enabling by volume, layout and movie job; the mouse-mode buttons; the
// implant-tool switch that moves the lower row; the movie dialog whose OK sends 33194.
#include <gtest/gtest.h>

#include <QTimer>

#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/CreateMovieDialog.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/shell/MainTabDocument.h"

namespace xyz_layout_view {

// Keeps the wParam of each WM_COMMAND in arrival order before the base class handles it, so a test
// can compare the whole list and notice extra commands as well as lost ones.
struct MainWindow : CWnd {
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND) commands.push_back(static_cast<UINT>(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> commands;
};

// The layout tab view as the document finds it (by class name).
class CMainTabView : public CCmdTarget, public plat::ui::IDocumentView, public IMainTabLayouts {
  DECLARE_DYNAMIC(CMainTabView)

 public:
  void ShowLayout(int nLayout) override { layout = nLayout; }
  int GetCurrentLayout() const override { return layout; }
  void LeaveAirwayLayout() override {}
  void ShowAirwayResultLayout() override {}
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  // The tests write this number directly and then call UpdateControls, since a write alone tells
  // the panel nothing.
  int layout = 0;
};
IMPLEMENT_DYNAMIC(CMainTabView, CObject)

class XYZLayoutViewTest : public ::testing::Test {
 protected:
  // The main window must be in place before a button is clicked, because the commands the tests
  // check arrive there. The tab view joins the document before Open, so the panel's first update
  // already finds a layout.
  void SetUp() override {
    ctltest::App();
    app.m_pMainWnd = &mainWnd;
    doc.AddView(&tabs);
  }
  void TearDown() override {
    doc.RemoveView(&tabs);
    app.m_pMainWnd = nullptr;
  }
  // Attaches the view and runs its first update by hand, as no frame window does it here. The view
  // is a local of the test and dies before doc, so a test that calls Open ends with RemoveView.
  void Open(CXYZLayoutView& view) {
    ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 400, 160), 1, true));
    doc.AddView(&view);
    view.OnInitialUpdate();
  }
  static bool Enabled(CXTPButton& b) { return b.IsWindowEnabled() != FALSE; }

  // Declared first, so it is built before the application, document and tab view and destroyed
  // after them.
  orvtest::ScopedRegistry registry;
  CWinApp app;
  MainWindow mainWnd;
  CSellanDoc doc;
  CMainTabView tabs;
};

TEST_F(XYZLayoutViewTest, ButtonsFollowVolumeLayoutAndMovieJob) {
  CXYZLayoutView view;
  Open(view);
  CXTPButton* all[] = {&view.m_btnZRev, &view.m_btnXRev,    &view.m_btnReorient, &view.m_btnAlign, &view.m_btnRavo,
                       &view.m_btnMips, &view.m_btnRaySum,  &view.m_btnSync,     &view.m_btnDecouple,
                       &view.m_btnCursor, &view.m_btnMovie, &view.m_btnContrast, &view.m_btnPoi,   &view.m_btnDepth};
  for (CXTPButton* b : all) EXPECT_FALSE(Enabled(*b)) << "no volume";
  struct Case {
    int layout;
    bool job;
    std::vector<CXTPButton*> enabled;
  };
  const std::vector<CXTPButton*> xyz(std::begin(all), std::end(all));
  std::vector<CXTPButton*> noMovie = xyz;
  std::erase(noMovie, &view.m_btnMovie);
  // Layout 0 enables all 14 buttons, and a movie job there takes away Movie alone. Layout 3 leaves
  // four, and layout 1 none.
  const Case cases[] = {
      {0, false, xyz},
      {3, false, {&view.m_btnZRev, &view.m_btnXRev, &view.m_btnCursor, &view.m_btnContrast}},
      {1, false, {}},
      {0, true, noMovie},
  };
  doc.m_bVolumeLoaded = TRUE;
  // Each case sets both the layout and the job id, because the document and tab view carry their
  // state over from the case before.
  for (const Case& c : cases) {
    tabs.layout = c.layout;
    doc.m_strCurrentJobId = c.job ? "Movie_1" : "";
    view.UpdateControls();
    for (CXTPButton* b : all) {
      const bool expected = std::find(c.enabled.begin(), c.enabled.end(), b) != c.enabled.end();
      EXPECT_EQ(Enabled(*b), expected) << "layout " << c.layout << " job " << c.job << " button "
                                       << b->GetDlgCtrlID();
    }
  }
  doc.RemoveView(&view);
}

TEST_F(XYZLayoutViewTest, MouseModeButtonsToggleAndCheck) {
  CXYZLayoutView view;
  doc.m_bVolumeLoaded = TRUE;
  Open(view);
  // A pointer to member lets the table name a button without tying it to one view object.
  struct Step {
    CXTPButton CXYZLayoutView::*button;
    int mode;
  };
  // Each step starts from the mode the previous one left. Clicking the active button returns to 0
  // (2 to 0, 1 to 0), while clicking another switches straight over (2 to 3, 3 to 1).
  const Step steps[] = {{&CXYZLayoutView::m_btnPoi, 2},      {&CXYZLayoutView::m_btnPoi, 0},
                        {&CXYZLayoutView::m_btnPoi, 2},      {&CXYZLayoutView::m_btnDepth, 3},
                        {&CXYZLayoutView::m_btnContrast, 1}, {&CXYZLayoutView::m_btnContrast, 0}};
  for (const Step& s : steps) {
    (view.*s.button).Click();
    EXPECT_EQ(doc.m_xyzImageData.GetLayoutMode(), s.mode);
    EXPECT_EQ(view.m_btnContrast.GetChecked() != FALSE, s.mode == 1);
    EXPECT_EQ(view.m_btnPoi.GetChecked() != FALSE, s.mode == 2);
    EXPECT_EQ(view.m_btnDepth.GetChecked() != FALSE, s.mode == 3);
  }
  // Outside the XYZ layout only Contrast shows its mode (in the Airway layout).
  doc.m_xyzImageData.SetLayoutMode(0);
  doc.m_xyzImageData.SetLayoutMode(2);
  // The document still holds mode 2 here, so an unchecked Poi button shows that the check mark
  // depends on the layout as well as on the mode.
  tabs.layout = 3;
  view.UpdateControls();
  EXPECT_FALSE(view.m_btnPoi.GetChecked());
  doc.RemoveView(&view);
}

TEST_F(XYZLayoutViewTest, CursorRenderingMethodAndSyncFollowTheDocument) {
  CXYZLayoutView view;
  doc.m_bVolumeLoaded = TRUE;
  Open(view);
  // A child of a hidden window does not count as visible, so the panel has to be shown before the
  // IsWindowVisible checks below mean anything.
  view.GetWidget()->show();
  doc.m_ravoImageData.bShowOverlay = TRUE;
  view.m_btnCursor.Click();
  EXPECT_FALSE(doc.m_ravoImageData.bShowOverlay);
  // Exactly one of the three method buttons may be visible after each command. Method 0 comes
  // last, so the test sees it restored after the others.
  for (const auto& [command, method] : {std::pair{33321u, 2u}, std::pair{33322u, 3u}, std::pair{33320u, 0u}}) {
    ASSERT_TRUE(view.OnCmdMsg(command, CN_COMMAND, nullptr));
    EXPECT_EQ(doc.m_ravoImageData.uiRenderingMethod, method);
    EXPECT_EQ(view.m_btnRavo.IsWindowVisible() != FALSE, method == 0);
    EXPECT_EQ(view.m_btnMips.IsWindowVisible() != FALSE, method == 2);
    EXPECT_EQ(view.m_btnRaySum.IsWindowVisible() != FALSE, method == 3);
  }
  for (const BOOL bSync : {TRUE, FALSE}) {
    doc.m_bSyncRavo = bSync;
    view.UpdateControls();
    EXPECT_EQ(view.m_btnDecouple.IsWindowVisible(), bSync);
    EXPECT_EQ(view.m_btnSync.IsWindowVisible(), !bSync);
  }
  view.m_btnZRev.Click();
  view.m_btnXRev.Click();
  // The loop above ended with bSync FALSE, so Decouple is hidden at this point and its command is
  // still expected.
  view.m_btnDecouple.Click();
  // The exact list also shows that the Cursor click and the three rendering commands sent no
  // WM_COMMAND to the main window.
  EXPECT_EQ(mainWnd.commands, (std::vector<UINT>{33145, 33144, 33184}));
  doc.RemoveView(&view);
}

TEST_F(XYZLayoutViewTest, WithoutTheImplantToolAlignGoesAndTheLowerRowShifts) {
  // Index 0 holds the places with the tool, index 1 those without it.
  std::map<UINT, std::pair<int, int>> places[2];
  for (const bool bTool : {true, false}) {
    // Each pass gets its own registry scope, so the value written in the second pass ends with it.
    // The first pass writes nothing and expects Align, which makes an absent value mean that the
    // tool is on.
    orvtest::ScopedRegistry fresh;
    if (!bTool)
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings",
                                L"bEnableImplantOrientationTool", 0);
    CXYZLayoutView view;
    Open(view);
    view.GetWidget()->show();
    EXPECT_EQ(view.m_btnAlign.IsWindowVisible() != FALSE, bTool);
    for (UINT id : {CXYZLayoutView::IDC_SYNC, CXYZLayoutView::IDC_DECOUPLE, CXYZLayoutView::IDC_CONTRAST,
                    CXYZLayoutView::IDC_Z_REV, CXYZLayoutView::IDC_X_REV, CXYZLayoutView::IDC_REORIENT,
                    CXYZLayoutView::IDC_POI})
      places[bTool ? 0 : 1][id] = view.PlaceOf(id);
    doc.RemoveView(&view);
  }
  EXPECT_EQ(places[0][CXYZLayoutView::IDC_SYNC], std::make_pair(7, 36));
  // Without the tool the row runs in steps of 33: Contrast at 7, Sync at 40, Z at 73, X at 106 and
  // Reorient at 139. Sync and Decouple share a place because only one of them is visible at a
  // time.
  EXPECT_EQ(places[1][CXYZLayoutView::IDC_SYNC], std::make_pair(40, 36));
  EXPECT_EQ(places[1][CXYZLayoutView::IDC_DECOUPLE], std::make_pair(40, 36));
  EXPECT_EQ(places[1][CXYZLayoutView::IDC_Z_REV], std::make_pair(73, 36));
  EXPECT_EQ(places[1][CXYZLayoutView::IDC_X_REV], std::make_pair(106, 36));
  EXPECT_EQ(places[1][CXYZLayoutView::IDC_REORIENT], std::make_pair(139, 36));
  EXPECT_EQ(places[1][CXYZLayoutView::IDC_CONTRAST], std::make_pair(7, 36));  // stays first
  EXPECT_EQ(places[1][CXYZLayoutView::IDC_POI], places[0][CXYZLayoutView::IDC_POI]);
}

TEST_F(XYZLayoutViewTest, MovieDialogOkTakesTheSettingsAndSendsTheMovieCommand) {
  CXYZLayoutView view;
  doc.m_bVolumeLoaded = TRUE;
  Open(view);
  doc.m_movieSettings.iFramesPerSecond = 12;
  const std::filesystem::path dir = orvtest::MakeTempDir("movie");
  plat::ui::FileDialogRecorder files;
  // Cancel has to run first: settings and commands carry over between passes, so the defaults 256
  // and an empty name can only be seen before OK changes them.
  for (const bool bOk : {false, true}) {
    if (bOk) files.Answer((dir / "spin.avi").wstring());
    bool bShown = false;
    // Queued before the click because the dialog is modal: Click returns only after it closes, and
    // the timer fires inside its message loop. The captured locals therefore outlive the callback.
    QTimer::singleShot(0, [&] {
      auto* pDialog = ctltest::ActiveDialog<CCreateMovieDialog>();
      // A failed ASSERT leaves only the lambda; bShown then stays false and the check after the
      // click reports it too.
      ASSERT_NE(pDialog, nullptr);
      bShown = true;
      EXPECT_EQ(pDialog->m_editFrameRate.GetWindowText(), L"12");
      EXPECT_FALSE(pDialog->m_bDatabase);  // stand-alone
      pDialog->m_editFrameSize.SetWindowText(L"300");
      if (bOk)
        pDialog->m_buttonSaveAs.Click();
      else
        pDialog->EndDialog(IDCANCEL);
    });
    view.m_btnMovie.Click();
    EXPECT_TRUE(bShown);
    EXPECT_EQ(doc.m_movieSettings.iFrameSize, bOk ? 300 : 256);
    // The settings take the bare name: spin.avi in the temporary folder becomes "spin".
    EXPECT_EQ(doc.m_movieSettings.strFileName, bOk ? L"spin" : L"");
    EXPECT_EQ(mainWnd.commands, bOk ? std::vector<UINT>{33194} : std::vector<UINT>{});
  }
  doc.RemoveView(&view);
}

}  // namespace xyz_layout_view
