// The AVI movie writer: ffprobe and ffmpeg read back what it writes (codec, size, rate, frame
// count, duration, every frame's pixels); the stored samples (rows as the bitmap holds them, each a
// key frame) and headers through the AVI layer's reader; files without frames, the handler by
// extension or named explicitly, reopening, the open error texts with their paths and the frame
// errors with the frame counter.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vfw/AviReader.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/engine/AviOutput.h"

namespace {

namespace fs = std::filesystem;

// Frame f: every byte of every pixel differs with x, y, channel and f; the row padding is 0.
void FillAviTestFrame(CBmp24_<0>& bmp, int width, int height, int f) {
  bmp.Create(width, height);
  for (int y = 0; y < height; ++y) {
    unsigned char* row = bmp.Pixels() + static_cast<std::size_t>(y) * bmp.m_iStride;
    // The loop covers the stride, not 3 * width, so the padding has a defined value and whole rows
    // can be compared later. With a width of 101, bytes 0 to 302 carry the pattern and byte 303 is
    // the padding.
    for (int x = 0; x < bmp.m_iStride; ++x)
      row[x] = x < 3 * width ? static_cast<unsigned char>(x * 7 + y * 13 + f * 31 + 1) : 0;
  }
}

// The bytes a frame should have as a sample in the file: memory order with the row padding kept,
// so 304 * 7 = 2128 bytes for a 101 x 7 bitmap.
std::string AviTestStoredRows(const CBmp24_<0>& bmp) {
  return std::string(reinterpret_cast<const char*>(bmp.Pixels()),
                     static_cast<std::size_t>(bmp.m_iStride) * static_cast<std::size_t>(bmp.m_iHeight));
}

// The frame as ffmpeg's bgr24 output holds it: top row first, no padding.
std::string AviTestTopDownPixels(const CBmp24_<0>& bmp) {
  std::string out;
  // Row 0 in memory is the bottom of the picture, so the walk starts at the last row. y has to
  // stay signed, as the loop ends when it reaches -1.
  for (int y = bmp.m_iHeight - 1; y >= 0; --y)
    out.append(reinterpret_cast<const char*>(bmp.Pixels()) + static_cast<std::size_t>(y) * bmp.m_iStride,
               static_cast<std::size_t>(3 * bmp.m_iWidth));
  return out;
}

// key=value lines of ffprobe's default writer without wrappers.
std::map<std::string, std::string> AviTestProbe(const fs::path& path, const std::string& entries) {
  std::string out;
  const int rc = orvtest::RunCommand("ffprobe -v error -show_entries " + entries +
                                         " -of default=noprint_wrappers=1 " + orvtest::Quote(path),
                                     &out);
  EXPECT_EQ(rc, 0) << out;
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  // Splits at the first '=', so a value may contain more of them. Lines without one are skipped,
  // and a key that comes twice keeps its last value. A key that ffprobe left out reads as an empty
  // string through the callers' operator[].
  for (std::string line; std::getline(lines, line);)
    if (const std::size_t eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  return values;
}

plat::AviContents AviTestRead(const fs::path& path) {
  plat::AviContents avi;
  std::string why;
  // A failed read is recorded with its reason but does not end the test; the caller goes on with
  // whatever contents came back.
  EXPECT_TRUE(plat::ReadAviFile(orvtest::W(path), avi, &why)) << why;
  return avi;
}

// Turns a thrown error text into a value to compare. An exception that is not a std::string passes
// through to the test framework, and a call that returns normally gives a text that matches none
// of the expected errors.
std::string AviTestThrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::string& text) {
    return text;
  }
  return "(nothing thrown)";
}

// rowStride is 3 * width rounded up to a multiple of 4. duration is frames / framesPerSecond as
// ffprobe prints it, with six decimals: 100 / 25 gives "4.000000".
struct AviMovieCase {
  int width;
  int height;
  int framesPerSecond;
  int frames;
  int rowStride;
  const char* duration;
};

TEST(AviOutputTest, FfmpegReadsEveryFrameBack) {
  ORVTEST_REQUIRE_PROGRAM("ffprobe");
  ORVTEST_REQUIRE_PROGRAM("ffmpeg");
  const AviMovieCase cases[] = {
      {128, 128, 10, 30, 384, "3.000000"},
      {101, 7, 25, 100, 304, "4.000000"},  // rows of 303 bytes padded to 304
  };
  for (const AviMovieCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const fs::path dir = orvtest::MakeTempDir("avi-movie");
    const fs::path path = dir / "movie.avi";
    std::vector<std::string> stored, topDown;
    BITMAPINFOHEADER firstFormat{};
    {
      CAviOutput avi(orvtest::W(path));
      // The rate is set before the first frame because the first WriteFrame creates the stream
      // whose header carries it.
      avi.SetFramesPerSecond(c.framesPerSecond);
      for (int f = 0; f < c.frames; ++f) {
        CBmp24_<0> bmp;
        FillAviTestFrame(bmp, c.width, c.height, f);
        // The bitmap ends with its loop pass, so its header is copied here for the comparison with
        // the stream's format further down.
        if (f == 0) firstFormat = *bmp.InfoHeader();
        // 0 means success for every frame; it is not the frame's index, which shows in the counter
        // instead.
        ASSERT_EQ(avi.WriteFrame(bmp), 0);
        EXPECT_EQ(avi.GetFrameCounter(), f + 1);
        stored.push_back(AviTestStoredRows(bmp));
        topDown.push_back(AviTestTopDownPixels(bmp));
      }
      avi.Close();
      // Close resets the counter, so a frame count has to be read before it.
      EXPECT_EQ(avi.GetFrameCounter(), 0);
    }

    auto probe = AviTestProbe(path, "format=format_name:stream=codec_name,width,height,nb_frames,r_frame_rate,duration");
    EXPECT_EQ(probe["format_name"], "avi");
    EXPECT_EQ(probe["codec_name"], "rawvideo");
    EXPECT_EQ(probe["width"], std::to_string(c.width));
    EXPECT_EQ(probe["height"], std::to_string(c.height));
    EXPECT_EQ(probe["nb_frames"], std::to_string(c.frames));
    // ffprobe gives the rate as a fraction, dwRate over dwScale, so 25 frames per second reads
    // "25/1".
    EXPECT_EQ(probe["r_frame_rate"], std::to_string(c.framesPerSecond) + "/1");
    EXPECT_EQ(probe["duration"], c.duration);

    const fs::path raw = dir / "frames.bgr";
    std::string log;
    ASSERT_EQ(orvtest::RunCommand("ffmpeg -nostdin -v error -i " + orvtest::Quote(path) +
                                      " -f rawvideo -pix_fmt bgr24 " + orvtest::Quote(raw) + " 2>&1",
                                  &log),
              0)
        << log;
    const std::string decoded = orvtest::ReadFile(raw);
    // The decoded frames have no row padding: 3 * 101 * 7 = 2121 bytes for the second case,
    // against 2128 in its stored sample.
    const std::size_t frameBytes = static_cast<std::size_t>(3 * c.width * c.height);
    ASSERT_EQ(decoded.size(), frameBytes * static_cast<std::size_t>(c.frames));
    // With the comparison inside EXPECT_TRUE, a mismatch reports the frame number and not
    // thousands of raw bytes.
    for (int f = 0; f < c.frames; ++f)
      EXPECT_TRUE(decoded.compare(static_cast<std::size_t>(f) * frameBytes, frameBytes, topDown[static_cast<std::size_t>(f)]) == 0)
          << "frame " << f;

    const plat::AviContents avi = AviTestRead(path);
    ASSERT_TRUE(avi.bHasStream);
    EXPECT_EQ(avi.dwStreams, 1u);
    EXPECT_EQ(avi.dwTotalFrames, static_cast<DWORD>(c.frames));
    EXPECT_EQ(avi.streamInfo.fccType, plat::streamtypeVIDEO);
    // The handler code does not describe the samples: ffprobe reports this same stream as
    // rawvideo, and the bytes are the bitmap's own.
    EXPECT_EQ(avi.streamInfo.fccHandler, plat::mmioFOURCC('M', 'S', 'V', 'C'));
    EXPECT_EQ(avi.streamInfo.dwScale, 1u);
    EXPECT_EQ(avi.streamInfo.dwRate, static_cast<DWORD>(c.framesPerSecond));
    // All bits set is -1, which stands for the default quality in an AVI stream header.
    EXPECT_EQ(avi.streamInfo.dwQuality, 0xFFFFFFFFu);
    EXPECT_EQ(avi.streamInfo.rcFrame.left, 0);
    EXPECT_EQ(avi.streamInfo.rcFrame.top, 0);
    EXPECT_EQ(avi.streamInfo.rcFrame.right, c.width);
    EXPECT_EQ(avi.streamInfo.rcFrame.bottom, c.height);
    EXPECT_EQ(std::memcmp(&avi.format, &firstFormat, sizeof firstFormat), 0);
    ASSERT_EQ(avi.samples.size(), static_cast<std::size_t>(c.frames));
    for (int f = 0; f < c.frames; ++f) {
      const plat::AviSample& s = avi.samples[static_cast<std::size_t>(f)];
      EXPECT_EQ(s.dwFlags, plat::AVIIF_KEYFRAME) << "frame " << f;
      EXPECT_EQ(s.bytes.size(), static_cast<std::size_t>(c.rowStride * c.height)) << "frame " << f;
      EXPECT_TRUE(s.bytes == stored[static_cast<std::size_t>(f)]) << "frame " << f;
    }
  }
}

TEST(AviOutputTest, FileWithoutFramesHasNoStream) {
  const fs::path path = orvtest::MakeTempDir("avi-empty") / "empty.avi";
  {
    // The stream comes into being with the first WriteFrame, so opening and destroying the writer
    // leaves a readable AVI file that has none.
    CAviOutput avi(orvtest::W(path));
  }  // destruction closes it
  const plat::AviContents avi = AviTestRead(path);
  EXPECT_FALSE(avi.bHasStream);
  EXPECT_EQ(avi.dwStreams, 0u);
  EXPECT_TRUE(avi.samples.empty());
  ORVTEST_REQUIRE_PROGRAM("ffprobe");
  std::string out;
  EXPECT_EQ(orvtest::RunCommand("ffprobe -v error -show_streams -show_entries format=format_name,nb_streams "
                                "-of default=noprint_wrappers=1 " + orvtest::Quote(path),
                                &out),
            0);
  // The whole output is compared, so the lines of any stream section would fail it too. ffprobe
  // prints nb_streams first although format_name was asked for first.
  EXPECT_EQ(out, "nb_streams=0\nformat_name=avi\n");
}

TEST(AviOutputTest, HandlerModeOneWritesAviWhateverTheName) {
  const fs::path dir = orvtest::MakeTempDir("avi-handler");
  const fs::path tmp = dir / "~movie.tmp";
  const fs::path second = dir / "second.avi";
  CBmp24_<0> big, small;
  FillAviTestFrame(big, 12, 6, 0);
  FillAviTestFrame(small, 5, 4, 1);

  CAviOutput avi;
  // Mode 0 looks for a handler by extension, and .tmp has none. The throw leaves no file behind,
  // and the same object can still be used for the next open.
  EXPECT_EQ(AviTestThrown([&] { avi.OpenFile(orvtest::W(tmp), 0); }),
            "According to the registry, the type of file specified in AVIFileOpen does not have a handler to "
            "process it. " + tmp.string());
  EXPECT_FALSE(fs::exists(tmp));

  avi.OpenFile(orvtest::W(tmp), 1);
  // Set once for both files: the rate belongs to the writer and outlasts the next OpenFile, as the
  // second file's dwRate of 3 confirms.
  avi.SetFramesPerSecond(3);
  avi.WriteFrame(big);
  avi.WriteFrame(big);
  EXPECT_EQ(avi.GetFrameCounter(), 2);
  // Opening another file completes the first; the next first frame decides the new stream.
  avi.OpenFile(orvtest::W(second), 0);
  EXPECT_EQ(avi.GetFrameCounter(), 0);
  // A 5 x 4 frame after 12 x 6 ones is accepted because it starts a new stream; within one stream
  // a change of size makes WriteFrame throw.
  avi.WriteFrame(small);
  avi.Close();

  const plat::AviContents first = AviTestRead(tmp);
  EXPECT_EQ(first.samples.size(), 2u);
  EXPECT_EQ(first.dwWidth, 12u);
  EXPECT_EQ(first.streamInfo.dwRate, 3u);
  const plat::AviContents next = AviTestRead(second);
  ASSERT_EQ(next.samples.size(), 1u);
  EXPECT_EQ(next.format.biWidth, 5);
  EXPECT_EQ(next.format.biHeight, 4);
  EXPECT_EQ(next.streamInfo.dwRate, 3u);
  EXPECT_TRUE(next.samples[0].bytes == AviTestStoredRows(small));

  ORVTEST_REQUIRE_PROGRAM("ffprobe");
  auto probe = AviTestProbe(tmp, "format=format_name:stream=codec_name,nb_frames");
  EXPECT_EQ(probe["format_name"], "avi");
  EXPECT_EQ(probe["codec_name"], "rawvideo");
  EXPECT_EQ(probe["nb_frames"], "2");
}

TEST(AviOutputTest, OpenErrorsThrowTheirTextWithThePath) {
  const fs::path dir = orvtest::MakeTempDir("avi-errors");
  const std::string disk = "A disk error occurred while opening the file. ";
  {
    const fs::path missing = dir / "missing" / "movie.tmp";
    CAviOutput avi;
    EXPECT_EQ(AviTestThrown([&] { avi.OpenFile(orvtest::W(missing), 1); }), disk + missing.string());
    // Nothing is open: the first frame cannot create its stream and the counter stays.
    CBmp24_<0> bmp;
    FillAviTestFrame(bmp, 4, 4, 0);
    // Creating the stream fails before a frame index is used up, unlike a failed write into an
    // existing stream, which advances the counter.
    EXPECT_EQ(AviTestThrown([&] { avi.WriteFrame(bmp); }), "CAviOutput::OpenStream : can't create stream!");
    EXPECT_EQ(avi.GetFrameCounter(), 0);
  }
  // A file that is a folder; made through the constructor.
  fs::create_directory(dir / "folder.avi");
  EXPECT_EQ(AviTestThrown([&] { CAviOutput avi(orvtest::W(dir / "folder.avi")); }), disk + (dir / "folder.avi").string());
  // The path goes into the text in the ANSI code page (CP932), not UTF-8.
  const std::wstring japanese = orvtest::W(dir) + L"/\u52D5\u753B/movie.avi";
  // The folder does not exist, so the open fails and its text can be checked. Each of the two
  // characters takes two bytes in CP932, where UTF-8 would take three. The slash also ends the
  // last hex escape.
  EXPECT_EQ(AviTestThrown([&] { CAviOutput avi(japanese); }), disk + dir.string() + "/\x93\xae\x89\xe6/movie.avi");
}

TEST(AviOutputTest, FrameErrorsAndTheFrameCounter) {
  const fs::path dir = orvtest::MakeTempDir("avi-frames");
  // a and c share a size but differ in content, so a sample stored at the wrong index is caught.
  CBmp24_<0> a, wrongSize, c;
  FillAviTestFrame(a, 6, 3, 0);
  FillAviTestFrame(wrongSize, 3, 3, 1);
  FillAviTestFrame(c, 6, 3, 2);

  {
    // A bitmap without pixels has no format to set.
    CAviOutput avi(orvtest::W(dir / "noformat.avi"));
    CBmp24_<0> empty;
    EXPECT_EQ(AviTestThrown([&] { avi.WriteFrame(empty); }), "CAviOutput::OpenStream : can't set format!");
  }

  CAviOutput avi(orvtest::W(dir / "retry.avi"));
  avi.WriteFrame(a);
  // The first frame fixed the stream's format at 6 x 3, so a 3 x 3 frame is refused. The stream
  // stays usable, and the next frame goes to index 2.
  EXPECT_EQ(AviTestThrown([&] { avi.WriteFrame(wrongSize); }), "CAviOutput::WriteFrame : can't write stream!");
  EXPECT_EQ(avi.GetFrameCounter(), 2);  // the failed frame used up index 1
  avi.WriteFrame(c);
  EXPECT_EQ(avi.GetFrameCounter(), 3);
  avi.Close();

  const plat::AviContents read = AviTestRead(dir / "retry.avi");
  // Index 1 remains as a sample of zero bytes and counts in dwTotalFrames, so the frame after the
  // failure keeps its place in time.
  ASSERT_EQ(read.samples.size(), 3u);
  EXPECT_TRUE(read.samples[0].bytes == AviTestStoredRows(a));
  EXPECT_TRUE(read.samples[1].bytes.empty());
  EXPECT_TRUE(read.samples[2].bytes == AviTestStoredRows(c));
  EXPECT_EQ(read.dwTotalFrames, 3u);
}

}  // namespace
