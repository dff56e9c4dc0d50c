// The XYZ layout's 3D pane as a user meets it: Voxa started on the demo task (a data set saved with
// the settings a test needs, where it needs them), real clicks, wheel notches and line drags, the
// event loop run until the pane shows its full picture, and the pane grabbed as it stands. The ray
// sum is checked against numpy's means along the lines of sight of the task's volume file.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/AirwayBoxDrawing.h"
#include "viewer/app/tests/RavoStates.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/RavoImageData.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/xyz/RavoWnd.h"
#include "viewer/xyz/XYZView.h"

namespace ravo_pane_on_screen {

namespace fs = std::filesystem;
using apptest::FindWindowOf;
using apptest::FullPictureIn;
using apptest::PictureRect;
using apptest::PumpUntil;
using apptest::Shown;

// Whether a pixel of the picture lies clear of what the pane draws over the rendering: the
// synchronisation cross's lines through the centre and its circle (inscribed 0.3 of the height in
// from the picture's edges), the orientation head in the bottom-left corner and the frame.
bool ClearOfTheDrawings(const QRect& picture, QPoint p) {
  const double cx = picture.left() + picture.width() / 2.0, cy = picture.top() + picture.height() / 2.0;
  const double m = 0.3 * picture.height();
  const double rx = picture.width() / 2.0 - m, ry = picture.height() / 2.0 - m;
  const double ring = std::hypot((p.x() - cx) / rx, (p.y() - cy) / ry);
  const bool head = p.x() < picture.left() + picture.width() / 4 && p.y() > picture.top() + picture.height() * 7 / 10;
  return std::abs(p.x() - cx) > 4 && std::abs(p.y() - cy) > 4 && std::abs(ring - 1.0) * std::min(rx, ry) > 4 && !head &&
         picture.adjusted(4, 4, -4, -4).contains(p);
}

// The height (pixels) of what the pane shows of the volume: the median over four columns clear of
// the cross of the rows from the first to the last one that is not black.
int ShownHeight(const QImage& shown, const QRect& picture) {
  std::vector<int> heights;
  for (const double f : {0.3, 0.4, 0.6, 0.7}) {
    const int x = picture.left() + static_cast<int>(f * picture.width());
    const auto lit = [&](int y) {
      const QRgb p = shown.pixel(x, y);
      return std::max({qRed(p), qGreen(p), qBlue(p)}) > 40;
    };
    int top = picture.top() + 2, bottom = picture.bottom() - 2;
    while (top < bottom && !lit(top)) ++top;
    while (bottom > top && !lit(bottom)) --bottom;
    heights.push_back(bottom - top + 1);
  }
  std::sort(heights.begin(), heights.end());
  return (heights[1] + heights[2]) / 2;
}

class RavoPaneOnScreen : public apptest::ProgramTest {
 protected:
  RavoPaneOnScreen() : ProgramTest("ravopaneonscreen") {}
  void SetUp() override {
    m_options.nx = 100, m_options.ny = 100, m_options.nz = 75, m_options.voxel = 1.0;
    UseFolder({.pTask = &m_options});
  }
  // The XYZ layout shown, its 3D pane with its full picture; null when it did not come.
  CRavoWnd* ShowXYZ() {
    auto* pTabs = View<CMainTabView>();
    if (!pTabs) return nullptr;
    pTabs->ShowLayout(CMainTabView::LAYOUT_XYZ);
    CXYZView* pXYZ = View<CXYZView>();
    if (!pXYZ || !PumpUntil([&] { return pXYZ->m_pRavoWnd != nullptr; })) return nullptr;
    return FullPictureIn(Doc(), *pXYZ->m_pRavoWnd) ? pXYZ->m_pRavoWnd : nullptr;
  }
  // Wheel notches over the pane (+1: away from the user), then the mouse moved on, which ends the
  // wheel sequence; once the pane shows its full picture again, the height it shows.
  int Notches(CRavoWnd& ravo, int notches) {
    QWidget* pWidget = ravo.GetWidget();
    const QRect picture = PictureRect(ravo);
    const QPoint at(picture.left() + picture.width() / 3, picture.top() + picture.height() / 3);
    QTest::mouseMove(pWidget, at);
    for (int i = 0; i < std::abs(notches); ++i) {
      QWheelEvent wheel(QPointF(at), QPointF(pWidget->mapToGlobal(at)), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(pWidget, &wheel);
      QCoreApplication::processEvents();
    }
    const QPoint on = at + QPoint(picture.width() / 6, picture.height() / 6);
    QMouseEvent move(QEvent::MouseMove, QPointF(on), QPointF(pWidget->mapToGlobal(on)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(pWidget, &move);
    return Height(ravo);
  }
  // The height the pane shows once its full picture is in; 0 when it did not come.
  int Height(CRavoWnd& ravo) {
    if (!FullPictureIn(Doc(), ravo)) return 0;
    const QImage shown = Shown(ravo);
    Save(shown, "ravo_pane_" + std::to_string(++m_iShot) + ".png");
    return ShownHeight(shown, PictureRect(ravo));
  }
  // numpy's means along the lines of sight of the window's pixels, at the 3D window's attitude
  // and with its casting step; NaN where a line misses the volume.
  std::vector<double> RayMeans(const CRavoWnd& ravo, const std::vector<QPoint>& pixels) {
    const CAttitude& a = Doc().GetRavoAttitude(0, false);
    const QRect r = PictureRect(ravo);
    const auto n = [](double d) { return " " + plat::FormatDouble("%.17g", d); };
    std::string command = std::string(orvtest::kPython) + " " +
                          orvtest::Quote(orvtest::Script("ray_means_reference.py")) + " " +
                          orvtest::Quote((m_dir / "task" / "CT_0.vol").string());
    command += n(m_options.nx) + n(m_options.ny) + n(m_options.nz) + n(m_options.voxel) +
               n(demo::kAntiAliasAngleDegrees * std::numbers::pi / 180.0);
    for (const C3DVectorD& v : {a.v3dpoi, a.v3dfore, a.v3dup}) command += n(v.x) + n(v.y) + n(v.z);
    command += n(a.fDistanceToEye) + n(Doc().m_ravoImageData.dFOVAngleDegrees);
    command += n(r.left()) + n(r.top()) + n(r.left() + r.width()) + n(r.top() + r.height());
    command += n(Doc().m_ravoImageData.dCastingStep);
    for (const QPoint& p : pixels) command += n(p.x()) + n(p.y());
    std::string out;
    EXPECT_EQ(orvtest::RunCommand(command, &out), 0) << out;
    std::vector<double> means;
    std::istringstream in(out);
    for (std::string word; in >> word;) means.push_back(word == "nan" ? std::nan("") : plat::ParseDouble(word));
    return means;
  }

  demo::PhantomOptions m_options;
  int m_iShot = 0;
};

// A data set saved with the ray sum and its grey window of width 1600 about 3910 (data levels),
// without the plane indicator: the 3D pane shows, clear of the cross and the orientation head,
// each pixel's mean along its line of sight through the volume file as numpy finds it, mapped to
// grey with the window the render narrows for the ray sum (a quarter of the width lower, an eighth
// of it wide) and composed at three quarters of its brightness.
TEST_F(RavoPaneOnScreen, RaySumShowsTheMeanAlongEachLineOfSight) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.ndimage");
  CRavoImageData ravo;
  ravo.uiRenderingMethod = 3;
  ravo.bShowOverlay = FALSE;
  apptest::WriteDemoStateWith(m_dir / "task", m_options,
                              apptest::GreyWindowSeries(RAVO_RAYSUM_IMAGE_FILTERS, 1600, 3910, false) +
                                  ravo.WriteXML(L"RAVO"));
  ASSERT_TRUE(Start({.bDemoState = true}));
  ASSERT_EQ(Doc().m_ravoImageData.uiRenderingMethod, 3u);
  CRavoWnd* pRavo = ShowXYZ();
  ASSERT_NE(pRavo, nullptr);
  const QImage shown = Shown(*pRavo);
  Save(shown, "ray_sum.png");

  const QRect picture = PictureRect(*pRavo);
  std::vector<QPoint> pixels;
  for (int j = 0; j < 14; ++j)
    for (int i = 0; i < 14; ++i) {
      const QPoint p(picture.left() + (2 * i + 1) * picture.width() / 28, picture.top() + (2 * j + 1) * picture.height() / 28);
      if (ClearOfTheDrawings(picture, p)) pixels.push_back(p);
    }
  ASSERT_GT(pixels.size(), 120u);
  const std::vector<double> means = RayMeans(*pRavo, pixels);
  ASSERT_EQ(means.size(), pixels.size());

  const CDensityConversion window = Doc().GetConversionForRenderingMethod(3);
  const int iWidth = window.fSlope < 0 ? -window.GetWindowWidth() : window.GetWindowWidth();
  const double level = window.GetWindowLevel() - iWidth / 4, width = iWidth / 8;
  int near = 0, lowest = 255, highest = 0;
  std::ostringstream misses;
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    const double grey = std::isnan(means[k]) ? 0.0 : std::clamp((means[k] - level) / width + 0.5, 0.0, 1.0);
    const int expected = static_cast<int>(static_cast<int>(grey * 255) * 0.75);
    const int got = qRed(shown.pixel(pixels[k]));
    lowest = std::min(lowest, expected), highest = std::max(highest, expected);
    if (std::abs(got - expected) <= 10) ++near;
    else misses << " (" << pixels[k].x() << ", " << pixels[k].y() << "): " << got << " for " << expected;
  }
  EXPECT_GE(near * 10, static_cast<int>(pixels.size()) * 9) << "pixels off numpy's grey:" << misses.str();
  EXPECT_GT(highest - lowest, 80) << "numpy's picture has contrast";
}

// Three wheel notches away from the user on the 3D pane while it follows the slices zoom it out by
// the eye distance's factor 1.1^3 (the volume shows 1 / 1.331 as high); Decouple keeps that scale,
// so three notches toward the user then bring back the first height; "Synchronize to Slice Images"
// renders with the slices' attitude again, zoomed as the synchronised wheel left it; the carve
// tool, which decouples, keeps that scale too, and the notches toward the user restore the start.
TEST_F(RavoPaneOnScreen, WheelZoomsThePaneAndSyncDecoupleAndCarveToolKeepTheScale) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(Doc().m_bSyncRavo);
  CRavoWnd* pRavo = ShowXYZ();
  ASSERT_NE(pRavo, nullptr);
  auto* pPanel = FindWindowOf<CXYZLayoutView>();
  ASSERT_NE(pPanel, nullptr);
  const double h0 = Height(*pRavo);
  ASSERT_GT(h0, 0.5 * PictureRect(*pRavo).height()) << "the volume fills most of the pane's height";
  const double kOut = 1.0 / (1.1 * 1.1 * 1.1), kIn = 1.0 / (0.9 * 0.9 * 0.9);

  const double h1 = Notches(*pRavo, 3);
  EXPECT_NEAR(h1 / h0, kOut, 0.03) << "three notches away while synchronised: " << h1 << " of " << h0 << " px";

  QTest::mouseClick(pPanel->m_btnDecouple.GetWidget(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return !Doc().m_bSyncRavo; }));
  const double h2 = Notches(*pRavo, -3);
  EXPECT_NEAR(h2 / h1, kIn, 0.03) << "three notches toward the user after Decouple: " << h2 << " after " << h1;

  const apptest::PopupChoice sync(33183);  // "Synchroni&ze to Slice Images"
  QTest::mouseClick(pPanel->m_btnSync.GetWidget(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return sync.Done() && Doc().m_bSyncRavo; }));
  const double h3 = Height(*pRavo);
  EXPECT_NEAR(h3 / h1, 1.0, 0.02) << "synchronised again, the slices' zoom: " << h3 << " for " << h1;

  ASSERT_TRUE(RunCommand(33260)) << "the carve tool";
  ASSERT_EQ(Doc().GetToolMode(), 12);
  EXPECT_FALSE(Doc().m_bSyncRavo) << "the carve tool decouples";
  const double h4 = Notches(*pRavo, -3);
  EXPECT_NEAR(h4 / h0, 1.0, 0.03) << "three notches toward the user with the carve tool: " << h4 << " for " << h0;
}

// "Dynamic Cut Y" on (the plane indicator off): the 3D pane shows the volume cut at the Y slice,
// and a drag of the Z window's horizontal line moves the cut with the slice (the last cut plane
// lies on it and the picture changes); off again, the same drag leaves the cut where it was and
// the picture as it is.
TEST_F(RavoPaneOnScreen, DynamicCutFollowsTheYSlice) {
  ASSERT_TRUE(Start());
  CRavoWnd* pRavo = ShowXYZ();
  ASSERT_NE(pRavo, nullptr);
  CXYZView* pXYZ = View<CXYZView>();
  ASSERT_TRUE(pXYZ && pXYZ->m_pWndZ && pXYZ->m_pWndY);
  const QRect picture = PictureRect(*pRavo);
  const int area = picture.width() * picture.height();
  const double mm = m_options.voxel;
  // Drags the horizontal line onto the slice y (mm); the 3D pane's full picture then.
  const auto moveY = [&](double y) {
    const C3DVectorD centre = airwaybox::VolumeCentre(m_options);
    airwaybox::DragLineTo(*pXYZ->m_pWndZ, false, airwaybox::ClientOf(*pXYZ->m_pWndZ, C3DVectorD(centre.x, y, centre.z)).y);
    EXPECT_TRUE(PumpUntil([&] { return std::abs(pXYZ->m_pWndY->m_slicePlane.GetCenterMM().y - y) < 1.0; }))
        << "the Y slice at " << pXYZ->m_pWndY->m_slicePlane.GetCenterMM().y << " mm, not " << y;
    EXPECT_TRUE(FullPictureIn(Doc(), *pRavo));
    return Shown(*pRavo);
  };

  // The plane indicator off (its plane across the view would tint what lies behind the slice).
  auto* pPanel = FindWindowOf<CXYZLayoutView>();
  ASSERT_NE(pPanel, nullptr);
  QTest::mouseClick(pPanel->m_btnCursor.GetWidget(), Qt::LeftButton);
  ASSERT_FALSE(Doc().m_ravoImageData.bShowOverlay);

  ASSERT_TRUE(RunCommand(CSellanDoc::kCmdDynamicCutY));
  ASSERT_EQ(Doc().m_cutPlanes.size(), 1u);
  ASSERT_TRUE(FullPictureIn(Doc(), *pRavo));
  const QImage cutAtStart = Shown(*pRavo);
  Save(cutAtStart, "dynamic_cut_start.png");
  const double y0 = Doc().m_cutPlanes[0].vPosition.y * mm;

  const QImage cutMoved = moveY(y0 - 12);
  Save(cutMoved, "dynamic_cut_moved.png");
  EXPECT_NEAR(Doc().m_cutPlanes[0].vPosition.y * mm, y0 - 12, 1.0) << "the cut plane follows the Y slice";
  EXPECT_GT(apptest::ChangedChannelPixels(cutAtStart, cutMoved, 24), area / 20) << "the 3D picture shows the new cut";

  ASSERT_TRUE(RunCommand(CSellanDoc::kCmdDynamicCutY));
  ASSERT_TRUE(FullPictureIn(Doc(), *pRavo));
  const QImage kept = Shown(*pRavo);
  const QImage after = moveY(y0 + 10);
  Save(after, "dynamic_cut_off.png");
  EXPECT_NEAR(Doc().m_cutPlanes[0].vPosition.y * mm, y0 - 12, 1.0) << "off, the cut stays";
  EXPECT_LT(apptest::ChangedChannelPixels(kept, after, 24), area / 200) << "off, the 3D picture stays";
}

// A data set saved with the ray sum and a casting step of 1e-30 (which no ray could end on): the
// state keeps the smallest step the settings allow, the 3D pane's ray sum comes, and so does a
// later render (the maximum-intensity projection chosen on the layout panel).
TEST_F(RavoPaneOnScreen, AVanishingCastingStepOfAStateEndsAndLaterRendersCome) {
  CRavoImageData ravo;
  ravo.uiRenderingMethod = 3;
  ravo.dCastingStep = 1e-30;
  apptest::WriteDemoStateWith(m_dir / "task", m_options, ravo.WriteXML(L"RAVO"));
  ASSERT_TRUE(Start({.bDemoState = true}));
  EXPECT_EQ(Doc().m_ravoImageData.dCastingStep, 0.0001);
  CRavoWnd* pRavo = ShowXYZ();
  ASSERT_NE(pRavo, nullptr) << "the ray sum came";
  auto* pPanel = FindWindowOf<CXYZLayoutView>();
  ASSERT_NE(pPanel, nullptr);
  const apptest::PopupChoice mip(33321);  // "MIP"
  QTest::mouseClick(pPanel->m_btnRaySum.GetWidget(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return mip.Done() && Doc().m_ravoImageData.uiRenderingMethod == 2; }));
  EXPECT_TRUE(FullPictureIn(Doc(), *pRavo)) << "the later render came";
}

}  // namespace ravo_pane_on_screen
