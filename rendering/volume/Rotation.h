// Rotation of a point about an axis through the origin, as the engine uses it to turn the viewer's
// voxel frame into its own (about the axis (0, 0, 1)).
//
// RotatePointAboutAxis(p, angle, axis) turns p right-handed by angle (radians) about the unit axis:
// q * p * q^-1 with q = (cos(angle / 2), sin(angle / 2) * axis), the inverse being the conjugate
// over the squared norm. The axis is used as given (not normalised). A quaternion of norm 0 throws
// the C string "Quaternion zero division".
#pragma once
#include "geometry/Vector3D.h"

inline CVector3D<double> RotatePointAboutAxis(const CVector3D<double>& point, double angle,
                                              const CVector3D<double>& axis) {
  CVector3D<double> turned = point;
  turned.RotateAbout(angle, axis);
  return turned;
}
