#include "viewer/core/ZRKDData.h"

CZRKDData::CZRKDData() { Reset(); }

void CZRKDData::Reset() {
  // The two arrays give their storage back; the vectors and texts keep theirs.
  arrVolumeFilterIds.clear();
  arrVolumeFilterIds.shrink_to_fit();
  arrVolumeFilterParams.clear();
  arrVolumeFilterParams.shrink_to_fit();
  vecVolumeFilterParamTexts.clear();
  lstVoxelSizes.clear();
  dmmVoxelSize = 0.0;
  strCurrentVolumeFilterId.clear();
  strCurrentVolumeFilterParam.clear();
  vecCurrentFilterParams.clear();
  iSliceInterval = 0;
  iSliceThickness = 0;
  dmmFovDiameter = 0.0;
  strCtFolderPath.clear();
  strAdFolderPath.clear();
  m_iInitialAngleFor1PiReconstructionInDegree = 0;
  dReconstructionAngleOffsetDegree = 0.0;
  bForce1Pi = FALSE;
  dAntiAliasShiftDegree = 0.0;
  bAutoHorizontalShift = FALSE;
  dHorizontalShiftInMm = 0.0;
  i64VolumeHeapSize = 0;
  dmmFovHeightRootVolume = 0.0;
  bIsT580 = FALSE;
  dExtendBottomMagfact = 1.0;
  bEnableFovExtension = TRUE;
  dmmFovDiameterRootVolume = 0.0;
  bEnableAdvancedFeatures = FALSE;
  bExtendBottom = FALSE;
  dmmDefaultXCenter = 0.0;
  dmmDefaultYCenter = 0.0;
  dmmDefaultZCenter = 0.0;
  dPanoramaCurvePosition = -1.0;
  dmmDefaultVoxelSize = 0.0;
}
