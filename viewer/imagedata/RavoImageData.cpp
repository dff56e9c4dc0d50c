/*
 * Moves a record of rendering settings between memory, the registry and XML. Loading from the
 * registry first resets the record to its defaults and then limits several numbers to fixed
 * ranges, while reading XML changes the record in place. The XML also carries the surface
 * thicknesses, the artifact flags and the cut mode, which the registry does not. A new setting
 * needs matching entries in both methods of a pair, under the same name. iCastingChanged is in
 * neither format and lives only in memory.
 */
#include "viewer/imagedata/RavoImageData.h"

#include <algorithm>

#include "foundation/Registry/RegistryEx.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/ImageDataXml.h"

namespace {

// The casting step of the registry or of a viewing state: at least 0.0001 (a value that is not a
// number too).
double LimitedCastingStep(double dStep) { return dStep >= 0.0001 ? dStep : 0.0001; }

}  // namespace

// Assigning a fresh object resets the whole record, so iCastingChanged has to be carried across by
// hand. A caller that wants it cleared does so afterwards, as LoadRegistrySettings does.
void CRavoImageData::Initialize() {
  const int iCastingChangedKept = iCastingChanged;
  *this = CRavoImageData();
  iCastingChanged = iCastingChangedKept;
}

void CRavoImageData::LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) {
  // Values missing from the key therefore fall back to the class defaults, not to what the record
  // held before; a key that cannot be opened leaves just those defaults.
  Initialize();
  iCastingChanged = 0;
  const CRegistryEx key(hRoot, strSubKey);
  if (!key.IsOpen()) return;
  // The value goes through DWORD and back to the type of its member, so a stored 0xFFFFFFFF comes
  // back as -1 in an int. For the binning values the clamp then makes it 0, while 7 becomes 3.
  const auto dword = [&key](const wchar_t* name, auto current) {
    return static_cast<decltype(current)>(key.ReadDWord(name, static_cast<DWORD>(current)));
  };
  const auto flag = [&key](const wchar_t* name, BOOL current) {
    // Any stored number other than 0 counts as TRUE, so the member holds just TRUE or FALSE.
    return key.ReadDWord(name, current ? 1u : 0u) != 0 ? TRUE : FALSE;
  };
  dCastingStep = LimitedCastingStep(key.GetDouble(L"dCastingStep", dCastingStep));
  // The limits lie just inside 0 and 1: a stored 1.0 is loaded as 0.9999.
  dCastingTerminationValue = std::clamp(key.GetDouble(L"dCastingTerminationValue", dCastingTerminationValue), 0.0001, 0.9999);
  iBinningHigh = std::clamp(dword(L"iBinningHigh", iBinningHigh), 0, 3);
  iBinningLow = std::clamp(dword(L"iBinningLow", iBinningLow), 0, 3);
  uiRenderingMethod = dword(L"uiRenderingMethod", uiRenderingMethod);
  iProjectionMethod = dword(L"iProjectionMethod", iProjectionMethod);
  dFOVAngleDegrees = std::clamp(key.GetDouble(L"dFOVAngleDegrees", dFOVAngleDegrees), 1.0, 180.0);
  bUseSpecularReflection = flag(L"bUseSpecularReflection", bUseSpecularReflection);
  bUseGrayOnCuttingPlane = flag(L"bUseGrayOnCuttingPlane", bUseGrayOnCuttingPlane);
  const CViewerGlobals& g = ViewerGlobals();
  // The lower limit is applied last and wins if the two globals cross, a case that std::clamp does
  // not allow. With limits of 7 and 9, a quality of 12 becomes 9 and one of 3 becomes 7.
  iImageQuality = std::max(std::min(dword(L"iImageQuality", iImageQuality), g.iRavoMaxResolutionExponent),
                           g.iRavoMinResolutionExponent);
  dLightBlendingWeight = std::clamp(key.GetDouble(L"dLightBlendingWeight", dLightBlendingWeight), 0.0, 1.0);
  dLightAttenuation = std::clamp(key.GetDouble(L"dLightAttenuation", dLightAttenuation), 0.0, 1000.0);
  bUseLightAttenuation = flag(L"bUseLightAttenuation", bUseLightAttenuation);
  crBackground = dword(L"crBackground", crBackground);
  bShowOverlay = flag(L"bShowOverlay", bShowOverlay);
  dOverlayOpacity = std::clamp(key.GetDouble(L"dOverlayOpacity", dOverlayOpacity), 0.0, 1.0);
  crOrientationIndicator = dword(L"crOrientationIndicator", crOrientationIndicator);
  uiOrientationIndicatorPos = dword(L"uiOrientationIndicatorPos", uiOrientationIndicatorPos);
}

// Values are written as they stand; limits are applied on loading. The surface thicknesses,
// artifact flags and cut mode are not stored here, so a later load sets them to their defaults.
void CRavoImageData::StoreRegistrySettings(plat::HKEY hRoot, const std::wstring& strSubKey) const {
  CRegistryEx key(hRoot, strSubKey, 1);
  // Unsigned values such as the colours pass through int with their bits unchanged, and the load
  // casts them back.
  const auto dword = [&key](const wchar_t* name, auto value) { key.WriteInt(name, static_cast<int>(value)); };
  key.WriteDouble(L"dCastingStep", dCastingStep);
  key.WriteDouble(L"dCastingTerminationValue", dCastingTerminationValue);
  dword(L"iBinningHigh", iBinningHigh);
  dword(L"iBinningLow", iBinningLow);
  dword(L"uiRenderingMethod", uiRenderingMethod);
  dword(L"iProjectionMethod", iProjectionMethod);
  key.WriteDouble(L"dFOVAngleDegrees", dFOVAngleDegrees);
  dword(L"bUseSpecularReflection", bUseSpecularReflection);
  dword(L"bUseGrayOnCuttingPlane", bUseGrayOnCuttingPlane);
  dword(L"iImageQuality", iImageQuality);
  key.WriteDouble(L"dLightBlendingWeight", dLightBlendingWeight);
  key.WriteDouble(L"dLightAttenuation", dLightAttenuation);
  dword(L"bUseLightAttenuation", bUseLightAttenuation);
  dword(L"crBackground", crBackground);
  dword(L"bShowOverlay", bShowOverlay);
  key.WriteDouble(L"dOverlayOpacity", dOverlayOpacity);
  dword(L"uiOrientationIndicatorPos", uiOrientationIndicatorPos);
  dword(L"crOrientationIndicator", crOrientationIndicator);
}

// Some names differ from those in the registry: dCastingTerminationValue is dCastingTermination
// here, and uiRenderingMethod is enumRenderingMethod. ReadXML asks for the elements in this same
// order, so the two lists have to be kept in step.
std::wstring CRavoImageData::WriteXML(const std::wstring& strElement) const {
  imagedataxml::CElementWriter w(strElement);
  w.AddInt(L"iBinningHigh", iBinningHigh);
  w.AddInt(L"iBinningLow", iBinningLow);
  w.AddDouble(L"dCastingStep", dCastingStep);
  w.AddDouble(L"dCastingTermination", dCastingTerminationValue);
  w.AddInt(L"iProjectionMethod", iProjectionMethod);
  w.AddDouble(L"dFOVAngleDegrees", dFOVAngleDegrees);
  w.AddBool(L"bSpecularReflection", bUseSpecularReflection);
  w.AddBool(L"bGrayOnCuttingPlane", bUseGrayOnCuttingPlane);
  w.AddBool(L"bLightAttenuation", bUseLightAttenuation);
  w.AddDouble(L"dLightAttenuation", dLightAttenuation);
  w.AddDouble(L"dBlendingWeight", dLightBlendingWeight);
  w.AddInt(L"iSurfaceThicknessTop", iSurfaceThicknessTop);
  w.AddInt(L"iSurfaceThicknessBottom", iSurfaceThicknessBottom);
  w.AddInt(L"iSurfaceThicknessSide", iSurfaceThicknessSide);
  w.AddBool(L"bRemoveArtifactsTop", bRemoveArtifactsTop);
  w.AddBool(L"bRemoveArtifactsBottom", bRemoveArtifactsBottom);
  w.AddBool(L"bRemoveArtifactsSide", bRemoveArtifactsSide);
  w.AddInt(L"eCutMode", eCutMode);
  w.AddBool(L"bShowOverlay", bShowOverlay);
  w.AddDouble(L"dOverlayOpacity", dOverlayOpacity);
  w.AddInt(L"enumRenderingMethod", uiRenderingMethod);
  w.AddInt(L"iImageQuality", iImageQuality);
  w.AddInt(L"crBackground", crBackground);
  w.AddInt(L"enumOrientationIndicatorPosition", uiOrientationIndicatorPos);
  w.AddInt(L"crOrientationIndicator", crOrientationIndicator);
  return w.Text();
}

void CRavoImageData::ReadXML(const std::wstring& strText) {
  imagedataxml::CChildReader r(strText);
  const auto integer = [&r](const wchar_t* name) { return static_cast<int>(r.NextInt(name)); };
  const auto flag = [&r](const wchar_t* name) { return r.NextBool(name) ? TRUE : FALSE; };
  // From here to dOverlayOpacity each member takes what the reader returns, whether or not the
  // element was found.
  iBinningHigh = integer(L"iBinningHigh");
  iBinningLow = integer(L"iBinningLow");
  // The same lower limit as for the registry: a step of 0 becomes 0.0001.
  dCastingStep = LimitedCastingStep(r.NextDouble(L"dCastingStep"));
  dCastingTerminationValue = r.NextDouble(L"dCastingTermination");
  iProjectionMethod = integer(L"iProjectionMethod");
  dFOVAngleDegrees = r.NextDouble(L"dFOVAngleDegrees");
  bUseSpecularReflection = flag(L"bSpecularReflection");
  bUseGrayOnCuttingPlane = flag(L"bGrayOnCuttingPlane");
  bUseLightAttenuation = flag(L"bLightAttenuation");
  dLightAttenuation = r.NextDouble(L"dLightAttenuation");
  dLightBlendingWeight = r.NextDouble(L"dBlendingWeight");
  iSurfaceThicknessTop = integer(L"iSurfaceThicknessTop");
  iSurfaceThicknessBottom = integer(L"iSurfaceThicknessBottom");
  iSurfaceThicknessSide = integer(L"iSurfaceThicknessSide");
  bRemoveArtifactsTop = flag(L"bRemoveArtifactsTop");
  bRemoveArtifactsBottom = flag(L"bRemoveArtifactsBottom");
  bRemoveArtifactsSide = flag(L"bRemoveArtifactsSide");
  eCutMode = integer(L"eCutMode");
  bShowOverlay = flag(L"bShowOverlay");
  dOverlayOpacity = r.NextDouble(L"dOverlayOpacity");
  // The last five keep their values when missing.
  bool bFound = false;
  // The five reads share value and bFound, so each test must directly follow its own read.
  long long value = r.NextInt(L"enumRenderingMethod", &bFound);
  if (bFound) uiRenderingMethod = static_cast<unsigned>(value);
  value = r.NextInt(L"iImageQuality", &bFound);
  if (bFound) iImageQuality = static_cast<int>(value);
  value = r.NextInt(L"crBackground", &bFound);
  if (bFound) crBackground = static_cast<COLORREF>(value);
  value = r.NextInt(L"enumOrientationIndicatorPosition", &bFound);
  if (bFound) uiOrientationIndicatorPos = static_cast<unsigned>(value);
  value = r.NextInt(L"crOrientationIndicator", &bFound);
  if (bFound) crOrientationIndicator = static_cast<COLORREF>(value);
}
