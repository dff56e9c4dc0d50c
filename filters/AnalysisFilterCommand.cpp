/*
 * Turns a filter command text into a method name and numeric fields. Parse puts the fields back
 * through Reset, cuts the text at its first comma and lets the exact method name decide how the
 * rest is read: as one integer or as a list of keys and values. For the lists, ParseKeyPairs walks
 * two tables that tie a key to a member and to the methods accepting it, so a key that belongs to
 * another method is ignored.
 */
#include "filters/AnalysisFilterCommand.h"

#include <vector>

#include "filters/CommandNumbers.h"

namespace {

using quillon::DecimalToFloat;
using quillon::ReadDecimal;
using quillon::ReadInteger;

// The text cut at every separator, empty pieces kept.
std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator) {
  // An empty text gives one empty piece, and "Clip=" cut at "=" gives two, the second empty, which
  // is how an empty value differs from a missing "=".
  std::vector<std::wstring> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::wstring::npos) break;
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

// The constructor relies on this for the numeric members without an initialiser of their own, so a
// new one must be set here too.
void CAnalysisFilterCommand::Reset() {
  m_fXPixelSizeInMm = 0;
  m_fYPixelSizeInMm = 0;
  m_fZeroMaskValue = 0;
  m_fXZeroMaskRadiusInMm = 0;
  m_fYZeroMaskRadiusInMm = 0;
  m_fHighLpPerMmMin = 0;
  m_fHighLpPerMmMax = 0;
  m_fHighBoostValue = 0;
  m_fHighBoostLpPerMmMin = 0;
  m_fHighBoostLpPerMmMax = 0;
  m_iBoostPlusLevel = 0;
  m_fYPXStretch = 0;
  m_fYPXGSRate = 0;
  m_iContextualRegionX = 0;
  m_iContextualRegionY = 0;
  m_fContextualRegionXInMm = 0;
  m_fContextualRegionYInMm = 0;
  m_iBins = 0;
  m_fClip = 1.0f;
  m_iDetectionTargetArea = 0;
  m_strMethod.clear();
  m_iLevel = 1;
}

void CAnalysisFilterCommand::Parse(std::wstring text) {
  Reset();
  const std::size_t comma = text.find(L',');
  if (comma == std::wstring::npos) {
    m_strMethod = std::move(text);
    return;
  }
  m_strMethod = text.substr(0, comma);
  const std::wstring params = text.substr(comma + 1);
  // "AdaDRC,7" gives 7 / 10 = 0.7, divided as a float. The key lists get the whole text: the
  // method name in front has no "=" and is skipped there.
  if (m_strMethod == L"rapid-sharp")
    m_iLevel = ReadInteger(params);
  else if (m_strMethod == L"BRQ")
    ParseKeyPairs(text, kBRQ);
  else if (m_strMethod == L"HDBRQ")
    ParseKeyPairs(text, kHDBRQ);
  else if (m_strMethod == L"AdaDRC")
    m_fAdaDRCWeight = static_cast<float>(ReadInteger(params)) / 10;
  else if (m_strMethod == L"SDCLAHE")
    ParseKeyPairs(text, kSDCLAHE);
}

void CAnalysisFilterCommand::ParseKeyPairs(const std::wstring& text, int keySet) {
  struct DecimalKey {
    const wchar_t* key;
    float CAnalysisFilterCommand::*field;
    int sets;
  };
  struct IntegerKey {
    const wchar_t* key;
    int CAnalysisFilterCommand::*field;
    int sets;
  };
  static constexpr DecimalKey kDecimals[] = {
      {L"XPixelSizeInMm", &CAnalysisFilterCommand::m_fXPixelSizeInMm, kBRQ | kHDBRQ | kSDCLAHE},
      {L"YPixelSizeInMm", &CAnalysisFilterCommand::m_fYPixelSizeInMm, kBRQ | kHDBRQ | kSDCLAHE},
      {L"ZeroMaskValue", &CAnalysisFilterCommand::m_fZeroMaskValue, kBRQ | kHDBRQ},
      {L"XZeroMaskRadiusInMm", &CAnalysisFilterCommand::m_fXZeroMaskRadiusInMm, kBRQ | kHDBRQ},
      {L"YZeroMaskRadiusInMm", &CAnalysisFilterCommand::m_fYZeroMaskRadiusInMm, kBRQ | kHDBRQ},
      {L"HighLpPerMmMin", &CAnalysisFilterCommand::m_fHighLpPerMmMin, kBRQ | kHDBRQ},
      {L"HighLpPerMmMax", &CAnalysisFilterCommand::m_fHighLpPerMmMax, kBRQ | kHDBRQ},
      {L"HighBoostValue", &CAnalysisFilterCommand::m_fHighBoostValue, kBRQ | kHDBRQ},
      {L"HighBoostLpPerMmMin", &CAnalysisFilterCommand::m_fHighBoostLpPerMmMin, kBRQ | kHDBRQ},
      {L"HighBoostLpPerMmMax", &CAnalysisFilterCommand::m_fHighBoostLpPerMmMax, kBRQ | kHDBRQ},
      {L"YPXStretch", &CAnalysisFilterCommand::m_fYPXStretch, kHDBRQ},
      {L"YPXGSRate", &CAnalysisFilterCommand::m_fYPXGSRate, kHDBRQ},
      {L"ContextualRegionXInMm", &CAnalysisFilterCommand::m_fContextualRegionXInMm, kSDCLAHE},
      {L"ContextualRegionYInMm", &CAnalysisFilterCommand::m_fContextualRegionYInMm, kSDCLAHE},
      {L"Clip", &CAnalysisFilterCommand::m_fClip, kSDCLAHE},
  };
  static constexpr IntegerKey kIntegers[] = {
      {L"ContextualRegionX", &CAnalysisFilterCommand::m_iContextualRegionX, kSDCLAHE},
      {L"ContextualRegionY", &CAnalysisFilterCommand::m_iContextualRegionY, kSDCLAHE},
      {L"Bins", &CAnalysisFilterCommand::m_iBins, kSDCLAHE},
      {L"DetectionTargetArea", &CAnalysisFilterCommand::m_iDetectionTargetArea, kSDCLAHE},
  };

  for (const std::wstring& item : Split(text, L',')) {
    const std::vector<std::wstring> parts = Split(item, L'=');
    // Exactly one "=" is required: "Clip" gives one part and "Clip=1=2" three, and neither touches
    // a field.
    if (parts.size() != 2) continue;
    const std::wstring& key = parts[0];
    const std::wstring& value = parts[1];
    // Handled outside the tables because the value is read as a decimal before it becomes an
    // integer.
    if (key == L"BoostPlusLevel") {
      if (keySet == kBRQ) m_iBoostPlusLevel = quillon::TruncateToInt(ReadDecimal(value));
      continue;
    }
    // ZeroMaskValue has the sets 1 | 2 = 3, so HDBRQ (2) may set it, while SDCLAHE (4) gives 3 & 4
    // = 0 and passes it over.
    for (const DecimalKey& k : kDecimals)
      if ((k.sets & keySet) && key == k.key) this->*k.field = DecimalToFloat(ReadDecimal(value));
    for (const IntegerKey& k : kIntegers)
      if ((k.sets & keySet) && key == k.key) this->*k.field = ReadInteger(value);
  }
}
