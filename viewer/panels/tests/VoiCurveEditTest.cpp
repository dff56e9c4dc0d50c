/*
 * Drives the histogram window's editing of opacity curves and checks the resulting curve, document
 * notifications, cursor and mouse capture. Two tests build a hit record by hand and call
 * BeginVOIDrag and then the drag method of one shape; three others send mouse or wheel input to
 * the widget, so picking and the end of a drag are exercised too. Select puts a single curve into
 * the document before each scenario, and Voi reads that entry back after the edit. The last test
 * leaves the window out and compares the list's HitTest with the answers of a Python script.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <array>
#include <cstring>
#include <filesystem>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/ui/widgets/Cursor.h"
#include "viewer/panels/HistogramWnd.h"
#include "viewer/panels/tests/HistogramTestSupport.h"
#include "viewer/windows/ResourceCursors.h"

namespace fs = std::filesystem;
using namespace histtest;

namespace {

CVOI2 Curve(int type, int L, int W, float S, float op, int lo = 0, int hi = 7999) {
  CVOI2 voi;
  voi.iOpacityCurveType = type;
  voi.iWindowLevel = L;
  voi.iWindowWidth = W;
  voi.fWindowSharpness = S;
  voi.fOpacity = op;
  voi.iCtValueMin = lo;
  voi.iCtValueMax = hi;
  return voi;
}

class VoiCurveFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    LoadRandomHistogram(7);
    host.Create(nullptr, RECT{0, 0, 900, 400});
    wnd.AttachDocument(&doc);
    wnd.m_iEditMode = CHistogramWnd::kEditVOI;
    ASSERT_TRUE(wnd.Create(&host, RECT{0, 0, 100, 100}, 1067));
    // The scroll bar can be asked for its height only once the window exists, hence the second
    // sizing. Adding that height leaves 200 rows for the plot, and 800 columns over a page of 8000
    // make a pixel 10 levels wide; At relies on both numbers.
    const int bar = wnd.GetScrollBarWidget()->sizeHint().height();
    wnd.MoveWindow(RECT{0, 0, 800, 200 + bar});
  }
  void TearDown() override {
    // The child goes before its host. The histogram is reached through a free function rather than
    // a fixture member, so it is reset here to keep it out of the next test.
    wnd.DestroyWindow();
    host.DestroyWindow();
    VolumeHistogram().Reset();
  }
  // Clearing first keeps the curve at index 0, which BeginVOIDrag is given and Voi reads. Only the
  // list is replaced; the calls recorded by the document are left alone.
  void Select(const CVOI2& voi) {
    doc.vois.Clear();
    doc.vois.Add(voi);
    doc.vois.SetSelectedIndex(0);
  }
  CVOI2& Voi() { return doc.vois[0]; }
  // A pixel of a level and an opacity (page 8000 over 800 columns, opacity 1 at row 200 - 190).
  static QPoint At(int level, double opacity) { return QPoint(level / 10, 200 - static_cast<int>(opacity * 190)); }
  std::uintptr_t Cursor() const { return GetCursorId(GetCursor()); }
  QWidget* W() { return wnd.GetWidget(); }

  CRecordingWnd host;
  CFakeHistogramDocument doc;
  CHistogramWnd wnd;
};

}  // namespace

TEST_F(VoiCurveFixture, TrapezoidOutlineAndPointDrags) {
  Select(Curve(CVOI2::Trapezoid, 1000, 400, 0.5f, 0.8f));
  const std::vector<CVOIPointF> outline = Voi().GetOpacityCurveOutline();
  // The feet lie at L ± W/2, so 1000 ± 200 gives 800 and 1200. The plateau is W * S = 200 wide and
  // centred on L, from 900 to 1100. The first and last points close the outline at the ends of the
  // CT range.
  const float expected[6][2] = {{0, 0}, {800, 0}, {900, 0.8f}, {1100, 0.8f}, {1200, 0}, {7999, 0}};
  ASSERT_EQ(outline.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(outline[i].x, expected[i][0]) << i;
    EXPECT_EQ(outline[i].y, expected[i][1]) << i;
  }
  struct Case {
    int point;
    short to;
    int L, W;
    float S;
  };
  // Points count from 1, so point 3 is outline[2], the left end of the plateau. Edits are
  // symmetric about L, which stays put: moving point 3 to 950 leaves a plateau of 100 and S =
  // 100/400. Moving a foot keeps the plateau instead: point 5 stops at 1101, so W = 2 * 101 = 202
  // and S = 200/202.
  const Case cases[] = {
      {3, 700, 1000, 400, 0.995f},  // stops at 801
      {3, 950, 1000, 400, 0.25f},
      {5, 1100, 1000, 202, 200.0f / 202.0f},  // stops at 1101
      {2, 850, 1000, 300, 200.0f / 300.0f},
      {4, 1050, 1000, 400, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    Select(Curve(CVOI2::Trapezoid, 1000, 400, 0.5f, 0.8f));
    wnd.BeginVOIDrag(0, CVOIHitRecord{c.point, 0, 0, CVOI2::Trapezoid}, 1000, 0.8);
    EXPECT_TRUE(wnd.DragTrapezoid(c.to, 0.8));
    EXPECT_EQ(Voi().iWindowLevel, c.L);
    EXPECT_EQ(Voi().iWindowWidth, c.W);
    EXPECT_FLOAT_EQ(Voi().fWindowSharpness, c.S);
  }
  // The same values again report no change.
  wnd.BeginVOIDrag(0, CVOIHitRecord{4, 0, 0, CVOI2::Trapezoid}, 1000, 0.8);
  // Depends on the last row of the table, which already left point 4 at 1050; reordering the rows
  // would turn this into a real change.
  EXPECT_FALSE(wnd.DragTrapezoid(1050, 0.8));
}

TEST_F(VoiCurveFixture, DragsOfTheOtherShapes) {
  struct Case {
    const char* name;
    CVOI2 voi;
    CVOIHitRecord hit;
    short ref, to;
    double y;
    int L, W;
    float op;
  };
  // The edge that is not dragged keeps its level. With L 2000 and W 500, a right up curve runs
  // from 2000 to 2500, so its foot at 2200 leaves W = 300; a left up curve starts at 1500, so its
  // end at 2300 gives W = 800. Shifts use the distance from ref: 2000 - 2100 lowers L by 100. The
  // baseline row differs, as L becomes the target 2500 itself. In the last row a point and a
  // segment are both set, and the point decides.
  const Case cases[] = {
      {"right up, left foot", Curve(0, 2000, 500, 0, 0.5f), {2, 0, 0, 0}, 2000, 2200, 0.1, 2200, 300, 0.5f},
      {"right up, top", Curve(0, 2000, 500, 0, 0.5f), {3, 0, 0, 0}, 2500, 2600, 0.7, 2000, 600, 0.7f},
      {"right up, shift", Curve(0, 2000, 500, 0, 0.5f), {0, 2, 1, 0}, 2100, 2000, 0.3, 1900, 500, 0.5f},
      {"left up, foot", Curve(1, 2000, 500, 0, 0.5f), {2, 0, 0, 1}, 1500, 1700, 0.1, 2000, 300, 0.5f},
      {"left up, right end", Curve(1, 2000, 500, 0, 0.5f), {4, 0, 0, 1}, 2000, 2300, 0.1, 2300, 800, 0.5f},
      {"right up fault, plateau", Curve(3, 2000, 500, 0, 0.5f), {0, 3, 1, 3}, 5000, 5000, 1.0, 2000, 500, 1.0f},
      {"right up fault, level clamped", Curve(3, 7990, 5, 0, 0.5f), {0, 0, 1, 3}, 7990, 8100, 0.5, 7999, 5, 0.5f},
      {"left up fault, plateau", Curve(4, 2000, 500, 0, 0.5f), {0, 1, 1, 4}, 500, 500, 0.9, 2000, 500, 0.9f},
      {"left up fault, baseline moves the foot", Curve(4, 2000, 500, 0, 0.5f), {0, 3, 0, 4}, 3000, 2500, 0.0, 2500,
       1000, 0.5f},
      {"end point never moves", Curve(4, 2000, 500, 0, 0.5f), {4, 3, 0, 4}, 7999, 7000, 0.0, 2000, 500, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(c.voi);
    wnd.BeginVOIDrag(0, c.hit, c.ref, 0.0);
    switch (c.voi.iOpacityCurveType) {
      case 0: wnd.DragRightUp(c.to, c.y); break;
      case 1: wnd.DragLeftUp(c.to, c.y); break;
      case 3: wnd.DragRightUpFault(c.to, c.y); break;
      case 4: wnd.DragLeftUpFault(c.to, c.y); break;
      default: break;
    }
    EXPECT_EQ(Voi().iWindowLevel, c.L);
    EXPECT_EQ(Voi().iWindowWidth, c.W);
    EXPECT_FLOAT_EQ(Voi().fOpacity, c.op);
  }
}

TEST_F(VoiCurveFixture, MouseDragsTheSelectedCurve) {
  // The plateau of a RIGHT_UP_FAULT dragged above the top of the scale: opacity 1.
  Select(Curve(CVOI2::RIGHT_UP_FAULT, 2000, 1000, 0, 0.5f));
  // Level 5000 is column 500, and opacity 0.5 is row 200 - 95 = 105, which lies on the plateau to
  // the right of the ramp.
  Press(W(), At(5000, 0.5));
  EXPECT_EQ(wnd.GetActiveVOIIndex(), 0);
  EXPECT_EQ(wnd.GetVOIHitRecord().iSegment, 3);
  EXPECT_EQ(Cursor(), IDC_HAND);
  // Row -40 would mean an opacity of 240/190, about 1.26, so the limit has to apply. The drag also
  // has to go on outside the window, which is why capture is checked after the release.
  DragTo(W(), QPoint(500, -40));
  EXPECT_FLOAT_EQ(Voi().fOpacity, 1.0f);
  ASSERT_EQ(doc.lutCalls.size(), 1u);
  EXPECT_EQ(doc.lutCalls[0], (std::pair<BOOL, BOOL>{FALSE, TRUE}));
  Release(W(), QPoint(500, -40));
  EXPECT_EQ(doc.hints, (std::vector<LPARAM>{0x88}));
  EXPECT_EQ(doc.modified, 1);
  EXPECT_EQ(wnd.GetActiveVOIIndex(), -1);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);

  // LEFT_UP_FAULT: the baseline right of the foot shows the control's own cursor but moves the foot.
  Select(Curve(CVOI2::LEFT_UP_FAULT, 2000, 500, 0, 0.5f));
  Hover(W(), At(4000, 0));
  EXPECT_EQ(Cursor(), static_cast<std::uintptr_t>(kCursorDraw));
  Press(W(), At(4000, 0));
  DragTo(W(), At(3000, 0));
  // The upper edge stays at 2000 - 500 = 1500, so a foot at 3000 makes the width 1500.
  EXPECT_EQ(Voi().iWindowLevel, 3000);
  EXPECT_EQ(Voi().iWindowWidth, 1500);
  Release(W(), At(3000, 0));

  // An end point shows the hand and stays.
  Hover(W(), At(0, 0.5));
  EXPECT_EQ(Cursor(), IDC_HAND);
  Press(W(), At(0, 0.5));
  // Both the level and the opacity of the target differ from the start, so a move in either
  // direction would show up in the checks below.
  DragTo(W(), At(600, 0.2));
  EXPECT_EQ(Voi().iWindowLevel, 3000);
  EXPECT_FLOAT_EQ(Voi().fOpacity, 0.5f);
  Release(W(), At(600, 0.2));

  // No selection: nothing is tested and no drag starts.
  doc.vois.SetSelectedIndex(-1);
  Press(W(), At(2000, 0.5));
  EXPECT_EQ(wnd.GetActiveVOIIndex(), -1);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  Release(W(), At(2000, 0.5));
}

TEST_F(VoiCurveFixture, EntryRemovedDuringADragEndsIt) {
  Select(Curve(CVOI2::RIGHT_UP_FAULT, 2000, 1000, 0, 0.5f));
  Press(W(), At(5000, 0.5));
  ASSERT_EQ(wnd.GetActiveVOIIndex(), 0);
  // The drag holds an index into the list, and emptying the list makes it stale. The next mouse
  // move has to notice this before using the entry: it drops the index and the capture and asks
  // for no table update.
  doc.vois.Clear();
  DragTo(W(), At(5200, 0.9));
  EXPECT_EQ(wnd.GetActiveVOIIndex(), -1);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_TRUE(doc.lutCalls.empty());
}

TEST_F(VoiCurveFixture, WheelMovesTheLevelWithinTheScale) {
  Select(Curve(CVOI2::Trapezoid, 7999, 400, 0.5f, 0.8f));
  // The level is already at the top of the range, so an upward notch changes nothing and must not
  // trigger an update either.
  Wheel(W(), 120);
  EXPECT_EQ(Voi().iWindowLevel, 7999);
  EXPECT_TRUE(doc.lutCalls.empty());
  doc.displayType = 2;
  // A notch is 120 units, so -240 is two notches; they lower the level by 20, from 7999 to 7979,
  // and are reported in a single update.
  Wheel(W(), -240);
  EXPECT_EQ(Voi().iWindowLevel, 7979);
  EXPECT_EQ(doc.lutCalls, (std::vector<std::pair<BOOL, BOOL>>{{TRUE, FALSE}}));
  EXPECT_EQ(doc.modified, 1);
  // Ctrl zooms instead.
  Wheel(W(), 120, Qt::ControlModifier);
  EXPECT_EQ(Voi().iWindowLevel, 7979);
  EXPECT_EQ(wnd.GetPage(), 7920);
}

// The three hit classes through CMultiVOI::HitTest against the Python reference on a grid.
TEST_F(VoiCurveFixture, HitTestsMatchTheReference) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const fs::path dir = orvtest::MakeTempDir("voihit");
  const CVOI2 curves[] = {
      Curve(0, 1200, 600, 0, 0.6f, 500, 2600),   Curve(1, 1800, 700, 0, 0.9f, 500, 2600),
      Curve(2, 1500, 900, 0.3f, 0.75f, 500, 2600), Curve(3, 1000, 800, 0, 0.4f, 500, 2600),
      Curve(4, 2000, 1200, 0, 1.0f, 500, 2600),  Curve(2, 600, 400, 1.0f, 0.5f, 500, 2600),
  };
  for (const CVOI2& voi : curves) {
    SCOPED_TRACE(voi.iOpacityCurveType);
    Select(voi);
    // The first pair equals 5 columns of 10 levels and 10 of the 190 opacity rows (10/190 =
    // 0.0526316) in the window used above.
    for (const std::array<float, 2>& tol : {std::array<float, 2>{50, 0.0526316f}, std::array<float, 2>{13, 0.1f}}) {
      const fs::path out = dir / "hits.bin";
      std::string command(orvtest::kPython);
      command.append(" ").append(orvtest::Script("voi_hit_reference.py")).append(" ").append(out.string());
      // Nine significant digits are enough to restore a float exactly, so both sides compute with
      // the same values. Error output is joined to the normal output so that a failing script
      // shows its message.
      command +=
          plat::FormatText(" %d %d %.9g %d %.9g %d %d %.9g %.9g 2>&1", voi.iWindowLevel, voi.iWindowWidth,
                           static_cast<double>(voi.fWindowSharpness), voi.iOpacityCurveType,
                           static_cast<double>(voi.fOpacity), voi.iCtValueMin, voi.iCtValueMax,
                           static_cast<double>(tol[0]), static_cast<double>(tol[1]));
      std::string output;
      ASSERT_EQ(orvtest::RunCommand(command, &output), 0) << output;
      const std::string bytes = orvtest::ReadFile(out);
      // A record is 20 bytes: level and opacity as floats, then the expected point, segment and
      // inside flag as 32-bit integers.
      ASSERT_EQ(bytes.size() % 20, 0u);
      ASSERT_GT(bytes.size(), 20000u);
      int bad = 0, hits = 0;
      for (std::size_t off = 0; off < bytes.size(); off += 20) {
        float x, y;
        std::int32_t e[3];
        std::memcpy(&x, bytes.data() + off, 4);
        std::memcpy(&y, bytes.data() + off + 4, 4);
        std::memcpy(e, bytes.data() + off + 8, 12);
        const CVOIHitRecord r = doc.vois.HitTest(0, x, y, tol[0], tol[1]);
        hits += r.iPoint + r.iSegment + r.iInside > 0;
        EXPECT_EQ(r.iCurveType, voi.iOpacityCurveType);
        // Every mismatch is counted, but only the first three are printed.
        if ((r.iPoint != e[0] || r.iSegment != e[1] || r.iInside != e[2]) && bad++ < 3)
          ADD_FAILURE() << x << "," << y << ": " << r.iPoint << r.iSegment << r.iInside << " != " << e[0] << e[1] << e[2];
      }
      EXPECT_EQ(bad, 0);
      // Guards against a comparison that agrees only because nothing was ever hit.
      EXPECT_GT(hits, 100);
    }
  }
  EXPECT_EQ(doc.vois.HitTest(1, 1000, 0.1f, 10, 0.1f).iCurveType, 0) << "an index beyond the list tests nothing";
}
