/*
 * Reads a model file into a byte string, choosing by extension between decryption through CCrypto
 * and a plain binary read. Both routes report failure as an empty string, so a caller cannot tell
 * a missing file from an empty one.
 */
#include "viewer/core/ImplantModelFile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "crypto/Crypto.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "viewer/core/BuiltInSecrets.h"

namespace {

bool HasEncipheredExtension(const std::string& nativePath) {
  std::string extension = std::filesystem::path(nativePath).extension().string();
  // Folds only A to Z, so the result does not depend on the locale.
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension == ".dat";
}

}  // namespace

std::string ReadImplantModelFile(const std::wstring& strPath) {
  if (strPath.empty()) return "";
  // The on-disk (UTF-8) form: a name the process locale cannot convert must not throw.
  const std::string nativePath = plat::ToNativePath(strPath);
  // With an error code passed in, a failed status query counts as no regular file instead of
  // throwing.
  std::error_code error;
  if (!std::filesystem::is_regular_file(std::filesystem::path(nativePath), error)) return "";
  if (HasEncipheredExtension(nativePath)) {
    MFC::CCrypto cipher(app::GetDataPassPhrase().c_str());
    plat::CByteArray plain;
    if (!cipher.DecryptFileToObject(strPath, plain)) return "";
    return std::string(plain.Bytes().begin(), plain.Bytes().end());
  }
  std::ifstream in(nativePath, std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
