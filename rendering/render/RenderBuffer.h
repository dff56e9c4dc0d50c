// One image buffer of the ray caster: 1024 x 1024 pixels of 4 bytes, allocated once by the engine
// and written by the ray caster. data is where images go; it is the owned allocation or null.
#pragma once
#include <memory>

struct RenderBuffer {
  static constexpr int kSide = 1024;
  static constexpr int kBytes = kSide * kSide * 4;

  RenderBuffer() = default;
  RenderBuffer(const RenderBuffer&) = delete;
  RenderBuffer& operator=(const RenderBuffer&) = delete;

  // Releases an earlier allocation, allocates kBytes (zeroed), sets width, height and size and
  // prints "allocBuffer is called". The size; 0 with data null when the memory cannot be had.
  int allocBuffer();
  // Releases the allocation; data and the allocation are null afterwards.
  void Free();

  unsigned char* data = nullptr;
  int width = kSide;
  int height = kSide;
  int size = kBytes;  // bytes
  std::unique_ptr<unsigned char[]> allocation;
};
