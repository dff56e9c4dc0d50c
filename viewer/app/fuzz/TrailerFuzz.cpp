// Fuzz harness of the records appended to a packaged program. First byte 0: the rest is the program
// file as found on disk. First byte 1: the rest is two record texts (split at the first 0xFF byte)
// enciphered with the record key and appended behind a stub program, so the reader and the
// decipherment behind it see well-formed records; both must come back as written.
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/Blowfish.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/app/SellanAppDataLocation.h"

namespace {

constexpr std::string_view kStub = "\x7F" "ELF stub program";

std::string Enciphered(const std::string& text) {
  const std::string key = app::GetRecordKeyBytes();
  const CBlowfish cipher(reinterpret_cast<const unsigned char*>(key.data()), key.size());
  return cipher.EncryptToHexText(text, ECB);
}

void AppendLength(std::string& file, std::size_t length) {
  for (int i = 0; i < 4; ++i) file += static_cast<char>((length >> (8 * i)) & 0xFF);
}

// The stub followed by the record before the last and the last record, each with its length.
std::string PackedFile(const std::string& before, const std::string& last) {
  std::string file(kStub);
  for (const std::string& record : {before, last}) {
    const std::string hex = Enciphered(record);
    file += hex;
    AppendLength(file, hex.size());
  }
  return file;
}

// What the reader gives back for a text: the part before its first zero byte.
std::string UpToZero(const std::string& text) { return text.substr(0, text.find('\0')); }

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::string rest(orvfuzz::AsText(data + 1, size - 1));
  std::string before, last;
  const bool bPacked = data[0] % 2 == 1;
  std::string path;
  if (bPacked) {
    const std::size_t split = rest.find('\xFF');
    before = rest.substr(0, split);
    last = split == std::string::npos ? std::string() : rest.substr(split + 1);
    path = orvfuzz::WriteScratch("Voxa", PackedFile(before, last));
  } else {
    path = orvfuzz::WriteScratch("Voxa", rest);
  }
  const CSellanAppDataLocation location(plat::FromUtf8(path), {});
  const std::string lastText = location.DecipherTrailerText(location.ReadTrailerBlock());
  const std::string beforeText = location.DecipherTrailerText(location.ReadTrailerBlockBefore());
  // The start-up code takes the last record as UTF-8 text.
  (void)plat::FromUtf8(lastText);
  if (bPacked) {
    FUZZ_REQUIRE(lastText == UpToZero(last), "last record: " + lastText);
    FUZZ_REQUIRE(beforeText == UpToZero(before), "record before the last: " + beforeText);
  }
}

// Packed programs with a password and a package identifier, with one record only, and raw.
std::vector<std::string> FuzzSeeds() {
  return {std::string(1, '\1') + "package-id\xFFPa55 w0rd!",
          std::string(1, '\1') + "\xFF",
          std::string(1, '\0') + PackedFile("package-id", "Pa55 w0rd!"),
          std::string(1, '\0') + PackedFile(std::string(20, 'x'), "")};
}
