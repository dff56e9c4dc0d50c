// The XYZ view, the airway windows and the presets pane as a user meets them: Voxa started as it
// starts on the demo task, real mouse and wheel events, the event loop run, and the windows' pictures
// grabbed as they stand.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QListWidget>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/FileDialog.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/app/tests/ValueLabelDrag.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/hostlink/NexaInterface.h"
#include "viewer/hostlink/tests/HostScriptChild.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/panels/AnnotationReportView.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/FilterPresetsView.h"
#include "viewer/panels/FiltersView.h"
#include "viewer/panels/HistogramWnd.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/windows/ResourceCursors.h"
#include "viewer/xyz/XYZView.h"

namespace xyz_on_screen {

namespace fs = std::filesystem;
using apptest::PumpFor;
using apptest::Shown;
using apptest::PopupChoice;
using apptest::PumpUntil;
using apptest::RendersIn;
using apptest::ChangedChannelPixels;
using apptest::StartedViewer;

// A move with the buttons held, as the window system sends it while the user drags.
void DragTo(QWidget* pWidget, QPoint point, Qt::MouseButtons buttons) {
  QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(pWidget->mapToGlobal(point)), Qt::NoButton, buttons,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &move);
}

QPoint Q(CPoint p) { return QPoint(p.x, p.y); }

// A point of the window's image a quarter in from its top-left corner, or the next quarter that
// lies off the line cursors (a press there is no line drag).
CPoint OffTheLines(CPosBitmapWnd& wnd) {
  const CRect image = wnd.GetImageRect();
  for (const auto& [fx, fy] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 3}, std::pair{3, 3}}) {
    const CPoint p(image.left + image.Width() * fx / 4, image.top + image.Height() * fy / 4);
    if (wnd.HitTestLineCursors(p) == 0) return p;
  }
  return CPoint(image.left + 2, image.top + 2);
}

class XYZOnScreen : public apptest::ProgramTest {
 protected:
  XYZOnScreen() : ProgramTest("xyzonscreen") {}
  void SetUp() override {
    demo::PhantomOptions options;
    options.nx = 40, options.ny = 36, options.nz = 30, options.voxel = 0.5;
    UseFolder({.pTask = &options, .bSystemLog = true});
  }
  // A length drawn with the length tool (chosen first unless it is the tool already) from one
  // point of the window to another: a press and release at each end, the second pair the first
  // half of the double click that ends it.
  bool DrawLength(CPosBitmapWnd& wnd, QPoint a, QPoint b) {
    if (Doc().GetToolMode() != 3 && (!RunCommand(32791) || Doc().GetToolMode() != 3)) return false;
    QWidget* pWidget = wnd.GetWidget();
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
    QTest::mouseMove(pWidget, (a + b) / 2);
    QTest::mouseMove(pWidget, b);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
    QTest::mouseDClick(pWidget, Qt::LeftButton, {}, b);
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, b);
    return true;
  }
  CMainTabView* Tabs() { return dynamic_cast<CMainTabView*>(Frame().GetActiveView()); }
  // The XYZ tab's view once its four windows show images (and the events after them have run).
  CXYZView* XYZViewWithImages() {
    CXYZView* pXYZ = View<CXYZView>();
    if (!pXYZ) return nullptr;
    const bool bShown = PumpUntil([&] {
      return pXYZ->m_pWndZ && pXYZ->m_pWndY && pXYZ->m_pWndX && pXYZ->m_pRavoWnd && pXYZ->m_pWndZ->HasImage() &&
             pXYZ->m_pWndY->HasImage() && pXYZ->m_pWndX->HasImage() && pXYZ->m_pRavoWnd->m_a2dRGBImage.XLen() > 0;
    });
    if (!bShown) return nullptr;
    PumpFor(std::chrono::milliseconds(300));
    return pXYZ;
  }
  // A pane brought forward by a click on its tab, as the user does; the texts of all the tabs.
  std::string ClickPaneTab(const QString& text) {
    std::string tabs;
    for (QTabBar* pBar : Frame().GetWidget()->findChildren<QTabBar*>())
      for (int i = 0; i < pBar->count(); ++i) {
        tabs += pBar->tabText(i).toStdString() + ";";
        if (pBar->tabText(i) == text) QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->tabRect(i).center());
      }
    PumpFor(std::chrono::milliseconds(300));
    return tabs;
  }
  // The presets pane brought forward by its tab, as the user does, once its list shows its items.
  CFilterPresetsView* ShowPresetsPane() {
    const std::string tabs = ClickPaneTab(QStringLiteral("Presets"));
    CFilterPresetsView* pPresets = View<CFilterPresetsView>();
    EXPECT_NE(pPresets, nullptr) << tabs;
    QListWidget* pList = pPresets ? pPresets->GetListCtrl().GetListWidget() : nullptr;
    if (!pList || !PumpUntil([&] { return pList->count() >= 2; }, std::chrono::seconds(30))) return nullptr;
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(pList->isVisible());
    return pList->isVisible() ? pPresets : nullptr;
  }

};

// Maximum-intensity rendering chosen on the layout panel's menu: wheel notches on the grey pane's
// histogram move the rendering's window, and the 3D pane shows a new picture.
TEST_F(XYZOnScreen, MipWheelOnTheHistogramChangesThe3DPane) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  // The layout panel's rendering button and "Maximum Intensity Projection" from its menu.
  CXYZLayoutView* pLayout = View<CXYZLayoutView>();
  ASSERT_NE(pLayout, nullptr);
  PopupChoice mip(33321);
  QTest::mouseClick(pLayout->m_btnRavo.GetButton(), Qt::LeftButton, {}, QPoint(4, 4));
  PumpFor(std::chrono::milliseconds(100));
  ASSERT_TRUE(mip.Done());
  CImageFilters* pMip = Doc().m_imageFilterCollection.Lookup(RAVO_MIPS_IMAGE_FILTERS);
  ASSERT_NE(pMip, nullptr);
  ASSERT_EQ(Doc().m_imageFilterCollection.GetCurrent(), pMip);
  // The maximum-intensity picture has come.
  PumpFor(std::chrono::milliseconds(300));
  ASSERT_TRUE(PumpUntil([&] { return Doc().m_bRavoImageArrived != FALSE; }));
  PumpFor(std::chrono::milliseconds(500));
  const QImage before = Shown(*pXYZ->m_pRavoWnd);

  CHistogramWnd* pHistogram = nullptr;
  for (QWidget* pWidget : QApplication::allWidgets())
    if (auto* p = dynamic_cast<CHistogramWnd*>(CWnd::FromWidget(pWidget)); p && p->m_iEditMode == CHistogramWnd::kEditDensity)
      pHistogram = p;
  ASSERT_NE(pHistogram, nullptr);
  const int levelBefore = pMip->m_densityConversion.GetWindowLevelUnlimited();
  QWidget* pWidget = pHistogram->GetWidget();
  const QPoint inside = pWidget->rect().center();
  for (int k = 0; k < 40; ++k) {
    QWheelEvent wheel(QPointF(inside), QPointF(pWidget->mapToGlobal(inside)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pWidget, &wheel);
    QCoreApplication::processEvents();
  }
  EXPECT_NE(pMip->m_densityConversion.GetWindowLevelUnlimited(), levelBefore);
  const bool bChanged = PumpUntil([&] { return ChangedChannelPixels(Shown(*pXYZ->m_pRavoWnd), before) > 0; },
                                  std::chrono::seconds(20));
  EXPECT_TRUE(bChanged) << "the 3D pane still shows the picture of the old window";
}

// The snapshot tool on the X slice: its file holds the X window's picture, not the 3D window's.
TEST_F(XYZOnScreen, SnapshotOfTheXSliceSavesTheXWindow) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  plat::ui::FileDialogRecorder files;
  const fs::path saved = m_dir / "xslice.bmp";
  files.Answer(plat::FromUtf8(saved.string()), 2);
  ASSERT_TRUE(RunCommand(33660)) << "the snapshot tool";
  ASSERT_EQ(Doc().GetToolMode(), 16);
  CPosBitmapWnd* pX = pXYZ->m_pWndX;
  QTest::mouseClick(pX->GetWidget(), Qt::LeftButton, {}, Q(OffTheLines(*pX)));
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(saved); }, std::chrono::seconds(20)));
  ASSERT_EQ(files.Requests().size(), 1u);
  EXPECT_EQ(files.Requests().front().fileName.rfind(L"XSlice_", 0), 0u) << plat::ToUtf8(files.Requests().front().fileName);

  // The file is the X window's picture at its own size: its display image, pixel for pixel, but
  // where the window draws its rulers and marks (a fifth of this small picture).
  const QImage file = QImage(QString::fromStdString(saved.string())).convertToFormat(QImage::Format_RGB32);
  Save(file, "x_snapshot.png");
  Save(Shown(*pX), "x_window.png");
  const CArray2D<RGBQUAD>& image = pX->m_a2dRGBImage;
  ASSERT_EQ(file.width(), image.XLen());
  ASSERT_EQ(file.height(), image.YLen());
  int same = 0;
  for (int y = 0; y < file.height(); ++y)
    for (int x = 0; x < file.width(); ++x) {
      const RGBQUAD q = image(x, file.height() - 1 - y);
      same += file.pixel(x, y) == qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue) ? 1 : 0;
    }
  EXPECT_GT(same, file.width() * file.height() * 7 / 10) << same << " of " << file.width() * file.height();
}

// The print snapshot tool on the X slice: the print job holds the X slice's picture.
TEST_F(XYZOnScreen, PrintSnapshotOfTheXSliceHoldsTheXSlice) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  CPosBitmapWnd* pX = pXYZ->m_pWndX;
  // Stand-alone the snapshot gallery offers only the image snapshot: the print tool as the host's
  // database would let the gallery choose it.
  Doc().SetToolMode(18, 0);
  QTest::mouseClick(pX->GetWidget(), Qt::LeftButton, {}, Q(OffTheLines(*pX)));
  fs::path job;
  const auto findJob = [&] {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_dir / "temp", ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
      if (it->path().filename().string().rfind("CT_X_", 0) == 0 && it->path().extension() == ".bmp") job = it->path();
    return !job.empty();
  };
  ASSERT_TRUE(PumpUntil(findJob, std::chrono::seconds(10))) << "no print job of the X slice";
  const QImage printed(QString::fromStdString(job.string()));
  const CSize size = pX->GetOriginalImageSize();
  EXPECT_EQ(printed.width(), size.cx);
  EXPECT_EQ(printed.height(), size.cy);
}

// The data elements of a DICOM file (explicit VR little endian, no sequences) by tag, group << 16 |
// element: texts without their padding, numbers and pixels as their bytes; empty when the file is
// not one.
std::map<std::uint32_t, std::string> DicomElements(const fs::path& path) {
  const std::string bytes = orvtest::ReadFile(path.string());
  std::map<std::uint32_t, std::string> elements;
  if (bytes.size() < 132 || bytes.compare(128, 4, "DICM") != 0) return elements;
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  for (std::size_t at = 132; at + 8 <= bytes.size();) {
    const std::uint32_t tag = u16(at) << 16 | u16(at + 2);
    const std::string vr = bytes.substr(at + 4, 2);
    std::size_t length = u16(at + 6), start = at + 8;
    if (vr == "OB" || vr == "OW" || vr == "UN" || vr == "UT" || vr == "SQ") {
      if (at + 12 > bytes.size()) return {};
      length = u16(at + 8) | static_cast<std::size_t>(u16(at + 10)) << 16;
      start = at + 12;
    }
    if (start + length > bytes.size()) return {};
    std::string value = bytes.substr(start, length);
    if (vr != "OB" && vr != "OW" && vr != "US" && vr != "UL")
      while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.pop_back();
    elements[tag] = value;
    at = start + length;
  }
  return elements;
}

int DicomUs(const std::map<std::uint32_t, std::string>& elements, std::uint32_t tag) {
  const auto it = elements.find(tag);
  if (it == elements.end() || it->second.size() != 2) return -1;
  return static_cast<unsigned char>(it->second[0]) | static_cast<unsigned char>(it->second[1]) << 8;
}

// The DICOM snapshot tool, chosen in the snapshot gallery while the host's database is there: a
// click on the X slice stores the X window's picture in the host's database for the host's patient
// and CT task; with Shift the whole layout, as a series of its own in the same study.
TEST_F(XYZOnScreen, DicomSnapshotsOfTheXSliceArriveInTheHostsDatabase) {
  ORVTEST_REQUIRE_PYTHON("ctypes, mmap, struct, socket, uuid");
  // This test's own runtime folder: the busy event and the lock files are this run's.
  fs::create_directories(m_dir / "runtime");
  fs::permissions(m_dir / "runtime", fs::perms::owner_all);
  orvtest::ScopedEnv runtime("XDG_RUNTIME_DIR", (m_dir / "runtime").c_str());
  const std::string script =
      (fs::path(ORVELLA_TEST_DATA) / ".." / ".." / ".." / "hostlink" / "tests" / "host" / "kwel_host.py")
          .lexically_normal()
          .string();
  const fs::path database = m_dir / "database";
  orvtest::CHostScriptChild host(
      script, {"database", (m_dir / "task").string(), database.string(), "P-1207", "T-dicom", "2"}, 240000);
  const std::string ports = host.NextLine();
  ASSERT_EQ(ports.rfind("PORTS ", 0), 0u) << host.Output();
  std::string eventPort, objectPort;
  std::istringstream(ports.substr(6)) >> eventPort >> objectPort;

  ASSERT_TRUE(Start());
  // The link opened to the host as the program opens it with both switches.
  auto pLink = std::make_unique<CNexaInterface>(
      &Doc(), std::vector<std::wstring>{L"Voxa", L"-ObjectPort:" + plat::FromUtf8(objectPort),
                                        L"-UserPort:" + plat::FromUtf8(eventPort)});
  CNexaInterface* pNexa = pLink.get();
  Doc().SetHostLink(std::move(pLink));
  ASSERT_TRUE(pNexa->InitializeKwelInterface(&Doc()));
  ASSERT_EQ(host.NextLine(), "LOADED") << host.Output();
  ASSERT_TRUE(PumpUntil([&] {
    return Doc().m_szCTTaskID == L"T-dicom" && apptest::Loaded(Doc());
  }));
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(RunCommand(33661)) << "the DICOM snapshot in the gallery";
  ASSERT_EQ(Doc().GetToolMode(), 17);

  // The X window's picture, grey, at its own size: the window's display image, pixel for pixel, but
  // where the window draws its rulers and marks.
  CPosBitmapWnd* pX = pXYZ->m_pWndX;
  QTest::mouseClick(pX->GetWidget(), Qt::LeftButton, {}, Q(OffTheLines(*pX)));
  const std::string first = host.NextLine();
  ASSERT_EQ(first.rfind("STORED ", 0), 0u) << host.Output();
  const auto slice = DicomElements(first.substr(7));
  ASSERT_FALSE(slice.empty()) << first;
  EXPECT_EQ(fs::path(first.substr(7)).parent_path(), database / "P-1207" / "T-dicom");
  EXPECT_EQ(slice.at(0x00100020), "P-1207");
  EXPECT_EQ(slice.at(0x00200010), "T-dicom");
  EXPECT_EQ(slice.at(0x0008103E), "CT_X");
  EXPECT_EQ(slice.at(0x00280004), "MONOCHROME2");
  EXPECT_EQ(DicomUs(slice, 0x00280100), 8);
  const CArray2D<RGBQUAD>& image = pX->m_a2dRGBImage;
  const int width = DicomUs(slice, 0x00280011), height = DicomUs(slice, 0x00280010);
  ASSERT_EQ(width, image.XLen());
  ASSERT_EQ(height, image.YLen());
  const std::string& pixels = slice.at(0x7FE00010);
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height);
  // Grey pixels keep their level (within the rounding of the weights); upside down they do not.
  int same = 0, mirrored = 0, darkest = 255, brightest = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int stored = static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]);
      darkest = std::min(darkest, stored), brightest = std::max(brightest, stored);
      same += std::abs(stored - image(x, height - 1 - y).rgbGreen) <= 1 ? 1 : 0;
      mirrored += std::abs(stored - image(x, y).rgbGreen) <= 1 ? 1 : 0;
    }
  EXPECT_GT(brightest - darkest, 100) << "the stored slice is flat";
  EXPECT_GT(same, width * height * 7 / 10) << same << " of " << width * height;
  EXPECT_LT(mirrored, same - width * height / 10) << mirrored << " upside down, " << same << " upright";

  // With Shift the composite of the layout: its quadrants hold the windows at their own sizes.
  QTest::mouseClick(pX->GetWidget(), Qt::LeftButton, Qt::ShiftModifier, Q(OffTheLines(*pX)));
  const std::string second = host.NextLine();
  ASSERT_EQ(second.rfind("STORED ", 0), 0u) << host.Output();
  const auto layout = DicomElements(second.substr(7));
  ASSERT_FALSE(layout.empty()) << second;
  EXPECT_EQ(layout.at(0x00100020), "P-1207");
  EXPECT_EQ(layout.at(0x0008103E), "CT_OTHER");
  EXPECT_EQ(layout.at(0x0020000D), slice.at(0x0020000D)) << "the study of the CT task";
  EXPECT_NE(layout.at(0x0020000E), slice.at(0x0020000E)) << "a series of its own";
  const CSize sizeZ = pXYZ->m_pWndZ->GetOriginalImageSize(), sizeY = pXYZ->m_pWndY->GetOriginalImageSize(),
              sizeRavo = pXYZ->m_pRavoWnd->GetOriginalImageSize();
  EXPECT_EQ(DicomUs(layout, 0x00280011), sizeRavo.cx + sizeZ.cx);
  EXPECT_EQ(DicomUs(layout, 0x00280010), sizeY.cy + sizeZ.cy);
  EXPECT_EQ(host.Wait(), 0) << host.Output();
  Doc().SetModifiedFlag(FALSE);
  m_pVoxa->app.ExitInstance();
  m_pVoxa.reset();
}

// The layout panel's Contrast mode on the Airway tab: a left drag in an airway window moves the
// window/level of its images instead of turning the slice.
TEST_F(XYZOnScreen, ContrastMouseModeActsInAnAirwayWindow) {
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"bEnableContrastTool", 1);
  ASSERT_TRUE(Start());
  ASSERT_NE(XYZViewWithImages(), nullptr);
  ASSERT_NE(Tabs(), nullptr);
  Tabs()->ShowLayout(CMainTabView::LAYOUT_AIRWAY);
  CAirwaySliceView* pAirway = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (plat::ui::IDocumentView* pView : Doc().GetViews())
      if (auto* p = dynamic_cast<CAirwaySliceView*>(pView);
          p && p->GetOwnWindow() && p->GetOwnWindow()->IsWindowVisible() && p->GetOwnWindow()->HasImage())
        pAirway = p;
    return pAirway != nullptr;
  }));
  PumpFor(std::chrono::milliseconds(500));
  CXYZLayoutView* pLayout = View<CXYZLayoutView>();
  ASSERT_NE(pLayout, nullptr);
  Doc().UpdateAllViews(nullptr, 0x8000, nullptr);
  ASSERT_TRUE(pLayout->m_btnContrast.GetButton()->isEnabled());
  QTest::mouseClick(pLayout->m_btnContrast.GetButton(), Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_EQ(Doc().m_xyzImageData.GetLayoutMode(), 1);

  CPosBitmapWnd* pWnd = pAirway->GetOwnWindow();
  const QImage before = Shown(*pWnd);
  const CAttitude attitude = Doc().GetAttitude(7);
  const CPoint press = OffTheLines(*pWnd);
  QWidget* pWidget = pWnd->GetWidget();
  QTest::mousePress(pWidget, Qt::LeftButton, {}, Q(press));
  CImageFilters* pChain = Doc().m_imageFilterCollection.GetCurrent();
  ASSERT_NE(pChain, nullptr);
  const int width = pChain->m_densityConversion.GetWindowWidth();
  const int level = pChain->m_densityConversion.GetWindowLevelUnlimited();
  for (int step = 1; step <= 6; ++step) {
    DragTo(pWidget, Q(press) + QPoint(10 * step, 8 * step), Qt::LeftButton);
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, Q(press) + QPoint(60, 48));
  PumpFor(std::chrono::milliseconds(500));
  EXPECT_TRUE(pChain->m_densityConversion.GetWindowWidth() != width ||
              pChain->m_densityConversion.GetWindowLevelUnlimited() != level)
      << "the drag left the window/level as it was";
  EXPECT_TRUE(CAttitude::IsEqual(attitude, Doc().GetAttitude(7))) << "the drag turned the slice";
  EXPECT_GT(ChangedChannelPixels(Shown(*pWnd), before), 0);
}

// "Diameter [mm]" of the XYZ settings' volume margin typed into the settings pane: the 3D pane's
// picture is clipped to the upright cylinder of the volume's width less the margin on either side.
TEST_F(XYZOnScreen, VolumeMarginDiameterClipsThe3DPicture) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return Doc().m_bRavoImageArrived != FALSE; }));
  const QImage before = Shown(*pXYZ->m_pRavoWnd);
  Save(before, "margin_before.png");

  ChooseCategory(ID_CATEGORY_SETTINGS);
  if (HasFatalFailure()) return;
  auto* pSettings = View<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  CXTPPropertyGrid& grid = pSettings->m_wndGrid;
  apptest::TypeIntoRow(grid, grid.FindItem(634), QStringLiteral("6"));
  if (HasFatalFailure()) return;
  EXPECT_DOUBLE_EQ(Doc().m_xyzImageData.GetArtifactCorrectionSide(), 6.0);
  ASSERT_TRUE(PumpUntil([&] { return ChangedChannelPixels(Shown(*pXYZ->m_pRavoWnd), before, 8) > 0; },
                        std::chrono::seconds(30)))
      << "the 3D pane still shows the uncut volume";
  ASSERT_TRUE(PumpUntil([&] { return Doc().m_bRavoImageArrived != FALSE; }));
  const QImage after = Shown(*pXYZ->m_pRavoWnd);
  Save(after, "margin_after.png");

  // Seen from the front, the volume filled the picture's width; the cylinder of 40 voxels less 12
  // (6 mm of 0.5 mm voxels) on either side shows 16 / 40 of it, about the picture's middle. Rows
  // between the volume's top face and the cursor's circle; what is not the volume shows the
  // colour left of the cylinder. The window's black frame is left out.
  ASSERT_EQ(after.size(), before.size());
  const QRgb empty = after.pixel(after.width() / 20, after.height() * 23 / 100);
  const auto span = [&](const QImage& picture) {
    std::vector<int> firsts, lasts;
    for (int y = picture.height() * 18 / 100; y < picture.height() * 28 / 100; ++y) {
      int first = -1, last = -1;
      for (int x = picture.width() / 40; x < picture.width() - picture.width() / 40; ++x) {  // inside the frame
        const QRgb p = picture.pixel(x, y);
        const int distance =
            std::abs(qRed(p) - qRed(empty)) + std::abs(qGreen(p) - qGreen(empty)) + std::abs(qBlue(p) - qBlue(empty));
        if (distance <= 24) continue;
        if (first < 0) first = x;
        last = x;
      }
      firsts.push_back(first), lasts.push_back(last);
    }
    std::sort(firsts.begin(), firsts.end());
    std::sort(lasts.begin(), lasts.end());
    return std::pair<int, int>(firsts[firsts.size() / 2], lasts[lasts.size() / 2]);
  };
  const auto [left0, right0] = span(before);
  const auto [left1, right1] = span(after);
  ASSERT_GE(left0, 0);
  ASSERT_GE(left1, 0);
  const double ratio = static_cast<double>(right1 - left1 + 1) / (right0 - left0 + 1);
  EXPECT_NEAR(ratio, 16.0 / 40.0, 0.1) << "columns " << left1 << ".." << right1 << " of " << left0 << ".." << right0;
  EXPECT_NEAR((left1 + right1) / 2.0, (left0 + right0) / 2.0, 4.0) << "about the volume's middle";
}

// With the shipped theme the presets pane's labels stand out from the pane's background.
TEST_F(XYZOnScreen, PresetsLabelsStandOutFromTheThemedBackground) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(IsThemeLoaded());
  CFilterPresetsView* pPresets = ShowPresetsPane();
  ASSERT_NE(pPresets, nullptr);
  QListWidget* pList = pPresets->GetListCtrl().GetListWidget();

  const QImage shown = Shown(pPresets->GetListCtrl());
  Save(shown, "presets_pane.png");
  const QPoint origin = pList->viewport()->mapTo(pPresets->GetListCtrl().GetWidget(), QPoint(0, 0));
  for (int i = 0; i < pList->count(); ++i) {
    const QListWidgetItem* pItem = pList->item(i);
    const QRect item = pList->visualItemRect(pItem).translated(origin);
    // The label lies below the thumbnail (and the few pixels of the item's margin above it).
    const int top = item.top() + CFilterPresetsView::kThumbnailSize + 6;
    const QRect label = QRect(item.left(), top, item.width(), item.bottom() + 1 - top).intersected(shown.rect());
    ASSERT_FALSE(label.isEmpty()) << pItem->text().toStdString();
    std::vector<int> grey;
    for (int y = label.top(); y <= label.bottom(); ++y)
      for (int x = label.left(); x <= label.right(); ++x) grey.push_back(qGray(shown.pixel(x, y)));
    std::vector<int> sorted = grey;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int background = sorted[sorted.size() / 2];
    const auto text = std::count_if(grey.begin(), grey.end(), [&](int g) { return std::abs(g - background) > 96; });
    EXPECT_GT(text, 10) << "label \"" << pItem->text().toStdString() << "\" on the grey " << background;
  }
}

// With the shipped theme the presets list lies on the theme's texture: the list's empty part shows
// the texture's own pixels, tiled.
TEST_F(XYZOnScreen, PresetsListShowsTheThemeTexture) {
  const QImage texture(QString::fromStdString(
      (fs::path(ORVELLA_BIN_DIR).parent_path() / "generated" / "uikit_art" / "theme" / "bitmaps" / "Texture.png")
          .string()));
  ASSERT_FALSE(texture.isNull());
  ASSERT_TRUE(Start());
  ASSERT_TRUE(IsThemeLoaded());
  CFilterPresetsView* pPresets = ShowPresetsPane();
  ASSERT_NE(pPresets, nullptr);
  QListWidget* pList = pPresets->GetListCtrl().GetListWidget();
  const QImage shown = Shown(pPresets->GetListCtrl());
  Save(shown, "presets_texture.png");
  // The list's empty part: right of the items or below them, whichever is larger.
  const QRect viewport = QRect(pList->viewport()->mapTo(pPresets->GetListCtrl().GetWidget(), QPoint(0, 0)),
                               pList->viewport()->size()).intersected(shown.rect());
  QRect items;
  for (int i = 0; i < pList->count(); ++i)
    items |= pList->visualItemRect(pList->item(i)).translated(viewport.topLeft());
  const QRect right(items.right() + 4, viewport.top(), viewport.right() - items.right() - 4, viewport.height());
  const QRect below(viewport.left(), items.bottom() + 4, viewport.width(), viewport.bottom() - items.bottom() - 4);
  const QRect empty = (right.width() * right.height() >= below.width() * below.height() ? right : below)
                          .intersected(viewport);
  ASSERT_GE(std::min(empty.width(), empty.height()), 24) << "no empty part of the list to look at";

  const QImage tile = texture.convertToFormat(QImage::Format_RGB32);
  const auto same = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 6 && std::abs(qGreen(a) - qGreen(b)) <= 6 &&
           std::abs(qBlue(a) - qBlue(b)) <= 6;
  };
  // The texture's pixels at the tiling's offset that fits a corner of the empty part best.
  const auto matches = [&](const QRect& area, int ox, int oy) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        n += same(shown.pixel(x, y), tile.pixel((x + ox) % tile.width(), (y + oy) % tile.height())) ? 1 : 0;
    return n;
  };
  const QRect corner(empty.topLeft(), QSize(std::min(empty.width(), 24), std::min(empty.height(), 24)));
  int bestX = 0, bestY = 0, best = -1;
  for (int oy = 0; oy < tile.height(); ++oy)
    for (int ox = 0; ox < tile.width(); ++ox)
      if (const int n = matches(corner, ox, oy); n > best) best = n, bestX = ox, bestY = oy;
  std::vector<QRgb> colours;
  for (int y = empty.top(); y <= empty.bottom(); ++y)
    for (int x = empty.left(); x <= empty.right(); ++x)
      if (colours.size() < 64 && std::find(colours.begin(), colours.end(), shown.pixel(x, y)) == colours.end())
        colours.push_back(shown.pixel(x, y));
  EXPECT_GT(colours.size(), 2u) << "one flat colour #" << std::hex << (colours.front() & 0xFFFFFF);
  const int all = empty.width() * empty.height();
  EXPECT_GE(matches(empty, bestX, bestY), all * 98 / 100)
      << matches(empty, bestX, bestY) << " of " << all << " pixels of " << empty.width() << "x" << empty.height()
      << " show the texture";
}

// The XYZ view on the phantom's whole head at 1 mm voxels, with the phantom's noise.
class XYZHeadOnScreen : public XYZOnScreen {
 protected:
  void SetUp() override {
    demo::PhantomOptions options;
    options.nx = 100, options.ny = 100, options.nz = 75, options.voxel = 1.0;
    UseFolder({.pTask = &options, .bSystemLog = true});
  }
};

// BONE1 chosen in the presets pane, then "Hi. Pass" and "Lo. Pass" from the menu of the filters
// pane's "Adv." button: each of the three slice windows shows its slice filtered and kept in the
// slice's own value range under the BONE1 window, as numpy computes it from the slice the window
// holds (the stretched result taken as data levels would be an almost white field), and the
// window's picture shows those pixels.
TEST_F(XYZHeadOnScreen, PassBandPresetsShowTheSlicesUnderTheChosenWindow) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  CImageFilters* pChain = Doc().m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS);
  ASSERT_NE(pChain, nullptr);
  CFilterPresetsView* pPresets = ShowPresetsPane();
  ASSERT_NE(pPresets, nullptr);
  QListWidget* pList = pPresets->GetListCtrl().GetListWidget();
  const QList<QListWidgetItem*> bone = pList->findItems(QStringLiteral("BONE1"), Qt::MatchExactly);
  ASSERT_EQ(bone.size(), 1);
  const std::wstring windowBefore = pChain->m_densityConversion.WriteXML();
  const QPoint onBone = pList->visualItemRect(bone.front()).center();
  QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, onBone);
  QTest::mouseDClick(pList->viewport(), Qt::LeftButton, {}, onBone);
  ASSERT_TRUE(PumpUntil([&] { return pChain->m_densityConversion.WriteXML() != windowBefore; })) << "BONE1 not applied";
  CPosBitmapWnd* const windows[] = {pXYZ->m_pWndX, pXYZ->m_pWndY, pXYZ->m_pWndZ};
  const char* const names[] = {"x", "y", "z"};
  const auto settled = [&] {
    return apptest::FullPicturesIn(Doc(), {windows[0], windows[1], windows[2]}) &&
           std::all_of(std::begin(windows), std::end(windows), [](CPosBitmapWnd* p) { return apptest::ShowsItsImage(*p); });
  };
  ASSERT_TRUE(settled());
  ChooseCategory(ID_CATEGORY_MAIN);
  CFiltersView* pFilters = nullptr;
  ASSERT_TRUE(apptest::LoopUntil(
      [&] {
        pFilters = View<CFiltersView>();
        return pFilters && pFilters->m_btnAdvanced.GetWidget()->isVisible() &&
               pFilters->m_btnAdvanced.GetWidget()->isEnabled();
      },
      std::chrono::seconds(20)))
      << "the filters pane's Advanced button";
  QWidget* pAdvanced = pFilters->m_btnAdvanced.GetWidget();
  const struct {
    UINT nID;
    int eMethod;
    const char* preset;
  } kChoices[] = {{33681, 2, "Highpass"}, {33684, 5, "Lowpass"}};
  for (const auto& choice : kChoices) {
    SCOPED_TRACE(choice.preset);
    QImage before[3];
    for (int w = 0; w < 3; ++w) before[w] = Shown(*windows[w]);
    apptest::PopupChoice menu(choice.nID);
    QTest::mouseClick(pAdvanced, Qt::LeftButton, {}, pAdvanced->rect().center());
    ASSERT_TRUE(PumpUntil([&] { return menu.Done() && pChain->m_filter16.eFilterMethod == choice.eMethod; }));
    ASSERT_TRUE(PumpUntil([&] {
      for (int w = 0; w < 3; ++w)
        if (ChangedChannelPixels(Shown(*windows[w]), before[w]) == 0) return false;
      return settled();
    })) << "a slice window still shows its picture of before";
    ASSERT_TRUE(settled());

    const fs::path dir = m_dir / choice.preset;
    fs::create_directories(dir);
    {
      std::ofstream xml(dir / "chain.xml", std::ios::binary);
      xml << plat::ToUtf8(pChain->WriteXML());
    }
    for (int w = 0; w < 3; ++w) {
      SCOPED_TRACE(names[w]);
      const CPosBitmapWnd& wnd = *windows[w];
      const CArray2D<unsigned short> raw = wnd.m_a2dRawImage;
      const CArray2D<RGBQUAD> rgb = wnd.m_a2dRGBImage;
      const QImage shown = Shown(wnd);
      Save(shown, std::string("pass_band_") + choice.preset + "_" + names[w] + ".png");
      const int width = raw.XLen(), height = raw.YLen();
      ASSERT_EQ(rgb.XLen(), width);
      ASSERT_EQ(rgb.YLen(), height);
      const fs::path in = dir / (std::string(names[w]) + ".raw"), out = dir / (std::string(names[w]) + ".bgra");
      std::ofstream(in, std::ios::binary)
          .write(reinterpret_cast<const char*>(raw.m_ptData), static_cast<std::streamsize>(raw.m_llCount * 2));
      std::string said;
      ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                        orvtest::Quote(orvtest::Script("pass_band_display.py")) + " " +
                                        orvtest::Quote(in) + " " + std::to_string(width) + " " +
                                        std::to_string(height) + " " + choice.preset + " " +
                                        orvtest::Quote(dir / "chain.xml") + " " + orvtest::Quote(out) + " 2>&1",
                                    &said),
                0)
          << said;
      SCOPED_TRACE(said);
      const std::string expected = orvtest::ReadFile(out);
      ASSERT_EQ(expected.size(), static_cast<std::size_t>(raw.m_llCount) * 4);
      // The window's display image: numpy's, pixel for pixel, within one grey level where the
      // filters' single and double precision part ways (by a few of the 65536 values, which the
      // three-sigma stretch widens).
      long long differ = 0, far = 0, white = 0;
      for (long long i = 0; i < rgb.m_llCount; ++i) {
        const int ours = rgb.m_ptData[i].rgbBlue, theirs = static_cast<unsigned char>(expected[4 * i]);
        differ += ours != theirs;
        far += std::abs(ours - theirs) > 1;
        white += ours == 255;
      }
      EXPECT_EQ(far, 0);
      EXPECT_LE(differ, rgb.m_llCount / 10);
      EXPECT_LT(white, rgb.m_llCount / 4) << "an almost white field";
      // The window shows that image scaled onto its image rectangle, rows bottom up: the middle of
      // each image pixel shows its grey, but where the window's marks lie.
      const CRect r = wnd.GetImageRect();
      ASSERT_FALSE(r.IsRectEmpty());
      long long same = 0, inside = 0;
      double shownGrey = 0, expectedGrey = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const QPoint at(r.left + static_cast<int>((x + 0.5) * r.Width() / width),
                          r.top + static_cast<int>((height - 1 - y + 0.5) * r.Height() / height));
          if (!shown.rect().contains(at)) continue;
          ++inside;
          const int g = static_cast<unsigned char>(expected[4 * (static_cast<std::size_t>(y) * width + x)]);
          same += std::abs(qGray(shown.pixel(at)) - g) <= 2;
          shownGrey += qGray(shown.pixel(at));
          expectedGrey += g;
        }
      ASSERT_GT(inside, 0);
      EXPECT_GT(same, inside * 7 / 10) << same << " of " << inside << " shown pixels; mean grey shown "
                                       << shownGrey / inside << ", numpy " << expectedGrey / inside;
    }
  }
}

// Two lengths of one size on the Z slice, one in the open and one ending at the window's right
// edge: the value beside the second shows whole, as the first's does.
TEST_F(XYZOnScreen, LengthValueAtTheRightEdgeShowsWhole) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  CPosBitmapWnd* pZ = pXYZ->m_pWndZ;
  QWidget* pWidget = pZ->GetWidget();
  const QImage empty = Shown(*pZ);
  const CRect image = pZ->GetImageRect();
  const int right = std::min<int>(image.right, pWidget->width()) - 3;
  const int span = image.Width() / 4;
  const auto draw = [&](QPoint a, QPoint b) {
    ASSERT_TRUE(DrawLength(*pZ, a, b)) << "the length tool";
    PumpFor(std::chrono::milliseconds(300));
  };
  const int yOpen = image.top + image.Height() / 5, yEdge = image.top + image.Height() * 3 / 5;
  draw(QPoint(image.left + image.Width() / 8, yOpen), QPoint(image.left + image.Width() / 8 + span, yOpen));
  draw(QPoint(right - span, yEdge), QPoint(right, yEdge));
  ASSERT_TRUE(RunCommand(32782)) << "the select tool";
  PumpFor(std::chrono::milliseconds(300));
  const QImage shown = Shown(*pZ);
  Save(shown, "z_lengths.png");
  // What each length added to the picture, in a band around it (its value lies beside its end).
  const int band = std::min(image.Height() / 5, 60);
  const auto added = [&](int y) {
    int n = 0;
    for (int row = std::max(0, y - band); row < std::min(shown.height(), y + band); ++row)
      for (int x = 0; x < shown.width(); ++x) n += shown.pixel(x, row) != empty.pixel(x, row) ? 1 : 0;
    return n;
  };
  const int open = added(yOpen), edge = added(yEdge);
  ASSERT_GT(open, span);
  EXPECT_GE(edge, open * 85 / 100) << "the length at the edge added " << edge << " pixels, the one in the open "
                                   << open;
}

// A length drawn on the Z slice and deleted in the annotation list leaves the Z window at once.
TEST_F(XYZOnScreen, DeletedLengthLeavesTheZWindow) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  CPosBitmapWnd* pZ = pXYZ->m_pWndZ;
  const QImage empty = Shown(*pZ);
  const CRect image = pZ->GetImageRect();
  const QPoint a(image.left + image.Width() / 6, image.top + image.Height() / 5);
  const QPoint b(image.left + image.Width() * 2 / 3, image.top + image.Height() * 2 / 5);
  ASSERT_TRUE(DrawLength(*pZ, a, b));
  PumpFor(std::chrono::milliseconds(300));
  CLine2D* pLine = nullptr;
  for (C3DObjectBase* pObject : Doc().m_annotations.GetObjects())
    if (auto* p = dynamic_cast<CLine2D*>(pObject)) pLine = p;
  ASSERT_NE(pLine, nullptr);
  ASSERT_TRUE(RunCommand(32782)) << "the select tool";

  // Where the line runs: the middle of the segment, a few points along it.
  const auto onTheLine = [&](const QImage& picture) {
    int marked = 0;
    for (int k = 3; k <= 7; ++k) {
      const QPoint p = a + (b - a) * k / 10;
      bool bDiffers = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          bDiffers = bDiffers || picture.pixel(p + QPoint(dx, dy)) != empty.pixel(p + QPoint(dx, dy));
      marked += bDiffers ? 1 : 0;
    }
    return marked;
  };
  ASSERT_GE(onTheLine(Shown(*pZ)), 4) << "the length is drawn";

  // The list's row chosen with the mouse, and "Delete" from its context menu.
  auto* pList = View<CAnnotationReportView>();
  ASSERT_NE(pList, nullptr);
  CXTPReportControl& report = pList->GetReportCtrl();
  int row = -1;
  for (int i = 0; i < report.GetRecordCount(); ++i)
    if (pList->GetRow(i)->GetUid() == pLine->uid) row = i;
  ASSERT_GE(row, 0);
  QTreeView* pTree = report.GetTreeView();
  const QRect rowRect = pTree->visualRect(pTree->model()->index(row, CAnnotationRecord::kDateColumn));
  QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {}, rowRect.center());
  PopupChoice deletion(CAnnotationReportView::ID_DELETE);
  // A right click: the press, the context-menu event the window system sends with it, the release.
  QWidget* pViewport = pTree->viewport();
  QTest::mousePress(pViewport, Qt::RightButton, {}, rowRect.center());
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rowRect.center(), pViewport->mapToGlobal(rowRect.center()));
  QCoreApplication::sendEvent(pViewport, &menuEvent);
  QTest::mouseRelease(pViewport, Qt::RightButton, {}, rowRect.center());
  PumpFor(std::chrono::milliseconds(300));
  ASSERT_TRUE(deletion.Done());
  for (C3DObjectBase* pObject : Doc().m_annotations.GetObjects()) ASSERT_EQ(dynamic_cast<CLine2D*>(pObject), nullptr);
  EXPECT_EQ(onTheLine(Shown(*pZ)), 0) << "the deleted length is still drawn";
}

// A length's value dragged to another place in the Z window: the window shows it at the drop place
// and no longer where it was.
TEST_F(XYZOnScreen, LengthValueDraggedInTheZWindowShowsAtTheDropPlace) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  CPosBitmapWnd* pZ = pXYZ->m_pWndZ;
  QWidget* pWidget = pZ->GetWidget();
  const QImage empty = Shown(*pZ);
  const CRect image = pZ->GetImageRect();
  const QPoint a(image.left + image.Width() / 6, image.top + image.Height() / 5);
  const QPoint b(image.left + image.Width() * 3 / 5, image.top + image.Height() / 3);
  ASSERT_TRUE(DrawLength(*pZ, a, b));
  PumpFor(std::chrono::milliseconds(300));
  ASSERT_TRUE(RunCommand(32782)) << "the select tool";
  PumpFor(std::chrono::milliseconds(300));

  // The value: what the length added to the window away from its line and its ends.
  const apptest::ValueLabelPicture value{a, b, empty};
  const QImage drawn = Shown(*pZ);
  const QRect label = value.Find(drawn);
  ASSERT_FALSE(label.isEmpty()) << "no value beside the length";
  const int before = value.Added(drawn, label);
  ASSERT_GT(before, 20);

  // The value taken at its middle and dropped lower down, off the line, with the moves between.
  const QPoint from = label.center(), to = from + QPoint(-image.Width() / 10, image.Height() / 3);
  apptest::DragWithLeftButton(pWidget, from, to);
  PumpFor(std::chrono::milliseconds(300));
  const QImage shown = Shown(*pZ);
  Save(drawn, "z_value_before.png");
  Save(shown, "z_value_dropped.png");
  const QRect dropped = label.translated(to - from);
  EXPECT_GE(value.Added(shown, dropped), before / 2) << "the value at the drop place";
  EXPECT_LE(value.Added(shown, label), before / 5) << "the value at its old place, " << before << " pixels before";
}

}  // namespace xyz_on_screen

namespace xyz_on_screen {

// Pixels of the window's picture in its lines' colours along the lines: the vertical line's colour
// in the column of the crossing, the horizontal line's in its row.
std::pair<int, int> ShownLinePixels(CPosBitmapWnd& wnd) {
  const QImage shot = Shown(wnd);
  const CPoint c = wnd.GetCursorClientPoint();
  const auto rgb = [](COLORREF colour) { return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); };
  const QRgb vertical = rgb(wnd.m_LineCursor[0].crColor), horizontal = rgb(wnd.m_LineCursor[1].crColor);
  int column = 0, row = 0;
  for (int y = 0; y < shot.height(); ++y) column += shot.pixel(c.x, y) == vertical ? 1 : 0;
  for (int x = 0; x < shot.width(); ++x) row += shot.pixel(x, c.y) == horizontal ? 1 : 0;
  return {column, row};
}

// The magnifier chosen, pressed, moved and released on the Z slice, then Select chosen again and a
// click with it: the slice windows draw their cursor lines with the Select tool and not with the
// magnifier, each as soon as the tool is chosen.
TEST_F(XYZOnScreen, CursorLinesFollowTheToolAfterTheMagnifierAndASelectClick) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  CPosBitmapWnd* windows[] = {pXYZ->m_pWndZ, pXYZ->m_pWndY, pXYZ->m_pWndX};
  const auto expectLines = [&](bool bShown, const char* when) {
    EXPECT_TRUE(apptest::PostedEventsRun()) << when;
    EXPECT_TRUE(apptest::FullPicturesIn(Doc(), {windows[0], windows[1], windows[2]})) << when;
    for (CPosBitmapWnd* pWnd : windows) {
      const auto [column, row] = ShownLinePixels(*pWnd);
      CRect client;
      pWnd->GetClientRect(&client);
      if (bShown) {
        EXPECT_GE(column, client.Height() * 9 / 10) << when << ", " << plat::ToUtf8(pWnd->m_strWindowName);
        EXPECT_GE(row, client.Width() * 9 / 10) << when << ", " << plat::ToUtf8(pWnd->m_strWindowName);
      } else {
        EXPECT_LE(column + row, 2) << when << ", " << plat::ToUtf8(pWnd->m_strWindowName);
      }
    }
  };
  expectLines(true, "at the start");
  CPosBitmapWnd* pZ = pXYZ->m_pWndZ;
  QWidget* pWidget = pZ->GetWidget();
  const CPoint at = OffTheLines(*pZ);
  ASSERT_TRUE(RunCommand(32795));
  ASSERT_EQ(Doc().GetToolMode(), 6);
  expectLines(false, "the magnifier chosen");
  QTest::mousePress(pWidget, Qt::LeftButton, {}, Q(at));
  DragTo(pWidget, Q(at) + QPoint(6, 4), Qt::LeftButton);
  ASSERT_NE(pZ->m_pMagnifier, nullptr);
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, Q(at) + QPoint(6, 4));
  EXPECT_EQ(pZ->m_pMagnifier, nullptr);
  expectLines(false, "the magnifier released");
  const QImage magnified = Shown(*pZ);
  ASSERT_TRUE(RunCommand(32782));
  ASSERT_EQ(Doc().GetToolMode(), 1);
  expectLines(true, "Select chosen after the magnifier");
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, Q(at));
  expectLines(true, "a Select click");
  Save(magnified, "xyz_z_magnifier_released.png");
  Save(Shown(*pZ), "xyz_z_select_click.png");
}

// The histograms of the grey pane (window and level) and of the colour pane (the volumes of
// interest) show the program's drawing cursor where the mouse grabs nothing, and a system cursor
// where it grabs the window's edge.
TEST_F(XYZOnScreen, HistogramsShowTheProgramsCursorWhereNothingIsGrabbed) {
  ASSERT_TRUE(Start());
  ASSERT_NE(XYZViewWithImages(), nullptr);
  const QImage own = ResourceCursorImage(kCursorDraw);
  ASSERT_FALSE(own.isNull());
  const auto shownHistogram = [](int iMode) -> CHistogramWnd* {
    for (QWidget* pWidget : QApplication::allWidgets())
      if (auto* p = dynamic_cast<CHistogramWnd*>(CWnd::FromWidget(pWidget));
          p && p->m_iEditMode == iMode && pWidget->isVisible())
        return p;
    return nullptr;
  };
  const auto shownAt = [](CHistogramWnd& wnd, QPoint p) {
    DragTo(wnd.GetWidget(), p, Qt::NoButton);
    EXPECT_TRUE(apptest::PostedEventsRun());
    return apptest::ShownCursor(wnd.GetWidget(), p);
  };

  // The grey pane: a point that grabs nothing, and one on a handle of the window.
  CHistogramWnd* pDensity = shownHistogram(CHistogramWnd::kEditDensity);
  ASSERT_NE(pDensity, nullptr);
  QWidget* pWidget = pDensity->GetWidget();
  QPoint none(-1, -1), handle(-1, -1);
  int iHandle = CHistogramWnd::kHitNone;
  for (int y = 2; y < pWidget->height() - 2; y += 3)
    for (int x = 2; x < pWidget->width() - 2; x += 3) {
      const int code = pDensity->HitTestDensity(pDensity->ClientToLogical(CPoint(x, y)));
      if (code == CHistogramWnd::kHitNone && none.x() < 0) none = QPoint(x, y);
      if (code != CHistogramWnd::kHitNone && handle.x() < 0) handle = QPoint(x, y), iHandle = code;
    }
  ASSERT_GE(none.x(), 0);
  ASSERT_GE(handle.x(), 0);
  const std::map<int, Qt::CursorShape> kShapes{
      {CHistogramWnd::kHitDataBand, Qt::SizeHorCursor}, {CHistogramWnd::kHitLowerEdge, Qt::SizeHorCursor},
      {CHistogramWnd::kHitUpperEdge, Qt::SizeHorCursor}, {CHistogramWnd::kHitGrayBand, Qt::SizeVerCursor},
      {CHistogramWnd::kHitLine, Qt::PointingHandCursor}, {CHistogramWnd::kHitPivot, Qt::SizeAllCursor}};
  ASSERT_EQ(kShapes.count(iHandle), 1u) << iHandle;
  EXPECT_EQ(shownAt(*pDensity, handle).shape(), kShapes.at(iHandle)) << "handle " << iHandle;
  const QCursor overNothing = shownAt(*pDensity, none);
  EXPECT_TRUE(apptest::ShowsImage(overNothing, own)) << "grey pane, shape " << overNothing.shape();

  // The colour pane: a point away from the selected volume of interest's curve.
  ClickPaneTab(QStringLiteral("Color"));
  CHistogramWnd* pVOI = shownHistogram(CHistogramWnd::kEditVOI);
  ASSERT_NE(pVOI, nullptr);
  float tx = 0, ty = 0;
  pVOI->GetVOITolerances(tx, ty);
  CMultiVOI& vois = Doc().m_vois;
  QPoint away(-1, -1);
  for (int y = 2; y < pVOI->GetWidget()->height() - 2 && away.x() < 0; y += 3)
    for (int x = 2; x < pVOI->GetWidget()->width() - 2 && away.x() < 0; x += 3) {
      const CVOIHitRecord hit = vois.HitTest(vois.GetSelectedIndex(), pVOI->PixelToLevel(x),
                                             static_cast<float>(pVOI->PixelToOpacity(y)), tx, ty);
      if (!hit.iPoint && !hit.iSegment && !hit.iInside) away = QPoint(x, y);
    }
  ASSERT_GE(away.x(), 0);
  const QCursor overCurve = shownAt(*pVOI, away);
  EXPECT_TRUE(apptest::ShowsImage(overCurve, own)) << "colour pane, shape " << overCurve.shape();
}

}  // namespace xyz_on_screen
