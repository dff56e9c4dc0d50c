// Straight-line DFT kernels of the lengths 3 to 15 that are not powers of two, and the DFT kernel table.
#include "fft/DftKernels.h"
#include "fft/FftLevel.h"

namespace fft {
namespace {

// cos and sin of 2 pi j / P for j = 1..(P-1)/2 (index 0 unused), single precision.
template <int P>
struct PrimeConstants;
template <>
struct PrimeConstants<3> {
  static constexpr float c[2] = {1.0f, -0.5f};
  static constexpr float s[2] = {0.0f, 0.8660254f};
};
template <>
struct PrimeConstants<5> {
  // The cosines from index 1 up add to -1/2 for each prime, a quick check on edited digits: here
  // 0.309017 - 0.809017 = -0.5.
  static constexpr float c[3] = {1.0f, 0.309017f, -0.809017f};
  static constexpr float s[3] = {0.0f, 0.95105654f, 0.58778524f};
};
template <>
struct PrimeConstants<7> {
  static constexpr float c[4] = {1.0f, 0.6234898f, -0.22252093f, -0.90096885f};
  static constexpr float s[4] = {0.0f, 0.7818315f, 0.9749279f, 0.43388373f};
};
template <>
struct PrimeConstants<11> {
  static constexpr float c[6] = {1.0f, 0.8412535f, 0.41541502f, -0.14231484f, -0.65486073f, -0.959493f};
  static constexpr float s[6] = {0.0f, 0.54064083f, 0.90963197f, 0.98982143f, 0.7557496f, 0.28173256f};
};
template <>
struct PrimeConstants<13> {
  static constexpr float c[7] = {1.0f, 0.885456f, 0.56806475f, 0.12053668f, -0.3546049f, -0.7485108f, -0.97094184f};
  static constexpr float s[7] = {0.0f, 0.46472317f, 0.82298386f, 0.99270886f, 0.9350162f, 0.66312265f, 0.23931566f};
};

// cos and sin of 2 pi j / P for any j >= 0, folded onto the stored half (sines above pi negative).
template <int P>
constexpr float CosOf(int j) {
  // Reduces the index product to one turn, then mirrors its upper half. With P = 7, j = 9 becomes
  // 2 and reads c[2], while j = 4 lies above 7 / 2 = 3 and reads c[3], as cosine is even; SinOf
  // gives -s[3] there.
  j %= P;
  return j <= P / 2 ? PrimeConstants<P>::c[j] : PrimeConstants<P>::c[P - j];
}
template <int P>
constexpr float SinOf(int j) {
  j %= P;
  return j <= P / 2 ? PrimeConstants<P>::s[j] : -PrimeConstants<P>::s[P - j];
}

// e^(2 pi i j / 9) for j = 1, 2, 4: the twiddles of the 3 x 3 length-9 kernel.
constexpr float kCos9[5] = {1.0f, 0.76604444f, 0.17364818f, 0.0f, -0.9396926f};
// Both tables are indexed by the exponent g j itself, which takes only the values 1, 2 and 4 in
// Kernel9, so the zeros at index 3 are never read.
constexpr float kSin9[5] = {0.0f, 0.64278764f, 0.9848077f, 0.0f, 0.34202015f};

inline FftComplex Add(FftComplex a, FftComplex b) { return {a.re + b.re, a.im + b.im}; }
inline FftComplex Sub(FftComplex a, FftComplex b) { return {a.re - b.re, a.im - b.im}; }
inline FftComplex Times(FftComplex a, float f) { return {a.re * f, a.im * f}; }

// Prime length P by symmetric pairs: S_k = x_k + x_(P-k), D_k = x_k - x_(P-k); scaled forms multiply
// x_0, S_k and D_k by the factor.
template <int P, bool Inverse, bool Scaled>
inline void PrimeDft(const FftComplex* x, FftComplex* out, float scale) {
  constexpr int h = (P - 1) / 2;
  FftComplex x0 = x[0];
  FftComplex sum[h + 1];
  FftComplex diff[h + 1];
  // x is read completely by the end of this loop, before anything goes to out, so out may be the
  // same array as x.
  for (int k = 1; k <= h; ++k) {
    sum[k] = Add(x[k], x[P - k]);
    diff[k] = Sub(x[k], x[P - k]);
    // The transform is linear, so scaling x_0, S_k and D_k once here scales the whole result
    // without another pass over out.
    if constexpr (Scaled) {
      sum[k] = Times(sum[k], scale);
      diff[k] = Times(diff[k], scale);
    }
  }
  if constexpr (Scaled) x0 = Times(x0, scale);
  FftComplex total = x0;
  for (int k = 1; k <= h; ++k) total = Add(total, sum[k]);
  // Outputs l and P - l share their sums: the cosine part a is the same in both and the sine part
  // b only changes sign. One round thus gives two outputs, and l need only run to h.
  for (int l = 1; l <= h; ++l) {
    FftComplex a = x0;
    float bre = 0.0f;
    float bim = 0.0f;
    for (int k = 1; k <= h; ++k) {
      const float c = CosOf<P>(l * k);
      const float s = SinOf<P>(l * k);
      a.re = a.re + c * sum[k].re;
      a.im = a.im + c * sum[k].im;
      // The first term is assigned instead of added to 0.0f, because 0.0f + -0.0f is +0.0f and
      // would lose the sign of a negative zero.
      bre = k == 1 ? s * diff[k].im : bre + s * diff[k].im;
      bim = k == 1 ? s * diff[k].re : bim + s * diff[k].re;
    }
    // bre and bim hold s D_k with the parts swapped, since multiplying by -i maps (re, im) to (im,
    // -re). The forward output l therefore adds bre and subtracts bim, and the inverse does the
    // reverse.
    if constexpr (Inverse) {
      out[l] = {a.re - bre, a.im + bim};
      out[P - l] = {a.re + bre, a.im - bim};
    } else {
      out[l] = {a.re + bre, a.im - bim};
      out[P - l] = {a.re - bre, a.im + bim};
    }
  }
  out[0] = total;
}

// The unscaled short transforms of the second prime-factor stage: 2, 3, 4 (additions only), 5, 7.
template <int N, bool Inverse>
inline void ShortDft(const FftComplex* y, FftComplex* out) {
  // Lengths 2 and 4 need their own branches because the pairing in PrimeDft works only for odd
  // lengths: index N / 2 has no partner.
  if constexpr (N == 2) {
    out[0] = Add(y[0], y[1]);
    out[1] = Sub(y[0], y[1]);
  } else if constexpr (N == 4) {
    const FftComplex s02 = Add(y[0], y[2]);
    const FftComplex d02 = Sub(y[0], y[2]);
    const FftComplex s13 = Add(y[1], y[3]);
    const FftComplex d13 = Sub(y[1], y[3]);
    // q (y1 - y3) with q = +i inverse, -i forward
    const FftComplex q = Inverse ? FftComplex{-d13.im, d13.re} : FftComplex{d13.im, -d13.re};
    out[0] = Add(s02, s13);
    out[2] = Sub(s02, s13);
    out[1] = Add(d02, q);
    out[3] = Sub(d02, q);
  } else {
    PrimeDft<N, Inverse, false>(y, out, 1.0f);
  }
}

// The local copies let src and dst overlap: dst is not touched until the transform is complete.
template <int P, bool Inverse, bool Scaled>
inline void PrimeKernel(const FftComplex* src, FftComplex* dst, float scale) {
  FftComplex x[P];
  for (int i = 0; i < P; ++i) x[i] = src[i];
  FftComplex out[P];
  PrimeDft<P, Inverse, Scaled>(x, out, scale);
  for (int i = 0; i < P; ++i) dst[i] = out[i];
}

// Length 9: length-3 transforms of (x_g, x_g+3, x_g+6), twiddles e^(-+2 pi i g j / 9), then length-3
// transforms across the groups.
template <bool Inverse, bool Scaled>
inline void Kernel9(const FftComplex* src, FftComplex* dst, float scale) {
  // y[g][j] is output j of the length-3 transform of group g. Only this first stage takes the
  // scale; giving it to the second as well would apply the factor twice.
  FftComplex y[3][3];
  for (int g = 0; g < 3; ++g) {
    const FftComplex in[3] = {src[g], src[g + 3], src[g + 6]};
    PrimeDft<3, Inverse, Scaled>(in, y[g], scale);
  }
  for (int g = 1; g < 3; ++g) {
    for (int j = 1; j < 3; ++j) {
      const int e = g * j;  // 1, 2, 2, 4
      const float wr = kCos9[e];
      const float wi = Inverse ? kSin9[e] : -kSin9[e];
      const FftComplex v = y[g][j];
      y[g][j] = {v.re * wr - v.im * wi, v.re * wi + v.im * wr};
    }
  }
  FftComplex out[9];
  // Output q + 3 u is term u of the transform across the groups, because the remaining factor e^(2
  // pi i 3 u g / 9) has period 3 in g: output 7 comes from q = 1, u = 2.
  for (int q = 0; q < 3; ++q) {
    const FftComplex in[3] = {y[0][q], y[1][q], y[2][q]};
    FftComplex z[3];
    PrimeDft<3, Inverse, false>(in, z, 1.0f);
    out[q] = z[0];
    out[q + 3] = z[1];
    out[q + 6] = z[2];
  }
  for (int i = 0; i < 9; ++i) dst[i] = out[i];
}

// The k in 0..N1*N2-1 with k = u (mod N1) and k = v (mod N2).
constexpr int Crt(int n1, int n2, int u, int v) {
  // Exactly one k matches when n1 and n2 are coprime and u and v are in range, so the final return
  // is not reached then. For (2, 3, 1, 2) the search stops at 5: 5 % 2 = 1 and 5 % 3 = 2.
  for (int k = 0; k < n1 * n2; ++k)
    if (k % n1 == u && k % n2 == v) return k;
  return 0;
}

// Prime-factor (Good-Thomas) length N1 x N2 without twiddles: element (a, b) is input
// (N2 a + N1 b) mod N; length-N2 transforms along b first, then length-N1 transforms along a.
template <int N1, int N2, bool Inverse, bool Scaled>
inline void PrimeFactorKernel(const FftComplex* src, FftComplex* dst, float scale) {
  // The exponent k (N2 a + N1 b) / N splits into k a / N1 + k b / N2 with no term in a b, which is
  // why no twiddles appear. N1 and N2 must be coprime; otherwise the index map would take some
  // inputs twice and miss others.
  constexpr int n = N1 * N2;
  FftComplex z[N1][N2];
  for (int a = 0; a < N1; ++a) {
    FftComplex in[N2];
    // For length 12 as 4 x 3, element (3, 2) is input (9 + 8) % 12 = 5.
    for (int b = 0; b < N2; ++b) in[b] = src[(N2 * a + N1 * b) % n];
    PrimeDft<N2, Inverse, Scaled>(in, z[a], scale);
  }
  FftComplex out[n];
  for (int v = 0; v < N2; ++v) {
    FftComplex y[N1];
    for (int a = 0; a < N1; ++a) y[a] = z[a][v];
    FftComplex w[N1];
    ShortDft<N1, Inverse>(y, w);
    for (int u = 0; u < N1; ++u) out[Crt(N1, N2, u, v)] = w[u];
  }
  for (int i = 0; i < n; ++i) dst[i] = out[i];
}

// Fits a two-argument kernel to the three-argument form of the table and drops the factor. Inverse
// rows use the forward kernels of lengths 1 and 2 too, since both directions compute the same sums
// there.
template <void (*Kernel)(const FftComplex*, FftComplex*)>
void PlainEntry(const FftComplex* src, FftComplex* dst, float /*scale*/) {
  Kernel(src, dst);
}

}  // namespace

// IMPL takes the direction first and the scaling second. Both are bool, so a swapped order would
// still compile. The unscaled functions pass 1.0f only to fill the parameter.
#define FFT_DFT_KERNELS(N, IMPL)                                                                        \
  void DftForward##N(const FftComplex* s, FftComplex* d) { IMPL<false, false>(s, d, 1.0f); }            \
  void DftForwardScaled##N(const FftComplex* s, FftComplex* d, float f) { IMPL<false, true>(s, d, f); } \
  void DftSmallInverse##N(const FftComplex* s, FftComplex* d) { IMPL<true, false>(s, d, 1.0f); }        \
  void DftSmallInverseScaled##N(const FftComplex* s, FftComplex* d, float f) { IMPL<true, true>(s, d, f); }

namespace {
template <bool I, bool S> inline void Impl3(const FftComplex* s, FftComplex* d, float f) { PrimeKernel<3, I, S>(s, d, f); }
template <bool I, bool S> inline void Impl5(const FftComplex* s, FftComplex* d, float f) { PrimeKernel<5, I, S>(s, d, f); }
template <bool I, bool S> inline void Impl7(const FftComplex* s, FftComplex* d, float f) { PrimeKernel<7, I, S>(s, d, f); }
template <bool I, bool S> inline void Impl11(const FftComplex* s, FftComplex* d, float f) { PrimeKernel<11, I, S>(s, d, f); }
template <bool I, bool S> inline void Impl13(const FftComplex* s, FftComplex* d, float f) { PrimeKernel<13, I, S>(s, d, f); }
template <bool I, bool S> inline void Impl6(const FftComplex* s, FftComplex* d, float f) { PrimeFactorKernel<2, 3, I, S>(s, d, f); }
template <bool I, bool S> inline void Impl10(const FftComplex* s, FftComplex* d, float f) { PrimeFactorKernel<2, 5, I, S>(s, d, f); }
// The order 4 x 3 matters: the second factor goes to PrimeDft, which takes odd primes only, while
// the first goes to ShortDft, which has a branch for 4.
template <bool I, bool S> inline void Impl12(const FftComplex* s, FftComplex* d, float f) { PrimeFactorKernel<4, 3, I, S>(s, d, f); }
template <bool I, bool S> inline void Impl14(const FftComplex* s, FftComplex* d, float f) { PrimeFactorKernel<2, 7, I, S>(s, d, f); }
template <bool I, bool S> inline void Impl15(const FftComplex* s, FftComplex* d, float f) { PrimeFactorKernel<3, 5, I, S>(s, d, f); }
// 9 = 3 x 3 has no coprime split, so it needs the kernel with twiddles.
template <bool I, bool S> inline void Impl9(const FftComplex* s, FftComplex* d, float f) { Kernel9<I, S>(s, d, f); }
}  // namespace

FFT_DFT_KERNELS(3, Impl3)
FFT_DFT_KERNELS(5, Impl5)
FFT_DFT_KERNELS(6, Impl6)
FFT_DFT_KERNELS(7, Impl7)
FFT_DFT_KERNELS(9, Impl9)
FFT_DFT_KERNELS(10, Impl10)
FFT_DFT_KERNELS(11, Impl11)
FFT_DFT_KERNELS(12, Impl12)
FFT_DFT_KERNELS(13, Impl13)
FFT_DFT_KERNELS(14, Impl14)
FFT_DFT_KERNELS(15, Impl15)
#undef FFT_DFT_KERNELS

// One row: the power-of-two slots from ns, the others d::P<n> (plain) and d::S<n> (scaled).
#define FFT_DFT_ROW(ns, fwd, d, P, S)                                                                       \
  PlainEntry<ns::FftDirectForward1>, PlainEntry<ns::FftDirectForward2>, PlainEntry<d::P##3>,                \
      PlainEntry<ns::FftDirect##fwd##4>, PlainEntry<d::P##5>, PlainEntry<d::P##6>, PlainEntry<d::P##7>,      \
      PlainEntry<ns::FftDirect##fwd##8>, PlainEntry<d::P##9>, PlainEntry<d::P##10>, PlainEntry<d::P##11>,    \
      PlainEntry<d::P##12>, PlainEntry<d::P##13>, PlainEntry<d::P##14>, PlainEntry<d::P##15>,               \
      PlainEntry<ns::FftDirect##fwd##16>, ns::FftDirectForwardScaled1, ns::FftDirectForwardScaled2, d::S##3, \
      ns::FftDirect##fwd##Scaled4, d::S##5, d::S##6, d::S##7, ns::FftDirect##fwd##Scaled8, d::S##9, d::S##10, \
      d::S##11, d::S##12, d::S##13, d::S##14, d::S##15, ns::FftDirect##fwd##Scaled16
#define FFT_DFT_FORWARD_BLOCK(ns) FFT_DFT_ROW(ns, Forward, fft, DftForward, DftForwardScaled)
#define FFT_DFT_INVERSE_BLOCK(ns) FFT_DFT_ROW(ns, Inverse, fft, DftSmallInverse, DftSmallInverseScaled)
#define FFT_DFT_LEVEL_FORWARD(ns) FFT_DFT_ROW(ns, Forward, ns, DftDirectForward, DftDirectForwardScaled)
#define FFT_DFT_LEVEL_INVERSE(ns) FFT_DFT_ROW(ns, Inverse, ns, DftDirectInverse, DftDirectInverseScaled)

// Levels 1 to 4 hold their own kernels of every length.
const FftKernel dftKernelTable[DftKernelTableSize] = {
    FFT_DFT_FORWARD_BLOCK(fft),  FFT_DFT_LEVEL_FORWARD(sse3),  FFT_DFT_LEVEL_FORWARD(ssse3),
    FFT_DFT_LEVEL_FORWARD(sse4), FFT_DFT_LEVEL_FORWARD(avx),   FFT_DFT_INVERSE_BLOCK(fft),
    FFT_DFT_LEVEL_INVERSE(sse3), FFT_DFT_LEVEL_INVERSE(ssse3), FFT_DFT_LEVEL_INVERSE(sse4),
    FFT_DFT_LEVEL_INVERSE(avx),
};
#undef FFT_DFT_ROW
#undef FFT_DFT_FORWARD_BLOCK
#undef FFT_DFT_LEVEL_FORWARD
#undef FFT_DFT_LEVEL_INVERSE
#undef FFT_DFT_INVERSE_BLOCK

}  // namespace fft
