// Node XML text: writer layout, parser acceptance, nesting limits, refusals, round trips, files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "foundation/SmartLog.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/sync/NamedMutex.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "nodetree/tests/NodeTestTools.h"

namespace {

using nodetest::kDecl;

// The stream constructor parses at once and the node keeps the outcome: 0 for accepted text, 1 for
// a syntax error, 2 for nesting that is too deep.
CNode Parse(const std::string& text, int* result = nullptr) {
  std::istringstream in(text);
  CNode node(in);
  if (result) *result = node.GetParseResult();
  return node;
}

// The tree's text without the declaration line.
std::string Body(const CNode& node) {
  // A refused write gives an empty string, which doesn't start with the declaration. It is turned
  // into "(refused)" so that a comparison fails with a readable reason.
  const std::string text = node.WriteXmlString();
  return text.rfind(kDecl, 0) == 0 ? text.substr(kDecl.size()) : "(refused)";
}

using orvtest::ReadFile;

TEST(NodeXml, WorkedExampleIsByteExactAndReadsBack) {
  // Covers the main layouts at once: a child with an attribute, a child holding text, and an
  // attribute without a value.
  CNode root("Params");
  root.GetOrCreatePath("iCount").Attribute("value").SetInt(3);
  // Text is a child named "__" whose value is the text. A lone text child is written between the
  // tags on one line.
  root.GetOrCreatePath("Note").AddChild(CNode("__", "two words"));
  CNode& flags = root.GetOrCreatePath("Flags");
  flags.Attribute("a").AssignValue("1");
  // Creating the attribute without assigning to it is enough for b="" to be written.
  flags.Attribute("b");
  const std::string expected = kDecl +
                               "<Params>\n"
                               "    <iCount value=\"3\"/>\n"
                               "    <Note>two words</Note>\n"
                               "    <Flags a=\"1\" b=\"\"/>\n"
                               "</Params>\n";
  EXPECT_EQ(root.WriteXmlString(), expected);

  // Starting at -1, which is no parse result, shows that Parse really stored one.
  int result = -1;
  CNode back = Parse(expected, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(back.WriteXmlString(), expected);
  // The parser gives text the same "__" name, so a path can reach it like any other child.
  EXPECT_EQ(back.GetCopyByPath("Note/__").GetValue(), "two words");
  EXPECT_EQ(back.GetCopyByPath("iCount").GetAttribute("value").GetValue(), "3");

  // The parsed root is clear, everything below it marked; a change deep down stops there.
  EXPECT_FALSE(back.IsModified());
  CNode& flagsBack = *back.FindChild("Flags");
  EXPECT_TRUE(flagsBack.IsModified());
  // Flags is marked from the parse, so the climb ends right there and the root never hears of the
  // change. Code that watches only the root's flag after a parse would miss it.
  flagsBack.Attribute("a").SetInt(2);
  EXPECT_FALSE(back.IsModified());

  // The reply record carries the same text.
  CXmlBin bin;
  ASSERT_TRUE(bin.SetNode(root));
  EXPECT_EQ(bin.m_strData0, expected);
  int parsed = -1;
  EXPECT_EQ(bin.GetNode(&parsed).WriteXmlString(), expected);
  EXPECT_EQ(parsed, 0);
}

TEST(NodeXml, WriterLayout) {
  struct Case {
    const char* what;
    CNode tree;
    const char* body;
    const char* reread;  // body after a parse, when it differs
  };
  // A lone child without attributes follows the opening tag on the same line, yet brings its own
  // indent and line end. Compare FilesAndSaveFlags, where a lone child with an attribute gets a
  // new line.
  auto wrap = [] {
    CNode n("Wrap");
    n.GetOrCreatePath("Child");
    return n;
  };
  // R has two children and breaks its lines; S has only T and doesn't. T still carries the eight
  // blanks of its depth, and S's closing tag comes without indent.
  auto deepWrap = [] {
    CNode n("R");
    n.GetOrCreatePath("S/T");
    n.GetOrCreatePath("S2");
    return n;
  };
  // C has both a value and an attribute, and only the attribute is written. D has a value alone,
  // so it becomes plain text and its name is lost: after a parse it is a "__" child.
  auto valueLost = [] {
    CNode n("R");
    CNode& c = n.GetOrCreatePath("C");
    c.SetValue("lost");
    c.Attribute("k").AssignValue("v");
    n.GetOrCreatePath("D").SetValue("bare");
    return n;
  };
  // Two text children are written on separate lines, but the reader folds the blanks and line end
  // between them into one blank and makes a single text, "one two". This is the one case here
  // whose second writing differs from the first.
  auto twoTexts = [] {
    CNode n("R");
    n.AddChild(CNode("__", "one"));
    n.AddChild(CNode("__", "two"));
    return n;
  };
  // Quotes are chosen by content: double quotes by default, single quotes when the value itself
  // holds a double one. The '&' is written as it stands.
  auto singleQuoted = [] {
    CNode n("R");
    n.Attribute("q").AssignValue("say \"hi\" & x");
    return n;
  };
  const Case cases[] = {
      {"inline child keeps its indent", wrap(), "<Wrap>    <Child/>\n</Wrap>\n", nullptr},
      {"inline child at depth", deepWrap(), "<R>\n    <S>        <T/>\n</S>\n    <S2/>\n</R>\n", nullptr},
      {"value beside attributes is not written; a bare value becomes text", valueLost(),
       "<R>\n    <C k=\"v\"/>\n    bare\n</R>\n", nullptr},
      {"two texts join", twoTexts(), "<R>\n    one\n    two\n</R>\n", "<R>one two</R>\n"},
      {"a value with double quotes goes in single quotes", singleQuoted(), "<R q='say \"hi\" & x'/>\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string body = Body(c.tree);
    EXPECT_EQ(body, c.body);
    int result = -1;
    const CNode back = Parse(kDecl + body, &result);
    EXPECT_EQ(result, 0);
    // Writing the parsed tree again must give the same body, or the reread text if the case has
    // one, so the layout settles after one round.
    EXPECT_EQ(Body(back), c.reread ? c.reread : c.body);
  }
}

TEST(NodeXml, ParserAcceptsAndRejects) {
  struct Case {
    std::string text;
    int result;
    std::string body;  // the parsed tree written again (accepted texts)
  };
  // A byte order mark isn't accepted before the first tag, though it is legal in UTF-8 files.
  const std::string bom = "\xEF\xBB\xBF";
  // Some results differ from a standard XML parser. Closing names aren't compared, so "<a></b>"
  // passes. A repeated attribute takes the last value and keeps the first one's place. Entities
  // such as "&amp;" stay as they are, in values and text alike. Comments vanish even inside a name
  // or a value. Quotes in text are refused. The byte pair 83 5C is one character, so its 5C isn't
  // seen as a backslash. The NUL case passes its length, 10, since a plain literal would end at
  // the NUL.
  const Case cases[] = {
      {"<a>  two   words </a>", 0, "<a>two words</a>\n"},
      {"<a x=\"  x  \"/>", 0, "<a x=\"  x  \"/>\n"},
      {"<a x=\"1\" x=\"2\" y = '3'/>", 0, "<a x=\"2\" y=\"3\"/>\n"},
      {"<a x=\"1\"x=\"2\"/>", 1, ""},
      {"<a></b>", 0, "<a/>\n"},
      {"<a/><b/>", 1, ""},
      {"<a/>text", 1, ""},
      {"<a/>\r\n\t ", 0, "<a/>\n"},
      {kDecl + kDecl + "<a/>", 1, ""},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>", 0, "<a/>\n"},
      {bom + "<a/>", 1, ""},
      {"<a b=\"&amp;\">&amp;</a>", 0, "<a b=\"&amp;\">&amp;</a>\n"},
      {"<a b=\"x<!-- c -->y\"/>", 0, "<a b=\"xy\"/>\n"},
      {"<!-- lead --><na<!-- in a name -->me/>", 0, "<name/>\n"},
      {"<a/><!-- never closed", 1, ""},
      {"<a/><!-- x - >", 1, ""},
      {"<?xml never closed", 1, ""},
      {"<?x?y<a/>", 0, "<a/>\n"},  // "<?" without "?>" reads as whitespace
      {"", 1, ""},
      {"   ", 1, ""},
      {"<a>x<b/>y<c/>z</a>", 0, "<a>\n    x\n    <b/>\n    y\n    <c/>\n    z\n</a>\n"},
      {"<a>it's</a>", 1, ""},
      {"<a>\"q\"</a>", 1, ""},
      {"<a>1 < 2</a>", 1, ""},
      {"<a>1 > 2 = /x</a>", 0, "<a>1 > 2 = /x</a>\n"},
      {std::string("<a>x\0y</a>", 10), 1, ""},
      {"<a>\x7f</a>", 1, ""},
      {"<a>\x80</a>", 1, ""},
      {"<a x='\x1f'/>", 1, ""},
      {"<\x83\x5c k=\"\x83\x5c\">\x83\x5c\xb1</\x83\x5c>", 0, "<\x83\x5c k=\"\x83\x5c\">\x83\x5c\xb1</\x83\x5c>\n"},
      {"<a>\x83", 1, ""},  // a lead byte without its second byte
      {"<1a/>", 1, ""},
      {"<_a.b-c:d9/>", 0, "<_a.b-c:d9/>\n"},
      {"< a/>", 1, ""},
      {"<a / >", 1, ""},
      {"<a></a >", 0, "<a/>\n"},
  };
  // SCOPED_TRACE adds the input to a failure message; without it a failing row of this table
  // couldn't be told from the others.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int result = -1;
    const CNode node = Parse(c.text, &result);
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
      // Only accepted texts are compared as trees. The body is the tree written again, so it shows
      // how the parser normalised the input, such as "<a></b>" becoming "<a/>".
      EXPECT_EQ(Body(node), c.body);
    } else {
      // A failed parse leaves the empty node, and says so.
      EXPECT_EQ(node.GetName(), "__");
      EXPECT_TRUE(node.Children().empty());
      EXPECT_TRUE(node.Attributes().empty());
    }
  }
}

TEST(NodeXml, FailedParseIsVisibleThroughTheRecord) {
  CXmlBin bin;
  // Since closing names aren't compared, "</a>" closes b here. That leaves a open at the end of
  // the input, which is the syntax error.
  bin.m_strData0 = kDecl + "<a><b></a>";
  int result = -1;
  const CNode node = bin.GetNode(&result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(node.GetParseResult(), 1);
  // The empty node can itself be written, so the caller of GetNode gets a usable tree and must
  // look at the result to notice the failure.
  EXPECT_EQ(Body(node), "<__/>\n");

  // Reparsing into a used node clears it first.
  CNode reused = Parse("<a><b/></a>");
  std::istringstream bad("<x");
  // The node held a and b before; neither may survive a failed parse, or old data would pass for
  // new.
  EXPECT_EQ(reused.ParseXml(bad), 1);
  EXPECT_EQ(Body(reused), "<__/>\n");
}

TEST(NodeXml, FailuresAreLogged) {
  const auto dir = orvtest::MakeTempDir("log");
  const int channel =
      CSmartLog_::GetiLogFileAccessKey((dir / "Node").wstring(), "", L"_%Y%m%d", false, false, false);
  // On another channel the three failures below would be logged to a different file than the one
  // read here.
  ASSERT_EQ(channel, 0);  // library code logs on channel 0
  Parse("<a><b></a>");
  CNode bad("R");
  // The '<' in the value makes the writer refuse the whole tree, which is the second log line
  // looked for.
  bad.GetOrCreatePath("x").Attribute("k").AssignValue("a<b");
  bad.WriteXmlString();
  CTripleData t;
  // The first four bytes announce 16 bytes of text but only four follow. The '<' in byte 4 is
  // needed for the text to be taken as a binary record at all, so that the length is looked at.
  t.LoadFromText(std::string("\x10\0\0\0<abc", 8));
  const std::filesystem::path logFile(CSmartLog_::GetFilePath(channel));
  const std::string log = ReadFile(logFile);
  // Each line stands one level in, under the scope its log object opened.
  EXPECT_NE(log.find("nPf1 |     CNode::ParseXml(): the node text does not parse (result 1: syntax error)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("nWr1 |     CNode::WriteXmlDocument(): refused"), std::string::npos);
  EXPECT_NE(log.find("nTl1 |     CTripleData::LoadFromText(): a string length runs past the 8 bytes"),
            std::string::npos);
  // The parse failure must also reach the separate error log, besides the ordinary one.
  EXPECT_NE(ReadFile(std::filesystem::path(CSmartLog_::GetErrorLogFileName())).find("nPf1 |"), std::string::npos);
}

std::string Nested(int levels, const std::string& attributes, bool emptyInnermost) {
  // Builds levels - 1 open elements around one innermost element and closes them again: 3 levels
  // give <e><e><e/></e></e>.
  std::string text;
  for (int i = 0; i < levels - 1; ++i) text += "<e" + attributes + ">";
  text += emptyInnermost ? "<e" + attributes + "/>" : "<e" + attributes + "></e>";
  for (int i = 0; i < levels - 1; ++i) text += "</e>";
  return text;
}

TEST(NodeXml, NestingLimits) {
  // Both spellings of an empty element must count the same towards the limit.
  for (bool emptyInnermost : {true, false}) {
    SCOPED_TRACE(emptyInnermost ? "<e/> innermost" : "<e></e> innermost");
    int result = -1;
    // 64 elements are the most the parser takes; the 65th gives result 2, which callers can tell
    // from a syntax error.
    Parse(Nested(64, "", emptyInnermost), &result);
    EXPECT_EQ(result, 0);
    Parse(Nested(65, "", emptyInnermost), &result);
    EXPECT_EQ(result, 2);
    // Attributes use up one more level: with k="1" on each element 63 still pass and 64 are
    // refused.
    Parse(Nested(63, " k=\"1\"", emptyInnermost), &result);
    EXPECT_EQ(result, 0);
    Parse(Nested(64, " k=\"1\"", emptyInnermost), &result);
    EXPECT_EQ(result, 2);
  }
  // What the writer makes of 64 levels reads back.
  CNode deep("e");
  CNode* at = &deep;
  // The loop adds 63 elements below the root, which makes 64 levels with the root counted.
  for (int i = 1; i < 64; ++i) at = &at->GetOrCreatePath("e");
  const std::string text = deep.WriteXmlString();
  int result = -1;
  EXPECT_EQ(Parse(text, &result).WriteXmlString(), text);
  EXPECT_EQ(result, 0);
  at->GetOrCreatePath("e");
  // The writer doesn't apply the limit. It writes 65 levels without complaint, and only reading
  // them back fails, with 2.
  Parse(deep.WriteXmlString(), &result);
  EXPECT_EQ(result, 2);
}

// Cut and mangled texts end in a result, never in a read past the input.
TEST(NodeXml, TruncatedAndMangledTextsAreRefused) {
  // Holds a bit of everything that can be cut in two: declaration, comment, both kinds of quotes,
  // double-byte characters, a single-byte katakana and nested tags.
  const std::string full = kDecl +
                           "<!-- c --><R a=\"1\" b='\x83\x5c'>\n    text \xb1\n    <C><D k=\"v\"/></C>\n"
                           "    <E>\x93\xfa</E>\n</R>\n";
  int result = -1;
  Parse(full, &result);
  ASSERT_EQ(result, 0);
  // The bound leaves out the text that lacks only its last line feed, because that one is complete
  // and parses. The longest prefix tried has lost the final '>' as well.
  for (std::size_t n = 0; n + 1 < full.size(); ++n) {
    const CNode node = Parse(full.substr(0, n), &result);
    EXPECT_EQ(result, 1) << n;
    EXPECT_EQ(node.GetName(), "__");
  }
  // A fixed seed gives the same 2000 texts in each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int i = 0; i < 2000; ++i) {
    std::string mangled = full;
    for (int k = 0; k < 3; ++k) mangled[rng() % mangled.size()] = static_cast<char>(rng());
    Parse(mangled, &result);
    // Three changed bytes may still leave a valid text, for instance when they fall inside a
    // value, so only the range of results can be checked.
    EXPECT_TRUE(result >= 0 && result <= 2);
  }
}

TEST(NodeXml, WriterRefusesWhatCannotReadBack) {
  struct Case {
    const char* what;
    std::string name;
    std::string attribute;
    std::string value;
    std::string text;
  };
  // Each row breaks one rule of the form. The names and values sit in a child, not in the root, so
  // the writer has to check the whole tree before it can answer.
  const Case cases[] = {
      {"empty name", "", "", "", ""},
      {"name starts with a digit", "1a", "", "", ""},
      {"name with a blank", "a b", "", "", ""},
      {"attribute name with '='", "a", "k=", "v", ""},
      {"value with both quotes", "a", "k", "it's \"x\"", ""},
      {"value with '<'", "a", "k", "a<b", ""},
      {"value with a control byte", "a", "k", "\x01", ""},
      {"value ends in a lead byte", "a", "k", "x\x83", ""},
      {"value with a bad second byte", "a", "k", "\x83\x20", ""},
      {"text with a quote", "a", "", "", "don't"},
      {"text with '<'", "a", "", "", "<b/>"},
      {"text with a NUL", "a", "", "", std::string("x\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CNode root("R");
    CNode& n = root.GetOrCreatePath("child");
    n.SetName(c.name);
    // An empty attribute name or text in the table means that the case has none.
    if (!c.attribute.empty()) n.Attribute(c.attribute).AssignValue(c.value);
    if (!c.text.empty()) n.AddChild(CNode("__", c.text));
    bool ok = true;
    // All ways out must agree: the string is empty, the stream gets not a single byte, the record
    // and the file report false. The check therefore has to come before the first byte is written.
    EXPECT_EQ(root.WriteXmlString(&ok), "");
    EXPECT_FALSE(ok);
    std::ostringstream out;
    EXPECT_FALSE(root.WriteXml(out, 0, false));
    EXPECT_EQ(out.str(), "");
    CXmlBin bin;
    EXPECT_FALSE(bin.SetNode(root));
    EXPECT_FALSE(root.WriteXmlFile((orvtest::MakeTempDir() / "x.xml").wstring()));
  }
  // A root that would be bare text is no document.
  CNode bare("R", "text");
  // A node with a value but no attributes or children is written as text without its name, and a
  // document needs an element as its root.
  EXPECT_FALSE(bare.CanWriteXml());
  EXPECT_EQ(bare.WriteXmlString(), "");
  std::ostringstream embedded;
  EXPECT_TRUE(bare.WriteXml(embedded, 1, false));  // inside a tree it is fine
  EXPECT_EQ(embedded.str(), "    text\n");
}

// Random trees of what the form carries: ASCII, half-width katakana, kanji (some with a second
// byte 0x5C) and hiragana.
class TreeMaker {
 public:
  // The seed alone decides the sequence of trees, so a failing index can be built again.
  explicit TreeMaker(unsigned seed) : m_rng(seed) {}

  CNode Make() {
    CNode root(Name());
    Fill(root, 0);
    return root;
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }

  std::string DoubleByte() {
    // The second byte runs from 9F to F1, the hiragana of Shift_JIS row 82.
    if (Pick(2)) return {'\x82', static_cast<char>(0x9F + Pick(0x53))};  // hiragana
    // There are 188 valid second bytes: 40 to 7E (63 of them) and 80 to FC (125). Pick 62 gives 7E
    // and 63 gives 80, which steps over 7F. Pick 28 gives 5C, the backslash byte that a bytewise
    // parser would trip over.
    const int trail = Pick(188);
    return {static_cast<char>(0x89 + Pick(15)), static_cast<char>(trail < 63 ? 0x40 + trail : 0x80 + trail - 63)};
  }
  std::string Name() {
    static const std::string first = "ABCXYZabcxyz_";
    static const std::string rest = "ABCXYZabcxyz_0123456789-.";
    // A name starts with a letter, an underscore or a double-byte character; digits, '-' and '.'
    // come only later, as the parser refuses a name such as "1a".
    std::string s(1, first[Pick(static_cast<int>(first.size()))]);
    if (Pick(3) == 0) s = DoubleByte();
    for (int i = Pick(6); i > 0; --i) {
      const int k = Pick(5);
      if (k == 0) s += DoubleByte();
      else if (k == 1) s += static_cast<char>(0xB1 + Pick(20));  // half-width katakana
      else s += rest[Pick(static_cast<int>(rest.size()))];
    }
    return s;
  }
  // Text without '&' or "]]>" (xmllint) and without leading, trailing or doubled blanks (the
  // reader normalises those).
  std::string Value(bool attribute) {
    // No '<', which the form can't carry. The single quote is missing as well, because an
    // attribute value may get a double quote below and a value with both kinds is refused.
    static const std::string plain = "abcXYZ019 .,:;=+-*/%#!?()[{}|~^@$>_\\`";
    std::string s;
    for (int i = Pick(12); i > 0; --i) {
      const int k = Pick(6);
      if (k == 0) s += DoubleByte();
      else if (k == 1) s += static_cast<char>(0xA6 + Pick(40));
      else if (k == 2 && attribute) s += Pick(2) ? '"' : '\t';
      else s += plain[Pick(static_cast<int>(plain.size()))];
    }
    if (!attribute) {
      std::string t;
      for (char c : s)
        if (!(c == ' ' && (t.empty() || t.back() == ' ')) && c != ']') t += c;
      while (!t.empty() && t.back() == ' ') t.pop_back();
      // A text child must not end up empty, so "t" stands in.
      s = t.empty() ? "t" : t;
    }
    return s;
  }
  void Fill(CNode& node, int depth) {
    for (int i = Pick(4); i > 0; --i) node.Attribute(Name()).AssignValue(Value(true));
    // The root is depth 0, so elements go at most five levels deep, far from the parser's limit of
    // 64.
    if (depth >= 4) return;
    // Remembers that the last pass added a text: neighbouring texts read back as one, like the
    // "one two" of WriterLayout.
    bool lastText = false;
    for (int i = Pick(5); i > 0; --i) {
      if (!lastText && Pick(4) == 0) {
        node.AddChild(CNode("__", Value(false)));
        lastText = true;
      } else {
        // A name can come up twice; the existing child is then found and filled further. Names
        // hold no '/', so the path is a single step.
        CNode& c = node.GetOrCreatePath(Name());
        Fill(c, depth + 1);
        lastText = false;
      }
    }
  }

  std::mt19937 m_rng;
};

TEST(NodeXml, ReplacingWriterKeepsEverythingItCanCarry) {
  struct Case {
    const char* what;
    std::string value;     // an attribute value, or with bText a text child
    bool bText;
    std::string expected;  // what reads back
  };
  // Where SetNode refuses a tree, SetNodeReplacing puts '?' for each byte that can't be carried.
  // In a value the kind of quote that comes first stays and the other is replaced; in text both
  // kinds go. A lone lead byte is replaced by itself, so the blank after it survives in "? y". The
  // literal before "c" is split because "\x01c" would be one hex escape.
  const Case cases[] = {
      {"carriable value stays", "Job_1 \x83\x41 it's", false, "Job_1 \x83\x41 it's"},
      {"'<' and a control byte", "a<b\x01" "c", false, "a?b?c"},
      {"both quotes: the later kind goes", "it's \"x\"", false, "it's ?x?"},
      {"both quotes, double first", "\"x\" it's", false, "\"x\" it?s"},
      {"lone lead byte at the end", "x\x83", false, "x?"},
      {"lead byte with a bad second byte", "\x83\x20" "y", false, "? y"},
      {"text with quotes and a NUL", std::string("don't \"x\"\0", 10), true, "don?t ?x??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CNode root("R");
    CNode& child = root.GetOrCreatePath("child");
    if (c.bText) {
      child.AddChild(CNode("__", c.value));
    } else {
      child.Attribute("value").AssignValue(c.value);
    }
    // A sibling with an ordinary value shows that mending one node leaves the rest alone.
    root.GetOrCreatePath("other").Attribute("value").AssignValue("kept");
    CXmlBin bin;
    ASSERT_TRUE(bin.SetNodeReplacing(root));
    int parse = -1;
    const CNode back = bin.GetNode(&parse);
    ASSERT_EQ(parse, 0);
    const CNode* readChild = back.FindChild("child");
    ASSERT_NE(readChild, nullptr);
    const std::string got =
        c.bText ? readChild->Children().front().GetValue() : readChild->GetAttribute("value").GetValue();
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(back.FindChild("other")->GetAttribute("value").GetValue(), "kept");
  }
  // A name the form cannot carry is not mended.
  CNode bad("R");
  // Replacing a byte in a name would turn it into another node for whoever looks it up, so the
  // tree is refused as a whole.
  bad.GetOrCreatePath("child").SetName("1a");
  CXmlBin bin;
  EXPECT_FALSE(bin.SetNodeReplacing(bad));
}

TEST(NodeXml, RandomTreesRoundTripAndPassOutsideChecks) {
  // A missing tool leaves out its own check only: the round trips run either way.
  const bool haveXmllint = ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("xmllint"), "xmllint");
  const bool haveIconv = ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("iconv"), "iconv");
  const auto dir = orvtest::MakeTempDir("xml");
  TreeMaker maker(20240611u);
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    const CNode tree = maker.Make();
    bool ok = false;
    const std::string first = tree.WriteXmlString(&ok);
    // TreeMaker builds only what the form can carry, so a refusal here means that writer and
    // generator disagree about the rules.
    ASSERT_TRUE(ok);
    int result = -1;
    const CNode back = Parse(first, &result);
    ASSERT_EQ(result, 0);
    // Comparing the two texts covers names, attributes, their order and the nesting in one go.
    ASSERT_EQ(back.WriteXmlString(), first);

    if (i % 6 != 0) continue;  // the outside tools on every sixth tree
    const auto path = dir / ("t" + std::to_string(i) + ".xml");
    ASSERT_TRUE(tree.WriteXmlFile(path.wstring()));
    std::string crlf;
    // In memory lines end in LF, in the file in CR LF; the expected bytes are derived from the
    // string so that nothing else may differ.
    for (char c : first) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(ReadFile(path), crlf);
    if (haveIconv) {
      EXPECT_EQ(std::system(("iconv -f CP932 -t UTF-8 '" + path.string() + "' >/dev/null").c_str()), 0);
    }
    if (haveXmllint) {
      EXPECT_EQ(std::system(("xmllint --noout '" + path.string() + "'").c_str()), 0);
    }
  }
}

TEST(NodeXml, FilesAndSaveFlags) {
  const auto dir = orvtest::MakeTempDir("save");
  CNode root("R");
  root.GetOrCreatePath("a").Attribute("value").SetInt(1);

  // The narrow path is Shift_JIS; on disk the name is UTF-8.
  const std::string narrow = (dir / "").string() + "\x93\xfa.xml";  // U+65E5
  // SaveCopy writes the same file but leaves the modified flag, as the tree's own file is still
  // behind. Save clears it.
  EXPECT_TRUE(root.SaveCopy(narrow));
  EXPECT_TRUE(root.IsModified());
  EXPECT_TRUE(root.Save(narrow));
  EXPECT_FALSE(root.IsModified());
  EXPECT_EQ(ReadFile(dir / "\u65e5.xml"),
            "<?xml version='1.0' encoding='Shift_JIS' ?>\r\n<R>\r\n    <a value=\"1\"/>\r\n</R>\r\n");
  std::ifstream in(dir / "\u65e5.xml", std::ios::binary);
  EXPECT_EQ(CNode(in).GetParseResult(), 0);  // the reader takes CR LF as whitespace

  // Nothing written: no flag cleared.
  root.SetModified();
  // The folder doesn't exist and isn't created. Clearing the flag in spite of that would lose the
  // user's changes unnoticed.
  EXPECT_FALSE(root.Save((dir / "missing" / "x.xml").string()));
  EXPECT_TRUE(root.IsModified());
  EXPECT_FALSE(root.WriteXmlFile(L""));
}

TEST(NodeXml, TextWorkWaitsForTheSharedMutex) {
  // A second handle on the mutex that nodes without a mutex name of their own share; the name must
  // match the library's exactly, or the worker wouldn't wait.
  plat::NamedMutex shared(L"Qvxk_CNode");
  std::atomic<bool> done{false};
  shared.Lock();
  std::thread worker([&] {
    CNode n("A");
    n.WriteXmlString();
    done = true;
  });
  // A node with a mutex of its own does not wait.
  CNode own("B", "", "OrvellaTestOwnNodeMutex");
  std::istringstream in("<b/>");
  EXPECT_EQ(own.ParseXml(in), 0);
  // Gives the worker time to reach the mutex. A slow start can't make the test fail, since done is
  // then still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done);
  // The unlock has to come before the join: the worker can't finish while the mutex is held, and
  // join would wait for good.
  shared.Unlock();
  worker.join();
  EXPECT_TRUE(done);
}

}  // namespace
