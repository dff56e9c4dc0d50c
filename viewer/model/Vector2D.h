// Two doubles: plane points (x, y in plane millimetres) and view scales (logical units per
// millimetre in x and y).
#pragma once

struct C2DVectorD {
  double x = 0;
  double y = 0;
  bool operator==(const C2DVectorD&) const = default;
};
