// Loops of the volume conversion: the value of one output voxel from its block of source samples
// (weighted kernel, box mean, median or the plain sample, over float or 16-bit source samples),
// the tiles of the plane reader, the per-plane loops, and the linear map to stored samples.
//
// The block of an output voxel with source position (x = i * B, plane, z = zo * B) is visited
// plane outermost, then x, then z innermost, each offset from -r to +r; sums run in single
// precision in that order. A sample outside the file is the volume's m_tDefault when its plane is
// outside the file, else 0 (the per-plane loops: the plane's m_tDefault). Every output voxel depends only on the source samples, so results
// depend neither on the thread count nor on the tiling.
//
// Tiles (the plane reader, VolumePlaneReader.cpp): an output tile is a run of output planes by a
// run of output rows, every z, written on the calling thread. ComputeTile works from a buffer of
// the tile's source samples (TileSamples), indexing it directly except for voxels whose block
// reaches outside the file; ExactTile reads the source planes one by one and keeps only their
// sums, for 16-bit sums that are exact in any order (ExactProfile). The 3x3x3 median of 16-bit
// samples runs as a comparator network on eight voxels at once (Median27).
//
// Per-plane loops (CopyXZPlane and the others): the same voxels one output plane at a time from
// whole source planes, CArray2D<S> with z as the first (contiguous) index and x as the second, one
// per source plane number (entries outside the window may be null). The reader no longer uses
// them; they stay as the plain form of the rules that tests hold the tiles against. Each is one
// OpenMP region whose x columns are split statically among the threads.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "rendering/volume/Array2D.h"
#include "rendering/volume/ArrayBase.h"

namespace volloops {

// Below this many sample reads a region runs on the calling thread alone: waking the team costs
// more than such a load or plane, above all on a busy machine (results are the same either way).
// Tests set it to 0 to run every region on the whole team.
inline long long g_llMinParallelWork = 1LL << 20;

// About this many bytes of source samples make one tile of the plane reader, so that a tile's
// buffers stay in the core's cache. Tests make it small to cut small volumes into many tiles.
inline long long g_llTileBytes = 256LL << 10;

// ---- per-voxel rules ----

// A block result as a 16-bit value: the legacy transform first when asked (limited to the 16-bit
// range), then truncation toward zero.
template <class T>
inline T SixteenBitValue(float v, bool bTransform, float fSlope, float fIntercept) {
  if (bTransform) {
    v = v * fSlope + fIntercept;
    if (v > 32767.0f) v = 32767.0f;
    if (v < -32768.0f) v = -32768.0f;
  }
  return static_cast<T>(arraydetail::TruncToInt32(v));
}

// 16-bit value s -> stored sample: s * fSlope + fIntercept in single precision, truncated toward
// zero between the limits, the limit at or beyond them (and for NaN). Results beyond the 16-bit
// range are limited too (they are not wrapped to their low 16 bits first).
template <class T>
struct StoredMap {
  float fSlope = 1.0f;
  float fIntercept = 0.0f;
  T tLo{};
  T tHi{};
  T operator()(T s) const {
    const float f = static_cast<float>(s) * fSlope + fIntercept;
    // The limit chosen first (NaN: the low limit), then one truncation: the same values, and
    // loops of it vectorize.
    const float lo = static_cast<float>(tLo), hi = static_cast<float>(tHi);
    const float g = f > lo ? f : lo;
    return static_cast<T>(static_cast<int>(f >= hi ? hi : g));
  }
};

// The 16-bit value as it is (a load that converts later, or never).
struct NoMap {
  template <class T>
  T operator()(T s) const {
    return s;
  }
};

// In the rules below visit(fn) calls fn(sample) for each sample of one block in the block order.

// The samples times the weights (block order), divided by the weight sum.
template <class S, class Visit>
float WeightedValue(Visit&& visit, const float* pfWeights, float fWeightSum) {
  float sum = 0.0f;
  const float* w = pfWeights;
  visit([&](S s) { sum += static_cast<float>(s) * *w++; });
  return sum / fWeightSum;
}

// The plain sum divided by the sample count.
template <class S, class Visit>
float MeanValue(Visit&& visit, float fCount) {
  float sum = 0.0f;
  visit([&](S s) { sum += static_cast<float>(s); });
  return sum / fCount;
}

// Median of an odd count of samples; psScratch holds a whole block.
template <class S, class Visit>
float MedianValue(Visit&& visit, S* psScratch) {
  S* end = psScratch;
  visit([&](S s) { *end++ = s; });
  S* mid = psScratch + (end - psScratch) / 2;
  std::nth_element(psScratch, mid, end);
  return static_cast<float>(*mid);
}

// ---- median of 27 samples by a comparator network ----

// One compare-exchange: the smaller value to wire iLo, the larger to wire iHi; bMin and bMax tell
// whether the network uses that result later (only those are formed).
struct CompareExchange {
  int iLo = 0, iHi = 0;
  bool bMin = false, bMax = false;
};

// A network that leaves the median of N inputs (N odd) on wire N / 2: Batcher's odd-even merge
// sort of N wires, keeping the comparators that wire depends on.
template <int N>
struct MedianNetwork {
  std::array<CompareExchange, 512> steps{};
  int count = 0;
};

template <int N>
constexpr MedianNetwork<N> MakeMedianNetwork() {
  // The sorting network: merges of sorted runs of p wires into runs of 2p, each merge comparing
  // wires k apart for k = p, p/2, .., 1 within the same run of 2p.
  std::array<CompareExchange, 512> sorting{};
  int n = 0;
  for (int p = 1; p < N; p *= 2)
    for (int k = p; k >= 1; k /= 2)
      for (int j = k % p; j + k < N; j += 2 * k)
        for (int i = 0; i < k && i + j + k < N; ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p)) sorting[n++] = {i + j, i + j + k, true, true};
  // Backward from the middle wire: a comparator stays when a later step (or the result) uses one
  // of its outputs; then both its inputs are used.
  MedianNetwork<N> net;
  bool used[N] = {};
  used[N / 2] = true;
  for (int s = n - 1; s >= 0; --s) {
    CompareExchange c = sorting[s];
    c.bMin = used[c.iLo];
    c.bMax = used[c.iHi];
    if (!c.bMin && !c.bMax) continue;
    used[c.iLo] = used[c.iHi] = true;
    net.steps[net.count++] = c;
  }
  for (int a = 0, b = net.count - 1; a < b; ++a, --b) std::swap(net.steps[a], net.steps[b]);
  return net;
}

inline constexpr MedianNetwork<27> kMedian27 = MakeMedianNetwork<27>();

// Eight 16-bit lanes (a GCC vector: one SSE2 register).
typedef short Lanes8 __attribute__((vector_size(16)));

namespace detail {

template <std::size_t I>
inline void Exchange(Lanes8* v) {
  constexpr CompareExchange c = kMedian27.steps[I];
  const Lanes8 a = v[c.iLo], b = v[c.iHi];
  if constexpr (c.bMin) v[c.iLo] = a < b ? a : b;
  if constexpr (c.bMax) v[c.iHi] = a < b ? b : a;
}

template <std::size_t... I>
inline void RunMedianNetwork(Lanes8* v, std::index_sequence<I...>) {
  (Exchange<I>(v), ...);
}

}  // namespace detail

// Median of 27 values in each of eight lanes: v[13] holds it afterwards (the other wires are left
// in no particular order).
inline void Median27(Lanes8* v) {
  detail::RunMedianNetwork(v, std::make_index_sequence<static_cast<std::size_t>(kMedian27.count)>());
}

// ---- tiles of the plane reader ----

// How an output voxel comes from its block.
enum class BlockRule { kSample, kWeighted, kMean, kMedian };

// The per-voxel settings of a load.
struct TileKernel {
  BlockRule rule = BlockRule::kSample;
  int iBinning = 1;
  int iRadius = 0;                   // blocks of (2r+1)^3 source samples; 0 with kSample
  const float* pfWeights = nullptr;  // kWeighted: (2r+1)^3 weights in the block order
  float fWeightSum = 1.0f;           // kWeighted
  float fCount = 1.0f;               // kMean: (2r+1)^3
  // 16-bit sources whose block sums are exact (ExactProfile): the weights of each axis, else null.
  const float* pfProfile = nullptr;
  bool bTransform = false;  // float sources: each result mapped by fTransSlope, fTransIntercept
  float fTransSlope = 0.0f, fTransIntercept = 0.0f;
};

// For 16-bit samples: when the weights are the products a[dy] * a[dx] * a[dz] of one profile of
// non-negative integers with 32768 * (sum of a)^3 <= 2^24, every partial sum of the ordered single-
// precision loop is an integer of at most 2^24 in magnitude, so the sum is exact and the same in
// any order. Then fills afProfile (2r+1 values) and returns true. pfWeights null: all weights 1.
inline bool ExactProfile(const float* pfWeights, int r, std::vector<float>& afProfile) {
  if (r < 1 || r > 3) return false;
  const int side = 2 * r + 1;
  afProfile.assign(static_cast<std::size_t>(side), 1.0f);
  if (pfWeights) {
    auto w = [&](int dy, int dx, int dz) { return pfWeights[(dy * side + dx) * side + dz]; };
    float a0 = 0.0f;  // centre weight a0^3
    for (int k = 1; k <= 16; ++k)
      if (static_cast<float>(k * k * k) == w(r, r, r)) a0 = static_cast<float>(k);
    if (a0 == 0.0f) return false;
    for (int d = 0; d < side; ++d) {
      const float a = w(d, r, r) / (a0 * a0);
      if (!(a >= 0.0f && a <= 16.0f) || a != static_cast<float>(static_cast<int>(a))) return false;
      afProfile[static_cast<std::size_t>(d)] = a;
    }
    const float* a = afProfile.data();
    for (int dy = 0; dy < side; ++dy)
      for (int dx = 0; dx < side; ++dx)
        for (int dz = 0; dz < side; ++dz)
          if (w(dy, dx, dz) != a[dy] * a[dx] * a[dz]) return false;
  }
  double sum = 0.0;
  for (float a : afProfile) sum += a;
  return 32768.0 * sum * sum * sum <= 16777216.0;
}

// The source samples of one tile: file planes from llPlaneLo (0-based plane numbers), rows x from
// iRowLo, every z of the file; and the file's bounds for the samples outside it.
template <class S>
struct TileSamples {
  const S* psData = nullptr;    // [p - llPlaneLo][x - iRowLo][z - iZMin]
  long long llPlaneStride = 0;  // samples per plane in psData
  long long llPlaneLo = 0;
  int iRowLo = 0;
  long long llPlanes = 0;  // planes of the file: plane p holds y = iYMin + p
  int iYMin = 0;
  int iXMin = 0, iXMax = -1, iZMin = 0, iZMax = -1;
  S sVolumeDefault{};  // samples of planes outside the file

  int RowLength() const { return iZMax - iZMin + 1; }
  // Sample z = iZMin of row x of plane p; both inside the tile.
  const S* Row(long long p, long long x) const {
    return psData + (p - llPlaneLo) * llPlaneStride + (x - iRowLo) * static_cast<long long>(RowLength());
  }
  S Get(long long p, long long x, long long z) const {
    if (p < 0 || p >= llPlanes) return sVolumeDefault;
    if (x < iXMin || x > iXMax || z < iZMin || z > iZMax) return S{};
    return Row(p, x)[z - iZMin];
  }
};

// Where tiles write: the volume's samples and its bounds.
template <class T>
struct TileOutput {
  T* ptData = nullptr;
  int iXMin = 0, iYMin = 0, iZMin = 0, iZMax = -1;
  long long llPlaneSize = 0;  // samples per output plane
  // Sample z = iZMin of output row i of output plane yo.
  T* Row(long long yo, long long i) const {
    return ptData + (yo - iYMin) * llPlaneSize + (i - iXMin) * static_cast<long long>(iZMax - iZMin + 1);
  }
};

// Work space of ComputeTile, one per thread.
template <class S>
struct TileScratch {
  std::vector<S> asBlock;     // kMedian: one block
  std::vector<S> asRows;      // exact sums: the tile's rows of one source plane
  std::vector<float> afSums;  // exact sums: the x sums of the last 2r+1 source planes, one z sum row
};

namespace detail {

inline long long FloorDiv(long long a, long long b) {
  const long long q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
inline long long CeilDiv(long long a, long long b) { return -FloorDiv(-a, b); }

// Voxels zo = zoFrom..zoTo of the output row at source plane p, source row x; out[zo - zoBase]
// is voxel zo. bInside: every block lies inside the tile and the file, read directly.
template <bool bInside, class S, class T, class Map>
void RowVoxels(const TileSamples<S>& t, const TileKernel& k, long long p, long long x, long long zoFrom,
               long long zoTo, T* out, long long zoBase, S* psScratch, const Map& map) {
  const long long r = k.iRadius;
  for (long long zo = zoFrom; zo <= zoTo; ++zo) {
    const long long z = zo * k.iBinning;
    auto visit = [&](auto&& fn) {
      for (long long dy = -r; dy <= r; ++dy)
        for (long long dx = -r; dx <= r; ++dx) {
          if constexpr (bInside) {
            const S* row = t.Row(p + dy, x + dx) + (z - r - t.iZMin);
            for (long long dz = 0; dz <= 2 * r; ++dz) fn(row[dz]);
          } else {
            for (long long dz = -r; dz <= r; ++dz) fn(t.Get(p + dy, x + dx, z + dz));
          }
        }
    };
    float v;
    switch (k.rule) {
      case BlockRule::kWeighted:
        v = WeightedValue<S>(visit, k.pfWeights, k.fWeightSum);
        break;
      case BlockRule::kMean:
        v = MeanValue<S>(visit, k.fCount);
        break;
      case BlockRule::kMedian:
        v = MedianValue<S>(visit, psScratch);
        break;
      case BlockRule::kSample:
      default:
        v = static_cast<float>(bInside ? t.Row(p, x)[z - t.iZMin] : t.Get(p, x, z));
        break;
    }
    out[zo - zoBase] = map(SixteenBitValue<T>(v, k.bTransform, k.fTransSlope, k.fTransIntercept));
  }
}

// Medians of radius 1 of 16-bit samples for voxels zo = zoFrom.. of the output row at source
// plane p, source row x, eight at a time while eight remain up to zoTo; every block inside the
// tile and the file. Returns the first voxel not done.
template <class T, class Map>
long long MedianRow27(const TileSamples<short>& t, long long B, long long p, long long x, long long zoFrom, long long zoTo,
                      T* out, long long zoBase, const Map& map) {
  const short* rows[9];
  for (int q = 0; q < 9; ++q) rows[q] = t.Row(p - 1 + q / 3, x - 1 + q % 3);
  long long zo = zoFrom;
  for (; zo + 7 <= zoTo; zo += 8) {
    Lanes8 v[27];
    for (int q = 0; q < 9; ++q)
      for (int d = 0; d < 3; ++d) {
        const long long z = zo * B - 1 + d - t.iZMin;  // index in the row
        if (B == 1) {
          std::memcpy(&v[3 * q + d], rows[q] + z, sizeof(Lanes8));
        } else {
          short lanes[8];
          for (int l = 0; l < 8; ++l) lanes[l] = rows[q][z + l * B];
          std::memcpy(&v[3 * q + d], lanes, sizeof(Lanes8));
        }
      }
    volloops::Median27(v);
    short median[8];
    std::memcpy(median, &v[13], sizeof median);
    for (int l = 0; l < 8; ++l) out[zo + l - zoBase] = map(static_cast<T>(median[l]));
  }
  return zo;
}

// z sums of one source row at the output z positions: dst[n] = sum over d < kSide of
// a[d] * row[zFirst + n * B + d], n < count, where indices outside 0..len-1 read 0.
template <int kSide, int kStride, class S>
void ZSums(const S* row, long long len, long long zFirst, long long B, const float* a, long long count, float* dst) {
  const long long stride = kStride > 0 ? kStride : B;
  // n with every tap inside the row
  const long long nA = std::clamp<long long>(CeilDiv(-zFirst, stride), 0, count);
  const long long nB = std::clamp<long long>(FloorDiv(len - kSide - zFirst, stride) + 1, nA, count);
  auto edge = [&](long long n) {
    float sum = 0.0f;
    for (int d = 0; d < kSide; ++d) {
      const long long z = zFirst + n * stride + d;
      if (z >= 0 && z < len) sum += a[d] * static_cast<float>(row[z]);
    }
    dst[n] = sum;
  };
  for (long long n = 0; n < nA; ++n) edge(n);
  const S* s = row + (zFirst + nA * stride);
  float* t = dst + nA;
#pragma omp simd
  for (long long n = 0; n < nB - nA; ++n) {
    float sum = 0.0f;
#pragma GCC unroll 7
    for (int d = 0; d < kSide; ++d) sum += a[d] * static_cast<float>(s[n * stride + d]);
    t[n] = sum;
  }
  for (long long n = nB; n < count; ++n) edge(n);
}

// Exact block sums (k.pfProfile, blocks of kSide^3, binning kStride, or k.iBinning for 0) of a
// tile of output planes ya..yb, rows ia..ib, every z. Reads the source planes in order with
// read(p, xLo, xHi, rows) (false: not read), reduces each to its sums over z and then over x, and
// keeps the last kSide of those; each output plane adds them with the profile once its last plane
// is in. Samples outside the file enter as the rules say (0, or the volume's default for planes
// outside the file), which keeps the sums exact. Returns the file plane that could not be read
// (the output planes that need it stay unwritten), else -1.
template <int kSide, int kStride, class S, class T, class Map, class Read>
long long ExactTile(const TileSamples<S>& f, const TileKernel& k, const TileOutput<T>& o, long long ya, long long yb,
                    long long ia, long long ib, TileScratch<S>& scratch, Read&& read, const Map& map) {
  constexpr int r = kSide / 2;
  const long long B = kStride > 0 ? kStride : k.iBinning;
  float a[kSide];
  float aSum = 0.0f;
  for (int d = 0; d < kSide; ++d) aSum += a[d] = k.pfProfile[d];
  const float divisor = k.rule == BlockRule::kWeighted ? k.fWeightSum : k.fCount;
  const long long count = static_cast<long long>(o.iZMax) - o.iZMin + 1;
  const long long len = f.RowLength();
  const long long outRows = ib - ia + 1;
  const long long xLo = std::max<long long>(B * ia - r, f.iXMin), xHi = std::min<long long>(B * ib + r, f.iXMax);
  const long long rows = std::max<long long>(xHi - xLo + 1, 0);
  const long long planeSums = outRows * count;
  scratch.asRows.resize(static_cast<std::size_t>(rows * len));
  scratch.afSums.resize(static_cast<std::size_t>(kSide * planeSums + count));
  float* z = scratch.afSums.data() + kSide * planeSums;
  const long long pFirst = B * ya - f.iYMin - r, pLast = B * yb - f.iYMin + r;
  for (long long p = pFirst; p <= pLast; ++p) {
    float* x = scratch.afSums.data() + ((p - pFirst) % kSide) * planeSums;
    if (p < 0 || p >= f.llPlanes) {
      // Every sample of the plane is the volume's default.
      std::fill_n(x, planeSums, static_cast<float>(f.sVolumeDefault) * aSum * aSum);
    } else {
      if (rows > 0 && !read(p, xLo, xHi, scratch.asRows.data())) return p;
      std::fill_n(x, planeSums, 0.0f);
      for (long long xs = xLo; xs <= xHi; ++xs) {
        ZSums<kSide, kStride>(scratch.asRows.data() + (xs - xLo) * len, len, B * o.iZMin - r - f.iZMin, B, a, count,
                              z);
        const long long i0 = std::max<long long>(CeilDiv(xs - r, B), ia), i1 = std::min<long long>(FloorDiv(xs + r, B), ib);
        for (long long i = i0; i <= i1; ++i) {
          const float w = a[xs - (B * i - r)];
          float* xi = x + (i - ia) * count;
#pragma omp simd
          for (long long n = 0; n < count; ++n) xi[n] += w * z[n];
        }
      }
    }
    // The output plane whose blocks end with this plane: B * yo - iYMin + r = p.
    const long long centre = p + f.iYMin - r;
    if (FloorDiv(centre, B) * B != centre) continue;
    const long long yo = centre / B;
    if (yo < ya || yo > yb) continue;
    const float* planes[kSide];
    for (int d = 0; d < kSide; ++d) planes[d] = scratch.afSums.data() + ((p - 2 * r + d - pFirst) % kSide) * planeSums;
    for (long long i = ia; i <= ib; ++i) {
      T* out = o.Row(yo, i);
      const long long at = (i - ia) * count;
      // |sum / divisor| <= 32768: the conversion needs no range check.
#pragma omp simd
      for (long long n = 0; n < count; ++n) {
        float sum = 0.0f;
#pragma GCC unroll 7
        for (int d = 0; d < kSide; ++d) sum += a[d] * planes[d][at + n];
        out[n] = map(static_cast<T>(static_cast<int>(sum / divisor)));
      }
    }
  }
  return -1;
}

}  // namespace detail

// The exact sums of ExactProfile for a whole tile (see detail::ExactTile): k.pfProfile set and
// the binning at most 2r+1, so that every source plane between the tile's first and last is used.
template <class S, class T, class Map, class Read>
long long ExactTile(const TileSamples<S>& f, const TileKernel& k, const TileOutput<T>& o, long long ya, long long yb,
                    long long ia, long long ib, TileScratch<S>& scratch, Read&& read, const Map& map) {
  if (k.iRadius == 1 && k.iBinning == 2) return detail::ExactTile<3, 2>(f, k, o, ya, yb, ia, ib, scratch, read, map);
  if (k.iRadius == 1) return detail::ExactTile<3, 0>(f, k, o, ya, yb, ia, ib, scratch, read, map);
  if (k.iRadius == 2) return detail::ExactTile<5, 0>(f, k, o, ya, yb, ia, ib, scratch, read, map);
  return detail::ExactTile<7, 0>(f, k, o, ya, yb, ia, ib, scratch, read, map);
}

// Writes output planes ya..yb, rows ia..ib (all z) of a tile whose source samples t holds: every
// plane of the file that their blocks reach, rows B * ia - r .. B * ib + r within the file.
template <class S, class T, class Map>
void ComputeTile(const TileSamples<S>& t, const TileKernel& k, const TileOutput<T>& o, int ya, int yb, int ia, int ib,
                 TileScratch<S>& scratch, const Map& map) {
  using detail::CeilDiv;
  using detail::FloorDiv;
  const long long B = k.iBinning, r = k.iRadius;
  // The voxels whose blocks lie inside the file on each axis.
  const long long zoA = std::max<long long>(o.iZMin, CeilDiv(t.iZMin + r, B));
  const long long zoB = std::min<long long>(o.iZMax, FloorDiv(t.iZMax - r, B));
  const long long iA = std::max<long long>(ia, CeilDiv(t.iXMin + r, B));
  const long long iB = std::min<long long>(ib, FloorDiv(t.iXMax - r, B));
  const long long yA = std::max<long long>(ya, CeilDiv(t.iYMin + r, B));
  const long long yB = std::min<long long>(yb, FloorDiv(t.llPlanes - 1 + t.iYMin - r, B));
  const bool inner = zoA <= zoB && iA <= iB && yA <= yB;
  const bool sampleCopy = std::is_integral_v<S> && k.rule == BlockRule::kSample && !k.bTransform;
  // The median of 27 16-bit samples is the same value whichever way it is found.
  const bool median27 = k.rule == BlockRule::kMedian && r == 1 && !k.bTransform;
  if (k.rule == BlockRule::kMedian)
    scratch.asBlock.resize(static_cast<std::size_t>((2 * r + 1) * (2 * r + 1) * (2 * r + 1)));
  S* block = scratch.asBlock.data();
  for (long long yo = ya; yo <= yb; ++yo) {
    const long long p = B * yo - t.iYMin;
    for (long long i = ia; i <= ib; ++i) {
      T* out = o.Row(yo, i);  // out[zo - o.iZMin]
      const long long x = B * i;
      if (!inner || yo < yA || yo > yB || i < iA || i > iB) {
        detail::RowVoxels<false>(t, k, p, x, o.iZMin, o.iZMax, out, o.iZMin, block, map);
        continue;
      }
      detail::RowVoxels<false>(t, k, p, x, o.iZMin, zoA - 1, out, o.iZMin, block, map);
      if (sampleCopy) {
        // The 16-bit sample itself.
        const S* row = t.Row(p, x);
        for (long long zo = zoA; zo <= zoB; ++zo) out[zo - o.iZMin] = map(static_cast<T>(row[zo * B - t.iZMin]));
      } else {
        long long zo = zoA;
        if constexpr (std::is_same_v<S, short>)
          if (median27) zo = detail::MedianRow27(t, B, p, x, zoA, zoB, out, o.iZMin, map);
        detail::RowVoxels<true>(t, k, p, x, zo, zoB, out, o.iZMin, block, map);
      }
      detail::RowVoxels<false>(t, k, p, x, zoB + 1, o.iZMax, out, o.iZMin, block, map);
    }
  }
}

// Every sample s of a run becomes map(s).
template <class T, class Map>
void MapRun(T* ptSamples, long long llCount, const Map& map) {
#pragma omp simd
  for (long long i = 0; i < llCount; ++i) ptSamples[i] = map(ptSamples[i]);
}

// ---- per-plane loops ----

// The values a per-plane loop works with besides the volume and the planes.
struct PlaneLoopArgs {
  int iSourcePlane = 0;  // source plane of the output plane
  int iOutputPlane = 0;  // y index of the output plane in the volume
  int iBinning = 1;      // output index i samples source index i * B in x and z
  int iRadius = 0;       // the block is (2r+1)^3 source samples
  int iXUpper = 0, iXLower = 0;
  int iZUpper = 0, iZLower = 0;
  bool bTransform = false;  // map each result by the volume's m_tfTransSlopeV2Z / m_tfTransInterceptV2Z
};

// Read access to the window of source planes around one source plane.
template <class S>
class CPlaneWindow {
 public:
  CPlaneWindow(const std::vector<CArray2D<S>*>& planes, int iCentre, int iRadius, S sVolumeDefault)
      : m_planes(planes), m_iCount(static_cast<int>(planes.size())), m_sVolumeDefault(sVolumeDefault) {
    // The whole window of planes is present: then only x and z need checking per block.
    m_bPlanesInside = iCentre - iRadius >= 0 && iCentre + iRadius < m_iCount;
    for (int p = iCentre - iRadius; m_bPlanesInside && p <= iCentre + iRadius; ++p)
      m_bPlanesInside = m_planes[static_cast<std::size_t>(p)] != nullptr;
    if (m_bPlanesInside) {
      const CArray2D<S>& c = *m_planes[static_cast<std::size_t>(iCentre)];
      m_iZMin = c.m_iXMin;
      m_iZMax = c.m_iXMax;
      m_iXMin = c.m_iYMin;
      m_iXMax = c.m_iYMax;
    }
  }

  S Get(int p, int z, int x) const {
    if (p < 0 || p >= m_iCount) return m_sVolumeDefault;
    const CArray2D<S>* plane = m_planes[static_cast<std::size_t>(p)];
    return plane ? plane->GetSafe(z, x) : m_sVolumeDefault;
  }

  // Calls fn(sample) for the block of radius r around (p, z, x) in the block order.
  template <class Fn>
  void ForBlock(int p, int z, int x, int r, Fn&& fn) const {
    if (m_bPlanesInside && x - r >= m_iXMin && x + r <= m_iXMax && z - r >= m_iZMin && z + r <= m_iZMax) {
      for (int dy = -r; dy <= r; ++dy) {
        const CArray2D<S>& plane = *m_planes[static_cast<std::size_t>(p + dy)];
        for (int dx = -r; dx <= r; ++dx) {
          const S* row = &plane(z - r, x + dx);
          for (int k = 0; k <= 2 * r; ++k) fn(row[k]);
        }
      }
      return;
    }
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        for (int dz = -r; dz <= r; ++dz) fn(Get(p + dy, z + dz, x + dx));
  }

 private:
  const std::vector<CArray2D<S>*>& m_planes;
  int m_iCount;
  S m_sVolumeDefault;
  bool m_bPlanesInside = false;
  int m_iZMin = 0, m_iZMax = -1, m_iXMin = 0, m_iXMax = -1;
};

// Runs one output plane: eval(window, x, z) gives the float value at source position
// (x = i * B, plane, z = z * B); makeEval builds one evaluator per thread.
template <class V, class S, class MakeEval>
void RunPlaneLoop(V& volume, const std::vector<CArray2D<S>*>& planes, const PlaneLoopArgs& a, MakeEval makeEval) {
  using T = std::remove_cvref_t<decltype(volume.m_tDefault)>;
  const CPlaneWindow<S> window(planes, a.iSourcePlane, a.iRadius, static_cast<S>(volume.m_tDefault));
  const float slope = volume.m_tfTransSlopeV2Z;
  const float intercept = volume.m_tfTransInterceptV2Z;
  const long long side = 2LL * a.iRadius + 1;
  const long long work = (static_cast<long long>(a.iXUpper) - a.iXLower + 1) *
                         (static_cast<long long>(a.iZUpper) - a.iZLower + 1) * side * side * side;
#pragma omp parallel if (work >= g_llMinParallelWork)
  {
    auto eval = makeEval();
#pragma omp for schedule(static)
    for (int i = a.iXLower; i <= a.iXUpper; ++i)
      for (int z = a.iZLower; z <= a.iZUpper; ++z)
        volume(i, a.iOutputPlane, z) =
            SixteenBitValue<T>(eval(window, i * a.iBinning, z * a.iBinning), a.bTransform, slope, intercept);
  }
}

// Weighted kernel sum: samples times m_pConvolutionMatrix (ranges -r..r), divided by
// m_tfConvolutionWeightSum. Samples outside the volume enter with their weight.
template <class V, class S>
void ConvolveXZPlane(V& volume, const std::vector<CArray2D<S>*>& planes, const PlaneLoopArgs& a) {
  const float* weights = volume.m_pConvolutionMatrix->m_ptData;
  const float weightSum = volume.m_tfConvolutionWeightSum;
  const int p = a.iSourcePlane, r = a.iRadius;
  RunPlaneLoop(volume, planes, a, [&] {
    return [=](const CPlaneWindow<S>& w, int x, int z) {
      return WeightedValue<S>([&](auto&& fn) { w.ForBlock(p, z, x, r, fn); }, weights, weightSum);
    };
  });
}

// Box mean: the plain sum of the (2r+1)^3 samples divided by their count.
template <class V, class S>
void MeanXZPlane(V& volume, const std::vector<CArray2D<S>*>& planes, const PlaneLoopArgs& a) {
  const int p = a.iSourcePlane, r = a.iRadius;
  const float count = static_cast<float>((2 * r + 1) * (2 * r + 1) * (2 * r + 1));
  RunPlaneLoop(volume, planes, a, [&] {
    return [=](const CPlaneWindow<S>& w, int x, int z) {
      return MeanValue<S>([&](auto&& fn) { w.ForBlock(p, z, x, r, fn); }, count);
    };
  });
}

// Median of the (2r+1)^3 samples (an odd count); one block buffer per thread.
template <class V, class S>
void MedianXZPlane(V& volume, const std::vector<CArray2D<S>*>& planes, const PlaneLoopArgs& a) {
  const int p = a.iSourcePlane, r = a.iRadius;
  const std::size_t count = static_cast<std::size_t>(2 * r + 1) * (2 * r + 1) * (2 * r + 1);
  RunPlaneLoop(volume, planes, a, [&] {
    return [values = std::vector<S>(count), p, r](const CPlaneWindow<S>& w, int x, int z) mutable {
      return MedianValue<S>([&](auto&& fn) { w.ForBlock(p, z, x, r, fn); }, values.data());
    };
  });
}

// The sample itself.
template <class V, class S>
void CopyXZPlane(V& volume, const std::vector<CArray2D<S>*>& planes, const PlaneLoopArgs& a) {
  const int p = a.iSourcePlane;
  RunPlaneLoop(volume, planes, a, [&] {
    return [=](const CPlaneWindow<S>& w, int x, int z) { return static_cast<float>(w.Get(p, z, x)); };
  });
}

// Every sample becomes StoredMap{fSlope, fIntercept, m_tsSMin, m_tsSMax} of it.
template <class V, class T>
void MapLinear(T* ptSamples, long long llCount, float fIntercept, float fSlope, const V& volume) {
  const StoredMap<T> map{fSlope, fIntercept, volume.m_tsSMin, volume.m_tsSMax};
#pragma omp parallel for schedule(static) if (llCount >= g_llMinParallelWork)
  for (long long i = 0; i < llCount; ++i) ptSamples[i] = map(ptSamples[i]);
}

}  // namespace volloops
