// The pseudo-random generator of the Microsoft C runtime (srand/rand), for results that depend on
// its sequence: a 32-bit linear congruential state, seed 1 by default, each draw 0..32767. One
// object per user; the C runtime's own generator (std::rand) is left alone. Not thread-safe: an
// object is used by one thread at a time.
#pragma once
#include <cstdint>

namespace plat {

class MsvcRand {
 public:
  static constexpr int kRandMax = 32767;

  explicit MsvcRand(std::uint32_t seed = 1) : m_state(seed) {}
  void srand(std::uint32_t seed) { m_state = seed; }
  // The next value, 0..kRandMax.
  int rand();

 private:
  std::uint32_t m_state;
};

}  // namespace plat
