// Fuzz harness of the AVI reader (file by name). When what was read fits our writer (one
// uncompressed 24-bit video stream, every sample a whole frame or a skipped one), it is written
// again: the rewritten file must read back with the same format and samples, and writing that
// once more must give the same bytes.
#include <cstring>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "platform/vfw/AviReader.h"
#include "platform/text/Text.h"

namespace {

struct Frame {
  std::string bytes;  // empty: a skipped sample
  bool keyframe = false;
};

// Writes the stream with our AVIFile layer; false when it does not take it.
bool WriteAvi(const std::string& path, const plat::AVISTREAMINFOA* info, const BITMAPINFOHEADER& format,
              const std::vector<Frame>& frames) {
  plat::PAVIFILE file = nullptr;
  const std::wstring wide = plat::FromUtf8(path);
  if (plat::AVIFileOpenW(&file, wide.c_str(), plat::OF_WRITE | plat::OF_CREATE, &plat::CLSID_AVIFile) !=
      plat::AVIERR_OK)
    return false;
  bool ok = true;
  if (info) {
    plat::PAVISTREAM stream = nullptr;
    ok = plat::AVIFileCreateStream(file, &stream, info) == plat::AVIERR_OK &&
         plat::AVIStreamSetFormat(stream, 0, &format, sizeof format) == plat::AVIERR_OK;
    for (std::size_t i = 0; ok && i < frames.size(); ++i) {
      if (frames[i].bytes.empty()) continue;  // the next write fills the gap
      ok = plat::AVIStreamWrite(stream, static_cast<LONG>(i), 1, frames[i].bytes.data(),
                                static_cast<LONG>(frames[i].bytes.size()),
                                frames[i].keyframe ? plat::AVIIF_KEYFRAME : 0, nullptr, nullptr) == plat::AVIERR_OK;
    }
    if (stream) plat::AVIStreamRelease(stream);
  }
  plat::AVIFileRelease(file);
  return ok;
}

// The samples as frames our writer can give back: whole frames, skipped samples only before a
// whole one and without flags. False when they cannot be written so.
bool Rewritable(const plat::AviContents& c, std::vector<Frame>& frames) {
  frames.clear();
  if (!c.bHasStream) return c.samples.empty();
  const std::uint64_t width = c.format.biWidth > 0 ? static_cast<std::uint64_t>(c.format.biWidth) : 0;
  const std::int64_t h = c.format.biHeight;
  const std::uint64_t frameBytes = (3 * width + 3) / 4 * 4 * static_cast<std::uint64_t>(h < 0 ? -h : h);
  for (const plat::AviSample& s : c.samples) {
    const bool key = (s.dwFlags & plat::AVIIF_KEYFRAME) != 0;
    if (s.bytes.empty() && !key) {
      frames.push_back({});
      continue;
    }
    if (s.bytes.size() != frameBytes) return false;
    frames.push_back({s.bytes, key});
  }
  return frames.empty() || !frames.back().bytes.empty();
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::string input = orvfuzz::WriteScratch("in.avi", data, size);
  plat::AviContents first;
  std::string error;
  if (!plat::ReadAviFile(plat::FromUtf8(input), first, &error)) {
    FUZZ_REQUIRE(!error.empty(), "a failed read without a reason");
    return;
  }
  std::vector<Frame> frames;
  if (!Rewritable(first, frames)) return;
  const std::string once = orvfuzz::ScratchPath("once.avi");
  if (!WriteAvi(once, first.bHasStream ? &first.streamInfo : nullptr, first.format, frames)) return;

  plat::AviContents second;
  FUZZ_REQUIRE(plat::ReadAviFile(plat::FromUtf8(once), second, &error), "the rewritten file does not read: " + error);
  FUZZ_REQUIRE(second.bHasStream == first.bHasStream, "stream presence changed");
  FUZZ_REQUIRE(std::memcmp(&second.format, &first.format, sizeof first.format) == 0, "format changed");
  FUZZ_REQUIRE(second.samples.size() == frames.size(), "sample count changed");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const plat::AviSample& s = second.samples[i];
    FUZZ_REQUIRE(s.bytes == frames[i].bytes && ((s.dwFlags & plat::AVIIF_KEYFRAME) != 0) == frames[i].keyframe,
                 "sample " + std::to_string(i) + " changed");
  }
  std::vector<Frame> again;
  FUZZ_REQUIRE(Rewritable(second, again), "the rewritten file cannot be rewritten");
  const std::string twice = orvfuzz::ScratchPath("twice.avi");
  FUZZ_REQUIRE(WriteAvi(twice, second.bHasStream ? &second.streamInfo : nullptr, second.format, again),
               "the rewritten file cannot be written again");
  FUZZ_REQUIRE(orvfuzz::ReadWhole(once) == orvfuzz::ReadWhole(twice), "writing twice gives other bytes");
}

// Files our writer made: no stream, one key frame, several frames with a skipped one, and a
// bottom-up frame with a padded stride.
std::vector<std::string> FuzzSeeds() {
  plat::AVISTREAMINFOA info{};
  info.fccType = plat::streamtypeVIDEO;
  info.dwScale = 1;
  info.dwRate = 25;
  info.dwQuality = 0xFFFFFFFFu;
  info.rcFrame = {0, 0, 2, 2};
  BITMAPINFOHEADER format{};
  format.biSize = sizeof format;
  format.biWidth = 2;
  format.biHeight = 2;
  format.biPlanes = 1;
  format.biBitCount = 24;
  const std::string frame(16, '\x7F');
  std::vector<std::string> seeds;
  auto add = [&](const plat::AVISTREAMINFOA* i, const BITMAPINFOHEADER& f, const std::vector<Frame>& frames) {
    const std::string path = orvfuzz::ScratchPath("seed.avi");
    if (WriteAvi(path, i, f, frames)) seeds.push_back(orvfuzz::ReadWhole(path));
  };
  add(nullptr, format, {});
  add(&info, format, {{frame, true}});
  add(&info, format, {{frame, true}, {}, {std::string(16, '\x01'), false}});
  BITMAPINFOHEADER odd = format;
  odd.biWidth = 3;
  odd.biHeight = -1;
  add(&info, odd, {{std::string(12, '\x55'), true}});
  return seeds;
}
