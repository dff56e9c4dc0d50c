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
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/app/tests/SettingsByHand.h"
#include "viewer/app/tests/ValueLabelDrag.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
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

  // Starts the program and shows the SLNR layout once the panorama and the axial slice show their
  // full-quality images.
  void Start() {
    ASSERT_TRUE(ProgramTest::Start(
        {.bIdle = true, .bBoxesShown = true, .bDemoState = true, .nLayout = CMainTabView::LAYOUT_SLNR}));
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
    RunEventLoopFor(300);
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
  Start();
  if (HasFatalFailure()) return;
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
    Start();
    if (HasFatalFailure()) return;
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
  Start();
  if (HasFatalFailure()) return;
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
  Start();
  if (HasFatalFailure()) return;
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
  Start();
  if (HasFatalFailure()) return;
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
  Start();
  if (HasFatalFailure()) return;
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
  Start();
  if (HasFatalFailure()) return;
  // At 1600 x 1000 and at the settings' scale "400%" the cross-sections are large enough for a
  // length and its value.
  Frame().GetWidget()->resize(1600, 1000);
  apptest::ChooseCategory(Frame(), L"Settings");
  if (HasFatalFailure()) return;
  CApplicationSettingsView* pSettings = apptest::FindWindowOf<CApplicationSettingsView>();
  ASSERT_NE(pSettings, nullptr);
  CXTPPropertyGridItem* pScale = nullptr;
  if (CXTPPropertyGridItem* pImages = pSettings->m_wndGrid.FindItem(566))
    for (int i = 0; i < pImages->GetChildCount() && !pScale; ++i)
      if (CXTPPropertyGridItem* pCross = pImages->GetChild(i); pCross->GetID() == 486)
        for (int k = 0; k < pCross->GetChildCount() && !pScale; ++k)
          if (pCross->GetChild(k)->GetID() == 500) pScale = pCross->GetChild(k);
  apptest::ChooseInListRow(pSettings->m_wndGrid, pScale, QStringLiteral("400%"));
  if (HasFatalFailure()) return;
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
  Start();
  if (HasFatalFailure()) return;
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
  Start();
  if (HasFatalFailure()) return;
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
    Start();
    if (HasFatalFailure()) return;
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

}  // namespace image_windows_on_screen
