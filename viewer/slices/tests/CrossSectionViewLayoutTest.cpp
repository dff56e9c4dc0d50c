// The cross-section view's layouts and scrolling: grid columns and gaps, the strip around the
// current cross-section, a layout put off by an empty client, the strip's scroll ratios against a
// Python reference written from the scroll table, and the grid scrolled by its bar and the wheel.
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "CrossSectionViewTestSupport.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace xsectest {

namespace {

// Measures the ruler text with a throwaway window, so the grid test gets the width from the same
// code that the view's windows use instead of a fixed number.
int RulerTextWidth(CSellanDoc* pDoc) {
  CBitmapWnd probe(1, L"probe", pDoc);
  return probe.GetRulerTextWidth();
}

QRect WindowGeometry(const CCrossSectionView& view, int i) { return view.GetWindow(i)->GetWidget()->geometry(); }

// A window counts when it is shown and also overlaps the client. In a 500 pixel client a cell
// whose left edge is at 500 is already out, because the area's last column is 499.
std::vector<int> VisibleWindows(const CCrossSectionView& view) {
  CRect client;
  view.GetClientRect(&client);
  const QRect area(0, 0, client.Width(), client.Height());
  std::vector<int> visible;
  for (int i = 0; i < view.GetWindowCount(); ++i)
    if (view.GetWindow(i)->IsWindowVisible() && WindowGeometry(view, i).intersects(area)) visible.push_back(i);
  return visible;
}

}  // namespace

TEST_F(CrossSectionViewTest, GridOfTenInSevenHundredPixels) {
  doc->m_bFixedScale = TRUE;
  // The ruler text stands on both sides of the image, so the image gets what is left of 200 pixels
  // and each window comes out exactly 200 wide.
  const int w = 200, origW = w - 2 * RulerTextWidth(doc.get());
  ASSERT_GT(origW, 20);
  // 700 pixels after the allowance for a vertical scroll bar.
  MakeRendered(10, 700 + CCrossSectionView::GetScrollBarWidth(), 300, origW, 60);
  view->RecalcLayout();
  EXPECT_EQ(view->m_nColumns, 3);
  for (int k = 0; k < 10; ++k) {
    const CRect& r = view->m_vImage[static_cast<std::size_t>(k)].rect;
    // Three windows of 200 leave 100 of the 700 pixels, shared by four gaps of 25, so columns
    // start at 25, 250 and 475. A fourth column would need 800 pixels for its windows alone. Rows
    // are 60 high with a gap of 4, so window 9 in row 3 starts at 4 + 3 * 64 = 196.
    EXPECT_EQ(r.left, 25 + (k % 3) * 225) << k;
    EXPECT_EQ(r.top, 4 + (k / 3) * 64) << k;
    EXPECT_EQ(r.Width(), 200) << k;
    EXPECT_TRUE(view->GetWindow(k)->IsWindowVisible());
    EXPECT_EQ(WindowGeometry(*view, k).topLeft(), QPoint(r.left, r.top));
  }
  // Ten windows in three columns take four rows, 4 * 64 + 4 = 260 pixels, which fits the client's
  // 300, so no vertical bar is shown.
  EXPECT_EQ(view->GetTotalSize(), CSize(700, 4 * 64 + 4));
  EXPECT_FALSE(view->IsScrollBarShown(SB_VERT));
}

// Five cells of 100 pixels fill the client and the current one belongs in the middle, with two
// neighbours on each side. With 20 planes the current is therefore moved into 2 to 17: asking for
// 19 gives 17, and the strip starts at 15. The cases run on one view, so each also scrolls away
// from the previous place.
TEST_F(CrossSectionViewTest, StripCentresTheCurrentCrossSection) {
  curve->m_iCrossSectionVersion = 1;
  curve->m_iCrossSectionNum = 5;
  MakeRendered(20, 500, 200, 40, 30);
  const struct {
    int current, clamped, first;
  } kCases[] = {{0, 2, 0}, {1, 2, 0}, {9, 9, 7}, {17, 17, 15}, {19, 17, 15}};
  for (const auto& c : kCases) {
    curve->SetCurrentCrossSection(c.current, TRUE);
    view->RecalcLayout();
    EXPECT_EQ(curve->m_iCurrentCrossSection, c.clamped) << c.current;
    EXPECT_EQ(VisibleWindows(*view), (std::vector<int>{c.first, c.first + 1, c.first + 2, c.first + 3, c.first + 4}))
        << c.current;
    EXPECT_EQ(WindowGeometry(*view, c.first).left(), 0) << c.current;
  }
}

// With three planes for five cells there is no room to centre, so the layout sets the current back
// to 0. Cells keep their fifth of the client, 500 / 5 = 100, which puts window 2 at 200.
TEST_F(CrossSectionViewTest, StripWithFewerThanItShowsStartsAtZero) {
  curve->m_iCrossSectionVersion = 1;
  curve->m_iCrossSectionNum = 5;
  MakeRendered(3, 500, 200, 40, 30);
  curve->SetCurrentCrossSection(2, TRUE);
  view->RecalcLayout();
  EXPECT_EQ(curve->m_iCurrentCrossSection, 0);
  EXPECT_EQ(WindowGeometry(*view, 0).left(), 0);
  EXPECT_EQ(WindowGeometry(*view, 2).left(), 200);
}

// The windows are created and their images arrive while the client has no area, so no column count
// can be worked out. The pending flag remembers the layout, and the first move to a real size
// carries it out and shows the windows.
TEST_F(CrossSectionViewTest, EmptyClientPutsTheLayoutOff) {
  SetPlanes(4);
  MakeView(300, 200);
  view->GetWidget()->resize(0, 0);
  view->OnUpdate(nullptr, 0x20081, nullptr);
  view->AnswerAll(40, 30);
  EXPECT_TRUE(view->m_bLayoutPending);
  EXPECT_EQ(view->m_nColumns, 0);
  EXPECT_FALSE(view->GetWindow(0)->IsWindowVisible());
  view->MoveWindow(CRect(0, 0, 400, 300));
  EXPECT_FALSE(view->m_bLayoutPending);
  EXPECT_GT(view->m_nColumns, 0);
  EXPECT_TRUE(view->GetWindow(0)->IsWindowVisible());
}

// The strip's scroll codes at 1:1 with images wider than a fitted cell: window 0's position and
// the scroll positions against the table's arithmetic in Python.
TEST_F(CrossSectionViewTest, StripScrollRatiosMatchThePythonReference) {
  ORVTEST_REQUIRE_PYTHON("math");
  curve->m_iCrossSectionVersion = 1;
  curve->m_iCrossSectionNum = 5;
  doc->m_bFixedScale = TRUE;
  MakeRendered(20, 500, 200, 150, 120);
  view->RecalcLayout();
  // The low byte holds the horizontal scroll code and the next byte the vertical one, with 0xFF
  // for the bar that is not meant. A vertical thumb drag is 0xFF | (5 << 8) = 0x5FF, which the
  // script splits into 255 and 5 again.
  const struct {
    UINT code;
    int hPos, hTrack, vTrack;
  } kCases[] = {{0xFF | (SB_THUMBTRACK << 8), 300, 0, 17}, {0xFF | (SB_LINEUP << 8), 900, 0, 0},
                {0xFF | (SB_PAGEDOWN << 8), 1234, 0, 0},   {SB_THUMBTRACK | (0xFF << 8), 0, 777, 0},
                {SB_LINELEFT | (0xFF << 8), 50, 0, 0},     {SB_PAGERIGHT | (0xFF << 8), 10, 0, 0},
                {SB_ENDSCROLL | (0xFF << 8), 10, 0, 0}};
  std::ostringstream input, ours;
  // Read after the layout, which may move the current cross-section; the script derives its base
  // offset from it.
  const int d = curve->m_iCurrentCrossSection;
  for (const auto& c : kCases) {
    view->SetScrollPos(SB_HORZ, c.hPos);
    // The positions are read back, so the reference starts from what the view really holds, even
    // if it did not take the requested value unchanged.
    const int hPos = view->GetScrollPos(SB_HORZ), vPos = view->GetScrollPos(SB_VERT);
    view->SetScrollTrackPos(SB_HORZ, c.hTrack);
    view->SetScrollTrackPos(SB_VERT, c.vTrack);
    // The place before the scroll is part of the input because SB_ENDSCROLL has to leave the
    // window where it was.
    const QPoint before = WindowGeometry(*view, 0).topLeft();
    view->OnScroll(c.code, 0, TRUE);
    const QPoint after = WindowGeometry(*view, 0).topLeft();
    input << c.code << ' ' << hPos << ' ' << vPos << ' ' << c.hTrack << ' ' << c.vTrack << ' ' << before.x() << ' '
          << before.y() << '\n';
    ours << after.x() << ' ' << after.y() << ' ' << view->GetScrollPos(SB_HORZ) << ' ' << view->GetScrollPos(SB_VERT)
         << '\n';
  }
  const CSize total = view->GetTotalSize();
  const std::filesystem::path dir = orvtest::MakeTempDir("xsecscroll");
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before Python opens it.
  std::ofstream(dir / "in.txt") << input.str();
  // Five images of 150 pixels need 750 in a client of 500, so the strip scrolls inside its visible
  // part, and the ratio maps the bar's range onto that overhang. If the total width were 3000, a
  // vertical thumb drag at position 300 would use 251 / 2500 and move int(30.12) = 30 pixels past
  // the base. The value 40 for top centres an image 120 high in 200, and int() cuts off fractions
  // like a C++ cast.
  std::ofstream(dir / "scroll.py")
      << "import sys\n"
         "N, w, W, H, d, origW, top = 5, 150, 500, 200, " << d << ", 150, 40\n"
         "hMin, hMax, vMin, vMax = 0, " << total.cx - 1 << ", 0, " << total.cy - 1 << "\n"
         "base = w * (d - N // 2)\n"
         "def ratio(a, b):\n"
         "    return a / b if b > 0 else 0.0\n"
         "for line in open(sys.argv[1]):\n"
         "    code, hpos, vpos, htrack, vtrack, bx, by = map(int, line.split())\n"
         "    hc, vc = code & 0xFF, (code >> 8) & 0xFF\n"
         "    x0, y0 = -bx, top - by\n"
         "    if vc in (5, 0, 2, 1, 3):\n"
         "        if vc == 5: v, q = vtrack, ratio(N * w - W + 1, hMax - hMin + 1 - W)\n"
         "        elif vc in (0, 2): v, q = vMin, ratio(N * w - W, hMax - hMin - W)\n"
         "        else: v, q = vMax - vMin + 1 - H, ratio(N * w - W, hMax - hMin + 1 - W)\n"
         "        x = base + int(hpos * q)\n"
         "        if W >= N * origW: x -= (w - origW) // 2\n"
         "        print(-x, top - v, hpos, v)\n"
         "        continue\n"
         "    div = hMax - hMin - W\n"
         "    r = 1.0 if div == 0 else (N * w - W) / div\n"
         "    if hc == 5 and N * origW > W: print(-(base + int(htrack * r)), top - vpos, htrack, vpos)\n"
         "    elif hc in (0, 2): print(-(base + int(hMin * r)), top - vpos, hMin, vpos)\n"
         "    elif hc in (1, 3): print(-(base + int((hMax - hMin - W) * r)), top - vpos, hMax - hMin - W, vpos)\n"
         "    else: print(-x0, top - y0, hpos, vpos)\n";
  std::string reference;
  // Error output is merged into the reference text, so a Python traceback shows up in the failure
  // message.
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "scroll.py") + " " +
                                    orvtest::Quote(dir / "in.txt") + " 2>&1",
                                &reference),
            0)
      << reference;
  EXPECT_EQ(ours.str(), reference);
}

// The grid's vertical bar: a thumb drag past 16 bits moves the windows while it is dragged; a
// wheel turn over an image scrolls the grid by lines; the bar follows every scroll.
TEST_F(CrossSectionViewTest, GridScrollsByItsBarPastSixteenBitsAndByTheWheelOverAnImage) {
  doc->m_bFixedScale = TRUE;
  // One column with a row step of 300 + 4 makes the grid 140 * 304 + 4 = 42564 pixels high, well
  // past 32767, the largest signed 16-bit position.
  MakeRendered(140, 120, 300, 40, 300);
  view->RecalcLayout();
  ASSERT_EQ(view->m_nColumns, 1);
  ASSERT_GT(view->GetTotalSize().cy, 40000);
  ASSERT_TRUE(view->IsScrollBarShown(SB_VERT));
  CScrollBar* pBar = view->GetScrollBarCtrl(SB_VERT);
  ASSERT_NE(pBar, nullptr);
  QScrollBar* q = pBar->GetScrollBarWidget();
  EXPECT_TRUE(q->isVisibleTo(view->GetWidget()));
  EXPECT_EQ(q->geometry().right(), view->GetWidget()->width() - 1) << "along the right edge";
  EXPECT_EQ(q->maximum(), view->GetTotalSize().cy - 300);
  EXPECT_EQ(q->pageStep(), 300);

  // Holding the slider down makes the next move a thumb drag, so the windows must follow before
  // the release.
  q->setSliderDown(true);
  q->setSliderPosition(40000);
  EXPECT_EQ(view->GetScrollPos(SB_VERT), 40000);
  // Window 131 is the one lying across the client's top edge here: 4 + 39824 - 40000 = -172, with
  // 128 of its 300 rows still in view.
  EXPECT_EQ(WindowGeometry(*view, 131).top(), 4 + 131 * 304 - 40000);
  q->setSliderDown(false);
  EXPECT_EQ(q->value(), 40000);

  // Down by a line: a tenth of the client.
  q->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(view->GetScrollPos(SB_VERT), 40030);
  EXPECT_EQ(q->value(), 40030);
  // The end of the bar stops at the limit.
  q->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(view->GetScrollPos(SB_VERT), view->GetTotalSize().cy - 300);

  // A wheel notch towards the user over window 0 scrolls three lines up.
  view->SetScrollPos(SB_VERT, 1000);
  // Places the windows for the same position as the bar, so both agree before the wheel turns.
  view->PositionImages(0, 1000);
  const int at = view->GetScrollPos(SB_VERT);
  // Window 3 covers 916 to 1216 in the grid, so part of it is in view at position 1000.
  QWidget* pImage = view->GetWindow(3)->GetWidget();
  const QPoint inside(5, 5);
  // An angle delta of 120 is one notch, worth three lines of 30 pixels. The event goes to the
  // image's widget, so the test also needs the image to hand the wheel on to the view.
  QWheelEvent wheel(QPointF(inside), QPointF(pImage->mapToGlobal(inside)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(pImage, &wheel);
  EXPECT_EQ(view->GetScrollPos(SB_VERT), at - 90);
  EXPECT_EQ(q->value(), at - 90);
}

}  // namespace xsectest
