// Where the viewer's volume frame meets the frame of the library's airway classes.
//
// The viewer counts voxels from the volume's first voxel and draws its airway box in millimetres
// about the volume's centre, along its attitude's right, fore and up axes. The library renders the
// viewer's point p (voxels) from its index Rz(-a)(p + m), m being the volume's lower index bounds
// and a its turn about z; its airway classes take millimetres from index (0, 0, 0) turned by the
// same a. Both turns cancel: the library's millimetre point of p is s (p + m), s the voxel size,
// and the viewer's centre (half the voxel counts) lies at s (m + counts / 2) there, unturned.
#pragma once
#include "geometry/Vector3D.h"

class CAirwayLibraryFrame {
 public:
  CAirwayLibraryFrame(const CVector3D<double>& lowerIndices, const CVector3D<double>& counts, double dVoxelSize)
      : m_lower(lowerIndices), m_counts(counts), m_dVoxel(dVoxelSize) {}

  // The viewer's volume centre in the library's millimetres.
  CVector3D<double> Centre() const { return (m_lower + m_counts / 2.0) * m_dVoxel; }
  // A box point given along right, fore and up (mm about the viewer's centre), as the library
  // takes it: along the same axes, from its origin. The axes are unit and perpendicular.
  CVector3D<double> BoxPointOut(const CVector3D<double>& p, const CVector3D<double>& right,
                                const CVector3D<double>& fore, const CVector3D<double>& up) const {
    const CVector3D<double> c = Centre();
    return p + CVector3D<double>(c.Dot(right), c.Dot(fore), c.Dot(up));
  }
  // A library point (mm) as the viewer's voxels from the first voxel, and back.
  CVector3D<double> VoxelsOf(const CVector3D<double>& mm) const { return mm / m_dVoxel - m_lower; }
  CVector3D<double> MillimetresOf(const CVector3D<double>& voxels) const { return (voxels + m_lower) * m_dVoxel; }

 private:
  CVector3D<double> m_lower, m_counts;
  double m_dVoxel;
};
