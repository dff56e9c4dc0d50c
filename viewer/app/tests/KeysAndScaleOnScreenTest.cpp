// Keys and the 1:1 scale as the user meets them in Voxa started on the demo task with its viewing
// state: key presses go to the widget that holds the focus (a pane's list, or the image view the
// user clicked), and the 1:1 tool-bar button shows the images at their size. Everything runs
// through the real frame, its shortcuts and idle updates, the real views and the rendering library;
// each window is grabbed as it stands after the event loop ran.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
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
#include "platform/uikit/CommandBars.h"
#include "platform/uikit/ReportControl.h"
#include "tools/demo/DemoViewingState.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/panels/AnnotationReportView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/slices/AxialView.h"
#include "viewer/slices/CrossSectionView.h"
#include "viewer/xyz/XYZView.h"

namespace keys_and_scale {

namespace fs = std::filesystem;
using apptest::RunEventLoopFor;
using apptest::Shown;
using apptest::PumpUntil;
using apptest::ChangedGreyPixels;


// Voxa on the demo task with its viewing state (the arch curve and its cross-sections).
class KeysAndScaleOnScreen : public apptest::ProgramTest {
 public:
  KeysAndScaleOnScreen() : ProgramTest("keysandscale") {}
  void SetUp() override {
    m_options.nx = 100, m_options.ny = 100, m_options.nz = 75, m_options.voxel = 1.0, m_options.noise = 0;
    UseFolder({.pTask = &m_options, .bViewingState = true});
    ASSERT_TRUE(Start({.bIdle = true, .bActivate = true, .bDemoState = true}));
  }
  void ShowLayout(int nLayout) {
    auto* pTabs = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
    ASSERT_NE(pTabs, nullptr);
    pTabs->ShowLayout(nLayout);
    RunEventLoopFor(300);
  }
  // The shown views of the class with their windows' images.
  template <class T>
  std::vector<T*> ShownViews() {
    std::vector<T*> views;
    for (plat::ui::IDocumentView* pView : Doc().GetViews())
      if (auto* p = dynamic_cast<T*>(pView); p && typeid(*p) == typeid(T) && p->IsWindowVisible()) views.push_back(p);
    return views;
  }
  void Settle() {
    PumpUntil([&] { return !Doc().IsBusyEventSet(); });
    RunEventLoopFor(800);
  }

  demo::PhantomOptions m_options;
};

// A length drawn with the mouse on the window: a click at a, a click and a double click at b.
void DrawLength(CMainFrame* pFrame, CSellanDoc* pDoc, CBitmapWnd* pWnd, QPoint a, QPoint b) {
  if (pDoc->m_iToolMode != 3) {
    ASSERT_TRUE(pFrame->OnCmdMsg(32791, CN_COMMAND, nullptr));
  }
  QWidget* pWidget = pWnd->GetWidget();
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, a);
  QTest::mouseMove(pWidget, b);
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, b);
  QTest::mouseDClick(pWidget, Qt::LeftButton, {}, b);
  RunEventLoopFor(200);
}

// A key pressed as the desktop sends it: to the widget that holds the focus.
void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QWidget* pFocus = QApplication::focusWidget();
  ASSERT_NE(pFocus, nullptr);
  QTest::keyClick(pFocus, key, modifiers);
  RunEventLoopFor(300);
}

// With the focus in the annotation list, the arrows, Home and Ctrl+A move and extend the list's
// selection and leave the cross-sections alone; a click in a cross-section window gives the keys
// to that view (in the dual SLNR layout to that joint's view only): Right steps its current
// section, Ctrl+A selects all its sections.
TEST_F(KeysAndScaleOnScreen, KeysReachTheFocusedListOrTheFocusedCrossSections) {
  ShowLayout(CMainTabView::LAYOUT_SLNR);
  auto axial = ShownViews<CAxialView>();
  ASSERT_EQ(axial.size(), 1u);
  CBitmapWnd* pAxial = axial[0]->GetWindow();
  ASSERT_TRUE(PumpUntil([&] { return pAxial->HasImage() != FALSE; }));
  const CRect image = pAxial->GetImageRect();
  const auto at = [&](double fx, double fy) {
    return QPoint(image.left + static_cast<int>(fx * image.Width()), image.top + static_cast<int>(fy * image.Height()));
  };
  DrawLength(&Frame(), &Doc(), pAxial, at(0.2, 0.2), at(0.4, 0.3));
  DrawLength(&Frame(), &Doc(), pAxial, at(0.6, 0.7), at(0.8, 0.6));
  DrawLength(&Frame(), &Doc(), pAxial, at(0.3, 0.8), at(0.2, 0.6));
  ASSERT_TRUE(Frame().OnCmdMsg(32782, CN_COMMAND, nullptr));  // back to "Select"

  CAnnotationReportView* pList = nullptr;
  for (plat::ui::IDocumentView* pView : Doc().GetViews())
    if (auto* p = dynamic_cast<CAnnotationReportView*>(pView)) pList = p;
  ASSERT_NE(pList, nullptr);
  CXTPReportControl& report = pList->GetReportCtrl();
  ASSERT_TRUE(PumpUntil([&] { return report.GetRecordCount() >= 3; }, std::chrono::seconds(10)));
  QTreeView* pTree = report.GetTreeView();

  for (const int nLayout : {CMainTabView::LAYOUT_SLNR, CMainTabView::LAYOUT_TMJ}) {
    SCOPED_TRACE(nLayout == CMainTabView::LAYOUT_SLNR ? "SLNR" : "dual SLNR");
    ShowLayout(nLayout);
    // The views' sections with their images (the joints' curves of the dual layout have none).
    std::vector<CCrossSectionView*> sections;
    const bool bSections = PumpUntil(
        [&] {
          sections = ShownViews<CCrossSectionView>();
          return !sections.empty() && std::all_of(sections.begin(), sections.end(), [](CCrossSectionView* p) {
            return p->GetWindowCount() > 2 && p->GetWindow(1)->HasImage();
          });
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(bSections || nLayout == CMainTabView::LAYOUT_TMJ);
    ASSERT_FALSE(sections.empty());
    Settle();
    const auto current = [&] {
      std::vector<int> v;
      for (CCrossSectionView* p : sections) v.push_back(p->GetCurve() ? p->GetCurve()->m_iCurrentCrossSection : -1);
      return v;
    };
    const auto selected = [](CCrossSectionView* p) {
      int indexes[256];
      return p->GetCurve() && p->GetCurve()->GetSelectedCrossSections(indexes, 256) ? 1 : 0;
    };

    // The list's first row clicked: the list holds the focus.
    const QRect row0 = pTree->visualRect(pTree->model()->index(0, 0));
    QTest::mouseClick(pTree->viewport(), Qt::LeftButton, {}, row0.center());
    RunEventLoopFor(300);
    ASSERT_TRUE(pTree->hasFocus() || pTree->viewport()->hasFocus());
    const std::vector<int> before = current();
    const QImage strip = Shown(*sections.front());
    PressKey(Qt::Key_Down);
    EXPECT_EQ(pTree->currentIndex().row(), 1) << "Down moved the list's selection";
    PressKey(Qt::Key_End);
    EXPECT_EQ(pTree->currentIndex().row(), report.GetRecordCount() - 1) << "End reached the list's last row";
    PressKey(Qt::Key_Home);
    EXPECT_EQ(pTree->currentIndex().row(), 0) << "Home reached the list's first row";
    PressKey(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(pTree->selectionModel()->selectedRows().size(), 2) << "Shift+Down extended the list's selection";
    PressKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(pTree->selectionModel()->selectedRows().size(), report.GetRecordCount()) << "Ctrl+A selected the list";
    EXPECT_EQ(current(), before) << "no cross-section moved";
    for (CCrossSectionView* p : sections) EXPECT_EQ(selected(p), 0) << "no cross-section selected";
    EXPECT_LT(ChangedGreyPixels(strip, Shown(*sections.front()), 40), strip.width() * strip.height() / 100);

    if (!bSections) continue;
    // A click in the last cross-section view's second window: its keys.
    CCrossSectionView* pFocused = sections.back();
    CCSBitmapWnd* pWnd = pFocused->GetWindow(1);
    QTest::mouseClick(pWnd->GetWidget(), Qt::LeftButton, {}, pWnd->GetWidget()->rect().center());
    RunEventLoopFor(300);
    const std::vector<int> clicked = current();
    PressKey(Qt::Key_Right);
    std::vector<int> stepped = clicked;
    stepped.back() += 1;
    EXPECT_EQ(current(), stepped) << "Right stepped the clicked view's current section only";
    PressKey(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selected(pFocused), 1) << "Ctrl+A selected the clicked view's sections";
    for (size_t i = 0; i + 1 < sections.size(); ++i) EXPECT_EQ(selected(sections[i]), 0) << "the other joint";
  }
}

// The length in pixels of the head's tissue along the picture's row: from the first to the last
// grey pixel brighter than air (the cursor lines and rulers are coloured, not grey).
int TissueRun(const QImage& picture, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < picture.width(); ++x) {
    const QRgb c = picture.pixel(x, y);
    const bool bGrey = std::abs(qRed(c) - qGreen(c)) < 20 && std::abs(qGreen(c) - qBlue(c)) < 20;
    if (bGrey && qGray(c) > 25) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// The phantom's tissue across the middle slice along the x axis through the centre, in mm, as far
// as the volume's voxels hold it: from the first to the last voxel whose value is above air.
double PhantomHeadAcross(const demo::PhantomOptions& options) {
  const demo::CDentalPhantom phantom(options);
  const demo::VolumeBounds bounds = phantom.Bounds();
  const double z = (bounds.zmin + bounds.zmax) / 2 * options.voxel;
  int first = 0, last = 0;
  bool bFound = false;
  for (int i = bounds.xmin; i <= bounds.xmax; ++i) {
    if (phantom.Hu(i * options.voxel, 0.0, z) <= -500) continue;
    if (!bFound) first = i;
    last = i, bFound = true;
  }
  return bFound ? (last - first + 1) * options.voxel : 0.0;
}

// The 1:1 button of the tool bar shows the slices at their size: the head then spans as many
// pixels as its length in mm over the image's pixel spacing, in the XYZ slice and the SLNR axial
// slice; pressed again it fits them to the window once more.
TEST_F(KeysAndScaleOnScreen, OneToOneButtonShowsTheSlicesAtTheirSize) {
  QToolButton* pButton = nullptr;
  for (QAction* pAction : Frame().GetCommandBars()->GetPlacedActions(33029))
    for (QObject* pObject : pAction->associatedObjects())
      if (auto* pBar = qobject_cast<QToolBar*>(pObject); pBar && pBar->isVisible())
        pButton = qobject_cast<QToolButton*>(pBar->widgetForAction(pAction));
  ASSERT_NE(pButton, nullptr) << "the 1:1 button";
  const double dmmHead = PhantomHeadAcross(m_options);
  ASSERT_GT(dmmHead, 80.0);
  const struct {
    const char* name;
    int nLayout;
    CBitmapWnd* (*find)(KeysAndScaleOnScreen&);
  } layouts[] = {
      {"XYZ", CMainTabView::LAYOUT_XYZ,
       [](KeysAndScaleOnScreen& t) -> CBitmapWnd* { return t.ShownViews<CXYZView>().at(0)->m_pWndZ; }},
      {"SLNR axial", CMainTabView::LAYOUT_SLNR,
       [](KeysAndScaleOnScreen& t) -> CBitmapWnd* { return t.ShownViews<CAxialView>().at(0)->GetWindow(); }},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ShowLayout(layout.nLayout);
    CBitmapWnd* pWnd = layout.find(*this);
    ASSERT_TRUE(PumpUntil([&] { return pWnd->HasImage() && pWnd->m_slicePlane.bHighResolution; }));
    Settle();
    // The row just below the image's middle, clear of the horizontal cursor line.
    const auto row = [&] { return (pWnd->GetImageRect().top + pWnd->GetImageRect().bottom) / 2 + 3; };
    const int fitted = TissueRun(Shown(*pWnd), row());
    ASSERT_TRUE(pButton->isEnabled());
    QTest::mouseClick(pButton, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return pWnd->HasImage() && pWnd->m_slicePlane.bHighResolution; }));
    Settle();
    const int shown = TissueRun(Shown(*pWnd), row());
    const double dSpacing = pWnd->m_slicePlane.fMMPerVoxel;
    EXPECT_NEAR(shown, dmmHead / dSpacing, 4.0) << "fitted " << fitted << " px, spacing " << dSpacing << " mm";
    EXPECT_GT(std::abs(fitted - shown), 10) << "the scale changed";
    QTest::mouseClick(pButton, Qt::LeftButton);
    Settle();
    EXPECT_NEAR(TissueRun(Shown(*pWnd), row()), fitted, 3.0) << "fitted again";
  }
}

}  // namespace keys_and_scale
