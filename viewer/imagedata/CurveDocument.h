// What an arch curve reads of its owning document and of the loaded volume: the voxel size and the
// volume size, the cross-section binning setting, the image parameters kept per curve key, and the
// panorama annotations that the pseudo-panorama plane must avoid. The document implements it.
#pragma once
#include <string>

#include "geometry/Vector3D.h"
#include "platform/wintypes.h"

class C3DSlicePlane;
class CCrossSectionImageData;
class CPanoramaImageData;

class ICurveDocument {
 public:
  virtual ~ICurveDocument() = default;

  // Millimetres per voxel of the loaded volume (its Z voxel size).
  virtual double GetVoxelSize() const = 0;
  // The loaded volume's size in voxels (X, Y, Z).
  virtual CVector3D<double> GetVolumeSize() const = 0;
  // The settings value iBinningHigh, the binning of every cross-section plane.
  virtual int GetBinningHigh() const = 0;
  // The image parameters of the curve key (null when the document keeps none for it).
  virtual CCrossSectionImageData* GetCrossSectionImageData(const std::wstring& strKey) = 0;
  virtual CPanoramaImageData* GetPanoramaImageData(const std::wstring& strKey) = 0;
  // Whether an object of the panorama annotation collection lies on the plane.
  virtual BOOL IsPanoramaAnnotationOnPlane(const C3DSlicePlane& plane) const = 0;
  // A width drag's result: the cross-section width (mm) of the curve key; a height of 0 keeps the
  // height. Nothing by default.
  virtual void SetCrossSectionDimensions(double dWidthMM, double dHeightMM, const std::wstring& strKey) {
    (void)dWidthMM, (void)dHeightMM, (void)strKey;
  }
};
