// Shared pieces of the XML document: character classes, the tokeniser, the attribute scan,
// value decoding and report entries. Internal to foundation/Xml.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace xmlimpl {

inline bool IsWhite(wchar_t c) { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }
inline bool IsTagNameEnd(wchar_t c) { return IsWhite(c) || c == L'/' || c == L'>'; }
inline bool IsAttrNameEnd(wchar_t c) {
  return IsWhite(c) || c == L'/' || c == L'=' || c == L'>' || c == L'?';
}
// Ends a tag name read back from an element record.
inline bool IsNameTerminator(wchar_t c) {
  return IsWhite(c) || c == L'!' || c == L'"' || c == L'\'' || c == L'/' || c == L';' ||
         c == L'<' || c == L'=' || c == L'>' || c == L'?' || c == L'\\';
}
inline bool IsBadTagStart(wchar_t c) {
  return c <= L'9' || c == L';' || c == L'<' || c == L'=' || c == L'>' || c == L'?' ||
         c == L'@' || c == L'[' || c == L'\\' || c == L']' || c == L'^' || c == L'`';
}

// Token kinds besides the node types.
constexpr int kTokenEndTag = 0;
constexpr int kTokenError = -1;
constexpr int kTokenEnd = -2;

struct XmlToken {
  int nKind = kTokenEnd;
  int nStart = 0;
  int nLength = 0;
  bool bEmptyElement = false;
  int nNameStart = 0;
  int nNameEnd = 0;
};

// Reads one token at a time over text[0, end); a 0 unit also ends the text.
// Syntax problems are written as report entries when a report is given.
class CXmlTokenizer {
 public:
  CXmlTokenizer(const wchar_t* text, int end, std::wstring* report)
      : m_pText(text), m_nEnd(end), m_pReport(report) {}
  void Next(XmlToken& token);
  int m_nPos = 0;

 private:
  wchar_t At(int i) const { return i < m_nEnd ? m_pText[i] : L'\0'; }
  int Find(int from, std::wstring_view what) const;
  int SkipStartTag(int from, bool& bEmpty) const;
  int ScanDoctype(int start);
  int SyntaxError(int start, const wchar_t* entry);
  int Unterminated(int start, const wchar_t* type);

  const wchar_t* m_pText;
  int m_nEnd;
  std::wstring* m_pReport;
};

// Attribute scan over text[from, end): the first token is the tag name (or target) and is skipped.
struct XmlAttrScan {
  bool bFound = false;
  bool bHasValue = false;
  int nNameStart = 0, nNameEnd = 0;
  int nValueStart = 0, nValueEnd = 0;        // without quotes
  int nValueTokStart = 0, nValueTokEnd = 0;  // with quotes
  int nScanEnd = 0;                          // the unit that ended the scan (or end)
};
void ScanAttributes(const wchar_t* text, int from, int end, std::wstring_view name,
                    bool bIgnoreCase, XmlAttrScan& scan);

// Decodes character and entity references.
std::wstring DecodeText(const wchar_t* text, int length);
bool LookUpEntity(const wchar_t* name, int length, unsigned& code);
int EntityNameCount();

// Report entries: <name a="v" n="1" offset2="2"/>, added while the report is below 1,000 units.
struct ReportAttr {
  const wchar_t* szStrName = nullptr;
  std::wstring_view strValue{};
  const wchar_t* szNumName = nullptr;
  long long nNumber = 0;
  bool bOffset2 = false;
  long long nOffset2 = 0;
};
void AddReportEntry(std::wstring* report, const wchar_t* entry, const ReportAttr& attr = {});

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b);

// Encoding name to Windows code page (unknown names: the ANSI code page).
unsigned CodePageOfEncoding(const std::wstring& name);
int CodePageNameCount();

}  // namespace xmlimpl
