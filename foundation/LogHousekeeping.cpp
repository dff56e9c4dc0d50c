/*
 * Deletes old log files by the newest time stamp written inside them, not by their file dates.
 * PurgeOldLogs turns a channel into file patterns, PurgeLogFiles turns the day count into a
 * threshold stamp and lists the matches, and ReadLastLogTimeStamp searches each file backwards
 * from its end. CListFilesW supplies the listings and can also be used alone.
 */
#include "foundation/LogHousekeeping.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "foundation/SmartLog.h"
#include "foundation/StringUtil.h"
#include "platform/fs/FileSystem.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// First whitespace-delimited word of a line.
std::string FirstWord(const std::string& line) {
  const std::size_t b = line.find_first_not_of(" \t\r\n\v\f");
  if (b == std::string::npos) return {};
  const std::size_t e = line.find_first_of(" \t\r\n\v\f", b);
  return line.substr(b, e == std::string::npos ? std::string::npos : e - b);
}

// Reads one line (up to and including '\n'); false at the end of the file.
bool ReadLine(std::FILE* f, std::string& line) {
  line.clear();
  // An int, because EOF must stay distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') return true;
    line += static_cast<char>(c);
  }
  // A last line without '\n' still counts as a line; an empty line inside the file has already
  // returned true above.
  return !line.empty();
}

}  // namespace

bool IsLogTimeStamp(const std::string& text) {
  static const char shape[] = "dddd/dd/dd-dd:dd:dd";
  // Only the shape is tested, not the calendar: "9999/99/99-99:99:99" passes, and so does a stamp
  // followed by ".123".
  if (text.size() < 19) return false;
  for (std::size_t i = 0; i < 19; ++i) {
    const char c = text[i];
    if (shape[i] == 'd' ? (c < '0' || c > '9') : c != shape[i]) return false;
  }
  return true;
}

std::wstring ReadLastLogTimeStamp(const std::wstring& path, int window, int step) {
  if (path.empty()) return {};
  // Binary mode keeps the fseek and ftell positions equal to byte offsets.
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(plat::ToNativePath(path).c_str(), "rb"));
  if (!f) return {};
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return {};
  const long size = std::ftell(f.get());
  if (size < 0) return {};
  long limit = size;
  // Zero or negative arguments become 1, so the window grows each round and the loop ends.
  long w = window > 0 ? window : 1;
  long s = step > 0 ? step : 1;
  for (;;) {
    bool last = false;
    if (size < w) {
      std::fseek(f.get(), 0, SEEK_SET);
      last = true;
    } else {
      std::fseek(f.get(), size - w, SEEK_SET);
      std::string partial;
      ReadLine(f.get(), partial);  // the rest of the line cut by the window
    }
    std::string best;
    std::string line;
    while (std::ftell(f.get()) < limit && ReadLine(f.get(), line)) {
      const std::string word = FirstWord(line);
      // Keeps the greatest stamp rather than the last, so lines written out of order do not
      // matter.
      if (IsLogTimeStamp(word) && word > best) best = word;
    }
    if (!best.empty()) return String2WString(best);
    // Moves the upper limit back to avoid rescanning. With size 1000 and window and step 100, the
    // rounds start at offsets 900, 700, 300 and 0, with limits 1000, 900, 700 and 300.
    limit -= s;
    s *= 2;
    w += s;
    if (last) return {};
  }
}

void PurgeLogFiles(const std::wstring& pattern, int days) {
  if (pattern.empty()) return;
  // 60 and -60 both give a span of -60; widening before llabs keeps the most negative int in
  // range.
  const double span = -std::llabs(static_cast<long long>(days));
  const std::wstring threshold(CTimeString(CSmartLog_::kTimeFormat, span));
  if (!IsLogTimeStamp(WString2String(threshold))) return;  // beyond the calendar: keep all
  const CListFilesW lister;
  const std::wstring folder = CListFilesW::GetFolder(pattern);
  for (const std::wstring& file : lister.ListFiles(folder, plat::FileNameOf(pattern))) {
    const std::wstring stamp = ReadLastLogTimeStamp(file, 100, 100);
    if (stamp.empty()) return;
    // Text order is time order here because the zero-filled fields run from year to second. A
    // stamp equal to the threshold is kept.
    if (stamp < threshold) plat::DeleteFile(file);
  }
}

void PurgeOldLogs(int iChannel, int days) {
  if (iChannel < 0 || iChannel >= CSmartLog_::GetChannelCount()) return;
  const std::wstring base = plat::NormalizeSeparators(CSmartLog_::GetBasePath(iChannel));
  if (base.empty()) return;
  std::wstring pattern = plat::InsertBeforeExtension(base, L"*", CSmartLog_::kDefaultExtension);
  PurgeLogFiles(pattern, days);
  if (pattern.size() < 260) {
    // Without a '/', npos + 1 wraps to 0 and the whole pattern counts as the name.
    const std::size_t nameAt = pattern.find_last_of(L'/') + 1;
    const std::size_t dot = pattern.rfind(L'.');
    // "a/log*.txt" becomes "a/log*" and is then searched as "a/log*.bak". In "a.b/log*" the dot at
    // 1 lies before the name at 4, so it stays.
    if (dot != std::wstring::npos && dot >= nameAt) pattern.erase(dot);
    PurgeLogFiles(pattern + L".bak", days);
  }
}

std::wstring CListFilesW::GetFolder(const std::wstring& path) {
  const std::wstring full = plat::FullPath(path);
  return full.empty() ? full : plat::FolderOf(full);
}

std::wstring CListFilesW::TrimFolder(const std::wstring& folder) const {
  return plat::WithoutTrailingSeparator(folder.empty() ? m_strFolder : folder);
}

std::vector<std::wstring> CListFilesW::ListFiles(const std::wstring& folder,
                                                 const std::wstring& pattern) const {
  std::vector<std::wstring> out;
  const std::wstring dir = TrimFolder(folder);
  for (const plat::FindEntry& e : plat::ListDirectory(dir, pattern))
    if (!e.isDirectory) out.push_back(plat::JoinPath(dir, e.name));
  return out;
}

bool CListFilesW::Exists(const std::wstring& pattern, const std::wstring& folder) const {
  const std::wstring dir = TrimFolder(folder);
  if (dir.empty()) return false;
  std::wstring path = dir + L'/' + pattern;
  if (plat::IsPathSeparator(path.back())) path.pop_back();
  // Split again because the pattern may hold a subfolder. Folder "/d/logs" with an empty pattern
  // becomes "/d/logs/", loses its last separator and is looked up as "logs" in "/d".
  const std::wstring name = plat::FileNameOf(path);
  const std::wstring parent = plat::FolderOf(path);
  if (name.empty() || parent.empty()) return false;
  return !plat::ListDirectory(parent, name).empty();
}

std::vector<std::wstring> CListFilesW::ListDirectories(const std::wstring& pattern,
                                                       const std::wstring& folder) const {
  std::vector<std::wstring> out;
  const std::wstring dir = TrimFolder(folder);
  if (dir.empty()) return out;
  for (const plat::FindEntry& e : plat::ListDirectory(dir, pattern))
    if (e.isDirectory && e.name != L"." && e.name != L"..") out.push_back(plat::JoinPath(dir, e.name));
  return out;
}
