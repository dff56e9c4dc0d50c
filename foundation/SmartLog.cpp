/*
 * Writes indented log lines to files that are registered once as channels and then addressed by
 * index. A scope object writes an opening line, raises its thread's depth and undoes this in its
 * destructor; its messages pass through WriteLine, FormatLine and StoreLine to AppendToFile. The
 * process-wide tables are guarded by one lock, while a named mutex per channel guards the file
 * writing. Where both are needed, the named mutex is taken first and the table lock is held only
 * briefly inside it. While a CLogLineHold exists, lines collect in memory instead.
 */
#include "foundation/SmartLog.h"

#include <cwctype>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/StringUtil.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Process.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/Text.h"

// Applies to all channels of the process. StoreLine reads it under the table lock, just before it
// decides between queueing and writing.
std::atomic<bool> g_bHoldLogLines{false};

namespace {

struct Channel {
  std::wstring filePath;
  std::wstring basePath;
  std::wstring mutexName;
  bool restrictedMutex = false;
  std::map<std::uint32_t, std::int32_t> depths;  // thread id -> scope depth
  // Lines kept back during a hold, in order of arrival; the next StoreLine or the end of the hold
  // writes them.
  std::vector<std::wstring> heldLines;
  // Shared, so that a writer can copy the pointer under the table lock and wait for the mutex
  // after releasing that lock.
  std::shared_ptr<plat::NamedMutex> mutex;
};

// Process-wide tables. Channels are never removed; a deque keeps references stable.
struct Tables {
  // Guards all members below. It is not recursive: code that holds it must not call GetFilePath,
  // GetDepth, GetErrorLogFileName or another function that locks it again.
  std::mutex lock;
  std::deque<Channel> channels;
  std::map<std::string, int> names;
  std::wstring errorLogFileName;
};

Tables& T() {
  static auto* tables = new Tables;  // lives until exit, also for logging from static destructors
  return *tables;
}

std::uint32_t ThreadId() { return static_cast<std::uint32_t>(plat::GetCurrentThreadId()); }

// "%06X" of the process identifier, made once per process (again in a forked child).
std::wstring ProcessIdText() {
  static std::mutex lock;
  static plat::ProcessId pid = 0;
  static std::wstring text;
  std::lock_guard<std::mutex> g(lock);
  if (pid != plat::GetCurrentProcessId()) {
    pid = plat::GetCurrentProcessId();
    text = FormatWString(L"%06X", static_cast<unsigned>(pid));
  }
  return text;
}

// File bytes of a line: UTF-8, each line feed written as CR LF (text mode).
std::string FileBytes(const std::wstring& text) {
  std::wstring crlf;
  crlf.reserve(text.size() + 2);
  for (wchar_t c : text) {
    if (c == L'\n') crlf += L'\r';
    crlf += c;
  }
  return plat::ToUtf8(crlf);
}

std::wstring LastComponent(const std::wstring& path) {
  const std::size_t pos = path.find_last_of(L"/\\");
  return pos == std::wstring::npos ? path : path.substr(pos + 1);
}

}  // namespace

// ---- registration ----------------------------------------------------------------------------

int CSmartLog_::GetiLogFileAccessKey(const std::wstring& basePath, const std::string& channelName,
                                     const std::wstring& suffixFormat, bool restrictedMutex,
                                     bool createFolder, bool processId) {
  if (basePath.empty()) return -1;
  const std::wstring base = plat::NormalizeSeparators(basePath);
  // The suffix is evaluated once, at registration. The same base path registered later with a
  // different suffix gives a different file path and thus a new channel.
  const std::wstring dateSuffix = CTimeString(suffixFormat);
  std::wstring suffix = dateSuffix;
  if (processId) suffix += FormatWString(L"_%08X", static_cast<unsigned>(plat::GetCurrentProcessId()));
  const std::wstring filePath = plat::InsertBeforeExtension(base, suffix, CSmartLog_::kDefaultExtension);
  const std::wstring folder = plat::FolderOf(filePath);
  if (!plat::IsDirectory(folder)) {
    if (createFolder) plat::EnsureFolderOfPath(filePath);
    // Checked again because creation may be disallowed or may fail; a channel is never added for a
    // missing folder.
    if (!plat::IsDirectory(folder)) return -1;
  }

  int index = -1;
  bool added = false;
  std::wstring errorLog;
  {
    Tables& t = T();
    std::lock_guard<std::mutex> g(t.lock);
    for (std::size_t i = 0; i < t.channels.size(); ++i) {
      // The full file path identifies a channel. A repeated registration gets the existing index,
      // and the channel keeps the settings of its first registration.
      if (t.channels[i].filePath == filePath) {
        index = static_cast<int>(i);
        break;
      }
    }
    if (index < 0) {
      Channel c;
      c.filePath = filePath;
      c.basePath = base;
      // Taken from the base path without the suffix, so files that differ only in date or process
      // identifier share one named mutex.
      c.mutexName = LastComponent(basePath);
      c.restrictedMutex = restrictedMutex;
      c.mutex = std::make_shared<plat::NamedMutex>(c.mutexName);
      t.channels.push_back(std::move(c));
      index = static_cast<int>(t.channels.size()) - 1;
      added = true;
    }
    // A name that is already registered moves to the new index.
    if (!channelName.empty()) t.names[channelName] = index;
    // The first successful registration fixes the error log for the whole process; later channels
    // share it, whatever their folder.
    if (t.errorLogFileName.empty())
      t.errorLogFileName = plat::JoinPath(folder, L"ErrorLog" + dateSuffix + L".txt");
    errorLog = t.errorLogFileName;
  }
  // Runs after the table lock is released, because the log object takes that lock itself. The flag
  // limits the start lines to newly added channels.
  if (added) {
    CSmartLog_ log(index, L"I6wq| ##### Start SmartLog ##### GetiLogFileAccessKey(%ls)", base.c_str());
    log.LogFormatLineW(L"I6wr| m_strErrorLogFileName = %ls)", errorLog.c_str());
  }
  return index;
}

// An unknown name gives -1, which the other functions accept as an index without a channel.
int CSmartLog_::GetLogChannelId(const std::string& channelName) {
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.names.find(channelName);
  return it == t.names.end() ? -1 : it->second;
}

int CSmartLog_::GetChannelCount() {
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  return static_cast<int>(t.channels.size());
}

std::wstring CSmartLog_::GetFilePath(int iChannel) {
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  // An index out of range gives empty text; as a file path this makes the scope methods skip
  // formatting and AppendToFile refuse the write.
  if (iChannel < 0 || iChannel >= static_cast<int>(t.channels.size())) return {};
  return t.channels[static_cast<std::size_t>(iChannel)].filePath;
}

std::wstring CSmartLog_::GetBasePath(int iChannel) {
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  if (iChannel < 0 || iChannel >= static_cast<int>(t.channels.size())) return {};
  return t.channels[static_cast<std::size_t>(iChannel)].basePath;
}

std::wstring CSmartLog_::GetMutexName(int iChannel) {
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  if (iChannel < 0 || iChannel >= static_cast<int>(t.channels.size())) return {};
  return t.channels[static_cast<std::size_t>(iChannel)].mutexName;
}

std::wstring CSmartLog_::GetErrorLogFileName() {
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  return t.errorLogFileName;
}

// ---- scope objects ---------------------------------------------------------------------------

void CSmartLog_::Init(int iChannel) {
  m_iChannel = m_iSavedChannel = iChannel;
  // No channel, no file: a scope of hot code without a log takes no lock.
  if (iChannel >= 0) m_strFilePath = GetFilePath(iChannel);
}

CSmartLog_::CSmartLog_(int iChannel, const wchar_t* format, ...) {
  Init(iChannel);
  if (format && *format) {
    va_list args;
    va_start(args, format);
    WriteScopeLineW(kScope, format, args);
    va_end(args);
  }
}

CSmartLog_::CSmartLog_(const char* channelName, const wchar_t* format, ...) {
  Init(channelName ? GetLogChannelId(channelName) : -1);
  if (format && *format) {
    va_list args;
    va_start(args, format);
    WriteScopeLineW(kScope, format, args);
    va_end(args);
  }
}

CSmartLog_::~CSmartLog_() {
  // OpenScope may have set m_iChannel to -1 to silence the messages inside the scope; the closing
  // line needs the real channel again.
  m_iChannel = m_iSavedChannel;
  // Lowered before the closing line is written, so that this line is indented like the opening
  // one, which EnterScope writes before raising the depth.
  if (IsEnabled()) AddDepth(m_iChannel, -1);
  if (!m_strScopeName.empty()) WriteLine(m_strScopeName, L'>', false);
}

// Depth is counted per channel and thread, so threads do not shift each other's indentation. A
// thread's first access creates its entry with 0, and a delta of 0 just reads.
int CSmartLog_::AddDepth(int iChannel, int delta) {
  Tables& t = T();
  std::lock_guard<std::mutex> g(t.lock);
  if (iChannel < 0 || iChannel >= static_cast<int>(t.channels.size())) return 0;
  return t.channels[static_cast<std::size_t>(iChannel)].depths[ThreadId()] += delta;
}

int CSmartLog_::GetDepth(int iChannel) { return AddDepth(iChannel, 0); }

bool CSmartLog_::Printf(int flags, const char* format, ...) {
  if (flags <= 0) {
    // Both indices are cleared, since the destructor would otherwise bring the channel back from
    // m_iSavedChannel.
    m_iChannel = m_iSavedChannel = -1;
    return false;
  }
  va_list args;
  va_start(args, format);
  const bool ok = WriteScopeLine(flags, format, args);
  va_end(args);
  return ok;
}

bool CSmartLog_::PrintfW(int flags, const wchar_t* format, ...) {
  if (flags <= 0) {
    m_iChannel = m_iSavedChannel = -1;
    return false;
  }
  va_list args;
  va_start(args, format);
  const bool ok = WriteScopeLineW(flags, format, args);
  va_end(args);
  return ok;
}

bool CSmartLog_::LogFormatA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok = WriteScopeLine(kScope, format, args);
  va_end(args);
  return ok;
}

bool CSmartLog_::LogFormatW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const bool ok = WriteScopeLineW(kScope, format, args);
  va_end(args);
  return ok;
}

bool CSmartLog_::PrintfToWide(const char* format, ...) {
  // Tested before formatting, so a silent log does not pay for building the text.
  if (!IsEnabled()) return false;
  va_list args;
  va_start(args, format);
  const String2WString text(FormatStringV(format, args));
  va_end(args);
  return WriteLine(text, L' ', false);
}

bool CSmartLog_::LogFormatLineW(const wchar_t* format, ...) {
  if (!IsEnabled()) return false;
  va_list args;
  va_start(args, format);
  const std::wstring text = FormatWStringV(format, args);
  va_end(args);
  return WriteLine(text, L' ', false);
}

bool CSmartLog_::LogFormatLineErrorW(const wchar_t* format, ...) {
  if (!IsEnabled()) return false;
  va_list args;
  va_start(args, format);
  const std::wstring text = FormatWStringV(format, args);
  va_end(args);
  // The last argument makes StoreLine append the line to the error log in addition to the
  // channel's file.
  return WriteLine(text, L' ', true);
}

bool CSmartLog_::WriteScopeLine(int flags, const char* format, va_list args) {
  // Must be saved before OpenScope, which may overwrite m_iChannel.
  m_iSavedChannel = m_iChannel;
  std::wstring message;
  // A scope without a log file never writes its lines: they are not formatted.
  if ((flags & (kBeginLine | kEndLine)) && !m_strFilePath.empty())
    message = String2WString(FormatStringV(format, args));
  return OpenScope(flags, message);
}

bool CSmartLog_::WriteScopeLineW(int flags, const wchar_t* format, va_list args) {
  m_iSavedChannel = m_iChannel;
  std::wstring message;
  if ((flags & (kBeginLine | kEndLine)) && !m_strFilePath.empty()) message = FormatWStringV(format, args);
  return OpenScope(flags, message);
}

// The flags decide which of the two scope lines appear. With both, "A001| Load(7)" opens as
// "Load(7) {" and closes as "} // Load". With kBeginLine alone the opening ends in "{..." and no
// closing line follows; with kEndLine alone only the depth rises now, and the closing starts with
// "...}".
bool CSmartLog_::OpenScope(int flags, const std::wstring& message) {
  bool written = false;
  if (flags & kBeginLine) {
    written = EnterScope(message + ((flags & kEndLine) ? L" {" : L" {..."));
  } else if (IsEnabled()) {
    AddDepth(m_iChannel, 1);
  }
  // Comes after the opening line and the depth change, as both still need the channel.
  if (!(flags & kMessagesOn)) m_iChannel = -1;
  if (flags & kEndLine) {
    // The name keeps its message id, so the closing line carries the same id as the opening one.
    // Arguments and further lines are cut off.
    std::wstring name = message;
    const std::size_t crlf = name.find(L"\r\n");
    if (crlf != std::wstring::npos) name.erase(crlf);
    const std::size_t paren = name.find(L'(');
    if (paren != std::wstring::npos) name.erase(paren);
    m_strScopeName = name;
    m_strEndMarker = (flags & kBeginLine) ? L"} // " : L"...} // ";
  } else {
    m_strScopeName.clear();
  }
  return written;
}

bool CSmartLog_::EnterScope(const std::wstring& text) {
  const bool written = WriteLine(text, L'<', false);
  if (IsEnabled()) AddDepth(m_iChannel, 1);
  return written;
}

// ---- lines -----------------------------------------------------------------------------------

void CSmartLog_::SplitMessageId(const std::wstring& message, std::wstring& id, std::wstring& text) {
  // An id is four alphanumeric characters followed by a bar. Requiring more than five characters
  // also makes message[5] valid further down.
  bool hasId = message.size() > 5 && message[4] == L'|';
  for (std::size_t i = 0; hasId && i < 4; ++i)
    hasId = std::iswalnum(static_cast<wint_t>(message[i])) != 0;
  if (!hasId) {
    // Four blanks stand in for the id, so the columns stay aligned.
    id = L"    ";
    text = message;
    return;
  }
  id = message.substr(0, 4);
  // One blank after the bar is dropped: "I6wq| text" gives "I6wq" and "text".
  text = message.substr(message[5] == L' ' ? 6 : 5);
}

// Builds time, process-thread, id with line type, and indented text, such as "001A2B-000C3D|I6wq<|
// Load(7) {" after the time. Only the first line of a multi-line text is indented.
std::wstring CSmartLog_::FormatLine(const std::wstring& id, wchar_t lineType,
                                    const std::wstring& text) const {
  std::wstring line = CTimeString(kTimeFormat);
  line += L' ';
  line += ProcessIdText();
  line += L'-';
  line += FormatWString(L"%06X", static_cast<unsigned>(ThreadId()));
  line += L'|';
  line += id;
  line += lineType;
  line += L"| ";
  // Takes the table lock, so the caller must not hold it. Depth 2 gives eight blanks; zero or less
  // gives none.
  const int depth = GetDepth(m_iChannel);
  if (depth > 0) line.append(static_cast<std::size_t>(depth) * 4, L' ');
  if (lineType == L'>') line += m_strEndMarker;
  line += text;
  line += L'\n';
  return line;
}

bool CSmartLog_::WriteLine(const std::wstring& text, wchar_t lineType, bool bErrorLog) {
  if (!IsEnabled() || text.empty()) return false;
  std::wstring id, body;
  SplitMessageId(text, id, body);
  return StoreLine(FormatLine(id, lineType, body), bErrorLog);
}

bool CSmartLog_::WritePrivateLine(const std::wstring& text, wchar_t lineType) {
  if (!IsEnabled() || text.empty()) return false;
  std::wstring id, body;
  // The id stays readable and only the body is replaced. The count is in UTF-8 bytes, so a
  // two-character body with one umlaut reports 3.
  SplitMessageId(text, id, body);
  // The scrambled form is reversible by anyone, so the text itself stays out of the log.
  const std::wstring withheld =
      kPrivateMarker + FormatWString(L"[%zu bytes withheld]", plat::ToUtf8(body).size());
  return WriteRaw(FormatLine(id, lineType, withheld), false);
}

bool CSmartLog_::WriteRaw(const std::wstring& text, bool bErrorLog) {
  if (!IsEnabled() || text.empty()) return false;
  // Stored as it comes, without time, id, indentation or added line feed.
  return StoreLine(text, bErrorLog);
}

bool CSmartLog_::StoreLine(const std::wstring& line, bool bErrorLog) {
  Tables& t = T();
  std::shared_ptr<plat::NamedMutex> mutex;
  {
    // The lock is dropped before waiting for the named mutex; otherwise a wait for another process
    // would block every thread that uses the tables.
    std::lock_guard<std::mutex> g(t.lock);
    if (m_iChannel < 0 || m_iChannel >= static_cast<int>(t.channels.size())) return false;
    mutex = t.channels[static_cast<std::size_t>(m_iChannel)].mutex;
  }
  // A mutex that cannot be taken does not stop the line: it is written without the lock.
  plat::NamedMutexLock hold(*mutex);
  // Written at once, even during a hold, and its outcome does not affect the result. It stands
  // outside the locked blocks because GetErrorLogFileName takes the table lock.
  if (bErrorLog) AppendToFile(GetErrorLogFileName(), line);
  std::wstring text;
  {
    std::lock_guard<std::mutex> g(t.lock);
    // The index checked above is still valid, since channels are never removed.
    Channel& c = t.channels[static_cast<std::size_t>(m_iChannel)];
    if (g_bHoldLogLines.load()) {
      c.heldLines.push_back(line);
      // True here means queued, not yet written.
      return true;
    }
    // A hold may have ended before its destructor reached this channel. Writing the kept lines
    // first preserves their order.
    for (const std::wstring& held : c.heldLines) text += held;
    c.heldLines.clear();
  }
  text += line;
  return AppendToFile(m_strFilePath, text);
}

// The flag is not a counter: the first hold object to end releases the lines of the whole process.
CLogLineHold::CLogLineHold() { g_bHoldLogLines = true; }

CLogLineHold::~CLogLineHold() {
  // Cleared before the flush, so lines logged meanwhile go to the files and are not queued behind
  // it.
  g_bHoldLogLines = false;
  Tables& t = T();
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> g(t.lock);
    count = t.channels.size();
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::shared_ptr<plat::NamedMutex> mutex;
    {
      std::lock_guard<std::mutex> g(t.lock);
      // Channels without kept lines are skipped before their named mutex is touched.
      if (t.channels[i].heldLines.empty()) continue;
      mutex = t.channels[i].mutex;
    }
    plat::NamedMutexLock hold(*mutex);
    std::wstring text, path;
    {
      std::lock_guard<std::mutex> g(t.lock);
      Channel& c = t.channels[i];
      for (const std::wstring& held : c.heldLines) text += held;
      c.heldLines.clear();
      path = c.filePath;
    }
    // Another thread's StoreLine may have written the kept lines while this one waited for the
    // mutex, which leaves nothing to append.
    if (!text.empty()) CSmartLog_::AppendToFile(path, text);
  }
}

bool CSmartLog_::AppendToFile(const std::wstring& path, const std::wstring& text) {
  if (path.empty()) return false;
  return plat::WriteAllToFile(path, FileBytes(text), plat::FileWrite::kAppend);
}

// ---- stream adapter --------------------------------------------------------------------------

SmartLog_streambuff::int_type SmartLog_streambuff::overflow(int_type c) {
  // End of file carries no character; not_eof reports success, so the stream does not enter a
  // failed state.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (m_pLog) m_pLog->WriteRaw(std::wstring(1, traits_type::to_char_type(c)), false);
  return c;
}

// Long output is passed on in pieces: 12000 characters become 4999, 4999 and 2002. Each piece is
// stored separately, so lines of other threads can fall between them. The full count is returned
// whether or not the log took the text, which keeps the stream usable.
std::streamsize SmartLog_streambuff::xsputn(const wchar_t* s, std::streamsize n) {
  if (!m_pLog) return n;
  constexpr std::streamsize kChunk = 4999;
  wchar_t buf[kChunk + 1];
  for (std::streamsize done = 0; done < n; done += kChunk) {
    const std::streamsize count = std::min(kChunk, n - done);
    std::copy(s + done, s + done + count, buf);
    // WriteRaw receives the buffer as a plain pointer, so the terminator marks where this piece
    // ends.
    buf[count] = L'\0';
    m_pLog->WriteRaw(buf, false);
  }
  return n;
}
