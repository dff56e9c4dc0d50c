// Two doubles: plane points (x, y in plane millimetres) and view scales (logical units per
// millimetre in x and y).
#pragma once

struct C2DVectorD {
  // Spelled out so that C2DVectorD(x, y) also compiles where parenthesised aggregate
  // initialisation is missing (clang 14).
  constexpr C2DVectorD() = default;
  constexpr C2DVectorD(double dx, double dy) : x(dx), y(dy) {}
  double x = 0;
  double y = 0;
  bool operator==(const C2DVectorD&) const = default;
};
