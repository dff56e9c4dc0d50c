/*
 * Exercises the system queries: GUIDs, memory, processors, clock and system name. The parsers for
 * memory and processor speed take their text as an argument, so tables of fixed texts cover old
 * kernels and malformed lines. Queries of the running machine are held to relations that fit any
 * machine, or compared with what the kernel states.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "platform/system/SystemInfo.h"

using namespace plat;

namespace {

// Gives a std::set something it can order and compare.
std::string GuidBytes(const Guid& guid) {
  std::string bytes(sizeof guid, '\0');
  std::memcpy(bytes.data(), &guid, sizeof guid);
  return bytes;
}

// The kernel's "kB" means 1024 bytes, and the parsed figures are in bytes.
constexpr std::uint64_t kKiB = 1024;

}  // namespace

TEST(SystemInfo, GuidsDifferAndCarryVersionFour) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const Guid guid = NewGuid();
    EXPECT_EQ(guid.Data3 >> 12, 4) << i;          // version 4: random
    // The variant is the top two bits, which must be 10; the mask drops the six random bits below.
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80) << i;   // RFC 4122 variant
    seen.insert(GuidBytes(guid));
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(SystemInfo, MemInfoParsing) {
  const std::string recent =
      "MemTotal:       16318460 kB\n"
      "MemFree:          905204 kB\n"
      "MemAvailable:    8151872 kB\n"
      "Buffers:          310484 kB\n"
      "Cached:          7160092 kB\n"
      "SwapCached:         1024 kB\n"
      "SwapTotal:       2097148 kB\n"
      "SwapFree:        2000000 kB\n"
      "HugePages_Total:       0\n";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    std::uint64_t totalPhys, availPhys, totalPage, availPage;
    std::uint32_t load;
  };
  // The page file figures are memory plus swap, and the load is the used share in whole percent.
  // Without MemAvailable, 100 + 20 + 300 = 420 kB are available, with swap 420 + 40 = 460, and the
  // load is (1000 - 420) / 1000 = 58. The overflowing total fits 64 bits as kB but not once
  // multiplied by 1024, so it is refused.
  const Case cases[] = {
      {"recent kernel", recent, true, 16318460 * kKiB, 8151872 * kKiB, (16318460 + 2097148) * kKiB,
       (8151872 + 2000000) * kKiB, 50},
      // Before MemAvailable existed: free + buffers + cache.
      {"no MemAvailable",
       "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 300 kB\nSwapTotal: 50 kB\nSwapFree: 40 kB\n", true,
       1000 * kKiB, 420 * kKiB, 1050 * kKiB, 460 * kKiB, 58},
      {"no swap lines, CR LF", "MemTotal: 2048 kB\r\nMemAvailable: 2048 kB\r\n", true, 2048 * kKiB, 2048 * kKiB,
       2048 * kKiB, 2048 * kKiB, 0},
      {"no MemTotal", "MemFree: 100 kB\nMemAvailable: 100 kB\n", false, 0, 0, 0, 0, 0},
      {"neither available nor free", "MemTotal: 1000 kB\nBuffers: 20 kB\n", false, 0, 0, 0, 0, 0},
      {"MemTotal not a number", "MemTotal: 1,5 kB\nMemAvailable: 1 kB\n", false, 0, 0, 0, 0, 0},
      {"MemTotal without unit", "MemTotal: 1000\nMemAvailable: 1 kB\n", false, 0, 0, 0, 0, 0},
      {"MemTotal overflowing", "MemTotal: 18446744073709551615 kB\nMemAvailable: 1 kB\n", false, 0, 0, 0, 0, 0},
      {"empty", "", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStatus status;
    // An arbitrary mark that shows whether the parser touches this field.
    status.ullTotalVirtual = 77;
    ASSERT_EQ(ParseMemInfo(c.text, status), c.ok);
    EXPECT_EQ(status.ullTotalVirtual, 77u);  // left to the caller
    if (!c.ok) {
      EXPECT_EQ(status.ullTotalPhys, 0u);
      continue;
    }
    EXPECT_EQ(status.ullTotalPhys, c.totalPhys);
    EXPECT_EQ(status.ullAvailPhys, c.availPhys);
    EXPECT_EQ(status.ullTotalPageFile, c.totalPage);
    EXPECT_EQ(status.ullAvailPageFile, c.availPage);
    EXPECT_EQ(status.dwMemoryLoad, c.load);
  }
}

TEST(SystemInfo, MemoryStatusOfThisMachine) {
  MemoryStatus status;
  ASSERT_TRUE(GetMemoryStatus(status));
  EXPECT_GT(status.ullTotalPhys, 0u);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  // Swap is added to both the total and the available figure, so neither can fall below memory
  // alone.
  EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
  EXPECT_GE(status.ullAvailPageFile, status.ullAvailPhys);
  EXPECT_GT(status.ullTotalVirtual, 0u);
  EXPECT_LE(status.ullAvailVirtual, status.ullTotalVirtual);
  EXPECT_EQ(status.ullAvailExtendedVirtual, 0u);
}

TEST(SystemInfo, ProcessorCountAndClock) {
  EXPECT_GE(GetProcessorCount(), 1);
  // One tick is a nanosecond.
  EXPECT_EQ(PerformanceCounterFrequency(), 1000000000);
  const std::int64_t first = PerformanceCounter();
  // Two reads may fall on the same tick, so equal values are allowed.
  EXPECT_GE(PerformanceCounter(), first);
  // Zero stands for a speed that is not known, as in the parsing cases below.
  EXPECT_GE(GetProcessorMHz(), 0.0);
}

TEST(SystemInfo, ProcessorMHzParsing) {
  struct Case {
    const char* text;
    double mhz;
  };
  const Case cases[] = {
      {"processor\t: 0\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: 2400.125\ncache size\t: 8192 KB\n"
       "processor\t: 1\ncpu MHz\t\t: 3100.000\n",
       2400.125},  // the first processor's, read with '.' under any locale
      {"processor : 0\ncpu MHz : 800\n", 800.0},
      {"processor\t: 0\nBogoMIPS\t: 48.00\n", 0.0},  // no clock figure (some virtual machines)
      {"cpu MHz\t\t: unknown\n", 0.0},
      {"cpu MHz\t\t: 1,5\n", 0.0},
      {"", 0.0},
  };
  // Exact comparison works because these figures, 2400.125 included, have exact binary forms.
  // "1,5" must give 0, not the 1 before the comma.
  for (const Case& c : cases) EXPECT_EQ(ParseProcessorMHz(c.text), c.mhz) << c.text;
}

// The kernel's release as /proc states it, and the machine this test was compiled for.
TEST(SystemInfo, SystemNameIsTheKernelsReleaseAndTheBuildsMachine) {
  std::ifstream file("/proc/sys/kernel/osrelease");
  std::string release;
  // getline drops the newline that ends the kernel's text, so the name can be compared directly.
  ASSERT_TRUE(std::getline(file, release));
#if defined(__x86_64__)
  const std::string machine = "x86_64";
#elif defined(__aarch64__)
  const std::string machine = "aarch64";
#else
  const std::string machine = "unknown";
#endif
  SystemName name;
  ASSERT_TRUE(GetSystemName(name));
  EXPECT_EQ(name.release, release);
  EXPECT_EQ(name.machine, machine);
}
