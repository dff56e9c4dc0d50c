/*
 * Tells an installed viewer from a packaged export and resolves where its data lies. The program
 * path and arguments are fixed at construction; DetermineOpMode probes the record appended to the
 * program, then the export's files, and leaves its answer in m_iOpMode. The lookups take the mode
 * as a parameter instead of reading that member, so DetermineOpMode can use one before the mode is
 * settled. They build on each other: the data folder leads to the volume identifier, and both
 * locate the state file that holds the status identifier.
 */
#include "viewer/app/SellanAppDataLocation.h"

#include <utility>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "foundation/TempFolder.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileSystem.h"
#include "viewer/app/RegistryPathExpanded.h"
#include "viewer/core/ProgramFileRecords.h"

namespace {

// Asked first; kGeneralKey is read when this key yields an empty folder.
constexpr const wchar_t* kGeneralKeyV11 = L"SOFTWARE\\Halvex\\zrkd_v1.1\\General";
constexpr const wchar_t* kGeneralKey = L"SOFTWARE\\Halvex\\zrkd\\General";

std::wstring InFolder(const std::wstring& strFolder, const std::wstring& strName) {
  return strFolder.empty() ? strName : plat::JoinPath(strFolder, strName);
}

}  // namespace

CSellanAppDataLocation::CSellanAppDataLocation() : CSellanAppDataLocation(plat::GetModuleFileName(), {}) {}

CSellanAppDataLocation::CSellanAppDataLocation(std::wstring strProgramPath, std::vector<std::wstring> arguments)
    : m_strProgramPath(std::move(strProgramPath)), m_arguments(std::move(arguments)) {}

std::wstring CSellanAppDataLocation::GetCommandLineFolder() const {
  if (m_arguments.empty()) return {};
  // Only trailing quotes are stripped: /data/case" becomes /data/case, while a leading quote stays
  // and the folder test then decides.
  std::wstring folder = m_arguments.front();
  while (!folder.empty() && folder.back() == L'"') folder.pop_back();
  return !folder.empty() && plat::IsDirectory(folder) ? folder : std::wstring();
}

bool CSellanAppDataLocation::FileExistsInFolder(const std::wstring& strFolder, const std::wstring& strName) {
  // A pattern needs a folder to list, so an empty one becomes "."; a plain name goes through
  // InFolder, which leaves it relative.
  if (strName.find(L'*') != std::wstring::npos)
    return !plat::ListDirectory(strFolder.empty() ? L"." : strFolder, strName).empty();
  return plat::PathExists(InFolder(strFolder, strName));
}

void CSellanAppDataLocation::DetermineOpMode() {
  CSmartLog_ log(0, L"vNm2| CSellanApp::DetermineOpMode()");
  // A missing record and one that cannot be deciphered both come back empty, so either one means
  // standard mode.
  if (DecipherTrailerText(ReadTrailerBlockBefore()).empty()) {
    log.LogFormatLineW(L"xh0p| Returning E_STANDARD");
    m_iOpMode = E_STANDARD;
    return;
  }
  // Set before the checks so that a single missing file leaves the mode at E_INVALID.
  m_iOpMode = E_INVALID;
  // Without a usable argument this is empty, and the checks below then look in the current folder.
  const std::wstring folder = GetCommandLineFolder();

  const bool bVersion = FileExistsInFolder(folder, L"ver_ctrl.txt") || FileExistsInFolder(folder, L"ver_ctrl.dat");
  log.LogFormatLineW(bVersion ? L"h4M6| Found ver_ctrl in %ls" : L"h4M7| Unable to find ver_ctrl in %ls",
                     folder.c_str());
  const bool bComment = FileExistsInFolder(folder, L"comment.dat") || FileExistsInFolder(folder, L"comment.bin");
  log.LogFormatLineW(bComment ? L"h4M8| Found comment file in %ls" : L"h4M9| Unable to find comment file in %ls",
                     folder.c_str());
  // The mode is passed explicitly because m_iOpMode is still E_INVALID here.
  const bool bVolume = FileExistsInFolder(GetDataFolder(E_PACKAGED), L"*.vol");
  log.LogFormatLineW(bVolume ? L"v4M6| Found the volume data file" : L"v4M7| Could not locate the volume data file");

  if (bVersion && bComment && bVolume)
    m_iOpMode = E_PACKAGED;
  else
    log.LogFormatLineW(L"TUoo| Returning E_INVALID");
}

std::wstring CSellanAppDataLocation::GetDataFolder(int iMode) const {
  if (iMode == E_STANDARD) {
    std::wstring folder =
        ReadRegistryPathExpanded(CRegistryEx(HKEY_CURRENT_USER, kGeneralKeyV11), L"strDataDirectory", L"");
    if (folder.empty())
      folder = ReadRegistryPathExpanded(CRegistryEx(HKEY_CURRENT_USER, kGeneralKey), L"strDataDirectory", L"");
    return folder;
  }
  // Any mode other than E_STANDARD takes this path, E_INVALID included.
  const std::wstring folder = GetCommandLineFolder();
  if (folder.empty()) return {};
  for (const plat::FindEntry& entry : plat::ListDirectory(folder, L"*.*")) {
    // The rfind from position 0 is a case-sensitive prefix test. The first match in listing order
    // wins: /export holding CT_20 gives /export/CT_20, and without such a subfolder the result is
    // /export itself.
    if (entry.isDirectory && !IsDotEntry(entry) && entry.name.rfind(L"CT_", 0) == 0)
      return plat::JoinPath(folder, entry.name);
  }
  return folder;
}

std::wstring CSellanAppDataLocation::GetVolumeId(int iMode) const {
  if (iMode == E_STANDARD) return {};
  const std::wstring folder = GetDataFolder(iMode);
  if (folder.empty()) return {};
  const std::vector<plat::FindEntry> entries = plat::ListDirectory(folder, L"*.vol");
  if (entries.empty()) return {};
  // The identifier is what follows the first underscore of the first file's stem: scan_12_a.vol
  // gives "12_a", and 77.vol, having no underscore, gives "77".
  std::wstring stem = entries.front().name;
  if (const std::size_t dot = stem.rfind(L'.'); dot != std::wstring::npos) stem.resize(dot);
  const std::size_t underscore = stem.find(L'_');
  return underscore == std::wstring::npos ? stem : stem.substr(underscore + 1);
}

std::wstring FindDataSetStateFile(const std::wstring& strFolder, const std::wstring& strVolumeId) {
  std::wstring path;
  // A real identifier has no fallback: "12" tries SLNR_12.xml alone, so another volume's state is
  // not picked up in its place.
  if (!strVolumeId.empty() && strVolumeId != L"0") {
    path = plat::JoinPath(strFolder, L"SLNR_" + strVolumeId + L".xml");
  } else {
    path = plat::JoinPath(strFolder, L"SLNR_0.xml");
    if (!plat::IsRegularFile(path)) path = plat::JoinPath(strFolder, L"DVStatus.xml");
  }
  return plat::IsRegularFile(path) ? path : std::wstring();
}

std::wstring CSellanAppDataLocation::GetStatusId(const std::wstring& strDataFolder, const std::wstring& strVolumeId,
                                                 int iMode) const {
  if (iMode == E_STANDARD) return {};
  const std::wstring path = FindDataSetStateFile(strDataFolder, strVolumeId);
  if (path.empty()) return {};
  CXmlDocument doc;
  if (!doc.LoadFile(path) || !doc.IsValidDocument()) return {};
  bool bFound = false;
  // Either wrapper element may be absent, but at least one must be found; each one found is
  // entered before the next search.
  if (doc.FindElement(L"DENTAL_VIEWER")) {
    doc.IntoElement();
    bFound = true;
  }
  if (doc.FindElement(L"DV_STATUS_HISTORY")) {
    doc.IntoElement();
    bFound = true;
  }
  if (!bFound) return {};
  std::wstring result;
  // Each pass overwrites the result, so the last DV_STATUS in the history wins. Its name stands in
  // when it has no uid, even if an earlier entry had one.
  while (doc.FindElement(L"DV_STATUS")) {
    const int pos = doc.GetCurrentPos();
    const std::wstring uid = doc.GetAttribute(pos, L"uid");
    result = uid.empty() ? doc.GetAttribute(pos, L"name") : uid;
  }
  return result;
}

std::string CSellanAppDataLocation::ReadAppendedRecord(bool bBefore) const {
  return app::ReadAppendedRecord(m_strProgramPath, bBefore);
}

std::string CSellanAppDataLocation::ReadTrailerBlock() const { return ReadAppendedRecord(false); }

std::string CSellanAppDataLocation::ReadTrailerBlockBefore() const { return ReadAppendedRecord(true); }

std::string CSellanAppDataLocation::DecipherTrailerText(const std::string& strRecord) const {
  return app::DecipherTrailerText(strRecord);
}

std::wstring CSellanAppDataLocation::ReadNoticeFile() const { return app::ReadNoticeFile(m_strProgramPath); }

void CSellanAppDataLocation::ShowNotice(const std::wstring& strNotice) const { app::ShowNotice(strNotice); }
