/*
 * Enciphers strings, serialisable objects and files by passing their plain form through the member
 * m_memFile. The Encrypt... calls archive into it and then call Encrypt, which empties it; the
 * Decrypt... calls have Decrypt fill it and then read the archive back. The file calls treat the
 * file's content as one byte array object and reuse the object calls. All of them need a key,
 * which the constructor or a DeriveKey... call sets up from the provider and hash handles. Because
 * that buffer is shared, calls on one object must not overlap.
 */
#include "crypto/Crypto.h"

#include <string>
#include <string_view>

#include "platform/error/WinError.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

namespace MFC {

namespace {

// Leaves bytes untouched when the read fails.
bool ReadWholeFile(const std::wstring& path, std::vector<BYTE>& bytes) {
  std::string text;
  if (!plat::ReadWholeFile(path, text)) return false;
  bytes.assign(text.begin(), text.end());
  return true;
}

bool WriteWholeFile(const std::wstring& path, const std::vector<BYTE>& bytes) {
  return plat::WriteAllToFile(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), plat::FileWrite::kTruncate);
}

}  // namespace

CCrypto::CCrypto(const char* szPassPhrase) {
  if (!plat::CryptAcquireContextW(&m_hCryptProv, nullptr, nullptr, plat::PROV_RSA_FULL, 0)) {
    // A missing key container is the one failure worth a second try, this time creating the
    // container. After any other failure the handle stays 0 and HasKey is false from then on.
    if (plat::GetLastError() != plat::NTE_BAD_KEYSET ||
        !plat::CryptAcquireContextW(&m_hCryptProv, nullptr, nullptr, plat::PROV_RSA_FULL, plat::CRYPT_NEWKEYSET)) {
      m_hCryptProv = 0;
      return;
    }
  }
  if (!plat::CryptCreateHash(m_hCryptProv, plat::CALG_MD5, 0, 0, &m_hHash)) {
    m_hHash = 0;
    return;
  }
  // Virtual dispatch inside a constructor stops at this class, so an override of the derivation in
  // a subclass is not used here.
  if (szPassPhrase) DeriveKeyFromStringA(szPassPhrase);
}

CCrypto::~CCrypto() {
  m_memFile.clear();
  // The hash and the key belong to the provider, so they go before its context is released.
  if (m_hHash) plat::CryptDestroyHash(m_hHash);
  if (m_hKey) plat::CryptDestroyKey(m_hKey);
  if (m_hCryptProv) plat::CryptReleaseContext(m_hCryptProv, 0);
}

bool CCrypto::DeriveKeyFromStringA(std::string strPassPhrase) {
  return DeriveKeyFromBytes(reinterpret_cast<const BYTE*>(strPassPhrase.data()),
                            static_cast<DWORD>(strPassPhrase.size()));
}

// Gives another key than DeriveKeyFromStringA for the same letters: "ab" is hashed as 61 00 62 00
// here and as 61 62 there.
bool CCrypto::DeriveKeyFromStringW(std::wstring strPassPhrase) {
  const std::string bytes = plat::ToUtf16LEBytes(strPassPhrase);
  return DeriveKeyFromBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
}

bool CCrypto::DeriveKeyFromCString(std::string strPassPhrase) { return DeriveKeyFromStringA(strPassPhrase); }

bool CCrypto::DeriveKeyFromBytes(const BYTE* pbData, DWORD dwLength) {
  if (!m_hCryptProv || !m_hHash) return false;
  // A hash that has served to derive a key takes no more data, so each derivation starts with a
  // fresh one.
  plat::CryptDestroyHash(m_hHash);
  m_hHash = 0;
  if (!plat::CryptCreateHash(m_hCryptProv, plat::CALG_MD5, 0, 0, &m_hHash)) {
    m_hHash = 0;
    return false;
  }
  // The old key goes before the new one is made, so a failure below leaves HasKey false instead of
  // an outdated key in use.
  if (m_hKey) {
    plat::CryptDestroyKey(m_hKey);
    m_hKey = 0;
  }
  if (!plat::CryptHashData(m_hHash, pbData, dwLength, 0)) return false;
  if (!plat::CryptDeriveKey(m_hCryptProv, plat::CALG_RC2, m_hHash, plat::CRYPT_EXPORTABLE, &m_hKey)) {
    m_hKey = 0;
    return false;
  }
  return true;
}

bool CCrypto::Encrypt(plat::CByteArray& arCipher) {
  if (!HasKey()) return false;
  const std::size_t n = m_memFile.size();
  // The doubled size must fit the DWORD that CryptEncrypt takes as the buffer length.
  if (2 * n > 0xFFFFFFFFu) {
    m_memFile.clear();
    return false;
  }
  std::vector<BYTE> buffer;
  buffer.swap(m_memFile);  // the memory file is empty afterwards
  buffer.resize(2 * n);
  // Goes in as the plain length and comes back as the cipher length, to which the buffer is then
  // cut. arCipher changes only on success.
  DWORD length = static_cast<DWORD>(n);
  if (!plat::CryptEncrypt(m_hKey, 0, TRUE, 0, buffer.data(), &length, static_cast<DWORD>(buffer.size())))
    return false;
  buffer.resize(length);
  arCipher.Bytes() = std::move(buffer);
  return true;
}

bool CCrypto::Decrypt(const plat::CByteArray& arCipher) {
  if (!HasKey()) return false;
  m_memFile.clear();
  if (arCipher.GetSize() > 0xFFFFFFFFu) return false;
  // Deciphering works in place, so it runs on a copy and the caller's array stays as it is.
  std::vector<BYTE> buffer = arCipher.Bytes();
  DWORD length = static_cast<DWORD>(buffer.size());
  if (!plat::CryptDecrypt(m_hKey, 0, TRUE, 0, buffer.data(), &length)) return false;
  buffer.resize(length);
  m_memFile = std::move(buffer);
  return true;
}

bool CCrypto::EncryptString(const std::wstring& str, plat::CByteArray& arCipher) {
  if (!HasKey()) return false;
  m_memFile.clear();
  {
    // The inner scope ends the archive before Encrypt takes the memory file away from it.
    plat::CArchive ar(m_memFile, plat::CArchive::store);
    ar.WriteString(str);
  }
  return Encrypt(arCipher);
}

bool CCrypto::EncryptObject(plat::CObject& obj, plat::CByteArray& arCipher) {
  if (!HasKey() || !obj.IsSerializable()) return false;
  m_memFile.clear();
  try {
    plat::CArchive ar(m_memFile, plat::CArchive::store);
    obj.Serialize(ar);
  } catch (const plat::CArchiveException&) {
    // Drops a half-written archive.
    m_memFile.clear();
    return false;
  }
  return Encrypt(arCipher);
}

bool CCrypto::DecryptString(const plat::CByteArray& arCipher, std::wstring& str) {
  // Decrypt succeeding does not prove the key right; the archive reader may still reject the
  // bytes.
  if (!HasKey() || !Decrypt(arCipher)) return false;
  try {
    plat::CArchive ar(m_memFile.data(), m_memFile.size());
    str = ar.ReadString();
  } catch (const plat::CArchiveException&) {
    return false;  // deciphered bytes that are no archived string
  }
  return true;
}

bool CCrypto::DecryptObject(const plat::CByteArray& arCipher, plat::CObject& obj) {
  if (!HasKey() || !obj.IsSerializable() || !Decrypt(arCipher)) return false;
  try {
    plat::CArchive ar(m_memFile.data(), m_memFile.size());
    obj.Serialize(ar);
  } catch (const plat::CArchiveException&) {
    return false;  // deciphered bytes that are no archived object
  }
  return true;
}

bool CCrypto::EncryptFile(const std::wstring& strSource, const std::wstring& strDestination) {
  plat::CByteArray plain;
  if (!ReadWholeFile(strSource, plain.Bytes())) return false;
  plat::CByteArray cipher;
  // Serialising the byte array puts its count before the file's bytes, so DecryptFile must read it
  // back as an array too.
  if (!EncryptObject(plain, cipher)) return false;
  return WriteWholeFile(strDestination, cipher.Bytes());
}

bool CCrypto::DecryptFileToObject(const std::wstring& strSource, plat::CObject& obj) {
  plat::CByteArray cipher;
  if (!ReadWholeFile(strSource, cipher.Bytes())) return false;
  return DecryptObject(cipher, obj);
}

bool CCrypto::DecryptFile(const std::wstring& strSource, const std::wstring& strDestination) {
  plat::CByteArray plain;
  // The destination is not touched unless the whole source was deciphered and read.
  if (!DecryptFileToObject(strSource, plain)) return false;
  return WriteWholeFile(strDestination, plain.Bytes());
}

}  // namespace MFC
