// The volume load job's record and the initial look-up-table description a load request may carry.
#pragma once
#include <cstdint>
#include <string>

#include "rendering/engine/ThreadQueue.h"

// What the caller asks of the first look-up table; a negative opacity means "none given".
struct CInitialLutDescription {
  std::int32_t iOpacityCurveType = 3;
  float fOpacity = -1.0f;
  float fWindowSharpness = 0.0f;
  std::uint32_t dwBaseColor = 0xFFFFC0;
  std::uint32_t dwSecondColor = 0xFFFFFF;
  std::wstring wstrName;

  // Reads the description from the "InitialLUT" element's XML text (CMultiVOI/CVOI2 below its root).
  static CInitialLutDescription FromXml(const std::string& strXml);
};

class CLoadVolumeParams : public ThreadQueueParam {
 public:
  CLoadVolumeParams() = default;
  CLoadVolumeParams(const CLoadVolumeParams&) = default;
  CLoadVolumeParams& operator=(const CLoadVolumeParams&) = default;
  ~CLoadVolumeParams() override = default;

  std::wstring wstrFullPathNameVolume;
  std::int32_t iFilterType = 1;
  std::int32_t iBinning = 1;
  std::int32_t iRadius = 1;
  std::int32_t iFilterTypeForRavo = 1;
  std::int32_t iBinningForRavo = 1;
  std::int32_t iRadiusForRavo = 1;
  std::int32_t m_bBinningChanged = 0;
  CInitialLutDescription initialLut;
  std::string strComments;
  std::string strThreadId;  // "LoadVolume_" + the path in Shift_JIS
  std::string strInstanceId;
  std::string m_strEncodedMetaData;
  bool bIsStitchedVolume = false;
  std::string m_strErrorText;  // why the load failed; reported as strErrorString when not empty
};
