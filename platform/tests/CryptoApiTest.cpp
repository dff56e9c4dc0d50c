// CryptoAPI layer: handle rules, final-block padding and its checks, chaining across calls.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/cryptoapi/CryptoApi.h"
#include "platform/error/WinError.h"

namespace {

using Bytes = std::vector<BYTE>;

// Puts the CryptoAPI layer through RC2 keys derived from MD5 phrase hashes, checking sizes, round
// trips and the error each refusal leaves. Context builds provider, hash and key in that order,
// since each needs the one before, and destroys them in reverse. The key keeps its chaining state
// between calls, so a message has to end with a final call before the next one starts. The last
// test handles its own handles, because it wants calls that fail.
struct Context {
  plat::HCRYPTPROV prov = 0;
  plat::HCRYPTHASH hash = 0;
  plat::HCRYPTKEY key = 0;
  explicit Context(const char* phrase) {
    EXPECT_TRUE(plat::CryptAcquireContextW(&prov, nullptr, nullptr, plat::PROV_RSA_FULL, 0));
    EXPECT_TRUE(plat::CryptCreateHash(prov, plat::CALG_MD5, 0, 0, &hash));
    EXPECT_TRUE(plat::CryptHashData(hash, reinterpret_cast<const BYTE*>(phrase), static_cast<DWORD>(std::strlen(phrase)), 0));
    EXPECT_TRUE(plat::CryptDeriveKey(prov, plat::CALG_RC2, hash, plat::CRYPT_EXPORTABLE, &key));
  }
  ~Context() {
    plat::CryptDestroyKey(key);
    plat::CryptDestroyHash(hash);
    plat::CryptReleaseContext(prov, 0);
  }
  Bytes Encrypt(Bytes data, BOOL final = TRUE) {
    DWORD length = static_cast<DWORD>(data.size());
    // CryptEncrypt works in place, so the buffer needs room for the padding: a final call adds 1
    // to 8 bytes, and 16 bytes become 24. The length was taken before this and counts plain text
    // only; the call rewrites it to the cipher size.
    data.resize(data.size() + 8);
    EXPECT_TRUE(plat::CryptEncrypt(key, 0, final, 0, data.data(), &length, static_cast<DWORD>(data.size())));
    data.resize(length);
    return data;
  }
};

TEST(CryptoApi, FinalBlockPadding) {
  Context c("phrase");
  for (std::size_t n = 0; n <= 17; ++n) {
    SCOPED_TRACE(n);
    // Bytes that hold their own count look like PKCS #5 padding: at n = 8 the text is eight bytes
    // of 8, and it must still come back whole.
    const Bytes plain(n, static_cast<BYTE>(n));
    Bytes cipher = c.Encrypt(plain);
    // Padding is added even to whole blocks: 7 bytes give 8, 8 give 16 and 17 give 24.
    EXPECT_EQ(cipher.size(), (n / 8 + 1) * 8);
    DWORD length = static_cast<DWORD>(cipher.size());
    ASSERT_TRUE(plat::CryptDecrypt(c.key, 0, TRUE, 0, cipher.data(), &length));
    EXPECT_EQ(Bytes(cipher.begin(), cipher.begin() + length), plain);
  }
  // Too small a buffer: ERROR_MORE_DATA and the length needed; the data are untouched.
  Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
  DWORD length = 8;
  EXPECT_FALSE(plat::CryptEncrypt(c.key, 0, TRUE, 0, data.data(), &length, 8));
  EXPECT_EQ(plat::GetLastError(), static_cast<DWORD>(plat::ERROR_MORE_DATA));
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(data, Bytes({1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(CryptoApi, DecipheringChecksLengthAndPadding) {
  Context c("phrase");
  // 13 bytes pad to 16, two blocks. Without the second, decryption ends in 0x33, which is 51 and
  // no padding length from 1 to 8.
  const Bytes good = c.Encrypt(Bytes(13, 0x33));
  struct Case {
    const char* what;
    Bytes data;
  };
  Bytes flipped = good;
  // One changed cipher bit garbles the whole last block once deciphered, its padding included.
  flipped.back() ^= 1;
  const Case cases[] = {
      {"empty", {}},
      {"not whole blocks", Bytes(good.begin(), good.end() - 1)},
      {"last block lost", Bytes(good.begin(), good.end() - 8)},
      {"damaged last block", flipped},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes data = k.data;
    DWORD length = static_cast<DWORD>(data.size());
    EXPECT_FALSE(plat::CryptDecrypt(c.key, 0, TRUE, 0, data.data(), &length));
    EXPECT_EQ(plat::GetLastError(), plat::NTE_BAD_DATA);
  }
  // A failed final block leaves the key ready for the next message.
  Bytes again = good;
  DWORD length = static_cast<DWORD>(again.size());
  EXPECT_TRUE(plat::CryptDecrypt(c.key, 0, TRUE, 0, again.data(), &length));
  EXPECT_EQ(length, 13u);

  // Another phrase gives another key.
  Context other("Phrase");
  EXPECT_NE(other.Encrypt(Bytes(13, 0x33)), good);
}

TEST(CryptoApi, ChainsAcrossCallsUntilTheFinalBlock) {
  Context c("chain");
  Bytes plain(24);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<BYTE>(i * 11);
  const Bytes whole = c.Encrypt(plain);
  EXPECT_EQ(c.Encrypt(plain), whole);  // each message starts from the zero IV

  // A call that is not final adds no padding and leaves the chain open: 16 bytes stay 16, the last
  // 8 become 16, and together they match the 32 of the single call.
  const Bytes first = c.Encrypt(Bytes(plain.begin(), plain.begin() + 16), FALSE);
  const Bytes rest = c.Encrypt(Bytes(plain.begin() + 16, plain.end()));
  Bytes joined = first;
  joined.insert(joined.end(), rest.begin(), rest.end());
  EXPECT_EQ(joined, whole);

  // Only a final call can pad, so a part block is refused here.
  Bytes odd(5);
  DWORD length = 5;
  EXPECT_FALSE(plat::CryptEncrypt(c.key, 0, FALSE, 0, odd.data(), &length, 8));
  EXPECT_EQ(plat::GetLastError(), plat::NTE_BAD_DATA);
}

TEST(CryptoApi, HandleRules) {
  plat::HCRYPTPROV prov = 0;
  EXPECT_FALSE(plat::CryptAcquireContextW(&prov, nullptr, nullptr, 24, 0));
  EXPECT_EQ(plat::GetLastError(), plat::NTE_BAD_PROV_TYPE);
  EXPECT_FALSE(plat::CryptAcquireContextW(&prov, nullptr, L"Some Provider", plat::PROV_RSA_FULL, 0));
  ASSERT_TRUE(plat::CryptAcquireContextW(&prov, nullptr, nullptr, plat::PROV_RSA_FULL, plat::CRYPT_NEWKEYSET));

  plat::HCRYPTHASH hash = 0;
  EXPECT_FALSE(plat::CryptCreateHash(prov, plat::CALG_RC2, 0, 0, &hash));
  EXPECT_EQ(plat::GetLastError(), plat::NTE_BAD_ALGID);
  ASSERT_TRUE(plat::CryptCreateHash(prov, plat::CALG_MD5, 0, 0, &hash));
  plat::HCRYPTKEY key = 0;
  EXPECT_FALSE(plat::CryptDeriveKey(prov, plat::CALG_MD5, hash, 0, &key));
  // The upper 16 bits of the flags ask for a key length in bits, here 128, which this layer
  // refuses.
  EXPECT_FALSE(plat::CryptDeriveKey(prov, plat::CALG_RC2, hash, 128u << 16, &key));
  EXPECT_EQ(plat::GetLastError(), plat::NTE_BAD_FLAGS);
  EXPECT_FALSE(plat::CryptDeriveKey(prov, plat::CALG_RC2, 0, 0, &key));
  EXPECT_EQ(plat::GetLastError(), plat::NTE_BAD_HASH);
  ASSERT_TRUE(plat::CryptDeriveKey(prov, plat::CALG_RC2, hash, plat::CRYPT_EXPORTABLE, &key));

  // A hash whose value was taken takes no more data; handles of the wrong kind are refused.
  const BYTE more[] = {1};
  EXPECT_FALSE(plat::CryptHashData(hash, more, 1, 0));
  EXPECT_EQ(plat::GetLastError(), plat::NTE_BAD_HASH_STATE);
  EXPECT_FALSE(plat::CryptDestroyKey(hash));
  EXPECT_FALSE(plat::CryptDestroyHash(key));
  EXPECT_FALSE(plat::CryptReleaseContext(key, 0));
  BYTE block[16] = {};
  DWORD length = 8;
  // Key, length and buffer would do for a padded block, which leaves the hash argument as the
  // reason for the refusal.
  EXPECT_FALSE(plat::CryptEncrypt(key, hash, TRUE, 0, block, &length, 16));

  // These succeed only if the refused destroy calls above left their handles alive.
  EXPECT_TRUE(plat::CryptDestroyKey(key));
  EXPECT_TRUE(plat::CryptDestroyHash(hash));
  EXPECT_TRUE(plat::CryptReleaseContext(prov, 0));
}

}  // namespace
