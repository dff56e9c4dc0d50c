/*
 * Turns calls that carry an instance identifier into changes to one engine. Apart from InitEngine,
 * which makes the engine, and GetConstants, which needs none, each entry point finds its engine
 * through FindRavoEngine on every call and gives -1 when there is none. The setters then either
 * normalise their arguments and write them straight into the engine's public state (m_ravoparam,
 * m_overlay, m_iHighResolution) or pass them on to an engine method and return its result.
 * InitEngine has to succeed first, since it hands out the identifier that the other calls look up.
 */
#include "rendering/engine/EngineAccess.h"

#include <algorithm>
#include <cmath>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/frame/RavoEApp.h"

// Both a missing application object and an unknown identifier end as null, so callers need one
// test only. The pointer is borrowed from the application, which can delete the engine by its
// identifier; the functions here look it up afresh on each call and do not keep it.
CRavoEngine* FindRavoEngine(const std::string& strInstanceId) {
  const CRavoEApp* pApp = GetRavoEApp();
  return pApp ? pApp->FindEngine(strInstanceId) : nullptr;
}

// Works on a local identifier and copies it to the caller only at the end, so that every failing
// return leaves strInstanceId empty. The steps depend on each other: the engine must exist before
// it is initialised, and the head model is loaded before the engine gets its address.
std::int32_t InitEngine(std::string& strInstanceId) {
  CSmartLog_ log("RavoD", L"Ea01| ::InitEngine()");
  strInstanceId.clear();
  CRavoEApp* pApp = GetRavoEApp();
  const std::string strId = pApp ? pApp->NewEngine() : std::string();
  // With no application strId is empty and the lookup is skipped; an engine that could not be made
  // shows up here as a failed lookup. Both cases share the -1 below.
  CRavoEngine* pEngine = pApp ? pApp->FindEngine(strId) : nullptr;
  if (!pEngine) {
    log.PrintfToWide("Ea02| Failed to create CRavoEngine");
    return -1;
  }
  const std::uint32_t ulResult = pEngine->InitializeEngine();
  if (ulResult != 0) {
    log.PrintfToWide("Ea03| Failed InitializeEngine: ulResult = %d", static_cast<int>(ulResult));
    // The caller never learns the identifier: the engine goes at once.
    pApp->DeleteEngine(strId);
    // pEngine must not be used after the deletion above; the result was saved in ulResult
    // beforehand, so it can still be returned.
    return static_cast<std::int32_t>(ulResult);
  }
  // The model belongs to the application and serves all its engines, so it is loaded only while it
  // is empty. A load that leaves it empty does not fail this call, and the next InitEngine tries
  // again.
  if (pApp->m_humanHead.Empty()) {
    pApp->LoadRavoHumanHead(pApp->m_humanHead);
  } else {
    log.PrintfToWide("Ea04| HumanHead is already loaded.");
  }
  // The engine receives the address of the application's model, not one of its own, so later
  // engines point at the same object.
  pEngine->SetOrientationIndicator(&pApp->m_humanHead);
  strInstanceId = strId;
  log.PrintfToWide("Ea05| strEngineId = %s", strId.c_str());
  return 0;
}

// Reports the library's fixed limits, the same ones SetRavoImageResolution clamps to. No
// identifier is needed, so a caller can ask before any engine exists.
std::int32_t GetConstants(std::uint32_t& uiMaxCuttingPlanes, std::uint32_t& uiMaxResolution,
                          std::uint32_t& uiMinResolution) {
  CSmartLog_ log("RavoD", L"Ea06| ::GetConstants()");
  uiMaxCuttingPlanes = uiMaxCuttingPlane;
  uiMaxResolution = uiMaxRavoImageResolution;
  uiMinResolution = uiMinRavoImageResolution;
  return 0;
}

// uiTypes is a mask, so one call can set several targets: 6 sets the X and Y slices, 15 the volume
// render and all three slices. The volume render keeps centre and signed width as they are, while
// the slice renderers take the two ends of the window.
std::int32_t SetCrossSectionSlopeAndIntercept(const std::string& strInstanceId, std::uint32_t uiTypes,
                                              std::int32_t iCenter, std::int32_t iWidth, std::int32_t iNegative) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  // A negative width stands for the inverted window. Centre 1000 and width 2000 give half 1000 and
  // the ends 0 and 2000; with iNegative set, half is -1000 and the ends swap to 2000 and 0.
  const std::int32_t iSignedWidth = iNegative != 0 ? -iWidth : iWidth;
  if (uiTypes & kImageTypeRavo) {
    pEngine->m_ravoparam.sliceWL = iCenter;
    pEngine->m_ravoparam.sliceWW = iSignedWidth;
  }
  // Integer division drops the odd unit: widths 2000 and 2001 both give a half of 1000.
  const int iHalf = static_cast<std::int16_t>(iSignedWidth) / 2;
  const auto low = static_cast<std::int16_t>(iCenter - iHalf);
  const auto high = static_cast<std::int16_t>(iCenter + iHalf);
  // The engine keeps its renderers in the order Y, X, Z, panorama.
  if (uiTypes & kImageTypeSliceX) pEngine->m_aCrossSection[1].SetSlopeAndIntercept(low, high);
  if (uiTypes & kImageTypeSliceY) pEngine->m_aCrossSection[0].SetSlopeAndIntercept(low, high);
  if (uiTypes & kImageTypeSliceZ) pEngine->m_aCrossSection[2].SetSlopeAndIntercept(low, high);
  return 0;
}

std::int32_t SetSliceParameters(const std::string& strInstanceId, std::uint32_t uiImageType, std::uint32_t uiBinning,
                                double dmmThickness, double dImagingAreaWidth, double dImagingAreaHeight) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  return pEngine->SetSliceParameters(uiImageType, uiBinning, dmmThickness, dImagingAreaWidth, dImagingAreaHeight);
}

// The type is compared as a whole value here, not as a mask, so one call sets one image. The size
// is stored as given, without a range check.
std::int32_t SetImageSize(const std::string& strInstanceId, std::uint32_t uiType, std::int32_t iWidth,
                          std::int32_t iHeight) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  if (uiType == kImageTypeRavo) {
    pEngine->m_ravoparam.winSize = {iWidth, iHeight};
    return 0;
  }
  // Points at the width and height pair inside the engine, so the two writes below change the
  // engine directly. Null means the type is no slice image, and nothing has been stored by then.
  int* piSize = SliceImageSize(*pEngine, uiType);
  if (!piSize) return -1;
  piSize[0] = iWidth;
  piSize[1] = iHeight;
  return 0;
}

// The volume test needs type 1 exactly, while the slice test accepts any of its bits. Type 3
// therefore takes the slice branch although bit 1 is set, and type 16 falls through to the unknown
// type.
std::int32_t RenderImage_Sync(const std::string& strInstanceId, std::uint32_t uiType, unsigned char*& rpucImage,
                              std::int32_t& riWidth, std::int32_t& riHeight, std::int32_t& riBytePerPixel,
                              std::uint32_t& rulElapsedTime) {
  CSmartLog_ log("RavoD", L"Ea11| ::RenderImage_Sync(uiType = %d)", static_cast<int>(uiType));
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  if (uiType == kImageTypeRavo) {
    const auto ulResult = static_cast<std::int32_t>(
        pEngine->RenderRavo_Sync(rpucImage, riWidth, riHeight, riBytePerPixel, rulElapsedTime));
    log.PrintfToWide("Ea12| ulResult = %d", ulResult);
    return ulResult;
  }
  if (uiType & (kImageTypeSliceX | kImageTypeSliceY | kImageTypeSliceZ)) {
    // The engine's synchronous slice render takes its own plane and image size; the slices of
    // this call would need the engine's current attitude and stored settings instead.
    const std::int32_t ulResult = -1;
    log.PrintfToWide("Ea13| No synchronous slice image.");
    log.PrintfToWide("Ea12| ulResult = %d", ulResult);
    return ulResult;
  }
  log.PrintfToWide("Ea14| Unknown Type %d", static_cast<int>(uiType));
  return -1;
}

// The three settings are normalised separately, so an unusable value in one is replaced and the
// others still take effect; the call fails only for an unknown engine.
std::int32_t SetRavoImageResolution(const std::string& strInstanceId, std::uint32_t uiResolution,
                                    std::int32_t iBinning, double dCastingStep, double dTerminationValue) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  TeskRavoParam& param = pEngine->m_ravoparam;
  // Set on every call, even when the resolution works out the same as before.
  param.resolutionChanged = 1;
  // Each binning step halves the resolution, and a negative binning counts as 0. For example 1024
  // with binning 1 gives 512, and 1001 with binning 1 gives 500.5, which is cut to 500 if it lies
  // between the limits. Working in double keeps the fraction until after the comparisons with the
  // limits.
  const double dResolution = uiResolution * std::pow(2.0, -static_cast<double>(iBinning > 0 ? iBinning : 0));
  if (dResolution <= uiMinRavoImageResolution) {
    pEngine->m_iHighResolution = static_cast<int>(uiMinRavoImageResolution);
  } else if (dResolution >= uiMaxRavoImageResolution) {
    pEngine->m_iHighResolution = static_cast<int>(uiMaxRavoImageResolution);
  } else {
    pEngine->m_iHighResolution = static_cast<int>(dResolution);
  }
  // A step that is not positive is 1.0; a positive one is at least the smallest step a cast takes.
  param.castingStep = dCastingStep > 0 ? std::max(dCastingStep, kMinCastingStep) : 1.0;
  // Zero, negative and not-a-number values all fail the comparison and become 0.1.
  param.castingTerminationValue = dTerminationValue > 0 ? dTerminationValue : 0.1;
  return 0;
}

// Zoom has a lower bound of 1.0 and no upper one; the angle is held between 1 and 179 degrees. An
// angle of 0 becomes 1 and 200 becomes 179. The method is stored unchecked.
std::int32_t SetRavoProjection(const std::string& strInstanceId, std::int32_t iMethod, double dZoom,
                               double ddegFovAngle) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  TeskRavoParam& param = pEngine->m_ravoparam;
  param.ravoprojectionMethod = iMethod;
  // Written so that a value that is not a number gives the lower bound.
  param.zoom = dZoom > 1.0 ? dZoom : 1.0;
  const double dAngle = ddegFovAngle > 1.0 ? ddegFovAngle : 1.0;
  param.fovy = dAngle >= 179.0 ? 179.0 : dAngle;
  return 0;
}

// Any non-zero switch value is stored as 1, so the engine's fields hold just 0 or 1.
std::int32_t SetRavoLighting(const std::string& strInstanceId, std::int32_t iLightAttn, double dLightAttn,
                             std::int32_t iSpecular, double dBlendingWeight) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  TeskRavoParam& param = pEngine->m_ravoparam;
  param.ravolightAttn = iLightAttn != 0 ? 1 : 0;
  param.ravospecular = iSpecular != 0 ? 1 : 0;
  pEngine->m_rgbSetting.SetBlendingWeight(dBlendingWeight);
  const double dBinning = pEngine->m_iBinning;
  // The attenuation is scaled by the square of the engine's binning as it stands at this call:
  // binning 2 with 0.5 stores 2.0. A binning that changes later is not picked up until this
  // function runs again.
  param.lightAttn1 = dBinning * dLightAttn * dBinning;
  return 0;
}

// The two plane axes are stored normalised, so the caller may pass them at any non-zero length;
// the other values are stored as given.
std::int32_t SetRavoIndicators(const std::string& strInstanceId, const CVector3D<double>& v3ddPoint,
                               const CVector3D<double>& v3ddAxisX, const CVector3D<double>& v3ddAxisY,
                               double dPlaneAlpha, std::int32_t iShowXyzPlanes, std::int32_t iOrientationIndicator,
                               std::uint32_t crOrientationIndicatorColor) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  CRavoOverlaySettings& overlay = pEngine->m_overlay;
  overlay.v3ddPlaneCenter = v3ddPoint;
  overlay.v3ddPlaneAxisX = v3ddAxisX.Normalized();
  overlay.v3ddPlaneAxisY = v3ddAxisY.Normalized();
  overlay.dPlaneAlpha = dPlaneAlpha;
  overlay.iShowXyzPlanes = iShowXyzPlanes;
  overlay.iOrientationIndicator = iOrientationIndicator;
  overlay.crOrientationIndicatorColor = crOrientationIndicatorColor;
  return 0;
}

std::int32_t SetRavoBackgroundColor(const std::string& strInstanceId, unsigned char ucRed, unsigned char ucGreen,
                                    unsigned char ucBlue) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  TeskRavoParam& param = pEngine->m_ravoparam;
  // Maps the byte range 0 to 255 onto 0.0 to 1.0, so 255 gives exactly 1.0 and 51 gives 0.2.
  param.backGroundR = static_cast<float>(ucRed) / 255.0f;
  param.backGroundG = static_cast<float>(ucGreen) / 255.0f;
  param.backGroundB = static_cast<float>(ucBlue) / 255.0f;
  return 0;
}

std::int32_t SetShowMarkFlags(const std::string& strInstanceId, std::uint32_t uiMarkFlags) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  return pEngine ? pEngine->SetShowMarkFlags(uiMarkFlags) : -1;
}

std::int32_t SetRavoRenderingMethod(const std::string& strInstanceId, std::int32_t iMethod) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  // Method 0 is replaced by 6 while any mark flag is set; other methods are kept. The flags are
  // read at this call, so for method 0 the outcome depends on what they hold by then.
  if (iMethod == 0 && pEngine->m_uiMarkFlags != 0) iMethod = 6;
  pEngine->m_ravoparam.ravoctValInterpMethod = iMethod;
  return 0;
}

std::int32_t SetViewPoint(const std::string& strInstanceId, const CVector3D<double>& v3ddPoi,
                          const CVector3D<double>& v3ddEye, const CVector3D<double>& v3ddUp) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  return pEngine ? pEngine->SetViewPoint(v3ddPoi, v3ddEye, v3ddUp) : -1;
}

// The planes are handed on without being read here, so pdPlanes has to hold six doubles for each
// of the iCount planes.
std::int32_t SetRavoCuttingPlanes(const std::string& strInstanceId, std::int32_t iCount, const double* pdPlanes,
                                  std::int32_t iCuttingPlaneIsCt) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  return pEngine ? pEngine->SetCuttingPlanes(iCount, pdPlanes, iCuttingPlaneIsCt) : -1;
}

std::int32_t MakeCumulativeFrequencyTable(const std::string& strInstanceId, std::string& rstrJobName,
                                          const std::string& strEncodedMetaData) {
  CSmartLog_ log("RavoD", L"Ea07| ::MakeCumulativeFrequencyTable()");
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  // An unknown engine does not return early, so its -1 is logged like any other result.
  const std::int32_t ulResult = pEngine ? pEngine->MakeCumulativeFrequencyTable(rstrJobName, strEncodedMetaData) : -1;
  log.PrintfToWide("Ea08| ulResult = %d", ulResult);
  return ulResult;
}

std::int32_t AutomaticGrayscaleAdjust(const std::string& strInstanceId, float& rfWindowCenter, float& rfWindowWidth,
                                      std::int32_t iMethod, const float* pfRatios) {
  CSmartLog_ log("RavoD", L"Ea09| ::AutomaticGrayscaleAdjust()");
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  const std::int32_t iResult = pEngine->AutomaticGrayscaleAdjust(rfWindowCenter, rfWindowWidth, iMethod, pfRatios);
  log.PrintfToWide("Ea10| (rfWindowCenter, rfWindowWidth) = (%f, %f)", static_cast<double>(rfWindowCenter),
                   static_cast<double>(rfWindowWidth));
  return iResult;
}

// The three coordinates are both input and output. They seed the point, so a component the engine
// leaves alone comes back with the caller's own value, whatever the result code is.
std::int32_t PickPoint(const std::string& strInstanceId, double dcanonX, double dcanonY, double& rdX, double& rdY,
                       double& rdZ, std::int16_t& rsVoxelValue) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  if (!pEngine) return -1;
  CVector3D<double> point(rdX, rdY, rdZ);
  const std::int32_t iResult = pEngine->PickPoint(dcanonX, dcanonY, point, rsVoxelValue);
  rdX = point.x;
  rdY = point.y;
  rdZ = point.z;
  return iResult;
}

std::int32_t LoadImplant(const std::string& strInstanceId, const char* pcImplantId, std::uint64_t ullLength,
                         const unsigned char* pData, const std::string& rstrImplant) {
  CSmartLog_ log("RavoD", L"Ea11| ::LoadImplant()");
  // A std::string must not be built from a null pointer, so a null identifier becomes the empty
  // one before it is logged and passed on.
  const std::string strImplantId = pcImplantId ? pcImplantId : "";
  log.PrintfToWide("Ea12| ::LoadImplant(pcImplantId = %s, rstrImplant)", strImplantId.c_str());
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  return pEngine ? pEngine->LoadImplant(strImplantId, ullLength, pData, rstrImplant) : -1;
}

std::int32_t SetImplant(const std::string& strInstanceId, const std::string& strImplantId,
                        const std::string& strImplant) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  return pEngine ? pEngine->SetImplant(strImplantId, strImplant) : -1;
}

std::int32_t SetTube(const std::string& strInstanceId, std::uint32_t uiTubeNumber, const std::string& strTube) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  // The number becomes part of the name under which the engine knows the tube: 3 gives "Tube_3".
  // Using the same number again therefore addresses the same tube.
  return pEngine ? pEngine->SetTube(plat::FormatText("Tube_%d", static_cast<int>(uiTubeNumber)), strTube) : -1;
}

std::int32_t HideAllTubes(const std::string& strInstanceId) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  return pEngine ? pEngine->HideAllTubes() : -1;
}

std::int32_t SetCuboid(const std::string& strInstanceId, std::uint32_t uiCuboidId, const std::string& strCuboid) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  return pEngine ? pEngine->SetCuboid(uiCuboidId, strCuboid) : -1;
}

std::int32_t ClearCuboids(const std::string& strInstanceId) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  return pEngine ? pEngine->ClearCuboids() : -1;
}

// The arguments go to the engine unchanged. For an unknown engine riFrameCount and rstrJobName
// keep what the caller had in them, so the result must be checked before they are used.
std::int32_t CreateMovie(const std::string& strInstanceId, const std::wstring& wstrFilePath,
                         std::int32_t iFramesPerSecond, std::int32_t isecMovieLength, std::int32_t iFrameSize,
                         std::int32_t iMovieType, double ddegreeAngleStart, double ddegreeAngleEnd,
                         std::uint32_t uiDynamicCut, std::int32_t& riFrameCount, std::string& rstrJobName,
                         const std::string& strCallerData) {
  CRavoEngine* pEngine = FindRavoEngine(strInstanceId);
  return pEngine ? pEngine->CreateMovie(wstrFilePath, iFramesPerSecond, isecMovieLength, iFrameSize, iMovieType,
                                        ddegreeAngleStart, ddegreeAngleEnd, uiDynamicCut, riFrameCount, rstrJobName,
                                        strCallerData)
                 : -1;
}
