/*
 * Reads and writes the XML files for custom implants, favourites and custom manufacturer names,
 * and formats implant texts. Changes to the implant and favourite files follow one path: load the
 * file, move the cursor to the right element, edit the document in memory, replace the file
 * through WriteReplacing and then read the list again. The lists held in memory therefore follow
 * the file, and a failed write leaves them as they were. Paths come from the registry or the
 * application data folder, and an empty path means that there is no place to store the file.
 */
#include "viewer/overlays/ImplantLibraryFiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Process.h"
#include "platform/registry/WinReg.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

const wchar_t kImplantDbKey[] = L"SOFTWARE\\Halvex\\ImplantDB";
const wchar_t kSettingsKey[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";
const wchar_t kCompany[] = L"Halvex";
// Both files that are created from a text skeleton, the custom database and the favourites, begin
// with this.
const wchar_t kDeclaration[] = L"<?xml version='1.0' encoding='UTF-8'?>\n";

std::wstring Expanded(const std::wstring& value) {
  return value.empty() ? value : plat::ExpandEnvironmentStrings(value);
}

// <application data>/Halvex/Orvella/<sub>/<name>; empty without an application-data folder.
std::wstring AppDataFile(BOOL bRoaming, const wchar_t* sub, const wchar_t* name) {
  const std::wstring base = plat::GetSpecialFolderPath(bRoaming ? plat::CSIDL_APPDATA : plat::CSIDL_LOCAL_APPDATA);
  if (base.empty()) return {};
  return base + L"/Halvex/Orvella/" + sub + L"/" + name;
}

std::filesystem::path Fs(const std::wstring& path) { return std::filesystem::path(plat::ToUtf8(path)); }

bool MakeParentFolder(const std::wstring& path) {
  // create_directories returns false when the folder already exists, so its result is ignored and
  // is_directory decides. The error_code overloads report failure without throwing.
  std::error_code ec;
  std::filesystem::create_directories(Fs(path).parent_path(), ec);
  return std::filesystem::is_directory(Fs(path).parent_path(), ec);
}

// The text written beside the file, then renamed over it: the old file stays whole on failure.
bool WriteReplacing(const std::wstring& path, const std::wstring& text) {
  if (path.empty() || !MakeParentFolder(path)) return false;
  // The process id keeps two running programs from writing to the same temporary file. It lies in
  // the target's folder, so the move stays on one volume.
  const std::wstring temporary = path + L".tmp" + std::to_wstring(plat::GetCurrentProcessId());
  if (!CXmlDocument::WriteTextFile(temporary, text) || !plat::MoveFileReplacing(temporary, path)) {
    std::error_code ec;
    // Removes a partly written or unmoved temporary file; an error here is ignored, as the call
    // fails anyway.
    std::filesystem::remove(Fs(temporary), ec);
    return false;
  }
  return true;
}

// %g keeps six significant digits and drops trailing zeros: 4.10 gives 4.1 and 3.1234567 gives
// 3.12346.
std::wstring Number(double value) { return plat::FromUtf8(plat::FormatText("%g", value)); }

// The custom database loaded with the cursor inside its first ProductLine.
bool OpenProductLine(CXmlDocument& doc, const std::wstring& path) {
  // Only the first element of each name is entered, so entries under any other product line are
  // not seen by the functions built on this. On false the cursor may be anywhere and the document
  // must not be used.
  if (path.empty() || !plat::PathExists(path) || !doc.LoadFile(path) || !doc.IsValidDocument()) return false;
  doc.SetPosition(0, 0, 0);
  for (const wchar_t* name : {L"ImplantDataList", L"Manufacturer", L"System", L"ProductLine"})
    if (!doc.FindElement(name) || !doc.IntoElement()) return false;
  return true;
}

// Moves the cursor to the first ProductNumber of the identifier in the open ProductLine.
bool FindEntry(CXmlDocument& doc, const std::wstring& uid) {
  // Searches from the cursor onwards, so call it straight after OpenProductLine. On success the
  // cursor stays on the entry, which is what ReplaceImplant and RemoveImplant then edit.
  while (doc.FindElement(L"ProductNumber"))
    if (doc.GetAttribute(doc.GetCurrentPos(), L"GUID") == uid) return true;
  return false;
}

// The text of a child element of the entry under the cursor; empty when absent.
std::wstring ChildText(CXmlDocument& doc, const wchar_t* name) {
  doc.IntoElement();
  const std::wstring text = doc.FindElement(name) ? doc.GetNodeText(doc.GetCurrentPos()) : std::wstring();
  // Puts the cursor back on the entry, so that Reload can ask for another child or step to the
  // next entry.
  doc.LeaveElement();
  return text;
}

// On success the cursor is on ImplantList, not inside it, so callers enter it themselves. False
// covers a missing file as well as an unreadable one; AddFavouriteImplant tells the two apart with
// PathExists.
bool LoadFavourites(CXmlDocument& doc) {
  const std::wstring path = GetFavouriteImplantsPath(TRUE);
  if (path.empty() || !plat::PathExists(path) || !doc.LoadFile(path) || !doc.IsValidDocument()) return false;
  doc.SetPosition(0, 0, 0);
  return doc.FindElement(L"ImplantList");
}

}  // namespace

// A path set in the registry wins and is returned as it is after expansion; bRoaming then has no
// effect.
std::wstring GetCustomImplantDatabasePath(BOOL bRoaming) {
  const std::wstring strOverride = Expanded(CRegistryEx(HKEY_LOCAL_MACHINE, kImplantDbKey).ReadString(L"strCustomImplantDatabasePath", L""));
  if (!strOverride.empty()) return strOverride;
  return AppDataFile(bRoaming, L"Implants", L"QVXKImplantDatabaseCustom.xml");
}

std::wstring GetFavouriteImplantsPath(BOOL bRoaming) {
  return AppDataFile(bRoaming, L"Implants", L"QVXKFavouriteImplants.xml");
}

// Builds the entry in a document of its own and returns its text, which AddImplant inserts whole
// and ReplaceImplant uses for its inner content.
std::wstring BuildCustomImplantElement(const std::wstring& strModelUID, const std::wstring& strLabel,
                                       double dUpperDiameter, double dLowerDiameter, double dUpperLength,
                                       double dLowerLength, int crColor, int crHandle, double dHandleRadius,
                                       double dHandleLength, const std::wstring& strDescription) {
  CXmlDocument doc;
  doc.AddElement(L"ProductNumber");
  doc.SetAttribute(doc.GetCurrentPos(), L"No.", strLabel.c_str());
  doc.SetAttribute(doc.GetCurrentPos(), L"GUID", strModelUID.c_str());
  doc.IntoElement();
  // mmDiameter repeats the upper diameter and mmHeight is the sum of both lengths, so 3 and 8 give
  // 11. Reload shows that total. The handle colour loses its top byte, 0xFF102030 becoming
  // 0x102030, written in decimal as 1056816, while crColor is written unmasked.
  const std::pair<const wchar_t*, std::wstring> children[] = {
      {L"mmDiameter", Number(dUpperDiameter)},
      {L"mmHeight", Number(dUpperLength + dLowerLength)},
      {L"crColor", std::to_wstring(crColor)},
      {L"crHandle", std::to_wstring(crHandle & 0xFFFFFF)},
      {L"MainAxis", L"1.0,0.0,0.0"},
      {L"SubAxis", L"0.0,1.0,0.0"},
      {L"mmHandleRadius", Number(dHandleRadius)},
      {L"mmHandleLength", Number(dHandleLength)},
      {L"ImplantDescription", strDescription},
      {L"mmDiameterUpper", Number(dUpperDiameter)},
      {L"mmDiameterLower", Number(dLowerDiameter)},
      {L"mmHeightUpper", Number(dUpperLength)},
      {L"mmHeightLower", Number(dLowerLength)},
  };
  for (const auto& [name, value] : children) doc.AddElement(name, value.c_str());
  doc.LeaveElement();
  return doc.GetText();
}

// Loads and parses the database on every call; a missing or malformed file counts as not custom.
bool IsCustomImplant(const std::wstring& strModelUID) {
  CXmlDocument doc;
  return OpenProductLine(doc, GetCustomImplantDatabasePath(TRUE)) && FindEntry(doc, strModelUID);
}

void CCustomImplantDatabase::Reload() {
  // Cleared before loading, so a database that cannot be opened leaves both arrays empty rather
  // than stale. The loop adds one item to each array per entry, which keeps their indexes matched.
  m_astrModelUID.clear();
  m_astrDisplayText.clear();
  CXmlDocument doc;
  if (!OpenProductLine(doc, GetCustomImplantDatabasePath(TRUE))) return;
  while (doc.FindElement(L"ProductNumber")) {
    const int pos = doc.GetCurrentPos();
    m_astrModelUID.push_back(doc.GetAttribute(pos, L"GUID"));
    const std::wstring label = doc.GetAttribute(pos, L"No.");
    const std::wstring length = ChildText(doc, L"mmHeight");
    std::wstring diameter = ChildText(doc, L"mmDiameterUpper");
    // Entries without mmDiameterUpper fall back to the single mmDiameter.
    if (diameter.empty()) diameter = ChildText(doc, L"mmDiameter");
    const std::wstring lower = ChildText(doc, L"mmDiameterLower");
    // The stored texts are used without reformatting: label A, height 11 and diameters 4.1 and 3.5
    // give "A - L:11 - D:4.1 x 3.5"; without a lower diameter the text ends after 4.1.
    m_astrDisplayText.push_back(lower.empty() ? label + L" - L:" + length + L" - D:" + diameter
                                              : label + L" - L:" + length + L" - D:" + diameter + L" x " + lower);
  }
}

// Returns the identifier, or an empty string on failure. The identifier should be new to the
// database: it is not looked up here, and replacing or removing acts on the first match only.
std::wstring CCustomImplantDatabase::AddImplant(const std::wstring& strModelUID, const std::wstring& strLabel,
                                                double dUpperDiameter, double dLowerDiameter, double dUpperLength,
                                                double dLowerLength, int crColor, int crHandle, double dHandleRadius,
                                                double dHandleLength, const std::wstring& strDescription) {
  const std::wstring path = GetCustomImplantDatabasePath(TRUE);
  if (path.empty()) return {};
  CXmlDocument doc;
  if (!plat::PathExists(path)) {
    // The skeleton holds the four levels that OpenProductLine walks through. It is written to disk
    // first, so new and existing databases go through the same loading below.
    doc.SetText(std::wstring(kDeclaration) + L"<ImplantDataList><Manufacturer Company=\"" + kCompany +
                L"\"><System Name=\"Custom\"><ProductLine Type=\"Custom\"/></System></Manufacturer></ImplantDataList>\n");
    if (!WriteReplacing(path, doc.GetText())) return {};
  }
  if (!OpenProductLine(doc, path)) return {};
  // A null name accepts any element, so the empty loop steps through the existing entries before
  // the new one is added.
  while (doc.FindElement(nullptr)) {
  }
  const std::wstring entry = BuildCustomImplantElement(strModelUID, strLabel, dUpperDiameter, dLowerDiameter, dUpperLength,
                                                       dLowerLength, crColor, crHandle, dHandleRadius, dHandleLength,
                                                       strDescription);
  if (!doc.AddSubDocument(entry.c_str()) || !WriteReplacing(path, doc.GetText())) return {};
  Reload();
  return strModelUID;
}

// Changes the label and the children of an existing entry, which keeps its identifier and its
// place in the list. Returns false when the identifier is not found; nothing is added then.
bool CCustomImplantDatabase::ReplaceImplant(const std::wstring& strModelUID, const std::wstring& strLabel,
                                            double dUpperDiameter, double dLowerDiameter, double dUpperLength,
                                            double dLowerLength, int crColor, int crHandle, double dHandleRadius,
                                            double dHandleLength, const std::wstring& strDescription) {
  const std::wstring path = GetCustomImplantDatabasePath(TRUE);
  CXmlDocument doc;
  if (!OpenProductLine(doc, path) || !FindEntry(doc, strModelUID)) return false;
  const int pos = doc.GetCurrentPos();
  doc.SetAttribute(pos, L"No.", strLabel.c_str());
  CXmlDocument entry;
  entry.SetText(BuildCustomImplantElement(strModelUID, strLabel, dUpperDiameter, dLowerDiameter, dUpperLength,
                                          dLowerLength, crColor, crHandle, dHandleRadius, dHandleLength, strDescription));
  // Puts the cursor on the new element so that only its inner content is taken. Inserting the
  // whole text would nest one ProductNumber inside another.
  entry.FindElement(L"ProductNumber");
  if (!doc.SetElementContent(entry.GetElementContent(entry.GetCurrentPos()).c_str()) || !WriteReplacing(path, doc.GetText()))
    return false;
  Reload();
  return true;
}

bool CCustomImplantDatabase::RemoveImplant(const std::wstring& strModelUID) {
  const std::wstring path = GetCustomImplantDatabasePath(TRUE);
  CXmlDocument doc;
  if (!OpenProductLine(doc, path) || !FindEntry(doc, strModelUID)) return false;
  // The entry is removed in memory first; if the write fails, the file and the arrays still hold
  // it.
  if (!doc.RemoveElement() || !WriteReplacing(path, doc.GetText())) return false;
  Reload();
  return true;
}

void LoadFavouriteImplants(std::vector<std::wstring>& favourites) {
  // Cleared before loading, so a missing or malformed file gives an empty list.
  favourites.clear();
  CXmlDocument doc;
  if (!LoadFavourites(doc)) return;
  doc.IntoElement();
  while (doc.FindElement(L"Favourite")) favourites.push_back(doc.GetNodeText(doc.GetCurrentPos()));
}

// Returns false for an identifier that is already stored, and on any failure; favourites is
// refilled from the file only after a successful write.
bool AddFavouriteImplant(std::vector<std::wstring>& favourites, const std::wstring& strModelUID) {
  const std::wstring path = GetFavouriteImplantsPath(TRUE);
  if (path.empty()) return false;
  CXmlDocument doc;
  if (LoadFavourites(doc)) {
    doc.IntoElement();
    while (doc.FindElement(L"Favourite"))
      if (doc.GetNodeText(doc.GetCurrentPos()) == strModelUID) return false;
  } else if (!plat::PathExists(path)) {
    doc.SetText(std::wstring(kDeclaration) + L"<ImplantList/>\n");
  } else {
    // The file exists but could not be read as a favourites list. Giving up here keeps it from
    // being overwritten with a new, nearly empty one.
    return false;
  }
  // The search for duplicates has moved the cursor, so both cases start again from the top before
  // entering ImplantList.
  doc.SetPosition(0, 0, 0);
  if (!doc.FindElement(L"ImplantList") || !doc.IntoElement()) return false;
  while (doc.FindElement(nullptr)) {
  }
  if (!doc.AddElement(L"Favourite", strModelUID.c_str()) || !WriteReplacing(path, doc.GetText())) return false;
  LoadFavouriteImplants(favourites);
  return true;
}

bool RemoveFavouriteImplant(std::vector<std::wstring>& favourites, const std::wstring& strModelUID) {
  CXmlDocument doc;
  if (!LoadFavourites(doc)) return false;
  doc.IntoElement();
  bool bFound = false;
  while (!bFound && doc.FindElement(L"Favourite")) bFound = doc.GetNodeText(doc.GetCurrentPos()) == strModelUID;
  // The loop tests bFound before moving on, so the cursor is still on the matching element when
  // RemoveElement acts on it.
  if (!bFound || !doc.RemoveElement() || !WriteReplacing(GetFavouriteImplantsPath(TRUE), doc.GetText())) return false;
  LoadFavouriteImplants(favourites);
  return true;
}

std::wstring FormatLibraryImplantText(const std::wstring& strManufacturer, const std::wstring& strProductLine,
                                      const std::wstring& strModelName, double dTotalLength, double dDiameter) {
  const std::wstring dimensions = plat::FormatText(L" - L:%.2fmm - D:%.2fmm", dTotalLength, dDiameter);
  const std::wstring text = strManufacturer + L" " + strProductLine + L" " + strModelName + dimensions;
  if (text.size() <= 60) return text;
  // Signed arithmetic, since the next subtraction can go below zero.
  const long excess = static_cast<long>(text.size()) - 60;
  // The 3 makes room for the dots. A text of 70 characters with a product line of 20 keeps 20 - 10
  // - 3 = 7 of them; as the dots also replace the space before the model name, the result has 59.
  // The floor of 0 matters because a negative count converted to size_t would make substr keep the
  // whole product line.
  const long n = std::max(0L, static_cast<long>(strProductLine.size()) - excess - 3);
  return strManufacturer + L" " + strProductLine.substr(0, static_cast<std::size_t>(n)) + L"..." + strModelName +
         dimensions;
}

std::wstring FormatCustomImplantText(const std::wstring& strModelName, double dTotalLength, double dUpperDiameter,
                                     double dLowerDiameter) {
  // Diameters closer than about a millionth count as equal and are shown once: 4.1 and 4.1 give
  // "D:4.10mm", while 4.1 and 3.5 give "D:4.10 x 3.50mm".
  if (std::fabs(dUpperDiameter - dLowerDiameter) < 9.999999974752427e-7)
    return strModelName + plat::FormatText(L" - L:%.2fmm - D:%.2fmm", dTotalLength, dUpperDiameter);
  return strModelName + plat::FormatText(L" - L:%.2fmm - D:%.2f x %.2fmm", dTotalLength, dUpperDiameter, dLowerDiameter);
}

// Only works out the file path and reads no names. The machine setting is the default for the user
// setting, and the application data folder is used when both give nothing. If that is missing too,
// m_strFilePath stays empty and Save returns false.
CManufacturerList::CManufacturerList(const std::wstring& strImplantDatabasePath)
    : m_strImplantDatabasePath(strImplantDatabasePath) {
  const std::wstring machine = Expanded(CRegistryEx(HKEY_LOCAL_MACHINE, kSettingsKey).ReadString(L"strCustomMenuFolder", L""));
  std::wstring folder = Expanded(CRegistryEx(HKEY_CURRENT_USER, kSettingsKey).ReadString(L"strCustomMenuFolder", machine));
  if (folder.empty()) {
    const std::wstring base = plat::GetSpecialFolderPath(plat::CSIDL_APPDATA);
    if (!base.empty()) folder = base + L"/Halvex/Orvella/CustomMenu";
  }
  if (!folder.empty()) m_strFilePath = folder + L"/CustomManufacturerList.xml";
}

// Writes the whole list in order, replacing the earlier file; an empty list gives a root element
// without children. A false result leaves the earlier file in place.
bool CManufacturerList::Save() const {
  CXmlDocument doc;
  doc.AddElement(L"CustomManufacturerList");
  doc.IntoElement();
  for (const std::wstring& name : *this) doc.AddElement(L"Manufacturer", name.c_str());
  doc.LeaveElement();
  return WriteReplacing(m_strFilePath, doc.GetText());
}
