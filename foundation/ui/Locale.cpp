/*
 * Maps between language ids, Windows abbreviations and ISO names through one constant table that
 * both lookups scan from the top. Table order is part of the behaviour: a query without a
 * sublanguage or with an unlisted country gets the first entry of its language. Nothing is
 * allocated for the result of FindLocaleNames, which points into the table and stays valid for the
 * life of the program.
 */
#include "foundation/ui/Locale.h"

#include <cctype>
#include <string>

namespace {

// Windows' names of the locales; the first entry of a language is its default locale.
constexpr LocaleNames kLocales[] = {
    {0x0409, L"ENU", L"en", L"US"}, {0x0809, L"ENG", L"en", L"GB"}, {0x0C09, L"ENA", L"en", L"AU"},
    {0x1009, L"ENC", L"en", L"CA"}, {0x1409, L"ENZ", L"en", L"NZ"}, {0x1809, L"ENI", L"en", L"IE"},
    {0x0411, L"JPN", L"ja", L"JP"}, {0x0407, L"DEU", L"de", L"DE"}, {0x0807, L"DES", L"de", L"CH"},
    {0x0C07, L"DEA", L"de", L"AT"}, {0x040C, L"FRA", L"fr", L"FR"}, {0x080C, L"FRB", L"fr", L"BE"},
    {0x0C0C, L"FRC", L"fr", L"CA"}, {0x100C, L"FRS", L"fr", L"CH"}, {0x0C0A, L"ESN", L"es", L"ES"},
    {0x040A, L"ESP", L"es", L"ES"}, {0x080A, L"ESM", L"es", L"MX"}, {0x0410, L"ITA", L"it", L"IT"},
    {0x0810, L"ITS", L"it", L"CH"}, {0x0804, L"CHS", L"zh", L"CN"}, {0x0404, L"CHT", L"zh", L"TW"},
    {0x0C04, L"ZHH", L"zh", L"HK"}, {0x1004, L"ZHI", L"zh", L"SG"}, {0x1404, L"ZHM", L"zh", L"MO"},
    {0x0412, L"KOR", L"ko", L"KR"}, {0x0419, L"RUS", L"ru", L"RU"}, {0x041D, L"SVE", L"sv", L"SE"},
    {0x081D, L"SVF", L"sv", L"FI"}, {0x0401, L"ARA", L"ar", L"SA"}, {0x0402, L"BGR", L"bg", L"BG"},
    {0x0405, L"CSY", L"cs", L"CZ"}, {0x0406, L"DAN", L"da", L"DK"}, {0x0408, L"ELL", L"el", L"GR"},
    {0x0425, L"ETI", L"et", L"EE"}, {0x040B, L"FIN", L"fi", L"FI"}, {0x040D, L"HEB", L"he", L"IL"},
    {0x040E, L"HUN", L"hu", L"HU"}, {0x043F, L"KKZ", L"kk", L"KZ"}, {0x0427, L"LTH", L"lt", L"LT"},
    {0x0426, L"LVI", L"lv", L"LV"}, {0x0413, L"NLD", L"nl", L"NL"}, {0x0813, L"NLB", L"nl", L"BE"},
    {0x0414, L"NOR", L"nb", L"NO"}, {0x0814, L"NON", L"nn", L"NO"}, {0x0415, L"PLK", L"pl", L"PL"},
    {0x0416, L"PTB", L"pt", L"BR"}, {0x0816, L"PTG", L"pt", L"PT"}, {0x0418, L"ROM", L"ro", L"RO"},
    {0x041B, L"SKY", L"sk", L"SK"}, {0x0424, L"SLV", L"sl", L"SI"}, {0x041A, L"HRV", L"hr", L"HR"},
    {0x081A, L"SRL", L"sr", L"CS"}, {0x0C1A, L"SRB", L"sr", L"CS"}, {0x041E, L"THA", L"th", L"TH"},
    {0x041F, L"TRK", L"tr", L"TR"}, {0x0422, L"UKR", L"uk", L"UA"}, {0x042A, L"VIT", L"vi", L"VN"},
};

std::wstring Lower(std::string_view text) {
  std::wstring out;
  // tolower needs a value in the unsigned char range; a negative char would be undefined
  // behaviour.
  for (char c : text) out += static_cast<wchar_t>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

const LocaleNames* FindLocaleNames(LANGID lang) {
  // With sublanguage 0 the id equals its primary part: 0x000A matches 0x0C0A first and gives ESN,
  // 0x0004 gives CHS. Id 0 matches no entry.
  if (SUBLANGID(lang) == 0) {
    for (const LocaleNames& l : kLocales) {
      if (PRIMARYLANGID(l.langId) == lang) return &l;
    }
    return nullptr;
  }
  for (const LocaleNames& l : kLocales) {
    if (l.langId == lang) return &l;
  }
  return nullptr;
}

LANGID LanguageFromPosixLocale(std::string_view name) {
  // Drops encoding and modifier, so "C.UTF-8" becomes "C" and yields 0; without either mark
  // find_first_of returns npos and the name stays whole.
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return 0;
  const std::size_t sep = name.find_first_of("_-");
  const std::wstring language = Lower(name.substr(0, sep));
  std::wstring country;
  if (sep != std::string_view::npos) {
    for (char c : name.substr(sep + 1))
      country += static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(c)));
  }
  const LocaleNames* first = nullptr;
  for (const LocaleNames& l : kLocales) {
    if (language != l.iso639) continue;
    if (country == l.iso3166) return l.langId;
    // Remembers the default in case no country matches: "en_ZA" or plain "en" ends as 0x0409,
    // while "en_GB" has already returned 0x0809.
    if (!first) first = &l;
  }
  return first ? first->langId : 0;
}
