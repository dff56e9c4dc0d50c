// CVolumeInfo: the description of a loaded volume that the load-finished handling fills from the
// library's event and hands to the document, which copies what it keeps (the record lives on the
// handler's stack). The histogram is not part of it: it arrives later with the frequency table.
#pragma once
#include <cstdint>
#include <string>

class CVolumeInfo {
 public:
  double m_dXLen = 0, m_dYLen = 0, m_dZLen = 0;                          // voxel counts as loaded (binned)
  double m_dOriginalXLen = 0, m_dOriginalYLen = 0, m_dOriginalZLen = 0;  // voxel counts of the file
  double m_dVoxelSizeX = 0, m_dVoxelSizeY = 0, m_dVoxelSizeZ = 0;        // mm, as loaded
  double m_dInitialAngleInDegree = 0;
  double m_dAntiAliasingAngleInDegree = 45;
  double m_dF2SSlope = 1.0;
  double m_dF2SIntercept = 0;
  std::int32_t m_iBinning = 1;  // of the slice volume
  std::string m_strReconstructionFilterId;
  std::string m_strVolumeFilterId;
  std::string m_strAcquisitionModeId;
  bool m_bIsTomosynthesis = false;
};
