// Cutting planes and the clipping cylinder of a volume render, from the caller's frame (voxels of
// the slice volume counted from its first voxel, (x, y, z)) into the ray caster's (voxels of its
// own volume, ordered (z, x, y)); the voxel ratio k divides slice-volume voxels into ray-caster
// voxels.
//
// TransformCuttingPlanes takes six doubles per plane (normal x, y, z, then a point x, y, z): the
// point becomes (Rz(-θ)(point + m) - m) / k, the normal Rz(-θ)(normal), not normalised, with m the
// slice volume's minimum indices and θ its rotation angle; state 2 when the turned normal's length
// is exactly 0, else 1. The output is emptied first; without a list it stays empty and the result
// (the planes-set flag) is false; with a list it holds the first count planes (none for count <= 0)
// and the result is true.
//
// TransformClipCylinder takes seven doubles per cylinder (radius, axis x, y, z, point x, y, z) and
// keeps only the first: point / k and the axis as sent, both (z, x, y), radius (r / k)², state 1.
// Without a list or with count <= 0 only the state changes, to 2. The cylinder is neither turned
// nor shifted by the minimum indices.
#pragma once
#include <cstdint>
#include <vector>

#include "geometry/Vector3D.h"
#include "rendering/render/TeskRavoParam.h"

struct CClipCylinder {
  static constexpr std::int32_t kSet = 1;
  static constexpr std::int32_t kNone = 2;

  double point[3] = {0, 0, 0};  // (z, x, y), ray-caster voxels
  double axis[3] = {0, 0, 0};   // (z, x, y)
  double radiusSq = 0;          // ray-caster voxels squared
  std::int32_t state = kNone;
};

// A plane of the engine frame in the ray caster's form: point and normal stored (z, x, y), state 2
// when the normal's length is exactly 0, else 1.
CRayCutPlane EngineCutPlane(const CVector3D<double>& point, const CVector3D<double>& normal);

bool TransformCuttingPlanes(int iCount, const double* pdList, const CVector3D<double>& minimum, double dTheta,
                            double dVoxelRatio, std::vector<CRayCutPlane>& out);
void TransformClipCylinder(int iCount, const double* pdList, double dVoxelRatio, CClipCylinder& cylinder);
