/*
 * Keeps a rotation movie's settings as XML text, reads them back, takes the numbers from the
 * registry within limits and builds the output paths. Writing and reading walk the same two tables
 * of member pointers, so an entry added to a table takes part in both directions; bSaveAsDICOM
 * stands outside them and is handled separately in each. The path methods append the extension as
 * it is stored, so they count on the leading point that SetFileExtension supplies.
 */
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
    {L"iFramesPerSecond", &CRavoMovieData::iFramesPerSecond},
    {L"iMovieLengthInSeconds", &CRavoMovieData::iMovieLengthInSeconds},
    {L"iFrameSize", &CRavoMovieData::iFrameSize},
    {L"eMovieType", &CRavoMovieData::eMovieType},
    {L"iAngleStartDegrees", &CRavoMovieData::iAngleStartDegrees},
    {L"iAngleEndDegrees", &CRavoMovieData::iAngleEndDegrees},
};
// Kept apart from the numbers because these values travel as hexadecimal digits, which leave
// nothing for XML to escape.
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
  // Each child is looked up from the element's start; what is missing reads as 0 or empty.
  const auto childText = [&doc](const wchar_t* lpszName) {
    // Both positions are put back after the search, so each lookup starts at the same place and
    // the order of the children does not matter.
    const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
    std::wstring text;
    if (doc.FindElement(lpszName)) text = doc.GetNodeText(doc.GetCurrentPos());
    doc.SetPosition(parent, current, 0);
    return text;
  };
  // wcstol stops at the first character that is no digit: "15x" gives 15, "abc" gives 0.
  const auto number = [](const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); };
  for (const auto& [name, field] : kMovieFields) this->*field = number(childText(name));
  for (const auto& [name, field] : kMovieTexts) this->*field = DecodeHexWide(plat::ToUtf8(childText(name)));
  bSaveAsDICOM = number(childText(L"bSaveAsDICOM")) != 0 ? TRUE : FALSE;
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
  // This clears the four texts and bSaveAsDICOM too, and the registry does not supply them; set
  // the file path after loading, not before.
  Reset();
  const CRegistryEx key(hRoot, strSubKey);
  if (!key.IsOpen()) return;
  const auto read = [&](const wchar_t* lpszName, int& iValue, int iMin, int iMax) {
    iValue = std::clamp(key.ReadInt(lpszName, iValue), iMin, iMax);
  };
  read(L"iFramesPerSecond", iFramesPerSecond, 1, 30);
  // The registry name differs from the XML child iMovieLengthInSeconds, so the names of
  // kMovieFields cannot be reused here.
  read(L"iFrameLengthInSecond", iMovieLengthInSeconds, 1, 60);
  read(L"iFrameSize", iFrameSize, 32, 1024);
  eMovieType = key.ReadInt(L"eMovieType", eMovieType);
  read(L"iAngleStartDegrees", iAngleStartDegrees, -1080, 1080);
  read(L"iAngleEndDegrees", iAngleEndDegrees, -1080, 1080);
}

void CRavoMovieData::SetFileName(const std::wstring& strName) {
  const auto dot = strName.find_last_of(L'.');
  const auto slash = strName.find_last_of(L"/\\");
  // A point counts only behind the last slash: "scan.v2.avi" becomes "scan.v2", while "a.b/scan"
  // stays whole.
  strFileName = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? strName.substr(0, dot) : strName;
}

void CRavoMovieData::SetFileExtension(const std::wstring& strExtension) {
  std::wstring ext = strExtension;
  // Only A to Z are changed, so the result does not depend on the locale.
  for (auto& c : ext)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  strFileExtension = ext.empty() || ext[0] == L'.' ? ext : L"." + ext;
}
