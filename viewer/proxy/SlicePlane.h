// The slice plane of a render request: the geometry every slice, panorama and volume render is
// asked for, and the plane text "CrossSectionStructure" that travels with a request and comes back
// with its image, so the image finds its requester (szUID). Only what the rendering engine proxy
// needs of the object model's plane: the fields, their defaults and the element's text.
//   WriteXML: the element with version="1" and one child element per field, numbers in the C locale
//   (vectors as three "%.15f" joined by ",", other doubles "%g").
//   ReadXML: FALSE when the text does not parse or the version is below 1; TRUE without change when
//   there is no such element; missing children keep their fields; dDistanceFromEye is not taken;
//   a size of 1 x 1 pixel after reading becomes the imaged area rounded half away from zero.
#pragma once
#include <string>

#include "platform/wintypes.h"

struct C3DVectorD {
  double x = 0, y = 0, z = 0;
  bool operator==(const C3DVectorD&) const = default;
};

class C3DSlicePlane {
 public:
  C3DSlicePlane() = default;
  virtual ~C3DSlicePlane() = default;
  C3DSlicePlane(const C3DSlicePlane&) = default;
  C3DSlicePlane& operator=(const C3DSlicePlane&) = default;

  std::wstring WriteXML() const;
  BOOL ReadXML(const std::wstring& strText);

  C3DVectorD vectNormal{1, 0, 0};
  double dDistanceFromEye = 1.0;
  BOOL b2DMode = FALSE;
  BOOL bHighResolution = TRUE;
  BOOL bReverseVertical = FALSE;
  BOOL bReverseHorizontal = FALSE;
  C3DVectorD vectVertical{0, 1, 0};
  C3DVectorD vectCenter{0, 0, 0};  // voxels
  int iBinning = 0;
  double fLayerThickness = 1.0;    // mm
  int iWidthPx = 1;
  int iHeightPx = 1;
  double fWidthVx = 1.0;
  double fHeightVx = 1.0;
  std::wstring szUID;
  double fMMPerVoxel = 1.0;
  std::wstring szMetaData;
};
