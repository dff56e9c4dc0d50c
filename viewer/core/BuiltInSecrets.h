// The three built-in secrets of the main viewer, in one place: the key of the records appended to
// a packaged export's program file (Blowfish), the pass phrase of the notice file "Message.dat"
// (MD5/RC2 data cipher) and the pass phrase of the data files enciphered for the viewer. Each is a
// string value under HKEY_LOCAL_MACHINE\SOFTWARE\Halvex\Orvella\Settings whose default is the
// built-in text, read on every call (native view, then the 32-bit view). These are obfuscation, not
// protection: anyone with the program holds the defaults. Nothing here logs a secret, and callers
// must not either.
#pragma once
#include <string>

namespace app {

// Registry value names under HKLM SOFTWARE\Halvex\Orvella\Settings.
inline constexpr const wchar_t* kSecretsKey = L"SOFTWARE\\Halvex\\Orvella\\Settings";
inline constexpr const wchar_t* kRecordKeyValue = L"strPackageRecordKey";
inline constexpr const wchar_t* kNoticePassPhraseValue = L"strNoticePassPhrase";
inline constexpr const wchar_t* kDataPassPhraseValue = L"strDataPassPhrase";

// Built-in defaults: 16 characters; three GUIDs joined by '-' (110 characters); a '-' and two
// GUIDs joined by '-' (74 characters, the data cipher's own default).
extern const char kBuiltInRecordKey[17];
extern const char kBuiltInNoticePassPhrase[111];
const char* BuiltInDataPassPhrase();

// The record key as Blowfish key bytes: the text followed by its terminating zero byte (17 bytes
// for the built-in key). The setting's text is taken in the ANSI code page; an empty setting falls
// back to the built-in key.
std::string GetRecordKeyBytes();
// The notice and data pass phrases as narrow text (ANSI code page); an empty setting falls back to
// the built-in phrase.
std::string GetNoticePassPhrase();
std::string GetDataPassPhrase();

}  // namespace app
