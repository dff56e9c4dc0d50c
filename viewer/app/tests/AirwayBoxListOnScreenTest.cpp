// The airway box in the annotation list as a user meets it: Voxa started on a demo task large enough
// for the analysis, the box drawn round the air column (off the centre of the volume) with real
// clicks, the marking made by the real library, and the box hidden and shown again through the
// list's row menu. The XYZ tab's slices are grabbed as they stand after each step. Another volume
// loaded after the analysis brings the airway tab back to its drawing layout.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "platform/uikit/ReportControl.h"
#include "viewer/airway/AirwayFrame.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/app/tests/AirwayBoxDrawing.h"
#include "viewer/app/tests/AnnotationListRows.h"
#include "viewer/app/tests/ColorTabVOIs.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationAirway.h"
#include "viewer/model/widgets/AnnotationRecord.h"
#include "viewer/panels/DataSetDialogs.h"
#include "viewer/panels/DataView.h"
#include "viewer/panels/AnnotationReportView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ST_SplitterWnd.h"
#include "viewer/xyz/XYZView.h"

namespace airway_box_list_on_screen {

using apptest::FindWindowOf;
using apptest::PumpUntil;
using apptest::Shown;
using airwaybox::ClientOf;

// Where a slice window shows the marking: its coloured pixels (a marking colour blended over the
// dark air: coloured and not bright, unlike the cursor lines, the rulers and the grey image) away
// from the cursor lines and the rulers, and their mean place in the volume (mm from its first voxel).
struct ShownMarking {
  int pixels = 0;
  C3DVectorD mean;
};

std::ostream& operator<<(std::ostream& os, const ShownMarking& m) {
  return os << m.pixels << " marked pixels about (" << m.mean.x << ", " << m.mean.y << ", " << m.mean.z << ") mm";
}

ShownMarking MarkingOf(CPosBitmapWnd& wnd) {
  constexpr int kRulerBand = 36;
  const QImage shown = Shown(wnd);
  const CRect r = wnd.GetImageRect();
  const CPoint lines = wnd.GetCursorClientPoint();
  ShownMarking m;
  C3DVectorD sum;
  for (int y = std::max<int>(r.top, 0) + 2; y < std::min<int>(r.bottom, shown.height() - kRulerBand); ++y)
    for (int x = std::max<int>(r.left, kRulerBand); x < std::min<int>(r.right, shown.width()) - 2; ++x) {
      if (std::abs(x - lines.x) <= 3 || std::abs(y - lines.y) <= 3) continue;
      const QRgb p = shown.pixel(x, y);
      const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
      if (hi - lo < 12 || hi >= 170) continue;
      ++m.pixels;
      sum = sum + wnd.ClientToVolume(CPoint(x, y));
    }
  if (m.pixels > 0) m.mean = sum * (1.0 / m.pixels);
  return m;
}

// Which of the airway frame's panes are hidden: the rows and columns that the drawing and the
// result layouts show or hide.
std::vector<bool> HiddenPanes(const CAirwayFrame& frame) {
  std::vector<bool> hidden;
  for (const ST_SplitterWnd* pSplitter :
       {frame.m_pSplitterLeft, frame.m_pSplitterLeftTop, frame.m_pSplitterRight, frame.m_pSplitterRightLeft})
    for (int nPane : {0, 1}) hidden.push_back(pSplitter && pSplitter->IsPaneHidden(nPane));
  return hidden;
}

class AirwayBoxListOnScreen : public apptest::ProgramTest {
 protected:
  AirwayBoxListOnScreen() : ProgramTest("airwayboxlist") {}
  void SetUp() override { UseFolder({.pTask = &m_options, .bSystemLog = true}); }

  bool ChooseFromRowMenu(const std::wstring& uid, UINT nCommand) {
    auto* pList = View<CAnnotationReportView>();
    return pList && apptest::ChooseFromRowMenu(*pList, uid, nCommand);
  }

  // The program started, the slices placed on the air column (mm from the first voxel) and the box
  // drawn round it on the airway tab's X slice with real clicks; returns once the library's marking
  // is made and the tab shows its result layout. `pDrawing` takes the panes hidden in the drawing
  // layout, before the box.
  void StartAndMarkTheColumn(const C3DVectorD& axis, std::vector<bool>* pDrawing = nullptr) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(Start());
    Frame().GetWidget()->resize(1600, 1000);
    ASSERT_TRUE(apptest::PostedEventsRun());
    auto* pTabs = View<CMainTabView>();
    ASSERT_NE(pTabs, nullptr);
    CXYZView* pXYZ = FindWindowOf<CXYZView>();
    ASSERT_NE(pXYZ, nullptr);
    const std::string placed = airwaybox::PlaceSlicesOn(*pXYZ, axis);
    ASSERT_TRUE(placed.empty()) << placed;
    ASSERT_TRUE(RunCommand(CMainTabView::ID_DRAW_AIRWAY)) << "Tools > Draw Airway";
    if (pTabs->GetCurrentLayout() != CMainTabView::LAYOUT_AIRWAY) pTabs->ShowLayout(CMainTabView::LAYOUT_AIRWAY);
    auto* pFrame = FindWindowOf<CAirwayFrame>();
    ASSERT_NE(pFrame, nullptr);
    if (pDrawing) *pDrawing = HiddenPanes(*pFrame);
    ASSERT_TRUE(airwaybox::ClickBoxAroundColumn(*pFrame->m_pRightXView->m_pWndX, axis, Doc().GetAttitude(7).v3dfore));
    ASSERT_TRUE(PumpUntil([&] { return Doc().GetAirwayMarkingRecord() && !Doc().IsAirwayMarkingPending(); }, 2min));
    for (const auto& box : m_pVoxa->boxes.Boxes()) ADD_FAILURE() << "message: " << plat::ToUtf8(box.text);
    ASSERT_TRUE(PumpUntil([&] { return pFrame->GetPaneLayout() == 2; }, 20s));
  }

  // The XYZ tab's Z slice (across the column) and X slice (along it) in full resolution.
  static bool SlicesSettled(const CXYZView& xyz) {
    const CPosBitmapWnd *pZ = xyz.m_pWndZ, *pX = xyz.m_pWndX;
    return pZ->HasImage() && pX->HasImage() && pZ->m_slicePlane.bHighResolution && pX->m_slicePlane.bHighResolution;
  }
  // Both slices settled and showing the marking, or both settled without it.
  static bool Marked(CXYZView& xyz, bool bShown) {
    constexpr int kShown = 200, kGone = 10;
    return SlicesSettled(xyz) && (bShown ? MarkingOf(*xyz.m_pWndZ).pixels > kShown && MarkingOf(*xyz.m_pWndX).pixels > kShown
                                         : MarkingOf(*xyz.m_pWndZ).pixels < kGone && MarkingOf(*xyz.m_pWndX).pixels < kGone);
  }
  // The marking where the column is: across it (x, y) on the Z slice, along it (z) on the X slice
  // between the box's floor and top, 15 and 50 mm.
  void ExpectMarkingOnTheColumn(CXYZView& xyz, const C3DVectorD& axis, const std::string& when) {
    SCOPED_TRACE(when);
    const ShownMarking z = MarkingOf(*xyz.m_pWndZ), x = MarkingOf(*xyz.m_pWndX);
    Save(Shown(*xyz.m_pWndZ), "airway_list_z_" + when + ".png");
    EXPECT_NEAR(z.mean.x, axis.x, 6.0) << z;
    EXPECT_NEAR(z.mean.y, axis.y, 6.0) << z;
    EXPECT_GT(x.mean.z, 15.0) << x;
    EXPECT_LT(x.mean.z, 50.0) << x;
  }
  // The list row of the object with that uid; null when the list does not show it.
  CAnnotationRecord* ListRowOf(const std::wstring& uid) {
    auto* pList = View<CAnnotationReportView>();
    const int row = pList ? apptest::AnnotationListRow(*pList, uid) : -1;
    return row < 0 ? nullptr : pList->GetRow(row);
  }

  const demo::PhantomOptions m_options = airwaybox::AirwayTask();
};


// Hiding the box in the list takes the marking off the XYZ tab's slices; showing it again brings
// the marking back, on the air column where it was.
TEST_F(AirwayBoxListOnScreen, HidingTheBoxInTheListHidesTheMarking) {
  using namespace std::chrono_literals;
  const C3DVectorD axis = airwaybox::ColumnAxis(m_options, 32.0);
  ASSERT_NO_FATAL_FAILURE(StartAndMarkTheColumn(axis));
  auto* pTabs = View<CMainTabView>();
  CXYZView* pXYZ = FindWindowOf<CXYZView>();
  ASSERT_EQ(Doc().m_markingAnnotations.GetCount(), 1u);
  const C3DObjectBase* pBox = Doc().m_markingAnnotations.GetObjects().front();
  ASSERT_NE(dynamic_cast<const CAnnotationAirway*>(pBox), nullptr);
  const std::wstring uid = pBox->uid;

  pTabs->ShowLayout(CMainTabView::LAYOUT_XYZ);
  CPosBitmapWnd* pZ = pXYZ->m_pWndZ;
  CPosBitmapWnd* pX = pXYZ->m_pWndX;
  const auto marked = [&](bool bShown) { return Marked(*pXYZ, bShown); };
  ASSERT_TRUE(PumpUntil([&] { return marked(true); }, 30s)) << MarkingOf(*pZ) << "; " << MarkingOf(*pX);
  EXPECT_NE(Doc().m_byAirwayMarking, 0);
  ExpectMarkingOnTheColumn(*pXYZ, axis, "before");

  ASSERT_TRUE(ChooseFromRowMenu(uid, CAnnotationReportView::ID_HIDE)) << "Hide in the box's row menu";
  EXPECT_FALSE(pBox->IsVisible());
  EXPECT_EQ(Doc().m_byAirwayMarking, 0);
  EXPECT_TRUE(PumpUntil([&] { return marked(false); }, 30s)) << MarkingOf(*pZ) << "; " << MarkingOf(*pX);
  Save(Shown(*pZ), "airway_list_z_hidden.png");
  Save(Shown(Frame()), "airway_list_frame_hidden.png");

  ASSERT_TRUE(ChooseFromRowMenu(uid, CAnnotationReportView::ID_SHOW)) << "Show in the box's row menu";
  EXPECT_TRUE(pBox->IsVisible());
  EXPECT_TRUE(PumpUntil([&] { return marked(true); }, 30s)) << MarkingOf(*pZ) << "; " << MarkingOf(*pX);
  ExpectMarkingOnTheColumn(*pXYZ, axis, "shown again");
}

// A state saved with the airway box hidden in the list (and a VOI of the user's added after the
// analysis), opened again from the Data tree after a restart: the marking the state rebuilds stays
// off the XYZ tab's slices while the box's row is unticked, and the VOI set is the one saved, not
// the airway analysis's; ticking the row shows the marking on the air column.
TEST_F(AirwayBoxListOnScreen, AStateSavedWithTheBoxHiddenOpensWithTheMarkingOff) {
  using namespace std::chrono_literals;
  const C3DVectorD axis = airwaybox::ColumnAxis(m_options, 32.0);
  ASSERT_NO_FATAL_FAILURE(StartAndMarkTheColumn(axis));
  ASSERT_EQ(Doc().m_markingAnnotations.GetCount(), 1u);
  const std::wstring uid = Doc().m_markingAnnotations.GetObjects().front()->uid;
  ASSERT_EQ(apptest::AddVOIInTheColorTab(Frame(), Doc()), "");
  const std::vector<std::wstring> saved = apptest::ColorTabVOIs(Frame(), Doc());
  ASSERT_GT(saved.size(), 1u);
  ASSERT_EQ(saved[1], L"Airway VOI");  // the user's VOI above it
  ASSERT_TRUE(ChooseFromRowMenu(uid, CAnnotationReportView::ID_HIDE)) << "Hide in the box's row menu";
  ASSERT_EQ(Doc().m_byAirwayMarking, 0);

  // Ctrl+Shift+S: the Save Data Set dialog takes the name.
  Frame().GetWidget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame().GetWidget()));
  const apptest::ModalAnswer<CSaveDataDialog> answer([](CSaveDataDialog& dialog) {
    auto* pName = qobject_cast<QLineEdit*>(dialog.m_editName.GetWidget());
    if (!pName) return;
    pName->selectAll();
    QTest::keyClicks(pName, QStringLiteral("Hidden airway"));
    QTest::keyClick(pName, Qt::Key_Return);
  });
  QTest::keyClick(Frame().GetWidget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_TRUE(PumpUntil([&] { return answer.Answered() && !Doc().IsModified(); }, 20s))
      << "Ctrl+Shift+S saved the state under the typed name";

  // The program again, and the state double-clicked in the Data tree.
  Stop();
  ASSERT_TRUE(Start());
  Frame().GetWidget()->resize(1600, 1000);
  ASSERT_FALSE(Doc().HasAirwayAnalysis());
  ASSERT_NO_FATAL_FAILURE(ChooseCategory(431));
  auto* pData = View<CDataView>();
  ASSERT_NE(pData, nullptr);
  CTreeCtrl& tree = pData->GetTreeCtrl();
  HTREEITEM hState = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextItem(h))
      if (tree.GetItemText(h).ends_with(L" Hidden airway")) hState = h;
    return hState != nullptr;
  }, 20s)) << "the saved state in the Data tree";
  tree.GetTree()->scrollToItem(hState);
  const QRect rect = tree.GetTree()->visualItemRect(hState);
  QTest::mouseClick(tree.GetTree()->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(tree.GetTree()->viewport(), Qt::LeftButton, {}, rect.center());
  ASSERT_TRUE(PumpUntil([&] { return Doc().HasAirwayAnalysis() && Doc().IsAirwayMarkingPending(); }, 60s))
      << "the state's airway marking was not asked for";
  ASSERT_TRUE(PumpUntil([&] { return !Doc().IsAirwayMarkingPending() && apptest::Loaded(Doc()); }, 2min));
  for (const auto& box : m_pVoxa->boxes.Boxes()) ADD_FAILURE() << "message: " << plat::ToUtf8(box.text);
  ASSERT_TRUE(Doc().HasAirwayAnalysis()) << "the rebuilt marking failed";

  // The XYZ tab's slices once every render is in: no marking, the row unticked.
  View<CMainTabView>()->ShowLayout(CMainTabView::LAYOUT_XYZ);
  CXYZView* pXYZ = FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(apptest::FullPicturesIn(Doc(), {pXYZ->m_pWndZ, pXYZ->m_pWndX, pXYZ->m_pWndY}, 30s));
  Save(Shown(*pXYZ->m_pWndZ), "airway_list_z_reopened.png");
  EXPECT_TRUE(Marked(*pXYZ, false)) << MarkingOf(*pXYZ->m_pWndZ) << "; " << MarkingOf(*pXYZ->m_pWndX);
  EXPECT_EQ(Doc().m_byAirwayMarking, 0);
  ASSERT_EQ(Doc().m_markingAnnotations.GetCount(), 1u);
  EXPECT_FALSE(Doc().m_markingAnnotations.GetObjects().front()->IsVisible());
  CAnnotationRecord* pRow = ListRowOf(uid);
  ASSERT_NE(pRow, nullptr) << "the box's row in the list";
  EXPECT_FALSE(pRow->IsVisibleChecked());
  // The saved VOI set, the user's VOI first: the rebuilt analysis keeps it.
  EXPECT_EQ(apptest::ColorTabVOIs(Frame(), Doc()), saved);

  // The row ticked: a click on its Show box, then the space bar.
  ASSERT_TRUE(apptest::ToggleShowBox(*View<CAnnotationReportView>(), uid));
  ASSERT_TRUE(PumpUntil([&] { return Doc().m_markingAnnotations.GetObjects().front()->IsVisible() != FALSE; }, 10s))
      << "the ticked row shows the box";
  EXPECT_TRUE(PumpUntil([&] { return Marked(*pXYZ, true); }, 30s))
      << MarkingOf(*pXYZ->m_pWndZ) << "; " << MarkingOf(*pXYZ->m_pWndX);
  ExpectMarkingOnTheColumn(*pXYZ, axis, "ticked");
}

// Another volume loaded after an analysis: the airway tab is back in its drawing layout, with the
// panes it showed at start and the X slice to draw a new box on, not the result panes of the
// volume before.
TEST_F(AirwayBoxListOnScreen, AnotherVolumeLoadedShowsTheAirwayTabsDrawingLayout) {
  using namespace std::chrono_literals;
  const std::filesystem::path second = m_dir / "second";
  demo::WriteDemoTask(plat::FromUtf8(second.string()), m_options, false);
  std::vector<bool> drawing;
  const C3DVectorD axis = airwaybox::ColumnAxis(m_options, 32.0);
  ASSERT_NO_FATAL_FAILURE(StartAndMarkTheColumn(axis, &drawing));
  auto* pFrame = FindWindowOf<CAirwayFrame>();
  ASSERT_NE(pFrame, nullptr);
  const std::vector<bool> result = HiddenPanes(*pFrame);
  ASSERT_NE(result, drawing);
  Save(Shown(*pFrame), "airway_second_before.png");

  // Opened as the Open Data Set dialog opens it; the box is not saved.
  if (Doc().IsModified()) m_pVoxa->boxes.Answer(IDNO);
  ASSERT_TRUE(Doc().LoadData(plat::FromUtf8(second.string()), L"", L"", L"", FALSE, 0.0, 0.0));
  ASSERT_TRUE(m_pVoxa->Loaded());
  EXPECT_EQ(Doc().m_szVolumeFolder, plat::FromUtf8(second.string()));
  EXPECT_EQ(View<CMainTabView>()->GetCurrentLayout(), CMainTabView::LAYOUT_AIRWAY);
  EXPECT_EQ(pFrame->GetPaneLayout(), 1);
  EXPECT_EQ(HiddenPanes(*pFrame), drawing) << "the drawing layout's panes";
  EXPECT_TRUE(Doc().m_markingAnnotations.GetObjects().empty());
  EXPECT_TRUE(pFrame->m_pRightXView->GetWidget()->isVisible()) << "the X slice to draw on";
  EXPECT_TRUE(PumpUntil([&] { return pFrame->m_pRightXView->m_pWndX->HasImage(); }, 30s)) << "the new volume's X slice";
  ASSERT_TRUE(apptest::LoopUntil([&] { return apptest::ShowsItsImage(*pFrame->m_pRightXView->m_pWndX); }, 30s));
  ASSERT_TRUE(apptest::PostedEventsRun());
  Save(Shown(*pFrame), "airway_second_after.png");
}

}  // namespace airway_box_list_on_screen
