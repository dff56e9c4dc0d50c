// The application's debug console: the standard streams redirected to a console device.
#pragma once

class CConsole {
 public:
  CConsole() = default;
  virtual ~CConsole() = default;
  // Releases the console when open; on failure it stays open and an error is printed.
  void Close();
  bool IsOpen() const { return m_bOpen; }

  bool m_bOpen = false;
  bool m_bAttachToParentFirst = false;
};

// Opens the console (the parent's first when the console asks for it) and reopens stdout, stdin
// and stderr on the given devices (nullptr or "" stands for "CON"). A named output or error file is
// reopened for writing and so emptied; the console keeps its text. False when no console opened.
bool OpenDebugConsole(CConsole& console, const wchar_t* outputDevice, const wchar_t* inputDevice,
                      const wchar_t* errorDevice);
