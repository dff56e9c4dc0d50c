// C3DSlicePlane: one planar slice through the volume and the request geometry of its image.
// A plain value (copying copies every field). Plane coordinates are millimetres along the image's
// right axis r = normalise(vectVertical x vectNormal) and along vectVertical (used as stored), with
// the origin at the plane centre; volume points are millimetres, vectCenter is in voxels.
//   WriteXML / ReadXML: the element "CrossSectionStructure" (version="1", 17 children). ReadXML
//   returns FALSE for text that does not parse and for a version below 1, TRUE without change for
//   a document with another root; missing children keep their fields; dDistanceFromEye is never
//   taken; a 1 x 1 pixel size after reading becomes (fWidthVx, fHeightVx) rounded half away from
//   zero; the requested size follows (iWidthPx, iHeightPx). The pixel sizes are read as numbers
//   truncated to int; NaN and numbers outside int read as INT_MIN.
//   IsEqual compares geometry only (vectors by their "%.15f" text, sizes and doubles at single-
//   precision tolerances, the four flags); szUID, szMetaData and the requested size are ignored.
//   The coincidence factor is process-wide and, like everything here, used on the UI thread only.
#pragma once
#include <string>

#include "platform/wintypes.h"
#include "viewer/model/VectorText.h"

class C3DSlicePlane {
 public:
  C3DSlicePlane() { SetDefault(); }

  // Every field to its default; the requested size becomes (iWidthPx, iHeightPx).
  void SetDefault();

  BOOL IsEqual(const C3DSlicePlane& other) const;
  BOOL ReadXML(const std::wstring& strText);
  std::wstring WriteXML() const;

  C3DVectorD GetCenterMM() const { return vectCenter * fMMPerVoxel; }
  BOOL HasUID() const { return szUID.empty() ? FALSE : TRUE; }

  // Whether the plane through point (mm) with the normal coincides with this one: parallel either
  // way within 1e-4 (single precision) and the point nearer than fMMPerVoxel x factor.
  BOOL ContainsPlane(const C3DVectorD& normal, const C3DVectorD& point) const;

  // value >= 0 sets the factor; value < 0 reloads dCoincidenceThresholdModifier from
  // HKCU, else HKLM "SOFTWARE\Halvex\Orvella\Settings" (default 0.5; negative gives 0).
  // Returns the factor now in force.
  static double CoincidenceThresholdModifier(double value);
  static double GetCoincidenceThresholdModifier();

  // Converts the plane to the voxel size dMMPerVoxel: centre, pixel and voxel sizes scaled by
  // fMMPerVoxel / dMMPerVoxel (sizes rounded half away from zero). Returns the new fHeightVx, or
  // 1e-6 (single precision) without change when the ratio is not positive or below that.
  double RescaleToVoxelSize(double dMMPerVoxel);

  // Plane (x, y; z ignored) to volume millimetres and back (z = 0); flips applied; identity in 2D
  // mode.
  C3DVectorD PlaneToVolume(const C3DVectorD& point) const;
  void PlaneToVolumeInPlace(C3DVectorD& point) const { point = PlaneToVolume(point); }
  C3DVectorD VolumeToPlane(const C3DVectorD& point) const;
  void VolumeToPlaneInPlace(C3DVectorD& point) const { point = VolumeToPlane(point); }

  // The right axis of the image, normalise(vectVertical x vectNormal).
  C3DVectorD GetRight() const { return vectVertical.Cross(vectNormal).Normalized(); }

  C3DVectorD vectNormal;
  double dDistanceFromEye = 1.0;
  BOOL b2DMode = FALSE;
  BOOL bHighResolution = TRUE;
  BOOL bReverseVertical = FALSE;
  BOOL bReverseHorizontal = FALSE;
  // Copy of (iWidthPx, iHeightPx) taken by SetDefault and ReadXML.
  int iRequestedWidthPx = 1;
  int iRequestedHeightPx = 1;
  C3DVectorD vectVertical;
  C3DVectorD vectCenter;  // voxels
  int iBinning = 0;
  double fLayerThickness = 1.0;
  int iWidthPx = 1;
  int iHeightPx = 1;
  double fWidthVx = 1.0;
  double fHeightVx = 1.0;
  std::wstring szUID;
  double fMMPerVoxel = 1.0;
  std::wstring szMetaData;
};
