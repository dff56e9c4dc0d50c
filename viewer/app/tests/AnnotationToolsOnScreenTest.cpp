// The annotation tools as a user picks them: Voxa started on the demo task, a tool chosen in Tools >
// Annotations, a rectangle dragged out on the Z slice, and what the Image Info / Profiles pane and
// the tool gallery then show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWidgetAction>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/uikit/ChartControl.h"
#include "platform/uikit/CommandBars.h"
#include "platform/uikit/Gallery.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/MenusByHand.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/AnnotationRectangle.h"
#include "viewer/panels/ImageProfileView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/slices/PosBitmapWnd.h"
#include "viewer/xyz/XYZView.h"

namespace annotation_tools_on_screen {

namespace fs = std::filesystem;
using apptest::FindWindowOf;
using apptest::PumpFor;
using apptest::PumpUntil;
using apptest::Shown;

// A move with the buttons held, as the window system sends it while the user drags.
void DragTo(QWidget* pWidget, QPoint point, Qt::MouseButtons buttons) {
  QMouseEvent move(QEvent::MouseMove, QPointF(point), QPointF(pWidget->mapToGlobal(point)), Qt::NoButton, buttons,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &move);
}

class AnnotationToolsOnScreen : public apptest::ProgramTest {
 protected:
  AnnotationToolsOnScreen() : ProgramTest("annotationtoolsonscreen") {}
  void SetUp() override {
    m_options.nx = 40, m_options.ny = 36, m_options.nz = 30, m_options.voxel = 0.5, m_options.noise = 30;
    UseFolder({.pTask = &m_options});
  }
  // The XYZ layout once its Z window shows its full picture.
  CXYZView* XYZ() {
    auto* pTabs = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
    if (!pTabs) return nullptr;
    pTabs->ShowLayout(CMainTabView::LAYOUT_XYZ);
    CXYZView* pXYZ = View<CXYZView>();
    if (!pXYZ || !PumpUntil([&] { return pXYZ->m_pWndZ && pXYZ->m_pWndZ->HasImage(); })) return nullptr;
    PumpFor(std::chrono::milliseconds(300));
    return pXYZ;
  }
  // Tools > Annotations opened with clicks from the menu bar; its gallery, or null.
  CXTPControlGallery* OpenAnnotationGallery(QMenu*& pTools, QMenu*& pAnnotations) {
    pAnnotations = nullptr;
    pTools = apptest::OpenMenuBarMenu(Frame(), QStringLiteral("Tools"));
    if (pTools) pAnnotations = apptest::OpenSubMenu(pTools, QStringLiteral("Annotations"));
    return pAnnotations ? apptest::GalleryIn(pAnnotations) : nullptr;
  }
  // Chooses the tool of the command in Tools > Annotations with a click on its gallery item.
  void ChooseAnnotationTool(UINT nID) {
    QMenu *pTools = nullptr, *pAnnotations = nullptr;
    CXTPControlGallery* pGallery = OpenAnnotationGallery(pTools, pAnnotations);
    ASSERT_NE(pGallery, nullptr);
    int nItem = -1;
    for (int i = 0; i < pGallery->GetItems()->GetItemCount(); ++i)
      if (pGallery->GetItems()->GetItem(i)->GetID() == nID) nItem = i;
    ASSERT_GE(nItem, 0) << nID;
    QTest::mouseMove(pGallery, pGallery->GetItemRect(nItem).center());
    QTest::mouseClick(pGallery, Qt::LeftButton, {}, pGallery->GetItemRect(nItem).center());
    EXPECT_TRUE(PumpUntil([&] { return !pTools->isVisible() && !pAnnotations->isVisible(); }, std::chrono::seconds(5)))
        << "the menus closed with the choice";
  }

  demo::PhantomOptions m_options;
};

// The first rectangle after Tools > Annotations > Rectangle is drawn, the gallery shows the chosen
// tool while it is the tool, and the Profiles pane draws the rectangle's grey-level histogram as an
// area series whose bars are numpy's histogram of the slice pixels inside the rectangle.
TEST_F(AnnotationToolsOnScreen, RectangleFromTheMenuDrawsAndItsHistogramIsCharted) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  ASSERT_TRUE(Start());
  Frame().GetWidget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame().GetWidget()));
  CXYZView* pXYZ = XYZ();
  ASSERT_NE(pXYZ, nullptr);
  Frame().GetDockingPaneManager()->ShowPane(ID_PANE_IMAGE_PROFILE);
  PumpFor(std::chrono::milliseconds(100));
  auto* pProfile = FindWindowOf<CImageProfileView>();
  ASSERT_NE(pProfile, nullptr);

  ChooseAnnotationTool(33275);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Doc().GetToolMode(), 14);
  {
    QMenu *pTools = nullptr, *pAnnotations = nullptr;
    CXTPControlGallery* pGallery = OpenAnnotationGallery(pTools, pAnnotations);
    ASSERT_NE(pGallery, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pGallery->GetItems()->GetSelectedItem() >= 0; }, std::chrono::seconds(5)))
        << "the gallery shows the tool";
    const int nSelected = pGallery->GetItems()->GetSelectedItem();
    EXPECT_EQ(pGallery->GetItems()->GetItem(nSelected)->GetID(), 33275u);
    pAnnotations->close();
    pTools->close();
  }

  // A rectangle dragged out off the centre of the Z window: the first drag draws it.
  CPosBitmapWnd* pZ = pXYZ->m_pWndZ;
  QWidget* pWidget = pZ->GetWidget();
  const CRect image = pZ->GetImageRect();
  const QPoint a(image.left + image.Width() * 3 / 10, image.top + image.Height() * 2 / 10);
  const QPoint b(image.left + image.Width() * 6 / 10, image.top + image.Height() * 7 / 10);
  QTest::mouseMove(pWidget, a);
  QTest::mousePress(pWidget, Qt::LeftButton, {}, a);
  for (int k = 1; k <= 4; ++k) DragTo(pWidget, a + (b - a) * k / 4, Qt::LeftButton);
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, b);
  CAnnotationRectangle* pRectangle = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (C3DObjectBase* pObject : Doc().m_annotations.GetObjects())
      if (auto* p = dynamic_cast<CAnnotationRectangle*>(pObject)) pRectangle = p;
    return pRectangle != nullptr;
  }, std::chrono::seconds(10))) << "the first drag drew a rectangle";
  // Selected with a click on its edge in the select tool, as the user picks it.
  if (Doc().GetToolMode() != 1) {
    ASSERT_TRUE(RunCommand(32782));
  }
  Doc().SelectObject(nullptr);
  const QPoint edge((a.x() + b.x()) / 2, a.y());
  QTest::mouseClick(pWidget, Qt::LeftButton, {}, edge);
  ASSERT_TRUE(PumpUntil([&] { return pProfile->GetChart().GetSeriesCount() >= 1; }, std::chrono::seconds(10)));

  // numpy: the 16-bit pixels of the Z window inside the rectangle's corners, as data values
  // v x 7999 / 65535 (truncated), counted per value.
  const std::vector<std::uint32_t>& counts = pRectangle->GetProfileData();
  ASSERT_FALSE(counts.empty());
  const CArray2D<unsigned short>& raw = pZ->m_a2dRawImage;
  const auto toPixel = [&](QPoint p, bool bX) {
    return bX ? (p.x() - image.left) * raw.XLen() / image.Width() : (p.y() - image.top) * raw.YLen() / image.Height();
  };
  const int x0 = toPixel(a, true), x1 = toPixel(b, true), y0 = toPixel(a, false), y1 = toPixel(b, false);
  std::ofstream values(m_dir / "rect.txt");
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) values << raw(x, y) << '\n';
  values.close();
  const fs::path script = m_dir / "hist.py";
  std::ofstream(script) << "import numpy as np\n"
                        << "v = np.loadtxt('" << (m_dir / "rect.txt").string() << "')\n"
                        << "h, _ = np.histogram(np.trunc(v * 7999.0 / 65535.0), bins=np.arange(" << counts.size() + 1
                        << "))\n"
                        << "print(' '.join(str(int(n)) for n in h))\n";
  std::string out, command = orvtest::kPython;
  command.append(" ").append(orvtest::Quote(script));
  ASSERT_EQ(orvtest::RunCommand(command, &out), 0) << out;
  std::istringstream in(out);
  std::vector<double> expected;
  for (double n; in >> n;) expected.push_back(n);
  ASSERT_EQ(expected.size(), counts.size());

  // The chart's area series: one bar per grey level, its height numpy's count (the rectangle's
  // rim may fall on either side of a pixel: a few per cent).
  const CXTPChartSeries* pSeries = pProfile->GetChart().GetSeries(0);
  ASSERT_NE(pSeries, nullptr);
  EXPECT_EQ(pSeries->m_style, XTPChartSeriesStyle::kArea);
  ASSERT_EQ(pSeries->m_points.size(), expected.size());
  double total = 0, differ = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(pSeries->m_points[i].x, static_cast<double>(i));
    total += expected[i];
    differ += std::abs(pSeries->m_points[i].y - expected[i]);
  }
  ASSERT_GT(total, 100);
  EXPECT_LE(differ, 2.0 * ((x1 - x0) + (y1 - y0))) << "bars against numpy's counts, apart from the rim";

  // On screen the area is filled: the plot holds the series' colour below the peak.
  QWidget* pView = pProfile->GetChart().GetWidget();
  ASSERT_NE(pView, nullptr);
  const QImage shown = Shown(*pView);
  Save(shown, "profile_area.png");
  const CRect plot = pProfile->GetChart().GetPlotRect();
  int filled = 0;
  for (int y = plot.top + 1; y < plot.bottom - 1; ++y)
    for (int x = plot.left + 1; x < plot.right - 1; ++x) {
      const QColor c = shown.pixelColor(x, y);
      filled += c.saturation() > 60 && c.value() > 60;
    }
  EXPECT_GT(filled, 20) << "the area series is drawn";
}

// The Tools menu as it opens names the select tool "Select" (its key letter S), and no item of it
// is the "Point" the tool was once called.
TEST_F(AnnotationToolsOnScreen, ToolsMenuNamesTheSelectTool) {
  ASSERT_TRUE(Start());
  ASSERT_NE(XYZ(), nullptr);
  QMenu* pTools = apptest::OpenMenuBarMenu(Frame(), QStringLiteral("Tools"));
  ASSERT_NE(pTools, nullptr);
  QAction* pSelect = nullptr;
  for (QAction* pAction : pTools->actions()) {
    if (pAction->data().toUInt() == 32782) pSelect = pAction;
    EXPECT_NE(pAction->text().remove(QLatin1Char('&')), QStringLiteral("Point"));
  }
  ASSERT_NE(pSelect, nullptr);
  EXPECT_EQ(pSelect->text(), QStringLiteral("&Select"));
  EXPECT_TRUE(pSelect->isVisible());
  const QRect item = pTools->actionGeometry(pSelect);
  EXPECT_FALSE(item.isEmpty());
  EXPECT_TRUE(pTools->rect().contains(item)) << "shown in the open menu";
  Save(Shown(*pTools), "tools_menu.png");
  pTools->close();
}

}  // namespace annotation_tools_on_screen
