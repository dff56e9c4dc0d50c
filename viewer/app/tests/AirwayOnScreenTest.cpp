// The airway analysis as a user meets it: Voxa started on a demo task large enough for the
// analysis, the X slice dragged onto the air column (which the phantom's turn puts off the centre),
// the box drawn there with real mouse events, the job run by the real library, and the windows'
// pictures grabbed as they stand. The marking is checked against the phantom's own air column.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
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
#include "viewer/airway/AirwayFrame.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/app/tests/AirwayBoxDrawing.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/panels/HistogramWnd.h"
#include "viewer/shell/ST_SplitterWnd.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/xyz/XYZView.h"

namespace airway_on_screen {

namespace fs = std::filesystem;
using apptest::PumpFor;
using apptest::Shown;
using apptest::FindWindowOf;
using apptest::PumpUntil;
using apptest::StartedViewer;
using airwaybox::ClickBox;
using airwaybox::ClientOf;

// A marking pixel: the blend of a marking colour over the dark air, coloured and not bright (the
// cursor lines, the box and the ruler figures are saturated or bright; the grey image has no hue).
bool IsMarked(QRgb p) {
  const int hi = std::max({qRed(p), qGreen(p), qBlue(p)}), lo = std::min({qRed(p), qGreen(p), qBlue(p)});
  return hi - lo >= 12 && hi < 170;
}

// Pixels along the left and bottom edges where the rulers are drawn.
constexpr int kRulerBand = 36;

// What one window shows of the marking: the marked pixels of its image, those inside the box, the
// column's pixels inside the box and how many of them are marked.
struct MarkingCount {
  int marked = 0, markedInBox = 0, column = 0, columnMarked = 0, columnDark = 0;
  double farthest = 0;  // mm beyond the box of the farthest marked pixel
};

std::ostream& operator<<(std::ostream& os, const MarkingCount& c) {
  return os << "marked " << c.marked << " (in the box " << c.markedInBox << "), column " << c.column << " (marked "
            << c.columnMarked << ", dark " << c.columnDark << "), farthest out " << c.farthest << " mm";
}

class AirwayOnScreen : public apptest::ProgramTest {
 protected:
  AirwayOnScreen() : ProgramTest("airwayonscreen") {}
  void SetUp() override {
    UseFolder({.pTask = &m_options, .bSystemLog = true});
  }
  // The program started with its window at 1600 x 1000; its tab view, null when it did not start.
  CMainTabView* StartAtFullSize() {
    if (!Start()) return nullptr;
    Frame().GetWidget()->resize(1600, 1000);
    PumpFor(std::chrono::milliseconds(300));
    return View<CMainTabView>();
  }
  static bool HasImageOf(CPosBitmapWnd* pWnd) { return pWnd && pWnd->HasImage(); }

  // A box open on the airway tab's X window: the window, its picture before the box, the column's
  // axis the box is drawn round and the box's second corner.
  struct OpenBox {
    CPosBitmapWnd* pX = nullptr;
    QImage plain;
    C3DVectorD axis;
    CPoint end;
  };
  // The program started at full size, the XYZ tab's X slice alone dragged onto the column (the Y
  // line stays clear of the box), Tools > Draw Airway, and the box opened round the column on the
  // airway tab's X window with two clicks, not yet ended.
  void StartWithTheBoxOpen(OpenBox& box) {
    CMainTabView* pTabs = StartAtFullSize();
    ASSERT_NE(pTabs, nullptr);
    box.axis = airwaybox::ColumnAxis(m_options, 32.0);
    const C3DVectorD& axis = box.axis;
    CPosBitmapWnd*& pX = box.pX;
    CXYZView* pXYZ = FindWindowOf<CXYZView>();
    ASSERT_NE(pXYZ, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return HasImageOf(pXYZ->m_pWndZ) && HasImageOf(pXYZ->m_pWndX); }));
    PumpFor(std::chrono::milliseconds(300));
    airwaybox::DragLineTo(*pXYZ->m_pWndZ, true, ClientOf(*pXYZ->m_pWndZ, axis).x);
    ASSERT_TRUE(PumpUntil([&] { return std::abs(pXYZ->m_pWndX->m_slicePlane.GetCenterMM().x - axis.x) < 1.0; },
                          std::chrono::seconds(20)));
    PumpFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(RunCommand(CMainTabView::ID_DRAW_AIRWAY)) << "Tools > Draw Airway";
    if (pTabs->GetCurrentLayout() != CMainTabView::LAYOUT_AIRWAY) pTabs->ShowLayout(CMainTabView::LAYOUT_AIRWAY);
    auto* pFrame = FindWindowOf<CAirwayFrame>();
    ASSERT_NE(pFrame, nullptr);
    pX = pFrame->m_pRightXView->m_pWndX;
    ASSERT_TRUE(PumpUntil([&] {
      return HasImageOf(pX) && pX->m_slicePlane.bHighResolution &&
             std::abs(pX->m_slicePlane.GetCenterMM().x - axis.x) < 1.0;
    }));
    PumpFor(std::chrono::milliseconds(300));

    // The box: 16 mm either side of the column's axis along the slice, 15 to 50 mm above the floor;
    // opened with two clicks, not yet ended.
    ASSERT_EQ(Doc().GetToolMode(), 22);
    const C3DVectorD fore = Doc().GetAttitude(7).v3dfore;
    const CPoint start = ClientOf(*pX, C3DVectorD(axis.x, axis.y, 15) - fore * 16);
    box.end = ClientOf(*pX, C3DVectorD(axis.x, axis.y, 50) + fore * 16);
    const CPoint& end = box.end;
    QWidget* pWidget = pX->GetWidget();
    box.plain = Shown(*pX);
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(start.x, start.y));
    for (int k = 1; k <= 8; ++k) {
      const QPoint p(start.x + (end.x - start.x) * k / 8, start.y + (end.y - start.y) * k / 8);
      QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(pWidget->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                       Qt::NoModifier);
      QCoreApplication::sendEvent(pWidget, &move);
      QCoreApplication::processEvents();
    }
    QTest::mouseClick(pWidget, Qt::LeftButton, {}, QPoint(end.x, end.y));
    PumpFor(std::chrono::milliseconds(500));
  }

  // The marking a window shows against the box (in the volume: mm from the first voxel, along the
  // airway attitude's right, fore and up about the volume centre) and the phantom's air column.
  MarkingCount Count(const CPosBitmapWnd& wnd, const QImage& shown) {
    MarkingCount c;
    const CRect r = wnd.GetImageRect();
    const CRect image(std::max<int>(r.left, 0), std::max<int>(r.top, 0), std::min<int>(r.right, shown.width()),
                      std::min<int>(r.bottom, shown.height()));
    const C3DVectorD centre = airwaybox::VolumeCentre(m_options);
    const demo::CDentalPhantom phantom(m_options);
    const double s = m_options.voxel;
    // The cursor lines (with their smoothed edges) and the rulers along the left and bottom edges
    // are drawn in colour over the image: they are left out.
    const CPoint lines = wnd.GetCursorClientPoint();
    for (int y = image.top + 2; y < std::min<int>(image.bottom, shown.height() - kRulerBand); ++y)
      for (int x = std::max<int>(image.left, kRulerBand); x < image.right - 2; ++x) {
        if (std::abs(x - lines.x) <= 3 || std::abs(y - lines.y) <= 3) continue;
        const C3DVectorD v = const_cast<CPosBitmapWnd&>(wnd).ClientToVolume(CPoint(x, y));
        const C3DVectorD q = v - centre;
        const double a = q.Dot(m_right), b = q.Dot(m_fore), h = q.Dot(m_up);
        const bool bInBox = a >= m_box[0] && a <= m_box[1] && b >= m_box[2] && b <= m_box[3] && h >= m_box[4] &&
                            h <= m_box[5];
        const QRgb p = shown.pixel(x, y);
        const bool bMarked = IsMarked(p);
        c.marked += bMarked;
        c.markedInBox += bMarked && bInBox;
        if (bMarked && !bInBox) {
          const double out = std::max({m_box[0] - a, a - m_box[1], m_box[2] - b, b - m_box[3], m_box[4] - h, h - m_box[5]});
          c.farthest = std::max(c.farthest, out);
        }
        // The column's inside, a voxel in from its wall.
        const C3DVectorD f = airwaybox::PhantomPoint(m_options, v);
        if (!bInBox || f.z < 0 || f.z > m_options.nz * m_options.voxel) continue;
        bool bColumn = true;
        for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {s, 0.0}, {-s, 0.0}, {0.0, s}, {0.0, -s}})
          bColumn = bColumn && phantom.Hu(f.x + dx, f.y + dy, f.z) <= demo::hu::kAir && std::hypot(f.x, f.y - 36) < 20;
        if (!bColumn) continue;
        ++c.column;
        c.columnMarked += bMarked;
        c.columnDark += bMarked || std::max({qRed(p), qGreen(p), qBlue(p)}) < 60;
      }
    return c;
  }

  // The column's air inside the box by numpy, in mm3, read from the task's volume file: samples
  // below the midpoint of air and tissue within 20 mm of the column's axis.
  double ReferenceColumnVolume() {
    const fs::path script = m_dir / "column_air.py";
    const auto n = [](double d) { return plat::FormatDouble("%.9g", d); };
    const auto v = [&](const C3DVectorD& d) { return "[" + n(d.x) + ", " + n(d.y) + ", " + n(d.z) + "]"; };
    std::ofstream(script)
        << "import numpy as np\n"
        << "nx, ny, nz, s, turn = " << m_options.nx << ", " << m_options.ny << ", " << m_options.nz << ", "
        << n(m_options.voxel) << ", " << n(airwaybox::kTurn)
        << "\n"
        << "data = open(" << orvtest::Quote(m_dir / "task" / "CT_0.vol") << ", 'rb').read()\n"
        << "a = np.frombuffer(data, dtype='<i2', count=nx * ny * nz, offset=len(data) - 2 * nx * ny * nz)\n"
        << "a = a.reshape(ny, nx, nz)\n"  // y planes, x rows, z fastest
        << "y, x, z = np.meshgrid((np.arange(ny) - ny // 2) * s, (np.arange(nx) - nx // 2) * s, np.arange(nz) * s,"
           " indexing='ij')\n"
        << "qx, qy, qz = x * np.cos(turn) - y * np.sin(turn), x * np.sin(turn) + y * np.cos(turn), z - nz * s / 2\n"
        << "box = [" << n(m_box[0]) << ", " << n(m_box[1]) << ", " << n(m_box[2]) << ", " << n(m_box[3]) << ", "
        << n(m_box[4]) << ", " << n(m_box[5]) << "]\n"
        << "def along(d): return qx * d[0] + qy * d[1] + qz * d[2]\n"
        << "r, f, u = along(" << v(m_right) << "), along(" << v(m_fore) << "), along(" << v(m_up) << ")\n"
        << "inside = (r >= box[0]) & (r <= box[1]) & (f >= box[2]) & (f <= box[3]) & (u >= box[4]) & (u <= box[5])\n"
        << "air = a < (2 * " << n(demo::hu::kAir) << " + 2 * " << n(demo::hu::kSoftTissue) << ") / 2\n"
        << "column = np.hypot(x, y - 36) < 20\n"
        << "print(np.count_nonzero(inside & air & column) * s ** 3)\n";
    std::string out;
    EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(script), &out), 0) << out;
    return plat::ParseDouble(out.c_str());
  }

  const demo::PhantomOptions m_options = airwaybox::AirwayTask();
  // The box the program sent: right, fore and up extents (mm about the volume centre) and the axes.
  double m_box[6] = {0, 0, 0, 0, 0, 0};
  C3DVectorD m_right, m_fore, m_up;
};

// The box drawn on the X slice through the air column (off the centre of the volume: the phantom's
// midline runs turned): the marking the Z and X windows show afterwards lies in the box and on the
// column, and so does the marking of the XYZ tab's three slices.
TEST_F(AirwayOnScreen, TheMarkingCoversTheColumnInsideTheDrawnBox) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  CMainTabView* pTabs = StartAtFullSize();
  ASSERT_NE(pTabs, nullptr);
  ASSERT_TRUE(Doc().IsVolumeAirwayReady()) << "the task is large enough, its densities in HU";
  // The column's axis at the box's middle height, where the volume shows it.
  const C3DVectorD axis = airwaybox::ColumnAxis(m_options, 32.0);

  // The XYZ tab's X and Y slices dragged onto the column, then Tools > Draw Airway.
  CXYZView* pXYZ = FindWindowOf<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  const std::string placed = airwaybox::PlaceSlicesOn(*pXYZ, axis);
  ASSERT_TRUE(placed.empty()) << placed;
  ASSERT_TRUE(RunCommand(CMainTabView::ID_DRAW_AIRWAY)) << "Tools > Draw Airway";
  if (pTabs->GetCurrentLayout() != CMainTabView::LAYOUT_AIRWAY) pTabs->ShowLayout(CMainTabView::LAYOUT_AIRWAY);
  ASSERT_EQ(pTabs->GetCurrentLayout(), CMainTabView::LAYOUT_AIRWAY);
  auto* pFrame = FindWindowOf<CAirwayFrame>();
  ASSERT_NE(pFrame, nullptr);
  CPosBitmapWnd* pZ = pFrame->m_pZView->m_pWndZ;
  CPosBitmapWnd* pX = pFrame->m_pRightXView->m_pWndX;
  ASSERT_TRUE(PumpUntil([&] {
    return HasImageOf(pZ) && HasImageOf(pX) && pX->m_slicePlane.bHighResolution &&
           std::abs(pX->m_slicePlane.GetCenterMM().x - axis.x) < 1.0;
  })) << "the airway tab's X slice at " << pX->m_slicePlane.GetCenterMM().x;
  PumpFor(std::chrono::milliseconds(300));
  Save(Shown(*pX), "airway_x_before.png");

  // The box around the column on the X slice: 16 mm either side of its axis along the slice, from
  // 15 to 50 mm above the volume's floor.
  ASSERT_EQ(Doc().GetToolMode(), 22);
  const C3DVectorD fore = Doc().GetAttitude(7).v3dfore;
  const CPoint start = ClientOf(*pX, C3DVectorD(axis.x, axis.y, 15) - fore * 16);
  const CPoint end = ClientOf(*pX, C3DVectorD(axis.x, axis.y, 50) + fore * 16);
  ClickBox(*pX, start, end);
  const CSellanDoc::AirwayMarkingRecord* pRecord = Doc().GetAirwayMarkingRecord();
  ASSERT_NE(pRecord, nullptr) << "no marking was asked for";
  ASSERT_TRUE(PumpUntil([&] { return !Doc().IsAirwayMarkingPending(); }, std::chrono::minutes(2)));
  for (const auto& box : m_pVoxa->boxes.Boxes()) ADD_FAILURE() << "message: " << plat::ToUtf8(box.text);
  ASSERT_TRUE(PumpUntil([&] { return pFrame->GetPaneLayout() == 2; }, std::chrono::seconds(20)));
  ASSERT_GT(Doc().m_fAirwayVolume, 0.0f);
  const auto& points = pRecord->vecv3ddmmAirwayBoundingPoints;
  m_box[0] = points[0].x, m_box[1] = points[1].x, m_box[2] = points[2].y, m_box[3] = points[3].y;
  m_box[4] = points[4].z, m_box[5] = points[5].z;
  m_right = pRecord->attitude.v3dright, m_fore = pRecord->attitude.v3dfore, m_up = pRecord->attitude.v3dup;
  // Across the slice the box is centred on the slice it was drawn on.
  EXPECT_NEAR((m_box[0] + m_box[1]) / 2, axis.x - airwaybox::VolumeCentre(m_options).x, 1.0);
  // The volume the label shows against numpy's count of the column's air in the box.
  const double dReference = ReferenceColumnVolume();
  ASSERT_GT(dReference, 0.0);
  EXPECT_NEAR(Doc().m_fAirwayVolume, dReference, 0.15 * dReference);

  CPosBitmapWnd* pLeftX = pFrame->m_pLeftXView->m_pWndX;
  ASSERT_TRUE(PumpUntil([&] { return HasImageOf(pLeftX) && pLeftX->m_slicePlane.bHighResolution; }));
  PumpFor(std::chrono::milliseconds(800));
  struct Shot {
    const char* name;
    CPosBitmapWnd* pWnd;
  };
  const auto check = [&](const Shot& shot) {
    SCOPED_TRACE(shot.name);
    const QImage shown = Shown(*shot.pWnd);
    Save(shown, (std::string(shot.name) + ".png").c_str());
    const MarkingCount c = Count(*shot.pWnd, shown);
    // The test's own geometry: the column it finds is the dark air the window shows.
    ASSERT_GT(c.column, 200) << c;
    EXPECT_GT(c.columnDark, c.column * 9 / 10) << c;
    EXPECT_GT(c.columnMarked, c.column / 2) << c;
    EXPECT_LT(c.marked - c.markedInBox, c.marked / 20 + 1) << c;
  };
  // The views made their windows again with the result layout.
  CPosBitmapWnd* pResultZ = pFrame->m_pZView->m_pWndZ;
  ASSERT_TRUE(PumpUntil([&] { return HasImageOf(pResultZ) && pResultZ->m_slicePlane.bHighResolution; }));
  PumpFor(std::chrono::milliseconds(500));
  for (const Shot& shot : {Shot{"airway_z", pResultZ}, Shot{"airway_x", pLeftX}}) check(shot);

  // The XYZ tab afterwards: its slices take the airway's place and show the same marking.
  pTabs->ShowLayout(CMainTabView::LAYOUT_XYZ);
  ASSERT_TRUE(PumpUntil([&] {
    return HasImageOf(pXYZ->m_pWndZ) && HasImageOf(pXYZ->m_pWndY) && HasImageOf(pXYZ->m_pWndX) &&
           pXYZ->m_pWndZ->m_slicePlane.bHighResolution && pXYZ->m_pWndY->m_slicePlane.bHighResolution &&
           pXYZ->m_pWndX->m_slicePlane.bHighResolution;
  }));
  PumpFor(std::chrono::milliseconds(800));
  for (const Shot& shot : {Shot{"xyz_z", pXYZ->m_pWndZ}, Shot{"xyz_y", pXYZ->m_pWndY}, Shot{"xyz_x", pXYZ->m_pWndX}})
    check(shot);
}

// ---- X reversal with the box drawn ----

// The pixels of one colour a window shows inside its image, and their bounds.
struct ColourPixels {
  std::vector<QPoint> points;
  QRect bounds;
};

template <class Match>
ColourPixels PixelsWhere(const QImage& shown, const CRect& image, Match match) {
  ColourPixels c;
  for (int y = std::max<int>(image.top, 0); y < std::min<int>(image.bottom, shown.height()); ++y)
    for (int x = std::max<int>(image.left, 0); x < std::min<int>(image.right, shown.width()); ++x)
      if (match(shown.pixel(x, y))) {
        c.points.emplace_back(x, y);
        c.bounds |= QRect(x, y, 1, 1);
      }
  return c;
}

// The share of two pixel sets that coincide (intersection over union).
double Overlap(const std::vector<QPoint>& a, const std::vector<QPoint>& b) {
  const auto key = [](const QPoint& p) { return (static_cast<long long>(p.y()) << 32) | static_cast<unsigned>(p.x()); };
  std::vector<long long> ka, kb, both;
  for (const QPoint& p : a) ka.push_back(key(p));
  for (const QPoint& p : b) kb.push_back(key(p));
  std::sort(ka.begin(), ka.end());
  std::sort(kb.begin(), kb.end());
  std::set_intersection(ka.begin(), ka.end(), kb.begin(), kb.end(), std::back_inserter(both));
  const std::size_t all = ka.size() + kb.size() - both.size();
  return all == 0 ? 0.0 : static_cast<double>(both.size()) / static_cast<double>(all);
}

// The box drawn round the air column on the airway X slice (off the slice's centre), then X Rev.
// clicked in the Tools pane while the box is still open: the slice, the box and the head figure
// mirror together, the box frames the same anatomy, and the double click that ends the box there
// marks the column it was drawn round.
TEST_F(AirwayOnScreen, XReversalMirrorsTheDrawnBoxAndTheHeadFigureWithTheSlice) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  OpenBox opened;
  ASSERT_NO_FATAL_FAILURE(StartWithTheBoxOpen(opened));
  const auto& [pX, plain, axis, end] = opened;
  QWidget* pWidget = pX->GetWidget();
  const CRect image = pX->GetImageRect();
  const QImage before = Shown(*pX);
  Save(before, "xrev_before.png");

  // X Rev. as the user clicks it.
  CXYZLayoutView* pPanel = FindWindowOf<CXYZLayoutView>();
  ASSERT_NE(pPanel, nullptr);
  ASSERT_TRUE(pPanel->m_btnXRev.IsWindowEnabled());
  QTest::mouseClick(pPanel->m_btnXRev.GetButton(), Qt::LeftButton);
  ASSERT_TRUE(PumpUntil([&] { return pX->m_slicePlane.bReverseHorizontal && pX->m_slicePlane.bHighResolution; },
                        std::chrono::seconds(20)));
  PumpFor(std::chrono::milliseconds(800));
  ASSERT_EQ(pX->GetImageRect(), image);
  const QImage after = Shown(*pX);
  Save(after, "xrev_after.png");
  // Column x of the image mirrors to this one.
  const auto mirror = [&](int x) { return image.left + image.right - 1 - x; };

  // The box's yellow mirrors with the slice: its columns through the mirror, its rows kept.
  const COLORREF box = dynamic_cast<const CAnnotationBase*>(Doc().FindToolTemplate(L"CAnnotationRectangle"))
                           ->GetLineColor();
  const auto isBox = [&](QRgb p) {
    return std::abs(qRed(p) - int(GetRValue(box))) <= 24 && std::abs(qGreen(p) - int(GetGValue(box))) <= 24 &&
           std::abs(qBlue(p) - int(GetBValue(box))) <= 24;
  };
  // The zoom field's frame, drawn in the same yellow about the centre, is left out where the plain
  // slice shows it.
  const auto nearFrame = [&](int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (QRect(0, 0, plain.width(), plain.height()).contains(x + dx, y + dy) && isBox(plain.pixel(x + dx, y + dy)))
          return true;
    return false;
  };
  const auto boxPixels = [&](const QImage& shown) {
    ColourPixels c;
    for (const QPoint& p : PixelsWhere(shown, image, isBox).points)
      if (!nearFrame(p.x(), p.y())) c.points.push_back(p), c.bounds |= QRect(p, QSize(1, 1));
    return c;
  };
  const ColourPixels boxBefore = boxPixels(before), boxAfter = boxPixels(after);
  ASSERT_GT(boxBefore.points.size(), 200u) << "the box is drawn";
  ASSERT_GT(boxAfter.points.size(), 200u) << "the box is still drawn";
  const QRect b = boxBefore.bounds, a = boxAfter.bounds;
  ASSERT_GT(std::abs((b.left() + b.right()) / 2 - (image.left + image.right) / 2), 40) << "the box is off the centre";
  EXPECT_NEAR(a.left(), mirror(b.right()), 2) << "box columns " << b.left() << "-" << b.right() << " before, "
                                              << a.left() << "-" << a.right() << " after";
  EXPECT_NEAR(a.right(), mirror(b.left()), 2);
  EXPECT_NEAR(a.top(), b.top(), 1);
  EXPECT_NEAR(a.bottom(), b.bottom(), 1);

  // The slice inside the box: the same anatomy, mirrored inside the box; where the box stood
  // before, the slice shows other anatomy now.
  const auto grey = [](QRgb c) {
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) < 8;
  };
  double diff = 0, diffInPlace = 0;
  long long n = 0, nInPlace = 0;
  for (int y = b.top() + 4; y <= b.bottom() - 4; ++y)
    for (int x = b.left() + 4; x <= b.right() - 4; ++x) {
      // Grey slice pixels only: the cursor lines, the box and the head figure are coloured.
      const QRgb p = before.pixel(x, y), q = after.pixel(a.right() - (x - b.left()), y), r = after.pixel(x, y);
      if (!grey(p)) continue;
      if (grey(q)) diff += std::abs(qGray(p) - qGray(q)), ++n;
      if (grey(r)) diffInPlace += std::abs(qGray(p) - qGray(r)), ++nInPlace;
    }
  ASSERT_GT(n, 2000);
  ASSERT_GT(nInPlace, 2000);
  EXPECT_LT(diff / n, 6.0) << "mean grey difference of the slice inside the box, " << n << " pixels";
  EXPECT_GT(diffInPlace / nInPlace, 10.0) << "mean grey difference where the box stood";

  // The head figure turns with the slice: in its corner (bottom left, clear of the rulers and of
  // the jaw, over black) it takes its mirrored form where it stood.
  const CRect corner(image.left + kRulerBand, image.top + image.Height() * 6 / 10, image.left + image.Width() / 4,
                     image.bottom - kRulerBand);
  const auto isHead = [&](QRgb p) { return !isBox(p) && std::max({qRed(p), qGreen(p), qBlue(p)}) >= 40; };
  const ColourPixels headBefore = PixelsWhere(before, corner, isHead), headAfter = PixelsWhere(after, corner, isHead);
  ASSERT_GT(headBefore.points.size(), 100u) << "the head figure is drawn";
  ASSERT_GT(headAfter.points.size(), 100u);
  const int c2 = headBefore.bounds.left() + headBefore.bounds.right();
  std::vector<QPoint> mirrored;
  for (const QPoint& p : headBefore.points) mirrored.emplace_back(c2 - p.x(), p.y());
  const double dMirrored = Overlap(headAfter.points, mirrored), dKept = Overlap(headAfter.points, headBefore.points);
  EXPECT_GT(dMirrored, 0.8) << "the figure after against its mirror before (kept: " << dKept << ")";
  EXPECT_GT(dMirrored, dKept + 0.1) << "kept " << dKept;

  // Ended where the box's corner now shows: the job marks the column the box was drawn round.
  QTest::mouseDClick(pWidget, Qt::LeftButton, {}, QPoint(mirror(end.x), end.y));
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, QPoint(mirror(end.x), end.y));
  const CSellanDoc::AirwayMarkingRecord* pRecord = Doc().GetAirwayMarkingRecord();
  ASSERT_NE(pRecord, nullptr) << "no marking was asked for";
  ASSERT_TRUE(PumpUntil([&] { return !Doc().IsAirwayMarkingPending(); }, std::chrono::minutes(2)));
  for (const auto& shown : m_pVoxa->boxes.Boxes()) ADD_FAILURE() << "message: " << plat::ToUtf8(shown.text);
  const auto& points = pRecord->vecv3ddmmAirwayBoundingPoints;
  m_box[0] = points[0].x, m_box[1] = points[1].x, m_box[2] = points[2].y, m_box[3] = points[3].y;
  m_box[4] = points[4].z, m_box[5] = points[5].z;
  m_right = pRecord->attitude.v3dright, m_fore = pRecord->attitude.v3dfore, m_up = pRecord->attitude.v3dup;
  const C3DVectorD centre = airwaybox::VolumeCentre(m_options);
  const double along = (axis - centre).Dot(m_fore);
  EXPECT_NEAR(m_box[2], along - 16, 1.0);
  EXPECT_NEAR(m_box[3], along + 16, 1.0);
  const double dReference = ReferenceColumnVolume();
  ASSERT_GT(dReference, 0.0);
  EXPECT_NEAR(Doc().m_fAirwayVolume, dReference, 0.15 * dReference);
}

// Esc, as the user presses it with the box still open: the key reaches the X window, which kept
// the focus its clicks gave it; the box goes from the screen with the airway tool, and what stays
// is the slice as it was before the box.
TEST_F(AirwayOnScreen, EscInTheXWindowDropsTheOpenBox) {
  OpenBox opened;
  ASSERT_NO_FATAL_FAILURE(StartWithTheBoxOpen(opened));
  const auto& [pX, plain, axis, end] = opened;
  // The box's pixels: where the window with the open box differs from the slice before it.
  const QImage open = Shown(*pX);
  Save(open, "airway_esc_open.png");
  const CRect image = pX->GetImageRect();
  std::vector<QPoint> box;
  for (int y = std::max<int>(image.top, 0); y < std::min<int>(image.bottom, open.height()); ++y)
    for (int x = std::max<int>(image.left, 0); x < std::min<int>(image.right, open.width()); ++x)
      if (open.pixel(x, y) != plain.pixel(x, y)) box.emplace_back(x, y);
  ASSERT_GT(box.size(), 200u) << "the open box is drawn";
  ASSERT_EQ(QApplication::focusWidget(), pX->GetWidget()) << "the X window has the focus";

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  PumpFor(std::chrono::milliseconds(500));
  EXPECT_EQ(pX->m_pEditObject, nullptr);
  EXPECT_NE(Doc().GetToolMode(), 22) << "the airway tool is left";
  // Where the box was, the window shows the slice again (the cursor lines the next tool shows cross
  // it in a few pixels).
  const QImage dropped = Shown(*pX);
  Save(dropped, "airway_esc.png");
  const auto still = std::count_if(box.begin(), box.end(), [&](QPoint p) { return dropped.pixel(p) == open.pixel(p); });
  EXPECT_LT(still, static_cast<long>(box.size() / 10)) << still << " of the box's " << box.size() << " pixels still drawn";
}

// A drag of the user's: pressed at one point of the window, moved in steps to another, released.
void Drag(QWidget* pWidget, QPoint from, QPoint to) {
  QTest::mouseMove(pWidget, from);
  QTest::mousePress(pWidget, Qt::LeftButton, {}, from);
  for (int k = 1; k <= 8; ++k) {
    const QPoint p = from + (to - from) * k / 8;
    QMouseEvent move(QEvent::MouseMove, QPointF(p), QPointF(pWidget->mapToGlobal(p)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(pWidget, &move);
    QCoreApplication::processEvents();
  }
  QTest::mouseRelease(pWidget, Qt::LeftButton, {}, to);
  PumpFor(std::chrono::milliseconds(200));
}

// The box open on the airway X window keeps the cursor for itself only: a drag of the airway
// frame's splitter and of the grey histogram's window, both reaching points outside the X
// window's image, go where the user drags them.
TEST_F(AirwayOnScreen, WithTheBoxOpenDragsElsewhereReachPointsOutsideTheXImage) {
  OpenBox opened;
  ASSERT_NO_FATAL_FAILURE(StartWithTheBoxOpen(opened));
  CPosBitmapWnd* pX = opened.pX;
  ASSERT_NE(pX->m_pEditObject, nullptr) << "the box is open";
  const CRect image = pX->GetImageRect();
  const QRect xImage(pX->GetWidget()->mapToGlobal(QPoint(image.left, image.top)), QSize(image.Width(), image.Height()));
  const auto outside = [&](QWidget* pWidget, QPoint p) { return !xImage.contains(pWidget->mapToGlobal(p)); };

  // The frame's splitter between the left views and the X view, dragged 120 pixels to the left.
  auto* pFrame = FindWindowOf<CAirwayFrame>();
  ASSERT_NE(pFrame, nullptr);
  ST_SplitterWnd& splitter = *pFrame->m_pSplitterMain;
  int cx = 0, cxMin = 0;
  splitter.GetColumnInfo(0, cx, cxMin);
  QWidget* pSplitter = splitter.GetWidget();
  const QPoint gap(cx + ST_SplitterWnd::kSplitterGap / 2, pSplitter->height() / 2);
  const QPoint left = gap - QPoint(120, 0);
  ASSERT_TRUE(outside(pSplitter, left));
  Drag(pSplitter, gap, left);
  int moved = 0;
  splitter.GetColumnInfo(0, moved, cxMin);
  EXPECT_NEAR(moved, cx - 120, 2) << "the splitter's column was " << cx << " pixels wide";

  // The grey histogram's window pivot, dragged 40 pixels to the left.
  CHistogramWnd* pHistogram = nullptr;
  for (QWidget* pWidget : QApplication::allWidgets())
    if (auto* p = dynamic_cast<CHistogramWnd*>(CWnd::FromWidget(pWidget));
        p && p->m_iEditMode == CHistogramWnd::kEditDensity && pWidget->isVisible())
      pHistogram = p;
  ASSERT_NE(pHistogram, nullptr);
  QWidget* pGrey = pHistogram->GetWidget();
  QPoint pivot(-1, -1);
  for (int y = 0; y < pGrey->height() && pivot.x() < 0; ++y)
    for (int x = 0; x < pGrey->width() && pivot.x() < 0; ++x)
      if (pHistogram->HitTestDensity(pHistogram->ClientToLogical(CPoint(x, y))) == CHistogramWnd::kHitPivot)
        pivot = QPoint(x + 2, y + 2);
  ASSERT_GE(pivot.x(), 40) << "the window's pivot is not in sight";
  CImageFilters* pChain = Doc().m_imageFilterCollection.GetCurrent();
  ASSERT_NE(pChain, nullptr);
  const int levelBefore = pChain->m_densityConversion.GetWindowLevelUnlimited();
  const QPoint to = pivot - QPoint(40, 0);
  ASSERT_TRUE(outside(pGrey, to));
  Drag(pGrey, pivot, to);
  const int expected = levelBefore + pHistogram->ClientToLogical(CPoint(to.x(), to.y())).x -
                       pHistogram->ClientToLogical(CPoint(pivot.x(), pivot.y())).x;
  // The level follows the pivot to the left (held in the X image it would jump far to the right).
  EXPECT_NEAR(pChain->m_densityConversion.GetWindowLevelUnlimited(), expected, std::abs(expected - levelBefore) / 2)
      << "the level was " << levelBefore;
}

}  // namespace airway_on_screen
