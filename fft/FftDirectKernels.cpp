// Straight-line FFT kernels for 1 to 32 points and the direct-kernel table.
#include <utility>

#include "fft/FftKernels.h"
#include "fft/FftLevel.h"
#include "fft/FftUnroll.h"

namespace fft {
namespace {

// cos(k pi / 16) for k = 0..8 as single-precision constants.
constexpr float kCosPi16[9] = {1.0f,       0.98078525f, 0.9238795f,  0.8314696f, 0.70710677f,
                               0.55557024f, 0.38268343f, 0.19509032f, 0.0f};
// Angles past a quarter turn mirror back into the table with the sign changed, since cos(pi - x) =
// -cos(x): j = 12 gives -kCosPi16[4], about -0.7071. j must stay within 0..16; the kernels reach
// 15 at most.
constexpr float CosPi16(int j) { return j <= 8 ? kCosPi16[j] : -kCosPi16[16 - j]; }
// Reads the cosine table backwards up to a quarter turn and forwards beyond it, so j = 4 and j =
// 12 both give kCosPi16[4].
constexpr float SinPi16(int j) { return j <= 8 ? kCosPi16[8 - j] : kCosPi16[j - 8]; }

// Rounds down and gives 0 for n of 1 or less; Log2(32) is 5.
constexpr int Log2(int n) { return n <= 1 ? 0 : 1 + Log2(n / 2); }
// Moves bit b to position bits - 1 - b, so with 3 bits 1 becomes 4 and 3 becomes 6. With 0 bits
// the result is 0, which suits the one-point kernel.
constexpr int ReverseBits(int i, int bits) {
  int r = 0;
  for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
  return r;
}

// A radix-2 decimation-in-time kernel over a local copy of the input, so that every input is read
// before any output is stored (the kernels work in place). Every index is a constant, so the kernel
// is a fixed sequence of butterflies whose twiddles are the constants above.
template <int N, bool Inverse, bool Scaled>
inline void DirectKernel(const FftComplex* src, FftComplex* dst, float factor) {
  constexpr int bits = Log2(N);
  float re[N];
  float im[N];
  // Loading in bit-reversed order lets every stage overwrite its own two operands and still leaves
  // the result in natural order.
  Unroll<N>([&](auto i) {
    const FftComplex v = src[ReverseBits(decltype(i)::value, bits)];
    re[i] = v.re;
    im[i] = v.im;
  });
  // One point has no butterfly to carry the factor, so it is applied directly.
  if constexpr (N == 1) {
    if constexpr (Scaled) {
      re[0] = re[0] * factor;
      im[0] = im[0] * factor;
    }
  } else {
    // The first stage joins neighbours with a twiddle of 1, so it needs no twiddle product. Every
    // value passes through it exactly once, and the later stages are linear, so scaling here
    // scales the whole result.
    Unroll<N / 2>([&](auto pair) {
      // The index comes from the argument's type, not its value, which keeps it a compile-time
      // constant.
      constexpr int i = 2 * decltype(pair)::value;
      float sr = re[i] + re[i + 1];
      float si = im[i] + im[i + 1];
      float dr = re[i] - re[i + 1];
      float di = im[i] - im[i + 1];
      if constexpr (Scaled) {
        sr = sr * factor;
        si = si * factor;
        dr = dr * factor;
        di = di * factor;
      }
      re[i] = sr;
      im[i] = si;
      re[i + 1] = dr;
      im[i + 1] = di;
    });
    // The remaining stages have spans 2, 4, 8 and 16 as far as N needs them; two points need none.
    // Each stage uses the results of the one before, so their order is fixed.
    Unroll<bits - 1>([&](auto stage) {
      constexpr int span = 2 << decltype(stage)::value;
      // A span of 16 gives the finest step, 1, so 32 points is the largest length this table
      // serves; a longer span would make the step 0 and every twiddle 1.
      constexpr int step = 16 / span;  // twiddle angle step in units of pi/16
      Unroll<N / (2 * span)>([&](auto block) {
        Unroll<span>([&](auto pos) {
          constexpr int k = decltype(pos)::value;
          constexpr int j = k * step;
          // For span 4, block 1 and k = 3, a is 11, b is 15 and j is 12, a twiddle angle of 3 pi /
          // 4.
          constexpr int a = 2 * span * decltype(block)::value + k;
          constexpr int b = a + span;
          float tr;
          float ti;
          if constexpr (j == 0) {
            tr = re[b];
            ti = im[b];
          } else if constexpr (j == 8) {  // a quarter turn: -i forward, +i inverse
            // Multiplying x + iy by -i gives y - ix, so a swap and one sign change replace the
            // four products.
            tr = Inverse ? -im[b] : im[b];
            ti = Inverse ? re[b] : -re[b];
          } else {
            constexpr float wr = CosPi16(j);
            // The two directions differ only in the sign of the sine, which conjugates the
            // twiddle.
            constexpr float wi = Inverse ? SinPi16(j) : -SinPi16(j);
            tr = re[b] * wr - im[b] * wi;
            ti = re[b] * wi + im[b] * wr;
          }
          // The upper operand is kept in locals because its slot is overwritten before the
          // difference is formed from it.
          const float er = re[a];
          const float ei = im[a];
          re[a] = er + tr;
          im[a] = ei + ti;
          re[b] = er - tr;
          im[b] = ei - ti;
        });
      });
    });
  }
  Unroll<N>([&](auto i) { dst[i] = FftComplex{re[i], im[i]}; });
}

// Gives a two-argument kernel the three-argument signature of the table. The kernel is a template
// argument, so each one gets a function of its own whose address the table can hold.
template <void (*Kernel)(const FftComplex*, FftComplex*)>
void PlainEntry(const FftComplex* src, FftComplex* dst, float /*factor*/) {
  Kernel(src, dst);
}

}  // namespace

void FftDirectForward1(const FftComplex* s, FftComplex* d) { DirectKernel<1, false, false>(s, d, 1.0f); }
void FftDirectForward2(const FftComplex* s, FftComplex* d) { DirectKernel<2, false, false>(s, d, 1.0f); }
void FftDirectForward4(const FftComplex* s, FftComplex* d) { DirectKernel<4, false, false>(s, d, 1.0f); }
void FftDirectForward8(const FftComplex* s, FftComplex* d) { DirectKernel<8, false, false>(s, d, 1.0f); }
void FftDirectForward16(const FftComplex* s, FftComplex* d) { DirectKernel<16, false, false>(s, d, 1.0f); }
void FftDirectForward32(const FftComplex* s, FftComplex* d) { DirectKernel<32, false, false>(s, d, 1.0f); }
void FftDirectInverse4(const FftComplex* s, FftComplex* d) { DirectKernel<4, true, false>(s, d, 1.0f); }
void FftDirectInverse8(const FftComplex* s, FftComplex* d) { DirectKernel<8, true, false>(s, d, 1.0f); }
void FftDirectInverse16(const FftComplex* s, FftComplex* d) { DirectKernel<16, true, false>(s, d, 1.0f); }
void FftDirectInverse32(const FftComplex* s, FftComplex* d) { DirectKernel<32, true, false>(s, d, 1.0f); }

void FftDirectForwardScaled1(const FftComplex* s, FftComplex* d, float f) { DirectKernel<1, false, true>(s, d, f); }
void FftDirectForwardScaled2(const FftComplex* s, FftComplex* d, float f) { DirectKernel<2, false, true>(s, d, f); }
void FftDirectForwardScaled4(const FftComplex* s, FftComplex* d, float f) { DirectKernel<4, false, true>(s, d, f); }
void FftDirectForwardScaled8(const FftComplex* s, FftComplex* d, float f) { DirectKernel<8, false, true>(s, d, f); }
void FftDirectForwardScaled16(const FftComplex* s, FftComplex* d, float f) { DirectKernel<16, false, true>(s, d, f); }
void FftDirectForwardScaled32(const FftComplex* s, FftComplex* d, float f) { DirectKernel<32, false, true>(s, d, f); }
void FftDirectInverseScaled4(const FftComplex* s, FftComplex* d, float f) { DirectKernel<4, true, true>(s, d, f); }
void FftDirectInverseScaled8(const FftComplex* s, FftComplex* d, float f) { DirectKernel<8, true, true>(s, d, f); }
void FftDirectInverseScaled16(const FftComplex* s, FftComplex* d, float f) { DirectKernel<16, true, true>(s, d, f); }
void FftDirectInverseScaled32(const FftComplex* s, FftComplex* d, float f) { DirectKernel<32, true, true>(s, d, f); }

namespace {

// One level's twelve entries, plain orders 0 to 5 and then scaled orders 0 to 5. FftKernelEntry
// computes its index from this order, so neither half may be rearranged alone.
#define FFT_FORWARD_ROW(ns)                                                                  \
  PlainEntry<ns::FftDirectForward1>, PlainEntry<ns::FftDirectForward2>,                      \
      PlainEntry<ns::FftDirectForward4>, PlainEntry<ns::FftDirectForward8>,                  \
      PlainEntry<ns::FftDirectForward16>, PlainEntry<ns::FftDirectForward32>,                \
      ns::FftDirectForwardScaled1, ns::FftDirectForwardScaled2, ns::FftDirectForwardScaled4, \
      ns::FftDirectForwardScaled8, ns::FftDirectForwardScaled16, ns::FftDirectForwardScaled32
// Orders 0 and 1 reuse the forward kernels: their only twiddle is 1, which has no sine whose sign
// could change.
#define FFT_INVERSE_ROW(ns)                                                                  \
  PlainEntry<ns::FftDirectForward1>, PlainEntry<ns::FftDirectForward2>,                      \
      PlainEntry<ns::FftDirectInverse4>, PlainEntry<ns::FftDirectInverse8>,                  \
      PlainEntry<ns::FftDirectInverse16>, PlainEntry<ns::FftDirectInverse32>,                \
      ns::FftDirectForwardScaled1, ns::FftDirectForwardScaled2, ns::FftDirectInverseScaled4, \
      ns::FftDirectInverseScaled8, ns::FftDirectInverseScaled16, ns::FftDirectInverseScaled32

}  // namespace

// Ten rows of twelve, forward levels before inverse ones. Level 3, inverse, scaled, order 4 is
// entry 60 + 36 + 6 + 4 = 106, which is sse4::FftDirectInverseScaled16.
const FftKernel fftKernelTable[FftKernelTableSize] = {
    FFT_FORWARD_ROW(fft), FFT_FORWARD_ROW(sse3), FFT_FORWARD_ROW(ssse3), FFT_FORWARD_ROW(sse4), FFT_FORWARD_ROW(avx),
    FFT_INVERSE_ROW(fft), FFT_INVERSE_ROW(sse3), FFT_INVERSE_ROW(ssse3), FFT_INVERSE_ROW(sse4), FFT_INVERSE_ROW(avx),
};

#undef FFT_FORWARD_ROW
#undef FFT_INVERSE_ROW

}  // namespace fft
