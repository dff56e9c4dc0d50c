/*
 * Checks the text, fonts, size and drawing of the profile read-out by feeding it fixed statistics
 * and comparing the exact strings and pixels that come out. Small stand-alone shapes and an image
 * source supply the numbers, and one calibration of slope 0.5 and intercept -1000 converts them.
 * Setting a profile fills the title and lines, which the size calculation and the item drawing
 * then use. A QApplication has to exist before fonts are measured, so the tests fetch it first.
 */
#include "platform/testsupport/QtTestApp.h"
#include "viewer/model/widgets/ProfileDataControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <string>
#include <vector>


namespace {

QApplication& ProfileControlApp() { return orvtest::QtApplication<QApplication>(); }

// Writes the base's value, mean and deviation directly, so a test picks the statistics without
// having to measure an image.
class ProfileControlShape : public CProfileBase {
 public:
  ProfileControlShape(double value, double mean, double deviation) {
    m_dValue = value;
    m_dMean = mean;
    m_dDeviation = deviation;
  }
};

// A control holding a title and no lines.
class ProfileControlTitleOnly : public CProfileDataControl {
 public:
  explicit ProfileControlTitleOnly(const std::wstring& title) { m_strTitle = title; }
};

class ProfileControlImageWindow : public IImageStatistics {
 public:
  double GetImageAverage() const override { return 1234.567; }
  double GetImageDeviation() const override { return 89.126; }
};

CHounsfieldUnits ProfileControlCalibration(int reliability, BOOL enabled) {
  CHounsfieldUnits hu;
  // With this slope and intercept raw 0 becomes -1000, raw 2100 becomes 50 and raw 7999 becomes
  // 2999.5.
  hu.dSlope = 0.5;
  hu.dIntercept = -1000;
  hu.iReliability = reliability;
  hu.bEnabled = enabled;
  return hu;
}

}  // namespace

TEST(ProfileDataControl, AreaProfileLinesWithAndWithoutUnit) {
  ProfileControlApp();
  const ProfileControlShape shape(12.345, 2100, 30);
  struct Case {
    int reliability;
    BOOL enabled;
    std::wstring suffix;
  };
  // The expected numbers are the same in the four cases and just the suffix changes: reliability 2
  // gives [HU], 1 gives [--], and 0 or a disabled calibration gives none. The average is still
  // 50.00 with calibration disabled, so the flag governs the unit and not the conversion.
  for (const Case& c : std::vector<Case>{{2, TRUE, L" [HU]"}, {1, TRUE, L" [--]"}, {2, FALSE, L""}, {0, TRUE, L""}}) {
    CProfileDataControl control;
    // Minimum, maximum and most frequent value are shown without conversion, rounded with ties
    // going to the even number: 2999.5 becomes 3000 but 40.5 becomes 40.
    control.SetAreaProfile(-1000.4, 2999.5, 40.5, shape, ProfileControlCalibration(c.reliability, c.enabled));
    EXPECT_EQ(control.GetTitle(), L"Area Profile (Gray Level)");
    // Mean 2100 × 0.5 - 1000 = 50; deviation 30 × 0.5 = 15 (no intercept).
    const std::vector<std::wstring> expected = {
        L"Area: 12.35sqmm",
        L"Minimum:  -1000" + c.suffix,
        L"Maximum: 3000" + c.suffix,
        L"Most Frequent: 40" + c.suffix,
        L"Average:   50.00" + c.suffix,
        L"Deviation:  15.00" + c.suffix,
    };
    EXPECT_EQ(control.GetLines(), expected) << c.reliability << " " << c.enabled;
  }
}

TEST(ProfileDataControl, LineProfileAndImageStatistics) {
  ProfileControlApp();
  CProfileDataControl control;
  const ProfileControlShape line(7.0, 0, 0);
  // The tie rule shows again here, 250.5 becoming 250. A line profile lists no average or
  // deviation.
  control.SetLineProfile(-5, 250.5, line, ProfileControlCalibration(2, TRUE));
  EXPECT_EQ(control.GetTitle(), L"Line Profile (Gray Level)");
  EXPECT_EQ(control.GetLines(),
            (std::vector<std::wstring>{L"Length: 7.00mm", L"Minimum:  -5 [HU]", L"Maximum: 250 [HU]"}));

  control.Clear();
  EXPECT_TRUE(control.GetLines().empty());
  EXPECT_TRUE(control.GetTitle().empty());
  // The average and deviation arrive already calibrated: 1234.567 is printed as 1234.57, not put
  // through the slope first.
  control.SetImageStatistics(ProfileControlImageWindow(), ProfileControlCalibration(2, TRUE));
  EXPECT_EQ(control.GetTitle(), L"Image Statistics (Gray Level)");
  // Minimum and maximum are the densities of raw 0 and 7999, not of the image.
  EXPECT_EQ(control.GetLines(),
            (std::vector<std::wstring>{L"Minimum:  -1000 [HU]", L"Maximum: 3000 [HU]", L"Average:   1234.57 [HU]",
                                       L"Deviation:  89.13 [HU]"}));
  // Lines are joined by CR LF with none after the last, and the title is left out.
  EXPECT_EQ(control.GetStatisticsText(),
            L"Minimum:  -1000 [HU]\r\nMaximum: 3000 [HU]\r\nAverage:   1234.57 [HU]\r\nDeviation:  89.13 [HU]");
  control.Clear();
  EXPECT_EQ(control.GetStatisticsText(), L"");
}

TEST(ProfileDataControl, FontsAndCalcSize) {
  ProfileControlApp();
  CProfileDataControl control;
  EXPECT_EQ(control.GetTitleFont().lfUnderline, 1);
  EXPECT_EQ(control.GetTitleFont().lfHeight, control.GetLineFont().lfHeight - 2);

  SIZE empty{};
  control.CalcSize(empty);
  EXPECT_EQ(empty.cx, 0);  // no text: no margins either

  ASSERT_TRUE(control.Create(nullptr, RECT{0, 0, 300, 200}, 1000, false));
  control.SetAreaProfile(0, 0, 0, ProfileControlShape(1, 0, 0), CHounsfieldUnits());
  const std::vector<std::wstring> lines = control.GetLines();
  const std::wstring title = control.GetTitle();
  // The extents, measured on their own.
  QImage scratch(1, 1, QImage::Format_RGB32);
  CDC dc(&scratch);
  dc.SelectFont(control.GetTitleFont());
  const CSize titleExtent = dc.GetTextExtent(title);
  dc.SelectFont(control.GetLineFont());
  // The width is that of the widest text, title included, while the line heights add up.
  LONG width = titleExtent.cx, linesHeight = 0;
  for (const std::wstring& line : lines) {
    width = std::max(width, dc.GetTextExtent(line).cx);
    linesHeight += dc.GetTextExtent(line).cy;
  }
  SIZE full{};
  control.CalcSize(full);
  EXPECT_EQ(full.cx, width + 16);
  // The title's height counts twice when lines follow it, which leaves a blank row below it. The
  // 16 is a margin of 8 pixels on both sides.
  EXPECT_EQ(full.cy, 2 * titleExtent.cy + linesHeight + 16);

  // The title alone is not doubled.
  ProfileControlTitleOnly titled(L"Image Statistics (Gray Level)");
  SIZE titleOnly{};
  titled.CalcSize(titleOnly);
  dc.SelectFont(titled.GetTitleFont());
  const CSize extent = dc.GetTextExtent(L"Image Statistics (Gray Level)");
  EXPECT_EQ(titleOnly.cx, extent.cx + 16);
  EXPECT_EQ(titleOnly.cy, extent.cy + 16);
  control.DestroyWindow();
}

TEST(ProfileDataControl, DrawItemFramesAndWritesInsideTheMargins) {
  ProfileControlApp();
  CProfileDataControl control;
  control.SetAreaProfile(0, 100, 50, ProfileControlShape(3, 10, 2), CHounsfieldUnits());
  control.SetBkColor(RGB(255, 255, 255));
  // The image is larger than the item, so green pixels left around it show that nothing was drawn
  // outside.
  QImage image(260, 200, QImage::Format_RGB32);
  image.fill(Qt::green);
  CDC dc(&image);
  dc.SetTextColor(RGB(1, 2, 3));
  DRAWITEMSTRUCT item;
  item.pDC = &dc;
  item.rcItem = RECT{10, 10, 250, 190};
  control.DrawItem(&item);
  // Frame in the window-frame colour, background inside, nothing outside the item.
  EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, 0x646464u);
  // Right and bottom are exclusive, so the item ending at 250, 190 has its last pixel at 249, 189.
  EXPECT_EQ(image.pixel(249, 189) & 0xFFFFFF, 0x646464u);
  EXPECT_EQ(image.pixel(9, 9) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(image.pixel(250, 100) & 0xFFFFFF, 0x00FF00u);
  // Text only inside the deflated rectangle; the margin band stays background.
  int dark = 0;
  for (int y = 11; y < 189; ++y)
    for (int x = 11; x < 249; ++x) {
      // The text area is the item shrunk by 8 on each side: 10 + 8 = 18, 250 - 8 = 242 and 190 - 8
      // = 182.
      const bool inside = x >= 18 && x < 242 && y >= 18 && y < 182;
      const bool background = (image.pixel(x, y) & 0xFFFFFF) == 0xFFFFFFu;
      if (!inside) {
        ASSERT_TRUE(background) << x << "," << y;
      }
      if (!background) ++dark;
    }
  // Without a minimum of text pixels, an empty item would pass the margin check too.
  EXPECT_GT(dark, 100);
  // The DC's own state is back.
  EXPECT_EQ(dc.GetTextColor(), RGB(1, 2, 3));
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
}
