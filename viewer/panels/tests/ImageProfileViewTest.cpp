// The "Image Info / Profiles" pane on a real document: line and area charts from the selected
// objects, the cursor and its double clicks (real mouse events on the chart), the profile-window
// message, the context menu's copy, the pane factory's class and a golden picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/GoldenImage.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/model/LineProfile.h"
#include "viewer/panels/HistogramPanes.h"
#include "viewer/panels/ImageProfileView.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/shell/ShellServices.h"

namespace {

namespace fs = std::filesystem;

constexpr LPARAM kSelected = 0x800000 | 0x2000;

// Objects with profile data of the test's choosing.
class TestLineProfile : public CLineProfile {
 public:
  explicit TestLineProfile(std::vector<std::uint32_t> values) { m_profileData = std::move(values); }
};
class TestRectangle : public CAnnotationRectangle {
 public:
  explicit TestRectangle(std::vector<std::uint32_t> counts) { m_profileData = std::move(counts); }
};

// A view of the document that counts its repaint hints.
class CountingView : public CView {
 public:
  void OnUpdate(CView*, LPARAM lHint, CObject*) override {
    if (lHint == 0) ++repaints;
  }
  int repaints = 0;
};

class ImageProfileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctltest::App();
    doc.m_bVolumeLoaded = TRUE;
    ASSERT_TRUE(view.Create(nullptr, CRect(0, 0, 520, 240), 600, true));
    doc.AddView(&view);
    doc.AddView(&counter);
    view.OnInitialUpdate();
    view.ArrangeControls(TRUE);
    QApplication::processEvents();
  }
  void TearDown() override {
    doc.RemoveView(&counter);
    doc.RemoveView(&view);
  }
  double Spacing() const { return doc.GetVoxelSizeMM() > 0 ? doc.GetVoxelSizeMM() : 1.0; }
  // Adds the object to the annotations and selects it (the document tells the views).
  template <class T>
  T* Select(T* pObject) {
    doc.m_annotations.AddObject(pObject, TRUE, FALSE);
    doc.SelectObject(pObject);
    return pObject;
  }
  QWidget* ChartViewport() { return view.GetChart().GetMouseWidget(); }
  void DoubleClick(CPoint p) { QTest::mouseDClick(ChartViewport(), Qt::LeftButton, Qt::NoModifier, QPoint(p.x, p.y)); }

  orvtest::ScopedRegistry registry;
  CWinApp app;
  CSellanDoc doc;
  CImageProfileView view;
  CountingView counter;
};

TEST_F(ImageProfileViewTest, LineProfileChartAndItsCursorInsideTheVisibleRangesOnly) {
  auto* pLine = new TestLineProfile({10, 40, 25, 60, 5});
  pLine->SetProfileCursor(0);  // sample 0: on the X range's start, not inside it
  Select(pLine);
  CQVXKChartControl& chart = view.GetChart();
  ASSERT_EQ(chart.GetSeriesCount(), 1);
  const CXTPChartSeries& series = *chart.GetSeries(0);
  ASSERT_EQ(series.m_points.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(series.m_points[i].x, static_cast<double>(i) * Spacing());
  EXPECT_EQ(series.m_points[3].y, 60);
  EXPECT_EQ(series.m_style, XTPChartSeriesStyle::kLine);
  EXPECT_FALSE(chart.GetAxisX().m_bAutoRange);
  EXPECT_DOUBLE_EQ(chart.GetAxisX().m_dMaxValue, 5 * Spacing());
  // Title and the minimum and maximum lines.
  ASSERT_GE(view.GetStatistics().GetLines().size(), 2u);

  // Sample 2 of the profile's cursor: a second series with that one point and its label.
  pLine->SetProfileCursor(2.4 * Spacing());
  view.OnUpdate(nullptr, kSelected, pLine);
  ASSERT_EQ(chart.GetSeriesCount(), 2);
  ASSERT_EQ(chart.GetSeries(1)->m_points.size(), 1u);
  EXPECT_EQ(chart.GetSeries(1)->m_points[0].y, 25);
  EXPECT_TRUE(chart.GetSeries(1)->m_bMarkersVisible);
  EXPECT_EQ(chart.GetSeries(1)->m_nMarkerSize, 8);
  EXPECT_TRUE(chart.GetSeries(1)->m_bLabelsVisible);

  // A length measurement has no profile: the chart stays; the profile-window message clears it.
  auto* pLength = new CLine2D();
  view.OnUpdate(nullptr, kSelected, pLength);
  EXPECT_EQ(chart.GetSeriesCount(), 2);
  view.SendMessage(WMU_NOTIFY_SELECTED, reinterpret_cast<WPARAM>(static_cast<CObject*>(pLength)), 0);
  EXPECT_EQ(chart.GetSeriesCount(), 0);
  EXPECT_TRUE(view.GetStatistics().GetLines().empty());
  delete pLength;
  // The message with the line profile plots it again; releasing the volume empties the view.
  view.SendMessage(WMU_NOTIFY_SELECTED, reinterpret_cast<WPARAM>(static_cast<CObject*>(pLine)), 0);
  EXPECT_EQ(chart.GetSeriesCount(), 2);
  doc.m_bVolumeLoaded = FALSE;
  view.UpdateControls();
  EXPECT_EQ(chart.GetSeriesCount(), 0);
  EXPECT_TRUE(view.GetStatistics().GetLines().empty());
}

TEST_F(ImageProfileViewTest, DoubleClicksMoveTheCursorOffThePlotItIsGoneAndTheSameXUpdatesOnce) {
  auto* pLine = Select(new TestLineProfile({10, 40, 25, 60, 5, 30, 20, 50}));
  QApplication::processEvents();
  CQVXKChartControl& chart = view.GetChart();
  ASSERT_TRUE(chart.IsLaidOut());
  const CRect plot = chart.GetPlotRect();
  const CXTPChartAxis& x = chart.GetAxisX();
  // A point at sample 3.
  const double dTarget = 3 * Spacing();
  const int px = plot.left + static_cast<int>((dTarget - x.m_dViewMin) / (x.m_dViewMax - x.m_dViewMin) * plot.Width());
  const CPoint inside(px, (plot.top + plot.bottom) / 2);
  counter.repaints = 0;
  DoubleClick(inside);
  const double dPosition = pLine->GetProfileCursor();
  EXPECT_NEAR(dPosition, dTarget, Spacing() / 2);
  EXPECT_EQ(counter.repaints, 1);
  ASSERT_EQ(chart.GetSeriesCount(), 2);
  EXPECT_EQ(chart.GetSeries(1)->m_points[0].y, 60);
  DoubleClick(inside);  // the same x: nothing changes, no view is told
  EXPECT_EQ(counter.repaints, 1);
  EXPECT_EQ(pLine->GetProfileCursor(), dPosition);

  DoubleClick(CPoint(plot.left - 3, plot.top - 3));  // off the plot
  EXPECT_EQ(pLine->GetProfileCursor(), -1);
  EXPECT_EQ(chart.GetSeriesCount(), 1);
  EXPECT_EQ(counter.repaints, 2);

  // Another active object: double clicks do nothing.
  doc.SelectObject(nullptr);
  DoubleClick(inside);
  EXPECT_EQ(pLine->GetProfileCursor(), -1);
  EXPECT_EQ(counter.repaints, 2);
}

TEST_F(ImageProfileViewTest, AreaShapesChartTheirHistogramWithItsRangeAndPeak) {
  const std::vector<std::uint32_t> counts = {0, 3, 9, 4, 9, 1};
  Select(new TestRectangle(counts));
  CQVXKChartControl& chart = view.GetChart();
  ASSERT_EQ(chart.GetSeriesCount(), 1);
  const CXTPChartSeries& series = *chart.GetSeries(0);
  EXPECT_EQ(series.m_style, XTPChartSeriesStyle::kArea);
  EXPECT_EQ(series.m_nTransparency, 165);
  ASSERT_EQ(series.m_points.size(), counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    EXPECT_EQ(series.m_points[i].x, static_cast<double>(i));
    EXPECT_EQ(series.m_points[i].y, counts[i]);
  }
  EXPECT_DOUBLE_EQ(chart.GetAxisX().m_dMaxValue, 5);
  // Minimum 0, maximum 5 and the first highest count's level 2 among the panel's lines.
  const std::vector<std::wstring>& lines = view.GetStatistics().GetLines();
  auto has = [&](const std::wstring& end) {
    for (const std::wstring& line : lines)
      if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0) return true;
    return false;
  };
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(has(L"0"));
  EXPECT_TRUE(has(L"5"));
  EXPECT_TRUE(has(L"2"));
}

TEST_F(ImageProfileViewTest, CopyStatisticsIsGrayedWhileLoadingElseCopiesThePanelsLines) {
  Select(new TestLineProfile({10, 40, 25}));
  bool bEnabled = true;
  view.m_runContextMenu = [&](QMenu& menu, CPoint) -> UINT {
    EXPECT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), QString("&Copy Statistics"));
    bEnabled = menu.actions()[0]->isEnabled();
    return CImageProfileView::ID_COPY_STATISTICS;
  };
  QApplication::clipboard()->setText("before");
  doc.m_bVolumeLoaded = FALSE;
  view.OnContextMenu(&view, CPoint(10, 10));
  EXPECT_FALSE(bEnabled);
  EXPECT_EQ(QApplication::clipboard()->text(), QString("before"));

  doc.m_bVolumeLoaded = TRUE;
  view.OnContextMenu(&view, CPoint(10, 10));
  EXPECT_TRUE(bEnabled);
  std::wstring expected;
  for (const std::wstring& line : view.GetStatistics().GetLines()) expected += (expected.empty() ? L"" : L"\r\n") + line;
  EXPECT_EQ(QApplication::clipboard()->text().toStdWString(), expected);
}

TEST_F(ImageProfileViewTest, IsTheProfileWindowAndThePaneFactorysClass) {
  EXPECT_EQ(GetProfileWindowHandle(), view.GetSafeHwnd());
  RegisterHistogramPanes();
  CViewClassFactory factory;
  std::unique_ptr<CWnd> pMade(factory.CreateView("CImageProfileView"));
  EXPECT_NE(dynamic_cast<CImageProfileView*>(pMade.get()), nullptr);
}

TEST_F(ImageProfileViewTest, LineChartMatchesItsGoldenImage) {
  auto* pLine = new TestLineProfile({100, 140, 180, 150, 90, 60, 80, 130, 170, 120, 110, 95});
  pLine->SetProfileCursor(4 * Spacing());
  Select(pLine);
  QApplication::processEvents();
  const QImage shot = view.GetWidget()->grab().toImage();
  orvtest::ExpectMatchesGolden(shot, fs::path(ORVELLA_TEST_DATA) / "image_profile_line.png");
}

}  // namespace
