// Name/value tree of the call protocol and of volume file headers. A node has a name, a value
// text, an ordered list of attributes and an ordered list of children (held by value).
//
//   CNode params("Params");
//   params.GetOrCreatePath("iCount").Attribute("value").SetInt(3);
//   std::string text = params.WriteXmlString();      // Shift_JIS XML text
//   std::istringstream in(text);
//   CNode back(in);                                   // back.GetParseResult() == 0 when it parsed
//
// Writing node text and parsing hold the node's named mutex ("Qvxk_CNode" shared by all nodes).
#pragma once
#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>

#include "nodetree/NameValue.h"
#include "nodetree/NodeParser.h"

namespace plat {
class NamedMutex;
}

// Four upper-case hexadecimal digits per UTF-16 code unit ("%04X"), concatenated.
std::string WStringToHexText(const std::wstring& text);
// Pieces of four characters (the last may be shorter), each strtol base 16, low 16 bits as one
// UTF-16 unit.
std::wstring DecodeHexWide(const std::string& text);

class CNode : public CParserUser {
 public:
  using ChildList = std::list<CNode>;
  using AttributeList = std::list<CNameValue>;

  static constexpr const char* kDefaultMutexName = "Qvxk_CNode";
  static constexpr const char* kAnonymousName = "__";
  static constexpr const char* kHexPrefix = "strhexw";

  // Opens the mutex (mutexName, or "Qvxk_CNode" when empty); sets the value only when not empty.
  explicit CNode(const std::string& name = kAnonymousName, const std::string& value = "",
                 const std::string& mutexName = "");
  CNode(const std::string& name, const std::string& value, const std::wstring& mutexName);
  // Parses XML text from the stream into this node; see GetParseResult.
  explicit CNode(std::istream& stream, const std::string& mutexName = "");
  CNode(std::istream& stream, const std::wstring& mutexName);
  // Default mutex name; CopyFrom(source); the modified flag from the source. The copy is detached
  // (no parent): it must not point into a tree that may go away before it.
  CNode(const CNode& source);
  // CopyFrom(source), keeping this node's place (parent) in its tree.
  CNode& operator=(const CNode& source);
  ~CNode() override;

  void CopyFrom(const CNode& source);

  // Names and values.
  const std::string& GetName() const { return m_strName; }
  const std::string& GetValue() const { return m_strValue; }
  void SetName(const std::string& name);
  void SetValue(const std::string& text);
  void Clear();

  // Children and attributes in order. Add children with AddChild / GetOrCreatePath so parent
  // pointers and flags stay right.
  ChildList& Children() { return m_children; }
  const ChildList& Children() const { return m_children; }
  AttributeList& Attributes() { return m_attributes; }
  const AttributeList& Attributes() const { return m_attributes; }
  CNode* GetParent() const { return m_pParent; }

  // Navigation: names compared byte for byte.
  CNode* FindChild(const std::string& name);
  const CNode* FindChild(const std::string& name) const;
  CNode& GetOrCreatePath(const std::string& path);
  CNode GetCopyByPath(const std::string& path) const;
  void AddChild(const CNode& child, bool modified = true);

  // Attributes.
  CNameValue& Attribute(const std::string& name);  // creates it (empty) when missing
  CNameValue GetAttribute(const std::string& name, const std::string& defaultText = "") const;
  const CNameValue* FindAttribute(const std::string& name) const;
  std::wstring GetWideValue(const std::string& name, const std::string& attributeName,
                            const std::wstring& defaultText = L"") const;

  // Modified flags.
  bool IsModified() const { return m_bModified; }
  void MarkModified();
  virtual void SetModified();
  void ClearModified();

  // Text form. The writers refuse (false, nothing written) a tree whose text the parser could not
  // read back: bad names, values holding '<' or both quote kinds, bytes the form cannot carry,
  // or a root that would be written as bare text.
  bool WriteXml(std::ostream& stream, int depth, bool bInline) const;
  bool WriteXmlDocument(std::ostream& stream) const;
  std::string WriteXmlString(bool* pOk = nullptr) const;  // "" when refused
  virtual bool WriteXmlFile(const std::wstring& widePath) const;
  // Narrow paths are in the ANSI code page (CP932). Save clears this node's flag on success.
  virtual bool Save(const std::string& narrowPath);
  virtual bool SaveCopy(const std::string& narrowPath) const;
  virtual void DumpState(std::ostream& stream, bool on) const;

  // Parses XML text into this node (cleared first): 0 accepted, 1 syntax error, 2 stack overflow.
  // On a failure the node is left cleared ("__", empty).
  int ParseXml(std::istream& stream);
  // The result of the last ParseXml on this node (or of the stream constructor); -1 if none.
  int GetParseResult() const { return m_iParseResult; }

  // True when the tree can be written as text that reads back (see the writers).
  bool CanWriteXml() const;
  // Replaces, in every value of the tree, each character that the text form cannot carry by '?'
  // (of a value holding both quote kinds, the kind that comes later). Names stay as they are.
  void ReplaceUncarriable();

  // Parser callbacks.
  void OnStartTag() override;
  void OnAttribute(const std::string& name, const std::string& value) override;
  void OnName(const std::string& name) override;
  void OnEndTag(const std::string& name) override;
  void OnText(const std::string& text) override;
  void OnParseEnd() override;

 private:
  void OpenMutex(const std::wstring& mutexName);
  void WriteXmlNode(std::ostream& stream, int depth, bool bInline) const;
  bool CanWriteNode(bool isRoot) const;

  ChildList m_children;
  AttributeList m_attributes;
  std::string m_strName;
  std::string m_strValue;
  ChildList m_parseStack;
  std::unique_ptr<plat::NamedMutex> m_pMutex;
  std::string m_strHexPrefix = kHexPrefix;
  CNode* m_pParent = nullptr;
  bool m_bModified = true;
  int m_iParseResult = -1;
};
