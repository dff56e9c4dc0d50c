// Fuzz harness of the bitmap check and decoding: any bytes as a bitmap file. A file that passes the
// check decodes to the size its header gives, and the picture's own file decodes to it again.
#include <cstdint>
#include <string>
#include <vector>

#include "packageviewer/model/SliceBitmap.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::string_view file = orvfuzz::AsText(data, size);
  std::wstring fault;
  const bool bChecked = pellar::CSliceBitmap::CheckHeader(file, fault);
  pellar::CSliceBitmap bitmap;
  const bool bDecoded = bitmap.Decode(file, fault);
  FUZZ_REQUIRE(bChecked == bDecoded, plat::ToUtf8(fault));
  if (!bDecoded) return;
  FUZZ_REQUIRE(bitmap.Pixels().size() == std::size_t(bitmap.Stride()) * bitmap.Height(), "pixel size");
  std::uint64_t counts[256] = {};
  bitmap.AddToHistogram(counts);
  std::uint64_t total = 0;
  for (std::uint64_t c : counts) total += c;
  FUZZ_REQUIRE(total == std::uint64_t(bitmap.RowBytes()) * bitmap.Height(), "histogram total");
  pellar::CSliceBitmap again;
  FUZZ_REQUIRE(again.Decode(pellar::EncodeBitmapFile(bitmap), fault), plat::ToUtf8(fault));
  FUZZ_REQUIRE(again.Pixels() == bitmap.Pixels(), "round trip");
}

std::vector<std::string> FuzzSeeds() {
  std::vector<std::string> seeds;
  for (int bits : {8, 24, 32}) {
    pellar::CSliceBitmap bitmap;
    bitmap.Create(3, 2, bits);
    bitmap.Pixels()[0] = 7;
    seeds.push_back(pellar::EncodeBitmapFile(bitmap));
  }
  return seeds;
}
