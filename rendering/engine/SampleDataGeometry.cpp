/*
 * Keeps the camera, its view basis and the volume's scaling together and derives from them what
 * the ray caster needs. SetLoadedVolume supplies scales, voxel ratio and angle; SetViewPoint and
 * SetCamera supply the camera and end in UpdateBasis. TransferCamera refreshes the basis itself,
 * but ComputeExtents uses it as it stands, so a call that runs UpdateBasis has to come first.
 */
#include "rendering/engine/SampleDataGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "rendering/render/TeskRavoParam.h"
#include "rendering/volume/Rotation.h"

namespace {
const CVector3D<double> kEngineFrameAxis(0, 0, 1);
}  // namespace

CVector3D<double> EngineFramePoint(const CVector3D<double>& point, double dAlpha, const CVector3D<double>& minimum) {
  // Adding the minimum puts index (0, 0, 0) at the origin, where the axis passes. With minimum
  // (-256, -256, 0), the point (256, 256, 0) therefore stays put at any angle.
  return RotatePointAboutAxis(point + minimum, -dAlpha, kEngineFrameAxis) - minimum;
}

CVector3D<double> EngineFrameDirection(const CVector3D<double>& direction, double dAlpha) {
  return RotatePointAboutAxis(direction, -dAlpha, kEngineFrameAxis);
}

double VolumeRotationAngle(const CVolumeShort<>& volume) {
  return static_cast<double>(volume.m_tfAntiAliasAngleInDegree) * std::numbers::pi / 180.0 +
         static_cast<double>(volume.m_tfInitialAngleInRadian);
}

CVector3D<double> VolumeMinimumIndices(const CVolumeShort<>& volume) {
  return {static_cast<double>(volume.m_iXMin), static_cast<double>(volume.m_iYMin),
          static_cast<double>(volume.m_iZMin)};
}

bool CSampleDataGeometry::SetLoadedVolume(CVolumeShort<>* pVolume, const CRavoHolderScales& scales,
                                          double dHolderXVoxelSize) {
  if (!pVolume) return false;
  const double dRatio = dHolderXVoxelSize / static_cast<double>(pVolume->m_tfXGridSize);
  // Rejects a zero grid size (infinity or NaN) as well as zero and negative ratios, before any
  // member is written, so a refused load leaves the previous state whole.
  if (!std::isfinite(dRatio) || !(dRatio > 0)) return false;
  m_dRotationAngle = VolumeRotationAngle(*pVolume);
  m_holderScales = scales;
  m_pvssVolumeForSlice = pVolume;
  m_v3dVolumeCenterForSlice = CVector3D<double>(pVolume->XLen() / 2, pVolume->YLen() / 2, pVolume->ZLen() / 2);
  m_dVoxelRatio = dRatio;
  return true;
}

void CSampleDataGeometry::SetViewPoint(const CVector3D<double>& P, const CVector3D<double>& E,
                                       const CVector3D<double>& U, double dAlpha, const CVector3D<double>& m) {
  // The turn uses the angle passed in, not m_dRotationAngle, so the caller has to keep the two in
  // step.
  m_v3dPointOfInterest = EngineFramePoint(P, dAlpha, m);
  m_v3dEye = EngineFramePoint(E, dAlpha, m);
  const CVector3D<double> up = EngineFrameDirection(U, dAlpha);
  m_v3dUp = up / up.Length();
  UpdateBasis();
}

void CSampleDataGeometry::SetCamera(const CVector3D<double>& pointOfInterest, const CVector3D<double>& eye,
                                    const CVector3D<double>& up) {
  m_v3dPointOfInterest = pointOfInterest;
  m_v3dEye = eye;
  // Kept at the given length, which TransferCamera passes on to the ray caster.
  m_v3dUp = up;
  UpdateBasis();
}

void CSampleDataGeometry::UpdateBasis() {
  const CVector3D<double> forward = m_v3dPointOfInterest - m_v3dEye;
  m_v3dForward = forward / forward.Length();
  // Only right is made perpendicular; up is left as it is. An up vector parallel to forward gives
  // a zero cross product and a non-finite right.
  const CVector3D<double> right = m_v3dForward.Cross(m_v3dUp);
  m_v3dRight = right / right.Length();
}

void CSampleDataGeometry::TransferCamera(double pos[3], double dir[3], double up[3]) {
  UpdateBasis();
  const double k = m_dVoxelRatio;
  const CRavoHolderScales& s = m_holderScales;
  // With ratio 2, slice ratio 2 and unit scales, eye (100, 200, 50) becomes (25, 50, 50). The
  // directions below skip the voxel ratio, which would change only their length.
  pos[0] = m_v3dEye.z / k * s.dScale1;
  pos[1] = m_v3dEye.x / k * s.dScale2;
  pos[2] = m_v3dEye.y / k / s.dSliceRatio * s.dScale3;
  dir[0] = m_v3dForward.z * s.dScale1;
  dir[1] = m_v3dForward.x * s.dScale2;
  dir[2] = m_v3dForward.y / s.dSliceRatio * s.dScale3;
  up[0] = m_v3dUp.z * s.dScale1;
  up[1] = m_v3dUp.x * s.dScale2;
  up[2] = m_v3dUp.y / s.dSliceRatio * s.dScale3;
}

void CSampleDataGeometry::TransferCamera(TeskRavoParam& param) { TransferCamera(param.pos, param.dir, param.up); }

void CSampleDataGeometry::ComputeExtents(int nx, int ny, int nz) {
  const double r = nx / 2.0;
  const double cx = r * m_holderScales.dScale2;
  const double cy = ny / 2.0 * m_holderScales.dScale3 * m_holderScales.dSliceRatio;
  const double heights[2] = {0.0, static_cast<double>(nz)};
  const CVector3D<double>* axes[3] = {&m_v3dRight, &m_v3dUp, &m_v3dForward};
  double least[3] = {99999999.0, 99999999.0, 99999999.0};
  double greatest[3] = {-99999999.0, -99999999.0, -99999999.0};
  for (int i = 0; i < 32; ++i) {
    const double theta = i * std::numbers::pi / 16.0;
    for (double h : heights) {
      const CVector3D<double> rim(r * std::cos(theta) + cx, r * std::sin(theta) + cy, h);
      for (int a = 0; a < 3; ++a) {
        const double d = rim.Dot(*axes[a]);
        least[a] = std::min(least[a], d);
        greatest[a] = std::max(greatest[a], d);
      }
    }
  }
  // The cylinder's centre shifts all projections on an axis equally, so it cancels in these spans.
  // For an axis-aligned view with nx 512 and nz 300 they are 512, 300 and 512, and the extent is
  // 512.
  const double extent = std::max({greatest[0] - least[0], greatest[1] - least[1], greatest[2] - least[2]});
  m_dExtent1 = m_dExtent2 = m_dExtent3 = extent;
}
