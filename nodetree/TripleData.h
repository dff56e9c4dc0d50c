// Three narrow strings that travel as one string across the call protocol, and the reply record
// whose first string holds node XML text.
//   binary form: int32 L0, bytes, int32 L1, bytes, int32 L2, bytes (little-endian)
#pragma once
#include <string>
#include <utility>

#include "nodetree/Node.h"

class CSaver;
class CLoader;

class CTripleData {
 public:
  CTripleData() = default;
  virtual ~CTripleData() = default;

  void Save(CSaver& saver) const;
  void Load(CLoader& loader);  // throws std::out_of_range on a damaged record
  std::string SaveToString() const;
  // True when the text is a binary record (byte 4 is '<') and its three strings were loaded.
  // Otherwise m_strData0 becomes the empty node's text and the other strings stay: a text that is
  // not a binary record (false), or one whose lengths are bad (false, logged).
  bool LoadFromText(const std::string& text);
  std::string SaveData2ToString() const;
  bool LoadData2FromString(const std::string& text);  // false on a bad length (m_strData2 empty)
  std::string GetData0() const { return m_strData0; }

  // Node text of the empty node "__": declaration, line feed, "<__/>", line feed.
  static std::string EmptyNodeText();

  std::string m_strData0;
  std::string m_strData1;
  std::string m_strData2;
};

class CXmlBin : public CTripleData {
 public:
  ~CXmlBin() override = default;
  // m_strData0 = declaration, line break, tree. False (m_strData0 emptied) when the tree cannot
  // be written as readable text.
  bool SetNode(const CNode& node);
  // SetNode; when the tree holds values the text form cannot carry, they are written with those
  // characters replaced (CNode::ReplaceUncarriable). False only when that fails too (bad names).
  bool SetNodeReplacing(const CNode& node);
  // Takes a ready XML text (built elsewhere) as m_strData0.
  void SetXmlText(std::string text) { m_strData0 = std::move(text); }
  // Parses m_strData0 into a fresh node; the empty node "__" when it does not parse, with the
  // parse result (0 accepted) in *pParseResult and in the node's GetParseResult().
  CNode GetNode(int* pParseResult = nullptr) const;
};
