// Number text in the C locale whatever the process locale: '.' as the decimal point, no digit
// grouping, UTF-8 characters. The viewer's toolkit sets the process locale from the environment,
// after which strtod and printf read and write "1,5" under a comma-decimal locale; every number
// written or read as text (node values, registry doubles, vectors, XML, CSV, headers, logs) goes
// through these functions instead.
// - ClassicLocale() is one locale object ("C.UTF-8", or "C" where that is missing), made on first
//   use and kept for the life of the process; case folding that must not follow the process locale
//   uses it too.
// - ParseDouble reads as strtod / wcstod in that locale: leading white space skipped, decimal,
//   hexadecimal, "inf" and "nan" forms; *end (when given) points after the last character used, or
//   at the text itself when there is no number, and the result is then 0. errno as strtod sets it.
// - FormatText / FormatTo format printf-style with the calling thread switched to ClassicLocale()
//   for the call and switched back after (uselocale), so the output is byte for byte what the C
//   locale gives and neither the process locale nor other threads are touched. Wide and narrow
//   text meet as UTF-8 ("%ls" in a narrow format, "%s" in a wide one). FormatText gives "" for a
//   format that cannot be formatted (a bad conversion, text that is not UTF-8); FormatTo behaves
//   as vsnprintf / vswprintf on the caller's buffer.
// - FormatDouble formats one double with a format chosen at run time ("%.15f", "%+.2f"); a format
//   that is not exactly one floating conversion (flags, width, precision, "l" allowed) gives "".
// - ClassicLocaleScope switches the calling thread for a block of library calls and restores the
//   thread's previous locale when it ends; scopes nest.
// Every function may be called from any number of threads at once.
#pragma once
#include <locale.h>

#include <cstdarg>
#include <cstddef>
#include <string>

namespace plat {

locale_t ClassicLocale();

class ClassicLocaleScope {
 public:
  ClassicLocaleScope();
  ~ClassicLocaleScope();
  ClassicLocaleScope(const ClassicLocaleScope&) = delete;
  ClassicLocaleScope& operator=(const ClassicLocaleScope&) = delete;

 private:
  locale_t m_previous;
};

double ParseDouble(const char* text, char** end = nullptr);
double ParseDouble(const wchar_t* text, wchar_t** end = nullptr);
inline double ParseDouble(const std::string& text) { return ParseDouble(text.c_str()); }
inline double ParseDouble(const std::wstring& text) { return ParseDouble(text.c_str()); }

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatTextV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
std::wstring FormatText(const wchar_t* format, ...);
std::wstring FormatTextV(const wchar_t* format, va_list args);

int FormatTo(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int FormatToV(char* buffer, std::size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
int FormatTo(wchar_t* buffer, std::size_t size, const wchar_t* format, ...);
int FormatToV(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args);

std::string FormatDouble(const char* format, double value);

}  // namespace plat
