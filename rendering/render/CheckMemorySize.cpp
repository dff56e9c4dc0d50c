#include "rendering/render/CheckMemorySize.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/SmartLog.h"

std::uint64_t CCheckMemorySize::GetibyteMemorySize(std::uint64_t uiCheckSize, std::uint64_t reserve) {
  CSmartLog_ log(0, L"f23r| CCheckMemorySize::GetibyteMemorySize(uiCheckSize = %llX)",
                 static_cast<unsigned long long>(uiCheckSize));
  plat::MemoryStatus status;
  if (!ReadMemoryStatus(status)) status = plat::MemoryStatus();
  const std::uint64_t limit = std::min(status.ullAvailPhys, status.ullAvailPageFile);
  if (reserve >= limit) return 0;
  const std::uint64_t upper = std::min(uiCheckSize, limit - reserve);
  log.LogFormatLineW(
      L"dPg6| total physical = %lld(bytes), available physical =  %lld(bytes), available page file =  %lld(bytes).",
      static_cast<long long>(status.ullTotalPhys), static_cast<long long>(status.ullAvailPhys),
      static_cast<long long>(status.ullAvailPageFile));
  if (TryAllocate(upper)) return upper;
  std::uint64_t good = 0;
  std::uint64_t bad = upper;
  while (bad != good && bad - good != 1) {
    const std::uint64_t mid = good + (bad - good) / 2;
    if (TryAllocate(mid))
      good = mid;
    else
      bad = mid;
  }
  log.LogFormatLineW(L"AKhM| Available memory = %lld(bytes)", static_cast<long long>(good));
  return good;
}

bool CCheckMemorySize::TryAllocate(std::uint64_t size) {
  // Linux commits memory lazily: under the default overcommit heuristic a block far beyond what is
  // free is handed out as long as nothing touches it. The trial therefore tells little by itself;
  // the answer stays meaningful because GetibyteMemorySize bounds it by the available memory.
  void* block = std::malloc(static_cast<std::size_t>(size));
  if (!block) return false;
  // The block escapes here, so the compiler can neither drop the pair nor assume success.
  __asm__ __volatile__("" : : "r"(block) : "memory");
  std::free(block);
  return true;
}

bool CCheckMemorySize::ReadMemoryStatus(plat::MemoryStatus& status) { return plat::GetMemoryStatus(status); }
