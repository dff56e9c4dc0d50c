// The AVI movie reader on movies that ffmpeg writes (uncompressed bgr24, rgb555le, 8-bit grey),
// checked against the frames ffmpeg decodes from the same files; its errors on missing, broken and
// lying files; its float frames and their copies from several threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/AviInput.h"

namespace {

namespace fs = std::filesystem;

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before a caller opens it. Binary mode keeps newline bytes in the movie data from being
// translated.
void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Overwrites four bytes in place, lowest first: 0x00060020 becomes 20 00 06 00. The string is not
// grown, so at + 3 must lie inside it.
void PutLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The offset of a chunk's data ('strh', 'strf') in a file's bytes.
std::size_t ChunkData(const std::string& bytes, const char* id) {
  const std::size_t at = bytes.find(id);
  EXPECT_NE(at, std::string::npos) << id;
  // The chunk's four-character id and its 32-bit size precede the data.
  return at + 8;
}

class AviInputTest : public ::testing::Test {
 protected:
  void SetUp() override { ORVTEST_REQUIRE_PROGRAM("ffmpeg"); }

  // Runs ffmpeg with the given input and output options; the movie's path.
  fs::path Movie(const std::string& name, const std::string& options) {
    const fs::path path = m_dir / name;
    std::string out;
    // The path comes last because ffmpeg takes it as the output, to which the options just before
    // it apply. -y lets a test write the same name twice, as the pure-colour test does, and 2>&1
    // brings ffmpeg's messages into the failure text.
    EXPECT_EQ(orvtest::RunCommand("ffmpeg -v error -y " + options + " " + orvtest::Quote(path) + " 2>&1", &out), 0)
        << out;
    return path;
  }

  // gtest builds a new fixture object for each test, so this initializer runs once per test.
  fs::path m_dir = orvtest::MakeTempDir("avi-input");
};

TEST_F(AviInputTest, FramesInEveryModeEqualFfmpegsDecoding) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  struct Case {
    const char* name;
    const char* pixFmt;
    int width, height;
    const char* extra;  // further output options
    bool bottomUp;      // the file stores the bottom row first
  };
  // Row lengths with and without padding: 7 pixels of 24 bits take 21 bytes, padded to 24 in a
  // DIB, and 5 pixels of 16 bits take 10, padded to 12.
  const Case cases[] = {
      {"bgr24", "bgr24", 7, 5, "-flipped_raw_rgb 1", true},
      {"bgr24w3", "bgr24", 3, 4, "", false},  // 9-byte rows stored in 12
      {"rgb555", "rgb555le", 5, 3, "", false},
      {"gray", "gray", 8, 4, "", false},  // rows without padding, as a DIB's
  };
  constexpr int kFrames = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    fs::path movie = Movie(std::string(c.name) + ".avi", "-f lavfi -i testsrc=size=" + size + ":rate=5 -frames:v " +
                                                             std::to_string(kFrames) + " -c:v rawvideo -pix_fmt " +
                                                             c.pixFmt + " " + c.extra);
    // Keeps the path of ffmpeg's own file for the script, since the grey case points movie at a
    // patched copy below.
    const fs::path reference = movie;
    if (std::string(c.pixFmt) == "gray") {
      // ffmpeg tags grey frames 'Y800'; the same bytes as an uncompressed 8-bit DIB (top row first).
      std::string bytes = orvtest::ReadFile(movie);
      // Offset 16 of the BITMAPINFOHEADER is biCompression, and 0 there is BI_RGB. With the tag
      // left in place the constructor throws, as the y800 case further down shows.
      PutLe32(bytes, ChunkData(bytes, "strf") + 16, 0);
      movie = m_dir / "gray-dib.avi";
      Write(movie, bytes);
    }
    CAviInput avi(orvtest::W(movie));
    EXPECT_EQ(avi.GetWidth(), c.width);
    EXPECT_EQ(avi.GetHeight(), c.height);
    EXPECT_EQ(avi.GetFirstFrame(), 0);
    EXPECT_EQ(avi.GetEndFrame(), kFrames);
    for (int n = 0; n < kFrames; ++n)
      for (int mode = 0; mode < 3; ++mode) {
        const CBmp_<0>& bmp = avi.ReadFrame(n, mode);
        // The output has one byte per pixel whatever the movie's depth, in rows padded to four
        // bytes: width 5 gives 8. A wrong stride must end the test here, because the row copies
        // below step by it.
        ASSERT_EQ(bmp.m_iStride, (c.width + 3) / 4 * 4);
        const std::uint32_t fileSize = bmp.FileHeader()->bfSize;  // a packed header: read by value
        // 1078 is the 14-byte file header, the 40-byte info header and a palette of 256 four-byte
        // entries. The 7x5 case gives 8 * 5 + 1078 = 1118.
        EXPECT_EQ(fileSize, static_cast<std::uint32_t>(bmp.m_iStride * c.height + 1078));
        // Only the first width bytes of each row are kept, so the dump holds no padding.
        std::string rows;
        for (int y = 0; y < c.height; ++y)
          rows.append(reinterpret_cast<const char*>(bmp.Pixels()) + y * bmp.m_iStride, static_cast<std::size_t>(c.width));
        // The script receives only the prefix m_dir / name, so the order mode, then frame number,
        // in this name has to match what it looks for.
        Write(m_dir / (std::string(c.name) + "_" + std::to_string(mode) + "_" + std::to_string(n) + ".raw"), rows);
      }
    std::string out;
    EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                      orvtest::Quote(orvtest::Script("avi_grey_frames.py")) + " " +
                                      orvtest::Quote(reference) + " " + c.pixFmt + " " + std::to_string(c.width) +
                                      " " + std::to_string(c.height) + " " + std::to_string(kFrames) + " " +
                                      (c.bottomUp ? "1" : "0") + " " + orvtest::Quote(m_dir / c.name) + " 2>&1",
                                  &out),
              0)
        << out;
  }
}

// Flat colours make each mode's conversion checkable by hand, without the script.
TEST_F(AviInputTest, PureColoursGiveTheModesGreyLevels) {
  struct Case {
    const char* options;
    // Indexed by mode. For red, 85 is 255 / 3, the mean of the channels, and 76 is what a red
    // weight of about 0.3 gives. White in 16 bits has 5-bit channels of 31, and 31 * 8 = 248, so
    // it does not reach 255.
    unsigned char modes[3];
  };
  // Pure red in 24 bits; 0x7FFF (white) in 16 bits.
  const Case cases[] = {{"-f lavfi -i color=c=0xFF0000:size=4x2,format=bgr24 -frames:v 1 -c:v rawvideo -pix_fmt bgr24", {0, 76, 85}},
                        {"-f lavfi -i color=c=white:size=4x2,format=rgb555le -frames:v 1 -c:v rawvideo -pix_fmt rgb555le",
                         {248, 248, 248}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // The reader of the previous case is gone by now, so ffmpeg can overwrite pure.avi.
    CAviInput avi(orvtest::W(Movie("pure.avi", c.options)));
    for (int mode = 0; mode < 3; ++mode) {
      const CBmp_<0>& bmp = avi.ReadFrame(0, mode);
      // A width of 4 equals the stride, so a flat index over 8 pixels meets no padding.
      for (int i = 0; i < 4 * 2; ++i) EXPECT_EQ(bmp.Pixels()[i], c.modes[mode]) << "mode " << mode;
    }
    // Any other mode writes nothing: the new pixels stay black.
    EXPECT_EQ(avi.ReadFrame(0, 3).Pixels()[0], 0);
  }
}

TEST_F(AviInputTest, FloatFramesAreCentredAndCopiesFromFourThreadsEqualSerialReads) {
  const fs::path path = Movie("c.avi", "-f lavfi -i testsrc=size=5x4:rate=5 -frames:v 8 -c:v rawvideo -pix_fmt bgr24");
  CAviInput avi(orvtest::W(path));
  EXPECT_EQ(avi.GetFrameCount(), 8);
  EXPECT_EQ(avi.GetMaxGrayLevel(), 0xFFFE);
  std::vector<CArray2D<float>> serial;
  for (int n = 0; n < 8; ++n) {
    const CArray2D<float>& frame = avi.GetFrame(n);
    // The origin is at index size / 2: 5 columns run from -2 to 2, and 4 rows from -2 to 1.
    EXPECT_EQ(frame.m_iXMin, -2);
    EXPECT_EQ(frame.m_iXMax, 2);
    EXPECT_EQ(frame.m_iYMin, -2);
    EXPECT_EQ(frame.m_iYMax, 1);
    // The float frames hold the grey levels of mode 2. Adding 2 to x and y turns the centred
    // coordinates back into a row and column, so frame(-2, -2) is pixel 0.
    const CBmp_<0>& bmp = avi.ReadFrame(n, 2);
    for (int y = -2; y <= 1; ++y)
      for (int x = -2; x <= 2; ++x) ASSERT_EQ(frame(x, y), bmp.Pixels()[(y + 2) * bmp.m_iStride + x + 2]) << x << "," << y;
    serial.push_back(frame);
  }
  // Sized before the threads start: thread t writes only slots 8t to 8t + 7, so the vector needs
  // no lock and never reallocates under them.
  std::vector<CArray2D<float>> copies(4 * 8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // The shift by 2t starts the threads at frames 0, 2, 4 and 6, so that they want different
      // frames at the same time. For t = 3 and k = 5, slot 29 gets frame 11 % 8 = 3.
      for (int k = 0; k < 8; ++k) copies[static_cast<std::size_t>(t * 8 + k)] = avi.CopyFrame((k + 2 * t) % 8);
    });
  // The threads hold references to locals, and the copies may be read only after the join.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 8; ++k) {
      const CArray2D<float>& copy = copies[static_cast<std::size_t>(t * 8 + k)];
      const CArray2D<float>& want = serial[static_cast<std::size_t>((k + 2 * t) % 8)];
      ASSERT_EQ(copy.m_iXMin, -2);
      ASSERT_EQ(copy.m_iYMin, -2);
      for (int y = -2; y <= 1; ++y)
        for (int x = -2; x <= 2; ++x) ASSERT_EQ(copy(x, y), want(x, y));
    }
}

TEST_F(AviInputTest, FrameNumbersOutsideTheStreamThrowAndTheLastOneReads) {
  CAviInput avi(orvtest::W(
      Movie("r.avi", "-f lavfi -i testsrc=size=4x4:rate=5 -frames:v 3 -c:v rawvideo -pix_fmt bgr24")));
  ASSERT_EQ(avi.GetEndFrame(), 3);
  // The end frame is exclusive, so 3 is already outside a stream of three frames.
  for (int n : {-1, 3, 4})
    EXPECT_EQ(orvtest::ThrownText([&] { avi.ReadFrame(n, 1); }), "CAviInput::ReadFrame : out of frame!") << n;
  EXPECT_EQ(orvtest::ThrownText([&] { avi.GetFrame(3); }), "CAviInput::ReadFrame : out of frame!");
  // An empty text means that nothing was thrown.
  EXPECT_EQ(orvtest::ThrownText([&] { avi.ReadFrame(avi.GetEndFrame() - 1, 1); }), "");
}

TEST_F(AviInputTest, MissingCompressedLyingAndTruncatedFilesThrowTheirTexts) {
  const fs::path missing = m_dir / "missing.avi";
  EXPECT_EQ(orvtest::ThrownText([&] { CAviInput avi(missing.string()); }), "CAviInput::OpenFile: can't open " + missing.string());
  const fs::path y800 =
      Movie("y800.avi", "-f lavfi -i testsrc=size=4x4:rate=5 -frames:v 1 -c:v rawvideo -pix_fmt gray");
  // This grey file keeps its Y800 tag, so it opens as a stream but finds no decompressor.
  EXPECT_EQ(orvtest::ThrownText([&] { CAviInput avi(y800.string()); }), "CAviInput::OpenFile: decompressor error!");

  const fs::path good =
      Movie("good.avi", "-f lavfi -i testsrc=size=8x6:rate=5 -frames:v 2 -c:v rawvideo -pix_fmt bgr24");
  const std::string bytes = orvtest::ReadFile(good);
  const std::size_t strh = ChunkData(bytes, "strh"), strf = ChunkData(bytes, "strf");
  struct Patch {
    const char* what;
    std::size_t at;
    std::uint32_t value;
    const char* open;  // thrown by the constructor, or "" when reading frame 0 throws read
    const char* read;
  };
  // In strh, offset 36 is the suggested buffer size and 52 the frame's right and bottom as 16-bit
  // halves: 0x00060020 is 32 by 6 on an 8-pixel image. In strf, offset 8 is the height. A buffer
  // of 16 bytes passes the constructor but is too small for a frame of 24 * 6 = 144 bytes.
  const Patch patches[] = {
      {"suggested buffer beyond the file", strh + 36, 0x7FFFFFF0u, "CAviInput::OpenFile: stream error!", ""},
      {"image beyond the file", strf + 8, 0x00100000u, "CAviInput::OpenFile: stream error!", ""},
      {"frame wider than the image", strh + 52, 0x00060020u, "CAviInput::OpenFile: stream error!", ""},
      {"frame larger than the buffer", strh + 36, 16u, "", "CAviInput::ReadFrame : stream error!"},
  };
  for (const Patch& p : patches) {
    SCOPED_TRACE(p.what);
    std::string patched = bytes;
    PutLe32(patched, p.at, p.value);
    const fs::path path = m_dir / "patched.avi";
    Write(path, patched);
    // The inner call catches what the read throws, so the outer one sees only the constructor's
    // text. When the constructor throws, the read is not reached and p.read is not compared.
    EXPECT_EQ(orvtest::ThrownText([&] {
                CAviInput avi(path.string());
                EXPECT_EQ(orvtest::ThrownText([&] { avi.ReadFrame(0, 2); }), p.read);
              }),
              p.open);
  }
  // Cut anywhere, the file is refused when it is opened or when a frame is read; never read past.
  for (std::size_t size : {std::size_t{0}, std::size_t{12}, strh, strf + 20, bytes.size() / 2, bytes.size() - 20}) {
    // The cuts leave nothing, the 12-byte RIFF header alone, a file ending where the strh data
    // starts, half a format header, half the movie, and all but the last 20 bytes.
    SCOPED_TRACE(size);
    const fs::path path = m_dir / "cut.avi";
    Write(path, bytes.substr(0, size));
    // Every frame is read because a late cut may still open. Which text is thrown is left open.
    EXPECT_NE(orvtest::ThrownText([&] {
                CAviInput avi(path.string());
                for (int n = avi.GetFirstFrame(); n < avi.GetEndFrame(); ++n) avi.ReadFrame(n, 2);
              }),
              "");
  }
}

TEST_F(AviInputTest, CloseAndDeleteFileRemovesTheFile) {
  const fs::path path =
      Movie("gone.avi", "-f lavfi -i testsrc=size=4x4:rate=5 -frames:v 1 -c:v rawvideo -pix_fmt bgr24");
  CAviInput avi(path.string());
  avi.CloseAndDeleteFile();
  EXPECT_FALSE(fs::exists(path));
  // The destructor still runs on the closed reader when the test ends.
  EXPECT_EQ(avi.m_pStream, nullptr);
}

}  // namespace
