// The measurement window opened from an image window's double click (offscreen): its tool bar and
// drawing-tools gallery, the snapshot's window size, zoom and scroll bars, Esc, the closing
// question, reopening, and the snapshot's picture against a golden image.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolBar>
#include <filesystem>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/slices/MeasurementFrameWnd.h"

namespace measurement_wnd_test {

// A view of the document that records the hints it is sent.
class CRecordingView : public CView {
 public:
  // Hints stay in order of arrival and pile up over the whole test, so a test that asks what one
  // step sent has to clear the list just before that step.
  std::vector<LPARAM> hints;
  void OnUpdate(CView*, LPARAM lHint, CObject*) override { hints.push_back(lHint); }
};

// Each test gets its own document with one registered recorder; MakeSource then adds the image
// window and Open double-clicks it. The window is given a raw pointer to the document, so the
// document has to outlive it, which TearDown ensures by its order of resets.
class MeasurementWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    ResetViewerGlobals();
    RegisterMeasurementWindow();
    doc = std::make_unique<CSellanDoc>();
    doc->AddView(&recorder);
    // Mode 1 is the select mode, in which Esc closes the measurement window; tests that need a
    // drawing tool set another mode after opening.
    doc->m_iToolMode = 1;
  }
  void TearDown() override {
    source.reset();                 // closes a measurement window still open
    QApplication::processEvents();  // the closed frames delete themselves
    // The recorder is a plain member that the document does not own, so it is taken off the view
    // list before the document goes. This comes after the event loop has run, so hints sent while
    // the frames close still find it registered.
    doc->RemoveView(&recorder);
    doc.reset();
    ResetViewerGlobals();
  }

  // A shown source window with a w x h image of a diagonal pattern, 1:1 on screen.
  void MakeSource(int w, int h) {
    source = std::make_unique<CBitmapWnd>(1, L"Axial", doc.get());
    ASSERT_TRUE(source->Create(nullptr, CRect(0, 0, w, h), 1, true));
    // Bounds are inclusive, so 0 to w - 1 gives w columns. The raw values are not filled in here;
    // the visible pattern is written into the RGB image below.
    CArray2D<unsigned short> raw(0, w - 1, 0, h - 1);
    C3DSlicePlane plane;
    // One voxel per pixel at 0.25 mm, so a 120 pixel wide image stands for 30 mm.
    plane.fWidthVx = w, plane.fHeightVx = h, plane.fMMPerVoxel = 0.25;
    plane.bHighResolution = FALSE;
    plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
    plane.vectCenter = C3DVectorD(w / 2.0, h / 2.0, 0);
    source->AddRawImage(plane, raw, nullptr);
    source->m_a2dRGBImage.SetBoundsWithMode(0, w - 1, 0, h - 1, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Diagonal bands 8 pixels wide: x + y from 0 to 7 gives 40, 8 to 15 gives 200, 16 to 23
        // gives 40 again.
        const auto v = static_cast<BYTE>(((x + y) / 8) % 2 ? 200 : 40);
        // RGBQUAD starts with blue, so the bands are in blue while green rises with x and red with
        // y. A flipped or shifted picture therefore differs from the right one. With w = 120 green
        // runs from 0 to 119 * 255 / 120 = 252 and cannot overflow the byte.
        source->m_a2dRGBImage(x, y) = RGBQUAD{v, static_cast<BYTE>(x * 255 / w), static_cast<BYTE>(y * 255 / h), 0};
      }
    // Height over width, 80 / 120 = 0.667 for the small source; without the cast the integer
    // division would give 0.
    source->m_dAspectRatio = static_cast<double>(h) / w;
    source->LayoutImage(w, h, TRUE);
    QApplication::processEvents();
  }
  // Returns null when the double click left no measurement window, so callers assert the result
  // before using it. With a window already open it returns that same one.
  CMeasurementFrameWnd* Open() {
    QTest::mouseDClick(source->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    return dynamic_cast<CMeasurementFrameWnd*>(source->m_pMeasurementWnd);
  }

  orvtest::ScopedRegistry registry;
  CRecordingView recorder;
  std::unique_ptr<CSellanDoc> doc;
  std::unique_ptr<CBitmapWnd> source;
};

TEST_F(MeasurementWndTest, ToolBarGalleryAndSmallSnapshot) {
  MakeSource(120, 80);
  CMeasurementFrameWnd* pFrame = Open();
  ASSERT_NE(pFrame, nullptr);
  CXTPToolBar* pBar = pFrame->GetCommandBars()->GetToolBar(ID_MEASUREMENT_TOOLBAR);
  ASSERT_NE(pBar, nullptr);
  std::vector<UINT> ids;
  for (QAction* pAction : pBar->GetWidget()->actions())
    if (!pAction->isSeparator()) ids.push_back(pAction->data().toUInt());
  EXPECT_EQ(ids.size(), 7u);
  // Stops the test before ids[4] is read if the bar has fewer than five commands.
  ASSERT_GE(ids.size(), 5u);
  EXPECT_EQ(ids[4], ID_DRAWING_TOOLS_POPUP);
  // The two pop-up buttons show their icon only, as large as the bar's.
  for (const UINT nID : {ID_DRAWING_TOOLS_POPUP, ID_ZOOM_POPUP}) {
    QToolButton* pButton = pBar->GetButton(nID);
    ASSERT_NE(pButton, nullptr) << nID;
    EXPECT_EQ(pButton->toolButtonStyle(), Qt::ToolButtonIconOnly) << nID;
    EXPECT_EQ(pButton->iconSize(), QSize(32, 32)) << nID;
    EXPECT_NE(pButton->menu(), nullptr) << nID;
  }
  const auto& items = pFrame->GetGalleryItems();
  ASSERT_EQ(items->GetItemCount(), 8);
  const UINT galleryIds[] = {33274, 522, 33275, 33276, 595, 33237, 33242, 594};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(items->GetItem(i)->GetID(), galleryIds[i]);
  CXTPControlGallery* pGallery = nullptr;
  // The gallery is recognised by its C++ type among all descendants of the frame, at whatever
  // depth the pop-up holds it.
  for (QWidget* pWidget : pFrame->GetWidget()->findChildren<QWidget*>())
    if (auto* p = dynamic_cast<CXTPControlGallery*>(pWidget)) pGallery = p;
  ASSERT_NE(pGallery, nullptr);
  EXPECT_EQ(pGallery->GetColumns(), 2);
  EXPECT_EQ(pGallery->GetVisibleRows(), 4);
  EXPECT_FALSE(pFrame->GetView()->m_pImageWnd->m_bEnablePopups);
  // A view's copy of a snapshot under 300 pixels is made 300 x 300 (before any layout: no document).
  CMeasurementView view(source.get(), nullptr, nullptr);
  // The view is 500 x 500 and the source 120 x 80, so a size of 300 can come from neither of them.
  ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 500, 500), 0, false));
  EXPECT_EQ(view.m_pImageWnd->GetDlgCtrlID(), ID_MEASUREMENT_IMAGE_WINDOW);
  EXPECT_EQ(view.m_pImageWnd->GetWidget()->width(), 300);
  EXPECT_EQ(view.m_pImageWnd->GetWidget()->height(), 300);
  // A gallery item sets the document's tool.
  pFrame->OnCmdMsg(33275, CN_COMMAND, nullptr);
  EXPECT_EQ(doc->m_iToolMode, 14);
}

TEST_F(MeasurementWndTest, FitsAtStartAndScrollsAtOneHundredPercent) {
  MakeSource(400, 300);
  CMeasurementFrameWnd* pFrame = Open();
  ASSERT_NE(pFrame, nullptr);
  // Smaller than the 400 x 300 image in both directions, so the picture has to shrink to fit and
  // needs both scroll bars at 100%.
  pFrame->GetWidget()->resize(320, 260);
  QApplication::processEvents();
  CMeasurementView* pView = pFrame->GetView();
  // Brings the check marks up to date with the view's zoom before they are read; the same is done
  // again after the zoom changes.
  pFrame->UpdateCommandUI();
  EXPECT_TRUE(pFrame->FindCommand(ID_ZOOM_TO_WINDOW)->isChecked());
  EXPECT_FALSE(pFrame->FindCommand(32804)->isChecked());
  EXPECT_FALSE(pView->m_pHScroll->isVisible());
  CRect client;
  pView->GetClientRect(&client);
  EXPECT_EQ(pView->m_pImageWnd->GetWidget()->width(), client.Width());

  pFrame->FindCommand(32804)->trigger();  // 100%
  QApplication::processEvents();
  pFrame->UpdateCommandUI();
  EXPECT_TRUE(pFrame->FindCommand(32804)->isChecked());
  EXPECT_FALSE(pFrame->FindCommand(ID_ZOOM_TO_WINDOW)->isChecked());
  EXPECT_TRUE(pView->m_pHScroll->isVisible());
  EXPECT_TRUE(pView->m_pVScroll->isVisible());
  EXPECT_EQ(pView->GetTotalSize(), CSize(400, 300));
  EXPECT_EQ(pView->m_pImageWnd->GetWidget()->width(), 400);
  pView->m_pHScroll->setValue(30);
  // Scrolling moves the image window itself: a bar position of 30 puts its left edge 30 pixels
  // outside the view.
  EXPECT_EQ(pView->m_pImageWnd->GetWidget()->x(), -30);
}

TEST_F(MeasurementWndTest, EscClosesInSelectAndEndsTheDrawingInATool) {
  MakeSource(120, 80);
  CMeasurementFrameWnd* pFrame = Open();
  ASSERT_NE(pFrame, nullptr);
  CBitmapWnd* pCopy = pFrame->GetView()->m_pImageWnd.get();
  doc->m_iToolMode = 3;
  QTest::mouseClick(pCopy->GetWidget(), Qt::LeftButton, {}, QPoint(100, 100));
  ASSERT_NE(pCopy->m_pEditObject, nullptr);
  // Esc works one level at a time: this first one drops only the unfinished object and the window
  // stays open.
  pFrame->FindCommand(ID_CANCEL_EDIT_KEY)->trigger();
  QApplication::processEvents();
  EXPECT_EQ(pCopy->m_pEditObject, nullptr);
  EXPECT_EQ(source->m_pMeasurementWnd, pFrame);
  pFrame->FindCommand(ID_CANCEL_EDIT_KEY)->trigger();  // a second Esc leaves the tool
  QApplication::processEvents();
  EXPECT_EQ(doc->m_iToolMode, 1);
  EXPECT_EQ(source->m_pMeasurementWnd, pFrame);
  pFrame->FindCommand(ID_CANCEL_EDIT_KEY)->trigger();  // in SELECT Esc closes
  QApplication::processEvents();
  EXPECT_EQ(source->m_pMeasurementWnd, nullptr);
}

TEST_F(MeasurementWndTest, CalibrationQuestionCancelKeepsNoClosesAndRefreshes) {
  plat::ui::MessageBoxRecorder boxes;
  MakeSource(120, 80);
  CMeasurementFrameWnd* pFrame = Open();
  ASSERT_NE(pFrame, nullptr);
  const std::wstring opened = doc->m_hounsfieldUnits.WriteXML();
  // Changed after opening, so the calibration differs from the one the window was opened with and
  // closing has to ask.
  doc->m_hounsfieldUnits = CHounsfieldUnits(1.0, -1024.0);
  boxes.Expect(L"Create a new volume with the modified hounsfield unit offset?", MB_ICONQUESTION, MB_YESNOCANCEL,
               IDCANCEL);
  // The message is posted, so the question appears only once events are processed; the expected
  // box and its answer must be set up before that.
  pFrame->PostMessage(0x0010, 0, 0);  // WM_CLOSE
  QApplication::processEvents();
  EXPECT_EQ(source->m_pMeasurementWnd, pFrame);
  // Drops the hints of the opening and of the cancelled close, so the 0x8000 found below must come
  // from the close answered with No.
  recorder.hints.clear();
  boxes.Expect(L"Create a new volume with the modified hounsfield unit offset?", MB_ICONQUESTION, MB_YESNOCANCEL,
               IDNO);
  pFrame->PostMessage(0x0010, 0, 0);
  QApplication::processEvents();
  EXPECT_EQ(source->m_pMeasurementWnd, nullptr);
  EXPECT_NE(std::find(recorder.hints.begin(), recorder.hints.end(), LPARAM{0x8000}), recorder.hints.end());
  EXPECT_EQ(doc->m_hounsfieldUnits.WriteXML(), opened) << "No restores the calibration of the opening";
  EXPECT_TRUE(doc->m_strHounsfieldSnapshot.empty());
  EXPECT_TRUE(boxes.Failures().empty());
}

TEST_F(MeasurementWndTest, SecondDoubleClickRestoresAndAfterClosingANewOneOpens) {
  MakeSource(120, 80);
  CMeasurementFrameWnd* pFirst = Open();
  ASSERT_NE(pFirst, nullptr);
  pFirst->ShowWindow(SW_SHOWMINIMIZED);
  EXPECT_EQ(Open(), pFirst);
  EXPECT_FALSE(pFirst->GetWidget()->isMinimized());
  pFirst->PostMessage(0x0010, 0, 0);
  QApplication::processEvents();
  // The closed frame deletes itself, so pFirst is not used from here on, not even to compare it
  // with the second window, which might get the same address.
  ASSERT_EQ(source->m_pMeasurementWnd, nullptr);
  CMeasurementFrameWnd* pSecond = Open();
  ASSERT_NE(pSecond, nullptr);
  EXPECT_TRUE(pSecond->GetWidget()->isVisible());
  // The measurement window's own copy opens no further window.
  CBitmapWnd* pCopy = pSecond->GetView()->m_pImageWnd.get();
  QTest::mouseDClick(pCopy->GetWidget(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(pCopy->m_pMeasurementWnd, nullptr);
}

TEST_F(MeasurementWndTest, SnapshotPictureMatchesTheGoldenImage) {
  ORVTEST_REQUIRE_PROGRAM("compare");
  MakeSource(120, 80);
  CMeasurementFrameWnd* pFrame = Open();
  ASSERT_NE(pFrame, nullptr);
  // The copy is laid out to the frame's room, so a fixed frame size keeps the picture's size equal
  // to the golden image's.
  pFrame->GetWidget()->resize(360, 330);
  QApplication::processEvents();
  CBitmapWnd* pCopy = pFrame->GetView()->m_pImageWnd.get();
  pCopy->m_bShowRulers = FALSE;
  pCopy->Invalidate();
  // The copy's picture at its laid-out size (the window draws the same picture when painted).
  const QImage picture = pCopy->RenderToBitmap(CRect(0, 0, pCopy->GetWidget()->width(), pCopy->GetWidget()->height()),
                                               FALSE)
                             .convertToFormat(QImage::Format_RGB888);
  ASSERT_FALSE(picture.isNull());
  const std::filesystem::path out = orvtest::MakeTempDir("measurement");
  const std::filesystem::path ours = out / "measurement_snapshot.png";
  const std::filesystem::path golden = std::filesystem::path(ORVELLA_TEST_DATA) / "measurement_snapshot.png";
  ASSERT_TRUE(picture.save(QString::fromStdString(ours.string()), "PNG"));
  // With the variable set the golden file is rewritten first, so that run compares the picture
  // with itself.
  if (std::getenv("ORVELLA_WRITE_GOLDEN")) picture.save(QString::fromStdString(golden.string()), "PNG");
  std::string metric;
  // The AE metric is the number of differing pixels, where colours within 10% count as equal. The
  // tool prints it on the error stream, hence the redirection, and "null:" discards the difference
  // picture.
  const int rc = orvtest::RunCommand(
      "compare -metric AE -fuzz 10% " + orvtest::Quote(golden) + " " + orvtest::Quote(ours) + " null: 2>&1", &metric);
  // Exit code 2 means the comparison itself failed, for example on an unreadable file; 1 only says
  // the images differ, which the count below judges.
  EXPECT_NE(rc, 2) << metric;
  char* end = nullptr;
  const double differing = plat::ParseDouble(metric.c_str(), &end);
  // If no number could be read, end stays at the start of the text, and the 0 returned would
  // otherwise pass as a perfect match.
  ASSERT_NE(end, metric.c_str()) << metric;
  EXPECT_LE(differing, 0) << metric;
}

// Frame size: the tool bar's width as the least, the requested client room plus caption, two bars
// and borders, cut at the virtual screen's right and bottom edges.
TEST(MeasurementFrameSize, RoomForTheSnapshotWithinTheVirtualScreen) {
  const CRect screen(0, 0, 1920, 1080);
  const CSize button(32, 32);
  // e = 2 (2 + 4) = 12; the tool bar's least width (7 + 1) 32 + 2 * 17 + 12 = 302.
  struct Case {
    CRect requested;
    CRect expected;
  };
  // A request up to 302 wide gives exactly 302, so 200 and 302 both end at 402; from 303 on the
  // borders are added, 303 + 12 = 315, ending at 415. The height is 200 + 23 caption + 64 for two
  // bars + 12 = 299, from 50 to 349. The last two cases are cut at 1920 and 1080 with the top left
  // corner kept, even where that leaves only 120 of width.
  const Case cases[] = {
      {CRect(100, 50, 300, 250), CRect(100, 50, 402, 50 + 200 + 23 + 64 + 12)},
      {CRect(100, 50, 403, 250), CRect(100, 50, 100 + 303 + 12, 349)},
      {CRect(100, 50, 402, 250), CRect(100, 50, 402, 349)},
      {CRect(1800, 50, 2300, 250), CRect(1800, 50, 1920, 349)},
      {CRect(100, 900, 600, 1300), CRect(100, 900, 612, 1080)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMeasurementFrameWnd::ComputeFrameRect(c.requested, button, 7, screen), c.expected) << c.requested.left;
}

}  // namespace measurement_wnd_test
