// Comma-separated key/value records in narrow (CP932) text. Commas inside a field are escaped as
// "#." and a literal "#." as "##."; a double-byte character always travels whole, so a trail byte
// is never taken for a separator, an escape or a line break.
#pragma once
#include <fstream>
#include <string>

// Escaping for writing and its inverse; Unescape(Escape(s)) == s for every s of whole characters
// without "#," or "##" (those two the format cannot tell from "#." and "#"). A lead byte at the
// end of s has no trail and is left out.
std::string EscapeCsvField(const std::string& str);
std::string UnescapeCsvField(const std::string& str);

template <int N>
class CofstreamCsv_ : public std::ofstream {
 public:
  // Creates or truncates the file; throws "CofstreamCsv::CofstreamCsv : can't open " + path.
  explicit CofstreamCsv_(const std::wstring& wstrFileName);
  virtual ~CofstreamCsv_();

  // One field, escaped, with a comma before it unless it starts the record.
  CofstreamCsv_& operator<<(const std::string& str);
  // Ends the record with CR LF, as a text-mode file does on Windows, and flushes.
  CofstreamCsv_& EndLine();

  bool m_bFirstField = false;
};

template <int N>
class CifstreamCsv_ : public std::ifstream {
 public:
  // Throws "CifstreamCsv::CifstreamCsv : can't open " + path.
  explicit CifstreamCsv_(const std::wstring& wstrFileName);
  virtual ~CifstreamCsv_();

  // One raw field (not unescaped). bAllowBlank false reads a token that ends at the first blank
  // (the rest of the field is skipped); true keeps inner blanks.
  void ReadField(std::string& str, bool bAllowBlank);
  // A text field: blanks kept inside, trailing white space removed, then unescaped.
  CifstreamCsv_& operator>>(std::string& str);
  // Consumes the rest of the record and its line feed.
  void SkipLine();
  bool IsEof() const { return m_bEndOfFile; }

  std::wstring m_wstrFileName;
  bool m_bEndOfLine = false;
  bool m_bEndOfFile = false;
};

// The next token of the stream (read as ReadField with bAllowBlank false) as a number in the C
// locale, whatever the process locale; 0 for a token without a number. Returns the stream.
CifstreamCsv_<0>& ReadCsvFloat(CifstreamCsv_<0>& stream, float& value);

extern template class CofstreamCsv_<0>;
extern template class CifstreamCsv_<0>;
