// The dental-arch curve as the panorama render call reads it: the least of the image-data
// subsystem's arch that the proxy needs. The control points are kept as offsets from the volume
// centre, in curve order; GetSplineInVolume hands them out in volume coordinates.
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

  // Empties the sampler, sets accuracy 0.1 and tension 0.5, and appends each control point plus
  // the given volume centre (voxel coordinates), in curve order.
  virtual void GetSplineInVolume(CSplineSampler& sampler, const CVector3D<double>& v3ddCenter) const;

  std::vector<CVector3D<double>> m_vecv3ddControlPoints;  // offsets from the volume centre
};
