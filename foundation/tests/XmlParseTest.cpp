// The element index and the lenient parse: index tables, report texts, the well-formed flag.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Xml/XmlDocument.h"
#include "foundation/tests/XmlTestAccess.h"

using Access = CXmlDocumentTestAccess;
using Row = CXmlDocumentTestAccess::Row;

namespace {
constexpr std::uint32_t FC = XML_REC_FIRST_CHILD;
constexpr std::uint32_t UN = XML_REC_UNENDED;
constexpr std::uint32_t PE = XML_REC_PARSE_ERROR;

void ExpectIndex(const CXmlDocument& d, const std::vector<Row>& rows) {
  ASSERT_EQ(Access::RecordsInUse(d), static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(Access::Record(d, static_cast<int>(i)), rows[i]) << "record " << i;
  EXPECT_EQ(Access::CheckIndex(d), "");
}
}  // namespace

TEST(XmlParse, IndexTables) {
  struct Case {
    const wchar_t* text;
    bool valid;
    std::vector<Row> rows;  // start, length, start tag, end tag, flags, parent, first, next, prev
  };
  const Case cases[] = {
      {L"<R><A x=\"1\">t</A><B/></R>", true,
       {{0, 25, 0, 0, 0, 0, 1, 0, 0},
        {0, 25, 3, 4, FC, 0, 2, 0, 1},
        {3, 14, 9, 4, FC, 1, 0, 3, 3},
        {17, 4, 4, 0, 0, 1, 0, 0, 2}}},
      // b is unended: it keeps its start tag only.
      {L"<a><b></a>", false,
       {{0, 10, 0, 0, PE, 0, 1, 0, 0}, {0, 10, 3, 4, FC, 0, 2, 0, 1}, {3, 3, 3, 0, FC | UN, 1, 0, 0, 2}}},
      // c and d, opened inside the unended b, become b's following siblings under a.
      {L"<a><b><c/><d/></a>", false,
       {{0, 18, 0, 0, PE, 0, 1, 0, 0},
        {0, 18, 3, 4, FC, 0, 2, 0, 1},
        {3, 3, 3, 0, FC | UN, 1, 0, 3, 4},
        {6, 4, 4, 0, 0, 1, 0, 4, 2},
        {10, 4, 4, 0, 0, 1, 0, 0, 3}}},
      // Closing a and b together: x keeps its own child, the rest follow a in text order.
      {L"<r><a><x><y/></x><b></r>", false,
       {{0, 24, 0, 0, PE, 0, 1, 0, 0},
        {0, 24, 3, 4, FC, 0, 2, 0, 1},
        {3, 3, 3, 0, FC | UN, 1, 0, 3, 5},
        {6, 11, 3, 4, 0, 1, 4, 5, 2},
        {9, 4, 4, 0, FC, 3, 0, 0, 4},
        {17, 3, 3, 0, UN, 1, 0, 0, 3}}},
      // Two top-level elements are both indexed.
      {L"<a/><b/>", false,
       {{0, 8, 0, 0, 0, 0, 1, 0, 0}, {0, 4, 4, 0, FC, 0, 0, 2, 2}, {4, 4, 4, 0, 0, 0, 0, 0, 1}}},
      // A '>' inside a quoted value does not end the tag; an unquoted "c/" is a value, not "/>".
      {L"<a x='>'><b y=c/></a>", false,
       {{0, 21, 0, 0, PE, 0, 1, 0, 0}, {0, 21, 9, 4, FC, 0, 2, 0, 1}, {9, 8, 8, 0, FC | UN, 1, 0, 0, 2}}},
      {L"<a><b y=c /></a>", true,
       {{0, 16, 0, 0, 0, 0, 1, 0, 0}, {0, 16, 3, 4, FC, 0, 2, 0, 1}, {3, 9, 9, 0, FC, 1, 0, 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: " << std::string(c.text, c.text + wcslen(c.text)));
    CXmlDocument d;
    EXPECT_EQ(d.SetText(c.text), c.valid);
    EXPECT_EQ(d.IsValidDocument(), c.valid);
    ExpectIndex(d, c.rows);
  }
}

TEST(XmlParse, ReportsAndWellFormedFlag) {
  struct Case {
    const wchar_t* text;
    bool valid;
    const wchar_t* report;
  };
  const Case cases[] = {
      {L"", false, L""},
      {L"<?xml version=\"1.0\"?>\r\n<!-- c -->\r\n  ", false, L"<no_root_element/>"},
      {L"<a/><b/>", false, L"<root_has_sibling/>"},
      {L"<a><b></a>", false, L"<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"7\"/>"},
      {L"<r><a><x><y/></x><b></r>", false,
       L"<unended_start_tag tagname=\"b\" offset=\"17\" offset2=\"21\"/>"
       L"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"21\"/>"},
      {L"<a>text", false, L"<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"7\"/>"},
      {L"</x>", false, L"<lone_end_tag tagname=\"x\" offset=\"0\"/><no_root_element/>"},
      {L"<A></a>", false,
       L"<lone_end_tag tagname=\"a\" offset=\"3\"/><unended_start_tag tagname=\"A\" offset=\"0\" offset2=\"7\"/>"},
      {L"<a", false, L"<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/><no_root_element/>"},
      {L"<r/><", false, L"<unterminated_tag_syntax type=\"tag\" offset=\"4\"/>"},
      {L"<r/><!", false, L"<unterminated_tag_syntax type=\"tag\" offset=\"4\"/>"},
      {L"<r></r", false,
       L"<unterminated_tag_syntax type=\"end_tag\" offset=\"3\"/>"
       L"<unended_start_tag tagname=\"r\" offset=\"0\" offset2=\"6\"/>"},
      {L"<r/><!--x", false, L"<unterminated_tag_syntax type=\"comment\" offset=\"4\"/>"},
      {L"<r/><![CDATA[x", false, L"<unterminated_tag_syntax type=\"cdata_section\" offset=\"4\"/>"},
      {L"<r/><?pi", false, L"<unterminated_tag_syntax type=\"processing_instruction\" offset=\"4\"/>"},
      {L"<r a=\"x/>", false, L"<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/><no_root_element/>"},
      {L"<1a/>", false, L"<first_tag_syntax offset=\"0\"/><no_root_element/>"},
      {L"<!x>", false, L"<exclamation_tag_syntax offset=\"0\"/><no_root_element/>"},
      {L"<r><!-x><![x]></r>", false, L"<comment_tag_syntax offset=\"3\"/><cdata_section_syntax offset=\"8\"/>"},
      // A syntax error stops before the next '<', so the element after it is still found.
      {L"<r>< a<b/></r>", false, L"<first_tag_syntax offset=\"3\"/>"},
      // Markup that is not indexed.
      {L"<!DOCTYPE r [<!ENTITY e \"a>b\"><!-- > --><?p > ?>]><r><![CDATA[<x>]]><?pi x?><!--c--></r>", true, L""},
      // Problems inside a document type declaration are reported but leave the document well formed.
      {L"<!DOCTYPE r [<!X>]><r/>", true, L"<doctype_tag_syntax offset=\"0\"/>"},
      {L"<!DOCTYPE r [<!-x>]><r/>", true, L"<comment_tag_syntax offset=\"0\"/>"},
      {L"<!DOCTYPE r [<!-- ", false,
       L"<unterminated_tag_syntax type=\"document_type\" offset=\"0\"/><no_root_element/>"},
      // Report values are escaped as attribute values.
      {L"<a\"&'></x>", false,
       L"<lone_end_tag tagname=\"x\" offset=\"6\"/>"
       L"<unended_start_tag tagname=\"a&quot;&amp;&apos;\" offset=\"0\" offset2=\"10\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: " << std::string(c.text, c.text + wcslen(c.text)));
    CXmlDocument d(L"<old/>");
    EXPECT_EQ(d.SetText(c.text), c.valid);
    EXPECT_EQ(d.IsValidDocument(), c.valid);
    EXPECT_EQ(d.GetReport(), c.report);
    EXPECT_EQ(Access::CheckIndex(d), "");
  }
  CXmlDocument d(L"<old/>");
  EXPECT_FALSE(d.SetText(static_cast<const wchar_t*>(nullptr)));
  EXPECT_EQ(d.GetText(), L"");
  EXPECT_EQ(d.GetReport(), L"");
  EXPECT_FALSE(d.FindElement());
}

TEST(XmlParse, ReportStopsGrowingAtAThousandUnits) {
  std::wstring text = L"<r>";
  for (int i = 0; i < 100; ++i) text += L"</x>";
  text += L"</r>";
  CXmlDocument d;
  EXPECT_FALSE(d.SetText(text));
  const std::wstring& report = d.GetReport();
  const std::size_t lastEntry = report.rfind(L'<');
  EXPECT_GE(report.size(), 1000u);
  EXPECT_LT(lastEntry, 1000u);  // the last entry was added while the report was still shorter
  EXPECT_EQ(report.substr(report.size() - 2), L"/>");
}

TEST(XmlParse, ReparseResetsCursorAndRecords) {
  CXmlDocument d(L"<a><b/><c/></a>");
  ASSERT_TRUE(d.FindElement(L"/a/c"));
  EXPECT_EQ(Access::RecordsInUse(d), 4);
  EXPECT_TRUE(d.SetText(L"<z/>"));
  EXPECT_EQ(Access::RecordsInUse(d), 2);
  EXPECT_EQ(d.GetParentPos(), 0);
  EXPECT_EQ(d.GetCurrentPos(), 0);
  EXPECT_EQ(d.GetChildPos(), 0);
  // A stale position from before the parse names no element any more.
  EXPECT_EQ(d.GetElementMarkup(3), L"");
}

// Hostile nesting: deep unended elements and end tags without a match are handled in one pass
// (closing them one by one would move the same children again and again).
TEST(XmlParse, DeepUnendedNesting) {
  const int depth = 200000;
  std::wstring text;
  for (int i = 0; i < depth; ++i) text += L"<a>";
  for (int i = 0; i < depth; ++i) text += L"</b>";
  CXmlDocument d;
  EXPECT_FALSE(d.SetText(text));
  const std::vector<int> order = Access::DocumentOrder(d);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(depth));
  for (std::size_t i = 0; i < order.size(); ++i) {
    const Row r = Access::Record(d, order[i]);
    ASSERT_EQ(r.nParent, 0);
    ASSERT_EQ(r.nStart, static_cast<int>(3 * i));
  }
  EXPECT_EQ(Access::CheckIndex(d), "");
}

// Positions stay valid while the index grows past a segment of 65,536 records.
TEST(XmlParse, LargeIndexKeepsPositions) {
  std::wstring text = L"<r>";
  for (int i = 0; i < 70000; ++i) text += L"<e i=\"" + std::to_wstring(i) + L"\"/>";
  text += L"</r>";
  CXmlDocument d;
  ASSERT_TRUE(d.SetText(text));
  ASSERT_TRUE(d.FindElement(L"/r/e[65536]"));
  const int pos = d.GetCurrentPos();
  EXPECT_EQ(pos, 65537);
  EXPECT_EQ(d.GetAttribute(pos, L"i"), L"65535");
  // Adding elements grows the index again; the saved position still names the same element.
  const int capacity = Access::IndexCapacity(d);
  ASSERT_TRUE(d.FindElement(L"/r"));
  ASSERT_TRUE(d.IntoElement());
  for (int i = 0; Access::IndexCapacity(d) == capacity; ++i) ASSERT_TRUE(d.AddElementInt(L"n", i));
  ASSERT_TRUE(d.SetPosition(1, pos, 0));
  EXPECT_EQ(d.GetAttribute(pos, L"i"), L"65535");
  EXPECT_EQ(Access::CheckIndex(d), "");
}

// Tags longer than their bit fields (22 bits start tag, 10 bits end tag) are still indexed exactly,
// as for a large Base64 attribute value.
TEST(XmlParse, TagsLongerThanTheirBitFields) {
  const std::wstring big(4194400, L'A');
  const std::wstring text = L"<r><m data=\"" + big + L"\">x</m" + std::wstring(1500, L' ') + L"><n/></r>";
  CXmlDocument d;
  ASSERT_TRUE(d.SetText(text));
  ASSERT_TRUE(d.FindElement(L"/r/m"));
  EXPECT_EQ(d.GetAttribute(d.GetCurrentPos(), L"data").size(), big.size());
  EXPECT_EQ(d.GetNodeText(d.GetCurrentPos()), L"x");
  EXPECT_EQ(Access::Record(d, d.GetCurrentPos()).nEndTag, 1504);
  ASSERT_TRUE(d.SetAttribute(d.GetCurrentPos(), L"k", L"v"));
  ASSERT_TRUE(d.FindElement(L"n"));
  EXPECT_EQ(Access::CheckIndex(d), "");
  EXPECT_EQ(Access::CompareWithReparse(d), "");
}

TEST(XmlParse, AssignMakesAnIndependentCopy) {
  CXmlDocument a(L"<r><x>1</x><y/></r>");
  ASSERT_TRUE(a.FindElement(L"/r/y"));
  CXmlDocument b;
  b.Assign(a);
  EXPECT_EQ(b.GetText(), a.GetText());
  EXPECT_EQ(b.GetCurrentPos(), a.GetCurrentPos());
  EXPECT_EQ(b.GetParentPos(), a.GetParentPos());
  EXPECT_TRUE(b.IsValidDocument());
  ASSERT_TRUE(b.AddElement(L"z", L"2"));
  EXPECT_EQ(b.GetText(), L"<r><x>1</x><y/><z>2</z>\r\n</r>");
  EXPECT_EQ(a.GetText(), L"<r><x>1</x><y/></r>");
  EXPECT_EQ(Access::CheckIndex(a), "");
  EXPECT_EQ(Access::CheckIndex(b), "");
}
