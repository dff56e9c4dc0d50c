// Bit-reversal reorderings, radix-4 passes and float scaling of the baseline level.
#include <utility>

#include "fft/FftKernels.h"
#include "fft/FftVector.h"

namespace fft {
namespace {

inline FftComplex Add(FftComplex a, FftComplex b) { return {a.re + b.re, a.im + b.im}; }
inline FftComplex Sub(FftComplex a, FftComplex b) { return {a.re - b.re, a.im - b.im}; }
// (a + ib)(c + id) = (ac - bd) + i(ad + bc)
inline FftComplex Mul(FftComplex a, FftComplex w) {
  return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}
// a times the conjugate of w
inline FftComplex MulConj(FftComplex a, FftComplex w) {
  return {a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im};
}
inline FftComplex MinusI(FftComplex a) { return {a.im, -a.re}; }
inline FftComplex PlusI(FftComplex a) { return {-a.im, a.re}; }

// The tables hold forward factors; conjugating them here lets the inverse use the same records.
template <bool Inverse>
inline FftComplex Twiddle(FftComplex a, FftComplex w) {
  return Inverse ? MulConj(a, w) : Mul(a, w);
}
// Rotation by -i forward, by +i inverse.
template <bool Inverse>
inline FftComplex RotateNeg(FftComplex a) {
  return Inverse ? PlusI(a) : MinusI(a);
}

// Gives the exact exponent for a power of two, and 0 for n = 1.
int Log2(std::int32_t n) {
  int p = 0;
  while ((std::int32_t{1} << p) < n) ++p;
  return p;
}

// The radix-4 butterfly on A0 = x0 and the twiddled A1 (from x2), A2 (from x1), A3 (from x3).
template <bool Inverse>
inline void Butterfly4(FftComplex* x0, FftComplex* x1, FftComplex* x2, FftComplex* x3,
                       FftComplex a0, FftComplex a1, FftComplex a2, FftComplex a3) {
  // The inputs arrive by value, so the outputs may overwrite the places they were read from.
  const FftComplex s02 = Add(a0, a2);
  const FftComplex d02 = Sub(a0, a2);
  const FftComplex s13 = Add(a1, a3);
  const FftComplex r13 = RotateNeg<Inverse>(Sub(a1, a3));
  *x0 = Add(s02, s13);
  *x1 = Add(d02, r13);
  *x2 = Sub(s02, s13);
  *x3 = Sub(d02, r13);
}

// Works in place from bit-reversed input to natural order, unscaled, for n a power of two of at
// least 4. The factors are picked by a stride derived from n, so tw must be the table built for
// this same n.
template <bool Inverse>
void Radix4Passes(FftComplex* a, std::int32_t n, const FftRadix4Record* tw) {
  const int p = Log2(n);
  // Span 1 to 4, no twiddles.
  for (std::int32_t i = 0; i < n; i += 4) {
    FftComplex* x = a + i;
    Butterfly4<Inverse>(x, x + 1, x + 2, x + 3, x[0], x[2], x[1], x[3]);
  }
  // L is the span already transformed. An odd exponent needs one radix-2 pass to let steps of four
  // end exactly at n: 1024 goes 4, 16, 64, 256, 1024, while 512 goes 4, 8, 32, 128, 512.
  std::int32_t L = 4;
  if (p % 2 == 1) {
    // Radix-2 pass, span 4 to 8; w8 and w8^3 from the first factor of record n/8, w8^2 = -i.
    const FftComplex w8 = tw[n / 8].w1;
    // w8 lies at -45 degrees and its cube at -135 degrees, so only the sign of the real part
    // changes.
    const FftComplex w83 = {-w8.re, w8.im};
    for (std::int32_t g = 0; g < n; g += 8) {
      FftComplex* e = a + g;
      FftComplex* o = e + 4;
      const FftComplex t0 = o[0];
      const FftComplex t1 = Twiddle<Inverse>(o[1], w8);
      const FftComplex t2 = RotateNeg<Inverse>(o[2]);
      const FftComplex t3 = Twiddle<Inverse>(o[3], w83);
      const FftComplex t[4] = {t0, t1, t2, t3};
      for (int k = 0; k < 4; ++k) {
        const FftComplex ek = e[k];
        e[k] = Add(ek, t[k]);
        o[k] = Sub(ek, t[k]);
      }
    }
    L = 8;
  }
  for (; 4 * L <= n; L *= 4) {
    const std::int32_t stride = n / (4 * L);
    for (std::int32_t block = 0; block < n; block += 4 * L) {
      FftComplex* x = a + block;
      // Position 0 has factors of 1 and is done without multiplying. The middle quarters are
      // crossed because bit reversal stores the samples with index 2 mod 4 before those with index
      // 1 mod 4.
      Butterfly4<Inverse>(x, x + L, x + 2 * L, x + 3 * L, x[0], x[2 * L], x[L], x[3 * L]);
      for (std::int32_t k = 1; k < L; ++k) {
        // For n = 1024 and L = 4 the stride is 64, so k = 1 to 3 read records 64, 128 and 192; the
        // last pass has stride 1 and reads records 1 to 255.
        const FftRadix4Record& r = tw[k * stride];
        FftComplex* y = x + k;
        const FftComplex a1 = Twiddle<Inverse>(y[2 * L], r.w1);
        const FftComplex a2 = Twiddle<Inverse>(y[L], r.w2);
        const FftComplex a3 = Twiddle<Inverse>(y[3 * L], r.w3);
        Butterfly4<Inverse>(y, y + L, y + 2 * L, y + 3 * L, y[0], a1, a2, a3);
      }
    }
  }
}

}  // namespace

// Lengths below 8 are written out directly and do not read the table. Source and destination must
// be different arrays, since both halves of an exchange are read from src after dst has been
// written.
void FftBitReverseCopy(const FftComplex* src, FftComplex* dst, std::int32_t n, const std::int32_t* table) {
  if (n < 8) {
    dst[0] = src[0];
    dst[n - 1] = src[n - 1];
    if (n > 2) {
      dst[1] = src[2];
      dst[2] = src[1];
    }
    return;
  }
  const std::int32_t half = n / 2;
  const std::int32_t* t = table;
  // Each pair moves eight samples. For n = 16 the entries 4 and 8 give k = 2 and d = 4, so dst[5]
  // takes src[10] and dst[12] takes src[3]. For n = 8 there are no pairs and the table is 0, 4, 0.
  for (; *t != 0; t += 2) {
    const std::int32_t k = t[0] / 2;  // 2k
    const std::int32_t d = t[1] / 2;  // 2d
    dst[d] = src[k];
    dst[d + 1] = src[half + k];
    dst[half + d] = src[k + 1];
    dst[half + d + 1] = src[half + k + 1];
    dst[k] = src[d];
    dst[k + 1] = src[half + d];
    dst[half + k] = src[d + 1];
    dst[half + k + 1] = src[half + d + 1];
  }
  // The 0 ending the pair list stands for k = 0; the fixed points follow up to their 0.
  do {
    const std::int32_t k = *t / 2;
    dst[k] = src[k];
    dst[k + 1] = src[half + k];
    dst[half + k] = src[k + 1];
    dst[half + k + 1] = src[half + k + 1];
  } while (*++t != 0);
}

void FftBitReverseInPlace(FftComplex* data, std::int32_t n, const std::int32_t* table) {
  if (n < 4) return;
  const std::int32_t half = n / 2;
  const std::int32_t* t = table;
  for (; *t != 0; t += 2) {
    const std::int32_t k = t[0] / 2;
    const std::int32_t d = t[1] / 2;
    std::swap(data[k], data[d]);
    std::swap(data[k + 1], data[half + d]);
    std::swap(data[half + k], data[d + 1]);
    std::swap(data[half + k + 1], data[half + d + 1]);
  }
  // At a fixed point, samples k and half + k + 1 already stand in place, so one swap is enough.
  // The test comes after the body so that the leading 0 is handled as an index and the next 0 ends
  // the list.
  do {
    const std::int32_t k = *t / 2;
    std::swap(data[k + 1], data[half + k]);
  } while (*++t != 0);
}

void FftRadix4Forward(FftComplex* data, std::int32_t n, const FftRadix4Record* twiddles) {
  Radix4Passes<false>(data, n, twiddles);
}

void FftRadix4Inverse(FftComplex* data, std::int32_t n, const FftRadix4Record* twiddles) {
  Radix4Passes<true>(data, n, twiddles);
}

// count is in floats, twice the number of complex samples. A factor of 1 leaves the data
// untouched, and a factor of 0 returns the status of ZeroReal.
FftStatus FftScaleFloats(float factor, float* data, std::int32_t count) {
  if (data == nullptr) return FftErrNullPointer;
  if (count <= 0) return FftErrSize;
  if (factor == 1.0f) return FftOk;
  if (factor == 0.0f) return ZeroReal(data, count);
  for (std::int32_t i = 0; i < count; ++i) data[i] = data[i] * factor;
  return FftOk;
}

}  // namespace fft
