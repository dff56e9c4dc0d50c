// Engine access functions of the command handlers: each takes the engine's instance identifier
// first, looks the engine up in the application's engine map and writes part of its render state
// or forwards to an engine method. An identifier that names no engine gives -1 and nothing else
// happens. None takes a lock of its own.
#pragma once
#include <cstdint>
#include <string>

#include "geometry/Vector3D.h"

class CRavoEngine;

// The engine of the identifier in the running library; null when there is none.
CRavoEngine* FindRavoEngine(const std::string& strInstanceId);

// Makes, initialises and prepares an engine: 0 and its identifier; -1 when no engine could be
// made; otherwise the initialisation's code (16, 18), which also deletes the engine. The first
// success loads the library's human-head model.
std::int32_t InitEngine(std::string& strInstanceId);
std::int32_t GetConstants(std::uint32_t& uiMaxCuttingPlanes, std::uint32_t& uiMaxResolution,
                          std::uint32_t& uiMinResolution);

// The grey window of the volume render (bit 1) and of the slice renderers X, Y, Z (bits 2, 4, 8).
std::int32_t SetCrossSectionSlopeAndIntercept(const std::string& strInstanceId, std::uint32_t uiTypes,
                                              std::int32_t iCenter, std::int32_t iWidth, std::int32_t iNegative);
// Type 1 the volume image, 2, 4, 8 the slice images; -1 for any other type (nothing stored).
std::int32_t SetImageSize(const std::string& strInstanceId, std::uint32_t uiType, std::int32_t iWidth,
                          std::int32_t iHeight);
// Renders on the calling thread. Type 1: the volume image (CRavoEngine::RenderRavo_Sync), whose
// pixels stay the engine's and are overwritten by its next volume render. A type with one of the
// slice bits 2, 4, 8 is accepted but has no synchronous render here: -1 and nothing rendered. Any
// other type logs "Unknown Type %d" and gives -1. The outputs are written only by a render.
std::int32_t RenderImage_Sync(const std::string& strInstanceId, std::uint32_t uiType, unsigned char*& rpucImage,
                              std::int32_t& riWidth, std::int32_t& riHeight, std::int32_t& riBytePerPixel,
                              std::uint32_t& rulElapsedTime);
// Binning exponent, slab thickness and imaging area of slice image type 2, 4 or 8 (an area of 0
// takes the engine's default extents); other types change nothing.
std::int32_t SetSliceParameters(const std::string& strInstanceId, std::uint32_t uiImageType, std::uint32_t uiBinning,
                                double dmmThickness, double dImagingAreaWidth, double dImagingAreaHeight);
std::int32_t SetRavoImageResolution(const std::string& strInstanceId, std::uint32_t uiResolution,
                                    std::int32_t iBinning, double dCastingStep, double dTerminationValue);
std::int32_t SetRavoProjection(const std::string& strInstanceId, std::int32_t iMethod, double dZoom,
                               double ddegFovAngle);
std::int32_t SetRavoLighting(const std::string& strInstanceId, std::int32_t iLightAttn, double dLightAttn,
                             std::int32_t iSpecular, double dBlendingWeight);
std::int32_t SetRavoIndicators(const std::string& strInstanceId, const CVector3D<double>& v3ddPoint,
                               const CVector3D<double>& v3ddAxisX, const CVector3D<double>& v3ddAxisY,
                               double dPlaneAlpha, std::int32_t iShowXyzPlanes, std::int32_t iOrientationIndicator,
                               std::uint32_t crOrientationIndicatorColor);
std::int32_t SetRavoBackgroundColor(const std::string& strInstanceId, unsigned char ucRed, unsigned char ucGreen,
                                    unsigned char ucBlue);
std::int32_t SetShowMarkFlags(const std::string& strInstanceId, std::uint32_t uiMarkFlags);
std::int32_t SetRavoRenderingMethod(const std::string& strInstanceId, std::int32_t iMethod);
std::int32_t SetViewPoint(const std::string& strInstanceId, const CVector3D<double>& v3ddPoi,
                          const CVector3D<double>& v3ddEye, const CVector3D<double>& v3ddUp);
// Six doubles a plane (normal, then a point), or none.
std::int32_t SetRavoCuttingPlanes(const std::string& strInstanceId, std::int32_t iCount, const double* pdPlanes,
                                  std::int32_t iCuttingPlaneIsCt);
// Queues the engine's cumulative histogram job; its name into rstrJobName.
std::int32_t MakeCumulativeFrequencyTable(const std::string& strInstanceId, std::string& rstrJobName,
                                          const std::string& strEncodedMetaData);
// The engine's automatic grey window: method 3 and 4 with their ratio pair (or none).
std::int32_t AutomaticGrayscaleAdjust(const std::string& strInstanceId, float& rfWindowCenter, float& rfWindowWidth,
                                      std::int32_t iMethod, const float* pfRatios);
// CRavoEngine::PickPoint; the picked point copied into the three outputs after a pick. -1 (outputs
// untouched) for an unknown engine or one without a volume.
std::int32_t PickPoint(const std::string& strInstanceId, double dcanonX, double dcanonY, double& rdX, double& rdY,
                       double& rdZ, std::int16_t& rsVoxelValue);

// Scene objects (each the engine method of the same name).
// CRavoEngine::LoadImplant with ullLength bytes of binary STL at pData (null when none).
std::int32_t LoadImplant(const std::string& strInstanceId, const char* pcImplantId, std::uint64_t ullLength,
                         const unsigned char* pData, const std::string& rstrImplant);
// The empty identifier hides every implant.
std::int32_t SetImplant(const std::string& strInstanceId, const std::string& strImplantId,
                        const std::string& strImplant);
// The tube "Tube_<number>" from its element text.
std::int32_t SetTube(const std::string& strInstanceId, std::uint32_t uiTubeNumber, const std::string& strTube);
std::int32_t HideAllTubes(const std::string& strInstanceId);
std::int32_t SetCuboid(const std::string& strInstanceId, std::uint32_t uiCuboidId, const std::string& strCuboid);
// The cuboid count set to 0. 0.
std::int32_t ClearCuboids(const std::string& strInstanceId);
// Queues the engine's movie job (CRavoEngine::CreateMovie): its name into rstrJobName and
// frames per second x length into riFrameCount.
std::int32_t CreateMovie(const std::string& strInstanceId, const std::wstring& wstrFilePath,
                         std::int32_t iFramesPerSecond, std::int32_t isecMovieLength, std::int32_t iFrameSize,
                         std::int32_t iMovieType, double ddegreeAngleStart, double ddegreeAngleEnd,
                         std::uint32_t uiDynamicCut, std::int32_t& riFrameCount, std::string& rstrJobName,
                         const std::string& strCallerData);
