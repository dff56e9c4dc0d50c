// Blowfish block cipher (64-bit blocks, 16 rounds, keys of 1 to 56 bytes) with ECB, CBC and
// 64-bit CFB chaining and a hexadecimal text form. Errors are thrown as constant texts
// (const char*): "Incorrect key length", "Incorrect buffer length", "Incorrect padding".
//
//   CBlowfish bf(key, keyLength);
//   std::string plain = bf.DecryptHexText(hexText, ECB);
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum BlowfishMode { ECB = 0, CBC = 1, CFB = 2 };

// One 64-bit block as two words; bytes b0..b7 are left = b0b1b2b3, right = b4b5b6b7 (big-endian).
struct SBlock {
  SBlock(std::uint32_t l = 0, std::uint32_t r = 0) : m_uil(l), m_uir(r) {}  // NOLINT
  std::uint32_t m_uil;
  std::uint32_t m_uir;
};

class CBlowfish {
 public:
  // Keys longer than 56 bytes are cut to 56; zero bytes are used like any other.
  CBlowfish(const unsigned char* ucKey, std::size_t keysize, const SBlock& roChain = SBlock(0, 0));

  void EncryptBlock(SBlock& block) const;
  void DecryptBlock(SBlock& block) const;

  // Lengths must be non-zero multiples of 8. Modes other than CBC and CFB work as ECB. Every call
  // starts its chain from the chain block given at construction.
  void EncryptBuffer(unsigned char* buf, std::size_t n, int iMode = ECB) const;
  void EncryptBuffer(const unsigned char* in, unsigned char* out, std::size_t n, int iMode = ECB) const;
  void DecryptBuffer(unsigned char* buf, std::size_t n, int iMode = ECB) const;
  void DecryptBuffer(const unsigned char* in, unsigned char* out, std::size_t n, int iMode = ECB) const;

  // Pads with p bytes of value p (1..8), enciphers and writes upper-case hexadecimal.
  std::string EncryptToHexText(const std::string& text, int iMode = ECB) const;
  // Reads hexadecimal (digits and A-F; other characters end a pair), deciphers, checks and
  // removes the padding ("Incorrect padding" when it is damaged) and returns the text up to its
  // first zero byte.
  std::string DecryptHexText(const std::string& hexText, int iMode = ECB) const;

 private:
  std::uint32_t F(std::uint32_t x) const;
  void Crypt(const unsigned char* in, unsigned char* out, std::size_t n, int iMode, bool encrypt) const;

  SBlock m_oChain0;
  SBlock m_oChain;
  std::uint32_t m_auiP[18];
  std::uint32_t m_auiS[4][256];
};
