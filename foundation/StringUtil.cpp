/*
 * Converts text between wide strings and code pages, builds time stamps and formatted texts,
 * splits strings and finds nearest numbers. The string classes are themselves the strings they
 * produce: each constructor converts or formats its input and assigns the result to its own base.
 * Code-page conversions run through ToWide and ToNarrow, while time stamps first have their
 * milliseconds filled in and then go through FormatTime. Nothing here keeps state between calls.
 */
#include "foundation/StringUtil.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/text/NumberText.h"
#include "platform/time/Time.h"

namespace {

// The source up to its first NUL, as the system conversions take it.
std::string_view UpToNul(const std::string& s) { return std::string_view(s.c_str()); }
std::wstring_view UpToNul(const std::wstring& s) { return std::wstring_view(s.c_str()); }

std::wstring ToWide(const std::string& text, unsigned codePage) {
  std::wstring w = plat::CodePageToWide(UpToNul(text), codePage);
  // Cuts the result at its first NUL, so size() agrees with what a C-string reader sees.
  w.resize(std::wcslen(w.c_str()));
  return w;
}

std::string ToNarrow(const std::wstring& text, unsigned codePage) {
  std::string s = plat::WideToCodePage(UpToNul(text), codePage);
  s.resize(std::strlen(s.c_str()));
  return s;
}

// Replaces "%u" by the milliseconds, keeps every other "%x" pair, drops a lone trailing "%".
std::wstring ExpandMilliseconds(const std::wstring& format, int millisecond) {
  // Must run before wcsftime, which has its own meaning for "%u" (the weekday number). With 7 ms,
  // "%S.%u" becomes "%S.007".
  std::wstring out;
  out.reserve(format.size() + 8);
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != L'%') {
      out += format[i];
      continue;
    }
    if (i + 1 >= format.size()) break;
    // Takes both characters of the pair at once, so in "%%u" the "%%" is copied whole and the "u"
    // stays plain text.
    const wchar_t next = format[++i];
    if (next == L'u') {
      wchar_t ms[8];
      std::swprintf(ms, 8, L"%03d", millisecond);
      out += ms;
    } else {
      out += L'%';
      out += next;
    }
  }
  return out;
}

std::wstring FormatTime(const std::wstring& format, const std::tm& tm) {
  if (format.empty()) return {};
  wchar_t buf[128];
  // wcsftime returns 0 when text and terminator do not fit, and the buffer is then unspecified, so
  // it must not be read.
  const std::size_t n = ::wcsftime_l(buf, 128, format.c_str(), &tm, plat::ClassicLocale());
  return n == 0 ? std::wstring() : std::wstring(buf, n);
}

}  // namespace

String2WString::String2WString(const std::string& text) {
  if (!text.empty()) assign(ToWide(text, CP_THREAD_ACP));
}

// A null pointer counts as empty text; building a std::string from null would be undefined.
String2WString::String2WString(const char* text)
    : String2WString(text ? std::string(text) : std::string()) {}

void String2WString::Convert(const std::string& text, unsigned codePage) {
  // Empty text clears the old value here, whereas WString2String::Convert keeps it.
  assign(text.empty() ? std::wstring() : ToWide(text, codePage));
}

WString2String::WString2String(const std::wstring& text) {
  if (!text.empty()) assign(ToNarrow(text, CP_THREAD_ACP));
}

WString2String::WString2String(const wchar_t* text)
    : WString2String(text ? std::wstring(text) : std::wstring()) {}

void WString2String::Convert(const std::wstring& text, unsigned codePage) {
  if (!text.empty()) assign(ToNarrow(text, codePage));
}

// Starts from an empty base and converts explicitly, because the base's converting constructor
// would use the thread's code page.
Unicode2SJis::Unicode2SJis(const std::wstring& text) { Convert(text, plat::CP_SJIS); }

Unicode2SJis::Unicode2SJis(const wchar_t* text)
    : Unicode2SJis(text ? std::wstring(text) : std::wstring()) {}

SJis2Unicode::SJis2Unicode(const std::string& text) { Convert(text, plat::CP_SJIS); }

SJis2Unicode::SJis2Unicode(const char* text)
    : SJis2Unicode(text ? std::string(text) : std::string()) {}

CTimeString::CTimeString(const std::wstring& format) {
  const plat::LocalTime now = plat::GetLocalTime();
  assign(FormatTime(ExpandMilliseconds(format, now.millisecond), now.tm));
}

CTimeString::CTimeString(const std::wstring& format, double spanDays) {
  const plat::LocalTime now = plat::GetLocalTime();
  std::tm tm = now.tm;
  // Rounds to whole seconds: 0.5 days gives 43200. The milliseconds of the current time are
  // therefore not shifted.
  const double seconds = std::round(spanDays * 86400.0);
  // The range test comes before the cast, since casting a NaN or an oversized double to an integer
  // is undefined.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e15 ||
      !plat::AddWallClockSeconds(tm, static_cast<std::int64_t>(seconds))) {
    assign(L"Invalid DateTime");
    return;
  }
  assign(FormatTime(ExpandMilliseconds(format, now.millisecond), tm));
}

void SplitString(std::vector<std::string>& result, const std::string& text,
                 const std::string& separator) {
  // Searches in wide text because the second byte of a Shift_JIS character can equal an ASCII
  // character such as a backslash; a byte search could cut a character in half.
  const String2WString wText(text);
  const String2WString wSep(separator);
  // An empty separator would match at every position without moving pos, and the loop would never
  // end.
  if (wSep.empty()) {  // nothing to split at
    result.push_back(WString2String(wText));
    return;
  }
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = wText.find(wSep, pos);
    // The last piece runs to the end of the text: "a,,b" at "," gives "a", "" and "b", and an
    // empty text gives one empty piece.
    const std::size_t end = hit == std::wstring::npos ? wText.size() : hit;
    result.push_back(WString2String(wText.substr(pos, end - pos)));
    if (hit == std::wstring::npos) break;
    pos = hit + wSep.size();
  }
}

double FindNearestValue(const std::set<double>& values, double value) {
  if (values.empty()) return -1;
  const double threshold = static_cast<double>(1e-6f);
  const double first = *values.begin();
  // Also settles values below the smallest member, so the loop starts with value above first.
  if (value < first || value - first < threshold) return first;
  auto it = values.begin();
  double below = first;
  for (; it != values.end(); ++it) {
    // The strict comparison sends ties upward: in {1, 2, 4}, 3 gives 4 but 2.9 gives 2.
    if (value <= *it) return (*it - value > value - below) ? below : *it;
    below = *it;
  }
  return *values.rbegin();
}

std::wstring FormatWStringV(const wchar_t* format, va_list args) { return plat::FormatTextV(format, args); }

std::string FormatStringV(const char* format, va_list args) { return plat::FormatTextV(format, args); }

std::wstring FormatWString(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring out = FormatWStringV(format, args);
  va_end(args);
  return out;
}

std::string FormatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = FormatStringV(format, args);
  va_end(args);
  return out;
}

// Multiplies in long long, so a large n cannot overflow int; n = 3 gives 12 blanks and n = -2
// gives 8.
std::string MakeBlankString(int n) {
  // The width 4 n of "%4ns": a negative width left-justifies, which pads just as far.
  const long long width = 4LL * n;
  return std::string(static_cast<std::size_t>(width < 0 ? -width : width), ' ');
}
