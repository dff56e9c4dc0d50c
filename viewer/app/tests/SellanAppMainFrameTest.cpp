#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "foundation/SmartLog.h"
#include "platform/registry/WinReg.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/ScrollBar.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/uikit/ColorPopup.h"
#include "platform/uikit/Gallery.h"
#include "platform/uikit/ResourceManager.h"
#include "tools/demo/DemoViewingState.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/airway/AirwayFrame.h"
#include "viewer/airway/AirwayColorScaleView.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/SellanSettings.h"
#include "viewer/app/ViewerStatics.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/hostlink/NexaInterface.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/print/TemplateDialog.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/model/widgets/MagnifyTool.h"
#include "viewer/panels/DataView.h"
#include "viewer/panels/FileView.h"
#include "viewer/panels/HistogramGrayView.h"
#include "viewer/panels/SLNRDicomStorageDialog.h"
#include "viewer/panels/SellanFrame.h"
#include "viewer/panels/HistogramWnd.h"
#include "viewer/panels/AnnotationReportView.h"
#include "viewer/panels/AnnotationToolsView.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/OverlayView.h"
#include "viewer/panels/SLNRLayoutView.h"
#include "viewer/panels/SellanFrame.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/slices/AxialView.h"
#include "viewer/shell/MainFrameMenus.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/MeasurementFrameWnd.h"
#include "viewer/slices/PanBitmapWnd.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/xyz/RavoCarverCollection.h"
#include "viewer/xyz/XYZView.h"
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QWidgetAction>
#include <optional>
#include "viewer/core/CurveIds.h"
#include "viewer/panels/controls/CMEditDialogs.h"
#include "viewer/panels/controls/CustomValueDialogs.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/SliceContextMenus.h"
#include "viewer/slices/TMJAxialView.h"
#include "platform/uikit/EditListBox.h"

namespace {

namespace fs = std::filesystem;
using apptest::PumpFor;
using apptest::StartedViewer;

// Records the hints the document's views get.
class SellanFrameHintView : public CView {
 public:
  void OnUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(lHint); }
  std::vector<LPARAM> hints;
};

// How long a load may take before the test gives up: the library's memory probes run many times
// slower under a sanitizer.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr std::chrono::minutes kLoadPatience{8};
#else
constexpr std::chrono::minutes kLoadPatience{2};
#endif

// Runs the user-interface thread's events until the condition holds (false after kLoadPatience).
bool PumpUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kLoadPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Runs the events until the document's load has ended with the engine's frequency table.
bool PumpUntilLoaded(const CSellanDoc& doc) {
  return PumpUntil([&] { return apptest::Loaded(doc); });
}

// A small demo task (40 x 36 x 30 voxels of 0.5 mm, without noise unless asked) in the folder.
demo::PhantomOptions MakeDemoTask(const fs::path& folder, double dNoise = 0) {
  demo::PhantomOptions options;
  options.nx = 40, options.ny = 36, options.nz = 30;
  options.voxel = 0.5;
  options.noise = dNoise;
  fs::create_directories(folder);
  demo::WriteDemoTask(plat::FromUtf8(folder.string()), options, false);
  return options;
}

// The real program's folder and the template's own classes: the main frame, the layout tab view
// and the viewer's document.
class SellanAppMainFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    apptest::UseProgramFolder(m_dir);
  }
  // The demo task (with the noise) as the registry's data folder of standard operation.
  demo::PhantomOptions UseDemoTaskAsDataFolder(double dNoise) {
    const demo::PhantomOptions options = MakeDemoTask(m_dir / "task", dNoise);
    orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\zrkd_v1.1\\General", L"strDataDirectory",
                               plat::FromUtf8((m_dir / "task").string()));
    ResetViewerGlobals();
    return options;
  }
  // The load has ended with the engine's frequency table.
  static bool LoadEnded(CSellanDoc& doc) { return apptest::Loaded(doc); }

  orvtest::ScopedRegistry m_registry;
  fs::path m_dir = orvtest::MakeTempDir("sellanframe");
};

TEST_F(SellanAppMainFrame, TemplateMakesTheMainFrameWithTheHistogramStateOfTheRegistry) {
  for (const DWORD stored : {0u, 1u}) {
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\GUIState", L"iHistogramVisible", stored);
    plat::ui::MessageBoxRecorder boxes;
    apptest::AcceptCautionDialog();  // the caution
    CSellanApp app(plat::FromUtf8((fs::path(ORVELLA_BIN_DIR) / "Voxa").string()), {});
    ASSERT_TRUE(app.InitInstance());
    auto* pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    ASSERT_NE(pFrame, nullptr);
    EXPECT_NE(dynamic_cast<CMainTabView*>(pFrame->GetActiveView()), nullptr);
    EXPECT_EQ(pFrame->IsHistogramVisible(), stored == 1) << stored;
    EXPECT_TRUE(pFrame->IsWindowVisible());
    // The theme shipped beside the program is loaded by the frame and freed at exit.
    EXPECT_TRUE(IsThemeLoaded());
    app.ExitInstance();
    EXPECT_FALSE(IsThemeLoaded());
  }
}

TEST_F(SellanAppMainFrame, LoadOfATaskShowsTheLayoutTabsWhenItEnds) {
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& boxes = viewer.boxes;
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  auto* pTabView = dynamic_cast<CMainTabView*>(pFrame->GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  CXTPTabControl& tabs = pTabView->GetTabControl();
  ASSERT_GT(tabs.GetItemCount(), 0);
  const auto visibleTabs = [&] {
    int visible = 0;
    for (int i = 0; i < tabs.GetItemCount(); ++i) visible += tabs.GetItem(i)->IsVisible() ? 1 : 0;
    return visible;
  };
  EXPECT_EQ(visibleTabs(), 0);

  // A folder without a volume announces nothing.
  EXPECT_FALSE(pDoc->LoadData(plat::FromUtf8(m_dir.string()), L"", L"", L"", FALSE, 0.0, 0.0));
  QCoreApplication::processEvents();
  EXPECT_EQ(visibleTabs(), 0);

  // A task's load ends with its frequency table. All features on, no airway analysis ready:
  // XYZ, SLNR and Dual-SLNR.
  MakeDemoTask(m_dir / "task");
  ASSERT_TRUE(pDoc->LoadData(plat::FromUtf8((m_dir / "task").string()), L"", L"", L"", FALSE, 0.0, 0.0));
  ASSERT_TRUE(PumpUntil([&] { return visibleTabs() > 0; }));
  EXPECT_EQ(visibleTabs(), 3);
  EXPECT_EQ(pTabView->GetCurrentLayout(), CMainTabView::LAYOUT_XYZ);
  EXPECT_TRUE(pDoc->m_bVolumeLoaded);
  EXPECT_FALSE(pDoc->IsBusyEventSet());

  // Histogram updates: deselection, then the image filters' views, every one or the visible ones.
  SellanFrameHintView recorder;
  pDoc->AddView(&recorder);
  using HistogramCase = std::pair<WPARAM, LPARAM>;
  for (const auto& [wParam, hint] : {HistogramCase{1, 0x40008000}, HistogramCase{0, 0x40018100}}) {
    recorder.hints.clear();
    EXPECT_EQ(pFrame->SendMessage(WMU_UPDATE_HISTOGRAM, wParam, 0), 1);
    EXPECT_EQ(recorder.hints, (std::vector<LPARAM>{0x2000, hint}));
  }
  pDoc->RemoveView(&recorder);

  // The histogram updates changed the document: closing through the frame asks, and after No it
  // shuts the stand-alone host link down.
  EXPECT_TRUE(pDoc->IsModified());
  boxes.Expect(L"Do you want to save the changes to the current data set?", MB_ICONQUESTION, MB_YESNOCANCEL, IDNO);
  pFrame->OnClose();
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  EXPECT_TRUE(dynamic_cast<CNexaInterface&>(*pDoc->GetHostLink()).m_bShutdown);
  app.ExitInstance();
}

// The README run: the program starts in standard operation on the registry's data folder, the demo
// task, and the task is loaded once its engine events have come.
TEST_F(SellanAppMainFrame, StartsOnTheDemoTaskLoaded) {
  // With the demo's noise the grey levels spread, as the automatic window needs.
  const demo::PhantomOptions options = UseDemoTaskAsDataFolder(demo::PhantomOptions().noise);
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Logs", L"strSystemLogPath",
                             plat::FromUtf8((m_dir / "logs" / "Orvella.log").string()));
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& boxes = viewer.boxes;
  auto& app = viewer.app;
  auto& pDoc = viewer.pDoc;
  // The load ends with the engine's frequency table.
  ASSERT_TRUE(PumpUntilLoaded(*pDoc));
  EXPECT_FALSE(pDoc->m_bBusy);
  EXPECT_FALSE(pDoc->IsModified());
  EXPECT_EQ(pDoc->m_szVolumeFolder, plat::FromUtf8((m_dir / "task").string()));
  EXPECT_TRUE(boxes.Boxes().empty());  // the caution is a dialog of its own

  // The published description is the one of the engine's load event: the task's voxels, unbinned.
  const CVolumeInfo& volume = ViewerGlobals().volume;
  EXPECT_EQ((std::vector<double>{volume.m_dXLen, volume.m_dYLen, volume.m_dZLen}),
            (std::vector<double>{double(options.nx), double(options.ny), double(options.nz)}));
  EXPECT_EQ((std::vector<double>{volume.m_dVoxelSizeX, volume.m_dVoxelSizeY, volume.m_dVoxelSizeZ}),
            (std::vector<double>(3, options.voxel)));
  EXPECT_EQ(volume.m_iBinning, 1);
  EXPECT_DOUBLE_EQ(ViewerGlobals().dVoxelsPerMM, 1.0 / options.voxel);
  EXPECT_DOUBLE_EQ(ViewerGlobals().dLargestExtentMM, options.nx * options.voxel);

  // The log holds the load's road, in order.
  const std::string log = orvtest::ReadFile(orvtest::Narrow(CSmartLog_::GetFilePath(app.m_iLogChannel)));
  std::size_t at = 0;
  for (const char* line : {"CSellanDoc::LoadData(", "CSellanDoc::LoadVolume(", "CSellanDoc::OnVolumeLoaded(",
                           "CSellanDoc::LoadDataSet()", "CSellanDoc::AutoAdjustContrast()",
                           "CSellanDoc::OnHistogramLoaded("}) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << log;
  }

  // The histogram covers the task's levels, and the slices' window is the engine's automatic one:
  // its centre on the middle grey, its width over the grey range.
  const CHistogram& histogram = VolumeHistogram();
  EXPECT_GT(histogram.sMaxLevel, 0);
  EXPECT_GT(histogram.GetCounts().XLen(), 2);
  double dCenter = 0, dWidth = 0;
  ASSERT_TRUE(pDoc->GetDocumentEngine()->GetAutoGrayScaleAdjustmentParams(dCenter, dWidth));
  const CDensityConversion& window = pDoc->GetCurrentDensityConversion();
  EXPECT_EQ(window.iDataLevel, static_cast<int>(dCenter));
  EXPECT_EQ(window.iGrayLevel, 127);
  EXPECT_DOUBLE_EQ(window.fSlope, 255 / dWidth);
  EXPECT_NE(window.fSlope, DefaultRenderConversion().fSlope);

  // Stand-alone the zoom record takes the volume's voxels: the FOV is half the whole voxels of the
  // zoom attitude's cuboid height, at least one voxel, as numpy computes it.
  const double dCuboidZ = pDoc->GetAttitude(1).v3dcuboid.z;
  const double dFov = pDoc->GetZoomFOVDiameterMM();
  EXPECT_GT(dFov, options.voxel);
  if (ORVTEST_HAVE_REFERENCE(orvtest::HavePythonModules("numpy"), orvtest::PythonReference("numpy"))) {
    const std::string script = "import numpy as np\nvx=np.float64(" + plat::FormatText("%.17g", options.voxel) +
                               ")\nr=np.trunc(np.float64(" + plat::FormatText("%.17g", dCuboidZ) +
                               "))*vx\nprint(repr(float(max(vx, min(r, r/2)))))\n";
    std::string out;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " -c " + orvtest::Quote(script), &out), 0);
    EXPECT_EQ(dFov, plat::ParseDouble(out));
  }
  // A new partial-slice cube of the axial view has that side.
  CAxialView* pAxial = nullptr;
  for (plat::ui::IDocumentView* pView : pDoc->GetViews())
    if (!pAxial) pAxial = dynamic_cast<CAxialView*>(pView);
  ASSERT_NE(pAxial, nullptr);
  std::unique_ptr<C3DObjectBase> pCube(
      pAxial->MakePartialSliceCube(pDoc->GetAttitude(1), pDoc->GetZoomFOVDiameterVx(), pDoc->GetVoxelSizeMM(), L""));
  auto* pPlaced = dynamic_cast<IPartialSliceCubeObject*>(pCube.get());
  ASSERT_NE(pPlaced, nullptr);
  EXPECT_DOUBLE_EQ(pPlaced->GetCubeAttitude().v3dcuboid.x * options.voxel, dFov);
  app.ExitInstance();
  ResetViewerGlobals();
}

// The measurement windows open at the moment (top-level frames of that class).
int OpenMeasurementWindows() {
  int count = 0;
  for (QWidget* pWidget : QApplication::topLevelWidgets())
    if (dynamic_cast<CMeasurementFrameWnd*>(CWnd::FromWidget(pWidget)) && pWidget->isVisible()) ++count;
  return count;
}

// The image windows as a user meets them on the demo task in the SLNR layout, the program started
// as Voxa starts it: a length on the panorama shows its value (numpy's distance in panorama
// millimetres) beside its last vertex and the press makes the panorama's filter chain current; the
// magnifier enlarges the axial picture under the lens; the machine's contrast threshold reaches
// the windows; a double click on the axial image opens one measurement window, a second one brings
// the same window back; every command of the object menus, the views' "Show Mid-sagittal Line" and
// the measurement bar has a handler on its road.
TEST_F(SellanAppMainFrame, DemoPanoramaLengthMagnifierAndOneMeasurementWindow) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  // The demo task as the README makes it: the volume and its viewing state on the lower arch.
  demo::PhantomOptions options;
  options.nx = 100, options.ny = 100, options.nz = 75, options.voxel = 1.0, options.noise = 0;
  demo::WriteDemoTask(plat::FromUtf8((m_dir / "task").string()), options, false);
  demo::WriteDemoViewingState(plat::FromUtf8((m_dir / "task").string()), options);
  ASSERT_TRUE(fs::exists(m_dir / "task" / "SLNR_0.xml"));
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\zrkd_v1.1\\General", L"strDataDirectory",
                             plat::FromUtf8((m_dir / "task").string()));
  orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"iChangeContrastThreshold",
                            20);
  // Each slice view with its own filter chain.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"bSyncContrast", 0);
  ResetViewerGlobals();
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  ASSERT_TRUE(PumpUntilLoaded(*pDoc));
  // The saved viewing state opened as the data-set list opens it: the task with the state's uid.
  ASSERT_TRUE(pDoc->LoadData(plat::FromUtf8((m_dir / "task").string()), L"", demo::kDemoStateUid, L"", FALSE, 0.0,
                             0.0));
  const std::wstring kArch = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";
  ASSERT_TRUE(PumpUntil([&] {
    const CCurveData* pCurve = pDoc->GetCurveData(kArch);
    return apptest::Loaded(*pDoc) && pCurve && pCurve->GetPointCount() > 1;
  }));
  auto* pTabView = dynamic_cast<CMainTabView*>(pFrame->GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  pTabView->ShowLayout(CMainTabView::LAYOUT_SLNR);
  CPanoramaView* pPanorama = nullptr;
  CAxialView* pAxial = nullptr;
  const auto findViews = [&] {
    for (plat::ui::IDocumentView* pView : pDoc->GetViews()) {
      auto* pPan = dynamic_cast<CPanoramaView*>(pView);
      if (pPan && pPan->m_pWnd && pPan->m_pWnd->IsWindowVisible()) pPanorama = pPan;
      auto* pAx = dynamic_cast<CAxialView*>(pView);
      if (pAx && typeid(*pAx) == typeid(CAxialView) && pAx->GetWindow() && pAx->GetWindow()->IsWindowVisible())
        pAxial = pAx;
    }
    const auto shows = [](const CBitmapWnd* pWnd) {  // an image with something in it
      const CArray2D<unsigned short>& raw = pWnd->m_a2dRawImage;
      return pWnd->HasImage() && pWnd->m_slicePlane.bHighResolution &&
             std::any_of(raw.m_ptData, raw.m_ptData + raw.m_llCount, [](unsigned short v) { return v != 0; });
    };
    return pPanorama && pAxial && shows(pPanorama->m_pWnd) && shows(pAxial->GetWindow());
  };
  ASSERT_TRUE(PumpUntil(findViews)) << "panorama " << (pPanorama != nullptr) << ", axial " << (pAxial != nullptr);
  CPanBitmapWnd* pPan = pPanorama->m_pWnd;
  CAxialBitmapWnd* pAx = pAxial->GetWindow();

  // A length on the panorama, with the tool chosen through the frame's command routing.
  ASSERT_TRUE(pFrame->OnCmdMsg(32791, CN_COMMAND, nullptr));
  ASSERT_EQ(pDoc->m_iToolMode, 3);
  // The axial view's chain is current (as after a press there); a press on the panorama takes its own.
  pDoc->m_imageFilterCollection.SelectFilters(pAxial->GetImageFilters(), TRUE);
  ASSERT_NE(pDoc->m_imageFilterCollection.GetCurrent(), pPanorama->GetImageFilters());
  const CRect image = pPan->GetImageRect();
  const CPoint a(image.left + image.Width() / 5, image.top + image.Height() / 3);
  const CPoint b(image.left + image.Width() * 3 / 4, image.top + image.Height() * 2 / 3);
  const QImage beforeLength = pPan->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  pPan->OnLButtonDown(MK_LBUTTON, a);
  pPan->OnLButtonUp(0, a);
  EXPECT_EQ(pDoc->m_imageFilterCollection.GetCurrent(), pPanorama->GetImageFilters());
  pPan->OnMouseMove(0, CPoint((a.x + b.x) / 2, (a.y + b.y) / 2));
  pPan->OnLButtonDown(MK_LBUTTON, b);
  pPan->OnLButtonUp(0, b);
  pPan->OnLButtonDblClk(MK_LBUTTON, b);
  CLine2D* pLine = nullptr;
  for (C3DObjectBase* pObject : pDoc->m_panoramaAnnotations.GetObjects())
    if (auto* p = dynamic_cast<CLine2D*>(pObject)) pLine = p;
  ASSERT_NE(pLine, nullptr);
  const C3DSlicePlane& plane = pPan->GetSlicePlane();
  std::string out;
  orvtest::RunCommand(std::string(orvtest::kPython) + " -c \"import numpy as np; " +
                          plat::FormatText("w, h = %d, %d; W, H = %.17g * %.17g, %.17g * %.17g; ", image.Width(),
                                           image.Height(), plane.fWidthVx, plane.fMMPerVoxel, plane.fHeightVx,
                                           plane.fMMPerVoxel) +
                          plat::FormatText("d = np.array([%d, %d]) / np.array([w / W, h / H]); ", b.x - a.x, b.y - a.y) +
                          "print(repr(float(np.hypot(*d))))\"",
                      &out);
  ASSERT_FALSE(out.empty());
  const double expected = plat::ParseDouble(out);
  EXPECT_GT(expected, 5.0);
  EXPECT_NEAR(pLine->m_dValue, expected, 1e-9);
  EXPECT_EQ(pLine->m_strLabel, L" " + plat::FromUtf8(plat::FormatDouble("%.2f", expected)) + L" mm ");
  // The window shows the value's text beside the last vertex (right of it, where the line is not).
  QCoreApplication::processEvents();
  const QImage withText = pPan->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  QRect text;
  for (int y = 0; y < withText.height(); ++y)
    for (int x = b.x + 6; x < withText.width(); ++x)
      if (withText.pixel(x, y) != beforeLength.pixel(x, y)) text |= QRect(x, y, 1, 1);
  ASSERT_FALSE(text.isEmpty());
  EXPECT_LT((text.center() - QPoint(b.x, b.y)).manhattanLength(), 80)
      << text.center().x() << "," << text.center().y() << " vertex " << b.x << "," << b.y;

  // The magnifier over the axial picture: under the lens the picture is twice as large. The zoom
  // region's one-pixel frame is moved off the arch, so that the lens samples the picture itself.
  pDoc->m_dmmZoomPosition = -1;
  pAx->Invalidate();
  pAx->UpdateWindow();
  ASSERT_TRUE(pFrame->OnCmdMsg(32795, CN_COMMAND, nullptr));
  ASSERT_EQ(pDoc->m_iToolMode, 6);
  const CRect axial = pAx->GetImageRect();
  // The lens goes where the picture has most detail (a tooth's edge).
  const auto detail = [](const QImage& image, CPoint p) {
    double sum = 0;
    for (int dy = -12; dy <= 12; dy += 3)
      for (int dx = -12; dx <= 12; dx += 3)
        sum += std::abs(qGray(image.pixel(p.x + dx, p.y + dy)) - qGray(image.pixel(p.x, p.y)));
    return sum;
  };
  CPoint c(-1, -1);
  double most = -1;
  for (int y = axial.top + 30; y < axial.bottom - 30; y += 6)
    for (int x = axial.left + 30; x < axial.right - 30; x += 6)
      if (const double d = detail(pAx->BackingImage(), CPoint(x, y)); d > most) most = d, c = CPoint(x, y);
  pAx->OnLButtonDown(MK_LBUTTON, c);
  EXPECT_EQ(pDoc->m_imageFilterCollection.GetCurrent(), pAxial->GetImageFilters());
  pAx->OnMouseMove(MK_LBUTTON, CPoint(c.x + 1, c.y));
  ASSERT_NE(pAx->m_pMagnifier, nullptr);
  EXPECT_EQ(pAx->m_pMagnifier->m_nFactor, 2);
  const QImage& before = pAx->m_pMagnifier->GetSnapshot();
  const QImage& after = pAx->BackingImage();
  const CPoint m(c.x + 1, c.y);
  double scaled = 0, unscaled = 0, spread = 0;
  for (int dy = -12; dy <= 12; dy += 3)
    for (int dx = -12; dx <= 12; dx += 3) {
      const int shown = qGray(after.pixel(m.x + dx, m.y + dy));
      scaled += std::abs(shown - qGray(before.pixel(m.x + dx / 2, m.y + dy / 2)));
      unscaled += std::abs(shown - qGray(before.pixel(m.x + dx, m.y + dy)));
      spread += std::abs(qGray(before.pixel(m.x + dx, m.y + dy)) - qGray(before.pixel(m.x, m.y)));
    }
  EXPECT_GT(spread, 0.0);  // the picture there is not flat
  EXPECT_LT(scaled, unscaled / 2);
  pAx->OnLButtonUp(0, m);
  EXPECT_EQ(pAx->m_pMagnifier, nullptr);

  // A double click on empty axial image space: one measurement window, a second brings it back.
  ASSERT_TRUE(pFrame->OnCmdMsg(32782, CN_COMMAND, nullptr));
  ASSERT_EQ(pDoc->m_iToolMode, 1);
  const CPoint corner(axial.left + 3, axial.top + 3);
  ASSERT_EQ(pAx->HitTestObjects(corner), nullptr);
  EXPECT_EQ(OpenMeasurementWindows(), 0);
  for (int i = 0; i < 2; ++i) {
    pAx->OnLButtonDown(MK_LBUTTON, corner);
    pAx->OnLButtonUp(0, corner);
    pAx->OnLButtonDblClk(MK_LBUTTON, corner);
    QCoreApplication::processEvents();
    EXPECT_EQ(OpenMeasurementWindows(), 1) << i;
  }
  // The machine's contrast threshold: a right drag of that many pixels still opens the menu, one
  // more not. The program reads it once a process, at its first start: the 20 set above when this
  // test starts the process's first program, else the value an earlier test's start read.
  EXPECT_EQ(CViewerStaticSettings::Read().iChangeContrastThreshold, 20) << "the program reads the machine's value";
  const int t = CViewerStaticSettings::Get().iChangeContrastThreshold;
  EXPECT_EQ(pAx->m_dwChangeContrastThreshold, static_cast<DWORD>(t));
  pAx->OnRButtonDown(MK_RBUTTON, corner);
  pAx->OnRButtonUp(0, corner);
  ASSERT_TRUE(pDoc->IsContextMenuArmed());
  pAx->OnRButtonDown(MK_RBUTTON, corner);
  pAx->OnMouseMove(MK_RBUTTON, CPoint(corner.x + t, corner.y));
  EXPECT_TRUE(pDoc->IsContextMenuArmed()) << t;
  pAx->OnMouseMove(MK_RBUTTON, CPoint(corner.x + t + 1, corner.y));
  EXPECT_FALSE(pDoc->IsContextMenuArmed()) << t;
  pAx->OnRButtonUp(0, CPoint(corner.x + t + 1, corner.y));
  auto* pMeasurement = dynamic_cast<CMeasurementFrameWnd*>(pAx->m_pMeasurementWnd);
  ASSERT_NE(pMeasurement, nullptr);

  // Every command a user can reach here has a handler on its road: the object menus' through the
  // main window (or the image window that owns it), "Show Mid-sagittal Line" of the slice views' menus through each view, the
  // measurement bar's through its frame.
  const auto handles = [](CCmdTarget* pTarget, UINT nID) {
    bool bHandled = false;
    pTarget->OnCmdMsg(nID, CN_COMMAND, &bHandled);
    return bHandled;
  };
  // "Color" (178) and "Points Color" (258) open colour pop-ups: their "More Colors..." are
  // commands, their picks go to the document's colour selection (below).
  const std::map<UINT, std::vector<UINT>> galleries{{178u, {26004u}}, {258u, {26005u}}};
  std::vector<UINT> unhandled;
  const std::unique_ptr<CMenu> objectMenus = CMenu::LoadMenu(IDR_OBJECT_CONTEXT_MENU);
  ASSERT_NE(objectMenus, nullptr);
  for (int i = 0; i < objectMenus->GetMenuItemCount(); ++i)
    if (const CMenu* pPopup = objectMenus->GetSubMenu(i))
      for (int j = 0; j < pPopup->GetMenuItemCount(); ++j) {
        const UINT nID = pPopup->GetMenuItemID(j);
        if (nID == 0 || nID == 0xFFFFFFFF) continue;
        const auto gallery = galleries.find(nID);
        // The implant's "Show Text" (33606) is the image window's own: the menu sends it to the
        // image window it was opened from.
        CCmdTarget* pRoad = nID == 33606 ? static_cast<CCmdTarget*>(pAx) : static_cast<CCmdTarget*>(pFrame);
        for (UINT nCommand : gallery == galleries.end() ? std::vector<UINT>{nID} : gallery->second)
          if (!handles(pRoad, nCommand)) unhandled.push_back(nCommand);
      }
  for (CCmdTarget* pView : {static_cast<CCmdTarget*>(pPanorama), static_cast<CCmdTarget*>(pAxial)})
    if (!handles(pView, 33357)) unhandled.push_back(33357);
  for (UINT nID : {32782u, 32794u, 32791u, 26009u, 505u, 32795u, 146u, 33274u, 522u, 33275u, 33276u, 595u, 33237u,
                   33242u, 594u, 32800u, 32801u, 32802u, 32803u, 32804u, 32805u, 32806u, 32807u, 32808u, 32809u,
                   32851u})
    if (!handles(pMeasurement, nID)) unhandled.push_back(nID);
  EXPECT_TRUE(unhandled.empty()) << ::testing::PrintToString(unhandled);
  pDoc->SelectObject(pLine);
  EXPECT_TRUE(pDoc->OnColorSelected(238, RGB(1, 2, 3)));
  EXPECT_EQ(pLine->GetLineColor(), RGB(1, 2, 3));
  EXPECT_TRUE(pDoc->OnColorSelected(344, RGB(4, 5, 6)));
  EXPECT_EQ(pLine->GetPointColor(), RGB(4, 5, 6));
  pDoc->SelectObject(nullptr);
  EXPECT_EQ(pMeasurement->GetWidget()->parentWidget(), pFrame->GetWidget());  // a pop-up of the main window
  pMeasurement->OnClose();
  QCoreApplication::processEvents();
  EXPECT_EQ(OpenMeasurementWindows(), 0);
  EXPECT_EQ(pAx->m_pMeasurementWnd, nullptr);
  app.ExitInstance();
  ResetViewerGlobals();
}

// Drops a list of local paths on the frame's window as the desktop does.
bool DropPaths(QWidget* pWidget, const std::vector<fs::path>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const fs::path& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path.string()));
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &drop);
  return drop.isAccepted();
}

TEST_F(SellanAppMainFrame, DroppedTaskFolderLoadsAfterTheDocumentAgreedToSave) {
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& boxes = viewer.boxes;
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  const fs::path task = m_dir / "task 1";
  fs::create_directories(task);
  std::ofstream(m_dir / "note.txt") << "x";

  // A plain file is taken by the frame but opens nothing.
  EXPECT_TRUE(DropPaths(pFrame->GetWidget(), {m_dir / "note.txt"}));
  EXPECT_EQ(pDoc->m_szVolumeFolder, L"");

  // With changes the document asks first; Cancel keeps what is shown.
  const std::wstring question = L"Do you want to save the changes to the current data set?";
  pDoc->SetModifiedFlag(TRUE);
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDCANCEL);
  EXPECT_TRUE(DropPaths(pFrame->GetWidget(), {task}));
  EXPECT_EQ(pDoc->m_szVolumeFolder, L"");
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDNO);
  EXPECT_TRUE(DropPaths(pFrame->GetWidget(), {task}));
  EXPECT_EQ(pDoc->m_szVolumeFolder, plat::FromUtf8(task.string()));
  EXPECT_EQ(pDoc->m_szVolumeID, L"");
  EXPECT_FALSE(pDoc->m_bVolumeLoaded);  // the folder holds no volume
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  // Something that is not a local file is not taken.
  QMimeData text;
  text.setText(QStringLiteral("hello"));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pFrame->GetWidget(), &enter);
  EXPECT_FALSE(enter.isAccepted());
  app.ExitInstance();
}

TEST_F(SellanAppMainFrame, EndingTheDesktopSessionClosesAsTheWindowDoesUnlessTheDocumentRefuses) {
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& boxes = viewer.boxes;
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  auto* pHost = dynamic_cast<CNexaInterface*>(pDoc->GetHostLink());
  ASSERT_NE(pHost, nullptr);
  const std::wstring question = L"Do you want to save the changes to the current data set?";
  pDoc->SetModifiedFlag(TRUE);
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDCANCEL);
  EXPECT_FALSE(app.OnDesktopSessionEnding());
  EXPECT_FALSE(pHost->m_bShutdown);
  EXPECT_TRUE(pFrame->IsWindowVisible());
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDNO);
  EXPECT_TRUE(app.OnDesktopSessionEnding());
  EXPECT_TRUE(pHost->m_bShutdown);
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  app.ExitInstance();
}

// Start-up hands the frame the settings read once, the filter library's presence and the kit's
// language texts, and measures the magnifier on the real screen.
TEST_F(SellanAppMainFrame, StartupHandsOverSettingsKitLanguageAndScreen) {
  const fs::path program = m_dir / "prog" / "Voxa";
  fs::create_directories(program.parent_path());
  fs::copy_file(fs::path(ORVELLA_BIN_DIR) / "Voxa", program);
  fs::copy_file(fs::path(ORVELLA_BIN_DIR) / "libRavoE.so", program.parent_path() / "libRavoE.so");
  std::ofstream(program.parent_path() / "ToolkitPro.ResourceEn.res") << "[Strings]\n9169=Every Command\n";
  CSellanSettings::SetScreenHeightSource(nullptr);
  plat::ui::MessageBoxRecorder boxes;
  apptest::AcceptCautionDialog();  // the caution
  CSellanApp app(plat::FromUtf8(program.string()), {});
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(XTPResourceManager()->LoadString(XTP_IDS_ALLCOMMANDS), L"Every Command");
  EXPECT_EQ(XTPResourceManager()->LoadString(XTP_IDS_NEWMENU), L"New Menu");
  const MainFrameProgramContext& context = CMainFrame::GetProgramContext();
  ASSERT_NE(context.pFilterLibrary, nullptr);
  EXPECT_FALSE(context.bAllowChangeRootFolder);
  EXPECT_EQ(context.iMaxCustomMenuItems, 15);
  const int height = QGuiApplication::primaryScreen()->geometry().height();
  ASSERT_GT(height, 0);
  EXPECT_EQ(CSellanSettings::GetScreenHeight(), height);
  CSellanSettings settings;
  settings.LoadRegistrySettings();
  EXPECT_EQ(settings.m_iMagnifyRadius, static_cast<int>(height / 6.25));
  app.ExitInstance();
  EXPECT_EQ(XTPResourceManager()->LoadString(XTP_IDS_ALLCOMMANDS), L"All Commands");
  CSellanSettings::SetScreenHeightSource(nullptr);
}

// The SLNR layout shown and its axial view (not the TMJ one) once its window shows an image; null
// when that does not come.
CAxialView* ShowSlnrAxialView(CMainFrame& frame, CSellanDoc& doc) {
  auto* pTabView = dynamic_cast<CMainTabView*>(frame.GetActiveView());
  if (!pTabView) return nullptr;
  pTabView->ShowLayout(CMainTabView::LAYOUT_SLNR);
  CAxialView* pAxial = nullptr;
  PumpUntil([&] {
    for (plat::ui::IDocumentView* pView : doc.GetViews())
      if (auto* p = dynamic_cast<CAxialView*>(pView);
          p && typeid(*p) == typeid(CAxialView) && p->GetWindow() && p->GetWindow()->IsWindowVisible() &&
          p->GetWindow()->HasImage())
        pAxial = p;
    return pAxial != nullptr;
  });
  return pAxial;
}

// The picture a window shows.
std::vector<std::uint32_t> Pixels(const CBitmapWnd& wnd) {
  const CArray2D<RGBQUAD>& image = wnd.m_a2dRGBImage;
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < image.YLen(); ++y)
    for (int x = 0; x < image.XLen(); ++x) {
      const RGBQUAD q = image(x, y);
      pixels.push_back(std::uint32_t(q.rgbRed) << 16 | std::uint32_t(q.rgbGreen) << 8 | q.rgbBlue);
    }
  return pixels;
}

// A move with the buttons held, as the window system sends it while the user drags.
void DragTo(QWidget* pWidget, QPoint point, Qt::MouseButtons buttons) {
  QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(pWidget->mapToGlobal(point)), Qt::NoButton, buttons,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &move);
}

// The started program's XYZ view once its three slice windows show images; null when they do not.
CXYZView* XYZViewWithSliceImages(CSellanDoc& doc) {
  CXYZView* pXYZ = nullptr;
  for (plat::ui::IDocumentView* pView : doc.GetViews())
    // The XYZ tab's view, not the SLNR layout's partial-slice view derived from it.
    if (auto* p = dynamic_cast<CXYZView*>(pView); p && p->GetRuntimeClass() == RUNTIME_CLASS(CXYZView)) pXYZ = p;
  if (!pXYZ || !pXYZ->m_pWndZ || !pXYZ->m_pWndY || !pXYZ->m_pWndX) return nullptr;
  const std::vector<CBitmapWnd*> slices{pXYZ->m_pWndZ, pXYZ->m_pWndY, pXYZ->m_pWndX};
  const bool bShown = PumpUntil([&] {
    return std::all_of(slices.begin(), slices.end(), [](CBitmapWnd* p) { return p->m_a2dRGBImage.XLen() > 0; });
  });
  return bShown ? pXYZ : nullptr;
}

// The gallery control of a command that the frame's bars made.
CXTPControlGallery* FindGallery(UINT nID) {
  for (QWidget* pWidget : QApplication::allWidgets())
    if (auto* pGallery = dynamic_cast<CXTPControlGallery*>(pWidget); pGallery && pGallery->GetID() == nID)
      return pGallery;
  return nullptr;
}

// Runs a command as a menu item, a button or a key does: through the frame's routing, after its
// update rule said it is enabled.
bool RunCommand(CMainFrame& frame, UINT nID) {
  CCmdUI state(nID);
  state.DoUpdate(&frame, TRUE);
  if (state.m_enabled && !*state.m_enabled) return false;
  return frame.OnCmdMsg(nID, CN_COMMAND, nullptr) != FALSE;
}

// The children of the last viewing state in the task's state file, as xmllint prints them (the
// entry's name, uid and save date are attributes and stay out).
std::string LastStateChildren(const fs::path& file) {
  std::string out;
  orvtest::RunCommand("xmllint --xpath '(//DV_STATUS)[last()]/*' " + orvtest::Quote(file), &out);
  return out;
}

// The program started as Voxa starts on the demo task; the user's actions go through the frame's
// command routing and the image windows' mouse handlers.
TEST_F(SellanAppMainFrame, UserActionsOnTheDemoTaskReachTheDocumentThroughTheFrameAndTheWindows) {
  UseDemoTaskAsDataFolder(demo::PhantomOptions().noise);
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& boxes = viewer.boxes;
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  ASSERT_TRUE(PumpUntil([&] { return LoadEnded(*pDoc); }));
  CXYZView* pXYZ = XYZViewWithSliceImages(*pDoc);
  ASSERT_NE(pXYZ, nullptr);
  const std::vector<CBitmapWnd*> slices{pXYZ->m_pWndZ, pXYZ->m_pWndY, pXYZ->m_pWndX};
  PumpFor(std::chrono::milliseconds(300));  // the full-resolution images

  // A right-drag on the axial window in the select tool changes the window of the slices' chain:
  // the axial picture and every other slice of that chain are filtered again.
  CImageFilters* pChain = pDoc->m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS);
  ASSERT_EQ(pDoc->m_imageFilterCollection.GetCurrent(), pChain);
  const std::wstring windowBefore = pChain->m_densityConversion.WriteXML();
  std::vector<std::vector<std::uint32_t>> before;
  for (CBitmapWnd* pWnd : slices) before.push_back(Pixels(*pWnd));
  QWidget* pAxial = pXYZ->m_pWndZ->GetWidget();
  const QPoint centre = pAxial->rect().center();
  QTest::mousePress(pAxial, Qt::RightButton, {}, centre);
  for (const QPoint step : {QPoint(20, 15), QPoint(40, 30), QPoint(60, 45)}) DragTo(pAxial, centre + step, Qt::RightButton);
  QTest::mouseRelease(pAxial, Qt::RightButton, {}, centre + QPoint(60, 45));
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_NE(pChain->m_densityConversion.WriteXML(), windowBefore);
  for (std::size_t i = 0; i < slices.size(); ++i) EXPECT_NE(Pixels(*slices[i]), before[i]) << "slice " << i;
  EXPECT_TRUE(pDoc->IsModified());

  // File > Quick Save writes the state and lists it in File > Data Sets.
  ASSERT_TRUE(RunCommand(*pFrame, CSellanDoc::kCmdQuickSave));
  const fs::path stateFile(plat::ToUtf8(FindDataSetFile(pDoc->m_szVolumeFolder, pDoc->m_szVolumeID, L".xml")));
  ASSERT_TRUE(fs::exists(stateFile));
  CXTPControlGallery* pDataSets = FindGallery(33618);
  ASSERT_NE(pDataSets, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pDataSets->GetItems()->GetItemCount() == 1; }));
  const std::wstring savedWindow = pChain->m_densityConversion.WriteXML();

  // Reset contrast changes the window again; the gallery item asks to save (No) and brings the
  // saved state back; saved once more, the state is the same.
  ASSERT_TRUE(RunCommand(*pFrame, CSellanDoc::kCmdResetContrast));
  EXPECT_NE(pChain->m_densityConversion.WriteXML(), savedWindow);
  const std::wstring question = L"Do you want to save the changes to the current data set?";
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDNO);
  QTest::mouseClick(pDataSets, Qt::LeftButton, {}, pDataSets->GetItemRect(0).center());
  ASSERT_TRUE(PumpUntil([&] { return apptest::Loaded(*pDoc); }));
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  EXPECT_EQ(pDoc->m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS)->m_densityConversion.WriteXML(), savedWindow);
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("xmllint"), "xmllint")) {
    const std::string first = LastStateChildren(stateFile);
    ASSERT_TRUE(RunCommand(*pFrame, CSellanDoc::kCmdQuickSave));
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(LastStateChildren(stateFile), first);
  }

  // Orientation item 553 (front) turns the main attitude back from the top view (555), and the
  // engine is asked for the slices again.
  ASSERT_TRUE(RunCommand(*pFrame, 555));
  PumpFor(std::chrono::milliseconds(300));
  const CAttitude mainBefore = pDoc->GetAttitude(1);
  ASSERT_TRUE(RunCommand(*pFrame, 553));
  const CAttitude& main = pDoc->GetAttitude(1);
  EXPECT_GT((main.v3dfore - mainBefore.v3dfore).Length() + (main.v3dup - mainBefore.v3dup).Length(), 1e-6);
  // The axial image of the new attitude arrives: its plane lies across the attitude's up axis.
  EXPECT_TRUE(PumpUntil([&] { return (pXYZ->m_pWndZ->GetSlicePlane().vectNormal - main.v3dup).Length() < 1e-6; }));

  // Delete on the selected arch curve clears it from the document and its state.
  CCurveData* pCurve = pDoc->GetCurveData(SLNR_CURVE_ID);
  ASSERT_NE(pCurve, nullptr);
  pCurve->m_arrControlPoints = {C3DVectorD(10, 10, 15), C3DVectorD(20, 25, 15), C3DVectorD(30, 10, 15)};
  pCurve->UpdateValidity();
  pDoc->SelectObject(pCurve);
  ASSERT_EQ(pDoc->GetActiveObject(), pCurve);
  const std::wstring withCurve = pDoc->GetCurrentStateXML(TRUE, TRUE, L"with");
  pDoc->SetModifiedFlag(FALSE);
  ASSERT_TRUE(RunCommand(*pFrame, CSellanDoc::kCmdObjectDelete));
  EXPECT_EQ(pCurve->GetPointCount(), 0);
  EXPECT_EQ(pDoc->GetActiveObject(), nullptr);
  EXPECT_NE(pDoc->GetCurrentStateXML(TRUE, TRUE, L"with"), withCurve);

  // The status bar counts the main curve's selected cross sections.
  pCurve->m_setSelectedCrossSections = {1, 2, 3};
  CCmdUI selected(255);
  selected.DoUpdate(pFrame, FALSE);
  EXPECT_EQ(selected.m_text.value_or(L""), L"Selected: 3");
  pCurve->m_setSelectedCrossSections.clear();

  // File > Exit: with changes the question comes first; Cancel keeps the program, No ends its loop.
  QAction* pExit = pFrame->FindCommand(ID_APP_EXIT);
  ASSERT_NE(pExit, nullptr);
  pFrame->UpdateCommandUI();
  EXPECT_TRUE(pExit->isEnabled());
  pDoc->SetModifiedFlag(TRUE);
  boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDCANCEL);
  const std::size_t shown = boxes.Boxes().size();
  pExit->trigger();
  EXPECT_EQ(boxes.Boxes().size(), shown);  // the close comes after the command's handler
  ASSERT_TRUE(PumpUntil([&] { return boxes.Boxes().size() > shown; }));
  EXPECT_TRUE(pFrame->IsWindowVisible());
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  QTimer::singleShot(0, [&] {
    boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, IDNO);
    pExit->trigger();
  });
  EXPECT_EQ(app.Run(), 0);  // the loop ended; Run ends with ExitInstance
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  EXPECT_EQ(pFrame->GetWidget(), nullptr);
  ResetViewerGlobals();
}

// The program started as Voxa starts on the demo task: the shortcut panes' buttons reach the
// document through the main window, a measurement shows in the annotation list and is selected
// from it, the settings grid follows the layout tab and the layout buttons reach the SLNR frame.
TEST_F(SellanAppMainFrame, ShortcutPanesOnTheDemoTaskWorkThroughTheFrame) {
  UseDemoTaskAsDataFolder(0);
  StartedViewer viewer;
  CSellanDoc* pDoc = viewer.pDoc;
  CMainFrame* pFrame = viewer.pFrame;
  ASSERT_TRUE(viewer.started && pDoc && pFrame);
  ASSERT_TRUE(PumpUntil([&] { return LoadEnded(*pDoc); }));
  auto* pTools = dynamic_cast<CAnnotationToolsView*>(pDoc->GetView(RUNTIME_CLASS(CAnnotationToolsView)));
  auto* pOverlay = dynamic_cast<COverlayView*>(pDoc->GetView(RUNTIME_CLASS(COverlayView)));
  auto* pLayout = dynamic_cast<CSLNRLayoutView*>(pDoc->GetView(RUNTIME_CLASS(CSLNRLayoutView)));
  auto* pList = dynamic_cast<CAnnotationReportView*>(pDoc->GetView(RUNTIME_CLASS(CAnnotationReportView)));
  auto* pSettings = dynamic_cast<CApplicationSettingsView*>(pDoc->GetView(RUNTIME_CLASS(CApplicationSettingsView)));
  ASSERT_TRUE(pTools && pOverlay && pLayout && pList && pSettings) << "the shortcut panes made the panels";
  pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);

  // The buttons' clicks go through the main window's routing to the document.
  auto click = [](CXTPButton& b) { QTest::mouseClick(b.GetButton(), Qt::LeftButton, {}, QPoint(4, 4)); };
  ASSERT_TRUE(pTools->m_btnCarve.GetButton()->isEnabled());
  click(pTools->m_btnCarve);
  EXPECT_EQ(pDoc->m_iToolMode, 12);
  click(pTools->m_btnCarve);
  EXPECT_EQ(pDoc->m_iToolMode, 1);
  click(pOverlay->m_btnLength);
  EXPECT_EQ(pDoc->m_iToolMode, 3);
  EXPECT_TRUE(pOverlay->m_btnLength.GetChecked());
  click(pOverlay->m_btnSelect);
  EXPECT_EQ(pDoc->m_iToolMode, 1);

  // A measurement the document adds shows in the list, which selects it in the views.
  auto* pLine = new CLine2D;
  pLine->szComments = L"demo length";
  pDoc->m_annotations.AddObject(pLine, TRUE, TRUE);
  CXTPReportControl& report = pList->GetReportCtrl();
  int row = -1;
  for (int i = 0; i < report.GetRecordCount(); ++i)
    if (pList->GetRow(i)->GetUid() == pLine->uid) row = i;
  ASSERT_GE(row, 0);
  QTreeView* pTree = report.GetTreeView();
  const QRect rowRect = pTree->visualRect(pTree->model()->index(row, CAnnotationRecord::kDateColumn));
  QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {}, rowRect.center());
  EXPECT_EQ(pDoc->GetActiveObject(), pLine) << "the row's click selects the measurement";

  // The settings grid follows the layout tab; the SLNR layout enables the layout buttons.
  auto* pTabView = dynamic_cast<CMainTabView*>(pDoc->GetView(RUNTIME_CLASS(CMainTabView)));
  ASSERT_NE(pTabView, nullptr);
  pTabView->ShowLayout(CMainTabView::LAYOUT_SLNR);
  EXPECT_EQ(pSettings->GetLayoutTab(), 1);
  ASSERT_NE(pSettings->m_wndGrid.FindItem(486), nullptr) << "the cross-section group";
  pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);
  EXPECT_TRUE(pLayout->m_btnAxial.GetButton()->isEnabled());
  const LRESULT panBefore = pFrame->SendMessage(WMU_QUERY_VIEW_STATE, 2, 0);
  EXPECT_EQ(panBefore == 101, pLayout->m_btnPan.GetChecked() != FALSE);
  click(pLayout->m_btnPan);
  EXPECT_NE(pFrame->SendMessage(WMU_QUERY_VIEW_STATE, 2, 0), panBefore) << "the SLNR frame shows or hides the panorama";
  if (const QByteArray shot = qgetenv("ORVELLA_PANES_SCREENSHOT"); !shot.isEmpty())
    pFrame->GetWidget()->grab().save(QString::fromLocal8Bit(shot), "PNG");
  viewer.app.ExitInstance();
  ResetViewerGlobals();
}

// The program started as Voxa starts on the demo task: the histogram wheel re-filters the XYZ
// slices of the current chain; a right drag on the 3D pane in maximum-intensity rendering makes
// that rendering's chain current and moves its window; an implant placed with the axial view's
// "Add Implant > Select..." copies the default implant of the user's settings, reaches the
// rendering library and is picked by a click on the axial image.
TEST_F(SellanAppMainFrame, HistogramWheelMipDragAndAPlacedImplantReachTheirPartners) {
  UseDemoTaskAsDataFolder(demo::PhantomOptions().noise);
  const std::wstring kImplantKey = L"SOFTWARE\\Halvex\\Orvella\\Annotations\\ImplantOverlay";
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kImplantKey, L"crColorHandle", 0x345678);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kImplantKey, L"ucOpacityCS", 44);
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Logs", L"strSystemLogPath",
                             plat::FromUtf8((m_dir / "logs" / "Orvella.log").string()));
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& boxes = viewer.boxes;
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  ASSERT_TRUE(PumpUntil([&] { return LoadEnded(*pDoc); }));
  CXYZView* pXYZ = XYZViewWithSliceImages(*pDoc);
  ASSERT_NE(pXYZ, nullptr);
  const std::vector<CBitmapWnd*> slices{pXYZ->m_pWndZ, pXYZ->m_pWndY, pXYZ->m_pWndX};
  PumpFor(std::chrono::milliseconds(300));

  // The grey pane's histogram: wheel notches move the level of the current (XYZ) chain.
  CHistogramWnd* pHistogram = nullptr;
  for (QWidget* pWidget : QApplication::allWidgets())
    if (auto* p = dynamic_cast<CHistogramWnd*>(CWnd::FromWidget(pWidget)); p && p->m_iEditMode == CHistogramWnd::kEditDensity)
      pHistogram = p;
  ASSERT_NE(pHistogram, nullptr);
  CImageFilters* pChain = pDoc->m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS);
  ASSERT_EQ(pDoc->m_imageFilterCollection.GetCurrent(), pChain);
  const int levelBefore = pChain->m_densityConversion.GetWindowLevelUnlimited();
  std::vector<std::vector<std::uint32_t>> before;
  for (CBitmapWnd* pWnd : slices) before.push_back(Pixels(*pWnd));
  QWidget* pHistogramWidget = pHistogram->GetWidget();
  const QPoint inside = pHistogramWidget->rect().center();
  for (int k = 0; k < 20; ++k) {
    QWheelEvent wheel(QPointF(inside), QPointF(pHistogramWidget->mapToGlobal(inside)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pHistogramWidget, &wheel);
  }
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(pChain->m_densityConversion.GetWindowLevelUnlimited(), levelBefore + 20 * pDoc->m_iWindowLevelStep);
  for (std::size_t i = 0; i < slices.size(); ++i) EXPECT_NE(Pixels(*slices[i]), before[i]) << "slice " << i;

  // The grey pane's switches act on the current chain's conversion.
  CHistogramGrayView* pGrey = nullptr;
  for (QWidget* pWidget : QApplication::allWidgets())
    if (auto* p = dynamic_cast<CHistogramGrayView*>(CWnd::FromWidget(pWidget))) pGrey = p;
  ASSERT_NE(pGrey, nullptr);
  CDensityConversion& conversion = pChain->m_densityConversion;
  for (const UINT nID : {UINT(CHistogramGrayView::IDC_OVERFLOW), UINT(CHistogramGrayView::IDC_UNDERFLOW)}) {
    const bool bOverflow = conversion.bShowOverflow, bUnderflow = conversion.bShowUnderflow;
    pGrey->SendMessage(WM_COMMAND, static_cast<WPARAM>(nID | (BN_CLICKED << 16)), 0);
    EXPECT_NE(conversion.bShowOverflow != bOverflow, conversion.bShowUnderflow != bUnderflow) << nID;
    pGrey->SendMessage(WM_COMMAND, static_cast<WPARAM>(nID | (BN_CLICKED << 16)), 0);
  }
  // The 3D window's volume cutter commands have their handler in the window.
  for (const UINT nID : {33176u, 33351u, 33168u, 33352u, 33177u, 33353u}) {
    bool bHandled = false;
    pXYZ->m_pRavoWnd->OnCmdMsg(nID, CN_COMMAND, &bHandled);
    EXPECT_TRUE(bHandled) << nID;
  }

  // Maximum-intensity rendering: the right drag on the 3D pane.
  pDoc->SetXYZFilterSetKind(2, FALSE, TRUE);
  CImageFilters* pMip = pDoc->m_imageFilterCollection.Lookup(RAVO_MIPS_IMAGE_FILTERS);
  ASSERT_NE(pMip, nullptr);
  const std::wstring mipBefore = pMip->m_densityConversion.WriteXML();
  QWidget* p3D = pXYZ->m_pRavoWnd->GetWidget();
  const QPoint centre = p3D->rect().center();
  QTest::mousePress(p3D, Qt::RightButton, {}, centre);
  for (const QPoint step : {QPoint(20, -15), QPoint(40, -30), QPoint(60, -45)}) DragTo(p3D, centre + step, Qt::RightButton);
  QTest::mouseRelease(p3D, Qt::RightButton, {}, centre + QPoint(60, -45));
  PumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(pDoc->m_imageFilterCollection.GetCurrent(), pMip);
  EXPECT_NE(pMip->m_densityConversion.WriteXML(), mipBefore);
  EXPECT_EQ(pChain->m_densityConversion.GetWindowLevelUnlimited(), levelBefore + 20 * pDoc->m_iWindowLevelStep);

  // The document keeps the sculpt records the 3D window sculpts with.
  EXPECT_NE(dynamic_cast<CRavoCarverCollection*>(pDoc->m_pCarveList), nullptr);

  // The default implant holds the user's settings.
  const C3DObjectBase* pDefault = pDoc->GetToolTemplate(L"CImplantOverlay");
  ASSERT_NE(pDefault, nullptr);
  EXPECT_EQ(pDefault->GetPointColor(), 0x345678u);

  // The axial view's "Add Implant > Select...": the dialog's new implant is accepted.
  CAxialView* pAxial = ShowSlnrAxialView(*pFrame, *pDoc);
  ASSERT_NE(pAxial, nullptr);
  CAxialBitmapWnd* pAx = pAxial->GetWindow();
  const CRect image = pAx->GetImageRect();
  const CPoint at(image.left + image.Width() / 2, image.top + image.Height() / 2);
  CPoint screen = at;
  pAx->ClientToScreen(&screen);
  pAxial->m_ptContextMenu = screen;
  bool bDialogShown = false;
  QTimer::singleShot(0, [&] {
    if (auto* pDialog = dynamic_cast<CDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()))) {
      bDialogShown = true;
      pDialog->EndDialog(IDOK);
    }
  });
  ASSERT_TRUE(pAxial->OnCmdMsg(33642, CN_COMMAND, nullptr));
  EXPECT_TRUE(bDialogShown);
  ASSERT_EQ(pDoc->m_implants.GetObjects().size(), 1u);
  C3DObjectBase* pImplant = pDoc->m_implants.GetObjects().front();
  EXPECT_NE(pImplant->strVolumeState.find(L"InternalState"), std::wstring::npos);
  const std::string log = orvtest::ReadFile(orvtest::Narrow(CSmartLog_::GetFilePath(app.m_iLogChannel)));
  EXPECT_NE(log.find("KWEL_Call(LoadImplant)"), std::string::npos);

  // A click with the select tool on the implant's place picks it.
  ASSERT_TRUE(RunCommand(*pFrame, 32782));
  pDoc->SelectObject(nullptr);
  pAx->OnLButtonDown(MK_LBUTTON, at);
  pAx->OnLButtonUp(0, at);
  EXPECT_EQ(pDoc->GetActiveObject(), pImplant);
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  pDoc->SetModifiedFlag(FALSE);
  app.ExitInstance();
  ResetViewerGlobals();
}

// The next context menu, once it is up: the command's item of a sub-menu is chosen with the keys,
// or, for a gallery, the item of the value is clicked. `done` is set once the menu was handled.
void ChooseInNextPopup(UINT nID, std::optional<double> galleryValue, bool& done, int attempts = 200,
                       std::optional<std::size_t> swatch = std::nullopt) {
  QTimer::singleShot(10, [=, &done] {
    auto* pTop = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!pTop) {
      if (attempts > 0) ChooseInNextPopup(nID, galleryValue, done, attempts - 1, swatch);
      return;
    }
    for (QAction* pSubAction : pTop->actions()) {
      QMenu* pSub = pSubAction->menu();
      if (!pSub) continue;
      for (QAction* pAction : pSub->actions()) {
        if (pAction->data().toUInt() != nID) continue;
        if (swatch) {
          // A colour item: its pop-up's swatch.
          auto* pColours = dynamic_cast<CXTPColorPopup*>(pAction->menu());
          if (!pColours) break;
          done = true;
          pColours->GetSwatch(*swatch)->click();
          return;
        }
        if (galleryValue) {
          auto* pWidgetAction = qobject_cast<QWidgetAction*>(pAction);
          auto* pGallery = pWidgetAction ? dynamic_cast<CXTPControlGallery*>(pWidgetAction->defaultWidget()) : nullptr;
          if (!pGallery) break;
          CXTPControlGalleryItems* pItems = pGallery->GetItems();
          for (int i = 0; i < pItems->GetItemCount(); ++i)
            if (const auto* p = std::any_cast<double>(&pItems->GetItem(i)->GetPayload());
                p && std::fabs(*p - *galleryValue) < 1e-6) {
              done = true;
              QTest::mouseClick(pGallery, Qt::LeftButton, {}, pGallery->GetItemRect(i).center());
              return;
            }
          break;
        }
        pTop->setActiveAction(pSubAction);
        QCoreApplication::processEvents();
        pSub->setActiveAction(pAction);
        done = true;
        QTest::keyClick(pSub, Qt::Key_Return);
        return;
      }
    }
    ADD_FAILURE() << "no item of command " << nID;
    done = true;
    pTop->close();
  });
}

// The cross-section view of the SLNR layout, started as Voxa starts on the demo task with its saved
// state: a right click on section 3 opens menu 156, whose thickness gallery and "Custom..." dialog
// reach the next images and the menu's file; the registry's binning and naming reach the view's
// requests and the copied files.
TEST_F(SellanAppMainFrame, CrossSectionMenuOnTheDemoTaskReachesTheImagesAndTheMenuFile) {
  const demo::PhantomOptions options = UseDemoTaskAsDataFolder(0);
  demo::WriteDemoViewingState(plat::FromUtf8((m_dir / "task").string()), options);
  const fs::path menus = m_dir / "menus";
  fs::create_directories(menus / "CustomMenu");
  const wchar_t* kSettings = L"SOFTWARE\\Halvex\\Orvella\\Settings";
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kSettings, L"strCustomMenuFolder", plat::FromUtf8(menus.string()));
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kSettings, L"iBinningLow", 3);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Images\\CrossSections",
                             L"strNamingFormat", L"XS_%s_%d.bmp");
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& boxes = viewer.boxes;
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  ASSERT_TRUE(PumpUntil([&] { return LoadEnded(*pDoc); }));
  // The saved state from File > Data Sets: the SLNR layout on the demo arch.
  CXTPControlGallery* pDataSets = FindGallery(33618);
  ASSERT_NE(pDataSets, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pDataSets->GetItems()->GetItemCount() == 1; }));
  pDoc->SetModifiedFlag(FALSE);
  QTest::mouseClick(pDataSets, Qt::LeftButton, {}, pDataSets->GetItemRect(0).center());
  ASSERT_TRUE(PumpUntil([&] { return apptest::Loaded(*pDoc); }));
  CCrossSectionView* pView = nullptr;
  for (plat::ui::IDocumentView* p : pDoc->GetViews())
    if (auto* pCS = dynamic_cast<CCrossSectionView*>(p); pCS && pCS->m_strCurveKey == SLNR_CURVE_ID && !pView)
      pView = pCS;
  ASSERT_NE(pView, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pView->GetWindowCount() > 3 && !pDoc->isRenderingCrossSections; }));
  EXPECT_EQ(pView->GetSettings().iBinningLow, 3) << "the registry's binning reached the view";

  // Right-clicking section 3 in the select tool opens menu 156; its thickness gallery's 2.0 item
  // makes the next images 2 mm thick.
  pDoc->SetToolMode(1, 0);
  QWidget* pSection = pView->GetWindow(2)->GetWidget();
  ASSERT_NE(pSection, nullptr);
  // The first click of a right button may only arm the document's context menu.
  bool chosen = false;
  const auto rightClick = [&] {
    for (int i = 0; i < 2 && !chosen; ++i) {
      QTest::mouseClick(pSection, Qt::RightButton, {}, pSection->rect().center());
      QCoreApplication::processEvents();
    }
  };
  ChooseInNextPopup(33629, 2.0, chosen);
  rightClick();
  ASSERT_TRUE(PumpUntil([&] { return chosen; }));
  ASSERT_TRUE(PumpUntil([&] {
    return !pDoc->isRenderingCrossSections && pView->GetWindow(2) &&
           std::fabs(pView->GetWindow(2)->GetSlicePlane().fLayerThickness - 2.0f) < 1e-4f;
  }));
  EXPECT_NEAR(pDoc->GetCrossSectionImageData(SLNR_CURVE_ID)->GetThickness(), 2.0, 1e-9);

  // "Custom..." with "..." adds 1.7 to the menu: the document's menu and its file hold it.
  bool dialogRan = false;
  // Waits for the dialog (the menu before it may take a while under load), then edits the menu.
  std::function<void(int)> answerDialog = [&](int attempts) {
    auto* pDialog = dynamic_cast<CCustomDoubleDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
    if (!pDialog) {
      if (attempts > 0) QTimer::singleShot(10, [&answerDialog, attempts] { answerDialog(attempts - 1); });
      return;
    }
    QTimer::singleShot(0, [&] {
      auto* pEdit = dynamic_cast<CCMDoubleEditDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
      if (!pEdit) return;
      auto* line = static_cast<QLineEdit*>(pEdit->m_edit.GetWidget());
      line->setFocus();
      line->selectAll();
      QTest::keyClicks(line, "1.7");
      pEdit->m_list.GetToolbar().GetButton(XTP_IDC_LBOX_NEW)->Click();
      if (QLineEdit* editor = pEdit->m_list.GetEditor()) QTest::keyClick(editor, Qt::Key_Return);
      pEdit->m_ok.Click();
      dialogRan = true;
    });
    pDialog->m_editMenu.Click();
    pDialog->m_cancel.Click();
  };
  QTimer::singleShot(10, [&answerDialog] { answerDialog(2000); });
  pSection = pView->GetWindow(2)->GetWidget();
  chosen = false;
  ChooseInNextPopup(33630, std::nullopt, chosen);
  rightClick();
  ASSERT_TRUE(PumpUntil([&] { return chosen && dialogRan; }));
  const CCustomMenuDouble* pMenu = pDoc->GetNumberMenu(33629);
  ASSERT_NE(pMenu, nullptr);
  bool inMenu = false;
  for (int i = 0; i < pMenu->GetSize(); ++i) inMenu = inMenu || std::fabs(pMenu->GetAt(i).value - 1.7) < 1e-6;
  EXPECT_TRUE(inMenu);
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("xmllint"), "xmllint")) {
    std::string out;
    orvtest::RunCommand("xmllint --xpath 'count(//MenuItem[@value=\"1.7\"])' " +
                            orvtest::Quote(menus / "CustomMenu" / "Thickness_CrossSection.xml"),
                        &out);
    EXPECT_EQ(out.substr(0, 1), "1") << out;
  }

  // "More Colors..." of the curve's selection colour opens the kit's colour dialog.
  CCurveData* pCurve = pDoc->GetCurveData(SLNR_CURVE_ID);
  ASSERT_NE(pCurve, nullptr);
  pDoc->SelectObject(pCurve);
  bool colourChosen = false;
  QTimer::singleShot(50, [&] {
    auto* pDialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    if (!pDialog) return;
    pDialog->setCurrentColor(QColor(10, 20, 30));
    colourChosen = true;
    pDialog->accept();
  });
  CView* pAxial = nullptr;
  for (plat::ui::IDocumentView* p : pDoc->GetViews())
    if (auto* pView2 = dynamic_cast<CAxialView*>(p)) pAxial = pView2;
  ASSERT_NE(pAxial, nullptr);
  ASSERT_TRUE(pAxial->OnCmdMsg(26000, CN_COMMAND, nullptr));
  EXPECT_TRUE(colourChosen);
  EXPECT_EQ(pCurve->m_crCrossSectionSelection, RGB(10, 20, 30));

  // Copy Selected writes the sections' files under the registry's naming.
  ASSERT_TRUE(RunCommand(*pFrame, 33017) || pView->OnCmdMsg(33017, CN_COMMAND, nullptr));
  bool named = false;
  for (const auto& entry : fs::recursive_directory_iterator(m_dir / "temp"))
    named = named || entry.path().filename().string().rfind("XS_", 0) == 0;
  EXPECT_TRUE(named);

  // "Selection Color" in the section's menu opens the kit's colour pop-up; its red swatch becomes
  // the curve's selection colour.
  const std::size_t red = static_cast<std::size_t>(
      std::find(CXTPColorPopup::StandardColors().begin(), CXTPColorPopup::StandardColors().end(), RGB(255, 0, 0)) -
      CXTPColorPopup::StandardColors().begin());
  pDoc->SetToolMode(1, 0);
  pSection = pView->GetWindow(2)->GetWidget();
  chosen = false;
  ChooseInNextPopup(198, std::nullopt, chosen, 200, red);
  rightClick();
  ASSERT_TRUE(PumpUntil([&] { return chosen; }));
  EXPECT_TRUE(PumpUntil([&] { return pCurve->m_crCrossSectionSelection == RGB(255, 0, 0); }));

  // The wheel over a section scrolls the grid when its rows are higher than the view.
  ASSERT_NE(pCurve->m_iCrossSectionVersion, 1) << "the demo state shows the grid";
  // The layout starts without the cross-sections pane: its layout button shows it.
  CSellanFrame* pLayout = nullptr;
  for (QWidget* p = pView->GetWidget(); p && !pLayout; p = p->parentWidget())
    pLayout = dynamic_cast<CSellanFrame*>(CWnd::FromWidget(p));
  ASSERT_NE(pLayout, nullptr);
  // The main window at a set size, whatever the screen: narrow, so that the rows of sections are
  // higher than their view, and high enough for that view to show.
  QWidget* pMainWindow = pFrame->GetWidget();
  pMainWindow->setWindowState(Qt::WindowNoState);
  pMainWindow->resize(800, 1000);
  if (pLayout->IsViewHidden(CSellanFrame::VIEW_CROSS_SECTIONS)) {
    ASSERT_TRUE(pLayout->OnCmdMsg(CSellanFrame::ID_VIEW_CROSS_SECTIONS, CN_COMMAND, nullptr));
  }
  ASSERT_TRUE(PumpUntil([&] {
    return pView->GetWidget()->isVisible() && !pDoc->isRenderingCrossSections && pView->IsScrollBarShown(SB_VERT);
  }));
  CScrollBar* pBar = pView->GetScrollBarCtrl(SB_VERT);
  ASSERT_NE(pBar, nullptr);
  pBar->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderToMinimum);
  ASSERT_EQ(pView->GetScrollPos(SB_VERT), 0);
  const int topBefore = pView->GetWindow(pView->m_nColumns)->GetWidget()->y();
  QWidget* pImage = pView->GetWindow(0)->GetWidget();
  const QPoint inside(4, 4);
  QWheelEvent wheel(QPointF(inside), QPointF(pImage->mapToGlobal(inside)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(pImage, &wheel);
  EXPECT_GT(pView->GetScrollPos(SB_VERT), 0);
  EXPECT_EQ(pBar->GetScrollPos(), pView->GetScrollPos(SB_VERT)) << "the bar shows the scroll";
  EXPECT_EQ(pView->GetWindow(pView->m_nColumns)->GetWidget()->y(), topBefore - pView->GetScrollPos(SB_VERT));
  if (const char* dir = std::getenv("ORVELLA_DIALOG_PNG_DIR"))
    pView->GetWidget()->grab().save(QString::fromUtf8(dir) + QStringLiteral("/cross_sections_scrolled.png"));

  // Export with "Windows Bitmap" over a typed "scan.jpg": BMP files, checked by identify.
  const fs::path exported = m_dir / "exported";
  fs::create_directories(exported);
  {
    plat::ui::FileDialogRecorder dialogs;
    dialogs.Answer(plat::FromUtf8((exported / "scan.jpg").string()), 2);
    ASSERT_TRUE(pView->OnCmdMsg(33234, CN_COMMAND, nullptr));
    ASSERT_EQ(dialogs.Requests().size(), 1u);
  }
  const fs::path bmp = exported / ("scan_" + std::to_string(pCurve->m_iCurrentCrossSection + 1) + ".bmp");
  ASSERT_TRUE(fs::exists(bmp));
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("identify"), "identify")) {
    std::string format;
    EXPECT_EQ(orvtest::RunCommand("identify -format %m " + orvtest::Quote(bmp), &format), 0);
    EXPECT_EQ(format.substr(0, 3), "BMP");
  }

  // The print snapshot tool on a section: a print job with the section's picture.
  pDoc->SetToolMode(18, 0);
  QWidget* pFirst = pView->GetWindow(0)->GetWidget();
  QTest::mouseClick(pFirst, Qt::LeftButton, {}, pFirst->rect().center());
  bool printed = false;
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& entry : fs::recursive_directory_iterator(m_dir / "temp"))
      printed = printed || (entry.path().filename().string().rfind("CT_Z_", 0) == 0 &&
                            entry.path().parent_path().filename() == "StaticImages");
    return printed;
  }));
  pDoc->SetToolMode(1, 0);

  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  app.ExitInstance();
  ResetViewerGlobals();
}

// The next context menu's gallery of the command, once the menu is up: its item count is kept and
// its first item clicked (the menu closed when it has none). `done` is set once the menu was handled.
void ClickFirstGalleryItemInNextPopup(UINT nID, int& count, bool& done, int attempts = 200) {
  QTimer::singleShot(10, [=, &count, &done] {
    auto* pTop = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!pTop) {
      if (attempts > 0) ClickFirstGalleryItemInNextPopup(nID, count, done, attempts - 1);
      return;
    }
    done = true;
    for (QAction* pSubAction : pTop->actions())
      for (QAction* pAction : pSubAction->menu() ? pSubAction->menu()->actions() : QList<QAction*>()) {
        auto* pWidgetAction = qobject_cast<QWidgetAction*>(pAction);
        auto* pGallery = pWidgetAction ? dynamic_cast<CXTPControlGallery*>(pWidgetAction->defaultWidget()) : nullptr;
        if (!pGallery || pGallery->GetID() != nID) continue;
        count = pGallery->GetItems()->GetItemCount();
        if (count > 0) {
          pTop->setActiveAction(pSubAction);
          QCoreApplication::processEvents();
          if (const char* dir = std::getenv("ORVELLA_DIALOG_PNG_DIR"))
            pSubAction->menu()->grab().save(QString::fromUtf8(dir) + QStringLiteral("/implant_favourites_menu.png"));
          QTest::mouseClick(pGallery, Qt::LeftButton, {}, pGallery->GetItemRect(0).center());
          return;
        }
      }
    pTop->close();
  });
}

// The implant favourites of the axial view's menu, started as Voxa starts on the demo task: the
// implant dialog that adds a favourite posts the gallery update to the main window, which empties
// the gallery; the menu shown next lists the new favourite, and clicking it places that implant.
TEST_F(SellanAppMainFrame, FavouriteAddedInTheImplantDialogIsInTheNextAxialMenu) {
  UseDemoTaskAsDataFolder(0);
  const fs::path data = m_dir / "userdata";
  fs::create_directories(data);
  // The user's implant files in the test's folder, for this test only.
  struct DataHome {
    explicit DataHome(const fs::path& folder) {
      if (const char* p = ::getenv("XDG_DATA_HOME")) old = p;
      ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~DataHome() { old.empty() ? ::unsetenv("XDG_DATA_HOME") : ::setenv("XDG_DATA_HOME", old.c_str(), 1); }
    std::string old;
  } home(data);
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& boxes = viewer.boxes;
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  ASSERT_TRUE(PumpUntil([&] { return LoadEnded(*pDoc); }));
  CAxialView* pAxial = ShowSlnrAxialView(*pFrame, *pDoc);
  ASSERT_NE(pAxial, nullptr);
  pDoc->SetToolMode(1, 0);
  QWidget* pAxialWidget = pAxial->GetWindow()->GetWidget();
  ASSERT_NE(pAxialWidget, nullptr);
  // The first click of a right button may only arm the document's context menu.
  const auto rightClick = [&](const bool& handled) {
    for (int i = 0; i < 2 && !handled; ++i) {
      QTest::mouseClick(pAxialWidget, Qt::RightButton, {}, pAxialWidget->rect().center());
      QCoreApplication::processEvents();
    }
  };
  // No favourites yet: the gallery of the menu is empty.
  int count = -1;
  bool done = false;
  ClickFirstGalleryItemInNextPopup(33643, count, done);
  rightClick(done);
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  EXPECT_EQ(count, 0);

  // "Add Implant > Select...": the dialog's "+" adds its new implant to the database (Yes) and to
  // the favourites; the dialog is cancelled.
  bool bDialogShown = false;
  QTimer::singleShot(0, [&] {
    if (auto* pDialog = dynamic_cast<CDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()))) {
      bDialogShown = true;
      boxes.Answer(IDYES);
      pDialog->SendMessage(WM_COMMAND, static_cast<WPARAM>(1356 | (BN_CLICKED << 16)), 0);
      pDialog->EndDialog(IDCANCEL);
    }
  });
  ASSERT_TRUE(pAxial->OnCmdMsg(33642, CN_COMMAND, nullptr));
  ASSERT_TRUE(bDialogShown);
  EXPECT_TRUE(pDoc->m_implants.GetObjects().empty());
  const std::string favourites =
      orvtest::ReadFile(data / "Halvex" / "Orvella" / "Implants" / "QVXKFavouriteImplants.xml");
  ASSERT_NE(favourites.find("<Favourite>"), std::string::npos) << favourites;
  // The posted update reaches the frame, which empties the gallery.
  ASSERT_TRUE(PumpUntil([&] { return pFrame->GetGalleryItems(33643)->GetItemCount() == 0; }));
  PumpFor(std::chrono::milliseconds(100));

  // Shown again, the gallery lists the favourite; its click places that implant.
  count = -1;
  done = false;
  ClickFirstGalleryItemInNextPopup(33643, count, done);
  rightClick(done);
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  EXPECT_EQ(count, 1);
  CXTPControlGalleryItems* pItems = pFrame->GetGalleryItems(33643);
  ASSERT_EQ(pItems->GetItemCount(), 1);
  const auto* pUid = std::any_cast<std::wstring>(&pItems->GetItem(0)->GetPayload());
  ASSERT_NE(pUid, nullptr);
  EXPECT_NE(favourites.find(plat::ToUtf8(*pUid)), std::string::npos);
  ASSERT_TRUE(PumpUntil([&] { return pDoc->m_implants.GetObjects().size() == 1; }));
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  pDoc->SetModifiedFlag(FALSE);
  app.ExitInstance();
  ResetViewerGlobals();
}

// File > Print on the demo task's SLNR state: the template chosen in the dialog, the views' images
// written into a job folder that a newly started print application gets, as Image.xml lists them.
TEST_F(SellanAppMainFrame, PrintOnTheDemoTaskHandsTheViewsImagesToThePrintApplication) {
  ORVTEST_REQUIRE_PROGRAM("identify");
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  ORVTEST_REQUIRE_PROGRAM("iconv");
  const demo::PhantomOptions options = UseDemoTaskAsDataFolder(0);
  demo::WriteDemoViewingState(plat::FromUtf8((m_dir / "task").string()), options);
  const fs::path templates = m_dir / "templates";
  fs::create_directories(templates / "Crowns");
  std::ofstream(templates / "Crowns" / "Alpha.tpl") << "template";
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Varnel\\Settings", L"strTemplatesFolder",
                             plat::FromUtf8(templates.string()));
  const fs::path program = m_dir / "varnel.py", received = m_dir / "received.txt";
  std::ofstream(program) << "#!" << orvtest::kPython << "\nimport sys\nopen(" << orvtest::Quote(received)
                         << ", 'w').write(sys.argv[1])\n";
  fs::permissions(program, fs::perms::owner_all);
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\ZRK", L"Varnel", plat::FromUtf8(program.string()));

  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& boxes = viewer.boxes;
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  ASSERT_TRUE(PumpUntil([&] { return LoadEnded(*pDoc); }));
  CXTPControlGallery* pDataSets = FindGallery(33618);
  ASSERT_NE(pDataSets, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pDataSets->GetItems()->GetItemCount() == 1; }));
  pDoc->SetModifiedFlag(FALSE);
  QTest::mouseClick(pDataSets, Qt::LeftButton, {}, pDataSets->GetItemRect(0).center());
  ASSERT_TRUE(PumpUntil([&] { return apptest::Loaded(*pDoc); }));
  ASSERT_TRUE(PumpUntil([&] { return !pDoc->isRenderingCrossSections; }));
  PumpFor(std::chrono::milliseconds(300));

  // The template dialog: "Alpha" of the first category, OK.
  bool chosen = false;
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    for (QWidget* pWidget : QApplication::topLevelWidgets())
      if (auto* pDialog = dynamic_cast<CTemplateDialog*>(CWnd::FromWidget(pWidget));
          pDialog && pWidget->isVisible() && !chosen) {
        chosen = true;
        QTest::keyClicks(pDialog->GetTemplateNameEdit().GetWidget(), "Alpha");
        pDialog->GetOkButton().Click();
      }
  });
  chooser.start(50);
  // File > Print once the views can print (they cannot while cross-sections render). Printing asks
  // for a patient, which the host's load gives; the demo task has none.
  bool printed = false;
  ASSERT_TRUE(PumpUntil([&] {
    pDoc->m_patientInformation.strPatientID = L"DEMO";
    return printed = printed || RunCommand(*pFrame, 33089);
  }));
  chooser.stop();
  EXPECT_TRUE(chosen);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(received) && !orvtest::ReadFile(received).empty(); }));
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  const fs::path job(orvtest::ReadFile(received));
  EXPECT_EQ(job.filename(), "Varnel");
  EXPECT_EQ(orvtest::ReadFile(job / "Alpha.tpl"), "template");

  // Every image Image.xml names is in the job folder and is an image; the folder holds no other.
  std::string listed;
  ASSERT_EQ(orvtest::RunCommand("iconv -f CP932 -t UTF-8 " + orvtest::Quote(job / "Image.xml") +
                                    " | xmllint --xpath '//IMAGE/@path' - | sed 's/^ *path=\"\\(.*\\)\"$/\\1/'",
                                &listed),
            0)
      << listed;
  std::set<std::string> named;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    std::replace(line.begin(), line.end(), '\\', '/');
    named.insert(fs::path(line).filename().string());
    const fs::path file = fs::path(line).is_absolute() ? fs::path(line) : job / line;
    std::string out;
    EXPECT_EQ(orvtest::RunCommand("identify " + orvtest::Quote(file) + " 2>&1", &out), 0) << line << ": " << out;
  }
  EXPECT_GE(named.size(), 2u) << listed;
  std::set<std::string> onDisk;
  for (const auto& entry : fs::recursive_directory_iterator(job))
    if (entry.is_regular_file() && entry.path().extension() != ".xml" && entry.path().extension() != ".tpl")
      onDisk.insert(entry.path().filename().string());
  EXPECT_EQ(onDisk, named);
  app.ExitInstance();
  ResetViewerGlobals();
}

// The program started as Voxa starts on the demo task: the "Airway" page is the airway frame in
// its drawing layout with its views on the document; the draw-airway command through the frame's
// routing arms the airway tool; the frame's own commands answer through the same routing.
TEST_F(SellanAppMainFrame, AirwayTabIsTheAirwayFrameReachedThroughTheRouting) {
  UseDemoTaskAsDataFolder(demo::PhantomOptions().noise);
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  CSellanDoc* pDoc = viewer.pDoc;
  ASSERT_TRUE(PumpUntilLoaded(*pDoc));
  CAirwayFrame* pAirway = nullptr;
  int nAirwayViews = 0;
  for (plat::ui::IDocumentView* pView : pDoc->GetViews()) {
    if (!pAirway) pAirway = dynamic_cast<CAirwayFrame*>(pView);
    if (dynamic_cast<CAirwaySliceView*>(pView) || dynamic_cast<CAirwayColorScaleView*>(pView)) ++nAirwayViews;
  }
  ASSERT_NE(pAirway, nullptr) << "the tab view made the airway frame, not a stand-in";
  EXPECT_EQ(nAirwayViews, 6) << "two X views, Y, Z, the volume view and the legend";
  EXPECT_EQ(pAirway->GetPaneLayout(), 1);
  ASSERT_TRUE(pAirway->m_pZView && pAirway->m_pZView->m_pAirwayFrame == pAirway);
  ASSERT_TRUE(RunCommand(*viewer.pFrame, CMainTabView::ID_DRAW_AIRWAY));
  EXPECT_EQ(pDoc->GetToolMode(), 22) << "the airway tool";
  // The result layout as the document asks for it when a marking has finished.
  auto* pTabView = dynamic_cast<CMainTabView*>(viewer.pFrame->GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  pTabView->ShowAirwayResultLayout();
  EXPECT_EQ(pAirway->GetPaneLayout(), 2);
  EXPECT_TRUE(pAirway->GetLegend()->GetWidget()->isVisibleTo(pAirway->GetWidget()));
  viewer.app.ExitInstance();
  ResetViewerGlobals();
}

// The ids of a menu and its sub-menus.
void MenuIds(const CMenu& menu, std::set<UINT>& ids) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    if (const CMenu* pSub = menu.GetSubMenu(i))
      MenuIds(*pSub, ids);
    else if (menu.GetMenuItemID(i) != 0 && menu.GetMenuItemID(i) != 0xFFFFFFFFu)
      ids.insert(menu.GetMenuItemID(i));
  }
}

// Every item of the slice views' context menus (155 axial and TMJ, 156 cross-sections, 157
// panorama, 622 the mid-sagittal line) has a handler on its view's route or the frame's, or is
// one that no part of the viewer handles yet.
TEST_F(SellanAppMainFrame, EveryItemOfTheSliceViewsMenusHasAHandler) {
  const demo::PhantomOptions options = UseDemoTaskAsDataFolder(0);
  demo::WriteDemoViewingState(plat::FromUtf8((m_dir / "task").string()), options);
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  ASSERT_NE(pDoc, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return LoadEnded(*pDoc); }));
  const std::map<UINT, const char*> unhandled{
      {33647, "New...: removed from every menu before it is shown"},
      {198, "Selection Color: opens the kit's colour pop-up; its pick is the notification of selector 33040"},
      {218, "Current Cross Section Color: opens the kit's colour pop-up; its pick is the notification of 33041"},
  };
  const auto handled = [&](CCmdTarget* pView, UINT nID) {
    bool bHandled = false;
    if (pView->OnCmdMsg(nID, CN_COMMAND, &bHandled) && bHandled) return true;
    bHandled = false;
    return pFrame->OnCmdMsg(nID, CN_COMMAND, &bHandled) && bHandled;
  };
  const auto check = [&](const char* name, CCmdTarget* pView, std::initializer_list<UINT> menus) {
    ASSERT_NE(pView, nullptr) << name;
    std::set<UINT> ids;
    for (UINT nMenu : menus) MenuIds(*LoadSliceMenu(nMenu), ids);
    std::vector<UINT> missing;
    for (UINT nID : ids)
      if (!unhandled.count(nID) && !handled(pView, nID)) missing.push_back(nID);
    EXPECT_EQ(missing, std::vector<UINT>{}) << name;
  };
  const auto find = [&](auto* pNull) {
    using View = std::remove_pointer_t<decltype(pNull)>;
    View* pFound = nullptr;
    for (plat::ui::IDocumentView* p : pDoc->GetViews())
      if (auto* pView = dynamic_cast<View*>(p); pView && !pFound) pFound = pView;
    return pFound;
  };
  ASSERT_TRUE(PumpUntil([&] { return find(static_cast<CCrossSectionView*>(nullptr)) != nullptr; }));
  check("cross-sections", find(static_cast<CCrossSectionView*>(nullptr)), {IDR_CROSS_SECTION_CONTEXT_MENU});
  check("panorama", find(static_cast<CPanoramaView*>(nullptr)), {IDR_PANORAMA_CONTEXT_MENU, IDR_MID_SAGITTAL_LINE_MENU});
  check("axial", find(static_cast<CAxialView*>(nullptr)), {IDR_AXIAL_CONTEXT_MENU});
  // The TMJ layout's axial view answers the same menu on its own route.
  auto* pTabView = dynamic_cast<CMainTabView*>(pFrame->GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  pTabView->ShowLayout(CMainTabView::LAYOUT_TMJ);
  ASSERT_TRUE(PumpUntil([&] { return find(static_cast<CTMJAxialView*>(nullptr)) != nullptr; }));
  check("TMJ axial", find(static_cast<CTMJAxialView*>(nullptr)), {IDR_AXIAL_CONTEXT_MENU});
  app.ExitInstance();
  ResetViewerGlobals();
}

// Every command the user reaches (menu 487, the tool bars, accelerator table 128 and the items of
// the fixed galleries) has a handler on the frame's route in each layout, or is one of the commands
// no part of the viewer handles.
TEST_F(SellanAppMainFrame, EveryCommandOfMenuBarsKeysAndGalleriesHasAHandlerInEachLayout) {
  UseDemoTaskAsDataFolder(0);
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  ASSERT_TRUE(PumpUntil([&] { return LoadEnded(*pDoc); }));

  std::set<UINT> ids;
  for (const XTPMenuEntry& entry : MainFrameMenu())
    if (entry.nID) ids.insert(entry.nID);
  for (const MainFrameToolBar& bar : MainFrameToolBars())
    for (UINT nID : bar.commands)
      if (nID) ids.insert(nID);
  for (const MainFrameAccelerator& key : MainFrameAccelerators()) ids.insert(key.nID);
  // The controls of these commands (galleries, colour popups, the save button's drop-down) hold
  // the commands that run; their items are walked instead.
  const std::set<UINT> containers{2000, 33293, 33363, 33655, 33618, 198, 218, 297, 298, 368};
  for (UINT nGallery : {2000u, 33293u, 33363u, 33655u}) {
    CXTPControlGalleryItems* pItems = pFrame->GetGalleryItems(nGallery);
    ASSERT_NE(pItems, nullptr) << nGallery;
    for (int i = 0; i < pItems->GetItemCount(); ++i) ids.insert(pItems->GetItem(i)->GetID());
  }
  // Commands no window on the frame's route handles yet, with what handles them: a focused image
  // window, a view still to come, or nothing at all.
  const std::map<UINT, const char*> unhandled{
      {57643, "Undo: none"}, {57635, "Cut: none"}, {57637, "Paste: none"}, {592, "F2: none"},
      {32854, "Enter: none"}, {32852, "Delete: the focused image window; the annotation list"},
      {32845, "PageDown: the cross-section view"}, {32846, "PageUp: the cross-section view"},
      {33374, "Axial series: the XYZ view's export"}, {33378, "Axial series: the XYZ view's export"},
  };
  // The copy, selection and key steps of the cross-section views (and the slice views' copy): the
  // frame routes them to the focused one of those views, which the SLNR layouts show and the XYZ
  // layout does not; to none while a pane's widget holds the focus.
  const std::map<UINT, const char*> sliceLayoutsOnly{
      {57634, "Copy"}, {57642, "Select All"}, {32838, "Right"}, {32839, "Left"}, {32849, "Down"},
      {32850, "Up"}, {32836, "Home"}, {32837, "End"}, {32946, "Shift+Up"}, {32947, "Shift+Down"},
      {32948, "Shift+Right"}, {32949, "Shift+Left"}, {32950, "Shift+Home"}, {32951, "Shift+End"},
  };

  const auto handled = [&](UINT nID) {
    bool bHandled = false;
    pFrame->OnCmdMsg(nID, CN_COMMAND, &bHandled);
    return bHandled;
  };
  // The application answers the framework's New and Exit.
  for (const UINT nID : {ID_FILE_NEW, ID_APP_EXIT}) {
    bool bHandled = false;
    EXPECT_TRUE(app.OnCmdMsg(nID, CN_COMMAND, &bHandled) && bHandled) << nID;
  }
  // Every key of the accelerator table is a shortcut of its command's action (Ctrl+O: open).
  for (const MainFrameAccelerator& key : MainFrameAccelerators()) {
    const QAction* pAction = pFrame->FindCommand(key.nID);
    ASSERT_NE(pAction, nullptr) << key.nID;
    EXPECT_TRUE(pAction->shortcuts().contains(key.key)) << key.key.toString().toStdString();
  }
  for (const UINT nLayout : {33727u, 33728u, 33729u}) {
    ASSERT_TRUE(RunCommand(*pFrame, nLayout)) << nLayout;
    PumpFor(std::chrono::milliseconds(100));
    if (nLayout != 33727u) {
      CWnd* pPane = pFrame->GetPaneView(ID_PANE_TOOLS);
      ASSERT_NE(pPane, nullptr);
      pPane->SetFocus();
      PumpFor(std::chrono::milliseconds(50));
      if (pPane->GetWidget()->isActiveWindow()) {
        for (const auto& [nID, name] : sliceLayoutsOnly) EXPECT_FALSE(handled(nID)) << name << " with a pane focused";
      }
      CCrossSectionView* pSections = nullptr;
      for (plat::ui::IDocumentView* pView : pDoc->GetViews())
        if (auto* p = dynamic_cast<CCrossSectionView*>(pView); p && p->IsWindowVisible()) pSections = p;
      ASSERT_NE(pSections, nullptr);
      pSections->SetFocus();
      PumpFor(std::chrono::milliseconds(50));
    }
    std::vector<UINT> missing;
    // The XYZ view's invert and cut commands reach it in its own layout only.
    const std::set<UINT> xyzOnly{33144, 33145, 33168, 33176, 33177, 33351, 33352, 33353};
    for (UINT nID : ids)
      if (!containers.count(nID) && !unhandled.count(nID) && !(nLayout != 33727u && xyzOnly.count(nID)) &&
          !(nLayout == 33727u && sliceLayoutsOnly.count(nID)) && !(nLayout != 33727u && nID == 57634) &&
          !handled(nID))
        missing.push_back(nID);
    EXPECT_EQ(missing, std::vector<UINT>{}) << "layout command " << nLayout;
    if (nLayout != 33727u) {
      // Copy: the focused panorama's picture.
      for (plat::ui::IDocumentView* pView : pDoc->GetViews())
        if (auto* p = dynamic_cast<CPanoramaView*>(pView); p && p->IsWindowVisible()) p->SetFocus();
      PumpFor(std::chrono::milliseconds(50));
      EXPECT_TRUE(handled(57634)) << "Copy with the panorama focused";
    }
    for (const auto& [nID, name] : unhandled) EXPECT_FALSE(handled(nID)) << name << " has a handler now";
    if (nLayout == 33727u) {
      for (const auto& [nID, name] : sliceLayoutsOnly) EXPECT_FALSE(handled(nID)) << name << " in the XYZ layout";
    }
  }
  app.ExitInstance();
  ResetViewerGlobals();
}

// Without a data set Yes has nowhere to save: the changes stay and the caller does not go on.
TEST(SellanAppDocument, SaveModifiedAsksOnlyWhenModifiedAndOnlyNoGoesOnWithChanges) {
  orvtest::QtApp();
  orvtest::ScopedRegistry registry;
  const std::wstring question = L"Do you want to save the changes to the current data set?";
  struct Case {
    bool modified;
    int answer;  // 0: no box
    BOOL result;
    bool modifiedAfter;
  };
  for (const Case& c : {Case{false, 0, TRUE, false}, Case{true, IDCANCEL, FALSE, true}, Case{true, IDNO, TRUE, false},
                        Case{true, IDYES, FALSE, true}}) {
    plat::ui::MessageBoxRecorder boxes;
    if (c.answer) boxes.Expect(question, MB_ICONQUESTION, MB_YESNOCANCEL, c.answer);
    CSellanDoc doc;
    doc.SetModifiedFlag(c.modified ? TRUE : FALSE);
    EXPECT_EQ(doc.SaveModified(), c.result) << c.answer;
    EXPECT_EQ(doc.IsModified() != FALSE, c.modifiedAfter) << c.answer;
    EXPECT_EQ(boxes.Boxes().size(), c.answer ? 1u : 0u);
    EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
    EXPECT_FALSE(fs::exists("DVStatus.xml")) << "a state file in the working folder";
  }
}

// The XYZ tab of the started program: a wheel notch over the Z window steps the Z slice, a drag of
// the Z window's vertical line moves the X slice (and the Y window's line with it), both through
// the windows' mouse handlers and the view's navigation messages.
TEST_F(SellanAppMainFrame, XYZSlicesFollowTheWheelAndALineDrag) {
  UseDemoTaskAsDataFolder(demo::PhantomOptions().noise);
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& app = viewer.app;
  auto& pDoc = viewer.pDoc;
  ASSERT_TRUE(PumpUntil([&] { return LoadEnded(*pDoc); }));
  CXYZView* pXYZ = XYZViewWithSliceImages(*pDoc);
  ASSERT_NE(pXYZ, nullptr);
  PumpFor(std::chrono::milliseconds(300));
  const auto frame = [&] {
    C3DVectorD p;
    ToAttitudeCoordinates(pDoc->GetAttitude(1).v3dpoi, p, pDoc->GetAttitude(1));
    return p;
  };
  const C3DVectorD start = frame();

  QWidget* pZ = pXYZ->m_pWndZ->GetWidget();
  ASSERT_NE(pXYZ->m_pWndZ->m_iStep, 0);
  const QPoint inside = pZ->rect().center() + QPoint(17, 23);
  QWheelEvent wheel(QPointF(inside), QPointF(pZ->mapToGlobal(inside)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(pZ, &wheel);
  // The step lands once the view has handled its message (later on a busy machine).
  ASSERT_TRUE(PumpUntil([&] { return std::fabs(frame().z - start.z) > 0.5; }));
  const C3DVectorD stepped = frame();
  EXPECT_NEAR(std::fabs(stepped.z - start.z), std::fabs(static_cast<double>(pXYZ->m_pWndZ->m_iStep)), 1e-6);
  EXPECT_NEAR(stepped.x, start.x, 1e-6);

  // The vertical line, away from the crossing, dragged 40 pixels to the right at once, while
  // the Z window's picture of the stepped slice may still be on its way: the drag keeps the step.
  const CPoint crossing = pXYZ->m_pWndZ->GetCursorClientPoint();
  const QPoint press(crossing.x, crossing.y + 40);
  const double yLineBefore = pXYZ->m_pWndY->GetLinePositions().first;
  // As from the mouse, the program handles what each step posts before the next one comes.
  QTest::mousePress(pZ, Qt::LeftButton, {}, press);
  for (int dx : {10, 20, 30, 40}) {
    DragTo(pZ, press + QPoint(dx, 0), Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(pZ, Qt::LeftButton, {}, press + QPoint(40, 0));
  ASSERT_TRUE(PumpUntil([&] { return std::fabs(frame().x - stepped.x) > 1.0; }));
  // Once the Z window shows the slice through the point, nothing moves the step back.
  const auto zSliceThroughThePoint = [&] {
    const C3DSlicePlane& plane = pXYZ->m_pWndZ->m_slicePlane;
    const C3DVectorD off = pDoc->GetAttitude(1).v3dpoi - plane.vectCenter;
    return std::fabs(plane.vectNormal.Normalized().Dot(off)) < 0.5;
  };
  ASSERT_TRUE(PumpUntil(zSliceThroughThePoint));
  const C3DVectorD dragged = frame();
  EXPECT_NEAR(dragged.z, stepped.z, 1e-6);
  EXPECT_GT(std::fabs(pXYZ->m_pWndY->GetLinePositions().first - yLineBefore), 0.5);
  app.ExitInstance();
}

}  // namespace

namespace {

template <class T>
T* FindDocumentView(CSellanDoc& doc) {
  for (plat::ui::IDocumentView* p : doc.GetViews())
    if (auto* pView = dynamic_cast<T*>(p)) return pView;
  return nullptr;
}

}  // namespace

// The program's data browser, file pane and storage dialog on the demo task, started as Voxa
// starts: the tree lists the task's volume with its saved state, a double click on that state
// loads it; the file pane allows saving only (stand-alone); the SLNR frame's "Select..." to disk
// opens the storage dialog.
TEST_F(SellanAppMainFrame, DataTreeFilePaneAndStorageDialogOnTheDemoTask) {
  const demo::PhantomOptions options = UseDemoTaskAsDataFolder(0);
  demo::WriteDemoViewingState(plat::FromUtf8((m_dir / "task").string()), options);
  StartedViewer viewer;
  ASSERT_TRUE(viewer.started);
  ASSERT_NE(viewer.pDoc, nullptr);
  auto& app = viewer.app;
  auto& pFrame = viewer.pFrame;
  auto& pDoc = viewer.pDoc;
  ASSERT_TRUE(PumpUntil([&] { return LoadEnded(*pDoc); }));

  auto* pData = FindDocumentView<CDataView>(*pDoc);
  ASSERT_NE(pData, nullptr) << "the Data page makes the browser by name";
  CTreeCtrl& tree = pData->GetTreeCtrl();
  HTREEITEM hVolume = tree.GetRootItem();
  ASSERT_NE(hVolume, nullptr);
  EXPECT_EQ(tree.GetItemText(hVolume), L"0");
  HTREEITEM hNew = tree.GetChildItem(hVolume);
  ASSERT_NE(hNew, nullptr);
  EXPECT_EQ(tree.GetItemText(hNew), L"<Create a new data set>");
  HTREEITEM hDate = tree.GetNextSiblingItem(hNew);
  ASSERT_NE(hDate, nullptr);
  HTREEITEM hState = tree.GetChildItem(hDate);
  ASSERT_NE(hState, nullptr) << "the demo's saved state";

  // The Data page shown, a double click on the saved state loads it.
  auto* pBar = static_cast<CXTPShortcutBar*>(pFrame->GetShortcutBar());
  ASSERT_NE(pBar, nullptr);
  pBar->SelectItem(pBar->FindItem(431));
  QApplication::processEvents();
  pDoc->SetModifiedFlag(FALSE);
  tree.GetTree()->scrollToItem(hState);
  const QRect rect = tree.GetTree()->visualItemRect(hState);
  ASSERT_FALSE(rect.isEmpty());
  // A double click: the first click, then the second press that Qt reports as the double click.
  QTest::mouseClick(tree.GetTree()->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(tree.GetTree()->viewport(), Qt::LeftButton, {}, rect.center());
  std::map<std::wstring, CDatasetInfo> selected;
  pData->GetSelectedItemMap(selected, FALSE);
  ASSERT_EQ(selected.size(), 1u);
  ASSERT_EQ(selected.begin()->second.statusIDs.size(), 1u);
  const std::wstring strState = selected.begin()->second.statusIDs[0];
  EXPECT_TRUE(PumpUntil([&] {
    return apptest::Loaded(*pDoc) && pDoc->GetCurrentStatusUID() == strState;
  })) << "the clicked state is applied: " << plat::ToUtf8(pDoc->GetCurrentStatusUID());
  auto* pTabView = dynamic_cast<CMainTabView*>(pFrame->GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  pTabView->ShowLayout(CMainTabView::LAYOUT_SLNR);

  auto* pFiles = FindDocumentView<CFileView>(*pDoc);
  ASSERT_NE(pFiles, nullptr) << "the Main page makes the file pane by name";
  pDoc->UpdateAllViews(nullptr, 0x8000, nullptr);
  EXPECT_TRUE(pFiles->m_btnSave.IsWindowEnabled());
  for (CXTPButton* pButton : {&pFiles->m_btnDicomSave, &pFiles->m_btnDicomStore, &pFiles->m_btnReslice,
                              &pFiles->m_btnExport})
    EXPECT_FALSE(pButton->IsWindowEnabled()) << pButton->GetDlgCtrlID();

  auto* pSellan = FindDocumentView<CSellanFrame>(*pDoc);
  ASSERT_NE(pSellan, nullptr);
  bool bShown = false;
  QTimer::singleShot(0, [&] {
    auto* pDialog = dynamic_cast<CSLNRDicomStorageDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
    bShown = pDialog != nullptr;
    if (pDialog) pDialog->EndDialog(IDCANCEL);
  });
  pSellan->OnCmdMsg(33384, CN_COMMAND, nullptr);
  EXPECT_TRUE(bShown) << "the program gave the frame its storage dialog";
  app.ExitInstance();
  ResetViewerGlobals();
}
