// What the volume render, the pick and the movie request share: the view of a slice plane (Poi =
// vectCenter, Eye = vectCenter + vectNormal x dDistanceFromEye, Up = vectVertical, image size
// (iWidthPx, iHeightPx) >> iBinning), the image resolution (2^iImageQuality; with
// bLowerResolution and a rendering method other than 0 or CUDA, 2^max(iImageQuality - 1, the
// library's smallest exponent)) and the zoom (the document's eye distance for the layout tab over
// the volume-rendering binning relative to the slice binning). Without a document: the default
// attitude and binnings of 1.
#pragma once
#include <string>
#include <vector>

#include "rendering/frame/RenderParams.h"
#include "viewer/proxy/RavoRenderInputs.h"

class CEngineDocument;

struct CRavoView {
  C3DVectorD v3ddPoi, v3ddEye, v3ddUp;
  int iWidth = 0, iHeight = 0;
  unsigned uiImageResolution = 0;
  double dZoom = 0;
};

CRavoView MakeRavoView(const C3DSlicePlane& crossSection, const CRavoImageData& ravoImage, const CEngineDocument* pDoc,
                       int iLayoutTab, int iMinResolutionExponent, bool bUseCuda, bool bLowerResolution);
// uiOrientationIndicatorPos while the document's interaction flag is set for a low-resolution
// request, else 0.
unsigned OrientationIndicator(const CRavoImageData& ravoImage, const CEngineDocument* pDoc,
                              const C3DSlicePlane& crossSection);
// The artefact-correction cut of the document's XYZ image data in volume voxels: a top plane
// (normal +z), a bottom plane (normal -z) and a side cylinder about the volume's axis, each when
// its distance is set (|d| >= single-precision 1e-6).
void AddArtifactCorrection(const CEngineDocument& doc, std::vector<CCuttingPlaneRecord>& planes,
                           std::vector<CClippingCylinderRecord>& cylinders);
// The document's visible scene objects into the record: every implant (identifier in the thread's
// ANSI code page, its solid), every partial-slice cube's cuboid unless the active layout tab is the
// airway layout (3), and every tube.
void AddSceneObjects(const CEngineDocument& doc, CRenderRavoParams& params);
