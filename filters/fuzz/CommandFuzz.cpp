// Fuzz harness of the two command parsers and the dispatch behind them. The first byte picks how
// the rest becomes wide text (UTF-8, or raw 32-bit units of any code point); the text is parsed as
// a filter command and as a tone-curve command, and then run on a small 16-bit image, an 8-bit
// image with a row gap and both tone tables.
#include <cstring>
#include <string>
#include <vector>

#include "filters/AnalysisFilterCommand.h"
#include "filters/AnalysisGammaCommand.h"
#include "filters/QuillonApp.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

namespace {

// An even first byte selects UTF-8, an odd one raw units. The size check comes first because
// data[0] is read next.
std::wstring ToWide(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  std::wstring text;
  if (data[0] % 2 == 0) {
    text = plat::FromUtf8(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    // One to three bytes left over at the end are ignored. memcpy is used because data + i need
    // not be aligned for a 32-bit read.
    for (std::size_t i = 1; i + 4 <= size; i += 4) {
      std::uint32_t unit = 0;
      std::memcpy(&unit, data + i, 4);
      // Folds the unit into 0..0x10FFFF, so 0x110041 becomes 0x41, the letter A. Surrogate values
      // can still occur.
      unit %= 0x110000u;
      text.push_back(static_cast<wchar_t>(unit));
    }
  }
  // The parsers below get the whole wstring but the app gets c_str(), which ends at the first NUL.
  // Cutting here makes both see the same text, which the method check on the image relies on.
  const std::size_t nul = text.find(L'\0');
  if (nul != std::wstring::npos) text.resize(nul);
  return text;
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::wstring text = ToWide(data, size);

  CAnalysisFilterCommand filter;
  filter.Parse(text);
  // Without a comma find returns npos, and substr then yields the whole text as the expected
  // method.
  FUZZ_REQUIRE(filter.GetMethod() == text.substr(0, text.find(L',')), "method is not the text before the comma");
  if (text.find(L',') == std::wstring::npos)
    FUZZ_REQUIRE(filter.GetLevel() == 1 && filter.m_fClip == 1.0f, "a bare method changed a default");

  CAnalysisGammaCommand gamma;
  gamma.Parse(text);
  // Text up to the first colon is a prefix outside the curve name: "x:Log=2" leaves "Log=2", so
  // the expected name is "Log".
  const std::size_t colon = text.find(L':');
  const std::wstring curve = colon == std::wstring::npos ? text : text.substr(colon + 1);
  FUZZ_REQUIRE(gamma.GetName() == curve.substr(0, curve.find(L'=')), "curve name is not the text before '='");

  std::vector<unsigned short> image16 = {0, 65535, 7, 300, 1, 2, 40000, 9, 65535, 0, 12, 13};
  const std::vector<unsigned short> before16 = image16;
  CQuillonApp app;
  // Result 0 is required for whatever text arrives, known method or not. Nothing here catches, so
  // an exception also leaves this function.
  FUZZ_REQUIRE(app.FilterFor16bit(4, 3, image16.data(), text.c_str()) == 0, "16-bit filter failed");
  const std::wstring method = filter.GetMethod();
  // The match is exact and case-sensitive. A method added to the dispatch must be added here too,
  // or the check below fails once that method changes the image.
  static const wchar_t* const kMethods[] = {L"rapid-sharp", L"Emboss", L"rapid-emboss", L"Shadow", L"rapid-shadow",
                                            L"AdaDRC", L"SDCLAHE", L"EdgeEmphasis", L"Median", L"BRQ", L"HDBRQ",
                                            L"Highpass", L"UltraHighpass", L"HighpassForPanorama", L"Lowpass",
                                            L"UltraLowpass", L"GridReduce"};
  bool known = false;
  for (const wchar_t* name : kMethods) known = known || method == name;
  if (!known) FUZZ_REQUIRE(image16 == before16, "an unknown method changed the image");

  // Rows 5 bytes apart, 4 used: the gap bytes must stay.
  std::vector<unsigned char> image8 = {1, 2, 3, 4, 0xAB, 200, 100, 0, 255, 0xAB, 9, 8, 7, 6, 0xAB};
  FUZZ_REQUIRE(app.FilterFor8bit(5, 4, 3, image8.data(), text.c_str()) == 0, "8-bit filter failed");
  FUZZ_REQUIRE(image8[4] == 0xAB && image8[9] == 0xAB && image8[14] == 0xAB, "row gap written");

  // One entry for each 16-bit value, and below one for each 8-bit value, since the table functions
  // write 1 << bits entries without being told a size.
  std::vector<unsigned short> table16(65536);
  std::vector<unsigned char> table8(256);
  FUZZ_REQUIRE(app.GammaFor16bit(table16.data(), text.c_str()) == 0, "16-bit table failed");
  FUZZ_REQUIRE(app.GammaFor8bit(table8.data(), text.c_str()) == 0, "8-bit table failed");
}

std::vector<std::string> FuzzSeeds() {
  const char* const kTexts[] = {"",
                                "Median",
                                "rapid-sharp,3",
                                "BRQ,XPixelSizeInMm=0.15,YPixelSizeInMm=0.15,BoostPlusLevel=2.9",
                                "HDBRQ,YPXStretch=1.5,YPXGSRate=0.2",
                                "SDCLAHE,Clip=2.5,Bins=64,ContextualRegionX=8",
                                "AdaDRC,7",
                                "Gamma=0.50",
                                "Sigmoid=5.0",
                                "Linear=1000,3000",
                                "x:Log=2",
                                "=,=,,==,"};
  std::vector<std::string> seeds;
  // The leading zero byte is even, so every seed takes the UTF-8 path; the empty text becomes a
  // one-byte input. It is built as a string of length 1 because a literal "\0" would convert to an
  // empty string.
  for (const char* t : kTexts) seeds.push_back(std::string(1, '\0') + t);
  return seeds;
}
