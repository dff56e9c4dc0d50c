// Text conversions between wide text and code pages, printf-style formatting into strings, local
// time stamps with milliseconds, splitting and nearest-value look-up.
// Conversions never fail: unmappable characters become the code page's default character.
#pragma once
#include <cstdarg>
#include <set>
#include <string>
#include <vector>

#include "platform/text/Text.h"

// The thread's ANSI code page (CP932 here).
using plat::CP_THREAD_ACP;

// Wide form of a narrow text (thread's ANSI code page by default).
class String2WString : public std::wstring {
 public:
  String2WString() = default;
  String2WString(const std::string& text);  // NOLINT: converting by design
  String2WString(const char* text);         // NOLINT
  virtual ~String2WString() = default;
  // Replaces the value by the text converted from the given code page.
  void Convert(const std::string& text, unsigned codePage);
};

// Narrow form of a wide text (thread's ANSI code page by default).
class WString2String : public std::string {
 public:
  WString2String() = default;
  WString2String(const std::wstring& text);  // NOLINT
  WString2String(const wchar_t* text);       // NOLINT
  virtual ~WString2String() = default;
  // Replaces the value by the text converted to the given code page; an empty input changes nothing.
  void Convert(const std::wstring& text, unsigned codePage);
};

// Shift_JIS (CP932) form of a wide text.
class Unicode2SJis : public WString2String {
 public:
  Unicode2SJis(const std::wstring& text);  // NOLINT
  Unicode2SJis(const wchar_t* text);       // NOLINT
  ~Unicode2SJis() override = default;
};

// Wide form of a Shift_JIS (CP932) text.
class SJis2Unicode : public String2WString {
 public:
  SJis2Unicode(const std::string& text);  // NOLINT
  SJis2Unicode(const char* text);         // NOLINT
  ~SJis2Unicode() override = default;
};

// Current local time formatted with a wcsftime format (C locale names and forms) in which "%u"
// stands for the milliseconds ("%03d"). Empty when the result does not fit 127 characters.
class CTimeString : public std::wstring {
 public:
  explicit CTimeString(const std::wstring& format);
  // Current local time to the second, shifted by a span in days (wall-clock arithmetic);
  // "Invalid DateTime" when the date falls outside the years 100 to 9999.
  CTimeString(const std::wstring& format, double spanDays);
  virtual ~CTimeString() = default;
};

// Appends the pieces of text between separators (empty pieces included) to result.
void SplitString(std::vector<std::string>& result, const std::string& text,
                 const std::string& separator);

// The member of a sorted set nearest to value (ties go up); -1 for an empty set.
double FindNearestValue(const std::set<double>& values, double value);

// printf-style formatting into a standard string, numbers in the C locale whatever the process
// locale (plat::FormatText); a format that cannot be formatted gives "".
// Wide formats follow the C library: "%ls" for a wide string argument, "%s" for a narrow one.
std::wstring FormatWString(const wchar_t* format, ...);
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::wstring FormatWStringV(const wchar_t* format, va_list args);
std::string FormatStringV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// 4 n blanks (|4 n| for a negative n): the indent of nesting level n in dump texts.
std::string MakeBlankString(int n);
