/*
 * Checks the reply object that carries a result code and three texts as an XML node inside a
 * length-prefixed binary form. Replies are built, saved with SaveToString and read back with
 * Parse, or their bytes and child nodes are inspected directly. The tests pin down the parts that
 * do not survive a round trip unchanged: negative results saturate, and some characters are
 * replaced. They also show that Parse clears old contents when the text is no reply.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "nodetree/Node.h"
#include "rendering/frame/RavoReturnValue.h"

namespace {

// Names and "value" attributes of the reply node's children, in order.
std::vector<std::pair<std::string, std::string>> Children(const CRavoReturnValue& reply) {
  // The local node keeps the children in existence while the loop below refers to them.
  const CNode node = reply.GetNode();
  EXPECT_EQ(node.GetName(), "CRavoReturnValue");
  std::vector<std::pair<std::string, std::string>> out;
  for (const CNode& child : node.Children()) out.emplace_back(child.GetName(), child.GetAttribute("value").GetValue());
  return out;
}

// Copies the bytes because the offset need not be aligned for a 32-bit read. At least four bytes
// must follow it; the caller checks the text size first.
std::uint32_t LengthAt(const std::string& text, std::size_t at) {
  std::uint32_t n = 0;
  std::memcpy(&n, text.data() + at, 4);
  return n;
}

TEST(RavoReturnValue, ReplyTextOfSuccessAndFailure) {
  const CRavoReturnValue ok(0, "", "", "");
  using Kids = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(Children(ok), (Kids{{"ulReturnValue", "0"}, {"strErrorString", ""}, {"strThreadId", ""}, {"strInstanceId", ""}}));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(ok.m_strData0.rfind("<?xml version='1.0' encoding='Shift_JIS' ?>\n", 0), 0u);

  // Binary form: three length-prefixed strings; the XML declaration puts "<" at offset 4.
  const std::string text = ok.SaveToString();
  // Three length prefixes alone take 12 bytes, so a larger size means that at least one string has
  // contents.
  ASSERT_GT(text.size(), 12u);
  EXPECT_EQ(text[4], '<');
  EXPECT_EQ(LengthAt(text, 0), ok.m_strData0.size());
  // What follows the first string is two zero lengths, the empty second and third strings.
  EXPECT_EQ(text.substr(4 + ok.m_strData0.size()), std::string(8, '\0'));

  // The code -1 is written as its unsigned 32-bit value, 4294967295.
  const CRavoReturnValue failed(-1, "not found", "RenderSlice_42", "");
  EXPECT_EQ(Children(failed), (Kids{{"ulReturnValue", "4294967295"}, {"strErrorString", "not found"},
                                    {"strThreadId", "RenderSlice_42"}, {"strInstanceId", ""}}));
}

// For example, -1 is written as "4294967295", which is above INT32_MAX and therefore reads back as
// 2147483647. Callers can tell failure from 0 after a round trip, but not which negative code was
// sent.
TEST(RavoReturnValue, ParseReadsTheResultThroughA32BitSignedConversion) {
  struct Case {
    std::int32_t written;
    std::int32_t read;
  };
  // Results are written unsigned: the negative ones read back saturated.
  const Case kCases[] = {{0, 0}, {7, 7}, {INT32_MAX, INT32_MAX}, {-1, INT32_MAX}, {INT32_MIN, INT32_MAX}};
  for (const Case& c : kCases) {
    CRavoReturnValue back;
    back.Parse(CRavoReturnValue(c.written, "e", "t", "CRavoEngine_{X}").SaveToString());
    EXPECT_EQ(back.ulReturnValue, c.read) << c.written;
    EXPECT_EQ(back.strErrorString, "e");
    EXPECT_EQ(back.strThreadId, "t");
    EXPECT_EQ(back.strInstanceId, "CRavoEngine_{X}");
  }

  // Texts that another writer may put there.
  const std::pair<const char*, std::int32_t> kTexts[] = {
      {"-7", -7}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN}, {"", 0}, {"12abc", 12}, {"abc", 0}};
  for (const auto& [value, read] : kTexts) {
    // Builds the reply by hand with a single child, because CRavoReturnValue itself would not
    // write such values. It also leaves the three text children out.
    CNode node("CRavoReturnValue");
    node.GetOrCreatePath("ulReturnValue").Attribute("value").AssignValue(value);
    CXmlBin triple;
    triple.SetNode(node);
    CRavoReturnValue back;
    back.Parse(triple.SaveToString());
    EXPECT_EQ(back.ulReturnValue, read) << value;
    EXPECT_EQ(back.strThreadId, "");  // a missing child reads as empty text
  }
}

TEST(RavoReturnValue, TextsThatAreNoReplyParseAsEmpty) {
  const CRavoReturnValue full(3, "e", "t", "i");
  const std::string reply = full.SaveToString();
  // The third text is a length prefix whose string is cut off. Taken as a length, the first four
  // bytes of "xxxxx" give 0x78787878 with one byte left.
  const std::string kTexts[] = {"", std::string("\0\0\0\0", 4), reply.substr(0, 4), "<?xml version='1.0' ?><a/>",
                                "xxxxx"};
  for (const std::string& text : kTexts) {
    CRavoReturnValue back;
    // Fills the object with 3, "e", "t" and "i", so zero and empty fields afterwards can only come
    // from the second call.
    back.Parse(reply);
    back.Parse(text);  // everything read before is replaced
    EXPECT_EQ(back.ulReturnValue, 0) << text;
    EXPECT_EQ(back.strErrorString, "");
    EXPECT_EQ(back.strThreadId, "");
    EXPECT_EQ(back.strInstanceId, "");
  }
}

TEST(RavoReturnValue, HandlersAddValuesToTheReplyNode) {
  CRavoReturnValue reply(0, "", "", "");
  // This is a copy, so the added value reaches the reply only through SetNode.
  CNode node = reply.GetNode();
  node.GetOrCreatePath("Constants/uiMaxTubeCount").Attribute("value").SetUnsignedLong(100);
  ASSERT_TRUE(reply.SetNode(node));
  CRavoReturnValue back;
  back.Parse(reply.SaveToString());
  EXPECT_EQ(back.ulReturnValue, 0);
  // FindChild returns a pointer into this node, so the node must stay in scope while the pointer
  // is used.
  const CNode backNode = back.GetNode();
  const CNode* constants = backNode.FindChild("Constants");
  ASSERT_NE(constants, nullptr);
  EXPECT_EQ(constants->FindChild("uiMaxTubeCount")->GetAttribute("value").GetValue(), "100");
}

}  // namespace

// The characters <, the double quote and the control byte 0x01 each become a question mark, while
// >, the apostrophe and the backslash pass through. The text keeps its length, since one character
// replaces one.
TEST(RavoReturnValue, TextsTheNodeFormCannotCarryAreReplacedNotLost) {
  const CRavoReturnValue reply(-1, "C:\\<bad> it's \"odd\"\x01", "Job<1>", "");
  CRavoReturnValue back;
  back.Parse(reply.SaveToString());
  EXPECT_EQ(back.ulReturnValue, 2147483647);  // -1 written unsigned, read through the signed conversion
  EXPECT_EQ(back.strErrorString, "C:\\?bad> it's ?odd??");
  EXPECT_EQ(back.strThreadId, "Job?1>");
}
