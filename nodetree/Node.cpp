/*
 * Builds, copies, searches and edits a tree of named nodes and turns it into XML text and back.
 * Writing first checks the whole tree with CanWriteNode, and only then does WriteXmlNode emit it,
 * so a refusal leaves the stream untouched. Parsing runs the other way: ParseXml hands this node
 * to ParseNodeXml, whose callbacks assemble nodes on m_parseStack until OnParseEnd copies the
 * finished root into this node. Text between tags lives in child nodes that have a value but no
 * children or attributes. Document output and parsing hold the named mutex, and the nested writers
 * lock it again, so it must allow its holder to re-enter.
 */
#include "nodetree/Node.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/Text.h"

namespace {

// Names and values go out byte for byte, with no conversion, so they must already be in the
// encoding declared here.
constexpr const char* kXmlDeclaration = "<?xml version='1.0' encoding='Shift_JIS' ?>";

// Empty pieces are kept: "a//b" gives "a", "", "b", and an empty path gives one empty piece, so
// callers get at least one name to look up.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) {
      pieces.push_back(path.substr(start));
      return pieces;
    }
    pieces.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
}

// What the text form can carry (the reader's byte classes).
bool IsWhitespaceByte(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsLetterByte(unsigned char c) {
  // The range 0xA1 to 0xDF is the single-byte katakana of Shift_JIS, which the parser's lexer also
  // reports as letters.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xA1 && c <= 0xDF);
}
bool IsDigitByte(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
bool IsTextPunctuation(unsigned char c) {
  const bool punct = (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) ||
                     (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
  // '&' and '>' pass, and the writers emit them as they are: this text form has no entity escapes.
  // '<' is out because the lexer would take it for the start of a tag.
  return punct && c != '"' && c != '\'' && c != '<';
}

// Walks the text unit by unit (a Shift_JIS pair is one unit); pairs need a valid trail byte.
template <typename SingleByteRule>
bool AllUnits(const std::string& text, bool pairsAllowed, SingleByteRule rule) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Pairs must be stepped over whole: a trail byte can equal an ASCII code such as 0x5C, and
    // judging it alone would apply the single-byte rule to half a character.
    if (plat::IsSjisLeadByte(c)) {
      if (!pairsAllowed || i + 1 >= text.size() || !IsTrailByte(static_cast<unsigned char>(text[i + 1])))
        return false;
      ++i;
      continue;
    }
    if (!rule(c, i)) return false;
  }
  return true;
}

bool IsValidName(const std::string& name) {
  if (name.empty()) return false;
  return AllUnits(name, true, [](unsigned char c, std::size_t i) {
    if (IsLetterByte(c) || c == '_' || c == ':') return true;
    // Digits, '-' and '.' may follow but not start a name, as in the parser's Name: "a1" is valid,
    // "1a" is not.
    return i > 0 && (IsDigitByte(c) || c == '-' || c == '.');
  });
}

bool IsTextByte(unsigned char c) {
  return IsLetterByte(c) || IsDigitByte(c) || IsWhitespaceByte(c) || IsTextPunctuation(c);
}

// allowedQuote: the quote byte the value may hold, or -1 for none.
bool IsValidValue(const std::string& value, int allowedQuote) {
  return AllUnits(value, true,
                  [allowedQuote](unsigned char c, std::size_t) { return IsTextByte(c) || c == allowedQuote; });
}

// The value with every unit that the text form cannot carry replaced by '?'; allowedQuote is
// the quote byte that may stay (-1 for none).
std::string CarriableValue(const std::string& value, int allowedQuote) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (plat::IsSjisLeadByte(c)) {
      if (i + 1 < value.size() && IsTrailByte(static_cast<unsigned char>(value[i + 1]))) {
        out += value.substr(i, 2);
        ++i;
      } else {
        // Only the lead byte is replaced; the byte after it is judged by itself in the next round.
        // So 0x81 followed by a blank becomes "? ".
        out += '?';
      }
      continue;
    }
    out += IsTextByte(c) || c == allowedQuote ? static_cast<char>(c) : '?';
  }
  return out;
}

// The quote an attribute value is written with: '"', or '\'' when the value holds '"'; 0 when
// no form reads back.
char QuoteFor(const std::string& value) {
  // Each test allows the quote kind that is not used as the delimiter. A value such as it's goes
  // between double quotes; one with both kinds, or with a byte outside the text rules, fails both
  // tests.
  if (IsValidValue(value, '\'')) return '"';
  if (IsValidValue(value, '"')) return '\'';
  return 0;
}

std::wstring WideMutexName(const std::string& name) { return plat::CodePageToWide(name, plat::CP_ACP); }

}  // namespace

std::string WStringToHexText(const std::wstring& text) {
  std::string out;
  char buffer[8];
  for (char16_t unit : plat::ToUtf16(text)) {
    // "A" becomes "0041". A character outside the 16-bit range is two surrogate units and so takes
    // eight digits.
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(unit));
    out += buffer;
  }
  return out;
}

std::wstring DecodeHexWide(const std::string& text) {
  std::u16string units;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    // substr shortens the last piece: "0041004" is read as 0x0041 and 0x0004. A piece without
    // hexadecimal digits gives a zero unit, not an error.
    const std::string piece = text.substr(i, 4);
    units += static_cast<char16_t>(std::strtol(piece.c_str(), nullptr, 16) & 0xFFFF);
  }
  return plat::FromUtf16(units);
}

// ---- construction and copy -------------------------------------------------------------------

CNode::CNode(const std::string& name, const std::string& value, const std::string& mutexName)
    : CNode(name, value, WideMutexName(mutexName)) {}

CNode::CNode(const std::string& name, const std::string& value, const std::wstring& mutexName) {
  // The mutex must exist before anything locks it: the writers and ParseXml dereference m_pMutex
  // without a test.
  OpenMutex(mutexName);
  SetName(name);
  if (!value.empty()) SetValue(value);
}

CNode::CNode(std::istream& stream, const std::string& mutexName) : CNode(stream, WideMutexName(mutexName)) {}

CNode::CNode(std::istream& stream, const std::wstring& mutexName) {
  OpenMutex(mutexName);
  ParseXml(stream);
}

CNode::CNode(const CNode& source) {
  // The copy uses the default mutex even when the source was opened with a name of its own.
  OpenMutex(L"");
  CopyFrom(source);
  // A copy stands alone: it never points into the source's tree, which may go away first.
  m_pParent = nullptr;
  // CopyFrom leaves the flag true, so the source's flag has to be put back after it.
  m_bModified = source.m_bModified;
  m_iParseResult = source.m_iParseResult;
}

CNode& CNode::operator=(const CNode& source) {
  if (&source == this) return *this;
  CNode* parent = m_pParent;
  CopyFrom(source);
  // CopyFrom resets the parent, so it is restored before MarkModified; in the other order the
  // change would not reach the ancestors. The mutex and the parse result of this node stay its
  // own.
  m_pParent = parent;
  MarkModified();
  return *this;
}

CNode::~CNode() = default;

void CNode::OpenMutex(const std::wstring& mutexName) {
  // Nodes without a name of their own share the default mutex. One object of it lives as long as
  // the process, so a node finds the mutex open instead of checking its folder and opening and
  // closing the lock file each time.
  static const std::wstring kDefault = WideMutexName(kDefaultMutexName);
  static const plat::NamedMutex kKeptOpen(kDefault);
  m_pMutex = std::make_unique<plat::NamedMutex>(mutexName.empty() ? kDefault : mutexName);
}

void CNode::CopyFrom(const CNode& source) {
  if (&source == this) return;
  // A source inside this subtree would go with Clear: copy it out first.
  for (const CNode* p = source.m_pParent; p; p = p->m_pParent) {
    if (p == this) {
      // The holder has no parent, so the nested call finds nothing in this loop and goes straight
      // to copying.
      const CNode holder(source);
      CopyFrom(holder);
      return;
    }
  }
  Clear();
  m_strName = source.m_strName;
  m_pParent = nullptr;
  for (const CNameValue& a : source.m_attributes) {
    m_attributes.push_back(a);
    // The copied attribute still names the source node as its owner; without this, setters on the
    // copy would mark the wrong node.
    m_attributes.back().SetOwner(this);
  }
  for (const CNode& c : source.m_children) {
    m_children.emplace_back();
    m_children.back().CopyFrom(c);
    // Set after the nested CopyFrom, which nulls the child's parent. The pointer to this node
    // stays valid because list elements do not move when the list grows.
    m_children.back().m_pParent = this;
  }
  m_strValue = source.m_strValue;
  m_bModified = true;
}

// ---- names and values ------------------------------------------------------------------------

void CNode::SetName(const std::string& name) {
  // No check is made here: a name the text form cannot carry is accepted and only refused when the
  // tree is written.
  m_strName = name;
  MarkModified();
}

void CNode::SetValue(const std::string& text) {
  m_strValue = text;
  MarkModified();
}

void CNode::Clear() {
  // Parent, modified flag, mutex, parse result and m_parseStack are left alone. OnParseEnd depends
  // on the last: it copies from that stack while this node is being cleared.
  m_strName = kAnonymousName;
  m_strValue.clear();
  m_children.clear();
  m_attributes.clear();
}

// ---- navigation ------------------------------------------------------------------------------

CNode* CNode::FindChild(const std::string& name) {
  // With duplicate names the first child wins; later ones are reached only through Children().
  for (CNode& c : m_children)
    if (c.m_strName == name) return &c;
  return nullptr;
}

const CNode* CNode::FindChild(const std::string& name) const {
  for (const CNode& c : m_children)
    if (c.m_strName == name) return &c;
  return nullptr;
}

CNode& CNode::GetOrCreatePath(const std::string& path) {
  CNode* current = this;
  for (const std::string& piece : SplitPath(path)) {
    CNode* next = current->FindChild(piece);
    // Only missing steps are created: for "a/b" with "a" present, just "b" is added and "a" is
    // marked. A path that exists in full changes no flag.
    if (!next) {
      current->m_children.emplace_back(piece, "", "");
      next = &current->m_children.back();
      next->m_pParent = current;
      current->MarkModified();
    }
    current = next;
  }
  return *current;
}

CNode CNode::GetCopyByPath(const std::string& path) const {
  const CNode* current = this;
  for (const std::string& piece : SplitPath(path)) {
    current = current->FindChild(piece);
    // A missing step gives an empty anonymous node, so the caller always gets a node by value;
    // edits to it do not touch this tree.
    if (!current) return CNode(kAnonymousName, "", "");
  }
  return *current;
}

void CNode::AddChild(const CNode& child, bool modified) {
  m_children.emplace_back(child);
  // The copy constructor detaches the child, so its place in the tree is set here. Passing false
  // also clears this node's own flag, which the parser callbacks use while building.
  m_children.back().m_pParent = this;
  m_children.back().m_bModified = modified;
  if (modified) {
    MarkModified();
  } else {
    m_bModified = false;
  }
}

// ---- attributes ------------------------------------------------------------------------------

CNameValue& CNode::Attribute(const std::string& name) {
  for (CNameValue& a : m_attributes)
    if (a.GetName() == name) return a;
  m_attributes.emplace_back();
  m_attributes.back().SetNameOnly(name);
  // The owner must be set before the reference is handed out, since value setters report changes
  // through it. The reference lasts until the attribute is removed, as list elements stay in
  // place.
  m_attributes.back().SetOwner(this);
  MarkModified();
  return m_attributes.back();
}

const CNameValue* CNode::FindAttribute(const std::string& name) const {
  for (const CNameValue& a : m_attributes)
    if (a.GetName() == name) return &a;
  return nullptr;
}

CNameValue CNode::GetAttribute(const std::string& name, const std::string& defaultText) const {
  // The caller gets a copy either way, so setting it does not change the text in the tree; the
  // default value has no owner to mark.
  if (const CNameValue* a = FindAttribute(name)) return *a;
  return CNameValue(name, defaultText, nullptr);
}

std::wstring CNode::GetWideValue(const std::string& name, const std::string& attributeName,
                                 const std::wstring& defaultText) const {
  // The hexadecimal child is preferred: for name "title" it is "strhexwtitle". If that child or
  // its attribute is missing, the plain child is read as Shift_JIS. An attribute that is present
  // but empty gives an empty result, not the default.
  if (const CNode* hex = FindChild(m_strHexPrefix + name))
    if (const CNameValue* a = hex->FindAttribute(attributeName)) return DecodeHexWide(a->GetValue());
  if (const CNode* plain = FindChild(name))
    if (const CNameValue* a = plain->FindAttribute(attributeName))
      return plat::CodePageToWide(a->GetValue(), plat::CP_SJIS);
  return defaultText;
}

// ---- modified flags --------------------------------------------------------------------------

void CNode::MarkModified() {
  m_bModified = true;
  // The climb stops at the first ancestor already flagged; nodes above that one are left as they
  // are.
  for (CNode* p = m_pParent; p && !p->m_bModified; p = p->m_pParent) p->m_bModified = true;
}

void CNode::SetModified() {
  if (!m_bModified) MarkModified();
}

void CNode::ClearModified() {
  m_bModified = false;
  for (CNode& c : m_children) c.ClearModified();
}

// ---- text form -------------------------------------------------------------------------------

bool CNode::CanWriteNode(bool isRoot) const {
  if (m_children.empty() && m_attributes.empty() && !m_strValue.empty()) {
    // Written as bare text: a whole document of bare text does not read back.
    return !isRoot && IsValidValue(m_strValue, -1);
  }
  // A node without children, attributes and value also comes here, because it is written as an
  // empty element and needs a valid name.
  if (!IsValidName(m_strName)) return false;
  for (const CNameValue& a : m_attributes)
    if (!IsValidName(a.GetName()) || QuoteFor(a.GetValue()) == 0) return false;
  for (const CNode& c : m_children)
    if (!c.CanWriteNode(false)) return false;
  return true;
}

bool CNode::CanWriteXml() const { return CanWriteNode(true); }

void CNode::ReplaceUncarriable() {
  if (m_children.empty() && m_attributes.empty() && !m_strValue.empty()) {
    m_strValue = CarriableValue(m_strValue, -1);
    return;
  }
  for (CNameValue& a : m_attributes) {
    if (QuoteFor(a.GetValue()) != 0) continue;
    // Keep the quote kind the value holds first; the other one cannot stay.
    const std::string& v = a.GetValue();
    const std::size_t apostrophe = v.find('\'');
    const std::size_t quote = v.find('"');
    // find gives npos, the largest value, for a kind that is absent, so the smaller position is
    // the kind seen first. For a'b"c the positions are 1 and 3: the apostrophe stays and the
    // result is a'b?c.
    a.AssignValue(CarriableValue(v, apostrophe < quote ? '\'' : '"'));
  }
  for (CNode& c : m_children) c.ReplaceUncarriable();
}

void CNode::WriteXmlNode(std::ostream& stream, int depth, bool bInline) const {
  // Four blanks per level; depth must not be negative, since the cast would turn it into a huge
  // length.
  const std::string indent(4 * static_cast<std::size_t>(depth), ' ');
  if (m_children.empty() && m_attributes.empty() && !m_strValue.empty()) {
    if (!bInline) stream << indent;
    stream << m_strValue;
    if (!bInline) stream << std::endl;
    return;
  }
  stream << indent << '<' << m_strName;
  for (const CNameValue& a : m_attributes) {
    // QuoteFor gives 0 for a value that cannot be written, and that byte would land in the output,
    // so callers must have run CanWriteNode first.
    const char quote = QuoteFor(a.GetValue());
    stream << ' ' << a.GetName() << '=' << quote << a.GetValue() << quote;
  }
  if (m_children.empty()) {
    stream << "/>" << std::endl;
    return;
  }
  stream << '>';
  const CNode& first = m_children.front();
  // A lone text child is kept on the line of its tags, with no break or indent around it. With
  // several children each starts on its own line, and the closing tag is indented to match.
  const bool childInline = m_children.size() == 1 && first.m_children.empty() && first.m_attributes.empty();
  if (!childInline) stream << std::endl;
  for (const CNode& c : m_children) c.WriteXmlNode(stream, depth + 1, childInline);
  if (!childInline) stream << indent;
  stream << "</" << m_strName << '>' << std::endl;
}

bool CNode::WriteXml(std::ostream& stream, int depth, bool bInline) const {
  // Checked as a non-root, so a bare text node is accepted as a fragment here while
  // WriteXmlDocument refuses it. This method takes no lock itself.
  if (!CanWriteNode(false)) return false;
  WriteXmlNode(stream, depth, bInline);
  return true;
}

bool CNode::WriteXmlDocument(std::ostream& stream) const {
  plat::NamedMutexLock lock(*m_pMutex);
  if (!CanWriteXml()) {
    CSmartLog_ log(0);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineErrorW(L"nWr1| CNode::WriteXmlDocument(): refused, the tree under <%ls> holds a name or "
                            L"value that the node text cannot carry",
                            plat::CodePageToWide(m_strName, plat::CP_SJIS).c_str());
    return false;
  }
  stream << kXmlDeclaration << std::endl;
  WriteXmlNode(stream, 0, false);
  // The tree was accepted, but the stream may still have failed while writing; that also counts as
  // failure.
  return static_cast<bool>(stream);
}

std::string CNode::WriteXmlString(bool* pOk) const {
  std::ostringstream out;
  const bool ok = WriteXmlDocument(out);
  if (pOk) *pOk = ok;
  return ok ? out.str() : std::string();
}

bool CNode::WriteXmlFile(const std::wstring& widePath) const {
  if (widePath.empty()) return false;
  plat::NamedMutexLock lock(*m_pMutex);
  bool ok = false;
  // The whole text is built before the file is opened, because opening truncates it: a refused
  // tree leaves an existing file as it was.
  const std::string text = WriteXmlString(&ok);
  if (!ok) return false;
  std::string crlf;
  crlf.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // The stream is opened in binary mode, which adds no carriage returns, so each line feed gets
    // its own here.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  std::ofstream file(plat::ToNativePath(widePath), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(crlf.data(), static_cast<std::streamsize>(crlf.size()));
  // Closing flushes what is still buffered, so a late write error shows in the state tested next.
  file.close();
  return static_cast<bool>(file);
}

bool CNode::Save(const std::string& narrowPath) {
  if (!WriteXmlFile(plat::CodePageToWide(narrowPath, plat::CP_ACP))) return false;
  // Only this node's flag is cleared; the children keep theirs, unlike with ClearModified. A
  // failed write returns earlier and leaves the flag set.
  m_bModified = false;
  return true;
}

bool CNode::SaveCopy(const std::string& narrowPath) const {
  return WriteXmlFile(plat::CodePageToWide(narrowPath, plat::CP_ACP));
}

void CNode::DumpState(std::ostream& stream, bool on) const {
  if (on) stream << (m_bModified ? " Modified" : " NoChange");
}

// ---- parsing ---------------------------------------------------------------------------------

int CNode::ParseXml(std::istream& stream) {
  plat::NamedMutexLock lock(*m_pMutex);
  Clear();
  m_parseStack.clear();
  // The parser calls the On... methods of this same object, which fill m_parseStack; it reaches
  // OnParseEnd only when the whole input is accepted.
  const int result = ParseNodeXml(stream, *this);
  m_parseStack.clear();
  if (result == kParseAccepted) {
    // Needed after success because the CopyFrom in OnParseEnd sets the flag. After a failure the
    // flag keeps the value it had before the call.
    m_bModified = false;
  } else {
    Clear();
    CSmartLog_ log(0);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineErrorW(L"nPf1| CNode::ParseXml(): the node text does not parse (result %d: %ls); the node "
                            L"is left empty",
                            result, result == kParseStackOverflow ? L"nested too deep" : L"syntax error");
  }
  m_iParseResult = result;
  return result;
}

void CNode::OnStartTag() {
  // The name is a placeholder: the parser reports attributes first and calls OnName once the start
  // tag is complete.
  m_parseStack.emplace_back(kAnonymousName, "", "");
  m_parseStack.back().m_bModified = false;
}

void CNode::OnAttribute(const std::string& name, const std::string& value) {
  // A repeated attribute name finds the existing entry, so the last value wins and the first
  // position is kept.
  if (!m_parseStack.empty()) m_parseStack.back().Attribute(name).AssignValue(value);
}

void CNode::OnName(const std::string& name) {
  if (!m_parseStack.empty()) m_parseStack.back().SetName(name);
}

void CNode::OnEndTag(const std::string&) {
  // The root stays on the stack after its end tag, because OnParseEnd takes it from there.
  if (m_parseStack.size() < 2) return;
  auto top = std::prev(m_parseStack.end());
  // With "a" and then "b" on the stack, "b" is copied into the children of "a" and then erased,
  // leaving "a" open for its next child.
  std::prev(top)->AddChild(*top, false);
  m_parseStack.erase(top);
}

void CNode::OnText(const std::string& text) {
  if (!m_parseStack.empty()) m_parseStack.back().AddChild(CNode(kAnonymousName, text, ""), false);
}

void CNode::OnParseEnd() {
  // The copy has to finish before the stack is cleared, since its source is an element of that
  // stack.
  if (!m_parseStack.empty() && &m_parseStack.back() != this) CopyFrom(m_parseStack.back());
  m_parseStack.clear();
}
