/*
 * Supplies aligned blocks on top of a replaceable routine table, with each block remembering the
 * raw address that its release must hand back.
 */
#include "fft/FftMemory.h"

#include <cstdlib>
#include <cstring>

namespace fft {

// Release uses the entry present at that moment, so allocate and free must stay a matching pair
// while blocks are outstanding.
FftMemoryTable EngineMemoryRoutines = {std::malloc, std::calloc, std::realloc, std::free};

void* FftAlignedMalloc(std::int32_t size) {
  if (size <= 0) return nullptr;
  const std::size_t total = static_cast<std::size_t>(size) + 40;
  void* raw = EngineMemoryRoutines.allocate(total);
  if (raw == nullptr) return nullptr;
  const auto rawAddress = reinterpret_cast<std::uintptr_t>(raw);
  // Leaves 8 to 39 bytes before the block, within the 40 added: a raw address ending in 16 mod 32
  // gives a gap of 16.
  const std::uintptr_t block = (rawAddress + 39) & ~static_cast<std::uintptr_t>(31);
  std::memcpy(reinterpret_cast<void*>(block - 8), &raw, sizeof raw);
  return reinterpret_cast<void*>(block);
}

void FftAlignedFree(void* block) {
  if (block == nullptr) return;
  void* raw = nullptr;
  std::memcpy(&raw, static_cast<char*>(block) - 8, sizeof raw);
  EngineMemoryRoutines.free(raw);
}

void* FftMallocBaseline(std::int32_t size) {
  if (size <= 0) return nullptr;
  return FftAlignedMalloc(size);
}

void FftFreeBaseline(void* block) {
  FftAlignedFree(block);
}

FftStatus FftZeroBaseline(void* data, std::int32_t length) {
  if (data == nullptr) return FftErrNullPointer;
  if (length <= 0) return FftErrSize;
  std::memset(data, 0, static_cast<std::size_t>(length));
  return FftOk;
}

}  // namespace fft
