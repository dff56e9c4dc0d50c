// The result log as readable text and the name of the current node.
#include "foundation/Xml/XmlDocument.h"
#include "foundation/Xml/XmlInternal.h"

using xmlimpl::IsNameTerminator;
using xmlimpl::IsWhite;

namespace {

// The name starting at or after i (white space skipped) up to end; i is left behind it.
std::wstring ScanName(const std::wstring& text, std::size_t& i, std::size_t end) {
  while (i < end && IsWhite(text[i])) ++i;
  // When only white space is left, start equals end and the result is empty.
  const std::size_t start = i;
  while (i < end && !IsNameTerminator(text[i])) ++i;
  return text.substr(start, i - start);
}

// These names share one slot in DescribeResult: once one of them has given its text, later ones
// are passed over.
bool IsStructureError(const std::wstring& name) {
  static const wchar_t* const errors[] = {
      L"root_has_sibling",      L"no_root_element",        L"lone_end_tag",          L"unended_start_tag",
      L"first_tag_syntax",      L"exclamation_tag_syntax", L"doctype_tag_syntax",    L"comment_tag_syntax",
      L"cdata_section_syntax",  L"unterminated_tag_syntax"};
  for (const wchar_t* e : errors)
    if (name == e) return true;
  return false;
}

}  // namespace

// The report is itself parsed as markup in a second document, whose cursor then steps from entry
// to entry. This document's own text, cursor and report stay untouched, which is why the method
// can be const.
std::wstring CXmlDocument::DescribeResult() const {
  CXmlDocument log;
  // The return value is ignored on purpose: a report with several entries has several top-level
  // elements and so is not well-formed, but its index is built all the same.
  log.SetText(m_strReport);
  std::wstring result;
  bool bErrorSeen = false;
  while (log.FindElement(nullptr)) {
    const int pos = log.GetCurrentPos();
    int start = 0, length = 0;
    log.NameRange(pos, start, length);
    const std::wstring name = log.m_strText.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    auto attr = [&](const wchar_t* a) { return log.GetAttribute(pos, a); };
    // The blank belongs to the encoding, so an entry without one gives "length 240" with no blank
    // in front.
    auto withEncoding = [&](const std::wstring& encoding) { return encoding.empty() ? encoding : encoding + L" "; };
    std::wstring text;
    if (IsStructureError(name)) {
      // One broken tag can bring on a chain of further errors, so only the first in report order
      // is described; entries of other kinds still follow it.
      if (bErrorSeen) continue;
      bErrorSeen = true;
      if (name == L"root_has_sibling") text = L"root element has sibling";
      else if (name == L"no_root_element") text = L"no root element";
      else if (name == L"lone_end_tag") text = L"lone end tag '" + attr(L"tagname") + L"' at offset " + attr(L"offset");
      else if (name == L"unended_start_tag")
        text = L"start tag '" + attr(L"tagname") + L"' at offset " + attr(L"offset") + L" expecting end tag at offset " +
               attr(L"offset2");
      else if (name == L"first_tag_syntax")
        text = L"tag syntax error at offset " + attr(L"offset") + L" expecting tag name / ! or ?";
      else if (name == L"exclamation_tag_syntax")
        text = L"tag syntax error at offset " + attr(L"offset") + L" expecting 'DOCTYPE' [ or -";
      else if (name == L"doctype_tag_syntax")
        text = L"tag syntax error at offset " + attr(L"offset") + L" expecting markup declaration";
      else if (name == L"comment_tag_syntax")
        text = L"tag syntax error at offset " + attr(L"offset") + L" expecting - to begin comment";
      else if (name == L"cdata_section_syntax")
        text = L"tag syntax error at offset " + attr(L"offset") + L" expecting 'CDATA'";
      else
        text = L"unterminated tag at offset " + attr(L"offset");
    } else if (name == L"file_error") {
      text = attr(L"msg");
    } else if (name == L"bom") {
      text = L"BOM +";
    } else if (name == L"read" || name == L"write") {
      text = withEncoding(attr(L"encoding")) + L"length " + attr(L"length");
    } else if (name == L"converted_to") {
      text = L"to " + withEncoding(attr(L"encoding")) + L"length " + attr(L"length");
    } else if (name == L"converted_from") {
      // The text ends in "to" so that it reads on into the text of the entry after it.
      text = withEncoding(attr(L"encoding")) + L"length " + attr(L"length") + L" to";
    } else if (name == L"nulls_removed") {
      text = L"removed " + attr(L"count") + L" nulls";
    } else if (name == L"conversion_loss") {
      text = L"(chars lost in conversion!)";
    } else if (name == L"utf8_detection") {
      text = L"(used UTF-8 detection)";
    } else if (name == L"endian_swap") {
      text = L"endian swap";
    } else if (name == L"truncation_error") {
      text = L"encoding " + attr(L"encoding") + L" adjustment error";
    }
    // An entry with an unknown name leaves the text empty and must not add a stray blank.
    if (text.empty()) continue;
    if (!result.empty()) result += L' ';
    result += text;
  }
  return result;
}

std::wstring CXmlDocument::GetNodeTypeName() const {
  // Without a node range, or with an element as the node, the answer comes from the current
  // element; the scan further down needs a real range.
  if (!m_nNodeLength || m_nNodeType == XML_NODE_ELEMENT || m_nNodeType == 0) {
    // Position 0 is the document record, which has no tag name.
    if (!m_nCurrentPos) return std::wstring();
    int start = 0, length = 0;
    NameRange(m_nCurrentPos, start, length);
    return m_strText.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
  }
  // The end offset keeps the name scan inside the node, so a node without a name gives an empty
  // string instead of text that follows it.
  const std::size_t end = static_cast<std::size_t>(m_nNodeOffset + m_nNodeLength);
  // Skips the two characters that open the markup, "<?", "</" or "<!". The text, CDATA and comment
  // cases don't use this offset.
  std::size_t i = static_cast<std::size_t>(m_nNodeOffset) + 2;
  switch (m_nNodeType) {
    case XML_NODE_TEXT:
    case XML_NODE_WHITESPACE: return L"#text";
    case XML_NODE_CDATA: return L"#cdata-section";
    case XML_NODE_COMMENT: return L"#comment";
    case XML_NODE_PI:
    case XML_NODE_LONE_END_TAG: return ScanName(m_strText, i, end);
    case XML_NODE_DOCTYPE:
      // The first scan only moves i past the keyword. In "<!DOCTYPE note>" it consumes "DOCTYPE",
      // and the second scan skips the blank and returns "note".
      ScanName(m_strText, i, end);
      return ScanName(m_strText, i, end);
    default: return std::wstring();
  }
}
