// CHounsfieldUnits: the density calibration of the loaded volume. A raw value converts to a density
// as raw × dSlope + dIntercept, widths and differences scale by the slope, and 16-bit image values
// stand for raw values v × 7999 / 65535 first. iReliability says how far the numbers hold (0 none,
// 1 set or shifted by the user, shown as "--"; 2 from the volume, shown as "HU"); density values
// are shown only while bEnabled is set and the reliability is above 0. A slope of 0 or one that is
// not finite counts as no calibration: the record then holds reliability 0 and slope 1, so the
// conversions back from densities never divide by zero. WriteXML / ReadXML give and take the
// "CHounsfieldUnits" element (version 1); numbers as text go through the C locale. Not locked.
#pragma once
#include <string>

#include "platform/wintypes.h"

class CHounsfieldUnits {
 public:
  explicit CHounsfieldUnits(double slope = 1.0, double intercept = 0.0);
  // Starts from reliability 0 and disabled, then reads the element text.
  explicit CHounsfieldUnits(const std::wstring& strXML);

  double ToHU(double raw) const { return raw * dSlope + dIntercept; }
  double FromHU(double density) const { return (density - dIntercept) / UsableSlope(); }
  double ToHUWidth(double rawWidth) const;
  double FromHUWidth(double densityWidth) const;
  double ScaleToHU(double rawDifference) const { return rawDifference * dSlope; }
  double ToHUFrom16Bit(int v) const { return v * 7999.0 / 65535.0 * dSlope + dIntercept; }
  double ScaleToHUFrom16Bit(double w) const { return w * 7999.0 / 65535.0 * dSlope; }
  std::wstring GetUnitText() const { return iReliability == 1 ? L"--" : iReliability == 2 ? L"HU" : L""; }

  // Moves the intercept by wanted - current and marks the calibration as the user's (reliability 1);
  // FALSE without change when the two differ by less than 0.000001.
  BOOL Recalibrate(double current, double wanted);
  // Slope 1, intercept 0, no pending reset; reliability and enabled flag stay.
  void ResetCalibration();
  // FALSE also drops the calibration (reliability 0, slope 1, intercept 0, no pending reset).
  void SetEnabled(BOOL bEnable);
  // 0 also drops the calibration; any reliability with an unusable slope counts as 0.
  void SetReliability(int iValue);

  std::wstring WriteXML() const;
  // Slope 1, intercept 0 and no pending reset first; then the children that are present, when the
  // text is an element of version above 0.
  void ReadXML(const std::wstring& strText);
  bool operator==(const std::wstring& strXML) const { return WriteXML() == strXML; }

  double dSlope = 1.0;
  double dIntercept = 0.0;
  int iReliability = 0;
  BOOL bEnabled = FALSE;
  BOOL bPendingResetRequest = FALSE;

 private:
  double UsableSlope() const;
  // An unusable slope: reliability 0, slope 1, intercept 0.
  void DropUnusableSlope();
};
