// The numbers the viewer shows, read where the user reads them after real mouse and key events
// (the label a window draws beside a measurement, the profile pane's lines, the grey-scale pane's
// fields), against values computed apart from the program: numpy on the geometry drawn, or the
// demo phantom's known densities. Voxa is started as the README starts it on the demo task with
// its viewing state.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QCursor>
#include <QMenu>
#include <QTreeWidget>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "tools/demo/DemoViewingState.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/MenusByHand.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/model/Line2D.h"
#include "viewer/overlays/ImplantOverlay.h"
#include "viewer/overlays/ImplantSettingsDialog.h"
#include "viewer/panels/GrayScaleTable.h"
#include "viewer/panels/HistogramGrayView.h"
#include "viewer/panels/ImageProfileView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/slices/AxialBitmapWnd.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/windows/CSBitmapWnd.h"

namespace shown_numbers {

namespace fs = std::filesystem;
using apptest::RunEventLoopFor;
using apptest::FindWindowOf;
using apptest::PumpUntil;
using apptest::RightClickChoosing;

// A mouse move without buttons, as the desktop sends it.
void MoveTo(QWidget* pWidget, QPoint p) {
  QMouseEvent move(QEvent::MouseMove, QPointF(p), pWidget->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &move);
}

// The numbers a numpy program prints.
std::vector<double> Numpy(const std::string& program) {
  std::string out;
  orvtest::RunCommand(std::string(orvtest::kPython) + " -c " + orvtest::Quote(program), &out);
  std::vector<double> numbers;
  std::istringstream in(out);
  for (std::string word; in >> word;) numbers.push_back(plat::ParseDouble(word));
  return numbers;
}

// The first number of a text (" 12.34 mm ", "Minimum:  -1000 [HU]").
double FirstNumber(const std::wstring& text) {
  const std::size_t at = text.find_first_of(L"-0123456789");
  return at == std::wstring::npos ? std::nan("") : plat::ParseDouble(text.substr(at));
}

// The numbers of a measurement's label (an angle shows two).
std::vector<double> LabelNumbers(const std::wstring& label) {
  std::vector<double> numbers;
  const std::string text = plat::ToUtf8(label);
  for (std::size_t i = 0; i < text.size();) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] == '-' && i + 1 < text.size() &&
                                                                std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      char* end = nullptr;
      numbers.push_back(plat::ParseDouble(text.c_str() + i, &end));
      i = static_cast<std::size_t>(end - text.c_str());
    } else {
      ++i;
    }
  }
  return numbers;
}

// Voxa on the demo task (100 x 100 x 75 voxels of 1 mm, no noise) with its viewing state, the SLNR
// layout shown with the axial slice's full-quality image.
class ShownNumbers : public apptest::ProgramTest {
 protected:
  ShownNumbers() : ProgramTest("shownnumbers") {}
  void SetUp() override {
    m_options.nx = 100, m_options.ny = 100, m_options.nz = 75, m_options.voxel = 1.0, m_options.noise = 0;
    UseFolder({.pTask = &m_options, .bViewingState = true});
  }

  void Start() {
    ASSERT_TRUE(ProgramTest::Start({.bIdle = true, .bDemoState = true, .nLayout = CMainTabView::LAYOUT_SLNR}));
    ASSERT_TRUE(PumpUntil([&] {
      m_pAxial = nullptr;
      for (CAxialView* pAx : Views<CAxialView>())
        if (pAx->GetWindow() && pAx->GetWindow()->IsWindowVisible()) m_pAxial = pAx->GetWindow();
      return m_pAxial && apptest::ShowsItsImage(*m_pAxial);
    }));
    RunEventLoopFor(300);
  }

  // Draws with the tool chosen as its tool-bar button does: a click at each point (the mouse moved
  // there first), and a double click at the last when the tool ends on one.
  C3DObjectBase* Draw(UINT nCommand, const std::vector<QPoint>& points, bool bDoubleClick,
                      CBitmapWnd* pWnd = nullptr) {
    if (!pWnd) pWnd = m_pAxial;
    QWidget* pWidget = pWnd->GetWidget();
    EXPECT_TRUE(Frame().OnCmdMsg(nCommand, CN_COMMAND, nullptr));
    const std::list<C3DObjectBase*> before = pWnd->GetAnnotationCollection()->GetObjects();
    for (const QPoint& p : points) {
      MoveTo(pWidget, p);
      QTest::mouseClick(pWidget, Qt::LeftButton, {}, p);
    }
    if (bDoubleClick) QTest::mouseDClick(pWidget, Qt::LeftButton, {}, points.back());
    RunEventLoopFor(200);
    for (C3DObjectBase* pObject : pWnd->GetAnnotationCollection()->GetObjects())
      if (std::find(before.begin(), before.end(), pObject) == before.end()) return pObject;
    return nullptr;
  }

  // The profile pane's lines, the pane shown.
  std::vector<std::wstring> ProfileLines() {
    Frame().GetDockingPaneManager()->ShowPane(ID_PANE_IMAGE_PROFILE);
    RunEventLoopFor(100);
    CImageProfileView* pProfile = FindWindowOf<CImageProfileView>();
    return pProfile ? pProfile->GetStatistics().GetLines() : std::vector<std::wstring>{};
  }

  // The grey-scale pane with its WW and WL fields, the axial slice's contrast made the one the pane
  // edits by a click of the select tool on the soft tissue at `tissue`.
  void GreyPaneOnTheAxial(QPoint tissue, CHistogramGrayView*& pGray, QLineEdit*& pWidth, QLineEdit*& pLevel) {
    pGray = FindWindowOf<CHistogramGrayView>();
    ASSERT_NE(pGray, nullptr);
    pWidth = qobject_cast<QLineEdit*>(pGray->GetWidthEdit().GetWidget());
    pLevel = qobject_cast<QLineEdit*>(pGray->GetLevelEdit().GetWidget());
    ASSERT_TRUE(pWidth && pLevel);
    ASSERT_TRUE(Frame().OnCmdMsg(32782, CN_COMMAND, nullptr));
    QTest::mouseClick(m_pAxial->GetWidget(), Qt::LeftButton, {}, tissue);
    RunEventLoopFor(200);
  }

  // A point of the axial picture at fractions of its width and height.
  QPoint At(double fx, double fy) const {
    const CRect image = m_pAxial->GetImageRect();
    return QPoint(image.left + static_cast<int>(fx * image.Width()), image.top + static_cast<int>(fy * image.Height()));
  }

  demo::PhantomOptions m_options;
  CAxialBitmapWnd* m_pAxial = nullptr;
};

// A length, an angle and a polygon drawn off the centre of the axial slice label themselves with
// the length, the two angles and the area numpy finds for the points clicked, with the picture's
// scale taken from the phantom's field of view and the picture's size on the screen.
TEST_F(ShownNumbers, MeasurementLabelsOnTheAxialSliceAgreeWithNumpyOnThePointsClicked) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  Start();
  if (HasFatalFailure()) return;
  const CRect image = m_pAxial->GetImageRect();
  const double dMMPerPixelX = m_options.nx * m_options.voxel / image.Width();
  const double dMMPerPixelY = m_options.ny * m_options.voxel / image.Height();
  const struct {
    const char* name;
    UINT nCommand;
    std::vector<QPoint> points;
    bool bDoubleClick;
    // numpy on p, the points in mm (rows), printing the label's numbers.
    const char* numpy;
  } kCases[] = {
      {"length", 32791, {At(0.15, 0.2), At(0.4, 0.75)}, true, "print(np.hypot(*(p[1] - p[0])))"},
      {"angle", 26009, {At(0.2, 0.15), At(0.45, 0.3), At(0.3, 0.6), At(0.7, 0.7)}, false,
       "u, v = p[1] - p[0], p[3] - p[2]; a = np.degrees(np.arccos(u @ v / np.hypot(*u) / np.hypot(*v)));"
       " print(180 - a, 180 + a)"},
      {"polygon", 595, {At(0.6, 0.2), At(0.85, 0.35), At(0.7, 0.8), At(0.55, 0.5)}, true,
       "x, y = p[:, 0], p[:, 1]; print(abs(x @ np.roll(y, 1) - y @ np.roll(x, 1)) / 2)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string points = "p = np.array([";
    for (const QPoint& p : c.points)
      points += plat::FormatText("[%.17g, %.17g], ", (p.x() - image.left) * dMMPerPixelX,
                                 (p.y() - image.top) * dMMPerPixelY);
    const std::vector<double> expected = Numpy("import numpy as np; " + points + "]); " + c.numpy);
    const C3DObjectBase* pObject = Draw(c.nCommand, c.points, c.bDoubleClick);
    const auto* pLine = dynamic_cast<const CLine2D*>(pObject);
    ASSERT_NE(pLine, nullptr) << "the tool made a measurement";
    const std::vector<double> shown = LabelNumbers(pLine->m_strLabel);
    ASSERT_EQ(shown.size(), expected.size()) << plat::ToUtf8(pLine->m_strLabel);
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_NEAR(shown[i], expected[i], 0.0051) << plat::ToUtf8(pLine->m_strLabel);
  }
}

// A length drawn off the centre of a cross-section window and of each slice window of the XYZ tab
// labels itself with the length numpy finds for the points clicked, with the window's scale taken
// from its plane's size in millimetres and the picture's size on the screen.
TEST_F(ShownNumbers, LengthLabelsOnCrossSectionAndXYZSliceWindowsAgreeWithNumpyOnThePointsClicked) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  Start();
  if (HasFatalFailure()) return;
  const auto crossSection = [&]() -> CBitmapWnd* {
    for (plat::ui::IDocumentView* pView : Doc().GetViews())
      if (auto* p = dynamic_cast<CCrossSectionView*>(pView); p && p->IsWindowVisible() && p->GetWindowCount() > 3)
        return p->GetWindow(2);
    return nullptr;
  };
  const auto xyzSlice = [](const wchar_t* name) {
    return [name]() -> CBitmapWnd* {
      for (QWidget* pWidget : QApplication::allWidgets())
        if (auto* p = dynamic_cast<CPosBitmapWnd*>(CWnd::FromWidget(pWidget));
            p && typeid(*p) == typeid(CPosBitmapWnd) && p->GetWindowName() == name && pWidget->isVisible())
          return p;
      return nullptr;
    };
  };
  const struct {
    const char* name;
    int layout;
    std::function<CBitmapWnd*()> find;
  } kWindows[] = {
      {"cross-section", CMainTabView::LAYOUT_SLNR, crossSection},
      {"Z slice", CMainTabView::LAYOUT_XYZ, xyzSlice(L"ZSlice")},
      {"Y slice", CMainTabView::LAYOUT_XYZ, xyzSlice(L"YSlice")},
      {"X slice", CMainTabView::LAYOUT_XYZ, xyzSlice(L"XSlice")},
  };
  auto* pTabView = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
  ASSERT_NE(pTabView, nullptr);
  for (const auto& w : kWindows) {
    SCOPED_TRACE(w.name);
    pTabView->ShowLayout(w.layout);
    CBitmapWnd* pWnd = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      pWnd = w.find();
      return pWnd && pWnd->HasImage() && pWnd->m_slicePlane.bHighResolution;
    }));
    RunEventLoopFor(300);
    const CRect image = pWnd->GetImageRect();
    const C3DSlicePlane& plane = pWnd->GetSlicePlane();
    const double dMMPerPixelX = plane.fWidthVx * plane.fMMPerVoxel / image.Width();
    const double dMMPerPixelY = plane.fHeightVx * plane.fMMPerVoxel / image.Height();
    const auto at = [&](double fx, double fy) {
      return QPoint(image.left + static_cast<int>(fx * image.Width()),
                    image.top + static_cast<int>(fy * image.Height()));
    };
    const std::vector<QPoint> points = {at(0.2, 0.15), at(0.7, 0.6)};
    std::string program = "import numpy as np; p = np.array([";
    for (const QPoint& p : points)
      program += plat::FormatText("[%.17g, %.17g], ", (p.x() - image.left) * dMMPerPixelX,
                                  (p.y() - image.top) * dMMPerPixelY);
    const std::vector<double> expected = Numpy(program + "]); print(np.hypot(*(p[1] - p[0])))");
    ASSERT_EQ(expected.size(), 1u);
    // The select tool first: the length button pressed while its tool is on turns it off.
    ASSERT_TRUE(Frame().OnCmdMsg(32782, CN_COMMAND, nullptr));
    const auto* pLine = dynamic_cast<const CLine2D*>(Draw(32791, points, true, pWnd));
    ASSERT_NE(pLine, nullptr) << "the tool made a measurement";
    const std::vector<double> shown = LabelNumbers(pLine->m_strLabel);
    ASSERT_EQ(shown.size(), 1u) << plat::ToUtf8(pLine->m_strLabel);
    EXPECT_NEAR(shown[0], expected[0], 0.0051) << plat::ToUtf8(pLine->m_strLabel);
  }
}

// The profile pane's statistics of a line profile and of a polygon drawn in the soft tissue left of
// the tongue are the phantom's soft-tissue density, 45 HU, with no deviation; the line's length and
// the polygon's area are numpy's for the points clicked.
TEST_F(ShownNumbers, ProfilePaneStatisticsOfLineAndAreaInSoftTissueAreItsDensity) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  Start();
  if (HasFatalFailure()) return;
  const CRect image = m_pAxial->GetImageRect();
  const double dMMPerPixelX = m_options.nx * m_options.voxel / image.Width();
  const double dMMPerPixelY = m_options.ny * m_options.voxel / image.Height();
  const QPoint a = At(0.08, 0.43), b = At(0.33, 0.47), c = At(0.15, 0.51);
  std::string points = "p = np.array([";
  for (const QPoint& p : {a, b, c})
    points += plat::FormatText("[%.17g, %.17g], ", (p.x() - image.left) * dMMPerPixelX, (p.y() - image.top) * dMMPerPixelY);
  const std::vector<double> geometry =
      Numpy("import numpy as np; " + points + "]); x, y = p[:, 0], p[:, 1]; print(np.hypot(*(p[1] - p[0])), " +
            "abs(x @ np.roll(y, 1) - y @ np.roll(x, 1)) / 2)");
  ASSERT_EQ(geometry.size(), 2u);
  // A density within two grey levels of the data (4.7 HU each here); the pane shows whole units.
  constexpr double kHU = 10, kMM = 0.0051;
  const struct {
    const char* name;
    UINT nCommand;
    std::vector<QPoint> points;
    // Each line's first number as the pane should show it, within its tolerance; densities in HU.
    std::vector<std::pair<double, double>> expected;
  } kCases[] = {
      {"line profile", 594, {a, b}, {{geometry[0], kMM}, {45, kHU}, {45, kHU}}},
      {"area", 595, {a, b, c}, {{geometry[1], kMM}, {45, kHU}, {45, kHU}, {45, kHU}, {45, kHU}, {0, 0.0051}}},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(Draw(k.nCommand, k.points, true), nullptr) << "the tool made a shape";
    const std::vector<std::wstring> lines = ProfileLines();
    std::wstring all;
    for (const std::wstring& line : lines) all += line + L" | ";
    ASSERT_EQ(lines.size(), k.expected.size()) << plat::ToUtf8(all);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NEAR(FirstNumber(lines[i]), k.expected[i].first, k.expected[i].second) << plat::ToUtf8(lines[i]);
      if (i > 0) {
        EXPECT_NE(lines[i].find(L"[HU]"), std::wstring::npos) << plat::ToUtf8(lines[i]);
      }
    }
  }
}

// A rectangle and an ellipse dragged out in the soft tissue left of the tongue, with the profile
// pane open: the pane shows the shape's statistics as soon as the button is let go (the area
// numpy's for the corners dragged, the densities the phantom's soft tissue, 45 HU), and again once
// a corner handle has been dragged inwards with the select tool (the area numpy's for the new
// corners).
TEST_F(ShownNumbers, ProfilePaneShowsARectangleOrEllipseAfterItsDrawAndItsResize) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  Start();
  if (HasFatalFailure()) return;
  Frame().GetDockingPaneManager()->ShowPane(ID_PANE_IMAGE_PROFILE);
  RunEventLoopFor(200);
  CImageProfileView* pProfile = FindWindowOf<CImageProfileView>();
  ASSERT_NE(pProfile, nullptr);
  QWidget* pWidget = m_pAxial->GetWidget();
  const CRect image = m_pAxial->GetImageRect();
  const double dMMPerPixelX = m_options.nx * m_options.voxel / image.Width();
  const double dMMPerPixelY = m_options.ny * m_options.voxel / image.Height();
  // A press, moves with the button held and the release, as the desktop sends them.
  const auto drag = [&](QPoint from, QPoint to) {
    QTest::mousePress(pWidget, Qt::LeftButton, {}, from);
    for (int k = 1; k <= 6; ++k) {
      const QPoint p = from + (to - from) * k / 6;
      QMouseEvent move(QEvent::MouseMove, QPointF(p), pWidget->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(pWidget, &move);
    }
    QTest::mouseRelease(pWidget, Qt::LeftButton, {}, to);
  };
  // numpy's area of the shape between two corners (mm).
  const auto area = [&](QPoint p, QPoint q, bool bEllipse) {
    const std::vector<double> a = Numpy(plat::FormatText(
        "import numpy as np; w, h = abs(%.17g), abs(%.17g); print(w * h * (np.pi / 4 if %d else 1))",
        (q.x() - p.x()) * dMMPerPixelX, (q.y() - p.y()) * dMMPerPixelY, bEllipse ? 1 : 0));
    return a.empty() ? std::nan("") : a[0];
  };
  // The pane's lines now: the area, then minimum, maximum, most frequent value and average in HU
  // (soft tissue, within two grey levels) and the deviation.
  const auto expectPane = [&](double dArea, const char* when) {
    SCOPED_TRACE(when);
    const std::vector<std::wstring> lines = pProfile->GetStatistics().GetLines();
    std::wstring all;
    for (const std::wstring& line : lines) all += line + L" | ";
    ASSERT_EQ(lines.size(), 6u) << plat::ToUtf8(all);
    EXPECT_NEAR(FirstNumber(lines[0]), dArea, 0.0051) << plat::ToUtf8(all);
    for (std::size_t i = 1; i < 5; ++i) EXPECT_NEAR(FirstNumber(lines[i]), 45, 10) << plat::ToUtf8(lines[i]);
    EXPECT_NEAR(FirstNumber(lines[5]), 0, 10) << plat::ToUtf8(lines[5]);
  };
  const struct {
    const char* name;
    UINT nCommand;
    bool bEllipse;
  } kCases[] = {{"rectangle", 33275, false}, {"ellipse", 33276, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const QPoint a = At(0.08, 0.43), b = At(0.2, 0.47), inwards = At(0.15, 0.455);
    // Another shape selected first: the pane shows its numbers until the new shape's come.
    ASSERT_NE(Draw(594, {At(0.5, 0.9), At(0.6, 0.92)}, true), nullptr);
    RunEventLoopFor(100);
    EXPECT_TRUE(Frame().OnCmdMsg(c.nCommand, CN_COMMAND, nullptr));
    const std::size_t before = m_pAxial->GetAnnotationCollection()->GetObjects().size();
    drag(a, b);
    RunEventLoopFor(200);
    ASSERT_EQ(m_pAxial->GetAnnotationCollection()->GetObjects().size(), before + 1) << "the tool made a shape";
    expectPane(area(a, b, c.bEllipse), "drawn");

    EXPECT_TRUE(Frame().OnCmdMsg(32782, CN_COMMAND, nullptr)) << "the select tool";
    RunEventLoopFor(100);
    drag(b, inwards);
    RunEventLoopFor(200);
    expectPane(area(a, inwards, c.bEllipse), "resized");
  }
}

// A line profile drawn inside one tissue shows the density the task's file holds there: numpy
// reads the file's samples and its calibration and finds the phantom's value for each tissue, and
// the pane's minimum and maximum over the line are that value less what the chain loses: the
// library keeps densities in levels of |slope| HU (4.7 here) cut down to the level below, its slice
// images spread the levels 0 .. 8000 over 7999 steps (up to two levels low at the top of the range),
// and the pane takes the integer part of a level (one more). Shown are whole numbers.
TEST_F(ShownNumbers, ProfileLinesInEachTissueShowTheDensityTheTaskFileHolds) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  Start();
  if (HasFatalFailure()) return;
  const struct {
    const char* name;
    double hu;  // the phantom's value for the tissue
    QPoint a, b;
  } kCases[] = {
      {"soft tissue", demo::hu::kSoftTissue, At(0.08, 0.43), At(0.33, 0.47)},
      {"air of the sinus", demo::hu::kAir, At(0.22, 0.215), At(0.25, 0.235)},
      {"fat under the skin", demo::hu::kFat, At(0.335, 0.9625), At(0.38, 0.9625)},
      {"cortical bone", demo::hu::kCortical, At(0.565, 0.835), At(0.6, 0.835)},
  };
  std::string known = "[";
  for (const auto& c : kCases) known += plat::FormatText("%.17g, ", c.hu);
  // The file ends with its samples; the header's values give their densities.
  const std::vector<double> voxels = Numpy(
      "import numpy as np, re; d = open('" + (m_dir / "task" / "CT_0.vol").string() + "', 'rb').read(); " +
      "g = lambda k: float(re.search(b'<' + k + b' value=\"([^\"]+)\"', d).group(1)); " +
      plat::FormatText("n = %d; ", m_options.nx * m_options.ny * m_options.nz) +
      "s = np.frombuffer(d[-2 * n:], '<i2').astype(float); "
      "hu = (s * g(b'tfA') + g(b'tfB')) * g(b'tfSystemV2HuSlope') + g(b'tfSystemV2HuIntercept'); "
      "print(*[np.count_nonzero(np.abs(hu - v) < 1e-6) for v in " + known + "]])");
  ASSERT_EQ(voxels.size(), std::size(kCases));
  const double dLevel = std::fabs(Doc().m_hounsfieldUnits.dSlope);
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    const auto& c = kCases[i];
    SCOPED_TRACE(c.name);
    EXPECT_GT(voxels[i], 100) << "voxels of the file at the tissue's value";
    ASSERT_NE(Draw(594, {c.a, c.b}, true), nullptr) << "the tool made a line profile";
    const std::vector<std::wstring> lines = ProfileLines();
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t k = 1; k < 3; ++k) {
      const double shown = FirstNumber(lines[k]);
      EXPECT_GE(shown, c.hu - 3 * dLevel - 0.5) << plat::ToUtf8(lines[k]);
      EXPECT_LE(shown, c.hu + 0.5) << plat::ToUtf8(lines[k]);
    }
  }
}

// WW and WL typed into the grey-scale pane's fields are Hounsfield units: the fields keep what was
// typed (within two of the data's grey levels, 4.7 HU each here), and the axial slice shows the phantom's soft tissue
// (45 HU) at the grey they put it at, 255 x (45 - (WL - WW / 2)) / WW.
TEST_F(ShownNumbers, WindowWidthAndLevelTypedInTheGreyScalePaneShowSoftTissueAtTheGreyTheyMean) {
  Start();
  if (HasFatalFailure()) return;
  const QPoint tissue = At(0.2, 0.46);
  CHistogramGrayView* pGray = nullptr;
  QLineEdit *pWidth = nullptr, *pLevel = nullptr;
  GreyPaneOnTheAxial(tissue, pGray, pWidth, pLevel);
  if (HasFatalFailure()) return;
  const double dGreyLevel = std::fabs(Doc().m_hounsfieldUnits.dSlope);
  const struct {
    int width, level;
  } kCases[] = {{1000, 45}, {2000, 545}, {1500, -455}, {600, 1500}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(plat::FormatText("WW %d WL %d", c.width, c.level));
    for (auto [pEdit, value] : {std::pair{pWidth, c.width}, std::pair{pLevel, c.level}}) {
      pEdit->setFocus();
      pEdit->selectAll();
      QTest::keyClicks(pEdit, QString::fromStdString(plat::FormatText("%d", value)));
    }
    QTest::keyClick(pLevel, Qt::Key_Return);
    RunEventLoopFor(500);
    EXPECT_NEAR(plat::ParseDouble(pWidth->text().toStdString()), c.width, 2 * dGreyLevel) << "WW field";
    EXPECT_NEAR(plat::ParseDouble(pLevel->text().toStdString()), c.level, 2 * dGreyLevel) << "WL field";
    const double expected = std::clamp(255.0 * (45.0 - (c.level - c.width / 2.0)) / c.width, 0.0, 255.0);
    const QImage shown = m_pAxial->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_NEAR(qGray(shown.pixel(tissue)), expected, 5.0);
  }
}

// Runs the event loop, with its idle processing (the deferred messages that re-filter the slices),
// until the condition holds; false when it did not within two minutes.
bool LoopUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    RunEventLoopFor(20);
  }
  return true;
}

// Types WW and WL into the grey-scale pane's fields as the user does and presses Enter in the WL field.
void TypeWindow(QLineEdit* pWidth, QLineEdit* pLevel, int width, int level) {
  for (auto [pEdit, value] : {std::pair{pWidth, width}, std::pair{pLevel, level}}) {
    pEdit->setFocus();
    pEdit->selectAll();
    QTest::keyClicks(pEdit, QString::fromStdString(plat::FormatText("%d", value)));
  }
  QTest::keyClick(pLevel, Qt::Key_Return);
}

// The grey the axial slice shows a density at for the window (WW, WL in HU).
double GreyOfDensity(double density, double width, double level) {
  return std::clamp(255.0 * (density - (level - width / 2.0)) / width, 0.0, 255.0);
}

// The WW spin's up arrow clicked with the mouse steps the WW field by the width step and the axial
// slice shows the phantom's soft tissue (45 HU) and fat (-90 HU) at the grey the stepped window
// gives them, read off the window as it stands.
TEST_F(ShownNumbers, WindowWidthSpinStepChangesTheSliceGreyToTheSteppedWindow) {
  Start();
  if (HasFatalFailure()) return;
  const QPoint tissue = At(0.2, 0.46);
  CHistogramGrayView* pGray = nullptr;
  QLineEdit *pWidth = nullptr, *pLevel = nullptr;
  GreyPaneOnTheAxial(tissue, pGray, pWidth, pLevel);
  if (HasFatalFailure()) return;
  const auto shownGrey = [&] {
    const QImage shown = m_pAxial->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return qGray(shown.pixel(tissue));
  };
  TypeWindow(pWidth, pLevel, 1000, 345);
  ASSERT_TRUE(LoopUntil([&] { return std::abs(shownGrey() - GreyOfDensity(demo::hu::kSoftTissue, 1000, 345)) <= 5; }))
      << shownGrey();
  const double dStep = pGray->GetWidthSpin().GetDelta();
  ASSERT_GE(dStep, 20.0) << "a step that changes the grey visibly";
  QToolButton* pUp = nullptr;
  for (QToolButton* pButton : pGray->GetWidthSpin().GetWidget()->findChildren<QToolButton*>())
    if (pButton->arrowType() == Qt::UpArrow) pUp = pButton;
  ASSERT_NE(pUp, nullptr);
  QTest::mouseClick(pUp, Qt::LeftButton);
  const double width = plat::ParseDouble(pWidth->text().toStdString());
  EXPECT_NEAR(width, 1000 + dStep, 2 * std::fabs(Doc().m_hounsfieldUnits.dSlope));
  const double expected = GreyOfDensity(demo::hu::kSoftTissue, width, 345);
  EXPECT_TRUE(LoopUntil([&] { return std::abs(shownGrey() - expected) <= 3; }))
      << "shown " << shownGrey() << ", the stepped window gives " << expected;
}

// A typed WW and WL read back as the nearest window the data levels hold (one level is 4.68 HU
// here, so WW 600 is 128 levels and reads 599 wherever WL lies), computed from the calibration
// apart from the pane.
TEST_F(ShownNumbers, TypedWindowReadsBackAsTheNearestWindowOfWholeDataLevels) {
  Start();
  if (HasFatalFailure()) return;
  CHistogramGrayView* pGray = nullptr;
  QLineEdit *pWidth = nullptr, *pLevel = nullptr;
  GreyPaneOnTheAxial(At(0.2, 0.46), pGray, pWidth, pLevel);
  if (HasFatalFailure()) return;
  const double slope = Doc().m_hounsfieldUnits.dSlope, intercept = Doc().m_hounsfieldUnits.dIntercept;
  const struct {
    int width, level;
  } kCases[] = {{600, 45}, {600, 1500}, {600, -700}, {1000, 45}, {2000, 1000}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(plat::FormatText("WW %d WL %d", c.width, c.level));
    TypeWindow(pWidth, pLevel, c.width, c.level);
    const std::string width = plat::FormatText("%.0f", std::round(std::round(c.width / slope) * slope));
    const std::string level =
        plat::FormatText("%.0f", std::round(std::round((c.level - intercept) / slope) * slope + intercept));
    EXPECT_TRUE(LoopUntil([&] { return pWidth->text().toStdString() == width && pLevel->text().toStdString() == level; }))
        << "shown WW " << pWidth->text().toStdString() << " WL " << pLevel->text().toStdString() << ", nearest WW "
        << width << " WL " << level;
  }
}

// The grey-scale bar above the histogram shows each density at the grey the typed WW and WL give
// it, 255 x (HU - (WL - WW / 2)) / WW: the bar is read off the pane as it stands, at the column
// of the density's data level over the histogram's visible range. Wide windows keep one column's
// span of levels within a grey level or two.
TEST_F(ShownNumbers, GreyScaleBarShowsDensitiesAtTheGreyTheTypedWindowGivesThem) {
  Start();
  if (HasFatalFailure()) return;
  CHistogramGrayView* pGray = nullptr;
  QLineEdit *pWidth = nullptr, *pLevel = nullptr;
  GreyPaneOnTheAxial(At(0.2, 0.46), pGray, pWidth, pLevel);
  if (HasFatalFailure()) return;
  const CHounsfieldUnits& hu = Doc().m_hounsfieldUnits;
  CGrayScaleTable& bar = pGray->GetGrayScale();
  const struct {
    int width, level;
  } kCases[] = {{30000, 0}, {20000, 3000}, {16000, -2000}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(plat::FormatText("WW %d WL %d", c.width, c.level));
    for (auto [pEdit, value] : {std::pair{pWidth, c.width}, std::pair{pLevel, c.level}}) {
      pEdit->setFocus();
      pEdit->selectAll();
      QTest::keyClicks(pEdit, QString::fromStdString(plat::FormatText("%d", value)));
    }
    QTest::keyClick(pLevel, Qt::Key_Return);
    RunEventLoopFor(500);
    const QImage shown = bar.GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const SCROLLINFO& range = bar.m_viewRange;
    const bool whole = !(range.nPage > 0 && range.nMax > range.nMin);
    const double first = whole ? 0 : range.nPos;
    const double span = whole ? bar.GetTable().XLen() : std::min<double>(range.nPage, bar.GetTable().XLen());
    for (const double density : {demo::hu::kAir, demo::hu::kSoftTissue, demo::hu::kCortical, 4000.0}) {
      SCOPED_TRACE(density);
      const double level = (density - hu.dIntercept) / hu.dSlope;
      const int column = static_cast<int>(std::ceil((level - first) * shown.width() / span));
      ASSERT_TRUE(column >= 0 && column < shown.width()) << column;
      const double expected = std::clamp(255.0 * (density - (c.level - c.width / 2.0)) / c.width, 0.0, 255.0);
      EXPECT_NEAR(qGray(shown.pixel(column, shown.height() / 2)), expected, 3.0);
    }
  }
}

// The status bar counts the cross-sections the user selected in the strip: a click makes a window
// current without selecting it, a Shift click four windows on selects five, a Ctrl click one more.
TEST_F(ShownNumbers, StatusBarCountsTheCrossSectionsSelectedWithShiftAndCtrlClicks) {
  Start();
  if (HasFatalFailure()) return;
  CCrossSectionView* pCross = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (plat::ui::IDocumentView* pView : Doc().GetViews())
      if (auto* p = dynamic_cast<CCrossSectionView*>(pView); p && p->IsWindowVisible() && p->GetWindowCount() > 7)
        pCross = p;
    return pCross != nullptr;
  }));
  ASSERT_TRUE(Frame().OnCmdMsg(32782, CN_COMMAND, nullptr));
  const auto shownCount = [&] {
    for (QLabel* pLabel : Frame().GetStatusBar()->GetWidget()->findChildren<QLabel*>())
      if (pLabel->isVisible() && pLabel->text().startsWith(QStringLiteral("Selected")))
        return pLabel->text().toStdString();
    return std::string("no count shown");
  };
  const struct {
    int window;
    Qt::KeyboardModifiers keys;
    const char* shown;
  } kSteps[] = {{1, Qt::NoModifier, "Selected: 0"},
                {5, Qt::ShiftModifier, "Selected: 5"},
                {7, Qt::ControlModifier, "Selected: 6"}};
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.shown);
    QWidget* pWidget = pCross->GetWindow(step.window)->GetWidget();
    QTest::mouseClick(pWidget, Qt::LeftButton, step.keys, QPoint(pWidget->width() / 3, pWidget->height() * 2 / 3));
    RunEventLoopFor(600);
    EXPECT_EQ(shownCount(), step.shown);
  }
}

// Types into the implant dialog's grid row as the user does: a double click on the value, the
// text, Return.
void TypeInGrid(CImplantSettingsDialog& dialog, UINT nID, const QString& text) {
  QTreeWidget* pGrid = dialog.GetGridWidget();
  const CPropertyGridItem* pItem = dialog.GetGrid().FindItem(nID);
  ASSERT_TRUE(pGrid && pItem);
  const QList<QTreeWidgetItem*> rows =
      pGrid->findItems(QString::fromStdWString(pItem->GetCaption()), Qt::MatchExactly | Qt::MatchRecursive, 0);
  ASSERT_EQ(rows.size(), 1);
  pGrid->scrollToItem(rows[0]);
  const QPoint cell = pGrid->visualItemRect(rows[0]).topLeft() +
                      QPoint(pGrid->columnViewportPosition(1) + 4, pGrid->visualItemRect(rows[0]).height() / 2);
  QTest::mouseClick(pGrid->viewport(), Qt::LeftButton, {}, cell);
  QTest::mouseDClick(pGrid->viewport(), Qt::LeftButton, {}, cell);
  QLineEdit* pEditor = nullptr;
  for (QLineEdit* p : pGrid->viewport()->findChildren<QLineEdit*>())
    if (p->isVisible()) pEditor = p;
  ASSERT_NE(pEditor, nullptr) << "an editor opened on the row";
  pEditor->selectAll();
  QTest::keyClicks(pEditor, text);
  QTest::keyClick(pEditor, Qt::Key_Return);
  QCoreApplication::processEvents();
}

// The text a grid row of the implant dialog shows.
std::wstring GridText(CImplantSettingsDialog& dialog, UINT nID) {
  const CPropertyGridItem* pItem = dialog.GetGrid().FindItem(nID);
  if (!pItem) return L"(no row)";
  const QList<QTreeWidgetItem*> rows = dialog.GetGridWidget()->findItems(
      QString::fromStdWString(pItem->GetCaption()), Qt::MatchExactly | Qt::MatchRecursive, 0);
  return rows.size() == 1 ? rows[0]->text(1).toStdWString() : L"(no row)";
}

// An implant placed off the centre of a cross-section window through the window's menu
// "Add Implant > Select...", its diameters and length typed into the dialog's fields: the fields
// keep what was typed and the implant placed has that length.
TEST_F(ShownNumbers, ImplantTypedInTheCrossSectionDialogKeepsTheTypedSizes) {
  Start();
  if (HasFatalFailure()) return;
  CCrossSectionView* pCross = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (plat::ui::IDocumentView* pView : Doc().GetViews())
      if (auto* p = dynamic_cast<CCrossSectionView*>(pView); p && p->IsWindowVisible() && p->GetWindowCount() > 3)
        pCross = p;
    return pCross && pCross->GetWindowCount() > 7 && pCross->GetWindow(6)->HasImage() &&
           pCross->GetWindow(6)->m_slicePlane.bHighResolution;
  }));
  ASSERT_TRUE(Frame().OnCmdMsg(32782, CN_COMMAND, nullptr));
  Frame().GetWidget()->resize(1600, 1000);
  RunEventLoopFor(1500);
  const struct {
    const char* name;
    const char *upper, *lower, *total;  // as typed
    double upperMM, lowerMM, totalMM;
  } kCases[] = {
      {"cylinder", "4.1", "4.1", "11.5", 4.1, 4.1, 11.5},
      {"tapered", "5.2", "3.6", "9", 5.2, 3.6, 9.0},
  };
  // Two windows apart, each implant placed in its own.
  int window = 1;
  const C3DObjectBase* pFirst = nullptr;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CCSBitmapWnd* pWnd = pCross->GetWindow(window);
    ASSERT_NE(pWnd, nullptr);
    QWidget* pWidget = pWnd->GetWidget();
    const CRect image = pWnd->GetImageRect();
    const QPoint at(image.left + image.Width() * 3 / 10, image.top + image.Height() * 3 / 5);
    // A click makes the window current.
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, at);
    RunEventLoopFor(300);

    std::wstring shownUpper, shownLower, shownTotal;
    const apptest::ModalAnswer<CImplantSettingsDialog> answer([&](CImplantSettingsDialog& dialog) {
      TypeInGrid(dialog, IDS_PROP_IMPLANT_UPPER_DIAMETER, c.upper);
      TypeInGrid(dialog, IDS_PROP_IMPLANT_LOWER_DIAMETER, c.lower);
      TypeInGrid(dialog, IDS_PROP_IMPLANT_TOTAL_LENGTH, c.total);
      shownUpper = GridText(dialog, IDS_PROP_IMPLANT_UPPER_DIAMETER);
      shownLower = GridText(dialog, IDS_PROP_IMPLANT_LOWER_DIAMETER);
      shownTotal = GridText(dialog, IDS_PROP_IMPLANT_TOTAL_LENGTH);
      QTest::mouseClick(dialog.GetOkButton().GetWidget(), Qt::LeftButton);
    });
    Doc().SelectObject(nullptr);
    ASSERT_TRUE(RightClickChoosing(pWidget, at, 33642));
    ASSERT_TRUE(PumpUntil([&] { return answer.Answered() && !QApplication::activeModalWidget(); }, std::chrono::seconds(30)));
    EXPECT_NEAR(plat::ParseDouble(plat::ToUtf8(shownUpper)), c.upperMM, 5e-4) << plat::ToUtf8(shownUpper);
    EXPECT_NEAR(plat::ParseDouble(plat::ToUtf8(shownLower)), c.lowerMM, 5e-4) << plat::ToUtf8(shownLower);
    EXPECT_NEAR(plat::ParseDouble(plat::ToUtf8(shownTotal)), c.totalMM, 5e-4) << plat::ToUtf8(shownTotal);
    const std::list<C3DObjectBase*>& implants = Doc().m_implants.GetObjects();
    ASSERT_EQ(implants.size(), window == 1 ? 1u : 2u) << "the dialog's implant was placed";
    const CImplantOverlay* pImplant = nullptr;
    for (C3DObjectBase* pObject : implants)
      if (pObject != pFirst) pImplant = dynamic_cast<const CImplantOverlay*>(pObject);
    ASSERT_NE(pImplant, nullptr);
    pFirst = pImplant;
    EXPECT_NEAR(pImplant->GetTotalLength(), c.totalMM, 1e-9);
    window = 6;
  }
}

}  // namespace shown_numbers
