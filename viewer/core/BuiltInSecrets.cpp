/*
 * Supplies the viewer's secrets, each looked up in the registry with a compiled-in fallback. The
 * three getters share ReadSecret, and GetRecordKeyBytes alone alters the result.
 */
#include "viewer/core/BuiltInSecrets.h"

#include "crypto/Crypto.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/StringUtil.h"

namespace app {

const char kBuiltInRecordKey[17] = "hX4q#Vw9-Lt2@Rk7";
const char kBuiltInNoticePassPhrase[111] =
    "3F0B9C2E-71A4-4D58-9E6B-C1D27A05F83E-8d41e6a0-2b9f-4c37-a5e1-07f3d96c2b48-"
    "B62A17D9-E0C3-4F85-8A1D-5C9E34B70F26";

const char* BuiltInDataPassPhrase() { return MFC::kDefaultDataPassPhrase; }

namespace {

// The setting as ANSI text, or the built-in text when it is absent or empty.
std::string ReadSecret(const wchar_t* valueName, const char* builtIn) {
  const CRegistryEx reg(HKEY_LOCAL_MACHINE, kSecretsKey);
  const std::wstring value = reg.ReadString(valueName, L"");
  // A missing value reads as the empty default, so absent and empty settings take the same path.
  if (value.empty()) return builtIn;
  return Unicode2SJis(value);
}

}  // namespace

std::string GetRecordKeyBytes() {
  std::string key = ReadSecret(kRecordKeyValue, kBuiltInRecordKey);
  // A string's own terminator is not counted in size(), so the zero must be appended to become a
  // key byte.
  key.push_back('\0');
  return key;
}

std::string GetNoticePassPhrase() { return ReadSecret(kNoticePassPhraseValue, kBuiltInNoticePassPhrase); }

std::string GetDataPassPhrase() { return ReadSecret(kDataPassPhraseValue, BuiltInDataPassPhrase()); }

}  // namespace app
