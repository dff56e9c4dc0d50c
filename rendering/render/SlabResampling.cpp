#include "rendering/render/SlabResampling.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <climits>
#include <cmath>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "rendering/render/PieceLoop.h"

namespace {

std::atomic<bool> g_bVectorLoops{true};

// Whether the processor's vector forms may be used (they are off only for comparisons).
bool VectorLoops() { return g_bVectorLoops.load(std::memory_order_relaxed); }

bool StopRequested(const std::atomic<int>* piStopFlag) {
  return piStopFlag && piStopFlag->load(std::memory_order_relaxed) != 0;
}

int TeamSize(const CSlabRenderContext& context) {
  return context.iThreadCount > 0 ? context.iThreadCount : omp_get_max_threads();
}

// The row loop shared by the three images: the pixels' positions moved by one slab offset go to
// addPlane(px, py, pz, m, ox, oy, oz, sum, count), which adds each sample to its pixel's sum and
// count, and a pixel with at least one sample is stored as store(sum, count). The rows are dealt
// out in pieces of tiles of a few rows, shrinking toward the end, to whichever thread is free (a
// thread the scheduler holds up delays only its own tiles); a row is skipped when the stop flag is set as its tile starts. A tile
// is walked in chunks of columns, and a chunk plane by plane: one slab offset for all its pixels,
// row by row, so that the samples of a plane lie side by side in the volume and the next rows find
// them in the cache; addPlane.Prefetch asks for the next plane's first row meanwhile. Each pixel
// still sums its samples from -n to n, so the image does not depend on the order or the threads.
template <class Pixel, class AddPlane, class Store>
void RowLoop(const CSlabSampling& s, CArray2D<Pixel>& image, const CSlabRenderContext& context, int iRoundingMode,
             AddPlane addPlane, Store store) {
  const int rows = s.iImagePixelVLen, columns = s.iImagePixelHLen;
  if (rows <= 0 || columns <= 0 || image.m_llCount < static_cast<long long>(rows) * columns) return;
  Pixel* const out = image.m_ptData;
  const int n = s.iPlaneNumberHalf;
  constexpr int kTile = 8, kChunkColumns = 64, kChunk = kTile * kChunkColumns;
  const int tiles = (rows + kTile - 1) / kTile;
  const auto tileRange = [&](int tileBegin, int tileEnd) {
    const int saved = std::fegetround();
    std::fesetround(iRoundingMode);
    // The chunk's pixels that are sampled: world position, image index, sum and count.
    alignas(32) double px[kChunk], py[kChunk], pz[kChunk], sum[kChunk];
    alignas(32) int count[kChunk];
    long long index[kChunk];
    for (int tile = tileBegin; tile < tileEnd; ++tile) {
      const int r0 = tile * kTile, r1 = std::min(rows, r0 + kTile);
      bool active[kTile];
      for (int r = r0; r < r1; ++r) active[r - r0] = !StopRequested(s.piStopFlag);
      for (int c0 = 0; c0 < columns; c0 += kChunkColumns) {
        const int c1 = std::min(columns, c0 + kChunkColumns);
        int m = 0;
        for (int r = r0; r < r1; ++r)
          for (int c = c0; c < c1; ++c) {
            if (!active[r - r0]) continue;
            const double x = s.v3dtfWorldImageLeftBottom.x + r * s.v3ddRowStep.x + c * s.v3ddColumnStep.x;
            const double y = s.v3dtfWorldImageLeftBottom.y + r * s.v3ddRowStep.y + c * s.v3ddColumnStep.y;
            const double z = s.v3dtfWorldImageLeftBottom.z + r * s.v3ddRowStep.z + c * s.v3ddColumnStep.z;
            if (!s.bDrawOutsideCylinder) {
              const double dx = x - context.dFovCentreX, dy = y - context.dFovCentreY;
              if (!(dx * dx + dy * dy < context.dFovRadius2)) continue;
            }
            px[m] = x, py[m] = y, pz[m] = z;
            index[m] = c + static_cast<long long>(r) * columns;
            sum[m] = 0.0;
            count[m] = 0;
            ++m;
          }
        for (int k = -n; k <= n; ++k) {
          const double ox = k * s.v3ddSlabStep.x, oy = k * s.v3ddSlabStep.y, oz = k * s.v3ddSlabStep.z;
          if (k < n) addPlane.Prefetch(px, py, pz, std::min(m, kChunkColumns), (k + 1) * s.v3ddSlabStep.x,
                                       (k + 1) * s.v3ddSlabStep.y, (k + 1) * s.v3ddSlabStep.z);
          addPlane(px, py, pz, m, ox, oy, oz, sum, count);
        }
        for (int i = 0; i < m; ++i)
          if (count[i] > 0) out[index[i]] = store(sum[i], count[i]);
      }
    }
    std::fesetround(saved);
  };
  ForEachPiece(TeamSize(context), tiles, tileRange);
}

// Truncation toward zero after clamping to lo..hi (NaN gives lo).
template <class Pixel>
Pixel Clamp(double v, double hi) {
  if (!(v > 0.0)) return 0;
  if (v >= hi) return static_cast<Pixel>(hi);
  return static_cast<Pixel>(v);
}

// The thread's rounding of a double to an integer (lrint's own instruction on this processor).
inline long RoundInt(double v) {
#if defined(__x86_64__)
  return _mm_cvtsd_si64(_mm_set_sd(v));
#else
  return std::lrint(v);
#endif
}

// What the sample planes read of the geometry.
struct SampleGrid {
  double scaleX, scaleY, scaleZ, yDivisor;
  int xCount, yCount, zCount;
  long long xlen, zlen;
};

SampleGrid GridOf(const CSlabSampling& s, const CSlabRenderContext& context) {
  return {s.dScaleX, s.dScaleY, s.dScaleZ, s.dYDivisor, s.iXCount, s.iYCount, s.iZCount,
          context.iVolumeXLen, context.iVolumeZLen};
}

// Nearest samples of pixels from..m-1, one at a time; indices rounded in the thread's mode.
template <class T>
void NearestPlaneScalar(const SampleGrid& g, const T* samples, const double* px, const double* py,
                        const double* pz, int from, int m, double ox, double oy, double oz, double* sum, int* count) {
  for (int i = from; i < m; ++i) {
    const double y = py[i] + oy;
    const long zi = RoundInt((pz[i] + oz) * g.scaleZ);
    const long xi = RoundInt((px[i] + ox) * g.scaleX);
    const long yi = RoundInt((g.yDivisor == 1.0 ? y : y / g.yDivisor) * g.scaleY);
    if (zi < 0 || zi >= g.zCount || xi < 0 || xi >= g.xCount || yi < 0 || yi >= g.yCount) continue;
    sum[i] += static_cast<double>(samples[zi + (xi + yi * g.xlen) * g.zlen]);
    ++count[i];
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVELLA_SLAB_AVX2 1
// Four pixels at a time: the same products, sums and roundings (the conversion rounds in the
// thread's mode as lrint does; a position beyond the int range converts to INT_MIN, outside the
// volume as it is for lrint), so the sums equal the one-at-a-time loop's bit for bit. Returns how
// many pixels it did (a multiple of four).
template <class T, bool kPrefetch>
__attribute__((target("avx2"))) int NearestPlaneAvx2(const SampleGrid& g, const T* samples, const double* px,
                                                     const double* py, const double* pz, int m, double ox, double oy,
                                                     double oz, double* sum, int* count) {
  const __m256d vox = _mm256_set1_pd(ox), voy = _mm256_set1_pd(oy), voz = _mm256_set1_pd(oz);
  const __m256d sx = _mm256_set1_pd(g.scaleX), sy = _mm256_set1_pd(g.scaleY), sz = _mm256_set1_pd(g.scaleZ);
  const __m256d div = _mm256_set1_pd(g.yDivisor);
  const bool divide = g.yDivisor != 1.0;
  const __m128i minus1 = _mm_set1_epi32(-1);
  const __m128i cx = _mm_set1_epi32(g.xCount), cy = _mm_set1_epi32(g.yCount), cz = _mm_set1_epi32(g.zCount);
  const __m128i xlen = _mm_set1_epi32(static_cast<int>(g.xlen));
  const __m256i zlen = _mm256_set1_epi64x(g.zlen);
  const int end = m & ~3;
  for (int i = 0; i < end; i += 4) {
    __m256d y = _mm256_add_pd(_mm256_load_pd(py + i), voy);
    if (divide) y = _mm256_div_pd(y, div);
    const __m128i zi = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_add_pd(_mm256_load_pd(pz + i), voz), sz));
    const __m128i xi = _mm256_cvtpd_epi32(_mm256_mul_pd(_mm256_add_pd(_mm256_load_pd(px + i), vox), sx));
    const __m128i yi = _mm256_cvtpd_epi32(_mm256_mul_pd(y, sy));
    __m128i in = _mm_and_si128(_mm_cmpgt_epi32(zi, minus1), _mm_cmpgt_epi32(cz, zi));
    in = _mm_and_si128(in, _mm_and_si128(_mm_cmpgt_epi32(xi, minus1), _mm_cmpgt_epi32(cx, xi)));
    in = _mm_and_si128(in, _mm_and_si128(_mm_cmpgt_epi32(yi, minus1), _mm_cmpgt_epi32(cy, yi)));
    if (_mm_testz_si128(in, in)) continue;
    // (x + y * xlen) * zlen + z, in 64 bits; lanes outside read sample 0.
    const __m128i column = _mm_and_si128(_mm_add_epi32(xi, _mm_mullo_epi32(yi, xlen)), in);
    const __m256i index = _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(column), zlen),
                                           _mm256_cvtepi32_epi64(_mm_and_si128(zi, in)));
    alignas(32) long long at[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
    if (kPrefetch) {
      for (int j = 0; j < 4; ++j) _mm_prefetch(reinterpret_cast<const char*>(samples + at[j]), _MM_HINT_T0);
      continue;
    }
    const __m128i values = _mm_setr_epi32(samples[at[0]], samples[at[1]], samples[at[2]], samples[at[3]]);
    const __m256d v = _mm256_and_pd(_mm256_cvtepi32_pd(values), _mm256_castsi256_pd(_mm256_cvtepi32_epi64(in)));
    _mm256_store_pd(sum + i, _mm256_add_pd(_mm256_load_pd(sum + i), v));
    _mm_store_si128(reinterpret_cast<__m128i*>(count + i),
                    _mm_sub_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(count + i)), in));
  }
  return end;
}

// The grid's scaled positions of eight pixels, and which lanes' floors lie above a bound and under
// the count on every axis (a position beyond the int range converts to INT_MIN), for the AVX-512
// loops.
struct GridLanes {
  __attribute__((target("avx512f,avx2"))) GridLanes(const SampleGrid& g, double ox, double oy, double oz)
      : vox(_mm512_set1_pd(ox)), voy(_mm512_set1_pd(oy)), voz(_mm512_set1_pd(oz)), sx(_mm512_set1_pd(g.scaleX)),
        sy(_mm512_set1_pd(g.scaleY)), sz(_mm512_set1_pd(g.scaleZ)), div(_mm512_set1_pd(g.yDivisor)),
        cx(_mm256_set1_epi32(g.xCount)), cy(_mm256_set1_epi32(g.yCount)), cz(_mm256_set1_epi32(g.zCount)),
        divide(g.yDivisor != 1.0) {}
  __attribute__((target("avx512f,avx2"))) void Positions(const double* px, const double* py, const double* pz, int i,
                                                         __m512d& x, __m512d& y, __m512d& z) const {
    __m512d yv = _mm512_add_pd(_mm512_loadu_pd(py + i), voy);
    if (divide) yv = _mm512_div_pd(yv, div);
    z = _mm512_mul_pd(_mm512_add_pd(_mm512_loadu_pd(pz + i), voz), sz);
    x = _mm512_mul_pd(_mm512_add_pd(_mm512_loadu_pd(px + i), vox), sx);
    y = _mm512_mul_pd(yv, sy);
  }
  __attribute__((target("avx512f,avx2"))) __m256i Inside(__m256i fx, __m256i fy, __m256i fz, __m256i below) const {
    __m256i in = _mm256_and_si256(_mm256_cmpgt_epi32(fz, below), _mm256_cmpgt_epi32(cz, fz));
    in = _mm256_and_si256(in, _mm256_and_si256(_mm256_cmpgt_epi32(fx, below), _mm256_cmpgt_epi32(cx, fx)));
    return _mm256_and_si256(in, _mm256_and_si256(_mm256_cmpgt_epi32(fy, below), _mm256_cmpgt_epi32(cy, fy)));
  }
  __m512d vox, voy, voz, sx, sy, sz, div;
  __m256i cx, cy, cz;
  bool divide;
};

// Eight 16-bit samples at a time, the same arithmetic as the four-pixel loop. The gather reads 32
// bits at index - 1 and keeps the upper half, so it never reads past the last sample; a sample
// at index 0 is read on its own. Returns how many pixels it did (a multiple of eight).
// GCC 12 takes the undefined first operand inside its AVX-512 conversion intrinsics for an
// uninitialised use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <bool kPrefetch>
__attribute__((target("avx512f,avx2"))) int NearestPlaneAvx512(const SampleGrid& g, const short* samples,
                                                               const double* px, const double* py, const double* pz,
                                                               int m, double ox, double oy, double oz, double* sum,
                                                               int* count) {
  const GridLanes lanes(g, ox, oy, oz);
  const __m256i minus1 = _mm256_set1_epi32(-1);
  const __m256i xlen = _mm256_set1_epi32(static_cast<int>(g.xlen));
  const __m512i zlen = _mm512_set1_epi64(g.zlen), one = _mm512_set1_epi64(1);
  const int end = m & ~7;
  for (int i = 0; i < end; i += 8) {
    __m512d x, y, z;
    lanes.Positions(px, py, pz, i, x, y, z);
    const __m256i zi = _mm512_cvtpd_epi32(z), xi = _mm512_cvtpd_epi32(x), yi = _mm512_cvtpd_epi32(y);
    const __m256i in = lanes.Inside(xi, yi, zi, minus1);
    const __mmask8 inside = static_cast<__mmask8>(_mm256_movemask_ps(_mm256_castsi256_ps(in)));
    if (inside == 0) continue;
    const __m256i column = _mm256_and_si256(_mm256_add_epi32(xi, _mm256_mullo_epi32(yi, xlen)), in);
    const __m512i index = _mm512_add_epi64(_mm512_mul_epi32(_mm512_cvtepi32_epi64(column), zlen),
                                           _mm512_cvtepi32_epi64(_mm256_and_si256(zi, in)));
    if (kPrefetch) {
      alignas(64) long long at[8];
      _mm512_store_si512(at, index);
      for (int j = 0; j < 8; ++j)
        if (inside & (1 << j)) _mm_prefetch(reinterpret_cast<const char*>(samples + at[j]), _MM_HINT_T0);
      continue;
    }
    const __mmask8 gathered = inside & _mm512_cmpneq_epi64_mask(index, _mm512_setzero_si512());
    __m256i values = _mm256_srai_epi32(
        _mm512_mask_i64gather_epi32(_mm256_setzero_si256(), gathered, _mm512_sub_epi64(index, one), samples, 2), 16);
    if (inside != gathered) {
      // Only the lanes at index 0 (column 0 and z 0) take sample 0.
      const __m256i zero = _mm256_setzero_si256();
      const __m256i first = _mm256_and_si256(_mm256_cmpeq_epi32(column, zero),
                                             _mm256_cmpeq_epi32(_mm256_and_si256(zi, in), zero));
      values = _mm256_blendv_epi8(values, _mm256_set1_epi32(samples[0]), first);
    }
    _mm512_storeu_pd(sum + i, _mm512_add_pd(_mm512_loadu_pd(sum + i), _mm512_maskz_cvtepi32_pd(inside, values)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(count + i),
                       _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(count + i)), in));
  }
  return end;
}
#pragma GCC diagnostic pop
#endif

// The nearest-sample plane over any sample type.
template <class T>
struct NearestPlane {
  SampleGrid g;
  const T* samples;
  bool avx2 = false, avx512 = false;
  NearestPlane(const CSlabSampling& s, const T* pSamples, const CSlabRenderContext& context)
      : g(GridOf(s, context)), samples(pSamples) {
#ifdef ORVELLA_SLAB_AVX2
    // Column offsets x + y * xlen in 32 bits, the volume's z length as a 32-bit factor.
    avx2 = VectorLoops() && __builtin_cpu_supports("avx2") && g.zlen <= INT_MAX &&
           g.xlen * g.yCount + g.xCount <= static_cast<long long>(INT_MAX);
    avx512 = avx2 && std::is_same_v<T, short> && __builtin_cpu_supports("avx512f");
#endif
  }
  void operator()(const double* px, const double* py, const double* pz, int m, double ox, double oy, double oz,
                  double* sum, int* count) const {
    int from = 0;
#ifdef ORVELLA_SLAB_AVX2
    if constexpr (std::is_same_v<T, short>) {
      if (avx512) from = NearestPlaneAvx512<false>(g, samples, px, py, pz, m, ox, oy, oz, sum, count);
    }
    if (avx2 && !avx512) from = NearestPlaneAvx2<T, false>(g, samples, px, py, pz, m, ox, oy, oz, sum, count);
#endif
    NearestPlaneScalar(g, samples, px, py, pz, from, m, ox, oy, oz, sum, count);
  }
  void Prefetch(const double* px, const double* py, const double* pz, int m, double ox, double oy, double oz) const {
#ifdef ORVELLA_SLAB_AVX2
    if constexpr (std::is_same_v<T, short>) {
      if (avx512) {
        NearestPlaneAvx512<true>(g, samples, px, py, pz, m, ox, oy, oz, nullptr, nullptr);
        return;
      }
    }
    if (avx2) NearestPlaneAvx2<T, true>(g, samples, px, py, pz, m, ox, oy, oz, nullptr, nullptr);
#endif
  }
};

// One axis of a trilinear sample: lower and upper index and the upper weight; false when the
// position lies before -1 or at or beyond count.
struct Axis {
  long lo, hi;
  double w;
  bool Set(double position, int count) {
    const long f = RoundInt(position);  // floor: the thread rounds toward minus infinity
    if (f + 1 < 0 || f >= count) return false;
    lo = std::max(f, 0L);
    hi = std::min(f + 1, static_cast<long>(count) - 1);
    w = f < 0 ? 1.0 : (f + 1 >= count ? 0.0 : position - static_cast<double>(f));
    return true;
  }
};

// Trilinear samples of pixels from..m-1, one at a time. Floors 0..count-2 on every axis (the
// common case) have both neighbours inside and need no clamping; other positions take the general
// path with the edge voxel repeated where a neighbour is missing.
void TrilinearPlaneScalar(const SampleGrid& g, const short* samples, const double* px, const double* py,
                          const double* pz, int from, int m, double ox, double oy, double oz, double* sum, int* count) {
  const auto inner = [](int n) { return n > 1 ? static_cast<unsigned long>(n - 1) : 0UL; };
  const unsigned long zInner = inner(g.zCount), xInner = inner(g.xCount), yInner = inner(g.yCount);
  const long long xlen = g.xlen, zlen = g.zlen, yStep = xlen * zlen;
  for (int i = from; i < m; ++i) {
    const double y = py[i] + oy;
    const double pzi = (pz[i] + oz) * g.scaleZ, pxi = (px[i] + ox) * g.scaleX;
    const double pyi = (g.yDivisor == 1.0 ? y : y / g.yDivisor) * g.scaleY;
    const long fz = RoundInt(pzi), fx = RoundInt(pxi), fy = RoundInt(pyi);  // floors in this mode
    if (static_cast<unsigned long>(fz) < zInner && static_cast<unsigned long>(fx) < xInner &&
        static_cast<unsigned long>(fy) < yInner) {
      const double wz1 = pzi - static_cast<double>(fz), wx1 = pxi - static_cast<double>(fx);
      const double wy1 = pyi - static_cast<double>(fy);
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
      sum[i] += v;
      ++count[i];
      continue;
    }
    Axis az, ax, ay;
    if (!az.Set(pzi, g.zCount) || !ax.Set(pxi, g.xCount) || !ay.Set(pyi, g.yCount)) continue;
    const long yi[2] = {ay.lo, ay.hi}, xi[2] = {ax.lo, ax.hi}, zi[2] = {az.lo, az.hi};
    const double wy[2] = {1.0 - ay.w, ay.w}, wx[2] = {1.0 - ax.w, ax.w}, wz[2] = {1.0 - az.w, az.w};
    double v = 0.0;
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) {
        const short* row = samples + (xi[k] + yi[j] * xlen) * zlen;
        const double wyx = wy[j] * wx[k];
        v += static_cast<double>(row[zi[0]]) * (wyx * wz[0]) + static_cast<double>(row[zi[1]]) * (wyx * wz[1]);
      }
    sum[i] += v;
    ++count[i];
  }
}

#ifdef ORVELLA_SLAB_AVX2
// Eight pixels at a time, with the products and sums of the one-at-a-time loop in the same order
// (no fused multiply-add), so the sums equal its sums bit for bit. A floor of -1 or count-1 (the
// band at a face, where the one-at-a-time loop repeats the edge voxel with weights 0 and 1) is
// taken as floor 0 with upper weight 0 or count-2 with upper weight 1: the same voxel gets the
// same weight and the other one weight 0, whose product adds nothing. Each gather reads the two
// neighbouring samples along z as one 32-bit value. Needs at least two voxels on every axis.
// Returns how many pixels it did (a multiple of eight).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// One corner pair's share: the sample at z (lower half of v) times w * wz0 plus the sample at z + 1
// (upper half) times w * wz1, both sign-extended from 16 bits.
__attribute__((target("avx512f,avx2"))) inline __m512d CornerPair(__m256i v, __m512d w, __m512d wz0, __m512d wz1) {
  const __m512d lower = _mm512_cvtepi32_pd(_mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16));
  const __m512d upper = _mm512_cvtepi32_pd(_mm256_srai_epi32(v, 16));
  return _mm512_add_pd(_mm512_mul_pd(lower, _mm512_mul_pd(w, wz0)), _mm512_mul_pd(upper, _mm512_mul_pd(w, wz1)));
}

// The lanes whose 32-bit mask is set.
__attribute__((target("avx512f,avx2"))) inline __mmask8 Lanes(__m256i mask) {
  return static_cast<__mmask8>(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
}

// The upper neighbour's weight along one axis: position - floor, 0 for floor -1 and 1 for floors
// beyond last (count-2).
__attribute__((target("avx512f,avx2"))) inline __m512d UpperWeight(__m512d position, __m256i floor, __m256i last) {
  const __m512d w = _mm512_sub_pd(position, _mm512_cvtepi32_pd(floor));
  const __m512d before = _mm512_mask_mov_pd(w, Lanes(_mm256_cmpgt_epi32(_mm256_setzero_si256(), floor)),
                                            _mm512_setzero_pd());
  return _mm512_mask_mov_pd(before, Lanes(_mm256_cmpgt_epi32(floor, last)), _mm512_set1_pd(1.0));
}

template <bool kPrefetch>
__attribute__((target("avx512f,avx2"))) int TrilinearPlaneAvx512(const SampleGrid& g, const short* samples,
                                                                 const double* px, const double* py, const double* pz,
                                                                 int m, double ox, double oy, double oz, double* sum,
                                                                 int* count) {
  const GridLanes lanes(g, ox, oy, oz);
  const __m512d one = _mm512_set1_pd(1.0);
  const __m256i zero = _mm256_setzero_si256(), minus2 = _mm256_set1_epi32(-2);
  const __m256i lastX = _mm256_set1_epi32(g.xCount - 2), lastY = _mm256_set1_epi32(g.yCount - 2);
  const __m256i lastZ = _mm256_set1_epi32(g.zCount - 2);
  const __m256i xlen = _mm256_set1_epi32(static_cast<int>(g.xlen));
  const __m512i zlen = _mm512_set1_epi64(g.zlen), yStep = _mm512_set1_epi64(g.xlen * g.zlen);
  const int end = m & ~7;
  for (int i = 0; i < end; i += 8) {
    __m512d pxv, pyv, pzv;
    lanes.Positions(px, py, pz, i, pxv, pyv, pzv);
    __m256i fz = _mm512_cvtpd_epi32(pzv), fx = _mm512_cvtpd_epi32(pxv), fy = _mm512_cvtpd_epi32(pyv);
    // Floors before -1 or at or beyond the count on any axis miss the volume.
    const __m256i in = lanes.Inside(fx, fy, fz, minus2);
    const __mmask8 inside = Lanes(in);
    if (inside == 0) continue;
    const __m512d wz1 = UpperWeight(pzv, fz, lastZ), wx1 = UpperWeight(pxv, fx, lastX);
    const __m512d wy1 = UpperWeight(pyv, fy, lastY);
    fz = _mm256_min_epi32(_mm256_max_epi32(fz, zero), lastZ);
    fx = _mm256_min_epi32(_mm256_max_epi32(fx, zero), lastX);
    fy = _mm256_min_epi32(_mm256_max_epi32(fy, zero), lastY);
    const __m256i column = _mm256_and_si256(_mm256_add_epi32(fx, _mm256_mullo_epi32(fy, xlen)), in);
    const __m512i i00 = _mm512_add_epi64(_mm512_mul_epi32(_mm512_cvtepi32_epi64(column), zlen),
                                         _mm512_cvtepi32_epi64(_mm256_and_si256(fz, in)));
    if (kPrefetch) {
      alignas(64) long long at[8];
      _mm512_store_si512(at, i00);
      for (int j = 0; j < 8; ++j)
        if (inside & (1 << j)) {
          _mm_prefetch(reinterpret_cast<const char*>(samples + at[j]), _MM_HINT_T0);
          _mm_prefetch(reinterpret_cast<const char*>(samples + at[j] + g.xlen * g.zlen), _MM_HINT_T0);
        }
      continue;
    }
    const __m512i i10 = _mm512_add_epi64(i00, zlen), i01 = _mm512_add_epi64(i00, yStep);
    const __m512i i11 = _mm512_add_epi64(i01, zlen);
    const __m256i g00 = _mm512_mask_i64gather_epi32(zero, inside, i00, samples, 2);
    const __m256i g10 = _mm512_mask_i64gather_epi32(zero, inside, i10, samples, 2);
    const __m256i g01 = _mm512_mask_i64gather_epi32(zero, inside, i01, samples, 2);
    const __m256i g11 = _mm512_mask_i64gather_epi32(zero, inside, i11, samples, 2);
    const __m512d wz0 = _mm512_sub_pd(one, wz1), wx0 = _mm512_sub_pd(one, wx1), wy0 = _mm512_sub_pd(one, wy1);
    __m512d v = CornerPair(g00, _mm512_mul_pd(wy0, wx0), wz0, wz1);
    v = _mm512_add_pd(v, CornerPair(g10, _mm512_mul_pd(wy0, wx1), wz0, wz1));
    v = _mm512_add_pd(v, CornerPair(g01, _mm512_mul_pd(wy1, wx0), wz0, wz1));
    v = _mm512_add_pd(v, CornerPair(g11, _mm512_mul_pd(wy1, wx1), wz0, wz1));
    _mm512_storeu_pd(sum + i, _mm512_mask_add_pd(_mm512_loadu_pd(sum + i), inside, _mm512_loadu_pd(sum + i), v));
    _mm256_store_si256(reinterpret_cast<__m256i*>(count + i),
                       _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(count + i)), in));
  }
  return end;
}
#pragma GCC diagnostic pop
#endif

// The trilinear plane of 16-bit samples.
struct TrilinearPlane {
  SampleGrid g;
  const short* samples;
  bool avx512 = false;
  TrilinearPlane(const CSlabSampling& s, const short* pSamples, const CSlabRenderContext& context)
      : g(GridOf(s, context)), samples(pSamples) {
#ifdef ORVELLA_SLAB_AVX2
    // Column offsets x + y * xlen in 32 bits; two voxels or more on every axis.
    avx512 = VectorLoops() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") &&
             g.zlen <= INT_MAX && g.xlen * g.yCount + g.xCount <= static_cast<long long>(INT_MAX) &&
             std::min({g.xCount, g.yCount, g.zCount}) >= 2;
#endif
  }
  void operator()(const double* px, const double* py, const double* pz, int m, double ox, double oy, double oz,
                  double* sum, int* count) const {
    int from = 0;
#ifdef ORVELLA_SLAB_AVX2
    if (avx512) from = TrilinearPlaneAvx512<false>(g, samples, px, py, pz, m, ox, oy, oz, sum, count);
#endif
    TrilinearPlaneScalar(g, samples, px, py, pz, from, m, ox, oy, oz, sum, count);
  }
  void Prefetch(const double* px, const double* py, const double* pz, int m, double ox, double oy, double oz) const {
#ifdef ORVELLA_SLAB_AVX2
    if (avx512) TrilinearPlaneAvx512<true>(g, samples, px, py, pz, m, ox, oy, oz, nullptr, nullptr);
#else
    (void)px, (void)py, (void)pz, (void)m, (void)ox, (void)oy, (void)oz;
#endif
  }
};

}  // namespace

void SetSlabVectorLoops(bool bEnabled) { g_bVectorLoops.store(bEnabled, std::memory_order_relaxed); }

void ResampleCrossSectionSlab(const CSlabSampling& sampling, CArray2D<unsigned char>& image,
                              const unsigned char* pVolumeSamples, const CSlabRenderContext& context) {
  RowLoop(sampling, image, context, FE_TONEAREST, NearestPlane<unsigned char>(sampling, pVolumeSamples, context),
          [](double sum, int count) { return Clamp<unsigned char>(sum / count, 255.0); });
}

void ResamplePanoramaSlabNearest(const CSlabSampling& sampling, CArray2D<unsigned short>& image,
                                 const short* pVolumeSamples, const CSlabRenderContext& context) {
  const double a = context.dOutputA, b = context.dOutputB, c = context.dOutputC;
  RowLoop(sampling, image, context, FE_TONEAREST, NearestPlane<short>(sampling, pVolumeSamples, context),
          [=](double sum, int count) { return Clamp<unsigned short>(((sum * a) / count + b) * c, 65535.0); });
}

void ResamplePanoramaSlabTrilinear(const CSlabSampling& sampling, CArray2D<unsigned short>& image,
                                   const short* pVolumeSamples, const CSlabRenderContext& context) {
  const double a = context.dOutputA, b = context.dOutputB, c = context.dOutputC;
  const TrilinearPlane plane(sampling, pVolumeSamples, context);
  RowLoop(sampling, image, context, FE_DOWNWARD, plane,
          [=](double sum, int count) { return Clamp<unsigned short>(((sum * a) / count + b) * c, 65535.0); });
}
