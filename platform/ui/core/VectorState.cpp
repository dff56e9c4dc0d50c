/*
 * Clears the upper vector halves where the processor has AVX, and does nothing on other processors
 * or architectures.
 */
#include "platform/ui/core/VectorState.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {
__attribute__((target("avx"))) void ZeroUpper() { _mm256_zeroupper(); }
const bool g_bAvx = __builtin_cpu_supports("avx");
}  // namespace

void ClearUpperVectorState() {
  if (g_bAvx) ZeroUpper();
}
#else
void ClearUpperVectorState() {}
#endif
