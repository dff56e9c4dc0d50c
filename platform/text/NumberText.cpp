/*
 * Parses and formats numbers under one fixed locale object. Parsing hands that object straight to
 * strtod_l and wcstod_l, while formatting installs it on the calling thread for the duration of a
 * printf-family call. The variadic functions gather their arguments and pass them to the va_list
 * forms, which do the work. FormatTextV sizes its own result; FormatToV fills the caller's buffer
 * and returns the library's count unchanged. FormatDouble checks its format before joining the
 * same path.
 */
#include "platform/text/NumberText.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace plat {

namespace {

// Counted in characters, not bytes; a longer result takes the second, allocating path of
// FormatTextV.
constexpr std::size_t kStackBuffer = 512;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// True when the format holds exactly one conversion, and that one takes a double.
bool IsOneDoubleConversion(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    // For "%%" this leaves p on the second '%', which the loop's own step then passes.
    if (*++p == '%') continue;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
    while (IsDigit(*p)) ++p;
    if (*p == '.') {
      ++p;
      while (IsDigit(*p)) ++p;
    }
    if (*p == 'l') ++p;
    switch (*p) {
      case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
        ++conversions;
        break;
      // "%d", a '*' width (which would consume an int nobody passed) and a '%' at the very end
      // land here. Returning at once also keeps the loop from stepping past the terminator.
      default:
        return false;
    }
  }
  // "50%%" counts 0 and "%f %f" counts 2; the latter would read a second double that was not
  // passed.
  return conversions == 1;
}

// Formats with a format checked by the caller.
std::string FormatChecked(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

}  // namespace

locale_t ClassicLocale() {
  // newlocale of "C" cannot fail: glibc hands out its built-in object.
  static const locale_t locale = [] {
    const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return utf8 ? utf8 : ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  }();
  return locale;
}

// uselocale returns the thread's earlier setting, or LC_GLOBAL_LOCALE if it had none, so handing
// it back restores either case. The object must end on the thread that made it.
ClassicLocaleScope::ClassicLocaleScope() : m_previous(::uselocale(ClassicLocale())) {}

ClassicLocaleScope::~ClassicLocaleScope() { ::uselocale(m_previous); }

double ParseDouble(const char* text, char** end) {
  return ::strtod_l(text, end, ClassicLocale());
}

double ParseDouble(const wchar_t* text, wchar_t** end) {
  return ::wcstod_l(text, end, ClassicLocale());
}

std::string FormatTextV(const char* format, va_list args) {
  if (!format) return {};
  const ClassicLocaleScope scope;
  char buffer[kStackBuffer];
  va_list copy;
  // vsnprintf uses up the list it is given, so each pass works on a fresh copy of args.
  va_copy(copy, args);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  if (n < 0) return {};
  const auto length = static_cast<std::size_t>(n);
  // The count leaves out the NUL: 511 characters fit here, 512 need the second pass.
  if (length < sizeof buffer) return std::string(buffer, length);
  std::string text(length + 1, '\0');
  va_copy(copy, args);
  const int m = std::vsnprintf(text.data(), text.size(), format, copy);
  va_end(copy);
  if (m < 0) return {};
  text.resize(static_cast<std::size_t>(m));
  return text;
}

std::wstring FormatTextV(const wchar_t* format, va_list args) {
  if (!format) return {};
  const ClassicLocaleScope scope;
  wchar_t buffer[kStackBuffer];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vswprintf(buffer, kStackBuffer, format, copy);
  va_end(copy);
  if (n >= 0) return std::wstring(buffer, static_cast<std::size_t>(n));
  // vswprintf does not tell "too long" from "not formattable": format into a growing stream.
  wchar_t* grown = nullptr;
  std::size_t size = 0;
  FILE* stream = ::open_wmemstream(&grown, &size);
  if (!stream) return {};
  va_copy(copy, args);
  const int m = std::vfwprintf(stream, format, copy);
  va_end(copy);
  // Closing flushes the stream and settles grown and size, so it must come before they are read.
  // size counts wide characters, and the buffer is ours to free.
  std::fclose(stream);
  std::wstring text;
  if (m >= 0 && grown) text.assign(grown, size);
  std::free(grown);
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

std::wstring FormatText(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatTextV(format, args);
  va_end(args);
  return text;
}

int FormatToV(char* buffer, std::size_t size, const char* format, va_list args) {
  const ClassicLocaleScope scope;
  // The narrow count is the full length wanted even when the text was cut; the wide overload
  // returns a negative value instead when the text does not fit.
  return std::vsnprintf(buffer, size, format, args);
}

int FormatToV(wchar_t* buffer, std::size_t size, const wchar_t* format, va_list args) {
  const ClassicLocaleScope scope;
  return std::vswprintf(buffer, size, format, args);
}

int FormatTo(char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatToV(buffer, size, format, args);
  va_end(args);
  return n;
}

int FormatTo(wchar_t* buffer, std::size_t size, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatToV(buffer, size, format, args);
  va_end(args);
  return n;
}

std::string FormatDouble(const char* format, double value) {
  if (!format || !IsOneDoubleConversion(format)) return {};
  return FormatChecked(format, value);
}

}  // namespace plat
