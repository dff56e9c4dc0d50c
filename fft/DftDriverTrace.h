#pragma once
// What the mixed-radix drivers and the chirp-z path of levels 1 to 4 ran on the calling thread, for
// checking a plan's schedule. Off (null) unless a caller installs one; the drivers then only test the
// pointer.
#include <cstdint>
#include <vector>

namespace fft {

struct DftDriverTrace {
  std::int32_t firstPasses = 0;            // a generic first pass counts once, not per block
  std::int32_t twiddledPasses = 0;         // likewise
  std::int32_t genericFirstBlocks = 0;     // blocks handed to the generic first pass
  std::int32_t genericTwiddledBlocks = 0;  // blocks handed to the generic twiddled pass
  std::int32_t conversions = 0;            // split layout back to interleaved values
  std::int32_t chirpTransforms = 0;
  std::vector<std::int32_t> subTransforms;  // lengths of the depth-first sub-transforms, in order
};

extern constinit thread_local DftDriverTrace* dftDriverTrace;

// Appends to subTransforms; out of line, so that the level builds instantiate no library code.
void DftTraceSubTransform(DftDriverTrace* trace, std::int32_t length);

}  // namespace fft
