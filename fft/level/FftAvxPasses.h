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

// Radix 4 over every 16-value group: its four four-lane runs twiddled by the section's factors
// W16^(k rev(m)) and written back as two eight-lane runs (values 0-7 and 8-15).
template <bool Inverse>
void SecondPassAvx(float* buf, std::int64_t n, const float* twiddles) {
  for (std::int64_t g = 0; g < n; g += 16) {
    float* p = buf + 2 * g;
    Quad a[4];
    a[0] = LoadQuad(p);
    for (int j = 1; j < 4; ++j) a[j] = Mul<Inverse>(LoadQuad(p + 8 * SubBlockOf<4>(j)), twiddles + 8 * (j - 1));
    Quad y[4];
    Butterfly4<Inverse>(a, y);
    _mm256_store_ps(p, _mm256_set_m128(y[1].re, y[0].re));
    _mm256_store_ps(p + 8, _mm256_set_m128(y[1].im, y[0].im));
    _mm256_store_ps(p + 16, _mm256_set_m128(y[3].re, y[2].re));
    _mm256_store_ps(p + 24, _mm256_set_m128(y[3].im, y[2].im));
  }
}

// Where a 256-bit pass puts the eight values from element e on.
enum class OctetOut { Octets, Quads, Interleaved, Planar };
template <OctetOut How>
inline void StoreOctetOut(const Sink& sink, std::int64_t e, Octet o) {
  float* at = sink.data + 2 * e;
  if constexpr (How == OctetOut::Octets) {
    _mm256_store_ps(at, o.re);
    _mm256_store_ps(at + 8, o.im);
  } else if constexpr (How == OctetOut::Quads) {
    _mm256_storeu_ps(at, _mm256_permute2f128_ps(o.re, o.im, 0x20));
    _mm256_storeu_ps(at + 8, _mm256_permute2f128_ps(o.re, o.im, 0x31));
  } else if constexpr (How == OctetOut::Interleaved) {
    const W lo = _mm256_unpacklo_ps(o.re, o.im);  // values 0, 1 | 4, 5
    const W hi = _mm256_unpackhi_ps(o.re, o.im);  // values 2, 3 | 6, 7
    _mm256_storeu_ps(at, _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(at + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
  } else {
    _mm256_storeu_ps(sink.data + e, o.re);
    _mm256_storeu_ps(sink.im + e, o.im);
  }
}

// One pass of radix R over spans s (a multiple of 8) of the eight-lane layout in buf: input m of a
// butterfly is the span rev(m), multiplied by the record's factor m. Returns the next section.
template <int R, bool Inverse, OctetOut How>
const float* OctetPass(const float* buf, const Sink& sink, std::int64_t n, std::int64_t s, const float* twiddles) {
  constexpr int kRecord = 16 * (R - 1);
  for (std::int64_t group = 0; group < n; group += R * s) {
    const float* w = twiddles;
    const float* in = buf + 2 * group;
    for (std::int64_t k = 0; k < s; k += 8, w += kRecord, in += 16) {
      Octet a[R];
      a[0] = LoadOctet(in);
      Unroll<R - 1>([&](auto i) {
        constexpr int j = decltype(i)::value + 1;
        a[j] = MulOctet<Inverse>(LoadOctet(in + 2 * SubBlockOf<R>(j) * s), w + 16 * (j - 1));
      });
      Octet y[R];
      if constexpr (R == 4) {
        Butterfly4<Inverse>(a, y);
      } else {
        Butterfly8<Inverse>(a, y);
      }
      Unroll<R>([&](auto q) { StoreOctetOut<How>(sink, group + decltype(q)::value * s + k, y[decltype(q)::value]); });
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

// Pass 2 to the final pass of an order's plan (radices[0] is pass 2) on buf, which the first pass
// filled in the four-lane layout; buf is 32-byte aligned.
template <bool Inverse>
void OctetPasses(float* buf, const Sink& sink, std::int64_t n, const float* twiddles, const std::int32_t* radices,
                 std::int32_t count) {
  SecondPassAvx<Inverse>(buf, n, twiddles);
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
