// The document's volumes of interest: the two 8000-entry rendering tables rebuilt from the set and
// sent to the engine, and the airway marking table from the configured colour map.
#include <memory>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "viewer/document/SellanDoc.h"

namespace {
constexpr LPARAM kHintColourVoi = 0x2080000;    // COLOR | VOI
}  // namespace

void CSellanDoc::RebuildMarkingLUT() {
  // A table that could not be had stays empty and gets nothing.
  if (m_vecVOIColors.size() != kVOITableSize || m_vecVOIOpacities.size() != kVOITableSize) return;
  m_vois.RebuildTables(m_vecVOIColors.data(), m_vecVOIOpacities.data(), static_cast<int>(kVOITableSize));
}

void CSellanDoc::SendMarkingLUTToEngine() {
  if (!m_pEngine || m_vecVOIColors.size() != kVOITableSize || m_vecVOIOpacities.size() != kVOITableSize) return;
  m_pEngine->SetLUT(m_vecVOIColors.data(), m_vecVOIOpacities.data(), static_cast<int>(kVOITableSize));
}

void CSellanDoc::ApplyMarkingLUT(BOOL bModified, BOOL bRender) {
  RebuildMarkingLUT();
  SendMarkingLUTToEngine();
  LPARAM lHint = kHintColourVoi;
  if (bModified)
    SetModifiedFlag(TRUE);
  else
    lHint |= DocHint::LOWQUALITY;
  if (bRender) lHint |= DocHint::RAVO | DocHint::RENDER;
  UpdateAllViews(nullptr, lHint, nullptr);
}

void CSellanDoc::UpdateRavoLUTForMarking() {
  CSmartLog_ log(m_iLogChannel, L"HGGu| CSellanDoc::UpdateRavoLUTForMarking()");
  const CRegistryEx debug(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug");
  const std::wstring strName = debug.ReadString(L"strCmapName", L"rgb");
  const int nLevels = m_lutForMarking.iLevelCountMarked;
  std::unique_ptr<CLutForMarking> pMap;
  if (strName == L"cool")
    pMap = std::make_unique<CLutForMarkingCool>(nLevels);
  else if (strName == L"rainbow")
    pMap = std::make_unique<CLutForMarkingRainbow>(nLevels);
  else
    pMap = std::make_unique<CLutForMarkingRgb>(nLevels);
  m_lutForMarking.Assign(*pMap);
  if (m_pEngine) m_pEngine->SetLUTForMarking(m_lutForMarking, 0);
}
