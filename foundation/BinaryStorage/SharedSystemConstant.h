// A system-constant file that processes of several machines update on a shared folder: a table of
// wide texts, key -> (value, comment), keys in UTF-16 code-unit order, stored as plain lines
// "key,value,comment" (CR LF, no escaping) in CP932, which is byte for byte the CSystemConstant_Simple
// form for ASCII text without commas. Reads and writes hold the class's one named mutex
// "CSharedSystemConstant_BD884AD8-FBB0-4E5D-8F32-E9527B3C4ACC" (this user's processes, no time
// limit) and an exclusive flock() of the open file, so every other process that uses this class,
// here or on another machine sharing the folder, is kept out while the file is open; a file another
// process holds is a failure, not a wait (callers retry). The object is bound to one file at a
// time: reading another file, and the destructor, first write a dirty table back (flush) unless the
// object is read-only. The table's own functions take no lock: a caller that changes entries holds
// GetMutex() around the change and MarkTouched(), releases it, then calls flush().
#pragma once
#include <map>
#include <string>
#include <utility>

#include "platform/sync/NamedMutex.h"

// Orders wide texts as their UTF-16 code units would be ordered.
struct CUtf16Less {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

class CSharedSystemConstant {
 public:
  using Table = std::map<std::wstring, std::pair<std::wstring, std::wstring>, CUtf16Less>;

  // Reads the file when the name is not empty.
  explicit CSharedSystemConstant(const std::wstring& wstrFileName = std::wstring());
  ~CSharedSystemConstant();
  CSharedSystemConstant(const CSharedSystemConstant&) = delete;
  CSharedSystemConstant& operator=(const CSharedSystemConstant&) = delete;

  // Binds the object to the file (flushing the previous one when the name differs) and replaces the
  // table with its lines: key before the first ',', value up to the second ',', comment after it;
  // a line with one ',' gives the text after it as value; lines without ',' or with an empty key
  // are left out. A missing file is never created (bCreateIfNotExist is not used): false, table
  // empty. False also when the file is busy or unreadable.
  bool ReadFromFile(const std::wstring& rwstrFileName, bool bCreateIfNotExist = false);
  // Writes every entry in key order; the file is created when missing and ends after the last line.
  // Clears the touch flag. False for an empty name or a busy or unwritable file (flag kept).
  bool WriteToFile(const std::wstring& rwstrFileName, bool bForceWrite = true);
  // Writes the table to the bound file when it is touched and the object not read-only.
  void flush();

  // Inserts or replaces the entry (the value from CP932 text), keeping its comment. No lock, no
  // touch flag.
  void SetValue(const std::wstring& rwstrKey, const std::string& rstrValue);
  // Removes the entry at the position; returns the position after it. No lock, no touch flag.
  Table::iterator RemoveEntry(Table::const_iterator position) { return m_table.erase(position); }
  const Table& GetTable() const { return m_table; }

  void MarkTouched() { m_bTouch = true; }
  bool IsTouched() const { return m_bTouch; }
  void SetReadOnly(bool bReadOnly) { m_bReadOnly = bReadOnly; }
  bool IsReadOnly() const { return m_bReadOnly; }
  const std::wstring& GetFileName() const { return m_wstrFileName; }
  plat::NamedMutex& GetMutex() { return m_mutex; }

  static constexpr const wchar_t* kMutexName = L"CSharedSystemConstant_BD884AD8-FBB0-4E5D-8F32-E9527B3C4ACC";

 private:
  Table m_table;
  bool m_bTouch = false;
  std::wstring m_wstrFileName;
  plat::NamedMutex m_mutex;
  bool m_bReadOnly = false;
};
