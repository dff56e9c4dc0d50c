// Memory probe: the largest block one allocation can currently obtain, found by trial allocation.
// GetibyteMemorySize(uiCheckSize, reserve) answers the largest size not above uiCheckSize nor above
// min(available physical memory, available page file) - reserve for which TryAllocate succeeds:
// uiCheckSize (or that limit) after one trial when it succeeds at once, else by bisection to the
// byte (about 32 trials for a 4 GiB bound); 0 without a trial when reserve is not below the
// limit or the memory status cannot be read. It logs on channel 0. Runs on the calling thread;
// other threads' allocations between the trials change the answer.
#pragma once
#include <cstdint>

#include "platform/system/SystemInfo.h"

class _CCheckMemorySize {
 public:
  virtual ~_CCheckMemorySize() = default;
  virtual std::uint64_t GetibyteMemorySize(std::uint64_t uiCheckSize, std::uint64_t reserve) = 0;
  // Allocates the bytes, frees them at once and answers whether the allocation succeeded.
  virtual bool TryAllocate(std::uint64_t size) = 0;
};

class CCheckMemorySize : public _CCheckMemorySize {
 public:
  std::uint64_t GetibyteMemorySize(std::uint64_t uiCheckSize, std::uint64_t reserve) override;
  // malloc and free.
  bool TryAllocate(std::uint64_t size) override;

 protected:
  // The memory status the limit comes from (plat::GetMemoryStatus).
  virtual bool ReadMemoryStatus(plat::MemoryStatus& status);
};
