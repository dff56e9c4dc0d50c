// A line-oriented text file whose lines are wide strings while the file holds either UTF-16
// (little-endian, with the byte-order mark FF FE) or bytes in a code page (the ANSI code page by
// default, UTF-8 included). The file is always opened in binary mode and the class handles the
// line ends itself: ReadString strips the newline and a carriage return before it, and accepts
// lines of any length; WriteString writes exactly the text given. Reading from the start of the file
// skips the byte-order mark (2 bytes of a UTF-16 file, 3 bytes with code page 65001, unexamined);
// writing at the start writes one (FF FE with modeUnicode, EF BB BF with code page 65001) unless
// that is switched off. One object per file, on the caller's stack.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace pellar {

class CStdioFileEx {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
    modeUnicode = 0x200000,  // write UTF-16
  };
  enum SeekOrigin { begin = SEEK_SET, current = SEEK_CUR, end = SEEK_END };
  static constexpr int kAnsiCodePage = -1;  // the system's ANSI code page at each conversion
  static constexpr int kUtf8 = 65001;

  CStdioFileEx() = default;
  CStdioFileEx(const std::wstring& path, unsigned flags) { Open(path, flags); }
  ~CStdioFileEx() { Close(); }
  CStdioFileEx(const CStdioFileEx&) = delete;
  CStdioFileEx& operator=(const CStdioFileEx&) = delete;

  // Opens the file; a file opened without modeWrite, modeReadWrite and modeCreate is examined for
  // the UTF-16 byte-order mark. False when it cannot be opened.
  bool Open(const std::wstring& path, unsigned flags);
  void Close();
  bool IsOpen() const { return m_pFile != nullptr; }

  // The next line without its line end; false (and the text emptied) at the end of the file or
  // on a read error.
  bool ReadString(std::wstring& text);
  // False when the bytes cannot all be written.
  bool WriteString(const std::wstring& text);
  // The new position, or -1 on failure; the next read from position 0 skips the mark again.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin);
  std::int64_t GetPosition() const;

  void SetCodePage(int codePage) { m_codePage = codePage; }
  void SetReplacementChar(char c) { m_replacement = c; }
  void SetWriteByteOrderMark(bool bWrite) { m_bWriteBom = bWrite; }
  bool IsUnicodeText() const { return m_bUnicode; }
  // 0 without an open file; the file length for a byte file; (length - 2) / 2 for UTF-16.
  std::uint64_t GetCharacterCount() const;

  // True when the file's first two bytes are FF FE.
  static bool IsUnicodeFile(const std::wstring& path);
  // The ANSI code page of the user's locale.
  static int GetLocaleCodePage();

 private:
  unsigned CodePage() const;
  bool WriteBytes(const std::string& bytes);

  bool m_bUnicode = false;
  unsigned m_flags = 0;
  int m_codePage = kAnsiCodePage;
  char m_replacement = '#';
  bool m_bWriteBom = true;
  bool m_bCheckBom = true;
  std::FILE* m_pFile = nullptr;
};

}  // namespace pellar
