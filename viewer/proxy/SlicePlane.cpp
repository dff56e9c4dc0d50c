/*
 * Turns a slice plane into its element text and back, so that a request's geometry can travel and
 * return with the image. Writing formats each field into one ordered list of children; reading
 * walks forward through the element and overwrites just the fields whose child it finds. The two
 * sides depend on each other: a child moved in the writer has to move in the reader too, because
 * the reader does not go back.
 */
#include "viewer/proxy/SlicePlane.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"

namespace {

std::wstring VectorText(const C3DVectorD& v) {
  return plat::FormatText(L"%.15f,%.15f,%.15f", v.x, v.y, v.z);
}

// Three components split at ","; missing parts and parts that are no number read as 0.
C3DVectorD ParseVector(const std::wstring& text) {
  // Parts not reached keep this 0: "1.5,2" gives 1.5, 2, 0, as the loop ends at the part with no
  // comma after it. Text after a third comma is ignored.
  double c[3] = {0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 3 && start <= text.size(); ++i) {
    const std::size_t comma = text.find(L',', start);
    const std::wstring part = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    c[i] = plat::ParseDouble(part);
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
  return {c[0], c[1], c[2]};
}

// %g keeps six significant digits, so 0.123456789 is written as 0.123457 and such fields do not
// come back exactly; the vectors use fifteen decimals instead.
std::wstring G(double value) { return plat::FormatText(L"%g", value); }
std::wstring I(int value) { return plat::FormatText(L"%d", value); }
// wcstol stops at the first character that is no digit: "12px" gives 12, and text without leading
// digits gives 0, which the flags read as false.
int Int(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

}  // namespace

std::wstring C3DSlicePlane::WriteXML() const {
  CXmlDocument doc;
  doc.AddElement(L"CrossSectionStructure");
  doc.SetAttribute(doc.GetCurrentPos(), L"version", L"1");
  // The order here is the order in which ReadXML searches.
  const std::pair<const wchar_t*, std::wstring> children[] = {
      {L"vectNormal", VectorText(vectNormal)},
      {L"vectCenter", VectorText(vectCenter)},
      {L"vectVertical", VectorText(vectVertical)},
      {L"iBinning", I(iBinning)},
      {L"fLayerThickness", G(fLayerThickness)},
      {L"iWidthPx", I(iWidthPx)},
      {L"iHeightPx", I(iHeightPx)},
      {L"fWidthVx", G(fWidthVx)},
      {L"fHeightVx", G(fHeightVx)},
      {L"fMMPerVoxel", G(fMMPerVoxel)},
      {L"dDistanceFromEye", G(dDistanceFromEye)},
      {L"szUID", szUID},
      {L"b2DMode", I(b2DMode ? 1 : 0)},
      {L"bHighResolution", I(bHighResolution ? 1 : 0)},
      {L"szMetaData", szMetaData},
      {L"bReverseHorizontal", I(bReverseHorizontal ? 1 : 0)},
      {L"bReverseVertical", I(bReverseVertical ? 1 : 0)},
  };
  for (const auto& [name, value] : children) doc.AddElement(name, value.c_str(), XML_ADD_AS_CHILD);
  return doc.GetText();
}

BOOL C3DSlicePlane::ReadXML(const std::wstring& strText) {
  CXmlDocument doc;
  if (!doc.SetText(strText) || !doc.IsValidDocument()) return FALSE;
  if (!doc.FindElement(L"CrossSectionStructure")) return TRUE;
  // Checked before the first field is assigned, so a refused text leaves the plane as it was.
  if (Int(doc.GetAttribute(doc.GetCurrentPos(), L"version")) < 1) return FALSE;
  doc.IntoElement();
  // Each search continues after the last child found.
  auto find = [&](const wchar_t* name, std::wstring& value) {
    // The position is saved because a failed search has to be undone; otherwise one missing child
    // could cost the reader the children that follow it.
    const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
    if (doc.FindElement(name)) {
      value = doc.GetNodeText(doc.GetCurrentPos());
      return true;
    }
    doc.SetPosition(parent, current, 0);
    return false;
  };
  std::wstring v;
  if (find(L"vectNormal", v)) vectNormal = ParseVector(v);
  if (find(L"vectCenter", v)) vectCenter = ParseVector(v);
  if (find(L"vectVertical", v)) vectVertical = ParseVector(v);
  if (find(L"iBinning", v)) iBinning = Int(v);
  if (find(L"fLayerThickness", v)) fLayerThickness = plat::ParseDouble(v);
  // Pixel sizes are parsed as doubles and cut, not rounded: "512.9" gives 512.
  if (find(L"iWidthPx", v)) iWidthPx = static_cast<int>(plat::ParseDouble(v));
  if (find(L"iHeightPx", v)) iHeightPx = static_cast<int>(plat::ParseDouble(v));
  if (find(L"fWidthVx", v)) fWidthVx = plat::ParseDouble(v);
  if (find(L"fHeightVx", v)) fHeightVx = plat::ParseDouble(v);
  if (find(L"fMMPerVoxel", v)) fMMPerVoxel = plat::ParseDouble(v);
  find(L"dDistanceFromEye", v);  // not taken
  if (find(L"szUID", v)) szUID = v;
  if (find(L"b2DMode", v)) b2DMode = Int(v) != 0;
  if (find(L"bHighResolution", v)) bHighResolution = Int(v) != 0;
  if (find(L"szMetaData", v)) szMetaData = v;
  if (find(L"bReverseHorizontal", v)) bReverseHorizontal = Int(v) != 0;
  if (find(L"bReverseVertical", v)) bReverseVertical = Int(v) != 0;
  // 1 x 1 is also the default size, so a new plane read from a text without pixel sizes ends up
  // here. An area of 80.5 x 60.2 then gives 81 x 60 pixels.
  if (iWidthPx == 1 && iHeightPx == 1) {
    iWidthPx = static_cast<int>(std::lround(fWidthVx));
    iHeightPx = static_cast<int>(std::lround(fHeightVx));
  }
  return TRUE;
}
