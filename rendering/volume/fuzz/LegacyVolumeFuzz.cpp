// Fuzz harness of the legacy volume pair reader: the input holds both files of the folder, a
// 16-bit little-endian length, that many bytes of "Volume.0" (the header lines) and the rest as
// "Volume.1" (the float samples). The folder is loaded as the engine loads it: as it is and binned
// with each filter (median, weighted and plain mean; the last under the DICOM mapping).
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "rendering/volume/VolumeShort.h"
#include "tools/demo/VolumeFileWriter.h"

namespace {

std::string LengthPrefix(std::size_t n) {
  return {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF)};
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  static const std::wstring folder = plat::FromUtf8(orvfuzz::ScratchPath(""));
  const std::string_view bytes = orvfuzz::AsText(data, size);
  const std::size_t n = size < 2 ? 0 : std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
  const std::string_view rest = bytes.substr(std::min<std::size_t>(size, 2));
  orvfuzz::WriteScratch("Volume.0", rest.substr(0, n));
  orvfuzz::WriteScratch("Volume.1", rest.substr(n));

  const FilterParameters loads[] = {{1, 0, 0}, {2, 1, 1}, {2, 0, 2}, {3, 0, 2}};
  for (const FilterParameters& p : loads) {
    CVolumeSettings settings;
    if (p.iBinning == 3) settings.iVolumeConversionMethod = 1;
    CVolumeShort<> v(settings);
    v.LoadLegacyVolumeByXZPlane(folder, p);
  }
}

// Pairs of our writer: samples of one value (one stored value) and a ramp with negative lower
// bounds.
std::vector<std::string> FuzzSeeds() {
  const std::string folder = orvfuzz::ScratchPath("seed");
  plat::CreateDirectories(plat::FromUtf8(folder));
  std::vector<std::string> seeds;
  auto pack = [&] {
    const std::string header = orvfuzz::ReadWhole(folder + "/Volume.0");
    seeds.push_back(LengthPrefix(header.size()) + header + orvfuzz::ReadWhole(folder + "/Volume.1"));
  };
  demo::LegacyHeader h;
  h.statRadius = 0.5;
  h.statZMax = 1;
  h.statSideLength = 0.25;
  h.statIntervalLength = 0.5;
  h.xGrid = h.yGrid = h.zGrid = 0.25;
  h.xLen = h.yLen = h.zLen = 1;
  demo::WriteLegacyPair(plat::FromUtf8(folder), h, {0, 1, 0, 2, 0, 1}, [](int, float* s) {
    for (int i = 0; i < 4; ++i) s[i] = 3.5f;
  });
  pack();
  demo::WriteLegacyPair(plat::FromUtf8(folder), h, {-2, 1, -1, 2, -3, 0}, [](int j, float* s) {
    for (int i = 0; i < 16; ++i) s[i] = static_cast<float>(16 * j + i) * 0.125f - 2.0f;
  });
  pack();
  return seeds;
}
