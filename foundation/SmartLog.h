// Scoped log writer. A log has numbered channels; each channel is one UTF-8 file per start day,
// plus one error log per process. An object on the stack opens a scope (a '<' line), writes
// message lines through it and closes the scope (a '>' line) when it goes out of scope:
//
//   CSmartLog_ log(iChannel, L"AB12| CFoo::Bar(iA = %d)", iA);
//   log.LogFormatLineW(L"AB13| value = %d", iValue);
//
// Line: "yyyy/mm/dd-hh:mm:ss.mmm PPPPPP-TTTTTT|IDIDt| <4 blanks per depth><text>".
// Every append to a channel holds the channel's named mutex, so threads and processes may share a
// file. Nothing here throws; failures only show in the boolean results.
#pragma once
#include <atomic>
#include <cstdarg>
#include <ostream>
#include <streambuf>
#include <string>

// While true, lines are kept in memory per channel; the next line written while it is false
// first appends the held lines in their order. Set through CLogLineHold.
extern std::atomic<bool> g_bHoldLogLines;

// Holds every channel's lines in memory for its life; when it ends, each channel's held lines are
// appended to its file, in their order. Holds do not nest.
class CLogLineHold {
 public:
  CLogLineHold();
  ~CLogLineHold();
  CLogLineHold(const CLogLineHold&) = delete;
  CLogLineHold& operator=(const CLogLineHold&) = delete;
};

class CSmartLog_ {
 public:
  // Scope flags of WriteScopeLine: begin line, keep message lines on, end line.
  enum { kBeginLine = 1, kMessagesOn = 2, kEndLine = 4, kScope = 7 };

  // Opens the scope of the formatted message (flags 7) when the format is not empty.
  explicit CSmartLog_(int iChannel, const wchar_t* format = nullptr, ...);
  // Same on the channel registered under the name; an unknown name leaves the object off.
  explicit CSmartLog_(const char* channelName, const wchar_t* format = nullptr, ...);
  virtual ~CSmartLog_();
  CSmartLog_(const CSmartLog_&) = delete;
  CSmartLog_& operator=(const CSmartLog_&) = delete;

  // Registers a channel: base path, optional channel name, date-suffix format (e.g. "_%Y%m%d"),
  // restricted-mutex flag, create-folder flag, process-id flag. Returns the channel index or -1.
  static int GetiLogFileAccessKey(const std::wstring& basePath, const std::string& channelName,
                                  const std::wstring& suffixFormat, bool restrictedMutex,
                                  bool createFolder, bool processId);
  // Channel index registered under the name, or -1.
  static int GetLogChannelId(const std::string& channelName);
  // Registered channel data (empty / zero for an invalid index).
  static int GetChannelCount();
  static std::wstring GetFilePath(int iChannel);
  static std::wstring GetBasePath(int iChannel);
  static std::wstring GetMutexName(int iChannel);
  static std::wstring GetErrorLogFileName();

  // flags <= 0 silence the object (also its end line); otherwise WriteScopeLine(flags, ...).
  // (No format check here: an empty format with flags 2 is common.)
  bool Printf(int flags, const char* format, ...);
  bool PrintfW(int flags, const wchar_t* format, ...);
  // Open the scope with flags 7.
  bool LogFormatA(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool LogFormatW(const wchar_t* format, ...);
  // Message lines.
  bool PrintfToWide(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool LogFormatLineW(const wchar_t* format, ...);
  bool LogFormatLineErrorW(const wchar_t* format, ...);  // also copied to the error log
  // A line whose text part is withheld: identifier and line type stay, the text becomes
  // "<<<PRIVATE>>>[n bytes withheld]".
  bool WritePrivateLine(const std::wstring& text, wchar_t lineType);
  // Appends the text exactly as given (no time stamp, no line feed).
  bool WriteRaw(const std::wstring& text, bool bErrorLog);

  bool WriteScopeLine(int flags, const char* format, va_list args);
  bool WriteScopeLineW(int flags, const wchar_t* format, va_list args);
  // Builds and appends one line of the given type ('<', '>' or ' ').
  bool WriteLine(const std::wstring& text, wchar_t lineType, bool bErrorLog);

  bool IsEnabled() const { return !m_strFilePath.empty() && m_iChannel >= 0; }
  int GetChannel() const { return m_iChannel; }

  // Splits "ABCD| text" into the identifier and the text; four blanks and the whole message when
  // the message has no identifier.
  static void SplitMessageId(const std::wstring& message, std::wstring& id, std::wstring& text);
  // The finished line (with its line feed) at the calling thread's current depth.
  std::wstring FormatLine(const std::wstring& id, wchar_t lineType, const std::wstring& text) const;

  static constexpr const wchar_t* kTimeFormat = L"%Y/%m/%d-%H:%M:%S.%u";
  static constexpr const wchar_t* kDefaultExtension = L".log";
  static constexpr const wchar_t* kPrivateMarker = L"<<<PRIVATE>>>";

 private:
  friend class CLogLineHold;
  void Init(int iChannel);
  bool EnterScope(const std::wstring& text);
  bool StoreLine(const std::wstring& line, bool bErrorLog);
  static bool AppendToFile(const std::wstring& path, const std::wstring& text);
  static int AddDepth(int iChannel, int delta);  // returns the new depth
  static int GetDepth(int iChannel);
  bool OpenScope(int flags, const std::wstring& message);

  std::wstring m_strFilePath;
  std::wstring m_strScopeName;
  std::wstring m_strEndMarker;
  int m_iChannel = -1;
  int m_iSavedChannel = -1;
  std::wstring m_strFileMode = L"a,ccs=UTF-8";
};

// Wide stream buffer that forwards text to a log object as raw appends (chunks of 4999
// characters at most). Characters are dropped while no log is set.
class SmartLog_streambuff : public std::wstreambuf {
 public:
  SmartLog_streambuff() = default;
  void SetLog(CSmartLog_* log) { m_pLog = log; }
  CSmartLog_* GetLog() const { return m_pLog; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const wchar_t* s, std::streamsize n) override;

 private:
  CSmartLog_* m_pLog = nullptr;
};

namespace smartlog_detail {
// Holds the buffer so that it is built before the stream that uses it.
struct BufferHolder {
  SmartLog_streambuff m_buf;
};
}  // namespace smartlog_detail

// Wide output stream whose text goes to a log object.
class SmartLogOut : private smartlog_detail::BufferHolder, public std::wostream {
 public:
  SmartLogOut() : std::wostream(&m_buf) {}
  explicit SmartLogOut(CSmartLog_* log) : std::wostream(&m_buf) { m_buf.SetLog(log); }
  SmartLog_streambuff& Buffer() { return m_buf; }
};
