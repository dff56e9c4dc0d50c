/*
 * Recovers what travels with the program file. ReadAppendedRecord cuts a record out of the file's
 * tail and DecipherTrailerText turns such hexadecimal text into plain text, while ReadNoticeFile
 * and FindHelpFile derive their paths from the program's own path. The functions keep no state
 * between calls, and each call opens or looks up its files anew.
 */
#include "viewer/core/ProgramFileRecords.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "crypto/Blowfish.h"
#include "crypto/Crypto.h"
#include "foundation/StringUtil.h"
#include "platform/archive/Archive.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/BuiltInSecrets.h"

namespace {

// Four bytes at the position as a signed little-endian number; false when they cannot be read.
bool ReadLength(std::ifstream& file, std::int64_t position, std::int32_t& value) {
  unsigned char bytes[4] = {};
  if (!file.seekg(position) || !file.read(reinterpret_cast<char*>(bytes), 4)) return false;
  value = static_cast<std::int32_t>(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                    std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
  return true;
}

}  // namespace

namespace app {

std::string ReadAppendedRecord(const std::wstring& strProgramPath, bool bBefore) {
  std::ifstream file(plat::ToNativePath(strProgramPath), std::ios::binary);
  if (!file) return {};
  if (!file.seekg(0, std::ios::end)) return {};
  const std::int64_t size = static_cast<std::int64_t>(file.tellg());
  if (size < 4) return {};

  std::int32_t l1 = 0;
  if (!ReadLength(file, size - 4, l1)) return {};
  std::int64_t length = l1;
  // Offsets count back from the end of the file. With a size of 100 and L1 = 20, the length sits
  // at 96 and the record starts at 100 - 24 = 76.
  std::int64_t offset = std::int64_t(l1) + 4;  // from the end to the record's first byte
  if (bBefore) {
    const std::int64_t lengthOffset = std::int64_t(l1) + 8;
    // L1 comes from the file and may be any number, so the place of the second length is checked
    // before seeking. Continuing the example, lengthOffset is 28 and L2 is read at 72; with L2 =
    // 10 the offset is 38 and the record covers 62 to 71.
    if (lengthOffset < 4 || lengthOffset > size) return {};
    std::int32_t l2 = 0;
    if (!ReadLength(file, size - lengthOffset, l2)) return {};
    length = l2;
    offset = lengthOffset + l2;
  }
  // Must precede the allocation: a negative length would turn into a huge size_t.
  if (length <= 0 || offset > size) return {};

  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (!file.seekg(size - offset) || !file.read(bytes.data(), static_cast<std::streamsize>(length))) return {};
  if (const std::size_t zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
  return bytes;
}

std::string DecipherTrailerText(const std::string& strRecord) {
  // When every character is a digit, end is npos and substr takes the whole text; a first
  // character that is no digit leaves nothing to decipher.
  const std::size_t end = strRecord.find_first_not_of("0123456789abcdefABCDEF");
  const std::string hex = strRecord.substr(0, end);
  if (hex.empty()) return {};
  const std::string key = GetRecordKeyBytes();
  try {
    const CBlowfish cipher(reinterpret_cast<const unsigned char*>(key.data()), key.size());
    return cipher.DecryptHexText(hex, ECB);
  } catch (const char*) {
    return {};  // a wrong key, a damaged text or a length that is not whole blocks
  }
}

std::wstring ReadNoticeFile(const std::wstring& strProgramPath) {
  const std::wstring path = plat::JoinPath(plat::FolderOf(strProgramPath), L"Message.dat");
  if (!plat::IsRegularFile(path)) return {};
  MFC::CCrypto crypto(nullptr);
  // The key comes from this call, so it has to succeed before DecryptObject runs.
  if (!crypto.DeriveKeyFromStringA(GetNoticePassPhrase())) return {};
  std::ifstream file(plat::ToNativePath(path), std::ios::binary);
  if (!file) return {};
  const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  plat::CByteArray notice;
  if (!crypto.DecryptObject(plat::CByteArray(bytes), notice)) return {};
  return SJis2Unicode(std::string(notice.Bytes().begin(), notice.Bytes().end()));
}

void ShowNotice(const std::wstring& strNotice) {
  // An empty result of ReadNoticeFile can be passed straight in: no box appears.
  if (!strNotice.empty()) AfxMessageBox(strNotice, MB_OK);
}

std::wstring FindHelpFile(const std::wstring& strProgramPath) {
  const std::filesystem::path program(plat::ToUtf8(strProgramPath));
  const std::wstring folder = plat::FromUtf8(program.parent_path().string());
  const std::wstring stem = plat::FromUtf8(program.stem().string());
  for (const wchar_t* pszExtension : {L".pdf", L".doc", L".docx"}) {
    // For /a/b/c/Viewer.exe this is /a/Viewer.pdf, then /a/b/c/Viewer.pdf; only after both are
    // missing does the next extension get its turn.
    const std::wstring up = folder + L"/../../" + stem + pszExtension;
    const std::wstring beside = folder + L"/" + stem + pszExtension;
    for (const std::wstring& candidate : {up, beside})
      if (plat::PathExists(candidate)) return candidate;
  }
  return L"";
}

bool SamePassword(const std::wstring& strTyped, const std::wstring& strExpected) {
  // Differing lengths leave a bit set here, and since the loop only ORs bits in, nothing can clear
  // it. That keeps a text from matching the same text with zero characters added, which the
  // padding below would otherwise make equal.
  std::size_t difference = strTyped.size() ^ strExpected.size();
  const std::size_t n = std::max(strTyped.size(), strExpected.size());
  // Runs over the longer text without an early exit, so the place of the first mismatch does not
  // change the number of rounds.
  for (std::size_t i = 0; i < n; ++i) {
    const wchar_t a = i < strTyped.size() ? strTyped[i] : 0;
    const wchar_t b = i < strExpected.size() ? strExpected[i] : 0;
    difference |= static_cast<std::size_t>(a ^ b);
  }
  return difference == 0;
}

}  // namespace app
