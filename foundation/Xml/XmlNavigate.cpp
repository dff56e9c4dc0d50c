// Cursor, paths and the reading operations.
#include <algorithm>
#include <climits>

#include "foundation/Xml/XmlDocument.h"
#include "foundation/Xml/XmlInternal.h"
#include "foundation/Xml/XmlPath.h"

using namespace xmlimpl;

// ---- Paths ----

CXmlDocument::Path::Path(const wchar_t* p) {
  // A null path becomes a single "*" step with bNull set. SearchElement then returns its first
  // candidate without testing it, so null means "the next element".
  if (!p) {
    bValid = bNull = true;
    Step any;
    any.strName = L"*";
    any.bAny = true;
    steps.push_back(any);
    return;
  }
  // '@' does not end a name, so "a@id" is one step name. An attribute part is recognised only at
  // the start of a step, as in "a/@id".
  auto isNameEnd = [](wchar_t c) {
    return c == 0 || c == L' ' || c == L'/' || c == L'=' || c == L'[' || c == L']';
  };
  std::size_t i = 0;
  auto readName = [&]() {
    const std::size_t s = i;
    while (!isNameEnd(p[i])) ++i;
    return std::wstring(p + s, i - s);
  };
  if (p[0] == L'/') {
    if (p[1] == L'/') {
      nPrefix = kDescendant;
      i = 2;
    } else {
      nPrefix = kAbsolute;
      i = 1;
    }
  }
  // bValid is set only after the whole string has parsed. Each early return leaves it false, so
  // "", "/", "a/" and "a[1" are all rejected.
  for (;;) {
    if (p[i] == L'@') {
      // An attribute needs an element step before it and must be the last part of the path.
      if (steps.empty()) return;
      ++i;
      strAttribute = readName();
      if (strAttribute.empty() || p[i] != 0) return;
      bAttribute = true;
      break;
    }
    Step st;
    st.strName = readName();
    if (st.strName.empty()) return;
    st.bAny = st.strName == L"*";
    if (p[i] == L'[') {
      ++i;
      const wchar_t c = p[i];
      // An index cannot start with 0: "[0]" falls through to the last branch and asks for a child
      // element named "0".
      if (c >= L'1' && c <= L'9') {
        long long n = 0;
        while (p[i] >= L'0' && p[i] <= L'9') {
          // Clamping after each digit keeps a long run of digits from overflowing; the product of
          // INT_MAX and 10 still fits in long long.
          n = std::min<long long>(n * 10 + (p[i] - L'0'), INT_MAX);
          ++i;
        }
        st.nPredicate = kIndex;
        st.nIndex = n;
      } else if (c == L'@') {
        ++i;
        st.strPredName = readName();
        if (st.strPredName.empty()) return;
        if (p[i] == L'=') {
          ++i;
          const wchar_t q = p[i];
          // A quoted value may contain ']', as in [@a='x]y']. An unquoted one runs to the first
          // ']' and may be empty.
          if (q == L'\'' || q == L'"') {
            const std::size_t s = ++i;
            while (p[i] && p[i] != q) ++i;
            if (!p[i]) return;
            st.strPredValue.assign(p + s, i - s);
            ++i;
          } else {
            const std::size_t s = i;
            while (p[i] && p[i] != L']') ++i;
            st.strPredValue.assign(p + s, i - s);
          }
          st.nPredicate = kAttributeEquals;
        } else {
          st.nPredicate = kHasAttribute;
        }
      } else {
        st.strPredName = readName();
        if (st.strPredName.empty()) return;
        st.nPredicate = kHasChild;
      }
      // Whatever the predicate left unread must be exactly the closing bracket, so "[1a]" is
      // invalid.
      if (p[i] != L']') return;
      ++i;
    }
    steps.push_back(std::move(st));
    if (p[i] == 0) break;
    if (p[i] != L'/') return;
    ++i;
  }
  // The descendant form takes one step and no attribute: "//a" is valid, "//a/b" and "//a/@id" are
  // not.
  if (nPrefix == kDescendant && (steps.size() != 1 || bAttribute)) return;
  bValid = true;
}

// ---- Helpers ----

void CXmlDocument::NameRange(int pos, int& start, int& length) const {
  // The name is read from the document text on demand, as an offset and length within the start
  // tag. The result is an empty range if no name character follows the '<'.
  const int tagEnd = R(pos).nStart + StartTagLen(pos);
  const wchar_t* p = m_strText.c_str();
  int i = R(pos).nStart + 1;
  while (i < tagEnd && IsWhite(p[i])) ++i;
  int j = i;
  while (j < tagEnd && !IsNameTerminator(p[j])) ++j;
  start = i;
  length = j - i;
}

bool CXmlDocument::NameEquals(int pos, const std::wstring& name) const {
  int start, length;
  NameRange(pos, start, length);
  return static_cast<std::size_t>(length) == name.size() &&
         m_strText.compare(static_cast<std::size_t>(start), name.size(), name) == 0;
}

// Where the attribute scan of an element's start tag stops: its '>', or the '/' of "/>" for an
// empty-element tag (an unquoted value ending in a quote does not take that '/').
int CXmlDocument::AttributeScanEnd(int pos) const {
  const bool bEmpty = EndTagLen(pos) == 0 && !(R(pos).nFlags & XML_REC_UNENDED);
  // For <a b="1"/> at offset 0 the start tag is 10 units long, so the result is 8, the '/'. For <a
  // b="1"> it is 9 - 1 = 8, the '>'.
  return R(pos).nStart + StartTagLen(pos) - (bEmpty ? 2 : 1);
}

int CXmlDocument::NextInDocument(int pos) const {
  // Document order: first child, then next sibling, then the next sibling of the nearest ancestor
  // that has one. Position 0 stops the climb and also means "no element".
  if (R(pos).nFirstChild) return R(pos).nFirstChild;
  for (int x = pos; x; x = R(x).nParent)
    if (R(x).nNext) return R(x).nNext;
  return 0;
}

int CXmlDocument::LastChildBefore(int parent, int offset) const {
  const int first = R(parent).nFirstChild;
  if (!first) return 0;
  // The first child's nPrev refers to the last child, so the walk starts there and goes backwards.
  // It must stop at the first child, because the nPrev chain is a ring and has no 0 in it.
  for (int c = R(first).nPrev;; c = R(c).nPrev) {
    if (R(c).nStart < offset) return c;
    if (c == first) return 0;
  }
}

namespace {

// Decoded value of an attribute in text[from, end); false when absent.
bool AttributeIn(const std::wstring& text, int from, int end, std::wstring_view name,
                 std::wstring& value) {
  XmlAttrScan scan;
  ScanAttributes(text.c_str(), from, end, name, false, scan);
  if (!scan.bFound) return false;
  // An attribute written without a value yields its own name, so <a checked> gives "checked". When
  // the attribute is absent, value is left untouched.
  if (scan.bHasValue) value = DecodeText(text.c_str() + scan.nValueStart, scan.nValueEnd - scan.nValueStart);
  else value.assign(text, static_cast<std::size_t>(scan.nNameStart),
                    static_cast<std::size_t>(scan.nNameEnd - scan.nNameStart));
  return true;
}

}  // namespace

bool CXmlDocument::StepAccepts(int pos, const Path& path, std::size_t k, int& accepted) const {
  const Path::Step& st = path.steps[k];
  // accepted carries more than the return value: the position to continue from on success, 0 when
  // this candidate fails, and -1 when trying later siblings is pointless.
  accepted = 0;
  if (!st.bAny && !NameEquals(pos, st.strName)) return false;
  switch (st.nPredicate) {
    case Path::kNone:
      break;
    case Path::kIndex: {
      // The candidate itself is match number 1, and counting goes forward through its siblings.
      // For "b[3]" the accepted element is two matching siblings further on, not the candidate.
      // Counting therefore begins where the search began, not always at the parent's first child.
      long long count = 1;
      int s = pos;
      while (count < st.nIndex) {
        s = R(s).nNext;
        if (!s) {
          accepted = -1;  // the siblings ran out: the whole search fails
          return false;
        }
        if (st.bAny || NameEquals(s, st.strName)) ++count;
      }
      pos = s;
      break;
    }
    case Path::kHasAttribute:
    case Path::kAttributeEquals: {
      std::wstring value;
      if (!AttributeIn(m_strText, R(pos).nStart + 1, AttributeScanEnd(pos), st.strPredName, value))
        return false;
      if (st.nPredicate == Path::kAttributeEquals && value != st.strPredValue) return false;
      break;
    }
    case Path::kHasChild: {
      // Only direct children are examined, and one with the right name is enough.
      int c = R(pos).nFirstChild;
      while (c && !NameEquals(c, st.strPredName)) c = R(c).nNext;
      if (!c) return false;
      break;
    }
  }
  accepted = pos;
  return true;
}

// The element search: from the level of `parent` after `start`, following the path's steps.
int CXmlDocument::SearchElement(const Path& path, std::size_t firstStep, int parent, int start) const {
  const bool bDescendant = path.nPrefix == Path::kDescendant && firstStep == 0;
  int cand;
  // An absolute path restarts at the top level and ignores both parent and start, so repeating it
  // finds the same element. The other forms continue after start, which lets repeated calls step
  // through the matches.
  if (firstStep == 0 && path.nPrefix == Path::kAbsolute) cand = R(0).nFirstChild;
  else if (bDescendant) cand = NextInDocument(start ? start : parent);
  else cand = start ? R(start).nNext : R(parent).nFirstChild;
  if (path.bNull) return cand;
  // Each step commits to its first accepted element and does not back up. With "a/b", if the first
  // matching a has no b child, the search fails even when a later a has one.
  for (std::size_t k = firstStep; k < path.steps.size(); ++k) {
    int found = 0;
    while (cand) {
      int accepted = 0;
      if (StepAccepts(cand, path, k, accepted)) {
        found = accepted;
        break;
      }
      if (accepted < 0) return 0;
      cand = bDescendant ? NextInDocument(cand) : R(cand).nNext;
    }
    if (!found) return 0;
    cand = found;
    // The next step is matched among the children of the element just found. Without children cand
    // is 0 and that step fails.
    if (k + 1 < path.steps.size()) cand = R(cand).nFirstChild;
  }
  return cand;
}

void CXmlDocument::ClearNode() {
  // A zero length means the cursor is on an element rather than on a text, comment or similar
  // node; GetAttribute and GetNodeText test this.
  m_nNodeOffset = 0;
  m_nNodeLength = 0;
  m_nNodeType = m_nCurrentPos ? XML_NODE_ELEMENT : 0;
}

void CXmlDocument::SetCursor(int parentPos, int currentPos, int childPos) {
  m_nParentPos = parentPos;
  m_nCurrentPos = currentPos;
  m_nChildPos = childPos;
  ClearNode();
}

// ---- Navigation ----

bool CXmlDocument::FindElement(const wchar_t* path) {
  const Path pp(path);
  if (!pp.bValid) return false;
  const int found = SearchElement(pp, 0, m_nParentPos, m_nCurrentPos);
  if (!found) return false;
  // The parent is taken from the record because a path with several steps, or "//", can land on
  // another level. On failure the cursor has not moved.
  SetCursor(R(found).nParent, found, 0);
  return true;
}

bool CXmlDocument::FindChildElement(const wchar_t* path) {
  const Path pp(path);
  if (!pp.bValid) return false;
  // With no current element the next one is made current first. That move stays even if the child
  // search then fails.
  if (!m_nCurrentPos && !FindElement(nullptr)) return false;
  const int found = SearchElement(pp, 0, m_nCurrentPos, m_nChildPos);
  if (!found) return false;
  // With a path such as "a/b" the current element becomes a, the real parent of the match, not the
  // element that was current before.
  const int current = R(found).nParent;
  SetCursor(current ? R(current).nParent : 0, current, found);
  return true;
}

bool CXmlDocument::IntoElement() {
  if (!m_nCurrentPos || m_nNodeType != XML_NODE_ELEMENT) return false;
  // The child position becomes the current one. If it is 0, the cursor stands before the first
  // child, and the next relative find starts there. LeaveElement is the reverse step.
  SetCursor(m_nCurrentPos, m_nChildPos, 0);
  return true;
}

bool CXmlDocument::LeaveElement() {
  if (!m_nParentPos) return false;
  SetCursor(R(m_nParentPos).nParent, m_nParentPos, m_nCurrentPos);
  return true;
}

bool CXmlDocument::SetPosition(int parentPos, int currentPos, int childPos) {
  // Positions that name no element in use, or that do not hang together, are not taken over.
  if (!IsElementPos(parentPos)) parentPos = 0;
  if (!IsElementPos(currentPos)) currentPos = 0;
  if (!IsElementPos(childPos)) childPos = 0;
  // The current element decides the parent, so a parent passed in counts only when there is no
  // current element.
  if (currentPos) parentPos = R(currentPos).nParent;
  if (childPos && (!currentPos || R(childPos).nParent != currentPos)) childPos = 0;
  SetCursor(parentPos, currentPos, childPos);
  return currentPos != 0;
}

// ---- Reading ----

std::wstring CXmlDocument::GetAttribute(int pos, const wchar_t* name) const {
  std::wstring value;
  if (!name) return value;
  if (pos == m_nCurrentPos && m_nNodeLength && m_nNodeType == XML_NODE_PI) {
    // The range leaves out "<?" and "?>". For <?xml version="1.0"?>, 21 units long, it is units 2
    // to 19, and the scan skips the target "xml" as its first token.
    AttributeIn(m_strText, m_nNodeOffset + 2, m_nNodeOffset + m_nNodeLength - 2, name, value);
  } else if (m_nNodeType == XML_NODE_ELEMENT && IsElementPos(pos)) {
    AttributeIn(m_strText, R(pos).nStart + 1, AttributeScanEnd(pos), name, value);
  }
  return value;
}

std::wstring CXmlDocument::GetNodeText(int pos) const {
  const wchar_t* p = m_strText.c_str();
  if (pos == m_nCurrentPos && m_nNodeLength) {
    const int s = m_nNodeOffset;
    const int n = m_nNodeLength;
    // The tokeniser accepts any section starting "<![C", so a node can be shorter than its nominal
    // delimiters. Such a node gives an empty string instead of a negative length.
    auto inner = [&](int head, int tail) {
      return n >= head + tail ? std::wstring(p + s + head, static_cast<std::size_t>(n - head - tail))
                              : std::wstring();
    };
    switch (m_nNodeType) {
      case XML_NODE_TEXT: return DecodeText(p + s, n);
      case XML_NODE_CDATA: return inner(9, 3);
      case XML_NODE_PI: return inner(2, 2);
      case XML_NODE_COMMENT: return inner(4, 3);
      default: return std::wstring(p + s, static_cast<std::size_t>(n));
    }
  }
  // An element with child elements has no text of its own here, even if text stands between the
  // children.
  if (!IsElementPos(pos) || EndTagLen(pos) == 0 || R(pos).nFirstChild) return {};
  const int cs = R(pos).nStart + StartTagLen(pos);
  const int ce = End(pos) - EndTagLen(pos);
  if (ce <= cs) return {};
  // Without a '<' the content is one run of text and needs no tokenising. Otherwise text is
  // decoded, CDATA is copied literally, and comments and processing instructions add nothing.
  if (std::find(p + cs, p + ce, L'<') == p + ce) return DecodeText(p + cs, ce - cs);
  std::wstring out;
  CXmlTokenizer tokenizer(p, ce, nullptr);
  // The tokeniser works on the whole document but ends at ce, so token offsets index p directly
  // and the end tag is not read.
  tokenizer.m_nPos = cs;
  XmlToken t;
  for (;;) {
    tokenizer.Next(t);
    if (t.nKind == kTokenEnd) break;
    if (t.nKind == XML_NODE_TEXT) {
      out += DecodeText(p + t.nStart, t.nLength);
    } else if (t.nKind == XML_NODE_CDATA && t.nLength > 12) {
      out.append(p + t.nStart + 9, static_cast<std::size_t>(t.nLength - 12));
    }
  }
  return out;
}

std::wstring CXmlDocument::GetElementContent(int pos) const {
  if (!IsElementPos(pos) || EndTagLen(pos) == 0) return {};
  const int cs = R(pos).nStart + StartTagLen(pos);
  const int ce = End(pos) - EndTagLen(pos);
  if (ce <= cs) return {};
  return m_strText.substr(static_cast<std::size_t>(cs), static_cast<std::size_t>(ce - cs));
}

std::wstring CXmlDocument::GetElementMarkup(int pos) const {
  if (!IsElementPos(pos)) return {};
  const int size = static_cast<int>(m_strText.size());
  int end = End(pos);
  int j = end;
  while (j < size && IsWhite(m_strText[static_cast<std::size_t>(j)])) ++j;
  // White space after the element is included only when markup or the end of the text follows.
  // After <a/> in "<a/> x" the space belongs to the text and is left out.
  if (j == size || m_strText[static_cast<std::size_t>(j)] == L'<') end = j;
  return m_strText.substr(static_cast<std::size_t>(R(pos).nStart),
                          static_cast<std::size_t>(end - R(pos).nStart));
}

std::wstring CXmlDocument::GetValue(const wchar_t* path, const wchar_t* defaultText) {
  const Path pp(path);
  // A successful lookup moves the cursor. The default covers only an invalid path or a missing
  // element; a missing attribute on a found element gives an empty string.
  if (!FindElement(path)) return defaultText ? defaultText : L"";
  if (pp.bAttribute) return GetAttribute(m_nCurrentPos, pp.strAttribute.c_str());
  return GetNodeText(m_nCurrentPos);
}
