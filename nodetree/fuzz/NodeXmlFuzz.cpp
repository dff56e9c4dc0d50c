// Fuzz harness of the node XML text: the parser's callbacks (ParseNodeXml) and the node tree
// built from them (CXmlBin::GetNode). A tree that parsed is written with the node writer
// (SetNode, or SetNodeReplacing when the text form cannot carry a value) and parsed again: the
// trees must be equal and the second writing the same bytes as the first.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/NodeParser.h"
#include "nodetree/TripleData.h"
#include "platform/fuzz/FuzzHarness.h"
#include "platform/text/Text.h"

namespace {

// Checks the order of the callbacks: attributes and the name inside a start tag, end tags
// matching start tags, the end of the document once and last.
class CCallbackOrder : public CParserUser {
 public:
  void OnStartTag() override {
    Check(!m_bInTag && !m_bEnded, "start tag inside a start tag or after the end");
    m_bInTag = true;
    ++m_depth;
  }
  void OnAttribute(const std::string& name, const std::string&) override {
    Check(m_bInTag && !name.empty(), "attribute outside a start tag or without a name");
  }
  void OnName(const std::string& name) override {
    Check(m_bInTag && !name.empty(), "name outside a start tag or empty");
    m_bInTag = false;
  }
  void OnEndTag(const std::string& name) override {
    Check(!m_bInTag && m_depth > 0 && !name.empty(), "end tag without an open element");
    --m_depth;
  }
  void OnText(const std::string& text) override {
    Check(!m_bInTag && m_depth > 0 && !text.empty(), "text outside an element or empty");
    Check(IsNormalised(text), "text not normalised: [" + text + "]");
  }
  void OnParseEnd() override {
    Check(!m_bEnded && !m_bInTag && m_depth == 0, "document ended inside an element");
    m_bEnded = true;
  }
  bool Ended() const { return m_bEnded; }

 private:
  static void Check(bool ok, const std::string& what) { FUZZ_REQUIRE(ok, what); }

  // Whitespace outside double-byte pairs: single blanks between other units only.
  static bool IsNormalised(const std::string& text) {
    bool blankBefore = true;  // no blank first
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\t' || c == '\n' || c == '\r') return false;
      if (c == ' ') {
        if (blankBefore) return false;
        blankBefore = true;
        continue;
      }
      blankBefore = false;
      if (plat::IsSjisLeadByte(static_cast<unsigned char>(c))) ++i;
    }
    return !blankBefore;
  }

  bool m_bInTag = false;
  bool m_bEnded = false;
  int m_depth = 0;
};

std::string Describe(const CNode& n) {
  std::string s = "<" + n.GetName() + " value=[" + n.GetValue() + "]";
  for (const CNameValue& a : n.Attributes()) s += " " + a.GetName() + "=[" + a.GetValue() + "]";
  s += ">";
  for (const CNode& c : n.Children()) s += Describe(c);
  return s + "</>";
}

// Equal names, values, attributes in order and children in order; every child's parent is its
// holder.
bool SameTree(const CNode& a, const CNode& b) {
  if (a.GetName() != b.GetName() || a.GetValue() != b.GetValue()) return false;
  if (a.Attributes().size() != b.Attributes().size() || a.Children().size() != b.Children().size()) return false;
  for (auto i = a.Attributes().begin(), j = b.Attributes().begin(); i != a.Attributes().end(); ++i, ++j)
    if (i->GetName() != j->GetName() || i->GetValue() != j->GetValue()) return false;
  for (auto i = a.Children().begin(), j = b.Children().begin(); i != a.Children().end(); ++i, ++j)
    if (!SameTree(*i, *j)) return false;
  return true;
}

// The text form's reading of a text value: whitespace runs become one blank, none at either end;
// double-byte pairs stay whole.
void NormaliseTexts(CNode& n) {
  if (n.Children().empty() && n.Attributes().empty() && !n.GetValue().empty()) {
    const std::string& raw = n.GetValue();
    std::string out;
    bool blank = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        blank = true;
        continue;
      }
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out += c;
      if (plat::IsSjisLeadByte(static_cast<unsigned char>(c)) && i + 1 < raw.size()) out += raw[++i];
    }
    n.SetValue(out);
    return;
  }
  for (CNode& c : n.Children()) NormaliseTexts(c);
}

void CheckParents(const CNode& n) {
  for (const CNode& c : n.Children()) {
    FUZZ_REQUIRE(c.GetParent() == &n, "a child's parent is not its holder");
    CheckParents(c);
  }
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  const std::string text(orvfuzz::AsText(data, size));

  CCallbackOrder order;
  std::istringstream in(text);
  const int direct = ParseNodeXml(in, order);
  FUZZ_REQUIRE(direct >= kParseAccepted && direct <= kParseStackOverflow, "unknown parse result");
  FUZZ_REQUIRE((direct == kParseAccepted) == order.Ended(), "end of document reported on a failure");

  CXmlBin bin;
  bin.m_strData0 = text;
  int result = -1;
  const CNode first = bin.GetNode(&result);
  FUZZ_REQUIRE(result == direct && first.GetParseResult() == direct, "the node parse differs from the parser's");
  if (result != kParseAccepted) {
    FUZZ_REQUIRE(first.GetName() == CNode::kAnonymousName && first.Children().empty() &&
                     first.Attributes().empty() && first.GetValue().empty(),
                 "a failed parse leaves a node that is not empty");
    return;
  }
  CheckParents(first);

  CXmlBin written;
  CNode expected(first);
  const bool replaced = !written.SetNode(first);
  if (replaced) {
    FUZZ_REQUIRE(!first.CanWriteXml() && written.m_strData0.empty(), "SetNode refused a writable tree");
    // Names are kept as they are; a name the text form cannot carry stays unwritable.
    if (!written.SetNodeReplacing(first)) {
      expected.ReplaceUncarriable();
      FUZZ_REQUIRE(!expected.CanWriteXml(), "SetNodeReplacing refused a tree whose values were replaced");
      return;
    }
    // A '?' in place of a lead byte can leave its second byte, a blank, as text whitespace,
    // which the text form normalises.
    expected.ReplaceUncarriable();
    NormaliseTexts(expected);
  }
  int again = -1;
  const CNode second = written.GetNode(&again);
  FUZZ_REQUIRE(again == kParseAccepted, "the text written does not parse: " + written.m_strData0);
  FUZZ_REQUIRE(SameTree(expected, second),
               "the tree changed through the text form: " + Describe(expected) + " became " + Describe(second));
  CXmlBin rewritten;
  FUZZ_REQUIRE(rewritten.SetNode(second), "the tree read back cannot be written: " + Describe(second));
  const CNode third = rewritten.GetNode(&again);
  FUZZ_REQUIRE(again == kParseAccepted && SameTree(second, third), "the tree changed on the second round");
  CXmlBin last;
  FUZZ_REQUIRE(last.SetNode(third) && last.m_strData0 == rewritten.m_strData0,
               "writing the tree read back gives other text: " + last.m_strData0);
  if (!replaced)
    FUZZ_REQUIRE(rewritten.m_strData0 == written.m_strData0, "a writable tree was written in two ways");
}

std::vector<std::string> FuzzSeeds() {
  CNode root("Params");
  root.GetOrCreatePath("iCount").Attribute("value").SetInt(3);
  root.GetOrCreatePath("Geometry/dSpacing").Attribute("value").SetDouble(0.125);
  root.GetOrCreatePath("Geometry/strName").Attribute("value").AssignValue("say \"hi\" & <go>");
  root.GetOrCreatePath("Geometry/strOther").Attribute("value").AssignValue("it's");
  root.GetOrCreatePath("Text").AddChild(CNode(CNode::kAnonymousName, "two words \x82\xA0", ""));
  CNode& mixed = root.GetOrCreatePath("Mixed");
  mixed.AddChild(CNode(CNode::kAnonymousName, "before", ""));
  mixed.AddChild(CNode("Empty"));
  mixed.AddChild(CNode(CNode::kAnonymousName, "after", ""));
  CNode& deep = root.GetOrCreatePath("a/b/c/d/e/f/g/h");
  deep.Attribute("x:y-z.1").AssignValue("\t tab\n");

  std::vector<std::string> seeds = {CTripleData::EmptyNodeText()};
  for (const CNode* n : {&root, &mixed, &deep}) {
    CXmlBin bin;
    bin.SetNodeReplacing(*n);
    seeds.push_back(bin.m_strData0);
  }
  return seeds;
}
