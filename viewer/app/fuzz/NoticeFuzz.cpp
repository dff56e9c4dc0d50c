// Fuzz harness of the notice file "Message.dat" beside the program. First byte 0: the rest is the
// file as found on disk. First byte 1: the rest, archived as a byte array and enciphered with the
// notice pass phrase (the packager's form): it must come back as its text. First byte 2: the rest
// enciphered as it is, so the archive reader behind the cipher sees the fuzzed bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "crypto/Crypto.h"
#include "foundation/StringUtil.h"
#include "platform/archive/Archive.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/app/SellanAppDataLocation.h"

namespace {

// Stores its bytes as they are, without a count.
class CRawBytes : public plat::CObject {
 public:
  explicit CRawBytes(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}
  bool IsSerializable() const override { return true; }
  void Serialize(plat::CArchive& ar) override {
    if (!m_bytes.empty()) ar.Write(m_bytes.data(), m_bytes.size());
  }

 private:
  std::vector<BYTE> m_bytes;
};

// Empty when the cipher refuses: its output buffer is twice the archived size, too small for a
// last block under 8 bytes.
std::string Enciphered(plat::CObject& object) {
  MFC::CCrypto crypto(nullptr);
  plat::CByteArray cipher;
  FUZZ_REQUIRE(crypto.DeriveKeyFromStringA(app::GetNoticePassPhrase()), "no notice key");
  if (!crypto.EncryptObject(object, cipher)) return {};
  return std::string(cipher.Bytes().begin(), cipher.Bytes().end());
}

std::string NoticeOf(const std::string& text) {
  plat::CByteArray array(std::vector<BYTE>(text.begin(), text.end()));
  return Enciphered(array);
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::string rest(orvfuzz::AsText(data + 1, size - 1));
  const int selector = data[0] % 3;
  std::string file = rest;
  if (selector == 1) {
    file = NoticeOf(rest);
  } else if (selector == 2) {
    CRawBytes raw(std::vector<BYTE>(rest.begin(), rest.end()));
    file = Enciphered(raw);
  }
  if (selector != 0 && file.empty()) return;
  orvfuzz::WriteScratch("Message.dat", file);
  const CSellanAppDataLocation location(plat::FromUtf8(orvfuzz::ScratchPath("Voxa")), {});
  const std::wstring notice = location.ReadNoticeFile();
  if (selector == 1) {
    const std::wstring expected = SJis2Unicode(rest);
    FUZZ_REQUIRE(notice == expected, "notice: " + plat::ToUtf8(notice));
  }
}

// Notices in plain and Japanese text, enciphered by our cipher, and one given as the file itself.
std::vector<std::string> FuzzSeeds() {
  return {std::string(1, '\1') + "Please read the caution note before use.",
          std::string(1, '\1') + "\x93\xfa\x96\x7b\x8c\xea",
          std::string(1, '\2') + std::string("\x05\0\0\0hello, world", 16),
          std::string(1, '\0') + NoticeOf("Package notice\r\nLine two")};
}
