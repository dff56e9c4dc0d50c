// The airway analysis as a user runs it: Voxa started as it starts on a demo task large enough for
// the analysis, the slices dragged onto the air passage, Tools > Draw Airway, the box drawn there
// with real clicks, and the windows grabbed as they stand while the job runs, in the result layout
// and back in the XYZ tab.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/core/CmdUI.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/airway/AirwayColorScaleView.h"
#include "viewer/airway/AirwayFrame.h"
#include "viewer/airway/AirwayRavoView.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/app/tests/AirwayBoxDrawing.h"
#include "viewer/app/tests/AnnotationListRows.h"
#include "viewer/app/tests/ColorTabVOIs.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/panels/HistogramColorView.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ProgressCtrlX.h"
#include "viewer/shell/SyncCommands.h"
#include "viewer/xyz/XYZView.h"

namespace airway_job_on_screen {

namespace fs = std::filesystem;
using apptest::PumpFor;
using apptest::Shown;
using apptest::PopupChoice;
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

// The share of the pixels of two pictures of one size, outside a part left out, whose channels
// differ by more than the tolerance.
double DifferingShare(const QImage& a, const QImage& b, const std::vector<QRect>& without, int tolerance) {
  if (a.size() != b.size()) return 1;
  long long count = 0, all = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      if (std::any_of(without.begin(), without.end(), [x, y](const QRect& r) { return r.contains(x, y); })) continue;
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      ++all;
      if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
          std::abs(qBlue(p) - qBlue(q)) > tolerance)
        ++count;
    }
  return all ? static_cast<double>(count) / static_cast<double>(all) : 0;
}

// The pixels that show a cursor line's pure colour (one channel lit, the other two dark) where the
// earlier picture of the same window shows something else.
long long NewLinePixels(const QImage& now, const QImage& then) {
  if (now.size() != then.size()) return now.width() * static_cast<long long>(now.height());
  long long count = 0;
  for (int y = 0; y < now.height(); ++y)
    for (int x = 0; x < now.width(); ++x) {
      const QColor p = now.pixelColor(x, y), q = then.pixelColor(x, y);
      const int lit = (p.red() > 200) + (p.green() > 200) + (p.blue() > 200);
      const int dark = (p.red() < 60) + (p.green() < 60) + (p.blue() < 60);
      if (lit == 1 && dark == 2 && std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 36)
        ++count;
    }
  return count;
}

// Every picture the window puts on the screen: its backing store as it stands when the next update
// request or exposure comes (the window paints only inside those, so it holds what the last one
// showed), each cut to a part of the window, consecutive equal pictures once. Each carries the flags
// the state function gave when it was taken (for a repeated picture: those of all its takes) and the
// time it was first taken, by when it had shown.
class ScreenFrames : public QObject {
 public:
  struct Frame {
    QImage picture;
    unsigned flags;
    std::chrono::steady_clock::time_point taken;
  };
  ScreenFrames(QWidget& window, const QRect& part, std::function<unsigned()> state)
      : m_window(window), m_part(part), m_state(std::move(state)) {
    qApp->installEventFilter(this);
  }
  ~ScreenFrames() override { qApp->removeEventFilter(this); }
  ScreenFrames(const ScreenFrames&) = delete;
  ScreenFrames& operator=(const ScreenFrames&) = delete;
  // The pictures so far and the one shown now.
  std::vector<Frame> Take() {
    Grab();
    return std::move(m_frames);
  }

 protected:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    const bool bPaints = pEvent->type() == QEvent::UpdateRequest || pEvent->type() == QEvent::Expose;
    if (bPaints && (pObject == &m_window || pObject == m_window.windowHandle())) Grab();
    return false;
  }

 private:
  void Grab() {
    const QImage shown =
        m_window.screen()->grabWindow(m_window.winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(m_part);
    const unsigned flags = m_state();
    if (!m_frames.empty() && shown == m_frames.back().picture)
      m_frames.back().flags |= flags;
    else
      m_frames.push_back({shown, flags, std::chrono::steady_clock::now()});
  }
  QWidget& m_window;
  QRect m_part;
  std::function<unsigned()> m_state;
  std::vector<Frame> m_frames;
};

// Calls the function with every event the application delivers while it lives.
class EventWatch : public QObject {
 public:
  explicit EventWatch(std::function<void(QObject*, QEvent*)> seen) : m_seen(std::move(seen)) {
    qApp->installEventFilter(this);
  }
  ~EventWatch() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    m_seen(pObject, pEvent);
    return false;
  }

 private:
  std::function<void(QObject*, QEvent*)> m_seen;
};

class AirwayJobOnScreen : public apptest::ProgramTest {
 protected:
  AirwayJobOnScreen() : ProgramTest("airwayjob") {}
  void SetUp() override {
    // The demo task: large enough for the airway analysis (100 mm across, 75 mm high).
    UseFolder({.pTask = &m_options, .bSystemLog = true});
  }
  bool Start() {
    m_pVoxa = std::make_unique<StartedViewer>();
    if (!m_pVoxa->started || !m_pVoxa->pDoc) return false;
    m_pVoxa->pFrame->GetWidget()->resize(1600, 1000);
    return m_pVoxa->Loaded();
  }
  CMainTabView& Tabs() { return *dynamic_cast<CMainTabView*>(Frame().GetActiveView()); }
  // A command of one of the layout panel's drop-down buttons, chosen from its menu.
  bool ChooseFromButton(CXTPButton& button, UINT nID) {
    const PopupChoice choice(nID);
    QTest::mouseClick(button.GetButton(), Qt::LeftButton, {}, QPoint(4, 4));
    PumpFor(std::chrono::milliseconds(100));
    return choice.Done();
  }
  bool RendersIn(std::chrono::milliseconds patience = std::chrono::seconds(90)) {
    return apptest::RendersIn(Doc(), patience);
  }
  // The XYZ tab's 3D pane once the pictures asked for have come and the window shows them.
  QImage SettledRavo(CXYZView& xyz) {
    EXPECT_TRUE(RendersIn()) << "a render's result does not come";
    return Shown(*xyz.m_pRavoWnd);
  }
  void ClickTab(int nLayout) {
    QTest::mouseClick(Tabs().GetTabControl().GetItemButton(nLayout), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Tabs().GetCurrentLayout() == nLayout; }, std::chrono::seconds(10)));
  }
  // The job's end: the result layout shown, or the failure's message recorded.
  void AwaitTheResultLayout(CAirwayFrame& airway) {
    ASSERT_TRUE(PumpUntil([&] { return !Doc().IsAirwayMarkingPending(); }, std::chrono::minutes(3)));
    ASSERT_TRUE(PumpUntil([&] { return airway.GetPaneLayout() == 2; }, std::chrono::seconds(10)))
        << "the marking failed: "
        << (m_pVoxa->boxes.Boxes().empty() ? std::string() : plat::ToUtf8(m_pVoxa->boxes.Boxes().back().text));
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
  std::vector<std::wstring> ColorTabVOIs() { return apptest::ColorTabVOIs(Frame(), Doc()); }
  // The X and Y slices dragged onto the air column, Tools > Draw Airway, and the box clicked out
  // around the column on the airway tab's X slice: the job starts. The airway window, or null.
  CAirwayFrame* DrawTheBoxOnTheColumn(CXYZView& xyz) {
    const C3DVectorD axis = airwaybox::ColumnAxis(m_options, 32.0);
    if (const std::string placed = airwaybox::PlaceSlicesOn(xyz, axis); !placed.empty()) {
      ADD_FAILURE() << placed;
      return nullptr;
    }
    auto* pAirway = RunCommand(CMainTabView::ID_DRAW_AIRWAY) ? apptest::FindWindowOf<CAirwayFrame>() : nullptr;
    if (!pAirway || Tabs().GetCurrentLayout() != CMainTabView::LAYOUT_AIRWAY || Doc().GetToolMode() != 22 ||
        !pAirway->m_pRightXView || !pAirway->m_pRightXView->m_pWndX) {
      ADD_FAILURE() << "Tools > Draw Airway shows no airway tab with the airway tool";
      return nullptr;
    }
    CPosBitmapWnd& x = *pAirway->m_pRightXView->m_pWndX;
    if (!airwaybox::ClickBoxAroundColumn(x, axis, Doc().GetAttitude(7).v3dfore)) {
      ADD_FAILURE() << "the airway tab's X slice at " << x.m_slicePlane.GetCenterMM().x << " mm, the column at " << axis.x;
      return nullptr;
    }
    return pAirway;
  }
  const demo::PhantomOptions m_options;
};

// How coloured a pixel is: the spread of its channels (grey has none).
int Chroma(QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}); }

// The job runs in sight of the layout the box was drawn in; its result makes the volume's initial
// VOIs the set again, the first of them the airway VOI, selected (a VOI the user added is gone), and
// the XYZ tab's 3D pane, set to the same view, shows its own picture with the airway marked: against
// its picture with the box hidden, the pixels that changed lie where the box projects, most of them
// in the legend's colours.
// Draw Airway from the result layout starts a new drawing layout, and the second analysis gives the
// same set, with the airway VOI once.
TEST_F(AirwayJobOnScreen, TheXYZ3DShowsItsOwnPictureWithTheAirwayMarkedAndTheAirwayVOIFirst) {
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
  Save(FrontVolumeRendering(*pXYZ), "xyz_3d_start.png");
  const std::vector<std::wstring> vois = ColorTabVOIs();
  ASSERT_FALSE(vois.empty());
  ASSERT_EQ(apptest::AddVOIInTheColorTab(Frame(), Doc()), "");
  ASSERT_NE(ColorTabVOIs(), vois);

  CAirwayFrame* pAirway = DrawTheBoxOnTheColumn(*pXYZ);
  ASSERT_NE(pAirway, nullptr);
  CPosBitmapWnd* pX = pAirway->m_pRightXView->m_pWndX;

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
  ASSERT_NO_FATAL_FAILURE(AwaitTheResultLayout(*pAirway));
  ASSERT_TRUE(RendersIn());
  Save(Shown(*pAirway), "airway_result.png");

  // The Color tab lists the volume's initial VOIs, the first of them the airway VOI (width 199),
  // selected.
  std::vector<std::wstring> expected = vois;
  expected.front() = L"Airway VOI";
  const auto airwayVOIShown = [&] {
    EXPECT_EQ(ColorTabVOIs(), expected);
    CHistogramColorView* pColor = apptest::ColorView(Doc());
    ASSERT_NE(pColor, nullptr);
    EXPECT_EQ(pColor->GetVOIList().GetCurSel(), 0);
    ASSERT_GT(Doc().m_vois.GetCount(), 0u);
    EXPECT_EQ(Doc().m_vois.GetSelectedIndex(), 0);
    EXPECT_EQ(Doc().m_vois[0].iWindowWidth, 199);
    Save(Shown(*pColor), "airway_color_tab.png");
  };
  airwayVOIShown();

  // Back in the XYZ tab, the 3D pane set to the same view (no Sync asked for). The analysis's VOIs
  // colour the whole rendering: the picture without the marking is the one with the box hidden in
  // the annotation list; shown again, the box adds the marking.
  ASSERT_NO_FATAL_FAILURE(ClickTab(CMainTabView::LAYOUT_XYZ));
  auto* pList = View<CAnnotationReportView>();
  ASSERT_NE(pList, nullptr);
  ASSERT_EQ(Doc().m_markingAnnotations.GetCount(), 1u);
  const std::wstring uid = Doc().m_markingAnnotations.GetObjects().front()->uid;
  ASSERT_TRUE(apptest::ChooseFromRowMenu(*pList, uid, CAnnotationReportView::ID_HIDE)) << "Hide in the box's row menu";
  const QImage before = FrontVolumeRendering(*pXYZ);
  Save(before, "xyz_3d_box_hidden.png");
  ASSERT_TRUE(apptest::ChooseFromRowMenu(*pList, uid, CAnnotationReportView::ID_SHOW)) << "Show in the box's row menu";
  ASSERT_TRUE(PumpUntil([&] { return DifferingShare(Shown(*pXYZ->m_pRavoWnd), before, {}, 12) > 0.001; },
                        std::chrono::seconds(60)))
      << "the 3D pane shows no marking";
  const QImage after = SettledRavo(*pXYZ);
  Save(after, "xyz_3d_after.png");
  ASSERT_EQ(after.size(), before.size());
  const CSellanDoc::AirwayMarkingRecord* pRecord = Doc().GetAirwayMarkingRecord();
  ASSERT_NE(pRecord, nullptr);
  ASSERT_EQ(Doc().m_ravoImageData.iProjectionMethod, 1);
  const airwaybox::BoxProjection box(pRecord->vecv3ddmmAirwayBoundingPoints, pRecord->attitude,
                                     Doc().GetRavoAttitude(0, false), pXYZ->m_pRavoWnd->GetImageRect(),
                                     Doc().m_ravoImageData.dFOVAngleDegrees, Doc().GetVoxelSizeMM());
  long long outside = 0, all = 0, changedInside = 0, colouredInside = 0;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      const QRgb p = after.pixel(x, y), q = before.pixel(x, y);
      const bool bChanged = std::abs(qRed(p) - qRed(q)) > 12 || std::abs(qGreen(p) - qGreen(q)) > 12 ||
                            std::abs(qBlue(p) - qBlue(q)) > 12;
      ++all;
      if (!box.Through(x, y, 1.0)) {
        outside += bChanged;
        continue;
      }
      changedInside += bChanged;
      // The legend's hues, not grey.
      colouredInside += bChanged && Chroma(p) >= 16;
    }
  EXPECT_LT(outside, all / 200) << outside << " of " << all << " pixels outside the box's projection changed";
  EXPECT_GT(colouredInside, 300) << changedInside << " pixels changed in the box's projection, " << colouredInside
                                 << " of them took the legend's colours";
  EXPECT_GT(colouredInside * 2, changedInside) << changedInside << " pixels changed in the box's projection, "
                                                    << colouredInside << " of them took the legend's colours";

  // Draw Airway from the result layout: the drawing layout with the airway tool, the old analysis gone.
  ASSERT_NO_FATAL_FAILURE(ClickTab(CMainTabView::LAYOUT_AIRWAY));
  // The changes are not saved when the program asks.
  m_pVoxa->boxes.Answer(IDNO);
  ASSERT_TRUE(RunCommand(CMainTabView::ID_DRAW_AIRWAY));
  ASSERT_TRUE(PumpUntil([&] { return pAirway->GetPaneLayout() == 1; }, std::chrono::seconds(10)));
  EXPECT_EQ(Tabs().GetCurrentLayout(), CMainTabView::LAYOUT_AIRWAY);
  EXPECT_EQ(Doc().GetToolMode(), 22);
  EXPECT_FALSE(Doc().HasAirwayAnalysis());
  // The second analysis: the same set, one airway VOI, selected.
  ASSERT_TRUE(airwaybox::ClickBoxAroundColumn(*pAirway->m_pRightXView->m_pWndX, airwaybox::ColumnAxis(m_options, 32.0),
                                              Doc().GetAttitude(7).v3dfore));
  ASSERT_TRUE(Doc().IsAirwayMarkingPending());
  ASSERT_NO_FATAL_FAILURE(AwaitTheResultLayout(*pAirway));
  airwayVOIShown();
}

// The result layout comes in one step: every picture the screen shows of the airway window while
// the job ends is the drawing layout as it stood or the result layout as it settles, never panes
// half laid out, black or with rulers out of place.
TEST_F(AirwayJobOnScreen, TheResultLayoutReplacesTheDrawingLayoutInOneStep) {
  ASSERT_TRUE(Start());
  // The 3D view decoupled and facing the front, as the box is drawn in the test above.
  CXYZView* pXYZ = View<CXYZView>();
  CXYZLayoutView* pLayout = View<CXYZLayoutView>();
  ASSERT_TRUE(pXYZ && pLayout);
  ASSERT_TRUE(PumpUntil([&] { return pXYZ->m_pRavoWnd && pXYZ->m_pRavoWnd->HasImage(); }));
  QTest::mouseClick(pLayout->m_btnDecouple.GetButton(), Qt::LeftButton, {}, QPoint(4, 4));
  PumpFor(std::chrono::milliseconds(100));
  FrontVolumeRendering(*pXYZ);
  CAirwayFrame* pAirway = DrawTheBoxOnTheColumn(*pXYZ);
  ASSERT_NE(pAirway, nullptr);
  ASSERT_TRUE(Doc().IsAirwayMarkingPending());

  QWidget& window = *Frame().GetWidget()->window();
  const QPoint corner = pAirway->GetWidget()->mapTo(&window, QPoint(0, 0));
  const QRect part(corner, pAirway->GetWidget()->size());
  // The bar's rows are left out where a picture is compared with the drawing layout: its figure moves.
  const CProgressCtrlX* pBar = Tabs().GetProgressBar();
  ASSERT_TRUE(pBar && pBar->GetWidget());
  const QRect barRows(0, pBar->GetWidget()->mapTo(&window, QPoint(0, 0)).y() - corner.y(), part.width(),
                      pBar->GetWidget()->height());
  // Pictures taken while the drawing layout's panes are the ones shown were painted in that layout.
  // The frame holds its picture until the result's X and Z windows have theirs, or for its time
  // limit at most: only once the limit has run out since the picture was last put up (a render can
  // outlast it on a loaded machine) may a result pane whose window has no picture yet show blank,
  // and only then is it left out.
  constexpr unsigned kDrawing = 1, kNo3D = 2, kNoX = 4, kNoZ = 8;
  CAirwayRavoView& ravo = *pAirway->m_pRavoView;
  std::optional<std::chrono::steady_clock::time_point> held;
  EventWatch holds([&held](QObject* pObject, QEvent* pEvent) {
    if (pEvent->type() == QEvent::Show && pObject->objectName() == QStringLiteral("AirwayFrameCover"))
      held = std::chrono::steady_clock::now();
  });
  const auto lacks = [&held](const CAirwaySliceView* pView) {
    const CPosBitmapWnd* pWnd = pView->GetOwnWindow();
    const bool bLimitRunOut = held && std::chrono::steady_clock::now() - *held >= CAirwayFrame::kHoldLimit;
    return bLimitRunOut && (!pWnd || !pWnd->HasImage() || !pWnd->IsWindowVisible());
  };
  ScreenFrames recorder(window, part, [pAirway, &ravo, lacks] {
    const bool bDrawing = pAirway->m_pYView->IsWindowVisible() && pAirway->m_pRightXView->IsWindowVisible() &&
                          !pAirway->m_pLeftXView->IsWindowVisible();
    const bool bNo3D = !ravo.m_pRavoWnd || !ravo.m_pRavoWnd->HasImage();
    return (bDrawing ? kDrawing : 0u) | (bNo3D ? kNo3D : 0u) | (lacks(pAirway->m_pLeftXView) ? kNoX : 0u) |
           (lacks(pAirway->m_pZView) ? kNoZ : 0u);
  });
  ASSERT_TRUE(PumpUntil([&] { return !Doc().IsAirwayMarkingPending(); }, std::chrono::minutes(3)));
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(AwaitTheResultLayout(*pAirway));
  // The result settled: every render in and the frame's picture no longer held.
  ASSERT_TRUE(RendersIn());
  ASSERT_TRUE(PumpUntil([&] { return !pAirway->IsHoldingPicture(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(RendersIn());
  const std::vector<ScreenFrames::Frame> frames = recorder.Take();
  // The drawing layout as it stood when the job ended: the last picture painted in it.
  std::size_t last = frames.size();
  for (std::size_t i = 0; i < frames.size(); ++i)
    if (frames[i].flags & kDrawing) last = i;
  ASSERT_LT(last + 1, frames.size()) << "no picture of the drawing layout before the result";
  // The 3D pane of the result is left out where a picture is compared with the settled result (its
  // renders follow one another), but it must not show blank while its window holds a picture.
  const auto paneOf = [&](const CWnd& view) {
    return QRect(view.GetWidget()->mapTo(&window, QPoint(0, 0)) - corner, view.GetWidget()->size());
  };
  const QRect ravoPane = paneOf(ravo), xPane = paneOf(*pAirway->m_pLeftXView), zPane = paneOf(*pAirway->m_pZView);
  const QImage& drawing = frames[last].picture;
  const QImage& result = frames.back().picture;
  Save(drawing, "airway_switch_drawing.png");
  Save(result, "airway_switch_result.png");
  ASSERT_GT(DifferingShare(drawing, result, {}, 12), 0.2) << "the result layout does not show";
  int garbled = 0, first = -1;
  std::size_t shownResult = frames.size();
  double nearestDrawing = 1, nearestResult = 1;
  for (std::size_t i = last + 1; i < frames.size(); ++i) {
    const QImage& shown = frames[i].picture;
    std::vector<QRect> unsettled{ravoPane};
    // A picture holds what was painted since the one before: the states of both takes count.
    const unsigned flags = frames[i].flags | frames[i - 1].flags;
    if (flags & kNoX) unsettled.push_back(xPane);
    if (flags & kNoZ) unsettled.push_back(zPane);
    const double toDrawing = DifferingShare(shown, drawing, {barRows}, 12);
    const double toResult = DifferingShare(shown, result, unsettled, 12);
    const bool bBlank3D = GreySpread(shown, ravoPane) < 8 && !(flags & kNo3D);
    if (toResult < 0.02 && !bBlank3D && shownResult == frames.size()) shownResult = i;
    if (toDrawing < 0.02 || (toResult < 0.02 && !bBlank3D)) continue;
    Save(shown, ("airway_switch_garbled_" + std::to_string(i - last) + ".png").c_str());
    if (garbled++ == 0) first = static_cast<int>(i - last), nearestDrawing = toDrawing, nearestResult = toResult;
  }
  if (shownResult < frames.size())
    std::printf("The result layout had shown %lld ms after the job ended\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(frames[shownResult].taken - ended).count()));
  EXPECT_EQ(garbled, 0) << garbled << " of " << frames.size() - last - 1
                        << " pictures on the screen show neither layout whole; the first, number " << first
                        << ", differs from the drawing layout in " << nearestDrawing * 100 << "% and from the result in "
                        << nearestResult * 100 << "% of its pixels";
}

// The Airway tab left while the frame holds its picture over the result layout, and entered again:
// the live panes show (no held picture over them), and a click in the Z pane reaches that pane.
TEST_F(AirwayJobOnScreen, LeavingTheAirwayTabDuringTheHoldShowsTheLivePanesOnReturn) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = View<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  CAirwayFrame* pAirway = DrawTheBoxOnTheColumn(*pXYZ);
  ASSERT_NE(pAirway, nullptr);
  // The job's end switches to the result layout behind the held picture: the XYZ tab is clicked as
  // soon as the picture shows.
  bool bLeftDuringTheHold = false, bClicked = false;
  EventWatch watch([&](QObject* pObject, QEvent* pEvent) {
    if (bClicked || pEvent->type() != QEvent::Show || pObject->objectName() != QStringLiteral("AirwayFrameCover")) return;
    bClicked = true;
    QTimer::singleShot(0, [&] {
      bLeftDuringTheHold = pAirway->IsHoldingPicture();
      QTest::mouseClick(Tabs().GetTabControl().GetItemButton(CMainTabView::LAYOUT_XYZ), Qt::LeftButton);
    });
  });
  ASSERT_TRUE(PumpUntil([&] { return Tabs().GetCurrentLayout() == CMainTabView::LAYOUT_XYZ; }, std::chrono::minutes(3)));
  ASSERT_EQ(pAirway->GetPaneLayout(), 2);
  ASSERT_TRUE(bLeftDuringTheHold);
  ASSERT_TRUE(RendersIn());
  ASSERT_NO_FATAL_FAILURE(ClickTab(CMainTabView::LAYOUT_AIRWAY));
  ASSERT_TRUE(RendersIn());
  EXPECT_FALSE(pAirway->IsHoldingPicture());
  // What the frame shows where the Z pane lies is the Z pane's own picture.
  CPosBitmapWnd* pZ = pAirway->m_pZView->GetOwnWindow();
  ASSERT_TRUE(pZ && pZ->HasImage());
  const QRect zPane(pZ->GetWidget()->mapTo(pAirway->GetWidget(), QPoint(0, 0)), pZ->GetWidget()->size());
  const QImage frame = Shown(*pAirway);
  Save(frame, "airway_back_in_the_tab.png");
  const double differing = DifferingShare(frame.copy(zPane), Shown(*pZ), {}, 12);
  EXPECT_LT(differing, 0.02) << differing * 100 << "% of the Z pane's pixels show something else";
  // A click in the Z pane: the frame's commands go to the Z view from then on.
  const CRect image = pZ->GetImageRect();
  QTest::mouseClick(pZ->GetWidget(), Qt::LeftButton, {}, QPoint(image.left + image.Width() / 3, image.top + image.Height() / 3));
  PumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(pAirway->GetCommandView(), pAirway->m_pZView);
}

// A box that finds no airway: after the failure's message no box is drawn, and a new box drawn at
// once, as the message asks, runs the job.
TEST_F(AirwayJobOnScreen, AFailedBoxLeavesNoBoxAndANewBoxRunsTheJob) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = View<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  const C3DVectorD axis = airwaybox::ColumnAxis(m_options, 32.0);
  ASSERT_EQ(airwaybox::PlaceSlicesOn(*pXYZ, axis), "");
  ASSERT_TRUE(RunCommand(CMainTabView::ID_DRAW_AIRWAY));
  auto* pAirway = apptest::FindWindowOf<CAirwayFrame>();
  ASSERT_NE(pAirway, nullptr);
  CPosBitmapWnd& x = *pAirway->m_pRightXView->m_pWndX;
  const C3DVectorD fore = Doc().GetAttitude(7).v3dfore;
  ASSERT_TRUE(PumpUntil([&] { return x.HasImage() && x.m_slicePlane.bHighResolution; }));
  ASSERT_TRUE(RendersIn());
  const QImage plain = Shown(x);
  Save(plain, "airway_failed_box_before.png");
  // A small box in the tissue beside the column: no airway in it.
  airwaybox::ClickBox(x, airwaybox::ClientOf(x, C3DVectorD(axis.x, axis.y, 40) + fore * 28),
                      airwaybox::ClientOf(x, C3DVectorD(axis.x, axis.y, 42) + fore * 31));
  ASSERT_TRUE(Doc().IsAirwayMarkingPending());
  ASSERT_TRUE(PumpUntil([&] { return !Doc().IsAirwayMarkingPending(); }, std::chrono::minutes(3)));
  ASSERT_EQ(m_pVoxa->boxes.Boxes().size(), 1u) << "no failure was told";
  EXPECT_EQ(plat::ToUtf8(m_pVoxa->boxes.Boxes().back().text),
            "Failed to draw the airway in the selected area. Please select a new bounding box.");
  ASSERT_TRUE(RendersIn());
  EXPECT_EQ(pAirway->GetPaneLayout(), 1);
  // The airway tool is ready again: the window shows the slice as before the box, with no trace of
  // it and none of the lines the select tool draws.
  EXPECT_EQ(Doc().GetToolMode(), 22);
  const QImage after = Shown(x);
  Save(after, "airway_failed_box.png");
  EXPECT_EQ(NewLinePixels(after, plain), 0) << "the X window shows cursor lines";
  const double differing = DifferingShare(after, plain, {}, 12);
  EXPECT_LT(differing, 0.002) << differing * 100 << "% of the X window's pixels differ from the picture before the box";
  // The new box round the column.
  ASSERT_TRUE(airwaybox::ClickBoxAroundColumn(x, axis, fore));
  EXPECT_TRUE(Doc().IsAirwayMarkingPending()) << "the new box ran no job";
  if (Doc().IsAirwayMarkingPending()) AwaitTheResultLayout(*pAirway);
}

// Sync in the XYZ tab after the analysis: the XYZ 3D pane follows the slices again and draws their
// cross; the airway 3D view goes on rendering its own attitude, so back in the Airway tab it shows
// its picture as before, with no cross over it or over its volume label.
TEST_F(AirwayJobOnScreen, SyncInTheXYZTabLeavesTheAirway3DWithoutTheSlicesCross) {
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = View<CXYZView>();
  CXYZLayoutView* pLayout = View<CXYZLayoutView>();
  ASSERT_TRUE(pXYZ && pLayout);
  CAirwayFrame* pAirway = DrawTheBoxOnTheColumn(*pXYZ);
  ASSERT_NE(pAirway, nullptr);
  ASSERT_NO_FATAL_FAILURE(AwaitTheResultLayout(*pAirway));
  ASSERT_TRUE(RendersIn());
  ASSERT_TRUE(PumpUntil([&] { return !pAirway->IsHoldingPicture(); }, std::chrono::seconds(30)));
  // Draw Airway decoupled the rendering from the slices.
  ASSERT_FALSE(Doc().m_bSyncRavo);
  CRavoWnd* pAirway3D = pAirway->m_pRavoView->m_pRavoWnd;
  ASSERT_TRUE(pAirway3D && pAirway3D->HasImage());
  const QImage before = Shown(*pAirway3D);
  Save(before, "airway_3d_before_sync.png");

  ASSERT_NO_FATAL_FAILURE(ClickTab(CMainTabView::LAYOUT_XYZ));
  const QImage xyzDecoupled = SettledRavo(*pXYZ);
  ASSERT_TRUE(ChooseFromButton(pLayout->m_btnSync, ID_TOOLS_SYNC_TO_SLICE));
  ASSERT_TRUE(PumpUntil([&] { return Doc().m_bSyncRavo != FALSE; }, std::chrono::seconds(10)));
  const QImage xyzSynced = SettledRavo(*pXYZ);
  Save(xyzSynced, "xyz_3d_synced.png");
  // The cursor style draws the cross: the XYZ pane, which now follows the slices, shows it.
  EXPECT_GT(NewLinePixels(xyzSynced, xyzDecoupled), xyzSynced.height() / 2) << "the XYZ 3D pane shows no cross";

  ASSERT_NO_FATAL_FAILURE(ClickTab(CMainTabView::LAYOUT_AIRWAY));
  ASSERT_TRUE(RendersIn());
  const QImage after = Shown(*pAirway3D);
  Save(after, "airway_3d_after_sync.png");
  EXPECT_EQ(NewLinePixels(after, before), 0) << "the airway 3D view shows the slices' cross";
  const double differing = DifferingShare(after, before, {}, 12);
  EXPECT_LT(differing, 0.002) << differing * 100 << "% of the airway 3D view's pixels differ from its picture before Sync";
}

// The numbers of the analysis against numpy and scipy on the phantom's samples: the volume shown
// is that of the mask the analysis defines (smoothing, the mean of the minimum-error and Otsu
// thresholds, the components that cross the middle of the box) within 3 %; the level the Z window
// paints the cut at its height with stands, on the legend's scale, for the area of that mask's
// layer there. The raw air count of the box is printed beside them: the smoothing narrows the tube.
TEST_F(AirwayJobOnScreen, TheShownVolumeAndLevelsAreThoseOfTheSegmentedMask) {
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.ndimage");
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = View<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  CAirwayFrame* pAirway = DrawTheBoxOnTheColumn(*pXYZ);
  ASSERT_NE(pAirway, nullptr);
  ASSERT_NO_FATAL_FAILURE(AwaitTheResultLayout(*pAirway));
  ASSERT_TRUE(RendersIn());
  const CSellanDoc::AirwayMarkingRecord* pRecord = Doc().GetAirwayMarkingRecord();
  ASSERT_NE(pRecord, nullptr);
  const double shown = Doc().m_fAirwayVolume;
  ASSERT_GT(shown, 0);
  CPosBitmapWnd* pZ = pAirway->m_pZView->GetOwnWindow();
  ASSERT_TRUE(pZ && pZ->HasImage());
  std::vector<int> levels;
  const long long cells = static_cast<long long>(pZ->m_a2dMarking.XLen()) * pZ->m_a2dMarking.YLen();
  for (long long i = 0; i < cells; ++i)
    if (const int m = pZ->m_a2dMarking.m_ptData[i]) levels.push_back(m);
  ASSERT_FALSE(levels.empty()) << "the Z window shows no marking";
  std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
  const int level = levels[levels.size() / 2];

  // The phantom's samples and the box as the record keeps it, for the reference.
  const fs::path dir = m_dir / "reference";
  fs::create_directories(dir);
  const demo::PhantomOptions& o = m_options;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(o.nx) * o.ny * o.nz);
  demo::CDentalPhantom(o).FillPlanes(0, o.ny, samples.data());
  std::ofstream(dir / "samples.i16", std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(std::int16_t)));
  const CAttitude& a = pRecord->attitude;
  const std::vector<C3DVectorD>& box = pRecord->vecv3ddmmAirwayBoundingPoints;
  const C3DVectorD centre = a.v3dvolumeCenter * Doc().GetVoxelSizeMM();
  const double cut = (pZ->m_slicePlane.GetCenterMM() - centre).Dot(a.v3dup);
  {
    std::ofstream params(dir / "params.txt");
    const auto put = [&params](double d) { params << plat::FormatDouble("%.17g", d) << " "; };
    for (double d : {double(o.nx), double(o.ny), double(o.nz), o.voxel, airwaybox::kTurn}) put(d);
    for (const C3DVectorD& v : {a.v3dright, a.v3dfore, a.v3dup, centre}) put(v.x), put(v.y), put(v.z);
    for (double d : {box[0].x, box[1].x, box[2].y, box[3].y, box[4].z, box[5].z}) put(d);
    // The analysis's smoothing (radius 5, sigma 3 voxels), the cut, air and soft tissue as samples.
    for (double d : {5.0, 3.0, cut, 2 * demo::hu::kAir, 2 * demo::hu::kSoftTissue}) put(d);
  }
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                    orvtest::Quote(orvtest::Script("airway_mask_reference.py")) + " " +
                                    orvtest::Quote(dir.string()),
                                &out),
            0)
      << out;
  std::istringstream lines(out);
  double raw = 0, minimumError = 0, otsu = 0, rawBelow = 0, smoothBelowMidpoint = 0, mask = 0, area = 0;
  lines >> raw >> minimumError >> otsu >> rawBelow >> smoothBelowMidpoint >> mask >> area;
  ASSERT_TRUE(lines) << out;
  const double voxel3 = o.voxel * o.voxel * o.voxel;
  // The legend's scale: its lowest and highest labels at the first and last of its levels.
  const CAirwayColorScaleView* pLegend = pAirway->GetLegend();
  ASSERT_NE(pLegend, nullptr);
  const CAirwayLegendData legend = pLegend->GetLegendData();
  ASSERT_GT(legend.colours.size(), 2u);
  const double lowest = legend.dMinimum;
  const double step = (legend.dMaximum - legend.dMinimum) / static_cast<double>(legend.colours.size() - 2);
  std::printf("shown volume %.1f mm3; numpy: mask %.1f mm3 (thresholds %.1f, %.1f), in the box raw below the midpoint "
              "%.1f mm3, raw below the threshold %.1f mm3, smoothed below the midpoint %.1f mm3; Z window at %.2f mm: "
              "level %d (%.1f to %.1f mm2 on the legend's scale), numpy layer %.1f mm2\n",
              shown, mask * voxel3, minimumError, otsu, raw * voxel3, rawBelow * voxel3, smoothBelowMidpoint * voxel3, cut,
              level, lowest + (level - 1) * step, lowest + level * step, area);
  EXPECT_NEAR(shown, mask * voxel3, 0.03 * mask * voxel3) << "the shown volume is not the segmented mask's";
  // The level of the cut's area on the legend's scale; the program's cut counts a rim of part cells
  // that a voxel layer leaves out.
  const double expected = std::floor((area - lowest) / step) + 1;
  EXPECT_NEAR(level, expected, 0.15 * area / step + 2) << "the Z window's level " << level << " stands for "
                                                      << lowest + (level - 1) * step << " mm2, numpy's layer has " << area;
}

}  // namespace airway_job_on_screen
