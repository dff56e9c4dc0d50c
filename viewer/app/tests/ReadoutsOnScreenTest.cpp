// What the information pane, the window title, the grey pane and the measurement window show on the
// demo task: Voxa started on the task folder as the demo run starts it (the real document and
// rendering library), real mouse events, the event loop run, the windows read as they stand.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTreeView>
#include <QEventLoop>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/uikit/DockingPaneManager.h"
#include "platform/uikit/ShortcutBar.h"
#include "tools/demo/DemoViewingState.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/panels/AnnotationReportView.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/HistogramGrayView.h"
#include "viewer/panels/InformationView.h"
#include "viewer/panels/RavoSettingsView.h"
#include "viewer/panels/controls/CustomItemChilds.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/MeasurementFrameWnd.h"
#include "viewer/slices/MeasurementView.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/windows/ResourceCursors.h"
#include "viewer/xyz/XYZView.h"

namespace readout_on_screen {

namespace fs = std::filesystem;
using apptest::RunEventLoopFor;
using apptest::FindWindowOf;
using apptest::PumpUntil;
using apptest::ChangedPixels;
using apptest::ChooseInListRow;
using apptest::TypeInRow;

// The window as it shows now; kept as <name>.png in ORVELLA_SCREENSHOT_DIR when that is set.
QImage Grab(const CWnd& wnd, const char* name = nullptr) {
  const QImage image = apptest::Shown(wnd);
  if (name) apptest::KeepPicture(image, std::string(name) + ".png");
  return image;
}

// A mouse move without buttons, as the desktop sends it.
void MoveTo(QWidget* pWidget, QPoint p) {
  QMouseEvent move(QEvent::MouseMove, QPointF(p), pWidget->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &move);
}

// The numbers of a read-out text ("+1.000; -2.500; +3.000;" or "2800"), read in the C locale.
std::vector<double> Numbers(const std::wstring& text) {
  std::vector<double> numbers;
  const std::string s = plat::ToUtf8(text);
  const char* p = s.c_str();
  while (*p) {
    char* end = nullptr;
    const double value = plat::ParseDouble(p, &end);
    if (end != p) {
      numbers.push_back(value);
      p = end;
    } else {
      ++p;
    }
  }
  return numbers;
}

// The texts of the next pop-up menu once it is up, which is then closed; `done` tells it came.
void ReadNextPopup(std::vector<std::wstring>& texts, bool& done, int attempts = 200) {
  QTimer::singleShot(10, [&texts, &done, attempts] {
    auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!pMenu) {
      if (attempts > 0) ReadNextPopup(texts, done, attempts - 1);
      return;
    }
    done = true;
    for (QAction* pAction : pMenu->actions())
      if (!pAction->isSeparator()) texts.push_back(pAction->text().toStdWString());
    pMenu->close();
  });
}

// Voxa on a small demo phantom without noise (its densities are the phantom's tissue values).
class ReadoutsOnScreen : public apptest::ProgramTest {
 protected:
  ReadoutsOnScreen() : ProgramTest("readouts") {}
  void SetUp() override {
    // The middle axial slice lies on sample plane 38, just below the lower teeth's tips, where the
    // front teeth are enamel through and through.
    m_options.nx = 100, m_options.ny = 100, m_options.nz = 76, m_options.voxel = 1.0, m_options.noise = 0;
    UseFolder({.pTask = &m_options});
  }

  // Starts the program as the demo run does ("Voxa <task>") and waits for the end of the load.
  void Start() {
    ASSERT_TRUE(ProgramTest::Start({.args = {Task()}, .bIdle = true}));
    RunEventLoopFor(200);
  }

  // Starts the program, opens the demo's saved state "Demo arch" and shows the SLNR layout once the
  // panorama and the axial slice show their images.
  void StartOnTheDemoState() {
    demo::WriteDemoViewingState(Task(), m_options);
    ASSERT_TRUE(ProgramTest::Start(
        {.args = {Task()}, .bIdle = true, .bDemoState = true, .nLayout = CMainTabView::LAYOUT_SLNR}));
    ASSERT_TRUE(PumpUntil([&] {
      m_pPanorama = nullptr, m_pAxial = nullptr;
      for (plat::ui::IDocumentView* pView : Doc().GetViews()) {
        auto* pPan = dynamic_cast<CPanoramaView*>(pView);
        if (pPan && pPan->m_pWnd && pPan->m_pWnd->IsWindowVisible()) m_pPanorama = pPan;
        auto* pAx = dynamic_cast<CAxialView*>(pView);
        if (pAx && typeid(*pAx) == typeid(CAxialView) && pAx->GetWindow() && pAx->GetWindow()->IsWindowVisible())
          m_pAxial = pAx;
      }
      return m_pPanorama && m_pAxial && apptest::ShowsItsImage(*m_pPanorama->m_pWnd) &&
             apptest::ShowsItsImage(*m_pAxial->GetWindow());
    }));
    ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {m_pPanorama->m_pWnd, m_pAxial->GetWindow()}));
  }

  void ChooseCategory(const std::wstring& caption) { apptest::ChooseCategory(Frame(), caption); }

  // The Select tool chosen and a double click on the axial image's top-left corner (no object
  // there): the measurement window that opens, or null when none (or one without its view) did.
  CMeasurementFrameWnd* OpenAxialMeasurementWindow() {
    if (!Frame().OnCmdMsg(32782, CN_COMMAND, nullptr)) return nullptr;
    CAxialBitmapWnd* pWnd = m_pAxial->GetWindow();
    const CRect image = pWnd->GetImageRect();
    QTest::mouseDClick(pWnd->GetWidget(), Qt::LeftButton, {}, QPoint(image.left + 3, image.top + 3));
    CMeasurementFrameWnd* pFrame = nullptr;
    apptest::LoopUntil(
        [&] {
          pFrame = dynamic_cast<CMeasurementFrameWnd*>(pWnd->m_pMeasurementWnd);
          return pFrame && pFrame->GetView() && pFrame->GetView()->m_pImageWnd &&
                 pFrame->GetView()->m_pImageWnd->GetWidget()->isVisible();
        },
        std::chrono::seconds(20));
    return pFrame && pFrame->GetView() ? pFrame : nullptr;
  }

  // The information pane shown, scrolled so that the row of the item shows.
  CInformationView* ShowInformationRow(UINT nItem) {
    ChooseCategory(L"Data");
    auto* pInfo = FindWindowOf<CInformationView>();
    if (!pInfo) return nullptr;
    CQVXKPropertyGrid& grid = pInfo->GetGrid();
    CXTPPropertyGridItem* pItem = grid.FindItem(nItem);
    if (!pItem) return nullptr;
    for (int top = 0; top < 200 && grid.GetItemRect(pItem).isEmpty(); ++top) grid.SetTopIndex(top);
    RunEventLoopFor(100);
    return pInfo;
  }

  // The ids of the rows the grid shows, with their captions and values.
  static std::vector<std::pair<std::wstring, std::wstring>> Rows(const CQVXKPropertyGrid& grid) {
    return apptest::GridRows(grid);
  }

  // Starts the program and answers the XYZ Z slice once it shows its image with the head figure at
  // the bottom left (null, a failure, when not).
  CPosBitmapWnd* StartOnTheZSlice() {
    Start();
    if (HasFatalFailure()) return nullptr;
    CPosBitmapWnd* pZ = ShownZSlice();
    if (!pZ) ADD_FAILURE() << "no Z slice";
    if (Doc().GetOrientationIndicatorCorner() != 1) ADD_FAILURE() << "the figure is not at the bottom left";
    return pZ && Doc().GetOrientationIndicatorCorner() == 1 ? pZ : nullptr;
  }

  // The XYZ Z slice once it shows its image, or null.
  CPosBitmapWnd* ShownZSlice() {
    CXYZView* pXYZ = View<CXYZView>();
    if (!pXYZ || !PumpUntil([&] { return pXYZ->m_pWndZ && pXYZ->m_pWndZ->HasImage(); }) ||
        !apptest::FullPicturesIn(Doc(), {pXYZ->m_pWndZ}))
      return nullptr;
    return pXYZ->m_pWndZ;
  }

  demo::PhantomOptions m_options;
  CPanoramaView* m_pPanorama = nullptr;
  CAxialView* m_pAxial = nullptr;
};

// Where the window's pixel lies in the volume (millimetres from voxel 0), worked out from the slice
// plane the window shows: the image rectangle spans the plane's width and height in voxels around
// its centre, along its right and vertical axes, mirrored where the plane says so.
C3DVectorD PixelInVolume(const CBitmapWnd& wnd, const C3DSlicePlane& plane, QPoint p) {
  const CRect image = wnd.GetImageRect();
  double across = (p.x() - image.left + 0.5) / image.Width() - 0.5;
  double up = (image.bottom - p.y() - 0.5) / image.Height() - 0.5;
  if (plane.bReverseHorizontal) across = -across;
  if (plane.bReverseVertical) up = -up;
  const C3DVectorD right = plane.vectVertical.Cross(plane.vectNormal).Normalized();
  const C3DVectorD vertical = plane.vectVertical.Normalized();
  const double mm = plane.fMMPerVoxel;
  return plane.vectCenter * mm + right * (across * plane.fWidthVx * mm) + vertical * (up * plane.fHeightVx * mm);
}

// The hovered point of the Z slice: "Position" and "CT Number [HU]" of the information pane follow
// the mouse on the screen, with the place under the cursor and the phantom's density there, and go
// back to "--" off the image.
TEST_F(ReadoutsOnScreen, InformationPaneShowsThePositionAndDensityUnderTheMouse) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CPosBitmapWnd* pZ = ShownZSlice();
  ASSERT_NE(pZ, nullptr);
  CInformationView* pInfo = ShowInformationRow(CInformationView::IDS_DENSITY);
  ASSERT_NE(pInfo, nullptr);
  CQVXKPropertyGrid& grid = pInfo->GetGrid();
  CXTPPropertyGridItem* pDensity = grid.FindItem(CInformationView::IDS_DENSITY);
  auto* pPosition = dynamic_cast<CCustomItemChilds*>(grid.FindItem(CInformationView::IDS_POSITION));
  ASSERT_NE(pDensity, nullptr);
  ASSERT_NE(pPosition, nullptr);
  EXPECT_EQ(pDensity->GetCaption(), L"CT Number [HU]");
  const QRect densityCell = grid.GetValueRect(pDensity), positionCell = grid.GetValueRect(pPosition);
  ASSERT_FALSE(densityCell.isEmpty());
  ASSERT_FALSE(positionCell.isEmpty());

  const demo::CDentalPhantom phantom(m_options);
  const double cx = m_options.nx * m_options.voxel / 2, cy = m_options.ny * m_options.voxel / 2;
  const double cz = m_options.nz * m_options.voxel / 2;
  const auto phantomHu = [&](const C3DVectorD& v) {
    double x = 0, y = 0;
    demo::VolumeToPhantom(m_options, v.x, v.y, x, y);
    return phantom.Hu(x, y, v.z);
  };
  // A pixel over enamel well off the volume's centre, whose samples of the phantom's grid around it
  // (those a slice pixel is interpolated from, and one more on each side) are all enamel.
  const C3DSlicePlane plane = pZ->GetSlicePlane();
  const CRect image = pZ->GetImageRect();
  const double g = m_options.voxel;
  const auto allEnamel = [&](const C3DVectorD& v) {
    double px = 0, py = 0;
    demo::VolumeToPhantom(m_options, v.x, v.y, px, py);
    for (double x = std::floor(px / g) - 1; x <= std::ceil(px / g) + 1; ++x)
      for (double y = std::floor(py / g) - 1; y <= std::ceil(py / g) + 1; ++y)
        for (double z : {std::floor(v.z / g), std::ceil(v.z / g)})
          if (phantom.Hu(x * g, y * g, z * g) != demo::hu::kEnamel) return false;
    return true;
  };
  QPoint tooth(-1, -1);
  C3DVectorD expected;
  for (int y = image.top + 2; y < image.bottom - 2 && tooth.x() < 0; ++y)
    for (int x = image.left + 2; x < image.right - 2 && tooth.x() < 0; ++x) {
      const C3DVectorD v = PixelInVolume(*pZ, plane, QPoint(x, y));
      if (std::abs(v.x - cx) < 10 || std::abs(v.y - cy) < 10) continue;
      if (allEnamel(v) && phantomHu(v) == demo::hu::kEnamel) tooth = QPoint(x, y), expected = v;
    }
  Grab(*pZ, "z_slice");
  ASSERT_GE(tooth.x(), 0) << "no enamel in the Z slice";

  const QImage before = Grab(grid);
  MoveTo(pZ->GetWidget(), tooth);
  RunEventLoopFor(100);
  const QImage over = Grab(grid);
  // The pane shows the new texts, not its last picture.
  EXPECT_GT(ChangedPixels(before, over, densityCell), 0) << "the density cell still shows its old picture";
  EXPECT_GT(ChangedPixels(before, over, positionCell), 0) << "the position cell still shows its old picture";
  const std::vector<double> density = Numbers(pDensity->GetValue());
  ASSERT_EQ(density.size(), 1u) << plat::ToUtf8(pDensity->GetValue());
  EXPECT_NEAR(density[0], demo::hu::kEnamel, 0.02 * demo::hu::kEnamel) << "the phantom's enamel";
  const std::vector<double> position = Numbers(pPosition->GetValue());
  ASSERT_EQ(position.size(), 3u) << plat::ToUtf8(pPosition->GetValue());
  // Relative to the volume's centre; within a pixel of the screen and half a voxel.
  const double tolerance = plane.fWidthVx * plane.fMMPerVoxel / image.Width() + 0.5 * m_options.voxel;
  const double centre[] = {cx, cy, cz};
  const double want[] = {expected.x, expected.y, expected.z};
  for (int axis = 0; axis < 3; ++axis)
    EXPECT_NEAR(position[axis], want[axis] - centre[axis], tolerance) << "axis " << axis;

  // Off the image both read "--" again, and the cells show what they showed before.
  MoveTo(pZ->GetWidget(), QPoint(image.left - 1 >= 0 ? image.left - 1 : 0, image.top - 1 >= 0 ? image.top - 1 : 0));
  RunEventLoopFor(100);
  const QImage off = Grab(grid);
  EXPECT_EQ(pDensity->GetValue(), L"--");
  EXPECT_EQ(pPosition->GetValue(), L"--; --; --;");
  EXPECT_EQ(ChangedPixels(before, off, densityCell), 0);
  EXPECT_EQ(ChangedPixels(before, off, positionCell), 0);
}

// "Exp. Date" of the information pane and the window title: the version-control file's date, and
// nothing at all for a task without that file (the load time is no exposure date).
TEST_F(ReadoutsOnScreen, ExposureDateComesOnlyFromTheVersionControlFile) {
  for (const bool bFile : {true, false}) {
    SCOPED_TRACE(bFile ? "with ver_ctrl.txt" : "without ver_ctrl.txt");
    if (!bFile) fs::remove(m_dir / "task" / "ver_ctrl.txt");
    ASSERT_NO_FATAL_FAILURE(Start());
    CInformationView* pInfo = ShowInformationRow(CInformationView::IDS_EXPOSURE);
    ASSERT_NE(pInfo, nullptr);
    std::wstring shown;
    int dates = 0;
    for (const auto& [caption, value] : Rows(pInfo->GetGrid()))
      if (caption == L"Exp. Date") shown = value, ++dates;
    const std::wstring title = Frame().GetWidget()->windowTitle().toStdWString();
    if (bFile) {
      // 2024-01-15 09:30:00 in the user's date form.
      EXPECT_EQ(dates, 1);
      EXPECT_NE(shown.find(L"09:30:00"), std::wstring::npos) << plat::ToUtf8(shown);
      EXPECT_NE(shown.find(L"15"), std::wstring::npos) << plat::ToUtf8(shown);
      const std::wstring tail = L" - Exp. Date: " + shown;
      EXPECT_TRUE(title.size() > tail.size() && title.ends_with(tail)) << plat::ToUtf8(title);
    } else {
      EXPECT_EQ(dates, 0) << "shown: " << plat::ToUtf8(shown);
      EXPECT_EQ(title.find(L"Exp. Date"), std::wstring::npos) << plat::ToUtf8(title);
    }
    Stop();
  }
}

// The measurement window of the axial slice: a right click on a measurement in it opens the
// measurement's menu, and a measuring cursor chosen in the settings pane while it is open is the
// cursor of its length tool.
TEST_F(ReadoutsOnScreen, MeasurementWindowShowsTheObjectMenuAndTakesTheCursorSetting) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheDemoState());
  CAxialBitmapWnd* pWnd = m_pAxial->GetWindow();
  const CRect image = pWnd->GetImageRect();
  CMeasurementFrameWnd* pFrame = OpenAxialMeasurementWindow();
  ASSERT_NE(pFrame, nullptr);
  CMeasurementView* pView = pFrame->GetView();
  CBitmapWnd* pCopy = pView->m_pImageWnd.get();
  QWidget* pImage = pCopy->GetWidget();
  const CRect copied = pCopy->GetImageRect();

  // A length across the copy, then selected with a click on its middle.
  ASSERT_TRUE(pFrame->OnCmdMsg(32791, CN_COMMAND, nullptr));
  ASSERT_EQ(Doc().m_iToolMode, 3);
  const QPoint a(copied.left + copied.Width() / 4, copied.top + copied.Height() / 3);
  const QPoint b(copied.left + copied.Width() * 3 / 4, a.y());
  const QPoint middle = (a + b) / 2;
  QTest::mouseClick(pImage, Qt::LeftButton, {}, a);
  MoveTo(pImage, b);
  QTest::mouseClick(pImage, Qt::LeftButton, {}, b);
  QTest::mouseDClick(pImage, Qt::LeftButton, {}, b);
  RunEventLoopFor(100);
  ASSERT_EQ(pCopy->m_pEditObject, nullptr) << "the length is finished";
  Grab(*pCopy, "measurement_length");
  ASSERT_TRUE(pFrame->OnCmdMsg(32782, CN_COMMAND, nullptr));
  QTest::mouseClick(pImage, Qt::LeftButton, {}, middle);
  RunEventLoopFor(100);
  ASSERT_NE(Doc().GetActiveObject(), nullptr) << "the length is selected";

  // The first right click after another tool only arms the menu; the next one opens it.
  std::vector<std::wstring> texts;
  bool bMenu = false;
  for (int click = 0; click < 2 && !bMenu; ++click) {
    ReadNextPopup(texts, bMenu, 40);
    QTest::mousePress(pImage, Qt::RightButton, {}, middle);
    QTest::mouseRelease(pImage, Qt::RightButton, {}, middle);
    RunEventLoopFor(600);
  }
  EXPECT_TRUE(bMenu) << "no menu came up";
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::wstring& t) { return t.find(L"Delete") == 0; }))
      << "the measurement's menu has its Delete";

  // "Measurement Cursor" of the settings pane chosen while the window is open: the cursor shown
  // over the measurement window and over the main axial slice in the length tool follows it.
  ChooseCategory(L"Settings");
  auto* pSettings = View<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  ASSERT_TRUE(pFrame->OnCmdMsg(32791, CN_COMMAND, nullptr));
  QWidget* pAxial = pWnd->GetWidget();
  const QPoint onAxial(image.left + image.Width() / 3, image.top + image.Height() / 4);
  const QImage own = ResourceCursorImage(kCursorMeasure);
  const struct {
    const char* choice;
    DWORD id;
    Qt::CursorShape shape;  // BitmapCursor: the tool's own cursor
  } kChoices[] = {{"Arrow", 32512, Qt::ArrowCursor}, {"Cross", 32515, Qt::CrossCursor}, {"Default", 0, Qt::BitmapCursor}};
  for (const auto& c : kChoices) {
    SCOPED_TRACE(c.choice);
    ChooseInListRow(pSettings->m_wndGrid, pSettings->m_wndGrid.FindItem(432), QString::fromLatin1(c.choice));
    RunEventLoopFor(100);
    ASSERT_EQ(Doc().GetViewSettings().dwMeasureCursorID, c.id);
    for (const auto& [pWidget, at] : {std::pair{pImage, middle}, std::pair{pAxial, onAxial}}) {
      MoveTo(pWidget, at);
      RunEventLoopFor(50);
      const QCursor shown = apptest::ShownCursor(pWidget, at);
      EXPECT_EQ(shown.shape(), c.shape) << (pWidget == pImage ? "measurement window" : "axial slice");
      if (c.shape == Qt::BitmapCursor) {
        EXPECT_TRUE(apptest::ShowsImage(shown, own)) << "the length tool's own cursor";
      }
    }
  }
  pFrame->OnClose();
  RunEventLoopFor(100);
}

// "Measurement Cursor" of the settings pane set to "Cross": with the length tool the shown
// cross-sections show the cross, and so does a measurement window opened after the choice as soon
// as the length tool is chosen.
TEST_F(ReadoutsOnScreen, MeasurementCursorChoiceReachesTheCrossSectionsAndALaterMeasurementWindow) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheDemoState());
  CCrossSectionView* pCross = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    pCross = View<CCrossSectionView>();
    return pCross && pCross->IsWindowVisible() && pCross->GetWindowCount() > 2 && pCross->GetWindow(1)->HasImage();
  }));
  ChooseCategory(L"Settings");
  auto* pSettings = View<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  ChooseInListRow(pSettings->m_wndGrid, pSettings->m_wndGrid.FindItem(432), QStringLiteral("Cross"));
  ASSERT_TRUE(apptest::LoopUntil([&] { return Doc().GetViewSettings().dwMeasureCursorID == 32515u; },
                                 std::chrono::seconds(10)));
  ASSERT_TRUE(apptest::PostedEventsRun());
  const auto shownOver = [&](QWidget* pWidget) {
    const QPoint at(pWidget->width() / 3, pWidget->height() / 2);
    MoveTo(pWidget, at);
    EXPECT_TRUE(apptest::PostedEventsRun());
    return apptest::ShownCursor(pWidget, at).shape();
  };

  ASSERT_TRUE(Frame().OnCmdMsg(32791, CN_COMMAND, nullptr));  // the length tool
  int shown = 0;
  for (int i = 0; i < pCross->GetWindowCount(); ++i) {
    CBitmapWnd* pSection = pCross->GetWindow(i);
    if (!pSection || !pSection->IsWindowVisible()) continue;
    ++shown;
    EXPECT_EQ(shownOver(pSection->GetWidget()), Qt::CrossCursor) << "cross-section " << i;
  }
  EXPECT_GT(shown, 2);

  // A measurement window of the axial slice opened now (a double click of the Select tool), and the
  // length tool chosen again in the main window: the new window shows the cross at once, with no
  // command of its own and no settings change since it opened.
  CMeasurementFrameWnd* pFrame = OpenAxialMeasurementWindow();
  ASSERT_NE(pFrame, nullptr);
  ASSERT_TRUE(Frame().OnCmdMsg(32791, CN_COMMAND, nullptr));
  ASSERT_EQ(Doc().m_iToolMode, 3);
  EXPECT_EQ(shownOver(pFrame->GetView()->m_pImageWnd->GetWidget()), Qt::CrossCursor) << "measurement window";
  pFrame->OnClose();
  ASSERT_TRUE(apptest::PostedEventsRun());
}

// At 1600 x 1000 no text is cut: every property name and every value of the settings grid (the
// SLNR layout's rows, "Cross Sections > Dimensions" among them) fits its column, the grab showing
// each value's ink up to its last letter; the two lines of the volume rendering settings'
// "Dragging Resolution" fit their label; the annotation list's "Comments" header fits its section
// beside a sort mark and the date of a measurement fits its column, each measured with the
// widget's own font and style.
TEST_F(ReadoutsOnScreen, NamesValuesHeadersAndDatesFitTheirPlacesAt1600x1000) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheDemoState());
  Frame().GetWidget()->resize(1600, 1000);
  RunEventLoopFor(300);
  CAxialBitmapWnd* pWnd = m_pAxial->GetWindow();
  const CRect image = pWnd->GetImageRect();
  const QPoint a(image.left + image.Width() / 3, image.top + image.Height() / 4);
  const QPoint b(image.left + image.Width() * 2 / 3, image.top + image.Height() / 3);
  ASSERT_TRUE(Frame().OnCmdMsg(32791, CN_COMMAND, nullptr));  // a length, for a row of the list
  QTest::mouseClick(pWnd->GetWidget(), Qt::LeftButton, {}, a);
  MoveTo(pWnd->GetWidget(), b);
  QTest::mouseClick(pWnd->GetWidget(), Qt::LeftButton, {}, b);
  QTest::mouseDClick(pWnd->GetWidget(), Qt::LeftButton, {}, b);
  ASSERT_TRUE(Frame().OnCmdMsg(32782, CN_COMMAND, nullptr));
  RunEventLoopFor(200);

  ChooseCategory(L"Settings");
  auto* pSettings = View<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  CQVXKPropertyGrid& grid = pSettings->m_wndGrid;
  ASSERT_NE(grid.FindItem(497), nullptr) << "the cross sections' \"Dimensions\"";
  const QFontMetrics gridFont(grid.GetWidget()->font());
  const QColor back = QColor::fromRgb(GetRValue(grid.GetColors().viewBack), GetGValue(grid.GetColors().viewBack),
                                      GetBValue(grid.GetColors().viewBack));
  // The Tools pane in the main window.
  const QDockWidget* pTools = Frame().GetDockingPaneManager()->FindPane(ID_PANE_TOOLS)->GetDockWidget();
  const QRect tools(pTools->mapTo(Frame().GetWidget(), QPoint(0, 0)), pTools->size());
  int checked = 0;
  for (CXTPPropertyGridItem* pItem : grid.GetVisibleRows()) {
    if (pItem->IsCategory()) continue;
    for (int top = 0; top < 200 && grid.GetItemRect(pItem).isEmpty(); ++top) grid.SetTopIndex(top);
    ASSERT_TRUE(apptest::PostedEventsRun());
    const QRect value = grid.GetValueRect(pItem);
    ASSERT_FALSE(value.isEmpty());
    int depth = 0;
    for (auto* p = pItem->GetParentItem(); p; p = p->GetParentItem()) ++depth;
    // The name is drawn from its indent to 4 pixels before the column border.
    const int shown = value.left() - 1 - (14 + 10 * std::max(0, depth - 1)) - 4;
    const QString name = QString::fromStdWString(pItem->GetCaption());
    EXPECT_LE(gridFont.horizontalAdvance(name), shown) << name.toStdString();
    // The value from 3 pixels into its rectangle to 5 pixels before its end (less a button).
    const QString text = QString::fromStdWString(pItem->GetValue()).section(QLatin1Char('\n'), 0, 0);
    const int room = value.width() - 5 - (pItem->HasInplaceButton() ? grid.GetRowHeight() : 0);
    const int width = gridFont.horizontalAdvance(text);
    EXPECT_LE(width, room) << name.toStdString() << ": " << text.toStdString();
    // On the screen, the main window grabbed as it stands: the value's rectangle shows within the
    // pane, and the value's ink reaches its last letter and stops within the rectangle.
    const QRect shownValue(grid.GetWidget()->mapTo(Frame().GetWidget(), value.topLeft()), value.size());
    ASSERT_TRUE(tools.contains(shownValue)) << name.toStdString() << ": the value's place lies outside the Tools pane";
    const QImage frame = apptest::Shown(Frame());
    int inkRight = -1;
    for (int y = 2; y < value.height() - 1; ++y)
      for (int x = 1; x < value.width() - 1; ++x)
        if (apptest::ColourDistance(frame.pixel(shownValue.left() + x, shownValue.top() + y), back.rgb()) > 150)
          inkRight = std::max(inkRight, x);
    if (!text.trimmed().isEmpty() && !pItem->HasInplaceButton()) {
      EXPECT_GE(inkRight, 3 + width - 4) << name.toStdString() << ": " << text.toStdString() << " shown cut";
      EXPECT_LT(inkRight, value.width() - 2) << name.toStdString() << ": " << text.toStdString();
    }
    ++checked;
  }
  EXPECT_GT(checked, 20);

  auto* pRavo = View<CRavoSettingsView>();
  ASSERT_NE(pRavo, nullptr);
  QLabel* pDragging = nullptr;
  for (QLabel* pLabel : pRavo->GetWidget()->findChildren<QLabel*>())
    if (pLabel->text().startsWith(QStringLiteral("Dragging"))) pDragging = pLabel;
  ASSERT_NE(pDragging, nullptr);
  ASSERT_TRUE(pDragging->isVisible());
  const QFontMetrics labelFont(pDragging->font());
  const QStringList lines = pDragging->text().split(QLatin1Char('\n'));
  for (const QString& line : lines) EXPECT_LE(labelFont.horizontalAdvance(line), pDragging->contentsRect().width()) << line.toStdString();
  EXPECT_LE(static_cast<int>(lines.size()) * labelFont.lineSpacing(), pDragging->contentsRect().height());
  Grab(*pRavo, "volume_rendering_settings");
  Grab(grid, "settings_grid");

  ChooseCategory(L"Main");
  auto* pList = View<CAnnotationReportView>();
  ASSERT_NE(pList, nullptr);
  QTreeView* pTree = pList->GetReportCtrl().GetTreeView();
  ASSERT_TRUE(PumpUntil([&] { return pTree->model()->rowCount() > 0; }, std::chrono::seconds(10)));
  ASSERT_TRUE(pTree->isVisible());
  // The header "Comments" (string 246) with the sort mark a click on it brings, in the header's
  // font and style, within its section.
  QHeaderView* pHeader = pTree->header();
  const QString caption = pTree->model()->headerData(3, Qt::Horizontal).toString();
  EXPECT_EQ(caption, QStringLiteral("Comments"));
  QStyleOptionHeader option;
  option.initFrom(pHeader);
  option.text = caption;
  option.fontMetrics = pHeader->fontMetrics();
  option.sortIndicator = QStyleOptionHeader::SortDown;
  const int headerNeed = pHeader->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), pHeader).width();
  EXPECT_LE(headerNeed, pHeader->sectionSize(3)) << "the header reads \"" << caption.toStdString() << "\" whole";
  EXPECT_LE(pHeader->sectionViewportPosition(4) + pHeader->sectionSize(4), pTree->viewport()->width())
      << "the date column within the list";
  const QModelIndex date = pTree->model()->index(0, 4);
  const QString text = date.data(Qt::DisplayRole).toString();
  ASSERT_FALSE(text.isEmpty());
  const QRect cell = pTree->visualRect(date);
  // The text within its cell, less the cell's margins, and the cell within the list's width.
  const int margin = pTree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, pTree) + 1;
  EXPECT_LE(QFontMetrics(pTree->font()).horizontalAdvance(text) + 2 * margin, cell.width()) << text.toStdString();
  EXPECT_LE(cell.right(), pTree->viewport()->width()) << text.toStdString();
  Grab(*pList, "annotation_list");
}

// The saved state "Demo arch" opens with the window it holds: the grey pane's WW and WL fields show
// it, and the panorama's greys are the phantom's tissues under that window, not the pale picture of
// the full range.
TEST_F(ReadoutsOnScreen, SavedDemoStateOpensWithItsWindow) {
  ASSERT_NO_FATAL_FAILURE(StartOnTheDemoState());
  auto* pGray = FindWindowOf<CHistogramGrayView>();
  ASSERT_NE(pGray, nullptr);
  auto* pWidth = qobject_cast<QLineEdit*>(pGray->GetWidthEdit().GetWidget());
  auto* pLevel = qobject_cast<QLineEdit*>(pGray->GetLevelEdit().GetWidget());
  ASSERT_TRUE(pWidth && pLevel);
  const std::vector<double> width = Numbers(pWidth->text().toStdWString());
  const std::vector<double> level = Numbers(pLevel->text().toStdWString());
  ASSERT_EQ(width.size(), 1u) << pWidth->text().toStdString();
  ASSERT_EQ(level.size(), 1u) << pLevel->text().toStdString();
  // A data level is a few HU wide.
  EXPECT_NEAR(width[0], demo::kDemoWindowWidthHU, 12) << "WW";
  EXPECT_NEAR(level[0], demo::kDemoWindowLevelHU, 12) << "WL";

  // The grey a tissue of the phantom gets under the stored window: soft tissue dark, cortical bone
  // (and dentin) light. Under the full range both lie in one pale band.
  const auto grey = [](double hu) {
    const double low = demo::kDemoWindowLevelHU - demo::kDemoWindowWidthHU / 2;
    return std::clamp((hu - low) / demo::kDemoWindowWidthHU * 255.0, 0.0, 255.0);
  };
  const QImage shown = Grab(*m_pPanorama->m_pWnd, "demo_state_panorama");
  const CRect image = m_pPanorama->m_pWnd->GetImageRect();
  const QRect picture = QRect(image.left, image.top, image.Width(), image.Height()).intersected(shown.rect());
  int bone = 0, soft = 0, all = 0;
  for (int y = picture.top(); y <= picture.bottom(); ++y)
    for (int x = picture.left(); x <= picture.right(); ++x) {
      const QRgb p = shown.pixel(x, y);
      if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) continue;  // the overlays' colours
      ++all;
      bone += std::abs(qGray(p) - grey(demo::hu::kCortical)) <= 4;
      soft += std::abs(qGray(p) - grey(demo::hu::kSoftTissue)) <= 4;
    }
  ASSERT_GT(all, 0);
  EXPECT_GT(bone, all / 50) << "pixels at the cortical bone's grey " << grey(demo::hu::kCortical) << ": " << bone
                            << " of " << all;
  EXPECT_GT(soft, all / 50) << "pixels at the soft tissue's grey " << grey(demo::hu::kSoftTissue) << ": " << soft
                            << " of " << all;
}

// "Orientation Indicator Color" of the settings pane: the head figure in the corner of the Z slice
// takes the colour typed, red and then blue, where it showed white before.
TEST_F(ReadoutsOnScreen, SliceWindowsHeadFigureTakesTheIndicatorColour) {
  CPosBitmapWnd* pZ = StartOnTheZSlice();
  ASSERT_NE(pZ, nullptr);
  // Pixels of the window's bottom-left corner (where the figure stands, well inside its bottom and
  // left thirds) in which one channel stands out.
  CRect client;
  pZ->GetClientRect(&client);
  const QRect corner(0, client.Height() * 2 / 3, client.Width() / 3, client.Height() / 3);
  const auto tinted = [&](const QImage& shown, int channel) {
    int n = 0;
    for (int y = corner.top(); y <= corner.bottom() && y < shown.height(); ++y)
      for (int x = corner.left(); x <= corner.right() && x < shown.width(); ++x) {
        const QRgb p = shown.pixel(x, y);
        const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
        n += c[channel] > c[(channel + 1) % 3] + 40 && c[channel] > c[(channel + 2) % 3] + 40 ? 1 : 0;
      }
    return n;
  };
  const QImage white = Grab(*pZ, "indicator_white");
  EXPECT_LT(tinted(white, 0), 3);
  EXPECT_LT(tinted(white, 2), 3);
  ChooseCategory(L"Settings");
  auto* pSettings = View<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  const struct {
    const char* typed;
    int channel;
    COLORREF colour;
  } kColours[] = {{"255; 0; 0", 0, RGB(255, 0, 0)}, {"0; 0; 255", 2, RGB(0, 0, 255)}};
  for (const auto& c : kColours) {
    SCOPED_TRACE(c.typed);
    TypeInRow(pSettings->m_wndGrid, pSettings->m_wndGrid.FindItem(385), QString::fromLatin1(c.typed));
    RunEventLoopFor(100);
    ASSERT_EQ(Doc().m_crOrientationIndicator, c.colour);
    ASSERT_TRUE(PumpUntil([&] { return tinted(Grab(*pZ), c.channel) > 10; }, std::chrono::seconds(10)))
        << "no figure in the colour: " << tinted(Grab(*pZ, "indicator_tinted"), c.channel) << " pixels";
    const QImage shown = Grab(*pZ, c.channel == 0 ? "indicator_red" : "indicator_blue");
    EXPECT_LT(tinted(shown, 2 - c.channel), 3) << "the colour before";
  }
}

// "Orientation Indicator Position" of the settings pane: a choice picked in the row's drop-down
// list takes effect at once, with no other click, and closes the editor: "Hide" picked with the
// mouse takes the head figure off the Z slice's bottom left corner; "Top Right" picked with the
// keys in the opened list draws it in that corner only.
TEST_F(ReadoutsOnScreen, IndicatorCornerPickedInTheDropDownMovesTheFigureAtOnce) {
  CPosBitmapWnd* pZ = StartOnTheZSlice();
  ASSERT_NE(pZ, nullptr);
  CRect client;
  pZ->GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  // The corners' quarters: bottom left, bottom right, top left, top right.
  const QRect corners[] = {{0, h * 3 / 4, w / 4, h / 4}, {w * 3 / 4, h * 3 / 4, w / 4, h / 4}, {0, 0, w / 4, h / 4},
                           {w * 3 / 4, 0, w / 4, h / 4}};
  // The corners (1 to 4) in which the two pictures differ by a figure's pixels, as a bit set.
  const auto differing = [&](const QImage& a, const QImage& b) {
    int bits = 0;
    for (int i = 0; i < 4; ++i) bits |= apptest::ChangedGreyPixels(a, b, corners[i], 40) > 40 ? 1 << i : 0;
    return bits;
  };
  const QImage start = Grab(*pZ, "indicator_bottom_left");
  ChooseCategory(L"Settings");
  auto* pSettings = View<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  CQVXKPropertyGrid& grid = pSettings->m_wndGrid;
  constexpr UINT kPositionRow = 378;
  // The row's drop-down list opened with a click on the editor.
  const auto openList = [&]() -> QAbstractItemView* {
    auto* pCombo = qobject_cast<QComboBox*>(apptest::OpenRowEditor(grid, grid.FindItem(kPositionRow)));
    if (!pCombo) return nullptr;
    QTest::mouseClick(pCombo, Qt::LeftButton, {}, pCombo->rect().center());
    QAbstractItemView* pList = pCombo->view();
    return PumpUntil([&] { return pList->isVisible(); }, std::chrono::seconds(10)) ? pList : nullptr;
  };

  // "Hide" clicked in the list (clicked until the list closes: it ignores a release right after it
  // opened).
  QAbstractItemView* pList = openList();
  ASSERT_NE(pList, nullptr) << "the list opened";
  const QRect hide = pList->visualRect(pList->model()->index(0, 0));
  ASSERT_TRUE(PumpUntil(
      [&] {
        if (pList->isVisible()) QTest::mouseClick(pList->viewport(), Qt::LeftButton, {}, hide.center());
        return !pList->isVisible();
      },
      std::chrono::seconds(10)));
  EXPECT_TRUE(PumpUntil([&] { return grid.GetEditor() == nullptr; }, std::chrono::seconds(5))) << "the editor closed";
  EXPECT_EQ(Doc().GetOrientationIndicatorCorner(), 0);
  EXPECT_TRUE(PumpUntil([&] { return differing(start, Grab(*pZ)) == 1; }, std::chrono::seconds(10)))
      << "the figure gone from the bottom left only: corners " << differing(start, Grab(*pZ));
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pZ}));
  const QImage none = Grab(*pZ, "indicator_hidden");

  // "Top Right" with Down four times and Return in the opened list.
  pList = openList();
  ASSERT_NE(pList, nullptr) << "the list opened";
  for (int i = 0; i < 4; ++i) QTest::keyClick(pList, Qt::Key_Down);
  QTest::keyClick(pList, Qt::Key_Return);
  EXPECT_TRUE(PumpUntil([&] { return grid.GetEditor() == nullptr; }, std::chrono::seconds(5))) << "the editor closed";
  EXPECT_EQ(Doc().GetOrientationIndicatorCorner(), 4);
  EXPECT_TRUE(PumpUntil([&] { return differing(none, Grab(*pZ)) == 1 << 3; }, std::chrono::seconds(10)))
      << "the figure in the top right only: corners " << differing(none, Grab(*pZ));
  Grab(*pZ, "indicator_top_right");
}

}  // namespace readout_on_screen
