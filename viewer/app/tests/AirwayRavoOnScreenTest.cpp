// The airway's 3D window as a user meets it: Voxa started on a demo task large enough for the
// analysis, the slices dragged onto the air column, the box drawn on the X slice with real clicks,
// the job run by the real library, and the result layout's 3D window grabbed as it stands. Its
// picture is checked against where the drawn box projects on the 3D view's attitude.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/airway/AirwayFrame.h"
#include "viewer/airway/AirwayRavoView.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/app/tests/AirwayBoxDrawing.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/model/ObjectBase.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/xyz/XYZView.h"

namespace airway_ravo_on_screen {

namespace fs = std::filesystem;
using apptest::FindWindowOf;
using apptest::PumpFor;
using apptest::PumpUntil;
using apptest::Shown;
using apptest::StartedViewer;

// A pixel in one of the legend's colours: clearly coloured. Nothing else of the 3D window has a
// hue but the volume label: the bone is grey, the background black, the orientation head grey.
bool IsLegendColoured(QRgb p) {
  const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
  return hi - lo >= 24 && 3 * (hi - lo) >= hi;
}

// A shade of the colour (its letters' edges over the black outline).
bool IsShadeOf(QRgb p, COLORREF colour) {
  const int c[3] = {static_cast<int>(GetRValue(colour)), static_cast<int>(GetGValue(colour)),
                    static_cast<int>(GetBValue(colour))};
  const int q[3] = {qRed(p), qGreen(p), qBlue(p)};
  const int top = std::max({c[0], c[1], c[2]});
  if (top == 0) return false;
  const double t = std::max({q[0], q[1], q[2]}) / static_cast<double>(top);
  for (int i = 0; i < 3; ++i)
    if (std::abs(q[i] - t * c[i]) > 10) return false;
  return true;
}

// What the 3D window shows in the legend's colours: within the box's projection, outside it, and
// on the window's outermost rows and columns.
struct ColourCount {
  int inside = 0, outside = 0, edge = 0;
};

std::ostream& operator<<(std::ostream& os, const ColourCount& c) {
  return os << "legend-coloured pixels: " << c.inside << " in the box's projection, " << c.outside << " outside, "
            << c.edge << " on the window's edges";
}

class AirwayRavoOnScreen : public apptest::ProgramTest {
 protected:
  AirwayRavoOnScreen() : ProgramTest("airwayravoonscreen") {}
  void SetUp() override {
    UseFolder({.pTask = &m_options, .bSystemLog = true});
  }

  const demo::PhantomOptions m_options = airwaybox::AirwayTask();
};

// The box drawn on the X slice around the air column (behind the volume's centre and below its
// middle): in the result layout's 3D window, which shows the head from the side, the airway's
// colours lie where the box projects and nothing in those colours reaches the window's edges.
TEST_F(AirwayRavoOnScreen, TheAirwayColoursLieInTheDrawnBoxAndAwayFromTheEdges) {
  ASSERT_TRUE(Start());
  // The window as a user sets it: out of its maximised state and made large.
  QWidget* pMain = Frame().GetWidget();
  pMain->setWindowState(Qt::WindowNoState);
  pMain->resize(1600, 1000);
  PumpFor(std::chrono::milliseconds(300));
  CMainTabView* pTabs = View<CMainTabView>();
  ASSERT_NE(pTabs, nullptr);
  ASSERT_TRUE(Doc().IsVolumeAirwayReady());
  const C3DVectorD axis = airwaybox::ColumnAxis(m_options, 32.0);

  // The plane indicator switched off with the XYZ layout panel's Cursor button: its translucent
  // planes, green, blue and red as the legend, would cover the whole volume.
  auto* pPanel = FindWindowOf<CXYZLayoutView>();
  ASSERT_NE(pPanel, nullptr);
  QTest::mouseClick(pPanel->m_btnCursor.GetWidget(), Qt::LeftButton);
  ASSERT_FALSE(Doc().m_ravoImageData.bShowOverlay);

  // The XYZ tab's X and Y slices dragged onto the column, then Tools > Draw Airway.
  CXYZView* pXYZ = FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  const std::string placed = airwaybox::PlaceSlicesOn(*pXYZ, axis);
  ASSERT_TRUE(placed.empty()) << placed;
  ASSERT_TRUE(RunCommand(CMainTabView::ID_DRAW_AIRWAY)) << "Tools > Draw Airway";
  ASSERT_EQ(pTabs->GetCurrentLayout(), CMainTabView::LAYOUT_AIRWAY);
  auto* pFrame = FindWindowOf<CAirwayFrame>();
  ASSERT_NE(pFrame, nullptr);
  CPosBitmapWnd* pX = pFrame->m_pRightXView->m_pWndX;

  // The box around the column: 16 mm either side of its axis, 15 to 50 mm above the floor.
  ASSERT_EQ(Doc().GetToolMode(), 22);
  const C3DVectorD fore = Doc().GetAttitude(7).v3dfore;
  ASSERT_TRUE(airwaybox::ClickBoxAroundColumn(*pX, axis, fore))
      << "the airway tab's X slice at " << pX->m_slicePlane.GetCenterMM().x << " mm, the column at " << axis.x;
  const CSellanDoc::AirwayMarkingRecord* pRecord = Doc().GetAirwayMarkingRecord();
  ASSERT_NE(pRecord, nullptr) << "no marking was asked for";
  ASSERT_TRUE(PumpUntil([&] { return !Doc().IsAirwayMarkingPending(); }, std::chrono::minutes(2)));
  for (const auto& box : m_pVoxa->boxes.Boxes()) ADD_FAILURE() << "message: " << plat::ToUtf8(box.text);
  ASSERT_TRUE(PumpUntil([&] { return pFrame->GetPaneLayout() == 2; }, std::chrono::seconds(20)));

  // The 3D window once its full picture has come.
  CRavoWnd* pRavo = nullptr;
  ASSERT_TRUE(PumpUntil(
      [&] {
        pRavo = pFrame->m_pRavoView->m_pRavoWnd;
        return pRavo && pRavo->HasImage() && Doc().m_bRavoImageArrived;
      },
      std::chrono::seconds(60)));
  PumpFor(std::chrono::milliseconds(1000));
  ASSERT_TRUE(PumpUntil([&] { return Doc().m_bRavoImageArrived; }, std::chrono::seconds(60)));
  PumpFor(std::chrono::milliseconds(300));
  const QImage shown = Shown(*pRavo);
  Save(shown, "airway_3d.png");

  // The box as drawn, projected on the 3D view's attitude.
  ASSERT_EQ(Doc().m_ravoImageData.iProjectionMethod, 1);
  const airwaybox::BoxProjection box(pRecord->vecv3ddmmAirwayBoundingPoints, pRecord->attitude, Doc().GetAttitude(8),
                                     pRavo->GetImageRect(), Doc().m_ravoImageData.dFOVAngleDegrees,
                                     Doc().GetVoxelSizeMM());
  // The volume label is written in the airway annotation's colour over the window's bottom 100
  // rows: its letters are left out.
  const auto* pTemplate = Doc().GetToolTemplate(L"CAnnotationAirway");
  const COLORREF label = pTemplate ? pTemplate->GetLineColor() : RGB(255, 255, 0);
  ColourCount c;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb p = shown.pixel(x, y);
      if (!IsLegendColoured(p) || (y >= shown.height() - 100 && IsShadeOf(p, label))) continue;
      c.edge += x == 0 || y == 0 || x == shown.width() - 1 || y == shown.height() - 1;
      (box.Through(x, y, 1.0) ? c.inside : c.outside) += 1;
    }
  EXPECT_GT(c.inside, 500) << c;
  EXPECT_LT(c.outside, c.inside / 50 + 1) << c;
  EXPECT_EQ(c.edge, 0) << c;
}

}  // namespace airway_ravo_on_screen
