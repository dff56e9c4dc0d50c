/*
 * Tests the histogram control on its own: scrolling and zooming, the drawn image, and the mouse
 * work on the density overlay. The control sits in a recording host window, which receives its
 * notifications, while changes to the image go into the deferred queue meant for the main window.
 * Tests turn data and grey levels into pixels, send mouse events there, and then compare the
 * conversion, the messages and the queue. Columns and pixels are checked against a Python script,
 * and the scale's edge cases against small tables worked out by hand.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <cstring>
#include <filesystem>
#include <set>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include <fstream>
#include "viewer/core/DeferredMessageQueue.h"
#include "viewer/histogram/DensityConversion.h"
#include "viewer/panels/HistogramWnd.h"
#include "viewer/panels/tests/HistogramTestSupport.h"

namespace fs = std::filesystem;
using namespace histtest;

namespace {

class HistogramWndFixture : public ::testing::Test {
 protected:
  // The document is attached before the window is created, and the host exists first because it is
  // the parent.
  void SetUp() override {
    App();
    CreateDeferredMessageQueue(-1);
    host.Create(nullptr, RECT{0, 0, 900, 400});
    main.Create(nullptr, RECT{0, 0, 10, 10}, 0, false);
    doc.pMainWnd = &main;
    wnd.AttachDocument(&doc);
    ASSERT_TRUE(wnd.Create(&host, RECT{0, 0, 100, 100}, 1067));
    Resize(800, 300);
  }
  // The control goes before its parent, and the queue after all the windows that might use it.
  void TearDown() override {
    wnd.DestroyWindow();
    host.DestroyWindow();
    main.DestroyWindow();
    DestroyDeferredMessageQueue();
    VolumeHistogram().Reset();
  }
  // The item rectangle becomes w × h.
  void Resize(int w, int h) {
    // The scroll bar takes its height from the bottom of the control, so it is added to keep the
    // drawing area at exactly h.
    const int bar = wnd.GetScrollBarWidget()->sizeHint().height();
    wnd.MoveWindow(RECT{0, 0, w, h + bar});
    RECT rc;
    wnd.GetItemRect(&rc);
    // Later pixel arithmetic relies on the exact size, so a mismatch fails here and not as a
    // puzzling image difference.
    ASSERT_EQ(rc.right - rc.left, w);
    ASSERT_EQ(rc.bottom - rc.top, h);
  }
  void View(int page, int pos) {
    // Drops the scale of the previous view before the new page and position are set.
    wnd.ResetScale(FALSE);
    SCROLLINFO si;
    // Only page and position are marked as valid, so the range fields are not taken from this
    // structure.
    si.fMask = SIF_PAGE | SIF_POS;
    si.nPage = static_cast<UINT>(page);
    si.nPos = pos;
    wnd.SetScrollInfo(SB_HORZ, si, FALSE);
  }
  QWidget* W() { return wnd.GetWidget(); }
  // Turns a data level and grey value into the pixel for mouse events. Pixels are coarser than
  // levels, so the way back may give a neighbouring level.
  QPoint PixelOf(int level, int gray) {
    const CPoint p = wnd.LogicalToClient(CPoint(level, gray));
    return QPoint(p.x, p.y);
  }
  // Drains the queue and returns the histogram updates in order: 0 for a quick update during a
  // drag, 1 for the final one.
  std::vector<WPARAM> DeferredHistogramWParams() {
    std::vector<WPARAM> v;
    while (std::unique_ptr<DeferredMessage> item = TakeDeferredMessage())
      if (item->m_message == WMU_UPDATE_HISTOGRAM) v.push_back(item->m_wParam);
    return v;
  }
  CDensityConversion& Conv() { return doc.chain.m_densityConversion; }

  CRecordingWnd host, main;
  CFakeHistogramDocument doc;
  CHistogramWnd wnd;
};

// Compares the slope exactly, because it is used to show that nothing was touched at all. The
// conversion mode is not compared.
bool SameConversion(const CDensityConversion& a, const CDensityConversion& b) {
  return a.iDataLevel == b.iDataLevel && a.iGrayLevel == b.iGrayLevel && a.fSlope == b.fSlope &&
         a.iMinDataLevel == b.iMinDataLevel && a.iMaxDataLevel == b.iMaxDataLevel;
}

}  // namespace

TEST_F(HistogramWndFixture, ColourTextsGiveTheGridAndCurveColours) {
  EXPECT_EQ(wnd.m_rgbGrid.rgbtRed, 0);
  EXPECT_EQ(wnd.m_rgbGrid.rgbtGreen, 0);
  EXPECT_EQ(wnd.m_rgbGrid.rgbtBlue, 255);
  EXPECT_EQ(wnd.m_rgbCurve.rgbtRed, 50);
  EXPECT_EQ(wnd.m_rgbCurve.rgbtGreen, 205);
  EXPECT_EQ(wnd.m_rgbCurve.rgbtBlue, 154);
  // Each part may be hexadecimal or decimal, with either case of the prefix: 0X1f is 31, 16 stays
  // 16, and 0xA0 is 160.
  const RGBTRIPLE mixed = CHistogramWnd::ParseColorText("0X1f|16|0xA0");
  EXPECT_EQ(mixed.rgbtRed, 31);
  EXPECT_EQ(mixed.rgbtGreen, 16);
  EXPECT_EQ(mixed.rgbtBlue, 160);
}

TEST_F(HistogramWndFixture, PageAndScrollRange) {
  LoadRandomHistogram(1);
  SCROLLINFO si;
  ASSERT_TRUE(wnd.GetScrollInfo(SB_HORZ, &si));
  EXPECT_EQ(wnd.GetPage(), 8000);
  EXPECT_EQ(si.nMin, si.nMax) << "a page over the whole range leaves nothing to scroll";
  EXPECT_FALSE(wnd.GetScrollBarWidget()->isEnabled());

  Wheel(W(), 120, Qt::ControlModifier);
  // One notch takes 80 levels off the page.
  EXPECT_EQ(wnd.GetPage(), 7920);
  ASSERT_TRUE(wnd.GetScrollInfo(SB_HORZ, &si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, 7999);
  EXPECT_EQ(si.nPage, 7920u);
  EXPECT_TRUE(wnd.GetScrollBarWidget()->isEnabled());
  EXPECT_EQ(host.Count(WMU_UPDATE_SCROLLINFO), 1);
  EXPECT_EQ(host.lastScrollInfo.nPage, 7920u);

  // Scrolling to the end, then a step beyond it changes nothing and tells nobody.
  wnd.OnHScroll(SB_PAGERIGHT, 0);
  // A page of 7920 leaves 80 levels to scroll, so the page step stops at 80.
  EXPECT_EQ(wnd.GetScrollPosition(), 80);
  EXPECT_EQ(host.Count(WMU_UPDATE_SCROLLINFO), 2);
  EXPECT_EQ(host.lastScrollInfo.nPos, 80);
  wnd.OnHScroll(SB_LINERIGHT, 0);
  EXPECT_EQ(host.Count(WMU_UPDATE_SCROLLINFO), 2);
  wnd.OnHScroll(SB_LINELEFT, 0);
  // A line step moves by 8 levels.
  EXPECT_EQ(wnd.GetScrollPosition(), 72);
  wnd.OnHScroll(SB_THUMBTRACK, 5);
  EXPECT_EQ(wnd.GetScrollPosition(), 5);
  wnd.OnHScroll(SB_ENDSCROLL, 0);
  // The four messages are the zoom, the page step, the line step and the thumb. The end of
  // scrolling moves nothing and adds none.
  EXPECT_EQ(host.Count(WMU_UPDATE_SCROLLINFO), 4);

  // Turning toward the user past the whole range keeps the page at the range and scrolls home.
  Wheel(W(), -240, Qt::ControlModifier);
  // Two notches back would give 7920 + 160 = 8080, which is limited to 8000.
  EXPECT_EQ(wnd.GetPage(), 8000);
  EXPECT_EQ(wnd.GetScrollPosition(), 0);
  EXPECT_EQ(host.Count(WMU_UPDATE_SCROLLINFO), 5);

  wnd.SetPage(10, FALSE);
  // The page never falls below 16 levels. Called with FALSE, SetPage does not tell the host, as
  // the count further down shows.
  EXPECT_EQ(wnd.GetPage(), 16);
  Wheel(W(), 120, Qt::ControlModifier);
  EXPECT_EQ(wnd.GetPage(), 16);
  EXPECT_EQ(host.Count(WMU_UPDATE_SCROLLINFO), 5) << "no change, no message";
}

TEST_F(HistogramWndFixture, GridLinesFollowTheDensitySpan) {
  LoadRandomHistogram(2);
  Resize(600, 200);
  struct Case {
    double slope, intercept;
    int spacingPx, zeroPx;
  };
  // Spans of 1500 and 5000 across the page of 8000: lines 250 and 625 apart, from density 0.
  for (const Case& c : {Case{1500.0 / 8000, -300, 100, 120}, Case{5000.0 / 8000, -2000, 75, 240}}) {
    // In the first case 600 pixels show 1500 units, 0.4 pixel each: 250 units are 100 pixels, and
    // zero lies 300 units in, at pixel 120. In the second a unit is 0.12 pixel, so 625 units are
    // 75 pixels and zero is at 240.
    doc.hu.dSlope = c.slope;
    doc.hu.dIntercept = c.intercept;
    wnd.ResetScale(FALSE);
    wnd.Redraw();
    EXPECT_EQ(wnd.GetZeroPoint().x, c.zeroPx);
    const CArray2D<RGBTRIPLE>& img = wnd.GetImage();
    // The height of 200 gives 190 / 5 + 3 = row 41. On a horizontal grid line the whole row would
    // be blue.
    const int row = static_cast<int>(0.95 * 200) / 5 + 3;  // between two horizontal lines
    std::set<int> blue, expected;
    for (int x = 0; x < 600; ++x)
      if (img(x, row).rgbtBlue == 255 && img(x, row).rgbtRed == 0 && img(x, row).rgbtGreen == 0) blue.insert(x);
    // Starts at the leftmost line and goes on in both directions from zero: 120 % 100 = 20 gives
    // 20, 120, 220 and so on. A line in column 0 is not expected.
    for (int x = c.zeroPx % c.spacingPx; x < 600; x += c.spacingPx)
      if (x > 0) expected.insert(x);
    EXPECT_EQ(blue, expected) << "span " << c.slope * 8000;
  }
}

// Column values and both images against the numpy reference.
TEST_F(HistogramWndFixture, ImagesMatchTheReference) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const fs::path dir = orvtest::MakeTempDir("histimage");
  struct Case {
    int w, h, page, pos, log, mode;
    double slope, intercept;
  };
  // The cases mix columns that cover many levels (17 for 8000) with columns narrower than a level
  // (64 for 16), both axes and both edit modes. Several views end exactly at the top of the range,
  // such as 7840 + 160 = 8000.
  const Case cases[] = {
      {17, 30, 8000, 0, 0, 1, 1.0, -1000},     {333, 120, 8000, 0, 1, 1, 1.0, -1000},
      {1024, 200, 3000, 2500, 0, 1, 0.5, -600}, {1500, 90, 8000, 0, 1, 1, 1.0, 0},
      {256, 64, 160, 7840, 0, 1, 1.0, -1000},  {777, 150, 1234, 6766, 1, 1, 2.0, -3000},
      {400, 100, 8000, 0, 0, 0, 1.0, -1000},   {1200, 80, 2000, 6000, 1, 0, 0.25, -500},
      {64, 40, 16, 4000, 0, 0, 1.0, -1000},
  };
  unsigned seed = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::FormatText("w %d page %d pos %d log %d mode %d", c.w, c.page, c.pos, c.log, c.mode));
    const std::vector<std::uint64_t> table = LoadRandomHistogram(++seed);
    std::mt19937 rng(seed);
    for (int i = 0; i < 8000; ++i) {
      // About a fifth of the colours and a quarter of the opacities are zero, so levels without a
      // colour or opacity are drawn as well.
      doc.colors[i] = rng() % 5 == 0 ? 0 : rng() & 0xFFFFFF;
      doc.opacities[i] = rng() % 4 == 0 ? 0.0 : (rng() % 1000) / 999.0;
    }
    doc.hu.dSlope = c.slope;
    doc.hu.dIntercept = c.intercept;
    doc.axis = c.log;
    Conv().ResetToFullRange();
    Conv().SetWindowWidth(900 + static_cast<int>(seed) * 37);
    // Puts the window a third of the way into the view, so that the overlay falls within the
    // picture: 2500 + 3000 / 3 = 3500.
    Conv().SetWindowLevel(c.pos + c.page / 3);
    wnd.m_iEditMode = c.mode;
    Resize(c.w, c.h);
    View(c.page, c.pos);
    // If the control had limited the page or position, the script would draw another view, so the
    // case stops here.
    ASSERT_EQ(wnd.GetPage(), c.page);
    ASSERT_EQ(wnd.GetScrollPosition(), c.pos);
    wnd.Redraw();

    const fs::path in = dir / "table.bin", voi = dir / "voi.bin", out = dir / "out.bin";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(table.data()), 64000);
    {
      // The inner scope closes the file, and so writes it out, before the script reads it.
      std::ofstream file(voi, std::ios::binary);
      file.write(reinterpret_cast<const char*>(doc.colors.data()), 32000);
      file.write(reinterpret_cast<const char*>(doc.opacities.data()), 64000);
    }
    // The slope and intercept are printed with 17 digits, which is enough to give the script
    // exactly the same doubles.
    const std::string command =
        std::string(orvtest::kPython) + " " + orvtest::Script("histogram_reference.py") + " " + in.string() + " " +
        out.string() +
        plat::FormatText(" %d %d %d %d %d %d %d %d %.17g %.17g ", c.w, c.h, c.page, c.pos, c.log, c.mode,
                         Conv().GetWindowLevel(), Conv().GetWindowWidth(), c.slope, c.intercept) +
        voi.string() + " 2>&1";
    std::string output;
    ASSERT_EQ(orvtest::RunCommand(command, &output), 0) << output;
    const std::string bytes = orvtest::ReadFile(out);
    // The script writes one float for each column, then three bytes for each pixel, row by row.
    // For 17 x 30 that is 68 + 1530 = 1598 bytes.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(c.w) * 4 + static_cast<std::size_t>(c.w) * c.h * 3);

    CArray1D<float> values;
    CHistogramWnd probe;  // fresh normalisers, same view
    probe.AttachDocument(&doc);
    probe.SetScrollInfo(SB_HORZ, SCROLLINFO{sizeof(SCROLLINFO), SIF_PAGE | SIF_POS, 0, 0,
                                            static_cast<UINT>(c.page), c.pos, 0});
    probe.ComputeColumnValues(c.w, c.log != 0, values);
    int bad = 0;
    for (int i = 0; i < c.w; ++i) {
      float expected;
      // Copied byte by byte, because a position in the string need not be aligned for a float.
      std::memcpy(&expected, bytes.data() + 4 * i, 4);
      // The values must be equal to the last bit. At most three columns are reported, so a wrong
      // scale does not flood the output.
      if (values(i) != expected && bad++ < 3) ADD_FAILURE() << "column " << i << ": " << values(i) << " != " << expected;
    }
    const CArray2D<RGBTRIPLE>& img = wnd.GetImage();
    ASSERT_EQ(img.XLen(), c.w);
    ASSERT_EQ(img.YLen(), c.h);
    int badPixels = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) {
        // Pixels start after the column values: in a 17 wide image, pixel (2, 1) is at 68 + (17 +
        // 2) x 3 = 125.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + c.w * 4 + (y * c.w + x) * 3);
        const RGBTRIPLE& q = img(x, y);
        if ((q.rgbtRed != p[0] || q.rgbtGreen != p[1] || q.rgbtBlue != p[2]) && badPixels++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(q.rgbtRed) << " " << int(q.rgbtGreen) << " "
                        << int(q.rgbtBlue) << " != " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
      }
    EXPECT_EQ(badPixels, 0);
  }
}

// The edge cases of the scale: no bar for an empty column or a log mean below 1, the third largest
// column as the normaliser, and a flat table beyond the data at the top of the range.
TEST_F(HistogramWndFixture, ScaleEdgeCases) {
  // 8 columns of 1000 levels; means 10, 8 and 4 in columns 1, 2 and 4, a mean below 1 in column 6.
  std::vector<std::uint64_t> table(8000, 0);
  std::uint64_t sum = 0;
  for (int i = 0; i < 8000; ++i) {
    // Ten levels of 1000 make 10000 in a column of 1000 levels, which is a mean of 10.
    if (i > 1000 && i <= 1010) sum += 1000;
    if (i > 2000 && i <= 2010) sum += 800;
    if (i > 4000 && i <= 4010) sum += 400;
    if (i == 6001) sum += 999;
    table[static_cast<std::size_t>(i)] = sum;
  }
  VolumeHistogram().SetCounts(table.data(), 64000, 0, 7999);
  CArray1D<float> values;
  wnd.ComputeColumnValues(8, false, values);
  // Column 6 has 999 counts over 1000 levels, and this mean below 1 reads as 0 on the linear axis
  // too.
  const float expected[8] = {0, 10, 8, 0, 4, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(values(i), expected[i]) << "column " << i;
  // Index 0 is the linear axis and index 1 the logarithmic one. Of the means 10, 8 and 4, the
  // third is taken, so one or two tall peaks do not flatten the rest.
  EXPECT_DOUBLE_EQ(wnd.GetNormaliser(0), 4.0) << "the third largest column";
  EXPECT_DOUBLE_EQ(wnd.GetNormaliser(1), std::log(4.0));
  wnd.ComputeColumnValues(8, true, values);
  EXPECT_EQ(values(6), 0.0f) << "a mean below 1 has no bar on the log axis";
  EXPECT_FLOAT_EQ(values(1), std::log(10.0f));
  // The last column of a view at the top of the range reads the flat end of the table.
  wnd.SetScrollInfo(SB_HORZ, SCROLLINFO{sizeof(SCROLLINFO), SIF_PAGE | SIF_POS, 0, 7999, 16, 7984, 0});
  wnd.ComputeColumnValues(16, false, values);
  // The column would end at level 8000, one past the last entry. Both of its ends must read the
  // same sum, since an unsigned difference below zero would become huge.
  EXPECT_EQ(values(15), 0.0f) << "no wrapped difference";
}

// Each element of the density overlay starts its drag under the mouse and changes the conversion
// as its code says; every step tells the pane and queues a quick update, the release a final one.
TEST_F(HistogramWndFixture, DensityDragsByElement) {
  LoadRandomHistogram(3);
  wnd.Redraw();
  struct Case {
    const char* name;
    int code;
    int level, gray;        // where the press lands
    int toLevel, toGray;    // where the drag ends
  };
  // The window 3000 .. 5000 around the pivot (4000, 128) after SetWindowWidth(2000).
  const Case cases[] = {
      {"pivot", 4, 4000, 128, 3000, 100},  {"line", 3, 4600, 204, 4600, 240},
      {"grey band", 2, 1000, 128, 1000, 60}, {"data band", 1, 4000, 30, 4500, 30},
      {"lower edge", 8, 3000, 250, 2500, 250}, {"upper edge", 9, 5000, 10, 5800, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Conv().ResetToFullRange();
    Conv().SetWindowWidth(2000);
    // A copy from before the drag, to tell which fields changed and which stayed.
    const CDensityConversion before(Conv());
    host.messages.clear();
    doc.interactive.clear();
    DeferredHistogramWParams();
    // Each press lands on its own element. For the line, the slope is about 255 / 2000, so at
    // level 4600 the grey is 128 + 600 x 0.1275, about 204.
    EXPECT_EQ(wnd.HitTestDensity(CPoint(c.level, c.gray)), c.code);
    Press(W(), PixelOf(c.level, c.gray));
    EXPECT_EQ(wnd.GetDragCode(), c.code);
    EXPECT_EQ(CWnd::GetCapture(), &wnd);
    const QPoint to = PixelOf(c.toLevel, c.toGray);
    // Two moves, halfway and to the end, so that two quick updates come before the final one.
    DragTo(W(), (PixelOf(c.level, c.gray) + to) / 2);
    DragTo(W(), to);
    Release(W(), to);
    // Lets pending messages reach the host before they are counted.
    QApplication::processEvents();
    EXPECT_EQ(wnd.GetDragCode(), 0);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(host.Count(WMU_UPDATE_CONTROLS), 2);
    EXPECT_EQ(DeferredHistogramWParams(), (std::vector<WPARAM>{0, 0, 1}));
    EXPECT_EQ(doc.interactive, (std::vector<bool>{true, false}));
    // The drag ends on a whole pixel, so the result is compared with the level and grey of that
    // pixel and not with the values in the table.
    const CPoint p = wnd.ClientToLogical(CPoint(to.x(), to.y()));
    const CDensityConversion& after = Conv();
    switch (c.code) {
      case 4: EXPECT_EQ(after.iDataLevel, p.x); EXPECT_EQ(after.iGrayLevel, p.y); break;
      // The pivot stays at level 4000, so lifting the line at 4600 from grey 204 to 240 steepens
      // it, from about 0.13 to 112 / 600 = 0.19.
      case 3: EXPECT_EQ(after.iDataLevel, before.iDataLevel); EXPECT_GT(after.fSlope, before.fSlope); break;
      case 2: EXPECT_EQ(after.iGrayLevel, p.y); EXPECT_EQ(after.iDataLevel, before.iDataLevel); break;
      case 1: EXPECT_EQ(after.iDataLevel, p.x); EXPECT_EQ(after.iGrayLevel, before.iGrayLevel); break;
      case 8:  // the upper edge stays
        // The edges are the level plus and minus half the width. Pulling the lower edge from 3000
        // to 2500 while the upper stays at 5000 gives about width 2500 and level 3750. The
        // tolerance of 2 covers the rounding to pixels and whole levels.
        EXPECT_NEAR(after.GetWindowLevelUnlimited() + after.GetWindowWidthLimited() / 2.0,
                    before.GetWindowLevelUnlimited() + before.GetWindowWidthLimited() / 2.0, 2.0);
        EXPECT_NEAR(after.GetWindowLevelUnlimited() - after.GetWindowWidthLimited() / 2.0, p.x, 2.0);
        break;
      case 9:  // the lower edge stays
        EXPECT_NEAR(after.GetWindowLevelUnlimited() - after.GetWindowWidthLimited() / 2.0,
                    before.GetWindowLevelUnlimited() - before.GetWindowWidthLimited() / 2.0, 2.0);
        EXPECT_NEAR(after.GetWindowLevelUnlimited() + after.GetWindowWidthLimited() / 2.0, p.x, 2.0);
        break;
      default: break;
    }
  }
  // The final update reaches the main window at idle.
  Press(W(), PixelOf(Conv().iDataLevel, Conv().iGrayLevel));
  Release(W(), PixelOf(Conv().iDataLevel, Conv().iGrayLevel));
  // Forgets what the main window got earlier; the loop above has emptied the queue, so just the
  // update from this press and release is left in it.
  main.messages.clear();
  PostDeferredMessages();
  QApplication::processEvents();
  EXPECT_EQ(main.WParams(WMU_UPDATE_HISTOGRAM), (std::vector<WPARAM>{1}));
}

TEST_F(HistogramWndFixture, LowerEdgeRightOfTheLevelChangesNothingButNotifies) {
  LoadRandomHistogram(4);
  Conv().SetWindowWidth(2000);
  const CDensityConversion before(Conv());
  const int lower = Conv().GetWindowLevelUnlimited() - Conv().GetWindowWidthLimited() / 2;
  Press(W(), PixelOf(lower, 250));
  ASSERT_EQ(wnd.GetDragCode(), 8);
  // The lower edge is pulled 500 levels beyond the centre, where half the width would be negative.
  // The conversion keeps its values, but the host and the queue still hear of the step.
  DragTo(W(), PixelOf(Conv().GetWindowLevelUnlimited() + 500, 250));
  QApplication::processEvents();
  EXPECT_TRUE(SameConversion(before, Conv()));
  EXPECT_EQ(host.Count(WMU_UPDATE_CONTROLS), 1);
  EXPECT_EQ(DeferredHistogramWParams(), (std::vector<WPARAM>{0}));
  // Losing the focus ends a drag as a release does.
  Press(W(), PixelOf(Conv().iDataLevel, Conv().iGrayLevel));
  ASSERT_EQ(wnd.GetDragCode(), 4);
  // Empties the queue, so that the update seen next comes from the loss of focus.
  DeferredHistogramWParams();
  wnd.OnKillFocus(nullptr);
  EXPECT_EQ(wnd.GetDragCode(), 0);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_EQ(DeferredHistogramWParams(), (std::vector<WPARAM>{1}));
  // The conversion has not changed since the start, so the edge worked out above is still the
  // right place to press.
  Press(W(), PixelOf(lower, 250));
  ASSERT_EQ(wnd.GetDragCode(), 8);
  // A release far outside the control ends the drag: the control holds the capture.
  Release(W(), QPoint(-300, 900));
  EXPECT_EQ(wnd.GetDragCode(), 0);
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_EQ(DeferredHistogramWParams(), (std::vector<WPARAM>{1}));
}

TEST_F(HistogramWndFixture, LogAndIdentityModesHitNothingButTheWheelMovesTheLevel) {
  LoadRandomHistogram(5);
  // In both modes even a press on the pivot, the surest hit in the linear mode, must find nothing
  // and take no capture.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Conv().ResetToFullRange();
    Conv().SetWindowWidth(2000);
    // Set after the reset and the width, so that neither of them can undo the mode.
    Conv().eConvertMode = mode;
    EXPECT_EQ(wnd.HitTestDensity(CPoint(Conv().iDataLevel, Conv().iGrayLevel)), 0);
    Press(W(), PixelOf(Conv().iDataLevel, Conv().iGrayLevel));
    EXPECT_EQ(wnd.GetDragCode(), 0);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    Release(W(), PixelOf(Conv().iDataLevel, Conv().iGrayLevel));
    const int level = Conv().GetWindowLevelUnlimited();
    Wheel(W(), 240);
    // Two notches move the level by twice the document's level step of 10; one notch back takes 10
    // off again.
    EXPECT_EQ(Conv().GetWindowLevelUnlimited(), level + 20);
    Wheel(W(), -120);
    EXPECT_EQ(Conv().GetWindowLevelUnlimited(), level + 10);
  }
  // Neither the refused presses nor the wheel steps queue a histogram update.
  EXPECT_TRUE(DeferredHistogramWParams().empty());
}
