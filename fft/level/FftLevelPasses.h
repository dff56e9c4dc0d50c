// The radix-4 and radix-8 passes of the power-of-two FFT on the four-lane split layout (four real
// parts, then four imaginary parts per group of four values), shared by the level sources. Included
// inside a level's namespace only, after <xmmintrin.h> and "fft/FftUnroll.h".
#pragma once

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
inline Quad Add(Quad a, Quad b) { return Quad{_mm_add_ps(a.re, b.re), _mm_add_ps(a.im, b.im)}; }
inline Quad Sub(Quad a, Quad b) { return Quad{_mm_sub_ps(a.re, b.re), _mm_sub_ps(a.im, b.im)}; }
// p - i q and p + i q.
inline Quad MinusI(Quad p, Quad q) { return Quad{_mm_add_ps(p.re, q.im), _mm_sub_ps(p.im, q.re)}; }
inline Quad PlusI(Quad p, Quad q) { return Quad{_mm_sub_ps(p.re, q.im), _mm_add_ps(p.im, q.re)}; }
// x times the record's factor w (forward) or its conjugate (inverse).
template <bool Inverse>
inline Quad Mul(Quad x, const float* w) {
  const V wr = _mm_load_ps(w);
  const V wi = _mm_load_ps(w + 4);
  if constexpr (Inverse)
    return Quad{_mm_add_ps(_mm_mul_ps(x.re, wr), _mm_mul_ps(x.im, wi)),
                _mm_sub_ps(_mm_mul_ps(x.im, wr), _mm_mul_ps(x.re, wi))};
  return Quad{_mm_sub_ps(_mm_mul_ps(x.re, wr), _mm_mul_ps(x.im, wi)),
              _mm_add_ps(_mm_mul_ps(x.im, wr), _mm_mul_ps(x.re, wi))};
}

template <bool Inverse>
inline void Butterfly4(const Quad* a, Quad* y) {
  const Quad s = Add(a[0], a[2]);
  const Quad d = Sub(a[0], a[2]);
  const Quad u = Add(a[1], a[3]);
  const Quad v = Sub(a[1], a[3]);
  y[0] = Add(s, u);
  y[2] = Sub(s, u);
  y[1] = Inverse ? PlusI(d, v) : MinusI(d, v);
  y[3] = Inverse ? MinusI(d, v) : PlusI(d, v);
}

template <bool Inverse>
inline void Butterfly8(const Quad* a, Quad* y) {
  const V c = _mm_set1_ps(0.70710683f);
  const V nc = _mm_set1_ps(-0.70710683f);
  const Quad s04 = Add(a[0], a[4]);
  const Quad d04 = Sub(a[0], a[4]);
  const Quad s26 = Add(a[2], a[6]);
  const Quad d26 = Sub(a[2], a[6]);
  const Quad s15 = Add(a[1], a[5]);
  const Quad d15 = Sub(a[1], a[5]);
  const Quad s37 = Add(a[3], a[7]);
  const Quad d37 = Sub(a[3], a[7]);
  const Quad e0 = Add(s04, s26);
  const Quad e1 = Sub(s04, s26);
  const Quad f0 = Add(s15, s37);
  const Quad f1 = Sub(s15, s37);
  const Quad g = Inverse ? PlusI(d04, d26) : MinusI(d04, d26);
  const Quad h = Inverse ? PlusI(d15, d37) : MinusI(d15, d37);
  const Quad g2 = Inverse ? MinusI(d04, d26) : PlusI(d04, d26);
  const Quad h2 = Inverse ? MinusI(d15, d37) : PlusI(d15, d37);
  Quad u;
  Quad v;
  if constexpr (Inverse) {
    u = Quad{_mm_sub_ps(_mm_mul_ps(h.re, c), _mm_mul_ps(h.im, c)), _mm_add_ps(_mm_mul_ps(h.im, c), _mm_mul_ps(h.re, c))};
    v = Quad{_mm_add_ps(_mm_mul_ps(h2.re, nc), _mm_mul_ps(h2.im, nc)),
             _mm_sub_ps(_mm_mul_ps(h2.im, nc), _mm_mul_ps(h2.re, nc))};
  } else {
    u = Quad{_mm_add_ps(_mm_mul_ps(h.re, c), _mm_mul_ps(h.im, c)), _mm_sub_ps(_mm_mul_ps(h.im, c), _mm_mul_ps(h.re, c))};
    v = Quad{_mm_sub_ps(_mm_mul_ps(h2.re, nc), _mm_mul_ps(h2.im, nc)),
             _mm_add_ps(_mm_mul_ps(h2.im, nc), _mm_mul_ps(h2.re, nc))};
  }
  y[0] = Add(e0, f0);
  y[4] = Sub(e0, f0);
  y[2] = Inverse ? PlusI(e1, f1) : MinusI(e1, f1);
  y[6] = Inverse ? MinusI(e1, f1) : PlusI(e1, f1);
  y[1] = Add(g, u);
  y[5] = Sub(g, u);
  y[3] = Add(g2, v);
  y[7] = Sub(g2, v);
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
// (buf itself for a middle pass). Sub-block q holds the residue rev(q) and takes the record's factor
// rev(q). Returns the records after the pass's m/4.
template <int R, bool Inverse, Out How>
const float* Pass(const float* buf, const Sink& sink, std::int64_t n, std::int64_t m, const float* twiddles) {
  constexpr int kRec = 8 * (R - 1);
  for (std::int64_t span = 0; span < n; span += R * m) {
    const float* w = twiddles;
    const float* in = buf + 2 * span;
    for (std::int64_t k = 0; k < m; k += 4, w += kRec, in += 8) {
      Quad a[R];
      a[0] = LoadQuad(in);
      Unroll<R - 1>([&](auto i) {
        constexpr int j = decltype(i)::value + 1;
        a[j] = Mul<Inverse>(LoadQuad(in + 2 * SubBlockOf<R>(j) * m), w + 8 * (j - 1));
      });
      Quad y[R];
      if constexpr (R == 4) {
        Butterfly4<Inverse>(a, y);
      } else {
        Butterfly8<Inverse>(a, y);
      }
      Unroll<R>([&](auto p) { StoreOut<How>(sink, span + decltype(p)::value * m + k, y[decltype(p)::value]); });
    }
  }
  return twiddles + (m / 4) * kRec;
}

}  // namespace
}  // namespace fft::FFT_LEVEL_NS
