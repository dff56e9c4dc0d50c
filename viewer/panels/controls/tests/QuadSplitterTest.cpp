#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/panels/controls/QuadSplitter.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace fs = std::filesystem;

namespace {

TEST(QuadSplitterTest, BarsSitAtTheirPositionsAndClampToTheLeftEdge) {
  ctltest::App();
  CQuadSplitter splitter;
  const RECT rc{0, 0, 100, 80};
  struct Case {
    double pos;
    int left;
  };
  for (const Case& c : {Case{0, 47}, Case{-1, 0}, Case{1, 97}, Case{0.5, 72}, Case{-0.5, 22}}) {
    splitter.m_dVertBarPos = c.pos;
    const RECT bar = splitter.GetVertBarRect(rc);
    EXPECT_EQ(bar.left, c.left) << c.pos;
    EXPECT_EQ(bar.right, c.left + 6) << c.pos;
    EXPECT_EQ(bar.top, 0);
    EXPECT_EQ(bar.bottom, 80);
  }
  splitter.m_dHorzBarPos = 0;
  const RECT horz = splitter.GetHorzBarRect(RECT{10, 20, 110, 100});
  EXPECT_EQ(horz.top, 57);  // centre 60 less half the height
  EXPECT_EQ(horz.left, 10);
  EXPECT_EQ(horz.right, 110);
}

TEST(QuadSplitterTest, HitsTakeThreePixelsOfSlackAndDisabledHitsNothing) {
  ctltest::App();
  CQuadSplitter splitter;
  const RECT rc{0, 0, 100, 100};  // both bars from 47 to 53
  struct Case {
    POINT p;
    int hit;
  };
  for (const Case& c : {Case{{44, 10}, 1}, Case{{43, 10}, 0}, Case{{55, 10}, 1}, Case{{56, 10}, 0},
                        Case{{10, 44}, 2}, Case{{10, 56}, 0}, Case{{50, 50}, 3}, Case{{44, 56 - 1}, 3},
                        Case{{20, 20}, 0}})
    EXPECT_EQ(splitter.HitTest(c.p, rc), c.hit) << c.p.x << "," << c.p.y;

  splitter.SetHitCursor(1);
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_SIZEWE);
  splitter.SetHitCursor(3);
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_SIZEALL);
  splitter.SetHitCursor(0);
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_ARROW);
  splitter.SetHitCursor(2);
  splitter.m_bEnabled = FALSE;
  EXPECT_EQ(splitter.HitTest(POINT{50, 50}, rc), 0);
  splitter.SetHitCursor(1);
  EXPECT_EQ(GetCursorId(GetCursor()), IDC_SIZENS);  // left alone
  QImage image(100, 100, QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc(&image);
  splitter.DrawBars(&dc, rc);
  EXPECT_EQ(image.pixel(50, 50) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(QuadSplitterTest, PanesLieBesideTheBarsAndImagesAreCentredInThem) {
  ctltest::App();
  CQuadSplitter splitter;
  splitter.m_dVertBarPos = 0.2;  // bar 57..63
  splitter.m_dHorzBarPos = -0.5;  // bar 22..28
  const RECT rc{0, 0, 100, 100};
  RECT pane;
  splitter.GetPaneRect(&pane, FALSE, FALSE, rc);
  EXPECT_EQ(CRect(pane), CRect(0, 0, 57, 22));
  splitter.GetPaneRect(&pane, TRUE, TRUE, rc);
  EXPECT_EQ(CRect(pane), CRect(63, 28, 100, 100));
  RECT fit;
  // A wide image fills the width of the bottom-left pane (57 x 72) and is centred vertically.
  splitter.FitImageInPane(&fit, TRUE, FALSE, RECT{0, 0, 200, 100}, rc);
  EXPECT_EQ(CRect(fit), CRect(0, 50, 57, 78));  // height 28; 64 - 14
  // A tall one fills the height of the top-right pane (37 x 22) and is centred horizontally.
  splitter.FitImageInPane(&fit, FALSE, TRUE, RECT{0, 0, 10, 20}, rc);
  EXPECT_EQ(CRect(fit), CRect(76, 0, 87, 22));  // width 11; 81 - 5
  // An image with no width or no height gives an empty rectangle at the pane's centre (81, 11).
  for (const RECT image : {RECT{0, 0, 0, 0}, RECT{0, 0, 0, 20}, RECT{0, 0, 10, 0}, RECT{5, 5, 3, 9}}) {
    splitter.FitImageInPane(&fit, FALSE, TRUE, image, rc);
    EXPECT_EQ(CRect(fit), CRect(81, 11, 81, 11)) << image.right << "x" << image.bottom;
  }
}

// The bars of a small client area, painted over white, match their golden image.
TEST(QuadSplitterTest, PaintedBarsMatchTheGoldenImage) {
  ctltest::App();
  ORVTEST_REQUIRE_PROGRAM("compare");
  CQuadSplitter splitter;
  splitter.m_dVertBarPos = -0.25;
  splitter.m_dHorzBarPos = 0.5;
  QImage image(40, 30, QImage::Format_RGB32);
  image.fill(Qt::white);
  CDC dc(&image);
  splitter.DrawBars(&dc, RECT{0, 0, 40, 30});
  const fs::path out = orvtest::MakeTempDir("splitter") / "splitter_bars.png";
  ASSERT_TRUE(image.save(QString::fromStdString(out.string())));
  const fs::path golden = fs::path(ORVELLA_TEST_DATA) / "splitter_bars.png";
  if (std::getenv("ORVELLA_WRITE_GOLDEN")) image.save(QString::fromStdString(golden.string()));
  std::string metric;
  const int rc = orvtest::RunCommand("compare -metric AE " + orvtest::Quote(golden) + " " + orvtest::Quote(out) +
                                         " null: 2>&1",
                                     &metric);
  EXPECT_NE(rc, 2) << metric;
  EXPECT_EQ(std::atof(metric.c_str()), 0.0) << metric;
  // The bar colour fills both bars, the rest stays white.
  EXPECT_EQ(image.pixel(14, 2) & 0xFFFFFF, 0xF0F0F0u);
  EXPECT_EQ(image.pixel(30, 22) & 0xFFFFFF, 0xF0F0F0u);
  EXPECT_EQ(image.pixel(5, 5) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
