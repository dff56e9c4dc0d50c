// The SLNR frame: which areas the three toggles reach, the top row going and coming back, the
// partial-slice cube in the cross-section pane, the shared image filters, the DICOM commands (with
// the program's storage dialog), and
// the slice panes rendering a volume loaded through the rendering library.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include "foundation/Registry/RegistryEx.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/text/Text.h"
#include "platform/ui/widgets/WinApp.h"
#include "tools/demo/DemoViewingState.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/overlays/PartialSliceCube.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/panels/SLNRDicomStorageDialog.h"
#include "viewer/panels/SellanFrame.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/shell/ST_SplitterWnd.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/windows/BaseView.h"

namespace sellan_frame {

// A view of the axial pane that writes one raw file per export, or none.
class ExportingView : public CBaseView {
  DECLARE_DYNCREATE(ExportingView)

 public:
  BOOL ExportRawImages(std::vector<std::wstring>& paths) override {
    if (!s_bYields) return FALSE;
    paths.push_back(L"/raw/axial_0.raw");
    return TRUE;
  }
  static inline bool s_bYields = true;
};
IMPLEMENT_DYNCREATE(ExportingView, CView)

// The host link: open or closed, recording the DICOM hand-over.
class FakeHostLink : public CStandAloneHostLink {
 public:
  explicit FakeHostLink(bool bOpen) : m_bOpen(bOpen) {}
  bool IsStandAlone() const override { return !m_bOpen; }
  BOOL IsDatabaseAvailable() const override { return m_bOpen ? TRUE : FALSE; }
  void FireImagesSavedForDICOM(const std::vector<std::wstring>& images, const std::wstring& strPatientID,
                               const std::wstring& strCTTaskID, BOOL bWriteToHDD, const std::wstring& strFolder,
                               const std::wstring& strComments) override {
    ++calls;
    lastImages = images, lastPatient = strPatientID, lastTask = strCTTaskID, lastFolder = strFolder;
    lastComments = strComments, lastWrite = bWriteToHDD;
  }
  bool m_bOpen;
  int calls = 0;
  std::vector<std::wstring> lastImages;
  std::wstring lastPatient, lastTask, lastFolder, lastComments;
  BOOL lastWrite = FALSE;
};

class SellanFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    RegisterSellanFrame();
  }
  void TearDown() override {
    if (frame.GetDocument()) doc.RemoveView(&frame);
  }
  void Open() {
    doc.AddView(&frame);
    ASSERT_TRUE(frame.Create(nullptr, CRect(0, 0, 800, 600), 0xE901, true));
    frame.GetWidget()->show();
  }
  // The visible areas as bits: 1 axial, 2 panorama, 4 cross sections.
  int Visible() const {
    return (frame.IsViewHidden(0) ? 0 : 1) | (frame.IsViewHidden(2) ? 0 : 2) | (frame.IsViewHidden(3) ? 0 : 4);
  }
  BOOL Command(UINT nID) { return frame.OnCmdMsg(nID, CN_COMMAND, nullptr); }
  bool Enabled(UINT nID) {
    CCmdUI ui(nID);
    frame.OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui);
    return ui.m_enabled.value_or(false);
  }
  // View 0 of the cross-section pane.
  static CWnd* CrossSections(const CSellanFrame& f) { return f.GetMiddleSplitter()->m_views[1].at(0); }

  orvtest::ScopedRegistry registry;
  CWinApp app;
  CSellanDoc doc;
  CSellanFrame frame;
};

TEST_F(SellanFrameTest, TheFactoryMakesTheFrameByName) {
  const CRuntimeClass* rc = CRuntimeClass::FromName("CSellanFrame");
  ASSERT_NE(rc, nullptr);
  std::unique_ptr<CObject> p(rc->CreateObject());
  EXPECT_NE(dynamic_cast<ISellanFramePage*>(p.get()), nullptr);
}

TEST_F(SellanFrameTest, TheTogglesReachEveryNonEmptySetAndNeverHideTheLast) {
  Open();
  EXPECT_EQ(frame.GetLayoutNumber(), 1);
  EXPECT_TRUE(frame.GetTopSplitter()->IsPaneHidden(1)) << "the empty pane stays hidden";
  ASSERT_EQ(Visible(), 7);
  // Breadth-first over the three commands from every set reached; each step is replayed on the
  // frame from the start.
  const UINT commands[] = {CSellanFrame::ID_VIEW_AXIAL, CSellanFrame::ID_VIEW_PANORAMA,
                           CSellanFrame::ID_VIEW_CROSS_SECTIONS};
  std::set<int> reached{7};
  std::vector<std::vector<UINT>> frontier{{}};
  while (!frontier.empty()) {
    std::vector<std::vector<UINT>> next;
    for (const auto& path : frontier) {
      for (UINT c : commands) {
        CSellanFrame probe;
        doc.AddView(&probe);
        ASSERT_TRUE(probe.Create(nullptr, CRect(0, 0, 800, 600), 0xE902, true));
        for (UINT p : path) probe.OnCmdMsg(p, CN_COMMAND, nullptr);
        const auto visible = [&] {
          return (probe.IsViewHidden(0) ? 0 : 1) | (probe.IsViewHidden(2) ? 0 : 2) | (probe.IsViewHidden(3) ? 0 : 4);
        };
        const int before = visible();
        probe.OnCmdMsg(c, CN_COMMAND, nullptr);
        const int after = visible();
        doc.RemoveView(&probe);
        EXPECT_NE(after, 0) << "the last area is never hidden";
        const int bit = c == CSellanFrame::ID_VIEW_AXIAL ? 1 : c == CSellanFrame::ID_VIEW_PANORAMA ? 2 : 4;
        if (before == bit) {
          EXPECT_EQ(after, before) << "hiding the last area is refused";
        } else {
          EXPECT_EQ(after, before ^ bit) << "the command toggles its own area only";
        }
        if (reached.insert(after).second) {
          auto longer = path;
          longer.push_back(c);
          next.push_back(longer);
        }
      }
    }
    frontier = std::move(next);
  }
  EXPECT_EQ(reached, (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
}

// The three splitters have the kit's theme and no borders; a bar moves as a tracker line and the
// panes follow on release (here the bar between the axial view and the panorama).
TEST_F(SellanFrameTest, SplitterBarsAreDraggedAsATrackerLineAndResizeOnRelease) {
  Open();
  for (ST_SplitterWnd* p : {frame.GetTopSplitter(), frame.GetMiddleSplitter(), frame.GetTopRowSplitter()}) {
    EXPECT_EQ(p->GetTheme(), 0);
    EXPECT_FALSE(p->IsFullDrag());
    EXPECT_FALSE(p->IsBorderShown());
  }
  ST_SplitterWnd* pRow = frame.GetTopRowSplitter();
  int before = 0, min = 0, cur = 0;
  pRow->GetColumnInfo(0, before, min);
  ASSERT_GT(before, 100);
  QWidget* w = pRow->GetWidget();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(before + 2, 40));
  QTest::mouseMove(w, QPoint(before - 58, 60));
  EXPECT_EQ(pRow->GetTrackerRect().left, before - 60);
  pRow->GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, before) << "nothing resized while dragging";
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(before - 58, 60));
  pRow->GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, before - 60);
  EXPECT_TRUE(pRow->GetTrackerRect().IsRectEmpty());
}

TEST_F(SellanFrameTest, HidingAxialThenPanoramaHidesTheTopRowAndThePanoramaComesBackAlone) {
  Open();
  Command(CSellanFrame::ID_VIEW_AXIAL);
  Command(CSellanFrame::ID_VIEW_PANORAMA);
  EXPECT_TRUE(frame.GetMiddleSplitter()->IsPaneHidden(0)) << "the whole top row";
  EXPECT_EQ(Visible(), 4);
  CCmdUI ui(CSellanFrame::ID_VIEW_AXIAL);
  frame.OnCmdMsg(CSellanFrame::ID_VIEW_AXIAL, CN_UPDATE_COMMAND_UI, &ui);
  EXPECT_EQ(ui.m_check, 0);
  Command(CSellanFrame::ID_VIEW_PANORAMA);
  EXPECT_FALSE(frame.GetMiddleSplitter()->IsPaneHidden(0));
  EXPECT_EQ(Visible(), 2 | 4) << "the panorama alone in the top row";
  EXPECT_TRUE(frame.GetTopRowSplitter()->IsPaneHidden(0));
}

TEST_F(SellanFrameTest, ACubeOpenedWhileTheCrossSectionsAreHiddenShowsThemAndClosingKeepsThemHidden) {
  Open();
  Command(CSellanFrame::ID_VIEW_CROSS_SECTIONS);
  ASSERT_TRUE(frame.IsViewHidden(3));
  ASSERT_NE(dynamic_cast<CBaseView*>(CrossSections(frame)), nullptr);
  EXPECT_EQ(frame.SendMessage(WMU_QUERY_IS_PARTIAL_SLICE, 0, 0), static_cast<LRESULT>(WMU_CLOSE_PARTIAL_SLICE_CUBE));

  CPartialSliceCube cube;
  frame.SendMessage(WMU_OPEN_PARTIAL_SLICE_CUBE, 0, reinterpret_cast<LPARAM>(&cube));
  EXPECT_FALSE(frame.IsViewHidden(3));
  EXPECT_EQ(frame.GetMiddleSplitter()->GetCurrentViewIndex(1), 1);
  EXPECT_EQ(frame.SendMessage(WMU_QUERY_IS_PARTIAL_SLICE, 0, 0), static_cast<LRESULT>(WMU_OPEN_PARTIAL_SLICE_CUBE));

  Command(CSellanFrame::ID_VIEW_CROSS_SECTIONS);
  ASSERT_TRUE(frame.IsViewHidden(3));
  frame.SendMessage(WMU_CLOSE_PARTIAL_SLICE_CUBE, 0, 1);
  EXPECT_TRUE(frame.IsViewHidden(3)) << "closing keeps the pane hidden";
  EXPECT_EQ(frame.GetMiddleSplitter()->GetCurrentViewIndex(1), 0) << "with the cross sections in it";
  EXPECT_TRUE(frame.GetWidget()->isVisible());
}

TEST_F(SellanFrameTest, SyncContrastGivesTheViewsTheXYZFilters) {
  for (const int bSync : {1, 0}) {
    orvtest::ScopedRegistry fresh;
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, CSellanFrame::kSettingsKey, L"bSyncContrast", bSync);
    CSellanFrame probe;
    doc.AddView(&probe);
    ASSERT_TRUE(probe.Create(nullptr, CRect(0, 0, 800, 600), 0xE902, true));
    std::vector<CWnd*> views{CrossSections(probe)};
    for (int nSet : {0, 1})
      for (CWnd* p : probe.GetTopRowSplitter()->m_views[nSet]) views.push_back(p);
    int checked = 0;
    for (CWnd* p : views)
      if (auto* pBase = dynamic_cast<CBaseView*>(p)) {
        ++checked;
        // Without the setting each view keeps the chain its class chooses.
        std::unique_ptr<CObject> fresh(p->GetRuntimeClass()->CreateObject());
        const auto* pFresh = dynamic_cast<CBaseView*>(fresh.get());
        ASSERT_NE(pFresh, nullptr);
        EXPECT_EQ(pBase->m_strImageFilterKey, bSync == 1 ? L"XYZImageFilters" : pFresh->m_strImageFilterKey)
            << p->GetRuntimeClass()->m_lpszClassName;
      }
    EXPECT_EQ(checked, 3) << "axial, panorama and cross sections";
    doc.RemoveView(&probe);
  }
}

TEST_F(SellanFrameTest, DicomCommandsNeedAnOpenHostLinkAndHandTheFilesOver) {
  Open();
  doc.m_bVolumeLoaded = TRUE;
  doc.m_szPatientID = L"P-1";
  doc.m_szCTTaskID = L"T-1";
  auto closed = std::make_unique<FakeHostLink>(false);
  doc.SetHostLink(std::move(closed));
  for (UINT nID : {33381u, 33388u}) EXPECT_FALSE(Enabled(nID)) << nID;

  auto open = std::make_unique<FakeHostLink>(true);
  FakeHostLink* pLink = open.get();
  doc.SetHostLink(std::move(open));
  EXPECT_TRUE(Enabled(33381));
  EXPECT_TRUE(Enabled(33388));
  EXPECT_FALSE(Enabled(33382)) << "no valid arch curve";

  // The folder is stored with an environment variable; the dialog sees it expanded.
  ::setenv("ORV_DICOM_TEST_ROOT", "/data/out", 1);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, CSellanFrame::kSettingsKey, L"strDICOMExportFolder",
                             L"%ORV_DICOM_TEST_ROOT%/dicom");
  CCreateContext context{&doc};
  ASSERT_GE(frame.GetTopRowSplitter()->AddView(0, RUNTIME_CLASS(ExportingView), &context), 0);

  struct Case {
    UINT id;
    int mode;
    bool axial, panorama, crossSections;
    BOOL write;
  };
  const Case cases[] = {
      {33381, 2, true, false, false, TRUE},  {33382, 2, false, true, false, TRUE},
      {33383, 2, false, false, true, TRUE},  {33384, 0, true, true, true, TRUE},
      {33388, 3, true, false, false, FALSE}, {33389, 3, false, true, false, FALSE},
      {33390, 3, false, false, true, FALSE}, {33391, 1, true, true, true, FALSE},
  };
  CSellanDicomRequest seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    frame.SetDicomDialog([&](CSellanDicomRequest& request) {
      seen = request;
      request.strComments = L"note";
      return true;
    });
    const int before = pLink->calls;
    Command(c.id);
    EXPECT_EQ(seen.nMode, c.mode);
    EXPECT_EQ(seen.bAxial, c.axial);
    EXPECT_EQ(seen.bPanorama, c.panorama);
    EXPECT_EQ(seen.bCrossSections, c.crossSections);
    EXPECT_EQ(seen.strFolder, L"/data/out/dicom");
    // Only the axial pane's view yields a file here.
    EXPECT_EQ(pLink->calls - before, c.axial ? 1 : 0);
    if (c.axial) {
      EXPECT_EQ(pLink->lastImages, (std::vector<std::wstring>{L"/raw/axial_0.raw"}));
      EXPECT_EQ(pLink->lastWrite, c.write);
      EXPECT_EQ(pLink->lastPatient, L"P-1");
      EXPECT_EQ(pLink->lastTask, L"T-1");
      EXPECT_EQ(pLink->lastFolder, L"/data/out/dicom");
      EXPECT_EQ(pLink->lastComments, L"note");
    }
  }
  const CRegistryEx key(HKEY_CURRENT_USER, CSellanFrame::kSettingsKey);
  EXPECT_EQ(key.ReadString(L"strDICOMExportFolder", L""), L"/data/out/dicom") << "the expanded folder is written back";

  // No file: nothing handed over; a cancelled dialog: nothing at all.
  ExportingView::s_bYields = false;
  const int before = pLink->calls;
  Command(33381);
  EXPECT_EQ(pLink->calls, before);
  ExportingView::s_bYields = true;
  frame.SetDicomDialog([](CSellanDicomRequest&) { return false; });
  Command(33381);
  EXPECT_EQ(pLink->calls, before);
  ::unsetenv("ORV_DICOM_TEST_ROOT");
}

using orvtest::PumpUntil;

// The panes are made by class from the frame: they know their document only by being attached to
// it. Whether the frame is made before the load (the load's hints reach it) or after it (the
// panes' initial update), the axial pane gets its image window, a size, and the rendered slice
// routed back by its id; the panorama and cross sections work on the same document.
TEST_F(SellanFrameTest, SlicePanesRenderAVolumeLoadedBeforeOrAfterTheFrameWasMade) {
  const std::filesystem::path task = orvtest::MakeTempDir("sellan_task");
  demo::PhantomOptions options;
  options.nx = 48, options.ny = 44, options.nz = 32, options.voxel = 0.5, options.noise = 0;
  demo::WriteDemoTask(plat::FromUtf8(task.string()), options, false);
  for (const bool bFrameFirst : {true, false}) {
    SCOPED_TRACE(bFrameFirst ? "frame made before the load" : "frame made after the load");
    ResetViewerGlobals();
    VolumeHistogram().Reset();
    CSellanDoc loaded;
    loaded.SetHostLink(std::make_unique<CStandAloneHostLink>());
    ASSERT_TRUE(loaded.InitializeEngine());
    CSellanFrame probe;
    const auto open = [&] {
      loaded.AddView(&probe);
      ASSERT_TRUE(probe.Create(nullptr, CRect(0, 0, 800, 600), 0xE902, true));
      probe.GetWidget()->show();
      probe.OnInitialUpdate();
    };
    if (bFrameFirst) open();
    ASSERT_TRUE(loaded.LoadData(plat::FromUtf8(task.string()), L"", L"", L"", FALSE, 0.0, 0.0));
    // The load ends with the frequency table.
    ASSERT_TRUE(PumpUntil([&] { return loaded.m_bVolumeLoaded && VolumeHistogram().IsValid(); }));
    if (!bFrameFirst) open();

    auto* pAxial = dynamic_cast<CAxialView*>(probe.GetTopRowSplitter()->FindView(RUNTIME_CLASS(CAxialView)));
    auto* pPanorama = dynamic_cast<CPanoramaView*>(probe.GetTopRowSplitter()->FindView(RUNTIME_CLASS(CPanoramaView)));
    auto* pCross = dynamic_cast<CBaseView*>(CrossSections(probe));
    ASSERT_NE(pAxial, nullptr);
    ASSERT_NE(pPanorama, nullptr);
    ASSERT_NE(pCross, nullptr);
    EXPECT_EQ(pAxial->Doc(), &loaded);
    EXPECT_EQ(pPanorama->Doc(), &loaded);
    EXPECT_EQ(pCross->GetSellanDocument(), &loaded);
    ASSERT_NE(pAxial->GetWindow(), nullptr) << "the image window of the axial pane";
    ASSERT_TRUE(PumpUntil([&] { return pAxial->GetWindow()->HasImage() != FALSE; }))
        << "the rendered slice comes back to the pane that asked";
    CRect client;
    pAxial->GetWindow()->GetClientRect(&client);
    EXPECT_GT(client.Width(), 0);
    EXPECT_GT(client.Height(), 0);
    // The slice through the jaw is no flat fill.
    const CArray2D<unsigned short>& raw = pAxial->GetWindow()->m_a2dRawImage;
    const auto [lo, hi] = std::minmax_element(raw.m_ptData, raw.m_ptData + raw.m_llCount);
    EXPECT_GT(*hi - *lo, 100);
    loaded.RemoveView(&probe);
  }
  ResetViewerGlobals();
}

// The demo task's saved state, opened by its uid: the SLNR layout, the arch curve calculated, and
// every control point on a tooth of the axial slice the rendering library draws (the state's
// points are in the viewer's frame, turned from the phantom's by the anti-aliasing angle).
TEST_F(SellanFrameTest, TheDemoStatesArchLiesOnTheTeethOfTheRenderedAxialSlice) {
  const std::filesystem::path task = orvtest::MakeTempDir("sellan_demo_state");
  demo::PhantomOptions options;
  options.nx = 100, options.ny = 100, options.nz = 75, options.voxel = 1.0, options.noise = 0;
  demo::WriteDemoTask(plat::FromUtf8(task.string()), options, false);
  demo::WriteDemoViewingState(plat::FromUtf8(task.string()), options);
  ResetViewerGlobals();
  VolumeHistogram().Reset();
  CSellanDoc loaded;
  loaded.SetHostLink(std::make_unique<CStandAloneHostLink>());
  ASSERT_TRUE(loaded.InitializeEngine());
  CSellanFrame probe;
  loaded.AddView(&probe);
  ASSERT_TRUE(probe.Create(nullptr, CRect(0, 0, 800, 600), 0xE902, true));
  probe.GetWidget()->show();
  probe.OnInitialUpdate();
  ASSERT_TRUE(loaded.LoadData(plat::FromUtf8(task.string()), L"", demo::kDemoStateUid, L"", FALSE, 0.0, 0.0));
  // The load ends with the frequency table.
  ASSERT_TRUE(PumpUntil([&] { return loaded.m_bVolumeLoaded && VolumeHistogram().IsValid(); }));
  EXPECT_EQ(loaded.m_iActiveLayoutTab, 1) << "strLastView SLNR";
  const CCurveData* pCurve = loaded.GetCurveData(L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2");
  ASSERT_NE(pCurve, nullptr);
  EXPECT_TRUE(pCurve->m_bCalculated);

  auto* pAxial = dynamic_cast<CAxialView*>(probe.GetTopRowSplitter()->FindView(RUNTIME_CLASS(CAxialView)));
  ASSERT_NE(pAxial, nullptr);
  ASSERT_NE(pAxial->GetWindow(), nullptr);
  CAxialBitmapWnd& wnd = *pAxial->GetWindow();
  ASSERT_TRUE(PumpUntil([&] { return wnd.HasImage() && wnd.m_slicePlane.bHighResolution; }));
  // The volume millimetres of every client pixel of the image; the highest value of the raw image
  // within 1.5 mm of each control point, in Hounsfield units.
  const CRect image = wnd.GetImageRect();
  const demo::DemoArch arch = demo::MakeDemoArch(demo::CDentalPhantom(options));
  ASSERT_GE(arch.x.size(), 3u);
  for (std::size_t i = 0; i < arch.x.size(); ++i) {
    double highest = -1e9;
    for (int y = image.top; y < image.bottom; ++y)
      for (int x = image.left; x < image.right; ++x) {
        const C3DVectorD p = wnd.ClientToVolume(CPoint(x, y));
        if (std::hypot(p.x - arch.x[i], p.y - arch.y[i]) > 1.5) continue;
        const CRect raw = wnd.ClientRectToRawRect(CRect(x, y, x + 1, y + 1));
        if (raw.IsRectEmpty()) continue;
        highest = std::max(highest, loaded.m_hounsfieldUnits.ToHUFrom16Bit(wnd.m_a2dRawImage(raw.left, raw.top)));
      }
    EXPECT_GT(highest, 1000) << "control point " << i << " at " << arch.x[i] << ", " << arch.y[i] << " mm";
  }
  loaded.RemoveView(&probe);
  ResetViewerGlobals();
}

}  // namespace sellan_frame

namespace sellan_frame {

// The frame with the program's storage dialog: "Select..." to disk keeps the chosen folder and
// hands the chosen views' files over; Cancel changes nothing.
TEST_F(SellanFrameTest, TheStorageDialogOfTheProgramDrivesTheDiskCommand) {
  Open();
  InstallDicomStorageDialog(&frame);
  doc.m_bVolumeLoaded = TRUE;
  auto link = std::make_unique<FakeHostLink>(true);
  FakeHostLink* pLink = link.get();
  doc.SetHostLink(std::move(link));
  CCreateContext context{&doc};
  ASSERT_GE(frame.GetTopRowSplitter()->AddView(0, RUNTIME_CLASS(ExportingView), &context), 0);
  const auto target = orvtest::MakeTempDir("dicom-out");
  for (const bool bOK : {false, true}) {
    QTimer::singleShot(0, [&] {
      auto* pDialog = ctltest::ActiveDialog<CSLNRDicomStorageDialog>();
      ASSERT_TRUE(pDialog);
      EXPECT_EQ(pDialog->m_nMode, 0);
      EXPECT_EQ(pDialog->m_checkAxial.GetCheck(), BST_CHECKED);
      pDialog->m_checkPanorama.Click();
      pDialog->m_checkCrossSections.Click();
      pDialog->m_editFolder.SetWindowText(orvtest::W(target));
      pDialog->m_editComments.SetWindowText(L"note");
      (bOK ? pDialog->m_btnOK : pDialog->m_btnCancel).Click();
    });
    Command(33384);
    if (!bOK) {
      EXPECT_EQ(pLink->calls, 0);
      EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, CSellanFrame::kSettingsKey).ReadString(L"strDICOMExportFolder", L"none"), L"none");
    }
  }
  EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, CSellanFrame::kSettingsKey).ReadString(L"strDICOMExportFolder", L""),
            orvtest::W(target));
  ASSERT_EQ(pLink->calls, 1);
  EXPECT_EQ(pLink->lastImages, (std::vector<std::wstring>{L"/raw/axial_0.raw"}));
  EXPECT_EQ(pLink->lastWrite, TRUE);
  EXPECT_EQ(pLink->lastFolder, orvtest::W(target));
  EXPECT_EQ(pLink->lastComments, L"note");
}

}  // namespace sellan_frame
