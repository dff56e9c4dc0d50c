/*
 * Segments the airway inside a box turned freely within a volume, and replaces the volume with a
 * mask of it. SetAttitude stores the box axes and SetBoundingPlanes uses them to place the box
 * among the voxels, so they have to run in that order before Apply. Apply smooths a working copy,
 * blanks what lies outside the box, averages two histogram thresholds taken from a slab around the
 * middle, labels the dark regions and keeps those that occur in the middle but not near the sides.
 * The helpers in the unnamed namespace serve these steps, and the voxel loops are called from
 * AirwayLoops.h.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "foundation/Registry/Registry.h"
#include "foundation/SmartLog.h"
#include "rendering/render/AirwayLoops.h"
#include "rendering/render/AirwayRecords.h"
#include "rendering/render/GaussianFilter3D.h"
#include "rendering/render/Labeling3D.h"
#include "rendering/render/OtsuThreshold.h"

namespace {

std::string AwmText(const CVector3D<double>& v) { return v.ToText(", ", "%+.3f"); }

void AwmProgress(CCallBack* p, double percent) {
  if (p) p->Progress(percent);
}

// Turns a copy, because RotateAbout changes the vector it is called on. The axis is narrowed to
// float, so the result has single precision even where the marking's axes are double.
CVector3D<float> AwmTurn(const CVector3D<float>& v, float angle, const CVector3D<double>& axis) {
  CVector3D<float> r = v;
  r.RotateAbout(angle, CVector3D<float>(axis));
  return r;
}

// The key is opened on each call and nothing is cached, so an edited setting takes effect at the
// next Apply.
DWORD AwmReadDword(const wchar_t* name, DWORD dwDefault) {
  try {
    const CRegistry key(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\AirwayMarking\\Debug", 2);
    return key.ReadDword(name, dwDefault);
  } catch (const std::string&) {
    return dwDefault;  // a value of the wrong type counts as missing
  }
}

// Needs at least one element, since the first one seeds both results. Callers have to rule out an
// empty array beforehand.
void AwmMinMax(const CArray3D<float>& a, float& lo, float& hi) {
  lo = a.m_ptData[0];
  hi = a.m_ptData[0];
  for (long long i = 1; i < a.m_llCount; ++i) {
    lo = std::min(lo, a.m_ptData[i]);
    hi = std::max(hi, a.m_ptData[i]);
  }
}

// Centre of the fullest of n bins between the smallest and the largest value (the largest left
// out, as the threshold histograms do): the tissue around the airway.
float AwmMode(const CArray3D<float>& a, int n) {
  float m = 0.0f, M = 0.0f;
  AwmMinMax(a, m, M);
  const float w = (M - m) / static_cast<float>(n);
  // Flat data has no bin width. Returning its single value here avoids the division by zero below.
  if (!(w > 0.0f)) return m;
  std::vector<long long> h(static_cast<std::size_t>(n), 0);
  for (long long i = 0; i < a.m_llCount; ++i) {
    const float v = a.m_ptData[i];
    // Rounding can push a value just below M to index n, so the index is capped at the last bin.
    if (v >= m && v < M) ++h[static_cast<std::size_t>(std::min(static_cast<int>((v - m) / w), n - 1))];
  }
  // On a tie max_element gives the first, darkest bin. With m = 0, w = 10 and bin 5 the fullest,
  // the result is (5 + 0.5) * 10 = 55.
  const auto k = std::max_element(h.begin(), h.end()) - h.begin();
  return m + (static_cast<float>(k) + 0.5f) * w;
}

// With bone in the box a threshold can fall between the tissue and the bone, and the mean of the
// two then takes the tissue as air. When the fullest bin (the tissue; air, the darkest value, would
// sit at the bottom of the range) lies below a threshold, that one is taken again with the values
// above the tissue's peak counted as the peak, which the histograms leave out.
template <class Marking>
void AwmThresholdsBelowBone(Marking& marking, const CArray3D<float>& slab, float& tMinErr, float& tOtsu) {
  float m = 0.0f, M = 0.0f;
  AwmMinMax(slab, m, M);
  const float mode = AwmMode(slab, 128);
  // A peak in the lowest tenth of the range is taken for air, and capping the values there would
  // destroy the contrast. For a range of -1000 to 1500 that means a peak below -750. If both
  // thresholds already lie below the peak there is nothing to correct.
  if (mode < m + 0.1f * (M - m) || (tMinErr < mode && tOtsu < mode)) return;
  CArray3D<float> below;
  below.SetBounds(slab.m_iXMin, slab.m_iXMax, slab.m_iYMin, slab.m_iYMax, slab.m_iZMin, slab.m_iZMax);
  for (long long i = 0; i < slab.m_llCount; ++i) below.m_ptData[i] = std::min(slab.m_ptData[i], mode);
  float a = -10.0f, b = -10.0f;
  // If the capped values give no usable split, both thresholds stay as they came in.
  if (!marking.GetThreshold_MinimumError(128, below, a)) return;
  marking.GetThreshold_Otsu(128, below, b);
  // Each threshold is judged by itself. With the peak at 40, a minimum-error value of -400 is kept
  // while an Otsu value of 300 is replaced by b.
  if (tMinErr >= mode) tMinErr = a;
  if (tOtsu >= mode) tOtsu = b;
}

}  // namespace

// Only stores and logs the vectors. The bounding points and the enclosing cuboid are not
// recomputed, so SetBoundingPlanes has to be called again after a change of axes. The axes are not
// normalised here; millimetre distances along them hold only if they have unit length.
bool CAirwayMarking::SetAttitude(const CVector3D<double>& v3ddvoxPoi, const CVector3D<double>& v3ddRight,
                                 const CVector3D<double>& v3ddFore, const CVector3D<double>& v3ddUp) {
  m_v3ddvoxPoi = v3ddvoxPoi;
  m_v3ddRight = v3ddRight;
  m_v3ddFore = v3ddFore;
  m_v3ddUp = v3ddUp;
  CSmartLog_ log(0, L"1wAL| CAirwayMarking::SetAttitude()");
  log.PrintfToWide("aL40| v3ddvoxPoi = %s", AwmText(m_v3ddvoxPoi).c_str());
  log.PrintfToWide("dsoL| v3ddRight  = %s", AwmText(m_v3ddRight).c_str());
  log.PrintfToWide("qo41| v3ddFore   = %s", AwmText(m_v3ddFore).c_str());
  log.PrintfToWide("KquY| v3ddUp     = %s", AwmText(m_v3ddUp).c_str());
  return true;
}

// Takes six points in millimetres, given as coordinates along right, fore and up: two limits along
// right, then two along fore, then two along up. The axes, the rotation and a non-zero voxel size
// must be set beforehand.
bool CAirwayMarking::SetBoundingPlanes(const std::vector<CVector3D<double>>& points) {
  CSmartLog_ log(0, L"rerl| CAirwayMarking::SetBoundingPlanes()");
  for (std::size_t i = 0; i < points.size(); ++i)
    log.PrintfToWide("1Zxb| CUBOID: BoundingPoint[%d] = %s [mm]", static_cast<int>(i),
                     points[i].ToText(",", "%+.3f").c_str());
  // Checked after the logging, so a refused list still shows in the log, and before any member is
  // changed, so the previous box survives.
  if (points.size() != 6) return false;
  m_vecv3ddmmBoundingPoints = points;
  const double s = m_fmmVoxelSize;
  m_vecv3ddvoxBoundingPoints.assign(6, CVector3D<double>());
  for (std::size_t i = 0; i < 6; ++i) {
    const CVector3D<double>& p = points[i];
    // The box coordinates become a vector in the volume's frame, which is turned by the negative
    // rotation and then scaled to voxels. With right = (1, 0, 0), no rotation and 0.5 mm voxels,
    // the point (30, 0, 0) mm becomes (60, 0, 0).
    CVector3D<double> m = m_v3ddRight * p.x + m_v3ddFore * p.y + m_v3ddUp * p.z;
    m.RotateAbout(-static_cast<double>(m_fradRotationZ), m_v3ddZAxis);
    m_vecv3ddvoxBoundingPoints[i] = CVector3D<double>(m.x / s, m.y / s, m.z / s);
  }
  const float fs = m_fmmVoxelSize;
  // Only the coordinate along each pair's own axis counts for the cuboid; the other two
  // coordinates of a point are ignored here.
  const float ax[2] = {static_cast<float>(points[0].x) / fs, static_cast<float>(points[1].x) / fs};
  const float ay[2] = {static_cast<float>(points[2].y) / fs, static_cast<float>(points[3].y) / fs};
  const float az[2] = {static_cast<float>(points[4].z) / fs, static_cast<float>(points[5].z) / fs};
  const CVector3D<float> r(m_v3ddRight), f(m_v3ddFore), u(m_v3ddUp);
  // The three bits of corner choose the lower or upper limit per axis. Corner 5, binary 101, takes
  // the upper right limit, the lower fore limit and the upper up limit.
  for (int corner = 0; corner < 8; ++corner) {
    const CVector3D<float> c =
        AwmTurn(r * ax[corner & 1] + f * ay[(corner >> 1) & 1] + u * az[(corner >> 2) & 1], -m_fradRotationZ,
                m_v3ddZAxis);
    // The first corner overwrites the extremes of an earlier box, which would otherwise stay in
    // the result.
    if (corner == 0) {
      m_v3dfCircumscribedCuboidOfBoundingBoxMin = c;
      m_v3dfCircumscribedCuboidOfBoundingBoxMax = c;
    }
    auto& lo = m_v3dfCircumscribedCuboidOfBoundingBoxMin;
    auto& hi = m_v3dfCircumscribedCuboidOfBoundingBoxMax;
    lo = CVector3D<float>(std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z));
    hi = CVector3D<float>(std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z));
  }
  return true;
}

// The volume is only read until the Assign near the end, so each return of false leaves it as it
// was. On success its former values are gone and the airway voxels hold 1.
bool CAirwayMarking::Apply(CArray3D<short>& volume) {
  CSmartLog_ log(0, L"fBpW| Apply()");
  const CVector3D<float>& cmin = m_v3dfCircumscribedCuboidOfBoundingBoxMin;
  const CVector3D<float>& cmax = m_v3dfCircumscribedCuboidOfBoundingBoxMax;
  // Rounds outwards, so voxels the cuboid only partly covers are included, then clamps to the
  // volume. An upper corner at 99.1 gives 100 if the volume reaches that far.
  auto lower = [](float c, int bound) { return static_cast<int>(std::max(std::floor(c), static_cast<float>(bound))); };
  auto upper = [](float c, int bound) { return static_cast<int>(std::min(std::ceil(c), static_cast<float>(bound))); };
  const CVoxelBox roi{lower(cmin.x, volume.m_iXMin), upper(cmax.x, volume.m_iXMax),
                      lower(cmin.y, volume.m_iYMin), upper(cmax.y, volume.m_iYMax),
                      lower(cmin.z, volume.m_iZMin), upper(cmax.z, volume.m_iZMax)};
  log.PrintfToWide("57zp| iRoiXMin = %d", roi.iXMin);
  log.PrintfToWide("Yl3V| iRoiXMax = %d", roi.iXMax);
  log.PrintfToWide("QeS6| iRoiYMin = %d", roi.iYMin);
  log.PrintfToWide("m0pA| iRoiYMax = %d", roi.iYMax);
  log.PrintfToWide("Wc2R| iRoiZMin = %d", roi.iZMin);
  log.PrintfToWide("0GAd| iRoiZMax = %d", roi.iZMax);
  log.PrintfToWide("bqQz| m_fradRotationZ = %f", static_cast<double>(m_fradRotationZ));
  log.PrintfToWide("shWS| m_fmmVoxelSize = %f", static_cast<double>(m_fmmVoxelSize));
  log.PrintfToWide("xe2l| m_v3ddZAxis = %s", AwmText(m_v3ddZAxis).c_str());
  log.PrintfToWide("Pz7q| m_v3ddvoxPoi = %s", AwmText(m_v3ddvoxPoi).c_str());
  log.PrintfToWide("k3Rt| m_v3ddRight = %s", AwmText(m_v3ddRight).c_str());
  log.PrintfToWide("c8Wn| m_v3ddFore  = %s", AwmText(m_v3ddFore).c_str());
  log.PrintfToWide("uJtc| m_v3ddUp    = %s", AwmText(m_v3ddUp).c_str());
  log.PrintfToWide("WQfG| m_v3dfCircumscribedCuboidOfBoundingBoxMin  = %s", cmin.ToText(", ", "%+.4f").c_str());
  log.PrintfToWide("gXIl| m_v3dfCircumscribedCuboidOfBoundingBoxMax  = %s", cmax.ToText(", ", "%+.4f").c_str());
  log.PrintfToWide("GbfN| iXMin = %+d", volume.m_iXMin);
  log.PrintfToWide("r4Ds| iXMax = %+d", volume.m_iXMax);
  log.PrintfToWide("Hn1e| iYMin = %+d", volume.m_iYMin);
  log.PrintfToWide("o9Lk| iYMax = %+d", volume.m_iYMax);
  log.PrintfToWide("Tg5b| iZMin = %+d", volume.m_iZMin);
  log.PrintfToWide("NJIU| iZMax = %+d", volume.m_iZMax);
  // A box that misses the volume leaves nothing to segment.
  if (roi.iXMin > roi.iXMax || roi.iYMin > roi.iYMax || roi.iZMin > roi.iZMax) {
    log.PrintfToWide("SiEQ| Faild Thresholding.");
    return false;
  }

  // Working copy: the ROI with a 5-voxel margin, inside the volume.
  const CVoxelBox work{std::max(roi.iXMin - 5, volume.m_iXMin), std::min(roi.iXMax + 5, volume.m_iXMax),
                       std::max(roi.iYMin - 5, volume.m_iYMin), std::min(roi.iYMax + 5, volume.m_iYMax),
                       std::max(roi.iZMin - 5, volume.m_iZMin), std::min(roi.iZMax + 5, volume.m_iZMax)};
  // Smoothing and cutting work on this copy. The margin equals the default filter radius, so the
  // filter finds real neighbours at the edge of the region wherever the volume extends that far.
  CArray3D<short> copy;
  copy.SetBounds(work.iXMin, work.iXMax, work.iYMin, work.iYMax, work.iZMin, work.iZMax);
  AirwayCopyBox(copy, work, volume);
  AwmProgress(m_pCallBack, 10);

  CGaussianFilter3D<short, 1> gauss;
  gauss.m_iRadius = static_cast<int>(AwmReadDword(L"iRadius", 5));
  // The setting is cut to 16 bits and read as signed, so a stored 65535 arrives as -1.
  gauss.m_fSigmaLoc = static_cast<float>(static_cast<std::int16_t>(AwmReadDword(L"iSigma", 3)));
  int iThreads = 0;
  gauss.Apply(copy, iThreads);  // a refused radius leaves the copy unsmoothed
  AwmProgress(m_pCallBack, 20);

  // Taken after smoothing, so that it is the brightest value the copy really holds. As the fill
  // outside the box it lands at the top of the slab's range, which the histograms leave out, and
  // it does not pass as dark.
  short maxValue = copy.m_ptData[0];
  for (long long i = 1; i < copy.m_llCount; ++i) maxValue = std::max(maxValue, copy.m_ptData[i]);
  // These are turned exactly as the bounding points were in SetBoundingPlanes; otherwise the
  // normals would not match the planes they belong to.
  const CVector3D<float> right = AwmTurn(CVector3D<float>(m_v3ddRight), -m_fradRotationZ, m_v3ddZAxis);
  const CVector3D<float> fore = AwmTurn(CVector3D<float>(m_v3ddFore), -m_fradRotationZ, m_v3ddZAxis);
  const CVector3D<float> up = AwmTurn(CVector3D<float>(m_v3ddUp), -m_fradRotationZ, m_v3ddZAxis);
  // The normals go in reverse order, up first and right last, because the function pairs its third
  // normal with the first two bounding points.
  AirwayCutOutsideSlabs(up, fore, right, maxValue, copy, *this);
  AwmProgress(m_pCallBack, 30);

  const double s = m_fmmVoxelSize;
  const auto& P = m_vecv3ddmmBoundingPoints;
  // Limits in voxels along the box's own axes, rounded inwards so that samples stay inside the
  // box. With 0.5 mm voxels, -30.2 to 30.2 mm is -60.4 to 60.4 voxels and becomes -60 to 60.
  const int aiSlab[6] = {static_cast<int>(std::ceil(P[0].x / s)), static_cast<int>(std::floor(P[1].x / s)),
                         static_cast<int>(std::ceil(P[2].y / s)), static_cast<int>(std::floor(P[3].y / s)),
                         static_cast<int>(std::ceil(P[4].z / s)), static_cast<int>(std::floor(P[5].z / s))};
  // Half the slab's thickness, 12.5 mm, in voxels. At 0.5 mm this is 25, so the slab has 51 layers
  // around the middle xc.
  const int hw = static_cast<int>(12.5f / m_fmmVoxelSize);
  const int xc = aiSlab[0] + (aiSlab[1] - aiSlab[0]) / 2;
  float tMinErr = -10.0f, tOtsu = -10.0f;
  bool bThreshold = false;
  // Inward rounding can cross the limits of a very thin box: 0.2 to 0.8 voxels gives 1 to 0. The
  // slab is then skipped and the call ends as a failed thresholding.
  if (aiSlab[2] <= aiSlab[3] && aiSlab[4] <= aiSlab[5] && hw >= 0) {
    CArray3D<float> slab;
    slab.SetBounds(xc - hw, xc + hw, aiSlab[2], aiSlab[3], aiSlab[4], aiSlab[5]);
    // Samples beyond the working copy count as outside the box: the histogram leaves them out.
    copy.m_tDefault = maxValue;
    AirwayRotatedResample(slab, xc, hw, CSlabRecord{aiSlab[2], aiSlab[3], aiSlab[4], aiSlab[5]}, copy, *this);
    copy.m_tDefault = 0;
    AwmProgress(m_pCallBack, 40);
    // Success rests on this search alone, since the Otsu function reports no result. Both must run
    // before AwmThresholdsBelowBone, which compares them with the tissue peak.
    bThreshold = GetThreshold_MinimumError(128, slab, tMinErr);
    GetThreshold_Otsu(128, slab, tOtsu);
    AwmThresholdsBelowBone(*this, slab, tMinErr, tOtsu);
  }
  if (!bThreshold) {
    log.PrintfToWide("SiEQ| Faild Thresholding.");
    return false;
  }
  const float t = (tMinErr + tOtsu) * 0.5f;
  log.PrintfToWide(
      "1yl4| MinErr_fThreshold = %.2f [voxel value], Otsu_fThreshold = %.2f [voxel value], fThreshold = %.2f "
      "[voxel value]...(MinErro + Otsu)/2 ",
      static_cast<double>(tMinErr), static_cast<double>(tOtsu), static_cast<double>(t));
  AwmProgress(m_pCallBack, 50);

  // Covers the region without the margin, which was only needed for smoothing.
  CArray3D<unsigned short> field;
  field.SetBounds(roi.iXMin, roi.iXMax, roi.iYMin, roi.iYMax, roi.iZMin, roi.iZMax);
  AirwayThreshold(field, t, copy, roi);
  CLabeling3D<unsigned short> labeling(&field, 65535);
  labeling.pa3dtuiField = &field;
  log.PrintfToWide("3eFf| CLabeling3D::Do()");
  const unsigned n = labeling.Do(&field);
  AwmProgress(m_pCallBack, 60);
  // Runs before the selection, so that small specks count neither as side air nor as airway.
  RemoveSmallLabels(field, static_cast<int>(n), 10.0);
  AwmProgress(m_pCallBack, 70);
  if (!GetAirwayLabeledVolume(field, aiSlab, xc, m_fmmVoxelSize)) {
    log.PrintfToWide("ZIC3| Faild in getting Airway volume.");
    return false;
  }
  AwmProgress(m_pCallBack, 80);

  // Spans the whole volume because Assign hands it over in full; the labels fill only the region
  // of the box.
  CArray3D<unsigned short> out;
  out.SetBounds(volume.m_iXMin, volume.m_iXMax, volume.m_iYMin, volume.m_iYMax, volume.m_iZMin, volume.m_iZMax);
  AirwayCopyLabels(out, field, roi);
  AwmProgress(m_pCallBack, 90);
  volume.Assign(out);
  AwmProgress(m_pCallBack, 95);
  return true;
}

// Tries each split of an n-bin histogram into a dark and a bright class, and takes the one that
// two normal distributions fit with the least expected error. Returns false with threshold
// unchanged if n is below 2, there are no values, or no split separates the classes well enough.
bool CAirwayMarking::GetThreshold_MinimumError(int n, const CArray3D<float>& values, float& threshold) {
  CSmartLog_ log(0, L"8a1s| GetThreshold_MinimumError()");
  if (n < 2 || values.m_llCount <= 0) return false;
  float m = 0.0f, M = 0.0f;
  AwmMinMax(values, m, M);
  const float w = (M - m) / static_cast<float>(n);
  std::vector<long long> h(static_cast<std::size_t>(n), 0);
  // Flat data leaves the histogram empty. Each split then has an empty class and the function
  // returns false.
  if (w > 0.0f) {
    for (long long i = 0; i < values.m_llCount; ++i) {
      const float v = values.m_ptData[i];
      // Drops the largest value, which in Apply is the fill from outside the box and would
      // otherwise form a false bright class.
      if (!(v >= m && v < M)) continue;
      const int k = std::min(static_cast<int>((v - m) / w), n - 1);
      ++h[static_cast<std::size_t>(k)];
    }
  }
  std::vector<float> g(static_cast<std::size_t>(n)), g2(static_cast<std::size_t>(n));
  g[0] = m;
  // g holds the lower edges of the bins, not their centres. The half-bin shift is the same for
  // both classes, so it changes neither their variances nor the distance of their means.
  for (int k = 1; k < n; ++k) g[static_cast<std::size_t>(k)] = g[static_cast<std::size_t>(k - 1)] + w;
  for (int k = 0; k < n; ++k) g2[static_cast<std::size_t>(k)] = g[static_cast<std::size_t>(k)] * g[static_cast<std::size_t>(k)];

  bool bFound = false;
  float bestJ = 100000.0f;
  int bestSplit = 0;
  for (int j = 1; j < n; ++j) {
    long long N[2] = {0, 0};
    float S[2] = {0.0f, 0.0f}, Q[2] = {0.0f, 0.0f};
    for (int k = 0; k < n; ++k) {
      const int c = k < j ? 0 : 1;
      const std::size_t kk = static_cast<std::size_t>(k);
      N[c] += h[kk];
      S[c] += static_cast<float>(h[kk]) * g[kk];
      Q[c] += static_cast<float>(h[kk]) * g2[kk];
    }
    // An empty class has no mean, and its share of zero would be a divisor below.
    if (N[0] == 0 || N[1] == 0) continue;
    const float total = static_cast<float>(N[0] + N[1]);
    float mu[2], var[2], P[2];
    for (int c = 0; c < 2; ++c) {
      const float nc = static_cast<float>(N[c]);
      mu[c] = S[c] / nc;
      var[c] = Q[c] / nc - mu[c] * mu[c];
      P[c] = nc / total;
    }
    // A class without spread would put the logarithm of zero into the cost and win on that alone.
    if (var[0] == 0.0f || var[1] == 0.0f) continue;
    const float diff = mu[0] - mu[1];
    const float between = static_cast<float>(N[0]) * static_cast<float>(N[1]) * diff * diff / (total * total);
    const float within = (static_cast<float>(N[0]) * var[0] + static_cast<float>(N[1]) * var[1]) / total;
    // Variance between the classes over variance within them. For two classes of equal size and
    // equal deviation s, the limit of 1.2 asks for means about 2.2 s apart.
    const double separation = static_cast<double>(between) / static_cast<double>(within);
    if (separation < 1.2) continue;
    bFound = true;
    // The cost adds P * ln(deviation / P) over both classes. Equal shares of 0.5 with deviations
    // of 50 give ln(100), about 4.61. On equal costs the strict comparison below keeps the lower
    // split.
    const float J = P[1] * std::log(std::sqrt(var[1]) / P[1]) + P[0] * std::log(std::sqrt(var[0]) / P[0]);
    if (J < bestJ) {
      bestJ = J;
      bestSplit = j;
    }
  }
  if (!bFound) {
    log.PrintfToWide("XkYN| SeparationMetrics is below standard value. (< 1.2)");
    return false;
  }
  // The lower edge of the first bright bin, so the dark bins lie below it, matching the strict
  // test in AirwayThreshold. With m = -1000, w = 20 and split 30 it is -400.
  threshold = m + static_cast<float>(bestSplit) * w;
  return true;
}

// An empty array leaves threshold at the caller's value. The class statistics that
// OtsuThresholdCore also fills are not used here.
void CAirwayMarking::GetThreshold_Otsu(int n, const CArray3D<float>& values, float& threshold) {
  CSmartLog_ log(0, L"rN8j| GetThreshold_Otsu()");
  if (values.m_llCount <= 0) return;
  float m = 0.0f, M = 0.0f;
  AwmMinMax(values, m, M);
  float afModes[2];
  double adMeans[2], adVariances[2], adSpreads[2];
  OtsuThresholdCore(values, m, M, n, threshold, afModes, adMeans, adVariances, adSpreads);
}

bool CAirwayMarking::RemoveSmallLabels(CArray3D<unsigned short>& labels, int labelCount, double mmSide) {
  const double side = mmSide / static_cast<double>(m_fmmVoxelSize);
  const int iMinimum = static_cast<int>(std::ceil(side * side * side));
  // The table ends at labelCount - 1. Labels beyond it have no count and are cleared too, so
  // labelCount must exceed the highest label worth keeping.
  std::vector<int> counts(static_cast<std::size_t>(std::max(labelCount, 0)), 0);
  const CVoxelBox box = CVoxelBox::Of(labels);
  AirwayCountLabels(counts, box, labels);
  AirwayDropSmallLabels(iMinimum, counts, box, labels);
  return true;
}

// Expects labelled regions and turns them into a mask of 1 and 0. Air outside the body reaches the
// sides of the box while the airway stays near the middle, so regions found in both places are
// rejected. On failure the labels stay unchanged.
bool CAirwayMarking::GetAirwayLabeledVolume(CArray3D<unsigned short>& labels, const int aiSlab[6], int iCentreX,
                                            float fmmVoxelSize) {
  CSmartLog_ log(0, L"PGnn| GetAirwayLabeledVolume()");
  const float d = 10.0f / fmmVoxelSize;
  const CSlabRecord record{aiSlab[2], aiSlab[3], aiSlab[4], aiSlab[5]};
  const float x0 = static_cast<float>(aiSlab[0]), x1 = static_cast<float>(aiSlab[1]);
  const float xc = static_cast<float>(iCentreX);
  std::set<unsigned short> side, central;
  // The slabs are 10 mm deep. With limits -60 and 60, middle 0 and 0.5 mm voxels, d is 20: the
  // sides are -60 to -40 and 40 to 60, the middle is -20 to 20. Both sides add to one set.
  AirwayCollectLabelsInSlab(x0, x0 + d, side, labels, record, *this);
  AirwayCollectLabelsInSlab(x1 - d, x1, side, labels, record, *this);
  AirwayCollectLabelsInSlab(xc - d, xc + d, central, labels, record, *this);
  // No air near the sides leaves every central label to the airway: only an empty middle fails.
  if (central.empty()) {
    log.PrintfToWide("WXhh| # Labels: %d, %d", static_cast<int>(side.size()), static_cast<int>(central.size()));
    return false;
  }
  std::set<unsigned short> airway;
  for (unsigned short label : central)
    if (!side.count(label)) airway.insert(label);
  // Happens when each central region also reaches a side slab, for instance when the airway is
  // joined to the outside air within the box.
  if (airway.empty()) {
    log.PrintfToWide("ge5N| ausAirwayLabel.size() = %d", static_cast<int>(airway.size()));
    return false;
  }
  AirwayKeepSelectedLabels(airway, CVoxelBox::Of(labels), labels);
  return true;
}
