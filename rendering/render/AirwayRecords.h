// The records of the airway segmentation, measurement and painting, as far as their parallel loops
// (AirwayLoops.h) read and write them.
//
// Frames: the voxel frame is the index space of the volume array; the millimetre point of voxel
// point v is Rz(theta)(s * v) with s the voxel size and Rz the rotation by theta about the z axis.
// The attitude (right, fore, up) spans the region of interest; its six bounding points (voxel
// frame) delimit three slabs: points 0 and 1 along right, 2 and 3 along fore, 4 and 5 along up.
#pragma once
#include <vector>

#include "geometry/Vector3D.h"
#include "rendering/volume/CallBack.h"

// One cross-section of the airway.
struct CSDigest {
  CVector3D<double> v3ddmmPos;   // point of the plane, millimetre frame
  CVector3D<double> v3ddNormal;  // plane normal (the attitude's up vector)
  float fmm2Area = 0.0f;         // cut area, mm^2
  float fmmBBUMin = 0.0f;        // extent of the cut, mm
  float fmmBBUMax = 0.0f;
  float fmmBBVMin = 0.0f;
  float fmmBBVMax = 0.0f;
};

// The airway segmentation filter.
class CAirwayMarking {
 public:
  CAirwayMarking(float fradRotationZ, float fmmVoxelSize);

  float m_fradRotationZ = 0.0f;                // rotation of the volume about z, radians
  CVector3D<double> m_v3ddZAxis{0.0, 0.0, 1.0};  // the rotation axis
  float m_fmmVoxelSize = 0.0f;
  // Columns a, b, c of the region's axis matrix.
  CVector3D<double> m_v3ddRight;
  CVector3D<double> m_v3ddFore;
  CVector3D<double> m_v3ddUp;
  std::vector<CVector3D<double>> m_vecv3ddvoxBoundingPoints = std::vector<CVector3D<double>>(6);
};

// Cross-section measurement of the segmented airway.
class CAirwayShape {
 public:
  CAirwayShape(float fradRotationZ, float fmmVoxelSize);

  std::vector<CSDigest> m_vecCSDigests;  // one per cross-section
  float m_fradRotationZ = 0.0f;
  CVector3D<double> m_v3ddZAxis{0.0, 0.0, 1.0};
  float m_fmmVoxelSize = 0.0f;
  CVector3D<double> m_v3ddRight;
  CVector3D<double> m_v3ddFore;
  CVector3D<double> m_v3ddUp;  // copied into every digest as its normal
  CCallBack* m_pCallBack = nullptr;  // progress; not owned, may be null
};

// Painting of the airway by cross-section area: levels m_iFirstLevel .. m_iFirstLevel +
// iLevelCountMarked - 1, the first for areas below dmm2MarkMin + dmm2MarkStep.
class CDrawAirwayOnVolume {
 public:
  CDrawAirwayOnVolume(float fradRotationZ, float fmmVoxelSize);

  // Level of a cross-section area.
  int LevelOfArea(float fmm2Area) const;

  float m_fradRotationZ = 0.0f;
  CVector3D<double> m_v3ddZAxis{0.0, 0.0, 1.0};
  float m_fmmVoxelSize = 0.0f;
  std::vector<CVector3D<double>> m_vecv3ddvoxBoundingPoints = std::vector<CVector3D<double>>(6);
  int m_iFirstLevel = 1;
  int iLevelCountMarked = 200;
  float dmm2MarkMin = 2.0f;
  float dmm2MarkStep = 2.0f;
  CCallBack* m_pCallBack = nullptr;  // progress; not owned, may be null
};
