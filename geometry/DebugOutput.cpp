#include "geometry/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/StringUtil.h"

void OutputDebugStringA(const char* text) {
  const char* attached = std::getenv("HALVEX_DEBUG_OUTPUT");
  if (!text || !attached || !*attached || std::strcmp(attached, "0") == 0) return;
  // One call per text, so lines of different threads do not interleave inside a text.
  std::fputs(text, stderr);
  std::fflush(stderr);
}

void FormatVOutput(const char* format, va_list arguments) {
  const std::string text = FormatStringV(format, arguments);
  OutputDebugStringA(text.c_str());
}

void FormatOutput(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  FormatVOutput(format, arguments);
  va_end(arguments);
}
