// The parallel voxel loops of the airway segmentation, measurement and painting. Each loop is one
// OpenMP parallel region; the outer index (y unless stated) is split statically among the threads
// and every thread writes only voxels of its own outer index. Shared results (label sets, counts)
// are gathered per thread and merged after the loop, so the results do not depend on the thread
// count. Reads of a source outside its index ranges give the source's outside value (m_tDefault);
// writes outside a destination's ranges are dropped.
#pragma once
#include <set>
#include <vector>

#include "rendering/render/AirwayRecords.h"
#include "rendering/volume/Array3D.h"
#include "rendering/volume/TiffGrayScale.h"

// Six inclusive bounds.
struct CVoxelBox {
  int iXMin = 0, iXMax = -1;
  int iYMin = 0, iYMax = -1;
  int iZMin = 0, iZMax = -1;

  template <class T>
  static CVoxelBox Of(const CArray3D<T>& a) {
    return {a.m_iXMin, a.m_iXMax, a.m_iYMin, a.m_iYMax, a.m_iZMin, a.m_iZMax};
  }
};

// Outer and inner index range of a slab walk.
struct CSlabRecord {
  int iOuterMin = 0, iOuterMax = -1;
  int iInnerMin = 0, iInnerMax = -1;
};

using CAirwayTiff = CTiffGrayScale<short, float>;

// --- Segmentation steps ---

// dst(x, y, z) = src(x, y, z) over the box.
void AirwayCopyBox(CArray3D<short>& dst, const CVoxelBox& box, const CArray3D<short>& src);
// Voxels P with (P - A_k).N_k < 0 or (P - B_k).N_k > 0 for a slab k (A_k, B_k the marking's
// bounding points 2k-2 and 2k-1; N1 along right, N2 along fore, N3 along up) become fill.
void AirwayCutOutsideSlabs(const CVector3D<float>& n3, const CVector3D<float>& n2, const CVector3D<float>& n1,
                           short fill, CArray3D<short>& array, const CAirwayMarking& marking);
// dst(k, i, l) = src at k a + i b + l c (a, b, c the marking's axes) turned by -theta, each
// coordinate truncated toward zero; i over the record's outer range (parallel), k over
// centre - half .. centre + half, l over the inner range.
void AirwayRotatedResample(CArray3D<float>& dst, int iCentre, int iHalfRange, const CSlabRecord& record,
                           const CArray3D<short>& src, const CAirwayMarking& marking);
// dst = 1 where threshold > src (strictly) over the box; other voxels stay.
void AirwayThreshold(CArray3D<unsigned short>& dst, float fThreshold, const CArray3D<short>& src,
                     const CVoxelBox& box);
// dst = src over the box.
void AirwayCopyLabels(CArray3D<unsigned short>& dst, const CArray3D<unsigned short>& src, const CVoxelBox& box);

// --- Region filtering ---

// counts[label] += 1 for every voxel of the box (labels beyond the counts are not counted).
void AirwayCountLabels(std::vector<int>& counts, const CVoxelBox& box, const CArray3D<unsigned short>& labels);
// A voxel whose label has fewer than iMinimumCount voxels (or no count) becomes 0.
void AirwayDropSmallLabels(int iMinimumCount, const std::vector<int>& counts, const CVoxelBox& box,
                           CArray3D<unsigned short>& labels);
// Inserts the non-zero labels found at d a + i b + j c, turned and truncated as in the rotated
// resample, for d = trunc(first), trunc(first) + 1, ... while d <= last, i over the outer range
// (parallel) and j over the inner range; positions outside the box are skipped.
void AirwayCollectLabelsInSlab(float fFirst, float fLast, std::set<unsigned short>& labels, const CVoxelBox& box,
                               const CArray3D<unsigned short>& field, const CSlabRecord& record,
                               const CAirwayMarking& marking);
// The same, positions outside the field's ranges skipped.
void AirwayCollectLabelsInSlab(float fFirst, float fLast, std::set<unsigned short>& labels,
                               const CArray3D<unsigned short>& field, const CSlabRecord& record,
                               const CAirwayMarking& marking);
// Voxel = 1 when its label is selected, else 0, over the box.
void AirwayKeepSelectedLabels(const std::set<unsigned short>& selected, const CVoxelBox& box,
                              CArray3D<unsigned short>& labels);

// --- Marking transfer ---

// dst[i] = low-order byte of src[i] for every element both hold.
template <class T16>
void AirwayLowBytes(CArrayBase<unsigned char>& dst, const CArrayBase<T16>& src);
// For every voxel (x, y, z) of the rendering volume's box: the K-weighted mean of the non-zero
// source voxels (q x + dx, q y + dy, q z + dz), dx, dy, dz in -r..r; a voxel without any keeps
// its value.
void AirwayKernelTransfer(const CArray3D<float>& kernel, int r, int q, CArray3D<unsigned char>& dst,
                          const CArray3D<unsigned char>& src, const CVoxelBox& renderingVolume);
// For every voxel of the box: the source voxel at (x, y, z) * ratio, rounded to the nearest index,
// when it is inside and non-zero.
void AirwayNearestTransfer(float fRatio, CArray3D<unsigned char>& dst, const CArray3D<unsigned char>& src,
                           const CVoxelBox& renderingVolume);

// --- Measurement and painting ---

// Fills every digest d of the shape (the caller sizes the vector): the mask sampled trilinearly on
// the plane through (start - d) A spanned by U and V (an image of the mask's x by y extent centred
// on that point), covered cells counted and bounded. With a TIFF open for writing, each section
// appends one page (covered cells * 1000 plus the second mask's samples) in section order. Thread
// 0 reports progress before each of its sections.
void AirwayMeasureSections(CAirwayShape& shape, const CArray3D<short>& mask, const CArray3D<short>* pSecondMask,
                           float fStart, const CVector3D<float>& a, const CVector3D<float>& u,
                           const CVector3D<float>& v, CAirwayTiff* pTiff);
// Gives every non-zero voxel the level of its cross-section: 0 outside the slabs (normals as in
// AirwayCutOutsideSlabs, single precision); else the first digest of positive area whose plane lies
// within half a voxel, or failing that the one with the smallest signed distance (0 when there is
// none). Thread 0 reports progress before each of its planes.
void AirwayPaintByArea(const CDrawAirwayOnVolume& draw, const std::vector<CSDigest>& digests,
                       CArray3D<unsigned char>& volume, const CVector3D<float>& n3, const CVector3D<float>& n2,
                       const CVector3D<float>& n1);

template <class T16>
void AirwayLowBytes(CArrayBase<unsigned char>& dst, const CArrayBase<T16>& src) {
  static_assert(sizeof(T16) == 2, "16-bit elements only");
  const long long n = std::min(dst.m_llCount, src.m_llCount);
  unsigned char* out = dst.m_ptData;
  const T16* in = src.m_ptData;
#pragma omp parallel for schedule(static)
  for (long long i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(static_cast<unsigned short>(in[i]) & 0xFF);
}
