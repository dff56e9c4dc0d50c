/*
 * Identifies the processor, chooses the dispatch level from what it finds, and reads and changes
 * the SSE and x87 control and status registers. Identification goes through replaceable reader
 * pointers; leaf 1 becomes a feature mask that is cached on first use and combined with the enable
 * mask at each query. InitDispatchLevelFromCpuid turns that mask into ProcessorLevel and
 * ProcessorLevelFlag, while InitDispatchLevelForCpuType sets them from a type code. HasCpuFeatures
 * looks at the cache without filling it, so ReadCpuFeatureMask must have run before. The cache and
 * masks are shared by the process, the control registers belong to the calling thread.
 */
#include "fft/FftCpu.h"

#include <cpuid.h>
#include <fenv.h>
#include <immintrin.h>
#include <x86intrin.h>

#include <atomic>
#include <cstring>

#include "fft/FftDispatch.h"

namespace fft {
namespace {

void ReadCpuidFromProcessor(CpuidRecord* record, std::uint32_t leaf, std::uint32_t subleaf) {
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  *record = CpuidRecord{a, b, c, d};
}

// Asked only when leaf 1 reports OSXSAVE.
__attribute__((target("xsave"))) std::uint64_t ReadXcr0FromProcessor() { return _xgetbv(0); }

CpuidReader cpuidReader = ReadCpuidFromProcessor;
Xcr0Reader xcr0Reader = ReadXcr0FromProcessor;
// Goes up by one at each change of the CPUID reader, so data derived from an earlier reader can be
// recognized as stale by comparing numbers.
std::atomic<std::uint32_t> readerGeneration{1};

// The feature cache, the enable mask and the opt-in switch: plain engine-wide words.
std::int32_t featureMaskComputed = 0;
std::uint64_t featureMask = 0;
// All ones lets every detected feature through until a caller narrows it.
std::uint64_t featureEnableMask = ~std::uint64_t{0};
std::int32_t avxOptIn = 0;

constexpr std::uint32_t kOsxsave = 1u << 27;
constexpr std::uint32_t kAvx = 1u << 28;

CpuidRecord Leaf(std::uint32_t leaf, std::uint32_t subleaf = 0) {
  CpuidRecord r{};
  ReadCpuid(&r, leaf, subleaf);
  return r;
}

std::int32_t Bit(std::uint32_t word, int bit) { return static_cast<std::int32_t>((word >> bit) & 1u); }

}  // namespace

// A null reader restores the real processor. The feature cache is left alone, so
// ResetCpuFeatureCacheForTesting must follow if the mask is to reflect the new reader.
CpuidReader SetCpuidReaderForTesting(CpuidReader reader) {
  const CpuidReader old = cpuidReader;
  cpuidReader = reader != nullptr ? reader : ReadCpuidFromProcessor;
  readerGeneration.fetch_add(1, std::memory_order_relaxed);
  return old;
}

std::uint32_t CpuidReaderGeneration() { return readerGeneration.load(std::memory_order_relaxed); }

Xcr0Reader SetXcr0ReaderForTesting(Xcr0Reader reader) {
  const Xcr0Reader old = xcr0Reader;
  xcr0Reader = reader != nullptr ? reader : ReadXcr0FromProcessor;
  return old;
}

// The enable mask and the AVX opt-in keep their values.
void ResetCpuFeatureCacheForTesting() {
  featureMaskComputed = 0;
  featureMask = 0;
}

void ReadCpuid(CpuidRecord* record, std::uint32_t leaf, std::uint32_t subleaf) {
  cpuidReader(record, leaf, subleaf);
}

// x86-64 processors always have the identification instruction.
std::int32_t IsCpuidAvailable() { return 1; }
std::uint32_t GetCpuidMaxLeaf() { return Leaf(0).eax; }
std::int32_t HasTimeStampCounter() { return Bit(Leaf(1).edx, 4); }
std::int32_t HasMmx() { return Bit(Leaf(1).edx, 23); }
std::int32_t HasSse() { return Bit(Leaf(1).edx, 25); }
std::int32_t HasSse2() { return Bit(Leaf(1).edx, 26); }
std::int32_t HasSse3() { return Bit(Leaf(1).ecx, 0); }
std::int32_t HasSsse3() { return Bit(Leaf(1).ecx, 9); }
std::int32_t HasSse41() { return Bit(Leaf(1).ecx, 19); }
std::int32_t HasSse42() { return Bit(Leaf(1).ecx, 20); }
std::int32_t HasMovbe() { return Bit(Leaf(1).ecx, 22); }

std::int32_t HasSeveralLogicalProcessors() {
  const CpuidRecord r = Leaf(1);
  // The flag in EDX only says that the count in EBX bits 16 to 23 is valid, so both are needed.
  return (Bit(r.edx, 28) != 0 && ((r.ebx >> 16) & 0xFFu) > 1) ? 1 : 0;
}

std::int32_t HasIntel64() {
  // Leaf 0x80000000 returns the highest extended leaf; asking beyond it would give meaningless
  // bits.
  if (Leaf(0x80000000u).eax < 0x80000001u) return 0;
  return Bit(Leaf(0x80000001u).edx, 29);
}

std::int32_t IsAvxUsable() {
  const CpuidRecord r = Leaf(1);
  // XGETBV raises an invalid-opcode fault when OSXSAVE is off, so this test must come before the
  // XCR0 read.
  if ((r.ecx & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return 0;
  // Bits 1 and 2 say that the system saves the SSE and the AVX registers. A value of 7 passes, 3
  // fails because the upper halves would be lost at a task switch.
  return (xcr0Reader() & 6u) == 6u ? 1 : 0;
}

std::int32_t GetCoresPerPackage() {
  if (GetCpuidMaxLeaf() < 4) return 1;
  // Bits 26 to 31 hold the number of core identifiers less one, so 7 means 8.
  return 1 + static_cast<std::int32_t>(Leaf(4, 0).eax >> 26);
}

std::int32_t IsGenuineIntelCpu() {
  const CpuidRecord r = Leaf(0);
  char vendor[12];
  // The vendor text is spread over EBX, EDX, ECX in that order, not in the order of the record.
  std::memcpy(vendor, &r.ebx, 4);
  std::memcpy(vendor + 4, &r.edx, 4);
  std::memcpy(vendor + 8, &r.ecx, 4);
  return std::memcmp(vendor, "GenuineIntel", 12) == 0 ? 1 : 0;
}

std::uint64_t ReadTimeStampCounter() { return __rdtsc(); }

bool ReadCacheDescriptors(std::uint8_t descriptors[15], int* count) {
  *count = 0;
  const CpuidRecord r = Leaf(2);
  // The low byte is the number of times the leaf must be queried; anything but a single query is
  // refused.
  if ((r.eax & 0xFFu) != 1) return false;
  const std::uint32_t words[4] = {r.eax, r.ebx, r.ecx, r.edx};
  for (int w = 0; w < 4; ++w) {
    // A set top bit marks the register as holding no descriptors.
    if ((words[w] & 0x80000000u) != 0) continue;
    // Byte 0 of EAX is the query count just tested, which leaves 16 - 1 = 15 bytes, the size of
    // the caller's array.
    for (int b = (w == 0 ? 1 : 0); b < 4; ++b) {
      const auto d = static_cast<std::uint8_t>(words[w] >> (8 * b));
      if (d != 0) descriptors[(*count)++] = d;
    }
  }
  return true;
}

// The table ends at a zero descriptor, and its order sets the priority: the first entry the
// processor reports wins, whatever the register order. -1 stands for no match as well as for an
// unreadable leaf.
std::int32_t FindCacheSizeByDescriptor(const CacheDescriptorEntry* table) {
  std::uint8_t descriptors[15];
  int count = 0;
  if (!ReadCacheDescriptors(descriptors, &count)) return -1;
  for (const CacheDescriptorEntry* e = table; e->descriptor != 0; ++e) {
    const auto wanted = static_cast<std::uint8_t>(e->descriptor & 0xFF);
    for (int i = 0; i < count; ++i)
      if (descriptors[i] == wanted) return e->value;
  }
  return -1;
}

void ReadProcessorInfo(ProcessorInfo* info) {
  const CpuidRecord r1 = Leaf(1);
  const CpuidRecord r2 = Leaf(2);
  // Fields are stored raw, without merging the extended parts. For EAX 0x000206A7 this gives
  // family 6, model 10, stepping 7 and extended model 2.
  info->family = static_cast<std::int32_t>((r1.eax >> 8) & 0xF);
  info->stepping = static_cast<std::int32_t>(r1.eax & 0xF);
  info->model = static_cast<std::int32_t>((r1.eax >> 4) & 0xF);
  info->processorType = static_cast<std::int32_t>((r1.eax >> 12) & 0x3);
  info->leaf1Edx = r1.edx;
  info->leaf2Eax = r2.eax;
  info->leaf2Edx = r2.edx;
  info->mmx = Bit(r1.edx, 23);
  info->sse = Bit(r1.edx, 25);
  info->sse2 = Bit(r1.edx, 26);
  info->severalLogicalProcessors = HasSeveralLogicalProcessors();
  info->sse3 = Bit(r1.ecx, 0);
  info->intel64 = HasIntel64();
  info->ssse3 = Bit(r1.ecx, 9);
  info->coreCount = GetCoresPerPackage();
  info->sse41 = Bit(r1.ecx, 19);
  info->sse42 = Bit(r1.ecx, 20);
  info->extendedFamily = static_cast<std::int32_t>((r1.eax >> 20) & 0xFF);
  info->extendedModel = static_cast<std::int32_t>((r1.eax >> 16) & 0xF);
  info->movbe = Bit(r1.ecx, 22);
  // This is the processor's bit alone; whether the system saves the registers is what IsAvxUsable
  // answers.
  info->avx = Bit(r1.ecx, 28);
  info->osxsave = Bit(r1.ecx, 27);
}

std::int32_t ReadCpuFeatureMask(std::uint64_t* mask) {
  if (featureMaskComputed == 0) {
    if (IsCpuidAvailable() == 0) return 0;
    const CpuidRecord r = Leaf(1);
    struct Source {
      std::uint64_t bit;
      bool ecx;
      int position;
    };
    static constexpr Source kSources[] = {
        {CpuMmx, false, 23},  {CpuSse, false, 25},   {CpuSse2, false, 26}, {CpuSse3, true, 0},
        {CpuSsse3, true, 9},  {CpuMovbe, true, 22},  {CpuSse41, true, 19}, {CpuSse42, true, 20},
        {CpuAvx, true, 28},   {CpuAes, true, 25},    {CpuPclmulqdq, true, 1},
    };
    std::uint64_t m = 0;
    for (const Source& s : kSources)
      if (Bit(s.ecx ? r.ecx : r.edx, s.position) != 0) m |= s.bit;
    // Kept apart from CpuAvx, so a processor with AVX under a system that does not save its
    // registers shows the first bit without this one.
    if ((r.ecx & (kOsxsave | kAvx)) == (kOsxsave | kAvx) && IsAvxUsable() != 0) m |= CpuAvxOsSaved;
    // Cached before the enable mask is applied, so a later SetCpuFeatureEnableMask takes effect
    // without another reading.
    featureMask = m;
    featureMaskComputed = 1;
  }
  *mask = featureMask & featureEnableMask;
  return 1;
}

std::int32_t GetCpuFeatures(std::uint64_t* maskWord, CpuidRecord* record) {
  std::uint64_t mask = 0;
  if (ReadCpuFeatureMask(&mask) == 0) return CpuNoFeatureMask;
  if (maskWord == nullptr) return FftErrNullPointer;
  // maskWord is input and output: the request has to be saved before the mask overwrites it. For
  // CpuRequestLeaf the record likewise brings the leaf in eax and the subleaf in ecx.
  const std::uint64_t request = *maskWord;
  *maskWord = mask;
  if (record != nullptr) {
    if (request == CpuRequestLeaf)
      ReadCpuid(record, record->eax, record->ecx);
    else
      ReadCpuid(record, 1, 0);
  }
  return 0;
}

std::int32_t EnableCpuFeatureOptIn(std::int32_t code) {
  if (code == CpuAvxOptInCode) avxOptIn = 1;
  return 0;
}

// Codes other than the AVX one need no opt-in and answer 1.
std::int32_t IsCpuFeatureOptedIn(std::int32_t code) { return (code == CpuAvxOptInCode && avxOptIn == 0) ? 0 : 1; }

std::int32_t SetCpuFeatureEnableMask(std::uint64_t mask) {
  featureEnableMask = mask;
  return 0;
}

std::int32_t HasCpuFeatures(std::uint64_t bits) {
  // One matching bit is enough; this does not test that the whole set is present.
  return (featureMask & featureEnableMask & bits) != 0 ? 1 : 0;
}

std::int32_t InitDispatchLevelFromCpuid() {
  std::uint64_t mask = 0;
  std::int32_t level = LevelBaseline;
  std::int32_t flag = 0;
  if (GetCpuFeatures(&mask, nullptr) == 0) {
    // Tested from the highest level down. AVX needs the processor bit, the system bit and the
    // opt-in; if one is missing, the choice falls through, for instance to LevelSse4 when SSE4.1
    // is there.
    if ((mask & (CpuAvx | CpuAvxOsSaved)) == (CpuAvx | CpuAvxOsSaved) && IsCpuFeatureOptedIn(CpuAvxOptInCode) == 1) {
      level = LevelAvx;
    } else if ((mask & CpuSse41) != 0) {
      level = LevelSse4;
    } else if ((mask & CpuSsse3) != 0) {
      level = LevelSsse3;
      flag = (mask & CpuMovbe) != 0 ? 1 : 0;
    } else if ((mask & CpuSse3) != 0) {
      level = LevelSse3;
    }
  }
  ProcessorLevel = level;
  ProcessorLevelFlag = flag;
  // The level is already stored by now; the result only reports the vendor and does not undo the
  // choice.
  return (IsCpuidAvailable() == 1 && IsGenuineIntelCpu() == 1) ? 0 : CpuNotGenuineIntel;
}

std::int32_t InitDispatchLevelForCpuType(std::int32_t code) {
  constexpr std::uint64_t kAll = ~std::uint64_t{0};
  std::int32_t level = 0;
  std::int32_t flag = 0;
  switch (code) {
    case -1:
    case 0:
    case 0x60:
      level = LevelBaseline;
      break;
    case 0x20:
    case 0x42:
      level = LevelSse3;
      break;
    case 0x21:
    case 0x22:
    case 0x43:
      level = LevelSsse3;
      break;
    case 0x24:
      level = LevelSsse3;
      flag = 1;
      break;
    case 0x23:
    case 0x44:
      level = LevelSse4;
      // Types that lack some of the later instructions clear those bits, so feature queries agree
      // with the chosen type. The cases without such a call leave the enable mask as it was.
      SetCpuFeatureEnableMask(kAll & ~(CpuSse42 | CpuAes | CpuPclmulqdq));
      break;
    case 0x25:
    case 0x45:
      level = LevelSse4;
      SetCpuFeatureEnableMask(kAll & ~(CpuAes | CpuPclmulqdq));
      break;
    case 0x26:
    case 0x47:
      level = LevelSse4;
      break;
    case 0x46:
      level = LevelAvx;
      break;
    default:
      // An unknown code returns before the level, its flag or the enable mask is touched.
      return CpuUnknownType;
  }
  ProcessorLevel = level;
  ProcessorLevelFlag = flag;
  ProcessorLevelFixedByType = true;
  return 0;
}

// --- SSE control and status register ---

std::uint32_t ResetSseControl() {
  const std::uint32_t old = _mm_getcsr();
  // The processor's default value: exceptions masked, round to nearest, no flushing of denormals.
  _mm_setcsr(0x1F80);
  return old;
}

std::uint32_t GetSseControl() { return _mm_getcsr(); }
void SetSseControl(std::uint32_t value) { _mm_setcsr(value); }

std::uint32_t SetSseControlBits(std::uint32_t value, std::uint32_t mask) {
  const std::uint32_t old = _mm_getcsr();
  _mm_setcsr((old & ~mask) | (value & mask));
  return old;
}

std::uint32_t SetSseRounding(std::uint32_t rounding) {
  constexpr std::uint32_t kField = 0x6000;
  const std::uint32_t old = _mm_getcsr();
  // The rounding value must already sit in bits 13 and 14, so 0x6000 asks for truncation. The
  // register is not written if the mode is in force already.
  if ((old & kField) != rounding) _mm_setcsr((old & ~kField) | rounding);
  return old;
}

std::int32_t IsDenormalsAreZeroAvailable() {
  // FXSAVE writes 512 bytes and faults on an address that is not 16-byte aligned.
  alignas(16) unsigned char area[512] = {};
  _fxsave(area);
  std::uint32_t mxcsrMask = 0;
  std::memcpy(&mxcsrMask, area + 28, sizeof mxcsrMask);
  // Bytes 28 to 31 list the MXCSR bits that may be set, and bit 6 is denormals-are-zero. A zero
  // mask stands for a default without that bit.
  return (mxcsrMask != 0 && (mxcsrMask & 0x40u) != 0) ? 1 : 0;
}

// --- x87 control and status words, through the C runtime's environment record ---

std::uint16_t GetX87Control() {
  fenv_t env;
  fegetenv(&env);
  return env.__control_word;
}

void SetX87Control(std::uint16_t value) {
  fenv_t env;
  // fesetenv replaces the whole environment, so the current one is read first and just the control
  // word changed.
  fegetenv(&env);
  env.__control_word = value;
  fesetenv(&env);
}

std::uint16_t SetX87ControlBits(std::uint16_t value, std::uint16_t mask) {
  const std::uint16_t old = GetX87Control();
  SetX87Control(static_cast<std::uint16_t>((old & ~mask) | (value & mask)));
  return old;
}

void UpdateX87ControlBits(std::uint16_t value, std::uint16_t mask) {
  const std::uint16_t old = GetX87Control();
  if ((old & mask) != value) SetX87Control(static_cast<std::uint16_t>((old & ~mask) | value));
}

std::uint16_t GetX87Status() {
  fenv_t env;
  fegetenv(&env);
  return env.__status_word;
}

std::uint16_t GetAndClearX87Status() {
  fenv_t env;
  fegetenv(&env);
  const std::uint16_t old = env.__status_word;
  // Clears the six exception flags and keeps the remaining status bits; the caller gets the word
  // from before.
  env.__status_word = static_cast<std::uint16_t>(old & ~0x3Fu);
  fesetenv(&env);
  return old;
}

namespace {

// x87 exception bit -> portable bit (status flags and control masks alike).
struct ExceptionBit {
  std::uint16_t x87;
  std::uint32_t portable;
};
// The two encodings order the exceptions differently, so bits are mapped one by one: x87 word 0x05
// becomes 0x10 | 0x08 = 0x18.
constexpr ExceptionBit kExceptionBits[] = {
    {0x01, 0x10}, {0x04, 0x08}, {0x08, 0x04}, {0x10, 0x02}, {0x20, 0x01}, {0x02, 0x80000},
};

std::uint32_t ExceptionsToPortable(std::uint16_t word) {
  std::uint32_t p = 0;
  for (const ExceptionBit& e : kExceptionBits)
    if ((word & e.x87) != 0) p |= e.portable;
  return p;
}

}  // namespace

// The control word 0x037F gives 0x8001F: six masked exceptions, rounding 0, and no precision bit,
// because 64-bit precision is encoded as zero.
std::uint32_t X87ControlToPortable(std::uint16_t control) {
  std::uint32_t p = ExceptionsToPortable(control);
  p |= static_cast<std::uint32_t>((control >> 10) & 3u) << 8;  // nearest, down, up, toward zero
  switch ((control >> 8) & 3u) {
    case 0:
      p |= 0x20000;
      break;
    case 2:
      p |= 0x10000;
      break;
    default:
      break;
  }
  if ((control & 0x1000u) != 0) p |= 0x40000;
  return p;
}

std::uint16_t X87ControlFromPortable(std::uint32_t portable) {
  std::uint32_t c = 0;
  for (const ExceptionBit& e : kExceptionBits)
    if ((portable & e.portable) != 0) c |= e.x87;
  c |= ((portable >> 8) & 3u) << 10;
  switch (portable & 0x30000u) {
    case 0x20000:
      break;  // 24-bit
    case 0x10000:
      c |= 2u << 8;
      break;
    // Neither bit or both bits set selects 64-bit precision.
    default:
      c |= 3u << 8;
      break;
  }
  if ((portable & 0x40000u) != 0) c |= 0x1000u;
  return static_cast<std::uint16_t>(c);
}

std::uint32_t X87StatusToPortable(std::uint16_t status) { return ExceptionsToPortable(status); }

std::uint32_t ControlX87Portable(std::uint32_t value, std::uint32_t mask) {
  const std::uint16_t old = GetX87Control();
  const std::uint32_t portable = (X87ControlToPortable(old) & ~mask) | (value & mask);
  // Bits the portable encoding does not carry keep their state.
  const std::uint16_t carried = X87ControlFromPortable(0xFFFFFFFFu) | 0x0300u | 0x0C00u;
  // With word 0x037F, value and mask 0x300, the portable form 0x8031F turns into 0x0F3F; bit 0x40
  // is not carried and comes from the old word, giving 0x0F7F.
  SetX87Control(static_cast<std::uint16_t>((old & ~carried) | X87ControlFromPortable(portable)));
  return X87ControlToPortable(GetX87Control());
}

std::uint32_t GetX87StatusPortable() { return X87StatusToPortable(GetX87Status()); }
std::uint32_t GetAndClearX87StatusPortable() { return X87StatusToPortable(GetAndClearX87Status()); }

std::int32_t IsNanDouble(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // An exponent of all ones is shared with infinity; a nonzero fraction is what marks a NaN.
  return ((bits >> 52) & 0x7FF) == 0x7FF && (bits & 0xFFFFFFFFFFFFFull) != 0 ? 1 : 0;
}

std::int32_t IsFiniteDouble(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // Infinities and NaNs both have this exponent, so either gives 0.
  return ((bits >> 52) & 0x7FF) == 0x7FF ? 0 : 1;
}

}  // namespace fft
