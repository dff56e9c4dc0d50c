// What the image windows show after what the user does, read from the windows themselves: Voxa is
// started as the README starts it on the demo task with its viewing state (the real document and
// rendering library), driven by mouse and key events on its widgets, and each window is grabbed as
// it stands after the event loop ran.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "tools/demo/DemoViewingState.h"
#include "platform/ui/widgets/FileDialog.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/airway/AirwayFrame.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/MenusByHand.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/app/tests/ValueLabelDrag.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/panels/ApplicationSettingsView.h"
#include "viewer/panels/HistogramGrayView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/MeasurementFrameWnd.h"
#include "viewer/slices/MeasurementView.h"
#include "viewer/slices/PanBitmapWnd.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/TMJAxialView.h"
#include "viewer/windows/ResourceCursors.h"
#include "viewer/xyz/XYZView.h"

namespace image_windows_on_screen {

namespace fs = std::filesystem;
using apptest::RunEventLoopFor;
using apptest::Shown;
using apptest::PumpUntil;
using apptest::ChangedPixels;
using apptest::MeanGrey;

constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";

// A mouse move with the buttons held, as the desktop sends it.
void MoveWithButtons(QWidget* pWidget, QPoint p, Qt::MouseButtons buttons) {
  QMouseEvent move(QEvent::MouseMove, QPointF(p), pWidget->mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &move);
}

// Answers the program's modal dialogs as a user would: an unexpected file dialog is cancelled, a
// message box is read and closed with its default button.
class ModalResponder {
 public:
  ModalResponder() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Respond(); });
    m_timer.start(20);
  }
  std::vector<QString> m_boxTexts;
  std::vector<QMessageBox::Icon> m_boxIcons;

 private:
  void Respond() {
    QWidget* pModal = QApplication::activeModalWidget();
    if (auto* pDialog = qobject_cast<QFileDialog*>(pModal)) {
      QMetaObject::invokeMethod(pDialog, "reject", Qt::QueuedConnection);
    } else if (auto* pBox = qobject_cast<QMessageBox*>(pModal)) {
      if (!pBox->isVisible()) return;
      m_boxTexts.push_back(pBox->text());
      m_boxIcons.push_back(pBox->icon());
      QAbstractButton* pButton = pBox->defaultButton() ? static_cast<QAbstractButton*>(pBox->defaultButton())
                                                       : pBox->buttons().value(0);
      if (pButton) QMetaObject::invokeMethod(pButton, "click", Qt::QueuedConnection);
    }
  }
  QTimer m_timer;
};

// Voxa on the demo task with its viewing state, the SLNR layout shown with its images.
class ImageWindowsOnScreen : public apptest::ProgramTest {
 protected:
  ImageWindowsOnScreen() : ProgramTest("imagewindows") {}
  void SetUp() override {
    demo::PhantomOptions options;
    options.nx = 100, options.ny = 100, options.nz = 75, options.voxel = 1.0, options.noise = 0;
    UseFolder({.pTask = &options, .bViewingState = true});
    // Each slice view with its own filter chain.
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, kSettingsKey, L"bSyncContrast", 0);
  }

  // Starts the program (its main window of the size, when given) and shows the SLNR layout once the
  // panorama and the axial slice show their full-quality images.
  void Start(QSize size = {}) {
    ASSERT_TRUE(ProgramTest::Start({.bIdle = true,
                                    .bBoxesShown = true,
                                    .size = size,
                                    .bDemoState = true,
                                    .nLayout = CMainTabView::LAYOUT_SLNR}));
    if (size.isValid()) Frame().GetWidget()->resize(size);
    ASSERT_TRUE(PumpUntil([&] {
      m_pPanorama = nullptr, m_pAxial = nullptr, m_pCross = nullptr;
      for (plat::ui::IDocumentView* pView : Doc().GetViews()) {
        auto* pPan = dynamic_cast<CPanoramaView*>(pView);
        if (pPan && pPan->m_pWnd && pPan->m_pWnd->IsWindowVisible()) m_pPanorama = pPan;
        auto* pAx = dynamic_cast<CAxialView*>(pView);
        if (pAx && typeid(*pAx) == typeid(CAxialView) && pAx->GetWindow() && pAx->GetWindow()->IsWindowVisible())
          m_pAxial = pAx;
        auto* pCs = dynamic_cast<CCrossSectionView*>(pView);
        if (pCs && pCs->IsWindowVisible() && pCs->GetWindowCount() > 0) m_pCross = pCs;
      }
      return m_pPanorama && m_pAxial && m_pCross && apptest::ShowsItsImage(*m_pPanorama->m_pWnd) &&
             apptest::ShowsItsImage(*m_pAxial->GetWindow());
    }));
    ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {m_pPanorama->m_pWnd, m_pAxial->GetWindow()}));
  }

  // Chooses a tool as its tool-bar button does.
  void ChooseTool(UINT nCommand, int iMode) {
    if (Doc().m_iToolMode == iMode) return;
    ASSERT_TRUE(Frame().OnCmdMsg(nCommand, CN_COMMAND, nullptr));
    ASSERT_EQ(Doc().m_iToolMode, iMode);
  }

  CPanoramaView* m_pPanorama = nullptr;
  CAxialView* m_pAxial = nullptr;
  CCrossSectionView* m_pCross = nullptr;
};

// A length and a polygon finished by a double click show their value beside the last vertex at
// once, on the panorama and on the axial slice.
TEST_F(ImageWindowsOnScreen, MeasurementFinishedByADoubleClickShowsItsValueAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const struct {
    const char* name;
    bool bPanorama;
    UINT nCommand;
    int iMode;
    int iVertices;
    double dDown;  // how far down the window the points lie, in window heights
  } kCases[] = {
      {"length on the panorama", true, 32791, 3, 2, 0.0},
      {"length on the axial slice", false, 32791, 3, 2, 0.0},
      {"polygon on the axial slice", false, 595, 21, 3, 0.45},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CBitmapWnd* pWnd = c.bPanorama ? static_cast<CBitmapWnd*>(m_pPanorama->m_pWnd) : m_pAxial->GetWindow();
    QWidget* pWidget = pWnd->GetWidget();
    ChooseTool(c.nCommand, c.iMode);
    const CRect image = pWnd->GetImageRect();
    // The vertices come from the upper left; the value's box ends right of and above the last.
    const int down = static_cast<int>(c.dDown * image.Height());
    const QPoint a(image.left + image.Width() / 6, image.top + image.Height() / 10 + down);
    const QPoint m(image.left + image.Width() / 4, image.top + image.Height() / 2 + down);
    const QPoint b(image.left + image.Width() / 2, image.top + image.Height() / 3 + down);
    RunEventLoopFor(100);
    const QImage before = Shown(*pWnd);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
    if (c.iVertices == 3) {
      MoveWithButtons(pWidget, m, Qt::NoButton);
      QTest::mouseClick(pWidget, Qt::LeftButton, {}, m);
    }
    MoveWithButtons(pWidget, b, Qt::NoButton);
    // A double click at the last vertex: its first press places the vertex (QTest's double
    // click itself sends no press).
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
    QTest::mouseDClick(pWidget, Qt::LeftButton, {}, b);
    QCoreApplication::processEvents();
    const QImage after = Shown(*pWnd);
    const QRect valueBox(b.x() + 8, b.y() - 14, 60, 10);
    EXPECT_GT(ChangedPixels(before, after, valueBox, 30), 20);
    EXPECT_EQ(pWnd->m_pEditObject, nullptr);
  }
}

// The arrow's head follows the mouse when it is drawn from the tail, and stays at the press when
// it is drawn from the head ("Arrow Draw Order" of the settings).
TEST_F(ImageWindowsOnScreen, ArrowDrawOrderSettingChoosesTheEndThatFollowsTheMouse) {
  for (const DWORD bFromTail : {0u, 1u}) {
    SCOPED_TRACE(bFromTail);
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, kSettingsKey, L"bDrawArrowFromTail", bFromTail);
    ASSERT_NO_FATAL_FAILURE(Start());
    CAxialBitmapWnd* pWnd = m_pAxial->GetWindow();
    QWidget* pWidget = pWnd->GetWidget();
    ChooseTool(33237, 10);
    const CRect image = pWnd->GetImageRect();
    const QPoint a(image.left + image.Width() / 4, image.top + image.Height() / 2);
    const QPoint b(image.left + image.Width() * 3 / 4, a.y());
    const QImage before = Shown(*pWnd);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
    MoveWithButtons(pWidget, (a + b) / 2, Qt::NoButton);
    MoveWithButtons(pWidget, b, Qt::NoButton);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
    QCoreApplication::processEvents();
    const QImage after = Shown(*pWnd);
    // The widest column of the drawn arrow within 40 pixels of each end: the head is about twice
    // as wide as the shaft.
    const auto widest = [&](int x0, int x1) {
      int most = 0;
      for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
        most = std::max(most, ChangedPixels(before, after, QRect(x, a.y() - 40, 1, 81), 30));
      return most;
    };
    const int atPress = widest(a.x(), a.x() + 40), atRelease = widest(b.x() - 40, b.x());
    if (bFromTail)
      EXPECT_GT(atRelease, atPress) << "press end " << atPress << ", mouse end " << atRelease;
    else
      EXPECT_GT(atPress, atRelease) << "press end " << atPress << ", mouse end " << atRelease;
    Stop();
  }
}

// A right drag on the axial slice changes its grey while the button is held, and the picture
// after the release keeps the new window.
TEST_F(ImageWindowsOnScreen, RightDragChangesTheSliceGreyWhileItRuns) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ChooseTool(32782, 1);
  CAxialBitmapWnd* pWnd = m_pAxial->GetWindow();
  QWidget* pWidget = pWnd->GetWidget();
  const CRect image = pWnd->GetImageRect();
  const QRect picture(image.left, image.top, image.Width(), image.Height());
  // Empty image space in a corner: nothing to select there.
  const QPoint start(image.left + 6, image.top + 6);
  const QImage before = Shown(*pWnd);
  QTest::mousePress(pWidget, Qt::RightButton, {}, start);
  // Downwards raises the level: the slice gets darker.
  for (int step = 1; step <= 8; ++step) {
    MoveWithButtons(pWidget, start + QPoint(0, 10 * step), Qt::RightButton);
    QCoreApplication::processEvents();
  }
  const QImage during = Shown(*pWnd);
  EXPECT_LT(MeanGrey(during, picture), MeanGrey(before, picture) - 20);
  QTest::mouseRelease(pWidget, Qt::RightButton, {}, start + QPoint(0, 80));
  RunEventLoopFor(300);
  const QImage released = Shown(*pWnd);
  EXPECT_LT(MeanGrey(released, picture), MeanGrey(before, picture) - 20);
  EXPECT_NEAR(MeanGrey(released, picture), MeanGrey(during, picture), 5.0);
  EXPECT_FALSE(Doc().CEngineDocument::m_bInteracting);
}

// While the measurement window's chain is current, a window width typed into the grey histogram
// pane and the contrast's "Reset" change the measurement window's picture.
TEST_F(ImageWindowsOnScreen, MeasurementWindowFollowsAWindowWidthChange) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ChooseTool(32782, 1);
  CAxialBitmapWnd* pWnd = m_pAxial->GetWindow();
  const CRect image = pWnd->GetImageRect();
  QTest::mouseDClick(pWnd->GetWidget(), Qt::LeftButton, {}, QPoint(image.left + 3, image.top + 3));
  RunEventLoopFor(300);
  auto* pFrame = dynamic_cast<CMeasurementFrameWnd*>(pWnd->m_pMeasurementWnd);
  ASSERT_NE(pFrame, nullptr);
  CMeasurementView* pView = pFrame->GetView();
  ASSERT_NE(pView, nullptr);
  ASSERT_EQ(Doc().m_imageFilterCollection.GetCurrent(), pView->GetImageFilters());
  CBitmapWnd* pCopy = pView->m_pImageWnd.get();
  const CRect copied = pCopy->GetImageRect();
  const QRect picture(copied.left, copied.top, copied.Width(), copied.Height());
  const QImage before = Shown(*pCopy);

  CHistogramGrayView* pGray = nullptr;
  for (QWidget* pWidget : QApplication::allWidgets())
    if (auto* p = dynamic_cast<CHistogramGrayView*>(CWnd::FromWidget(pWidget))) pGray = p;
  ASSERT_NE(pGray, nullptr);
  const int width = pView->GetImageFilters()->m_densityConversion.GetWindowWidthLimited();
  auto* pEdit = qobject_cast<QLineEdit*>(pGray->GetWidthEdit().GetWidget());
  ASSERT_NE(pEdit, nullptr);
  pEdit->selectAll();
  QTest::keyClicks(pEdit, QString::number(std::max(1, pEdit->text().toInt() / 4)));
  QTest::keyClick(pEdit, Qt::Key_Return);
  RunEventLoopFor(300);
  EXPECT_LT(pView->GetImageFilters()->m_densityConversion.GetWindowWidthLimited(), width);
  const QImage after = Shown(*pCopy);
  EXPECT_GT(ChangedPixels(before, after, picture, 30), picture.width() * picture.height() / 20);
  // "Reset" of the contrast (the presets pane's button) goes to the current chain's views alone.
  ASSERT_TRUE(Frame().OnCmdMsg(585, CN_COMMAND, nullptr));
  RunEventLoopFor(300);
  EXPECT_GT(pView->GetImageFilters()->m_densityConversion.GetWindowWidthLimited(), width / 2);
  const QImage reset = Shown(*pCopy);
  EXPECT_GT(ChangedPixels(after, reset, picture, 30), picture.width() * picture.height() / 20);
  pFrame->OnClose();
  RunEventLoopFor(100);
}

// "Windows Bitmap" with a name typed without an extension writes a bitmap; an export that cannot
// be written says why.
TEST_F(ImageWindowsOnScreen, ExportWritesTheChosenTypeAndAFailureGivesTheWritersReason) {
  ORVTEST_REQUIRE_PROGRAM("identify");
  ASSERT_NO_FATAL_FAILURE(Start());
  const fs::path out = m_dir / "out";
  fs::create_directories(out);
  ModalResponder responder;
  // The file dialog answers as the user's choice: the name typed under the second filter ("Windows
  // Bitmap"); Qt's own dialog restores its first name while it loads folders in the background.
  plat::ui::FileDialogRecorder files;

  // The axial slice's "Export", the bitmap filter, the name "scan".
  files.Answer(plat::FromUtf8((out / "scan").string()), 2);
  m_pAxial->OnCmdMsg(33199, CN_COMMAND, nullptr);
  RunEventLoopFor(100);
  EXPECT_FALSE(fs::exists(out / "scan.jpg"));
  std::string format;
  orvtest::RunCommand("identify -format %m " + orvtest::Quote(out / "scan.bmp") + " 2>&1", &format);
  EXPECT_EQ(format.substr(0, 3), "BMP") << format;
  EXPECT_TRUE(responder.m_boxTexts.empty());

  // A folder in the place of the file: the axial export and the cross-section export report the
  // writer's reason after the standard text.
  const std::string reason = std::generic_category().message(EISDIR);
  fs::create_directories(out / "taken.bmp");
  for (int i = 1; i <= 64; ++i) fs::create_directories(out / ("cs_" + std::to_string(i) + ".bmp"));
  files.Answer(plat::FromUtf8((out / "taken").string()), 2);
  m_pAxial->OnCmdMsg(33199, CN_COMMAND, nullptr);
  RunEventLoopFor(100);
  files.Answer(plat::FromUtf8((out / "cs").string()), 2);
  m_pCross->OnCmdMsg(33234, CN_COMMAND, nullptr);
  RunEventLoopFor(100);
  ASSERT_EQ(responder.m_boxTexts.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string text = responder.m_boxTexts[i].toStdString();
    EXPECT_EQ(text.rfind("An error occured while saving ", 0), 0u) << text;
    EXPECT_NE(text.find(".bmp.\n\n" + reason), std::string::npos) << "[" << text << "]";
    EXPECT_EQ(responder.m_boxIcons[i], QMessageBox::Critical);
  }
}

// The composite exports of the XYZ and Airway tabs ("All" of Export, and Save without a host's
// database) onto a folder in the place of the file: the box gives the standard text with the file's
// name, two line breaks and the writer's reason.
TEST_F(ImageWindowsOnScreen, CompositeExportFailuresGiveTheWritersReason) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto* pTabView = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  const fs::path out = m_dir / "out";
  fs::create_directories(out / "xyz.bmp");
  fs::create_directories(out / "airway.bmp");
  fs::create_directories(out / "airwaysaved.bmp");
  const std::string reason = std::generic_category().message(EISDIR);
  ModalResponder responder;
  plat::ui::FileDialogRecorder files;

  pTabView->ShowLayout(CMainTabView::LAYOUT_XYZ);
  CXYZView* pXYZ = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (plat::ui::IDocumentView* pView : Doc().GetViews())
      if (auto* p = dynamic_cast<CXYZView*>(pView); p && typeid(*p) == typeid(CXYZView)) pXYZ = p;
    return pXYZ && pXYZ->m_pWndZ && pXYZ->m_pWndY && pXYZ->m_pWndX && pXYZ->m_pWndZ->HasImage() &&
           pXYZ->m_pWndY->HasImage() && pXYZ->m_pWndX->HasImage();
  }));
  RunEventLoopFor(300);
  files.Answer(plat::FromUtf8((out / "xyz").string()), 2);
  ASSERT_TRUE(Frame().OnCmdMsg(33212, CN_COMMAND, nullptr));
  RunEventLoopFor(100);

  pTabView->ShowLayout(CMainTabView::LAYOUT_AIRWAY);
  CAirwayFrame* pAirway = apptest::FindWindowOf<CAirwayFrame>();
  ASSERT_NE(pAirway, nullptr);
  ASSERT_TRUE(PumpUntil([&] {
    return pAirway->m_pZView && pAirway->m_pYView && pAirway->m_pRightXView &&
           pAirway->m_pZView->m_pWndZ && pAirway->m_pZView->m_pWndZ->HasImage() && pAirway->m_pYView->m_pWndY &&
           pAirway->m_pYView->m_pWndY->HasImage() && pAirway->m_pRightXView->m_pWndX &&
           pAirway->m_pRightXView->m_pWndX->HasImage();
  }));
  RunEventLoopFor(300);
  ASSERT_FALSE(pAirway->GetAirwayViewHBITMAP().isNull());
  for (const auto& [nID, name] : {std::pair{CAirwayFrame::ID_EXPORT_ALL, "airway"},
                                  std::pair{CAirwayFrame::ID_SAVE_ALL, "airwaysaved"}}) {
    files.Answer(plat::FromUtf8((out / name).string()), 2);
    ASSERT_TRUE(Frame().OnCmdMsg(nID, CN_COMMAND, nullptr)) << nID;
    RunEventLoopFor(100);
  }

  const char* kNames[] = {"xyz.bmp", "airway.bmp", "airwaysaved.bmp"};
  ASSERT_EQ(responder.m_boxTexts.size(), std::size(kNames));
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    const std::string text = responder.m_boxTexts[i].toStdString();
    EXPECT_EQ(text.rfind("An error occured while saving ", 0), 0u) << text;
    EXPECT_NE(text.find(std::string(kNames[i]) + ".\n\n" + reason), std::string::npos) << "[" << text << "]";
    EXPECT_EQ(responder.m_boxIcons[i], QMessageBox::Critical);
  }
  // Nothing was written beside the folders.
  EXPECT_FALSE(fs::exists(out / "xyz.jpg"));
  EXPECT_TRUE(fs::is_directory(out / "airway.bmp"));
}

// A length's value dragged to another place shows there, and no longer where it was, in the axial
// slice, a cross-section and the panorama.
TEST_F(ImageWindowsOnScreen, LengthValueDroppedShowsAtTheDropPlace) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // At 1600 x 1000 and at the settings' scale "400%" the cross-sections are large enough for a
  // length and its value.
  Frame().GetWidget()->resize(1600, 1000);
  ASSERT_NO_FATAL_FAILURE(apptest::ChooseCategory(Frame(), L"Settings"));
  CApplicationSettingsView* pSettings = apptest::FindWindowOf<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  CXTPPropertyGridItem* pScale = nullptr;
  if (CXTPPropertyGridItem* pImages = pSettings->m_wndGrid.FindItem(566))
    for (int i = 0; i < pImages->GetChildCount() && !pScale; ++i)
      if (CXTPPropertyGridItem* pCross = pImages->GetChild(i); pCross->GetID() == 486)
        for (int k = 0; k < pCross->GetChildCount() && !pScale; ++k)
          if (pCross->GetChild(k)->GetID() == 500) pScale = pCross->GetChild(k);
  ASSERT_NO_FATAL_FAILURE(apptest::ChooseInListRow(pSettings->m_wndGrid, pScale, QStringLiteral("400%")));
  CBitmapWnd* pSection = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (int i = 0; i < m_pCross->GetWindowCount() && !pSection; ++i)
      if (CBitmapWnd* p = m_pCross->GetWindow(i);
          p && p->IsWindowVisible() && p->HasImage() && p->m_slicePlane.bHighResolution && p->GetImageRect().Width() > 80)
        pSection = p;
    return pSection && m_pAxial->GetWindow()->m_slicePlane.bHighResolution &&
           m_pPanorama->m_pWnd->m_slicePlane.bHighResolution;
  }, std::chrono::seconds(60))) << "no cross-section shown large: " << [&] {
    std::string widths;
    for (int i = 0; i < m_pCross->GetWindowCount(); ++i)
      if (CBitmapWnd* p = m_pCross->GetWindow(i); p && p->IsWindowVisible())
        widths += std::to_string(p->GetImageRect().Width()) + "x" + std::to_string(p->GetImageRect().Height()) + " ";
    return widths;
  }();
  RunEventLoopFor(500);
  const std::pair<const char*, CBitmapWnd*> kWindows[] = {
      {"axial", m_pAxial->GetWindow()}, {"cross-section", pSection}, {"panorama", m_pPanorama->m_pWnd}};
  for (const auto& [name, pWnd] : kWindows) {
    SCOPED_TRACE(name);
    QWidget* pWidget = pWnd->GetWidget();
    ChooseTool(32782, 1);
    RunEventLoopFor(200);
    const QImage empty = Shown(*pWnd);
    const CRect image = pWnd->GetImageRect();
    const QPoint a(image.left + image.Width() / 6, image.top + image.Height() / 5);
    const QPoint b(image.left + image.Width() * 3 / 5, image.top + image.Height() / 3);
    ChooseTool(32791, 3);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
    MoveWithButtons(pWidget, b, Qt::NoButton);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
    QTest::mouseDClick(pWidget, Qt::LeftButton, {}, b);
    RunEventLoopFor(300);
    ASSERT_EQ(pWnd->m_pEditObject, nullptr) << "the length is finished";
    ChooseTool(32782, 1);
    RunEventLoopFor(300);

    const apptest::ValueLabelPicture value{a, b, empty};
    const QImage drawn = Shown(*pWnd);
    const QRect label = value.Find(drawn);
    ASSERT_FALSE(label.isEmpty()) << "no value beside the length";
    ASSERT_LT(label.height(), image.Height() / 4) << "the value's box is the only change away from the line";
    const int before = value.Added(drawn, label);
    ASSERT_GT(before, 20);
    // Taken at its middle, dropped lower down and a little to the left, off the line.
    const QPoint from = label.center(), to = from + QPoint(-image.Width() / 10, image.Height() / 3);
    apptest::DragWithLeftButton(pWidget, from, to);
    RunEventLoopFor(300);
    const QImage shown = Shown(*pWnd);
    Save(drawn, std::string(name) + "_value_before.png");
    Save(shown, std::string(name) + "_value_dropped.png");
    const QRect dropped = label.translated(to - from);
    EXPECT_GE(value.Added(shown, dropped), before / 2) << "the value at the drop place";
    EXPECT_LE(value.Added(shown, label), before / 5) << "the value at its old place, " << before << " pixels before";
  }
}

// A drag on the axial slice away from its curve shows the tilt cursor, with Ctrl held the turn
// (in-plane rotation) cursor, and after the release the tool's cursor again.
TEST_F(ImageWindowsOnScreen, AxialDragShowsTheTiltAndTurnCursors) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CAxialBitmapWnd* pWnd = m_pAxial->GetWindow();
  QWidget* pWidget = pWnd->GetWidget();
  ChooseTool(32782, 1);
  // The demo's curve locks the attitude: "Lock Attitude" of the axial view's menu frees it.
  if (m_pAxial->IsAttitudeLocked()) {
    ASSERT_TRUE(m_pAxial->OnCmdMsg(33737, CN_COMMAND, nullptr));
  }
  ASSERT_TRUE(PumpUntil([&] { return pWnd->m_bAdvancedMouseEvents != 0; }, std::chrono::seconds(20)))
      << "the attitude stays locked";
  RunEventLoopFor(200);
  const CRect image = pWnd->GetImageRect();
  const struct {
    const char* name;
    Qt::KeyboardModifiers keys;
    int iCursor;
  } kDrags[] = {{"tilt", Qt::NoModifier, kCursorRotate}, {"turn", Qt::ControlModifier, kCursorRoll}};
  for (const auto& c : kDrags) {
    SCOPED_TRACE(c.name);
    // A corner of the image: no curve and no object under it.
    const QPoint from(image.left + 6, image.top + 6);
    ASSERT_EQ(pWnd->HitTestObjects(CPoint(from.x(), from.y())), nullptr);
    QTest::mousePress(pWidget, Qt::LeftButton, c.keys, from);
    QCursor during;
    for (int step = 1; step <= 4; ++step) {
      const QPoint p = from + QPoint(3 * step, 2 * step);
      QMouseEvent move(QEvent::MouseMove, QPointF(p), pWidget->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                       c.keys);
      QCoreApplication::sendEvent(pWidget, &move);
      during = apptest::ShownCursor(pWidget, p);
    }
    EXPECT_TRUE(apptest::ShowsImage(during, ResourceCursorImage(c.iCursor))) << "shape " << during.shape();
    const QPoint to = from + QPoint(12, 8);
    QTest::mouseRelease(pWidget, Qt::LeftButton, c.keys, to);
    RunEventLoopFor(100);
    const QCursor after = apptest::ShownCursor(pWidget, to);
    EXPECT_EQ(after.shape(), Qt::ArrowCursor) << "the select tool's cursor after the drag";
  }
}

// The thumbnail of the SLNR layout (its composite picture) shows the axial slice with the whole
// curve: the curve selected, its control points in their colour, whether or not the window shows
// it so.
TEST_F(ImageWindowsOnScreen, SlnrThumbnailShowsTheWholeCurve) {
  ASSERT_NO_FATAL_FAILURE(Start());
  CXYZView* pXYZ = nullptr;
  for (plat::ui::IDocumentView* pView : Doc().GetViews())
    if (auto* p = dynamic_cast<CXYZView*>(pView); p && typeid(*p) == typeid(CXYZView)) pXYZ = p;
  ASSERT_NE(pXYZ, nullptr);
  CCurveData* pCurve = Doc().GetCurveData(apptest::kDemoArch);
  ASSERT_NE(pCurve, nullptr);
  const int points = pCurve->GetPointCount();
  ASSERT_GT(points, 3);
  ASSERT_FALSE(pCurve->IsSelected()) << "the window shows the curve unselected";
  CAxialBitmapWnd* pWnd = m_pAxial->GetWindow();
  const CSize size = pWnd->GetOriginalImageSize();
  const QImage thumbnail = pXYZ->GetSellanViewBitmap();
  ASSERT_FALSE(thumbnail.isNull());
  Save(thumbnail, "slnr_thumbnail.png");
  ASSERT_GE(thumbnail.width(), size.cx);
  ASSERT_GE(thumbnail.height(), size.cy);
  // Pixels of the control points' colour, red (laid over the slice's grey), in the axial part (the
  // composite's top-left): a mark at each point of the selected curve.
  const COLORREF point = pCurve->GetPointColor();
  ASSERT_GT(int(GetRValue(point)), int(GetGValue(point)) + 100) << std::hex << point;
  ASSERT_GT(int(GetRValue(point)), int(GetBValue(point)) + 100) << std::hex << point;
  const auto markedPixels = [&](const QImage& picture, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QRgb p = picture.pixel(x, y);
        n += qRed(p) > qGreen(p) + 50 && qRed(p) > qBlue(p) + 50 ? 1 : 0;
      }
    return n;
  };
  const int inThumbnail = markedPixels(thumbnail, QRect(0, 0, size.cx, size.cy));
  EXPECT_GE(inThumbnail, 2 * points) << points << " control points";
  // The window itself and the curve are left as they were.
  const QImage shown = Shown(*pWnd);
  const CRect image = pWnd->GetImageRect();
  EXPECT_EQ(markedPixels(shown, QRect(image.left, image.top, image.Width(), image.Height()).intersected(shown.rect())), 0);
  EXPECT_FALSE(pCurve->IsSelected());
}

// The zoom-region frame on the axial slice is drawn as wide as the thicker of the two lines of the
// default partial-slice cube, rounded half away from zero, in the cube's colour.
TEST_F(ImageWindowsOnScreen, ZoomRegionFrameIsAsWideAsTheCubesThickerLine) {
  constexpr const wchar_t* kCube = L"SOFTWARE\\Halvex\\Orvella\\Annotations\\PartialSliceCube";
  constexpr QRgb kMagenta = qRgb(255, 0, 255);
  const struct {
    const wchar_t* kocchi;
    const wchar_t* attchi;
    int width;
  } kCases[] = {{L"2.5", L"1.0", 3}, {L"1.0", L"4.4", 4}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.width);
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, kCube, L"crLine", RGB(255, 0, 255));
    orvtest::SetRegistryString(HKEY_CURRENT_USER, kCube, L"fLineThicknessKocchi", c.kocchi);
    orvtest::SetRegistryString(HKEY_CURRENT_USER, kCube, L"fLineThicknessAttchi", c.attchi);
    ASSERT_NO_FATAL_FAILURE(Start());
    ChooseTool(32782, 1);
    CAxialBitmapWnd* pWnd = m_pAxial->GetWindow();
    ASSERT_TRUE(pWnd->IsZoomRegionShown());
    // The runs of the frame's colour across each row: along the top and bottom sides they are the
    // side's length, across the left and right sides the line's width.
    std::map<int, int> runs;
    const QImage shown = Shown(*pWnd);
    Save(shown, "zoom_frame_" + std::to_string(c.width) + ".png");
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0, run = 0; x <= shown.width(); ++x) {
        if (x < shown.width() && shown.pixel(x, y) == kMagenta) {
          ++run;
        } else if (run > 0) {
          if (run < 20) ++runs[run];
          run = 0;
        }
      }
    ASSERT_FALSE(runs.empty()) << "no frame in the cube's colour";
    const auto widest = std::max_element(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(widest->first, c.width) << "rows crossing the sides: " << widest->second;
    EXPECT_GT(widest->second, 40) << "both sides of the frame";
    Stop();
  }
}

// ---- the arch curve on the axial slice, the panorama's lines ----

// The main window's size for the tests below: the panorama wide enough for its lines.
const QSize kWindowSize(1400, 900);

// The window's client point of a point of the volume (mm), through the window's slice plane.
QPoint OnWindow(const CBitmapWnd& wnd, const C3DVectorD& volumeMM) {
  const C3DVectorD p = wnd.m_slicePlane.VolumeToPlane(volumeMM);
  const CPoint c = wnd.PlaneMMToClient(C2DVectorD(p.x, p.y));
  return QPoint(c.x, c.y);
}

// The control points of the curve where the window shows them.
std::vector<QPoint> ControlPointsOn(const CBitmapWnd& wnd, const CCurveData& curve) {
  std::vector<QPoint> points;
  for (const C3DVectorD& p : curve.m_arrControlPoints) points.push_back(OnWindow(wnd, p));
  return points;
}

// Pixels within `reach` of the point whose colour changed between the two grabs. (A rubber band
// inverts the picture: over a grey near the middle one it hardly shows.)
int ChangedNear(const QImage& a, const QImage& b, QPoint p, int reach = 3) {
  return ChangedPixels(a, b, QRect(p.x() - reach, p.y() - reach, 2 * reach + 1, 2 * reach + 1), 20);
}

// Whether the two points lie within a pixel of each other on both axes.
bool Near(QPoint a, QPoint b, int within = 1) {
  return std::abs(a.x() - b.x()) <= within && std::abs(a.y() - b.y()) <= within;
}

// The window grabbed at a press and after the moves that followed it, the button still held.
struct HeldGrabs {
  QImage pressed, held;
};
// Presses the left button at `from`, then moves with it held to `to` in steps.
HeldGrabs HeldDrag(const CWnd& wnd, QPoint from, QPoint to) {
  QWidget* pWidget = wnd.GetWidget();
  HeldGrabs grabs;
  QTest::mousePress(pWidget, Qt::LeftButton, {}, from);
  QCoreApplication::processEvents();
  grabs.pressed = Shown(wnd);
  for (int step = 1; step <= 4; ++step) MoveWithButtons(pWidget, from + (to - from) * step / 4, Qt::LeftButton);
  QCoreApplication::processEvents();
  grabs.held = Shown(wnd);
  return grabs;
}

// A context mapping as the window maps its plane (for the curve's hit tests).
struct WindowMapping {
  explicit WindowMapping(const CBitmapWnd& wnd) { wnd.PrepareDC(&dc); }
  QImage image{1, 1, QImage::Format_RGB32};
  CDC dc{&image};
};

// The colour of a COLORREF as a grab shows it.
QRgb RgbOf(COLORREF colour) { return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)); }

// The columns in which more than a quarter of the grab's rows show the colour (as drawn: within a
// few steps).
std::vector<int> ColumnsOf(const QImage& picture, QRgb colour) {
  std::vector<int> columns;
  for (int x = 0; x < picture.width(); ++x) {
    int n = 0;
    for (int y = 0; y < picture.height(); ++y) n += apptest::ColourDistance(picture.pixel(x, y), colour) < 8;
    if (n > picture.height() / 4) columns.push_back(x);
  }
  return columns;
}

// The one column in which most rows changed between the two grabs (a line drawn in one of them);
// -1 when there is none or more than one.
int LineColumn(const QImage& with, const QImage& without) {
  int found = -1;
  for (int x = 0; x < with.width(); ++x) {
    if (ChangedPixels(with, without, QRect(x, 0, 1, with.height()), 30) < with.height() * 3 / 4) continue;
    if (found >= 0) return -1;
    found = x;
  }
  return found;
}

// The panorama's mid-sagittal line as the user finds it: drawn in one column (the grab with it
// against `without`, a grab of the window without it), a press there takes it and a drag of 30
// pixels moves it as far: the curve's position by 30 pixels in mm, the drawn line to the column.
void ExpectMidSagittalLineDragsFromWhereItIsDrawn(CPanBitmapWnd& wnd, const QImage& without) {
  const QImage with = Shown(wnd);
  const int x = LineColumn(with, without);
  ASSERT_GE(x, 0) << "no single column of the mid-sagittal line";
  const CRect image = wnd.GetImageRect();
  const CPoint crossing = wnd.GetCursorClientPoint();
  ASSERT_GT(std::abs(x - crossing.x), 8) << "the line lies on the vertical cursor";
  const int row = std::abs(image.top + image.Height() / 4 - crossing.y) > 10 ? image.top + image.Height() / 4
                                                                             : image.top + image.Height() * 3 / 4;
  const int dx = x + 40 < image.right ? 30 : -30;
  const double before = wnd.GetMidSagittalLinePos();
  QWidget* pWidget = wnd.GetWidget();
  QTest::mousePress(pWidget, Qt::LeftButton, {}, QPoint(x, row));
  for (int step = 1; step <= 3; ++step) MoveWithButtons(pWidget, QPoint(x + dx * step / 3, row), Qt::LeftButton);
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, QPoint(x + dx, row));
  const double ppm = wnd.GetPixelsPerMM().x;
  EXPECT_TRUE(PumpUntil([&] { return std::fabs(wnd.GetMidSagittalLinePos() - before) > 0.5 * std::fabs(dx) / ppm; },
                        std::chrono::seconds(10)))
      << "the press at the drawn line took no line";
  EXPECT_NEAR(wnd.GetMidSagittalLinePos() - before, dx / ppm, 1.0 / ppm + 1e-3);
  ASSERT_TRUE(apptest::FullPicturesIn(*wnd.GetDocument(), {&wnd}));
  const int moved = LineColumn(Shown(wnd), without);
  EXPECT_LE(std::abs(moved - (x + dx)), 1) << "drawn at " << moved << ", dragged to " << x + dx;
}

// While the button is held, a drag of one of the arch curve's control points, of the whole curve
// and of a cross-section marker's end shows its rubber band: along the curve through the mouse, the
// markers at their new width. The edits land at the release.
TEST_F(ImageWindowsOnScreen, ArchCurveDragsShowTheirRubberBandWhileTheButtonIsHeld) {
  ASSERT_NO_FATAL_FAILURE(Start(kWindowSize));
  ChooseTool(32782, 1);
  CAxialBitmapWnd* pWnd = m_pAxial->GetWindow();
  CCurveData* pCurve = Doc().GetCurveData(apptest::kDemoArch);
  ASSERT_NE(pCurve, nullptr);
  ASSERT_GT(pCurve->GetPointCount(), 3);
  const CRect image = pWnd->GetImageRect();
  const QPoint centre((image.left + image.right) / 2, (image.top + image.bottom) / 2);
  const auto settle = [&] { ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pWnd})); };

  {
    SCOPED_TRACE("control point");
    const std::vector<QPoint> points = ControlPointsOn(*pWnd, *pCurve);
    // The point farthest right of the image's centre (off the centre on both axes).
    const std::size_t k = static_cast<std::size_t>(
        std::max_element(points.begin(), points.end(), [](QPoint a, QPoint b) { return a.x() < b.x(); }) -
        points.begin());
    ASSERT_NE(points[k].y(), centre.y());
    const QPoint to = points[k] + QPoint(-16, -12);
    const auto [pressed, held] = HeldDrag(*pWnd, points[k], to);
    Save(held, "curve_point_drag.png");
    EXPECT_GT(ChangedNear(pressed, held, to), 0) << "the band through the mouse";
    for (std::size_t j = 0; j < points.size(); ++j) {
      if (j == k) continue;
      EXPECT_GT(ChangedNear(pressed, held, points[j]), 0) << "the band through point " << j;
    }
    QTest::mouseRelease(pWnd->GetWidget(), Qt::LeftButton, {}, to);
    EXPECT_TRUE(PumpUntil([&] { return Near(ControlPointsOn(*pWnd, *pCurve)[k], to); }, std::chrono::seconds(20)));
    settle();
  }
  ASSERT_FALSE(HasFatalFailure()) << "a step above failed";

  {
    SCOPED_TRACE("whole curve");
    const std::vector<QPoint> points = ControlPointsOn(*pWnd, *pCurve);
    // A place on the curve between two control points, off them and off the markers' ends.
    WindowMapping mapping(*pWnd);
    const C2DVectorD scale = pWnd->GetPixelsPerMM();
    std::optional<QPoint> press;
    for (std::size_t m = points.size() / 2 - 1; m + 1 < points.size() && !press; ++m) {
      const QPoint mid = (points[m] + points[m + 1]) / 2;
      for (int dy = 0; dy <= 8 && !press; ++dy)
        for (const int sign : {1, -1}) {
          const QPoint q = mid + QPoint(0, sign * dy);
          const C2DVectorD mm = pWnd->ClientToPlaneMM(CPoint(q.x(), q.y()));
          if (pCurve->HitTestPoint(pWnd->m_slicePlane, scale, mm) < 0 &&
              pCurve->HitTestMarkerEnd(pWnd->m_slicePlane, scale, mm) < 0 &&
              pCurve->HitTest(pWnd->m_slicePlane, scale, mm, &mapping.dc)) {
            press = q;
            break;
          }
        }
    }
    ASSERT_TRUE(press.has_value()) << "no place on the curve between its points";
    const QPoint shift(14, 10);
    const auto [pressed, held] = HeldDrag(*pWnd, *press, *press + shift);
    Save(held, "curve_line_drag.png");
    EXPECT_GT(ChangedNear(pressed, held, *press + shift), 0) << "the band under the mouse";
    for (std::size_t j = 0; j < points.size(); ++j)
      EXPECT_GT(ChangedNear(pressed, held, points[j] + shift), 0) << "the band through moved point " << j;
    QTest::mouseRelease(pWnd->GetWidget(), Qt::LeftButton, {}, *press + shift);
    EXPECT_TRUE(PumpUntil(
        [&] {
          const std::vector<QPoint> moved = ControlPointsOn(*pWnd, *pCurve);
          for (std::size_t j = 0; j < points.size(); ++j)
            if (!Near(moved[j], points[j] + shift)) return false;
          return true;
        },
        std::chrono::seconds(20)));
    settle();
  }
  ASSERT_FALSE(HasFatalFailure()) << "a step above failed";

  {
    SCOPED_TRACE("marker end");
    ASSERT_GT(pCurve->m_vecXSecDrawingPoints.size(), 2u);
    const C2DVectorD scale = pWnd->GetPixelsPerMM();
    const auto client = [&](double x, double y) {
      const CPoint c = pWnd->PlaneMMToClient(C2DVectorD(x, y));
      return QPoint(c.x, c.y);
    };
    // A marker near the middle that a press on its start takes (not a neighbour's start nearby),
    // pulled 12 pixels outwards along it.
    const std::vector<XSecMarker>& markers = pCurve->m_vecXSecDrawingPoints;
    std::size_t m = markers.size() / 2;
    while (m > 0 && pCurve->HitTestMarkerEnd(pWnd->m_slicePlane, scale, C2DVectorD(markers[m].fX0, markers[m].fY0)) !=
                        static_cast<int>(m))
      --m;
    const XSecMarker grabbed = markers[m];
    const double cx = (grabbed.fX0 + grabbed.fX1) / 2.0, cy = (grabbed.fY0 + grabbed.fY1) / 2.0;
    const double half = std::hypot(grabbed.fX0 - cx, grabbed.fY0 - cy);
    ASSERT_GT(half, 0);
    const double ux = (grabbed.fX0 - cx) / half, uy = (grabbed.fY0 - cy) / half;
    const double pull = 12 / scale.x;  // mm (square pixels)
    const QPoint from = client(grabbed.fX0, grabbed.fY0);
    const QPoint to = client(grabbed.fX0 + ux * pull, grabbed.fY0 + uy * pull);
    const double width = 2 * (half + pull);
    const auto [pressed, held] = HeldDrag(*pWnd, from, to);
    Save(held, "curve_width_drag.png");
    // Every marker at the new width about its own middle: both its ends moved out.
    for (const std::size_t i : {std::size_t(0), m, markers.size() - 1}) {
      const XSecMarker& mk = markers[i];
      const double mx = (mk.fX0 + mk.fX1) / 2.0, my = (mk.fY0 + mk.fY1) / 2.0;
      const double h = std::hypot(mk.fX0 - mx, mk.fY0 - my);
      const double vx = (mk.fX0 - mx) / h, vy = (mk.fY0 - my) / h;
      EXPECT_GT(ChangedNear(pressed, held, client(mx + vx * width / 2, my + vy * width / 2)), 0) << "marker " << i;
      EXPECT_GT(ChangedNear(pressed, held, client(mx - vx * width / 2, my - vy * width / 2)), 0) << "marker " << i;
    }
    const CCrossSectionImageData* pSections = Doc().GetCrossSectionImageData(apptest::kDemoArch);
    ASSERT_NE(pSections, nullptr);
    QTest::mouseRelease(pWnd->GetWidget(), Qt::LeftButton, {}, to);
    EXPECT_TRUE(PumpUntil([&] { return std::fabs(pSections->GetWidthMM() - width) < 0.5; }, std::chrono::seconds(20)))
        << pSections->GetWidthMM() << " mm, not " << width;
  }
}

// A curve being drawn with the spline tool shows its rubber band through every placed point and the
// mouse, on the SLNR axial slice and on the dual SLNR axial slice; there, a drag of the new joint
// curve's point shows its band while the button is held, and the joint's panorama shows one
// vertical line and its mid-sagittal line where a press takes it.
TEST_F(ImageWindowsOnScreen, ArchCurveBeingDrawnShowsItsRubberBand) {
  ASSERT_NO_FATAL_FAILURE(Start(kWindowSize));
  auto* pTabs = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
  ASSERT_NE(pTabs, nullptr);
  // Draws a curve of three points on the window with the spline tool; checks the band on the way.
  const auto draw = [&](CAxialBitmapWnd* pWnd, const std::wstring& key) {
    ASSERT_TRUE(Frame().OnCmdMsg(CMainTabView::ID_DRAW_SPLINE, CN_COMMAND, nullptr));
    ASSERT_EQ(Doc().m_iToolMode, 5);
    QWidget* pWidget = pWnd->GetWidget();
    const CRect image = pWnd->GetImageRect();
    const auto at = [&](double fx, double fy) {
      return QPoint(image.left + static_cast<int>(fx * image.Width()), image.top + static_cast<int>(fy * image.Height()));
    };
    const QPoint p1 = at(0.22, 0.62), p2 = at(0.45, 0.28), p3 = at(0.71, 0.57);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, p1);
    ASSERT_TRUE(apptest::LoopUntil(
        [&] {
          const auto* pDrawn = dynamic_cast<const CCurveData*>(pWnd->m_pEditObject);
          return pDrawn && pDrawn->GetPointCount() == 1;
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pWnd}));
    const QImage placed = Shown(*pWnd);
    MoveWithButtons(pWidget, p2, Qt::NoButton);
    QCoreApplication::processEvents();
    const QImage first = Shown(*pWnd);
    Save(first, "curve_drawn_first.png");
    EXPECT_GT(ChangedNear(placed, first, (p1 + p2) / 2), 0) << "the band from the first point to the mouse";
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, p2);
    MoveWithButtons(pWidget, p3, Qt::NoButton);
    QCoreApplication::processEvents();
    const QImage second = Shown(*pWnd);
    Save(second, "curve_drawn_second.png");
    // Through the points and the mouse, and all the way (a line about as long as its chords).
    for (const QPoint p : {p1, p2, p3})
      EXPECT_GT(ChangedNear(placed, second, p), 0) << "the band at " << p.x() << ", " << p.y();
    const double chords = std::hypot(p2.x() - p1.x(), p2.y() - p1.y()) + std::hypot(p3.x() - p2.x(), p3.y() - p2.y());
    EXPECT_GT(ChangedPixels(placed, second, QRect(image.left, image.top, image.Width(), image.Height()), 20),
              0.8 * chords);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, p3);
    QTest::mouseDClick(pWidget, Qt::LeftButton, {}, p3);
    const CCurveData* pCurve = Doc().GetCurveData(key);
    ASSERT_NE(pCurve, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pCurve->m_bCalculated && Doc().m_iToolMode == 1; }, std::chrono::seconds(20)));
    EXPECT_EQ(pCurve->GetPointCount(), 3);
  };

  {
    SCOPED_TRACE("SLNR");
    draw(m_pAxial->GetWindow(), apptest::kDemoArch);
  }
  ASSERT_FALSE(HasFatalFailure()) << "a step above failed";

  SCOPED_TRACE("dual SLNR");
  pTabs->ShowLayout(CMainTabView::LAYOUT_TMJ);
  CTMJAxialView* pJoints = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    pJoints = View<CTMJAxialView>();
    return pJoints && pJoints->GetWindow() && pJoints->GetWindow()->IsWindowVisible() &&
           apptest::ShowsItsImage(*pJoints->GetWindow());
  }));
  CAxialBitmapWnd* pWnd = pJoints->GetWindow();
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pWnd}));
  ASSERT_NO_FATAL_FAILURE(draw(pWnd, TMJ1_CURVE_ID));
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pWnd}));

  {
    SCOPED_TRACE("joint curve's point");
    const CCurveData* pCurve = Doc().GetCurveData(TMJ1_CURVE_ID);
    const std::vector<QPoint> points = ControlPointsOn(*pWnd, *pCurve);
    const QPoint to = points[1] + QPoint(12, 15);
    const auto [pressed, held] = HeldDrag(*pWnd, points[1], to);
    Save(held, "joint_point_drag.png");
    EXPECT_GT(ChangedNear(pressed, held, to), 0) << "the band through the mouse";
    EXPECT_GT(ChangedNear(pressed, held, points[0]), 0) << "the band through the first point";
    EXPECT_GT(ChangedNear(pressed, held, points[2]), 0) << "the band through the last point";
    QTest::mouseRelease(pWnd->GetWidget(), Qt::LeftButton, {}, to);
    EXPECT_TRUE(PumpUntil([&] { return Near(ControlPointsOn(*pWnd, *pCurve)[1], to); }, std::chrono::seconds(20)));
    ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pWnd}));
  }
  ASSERT_FALSE(HasFatalFailure()) << "a step above failed";

  SCOPED_TRACE("joint panorama");
  CPanBitmapWnd* pPanorama = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (CPanoramaView* p : Views<CPanoramaView>())
      if (p->m_strCurveKey == TMJ1_CURVE_ID && p->m_pWnd && p->m_pWnd->IsWindowVisible()) pPanorama = p->m_pWnd;
    return pPanorama && apptest::ShowsItsImage(*pPanorama);
  }));
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pPanorama, pWnd}));
  const QImage shown = Shown(*pPanorama);
  Save(shown, "joint_panorama.png");
  EXPECT_EQ(ColumnsOf(shown, RgbOf(pPanorama->m_LineCursor[0].crColor)),
            std::vector<int>{pPanorama->GetCursorClientPoint().x});
  // The joint's mid-sagittal line, hidden and shown again with the dual axial slice's menu.
  const CCurveData* pCurve = Doc().GetCurveData(TMJ1_CURVE_ID);
  ASSERT_TRUE(pCurve->IsMidSagittalLineShown());
  const CRect image = pWnd->GetImageRect();
  const QPoint menuAt(image.left + 8, image.top + 8);
  ASSERT_EQ(pWnd->HitTestObjects(CPoint(menuAt.x(), menuAt.y())), nullptr);
  QImage without;
  for (const bool bShown : {false, true}) {
    ASSERT_TRUE(apptest::RightClickChoosing(pWnd->GetWidget(), menuAt, CBaseView::ID_SHOW_MID_SAGITTAL_LINE));
    ASSERT_TRUE(PumpUntil([&] { return (pCurve->IsMidSagittalLineShown() != FALSE) == bShown; },
                          std::chrono::seconds(10)));
    ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pPanorama, pWnd}));
    if (!bShown) without = Shown(*pPanorama);
  }
  ExpectMidSagittalLineDragsFromWhereItIsDrawn(*pPanorama, without);
}

// The panorama shows one vertical line cursor, before and after a round trip through another tab;
// the mid-sagittal line, shown with "Show Mid-sagittal Line" of the panorama's menu, is drawn where
// a press takes it and follows its drag.
TEST_F(ImageWindowsOnScreen, PanoramaShowsOneVerticalCursorAndTheMidSagittalLineWhereItIsTaken) {
  ASSERT_NO_FATAL_FAILURE(Start(kWindowSize));
  ChooseTool(32782, 1);
  CPanBitmapWnd* pWnd = m_pPanorama->m_pWnd;
  const QRgb cursor = RgbOf(pWnd->m_LineCursor[0].crColor);
  const int crossing = pWnd->GetCursorClientPoint().x;
  const CRect image = pWnd->GetImageRect();
  ASSERT_GT(std::abs(crossing - (image.left + image.right) / 2), 0) << "the cursor off the centre";
  const QImage shown = Shown(*pWnd);
  Save(shown, "panorama_cursor.png");
  EXPECT_EQ(ColumnsOf(shown, cursor), std::vector<int>{crossing});
  auto* pTabs = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
  ASSERT_NE(pTabs, nullptr);
  pTabs->ShowLayout(CMainTabView::LAYOUT_XYZ);
  CXYZView* pXYZ = View<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(apptest::LoopUntil([&] { return !pWnd->IsWindowVisible() && pXYZ->m_pWndZ->IsWindowVisible(); }));
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pXYZ->m_pWndZ}));
  pTabs->ShowLayout(CMainTabView::LAYOUT_SLNR);
  ASSERT_TRUE(PumpUntil([&] { return pWnd->IsWindowVisible() && apptest::ShowsItsImage(*pWnd); }));
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pWnd}));
  EXPECT_EQ(ColumnsOf(Shown(*pWnd), cursor), std::vector<int>{crossing}) << "after a tab round trip";

  CCurveData* pCurve = pWnd->GetCurve();
  ASSERT_NE(pCurve, nullptr);
  ASSERT_FALSE(pCurve->IsMidSagittalLineShown());
  const QImage without = Shown(*pWnd);
  const QPoint menuAt(crossing + (crossing < (image.left + image.right) / 2 ? 60 : -60),
                      image.top + image.Height() / 4);
  ASSERT_TRUE(apptest::RightClickChoosing(pWnd->GetWidget(), menuAt, CBaseView::ID_SHOW_MID_SAGITTAL_LINE));
  ASSERT_TRUE(PumpUntil([&] { return pCurve->IsMidSagittalLineShown() != FALSE; }, std::chrono::seconds(10)));
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pWnd}));
  ExpectMidSagittalLineDragsFromWhereItIsDrawn(*pWnd, without);
}

// The band edit of the panorama's horizontal line: a click on the line shows the band's dotted
// edges and corner brackets on the band's rows (as high as the cross-sections), a click on an
// edge leaves the edit open, a drag of the top edge shows the edited band while the button is held
// and changes the cross-sections' height at the release, which closes the edit; Esc closes it too.
TEST_F(ImageWindowsOnScreen, PanoramaBandEditShowsTheBandOnItsRowsAndFollowsTheDrag) {
  ASSERT_NO_FATAL_FAILURE(Start(kWindowSize));
  ChooseTool(32782, 1);
  CPanBitmapWnd* pWnd = m_pPanorama->m_pWnd;
  QWidget* pWidget = pWnd->GetWidget();
  const QRgb line = RgbOf(pWnd->m_LineCursor[1].crColor);
  const CRect image = pWnd->GetImageRect();
  const CPoint crossing = pWnd->GetCursorClientPoint();
  CCrossSectionImageData* pSections = Doc().GetCrossSectionImageData(apptest::kDemoArch);
  ASSERT_NE(pSections, nullptr);
  const double ppm = pWnd->GetPixelsPerMM().y;
  // The band's rows from the cross-sections' height.
  const auto bandRows = [&] {
    const int half = static_cast<int>(pSections->GetHeightMM() * ppm / 2);
    return std::make_pair(crossing.y - half, crossing.y + half);
  };
  const auto [top, bottom] = bandRows();
  ASSERT_GT(top, image.top + 20);
  ASSERT_LT(bottom, image.bottom - 20);
  // Pixels of the line's colour in the image's columns of the row nearest to `y` (within 1).
  const auto onRow = [&](const QImage& picture, int y) {
    int best = 0;
    for (int r = y - 1; r <= y + 1; ++r)
      best = std::max(best, apptest::PixelsNear(picture, QRect(image.left, r, image.Width(), 1), line, 30));
    return best;
  };
  // Pixels of the line's colour beside the image (the black margin), off the horizontal line's row.
  const auto beside = [&](const QImage& picture) {
    const QRect right(image.right + 1, 0, picture.width() - image.right - 1, picture.height());
    return apptest::PixelsNear(picture, right, line, 30) -
           apptest::PixelsNear(picture, QRect(right.left(), crossing.y, right.width(), 1), line, 30);
  };
  const int x = std::abs(image.left + image.Width() / 4 - crossing.x) > 20 ? image.left + image.Width() / 4
                                                                           : image.left + image.Width() * 3 / 4;
  const QImage closed = Shown(*pWnd);
  EXPECT_LT(onRow(closed, top), image.Width() / 8);

  QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(x, crossing.y));
  ASSERT_TRUE(apptest::LoopUntil([&] { return pWnd->IsBandEditOpen() != FALSE; }, std::chrono::seconds(5)));
  const QImage open = Shown(*pWnd);
  Save(open, "panorama_band.png");
  EXPECT_GT(onRow(open, top), image.Width() / 4) << "the dotted top edge on row " << top;
  EXPECT_GT(onRow(open, bottom), image.Width() / 4) << "the dotted bottom edge on row " << bottom;
  // The brackets: 20 pixels down from the top corners, up from the bottom ones.
  EXPECT_GE(apptest::PixelsNear(open, QRect(image.left, top + 2, 2, 16), line, 30), 14);
  EXPECT_GE(apptest::PixelsNear(open, QRect(image.right - 2, bottom - 18, 2, 16), line, 30), 14);
  EXPECT_EQ(beside(open), 0) << "nothing of the band beside the image";

  // A click on the top edge leaves the edit open.
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(x, top));
  ASSERT_TRUE(apptest::PostedEventsRun());
  EXPECT_TRUE(pWnd->IsBandEditOpen()) << "a click on the top edge closed the band edit";
  EXPECT_GT(onRow(Shown(*pWnd), top), image.Width() / 4);

  // The top edge dragged 12 pixels up: the edited band while the button is held.
  const double height = pSections->GetHeightMM();
  const auto [pressed, held] = HeldDrag(*pWnd, QPoint(x, top), QPoint(x, top - 12));
  Save(held, "panorama_band_drag.png");
  EXPECT_GT(ChangedPixels(pressed, held, QRect(image.left, top - 13, image.Width(), 3), 30), image.Width() / 4)
      << "the edited top edge";
  EXPECT_GT(ChangedPixels(pressed, held, QRect(image.left, bottom + 11, image.Width(), 3), 30), image.Width() / 4)
      << "the edited bottom edge";
  EXPECT_EQ(beside(held), 0);
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, QPoint(x, top - 12));
  EXPECT_TRUE(PumpUntil([&] { return std::fabs(pSections->GetHeightMM() - (height + 24 / ppm)) < 1.5 / ppm; },
                        std::chrono::seconds(20)))
      << pSections->GetHeightMM() << " mm, not " << height + 24 / ppm;
  EXPECT_FALSE(pWnd->IsBandEditOpen()) << "the release after the drag ends the edit";

  // Esc ends an edit left open by a click on an edge.
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pWnd}));
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(x, crossing.y));
  ASSERT_TRUE(apptest::LoopUntil([&] { return pWnd->IsBandEditOpen() != FALSE; }, std::chrono::seconds(5)));
  const auto [top2, bottom2] = bandRows();
  EXPECT_GT(onRow(Shown(*pWnd), top2), image.Width() / 4) << "the new band's top edge on row " << top2;
  EXPECT_GT(onRow(Shown(*pWnd), bottom2), image.Width() / 4) << "the new band's bottom edge on row " << bottom2;
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(x, bottom2));
  ASSERT_TRUE(apptest::PostedEventsRun());
  ASSERT_TRUE(pWnd->IsBandEditOpen());
  QTest::keyClick(pWidget, Qt::Key_Escape);
  EXPECT_TRUE(PumpUntil([&] { return !pWnd->IsBandEditOpen(); }, std::chrono::seconds(5)));
  ASSERT_TRUE(apptest::PostedEventsRun());
  EXPECT_LT(onRow(Shown(*pWnd), top2), image.Width() / 8) << "the band's edges gone";
}

// "Show Mid-sagittal Line" of the axial slice's and the panorama's menus: on the demo's curve it is
// unchecked; chosen, it shows the line (on the panorama: the axial slice shows the zoom region, and
// with it no markers and no mid-sagittal line) and is checked; chosen again, it hides it; the item
// stays in both menus.
TEST_F(ImageWindowsOnScreen, ShowMidSagittalLineOfTheMenusShowsAndHidesTheLine) {
  ASSERT_NO_FATAL_FAILURE(Start(kWindowSize));
  ChooseTool(32782, 1);
  CCurveData* pCurve = Doc().GetCurveData(apptest::kDemoArch);
  ASSERT_NE(pCurve, nullptr);
  CAxialBitmapWnd* pAxial = m_pAxial->GetWindow();
  CPanBitmapWnd* pPanorama = m_pPanorama->m_pWnd;
  const CRect axialImage = pAxial->GetImageRect();
  const QPoint axialAt(axialImage.left + 8, axialImage.top + 8);  // a corner: no curve, no object
  ASSERT_EQ(pAxial->HitTestObjects(CPoint(axialAt.x(), axialAt.y())), nullptr);
  const CRect panoramaImage = pPanorama->GetImageRect();
  const CPoint crossing = pPanorama->GetCursorClientPoint();
  const QPoint panoramaAt(crossing.x + (crossing.x < (panoramaImage.left + panoramaImage.right) / 2 ? 60 : -60),
                          panoramaImage.top + panoramaImage.Height() / 4);
  const QImage panoramaHidden = Shown(*pPanorama);
  const struct {
    const char* name;
    bool bAxial;
    bool bShown;  // after the choice
  } kChoices[] = {{"axial, shows", true, true}, {"panorama, hides", false, false},
                  {"panorama, shows", false, true}, {"axial, hides", true, false}};
  for (const auto& c : kChoices) {
    SCOPED_TRACE(c.name);
    bool checked = c.bShown;
    CBitmapWnd* pWnd = c.bAxial ? static_cast<CBitmapWnd*>(pAxial) : pPanorama;
    ASSERT_TRUE(apptest::RightClickChoosing(pWnd->GetWidget(), c.bAxial ? axialAt : panoramaAt,
                                            CBaseView::ID_SHOW_MID_SAGITTAL_LINE, &checked))
        << "the item is not in the menu";
    EXPECT_EQ(checked, !c.bShown) << "the item's check before the choice";
    ASSERT_TRUE(PumpUntil([&] { return (pCurve->IsMidSagittalLineShown() != FALSE) == c.bShown; },
                          std::chrono::seconds(10)));
    ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pPanorama, pAxial}));
    const QImage panorama = Shown(*pPanorama);
    Save(panorama, std::string("midsagittal_panorama_") + (c.bShown ? "shown" : "hidden") + ".png");
    if (c.bShown) {
      EXPECT_GE(LineColumn(panorama, panoramaHidden), 0) << "the line on the panorama";
    } else {
      EXPECT_EQ(ChangedPixels(panorama, panoramaHidden, panorama.rect(), 30), 0) << "the panorama as without the line";
    }
  }
}

}  // namespace image_windows_on_screen
