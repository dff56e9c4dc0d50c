#include "viewer/proxy/RavoRenderInputs.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "nodetree/Node.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

// The fields of the movie settings element, in the order they are written.
constexpr std::pair<const wchar_t*, int CRavoMovieData::*> kMovieFields[] = {
    {L"iFramesPerSecond", &CRavoMovieData::iFramesPerSecond}, {L"isecMovieLength", &CRavoMovieData::isecMovieLength},
    {L"iFrameSize", &CRavoMovieData::iFrameSize},             {L"iMovieType", &CRavoMovieData::iMovieType},
    {L"idegAngleStart", &CRavoMovieData::idegAngleStart},     {L"idegAngleEnd", &CRavoMovieData::idegAngleEnd},
};
constexpr std::pair<const wchar_t*, std::wstring CRavoMovieData::*> kMovieTexts[] = {
    {L"strhexwstrFolder", &CRavoMovieData::strFolder},
    {L"strhexwstrFileName", &CRavoMovieData::strFileName},
    {L"strhexwstrFileExtension", &CRavoMovieData::strFileExtension},
    {L"strhexwstrComments", &CRavoMovieData::strComments},
};

}  // namespace

std::wstring CRavoMovieData::WriteXML() const {
  CXmlDocument doc;
  doc.AddElement(L"CRavoMovieData");
  for (const auto& [name, field] : kMovieFields)
    doc.AddElement(name, plat::FormatText(L"%d", this->*field).c_str(), XML_ADD_AS_CHILD);
  for (const auto& [name, field] : kMovieTexts)
    doc.AddElement(name, plat::FromUtf8(WStringToHexText(this->*field)).c_str(), XML_ADD_AS_CHILD);
  doc.AddElement(L"bSaveAsDICOM", bSaveAsDICOM ? L"1" : L"0", XML_ADD_AS_CHILD);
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
  for (const auto& [name, field] : kMovieTexts) {
    const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
    if (doc.FindElement(name)) this->*field = DecodeHexWide(plat::ToUtf8(doc.GetNodeText(doc.GetCurrentPos())));
    doc.SetPosition(parent, current, 0);
  }
  if (doc.FindElement(L"bSaveAsDICOM")) {
    const std::wstring text = doc.GetNodeText(doc.GetCurrentPos());
    bSaveAsDICOM = std::wcstol(text.c_str(), nullptr, 10) != 0 ? TRUE : FALSE;
  }
  return TRUE;
}

bool CRavoMovieData::IsFilePathIncomplete() const {
  return strFolder.empty() || strFileName.empty() || strFileExtension.empty();
}

std::wstring CRavoMovieData::GetFilePath() const {
  return IsFilePathIncomplete() ? std::wstring() : plat::JoinPath(strFolder, strFileName) + strFileExtension;
}

std::wstring CRavoMovieData::GetNumberedFilePath(int n) const {
  if (IsFilePathIncomplete()) return {};
  return plat::JoinPath(strFolder, strFileName + L"_" + plat::FormatText(L"%d", n)) + strFileExtension;
}

void CRavoMovieData::LoadRegistry(plat::HKEY hRoot, const std::wstring& strSubKey) {
  *this = CRavoMovieData();
  const CRegistryEx key(hRoot, strSubKey);
  if (!key.IsOpen()) return;
  const auto read = [&](const wchar_t* lpszName, int& iValue, int iMin, int iMax) {
    iValue = std::clamp(key.ReadInt(lpszName, iValue), iMin, iMax);
  };
  read(L"iFramesPerSecond", iFramesPerSecond, 1, 30);
  read(L"iFrameLengthInSecond", isecMovieLength, 1, 60);
  read(L"iFrameSize", iFrameSize, 32, 1024);
  iMovieType = key.ReadInt(L"eMovieType", iMovieType);
  read(L"iAngleStartDegrees", idegAngleStart, -1080, 1080);
  read(L"iAngleEndDegrees", idegAngleEnd, -1080, 1080);
}

void CRavoMovieData::SetFileName(const std::wstring& strName) {
  const auto dot = strName.find_last_of(L'.');
  const auto slash = strName.find_last_of(L"/\\");
  strFileName = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? strName.substr(0, dot) : strName;
}

void CRavoMovieData::SetFileExtension(const std::wstring& strExtension) {
  std::wstring ext = strExtension;
  for (auto& c : ext)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  strFileExtension = ext.empty() || ext[0] == L'.' ? ext : L"." + ext;
}
