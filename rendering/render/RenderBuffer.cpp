/*
 * Allocates and releases the pixel memory, freeing first so that two buffers never coexist.
 */
#include "rendering/render/RenderBuffer.h"

#include <cstdio>
#include <new>

int RenderBuffer::allocBuffer() {
  Free();
  try {
    allocation = std::make_unique<unsigned char[]>(kBytes);
    data = allocation.get();
    size = kBytes;
  } catch (const std::bad_alloc&) {
    // Free already left data null, so only size needs resetting.
    size = 0;
  }
  width = kSide;
  height = kSide;
  std::printf("allocBuffer is called\n");
  return size;
}

void RenderBuffer::Free() {
  allocation.reset();
  data = nullptr;
}
