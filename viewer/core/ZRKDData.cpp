/*
 * Collects the filters and voxel sizes on offer, tracks the chosen ones and estimates whether the
 * resulting volume fits the memory limit. The Add methods fill the pools first; selecting
 * something a pool lacks leaves the current choice as it was, except that SetVoxelSize takes any
 * size while m_bEnableAdvancedFeatures is set. Filter descriptions and ids are parallel vectors
 * joined by index, whereas parameter texts form a separate pool, found by the id parsed out of
 * each text.
 */
#include "viewer/core/ZRKDData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>

#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "nodetree/Node.h"
#include "platform/text/Text.h"

namespace {

// Sizes closer than this (taken in single precision) are the same.
constexpr double kSameSize = static_cast<double>(1e-6f);

// The attribute "id" of a pooled parameter text; empty when it has none or does not parse.
std::string ParamId(const std::string& text) {
  std::istringstream in(text);
  const CNode node(in);
  return node.GetAttribute("id").GetValue();
}

}  // namespace

CZRKDData::CZRKDData() { Clear(); }

void CZRKDData::Clear() {
  m_astrFilterDesc.clear();
  m_astrFilterId.clear();
  m_vecVolumeFilterParams.clear();
  m_lstVoxelSizes.clear();
  // Until a voxel size is set, GetFOVDiameterVoxels answers 1 and IsMemorySufficient answers
  // FALSE.
  m_dVoxelSize = 0.0;
  m_strCurrentFilterDesc.clear();
  m_strCurrentFilterId.clear();
  m_vecCurrentVolumeFilterParams.clear();
  m_iSliceInterval = 0;
  m_iSliceThickness = 0;
  m_dmmFovDiameter = 0.0;
  m_strCtFolderPath.clear();
  m_strAdFolderPath.clear();
  m_iInitialAngleFor1PiReconstructionInDegree = 0;
  m_dReconstructionAngleOffsetDegree = 0.0;
  m_bForce1Pi = FALSE;
  m_dAntiAliasShiftDegree = 0.0;
  m_bAutoHorizontalShift = FALSE;
  m_dHorizontalShiftInMm = 0.0;
  m_i64VolumeHeapSize = 0;
  m_dmmFovHeightRootVolume = 0.0;
  m_bIsV380 = FALSE;
  m_dExtendBottomMagfact = 1.0;
  m_bEnableFovExtension = TRUE;
  m_dmmFovDiameterRootVolume = 0.0;
  m_bEnableAdvancedFeatures = FALSE;
  m_bExtendBottom = FALSE;
  m_dmmDefaultXCenter = 0.0;
  m_dmmDefaultYCenter = 0.0;
  m_dmmDefaultZCenter = 0.0;
  m_dmmPanoramaLinePos = -1.0;
  m_dmmDefaultVoxelSize = 0.0;
}

void CZRKDData::AddVolumeFilterParamSet(const std::wstring& strDesc, const std::wstring& strId) {
  // The first entry with a description wins; a repeat is ignored even when its id differs, which
  // keeps both vectors the same length.
  for (const std::wstring& desc : m_astrFilterDesc)
    if (desc == strDesc) return;
  m_astrFilterDesc.push_back(strDesc);
  m_astrFilterId.push_back(strId);
}

void CZRKDData::AddVolumeFilterParamToSet(const std::wstring& szVolumeFilterParam) {
  CSmartLog_ log(kOrvellaLogChannel, L"RljC| CZRKDData::AddVolumeFilterParamToSet(szVolumeFilterParam = %ls)",
                 szVolumeFilterParam.c_str());
  // Pooled texts are stored in the thread's code page, the same conversion
  // SetCurrentVolumeFilterParams applies to the ids it looks up, so the two compare byte for byte.
  std::string text = plat::WideToCodePage(szVolumeFilterParam, plat::CP_THREAD_ACP);
  const std::string strVolumeFilterId = ParamId(text);
  log.LogFormatLineW(L"jcbv| strVolumeFilterId = %ls", plat::CodePageToWide(strVolumeFilterId, plat::CP_THREAD_ACP).c_str());
  // A text without an id could never be found again, so it is not pooled.
  if (strVolumeFilterId.empty()) return;
  for (const std::string& pooled : m_vecVolumeFilterParams)
    if (ParamId(pooled) == strVolumeFilterId) return;
  m_vecVolumeFilterParams.push_back(std::move(text));
}

BOOL CZRKDData::SelectVolumeFilterParamSet(const std::wstring& strDesc) {
  for (std::size_t i = 0; i < m_astrFilterDesc.size(); ++i) {
    if (m_astrFilterDesc[i] != strDesc) continue;
    // Only the description and id change here; the current parameter texts are set separately by
    // SetCurrentVolumeFilterParams.
    m_strCurrentFilterDesc = strDesc;
    m_strCurrentFilterId = i < m_astrFilterId.size() ? m_astrFilterId[i] : std::wstring();
    return TRUE;
  }
  return FALSE;
}

std::wstring CZRKDData::FindFactoryPresetId(const std::wstring& strId) const {
  // Hands back the description of the match, because the preset mark is part of the description
  // and not of the id.
  for (std::size_t i = 0; i < m_astrFilterDesc.size() && i < m_astrFilterId.size(); ++i)
    if (m_astrFilterId[i] == strId && m_astrFilterDesc[i].find(L"[FactoryPreset]") != std::wstring::npos)
      return m_astrFilterDesc[i];
  return {};
}

BOOL CZRKDData::SetCurrentVolumeFilterParams(const std::wstring& szVolumeFilterId) {
  CSmartLog_ log(kOrvellaLogChannel, L"kNGg| CZRKDData::SetCurrentVolumeFilterParams(szVolumeFilterId = %ls)",
                 szVolumeFilterId.c_str());
  const std::string ids = plat::WideToCodePage(szVolumeFilterId, plat::CP_THREAD_ACP);
  // Matches are gathered aside and moved into the member only after every part was found, so an
  // unknown id leaves the former parameters untouched.
  std::vector<std::string> collected;
  std::size_t start = 0;
  while (true) {
    // Splits at plus signs: for "a+b" the first round takes "a" and sets start to 2, the second
    // finds no further plus and takes the rest. An empty part, as in "a+" or an empty input, finds
    // nothing and fails the whole call.
    const std::size_t plus = ids.find('+', start);
    const std::string part = ids.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    const std::string* pFound = nullptr;
    if (!part.empty())
      for (const std::string& pooled : m_vecVolumeFilterParams)
        if (ParamId(pooled) == part) {
          pFound = &pooled;
          break;
        }
    if (!pFound) return FALSE;
    log.LogFormatLineW(L"ViU7| Set: %ls", plat::CodePageToWide(part, plat::CP_THREAD_ACP).c_str());
    collected.push_back(*pFound);
    if (plus == std::string::npos) break;
    start = plus + 1;
  }
  m_vecCurrentVolumeFilterParams = std::move(collected);
  return TRUE;
}

void CZRKDData::AddVoxelSize(VoxelSizeChoice choice) {
  for (auto it = m_lstVoxelSizes.begin(); it != m_lstVoxelSizes.end(); ++it) {
    // Has to come before the order test: a stored size that is larger by less than the tolerance
    // would otherwise get a near duplicate inserted in front of it.
    if (std::fabs(choice.fVoxelSize - it->fVoxelSize) < 1e-6f) return;
    // Inserting before the first larger size keeps the list ascending: 0.15 goes between 0.1 and
    // 0.2.
    if (it->fVoxelSize > choice.fVoxelSize) {
      m_lstVoxelSizes.insert(it, std::move(choice));
      return;
    }
  }
  m_lstVoxelSizes.push_back(std::move(choice));
}

void CZRKDData::SetVoxelSize(double dVoxelSize) {
  if (m_bEnableAdvancedFeatures) {
    m_dVoxelSize = dVoxelSize;
    return;
  }
  // The listed sizes are single precision, so 0.1 differs from its entry by about 1.5e-9 and an
  // exact comparison would miss it. An unlisted size is ignored without notice to the caller.
  for (const VoxelSizeChoice& choice : m_lstVoxelSizes)
    if (std::fabs(static_cast<double>(choice.fVoxelSize) - dVoxelSize) < kSameSize) {
      m_dVoxelSize = dVoxelSize;
      return;
    }
}

std::wstring CZRKDData::GetVoxelSizeXml() const {
  for (const VoxelSizeChoice& choice : m_lstVoxelSizes)
    if (std::fabs(static_cast<double>(choice.fVoxelSize) - m_dVoxelSize) < kSameSize) return choice.strXmlElement;
  // Reached when the size is unset or was accepted unlisted through the advanced features.
  return {};
}

BOOL CZRKDData::IsMemorySufficient(BOOL bIsZoomMode) const {
  CSmartLog_ log(kOrvellaLogChannel, L"rbpH| CZRKDData::IsMemorySufficient(bIsZoomMode = %d)", bIsZoomMode);
  const double fMagnification = m_bEnableFovExtension ? m_dExtendBottomMagfact : 1.0;
  const double fFOVDiameterVOXEL = fMagnification * m_dmmFovDiameter / m_dVoxelSize;
  // Zoom mode takes a height equal to the diameter, magnification included; otherwise the root
  // volume's height is used without it.
  const double fFOVHeightVOXEL = bIsZoomMode ? fFOVDiameterVOXEL : m_dmmFovHeightRootVolume / m_dVoxelSize;
  log.LogFormatLineW(L"vMUp| fFOVDiameterVOXEL  = %f", fFOVDiameterVOXEL);
  log.LogFormatLineW(L"r8H7| fFOVHeightVOXEL    = %f", fFOVHeightVOXEL);
  // A diameter and height of 80 mm at 0.125 mm are 640 voxels each, so 640 x 640 x 640 x 4 =
  // 1048576000; with the 100 added below, the heap size must exceed 1048576100.
  const double dBytes = fFOVDiameterVOXEL * fFOVDiameterVOXEL * fFOVHeightVOXEL * 4;
  // A need that no 64-bit count holds (not finite, or too large) never fits.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // The largest double below 2^63 is 2^63 - 1024, so the strict comparison leaves at least 2048 of
  // headroom and adding 100 cannot overflow. A voxel size of 0 yields infinity or NaN and fails
  // the first test.
  const bool bRepresentable = std::isfinite(dBytes) && dBytes < kLimit - 1024.0 && dBytes > -kLimit;
  const std::int64_t iNeccessaryHeap = bRepresentable ? 100 + static_cast<std::int64_t>(dBytes) : INT64_MAX;
  const BOOL bSufficient = bRepresentable && iNeccessaryHeap < m_i64VolumeHeapSize ? TRUE : FALSE;
  log.LogFormatLineW(L"ojXx| fMagnification     = %f", fMagnification);
  log.LogFormatLineW(L"IXPQ| iNeccessaryHeap    = %lld", static_cast<long long>(iNeccessaryHeap));
  log.LogFormatLineW(L"Ekid| GetMaxMemory()     = %lld", static_cast<long long>(GetMaxMemory()));
  log.LogFormatLineW(L"DhRO| IsMemorySufficient = %d", bSufficient);
  return bSufficient;
}

void CZRKDData::SetiInitialAngleFor1PiReconstructionInDegree(double fAngle) {
  CSmartLog_ log(kOrvellaLogChannel, L"Vw0P| SetiInitialAngleFor1PiReconstructionInDegree(fAngle = %f)", fAngle);
  // NaN would pass through std::clamp, and converting it to an integer is undefined, so it is
  // replaced first. The fraction is then cut off: 359.9 gives 359, while -10 gives 0 and 400 gives
  // 360.
  const double dClamped = std::isnan(fAngle) ? 0.0 : std::clamp(fAngle, 0.0, 360.0);
  m_iInitialAngleFor1PiReconstructionInDegree = static_cast<std::int32_t>(dClamped);
  log.LogFormatLineW(L"enIB| m_iInitialAngleFor1PiReconstructionInDegree = %d",
                     m_iInitialAngleFor1PiReconstructionInDegree);
}

int CZRKDData::GetFOVDiameterVoxels() const {
  const double d = m_dmmFovDiameter / m_dVoxelSize;
  // The negated comparisons are also true for NaN, which "d < 1.0" would let through to the
  // conversion.
  if (!(m_dVoxelSize > 0) || !(d >= 1.0)) return 1;  // no voxel size, or below one voxel
  const double r = std::floor(d + 0.5);
  // Capped before the cast, since converting a double beyond the int range is undefined. In the
  // normal case 80 mm at 0.3 mm is 266.67 and gives 267.
  return r >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(r);
}
