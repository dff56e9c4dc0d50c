// BMP files and reduced copies against ImageMagick's identify, PIL and a numpy box filter.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

#include "packageviewer/model/BitmapFiles.h"
#include "platform/fs/FileIO.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace fs = std::filesystem;
using namespace pellar;

namespace {

// The value is copied with memcpy because header fields sit at offsets such as 2 and 10, which a
// direct 32-bit read could not take as aligned. There is no range check: offset + sizeof(T) must
// lie within the bytes, so callers settle the file's size first. The result has the host's byte
// order, which has to be little-endian to match a BMP.
template <typename T>
T At(const std::string& bytes, std::size_t offset) {
  T v{};
  std::memcpy(&v, bytes.data() + offset, sizeof(T));
  return v;
}

// A fixed seed repeats the picture from run to run. The three draws are arguments of one call,
// whose evaluation order is unspecified, so another compiler may swap channels. Compare results
// with this image, not with written-out colours.
QImage RandomImage(int width, int height, unsigned seed) {
  std::mt19937 random(seed);
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(random() & 0xFF, random() & 0xFF, random() & 0xFF));
  return image;
}

// Writes the bitmap through BitmapToDIB and SaveDIB; the file's bytes.
std::string WriteBmp(const QImage& image, const fs::path& path) {
  HDIB dib = BitmapToDIB(&image, nullptr, 0, 0);
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function returns a
  // string.
  EXPECT_NE(dib, nullptr);
  // SaveDIB answers 0 for success and 0xFFFF for failure. The handle still belongs to the caller
  // afterwards, hence the FreeDIB.
  EXPECT_EQ(SaveDIB(dib, orvtest::W(path)), 0);
  FreeDIB(dib);
  return orvtest::ReadFile(path);
}

}  // namespace

// The expected layout is a 14-byte file header, the 40-byte info header, the colour table and then
// the padded rows, so pixels start at 54 plus the table.
TEST(BitmapFiles, HeadersOfEachDepth) {
  struct Case {
    QImage::Format format;
    // The table is counted in bytes: 256 entries of 4 bytes are 1024.
    int width, bits, table;
  };
  // Odd widths: the rows' padding is in the image size.
  for (const Case& c : {Case{QImage::Format_RGB32, 5, 32, 0}, Case{QImage::Format_RGB888, 5, 24, 0},
                        Case{QImage::Format_Indexed8, 7, 8, 1024}}) {
    SCOPED_TRACE(c.bits);
    QImage image(c.width, 3, c.format);
    if (c.format == QImage::Format_Indexed8) {
      QList<QRgb> grey;
      // The three channels run differently, so a table written in the wrong channel order cannot
      // match.
      for (int i = 0; i < 256; ++i) grey << qRgb(i, 255 - i, i / 2);
      image.setColorTable(grey);
    }
    image.fill(7);
    const fs::path path = orvtest::MakeTempDir("bmp") / "a.bmp";
    const std::string file = WriteBmp(image, path);
    // Rows are rounded up to whole 32-bit words. 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 words or 16 bytes, one of them padding; 7 pixels of 8 bits give 8 bytes.
    const std::uint32_t rowBytes = ((c.width * c.bits + 31) / 32) * 4;
    // This must stop the test on failure, since the reads below use fixed offsets. The three files
    // have 114, 102 and 1102 bytes.
    ASSERT_EQ(file.size(), 54 + c.table + rowBytes * 3);
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(At<std::uint32_t>(file, 2), file.size());
    EXPECT_EQ(At<std::uint32_t>(file, 10), 54u + c.table);
    EXPECT_EQ(At<std::uint32_t>(file, 14), 40u);
    // A positive height means that the rows are stored bottom-up.
    EXPECT_EQ(At<std::int32_t>(file, 22), 3);
    EXPECT_EQ(At<std::uint16_t>(file, 28), c.bits);
    EXPECT_EQ(At<std::uint32_t>(file, 30), 0u);
    EXPECT_EQ(At<std::uint32_t>(file, 34), rowBytes * 3);
    // PaletteSize expects the info header, so the 14 bytes of the file header are skipped.
    EXPECT_EQ(PaletteSize(file.data() + 14), c.table);
    if (c.table) {
      EXPECT_EQ(At<std::uint32_t>(file, 54 + 4 * 200), 0x00C83764u);  // 200: B 100, G 55, R 200, 0
    }
  }
  EXPECT_EQ(BitmapToDIB(nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(SaveDIB(nullptr, L"/nonexistent"), 0xFFFF);
}

TEST(BitmapFiles, ColourTableRules) {
  BITMAPINFOHEADER info{};
  info.biSize = 40;
  // With biClrUsed at 0 a depth of up to 8 bits has the full table, 2 to the power of the bits. A
  // count that is given wins: 8 bits with 17 used have 17 entries, 68 bytes.
  for (const auto& [bits, used, entries] : {std::tuple{1, 0, 2}, {4, 0, 16}, {8, 0, 256}, {8, 17, 17}, {24, 0, 0},
                                            {32, 0, 0}}) {
    info.biBitCount = static_cast<std::uint16_t>(bits);
    info.biClrUsed = static_cast<std::uint32_t>(used);
    EXPECT_EQ(DIBNumColors(&info), entries) << bits;
    EXPECT_EQ(PaletteSize(&info), entries * 4) << bits;
  }
  // A 12-byte core header: 3-byte entries, bit count at offset 10.
  std::uint8_t core[12] = {12};
  // 4 bits give 16 entries, and at 3 bytes an entry that is 48. With 4-byte entries it would be
  // 64.
  core[10] = 4;
  EXPECT_EQ(PaletteSize(core), 48);
}

TEST(BitmapFiles, WrittenFilesReadBackInIdentifyAndPil) {
  ORVTEST_REQUIRE_PROGRAM("identify");
  ORVTEST_REQUIRE_PYTHON("numpy, PIL");
  const fs::path dir = orvtest::MakeTempDir("bmp");
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888}) {
    // 13 pixels of 24 bits take 39 bytes and are padded to 40, so a reader sees shifted colours if
    // the padding is wrong. The 32-bit rows need none.
    const QImage image = RandomImage(13, 6, 93).convertToFormat(format);
    const fs::path path = dir / "slice.bmp";
    WriteBmp(image, path);
    std::string out;
    ASSERT_EQ(orvtest::RunCommand("identify -format '%m %w %h' " + orvtest::Quote(path), &out), 0);
    EXPECT_EQ(out, "BMP3 13 6");  // the 40-byte header
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(PELLAR_SCRIPTS "/bitmap_ref.py") +
                                      " bmp " + orvtest::Quote(path),
                                  &out),
              0);
    std::istringstream in(out);
    int width = 0, height = 0;
    // The mode is read just to move past it to the pixel values.
    std::string mode;
    in >> width >> height >> mode;
    ASSERT_EQ(width, 13);
    ASSERT_EQ(height, 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 13; ++x) {
        // If the output ends early the reads leave -1, which qRgb masks to 255, so a missing pixel
        // compares as white.
        int r = -1, g = -1, b = -1;
        in >> r >> g >> b;
        const QRgb expected = image.pixel(x, y);
        // qRgb sets alpha to 255, so the expected pixel gets the same alpha and the colours alone
        // decide.
        ASSERT_EQ(qRgb(r, g, b), (expected & 0xFFFFFFu) | 0xFF000000u) << x << "," << y;
      }
  }
}

TEST(BitmapFiles, WritesInPiecesOf32767Bytes) {
  const fs::path path = orvtest::MakeTempDir("bmp") / "pieces";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  std::string buffer(70000, 'x');
  std::vector<DWORD> pieces;
  EXPECT_EQ(WriteFilePieces(fd, buffer.data(), 70000, &pieces), 70000u);
  // 2 × 32767 = 65534, which leaves 4466 for the last piece.
  EXPECT_EQ(pieces, (std::vector<DWORD>{32767, 32767, 4466}));
  ::close(fd);
  EXPECT_EQ(fs::file_size(path), 70000u);
  const int readOnly = ::open(path.c_str(), O_RDONLY);
  // The descriptor is open for reading, so the first write fails and the count is 0, not a
  // negative error code.
  EXPECT_EQ(WriteFilePieces(readOnly, buffer.data(), 10), 0u);
  ::close(readOnly);
}

TEST(BitmapFiles, AStoppedWriteLeavesNoFile) {
  const fs::path dir = orvtest::MakeTempDir("bmp");
  // The limit applies to the whole process and an unprivileged one cannot raise its hard limit
  // again, so it is set in a child to spare the other tests.
  orvtest::InChild([&] {
    // As under `ulimit -f 64`, with the signal ignored so that the write fails.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64 * 1024, 64 * 1024};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // 200 × 200 pixels of 4 bytes and 54 header bytes are 160054, well over the limit of 65536.
    // The small image below needs 1654.
    const QImage image = RandomImage(200, 200, 1);
    HDIB dib = BitmapToDIB(&image, nullptr, 0, 0);
    EXPECT_EQ(SaveDIB(dib, orvtest::W(dir / "big.bmp")), 0xFFFF);
    EXPECT_FALSE(fs::exists(dir / "big.bmp"));
    // A file that fits is written.
    const QImage small = RandomImage(20, 20, 2);
    HDIB smallDib = BitmapToDIB(&small, nullptr, 0, 0);
    EXPECT_EQ(SaveDIB(smallDib, orvtest::W(dir / "small.bmp")), 0);
    FreeDIB(dib);
    FreeDIB(smallDib);
  });
  // The parent looks again at what the child left on disk.
  EXPECT_FALSE(fs::exists(dir / "big.bmp"));
  EXPECT_TRUE(fs::exists(dir / "small.bmp"));
}

TEST(BitmapFiles, FourByFourToTwoByTwoAveragesRounded) {
  QImage image(4, 4, QImage::Format_RGB32);
  // Each 2×2 quarter: blue values whose means are 1.5 (rounds up), 2.25 (down), 0 and 255.
  const int blue[4][4] = {{1, 2, 2, 2}, {1, 2, 2, 3}, {0, 0, 255, 255}, {0, 0, 255, 255}};
  // Red grows with x, so the columns pair up as 0 and 10, mean 5, and 20 and 30, mean 25. Green is
  // constant and must come through unchanged.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) image.setPixel(x, y, qRgb(10 * x, 50, blue[y][x]));
  const QImage reduced = ResampleBitmap(image, 2, 2);
  ASSERT_EQ(reduced.size(), QSize(2, 2));
  EXPECT_EQ(reduced.format(), QImage::Format_RGB32);
  EXPECT_EQ(reduced.pixel(0, 0), qRgb(5, 50, 2));
  EXPECT_EQ(reduced.pixel(1, 0), qRgb(25, 50, 2));
  EXPECT_EQ(reduced.pixel(0, 1), qRgb(5, 50, 0));
  EXPECT_EQ(reduced.pixel(1, 1), qRgb(25, 50, 255));
}

TEST(BitmapFiles, ReductionsMatchABoxFilter) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const fs::path dir = orvtest::MakeTempDir("box");
  struct Size {
    int sw, sh, dw, dh;
  };
  // The ratios are fractional, close to 1, down to a single row, and exactly 1, where the picture
  // should stay as it is.
  for (const Size& s : {Size{7, 5, 3, 2}, Size{64, 48, 17, 13}, Size{31, 29, 30, 1}, Size{9, 9, 9, 9}}) {
    SCOPED_TRACE(std::to_string(s.sw) + "x" + std::to_string(s.sh) + "->" + std::to_string(s.dw) + "x" +
                 std::to_string(s.dh));
    IMAGE24 source, reduced;
    ASSERT_TRUE(BitmapToImage24(RandomImage(s.sw, s.sh, unsigned(s.sw * 100 + s.dw)), source));
    ASSERT_TRUE(ResampleImage24(source, reduced, s.dw, s.dh));
    std::string packed;
    // The script takes rows without padding, so 3 × width bytes are copied from each stride: 21 of
    // 24 for a width of 7. The storage order is kept, so both results are compared in the same row
    // order.
    for (int y = 0; y < s.sh; ++y)
      packed.append(reinterpret_cast<const char*>(source.pixels.data()) + y * source.stride, 3 * s.sw);
    // The rounds share this file and later rasters can be smaller, 2697 bytes after 9216, so the
    // old tail has to be cut off.
    ASSERT_TRUE(plat::WriteAllToFile(orvtest::W(dir / "src"), packed, plat::FileWrite::kTruncate));
    std::string out;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(PELLAR_SCRIPTS "/bitmap_ref.py") +
                                      " box " + std::to_string(s.sw) + " " + std::to_string(s.sh) + " " +
                                      std::to_string(s.dw) + " " + std::to_string(s.dh) + " " +
                                      orvtest::Quote(dir / "src"),
                                  &out),
              0);
    std::istringstream in(out);
    for (int y = 0; y < s.dh; ++y)
      for (int i = 0; i < 3 * s.dw; ++i) {
        int expected = -1;
        in >> expected;
        // A difference of 1 allows for the two filters rounding differently.
        EXPECT_NEAR(reduced.pixels[std::size_t(y) * reduced.stride + i], expected, 1) << y << " " << i;
      }
  }
}

TEST(BitmapFiles, WorkingImageSizesAndEnlargement) {
  IMAGE24 image;
  EXPECT_TRUE(AllocImage24(image, 5, 2));
  EXPECT_EQ(image.stride, 16);  // (15 + 3) with the low bits cleared
  EXPECT_FALSE(AllocImage24(image, 30000, 1));  // the stride would not fit 16 bits
  // The height has its own limit: the stride here would be just 4 bytes.
  EXPECT_FALSE(AllocImage24(image, 1, 70000));
  // A refused size leaves the image as the last successful call set it.
  EXPECT_EQ(image.width, 5);
  // A source too wide for the working image, 90000 bytes a row, gives a null image even though the
  // target is small.
  EXPECT_TRUE(ResampleBitmap(QImage(30000, 1, QImage::Format_RGB32), 10, 1).isNull());
  // Twice as large: each source pixel fills a 2×2 block.
  QImage small(2, 1, QImage::Format_RGB32);
  small.setPixel(0, 0, qRgb(1, 2, 3));
  small.setPixel(1, 0, qRgb(4, 5, 6));
  const QImage large = ResampleBitmap(small, 4, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(large.pixel(x, y), x < 2 ? qRgb(1, 2, 3) : qRgb(4, 5, 6));
}
