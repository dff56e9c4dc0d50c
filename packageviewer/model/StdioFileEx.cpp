/*
 * Reads and writes wide-string lines over a binary C stream, converting from and to UTF-16 or a
 * code page. Open settles the encoding, from the file's mark when only reading and from
 * modeUnicode otherwise. ReadString and WriteString then test for position 0 to skip or write the
 * mark, so the stream position is part of the state they share. Set the code page before the first
 * read or write, as it decides about the UTF-8 mark.
 */
#include "packageviewer/model/StdioFileEx.h"

#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/Text.h"

namespace pellar {

bool CStdioFileEx::Open(const std::wstring& path, unsigned flags) {
  Close();
  m_bUnicode = (flags & modeUnicode) != 0;
  m_flags = (flags & ~typeText) | typeBinary;
  const bool bWrite = (m_flags & (modeWrite | modeReadWrite)) != 0;
  const char* mode = "rb";
  // modeCreate empties an existing file unless modeNoTruncate is given too; writing without
  // modeCreate uses "r+b", which fails when the file does not exist.
  if (m_flags & modeCreate)
    mode = (m_flags & modeNoTruncate) ? (plat::IsRegularFile(path) ? "r+b" : "w+b") : "w+b";
  else if (bWrite)
    mode = "r+b";
  m_pFile = plat::OpenFileStream(path, mode);
  if (!m_pFile) return false;
  if (!bWrite && !(m_flags & modeCreate)) {
    unsigned char mark[2] = {};
    m_bUnicode = std::fread(mark, 1, 2, m_pFile) == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    // Back to position 0, where ReadString expects to find and skip the mark itself.
    std::fseek(m_pFile, 0, SEEK_SET);
  }
  m_bCheckBom = true;
  return true;
}

void CStdioFileEx::Close() {
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
}

unsigned CStdioFileEx::CodePage() const {
  return m_codePage == kAnsiCodePage ? plat::CP_ACP : static_cast<unsigned>(m_codePage);
}

std::int64_t CStdioFileEx::Seek(std::int64_t offset, SeekOrigin origin) {
  m_bCheckBom = true;
  if (!m_pFile || ::fseeko(m_pFile, static_cast<off_t>(offset), origin) != 0) return -1;
  return GetPosition();
}

std::int64_t CStdioFileEx::GetPosition() const { return m_pFile ? ::ftello(m_pFile) : -1; }

bool CStdioFileEx::ReadString(std::wstring& text) {
  text.clear();
  if (!m_pFile) return false;
  if (m_bCheckBom && GetPosition() == 0) {
    if (m_bUnicode)
      std::fseek(m_pFile, 2, SEEK_SET);
    else if (m_codePage == kUtf8)
      std::fseek(m_pFile, 3, SEEK_SET);
  }
  bool bAny = false;
  // An empty line returns true with empty text; only a read that yields no complete unit or byte
  // returns false. The bytes 41 00 0D 00 0A 00 give "A".
  if (m_bUnicode) {
    std::u16string units;
    int lo = 0;
    while ((lo = std::fgetc(m_pFile)) != EOF) {
      const int hi = std::fgetc(m_pFile);
      if (hi == EOF) break;  // an odd last byte is dropped
      bAny = true;
      const auto unit = static_cast<char16_t>(lo | hi << 8);
      if (unit == u'\n') break;
      units += unit;
    }
    if (!bAny) return false;
    text = plat::FromUtf16(units);
  } else {
    std::string bytes;
    int c = 0;
    while ((c = std::fgetc(m_pFile)) != EOF) {
      bAny = true;
      if (c == '\n') break;
      bytes += static_cast<char>(c);
    }
    if (!bAny) return false;
    // The line is converted as a whole, so the bytes of a multi-byte character stay together.
    text = plat::CodePageToWide(bytes, CodePage());
  }
  if (!text.empty() && text.back() == L'\r') text.pop_back();
  // The line was consumed up to its newline, so what follows a zero character is dropped: "ab",
  // zero, "cd" gives "ab".
  if (const std::size_t nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
  m_bCheckBom = false;
  return true;
}

// Needs an open file unless bytes is empty; WriteString has checked that.
bool CStdioFileEx::WriteBytes(const std::string& bytes) {
  return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), m_pFile) == bytes.size();
}

bool CStdioFileEx::WriteString(const std::wstring& text) {
  if (!m_pFile) return false;
  if (m_bWriteBom && GetPosition() == 0) {
    if (m_flags & modeUnicode) {
      if (!WriteBytes("\xFF\xFE")) return false;
    } else if (m_codePage == kUtf8) {
      if (!WriteBytes("\xEF\xBB\xBF")) return false;
    }
  }
  if (m_flags & modeUnicode) return WriteBytes(plat::ToUtf16LEBytes(text));
  std::string bytes = plat::WideToCodePage(text, CodePage());
  if (CodePage() != plat::CP_UTF8) {
    // What the code page cannot hold becomes the replacement character.
    bytes.clear();
    // Converting one character at a time shows which ones fail: with the default '#', a character
    // the code page lacks between a and b gives "a#b".
    for (wchar_t c : text) {
      bool bDefault = false;
      const std::string one = plat::WideToCodePage(std::wstring_view(&c, 1), CodePage(), &bDefault);
      bytes += bDefault ? std::string(1, m_replacement) : one;
    }
  }
  return WriteBytes(bytes);
}

std::uint64_t CStdioFileEx::GetCharacterCount() const {
  if (!m_pFile) return 0;
  std::uint64_t length = 0;
  if (!plat::GetOpenFileSize(m_pFile, length)) return 0;
  if (!m_bUnicode) return length;
  // Takes the 2-byte mark as present and counts 16-bit units, line ends included: 10 bytes give 4.
  return length < 2 ? 0 : (length - 2) / 2;
}

bool CStdioFileEx::IsUnicodeFile(const std::wstring& path) {
  std::FILE* pFile = plat::OpenFileStream(path, "rb");
  if (!pFile) return false;
  unsigned char mark[2] = {};
  const bool bUnicode = std::fread(mark, 1, 2, pFile) == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
  std::fclose(pFile);
  return bUnicode;
}

int CStdioFileEx::GetLocaleCodePage() { return static_cast<int>(plat::CP_SJIS); }

}  // namespace pellar
