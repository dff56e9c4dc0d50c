// The records of the airway segmentation, measurement and painting, as far as their parallel loops
// (AirwayLoops.h) read and write them.
//
// Frames: the voxel frame is the index space of the volume array; the millimetre point of voxel
// point v is Rz(theta)(s * v) with s the voxel size and Rz the rotation by theta about the z axis.
// The attitude (right, fore, up) spans the region of interest; its six bounding points (voxel
// frame) delimit three slabs: points 0 and 1 along right, 2 and 3 along fore, 4 and 5 along up.
#pragma once
#include <string>
#include <vector>

#include "geometry/Vector3D.h"
#include "rendering/render/GaussianFilter3D.h"
#include "rendering/volume/CallBack.h"

template <class T>
class CArray3D;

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

// The airway segmentation filter. Call order: constructor, SetAttitude, SetBoundingPlanes (true),
// Apply. Apply turns a 16-bit CT volume into 1 at airway voxels and 0 elsewhere, keeping its bounds;
// on failure the volume is left unchanged. Bounding points are attitude coordinates in mm (points
// 0, 1 along right, 2, 3 along fore, 4, 5 along up); the attitude vectors are used as passed.
// Reads iRadius and iSigma of the smoothing from HKCU SOFTWARE\Halvex\AirwayMarking\Debug.
class CAirwayMarking : public CFilter3D<short> {
 public:
  CAirwayMarking(float fradRotationZ, float fmmVoxelSize);

  bool Apply(CArray3D<short>& volume) override;
  bool SetAttitude(const CVector3D<double>& v3ddvoxPoi, const CVector3D<double>& v3ddRight,
                   const CVector3D<double>& v3ddFore, const CVector3D<double>& v3ddUp);
  // False, nothing changed, unless exactly six points are given.
  bool SetBoundingPlanes(const std::vector<CVector3D<double>>& points);

  // Minimum-error threshold of the values over n bins, among splits whose class separation is at
  // least 1.2; false (threshold untouched) when none is.
  bool GetThreshold_MinimumError(int n, const CArray3D<float>& values, float& threshold);
  // Otsu threshold of the values over n bins of their range.
  void GetThreshold_Otsu(int n, const CArray3D<float>& values, float& threshold);
  // Labels 0 .. labelCount-1 with fewer than ceil((mmSide / voxel size)^3) voxels become 0.
  bool RemoveSmallLabels(CArray3D<unsigned short>& labels, int labelCount, double mmSide);
  // Keeps (as 1) the labels met within 10 mm of the centre x but never within 10 mm of either x
  // end of the slab bounds (X0, X1, Y0, Y1, Z0, Z1); others become 0. False when none qualifies.
  bool GetAirwayLabeledVolume(CArray3D<unsigned short>& labels, const int aiSlab[6], int iCentreX,
                              float fmmVoxelSize);

  float m_fradRotationZ = 0.0f;                // rotation of the volume about z, radians
  CVector3D<double> m_v3ddZAxis{0.0, 0.0, 1.0};  // the rotation axis
  float m_fmmVoxelSize = 0.0f;
  CVector3D<double> m_v3ddvoxPoi;  // logged only
  // Columns a, b, c of the region's axis matrix.
  CVector3D<double> m_v3ddRight;
  CVector3D<double> m_v3ddFore;
  CVector3D<double> m_v3ddUp;
  CVector3D<float> m_v3dfCircumscribedCuboidOfBoundingBoxMin;
  CVector3D<float> m_v3dfCircumscribedCuboidOfBoundingBoxMax;
  std::vector<CVector3D<double>> m_vecv3ddvoxBoundingPoints = std::vector<CVector3D<double>>(6);
  std::vector<CVector3D<double>> m_vecv3ddmmBoundingPoints;
  CCallBack* m_pCallBack = nullptr;  // progress; not owned, may be null
};

// Cross-section measurement of the segmented airway.
class CAirwayShape {
 public:
  CAirwayShape(float fradRotationZ, float fmmVoxelSize);

  // Copies the attitude (millimetre frame, used as passed); always true.
  bool SetAttitude(const CVector3D<double>& v3ddRight, const CVector3D<double>& v3ddFore,
                   const CVector3D<double>& v3ddUp);
  // Cuts the 0/1 mask with planes perpendicular to up, one voxel apart, from the top bounding
  // plane (point 5 of the six attitude-mm points) down to the bottom one (point 4), limited to the
  // mask's z range, and returns one digest per plane (empty when the range is empty). A plane
  // without airway gets area 0 and an inverted extent. pSecondVolume, when given, is sampled into
  // the diagnostic TIFF only; an empty tiffPath writes none. Planes run in parallel.
  std::vector<CSDigest>& Measure(const CArray3D<short>& mask, const std::vector<CVector3D<double>>& boundingPoints,
                                 const CArray3D<short>* pSecondVolume, const std::wstring& tiffPath);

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
  // Copies the point of interest (logged only) and the attitude; always true.
  bool SetAttitude(const CVector3D<double>& v3ddvoxPoi, const CVector3D<double>& v3ddRight,
                   const CVector3D<double>& v3ddFore, const CVector3D<double>& v3ddUp);
  // Six points in attitude millimetres become the voxel-frame bounding points; any other count
  // returns false and changes nothing.
  bool SetBoundingPlanes(const std::vector<CVector3D<double>>& points);
  // Gives every non-zero voxel of the volume the level of its cross-section (0 outside the box).
  // False, volume unchanged, when the digest list is empty. Rows of y run in parallel.
  bool AddLabelByArea(const std::vector<CSDigest>& digests, CArray3D<unsigned char>& volume) const;

  float m_fradRotationZ = 0.0f;
  CVector3D<double> m_v3ddZAxis{0.0, 0.0, 1.0};
  float m_fmmVoxelSize = 0.0f;
  CVector3D<double> m_v3ddvoxPoi;
  CVector3D<double> m_v3ddRight;
  CVector3D<double> m_v3ddFore;
  CVector3D<double> m_v3ddUp;
  std::vector<CVector3D<double>> m_vecv3ddvoxBoundingPoints = std::vector<CVector3D<double>>(6);
  int m_iFirstLevel = 1;
  int iLevelCountMarked = 200;
  float dmm2MarkMin = 2.0f;
  float dmm2MarkStep = 2.0f;
  CCallBack* m_pCallBack = nullptr;  // progress; not owned, may be null
};
