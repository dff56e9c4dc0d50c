// Editing in place: every change splices the text and brings the index up to date itself.
#include <string>

#include "foundation/Xml/XmlDocument.h"
#include "foundation/Xml/XmlInternal.h"
#include "foundation/Xml/XmlPath.h"

using namespace xmlimpl;

namespace {

// Edits the document by splicing m_strText through ReplaceText and mending the element records
// around the change, instead of parsing the whole text again. ReplaceText has AdjustIndex move or
// resize the records already linked; its callers then set what follows from the kind of edit: tag
// lengths, flags, links of new records and the cursor. New nodes get their offset from
// InsertAtCursor before their records are linked. Foreign XML is parsed under a temporary
// container record first, and its children are then moved into the tree.
const wchar_t kCrLf[] = L"\r\n";

// Markup of a non-element node; false when the text cannot be held by that node type.
bool NodeMarkup(int nodeType, const std::wstring& text, std::wstring& markup, bool& bLineBreak) {
  bLineBreak = false;
  switch (nodeType) {
    case XML_NODE_TEXT:
    case XML_NODE_WHITESPACE:
      // Character data is the one kind escaped here; XML takes CDATA, PI and comment text
      // literally, so escaping would alter it.
      markup = CXmlDocument::EscapeText(text.c_str(), false);
      return true;
    case XML_NODE_CDATA:
      // This sequence would end the section early, and XML offers no escape for it inside CDATA.
      if (text.find(L"]]>") != std::wstring::npos) return false;
      markup = L"<![CDATA[" + text + L"]]>";
      return true;
    case XML_NODE_PI:
      markup = L"<?" + text + L"?>";
      bLineBreak = true;
      return true;
    case XML_NODE_COMMENT:
      markup = L"<!--" + text + L"-->";
      bLineBreak = true;
      return true;
    case XML_NODE_DOCTYPE:
      // Nothing is put round the text, so the caller passes the complete declaration, delimiters
      // included.
      markup = text;
      bLineBreak = true;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Escapes in a single pass, so the ampersands it writes are not escaped again, while an entity
// already in the input is: "&amp;" becomes "&amp;amp;". Quotes are replaced only for attribute
// values. Null gives an empty string.
std::wstring CXmlDocument::EscapeText(const wchar_t* text, bool bAttribute) {
  std::wstring out;
  if (!text) return out;
  for (const wchar_t* p = text; *p; ++p) {
    switch (*p) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"':
        if (bAttribute) out += L"&quot;";
        else out += *p;
        break;
      case L'\'':
        if (bAttribute) out += L"&apos;";
        else out += *p;
        break;
      default: out += *p; break;
    }
  }
  return out;
}

// ---- Index upkeep ----

void CXmlDocument::ShiftSubtree(int pos, int delta) {
  // Walks the subtree in document order through the links rather than by recursion, so deep
  // nesting costs no stack. The record at pos moves too, its siblings do not.
  int cur = pos;
  for (;;) {
    R(cur).nStart += delta;
    if (R(cur).nFirstChild) {
      cur = R(cur).nFirstChild;
      continue;
    }
    while (cur != pos && !R(cur).nNext) cur = R(cur).nParent;
    // Climbing stops at pos; going on to its nNext would shift records outside the subtree.
    if (cur == pos) break;
    cur = R(cur).nNext;
  }
}

// After a change of delta units at offset: elements starting at or after it move, elements
// enclosing it change length. Children are in text order, so each level is walked from its last
// child back to the first one that starts before the offset.
void CXmlDocument::AdjustIndex(int offset, int delta) {
  // With "<a><b/></a><c/>" and 5 units inserted at offset 3, c moves from 11 to 16, a grows from
  // 11 to 16, and the walk goes down into a, where b moves from 3 to 8.
  if (delta != 0) {
    int parent = 0;
    for (;;) {
      const int first = R(parent).nFirstChild;
      if (!first) break;
      int enclosing = 0;
      // The nPrev of a first child refers to the last child, which gives the starting point for
      // the backward walk.
      for (int c = R(first).nPrev;;) {
        if (R(c).nStart >= offset) {
          ShiftSubtree(c, delta);
          if (c == first) break;
          c = R(c).nPrev;
          continue;
        }
        // The comparison is strict: a change exactly at the end of an element lies outside it and
        // does not lengthen it. Callers that append there, as for an unended element, set the
        // length themselves.
        if (offset < R(c).nStart + R(c).nLength) {
          R(c).nLength += delta;
          enclosing = c;
        }
        break;
      }
      if (!enclosing) break;
      parent = enclosing;
    }
  }
  // Record 0 stands for the whole text, so its length is taken from the string even when delta is
  // 0.
  R(0).nLength = static_cast<int>(m_strText.size());
}

// Offsets refer to the text before the change. Records of elements inside the removed range must
// be unlinked beforehand, or AdjustIndex would shift them as if they had survived. Start and end
// tag lengths are left to the caller.
void CXmlDocument::ReplaceText(int offset, int removeCount, const std::wstring& insert) {
  const std::size_t newLength = m_strText.size() - static_cast<std::size_t>(removeCount) + insert.size();
  // Reserves half as much again plus 128, so a run of small insertions does not reallocate each
  // time: a new length of 1000 reserves 1628.
  if (newLength > m_strText.capacity()) m_strText.reserve(newLength + newLength / 2 + 128);
  m_strText.replace(static_cast<std::size_t>(offset), static_cast<std::size_t>(removeCount), insert);
  const int delta = static_cast<int>(insert.size()) - removeCount;
  AdjustIndex(offset, delta);
  // A current non-element node after the change moves with the text.
  if (m_nNodeLength && m_nNodeOffset >= offset + removeCount) m_nNodeOffset += delta;
}

// ---- Insertion at the cursor ----

bool CXmlDocument::InsertAtCursor(const std::wstring& markup, int flags, bool bLineBreaks,
                                  int& parentOut, int& afterOut, int& markupOffset) {
  // Chooses the place in three steps: the parent and preceding sibling, the offset in the text,
  // then the line breaks and any end tag the parent needs. A false return comes before the text is
  // touched, so callers have nothing to undo there.
  const bool bAsChild = (flags & XML_ADD_AS_CHILD) != 0;
  int parent = m_nParentPos;
  int after = m_nCurrentPos;
  if (bAsChild) {
    if (!m_nCurrentPos) return false;
    parent = m_nCurrentPos;
    after = m_nChildPos;
  }
  const bool bMove = (flags & XML_ADD_NO_LINEBREAK) == 0;
  const bool bBreaks = bLineBreaks && bMove;
  const int size = static_cast<int>(m_strText.size());

  int offset = 0;
  int expand = 0;  // 1: <p/> is opened, 2: an unended <p> gets its end tag
  // A current non-element node has no record, so the new markup goes right behind its text, and
  // the preceding sibling is looked up from its offset.
  if (!bAsChild && m_nNodeLength) {
    offset = m_nNodeOffset + m_nNodeLength;
    after = LastChildBefore(parent, m_nNodeOffset);
  } else if (after) {
    offset = End(after);
  } else if (!parent) {
    offset = size;
  } else if (EndTagLen(parent) == 0) {
    // A parent without an end tag has no content range to insert into, so it must be given one.
    expand = (R(parent).nFlags & XML_REC_UNENDED) ? 2 : 1;
  } else {
    offset = End(parent) - EndTagLen(parent);
  }

  std::wstring text;
  int removeCount = 0;
  int at = 0;
  std::wstring endTag;
  if (expand) {
    int nameStart, nameLength;
    NameRange(parent, nameStart, nameLength);
    endTag = L"</" + m_strText.substr(static_cast<std::size_t>(nameStart), static_cast<std::size_t>(nameLength)) + L">";
  }
  if (expand == 1) {
    // "<p/>" loses its last two characters and gains ">", the markup and "</p>". With line breaks,
    // a parent at 0 gives offset 2 and the prefix ">\r\n", so the child starts at 5.
    offset = End(parent) - 2;  // the '/' of "/>"
    if (m_strText[static_cast<std::size_t>(offset)] != L'/') return false;
    removeCount = 2;
    text = L">";
    if (bBreaks) text += kCrLf;
  } else if (expand == 2) {
    offset = End(parent);
    if (bBreaks) text = kCrLf;
  } else {
    if (bMove) {
      int j = offset;
      while (j < size && IsWhite(m_strText[static_cast<std::size_t>(j)])) ++j;
      // Existing white space is skipped only if markup or the end of the text follows, so the new
      // node starts on the next line. White space leading into character data stays where it is.
      if (j > offset && (j == size || m_strText[static_cast<std::size_t>(j)] == L'<')) offset = j;
    }
    const bool bNoContent =
        parent && R(parent).nLength == StartTagLen(parent) + EndTagLen(parent);
    // A parent such as "<p></p>" has no break after its start tag yet; one is added so that the
    // child gets its own line.
    if (bBreaks && bNoContent) text = kCrLf;
  }
  at = offset + static_cast<int>(text.size());
  text += markup;
  if (bBreaks) text += kCrLf;
  text += endTag;

  // Read before the splice, because the lengths set below are derived from the old start tag.
  const int startTagLength = parent ? StartTagLen(parent) : 0;
  ReplaceText(offset, removeCount, text);
  // The '/' lies inside the parent, so AdjustIndex has already corrected its nLength; the start
  // tag is one shorter, as "/>" became ">".
  if (expand == 1) {
    SetStartTagLen(parent, startTagLength - 1);
    SetEndTagLen(parent, static_cast<int>(endTag.size()));
  } else if (expand == 2) {
    // The insertion began at the parent's end, which AdjustIndex counts as outside, so the length
    // is built anew from the start tag and the whole inserted text.
    R(parent).nLength = startTagLength + static_cast<int>(text.size());
    SetEndTagLen(parent, static_cast<int>(endTag.size()));
    R(parent).nFlags &= ~XML_REC_UNENDED;
  }
  parentOut = parent;
  afterOut = after;
  markupOffset = at;
  return true;
}

// The record is taken only after the insertion succeeded, so a refusal leaves none behind. For
// "<ab>x</ab>" nameLength is 2, giving a start tag of 4 and an end tag of 5; an empty element is
// all start tag, with an end tag length of 0.
bool CXmlDocument::AddElementMarkup(const std::wstring& markup, int nameLength, bool bEmpty,
                                    int flags, bool bLineBreaks) {
  int parent, after, at;
  if (!InsertAtCursor(markup, flags, bLineBreaks, parent, after, at)) return false;
  const int pos = TakeRecord();
  R(pos).nStart = at;
  R(pos).nLength = static_cast<int>(markup.size());
  SetStartTagLen(pos, bEmpty ? static_cast<int>(markup.size()) : nameLength + 2);
  SetEndTagLen(pos, bEmpty ? 0 : nameLength + 3);
  LinkAfter(parent, after, pos);
  // Adding as a child keeps the current element and makes the new one its current child; otherwise
  // the new element itself becomes current.
  if (flags & XML_ADD_AS_CHILD) SetCursor(m_nParentPos, m_nCurrentPos, pos);
  else SetCursor(parent, pos, 0);
  return true;
}

// The value is escaped but the name goes in as given. A null or empty value produces the short
// form "<name/>".
bool CXmlDocument::AddElement(const wchar_t* name, const wchar_t* value, int flags) {
  if (!name || !*name) return false;
  const std::wstring tag(name);
  const bool bEmpty = !value || !*value;
  const std::wstring markup = bEmpty ? L"<" + tag + L"/>"
                                     : L"<" + tag + L">" + EscapeText(value, false) + L"</" + tag + L">";
  return AddElementMarkup(markup, static_cast<int>(tag.size()), bEmpty, flags, true);
}

bool CXmlDocument::AddElementInt(const wchar_t* name, int value, int flags) {
  return AddElement(name, std::to_wstring(value).c_str(), flags);
}

bool CXmlDocument::AddNode(int nodeType, const wchar_t* text, int flags) {
  const std::wstring t = text ? text : L"";
  if (nodeType == XML_NODE_ELEMENT) {
    if (t.empty()) return false;
    return AddElementMarkup(L"<" + t + L"/>", static_cast<int>(t.size()), true, flags, false);
  }
  std::wstring markup;
  bool bLineBreak = false;
  if (!NodeMarkup(nodeType, t, markup, bLineBreak)) return false;
  int parent, after, at;
  if (!InsertAtCursor(markup, flags, bLineBreak, parent, after, at)) return false;
  // The old node is dropped only now, because InsertAtCursor needed its offset and length to find
  // the place.
  ClearNode();
  // The node becomes the current node only at the level of the cursor.
  if (!(flags & XML_ADD_AS_CHILD) && !markup.empty()) {
    m_nNodeType = nodeType;
    m_nNodeOffset = at;
    m_nNodeLength = static_cast<int>(markup.size());
  }
  return true;
}

bool CXmlDocument::AddSubDocument(const wchar_t* xml, int flags) {
  if ((flags & XML_ADD_AS_CHILD) && !m_nCurrentPos) return false;
  m_strReport.clear();
  const std::wstring sub = xml ? xml : L"";
  const int length = static_cast<int>(sub.size());
  // The container holds the parsed records, with offsets relative to sub, until their place in the
  // document is known.
  const int container = TakeRecord();
  R(container).nLength = length;
  const int first = BuildElements(sub.c_str(), length, container);
  const bool bValid = first && !(R(container).nFlags & XML_REC_PARSE_ERROR);
  int topCount = 0;
  for (int c = R(container).nFirstChild; c; c = R(c).nNext) ++topCount;

  std::wstring markup;
  int markupStart = 0;
  int f = flags;
  // Only the span from the first to the last top-level element is inserted, so a declaration or
  // comments around it are left out. Text that did not parse goes in whole and without added
  // breaks.
  if (bValid) {
    const int last = R(first).nPrev;
    markupStart = R(first).nStart;
    markup = sub.substr(static_cast<std::size_t>(markupStart), static_cast<std::size_t>(End(last) - markupStart));
  } else {
    markup = sub;
    f |= XML_ADD_NO_LINEBREAK;
  }
  int parent = 0, after = 0, at = 0;
  if (!InsertAtCursor(markup, f, true, parent, after, at)) {
    FreeSubtree(container);
    return false;
  }
  // Turns offsets in sub into offsets in the document: an element at 21 in sub whose markup lands
  // at 100 gives a delta of 79.
  const int delta = at - markupStart;
  for (int c = R(container).nFirstChild; c;) {
    // Fetched first, since LinkAfter rewrites the links of c.
    const int next = R(c).nNext;
    ShiftSubtree(c, delta);
    R(c).nFlags &= ~XML_REC_FIRST_CHILD;
    LinkAfter(parent, after, c);
    after = c;
    c = next;
  }
  // Emptied before the release, or FreeSubtree would also free the records just moved.
  R(container).nFirstChild = 0;
  FreeSubtree(container);
  if (flags & XML_ADD_AS_CHILD) SetCursor(m_nParentPos, m_nCurrentPos, first);
  else SetCursor(parent, first, 0);
  // False does not mean nothing happened: "<a/><b/>" is inserted and still returns false, because
  // it has two top-level elements.
  return bValid && topCount == 1;
}

// ---- Setting attributes and content ----

bool CXmlDocument::SetAttribute(int pos, const wchar_t* name, const wchar_t* value, int /*flags*/) {
  if (!name || !*name) return false;
  const bool bPI = pos == m_nCurrentPos && m_nNodeLength && m_nNodeType == XML_NODE_PI;
  int from, end;
  if (bPI) {
    // The scan range leaves out the "<?" and "?>" of the instruction.
    from = m_nNodeOffset + 2;
    end = m_nNodeOffset + m_nNodeLength - 2;
  } else {
    if (m_nNodeType != XML_NODE_ELEMENT || !IsElementPos(pos)) return false;
    from = R(pos).nStart + 1;
    end = AttributeScanEnd(pos);
  }
  const std::wstring escaped = EscapeText(value ? value : L"", true);
  XmlAttrScan scan;
  ScanAttributes(m_strText.c_str(), from, end, name, false, scan);
  int offset, removeCount = 0;
  std::wstring text;
  // An existing value is replaced together with its token bounds, and the new one is written in
  // double quotes.
  if (scan.bFound && scan.bHasValue) {
    offset = scan.nValueTokStart;
    removeCount = scan.nValueTokEnd - scan.nValueTokStart;
    text = L"\"" + escaped + L"\"";
  } else if (scan.bFound) {
    // A name without a value, as in HTML's "checked", gets the value appended to it.
    offset = scan.nNameEnd;
    text = L"=\"" + escaped + L"\"";
  } else {
    // The new attribute goes behind the last one, ahead of any trailing white space in the tag.
    offset = scan.nScanEnd;
    while (offset > from && IsWhite(m_strText[static_cast<std::size_t>(offset - 1)])) --offset;
    text = L" " + std::wstring(name) + L"=\"" + escaped + L"\"";
  }
  const int delta = static_cast<int>(text.size()) - removeCount;
  const int startTagLength = bPI ? 0 : StartTagLen(pos);
  ReplaceText(offset, removeCount, text);
  // A node has no record, so its length is tracked here; for an element AdjustIndex has updated
  // nLength and only the start tag length remains.
  if (bPI) m_nNodeLength += delta;
  else SetStartTagLen(pos, startTagLength + delta);
  return true;
}

bool CXmlDocument::SetAttributeInt(int pos, const wchar_t* name, int value, int flags) {
  return SetAttribute(pos, name, std::to_wstring(value).c_str(), flags);
}

// Replaces the whole content of an element without children; <a/> and an unended <a> get an
// end tag. contentStart receives where the new content begins.
bool CXmlDocument::SetElementText(int pos, const std::wstring& replacement, int* contentStart) {
  // The element must have no linked children, as AdjustIndex would otherwise move records whose
  // text is being replaced. For "<a/>" at 0 and the replacement "x" the result is "<a>x</a>", with
  // the start tag going from 4 to 3, an end tag of 4 and the content at 3.
  const int startTagLength = StartTagLen(pos);
  int cs;
  if (EndTagLen(pos) == 0) {
    int nameStart, nameLength;
    NameRange(pos, nameStart, nameLength);
    const std::wstring endTag =
        L"</" + m_strText.substr(static_cast<std::size_t>(nameStart), static_cast<std::size_t>(nameLength)) + L">";
    if (R(pos).nFlags & XML_REC_UNENDED) {
      cs = End(pos);
      const std::wstring text = replacement + endTag;
      ReplaceText(cs, 0, text);
      R(pos).nLength = startTagLength + static_cast<int>(text.size());
      R(pos).nFlags &= ~XML_REC_UNENDED;
    } else {
      const int slash = End(pos) - 2;
      if (m_strText[static_cast<std::size_t>(slash)] != L'/') return false;
      ReplaceText(slash, 2, L">" + replacement + endTag);
      SetStartTagLen(pos, startTagLength - 1);
      cs = slash + 1;
    }
    SetEndTagLen(pos, static_cast<int>(endTag.size()));
  } else {
    cs = R(pos).nStart + startTagLength;
    const int ce = End(pos) - EndTagLen(pos);
    ReplaceText(cs, ce - cs, replacement);
  }
  if (contentStart) *contentStart = cs;
  return true;
}

bool CXmlDocument::SetElementData(int pos, const wchar_t* text, int /*flags*/) {
  const std::wstring t = text ? text : L"";
  if (pos == m_nCurrentPos && m_nNodeLength && m_nNodeType != XML_NODE_ELEMENT) {
    std::wstring markup;
    bool bLineBreak = false;
    if (!NodeMarkup(m_nNodeType, t, markup, bLineBreak)) return false;
    ReplaceText(m_nNodeOffset, m_nNodeLength, markup);
    m_nNodeLength = static_cast<int>(markup.size());
    // An empty text node leaves no markup behind, so there is no longer a node to be current.
    if (!m_nNodeLength) ClearNode();
    return true;
  }
  // Elements with children are refused, as plain text would overwrite their markup.
  if (!IsElementPos(pos) || R(pos).nFirstChild) return false;
  return SetElementText(pos, EscapeText(t.c_str(), false), nullptr);
}

bool CXmlDocument::SetElementContent(const wchar_t* xml) {
  const int pos = m_nCurrentPos;
  if (!IsElementPos(pos) || m_nNodeLength) return false;
  m_strReport.clear();
  // The old children go before the text changes, so that AdjustIndex does not meet them.
  for (int c = R(pos).nFirstChild; c;) {
    const int next = R(c).nNext;
    FreeSubtree(c);
    c = next;
  }
  R(pos).nFirstChild = 0;
  const std::wstring sub = xml ? xml : L"";
  const int length = static_cast<int>(sub.size());
  const int container = TakeRecord();
  R(container).nLength = length;
  BuildElements(sub.c_str(), length, container);
  // A parse error only affects the result; the new text and whatever records were built still go
  // in.
  const bool bOk = !(R(container).nFlags & XML_REC_PARSE_ERROR);
  int contentStart = 0;
  if (!SetElementText(pos, sub, &contentStart)) {
    // Not reachable for a consistent index; the parsed records are given back.
    FreeSubtree(container);
    return false;
  }
  const int first = R(container).nFirstChild;
  R(pos).nFirstChild = first;
  for (int c = first; c; c = R(c).nNext) {
    // The records were built relative to sub, so the start of the content is the whole shift.
    ShiftSubtree(c, contentStart);
    R(c).nParent = pos;
  }
  R(container).nFirstChild = 0;
  FreeSubtree(container);
  SetCursor(m_nParentPos, pos, 0);
  return bOk;
}

// ---- Paths ----

bool CXmlDocument::ApplyValue(int pos, const Path& path, const wchar_t* value, int flags) {
  // The element becomes current before the setter runs and stays so even if the setter refuses,
  // for instance because it has children.
  SetCursor(R(pos).nParent, pos, 0);
  if (path.bAttribute) return SetAttribute(pos, path.strAttribute.c_str(), value, flags);
  return SetElementData(pos, value, flags);
}

bool CXmlDocument::SetValueCreate(const Path& path, std::size_t fromStep, int parent,
                                  const wchar_t* value, int flags) {
  // The remaining steps are checked before anything is added: a wildcard or predicate names no
  // single element to create, and stopping halfway would leave a partial path.
  for (std::size_t i = fromStep; i < path.steps.size(); ++i)
    if (path.steps[i].bAny || path.steps[i].nPredicate != Path::kNone) return false;
  SetCursor(parent, 0, 0);
  for (std::size_t i = fromStep; i < path.steps.size(); ++i) {
    const bool bLast = i + 1 == path.steps.size();
    // Only the last step carries the value, and not even that one if the path ends in an
    // attribute.
    const wchar_t* v = (bLast && !path.bAttribute) ? value : nullptr;
    if (!AddElement(path.steps[i].strName.c_str(), v, flags)) return false;
    if (!bLast) IntoElement();
  }
  if (path.bAttribute) return SetAttribute(m_nCurrentPos, path.strAttribute.c_str(), value, flags);
  return true;
}

bool CXmlDocument::SetValue(const wchar_t* path, const wchar_t* value, int flags) {
  const Path pp(path);
  if (!pp.bValid) return false;
  // Creation adds at the cursor level with no current element, where the child flag would make
  // InsertAtCursor refuse.
  flags &= ~XML_ADD_AS_CHILD;
  // Relative paths only change what a search finds; missing elements are created for absolute
  // paths alone.
  if (pp.nPrefix != Path::kAbsolute) {
    const int found = SearchElement(pp, 0, m_nParentPos, m_nCurrentPos);
    if (!found) return false;
    return ApplyValue(found, pp, value, flags);
  }
  int parent = 0;
  for (std::size_t k = 0; k < pp.steps.size(); ++k) {
    const Path::Step& st = pp.steps[k];
    // From the first predicate on, the search takes over the rest of the path, and nothing is
    // created if it fails.
    if (st.nPredicate != Path::kNone) {
      const int found = SearchElement(pp, k, parent, 0);
      if (!found) return false;
      return ApplyValue(found, pp, value, flags);
    }
    // Takes the first match at each level without going back: for /a/b/c with two b elements, c is
    // created in the first even if the second already has one.
    int c = R(parent).nFirstChild;
    while (c && !st.bAny && !NameEquals(c, st.strName)) c = R(c).nNext;
    if (!c) return SetValueCreate(pp, k, parent, value, flags);
    parent = c;
  }
  return ApplyValue(parent, pp, value, flags);
}

// ---- Removal ----

bool CXmlDocument::RemoveElement() {
  const int pos = m_nCurrentPos;
  if (!IsElementPos(pos)) return false;
  const int size = static_cast<int>(m_strText.size());
  const int start = R(pos).nStart;
  int end = End(pos);
  int j = end;
  while (j < size && IsWhite(m_strText[static_cast<std::size_t>(j)])) ++j;
  // White space up to the next tag goes as well, so no blank line remains. In
  // "<p><a/>\r\n<b/></p>", removing a deletes 3 to 9 and b moves from 9 to 3.
  if (j == size || m_strText[static_cast<std::size_t>(j)] == L'<') end = j;
  const int parent = R(pos).nParent;
  // A first child's nPrev leads to the last sibling, so it must not be taken as the predecessor; 0
  // means there is none.
  const int prev = R(parent).nFirstChild == pos ? 0 : R(pos).nPrev;
  // Unlinked before the splice, so AdjustIndex sees only the elements that remain.
  Unlink(pos);
  FreeSubtree(pos);
  ReplaceText(start, end - start, std::wstring());
  SetCursor(m_nParentPos, prev, 0);
  return true;
}
