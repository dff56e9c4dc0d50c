// The TMJ frame: the panes' bindings, the splitter sizes on a resize, the save and export commands
// reaching their pane, and the DICOM commands with their dialog, panes and hand-over.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <map>
#include <memory>

#include "foundation/Registry/RegistryEx.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Control.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/CurveIds.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/shell/ST_SplitterWnd.h"
#include "viewer/slices/TMJFrame.h"
#include "viewer/windows/BaseView.h"

namespace tmj_frame {

// A pane view that records the commands it is sent, answers their updates disabled and writes
// one raw file named after itself per export.
class RecordingPane : public CBaseView {
  // AddView gets only the runtime class of the pane, so the class has to be creatable through it.
  DECLARE_DYNCREATE(RecordingPane)

 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The whole wParam is kept, not just its low word. A non-zero notification code in the high
    // word would therefore show up as an unexpected number.
    if (message == WM_COMMAND) commands.push_back(static_cast<UINT>(wParam));
    return CBaseView::WindowProc(message, wParam, lParam);
  }
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override {
    // The range is exactly the four pane commands that the save and export table below expects.
    // Disabling them gives the test an answer it can trace back to the pane, and TRUE ends the
    // routing there. Every other command takes the base class's way.
    if (nCode == CN_UPDATE_COMMAND_UI && nID >= 32888 && nID <= 32891) {
      updates.push_back(nID);
      static_cast<CCmdUI*>(pExtra)->Enable(FALSE);
      return TRUE;
    }
    return CBaseView::OnCmdMsg(nID, nCode, pExtra);
  }
  // Nothing is created on disk: the name itself is reported as the path. A pane without a name
  // reports failure and leaves the list alone.
  BOOL ExportRawImages(std::vector<std::wstring>& paths) override {
    if (name.empty()) return FALSE;
    // The name is appended, so the order in which the frame asks its panes becomes the order of
    // the list handed over.
    paths.push_back(name);
    return TRUE;
  }
  std::vector<UINT> commands, updates;
  std::wstring name;
};
IMPLEMENT_DYNCREATE(RecordingPane, CView)

class FakeHostLink : public CStandAloneHostLink {
 public:
  bool IsStandAlone() const override { return false; }
  BOOL IsDatabaseAvailable() const override { return TRUE; }
  void FireImagesSavedForDICOM(const std::vector<std::wstring>& images, const std::wstring&, const std::wstring&,
                               BOOL bWriteToHDD, const std::wstring& strFolder, const std::wstring&) override {
    // The counter tells a repeated hand-over from none at all, because the last values below
    // simply stay as they were when no call comes.
    ++calls;
    // These are copies, so the tests can still read them after the command has returned.
    lastImages = images, lastWrite = bWriteToHDD, lastFolder = strFolder;
  }
  int calls = 0;
  std::vector<std::wstring> lastImages;
  BOOL lastWrite = FALSE;
  std::wstring lastFolder;
};

// Each test gets its own registry scope, application object, document and list of frames. Frames
// are made only through Open, after SetUp has provided the QApplication that widgets need.
class TMJFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QApplication>();
    RegisterTMJFrame();
  }
  void TearDown() override {
    // A frame still attached is taken off the document here, while both exist. The frames
    // themselves are destroyed later, with the fixture's members.
    for (auto& p : frames)
      if (p->GetDocument()) doc.RemoveView(p.get());
  }
  // The reference stays valid when further frames are opened, since the vector holds pointers and
  // only those move when it grows. The document is attached before Create, so the frame already
  // has it while its panes are built. The default 900 by 600 divides evenly into the halves and
  // thirds the tests expect.
  CTMJFrame& Open(int cx = 900, int cy = 600) {
    frames.push_back(std::make_unique<CTMJFrame>());
    CTMJFrame& frame = *frames.back();
    doc.AddView(&frame);
    EXPECT_TRUE(frame.Create(nullptr, CRect(0, 0, cx, cy), 0xE902, true));
    return frame;
  }
  // Replaces every pane's view by a recording one named after the pane.
  std::map<CTMJFrame::Pane, RecordingPane*> Record(CTMJFrame& frame) {
    CCreateContext context{&doc};
    // Each row gives the splitter that holds the pane and the pane's set in that splitter. The top
    // right splitter holds the axial pane and the second panorama, which is why only set 0 of the
    // top splitter is listed.
    const std::tuple<CTMJFrame::Pane, ST_SplitterWnd*, int, const wchar_t*> panes[] = {
        {CTMJFrame::PANE_PANORAMA_1, frame.m_pSplitterTop, 0, L"pan1"},
        {CTMJFrame::PANE_AXIAL, frame.m_pSplitterTopRight, 0, L"axial"},
        {CTMJFrame::PANE_PANORAMA_2, frame.m_pSplitterTopRight, 1, L"pan2"},
        {CTMJFrame::PANE_CROSS_SECTIONS_1, frame.m_pSplitterCrossSections, 0, L"cs1"},
        {CTMJFrame::PANE_CROSS_SECTIONS_2, frame.m_pSplitterCrossSections, 1, L"cs2"},
    };
    std::map<CTMJFrame::Pane, RecordingPane*> out;
    for (const auto& [pane, pSplitter, nSet, name] : panes) {
      EXPECT_GE(pSplitter->AddView(nSet, RUNTIME_CLASS(RecordingPane), &context), 0);
      // GetPaneView has to answer the view just added. If it still gave the one the frame made,
      // the cast would yield null.
      out[pane] = dynamic_cast<RecordingPane*>(frame.GetPaneView(pane));
      EXPECT_NE(out[pane], nullptr);
      out[pane]->name = name;
    }
    return out;
  }

  // Members are destroyed in reverse order, so the frames go first, while the document, the
  // application object and the registry scope still exist. Keep the frames last.
  orvtest::ScopedRegistry registry;
  CWinApp app;
  CSellanDoc doc;
  std::vector<std::unique_ptr<CTMJFrame>> frames;
};

// The four joint panes are checked twice, with contrast synchronisation off and on. Off, each has
// a filter chain of its own; on, all four share one key, while curve, print type and attitude stay
// the same.
TEST_F(TMJFrameTest, PanesTakeTheirCurveFilterChainPrintTypeAndAttitude) {
  ASSERT_NE(CRuntimeClass::FromName("CTMJFrame"), nullptr) << "registered by name";
  struct Row {
    CTMJFrame::Pane pane;
    const wchar_t* curve;
    const wchar_t* filters;
    WORD printType;
  };
  const Row rows[] = {
      {CTMJFrame::PANE_PANORAMA_1, TMJ1_CURVE_ID, L"TMJ1PanoramaImageFilters", 19},
      {CTMJFrame::PANE_CROSS_SECTIONS_1, TMJ1_CURVE_ID, L"TMJ1CrossSectionImageFilters", 20},
      {CTMJFrame::PANE_PANORAMA_2, TMJ2_CURVE_ID, L"TMJ2PanoramaImageFilters", 21},
      {CTMJFrame::PANE_CROSS_SECTIONS_2, TMJ2_CURVE_ID, L"TMJ2CrossSectionImageFilters", 22},
  };
  for (const DWORD bSync : {0u, 1u}) {
    // The setting is written before Open, and each value gets a new frame, so the check does not
    // depend on an open frame noticing a change.
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, CTMJFrame::kSettingsKey, L"bSyncContrast", bSync);
    CTMJFrame& frame = Open();
    for (const Row& r : rows) {
      SCOPED_TRACE(r.printType);
      auto* pView = dynamic_cast<CBaseView*>(frame.GetPaneView(r.pane));
      ASSERT_NE(pView, nullptr);
      EXPECT_EQ(pView->m_strCurveKey, r.curve);
      EXPECT_EQ(pView->m_strImageFilterKey, bSync ? L"XYZImageFilters" : r.filters);
      EXPECT_EQ(pView->GetPrintImageType(), r.printType);
      EXPECT_EQ(pView->m_iAttitudeIndex, 4);
    }
    // The axial pane has no row in the table; only its presence is checked.
    EXPECT_NE(frame.GetPaneView(CTMJFrame::PANE_AXIAL), nullptr);
  }
}

TEST_F(TMJFrameTest, AResizeGivesHalfTheHeightAndThirdsAndHalvesOfTheWidth) {
  CTMJFrame& frame = Open();
  // OnSize is called directly, so the result does not hang on a resize event being delivered. From
  // 900 by 600 the main row is 600 / 2 = 300, the top column 900 / 3 = 300 and the cross-section
  // column 900 / 2 = 450.
  frame.OnSize(0, 900, 600);
  int cur = 0, min = 0;
  frame.m_pSplitterMain->GetRowInfo(0, cur, min);
  EXPECT_EQ(cur, 300);
  frame.m_pSplitterTop->GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 300);
  // The top right splitter has only about 600 of the 900 pixels, so a third of its own width would
  // be near 200 instead of 300.
  frame.m_pSplitterTopRight->GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 300) << "a third of the frame, not of its own splitter";
  frame.m_pSplitterCrossSections->GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 450);
}

// The four splitters have the kit's theme and no borders; the bar between the rows moves as a
// tracker line and the rows follow on release.
TEST_F(TMJFrameTest, SplitterBarsAreDraggedAsATrackerLineAndResizeOnRelease) {
  CTMJFrame& frame = Open();
  for (ST_SplitterWnd* p :
       {frame.m_pSplitterMain, frame.m_pSplitterTop, frame.m_pSplitterCrossSections, frame.m_pSplitterTopRight}) {
    EXPECT_EQ(p->GetTheme(), 0);
    EXPECT_FALSE(p->IsFullDrag());
    EXPECT_FALSE(p->IsBorderShown());
  }
  frame.OnSize(0, 900, 600);
  // The new sizes must be laid out before the mouse is used, as the press below has to land on the
  // bar.
  frame.m_pSplitterMain->RecalcLayout();
  int before = 0, min = 0, cur = 0;
  frame.m_pSplitterMain->GetRowInfo(0, before, min);
  ASSERT_EQ(before, 300);
  QWidget* w = frame.m_pSplitterMain->GetWidget();
  // The press at y 302 hits the bar just under the 300 pixel row. The move to 382 is 80 further
  // down, so the tracker's top is 300 + 80 = 380: the 2 pixels between the bar's top and the grab
  // point are kept. The sideways move from 450 to 440 has no effect on a bar between rows.
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(450, 302));
  QTest::mouseMove(w, QPoint(440, 382));
  EXPECT_EQ(frame.m_pSplitterMain->GetTrackerRect().top, 380);
  frame.m_pSplitterMain->GetRowInfo(0, cur, min);
  EXPECT_EQ(cur, 300) << "nothing resized while dragging";
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(440, 382));
  frame.m_pSplitterMain->GetRowInfo(0, cur, min);
  EXPECT_EQ(cur, 380);
}

TEST_F(TMJFrameTest, SaveAndExportCommandsReachTheirPane) {
  CTMJFrame& frame = Open();
  auto panes = Record(frame);
  // Each row holds the frame's command, the pane it is meant for and the command that pane
  // receives. Panoramas get 32888 or 32889, cross sections 32890 or 32891. In the last two rows
  // the second joint's cross sections come before its panorama, unlike in the first group, so the
  // pane cannot be worked out from the ID's offset.
  const std::tuple<UINT, CTMJFrame::Pane, UINT> table[] = {
      {33706, CTMJFrame::PANE_PANORAMA_1, 32888},       {33707, CTMJFrame::PANE_CROSS_SECTIONS_1, 32890},
      {33708, CTMJFrame::PANE_PANORAMA_2, 32888},       {33709, CTMJFrame::PANE_CROSS_SECTIONS_2, 32890},
      {33710, CTMJFrame::PANE_PANORAMA_1, 32889},       {33711, CTMJFrame::PANE_CROSS_SECTIONS_1, 32891},
      {33712, CTMJFrame::PANE_CROSS_SECTIONS_2, 32891}, {33713, CTMJFrame::PANE_PANORAMA_2, 32889},
  };
  std::map<CTMJFrame::Pane, std::vector<UINT>> expected;
  for (const auto& [id, pane, paneCommand] : table) {
    EXPECT_TRUE(frame.OnCmdMsg(id, CN_COMMAND, nullptr)) << id;
    expected[pane].push_back(paneCommand);
    CCmdUI ui(id);
    EXPECT_TRUE(frame.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui)) << id;
    // The enabled state is optional, so comparing it with false also fails when nobody answered
    // the update.
    EXPECT_EQ(ui.m_enabled, false) << "the pane's own rule";
    EXPECT_EQ(panes[pane]->updates.back(), paneCommand);
  }
  // The axial pane has no expected entry, so the lookup creates an empty list and the pane must
  // have received nothing. A command sent to two panes would fail here too.
  for (auto& [pane, pView] : panes) EXPECT_EQ(pView->commands, expected[pane]) << pane;
}

TEST_F(TMJFrameTest, DicomCommandsOpenTheDialogInTheirModeAndHandOverTheTickedPanes) {
  CTMJFrame& frame = Open();
  auto panes = Record(frame);
  auto link = std::make_unique<FakeHostLink>();
  // Ownership moves to the document on the next line; this plain pointer is kept to read what was
  // recorded.
  FakeHostLink* pLink = link.get();
  doc.SetHostLink(std::move(link));
  doc.m_bVolumeLoaded = TRUE;
  ::setenv("ORV_TMJ_TEST_ROOT", "/srv/tmj", 1);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, CTMJFrame::kSettingsKey, L"strDICOMExportFolder",
                             L"%ORV_TMJ_TEST_ROOT%/out");
  struct Case {
    UINT id;
    int mode;
    bool axial, panorama, crossSections;
    std::vector<std::wstring> files;
    BOOL write;
  };
  // The rows pair up by mode: 0 and 2 write to disk, 1 and 3 do not; 0 and 1 start with all three
  // choices ticked, 2 and 3 with one. Files are expected in the order axial, panorama, cross
  // sections. The axial command of the second group, 33721, lies outside the run of its
  // neighbours.
  const Case cases[] = {
      {33395, 2, true, false, false, {L"axial"}, TRUE},
      {33396, 2, false, true, false, {L"pan1"}, TRUE},
      {33397, 2, false, false, true, {L"cs1"}, TRUE},
      {33398, 0, true, true, true, {L"axial", L"pan1", L"cs1"}, TRUE},
      {33399, 2, false, true, false, {L"pan2"}, TRUE},
      {33400, 2, false, false, true, {L"cs2"}, TRUE},
      {33401, 0, true, true, true, {L"axial", L"pan2", L"cs2"}, TRUE},
      {33721, 3, true, false, false, {L"axial"}, FALSE},
      {33402, 3, false, true, false, {L"pan1"}, FALSE},
      {33403, 3, false, false, true, {L"cs1"}, FALSE},
      {33404, 1, true, true, true, {L"axial", L"pan1", L"cs1"}, FALSE},
      {33405, 3, false, true, false, {L"pan2"}, FALSE},
      {33406, 3, false, false, true, {L"cs2"}, FALSE},
      {33407, 1, true, true, true, {L"axial", L"pan2", L"cs2"}, FALSE},
  };
  CTMJDicomRequest seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    frame.SetDicomDialog([&](CTMJDicomRequest& request) {
      // The request is copied before the folder is changed, so seen holds what the frame offered
      // and not the dialog's answer.
      seen = request;
      request.strFolder = L"%ORV_TMJ_TEST_ROOT%/kept";
      return true;
    });
    const int before = pLink->calls;
    EXPECT_TRUE(frame.OnCmdMsg(c.id, CN_COMMAND, nullptr));
    EXPECT_EQ(seen.nMode, c.mode);
    EXPECT_EQ(seen.bAxial, c.axial);
    EXPECT_EQ(seen.bPanorama, c.panorama);
    EXPECT_EQ(seen.bCrossSections, c.crossSections);
    ASSERT_EQ(pLink->calls, before + 1);
    EXPECT_EQ(pLink->lastImages, c.files);
    EXPECT_EQ(pLink->lastWrite, c.write);
    // The dialog's folder goes back to the registry as the user left it, and comes back expanded.
    const CRegistryEx key(HKEY_CURRENT_USER, CTMJFrame::kSettingsKey);
    EXPECT_EQ(key.ReadString(L"strDICOMExportFolder", L""), L"%ORV_TMJ_TEST_ROOT%/kept");
    // Without this reset the next case would be offered the folder kept by this one, and the check
    // after the loop would fail.
    orvtest::SetRegistryString(HKEY_CURRENT_USER, CTMJFrame::kSettingsKey, L"strDICOMExportFolder",
                               L"%ORV_TMJ_TEST_ROOT%/out");
  }
  EXPECT_EQ(seen.strFolder, L"/srv/tmj/out");

  // "Select..." with a choice cleared: only the ticked panes write; no file hands nothing over.
  frame.SetDicomDialog([](CTMJDicomRequest& request) {
    request.bAxial = false;
    return true;
  });
  // 33398 starts with all three ticked, so two panes remain. 33395 starts with the axial pane
  // alone, so the same dialog leaves it none.
  frame.OnCmdMsg(33398, CN_COMMAND, nullptr);
  EXPECT_EQ(pLink->lastImages, (std::vector<std::wstring>{L"pan1", L"cs1"}));
  const int before = pLink->calls;
  frame.OnCmdMsg(33395, CN_COMMAND, nullptr);
  EXPECT_EQ(pLink->calls, before) << "the axial choice cleared: no file, nothing handed over";

  // Enabled: the axial commands need the feature only, the joint commands a valid joint curve.
  CCmdUI axial(33395), joint(33396);
  frame.OnCmdMsg(33395, CN_UPDATE_COMMAND_UI, &axial);
  // Nothing in this test gives the document a joint curve, so the joint command is disabled. It
  // still ran in the loop above, because a command sent straight to OnCmdMsg is not held back by
  // its update rule.
  frame.OnCmdMsg(33396, CN_UPDATE_COMMAND_UI, &joint);
  EXPECT_EQ(axial.m_enabled, true);
  EXPECT_EQ(joint.m_enabled, false);
  ::unsetenv("ORV_TMJ_TEST_ROOT");
}

}  // namespace tmj_frame
