/*
 * Checks the bitmaps made by CBmp_ (grey, with a palette) and CBmp24_ (colour) in two ways: by
 * sizes and bytes computed from the BMP layout, and through PIL as an independent reader. Bitmap
 * rows run from the bottom up and are padded to four bytes, while PIL lists pixels from the top
 * row, so the comparisons reverse the row index.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testsupport/TestSupport.h"
#include "rendering/volume/Bmp.h"
#include "rendering/volume/tests/TestTools.h"

namespace fs = std::filesystem;

namespace {

using voltest::LittleU32;

// PIL's reading of a BMP file: header words, then the pixel line.
std::vector<std::string> PilPixels(const fs::path& path, std::string* head) {
  std::string out;
  // EXPECT and not ASSERT, since an ASSERT needs a function returning void; after a failed run the
  // caller gets whatever lines there were.
  EXPECT_EQ(voltest::RunCommand("/usr/bin/python3 " + voltest::Script("bmp_pixels.py") + " " + voltest::Quote(path), &out), 0)
      << out;
  std::istringstream lines(out);
  std::string pixels;
  std::getline(lines, *head);
  std::getline(lines, pixels);
  return voltest::Words(pixels);
}

}  // namespace

TEST(Bmp, GreyImageOfAnArray) {
  CArray2D<unsigned char> a(-2, 2, 10, 12);  // 5 x 3
  for (int y = 10; y <= 12; ++y)
    for (int x = -2; x <= 2; ++x) a(x, y) = static_cast<unsigned char>(50 * (x + 2) + (y - 10));
  CBmp_<0> bmp;
  bmp.Create(a);
  // Rows of 5 bytes are padded to 8. The pixels start at 14 + 40 + 256 * 4 = 1078, and three rows
  // end at 1102.
  EXPECT_EQ(bmp.m_iStride, 8);
  EXPECT_EQ(std::uint32_t{bmp.FileHeader()->bfSize}, 1102u);
  EXPECT_EQ(std::uint32_t{bmp.FileHeader()->bfOffBits}, 1078u);
  EXPECT_EQ(bmp.Palette()[200].rgbGreen, 200);
  const auto path = orvtest::MakeTempDir("bmp") / "grey.bmp";
  ASSERT_TRUE(bmp.Save(path.string()));
  const std::string b = orvtest::ReadFile(path);
  ASSERT_EQ(b.size(), 1102u);
  EXPECT_EQ(b.substr(0, 2), "BM");
  EXPECT_EQ(LittleU32(b, 2), 1102u);
  EXPECT_EQ(LittleU32(b, 14), 40u);
  EXPECT_EQ(LittleU32(b, 18), 5u);
  EXPECT_EQ(LittleU32(b, 22), 3u);
  // The bit count is two bytes wide; the mask drops the low half of the compression field after
  // it.
  EXPECT_EQ(LittleU32(b, 28) & 0xFFFF, 8u);
  EXPECT_EQ(LittleU32(b, 54 + 4 * 7), 0x00070707u);  // palette entry 7
  // Bottom row first: the array's lowest y.
  EXPECT_EQ(static_cast<unsigned char>(b[1078 + 1]), a(-1, 10));
  EXPECT_EQ(static_cast<unsigned char>(b[1078 + 2 * 8 + 4]), a(2, 12));

  ORVTEST_REQUIRE_PYTHON("PIL");
  std::string head;
  const auto px = PilPixels(path, &head);
  EXPECT_EQ(head, "BMP L 5 3");
  ASSERT_EQ(px.size(), 15u);
  for (int row = 0; row < 3; ++row)  // PIL lists the top row first
    for (int x = 0; x < 5; ++x) EXPECT_EQ(px[row * 5 + x], std::to_string(a(x - 2, 12 - row)));
}

TEST(Bmp, ColourImage) {
  struct Case {
    int w, h, stride;
    std::uint32_t size;
  };
  // The size is 54 header bytes plus h strides: a row of 5 pixels takes 15 bytes, padded to 16, so
  // 54 + 2 * 16 = 86. Width 0 leaves the headers alone.
  for (const Case& c : {Case{4, 2, 12, 78}, Case{5, 2, 16, 86}, Case{1, 1, 4, 58}, Case{0, 3, 0, 54}}) {
    CBmp24_<0> bmp;
    const BITMAPINFOHEADER* info = bmp.Create(c.w, c.h);
    EXPECT_EQ(bmp.m_iStride, c.stride) << c.w;
    EXPECT_EQ(std::uint32_t{bmp.FileHeader()->bfSize}, c.size) << c.w;
    EXPECT_EQ(std::uint16_t{info->biBitCount}, 24);
    EXPECT_EQ(std::uint32_t{bmp.FileHeader()->bfOffBits}, 54u);
  }
  CBmp24_<0> bmp;
  bmp.Create(5, 2);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 5; ++j) {
      // Rows are a stride apart, not 3 * 5 bytes, because of the padding.
      unsigned char* p = bmp.Pixels() + i * bmp.m_iStride + 3 * j;
      p[0] = static_cast<unsigned char>(10 * j);       // blue
      p[1] = static_cast<unsigned char>(100 + i);      // green
      p[2] = static_cast<unsigned char>(200 + j + i);  // red
    }
  const auto dir = orvtest::MakeTempDir("bmp");
  const auto path = dir / "colour.bmp";
  ASSERT_TRUE(bmp.Save(path.string()));
  EXPECT_EQ(fs::file_size(path), 86u);
  EXPECT_FALSE(bmp.Save((dir / "no" / "x.bmp").string()));  // failure is reported
  EXPECT_FALSE(fs::exists(dir / "no"));

  ORVTEST_REQUIRE_PYTHON("PIL");
  std::string head;
  const auto px = PilPixels(path, &head);
  EXPECT_EQ(head, "BMP RGB 5 2");
  ASSERT_EQ(px.size(), 10u);
  for (int row = 0; row < 2; ++row)
    for (int j = 0; j < 5; ++j) {
      const int i = 1 - row;  // bitmap row 0 is the bottom
      // PIL gives red, green, blue; the bitmap stores them the other way round.
      EXPECT_EQ(px[row * 5 + j], std::to_string(200 + j + i) + "," + std::to_string(100 + i) + "," + std::to_string(10 * j));
    }
}

TEST(Bmp, NarrowPathsAreInTheAnsiCodePage) {
  CArray2D<unsigned char> a(0, 0, 0, 0);
  CBmp_<0> bmp;
  bmp.Create(a);
  const auto dir = orvtest::MakeTempDir("bmp");
  // "\x95\x5C" is one CP932 character (U+8868) whose trail byte is the backslash code.
  ASSERT_TRUE(bmp.Save((dir / "img").string() + "\x95\x5C.bmp"));
  // The name on disk is UTF-8, where U+8868 is E8 A1 A8; taking the trail byte for a separator
  // would look for a directory instead.
  EXPECT_TRUE(fs::exists(dir / "img\xE8\xA1\xA8.bmp"));
  EXPECT_TRUE(bmp.Save((dir / "wide.bmp").wstring()));
  EXPECT_EQ(fs::file_size(dir / "wide.bmp"), 1078u + 4);
}
