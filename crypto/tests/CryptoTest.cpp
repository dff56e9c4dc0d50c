// Data cipher: keys, strings, files, damaged input, and pycryptodome's RC2 both ways.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "crypto/Crypto.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<BYTE>;
namespace fs = std::filesystem;

// The scripts folder is taken as a sibling of the test data folder. ORVELLA_TEST_DATA must not end
// in a separator, because parent_path() would then strip only that separator.
const std::string kScript = (fs::path(ORVELLA_TEST_DATA).parent_path() / "scripts" / "cipher_ref.py").string();

// Two upper-case digits per byte, high half first, so 0x0A gives "0A". Script output is compared
// with this as plain text, so the case of the digits matters.
std::string Hex(const Bytes& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (BYTE x : b) {
    s += digits[x >> 4];
    s += digits[x & 15];
  }
  return s;
}
std::string Hex(const std::string& s) { return Hex(Bytes(s.begin(), s.end())); }

Bytes ReadFile(const fs::path& path) {
  const std::string bytes = orvtest::ReadFile(path);
  return Bytes(bytes.begin(), bytes.end());
}
// The stream is a temporary that is closed at the end of the statement, so the bytes are in the
// file before the next line reads it. Existing content is replaced, and an empty vector leaves an
// empty file.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Runs the reference script; returns its first output line, or "exit N" when it fails.
std::string Reference(const std::string& args) {
  // The shell splits the arguments, so callers put their own single quotes around paths.
  FILE* pipe = popen(("/usr/bin/python3 '" + kScript + "' " + args).c_str(), "r");
  if (!pipe) return "no pipe";
  std::string out;
  // A line longer than 4095 characters arrives in pieces and is joined again by the loop. Newlines
  // are trimmed at the end only; a silent success therefore yields an empty string, which the
  // rc2-encrypt calls expect.
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) out += line;
  // pclose gives the wait status, not the bare exit code: on Linux a script ending with code 1
  // shows up as "exit 256".
  const int rc = pclose(pipe);
  if (rc != 0) return "exit " + std::to_string(rc);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

const std::string kPhrase = MFC::kDefaultDataPassPhrase;

TEST(DataCipher, DefaultPassPhraseForm) {
  // A hyphen and two GUIDs joined by a hyphen.
  ASSERT_EQ(kPhrase.size(), 74u);
  for (std::size_t i = 0; i < kPhrase.size(); ++i) {
    // The first GUID starts at index 1, so its hyphens fall at 9, 14, 19 and 24; 37 is the joint.
    // The second starts at 38, which puts its hyphens at 46, 51, 56 and 61. In all 1 + 36 + 1 + 36
    // = 74 characters.
    const bool hyphen = i == 0 || i == 9 || i == 14 || i == 19 || i == 24 || i == 37 || i == 46 || i == 51 ||
                        i == 56 || i == 61;
    EXPECT_EQ(kPhrase[i] == '-', hyphen) << i;
    if (!hyphen) {
      EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(kPhrase[i]))) << i;
    }
  }
}

// An outside implementation pins down key derivation, cipher and archive layout. A round trip
// through CCrypto alone would still pass if both directions changed together, although existing
// files could no longer be read.
TEST(DataCipher, CiphertextMatchesPycryptodomeBothWays) {
  ORVTEST_REQUIRE_PYTHON("Cryptodome.Cipher");
  const auto dir = orvtest::MakeTempDir("rc2");
  MFC::CCrypto crypto(kPhrase.c_str());

  // A string: FF FE FF, the length and the UTF-16 units.
  plat::CByteArray cipher;
  ASSERT_TRUE(crypto.EncryptString(L"ab\u65e5", cipher));
  WriteFile(dir / "s.dat", cipher.Bytes());
  // After the FFFEFF mark comes the count 03, then each unit low byte first: U+65E5 appears as
  // E565.
  EXPECT_EQ(Reference("rc2-decrypt " + Hex(kPhrase) + " '" + (dir / "s.dat").string() + "'"),
            "FFFEFF0361006200E565");

  // A file: the byte array's count and bytes.
  const Bytes plain = {'h', 'e', 'l', 'l', 'o', 0, 0xFF};
  WriteFile(dir / "plain.bin", plain);
  // Seven bytes give the count 0700, a little-endian WORD. The zero and the 0xFF in the data must
  // pass through as ordinary bytes.
  ASSERT_TRUE(crypto.EncryptFile((dir / "plain.bin").wstring(), (dir / "f.dat").wstring()));
  EXPECT_EQ(Reference("rc2-decrypt " + Hex(kPhrase) + " '" + (dir / "f.dat").string() + "'"),
            "0700" + Hex(plain));

  // What pycryptodome enciphers, we decipher.
  ASSERT_EQ(Reference("rc2-encrypt " + Hex(kPhrase) + " 0500" + Hex(std::string("12345")) + " '" +
                      (dir / "py.dat").string() + "'"),
            "");
  plat::CByteArray fromPython;
  ASSERT_TRUE(crypto.DecryptFileToObject((dir / "py.dat").wstring(), fromPython));
  EXPECT_EQ(fromPython.Bytes(), Bytes({'1', '2', '3', '4', '5'}));
  ASSERT_EQ(Reference("rc2-encrypt " + Hex(kPhrase) + " FFFEFF0241004200 '" + (dir / "pys.dat").string() + "'"), "");
  std::wstring text;
  ASSERT_TRUE(crypto.DecryptString(plat::CByteArray(ReadFile(dir / "pys.dat")), text));
  EXPECT_EQ(text, L"AB");

  // The wide form of a phrase hashes its UTF-16LE bytes.
  MFC::CCrypto wide(nullptr);
  ASSERT_TRUE(wide.DeriveKeyFromStringW(L"p\u00e4ss"));
  ASSERT_TRUE(wide.EncryptString(L"x", cipher));
  WriteFile(dir / "w.dat", cipher.Bytes());
  // The key material is 7000 E400 7300 7300, two bytes per character and no terminator.
  EXPECT_EQ(Reference("rc2-decrypt 7000E40073007300 '" + (dir / "w.dat").string() + "'"), "FFFEFF017800");
}

TEST(DataCipher, FilesRoundTripAtEverySize) {
  const auto dir = orvtest::MakeTempDir("files");
  MFC::CCrypto crypto(kPhrase.c_str());
  // The fixed seed gives the same bytes on each run, so a failing size can be repeated.
  std::mt19937 rng(11);
  std::vector<std::size_t> sizes;
  for (std::size_t n = 0; n <= 64; ++n) sizes.push_back(n);
  // 65534, 65535 and 65536 straddle the point where the archive's count changes its width.
  for (std::size_t n : {255u, 256u, 1023u, 1024u, 4095u, 4096u, 4097u, 65534u, 65535u, 65536u, 99999u, 100000u})
    sizes.push_back(n);
  for (std::size_t n : sizes) {
    SCOPED_TRACE(n);
    Bytes plain(n);
    for (auto& b : plain) b = static_cast<BYTE>(rng());
    const fs::path source = dir / "src.bin", cipher = dir / "enc.dat", back = dir / "back.bin";
    WriteFile(source, plain);
    // The old content shows whether a refused call leaves its destination alone. Removing the
    // previous result makes sure that the comparison below reads this round's output.
    WriteFile(cipher, {'o', 'l', 'd'});
    fs::remove(back);
    if (n < 2) {
      // The archive form of 0 or 1 byte (count and bytes) is shorter than the cipher's block.
      EXPECT_FALSE(crypto.EncryptFile(source.wstring(), cipher.wstring()));
      EXPECT_EQ(ReadFile(cipher), Bytes({'o', 'l', 'd'}));
      continue;
    }
    ASSERT_TRUE(crypto.EncryptFile(source.wstring(), cipher.wstring()));
    // A count below 0xFFFF takes one WORD. From 0xFFFF on, that WORD is only a marker and a DWORD
    // follows, 6 bytes together.
    const std::size_t archived = n + (n < 0xFFFF ? 2 : 6);
    // Padding is added even to whole blocks: n = 5 archives to 7 bytes and gives 8, n = 6 archives
    // to 8 and gives 16.
    EXPECT_EQ(fs::file_size(cipher), (archived / 8 + 1) * 8);
    ASSERT_TRUE(crypto.DecryptFile(cipher.wstring(), back.wstring()));
    EXPECT_EQ(ReadFile(back), plain);
  }
}

TEST(DataCipher, StringsRoundTrip) {
  MFC::CCrypto crypto(kPhrase.c_str());
  // Lengths 254 and 255 lie on both sides of the one-byte count, and 70000 exceeds a 16-bit one.
  // The last text needs a surrogate pair, so it has 9 UTF-16 units.
  const std::wstring texts[] = {L"", L"a", L"\u65e5\u672c\u8a9e", std::wstring(254, L'x'), std::wstring(255, L'y'),
                                std::wstring(70000, L'z'), L"\U0001F600 astral"};
  for (const std::wstring& t : texts) {
    SCOPED_TRACE(t.size());
    plat::CByteArray cipher;
    ASSERT_TRUE(crypto.EncryptString(t, cipher));
    // Old text in the target must be replaced, which matters most for the empty string.
    std::wstring back = L"stale";
    ASSERT_TRUE(crypto.DecryptString(cipher, back));
    EXPECT_EQ(back, t);
  }
}

TEST(DataCipher, KeysAndFailures) {
  const auto dir = orvtest::MakeTempDir("keys");
  plat::CByteArray cipher, other;

  // No pass phrase: nothing works until a key is derived.
  MFC::CCrypto none(nullptr);
  EXPECT_FALSE(none.HasKey());
  std::wstring text;
  plat::CByteArray bytes(Bytes{1, 2, 3});
  EXPECT_FALSE(none.EncryptString(L"x", cipher));
  EXPECT_FALSE(none.EncryptObject(bytes, cipher));
  EXPECT_FALSE(none.Encrypt(cipher));
  EXPECT_FALSE(none.Decrypt(cipher));
  EXPECT_FALSE(none.DecryptString(cipher, text));
  WriteFile(dir / "p.bin", {1, 2, 3, 4});
  EXPECT_FALSE(none.EncryptFile((dir / "p.bin").wstring(), (dir / "c.dat").wstring()));
  EXPECT_FALSE(fs::exists(dir / "c.dat"));
  ASSERT_TRUE(none.DeriveKeyFromStringA("phrase"));
  EXPECT_TRUE(none.EncryptString(L"x", cipher));

  // Same phrase, same key, however often derived; narrow and wide phrases differ.
  MFC::CCrypto once("phrase"), twice("phrase");
  // The constructor has already derived a key from this phrase; a second derivation must start
  // afresh and not add to the first.
  ASSERT_TRUE(twice.DeriveKeyFromCString("phrase"));
  ASSERT_TRUE(once.EncryptString(L"secret text", cipher));
  ASSERT_TRUE(twice.EncryptString(L"secret text", other));
  // Equality also requires that enciphering is deterministic, with nothing random mixed into the
  // output.
  EXPECT_EQ(cipher.Bytes(), other.Bytes());
  MFC::CCrypto wide(nullptr);
  ASSERT_TRUE(wide.DeriveKeyFromStringW(L"phrase"));
  ASSERT_TRUE(wide.EncryptString(L"secret text", other));
  EXPECT_NE(cipher.Bytes(), other.Bytes());

  // A wrong phrase or damaged data fails cleanly and writes nothing.
  WriteFile(dir / "plain.bin", Bytes(1000, 0x42));
  ASSERT_TRUE(once.EncryptFile((dir / "plain.bin").wstring(), (dir / "enc.dat").wstring()));
  MFC::CCrypto wrong("Phrase");
  EXPECT_FALSE(wrong.DecryptFile((dir / "enc.dat").wstring(), (dir / "out.bin").wstring()));
  EXPECT_FALSE(fs::exists(dir / "out.bin"));
  // 1000 bytes archive to 1002 and encipher to 1008. Cutting 8 bytes removes the block with the
  // padding, and the plain text then ends in 0x42, which is no padding length for an 8-byte block.
  const Bytes good = ReadFile(dir / "enc.dat");
  plat::CByteArray arr;
  EXPECT_FALSE(once.DecryptObject(plat::CByteArray(Bytes(good.begin(), good.end() - 1)), arr));  // not whole blocks
  EXPECT_FALSE(once.DecryptObject(plat::CByteArray(Bytes(good.begin(), good.end() - 8)), arr));  // padding lost
  EXPECT_FALSE(once.DecryptObject(plat::CByteArray(Bytes()), arr));
  Bytes flipped = good;
  // A change in the last cipher byte scrambles the whole last block when deciphered, and the
  // padding with it. Key and data are fixed, so the outcome does not vary between runs.
  flipped.back() ^= 0x5A;
  EXPECT_FALSE(once.DecryptObject(plat::CByteArray(flipped), arr));

  // A deciphered archive whose count runs past its bytes.
  ASSERT_TRUE(once.EncryptString(L"", cipher));  // FF FE FF 00: as a byte array, count 0xFEFF
  // The count claims 65279 bytes while only two, FF 00, are left.
  EXPECT_FALSE(once.DecryptObject(cipher, arr));

  // Sources that do not exist, objects that cannot be archived.
  WriteFile(dir / "dest.bin", {7});
  EXPECT_FALSE(once.EncryptFile((dir / "missing").wstring(), (dir / "dest.bin").wstring()));
  EXPECT_FALSE(once.DecryptFileToObject((dir / "missing").wstring(), arr));
  EXPECT_FALSE(once.DecryptFile((dir / "missing").wstring(), (dir / "dest.bin").wstring()));
  EXPECT_EQ(ReadFile(dir / "dest.bin"), Bytes({7}));
  plat::CObject plainObject;
  EXPECT_FALSE(once.EncryptObject(plainObject, cipher));
  EXPECT_FALSE(once.DecryptObject(cipher, plainObject));
}

}  // namespace
