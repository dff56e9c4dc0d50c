// Editing in place: resulting texts, cursor effects, index upkeep, and xmllint on what is built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "foundation/Xml/XmlDocument.h"
#include "foundation/tests/XmlTestAccess.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

using Access = CXmlDocumentTestAccess;

namespace {

using orvtest::Narrow;

// Saves every document and runs xmllint --noout over all of them in one call.
void ExpectXmllintAccepts(const std::vector<const CXmlDocument*>& docs) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  const auto dir = orvtest::MakeTempDir("xmllint");
  std::string command = "xmllint --noout";
  for (std::size_t i = 0; i < docs.size(); ++i) {
    // Saving puts its own log into the document's report, and the documents arrive as const, so a
    // copy is saved.
    CXmlDocument copy;
    copy.Assign(*docs[i]);
    const auto path = dir / ("doc" + std::to_string(i) + ".xml");
    // A failed assertion returns from this helper but not from the calling test, so callers make
    // this their last step.
    ASSERT_TRUE(copy.SaveFile(plat::FromUtf8(path.string())));
    command += " '" + path.string() + "'";
  }
  // One rejected document makes the whole run fail; the printed command lists the files to try one
  // by one.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// A document built in memory: declaration, root and a few values, as the viewers write them.
bool BuildList(CXmlDocument& d) {
  // The chain stops at the first step that fails. IntoElement has to come between the two
  // AddElement calls, or Item would be added beside List instead of inside it. Item is still the
  // current element at the end, so a further AddElement puts its element right after it.
  return d.AddNode(XML_NODE_PI, L"xml version='1.0' encoding='UTF-8'") && d.AddElement(L"List") &&
         d.IntoElement() && d.AddElement(L"Item", L"a<b") &&
         d.SetAttribute(d.GetCurrentPos(), L"id", L"1");
}

}  // namespace

TEST(XmlEdit, EditTable) {
  struct Case {
    const char* what;
    const wchar_t* initial;  // nullptr: a new document
    std::function<bool(CXmlDocument&)> edit;
    // What the edit returns. False does not mean that the text is unchanged: a subdocument of two
    // elements is inserted and still gives false.
    bool result;
    std::wstring text;
  };
  // Each row starts from a new document, and expected texts are exact down to the line breaks.
  // Positions given as plain numbers are index records, which a parse numbers in document order:
  // in a root r with one child a, r is 1 and a is 2.
  const Case cases[] = {
      {"built list", nullptr, BuildList, true,
       L"<?xml version='1.0' encoding='UTF-8'?>\r\n<List>\r\n<Item id=\"1\">a&lt;b</Item>\r\n</List>\r\n"},
      {"second item on its own line", nullptr,
       [](CXmlDocument& d) { return BuildList(d) && d.AddElement(L"Item", L"2"); }, true,
       L"<?xml version='1.0' encoding='UTF-8'?>\r\n<List>\r\n<Item id=\"1\">a&lt;b</Item>\r\n<Item>2</Item>\r\n"
       L"</List>\r\n"},
      {"child without current element", L"<r/>",
       [](CXmlDocument& d) { return d.AddElement(L"x", nullptr, XML_ADD_AS_CHILD); }, false, L"<r/>"},
      {"child after the child position", L"<r>\r\n<a/>\r\n<b/>\r\n</r>\r\n",
       [](CXmlDocument& d) {
         // FindChildElement sets the child position to a, so c is inserted between a and b and not
         // behind the last child.
         const bool ok = d.FindElement(L"r") && d.FindChildElement(L"a") &&
                         d.AddElement(L"c", nullptr, XML_ADD_AS_CHILD);
         // Adding a child leaves the current element alone; the child position moves to the new
         // element. Its markup takes in the line break that follows it.
         EXPECT_EQ(d.GetCurrentPos(), 1);
         EXPECT_EQ(d.GetElementMarkup(d.GetChildPos()), L"<c/>\r\n");
         return ok;
       },
       true, L"<r>\r\n<a/>\r\n<c/>\r\n<b/>\r\n</r>\r\n"},
      {"child as last child", L"<r><a/></r>",
       [](CXmlDocument& d) { return d.FindElement() && d.AddElement(L"c", nullptr, XML_ADD_AS_CHILD); }, true,
       L"<r><a/><c/>\r\n</r>"},
      {"child of an element without content", L"<p></p>",
       [](CXmlDocument& d) { return d.FindElement() && d.AddElement(L"x", nullptr, XML_ADD_AS_CHILD); }, true,
       L"<p>\r\n<x/>\r\n</p>"},
      {"child of an empty-element tag", L"<p a=\"1\" />",
       [](CXmlDocument& d) { return d.FindElement() && d.AddElement(L"x", L"1", XML_ADD_AS_CHILD); }, true,
       L"<p a=\"1\" >\r\n<x>1</x>\r\n</p>"},
      {"child of an unended element", L"<r><p></r>",
       [](CXmlDocument& d) { return d.FindElement(L"//p") && d.AddElement(L"x", nullptr, XML_ADD_AS_CHILD); },
       true, L"<r><p>\r\n<x/>\r\n</p></r>"},
      {"without line breaks", L"<p/>",
       [](CXmlDocument& d) {
         // The second call continues from the child position left by the first, which gives x
         // before y.
         return d.FindElement() && d.AddElement(L"x", nullptr, XML_ADD_AS_CHILD | XML_ADD_NO_LINEBREAK) &&
                d.AddElement(L"y", nullptr, XML_ADD_AS_CHILD | XML_ADD_NO_LINEBREAK);
       },
       true, L"<p><x/><y/></p>"},
      {"empty name", L"<r/>", [](CXmlDocument& d) { return d.FindElement() && d.AddElement(L""); }, false, L"<r/>"},
      {"integer element", L"<r/>",
       [](CXmlDocument& d) { return d.FindElement() && d.AddElementInt(L"n", -42, XML_ADD_AS_CHILD); }, true,
       L"<r>\r\n<n>-42</n>\r\n</r>"},

      {"SetValue creates a path", nullptr, [](CXmlDocument& d) { return d.SetValue(L"/A/B/@x", L"v"); }, true,
       L"<A>\r\n<B x=\"v\"/>\r\n</A>\r\n"},
      {"SetValue appends a second top-level element", L"<C/>",
       [](CXmlDocument& d) { return d.SetValue(L"/A/B/@x", L"v"); }, true, L"<C/><A>\r\n<B x=\"v\"/>\r\n</A>\r\n"},
      {"SetValue creates below a matched element", L"<A><B/></A>",
       [](CXmlDocument& d) {
         // A exists, so the path is created from C on. The cursor ends on the last step, D, whose
         // text is then read back.
         const bool ok = d.SetValue(L"/A/C/D", L"t");
         EXPECT_EQ(d.GetNodeText(d.GetCurrentPos()), L"t");
         return ok;
       },
       true, L"<A><B/><C>\r\n<D>t</D>\r\n</C>\r\n</A>"},
      {"SetValue sets an attribute", L"<A><B x='1'/></A>", [](CXmlDocument& d) { return d.SetValue(L"/A/B/@x", L"2"); },
       true, L"<A><B x=\"2\"/></A>"},
      {"SetValue sets element data", L"<A><B>old</B></A>", [](CXmlDocument& d) { return d.SetValue(L"/A/B", L"n&w"); },
       true, L"<A><B>n&amp;w</B></A>"},
      {"SetValue with a predicate", L"<A><B i=\"1\"/><B i=\"2\"/></A>",
       [](CXmlDocument& d) { return d.SetValue(L"/A/B[@i='2']/@x", L"y"); }, true,
       L"<A><B i=\"1\"/><B i=\"2\" x=\"y\"/></A>"},
      {"SetValue relative", L"<A><B/></A>",
       [](CXmlDocument& d) { return d.FindElement() && d.IntoElement() && d.SetValue(L"B", L"t"); }, true,
       L"<A><B>t</B></A>"},
      {"SetValue relative without match", L"<A/>", [](CXmlDocument& d) { return d.SetValue(L"B", L"t"); }, false,
       L"<A/>"},
      {"SetValue predicate on a missing step", L"<A/>", [](CXmlDocument& d) { return d.SetValue(L"/A/B[2]/@x", L"t"); },
       false, L"<A/>"},
      {"SetValue on an element with children", L"<A><B><C/></B></A>",
       [](CXmlDocument& d) { return d.SetValue(L"/A/B", L"t"); }, false, L"<A><B><C/></B></A>"},
      {"SetValue invalid path", L"<A/>", [](CXmlDocument& d) { return d.SetValue(L"/A/", L"t"); }, false, L"<A/>"},

      {"SetElementData expands <a/>", L"<a/>", [](CXmlDocument& d) { return d.SetElementData(1, L"x&y"); }, true,
       L"<a>x&amp;y</a>"},
      {"SetElementData replaces content", L"<r><a>old<!--c--></a></r>",
       [](CXmlDocument& d) { return d.SetElementData(2, L"\"new\"\r\n"); }, true, L"<r><a>\"new\"\r\n</a></r>"},
      {"SetElementData ends an unended element", L"<r><a></r>", [](CXmlDocument& d) { return d.SetElementData(2, L"t"); },
       true, L"<r><a>t</a></r>"},
      {"SetElementData on an element with children", L"<r><a/></r>",
       [](CXmlDocument& d) { return d.SetElementData(1, L"t"); }, false, L"<r><a/></r>"},

      {"SetAttribute requotes", L"<a k='1'/>",
       [](CXmlDocument& d) { return d.FindElement() && d.SetAttribute(1, L"k", L"2\""); }, true,
       L"<a k=\"2&quot;\"/>"},
      {"SetAttribute adds before the tag end", L"<a b=\"1\" />",
       [](CXmlDocument& d) { return d.FindElement() && d.SetAttributeInt(1, L"c", 2); }, true,
       L"<a b=\"1\" c=\"2\" />"},
      {"SetAttribute on an element with content", L"<r><a>x<b/></a></r>",
       [](CXmlDocument& d) {
         // The start tag grows in front of existing content, so everything behind it shifts.
         // Finding b afterwards shows that the child records outlived the edit.
         const bool ok = d.FindElement(L"//a") && d.SetAttribute(2, L"c", L"<&>'");
         EXPECT_TRUE(d.FindChildElement(L"b"));
         return ok;
       },
       true, L"<r><a c=\"&lt;&amp;&gt;&apos;\">x<b/></a></r>"},
      {"SetAttribute gives a value", L"<a k>x</a>",
       [](CXmlDocument& d) { return d.FindElement() && d.SetAttribute(1, L"k", L"v"); }, true, L"<a k=\"v\">x</a>"},
      {"SetAttribute replaces an unquoted value", L"<a k=1>x</a>",
       [](CXmlDocument& d) { return d.FindElement() && d.SetAttribute(1, L"k", L"v"); }, true, L"<a k=\"v\">x</a>"},
      {"SetAttribute keeps the '/' of an empty-element tag", L"<b k =]\"1\"/>",
       [](CXmlDocument& d) {
         // An unquoted value runs up to the slash of the tag end and may contain quotes. Adding x
         // must therefore go between that value and the slash, and reading k back shows that the
         // value did not absorb the new attribute. Setting k then replaces the whole raw value but
         // keeps the space before the equals sign.
         const bool ok = d.FindElement() && d.SetAttribute(1, L"x", L"v");
         EXPECT_EQ(d.GetAttribute(1, L"k"), L"]\"1\"");
         return ok && d.SetAttribute(1, L"k", L"w");
       },
       true, L"<b k =\"w\" x=\"v\"/>"},
      {"SetAttribute needs an element cursor", L"<a/>", [](CXmlDocument& d) { return d.SetAttribute(1, L"k", L"v"); },
       false, L"<a/>"},
      {"SetAttribute of the declaration", nullptr,
       [](CXmlDocument& d) {
         // With the cursor on the declaration, the current position addresses that node, so
         // attributes are set and read as on an element. The new attribute gets double quotes
         // while the existing one keeps its single quotes.
         const bool ok = d.AddNode(XML_NODE_PI, L"xml version='1.0'") &&
                         d.SetAttribute(d.GetCurrentPos(), L"encoding", L"UTF-8");
         EXPECT_EQ(d.GetAttribute(d.GetCurrentPos(), L"encoding"), L"UTF-8");
         return ok && d.AddElement(L"r");
       },
       true, L"<?xml version='1.0' encoding=\"UTF-8\"?>\r\n<r/>\r\n"},

      {"AddSubDocument drops the declaration", L"<r/>",
       [](CXmlDocument& d) {
         // The line break after the declaration is dropped with it. The one in the markup of X was
         // added by the insertion.
         const bool ok = d.FindElement() && d.AddSubDocument(L"<?xml version='1.0'?>\r\n<X/>", XML_ADD_AS_CHILD);
         EXPECT_EQ(d.GetElementMarkup(d.GetChildPos()), L"<X/>\r\n");
         return ok;
       },
       true, L"<r>\r\n<X/>\r\n</r>"},
      {"AddSubDocument of two elements", L"<r></r>",
       [](CXmlDocument& d) { return d.FindElement() && d.AddSubDocument(L"<X/><Y/>", XML_ADD_AS_CHILD); }, false,
       L"<r>\r\n<X/><Y/>\r\n</r>"},
      {"AddSubDocument of text", L"<r></r>",
       [](CXmlDocument& d) {
         // Text without an element is inserted as it is, with no line breaks, but leaves no child
         // to stand on: the child position is 0 and the call returns false.
         const bool ok = d.FindElement() && d.AddSubDocument(L"abc", XML_ADD_AS_CHILD);
         EXPECT_EQ(d.GetChildPos(), 0);
         return ok;
       },
       false, L"<r>abc</r>"},
      {"AddSubDocument as a sibling", L"<r><a/></r>",
       [](CXmlDocument& d) {
         // The root of the inserted text becomes the current element, so its own child c can be
         // looked up directly.
         const bool ok = d.FindElement(L"/r/a") && d.AddSubDocument(L"<b><c>t</c></b>");
         EXPECT_TRUE(d.FindChildElement(L"c"));
         EXPECT_EQ(d.GetNodeText(d.GetChildPos()), L"t");
         return ok;
       },
       true, L"<r><a/><b><c>t</c></b>\r\n</r>"},
      {"AddSubDocument of a malformed text", L"<r><a/></r>",
       [](CXmlDocument& d) {
         // The malformed text stays in the document although the call fails. Offsets in the report
         // count from the start of the inserted text: c is at 3 there, but at 10 in the whole
         // document.
         const bool ok = d.FindElement(L"/r/a") && d.AddSubDocument(L"<b><c></b>");
         EXPECT_EQ(d.GetReport(), L"<unended_start_tag tagname=\"c\" offset=\"3\" offset2=\"7\"/>");
         return ok;
       },
       false, L"<r><a/><b><c></b></r>"},

      {"RemoveElement of the first sibling", L"<r>\r\n<a/>\r\n<b/>\r\n</r>",
       [](CXmlDocument& d) {
         // With no sibling before it, removing a leaves no current element, and the next search
         // begins at the first remaining sibling. The line break after a goes with it.
         const bool ok = d.FindElement(L"/r/a") && d.RemoveElement();
         EXPECT_EQ(d.GetCurrentPos(), 0);
         EXPECT_TRUE(d.FindElement());
         EXPECT_EQ(d.GetElementMarkup(d.GetCurrentPos()), L"<b/>\r\n");
         return ok;
       },
       true, L"<r>\r\n<b/>\r\n</r>"},
      {"RemoveElement of the last sibling and its children", L"<r><a><x/></a> <b><y/></b></r>",
       [](CXmlDocument& d) {
         // Here there is a sibling before the removed one, and it becomes the current element. Its
         // markup reaches up to the next tag, so it includes the space. The records of b and its
         // child y are now on the free list.
         const bool ok = d.FindElement(L"/r/b") && d.RemoveElement();
         EXPECT_EQ(d.GetElementMarkup(d.GetCurrentPos()), L"<a><x/></a> ");
         EXPECT_EQ(Access::FreeList(d) != 0, true);
         return ok && d.AddElement(L"z");  // reuses a freed record
       },
       true, L"<r><a><x/></a> <z/>\r\n</r>"},
      {"RemoveElement without current element", L"<r/>", [](CXmlDocument& d) { return d.RemoveElement(); }, false,
       L"<r/>"},

      {"SetElementContent", L"<r><a>old<o/></a></r>",
       [](CXmlDocument& d) {
         // The old content goes together with its child o, and the child position is reset to 0.
         // The search for y then has to pass x and the text between them.
         const bool ok = d.FindElement(L"//a") && d.SetElementContent(L"<x/>t<y>u</y>");
         EXPECT_EQ(d.GetChildPos(), 0);
         EXPECT_TRUE(d.FindChildElement(L"y"));
         EXPECT_EQ(d.GetNodeText(d.GetChildPos()), L"u");
         return ok;
       },
       true, L"<r><a><x/>t<y>u</y></a></r>"},
      {"SetElementContent of a malformed text", L"<r><a/></r>",
       [](CXmlDocument& d) {
         // As with a subdocument, the content is replaced even though it is malformed. The offsets
         // are relative to the new content, whose end is at 3.
         const bool ok = d.FindElement(L"//a") && d.SetElementContent(L"<x>");
         EXPECT_EQ(d.GetReport(), L"<unended_start_tag tagname=\"x\" offset=\"0\" offset2=\"3\"/>");
         return ok;
       },
       false, L"<r><a><x></a></r>"},
      {"SetElementContent without current element", L"<r/>",
       [](CXmlDocument& d) { return d.SetElementContent(L"<x/>"); }, false, L"<r/>"},

      {"nodes", nullptr,
       [](CXmlDocument& d) {
         // Text is escaped when it is added, while the CDATA content goes in as given.
         bool ok = d.AddNode(XML_NODE_DOCTYPE, L"<!DOCTYPE r>") && d.AddElement(L"r") && d.IntoElement() &&
                   d.AddNode(XML_NODE_TEXT, L"a<b") && d.AddNode(XML_NODE_CDATA, L"x") &&
                   d.AddNode(XML_NODE_COMMENT, L"c");
         EXPECT_EQ(d.GetNodeText(d.GetCurrentPos()), L"c");
         // This content would end the section early, so it is refused and nothing is inserted. The
         // same holds for 3, which is no type that AddNode takes.
         EXPECT_FALSE(d.AddNode(XML_NODE_CDATA, L"]]>"));
         EXPECT_FALSE(d.AddNode(3, L"x"));
         EXPECT_TRUE(d.LeaveElement());
         // The text of an element joins its text and CDATA parts, unescaped, and leaves out the
         // comment: a<b and x give a<bx.
         EXPECT_EQ(d.GetNodeText(d.GetCurrentPos()), L"a<bx");
         return ok;
       },
       true, L"<!DOCTYPE r>\r\n<r>a&lt;b<![CDATA[x]]><!--c-->\r\n</r>\r\n"},
      {"SetElementData of the current node", L"<r><a/></r>",
       [](CXmlDocument& d) {
         // Position 2 is the element a, but while the cursor is on the comment added after it, the
         // data goes to that comment. Adding b afterwards checks that the node's new length was
         // recorded, as b has to start behind the longer comment.
         return d.FindElement(L"/r/a") && d.AddNode(XML_NODE_COMMENT, L"c") && d.SetElementData(2, L"longer") &&
                d.AddElement(L"b");
       },
       true, L"<r><a/><!--longer-->\r\n<b/>\r\n</r>"},
      {"an edit before the current node moves it", L"<r><x/><a/></r>",
       [](CXmlDocument& d) {
         // Here a is 3 and position 2 is x, an element before the current node. Its markup grows
         // from 4 to 11 units, so the node's stored start has to move by 7. With the old start, b
         // would be inserted at the wrong place.
         const bool ok = d.FindElement(L"/r/a") && d.AddNode(XML_NODE_COMMENT, L"c") &&
                         d.SetElementData(2, L"text") && d.AddElement(L"b");
         return ok;
       },
       true, L"<r><x>text</x><a/><!--c-->\r\n<b/>\r\n</r>"},
      {"AddNode element", L"<r/>",
       [](CXmlDocument& d) {
         // Elements added through AddNode get no line breaks, so the markup of f ends with its own
         // tag.
         const bool ok = d.FindElement() && d.IntoElement() && d.AddNode(XML_NODE_ELEMENT, L"e") &&
                         d.AddNode(XML_NODE_ELEMENT, L"f");
         EXPECT_EQ(d.GetElementMarkup(d.GetCurrentPos()), L"<f/>");
         return ok;
       },
       true, L"<r><e/><f/></r>"},
  };
  // Holds the documents until the single xmllint run at the end; the pointers collected for that
  // run stay owned here.
  std::vector<std::unique_ptr<CXmlDocument>> wellFormed;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = std::make_unique<CXmlDocument>();
    if (c.initial) d->SetText(c.initial);
    EXPECT_EQ(c.edit(*d), c.result);
    EXPECT_EQ(Narrow(d->GetText()), Narrow(c.text));
    // The index has to be consistent after failed edits and for malformed texts too.
    EXPECT_EQ(Access::CheckIndex(*d), "");
    CXmlDocument reparsed(d->GetText().c_str());
    // The reparse decides here, not the result of the edit, because an edit may return false and
    // still leave a well-formed text. Malformed results have no clean parse to be compared with,
    // and xmllint would reject them.
    if (reparsed.IsValidDocument()) {
      EXPECT_EQ(Access::CompareWithReparse(*d), "");
      // The document is moved away here, so this has to stay the last use of it in the loop.
      wellFormed.push_back(std::move(d));
    }
  }
  std::vector<const CXmlDocument*> docs;
  for (const auto& d : wellFormed) docs.push_back(d.get());
  ExpectXmllintAccepts(docs);
}

TEST(XmlEdit, EscapeText) {
  // Without the second argument the quotes stay as they are, which is enough for element text.
  // Line breaks and non-ASCII characters pass through unescaped.
  EXPECT_EQ(CXmlDocument::EscapeText(L"a&b<c>d\"e'f\r\n\u00E9", false), L"a&amp;b&lt;c&gt;d\"e'f\r\n\u00E9");
  EXPECT_EQ(CXmlDocument::EscapeText(L"a&b<c>d\"e'f", true), L"a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(CXmlDocument::EscapeText(nullptr, true), L"");
}

// A long series of mixed edits keeps the index exactly what a full parse of the text gives.
TEST(XmlEdit, RandomEditsKeepTheIndexInStep) {
  // The seed is fixed and numbers are reduced by a plain remainder, so the series is the same on
  // each run and a reported step can be reproduced.
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const wchar_t* names[] = {L"a", L"b", L"item", L"Value"};
  const wchar_t* values[] = {L"", L"1", L"x<y&z", L"'q\"", L"\u65E5\u672C"};
  // The third text has a declaration. AddSubDocument draws from all three, SetElementContent from
  // the first two.
  const wchar_t* subs[] = {L"<s/>", L"<s k=\"1\"><t>x</t><t/></s>", L"<?xml version='1.0'?>\r\n<s>y</s>"};
  CXmlDocument d(L"<root>\r\n</root>\r\n");
  ASSERT_TRUE(d.FindElement());
  for (int step = 0; step < 600; ++step) {
    // Taken before the edit, so the attribute and data steps work on the element the previous step
    // left current. It may be 0, in which case the calls have to cope with no element.
    const int pos = d.GetCurrentPos();
    const wchar_t* name = names[pick(4)];
    const wchar_t* value = values[pick(5)];
    const int flags = pick(3) == 0 ? XML_ADD_NO_LINEBREAK : 0;
    switch (pick(12)) {
      // At the top level a sibling would become a second root element, so the new element is added
      // as a child there.
      case 0: d.AddElement(name, value, flags | (d.GetParentPos() ? 0 : XML_ADD_AS_CHILD)); break;
      case 1: d.AddElement(name, value, flags | XML_ADD_AS_CHILD); break;
      case 2: d.SetAttribute(pos, name, value); break;
      case 3: d.SetElementData(pos, value); break;
      // Skipped at the top level, where it would remove the root. The guard on SetElementContent
      // likewise keeps the whole content from being replaced.
      case 4: if (d.GetParentPos()) d.RemoveElement(); break;
      case 5: d.AddSubDocument(subs[pick(3)], flags | XML_ADD_AS_CHILD); break;
      case 6: if (d.GetParentPos()) d.SetElementContent(subs[pick(2)]); break;
      case 7: d.IntoElement(); break;
      // Below the root's children the cursor always steps out; directly under the root, record 1,
      // it does so about half the time. This keeps the walk from spending most steps at the top.
      case 8: if (d.GetParentPos() > 1 || pick(2)) d.LeaveElement(); break;
      case 9: d.FindElement(pick(2) ? nullptr : name); break;
      case 10: d.FindChildElement(name); break;
      // The path is absolute, so this edits below the root wherever the cursor is, and creates the
      // child when the name is not there yet.
      case 11: d.SetValue((std::wstring(L"/root/") + name + L"/@v").c_str(), value); break;
    }
    // After entering an element or removing a first sibling there is no current element. This
    // moves to the first one at that level; in an empty element it finds none and the next step
    // runs without one.
    if (!d.GetCurrentPos()) d.FindElement();
    // Checking after each step ties a failure to the edit that caused it, before later edits hide
    // the cause.
    ASSERT_EQ(Access::CheckIndex(d), "") << "step " << step;
    ASSERT_EQ(Access::CompareWithReparse(d), "") << "step " << step;
  }
  CXmlDocument check(d.GetText().c_str());
  ASSERT_TRUE(check.IsValidDocument()) << Narrow(check.GetReport());
  ExpectXmllintAccepts({&d});
}

// Declared encodings other than UTF-8: the file is written in that encoding and xmllint reads it.
TEST(XmlEdit, ShiftJisDocumentPassesXmllint) {
  CXmlDocument d;
  // The declaration comes first because saving takes the encoding of the file from it.
  ASSERT_TRUE(d.AddNode(XML_NODE_PI, L"xml version='1.0' encoding='SHIFT_JIS'"));
  // The document has no element yet, so this creates the root, the child and the attribute. The
  // next call finds the root and adds a second child to it.
  ASSERT_TRUE(d.SetValue(L"/OnImagesSaved/strPatientID/@value", L"\u5C71\u7530 \u592A\u90CE"));
  ASSERT_TRUE(d.SetValue(L"/OnImagesSaved/strComment", L"\u30C6\u30B9\u30C8 <1>"));
  // In memory the text keeps its characters whatever encoding is declared; conversion happens on
  // saving.
  EXPECT_EQ(d.GetText(),
            L"<?xml version='1.0' encoding='SHIFT_JIS'?>\r\n<OnImagesSaved>\r\n"
            L"<strPatientID value=\"\u5C71\u7530 \u592A\u90CE\"/>\r\n<strComment>\u30C6\u30B9\u30C8 &lt;1&gt;</strComment>\r\n"
            L"</OnImagesSaved>\r\n");
  ExpectXmllintAccepts({&d});
}
