/*
 * Turns the process's command line into a list of wide strings and looks switches up in it, as
 * text or as an integer. The constructors take the arguments, cut them to the limit and fix the
 * count; the lookups then only read these members. GetInt goes through GetString and GetString
 * through FindSwitch, so the matching rules sit in one place. Index 0 is the program itself, which
 * frees 0 to mean "not found".
 */
#include "viewer/hostlink/KwelParams.h"

#include <wctype.h>

#include <fstream>
#include <iterator>

#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

// Compares just the first n characters, and a text shorter than n never matches. A caller that
// wants equality has to compare the sizes itself, as FindSwitch does.
bool SameText(const std::wstring& a, const std::wstring& b, std::size_t n, bool bCaseSensitive) {
  if (a.size() < n || b.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t x = bCaseSensitive ? a[i] : static_cast<wchar_t>(towlower_l(static_cast<wint_t>(a[i]), plat::ClassicLocale()));
    const wchar_t y = bCaseSensitive ? b[i] : static_cast<wchar_t>(towlower_l(static_cast<wint_t>(b[i]), plat::ClassicLocale()));
    if (x != y) return false;
  }
  return true;
}

// As _wtoi: blanks, an optional sign, decimal digits; the rest ignored.
int LeadingInt(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
  bool bNegative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) bNegative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Clamping at each digit keeps a long run of digits from overflowing: the largest intermediate
    // value is 0x80000000 * 10 + 9.
    if (value > 0x80000000LL) value = 0x80000000LL;
  }
  if (bNegative) value = -value;
  // The limit of 2^31 is one above the largest int so that "-2147483648" comes out exactly, while
  // "2147483648" becomes 2147483647.
  return static_cast<int>(std::max<long long>(-0x80000000LL, std::min<long long>(0x7FFFFFFF, value)));
}

}  // namespace

CCommandLineParser::CCommandLineParser(const wchar_t* pszSwitchChars)
    : CCommandLineParser(pszSwitchChars, ReadProcessArguments()) {}

CCommandLineParser::CCommandLineParser(const wchar_t* pszSwitchChars, std::vector<std::wstring> arguments)
    : m_strSwitchChars(pszSwitchChars ? pszSwitchChars : L""), m_arguments(std::move(arguments)) {
  if (m_arguments.size() > kMaxArguments) m_arguments.resize(kMaxArguments);
  m_iCount = static_cast<int>(m_arguments.size());
}

std::vector<std::wstring> CCommandLineParser::ReadProcessArguments() {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<std::wstring> arguments;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    // The kernel ends each argument with a zero byte; a last one without it runs to the end of the
    // data. Two zero bytes in a row give an empty argument, which is kept so that the positions
    // hold.
    if (end == std::string::npos) end = bytes.size();
    arguments.push_back(plat::FromUtf8(std::string_view(bytes).substr(start, end - start)));
    start = end + 1;
  }
  return arguments;
}

bool CCommandLineParser::IsSwitchChar(wchar_t c) const { return m_strSwitchChars.find(c) != std::wstring::npos; }

unsigned CCommandLineParser::FindSwitch(const std::wstring& strName, bool bCaseSensitive) const {
  if (strName.empty()) return 0;
  std::wstring name = strName.substr(0, 254);
  // One leading switch character is dropped, so "-ObjectPort" and "ObjectPort" ask for the same
  // switch.
  if (IsSwitchChar(name.front())) name.erase(0, 1);
  bool bPrefix = false;
  if (const std::size_t star = name.find(L'*'); star != std::wstring::npos) {
    name.erase(star, 1);
    bPrefix = true;
  }
  for (int i = 1; i < m_iCount; ++i) {
    const std::wstring& argument = m_arguments[static_cast<std::size_t>(i)];
    if (argument.empty() || !IsSwitchChar(argument.front())) continue;
    if (argument.find(L':', 1) != std::wstring::npos) bPrefix = true;
    const std::wstring text = argument.substr(1);
    const bool bMatch = bPrefix ? SameText(text, name, name.size(), bCaseSensitive)
                                : text.size() == name.size() && SameText(text, name, name.size(), bCaseSensitive);
    if (bMatch) return static_cast<unsigned>(i);
  }
  return 0;
}

std::wstring CCommandLineParser::GetString(const std::wstring& strName, const std::wstring& strDefault,
                                           bool bCaseSensitive) const {
  const unsigned i = FindSwitch(strName, bCaseSensitive);
  if (i == 0) return strDefault;
  const std::wstring& argument = m_arguments[i];
  // The value starts after the first colon: "-ObjectPort:5000" gives "5000", and "-ObjectPort:"
  // gives an empty text rather than the default, which GetInt then reads as 0.
  if (const std::size_t colon = argument.find(L':'); colon != std::wstring::npos) return argument.substr(colon + 1);
  if (static_cast<int>(i) + 1 < m_iCount) {
    const std::wstring& next = m_arguments[i + 1];
    if (!next.empty() && !IsSwitchChar(next.front())) return next;
  }
  return strDefault;
}

int CCommandLineParser::GetInt(const std::wstring& strName, int iDefault, bool bCaseSensitive) const {
  // The default travels as text, so a found value and the default go through the same parsing.
  return LeadingInt(GetString(strName, plat::FormatText(L"%d", iDefault), bCaseSensitive));
}

std::wstring CCommandLineParser::GetCommandLine() const {
  std::wstring text;
  for (int i = 0; i < m_iCount; ++i) {
    if (i) text += L' ';
    text += m_arguments[static_cast<std::size_t>(i)];
  }
  return text;
}
