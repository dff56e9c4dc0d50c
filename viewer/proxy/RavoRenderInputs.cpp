#include "viewer/proxy/RavoRenderInputs.h"

#include <cstdlib>
#include <utility>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"

namespace {

// The fields of the movie settings element, in the order they are written.
constexpr std::pair<const wchar_t*, int CRavoMovieData::*> kMovieFields[] = {
    {L"iFramesPerSecond", &CRavoMovieData::iFramesPerSecond}, {L"isecMovieLength", &CRavoMovieData::isecMovieLength},
    {L"iFrameSize", &CRavoMovieData::iFrameSize},             {L"iMovieType", &CRavoMovieData::iMovieType},
    {L"idegAngleStart", &CRavoMovieData::idegAngleStart},     {L"idegAngleEnd", &CRavoMovieData::idegAngleEnd},
};

}  // namespace

std::wstring CRavoMovieData::WriteXML() const {
  CXmlDocument doc;
  doc.AddElement(L"CRavoMovieData");
  for (const auto& [name, field] : kMovieFields)
    doc.AddElement(name, plat::FormatText(L"%d", this->*field).c_str(), XML_ADD_AS_CHILD);
  return doc.GetText();
}

BOOL CRavoMovieData::ReadXML(const std::wstring& strText) {
  CXmlDocument doc;
  if (!doc.SetText(strText) || !doc.IsValidDocument()) return FALSE;
  if (!doc.FindElement(L"CRavoMovieData")) return TRUE;
  doc.IntoElement();
  for (const auto& [name, field] : kMovieFields) {
    const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
    if (doc.FindElement(name)) {
      const std::wstring text = doc.GetNodeText(doc.GetCurrentPos());
      wchar_t* end = nullptr;
      const long value = std::wcstol(text.c_str(), &end, 10);
      if (end != text.c_str()) this->*field = static_cast<int>(value);
    }
    doc.SetPosition(parent, current, 0);
  }
  return TRUE;
}
