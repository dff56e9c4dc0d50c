// The ports of the host link and the command-line switches that carry them.
//
// CCommandLineParser keeps the process's arguments (at most 100, argument 0 the program) and finds
// switches in them: an argument starting with one of the switch characters names a switch; its value
// follows a ':' in the same argument ("-ObjectPort:5000") or is the next argument when that is not
// empty and not a switch ("/objectport 5000"). Names compare without case unless asked. A name with
// a '*' matches by prefix; so does every name once an argument holding ':' has been passed in a
// search (so "-ObjectPortX" names ObjectPort only after such an argument).
#pragma once
#include <string>
#include <vector>

class CKwelParams {
 public:
  std::string strObjectName;
  int iObjectPort = 0;  // the viewer's method server
  std::string strSinkIpAddress = "localhost";
  int iSinkPort = 0;  // the host's end, to which the viewer connects
  std::string strSinkIpFilter = "0.0.0.0";
  std::string strManagerIpAddress = "0";
  int iManagerPort = 0;
};

class CCommandLineParser {
 public:
  static constexpr int kMaxArguments = 100;

  // The process's own command line (/proc/self/cmdline).
  explicit CCommandLineParser(const wchar_t* pszSwitchChars);
  CCommandLineParser(const wchar_t* pszSwitchChars, std::vector<std::wstring> arguments);

  // The index (from 1) of the first argument naming the switch; 0 when none does.
  unsigned FindSwitch(const std::wstring& strName, bool bCaseSensitive = false) const;
  std::wstring GetString(const std::wstring& strName, const std::wstring& strDefault, bool bCaseSensitive = false) const;
  // GetString read as _wtoi (leading decimal digits after blanks and a sign; none gives 0).
  int GetInt(const std::wstring& strName, int iDefault, bool bCaseSensitive = false) const;

  const std::vector<std::wstring>& GetArguments() const { return m_arguments; }
  int GetCount() const { return m_iCount; }
  // The kept arguments joined by one blank.
  std::wstring GetCommandLine() const;

  // The process's arguments as given (UTF-8 file names); empty when they cannot be read.
  static std::vector<std::wstring> ReadProcessArguments();

 private:
  bool IsSwitchChar(wchar_t c) const;

  std::wstring m_strSwitchChars;
  std::vector<std::wstring> m_arguments;
  int m_iCount = 0;
};
