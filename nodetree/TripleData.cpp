/*
 * Packs three strings into one record and back, and keeps a node tree's XML text in the first of
 * them. Save and Load must visit the strings in the same order, because the binary form holds no
 * names. The calls that take or return a whole string wrap it in a binary saver or loader and turn
 * std::out_of_range into a false result. CXmlBin converts between that first string and CNode.
 */
#include "nodetree/TripleData.h"

#include <sstream>
#include <stdexcept>

#include "foundation/SmartLog.h"
#include "nodetree/Loader.h"
#include "nodetree/Saver.h"

namespace {
constexpr const char* kFieldNames[3] = {"m_strData0", "m_strData1", "m_strData2"};
}

std::string CTripleData::EmptyNodeText() {
  return "<?xml version='1.0' encoding='Shift_JIS' ?>\n<__/>\n";
}

void CTripleData::Save(CSaver& saver) const {
  saver.WriteNamedString(kFieldNames[0], m_strData0);
  saver.WriteNamedString(kFieldNames[1], m_strData1);
  saver.WriteNamedString(kFieldNames[2], m_strData2);
}

void CTripleData::Load(CLoader& loader) {
  // All three reads finish before a member changes, so a throw in the second or third leaves the
  // object as it was. LoadFromText relies on this to keep strings 1 and 2.
  std::string s0 = loader.ReadNamedString();
  std::string s1 = loader.ReadNamedString();
  std::string s2 = loader.ReadNamedString();
  m_strData0 = std::move(s0);
  m_strData1 = std::move(s1);
  m_strData2 = std::move(s2);
}

std::string CTripleData::SaveToString() const {
  CSaveToString saver(1);
  Save(saver);
  return saver.GetString();
}

bool CTripleData::LoadFromText(const std::string& text) {
  // Byte 4 follows the 4-byte length, so it is the first character of a non-empty first string.
  // Bare XML text starting with "<?xml" has 'l' there and is refused.
  if (text.size() >= 5 && text[4] == '<') {
    try {
      CLoadFromString loader(text, 1);
      Load(loader);
      return true;
    } catch (const std::out_of_range&) {
      CSmartLog_ log(0);
      log.Printf(CSmartLog_::kMessagesOn, "");
      log.LogFormatLineErrorW(L"nTl1| CTripleData::LoadFromText(): a string length runs past the %zu bytes "
                              L"received; the record is refused",
                              text.size());
    }
  }
  m_strData0 = EmptyNodeText();
  return false;
}

std::string CTripleData::SaveData2ToString() const {
  CSaveToString saver(1);
  saver.WriteString(m_strData2);
  return saver.GetString();
}

bool CTripleData::LoadData2FromString(const std::string& text) {
  m_strData2.clear();
  if (text.empty()) return true;
  try {
    CLoadFromString loader(text, 1);
    m_strData2 = loader.ReadString();
    return true;
  } catch (const std::out_of_range&) {
    CSmartLog_ log(0);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineErrorW(L"nTl2| CTripleData::LoadData2FromString(): the string length runs past the %zu "
                            L"bytes received",
                            text.size());
    return false;
  }
}

bool CXmlBin::SetNode(const CNode& node) {
  bool ok = false;
  m_strData0 = node.WriteXmlString(&ok);
  return ok;
}

bool CXmlBin::SetNodeReplacing(const CNode& node) {
  if (node.CanWriteXml()) return SetNode(node);
  CNode copy(node);
  // The replacement alters the tree, so it is done on a copy and the caller's node stays
  // unchanged.
  copy.ReplaceUncarriable();
  return SetNode(copy);
}

CNode CXmlBin::GetNode(int* pParseResult) const {
  CNode node(CNode::kAnonymousName, "", "");
  std::istringstream in(m_strData0);
  const int result = node.ParseXml(in);
  if (pParseResult) *pParseResult = result;
  return node;
}
