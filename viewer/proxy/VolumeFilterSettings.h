// CVolumeFilterSettings: the filter kind, binning and median radius chosen for one of the loaded
// volumes (slices or volume rendering). The binning is kept within 1..6.
#pragma once
#include <algorithm>

class CVolumeFilterSettings {
 public:
  void SetBinning(int iValue) { iBinning = std::clamp(iValue, 1, 6); }

  int eFilter = 0;
  int iBinning = 1;
  int iMedian = 0;
};
