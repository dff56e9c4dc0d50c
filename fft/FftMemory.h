// The engine's memory: one 32-byte-aligned allocator for every record, table and buffer, over a table
// of replaceable C runtime routines, and the baseline level's allocate, free and clear routines.
#pragma once
#include <cstddef>
#include <cstdint>

#include "fft/FftTypes.h"

namespace fft {

// Allocation routines the engine goes through; initialised to malloc, calloc, realloc and free.
// Only allocate and free are used.
struct FftMemoryTable {
  void* (*allocate)(std::size_t size);
  void* (*allocateZeroed)(std::size_t count, std::size_t size);
  void* (*resize)(void* block, std::size_t size);
  void (*free)(void* block);
};
extern FftMemoryTable EngineMemoryRoutines;

// A block whose address is a multiple of 32, with the raw allocation's address in the 8 bytes
// before it. Null for a size of 0 or less and when memory is exhausted.
void* FftAlignedMalloc(std::int32_t size);
// Frees a block of FftAlignedMalloc; null is ignored.
void FftAlignedFree(void* block);

// Baseline memory routines (each processor level has its own copies).
void* FftMallocBaseline(std::int32_t size);
void FftFreeBaseline(void* block);
// Clears length bytes: FftErrNullPointer for null data, FftErrSize for a length of 0 or less.
FftStatus FftZeroBaseline(void* data, std::int32_t length);

// Rounds an address up to the next multiple of 32 (an aligned address stays).
template <class T>
inline T* AlignUp32(T* p) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<T*>((a + 31) & ~static_cast<std::uintptr_t>(31));
}
template <class T>
inline T* AlignUp16(T* p) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<T*>((a + 15) & ~static_cast<std::uintptr_t>(15));
}

// The work buffer of one 1D transform: none when size is 0, else the caller's (aligned up to 32
// bytes) or one allocated here and freed when the object ends. Failed() tells that the allocation
// did not succeed.
class FftWorkBuffer {
 public:
  FftWorkBuffer(void* callerWork, std::int32_t size) {
    if (size <= 0) return;
    if (callerWork != nullptr) {
      m_data = AlignUp32(static_cast<char*>(callerWork));
    } else {
      m_allocated = FftMallocBaseline(size);
      m_data = m_allocated;
      m_failed = m_allocated == nullptr;
    }
  }
  ~FftWorkBuffer() { FftFreeBaseline(m_allocated); }
  FftWorkBuffer(const FftWorkBuffer&) = delete;
  FftWorkBuffer& operator=(const FftWorkBuffer&) = delete;

  bool Failed() const { return m_failed; }
  void* Data() const { return m_data; }

 private:
  void* m_data = nullptr;
  void* m_allocated = nullptr;
  bool m_failed = false;
};

}  // namespace fft
