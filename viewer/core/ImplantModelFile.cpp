#include "viewer/core/ImplantModelFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "crypto/Crypto.h"
#include "platform/text/Text.h"
#include "viewer/core/BuiltInSecrets.h"

namespace {

bool HasEncipheredExtension(const std::wstring& strPath) {
  std::wstring extension = std::filesystem::path(strPath).extension().wstring();
  for (wchar_t& c : extension)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return extension == L".dat";
}

}  // namespace

std::string ReadImplantModelFile(const std::wstring& strPath) {
  if (strPath.empty()) return "";
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(strPath), error)) return "";
  if (HasEncipheredExtension(strPath)) {
    MFC::CCrypto cipher(app::GetDataPassPhrase().c_str());
    plat::CByteArray plain;
    if (!cipher.DecryptFileToObject(strPath, plain)) return "";
    return std::string(plain.Bytes().begin(), plain.Bytes().end());
  }
  std::ifstream in(plat::ToUtf8(strPath), std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
