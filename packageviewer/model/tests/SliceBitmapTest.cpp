// Bitmap entries decoded in memory against what PIL wrote, and the header checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ExportFixture.h"
#include "packageviewer/model/SliceBitmap.h"
#include "platform/text/Text.h"

namespace fs = std::filesystem;
using pellar::CSliceBitmap;

namespace {

// The bitmap files PIL writes for the images, keyed by entry name, and what the script read back.
struct PilBitmaps {
  // The script's own reading of the images: pixel rows by name and one histogram.
  pvtest::ExportOutput out;
  std::map<std::string, std::string> files;
};

// Has PIL encode the images into an archive and cuts the files out by hand, without CPhotoIndex,
// so a fault in the index reader cannot disturb the bitmap tests. Names and image descriptions are
// pasted into the JSON unescaped, so a name must not contain quotes or backslashes.
PilBitmaps WritePil(const std::vector<std::pair<std::string, std::string>>& images) {
  PilBitmaps result;
  std::string entries;
  for (const auto& [name, image] : images)
    entries += (entries.empty() ? "" : ",") + std::string("{\"name\": \"") + name + "\", \"image\": " + image + "}";
  const fs::path folder = orvtest::MakeTempDir("bmp");
  result.out = pvtest::MakeExport(folder, "{\"pak\": {\"entries\": [" + entries + "]}}");
  // Cut the entries out of the archive: they follow the index in the order given.
  const std::string pak = orvtest::ReadFile(folder / "CT_Series" / "slices.pak");
  // The data follows the header and one record per image; for five images it starts at 44 + 5 *
  // 284 = 1464.
  std::size_t pos = 44 + 284 * images.size();
  for (std::size_t i = 0; i < images.size(); ++i) {
    std::int32_t size = 0;
    // An entry's size is the last four bytes of its 284 byte record, at 280. For the first image
    // that is file position 324.
    std::memcpy(&size, pak.data() + 44 + 284 * i + 280, 4);
    result.files[images[i].first] = pak.substr(pos, size);
    // The position advances by the sizes alone, which holds because the entries lie back to back
    // in the order given.
    pos += size;
  }
  return result;
}

}  // namespace

TEST(SliceBitmap, DecodesEveryDepthAsPilWroteItAndCountsPixelBytesWithoutPadding) {
  PVTEST_REQUIRE_PIL();
  // Odd widths, so every row of every depth is padded.
  const PilBitmaps pil = WritePil({{"grey", R"({"mode": "L", "w": 5, "h": 3, "seed": 1})"},
                                   {"mono", R"({"mode": "1", "w": 13, "h": 2, "seed": 2})"},
                                   {"nibble", R"({"mode": "P4", "w": 3, "h": 4, "seed": 3})"},
                                   {"rgb", R"({"mode": "RGB", "w": 3, "h": 2, "seed": 4})"},
                                   {"rgba", R"({"mode": "RGBA", "w": 2, "h": 3, "seed": 5})"}});
  ASSERT_TRUE(pil.out.ok);
  const std::map<std::string, int> depths = {{"grey", 8}, {"mono", 1}, {"nibble", 4}, {"rgb", 24}, {"rgba", 32}};
  // Shared by the whole loop and never reset, because the script's histogram covers the five
  // images together.
  std::uint64_t histogram[256] = {};
  for (const auto& [name, file] : pil.files) {
    SCOPED_TRACE(name);
    CSliceBitmap bitmap;
    std::wstring fault;
    ASSERT_TRUE(bitmap.Decode(file, fault)) << orvtest::Narrow(fault);
    EXPECT_EQ(bitmap.BitsPerPixel(), depths.at(name));
    const std::vector<std::string>& rows = pil.out.pixels.at(name);
    ASSERT_EQ(bitmap.Height(), static_cast<int>(rows.size()));
    for (int y = 0; y < bitmap.Height(); ++y) {
      const std::vector<std::uint8_t> expected = pvtest::FromHex(rows[y]);
      // RowBytes leaves out the padding: 13 pixels of 1 bit take 2 bytes and 3 pixels of 4 bits
      // also take 2, though a bitmap file stores each such row in 4.
      ASSERT_EQ(bitmap.RowBytes(), static_cast<int>(expected.size()));
      EXPECT_EQ(std::memcmp(bitmap.Row(y), expected.data(), expected.size()), 0) << "row " << y;
    }
    if (bitmap.BitsPerPixel() <= 8) {
      // One colour per possible pixel value: 2, 16 or 256. The deeper images are left out of this
      // check.
      EXPECT_EQ(bitmap.Palette().size(), 1u << bitmap.BitsPerPixel());
    }
    bitmap.AddToHistogram(histogram);
  }
  EXPECT_EQ(std::vector<std::uint64_t>(histogram, histogram + 256), pil.out.histogram);
}

TEST(SliceBitmap, ReadsTopDownFilesBottomRowFirstAndRoundTripsItsOwnFiles) {
  CSliceBitmap bitmap;
  bitmap.Create(3, 2, 8);
  // The two marks differ in value, row and column, so swapped rows or mirrored columns would both
  // show up in the comparison.
  bitmap.Row(0)[0] = 10;  // bottom row
  bitmap.Row(1)[2] = 20;  // top row
  std::string file = pellar::EncodeBitmapFile(bitmap);
  CSliceBitmap back;
  std::wstring fault;
  ASSERT_TRUE(back.Decode(file, fault));
  EXPECT_EQ(back.Pixels(), bitmap.Pixels());
  // The same file stored top-down: negative height, rows in the other order.
  const std::int32_t height = -2;
  // The height is a signed 32 bit field at offset 22: 14 bytes of file header, then 8 into the
  // info header. A negative value marks the top row as stored first.
  std::memcpy(file.data() + 22, &height, 4);
  // Three pixels of 8 bits are padded to 4 bytes, so the two rows are the last 8 bytes of the
  // file.
  const std::size_t pixels = file.size() - 8;  // two rows of 4 bytes
  std::string top = file.substr(0, pixels) + file.substr(pixels + 4, 4) + file.substr(pixels, 4);
  // Reuses the object that already holds a picture, so Decode must replace the old contents.
  ASSERT_TRUE(back.Decode(top, fault)) << orvtest::Narrow(fault);
  EXPECT_EQ(back.Pixels(), bitmap.Pixels());
}

TEST(SliceBitmap, RejectsWhatItDoesNotReadWithTheReason) {
  CSliceBitmap good;
  good.Create(4, 2, 8);
  const std::string file = pellar::EncodeBitmapFile(good);
  // Returns a copy of the good file with one field overwritten, so each case breaks a single
  // thing. Only the first bytes of the value are copied, low byte first: 0x4D41 in two bytes
  // becomes "AM" instead of "BM".
  auto with = [&file](std::size_t offset, std::uint32_t value, std::size_t bytes) {
    std::string changed = file;
    std::memcpy(changed.data() + offset, &value, bytes);
    return changed;
  };
  struct Case {
    const char* what;
    std::string file;
    // The beginning of the expected reason; the rest of the message is not compared.
    const wchar_t* fault;
  } cases[] = {
      {"signature", with(0, 0x4D41, 2), L"no \"BM\" signature"},
      {"header size", with(14, 64, 4), L"unknown header size 64"},
      {"16 bits", with(28, 16, 2), L"16 bits per pixel"},
      {"RLE", with(30, 1, 4), L"compression 1"},
      {"bit fields below 32 bits", with(30, 3, 4), L"compression 3"},
      {"width 0", with(18, 0, 4), L"size 0 x 2 outside 1 to 32768"},
      {"width 32769", with(18, 32769, 4), L"size 32769 x 2 outside 1 to 32768"},
      {"height -32769", with(22, static_cast<std::uint32_t>(-32769), 4), L"size 4 x -32769 outside 1 to 32768"},
      {"two planes", with(26, 2, 2), L"2 planes"},
      {"palette of 257", with(46, 257, 4), L"257 palette colours for 8 bits"},
      {"palette over the pixels", with(10, 14 + 40 + 100, 4), L"the palette overlaps the pixels"},
      {"pixels cut", file.substr(0, file.size() - 1), L"the pixels end at"},
      {"header cut", file.substr(0, 30), L"the header is truncated"},
      {"short", file.substr(0, 10), L"10 bytes are too short for a bitmap"},
  };
  // The palette case moves the pixels to 154, which leaves 100 bytes after the headers, room for
  // 25 colours of four bytes. The height -32769 shows that the limit applies to the magnitude, as
  // negative heights are otherwise allowed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring fault;
    EXPECT_FALSE(CSliceBitmap::CheckHeader(c.file, fault));
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << orvtest::Narrow(fault);
    CSliceBitmap bitmap;
    // Decode must refuse whatever CheckHeader refuses, and must leave the bitmap empty instead of
    // half filled.
    EXPECT_FALSE(bitmap.Decode(c.file, fault));
    EXPECT_TRUE(bitmap.IsEmpty());
  }
}
