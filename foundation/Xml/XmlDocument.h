// XML document kept as one wide text plus an index of element records pointing into it.
// Parsing is lenient: problems are written to a report text and a well-formed flag is kept.
// Navigation walks the index with a cursor (parent, current, child); editing changes the text in
// place and keeps the index in step. Offsets and lengths count characters of the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Record flags.
constexpr std::uint32_t XML_REC_FIRST_CHILD = 0x80000;
constexpr std::uint32_t XML_REC_UNENDED = 0x100000;
constexpr std::uint32_t XML_REC_PARSE_ERROR = 0x800000;

// Document flags: the byte-order mark of the file the document came from (or goes to).
constexpr std::uint32_t XML_FILE_UTF16LE = 0x1;
constexpr std::uint32_t XML_FILE_UTF8_BOM = 0x4;
constexpr std::uint32_t XML_FILE_UTF16BE = 0x80;

// Insertion flags of the add and set operations.
constexpr int XML_ADD_NO_LINEBREAK = 0x2;
constexpr int XML_ADD_AS_CHILD = 0x4000;

enum XmlNodeType {
  XML_NODE_ELEMENT = 1,
  XML_NODE_TEXT = 2,
  XML_NODE_WHITESPACE = 4,
  XML_NODE_CDATA = 8,
  XML_NODE_PI = 16,
  XML_NODE_COMMENT = 32,
  XML_NODE_DOCTYPE = 64,
  XML_NODE_LONE_END_TAG = 128,
};

// One element: where it lies in the text and how it is linked. Record 0 is the document.
struct XmlElementRecord {
  std::int32_t nStart;        // offset of the start tag's '<'
  std::int32_t nLength;       // start tag through end tag (start tag only when empty or unended)
  std::uint32_t nTagLengths;  // low 22 bits start-tag length, high 10 bits end-tag length
  std::uint32_t nFlags;
  std::int32_t nParent;
  std::int32_t nFirstChild;
  std::int32_t nNext;  // next sibling; on the free list: the next free record
  std::int32_t nPrev;  // previous sibling; for a first child: the last child
};
static_assert(sizeof(XmlElementRecord) == 32);

// Records in segments of 65,536; growing copies only the last, partial segment, so record numbers
// (positions) stay valid while in use. Tag lengths too large for their bit fields are kept aside.
class XmlElementIndex {
 public:
  static constexpr int kSegmentBits = 16;
  static constexpr int kSegmentSize = 1 << kSegmentBits;

  XmlElementRecord& operator[](int pos) {
    return m_ppSegments[pos >> kSegmentBits][pos & (kSegmentSize - 1)];
  }
  const XmlElementRecord& operator[](int pos) const {
    return m_ppSegments[pos >> kSegmentBits][pos & (kSegmentSize - 1)];
  }
  int Capacity() const { return m_nCapacity; }
  // Grows to at least the given number of records (never shrinks).
  void Grow(int newCapacity);

  std::unordered_map<int, int> m_mapLongStartTags;
  std::unordered_map<int, int> m_mapLongEndTags;

 private:
  std::unique_ptr<std::unique_ptr<XmlElementRecord[]>[]> m_ppSegments;
  int m_nCapacity = 0;      // in records
  int m_nSegmentSlots = 0;  // capacity of the segment-pointer array
};

class CXmlDocument {
 public:
  CXmlDocument();
  explicit CXmlDocument(const wchar_t* text);
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  void Assign(const CXmlDocument& other);
  bool SetText(const wchar_t* text);
  bool SetText(const std::wstring& text);
  bool IsValidDocument() const { return m_bWellFormed; }
  const std::wstring& GetText() const { return m_strText; }
  const std::wstring& GetReport() const { return m_strReport; }
  // The result log as one line: the first structure or syntax error, then the events of the last
  // file read or write, each text after one blank ("BOM + UTF-8 length 240"); empty for an empty
  // log or one of unknown events only.
  std::wstring DescribeResult() const;
  // The name of the current node: "#text", "#cdata-section", "#comment", a processing
  // instruction's target, a stray end tag's name, the name a document type declares; without a
  // current node the current element's tag name; empty otherwise.
  std::wstring GetNodeTypeName() const;

  // Navigation and reading.
  bool FindElement(const wchar_t* path = nullptr);
  bool FindChildElement(const wchar_t* path = nullptr);
  bool IntoElement();
  bool LeaveElement();
  bool SetPosition(int parentPos, int currentPos, int childPos);
  int GetParentPos() const { return m_nParentPos; }
  int GetCurrentPos() const { return m_nCurrentPos; }
  int GetChildPos() const { return m_nChildPos; }
  std::wstring GetAttribute(int pos, const wchar_t* name) const;
  std::wstring GetNodeText(int pos) const;
  std::wstring GetElementContent(int pos) const;
  std::wstring GetElementMarkup(int pos) const;
  std::wstring GetValue(const wchar_t* path, const wchar_t* defaultText);

  // Editing.
  bool AddElement(const wchar_t* name, const wchar_t* value = nullptr, int flags = 0);
  bool AddElementInt(const wchar_t* name, int value, int flags = 0);
  bool AddNode(int nodeType, const wchar_t* text, int flags = 0);
  bool AddSubDocument(const wchar_t* xml, int flags = 0);
  bool SetAttribute(int pos, const wchar_t* name, const wchar_t* value, int flags = 0);
  bool SetAttributeInt(int pos, const wchar_t* name, int value, int flags = 0);
  bool SetElementData(int pos, const wchar_t* text, int flags = 0);
  bool SetElementContent(const wchar_t* xml);
  bool SetValue(const wchar_t* path, const wchar_t* value, int flags = 0);
  bool RemoveElement();
  static std::wstring EscapeText(const wchar_t* text, bool bAttribute);

  // Text files.
  static bool ReadTextFile(const std::wstring& path, std::wstring& text,
                           std::wstring* report = nullptr, std::uint32_t* fileFlags = nullptr);
  static bool WriteTextFile(const std::wstring& path, const std::wstring& text,
                            std::wstring* report = nullptr, std::uint32_t* fileFlags = nullptr);
  bool LoadFile(const std::wstring& path);
  bool SaveFile(const std::wstring& path);
  static std::wstring DetectDeclaredEncoding(const std::wstring& text);

  // Base64 of byte buffers.
  static std::wstring EncodeBase64(const unsigned char* bytes, int length);
  static int DecodeBase64(const std::wstring& text, unsigned char* buffer, int capacity);

 private:
  friend class CXmlDocumentTestAccess;
  struct Path;

  // Index records.
  XmlElementRecord& R(int pos) { return (*m_pIndex)[pos]; }
  const XmlElementRecord& R(int pos) const { return (*m_pIndex)[pos]; }
  int StartTagLen(int pos) const;
  int EndTagLen(int pos) const;
  void SetStartTagLen(int pos, int length);
  void SetEndTagLen(int pos, int length);
  int End(int pos) const { return R(pos).nStart + R(pos).nLength; }
  int AttributeScanEnd(int pos) const;
  bool IsElementPos(int pos) const;
  int TakeRecord();
  void FreeSubtree(int pos);
  void LinkLastChild(int parent, int pos);
  void LinkAfter(int parent, int after, int pos);
  void Unlink(int pos);

  // Parsing.
  bool ParseText();
  int BuildElements(const wchar_t* text, int end, int container);
  struct OpenElement {
    int nNameStart;
    int nNameLength;
    int nPos;
  };
  void CloseUnended(std::vector<OpenElement>& open, std::size_t from, const wchar_t* text,
                    int offset2, int container);

  // Navigation helpers.
  void NameRange(int pos, int& start, int& length) const;
  bool NameEquals(int pos, const std::wstring& name) const;
  int NextInDocument(int pos) const;
  int LastChildBefore(int parent, int offset) const;
  int SearchElement(const Path& path, std::size_t firstStep, int parent, int start) const;
  bool StepAccepts(int pos, const Path& path, std::size_t step, int& accepted) const;
  void SetCursor(int parentPos, int currentPos, int childPos);
  void ClearNode();

  // Editing helpers.
  void ReplaceText(int offset, int removeCount, const std::wstring& insert);
  void AdjustIndex(int offset, int delta);
  void ShiftSubtree(int pos, int delta);
  bool InsertAtCursor(const std::wstring& markup, int flags, bool bLineBreaks, int& parent,
                      int& after, int& markupOffset);
  bool AddElementMarkup(const std::wstring& markup, int nameLength, bool bEmpty, int flags,
                        bool bLineBreaks);
  bool SetElementText(int pos, const std::wstring& replacement, int* contentStart);
  bool SetValueCreate(const Path& path, std::size_t fromStep, int parent, const wchar_t* value,
                      int flags);
  bool ApplyValue(int pos, const Path& path, const wchar_t* value, int flags);

  std::wstring m_strText;
  std::wstring m_strReport;
  int m_nParentPos = 0;
  int m_nCurrentPos = 0;
  int m_nChildPos = 0;
  int m_nRecordsInUse = 1;
  int m_nFreeList = 0;
  int m_nNodeType = 0;
  int m_nNodeOffset = 0;
  int m_nNodeLength = 0;
  std::uint32_t m_nDocFlags = 0;
  std::unique_ptr<XmlElementIndex> m_pIndex;
  bool m_bWellFormed = false;
};
