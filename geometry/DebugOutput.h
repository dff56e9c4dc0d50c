// Developer trace lines for the debugger output of the process (printf-style, no line break
// added). Here the debugger output is standard error, written only while the environment
// variable HALVEX_DEBUG_OUTPUT is set to something other than "0".
#pragma once
#include <cstdarg>

void FormatOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FormatVOutput(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
// The debugger output itself: one narrow text, written whole.
void OutputDebugStringA(const char* text);
