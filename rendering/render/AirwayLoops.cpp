/*
 * Holds the OpenMP voxel loops that separate, measure and colour an airway in a volume. One group
 * copies, thresholds and labels voxels inside a box, then counts the labels and keeps the wanted
 * ones. Another carries byte volumes from one grid to another. AirwayMeasureSections samples a
 * mask on parallel planes and fills the shape's digests with position, area and bounds;
 * AirwayPaintByArea takes such digests and turns areas into voxel levels. The voxel loops share
 * work along one index, so threads write to separate cells, while shared counts and label sets are
 * merged under a critical section.
 */
#include "rendering/render/AirwayLoops.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/SmartLog.h"
#include "rendering/volume/Array2D.h"

namespace {

// The box clipped to an array's ranges.
template <class T>
CVoxelBox Clip(const CVoxelBox& b, const CArray3D<T>& a) {
  // Limits are inclusive. When box and array do not meet, a minimum ends up above its maximum,
  // such as 5..3 for a box of 5..9 on an array of 0..3, and loops over the result do not run.
  return {std::max(b.iXMin, a.m_iXMin), std::min(b.iXMax, a.m_iXMax), std::max(b.iYMin, a.m_iYMin),
          std::min(b.iYMax, a.m_iYMax), std::max(b.iZMin, a.m_iZMin), std::min(b.iZMax, a.m_iZMax)};
}

// All limits count as inside, and an empty box contains nothing.
bool Inside(const CVoxelBox& b, int x, int y, int z) {
  return x >= b.iXMin && x <= b.iXMax && y >= b.iYMin && y <= b.iYMax && z >= b.iZMin && z <= b.iZMax;
}

// Rotation by a fixed angle about a fixed axis, as CVector3D::RotateAbout does it, with the
// quaternion built once.
template <class T>
class CFixedRotation {
 public:
  // A quaternion rotation uses half the angle, given in radians. The axis is not normalised here,
  // so it should have unit length. For a quarter turn about (0, 0, 1) the parts are about 0.7071
  // for both the scalar and z.
  CFixedRotation(T angle, const CVector3D<T>& axis) {
    const T s = static_cast<T>(std::sin(static_cast<double>(angle) / 2.0));
    const T c = static_cast<T>(std::cos(static_cast<double>(angle) / 2.0));
    m_r = CQuaternion<T>(c, s * axis.x, s * axis.y, s * axis.z);
    m_bValid = m_r.NormSquared() != 0;
  }
  CVector3D<T> operator()(const CVector3D<T>& v) const {
    if (!m_bValid) return v;  // no rotation is defined by a zero quaternion
    CQuaternion<T> q(v);
    q.RotateBy(m_r);
    return q.Vector();
  }

 private:
  CQuaternion<T> m_r;
  bool m_bValid = false;
};

// Voxel index of a position, truncated toward zero; out-of-range values give INT_MIN.
int Trunc(float v) { return arraydetail::TruncToInt32(static_cast<double>(v)); }

// The marking's position d a + i b + j c (double) turned by -theta in single precision.
struct CMarkingWalk {
  // The angle is negated here, so callers pass the marking as it is and must not negate it
  // themselves.
  explicit CMarkingWalk(const CAirwayMarking& m)
      : a(m.m_v3ddRight), b(m.m_v3ddFore), c(m.m_v3ddUp),
        turn(-m.m_fradRotationZ, CVector3D<float>(m.m_v3ddZAxis)) {}
  // The steps d, i and j run along the right, fore and up vectors. The sum is formed in double and
  // rounded to float just before the turn. Truncation then sends both 0.7 and -0.7 to index 0. The
  // resulting index may lie outside an array, so callers have to check it or use the range-checked
  // accessors.
  void Index(int d, int i, int j, int& x, int& y, int& z) const {
    const CVector3D<double> p = a * static_cast<double>(d) + b * static_cast<double>(i) + c * static_cast<double>(j);
    const CVector3D<float> q = turn(CVector3D<float>(p));
    x = Trunc(q.x);
    y = Trunc(q.y);
    z = Trunc(q.z);
  }
  CVector3D<double> a, b, c;
  CFixedRotation<float> turn;
};

// True when P lies outside one of the three slabs; R is the precision of the test.
template <class R>
bool OutsideSlabs(const CVector3D<R>& p, const std::vector<CVector3D<double>>& pts, const CVector3D<R>* normals[3]) {
  // Without three pairs of points there are no slabs, and nothing counts as outside.
  if (pts.size() < 6) return false;
  for (int k = 0; k < 3; ++k) {
    // Points 2k and 2k + 1 are the lower and upper faces along normal k, and a position on a face
    // is still inside. With normal (1, 0, 0) and faces at x = 2 and x = 5, x = 5 stays and x = 6
    // gives a positive product and is outside.
    const CVector3D<R>& n = *normals[k];
    if ((p - CVector3D<R>(pts[static_cast<std::size_t>(2 * k)])).Dot(n) < 0) return true;
    if ((p - CVector3D<R>(pts[static_cast<std::size_t>(2 * k + 1)])).Dot(n) > 0) return true;
  }
  return false;
}

// Trilinear sample of the mask at p when all eight neighbours exist; false otherwise.
bool SampleTrilinear(const CArray3D<short>& m, const CVector3D<float>& p, float& value) {
  // The upper limits are strict because the sample also reads index + 1: on a range of 0..9, 8.5
  // is accepted and 9.0 is not. The range is tested in float before the cast to int, and the
  // negated condition also turns NaN away.
  const float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  if (!(fx >= static_cast<float>(m.m_iXMin) && fx < static_cast<float>(m.m_iXMax) &&
        fy >= static_cast<float>(m.m_iYMin) && fy < static_cast<float>(m.m_iYMax) &&
        fz >= static_cast<float>(m.m_iZMin) && fz < static_cast<float>(m.m_iZMax)))
    return false;
  const int x = static_cast<int>(fx), y = static_cast<int>(fy), z = static_cast<int>(fz);
  const float tx = p.x - fx, ty = p.y - fy, tz = p.z - fz;
  // Weights for the lower and upper neighbour on each axis; for p.x = 3.25 they are 0.75 and 0.25.
  // The eight products add up to 1.
  const float wx[2] = {1.0f - tx, tx}, wy[2] = {1.0f - ty, ty}, wz[2] = {1.0f - tz, tz};
  float v = 0.0f;
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i)
      for (int k = 0; k < 2; ++k) v += static_cast<float>(m(x + i, y + j, z + k)) * (wy[j] * wx[i] * wz[k]);
  value = v;
  return true;
}

// Samples the mask on the plane through o spanned by u and v into the image's ranges.
void SamplePlane(const CArray3D<short>& mask, const CVector3D<float>& o, const CVector3D<float>& u,
                 const CVector3D<float>& v, CArray2D<float>& image) {
  // Column 0 and row 0 fall on o, so the image's ranges decide how far the plane extends to either
  // side of it.
  for (int r = image.m_iYMin; r <= image.m_iYMax; ++r)
    for (int c = image.m_iXMin; c <= image.m_iXMax; ++c) {
      float value = 0.0f;
      // Points without a full set of neighbours become 0, and each cell is written, so an image
      // can be reused without clearing.
      image(c, r) = SampleTrilinear(mask, o + u * static_cast<float>(c) + v * static_cast<float>(r), value) ? value : 0.0f;
    }
}

// A null callback means that no progress is wanted.
void Progress(CCallBack* p, double percent) {
  if (p) p->Progress(percent);
}

}  // namespace

CAirwayMarking::CAirwayMarking(float fradRotationZ, float fmmVoxelSize)
    : m_fradRotationZ(fradRotationZ), m_fmmVoxelSize(fmmVoxelSize) {
  CSmartLog_ log(0, L"tzF7| CAirwayMarking::CAirwayMarking(fradRotationZ = %f, fmmVoxelSize = %f)",
                     static_cast<double>(fradRotationZ), static_cast<double>(fmmVoxelSize));
}

CAirwayShape::CAirwayShape(float fradRotationZ, float fmmVoxelSize)
    : m_fradRotationZ(fradRotationZ), m_fmmVoxelSize(fmmVoxelSize) {
  CSmartLog_ log(0, L"t517| CAirwayShape::CAirwayShape(fradRotationZ = %f, fmmVoxelSize = %f)",
                     static_cast<double>(fradRotationZ), static_cast<double>(fmmVoxelSize));
}

CDrawAirwayOnVolume::CDrawAirwayOnVolume(float fradRotationZ, float fmmVoxelSize)
    : m_fradRotationZ(fradRotationZ), m_fmmVoxelSize(fmmVoxelSize) {
  CSmartLog_ log(0, L"bfns| CDrawAirwayOnVolume::CDrawAirwayOnVolume(fradRotationZ = %f, fmmVoxelSize = %f)",
                     static_cast<double>(fradRotationZ), static_cast<double>(fmmVoxelSize));
}

// Maps an area to one of iLevelCountMarked consecutive levels, each dmm2MarkStep wide, starting at
// dmm2MarkMin. An area of dmm2MarkMin plus 2.5 steps gives the first level + 2; areas below the
// minimum take the first level and very large ones the last.
int CDrawAirwayOnVolume::LevelOfArea(float fmm2Area) const {
  const int first = m_iFirstLevel;
  const int last = m_iFirstLevel + iLevelCountMarked - 1;
  const float q = std::floor((fmm2Area - dmm2MarkMin) / dmm2MarkStep) + static_cast<float>(first);
  // Huge quotients saturate; NaN takes the first level.
  int level = first;
  // 2147483520 is the largest float below 2^31. Converting a float beyond the int range is
  // undefined, so both ends are handled before the cast.
  if (q >= 2147483520.0f)
    level = std::numeric_limits<int>::max();
  else if (q <= -2147483648.0f)
    level = std::numeric_limits<int>::min();
  else if (q == q)
    level = static_cast<int>(q);
  return std::min(std::max(first, level), last);
}

// The box is clipped to the destination only, which is why the source goes through GetSafe: its
// ranges may be smaller.
void AirwayCopyBox(CArray3D<short>& dst, const CVoxelBox& box, const CArray3D<short>& src) {
  const CVoxelBox b = Clip(box, dst);
#pragma omp parallel for schedule(static)
  // Each y belongs to one thread, so no two threads write the same voxel and no lock is needed.
  for (int y = b.iYMin; y <= b.iYMax; ++y)
    for (int x = b.iXMin; x <= b.iXMax; ++x)
      for (int z = b.iZMin; z <= b.iZMax; ++z) dst(x, y, z) = src.GetSafe(x, y, z);
}

// Works on the whole array, not a box, and leaves voxels inside the slabs as they are. With fewer
// than six bounding points it changes nothing.
void AirwayCutOutsideSlabs(const CVector3D<float>& n3, const CVector3D<float>& n2, const CVector3D<float>& n1,
                           short fill, CArray3D<short>& array, const CAirwayMarking& marking) {
  const CVector3D<double> d1(n1), d2(n2), d3(n3);
  // The parameters arrive as n3, n2, n1, but the slab test needs them in the order of the point
  // pairs: n1 goes with points 0 and 1, n2 with 2 and 3, n3 with 4 and 5.
  const CVector3D<double>* normals[3] = {&d1, &d2, &d3};
  const auto& pts = marking.m_vecv3ddvoxBoundingPoints;
#pragma omp parallel for schedule(static)
  for (int y = array.m_iYMin; y <= array.m_iYMax; ++y)
    for (int x = array.m_iXMin; x <= array.m_iXMax; ++x)
      for (int z = array.m_iZMin; z <= array.m_iZMax; ++z)
        if (OutsideSlabs(CVector3D<double>(x, y, z), pts, normals)) array(x, y, z) = fill;
}

void AirwayRotatedResample(CArray3D<float>& dst, int iCentre, int iHalfRange, const CSlabRecord& record,
                           const CArray3D<short>& src, const CAirwayMarking& marking) {
  // Built once and only read by the threads, so they can share it.
  const CMarkingWalk walk(marking);
#pragma omp parallel for schedule(static)
  // The destination is indexed by marking coordinates, the source by the voxel that those
  // coordinates turn to. A centre of 10 with a half range of 2 fills layers 8 to 12. Threads split
  // the second index, so their writes do not meet.
  for (int i = record.iOuterMin; i <= record.iOuterMax; ++i)
    for (int k = iCentre - iHalfRange; k <= iCentre + iHalfRange; ++k)
      for (int l = record.iInnerMin; l <= record.iInnerMax; ++l) {
        int x, y, z;
        walk.Index(k, i, l, x, y, z);
        dst.SetSafe(k, i, l, static_cast<float>(src.GetSafe(x, y, z)));
      }
}

// Marks voxels strictly below the threshold with 1. Other voxels keep their old value, so the
// caller must clear the destination first if it wants a plain 0/1 mask.
void AirwayThreshold(CArray3D<unsigned short>& dst, float fThreshold, const CArray3D<short>& src,
                     const CVoxelBox& box) {
  const CVoxelBox b = Clip(box, dst);
#pragma omp parallel for schedule(static)
  for (int y = b.iYMin; y <= b.iYMax; ++y)
    for (int x = b.iXMin; x <= b.iXMax; ++x)
      for (int z = b.iZMin; z <= b.iZMax; ++z)
        if (fThreshold > static_cast<float>(src.GetSafe(x, y, z))) dst(x, y, z) = 1;
}

// The label counterpart of AirwayCopyBox, with the same clipping and range-checked reads.
void AirwayCopyLabels(CArray3D<unsigned short>& dst, const CArray3D<unsigned short>& src, const CVoxelBox& box) {
  const CVoxelBox b = Clip(box, dst);
#pragma omp parallel for schedule(static)
  for (int y = b.iYMin; y <= b.iYMax; ++y)
    for (int x = b.iXMin; x <= b.iXMax; ++x)
      for (int z = b.iZMin; z <= b.iZMax; ++z) dst(x, y, z) = src.GetSafe(x, y, z);
}

// Adds to the counts already in the vector, so the caller sizes and zeroes it first. Its size sets
// the range of labels counted: with 10 entries, label 10 and above are ignored. Label 0 is counted
// too.
void AirwayCountLabels(std::vector<int>& counts, const CVoxelBox& box, const CArray3D<unsigned short>& labels) {
  const CVoxelBox b = Clip(box, labels);
  const std::size_t n = counts.size();
#pragma omp parallel
  {
    // Each thread fills its own histogram, which avoids a lock per voxel; the critical section is
    // entered once per thread. No wait is needed after the loop, because a thread adds only its
    // own finished counts.
    std::vector<int> mine(n, 0);
#pragma omp for schedule(static) nowait
    for (int y = b.iYMin; y <= b.iYMax; ++y)
      for (int x = b.iXMin; x <= b.iXMax; ++x)
        for (int z = b.iZMin; z <= b.iZMax; ++z) {
          const std::size_t label = labels(x, y, z);
          if (label < n) ++mine[label];
        }
#pragma omp critical(airway_count_labels)
    for (std::size_t i = 0; i < n; ++i) counts[i] += mine[i];
  }
}

// Expects counts as AirwayCountLabels gives them, indexed by label. With counts {900, 12, 3} and a
// minimum of 10, label 2 becomes 0 and label 1 stays.
void AirwayDropSmallLabels(int iMinimumCount, const std::vector<int>& counts, const CVoxelBox& box,
                           CArray3D<unsigned short>& labels) {
  const CVoxelBox b = Clip(box, labels);
#pragma omp parallel for schedule(static)
  for (int y = b.iYMin; y <= b.iYMax; ++y)
    for (int x = b.iXMin; x <= b.iXMax; ++x)
      for (int z = b.iZMin; z <= b.iZMax; ++z) {
        unsigned short& v = labels(x, y, z);
        // A label beyond the end of the vector counts as 0 voxels, so any positive minimum removes
        // it.
        const int count = v < counts.size() ? counts[v] : 0;
        if (count < iMinimumCount) v = 0;
      }
}

namespace {

// Gathers the labels met between two distances along the marking's right vector. The field is read
// without a range check, so inBox must accept only indices that lie inside it.
template <class InBox>
void CollectLabels(float fFirst, float fLast, std::set<unsigned short>& labels, const CArray3D<unsigned short>& field,
                   const CSlabRecord& record, const CAirwayMarking& marking, InBox inBox) {
  // An infinite or NaN limit would give no meaningful range of steps, so nothing is collected.
  if (!std::isfinite(fFirst) || !std::isfinite(fLast)) return;
  const CMarkingWalk walk(marking);
  const int d0 = Trunc(fFirst);
  // The cap at one below the largest int lets the loop's final increment happen without overflow.
  // For limits 2.3 and 5.8 the steps are 2, 3, 4 and 5: the first limit is truncated and the last
  // one rounded down.
  const int d1 = fLast >= 2147483520.0f ? std::numeric_limits<int>::max() - 1 : Trunc(std::floor(fLast));
#pragma omp parallel
  {
    // A std::set cannot take inserts from several threads at once, so each thread collects its own
    // and merges it at the end.
    std::set<unsigned short> mine;
#pragma omp for schedule(static) nowait
    for (int i = record.iOuterMin; i <= record.iOuterMax; ++i)
      for (int d = d0; d <= d1 && static_cast<float>(d) <= fLast; ++d)
        for (int j = record.iInnerMin; j <= record.iInnerMax; ++j) {
          int x, y, z;
          walk.Index(d, i, j, x, y, z);
          if (!inBox(x, y, z)) continue;
          const unsigned short label = field(x, y, z);
          // Label 0 is background and is left out of the result.
          if (label != 0) mine.insert(label);
        }
#pragma omp critical(airway_collect_labels)
    labels.insert(mine.begin(), mine.end());
  }
}

}  // namespace

void AirwayCollectLabelsInSlab(float fFirst, float fLast, std::set<unsigned short>& labels, const CVoxelBox& box,
                               const CArray3D<unsigned short>& field, const CSlabRecord& record,
                               const CAirwayMarking& marking) {
  // Clipping to the field makes the box test enough to permit the unchecked read in CollectLabels.
  const CVoxelBox b = Clip(box, field);
  CollectLabels(fFirst, fLast, labels, field, record, marking, [&](int x, int y, int z) { return Inside(b, x, y, z); });
}

// Without a box, the field's own ranges are the only limit.
void AirwayCollectLabelsInSlab(float fFirst, float fLast, std::set<unsigned short>& labels,
                               const CArray3D<unsigned short>& field, const CSlabRecord& record,
                               const CAirwayMarking& marking) {
  CollectLabels(fFirst, fLast, labels, field, record, marking,
                [&](int x, int y, int z) { return field.IsInside(x, y, z); });
}

// Turns labels into a 0/1 mask inside the box: selected labels become 1 and the others 0. The
// original label numbers are lost there, so labels must be counted or collected before this call.
void AirwayKeepSelectedLabels(const std::set<unsigned short>& selected, const CVoxelBox& box,
                              CArray3D<unsigned short>& labels) {
  const CVoxelBox b = Clip(box, labels);
  // A flag per label value instead of a set lookup per voxel.
  std::vector<unsigned char> keep(65536, 0);
  // The table has 65536 entries, one for each unsigned short value, so a label can index it
  // without a check.
  for (const unsigned short s : selected) keep[s] = 1;
#pragma omp parallel for schedule(static)
  for (int y = b.iYMin; y <= b.iYMax; ++y)
    for (int x = b.iXMin; x <= b.iXMax; ++x)
      for (int z = b.iZMin; z <= b.iZMax; ++z) {
        unsigned short& v = labels(x, y, z);
        v = keep[v] ? 1 : 0;
      }
}

// Fills a destination voxel with the weighted mean of the source voxels around q times its index.
// With q = 2 and r = 1, destination x = 5 reads source x from 9 to 11. The kernel is indexed by
// offsets from -r to r.
void AirwayKernelTransfer(const CArray3D<float>& kernel, int r, int q, CArray3D<unsigned char>& dst,
                          const CArray3D<unsigned char>& src, const CVoxelBox& renderingVolume) {
  const CVoxelBox b = Clip(renderingVolume, dst);
#pragma omp parallel for schedule(static)
  for (int y = b.iYMin; y <= b.iYMax; ++y)
    for (int x = b.iXMin; x <= b.iXMax; ++x)
      for (int z = b.iZMin; z <= b.iZMax; ++z) {
        double sum = 0.0, total = 0.0;
        for (int dy = -r; dy <= r; ++dy)
          for (int dx = -r; dx <= r; ++dx)
            for (int dz = -r; dz <= r; ++dz) {
              // Computed in 64 bits so that q * x cannot overflow before the range check below.
              const long long sx = static_cast<long long>(q) * x + dx, sy = static_cast<long long>(q) * y + dy,
                              sz = static_cast<long long>(q) * z + dz;
              if (sx < src.m_iXMin || sx > src.m_iXMax || sy < src.m_iYMin || sy > src.m_iYMax ||
                  sz < src.m_iZMin || sz > src.m_iZMax)
                continue;
              const unsigned char value = src(static_cast<int>(sx), static_cast<int>(sy), static_cast<int>(sz));
              // Empty source voxels enter neither sum, so they do not darken the mean at an edge.
              // Values 100 and 200 with weights 0.5 and 0.25 next to a zero give 100 / 0.75,
              // stored as 133.
              if (value == 0) continue;
              const double w = kernel.GetSafe(dx, dy, dz);
              sum += value * w;
              total += w;
            }
        // Without any weight the destination keeps what it had.
        if (total > 0) dst(x, y, z) = static_cast<unsigned char>(arraydetail::TruncToInt32(sum / total));
      }
}

// Picks one source voxel per destination voxel by scaling the index. With a ratio of 0.5, index 1
// goes to 0, and both 3 and 5 go to 2 under the default rounding mode. Outside and zero source
// voxels leave the destination unchanged.
void AirwayNearestTransfer(float fRatio, CArray3D<unsigned char>& dst, const CArray3D<unsigned char>& src,
                           const CVoxelBox& renderingVolume) {
  const CVoxelBox b = Clip(renderingVolume, dst);
  // Half-way indices go to the even neighbour.
  auto nearest = [&](int i) { return arraydetail::TruncToInt32(std::nearbyint(static_cast<float>(i) * fRatio)); };
#pragma omp parallel for schedule(static)
  for (int y = b.iYMin; y <= b.iYMax; ++y)
    for (int x = b.iXMin; x <= b.iXMax; ++x)
      for (int z = b.iZMin; z <= b.iZMax; ++z) {
        const int sx = nearest(x), sy = nearest(y), sz = nearest(z);
        if (!src.IsInside(sx, sy, sz)) continue;
        const unsigned char value = src(sx, sy, sz);
        if (value != 0) dst(x, y, z) = value;
      }
}

// Section d lies at (fStart - d) along a, so sections run backwards from fStart. The caller sizes
// m_vecCSDigests beforehand, since its length sets the number of sections. The second mask and the
// TIFF may be null; the second mask affects only the TIFF pages, not the digests.
void AirwayMeasureSections(CAirwayShape& shape, const CArray3D<short>& mask, const CArray3D<short>* pSecondMask,
                           float fStart, const CVector3D<float>& a, const CVector3D<float>& u,
                           const CVector3D<float>& v, CAirwayTiff* pTiff) {
  const int count = static_cast<int>(shape.m_vecCSDigests.size());
  const int w = mask.XLen(), h = mask.YLen();
  // Centres the pixel range on 0: a width of 5 gives -2..2 and a width of 4 gives -2..1.
  const int c0 = -(w / 2), c1 = w - 1 - (w / 2);
  const int r0 = -(h / 2), r1 = h - 1 - (h / 2);
  const double s = shape.m_fmmVoxelSize;
  const float pixelArea = shape.m_fmmVoxelSize * shape.m_fmmVoxelSize;
  const CFixedRotation<double> turn(static_cast<double>(shape.m_fradRotationZ), shape.m_v3ddZAxis);
  const bool tiff = pTiff != nullptr;

  // One section into its digest and, with a TIFF, its page.
  auto measure = [&](int d, CArray2D<float>& plane, CArray2D<float>& second, CArray2D<short>& page) {
    // Only thread 0 reports, so the callback is not entered by several threads at once.
    if (omp_get_thread_num() == 0) Progress(shape.m_pCallBack, static_cast<double>(d) * 100.0 / count);
    const CVector3D<float> o = a * (fStart - static_cast<float>(d));
    SamplePlane(mask, o, u, v, plane);
    if (pSecondMask) SamplePlane(*pSecondMask, o, u, v, second);
    // The bounds start reversed, minimum at the high end and maximum at the low end, so the first
    // covered pixel sets both. A section with no covered pixel keeps them reversed.
    float uMin = static_cast<float>(c1), uMax = static_cast<float>(c0);
    float vMin = static_cast<float>(r1), vMax = static_cast<float>(r0);
    double sum = 0.0;
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        float& cell = plane(c, r);
        if (cell > 0.0f) {
          // Any positive interpolated value makes the pixel covered, and setting it to 1 lets the
          // sum below count pixels.
          cell = 1.0f;
          const float pu = static_cast<float>(c) * u.x + static_cast<float>(r) * u.y;
          const float pv = static_cast<float>(c) * v.x + static_cast<float>(r) * v.y;
          uMin = std::min(uMin, pu), uMax = std::max(uMax, pu);
          vMin = std::min(vMin, pv), vMax = std::max(vMax, pv);
        }
        if (!std::isnan(cell)) sum += cell;
      }
    if (tiff) {
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          // A covered pixel contributes 1000 and the second mask its truncated sample, so a sample
          // of 37 is stored as 1037. The indices are shifted because pages start at 0.
          int value = static_cast<short>(plane(c, r)) * 1000;
          if (pSecondMask) value += static_cast<short>(second(c, r));
          page(c - c0, r - r0) = static_cast<short>(value);
        }
    }
    CSDigest& digest = shape.m_vecCSDigests[static_cast<std::size_t>(d)];
    // Turned into the rotated frame and scaled to millimetres, the form that AirwayPaintByArea
    // compares voxels with.
    digest.v3ddmmPos = turn(CVector3D<double>(o)) * s;
    digest.v3ddNormal = shape.m_v3ddUp;
    const long long covered = static_cast<long long>(sum);
    // With a voxel size of 0.5 a pixel covers 0.25 square millimetres, so 200 covered pixels give
    // 50.
    digest.fmm2Area = static_cast<float>(static_cast<double>(covered) * static_cast<double>(pixelArea));
    const CVector3D<double> pMin = turn(CVector3D<double>(uMin * s, vMin * s, 0.0));
    const CVector3D<double> pMax = turn(CVector3D<double>(uMax * s, vMax * s, 0.0));
    digest.fmmBBUMin = static_cast<float>(pMin.x);
    digest.fmmBBUMax = static_cast<float>(pMax.x);
    digest.fmmBBVMin = static_cast<float>(pMin.y);
    digest.fmmBBVMax = static_cast<float>(pMax.y);
  };

#pragma omp parallel
  {
    // The images belong to a thread and are reused for its sections, which works because
    // SamplePlane overwrites each cell. Without a TIFF the page shrinks to a single unused cell.
    CArray2D<float> plane(c0, c1, r0, r1), second(c0, c1, r0, r1);
    CArray2D<short> page(0, tiff ? w - 1 : 0, 0, tiff ? h - 1 : 0);
    if (tiff) {
      // Pages go to the file in section order, whichever thread finishes first.
#pragma omp for ordered schedule(static, 1)
      for (int d = 0; d < count; ++d) {
        // Measuring runs in parallel; only the block below waits for its turn. Handing out
        // sections one at a time keeps neighbouring sections on different threads, so that wait
        // stays short.
        measure(d, plane, second, page);
#pragma omp ordered
        {
          // The bounds are set before the copy so that the TIFF's buffer matches the page. The
          // TIFF object is shared, and only the ordered block touches it.
          pTiff->SetBounds(0, w - 1, 0, h - 1);
          std::copy_n(page.m_ptData, page.m_llCount, pTiff->m_ptData);
          pTiff->AppendFrame();
        }
      }
    } else {
#pragma omp for schedule(static, 1)
      for (int d = 0; d < count; ++d) measure(d, plane, second, page);
    }
  }
}

// Replaces each non-zero voxel by the level of the section it belongs to, and clears voxels
// outside the slabs. The digests must be in the same rotated millimetre frame as
// AirwayMeasureSections writes them.
void AirwayPaintByArea(const CDrawAirwayOnVolume& draw, const std::vector<CSDigest>& digests,
                       CArray3D<unsigned char>& volume, const CVector3D<float>& n3, const CVector3D<float>& n2,
                       const CVector3D<float>& n1) {
  const CVector3D<float>* normals[3] = {&n1, &n2, &n3};
  const auto& pts = draw.m_vecv3ddvoxBoundingPoints;
  const float s = draw.m_fmmVoxelSize;
  const float half = s * 0.5f;
  const CFixedRotation<float> turn(draw.m_fradRotationZ, CVector3D<float>(draw.m_v3ddZAxis));
  const int yMin = volume.m_iYMin, yLen = volume.YLen();
#pragma omp parallel for schedule(static, 1)
  for (int y = yMin; y <= volume.m_iYMax; ++y) {
    if (omp_get_thread_num() == 0) Progress(draw.m_pCallBack, static_cast<double>(y - yMin) * 100.0 / yLen);
    for (int x = volume.m_iXMin; x <= volume.m_iXMax; ++x)
      for (int z = volume.m_iZMin; z <= volume.m_iZMax; ++z) {
        unsigned char& voxel = volume(x, y, z);
        if (voxel == 0) continue;
        const CVector3D<float> p(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
        if (OutsideSlabs(p, pts, normals)) {
          voxel = 0;
          continue;
        }
        // Scaling comes first and the turn second; a rotation gives the same point in either
        // order, so this agrees with the digest positions.
        const CVector3D<float> mm = turn(p * s);
        const CSDigest* found = nullptr;
        const CSDigest* fallback = nullptr;
        float best = 999.0f;
        for (const CSDigest& digest : digests) {
          // Sections without area have no level to give and are passed over.
          if (!(digest.fmm2Area > 0.0f)) continue;
          const CVector3D<float> diff = mm - CVector3D<float>(digest.v3ddmmPos);
          const float distance = static_cast<float>(CVector3D<double>(diff).Dot(digest.v3ddNormal));
          // The interval is half open, so for sections one voxel apart a voxel exactly midway
          // matches only one of them. With a voxel size of 0.5 it runs from -0.25 up to, but not
          // including, 0.25. The first match in list order wins.
          if (-half <= distance && distance < half) {
            found = &digest;
            break;
          }
          if (distance <= best) {
            best = distance;
            fallback = &digest;
          }
        }
        if (!found) {
          found = fallback;
          CSmartLog_ log(0);
          log.Printf(CSmartLog_::kMessagesOn, "");
          log.LogFormatLineW(L"58Dr| Warning: Unexpected voxel. (%+d, %+d, %+d)", x, y, z);
        }
        // If the digest list is empty or holds no section with area, there is nothing to take a
        // level from and the voxel becomes 0.
        voxel = found ? static_cast<unsigned char>(draw.LevelOfArea(found->fmm2Area)) : 0;
      }
  }
}
