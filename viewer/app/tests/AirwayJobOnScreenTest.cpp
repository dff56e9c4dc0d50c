// The airway analysis as a user runs it: Voxa started as it starts on a demo task large enough for
// the analysis, the slices dragged onto the air passage, Tools > Draw Airway, the box drawn there
// with real clicks, and the windows grabbed as they stand while the job runs, in the result layout
// and back in the XYZ tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "viewer/panels/HistogramColorView.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/xyz/XYZView.h"

namespace airway_job_on_screen {

namespace fs = std::filesystem;
using apptest::PumpFor;
using apptest::Shown;
using apptest::ChooseInNextPopup;
using apptest::PumpUntil;
using apptest::StartedViewer;

// Grey level spread of a part of a picture.
double GreySpread(const QImage& picture, const QRect& part) {
  const QRect r = part.intersected(picture.rect());
  double sum = 0, squares = 0;
  long long n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const double g = qGray(picture.pixel(x, y));
      sum += g, squares += g * g, ++n;
    }
  if (n == 0) return 0;
  const double mean = sum / static_cast<double>(n);
  return std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean));
}

// Pixels of two pictures of one size whose channels differ by more than the tolerance.
int DifferentPixels(const QImage& a, const QImage& b, int tolerance) {
  if (a.size() != b.size()) return a.width() * a.height() + 1;
  int count = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance)
        ++count;
    }
  return count;
}

class AirwayJobOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    // The demo task: large enough for the airway analysis (100 mm across, 75 mm high).
    apptest::UseProgramFolder(m_dir, {.pTask = &m_options, .bSystemLog = true});
    ResetViewerGlobals();
  }
  void TearDown() override {
    if (m_pVoxa) {
      if (m_pVoxa->pDoc) m_pVoxa->pDoc->SetModifiedFlag(FALSE);
      m_pVoxa->app.ExitInstance();
      m_pVoxa.reset();
    }
    ResetViewerGlobals();
  }
  bool Start() {
    m_pVoxa = std::make_unique<StartedViewer>();
    if (!m_pVoxa->started || !m_pVoxa->pDoc) return false;
    m_pVoxa->pFrame->GetWidget()->resize(1600, 1000);
    CSellanDoc& doc = *m_pVoxa->pDoc;
    return PumpUntil([&] { return doc.m_bVolumeLoaded && VolumeHistogram().IsValid() && !doc.IsBusyEventSet(); });
  }
  CSellanDoc& Doc() { return *m_pVoxa->pDoc; }
  CMainFrame& Frame() { return *m_pVoxa->pFrame; }
  CMainTabView& Tabs() { return *dynamic_cast<CMainTabView*>(Frame().GetActiveView()); }
  bool RunCommand(UINT nID) {
    CCmdUI state(nID);
    state.DoUpdate(&Frame(), TRUE);
    if (state.m_enabled && !*state.m_enabled) return false;
    return Frame().OnCmdMsg(nID, CN_COMMAND, nullptr) != FALSE;
  }
  template <class T>
  T* View() {
    for (plat::ui::IDocumentView* pView : Doc().GetViews())
      if (auto* p = dynamic_cast<T*>(pView); p && typeid(*p) == typeid(T)) return p;
    return nullptr;
  }
  // A command of one of the layout panel's drop-down buttons, chosen from its menu.
  bool ChooseFromButton(CXTPButton& button, UINT nID) {
    bool bChosen = false;
    ChooseInNextPopup(nID, bChosen);
    QTest::mouseClick(button.GetButton(), Qt::LeftButton, {}, QPoint(4, 4));
    PumpFor(std::chrono::milliseconds(100));
    return bChosen;
  }
  // The XYZ tab's 3D pane once the picture asked for last has come and the window shows it.
  QImage SettledRavo(CXYZView& xyz) {
    PumpUntil([&] { return Doc().m_bRavoImageArrived != FALSE; }, std::chrono::seconds(60));
    PumpFor(std::chrono::milliseconds(800));
    return Shown(*xyz.m_pRavoWnd);
  }
  // The XYZ 3D pane in volume rendering, facing the front as the Reorient menu's first item sets it.
  QImage FrontVolumeRendering(CXYZView& xyz) {
    CXYZLayoutView* pLayout = View<CXYZLayoutView>();
    EXPECT_NE(pLayout, nullptr);
    if (!pLayout) return QImage();
    EXPECT_TRUE(ChooseFromButton(pLayout->m_btnRavo, CXYZLayoutView::ID_RENDER_VOLUME));
    EXPECT_TRUE(ChooseFromButton(pLayout->m_btnReorient, 551));
    return SettledRavo(xyz);
  }
  // The names the Color tab lists, brought forward by its tab as the user does.
  std::vector<std::wstring> ColorTabVOIs() {
    for (QTabBar* pBar : Frame().GetWidget()->findChildren<QTabBar*>())
      for (int i = 0; i < pBar->count(); ++i)
        if (pBar->tabText(i) == QStringLiteral("Color"))
          QTest::mouseClick(pBar, Qt::LeftButton, {}, pBar->tabRect(i).center());
    PumpFor(std::chrono::milliseconds(300));
    std::vector<std::wstring> names;
    auto* pColor = View<CHistogramColorView>();
    if (!pColor) return names;
    for (int i = 0; i < pColor->GetVOIList().GetCount(); ++i) {
      std::wstring text;
      pColor->GetVOIList().GetText(i, text);
      names.push_back(text);
    }
    return names;
  }
  void Save(const QImage& picture, const char* name) {
    if (const QByteArray dir = qgetenv("ORVELLA_SCREENSHOT_DIR"); !dir.isEmpty())
      picture.save(QString::fromLocal8Bit(dir) + QStringLiteral("/") + QString::fromLatin1(name));
  }
  orvtest::ScopedRegistry m_registry;
  fs::path m_dir = orvtest::MakeTempDir("airwayjob");
  const demo::PhantomOptions m_options;
  std::unique_ptr<StartedViewer> m_pVoxa;
};

// The job runs in sight of the layout the box was drawn in; its result adds the airway VOI to the
// user's VOIs, and the XYZ tab's 3D pane, set to the same view, shows the picture it showed before.
TEST_F(AirwayJobOnScreen, TheJobKeepsTheLayoutInSightAndTheXYZPictureAndVOIsStay) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = View<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pXYZ->m_pRavoWnd && pXYZ->m_pRavoWnd->HasImage(); }));
  // The rendering decoupled from the slices, as Draw Airway leaves it.
  CXYZLayoutView* pLayout = View<CXYZLayoutView>();
  ASSERT_NE(pLayout, nullptr);
  QTest::mouseClick(pLayout->m_btnDecouple.GetButton(), Qt::LeftButton, {}, QPoint(4, 4));
  PumpFor(std::chrono::milliseconds(100));
  ASSERT_FALSE(Doc().m_bSyncRavo);
  const QImage before = FrontVolumeRendering(*pXYZ);
  Save(before, "xyz_3d_before.png");
  const std::vector<std::wstring> vois = ColorTabVOIs();
  ASSERT_FALSE(vois.empty());

  // The X and Y slices dragged onto the air column, where the box goes.
  const C3DVectorD axis = airwaybox::ColumnAxis(m_options, 32.0);
  const std::string placed = airwaybox::PlaceSlicesOn(*pXYZ, axis);
  ASSERT_TRUE(placed.empty()) << placed;
  ASSERT_TRUE(RunCommand(CMainTabView::ID_DRAW_AIRWAY));
  ASSERT_EQ(Tabs().GetCurrentLayout(), CMainTabView::LAYOUT_AIRWAY);
  auto* pAirway = apptest::FindWindowOf<CAirwayFrame>();
  ASSERT_NE(pAirway, nullptr);
  ASSERT_TRUE(pAirway->m_pZView && pAirway->m_pRightXView);
  CPosBitmapWnd* pX = pAirway->m_pRightXView->m_pWndX;
  ASSERT_NE(pX, nullptr);
  ASSERT_EQ(Doc().GetToolMode(), 22);
  ASSERT_TRUE(airwaybox::ClickBoxAroundColumn(*pX, axis, Doc().GetAttitude(7).v3dfore))
      << "the airway tab's X slice at " << pX->m_slicePlane.GetCenterMM().x << " mm, the column at " << axis.x;

  // While the job runs the view area shows the layout: the X slice where it was, under the bar.
  ASSERT_TRUE(Doc().IsAirwayMarkingPending());
  QWidget* pArea = Tabs().GetWidget();
  const QRect xPane(pX->GetWidget()->mapTo(pArea, QPoint(0, 0)), pX->GetWidget()->size());
  int grabs = 0, blank = 0;
  double spreadSeen = 0;
  while (Doc().IsAirwayMarkingPending()) {
    const QImage area = pArea->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const double spread = GreySpread(area, xPane);
    if (grabs == 0) Save(area, "job_view_area.png");
    ++grabs;
    blank += spread < 8 ? 1 : 0;
    spreadSeen = grabs == 1 ? spread : std::min(spreadSeen, spread);
    PumpFor(std::chrono::milliseconds(150));
    ASSERT_LT(grabs, 1200) << "the job does not end";
  }
  EXPECT_GT(grabs, 0);
  EXPECT_EQ(blank, 0) << blank << " of " << grabs << " grabs show the X pane blank; least grey spread " << spreadSeen;
  ASSERT_TRUE(PumpUntil([&] { return pAirway->GetPaneLayout() == 2; }, std::chrono::seconds(10)))
      << "the marking failed: "
      << (m_pVoxa->boxes.Boxes().empty() ? std::string() : plat::ToUtf8(m_pVoxa->boxes.Boxes().back().text));

  PumpUntil([&] { return pAirway->m_pRavoView->m_pRavoWnd && pAirway->m_pRavoView->m_pRavoWnd->HasImage(); },
            std::chrono::seconds(30));
  PumpFor(std::chrono::milliseconds(500));
  Save(Shown(*pAirway), "airway_result.png");

  // The Color tab lists the user's VOIs and the airway VOI after them.
  std::vector<std::wstring> expected = vois;
  expected.push_back(L"Airway VOI");
  PumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(ColorTabVOIs(), expected);

  // Back in the XYZ tab, the 3D pane set to the same view shows the same picture.
  QTest::mouseClick(Tabs().GetTabControl().GetItemButton(CMainTabView::LAYOUT_XYZ), Qt::LeftButton);
  PumpFor(std::chrono::milliseconds(300));
  ASSERT_EQ(Tabs().GetCurrentLayout(), CMainTabView::LAYOUT_XYZ);
  const QImage after = FrontVolumeRendering(*pXYZ);
  Save(after, "xyz_3d_after.png");
  const int differing = DifferentPixels(after, before, 12);
  EXPECT_LT(differing, before.width() * before.height() / 100)
      << differing << " of " << before.width() * before.height() << " pixels differ";
}

}  // namespace airway_job_on_screen
