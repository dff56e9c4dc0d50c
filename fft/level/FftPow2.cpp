// One processor level's power-of-two FFT of orders 0 to 27: the spec tables and their sizing, the
// bit reversals, the radix-4/8 pass engine on the four-lane split layout and the large-order drivers.
// Built once per level like FftLevel.cpp; the levels differ only in their plans (FFT_LEVEL).
#include <emmintrin.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "fft/FftLevel.h"
#include "fft/FftSpec1D.h"
#include "fft/FftTables.h"
#include "fft/FftUnroll.h"
#include "FftLevelPasses.h"
#if FFT_LEVEL == 4
#include "FftAvxPasses.h"
#endif

#if !defined(FFT_LEVEL) || !defined(FFT_LEVEL_NS)
#error "FFT_LEVEL and FFT_LEVEL_NS name the level this file is built for"
#endif

namespace fft::FFT_LEVEL_NS {
namespace {

constexpr std::int32_t kLargestOrder = 27;
#if FFT_LEVEL == 1
constexpr std::int32_t kLastGatherOrder = 15;  // orders 6..15 read their input through the index table
constexpr std::int32_t kFirstLargeOrder = 17;
constexpr std::int32_t kLargestLeaf = 16;
constexpr std::int32_t kFirstTileOrder = 20;
#else
constexpr std::int32_t kLastGatherOrder = 16;
constexpr std::int32_t kFirstLargeOrder = 18;
constexpr std::int32_t kLargestLeaf = 17;
constexpr std::int32_t kFirstTileOrder = 19;
#endif

constexpr std::int64_t Floor32(std::int64_t x) { return x & ~std::int64_t{31}; }
constexpr std::int64_t Larger(std::int64_t a, std::int64_t b) { return a < b ? b : a; }
template <class T>
inline T* Align32(T* p) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<T*>((a + 31u) & ~std::uintptr_t{31});
}
inline bool Aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0; }
// Whether the passes may run in a caller's array: level 4 loads 32 bytes at a time.
inline bool PassAligned(const void* p) {
  return (reinterpret_cast<std::uintptr_t>(p) & (FFT_LEVEL == 4 ? 31u : 15u)) == 0;
}

// Column bits X and block bits Z of the large-order split of an order.
struct Split {
  std::int32_t columnBits;
  std::int32_t blockBits;
};
Split SplitOf(std::int32_t order) {
#if FFT_LEVEL >= 3
  if (order <= 19) return {4, 10};
  if (order <= 22) return {6, 13};
  return {8, 14};
#else
  if (order <= 17) return {3, 9};
  if (order <= 20) return {4, 10};
  if (order == 21) return {5, 13};
  return {8, 15};
#endif
}

// The radices of the passes after the first radix-4 pass of an order (4 or more); returns their count.
std::int32_t RadixPlan(std::int32_t order, std::int32_t* radices) {
  std::int32_t count = 0;
  std::int32_t done = 2;
#if FFT_LEVEL == 4
  // Two radix-4 passes, then radix 8 while five or more doublings remain; 4 doublings as 4, 4.
  if (order >= 6) {
    radices[count++] = 4;
    for (done = 4; done < order; ++count) {
      const bool eight = order - done == 3 || order - done >= 5;
      radices[count] = eight ? 8 : 4;
      done += eight ? 3 : 2;
    }
    return count;
  }
#endif
  while (done < order) {
    const std::int32_t rest = order - done;
#if FFT_LEVEL == 1
    const bool eight = rest == 3 || (rest > 4 && done > 2) ||
                       (done == 2 && (order == 7 || order == 10 || order == 11 || order == 13 || order == 14));
#else
    const bool eight = rest % 3 == 0;
#endif
    radices[count++] = eight ? 8 : 4;
    done += eight ? 3 : 2;
  }
  return count;
}

// The column passes of X bits: radix 4 when 2 or 4 bits remain, else radix 8.
std::int32_t ColumnPlan(std::int32_t bits, std::int32_t* radices) {
  std::int32_t count = 0;
  for (std::int32_t done = 0; done < bits;) {
    const bool four = bits == done + 2 || bits == done + 4;
    radices[count++] = four ? 4 : 8;
    done += four ? 2 : 3;
  }
  return count;
}

// e^(-2 pi i j / 2^s) from the quarter-wave sine table of order s (j < 2^s); negations as 0 - x.
inline void Twiddle(const float* sine, std::int64_t quarter, std::int64_t j, float* re, float* im) {
  if (j <= quarter) {
    *re = sine[quarter - j];
    *im = 0.0f - sine[j];
  } else if (j <= 2 * quarter) {
    *re = 0.0f - sine[j - quarter];
    *im = 0.0f - sine[2 * quarter - j];
  } else if (j <= 3 * quarter) {
    *re = 0.0f - sine[3 * quarter - j];
    *im = sine[j - 2 * quarter];
  } else {
    *re = sine[j - 3 * quarter];
    *im = sine[4 * quarter - j];
  }
}

// The four-point transforms of four groups at once (one group a lane) of p0 .. p3; row t holds
// group t's Y0 .. Y3.
template <bool Inverse>
inline void GroupTransforms(const Quad* p, Quad* rows) {
  Quad y[4];
  Butterfly4<Inverse>(p, y);
  V r0 = y[0].re, r1 = y[1].re, r2 = y[2].re, r3 = y[3].re;
  V i0 = y[0].im, i1 = y[1].im, i2 = y[2].im, i3 = y[3].im;
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  _MM_TRANSPOSE4_PS(i0, i1, i2, i3);
  rows[0] = Quad{r0, i0};
  rows[1] = Quad{r1, i1};
  rows[2] = Quad{r2, i2};
  rows[3] = Quad{r3, i3};
}
// The same, each group stored as its block: the real parts of Y0 .. Y3, then their imaginary parts.
template <bool Inverse>
inline void FirstButterflies(const Quad* p, float* const* blocks) {
  Quad rows[4];
  GroupTransforms<Inverse>(p, rows);
  Unroll<4>([&](auto t) { StoreQuad(blocks[decltype(t)::value], rows[decltype(t)::value]); });
}

inline V LoadPair(const FftComplex* x) { return _mm_loadu_ps(reinterpret_cast<const float*>(x)); }

// First pass from natural order: group g transforms x[z + j n/4], z = rev(g) from the index table.
// Groups g and g + n/8 read adjacent samples (rev(g + n/8) = rev(g) + 1), so one 16-byte load
// serves both; an iteration takes the groups g, g + n/8, g + 1 and g + 1 + n/8.
template <bool Inverse>
void FirstPassGather(const FftComplex* src, float* buf, std::int64_t n, const std::int32_t* index) {
  const std::int64_t quarter = n / 4;
  const std::int64_t eighth = n / 8;
  for (std::int64_t g = 0; g < eighth; g += 2) {
    const FftComplex* x0 = src + index[g] / 2;
    const FftComplex* x1 = src + index[g + 1] / 2;
    Quad p[4];
    for (int j = 0; j < 4; ++j) {
      const V a = LoadPair(x0 + j * quarter);
      const V b = LoadPair(x1 + j * quarter);
      p[j] = Quad{_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))};
    }
    float* const blocks[4] = {buf + 8 * g, buf + 8 * (g + eighth), buf + 8 * (g + 1), buf + 8 * (g + 1 + eighth)};
    FirstButterflies<Inverse>(p, blocks);
  }
}

// First pass from bit-reversed order: the four values of group g stand at 4g .. 4g + 3 as
// x[z], x[z + n/2], x[z + n/4], x[z + 3n/4]. data may be buf: four groups are read before they are
// written.
template <bool Inverse>
void FirstPassPermuted(const FftComplex* data, float* buf, std::int64_t n) {
  for (std::int64_t g = 0; g < n / 4; g += 4) {
    const FftComplex* x = data + 4 * g;
    // Rows (e0, e1) and (e2, e3) of the four groups, transposed into lanes.
    V a0 = LoadPair(x), a1 = LoadPair(x + 4), a2 = LoadPair(x + 8), a3 = LoadPair(x + 12);
    V b0 = LoadPair(x + 2), b1 = LoadPair(x + 6), b2 = LoadPair(x + 10), b3 = LoadPair(x + 14);
    _MM_TRANSPOSE4_PS(a0, a1, a2, a3);  // e0.re, e0.im, e1.re, e1.im
    _MM_TRANSPOSE4_PS(b0, b1, b2, b3);  // e2.re, e2.im, e3.re, e3.im
    const Quad p[4] = {{a0, a1}, {b0, b1}, {a2, a3}, {b2, b3}};
    float* const blocks[4] = {buf + 8 * g, buf + 8 * g + 8, buf + 8 * g + 16, buf + 8 * g + 24};
    FirstButterflies<Inverse>(p, blocks);
  }
}

template <int R, bool Inverse>
const float* LastPass(float* buf, const Sink& sink, std::int64_t n, std::int64_t m, const float* twiddles) {
  switch (sink.how) {
    case Out::Interleaved:
      return Pass<R, Inverse, Out::Interleaved>(buf, sink, n, m, twiddles);
    case Out::Split:
      return Pass<R, Inverse, Out::Split>(buf, sink, n, m, twiddles);
    case Out::Planar:
      break;
  }
  return Pass<R, Inverse, Out::Planar>(buf, sink, n, m, twiddles);
}

// The passes of the level's plan for n after the first pass (level 4: after the second one when
// secondDone); the last one writes to the sink.
template <bool Inverse>
void RunPasses(float* buf, const Sink& sink, std::int64_t n, const float* twiddles,
               [[maybe_unused]] bool secondDone = false) {
  std::int32_t radices[16];
  const auto order = static_cast<std::int32_t>(std::countr_zero(static_cast<std::uint64_t>(n)));
  const std::int32_t count = RadixPlan(order, radices);
#if FFT_LEVEL == 4
  if (order >= 6) {
    OctetPasses<Inverse>(buf, sink, n, twiddles, radices, count, secondDone);
    return;
  }
#endif
  const Sink middle{buf, nullptr, Out::Split};
  std::int64_t m = 4;
  for (std::int32_t i = 0; i < count; ++i) {
    if (i == count - 1) {
      twiddles = radices[i] == 4 ? LastPass<4, Inverse>(buf, sink, n, m, twiddles)
                                 : LastPass<8, Inverse>(buf, sink, n, m, twiddles);
    } else {
      twiddles = radices[i] == 4 ? Pass<4, Inverse, Out::Split>(buf, middle, n, m, twiddles)
                                 : Pass<8, Inverse, Out::Split>(buf, middle, n, m, twiddles);
    }
    m *= radices[i];
  }
}

template <bool Inverse>
void Radix48(const FftComplex* src, FftComplex* dst, std::int64_t n, const float* twiddles,
             const std::int32_t* index, FftComplex* work) {
  if (n == 8) {
    if constexpr (Inverse) (FftDirectInverse8)(src, dst);
    else (FftDirectForward8)(src, dst);
    return;
  }
  float* buf = reinterpret_cast<float*>(src != dst && PassAligned(dst) ? dst : work);
  const Sink sink{reinterpret_cast<float*>(dst), nullptr, Out::Interleaved};
#if FFT_LEVEL == 4
  if (n >= 64) {
    FirstPassesGatherAvx<Inverse>(src, buf, n, index, twiddles);
    RunPasses<Inverse>(buf, sink, n, twiddles, true);
    return;
  }
#endif
  FirstPassGather<Inverse>(src, buf, n, index);
  RunPasses<Inverse>(buf, sink, n, twiddles);
}

template <bool Inverse>
void Radix48Permuted(FftComplex* data, std::int64_t n, const float* twiddles, FftComplex* work,
                     std::int32_t layout) {
  float* buf = reinterpret_cast<float*>(PassAligned(data) ? data : work);
  const Sink sink{reinterpret_cast<float*>(data), nullptr, layout == 1 ? Out::Interleaved : Out::Split};
#if FFT_LEVEL == 4
  if (n >= 64) {
    FirstPassesPermutedAvx<Inverse>(data, buf, n, twiddles);
    RunPasses<Inverse>(buf, sink, n, twiddles, true);
    return;
  }
#endif
  FirstPassPermuted<Inverse>(data, buf, n);
  RunPasses<Inverse>(buf, sink, n, twiddles);
}

// Four values of planar arrays at the given places as a quad.
inline Quad GatherPlanar(const float* re, const float* im, const std::int64_t* at) {
  return Quad{_mm_setr_ps(re[at[0]], re[at[1]], re[at[2]], re[at[3]]),
              _mm_setr_ps(im[at[0]], im[at[1]], im[at[2]], im[at[3]])};
}

// Planar arrays in natural order (or, with index null, in bit-reversed order) through the work
// buffer into planar arrays; the output may be the input.
template <bool Inverse>
void Planar(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, std::int64_t n,
            const float* twiddles, const std::int32_t* index, float* work) {
  if (n == 8) {
    FftComplex values[8];
    for (int k = 0; k < 8; ++k) values[k] = FftComplex{srcRe[k], srcIm[k]};
    if constexpr (Inverse) (FftDirectInverse8)(values, values);
    else (FftDirectForward8)(values, values);
    for (int k = 0; k < 8; ++k) {
      dstRe[k] = values[k].re;
      dstIm[k] = values[k].im;
    }
    return;
  }
  const std::int64_t quarter = n / 4;
  for (std::int64_t g = 0; g < quarter; g += 4) {
    Quad p[4];
    for (int j = 0; j < 4; ++j) {
      std::int64_t at[4];
      for (int t = 0; t < 4; ++t) {
        if (index != nullptr) {
          at[t] = index[g + t] / 2 + j * quarter;
        } else {
          at[t] = 4 * (g + t) + (j == 1 ? 2 : j == 2 ? 1 : j);
        }
      }
      p[j] = GatherPlanar(srcRe, srcIm, at);
    }
    float* const blocks[4] = {work + 8 * g, work + 8 * g + 8, work + 8 * g + 16, work + 8 * g + 24};
    FirstButterflies<Inverse>(p, blocks);
  }
  RunPasses<Inverse>(work, Sink{dstRe, dstIm, Out::Planar}, n, twiddles);
}

// The 8-point transform of planar arrays (in place allowed): two 4-point transforms side by side, the
// odd one turned by e^(-+2 pi i m / 8), m = 0 .. 3, then their sum and difference.
template <bool Inverse>
void PlanarEight(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm) {
  alignas(16) static constexpr float kCos8[4] = {1.0f, 0.70710683f, 0.0f, -0.70710683f};
  alignas(16) static constexpr float kMinusSin8[4] = {0.0f, -0.70710683f, -1.0f, -0.70710683f};
  Quad p[4];
  for (int j = 0; j < 4; ++j) {
    p[j] = Quad{_mm_setr_ps(srcRe[2 * j], srcRe[2 * j + 1], 0.0f, 0.0f),
                _mm_setr_ps(srcIm[2 * j], srcIm[2 * j + 1], 0.0f, 0.0f)};
  }
  // Lane 0 carries the even transform, lane 1 the odd one.
  Quad rows[4];
  GroupTransforms<Inverse>(p, rows);
  const Quad even = rows[0];
  const Quad odd = MulBy<Inverse>(rows[1], _mm_load_ps(kCos8), _mm_load_ps(kMinusSin8));
  const Quad low = Add(even, odd);
  const Quad high = Sub(even, odd);
  _mm_storeu_ps(dstRe, low.re);
  _mm_storeu_ps(dstRe + 4, high.re);
  _mm_storeu_ps(dstIm, low.im);
  _mm_storeu_ps(dstIm + 4, high.im);
}

// Planar arrays in natural order (n = 8 .. 2^17) through the work buffer into planar arrays; the
// output may be the input. The first pass walks every fourth index entry: four adjacent samples of
// each quarter make four groups, blocks r, r + n/8, r + n/16 and r + 3n/16, until the entry is 0.
template <bool Inverse>
void PlanarNatural(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, std::int64_t n,
                   const float* twiddles, const std::int32_t* index, float* work) {
  if (n == 8) {
    PlanarEight<Inverse>(srcRe, srcIm, dstRe, dstIm);
    return;
  }
  const std::int64_t quarter = n / 4;
  std::int64_t e = 0;
  const std::int32_t* next = index + 4;
  for (float* block = work;; block += 8, next += 4) {
    const float* re = srcRe + 2 * e;
    const float* im = srcIm + 2 * e;
    Quad p[4];
    Unroll<4>([&](auto j) {
      constexpr int kJ = decltype(j)::value;
      p[kJ] = Quad{_mm_loadu_ps(re + kJ * quarter), _mm_loadu_ps(im + kJ * quarter)};
    });
    // Blocks r, r + n/8, r + n/16 and r + 3n/16.
    float* const blocks[4] = {block, block + n, block + n / 2, block + 3 * n / 2};
    FirstButterflies<Inverse>(p, blocks);
    e = *next;
    if (e == 0) break;
  }
  RunPasses<Inverse>(work, Sink{dstRe, dstIm, Out::Planar}, n, twiddles);
}

// Values 0 .. 3 of a row of eight complex values, interleaved or as two float arrays, as a quad.
struct InterleavedRows {
  const FftComplex* src;
  Quad Row(std::int64_t z) const {
    const V a = LoadPair(src + 8 * z);
    const V b = LoadPair(src + 8 * z + 2);
    return Quad{_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))};
  }
};
struct PlanarRows {
  const float* re;
  const float* im;
  Quad Row(std::int64_t z) const { return Quad{_mm_loadu_ps(re + 8 * z), _mm_loadu_ps(im + 8 * z)}; }
};

// The n-point transforms of the columns 0 .. 3 of n rows, side by side through the first pass into
// the four areas of buf (n values each), then each area through the plan into its area of dst in
// the split layout. buf may be dst.
template <bool Inverse, class Rows>
void Columns4(Rows rows, float* buf, float* dst, std::int64_t n, const float* twiddles, const std::int32_t* index) {
  const std::int64_t quarter = n / 4;
  for (std::int64_t k = 0;;) {
    const std::int64_t z = index[k] / 2;
    const Quad p[4] = {rows.Row(z), rows.Row(z + quarter), rows.Row(z + 2 * quarter), rows.Row(z + 3 * quarter)};
    float* const blocks[4] = {buf + 8 * k, buf + 2 * n + 8 * k, buf + 4 * n + 8 * k, buf + 6 * n + 8 * k};
    FirstButterflies<Inverse>(p, blocks);
    if (index[++k] == 0) break;
  }
  for (std::int64_t t = 0; t < 4; ++t) {
    RunPasses<Inverse>(buf + 2 * n * t, Sink{dst + 2 * n * t, nullptr, Out::Split}, n, twiddles);
  }
}

template <bool Inverse>
void Columns4Interleaved(const FftComplex* src, FftComplex* dst, std::int64_t n, const float* twiddles,
                         const std::int32_t* index, FftComplex* work) {
  float* buf = reinterpret_cast<float*>(src != dst && Aligned16(dst) ? dst : work);
  Columns4<Inverse>(InterleavedRows{src}, buf, reinterpret_cast<float*>(dst), n, twiddles, index);
}

// One radix-8 pass over eight legs of h values in natural order (leg j takes factor j of the
// records), count positions of each, to interleaved or planar output.
template <bool Inverse, Out How>
void FinalRadix8(const float* src, const Sink& sink, std::int64_t h, std::int64_t count, const float* twiddles) {
  PassOver<8, Inverse, How, true>(src, sink, 8 * h, h, count, twiddles);
}

// Radix-2 joining stages in place: blocks of blockLength transformed values joined pairwise until
// one transform of total values remains; twiddles holds e^(-2 pi i k / total) for k < total / 4.
template <bool Inverse>
void Radix2Stages(FftComplex* data, std::int32_t total, std::int32_t blockLength, const float* twiddles,
                  std::int32_t segment) {
  for (std::int64_t b = blockLength; b < total; b *= 2) {
    const std::int64_t step = total / (2 * b);
    for (std::int64_t lo = 0; lo < total; lo += 2 * b) {
      for (std::int64_t piece = 0; piece < b; piece += segment) {
        for (std::int64_t k = piece; k < piece + segment; ++k) {
          const std::int64_t t = (k < b / 2 ? k : k - b / 2) * step;
          float wr = twiddles[2 * t];
          float wi = twiddles[2 * t + 1];
          if (k >= b / 2) {  // -i w
            const float r = wr;
            wr = wi;
            wi = 0.0f - r;
          }
          if constexpr (Inverse) wi = 0.0f - wi;
          FftComplex& x = data[lo + k];
          FftComplex& y = data[lo + b + k];
          const float vr = wr * y.re - wi * y.im;
          const float vi = wr * y.im + wi * y.re;
          const FftComplex a = x;
          x = FftComplex{a.re + vr, a.im + vi};
          y = FftComplex{a.re - vr, a.im - vi};
        }
      }
    }
  }
}

// --- Large orders ---

// Tile reversal in place: tile i (64 rows of 64 values, row stride n/64) and its partner swap
// through two 4096-value work tiles, each reversed by the order-12 swap list.
void TileReverseInPlace(FftComplex* data, std::int64_t n, const std::int32_t* table, FftComplex* work) {
  const std::int64_t tiles = n / 4096;
  const std::int32_t* swaps = table + tiles;
  const auto stride = static_cast<std::int32_t>(n / 64);
  for (std::int64_t i = 0; i < tiles; ++i) {
    const std::int64_t p = table[i] / 64;
    if (p < i) continue;
    FftGatherTile(data + 64 * i, work, stride, 64, 64);
    FftSwapListReverse8(work, 4096, swaps);
    if (p == i) {
      FftScatterTile(data + 64 * i, work, stride, 64, 64, 0);
      continue;
    }
    FftGatherTile(data + 64 * p, work + 4096, stride, 64, 64);
    FftSwapListReverse8(work + 4096, 4096, swaps);
    FftScatterTile(data + 64 * p, work, stride, 64, 64, 0);
    FftScatterTile(data + 64 * i, work + 4096, stride, 64, 64, 0);
  }
}

// Tile reversal from src into dst, each tile of dst written once from its partner in src.
void TileReverseCopy(const FftComplex* src, FftComplex* dst, std::int64_t n, const std::int32_t* table,
                     FftComplex* work) {
  const std::int64_t tiles = n / 4096;
  const auto stride = static_cast<std::int32_t>(n / 64);
  for (std::int64_t i = 0; i < tiles; ++i) {
    FftGatherTile(src + table[i], work, stride, 64, 64);
    FftSwapListReverse8(work, 4096, table + tiles);
    FftScatterTile(dst + 64 * i, work, stride, 64, 64, 0);
  }
}

// Bit-reversed data of an order split into 2^X rows: the rows transformed (left in the split
// layout), then the columns combined block by block through the work buffer. Depth 0 writes the
// result interleaved; deeper levels leave the split layout for their caller's columns.
template <bool Inverse>
void SplitTransform(const FftSpec1D* spec, FftComplex* data, std::int32_t order, std::int32_t depth,
                    FftComplex* work) {
  const Split split = SplitOf(order);
  const std::int32_t rowOrder = order - split.columnBits;
  const std::int64_t rowLength = std::int64_t{1} << rowOrder;
  const std::int32_t rows = std::int32_t{1} << split.columnBits;
  const std::int32_t blockColumns = std::int32_t{1} << (split.blockBits - split.columnBits);
  const bool scaled = (Inverse ? spec->scaleInverse : spec->scaleForward) != 0;
  for (std::int32_t r = 0; r < rows; ++r) {
    FftComplex* row = data + r * rowLength;
    if (rowOrder <= kLargestLeaf) {
      Radix48Permuted<Inverse>(row, rowLength, spec->radixTwiddles, work, 0);
      if (scaled) FftScaleInPlace(spec->scale, reinterpret_cast<float*>(row), static_cast<std::int32_t>(2 * rowLength));
    } else {
      SplitTransform<Inverse>(spec, row, rowOrder, depth + 1, work);
    }
  }
  std::int32_t radices[4];
  const std::int32_t passes = ColumnPlan(split.columnBits, radices);
  const float* cursor = spec->columnTwiddles[depth];
  auto* block = reinterpret_cast<float*>(work);
  for (std::int64_t col = 0; col < rowLength; col += blockColumns) {
    FftGatherTile(data + col, work, static_cast<std::int32_t>(rowLength), rows, blockColumns);
    std::int64_t h = blockColumns;
    std::int64_t groups = rows;
    for (std::int32_t i = 0; i < passes; ++i) {
      groups /= radices[i];
      if (radices[i] == 4) {
#if FFT_LEVEL == 4
        QuadPairPass<4, Inverse>(block, 4 * h * groups, h, cursor);
#else
        if constexpr (Inverse) FftBlockRadix4PassInverse(block, block, h, groups, cursor);
        else FftBlockRadix4PassForward(block, block, h, groups, cursor);
#endif
      } else {
        if constexpr (Inverse) FftBlockRadix8PassInverse(block, block, h, groups, cursor);
        else FftBlockRadix8PassForward(block, block, h, groups, cursor);
      }
      cursor += 2 * (radices[i] - 1) * h;
      h *= radices[i];
    }
    FftScatterTile(data + col, work, static_cast<std::int32_t>(rowLength), rows, blockColumns, depth == 0 ? 1 : 0);
  }
}

template <bool Inverse>
void LargeOrder(const FftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t order,
                FftComplex* work) {
  const std::int64_t n = std::int64_t{1} << order;
  const std::int32_t* table = spec->bitReverseTable;
  if (order < kFirstTileOrder) {
    if (src != dst && order == 17) {
      FftBitReverseCopy8(src, dst, n, table);
    } else {
      if (src != dst) FftCopyBytes(src, dst, static_cast<std::int32_t>(8 * n));
      FftBitReverseInPlace8(dst, n, table);
    }
  } else if (src != dst && order <= 20 && FFT_LEVEL != 1) {
    TileReverseCopy(src, dst, n, table, work);
  } else {
    if (src != dst) FftCopyBytes(src, dst, static_cast<std::int32_t>(8 * n));
    TileReverseInPlace(dst, n, table, work);
  }
  SplitTransform<Inverse>(spec, dst, order, 0, work);
}

// --- Entries ---

bool IsOwnSpec(const FftSpec1D* spec) { return spec->identifier == SpecKindFft1D && spec->level == FFT_LEVEL; }

template <bool Inverse>
void SmallOrder(const FftComplex* src, FftComplex* dst, std::int32_t order, bool scaled, float scale) {
  using Plain = void (*)(const FftComplex*, FftComplex*);
  using Scaled = void (*)(const FftComplex*, FftComplex*, float);
  static constexpr Plain kPlain[2][6] = {
      {FftDirectForward1, FftDirectForward2, FftDirectForward4, FftDirectForward8, FftDirectForward16,
       FftDirectForward32},
      {FftDirectForward1, FftDirectForward2, FftDirectInverse4, FftDirectInverse8, FftDirectInverse16,
       FftDirectInverse32}};
  static constexpr Scaled kScaled[2][6] = {
      {FftDirectForwardScaled1, FftDirectForwardScaled2, FftDirectForwardScaled4, FftDirectForwardScaled8,
       FftDirectForwardScaled16, FftDirectForwardScaled32},
      {FftDirectForwardScaled1, FftDirectForwardScaled2, FftDirectInverseScaled4, FftDirectInverseScaled8,
       FftDirectInverseScaled16, FftDirectInverseScaled32}};
  if (scaled) {
    kScaled[Inverse ? 1 : 0][order](src, dst, scale);
  } else {
    kPlain[Inverse ? 1 : 0][order](src, dst);
  }
}

template <bool Inverse>
FftStatus Transform(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) {
  if (spec == nullptr) return FftErrNullPointer;
  if (!IsOwnSpec(spec)) return FftErrSpecKind;
  if (src == nullptr || dst == nullptr) return FftErrNullPointer;
  const std::int32_t order = spec->order;
  const bool scaled = (Inverse ? spec->scaleInverse : spec->scaleForward) != 0;
  if (order <= 5) {
    SmallOrder<Inverse>(src, dst, order, scaled, spec->scale);
    return FftOk;
  }
  void* allocated = nullptr;
  FftComplex* buffer = nullptr;
  if (spec->workSize > 0) {
    if (work != nullptr) {
      buffer = static_cast<FftComplex*>(Align32(work));
    } else {
      allocated = FftMalloc(spec->workSize);
      if (allocated == nullptr) return FftErrMemory;
      buffer = static_cast<FftComplex*>(allocated);
    }
  }
  const std::int64_t n = std::int64_t{1} << order;
  if (order >= kFirstLargeOrder) {
    if constexpr (Inverse) FftInverseLargeOrder(spec, src, dst, order, buffer);
    else FftForwardLargeOrder(spec, src, dst, order, buffer);
  } else {
    if (order <= kLastGatherOrder) {
      Radix48<Inverse>(src, dst, n, spec->radixTwiddles, spec->bitReverseTable, buffer);
    } else {
      if (src == dst) {
        FftBitReverseInPlace8(dst, n, spec->bitReverseTable);
      } else {
        FftBitReverseCopy8(src, dst, n, spec->bitReverseTable);
      }
      Radix48Permuted<Inverse>(dst, n, spec->radixTwiddles, buffer, 1);
    }
    if (scaled) FftScaleInPlace(spec->scale, reinterpret_cast<float*>(dst), static_cast<std::int32_t>(2 * n));
  }
  FftFree(allocated);
  return FftOk;
}

// The bytes of the index or tile table's room and of the sine table in the init buffer.
std::int64_t TableBytes(std::int64_t n) { return Floor32(4 * (n / 4) + 35); }

}  // namespace

// --- Tables ---

std::int32_t* FftBuildBitReversalTable(std::int32_t order, std::int32_t* table) {
  if (order < 2) return table;
  const std::int32_t count = std::int32_t{1} << (order - 2);
  table[0] = 0;
  std::int32_t reversed = 0;
  for (std::int32_t i = 1; i < count; ++i) {
    reversed = AdvanceReversed(reversed, count);
    table[i] = 2 * reversed;
  }
  table[count] = 0;
  return Align32(table + count + 1);
}

float* FftBuildRadixTwiddles(std::int32_t order, const float* sine, std::int32_t sineOrder, float* table) {
  if (order <= 3) return table;
  std::int32_t radices[16];
  const std::int32_t count = RadixPlan(order, radices);
  const std::int64_t quarter = (std::int64_t{1} << sineOrder) / 4;
  float* out = table;
  std::int64_t span = 4;
#if FFT_LEVEL == 4
  if (order >= 6) {
    // Pass 2 reads records of four factors, the later passes records of eight.
    const std::int64_t sixteenth = (std::int64_t{1} << sineOrder) / 16;
    for (std::int32_t m = 1; m < 4; ++m, out += 8) {
      for (int t = 0; t < 4; ++t) Twiddle(sine, quarter, m * t * sixteenth, out + t, out + 4 + t);
    }
    span = 16;
    for (std::int32_t i = 1; i < count; ++i) {
      const std::int32_t r = radices[i];
      const std::int64_t stride = (std::int64_t{1} << sineOrder) / (r * span);
      for (std::int64_t g = 0; g < span; g += 8) {
        for (std::int32_t m = 1; m < r; ++m, out += 16) {
          for (int t = 0; t < 8; ++t) Twiddle(sine, quarter, m * (g + t) * stride, out + t, out + 8 + t);
        }
      }
      span *= r;
    }
    return Align32(table + 2 * (std::int64_t{1} << order));
  }
#endif
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t r = radices[i];
    const std::int64_t stride = (std::int64_t{1} << sineOrder) / (r * span);
    for (std::int64_t g = 0; g < span; g += 4) {
      for (std::int32_t m = 1; m < r; ++m, out += 8) {
        for (int t = 0; t < 4; ++t) Twiddle(sine, quarter, m * (g + t) * stride, out + t, out + 4 + t);
      }
    }
    span *= r;
  }
  return Align32(table + 2 * (std::int64_t{1} << order));
}

void FftLargeOrderSizesNested(std::int32_t order, std::int32_t depth, std::int64_t* specBytes,
                              std::int64_t* initBytes, std::int64_t* workBytes) {
  const Split split = SplitOf(order);
  const std::int32_t rowOrder = order - split.columnBits;
  if (rowOrder <= kLargestLeaf) {
    *specBytes = Floor32(8 * (std::int64_t{1} << rowOrder) + 39);
    *initBytes = 0;
    *workBytes = Floor32(8 * (std::int64_t{1} << rowOrder) + 31);
  } else {
    FftLargeOrderSizesNested(rowOrder, depth + 1, specBytes, initBytes, workBytes);
  }
  *specBytes += 8 * (std::int64_t{1} << order);
  *workBytes = Larger(*workBytes, 8 * (std::int64_t{1} << split.blockBits));
}

void FftLargeOrderSizes(std::int32_t order, std::int64_t* specBytes, std::int64_t* initBytes,
                        std::int64_t* workBytes) {
  FftLargeOrderSizesNested(order, 0, specBytes, initBytes, workBytes);
  if (order >= kFirstTileOrder) *workBytes = Larger(*workBytes, 65536);
}

float* FftBuildLargeOrderPlanNested(FftSpec1D* spec, std::int32_t order, const float* sine, std::int32_t sineOrder,
                                    std::int32_t depth, float* planArea) {
  const Split split = SplitOf(order);
  const std::int32_t rowOrder = order - split.columnBits;
  float* out;
  if (rowOrder <= kLargestLeaf) {
    spec->radixTwiddles = planArea;
    out = FftBuildRadixTwiddles(rowOrder, sine, sineOrder, planArea);
    spec->workSize = static_cast<std::int32_t>(Floor32(8 * (std::int64_t{1} << rowOrder) + 31));
  } else {
    out = FftBuildLargeOrderPlanNested(spec, rowOrder, sine, sineOrder, depth + 1, planArea);
  }
  spec->columnTwiddles[depth] = out;
  // For each block of columns, each column pass (radix r after passes of product R) and each
  // position p = t f + u of the pass's span: e^(-2 pi i m (c0 + u + E t) / (r E R)), m = 1 .. r - 1.
  const std::int64_t rowLength = std::int64_t{1} << rowOrder;
  const std::int64_t blockColumns = std::int64_t{1} << (split.blockBits - split.columnBits);
  const std::int64_t quarter = (std::int64_t{1} << sineOrder) / 4;
  std::int32_t radices[4];
  const std::int32_t passes = ColumnPlan(split.columnBits, radices);
  float* w = out;
  for (std::int64_t c0 = 0; c0 < rowLength; c0 += blockColumns) {
    std::int64_t product = 1;
    for (std::int32_t i = 0; i < passes; ++i) {
      const std::int32_t r = radices[i];
      const std::int64_t stride = (std::int64_t{1} << sineOrder) / (r * rowLength * product);
      const std::int64_t span = blockColumns * product;
      for (std::int64_t p = 0; p < span; p += 4) {
        for (std::int32_t m = 1; m < r; ++m, w += 8) {
          for (int t = 0; t < 4; ++t) {
            const std::int64_t pos = p + t;
            const std::int64_t k = c0 + pos % blockColumns + rowLength * (pos / blockColumns);
            Twiddle(sine, quarter, m * k * stride, w + t, w + 4 + t);
          }
        }
      }
      product *= r;
    }
  }
  spec->workSize = static_cast<std::int32_t>(Larger(spec->workSize, 8 * (std::int64_t{1} << split.blockBits)));
  return out + 2 * (std::int64_t{1} << order);
}

float* FftBuildLargeOrderPlan(FftSpec1D* spec, std::int32_t order, const float* sine, std::int32_t sineOrder,
                              float* planArea) {
  if (order < kFirstTileOrder) {
    FftBuildBitReversalTable(order, spec->bitReverseTable);
  } else {
    FftBuildTileTable(order, spec->bitReverseTable);
  }
  float* end = FftBuildLargeOrderPlanNested(spec, order, sine, sineOrder, 0, planArea);
  if (order >= kFirstTileOrder) spec->workSize = static_cast<std::int32_t>(Larger(spec->workSize, 65536));
  return end;
}

// --- Radix-4/8 kernels and large-order drivers ---

void FftForwardRadix48(const FftComplex* src, FftComplex* dst, std::int64_t n, const float* twiddles,
                       const std::int32_t* index, FftComplex* work) {
  Radix48<false>(src, dst, n, twiddles, index, work);
}
void FftInverseRadix48(const FftComplex* src, FftComplex* dst, std::int64_t n, const float* twiddles,
                       const std::int32_t* index, FftComplex* work) {
  Radix48<true>(src, dst, n, twiddles, index, work);
}
void FftForwardRadix48Permuted(FftComplex* data, std::int64_t n, const float* twiddles, FftComplex* work,
                               std::int32_t layout) {
  Radix48Permuted<false>(data, n, twiddles, work, layout);
}
void FftInverseRadix48Permuted(FftComplex* data, std::int64_t n, const float* twiddles, FftComplex* work,
                               std::int32_t layout) {
  Radix48Permuted<true>(data, n, twiddles, work, layout);
}
void FftForwardLargeOrder(const FftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t order,
                          FftComplex* work) {
  LargeOrder<false>(spec, src, dst, order, work);
}
void FftInverseLargeOrder(const FftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t order,
                          FftComplex* work) {
  LargeOrder<true>(spec, src, dst, order, work);
}
void FftForwardLargeOrderBlock(const FftSpec1D* spec, FftComplex* data, std::int32_t order, std::int32_t depth,
                               FftComplex* work) {
  SplitTransform<false>(spec, data, order, depth, work);
}
void FftInverseLargeOrderBlock(const FftSpec1D* spec, FftComplex* data, std::int32_t order, std::int32_t depth,
                               FftComplex* work) {
  SplitTransform<true>(spec, data, order, depth, work);
}

void FftForwardPlanar(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, std::int32_t n,
                      const float* twiddles, const std::int32_t* index, float* work) {
  Planar<false>(srcRe, srcIm, dstRe, dstIm, n, twiddles, index, work);
}
void FftInversePlanar(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, std::int32_t n,
                      const float* twiddles, const std::int32_t* index, float* work) {
  Planar<true>(srcRe, srcIm, dstRe, dstIm, n, twiddles, index, work);
}
void FftForwardPlanarBitReversed(float* re, float* im, std::int32_t n, const float* twiddles, float* work) {
  Planar<false>(re, im, re, im, n, twiddles, nullptr, work);
}
void FftInversePlanarBitReversed(float* re, float* im, std::int32_t n, const float* twiddles, float* work) {
  Planar<true>(re, im, re, im, n, twiddles, nullptr, work);
}
#if FFT_LEVEL == 2 || FFT_LEVEL == 3
void FftForwardRadix48Split(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, std::int32_t n,
                            const float* twiddles, const std::int32_t* index, float* work) {
  PlanarNatural<false>(srcRe, srcIm, dstRe, dstIm, n, twiddles, index, work);
}
void FftInverseRadix48Split(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, std::int32_t n,
                            const float* twiddles, const std::int32_t* index, float* work) {
  PlanarNatural<true>(srcRe, srcIm, dstRe, dstIm, n, twiddles, index, work);
}
void FftForwardRadix48Columns4(const FftComplex* src, FftComplex* dst, std::int64_t n, const float* twiddles,
                               const std::int32_t* index, FftComplex* work) {
  Columns4Interleaved<false>(src, dst, n, twiddles, index, work);
}
void FftInverseRadix48Columns4(const FftComplex* src, FftComplex* dst, std::int64_t n, const float* twiddles,
                               const std::int32_t* index, FftComplex* work) {
  Columns4Interleaved<true>(src, dst, n, twiddles, index, work);
}
void FftForwardRadix48Columns4Split(const float* srcRe, const float* srcIm, float* dst, std::int64_t n,
                                    const float* twiddles, const std::int32_t* index) {
  Columns4<false>(PlanarRows{srcRe, srcIm}, dst, dst, n, twiddles, index);
}
void FftInverseRadix48Columns4Split(const float* srcRe, const float* srcIm, float* dst, std::int64_t n,
                                    const float* twiddles, const std::int32_t* index) {
  Columns4<true>(PlanarRows{srcRe, srcIm}, dst, dst, n, twiddles, index);
}
void FftRadix8FinalPassForward(const float* src, FftComplex* dst, std::int64_t h, std::int64_t count,
                               const float* twiddles) {
  FinalRadix8<false, Out::Interleaved>(src, Sink{reinterpret_cast<float*>(dst), nullptr, Out::Interleaved}, h, count,
                                       twiddles);
}
void FftRadix8FinalPassInverse(const float* src, FftComplex* dst, std::int64_t h, std::int64_t count,
                               const float* twiddles) {
  FinalRadix8<true, Out::Interleaved>(src, Sink{reinterpret_cast<float*>(dst), nullptr, Out::Interleaved}, h, count,
                                      twiddles);
}
void FftRadix8FinalPassForwardSplit(const float* src, float* dstRe, float* dstIm, std::int64_t h, std::int32_t count,
                                    const float* twiddles) {
  FinalRadix8<false, Out::Planar>(src, Sink{dstRe, dstIm, Out::Planar}, h, count, twiddles);
}
void FftRadix8FinalPassInverseSplit(const float* src, float* dstRe, float* dstIm, std::int64_t h, std::int32_t count,
                                    const float* twiddles) {
  FinalRadix8<true, Out::Planar>(src, Sink{dstRe, dstIm, Out::Planar}, h, count, twiddles);
}
#endif
void FftForwardRadix2Stages(FftComplex* data, std::int32_t total, std::int32_t blockLength, const float* twiddles,
                            std::int32_t /*mode*/, std::int32_t segment) {
  Radix2Stages<false>(data, total, blockLength, twiddles, segment);
}
void FftInverseRadix2Stages(FftComplex* data, std::int32_t total, std::int32_t blockLength, const float* twiddles,
                            std::int32_t /*mode*/, std::int32_t segment) {
  Radix2Stages<true>(data, total, blockLength, twiddles, segment);
}

// --- Spec sizing, set-up and release; transforms ---

FftStatus FftGetSizes1D(std::int32_t order, FftNorm flag, std::int32_t /*hint*/, std::int32_t* specBytes,
                        std::int32_t* initBytes, std::int32_t* workBytes) {
  if (order < 0 || order > kLargestOrder) return FftErrOrder;
  if (specBytes == nullptr || initBytes == nullptr || workBytes == nullptr) return FftErrNullPointer;
  if (!IsValidNorm(flag)) return FftErrFlag;
  const std::int64_t n = std::int64_t{1} << order;
  std::int64_t spec = 168;
  std::int64_t init = 0;
  std::int64_t work = 0;
  if (order > 5) {
    if (order < kFirstLargeOrder) {
      spec = Floor32(8 * n + 39);
      work = Floor32(8 * n + 31);
    } else {
      FftLargeOrderSizes(order, &spec, &init, &work);
    }
    spec += TableBytes(n) + 192;
    init = order <= 10 ? 0 : TableBytes(n) + init + 32;
    if (work > 0) work += 32;
  }
  *specBytes = static_cast<std::int32_t>(spec);
  *initBytes = static_cast<std::int32_t>(init);
  *workBytes = static_cast<std::int32_t>(work);
  return FftOk;
}

FftStatus FftInitSpecInBuffer1D(FftSpec1D** out, std::int32_t order, FftNorm flag, std::int32_t hint,
                                void* specBuffer, void* initBuffer) {
  if (out == nullptr) return FftErrNullPointer;
  if (order < 0 || order > kLargestOrder) return FftErrOrder;
  if (!IsValidNorm(flag)) return FftErrFlag;
  if (specBuffer == nullptr || (order > 10 && initBuffer == nullptr)) return FftErrNullPointer;
  char* header = Align32(static_cast<char*>(specBuffer));
  std::memset(header, 0, FftSpecHeaderBytes);
  auto* spec = reinterpret_cast<FftSpec1D*>(header);
  spec->order = order;
  spec->hint = hint;
  spec->level = FFT_LEVEL;
  const std::int64_t n = std::int64_t{1} << order;
  FftSetScaling(spec, flag, n);
  if (order > 5) {
    spec->bitReverseTable = Align32(reinterpret_cast<std::int32_t*>(header + FftSpecHeaderBytes));
    const float* sine = FftSineTable1024;
    std::int32_t sineOrder = 10;
    if (order > 10) {
      auto* table = Align32(static_cast<float*>(initBuffer));
      FftBuildSineTable(order, table);
      sine = table;
      sineOrder = order;
    }
    auto* area = Align32(reinterpret_cast<float*>(reinterpret_cast<char*>(spec->bitReverseTable) + TableBytes(n)));
    if (order < kFirstLargeOrder) {
      FftBuildBitReversalTable(order, spec->bitReverseTable);
      spec->radixTwiddles = area;
      FftBuildRadixTwiddles(order, sine, sineOrder, area);
      spec->workSize = static_cast<std::int32_t>(Floor32(8 * n + 31));
    } else {
      FftBuildLargeOrderPlan(spec, order, sine, sineOrder, area);
    }
  }
  spec->identifier = SpecKindFft1D;
  *out = spec;
  return FftOk;
}

FftStatus FftInitSpec1D(FftSpec1D** out, std::int32_t order, FftNorm flag, std::int32_t hint) {
  if (out == nullptr) return FftErrNullPointer;
  std::int32_t specBytes = 0;
  std::int32_t initBytes = 0;
  std::int32_t workBytes = 0;
  const FftStatus sized = FftGetSizes1D(order, flag, hint, &specBytes, &initBytes, &workBytes);
  if (sized != FftOk) return sized;
  void* block = FftMalloc(specBytes);
  if (block == nullptr) return FftErrMemory;
  void* init = nullptr;
  if (initBytes > 0) {
    init = FftMalloc(initBytes);
    if (init == nullptr) {
      FftFree(block);
      return FftErrMemory;
    }
  }
  FftSpec1D* spec = nullptr;
  const FftStatus set = FftInitSpecInBuffer1D(&spec, order, flag, hint, block, init);
  FftFree(init);
  if (set != FftOk) {
    FftFree(block);
    return set;
  }
  spec->ownsBlock = 1;
  *out = spec;
  return FftOk;
}

FftStatus FftFreeSpec1D(FftSpec1D* spec) {
  if (spec == nullptr) return FftErrNullPointer;
  if (!IsOwnSpec(spec)) return FftErrSpecKind;
  spec->identifier = 0;
  if (spec->ownsBlock == 1) FftFree(spec);
  return FftOk;
}

FftStatus FftGetWorkSize1D(const FftSpec1D* spec, std::int32_t* workBytes) {
  if (spec == nullptr || workBytes == nullptr) return FftErrNullPointer;
  if (!IsOwnSpec(spec)) return FftErrSpecKind;
  *workBytes = spec->workSize > 0 ? spec->workSize + 32 : 0;
  return FftOk;
}

FftStatus FftForward1D(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) {
  return Transform<false>(src, dst, spec, work);
}
FftStatus FftInverse1D(const FftComplex* src, FftComplex* dst, const FftSpec1D* spec, void* work) {
  return Transform<true>(src, dst, spec, work);
}

}  // namespace fft::FFT_LEVEL_NS
