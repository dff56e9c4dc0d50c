// Fuzz harness of the movie readers that read a file frame by frame: AviFrameReader, and CAviInput
// over the AVIFile stream calls and the identity decompressor. Every sample the frame reader hands
// out has the size its index entry gives; CAviInput refuses a file only with one of its error
// texts, and every frame it reads has the stream's size.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "platform/vfw/AviFile.h"
#include "platform/vfw/AviFrameReader.h"
#include "viewer/core/AviInput.h"

namespace {

// Frames read per file at most: a header may claim far more than the index holds.
constexpr int kMaxFrames = 64;

void ReadWithFrameReader(const std::wstring& path) {
  plat::AviFrameReader reader;
  std::string error;
  if (!reader.Open(path, &error)) {
    FUZZ_REQUIRE(!error.empty(), "a refused file without a reason");
    return;
  }
  FUZZ_REQUIRE(reader.FileSize() > 0, "an opened file without bytes");
  std::string bytes;
  for (std::size_t i = 0; i < reader.SampleCount(); ++i) {
    FUZZ_REQUIRE(reader.SampleSize(i) <= reader.FileSize(), "a sample larger than the file");
    if (reader.ReadSample(i, bytes)) FUZZ_REQUIRE(bytes.size() == reader.SampleSize(i), "sample size differs from its entry");
  }
  FUZZ_REQUIRE(!reader.ReadSample(reader.SampleCount(), bytes), "a sample read past the index");
}

bool IsInputError(const std::string& text) { return text.rfind("CAviInput::", 0) == 0; }

void ReadWithAviInput(const std::wstring& path) {
  try {
    CAviInput input(path);
    FUZZ_REQUIRE(input.GetWidth() > 0 && input.GetHeight() > 0, "an opened stream without a frame size");
    const int first = input.GetFirstFrame();
    const int end = std::min(input.GetEndFrame(), first + kMaxFrames);
    for (int frame = first; frame < end; ++frame) {
      for (int mode = 0; mode < 3; ++mode) {
        try {
          const CBmp_<0>& bitmap = input.ReadFrame(frame, mode);
          FUZZ_REQUIRE(bitmap.m_iWidth == input.GetWidth() && bitmap.m_iHeight == input.GetHeight(),
                       "a frame of another size");
        } catch (const std::string& text) {
          FUZZ_REQUIRE(IsInputError(text), "unexpected error text: " + text);
        }
      }
      try {
        const CArray2D<float> copy = input.CopyFrame(frame);
        (void)copy;
      } catch (const std::string& text) {
        FUZZ_REQUIRE(IsInputError(text), "unexpected error text: " + text);
      }
    }
    for (const int outside : {first - 1, input.GetEndFrame()}) {
      try {
        input.ReadFrame(outside, 0);
        FUZZ_REQUIRE(false, "a frame outside the stream was read");
      } catch (const std::string& text) {
        FUZZ_REQUIRE(IsInputError(text), "unexpected error text: " + text);
      }
    }
  } catch (const std::string& text) {
    FUZZ_REQUIRE(IsInputError(text), "unexpected error text: " + text);
  }
}

// A file of our AVIFile writer: frames of a 24-bit format, the first a key frame.
std::string WrittenMovie(int width, int height, int frames) {
  const std::string path = orvfuzz::ScratchPath("seed.avi");
  plat::PAVIFILE file = nullptr;
  const std::wstring wide = plat::FromUtf8(path);
  if (plat::AVIFileOpenW(&file, wide.c_str(), plat::OF_WRITE | plat::OF_CREATE, &plat::CLSID_AVIFile) != plat::AVIERR_OK)
    return {};
  plat::AVISTREAMINFOA info{};
  info.fccType = plat::streamtypeVIDEO;
  info.dwScale = 1;
  info.dwRate = 25;
  info.rcFrame = {0, 0, width, height};
  BITMAPINFOHEADER format{};
  format.biSize = sizeof format;
  format.biWidth = width;
  format.biHeight = height;
  format.biPlanes = 1;
  format.biBitCount = 24;
  const std::size_t frameBytes = static_cast<std::size_t>((3 * width + 3) / 4 * 4 * (height < 0 ? -height : height));
  plat::PAVISTREAM stream = nullptr;
  bool ok = plat::AVIFileCreateStream(file, &stream, &info) == plat::AVIERR_OK &&
            plat::AVIStreamSetFormat(stream, 0, &format, sizeof format) == plat::AVIERR_OK;
  for (int i = 0; ok && i < frames; ++i) {
    const std::string bytes(frameBytes, static_cast<char>(0x20 * (i + 1)));
    ok = plat::AVIStreamWrite(stream, i, 1, bytes.data(), static_cast<LONG>(bytes.size()),
                              i == 0 ? plat::AVIIF_KEYFRAME : 0, nullptr, nullptr) == plat::AVIERR_OK;
  }
  if (stream) plat::AVIStreamRelease(stream);
  plat::AVIFileRelease(file);
  return ok ? orvfuzz::ReadWhole(path) : std::string();
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::wstring path = plat::FromUtf8(orvfuzz::WriteScratch("in.avi", data, size));
  ReadWithFrameReader(path);
  ReadWithAviInput(path);
}

// Movies of our writer: one frame, three frames with a padded stride, a top-down frame.
std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  for (const std::string& seed : {WrittenMovie(4, 2, 1), WrittenMovie(3, 3, 3), WrittenMovie(5, -2, 2)})
    if (!seed.empty()) seeds.push_back(seed);
  return seeds;
}
