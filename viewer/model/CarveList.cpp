/*
 * Turns one sculpt into XML text and back. Both directions rely on the same element names, and the
 * reader uses absolute paths, so renaming an element means changing it in both methods.
 */
#include "viewer/model/CarveList.h"

#include <cwchar>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"

namespace {

// The text of the element at the absolute path, or false when there is none.
bool ChildText(CXmlDocument& doc, const wchar_t* path, std::wstring& text) {
  if (!doc.FindElement(path)) return false;
  text = doc.GetNodeText(doc.GetCurrentPos());
  return true;
}

}  // namespace

std::wstring CRavoCarverData::WriteXML() const {
  CXmlDocument doc;
  doc.AddElement(L"RavoCarverData");
  doc.IntoElement();
  doc.AddElement(L"Vector", plat::FormatText(L"%.15f,%.15f,%.15f", Vector.x, Vector.y, Vector.z).c_str());
  doc.AddElement(L"DiameterMM", plat::FormatText(L"%g", DiameterMM).c_str());
  doc.AddElementInt(L"eSculptType", eSculptType);
  doc.LeaveElement();
  return doc.GetText();
}

// The reset comes before parsing, so text that fails to parse leaves a sculpt at (0, 0, 0) with
// diameter 0 and type 1, not the previous values.
void CRavoCarverData::ReadXML(const std::wstring& strText) {
  *this = CRavoCarverData();
  CXmlDocument doc;
  if (!doc.SetText(strText) || !doc.FindElement(L"RavoCarverData")) return;
  std::wstring text;
  if (ChildText(doc, L"/RavoCarverData/Vector", text)) {
    // Split at ",", missing parts count as "0".
    double values[3] = {0, 0, 0};
    // For "1,2" the second pass finds no comma and stops, giving (1, 2, 0); parts after the third
    // are ignored. After a trailing comma start equals the size, which substr still accepts.
    std::size_t start = 0;
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
      const std::size_t comma = text.find(L',', start);
      values[i] = plat::ParseDouble(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
      if (comma == std::wstring::npos) break;
      start = comma + 1;
    }
    Vector = CVector3D<double>(values[0], values[1], values[2]);
  }
  if (ChildText(doc, L"/RavoCarverData/DiameterMM", text)) DiameterMM = plat::ParseDouble(text);
  if (ChildText(doc, L"/RavoCarverData/eSculptType", text))
    eSculptType = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}
