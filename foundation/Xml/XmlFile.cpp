// Text files: byte-order marks, declared encodings and code-page conversion.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "foundation/Xml/XmlInternal.h"
#include "platform/fs/FileIO.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

using namespace xmlimpl;

namespace {

// Encoding names (lower case) and their Windows code pages, sorted by name.
struct CodePageName {
  const char* szName;
  unsigned nCodePage;
};

// The included entries must be in strcmp order and in lower case, because CodePageOfEncoding
// lowers the name and searches by halves.
constexpr CodePageName kCodePageNames[] = {
#include "foundation/Xml/XmlCodePages.inc"
};

// Ties a mark's bytes to the encoding it implies and to the document flag that remembers it, so
// that reading and writing use the same table.
struct ByteOrderMark {
  const char* szBytes;
  std::size_t nBytes;
  const wchar_t* szEncoding;
  std::uint32_t nFlag;
  // Bytes per code unit; 2 selects the UTF-16 paths, 1 the code-page conversion.
  int nUnit;
};

constexpr ByteOrderMark kMarks[] = {
    {"\xEF\xBB\xBF", 3, L"UTF-8", XML_FILE_UTF8_BOM, 1},
    {"\xFF\xFE", 2, L"UTF-16LE", XML_FILE_UTF16LE, 2},
    {"\xFE\xFF", 2, L"UTF-16BE", XML_FILE_UTF16BE, 2},
};
// The bits that describe the mark; reading clears them first so that they reflect the file just
// read.
constexpr std::uint32_t kMarkFlags = XML_FILE_UTF8_BOM | XML_FILE_UTF16LE | XML_FILE_UTF16BE;

bool StartsWithUtf32(const std::wstring& name) { return name.rfind(L"UTF-32", 0) == 0; }

void AddFileError(std::wstring* report, int error) {
  const char* text = strerror_l(error, plat::ClassicLocale());  // the C library's English text
  // The system's message is reduced to its first line and at most 100 characters to keep the
  // report entry short.
  std::wstring msg = plat::FromUtf8(text ? text : "");
  const std::size_t cut = msg.find_first_of(L"\r\n");
  if (cut != std::wstring::npos) msg.resize(cut);
  if (msg.size() > 100) msg.resize(100);
  AddReportEntry(report, L"file_error",
                 {.szStrName = L"msg", .strValue = msg, .szNumName = L"n", .nNumber = error});
}

void AddLengthEntry(std::wstring* report, const wchar_t* entry, const std::wstring& encoding,
                    long long length) {
  AddReportEntry(report, entry,
                 {.szStrName = L"encoding", .strValue = encoding, .szNumName = L"length", .nNumber = length});
}

// The loose UTF-8 check: lead bytes and the presence of their continuation bytes only.
bool LooksLikeUtf8(const std::string& bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // A zero byte ends the check with a yes; ReadTextFile has already removed such bytes before
    // calling.
    if (c == 0) return true;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The lead byte's bits give the number of followers: C3 needs 1, E2 needs 2, F0 needs 3. A
    // single-byte E9 followed by an ASCII letter fails, which is how most accented text in an ANSI
    // page is told apart.
    std::size_t need;
    if (!(c & 0x20)) need = 1;
    else if (!(c & 0x10)) need = 2;
    else if (!(c & 0x08)) need = 3;
    else return false;
    for (std::size_t k = 1; k <= need; ++k)
      if (i + k >= n || static_cast<unsigned char>(bytes[i + k]) < 0x80) return false;
    i += need + 1;
  }
  return true;
}

// Code pages for which the conversion cannot tell that a character was lost.
bool LossNotReported(unsigned cp) {
  switch (cp) {
    case 50220: case 50221: case 50222: case 50225: case 50227: case 50229:
    case 52936: case 54936: case 65000: case 65001:
      return true;
    default:
      return cp >= 57002 && cp <= 57011;
  }
}

}  // namespace

namespace xmlimpl {

// Encoding name to code page; names that are empty, too long or unknown give the ANSI code page.
unsigned CodePageOfEncoding(const std::wstring& name) {
  if (name.empty() || name.size() >= 100) return plat::CP_ACP;
  std::string lower;
  for (wchar_t c : name) {
    // A name with a character outside ASCII cannot be in the table, so the search is skipped.
    if (static_cast<std::uint32_t>(c) >= 0x80) return StartsWithUtf32(name) ? 12000 : plat::CP_ACP;
    lower += static_cast<char>((c >= L'A' && c <= L'Z') ? c + 32 : c);
  }
  const auto* end = std::end(kCodePageNames);
  const auto* it = std::lower_bound(std::begin(kCodePageNames), end, lower,
                                    [](const CodePageName& e, const std::string& key) {
                                      return std::strcmp(e.szName, key.c_str()) < 0;
                                    });
  if (it != end && lower == it->szName) return it->nCodePage;
  // The prefix test uses the name as written, so only the capital form "UTF-32" is caught here
  // after the table had no match.
  return StartsWithUtf32(name) ? 12000 : plat::CP_ACP;
}

int CodePageNameCount() { return static_cast<int>(std::size(kCodePageNames)); }

}  // namespace xmlimpl

namespace {
// Code pages the platform cannot convert fall back to the ANSI code page.
unsigned UsableCodePage(const std::wstring& encoding) {
  const unsigned cp = CodePageOfEncoding(encoding);
  return plat::IsCodePageSupported(cp) ? cp : plat::CP_ACP;
}
}  // namespace

bool CXmlDocument::ReadTextFile(const std::wstring& path, std::wstring& text, std::wstring* report,
                                std::uint32_t* fileFlags) {
  text.clear();
  std::wstring entries;
  std::string bytes;
  // A file longer than an int can count is refused (EFBIG).
  if (!plat::ReadWholeFile(path, bytes, static_cast<std::size_t>(INT_MAX))) {
    // errno is read right after the failed call, before other library calls can change it.
    AddFileError(&entries, errno);
    if (report) *report = entries;
    return false;
  }

  // An empty file is a successful read; the caller's flags stay as they were.
  if (bytes.empty()) {
    AddLengthEntry(&entries, L"read", L"", 0);
  } else {
    std::uint32_t flags = fileFlags ? (*fileFlags & ~kMarkFlags) : 0;
    std::wstring encoding;
    int unit = 1;
    std::size_t skip = 0;
    for (const ByteOrderMark& mark : kMarks) {
      // A file shorter than the mark compares unequal, so no length check is needed.
      if (bytes.compare(0, mark.nBytes, mark.szBytes, mark.nBytes) == 0) {
        flags |= mark.nFlag;
        encoding = mark.szEncoding;
        unit = mark.nUnit;
        skip = mark.nBytes;
        AddReportEntry(&entries, L"bom");
        break;
      }
    }
    if (!skip) {
      // Without a mark the declaration decides. It is written in ASCII characters, so decoding the
      // first 1024 bytes as UTF-8 is enough to find it, whatever the rest uses.
      const std::wstring sample = plat::FromUtf8(std::string_view(bytes).substr(0, 1024));
      encoding = DetectDeclaredEncoding(sample);
      // Markup without a declaration counts as UTF-8, the XML default; other text is left to the
      // byte check below.
      if (encoding.empty() && bytes[0] == '<') encoding = L"UTF-8";
    }
    const std::string_view data = std::string_view(bytes).substr(skip);
    if (unit == 2) {
      // An odd last byte is dropped: 5 bytes give 2 units.
      const std::size_t units = data.size() / 2;
      AddLengthEntry(&entries, L"read", encoding, static_cast<long long>(units));
      const bool bBigEndian = (flags & XML_FILE_UTF16BE) != 0;
      std::u16string u;
      u.reserve(units);
      long long nulls = 0;
      for (std::size_t i = 0; i < units; ++i) {
        const auto lo = static_cast<unsigned char>(data[2 * i]);
        const auto hi = static_cast<unsigned char>(data[2 * i + 1]);
        // lo is merely the first byte of the pair. Big-endian 00 41 and little-endian 41 00 both
        // give 0x0041.
        const char16_t v = bBigEndian ? static_cast<char16_t>((lo << 8) | hi) : static_cast<char16_t>((hi << 8) | lo);
        // Zero units are left out because LoadFile takes the text up to the first zero, which
        // would cut off the rest.
        if (v == 0) ++nulls;
        else u += v;
      }
      if (nulls) AddReportEntry(&entries, L"nulls_removed", {.szNumName = L"count", .nNumber = nulls});
      if (bBigEndian) AddReportEntry(&entries, L"endian_swap");
      text = plat::FromUtf16(u);
    } else {
      const bool bUtf32 = StartsWithUtf32(encoding);
      std::string content;
      long long nulls = 0;
      if (bUtf32) {
        content.assign(data);  // zero bytes belong to the units here
      } else {
        content.reserve(data.size());
        for (char c : data) {
          if (c == 0) ++nulls;
          else content += c;
        }
      }
      bool bChecked = false;
      if (encoding.empty()) {
        bChecked = true;
        // If the check fails, the encoding stays empty and the conversion falls back to the ANSI
        // code page.
        if (LooksLikeUtf8(content)) encoding = L"UTF-8";
      }
      AddLengthEntry(&entries, L"read", encoding, static_cast<long long>(data.size()));
      if (nulls) AddReportEntry(&entries, L"nulls_removed", {.szNumName = L"count", .nNumber = nulls});
      if (bChecked) AddReportEntry(&entries, L"utf8_detection");
      text = plat::CodePageToWide(content, UsableCodePage(encoding));
      // Zero characters can be removed only after conversion here, since zero bytes are part of
      // ordinary UTF-32 units.
      if (bUtf32) std::erase(text, L'\0');
      AddLengthEntry(&entries, L"converted_to", L"UTF-16", static_cast<long long>(text.size()));
    }
    if (fileFlags) *fileFlags = flags;
  }
  if (report) *report = entries;
  return true;
}

bool CXmlDocument::WriteTextFile(const std::wstring& path, const std::wstring& text,
                                 std::wstring* report, std::uint32_t* fileFlags) {
  std::wstring entries;
  // The flags are only read; the first mark in table order whose bit is set decides the encoding,
  // ahead of any declaration in the text.
  const std::uint32_t flags = fileFlags ? *fileFlags : 0;
  const ByteOrderMark* mark = nullptr;
  for (const ByteOrderMark& m : kMarks) {
    if (flags & m.nFlag) {
      mark = &m;
      break;
    }
  }
  // The whole file (mark and text) is built first and written in one go; a file that cannot be
  // written reports its error alone.
  std::wstring encoding;
  std::string file;
  long long written = 0;  // units of the text written
  if (mark) {
    encoding = mark->szEncoding;
    file.assign(mark->szBytes, mark->nBytes);
    AddReportEntry(&entries, L"bom");
  } else {
    // Without a mark the text's own declaration is followed, so the bytes agree with what the file
    // says about itself.
    encoding = DetectDeclaredEncoding(text);
    if (encoding.empty()) encoding = L"UTF-8";
  }
  if (text.empty()) {
    // the mark alone, or an empty file
  } else if (mark && mark->nUnit == 2) {
    std::string bytes = plat::ToUtf16LEBytes(text);
    if (mark->nFlag == XML_FILE_UTF16BE) {
      // The bytes arrive in little-endian order and are swapped pairwise for a big-endian mark.
      for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
      AddReportEntry(&entries, L"endian_swap");
    }
    written = static_cast<long long>(bytes.size() / 2);
    file += bytes;
  } else {
    const unsigned cp = UsableCodePage(encoding);
    bool bLost = false;
    const std::string bytes = plat::WideToCodePage(text, cp, &bLost);
    AddLengthEntry(&entries, L"converted_from", L"UTF-16", static_cast<long long>(text.size()));
    // The ANSI page is tested as 932, which LossNotReported does not list, so a loss there is
    // reported.
    if (bLost && !LossNotReported(cp == plat::CP_ACP ? 932 : cp))
      AddReportEntry(&entries, L"conversion_loss");
    written = static_cast<long long>(bytes.size());
    file += bytes;
  }
  if (!plat::WriteAllToFile(path, file, plat::FileWrite::kTruncate)) {
    std::wstring failure;
    AddFileError(&failure, errno);
    if (report) *report = failure;
    return false;
  }
  AddLengthEntry(&entries, L"write", encoding, written);
  if (report) *report = entries;
  return true;
}

// Succeeds only if the file was read and its text is well formed; a badly formed file still leaves
// its text in the document.
bool CXmlDocument::LoadFile(const std::wstring& path) {
  std::wstring text, report;
  std::uint32_t flags = m_nDocFlags;
  const bool bRead = ReadTextFile(path, text, &report, &flags);
  m_nDocFlags = flags;
  m_strText = bRead ? text.c_str() : L"";
  m_strReport = report;
  // Parsing also runs after a failed read, so that the index matches the text, which is empty by
  // then.
  const bool bWellFormed = ParseText();
  return bRead && bWellFormed;
}

bool CXmlDocument::SaveFile(const std::wstring& path) {
  // The mark bits kept from loading are used again, so a file is saved with the kind of mark it
  // had.
  std::uint32_t flags = m_nDocFlags;
  return WriteTextFile(path, m_strText, &m_strReport, &flags);
}

std::wstring CXmlDocument::DetectDeclaredEncoding(const std::wstring& text) {
  const wchar_t* p = text.c_str();
  const int size = static_cast<int>(text.size());
  CXmlTokenizer tokenizer(p, size, nullptr);
  XmlToken t;
  tokenizer.Next(t);
  auto tokenName = [&](const XmlToken& tok) {
    return std::wstring_view(p + tok.nNameStart, static_cast<std::size_t>(tok.nNameEnd - tok.nNameStart));
  };
  // An XML declaration counts only at the very start of the text. Once it is found its answer is
  // final: without an encoding the result is empty, and no HTML meta element is looked for.
  if (t.nKind == XML_NODE_PI && t.nStart == 0 && EqualsIgnoreCase(tokenName(t), L"xml")) {
    XmlAttrScan scan;
    ScanAttributes(p, 2, t.nLength - 2, L"encoding", true, scan);
    if (!scan.bFound) return {};
    if (scan.bHasValue) return std::wstring(p + scan.nValueStart, static_cast<std::size_t>(scan.nValueEnd - scan.nValueStart));
    return std::wstring(p + scan.nNameStart, static_cast<std::size_t>(scan.nNameEnd - scan.nNameStart));
  }
  auto attribute = [&](const XmlToken& tok, const wchar_t* name, std::wstring& value) {
    XmlAttrScan scan;
    ScanAttributes(p, tok.nStart + 1, tok.nStart + tok.nLength - 1, name, true, scan);
    if (!scan.bFound) return false;
    if (scan.bHasValue) value = DecodeText(p + scan.nValueStart, scan.nValueEnd - scan.nValueStart);
    else value.assign(p + scan.nNameStart, static_cast<std::size_t>(scan.nNameEnd - scan.nNameStart));
    return true;
  };
  bool bInHtml = false;
  // The token read above is examined first; Next runs only between rounds.
  for (;; tokenizer.Next(t)) {
    if (t.nKind == kTokenEnd || t.nKind == kTokenError) return {};
    // The end of the head closes the search, so the body is not scanned.
    if (t.nKind == kTokenEndTag && EqualsIgnoreCase(tokenName(t), L"head")) return {};
    if (t.nKind != XML_NODE_ELEMENT) continue;
    if (!bInHtml) {
      // The first element must be html; any other root means the meta rule does not apply.
      if (!EqualsIgnoreCase(tokenName(t), L"html")) return {};
      bInHtml = true;
      continue;
    }
    if (!EqualsIgnoreCase(tokenName(t), L"meta")) continue;
    std::wstring equiv, content;
    if (!attribute(t, L"http-equiv", equiv) || !EqualsIgnoreCase(equiv, L"Content-Type")) continue;
    if (!attribute(t, L"content", content)) continue;
    std::vector<std::wstring> tokens;
    for (std::size_t i = 0; i < content.size();) {
      if (IsWhite(content[i])) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < content.size() && !IsNameTerminator(content[j])) ++j;
      // A separator forms a token of its own, which also makes sure that i moves forward.
      if (j == i) j = i + 1;
      tokens.push_back(content.substr(i, j - i));
      i = j;
    }
    // "charset=utf-8" is matched as the tokens charset, = and utf-8. Comparing k + 2 with the
    // size, rather than subtracting from it, avoids unsigned wrap-around for short lists.
    for (std::size_t k = 0; k + 2 < tokens.size(); ++k)
      if (EqualsIgnoreCase(tokens[k], L"charset") && tokens[k + 1] == L"=") return tokens[k + 2];
  }
}
