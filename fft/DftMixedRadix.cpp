/*
 * Builds and runs mixed-radix DFT plans. Initialisation takes a spec whose radices and last stage
 * are already set, derives strides and block counts, and fills the tables that the transforms
 * later only read. A transform works by decimation in time: the leaf gathers strided inputs in
 * digit-reversed order into short DFTs, then passes from the last stage back to stage 0 join them
 * into longer ones. Large problems recurse until a piece fits the breadth-first limit. Block
 * counts, permutation and recursion all depend on that limit and must agree. The exported
 * functions fix the direction of shared templates.
 */
#include "fft/DftMixedRadix.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fft/FftMemory.h"

namespace fft {
namespace {

// Sub-problems above this many values are split depth first; smaller ones run breadth first.
constexpr std::int32_t kBreadthFirstLimit = 2000;

constexpr float kCos3 = -0.5f;
constexpr float kSin3 = 0.8660254f;
// Cosines and sines of 72 and 144 degrees. The sines are kept positive because RotateQ supplies
// the sign of the direction, so both directions share the constants.
constexpr float kCos5a = 0.309017f;
constexpr float kCos5b = -0.809017f;
constexpr float kSin5a = 0.95105654f;
constexpr float kSin5b = 0.58778524f;

inline FftComplex Add(FftComplex a, FftComplex b) { return {a.re + b.re, a.im + b.im}; }
inline FftComplex Sub(FftComplex a, FftComplex b) { return {a.re - b.re, a.im - b.im}; }
inline FftComplex Times(FftComplex a, float f) { return {a.re * f, a.im * f}; }

// y times w (forward) or times the conjugate of w (inverse).
template <bool Inverse>
inline FftComplex Twiddle(FftComplex y, FftComplex w) {
  if constexpr (Inverse) {
    return {y.re * w.re + y.im * w.im, y.im * w.re - y.re * w.im};
  } else {
    return {y.re * w.re - y.im * w.im, y.re * w.im + y.im * w.re};
  }
}

// q b with q = -i forward, +i inverse.
template <bool Inverse>
inline FftComplex RotateQ(FftComplex b) {
  return Inverse ? FftComplex{-b.im, b.re} : FftComplex{b.im, -b.re};
}

// Outputs 1 and 2 share the even part y0 - (y1 + y2) / 2 and differ only in the sign of the
// rotated odd part. Inputs come by value, so the outputs may overwrite their source.
template <bool Inverse>
inline void Dft3(FftComplex y0, FftComplex y1, FftComplex y2, FftComplex* x0, FftComplex* x1, FftComplex* x2) {
  const FftComplex s = Add(y1, y2);
  const FftComplex a = Sub(y0, Times(s, 0.5f));
  const FftComplex b = RotateQ<Inverse>(Times(Sub(y1, y2), kSin3));
  *x0 = Add(y0, s);
  *x1 = Add(a, b);
  *x2 = Sub(a, b);
}

// Outputs j and 5 - j share one even part and one rotated odd part. For output 2 the second input
// pair turns by 4 * 72 = 288 degrees, whose cosine is that of 72 and whose sine is its negative;
// hence kCos5a and the subtraction in b2.
template <bool Inverse>
inline void Dft5(const FftComplex* y, FftComplex* x0, FftComplex* x1, FftComplex* x2, FftComplex* x3,
                 FftComplex* x4) {
  const FftComplex s1 = Add(y[1], y[4]);
  const FftComplex s2 = Add(y[2], y[3]);
  const FftComplex d1 = Sub(y[1], y[4]);
  const FftComplex d2 = Sub(y[2], y[3]);
  const FftComplex a1 = Add(Add(y[0], Times(s1, kCos5a)), Times(s2, kCos5b));
  const FftComplex a2 = Add(Add(y[0], Times(s1, kCos5b)), Times(s2, kCos5a));
  const FftComplex b1 = RotateQ<Inverse>(Add(Times(d1, kSin5a), Times(d2, kSin5b)));
  const FftComplex b2 = RotateQ<Inverse>(Sub(Times(d1, kSin5b), Times(d2, kSin5a)));
  *x0 = Add(Add(y[0], s1), s2);
  *x1 = Add(a1, b1);
  *x4 = Sub(a1, b1);
  *x2 = Add(a2, b2);
  *x3 = Sub(a2, b2);
}

// p-point DFT (p odd) of in[t inStride], t < p, written to out[j outStride], by pairs of opposite
// inputs against the radix table (entries (cos, -sin) of 2 pi k / p). With tw, input t > 0 is first
// multiplied by tw[t]. Every input is read before the first output is written.
template <bool Inverse>
inline void OddDft(const FftComplex* in, std::int64_t inStride, FftComplex* out, std::int64_t outStride,
                   std::int32_t p, const FftComplex* table, const FftComplex* tw, FftComplex* scratch) {
  // The p - 1 inputs after the first form h pairs, so scratch must hold p - 1 values: the sum and
  // then the difference of each pair.
  const std::int32_t h = (p - 1) / 2;
  const FftComplex y0 = in[0];
  FftComplex total = y0;
  for (std::int32_t k = 1; k <= h; ++k) {
    FftComplex a = in[k * inStride];
    FftComplex b = in[(p - k) * inStride];
    if (tw != nullptr) {
      a = Twiddle<Inverse>(a, tw[k]);
      b = Twiddle<Inverse>(b, tw[p - k]);
    }
    scratch[2 * (k - 1)] = Add(a, b);
    scratch[2 * (k - 1) + 1] = Sub(a, b);
    total = Add(total, scratch[2 * (k - 1)]);
  }
  for (std::int32_t j = 1; j <= h; ++j) {
    FftComplex acc = y0;
    float bre = 0.0f;
    float bim = 0.0f;
    std::int32_t idx = j;
    for (std::int32_t k = 1; k <= h; ++k) {
      const FftComplex w = table[idx];
      const FftComplex s = scratch[2 * (k - 1)];
      const FftComplex d = scratch[2 * (k - 1) + 1];
      acc.re = acc.re + s.re * w.re;
      acc.im = acc.im + s.im * w.re;
      // The first term is assigned, not added to 0.0f, which keeps the sign of a negative zero.
      bre = k == 1 ? d.im * w.im : bre + d.im * w.im;
      bim = k == 1 ? d.re * w.im : bim + d.re * w.im;
      idx += j;
      if (idx >= p) idx -= p;
    }
    // With w = (cos, -sin), a pair contributes s w.re + i d w.im to forward output j. Output p - j
    // takes the opposite sign in the second part, and the inverse exchanges the two.
    if constexpr (Inverse) {
      out[j * outStride] = {acc.re + bre, acc.im - bim};
      out[(p - j) * outStride] = {acc.re - bre, acc.im + bim};
    } else {
      out[j * outStride] = {acc.re - bre, acc.im + bim};
      out[(p - j) * outStride] = {acc.re + bre, acc.im - bim};
    }
  }
  out[0] = total;
}

// Does r short DFTs for each of the n blocks. c is the input stride of the stage above the leaf,
// so the three inputs of one DFT lie r c apart. For length 12 with r = 4, c = 1 and n = 1, q = 1
// reads inputs 1, 5 and 9 and writes outputs 3 to 5. Input and output must not overlap, as the
// writes are packed while later reads are still strided.
template <bool Inverse>
void Gather3(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t r, std::int32_t n,
             const std::int32_t* perm) {
  const std::int64_t step = std::int64_t{r} * c;
  for (std::int32_t g = 0; g < n; ++g) {
    const FftComplex* base = src + perm[g];
    for (std::int32_t q = 0; q < r; ++q) {
      const FftComplex* y = base + std::int64_t{q} * c;
      FftComplex* x = out + (std::int64_t{g} * r + q) * 3;
      Dft3<Inverse>(y[0], y[step], y[2 * step], x, x + 1, x + 2);
    }
  }
}

template <bool Inverse>
void Gather5(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t r, std::int32_t n,
             const std::int32_t* perm) {
  const std::int64_t step = std::int64_t{r} * c;
  for (std::int32_t g = 0; g < n; ++g) {
    const FftComplex* base = src + perm[g];
    for (std::int32_t q = 0; q < r; ++q) {
      const FftComplex* y = base + std::int64_t{q} * c;
      const FftComplex in[5] = {y[0], y[step], y[2 * step], y[3 * step], y[4 * step]};
      FftComplex* x = out + (std::int64_t{g} * r + q) * 5;
      Dft5<Inverse>(in, x, x + 1, x + 2, x + 3, x + 4);
    }
  }
}

// Handles one block only; the caller has already added the permutation offset to src. m is the
// leaf length and r the radix of the stage above it. The outputs of each DFT are contiguous, ready
// for the first pass.
template <bool Inverse>
void GatherOdd(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t m, std::int32_t r,
               const FftComplex* table, FftComplex* scratch) {
  for (std::int32_t q = 0; q < r; ++q)
    OddDft<Inverse>(src + std::int64_t{q} * c, std::int64_t{r} * c, out + std::int64_t{q} * m, 1, m, table,
                    nullptr, scratch);
}

// Twiddle passes of radix 2 to 5: stage twiddles hold r - 1 values per column.
template <int R, bool Inverse>
void PassSmall(const FftComplex* src, FftComplex* dst, std::int32_t m, std::int32_t n, const FftComplex* tw) {
  // Each block holds R sub-transforms of length m one after the other. Column k takes one value
  // from each and writes back to the same R positions, so src may equal dst.
  const std::int64_t block = std::int64_t{R} * m;
  for (std::int32_t b = 0; b < n; ++b) {
    const FftComplex* in = src + b * block;
    FftComplex* out = dst + b * block;
    for (std::int32_t k = 0; k < m; ++k) {
      FftComplex y[R];
      y[0] = in[k];
      for (int p = 1; p < R; ++p) {
        y[p] = in[std::int64_t{p} * m + k];
        // Column 0 has unit twiddles and skips the product. The index must match the layout built
        // in DftInitMixedRadix: for R = 3, column 2 uses entries 4 and 5.
        if (k > 0) y[p] = Twiddle<Inverse>(y[p], tw[std::int64_t{R - 1} * k + p - 1]);
      }
      if constexpr (R == 2) {
        out[k] = Add(y[0], y[1]);
        out[m + k] = Sub(y[0], y[1]);
      } else if constexpr (R == 3) {
        Dft3<Inverse>(y[0], y[1], y[2], out + k, out + m + k, out + 2 * m + k);
      } else if constexpr (R == 4) {
        // Radix 4 as two radix-2 steps: the even inputs give s02 and d02, the odd ones s13 and the
        // rotated difference q13. Outputs 0 and 2 use the sums, 1 and 3 the differences.
        const FftComplex s02 = Add(y[0], y[2]);
        const FftComplex d02 = Sub(y[0], y[2]);
        const FftComplex s13 = Add(y[1], y[3]);
        const FftComplex q13 = RotateQ<Inverse>(Sub(y[1], y[3]));
        out[k] = Add(s02, s13);
        out[2 * m + k] = Sub(s02, s13);
        out[m + k] = Add(d02, q13);
        out[3 * m + k] = Sub(d02, q13);
      } else {
        Dft5<Inverse>(y, out + k, out + m + k, out + 2 * m + k, out + 3 * m + k, out + 4 * m + k);
      }
    }
  }
}

// One block of an odd radix above 5: stage twiddles hold r values per column.
template <bool Inverse>
void PassOdd(const FftComplex* src, FftComplex* dst, std::int32_t r, std::int32_t m, const FftComplex* table,
             const FftComplex* tw, FftComplex* scratch) {
  // Entry 0 of each column's r twiddles belongs to the unmultiplied first input and is not read;
  // keeping it lets OddDft index by input number. Column 0 passes null to skip the products
  // altogether.
  for (std::int32_t k = 0; k < m; ++k)
    OddDft<Inverse>(src + k, m, dst + k, m, r, table, k > 0 ? tw + std::int64_t{r} * k : nullptr, scratch);
}

// The leaf step over count blocks, from the input s into o.
template <bool Inverse>
void Leaf(const DftSpec1D* spec, const FftComplex* s, FftComplex* o, std::int32_t count, FftComplex* scratch) {
  // The leaf radix sits one entry past the last stage. Each permutation entry gives the input
  // offset of one last-stage block, which covers stage.radix leaf DFTs. The leaf radix must be
  // odd, and s and o must be separate arrays.
  const DftFactorLevel& stage = spec->factors[spec->lastStage];
  const DftFactorLevel& leaf = spec->factors[spec->lastStage + 1];
  const std::int32_t p = leaf.radix;
  const std::int32_t* perm = spec->permutationTable;
  if (p == 3) {
    Gather3<Inverse>(s, stage.productBefore, o, stage.radix, count, perm);
  } else if (p == 5) {
    Gather5<Inverse>(s, stage.productBefore, o, stage.radix, count, perm);
  } else {
    for (std::int32_t g = 0; g < count; ++g)
      GatherOdd<Inverse>(s + perm[g], stage.productBefore, o + std::int64_t{g} * stage.radix * p, p, stage.radix,
                         leaf.factorTwiddles, scratch);
  }
}

// The pass of stage i over count blocks, from a into b.
template <bool Inverse>
void Pass(const DftSpec1D* spec, std::int32_t i, const FftComplex* a, FftComplex* b, std::int32_t count,
          FftComplex* scratch) {
  const DftFactorLevel& f = spec->factors[i];
  const std::int32_t m = f.remainingLength;
  switch (f.radix) {
    case 2: PassSmall<2, Inverse>(a, b, m, count, f.stageTwiddles); break;
    case 3: PassSmall<3, Inverse>(a, b, m, count, f.stageTwiddles); break;
    case 4: PassSmall<4, Inverse>(a, b, m, count, f.stageTwiddles); break;
    case 5: PassSmall<5, Inverse>(a, b, m, count, f.stageTwiddles); break;
    // Any radix without a case here must be odd and above 5: only those have a factorTwiddles
    // table, and OddDft pairs up all inputs but the first.
    default: {
      const std::int64_t block = std::int64_t{f.radix} * m;
      for (std::int32_t g = 0; g < count; ++g)
        PassOdd<Inverse>(a + g * block, b + g * block, f.radix, m, f.factorTwiddles, f.stageTwiddles, scratch);
    }
  }
}

// Transforms the sub-problem of one depth from strided input s to contiguous output o. It relies
// on the problems above this depth all exceeding kBreadthFirstLimit, since only then is blockCount
// at this depth 1 and the permutation relative to s.
template <bool Inverse>
void Step(const DftSpec1D* spec, const FftComplex* s, FftComplex* o, std::int32_t depth, FftComplex* scratch) {
  const std::int32_t last = spec->lastStage;
  const DftFactorLevel& f = spec->factors[depth];
  // Tested before the size: below the last stage only the leaf is left, so a last stage is never
  // split further, however large it is.
  if (depth == last) {
    Leaf<Inverse>(spec, s, o, 1, scratch);
    Pass<Inverse>(spec, last, o, o, 1, scratch);
  } else if (std::int64_t{f.radix} * f.remainingLength <= kBreadthFirstLimit) {
    // The whole piece goes through the leaf, then through one stage at a time. With radices 4, 4,
    // 5, 5, 5 and leaf 3 (length 6000), a piece of 1500 at depth 1 has 100 leaf blocks of 15
    // values.
    Leaf<Inverse>(spec, s, o, spec->factors[last].blockCount, scratch);
    for (std::int32_t i = last; i >= depth; --i) Pass<Inverse>(spec, i, o, o, spec->factors[i].blockCount, scratch);
  } else {
    // Sub-transform i starts i values further along the current input stride and fills the i-th
    // run of remainingLength outputs; the pass then joins the runs in place.
    for (std::int32_t i = 0; i < f.radix; ++i)
      Step<Inverse>(spec, s + std::int64_t{i} * f.productBefore, o + std::int64_t{i} * f.remainingLength, depth + 1,
                    scratch);
    Pass<Inverse>(spec, depth, o, o, 1, scratch);
  }
}

// src and dst must be the same array or not overlap at all, because only equality is tested.
template <bool Inverse>
void Transform(const DftSpec1D* spec, const FftComplex* src, FftComplex* dst, void* work) {
  const std::int32_t n = spec->length;
  const std::int32_t last = spec->lastStage;
  FftComplex* data;
  FftComplex* scratch;
  // The leaf cannot permute in place, so an in-place call builds its data in work and places
  // scratch behind it, realigned because data + n need not be on a 32-byte boundary. Otherwise dst
  // itself holds the intermediate data and work is only scratch.
  if (src == dst) {
    data = static_cast<FftComplex*>(work);
    scratch = AlignUp32(data + n);
  } else {
    data = dst;
    scratch = static_cast<FftComplex*>(work);
  }
  // With a single stage there is no depth 1 to recurse into: factors[1] is already the leaf. This
  // must come before the size test, or a long single-stage plan would reach Step.
  if (last == 0) {
    Leaf<Inverse>(spec, src, data, 1, scratch);
  } else if (n <= kBreadthFirstLimit) {
    Leaf<Inverse>(spec, src, data, spec->factors[last].blockCount, scratch);
    for (std::int32_t i = last; i >= 1; --i) Pass<Inverse>(spec, i, data, data, spec->factors[i].blockCount, scratch);
  } else {
    const DftFactorLevel& f = spec->factors[0];
    for (std::int32_t i = 0; i < f.radix; ++i)
      Step<Inverse>(spec, src + i, data + std::int64_t{i} * f.remainingLength, 1, scratch);
  }
  // Stage 0 is held back from all three branches so that this pass can also move the result from
  // work to dst. When data is dst it runs in place.
  Pass<Inverse>(spec, 0, data, dst, 1, scratch);
}

}  // namespace

// Fills t[k] = e^(-2 pi i k / n), calling cos and sin only for the first part of the circle and
// mirroring the rest. Returns null when n is not positive, when 8 n would overflow, or when
// allocation fails. The caller owns the block and frees it with FftFreeBaseline.
FftComplex* DftMakeTwiddles(std::int32_t n) {
  if (n <= 0 || n > std::numeric_limits<std::int32_t>::max() / 8) return nullptr;
  auto* t = static_cast<FftComplex*>(FftMallocBaseline(8 * n));
  if (t == nullptr) return nullptr;
  const double w = 6.283185307179586 / static_cast<double>(n);
  auto direct = [&](std::int32_t k) {
    t[k] = FftComplex{static_cast<float>(std::cos(k * w)), static_cast<float>(-std::sin(k * w))};
  };
  if (n % 2 == 1) {
    for (std::int32_t k = 0; k <= n / 2; ++k) direct(k);
  } else {
    if (n % 4 == 2) {
      for (std::int32_t k = 0; k <= n / 4; ++k) direct(k);
    } else {
      for (std::int32_t k = 0; k <= n / 8; ++k) direct(k);
      // Reflection about 45 degrees swaps cosine and sine: for n = 16, t[3] comes from t[1]. t[n /
      // 4] comes from t[0] and so has a real part of exactly zero, which a rounded angle would not
      // give.
      for (std::int32_t k = n / 8 + 1; k <= n / 4; ++k) t[k] = FftComplex{-t[n / 4 - k].im, -t[n / 4 - k].re};
    }
    // Reflection about 90 degrees negates the cosine only. For n = 10 entries 3, 4 and 5 come from
    // 2, 1 and 0.
    for (std::int32_t k = n / 4 + 1; k <= n / 2; ++k) t[k] = FftComplex{-t[n / 2 - k].re, t[n / 2 - k].im};
  }
  // The rest of the circle is the conjugate of the first half. n = 1 does not enter this loop.
  for (std::int32_t k = n / 2 + 1; k < n; ++k) t[k] = FftComplex{t[n - k].re, -t[n - k].im};
  return t;
}

// Takes every (n / p)-th entry of the length-n table, which gives the length-p table only if p
// divides n. The caller owns the result.
FftComplex* DftRadixTable(std::int32_t p, const FftComplex* twiddles, std::int32_t n) {
  if (p <= 0 || p > std::numeric_limits<std::int32_t>::max() / 8) return nullptr;
  auto* table = static_cast<FftComplex*>(FftMallocBaseline(8 * p));
  if (table == nullptr) return nullptr;
  const std::int64_t stride = n / p;
  for (std::int32_t k = 0; k < p; ++k) table[k] = twiddles[k * stride];
  return table;
}

// Expects lastStage and the radices 0 to lastStage + 1 to be set, their product to be n, and
// twiddles to be the length-n table. The twiddles are copied, so the spec keeps no pointer to that
// table. On failure the blocks allocated so far stay in the spec's fields.
FftStatus DftInitMixedRadix(DftSpec1D* spec, std::int32_t n, const FftComplex* twiddles) {
  const std::int32_t last = spec->lastStage;
  DftFactorLevel* f = spec->factors;

  std::int32_t before = 1;
  std::int32_t remaining = n;
  for (std::int32_t i = 0; i <= last; ++i) {
    f[i].productBefore = before;
    remaining /= f[i].radix;
    f[i].remainingLength = remaining;
    before *= f[i].radix;
  }

  FftComplex* lastTable = nullptr;
  std::int32_t lastRadix = 0;
  // Remembers only the latest table, so successive odd radices above 5 that are equal share one
  // block, even with a small radix between them. 7, 4, 7 makes one table, while 7, 11, 7 makes
  // three. Whoever releases the levels must free a shared block once.
  auto radixTable = [&](std::int32_t r) -> FftComplex* {
    if (r != lastRadix) {
      lastTable = DftRadixTable(r, twiddles, n);
      if (lastTable == nullptr) return nullptr;
      lastRadix = r;
    }
    return lastTable;
  };
  for (std::int32_t i = 0; i <= last; ++i) {
    DftFactorLevel& s = f[i];
    if (i == 0) {
      s.blockCount = 1;
    } else {
      const DftFactorLevel& prev = f[i - 1];
      // Above the limit each sub-transform runs by itself, so counting restarts at 1; otherwise
      // the blocks multiply. For length 6000 with radices 4, 4, 5, 5, 5 and leaf 3 the counts are
      // 1, 1, 4, 20 and 100.
      s.blockCount = std::int64_t{prev.radix} * prev.remainingLength > kBreadthFirstLimit ? 1 : prev.blockCount * prev.radix;
    }
    const std::int32_t r = s.radix;
    const std::int32_t m = s.remainingLength;
    if (r % 2 == 1 && r > 5) {
      s.factorTwiddles = radixTable(r);
      if (s.factorTwiddles == nullptr) return FftErrMemory;
    }
    if (i == last && f[last + 1].radix > 5) {
      f[last + 1].factorTwiddles = radixTable(f[last + 1].radix);
      if (f[last + 1].factorTwiddles == nullptr) return FftErrMemory;
    }
    s.stageTwiddles = static_cast<FftComplex*>(FftMallocBaseline(8 * r * m));
    if (s.stageTwiddles == nullptr) return FftErrMemory;
    // The stage needs powers of the root of order r m. As n = p r m, these are every p-th entry of
    // the length-n table, and the largest index, (r - 1)(m - 1) p, stays below n.
    const std::int64_t p = s.productBefore;
    for (std::int64_t j = 0; j < m; ++j) {
      if (r <= 5) {
        for (std::int64_t k = 1; k < r; ++k) s.stageTwiddles[(r - 1) * j + k - 1] = twiddles[k * j * p];
      } else {
        for (std::int64_t k = 0; k < r; ++k) s.stageTwiddles[r * j + k] = twiddles[k * j * p];
      }
    }
  }

  std::int64_t largestOdd = 0;
  for (std::int32_t i = 0; i <= last + 1; ++i)
    if (f[i].radix % 2 == 1 && f[i].radix > 5) largestOdd = std::max<std::int64_t>(largestOdd, f[i].radix);
  // Room for OddDft's scratch at the largest radix, the n values of an in-place call, and slack
  // for aligning the scratch.
  const std::int64_t work = 8 * largestOdd + 64 + 8 * std::int64_t{n};
  if (work > std::numeric_limits<std::int32_t>::max()) return FftErrSize;
  spec->workSize = static_cast<std::int32_t>(work);

  // Digit reversal over the radices from the breadth-first start on, scaled to input offsets.
  const std::int32_t count = f[last].blockCount;
  // Entries are needed only for the blocks of one leaf call, not for the whole transform: 100
  // entries serve length 6000 in the example above.
  spec->permutationTable = static_cast<std::int32_t*>(FftMallocBaseline(4 * count));
  if (spec->permutationTable == nullptr) return FftErrMemory;
  std::int32_t* perm = spec->permutationTable;
  perm[0] = 0;
  std::int32_t len = 1;
  for (std::int32_t i = last - 1; i >= 0; --i) {
    const std::int32_t r = f[i].radix;
    // For outer radix 4 and inner radix 3 the entries 0, 1, 2 become 0, 4, 8, 1, 5, 9, 2, 6, 10,
    // 3, 7, 11.
    if (len < count) {
      // New entry v len + t = v + r old[t]; built from the top so the old entries are read first.
      for (std::int32_t v = r - 1; v >= 0; --v)
        for (std::int32_t t = len - 1; t >= 0; --t) perm[v * len + t] = v + r * perm[t];
      len *= r;
    } else {
      // Radices handled depth first add no entries, since recursion already moves the input
      // pointer. They only widen the stride, so the offsets grow by the same factor.
      for (std::int32_t g = 0; g < count; ++g) perm[g] *= r;
    }
  }
  return FftOk;
}

// work must hold spec->workSize bytes when src equals dst.
void DftMixedRadixForward(const DftSpec1D* spec, const FftComplex* src, FftComplex* dst, void* work) {
  Transform<false>(spec, src, dst, work);
}

void DftMixedRadixInverse(const DftSpec1D* spec, const FftComplex* src, FftComplex* dst, void* work) {
  Transform<true>(spec, src, dst, work);
}

// Runs one sub-transform by itself. src must already point at its first input, and every problem
// above depth must be longer than kBreadthFirstLimit. out receives contiguous values and must not
// overlap src; scratch needs room for the largest odd radix above 5.
void DftMixedRadixStep(const DftSpec1D* spec, const FftComplex* src, FftComplex* out, std::int32_t depth,
                       FftComplex* scratch) {
  Step<false>(spec, src, out, depth, scratch);
}

void DftMixedRadixInverseLevel(const DftSpec1D* spec, const FftComplex* src, FftComplex* out,
                               std::int32_t depth, FftComplex* scratch) {
  Step<true>(spec, src, out, depth, scratch);
}

// n is the number of permutation entries used and r the number of DFTs for each, so out receives 3
// r n values.
void DftGather3Forward(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t r, std::int32_t n,
                       const std::int32_t* perm) {
  Gather3<false>(src, c, out, r, n, perm);
}
void DftGather3Inverse(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t r, std::int32_t n,
                       const std::int32_t* perm) {
  Gather3<true>(src, c, out, r, n, perm);
}
void DftGather5Forward(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t r, std::int32_t n,
                       const std::int32_t* perm) {
  Gather5<false>(src, c, out, r, n, perm);
}
void DftGather5Inverse(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t r, std::int32_t n,
                       const std::int32_t* perm) {
  Gather5<true>(src, c, out, r, n, perm);
}
void DftGatherOddForward(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t m, std::int32_t r,
                         const FftComplex* table, FftComplex* scratch) {
  GatherOdd<false>(src, c, out, m, r, table, scratch);
}
void DftGatherOddInverse(const FftComplex* src, std::int32_t c, FftComplex* out, std::int32_t m, std::int32_t r,
                         const FftComplex* table, FftComplex* scratch) {
  GatherOdd<true>(src, c, out, m, r, table, scratch);
}

// s may equal d. tw holds r - 1 values for each of the m columns, including the unread column 0,
// and all n blocks use the same set.
void DftPass2Forward(const FftComplex* s, FftComplex* d, std::int32_t m, std::int32_t n, const FftComplex* tw) {
  PassSmall<2, false>(s, d, m, n, tw);
}
void DftPass2Inverse(const FftComplex* s, FftComplex* d, std::int32_t m, std::int32_t n, const FftComplex* tw) {
  PassSmall<2, true>(s, d, m, n, tw);
}
void DftPass3Forward(const FftComplex* s, FftComplex* d, std::int32_t m, std::int32_t n, const FftComplex* tw) {
  PassSmall<3, false>(s, d, m, n, tw);
}
void DftPass3Inverse(const FftComplex* s, FftComplex* d, std::int32_t m, std::int32_t n, const FftComplex* tw) {
  PassSmall<3, true>(s, d, m, n, tw);
}
void DftPass4Forward(const FftComplex* s, FftComplex* d, std::int32_t m, std::int32_t n, const FftComplex* tw) {
  PassSmall<4, false>(s, d, m, n, tw);
}
void DftPass4Inverse(const FftComplex* s, FftComplex* d, std::int32_t m, std::int32_t n, const FftComplex* tw) {
  PassSmall<4, true>(s, d, m, n, tw);
}
void DftPass5Forward(const FftComplex* s, FftComplex* d, std::int32_t m, std::int32_t n, const FftComplex* tw) {
  PassSmall<5, false>(s, d, m, n, tw);
}
void DftPass5Inverse(const FftComplex* s, FftComplex* d, std::int32_t m, std::int32_t n, const FftComplex* tw) {
  PassSmall<5, true>(s, d, m, n, tw);
}
// Joins a single block, so a caller with several must advance src and dst by r m values between
// calls. tw here has r values per column, unlike the passes of radix 2 to 5, and scratch holds r -
// 1 values.
void DftPassOddForward(const FftComplex* src, FftComplex* dst, std::int32_t r, std::int32_t m,
                       const FftComplex* table, const FftComplex* tw, FftComplex* scratch) {
  PassOdd<false>(src, dst, r, m, table, tw, scratch);
}
void DftPassOddInverse(const FftComplex* src, FftComplex* dst, std::int32_t r, std::int32_t m,
                       const FftComplex* table, const FftComplex* tw, FftComplex* scratch) {
  PassOdd<true>(src, dst, r, m, table, tw, scratch);
}

}  // namespace fft
