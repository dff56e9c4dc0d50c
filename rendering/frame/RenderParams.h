// Parameter records of the render commands "RenderRavo", "PickPoint2", "RenderSlice2" and
// "RenderPanorama2": one flat record in the binary compact form, fields in a fixed order with no
// names or counts of their own (flags 1 byte, 32-bit flags and integers 4, doubles 8, vectors 24,
// texts a 32-bit length and the bytes, list counts 8).
//
//   CLoadFromString loader(rstrParam, 1);
//   CRenderSliceParams params;
//   if (!params.Load(loader)) { /* refuse the command */ }
//
// Load reads field by field, lists appended to. Every count and length is checked against the
// bytes that remain: a short or hostile record makes Load answer false without reading past the
// text or allocating beyond it (the record then holds what was read so far).
//
// Save is the caller's side (the viewer writes, the library reads): the same fields in the same
// order. A binary saver gives the bytes Load takes; a text saver writes each named field as
// "name,value" CR LF and every vector as 24 raw bytes, as the compact format does. Save writes a
// fixed text in place of an empty instance identifier (the text differs by record) and
// "RavoEMethodParamDummy" in place of empty metadata, so a record never carries an empty text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/CardinalSpline.h"
#include "geometry/GeometricObject.h"
#include "geometry/Implant/Implant.h"
#include "geometry/Solids.h"
#include "geometry/Tube.h"
#include "geometry/Vector3D.h"

class CLoader;
class CNode;
class CSaver;

using CVector3Dd = CVector3D<double>;

// The colour and the show flag of a drawn object's display list inside a record.
struct COverlaySwitch {
  static void Load(COpenGLDisplayList& displayList, CLoader& loader);
  // From an element's children: "uirgbaColor" (attribute "value", default "0Xffffffff", unsigned
  // in automatic base, so "0X" reads hexadecimal) and "bShow" (default "1", decimal, non-zero
  // shows).
  static void FromNode(COpenGLDisplayList& displayList, const CNode& node);
};

// A cutting plane: its normal, then a point of the plane.
struct CCuttingPlaneRecord {
  CVector3Dd v3dNormal;
  CVector3Dd v3dPoint;
};

// A clipping cylinder: radius, axis direction, a point of the axis.
struct CClippingCylinderRecord {
  double dRadius = 0;
  CVector3Dd v3dDirection;
  CVector3Dd v3dPoint;
};

// An implant of the scene: its identifier and its record (230 bytes without the identifier).
struct ImplantPlacementRecord {
  std::string strImplantId;
  CImplant implant;
};

class CRenderRavoParams {
 public:
  bool Load(CLoader& loader);
  void Save(CSaver& saver) const;

  std::string m_strMetaData;
  std::string m_strInstanceId;
  bool m_bIsAsync = false;
  std::int32_t m_iWidth = 0;
  std::int32_t m_iHeight = 0;
  CVector3Dd m_v3dPoi;  // the point the camera looks at
  CVector3Dd m_v3dEye;
  CVector3Dd m_v3dUp;
  std::uint32_t m_uiImageResolution = 0;
  std::int32_t m_iBinning = 0;
  double m_dCastingStep = 0;
  double m_dCastingTerminationValue = 0;
  std::uint32_t m_uiRenderingMethod = 0;
  std::int32_t m_iProjectionMethod = 0;
  double m_dZoom = 0;
  double m_ddegFovAngle = 0;
  std::int32_t m_bLightAttn = 0;
  double m_dLightAttn = 0;
  std::int32_t m_bSpecular = 0;
  double m_dBlendingWeight = 0;
  std::int32_t m_iWindowWidth = 0;
  std::int32_t m_iWindowCenter = 0;
  bool m_bIsNegative = false;
  std::int32_t m_iPlaneCount = 0;
  std::uint8_t m_ucBackgroundColorR = 0;
  std::uint8_t m_ucBackgroundColorG = 0;
  std::uint8_t m_ucBackgroundColorB = 0;
  std::int32_t m_iShowXYZPlanes = 0;
  double m_dAlpha = 0;
  CVector3Dd m_v3dXYZPlanesPoint;
  CVector3Dd m_v3dXYZPlanesXAxis;
  CVector3Dd m_v3dXYZPlanesYAxis;
  std::int32_t m_iShowOrientationIndicator = 0;
  std::uint32_t m_crOrientationIndicatorColor = 0;
  std::int32_t m_iCuttingPlaneIsCt = 0;
  std::uint32_t m_uiMarkFlags = 0;
  std::vector<CCuttingPlaneRecord> m_vecCuttingPlanes;
  std::vector<CClippingCylinderRecord> m_vecCylinders;
  std::vector<ImplantPlacementRecord> m_vecImplants;
  std::vector<CCuboid<double>> m_vecCuboids;
  std::vector<CTube2> m_vecTubes;
};

class CPickPointParams {
 public:
  bool Load(CLoader& loader);
  void Save(CSaver& saver) const;

  std::string m_strMetaData;
  double m_dcanonX = 0;  // window co-ordinates of the picked point, -1 to 1
  double m_dcanonY = 0;
  CVector3Dd m_v3dPoi;
  CVector3Dd m_v3dEye;
  CVector3Dd m_v3dUp;
  std::uint32_t m_uiImageResolution = 0;
  std::int32_t m_iBinning = 0;
  double m_dCastingStep = 0;
  double m_dCastingTerminationValue = 0;
  std::int32_t m_iProjectionMethod = 0;
  double m_dZoom = 0;
  double m_ddegFovAngle = 0;
  std::int32_t m_bLightAttn = 0;
  double m_dLightAttn = 0;
  std::int32_t m_bSpecular = 0;
  double m_dBlendingWeight = 0;
  std::string m_strInstanceId;
};

class CRenderSliceParams {
 public:
  bool Load(CLoader& loader);
  void Save(CSaver& saver) const;

  std::string m_strMetaData;
  bool m_bIsAsync = false;
  CVector3Dd m_v3dNormal;
  CVector3Dd m_v3dVertical;
  CVector3Dd m_v3dCenter;
  std::int32_t m_iWidth = 0;
  std::int32_t m_iHeight = 0;
  std::uint32_t m_uiBinning = 0;
  double m_dmmThickness = 0;
  double m_dImagingAreaWidth = 0;
  double m_dImagingAreaHeight = 0;
  std::int32_t m_iInterpolationType = 0;
  std::uint32_t m_uiAddSliceMarking = 0;
  std::string m_strUID;
  std::string m_strInstanceId;
};

class CRenderPanoramaParams {
 public:
  bool Load(CLoader& loader);
  void Save(CSaver& saver) const;

  std::string m_strMetaData;
  CVector3Dd m_v3dUp;
  double m_dmmImageHeight = 0;
  double m_dmmThickness = 0;
  std::int32_t m_ipixelImageWidth = 0;
  CCardinalSpline3D m_arch;  // control points of the dental arch
  std::string m_strInstanceId;
};
