// Log housekeeping: deleting a channel's old daily files by their newest time stamp. The path
// helpers that the log writer shares with it (plat::InsertBeforeExtension, plat::EnsureFolderOfPath)
// are in platform/fs.
#pragma once
#include <string>
#include <vector>

// Deletes the channel's log files (its base path with "*" before the extension) and its ".bak"
// files whose newest time stamp is older than |days| days. Does nothing for an invalid channel.
void PurgeOldLogs(int iChannel, int days);
// Deletes every file matching the full-path pattern whose newest time stamp is older than now
// minus |days| days. A matching file without any time stamp ends the purge.
void PurgeLogFiles(const std::wstring& pattern, int days);
// The greatest time stamp ("yyyy/mm/dd-hh:mm:ss..." as the first word of a line) near the end of
// the file, searching back from the last |window| bytes in growing steps; empty when none.
std::wstring ReadLastLogTimeStamp(const std::wstring& path, int window, int step);
// Whether the text starts with the 19-character stamp shape "dddd/dd/dd-dd:dd:dd".
bool IsLogTimeStamp(const std::string& text);

class CListFilesW {
 public:
  CListFilesW() = default;
  explicit CListFilesW(const std::wstring& folder) : m_strFolder(folder) {}
  virtual ~CListFilesW() = default;

  // The folder part of the full form of the path, without a trailing separator.
  static std::wstring GetFolder(const std::wstring& path);
  // The folder (or the object's own when empty) without one trailing separator.
  std::wstring TrimFolder(const std::wstring& folder) const;
  // Full paths of the entries matching the pattern that are not folders.
  std::vector<std::wstring> ListFiles(const std::wstring& folder, const std::wstring& pattern) const;
  // Whether any entry of the folder (the object's own when empty), file or subfolder, matches the
  // pattern; the pattern comes first. One trailing separator of folder + pattern is ignored, so an
  // empty pattern asks whether the folder itself exists. False without a folder or a match.
  bool Exists(const std::wstring& pattern, const std::wstring& folder) const;
  // Full paths (folder/name) of the folder's subfolders whose names match the pattern, "." and
  // ".." left out, in listing order (case-insensitive name order); empty without a folder.
  std::vector<std::wstring> ListDirectories(const std::wstring& pattern,
                                            const std::wstring& folder) const;

  std::wstring m_strFolder;
};
