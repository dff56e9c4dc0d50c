// The frame-by-frame AVI reader against the whole-file reader on a movie of the AVIFile layer, and
// its refusals: a file cut short, a RIFF size that lies, and an index entry whose chunk header
// does not match (found when that frame is read).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "platform/vfw/AviFile.h"
#include "platform/vfw/AviFrameReader.h"
#include "platform/vfw/AviReader.h"
#include "platform/vfw/Vcm.h"

namespace {

namespace fs = std::filesystem;

// Three frames of 5 x 3 pixels (rows padded to 16 bytes), each filled with its number.
std::string FrameReaderMovie(const fs::path& path) {
  plat::AVIFileInit();
  plat::PAVIFILE file = nullptr;
  // The checks are EXPECT because ASSERT returns without a value, which a function returning a
  // string does not allow.
  EXPECT_EQ(plat::AVIFileOpenW(&file, orvtest::W(path).c_str(), plat::OF_WRITE | plat::OF_CREATE, nullptr), 0);
  plat::AVISTREAMINFOA info{};
  info.fccType = plat::streamtypeVIDEO;
  info.dwScale = 1, info.dwRate = 10;
  info.rcFrame = {0, 0, 5, 3};
  plat::PAVISTREAM stream = nullptr;
  EXPECT_EQ(plat::AVIFileCreateStream(file, &stream, &info), 0);
  BITMAPINFOHEADER format{};
  format.biSize = 40, format.biWidth = 5, format.biHeight = 3, format.biPlanes = 1, format.biBitCount = 24;
  EXPECT_EQ(plat::AVIStreamSetFormat(stream, 0, &format, sizeof format), 0);
  // Different fill values let a test tell the frames apart and find a given frame in the file's
  // bytes.
  for (char n = 1; n <= 3; ++n) {
    const std::string frame(48, n);
    EXPECT_EQ(plat::AVIStreamWrite(stream, -1, 1, frame.data(), 48, plat::AVIIF_KEYFRAME, nullptr, nullptr), 0);
  }
  // Both handles must be released before the file is read back, since the last release writes the
  // headers.
  plat::AVIStreamRelease(stream);
  plat::AVIFileRelease(file);
  plat::AVIFileExit();
  return orvtest::ReadFile(path);
}

// One reader object is used throughout, so the test also shows that it can be opened again after a
// success and after failed opens.
TEST(AviFrameReader, ReadsWhatTheWholeFileReaderReadsAndRefusesBrokenFiles) {
  const fs::path dir = orvtest::MakeTempDir("avi-frames");
  const std::string bytes = FrameReaderMovie(dir / "m.avi");
  plat::AviContents whole;
  ASSERT_TRUE(plat::ReadAviFile(orvtest::W(dir / "m.avi"), whole));
  plat::AviFrameReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(orvtest::W(dir / "m.avi"), &error)) << error;
  EXPECT_EQ(reader.StreamInfo().dwLength, 3u);
  EXPECT_EQ(reader.Format().biWidth, 5);
  // This must be an ASSERT: the loop indexes the whole-file samples with the frame reader's count.
  ASSERT_EQ(reader.SampleCount(), whole.samples.size());
  std::string sample;
  for (std::size_t n = 0; n < reader.SampleCount(); ++n) {
    ASSERT_TRUE(reader.ReadSample(n, sample, &error)) << error;
    EXPECT_EQ(sample, whole.samples[n].bytes) << n;
  }
  // Valid numbers are 0 to 2, so 3 is the first one past the end.
  EXPECT_FALSE(reader.ReadSample(3, sample));

  // Cut short, and with a RIFF size that names another length.
  std::ofstream(dir / "short.avi", std::ios::binary) << bytes.substr(0, bytes.size() - 20);
  // The index with three entries takes 8 + 3 x 16 = 56 bytes at the end, so removing 20 cuts into
  // it and also makes the RIFF size too large.
  EXPECT_FALSE(reader.Open(orvtest::W(dir / "short.avi"), &error));
  std::string lying = bytes;
  // Byte 4 is the low byte of the RIFF size. The file keeps its length, so only the stated size is
  // wrong.
  lying[4] = static_cast<char>(lying[4] + 2);
  std::ofstream(dir / "lying.avi", std::ios::binary) << lying;
  EXPECT_FALSE(reader.Open(orvtest::W(dir / "lying.avi"), &error));
  EXPECT_FALSE(reader.Open(orvtest::W(dir / "missing.avi"), &error));

  // The second frame's chunk renamed: the index opens, that frame does not read, the others do.
  std::string renamed = bytes;
  // The search finds the second frame's 48 data bytes; the chunk's id and size take the 8 bytes
  // before them.
  const std::size_t second = renamed.find(std::string(48, '\x02')) - 8;
  ASSERT_EQ(renamed.substr(second, 4), "00db");
  // The chunk is now called 90db while its index entry still says 00db. Open does not compare the
  // two, so the mismatch appears only when that sample is read.
  renamed[second] = '9';
  std::ofstream(dir / "renamed.avi", std::ios::binary) << renamed;
  ASSERT_TRUE(reader.Open(orvtest::W(dir / "renamed.avi"), &error)) << error;
  EXPECT_TRUE(reader.ReadSample(0, sample));
  EXPECT_FALSE(reader.ReadSample(1, sample, &error));
  EXPECT_NE(error.find("does not point at its chunk"), std::string::npos) << error;
  // A failed read leaves the reader usable for the samples after it.
  EXPECT_TRUE(reader.ReadSample(2, sample));
}

// The failed opens come first and share one pointer, which must still be null after all of them.
// The later calls then use a single good stream.
TEST(AviStreamRead, ReadsTheWrittenStreamByPositionAndReportsEachError) {
  const fs::path dir = orvtest::MakeTempDir("avi-stream");
  const std::string bytes = FrameReaderMovie(dir / "m.avi");
  const std::wstring path = orvtest::W(dir / "m.avi");
  plat::PAVISTREAM stream = nullptr;
  EXPECT_EQ(plat::AVIStreamOpenFromFileW(&stream, orvtest::W(dir / "no.avi").c_str(), plat::streamtypeVIDEO, 0,
                                         plat::OF_READ, nullptr),
            plat::AVIERR_FILEOPEN);
  EXPECT_EQ(plat::AVIStreamOpenFromFileW(&stream, path.c_str(), plat::streamtypeVIDEO, 0, plat::OF_WRITE, nullptr),
            plat::AVIERR_UNSUPPORTED);
  // The stream number counts from 0 within the requested type, so number 1 asks for a second video
  // stream, which the movie does not have.
  EXPECT_EQ(plat::AVIStreamOpenFromFileW(&stream, path.c_str(), plat::streamtypeVIDEO, 1, plat::OF_READ, nullptr),
            plat::AVIERR_NODATA);
  EXPECT_EQ(plat::AVIStreamOpenFromFileW(&stream, path.c_str(), plat::mmioFOURCC('a', 'u', 'd', 's'), 0,
                                         plat::OF_READ, nullptr),
            plat::AVIERR_NODATA);
  std::ofstream(dir / "short.avi", std::ios::binary) << bytes.substr(0, bytes.size() - 20);
  // A damaged file gives AVIERR_FILEREAD, distinct from AVIERR_FILEOPEN for a missing one.
  EXPECT_EQ(plat::AVIStreamOpenFromFileW(&stream, orvtest::W(dir / "short.avi").c_str(), plat::streamtypeVIDEO, 0,
                                         plat::OF_READ, nullptr),
            plat::AVIERR_FILEREAD);
  EXPECT_EQ(stream, nullptr);

  ASSERT_EQ(plat::AVIStreamOpenFromFileW(&stream, path.c_str(), plat::streamtypeVIDEO, 0, plat::OF_READ, nullptr), 0);
  plat::AVISTREAMINFOW info{};
  ASSERT_EQ(plat::AVIStreamInfoW(stream, &info, sizeof info), 0);
  EXPECT_EQ(info.fccType, plat::streamtypeVIDEO);
  EXPECT_EQ(info.dwLength, 3u);
  EXPECT_EQ(info.rcFrame.right, 5);
  EXPECT_EQ(info.rcFrame.bottom, 3);
  LONG cbFormat = 0;
  // A null buffer asks for the size only. The next call passes the same variable back in as the
  // capacity of the buffer.
  ASSERT_EQ(plat::AVIStreamReadFormat(stream, 0, nullptr, &cbFormat), 0);
  ASSERT_EQ(cbFormat, 40);
  BITMAPINFOHEADER format{};
  ASSERT_EQ(plat::AVIStreamReadFormat(stream, 0, &format, &cbFormat), 0);
  EXPECT_EQ(format.biWidth, 5);
  LONG cbSample = 0, samples = 0;
  std::string frame(48, '\0');
  for (LONG n = 0; n < 3; ++n) {
    // Here too a null buffer only reports the sample's size and count; the second call copies the
    // data.
    ASSERT_EQ(plat::AVIStreamRead(stream, n, 1, nullptr, 0, &cbSample, &samples), 0);
    EXPECT_EQ(cbSample, 48);
    EXPECT_EQ(samples, 1);
    ASSERT_EQ(plat::AVIStreamRead(stream, n, 1, frame.data(), 48, &cbSample, nullptr), 0);
    EXPECT_EQ(frame, std::string(48, static_cast<char>(n + 1)));
  }
  // A buffer one byte too small is an error; the sample is not delivered in part.
  EXPECT_EQ(plat::AVIStreamRead(stream, 0, 1, frame.data(), 47, &cbSample, nullptr), plat::AVIERR_BUFFERTOOSMALL);
  EXPECT_EQ(plat::AVIStreamRead(stream, 3, 1, nullptr, 0, &cbSample, nullptr), plat::AVIERR_BADPARAM);
  // Position -1 means append when writing, but has no meaning when reading.
  EXPECT_EQ(plat::AVIStreamRead(stream, -1, 1, nullptr, 0, &cbSample, nullptr), plat::AVIERR_BADPARAM);

  // The identity decompressor takes the uncompressed format only.
  plat::HIC ic = plat::ICLocate(plat::ICTYPE_VIDEO, 0, &format, nullptr, plat::ICMODE_DECOMPRESS);
  ASSERT_NE(ic, nullptr);
  const auto in = reinterpret_cast<plat::DWORD_PTR>(&format);
  // Without an output pointer the message returns the size of the format, 40 bytes; with one it
  // fills the header and returns 0.
  ASSERT_EQ(plat::ICSendMessage(ic, plat::ICM_DECOMPRESS_GET_FORMAT, in, 0), 40);
  BITMAPINFOHEADER out{};
  ASSERT_EQ(plat::ICSendMessage(ic, plat::ICM_DECOMPRESS_GET_FORMAT, in, reinterpret_cast<plat::DWORD_PTR>(&out)), 0);
  // A row of 5 x 3 = 15 bytes is padded to 16, and three rows make 48. The source header had left
  // this field at 0.
  EXPECT_EQ(out.biSizeImage, 48u);  // 16-byte rows
  std::string copy(48, '\0');
  EXPECT_EQ(plat::ICDecompress(ic, 0, &format, frame.data(), &out, copy.data()), 0);
  // Decompressing an uncompressed frame must reproduce it byte for byte, padding included.
  EXPECT_EQ(copy, frame);
  plat::ICClose(ic);
  BITMAPINFOHEADER compressed = format;
  compressed.biCompression = plat::mmioFOURCC('Y', '8', '0', '0');
  // Only the compression code differs from the accepted format, so that field alone causes the
  // refusal.
  EXPECT_EQ(plat::ICLocate(plat::ICTYPE_VIDEO, 0, &compressed, nullptr, plat::ICMODE_DECOMPRESS), nullptr);
  // The format is acceptable here, but a mode other than ICMODE_DECOMPRESS finds no handler.
  EXPECT_EQ(plat::ICLocate(plat::ICTYPE_VIDEO, 0, &format, nullptr, 1), nullptr);
  plat::AVIStreamRelease(stream);
}

}  // namespace
