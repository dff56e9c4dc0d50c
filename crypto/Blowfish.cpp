/*
 * Builds the key-dependent tables m_auiP and m_auiS once, in the constructor; the const operations
 * only read them. The buffer calls all go through Crypt, which checks the length, walks the data
 * in 8-byte blocks with Load and Store, applies the chaining mode and hands single blocks to
 * EncryptBlock or DecryptBlock. The text calls wrap padding and hexadecimal digits around the
 * buffer calls.
 */
#include "crypto/Blowfish.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/BlowfishTables.h"

namespace {

constexpr std::size_t kMaxKeyBytes = 56;
// Thrown as they stand, so a handler must catch const char*; catching std::exception misses them.
const char* const kIncorrectKeyLength = "Incorrect key length";
const char* const kIncorrectBufferLength = "Incorrect buffer length";
const char* const kIncorrectPadding = "Incorrect padding";

// The braces widen each byte to unsigned 32 bits before the shift; a promoted int would overflow
// at << 24 for bytes from 0x80 up. Bytes 01 02 03 04 give m_uil = 0x01020304.
SBlock Load(const unsigned char* p) {
  return SBlock((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3],
                (std::uint32_t{p[4]} << 24) | (std::uint32_t{p[5]} << 16) | (std::uint32_t{p[6]} << 8) | p[7]);
}

void Store(const SBlock& b, unsigned char* p) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<unsigned char>(b.m_uil >> (24 - 8 * i));
    p[4 + i] = static_cast<unsigned char>(b.m_uir >> (24 - 8 * i));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

CBlowfish::CBlowfish(const unsigned char* ucKey, std::size_t keysize, const SBlock& roChain)
    : m_oChain0(roChain), m_oChain(roChain) {
  // Tested before ucKey is read, so a null key of length 0 ends here and % keysize never divides
  // by zero.
  if (keysize == 0) throw kIncorrectKeyLength;
  keysize = std::min(keysize, kMaxKeyBytes);

  std::memcpy(m_auiP, kBlowfishPiWords, sizeof m_auiP);
  std::memcpy(m_auiS, kBlowfishPiWords + 18, sizeof m_auiS);

  // The key repeats until all 18 words (72 bytes) are mixed in: key bytes 1, 2, 3 give 0x01020301,
  // then 0x02030102.
  std::size_t k = 0;
  for (std::uint32_t& p : m_auiP) {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      word = (word << 8) | ucKey[k];
      k = (k + 1) % keysize;
    }
    p ^= word;
  }

  // Each result replaces the next two table words and is the input of the next encryption, which
  // already uses them. The order, P-array before boxes, therefore decides the final tables.
  SBlock block(0, 0);
  for (std::size_t i = 0; i < 18; i += 2) {
    EncryptBlock(block);
    m_auiP[i] = block.m_uil;
    m_auiP[i + 1] = block.m_uir;
  }
  for (auto& box : m_auiS) {
    for (std::size_t i = 0; i < 256; i += 2) {
      EncryptBlock(block);
      box[i] = block.m_uil;
      box[i + 1] = block.m_uir;
    }
  }
}

std::uint32_t CBlowfish::F(std::uint32_t x) const {
  return ((m_auiS[0][x >> 24] + m_auiS[1][(x >> 16) & 0xFF]) ^ m_auiS[2][(x >> 8) & 0xFF]) + m_auiS[3][x & 0xFF];
}

void CBlowfish::EncryptBlock(SBlock& block) const {
  std::uint32_t l = block.m_uil, r = block.m_uir;
  for (int i = 0; i < 16; ++i) {
    l ^= m_auiP[i];
    r ^= F(l);
    std::swap(l, r);
  }
  // Undoes the swap of the last round before the two remaining P words go in.
  std::swap(l, r);
  r ^= m_auiP[16];
  l ^= m_auiP[17];
  block.m_uil = l;
  block.m_uir = r;
}

// The same rounds with the P words taken backwards, 17 down to 0, which cancels EncryptBlock step
// by step.
void CBlowfish::DecryptBlock(SBlock& block) const {
  std::uint32_t l = block.m_uil, r = block.m_uir;
  for (int i = 17; i > 1; --i) {
    l ^= m_auiP[i];
    r ^= F(l);
    std::swap(l, r);
  }
  std::swap(l, r);
  r ^= m_auiP[1];
  l ^= m_auiP[0];
  block.m_uil = l;
  block.m_uir = r;
}

void CBlowfish::Crypt(const unsigned char* in, unsigned char* out, std::size_t n, int iMode, bool encrypt) const {
  if (n == 0 || n % 8 != 0) throw kIncorrectBufferLength;
  // A local copy, so a call never moves the chain of the object.
  SBlock chain = m_oChain;
  for (std::size_t pos = 0; pos < n; pos += 8) {
    // Keeps the cipher block for the chain when deciphering, since in and out may be the same
    // buffer and Store then overwrites it.
    const SBlock input = Load(in + pos);
    SBlock work = input;
    if (iMode == CBC) {
      if (encrypt) {
        work.m_uil ^= chain.m_uil;
        work.m_uir ^= chain.m_uir;
        EncryptBlock(work);
        chain = work;
      } else {
        DecryptBlock(work);
        work.m_uil ^= chain.m_uil;
        work.m_uir ^= chain.m_uir;
        chain = input;
      }
    } else if (iMode == CFB) {
      // CFB enciphers the chain in both directions and XORs the result with the data; DecryptBlock
      // plays no part.
      SBlock key = chain;
      EncryptBlock(key);
      work.m_uil ^= key.m_uil;
      work.m_uir ^= key.m_uir;
      chain = encrypt ? work : input;
    } else if (encrypt) {
      EncryptBlock(work);
    } else {
      DecryptBlock(work);
    }
    Store(work, out + pos);
  }
}

void CBlowfish::EncryptBuffer(unsigned char* buf, std::size_t n, int iMode) const { Crypt(buf, buf, n, iMode, true); }

void CBlowfish::EncryptBuffer(const unsigned char* in, unsigned char* out, std::size_t n, int iMode) const {
  Crypt(in, out, n, iMode, true);
}

void CBlowfish::DecryptBuffer(unsigned char* buf, std::size_t n, int iMode) const { Crypt(buf, buf, n, iMode, false); }

void CBlowfish::DecryptBuffer(const unsigned char* in, unsigned char* out, std::size_t n, int iMode) const {
  Crypt(in, out, n, iMode, false);
}

std::string CBlowfish::EncryptToHexText(const std::string& text, int iMode) const {
  // Always 1 to 8: 7 characters get 1 byte, 8 characters get a whole block of 8.
  const std::size_t pad = 8 - text.size() % 8;
  std::vector<unsigned char> work(text.begin(), text.end());
  work.insert(work.end(), pad, static_cast<unsigned char>(pad));
  EncryptBuffer(work.data(), work.size(), iMode);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(2 * work.size());
  for (unsigned char b : work) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  return hex;
}

std::string CBlowfish::DecryptHexText(const std::string& hexText, int iMode) const {
  const std::size_t m = hexText.size() / 2;
  std::vector<unsigned char> work(m + 1, 0);
  for (std::size_t i = 0; i < m; ++i) {
    unsigned v = 0;
    for (std::size_t j = 2 * i; j < 2 * i + 2; ++j) {
      const int d = HexDigit(hexText[j]);
      // The digits read so far still count: "4G" gives 4 and "G4" gives 0.
      if (d < 0) break;
      v = v * 16 + static_cast<unsigned>(d);
    }
    work[i] = static_cast<unsigned char>(v);
  }
  // Throws when m is 0 or no multiple of 8, so work[m - 1] below is always a deciphered byte.
  DecryptBuffer(work.data(), m, iMode);

  // A wrong key or damaged text shows in the padding: 1 to 8 bytes, each holding the count.
  const unsigned pad = work[m - 1];
  if (pad < 1 || pad > 8 || pad > m) throw kIncorrectPadding;
  for (std::size_t i = m - pad; i < m; ++i) {
    if (work[i] != pad) throw kIncorrectPadding;
    work[i] = 0;
  }
  return std::string(reinterpret_cast<const char*>(work.data()));
}
