// The dental-arch curve as the panorama render call reads it: the least of the image-data
// subsystem's arch that the proxy needs. The control points are kept as offsets from the volume
// centre in voxels, in curve order; GetSplineInVolume hands them out in volume coordinates in
// millimetres, as the rendering library reads an arch.
#pragma once
#include <vector>

#include "geometry/CardinalSpline.h"
#include "geometry/Vector3D.h"

class CCurveData {
 public:
  CCurveData() = default;
  virtual ~CCurveData() = default;
  CCurveData(const CCurveData&) = default;
  CCurveData& operator=(const CCurveData&) = default;

  // Empties the sampler, sets accuracy 0.1 and tension 0.5, and appends (control point + the given
  // volume centre, voxel coordinates) x the voxel size, in curve order.
  virtual void GetSplineInVolume(CSplineSampler& sampler, const CVector3D<double>& v3ddCenter) const;

  std::vector<CVector3D<double>> m_vecv3ddControlPoints;  // offsets from the volume centre, voxels
  double m_dmmVoxelSize = 1.0;                             // mm per voxel of the volume
};
