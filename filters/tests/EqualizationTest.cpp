// Histogram-equalisation tables: the single-value cases, whole tables against a numpy reference,
// one table per colour channel, row gaps ignored, overlapping rows, and the size and busy statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "filters/QuillonApp.h"
#include "filters/tests/FilterTestTools.h"

namespace {

using namespace filtertest;

// Both tables start at 1, so a 0 found below was written by the call and not left over. With one
// value in the image the table is a step: 0 below the value, one level from it upwards. That level
// stays short of the top: 65536 x 1000/1001 = 65470.53 is expected as 65471, and 256 x 100/101 =
// 253.47 as 253.
TEST(Equalization, OneValueMapsToItsShareOfTheRange) {
  CQuillonApp app;
  std::vector<unsigned short> table16(65536, 1);
  const std::vector<unsigned short> image16(1000, 4321);  // 40 x 25
  ASSERT_EQ(app.EqualizeHistogramFor16bit(40, 25, image16.data(), table16.data()), 0);
  EXPECT_EQ(table16[0], 0);
  EXPECT_EQ(table16[4320], 0);
  EXPECT_EQ(table16[4321], 65471);
  EXPECT_EQ(table16[65535], 65471);

  std::vector<unsigned char> table8(256, 1);
  const std::vector<unsigned char> image8(100, 77);  // 10 x 10
  ASSERT_EQ(app.EqualizeHistogramFor8bit(10, 10, 10, image8.data(), table8.data()), 0);
  EXPECT_EQ(table8[76], 0);
  EXPECT_EQ(table8[77], 253);
  EXPECT_EQ(table8[255], 253);

  // 170 non-zero pixels reach 255, 169 do not; zeros take no share.
  std::vector<unsigned char> image(340, 0);
  // The image has 34 x 10 = 340 pixels, half of them 9. Counting only those 170 gives 256 x
  // 170/171 = 254.503, which rounds to 255; one pixel fewer gives 256 x 169/170 = 254.494, which
  // rounds to 254. The two calls sit on either side of the rounding limit.
  std::fill_n(image.begin(), 170, 9);
  ASSERT_EQ(app.EqualizeHistogramFor8bit(34, 34, 10, image.data(), table8.data()), 0);
  EXPECT_EQ(table8[0], 0);
  EXPECT_EQ(table8[9], 255);
  image[0] = 0;
  ASSERT_EQ(app.EqualizeHistogramFor8bit(34, 34, 10, image.data(), table8.data()), 0);
  EXPECT_EQ(table8[9], 254);

  // Without a non-zero pixel there is nothing to share out, and the whole table must come back 0.
  // It still holds 254s from the call before, so entries left unwritten would show.
  const std::vector<unsigned char> zeros(12, 0);
  ASSERT_EQ(app.EqualizeHistogramFor8bit(4, 4, 3, zeros.data(), table8.data()), 0);
  EXPECT_EQ(table8, std::vector<unsigned char>(256, 0));
}

// The same pixels go to the Python script and to the method, and the tables are compared entry by
// entry with no tolerance. Input and result of the script pass through raw files in a temporary
// folder; its log is printed only when it fails.
TEST(Equalization, TablesEqualTheNumpyReference) {
  ORVTEST_REQUIRE_PYTHON(kNumpy);
  const fs::path dir = orvtest::MakeTempDir("equalize");
  CQuillonApp app;
  std::string log;
  // A skewed 16-bit image of odd size: most values small, a few spread high.
  const int w16 = 37, h16 = 29;
  // 37 x 29 = 1073 pixels. The last index the next loop reaches is 1071, so its values end at
  // 61071 and fit 16 bits. The zeroing loop comes after it and wins where both hit, as at index
  // 28.
  std::vector<unsigned short> image16 = RandomPixels<unsigned short>(w16 * h16, 11, 3000);
  for (std::size_t i = 0; i < image16.size(); i += 7) image16[i] = static_cast<unsigned short>(60000 + i);
  for (std::size_t i = 3; i < image16.size(); i += 5) image16[i] = 0;
  WriteRaw(dir / "in16.raw", image16);
  ASSERT_EQ(Python("equalize_reference.py", Quote(dir / "in16.raw") + " 16 " + Quote(dir / "out16.raw"), &log), 0)
      << log;
  std::vector<unsigned short> table16(65536);
  ASSERT_EQ(app.EqualizeHistogramFor16bit(w16, h16, image16.data(), table16.data()), 0);
  EXPECT_EQ(table16, ReadRaw<unsigned short>(dir / "out16.raw"));

  // 8-bit rows 5 bytes longer than the image; the gap bytes (255) must not count.
  const int w8 = 23, h8 = 17, step = 28;
  const std::vector<unsigned char> packed = RandomPixels<unsigned char>(w8 * h8, 12, 200);
  // The script gets the packed pixels, the method the padded rows. The 5 x 17 = 85 gap bytes would
  // add to the count of 255 and move the table away from the reference.
  std::vector<unsigned char> rows(static_cast<std::size_t>(step) * h8, 255);
  for (int y = 0; y < h8; ++y) std::copy_n(&packed[y * w8], w8, &rows[y * step]);
  WriteRaw(dir / "in8.raw", packed);
  ASSERT_EQ(Python("equalize_reference.py", Quote(dir / "in8.raw") + " 8 " + Quote(dir / "out8.raw"), &log), 0)
      << log;
  std::vector<unsigned char> table8(256);
  ASSERT_EQ(app.EqualizeHistogramFor8bit(step, w8, h8, rows.data(), table8.data()), 0);
  EXPECT_EQ(table8, ReadRaw<unsigned char>(dir / "out8.raw"));
}

TEST(Equalization, ColourGivesOneTablePerChannel) {
  // Channel c of every pixel: a value of its own range, so the three tables differ.
  const int w = 9, h = 7, step = 3 * w + 2;
  std::vector<unsigned char> image(static_cast<std::size_t>(step) * h, 0xFF);
  std::vector<unsigned char> planes[3];
  for (int c = 0; c < 3; ++c) planes[c] = RandomPixels<unsigned char>(w * h, 20 + c, 60 * (c + 1));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) image[y * step + 3 * x + c] = planes[c][y * w + x];
  CQuillonApp app;
  unsigned char tables[3][256];
  ASSERT_EQ(app.EqualizeHistogramForColor(step, w, h, image.data(), tables[0], tables[1], tables[2]), 0);
  for (int c = 0; c < 3; ++c) {
    unsigned char expected[256];
    // The 8-bit method on a packed plane, its step equal to the width, serves as the reference for
    // the colour method; the test above holds it against numpy.
    ASSERT_EQ(app.EqualizeHistogramFor8bit(w, w, h, planes[c].data(), expected), 0);
    EXPECT_TRUE(std::equal(expected, expected + 256, tables[c])) << "channel " << c;
  }
  // Guards the comparison itself: if the planes gave equal tables, a method that filled all three
  // from one channel would pass the loop above.
  EXPECT_FALSE(std::equal(tables[0], tables[0] + 256, tables[1]));

  // Equal channels give equal tables.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image[y * step + 3 * x + 1] = image[y * step + 3 * x + 2] = image[y * step + 3 * x];
  ASSERT_EQ(app.EqualizeHistogramForColor(step, w, h, image.data(), tables[0], tables[1], tables[2]), 0);
  EXPECT_TRUE(std::equal(tables[0], tables[0] + 256, tables[1]));
  EXPECT_TRUE(std::equal(tables[0], tables[0] + 256, tables[2]));
}

// Rows 7 bytes (colour: 7 pixels) apart of 8 pixels each overlap, either way: the tables are those
// of the rows where the step puts them, read from a buffer of exactly (h - 1) x |step| + the row's
// bytes (the address sanitizer sees a byte read past it).
TEST(Equalization, ShortRowStepsReadTheOverlappingRows) {
  const int w = 8, h = 8;
  for (const int bytesPerPixel : {1, 3}) {
    for (const int step : {7 * bytesPerPixel, -7 * bytesPerPixel}) {
      SCOPED_TRACE(::testing::Message() << bytesPerPixel << " bytes a pixel, step " << step);
      // For one byte a pixel this is 7 x 7 + 8 = 57 bytes, for colour 7 x 21 + 24 = 171.
      const std::size_t extent = static_cast<std::size_t>(h - 1) * std::abs(step) + w * bytesPerPixel;
      const std::vector<unsigned char> bytes = RandomPixels<unsigned char>(extent, 30 + bytesPerPixel, 250);
      // The address passed to the method is that of row 0. With a negative step this row lies
      // highest in memory: at byte 49 for step -7, which puts row 7 at 49 - 49 = 0. Starting at 0
      // would send the later rows below the buffer.
      const std::ptrdiff_t first = step < 0 ? std::ptrdiff_t{h - 1} * -step : 0;
      std::vector<unsigned char> planes[3];
      // Takes each row from where the step puts it, shared pixels twice: with step 7, byte 7 is
      // the last pixel of row 0 and the first of row 1, and counts in both.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < bytesPerPixel; ++c)
            planes[c].push_back(bytes[static_cast<std::size_t>(first + std::ptrdiff_t{y} * step + x * bytesPerPixel + c)]);
      const auto image = std::make_unique<unsigned char[]>(extent);
      std::copy(bytes.begin(), bytes.end(), image.get());
      CQuillonApp app;
      unsigned char want[3][256], got[3][256];
      for (int c = 0; c < bytesPerPixel; ++c) ASSERT_EQ(app.EqualizeHistogramFor8bit(w, w, h, planes[c].data(), want[c]), 0);
      if (bytesPerPixel == 1)
        ASSERT_EQ(app.EqualizeHistogramFor8bit(step, w, h, image.get() + first, got[0]), 0);
      else
        ASSERT_EQ(app.EqualizeHistogramForColor(step, w, h, image.get() + first, got[0], got[1], got[2]), 0);
      for (int c = 0; c < bytesPerPixel; ++c) EXPECT_TRUE(std::equal(want[c], want[c] + 256, got[c])) << "channel " << c;
    }
  }
}

TEST(Equalization, SizeFaultsAndBusyLeaveTheTablesUnwritten) {
  const std::vector<unsigned char> image(64, 5);
  const std::vector<unsigned short> image16(64, 5);
  struct Case {
    int rowStep, width, height;
    bool nullImage;
  };
  // One fault per entry: zero width, negative height, zero height, a pixel count of 2^32, which
  // would wrap to 0 in 32 bits, and a null image. The buffers hold 64 elements, so the refusal has
  // to come before the pixels are read.
  const Case kCases[] = {
      {8, 0, 8, false}, {8, 8, -1, false}, {8, 8, 0, false}, {8, 65536, 65536, false}, {8, 8, 8, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.rowStep << " " << c.width << " x " << c.height << (c.nullImage ? " null" : ""));
    CQuillonApp app;
    std::vector<unsigned char> t0(256, 9), t1(256, 9), t2(256, 9);
    std::vector<unsigned short> t16(65536, 9);
    const unsigned char* px = c.nullImage ? nullptr : image.data();
    EXPECT_EQ(app.EqualizeHistogramFor8bit(c.rowStep, c.width, c.height, px, t0.data()), 5);
    EXPECT_EQ(app.EqualizeHistogramForColor(3 * c.rowStep, c.width, c.height, px, t0.data(), t1.data(), t2.data()), 5);
    EXPECT_EQ(app.EqualizeHistogramFor16bit(c.width, c.height, c.nullImage ? nullptr : image16.data(), t16.data()), 5);
    EXPECT_EQ(t0, std::vector<unsigned char>(256, 9));
    EXPECT_EQ(t16, std::vector<unsigned short>(65536, 9));
  }
  CQuillonApp app;
  std::vector<unsigned char> t(256, 9);
  EXPECT_EQ(app.EqualizeHistogramFor8bit(8, 8, 8, image.data(), nullptr), 5);
  // Takes the place of a method still running on the same object. The call below also has a zero
  // width, which gave 5 above, so its 6 tells which check wins.
  ASSERT_TRUE(app.TryEnterBusy());
  EXPECT_EQ(app.EqualizeHistogramFor8bit(8, 0, 8, image.data(), t.data()), 6);  // busy before the size test
  EXPECT_EQ(t, std::vector<unsigned char>(256, 9));
}

}  // namespace
