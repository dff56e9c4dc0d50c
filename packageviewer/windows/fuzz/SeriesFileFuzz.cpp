// Fuzz harness of "series.dat": any bytes, read as either record format by the document.
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "packageviewer/windows/PellarDoc.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

// Takes the first byte modulo 3 as the format and the remaining bytes as the file, then has the
// document read it. A result of 1 must leave a finite slope and a bounded grey level.
void FuzzOne(const std::uint8_t* data, std::size_t size) {
  // Without a selector byte, size - 1 would wrap round to a huge length.
  if (size == 0) return;
  const std::string path = orvfuzz::WriteScratch("series.dat", data + 1, size - 1);
  pellar::CPellarDoc doc(plat::FromUtf8(orvfuzz::FreshScratchFolder("none")));
  const int format = data[0] % 3;  // 2: a format that does not exist
  const int result = doc.ReadSeriesFile(plat::FromUtf8(path), format);
  FUZZ_REQUIRE(result == 0 || result == 1, std::to_string(result));
  if (result == 1) {
    FUZZ_REQUIRE(format != 2, "another format read");
    FUZZ_REQUIRE(std::isfinite(doc.m_dSlope), "slope");
    FUZZ_REQUIRE(doc.m_nGrayLevel >= 0 && doc.m_nGrayLevel <= 255 + 32768, "grey level");
    // Success needs a whole record: 94 bytes for format 1, 90 for format 0.
    FUZZ_REQUIRE(size - 1 >= 14u + (format == 1 ? 80u : 76u), "short record read");
  }
}

std::vector<std::string> FuzzSeeds() {
  std::string record(14 + 80, '\0');
  const double slope = 1.5;
  std::memcpy(record.data() + 14 + 4 + 10, &slope, 8);
  return {std::string(1, '\1') + record, std::string(1, '\0') + record.substr(0, 14 + 76), std::string(1, '\2') + record};
}
