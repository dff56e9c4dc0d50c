/*
 * Sends wide stream text to standard error through a locked write. The stream's single characters
 * arrive in overflow and its blocks in xsputn; both pass a terminated copy to WriteLocked, which
 * holds the mutex around OutputDebugStringW.
 */
#include "viewer/proxy/DebugStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sync/NamedMutex.h"
#include "platform/text/Text.h"

namespace qvxk::debug {

void OutputDebugStringW(const wchar_t* text) {
  const char* attached = std::getenv("HALVEX_DEBUG_OUTPUT");
  // The variable is read on every call, so it takes effect without a new stream.
  if (!text || !attached || !*attached || std::strcmp(attached, "0") == 0) return;
  const std::string bytes = plat::ToUtf8(text);
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

namespace {

void WriteLocked(const wchar_t* text) {
  plat::NamedMutex mutex(L"DbgOut");
  plat::NamedMutexLock hold(mutex);
  OutputDebugStringW(text);
}

}  // namespace

Cdbg_streambuff::~Cdbg_streambuff() = default;

Cdbg_streambuff::int_type Cdbg_streambuff::overflow(int_type ch) {
  // The end-of-file value is written like any other code unit.
  const wchar_t text[2] = {static_cast<wchar_t>(ch), L'\0'};
  WriteLocked(text);
  return ch;
}

std::streamsize Cdbg_streambuff::xsputn(const wchar_t* text, std::streamsize count) {
  if (count <= 0) return 0;
  // 6000 characters write 4999 and return 4999; the short count is what the stream sees as
  // failure.
  const std::streamsize n = std::min(count, kMaxBlock);
  wchar_t buffer[kMaxBlock + 1];
  std::copy_n(text, n, buffer);
  buffer[n] = L'\0';
  WriteLocked(buffer);
  return n;
}

CDbgOut::CDbgOut(Cdbg_streambuff* pBuffer) : std::basic_ostream<wchar_t>(pBuffer), m_pBuffer(pBuffer) {}

CDbgOut::~CDbgOut() {
  // Detached first, so the base stream never holds a pointer to the deleted buffer.
  rdbuf(nullptr);
  delete m_pBuffer;
}

}  // namespace qvxk::debug
