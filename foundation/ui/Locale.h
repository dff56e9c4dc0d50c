// Language identifiers (LANGID: primary language in the low 10 bits, sublanguage above) and the
// locale names of the languages the user interface knows: the three-letter Windows abbreviation,
// the ISO 639 language name and the ISO 3166 country name.
#pragma once
#include <string>
#include <string_view>

#include "platform/wintypes.h"

using LANGID = WORD;
using LCID = DWORD;

constexpr WORD PRIMARYLANGID(LANGID lang) { return lang & 0x3FF; }
constexpr WORD SUBLANGID(LANGID lang) { return lang >> 10; }
constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }

struct LocaleNames {
  LANGID langId;
  const wchar_t* abbrevLangName;  // LOCALE_SABBREVLANGNAME, e.g. "JPN"
  const wchar_t* iso639;          // LOCALE_SISO639LANGNAME, e.g. "ja"
  const wchar_t* iso3166;         // LOCALE_SISO3166CTRYNAME, e.g. "JP"
};

// The names of a language; a language with sublanguage 0 (the neutral language) stands for its
// default locale. Null for a language the table does not know.
const LocaleNames* FindLocaleNames(LANGID lang);

// The language of a POSIX locale name such as "ja_JP.UTF-8" or "de_DE@euro"; a name without a
// country takes the language's default locale. 0 for "C", "POSIX", an empty name or an unknown
// language.
LANGID LanguageFromPosixLocale(std::string_view name);
