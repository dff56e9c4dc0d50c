#include "viewer/app/SellanAppDataLocation.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

#include "crypto/Blowfish.h"
#include "crypto/Crypto.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "foundation/TempFolder.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/app/RegistryPathExpanded.h"

namespace {

constexpr const wchar_t* kGeneralKeyV11 = L"SOFTWARE\\Halvex\\zrkd_v1.1\\General";
constexpr const wchar_t* kGeneralKey = L"SOFTWARE\\Halvex\\zrkd\\General";

std::wstring InFolder(const std::wstring& strFolder, const std::wstring& strName) {
  return strFolder.empty() ? strName : plat::JoinPath(strFolder, strName);
}

// Four bytes at the position as a signed little-endian number; false when they cannot be read.
bool ReadLength(std::ifstream& file, std::int64_t position, std::int32_t& value) {
  unsigned char bytes[4] = {};
  if (!file.seekg(position) || !file.read(reinterpret_cast<char*>(bytes), 4)) return false;
  value = static_cast<std::int32_t>(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                    std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
  return true;
}

}  // namespace

CSellanAppDataLocation::CSellanAppDataLocation() : CSellanAppDataLocation(plat::GetModuleFileName(), {}) {}

CSellanAppDataLocation::CSellanAppDataLocation(std::wstring strProgramPath, std::vector<std::wstring> arguments)
    : m_strProgramPath(std::move(strProgramPath)), m_arguments(std::move(arguments)) {}

std::wstring CSellanAppDataLocation::GetCommandLineFolder() const {
  if (m_arguments.empty()) return {};
  std::wstring folder = m_arguments.front();
  while (!folder.empty() && folder.back() == L'"') folder.pop_back();
  return !folder.empty() && plat::IsDirectory(folder) ? folder : std::wstring();
}

bool CSellanAppDataLocation::FileExistsInFolder(const std::wstring& strFolder, const std::wstring& strName) {
  if (strName.find(L'*') != std::wstring::npos)
    return !plat::ListDirectory(strFolder.empty() ? L"." : strFolder, strName).empty();
  return plat::PathExists(InFolder(strFolder, strName));
}

void CSellanAppDataLocation::DetermineOpMode() {
  CSmartLog_ log(0, L"vNm2| CSellanApp::DetermineOpMode()");
  if (DecipherTrailerText(ReadTrailerBlockBefore()).empty()) {
    log.LogFormatLineW(L"xh0p| Returning E_STANDARD");
    m_iOpMode = E_STANDARD;
    return;
  }
  m_iOpMode = E_INVALID;
  const std::wstring folder = GetCommandLineFolder();

  const bool bVersion = FileExistsInFolder(folder, L"ver_ctrl.txt") || FileExistsInFolder(folder, L"ver_ctrl.dat");
  log.LogFormatLineW(bVersion ? L"h4M6| Found ver_ctrl in %ls" : L"h4M7| Unable to find ver_ctrl in %ls",
                     folder.c_str());
  const bool bComment = FileExistsInFolder(folder, L"comment.dat") || FileExistsInFolder(folder, L"comment.bin");
  log.LogFormatLineW(bComment ? L"h4M8| Found comment file in %ls" : L"h4M9| Unable to find comment file in %ls",
                     folder.c_str());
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
  const std::wstring folder = GetCommandLineFolder();
  if (folder.empty()) return {};
  for (const plat::FindEntry& entry : plat::ListDirectory(folder, L"*.*")) {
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
  std::wstring stem = entries.front().name;
  if (const std::size_t dot = stem.rfind(L'.'); dot != std::wstring::npos) stem.resize(dot);
  const std::size_t underscore = stem.find(L'_');
  return underscore == std::wstring::npos ? stem : stem.substr(underscore + 1);
}

std::wstring FindDataSetStateFile(const std::wstring& strFolder, const std::wstring& strVolumeId) {
  std::wstring path;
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
  while (doc.FindElement(L"DV_STATUS")) {
    const int pos = doc.GetCurrentPos();
    const std::wstring uid = doc.GetAttribute(pos, L"uid");
    result = uid.empty() ? doc.GetAttribute(pos, L"name") : uid;
  }
  return result;
}

std::string CSellanAppDataLocation::ReadAppendedRecord(bool bBefore) const {
  std::ifstream file(plat::ToNativePath(m_strProgramPath), std::ios::binary);
  if (!file) return {};
  if (!file.seekg(0, std::ios::end)) return {};
  const std::int64_t size = static_cast<std::int64_t>(file.tellg());
  if (size < 4) return {};

  std::int32_t l1 = 0;
  if (!ReadLength(file, size - 4, l1)) return {};
  std::int64_t length = l1;
  std::int64_t offset = std::int64_t(l1) + 4;  // from the end to the record's first byte
  if (bBefore) {
    const std::int64_t lengthOffset = std::int64_t(l1) + 8;
    if (lengthOffset < 4 || lengthOffset > size) return {};
    std::int32_t l2 = 0;
    if (!ReadLength(file, size - lengthOffset, l2)) return {};
    length = l2;
    offset = lengthOffset + l2;
  }
  if (length <= 0 || offset > size) return {};

  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (!file.seekg(size - offset) || !file.read(bytes.data(), static_cast<std::streamsize>(length))) return {};
  if (const std::size_t zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
  return bytes;
}

std::string CSellanAppDataLocation::ReadTrailerBlock() const { return ReadAppendedRecord(false); }

std::string CSellanAppDataLocation::ReadTrailerBlockBefore() const { return ReadAppendedRecord(true); }

std::string CSellanAppDataLocation::DecipherTrailerText(const std::string& strRecord) const {
  const std::size_t end = strRecord.find_first_not_of("0123456789abcdefABCDEF");
  const std::string hex = strRecord.substr(0, end);
  if (hex.empty()) return {};
  const std::string key = app::GetRecordKeyBytes();
  try {
    const CBlowfish cipher(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    return cipher.DecryptHexText(hex, ECB);
  } catch (const char*) {
    return {};  // a wrong key, a damaged text or a length that is not whole blocks
  }
}

std::wstring CSellanAppDataLocation::ReadNoticeFile() const {
  const std::wstring path = plat::JoinPath(plat::FolderOf(m_strProgramPath), L"Message.dat");
  if (!plat::IsRegularFile(path)) return {};
  MFC::CCrypto crypto(nullptr);
  if (!crypto.DeriveKeyFromStringA(app::GetNoticePassPhrase())) return {};
  std::ifstream file(plat::ToNativePath(path), std::ios::binary);
  if (!file) return {};
  const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  plat::CByteArray notice;
  if (!crypto.DecryptObject(plat::CByteArray(bytes), notice)) return {};
  return SJis2Unicode(std::string(notice.Bytes().begin(), notice.Bytes().end()));
}

void CSellanAppDataLocation::ShowNotice(const std::wstring& strNotice) const {
  if (!strNotice.empty()) AfxMessageBox(strNotice, MB_OK);
}
