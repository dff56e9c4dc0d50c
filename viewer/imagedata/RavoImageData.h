// CRavoImageData: the volume-rendering parameters of the 3D view, with their registry defaults
// (LoadRegistrySettings limits each value to its range: casting step at least 0.0001, termination
// 0.0001 .. 0.9999, binnings 0 .. 3, field-of-view angle 1 .. 180 degrees, image quality between the
// engine's smallest and largest exponent, blending weight and overlay opacity 0 .. 1, attenuation
// 0 .. 1000) and their viewing-state element. ReadXML limits the casting step as the registry does
// and nothing else; missing children read as 0 / FALSE, except the last five (rendering method to orientation-indicator colour), which keep
// their values. iCastingChanged is set by the settings when the step changes and cleared by the
// viewing-state reader; it is neither stored nor written. Colours are COLORREF 0x00BBGGRR; the
// light attenuation is kept unscaled. User-interface thread only.
#pragma once
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/wintypes.h"

class CRavoImageData {
 public:
  CRavoImageData() = default;
  virtual ~CRavoImageData() = default;
  CRavoImageData(const CRavoImageData&) = default;
  CRavoImageData& operator=(const CRavoImageData&) = default;

  // The defaults below; iCastingChanged stays.
  virtual void Initialize();
  virtual void StoreRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) const;
  virtual void ReadXML(const std::wstring& strText);
  // Initialize, then the limited values of the key; iCastingChanged ends 0.
  virtual void LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey);
  virtual std::wstring WriteXML(const std::wstring& strElement) const;
  void CopyFrom(const CRavoImageData& other) { *this = other; }

  double dCastingStep = 0.5;
  double dCastingTerminationValue = 0.1;
  int iBinningHigh = 0;
  int iBinningLow = 2;
  unsigned uiRenderingMethod = 0;
  int iProjectionMethod = 1;
  double dFOVAngleDegrees = 50.0;
  int iCastingChanged = 0;
  BOOL bUseSpecularReflection = TRUE;
  BOOL bUseGrayOnCuttingPlane = FALSE;
  int iImageQuality = 9;  // the image resolution is 2^iImageQuality
  double dLightBlendingWeight = 0.85;
  double dLightAttenuation = 7.0;  // sent x 0.000001 by the render, as it is by the pick
  BOOL bUseLightAttenuation = FALSE;
  int iSurfaceThicknessSide = 0;
  int iSurfaceThicknessBottom = 0;
  int iSurfaceThicknessTop = 0;
  BOOL bRemoveArtifactsSide = FALSE;
  BOOL bRemoveArtifactsBottom = FALSE;
  BOOL bRemoveArtifactsTop = FALSE;
  int eCutMode = 0;  // 2: a movie leaves out the last cutting plane
  COLORREF crBackground = 0;
  BOOL bShowOverlay = TRUE;
  double dOverlayOpacity = 0.25;
  unsigned uiOrientationIndicatorPos = 1;
  COLORREF crOrientationIndicator = 0x7F7F7F;
};
