// One processor level's routines. The build compiles this file once per level with that level's
// instruction-set flag, FFT_LEVEL (1 to 4) and FFT_LEVEL_NS (its namespace).
#include <emmintrin.h>
#include <xmmintrin.h>
#if FFT_LEVEL == 4
#include <immintrin.h>
#endif

#include <atomic>
#include <cstring>
#include <initializer_list>

#include "fft/FftCpu.h"
#include "fft/FftLevel.h"
#include "fft/FftTables.h"
#include "fft/FftUnroll.h"
#include "fft/FftVector.h"
#include "FftLevelPasses.h"

#if !defined(FFT_LEVEL) || !defined(FFT_LEVEL_NS)
#error "FFT_LEVEL and FFT_LEVEL_NS name the level this file is built for"
#endif

namespace fft::FFT_LEVEL_NS {
namespace {

using V = __m128;

inline V Load(const FftComplex* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
inline void Store(FftComplex* p, V v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
inline V Set(float re0, float im0, float re1, float im1) { return _mm_setr_ps(re0, im0, re1, im1); }
inline V Swap(V v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); }
// (a, b) of the low value of x and the low value of y; of the high values.
inline V Lows(V x, V y) { return _mm_movelh_ps(x, y); }
inline V Highs(V x, V y) { return _mm_movehl_ps(y, x); }

// The rotation by -i (forward) or +i (inverse) of both values: (b, -a) or (-b, a), exact.
template <bool Inverse>
inline V Rotate(V v) {
  const V sign = Inverse ? Set(-0.0f, 0.0f, -0.0f, 0.0f) : Set(0.0f, -0.0f, 0.0f, -0.0f);
  return _mm_xor_ps(Swap(v), sign);
}
// The same for the high value only.
template <bool Inverse>
inline V RotateHigh(V v) {
  const V swapped = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 1, 0));
  const V sign = Inverse ? Set(0.0f, 0.0f, -0.0f, 0.0f) : Set(0.0f, 0.0f, 0.0f, -0.0f);
  return _mm_xor_ps(swapped, sign);
}

// Forward twiddle product z W^j = (re c + im s, im c - re s) of two values with their own factors;
// the inverse multiplies by the conjugate, (re c - im s, im c + re s).
template <bool Inverse>
inline V Twiddle(V z, float c0, float s0, float c1, float s1) {
  const V c = Set(c0, c0, c1, c1);
  const V s = Inverse ? Set(-s0, s0, -s1, s1) : Set(s0, -s0, s1, -s1);
  return _mm_add_ps(_mm_mul_ps(z, c), _mm_mul_ps(Swap(z), s));
}

// cos and sin of 2 pi j / 32 as the nearest floats (index j = 0..8 for cos, sin(j) = cos(8 - j)).
constexpr float kCos32[9] = {1.0f,        0.98078525f, 0.92387950f, 0.83146960f, 0.70710677f,
                             0.55557024f, 0.38268343f, 0.19509032f, 0.0f};
constexpr float Cos32(int j) {
  j %= 32;
  if (j <= 8) return kCos32[j];
  if (j <= 16) return -kCos32[16 - j];
  if (j <= 24) return -kCos32[j - 16];
  return kCos32[32 - j];
}
constexpr float Sin32(int j) { return Cos32(j + 24); }  // sin x = cos(x - pi/2)

// Twiddle of a pair with the angles J0, J1 in units of 2 pi / 32; no product where both are 0.
template <bool Inverse, int J0, int J1>
inline V TwiddlePair(V z) {
  if constexpr (J0 == 0 && J1 == 0) return z;
  else return Twiddle<Inverse>(z, Cos32(J0), Sin32(J0), Cos32(J1), Sin32(J1));
}

// Four-point butterflies of two independent sets at once.
template <bool Inverse>
inline void B4(V u0, V u1, V u2, V u3, V& y0, V& y1, V& y2, V& y3) {
  const V s = _mm_add_ps(u0, u2);
  const V d = _mm_sub_ps(u0, u2);
  const V t = _mm_add_ps(u1, u3);
  const V r = Rotate<Inverse>(_mm_sub_ps(u1, u3));
  y0 = _mm_add_ps(s, t);
  y1 = _mm_add_ps(d, r);
  y2 = _mm_sub_ps(s, t);
  y3 = _mm_sub_ps(d, r);
}

template <bool Scaled>
inline void Put(FftComplex* p, V v, V scale) {
  if constexpr (Scaled) v = _mm_mul_ps(v, scale);
  Store(p, v);
}
// Stores (a.low, b.low) at p and (a.high, b.high) at p + 2.
template <bool Scaled>
inline void PutInterleaved(FftComplex* p, V a, V b, V scale) {
  Put<Scaled>(p, Lows(a, b), scale);
  Put<Scaled>(p + 2, Highs(a, b), scale);
}

template <bool Scaled>
void Kernel1(const FftComplex* src, FftComplex* dst, float scale) {
  FftComplex v = src[0];
  if constexpr (Scaled) v = FftComplex{v.re * scale, v.im * scale};
  dst[0] = v;
}

template <bool Scaled>
void Kernel2(const FftComplex* src, FftComplex* dst, float scale) {
  const FftComplex a = src[0];
  const FftComplex b = src[1];
  FftComplex s{a.re + b.re, a.im + b.im};
  FftComplex d{a.re - b.re, a.im - b.im};
  if constexpr (Scaled) {
    s = FftComplex{s.re * scale, s.im * scale};
    d = FftComplex{d.re * scale, d.im * scale};
  }
  dst[0] = s;
  dst[1] = d;
}

template <bool Inverse, bool Scaled>
void Kernel4(const FftComplex* src, FftComplex* dst, float scale) {
  const V sc = _mm_set1_ps(scale);
  const V x01 = Load(src);
  const V x23 = Load(src + 2);
  const V st = _mm_add_ps(x01, x23);  // (s, t)
  const V de = _mm_sub_ps(x01, x23);  // (d, x1 - x3)
  const V p = Lows(st, de);                          // (s, d)
  const V q = RotateHigh<Inverse>(Highs(st, de));    // (t, r)
  Put<Scaled>(dst, _mm_add_ps(p, q), sc);            // (Y0, Y1)
  Put<Scaled>(dst + 2, _mm_sub_ps(p, q), sc);        // (Y2, Y3)
}

template <bool Inverse, bool Scaled>
void Kernel8(const FftComplex* src, FftComplex* dst, float scale) {
  const V sc = _mm_set1_ps(scale);
  const V x01 = Load(src);
  const V x23 = Load(src + 2);
  const V x45 = Load(src + 4);
  const V x67 = Load(src + 6);
  const V a01 = _mm_add_ps(x01, x45);
  const V a23 = _mm_add_ps(x23, x67);
  const V b01 = _mm_sub_ps(x01, x45);
  const V b23 = _mm_sub_ps(x23, x67);
  // Even outputs: c0 = a0 + a2, c1 = a1 + a3, c2 = a0 - a2, c3 = rot(a1 - a3).
  const V c01 = _mm_add_ps(a01, a23);
  const V c2x = _mm_sub_ps(a01, a23);
  const V p = Lows(c01, c2x);                        // (c0, c2)
  const V q = RotateHigh<Inverse>(Highs(c01, c2x));  // (c1, c3)
  const V even0 = _mm_add_ps(p, q);                  // (X0, X2)
  const V even1 = _mm_sub_ps(p, q);                  // (X4, X6)
  // Odd outputs: d = b01 + rot(b23), e = b01 - rot(b23).
  const V rb = Rotate<Inverse>(b23);
  const V d = _mm_add_ps(b01, rb);  // (d0, d1)
  const V e = _mm_sub_ps(b01, rb);  // (e0, e1)
  const V g = Lows(d, e);           // (d0, e0)
  const V h = Highs(d, e);          // (d1, e1)
  // t1 from d1, t3 from e1: the sum or difference first, then one multiplication.
  const V sign = Inverse ? Set(-0.0f, 0.0f, 0.0f, -0.0f) : Set(0.0f, -0.0f, -0.0f, 0.0f);
  const V sums = _mm_add_ps(h, _mm_xor_ps(Swap(h), sign));
  const float c = 0.70710677f;
  const V t = _mm_mul_ps(sums, Set(c, c, -c, -c));  // (t1, t3)
  const V odd0 = _mm_add_ps(g, t);                  // (X1, X3)
  const V odd1 = _mm_sub_ps(g, t);                  // (X5, X7)
  PutInterleaved<Scaled>(dst, even0, odd0, sc);
  PutInterleaved<Scaled>(dst + 4, even1, odd1, sc);
}

template <bool Inverse, bool Scaled>
void Kernel16(const FftComplex* src, FftComplex* dst, float scale) {
  const V sc = _mm_set1_ps(scale);
  V y[2][4];  // y[k pair][m] = (y_m,k, y_m,k+1)
  Unroll<2>([&](auto kp) {
    constexpr int k = 2 * decltype(kp)::value;
    B4<Inverse>(Load(src + k), Load(src + k + 4), Load(src + k + 8), Load(src + k + 12), y[kp][0], y[kp][1],
                y[kp][2], y[kp][3]);
    // Factors W16^(m k) = W32^(2 m k).
    Unroll<4>([&](auto mi) {
      constexpr int m = decltype(mi)::value;
      y[kp][m] = TwiddlePair<Inverse, 2 * m * k, 2 * m * (k + 1)>(y[kp][m]);
    });
  });
  Unroll<2>([&](auto mp) {
    constexpr int m = 2 * decltype(mp)::value;
    // w[k] = (z_m,k, z_m+1,k)
    const V w0 = Lows(y[0][m], y[0][m + 1]);
    const V w1 = Highs(y[0][m], y[0][m + 1]);
    const V w2 = Lows(y[1][m], y[1][m + 1]);
    const V w3 = Highs(y[1][m], y[1][m + 1]);
    V o0;
    V o1;
    V o2;
    V o3;
    B4<Inverse>(w0, w1, w2, w3, o0, o1, o2, o3);
    Put<Scaled>(dst + m, o0, sc);
    Put<Scaled>(dst + 4 + m, o1, sc);
    Put<Scaled>(dst + 8 + m, o2, sc);
    Put<Scaled>(dst + 12 + m, o3, sc);
  });
}

template <bool Inverse, bool Scaled>
void Kernel32(const FftComplex* src, FftComplex* dst, float scale) {
  const V sc = _mm_set1_ps(scale);
  V y[4][4];  // y[k pair][m] = (y_m,k, y_m,k+1)
  Unroll<4>([&](auto kp) {
    constexpr int k = 2 * decltype(kp)::value;
    B4<Inverse>(Load(src + k), Load(src + k + 8), Load(src + k + 16), Load(src + k + 24), y[kp][0], y[kp][1],
                y[kp][2], y[kp][3]);
    Unroll<4>([&](auto mi) {
      constexpr int m = decltype(mi)::value;
      y[kp][m] = TwiddlePair<Inverse, m * k, m * (k + 1)>(y[kp][m]);
    });
  });
  const float c = 0.70710677f;
  const V root = _mm_set1_ps(c);
  Unroll<2>([&](auto mp) {
    constexpr int m = 2 * decltype(mp)::value;
    V z[8];  // z[k] = (z_m,k, z_m+1,k)
    Unroll<4>([&](auto kp) {
      z[2 * kp] = Lows(y[kp][m], y[kp][m + 1]);
      z[2 * kp + 1] = Highs(y[kp][m], y[kp][m + 1]);
    });
    // Even outputs.
    const V a0 = _mm_add_ps(z[0], z[4]);
    const V a1 = _mm_add_ps(z[1], z[5]);
    const V a2 = _mm_add_ps(z[2], z[6]);
    const V a3 = _mm_add_ps(z[3], z[7]);
    const V c0 = _mm_add_ps(a0, a2);
    const V c1 = _mm_add_ps(a1, a3);
    const V c2 = _mm_sub_ps(a0, a2);
    const V c3 = Rotate<Inverse>(_mm_sub_ps(a1, a3));
    Put<Scaled>(dst + m, _mm_add_ps(c0, c1), sc);
    Put<Scaled>(dst + 16 + m, _mm_sub_ps(c0, c1), sc);
    Put<Scaled>(dst + 8 + m, _mm_add_ps(c2, c3), sc);
    Put<Scaled>(dst + 24 + m, _mm_sub_ps(c2, c3), sc);
    // Odd outputs: the root applied to single differences.
    const V p = _mm_mul_ps(_mm_sub_ps(z[1], z[5]), root);
    const V q = _mm_mul_ps(_mm_sub_ps(z[7], z[3]), root);
    const V u = _mm_add_ps(q, p);
    const V v = _mm_sub_ps(q, p);
    const V s = _mm_sub_ps(z[0], z[4]);
    const V t = _mm_sub_ps(z[6], z[2]);
    const V a1o = _mm_add_ps(s, u);
    const V a2o = _mm_sub_ps(s, u);
    const V b1 = Rotate<Inverse>(_mm_add_ps(t, v));
    const V b2 = Rotate<Inverse>(_mm_sub_ps(v, t));
    Put<Scaled>(dst + 4 + m, _mm_sub_ps(a1o, b1), sc);
    Put<Scaled>(dst + 28 + m, _mm_add_ps(a1o, b1), sc);
    Put<Scaled>(dst + 12 + m, _mm_sub_ps(a2o, b2), sc);
    Put<Scaled>(dst + 20 + m, _mm_add_ps(a2o, b2), sc);
  });
}

// --- Split-layout butterfly stages ---

// -i z (forward) or +i z (inverse).
template <bool Inverse>
inline Quad Rot(Quad z) {
  const V zero = _mm_setzero_ps();
  if constexpr (Inverse) return Quad{_mm_sub_ps(zero, z.im), z.re};
  return Quad{z.im, _mm_sub_ps(zero, z.re)};
}

template <bool Inverse>
void Radix2(const float* src, float* dst, std::int32_t m, std::int32_t blocks, const float* twiddles) {
  for (std::int32_t b = 0; b < blocks; ++b) {
    const std::int64_t base = std::int64_t{b} * 2 * m * 2;
    const float* w = twiddles;
    for (std::int32_t j = 0; j < m; j += 4, w += 8) {
      const std::int64_t i0 = base + 2 * std::int64_t{j};
      const std::int64_t i1 = i0 + 2 * std::int64_t{m};
      const Quad a0 = LoadQuad(src + i0);
      const Quad a1 = Mul<Inverse>(LoadQuad(src + i1), w);
      StoreQuad(dst + i0, Add(a0, a1));
      StoreQuad(dst + i1, Sub(a0, a1));
    }
  }
}

// The radix-4 block pass is the FFT's radix-4 pass with separate source and destination.
template <bool Inverse>
void Radix4(const float* src, float* dst, std::int32_t m, std::int32_t blocks, const float* twiddles) {
  Pass<4, Inverse, Out::Split>(src, Sink{dst, nullptr, Out::Split}, std::int64_t{4} * m * blocks, m, twiddles);
}

template <bool Inverse>
void Radix8(float* data, std::int32_t m, std::int32_t blocks, const float* twiddles) {
  constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  const V c = _mm_set1_ps(0.70710683f);
  for (std::int32_t b = 0; b < blocks; ++b) {
    const std::int64_t base = std::int64_t{b} * 8 * m * 2;
    const float* w = twiddles;
    for (std::int32_t j = 0; j < m; j += 4, w += 56) {
      std::int64_t at[8];
      for (int q = 0; q < 8; ++q) at[q] = base + 2 * (std::int64_t{j} + std::int64_t{q} * m);
      Quad a[8];
      a[0] = LoadQuad(data + at[0]);
      for (int k = 1; k < 8; ++k) a[k] = Mul<Inverse>(LoadQuad(data + at[kRev3[k]]), w + 8 * (k - 1));
      // Even and odd halves: four-point transforms of a0 a2 a4 a6 and a1 a3 a5 a7.
      Quad e[4];
      Quad o[4];
      for (int half = 0; half < 2; ++half) {
        Quad* out = half == 0 ? e : o;
        const Quad s = Add(a[half], a[half + 4]);
        const Quad d = Sub(a[half], a[half + 4]);
        const Quad t = Add(a[half + 2], a[half + 6]);
        const Quad r = Rot<Inverse>(Sub(a[half + 2], a[half + 6]));
        out[0] = Add(s, t);
        out[1] = Add(d, r);
        out[2] = Sub(s, t);
        out[3] = Sub(d, r);
      }
      // o_q times the q-th eighth root: 1, (1 -+ i) c, -+i, (-1 -+ i) c.
      const Quad o1 = Inverse ? Quad{_mm_mul_ps(_mm_sub_ps(o[1].re, o[1].im), c), _mm_mul_ps(_mm_add_ps(o[1].im, o[1].re), c)}
                              : Quad{_mm_mul_ps(_mm_add_ps(o[1].re, o[1].im), c), _mm_mul_ps(_mm_sub_ps(o[1].im, o[1].re), c)};
      const Quad o2 = Rot<Inverse>(o[2]);
      const Quad o3 = Inverse ? Quad{_mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), _mm_add_ps(o[3].re, o[3].im)), c),
                                     _mm_mul_ps(_mm_sub_ps(o[3].re, o[3].im), c)}
                              : Quad{_mm_mul_ps(_mm_sub_ps(o[3].im, o[3].re), c),
                                     _mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), _mm_add_ps(o[3].re, o[3].im)), c)};
      const Quad oq[4] = {o[0], o1, o2, o3};
      for (int q = 0; q < 4; ++q) {
        StoreQuad(data + at[q], Add(e[q], oq[q]));
        StoreQuad(data + at[q + 4], Sub(e[q], oq[q]));
      }
    }
  }
}

// Saturating 16-bit negation: one's complement plus 1.
inline __m128i NegateSaturating(__m128i v) {
  return _mm_adds_epi16(_mm_xor_si128(v, _mm_set1_epi32(-1)), _mm_set1_epi16(1));
}
inline std::int16_t NegateSaturating(std::int16_t v) { return v == -32768 ? std::int16_t{32767} : static_cast<std::int16_t>(-v); }

// Imaginary sign masks: every second float, every second double, the high 16 bits of each 32.
inline V FloatImagSign() { return Set(0.0f, -0.0f, 0.0f, -0.0f); }
inline __m128d DoubleImagSign() { return _mm_setr_pd(0.0, -0.0); }

void ConjugateFloats(const FftComplex* src, FftComplex* dst, std::uint32_t count) {
  std::uint32_t k = 0;
  for (; k + 2 <= count; k += 2) Store(dst + k, _mm_xor_ps(Load(src + k), FloatImagSign()));
  for (; k < count; ++k) {
    const V v = _mm_xor_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(src + k))), FloatImagSign());
    _mm_store_sd(reinterpret_cast<double*>(dst + k), _mm_castps_pd(v));
  }
}

void ConjugateDoubles(const FftComplexDouble* src, FftComplexDouble* dst, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count; ++k)
    _mm_storeu_pd(&dst[k].re, _mm_xor_pd(_mm_loadu_pd(&src[k].re), DoubleImagSign()));
}

// 16-bit values: the imaginary halves negated, the real halves kept.
void ConjugateInt16s(const FftComplexInt16* src, FftComplexInt16* dst, std::uint32_t count) {
  const __m128i realMask = _mm_set1_epi32(0x0000FFFF);
  std::uint32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    const __m128i n = NegateSaturating(v);
    const __m128i r = _mm_or_si128(_mm_and_si128(v, realMask), _mm_andnot_si128(realMask, n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), r);
  }
  for (; k < count; ++k) dst[k] = FftComplexInt16{src[k].re, NegateSaturating(src[k].im)};
}

// Copies of fewer than 64 bytes.
void CopySmall(const unsigned char* s, unsigned char* d, std::int64_t n) {
#if FFT_LEVEL == 1
  // 8-byte words from the end, bytes below 8.
  while (n >= 8) {
    n -= 8;
    std::memcpy(d + n, s + n, 8);
  }
  while (n > 0) {
    --n;
    d[n] = s[n];
  }
#else
  // 32-, 16-, 8- and 4-byte copies, then bytes.
  for (const int width : {32, 16, 8, 4}) {
    if (n >= width) {
      std::memcpy(d, s, static_cast<std::size_t>(width));
      d += width;
      s += width;
      n -= width;
    }
  }
  while (n > 0) {
    *d++ = *s++;
    --n;
  }
#endif
}

#if FFT_LEVEL == 1
constexpr std::int64_t kStreamThreshold = 524288;
constexpr std::int64_t kTouchStep = 128;
#else
constexpr std::int64_t kStreamThreshold = 1048576;
constexpr std::int64_t kTouchStep = 64;
#endif
constexpr std::int64_t kStreamChunk = 262144;

inline std::int64_t CountOf(std::int64_t count) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(count)); }

}  // namespace

// The cache descriptors of leaf 2, from the largest cache to the smallest.
const CacheDescriptorCode CacheDescriptorTable[44] = {
    {0xEC, 0x35}, {0xEB, 0x93}, {0x4D, 0x16}, {0xEA, 0x34}, {0x4C, 0x34}, {0xE4, 0x15}, {0xDE, 0x15},
    {0x4B, 0x15}, {0x47, 0x15}, {0x4E, 0x33}, {0x4A, 0x33}, {0xE3, 0x14}, {0xDD, 0x14}, {0xD8, 0x14},
    {0x49, 0x14}, {0x29, 0x14}, {0x46, 0x14}, {0x48, 0x32}, {0xE2, 0x13}, {0xDC, 0x13}, {0xD7, 0x13},
    {0xD2, 0x13}, {0x25, 0x13}, {0x7D, 0x13}, {0x85, 0x13}, {0x45, 0x13}, {0xD6, 0x12}, {0xD1, 0x12},
    {0x23, 0x12}, {0x87, 0x12}, {0x7C, 0x12}, {0x78, 0x12}, {0x84, 0x12}, {0x44, 0x12}, {0xD0, 0x11},
    {0x22, 0x11}, {0x7B, 0x11}, {0x80, 0x11}, {0x86, 0x11}, {0x3E, 0x11}, {0x7F, 0x11}, {0x83, 0x11},
    {0x43, 0x11}, {0x00, 0x00},
};

FftStatus ZeroReal(float* data, std::int32_t count) { return fft::ZeroReal(data, count); }
FftStatus ZeroComplex(FftComplex* data, std::int32_t count) { return fft::ZeroComplex(data, count); }

FftStatus ConjugateCopy(const FftComplex* src, FftComplex* dst, std::int32_t count) {
  if (src == nullptr || dst == nullptr) return FftErrNullPointer;
  if (count <= 0) return FftErrSize;
  ConjugateCopyFloat(src, dst, static_cast<std::uint32_t>(count));
  return FftOk;
}

void ConjugateInPlaceDouble(FftComplexDouble* data, std::uint32_t count) { ConjugateDoubles(data, data, count); }
void ConjugateCopyDouble(const FftComplexDouble* src, FftComplexDouble* dst, std::uint32_t count) {
  ConjugateDoubles(src, dst, count);
}
void ConjugateInPlaceFloat(FftComplex* data, std::uint32_t count) { ConjugateFloats(data, data, count); }
void ConjugateCopyFloat(const FftComplex* src, FftComplex* dst, std::uint32_t count) { ConjugateFloats(src, dst, count); }
void ConjugateInPlaceInt16(FftComplexInt16* data, std::uint32_t count) { ConjugateInt16s(data, data, count); }
void ConjugateCopyInt16(const FftComplexInt16* src, FftComplexInt16* dst, std::uint32_t count) {
  ConjugateInt16s(src, dst, count);
}
void ConjugateCopyReversedInt16(const FftComplexInt16* src, FftComplexInt16* dst, FftComplexInt16* reversed,
                                std::uint32_t count) {
  std::memcpy(dst, src, std::size_t{count} * sizeof(FftComplexInt16));
  for (std::uint32_t k = 0; k < count; ++k) {
    const FftComplexInt16 v = src[count - 1 - k];
    reversed[k] = FftComplexInt16{v.re, NegateSaturating(v.im)};
  }
}

void ScaleRealKernel(float factor, float* data, std::int32_t count) {
  // Single values through memcpy: the data need not lie on the float grid.
  auto one = [&](std::int32_t i) {
    float v = 0.0f;
    std::memcpy(&v, data + i, sizeof v);
    v = v * factor;
    std::memcpy(data + i, &v, sizeof v);
  };
  std::int32_t i = 0;
  if (count < 11) {
    for (; i < count; ++i) one(i);
    return;
  }
  const V f = _mm_set1_ps(factor);
  const bool floatAligned = (reinterpret_cast<std::uintptr_t>(data) & 3u) == 0;
  if (floatAligned)
    for (; i < count && (reinterpret_cast<std::uintptr_t>(data + i) & 15u) != 0; ++i) one(i);
  const std::int32_t vectorEnd = i + (count - i) / 8 * 8;
  const bool prefetch = vectorEnd - i > 262144;
  for (; i < vectorEnd; i += 8) {
    if (prefetch) _mm_prefetch(reinterpret_cast<const char*>(data + i) + 64, _MM_HINT_NTA);
    if (floatAligned) {
      _mm_store_ps(data + i, _mm_mul_ps(_mm_load_ps(data + i), f));
      _mm_store_ps(data + i + 4, _mm_mul_ps(_mm_load_ps(data + i + 4), f));
    } else {
      _mm_storeu_ps(data + i, _mm_mul_ps(_mm_loadu_ps(data + i), f));
      _mm_storeu_ps(data + i + 4, _mm_mul_ps(_mm_loadu_ps(data + i + 4), f));
    }
  }
  for (; i < count; ++i) one(i);
}

FftStatus FftScaleInPlace(float factor, float* data, std::int32_t count) {
  if (data == nullptr) return FftErrNullPointer;
  if (count <= 0) return FftErrSize;
  if (factor == 1.0f) return FftOk;
  if (factor == 0.0f) return ZeroReal(data, count);
  ScaleRealKernel(factor, data, count);
  return FftOk;
}

void ComplexProductKernel(const FftComplex* a, const FftComplex* b, FftComplex* dst, std::int64_t count) {
  auto one = [&](std::int64_t i) {
    const FftComplex x = a[i];
    const FftComplex y = b[i];
    dst[i] = FftComplex{x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
  };
  // Two values per step: (ar br - ai bi, ar bi + ai br) with each product rounded on its own.
  auto two = [&](std::int64_t i) {
    const V x = Load(a + i);
    const V y = Load(b + i);
    const V xr = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 0, 0));
    const V xi = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 1, 1));
    return _mm_add_ps(_mm_mul_ps(xr, y), _mm_xor_ps(_mm_mul_ps(xi, Swap(y)), Set(-0.0f, 0.0f, -0.0f, 0.0f)));
  };
  std::int64_t i = 0;
#if FFT_LEVEL == 1
  // Long products over 16-byte aligned arrays store past the cache, after one value that aligns
  // the destination.
  if (count > 0 && (reinterpret_cast<std::uintptr_t>(dst) & 15u) == 8) one(i++);
  const bool aligned = ((reinterpret_cast<std::uintptr_t>(a + i) | reinterpret_cast<std::uintptr_t>(b + i) |
                         reinterpret_cast<std::uintptr_t>(dst + i)) & 15u) == 0;
  if (aligned && (count - i) / 4 > 10922) {
    for (; i + 2 <= count; i += 2) _mm_stream_ps(reinterpret_cast<float*>(dst + i), two(i));
    _mm_sfence();
  }
#endif
  for (; i + 2 <= count; i += 2) Store(dst + i, two(i));
  for (; i < count; ++i) one(i);
}

void ComplexProductInPlaceKernel(const FftComplex* a, FftComplex* b, std::int64_t count) {
  ComplexProductKernel(a, b, b, count);
}

void FftRadix2Forward(const float* s, float* d, std::int32_t m, std::int32_t n, const float* w) { Radix2<false>(s, d, m, n, w); }
void FftRadix2Inverse(const float* s, float* d, std::int32_t m, std::int32_t n, const float* w) { Radix2<true>(s, d, m, n, w); }
void FftRadix4Forward(const float* s, float* d, std::int32_t m, std::int32_t n, const float* w) { Radix4<false>(s, d, m, n, w); }
void FftRadix4Inverse(const float* s, float* d, std::int32_t m, std::int32_t n, const float* w) { Radix4<true>(s, d, m, n, w); }
void FftRadix8Forward(float* data, float*, std::int32_t m, std::int32_t n, const float* w) { Radix8<false>(data, m, n, w); }
void FftRadix8Inverse(float* data, float*, std::int32_t m, std::int32_t n, const float* w) { Radix8<true>(data, m, n, w); }

std::int32_t* FftBuildBlockedBitReverseTable(std::int32_t order, std::int32_t width, std::int32_t* table) {
  const std::int32_t outerBits = order - 2 * width;
  const std::int32_t count = std::int32_t{1} << outerBits;
  table[0] = 0;
  std::int32_t d = 0;  // reversed counter over outerBits bits
  for (std::int32_t i = 1; i < count; ++i) {
    d = AdvanceReversed(d, count);
    table[i] = d << width;
  }
  return static_cast<std::int32_t*>(fft::FftBuildBitReverseTable(2 * width, table + count));
}

void FftGatherRows(const FftComplex* src, FftComplex* dst, std::int32_t stride, std::int32_t rows,
                   std::int32_t rowLength) {
  auto* out = reinterpret_cast<float*>(dst);
  for (std::int32_t r = 0; r < rows; ++r) {
    const auto* in = reinterpret_cast<const float*>(src + std::int64_t{r} * stride);
    for (std::int32_t k = 0; k < 2 * rowLength; k += 16, out += 16) {
      for (int q = 0; q < 16; q += 4) _mm_store_ps(out + q, _mm_loadu_ps(in + k + q));
    }
  }
}

void FftScatterRows(FftComplex* dst, const FftComplex* src, std::int32_t stride, std::int32_t rows,
                    std::int32_t rowLength, std::int32_t interleave) {
  const auto* in = reinterpret_cast<const float*>(src);
  for (std::int32_t r = 0; r < rows; ++r) {
    auto* out = reinterpret_cast<float*>(dst + std::int64_t{r} * stride);
    const bool aligned = (reinterpret_cast<std::uintptr_t>(out) & 15u) == 0;
    for (std::int32_t k = 0; k < 2 * rowLength; k += 8, in += 8) {
      V v0 = _mm_load_ps(in);
      V v1 = _mm_load_ps(in + 4);
      if (interleave == 1) {
        const V lo = _mm_unpacklo_ps(v0, v1);
        v1 = _mm_unpackhi_ps(v0, v1);
        v0 = lo;
      }
      if (aligned) {
        _mm_store_ps(out + k, v0);
        _mm_store_ps(out + k + 4, v1);
      } else {
        _mm_storel_pi(reinterpret_cast<__m64*>(out + k), v0);
        _mm_storeh_pi(reinterpret_cast<__m64*>(out + k + 2), v0);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + k + 4), v1);
        _mm_storeh_pi(reinterpret_cast<__m64*>(out + k + 6), v1);
      }
    }
  }
}

void FftGatherSplitRows(const float* re, const float* im, float* dst, std::int32_t stride, std::int32_t rows,
                        std::int32_t rowLength) {
  for (std::int32_t r = 0; r < rows; ++r) {
    const float* rr = re + std::int64_t{r} * stride;
    const float* ri = im + std::int64_t{r} * stride;
    for (std::int32_t k = 0; k < rowLength; k += 8, dst += 16) {
      _mm_store_ps(dst, _mm_loadu_ps(rr + k));
      _mm_store_ps(dst + 4, _mm_loadu_ps(ri + k));
      _mm_store_ps(dst + 8, _mm_loadu_ps(rr + k + 4));
      _mm_store_ps(dst + 12, _mm_loadu_ps(ri + k + 4));
    }
  }
}

void FftScatterSplitRows(float* re, float* im, const float* src, std::int32_t stride, std::int32_t rows,
                         std::int32_t rowLength) {
  for (std::int32_t r = 0; r < rows; ++r) {
    float* rr = re + std::int64_t{r} * stride;
    float* ri = im + std::int64_t{r} * stride;
    for (std::int32_t k = 0; k < rowLength; k += 8, src += 16) {
      _mm_storeu_ps(rr + k, _mm_load_ps(src));
      _mm_storeu_ps(ri + k, _mm_load_ps(src + 4));
      _mm_storeu_ps(rr + k + 4, _mm_load_ps(src + 8));
      _mm_storeu_ps(ri + k + 4, _mm_load_ps(src + 12));
    }
  }
}

namespace {
// The 8-column movers touch one cache line per row, rows a large stride apart, which the hardware
// does not fetch ahead; the two rows kRowsAhead on are requested before these are moved.
constexpr std::int32_t kRowsAhead = 16;
inline void PrefetchRowsAhead(const char* base, std::int32_t step, std::int32_t i, std::int32_t height) {
  if (i + kRowsAhead + 2 > height) return;
  _mm_prefetch(base + (std::int64_t{i} + kRowsAhead) * step, _MM_HINT_T0);
  _mm_prefetch(base + (std::int64_t{i} + kRowsAhead + 1) * step, _MM_HINT_T0);
}

// With Out, the arrays go to the eight columns at out; with In, they are then filled from the eight
// columns at in. Two rows at a time: the pair of samples of each column moves in 16-byte pieces, and
// a group's results go back in the sweep that reads the next group from the same rows.
template <bool Out, bool In>
void MoveColumns8(FftComplex* out, const FftComplex* in, std::int32_t step, FftComplex* columns, std::int32_t height) {
  const auto row = [step](auto* base, std::int32_t i) {
    return reinterpret_cast<double*>(const_cast<char*>(reinterpret_cast<const char*>(base)) + std::int64_t{i} * step);
  };
  std::int32_t i = 0;
  for (; i + 2 <= height; i += 2) {
    if constexpr (Out) PrefetchRowsAhead(reinterpret_cast<const char*>(out), step, i, height);
    if constexpr (In) PrefetchRowsAhead(reinterpret_cast<const char*>(in), step, i, height);
    for (int j = 0; j < 8; j += 2) {
      auto* c0 = reinterpret_cast<double*>(columns + std::int64_t{j} * height + i);
      auto* c1 = reinterpret_cast<double*>(columns + (std::int64_t{j} + 1) * height + i);
      if constexpr (Out) {
        const __m128d a = _mm_loadu_pd(c0);
        const __m128d b = _mm_loadu_pd(c1);
        _mm_storeu_pd(row(out, i) + j, _mm_unpacklo_pd(a, b));
        _mm_storeu_pd(row(out, i + 1) + j, _mm_unpackhi_pd(a, b));
      }
      if constexpr (In) {
        const __m128d a = _mm_loadu_pd(row(in, i) + j);
        const __m128d b = _mm_loadu_pd(row(in, i + 1) + j);
        _mm_storeu_pd(c0, _mm_unpacklo_pd(a, b));
        _mm_storeu_pd(c1, _mm_unpackhi_pd(a, b));
      }
    }
  }
  if (i < height) {
    for (int j = 0; j < 8; ++j) {
      FftComplex& sample = columns[std::int64_t{j} * height + i];
      if constexpr (Out) reinterpret_cast<FftComplex*>(row(out, i))[j] = sample;
      if constexpr (In) sample = reinterpret_cast<const FftComplex*>(row(in, i))[j];
    }
  }
}
}  // namespace

void Fft2DGatherColumns8(const FftComplex* src, std::int32_t step, FftComplex* columns, std::int32_t height) {
  MoveColumns8<false, true>(nullptr, src, step, columns, height);
}
void Fft2DScatterColumns8(FftComplex* dst, std::int32_t step, const FftComplex* columns, std::int32_t height) {
  MoveColumns8<true, false>(dst, nullptr, step, const_cast<FftComplex*>(columns), height);
}
void Fft2DScatterGatherColumns8(FftComplex* dst, const FftComplex* src, std::int32_t step, FftComplex* columns,
                                std::int32_t height) {
  MoveColumns8<true, true>(dst, src, step, columns, height);
}

namespace {

// A local exchange: an out-of-line std::swap compiled here could be the one the baseline code links.
template <class T>
inline void Exchange(T& a, T& b) {
  const T t = a;
  a = b;
  b = t;
}

// The swap table's pairs (u, w) and fixed points u, in items: u = entry / 2.
template <class Pair, class Fixed>
void WalkSwapTable(const std::int32_t* table, Pair pair, Fixed fixed) {
  const std::int32_t* e = table;
  for (; *e != 0; e += 2) pair(std::int64_t{e[0]} / 2, std::int64_t{e[1]} / 2);
  fixed(0);
  for (++e; *e != 0; ++e) fixed(std::int64_t{*e} / 2);
}

template <class T>
void PairsInPlace(T* data, std::int64_t n, const std::int32_t* table) {
  if (n < 4) return;
  const std::int64_t h = n / 2;
  WalkSwapTable(
      table,
      [&](std::int64_t u, std::int64_t w) {
        Exchange(data[u], data[w]);
        Exchange(data[u + 1], data[h + w]);
        Exchange(data[h + u], data[w + 1]);
        Exchange(data[h + u + 1], data[h + w + 1]);
      },
      [&](std::int64_t u) { Exchange(data[u + 1], data[h + u]); });
}

template <class T>
void PairsCopy(const T* src, T* dst, std::int64_t n, const std::int32_t* table) {
  if (n < 8) {
    dst[0] = src[0];
    dst[n - 1] = src[n - 1];
    if (n == 4) {
      dst[1] = src[2];
      dst[2] = src[1];
    }
    return;
  }
  const std::int64_t h = n / 2;
  WalkSwapTable(
      table,
      [&](std::int64_t u, std::int64_t w) {
        const std::int64_t from[4] = {u, u + 1, h + u, h + u + 1};
        const std::int64_t to[4] = {w, h + w, w + 1, h + w + 1};
        for (int i = 0; i < 4; ++i) {
          dst[to[i]] = src[from[i]];
          dst[from[i]] = src[to[i]];
        }
      },
      [&](std::int64_t u) {
        dst[u] = src[u];
        dst[h + u + 1] = src[h + u + 1];
        dst[u + 1] = src[h + u];
        dst[h + u] = src[u + 1];
      });
}

constexpr int kRev2[4] = {0, 2, 1, 3};

// The 4 x 4 tile of the block whose first item is b: item c of quarter t.
template <class T>
void ReadTile(const T* data, std::int64_t quarter, std::int64_t b, T tile[4][4]) {
  for (int t = 0; t < 4; ++t)
    for (int c = 0; c < 4; ++c) tile[t][c] = data[t * quarter + b + c];
}
// Writes a tile transposed: item c of quarter t goes to item rev2(t) of quarter rev2(c).
template <class T>
void WriteTransposed(T* data, std::int64_t quarter, std::int64_t b, const T tile[4][4]) {
  for (int t = 0; t < 4; ++t)
    for (int c = 0; c < 4; ++c) data[kRev2[c] * quarter + b + kRev2[t]] = tile[t][c];
}

#if FFT_LEVEL == 4
// Complex values: rows of the tile in 32-byte registers, transposed by pair unpacks and lane swaps.
struct ComplexTile {
  __m256d row[4];  // items 0 to 3 of quarter t
};
inline void ReadTile(const FftComplex* data, std::int64_t quarter, std::int64_t b, ComplexTile& tile) {
  Unroll<4>([&](auto t) {
    tile.row[t] = _mm256_loadu_pd(reinterpret_cast<const double*>(data + decltype(t)::value * quarter + b));
  });
}
// Quarter rev2(c) receives (tile[0][c], tile[2][c], tile[1][c], tile[3][c]).
inline void WriteTransposed(FftComplex* data, std::int64_t quarter, std::int64_t b, const ComplexTile& tile) {
  const __m256d even02 = _mm256_unpacklo_pd(tile.row[0], tile.row[2]);  // items 0 and 2 of quarters 0, 2
  const __m256d odd02 = _mm256_unpackhi_pd(tile.row[0], tile.row[2]);
  const __m256d even13 = _mm256_unpacklo_pd(tile.row[1], tile.row[3]);
  const __m256d odd13 = _mm256_unpackhi_pd(tile.row[1], tile.row[3]);
  auto store = [&](std::int64_t q, __m256d v) {
    _mm256_storeu_pd(reinterpret_cast<double*>(data + q * quarter + b), v);
  };
  store(0, _mm256_permute2f128_pd(even02, even13, 0x20));
  store(2, _mm256_permute2f128_pd(odd02, odd13, 0x20));
  store(1, _mm256_permute2f128_pd(even02, even13, 0x31));
  store(3, _mm256_permute2f128_pd(odd02, odd13, 0x31));
}
#else
// Complex values: rows of the tile as pairs of 16-byte halves, the transposition by pair unpacks.
struct ComplexTile {
  __m128d lo[4];  // items 0, 1 of quarter t
  __m128d hi[4];  // items 2, 3
};
inline __m128d LoadItems(const FftComplex* p) { return _mm_loadu_pd(reinterpret_cast<const double*>(p)); }
inline void StoreItems(FftComplex* p, __m128d v) { _mm_storeu_pd(reinterpret_cast<double*>(p), v); }
inline void ReadTile(const FftComplex* data, std::int64_t quarter, std::int64_t b, ComplexTile& tile) {
  for (int t = 0; t < 4; ++t) {
    tile.lo[t] = LoadItems(data + t * quarter + b);
    tile.hi[t] = LoadItems(data + t * quarter + b + 2);
  }
}
// Quarter rev2(c) receives (tile[0][c], tile[2][c], tile[1][c], tile[3][c]).
inline void WriteTransposed(FftComplex* data, std::int64_t quarter, std::int64_t b, const ComplexTile& tile) {
  FftComplex* q0 = data + b;
  FftComplex* q1 = data + 2 * quarter + b;  // item 1 goes to quarter 2
  FftComplex* q2 = data + quarter + b;
  FftComplex* q3 = data + 3 * quarter + b;
  StoreItems(q0, _mm_unpacklo_pd(tile.lo[0], tile.lo[2]));
  StoreItems(q0 + 2, _mm_unpacklo_pd(tile.lo[1], tile.lo[3]));
  StoreItems(q1, _mm_unpackhi_pd(tile.lo[0], tile.lo[2]));
  StoreItems(q1 + 2, _mm_unpackhi_pd(tile.lo[1], tile.lo[3]));
  StoreItems(q2, _mm_unpacklo_pd(tile.hi[0], tile.hi[2]));
  StoreItems(q2 + 2, _mm_unpacklo_pd(tile.hi[1], tile.hi[3]));
  StoreItems(q3, _mm_unpackhi_pd(tile.hi[0], tile.hi[2]));
  StoreItems(q3 + 2, _mm_unpackhi_pd(tile.hi[1], tile.hi[3]));
}
#endif
// The tile type of an item type.
template <class T>
struct TileOf {
  using Type = T[4][4];
};
template <>
struct TileOf<FftComplex> {
  using Type = ComplexTile;
};

template <class T>
void EightItems(const T* src, T* dst) {
  constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  T items[8];
  for (int i = 0; i < 8; ++i) items[i] = src[kRev3[i]];
  for (int i = 0; i < 8; ++i) dst[i] = items[i];
}

// Swaps block k (the four values from 4k on in each quarter) with its partner, transposed, unless the
// partner comes first.
template <class T>
inline void SwapBlock(T* data, std::int64_t quarter, std::int64_t k, const std::int32_t* table) {
  const std::int64_t own = 4 * k;
  const std::int64_t partner = table[k] / 2;
  if (partner < own) return;
  typename TileOf<T>::Type a;
  ReadTile(data, quarter, own, a);
  if (partner == own) {
    WriteTransposed(data, quarter, own, a);
    return;
  }
  typename TileOf<T>::Type b;
  ReadTile(data, quarter, partner, b);
  WriteTransposed(data, quarter, partner, a);
  WriteTransposed(data, quarter, own, b);
}

// Large in-place reversals at level 4 take blocks k and k + half together: their partners are
// neighbours (the reversal of half is 4), so each partner line is read once, and the rows of the
// partners kPartnerAhead steps on are asked for early.
constexpr std::int64_t kPartnerAhead = 8;
constexpr std::int64_t kFirstPairedLength = FFT_LEVEL == 4 ? 65536 : std::int64_t{1} << 62;

template <class T>
void QuarterInPlace(T* data, std::int64_t n, const std::int32_t* table) {
  if (n == 8) return EightItems(data, data);
  const std::int64_t quarter = n / 4;
  const std::int64_t blocks = quarter / 4;
  if (n < kFirstPairedLength) {
    for (std::int64_t k = blocks - 1; k >= 0; --k) SwapBlock(data, quarter, k, table);
    return;
  }
  const std::int64_t half = blocks / 2;
  for (std::int64_t k = half - 1; k >= 0; --k) {
    // Only partners that will be moved: when block k - kPartnerAhead stays, so does its twin.
    const std::int64_t next = k - kPartnerAhead;
    if (next >= 0 && table[next] / 2 >= 4 * next) {
      const T* ahead = data + table[next] / 2;
      for (int t = 0; t < 4; ++t) _mm_prefetch(reinterpret_cast<const char*>(ahead + t * quarter), _MM_HINT_T0);
    }
    SwapBlock(data, quarter, k + half, table);
    SwapBlock(data, quarter, k, table);
  }
}

template <class T>
void QuarterCopy(const T* src, T* dst, std::int64_t n, const std::int32_t* table) {
  if (n == 8) return EightItems(src, dst);
  const std::int64_t quarter = n / 4;
  const std::int64_t blocks = quarter / 4;
  typename TileOf<T>::Type tile;
  if (n <= 131072) {
    // Source blocks from the last to the first, each written to its partner.
    for (std::int64_t k = blocks - 1; k >= 0; --k) {
      ReadTile(src, quarter, 4 * k, tile);
      WriteTransposed(dst, quarter, table[k] / 2, tile);
    }
  } else {
    // Destination blocks in order, so that the writes are sequential.
    for (std::int64_t k = 0; k < blocks; ++k) {
      ReadTile(src, quarter, table[k] / 2, tile);
      WriteTransposed(dst, quarter, 4 * k, tile);
    }
  }
}

}  // namespace

void BitReversePairsC32(FftComplex* data, std::int64_t n, const std::int32_t* table) {
  PairsInPlace(data, n, table);
}
void BitReversePairsCopyF32(const float* src, float* dst, std::int64_t n, const std::int32_t* table) {
  PairsCopy(src, dst, n, table);
}
void BitReversePairsCopyC32(const FftComplex* src, FftComplex* dst, std::int64_t n, const std::int32_t* table) {
  PairsCopy(src, dst, n, table);
}
void BitReverseQuarterInPlaceF32(float* data, std::int64_t n, const std::int32_t* table) {
  QuarterInPlace(data, n, table);
}
void BitReverseQuarterCopyF32(const float* src, float* dst, std::int64_t n, const std::int32_t* table) {
  QuarterCopy(src, dst, n, table);
}
void BitReversePairsF32(float* data, std::int64_t n, const std::int32_t* table) { PairsInPlace(data, n, table); }
void BitReverseQuarterInPlaceF64(double* data, std::int64_t n, const std::int32_t* table) {
  QuarterInPlace(data, n, table);
}
void BitReverseQuarterCopyF64(const double* src, double* dst, std::int64_t n, const std::int32_t* table) {
  QuarterCopy(src, dst, n, table);
}
void BitReversePairsF64(double* data, std::int64_t n, const std::int32_t* table) { PairsInPlace(data, n, table); }

void FftBitReverseInPlace8(FftComplex* data, std::int64_t n, const std::int32_t* index) {
  QuarterInPlace(data, n, index);
}
void FftBitReverseCopy8(const FftComplex* src, FftComplex* dst, std::int64_t n, const std::int32_t* index) {
  QuarterCopy(src, dst, n, index);
}
void FftBitReverseInPlace16(FftComplexDouble* data, std::int64_t n, const std::int32_t* index) {
  QuarterInPlace(data, n, index);
}
void FftBitReverseCopy16(const FftComplexDouble* src, FftComplexDouble* dst, std::int64_t n,
                         const std::int32_t* index) {
  QuarterCopy(src, dst, n, index);
}
void FftSwapListReverse8(FftComplex* data, std::int64_t n, const std::int32_t* list) { PairsInPlace(data, n, list); }
void FftSwapListReverse16(FftComplexDouble* data, std::int64_t n, const std::int32_t* list) {
  PairsInPlace(data, n, list);
}

FftStatus CopyBytes(const void* src, void* dst, std::int32_t count) {
  if (src == nullptr || dst == nullptr) return FftErrNullPointer;
  if (count < 1) return FftErrSize;
  BlockCopy(src, dst, count);
  return FftOk;
}

namespace {
std::int64_t ReadBlockCopyCacheSize() {
  if (IsGenuineIntelCpu() == 0) return 0;
  std::uint8_t descriptors[15];
  int found = 0;
  if (!ReadCacheDescriptors(descriptors, &found)) return 0;
  for (const CacheDescriptorCode* e = CacheDescriptorTable; e->descriptor != 0; ++e) {
    for (int i = 0; i < found; ++i) {
      if (descriptors[i] != e->descriptor) continue;
      const std::int64_t size = std::int64_t{e->sizeCode >> 4} << ((e->sizeCode & 15) + 18);
#if FFT_LEVEL == 1
      return size / GetCoresPerPackage();
#else
      return size;
#endif
    }
  }
  return 0;
}

// The size read once per installed CPUID reader: the reader's generation in the high 24 bits, the
// size in the low 40.
std::atomic<std::uint64_t> cachedCacheSize{0};
constexpr int kSizeBits = 40;
}  // namespace

std::int64_t BlockCopyCacheSize() {
  const std::uint64_t generation = CpuidReaderGeneration() & 0xFFFFFFu;
  const std::uint64_t kept = cachedCacheSize.load(std::memory_order_relaxed);
  if (kept != 0 && kept >> kSizeBits == generation)
    return static_cast<std::int64_t>(kept & ((std::uint64_t{1} << kSizeBits) - 1));
  const std::int64_t size = ReadBlockCopyCacheSize();
  cachedCacheSize.store(generation << kSizeBits | static_cast<std::uint64_t>(size), std::memory_order_relaxed);
  return size;
}

bool BlockCopyStreams(const void* src, void* dst, std::int64_t count) {
  const std::int64_t n = CountOf(count);
  if (n < kStreamThreshold) return false;
  const auto d = reinterpret_cast<std::uintptr_t>(dst);
  const auto s = reinterpret_cast<std::uintptr_t>(src);
  const std::uintptr_t shift = (16 - (d & 15u)) & 15u;
  // A destination that needed aligning streams only when the source is misaligned afterwards.
  if (shift != 0 && ((s + shift) & 15u) == 0) return false;
  const std::int64_t cache = BlockCopyCacheSize();
  return cache > 0 && n >= cache / 2;
}

void* BlockCopy(const void* src, void* dst, std::int64_t count) {
  std::int64_t n = CountOf(count);
  if (n <= 0) return dst;
  const auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dst);
  if (n < 64) {
    CopySmall(s, d, n);
    return dst;
  }
  if (!BlockCopyStreams(src, dst, count)) {
    // Copies that stay in the cache: the C library's copy, the fastest this processor offers.
    std::memcpy(d, s, static_cast<std::size_t>(n));
    return dst;
  }
  // One unaligned 16-byte copy brings the destination to a 16-byte boundary; then chunk by chunk,
  // the source is read ahead and the chunk stored past the cache.
  const std::int64_t shift = static_cast<std::int64_t>((16 - (reinterpret_cast<std::uintptr_t>(d) & 15u)) & 15u);
  if (shift != 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    s += shift;
    d += shift;
    n -= shift;
  }
  while (n >= 16) {
    const std::int64_t chunk = n < kStreamChunk ? n / 16 * 16 : kStreamChunk;
    volatile unsigned char sink = 0;
    for (std::int64_t t = 0; t < chunk; t += kTouchStep) sink = static_cast<unsigned char>(sink ^ s[t]);
    for (std::int64_t t = 0; t < chunk; t += 16)
      _mm_stream_si128(reinterpret_cast<__m128i*>(d + t), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + t)));
    s += chunk;
    d += chunk;
    n -= chunk;
  }
  _mm_sfence();
  CopySmall(s, d, n);
  return dst;
}

void FftDirectForward1(const FftComplex* s, FftComplex* d) { Kernel1<false>(s, d, 1.0f); }
void FftDirectForward2(const FftComplex* s, FftComplex* d) { Kernel2<false>(s, d, 1.0f); }
void FftDirectForward4(const FftComplex* s, FftComplex* d) { Kernel4<false, false>(s, d, 1.0f); }
void FftDirectForward8(const FftComplex* s, FftComplex* d) { Kernel8<false, false>(s, d, 1.0f); }
void FftDirectForward16(const FftComplex* s, FftComplex* d) { Kernel16<false, false>(s, d, 1.0f); }
void FftDirectForward32(const FftComplex* s, FftComplex* d) { Kernel32<false, false>(s, d, 1.0f); }
void FftDirectInverse4(const FftComplex* s, FftComplex* d) { Kernel4<true, false>(s, d, 1.0f); }
void FftDirectInverse8(const FftComplex* s, FftComplex* d) { Kernel8<true, false>(s, d, 1.0f); }
void FftDirectInverse16(const FftComplex* s, FftComplex* d) { Kernel16<true, false>(s, d, 1.0f); }
void FftDirectInverse32(const FftComplex* s, FftComplex* d) { Kernel32<true, false>(s, d, 1.0f); }
void FftDirectForwardScaled1(const FftComplex* s, FftComplex* d, float f) { Kernel1<true>(s, d, f); }
void FftDirectForwardScaled2(const FftComplex* s, FftComplex* d, float f) { Kernel2<true>(s, d, f); }
void FftDirectForwardScaled4(const FftComplex* s, FftComplex* d, float f) { Kernel4<false, true>(s, d, f); }
void FftDirectForwardScaled8(const FftComplex* s, FftComplex* d, float f) { Kernel8<false, true>(s, d, f); }
void FftDirectForwardScaled16(const FftComplex* s, FftComplex* d, float f) { Kernel16<false, true>(s, d, f); }
void FftDirectForwardScaled32(const FftComplex* s, FftComplex* d, float f) { Kernel32<false, true>(s, d, f); }
void FftDirectInverseScaled4(const FftComplex* s, FftComplex* d, float f) { Kernel4<true, true>(s, d, f); }
void FftDirectInverseScaled8(const FftComplex* s, FftComplex* d, float f) { Kernel8<true, true>(s, d, f); }
void FftDirectInverseScaled16(const FftComplex* s, FftComplex* d, float f) { Kernel16<true, true>(s, d, f); }
void FftDirectInverseScaled32(const FftComplex* s, FftComplex* d, float f) { Kernel32<true, true>(s, d, f); }

}  // namespace fft::FFT_LEVEL_NS
