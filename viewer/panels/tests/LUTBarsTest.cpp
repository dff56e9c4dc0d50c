/*
 * Checks the grey-scale colour table entry by entry, then how a bar turns its table into screen
 * columns. The table tests set their window through one helper and compare the result with
 * hand-worked values and with a Python script's output. The column tests use numbered colours, so
 * a column tells which entry it came from, and the last test reads pixels back from the painted
 * widget.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "viewer/panels/GrayScaleTable.h"
#include "viewer/panels/tests/HistogramTestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr COLORREF kUnder = RGB(170, 255, 255);
constexpr COLORREF kOver = RGB(255, 170, 255);

// Rebuilds t for one window and returns the same object. Build works from the fields, so they are
// written first. m_bEnabled is left alone: a test that wants the bar drawn in colour sets it
// itself.
CGrayScaleTable& Window(CGrayScaleTable& t, int centre, int width, bool under, bool over, bool inverted) {
  t.m_iWindowCenter = centre;
  t.m_iWindowWidth = width;
  t.m_bShowUnderflow = under;
  t.m_bShowOverflow = over;
  t.m_bInverted = inverted;
  t.m_crUnderflow = kUnder;
  t.m_crOverflow = kOver;
  t.Build(FALSE);
  return t;
}

COLORREF Grey(unsigned k) { return RGB(k, k, k); }

}  // namespace

TEST(GrayScaleTable, RampAndOuterColours) {
  CGrayScaleTable t(8000);
  Window(t, 4000, 8000, false, false, false);
  EXPECT_EQ(t.GetTable()(0), Grey(0));
  EXPECT_EQ(t.GetTable()(7999), Grey(255)) << "MulDiv(7999, 255, 8000) rounds to 255";

  // The ramp covers entries 800 to 1199, from 1000 - 400 / 2 up to but not including 1000 + 400 /
  // 2. Entry 1199 is 399 steps in, and 399 * 255 / 400 = 254.4 gives 254, so this ramp ends just
  // short of white.
  Window(t, 1000, 400, true, true, false);
  EXPECT_EQ(t.GetTable()(0), kUnder);
  EXPECT_EQ(t.GetTable()(799), kUnder);
  EXPECT_EQ(t.GetTable()(800), Grey(0));
  EXPECT_EQ(t.GetTable()(1199), Grey(254));
  EXPECT_EQ(t.GetTable()(1200), kOver);
  EXPECT_EQ(t.GetTable()(7999), kOver);
  // Inverting turns grey 254 into 255 - 254 = 1 and also swaps the outer colours, so the overflow
  // colour now lies below the ramp.
  Window(t, 1000, 400, true, true, true);
  EXPECT_EQ(t.GetTable()(799), kOver);
  EXPECT_EQ(t.GetTable()(800), Grey(255));
  EXPECT_EQ(t.GetTable()(1199), Grey(1));
  EXPECT_EQ(t.GetTable()(1200), kUnder);

  // A width of 0 splits the table at the centre.
  Window(t, 3000, 0, false, false, false);
  EXPECT_EQ(t.GetTable()(2999), Grey(0));
  EXPECT_EQ(t.GetTable()(3000), Grey(255));
  // A ramp of one entry is black, white when inverted.
  Window(t, 3000, 2, false, false, false);
  EXPECT_EQ(t.GetTable()(2999), Grey(0));
  Window(t, 3000, 2, false, false, true);
  EXPECT_EQ(t.GetTable()(2999), Grey(255));
}

TEST(GrayScaleTable, BuildMatchesTheReference) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const fs::path dir = orvtest::MakeTempDir("graytable");
  struct Case {
    int n, centre, width;
    bool under, over, inverted;
  };
  // Some windows leave the table: centre 7900 with width 333 runs past the last entry, centre -50
  // with width 700 starts below entry 0, and 9999 is wider than the whole table. Odd widths such
  // as 77 and 3 have no whole half.
  const Case cases[] = {{8000, 4000, 8000, false, false, false}, {8000, 1000, 400, true, true, false},
                        {8000, 1000, 400, true, true, true},     {8000, 7900, 333, true, false, false},
                        {8000, -50, 700, false, true, true},     {8000, 3000, 0, true, true, false},
                        {8000, 4000, 9999, false, false, true},  {256, 128, 77, true, false, true},
                        {8000, 2500, 3, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(plat::FormatText("centre %d width %d", c.centre, c.width));
    CGrayScaleTable t(c.n);
    Window(t, c.centre, c.width, c.under, c.over, c.inverted);
    const fs::path out = dir / "table.bin";
    const std::string command = std::string(orvtest::kPython) + " " + orvtest::Script("gray_table_reference.py") +
                                " " + out.string() +
                                plat::FormatText(" %d %d %d %d %d %d %u %u 2>&1", c.n, c.centre, c.width, c.under,
                                                 c.over, c.inverted, kUnder, kOver);
    std::string output;
    // The cases share one output file, so the exit code is checked before reading: a table left by
    // an earlier case of 8000 entries would pass the size check.
    ASSERT_EQ(orvtest::RunCommand(command, &output), 0) << output;
    const std::string bytes = orvtest::ReadFile(out);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(c.n) * 4);
    int bad = 0;
    for (int i = 0; i < c.n; ++i) {
      COLORREF e;
      std::memcpy(&e, bytes.data() + 4 * i, 4);
      // The first three mismatches are printed, the rest only counted.
      if (t.GetTable()(i) != e && bad++ < 3) ADD_FAILURE() << i << ": " << std::hex << t.GetTable()(i) << " != " << e;
    }
    EXPECT_EQ(bad, 0);
  }
}

TEST(LUTCtrl, ColumnsFollowTheHistogramView) {
  CLUTCtrl lut(8000);
  std::vector<COLORREF> colours(8000);
  // Entry i holds i + 1, which leaves 0 free to mean black.
  for (int i = 0; i < 8000; ++i) colours[static_cast<std::size_t>(i)] = static_cast<COLORREF>(i + 1);
  lut.SetColorTable(colours.data(), 8000);
  EXPECT_EQ(lut.ColumnColors(4), (std::vector<COLORREF>{0, 0, 0, 0})) << "disabled is black";
  lut.m_bEnabled = 1;
  // Page 0, or an empty range: the whole table.
  EXPECT_EQ(lut.ColumnColors(4), (std::vector<COLORREF>{1, 2001, 4001, 6001}));
  lut.m_viewRange = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 7999, 7999, 8000, 7999, 0};
  EXPECT_EQ(lut.ColumnColors(4), (std::vector<COLORREF>{1, 2001, 4001, 6001}));
  // Four columns share a page of 400 entries, 100 each, starting at position 1000.
  lut.m_viewRange = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 7999, 400, 1000, 0};
  EXPECT_EQ(lut.ColumnColors(4), (std::vector<COLORREF>{1001, 1101, 1201, 1301}));
  // A position near the end reads past the table: black there.
  lut.m_viewRange = SCROLLINFO{sizeof(SCROLLINFO), SIF_ALL, 0, 7999, 400, 7800, 0};
  EXPECT_EQ(lut.ColumnColors(4), (std::vector<COLORREF>{7801, 7901, 0, 0}));
  // A table of another size is re-dimensioned.
  const COLORREF three[3] = {5, 6, 7};
  lut.SetColorTable(three, 3);
  EXPECT_EQ(lut.GetTable().XLen(), 3);
}

TEST(LUTCtrl, DrawsItsColumnsOnScreen) {
  histtest::App();
  histtest::CRecordingWnd host;
  host.Create(nullptr, RECT{0, 0, 300, 100});
  CGrayScaleTable t(8000);
  ASSERT_TRUE(t.Create(&host, RECT{0, 0, 200, 10}, 1330));
  Window(t, 4000, 8000, false, false, false);
  t.m_bEnabled = 1;
  t.Invalidate();
  const QImage shot = t.GetWidget()->grab().toImage();
  EXPECT_EQ(shot.pixelColor(0, 5), QColor(0, 0, 0));
  // Each of the 200 columns stands for 40 entries: column 100 shows entry 4000, where 127.5 rounds
  // to 128, and column 199 shows entry 7960, where 253.7 rounds to 254.
  EXPECT_EQ(shot.pixelColor(100, 5), QColor(128, 128, 128));
  EXPECT_EQ(shot.pixelColor(199, 9), QColor(254, 254, 254));
  t.m_bEnabled = 0;
  t.Invalidate();
  EXPECT_EQ(t.GetWidget()->grab().toImage().pixelColor(199, 9), QColor(0, 0, 0));
  t.DestroyWindow();
  host.DestroyWindow();
}
