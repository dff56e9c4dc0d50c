// Picking the first surface point under a window point, carving the volumes with a ball or a cube,
// and taking the carving back.
//
// Frames: the caller gives and gets millimetres in a frame whose origin is the volume's first voxel
// and whose axes are the volume's before its rotation; a volume V with minimum indices m, X voxel
// size g (used on all three axes) and rotation angle θ holds the point c at index position
// Rz(-θ)(c / g + m). The holder counts voxels from V's first voxel in the order (z, x, y).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/SmartLog.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/render/RayCaster.h"
#include "rendering/volume/Rotation.h"

namespace {

const CVector3D<double> kSculptAxis{0, 0, 1};

// Where a volume lies in the caller's frame.
struct CSculptFrame {
  CVector3D<double> m;  // minimum indices
  double theta = 0;     // rotation angle, radians
  double g = 1;         // X voxel size, mm

  explicit CSculptFrame(const CVolumeShort<>& volume)
      : m(VolumeMinimumIndices(volume)), theta(VolumeRotationAngle(volume)), g(volume.m_tfXGridSize) {}

  // The index position of a point given in millimetres.
  CVector3D<double> IndexPosition(const CVector3D<double>& mm) const {
    return RotatePointAboutAxis(mm / g + m, -theta, kSculptAxis);
  }
  // A position in voxels from the first voxel (engine frame) in millimetres.
  CVector3D<double> Millimetres(const CVector3D<double>& fromFirst) const {
    return (RotatePointAboutAxis(fromFirst + m, theta, kSculptAxis) - m) * g;
  }
};

int LargestExtent(const CVolumeShort<>& volume) {
  return std::max({volume.m_iXMax - volume.m_iXMin, volume.m_iYMax - volume.m_iYMin, volume.m_iZMax - volume.m_iZMin}) +
         1;
}

// A radius in millimetres as whole voxels, halves to even. Beyond twice the largest extent every
// offset already lands on the volume's faces, so larger radii are cut there (nothing else changes);
// below -2 nothing is visited.
int SculptRadius(double dmmRadius, double g, int iLargestExtent) {
  const double r = std::nearbyint(dmmRadius / g);
  const double limit = 2.0 * iLargestExtent;
  if (!(r == r)) return 0;
  return static_cast<int>(std::clamp(r, -2.0, limit));
}

// trunc(v) for a centre coordinate whose offsets up to r are clamped to lo..hi afterwards: far
// values are cut where they give the same clamped voxels.
long long TruncCentre(double v, int lo, int hi, int r) {
  const double reach = static_cast<double>(r) + 2.0;
  if (!(v == v)) return lo;
  return static_cast<long long>(std::clamp(v, lo - reach - 1.0, hi + reach + 1.0));
}

// The window co-ordinate clamped to -1..1; a value that is not a number as -1.
double ClampCanonical(double v) { return !(v >= -1.0) ? -1.0 : (v > 1.0 ? 1.0 : v); }

// trunc(v) + m inside the index range lo..hi (m whole).
bool TruncatedIndex(double v, double m, int lo, int hi, int& out) {
  const double t = std::trunc(v);
  if (!(t + m >= lo && t + m <= hi)) return false;
  out = static_cast<int>(t + m);
  return true;
}

}  // namespace

int CRavoEngine::PickPoint(double dcannonX, double dcannonY, CVector3D<double>& rv3ddPoint, short& rsVoxelValue) {
  CSmartLog_ log(m_iLogChannel, L"Pe10| CRavoEngine::PickPoint(dcannonX = %f, dcannonY = %f)", dcannonX, dcannonY);
  if (!m_pOrgan || !m_pvssVolumeForRavo) {
    log.PrintfToWide("Pe11| No volume.");
    return -1;
  }
  const CVolumeShort<>& V = *m_pvssVolumeForRavo;
  log.PrintfToWide("Pe12| volume %d x %d x %d", V.XLen(), V.YLen(), V.m_iZMax - V.m_iZMin + 1);
  SetupRavoParams();
  TeskRavoParam& p = m_ravoparam;
  p.pickingFlag = 1;
  p.pickIn[0] = ClampCanonical(dcannonX);
  p.pickIn[1] = ClampCanonical(dcannonY);
  p.pickIn[2] = 0.0;
  // The pick needs no depth; a render job may still be reading the engine's depth buffer.
  p.depthBuffer = nullptr;
  // A cast that does not run leaves no position.
  for (double& v : p.pickOut) v = kRayNoPick;
  // A distance-table build that the setup may have started reads the voxels that the holder's
  // first cast clamps in place; the pick waits for it and then skips with a complete table.
  m_distTable.Wait();
  if (p.distData) p.distDataReadyFlag = m_distTable.IsReady() ? 1 : 0;
  {
    std::lock_guard<std::shared_mutex> hold(m_lockRender);
    CastRays(p);
  }
  p.pickingFlag = 0;
  p.depthBuffer = &m_depthBuffer;
  const CVector3D<double> pos(p.pickOut[1], p.pickOut[2], p.pickOut[0]);
  log.PrintfToWide("Pe13| position (%f, %f, %f)", pos.x, pos.y, pos.z);

  const CSculptFrame frame(V);
  int ix = 0, iy = 0, iz = 0;
  if (!TruncatedIndex(pos.x, frame.m.x, V.m_iXMin, V.m_iXMax, ix) ||
      !TruncatedIndex(pos.y, frame.m.y, V.m_iYMin, V.m_iYMax, iy) ||
      !TruncatedIndex(pos.z, frame.m.z, V.m_iZMin, V.m_iZMax, iz)) {
    log.PrintfToWide("No surface found.");
    rv3ddPoint = CVector3D<double>(kRayNoPick, kRayNoPick, kRayNoPick);
    rsVoxelValue = 0;
    return 0;
  }
  rsVoxelValue = V(ix, iy, iz);
  log.PrintfToWide("Pe14| voxel (%d, %d, %d) = %d", ix, iy, iz, rsVoxelValue);
  rv3ddPoint = frame.Millimetres(pos);
  log.PrintfToWide("Pe15| point (%f, %f, %f) mm", rv3ddPoint.x, rv3ddPoint.y, rv3ddPoint.z);
  return 0;
}

int CRavoEngine::SculptVolume(double dmctmmSculptCenterX, double dmctmmSculptCenterY, double dmctmmSculptCenterZ,
                              double dmmRadius, int iSculptType) {
  CSmartLog_ log(m_iLogChannel, L"Sc10| CRavoEngine::SculptVolume(%f, %f, %f, dmmRadius = %f, iSculptType = %d)",
                 dmctmmSculptCenterX, dmctmmSculptCenterY, dmctmmSculptCenterZ, dmmRadius, iSculptType);
  if (!m_pOrgan || !m_pvssVolumeForRavo) {
    log.PrintfToWide("Sc11| No volume.");
    return -1;
  }
  const CVector3D<double> centre(dmctmmSculptCenterX, dmctmmSculptCenterY, dmctmmSculptCenterZ);
  std::lock_guard<std::shared_mutex> hold(m_lockRender);
  // A table build reads the voxels without a lock; the table is made again for the new voxels.
  m_distTable.Invalidate();

  const CVolumeShort<>& V = *m_pvssVolumeForRavo;
  const CSculptFrame frame(V);
  const CVector3D<double> fromFirst = frame.IndexPosition(centre) - frame.m;
  const int r = SculptRadius(dmmRadius, frame.g, LargestExtent(V));
  const double position[3] = {fromFirst.z, fromFirst.x, fromFirst.y};
  log.PrintfToWide("Sc12| holder position (%f, %f, %f), radius %d", position[0], position[1], position[2], r);
  if (m_bEnableMarking) {
    m_pOrgan->SculptMarked(position, r, m_rgbSetting.CurrentOpacity(), iSculptType);
  } else {
    m_pOrgan->Sculpt(position, r, iSculptType);
  }

  if (m_bUseSeparateVolumes && m_pvssVolumeForSlice && !m_bEnableMarking) {
    const CVolumeShort<>& S = *m_pvssVolumeForSlice;
    const CSculptFrame sliceFrame(S);
    const CVector3D<double> iS = sliceFrame.IndexPosition(centre);
    const double adPos[3] = {iS.x, iS.y, iS.z};
    EraseSlice(adPos, SculptRadius(dmmRadius, sliceFrame.g, LargestExtent(S)), 0, iSculptType);
  }
  m_bMaskModified = true;
  return 0;
}

void CRavoEngine::EraseSlice(const double v3ddPos[3], int iRadius, short sNewValue, int iSculptType) {
  CSmartLog_ log(m_iLogChannel, L"Sc20| EraseSlice((%f, %f, %f), iRadius = %d, sNewValue = %d, iSculptType = %d)",
                 v3ddPos[0], v3ddPos[1], v3ddPos[2], iRadius, static_cast<int>(sNewValue), iSculptType);
  if (!m_pvssVolumeForSlice) return;
  CVolumeShort<>& S = *m_pvssVolumeForSlice;
  if (S.m_llCount <= 0) return;
  const int lo[3] = {S.m_iXMin, S.m_iYMin, S.m_iZMin};
  const int hi[3] = {S.m_iXMax, S.m_iYMax, S.m_iZMax};
  long long c[3];
  for (int a = 0; a < 3; ++a) c[a] = TruncCentre(v3ddPos[a], lo[a], hi[a], iRadius);
  const bool bSphere = iSculptType != 0;
  const auto outside = [bSphere](long long dx, long long dy, long long dz, long long r) {
    return bSphere && dx * dx + dy * dy + dz * dz > r * r;
  };
  const auto clampTo = [](long long v, long long a, long long b) { return static_cast<int>(std::clamp(v, a, b)); };
  const auto push = [](SculptStep& step, int x, int y, int z, short value) {
    step.changes.push_back({static_cast<std::uint64_t>(static_cast<std::int64_t>(x)),
                            static_cast<std::uint64_t>(static_cast<std::int64_t>(y)),
                            static_cast<std::uint64_t>(static_cast<std::int64_t>(z)), value});
  };
  SculptStep step;

  // Erase.
  const long long r = iRadius;
  for (long long dz = -r; dz <= r; ++dz)
    for (long long dy = -r; dy <= r; ++dy)
      for (long long dx = -r; dx <= r; ++dx) {
        if (outside(dx, dy, dz, r)) continue;
        const int x = clampTo(c[0] + dx, lo[0], hi[0]);
        const int y = clampTo(c[1] + dy, lo[1], hi[1]);
        const int z = clampTo(c[2] + dz, lo[2], hi[2]);
        short& voxel = S(x, y, z);
        if (voxel != 0) push(step, x, y, z, voxel);
        voxel = sNewValue;
      }

  // Smooth the cut in place with a 5 x 5 x 5 Gaussian of one voxel sigma; only where the whole
  // neighbourhood lies inside.
  if (hi[0] - lo[0] >= 4 && hi[1] - lo[1] >= 4 && hi[2] - lo[2] >= 4) {
    double w[125];
    long long offset[125];
    double sum = 0;
    for (int k = 0, c3 = -2; c3 <= 2; ++c3)
      for (int b = -2; b <= 2; ++b)
        for (int a = -2; a <= 2; ++a, ++k) {
          w[k] = std::exp(-static_cast<double>(a * a + b * b + c3 * c3) / 2.0);
          sum += w[k];
          offset[k] = &S(lo[0] + 2 + a, lo[1] + 2 + b, lo[2] + 2 + c3) - &S(lo[0] + 2, lo[1] + 2, lo[2] + 2);
        }
    for (double& v : w) v /= sum;
    const long long rs = r + 1;
    for (long long dz = -rs; dz <= rs; ++dz)
      for (long long dy = -rs; dy <= rs; ++dy)
        for (long long dx = -rs; dx <= rs; ++dx) {
          if (outside(dx, dy, dz, rs)) continue;
          const int x = clampTo(c[0] + dx, lo[0] + 2, hi[0] - 2);
          const int y = clampTo(c[1] + dy, lo[1] + 2, hi[1] - 2);
          const int z = clampTo(c[2] + dz, lo[2] + 2, hi[2] - 2);
          short& voxel = S(x, y, z);
          double s = 0;
          for (int k = 0; k < 125; ++k) s += w[k] * (&voxel)[offset[k]];
          const auto v = static_cast<short>(static_cast<int>(s));
          if (v != voxel) push(step, x, y, z, voxel);
          voxel = v;
        }
  }
  log.PrintfToWide("Sc21| %zu voxels recorded", step.changes.size());
  m_vecSliceVolumeUndo.push_back(std::move(step));
}

int CRavoEngine::UndoSculptVolume(bool bUndoAll) {
  CSmartLog_ log(m_iLogChannel, L"Sc30| CRavoEngine::UndoSculptVolume(bUndoAll = %d)", bUndoAll ? 1 : 0);
  if (!m_pOrgan) {
    log.PrintfToWide("Sc31| No volume.");
    return -1;
  }
  std::lock_guard<std::shared_mutex> hold(m_lockRender);
  m_distTable.Invalidate();  // as for a sculpt
  if (!m_bEnableMarking) {
    if (!bUndoAll) {
      m_pOrgan->UndoSculpt();
      UndoSliceVolumeEdit();
    }
    while (bUndoAll && !m_pOrgan->sculptHistory.empty()) {
      m_pOrgan->UndoSculpt();
      UndoSliceVolumeEdit();
    }
  } else {
    if (!bUndoAll) m_pOrgan->UndoSculptMarked();
    while (bUndoAll && !m_pOrgan->markHistory.empty()) m_pOrgan->UndoSculptMarked();
  }
  m_bMaskModified = true;
  return 0;
}
