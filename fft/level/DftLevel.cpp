// One processor level's mixed-radix DFT butterflies: the direct kernels of the lengths 3 to 15 that
// are not powers of two, the gathering first passes, the twiddled passes and the split-layout
// conversion. Built for levels 1 to 4 (FFT_LEVEL, FFT_LEVEL_NS); the builds perform the same
// operations in the same order, so they give the same bits, except: levels 1 and 4 scale lengths 6,
// 10 and 14 after the last butterfly; level 4 adds a_0 early in every radix-5 twiddled pass and takes
// every radix-8 first-pass column by the table form. Every product and sum is one rounded
// single-precision operation (the build contracts nothing); the order written here is the definition.
#include <emmintrin.h>
#include <pmmintrin.h>
#include <xmmintrin.h>

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "fft/FftLevel.h"
#include "fft/FftUnroll.h"
#include "FftLevelPasses.h"

#if !defined(FFT_LEVEL) || !defined(FFT_LEVEL_NS)
#error "FFT_LEVEL and FFT_LEVEL_NS name the level this file is built for"
#endif

namespace fft::FFT_LEVEL_NS {
namespace {

using Cx = FftComplex;

inline Cx Add(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx Sub(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
inline Cx Mul(float c, Cx a) { return {c * a.re, c * a.im}; }
// -i v for the forward direction, +i v for the inverse one (exact).
template <bool Inverse>
inline Cx Rotate(Cx v) {
  if constexpr (Inverse) return {-v.im, v.re};
  return {v.im, -v.re};
}
template <bool Inverse>
inline Quad Rotate(Quad v) {
  const V sign = _mm_set1_ps(-0.0f);
  if constexpr (Inverse) return Quad{_mm_xor_ps(v.im, sign), v.re};
  return Quad{v.im, _mm_xor_ps(v.re, sign)};
}
// x times w (forward) or times conj(w) (inverse).
template <bool Inverse>
inline Cx Twiddle(Cx x, float wr, float wi) {
  if constexpr (Inverse) return {wr * x.re + wi * x.im, wr * x.im - wi * x.re};
  return {wr * x.re - wi * x.im, wr * x.im + wi * x.re};
}

// The odd-part term -i s u: (s Im u, -s Re u).
inline Cx OddTerm(float s, Cx u) { return {s * u.im, -s * u.re}; }

// The same operations on a 128-bit register holding one complex value in its lower half (the upper
// half is carried along unused): every lane rounds as the scalar form does.
using V = __m128;
inline V Add(V a, V b) { return _mm_add_ps(a, b); }
inline V Sub(V a, V b) { return _mm_sub_ps(a, b); }
inline V Mul(float c, V a) { return _mm_mul_ps(_mm_set1_ps(c), a); }
inline V Swap(V u) { return _mm_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 0, 1)); }
inline V OddTerm(float s, V u) { return _mm_mul_ps(Swap(u), _mm_setr_ps(s, -s, s, -s)); }
inline V LoadV(const Cx* p) {
  return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
}
inline void StoreV(Cx* p, V v) { _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v)); }
inline V MinusIV(V w) { return _mm_xor_ps(Swap(w), _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f)); }
template <bool Inverse>
inline V Rotate(V v) {
  if constexpr (Inverse) return _mm_xor_ps(Swap(v), _mm_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f));
  return MinusIV(v);
}
// Two values times the two factors of a pair record w (conjugates when inverse): the real parts and
// the imaginary parts of the factors spread over a register each.
template <bool Inverse>
inline V TwiddlePair(V x, const float* w) {
  const V f = _mm_loadu_ps(w);
  const V a = _mm_mul_ps(x, _mm_moveldup_ps(f));
  const V b = _mm_mul_ps(Swap(x), _mm_movehdup_ps(f));
  if constexpr (Inverse) return _mm_add_ps(a, _mm_xor_ps(b, _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f)));
  return _mm_addsub_ps(a, b);
}

// Four columns of one row on the split layout (Quad: four real parts, four imaginary parts).
inline Quad Mul(float c, Quad a) {
  const V k = _mm_set1_ps(c);
  return Quad{_mm_mul_ps(k, a.re), _mm_mul_ps(k, a.im)};
}
inline Quad OddTerm(float s, Quad u) { return Quad{_mm_mul_ps(_mm_set1_ps(s), u.im), _mm_mul_ps(_mm_set1_ps(-s), u.re)}; }
inline Quad LoadQuadU(const float* p) { return Quad{_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }
inline void StoreQuadU(float* p, Quad q) {
  _mm_storeu_ps(p, q.re);
  _mm_storeu_ps(p + 4, q.im);
}

constexpr float Bits(std::uint32_t b) { return std::bit_cast<float>(b); }

// cos and sin of 2 pi m / P for m = 1..(P-1)/2, the nearest floats (index 0 unused).
template <int P>
struct Roots;
template <>
struct Roots<3> {
  static constexpr float c[2] = {0.0f, Bits(0xBF000000)};
  static constexpr float s[2] = {0.0f, Bits(0x3F5DB3D7)};
};
template <>
struct Roots<5> {
  static constexpr float c[3] = {0.0f, Bits(0x3E9E377A), Bits(0xBF4F1BBD)};
  static constexpr float s[3] = {0.0f, Bits(0x3F737871), Bits(0x3F167918)};
};
template <>
struct Roots<7> {
  static constexpr float c[4] = {0.0f, Bits(0x3F1F9D07), Bits(0xBE63DC87), Bits(0xBF66A5E5)};
  static constexpr float s[4] = {0.0f, Bits(0x3F48261C), Bits(0x3F7994E0), Bits(0x3EDE2602)};
};
template <>
struct Roots<11> {
  static constexpr float c[6] = {0.0f, Bits(0x3F575C64), Bits(0x3ED4B147), Bits(0xBE11BAFB), Bits(0xBF27A4F4),
                                 Bits(0xBF75A155)};
  static constexpr float s[6] = {0.0f, Bits(0x3F0A6770), Bits(0x3F68DDA4), Bits(0x3F7D64F0), Bits(0x3F4178CE),
                                 Bits(0x3E903F40)};
};
template <>
struct Roots<13> {
  static constexpr float c[7] = {0.0f,             Bits(0x3F62AD3F), Bits(0x3F116CB1), Bits(0x3DF6DBEF),
                                 Bits(0xBEB58EC6), Bits(0xBF3F9E67), Bits(0xBF788FA5)};
  static constexpr float s[7] = {0.0f,             Bits(0x3EEDF032), Bits(0x3F52AF12), Bits(0x3F7E222B),
                                 Bits(0x3F6F5D39), Bits(0x3F29C268), Bits(0x3E750F2A)};
};
template <int P>
constexpr float CosOf(int q) {
  q %= P;
  return q <= P / 2 ? Roots<P>::c[q] : Roots<P>::c[P - q];
}
template <int P>
constexpr float SinOf(int q) {
  q %= P;
  return q <= P / 2 ? Roots<P>::s[q] : -Roots<P>::s[P - q];
}

// cos and sin of 2 pi m / 9 for m = 1, 2, 4.
constexpr float kCos9[5] = {0.0f, Bits(0x3F441B7D), Bits(0x3E31D0D4), 0.0f, Bits(0xBF708FB2)};
constexpr float kSin9[5] = {0.0f, Bits(0x3F248DBB), Bits(0x3F7C1C5C), 0.0f, Bits(0x3EAF1D44)};
// cos(pi / 4), cos(pi / 8), sin(pi / 8).
constexpr float kC4 = Bits(0x3F3504F3);
constexpr float kC8 = Bits(0x3F6C835E);
constexpr float kS8 = Bits(0x3EC3EF15);

// Symmetric-pair butterfly of prime length P on a[0..P-1]: pair sums t and differences u, X_0 from the
// sums then a_0, the even parts from the cosine products with a_0 last, the odd parts from the sine
// products. A0Early moves a_0 forward for length 5: X_0 = (a_0 + t_1) + t_2,
// A_1 = (C1 t_1 + a_0) + C2 t_2, A_2 = (C2 t_1 + a_0) + C1 t_2.
// Always inlined: a call would pass the values through memory.
template <int P, bool Inverse, bool A0Early = false, class T>
[[gnu::always_inline]] inline void PairButterfly(const T* a, T* x) {
  constexpr int M = (P - 1) / 2;
  T t[M + 1];
  T u[M + 1];
#pragma GCC unroll 8
  for (int j = 1; j <= M; ++j) {
    t[j] = Add(a[j], a[P - j]);
    u[j] = Sub(a[j], a[P - j]);
  }
  const T a0 = a[0];
  if constexpr (A0Early) {
    static_assert(P == 5);
    x[0] = Add(Add(a0, t[1]), t[2]);
  } else {
    T sum = t[1];
#pragma GCC unroll 8
    for (int j = 2; j <= M; ++j) sum = Add(sum, t[j]);
    x[0] = Add(sum, a0);
  }
#pragma GCC unroll 8
  for (int k = 1; k <= M; ++k) {
    T even;
    if constexpr (A0Early) {
      even = Add(Add(Mul(CosOf<P>(k), t[1]), a0), Mul(CosOf<P>(2 * k), t[2]));
    } else {
      even = Mul(CosOf<P>(k), t[1]);
#pragma GCC unroll 8
      for (int j = 2; j <= M; ++j) even = Add(even, Mul(CosOf<P>(j * k), t[j]));
      even = Add(even, a0);
    }
    T odd = OddTerm(SinOf<P>(k), u[1]);
#pragma GCC unroll 8
    for (int j = 2; j <= M; ++j) odd = Add(odd, OddTerm(SinOf<P>(j * k), u[j]));
    x[k] = Inverse ? Sub(even, odd) : Add(even, odd);
    x[P - k] = Inverse ? Add(even, odd) : Sub(even, odd);
  }
}

// 4-point DFT: g0 = v0 + v2, h0 = v0 - v2, g1 = v1 + v3, h1 = v1 - v3; D1 = h0 + (-i h1) forward.
template <bool Inverse, class T>
inline void Dft4(T v0, T v1, T v2, T v3, T* d) {
  const T g0 = Add(v0, v2);
  const T h0 = Sub(v0, v2);
  const T g1 = Add(v1, v3);
  const T h1 = Sub(v1, v3);
  const T r = Rotate<Inverse>(h1);
  d[0] = Add(g0, g1);
  d[1] = Add(h0, r);
  d[2] = Sub(g0, g1);
  d[3] = Sub(h0, r);
}

// The direct kernels keep one value per register; all inputs are loaded before the first store.
template <int N>
inline void LoadAll(const Cx* src, V* a) {
#pragma GCC unroll 16
  for (int k = 0; k < N; ++k) a[k] = LoadV(src + k);
}
template <int N, bool Scaled>
inline void StoreAll(const V* x, Cx* dst, float scale) {
#pragma GCC unroll 16
  for (int k = 0; k < N; ++k) StoreV(dst + k, Scaled ? Mul(scale, x[k]) : x[k]);
}

template <int P, bool Inverse, bool Scaled>
inline void PrimeKernel(const Cx* src, Cx* dst, float scale) {
  V a[P];
  LoadAll<P>(src, a);
  V x[P];
  PairButterfly<P, Inverse>(a, x);
  StoreAll<P, Scaled>(x, dst, scale);
}

constexpr int InverseMod(int a, int m) {
  for (int x = 1; x < m; ++x)
    if ((a * x) % m == 1) return x;
  return 0;
}

// Prime-factor kernel of N = N1 N2 (coprime): N1 groups of the N2-point butterfly on the inputs
// x[(N2 g + N1 m) mod N], then N2 butterflies of length N1 (2, 3 or 4) over the groups, written to
// X[(e1 k1 + e2 k2) mod N]. Scaled: the group outputs when N1 = 2 (levels 2 and 3), the final
// outputs otherwise.
template <int N1, int N2, bool Inverse, bool Scaled>
inline void PrimeFactorKernel(const Cx* src, Cx* dst, float scale) {
  constexpr bool kScaleGroups = Scaled && N1 == 2 && (FFT_LEVEL == 2 || FFT_LEVEL == 3);
  constexpr int N = N1 * N2;
  constexpr int e1 = N2 * InverseMod(N2 % N1, N1);
  constexpr int e2 = N1 * InverseMod(N1 % N2, N2);
  V in[N];
  LoadAll<N>(src, in);
  V y[N1][N2];
#pragma GCC unroll 4
  for (int g = 0; g < N1; ++g) {
    V a[N2];
#pragma GCC unroll 8
    for (int m = 0; m < N2; ++m) a[m] = in[(N2 * g + N1 * m) % N];
    PairButterfly<N2, Inverse>(a, y[g]);
    if constexpr (kScaleGroups)
#pragma GCC unroll 8
      for (int k = 0; k < N2; ++k) y[g][k] = Mul(scale, y[g][k]);
  }
  V out[N];
#pragma GCC unroll 8
  for (int k2 = 0; k2 < N2; ++k2) {
    V z[N1];
    if constexpr (N1 == 2) {
      z[0] = Add(y[0][k2], y[1][k2]);
      z[1] = Sub(y[0][k2], y[1][k2]);
    } else if constexpr (N1 == 3) {
      const V a[3] = {y[0][k2], y[1][k2], y[2][k2]};
      PairButterfly<3, Inverse>(a, z);
    } else {
      const V s = Add(y[0][k2], y[2][k2]);
      const V e = Sub(y[0][k2], y[2][k2]);
      const V v = Add(y[1][k2], y[3][k2]);
      const V r = MinusIV(Sub(y[1][k2], y[3][k2]));
      z[0] = Add(s, v);
      z[2] = Sub(s, v);
      z[1] = Inverse ? Sub(e, r) : Add(e, r);
      z[3] = Inverse ? Add(e, r) : Sub(e, r);
    }
#pragma GCC unroll 4
    for (int k1 = 0; k1 < N1; ++k1) out[(e1 * k1 + e2 * k2) % N] = z[k1];
  }
  StoreAll<N, Scaled && !kScaleGroups>(out, dst, scale);
}

// Length 9 as 3 x 3: butterflies on (x_r, x_r+3, x_r+6), twiddles W^(r k1), butterflies over r. The
// twiddle product is v c + swap(v) (s, -s) forward, v c + swap(v) (-s, s) inverse.
template <bool Inverse, bool Scaled>
inline void Kernel9(const Cx* src, Cx* dst, float scale) {
  V in[9];
  LoadAll<9>(src, in);
  V y[3][3];
#pragma GCC unroll 3
  for (int r = 0; r < 3; ++r) {
    const V a[3] = {in[r], in[r + 3], in[r + 6]};
    PairButterfly<3, Inverse>(a, y[r]);
  }
#pragma GCC unroll 2
  for (int r = 1; r < 3; ++r)
#pragma GCC unroll 2
    for (int k1 = 1; k1 < 3; ++k1) {
      const float c = kCos9[r * k1];
      const float s = Inverse ? -kSin9[r * k1] : kSin9[r * k1];
      const V v = y[r][k1];
      y[r][k1] = Add(Mul(c, v), _mm_mul_ps(Swap(v), _mm_setr_ps(s, -s, s, -s)));
    }
  V out[9];
#pragma GCC unroll 3
  for (int k1 = 0; k1 < 3; ++k1) {
    const V a[3] = {y[0][k1], y[1][k1], y[2][k1]};
    V z[3];
    PairButterfly<3, Inverse>(a, z);
#pragma GCC unroll 3
    for (int k2 = 0; k2 < 3; ++k2) out[k1 + 3 * k2] = z[k2];
  }
  StoreAll<9, Scaled>(out, dst, scale);
}

// The butterflies a pass hands its loop: inlined, so that the values stay in registers.
#define FFT_INLINE __attribute__((always_inline))

// --- Layout helpers of the passes ---

inline bool Aligned16(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15u) == 0; }

// Element e of an interleaved vector or of the four-lane split layout.
inline Cx LoadAt(const float* base, std::int64_t e, bool split) {
  if (split) {
    const float* g = base + 8 * (e >> 2) + (e & 3);
    return {g[0], g[4]};
  }
  return {base[2 * e], base[2 * e + 1]};
}
inline void StoreAt(float* base, std::int64_t e, bool split, Cx v) {
  if (split) {
    float* g = base + 8 * (e >> 2) + (e & 3);
    g[0] = v.re;
    g[4] = v.im;
  } else {
    base[2 * e] = v.re;
    base[2 * e + 1] = v.im;
  }
}

// Where the passes read their inputs and write their results: interleaved values (element e at
// floats 2e, 2e + 1, or the split layout's group for quads) or separate real and imaginary arrays,
// read and written one float at a time. Registers hold the same values either way.
struct InterleavedSource {
  const Cx* p;
  V One(std::int64_t e) const { return LoadV(p + e); }
  V Two(std::int64_t e0, std::int64_t e1) const {
#if FFT_LEVEL == 4
    // A duplicating load and a blend: no shuffle-unit operation.
    const V high = _mm_castpd_ps(_mm_loaddup_pd(reinterpret_cast<const double*>(p + e1)));
    return _mm_blend_ps(LoadV(p + e0), high, 0xC);
#else
    return _mm_loadh_pi(LoadV(p + e0), reinterpret_cast<const __m64*>(p + e1));
#endif
  }
  Cx At(std::int64_t e) const { return p[e]; }
};
struct PlanarSource {
  const float* re;
  const float* im;
  V One(std::int64_t e) const { return _mm_unpacklo_ps(_mm_load_ss(re + e), _mm_load_ss(im + e)); }
  V Two(std::int64_t e0, std::int64_t e1) const { return _mm_setr_ps(re[e0], im[e0], re[e1], im[e1]); }
  Cx At(std::int64_t e) const { return {re[e], im[e]}; }
};
inline InterleavedSource SourceOf(const Cx* p) { return {p}; }
inline PlanarSource SourceOf(PlanarSource s) { return s; }

struct InterleavedTarget {
  float* p;
  void Four(std::int64_t e, Quad q) const { StoreQuadU(p + 2 * e, q); }
  void Two(std::int64_t e, V v) const { _mm_storeu_ps(p + 2 * e, v); }
  void One(std::int64_t e, V v) const { StoreV(reinterpret_cast<Cx*>(p + 2 * e), v); }
  void At(std::int64_t e, bool split, Cx v) const { StoreAt(p, e, split, v); }
};
struct PlanarTarget {
  float* re;
  float* im;
  void Four(std::int64_t e, Quad q) const {
    _mm_storeu_ps(re + e, q.re);
    _mm_storeu_ps(im + e, q.im);
  }
  void Two(std::int64_t e, V v) const {
    _mm_store_ss(re + e, v);
    _mm_store_ss(im + e, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_store_ss(re + e + 1, _mm_movehl_ps(v, v));
    _mm_store_ss(im + e + 1, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3)));
  }
  void One(std::int64_t e, V v) const {
    _mm_store_ss(re + e, v);
    _mm_store_ss(im + e, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
  }
  void At(std::int64_t e, bool, Cx v) const {
    re[e] = v.re;
    im[e] = v.im;
  }
};
inline InterleavedTarget TargetOf(Cx* p) { return {reinterpret_cast<float*>(p)}; }
inline PlanarTarget TargetOf(PlanarTarget t) { return t; }

// --- Gathering first passes ---

// Split-layout outputs, one column per step: fly(j, a, out) gets the R inputs in the lower halves
// of registers and writes the column's R / 4 groups from out.
template <int R, class Source, class Fly>
inline void GatherGroups(Source src, std::int32_t stride, Cx* dst, std::int32_t columns, std::int32_t groups,
                         const std::int32_t* perm, Fly fly) {
  float* out = reinterpret_cast<float*>(dst);
  const std::int64_t step = std::int64_t{columns} * stride;
  for (std::int32_t g = 0; g < groups; ++g) {
    for (std::int32_t j = 0; j < columns; ++j) {
      const std::int64_t column = perm[g] + std::int64_t{j} * stride;
      V a[R];
#pragma GCC unroll 16
      for (int m = 0; m < R; ++m) a[m] = src.One(column + m * step);
      fly(j, a, out);
      out += 2 * R;
    }
  }
}

// Four values in the lower halves of registers as one split group.
inline Quad ToQuad(const V* d) {
  const V t01 = _mm_unpacklo_ps(d[0], d[1]);  // re0 re1 im0 im1
  const V t23 = _mm_unpacklo_ps(d[2], d[3]);
  return Quad{_mm_movelh_ps(t01, t23), _mm_movehl_ps(t23, t01)};
}

// Interleaved outputs: columns j and j + 1 side by side in the two halves of a register, a last odd
// column alone in the lower half.
template <int R, class Source, class Fly>
inline void GatherPairs(Source src, std::int32_t stride, Cx* dst, std::int32_t columns, std::int32_t groups,
                        const std::int32_t* perm, Fly fly) {
  const std::int64_t step = std::int64_t{columns} * stride;
  Cx* out = dst;
  for (std::int32_t g = 0; g < groups; ++g) {
    std::int32_t j = 0;
    for (; j + 1 < columns; j += 2) {
      const std::int64_t c0 = perm[g] + std::int64_t{j} * stride;
      const std::int64_t c1 = c0 + stride;
      V a[R];
#pragma GCC unroll 16
      for (int m = 0; m < R; ++m) a[m] = src.Two(c0 + m * step, c1 + m * step);
      V x[R];
      fly(a, x);
#pragma GCC unroll 16
      for (int k = 0; k < R; ++k) {
        StoreV(out + k, x[k]);
        _mm_storeh_pi(reinterpret_cast<__m64*>(out + R + k), x[k]);
      }
      out += 2 * R;
    }
    if (j < columns) {
      const std::int64_t c0 = perm[g] + std::int64_t{j} * stride;
      V a[R];
#pragma GCC unroll 16
      for (int m = 0; m < R; ++m) a[m] = src.One(c0 + m * step);
      V x[R];
      fly(a, x);
#pragma GCC unroll 16
      for (int k = 0; k < R; ++k) StoreV(out + k, x[k]);
      out += R;
    }
  }
}

template <int P, bool Inverse, class Source>
void FirstPassPrime(Source src, std::int32_t stride, Cx* dst, std::int32_t columns, std::int32_t groups,
                    const std::int32_t* perm) {
  GatherPairs<P>(SourceOf(src), stride, dst, columns, groups, perm,
                 [](const V* a, V* x) FFT_INLINE { PairButterfly<P, Inverse, P == 5>(a, x); });
}

template <bool Inverse, class Source>
void FirstPass2(Source src, std::int32_t stride, Cx* dst, std::int32_t columns, std::int32_t groups,
                const std::int32_t* perm) {
  GatherPairs<2>(SourceOf(src), stride, dst, columns, groups, perm, [](const V* a, V* x) FFT_INLINE {
    x[0] = Add(a[0], a[1]);
    x[1] = Sub(a[0], a[1]);
  });
}

template <bool Inverse, class Source>
void FirstPass4(Source src, std::int32_t stride, Cx* dst, std::int32_t columns, std::int32_t groups,
                const std::int32_t* perm) {
  GatherGroups<4>(SourceOf(src), stride, dst, columns, groups, perm, [](std::int32_t, const V* a, float* out) FFT_INLINE {
    V d[4];
    Dft4<Inverse>(a[0], a[1], a[2], a[3], d);
    StoreQuadU(out, ToQuad(d));
  });
}

// Radix 8 on a column pair (levels 1 to 3): the split form.
template <bool Inverse, class T>
inline void Radix8Split(const T* x, T* X) {
  const T a0 = Add(x[0], x[4]);
  const T b0 = Sub(x[0], x[4]);
  const T a2 = Add(x[6], x[2]);
  const T b2 = Sub(x[6], x[2]);
  const T a1 = Add(x[1], x[5]);
  const T b1 = Sub(x[1], x[5]);
  const T a3 = Add(x[7], x[3]);
  const T b3 = Sub(x[7], x[3]);
  const T u = Add(Mul(kC4, b3), Mul(kC4, b1));
  const T v = Sub(Mul(kC4, b3), Mul(kC4, b1));
  const T s = Add(a0, a2);
  const T d = Sub(a0, a2);
  const T p = Add(a3, a1);
  const T q = Sub(a3, a1);
  const T bu = Add(b0, u);
  const T bv = Sub(b0, u);
  const T w1 = Add(b2, v);
  const T w3 = Sub(v, b2);
  // +i z forward, -i z inverse.
  const T iq = Rotate<!Inverse>(q);
  const T i1 = Rotate<!Inverse>(w1);
  const T i3 = Rotate<!Inverse>(w3);
  X[0] = Add(s, p);
  X[4] = Sub(s, p);
  X[2] = Add(d, iq);
  X[6] = Sub(d, iq);
  X[1] = Add(bu, i1);
  X[7] = Sub(bu, i1);
  X[3] = Add(bv, i3);
  X[5] = Sub(bv, i3);
}

// Rows of internal twiddles w_M^q, q = 0..3: four real parts, then four imaginary parts.
alignas(16) constexpr float kRow8[8] = {1.0f, kC4, 0.0f, -kC4, 0.0f, -kC4, -1.0f, -kC4};
alignas(16) constexpr float kRow16[3][8] = {{1.0f, kC8, kC4, kS8, 0.0f, -kS8, -kC4, -kC8},
                                            {1.0f, kC4, 0.0f, -kC4, 0.0f, -kC4, -1.0f, -kC4},
                                            {1.0f, kS8, -kC4, -kC8, 0.0f, -kC8, -kC4, kS8}};

// The 4-point DFT of (a[i], a[i + step], a[i + 2 step], a[i + 3 step]) as one split group.
template <bool Inverse>
inline Quad Dft4Quad(const V* a, int i, int step) {
  V d[4];
  Dft4<Inverse>(a[i], a[i + step], a[i + 2 * step], a[i + 3 * step], d);
  return ToQuad(d);
}

// The table form of one radix-8 column: y_q = E_q + u^q O_q, y_(q+4) = E_q - u^q O_q, E and O the
// 4-point DFTs of the even and of the odd rows.
template <bool Inverse>
inline void Radix8Column(const V* a, float* out) {
  const Quad e = Dft4Quad<Inverse>(a, 0, 2);
  const Quad t = Mul<Inverse>(Dft4Quad<Inverse>(a, 1, 2), kRow8);
  StoreQuadU(out, Add(t, e));
  StoreQuadU(out + 8, Sub(e, t));
}

#if FFT_LEVEL == 4
// Four values from the upper halves of registers as one split group.
inline Quad ToQuadHigh(const V* d) {
  const V t01 = _mm_unpackhi_ps(d[0], d[1]);  // re0 re1 im0 im1
  const V t23 = _mm_unpackhi_ps(d[2], d[3]);
  return Quad{_mm_movelh_ps(t01, t23), _mm_movehl_ps(t23, t01)};
}

// Two columns by the table form, one in each half of the registers: every lane performs a lone
// column's operations. The first column's two groups go to out, the second's to out + 16.
template <bool Inverse>
inline void Radix8ColumnPair(const V* a, float* out) {
  V e[4];
  V o[4];
  Dft4<Inverse>(a[0], a[2], a[4], a[6], e);
  Dft4<Inverse>(a[1], a[3], a[5], a[7], o);
  const Quad e0 = ToQuad(e);
  const Quad t0 = Mul<Inverse>(ToQuad(o), kRow8);
  StoreQuadU(out, Add(t0, e0));
  StoreQuadU(out + 8, Sub(e0, t0));
  const Quad e1 = ToQuadHigh(e);
  const Quad t1 = Mul<Inverse>(ToQuadHigh(o), kRow8);
  StoreQuadU(out + 16, Add(t1, e1));
  StoreQuadU(out + 24, Sub(e1, t1));
}

// Level 4: every column by the table form, the columns of all groups in output order two at a time
// (a group boundary may fall between the two), a last odd one alone.
template <bool Inverse>
void FirstPass8(const Cx* src, std::int32_t stride, Cx* dst, std::int32_t columns, std::int32_t groups,
                const std::int32_t* perm) {
  if (columns <= 0 || groups <= 0) return;
  const InterleavedSource in = SourceOf(src);
  const std::int64_t step = std::int64_t{columns} * stride;
  const std::int64_t total = std::int64_t{columns} * groups;
  std::int32_t g = 0;
  std::int32_t j = 0;
  auto next = [&] {  // the first input of the next column
    const std::int64_t e = perm[g] + std::int64_t{j} * stride;
    if (++j == columns) {
      j = 0;
      ++g;
    }
    return e;
  };
  float* out = reinterpret_cast<float*>(dst);
  std::int64_t b = 0;
  for (; b + 2 <= total; b += 2) {
    const std::int64_t c0 = next();
    const std::int64_t c1 = next();
    V a[8];
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) a[m] = in.Two(c0 + m * step, c1 + m * step);
    Radix8ColumnPair<Inverse>(a, out);
    out += 32;
  }
  if (b < total) {
    const std::int64_t c0 = next();
    V a[8];
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) a[m] = in.One(c0 + m * step);
    Radix8Column<Inverse>(a, out);
  }
}
#else
// Levels 1 to 3: column pairs by the split form, a last lone column by the table form.
template <bool Inverse>
void FirstPass8(const Cx* src, std::int32_t stride, Cx* dst, std::int32_t columns, std::int32_t groups,
                const std::int32_t* perm) {
  if (groups <= 0) return;
  const std::int32_t lastPaired = columns & ~1;
  GatherGroups<8>(SourceOf(src), stride, dst, columns, groups, perm, [lastPaired](std::int32_t j, const V* a, float* out) FFT_INLINE {
    if (j < lastPaired) {
      V x[8];
      Radix8Split<Inverse>(a, x);
      StoreQuadU(out, ToQuad(x));
      StoreQuadU(out + 8, ToQuad(x + 4));
    } else {
      Radix8Column<Inverse>(a, out);
    }
  });
}
#endif

template <bool Inverse>
inline void Radix16(const V* a, float* out) {
  const Quad d0 = Dft4Quad<Inverse>(a, 0, 4);
  const Quad t1 = Mul<Inverse>(Dft4Quad<Inverse>(a, 1, 4), kRow16[0]);
  const Quad t2 = Mul<Inverse>(Dft4Quad<Inverse>(a, 2, 4), kRow16[1]);
  const Quad t3 = Mul<Inverse>(Dft4Quad<Inverse>(a, 3, 4), kRow16[2]);
  const Quad p = Add(t2, d0);
  const Quad q = Add(t1, t3);
  const Quad s = Sub(d0, t2);
  const Quad u = Rotate<Inverse>(Sub(t1, t3));
  StoreQuadU(out, Add(p, q));
  StoreQuadU(out + 8, Add(s, u));
  StoreQuadU(out + 16, Sub(p, q));
  StoreQuadU(out + 24, Sub(s, u));
}

template <bool Inverse>
void FirstPass16(const Cx* src, std::int32_t stride, Cx* dst, std::int32_t columns, std::int32_t groups,
                 const std::int32_t* perm) {
  if (groups <= 0) return;
  GatherGroups<16>(SourceOf(src), stride, dst, columns, groups, perm,
                   [](std::int32_t, const V* a, float* out) FFT_INLINE { Radix16<Inverse>(a, out); });
}

// --- Twiddled passes ---

// Each column of each block: row 0 as it is, rows m >= 1 times the table factor (column 0 of an odd
// span untouched), then fly(u, x) and the results back to the column's rows.
template <int P, bool Inverse, class Target, class Fly>
inline void ColumnPass(const Cx* src, Target out, std::int32_t span, std::int32_t blocks, const float* tw, Fly fly) {
  if (blocks <= 0 || span <= 0) return;
  const bool split = span % 4 == 0;
  const float* in = reinterpret_cast<const float*>(src);
  if (split) {
    // Four columns per step, one lane each: row m of quad g is one 32-byte group.
    for (std::int32_t b = 0; b < blocks; ++b) {
      const std::int64_t first = std::int64_t{b} * P * span;  // the block's first element
      const float* block = in + 2 * first;
      for (std::int32_t g = 0; g < span / 4; ++g) {
        const float* w = tw + std::int64_t{8} * (P - 1) * g;
        Quad u[P];
        u[0] = LoadQuadU(block + 8 * g);
#pragma GCC unroll 16
        for (int m = 1; m < P; ++m)
          u[m] = Mul<Inverse>(LoadQuadU(block + 2 * std::int64_t{m} * span + 8 * g), w + 8 * (m - 1));
        Quad x[P];
        fly(u, x);
#pragma GCC unroll 16
        for (int k = 0; k < P; ++k) out.Four(first + std::int64_t{k} * span + 4 * g, x[k]);
      }
    }
    return;
  }
  // Interleaved: two columns per register; an odd span does column 0 alone without factors, then
  // the pairs from column 1 after the table's unread slots.
  const bool odd = (span & 1) != 0;
  const float* pairs = odd ? tw + 2 * (P - 1) : tw;
  for (std::int32_t b = 0; b < blocks; ++b) {
    const float* block = in + 2 * std::int64_t{b} * P * span;
    const std::int64_t target = std::int64_t{b} * P * span;
    if (odd) {
      V u[P];
#pragma GCC unroll 16
      for (int m = 0; m < P; ++m) u[m] = LoadV(reinterpret_cast<const Cx*>(block + 2 * std::int64_t{m} * span));
      V x[P];
      fly(u, x);
#pragma GCC unroll 16
      for (int k = 0; k < P; ++k) out.One(target + std::int64_t{k} * span, x[k]);
    }
    for (std::int32_t j = odd ? 1 : 0; j < span; j += 2) {
      const float* w = pairs + std::int64_t{4} * (P - 1) * ((j - (odd ? 1 : 0)) / 2);
      V u[P];
      u[0] = _mm_loadu_ps(block + 2 * j);
#pragma GCC unroll 16
      for (int m = 1; m < P; ++m)
        u[m] = TwiddlePair<Inverse>(_mm_loadu_ps(block + 2 * (std::int64_t{m} * span + j)), w + 4 * (m - 1));
      V x[P];
      fly(u, x);
#pragma GCC unroll 16
      for (int k = 0; k < P; ++k) out.Two(target + std::int64_t{k} * span + j, x[k]);
    }
  }
}

template <int P, bool Inverse, class Dst>
void TwiddledPrime(const Cx* src, Dst dst, std::int32_t span, std::int32_t blocks, const float* tw) {
  // Radix 5 takes a_0 early, on level 2 and 3's split layout late.
  if (P == 5 && (FFT_LEVEL == 4 || span % 4 != 0))
    ColumnPass<P, Inverse>(src, TargetOf(dst), span, blocks, tw,
                           [](const auto* u, auto* x) FFT_INLINE { PairButterfly<P, Inverse, P == 5>(u, x); });
  else
    ColumnPass<P, Inverse>(src, TargetOf(dst), span, blocks, tw,
                           [](const auto* u, auto* x) FFT_INLINE { PairButterfly<P, Inverse>(u, x); });
}

template <bool Inverse, class Dst>
void Twiddled2(const Cx* src, Dst dst, std::int32_t span, std::int32_t blocks, const float* tw) {
  ColumnPass<2, Inverse>(src, TargetOf(dst), span, blocks, tw, [](const auto* u, auto* x) FFT_INLINE {
    x[0] = Add(u[0], u[1]);
    x[1] = Sub(u[0], u[1]);
  });
}

template <bool Inverse, class Dst>
void Twiddled4(const Cx* src, Dst dst, std::int32_t span, std::int32_t blocks, const float* tw) {
  ColumnPass<4, Inverse>(src, TargetOf(dst), span, blocks, tw,
                         [](const auto* u, auto* x) FFT_INLINE { Dft4<Inverse>(u[0], u[1], u[2], u[3], x); });
}

// --- Generic odd radix ---

// Terms (c t, z u) of the even and odd parts in one 4-lane accumulator.
struct Lanes {
  float v[4];
};
inline Lanes AddLanes(Lanes a, Lanes b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}}; }

// X_k = A + i B forward, A - i B inverse (and the mirror for X_(P-k)); B already carries -sin.
template <bool Inverse>
inline void Combine(Cx A, Cx B, Cx* xk, Cx* xpk) {
  const Cx plus{A.re - B.im, A.im + B.re};
  const Cx minus{A.re + B.im, A.im - B.re};
  *xk = Inverse ? minus : plus;
  *xpk = Inverse ? plus : minus;
}

// One column of the generic butterfly. a(m) gives the (twiddled) input of row m; the pairs go to the
// scratch entries; OneChain sums the terms in order of m (split-layout path), otherwise over two
// alternating accumulators.
template <bool Inverse, bool OneChain, class Input>
inline void GenericColumn(int P, const float* primeTable, float* scratch, Input a, Cx* x) {
  const int h = (P - 1) / 2;
  const std::int32_t* next = reinterpret_cast<const std::int32_t*>(primeTable + 2 * P);
  const Cx a0 = a(0);
  Cx sum = a0;
  for (int m = 1; m <= h; ++m) {
    const Cx p = a(m);
    const Cx q = a(P - m);
    const Cx t = Add(p, q);
    const Cx u = Sub(p, q);
    float* e = scratch + 4 * (m - 1);
    e[0] = t.re;
    e[1] = t.im;
    e[2] = u.re;
    e[3] = u.im;
    sum = Add(sum, t);
  }
  x[0] = sum;
  for (int k = 1; k <= h; ++k) {
    int root = 2 * k;  // float offset of w_(m k mod P)
    auto term = [&](int m) {
      const float c = primeTable[root];
      const float z = primeTable[root + 1];
      const float* e = scratch + 4 * (m - 1);
      root = next[root / 2 + k];
      return Lanes{{c * e[0], c * e[1], z * e[2], z * e[3]}};
    };
    Lanes acc{{a0.re, a0.im, 0.0f, 0.0f}};
    if constexpr (OneChain) {
      for (int m = 1; m <= h; ++m) acc = AddLanes(acc, term(m));
    } else {
      Lanes acc2{{0.0f, 0.0f, 0.0f, 0.0f}};
      int m = 1;
      for (; m + 1 <= h; m += 2) {
        acc = AddLanes(acc, term(m));
        acc2 = AddLanes(acc2, term(m + 1));
      }
      if (h >= 2) acc = AddLanes(acc, acc2);
      if (m <= h) acc = AddLanes(acc, term(m));
    }
    Combine<Inverse>(Cx{acc.v[0], acc.v[1]}, Cx{acc.v[2], acc.v[3]}, &x[k], &x[P - k]);
  }
}

// Largest odd radix a generic pass serves with its outputs on the stack.
constexpr int kGenericRadixLimit = 1024;

template <bool Inverse, class Source>
void FirstPassGeneric(Source source, std::int32_t stride, Cx* dst, std::int32_t radix, std::int32_t columns,
                      const float* primeTable, float* scratch) {
  const std::int64_t step = std::int64_t{columns} * stride;
  const auto src = SourceOf(source);
  Cx x[kGenericRadixLimit];
  for (std::int32_t j = 0; j < columns; ++j) {
    const std::int64_t column = std::int64_t{j} * stride;
    GenericColumn<Inverse, false>(radix, primeTable, scratch, [&](int m) { return src.At(column + m * step); }, x);
    std::memcpy(static_cast<void*>(dst + std::int64_t{j} * radix), x, sizeof(Cx) * radix);
  }
}

template <bool Inverse, class Dst>
void TwiddledGeneric(const Cx* src, Dst dst, std::int32_t radix, std::int32_t span, const float* primeTable,
                     const float* tw, float* scratch) {
  const bool split = span % 4 == 0;
  const float* in = reinterpret_cast<const float*>(src);
  const auto out = TargetOf(dst);
  Cx x[kGenericRadixLimit];
  for (std::int32_t j = 0; j < span; ++j) {
    auto input = [&](int m) {
      const Cx v = LoadAt(in, std::int64_t{m} * span + j, split);
      if (m == 0 || (!split && j == 0)) return v;
      const float* w = split ? tw + std::int64_t{8} * radix * (j / 4) + 8 * m + (j % 4)
                             : tw + std::int64_t{2} * radix * j + 2 * m;
      return Twiddle<Inverse>(v, w[0], split ? w[4] : w[1]);
    };
    if (split)
      GenericColumn<Inverse, true>(radix, primeTable, scratch, input, x);
    else
      GenericColumn<Inverse, false>(radix, primeTable, scratch, input, x);
    for (int k = 0; k < radix; ++k) out.At(std::int64_t{k} * span + j, split, x[k]);
  }
}

template <bool Inverse, bool Scaled>
inline void Kernel3(const Cx* s, Cx* d, float f) {
  PrimeKernel<3, Inverse, Scaled>(s, d, f);
}
template <bool Inverse, bool Scaled>
inline void Kernel5(const Cx* s, Cx* d, float f) {
  PrimeKernel<5, Inverse, Scaled>(s, d, f);
}
template <bool Inverse, bool Scaled>
inline void Kernel7(const Cx* s, Cx* d, float f) {
  PrimeKernel<7, Inverse, Scaled>(s, d, f);
}
template <bool Inverse, bool Scaled>
inline void Kernel11(const Cx* s, Cx* d, float f) {
  PrimeKernel<11, Inverse, Scaled>(s, d, f);
}
template <bool Inverse, bool Scaled>
inline void Kernel13(const Cx* s, Cx* d, float f) {
  PrimeKernel<13, Inverse, Scaled>(s, d, f);
}
template <bool Inverse, bool Scaled>
inline void Kernel6(const Cx* s, Cx* d, float f) {
  PrimeFactorKernel<2, 3, Inverse, Scaled>(s, d, f);
}
template <bool Inverse, bool Scaled>
inline void Kernel10(const Cx* s, Cx* d, float f) {
  PrimeFactorKernel<2, 5, Inverse, Scaled>(s, d, f);
}
template <bool Inverse, bool Scaled>
inline void Kernel12(const Cx* s, Cx* d, float f) {
  PrimeFactorKernel<4, 3, Inverse, Scaled>(s, d, f);
}
template <bool Inverse, bool Scaled>
inline void Kernel14(const Cx* s, Cx* d, float f) {
  PrimeFactorKernel<2, 7, Inverse, Scaled>(s, d, f);
}
template <bool Inverse, bool Scaled>
inline void Kernel15(const Cx* s, Cx* d, float f) {
  PrimeFactorKernel<3, 5, Inverse, Scaled>(s, d, f);
}

}  // namespace

#define FFT_DFT_DIRECT_DEFINE(N)                                                                          \
  void DftDirectForward##N(const FftComplex* s, FftComplex* d) { Kernel##N<false, false>(s, d, 1.0f); }   \
  void DftDirectInverse##N(const FftComplex* s, FftComplex* d) { Kernel##N<true, false>(s, d, 1.0f); }    \
  void DftDirectForwardScaled##N(const FftComplex* s, FftComplex* d, float f) { Kernel##N<false, true>(s, d, f); } \
  void DftDirectInverseScaled##N(const FftComplex* s, FftComplex* d, float f) { Kernel##N<true, true>(s, d, f); }
FFT_DFT_DIRECT_DEFINE(3)
FFT_DFT_DIRECT_DEFINE(5)
FFT_DFT_DIRECT_DEFINE(6)
FFT_DFT_DIRECT_DEFINE(7)
FFT_DFT_DIRECT_DEFINE(9)
FFT_DFT_DIRECT_DEFINE(10)
FFT_DFT_DIRECT_DEFINE(11)
FFT_DFT_DIRECT_DEFINE(12)
FFT_DFT_DIRECT_DEFINE(13)
FFT_DFT_DIRECT_DEFINE(14)
FFT_DFT_DIRECT_DEFINE(15)
#undef FFT_DFT_DIRECT_DEFINE

#define FFT_DFT_FIRST_DEFINE(name, body)                                                                  \
  void name(const FftComplex* src, std::int32_t stride, FftComplex* dst, std::int32_t columns,            \
            std::int32_t groups, const std::int32_t* perm) {                                              \
    body(src, stride, dst, columns, groups, perm);                                                        \
  }
#define FFT_DFT_TWIDDLED_DEFINE(name, body)                                                               \
  void name(const FftComplex* src, FftComplex* dst, std::int32_t span, std::int32_t blocks, const float* tw) { \
    body(src, dst, span, blocks, tw);                                                                     \
  }
FFT_DFT_FIRST_DEFINE(DftFirstPassForward2, FirstPass2<false>)
FFT_DFT_FIRST_DEFINE(DftFirstPassForward3, (FirstPassPrime<3, false>))
FFT_DFT_FIRST_DEFINE(DftFirstPassForward4, FirstPass4<false>)
FFT_DFT_FIRST_DEFINE(DftFirstPassForward5, (FirstPassPrime<5, false>))
FFT_DFT_FIRST_DEFINE(DftFirstPassForward7, (FirstPassPrime<7, false>))
FFT_DFT_FIRST_DEFINE(DftFirstPassForward8, FirstPass8<false>)
FFT_DFT_FIRST_DEFINE(DftFirstPassForward11, (FirstPassPrime<11, false>))
FFT_DFT_FIRST_DEFINE(DftFirstPassForward13, (FirstPassPrime<13, false>))
FFT_DFT_FIRST_DEFINE(DftFirstPassForward16, FirstPass16<false>)
FFT_DFT_FIRST_DEFINE(DftFirstPassInverse2, FirstPass2<true>)
FFT_DFT_FIRST_DEFINE(DftFirstPassInverse3, (FirstPassPrime<3, true>))
FFT_DFT_FIRST_DEFINE(DftFirstPassInverse4, FirstPass4<true>)
FFT_DFT_FIRST_DEFINE(DftFirstPassInverse5, (FirstPassPrime<5, true>))
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassForward2, Twiddled2<false>)
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassForward3, (TwiddledPrime<3, false>))
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassForward4, Twiddled4<false>)
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassForward5, (TwiddledPrime<5, false>))
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassInverse2, Twiddled2<true>)
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassInverse3, (TwiddledPrime<3, true>))
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassInverse4, Twiddled4<true>)
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassInverse5, (TwiddledPrime<5, true>))

#if FFT_LEVEL <= 2
FFT_DFT_FIRST_DEFINE(DftFirstPassInverse7, (FirstPassPrime<7, true>))
FFT_DFT_FIRST_DEFINE(DftFirstPassInverse8, FirstPass8<true>)
FFT_DFT_FIRST_DEFINE(DftFirstPassInverse11, (FirstPassPrime<11, true>))
FFT_DFT_FIRST_DEFINE(DftFirstPassInverse13, (FirstPassPrime<13, true>))
FFT_DFT_FIRST_DEFINE(DftFirstPassInverse16, FirstPass16<true>)
#define FFT_DFT_INVERSE_PASSES(radix) DftFirstPassInverse##radix
#endif

#if FFT_LEVEL != 1
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassForward7, (TwiddledPrime<7, false>))
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassForward11, (TwiddledPrime<11, false>))
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassForward13, (TwiddledPrime<13, false>))
#endif
#if FFT_LEVEL == 2
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassInverse7, (TwiddledPrime<7, true>))
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassInverse11, (TwiddledPrime<11, true>))
FFT_DFT_TWIDDLED_DEFINE(DftTwiddledPassInverse13, (TwiddledPrime<13, true>))
#define FFT_DFT_FORWARD_TWIDDLED(radix) DftTwiddledPassForward##radix
#define FFT_DFT_INVERSE_TWIDDLED(radix) DftTwiddledPassInverse##radix
#elif FFT_LEVEL == 1
// Level 1's twiddled passes of radix 7, 11 and 13 in both directions: each entry hands a path to its
// own body (aligned pairs for spans of 2 mod 4, aligned or unaligned split-layout quads for spans
// divisible by 4) and runs the other paths itself. Every body gives the entry's bits.
FFT_DFT_TWIDDLED_DEFINE(DftForwardTwiddlePassRadix7PairsAlignedSse3, (TwiddledPrime<7, false>))
FFT_DFT_TWIDDLED_DEFINE(DftForwardTwiddlePassRadix11Split4AlignedSse3, (TwiddledPrime<11, false>))
FFT_DFT_TWIDDLED_DEFINE(DftForwardTwiddlePassRadix11Split4UnalignedSse3, (TwiddledPrime<11, false>))
FFT_DFT_TWIDDLED_DEFINE(DftForwardTwiddlePassRadix13PairsAlignedSse3, (TwiddledPrime<13, false>))
FFT_DFT_TWIDDLED_DEFINE(DftForwardTwiddlePassRadix13Split4AlignedSse3, (TwiddledPrime<13, false>))
FFT_DFT_TWIDDLED_DEFINE(DftForwardTwiddlePassRadix13Split4UnalignedSse3, (TwiddledPrime<13, false>))
FFT_DFT_TWIDDLED_DEFINE(DftInverseTwiddlePassRadix7PairsAlignedSse3, (TwiddledPrime<7, true>))
FFT_DFT_TWIDDLED_DEFINE(DftInverseTwiddlePassRadix11PairsAlignedSse3, (TwiddledPrime<11, true>))
FFT_DFT_TWIDDLED_DEFINE(DftInverseTwiddlePassRadix11Split4AlignedSse3, (TwiddledPrime<11, true>))
FFT_DFT_TWIDDLED_DEFINE(DftInverseTwiddlePassRadix11Split4UnalignedSse3, (TwiddledPrime<11, true>))
FFT_DFT_TWIDDLED_DEFINE(DftInverseTwiddlePassRadix13PairsAlignedSse3, (TwiddledPrime<13, true>))
FFT_DFT_TWIDDLED_DEFINE(DftInverseTwiddlePassRadix13Split4AlignedSse3, (TwiddledPrime<13, true>))
FFT_DFT_TWIDDLED_DEFINE(DftInverseTwiddlePassRadix13Split4UnalignedSse3, (TwiddledPrime<13, true>))

namespace {
// The path choice of a level-1 entry; a null body leaves the path to the entry's own code.
template <int Radix, bool Inverse>
void TwiddledEntry(const Cx* src, Cx* dst, std::int32_t span, std::int32_t blocks, const float* tw,
                   DftTwiddledPassKernel pairsAligned, DftTwiddledPassKernel quadsAligned,
                   DftTwiddledPassKernel quadsUnaligned) {
  const bool aligned = Aligned16(src) && Aligned16(dst);
  DftTwiddledPassKernel body = nullptr;
  if (span % 4 == 0)
    body = aligned ? quadsAligned : quadsUnaligned;
  else if (span % 4 == 2 && aligned)
    body = pairsAligned;
  if (body != nullptr)
    body(src, dst, span, blocks, tw);
  else
    TwiddledPrime<Radix, Inverse>(src, dst, span, blocks, tw);
}
}  // namespace

#define FFT_DFT_TWIDDLED_ENTRY(dir, radix, inverse, pairs, quadsAligned, quadsUnaligned)                   \
  void Dft##dir##TwiddlePassRadix##radix##Sse3(const FftComplex* src, FftComplex* dst, std::int32_t span, \
                                               std::int32_t blocks, const float* tw) {                   \
    TwiddledEntry<radix, inverse>(src, dst, span, blocks, tw, pairs, quadsAligned, quadsUnaligned);      \
  }
FFT_DFT_TWIDDLED_ENTRY(Forward, 7, false, DftForwardTwiddlePassRadix7PairsAlignedSse3, nullptr, nullptr)
FFT_DFT_TWIDDLED_ENTRY(Forward, 11, false, nullptr, DftForwardTwiddlePassRadix11Split4AlignedSse3,
                       DftForwardTwiddlePassRadix11Split4UnalignedSse3)
FFT_DFT_TWIDDLED_ENTRY(Forward, 13, false, DftForwardTwiddlePassRadix13PairsAlignedSse3,
                       DftForwardTwiddlePassRadix13Split4AlignedSse3, DftForwardTwiddlePassRadix13Split4UnalignedSse3)
FFT_DFT_TWIDDLED_ENTRY(Inverse, 7, true, DftInverseTwiddlePassRadix7PairsAlignedSse3, nullptr, nullptr)
FFT_DFT_TWIDDLED_ENTRY(Inverse, 11, true, DftInverseTwiddlePassRadix11PairsAlignedSse3,
                       DftInverseTwiddlePassRadix11Split4AlignedSse3, DftInverseTwiddlePassRadix11Split4UnalignedSse3)
FFT_DFT_TWIDDLED_ENTRY(Inverse, 13, true, DftInverseTwiddlePassRadix13PairsAlignedSse3,
                       DftInverseTwiddlePassRadix13Split4AlignedSse3, DftInverseTwiddlePassRadix13Split4UnalignedSse3)
#undef FFT_DFT_TWIDDLED_ENTRY
#define FFT_DFT_FORWARD_TWIDDLED(radix) DftForwardTwiddlePassRadix##radix##Sse3
#define FFT_DFT_INVERSE_TWIDDLED(radix) DftInverseTwiddlePassRadix##radix##Sse3
#else
#if FFT_LEVEL == 4
#define FFT_DFT_LEVEL_NAME(name) name##Avx
#else
#define FFT_DFT_LEVEL_NAME(name) name##Sse4
#endif
FFT_DFT_FIRST_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix7FirstPassInverse), (FirstPassPrime<7, true>))
FFT_DFT_FIRST_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix8FirstPassInverse), FirstPass8<true>)
FFT_DFT_FIRST_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix11FirstPassInverse), (FirstPassPrime<11, true>))
FFT_DFT_FIRST_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix13FirstPassInverse), (FirstPassPrime<13, true>))
FFT_DFT_FIRST_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix16FirstPassInverse), FirstPass16<true>)
FFT_DFT_TWIDDLED_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix7TwiddlePairsInverse), (TwiddledPrime<7, true>))
FFT_DFT_TWIDDLED_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix11TwiddlePairsInverse), (TwiddledPrime<11, true>))
FFT_DFT_TWIDDLED_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix11TwiddleQuadsAlignedInverse), (TwiddledPrime<11, true>))
FFT_DFT_TWIDDLED_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix11TwiddleQuadsUnalignedInverse), (TwiddledPrime<11, true>))
FFT_DFT_TWIDDLED_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix13TwiddlePairsInverse), (TwiddledPrime<13, true>))
FFT_DFT_TWIDDLED_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix13TwiddleQuadsAlignedInverse), (TwiddledPrime<13, true>))
FFT_DFT_TWIDDLED_DEFINE(FFT_DFT_LEVEL_NAME(DftRadix13TwiddleQuadsUnalignedInverse), (TwiddledPrime<13, true>))

// The entries: 4-divisible spans to the quads workers (radix 7 keeps them), aligned even spans to
// the pairs worker, the rest on the mixed path.
#define FFT_DFT_TWIDDLED_ENTRY(radix, quads)                                                              \
  void FFT_DFT_LEVEL_NAME(DftRadix##radix##TwiddlePassInverse)(const FftComplex* src, FftComplex* dst,     \
                                                               std::int32_t span, std::int32_t blocks,    \
                                                               const float* tw) {                         \
    const bool aligned = Aligned16(src) && Aligned16(dst);                                                \
    if (span % 4 == 0) {                                                                                  \
      quads;                                                                                              \
      return;                                                                                             \
    }                                                                                                     \
    if (span % 2 == 0 && aligned) {                                                                       \
      FFT_DFT_LEVEL_NAME(DftRadix##radix##TwiddlePairsInverse)(src, dst, span, blocks, tw);               \
      return;                                                                                             \
    }                                                                                                     \
    TwiddledPrime<radix, true>(src, dst, span, blocks, tw);                                               \
  }
FFT_DFT_TWIDDLED_ENTRY(7, (TwiddledPrime<7, true>(src, dst, span, blocks, tw)))
FFT_DFT_TWIDDLED_ENTRY(11, aligned ? FFT_DFT_LEVEL_NAME(DftRadix11TwiddleQuadsAlignedInverse)(src, dst, span, blocks, tw)
                                   : FFT_DFT_LEVEL_NAME(DftRadix11TwiddleQuadsUnalignedInverse)(src, dst, span, blocks, tw))
FFT_DFT_TWIDDLED_ENTRY(13, aligned ? FFT_DFT_LEVEL_NAME(DftRadix13TwiddleQuadsAlignedInverse)(src, dst, span, blocks, tw)
                                   : FFT_DFT_LEVEL_NAME(DftRadix13TwiddleQuadsUnalignedInverse)(src, dst, span, blocks, tw))
#undef FFT_DFT_TWIDDLED_ENTRY
#define FFT_DFT_INVERSE_PASSES(radix) FFT_DFT_LEVEL_NAME(DftRadix##radix##FirstPassInverse)
#define FFT_DFT_FORWARD_TWIDDLED(radix) DftTwiddledPassForward##radix
#define FFT_DFT_INVERSE_TWIDDLED(radix) FFT_DFT_LEVEL_NAME(DftRadix##radix##TwiddlePassInverse)
#endif
#undef FFT_DFT_FIRST_DEFINE
#undef FFT_DFT_TWIDDLED_DEFINE

const DftFirstPassKernel dftFirstPassTable[2][DftPassRadixLimit] = {
    {nullptr, nullptr, DftFirstPassForward2, DftFirstPassForward3, DftFirstPassForward4, DftFirstPassForward5,
     nullptr, DftFirstPassForward7, DftFirstPassForward8, nullptr, nullptr, DftFirstPassForward11, nullptr,
     DftFirstPassForward13, nullptr, nullptr, DftFirstPassForward16},
    {nullptr, nullptr, DftFirstPassInverse2, DftFirstPassInverse3, DftFirstPassInverse4, DftFirstPassInverse5,
     nullptr, FFT_DFT_INVERSE_PASSES(7), FFT_DFT_INVERSE_PASSES(8), nullptr, nullptr, FFT_DFT_INVERSE_PASSES(11),
     nullptr, FFT_DFT_INVERSE_PASSES(13), nullptr, nullptr, FFT_DFT_INVERSE_PASSES(16)},
};
const DftTwiddledPassKernel dftTwiddledPassTable[2][DftPassRadixLimit] = {
    {nullptr, nullptr, DftTwiddledPassForward2, DftTwiddledPassForward3, DftTwiddledPassForward4,
     DftTwiddledPassForward5, nullptr, FFT_DFT_FORWARD_TWIDDLED(7), nullptr, nullptr, nullptr,
     FFT_DFT_FORWARD_TWIDDLED(11), nullptr, FFT_DFT_FORWARD_TWIDDLED(13), nullptr, nullptr, nullptr},
    {nullptr, nullptr, DftTwiddledPassInverse2, DftTwiddledPassInverse3, DftTwiddledPassInverse4,
     DftTwiddledPassInverse5, nullptr, FFT_DFT_INVERSE_TWIDDLED(7), nullptr, nullptr, nullptr,
     FFT_DFT_INVERSE_TWIDDLED(11), nullptr, FFT_DFT_INVERSE_TWIDDLED(13), nullptr, nullptr, nullptr},
};
#undef FFT_DFT_INVERSE_PASSES
#undef FFT_DFT_FORWARD_TWIDDLED
#undef FFT_DFT_INVERSE_TWIDDLED
#undef FFT_DFT_LEVEL_NAME

void DftFirstPassForwardGeneric(const FftComplex* src, std::int32_t stride, FftComplex* dst, std::int32_t radix,
                                std::int32_t columns, const float* primeTable, float* scratch) {
  FirstPassGeneric<false>(src, stride, dst, radix, columns, primeTable, scratch);
}
void DftFirstPassInverseGeneric(const FftComplex* src, std::int32_t stride, FftComplex* dst, std::int32_t radix,
                                std::int32_t columns, const float* primeTable, float* scratch) {
  FirstPassGeneric<true>(src, stride, dst, radix, columns, primeTable, scratch);
}
void DftTwiddledPassForwardGeneric(const FftComplex* src, FftComplex* dst, std::int32_t radix, std::int32_t span,
                                   const float* primeTable, const float* twiddles, float* scratch) {
  TwiddledGeneric<false>(src, dst, radix, span, primeTable, twiddles, scratch);
}
void DftTwiddledPassInverseGeneric(const FftComplex* src, FftComplex* dst, std::int32_t radix, std::int32_t span,
                                   const float* primeTable, const float* twiddles, float* scratch) {
  TwiddledGeneric<true>(src, dst, radix, span, primeTable, twiddles, scratch);
}

// The outer passes on separate real and imaginary arrays: the interleaved passes' bodies with the
// planar loads (first passes) or stores (last passes), the same operations in the same order.
#define FFT_DFT_PLANAR_FIRST_DEFINE(name, body, check)                                                     \
  void name(const float* srcRe, const float* srcIm, std::int32_t step, FftComplex* dst, std::int32_t m,      \
            std::int32_t groups, const std::int32_t* groupIndex) {                                           \
    assert(check);                                                                                          \
    body(PlanarSource{srcRe, srcIm}, step, dst, m, groups, groupIndex);                                      \
  }
#define FFT_DFT_PLANAR_LAST_DEFINE(name, body, check)                                                      \
  void name(const FftComplex* src, float* dstRe, float* dstIm, std::int32_t m, const float* twiddles) {     \
    assert(check);                                                                                          \
    body(src, PlanarTarget{dstRe, dstIm}, m, 1, twiddles);                                                   \
  }
#define FFT_DFT_PLANAR_FIRST_GENERIC_DEFINE(name, inverse)                                                 \
  void name(const float* srcRe, const float* srcIm, std::int32_t step, FftComplex* dst, std::int32_t radix,  \
            std::int32_t m, const float* rotation, float* work) {                                           \
    assert(radix >= 3 && radix % 2 == 1 && m >= 1);                                                         \
    FirstPassGeneric<inverse>(PlanarSource{srcRe, srcIm}, step, dst, radix, m, rotation, work);             \
  }
#define FFT_DFT_PLANAR_LAST_GENERIC_DEFINE(name, inverse)                                                  \
  void name(const FftComplex* src, float* dstRe, float* dstIm, std::int32_t radix, std::int32_t m,           \
            const float* rotation, const float* twiddles, float* work) {                                    \
    assert(radix >= 3 && radix % 2 == 1 && m >= 1);                                                         \
    TwiddledGeneric<inverse>(src, PlanarTarget{dstRe, dstIm}, radix, m, rotation, twiddles, work);          \
  }
// Level 1 names them by layout and level, levels 2 and 3 after their interleaved counterparts, level
// 4 by radix and layout (radix 2's first pass serves both directions).
#if FFT_LEVEL == 4
#define FFT_DFT_PLANAR_BOTH(dir, inv, inverse)                                                              \
  FFT_DFT_PLANAR_FIRST_DEFINE(DftRadix3FirstPassPlanar##inv##Avx, (FirstPassPrime<3, inverse>), m >= 1)     \
  FFT_DFT_PLANAR_FIRST_DEFINE(DftRadix4FirstPassPlanar##inv##Avx, FirstPass4<inverse>, m >= 1)              \
  FFT_DFT_PLANAR_FIRST_DEFINE(DftRadix5FirstPassPlanar##inv##Avx, (FirstPassPrime<5, inverse>),             \
                              m >= 3 && m % 2 == 1)                                                         \
  FFT_DFT_PLANAR_LAST_DEFINE(DftRadix2LastPassPlanar##inv##Avx, Twiddled2<inverse>, m >= 4 && m % 4 == 0)   \
  FFT_DFT_PLANAR_LAST_DEFINE(DftRadix3LastPassPlanar##inv##Avx, (TwiddledPrime<3, inverse>), m >= 2)       \
  FFT_DFT_PLANAR_LAST_DEFINE(DftRadix4LastPassPlanar##inv##Avx, Twiddled4<inverse>, m >= 4 && m % 4 == 0)   \
  FFT_DFT_PLANAR_LAST_DEFINE(DftRadix5LastPassPlanar##inv##Avx, (TwiddledPrime<5, inverse>), m >= 2)
#define FFT_DFT_PLANAR_GENERIC_NAMES                                                                       \
  FFT_DFT_PLANAR_FIRST_DEFINE(DftRadix2FirstPassPlanarAvx, FirstPass2<false>, m >= 1)                       \
  FFT_DFT_PLANAR_FIRST_GENERIC_DEFINE(DftGenericFirstPassPlanarForwardAvx, false)                           \
  FFT_DFT_PLANAR_FIRST_GENERIC_DEFINE(DftGenericFirstPassPlanarInverseAvx, true)                            \
  FFT_DFT_PLANAR_LAST_GENERIC_DEFINE(DftGenericLastPassPlanarForwardAvx, false)                             \
  FFT_DFT_PLANAR_LAST_GENERIC_DEFINE(DftGenericLastPassPlanarInverseAvx, true)
#elif FFT_LEVEL == 1
#define FFT_DFT_PLANAR_FIRST_NAME(dir, inv, radix) Dft##dir##FirstPassFromPlanarRadix##radix##Sse3
#define FFT_DFT_PLANAR_LAST_NAME(dir, inv, radix) Dft##dir##TwiddlePassToPlanarRadix##radix##Sse3
#define FFT_DFT_PLANAR_GENERIC_NAMES                                                                       \
  FFT_DFT_PLANAR_FIRST_GENERIC_DEFINE(DftForwardFirstPassFromPlanarAnyRadixSse3, false)                     \
  FFT_DFT_PLANAR_FIRST_GENERIC_DEFINE(DftInverseFirstPassFromPlanarAnyRadixSse3, true)                      \
  FFT_DFT_PLANAR_LAST_GENERIC_DEFINE(DftForwardTwiddlePassToPlanarAnyRadixSse3, false)                      \
  FFT_DFT_PLANAR_LAST_GENERIC_DEFINE(DftInverseTwiddlePassToPlanarAnyRadixSse3, true)
#else
#define FFT_DFT_PLANAR_FIRST_NAME(dir, inv, radix) DftFirstPass##inv##radix##Split
#define FFT_DFT_PLANAR_LAST_NAME(dir, inv, radix) DftTwiddledPass##inv##radix##Split
#define FFT_DFT_PLANAR_GENERIC_NAMES                                                                       \
  FFT_DFT_PLANAR_FIRST_GENERIC_DEFINE(DftFirstPassForwardGenericSplit, false)                               \
  FFT_DFT_PLANAR_FIRST_GENERIC_DEFINE(DftFirstPassInverseGenericSplit, true)                                \
  FFT_DFT_PLANAR_LAST_GENERIC_DEFINE(DftTwiddledPassForwardGenericSplit, false)                             \
  FFT_DFT_PLANAR_LAST_GENERIC_DEFINE(DftTwiddledPassInverseGenericSplit, true)
#endif
#if FFT_LEVEL != 4
#define FFT_DFT_PLANAR_BOTH(dir, inv, inverse)                                                              \
  FFT_DFT_PLANAR_FIRST_DEFINE(FFT_DFT_PLANAR_FIRST_NAME(dir, inv, 2), FirstPass2<inverse>, m >= 1)          \
  FFT_DFT_PLANAR_FIRST_DEFINE(FFT_DFT_PLANAR_FIRST_NAME(dir, inv, 3), (FirstPassPrime<3, inverse>), m >= 1) \
  FFT_DFT_PLANAR_FIRST_DEFINE(FFT_DFT_PLANAR_FIRST_NAME(dir, inv, 4), FirstPass4<inverse>, m >= 1)          \
  FFT_DFT_PLANAR_FIRST_DEFINE(FFT_DFT_PLANAR_FIRST_NAME(dir, inv, 5), (FirstPassPrime<5, inverse>),         \
                              m >= 3 && m % 2 == 1)                                                         \
  FFT_DFT_PLANAR_LAST_DEFINE(FFT_DFT_PLANAR_LAST_NAME(dir, inv, 2), Twiddled2<inverse>, m >= 4 && m % 4 == 0) \
  FFT_DFT_PLANAR_LAST_DEFINE(FFT_DFT_PLANAR_LAST_NAME(dir, inv, 3), (TwiddledPrime<3, inverse>), m >= 2)     \
  FFT_DFT_PLANAR_LAST_DEFINE(FFT_DFT_PLANAR_LAST_NAME(dir, inv, 4), Twiddled4<inverse>, m >= 4 && m % 4 == 0) \
  FFT_DFT_PLANAR_LAST_DEFINE(FFT_DFT_PLANAR_LAST_NAME(dir, inv, 5), (TwiddledPrime<5, inverse>), m >= 2)
#endif
FFT_DFT_PLANAR_BOTH(Forward, Forward, false)
FFT_DFT_PLANAR_BOTH(Inverse, Inverse, true)
FFT_DFT_PLANAR_GENERIC_NAMES
#undef FFT_DFT_PLANAR_BOTH
#undef FFT_DFT_PLANAR_GENERIC_NAMES
#undef FFT_DFT_PLANAR_FIRST_NAME
#undef FFT_DFT_PLANAR_LAST_NAME
#undef FFT_DFT_PLANAR_FIRST_DEFINE
#undef FFT_DFT_PLANAR_LAST_DEFINE
#undef FFT_DFT_PLANAR_FIRST_GENERIC_DEFINE
#undef FFT_DFT_PLANAR_LAST_GENERIC_DEFINE

void DftQuadSplitToInterleaved(float* data, std::int32_t count) {
  for (std::int32_t g = 0; g < count / 4; ++g) {
    float* p = data + 8 * std::int64_t{g};
    const V re = _mm_loadu_ps(p);
    const V im = _mm_loadu_ps(p + 4);
    _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
    _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re, im));
  }
}

#undef FFT_INLINE

}  // namespace fft::FFT_LEVEL_NS
