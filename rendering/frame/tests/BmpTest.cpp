// The library's grey bitmap as outside readers see it.
#include <gtest/gtest.h>

#include "rendering/frame/tests/FrameTestTools.h"
#include "rendering/volume/Bmp.h"

using namespace frametest;

namespace {

TEST(GreyBitmap, IdentifyAndPilReadItsSizeAndPixels) {
  CArray2D<unsigned char> image(0, 4, 0, 2);  // 5 x 3: rows of 8 bytes with 3 of padding
  for (int y = 0; y <= 2; ++y)
    for (int x = 0; x <= 4; ++x) image(x, y) = static_cast<unsigned char>(40 * x + 7 * y);
  CBmp_<0> bmp;
  bmp.Create(image);
  const fs::path path = orvtest::MakeTempDir("bmp") / "grey.bmp";
  ASSERT_TRUE(bmp.Save(path.string()));
  EXPECT_EQ(fs::file_size(path), 1078u + 3 * 8);

  std::string out;
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("/usr/bin/identify"), "/usr/bin/identify")) {
    ASSERT_EQ(RunCommand("/usr/bin/identify -format '%m %w %h %z %[type] %k' " + Quote(path), &out), 0);
    EXPECT_EQ(out, "BMP3 5 3 8 Grayscale 15");  // a Windows 3 bitmap, 15 distinct greys
  }
  ORVTEST_REQUIRE_PYTHON("PIL");
  const std::string script =
      "import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "print(im.format, im.mode, *im.size); print(*[im.getpixel((x, y)) for y in range(im.size[1]) "
      "for x in range(im.size[0])])";
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c '" + script + "' " + Quote(path), &out), 0);
  std::string expected = "BMP L 5 3\n";
  for (int row = 0; row < 3; ++row)  // the top row first: the array's highest y
    for (int x = 0; x <= 4; ++x)
      expected += std::to_string(image(x, 2 - row)) + (row == 2 && x == 4 ? "\n" : " ");
  EXPECT_EQ(out, expected);
}

}  // namespace
