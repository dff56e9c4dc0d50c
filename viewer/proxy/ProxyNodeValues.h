// Small node helpers of the proxy's calls: request values are the attribute "value" of a child.
#pragma once
#include <string>

#include "geometry/Vector3D.h"
#include "nodetree/Node.h"
#include "platform/text/NumberText.h"
#include "viewer/model/SlicePlane.h"

namespace proxynode {

// Sets the attribute "value" of the child at the path, creating the path when missing.
inline void SetValue(CNode& node, const std::string& strPath, const std::string& strText) {
  node.GetOrCreatePath(strPath).Attribute("value").AssignValue(strText);
}

// Appends a new child of that name whose attribute "value" is the text (names may repeat).
inline void AddValue(CNode& parent, const std::string& strName, const std::string& strText) {
  CNode child(strName);
  child.Attribute("value").AssignValue(strText);
  parent.AddChild(child);
}

// The attribute "value" of the child at the path; "" when missing.
inline std::string Value(const CNode& node, const std::string& strPath) {
  return node.GetCopyByPath(strPath).GetAttribute("value").GetValue();
}

// "x,y,z" with 15 decimals, as the library reads vectors.
template <class V>
std::string VectorText(const V& v) {
  return plat::FormatText("%.15f,%.15f,%.15f", v.x, v.y, v.z);
}

// A plane vector in the render records' type.
inline CVector3D<double> RecordVector(const C3DVectorD& v) { return CVector3D<double>(v.x, v.y, v.z); }

// The view and ray-casting fields that the volume-render and pick records share (the light
// attenuation, scaled differently by the two, is left to the caller).
template <class Record, class View, class CrossSection, class RavoImage>
void SetCastingFields(Record& p, const View& view, const CrossSection& crossSection, const RavoImage& ravoImage) {
  p.m_v3dPoi = RecordVector(view.v3ddPoi);
  p.m_v3dEye = RecordVector(view.v3ddEye);
  p.m_v3dUp = RecordVector(view.v3ddUp);
  p.m_uiImageResolution = view.uiImageResolution;
  p.m_iBinning = crossSection.iBinning;
  p.m_dCastingStep = ravoImage.dCastingStep;
  p.m_dCastingTerminationValue = ravoImage.dCastingTerminationValue;
  p.m_iProjectionMethod = ravoImage.iProjectionMethod;
  p.m_dZoom = view.dZoom;
  p.m_ddegFovAngle = ravoImage.dFOVAngleDegrees;
  p.m_bLightAttn = ravoImage.bUseLightAttenuation ? 1 : 0;
  p.m_bSpecular = ravoImage.bUseSpecularReflection ? 1 : 0;
  p.m_dBlendingWeight = ravoImage.dLightBlendingWeight;
}

}  // namespace proxynode
