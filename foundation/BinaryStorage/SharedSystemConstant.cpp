/*
 * Keeps a table of keys, each with a value and a comment, in step with a text file of
 * "key,value,comment" lines in the ANSI code page. Reading replaces the whole table and writing
 * replaces the whole file, both while holding one named mutex. flush() links them: it saves a
 * touched table before another file is loaded and at destruction.
 */
#include "foundation/BinaryStorage/SharedSystemConstant.h"

#include <algorithm>

#include "foundation/SmartLog.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

namespace {

// Sort weight of a code point in UTF-16 order: surrogate pairs (lead units D800-DBFF) sort below
// the BMP characters E000-FFFF.
std::uint32_t Utf16Weight(wchar_t c) {
  // Code points end at 10FFFF, so adding 200000 (hex) puts E000-FFFF above them all: FF21 weighs
  // 20FF21 and follows 1F600, which keeps its own value.
  const auto u = static_cast<std::uint32_t>(c);
  return u >= 0xE000 && u <= 0xFFFF ? u + 0x200000 : u;
}

}  // namespace

// Case matters, and a string that begins another sorts before it: "AB" precedes "ABC".
bool CUtf16Less::operator()(const std::wstring& a, const std::wstring& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return Utf16Weight(x) < Utf16Weight(y); });
}

CSharedSystemConstant::CSharedSystemConstant(const std::wstring& wstrFileName) : m_mutex(kMutexName) {
  if (!wstrFileName.empty()) {
    // Set before the read so that ReadFromFile sees an unchanged name and does not flush.
    m_wstrFileName = wstrFileName;
    ReadFromFile(wstrFileName);
  }
}

CSharedSystemConstant::~CSharedSystemConstant() { flush(); }

void CSharedSystemConstant::flush() {
  CSmartLog_ log(0, L"Ss01| CSharedSystemConstant::flush()");
  log.LogFormatLineW(L"Ss02| m_bReadOnly = %d", m_bReadOnly ? 1 : 0);
  // The touched mark is cleared by WriteToFile on success, so a failed save is tried again at the
  // next flush.
  if (!m_bReadOnly && m_bTouch) WriteToFile(m_wstrFileName, true);
}

bool CSharedSystemConstant::ReadFromFile(const std::wstring& rwstrFileName, bool bCreateIfNotExist) {
  CSmartLog_ log(0, L"Ss11| CSharedSystemConstant::ReadFromFile(rwstrFileName = %ls, bCreateIfNotExist = %d)",
                 rwstrFileName.c_str(), 0);
  static_cast<void>(bCreateIfNotExist);
  // Reading the same file again skips this and discards unsaved changes.
  if (rwstrFileName != m_wstrFileName) flush();

  plat::NamedMutexLock lock(m_mutex);
  // Up to here the table and name are untouched; any later failure leaves an empty table bound to
  // the new name.
  if (!lock.Holds()) return false;
  m_table.clear();
  m_bTouch = false;
  m_wstrFileName = rwstrFileName;
  log.LogFormatLineW(L"Ss12| m_wstrFileName = %ls", m_wstrFileName.c_str());
  if (!plat::PathExists(rwstrFileName)) {
    log.LogFormatLineW(L"Ss13| File not found: %ls", rwstrFileName.c_str());
    return false;
  }
  std::string bytes;
  {
    plat::LockedFile file(rwstrFileName, plat::LockedFile::kExisting);
    if (!file.IsOpen() || !file.ReadAll(bytes)) {
      log.LogFormatLineW(L"Ss14| strError = %d in file %ls", file.Error(), rwstrFileName.c_str());
      return false;
    }
  }
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::wstring text = plat::CodePageToWide(line, plat::CP_ACP);
    const std::size_t first = text.find(L',');
    // Lines without a comma or with an empty key are dropped, and a later write does not bring
    // them back.
    if (first == std::wstring::npos || first == 0) continue;
    const std::size_t second = text.find(L',', first + 1);
    // A repeated key takes the values of its last line.
    auto& entry = m_table[text.substr(0, first)];
    if (second == std::wstring::npos) {
      entry = {text.substr(first + 1), std::wstring()};
    } else {
      // Further commas belong to the comment: "K,1,a,b" gives value "1" and comment "a,b".
      entry = {text.substr(first + 1, second - first - 1), text.substr(second + 1)};
    }
  }
  return true;
}

bool CSharedSystemConstant::WriteToFile(const std::wstring& rwstrFileName, bool bForceWrite) {
  CSmartLog_ log(0, L"Ss21| CSharedSystemConstant::WriteToFile(rwstrFileName = %ls, bForceWrite = %d)",
                 rwstrFileName.c_str(), 1);
  log.LogFormatLineW(L"Ss22| m_bReadOnly = %d", m_bReadOnly ? 1 : 0);
  static_cast<void>(bForceWrite);
  if (rwstrFileName.empty()) return false;

  plat::NamedMutexLock lock(m_mutex);
  if (!lock.Holds()) return false;
  std::string bytes;
  // Both commas are written even without a comment, so a line read as "K,1" comes back as "K,1,".
  for (const auto& [key, entry] : m_table)
    bytes += plat::WideToCodePage(key + L"," + entry.first + L"," + entry.second, plat::CP_ACP) + "\r\n";
  // Written through to the (possibly remote) file before the lock is given back.
  plat::LockedFile file(rwstrFileName, plat::LockedFile::kCreate);
  // Any failed step returns with the touched mark kept.
  if (!file.IsOpen() || !file.ReplaceContent(bytes) || !file.FlushToDisk()) return false;
  m_bTouch = false;
  return true;
}

void CSharedSystemConstant::SetValue(const std::wstring& rwstrKey, const std::string& rstrValue) {
  // An existing key keeps its comment; a new one starts with an empty comment.
  m_table[rwstrKey].first = plat::CodePageToWide(rstrValue, plat::CP_ACP);
}
