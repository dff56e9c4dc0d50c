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

namespace {

namespace fs = std::filesystem;

// Three frames of 5 x 3 pixels (rows padded to 16 bytes), each filled with its number.
std::string FrameReaderMovie(const fs::path& path) {
  plat::AVIFileInit();
  plat::PAVIFILE file = nullptr;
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
  for (char n = 1; n <= 3; ++n) {
    const std::string frame(48, n);
    EXPECT_EQ(plat::AVIStreamWrite(stream, -1, 1, frame.data(), 48, plat::AVIIF_KEYFRAME, nullptr, nullptr), 0);
  }
  plat::AVIStreamRelease(stream);
  plat::AVIFileRelease(file);
  plat::AVIFileExit();
  return orvtest::ReadFile(path);
}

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
  ASSERT_EQ(reader.SampleCount(), whole.samples.size());
  std::string sample;
  for (std::size_t n = 0; n < reader.SampleCount(); ++n) {
    ASSERT_TRUE(reader.ReadSample(n, sample, &error)) << error;
    EXPECT_EQ(sample, whole.samples[n].bytes) << n;
  }
  EXPECT_FALSE(reader.ReadSample(3, sample));

  // Cut short, and with a RIFF size that names another length.
  std::ofstream(dir / "short.avi", std::ios::binary) << bytes.substr(0, bytes.size() - 20);
  EXPECT_FALSE(reader.Open(orvtest::W(dir / "short.avi"), &error));
  std::string lying = bytes;
  lying[4] = static_cast<char>(lying[4] + 2);
  std::ofstream(dir / "lying.avi", std::ios::binary) << lying;
  EXPECT_FALSE(reader.Open(orvtest::W(dir / "lying.avi"), &error));
  EXPECT_FALSE(reader.Open(orvtest::W(dir / "missing.avi"), &error));

  // The second frame's chunk renamed: the index opens, that frame does not read, the others do.
  std::string renamed = bytes;
  const std::size_t second = renamed.find(std::string(48, '\x02')) - 8;
  ASSERT_EQ(renamed.substr(second, 4), "00db");
  renamed[second] = '9';
  std::ofstream(dir / "renamed.avi", std::ios::binary) << renamed;
  ASSERT_TRUE(reader.Open(orvtest::W(dir / "renamed.avi"), &error)) << error;
  EXPECT_TRUE(reader.ReadSample(0, sample));
  EXPECT_FALSE(reader.ReadSample(1, sample, &error));
  EXPECT_NE(error.find("does not point at its chunk"), std::string::npos) << error;
  EXPECT_TRUE(reader.ReadSample(2, sample));
}

}  // namespace
