// Fuzz harness of the acquisition text ("key:value@...") and of the rotation list: any UTF-8 text.
#include <cstdint>
#include <string>
#include <vector>

#include "packageviewer/model/DataSetInfo.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::string text(orvfuzz::AsText(data, size));
  pellar::CDataSetInfo info;
  info.ParseAcquisitionText(plat::FromUtf8(text));
  // The flag must be set exactly when the text is not empty. The second condition excuses input
  // bytes that convert to an empty wide string.
  FUZZ_REQUIRE(info.m_bParsed == !text.empty() || plat::FromUtf8(text).empty(), "parsed flag");
  // The number of pairs must not depend on the input.
  FUZZ_REQUIRE(info.m_pairs.size() == pellar::CDataSetInfo::kPairCount, "pairs");
  const std::wstring rotation = pellar::CDataSetInfo::FormatRotationHistory(text);
  FUZZ_REQUIRE(rotation.empty() || (rotation.back() != L'\n' && rotation.back() != L'\r'), "trailing break");
}

// The seeds cover list values, a trailing line break and keys that begin with X.
std::vector<std::string> FuzzSeeds() {
  return {"kV:90@mA:8@EXPTIME:17500ms@SliceInterval:0.25@VOLUME_CENTER:1|2|3@",
          "CUR:500uA@BODYPART:Maxilla@ACQMODE:Hi@\r\n", "X0.5:Y1:M:Z2:", "XkV:1@kV:90"};
}
