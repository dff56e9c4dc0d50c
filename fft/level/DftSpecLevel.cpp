// One processor level's 1D DFT of any length: the spec creation that sorts a length into its path
// (straight-line kernel, power-of-two FFT, mixed-radix plan, odd-length direct transform, chirp-z),
// the tables of those paths, the mixed-radix drivers over the level's passes, the odd-length direct
// transform and the chirp-z transform. Built for levels 1 to 4 (FFT_LEVEL, FFT_LEVEL_NS); the builds
// perform the same operations in the same order.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fft/DftDriverTrace.h"
#include "fft/DftKernels.h"
#include "fft/DftSpec1D.h"
#include "fft/FftLevel.h"

#if !defined(FFT_LEVEL) || !defined(FFT_LEVEL_NS)
#error "FFT_LEVEL and FFT_LEVEL_NS name the level this file is built for"
#endif

namespace fft::FFT_LEVEL_NS {
namespace {

using Cx = FftComplex;

inline Cx Add(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
inline Cx Sub(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }

constexpr std::int32_t kIterativeLimit = 2000;     // largest block a pass sweeps without recursion
// Factorise gives up once its divisor passes this value; the length then goes to the direct
// transform or the chirp-z path.
constexpr std::int32_t kLargestTrialDivisor = 49;
// At 8 bytes a complex value, tables of n entries stay below 2^30 bytes, inside the limit of
// Allocate.
constexpr std::int32_t kLargestLength = (1 << 27) - 1;
// The chirp-z path needs at least 2n - 1 padded points. With n up to 2^26 - 1, rounding up to a
// power of two gives at most 2^27 points, which is 2^30 bytes.
constexpr std::int32_t kLargestChirpLength = (1 << 26) - 1;
// Of the lengths 17 to 50, Factorise refuses just the primes (17, 19, ... 47), so those are the
// ones that reach the direct transform.
constexpr std::int32_t kLargestOddLength = 50;

// Padded lengths for the chirp-z convolution, all products of 2, 3 and 5, so the nested spec takes
// the FFT or mixed-radix path and not chirp-z again. DftInitChirpZ takes the first entry that is
// large enough, so the list must stay ascending and end at 8192, the bound tested there.
constexpr std::int32_t kGoodLengths[] = {128,  144,  160,  192,  200,  256,  288,  320,  384,  400,  512,
                                         576,  640,  768,  800,  1024, 1152, 1280, 1536, 1600, 2048, 2304,
                                         2560, 3072, 3200, 4096, 4608, 5120, 6144, 6400, 8192};

// Rounds up to a multiple of 32: address 100 becomes 131, and clearing the low five bits gives
// 128. The result can lie up to 31 bytes further on, so the buffer needs that much spare room.
char* AlignUp32(char* p) {
  return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(p) + 31) & ~std::uintptr_t{31});
}

// Takes a 64-bit count so that callers can multiply without overflow, and refuses what the
// narrowing below could not hold. Null therefore means either a refused size or a failed
// allocation.
void* Allocate(std::int64_t bytes) {
  if (bytes <= 0 || bytes > 0x7fffffff) return nullptr;
  return FftMalloc(static_cast<std::int32_t>(bytes));
}

bool IsPowerOfTwo(std::int32_t n) { return (n & (n - 1)) == 0; }

// Frees everything the spec points to (a prime table shared by consecutive stages once), not the
// spec itself.
void ReleaseContents(DftSpec1D* spec) {
  // Works on a half-built spec too: DftInitSpec1D zeroes the structure first, so whatever was not
  // reached is still null.
  if (spec->fftSpec != nullptr) FftFreeSpec1D(spec->fftSpec);
  if (spec->subDftSpec != nullptr) DftFreeSpec1D(spec->subDftSpec);
  FftFree(spec->directTwiddles);
  FftFree(spec->chirp);
  FftFree(spec->chirpSpectrum);
  FftFree(spec->permutationTable);
  const FftComplex* lastFreed = nullptr;
  for (DftFactorLevel& stage : spec->factors) {
    FftFree(stage.stageTwiddles);
    // Stages without a table leave lastFreed alone, which matters when they sit between two users
    // of one table. Length 3468 has the stages 17, 3, 17, 4, and both 17s hold the same pointer.
    if (stage.factorTwiddles != nullptr && stage.factorTwiddles != lastFreed) {
      FftFree(stage.factorTwiddles);
      lastFreed = stage.factorTwiddles;
    }
  }
}

// Gives back a partly built spec and passes the status through. DftInitSpec1D stores into the
// caller's slot only on success, so after a failure the caller holds no pointer to it.
FftStatus Fail(DftSpec1D* spec, FftStatus status) {
  ReleaseContents(spec);
  spec->identifier = 0;
  FftFree(spec);
  return status;
}

// Factor list of a length (16 < n < 2^27, not a power of two): a single 2 first, then the fours, then
// odd trial divisors up to 49 ascending, the cofactor last (at most 150 when 4 divides n, else 50).
bool Factorise(DftSpec1D* spec, std::int32_t n) {
  std::int32_t count = 0;
  std::int32_t q = n;
  while (q % 4 == 0) {
    spec->factors[count++].radix = 4;
    q /= 4;
  }
  // Appending a 4 and then overwriting entry 0 puts the single 2 in front without shifting the
  // list. For n = 360 one 4 is already stored and q is 90; the list becomes 2, 4 and q is 45.
  if (q % 2 == 0) {
    spec->factors[count++].radix = 4;
    spec->factors[0].radix = 2;
    q /= 2;
  }
  // A divisor that fits is tried again before d moves on, so repeated factors are kept. Division
  // happens only while d * d <= q, so the cofactor stays at least d and cannot become 1. For 360,
  // q goes 45, 15, 5 and the full list is 2, 4, 3, 3, 5.
  for (std::int32_t d = 3; d * d <= q;) {
    if (q % d == 0) {
      spec->factors[count++].radix = d;
      q /= d;
    } else {
      d += 2;
      // At this point q is at least 49 * 49 = 2401, so the cofactor test below would refuse it as
      // well.
      if (d > kLargestTrialDivisor) return false;
    }
  }
  // A count of zero means n is prime. The wider bound for multiples of 4 accepts 212 = 4 * 53,
  // while 106 = 2 * 53 is refused. A refusal leaves the factor list partly filled, and the caller
  // clears it.
  if (count == 0 || q > (n % 4 == 0 ? 150 : 50)) return false;
  spec->factors[count++].radix = q;
  spec->mixedRadix = 1;
  // Index of the last stage that has twiddles. The factor after it, at lastStage + 1, is the radix
  // of the first pass.
  spec->lastStage = count - 2;
  return true;
}

// The stage twiddle table in the layout the radix's passes read (see the header of the passes).
void FillStageTwiddles(float* t, const Cx* w, std::int32_t radix, std::int32_t span, std::int32_t stride) {
  // The exponent r * k * stride stays below radix * span * stride, which is the transform length,
  // so it needs no reduction modulo n.
  auto factor = [&](std::int32_t k, std::int32_t r) { return w[std::int64_t(r) * k * stride]; };
  // Tables for radices above 13 also keep the row r = 0, so a column has radix entries here and
  // radix - 1 in the layouts further down. With span divisible by 4, four columns share a record
  // of four real then four imaginary parts: radix 17, k = 5, r = 2 puts the real part at 136 + 16
  // + 1 = 153 and the imaginary part at 157.
  if (radix > 13) {
    for (std::int32_t k = 0; k < span; ++k)
      for (std::int32_t r = 0; r < radix; ++r) {
        const Cx v = factor(k, r);
        if (span % 4 == 0) {
          float* rec = t + 8 * radix * (k / 4) + 8 * r + k % 4;
          rec[0] = v.re;
          rec[4] = v.im;
        } else {
          float* rec = t + 2 * (radix * k + r);
          rec[0] = v.re;
          rec[1] = v.im;
        }
      }
    return;
  }
  // The row r = 0 is left out because its factor is 1 in every column.
  const std::int32_t rows = radix - 1;
  for (std::int32_t k = 0; k < span; ++k)
    for (std::int32_t r = 1; r < radix; ++r) {
      const Cx v = factor(k, r);
      if (span % 4 == 0) {
        float* rec = t + 8 * rows * (k / 4) + 8 * (r - 1) + k % 4;
        rec[0] = v.re;
        rec[4] = v.im;
      } else if (span % 2 == 0) {
        float* rec = t + 4 * rows * (k / 2) + 4 * (r - 1) + 2 * (k % 2);
        rec[0] = v.re;
        rec[1] = v.im;
      } else if (k > 0) {
        float* rec = t + 2 * rows + 4 * rows * ((k - 1) / 2) + 4 * (r - 1) + 2 * ((k - 1) % 2);
        rec[0] = v.re;
        rec[1] = v.im;
      }
    }
}

// --- Drivers ---

template <bool Inverse>
struct Driver {
  const DftSpec1D* spec;
  // Handed only to the generic passes. It must not overlap the data being transformed, which
  // KernelScratch ensures for the in-place case.
  FftComplex* scratch;

  std::int32_t Last() const { return spec->lastStage; }
  const DftFactorLevel& Stage(std::int32_t i) const { return spec->factors[i]; }

  // First pass of radix K over groups groups of the permutation table.
  void FirstPass(const Cx* src, Cx* out, std::int32_t groups) const {
    const std::int32_t c2 = Last();
    // The first pass does the work of two factors at once: the last factor k as its radix, and the
    // radix of stage c2 as the number of columns. Group g reads from src + perm[g] and writes
    // columns * k consecutive values, ready for the twiddled pass of stage c2.
    const std::int32_t k = Stage(c2 + 1).radix;
    const std::int32_t columns = Stage(c2).radix;
    const std::int32_t stride = Stage(c2).productBefore;
    const std::int32_t* perm = spec->permutationTable;
    DftDriverTrace* const trace = dftDriverTrace;
    if (trace != nullptr) ++trace->firstPasses;
    // The range test must come first because it guards the table index. A radix without an entry
    // falls through to the generic pass, which needs the prime table.
    if (k < DftPassRadixLimit && dftFirstPassTable[Inverse][k] != nullptr) {
      dftFirstPassTable[Inverse][k](src, stride, out, columns, groups, perm);
      return;
    }
    const float* primes = reinterpret_cast<const float*>(Stage(c2 + 1).factorTwiddles);
    if (trace != nullptr) trace->genericFirstBlocks += groups;
    for (std::int32_t g = 0; g < groups; ++g) {
      if constexpr (Inverse) {
        DftFirstPassInverseGeneric(src + perm[g], stride, out + std::int64_t(g) * columns * k, k, columns, primes,
                                   reinterpret_cast<float*>(scratch));
      } else {
        DftFirstPassForwardGeneric(src + perm[g], stride, out + std::int64_t(g) * columns * k, k, columns, primes,
                                   reinterpret_cast<float*>(scratch));
      }
    }
  }

  // Merges, in each of groups consecutive blocks, s.radix sub-transforms of remainingLength values
  // into one of radix * remainingLength. The callers use it both in place and from one buffer to
  // another.
  void TwiddledPass(std::int32_t i, const Cx* in, Cx* out, std::int32_t groups) const {
    const DftFactorLevel& s = Stage(i);
    const float* twiddles = reinterpret_cast<const float*>(s.stageTwiddles);
    DftDriverTrace* const trace = dftDriverTrace;
    if (trace != nullptr) ++trace->twiddledPasses;
    if (s.radix < DftPassRadixLimit && dftTwiddledPassTable[Inverse][s.radix] != nullptr) {
      dftTwiddledPassTable[Inverse][s.radix](in, out, s.remainingLength, groups, twiddles);
      return;
    }
    const float* primes = reinterpret_cast<const float*>(s.factorTwiddles);
    const std::int64_t block = std::int64_t(s.radix) * s.remainingLength;
    if (trace != nullptr) trace->genericTwiddledBlocks += groups;
    for (std::int32_t g = 0; g < groups; ++g) {
      if constexpr (Inverse) {
        DftTwiddledPassInverseGeneric(in + g * block, out + g * block, s.radix, s.remainingLength, primes, twiddles,
                                      reinterpret_cast<float*>(scratch));
      } else {
        DftTwiddledPassForwardGeneric(in + g * block, out + g * block, s.radix, s.remainingLength, primes, twiddles,
                                      reinterpret_cast<float*>(scratch));
      }
    }
  }

  // The sub-problem of stage j: values src[n l_j] transformed into out.
  void Level(const Cx* src, Cx* out, std::int32_t j) const {
    const DftFactorLevel& s = Stage(j);
    const std::int32_t length = s.radix * s.remainingLength;
    const std::int32_t c2 = Last();
    if (dftDriverTrace != nullptr) DftTraceSubTransform(dftDriverTrace, length);
    // A block too large for one sweep is split: sub-transform r reads every (productBefore *
    // radix)-th input starting at r * productBefore, fills its own consecutive piece of out, and
    // one pass then merges the pieces. This keeps the work local to one piece at a time.
    if (length > kIterativeLimit && j < c2) {
      for (std::int32_t r = 0; r < s.radix; ++r)
        Level(src + std::int64_t(r) * s.productBefore, out + std::int64_t(r) * s.remainingLength, j + 1);
      TwiddledPass(j, out, out, 1);
    } else if (j == c2) {
      FirstPass(src, out, 1);
      TwiddledPass(c2, out, out, 1);
    } else {
      // The block counts restart at 1 at the first stage below the limit, so here they count
      // blocks inside this sub-problem and not in the whole transform. The permutation table is
      // built to match.
      FirstPass(src, out, Stage(c2).blockCount);
      for (std::int32_t i = c2; i >= j; --i) TwiddledPass(i, out, out, Stage(i).blockCount);
    }
  }

  void Run(const Cx* src, Cx* dst, void* work) const {
    const std::int32_t n = spec->length;
    const std::int32_t c2 = Last();
    Cx* w = dst;
    // The first pass reads src in permuted order while it writes in sequence, so in place it would
    // overwrite inputs not yet read. The intermediate values go to work instead, and only the
    // final pass writes dst.
    if (src == dst) w = static_cast<Cx*>(work);
    if (c2 == 0) {
      FirstPass(src, w, 1);
      TwiddledPass(0, w, dst, 1);
    } else if (n <= kIterativeLimit) {
      FirstPass(src, w, Stage(c2).blockCount);
      for (std::int32_t i = c2; i >= 1; --i) TwiddledPass(i, w, w, Stage(i).blockCount);
      TwiddledPass(0, w, dst, 1);
    } else {
      const DftFactorLevel& s = Stage(0);
      // Sub-transform r takes the inputs r, r + radix, r + 2 * radix and so on. Starting at stage
      // 1 is valid because c2 is at least 1 in this branch.
      for (std::int32_t r = 0; r < s.radix; ++r) Level(src + r, w + std::int64_t(r) * s.remainingLength, 1);
      TwiddledPass(0, w, dst, 1);
    }
    // For these lengths the passes work on groups of four real and four imaginary parts, so the
    // result must be interleaved at the end. Level does not do this, and its callers get the split
    // layout.
    if (n % 4 == 0) {
      DftQuadSplitToInterleaved(reinterpret_cast<float*>(dst), n);
      if (dftDriverTrace != nullptr) ++dftDriverTrace->conversions;
    }
  }
};

FftComplex* KernelScratch(const DftSpec1D* spec, const Cx* src, Cx* dst, void* work) {
  if (src != dst) return static_cast<Cx*>(work);
  // In place, the first 8 * n bytes of work hold the intermediate values, so the scratch for the
  // generic passes begins behind them. The 64 extra bytes in workSize cover the alignment.
  return reinterpret_cast<Cx*>(AlignUp32(static_cast<char*>(work) + 8 * std::int64_t(spec->length)));
}

template <bool Inverse>
FftStatus Transform(const Cx* src, Cx* dst, const DftSpec1D* spec, void* work) {
  if (spec == nullptr) return FftErrNullPointer;
  if (spec->identifier != SpecKindDft1D || spec->level != FFT_LEVEL) return FftErrSpecKind;
  if (src == nullptr || dst == nullptr) return FftErrNullPointer;
  const std::int32_t n = spec->length;
  const bool scaled = (Inverse ? spec->scaleInverse : spec->scaleForward) != 0;
  // Such short lengths have no tables and use no work buffer. The kernel is chosen with the scaled
  // flag and applies the scale itself.
  if (n <= 16) {
    DftKernelEntry(FFT_LEVEL, Inverse, scaled, n)(src, dst, spec->scale);
    return FftOk;
  }
  // The norm flag went to the FFT spec at creation, so this path returns before the scaling at the
  // end; falling through would scale twice.
  if (spec->usesFft) return Inverse ? FftInverse1D(src, dst, spec->fftSpec, work) : FftForward1D(src, dst, spec->fftSpec, work);
  const FftWorkBuffer workBuffer(work, spec->workSize);
  if (workBuffer.Failed()) return FftErrMemory;
  void* scratch = workBuffer.Data();
  FftStatus status = FftOk;
  if (spec->mixedRadix == 1) {
    if constexpr (Inverse) {
      DftMixedRadixInverse(spec, src, dst, scratch);
    } else {
      DftMixedRadixForward(spec, src, dst, scratch);
    }
  } else if (n <= kLargestOddLength) {
    // The inverse uses the same root table: direction -1 only exchanges outputs k and n - k.
    DftDirectOddLength(src, dst, n, Inverse ? -1 : 1, reinterpret_cast<const float*>(spec->directTwiddles), scratch);
  } else {
    status = DftChirpZ(spec, src, dst, n, Inverse ? -1 : 1, scratch);
  }
  if (status == FftOk && scaled) FftVecMulScalar(spec->scale, reinterpret_cast<float*>(dst), 2 * n);
  return status;
}

// --- The direct summation body ---

struct Interleaved {
  // Load and Store are all that DirectComplex needs from its data, so one body serves both memory
  // layouts.
  const Cx* src;
  Cx* dst;
  Cx Load(std::int32_t j) const { return src[j]; }
  void Store(std::int32_t j, Cx v) const { dst[j] = v; }
};
struct Planar {
  const float* srcRe;
  const float* srcIm;
  float* dstRe;
  float* dstIm;
  Cx Load(std::int32_t j) const { return Cx{srcRe[j], srcIm[j]}; }
  void Store(std::int32_t j, Cx v) const {
    dstRe[j] = v.re;
    dstIm[j] = v.im;
  }
};

// Sums the terms of output k over the pair records (Lanes floats each: sums, then differences) into
// acc, odd pairs into acc and even pairs into a second accumulator added after the loop, the last
// pair of an odd count after that. The root index steps through the table's doubled exponents.
template <int Lanes>
void Accumulate(float* acc, const float* pairs, std::int32_t k, std::int32_t h, std::int32_t n, const float* table) {
  const auto* index = reinterpret_cast<const std::int32_t*>(table + 2 * n);
  // The split into two accumulators fixes the order of the float additions. Another grouping would
  // round differently and break the agreement between the levels.
  float even[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::int32_t offset = 2 * k;
  auto addTerm = [&](float* into, std::int32_t j) {
    const float c = table[offset];
    const float t = table[offset + 1];
    const float* rec = pairs + Lanes * (j - 1);
    if constexpr (Lanes == 4) {
      into[0] = into[0] + c * rec[0];
      into[1] = into[1] + c * rec[1];
      into[2] = into[2] + t * rec[2];
      into[3] = into[3] + t * rec[3];
    } else {
      into[0] = into[0] + c * rec[0];
      into[1] = into[1] + t * rec[1];
    }
    // Offsets are twice the exponent, and the index list maps 0 to 2n - 1 to doubled residues, so
    // no modulo is needed. For n = 17, k = 5 and exponent 15, offset is 30, entry (30 + 10) / 2 =
    // 20 holds 6, and the next exponent is 3 = 20 mod 17.
    offset = index[(offset + 2 * k) / 2];
  };
  for (std::int32_t step = 0; step < h / 2; ++step) {
    addTerm(acc, 2 * step + 1);
    addTerm(even, 2 * step + 2);
  }
  for (int l = 0; l < Lanes; ++l) acc[l] = acc[l] + even[l];
  // With h odd the loop has used h - 1 terms, so offset already points at the root for pair h.
  if (h % 2 == 1) addTerm(acc, h);
}

// Direct DFT of any n >= 1 on complex data: pair sums and differences, X_0 (and X_(n/2) for even n
// by the alternating sum), then each pair of outputs k, n - k from one accumulation.
template <class Data>
void DirectComplex(const Data& data, std::int32_t n, std::int32_t direction, const float* table, float* pairs) {
  if (n <= 2) {
    const Cx x0 = data.Load(0);
    if (n == 2) {
      const Cx x1 = data.Load(1);
      data.Store(0, Add(x0, x1));
      data.Store(1, Sub(x0, x1));
    } else {
      data.Store(0, x0);
    }
    return;
  }
  const std::int32_t m = n / 2;
  const bool even = n % 2 == 0;
  // Inputs j and n - j form a pair; x_0 stands alone, and so does x_m for even n. Length 6 has 2
  // pairs and length 7 has 3.
  const std::int32_t h = even ? m - 1 : (n - 1) / 2;
  const Cx x0 = data.Load(0);
  const Cx xm = even ? data.Load(m) : Cx{0.0f, 0.0f};
  Cx sum = even ? Add(xm, x0) : x0;
  Cx alternating = x0;
  for (std::int32_t j = 1; j <= h; ++j) {
    const Cx a = data.Load(j);
    const Cx b = data.Load(n - j);
    float* rec = pairs + 4 * (j - 1);
    rec[0] = a.re + b.re;
    rec[1] = a.im + b.im;
    rec[2] = a.re - b.re;
    rec[3] = a.im - b.im;
    sum = Add(sum, Cx{rec[0], rec[1]});
    // Subtracting the running value flips the sign of everything gathered so far, which yields the
    // alternating sum without a sign test.
    alternating = Sub(Cx{rec[0], rec[1]}, alternating);
  }
  // All inputs have been loaded by now, so the stores may overwrite src. Moving a store above this
  // point would break in-place use.
  data.Store(0, sum);
  if (even) {
    const Cx v = Sub(alternating, xm);
    // The running sum ends with the sign (-1)^(m-1), so an even m needs a negation. For n = 4 it
    // holds x1 + x3 - x0 - x2, and X_2 is the negative of that.
    data.Store(m, m % 2 == 0 ? Cx{-v.re, -v.im} : v);
  }
  for (std::int32_t k = 1; k <= h; ++k) {
    // The middle input x_m is multiplied by (-1)^k, so it can be folded into the start value.
    const Cx start = even ? (k % 2 == 1 ? Sub(x0, xm) : Add(x0, xm)) : x0;
    float acc[4] = {start.re, start.im, 0.0f, 0.0f};
    Accumulate<4>(acc, pairs, k, h, n, table);
    // With root c + i*t, a pair contributes c * (a + b) + i * t * (a - b). Multiplying by i moves
    // the imaginary difference, negated, into the real part and the real difference into the
    // imaginary part. The conjugate root flips both signs and gives output n - k.
    const Cx plus{acc[0] - acc[3], acc[1] + acc[2]};
    const Cx minus{acc[0] + acc[3], acc[1] - acc[2]};
    data.Store(k, direction == 1 ? plus : minus);
    data.Store(n - k, direction == 1 ? minus : plus);
  }
}

// The real forms: n real values to the packed spectrum (X_0, X_(n/2) for even n, then Re X_k, Im X_k)
// or back. The pair records hold sums and differences (forward) or the doubled real and imaginary
// parts (inverse); X_0 and X_(n/2) (x_0 and x_(n/2)) come from the same running sums.
template <bool Inverse>
void DirectReal(const float* src, float* dst, std::int32_t n, const float* table, float* pairs) {
  if (n <= 2) {
    const float x0 = src[0];
    if (n == 2) {
      const float x1 = src[1];
      dst[0] = x0 + x1;
      dst[1] = x0 - x1;
    } else {
      dst[0] = x0;
    }
    return;
  }
  const std::int32_t m = n / 2;
  const bool even = n % 2 == 0;
  const std::int32_t h = even ? m - 1 : (n - 1) / 2;
  const float x0 = src[0];
  // The packed spectrum keeps X_(n/2) at index 1, whereas the real sequence keeps x_(n/2) in the
  // middle.
  const float xm = even ? src[Inverse ? 1 : m] : 0.0f;
  const float* spectra = src + (even ? 2 : 1);
  float sum = even ? xm + x0 : x0;
  float alternating = x0;
  for (std::int32_t j = 1; j <= h; ++j) {
    float* rec = pairs + 2 * (j - 1);
    if constexpr (Inverse) {
      const float re = spectra[2 * (j - 1)];
      const float im = spectra[2 * (j - 1) + 1];
      // A real sequence has X_(n-j) equal to the conjugate of X_j, so the two terms add up to
      // twice the real part of one. Doubling here lets Accumulate run over half the spectrum.
      rec[0] = re + re;
      rec[1] = im + im;
    } else {
      const float a = src[j];
      const float b = src[n - j];
      rec[0] = a + b;
      rec[1] = a - b;
    }
    sum = sum + rec[0];
    alternating = rec[0] - alternating;
  }
  // Every input is read; the outputs follow.
  for (std::int32_t k = 1; k <= h; ++k) {
    const float start = even ? (k % 2 == 1 ? x0 - xm : x0 + xm) : x0;
    float acc[4] = {start, 0.0f, 0.0f, 0.0f};
    Accumulate<2>(acc, pairs, k, h, n, table);
    if constexpr (Inverse) {
      dst[k] = acc[0] + acc[1];
      dst[n - k] = acc[0] - acc[1];
    } else {
      float* out = dst + (even ? 2 : 1) + 2 * (k - 1);
      out[0] = acc[0];
      out[1] = acc[1];
    }
  }
  dst[0] = sum;
  if (even) {
    const float v = alternating - xm;
    // The loop above has not touched this slot: the forward form writes from index 2 on, and the
    // inverse skips m because h is m - 1.
    dst[Inverse ? m : 1] = m % 2 == 0 ? -v : v;
  }
}

}  // namespace

// --- Tables ---

FftComplex* DftBuildRootTable(std::int32_t n) {
  auto* w = static_cast<Cx*>(Allocate(8 * std::int64_t(n)));
  if (w == nullptr) return nullptr;
  const double x = 6.283185307179586 / double(n);
  // Sine and cosine are evaluated only for the first eighth, quarter or half of the circle,
  // depending on n. The rest is mirrored, so symmetric roots are exact copies of each other up to
  // sign and order.
  std::int32_t direct = n / 2;
  if (n % 4 == 2) direct = n / 4;
  if (n % 4 == 0) direct = n / 8;
  for (std::int32_t j = 0; j <= direct; ++j) {
    const double a = double(j) * x;
    // Entry j is the forward root cos - i * sin. Subtracting from 0.0f gives +0 for j = 0, where a
    // plain negation would give -0.
    w[j] = Cx{float(std::cos(a)), 0.0f - float(std::sin(a))};
  }
  // The three mirror steps must run in this order, since each reads entries filled before it. For
  // n = 16, entries 0 to 2 are computed, 3 and 4 come from 1 and 0, 5 to 8 from 3 to 0, and 9 to
  // 15 from 7 to 1.
  if (n % 4 == 0)
    for (std::int32_t j = n / 8 + 1; j <= n / 4; ++j) w[j] = Cx{0.0f - w[n / 4 - j].im, 0.0f - w[n / 4 - j].re};
  if (n % 2 == 0)
    for (std::int32_t j = n / 4 + 1; j <= n / 2; ++j) w[j] = Cx{0.0f - w[n / 2 - j].re, w[n / 2 - j].im};
  for (std::int32_t j = n / 2 + 1; j < n; ++j) w[j] = Cx{w[n - j].re, 0.0f - w[n - j].im};
  return w;
}

float* DftBuildPrimeTable(std::int32_t p, const FftComplex* roots, std::int32_t length) {
  // Sixteen bytes per root: p complex roots of 8 bytes, followed by 2 * p 32-bit indices. The
  // caller owns the table.
  auto* t = static_cast<float*>(Allocate(16 * std::int64_t(p)));
  if (t == nullptr) return nullptr;
  // Every step-th entry of the longer table is a p-th root of unity, which requires p to divide
  // length.
  const std::int32_t step = length / p;
  for (std::int32_t j = 0; j < p; ++j) {
    t[2 * j] = roots[std::int64_t(j) * step].re;
    t[2 * j + 1] = roots[std::int64_t(j) * step].im;
  }
  auto* index = reinterpret_cast<std::int32_t*>(t + 2 * p);
  // The list repeats after p entries so that the sum of two exponents below p can be looked up
  // directly.
  for (std::int32_t m = 0; m < p; ++m) index[m] = index[m + p] = 2 * m;
  return t;
}

FftStatus DftBuildMixedRadixPlan(DftSpec1D* spec, std::int32_t n, const FftComplex* roots, std::int32_t length) {
  DftFactorLevel* f = spec->factors;
  std::int32_t c = spec->lastStage + 2;
  // Joins a leading 2 or 4 with the 4 behind it into an 8 or a 16, provided at least two factors
  // remain. The list 4, 4, 4, 3 for n = 192 becomes 16, 4, 3.
  if (c > 2 && f[1].radix == 4) {
    f[0].radix *= 4;
    for (std::int32_t i = 1; i + 1 < c; ++i) f[i].radix = f[i + 1].radix;
    f[--c].radix = 0;
  }
  spec->lastStage = c - 2;
  // Moves the leading power of two to the end, where the first pass uses it, so it divides every
  // remainingLength. If 4 divides n, all stages then use the four-column twiddle layout that the
  // final conversion in Run relies on. For 360 the list 8, 3, 3, 5 becomes 5, 3, 3, 8.
  if (f[0].radix == 2 || f[0].radix == 4 || f[0].radix == 8 || f[0].radix == 16) {
    const std::int32_t first = f[0].radix;
    f[0].radix = f[c - 1].radix;
    f[c - 1].radix = first;
  }
  std::int32_t before = 1;
  for (std::int32_t i = 0; i <= c - 2; ++i) {
    // productBefore is the input stride of a stage and remainingLength the size of the
    // sub-transforms it merges. For 5, 3, 3, 8 these are 1, 5, 15 and 72, 24, 8.
    f[i].productBefore = before;
    before *= f[i].radix;
    f[i].remainingLength = n / before;
  }
  f[0].blockCount = 1;
  // Counts the blocks one sweep covers. It restarts at 1 below a block larger than the limit,
  // because Run and Level handle the pieces of such a block one by one.
  for (std::int32_t i = 1; i <= c - 2; ++i)
    f[i].blockCount = f[i - 1].radix * f[i - 1].remainingLength <= kIterativeLimit ? f[i - 1].blockCount * f[i - 1].radix : 1;

  std::int32_t largest = 0;
  std::int32_t lastPrime = 0;
  FftComplex* lastTable = nullptr;
  auto primeTable = [&](std::int32_t i) -> bool {
    const std::int32_t r = f[i].radix;
    if (r <= 13 || r % 2 == 0) return true;
    // Only a change of prime builds a new table, so equal primes share one; ReleaseContents
    // depends on that pattern to free it once.
    if (r != lastPrime) {
      lastTable = reinterpret_cast<FftComplex*>(DftBuildPrimeTable(r, roots, length));
      if (lastTable == nullptr) return false;
      lastPrime = r;
    }
    f[i].factorTwiddles = lastTable;
    if (r > largest) largest = r;
    return true;
  };
  for (std::int32_t i = 0; i <= c - 1; ++i)
    if (!primeTable(i)) return FftErrMemory;
  for (std::int32_t i = 0; i <= c - 2; ++i) {
    const std::int64_t slots = std::int64_t(f[i].radix) * f[i].remainingLength;
    // Stored in the spec before the check, so that on a failure the caller's cleanup finds every
    // table made so far.
    f[i].stageTwiddles = static_cast<Cx*>(Allocate(8 * slots));
    if (f[i].stageTwiddles == nullptr) return FftErrMemory;
    FillStageTwiddles(reinterpret_cast<float*>(f[i].stageTwiddles), roots, f[i].radix, f[i].remainingLength,
                      f[i].productBefore);
    // Counted in complex values: room for four columns of radix values at once when the span is a
    // multiple of 4, otherwise the single column counted in primeTable.
    if (f[i].radix > 13 && f[i].remainingLength % 4 == 0 && 4 * f[i].radix > largest) largest = 4 * f[i].radix;
  }
  spec->workSize = 8 * largest + 8 * n + 64;

  const std::int32_t entries = f[c - 2].blockCount;
  auto* perm = static_cast<std::int32_t*>(Allocate(4 * std::int64_t(entries)));
  if (perm == nullptr) return FftErrMemory;
  spec->permutationTable = perm;
  perm[0] = 0;
  std::int32_t s = 1;
  for (std::int32_t i = c - 3; i >= 0; --i) {
    const std::int32_t r = f[i].radix;
    // Expands the table from the inner stages outwards until one sweep is covered; stages further
    // out only multiply the offsets by their radix. For 3468 with stages 17, 3, 17, 4 there are
    // three entries: 0, 1, 2 after the radix 3, then 0, 17, 34, the stride of stage 1.
    if (s < entries) {
      // Expand backwards so that every source entry is read before it is overwritten.
      for (std::int32_t q = r - 1; q >= 0; --q)
        for (std::int32_t t = s - 1; t >= 0; --t) perm[q * s + t] = r * perm[t] + q;
      s *= r;
    } else {
      for (std::int32_t t = 0; t < entries; ++t) perm[t] *= r;
    }
  }
  return FftOk;
}

// --- Transforms of the mixed-radix, odd-length and chirp-z paths ---

void DftMixedRadixForward(const DftSpec1D* spec, const FftComplex* src, FftComplex* dst, void* work) {
  Driver<false>{spec, KernelScratch(spec, src, dst, work)}.Run(src, dst, work);
}
void DftMixedRadixInverse(const DftSpec1D* spec, const FftComplex* src, FftComplex* dst, void* work) {
  Driver<true>{spec, KernelScratch(spec, src, dst, work)}.Run(src, dst, work);
}
void DftMixedRadixForwardLevel(const DftSpec1D* spec, const FftComplex* src, FftComplex* out, std::int32_t stage,
                               FftComplex* scratch) {
  // Runs one sub-problem only: out must differ from src, no scaling is applied, and for lengths
  // divisible by 4 the output is still in the split layout.
  Driver<false>{spec, scratch}.Level(src, out, stage);
}
void DftMixedRadixInverseLevel(const DftSpec1D* spec, const FftComplex* src, FftComplex* out, std::int32_t stage,
                               FftComplex* scratch) {
  Driver<true>{spec, scratch}.Level(src, out, stage);
}

void DftDirectOddLength(const FftComplex* src, FftComplex* dst, std::int32_t n, std::int32_t direction,
                        const float* table, void* work) {
  DftDirect(src, dst, n, direction, table, work);
}

// The table comes from DftBuildPrimeTable and is not read for n <= 2. The pair records take 16
// bytes for each of at most (n - 1) / 2 pairs, so 8 * n bytes of work are enough.
void DftDirect(const FftComplex* src, FftComplex* dst, std::int32_t n, std::int32_t direction, const float* table,
               void* work) {
  DirectComplex(Interleaved{src, dst}, n, direction, table, static_cast<float*>(work));
}

void DftDirectPlanar(const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, std::int32_t n,
                     std::int32_t direction, const float* table, void* work) {
  DirectComplex(Planar{srcRe, srcIm, dstRe, dstIm}, n, direction, table, static_cast<float*>(work));
}

void DftDirectRealForward(const float* src, float* dst, std::int32_t n, const float* table, void* work) {
  DirectReal<false>(src, dst, n, table, static_cast<float*>(work));
}

// No division by n takes place, so a forward and an inverse transform together multiply the data
// by n.
void DftDirectRealInverse(const float* src, float* dst, std::int32_t n, const float* table, void* work) {
  DirectReal<true>(src, dst, n, table, static_cast<float*>(work));
}

FftStatus DftComplexMultiply(const FftComplex* a, const FftComplex* b, FftComplex* out, std::int32_t n) {
  if (a == nullptr || b == nullptr || out == nullptr) return FftErrNullPointer;
  if (n <= 0) return FftErrSize;
  ComplexMultiplyVector(a, b, out, n);
  return FftOk;
}

FftStatus DftComplexMultiplyInPlace(const FftComplex* a, FftComplex* b, std::int32_t n) {
  if (a == nullptr || b == nullptr) return FftErrNullPointer;
  if (n <= 0) return FftErrSize;
  ComplexMultiplyVectorInPlace(a, b, n);
  return FftOk;
}

FftStatus DftInitChirpZ(DftSpec1D* spec, std::int32_t n) {
  // The convolution uses chirp lags from -(n - 1) to n - 1. A shorter circle would let the two
  // ends overlap.
  const std::int64_t least = 2 * std::int64_t(n) - 1;
  std::int64_t m = 1;
  // For n = 53 at least 105 points are needed and 128 is chosen; n = 5003 needs 10005 and gets
  // 16384.
  if (least <= 8192) {
    for (const std::int32_t good : kGoodLengths)
      if (good >= least) {
        m = good;
        break;
      }
  } else {
    while (m < least) m *= 2;
  }
  spec->paddedLength = static_cast<std::int32_t>(m);
  spec->chirp = static_cast<Cx*>(Allocate(8 * std::int64_t(n)));
  spec->chirpSpectrum = static_cast<Cx*>(Allocate(8 * m));
  if (spec->chirp == nullptr || spec->chirpSpectrum == nullptr) return FftErrMemory;
  // The chirp exponent k * k / 2 over n is not whole for odd k, so the table has 2 * n roots and
  // is indexed by k * k.
  Cx* roots = DftBuildRootTable(2 * n);
  if (roots == nullptr) return FftErrMemory;
  std::int64_t i = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    spec->chirp[k] = roots[i];
    // Keeps i equal to k * k modulo 2n by adding the difference of two squares. Both i and the
    // step are below 2n, so one subtraction is enough, and k * k itself is never formed. For n =
    // 53 and k = 11, 121 becomes 15.
    i += 2 * std::int64_t(k) + 1;
    if (i >= 2 * std::int64_t(n)) i -= 2 * std::int64_t(n);
  }
  FftFree(roots);
  Cx* b = spec->chirpSpectrum;
  for (std::int32_t k = 0; k < n; ++k) b[k] = Cx{spec->chirp[k].re, -spec->chirp[k].im};
  for (std::int64_t k = n; k < m; ++k) b[k] = Cx{0.0f, 0.0f};
  // Negative lags wrap to the end of the circle. As m is at least 2n - 1, the lowest index written
  // here is n or more and leaves the positive lags intact.
  for (std::int32_t k = 1; k < n; ++k) b[m - k] = b[k];
  FftStatus status = DftInitSpec1D(&spec->subDftSpec, spec->paddedLength, FftNormNone, 0);
  if (status != FftOk) return status;
  status = DftForward1D(b, b, spec->subDftSpec, nullptr);
  if (status != FftOk) return status;
  // The nested spec is created without scaling, so the 1 / m of the round trip is put into the
  // stored spectrum once and costs nothing per transform.
  const float factor = 1.0f / static_cast<float>(m);
  if (factor != 1.0f) FftVecMulScalar(factor, reinterpret_cast<float*>(b), 2 * spec->paddedLength);
  // Room for the padded signal, then the work area of the nested transform behind it, as DftChirpZ
  // divides the buffer.
  spec->workSize = 8 * spec->paddedLength + spec->subDftSpec->workSize + 32;
  return FftOk;
}

FftStatus DftChirpZ(const DftSpec1D* spec, const FftComplex* src, FftComplex* dst, std::int32_t n,
                    std::int32_t direction, void* work) {
  const std::int32_t m = spec->paddedLength;
  auto* t = static_cast<Cx*>(work);
  void* nestedWork = static_cast<char*>(work) + 8 * std::int64_t(m);
  if (dftDriverTrace != nullptr) ++dftDriverTrace->chirpTransforms;
  // Rests on jk = (j*j + k*k - (k-j)*(k-j)) / 2: multiply by the chirp, convolve with its
  // conjugate, multiply by the chirp again. src is read only here and dst is first written after
  // the convolution, so both may be the same array.
  DftComplexMultiply(spec->chirp, src, t, n);
  for (std::int32_t k = n; k < m; ++k) t[k] = Cx{0.0f, 0.0f};
  FftStatus status = DftForward1D(t, t, spec->subDftSpec, nestedWork);
  if (status != FftOk) return status;
  DftComplexMultiplyInPlace(spec->chirpSpectrum, t, m);
  status = DftInverse1D(t, t, spec->subDftSpec, nestedWork);
  if (status != FftOk) return status;
  DftComplexMultiply(spec->chirp, t, dst, n);
  // The inverse sum is the forward one with k replaced by n - k, so reversing outputs 1 to n - 1
  // is enough. For n = 53 the swaps run from 1 and 52 to 26 and 27; output 0 stays.
  if (direction < 0)
    for (std::int32_t i = 1; i < n - i; ++i) {
      const Cx v = dst[i];
      dst[i] = dst[n - i];
      dst[n - i] = v;
    }
  return FftOk;
}

// --- Spec creation and the entries ---

FftStatus DftInitSpec1D(DftSpec1D** slot, std::int32_t n, FftNorm flag, std::int32_t hint) {
  if (slot == nullptr) return FftErrNullPointer;
  if (n <= 0) return FftErrSize;
  auto* spec = static_cast<DftSpec1D*>(Allocate(sizeof(DftSpec1D)));
  if (spec == nullptr) return FftErrMemory;
  // Null pointers and zero flags are the base state that the cleanup, the path choice in Transform
  // and a work size of 0 for short lengths rest on.
  std::memset(static_cast<void*>(spec), 0, sizeof(DftSpec1D));
  spec->identifier = SpecKindDft1D;
  spec->level = FFT_LEVEL;
  spec->length = n;
  spec->hint = hint;
  if (!IsValidNorm(flag)) return Fail(spec, FftErrFlag);
  if (flag == FftNormSqrt) {
    // Both directions get 1 / sqrt(n), so a round trip restores the data. The flags in the next
    // branch put the whole 1 / n on one direction.
    spec->scaleForward = spec->scaleInverse = 1;
    spec->scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(n)));
  } else if (flag == FftNormForward || flag == FftNormInverse) {
    (flag == FftNormForward ? spec->scaleForward : spec->scaleInverse) = 1;
    spec->scale = 1.0f / static_cast<float>(n);
  }
  if (n > 16) {
    if (IsPowerOfTwo(n)) {
      spec->usesFft = 1;
      // The FFT takes the exponent and not the length: for 1024 the count of trailing zeros is 10.
      const FftStatus status = FftInitSpec1D(&spec->fftSpec, std::countr_zero(static_cast<std::uint32_t>(n)), flag, hint);
      if (status != FftOk) return Fail(spec, status);
      FftGetWorkSize1D(spec->fftSpec, &spec->workSize);
    } else if (n > kLargestLength) {
      return Fail(spec, FftErrSize);
    } else if (Factorise(spec, n)) {
      Cx* roots = DftBuildRootTable(n);
      if (roots == nullptr) return Fail(spec, FftErrMemory);
      const FftStatus status = DftBuildMixedRadixPlan(spec, n, roots, n);
      // The plan copies what it needs from the roots, so they are freed before the status is
      // looked at and neither outcome leaks them.
      FftFree(roots);
      if (status != FftOk) return Fail(spec, status);
    } else {
      // Removes the factors that Factorise stored before refusing, such as the 2 of 106.
      for (DftFactorLevel& stage : spec->factors) stage.radix = 0;
      spec->mixedRadix = 0;
      spec->lastStage = 0;
      if (n <= kLargestOddLength) {
        Cx* roots = DftBuildRootTable(n);
        if (roots == nullptr) return Fail(spec, FftErrMemory);
        spec->directTwiddles = reinterpret_cast<Cx*>(DftBuildPrimeTable(n, roots, n));
        FftFree(roots);
        if (spec->directTwiddles == nullptr) return Fail(spec, FftErrMemory);
        spec->workSize = 8 * n + 32;
      } else if (n <= kLargestChirpLength) {
        const FftStatus status = DftInitChirpZ(spec, n);
        if (status != FftOk) return Fail(spec, status);
      } else {
        return Fail(spec, FftErrSize);
      }
    }
  }
  *slot = spec;
  return FftOk;
}

FftStatus DftFreeSpec1D(DftSpec1D* spec) {
  if (spec == nullptr) return FftErrNullPointer;
  // Checked before anything is freed, so a spec of another kind or level is left untouched.
  if (spec->identifier != SpecKindDft1D || spec->level != FFT_LEVEL) return FftErrSpecKind;
  ReleaseContents(spec);
  spec->identifier = 0;
  FftFree(spec);
  return FftOk;
}

// Gives the bytes the caller must provide as work. Lengths up to 16 report 0.
FftStatus DftGetWorkSize1D(const DftSpec1D* spec, std::int32_t* workSize) {
  if (spec == nullptr || workSize == nullptr) return FftErrNullPointer;
  if (spec->identifier != SpecKindDft1D || spec->level != FFT_LEVEL) return FftErrSpecKind;
  *workSize = spec->workSize;
  return FftOk;
}

FftStatus DftForward1D(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work) {
  return Transform<false>(src, dst, spec, work);
}
FftStatus DftInverse1D(const FftComplex* src, FftComplex* dst, const DftSpec1D* spec, void* work) {
  return Transform<true>(src, dst, spec, work);
}

}  // namespace fft::FFT_LEVEL_NS
