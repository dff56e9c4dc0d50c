/*
 * Hashes data with MD5, derives RC2 keys from the hash and enciphers or deciphers buffers in
 * place. Handles are the addresses of heap objects that the matching release or destroy call
 * deletes. The calls run in order: acquire a provider, create a hash, feed it, derive a key, then
 * encrypt or decrypt. The first derivation closes the hash to more data, and a key carries its CBC
 * state from call to call until a final block ends the message.
 */
#include "platform/cryptoapi/CryptoApi.h"

#include <nettle/arctwo.h>
#include <nettle/cbc.h>
#include <nettle/md5.h>

#include <cstring>

#include "platform/error/WinError.h"

namespace plat {

namespace {

constexpr std::size_t kBlock = 8;
constexpr unsigned kDefaultRc2Bits = 40;
constexpr std::size_t kRc2KeyBytes = 16;  // 5 key bytes and 11 zero salt bytes

// Every object starts with its kind, so a handle of the wrong kind is refused.
enum Kind : std::uint32_t { kProvider = 0x50524F56, kHash = 0x48415348, kKey = 0x4B455920, kDead = 0 };

struct Provider {
  Kind kind = kProvider;
};

// The digest is stored because md5_digest resets the context: a second key derived from the same
// hash must reuse the stored value, not ask the context again.
struct Hash {
  Kind kind = kHash;
  md5_ctx ctx{};
  BYTE digest[MD5_DIGEST_SIZE] = {};
  bool finished = false;  // the value was taken (a key was derived): no more data
};

// Both directions use the one chain, so a message begun with CryptEncrypt must be ended by a final
// call before the same key starts deciphering, and the other way round.
struct Key {
  Kind kind = kKey;
  arctwo_ctx ctx{};
  BYTE chain[kBlock] = {};  // CBC state; back to the zero IV after every final block
};

// Zero is refused without being read. Any other value is dereferenced to compare its kind, which
// is why kind must stay the first member of each object.
template <typename T>
T* From(std::uintptr_t handle, Kind kind) {
  T* p = reinterpret_cast<T*>(handle);
  return p && p->kind == kind ? p : nullptr;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// RC2 blocks in the form Nettle's modes call (its RC2 functions take a context they do not change,
// declared without const).
void Rc2Encrypt(const void* ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  arctwo_encrypt(static_cast<arctwo_ctx*>(const_cast<void*>(ctx)), length, dst, src);
}

void Rc2Decrypt(const void* ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  arctwo_decrypt(static_cast<arctwo_ctx*>(const_cast<void*>(ctx)), length, dst, src);
}

// CBC over whole blocks in place; key.chain carries on to the next call.
void CbcEncrypt(Key& key, BYTE* data, std::size_t length) {
  // Nettle leaves the last cipher block in key.chain, so a message split over several calls gives
  // the same bytes as one call.
  cbc_encrypt(&key.ctx, &Rc2Encrypt, kBlock, key.chain, length, data, data);
}

void CbcDecrypt(Key& key, BYTE* data, std::size_t length) {
  cbc_decrypt(&key.ctx, &Rc2Decrypt, kBlock, key.chain, length, data, data);
}

}  // namespace

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const wchar_t* szContainer, const wchar_t* szProvider,
                          DWORD dwProvType, DWORD dwFlags) {
  if (!phProv) return Fail(ERROR_INVALID_PARAMETER);
  *phProv = 0;
  (void)szContainer;  // no key containers are kept: every container is a fresh, empty one
  // Only the default provider exists here, chosen by a null or empty name.
  if (szProvider && *szProvider) return Fail(NTE_BAD_KEYSET);
  if (dwProvType != PROV_RSA_FULL) return Fail(NTE_BAD_PROV_TYPE);
  // Both flags are accepted and change nothing, as there is no stored key set to create or skip.
  if (dwFlags & ~(CRYPT_NEWKEYSET | CRYPT_VERIFYCONTEXT)) return Fail(NTE_BAD_FLAGS);
  *phProv = reinterpret_cast<HCRYPTPROV>(new Provider);
  return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) {
  Provider* p = From<Provider>(hProv, kProvider);
  if (!p) return Fail(NTE_BAD_UID);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  p->kind = kDead;
  delete p;
  return TRUE;
}

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash) {
  if (!phHash) return Fail(ERROR_INVALID_PARAMETER);
  *phHash = 0;
  if (!From<Provider>(hProv, kProvider)) return Fail(NTE_BAD_UID);
  if (algid != CALG_MD5) return Fail(NTE_BAD_ALGID);
  if (hKey != 0) return Fail(NTE_BAD_KEY);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  Hash* h = new Hash;
  md5_init(&h->ctx);
  *phHash = reinterpret_cast<HCRYPTHASH>(h);
  return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags) {
  Hash* h = From<Hash>(hHash, kHash);
  if (!h) return Fail(NTE_BAD_HASH);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  // The digest is already fixed, so later data could not reach keys derived from this hash.
  if (h->finished) return Fail(NTE_BAD_HASH_STATE);
  if (dwDataLen > 0 && !pbData) return Fail(ERROR_INVALID_PARAMETER);
  md5_update(&h->ctx, dwDataLen, pbData);
  return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hHash) {
  Hash* h = From<Hash>(hHash, kHash);
  if (!h) return Fail(NTE_BAD_HASH);
  h->kind = kDead;
  delete h;
  return TRUE;
}

BOOL CryptDeriveKey(HCRYPTPROV hProv, ALG_ID algid, HCRYPTHASH hBaseData, DWORD dwFlags, HCRYPTKEY* phKey) {
  if (!phKey) return Fail(ERROR_INVALID_PARAMETER);
  *phKey = 0;
  if (!From<Provider>(hProv, kProvider)) return Fail(NTE_BAD_UID);
  Hash* h = From<Hash>(hBaseData, kHash);
  if (!h) return Fail(NTE_BAD_HASH);
  if (algid != CALG_RC2) return Fail(NTE_BAD_ALGID);
  // The upper 16 bits of the flags hold the key length: 0x00280001 gives 40 bits plus
  // CRYPT_EXPORTABLE, which is accepted without effect.
  const DWORD bits = dwFlags >> 16;
  if ((bits != 0 && bits != kDefaultRc2Bits) || (dwFlags & 0xFFFF & ~CRYPT_EXPORTABLE)) return Fail(NTE_BAD_FLAGS);
  if (!h->finished) {
    md5_digest(&h->ctx, MD5_DIGEST_SIZE, h->digest);
    h->finished = true;
  }
  BYTE material[kRc2KeyBytes] = {};
  // Copies 40 / 8 = 5 bytes and leaves the other 11 zero. All 16 bytes go to the key setup,
  // because RC2 expansion depends on the key's byte length as well as on its effective bits;
  // passing 5 bytes would give a different cipher.
  std::memcpy(material, h->digest, kDefaultRc2Bits / 8);
  Key* k = new Key;
  arctwo_set_key_ekb(&k->ctx, sizeof material, material, kDefaultRc2Bits);
  *phKey = reinterpret_cast<HCRYPTKEY>(k);
  return TRUE;
}

BOOL CryptDestroyKey(HCRYPTKEY hKey) {
  Key* k = From<Key>(hKey, kKey);
  if (!k) return Fail(NTE_BAD_KEY);
  k->kind = kDead;
  delete k;
  return TRUE;
}

BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL bFinal, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen,
                  DWORD dwBufLen) {
  Key* k = From<Key>(hKey, kKey);
  if (!k) return Fail(NTE_BAD_KEY);
  if (hHash != 0) return Fail(NTE_BAD_HASH);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  if (!pdwDataLen) return Fail(ERROR_INVALID_PARAMETER);
  const std::size_t length = *pdwDataLen;
  // Blocks before the last get no padding, so they must be whole; the length stays as it was and
  // dwBufLen is not consulted.
  if (!bFinal) {
    if (length % kBlock != 0) return Fail(NTE_BAD_DATA);
    if (length > 0 && !pbData) return Fail(ERROR_INVALID_PARAMETER);
    if (length > 0) CbcEncrypt(*k, pbData, length);
    return TRUE;
  }
  // Padding always adds 1 to 8 bytes: length 5 gives 8 (three bytes of 3), length 8 gives 16
  // (eight bytes of 8) and length 0 gives 8.
  const std::size_t padded = (length / kBlock + 1) * kBlock;
  // Lengths from 0xFFFFFFF8 up would pad to 2^32, which a DWORD cannot return.
  if (padded > 0xFFFFFFFFu) return Fail(NTE_BAD_LEN);
  // A null buffer serves to ask for the size. Neither the data nor the chain has changed yet, so
  // the caller can repeat the call with a larger buffer.
  if (!pbData || padded > dwBufLen) {
    *pdwDataLen = static_cast<DWORD>(padded);
    return Fail(ERROR_MORE_DATA);
  }
  const BYTE pad = static_cast<BYTE>(padded - length);
  std::memset(pbData + length, pad, pad);
  CbcEncrypt(*k, pbData, padded);
  std::memset(k->chain, 0, sizeof k->chain);
  *pdwDataLen = static_cast<DWORD>(padded);
  return TRUE;
}

BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL bFinal, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen) {
  Key* k = From<Key>(hKey, kKey);
  if (!k) return Fail(NTE_BAD_KEY);
  if (hHash != 0) return Fail(NTE_BAD_HASH);
  if (dwFlags != 0) return Fail(NTE_BAD_FLAGS);
  if (!pdwDataLen) return Fail(ERROR_INVALID_PARAMETER);
  const std::size_t length = *pdwDataLen;
  // A final part is never empty, since even an empty message enciphers to one block of padding.
  if (length % kBlock != 0 || (bFinal && length == 0)) return Fail(NTE_BAD_DATA);
  if (length > 0 && !pbData) return Fail(ERROR_INVALID_PARAMETER);
  if (length > 0) CbcDecrypt(*k, pbData, length);
  if (!bFinal) return TRUE;
  // Reset before the padding is checked, so a padding failure also leaves the key ready for a new
  // message. The buffer then already holds deciphered bytes, while *pdwDataLen is unchanged.
  std::memset(k->chain, 0, sizeof k->chain);
  const BYTE pad = pbData[length - 1];
  if (pad < 1 || pad > kBlock) return Fail(NTE_BAD_DATA);
  // With length 8 and a last byte of 3, bytes 5 to 7 must all be 3 and the plain length is 5. As
  // pad is at most 8 and length at least 8, the start cannot fall below zero.
  for (std::size_t i = length - pad; i < length; ++i)
    if (pbData[i] != pad) return Fail(NTE_BAD_DATA);
  *pdwDataLen = static_cast<DWORD>(length - pad);
  return TRUE;
}

}  // namespace plat
