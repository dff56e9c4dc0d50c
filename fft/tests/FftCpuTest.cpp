// The processor probes, the feature mask and the level selection, against /proc/cpuinfo and against
// played processors; the floating-point control words.
#include <algorithm>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fft/FftCpu.h"
#include "fft/FftDispatch.h"
#include "fft/FftEngine.h"

namespace fftcputest {

using namespace fft;

// The vendor and the flags of the first processor in /proc/cpuinfo.
struct CpuInfo {
  std::string vendor;
  std::set<std::string> flags;
};
CpuInfo ReadCpuInfo() {
  CpuInfo info;
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, line.find_first_of(" \t"));
    std::istringstream value(line.substr(colon + 1));
    if (key == "vendor_id" && info.vendor.empty()) value >> info.vendor;
    if (key == "flags" && info.flags.empty())
      for (std::string flag; value >> flag;) info.flags.insert(flag);
  }
  return info;
}

// A played processor: its vendor and its leaf-1 ECX; leaf 2 reports one descriptor.
struct FakeCpu {
  char vendor[13];
  std::uint32_t ecx;
};
FakeCpu fakeCpu{};
void FakeCpuid(CpuidRecord* r, std::uint32_t leaf, std::uint32_t) {
  *r = CpuidRecord{};
  if (leaf == 0) {
    r->eax = 2;
    std::memcpy(&r->ebx, fakeCpu.vendor, 4);
    std::memcpy(&r->edx, fakeCpu.vendor + 4, 4);
    std::memcpy(&r->ecx, fakeCpu.vendor + 8, 4);
  } else if (leaf == 1) {
    r->edx = (1u << 23) | (1u << 25) | (1u << 26);
    r->ecx = fakeCpu.ecx;
  } else if (leaf == 2) {
    r->eax = 0x43000001u;  // one read; descriptor 0x43 in EAX's top byte
  }
}
std::uint64_t FakeXcr0() { return 7; }

// Restores the processor's own readers, a fresh cache, the full enable mask and level 0.
class CpuLevels : public ::testing::Test {
 protected:
  void TearDown() override {
    SetCpuidReaderForTesting(nullptr);
    SetXcr0ReaderForTesting(nullptr);
    ResetCpuFeatureCacheForTesting();
    SetCpuFeatureEnableMask(~std::uint64_t{0});
    InitDispatchLevelForCpuType(0);
  }
  void Play(const char* vendor, std::uint32_t ecx) {
    std::memcpy(fakeCpu.vendor, vendor, 13);
    fakeCpu.ecx = ecx;
    SetCpuidReaderForTesting(FakeCpuid);
    SetXcr0ReaderForTesting(FakeXcr0);
    ResetCpuFeatureCacheForTesting();
  }
};

TEST_F(CpuLevels, MaskAndProbesMatchTheOperatingSystemsView) {
  const CpuInfo info = ReadCpuInfo();
  ASSERT_FALSE(info.flags.empty());
  std::uint64_t mask = 0;
  ASSERT_EQ(ReadCpuFeatureMask(&mask), 1);
  const struct {
    const char* flag;
    std::uint64_t bit;
  } kBits[] = {{"mmx", CpuMmx},       {"sse", CpuSse},       {"sse2", CpuSse2},           {"pni", CpuSse3},
               {"ssse3", CpuSsse3},   {"sse4_1", CpuSse41},  {"sse4_2", CpuSse42},        {"movbe", CpuMovbe},
               {"avx", CpuAvx},       {"aes", CpuAes},       {"pclmulqdq", CpuPclmulqdq}};
  for (const auto& b : kBits) EXPECT_EQ((mask & b.bit) != 0, info.flags.count(b.flag) == 1) << b.flag;
  // The kernel lists avx only when it saves the AVX state.
  EXPECT_EQ((mask & CpuAvxOsSaved) != 0, info.flags.count("avx") == 1);
  EXPECT_EQ(IsAvxUsable(), info.flags.count("avx") == 1 ? 1 : 0);
  EXPECT_EQ(HasSse3(), info.flags.count("pni") == 1 ? 1 : 0);
  EXPECT_EQ(HasSse41(), info.flags.count("sse4_1") == 1 ? 1 : 0);
  EXPECT_EQ(HasMovbe(), info.flags.count("movbe") == 1 ? 1 : 0);
  EXPECT_EQ(HasIntel64(), info.flags.count("lm") == 1 ? 1 : 0);
  EXPECT_EQ(IsGenuineIntelCpu(), info.vendor == "GenuineIntel" ? 1 : 0);
  EXPECT_EQ(HasCpuFeatures(CpuSse2), 1);
}

TEST_F(CpuLevels, SelectionFromTheProcessorsOwnMask) {
  const CpuInfo info = ReadCpuInfo();
  const std::int32_t expectedResult = info.vendor == "GenuineIntel" ? 0 : CpuNotGenuineIntel;
  std::int32_t expectedLevel = LevelBaseline;
  if (info.flags.count("sse4_1") == 1)
    expectedLevel = LevelSse4;
  else if (info.flags.count("ssse3") == 1)
    expectedLevel = LevelSsse3;
  else if (info.flags.count("pni") == 1)
    expectedLevel = LevelSse3;
  // An earlier public call of this process has opted in to AVX.
  const bool optedIn = IsCpuFeatureOptedIn(CpuAvxOptInCode) == 1;
  EXPECT_EQ(InitDispatchLevelFromCpuid(), expectedResult);
  EXPECT_EQ(ProcessorLevel, optedIn && info.flags.count("avx") == 1 ? LevelAvx : expectedLevel);

  // Without SSE4.1 (and AVX): level 2, its flag telling MOVBE; without SSSE3 as well: level 1.
  SetCpuFeatureEnableMask(~(CpuSse41 | CpuAvx));
  InitDispatchLevelFromCpuid();
  if (info.flags.count("ssse3") == 1) {
    EXPECT_EQ(ProcessorLevel, LevelSsse3);
    EXPECT_EQ(ProcessorLevelFlag, info.flags.count("movbe") == 1 ? 1 : 0);
  }
  SetCpuFeatureEnableMask(~(CpuSse41 | CpuSsse3 | CpuAvx));
  InitDispatchLevelFromCpuid();
  if (info.flags.count("pni") == 1) {
    EXPECT_EQ(ProcessorLevel, LevelSse3);
    EXPECT_EQ(ProcessorLevelFlag, 0);
  }
  SetCpuFeatureEnableMask(~std::uint64_t{0});

  // The AVX level only after the opt-in (which nothing turns off again: this test's last step; a
  // fresh process starts without it, see FirstPublicCallChoosesTheLevel).
  EXPECT_EQ(IsCpuFeatureOptedIn(71), 1);
  EXPECT_EQ(EnableCpuFeatureOptIn(CpuAvxOptInCode), 0);
  InitDispatchLevelFromCpuid();
  EXPECT_EQ(ProcessorLevel, info.flags.count("avx") == 1 ? LevelAvx : expectedLevel);
}

TEST_F(CpuLevels, SelectionOnPlayedProcessors) {
  constexpr std::uint32_t kSse3 = 1u << 0, kSsse3 = 1u << 9, kSse41 = 1u << 19, kMovbe = 1u << 22;
  const struct {
    const char* vendor;
    std::uint32_t ecx;
    std::int32_t result;
    std::int32_t level;
    std::int32_t flag;
  } kCases[] = {
      {"GenuineIntel", kSse3 | kSsse3 | kMovbe, 0, LevelSsse3, 1},
      {"GenuineIntel", kSse3 | kSsse3, 0, LevelSsse3, 0},
      {"GenuineIntel", kSse3 | kMovbe, 0, LevelSse3, 0},  // MOVBE alone falls through to SSE3
      {"GenuineIntel", 0, 0, LevelBaseline, 0},
      {"AuthenticAMD", kSse3 | kSsse3 | kSse41, CpuNotGenuineIntel, LevelSse4, 0},
  };
  for (const auto& c : kCases) {
    Play(c.vendor, c.ecx);
    EXPECT_EQ(InitDispatchLevelFromCpuid(), c.result) << c.vendor << " " << c.ecx;
    EXPECT_EQ(ProcessorLevel, c.level) << c.vendor << " " << c.ecx;
    EXPECT_EQ(ProcessorLevelFlag, c.flag) << c.vendor << " " << c.ecx;
  }
}

TEST_F(CpuLevels, SelectionByTypeCode) {
  const struct {
    std::int32_t code;
    std::int32_t level;
    std::int32_t flag;
    std::uint64_t disabled;  // features the enable mask turns off
  } kCases[] = {
      {0x20, LevelSse3, 0, 0},   {0x42, LevelSse3, 0, 0},  {0x21, LevelSsse3, 0, 0},
      {0x24, LevelSsse3, 1, 0},  {0x26, LevelSse4, 0, 0},  {0x46, LevelAvx, 0, 0},
      {0x23, LevelSse4, 0, CpuSse42 | CpuAes | CpuPclmulqdq},
      {0x25, LevelSse4, 0, CpuAes | CpuPclmulqdq},        {-1, LevelBaseline, 0, 0},
      {0x60, LevelBaseline, 0, 0},
  };
  Play("GenuineIntel", (1u << 20) | (1u << 25) | (1u << 1));  // SSE4.2, AES, PCLMULQDQ
  std::uint64_t mask = 0;
  ASSERT_EQ(ReadCpuFeatureMask(&mask), 1);
  for (const auto& c : kCases) {
    SetCpuFeatureEnableMask(~std::uint64_t{0});
    ASSERT_EQ(InitDispatchLevelForCpuType(c.code), 0) << c.code;
    EXPECT_EQ(ProcessorLevel, c.level) << c.code;
    EXPECT_EQ(ProcessorLevelFlag, c.flag) << c.code;
    for (const std::uint64_t bit : {CpuSse42, CpuAes, CpuPclmulqdq})
      EXPECT_EQ(HasCpuFeatures(bit), (c.disabled & bit) != 0 ? 0 : 1) << c.code << " " << bit;
  }
  // A code not in the table changes nothing.
  ASSERT_EQ(InitDispatchLevelForCpuType(0x24), 0);
  EXPECT_EQ(InitDispatchLevelForCpuType(1), CpuUnknownType);
  EXPECT_EQ(ProcessorLevel, LevelSsse3);
  EXPECT_EQ(ProcessorLevelFlag, 1);
}

TEST_F(CpuLevels, FeatureRequestsAndRecords) {
  EXPECT_EQ(GetCpuFeatures(nullptr, nullptr), FftErrNullPointer);
  std::uint64_t word = CpuRequestLeaf;
  CpuidRecord record{0, 0, 0, 0};  // asks for leaf 0, sub-leaf 0
  ASSERT_EQ(GetCpuFeatures(&word, &record), 0);
  std::uint64_t mask = 0;
  ReadCpuFeatureMask(&mask);
  EXPECT_EQ(word, mask);
  char vendor[13] = {};
  std::memcpy(vendor, &record.ebx, 4);
  std::memcpy(vendor + 4, &record.edx, 4);
  std::memcpy(vendor + 8, &record.ecx, 4);
  EXPECT_EQ(std::string(vendor), ReadCpuInfo().vendor);
  EXPECT_EQ(record.eax, GetCpuidMaxLeaf());

  // Any other request word gets leaf 1.
  word = 0;
  record = CpuidRecord{0, 0, 0, 0};
  ASSERT_EQ(GetCpuFeatures(&word, &record), 0);
  CpuidRecord leaf1{};
  ReadCpuid(&leaf1, 1, 0);
  EXPECT_EQ(record.ecx, leaf1.ecx);

  // The played processor's leaf 2 names descriptor 0x43.
  Play("GenuineIntel", 0);
  const CacheDescriptorEntry table[] = {{0x44, 1024}, {0x43, 512}, {0, 0}};
  EXPECT_EQ(FindCacheSizeByDescriptor(table), 512);
  const CacheDescriptorEntry none[] = {{0x44, 1024}, {0, 0}};
  EXPECT_EQ(FindCacheSizeByDescriptor(none), -1);
  EXPECT_EQ(GetCoresPerPackage(), 1);
}

TEST(CpuControlWords, PortableEncodingRoundTrips) {
  // Every combination of one exception mask, a rounding mode, a precision and the infinity bit.
  for (const std::uint32_t exception : {0x10u, 0x8u, 0x4u, 0x2u, 0x1u, 0x80000u, 0x8001Fu})
    for (const std::uint32_t rounding : {0x0u, 0x100u, 0x200u, 0x300u})
      for (const std::uint32_t precision : {0x0u, 0x10000u, 0x20000u})
        for (const std::uint32_t infinity : {0x0u, 0x40000u}) {
          const std::uint32_t p = exception | rounding | precision | infinity;
          EXPECT_EQ(X87ControlToPortable(X87ControlFromPortable(p)), p) << std::hex << p;
        }
  // The processor's default: every exception masked, nearest, 64-bit precision.
  EXPECT_EQ(X87ControlToPortable(0x037F), 0x8001Fu);
  EXPECT_EQ(X87StatusToPortable(0x0001 | 0x0020), 0x10u | 0x1u);

  const std::uint16_t saved = GetX87Control();
  const std::uint32_t now = ControlX87Portable(0x200, 0x300);  // round up
  EXPECT_EQ(now & 0x300u, 0x200u);
  EXPECT_EQ((GetX87Control() >> 10) & 3u, 2u);
  SetX87Control(saved);
  EXPECT_EQ(GetX87Control(), saved);

  const std::uint32_t savedSse = GetSseControl();
  EXPECT_EQ(SetSseRounding(0x4000) & 0x6000u, savedSse & 0x6000u);
  EXPECT_EQ(GetSseControl() & 0x6000u, 0x4000u);
  EXPECT_EQ(ResetSseControl() & 0x6000u, 0x4000u);
  EXPECT_EQ(GetSseControl(), 0x1F80u);
  SetSseControl(savedSse);

  EXPECT_EQ(IsNanDouble(std::nan("")), 1);
  EXPECT_EQ(IsNanDouble(HUGE_VAL), 0);
  EXPECT_EQ(IsFiniteDouble(HUGE_VAL), 0);
  EXPECT_EQ(IsFiniteDouble(-0.0), 1);
}

// The highest level /proc/cpuinfo offers (AVX counted: the engine opts in to it).
std::int32_t OfferedLevel() {
  const CpuInfo info = ReadCpuInfo();
  if (info.flags.count("avx") == 1) return LevelAvx;
  if (info.flags.count("sse4_1") == 1) return LevelSse4;
  if (info.flags.count("ssse3") == 1) return LevelSsse3;
  if (info.flags.count("pni") == 1) return LevelSse3;
  return LevelBaseline;
}

// Runs in a fresh process (the test program started again for this test only): the opt-in state
// before anything ran (10 when on), the first public calls from several threads at once (20 when one
// failed), then the level they chose.
[[noreturn]] void FirstCallsAndExitWithTheLevel(bool fixType) {
  std::int32_t code = IsCpuFeatureOptedIn(CpuAvxOptInCode) == 1 ? 10 : 0;
  if (fixType) InitDispatchLevelForCpuType(0x23);
  std::vector<std::thread> pool;
  std::vector<int> failed(6, 0);
  for (std::size_t t = 0; t < failed.size(); ++t)
    pool.emplace_back([&failed, t] {
      Fft2DSpec* spec = nullptr;
      const FftSize size{30 + std::int32_t(t), 7};
      if (Dft2DInitSpec(&spec, size, FftNormNone, 0) != FftOk || Dft2DFreeSpec(spec) != FftOk) failed[t] = 1;
    });
  for (std::thread& thread : pool) thread.join();
  for (int f : failed) code += f != 0 ? 20 : 0;
  std::exit(code + ProcessorLevel);
}

TEST(FftDispatch, FirstPublicCallChoosesTheLevel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::int32_t offered = OfferedLevel();
  struct Case {
    const char* cap;  // ORVELLA_FFT_LEVEL, null for unset
    bool fixType;     // InitDispatchLevelForCpuType(0x23) before the first call
    std::int32_t level;
  };
  const Case cases[] = {
      {nullptr, false, offered},
      {"0", false, LevelBaseline},
      {"1", false, std::min(offered, LevelSse3)},
      {"2", false, std::min(offered, LevelSsse3)},
      {"3", false, std::min(offered, LevelSse4)},
      {"4", false, offered},
      // Values other than one digit 0-4 are ignored.
      {"5", false, offered},
      {"", false, offered},
      {"2x", false, offered},
      {" 1", false, offered},
      {"-1", false, offered},
      // A level set by processor type stays, whatever the cap.
      {nullptr, true, LevelSse4},
      {"1", true, LevelSse4},
  };
  const char* saved = std::getenv("ORVELLA_FFT_LEVEL");
  const std::string savedValue = saved != nullptr ? saved : "";
  for (const Case& c : cases) {
    if (c.cap != nullptr)
      setenv("ORVELLA_FFT_LEVEL", c.cap, 1);
    else
      unsetenv("ORVELLA_FFT_LEVEL");
    EXPECT_EXIT(FirstCallsAndExitWithTheLevel(c.fixType), ::testing::ExitedWithCode(c.level), "")
        << (c.cap != nullptr ? c.cap : "unset") << " " << c.fixType;
  }
  if (saved != nullptr)
    setenv("ORVELLA_FFT_LEVEL", savedValue.c_str(), 1);
  else
    unsetenv("ORVELLA_FFT_LEVEL");
}

}  // namespace fftcputest
