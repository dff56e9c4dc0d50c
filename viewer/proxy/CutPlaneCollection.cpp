/*
 * Keeps the list of cut planes and converts it to and from XML. Planes stay in voxels in memory;
 * WriteXML multiplies by Scale and ReadXML divides by it, so a round trip needs the same owner
 * voxel size on both sides. The edits made through AddCutPlane, SetLast and RemoveLast are
 * reported to the owner if one is set.
 */
#include "viewer/proxy/CutPlaneCollection.h"

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "viewer/model/ObjectCollection.h"

// Default-constructing any collection sets this back to 0 for every list, after which AddCutPlane
// and ReadXML take no planes until it is raised again.
unsigned g_nMaxCutPlanes = 0;

namespace {

std::wstring VectorText(const C3DVectorD& v) {
  return plat::FormatText(L"%.15f,%.15f,%.15f", v.x, v.y, v.z);
}

// Three numbers separated by ","; missing ones read 0, further ones are ignored.
C3DVectorD ParseVector(const std::wstring& text) {
  double values[3] = {0, 0, 0};
  std::size_t start = 0;
  // A trailing comma leaves start equal to the size, where substr still yields an empty string;
  // "1,2" stops after the second number and gives (1, 2, 0).
  for (int i = 0; i < 3 && start <= text.size(); ++i) {
    const std::size_t comma = text.find(L',', start);
    values[i] = plat::ParseDouble(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  return {values[0], values[1], values[2]};
}

}  // namespace

double CCutPlaneCollection::Scale() const { return m_pOwner ? m_pOwner->GetCutPlaneVoxelSize() : 1.0; }

void CCutPlaneCollection::AddCutPlane(const CCutPlane& plane) {
  // At the limit the plane is dropped silently: no modified flag, no view update.
  if (m_planes.size() >= g_nMaxCutPlanes) return;
  m_planes.push_back(plane);
  if (m_pOwner) {
    m_pOwner->SetModifiedFlag(TRUE);
    m_pOwner->UpdateAllViews(nullptr, kUpdateHint, nullptr);
  }
}

void CCutPlaneCollection::SetLast(const CCutPlane& plane) {
  if (m_planes.empty()) return;
  m_planes.back() = plane;
  if (m_pOwner) m_pOwner->SetModifiedFlag(TRUE);
}

void CCutPlaneCollection::RemoveLast() {
  if (m_planes.empty()) return;
  // Runs on each removal, not just the one that empties the list, and while the plane is still in
  // it.
  if (m_pOwner) m_pOwner->ResetCutMode();
  m_planes.pop_back();
  if (m_planes.empty()) m_planes.shrink_to_fit();
  if (m_pOwner) {
    m_pOwner->SetModifiedFlag(TRUE);
    m_pOwner->UpdateAllViews(nullptr, kUpdateHint, nullptr);
  }
}

std::wstring CCutPlaneCollection::WriteXML() const {
  if (m_planes.empty()) return {};
  const double scale = Scale();
  CXmlDocument doc;
  doc.AddElement(L"CUT_PLANES_SERIES");
  doc.IntoElement();
  for (const CCutPlane& plane : m_planes) {
    doc.AddElement(L"CUT_PLANE");
    doc.IntoElement();
    // The normal is scaled like the position. One factor for all three axes keeps its direction,
    // and ReadXML divides it out: at 0.25 mm, 40 voxels are written as 10 and read back as 40.
    doc.AddElement(L"vNormal", VectorText(plane.vNormal * scale).c_str());
    doc.AddElement(L"vPosition", VectorText(plane.vPosition * scale).c_str());
    doc.LeaveElement();
  }
  doc.LeaveElement();
  return doc.GetText();
}

void CCutPlaneCollection::ReadXML(const std::wstring& strText) {
  // Cleared before parsing, so unusable text leaves an empty list rather than the old planes.
  RemoveAll();
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(strText);
  if (!pDoc || !pDoc->IsValidDocument() || !pDoc->FindElement(L"CUT_PLANES_SERIES")) return;
  const double scale = Scale();
  pDoc->IntoElement();
  while (m_planes.size() < g_nMaxCutPlanes && pDoc->FindElement(nullptr)) {
    CCutPlane plane;
    const int pos = pDoc->GetCurrentPos();
    // Each child is parsed as a document of its own, so the moves inside it do not disturb the
    // position from which the loop finds the next one.
    std::unique_ptr<CXmlDocument> pPlane = GetCachedXmlDocument(pDoc->GetElementMarkup(pos));
    if (pPlane && pPlane->FindElement(L"CUT_PLANE")) {
      pPlane->IntoElement();
      const std::wstring normal = pPlane->FindElement(L"vNormal") ? pPlane->GetNodeText(pPlane->GetCurrentPos()) : L"";
      // Restarts the search at the parent, so vPosition need not come after vNormal.
      pPlane->SetPosition(pPlane->GetParentPos(), 0, 0);
      const std::wstring position =
          pPlane->FindElement(L"vPosition") ? pPlane->GetNodeText(pPlane->GetCurrentPos()) : L"";
      plane.vNormal = ParseVector(normal) / scale;
      plane.vPosition = ParseVector(position) / scale;
    }
    AddTail(plane);
  }
}
