/*
 * Copies, compares, turns and stores an orientation. The right axis depends on fore and up, and
 * ComputeBoundingBox projects onto all three, so they must be current before it is called. GetXML
 * and IsEqual put vectors through the same text helper, so a change of format alters storage and
 * comparison together. ReadXML leaves the right axis alone unless the text carries one; after the
 * core-only form the caller refreshes it with UpdateRight.
 */
#include "viewer/model/Attitude.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/model/ObjectCollection.h"
#include "viewer/model/VectorText.h"

namespace {

template <class T>
std::wstring AttitudeVectorText(const CVector3D<T>& v) {
  return FormatVectorText(C3DVectorD(v), L",", L"%.15f");
}

template <class T>
CVector3D<T> AttitudeParseVector(const std::wstring& text) {
  return CVector3D<T>(ParseVectorText(text, L","));
}

// The length test comes first because the loop reads four characters without a bound of its own.
// Case is ignored: "true" passes, "1" does not.
bool AttitudeIsTrueText(const std::wstring& text) {
  static const wchar_t kTrue[] = L"TRUE";
  if (text.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (std::towupper(static_cast<wint_t>(text[i])) != static_cast<wint_t>(kTrue[i])) return false;
  return true;
}

// Child lookups of one level: Next searches after the last child found, First from the level's
// start; a child not found leaves the position where it was.
class AttitudeChildReader {
 public:
  // Takes its level from the document's parent position, so it has to be built after IntoElement.
  explicit AttitudeChildReader(CXmlDocument& doc) : m_doc(doc), m_parent(doc.GetParentPos()) {}

  bool Next(const wchar_t* name, std::wstring& text) {
    const int current = m_doc.GetCurrentPos();
    if (m_doc.FindElement(name)) {
      text = m_doc.GetNodeText(m_doc.GetCurrentPos());
      return true;
    }
    m_doc.SetPosition(m_parent, current, 0);
    return false;
  }
  // Rewinds before searching, so elements looked up through here may stand in any order.
  bool First(const wchar_t* name, std::wstring& text) {
    m_doc.SetPosition(m_parent, 0, 0);
    return Next(name, text);
  }

 private:
  CXmlDocument& m_doc;
  int m_parent;
};

}  // namespace

// Copy construction and assignment both end here: a field added to the class is missing from
// copies until it is listed.
template <class T>
void CAttitudeT<T>::Assign(const CAttitudeT& other) {
  if (this == &other) return;
  v3dup = other.v3dup;
  v3dright = other.v3dright;
  v3dfore = other.v3dfore;
  v3dpoi = other.v3dpoi;
  v3dcuboid = other.v3dcuboid;
  v3dvolumeDimensions = other.v3dvolumeDimensions;
  v3dvolumeCenter = other.v3dvolumeCenter;
  fDistanceToEye = other.fDistanceToEye;
  bZFlipped = other.bZFlipped;
  bXFlipped = other.bXFlipped;
  dMinCuboidSize = other.dMinCuboidSize;
  dMaxCuboidSize = other.dMaxCuboidSize;
}

template <class T>
void CAttitudeT<T>::SetDefault() {
  v3dup = {0, 0, 1};
  v3dfore = {0, 1, 0};
  v3dpoi = {1, 1, 1};
  v3dcuboid = {};
  v3dvolumeDimensions = {};
  v3dvolumeCenter = {};
  fDistanceToEye = 30;
  // Comes last because it reads the two axes just set: (0, 1, 0) x (0, 0, 1) gives right = (1, 0,
  // 0).
  UpdateRight();
}

// Fore and up need not be unit vectors, but they must not be parallel, since the length divides.
// Fore (0, 2, 0) with up (0, 0, 1) gives the cross product (2, 0, 0), so right is (1, 0, 0) and 2
// is returned.
template <class T>
T CAttitudeT<T>::UpdateRight() {
  const Vector cross = v3dfore.Cross(v3dup);
  const T length = cross.Length();
  v3dright = cross / length;
  return length;
}

template <class T>
void CAttitudeT<T>::RotateAboutVolumeZ(T angle) {
  const Vector axis(0, 0, 1);
  // The quaternion turns about the origin, so the centre is taken off and put back. With centre
  // (5, 5, 0), point (6, 5, 2) and a quarter turn, the offset (1, 0, 2) becomes (0, 1, 2) and the
  // point (5, 6, 2).
  Vector point = v3dpoi - v3dvolumeCenter;
  RotateVectorByQuaternion(point, angle, axis);
  v3dpoi = point + v3dvolumeCenter;
  RotateVectorByQuaternion(v3dfore, angle, axis);
  RotateVectorByQuaternion(v3dup, angle, axis);
  // Normalising after each turn keeps rounding errors from building up in the axis lengths over
  // many small rotations.
  v3dfore = v3dfore.Normalized();
  v3dup = v3dup.Normalized();
  v3dright = v3dup.Cross(v3dfore).Normalized();
}

// Projects both rims of the cylinder onto the axes and keeps the lowest and highest value for
// each. The volume centre plays no part, as only differences count. With the default axes, x = 100
// and z = 60, the extents are 100, 60 and 100, so the cube's edge is 100. The 32 steps make one
// full turn.
template <class T>
void CAttitudeT<T>::ComputeBoundingBox() {
  const double dRadius = static_cast<double>(v3dvolumeDimensions.x) / 2;
  const double dHeight = static_cast<double>(v3dvolumeDimensions.z);
  double lo[3] = {99999999, 99999999, 99999999};
  double hi[3] = {-99999999, -99999999, -99999999};
  constexpr double kStep = 0.19634954084936207;  // pi / 16
  for (int k = 0; k < 32; ++k) {
    const double theta = k * kStep;
    for (double z : {0.0, dHeight}) {
      const C3DVectorD rim(dRadius * std::cos(theta), dRadius * std::sin(theta), z);
      const double along[3] = {rim.Dot(C3DVectorD(v3dright)), rim.Dot(C3DVectorD(v3dup)), rim.Dot(C3DVectorD(v3dfore))};
      for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = std::min(lo[axis], along[axis]);
        hi[axis] = std::max(hi[axis], along[axis]);
      }
    }
  }
  const double edge = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  v3dcuboid = Vector(static_cast<T>(edge), static_cast<T>(edge), static_cast<T>(edge));
}

// Vectors match when they would be written alike, so components that differ only beyond the 15th
// decimal usually count as equal. The zoom bounds are not compared.
template <class T>
bool CAttitudeT<T>::IsEqual(const CAttitudeT& a, const CAttitudeT& b) {
  for (auto member : {&CAttitudeT::v3dup, &CAttitudeT::v3dright, &CAttitudeT::v3dfore, &CAttitudeT::v3dpoi,
                      &CAttitudeT::v3dcuboid, &CAttitudeT::v3dvolumeDimensions, &CAttitudeT::v3dvolumeCenter})
    if (AttitudeVectorText(a.*member) != AttitudeVectorText(b.*member)) return false;
  constexpr double kTolerance = static_cast<double>(1e-6f);
  // Written as a negated "less than" so that a NaN distance counts as different; a plain "greater
  // or equal" test would let it through.
  if (!(std::fabs(static_cast<double>(a.fDistanceToEye - b.fDistanceToEye)) < kTolerance)) return false;
  if (!(std::fabs(static_cast<double>(a.fVoxelRatio - b.fVoxelRatio)) < kTolerance)) return false;
  return a.bZFlipped == b.bZFlipped && a.bXFlipped == b.bXFlipped;
}

template <class T>
std::wstring CAttitudeT<T>::GetXML(bool bCoreOnly) const {
  CXmlDocument doc;
  doc.AddElement(L"CAttitude");
  doc.SetAttribute(doc.GetCurrentPos(), L"uid", uid.c_str());
  auto add = [&doc](const wchar_t* name, const std::wstring& value) {
    doc.AddElement(name, value.c_str(), XML_ADD_AS_CHILD);
  };
  // Point of interest, fore and up must keep this order, because ReadXML looks for them one after
  // the other.
  add(L"v3dpoi", AttitudeVectorText(v3dpoi));
  add(L"v3dfore", AttitudeVectorText(v3dfore));
  add(L"v3dup", AttitudeVectorText(v3dup));
  if (bCoreOnly) {
    add(L"v3dcuboidCoreOnly", AttitudeVectorText(v3dcuboid));
  } else {
    add(L"v3dright", AttitudeVectorText(v3dright));
    add(L"v3dcuboid", AttitudeVectorText(v3dcuboid));
    add(L"v3dvolumeDimensions", AttitudeVectorText(v3dvolumeDimensions));
    add(L"v3dvolumeCenter", AttitudeVectorText(v3dvolumeCenter));
    // "%g" keeps six significant digits: 30.1234567 is stored as 30.1235.
    add(L"fVoxelRatio", plat::FormatText(L"%g", static_cast<double>(fVoxelRatio)));
    add(L"fDistanceToEye", plat::FormatText(L"%g", static_cast<double>(fDistanceToEye)));
  }
  add(L"bZFlipped", bZFlipped ? L"TRUE" : L"FALSE");
  add(L"bXFlipped", bXFlipped ? L"TRUE" : L"FALSE");
  return doc.GetText();
}

template <class T>
void CAttitudeT<T>::ReadXML(const std::wstring& strText, T scale) {
  // The same text comes back for every state comparison: the parsed copy is reused.
  const std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(strText);
  CXmlDocument& doc = *pDoc;
  if (!doc.IsValidDocument()) return;
  doc.SetPosition(0, 0, 0);
  std::wstring text;
  if (doc.FindElement(L"CAttitude")) {
    const std::wstring strUid = doc.GetAttribute(doc.GetCurrentPos(), L"uid");
    // A missing or empty uid leaves the object's own identity in place.
    if (!strUid.empty()) uid = strUid;
    doc.IntoElement();
    AttitudeChildReader child(doc);
    // Taken in sequence; a missing one reads as empty text, a zero vector.
    v3dpoi = child.Next(L"v3dpoi", text) ? AttitudeParseVector<T>(text) : Vector();
    // The search goes on from the last element found. If the text has fore before the point of
    // interest, fore is missed and becomes zero, while an up axis further on is still found.
    v3dfore = child.Next(L"v3dfore", text) ? AttitudeParseVector<T>(text) : Vector();
    v3dup = child.Next(L"v3dup", text) ? AttitudeParseVector<T>(text) : Vector();
    // From here on a missing element leaves the member as it was, unlike the three vectors above.
    if (child.First(L"v3dright", text)) v3dright = AttitudeParseVector<T>(text);
    if (child.First(L"v3dcuboid", text)) v3dcuboid = AttitudeParseVector<T>(text);
    if (child.First(L"v3dvolumeDimensions", text)) v3dvolumeDimensions = AttitudeParseVector<T>(text);
    if (child.First(L"v3dvolumeCenter", text)) v3dvolumeCenter = AttitudeParseVector<T>(text);
    child.First(L"fVoxelRatio", text);  // looked up, its value not taken
    if (child.First(L"fDistanceToEye", text)) fDistanceToEye = static_cast<T>(plat::ParseDouble(text));
    if (child.First(L"bZFlipped", text)) bZFlipped = AttitudeIsTrueText(text);
    if (child.First(L"bXFlipped", text)) bXFlipped = AttitudeIsTrueText(text);
    // Read after v3dcuboid, so it wins if both are present. The scale must not be 0; with 0.5, a
    // stored 100 becomes 200.
    if (child.First(L"v3dcuboidCoreOnly", text)) v3dcuboid = AttitudeParseVector<T>(text) / scale;
    return;
  }
  // Reached only when there is no CAttitude element. The older form sets three vectors; uid, right
  // axis, cuboid and flags stay.
  doc.SetPosition(0, 0, 0);
  if (doc.FindElement(L"ATTITUDE")) {
    doc.IntoElement();
    AttitudeChildReader child(doc);
    v3dpoi = child.Next(L"POI", text) ? AttitudeParseVector<T>(text) : Vector();
    v3dfore = child.Next(L"FORE", text) ? AttitudeParseVector<T>(text) : Vector();
    v3dup = child.Next(L"UP", text) ? AttitudeParseVector<T>(text) : Vector();
  }
}

// The member templates are defined in this source file, so another element type needs its own
// instantiation here to link.
template class CAttitudeT<double>;
