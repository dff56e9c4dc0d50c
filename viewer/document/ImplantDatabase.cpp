/*
 * Turns an implant identifier into the path of a model file that exists on disk.
 * FindImplantModelFile asks LookupImplantModel for the first usable entry of the XML list, checks
 * the four texts of that entry, joins them below the folder from GetImplantDataFolder and then
 * looks at the disk. The texts must be checked before they are joined, because they come from a
 * file. A failure at any step gives false or an empty path and no message.
 */
#include "viewer/document/ImplantDatabase.h"

#include <filesystem>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/WinReg.h"
#include "viewer/core/ViewerGlobals.h"

namespace {

namespace fs = std::filesystem;

// A database text that may be joined below the data folder: relative and never stepping up.
bool IsSafeComponent(const std::wstring& text) {
  if (text.empty() || text[0] == L'/' || text[0] == L'\\') return false;
  if (text.size() > 1 && text[1] == L':') return false;  // a drive
  // The text is cut at both kinds of slash and each piece is compared whole: "a\..\b" is refused,
  // while "a..b" passes.
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(L"/\\", start);
    const std::wstring segment = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (segment == L"..") return false;
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return true;
}

// The error_code overload answers false for an unreadable path where the other one would throw.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

}  // namespace

std::wstring GetImplantDataFolder() {
  // A reference into the globals, so the assignment below fills the cache itself.
  std::wstring& cached = ViewerGlobals().strImplantDataFolder;
  if (cached.empty()) {
    const CRegistryEx key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\ImplantDB");
    const std::wstring value = key.GetString(L"strImplantDataFolder", L"");
    if (!value.empty()) cached = plat::ExpandEnvironmentStrings(value);
  }
  return cached;
}

bool LookupImplantModel(const std::wstring& strDatabasePath, const std::wstring& uid, CImplantModelEntry& entry) {
  if (strDatabasePath.empty()) return false;
  CXmlDocument doc;
  if (!doc.LoadFile(strDatabasePath)) return false;
  if (!doc.FindElement(L"ImplantDataList") || !doc.IntoElement()) return false;
  // The nested loops share one cursor in the document. Each IntoElement needs its LeaveElement, or
  // the next FindElement would search on the wrong level.
  while (doc.FindElement(L"Manufacturer")) {
    const std::wstring company = doc.GetAttribute(doc.GetCurrentPos(), L"Company");
    doc.IntoElement();
    while (doc.FindElement(L"System")) {
      const std::wstring system = doc.GetAttribute(doc.GetCurrentPos(), L"Name");
      doc.IntoElement();
      while (doc.FindElement(L"ProductLine")) {
        const std::wstring line = doc.GetAttribute(doc.GetCurrentPos(), L"Type");
        doc.IntoElement();
        while (doc.FindElement(L"ProductNumber")) {
          // A matching product without a FileName is passed over and the search goes on.
          // FindChildElement also sets the child position that GetChildPos reads below.
          if (doc.GetAttribute(doc.GetCurrentPos(), L"GUID") != uid || !doc.FindChildElement(L"FileName")) continue;
          entry = CImplantModelEntry{company, system, line, doc.GetNodeText(doc.GetChildPos())};
          return true;
        }
        doc.LeaveElement();
      }
      doc.LeaveElement();
    }
    doc.LeaveElement();
  }
  return false;
}

std::wstring FindImplantModelFile(const std::wstring& strDatabasePath, const std::wstring& uid) {
  CImplantModelEntry entry;
  if (!LookupImplantModel(strDatabasePath, uid, entry)) return {};
  for (const std::wstring* part : {&entry.strCompany, &entry.strSystem, &entry.strProductLine, &entry.strFileName})
    if (!IsSafeComponent(*part)) return {};
  // Without a data folder the names would resolve against the working folder.
  const std::wstring folder = GetImplantDataFolder();
  if (folder.empty()) return {};
  // On-disk (UTF-8) names: a name the process locale cannot convert must not throw.
  fs::path path(plat::ToNativePath(folder));
  // Joining an absolute part with /= would discard the folder before it, which is why the parts
  // were checked above.
  for (const std::wstring* part : {&entry.strCompany, &entry.strSystem, &entry.strProductLine, &entry.strFileName})
    path /= plat::ToNativePath(*part);
  if (Exists(path)) return plat::FromNativePath(path.string());
  // Only the last extension is exchanged: "M4.stl" becomes "M4.dat".
  path.replace_extension(".dat");
  return Exists(path) ? plat::FromNativePath(path.string()) : std::wstring();
}
