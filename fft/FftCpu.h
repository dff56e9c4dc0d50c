// The processor as the engine sees it: identification probes, the feature mask and its cache, the two
// level-selection routines, and the SSE and x87 control words. The engine's first public call selects
// the level (ChooseProcessorLevel in FftDispatch.h).
#pragma once
#include <cstdint>

#include "fft/FftTypes.h"

namespace fft {

// EAX, EBX, ECX, EDX of one identification leaf. As a GetCpuFeatures request, eax holds the leaf and
// ecx the sub-leaf.
struct CpuidRecord {
  std::uint32_t eax;
  std::uint32_t ebx;
  std::uint32_t ecx;
  std::uint32_t edx;
};

// Bits of the feature mask.
constexpr std::uint64_t CpuMmx = 0x1;
constexpr std::uint64_t CpuSse = 0x2;
constexpr std::uint64_t CpuSse2 = 0x4;
constexpr std::uint64_t CpuSse3 = 0x8;
constexpr std::uint64_t CpuSsse3 = 0x10;
constexpr std::uint64_t CpuMovbe = 0x20;
constexpr std::uint64_t CpuSse41 = 0x40;
constexpr std::uint64_t CpuSse42 = 0x80;
constexpr std::uint64_t CpuAvx = 0x100;
constexpr std::uint64_t CpuAvxOsSaved = 0x200;  // the operating system saves the AVX state
constexpr std::uint64_t CpuAes = 0x400;
constexpr std::uint64_t CpuPclmulqdq = 0x800;

// The GetCpuFeatures request that asks for the leaf a record names: "getinfoa" as a little-endian word.
constexpr std::uint64_t CpuRequestLeaf = 0x616F666E69746567ull;
// The EnableCpuFeatureOptIn code that lets InitDispatchLevelFromCpuid choose the AVX level.
constexpr std::int32_t CpuAvxOptInCode = 70;
// Results of the selection routines besides 0.
constexpr std::int32_t CpuNotGenuineIntel = 20;
constexpr std::int32_t CpuUnknownType = 21;
// GetCpuFeatures when no mask can be computed.
constexpr std::int32_t CpuNoFeatureMask = 36;

// Raw reads of the processor. Tests replace them to play another processor; null restores the
// processor's own. Each returns the reader it replaced.
using CpuidReader = void (*)(CpuidRecord* record, std::uint32_t leaf, std::uint32_t subleaf);
using Xcr0Reader = std::uint64_t (*)();
CpuidReader SetCpuidReaderForTesting(CpuidReader reader);
Xcr0Reader SetXcr0ReaderForTesting(Xcr0Reader reader);
// Changes whenever a CPUID reader is installed: answers kept from the reader hold while it is unchanged.
std::uint32_t CpuidReaderGeneration();
// Forgets the computed feature mask, so that the next read computes it again.
void ResetCpuFeatureCacheForTesting();

// Fills the record from a leaf and sub-leaf.
void ReadCpuid(CpuidRecord* record, std::uint32_t leaf, std::uint32_t subleaf);

// Probes: each asks the processor anew and keeps nothing.
std::int32_t IsCpuidAvailable();
std::uint32_t GetCpuidMaxLeaf();
std::int32_t HasTimeStampCounter();
std::int32_t HasMmx();
std::int32_t HasSse();
std::int32_t HasSse2();
std::int32_t HasSse3();
std::int32_t HasSsse3();
std::int32_t HasSse41();
std::int32_t HasSse42();
std::int32_t HasMovbe();
std::int32_t HasSeveralLogicalProcessors();
std::int32_t HasIntel64();
// OSXSAVE and AVX are set and the operating system saves the SSE and AVX state.
std::int32_t IsAvxUsable();
std::int32_t GetCoresPerPackage();
std::int32_t IsGenuineIntelCpu();
std::uint64_t ReadTimeStampCounter();
// A caller table of {descriptor in the low byte, value} pairs ending with a zero descriptor: the value
// of the first entry whose descriptor leaf 2 reports; -1 when none does or leaf 2 needs several reads.
struct CacheDescriptorEntry {
  std::int32_t descriptor;
  std::int32_t value;
};
std::int32_t FindCacheSizeByDescriptor(const CacheDescriptorEntry* table);
// The leaf-2 descriptor bytes that count (registers with bit 31 set and the low byte of EAX left
// out), in register order; false when leaf 2 does not report exactly one read.
bool ReadCacheDescriptors(std::uint8_t descriptors[15], int* count);

struct ProcessorInfo {
  std::int32_t family;
  std::int32_t stepping;
  std::int32_t model;
  std::int32_t processorType;
  std::uint32_t leaf1Edx;
  std::uint32_t leaf2Eax;
  std::uint32_t leaf2Edx;
  std::int32_t mmx;
  std::int32_t untouched;  // left as the caller set it
  std::int32_t sse;
  std::int32_t sse2;
  std::int32_t severalLogicalProcessors;
  std::int32_t sse3;
  std::int32_t intel64;
  std::int32_t ssse3;
  std::int32_t coreCount;
  std::int32_t sse41;
  std::int32_t sse42;
  std::int32_t extendedFamily;
  std::int32_t extendedModel;
  std::int32_t movbe;
  std::int32_t avx;
  std::int32_t osxsave;
};
void ReadProcessorInfo(ProcessorInfo* info);

// The feature mask, computed once from leaf 1, ANDed with the enable mask on every read. 1 with the
// mask stored, or 0 (output untouched) when no mask can be computed.
std::int32_t ReadCpuFeatureMask(std::uint64_t* mask);
// The mask into *maskWord; with a record, the record filled from leaf 1 or, when *maskWord held
// CpuRequestLeaf, from the leaf and sub-leaf the record names. FftErrNullPointer for no mask word.
std::int32_t GetCpuFeatures(std::uint64_t* maskWord, CpuidRecord* record);
std::int32_t EnableCpuFeatureOptIn(std::int32_t code);
std::int32_t IsCpuFeatureOptedIn(std::int32_t code);
std::int32_t SetCpuFeatureEnableMask(std::uint64_t mask);
// 1 when the cached mask, the enable mask and bits share a bit; never computes the mask.
std::int32_t HasCpuFeatures(std::uint64_t bits);

// Sets ProcessorLevel and ProcessorLevelFlag from the feature mask. 0, or CpuNotGenuineIntel (the
// level is set all the same).
std::int32_t InitDispatchLevelFromCpuid();
// Sets them from a processor type code, which the engine's first public call then keeps;
// CpuUnknownType, changing nothing, for a code not known.
std::int32_t InitDispatchLevelForCpuType(std::int32_t code);

// SSE control and status register.
std::uint32_t ResetSseControl();
std::uint32_t GetSseControl();
void SetSseControl(std::uint32_t value);
std::uint32_t SetSseControlBits(std::uint32_t value, std::uint32_t mask);
std::uint32_t SetSseRounding(std::uint32_t rounding);
std::int32_t IsDenormalsAreZeroAvailable();

// x87 control and status words, raw and in the portable encoding of the C runtime's interface
// (invalid 0x10, zero divide 0x8, overflow 0x4, underflow 0x2, inexact 0x1, denormal 0x80000;
// rounding 0x100 down, 0x200 up, 0x300 toward zero; precision 0x20000 24-bit, 0x10000 53-bit;
// 0x40000 affine infinity).
std::uint16_t GetX87Control();
void SetX87Control(std::uint16_t value);
std::uint16_t SetX87ControlBits(std::uint16_t value, std::uint16_t mask);
void UpdateX87ControlBits(std::uint16_t value, std::uint16_t mask);
std::uint16_t GetX87Status();
std::uint16_t GetAndClearX87Status();
std::uint32_t ControlX87Portable(std::uint32_t value, std::uint32_t mask);
std::uint32_t GetX87StatusPortable();
std::uint32_t GetAndClearX87StatusPortable();
// The conversions ControlX87Portable and the status routines use.
std::uint32_t X87ControlToPortable(std::uint16_t control);
std::uint16_t X87ControlFromPortable(std::uint32_t portable);
std::uint32_t X87StatusToPortable(std::uint16_t status);
std::int32_t IsNanDouble(double value);
std::int32_t IsFiniteDouble(double value);

}  // namespace fft
