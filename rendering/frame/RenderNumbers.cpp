/*
 * Hands out consecutive numbers from two independent counters, each with its own mutex. The 32-bit
 * serials draw from the same counters, so taking one also advances the 64-bit sequence.
 */
#include "rendering/frame/RenderNumbers.h"

std::mutex g_mutexRavoRender;
std::mutex g_mutexSliceRender;

namespace {
std::int64_t g_llRavoRenderNumber = 0;
std::int64_t g_llSliceRenderNumber = 0;
}  // namespace

std::int64_t NextRenderNumber() {
  std::lock_guard<std::mutex> lock(g_mutexRavoRender);
  return g_llRavoRenderNumber++;
}

std::int64_t NextSliceRenderNumber() {
  std::lock_guard<std::mutex> lock(g_mutexSliceRender);
  return g_llSliceRenderNumber++;
}

// Keeps the low 32 bits: number 4294967296 gives serial 0 again.
std::uint32_t NextRenderSerial() { return static_cast<std::uint32_t>(NextSliceRenderNumber()); }

std::uint32_t NextRavoRenderSerial() { return static_cast<std::uint32_t>(NextRenderNumber()); }
