// Document model: the element index, the full parse and the element builder.
#include "foundation/Xml/XmlDocument.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "foundation/Xml/XmlInternal.h"

using namespace xmlimpl;

namespace {
// The largest value of each field is a marker, not a length: it says that the real length is in
// the index's side map. The largest lengths held in the fields are therefore 4,194,302 and 1,022.
constexpr std::uint32_t kStartTagMask = 0x3FFFFF;  // 22 bits
constexpr std::uint32_t kEndTagMax = 0x3FF;        // 10 bits
}  // namespace

// ---- XmlElementIndex ----

void XmlElementIndex::Grow(int newCapacity) {
  // A smaller request is ignored, so existing records are never cut off.
  if (newCapacity <= m_nCapacity) return;
  const int oldSegments = (m_nCapacity + kSegmentSize - 1) >> kSegmentBits;
  const int newSegments = static_cast<int>((static_cast<long long>(newCapacity) + kSegmentSize - 1) >>
                                           kSegmentBits);
  if (newSegments > m_nSegmentSlots) {
    // Spare slots make moves of the pointer array rare. Such a move hands over the segment
    // pointers only; the records stay where they are.
    const int slots = newSegments * 2 + 4;
    auto pp = std::make_unique<std::unique_ptr<XmlElementRecord[]>[]>(static_cast<std::size_t>(slots));
    for (int s = 0; s < oldSegments; ++s) pp[s] = std::move(m_ppSegments[s]);
    m_ppSegments = std::move(pp);
    m_nSegmentSlots = slots;
  }
  // The last segment gets just the records that are needed: a capacity of 70,000 gives segment 1 a
  // size of 70,000 - 65,536 = 4,464.
  auto segmentSize = [&](int s) {
    return static_cast<int>(std::min<long long>(kSegmentSize, static_cast<long long>(newCapacity) -
                                                                  static_cast<long long>(s) * kSegmentSize));
  };
  // Zero means that the last segment is full and can stay. A partial one moves to new memory, so a
  // record reference taken before Grow must not be used after it; position numbers remain good.
  const int oldInLast = m_nCapacity & (kSegmentSize - 1);
  if (oldSegments > 0 && oldInLast != 0) {
    // Only the last, partial segment is re-allocated.
    const int s = oldSegments - 1;
    auto seg = std::make_unique<XmlElementRecord[]>(static_cast<std::size_t>(segmentSize(s)));
    std::copy(m_ppSegments[s].get(), m_ppSegments[s].get() + oldInLast, seg.get());
    m_ppSegments[s] = std::move(seg);
  }
  for (int s = oldSegments; s < newSegments; ++s)
    m_ppSegments[s] = std::make_unique<XmlElementRecord[]>(static_cast<std::size_t>(segmentSize(s)));
  m_nCapacity = newCapacity;
}

// ---- Records ----

int CXmlDocument::StartTagLen(int pos) const {
  // The marker value sends the lookup to the side map; any other value is the length itself.
  const std::uint32_t v = R(pos).nTagLengths & kStartTagMask;
  if (v != kStartTagMask) return static_cast<int>(v);
  auto it = m_pIndex->m_mapLongStartTags.find(pos);
  return it == m_pIndex->m_mapLongStartTags.end() ? static_cast<int>(v) : it->second;
}

int CXmlDocument::EndTagLen(int pos) const {
  const std::uint32_t v = R(pos).nTagLengths >> 22;
  if (v != kEndTagMax) return static_cast<int>(v);
  auto it = m_pIndex->m_mapLongEndTags.find(pos);
  return it == m_pIndex->m_mapLongEndTags.end() ? static_cast<int>(v) : it->second;
}

// A length equal to the marker must go to the map too, or it could not be told from the marker.
// When a long tag becomes short, its map entry is erased so that the map holds only positions
// whose field has the marker.
void CXmlDocument::SetStartTagLen(int pos, int length) {
  std::uint32_t v = static_cast<std::uint32_t>(length);
  if (v >= kStartTagMask) {
    m_pIndex->m_mapLongStartTags[pos] = length;
    v = kStartTagMask;
  } else if ((R(pos).nTagLengths & kStartTagMask) == kStartTagMask) {
    m_pIndex->m_mapLongStartTags.erase(pos);
  }
  // The end-tag length in the upper 10 bits must survive this write.
  R(pos).nTagLengths = (R(pos).nTagLengths & ~kStartTagMask) | v;
}

// Same scheme as for start tags: 1,022 is stored in the field, while 1,023 goes to the map.
void CXmlDocument::SetEndTagLen(int pos, int length) {
  std::uint32_t v = static_cast<std::uint32_t>(length);
  if (v >= kEndTagMax) {
    m_pIndex->m_mapLongEndTags[pos] = length;
    v = kEndTagMax;
  } else if ((R(pos).nTagLengths >> 22) == kEndTagMax) {
    m_pIndex->m_mapLongEndTags.erase(pos);
  }
  R(pos).nTagLengths = (R(pos).nTagLengths & kStartTagMask) | (v << 22);
}

// Rejects the document record and freed records, whose start is -1. The sum is formed in 64 bits
// so that it cannot overflow.
bool CXmlDocument::IsElementPos(int pos) const {
  if (pos <= 0 || pos >= m_nRecordsInUse) return false;
  const XmlElementRecord& r = R(pos);
  return r.nStart >= 0 && r.nLength > 0 &&
         static_cast<long long>(r.nStart) + r.nLength <= static_cast<long long>(m_strText.size());
}

// Freed records are reused before new ones are taken. The call may grow the index, so callers
// should keep the returned position and not hold record references across it.
int CXmlDocument::TakeRecord() {
  int pos;
  // Record 0 is the document and is never freed, so 0 can mark the end of the free list.
  if (m_nFreeList) {
    pos = m_nFreeList;
    m_nFreeList = R(pos).nNext;
  } else {
    if (m_nRecordsInUse >= m_pIndex->Capacity()) {
      const long long cap = m_pIndex->Capacity();
      // Grows by half, for example from 8 to 12; cap + 1 still guarantees progress when half of
      // the capacity rounds down to 0.
      m_pIndex->Grow(static_cast<int>(std::max<long long>(cap + 1, cap + cap / 2)));
    }
    pos = m_nRecordsInUse++;
  }
  R(pos) = XmlElementRecord{};
  return pos;
}

// The record and all its descendants go to the free list.
void CXmlDocument::FreeSubtree(int pos) {
  // An explicit stack replaces recursion, so deep nesting cannot exhaust the call stack. Links
  // from the parent and siblings to pos are not touched here; Unlink is what removes those.
  std::vector<int> stack{pos};
  while (!stack.empty()) {
    const int p = stack.back();
    stack.pop_back();
    // The children must be collected before the record is cleared, and nNext is still a sibling
    // link at this point; below it becomes the free-list link.
    for (int c = R(p).nFirstChild; c; c = R(c).nNext) stack.push_back(c);
    if ((R(p).nTagLengths & kStartTagMask) == kStartTagMask) m_pIndex->m_mapLongStartTags.erase(p);
    if ((R(p).nTagLengths >> 22) == kEndTagMax) m_pIndex->m_mapLongEndTags.erase(p);
    R(p) = XmlElementRecord{};
    R(p).nStart = -1;  // marks the record as not in use
    R(p).nNext = m_nFreeList;
    m_nFreeList = p;
  }
}

// The first child's nPrev names the last child, so appending needs no walk along the siblings. An
// only child points to itself.
void CXmlDocument::LinkLastChild(int parent, int pos) {
  R(pos).nParent = parent;
  const int first = R(parent).nFirstChild;
  if (!first) {
    R(parent).nFirstChild = pos;
    R(pos).nFlags |= XML_REC_FIRST_CHILD;
    R(pos).nPrev = pos;
    R(pos).nNext = 0;
    return;
  }
  const int last = R(first).nPrev;
  R(last).nNext = pos;
  R(pos).nPrev = last;
  R(pos).nNext = 0;
  R(pos).nFlags &= ~XML_REC_FIRST_CHILD;
  R(first).nPrev = pos;
}

// Links pos into parent's children right after `after`; with after 0 as the first child when it
// lies before the present first child, else as the last child.
void CXmlDocument::LinkAfter(int parent, int after, int pos) {
  const int first = R(parent).nFirstChild;
  if (!after) {
    // The order is decided by text offsets, so pos must have its nStart set before it is linked.
    if (first && R(pos).nStart <= R(first).nStart) {
      R(pos).nParent = parent;
      R(pos).nPrev = R(first).nPrev;
      R(pos).nNext = first;
      R(pos).nFlags |= XML_REC_FIRST_CHILD;
      R(first).nFlags &= ~XML_REC_FIRST_CHILD;
      R(first).nPrev = pos;
      R(parent).nFirstChild = pos;
    } else {
      LinkLastChild(parent, pos);
    }
    return;
  }
  R(pos).nParent = parent;
  R(pos).nFlags &= ~XML_REC_FIRST_CHILD;
  const int next = R(after).nNext;
  R(pos).nNext = next;
  R(pos).nPrev = after;
  R(after).nNext = pos;
  if (next) R(next).nPrev = pos;
  else R(first).nPrev = pos;  // the new last child
}

// Takes pos out of the sibling chain and keeps the first child's nPrev on the last child. The
// record keeps its own children and its nParent value.
void CXmlDocument::Unlink(int pos) {
  const int parent = R(pos).nParent;
  const int first = R(parent).nFirstChild;
  const int next = R(pos).nNext;
  if (first == pos) {
    R(parent).nFirstChild = next;
    if (next) {
      // The new first child takes over the link to the last child. With children A and B, removing
      // A leaves B pointing to itself.
      R(next).nPrev = R(pos).nPrev == pos ? next : R(pos).nPrev;
      R(next).nFlags |= XML_REC_FIRST_CHILD;
    }
  } else {
    const int prev = R(pos).nPrev;
    R(prev).nNext = next;
    if (next) R(next).nPrev = prev;
    else R(first).nPrev = prev;
  }
  R(pos).nNext = 0;
  R(pos).nPrev = 0;
  R(pos).nFlags &= ~XML_REC_FIRST_CHILD;
}

// ---- Construction ----

CXmlDocument::CXmlDocument() : m_pIndex(std::make_unique<XmlElementIndex>()) {
  m_pIndex->Grow(8);
  R(0) = XmlElementRecord{};
}

CXmlDocument::CXmlDocument(const wchar_t* text) : CXmlDocument() { SetText(text); }

CXmlDocument::~CXmlDocument() = default;

// Copies records by number, freed ones included, so the copied cursor, links and free list hold in
// this document without translation.
void CXmlDocument::Assign(const CXmlDocument& other) {
  if (&other == this) return;
  m_strText = other.m_strText;
  m_strReport = other.m_strReport;
  m_nParentPos = other.m_nParentPos;
  m_nCurrentPos = other.m_nCurrentPos;
  m_nChildPos = other.m_nChildPos;
  m_nRecordsInUse = other.m_nRecordsInUse;
  m_nFreeList = other.m_nFreeList;
  m_nNodeType = other.m_nNodeType;
  m_nNodeOffset = other.m_nNodeOffset;
  m_nNodeLength = other.m_nNodeLength;
  m_nDocFlags = other.m_nDocFlags;
  m_bWellFormed = other.m_bWellFormed;
  m_pIndex->Grow(other.m_nRecordsInUse);
  for (int i = 0; i < other.m_nRecordsInUse; ++i) R(i) = other.R(i);
  m_pIndex->m_mapLongStartTags = other.m_pIndex->m_mapLongStartTags;
  m_pIndex->m_mapLongEndTags = other.m_pIndex->m_mapLongEndTags;
}

bool CXmlDocument::SetText(const wchar_t* text) {
  std::wstring copy = text ? text : L"";  // text may point into this document's own text
  m_strText.swap(copy);
  m_strReport.clear();
  return ParseText();
}

bool CXmlDocument::SetText(const std::wstring& text) { return SetText(text.c_str()); }

// ---- Parsing ----

bool CXmlDocument::ParseText() {
  // All state from the previous text goes first, since old positions and long-tag entries would
  // otherwise refer to the new text.
  m_nParentPos = m_nCurrentPos = m_nChildPos = 0;
  m_nNodeType = m_nNodeOffset = m_nNodeLength = 0;
  m_nRecordsInUse = 1;
  m_nFreeList = 0;
  m_pIndex->m_mapLongStartTags.clear();
  m_pIndex->m_mapLongEndTags.clear();
  const int length = static_cast<int>(m_strText.size());
  // A first guess of one element per 64 characters: 128,000 characters give room for 2,008
  // records. TakeRecord grows the index if that is too few.
  m_pIndex->Grow(length / 64 + 8);
  // Record 0 still carries the old child link and error flag and has to be cleared before elements
  // are linked under it.
  R(0) = XmlElementRecord{};
  m_bWellFormed = false;
  // Empty text is not well-formed, but it adds no entry to the report.
  if (length == 0) return false;

  // The index stays usable even when the result is false. In "<a><b/>", the unended a gives up its
  // child, b becomes its sibling, and the report gets root_has_sibling after unended_start_tag.
  const int root = BuildElements(m_strText.c_str(), length, 0);
  R(0).nLength = length;
  if (!root) {
    AddReportEntry(&m_strReport, L"no_root_element");
  } else if (R(root).nNext) {
    AddReportEntry(&m_strReport, L"root_has_sibling");
  }
  m_bWellFormed = !(R(0).nFlags & XML_REC_PARSE_ERROR) && root && !R(root).nNext;
  return m_bWellFormed;
}

// Closes the open elements open[from..] that have no end tag. Each keeps only its start tag, and
// its children become the siblings that follow it; closing innermost first, the elements and all
// their children end up, in text order, as the siblings following open[from]. That final order is
// linked in one pass, so each element moves at most once however deep the unended nesting is.
void CXmlDocument::CloseUnended(std::vector<OpenElement>& open, std::size_t from, const wchar_t* text,
                                int offset2, int container) {
  if (from >= open.size()) return;
  R(container).nFlags |= XML_REC_PARSE_ERROR;
  // The test runs before the decrement, so the unsigned index stops correctly even when from is 0.
  // Report entries therefore come innermost first.
  for (std::size_t i = open.size(); i-- > from;) {
    const OpenElement& e = open[i];
    R(e.nPos).nLength = StartTagLen(e.nPos);
    SetEndTagLen(e.nPos, 0);
    R(e.nPos).nFlags |= XML_REC_UNENDED;
    AddReportEntry(&m_strReport, L"unended_start_tag",
                   {.szStrName = L"tagname",
                    .strValue = std::wstring_view(text + e.nNameStart, static_cast<std::size_t>(e.nNameLength)),
                    .szNumName = L"offset",
                    .nNumber = R(e.nPos).nStart,
                    .bOffset2 = true,
                    .nOffset2 = offset2});
  }
  // The outermost closed element is the last child of its parent.
  const int outer = open[from].nPos;
  // Read before relinking, as this parent receives the whole flattened chain.
  const int parent = R(outer).nParent;
  std::vector<int> order;
  for (std::size_t i = from; i < open.size(); ++i) {
    const int e = open[i].nPos;
    const int inner = i + 1 < open.size() ? open[i + 1].nPos : 0;  // e's last child
    // For "<a><b/><c><d/>" with a and c unended, the order becomes a, b, c, d. Here c is skipped
    // among a's children because the next round adds it, ahead of its own child d.
    order.push_back(e);
    for (int c = R(e).nFirstChild; c; c = R(c).nNext)
      if (c != inner) order.push_back(c);
    R(e).nFirstChild = 0;
  }
  // Starts at 1 because the outermost element keeps its place, its link to the sibling before it
  // and its first-child flag.
  for (std::size_t j = 1; j < order.size(); ++j) {
    const int c = order[j];
    R(c).nParent = parent;
    R(c).nFlags &= ~XML_REC_FIRST_CHILD;
    R(order[j - 1]).nNext = c;
    R(c).nPrev = order[j - 1];
  }
  R(order.back()).nNext = 0;
  // Restores the rule that the first child's nPrev names the last child.
  R(R(parent).nFirstChild).nPrev = order.back();
  open.resize(from);
}

// Indexes the elements of text[0, end) under the container record; returns the first element.
int CXmlDocument::BuildElements(const wchar_t* text, int end, int container) {
  // The stack holds the elements still waiting for an end tag; its top is the parent of the next
  // element.
  std::vector<OpenElement> open;
  open.reserve(7);
  // Open elements per name, so that an end tag without a match is known at once.
  std::unordered_map<std::wstring_view, int> openByName;
  CXmlTokenizer tokenizer(text, end, &m_strReport);
  int first = 0;
  XmlToken t;
  for (;;) {
    tokenizer.Next(t);
    if (t.nKind == kTokenEnd) break;
    if (t.nKind == 1) {
      const int pos = TakeRecord();
      const int parent = open.empty() ? container : open.back().nPos;
      R(pos).nStart = t.nStart;
      // Covers the start tag only for now; a matching end tag extends it later.
      R(pos).nLength = t.nLength;
      SetStartTagLen(pos, t.nLength);
      LinkLastChild(parent, pos);
      if (!t.bEmptyElement) {
        open.push_back({t.nNameStart, t.nNameEnd - t.nNameStart, pos});
        // The key is a view into the text, so the text must not change while the map is in use.
        ++openByName[std::wstring_view(text + t.nNameStart, static_cast<std::size_t>(t.nNameEnd - t.nNameStart))];
      }
      if (!first) first = pos;
    } else if (t.nKind == kTokenEndTag) {
      const std::wstring_view name(text + t.nNameStart, static_cast<std::size_t>(t.nNameEnd - t.nNameStart));
      const auto it = openByName.find(name);
      // A count of 0 means that the name occurred but every such element is already closed.
      // Passing this test also guarantees that the backward search below finds a match before k
      // runs past the bottom.
      if (it == openByName.end() || it->second == 0) {
        R(container).nFlags |= XML_REC_PARSE_ERROR;
        AddReportEntry(&m_strReport, L"lone_end_tag",
                       {.szStrName = L"tagname", .strValue = name, .szNumName = L"offset", .nNumber = t.nStart});
        continue;
      }
      std::size_t k = open.size() - 1;
      while (std::wstring_view(text + open[k].nNameStart, static_cast<std::size_t>(open[k].nNameLength)) != name) --k;
      // The counts must drop before CloseUnended removes these elements from the stack, or a later
      // end tag could pass the test above with no open element to match.
      for (std::size_t i = k + 1; i < open.size(); ++i)
        --openByName[std::wstring_view(text + open[i].nNameStart, static_cast<std::size_t>(open[i].nNameLength))];
      // In "<a><b></a>" the end tag starts at 6, so b is reported with offset2 7 and keeps only
      // its 3-character start tag. It stays a child of a.
      CloseUnended(open, k + 1, text, t.nStart + 1, container);
      --it->second;
      const int pos = open.back().nPos;
      open.pop_back();
      // From the start tag's '<' through the end tag: 6 + 4 - 0 = 10 for a in "<a><b></a>".
      R(pos).nLength = t.nStart + t.nLength - R(pos).nStart;
      SetEndTagLen(pos, t.nLength);
    } else if (t.nKind == kTokenError) {
      // A syntax error marks the container, and the loop goes on with the next token, so later
      // elements are still indexed.
      R(container).nFlags |= XML_REC_PARSE_ERROR;
    }
  }
  // Elements still open at the end of the text are closed with the text length as offset2.
  CloseUnended(open, 0, text, end, container);
  return first;
}
