/*
 * Checks language lookups with tables of cases: language codes to LCIDs, language ids to name
 * records, POSIX locale names to language ids, and language ids to ordered kit suffix lists. Each
 * test loops over its own table and shares no state with the others, so a new case is one more
 * row. The failing input is streamed into the failure message, because the loops would otherwise
 * not tell which row broke.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/ui/LanguageResources.h"
#include "foundation/ui/Locale.h"

// Matching ignores case but is otherwise exact: "ja" gives 1041, while "ja-JP", a bare "zh" and "
// en" with a leading space all fall back to 1033.
TEST(Locale, LanguageCodesIgnoreCaseAndUnknownCodesAreEnglish) {
  struct Case {
    const wchar_t* code;
    LCID lcid;
  } cases[] = {
      {L"ZH-tw", 1028}, {L"zhtw", 1028}, {L"zh-CN", 2052}, {L"ja", 1041},  {L"JA", 1041},
      {L"es", 1034},    {L"ar-SA", 1025}, {L"ARSA", 1025}, {L"pt", 2070},  {L"PT-br", 1046},
      {L"sr", 2074},    {L"kk", 1087},   {L"no", 1044},    {L"zh", 1033},  {L"ja-JP", 1033},
      {L"xx", 1033},    {L"", 1033},     {L" en", 1033},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageCodeToLcid(c.code), c.lcid) << c.code;
}

// A LANGID holds the primary language in its low 10 bits and the sublanguage above. Neutral ids
// resolve to one fixed regional record: 0x000A gives the ESN names of 0x0C0A, not the ESP names of
// 0x040A. An unknown sublanguage does not fall back: 0x2C11 has the primary language of 0x0011 but
// yields null.
TEST(Locale, NamesOfLanguagesAndTheirNeutralForms) {
  struct Case {
    LANGID lang;
    const wchar_t* abbrev;  // null: unknown
    const wchar_t* iso639;
    const wchar_t* iso3166;
  } cases[] = {
      {0x0409, L"ENU", L"en", L"US"}, {0x0809, L"ENG", L"en", L"GB"}, {0x0009, L"ENU", L"en", L"US"},
      {0x0411, L"JPN", L"ja", L"JP"}, {0x0011, L"JPN", L"ja", L"JP"}, {0x0407, L"DEU", L"de", L"DE"},
      {0x040C, L"FRA", L"fr", L"FR"}, {0x040A, L"ESP", L"es", L"ES"}, {0x0C0A, L"ESN", L"es", L"ES"},
      {0x000A, L"ESN", L"es", L"ES"}, {0x0804, L"CHS", L"zh", L"CN"}, {0x0404, L"CHT", L"zh", L"TW"},
      {0x0004, L"CHS", L"zh", L"CN"}, {0x0412, L"KOR", L"ko", L"KR"}, {0x0416, L"PTB", L"pt", L"BR"},
      {0x0816, L"PTG", L"pt", L"PT"}, {0x001A, L"HRV", L"hr", L"HR"}, {0x081A, L"SRL", L"sr", L"CS"},
      {0x0455, nullptr, nullptr, nullptr}, {0x0000, nullptr, nullptr, nullptr},
      {0x2C11, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const LocaleNames* names = FindLocaleNames(c.lang);
    if (!c.abbrev) {
      EXPECT_EQ(names, nullptr) << std::hex << c.lang;
      continue;
    }
    // Fatal on purpose, since the next checks dereference the pointer.
    ASSERT_NE(names, nullptr) << std::hex << c.lang;
    EXPECT_STREQ(names->abbrevLangName, c.abbrev) << std::hex << c.lang;
    EXPECT_STREQ(names->iso639, c.iso639) << std::hex << c.lang;
    EXPECT_STREQ(names->iso3166, c.iso3166) << std::hex << c.lang;
  }
}

// Encoding suffixes do not change the result, and a bare "de" gets a regional id. A known language
// with an unlisted country still resolves, as en_IN does to 0x0409, while "C", "POSIX" and unknown
// names give 0.
TEST(Locale, SystemLocaleNames) {
  struct Case {
    const char* name;
    LANGID lang;
  } cases[] = {
      {"ja_JP.UTF-8", 0x0411}, {"en_GB.utf8", 0x0809}, {"en_US", 0x0409}, {"en_IN", 0x0409},
      {"de", 0x0407},          {"es_ES@euro", 0x0C0A}, {"pt_BR.UTF-8", 0x0416}, {"pt_PT", 0x0816},
      {"zh_TW.UTF-8", 0x0404}, {"zh_SG", 0x1004},      {"sr_RS@latin", 0x081A}, {"C", 0},
      {"C.UTF-8", 0},          {"POSIX", 0},           {"", 0},               {"xx_YY.UTF-8", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LanguageFromPosixLocale(c.name), c.lang) << c.name;
}

// Order and duplicates are part of the contract: 0x0409 lists "En" twice, once as its own suffix
// and once as the fallback. Languages without a kit suffix of their own, such as 0x043F, go
// straight to "En". Ids without names get "====" in first place.
TEST(Locale, KitLanguageSuffixes) {
  using V = std::vector<std::wstring>;
  struct Case {
    LANGID lang;
    V suffixes;
  } cases[] = {
      {0x0411, {L"jaJP", L"Ja", L"En", L""}},  {0x0804, {L"zhCN", L"ZhCn", L"En", L""}},
      {0x1004, {L"zhSG", L"ZhCn", L"En", L""}}, {0x0404, {L"zhTW", L"ZhTw", L"En", L""}},
      {0x0C04, {L"zhHK", L"ZhTw", L"En", L""}}, {0x1404, {L"zhMO", L"ZhTw", L"En", L""}},
      {0x0416, {L"ptBR", L"PtBr", L"En", L""}}, {0x0816, {L"ptPT", L"Pt", L"En", L""}},
      {0x081A, {L"srCS", L"Sr", L"En", L""}},   {0x0C1A, {L"srCS", L"Hr", L"En", L""}},
      {0x041A, {L"hrHR", L"Hr", L"En", L""}},   {0x0401, {L"arSA", L"ArSa", L"En", L""}},
      {0x0409, {L"enUS", L"En", L"En", L""}},   {0x043F, {L"kkKZ", L"En", L""}},
      {0x1804, {L"====", L"En", L""}},          {0x0455, {L"====", L"En", L""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ListKitLanguageSuffixes(c.lang), c.suffixes) << std::hex << c.lang;
}
