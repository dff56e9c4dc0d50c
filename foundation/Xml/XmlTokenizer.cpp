// Tokeniser, attribute scan, reference decoding and report entries.
#include "foundation/Xml/XmlInternal.h"

#include <string>

namespace xmlimpl {

namespace {

// Escapes both quote kinds and the markup characters, since the value is placed between double
// quotes in the report.
void AppendEscapedAttr(std::wstring& out, std::wstring_view value) {
  for (wchar_t c : value) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      case L'\'': out += L"&apos;"; break;
      default: out += c; break;
    }
  }
}

// Only A to Z are folded, independent of the locale; other letters must match exactly.
wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c; }

}  // namespace

bool EqualsIgnoreCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

void AddReportEntry(std::wstring* report, const wchar_t* entry, const ReportAttr& attr) {
  // The limit is tested before an entry begins, so an entry is written whole or not at all. The
  // last one may carry the report past 1,000 units.
  if (!report || report->size() >= 1000) return;
  std::wstring& r = *report;
  r += L'<';
  r += entry;
  if (attr.szStrName) {
    r += L' ';
    r += attr.szStrName;
    r += L"=\"";
    AppendEscapedAttr(r, attr.strValue);
    r += L'"';
  }
  if (attr.szNumName) {
    r += L' ';
    r += attr.szNumName;
    r += L"=\"";
    r += std::to_wstring(attr.nNumber);
    r += L'"';
  }
  if (attr.bOffset2) {
    r += L" offset2=\"";
    r += std::to_wstring(attr.nOffset2);
    r += L'"';
  }
  r += L"/>";
}

// ---- Tokeniser ----

int CXmlTokenizer::Find(int from, std::wstring_view what) const {
  // what must not be empty. At gives 0 past the end, so a match cut off by the end of the text
  // fails and the next pass returns -1.
  for (int i = from;; ++i) {
    const wchar_t c = At(i);
    if (!c) return -1;
    if (c != what[0]) continue;
    std::size_t k = 1;
    while (k < what.size() && At(i + static_cast<int>(k)) == what[k]) ++k;
    if (k == what.size()) return i;
  }
}

int CXmlTokenizer::SyntaxError(int start, const wchar_t* entry) {
  AddReportEntry(m_pReport, entry, {.szNumName = L"offset", .nNumber = start});
  // Starting one unit on guarantees progress. The skip takes in a '>' but stops before a '<', so
  // in "<1 <b>" the tag b is still read as its own token.
  int j = start + 1;
  while (At(j) && At(j) != L'>' && At(j) != L'<') ++j;
  if (At(j) == L'>') ++j;
  return j;
}

int CXmlTokenizer::Unterminated(int start, const wchar_t* type) {
  AddReportEntry(m_pReport, L"unterminated_tag_syntax",
                 {.szStrName = L"type", .strValue = type, .szNumName = L"offset", .nNumber = start});
  // With no terminator to resume at, the rest of the text goes into this one token. The result is
  // the end of the text.
  int j = start;
  while (At(j)) ++j;
  return j;
}

// From just after a start tag's name to just after its closing '>'; -1 when the text ends first.
// Quotes open a value only after '='; an unquoted value runs to white space or '>'.
int CXmlTokenizer::SkipStartTag(int from, bool& bEmpty) const {
  int j = from;
  bool bUnquoted = false;
  for (;;) {
    wchar_t c = At(j);
    if (!c) return -1;
    if (c == L'>') {
      bEmpty = false;
      // In <a b="c"/> the slash closes the tag. In <a b=c/> it follows an unquoted value directly
      // and belongs to that value, so the element is not empty. White space or a quote before the
      // slash makes it a closing slash again.
      if (j >= 1 && m_pText[j - 1] == L'/') {
        const wchar_t before = j >= 2 ? m_pText[j - 2] : L'\0';
        const bool bSlashInValue =
            bUnquoted && !IsWhite(before) && before != L'"' && before != L'\'';
        bEmpty = !bSlashInValue;
      }
      return j + 1;
    }
    if (bUnquoted) {
      // Quotes and '=' inside an unquoted value are plain characters, so b=c"d does not open a
      // quoted value.
      if (IsWhite(c)) bUnquoted = false;
      ++j;
      continue;
    }
    if (c == L'=') {
      ++j;
      while (IsWhite(At(j))) ++j;
      c = At(j);
      if (c == L'"' || c == L'\'') {
        // A '>' between the quotes is part of the value, so the scan jumps to just after the
        // matching quote. Without one the tag counts as unterminated.
        int k = j + 1;
        while (At(k) && At(k) != c) ++k;
        if (!At(k)) return -1;
        j = k + 1;
      } else {
        bUnquoted = true;  // '>' and the end of the text are handled on the next pass
      }
      continue;
    }
    ++j;
  }
}

// A document type declaration from its '<'. Nested declarations, comments, processing
// instructions and tags are skipped; problems inside are reported but the token stays a
// declaration.
int CXmlTokenizer::ScanDoctype(int start) {
  // Skips "<!D", which Next has already checked.
  int j = start + 3;
  for (;;) {
    const wchar_t c = At(j);
    // A failure is returned as -end - 1, so that it is negative for every end offset. An end of 40
    // becomes -41, and Next turns it back with -r - 1.
    if (!c) return -Unterminated(start, L"document_type") - 1;
    // Nested constructs are stepped over as units below, so a '>' seen here is the declaration's
    // own. The brackets around an internal subset need no tracking for that reason.
    if (c == L'>') return j + 1;
    if (c != L'<') {
      ++j;
      continue;
    }
    const wchar_t c1 = At(j + 1);
    const wchar_t* error = nullptr;
    int k = -1;
    if (!c1) return -Unterminated(start, L"document_type") - 1;
    if (c1 == L'!') {
      const wchar_t c2 = At(j + 2);
      if (!c2) return -Unterminated(start, L"document_type") - 1;
      if (c2 == L'A' || c2 == L'E' || c2 == L'N') {
        int m = j + 3;
        for (;;) {
          const wchar_t d = At(m);
          if (!d) break;
          if (d == L'>') {
            k = m + 1;
            break;
          }
          // Quoted literals are skipped whole; in <!ENTITY e "a>b"> the first '>' must not end the
          // entity declaration. An unclosed quote leaves k at -1, which makes the whole
          // declaration unterminated.
          if (d == L'"' || d == L'\'') {
            int q = m + 1;
            while (At(q) && At(q) != d) ++q;
            if (!At(q)) break;
            m = q + 1;
            continue;
          }
          ++m;
        }
      } else if (c2 == L'-') {
        const wchar_t c3 = At(j + 3);
        if (!c3) return -Unterminated(start, L"document_type") - 1;
        if (c3 == L'-') {
          k = Find(j + 4, L"-->");
          if (k >= 0) k += 3;
        } else {
          error = L"comment_tag_syntax";
        }
      } else {
        error = L"doctype_tag_syntax";
      }
    } else if (c1 == L'?') {
      k = Find(j + 2, L"?>");
      if (k >= 0) k += 2;
    } else if (c1 == L'/') {
      k = Find(j + 2, L">");
      if (k >= 0) k += 1;
    } else if (IsBadTagStart(c1)) {
      error = L"first_tag_syntax";
    } else {
      int m = j + 1;
      while (At(m) && !IsTagNameEnd(At(m))) ++m;
      bool bEmpty = false;
      // An element-like tag is skipped with the same quote rules as in the document body; whether
      // it is empty does not matter here.
      k = SkipStartTag(m, bEmpty);
    }
    if (error) {
      AddReportEntry(m_pReport, error, {.szNumName = L"offset", .nNumber = start});
      // After a reported problem the scan resumes behind the next '>', and the outer declaration
      // can still succeed.
      k = Find(j + 1, L">");
      if (k >= 0) k += 1;
    }
    if (k < 0) return -Unterminated(start, L"document_type") - 1;
    j = k;
  }
}

void CXmlTokenizer::Next(XmlToken& t) {
  t = XmlToken{};
  const int i = m_nPos;
  t.nStart = i;
  const wchar_t c = At(i);
  // The position does not move at the end, so further calls keep returning kTokenEnd.
  if (!c) {
    t.nKind = kTokenEnd;
    return;
  }
  int end = i;
  int kind = kTokenError;
  if (c != L'<') {
    // White space counts as its own kind only when nothing but markup or the end follows. In "
    // x<b>" the two spaces and the x form one text token of length 3.
    int j = i;
    while (IsWhite(At(j))) ++j;
    if (j > i && (At(j) == L'<' || !At(j))) {
      kind = 4;  // whitespace only
    } else {
      while (At(j) && At(j) != L'<') ++j;
      kind = 2;
    }
    end = j;
  } else {
    const wchar_t c1 = At(i + 1);
    if (!c1) {
      end = Unterminated(i, L"tag");
    } else if (c1 == L'/') {
      int j = i + 2;
      t.nNameStart = j;
      while (At(j) && !IsTagNameEnd(At(j))) ++j;
      t.nNameEnd = j;
      // The name may stop earlier than the tag does: </a b> is named "a" but the token runs to the
      // '>'.
      const int k = Find(i + 2, L">");
      if (k < 0) {
        end = Unterminated(i, L"end_tag");
      } else {
        end = k + 1;
        kind = kTokenEndTag;
      }
    } else if (c1 == L'?') {
      int j = i + 2;
      t.nNameStart = j;
      while (At(j) && !IsTagNameEnd(At(j)) && At(j) != L'?') ++j;
      t.nNameEnd = j;
      const int k = Find(i + 2, L"?>");
      if (k < 0) {
        end = Unterminated(i, L"processing_instruction");
      } else {
        end = k + 2;
        kind = 16;
      }
    } else if (c1 == L'!') {
      const wchar_t c2 = At(i + 2);
      const wchar_t c3 = c2 ? At(i + 3) : L'\0';
      // Text that ends before the kind of tag can be told is unterminated, not a syntax error.
      if (!c2 || ((c2 == L'-' || c2 == L'[') && !c3)) {
        end = Unterminated(i, L"tag");
      } else if (c2 == L'-') {
        if (c3 != L'-') {
          end = SyntaxError(i, L"comment_tag_syntax");
        } else {
          // The search starts after the opening dashes, so these cannot also serve as the closing
          // ones: "<!-->" does not end a comment.
          const int k = Find(i + 4, L"-->");
          if (k < 0) {
            end = Unterminated(i, L"comment");
          } else {
            end = k + 3;
            kind = 32;
          }
        }
      } else if (c2 == L'[') {
        if (c3 != L'C') {
          end = SyntaxError(i, L"cdata_section_syntax");
        } else {
          const int k = Find(i + 4, L"]]>");
          if (k < 0) {
            end = Unterminated(i, L"cdata_section");
          } else {
            end = k + 3;
            kind = 8;
          }
        }
      } else if (c2 == L'D') {
        const int r = ScanDoctype(i);
        // A negative result is the encoded end of an unterminated declaration, and kind stays
        // kTokenError.
        if (r >= 0) {
          end = r;
          kind = 64;
        } else {
          end = -r - 1;
        }
      } else {
        end = SyntaxError(i, L"exclamation_tag_syntax");
      }
    } else if (IsBadTagStart(c1)) {
      end = SyntaxError(i, L"first_tag_syntax");
    } else {
      int j = i + 1;
      t.nNameStart = j;
      while (At(j) && !IsTagNameEnd(At(j))) ++j;
      t.nNameEnd = j;
      bool bEmpty = false;
      const int k = SkipStartTag(j, bEmpty);
      if (k < 0) {
        end = Unterminated(i, L"start_tag");
      } else {
        end = k;
        kind = 1;
        t.bEmptyElement = bEmpty;
      }
    }
  }
  // Errors set a length and advance too, so a caller can carry on after kTokenError and the tokens
  // cover the text without gaps.
  t.nKind = kind;
  t.nLength = end - i;
  m_nPos = end;
}

// ---- Attribute scan ----

void ScanAttributes(const wchar_t* p, int from, int end, std::wstring_view name, bool bIgnoreCase,
                    XmlAttrScan& s) {
  s = XmlAttrScan{};
  auto at = [&](int i) { return i < end ? p[i] : L'\0'; };
  int i = from;
  // The scan is a small state machine: bFirst skips the tag name, bExpectValue is set after '=',
  // and bPending after the wanted name. In <a id="7"> the name is units 3 to 5, the value token 6
  // to 9 and the value 7 to 8. The first attribute of that name wins.
  bool bFirst = true;
  bool bExpectValue = false;
  bool bPending = false;
  for (;;) {
    while (IsWhite(at(i))) ++i;
    const wchar_t c = at(i);
    // '/' and '?' end the scan only where a name could start; after '=' they begin an unquoted
    // value, such as a path.
    if (!c || c == L'>' || (!bExpectValue && (c == L'?' || c == L'/'))) {
      s.nScanEnd = i;
      break;
    }
    const int ts = i;
    int te, vs, ve;
    bool bQuoted = false;
    if (c == L'"' || c == L'\'') {
      bQuoted = true;
      int k = i + 1;
      while (at(k) && at(k) != c) ++k;
      vs = i + 1;
      ve = k;
      // A quote that is never closed takes everything up to end, and then there is no closing
      // quote to include.
      te = at(k) ? k + 1 : k;
    } else {
      int k = i;
      if (bExpectValue) {
        while (at(k) && !IsWhite(at(k)) && at(k) != L'>') ++k;
      } else {
        while (at(k) && !IsAttrNameEnd(at(k))) ++k;
        // A '=' yields no name characters, so it is taken as a token of one unit. This also keeps
        // the loop moving.
        if (k == i) k = i + 1;
      }
      vs = ts;
      ve = te = k;
    }
    i = te;
    if (!bQuoted && !bExpectValue && c == L'=' && te - ts == 1) {
      bExpectValue = true;
      continue;
    }
    // A value after another attribute is consumed and dropped. In <a x=id id=5> the first id is
    // therefore not mistaken for the name.
    if (bExpectValue) {
      bExpectValue = false;
      if (bPending) {
        s.bFound = true;
        s.bHasValue = true;
        s.nValueStart = vs;
        s.nValueEnd = ve;
        s.nValueTokStart = ts;
        s.nValueTokEnd = te;
        s.nScanEnd = te;
        return;
      }
      continue;
    }
    if (bPending) break;  // the attribute has no value
    if (bFirst) {
      bFirst = false;
      continue;
    }
    const std::wstring_view token(p + ts, static_cast<std::size_t>(te - ts));
    // A quoted token is not accepted as a name, even when its contents match.
    if (!bQuoted && (bIgnoreCase ? EqualsIgnoreCase(token, name) : token == name)) {
      bPending = true;
      s.nNameStart = ts;
      s.nNameEnd = te;
    }
  }
  if (bPending) {
    s.bFound = true;
    s.bHasValue = false;
  }
}

// ---- Decoding ----

std::wstring DecodeText(const wchar_t* p, int n) {
  std::wstring out;
  // Each decoded reference shrinks to one unit, so the result cannot be longer than the input.
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const wchar_t c = p[i];
    if (c != L'&') {
      out += c;
      continue;
    }
    int j = i + 1;
    while (j < n && j <= i + 10 && p[j] != L';' && static_cast<std::uint32_t>(p[j]) < 0x80) ++j;
    const int nameLength = j - i - 1;
    if (j >= n || p[j] != L';' || nameLength < 1 || nameLength > 9) {
      // A '&' that starts no valid reference is kept, and the units after it are then read as
      // ordinary text.
      out += c;
      continue;
    }
    const wchar_t* name = p + i + 1;
    unsigned code = 0;
    bool bOk = false;
    if (name[0] == L'#') {
      int k = 1;
      const bool bHex = nameLength > 1 && (name[1] == L'x' || name[1] == L'X');
      if (bHex) k = 2;
      // At least one digit is required, so "&#;" and "&#x;" stay as written.
      bOk = k < nameLength;
      // At most eight digits fit in the name, so the sum cannot overflow. For "&#x41;" it is 4 *
      // 16 + 1 = 65, the letter A.
      std::uint64_t value = 0;
      for (; k < nameLength && bOk; ++k) {
        const wchar_t d = name[k];
        int digit = -1;
        if (d >= L'0' && d <= L'9') digit = d - L'0';
        else if (bHex && d >= L'a' && d <= L'f') digit = d - L'a' + 10;
        else if (bHex && d >= L'A' && d <= L'F') digit = d - L'A' + 10;
        if (digit < 0) bOk = false;
        else value = value * (bHex ? 16 : 10) + static_cast<unsigned>(digit);
      }
      // 0 and values beyond the Unicode range stay as written.
      if (bOk && (value == 0 || value > 0x10FFFF)) bOk = false;
      code = static_cast<unsigned>(value);
    } else {
      bOk = LookUpEntity(name, nameLength, code);
    }
    if (!bOk) {
      out += c;
      continue;
    }
    out += static_cast<wchar_t>(code);
    // Continuing behind the ';' means decoded output is not decoded again: "&amp;lt;" becomes
    // "&lt;", not "<".
    i = j;
  }
  return out;
}

}  // namespace xmlimpl
