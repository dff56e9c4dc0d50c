#include "rendering/render/SlabResampling.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cmath>

namespace {

bool StopRequested(const std::atomic<int>* piStopFlag) {
  return piStopFlag && piStopFlag->load(std::memory_order_relaxed) != 0;
}

int TeamSize(const CSlabRenderContext& context) {
  return context.iThreadCount > 0 ? context.iThreadCount : omp_get_max_threads();
}

// The row loop shared by the three images: per pixel, the slab positions go to sample(q, sum,
// count), and a pixel with at least one sample is stored as store(sum, count). Each thread takes a
// contiguous block of rows and walks it in tiles of a few rows, column by column, so that
// neighbouring rows (often neighbouring voxels) are sampled together; a row is skipped when the
// stop flag is set as its tile starts.
template <class Pixel, class Sample, class Store>
void RowLoop(const CSlabSampling& s, CArray2D<Pixel>& image, const CSlabRenderContext& context, int iRoundingMode,
             Sample sample, Store store) {
  const int rows = s.iImagePixelVLen, columns = s.iImagePixelHLen;
  if (rows <= 0 || columns <= 0 || image.m_llCount < static_cast<long long>(rows) * columns) return;
  Pixel* const out = image.m_ptData;
  const int n = s.iPlaneNumberHalf;
  constexpr int kTile = 8;
  const int tiles = (rows + kTile - 1) / kTile;
  // The team's hand-overs through these counters as well: OpenMP's own start-up and barriers are
  // invisible to ThreadSanitizer, which would otherwise see the caller's later use of the image
  // and the volume race with the workers.
  std::atomic<int> iStarted{0}, iDone{0};
  iStarted.store(1, std::memory_order_release);
#pragma omp parallel num_threads(TeamSize(context))
  {
    (void)iStarted.load(std::memory_order_acquire);
    const int saved = std::fegetround();
    std::fesetround(iRoundingMode);
#pragma omp for schedule(static)
    for (int tile = 0; tile < tiles; ++tile) {
      const int r0 = tile * kTile, r1 = std::min(rows, r0 + kTile);
      bool active[kTile];
      for (int r = r0; r < r1; ++r) active[r - r0] = !StopRequested(s.piStopFlag);
      for (int c = 0; c < columns; ++c)
        for (int r = r0; r < r1; ++r) {
          if (!active[r - r0]) continue;
          const double x = s.v3dtfWorldImageLeftBottom.x + r * s.v3ddRowStep.x + c * s.v3ddColumnStep.x;
          const double y = s.v3dtfWorldImageLeftBottom.y + r * s.v3ddRowStep.y + c * s.v3ddColumnStep.y;
          const double z = s.v3dtfWorldImageLeftBottom.z + r * s.v3ddRowStep.z + c * s.v3ddColumnStep.z;
          if (!s.bDrawOutsideCylinder) {
            const double dx = x - context.dFovCentreX, dy = y - context.dFovCentreY;
            if (!(dx * dx + dy * dy < context.dFovRadius2)) continue;
          }
          double sum = 0.0;
          int count = 0;
          for (int k = -n; k <= n; ++k)
            sample(x + k * s.v3ddSlabStep.x, y + k * s.v3ddSlabStep.y, z + k * s.v3ddSlabStep.z, sum, count);
          if (count > 0) out[c + static_cast<long long>(r) * columns] = store(sum, count);
        }
    }
    std::fesetround(saved);
    iDone.fetch_add(1, std::memory_order_release);
  }
  (void)iDone.load(std::memory_order_acquire);
}

// Index position along y: y / divisor * scale (a divisor of 1 divides exactly, so it is skipped).
inline double YIndex(const CSlabSampling& s, double y) {
  return (s.dYDivisor == 1.0 ? y : y / s.dYDivisor) * s.dScaleY;
}

// Truncation toward zero after clamping to lo..hi (NaN gives lo).
template <class Pixel>
Pixel Clamp(double v, double hi) {
  if (!(v > 0.0)) return 0;
  if (v >= hi) return static_cast<Pixel>(hi);
  return static_cast<Pixel>(v);
}

// Nearest-sample accumulation over any sample type; indices rounded in the thread's mode.
template <class Sample>
auto NearestSampler(const CSlabSampling& s, const Sample* samples, const CSlabRenderContext& context) {
  const long long zlen = context.iVolumeZLen, xlen = context.iVolumeXLen;
  return [=, &s](double x, double y, double z, double& sum, int& count) {
    const long zi = std::lrint(z * s.dScaleZ);
    const long xi = std::lrint(x * s.dScaleX);
    const long yi = std::lrint(YIndex(s, y));
    if (zi < 0 || zi >= s.iZCount || xi < 0 || xi >= s.iXCount || yi < 0 || yi >= s.iYCount) return;
    sum += static_cast<double>(samples[zi + (xi + yi * xlen) * zlen]);
    ++count;
  };
}

// One axis of a trilinear sample: lower and upper index and the upper weight; false when the
// position lies before -1 or at or beyond count.
struct Axis {
  long lo, hi;
  double w;
  bool Set(double position, int count) {
    const long f = std::lrint(position);  // floor: the thread rounds toward minus infinity
    if (f + 1 < 0 || f >= count) return false;
    lo = std::max(f, 0L);
    hi = std::min(f + 1, static_cast<long>(count) - 1);
    w = f < 0 ? 1.0 : (f + 1 >= count ? 0.0 : position - static_cast<double>(f));
    return true;
  }
};

}  // namespace

void ResampleCrossSectionSlab(const CSlabSampling& sampling, CArray2D<unsigned char>& image,
                              const unsigned char* pVolumeSamples, const CSlabRenderContext& context) {
  RowLoop(sampling, image, context, FE_TONEAREST, NearestSampler(sampling, pVolumeSamples, context),
          [](double sum, int count) { return Clamp<unsigned char>(sum / count, 255.0); });
}

void ResamplePanoramaSlabNearest(const CSlabSampling& sampling, CArray2D<unsigned short>& image,
                                 const short* pVolumeSamples, const CSlabRenderContext& context) {
  const double a = context.dOutputA, b = context.dOutputB, c = context.dOutputC;
  RowLoop(sampling, image, context, FE_TONEAREST, NearestSampler(sampling, pVolumeSamples, context),
          [=](double sum, int count) { return Clamp<unsigned short>(((sum * a) / count + b) * c, 65535.0); });
}

void ResamplePanoramaSlabTrilinear(const CSlabSampling& sampling, CArray2D<unsigned short>& image,
                                   const short* pVolumeSamples, const CSlabRenderContext& context) {
  const double a = context.dOutputA, b = context.dOutputB, c = context.dOutputC;
  const long long zlen = context.iVolumeZLen, xlen = context.iVolumeXLen;
  const short* samples = pVolumeSamples;
  const CSlabSampling& s = sampling;
  // Floors 0..count-2 on every axis (the common case): both neighbours inside, no clamping.
  const auto inner = [](int n) { return n > 1 ? static_cast<unsigned long>(n - 1) : 0UL; };
  const unsigned long zInner = inner(s.iZCount), xInner = inner(s.iXCount), yInner = inner(s.iYCount);
  const long long yStep = xlen * zlen;
  auto sample = [=, &s](double x, double y, double z, double& sum, int& count) {
    const double pz = z * s.dScaleZ, px = x * s.dScaleX, py = YIndex(s, y);
    const long fz = std::lrint(pz), fx = std::lrint(px), fy = std::lrint(py);  // floors in this mode
    if (static_cast<unsigned long>(fz) < zInner && static_cast<unsigned long>(fx) < xInner &&
        static_cast<unsigned long>(fy) < yInner) {
      const double wz1 = pz - static_cast<double>(fz), wx1 = px - static_cast<double>(fx);
      const double wy1 = py - static_cast<double>(fy);
      const double wz0 = 1.0 - wz1, wx0 = 1.0 - wx1, wy0 = 1.0 - wy1;
      const short* p00 = samples + (fx + fy * xlen) * zlen + fz;  // (x0, y0)
      const short* p10 = p00 + zlen;                               // (x1, y0)
      const short* p01 = p00 + yStep;                              // (x0, y1)
      const short* p11 = p01 + zlen;                               // (x1, y1)
      // The corner order and products of the general path below.
      double w = wy0 * wx0;
      double v = static_cast<double>(p00[0]) * (w * wz0) + static_cast<double>(p00[1]) * (w * wz1);
      w = wy0 * wx1;
      v += static_cast<double>(p10[0]) * (w * wz0) + static_cast<double>(p10[1]) * (w * wz1);
      w = wy1 * wx0;
      v += static_cast<double>(p01[0]) * (w * wz0) + static_cast<double>(p01[1]) * (w * wz1);
      w = wy1 * wx1;
      v += static_cast<double>(p11[0]) * (w * wz0) + static_cast<double>(p11[1]) * (w * wz1);
      sum += v;
      ++count;
      return;
    }
    Axis az, ax, ay;
    if (!az.Set(pz, s.iZCount) || !ax.Set(px, s.iXCount) || !ay.Set(py, s.iYCount)) return;
    const long yi[2] = {ay.lo, ay.hi}, xi[2] = {ax.lo, ax.hi}, zi[2] = {az.lo, az.hi};
    const double wy[2] = {1.0 - ay.w, ay.w}, wx[2] = {1.0 - ax.w, ax.w}, wz[2] = {1.0 - az.w, az.w};
    double v = 0.0;
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) {
        const short* row = samples + (xi[i] + yi[j] * xlen) * zlen;
        const double wyx = wy[j] * wx[i];
        v += static_cast<double>(row[zi[0]]) * (wyx * wz[0]) + static_cast<double>(row[zi[1]]) * (wyx * wz[1]);
      }
    sum += v;
    ++count;
  };
  RowLoop(sampling, image, context, FE_DOWNWARD, sample,
          [=](double sum, int count) { return Clamp<unsigned short>(((sum * a) / count + b) * c, 65535.0); });
}
