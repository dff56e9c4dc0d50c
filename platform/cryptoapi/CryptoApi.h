// CryptoAPI-shaped layer over Nettle: the calls and constants that the data cipher uses, giving
// the bytes of the default provider of type PROV_RSA_FULL. MD5 hashes; RC2 keys derived from a
// hash with the provider's default length of 40 bits (the first 5 hash bytes and 11 zero salt
// bytes, effective key length 40); CBC with a zero IV and PKCS#5 padding of the final block.
// Calls answer TRUE or FALSE and leave the reason in plat::GetLastError().
#pragma once
#include <cstdint>

#include "platform/wintypes.h"

namespace plat {

using HCRYPTPROV = std::uintptr_t;
using HCRYPTKEY = std::uintptr_t;
using HCRYPTHASH = std::uintptr_t;
using ALG_ID = unsigned int;

constexpr DWORD PROV_RSA_FULL = 1;
constexpr ALG_ID CALG_MD5 = 0x8003;
constexpr ALG_ID CALG_RC2 = 0x6602;

constexpr DWORD CRYPT_EXPORTABLE = 0x00000001;
constexpr DWORD CRYPT_NEWKEYSET = 0x00000008;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;

constexpr DWORD NTE_BAD_UID = 0x80090001;   // not a handle of this kind
constexpr DWORD NTE_BAD_HASH = 0x80090002;
constexpr DWORD NTE_BAD_KEY = 0x80090003;
constexpr DWORD NTE_BAD_LEN = 0x80090004;
constexpr DWORD NTE_BAD_DATA = 0x80090005;  // bad length or padding on deciphering
constexpr DWORD NTE_BAD_ALGID = 0x80090008;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000B;
constexpr DWORD NTE_BAD_PROV_TYPE = 0x80090014;
constexpr DWORD NTE_BAD_KEYSET = 0x80090016;

BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const wchar_t* szContainer, const wchar_t* szProvider,
                          DWORD dwProvType, DWORD dwFlags);
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags);

BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID algid, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash);
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags);
BOOL CryptDestroyHash(HCRYPTHASH hHash);

// Only CALG_RC2 at the default length (no length in the upper half of the flags, or 40 bits).
BOOL CryptDeriveKey(HCRYPTPROV hProv, ALG_ID algid, HCRYPTHASH hBaseData, DWORD dwFlags, HCRYPTKEY* phKey);
BOOL CryptDestroyKey(HCRYPTKEY hKey);

// In place. Final: pads to whole 8-byte blocks; *pdwDataLen is the plain length on entry and the
// cipher length on return; ERROR_MORE_DATA (with the needed length) when dwBufLen is too small.
// No hash may be given.
BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL bFinal, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen,
                  DWORD dwBufLen);
// In place. Final: checks and removes the padding (NTE_BAD_DATA when it is wrong).
BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL bFinal, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen);

}  // namespace plat
