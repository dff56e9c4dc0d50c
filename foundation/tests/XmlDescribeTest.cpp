/*
 * Checks two texts a document gives for display: a short summary of its result log, and the name
 * of the current node. The summary tests either place a log in the document through the test
 * access class, so that single entries and odd combinations can be tried, or let a real parse and
 * a real file read produce it. The name test works the same way: it forces type, start and length
 * of the node onto a parsed document, then repeats one case with a node added by a normal call.
 * Expected texts are compared whole, so wording and spacing are part of what is fixed here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "XmlTestAccess.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/testsupport/TestSupport.h"

namespace xmldescribe_test {

// Each call uses a fresh document that holds no text, so the result depends on the given log
// alone.
std::wstring Describe(const std::wstring& report) {
  CXmlDocument doc;
  CXmlDocumentTestAccess::SetReport(doc, report);
  return doc.DescribeResult();
}

}  // namespace xmldescribe_test

using xmldescribe_test::Describe;

TEST(XmlDescribe, ResultLogTexts) {
  // An error entry ends the summary: the lone end tag in the second row hides the unended start
  // tag after it. Entries about reading and writing are joined with single spaces instead. The
  // last row shows that an unknown entry is skipped and that a missing attribute leaves its place
  // in the sentence empty.
  const struct {
    const wchar_t* log;
    const wchar_t* text;
  } cases[] = {
      {L"", L""},
      {L"<lone_end_tag tagname=\"b\" offset=\"12\"/><unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"20\"/>",
       L"lone end tag 'b' at offset 12"},
      {L"<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"20\"/><no_root_element/>",
       L"start tag 'a' at offset 3 expecting end tag at offset 20"},
      {L"<bom/><read encoding=\"UTF-8\" length=\"240\"/>", L"BOM + UTF-8 length 240"},
      {L"<converted_to length=\"17\"/>", L"to length 17"},
      {L"<converted_to encoding=\"Shift_JIS\" length=\"17\"/>", L"to Shift_JIS length 17"},
      {L"<converted_from encoding=\"UTF-16LE\" length=\"9\"/>", L"UTF-16LE length 9 to"},
      {L"<write length=\"5\"/><nulls_removed count=\"3\"/><conversion_loss/><utf8_detection/><endian_swap/>",
       L"length 5 removed 3 nulls (chars lost in conversion!) (used UTF-8 detection) endian swap"},
      {L"<file_error msg=\"No such file\"/>", L"No such file"},
      {L"<truncation_error encoding=\"UTF-8\"/>", L"encoding UTF-8 adjustment error"},
      {L"<first_tag_syntax offset=\"4\"/>", L"tag syntax error at offset 4 expecting tag name / ! or ?"},
      {L"<exclamation_tag_syntax offset=\"1\"/>", L"tag syntax error at offset 1 expecting 'DOCTYPE' [ or -"},
      {L"<doctype_tag_syntax offset=\"2\"/>", L"tag syntax error at offset 2 expecting markup declaration"},
      {L"<comment_tag_syntax offset=\"3\"/>", L"tag syntax error at offset 3 expecting - to begin comment"},
      {L"<cdata_section_syntax offset=\"5\"/>", L"tag syntax error at offset 5 expecting 'CDATA'"},
      {L"<unterminated_tag_syntax offset=\"6\"/><root_has_sibling/>", L"unterminated tag at offset 6"},
      {L"<root_has_sibling/>", L"root element has sibling"},
      {L"<something_else a=\"1\"/><lone_end_tag/>", L"lone end tag '' at offset "},
  };
  // The length of the log is printed on failure to tell which row it was.
  for (const auto& c : cases) EXPECT_EQ(Describe(c.log), c.text) << static_cast<int>(std::wstring(c.log).size());
}

TEST(XmlDescribe, LogsOfRealParsesAndReads) {
  CXmlDocument doc;
  // The end tag stands at offset 7: three units each for the two start tags, one for x.
  doc.SetText(L"<a><c>x</b></c>");
  const std::wstring text = doc.DescribeResult();
  EXPECT_EQ(text.rfind(L"lone end tag 'b' at offset 7", 0), 0u) << text << " / " << doc.GetReport();
  EXPECT_EQ(text, L"lone end tag 'b' at offset 7");  // only the first error

  const std::filesystem::path file = orvtest::MakeTempDir("xmldescribe") / "bom.xml";
  // The body is 3 + 233 + 4 = 240 ASCII bytes, so both lengths in the summary are 240. The three
  // bytes of the mark are written separately and are not counted.
  std::string body = "<r>";
  body += std::string(240 - 7, 'x');
  body += "</r>";
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" << body;
  CXmlDocument read;
  ASSERT_TRUE(read.LoadFile(file.wstring()));
  EXPECT_EQ(read.DescribeResult(), L"BOM + UTF-8 length 240 to UTF-16 length 240") << read.GetReport();
}

TEST(XmlDescribe, NodeTypeNames) {
  CXmlDocument doc(L"<?xml version=\"1.0\"?><!DOCTYPE  html SYSTEM \"x\"><root><child/><!--note--></root>");
  EXPECT_EQ(doc.GetNodeTypeName(), L"");  // no element, no node
  ASSERT_TRUE(doc.FindElement(L"root"));
  EXPECT_EQ(doc.GetNodeTypeName(), L"root");
  const std::wstring& t = doc.GetText();
  // The first three rows and the lone end tag take their text from the markup at the given start,
  // which is why the DOCTYPE has two spaces to skip before html. The text and CDATA rows point at
  // an element on purpose: their names are fixed and must not depend on the markup. Type 256 is
  // unknown and gives an empty name.
  const struct {
    int type;
    std::wstring markupStart;
    const wchar_t* name;
  } cases[] = {{XML_NODE_COMMENT, L"<!--", L"#comment"},
               {XML_NODE_DOCTYPE, L"<!DOCTYPE", L"html"},
               {XML_NODE_PI, L"<?xml", L"xml"},
               {XML_NODE_TEXT, L"<child", L"#text"},
               {XML_NODE_WHITESPACE, L"<child", L"#text"},
               {XML_NODE_CDATA, L"<child", L"#cdata-section"},
               {XML_NODE_LONE_END_TAG, L"</root", L"root"},
               {256, L"<child", L""}};
  for (const auto& c : cases) {
    const std::size_t at = t.find(c.markupStart);
    ASSERT_NE(at, std::wstring::npos);
    // The length includes the closing bracket, so the lone end tag row covers the 7 units of the
    // root's end tag.
    CXmlDocumentTestAccess::SetNode(doc, c.type, static_cast<int>(at), static_cast<int>(t.find(L'>', at) - at + 1));
    EXPECT_EQ(doc.GetNodeTypeName(), c.name) << c.type;
  }
  // A node added through the class.
  CXmlDocument added(L"<r/>");
  // AddNode makes the new comment the current node, so its name replaces that of the element r.
  ASSERT_TRUE(added.FindElement(L"r"));
  ASSERT_TRUE(added.AddNode(XML_NODE_COMMENT, L"hello"));
  EXPECT_EQ(added.GetNodeTypeName(), L"#comment");
}
