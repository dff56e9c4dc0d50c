// The 256-bit passes of level 4's power-of-two FFT: the second pass turns the four-lane split layout
// into the eight-lane one (eight real parts, then eight imaginary parts per group of eight values),
// the later passes work on eight butterflies per step with records of eight factors, and the final
// pass writes interleaved values, four-lane groups or planar arrays. Included by FftPow2.cpp in the
// level-4 build only, after FftLevelPasses.h.
#pragma once
#include <immintrin.h>

namespace fft::FFT_LEVEL_NS {
namespace {

using W = __m256;

struct Octet {
  W re;
  W im;
};
inline Octet LoadOctet(const float* p) { return Octet{_mm256_load_ps(p), _mm256_load_ps(p + 8)}; }
template <bool Inverse>
inline Octet MulOctet(Octet x, const float* w) {
  return MulBy<Inverse>(x, _mm256_load_ps(w), _mm256_load_ps(w + 8));
}

// Four rows of four values in each 128-bit half, transposed within the halves.
inline void Transpose4InHalves(W& r0, W& r1, W& r2, W& r3) {
  const W t0 = _mm256_unpacklo_ps(r0, r1);
  const W t1 = _mm256_unpacklo_ps(r2, r3);
  const W t2 = _mm256_unpackhi_ps(r0, r1);
  const W t3 = _mm256_unpackhi_ps(r2, r3);
  r0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
  r1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
  r2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
  r3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}
inline void StoreLow(float* p, W v) { _mm_store_ps(p, _mm256_castps256_ps128(v)); }
inline void StoreHigh(float* p, W v) { _mm_store_ps(p, _mm256_extractf128_ps(v, 1)); }
// The low half of an octet's real and imaginary parts to lo, lo + 8, the high half to hi, hi + 8.
inline void StoreHalves(float* lo, float* hi, Octet o) {
  StoreLow(lo, o.re);
  StoreLow(lo + 8, o.im);
  StoreHigh(hi, o.re);
  StoreHigh(hi + 8, o.im);
}

// Four complex values interleaved in a 256-bit vector (values 0, 1 | 2, 3), for Butterfly4: its sums,
// differences and rotations by i act on each value.
struct Pairs {
  W v;
};
inline Pairs Add(Pairs a, Pairs b) { return Pairs{_mm256_add_ps(a.v, b.v)}; }
inline Pairs Sub(Pairs a, Pairs b) { return Pairs{_mm256_sub_ps(a.v, b.v)}; }
inline W SwapParts(W q) { return _mm256_permute_ps(q, _MM_SHUFFLE(2, 3, 0, 1)); }
// p + i q = (p.re - q.im, p.im + q.re) and p - i q = (p.re + q.im, p.im - q.re).
inline Pairs PlusI(Pairs p, Pairs q) { return Pairs{_mm256_addsub_ps(p.v, SwapParts(q.v))}; }
inline Pairs MinusI(Pairs p, Pairs q) {
  return Pairs{_mm256_addsub_ps(p.v, _mm256_xor_ps(SwapParts(q.v), _mm256_set1_ps(-0.0f)))};
}

// Radix 4 over two 16-value groups, one a 128-bit half: a[m] holds run m of both (k = 0 .. 3 in the
// lanes), twiddled by the section's factors W16^(k rev(m)); the groups' 16 results go to lo and hi as
// two eight-lane runs each (values 0-7 and 8-15).
template <bool Inverse>
[[gnu::always_inline]] inline void SecondButterfliesAvx(Octet* a, const float* twiddles, float* lo, float* hi) {
  Unroll<3>([&](auto i) {
    constexpr int j = decltype(i)::value + 1;
    const float* w = twiddles + 8 * (j - 1);
    a[j] = MulBy<Inverse>(a[j], _mm256_broadcast_ps(reinterpret_cast<const __m128*>(w)),
                          _mm256_broadcast_ps(reinterpret_cast<const __m128*>(w + 4)));
  });
  Octet y[4];
  Butterfly4<Inverse>(a, y);
  // Stored in 16-byte halves: the stores cost no shuffles, which the passes are short of.
  StoreHalves(lo, hi, y[0]);
  StoreHalves(lo + 4, hi + 4, y[1]);
  StoreHalves(lo + 16, hi + 16, y[2]);
  StoreHalves(lo + 20, hi + 20, y[3]);
}

// The second pass over the four-lane runs the first pass left in buf, two groups a step.
template <bool Inverse>
void SecondPassAvx(float* buf, std::int64_t n, const float* twiddles) {
  for (std::int64_t g = 0; g < n; g += 32) {
    float* p = buf + 2 * g;
    const auto runs = [&](int at) {
      return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(p + at)), _mm_load_ps(p + 32 + at), 1);
    };
    Octet a[4];
    Unroll<4>([&](auto m) {
      constexpr int at = 8 * SubBlockOf<4>(decltype(m)::value);
      a[decltype(m)::value] = Octet{runs(at), runs(at + 4)};
    });
    SecondButterfliesAvx<Inverse>(a, twiddles, p, p + 32);
  }
}

// The first two passes from natural order in one sweep. The first pass's groups 4h .. 4h + 3 (group
// g: the four values from e = 4 rev(g) on in each quarter; its value c goes to run rev(c) n/16 + g)
// make the runs of the second pass's groups h, h + n/64, h + n/32 and h + 3n/64, which are
// transformed before they are stored.
template <bool Inverse>
void FirstPassesGatherAvx(const FftComplex* src, float* buf, std::int64_t n, const std::int32_t* index,
                          const float* twiddles) {
  const auto* x = reinterpret_cast<const float*>(src);
  const std::int64_t quarter = 2 * (n / 4);
  const std::int64_t group = n / 64 * 32;  // floats between the second pass's groups h and h + n/64
  for (std::int64_t h = 0; h < n / 64; ++h) {
    // Values c0 | c2 of the first-pass groups, and c1 | c3.
    Octet even[4];
    Octet odd[4];
    Unroll<4>([&](auto m) {
      const float* at = x + 4 * index[16 * h + 4 * decltype(m)::value];
      Pairs a[4];
      Unroll<4>([&](auto j) { a[decltype(j)::value] = Pairs{_mm256_loadu_ps(at + decltype(j)::value * quarter)}; });
      Pairs y[4];
      Butterfly4<Inverse>(a, y);
      // Rows c0.re, c0.im, c1.re, c1.im | c2.re, c2.im, c3.re, c3.im.
      Transpose4InHalves(y[0].v, y[1].v, y[2].v, y[3].v);
      constexpr int slot = SubBlockOf<4>(decltype(m)::value);
      even[slot] = Octet{y[0].v, y[1].v};
      odd[slot] = Octet{y[2].v, y[3].v};
    });
    float* out = buf + 32 * h;
    SecondButterfliesAvx<Inverse>(even, twiddles, out, out + group);
    SecondButterfliesAvx<Inverse>(odd, twiddles, out + 2 * group, out + 3 * group);
  }
}

// The first two passes of bit-reversed data: run p's four values v0 .. v3 give run p's Y0 .. Y3, and
// every four runs a second-pass group. A step reads two groups, two floats at a time, before it writes
// them, so buf may be data.
template <bool Inverse>
void FirstPassesPermutedAvx(const FftComplex* data, float* buf, std::int64_t n, const float* twiddles) {
  const auto* x = reinterpret_cast<const float*>(data);
  for (std::int64_t r = 0; r < n / 4; r += 8) {
    const float* lo = x + 8 * r;  // runs r .. r + 3 to the low halves
    const float* hi = lo + 32;    // runs r + 4 .. r + 7 to the high halves
    const auto pair = [&](int at) {
      return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo + at)), _mm_loadu_ps(hi + at), 1);
    };
    // Rows (v0, v1) and (v2, v3) of the four runs, transposed into lanes.
    W a0 = pair(0), a1 = pair(8), a2 = pair(16), a3 = pair(24);
    W b0 = pair(4), b1 = pair(12), b2 = pair(20), b3 = pair(28);
    Transpose4InHalves(a0, a1, a2, a3);  // v0.re, v0.im, v1.re, v1.im
    Transpose4InHalves(b0, b1, b2, b3);  // v2.re, v2.im, v3.re, v3.im
    const Octet p[4] = {{a0, a1}, {b0, b1}, {a2, a3}, {b2, b3}};
    Octet y[4];
    Butterfly4<Inverse>(p, y);
    W r0 = y[0].re, r1 = y[1].re, r2 = y[2].re, r3 = y[3].re;
    W i0 = y[0].im, i1 = y[1].im, i2 = y[2].im, i3 = y[3].im;
    Transpose4InHalves(r0, r1, r2, r3);  // run t's Y0 .. Y3 in lanes
    Transpose4InHalves(i0, i1, i2, i3);
    Octet runs[4] = {{r0, i0}, {r2, i2}, {r1, i1}, {r3, i3}};  // input m of the butterfly is run rev(m)
    float* out = buf + 8 * r;
    SecondButterfliesAvx<Inverse>(runs, twiddles, out, out + 32);
  }
}

// Where a 256-bit pass puts the eight values from element e on.
enum class OctetOut { Octets, Quads, Interleaved, Planar };
template <OctetOut How>
inline void StoreOctetOut(float* data, float* im, std::int64_t e, Octet o) {
  float* at = data + 2 * e;
  if constexpr (How == OctetOut::Octets) {
    _mm256_store_ps(at, o.re);
    _mm256_store_ps(at + 8, o.im);
  } else if constexpr (How == OctetOut::Quads) {
    _mm256_storeu_ps(at, _mm256_permute2f128_ps(o.re, o.im, 0x20));
    _mm256_storeu_ps(at + 8, _mm256_permute2f128_ps(o.re, o.im, 0x31));
  } else if constexpr (How == OctetOut::Interleaved) {
    const W lo = _mm256_unpacklo_ps(o.re, o.im);  // values 0, 1 | 4, 5
    const W hi = _mm256_unpackhi_ps(o.re, o.im);  // values 2, 3 | 6, 7
    _mm_storeu_ps(at, _mm256_castps256_ps128(lo));
    _mm_storeu_ps(at + 4, _mm256_castps256_ps128(hi));
    _mm_storeu_ps(at + 8, _mm256_extractf128_ps(lo, 1));
    _mm_storeu_ps(at + 12, _mm256_extractf128_ps(hi, 1));
  } else {
    _mm256_storeu_ps(data + e, o.re);
    _mm256_storeu_ps(im + e, o.im);
  }
}

// One pass of radix R over spans s (a multiple of 8) of the eight-lane layout in buf: input m of a
// butterfly is the span rev(m), multiplied by the record's factor m. Returns the next section.
template <int R, bool Inverse, OctetOut How>
const float* OctetPass(const float* buf, const Sink& sink, std::int64_t n, std::int64_t s, const float* twiddles) {
  constexpr int kRecord = 16 * (R - 1);
  float* const data = sink.data;
  float* const im = sink.im;
  const std::int64_t span = 2 * s;
  for (std::int64_t group = 0; group < n; group += R * s) {
    const float* w = twiddles;
    for (std::int64_t k = group; k < group + s; k += 8, w += kRecord) {
      const float* in = buf + 2 * k;
      Octet a[R];
      a[0] = LoadOctet(in);
      Unroll<R - 1>([&](auto i) {
        constexpr int j = decltype(i)::value + 1;
        a[j] = MulOctet<Inverse>(LoadOctet(in + SubBlockOf<R>(j) * span), w + 16 * (j - 1));
      });
      Octet y[R];
      if constexpr (R == 4) {
        Butterfly4<Inverse>(a, y);
      } else {
        Butterfly8<Inverse>(a, y);
      }
      Unroll<R>([&](auto q) { StoreOctetOut<How>(data, im, k + decltype(q)::value * s, y[decltype(q)::value]); });
    }
  }
  return twiddles + (s / 8) * kRecord;
}

template <int R, bool Inverse>
const float* FinalOctetPass(const float* buf, const Sink& sink, std::int64_t n, std::int64_t s,
                            const float* twiddles) {
  switch (sink.how) {
    case Out::Interleaved:
      return OctetPass<R, Inverse, OctetOut::Interleaved>(buf, sink, n, s, twiddles);
    case Out::Split:
      return OctetPass<R, Inverse, OctetOut::Quads>(buf, sink, n, s, twiddles);
    case Out::Planar:
      break;
  }
  return OctetPass<R, Inverse, OctetOut::Planar>(buf, sink, n, s, twiddles);
}

// One radix-R pass in place over n values of the four-lane layout with spans m (a multiple of 8) and
// records of four factors, as the four-lane passes compute it, two adjacent runs at a time (one a
// 128-bit half).
template <int R, bool Inverse>
void QuadPairPass(float* buf, std::int64_t n, std::int64_t m, const float* twiddles) {
  constexpr int kRecord = 8 * (R - 1);
  const auto pair = [](const float* p) {
    return Octet{_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(p)), _mm_load_ps(p + 8), 1),
                 _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(p + 4)), _mm_load_ps(p + 12), 1)};
  };
  for (std::int64_t group = 0; group < n; group += R * m) {
    const float* w = twiddles;
    for (std::int64_t k = group; k < group + m; k += 8, w += 2 * kRecord) {
      float* at = buf + 2 * k;
      Octet a[R];
      a[0] = pair(at);
      Unroll<R - 1>([&](auto i) {
        constexpr int j = decltype(i)::value + 1;
        const Octet f{_mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(w + 8 * (j - 1))),
                                           _mm_load_ps(w + kRecord + 8 * (j - 1)), 1),
                      _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(w + 8 * (j - 1) + 4)),
                                           _mm_load_ps(w + kRecord + 8 * (j - 1) + 4), 1)};
        a[j] = MulBy<Inverse>(pair(at + 2 * SubBlockOf<R>(j) * m), f.re, f.im);
      });
      Octet y[R];
      if constexpr (R == 4) {
        Butterfly4<Inverse>(a, y);
      } else {
        Butterfly8<Inverse>(a, y);
      }
      Unroll<R>([&](auto q) {
        float* out = at + 2 * decltype(q)::value * m;
        StoreLow(out, y[decltype(q)::value].re);
        StoreLow(out + 4, y[decltype(q)::value].im);
        StoreHigh(out + 8, y[decltype(q)::value].re);
        StoreHigh(out + 12, y[decltype(q)::value].im);
      });
    }
  }
}

// Pass 2 to the final pass of an order's plan (radices[0] is pass 2) on buf, which the first pass
// filled in the four-lane layout, or from pass 3 on when secondDone; buf is 32-byte aligned.
template <bool Inverse>
void OctetPasses(float* buf, const Sink& sink, std::int64_t n, const float* twiddles, const std::int32_t* radices,
                 std::int32_t count, bool secondDone) {
  if (!secondDone) SecondPassAvx<Inverse>(buf, n, twiddles);
  twiddles += 24;
  const Sink middle{buf, nullptr, Out::Split};
  std::int64_t s = 16;
  for (std::int32_t i = 1; i < count; ++i) {
    const bool last = i == count - 1;
    if (radices[i] == 4) {
      twiddles = last ? FinalOctetPass<4, Inverse>(buf, sink, n, s, twiddles)
                      : OctetPass<4, Inverse, OctetOut::Octets>(buf, middle, n, s, twiddles);
    } else {
      twiddles = last ? FinalOctetPass<8, Inverse>(buf, sink, n, s, twiddles)
                      : OctetPass<8, Inverse, OctetOut::Octets>(buf, middle, n, s, twiddles);
    }
    s *= radices[i];
  }
}

}  // namespace
}  // namespace fft::FFT_LEVEL_NS
