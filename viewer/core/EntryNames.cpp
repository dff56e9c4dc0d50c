/*
 * Builds names from a broken-down time given by the caller, adding the 1900 and the 1 that std::tm
 * leaves out of year and month.
 */
#include "viewer/core/EntryNames.h"

#include <string_view>

#include "platform/text/NumberText.h"

std::wstring FormatStatusEntryName(const std::wstring& strName, const std::tm& t) {
  static const wchar_t* const kDays[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
  // A weekday outside 0 to 6 gives empty parentheses instead of a read past the table.
  const wchar_t* day = t.tm_wday >= 0 && t.tm_wday < 7 ? kDays[t.tm_wday] : L"";
  return plat::FormatText(L"%ls_%04d/%02d/%02d(%ls)%02d:%02d:%02d", strName.c_str(), t.tm_year + 1900, t.tm_mon + 1,
                          t.tm_mday, day, t.tm_hour, t.tm_min, t.tm_sec);
}

std::wstring ExpandNow14(const std::wstring& strTemplate, const std::tm& t) {
  static constexpr std::wstring_view kToken = L"{now14}";
  std::wstring result = strTemplate;
  const std::wstring now14 = plat::FormatText(L"%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                              t.tm_hour, t.tm_min, t.tm_sec);
  // The search resumes behind the inserted digits, so it moves by the new text's length, not the
  // token's.
  for (std::size_t pos = result.find(kToken); pos != std::wstring::npos; pos = result.find(kToken, pos + now14.size()))
    result.replace(pos, kToken.size(), now14);
  return result;
}
