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

}  // namespace proxynode
