// The panorama view with a recording proxy: the vertical line and the cross-section selection,
// the mirrored position, the capture, the band, the print snapshot's line styles, saving while the
// horizontal line is dragged, and the output's names and transfer data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QUrl>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/core/ClipboardFormats.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/PanoramaView.h"
#include "viewer/slices/SliceTransfer.h"
#include "viewer/slices/tests/SliceTestSupport.h"

namespace panoramaviewtest {

const std::wstring kMainCurve = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";

class CRecordingPanorama : public CPanoramaView {
 public:
  BOOL RequestPanorama(const C3DSlicePlane& plane, const CCurveData&) override {
    requests.push_back(plane);
    return TRUE;
  }
  std::vector<C3DSlicePlane> requests;
};

class CHintView : public CView {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_UPDATE) hints.push_back(static_cast<std::uint32_t>(lParam));
    return CView::WindowProc(message, wParam, lParam);
  }
  std::vector<std::uint32_t> hints;
};

LPARAM FloatBitsOf(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return static_cast<LPARAM>(bits);
}

class PanoramaViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slicetest::App();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    curve = doc->GetCurveData(kMainCurve);
    for (int i = 0; i < 3; ++i) curve->AddPoint(C3DVectorD(20.0 + 10 * i, 40, 50));
    curve->UpdateValidity();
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
  void TearDown() override {
    curve->UnregisterView(&recorder);
    view.reset();
    doc.reset();
    ResetViewerGlobals();
  }
  // Moves the vertical line to the position (plane voxels) with the modifiers.
  void MoveLine(double a, int modifiers, WPARAM final = 0) {
    view->m_pWnd->m_uStripModifiers = modifiers;
    view->SendMessage(WMU_UPDATE_VX_POS, 1 | final, FloatBitsOf(static_cast<float>(a)));
  }
  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  CCurveData* curve = nullptr;
  std::unique_ptr<CRecordingPanorama> view;
  CHintView recorder;
};

TEST_F(PanoramaViewTest, VerticalLineStepsOnlyFromNineTenthsOfAnInterval) {
  struct Case {
    double steps;  // beyond the current one, in intervals
    int expected;
  };
  for (const Case& c : {Case{0.85, 2}, Case{-0.85, 2}, Case{0.95, 3}, Case{-0.95, 1}, Case{2.5, 5}, Case{40, 9}}) {
    curve->SetCurrentCrossSection(2, FALSE);
    MoveLine(8.0 * (2 + 1 + c.steps), 0);
    EXPECT_EQ(curve->m_iCurrentCrossSection, c.expected) << c.steps;
  }
  // A release under the threshold snaps the line back onto the current cross-section.
  curve->SetCurrentCrossSection(2, FALSE);
  MoveLine(8.0 * 3.5, 0, 0x100);
  EXPECT_EQ(curve->m_iCurrentCrossSection, 2);
  EXPECT_DOUBLE_EQ(view->m_dCrossSectionPosVx, 24.0);
}

TEST_F(PanoramaViewTest, CtrlTogglesAndShiftSelectsThePassedNumbers) {
  struct Case {
    int from, to, modifiers;
    std::set<int> before, after;
  };
  const Case cases[] = {
      {2, 5, MK_CONTROL, {3}, {4, 5}},        // forwards: all passed but the one left
      {5, 2, MK_CONTROL, {}, {3, 4, 5}},      // backwards: all but the one reached
      {2, 5, MK_SHIFT, {}, {2, 3, 4, 5}},     // both ends
      {6, 4, MK_SHIFT, {9}, {4, 5, 6, 9}},
  };
  for (const Case& c : cases) {
    curve->SetSelectedCrossSections(nullptr, 0, FALSE);
    for (int n : c.before) curve->SelectCrossSection(n, FALSE);
    curve->SetCurrentCrossSection(c.from, FALSE);
    recorder.hints.clear();
    MoveLine(8.0 * (c.to + 1), c.modifiers);
    EXPECT_EQ(curve->m_iCurrentCrossSection, c.to);
    EXPECT_EQ(curve->m_setSelectedCrossSections, c.after) << c.from << " -> " << c.to;
    EXPECT_NE(std::find(recorder.hints.begin(), recorder.hints.end(), 0x2007u), recorder.hints.end());
  }
}

TEST_F(PanoramaViewTest, ReversedOrderHandsTheDocumentTheMirroredPosition) {
  view->m_pWnd->GetSlicePlane().fWidthVx = 400;
  for (int reversed : {0, 1}) {
    curve->m_iCrossSectionOrderReversed = reversed;
    curve->SetCurrentCrossSection(2, FALSE);
    MoveLine(28, 0);  // half an interval beyond the current one: no step
    EXPECT_EQ(curve->m_iCurrentCrossSection, 2);
    EXPECT_DOUBLE_EQ(view->m_dCrossSectionPosVx, 28.0);
    EXPECT_DOUBLE_EQ(doc->m_dCurrentCrossSectionPosVx, reversed ? 372.0 : 28.0);
  }
}

TEST_F(PanoramaViewTest, EmptyPressClearsTheSelectionAndTheBandSetsTheHeight) {
  curve->SelectCrossSection(3, FALSE);
  view->SendMessage(WMU_NOTIFY_CAPTURE, 1, 0);
  EXPECT_EQ(curve->m_setSelectedCrossSections.size(), 1u);
  view->SendMessage(WMU_NOTIFY_CAPTURE, 0, 0);
  EXPECT_TRUE(curve->m_setSelectedCrossSections.empty());

  CCrossSectionImageData* pData = doc->GetCrossSectionImageData(kMainCurve);
  pData->SetWidthMM(25);
  recorder.hints.clear();
  view->SendMessage(WMU_CHANGE_XSEC_DIMENSIONS, static_cast<WPARAM>(FloatBitsOf(0.0f)), FloatBitsOf(17.5f));
  EXPECT_DOUBLE_EQ(pData->GetHeightMM(), 17.5);
  EXPECT_DOUBLE_EQ(pData->GetWidthMM(), 25.0);
  ASSERT_FALSE(recorder.hints.empty());
  EXPECT_EQ(recorder.hints.back(), 0x81u);
}

TEST_F(PanoramaViewTest, PrintSnapshotGivesEachLineItsStyleAndSavingWaitsForTheHorizontalLine) {
  slicetest::SetImage(*view->m_pWnd, 64, 32, 0.25, 600, 300);
  view->m_pWnd->SetLineStyle(1, 1, FALSE);  // vertical hidden
  view->m_pWnd->SetLineStyle(2, 2, FALSE);  // horizontal shown
  CTransferImageList list;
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
  view->m_pWnd->m_LineCursor[1].bDragging = 1;
  EXPECT_FALSE(view->CanSaveImage());
  EXPECT_FALSE(view->CanPrint());
  view->m_pWnd->m_LineCursor[1].bDragging = 0;
}

TEST(SliceOutputNames, TimeTemplatesOnAFixedClock) {
  const QDateTime t(QDate(2025, 1, 9), QTime(7, 8, 9));
  struct Case {
    std::wstring strTemplate, expected;
  };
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
  view->m_pWnd->SetLineStyle(3, 2, FALSE);
  view->m_pWnd->AddStrip(8, 8, FALSE);
  CPanoramaViewSettings settings;
  settings.strTempFolder = std::filesystem::path(::testing::TempDir()).wstring();
  view->SetSettings(settings);
  view->m_strNamingFormat = L"P<&>_%H%M.bmp";
  std::unique_ptr<QMimeData> pMime = view->MakeTransferData(TRUE, QDateTime(QDate(2025, 1, 9), QTime(7, 8, 9)));
  ASSERT_NE(pMime, nullptr);
  ASSERT_EQ(pMime->urls().size(), 1);
  EXPECT_TRUE(pMime->urls()[0].toLocalFile().endsWith(QStringLiteral("P<&>_0708.bmp")));
  EXPECT_TRUE(pMime->hasImage());
  const QByteArray xml = pMime->data(QString::fromWCharArray(CF_ZRKDATA_TEXT));
  ASSERT_FALSE(xml.isEmpty());
  const std::string xmlPath = ::testing::TempDir() + "/pan_transfer.xml";
  std::ofstream(xmlPath, std::ios::binary) << xml.toStdString();
  EXPECT_EQ(std::system(("xmllint --noout " + xmlPath + " 2>/dev/null").c_str()), 0);
  // The image is the picture without lines or strips.
  const QImage withLines = pMime->imageData().value<QImage>();
  view->m_pWnd->SetLineStyle(3, 1, FALSE);
  view->m_pWnd->ClearStrips(FALSE);
  const CSize size = view->m_pWnd->GetOriginalImageSize();
  const QImage hidden = view->m_pWnd->RenderToBitmap(CRect(0, 0, size.cx, size.cy), doc->GetShowRulers());
  ASSERT_EQ(withLines.size(), hidden.size());
  EXPECT_TRUE(withLines.convertToFormat(QImage::Format_RGB32) == hidden.convertToFormat(QImage::Format_RGB32));
  // The file goes with the data.
  const std::filesystem::path file(pMime->urls()[0].toLocalFile().toStdWString());
  EXPECT_TRUE(std::filesystem::exists(file));
  pMime.reset();
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace panoramaviewtest
