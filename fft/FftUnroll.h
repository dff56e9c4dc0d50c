// Loops with compile-time indices for the straight-line kernels.
#pragma once
#include <type_traits>
#include <utility>

namespace fft {

template <class F, int... I>
inline void UnrollImpl(F&& f, std::integer_sequence<int, I...>) {
  (f(std::integral_constant<int, I>{}), ...);
}
// Calls f(std::integral_constant<int, i>) for i = 0..Count-1.
template <int Count, class F>
inline void Unroll(F&& f) {
  UnrollImpl(f, std::make_integer_sequence<int, Count>{});
}

}  // namespace fft
