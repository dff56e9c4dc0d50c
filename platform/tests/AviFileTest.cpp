// The AVIFile layer: handler choice and open results, the stream's write rules (appends, gaps,
// sizes, formats), disk-write failures and the reference counts that complete a file. Files are
// checked with the layer's reader, which checks the RIFF structure of what it reads; ffprobe checks
// of the written movies are in rendering/engine's writer tests.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vfw/AviFile.h"
#include "platform/vfw/AviReader.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The tests take the path of a movie writer: open a file, create its one stream, set the format,
// write samples, then release both handles. This helper and the next supply the bitmap header and
// the stream header for it. The stream keeps the file alive, so the movie is complete only when
// both are released, and only then do the tests read it back. Besides the good path, they check
// the error code of each refused call and the exact bytes at the end of the file.
BITMAPINFOHEADER AviLayerFormat(int width, int height, std::uint16_t bits = 24) {
  BITMAPINFOHEADER bih{};
  bih.biSize = 40;
  bih.biWidth = width;
  bih.biHeight = height;
  bih.biPlanes = 1;
  bih.biBitCount = bits;
  return bih;
}

// The frame rate is dwRate / dwScale, so with a scale of 1 the argument is frames per second. The
// rectangle stays 5 x 3 even in tests that set a 4 x 2 or 4 x 4 format, which the layer accepts.
plat::AVISTREAMINFOA AviLayerVideoInfo(DWORD rate) {
  plat::AVISTREAMINFOA si{};
  si.fccType = plat::streamtypeVIDEO;
  si.fccHandler = plat::mmioFOURCC('M', 'S', 'V', 'C');
  si.dwScale = 1;
  si.dwRate = rate;
  si.rcFrame = {0, 0, 5, 3};
  return si;
}

// With both flags false a null handler is passed and the file name decides. If both were set,
// explicitAvi would win.
struct AviOpenCase {
  const char* name;
  bool explicitAvi;      // CLSID_AVIFile as handler
  bool otherHandler;     // some other class id
  plat::HRESULT expected;
};

// The handler is chosen before the disk is touched: a name without a handler gives
// REGDB_E_CLASSNOTREG and must leave no file, while a path that cannot be opened gives
// AVIERR_FILEOPEN.
TEST(AviFileTest, HandlerIsTheAviClassOrTheExtension) {
  const fs::path dir = orvtest::MakeTempDir("avi-open");
  // The directory serves two cases: a dot in a parent folder's name, and an .avi name that cannot
  // be opened as a file.
  fs::create_directory(dir / "folder.avi");
  const AviOpenCase cases[] = {
      {"movie.avi", false, false, plat::AVIERR_OK},
      {"MOVIE.Avi", false, false, plat::AVIERR_OK},
      {"movie.tmp", false, false, plat::REGDB_E_CLASSNOTREG},
      {"movie", false, false, plat::REGDB_E_CLASSNOTREG},
      {"folder.avi/movie", false, false, plat::REGDB_E_CLASSNOTREG},  // the folder's dot is no extension
      {"movie.avi.tmp", false, false, plat::REGDB_E_CLASSNOTREG},
      {"movie.tmp", true, false, plat::AVIERR_OK},
      {"movie", true, false, plat::AVIERR_OK},
      {"movie.avi", false, true, plat::REGDB_E_CLASSNOTREG},
      {"missing/movie.avi", false, false, plat::AVIERR_FILEOPEN},
      {"missing/movie.tmp", true, false, plat::AVIERR_FILEOPEN},
      {"folder.avi", false, false, plat::AVIERR_FILEOPEN},
  };
  const plat::CLSID other = {0x00020001u, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  plat::AVIFileInit();
  for (const AviOpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    // movie.avi occurs twice, and the later case asserts that no file exists, so what the first
    // one wrote must go. The check for a regular file spares the directory folder.avi.
    if (fs::is_regular_file(path)) fs::remove(path);
    int sentinel = 0;
    // A non-null start value makes the null check below meaningful: an open that left the pointer
    // alone would be noticed.
    plat::PAVIFILE file = reinterpret_cast<plat::PAVIFILE>(&sentinel);  // must be reset on failure
    const plat::HRESULT hr = plat::AVIFileOpenW(&file, orvtest::W(path).c_str(), plat::OF_WRITE | plat::OF_CREATE,
                                                c.explicitAvi ? &plat::CLSID_AVIFile : c.otherHandler ? &other : nullptr);
    EXPECT_EQ(hr, c.expected);
    if (hr != plat::AVIERR_OK) {
      EXPECT_EQ(file, nullptr);
      // Existence is checked for this error only, because folder.avi exists although opening it
      // fails.
      if (c.expected == plat::REGDB_E_CLASSNOTREG) {
        EXPECT_FALSE(fs::exists(path));
      }
      continue;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(plat::AVIFileRelease(file), 0u);
    plat::AviContents avi;
    std::string why;
    // A file released without any stream must still be a well-formed AVI with zero streams.
    EXPECT_TRUE(plat::ReadAviFile(orvtest::W(path), avi, &why)) << why;
    EXPECT_FALSE(avi.bHasStream);
    EXPECT_EQ(avi.dwStreams, 0u);
    EXPECT_TRUE(avi.samples.empty());
  }
  plat::AVIFileExit();
}

TEST(AviFileTest, OpeningEmptiesAnExistingFile) {
  const fs::path path = orvtest::MakeTempDir("avi-trunc") / "old.avi";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 100000 bytes is far more than an empty movie needs, so any leftover content would break the
    // 4096-byte limit below.
    std::fputs(std::string(100000, 'x').c_str(), f);
    std::fclose(f);
  }
  plat::PAVIFILE file = nullptr;
  ASSERT_EQ(plat::AVIFileOpenW(&file, orvtest::W(path).c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
  plat::AVIFileRelease(file);
  plat::AviContents avi;
  std::string why;
  EXPECT_TRUE(plat::ReadAviFile(orvtest::W(path), avi, &why)) << why;  // checks the RIFF size against the file's
  EXPECT_LT(fs::file_size(path), 4096u);
}

TEST(AviFileTest, StreamWritesAppendFillGapsAndRefuseWhatDoesNotFit) {
  const fs::path path = orvtest::MakeTempDir("avi-write") / "gaps.avi";
  plat::PAVIFILE file = nullptr;
  ASSERT_EQ(plat::AVIFileOpenW(&file, orvtest::W(path).c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
  plat::AVISTREAMINFOA si = AviLayerVideoInfo(7);
  plat::PAVISTREAM stream = nullptr;
  ASSERT_EQ(plat::AVIFileCreateStream(file, &stream, &si), plat::AVIERR_OK);
  // A file takes one stream; the second request is refused and its pointer stays null.
  plat::PAVISTREAM second = nullptr;
  EXPECT_EQ(plat::AVIFileCreateStream(file, &second, &si), plat::AVIERR_UNSUPPORTED);
  EXPECT_EQ(second, nullptr);

  // 5 x 3 pixels: rows of 15 bytes padded to 16.
  std::vector<unsigned char> frame(16 * 3);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(i * 7 + 1);
  const LONG bytes = static_cast<LONG>(frame.size());
  EXPECT_EQ(plat::AVIStreamWrite(stream, 0, 1, frame.data(), bytes, plat::AVIIF_KEYFRAME, nullptr, nullptr),
            plat::AVIERR_BADFORMAT);  // no format yet

  const BITMAPINFOHEADER wrongBits = AviLayerFormat(5, 3, 32);
  // A refused format leaves the stream without one, so the valid format can still be set. Once
  // set, it cannot be set again, not even to the same value.
  EXPECT_EQ(plat::AVIStreamSetFormat(stream, 0, &wrongBits, sizeof wrongBits), plat::AVIERR_BADFORMAT);
  const BITMAPINFOHEADER bih = AviLayerFormat(5, 3);
  ASSERT_EQ(plat::AVIStreamSetFormat(stream, 0, &bih, sizeof bih), plat::AVIERR_OK);
  EXPECT_EQ(plat::AVIStreamSetFormat(stream, 0, &bih, sizeof bih), plat::AVIERR_UNSUPPORTED);

  // Starting at -1 shows that the call itself stores the counts.
  LONG samples = -1, written = -1;
  EXPECT_EQ(plat::AVIStreamWrite(stream, 0, 1, frame.data(), bytes, plat::AVIIF_KEYFRAME, &samples, &written),
            plat::AVIERR_OK);
  EXPECT_EQ(samples, 1);
  EXPECT_EQ(written, bytes);
  // One byte less than the 48-byte frame is refused, and both counts are set to 0 instead of
  // keeping the values of the previous call.
  EXPECT_EQ(plat::AVIStreamWrite(stream, 1, 1, frame.data(), bytes - 1, plat::AVIIF_KEYFRAME, &samples, &written),
            plat::AVIERR_BADSIZE);
  EXPECT_EQ(samples, 0);
  EXPECT_EQ(written, 0);
  // Sample 0 is already written, and an earlier position cannot be overwritten.
  EXPECT_EQ(plat::AVIStreamWrite(stream, 0, 1, frame.data(), bytes, 0, nullptr, nullptr), plat::AVIERR_UNSUPPORTED);
  frame[0] = 0xEE;
  EXPECT_EQ(plat::AVIStreamWrite(stream, 3, 1, frame.data(), bytes, plat::AVIIF_KEYFRAME, nullptr, nullptr),
            plat::AVIERR_OK);  // samples 1 and 2 become empty
  frame[0] = 0xDD;
  // Position -1 means append, which here makes sample 4. It is written without the key-frame flag
  // to show that flags are kept for each sample.
  EXPECT_EQ(plat::AVIStreamWrite(stream, -1, 1, frame.data(), bytes, 0, nullptr, nullptr), plat::AVIERR_OK);

  // The stream holds the file: the headers are written when the last of the two goes.
  EXPECT_EQ(plat::AVIFileRelease(file), 1u);
  EXPECT_EQ(plat::AVIStreamRelease(stream), 0u);

  plat::AviContents avi;
  std::string why;
  ASSERT_TRUE(plat::ReadAviFile(orvtest::W(path), avi, &why)) << why;
  ASSERT_TRUE(avi.bHasStream);
  EXPECT_EQ(avi.dwStreams, 1u);
  // Five frames: sample 0, the empty samples 1 and 2, sample 3 and the appended sample 4.
  EXPECT_EQ(avi.dwTotalFrames, 5u);
  EXPECT_EQ(avi.streamInfo.dwLength, 5u);
  EXPECT_EQ(avi.streamInfo.dwRate, 7u);
  // 1000000 / 7 = 142857.14, with the fraction dropped.
  EXPECT_EQ(avi.dwMicroSecPerFrame, 142857u);
  EXPECT_EQ(avi.dwWidth, 5u);
  EXPECT_EQ(avi.dwHeight, 3u);
  // The largest sample is 48 bytes: three rows of 16.
  EXPECT_EQ(avi.streamInfo.dwSuggestedBufferSize, 48u);
  // The header is stored exactly as given, including biSizeImage, which stays 0.
  EXPECT_EQ(std::memcmp(&avi.format, &bih, sizeof bih), 0);
  const std::vector<std::pair<DWORD, std::size_t>> expected = {
      {plat::AVIIF_KEYFRAME, 48}, {0, 0}, {0, 0}, {plat::AVIIF_KEYFRAME, 48}, {0, 48}};
  ASSERT_EQ(avi.samples.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    // Empty samples get a chunk of their own too, with the same id, so the index has one entry for
    // each frame.
    EXPECT_EQ(avi.samples[i].dwChunkId, plat::mmioFOURCC('0', '0', 'd', 'b'));
    EXPECT_EQ(avi.samples[i].dwFlags, expected[i].first);
    EXPECT_EQ(avi.samples[i].bytes.size(), expected[i].second);
  }
  // One buffer was reused with its first byte changed between writes, so differing first bytes
  // show that each write took the data as it was at that moment.
  EXPECT_EQ(static_cast<unsigned char>(avi.samples[0].bytes[0]), 1);
  EXPECT_EQ(static_cast<unsigned char>(avi.samples[3].bytes[0]), 0xEE);
  EXPECT_EQ(static_cast<unsigned char>(avi.samples[4].bytes[0]), 0xDD);
  EXPECT_EQ(avi.samples[4].bytes.substr(1), std::string(frame.begin() + 1, frame.end()));
}

TEST(AviFileTest, FailedDiskWriteIsFileWrite) {
  // /dev/full opens normally but fails every write for lack of space, which brings out a disk
  // error without filling a disk.
  ORVTEST_REQUIRE_REFERENCE(fs::is_character_file("/dev/full"), "the /dev/full device");
  plat::PAVIFILE file = nullptr;
  ASSERT_EQ(plat::AVIFileOpenW(&file, L"/dev/full", plat::OF_WRITE | plat::OF_CREATE, &plat::CLSID_AVIFile),
            plat::AVIERR_OK);
  plat::AVISTREAMINFOA si = AviLayerVideoInfo(30);
  plat::PAVISTREAM stream = nullptr;
  ASSERT_EQ(plat::AVIFileCreateStream(file, &stream, &si), plat::AVIERR_OK);
  const BITMAPINFOHEADER bih = AviLayerFormat(4, 2);
  ASSERT_EQ(plat::AVIStreamSetFormat(stream, 0, &bih, sizeof bih), plat::AVIERR_OK);
  // Rows of 4 x 3 = 12 bytes need no padding, so two rows make 24.
  const std::vector<unsigned char> frame(24, 9);
  LONG samples = -1;
  EXPECT_EQ(plat::AVIStreamWrite(stream, 0, 1, frame.data(), 24, plat::AVIIF_KEYFRAME, &samples, nullptr),
            plat::AVIERR_FILEWRITE);
  EXPECT_EQ(samples, 0);
  // The stream goes first here, so the file's release is the last one. Both still count down to 0
  // after the failed write.
  EXPECT_EQ(plat::AVIStreamRelease(stream), 0u);
  EXPECT_EQ(plat::AVIFileRelease(file), 0u);
}

}  // namespace

// Index entries that name one chunk again and again are refused: each would copy the chunk, so a
// small file could ask for any amount of memory.
TEST(AviFileTest, ReaderRefusesIndexEntriesHoldingMoreThanMovi) {
  const fs::path path = orvtest::MakeTempDir("avi-index") / "repeat.avi";
  plat::PAVIFILE file = nullptr;
  ASSERT_EQ(plat::AVIFileOpenW(&file, orvtest::W(path).c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), plat::AVIERR_OK);
  plat::AVISTREAMINFOA si = AviLayerVideoInfo(25);
  plat::PAVISTREAM stream = nullptr;
  ASSERT_EQ(plat::AVIFileCreateStream(file, &stream, &si), plat::AVIERR_OK);
  const BITMAPINFOHEADER bih = AviLayerFormat(4, 4);
  ASSERT_EQ(plat::AVIStreamSetFormat(stream, 0, &bih, sizeof bih), plat::AVIERR_OK);
  const std::vector<unsigned char> frame(48, 3);
  ASSERT_EQ(plat::AVIStreamWrite(stream, 0, 1, frame.data(), 48, plat::AVIIF_KEYFRAME, nullptr, nullptr), plat::AVIERR_OK);
  EXPECT_EQ(plat::AVIFileRelease(file), 1u);
  EXPECT_EQ(plat::AVIStreamRelease(stream), 0u);

  // The index at the file's end ('idx1', size, one entry) gets copies of its entry.
  const std::string written = orvtest::ReadFile(path);
  // The tail is 24 bytes: the id (4), the size (4) and a single 16-byte entry. The helper below
  // depends on this.
  ASSERT_EQ(written.substr(written.size() - 24, 4), "idx1");
  // Besides repeating the entry, the helper corrects the index size and the RIFF size. Otherwise
  // the reader could refuse the file for a wrong length and never reach the check under test.
  auto withEntries = [&](std::uint32_t count) {
    std::string bytes = written;
    const std::string entry = bytes.substr(bytes.size() - 16);
    for (std::uint32_t i = 1; i < count; ++i) bytes += entry;
    const std::uint32_t indexSize = 16 * count;
    const auto riffSize = static_cast<std::uint32_t>(bytes.size() - 8);
    // The offset counts from the original length, because the index header does not move when
    // entries are added. For two entries the value becomes 32.
    std::memcpy(&bytes[written.size() - 20], &indexSize, 4);
    std::memcpy(&bytes[4], &riffSize, 4);
    return bytes;
  };
  plat::AviContents avi;
  std::string why;
  const fs::path twice = path.parent_path() / "twice.avi";
  {
    // The unnamed stream is destroyed at the end of the statement, so the data is on disk before
    // the reader opens the file.
    std::ofstream(twice, std::ios::binary) << withEntries(1);
  }
  // With one entry the file must still be accepted, which shows that the helper's own changes do
  // no damage.
  ASSERT_TRUE(plat::ReadAviFile(orvtest::W(twice), avi, &why)) << why;
  EXPECT_EQ(avi.samples.size(), 1u);
  {
    std::ofstream(twice, std::ios::binary | std::ios::trunc) << withEntries(2);
  }
  EXPECT_FALSE(plat::ReadAviFile(orvtest::W(twice), avi, &why));
  // Entries are numbered from 0, so entry 1 is the first repeat: together the two claim 96 bytes
  // of samples where 'movi' holds one 48-byte frame.
  EXPECT_EQ(why, "index entries hold more bytes than 'movi' (entry 1)");
}
