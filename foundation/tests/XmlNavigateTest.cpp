// Cursor walks, paths and the reading operations.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "foundation/Xml/XmlDocument.h"
#include "foundation/tests/XmlTestAccess.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"

namespace {
using orvtest::Narrow;

// Drives CXmlDocument over small literal documents and checks both what its searches, readers and
// position setter return and where they leave the cursor. The cursor is captured as three record
// positions, so one assertion compares the whole state. In freshly parsed text these positions
// follow the order of the start tags, counted from 1, and 0 stands for no element or, as parent,
// for the top level. The steps of the cursor walk share one document and depend on their order,
// while the path table puts the cursor back before each case.
struct Cursor {
  int parent, current, child;
  bool operator==(const Cursor&) const = default;
};
// The braces fill the fields in declaration order, so an expected value such as {1, 3, 0} reads as
// parent 1, current 3, no child.
Cursor CursorOf(const CXmlDocument& d) { return {d.GetParentPos(), d.GetCurrentPos(), d.GetChildPos()}; }
// Found by argument-dependent lookup when an assertion fails, so the message shows the positions
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Cursor& c) {
  return os << "(" << c.parent << ", " << c.current << ", " << c.child << ")";
}
}  // namespace

TEST(XmlNavigate, WorkedCursorWalk) {
  // The positions expected below are R = 1, A = 2 and B = 3.
  CXmlDocument d(L"<R><A x=\"1\">t&amp;u</A><B/></R>");
  // Steps are closures over the same document, so inserting or reordering one changes the starting
  // cursor of those after it.
  struct Step {
    const char* what;
    std::function<std::wstring()> call;
    std::wstring result;
    Cursor after;
  };
  // Turns a bool into text, so that calls returning bool and calls returning a string fit the same
  // result column.
  auto b = [](bool v) { return std::wstring(v ? L"true" : L"false"); };
  // Going in makes the current element the parent and clears current; leaving reverses this and
  // keeps the element just left as child, so {1, 2, 0} becomes {0, 1, 2}. The GetValue rows show
  // that a found path moves the cursor, and that the default is returned only when the element is
  // missing: /R/B/@nosuch gives an empty string and still moves to B.
  const Step steps[] = {
      {"FindElement()", [&] { return b(d.FindElement()); }, L"true", {0, 1, 0}},
      {"IntoElement", [&] { return b(d.IntoElement()); }, L"true", {1, 0, 0}},
      {"FindElement B", [&] { return b(d.FindElement(L"B")); }, L"true", {1, 3, 0}},
      {"FindElement A after B", [&] { return b(d.FindElement(L"A")); }, L"false", {1, 3, 0}},
      {"SetPosition, FindElement A", [&] { d.SetPosition(1, 0, 0); return b(d.FindElement(L"A")); }, L"true", {1, 2, 0}},
      {"GetAttribute x", [&] { return d.GetAttribute(2, L"x"); }, L"1", {1, 2, 0}},
      {"GetNodeText", [&] { return d.GetNodeText(2); }, L"t&u", {1, 2, 0}},
      {"LeaveElement", [&] { return b(d.LeaveElement()); }, L"true", {0, 1, 2}},
      {"LeaveElement at top", [&] { return b(d.LeaveElement()); }, L"false", {0, 1, 2}},
      {"GetValue /R/A/@x", [&] { return d.GetValue(L"/R/A/@x", L"d"); }, L"1", {1, 2, 0}},
      {"GetValue /R/C", [&] { return d.GetValue(L"/R/C", L"d"); }, L"d", {1, 2, 0}},
      {"GetValue /R/B (empty element)", [&] { return d.GetValue(L"/R/B", L"d"); }, L"", {1, 3, 0}},
      {"GetValue /R/B/@nosuch", [&] { return d.GetValue(L"/R/B/@nosuch", L"d"); }, L"", {1, 3, 0}},
      {"IntoElement into childless B", [&] { return b(d.IntoElement()); }, L"true", {3, 0, 0}},
      {"FindElement in B", [&] { return b(d.FindElement()); }, L"false", {3, 0, 0}},
      {"IntoElement without current", [&] { return b(d.IntoElement()); }, L"false", {3, 0, 0}},
      {"LeaveElement out of B", [&] { return b(d.LeaveElement()); }, L"true", {1, 3, 0}},
  };
  for (const Step& s : steps) {
    // The call has to run before the cursor is read on the next line, since it is what moves the
    // cursor.
    EXPECT_EQ(s.call(), s.result) << s.what;
    EXPECT_EQ(CursorOf(d), s.after) << s.what;
  }
}

TEST(XmlNavigate, FindChildElementMovesChildOnly) {
  CXmlDocument d(L"<R><A/><B/><A/></R>");
  // With no current element the first element at the level is taken first.
  EXPECT_TRUE(d.FindChildElement(L"A"));
  // R becomes current as a side effect, and its first A, position 2, becomes the child.
  EXPECT_EQ(CursorOf(d), (Cursor{0, 1, 2}));
  EXPECT_TRUE(d.FindChildElement(L"A"));
  // The search resumes after child 2 and passes over B at 3, so the second A is found at 4.
  EXPECT_EQ(CursorOf(d), (Cursor{0, 1, 4}));
  EXPECT_FALSE(d.FindChildElement(L"A"));
  // A failed search keeps the last child rather than clearing it.
  EXPECT_EQ(CursorOf(d), (Cursor{0, 1, 4}));
  EXPECT_FALSE(d.FindChildElement(L"A["));  // invalid path
  EXPECT_TRUE(d.IntoElement());
  // With a child set, going in makes that child the current element: {0, 1, 4} becomes {1, 4, 0}.
  // It also shows that the invalid path above left the child alone.
  EXPECT_EQ(CursorOf(d), (Cursor{1, 4, 0}));
}

TEST(XmlNavigate, PathTable) {
  // The id values identify the matches, so a case does not depend on record positions. The three A
  // elements differ in k (none, v, w), which separates counting from attribute predicates.
  const wchar_t* text =
      L"<root>\r\n"
      L"<A id=\"a1\"/>\r\n"
      L"<Ab id=\"ab\"/>\r\n"
      L"<B id=\"b1\" k=\"v\"><C id=\"c1\"/></B>\r\n"
      L"<A id=\"a2\" k='v'/>\r\n"
      L"<A id=\"a3\" k=\"w\"><D id=\"d1\"/></A>\r\n"
      L"<X id=\"x1\" disabled/>\r\n"
      L"<Y id=\"y1\" n=\"&lt;\"/>\r\n"
      L"</root>\r\n";
  struct Case {
    const wchar_t* path;
    const wchar_t* id;  // nullptr: not found
  };
  // A number counts the elements that match the name, so A[2] is a2 although Ab and B stand
  // between, while *[3] counts all names and gives b1. A path ending in an attribute, such as
  // B/C/@id, leaves the cursor on the element that would own it.
  const Case cases[] = {
      {nullptr, L"a1"},
      {L"A", L"a1"},
      {L"Ab", L"ab"},
      {L"a", nullptr},  // names are case-sensitive
      {L"A[2]", L"a2"},
      {L"A[3]", L"a3"},
      {L"A[4]", nullptr},
      {L"*", L"a1"},
      {L"*[3]", L"b1"},
      {L"A[@k]", L"a2"},
      {L"A[@k='w']", L"a3"},
      {L"A[@k=\"v\"]", L"a2"},
      {L"A[@k=v]", L"a2"},
      {L"*[@k=v]", L"b1"},
      {L"A[D]", L"a3"},
      {L"X[@disabled=disabled]", L"x1"},  // an attribute without value has its name as value
      {L"Y[@n='<']", L"y1"},              // predicate values compare with the decoded value
      {L"B/C", L"c1"},
      {L"B/C/@id", L"c1"},
      {L"A/D", nullptr},  // the first A has no D and the search does not go back
      {L"C", nullptr},
      {L"/root/A[3]/D", L"d1"},
      {L"/root/*[@id='x1']", L"x1"},
      {L"/A", nullptr},
      {L"//C", L"c1"},
      {L"//D", L"d1"},
      {L"//*[@k='w']", L"a3"},
      {L"//Z", nullptr},
      // Invalid paths find nothing.
      {L"", nullptr},
      {L"A/", nullptr},
      {L"A B", nullptr},
      {L"A[0]", nullptr},
      {L"A[2", nullptr},
      {L"A[@]", nullptr},
      {L"A[@k='v]", nullptr},
      {L"A[1]x", nullptr},
      {L"@id", nullptr},
      {L"//A/D", nullptr},
      {L"//A/@id", nullptr},
  };
  CXmlDocument d(text);
  ASSERT_TRUE(d.IsValidDocument());
  ASSERT_TRUE(d.FindElement(L"root"));
  ASSERT_TRUE(d.IntoElement());
  for (const Case& c : cases) {
    const std::string what = c.path ? Narrow(c.path) : "(null)";
    // Relative paths search after the current element, so each case must start inside root with no
    // current element; otherwise an earlier match would hide the first A.
    ASSERT_TRUE(d.SetPosition(0, 1, 0));
    ASSERT_TRUE(d.IntoElement());
    const Cursor before = CursorOf(d);
    const bool found = d.FindElement(c.path);
    EXPECT_EQ(found, c.id != nullptr) << what;
    // The id is tested as well because comparing a string with a null pointer is undefined, and a
    // wrong match has already been reported above.
    if (found && c.id) {
      EXPECT_EQ(d.GetAttribute(d.GetCurrentPos(), L"id"), c.id) << what;
      EXPECT_EQ(d.GetChildPos(), 0) << what;
    } else {
      // A path that is invalid or matches nothing must not move the cursor, not even partway, as
      // with A/D, where the first step does match.
      EXPECT_EQ(CursorOf(d), before) << what;
    }
  }
}

TEST(XmlNavigate, RelativeSearchStartsAfterTheCurrentElement) {
  CXmlDocument d(L"<r><a i='1'/><b/><a i='2'/><a i='3'/></r>");
  ASSERT_TRUE(d.FindElement(L"r"));
  ASSERT_TRUE(d.IntoElement());
  ASSERT_TRUE(d.FindElement(L"b"));
  ASSERT_TRUE(d.FindElement(L"a[2]"));  // counted from the first a after b
  EXPECT_EQ(d.GetAttribute(d.GetCurrentPos(), L"i"), L"3");
  // A // search starts below or after the current element and runs to the end of the document.
  CXmlDocument e(L"<r><s><t i='1'/></s><u><t i='2'/></u></r>");
  ASSERT_TRUE(e.FindElement(L"//s"));
  // The first t lies inside the current s, so the search has to descend before it moves on to u.
  ASSERT_TRUE(e.FindElement(L"//t"));
  EXPECT_EQ(e.GetAttribute(e.GetCurrentPos(), L"i"), L"1");
  ASSERT_TRUE(e.FindElement(L"//t"));
  EXPECT_EQ(e.GetAttribute(e.GetCurrentPos(), L"i"), L"2");
  EXPECT_FALSE(e.FindElement(L"//t"));
}

TEST(XmlNavigate, AttributeReading) {
  struct Case {
    const wchar_t* text;
    const wchar_t* name;
    const wchar_t* value;
  };
  // An unquoted value runs up to the closing '>', so k=bare/ includes the slash. Of two attributes
  // with the same name the first one wins, and a name must match in full, so kk does not answer
  // for k.
  const Case cases[] = {
      {L"<A k/>", L"k", L"k"},
      {L"<A k>x</A>", L"k", L"k"},
      {L"<A j k=\"1\"/>", L"j", L"j"},
      {L"<A k=\"1\"/>", L"x", L""},
      {L"<A k='a\"b'/>", L"k", L"a\"b"},
      {L"<A k=bare/>", L"k", L"bare/"},
      {L"<A k = \"s p\" />", L"k", L"s p"},
      {L"<A kk=\"1\" k=\"2\"/>", L"k", L"2"},
      {L"<A k=\"1\" k=\"2\"/>", L"k", L"1"},
      {L"<A k=\"&lt;&#65;&amp;\"/>", L"k", L"<A&"},
      {L"<A a=\">\" k=\"2\"/>", L"k", L"2"},
      {L"<A k=\"\"/>", L"k", L""},
      {L"<A/>", L"A", L""},  // the tag name is not an attribute
  };
  for (const Case& c : cases) {
    CXmlDocument d(c.text);
    ASSERT_TRUE(d.FindElement()) << Narrow(c.text);
    EXPECT_EQ(d.GetAttribute(d.GetCurrentPos(), c.name), c.value) << Narrow(c.text);
  }
  CXmlDocument d(L"<A k=\"1\"/>");
  // Position 0 is the document record, which has no tag to read; like a null name it yields an
  // empty string.
  EXPECT_EQ(d.GetAttribute(0, L"k"), L"");
  EXPECT_EQ(d.GetAttribute(1, nullptr), L"");
}

TEST(XmlNavigate, NodeTextContentAndMarkup) {
  struct Case {
    const wchar_t* text;
    const wchar_t* nodeText;
    const wchar_t* content;
    const wchar_t* markup;
  };
  // Text drops comments and processing instructions, decodes references outside CDATA only, and is
  // empty once there is a child element. Content is the raw text between the tags. Markup also
  // takes in trailing white space, as with the tab before </r>, but not the space that begins "
  // text".
  const Case cases[] = {
      {L"<r><A> a <!--c--> b </A></r>", L" a  b ", L" a <!--c--> b ", L"<A> a <!--c--> b </A>"},
      {L"<r><A><![CDATA[<x>]]></A></r>", L"<x>", L"<![CDATA[<x>]]>", L"<A><![CDATA[<x>]]></A>"},
      {L"<r><A>x<?p q?>&amp;<![CDATA[&amp;]]>\r\n<!--c-->\r\n</A></r>", L"x&&amp;", nullptr, nullptr},
      {L"<r><A> t&lt; \r\n</A></r>", L" t< \r\n", L" t&lt; \r\n", nullptr},
      {L"<r><A>x<B/>y</A></r>", L"", L"x<B/>y", nullptr},
      {L"<r><A/></r>", L"", L"", L"<A/>"},
      {L"<r><A></A></r>", L"", L"", L"<A></A>"},
      {L"<r><A>\r\n<B/>\r\n</A>\r\n</r>", L"", L"\r\n<B/>\r\n", L"<A>\r\n<B/>\r\n</A>\r\n"},
      {L"<r><A/> text</r>", L"", L"", L"<A/>"},
      {L"<r><A/>\t</r>", L"", L"", L"<A/>\t"},
      {L"<r>\r\n<A>x</A>\r\n", L"x", L"x", L"<A>x</A>\r\n"},
  };
  for (const Case& c : cases) {
    CXmlDocument d(c.text);
    ASSERT_TRUE(d.FindElement(L"//A")) << Narrow(c.text);
    const int pos = d.GetCurrentPos();
    EXPECT_EQ(d.GetNodeText(pos), c.nodeText) << Narrow(c.text);
    // A null column means that the row does not check this reading.
    if (c.content) {
      EXPECT_EQ(d.GetElementContent(pos), c.content) << Narrow(c.text);
    }
    if (c.markup) {
      EXPECT_EQ(d.GetElementMarkup(pos), c.markup) << Narrow(c.text);
    }
  }
  // An unended element has neither text nor content.
  CXmlDocument u(L"<r><A>x</r>");
  ASSERT_TRUE(u.FindElement(L"//A"));
  EXPECT_EQ(u.GetNodeText(u.GetCurrentPos()), L"");
  EXPECT_EQ(u.GetElementContent(u.GetCurrentPos()), L"");
  // Markup shrinks to the start tag, because the x after it is not counted as part of the element.
  EXPECT_EQ(u.GetElementMarkup(u.GetCurrentPos()), L"<A>");
  EXPECT_EQ(u.GetNodeText(0), L"");
  EXPECT_EQ(u.GetElementMarkup(0), L"");
}

TEST(XmlNavigate, ReferenceDecoding) {
  struct Case {
    const wchar_t* in;
    std::wstring out;
  };
  // References that are not recognised stay in the text unchanged. The length limit counts the
  // units between '&' and ';': #x0000041 has nine and decodes, #x00000041 has ten and does not.
  // The first row needs a wchar_t wide enough to hold 0x1F600 in one unit.
  const Case cases[] = {
      {L"&#x1F600;", std::wstring(1, static_cast<wchar_t>(0x1F600))},
      {L"&#65;&#x41;&#X41;", L"AAA"},
      {L"&#0;", L"&#0;"},
      {L"&#x110000;", L"&#x110000;"},
      {L"&#12a;", L"&#12a;"},
      {L"&#;&#x;", L"&#;&#x;"},
      {L"&nosuch;", L"&nosuch;"},
      {L"&eacute;&Eacute;", L"\u00E9\u00C9"},
      {L"&apos;&quot;&lt;&gt;&amp;", L"'\"<>&"},
      {L"&AMP;", L"&AMP;"},
      {L"&amp", L"&amp"},
      {L"&;", L"&;"},
      {L"&thetasym;", L"\u03D1"},
      {L"&#x0000041;", L"A"},                // nine units
      {L"&#x00000041;", L"&#x00000041;"},    // ten units are not a reference
      {L"&abcdefghij;", L"&abcdefghij;"},
      {L"&\u00E9;&amp;", L"&\u00E9;&"},
      {L"a&b&amp;c", L"a&b&c"},
      {L"&&amp;", L"&&"},
  };
  for (const Case& c : cases) {
    CXmlDocument d((std::wstring(L"<a>") + c.in + L"</a>").c_str());
    // The element a is the only one, so its position is 1 and no search is needed.
    EXPECT_EQ(d.GetNodeText(1), c.out) << Narrow(c.in);
  }
}

// Every HTML 4.01 entity decodes to the code point the standard gives it (Python's table of them).
TEST(XmlNavigate, AllHtmlEntities) {
  ORVTEST_REQUIRE_PROGRAM(orvtest::kPython);
  FILE* pipe = popen("/usr/bin/python3 -c \"import html.entities as h\n"
                     "for k, v in sorted(h.name2codepoint.items()): print(k, v)\"",
                     "r");
  ASSERT_NE(pipe, nullptr);
  std::wstring text = L"<a>", expected;
  // The width 63 in the scan format leaves room for the terminating zero.
  char name[64];
  unsigned code = 0;
  int count = 0;
  while (fscanf(pipe, "%63s %u", name, &code) == 2) {
    // The bar keeps neighbouring results apart: for amp and 38 the text gains "&amp;|" and the
    // expected string "&|".
    text += L"&" + plat::FromUtf8(name) + L";|";
    expected += static_cast<wchar_t>(code);
    expected += L'|';
    ++count;
  }
  pclose(pipe);
  // Without this count, a script that printed nothing would compare two empty strings and pass.
  ASSERT_EQ(count, 252);
  text += L"</a>";
  CXmlDocument d(text.c_str());
  EXPECT_EQ(d.GetNodeText(1), expected);
}

TEST(XmlNavigate, SetPositionDropsPositionsThatNameNoElement) {
  CXmlDocument d(L"<r><a><b/></a><c/></r>");
  EXPECT_TRUE(d.SetPosition(1, 2, 3));
  EXPECT_EQ(CursorOf(d), (Cursor{1, 2, 3}));
  // Only the position out of range is dropped; the valid parent 1 stays, although the call reports
  // failure.
  EXPECT_FALSE(d.SetPosition(1, 99, 0));
  EXPECT_EQ(CursorOf(d), (Cursor{1, 0, 0}));
  EXPECT_FALSE(d.SetPosition(-5, 0, 1 << 30));
  EXPECT_EQ(CursorOf(d), (Cursor{0, 0, 0}));
  // A current element that is not a child of the given parent brings its own parent.
  EXPECT_TRUE(d.SetPosition(0, 3, 4));
  // Element b at 3 has parent 2, which replaces the 0 passed in. Child 4 is c, not a child of b,
  // so it is cleared, yet the call still succeeds.
  EXPECT_EQ(CursorOf(d), (Cursor{2, 3, 0}));
  // A removed element's position is no longer taken.
  ASSERT_TRUE(d.SetPosition(1, 4, 0));
  ASSERT_TRUE(d.RemoveElement());
  EXPECT_FALSE(d.SetPosition(1, 4, 0));
  EXPECT_EQ(d.GetAttribute(4, L"x"), L"");
  EXPECT_EQ(d.GetElementMarkup(4), L"");
}
