// An arch curve for the panorama calls: control points in millimetres on an axial attitude whose
// frame is the volume's own (volume centre = half the voxel counts, cuboid = the voxel counts).
#pragma once
#include <memory>
#include <vector>

#include "viewer/imagedata/CurveData.h"
#include "viewer/imagedata/CurveDocument.h"

namespace proxytest {

class ArchDocument : public ICurveDocument {
 public:
  ArchDocument(double voxel, const CVector3D<double>& size) : m_voxel(voxel), m_size(size) {}
  double GetVoxelSize() const override { return m_voxel; }
  CVector3D<double> GetVolumeSize() const override { return m_size; }
  int GetBinningHigh() const override { return 0; }
  CCrossSectionImageData* GetCrossSectionImageData(const std::wstring&) override { return nullptr; }
  CPanoramaImageData* GetPanoramaImageData(const std::wstring&) override { return nullptr; }
  BOOL IsPanoramaAnnotationOnPlane(const C3DSlicePlane&) const override { return FALSE; }

 private:
  double m_voxel;
  CVector3D<double> m_size;
};

struct Arch {
  // Points are offsets from the volume centre in voxels.
  Arch(double voxel, const CVector3D<double>& size, const std::vector<CVector3D<double>>& offsets)
      : document(voxel, size), curve(0.5, &document, L"arch") {
    attitude.v3dup = {0, 0, 1};
    attitude.v3dfore = {0, 1, 0};
    attitude.UpdateRight();
    attitude.v3dvolumeCenter = size / 2.0;
    attitude.v3dcuboid = size;
    curve.SetAttitude(&attitude);
    for (const CVector3D<double>& p : offsets) curve.AddPoint((p + size / 2.0) * voxel);
  }
  ArchDocument document;
  CAttitude attitude;
  CCurveData curve;
};

}  // namespace proxytest
