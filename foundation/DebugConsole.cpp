/*
 * Gives the process a console and points the three standard streams at it or at named files.
 * OpenDebugConsole records success in m_bOpen, which Close tests before it releases the console.
 */
#include "foundation/DebugConsole.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console/Console.h"
#include "platform/fs/FileSystem.h"

namespace {
// The null test must come first, since a wstring cannot be built from null. Only the exact
// capitals "CON" match; "con" is taken as a path.
bool IsConsole(const wchar_t* name) { return !name || !*name || std::wstring(name) == L"CON"; }

std::string Device(const wchar_t* name) { return IsConsole(name) ? plat::ConsoleDevice() : plat::ToNativePath(name); }

// An output file is emptied at each reopen ("w"); the console keeps what it shows and takes the
// text of both streams at its end.
const char* OutputMode(const wchar_t* name) { return IsConsole(name) ? "a" : "w"; }
}  // namespace

bool OpenDebugConsole(CConsole& console, const wchar_t* outputDevice, const wchar_t* inputDevice,
                      const wchar_t* errorDevice) {
  if (console.m_bAttachToParentFirst) console.m_bOpen = plat::AttachParentConsole();
  if (!console.m_bOpen) console.m_bOpen = plat::AllocConsole();
  if (console.m_bOpen) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Buffering has to be switched off before the reopened stream is used; output then appears at
    // once.
    if (std::freopen(Device(outputDevice).c_str(), OutputMode(outputDevice), stdout))
      std::setvbuf(stdout, nullptr, _IONBF, 0);
    (void)!std::freopen(Device(inputDevice).c_str(), "r", stdin);
    if (std::freopen(Device(errorDevice).c_str(), OutputMode(errorDevice), stderr))
      std::setvbuf(stderr, nullptr, _IONBF, 0);
  }
  return console.m_bOpen;
}

void CConsole::Close() {
  if (!m_bOpen) return;
  if (plat::FreeConsole()) {
    // Cleared only on success, so a failed Close can be called again.
    m_bOpen = false;
  } else {
    std::printf("CConsole::Close Error: %s", std::strerror(errno));
  }
}
