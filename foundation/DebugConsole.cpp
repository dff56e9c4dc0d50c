#include "foundation/DebugConsole.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console/Console.h"
#include "platform/fs/FileSystem.h"

namespace {
std::string Device(const wchar_t* name) {
  if (!name || !*name || std::wstring(name) == L"CON") return plat::ConsoleDevice();
  return plat::ToNativePath(name);
}
}  // namespace

bool OpenDebugConsole(CConsole& console, const wchar_t* outputDevice, const wchar_t* inputDevice,
                      const wchar_t* errorDevice) {
  if (console.m_bAttachToParentFirst) console.m_bOpen = plat::AttachParentConsole();
  if (!console.m_bOpen) console.m_bOpen = plat::AllocConsole();
  if (console.m_bOpen) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (std::freopen(Device(outputDevice).c_str(), "a", stdout)) std::setvbuf(stdout, nullptr, _IONBF, 0);
    (void)!std::freopen(Device(inputDevice).c_str(), "r", stdin);
    if (std::freopen(Device(errorDevice).c_str(), "a", stderr)) std::setvbuf(stderr, nullptr, _IONBF, 0);
  }
  return console.m_bOpen;
}

void CConsole::Close() {
  if (!m_bOpen) return;
  if (plat::FreeConsole()) {
    m_bOpen = false;
  } else {
    std::printf("CConsole::Close Error: %s", std::strerror(errno));
  }
}
