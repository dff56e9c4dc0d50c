// CHounsfieldUnits: the density calibration of the loaded volume as the statistics read it: raw
// value × dSlope + dIntercept, the unit text by reliability (1 "--", 2 "HU", otherwise empty), and
// whether the calibration is in use.
#pragma once
#include <string>

#include "platform/wintypes.h"

class CHounsfieldUnits {
 public:
  double ToHU(double raw) const { return raw * dSlope + dIntercept; }
  double ScaleToHU(double rawDifference) const { return rawDifference * dSlope; }
  std::wstring GetUnitText() const { return iReliability == 1 ? L"--" : iReliability == 2 ? L"HU" : L""; }

  double dSlope = 1.0;
  double dIntercept = 0.0;
  int iReliability = 0;
  BOOL bEnabled = FALSE;
};
