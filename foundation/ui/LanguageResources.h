// The user-interface language and its resource files. Texts in languages other than the built-in
// English come from language resource files beside the program (or in a configured folder), read
// as data: the program's own satellite file "<program><ABBR>.res" (ABBR: the three-letter Windows
// abbreviation of the language, e.g. VoxaJPN.res) and the UI kit's language file
// "ToolkitPro.Resource<suffix>.res". A satellite is used only when its version equals the
// program's.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "foundation/ui/Locale.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/core/ResourceModule.h"

using plat::HKEY;
using ResourceModulePtr = std::shared_ptr<const plat::ui::ResourceModule>;

// File names of the two kinds of language resource files.
constexpr const wchar_t* kLanguageFileExtension = L".res";
constexpr const wchar_t* kKitLanguageFileFormat = L"ToolkitPro.Resource%ls.res";

// The language setting: HKCU, then HKLM (default "en"), "Software\Halvex\NexaStennic",
// "strLanguage".
constexpr const wchar_t* kLanguageKey = L"Software\\Halvex\\NexaStennic";
// The kit's resource folder: HKLM, then HKCU, "Software\Halvex\Codejock\Resources",
// "strResourcesRootFolder", with the kit's version folder below it.
constexpr const wchar_t* kKitResourcesKey = L"Software\\Halvex\\Codejock\\Resources";
constexpr WORD kKitVersion[3] = {18, 6, 1};

// Process-wide state (set by LoadLanguageResources, cleared by FreeLanguageLibraries).
ResourceModulePtr GetSatelliteModule();
ResourceModulePtr GetKitLanguageModule();
std::wstring GetSatellitePath();
LANGID GetCurrentLanguage();

// The start-up sequence: the language of the first satellite beside the program (or the thread's
// user-interface language when there is none) is loaded with the program's own version.
bool LoadStartupLanguageResources(const std::wstring& programPath);

// Chooses and loads the satellite (it becomes the resource module of the string table) and the
// kit's language file. language 0: the registry setting. requiredVersion null: the program file's
// version. True when a satellite was loaded.
bool LoadLanguageResources(const std::wstring& programPath, LANGID language,
                           const wchar_t* requiredVersion);
// Drops both files and the satellite path; the current language becomes 0.
void FreeLanguageLibraries();

// The LCID of a language code ("ja", "zh-TW", "ptbr"...; case is ignored); 1033 for any other.
LCID LanguageCodeToLcid(const std::wstring& code);
// "strLanguage" of HKCU, or when that is empty of HKLM (default "en"), as an LCID.
LCID ReadUILanguageSetting();

// The thread's user-interface language: the one set on the thread, else the system's (LC_ALL,
// LC_MESSAGES, LANG); 0 when the system names no language this program knows.
LANGID GetThreadUILanguageDynamic();
// Sets the thread's locale and user-interface language.
void SetThreadUILanguageDynamic(LANGID language);
bool IsVistaOrLater();

// The first file (case-insensitive name order) matching "<program without extension>*.res", as a
// full path; empty when there is none.
std::wstring FindLanguageDll(const std::wstring& programPath);
// The language of the first entry of the file's version translation list; the default when the
// file has no version record.
LANGID GetModuleLanguageId(const std::wstring& modulePath, LANGID defaultLanguage);
// "<program without extension><ABBR>.res" for the language ("===" when the abbreviation is not
// known; "ESP" becomes "ESN"); empty when that file does not exist.
std::wstring GetSatelliteDllName(const std::wstring& programPath, LANGID language);
// The kit language suffixes tried for a language, in order: ISO 639 + ISO 3166 names ("==" for
// a part not known), the kit's own suffix when the language has one, "En" and "" (end).
std::vector<std::wstring> ListKitLanguageSuffixes(LANGID language);
// The first kit language file of the language found in the folder, loaded; null when none.
ResourceModulePtr LoadToolkitResourceDll(const std::wstring& folder, LANGID language);

// A registry string through CRegistryEx with environment variables expanded (an expansion of 260
// characters or more gives an empty string), or unexpanded.
std::wstring ReadRegistryStringEx(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                  const std::wstring& defaultValue);
std::wstring ReadRegistryStringOpen(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                    const std::wstring& defaultValue);
