// Node-tree and parameter-record forms of the curves and solids.
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "geometry/CardinalSpline.h"
#include "geometry/GeometricObject.h"
#include "geometry/Implant/Implant.h"
#include "geometry/Solids.h"
#include "geometry/SplineCurve.h"
#include "geometry/Tube.h"
#include "nodetree/Loader.h"
#include "nodetree/Node.h"
#include "platform/text/NumberText.h"

namespace {

// The text of a value element's attribute "value", or the default text when either is missing.
std::string ValueText(const CNode* element, const char* name, const char* defaultText) {
  // A null element, a missing child and a child without the attribute all end in the default. An
  // attribute that is present but empty is returned as it is, so the default does not replace it.
  const CNode* child = element ? element->FindChild(name) : nullptr;
  const CNameValue* value = child ? child->FindAttribute("value") : nullptr;
  return value ? value->GetValue() : std::string(defaultText);
}

// Stands in one shared empty node for a missing child, so lookups can be chained without null
// tests and every value below falls back to its default. The static lives until the program ends,
// which keeps the returned reference valid.
const CNode& ChildOrEmpty(const CNode& element, const char* name) {
  static const CNode empty;
  const CNode* child = element.FindChild(name);
  return child ? *child : empty;
}

// A child element with the attribute "value".
void AddValueChild(CNode& element, const char* name, const std::string& text) {
  CNode child(name);
  child.Attribute("value").AssignValue(text);
  element.AddChild(child);
}

// The three components, each in the format, joined by ",".
template <class V>
std::string FormattedVector(const char* format, const V& v) {
  // The casts let one floating format serve vectors of any component type. The comma must stay the
  // separator that ReadNodeVector passes to ParseVector3D.
  return plat::FormatDouble(format, static_cast<double>(v.x)) + "," + plat::FormatDouble(format, static_cast<double>(v.y)) +
         "," + plat::FormatDouble(format, static_cast<double>(v.z));
}

}  // namespace

// Takes x, y and z as one block of three raw doubles in memory layout, without a name or count.
// Callers with another component type convert afterwards, so the record layout does not depend on
// T.
CVector3D<double> ReadRawVector(CLoader& loader) {
  double xyz[3];
  loader.Read(sizeof xyz, xyz);
  return {xyz[0], xyz[1], xyz[2]};
}

// A temporary name-value pair does the conversion, so stored text and default text go through the
// same number parsing.
double ReadNodeDouble(const CNode& element, const char* name, const char* defaultText) {
  return CNameValue("value", ValueText(&element, name, defaultText), nullptr).GetDouble();
}

CVector3D<double> ReadNodeVector(const CNode& element, const char* name, const char* defaultText) {
  return ParseVector3D(",", ValueText(&element, name, defaultText));
}

// Base 0 lets the prefix choose the base: "0x" or "0X" is hexadecimal, a leading "0" octal,
// anything else decimal, so "010" gives 8. Null text and text without digits give 0.
std::uint32_t ParseUnsignedAutoBase(const char* text) {
  if (!text) return 0;
  // This pointer only looks past the white space for a sign. The conversion below starts again
  // from the full text and skips the same characters itself.
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  // strtoull accepts a minus sign and returns the negated value as a large unsigned number, so the
  // sign has to be noted separately.
  const bool negative = *p == '-';
  // strtoull sets errno on overflow but does not reset it on success; a value left by an earlier
  // call would look like an overflow here.
  errno = 0;
  const unsigned long long value = std::strtoull(text, nullptr, 0);
  // A 32-bit unsigned long: what does not fit saturates; a negated value wraps.
  if (errno == ERANGE) return 0xFFFFFFFFu;
  if (negative) {
    // Undoes the negation to test the size. "-2" has magnitude 2 and its low 32 bits give
    // 0xFFFFFFFE; "-4294967296" has a magnitude one above the limit and saturates.
    const unsigned long long magnitude = 0ULL - value;
    return magnitude > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
  }
  return value > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// ---------------------------------------------------------------------------------------------
// Curves

template <class T>
CNode CSplineCurve<T>::ToNode() const {
  // Writes each point with 15 decimals under the element and attribute names that FromNode looks
  // for. An empty curve gives an element without children.
  CNode element("CSplineCurve");
  for (const Point& p : m_vecPoints) {
    CNode point("Point");
    point.Attribute("value").AssignValue(CVector3D<double>(p).ToText(",", "%.15f"));
    element.AddChild(point);
  }
  return element;
}

// Replaces the current points. Children with other names are skipped, but a "Point" without a
// value still counts: its empty text goes to the parser and the result is appended.
template <class T>
void CSplineCurve<T>::FromNode(CNode& node) {
  Clear();
  for (const CNode& child : node.Children()) {
    if (child.GetName() != "Point") continue;
    const CNameValue* value = child.FindAttribute("value");
    Append(Point(ParseVector3D(",", value ? value->GetValue() : std::string())));
  }
}

template <class T>
std::string CSplineCurve<T>::ToXml() const {
  return ToNode().WriteXmlString();
}

// The text is parsed into a local node first, because FromNode takes a node it may modify and
// therefore cannot bind to a temporary.
template <class T>
void CSplineCurve<T>::FromXml(const std::string& text) {
  std::istringstream in(text);
  CNode node(in);
  FromNode(node);
}

// The record is a count followed by that many raw triples. A count of zero or below leaves the
// curve empty, since the old points are cleared first.
template <class T>
void CSplineCurve<T>::LoadRecord(CLoader& loader) {
  Clear();
  const std::int32_t count = loader.ReadNamedInt();
  for (std::int32_t i = 0; i < count; ++i) Append(Point(ReadRawVector(loader)));
}

// The base class's element becomes a child instead of being merged, so a reader must go down one
// level to reach the points, as FromNode and CTube2::FromNode do.
template <class T>
CNode CLineApproximation<T>::ToNode() const {
  CNode element("CLineApproximation");
  element.AddChild(CSplineCurve<T>::ToNode());
  return element;
}

template <class T>
void CLineApproximation<T>::FromNode(CNode& node) {
  CSplineCurve<T>::FromNode(node.GetOrCreatePath("CSplineCurve"));
}

// These member bodies are visible in this source file only, so each needs its own instantiation
// here. A member added above without one compiles, but its callers fail to link.
template CNode CSplineCurve<double>::ToNode() const;
template void CSplineCurve<double>::FromNode(CNode&);
template std::string CSplineCurve<double>::ToXml() const;
template void CSplineCurve<double>::FromXml(const std::string&);
template void CSplineCurve<double>::LoadRecord(CLoader&);
template CNode CLineApproximation<double>::ToNode() const;
template void CLineApproximation<double>::FromNode(CNode&);

void CCardinalSpline3D::LoadRecord(CLoader& loader) {
  const std::uint32_t count = static_cast<std::uint32_t>(loader.ReadNamedInt());
  for (std::uint32_t i = 0; i < count; ++i) m_vecv3ddControlPoints.push_back(ReadRawVector(loader));
}

// The sample, parameter and arc-length lists are emptied along with the control points, so no
// entry computed from the former points survives. A node without "ControlPoints" leaves all four
// empty.
void CCardinalSpline3D::ReadControlPoints(const CNode& node) {
  m_vecv3ddControlPoints.clear();
  m_vecv3ddSamples.clear();
  m_vecdSampleParams.clear();
  m_vecdArcLength.clear();
  for (const CNode& child : ChildOrEmpty(node, "ControlPoints").Children()) {
    if (child.GetName() != "Point") continue;
    const CNameValue* value = child.FindAttribute("value");
    m_vecv3ddControlPoints.push_back(ParseVector3D(",", value ? value->GetValue() : std::string()));
  }
}

// The parsed node must hold "ControlPoints" as a direct child. Returns the spline itself so that
// calls can be chained.
CCardinalSpline3D& CCardinalSpline3D::ReadFromNodeText(const std::string& text) {
  std::istringstream in(text);
  const CNode node(in);
  ReadControlPoints(node);
  return *this;
}

// ---------------------------------------------------------------------------------------------
// Placement and display list

void COpenGLDisplayList::LoadRecord(CLoader& loader) {
  // The colour travels as a signed integer and is cast back to the same 32 bits, so values with
  // the top bit set survive.
  m_uirgbaColor = static_cast<std::uint32_t>(loader.ReadNamedInt());
  m_bShow = loader.ReadBool();
}

// Missing entries mean a colour with all bits set and a visible object. Any non-zero integer
// counts as visible, not only the "1" that ToNode writes.
void COpenGLDisplayList::FromNode(const CNode& element) {
  SetColor(ParseUnsignedAutoBase(ValueText(&element, "uirgbaColor", "0Xffffffff").c_str()));
  SetVisible(StringToInt(ValueText(&element, "bShow", "1")) != 0);
}

CNode COpenGLDisplayList::ToNode() const {
  CNode element("COpenGLDisplayList");
  // The "0X" prefix is what makes the auto-base parser read the digits as hexadecimal. Without it
  // "10" would come back as decimal ten and "FF00" as 0.
  AddValueChild(element, "uirgbaColor", plat::FormatText("0X%X", m_uirgbaColor));
  AddValueChild(element, "bShow", m_bShow ? "1" : "0");
  return element;
}

template <class T>
CNode CGeometricObject<T>::WritePlacementNode() const {
  CNode element("CGeometricObject");
  AddValueChild(element, "v3dtfPosition", FormattedVector("%+.15f", v3dtfPosition));
  AddValueChild(element, "v3dtfMainDirection", FormattedVector("%+.15f", v3dtfMainDirection));
  AddValueChild(element, "v3dtfSubDirection", FormattedVector("%+.15f", v3dtfSubDirection));
  return element;
}

// The position is assigned directly, but both directions go together through SetDirections. A
// missing element gives the origin with main direction x and sub direction y.
template <class T>
void CGeometricObject<T>::ReadPlacementNode(const CNode& placement) {
  v3dtfPosition = Vector(ReadNodeVector(placement, "v3dtfPosition", "0,0,0"));
  SetDirections(Vector(ReadNodeVector(placement, "v3dtfMainDirection", "1,0,0")),
                Vector(ReadNodeVector(placement, "v3dtfSubDirection", "0,1,0")));
}

// Reads position, main and sub direction in that fixed order and stores the directions exactly as
// read, without SetDirections. CImplant::LoadRecord makes that call itself afterwards.
template <class T>
void CGeometricObject<T>::LoadPlacementRecord(CLoader& loader) {
  v3dtfPosition = Vector(ReadRawVector(loader));
  v3dtfMainDirection = Vector(ReadRawVector(loader));
  v3dtfSubDirection = Vector(ReadRawVector(loader));
}

template void CGeometricObject<double>::ReadPlacementNode(const CNode&);
template CNode CGeometricObject<double>::WritePlacementNode() const;
template void CGeometricObject<double>::LoadPlacementRecord(CLoader&);

// ---------------------------------------------------------------------------------------------
// Solids

template <class T>
void CCylinder<T>::FromNode(const CNode& element) {
  // Absent children still reset placement and display state to their defaults. SetShape takes the
  // three sizes together because the coarse radius depends on all of them: the defaults 0.5, -0.5
  // and 0.5 give sqrt(0.25 + 0.25), about 0.707.
  this->ReadPlacementNode(ChildOrEmpty(element, "CGeometricObject"));
  COpenGLDisplayList::FromNode(ChildOrEmpty(element, "COpenGLDisplayList"));
  SetShape(static_cast<T>(ReadNodeDouble(element, "tfMaxMainAxis", "0.5")),
           static_cast<T>(ReadNodeDouble(element, "tfMinMainAxis", "-0.5")),
           static_cast<T>(ReadNodeDouble(element, "tfRadius", "0.5")));
}

template <class T>
void CCuboid<T>::FromNode(const CNode& element) {
  this->ReadPlacementNode(ChildOrEmpty(element, "CGeometricObject"));
  COpenGLDisplayList::FromNode(ChildOrEmpty(element, "COpenGLDisplayList"));
  const Vector minCorner(ReadNodeVector(element, "v3dtfMinCorner", "-0.5,-0.5,-0.5"));
  const Vector maxCorner(ReadNodeVector(element, "v3dtfMaxCorner", "+0.5,+0.5,+0.5"));
  // The maximum corner comes first in this call, although the minimum is read first above.
  SetCorners(maxCorner, minCorner);
}

template <class T>
CNode CCuboid<T>::ToNode() const {
  CNode element("CCuboid");
  AddValueChild(element, "v3dtfMaxCorner", FormattedVector("%.15f", v3dtfMaxCorner));
  AddValueChild(element, "v3dtfMinCorner", FormattedVector("%.15f", v3dtfMinCorner));
  element.AddChild(this->WritePlacementNode());
  element.AddChild(COpenGLDisplayList::ToNode());
  return element;
}

template <class T>
std::string CCuboid<T>::ToXml() const {
  return ToNode().WriteXmlString();
}

template void CCylinder<double>::FromNode(const CNode&);
template void CCuboid<double>::FromNode(const CNode&);
template CNode CCuboid<double>::ToNode() const;
template std::string CCuboid<double>::ToXml() const;

// ---------------------------------------------------------------------------------------------
// Implant

void CImplant::LoadRecord(CLoader& loader) {
  // The record is positional, so the reads down to the handle's display list must keep this order;
  // moving one shifts every later value.
  v3dtfMainAxis = ReadRawVector(loader);
  v3dtfSubAxis = ReadRawVector(loader);
  iHandleMode = loader.ReadNamedInt();
  v3dtfPosition = ReadRawVector(loader);
  // Kept in locals because the directions are applied only after the whole record has been read.
  const Vector main = ReadRawVector(loader);
  const Vector sub = ReadRawVector(loader);
  COpenGLDisplayList::LoadRecord(loader);
  const double maxMainAxis = loader.ReadDouble();
  const double minMainAxis = loader.ReadDouble();
  const double radius = loader.ReadDouble();
  // The handle's stored placement has to be consumed to reach the display list behind it, even
  // though its directions and position are replaced below by the implant's.
  m_handle.LoadPlacementRecord(loader);
  m_handle.COpenGLDisplayList::LoadRecord(loader);
  m_handle.SetShape(maxMainAxis, minMainAxis, radius);
  // The implant's own directions are set first, since the next call passes the resulting members
  // on to the handle.
  SetDirections(main, sub);
  m_handle.SetDirections(v3dtfMainDirection, v3dtfSubDirection);
  m_handle.v3dtfPosition = v3dtfPosition;
}

void CImplant::FromNode(const CNode& element) {
  ReadPlacementNode(ChildOrEmpty(element, "CGeometricObject"));
  COpenGLDisplayList::FromNode(ChildOrEmpty(element, "COpenGLDisplayList"));
  SetDirections(v3dtfMainDirection, v3dtfSubDirection);
  m_handle.SetDirections(v3dtfMainDirection, v3dtfSubDirection);
  // The element is called "eHandleMode" while the member is iHandleMode; stored nodes depend on
  // the former spelling.
  iHandleMode = StringToInt(ValueText(&element, "eHandleMode", "0"));
  m_handle.FromNode(ChildOrEmpty(element, "CCylinder"));
  // Must follow the handle's FromNode, which sets the handle's position from its own node, or to
  // the origin when there is none.
  m_handle.v3dtfPosition = v3dtfPosition;
}

// ---------------------------------------------------------------------------------------------
// Tube

void CTube2::LoadRecord(CLoader& loader) {
  vecdRadius.clear();
  m_controlCurve.LoadRecord(loader);
  // The radii carry their own count after the control curve's points; a count of zero or below
  // leaves the list empty.
  const std::int32_t count = loader.ReadNamedInt();
  for (std::int32_t i = 0; i < count; ++i) vecdRadius.push_back(loader.ReadDouble());
  m_dwColorControlPoint = static_cast<std::uint32_t>(loader.ReadNamedInt());
  m_dwColorOther = static_cast<std::uint32_t>(loader.ReadNamedInt());
  m_tfAccuracy = loader.ReadDouble();
  m_tfTension = loader.ReadDouble();
}

void CTube2::FromNode(const CNode& element) {
  ClearAll();
  m_dwColorControlPoint = ParseUnsignedAutoBase(ValueText(&element, "dwColorControl", "").c_str());
  m_dwColorOther = ParseUnsignedAutoBase(ValueText(&element, "dwColorOther", "").c_str());
  m_tfAccuracy = ReadNodeDouble(element, "tfAccuracy", "1");
  m_tfTension = ReadNodeDouble(element, "tfTension", "0.5");
  // The i-th radius belongs to the i-th point of the node; a point the curve refused (a
  // repetition of its neighbour) takes its radius with it, so later radii keep their points.
  std::vector<std::ptrdiff_t> curveIndex;
  // Follows the nesting that CLineApproximation::ToNode writes. If either level is missing, the
  // loop sees no points.
  const CNode& curve = ChildOrEmpty(ChildOrEmpty(element, "CLineApproximation"), "CSplineCurve");
  for (const CNode& child : curve.Children()) {
    if (child.GetName() != "Point") continue;
    const CNameValue* value = child.FindAttribute("value");
    const bool accepted =
        AddControlPoint(ParseVector3D(",", value ? value->GetValue() : std::string()), 1.0);
    // An accepted point has just put its radius at the end of vecdRadius, so the last index is its
    // own; -1 marks a refused point. The 1.0 passed above stays in force for a point that has no
    // "dRadius" element.
    curveIndex.push_back(accepted ? static_cast<std::ptrdiff_t>(vecdRadius.size()) - 1 : -1);
  }
  std::size_t i = 0;
  for (const CNode& child : ChildOrEmpty(element, "vecdRadius").Children()) {
    if (child.GetName() != "dRadius") continue;
    // For node points A, A, B the indices are 0, -1, 1, so radii 2, 3, 4 leave vecdRadius as 2, 4.
    // Radii beyond the number of points are ignored.
    if (i < curveIndex.size() && curveIndex[i] >= 0) {
      const CNameValue* value = child.FindAttribute("value");
      vecdRadius[static_cast<std::size_t>(curveIndex[i])] =
          CNameValue("value", value ? value->GetValue() : std::string(), nullptr).GetDouble();
    }
    // Counts "dRadius" elements, including those whose point was refused; advancing only on a
    // stored radius would shift the later ones.
    ++i;
  }
}
