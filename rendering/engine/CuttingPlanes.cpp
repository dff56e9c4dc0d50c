/*
 * Turns flat lists of doubles into the ray caster's plane and cylinder records. The geometry is
 * worked out in (x, y, z) order, and StoreZxy reorders it only when a record is filled. Planes
 * pass through the engine-frame functions first; the cylinder is only scaled.
 */
#include "rendering/engine/CuttingPlanes.h"

#include <cstddef>

#include "rendering/engine/SampleDataGeometry.h"

namespace {
constexpr std::int32_t kPlaneActive = 1;
constexpr std::int32_t kPlaneZeroNormal = 2;

void StoreZxy(const CVector3D<double>& v, double out[3]) {
  out[0] = v.z;
  out[1] = v.x;
  out[2] = v.y;
}
}  // namespace

CRayCutPlane EngineCutPlane(const CVector3D<double>& point, const CVector3D<double>& normal) {
  CRayCutPlane plane;
  StoreZxy(point, plane.point);
  StoreZxy(normal, plane.normal);
  plane.enabled = normal.Length() == 0 ? kPlaneZeroNormal : kPlaneActive;
  return plane;
}

bool TransformCuttingPlanes(int iCount, const double* pdList, const CVector3D<double>& minimum, double dTheta,
                            double dVoxelRatio, std::vector<CRayCutPlane>& out) {
  out.clear();
  if (!pdList) return false;
  for (int i = 0; i < iCount; ++i) {
    const double* p = pdList + static_cast<std::ptrdiff_t>(i) * 6;
    const CVector3D<double> normal = EngineFrameDirection({p[0], p[1], p[2]}, dTheta);
    // The division comes last because the minimum is in slice voxels, the unit the point still
    // has.
    const CVector3D<double> point = EngineFramePoint({p[3], p[4], p[5]}, dTheta, minimum) / dVoxelRatio;
    out.push_back(EngineCutPlane(point, normal));
  }
  return true;
}

void TransformClipCylinder(int iCount, const double* pdList, double dVoxelRatio, CClipCylinder& cylinder) {
  // With no cylinder the other fields keep their former values, so state must be read first.
  cylinder.state = CClipCylinder::kNone;
  if (!pdList || iCount <= 0) return;
  StoreZxy(CVector3D<double>(pdList[4], pdList[5], pdList[6]) / dVoxelRatio, cylinder.point);
  StoreZxy({pdList[1], pdList[2], pdList[3]}, cylinder.axis);
  // Radius 6 at ratio 2 becomes 3, stored as 9.
  const double radius = pdList[0] / dVoxelRatio;
  cylinder.radiusSq = radius * radius;
  cylinder.state = CClipCylinder::kSet;
}
