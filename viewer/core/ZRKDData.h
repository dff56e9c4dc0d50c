// Reconstruction parameters of the CT device for one reconstruction kind (normal or zoom).
// The host link fills a record from its reconstruction-parameter reply; the reconstruction tabs
// show and edit it; the memory check and the views read it.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// One voxel-size choice offered by the host.
struct VoxelSizeChoice {
  float fVoxelSize = 0.0f;     // mm
  std::wstring strXmlElement;  // markup of the reply's voxel-parameter element
  std::wstring strText;        // display label, e.g. "%.2fum (%dvoxel)"
};

class CZRKDData {
 public:
  CZRKDData();
  virtual ~CZRKDData() = default;

  // Back to the empty state a new record has.
  void Reset();

  std::vector<std::wstring> arrVolumeFilterIds;       // identifiers of the volume-filter sets
  std::vector<std::wstring> arrVolumeFilterParams;    // parameter text of each set, same index
  std::vector<std::string> vecVolumeFilterParamTexts;  // every single-filter parameter text (node XML)
  std::list<VoxelSizeChoice> lstVoxelSizes;            // ascending sizes, none within 1e-6
  double dmmVoxelSize = 0.0;
  std::wstring strCurrentVolumeFilterId;
  std::wstring strCurrentVolumeFilterParam;
  std::vector<std::string> vecCurrentFilterParams;  // single-filter texts of the current selection
  std::int32_t iSliceInterval = 0;
  std::int32_t iSliceThickness = 0;
  double dmmFovDiameter = 0.0;
  std::wstring strCtFolderPath;
  std::wstring strAdFolderPath;
  std::int32_t m_iInitialAngleFor1PiReconstructionInDegree = 0;
  double dReconstructionAngleOffsetDegree = 0.0;
  BOOL bForce1Pi = FALSE;
  double dAntiAliasShiftDegree = 0.0;
  BOOL bAutoHorizontalShift = FALSE;
  double dHorizontalShiftInMm = 0.0;
  std::int64_t i64VolumeHeapSize = 0;  // bytes available for a volume
  double dmmFovHeightRootVolume = 0.0;
  BOOL bIsT580 = FALSE;
  double dExtendBottomMagfact = 1.0;
  BOOL bEnableFovExtension = TRUE;
  double dmmFovDiameterRootVolume = 0.0;
  BOOL bEnableAdvancedFeatures = FALSE;
  BOOL bExtendBottom = FALSE;
  double dmmDefaultXCenter = 0.0;
  double dmmDefaultYCenter = 0.0;
  double dmmDefaultZCenter = 0.0;
  double dPanoramaCurvePosition = -1.0;  // -1: none; only the zoom record's value is used
  double dmmDefaultVoxelSize = 0.0;
};
