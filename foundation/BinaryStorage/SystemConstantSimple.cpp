/*
 * Loads and saves a key table as CSV records, guarding the table and the file by separate locks.
 * Reading and writing first take the object's recursive mutex and then the named mutex derived
 * from the path, while the single-entry functions need only the former. The map base carries the
 * data between the CSV streams and the accessors, and the touch flag changes under the same lock
 * as the table. Failures on the file path are logged with a numbered code and returned as false.
 */
#include "foundation/BinaryStorage/SystemConstantSimple.h"

#include <exception>

#include "foundation/BinaryStorage/CsvStream.h"
#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"
#include "platform/sync/NamedMutex.h"

namespace {

// Root passes access(W_OK) whatever the mode, so a file whose mode has no write bit at all counts
// as read-only too (the read-only attribute a Windows program clears).
bool IsWritable(const std::wstring& path) {
  // Mode 0444 & 0222 gives 0, so the result is false even if CanWrite agrees; mode 0644 leaves
  // 0200 and passes.
  unsigned permissions = 0;
  return plat::CanWrite(path) && plat::GetPermissions(path, permissions) && (permissions & 0222) != 0;
}

// Adds owner read and write to the file's mode; true on success.
bool MakeWritable(const std::wstring& path) {
  // The OR keeps the bits already set: 0444 becomes 0644.
  unsigned permissions = 0;
  return plat::GetPermissions(path, permissions) && plat::SetPermissions(path, permissions | 0600);
}

// The file mutex, held for a scope when the wait succeeded; an abandoned wait is owned (and
// given back) but counts as failure, as does a time-out.
class CFileMutexLock {
 public:
  CFileMutexLock(const std::wstring& path, DWORD timeoutMs)
      : m_mutex(CSystemConstant_Simple::GetFileMutexName(path)), m_lock(m_mutex, timeoutMs) {}
  bool Acquired() const { return m_lock.Result() == plat::WaitResult::Acquired; }

 private:
  // Must stay declared before m_lock: members are destroyed in reverse order, so the lock is given
  // back while the mutex object still exists.
  plat::NamedMutex m_mutex;
  plat::NamedMutexLock m_lock;
};

}  // namespace

CSystemConstant_Simple::CSystemConstant_Simple(DWORD dwFileMutexTimeoutMs)
    : m_dwFileMutexTimeoutMs(dwFileMutexTimeoutMs) {}

CSystemConstant_Simple::~CSystemConstant_Simple() = default;

std::wstring CSystemConstant_Simple::GetFileMutexName(const std::wstring& rwstrFileName) {
  // Readers and writers both reach this through CFileMutexLock, so they compute the same name for
  // the same path text.
  return L"Global\\CSystemConstant_" + plat::NormalizeSeparators(rwstrFileName);
}

bool CSystemConstant_Simple::ReadFromFile(const std::string& rstrFileName, bool bSkipChMod) {
  // The cast selects the wide overload, which does the work; that call is virtual, so a derived
  // override of it is reached from here too.
  return ReadFromFile(static_cast<const std::wstring&>(String2WString(rstrFileName)), bSkipChMod);
}

bool CSystemConstant_Simple::ReadFromFile(const std::wstring& rwstrFileName, bool bSkipChMod) {
  CSmartLog_ log(0, L"Sc01| CSystemConstant_Simple::ReadFromFile(rwstrFileName = %ls, bSkipChMod = %d)",
                 rwstrFileName.c_str(), bSkipChMod ? 1 : 0);
  log.LogFormatLineW(L"Sc02| rwstrFileName = %ls", rwstrFileName.c_str());
  // The object's mutex comes before the file mutex, as in WriteToFile. With opposite orders, two
  // threads sharing one object could block each other until the file wait times out.
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  // Done before the mutex and existence checks, so their early returns cannot leave the previous
  // file's entries behind.
  clear();
  m_bTouch = false;

  CFileMutexLock fileLock(rwstrFileName, m_dwFileMutexTimeoutMs);
  if (!fileLock.Acquired()) {
    log.LogFormatLineW(L"Sc03| The file is open by another object.");
    return false;
  }
  if (!plat::PathExists(rwstrFileName)) {
    log.LogFormatLineW(L"Sc04| File not exist.");
    return false;
  }
  if (!bSkipChMod && !IsWritable(rwstrFileName)) {
    log.LogFormatLineW(L"Sc05| chmod for write");
    const bool bIsError = !MakeWritable(rwstrFileName);
    log.LogFormatLineW(L"Sc06| bIsError = %d", bIsError ? 1 : 0);
    // Gives up only when the mode change failed and the file is still not writable; another
    // process may have changed the mode in between.
    if (bIsError && !IsWritable(rwstrFileName)) {
      log.LogFormatLineW(L"Sc07| Failed in changing write-access mode.");
      return false;
    }
  }
  try {
    CifstreamCsv_<0> in(rwstrFileName);
    while (!in.IsEof()) {
      // Fresh strings for each record, so one with missing fields cannot inherit the value or
      // comment of the record before it.
      std::string strKey, strValue, strComment;
      in.ReadField(strKey, false);
      strKey = UnescapeCsvField(strKey);
      in >> strValue >> strComment;
      // Moves to the next record whatever is left on this one: "k,v,c,x" stores v and c under k,
      // and x is dropped.
      in.SkipLine();
      if (!strKey.empty()) (*this)[strKey] = {strValue, strComment};
    }
  } catch (const std::string& strError) {
    log.LogFormatLineW(L"Sc08| strError = %ls", String2WString(strError).c_str());
    return false;
  } catch (...) {
    log.LogFormatLineW(L"Sc09| error");
    return false;
  }
  return true;
}

bool CSystemConstant_Simple::WriteToFile(const std::wstring& rwstrFileName) {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  CSmartLog_ log(0, L"Sc11| CSystemConstant_Simple::WriteToFile(rwstrFileName = %ls, bSaveComment = %d)",
                 rwstrFileName.c_str(), 1);
  log.LogFormatLineW(L"Sc12| m_bTouch    = %d", m_bTouch ? 1 : 0);
  if (rwstrFileName.empty()) return false;

  CFileMutexLock fileLock(rwstrFileName, m_dwFileMutexTimeoutMs);
  if (!fileLock.Acquired()) {
    log.LogFormatLineW(L"Sc13| The file is open by another object.");
    return false;
  }
  try {
    log.LogFormatLineW(L"Sc14| try entry %d", static_cast<int>(size()));
    // The file's contents are replaced from here on, so the named mutex must already be held.
    CofstreamCsv_<0> out(rwstrFileName);
    for (const auto& [strKey, entry] : *this) {
      out << strKey << entry.first << entry.second;
      out.EndLine();
      log.LogFormatLineW(L"Sc15| %ls => %ls", String2WString(strKey).c_str(), String2WString(entry.first).c_str());
    }
    // Closed explicitly so that buffered text is written out while fail() can still be asked; in
    // the destructor an error would go unnoticed.
    out.close();
    // A full device or a failed flush: the stream's error state is the only sign.
    if (out.fail()) {
      log.LogFormatLineW(L"Sc19| The file could not be written.");
      return false;
    }
  } catch (const std::string& strError) {
    log.LogFormatLineW(L"Sc16| exception : %ls", String2WString(strError).c_str());
    return false;
  } catch (const std::exception& e) {
    log.LogFormatLineW(L"Sc17| exception caught: %ls", String2WString(e.what()).c_str());
    return false;
  } catch (...) {
    log.LogFormatLineW(L"Sc18| unknown exception");
    return false;
  }
  m_bTouch = true;
  return true;
}

std::string CSystemConstant_Simple::GetstrValue(const std::string& rstrKey, const std::string& strDefault) const {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  // find() never inserts, unlike operator[], so a look-up leaves the table as it is. The text is
  // returned by value and stays valid after the lock is released.
  const auto it = find(rstrKey);
  return it == end() ? strDefault : it->second.first;
}

void CSystemConstant_Simple::SetstrValue(const std::string& rstrKey, const std::string& rstrValue) {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  (*this)[rstrKey].first = rstrValue;
  // Set even when the new value equals the old one.
  m_bTouch = true;
}

// The position must refer to an existing entry, not end(). The lock covers this one call, so a
// loop that walks and removes has to hold GetMutex() throughout and continue from the returned
// iterator.
CSystemConstant_Simple::iterator CSystemConstant_Simple::RemoveEntry(const_iterator position) {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  m_bTouch = true;
  return erase(position);
}

bool CSystemConstant_Simple::IsTouched() const {
  std::lock_guard<std::recursive_mutex> guard(m_mutex);
  return m_bTouch;
}
