// Machine facts: new GUIDs, the memory status, the processor count and the performance counter.
// - NewGuid gives 16 random bytes (getrandom, else /dev/urandom) laid out as Windows' GUID, with the
//   version-4 and RFC 4122 variant bits set.
// - GetMemoryStatus fills the fields of Windows' MEMORYSTATUSEX from /proc/meminfo and the address
//   space limit; false when /proc/meminfo cannot be read or lacks MemTotal. ParseMemInfo is its
//   parser, taking the file's text; numbers are read without the process locale.
// - GetProcessorCount is the number of processors this process may run on (its affinity mask, else
//   the online processors), at least 1.
// - The performance counter is the steady clock in nanoseconds, so its frequency is 10^9 per second.
// - GetProcessorMHz is the "cpu MHz" figure of the first processor in /proc/cpuinfo (the clock at
//   the moment of reading, which frequency scaling changes), 0 when the file has none.
// Every function may be called from any thread.
#pragma once
#include <cstdint>
#include <string>

#include "platform/wintypes.h"

namespace plat {

struct Guid {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(Guid) == 16);

Guid NewGuid();

// The fields of MEMORYSTATUSEX, in bytes:
// - physical: MemTotal and MemAvailable;
// - page file (what may be committed): physical plus swap, MemTotal + SwapTotal and
//   MemAvailable + SwapFree;
// - virtual: the process's address space, RLIMIT_AS when set, else the 2^47 bytes of the x86-64
//   user half, and that minus the process's current virtual size;
// - ullAvailExtendedVirtual is always 0, as on Windows;
// - dwMemoryLoad: percentage of physical memory in use.
struct MemoryStatus {
  std::uint32_t dwMemoryLoad = 0;
  std::uint64_t ullTotalPhys = 0;
  std::uint64_t ullAvailPhys = 0;
  std::uint64_t ullTotalPageFile = 0;
  std::uint64_t ullAvailPageFile = 0;
  std::uint64_t ullTotalVirtual = 0;
  std::uint64_t ullAvailVirtual = 0;
  std::uint64_t ullAvailExtendedVirtual = 0;
};

bool GetMemoryStatus(MemoryStatus& status);

// Fills the physical, page-file and load fields from the text of /proc/meminfo ("Key:  value kB"
// lines); leaves the virtual fields untouched. Missing swap lines count as no swap. A kernel
// without MemAvailable (before 3.14) gets MemFree + Buffers + Cached as the available figure.
// False, with the fields untouched, when MemTotal or both MemAvailable and MemFree are missing or
// not numbers.
bool ParseMemInfo(const std::string& text, MemoryStatus& status);

int GetProcessorCount();

// QueryPerformanceCounter / QueryPerformanceFrequency.
std::int64_t PerformanceCounter();
constexpr std::int64_t PerformanceCounterFrequency() { return 1000000000; }

// For a program that draws frame after frame through Mesa's software rasteriser, which
// allocates its binned scene anew for every frame and frees it after: with glibc's default trim
// threshold the freed top of the heap goes back to the system each time and the next frame
// faults every page in again. Blocks up to 32 MiB (the largest the dynamic threshold would reach)
// then come from the heap, and up to 64 MiB of free heap stays mapped. Call once at start-up.
void KeepHeapAcrossFrames();

double GetProcessorMHz();
// The first "cpu MHz" value of a /proc/cpuinfo text; 0 when there is none.
double ParseProcessorMHz(const std::string& text);

// The kernel's name of itself (uname): its release ("6.1.0-18-amd64") and the machine's hardware
// name ("x86_64"). False, with the fields untouched, when the system does not answer.
struct SystemName {
  std::string release;
  std::string machine;
};
bool GetSystemName(SystemName& name);

// The operating-system version in the shape of Windows' OSVERSIONINFOW and OSVERSIONINFOEXW (wide
// text is wchar_t here). GetVersionExW fills the record whose size field names its type and
// reports a workstation of platform 2 (NT), version 6.1 build 7601, "Service Pack 1", so that
// callers that test for "XP or later" see a later system; FALSE with ERROR_INVALID_PARAMETER for
// a null record or a size field of neither type.
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  wchar_t szCSDVersion[128];
};

struct OSVERSIONINFOEXW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  wchar_t szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr DWORD VER_PLATFORM_WIN32_CE = 3;
constexpr WORD VER_SUITE_PERSONAL = 0x200;
constexpr BYTE VER_NT_WORKSTATION = 1;

BOOL GetVersionExW(OSVERSIONINFOW* info);
BOOL GetVersionExW(OSVERSIONINFOEXW* info);

}  // namespace plat
