/*
 * Answers Windows-style questions about the machine from Linux sources: memory and clock speed
 * from /proc, processor count from the affinity mask, GUIDs from the kernel's random bytes, while
 * the Windows version is a fixed answer. Reading is kept apart from parsing: GetMemoryStatus and
 * GetProcessorMHz load a /proc text and hand it to ParseMemInfo and ParseProcessorMHz, which work
 * on any string and share one line splitter. No state is kept between calls, except that
 * KeepHeapAcrossFrames changes the allocator for the whole process.
 */
#include "platform/system/SystemInfo.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string_view>

#include "platform/error/WinError.h"
#include "platform/text/NumberText.h"

namespace plat {

namespace {

// Streams to the end instead of asking for the size first, since /proc files report a size of 0.
bool ReadWholeFile(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  text = buffer.str();
  return !in.bad();
}

// The count of bytes done carries over from source to source, so a short or interrupted read
// resumes where it stopped and a fallback fills only what is left.
void FillRandom(unsigned char* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::getrandom(bytes + done, size - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (done == size) return;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    while (done < size) {
      const ssize_t n = ::read(fd, bytes + done, size - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n == 0 || errno != EINTR) {
        // End of file would repeat for ever, so it ends the loop as an error does; only an
        // interrupted read is tried again.
        break;
      }
    }
    ::close(fd);
  }
  if (done == size) return;
  std::random_device device;  // last resort when neither source answers
  for (; done < size; ++done) bytes[done] = static_cast<unsigned char>(device());
}

// The result is a view into the caller's characters and must not outlive them.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The value of a meminfo line in bytes ("123456 kB"); false for anything else.
bool ParseKilobytes(std::string_view text, std::uint64_t& bytes) {
  text = Trim(text);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An overflowing number sets ec; text without leading digits leaves end at the start.
  if (ec != std::errc() || end == text.data()) return false;
  const std::string_view unit = Trim(text.substr(static_cast<std::size_t>(end - text.data())));
  // The bound is tested before multiplying, so the product cannot wrap: "16 kB" gives 16384, while
  // "16" without its unit is refused.
  if (unit != "kB" || value > std::numeric_limits<std::uint64_t>::max() / 1024) return false;
  bytes = value * 1024;
  return true;
}

// Calls visit(key, value) for every "key: value" line of a /proc text, both trimmed, until it
// answers true.
template <class Visit>
void ForEachProcLine(const std::string& text, Visit&& visit) {
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t lf = rest.find('\n');
    const std::string_view line = rest.substr(0, lf);
    // A last line without a newline leaves rest empty, which ends the loop.
    rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    const std::size_t colon = line.find(':');
    // The split is at the first colon, so a value may hold more of them; a line without one is
    // skipped.
    if (colon != std::string_view::npos && visit(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)))) return;
  }
}

}  // namespace

Guid NewGuid() {
  unsigned char bytes[sizeof(Guid)];
  FillRandom(bytes, sizeof bytes);
  Guid guid;
  std::memcpy(&guid, bytes, sizeof guid);
  // The top four bits become 4 and the rest stay random: 0xABCD turns into 0x4BCD.
  guid.Data3 = static_cast<std::uint16_t>((guid.Data3 & 0x0FFF) | 0x4000);  // version 4
  // The top two bits become binary 10: 0xFF turns into 0xBF.
  guid.Data4[0] = static_cast<std::uint8_t>((guid.Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return guid;
}

// Needs MemTotal and either MemAvailable or MemFree; without them it answers false and leaves
// status untouched. Missing swap lines count as 0.
bool ParseMemInfo(const std::string& text, MemoryStatus& status) {
  // The keys are views into text, which outlives the map.
  std::map<std::string_view, std::uint64_t> values;
  ForEachProcLine(text, [&values](std::string_view key, std::string_view value) {
    std::uint64_t bytes = 0;
    // Lines without a kB amount are left out, and emplace keeps the first of two equal keys.
    if (ParseKilobytes(value, bytes)) values.emplace(key, bytes);
    return false;
  });
  const auto get = [&values](std::string_view key, std::uint64_t& value) {
    const auto it = values.find(key);
    if (it == values.end()) return false;
    value = it->second;
    return true;
  };
  std::uint64_t total = 0, available = 0, swapTotal = 0, swapFree = 0;
  if (!get("MemTotal", total)) return false;
  if (!get("MemAvailable", available)) {
    std::uint64_t buffers = 0, cached = 0;
    if (!get("MemFree", available)) return false;
    get("Buffers", buffers);
    get("Cached", cached);
    // Without MemAvailable, free memory plus buffers and page cache stands in as an estimate, as
    // the kernel can reclaim much of those.
    available += buffers + cached;
  }
  get("SwapTotal", swapTotal);
  get("SwapFree", swapFree);
  status.ullTotalPhys = total;
  status.ullAvailPhys = available;
  status.ullTotalPageFile = total + swapTotal;
  status.ullAvailPageFile = available + swapFree;
  // The percentage is cut, not rounded: 3000 available of 16000 is 81.25 and gives 81. The first
  // case avoids a division by zero and the unsigned wrap of total - available.
  status.dwMemoryLoad =
      total == 0 || available >= total
          ? 0
          : static_cast<std::uint32_t>(static_cast<double>(total - available) * 100.0 / static_cast<double>(total));
  return true;
}

bool GetMemoryStatus(MemoryStatus& status) {
  std::string text;
  // Filled apart and copied out at the end, so a failure leaves the caller's record as it was.
  MemoryStatus read;
  if (!ReadWholeFile("/proc/meminfo", text) || !ParseMemInfo(text, read)) return false;
  // 128 TiB, the usual user address space of a 64-bit x86 process, unless RLIMIT_AS sets a limit.
  read.ullTotalVirtual = std::uint64_t{1} << 47;
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) read.ullTotalVirtual = limit.rlim_cur;
  read.ullAvailVirtual = read.ullTotalVirtual;
  // /proc/self/statm begins with the process's virtual size in pages.
  std::uint64_t pages = 0;
  if (ReadWholeFile("/proc/self/statm", text) &&
      std::from_chars(text.data(), text.data() + text.size(), pages).ec == std::errc()) {
    const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Clamped at 0, as the subtraction is unsigned. If statm cannot be read, the available figure
    // stays equal to the total.
    read.ullAvailVirtual = used < read.ullTotalVirtual ? read.ullTotalVirtual - used : 0;
  }
  read.ullAvailExtendedVirtual = 0;
  status = read;
  return true;
}

// Counts the processors the calling thread may run on, which can be fewer than are online. The
// online count is the fallback, and the answer is at least 1 even if sysconf fails with -1.
int GetProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  int count = 0;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) count = CPU_COUNT(&set);
  if (count < 1) count = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
  return count < 1 ? 1 : count;
}

// Ticks are nanoseconds of a clock that never goes back; only differences between two readings
// mean anything.
std::int64_t PerformanceCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The first "cpu MHz" line decides, even when its number is unusable; the answer is then 0, as it
// is when no such line exists.
double ParseProcessorMHz(const std::string& text) {
  double mhz = 0;
  ForEachProcLine(text, [&mhz](std::string_view key, std::string_view value) {
    if (key != "cpu MHz") return false;
    // ParseDouble needs a terminated string, which a view into the text is not.
    const std::string number(value);
    char* end = nullptr;
    const double parsed = ParseDouble(number.c_str(), &end);
    mhz = end != number.c_str() && *end == '\0' && std::isfinite(parsed) && parsed > 0 ? parsed : 0;
    return true;
  });
  return mhz;
}

void KeepHeapAcrossFrames() {
  // Requests below 32 MiB come from the heap rather than from their own mappings, and up to 64 MiB
  // free at its top is kept, so large blocks freed and taken again avoid repeated system calls and
  // page faults. Setting these also stops glibc from adjusting the thresholds itself.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

bool GetSystemName(SystemName& name) {
  utsname u{};
  if (::uname(&u) != 0) return false;
  name.release = u.release;
  name.machine = u.machine;
  return true;
}

double GetProcessorMHz() {
  std::string text;
  return ReadWholeFile("/proc/cpuinfo", text) ? ParseProcessorMHz(text) : 0;
}

namespace {

// Fills the fields both record types share; the caller has checked the size field.
template <class Info>
void FillVersionInfo(Info& info) {
  // Version 6.1 build 7601 is Windows 7 with Service Pack 1, reported whatever kernel is running.
  info.dwMajorVersion = 6;
  info.dwMinorVersion = 1;
  info.dwBuildNumber = 7601;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
  // Writes exactly 128 characters, zeros after the text, so the array must hold that many.
  std::wcsncpy(info.szCSDVersion, L"Service Pack 1", 128);
}

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  // The caller must set the size field before the call; a mismatch fails before anything is
  // written to the record.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FillVersionInfo(*info);
  return TRUE;
}

BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
  // The size of the shorter record is refused here too, since the fields set below exist only in
  // the extended one.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FillVersionInfo(*info);
  info->wServicePackMajor = 1;
  info->wServicePackMinor = 0;
  info->wSuiteMask = 0;
  info->wProductType = VER_NT_WORKSTATION;
  return TRUE;
}

}  // namespace plat
