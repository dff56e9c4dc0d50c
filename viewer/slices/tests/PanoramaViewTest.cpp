// The panorama view with a recording proxy: the vertical line and the cross-section selection,
// the mirrored position, the capture, the band, the print snapshot's line styles, saving while the
// horizontal line is dragged, and the output's names and transfer data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/uikit/Gallery.h"
#include "viewer/core/ClipboardFormats.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/panels/controls/CustomMenu.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/MeasurementFrameWnd.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/MeasurementFrameWnd.h"
#include "viewer/slices/SliceTransfer.h"
#include "viewer/slices/tests/SliceTestSupport.h"

namespace panoramaviewtest {

// These tests drive a panorama view against a real document whose render requests, implant
// placements and menus are recorded instead of carried out. The fixture builds the document, its
// curve with ten cross-sections and a view with an open window, so a test starts with one recorded
// request and no picture. Input reaches the view as window messages, command IDs or update hints,
// and results are read from the curve, the document, the recorded lists and the written files. A
// picture comes from answering the last request with raw data or from a helper that sets it on the
// window. The derived fixture adds an output folder and a recording host link for the saving
// tests.
const std::wstring kMainCurve = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";

// Replaces the view's outward calls with records, so a test can count requests and look at their
// arguments without a renderer, an implant dialog or an open menu.
class CRecordingPanorama : public CPanoramaView {
 public:
  // Returning TRUE reports the request as accepted although no image will follow; a test that
  // needs one must hand it to AddRawData itself, as DeliverImage does.
  BOOL RequestPanorama(const C3DSlicePlane& plane, const CCurveData&) override {
    requests.push_back(plane);
    return TRUE;
  }
  // A null pUid is recorded as "<dialog>", which keeps a placement without a given implant apart
  // from one with a UID; uids and placements grow together, so equal indexes belong to one call.
  void PlaceImplant(const C3DVectorD& main, const C3DVectorD& sub, const C3DVectorD& poi,
                    const std::wstring* pUid) override {
    placements.push_back({main, sub, poi});
    uids.push_back(pUid ? *pUid : L"<dialog>");
  }
  // The item count is read during the call and stored instead of the menu itself, so the record
  // doesn't depend on how long the menu lives. Returning 0 stands for no command chosen.
  UINT TrackObjectMenu(const CMenu& menu, CPoint point) override {
    menus.push_back({menu.GetMenuItemCount(), point});
    return 0;
  }
  std::vector<C3DSlicePlane> requests;
  std::vector<std::pair<int, CPoint>> menus;
  std::vector<std::array<C3DVectorD, 3>> placements;
  std::vector<std::wstring> uids;
};

// Stands in for another view of the curve: registered with it in SetUp, it collects the hints that
// the curve sends to its views.
class CHintView : public CView {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The hint travels in lParam and is cut to 32 bits so that it compares with unsigned literals
    // such as 0x2007u. The message still goes on to CView afterwards.
    if (message == WMU_UPDATE) hints.push_back(static_cast<std::uint32_t>(lParam));
    return CView::WindowProc(message, wParam, lParam);
  }
  std::vector<std::uint32_t> hints;
};

// Messages carry a float as its bit pattern, not as a converted number: 28.0f becomes 0x41E00000.
// Going through an unsigned 32-bit value keeps a negative float, whose top bit is set, from being
// sign-extended when LPARAM is 64 bits wide.
LPARAM FloatBitsOf(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return static_cast<LPARAM>(bits);
}

class PanoramaViewTest : public ::testing::Test {
 protected:
  // The order matters: the curve must have its points and sections, and the view its document,
  // curve key and window, before the update with hint 0x82 creates the image window and sends the
  // first request. The recorder joins last, so it misses the hints of the setup.
  void SetUp() override {
    slicetest::App();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    curve = doc->GetCurveData(kMainCurve);
    for (int i = 0; i < 3; ++i) curve->AddPoint(C3DVectorD(20.0 + 10 * i, 40, 50));
    curve->UpdateValidity();
    // Ten empty planes are enough for the index tests: valid cross-section numbers run from 0 to
    // 9, and number n lies at 8 * (n + 1) plane voxels, so number 2 is at 24.
    curve->m_arrCrossSections.assign(10, C3DSlicePlane());
    doc->GetCrossSectionImageData(kMainCurve)->SetInterval(1.0);  // 8 plane voxels a step
    view = std::make_unique<CRecordingPanorama>();
    view->SetDocument(doc.get());
    view->m_strCurveKey = kMainCurve;
    ASSERT_TRUE(view->Create(nullptr, CRect(0, 0, 600, 300)));
    doc->AddView(view.get());
    view->OnInitialUpdate();
    view->OnUpdate(nullptr, 0x82, nullptr);
    ASSERT_NE(view->m_pWnd, nullptr);
    ASSERT_EQ(view->requests.size(), 1u);
    curve->RegisterView(&recorder);
  }
  // The curve belongs to the document, so the recorder has to leave it while the document still
  // exists. The view goes before the document it points to, and the globals are reset last, for
  // the next test.
  void TearDown() override {
    curve->UnregisterView(&recorder);
    view.reset();
    doc.reset();
    ResetViewerGlobals();
  }
  // A 64 x 32 ramp comes back as the image of the last request.
  void DeliverImage() {
    // The array bounds are inclusive, so 0 to 63 and 0 to 31 give 64 x 32 values; the largest is
    // 40 * 63 + 31 = 2551.
    CArray2D<unsigned short> image(0, 63, 0, 31);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) image(x, y) = static_cast<unsigned short>(40 * x + y);
    // The reply is a copy of the last requested plane with its UID kept and its size changed to
    // that of the array, so the plane and the pixel data agree. At least one request must have
    // been recorded.
    C3DSlicePlane plane = view->requests.back();
    plane.fWidthVx = 64, plane.fHeightVx = 32;
    view->AddRawData(plane, image, nullptr, plane.szUID);
  }
  // Moves the vertical line to the position (plane voxels) with the modifiers.
  void MoveLine(double a, int modifiers, WPARAM final = 0) {
    // The window's modifiers are set directly because the message has no room for them. In wParam,
    // 1 names the vertical line, and 0x100 passed as final marks the release that ends a drag.
    view->m_pWnd->m_uStripModifiers = modifiers;
    view->SendMessage(WMU_UPDATE_VX_POS, 1 | final, FloatBitsOf(static_cast<float>(a)));
  }
  // Declared first and so destroyed last: registry values set by a test stay in place until the
  // document and the view are gone.
  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  CCurveData* curve = nullptr;
  std::unique_ptr<CRecordingPanorama> view;
  CHintView recorder;
};

// With a fixed scale a panorama larger than the view gets scroll bars: a line moves the window by
// a tenth of the view, the ends stop at the image's edges.
TEST_F(PanoramaViewTest, FixedScalePanoramaLargerThanTheViewScrollsByTheBars) {
  doc->m_bFixedScale = TRUE;
  view->GetWidget()->show();
  CArray2D<unsigned short> image(0, 899, 0, 499);
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 900; ++x) image(x, y) = static_cast<unsigned short>(x + y);
  // The image answers the request made in SetUp, enlarged to 900 x 500 so that it exceeds the 600
  // x 300 view in both directions.
  C3DSlicePlane plane = view->requests.back();
  plane.fWidthVx = 900, plane.fHeightVx = 500;
  view->AddRawData(plane, image, nullptr, plane.szUID);
  // The fixed scale was switched on after the window was made; this update comes before the image
  // size and the bars are read.
  view->OnUpdate(nullptr, 0x80000000, nullptr);
  const CSize full = view->m_pWnd->GetOriginalImageSize();
  // Both directions must overflow, or one of the bars would have nothing to scroll and the
  // positions below would prove nothing.
  ASSERT_GT(full.cx, 600);
  ASSERT_GT(full.cy, 300);
  CScrollBar* pHorz = view->GetScrollBarCtrl(SB_HORZ);
  CScrollBar* pVert = view->GetScrollBarCtrl(SB_VERT);
  ASSERT_NE(pHorz, nullptr);
  ASSERT_NE(pVert, nullptr);
  EXPECT_TRUE(pHorz->IsWindowVisible());
  EXPECT_TRUE(pVert->IsWindowVisible());
  QWidget* pImage = view->m_pWnd->GetWidget();
  pHorz->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderToMinimum);
  pVert->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderToMinimum);
  // Scrolling moves the image's child widget inside the view, so its position is the negated
  // scroll offset: 0 at the start, then -30 after one line, a tenth of the view's height of 300.
  EXPECT_EQ(pImage->pos(), QPoint(0, 0));
  pVert->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(pImage->pos(), QPoint(0, -30));
  pHorz->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderToMaximum);
  pVert->GetScrollBarWidget()->triggerAction(QAbstractSlider::SliderToMaximum);
  // At the far end the image's right and bottom edges meet the view's, which makes the position
  // the view size minus the image size, negative in both directions.
  EXPECT_EQ(pImage->pos(), QPoint(600 - full.cx, 300 - full.cy));
}

TEST_F(PanoramaViewTest, VerticalLineStepsOnlyFromNineTenthsOfAnInterval) {
  struct Case {
    // A step count of 0.85 from number 2 puts the line at 8 * 3.85 = 30.8 voxels, short of the
    // switch; 0.95 puts it at 31.6 and selects number 3.
    double steps;  // beyond the current one, in intervals
    int expected;
  };
  // The last two cases are long jumps. With 2.5 the line is at 44 voxels, halfway between numbers
  // 4 and 5, and 5 is taken; with 40 it is far past the end, and the number stops at 9, the last
  // of the ten.
  for (const Case& c : {Case{0.85, 2}, Case{-0.85, 2}, Case{0.95, 3}, Case{-0.95, 1}, Case{2.5, 5}, Case{40, 9}}) {
    // Each case starts again from number 2, since the threshold is measured from the current
    // cross-section and the case before may have moved it.
    curve->SetCurrentCrossSection(2, FALSE);
    MoveLine(8.0 * (2 + 1 + c.steps), 0);
    EXPECT_EQ(curve->m_iCurrentCrossSection, c.expected) << c.steps;
  }
  // A release under the threshold snaps the line back onto the current cross-section.
  curve->SetCurrentCrossSection(2, FALSE);
  // The line is let go at 28 voxels, half an interval past number 2. That is too little to step,
  // so its position returns to 8 * 3 = 24.
  MoveLine(8.0 * 3.5, 0, 0x100);
  EXPECT_EQ(curve->m_iCurrentCrossSection, 2);
  EXPECT_DOUBLE_EQ(view->m_dCrossSectionPosVx, 24.0);
}

TEST_F(PanoramaViewTest, CtrlTogglesAndShiftSelectsThePassedNumbers) {
  struct Case {
    int from, to, modifiers;
    std::set<int> before, after;
  };
  // Ctrl flips the state of each passed number: going from 2 to 5 passes 3, 4 and 5, so 3,
  // selected before, drops out while 4 and 5 come in. Shift adds the range and leaves other
  // selected numbers alone, as the 9 in the last row shows.
  const Case cases[] = {
      {2, 5, MK_CONTROL, {3}, {4, 5}},        // forwards: all passed but the one left
      {5, 2, MK_CONTROL, {}, {3, 4, 5}},      // backwards: all but the one reached
      {2, 5, MK_SHIFT, {}, {2, 3, 4, 5}},     // both ends
      {6, 4, MK_SHIFT, {9}, {4, 5, 6, 9}},
  };
  for (const Case& c : cases) {
    // The selection is emptied first because it outlives a case; the hints are cleared after the
    // preparation, so that what is recorded comes from the move alone.
    curve->SetSelectedCrossSections(nullptr, 0, FALSE);
    for (int n : c.before) curve->SelectCrossSection(n, FALSE);
    curve->SetCurrentCrossSection(c.from, FALSE);
    recorder.hints.clear();
    MoveLine(8.0 * (c.to + 1), c.modifiers);
    EXPECT_EQ(curve->m_iCurrentCrossSection, c.to);
    EXPECT_EQ(curve->m_setSelectedCrossSections, c.after) << c.from << " -> " << c.to;
    // The search accepts 0x2007 at any place in the list, because the move changes the current
    // cross-section as well and may send other hints.
    EXPECT_NE(std::find(recorder.hints.begin(), recorder.hints.end(), 0x2007u), recorder.hints.end());
  }
}

TEST_F(PanoramaViewTest, ReversedOrderHandsTheDocumentTheMirroredPosition) {
  // The mirror needs a known plane width: with 400 voxels, a line at 28 is reported as 400 - 28 =
  // 372 when the order is reversed.
  view->m_pWnd->GetSlicePlane().fWidthVx = 400;
  for (int reversed : {0, 1}) {
    curve->m_iCrossSectionOrderReversed = reversed;
    curve->SetCurrentCrossSection(2, FALSE);
    MoveLine(28, 0);  // half an interval beyond the current one: no step
    EXPECT_EQ(curve->m_iCurrentCrossSection, 2);
    // The view keeps the position as drawn in both orders; the mirroring applies to the value
    // given to the document, so code reading one must not assume it equals the other.
    EXPECT_DOUBLE_EQ(view->m_dCrossSectionPosVx, 28.0);
    EXPECT_DOUBLE_EQ(doc->m_dCurrentCrossSectionPosVx, reversed ? 372.0 : 28.0);
  }
}

TEST_F(PanoramaViewTest, EmptyPressClearsTheSelectionAndTheBandSetsTheHeight) {
  curve->SelectCrossSection(3, FALSE);
  // A capture message with 1 in wParam leaves the selection alone, while 0, a press that hit
  // nothing, empties it.
  view->SendMessage(WMU_NOTIFY_CAPTURE, 1, 0);
  EXPECT_EQ(curve->m_setSelectedCrossSections.size(), 1u);
  view->SendMessage(WMU_NOTIFY_CAPTURE, 0, 0);
  EXPECT_TRUE(curve->m_setSelectedCrossSections.empty());

  CCrossSectionImageData* pData = doc->GetCrossSectionImageData(kMainCurve);
  pData->SetWidthMM(25);
  recorder.hints.clear();
  // The width goes in wParam and the height in lParam, both as float bits. A width of 0 means no
  // change, so the 25 mm set before must survive while the height becomes 17.5, a value that a
  // float holds exactly.
  view->SendMessage(WMU_CHANGE_XSEC_DIMENSIONS, static_cast<WPARAM>(FloatBitsOf(0.0f)), FloatBitsOf(17.5f));
  EXPECT_DOUBLE_EQ(pData->GetHeightMM(), 17.5);
  EXPECT_DOUBLE_EQ(pData->GetWidthMM(), 25.0);
  ASSERT_FALSE(recorder.hints.empty());
  EXPECT_EQ(recorder.hints.back(), 0x81u);
}

TEST_F(PanoramaViewTest, PrintSnapshotGivesEachLineItsStyleAndSavingWaitsForTheHorizontalLine) {
  slicetest::SetImage(*view->m_pWnd, 64, 32, 0.25, 600, 300);
  // The two lines get different styles on purpose: if the snapshot put them back swapped, or both
  // alike, the checks after it would notice. Mask 1 is m_LineCursor[0] and mask 2 is
  // m_LineCursor[1].
  view->m_pWnd->SetLineStyle(1, 1, FALSE);  // vertical hidden
  view->m_pWnd->SetLineStyle(2, 2, FALSE);  // horizontal shown
  slicetest::CRecordingPrintList list;
  const std::string folder = ::testing::TempDir() + "/pan_print";
  std::filesystem::create_directories(folder);
  const QDateTime date(QDate(2024, 3, 7), QTime(9, 5, 0));
  EXPECT_TRUE(view->AddPrintSnapshot(&list, std::filesystem::path(folder).wstring(), date));
  ASSERT_EQ(list.GetRecords().size(), 1u);
  EXPECT_EQ(std::filesystem::path(list.GetRecords()[0].strPath).filename().wstring(), L"CT_PANORAMA_20240307_0905.bmp");
  EXPECT_EQ(view->m_pWnd->m_LineCursor[0].uStyle, 1);
  EXPECT_EQ(view->m_pWnd->m_LineCursor[1].uStyle, 2);

  EXPECT_TRUE(view->CanSaveImage());
  EXPECT_TRUE(view->CanPrint());
  // The flag is set by hand to stand for a drag in progress, which blocks both saving and
  // printing, and is cleared again before the window is torn down.
  view->m_pWnd->m_LineCursor[1].bDragging = 1;
  EXPECT_FALSE(view->CanSaveImage());
  EXPECT_FALSE(view->CanPrint());
  view->m_pWnd->m_LineCursor[1].bDragging = 0;
}

// A template is used whole or not at all: one that is empty or can't be accepted gives way to the
// default pattern, which is then filled in with the same time.
TEST(SliceOutputNames, TimeTemplatesOnAFixedClock) {
  const QDateTime t(QDate(2025, 1, 9), QTime(7, 8, 9));
  struct Case {
    std::wstring strTemplate, expected;
  };
  // In the second row %y%j turns 9 January 2025 into 25 and 009, %H into 07, and %% into a single
  // percent sign, giving A_25009_07%.bmp.
  const Case cases[] = {
      {L"", L"Axial_20250109_070809.bmp"},
      {L"A_%y%j_%H%%.bmp", L"A_25009_07%.bmp"},
      {L"../%Y.bmp", L"Axial_20250109_070809.bmp"},        // a path separator
      {L"x%n.bmp", L"Axial_20250109_070809.bmp"},          // not a time conversion
      {L"%s%s%s.bmp", L"Axial_20250109_070809.bmp"},
      {std::wstring(200, L'a'), L"Axial_20250109_070809.bmp"},  // too long
      {L"trailing%", L"Axial_20250109_070809.bmp"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatTimeName(c.strTemplate, L"Axial_%Y%m%d_%H%M%S.bmp", t), c.expected);
  // A different default shows that the fallback name comes from the argument and isn't fixed to
  // the axial one.
  EXPECT_EQ(FormatTimeName(L"", L"PAN_%Y%m%d_%H%M%S.bmp", t), L"PAN_20250109_070809.bmp");
}

TEST(SliceOutputNames, DragImageKeepsItsShorterSideToATenthOfTheScreen) {
  struct Case {
    QSize full, screen, expected;
  };
  const Case cases[] = {
      {QSize(800, 400), QSize(1920, 1080), QSize(216, 108)},
      {QSize(400, 800), QSize(0, 0), QSize(96, 192)},        // no screen: 96 pixels
      {QSize(60, 40), QSize(1920, 1080), QSize(60, 40)},     // small enough already
      {QSize(0, 40), QSize(1920, 1080), QSize(0, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(DragImageSize(c.full, c.screen), c.expected);
}

TEST_F(PanoramaViewTest, CopyDataHasTheFileTheListAndTheImageWithoutLines) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  slicetest::SetImage(*view->m_pWnd, 64, 32, 0.25, 600, 300);
  // Both lines and a strip are put on the window first; otherwise a copy that failed to hide them
  // would look the same as a correct one.
  view->m_pWnd->SetLineStyle(3, 2, FALSE);
  view->m_pWnd->AddStrip(8, 8, FALSE);
  CPanoramaViewSettings settings;
  settings.strTempFolder = std::filesystem::path(::testing::TempDir()).wstring();
  view->SetSettings(settings);
  // The characters <, & and > have a meaning in XML, so this name also tests that the list escapes
  // them: xmllint would reject the text if they were written as they are.
  view->m_strNamingFormat = L"P<&>_%H%M.bmp";
  std::unique_ptr<QMimeData> pMime = view->MakeTransferData(TRUE, QDateTime(QDate(2025, 1, 9), QTime(7, 8, 9)));
  ASSERT_NE(pMime, nullptr);
  ASSERT_EQ(pMime->urls().size(), 1);
  EXPECT_TRUE(pMime->urls()[0].toLocalFile().endsWith(QStringLiteral("P<&>_0708.bmp")));
  EXPECT_TRUE(pMime->hasImage());
  QByteArray xml = pMime->data(QString::fromWCharArray(CF_ZRKDATA_TEXT));
  ASSERT_TRUE(xml.endsWith('\0'));
  // The clipboard text ends with a zero byte, which isn't a legal XML character, so it is taken
  // off before the text goes to the parser.
  xml.chop(1);
  EXPECT_TRUE(xml.startsWith("<IMAGE_LIST version=\"1\">")) << xml.toStdString();
  const std::string xmlPath = ::testing::TempDir() + "/pan_transfer.xml";
  std::ofstream(xmlPath, std::ios::binary) << xml.toStdString();
  EXPECT_EQ(std::system(("xmllint --noout " + xmlPath + " 2>/dev/null").c_str()), 0);
  // The image is the picture without lines or strips.
  const QImage withLines = pMime->imageData().value<QImage>();
  view->m_pWnd->SetLineStyle(3, 1, FALSE);
  view->m_pWnd->ClearStrips(FALSE);
  const CSize size = view->m_pWnd->GetOriginalImageSize();
  // The comparison picture is drawn after the lines are hidden and the strips cleared, with the
  // same ruler setting as the document, so that lines and strips are the sole possible difference.
  // Converting both to RGB32 rules out a mismatch of pixel formats.
  const QImage hidden = view->m_pWnd->RenderToBitmap(CRect(0, 0, size.cx, size.cy), doc->GetShowRulers());
  ASSERT_EQ(withLines.size(), hidden.size());
  EXPECT_TRUE(withLines.convertToFormat(QImage::Format_RGB32) == hidden.convertToFormat(QImage::Format_RGB32));
  // The file goes with the data.
  const std::filesystem::path file(pMime->urls()[0].toLocalFile().toStdWString());
  EXPECT_TRUE(std::filesystem::exists(file));
  // The temporary file lives as long as the transfer data: destroying the object removes it, so
  // whoever needs the file must keep the data alive.
  pMime.reset();
  EXPECT_FALSE(std::filesystem::exists(file));
}

// ---- saving, snapshots, thickness and implants ----

// The view's window with a 64 x 32 picture, both lines shown and a selection strip; its files in a
// fresh folder; a host link with its database.
class PanoramaSavingTest : public PanoramaViewTest {
 protected:
  // The base setup runs first because the rest needs its window and document. The load date, 7
  // March 2024 09:05, differs from now, 9 January 2025 07:08, so a file name tells which of the
  // two went into it.
  void SetUp() override {
    PanoramaViewTest::SetUp();
    slicetest::SetImage(*view->m_pWnd, 64, 32, 0.25, 600, 300);
    view->m_pWnd->SetLineStyle(3, 2, FALSE);
    view->m_pWnd->AddStrip(8, 8, FALSE);
    folder = orvtest::MakeTempDir("pan_out");
    CPanoramaViewSettings settings;
    settings.strTempFolder = orvtest::W(folder);
    view->SetSettings(settings);
    auto pHost = std::make_unique<slicetest::CRecordingHost>();
    // The document takes ownership of the host; the raw pointer kept here is for reading the
    // records and is valid until TearDown destroys the document.
    host = pHost.get();
    doc->SetHostLink(std::move(pHost));
    doc->m_dtLoaded = QDateTime(QDate(2024, 3, 7), QTime(9, 5, 30));
  }
  // The window's picture drawn with its lines hidden and its strips cleared; the lines and strips
  // are put back.
  QImage PictureWithoutLines() {
    CPanBitmapWnd& wnd = *view->m_pWnd;
    // SetLineStyle returns the style it replaces. The lines are changed one by one, not with mask
    // 3, so that each gets its own old style back.
    const int vertical = wnd.SetLineStyle(1, 1, FALSE), horizontal = wnd.SetLineStyle(2, 1, FALSE);
    wnd.ClearStrips(FALSE);
    const CSize size = wnd.GetOriginalImageSize();
    const QImage picture = wnd.RenderToBitmap(CRect(0, 0, size.cx, size.cy), doc->GetShowRulers());
    wnd.SetLineStyle(1, vertical, FALSE);
    wnd.SetLineStyle(2, horizontal, FALSE);
    // The strip is put back with the values from SetUp, not from a saved list, so a test that adds
    // other strips would lose them here.
    wnd.AddStrip(8, 8, FALSE);
    return picture.convertToFormat(QImage::Format_RGB32);
  }
  std::optional<bool> Enabled(UINT nID) { return slicetest::CommandEnabled(*view, nID); }

  std::filesystem::path folder;
  slicetest::CRecordingHost* host = nullptr;
  const QDateTime now{QDate(2025, 1, 9), QTime(7, 8, 9)};
};

TEST_F(PanoramaSavingTest, SavedExportedAndPrintedPanoramasCarryNoLinesOrStrips) {
  plat::ui::FileDialogRecorder dialogs;
  // The answer is queued before the export asks, so the dialog returns this path with filter 2
  // without being shown.
  dialogs.Answer(orvtest::W(folder / "chosen.bmp"), 2);  // "Windows Bitmap"
  struct Case {
    const char* what;
    std::function<std::wstring()> output;  // the file written
  };
  slicetest::CRecordingPrintList printList;
  // The entries are callables, so nothing is written until the loop runs them one after the other.
  // Each returns the path of the file it made, or an empty string when no record arrived, which
  // the loop reports as a failure under the case's name.
  const Case cases[] = {
      {"save", [&] {
         view->SavePanorama(now);
         return host->saved.empty() ? std::wstring() : host->saved.back().strImagePath;
       }},
      {"export", [&] {
         view->OnCmdMsg(33231, CN_COMMAND, nullptr);
         return orvtest::W(folder / "chosen.bmp");
       }},
      {"print", [&] {
         EXPECT_TRUE(view->PrintView(&printList, orvtest::W(folder), doc->m_dtLoaded));
         return printList.GetRecords().empty() ? std::wstring() : printList.GetRecords().back().strPath;
       }},
      {"print snapshot", [&] {
         // The window handle goes along in lParam; the image path is taken from the record that
         // the host receives.
         view->SendMessage(WMU_PRINT_SNAPSHOT, 0, reinterpret_cast<LPARAM>(view->m_pWnd->GetSafeHwnd()));
         return host->prints.empty() ? std::wstring() : host->prints.back().image;
       }},
  };
  const QImage expected = PictureWithoutLines();
  // Drawn plainly, the window's lines and strip do show in the picture.
  const CSize size = view->m_pWnd->GetOriginalImageSize();
  // The qualified call goes to the base class's drawing and bypasses the override that leaves the
  // lines out. The picture must differ from the expected one, or the comparisons below would pass
  // even with lines in the files.
  const QImage plain = view->m_pWnd->CBitmapWnd::RenderToBitmap(CRect(0, 0, size.cx, size.cy), doc->GetShowRulers());
  ASSERT_FALSE(plain.convertToFormat(QImage::Format_RGB32) == expected);
  for (const Case& c : cases) {
    const std::wstring file = c.output();
    ASSERT_FALSE(file.empty()) << c.what;
    QImage written(QString::fromStdWString(file));
    ASSERT_FALSE(written.isNull()) << c.what;
    EXPECT_TRUE(written.convertToFormat(QImage::Format_RGB32) == expected) << c.what;
    // The window keeps its lines and strips.
    EXPECT_EQ(view->m_pWnd->m_LineCursor[0].uStyle, 2) << c.what;
    EXPECT_EQ(view->m_pWnd->m_LineCursor[1].uStyle, 2) << c.what;
  }
  // The names: the save at the time, the export proposed with the data set's date, the print and
  // the print snapshot with that date.
  EXPECT_EQ(std::filesystem::path(host->saved.at(0).strImagePath).filename(), "PAN_20250109_0708.bmp");
  EXPECT_EQ(host->saved.at(0).strComments, L"CT_PANORAMA");
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  // The export's proposed name has no extension and carries the load date, while the direct save
  // above uses the time passed to it.
  EXPECT_EQ(dialogs.Requests()[0].fileName, L"PAN_20240307_0905");
  EXPECT_EQ(std::filesystem::path(printList.GetRecords().at(0).strPath).filename(), "PAN_20240307_0905.bmp");
  const slicetest::CRecordingHost::Print& p = host->prints.at(0);
  EXPECT_EQ(p.folder, orvtest::W(folder / "Varnel"));
  EXPECT_EQ(std::filesystem::path(p.image), folder / "Varnel" / "StaticImages" / "CT_PANORAMA_20240307_0905.bmp");
  EXPECT_EQ(p.type, L"CT_PANORAMA");
  EXPECT_EQ(QSize(p.width, p.height), expected.size());
}

TEST_F(PanoramaSavingTest, JointPanoramasPrintIntoTheirSidesFolder) {
  // Types 19 and 20 go to TMJ1, 21 and 22 to TMJ2. The neighbours 8 and 23 stay in the folder
  // itself, which pins both ends of the range.
  const std::vector<std::pair<WORD, std::filesystem::path>> cases{
      {8, "PAN_20240307_0905.bmp"},         {19, "TMJ1/PAN_20240307_0905.bmp"}, {20, "TMJ1/PAN_20240307_0905.bmp"},
      {21, "TMJ2/PAN_20240307_0905.bmp"}, {22, "TMJ2/PAN_20240307_0905.bmp"}, {23, "PAN_20240307_0905.bmp"}};
  for (const auto& [type, expected] : cases) {
    view->SetPrintImageType(type);
    slicetest::CRecordingPrintList list;
    ASSERT_TRUE(view->PrintView(&list, orvtest::W(folder), doc->m_dtLoaded)) << type;
    ASSERT_EQ(list.GetRecords().size(), 1u);
    EXPECT_EQ(std::filesystem::path(list.GetRecords()[0].strPath), folder / expected) << type;
    EXPECT_TRUE(std::filesystem::exists(folder / expected)) << type;
  }
}

TEST_F(PanoramaSavingTest, RawDumpEqualsNumpyAndGoesToDicomOnlyWithTheDatabase) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const int w = 41, h = 19;
  CArray2D<unsigned short> image(0, w - 1, 0, h - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image(x, y) = static_cast<unsigned short>((x * 2311 + y * 7919) % 65536);
  // The reply is built on the request from SetUp. Its 41 x 19 size has unequal sides, so swapped
  // rows and columns would show, and the values pass 65535 and wrap, so both bytes of a pixel are
  // used.
  C3DSlicePlane plane = view->requests[0];
  plane.fWidthVx = w, plane.fHeightVx = h;
  view->AddRawData(plane, image, nullptr, plane.szUID);
  CPanoramaViewSettings settings;
  settings.strTempFolder = orvtest::W(folder);
  settings.iBitDepthForDICOM = 16;
  view->SetSettings(settings);
  EXPECT_FALSE(view->ExportRawImage(now).empty());
  const std::filesystem::path file = folder / "PAN_20250109_0708.raw";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(slicetest::RawDumpOfPattern(file.string(), w, h, 2311, 7919), "equal\n");
  // The first dump is deleted before the DICOM and list exports write into the same folder.
  std::filesystem::remove(file);

  for (bool bDatabase : {false, true}) {
    host->bDatabase = bDatabase;
    // The host collects its DICOM records over both rounds: without the database the count stays
    // 0, with it one snapshot makes it 1.
    view->SendMessage(WMU_DICOM_SNAPSHOT, 0, 0);
    EXPECT_EQ(host->dicom.size(), bDatabase ? 1u : 0u);
  }
  std::vector<std::wstring> paths;
  EXPECT_TRUE(view->ExportRawImages(paths));
  EXPECT_EQ(paths.size(), 1u);
  // Without a window nothing is written, saved or posted.
  view->OnUpdate(nullptr, 0x18000000, nullptr);
  ASSERT_EQ(view->m_pWnd, nullptr);
  plat::ui::FileDialogRecorder dialogs;
  // With the database off a save would turn into a posted export, so the posted messages are
  // delivered before the check that no dialog was asked for.
  host->bDatabase = false;
  view->SavePanorama(now);
  slicetest::CRecordingParent::Deliver();
  EXPECT_TRUE(dialogs.Requests().empty());
  EXPECT_FALSE(view->ExportRawImages(paths));
  EXPECT_TRUE(host->saved.empty());
}

TEST_F(PanoramaSavingTest, WithoutTheDatabaseSaveBecomesTheExport) {
  host->bDatabase = false;
  plat::ui::FileDialogRecorder dialogs;
  // The dialog is answered with a cancel, so the test sees the request and its proposed name while
  // no file is written.
  dialogs.AnswerCancel();
  view->SendMessage(WMU_IMAGE_SNAPSHOT, 0, 0);
  EXPECT_TRUE(dialogs.Requests().empty()) << "the export is posted";
  slicetest::CRecordingParent::Deliver();
  ASSERT_EQ(dialogs.Requests().size(), 1u);
  EXPECT_EQ(dialogs.Requests()[0].fileName, L"PAN_20240307_0905");
  EXPECT_TRUE(host->saved.empty());
}

TEST_F(PanoramaSavingTest, SaveAndCopyCommandStates) {
  struct Case {
    const char* what;
    BOOL bCreation;
    int window;  // 0 none, 1 without an image, 2 with one
    bool bDragging;
    // An empty optional is an expected result of its own, apart from true and false: it appears
    // for the save commands when nothing blocks them, and also when image creation is off.
    std::optional<bool> save, copy;
  };
  const Case cases[] = {
      {"ready", TRUE, 2, false, std::nullopt, true},
      {"horizontal line dragged", TRUE, 2, true, false, true},
      {"no image", TRUE, 1, false, false, false},
      {"no window", TRUE, 0, false, false, false},
      {"creation off, no window", FALSE, 0, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    // A new window is made for each case, because an earlier one may have been deleted or given a
    // picture; without SetImage it holds no image, which is what the second window state needs.
    view->OnUpdate(nullptr, 0x82, nullptr);
    ASSERT_NE(view->m_pWnd, nullptr);
    if (c.window == 2) slicetest::SetImage(*view->m_pWnd, 64, 32, 0.25, 600, 300);
    view->m_pWnd->m_LineCursor[1].bDragging = c.bDragging ? 1 : 0;
    if (c.window == 0) view->DeleteWindow();
    view->m_bEnableImageCreation = c.bCreation;
    // Save and export share one state across these four commands. Copy, checked next, depends on
    // the picture and stays available during a drag.
    for (UINT id : {32888u, 32889u, 33231u, 33232u}) EXPECT_EQ(Enabled(id), c.save) << c.what << " " << id;
    EXPECT_EQ(Enabled(33015), c.copy) << c.what;
    if (view->m_pWnd) view->m_pWnd->m_LineCursor[1].bDragging = 0;
    view->m_bEnableImageCreation = TRUE;
  }
}

TEST_F(PanoramaSavingTest, ThicknessGalleryRendersAgainAndImplantsFollowThePlane) {
  const std::filesystem::path menus = orvtest::MakeTempDir("menus");
  // The menu folder must be in the registry, and the menu saved there, before InitCustomMenus
  // loads it. The fixture's scoped registry keeps the setting out of other tests.
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strCustomMenuFolder",
                             orvtest::W(menus));
  std::filesystem::create_directories(menus / "CustomMenu");
  CCustomMenuDouble saved(L"Thickness_Panorama");
  for (double v : {3.0, 7.5}) saved.AddItem(L"t", v);
  ASSERT_TRUE(saved.Save(saved.GetCustomDataFolderPath()));
  doc->InitCustomMenus(nullptr);
  CPanoramaImageData* pData = doc->GetPanoramaImageData(kMainCurve);
  pData->SetThickness(3.0);
  // Starting from 3.0, the first pick changes the thickness and asks for one render, the second
  // picks 7.5 again and asks for none, and the third goes back to 3.0 and asks for one.
  for (const auto& [item, expected] : std::vector<std::pair<int, double>>{{1, 7.5}, {1, 7.5}, {0, 3.0}}) {
    std::unique_ptr<QWidget> gallery(doc->CreateCustomMenuGallery(33627));
    auto* pGallery = static_cast<CXTPControlGallery*>(gallery.get());
    ASSERT_NE(pGallery, nullptr);
    // The gallery is never shown, so it gets its preferred size by hand; the click is aimed at an
    // item's rectangle and needs a laid-out widget.
    pGallery->resize(pGallery->sizeHint());
    QTest::mouseClick(pGallery, Qt::LeftButton, Qt::NoModifier, pGallery->GetItemRect(item).center());
    // Read after the click but before the command: the click chooses an item, and the command
    // applies it, so this is still the old thickness.
    const double before = pData->GetThickness();
    view->requests.clear();
    view->OnCmdMsg(33627, CN_COMMAND, nullptr);
    EXPECT_DOUBLE_EQ(pData->GetThickness(), expected);
    EXPECT_EQ(view->requests.size(), before != expected ? 1u : 0u) << item;
    // The update selects the item of the thickness now set.
    CCmdUI ui(33627);
    view->OnCmdMsg(33627, CN_UPDATE_COMMAND_UI, &ui);
    EXPECT_EQ(doc->GetNumberMenu(33627)->m_pGalleryItems->GetSelectedItem(), item);
  }

  // Implants at the context-menu point, along the window plane's vertical with its normal.
  slicetest::SetImage(*view->m_pWnd, 64, 32, 0.25, 600, 300);
  CPoint screen(30, 20);
  view->m_pWnd->ClientToScreen(&screen);
  // The context-menu point is kept in screen coordinates, hence the conversion; the expected place
  // is computed from the same client point (30, 20).
  view->m_ptContextMenu = screen;
  const C3DVectorD point = view->m_pWnd->ClientToVolume(CPoint(30, 20));
  CXTPControlGalleryItems items;
  items.AddItem(0, std::wstring(L"Favourite"))->SetPayload(std::wstring(L"uid-7"));
  view->OnGalleryImplantFavourites(items.GetItem(0));
  view->OnCmdMsg(33643, CN_COMMAND, nullptr);  // no item: only logged
  view->OnCmdMsg(33642, CN_COMMAND, nullptr);
  ASSERT_EQ(view->placements.size(), 2u);
  // Three calls are made but two placements result: the favourite with its UID, and the plain
  // command, which passes no UID and is recorded as the dialog. The command without an item adds
  // nothing.
  EXPECT_EQ(view->uids, (std::vector<std::wstring>{L"uid-7", L"<dialog>"}));
  const C3DSlicePlane& plane = view->m_pWnd->GetSlicePlane();
  for (const auto& placed : view->placements) {
    EXPECT_NEAR((placed[0] - plane.vectVertical).Length(), 0, 1e-12);
    EXPECT_NEAR((placed[1] - plane.vectNormal).Length(), 0, 1e-12);
    EXPECT_NEAR((placed[2] - point).Length(), 0, 1e-9);
  }
}

// ---- painting ----

class CPaintCounter : public QObject {
 public:
  // Returning false lets the event continue, so the widget paints normally while it is counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

TEST_F(PanoramaViewTest, AnArrivingImageIsPaintedOnceWithItsStrips) {
  // The cross-section is selected before the image arrives, so the strip has to be part of that
  // first painting.
  curve->SelectCrossSection(3, FALSE);
  view->GetWidget()->show();
  // Events left over from showing the view are worked off before the counter is installed, or
  // their paints would be counted too.
  slicetest::CRecordingParent::Deliver();
  CPaintCounter counter;
  view->m_pWnd->GetWidget()->installEventFilter(&counter);
  DeliverImage();
  // The count is read before any events are processed, so the one paint must happen inside the
  // delivery itself. Processing events afterwards must add none, which a leftover repaint request
  // would do.
  EXPECT_EQ(counter.paints, 1) << "painted at once";
  slicetest::CRecordingParent::Deliver();
  EXPECT_EQ(counter.paints, 1) << "nothing left to paint";
  EXPECT_EQ(view->m_pWnd->m_bHasSelection, 1);
  view->m_pWnd->GetWidget()->removeEventFilter(&counter);
}

TEST_F(PanoramaViewTest, BackgroundSparesTheWindowOnlyWhileItHoldsAnImage) {
  constexpr QRgb kMarker = 0xFF123456u, kBlack = 0xFF000000u;
  // The surface starts in a marker colour: pixels that still have it were spared by the erasing,
  // and black ones were filled.
  const auto erase = [&] {
    QImage backing(600, 300, QImage::Format_RGB32);
    backing.fill(kMarker);
    CDC dc(&backing);
    view->OnEraseBkgnd(&dc);
    return backing;
  };
  const auto count = [](const QImage& image, QRgb colour, const QRect& within) {
    int n = 0;
    // QRect's bottom and right are the last pixels inside, so the loops include them: a top of 50
    // and a height of 100 run from 50 to 149.
    for (int y = within.top(); y <= within.bottom(); ++y)
      for (int x = within.left(); x <= within.right(); ++x) n += image.pixel(x, y) == colour;
    return n;
  };
  const QRect all(0, 0, 600, 300);
  EXPECT_EQ(count(erase(), kBlack, all), 600 * 300) << "a window without an image";
  slicetest::SetImage(*view->m_pWnd, 64, 32, 0.25, 600, 300);
  // CRect takes edges and QRect a size, so (100, 50, 300, 150) here is the same area as QRect(100,
  // 50, 200, 100) below. It leaves 20000 pixels untouched out of 180000, and 160000 black.
  view->m_pWnd->MoveWindow(CRect(100, 50, 300, 150), FALSE);
  const QImage spared = erase();
  EXPECT_EQ(count(spared, kMarker, QRect(100, 50, 200, 100)), 200 * 100);
  EXPECT_EQ(count(spared, kBlack, all), 600 * 300 - 200 * 100);
  view->DeleteWindow();
  EXPECT_EQ(count(erase(), kBlack, all), 600 * 300) << "no window";

  // The window asks for the context menu at the cursor.
  view->SendMessage(WMU_SHOW_CONTEXT_MENU, 0, 0);
  ASSERT_EQ(view->menus.size(), 1u);
  EXPECT_GT(view->menus[0].first, 0);
  EXPECT_EQ(view->menus[0].second, CPoint(QCursor::pos().x(), QCursor::pos().y()));
}

// PANORAMA | RENDER makes a new panorama window: the old one's measurement window is detached from
// it and closed, and a double click in the new window opens a window of its own.
TEST_F(PanoramaViewTest, ANewWindowDetachesTheOldWindowsMeasurementWindow) {
  RegisterSliceViews();
  doc->SetToolMode(1, 0);
  // The first window gets its picture before the double click that opens its measurement window.
  DeliverImage();
  CPanBitmapWnd* pOld = view->m_pWnd;
  pOld->OnLButtonDblClk(MK_LBUTTON, CPoint(20, 20));
  auto* pFrame = dynamic_cast<CMeasurementFrameWnd*>(pOld->m_pMeasurementWnd);
  ASSERT_NE(pFrame, nullptr);
  EXPECT_EQ(pFrame->m_pOwner, pOld);
  // The update replaces the window, so pOld must not be used from here on. The frame is still
  // there to be checked, but it has lost its owner and its widget.
  view->OnUpdate(nullptr, 0x82, nullptr);
  ASSERT_NE(view->m_pWnd, nullptr);
  EXPECT_EQ(pFrame->m_pOwner, nullptr);
  EXPECT_EQ(pFrame->GetWidget(), nullptr);
  // Closing finishes in the event loop, so the events are processed before the new window opens
  // its own frame; pFrame isn't touched after this.
  QApplication::processEvents();
  QApplication::processEvents();
  view->m_pWnd->OnLButtonDblClk(MK_LBUTTON, CPoint(20, 20));
  auto* pNew = dynamic_cast<CMeasurementFrameWnd*>(view->m_pWnd->m_pMeasurementWnd);
  ASSERT_NE(pNew, nullptr);
  EXPECT_EQ(pNew->m_pOwner, view->m_pWnd);
  // Closing the frame from its own side must also clear the window's pointer to it, once the
  // events have run.
  pNew->OnClose();
  QApplication::processEvents();
  EXPECT_EQ(view->m_pWnd->m_pMeasurementWnd, nullptr);
}

}  // namespace panoramaviewtest
