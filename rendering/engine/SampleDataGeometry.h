// The engine's sample-data geometry (m_sdp): its camera in the engine frame, the view basis derived
// from it, the slice volume's centre and the ray caster's voxel ratio, and the imaging extents.
//
// The viewer works in the slice volume's voxel frame (voxels counted from its first voxel); the
// engine frame is that frame turned by -α about the z axis through index (0, 0, 0), which the
// viewer frame puts at -m, m being the volume's minimum indices: a point p becomes
// EngineFramePoint(p) = Rz(-α)(p + m) - m and a direction v becomes Rz(-α)(v).
// α = anti-aliasing angle in degrees * π / 180 + initial angle in radians, both read as the
// volume's floats (VolumeRotationAngle).
//
//   CSampleDataGeometry sdp;                                    // camera at the origin, α = π/4
//   sdp.SetLoadedVolume(&sliceVolume, {s1, s2, s3, s0}, holderXVoxelSize);  // each load
//   sdp.SetViewPoint(P, E, U, VolumeRotationAngle(sliceVolume), VolumeMinimumIndices(sliceVolume));
//   sdp.TransferCamera(param.pos, param.dir, param.up);        // ray caster's (z, x, y) order
//   sdp.ComputeExtents(nx, ny, nz);                             // end of a load
//
// No locks: the engine writes the camera from the thread of its commands or its job thread.
#pragma once
#include "geometry/Vector3D.h"
#include "rendering/volume/VolumeShort.h"

struct TeskRavoParam;

// What the geometry reads of the ray caster's volume holder: its axis scales and slice ratio.
struct CRavoHolderScales {
  double dScale1 = 1.0;  // first ray-caster axis (engine z)
  double dScale2 = 1.0;  // second (engine x)
  double dScale3 = 1.0;  // third (engine y)
  double dSliceRatio = 1.0;  // divides the third axis
};

// Rz(-α)(p + m) - m: a point of the slice volume's frame in the engine frame.
CVector3D<double> EngineFramePoint(const CVector3D<double>& point, double dAlpha, const CVector3D<double>& minimum);
// Rz(-α)(v): a direction of the slice volume's frame in the engine frame (not normalised).
CVector3D<double> EngineFrameDirection(const CVector3D<double>& direction, double dAlpha);

// The volume's rotation angle in radians: float degrees * π / 180 + float initial radians, in double.
double VolumeRotationAngle(const CVolumeShort<>& volume);
// The volume's lower index bounds (x, y, z).
CVector3D<double> VolumeMinimumIndices(const CVolumeShort<>& volume);

class CSampleDataGeometry {
 public:
  static constexpr double kInitialRotationAngle = 0.7853981633974483;  // π/4

  // Eye (0, 0, 0), up (0, 0, 1), point of interest (1, 1, 1), basis and extents 0, no volume,
  // holder scales 1, voxel ratio 1, rotation angle π/4.
  CSampleDataGeometry() = default;

  // Each volume load: slice volume (not owned), holder scales, rotation angle of the volume, centre
  // for slices = per axis length / 2 in whole voxels, voxel ratio = holder x voxel size / the
  // volume's x voxel size. False, and nothing changed, for a null volume or a ratio that is not a
  // finite positive number.
  bool SetLoadedVolume(CVolumeShort<>* pVolume, const CRavoHolderScales& scales, double dHolderXVoxelSize);

  // The viewer's camera (point of interest P, eye E, up U in the slice volume's frame) in the
  // engine frame, turned by α about the volume's minimum indices m; the up vector normalised;
  // then the basis update.
  void SetViewPoint(const CVector3D<double>& P, const CVector3D<double>& E, const CVector3D<double>& U,
                    double dAlpha, const CVector3D<double>& m);
  // A camera already in the engine frame (taken as given), then the basis update.
  void SetCamera(const CVector3D<double>& pointOfInterest, const CVector3D<double>& eye, const CVector3D<double>& up);
  // forward = (point of interest - eye) / its length; right = forward × up / its length. A camera
  // whose eye is its point of interest gives non-finite vectors.
  void UpdateBasis();

  // The ray caster's eye, view direction and up vector, each ordered (z, x, y) and scaled by the
  // holder scales (the third axis divided by the slice ratio); the eye in ray-caster voxels
  // (divided by the voxel ratio). Recomputes the basis first.
  void TransferCamera(double pos[3], double dir[3], double up[3]);
  void TransferCamera(TeskRavoParam& param);

  // Extents of a cylinder of nx voxels' diameter and nz voxels' height around (nx / 2 · s2,
  // ny / 2 · s3 · s0) (halves in double) as the camera sees it: the largest span of 64 rim points
  // (32 angles, bottom and top) projected onto right, up and forward. Sets e1 = e2 = e3 to it.
  void ComputeExtents(int nx, int ny, int nz);

  const CVector3D<double>& GetVolumeCenterForSlice() const { return m_v3dVolumeCenterForSlice; }
  double GetVoxelRatio() const { return m_dVoxelRatio; }
  // The centre for slices divided by the voxel ratio on each axis.
  CVector3D<double> GetVolumeCenterForRavo() const { return m_v3dVolumeCenterForSlice / m_dVoxelRatio; }

  const CVector3D<double>& GetEye() const { return m_v3dEye; }
  const CVector3D<double>& GetUp() const { return m_v3dUp; }
  const CVector3D<double>& GetPointOfInterest() const { return m_v3dPointOfInterest; }
  const CVector3D<double>& GetRight() const { return m_v3dRight; }
  const CVector3D<double>& GetForward() const { return m_v3dForward; }
  double GetExtent1() const { return m_dExtent1; }
  double GetExtent2() const { return m_dExtent2; }
  double GetExtent3() const { return m_dExtent3; }
  const CRavoHolderScales& GetHolderScales() const { return m_holderScales; }
  CVolumeShort<>* GetSliceVolume() const { return m_pvssVolumeForSlice; }
  double GetRotationAngle() const { return m_dRotationAngle; }

 private:
  CVector3D<double> m_v3dEye{0, 0, 0};
  CVector3D<double> m_v3dUp{0, 0, 1};
  CVector3D<double> m_v3dPointOfInterest{1, 1, 1};
  CVector3D<double> m_v3dRight{0, 0, 0};
  CVector3D<double> m_v3dForward{0, 0, 0};
  double m_dExtent1 = 0, m_dExtent2 = 0, m_dExtent3 = 0;
  CRavoHolderScales m_holderScales;
  CVector3D<double> m_v3dVolumeCenterForSlice{0, 0, 0};
  double m_dVoxelRatio = 1.0;
  CVolumeShort<>* m_pvssVolumeForSlice = nullptr;  // not owned
  double m_dRotationAngle = kInitialRotationAngle;
};
