// The radix-4 and radix-8 passes of the power-of-two FFT on the four-lane split layout (four real
// parts, then four imaginary parts per group of four values), shared by the level sources. Included
// inside a level's namespace only, after <xmmintrin.h> and "fft/FftUnroll.h".
#pragma once
#include <type_traits>

#ifdef __AVX__
#include <immintrin.h>
#endif

namespace fft::FFT_LEVEL_NS {
namespace {

using V = __m128;

struct Quad {
  V re;
  V im;
};
inline Quad LoadQuad(const float* p) { return Quad{_mm_load_ps(p), _mm_load_ps(p + 4)}; }
inline void StoreQuad(float* p, Quad q) {
  _mm_store_ps(p, q.re);
  _mm_store_ps(p + 4, q.im);
}

// Lane arithmetic of the 128-bit vectors and, in builds with AVX, of the 256-bit ones; the
// butterflies below take either.
inline V AddV(V a, V b) { return _mm_add_ps(a, b); }
inline V SubV(V a, V b) { return _mm_sub_ps(a, b); }
inline V MulV(V a, V b) { return _mm_mul_ps(a, b); }
inline V Splat(V, float f) { return _mm_set1_ps(f); }
#ifdef __AVX__
inline __m256 AddV(__m256 a, __m256 b) { return _mm256_add_ps(a, b); }
inline __m256 SubV(__m256 a, __m256 b) { return _mm256_sub_ps(a, b); }
inline __m256 MulV(__m256 a, __m256 b) { return _mm256_mul_ps(a, b); }
inline __m256 Splat(__m256, float f) { return _mm256_set1_ps(f); }
#endif

template <class Q>
inline Q Add(Q a, Q b) {
  return Q{AddV(a.re, b.re), AddV(a.im, b.im)};
}
template <class Q>
inline Q Sub(Q a, Q b) {
  return Q{SubV(a.re, b.re), SubV(a.im, b.im)};
}
// p - i q and p + i q.
template <class Q>
inline Q MinusI(Q p, Q q) {
  return Q{AddV(p.re, q.im), SubV(p.im, q.re)};
}
template <class Q>
inline Q PlusI(Q p, Q q) {
  return Q{SubV(p.re, q.im), AddV(p.im, q.re)};
}
// x times w = (wr, wi) (forward) or its conjugate (inverse).
template <bool Inverse, class Q, class Vec>
inline Q MulBy(Q x, Vec wr, Vec wi) {
  if constexpr (Inverse) return Q{AddV(MulV(x.re, wr), MulV(x.im, wi)), SubV(MulV(x.im, wr), MulV(x.re, wi))};
  return Q{SubV(MulV(x.re, wr), MulV(x.im, wi)), AddV(MulV(x.im, wr), MulV(x.re, wi))};
}
// x times the record's factor w (forward) or its conjugate (inverse).
template <bool Inverse>
inline Quad Mul(Quad x, const float* w) {
  return MulBy<Inverse>(x, _mm_load_ps(w), _mm_load_ps(w + 4));
}

template <bool Inverse, class Q>
inline void Butterfly4(const Q* a, Q* y) {
  const Q s = Add(a[0], a[2]);
  const Q d = Sub(a[0], a[2]);
  const Q u = Add(a[1], a[3]);
  const Q v = Sub(a[1], a[3]);
  y[0] = Add(s, u);
  y[2] = Sub(s, u);
  y[1] = Inverse ? PlusI(d, v) : MinusI(d, v);
  y[3] = Inverse ? MinusI(d, v) : PlusI(d, v);
}

// The radix-8 butterfly on in(j) (j a std::integral_constant; each input taken once, the even legs
// 0, 4, 2, 6 first), handing out(p, Y_p) each output as soon as it is formed, so that few values
// are live at once. Always inlined: a call would pass the vectors through memory.
template <bool Inverse, class Q, class In, class Sink8>
[[gnu::always_inline]] inline void Butterfly8Streamed(In in, Sink8 out) {
  using I0 = std::integral_constant<int, 0>;
  Q e0;
  Q e1;
  Q g;
  Q g2;
  {
    const Q a0 = in(I0{});
    const Q a4 = in(std::integral_constant<int, 4>{});
    const Q s04 = Add(a0, a4);
    const Q d04 = Sub(a0, a4);
    const Q a2 = in(std::integral_constant<int, 2>{});
    const Q a6 = in(std::integral_constant<int, 6>{});
    const Q s26 = Add(a2, a6);
    const Q d26 = Sub(a2, a6);
    e0 = Add(s04, s26);
    e1 = Sub(s04, s26);
    g = Inverse ? PlusI(d04, d26) : MinusI(d04, d26);
    g2 = Inverse ? MinusI(d04, d26) : PlusI(d04, d26);
  }
  const Q a1 = in(std::integral_constant<int, 1>{});
  const Q a5 = in(std::integral_constant<int, 5>{});
  const Q s15 = Add(a1, a5);
  const Q d15 = Sub(a1, a5);
  const Q a3 = in(std::integral_constant<int, 3>{});
  const Q a7 = in(std::integral_constant<int, 7>{});
  const Q s37 = Add(a3, a7);
  const Q d37 = Sub(a3, a7);
  const Q f0 = Add(s15, s37);
  const Q f1 = Sub(s15, s37);
  out(I0{}, Add(e0, f0));
  out(std::integral_constant<int, 4>{}, Sub(e0, f0));
  out(std::integral_constant<int, 2>{}, Inverse ? PlusI(e1, f1) : MinusI(e1, f1));
  out(std::integral_constant<int, 6>{}, Inverse ? MinusI(e1, f1) : PlusI(e1, f1));
  const auto c = Splat(e0.re, 0.70710683f);
  const auto nc = Splat(e0.re, -0.70710683f);
  const Q h = Inverse ? PlusI(d15, d37) : MinusI(d15, d37);
  Q u;
  if constexpr (Inverse) {
    u = Q{SubV(MulV(h.re, c), MulV(h.im, c)), AddV(MulV(h.im, c), MulV(h.re, c))};
  } else {
    u = Q{AddV(MulV(h.re, c), MulV(h.im, c)), SubV(MulV(h.im, c), MulV(h.re, c))};
  }
  out(std::integral_constant<int, 1>{}, Add(g, u));
  out(std::integral_constant<int, 5>{}, Sub(g, u));
  const Q h2 = Inverse ? MinusI(d15, d37) : PlusI(d15, d37);
  Q v;
  if constexpr (Inverse) {
    v = Q{AddV(MulV(h2.re, nc), MulV(h2.im, nc)), SubV(MulV(h2.im, nc), MulV(h2.re, nc))};
  } else {
    v = Q{SubV(MulV(h2.re, nc), MulV(h2.im, nc)), AddV(MulV(h2.im, nc), MulV(h2.re, nc))};
  }
  out(std::integral_constant<int, 3>{}, Add(g2, v));
  out(std::integral_constant<int, 7>{}, Sub(g2, v));
}

template <bool Inverse, class Q>
[[gnu::always_inline]] inline void Butterfly8(const Q* a, Q* y) {
  Butterfly8Streamed<Inverse, Q>([&](auto j) { return a[decltype(j)::value]; },
                                 [&](auto p, const Q& value) { y[decltype(p)::value] = value; });
}

// Where a pass writes its result: back into the split layout, interleaved values (the final pass),
// or separate real and imaginary arrays (the final pass of the planar transforms).
enum class Out { Split, Interleaved, Planar };
struct Sink {
  float* data;
  float* im;  // planar only
  Out how;
};

// The four values from element e on.
template <Out How>
inline void StoreOut(const Sink& sink, std::int64_t e, Quad q) {
  if constexpr (How == Out::Interleaved) {
    _mm_storeu_ps(sink.data + 2 * e, _mm_unpacklo_ps(q.re, q.im));
    _mm_storeu_ps(sink.data + 2 * e + 4, _mm_unpackhi_ps(q.re, q.im));
  } else if constexpr (How == Out::Split) {
    _mm_storeu_ps(sink.data + 2 * e, q.re);
    _mm_storeu_ps(sink.data + 2 * e + 4, q.im);
  } else {
    _mm_storeu_ps(sink.data + e, q.re);
    _mm_storeu_ps(sink.im + e, q.im);
  }
}

// Sub-block read as input j of a radix-R butterfly (the bit reversal of j).
template <int R>
constexpr int SubBlockOf(int j) {
  constexpr int kRev4[4] = {0, 2, 1, 3};
  constexpr int kRev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return R == 4 ? kRev4[j] : kRev8[j];
}

// One pass of radix R and group size m over n values of buf (split layout), writing to the sink
// (buf itself for a middle pass), on the first `columns` positions of every group. Sub-block q
// holds the residue rev(q) and takes the record's factor rev(q), or with NaturalLegs residue q and
// factor q. Returns the records after the pass's columns/4.
template <int R, bool Inverse, Out How, bool NaturalLegs = false>
const float* PassOver(const float* buf, const Sink& sink, std::int64_t n, std::int64_t m, std::int64_t columns,
                      const float* twiddles) {
  constexpr int kRec = 8 * (R - 1);
  // A local copy: the stores may alias anything, so the caller's sink would be re-read after each.
  const Sink out = sink;
  const std::int64_t steps = (columns + 3) / 4;  // blocks of four columns in each group
  if (steps <= 0) return twiddles + (columns / 4) * kRec;
  const float* const last = twiddles + (steps - 1) * kRec;
  // One loop over every group's columns, so that few-column passes pay no set-up per group: e is
  // the position in leg 0, w its record.
  const float* w = twiddles;
  for (std::int64_t e = 0; e < n;) {
    const float* in = buf + 2 * e;
    // Input j of the butterfly: its sub-block times its factor; output p goes to sub-block p.
    const auto input = [&](auto i) {
      constexpr int j = decltype(i)::value;
      constexpr int leg = NaturalLegs ? j : SubBlockOf<R>(j);
      if constexpr (j == 0) {
        return LoadQuad(in);
      } else {
        return Mul<Inverse>(LoadQuad(in + 2 * leg * m), w + 8 * (j - 1));
      }
    };
    const auto output = [&](auto p, const Quad& value) { StoreOut<How>(out, e + decltype(p)::value * m, value); };
    if constexpr (R == 4) {
      Quad a[4];
      Unroll<4>([&](auto j) { a[decltype(j)::value] = input(j); });
      Quad y[4];
      Butterfly4<Inverse>(a, y);
      Unroll<4>([&](auto p) { output(p, y[decltype(p)::value]); });
    } else {
      Butterfly8Streamed<Inverse, Quad>(input, output);
    }
    if (w == last) {
      w = twiddles;
      e += R * m - 4 * steps + 4;
    } else {
      w += kRec;
      e += 4;
    }
  }
  return twiddles + (columns / 4) * kRec;
}
template <int R, bool Inverse, Out How>
const float* Pass(const float* buf, const Sink& sink, std::int64_t n, std::int64_t m, const float* twiddles) {
  return PassOver<R, Inverse, How>(buf, sink, n, m, m, twiddles);
}

}  // namespace
}  // namespace fft::FFT_LEVEL_NS
