// The application settings that the XYZ tab reads (zoom and sculpt steps, sculpt diameter and key
// binding, cursor style, VOI drag sensitivity, slice binnings and steps, the contrast-click
// threshold). One process-wide record with the settings' defaults; the program copies its loaded
// settings into it, tests set what they need. User-interface thread only.
#pragma once
#include <functional>
#include <string>

#include "platform/wintypes.h"

struct CXYZSettings {
  int ivxRavoZoom = 10;                // percent per wheel notch
  double dmmSculptRadius = 0.5;        // sculpt-diameter step per notch is twice this
  double fRavoCarverDiameterMM = 10.0;
  int eCursorViewStyle = 2;
  int iSculptKeyBind = 0;
  double dVOISensitivity = 0.1;
  int iBinningHigh = 0;  // slice binning of full and low requests
  int iBinningLow = 0;
  int ivxSliceDepthX = 1, ivxSliceDepthY = 1, ivxSliceDepthZ = 1;
  DWORD dwDrawCursorID = 0, dwMeasureCursorID = 0;
  int iChangeContrastThreshold = 12;  // pixels before a right drag stops counting as a click
  // The hand-overs of the XYZ images: DICOM bit depths and colour, the DICOM folder name format
  // and the extended range multiplier of the DICOM series.
  int iBitDepthForDICOM = 8, iBitDepthForRavoDICOM = 8;
  BOOL bColorDICOM = FALSE, bColorRavoDICOM = FALSE;
  std::wstring strDICOMFolderFormat = L"{PATIENT.ID}_%Y%m%d%H%M%S";
  double dDicomRangeMultiplier = 1.0;
};

CXYZSettings& XYZSettings();
// The program's loader of the record from its settings. LoadXYZSettings runs it once, the first
// time it is called after the loader was set (the view's initial update); later calls keep the
// record, so values changed while the program runs (the sculpt diameter) survive a volume load.
// Null (the default) keeps the record.
void SetXYZSettingsLoader(std::function<void(CXYZSettings&)> loader);
void LoadXYZSettings();
