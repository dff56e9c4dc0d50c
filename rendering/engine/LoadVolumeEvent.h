// "OnLoadVolumeFinished": the load's result with its job and engine and, after a success, the
// description of the loaded volume, its initial look-up table and the data type.
#pragma once
#include <cstdint>
#include <string>

#include "nodetree/TripleData.h"
#include "platform/wintypes.h"

class CLoadVolumeParams;

// What the engine reports of its slice volume's values (CRavoEngine::GetVolumeInfo).
struct CRavoVolumeInfo {
  float fCTValueMin = 0, fCTValueMax = 0;  // logged only
  float fF2SSlope = 0, fF2SIntercept = 0;
  float fInitialAngle = 0;  // radians
  float fAntiAliasingAngleInDegree = 0;
  double dS2HuSlope = 1, dS2HuIntercept = 0;
  std::uint32_t uiHuReliability = 0;
  std::string strReconstructionFilterId, strArtifactReductionId, strVolumeFilterId, strAcquisitionModeId;
  std::string strDataType;
};

// What a successful load reports of its slice volume.
struct CLoadedVolumeDescription {
  std::int32_t iXLen = 0, iYLen = 0, iZLen = 0;
  std::int32_t iOriginalXLen = 0, iOriginalYLen = 0, iOriginalZLen = 0;
  std::int32_t iXMin = 0, iYMin = 0, iZMin = 0;  // its first indices, the origin of the airway frame
  float fVoxelSizeX = 0, fVoxelSizeY = 0, fVoxelSizeZ = 0;
  CRavoVolumeInfo info;
  std::string strInitialLutXml;  // CMultiVOI document
};

// The event's triple; without a description (a failed load) only the result, the job name and
// the instance identifier (and the metadata).
CXmlBin MakeLoadVolumeFinishedEvent(WPARAM wParam, const CLoadVolumeParams& record,
                                    const CLoadedVolumeDescription* pDescription);
