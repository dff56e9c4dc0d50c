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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/testsupport/QtTestApp.h"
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
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/model/Line2D.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/panels/AnnotationReportView.h"
#include "viewer/panels/FilterPresetsView.h"
#include "viewer/panels/HistogramWnd.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/xyz/XYZView.h"

namespace xyz_on_screen {

namespace fs = std::filesystem;
using apptest::PumpFor;
using apptest::Shown;
using apptest::ChooseInNextPopup;
using apptest::PumpUntil;
using apptest::StartedViewer;

// Pixels of two pictures of one size that differ in any channel by more than the tolerance.
int DifferentPixels(const QImage& a, const QImage& b, int tolerance = 0) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance)
        ++count;
    }
  return count;
}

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

class XYZOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    demo::PhantomOptions options;
    options.nx = 40, options.ny = 36, options.nz = 30, options.voxel = 0.5;
    apptest::UseProgramFolder(m_dir, {.pTask = &options, .bSystemLog = true});
    ResetViewerGlobals();
  }
  void TearDown() override {
    if (m_pVoxa) {
      if (m_pVoxa->pDoc) m_pVoxa->pDoc->SetModifiedFlag(FALSE);
      m_pVoxa->app.ExitInstance();
      m_pVoxa.reset();
    }
    ResetViewerGlobals();
  }
  // Starts the program and waits for the end of the task's load.
  bool Start() {
    m_pVoxa = std::make_unique<StartedViewer>();
    if (!m_pVoxa->started || !m_pVoxa->pDoc) return false;
    CSellanDoc& doc = *m_pVoxa->pDoc;
    return PumpUntil([&] { return doc.m_bVolumeLoaded && VolumeHistogram().IsValid() && !doc.IsBusyEventSet(); });
  }
  CSellanDoc& Doc() { return *m_pVoxa->pDoc; }
  CMainFrame& Frame() { return *m_pVoxa->pFrame; }
  CMainTabView* Tabs() { return dynamic_cast<CMainTabView*>(Frame().GetActiveView()); }
  // Runs a command as a menu item or a button does: through the frame's routing, once its update
  // rule said it is enabled.
  bool RunCommand(UINT nID) {
    CCmdUI state(nID);
    state.DoUpdate(&Frame(), TRUE);
    if (state.m_enabled && !*state.m_enabled) return false;
    return Frame().OnCmdMsg(nID, CN_COMMAND, nullptr) != FALSE;
  }
  template <class T>
  T* View() {
    for (plat::ui::IDocumentView* pView : Doc().GetViews())
      if (auto* p = dynamic_cast<T*>(pView); p && typeid(*p) == typeid(T)) return p;
    return nullptr;
  }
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
  // The presets pane brought forward by its tab, as the user does, once its list shows its items.
  CFilterPresetsView* ShowPresetsPane() {
    std::string tabs;
    for (QTabBar* pBar : Frame().GetWidget()->findChildren<QTabBar*>())
      for (int i = 0; i < pBar->count(); ++i) {
        tabs += pBar->tabText(i).toStdString() + ";";
        if (pBar->tabText(i) == QStringLiteral("Presets"))
          QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->tabRect(i).center());
      }
    PumpFor(std::chrono::milliseconds(300));
    CFilterPresetsView* pPresets = View<CFilterPresetsView>();
    EXPECT_NE(pPresets, nullptr) << tabs;
    QListWidget* pList = pPresets ? pPresets->GetListCtrl().GetListWidget() : nullptr;
    if (!pList || !PumpUntil([&] { return pList->count() >= 2; }, std::chrono::seconds(30))) return nullptr;
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(pList->isVisible());
    return pList->isVisible() ? pPresets : nullptr;
  }
  std::string Log() const {
    return orvtest::ReadFile(orvtest::Narrow(CSmartLog_::GetFilePath(m_pVoxa->app.m_iLogChannel)));
  }

  orvtest::ScopedRegistry m_registry;
  fs::path m_dir = orvtest::MakeTempDir("xyzonscreen");
  std::unique_ptr<StartedViewer> m_pVoxa;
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
  bool bChosen = false;
  ChooseInNextPopup(33321, bChosen);
  QTest::mouseClick(pLayout->m_btnRavo.GetButton(), Qt::LeftButton, {}, QPoint(4, 4));
  PumpFor(std::chrono::milliseconds(100));
  ASSERT_TRUE(bChosen);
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
  const bool bChanged = PumpUntil([&] { return DifferentPixels(Shown(*pXYZ->m_pRavoWnd), before) > 0; },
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
  if (const QByteArray dir = qgetenv("ORVELLA_SCREENSHOT_DIR"); !dir.isEmpty()) {
    file.save(QString::fromLocal8Bit(dir) + QStringLiteral("/x_snapshot.png"));
    Shown(*pX).save(QString::fromLocal8Bit(dir) + QStringLiteral("/x_window.png"));
  }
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

// The DICOM and the print snapshot tools on the X slice reach the view's handlers with the X
// window: the print job holds the X slice's picture.
TEST_F(XYZOnScreen, DicomAndPrintSnapshotsOfTheXSliceReachTheirHandlers) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = XYZViewWithImages();
  ASSERT_NE(pXYZ, nullptr);
  CPosBitmapWnd* pX = pXYZ->m_pWndX;
  // Stand-alone the snapshot gallery offers only the image snapshot: the tools as the host's
  // database would let the gallery choose them.
  Doc().SetToolMode(17, 0);
  QTest::mouseClick(pX->GetWidget(), Qt::LeftButton, {}, Q(OffTheLines(*pX)));
  PumpFor(std::chrono::milliseconds(300));
  const std::string log = Log();
  std::string handled;
  for (std::size_t at = log.find("CXYZView::DicomSnapshot("); at != std::string::npos;
       at = log.find("CXYZView::DicomSnapshot(", at + 1))
    handled += log.substr(at, log.find('\n', at) - at) + "\n";
  EXPECT_NE(handled.find("CXYZView::DicomSnapshot(bAll = 0, CT_X)"), std::string::npos) << handled;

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
  EXPECT_GT(DifferentPixels(Shown(*pWnd), before), 0);
}

// With the shipped theme the presets pane's labels stand out from the pane's background.
TEST_F(XYZOnScreen, PresetsLabelsStandOutFromTheThemedBackground) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(IsThemeLoaded());
  CFilterPresetsView* pPresets = ShowPresetsPane();
  ASSERT_NE(pPresets, nullptr);
  QListWidget* pList = pPresets->GetListCtrl().GetListWidget();

  const QImage shown = Shown(pPresets->GetListCtrl());
  if (const QByteArray dir = qgetenv("ORVELLA_SCREENSHOT_DIR"); !dir.isEmpty())
    shown.save(QString::fromLocal8Bit(dir) + QStringLiteral("/presets_pane.png"));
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
  if (const QByteArray dir = qgetenv("ORVELLA_SCREENSHOT_DIR"); !dir.isEmpty())
    shown.save(QString::fromLocal8Bit(dir) + QStringLiteral("/presets_texture.png"));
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
    if (Doc().GetToolMode() != 3) {
      ASSERT_TRUE(RunCommand(32791)) << "the length tool";
    }
    ASSERT_EQ(Doc().GetToolMode(), 3);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
    QTest::mouseMove(pWidget, (a + b) / 2);
    QTest::mouseMove(pWidget, b);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
    QTest::mouseDClick(pWidget, Qt::LeftButton, {}, b);
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, b);
    PumpFor(std::chrono::milliseconds(300));
  };
  const int yOpen = image.top + image.Height() / 5, yEdge = image.top + image.Height() * 3 / 5;
  draw(QPoint(image.left + image.Width() / 8, yOpen), QPoint(image.left + image.Width() / 8 + span, yOpen));
  draw(QPoint(right - span, yEdge), QPoint(right, yEdge));
  ASSERT_TRUE(RunCommand(32782)) << "the select tool";
  PumpFor(std::chrono::milliseconds(300));
  const QImage shown = Shown(*pZ);
  if (const QByteArray dir = qgetenv("ORVELLA_SCREENSHOT_DIR"); !dir.isEmpty())
    shown.save(QString::fromLocal8Bit(dir) + QStringLiteral("/z_lengths.png"));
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
  QWidget* pWidget = pZ->GetWidget();
  const QImage empty = Shown(*pZ);
  ASSERT_TRUE(RunCommand(32791)) << "the length tool";
  ASSERT_EQ(Doc().GetToolMode(), 3);
  const CRect image = pZ->GetImageRect();
  const QPoint a(image.left + image.Width() / 6, image.top + image.Height() / 5);
  const QPoint b(image.left + image.Width() * 2 / 3, image.top + image.Height() * 2 / 5);
  // Press and release at each vertex; the second press and release are the first half of the
  // double click that ends the length.
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
  QTest::mouseMove(pWidget, (a + b) / 2);
  QTest::mouseMove(pWidget, b);
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
  QTest::mouseDClick(pWidget, Qt::LeftButton, {}, b);
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, b);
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
  bool bChosen = false;
  ChooseInNextPopup(CAnnotationReportView::ID_DELETE, bChosen);
  // A right click: the press, the context-menu event the window system sends with it, the release.
  QWidget* pViewport = pTree->viewport();
  QTest::mousePress(pViewport, Qt::RightButton, {}, rowRect.center());
  QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, rowRect.center(), pViewport->mapToGlobal(rowRect.center()));
  QCoreApplication::sendEvent(pViewport, &menuEvent);
  QTest::mouseRelease(pViewport, Qt::RightButton, {}, rowRect.center());
  PumpFor(std::chrono::milliseconds(300));
  ASSERT_TRUE(bChosen);
  for (C3DObjectBase* pObject : Doc().m_annotations.GetObjects()) ASSERT_EQ(dynamic_cast<CLine2D*>(pObject), nullptr);
  EXPECT_EQ(onTheLine(Shown(*pZ)), 0) << "the deleted length is still drawn";
}

}  // namespace xyz_on_screen
