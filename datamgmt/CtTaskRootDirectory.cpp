/*
 * Reads the CT data roots from the registry and walks their subfolders, handing the identifier and
 * path of each accepted task folder to the cache. Init must run before a scan, since the root list
 * is empty and the cache pointer null until then. A scan tests for the marker files first and
 * reads the status record second; only a folder that passes both reaches the lists and the cache.
 * The stop flag is polled between roots and between folders, and not even Init resets it.
 */
#include "datamgmt/CtTaskRootDirectory.h"

#include <algorithm>

#include "datamgmt/CtTaskDirectoryCache.h"
#include "datamgmt/RegistryGeneral.h"
#include "foundation/BinaryStorage/CtTaskConstant.h"
#include "foundation/LogHousekeeping.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"

namespace {

// The blank is added only when the name already holds text, so an unset part leaves no double or
// leading blank: "A", "", "B" gives "A B".
void AppendPart(std::string& name, const std::string& part) {
  if (part.empty()) return;
  if (!name.empty()) name += ' ';
  name += part;
}

}  // namespace

CCtTaskRootDirectory::CCtTaskRootDirectory() {
  CSmartLog_ log(0, L"Kr01| CCtTaskRootDirectory::CCtTaskRootDirectory()");
}

CCtTaskRootDirectory::~CCtTaskRootDirectory() {
  CSmartLog_ log(0, L"Kr02| CCtTaskRootDirectory::~CCtTaskRootDirectory()");
  m_vecstrRootDirectory.clear();
  m_vecwstrCtTaskDirectory.clear();
  m_vecwstrCtTaskDescription.clear();
}

bool CCtTaskRootDirectory::IsNetworkPath(const std::wstring& rwstrPath) {
  // The size test must come first, as it guards the two index accesses. A path with two leading
  // separators is decided here without asking about its mount.
  if (rwstrPath.size() >= 2 && plat::IsPathSeparator(rwstrPath[0]) && plat::IsPathSeparator(rwstrPath[1]))
    return true;
  return plat::IsOnNetworkMount(rwstrPath);
}

void CCtTaskRootDirectory::Init(CCtTaskDirectoryCache* pCache, bool bUseOnlyLocalPath) {
  CSmartLog_ log(0, L"Kr03| CCtTaskRootDirectory::Init(bUseOnlyLocalPath = %d)", bUseOnlyLocalPath ? 1 : 0);
  m_pCache = pCache;
  // Emptied before the registry is read, so that a second Init replaces the roots instead of
  // adding to them, and a throwing read leaves none of the old ones behind.
  m_vecstrRootDirectory.clear();
  m_vecstrRootDirectory.push_back(CRegistryGeneral_ZRKDForCT().GetstrFullPathCtDataRootDirectory());
  for (const std::wstring& root : CRegistryGeneral_ZRKDForCT().GetvectstrCtTaskSecondaryRootDirectories())
    m_vecstrRootDirectory.push_back(root);
  if (bUseOnlyLocalPath) {
    // The filter also covers the primary root. If every root is on the network the list ends up
    // empty, and a scan then finds nothing to do.
    std::erase_if(m_vecstrRootDirectory, [&](const std::wstring& root) {
      const bool bNetwork = IsNetworkPath(root);
      if (bNetwork) log.LogFormatLineW(L"Kr04| Network root dropped: %ls", root.c_str());
      return bNetwork;
    });
  }
  log.LogFormatLineW(L"Kr05| m_vecstrRootDirectory.size() = %d", static_cast<int>(m_vecstrRootDirectory.size()));
}

void CCtTaskRootDirectory::ListupCtTaskDirectoryUnderAllRoot() {
  CSmartLog_ log(0, L"Kr06| CCtTaskRootDirectory::ListupCtTaskDirectoryUnderAllRoot()");
  const std::vector<std::wstring> patterns = {L"CT_*.*", L"PA_*.*"};
  log.LogFormatLineW(L"Kr07| m_vecstrRootDirectory.size() = %d", static_cast<int>(m_vecstrRootDirectory.size()));
  for (auto it = m_vecstrRootDirectory.rbegin(); it != m_vecstrRootDirectory.rend(); ++it) {
    // Tested here as well as per folder, so that a stop also spares the listing of the roots still
    // to come.
    if (m_bStopRequested) return;
    log.LogFormatLineW(L"Kr08| Search begins: %ls", it->c_str());
    ListupCtTaskDirectoryUnderARoot(*it, patterns);
  }
}

std::string CCtTaskRootDirectory::ComposePatientName(const std::string (&kanji)[3], const std::string (&kana)[3],
                                                     const std::string (&alphabet)[3]) {
  // One set part is enough to choose a script, and scripts are not mixed: with only the kana
  // family name and a full alphabet name set, the result is the kana family name alone.
  auto anySet = [](const std::string (&parts)[3]) {
    return !parts[0].empty() || !parts[1].empty() || !parts[2].empty();
  };
  std::string name;
  if (anySet(kanji)) {
    for (const std::string& part : kanji) AppendPart(name, part);
  } else if (anySet(kana)) {
    for (const std::string& part : kana) AppendPart(name, part);
  } else {
    for (const std::string& part : alphabet) AppendPart(name, part);
  }
  return name;
}

void CCtTaskRootDirectory::ListupCtTaskDirectoryUnderARoot(const std::wstring& rstrRootDirectory,
                                                           const std::vector<std::wstring>& vecwstrPatterns) {
  CSmartLog_ log(0, L"Kr09| CCtTaskRootDirectory::ListupCtTaskDirectoryUnderARoot(rstrRootDirectory = %ls)",
                 rstrRootDirectory.c_str());
  const CListFilesW lister;
  for (const std::wstring& pattern : vecwstrPatterns) {
    std::vector<std::wstring> folders = lister.ListDirectories(pattern, rstrRootDirectory);
    // Turns a listing f1, f2, f3 into f3, f2, f1, so that f1 registers last and keeps a disputed
    // identifier.
    std::reverse(folders.begin(), folders.end());
    for (const std::wstring& folder : folders) {
      if (m_bStopRequested) {
        log.LogFormatLineW(L"Kr10| Stop requested.");
        return;
      }
      const std::wstring wstrName = plat::FileNameOf(folder);
      // Either marker is enough. Testing before the status is read passes over subfolders that
      // merely match the name pattern.
      if (!lister.Exists(L"Constants.csv", folder) && !lister.Exists(L"Constants*.xml", folder)) {
        log.LogFormatLineW(L"Kr11| Constants* is NOT found");
        log.LogFormatLineW(L"Kr12| There is no Constants.csv or Constants*.xml");
        log.LogFormatLineW(L"Kr13| %ls", wstrName.c_str());
        continue;
      }
      CCtTaskConstant ctc(true);
      const bool bRead = ctc.ReadFromDirectory(folder);
      // The identifier is the key in the cache, so a record that was read but has an empty one is
      // treated like a failed read.
      if (!bRead || ctc.CtTaskId.empty()) {
        log.LogFormatLineW(L"Kr14| No task identifier in the status of %ls: skipped", wstrName.c_str());
        continue;
      }
      // "%12s": right-aligned in 12 characters, longer identifiers whole.
      const std::string strPatientId =
          std::string(ctc.PatientID.size() < 12 ? 12 - ctc.PatientID.size() : 0, ' ') + ctc.PatientID;
      const std::string strPatientName = ComposePatientName(
          {ctc.PatientName_Kanji_Family, ctc.PatientName_Kanji_Middle, ctc.PatientName_Kanji_Given},
          {ctc.PatientName_Kana_Family, ctc.PatientName_Kana_Middle, ctc.PatientName_Kana_Given},
          {ctc.PatientName_Alphabet_Given, ctc.PatientName_Alphabet_Middle, ctc.PatientName_Alphabet_Family});
      // Patient data never stands in plain text in a log.
      log.WritePrivateLine(L"Kr15| strPatientID = " + String2WString(strPatientId) +
                               L", strPatientName = " + String2WString(strPatientName),
                           L' ');
      log.LogFormatLineW(L"Kr16| %ls, strCtTaskId = %ls", wstrName.c_str(), String2WString(ctc.CtTaskId).c_str());
      // Both lists are filled together, so equal indexes describe the same folder. They are filled
      // even when there is no cache to register with.
      m_vecwstrCtTaskDirectory.push_back(folder);
      m_vecwstrCtTaskDescription.push_back(plat::JoinPath(rstrRootDirectory, wstrName) + L' ' +
                                           String2WString(strPatientId) + L' ' + String2WString(strPatientName));
      if (m_pCache) m_pCache->Register(ctc.CtTaskId, WString2String(folder));
    }
  }
}
