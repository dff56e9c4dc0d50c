// A system-constant file: a table of named narrow (CP932) texts, key -> (value, comment), kept in
// ascending byte order of the keys and stored as CSV records "key,value,comment" (CsvStream.h
// escapes). Every operation holds the object's in-process mutex; every read and write of a file
// also holds the machine-wide named mutex "Global\CSystemConstant_<path with '/' separators>" for at
// most the file-mutex time-out (10 s unless set), so no reader sees a half-written table of another
// process. The path is taken as the caller spells it: two spellings of one file do not exclude each
// other. A read replaces the table (emptied also when it fails); nothing is written at destruction.
// The std::map base is the table itself; its own members take no lock.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/wintypes.h"

class CSystemConstant_Simple : public std::map<std::string, std::pair<std::string, std::string>> {
 public:
  static constexpr DWORD kDefaultFileMutexTimeoutMs = 10000;

  explicit CSystemConstant_Simple(DWORD dwFileMutexTimeoutMs = kDefaultFileMutexTimeoutMs);
  virtual ~CSystemConstant_Simple();
  CSystemConstant_Simple(const CSystemConstant_Simple&) = delete;
  CSystemConstant_Simple& operator=(const CSystemConstant_Simple&) = delete;

  // Replaces the table with the file's records: the key is a token (it ends at the first blank),
  // value and comment are texts, further fields are ignored, records with an empty key are left
  // out and a later record of a key replaces an earlier one. A read-only file is made writable
  // first unless bSkipChMod. False (table empty or holding what was read so far) when the file
  // mutex is not obtained in time, the file is missing, stays read-only or cannot be opened.
  virtual bool ReadFromFile(const std::wstring& rwstrFileName, bool bSkipChMod);
  // The path as CP932 text.
  virtual bool ReadFromFile(const std::string& rstrFileName, bool bSkipChMod);
  // Writes every entry (the comment always) in key order, replacing the file; sets the touch flag.
  // False for an empty path, when the file mutex is not obtained in time, when the file cannot be
  // created or when writing it failed (a full device); the touch flag is then left as it was.
  bool WriteToFile(const std::wstring& rwstrFileName);

  // The key's value, or strDefault when the key is not in the table (an empty value stays empty).
  std::string GetstrValue(const std::string& rstrKey, const std::string& strDefault) const;
  // Inserts the key (with an empty comment) when missing, replaces its value, keeps its comment.
  void SetstrValue(const std::string& rstrKey, const std::string& rstrValue);
  // Removes the entry at the position; returns the position after it.
  iterator RemoveEntry(const_iterator position);

  // Set by changes and by a successful write, cleared by every read.
  bool IsTouched() const;

  DWORD GetFileMutexTimeout() const { return m_dwFileMutexTimeoutMs; }
  void SetFileMutexTimeout(DWORD dwMilliseconds) { m_dwFileMutexTimeoutMs = dwMilliseconds; }
  // Name of the named mutex that guards the file.
  static std::wstring GetFileMutexName(const std::wstring& rwstrFileName);
  // The in-process mutex (re-entrant): owners that change the table in several steps hold it.
  std::recursive_mutex& GetMutex() const { return m_mutex; }

 protected:
  bool m_bTouch = false;
  mutable std::recursive_mutex m_mutex;

 private:
  DWORD m_dwFileMutexTimeoutMs;
};
