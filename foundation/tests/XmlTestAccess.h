// Test access to the element index of CXmlDocument, and a structural check of the index against
// the text (used by the tests and the fuzz harness).
#pragma once
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"

// Opens the private element index of CXmlDocument to tests and verifies it in two independent
// ways. CheckIndex walks the links from record 0 and holds the offsets and tag lengths against the
// text, while CompareWithReparse parses the same text afresh and compares the elements in document
// order. Both return an empty string on success and a description otherwise. Small accessors read
// or overwrite single private fields, so that a test can set up a state directly.
class CXmlDocumentTestAccess {
 public:
  // A comparable copy of one record. Expected tables fill it by position, so the order of the
  // fields must not change without them.
  struct Row {
    int nStart, nLength, nStartTag, nEndTag;
    std::uint32_t nFlags;
    int nParent, nFirstChild, nNext, nPrev;
    bool operator==(const Row&) const = default;
  };

  static Row Record(const CXmlDocument& d, int pos) {
    const XmlElementRecord& r = d.R(pos);
    // Tag lengths come from the document's functions, not from the record's fields, which are too
    // narrow for very long tags.
    return {r.nStart, r.nLength, d.StartTagLen(pos), d.EndTagLen(pos), r.nFlags,
            r.nParent, r.nFirstChild, r.nNext, r.nPrev};
  }
  static int RecordsInUse(const CXmlDocument& d) { return d.m_nRecordsInUse; }
  static int FreeList(const CXmlDocument& d) { return d.m_nFreeList; }
  static std::uint32_t DocFlags(const CXmlDocument& d) { return d.m_nDocFlags; }
  static void SetDocFlags(CXmlDocument& d, std::uint32_t flags) { d.m_nDocFlags = flags; }
  static int NodeType(const CXmlDocument& d) { return d.m_nNodeType; }
  static int NodeOffset(const CXmlDocument& d) { return d.m_nNodeOffset; }
  static int NodeLength(const CXmlDocument& d) { return d.m_nNodeLength; }
  static int IndexCapacity(const CXmlDocument& d) { return d.m_pIndex->Capacity(); }
  static void SetReport(CXmlDocument& d, const std::wstring& report) { d.m_strReport = report; }
  // Makes the text range the current node of the type.
  static void SetNode(CXmlDocument& d, int type, int offset, int length) {
    // Only the node fields change; the cursor and the index stay as they are, and the range is not
    // checked against the text.
    d.m_nNodeType = type;
    d.m_nNodeOffset = offset;
    d.m_nNodeLength = length;
  }

  // Elements in document order (depth first from the root).
  static std::vector<int> DocumentOrder(const CXmlDocument& d) {
    std::vector<int> order;
    const int limit = d.m_nRecordsInUse;
    int cur = d.R(0).nFirstChild;
    // A link value of 0 ends the walk. The size test stops it if broken links form a loop that
    // keeps adding elements.
    while (cur && static_cast<int>(order.size()) <= limit) {
      order.push_back(cur);
      if (d.R(cur).nFirstChild) {
        cur = d.R(cur).nFirstChild;
        continue;
      }
      while (cur && !d.R(cur).nNext) cur = d.R(cur).nParent;
      // After a childless element the walk climbs to the nearest ancestor with a next sibling. For
      // <R><A/><B/></R> it visits 1, 2, 3, then climbs from 3 through 1 to 0 and ends.
      if (cur) cur = d.R(cur).nNext;
    }
    return order;
  }

  // Empty when links, offsets and tag lengths agree with the text; else what is wrong.
  static std::string CheckIndex(const CXmlDocument& d) {
    std::ostringstream err;
    const std::wstring& text = d.GetText();
    const long long size = static_cast<long long>(text.size());
    if (d.R(0).nLength != size) err << "record 0 length " << d.R(0).nLength << " != " << size << "; ";
    int visited = 0;
    // Record 0 stands for the whole text and has no tags, so it serves as a parent here but is
    // never passed to CheckElement.
    std::vector<int> stack{0};
    // Stops after the first parent whose children show a fault, since deeper records would mostly
    // repeat it.
    while (!stack.empty() && err.tellp() == 0) {
      const int parent = stack.back();
      stack.pop_back();
      const int first = d.R(parent).nFirstChild;
      if (!first) continue;
      long long lo = 0, hi = size;
      if (parent) {
        // Children must lie between the parent's tags. For <R><A x="1">t</A><B/></R> the range is
        // [3, 21): A takes [3, 17) and B takes [17, 21).
        lo = d.R(parent).nStart + d.StartTagLen(parent);
        hi = static_cast<long long>(d.R(parent).nStart) + d.R(parent).nLength - d.EndTagLen(parent);
      }
      int prev = 0;
      int last = 0;
      for (int c = first; c; c = d.R(c).nNext) {
        // The count runs across all parents, and exceeding the records in use proves that a record
        // was reached twice. Returning at once matters, because a sibling loop would not end by
        // itself.
        if (++visited > d.m_nRecordsInUse) {
          err << "cycle; ";
          return err.str();
        }
        const XmlElementRecord& r = d.R(c);
        const bool bFirst = c == first;
        if (r.nParent != parent) err << c << ": parent " << r.nParent << " != " << parent << "; ";
        if (bFirst != ((r.nFlags & XML_REC_FIRST_CHILD) != 0)) err << c << ": first-child flag; ";
        // The first child is left out because its nPrev holds the last child, which is checked
        // after the loop.
        if (!bFirst && r.nPrev != prev) err << c << ": prev " << r.nPrev << " != " << prev << "; ";
        if (r.nStart < lo || static_cast<long long>(r.nStart) + r.nLength > hi)
          err << c << ": [" << r.nStart << "," << r.nStart + r.nLength << ") outside [" << lo << "," << hi << "); ";
        CheckElement(d, c, err);
        // Moving the lower bound makes overlapping or misordered siblings fail, while gaps filled
        // with text are allowed.
        lo = static_cast<long long>(r.nStart) + r.nLength;
        prev = c;
        last = c;
        stack.push_back(c);
      }
      // An only child therefore links to itself.
      if (d.R(first).nPrev != last) err << first << ": last-child link " << d.R(first).nPrev << " != " << last << "; ";
    }
    return err.str();
  }

  // Empty when a full parse of the document's text gives the same elements as its index.
  static std::string CompareWithReparse(const CXmlDocument& d) {
    CXmlDocument fresh;
    fresh.SetText(d.GetText());
    // Editing can give elements other record numbers than a fresh parse would, so they are paired
    // by document order.
    const std::vector<int> a = DocumentOrder(d), b = DocumentOrder(fresh);
    if (a.size() != b.size()) return "element count " + std::to_string(a.size()) + " != " + std::to_string(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      const Row ra = Record(d, a[i]), rb = Record(fresh, b[i]);
      // Other flags, such as the parse error mark, are left out of the comparison.
      const std::uint32_t mask = XML_REC_UNENDED | XML_REC_FIRST_CHILD;
      // Parents are matched by start offset for the same reason as above; top-level elements have
      // none, so that case is compared separately.
      const bool bSameParent = (ra.nParent == 0) == (rb.nParent == 0);
      if (ra.nStart != rb.nStart || ra.nLength != rb.nLength || ra.nStartTag != rb.nStartTag ||
          ra.nEndTag != rb.nEndTag || (ra.nFlags & mask) != (rb.nFlags & mask) || !bSameParent ||
          (ra.nParent && d.R(ra.nParent).nStart != fresh.R(rb.nParent).nStart))
        return "element " + std::to_string(i) + " at " + std::to_string(ra.nStart) + " differs from reparse at " +
               std::to_string(rb.nStart);
    }
    return {};
  }

 private:
  static void CheckElement(const CXmlDocument& d, int pos, std::ostringstream& err) {
    const std::wstring& text = d.GetText();
    const XmlElementRecord& r = d.R(pos);
    const int stl = d.StartTagLen(pos), etl = d.EndTagLen(pos);
    const std::size_t s = static_cast<std::size_t>(r.nStart);
    const std::size_t e = s + static_cast<std::size_t>(r.nLength);
    // The length test comes first, so the last unit of the tag is looked up only for a length of
    // at least 2.
    if (stl < 2 || text[s] != L'<' || text[s + static_cast<std::size_t>(stl) - 1] != L'>') {
      err << pos << ": start tag; ";
      return;
    }
    // No end tag means either the <B/> form or an unended element, and both consist of the start
    // tag alone. Only the unended one may lack the slash before '>'.
    if (etl == 0) {
      if (r.nLength != stl) err << pos << ": length " << r.nLength << " != start tag " << stl << "; ";
      if (!(r.nFlags & XML_REC_UNENDED) && text[e - 2] != L'/') err << pos << ": empty tag without '/'; ";
      if (r.nFirstChild) err << pos << ": childless form has children; ";
    } else {
      if (r.nFlags & XML_REC_UNENDED) err << pos << ": unended with end tag; ";
      // The sum rules out overlapping tags: <A x="1">t</A> has 9 + 4 = 13 within 14, leaving one
      // unit of content.
      if (stl + etl > r.nLength || text.compare(e - static_cast<std::size_t>(etl), 2, L"</") != 0 ||
          text[e - 1] != L'>')
        err << pos << ": end tag; ";
    }
  }
};
