// CAttitude: an orientation in the volume (up, right and fore axes), a point of interest, the box it
// places (cuboid) with the volume's dimensions and centre, the eye distance, a voxel ratio and two
// flip flags, identified by uid. Units are the owner's. The right axis is derived by UpdateRight
// (normalise(fore x up)) and never by the XML reader.
//   Copies carry the geometry, never the identity: the copy constructor (CopyConstruct) and the
//   assignment (Assign) take the seven vectors, the eye distance, both flags and the zoom
//   bounds; a copy's uid stays empty and its voxel ratio 1, an assigned attitude keeps its own.
//   GetXML writes the element "CAttitude" (vectors "%.15f" joined by ",", flags "TRUE"/"FALSE");
//   the core-only form has the point of interest, the axes, the cuboid (as v3dcuboidCoreOnly) and
//   the flags. ReadXML takes that element or the older "ATTITUDE" one; text that does not parse
//   changes nothing, missing v3dpoi/v3dfore/v3dup read as zero vectors, fVoxelRatio is never taken,
//   v3dcuboidCoreOnly is divided by the scale. It parses through the process's cached document
//   (GetCachedXmlDocument), so a text read again costs a copy; user-interface thread only.
// Frames: ToAttitudeCoordinates takes a volume point into the attitude's frame, x' = (p - centre) .
// right * fVoxelRatio + cuboid.x / 2 (fore for y', up for z'); FromAttitudeCoordinates is its
// inverse for an orthonormal frame and a ratio other than 0. ComputeBoundingBox sets the cuboid to
// the cube whose edge is the largest extent, along right, up and fore, of the field-of-view cylinder
// (diameter v3dvolumeDimensions.x, height v3dvolumeDimensions.z, rim sampled every pi/16). IsEqual
// compares the seven vectors as "%.15f" text, the eye distance and voxel ratio within 1e-6 (single
// precision) and both flags, never the uid.
// RotateVectorByQuaternion turns a vector by an angle (radians) about an axis with the quaternion
// (cos(angle/2), sin(angle/2) axis), the axis taken as given (unit axes give right-handed rotations);
// a quaternion of norm 0 leaves the vector unchanged.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "geometry/Vector3D.h"

template <class T>
class CAttitudeT {
 public:
  using Vector = CVector3D<T>;

  CAttitudeT() : CAttitudeT(std::wstring()) {}
  explicit CAttitudeT(std::wstring strUid) : uid(std::move(strUid)) { SetDefault(); }
  CAttitudeT(const CAttitudeT& other) { CopyConstruct(other); }
  CAttitudeT& operator=(const CAttitudeT& other) {
    Assign(other);
    return *this;
  }

  void CopyConstruct(const CAttitudeT& other) { Assign(other); }
  void Assign(const CAttitudeT& other);

  // Up (0, 0, 1), fore (0, 1, 0), point of interest (1, 1, 1), cuboid and volume vectors zero, eye
  // distance 30, then UpdateRight. Flags, voxel ratio, uid and the 64-bit values stay.
  void SetDefault();
  // v3dright = normalise(v3dfore x v3dup); returns the length of the cross product.
  T UpdateRight();

  // Turns the attitude about the world z axis through the volume centre (radians): the point of
  // interest about the centre, fore and up turned and normalised, right = normalise(up x fore).
  void RotateAboutVolumeZ(T angle);
  // fore = v / |v| (the caller ensures |v| > 0); right is left as it is.
  void SetFore(const Vector& v) { v3dfore = v / v.Length(); }
  void ComputeBoundingBox();
  static bool IsEqual(const CAttitudeT& a, const CAttitudeT& b);

  std::wstring GetXML(bool bCoreOnly) const;
  void ReadXML(const std::wstring& strText, T scale);

  Vector v3dup;
  Vector v3dright;
  Vector v3dfore;
  Vector v3dpoi;
  Vector v3dcuboid;
  Vector v3dvolumeDimensions;
  Vector v3dvolumeCenter;
  T fDistanceToEye = 0;
  T fVoxelRatio = 1;
  bool bZFlipped = false;
  bool bXFlipped = false;
  // The bounds of the cuboid's size when the view zooms; carried by copies, never persisted nor
  // read here.
  T dMinCuboidSize = 0;
  T dMaxCuboidSize = 0;
  std::wstring uid;
};

using CAttitude = CAttitudeT<double>;
extern template class CAttitudeT<double>;

// Volume voxels to the attitude's frame, in place.
template <class T>
void ToAttitudeCoordinates(CVector3D<T>& p, const CAttitudeT<T>& a) {
  const CVector3D<T> d = p - a.v3dvolumeCenter;
  const T r = a.fVoxelRatio;
  p = CVector3D<T>(d.Dot(a.v3dright) * r + a.v3dcuboid.x / 2, d.Dot(a.v3dfore) * r + a.v3dcuboid.y / 2,
                   d.Dot(a.v3dup) * r + a.v3dcuboid.z / 2);
}
// The copying form: the input stays.
template <class T>
void ToAttitudeCoordinates(const CVector3D<T>& p, CVector3D<T>& rResult, const CAttitudeT<T>& a) {
  rResult = p;
  ToAttitudeCoordinates(rResult, a);
}
// The attitude's frame to volume voxels, in place.
template <class T>
void FromAttitudeCoordinates(CVector3D<T>& p, const CAttitudeT<T>& a) {
  const CVector3D<T> q = p - a.v3dcuboid / T(2);
  p = (a.v3dright * q.x + a.v3dfore * q.y + a.v3dup * q.z) / a.fVoxelRatio + a.v3dvolumeCenter;
}

// Rotates v in place by angle (radians) about axis; see above.
template <class T>
void RotateVectorByQuaternion(CVector3D<T>& v, T angle, const CVector3D<T>& axis) {
  const T s = static_cast<T>(std::sin(static_cast<double>(angle) / 2.0));
  const T c = static_cast<T>(std::cos(static_cast<double>(angle) / 2.0));
  const CQuaternion<T> q(c, s * axis.x, s * axis.y, s * axis.z);
  if (q.NormSquared() == 0) return;
  CQuaternion<T> p(v);
  p.RotateBy(q);
  v = p.Vector();
}
