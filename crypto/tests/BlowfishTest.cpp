// Block cipher: published vectors, pycryptodome in three modes, hexadecimal text form.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "crypto/Blowfish.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Drops an odd last digit. Unlike the class's own reader it also takes lower-case digits, since
// std::stoi does.
Bytes FromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const unsigned char* p, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}
std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

// Reads the first 8 bytes as two big-endian words, written out here apart from the cipher's own
// Load so that a byte-order mistake there would show. The argument must hold at least 8 bytes.
SBlock ChainOf(const Bytes& iv) {
  return SBlock((std::uint32_t{iv[0]} << 24) | (iv[1] << 16) | (iv[2] << 8) | iv[3],
                (std::uint32_t{iv[4]} << 24) | (iv[5] << 16) | (iv[6] << 8) | iv[7]);
}

// Makes a new cipher object for each call, so results depend on the arguments alone.
std::string Encrypt(const Bytes& key, const Bytes& iv, const Bytes& plain, int mode) {
  CBlowfish bf(key.data(), key.size(), ChainOf(iv));
  Bytes out(plain.size());
  bf.EncryptBuffer(plain.data(), out.data(), plain.size(), mode);
  return ToHex(out);
}

// Catches const char* only; an exception of another type passes through and fails the test.
std::string ThrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const char* text) {
    return text;
  }
  return "(nothing thrown)";
}

TEST(Blowfish, PublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  // ECB vectors, including keys of 1 to 8 bytes (prefixes of one long key).
  const Case ecb[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
      {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
      {"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
      {"F0E1D2C3", "FEDCBA9876543210", "BE1E639408640F05"},
      {"F0E1D2C3B4", "FEDCBA9876543210", "B39E44481BDB1E6E"},
      {"F0E1D2C3B4A5", "FEDCBA9876543210", "9457AA83B1928C0D"},
      {"F0E1D2C3B4A596", "FEDCBA9876543210", "8BB77032F960629D"},
      {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
  };
  // Works on single blocks through EncryptBlock and DecryptBlock, without Crypt, so a failure here
  // points to the key schedule or the rounds and not to chaining.
  for (const Case& c : ecb) {
    SCOPED_TRACE(c.key);
    const Bytes key = FromHex(c.key);
    CBlowfish bf(key.data(), key.size());
    const Bytes plain = FromHex(c.plain);
    SBlock block = ChainOf(plain);
    bf.EncryptBlock(block);
    // Two words of 8 digits and the terminator.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08X%08X", block.m_uil, block.m_uir);
    EXPECT_STREQ(hex, c.cipher);
    // The block still holds the cipher words, so this must bring back the plain text in place.
    bf.DecryptBlock(block);
    std::snprintf(hex, sizeof hex, "%08X%08X", block.m_uil, block.m_uir);
    EXPECT_STREQ(hex, c.plain);
  }

  // The chained vectors: 32 bytes of "7654321 Now is the time for " and zeros.
  const Bytes key = FromHex("0123456789ABCDEFF0E1D2C3B4A59687");
  const Bytes iv = FromHex("FEDCBA9876543210");
  // The text has 28 characters, so the last 4 bytes stay zero and complete the fourth block.
  Bytes plain(32, 0);
  const std::string text = "7654321 Now is the time for ";
  std::copy(text.begin(), text.end(), plain.begin());
  EXPECT_EQ(Encrypt(key, iv, plain, CBC), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
  // Three whole blocks, all of them text without the zero filler.
  const Bytes first24(plain.begin(), plain.begin() + 24);
  EXPECT_EQ(Encrypt(key, iv, first24, CFB), "E73214A2822139CAF26ECF6D2EB9E76E3DA3DE04D1517200");
}

// Enciphers random data with this class, has the Python script encipher the same lines, and
// compares the two lists. Each case is also deciphered here, so a round-trip fault shows even
// before the script runs.
TEST(Blowfish, MatchesPycryptodome) {
  ORVTEST_REQUIRE_PYTHON("Cryptodome.Cipher");
  const auto dir = orvtest::MakeTempDir("bf");
  const std::string script =
      (std::filesystem::path(ORVELLA_TEST_DATA).parent_path() / "scripts" / "cipher_ref.py").string();
  // The fixed seed gives the same keys and data on every run, so a failing case can be repeated.
  std::mt19937 rng(7);
  auto bytes = [&](std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    return b;
  };
  // Indexed by the mode value, so the order must follow BlowfishMode.
  const char* names[] = {"ECB", "CBC", "CFB"};
  std::ostringstream lines;
  std::vector<std::string> ours;
  // 49 key lengths in 3 modes make 147 lines; the keys below 8 bytes are covered by the published
  // vectors.
  for (std::size_t keyLength = 8; keyLength <= 56; ++keyLength) {
    for (int mode : {ECB, CBC, CFB}) {
      // The plain text is 1 to 6 whole blocks, 8 to 48 bytes, as the buffer calls demand.
      const Bytes key = bytes(keyLength), iv = bytes(8), plain = bytes(8 * (1 + rng() % 6));
      lines << names[mode] << ' ' << ToHex(key) << ' ' << ToHex(iv) << ' ' << ToHex(plain) << '\n';
      ours.push_back(Encrypt(key, iv, plain, mode));
      // And back.
      CBlowfish bf(key.data(), key.size(), ChainOf(iv));
      Bytes buffer = FromHex(ours.back());
      bf.DecryptBuffer(buffer.data(), buffer.size(), mode);
      EXPECT_EQ(buffer, plain) << names[mode] << " key " << keyLength;
    }
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the script reads it.
  std::ofstream(dir / "in.txt") << lines.str();
  const std::string command = "/usr/bin/python3 '" + script + "' blowfish < '" + (dir / "in.txt").string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> theirs;
  // A result has at most 96 digits for 48 bytes, so a line always fits.
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    theirs.push_back(s);
  }
  // Checked before the results, so a script that failed is reported as such and not as a cipher
  // mismatch.
  ASSERT_EQ(pclose(pipe), 0);
  // Compares count, order and upper-case spelling as well as the values.
  EXPECT_EQ(theirs, ours);
}

TEST(Blowfish, KeysAndBuffers) {
  Bytes long60(60);
  // The values wrap at 256 but bytes 56 to 59 (137, 144, 151, 158) differ from bytes 0 to 3 (1, 8,
  // 15, 22), which a key cut to 56 uses in their place. A constructor that did not cut the key
  // would therefore fail below.
  for (std::size_t i = 0; i < long60.size(); ++i) long60[i] = static_cast<unsigned char>(i * 7 + 1);
  const Bytes first56(long60.begin(), long60.begin() + 56);
  const Bytes plain = FromHex("00112233445566778899AABBCCDDEEFF");
  for (int mode : {ECB, CBC, CFB}) {
    EXPECT_EQ(Encrypt(long60, Bytes(8, 1), plain, mode), Encrypt(first56, Bytes(8, 1), plain, mode));
  }
  // Zero bytes in a key are key bytes.
  EXPECT_NE(Encrypt(FromHex("4100"), Bytes(8), plain, ECB), Encrypt(FromHex("41"), Bytes(8), plain, ECB));

  // The null pointer also shows that the length is tested before the key is read.
  EXPECT_EQ(ThrownText([] { CBlowfish bf(nullptr, 0); }), "Incorrect key length");

  const unsigned char key[] = {1, 2, 3};
  // A chain other than zero, so that ECB ignoring it and the chained modes using it give different
  // results.
  const CBlowfish bf(key, sizeof key, SBlock(0x01020304, 0x05060708));
  // Zero, less than a block, and a block and a half. The refusal must come before any byte is
  // written, which the comparison with the copy checks.
  for (std::size_t length : {0u, 4u, 12u}) {
    Bytes buffer(length, 0x5A);
    const Bytes before = buffer;
    Bytes out(length + 8, 0);
    EXPECT_EQ(ThrownText([&] { bf.EncryptBuffer(buffer.data(), length, ECB); }), "Incorrect buffer length");
    EXPECT_EQ(ThrownText([&] { bf.DecryptBuffer(buffer.data(), out.data(), length, CBC); }),
              "Incorrect buffer length");
    EXPECT_EQ(buffer, before);
  }

  // In place equals two buffers; the source stays; every call starts from the chain block;
  // unknown modes are ECB.
  for (int mode : {0, 1, 2, 3, -1}) {
    // Names the mode in a failure message; 3 and -1 stand for values outside the enum.
    SCOPED_TRACE(mode);
    Bytes inPlace = plain, out(plain.size()), again(plain.size());
    bf.EncryptBuffer(inPlace.data(), inPlace.size(), mode);
    bf.EncryptBuffer(plain.data(), out.data(), plain.size(), mode);
    // A second call on the same object shows that the first one did not advance the chain.
    bf.EncryptBuffer(plain.data(), again.data(), plain.size(), mode);
    EXPECT_EQ(inPlace, out);
    EXPECT_EQ(out, again);
    if (mode != CBC && mode != CFB) {
      Bytes ecb(plain.size());
      bf.EncryptBuffer(plain.data(), ecb.data(), plain.size(), ECB);
      EXPECT_EQ(out, ecb);
    }
    bf.DecryptBuffer(inPlace.data(), inPlace.size(), mode);
    EXPECT_EQ(inPlace, plain);
  }
}

TEST(Blowfish, HexText) {
  const unsigned char key[] = {'k', 'e', 'y'};
  const CBlowfish bf(key, sizeof key, SBlock(0xDEADBEEF, 0x01234567));
  // Padding is always added: 0 characters become 8 bytes (16 digits), 8 become 16 bytes (32
  // digits), and 7 become 8 bytes (16 digits).
  EXPECT_EQ(bf.EncryptToHexText("").size(), 16u);
  EXPECT_EQ(bf.EncryptToHexText("12345678").size(), 32u);
  EXPECT_EQ(bf.EncryptToHexText("1234567").size(), 16u);

  for (int mode : {ECB, CBC, CFB}) {
    SCOPED_TRACE(mode);
    // Lengths around a block boundary, and bytes from 0x80 up, which must survive where char is
    // signed.
    for (const std::string text : {"", "a", "1234567", "12345678", "password with \x83\x5c bytes !"}) {
      const std::string hex = bf.EncryptToHexText(text, mode);
      EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
      EXPECT_EQ(bf.DecryptHexText(hex, mode), text);
      EXPECT_EQ(bf.DecryptHexText(hex + "7", mode), text);  // an odd last character is ignored
    }
    // The length 5 keeps the inner zero in the std::string; all five bytes are enciphered, but the
    // result is read back as a zero-terminated text.
    EXPECT_EQ(bf.DecryptHexText(bf.EncryptToHexText(std::string("ab\0cd", 5), mode), mode), "ab");
  }

  // The 15 digits make 7 whole bytes, the empty text none and the 24 digits 12, so each is refused
  // by the length check before any padding is looked at.
  EXPECT_EQ(ThrownText([&] { bf.DecryptHexText(std::string(15, '0')); }), "Incorrect buffer length");
  EXPECT_EQ(ThrownText([&] { bf.DecryptHexText(""); }), "Incorrect buffer length");
  EXPECT_EQ(ThrownText([&] { bf.DecryptHexText(std::string(24, '0')); }), "Incorrect buffer length");

  // A damaged or wrongly keyed text fails on its padding instead of giving garbage.
  auto blockHex = [&](const std::string& plainHex) {
    Bytes block = FromHex(plainHex);
    bf.EncryptBuffer(block.data(), block.size(), ECB);
    return ToHex(block);
  };
  // The last byte 03 removes three bytes, and the 01 before them remains as text.
  EXPECT_EQ(bf.DecryptHexText(blockHex("4142434401030303")), "ABCD\1");
  // A block of nothing but padding is valid and gives the empty text.
  EXPECT_EQ(bf.DecryptHexText(blockHex("0808080808080808")), "");
  // The last byte is 0, then 9, both outside 1 to 8; in the third, 3 is a valid count but the last
  // three bytes are 02 03 03.
  for (const char* plainHex : {"4142434401030300", "4142434401030309", "4142434401020303"}) {
    SCOPED_TRACE(plainHex);
    EXPECT_EQ(ThrownText([&] { bf.DecryptHexText(blockHex(plainHex)); }), "Incorrect padding");
  }
  // Differs from the right key in one bit, the case of the first letter.
  const unsigned char other[] = {'K', 'e', 'y'};
  const CBlowfish wrong(other, sizeof other);
  // The keys and texts are fixed, so the count is the same on every run.
  int refused = 0;
  for (int i = 0; i < 20; ++i) {
    const std::string hexText = bf.EncryptToHexText("secret " + std::to_string(i));
    try {
      wrong.DecryptHexText(hexText);
    } catch (const char*) {
      ++refused;
    }
  }
  EXPECT_GE(refused, 18);  // a wrong key passes the padding check about once in 256
}

TEST(Blowfish, HexPairsTakeDigitsAndUpperCaseOnly) {
  // A cipher block whose bytes the odd pairs spell: "4a" is 4, "a4" is 0, "4G" is 4.
  const unsigned char key[] = {9};
  const CBlowfish bf(key, 1);
  Bytes first = {0x04, 0x00, 0x04, 0x4A, 0x11, 0x22, 0x33, 0x44};
  // Ends in five bytes of value 5, valid padding that leaves "XYZ". In ECB the blocks are
  // independent, so the first block can be any cipher bytes without disturbing the padding check.
  Bytes last = {'X', 'Y', 'Z', 5, 5, 5, 5, 5};
  bf.EncryptBuffer(last.data(), last.size(), ECB);
  const std::string tail = ToHex(last);

  // Deciphers the chosen bytes directly to learn what the text call must return for them.
  Bytes plainFirst = first;
  bf.DecryptBuffer(plainFirst.data(), plainFirst.size(), ECB);
  std::string expected(plainFirst.begin(), plainFirst.end());
  expected += "XYZ";
  expected = expected.c_str();  // the text ends at its first zero byte

  EXPECT_EQ(bf.DecryptHexText(ToHex(first) + tail), expected);
  // The pairs 4a, a4, 4G and 4A read as 04, 00, 04 and 4A, the first four bytes of the chosen
  // block.
  EXPECT_EQ(bf.DecryptHexText("4aa44G4A11223344" + tail), expected);
  // Here the fourth pair gives 04 where the block needs 4A, so the deciphered text differs.
  EXPECT_NE(bf.DecryptHexText("0400044a11223344" + tail), expected);  // "4a" is not 0x4A
}

}  // namespace
