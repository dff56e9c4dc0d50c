/*
 * Picks the user-interface language, loads the program's matching satellite and the kit's language
 * file, and keeps both in one mutex-guarded state that the getters read.
 * LoadStartupLanguageResources derives a language from the files beside the program or from the
 * thread, then hands over to LoadLanguageResources, which turns to the registry for language 0.
 * That function installs the first usable satellite in the string table, then looks for the kit
 * file in the language that came out of the search. Each load first drops what an earlier one
 * left.
 */
#include "foundation/ui/LanguageResources.h"

#include <stdlib.h>

#include <cstring>
#include <mutex>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/StringUtil.h"
#include "foundation/Version/FileVersion.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/ui/core/StringTable.h"
#include "platform/version/WinVer.h"

namespace {

// The mutex guards all the other fields. satellitePath is set together with satellite, while
// current holds the requested language even when no satellite was loaded.
struct State {
  std::mutex mutex;
  ResourceModulePtr satellite;
  ResourceModulePtr kit;
  std::wstring satellitePath;
  LANGID current = 0;
};

State& S() {
  static State state;
  return state;
}

// The language set on this thread, 0 until one is set.
thread_local LANGID t_threadLanguage = 0;

// The path without the extension of its file name.
std::wstring WithoutExtension(const std::wstring& path) {
  // A dot counts only when it follows the last separator: "/opt/app.d/Voxa" comes back whole,
  // while "/opt/Voxa.bin" becomes "/opt/Voxa".
  const std::size_t dot = path.rfind(L'.');
  const std::size_t sep = path.find_last_of(L"/\\");
  if (dot == std::wstring::npos || (sep != std::wstring::npos && dot < sep)) return path;
  return path.substr(0, dot);
}

// The kit's own suffix of a language; empty when the kit has none.
std::wstring KitSuffix(LANGID language) {
  const WORD sub = SUBLANGID(language);
  switch (PRIMARYLANGID(language)) {
    case 0x01: return L"ArSa";
    case 0x02: return L"Bg";
    // Chinese needs the sublanguage to choose a suffix: 0x0C04 has primary 0x04 and sub 3, so
    // ZhTw. The neutral id 0x0004 has sub 0 and gets none here.
    case 0x04:
      if (sub == 2 || sub == 4) return L"ZhCn";
      if (sub == 1 || sub == 3 || sub == 5) return L"ZhTw";
      return L"";
    case 0x05: return L"Cs";
    case 0x06: return L"Da";
    case 0x07: return L"De";
    case 0x08: return L"El";
    case 0x09: return L"En";
    case 0x0A: return L"Es";
    case 0x0B: return L"Fi";
    case 0x0C: return L"Fr";
    case 0x0D: return L"He";
    case 0x0E: return L"Hu";
    case 0x10: return L"It";
    case 0x11: return L"Ja";
    case 0x12: return L"Ko";
    case 0x13: return L"Nl";
    case 0x14: return L"No";
    case 0x15: return L"Pl";
    case 0x16:
      if (sub == 1) return L"PtBr";
      if (sub == 2) return L"Pt";
      return L"";
    case 0x18: return L"Ro";
    case 0x19: return L"Ru";
    case 0x1A: return sub == 2 ? L"Sr" : L"Hr";
    case 0x1B: return L"Sk";
    case 0x1D: return L"Sv";
    case 0x1E: return L"Th";
    case 0x1F: return L"Tr";
    case 0x22: return L"Uk";
    case 0x24: return L"Sl";
    case 0x25: return L"Et";
    case 0x26: return L"Lv";
    case 0x27: return L"Lt";
    case 0x2A: return L"Vi";
    default: return L"";
  }
}

std::wstring Lower(const std::wstring& text) {
  std::wstring out = text;
  for (wchar_t& c : out) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return out;
}

// The system's language from the locale variables, in the order the C library reads them.
LANGID SystemLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = ::getenv(name);
    // The first variable that isn't empty decides, even when it names no known language: LC_ALL=C
    // with LANG=ja_JP gives 0, not Japanese.
    if (value && *value) return LanguageFromPosixLocale(value);
  }
  return 0;
}

// The caller must hold the state's mutex. The string table is reset only if it still uses this
// satellite, so a module set by other code stays; the comparison has to come before
// satellite.reset().
void DropModules(State& s) {
  if (s.satellite && plat::ui::GetResourceModule() == s.satellite) plat::ui::SetResourceModule(nullptr);
  s.satellite.reset();
  s.kit.reset();
  s.satellitePath.clear();
}

}  // namespace

ResourceModulePtr GetSatelliteModule() {
  std::lock_guard lock(S().mutex);
  // The copied shared pointer keeps the module alive for the caller even after a later load or
  // free drops it from the state.
  return S().satellite;
}

ResourceModulePtr GetKitLanguageModule() {
  std::lock_guard lock(S().mutex);
  return S().kit;
}

std::wstring GetSatellitePath() {
  std::lock_guard lock(S().mutex);
  return S().satellitePath;
}

LANGID GetCurrentLanguage() {
  std::lock_guard lock(S().mutex);
  return S().current;
}

bool LoadStartupLanguageResources(const std::wstring& programPath) {
  const LANGID fallback = GetThreadUILanguageDynamic();
  // FindLanguageDll doesn't compare versions, so a satellite of another version still sets the
  // language here, though LoadLanguageResources then refuses the file. With no satellite the path
  // is empty and fallback is returned; a fallback of 0 leads on to the registry setting.
  const LANGID language = GetModuleLanguageId(FindLanguageDll(programPath), fallback);
  return LoadLanguageResources(programPath, language, nullptr);
}

bool LoadLanguageResources(const std::wstring& programPath, LANGID language,
                           const wchar_t* requiredVersion) {
  if (language == 0) language = static_cast<LANGID>(ReadUILanguageSetting());

  State& s = S();
  std::unique_lock lock(s.mutex);
  DropModules(s);
  s.current = language;

  const std::wstring required = requiredVersion ? std::wstring(requiredVersion) : GetFileVersionText(programPath);
  // Exact locale, then the primary language with sublanguage 1, then the neutral id: 0x0809 gives
  // 0x0809, 0x0409, 0x0009. The neutral id finds the language's first table entry, which is how
  // 0x0C04 can reach the CHS file after ZHH and CHT.
  const LANGID candidates[] = {language, static_cast<LANGID>((language & 0x3FF) + 0x400),
                               static_cast<LANGID>(language & 0x3FF)};
  for (LANGID candidate : candidates) {
    const std::wstring path = GetSatelliteDllName(programPath, candidate);
    if (path.empty() || GetFileVersionText(path) != required) continue;
    ResourceModulePtr module = plat::ui::ResourceModule::Load(path);
    if (!module) continue;
    s.satellite = module;
    s.satellitePath = path;
    // Records the id that matched, not the one asked for; the kit search below uses it too.
    s.current = candidate;
    plat::ui::SetResourceModule(module);
    break;
  }
  const LANGID current = s.current;
  // The registry and the kit's folder are read without the mutex, so getters on other threads
  // aren't held up meanwhile.
  lock.unlock();

  SetThreadUILanguageDynamic(current);

  std::wstring kitFolder = plat::FolderOf(plat::FullPath(programPath));
  const std::wstring machineRoot =
      ReadRegistryStringEx(HKEY_LOCAL_MACHINE, kKitResourcesKey, L"strResourcesRootFolder", L"");
  // machineRoot is passed as the default, so the user's value wins whenever it exists, even if its
  // folder doesn't.
  const std::wstring root =
      ReadRegistryStringEx(HKEY_CURRENT_USER, kKitResourcesKey, L"strResourcesRootFolder", machineRoot);
  if (!root.empty() && plat::IsDirectory(root)) {
    const std::wstring versionFolder = plat::JoinPath(
        root, FormatWString(L"%d.%d.%d.0", kKitVersion[0], kKitVersion[1], kKitVersion[2]));
    if (plat::IsDirectory(versionFolder)) kitFolder = versionFolder;
  }
  ResourceModulePtr kit = LoadToolkitResourceDll(kitFolder, current);

  lock.lock();
  s.kit = std::move(kit);
  return s.satellite != nullptr;
}

void FreeLanguageLibraries() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  DropModules(s);
  s.current = 0;
}

LCID LanguageCodeToLcid(const std::wstring& code) {
  static const struct {
    const wchar_t* code;
    LCID lcid;
  } kCodes[] = {
      {L"en", 1033},   {L"fr", 1036},    {L"it", 1040},   {L"ja", 1041},    {L"es", 1034},
      {L"de", 1031},   {L"ru", 1049},    {L"sv", 1053},   {L"arsa", 1025},  {L"ar-sa", 1025},
      {L"bg", 1026},   {L"cs", 1029},    {L"da", 1030},   {L"el", 1032},    {L"et", 1061},
      {L"fi", 1035},   {L"he", 1037},    {L"hu", 1038},   {L"kk", 1087},    {L"ko", 1042},
      {L"lt", 1063},   {L"lv", 1062},    {L"nl", 1043},   {L"no", 1044},    {L"pl", 1045},
      {L"pt", 2070},   {L"ptbr", 1046},  {L"pt-br", 1046}, {L"ro", 1048},   {L"sk", 1051},
      {L"sl", 1060},   {L"sr", 2074},    {L"hr", 1050},   {L"th", 1054},    {L"tr", 1055},
      {L"uk", 1058},   {L"vi", 1066},    {L"zhcn", 2052}, {L"zh-cn", 2052}, {L"zhtw", 1028},
      {L"zh-tw", 1028},
  };
  const std::wstring lower = Lower(code);
  for (const auto& c : kCodes) {
    if (lower == c.code) return c.lcid;
  }
  return 1033;
}

LCID ReadUILanguageSetting() {
  std::wstring code = CRegistryEx(HKEY_CURRENT_USER, kLanguageKey).ReadString(L"strLanguage", L"");
  if (code.empty()) code = CRegistryEx(HKEY_LOCAL_MACHINE, kLanguageKey).ReadString(L"strLanguage", L"en");
  return LanguageCodeToLcid(code);
}

LANGID GetThreadUILanguageDynamic() { return t_threadLanguage ? t_threadLanguage : SystemLanguage(); }

void SetThreadUILanguageDynamic(LANGID language) { t_threadLanguage = language; }

bool IsVistaOrLater() { return true; }

std::wstring FindLanguageDll(const std::wstring& programPath) {
  const std::wstring base = plat::FullPath(WithoutExtension(programPath));
  const std::wstring folder = plat::FolderOf(base);
  for (const plat::FindEntry& entry :
       plat::ListDirectory(folder, plat::FileNameOf(base) + L"*" + kLanguageFileExtension)) {
    if (!entry.isDirectory) return plat::JoinPath(folder, entry.name);
  }
  return L"";
}

LANGID GetModuleLanguageId(const std::wstring& modulePath, LANGID defaultLanguage) {
  DWORD handle = 0;
  const DWORD size = plat::GetFileVersionInfoSizeW(modulePath.c_str(), &handle);
  if (size == 0) return defaultLanguage;
  std::vector<unsigned char> block(size);
  void* translation = nullptr;
  UINT length = 0;
  if (!plat::GetFileVersionInfoW(modulePath.c_str(), handle, size, block.data()) ||
      !plat::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &length) ||
      length < sizeof(DWORD))
    return defaultLanguage;
  DWORD first = 0;
  // The translation entry holds the language in its low 16 bits and the code page above, so
  // 0x04B00411 gives 0x0411. It is copied because the pointer into the byte block may not be
  // aligned for a DWORD.
  std::memcpy(&first, translation, sizeof first);
  return static_cast<LANGID>(first & 0xFFFF);
}

std::wstring GetSatelliteDllName(const std::wstring& programPath, LANGID language) {
  const LocaleNames* names = FindLocaleNames(language);
  std::wstring abbrev = names ? names->abbrevLangName : L"===";
  // 0x040A is ESP in the locale table and 0x0C0A is ESN, so both Spanish ids ask for the same
  // file.
  if (abbrev == L"ESP") abbrev = L"ESN";
  const std::wstring path = WithoutExtension(programPath) + abbrev + kLanguageFileExtension;
  return plat::IsRegularFile(path) ? path : L"";
}

std::vector<std::wstring> ListKitLanguageSuffixes(LANGID language) {
  const LocaleNames* names = FindLocaleNames(language);
  std::vector<std::wstring> suffixes;
  // 0x0411 gives jaJP, Ja, En and the empty end mark; the unknown 0x0455 gives ====, En and the
  // end mark.
  suffixes.push_back(std::wstring(names ? names->iso639 : L"==") + (names ? names->iso3166 : L"=="));
  if (std::wstring own = KitSuffix(language); !own.empty()) suffixes.push_back(own);
  suffixes.push_back(L"En");
  suffixes.push_back(L"");
  return suffixes;
}

ResourceModulePtr LoadToolkitResourceDll(const std::wstring& folder, LANGID language) {
  for (const std::wstring& suffix : ListKitLanguageSuffixes(language)) {
    if (suffix.empty()) break;
    const std::wstring path = plat::JoinPath(folder, FormatWString(kKitLanguageFileFormat, suffix.c_str()));
    if (plat::IsRegularFile(path)) return plat::ui::ResourceModule::Load(path);
  }
  return nullptr;
}

std::wstring ReadRegistryStringEx(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                  const std::wstring& defaultValue) {
  const std::wstring value = ReadRegistryStringOpen(root, subKey, name, defaultValue);
  wchar_t buffer[260];
  const DWORD needed = plat::ExpandEnvironmentStringsW(value.c_str(), buffer, 260);
  // needed counts the terminating zero, so at most 259 characters fit; 0 reports a failed
  // expansion. Both cases give an empty string, not the default.
  if (needed == 0 || needed > 260) return L"";
  return buffer;
}

std::wstring ReadRegistryStringOpen(HKEY root, const std::wstring& subKey, const std::wstring& name,
                                    const std::wstring& defaultValue) {
  return CRegistryEx(root, subKey).ReadString(name, defaultValue);
}
