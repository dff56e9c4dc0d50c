// Data cipher: files and archived objects enciphered with an RC2 key derived from the MD5 hash of
// a pass phrase (CryptoAPI layer, platform/cryptoapi). Plain data always passes through the
// object's memory file in archive form (platform/archive): a string as its length marker and
// UTF-16 units, a byte array as its count and bytes. Every operation answers true or false and
// never throws.
//
//   MFC::CCrypto crypto(MFC::kDefaultDataPassPhrase);   // or the phrase from the settings
//   plat::CByteArray plain;
//   if (crypto.DecryptFileToObject(L"Message.dat", plain)) ...
#pragma once
#include <string>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/cryptoapi/CryptoApi.h"

namespace MFC {

// The built-in data pass phrase: the default of the program's pass-phrase setting. Data files
// enciphered for the viewer can be read only with the phrase they were enciphered with.
constexpr const char kDefaultDataPassPhrase[] =
    "-5C2E9A71-bd04-4F3e-A8c6-1E7D93B20F4a-0b8F6D2E-9C31-4a7E-b5D0-F26E8C14A79d";

class CCrypto {
 public:
  // Null: no key until one is derived.
  explicit CCrypto(const char* szPassPhrase);
  virtual ~CCrypto();
  CCrypto(const CCrypto&) = delete;
  CCrypto& operator=(const CCrypto&) = delete;

  virtual bool DeriveKeyFromStringA(std::string strPassPhrase);    // its bytes
  virtual bool DeriveKeyFromStringW(std::wstring strPassPhrase);   // its UTF-16LE bytes
  virtual bool DeriveKeyFromCString(std::string strPassPhrase);
  virtual bool DeriveKeyFromBytes(const BYTE* pbData, DWORD dwLength);

  virtual bool EncryptString(const std::wstring& str, plat::CByteArray& arCipher);
  virtual bool EncryptObject(plat::CObject& obj, plat::CByteArray& arCipher);
  virtual bool DecryptString(const plat::CByteArray& arCipher, std::wstring& str);
  virtual bool DecryptObject(const plat::CByteArray& arCipher, plat::CObject& obj);

  // Paths are wide text; a destination is replaced.
  virtual bool EncryptFile(const std::wstring& strSource, const std::wstring& strDestination);
  virtual bool DecryptFileToObject(const std::wstring& strSource, plat::CObject& obj);
  virtual bool DecryptFile(const std::wstring& strSource, const std::wstring& strDestination);

  // The whole memory file enciphered into the array / the array deciphered into the memory file.
  virtual bool Encrypt(plat::CByteArray& arCipher);
  virtual bool Decrypt(const plat::CByteArray& arCipher);

  bool HasKey() const { return m_hCryptProv != 0 && m_hKey != 0; }

 private:
  plat::HCRYPTPROV m_hCryptProv = 0;
  plat::HCRYPTKEY m_hKey = 0;
  plat::HCRYPTHASH m_hHash = 0;
  std::vector<BYTE> m_memFile;  // plain data between the archive and the cipher
};

}  // namespace MFC
