// Tree operations: paths, attributes, typed values, copies and modified flags.
#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

#include "nodetree/Node.h"

namespace {

TEST(NodeTree, AttributeCreatesOnceAndMarksTheNode) {
  CNode root("Root");
  // Clearing first makes the mark tested two lines down the work of Attribute() alone.
  root.ClearModified();
  CNameValue& a = root.Attribute("value");
  EXPECT_TRUE(root.IsModified());
  ASSERT_EQ(root.Attributes().size(), 1u);
  EXPECT_EQ(a.GetValue(), "");
  // The second call finds the first attribute: the same address comes back and the count stays 1.
  EXPECT_EQ(&root.Attribute("value"), &a);
  EXPECT_EQ(root.Attributes().size(), 1u);
  EXPECT_EQ(a.GetOwner(), &root);

  // GetAttribute creates nothing.
  CNameValue missing = root.GetAttribute("other", "7");
  EXPECT_EQ(missing.GetValue(), "7");
  EXPECT_EQ(missing.GetOwner(), nullptr);
  EXPECT_EQ(root.Attributes().size(), 1u);
}

TEST(NodeTree, PathsCreateFindAndCopy) {
  CNode root("Root");
  // The empty segment between the slashes is a node of its own with an empty name, so this makes
  // root, "a", "" and "b", each under the one before.
  CNode& b = root.GetOrCreatePath("a//b");
  EXPECT_EQ(b.GetName(), "b");
  ASSERT_NE(root.FindChild("a"), nullptr);
  const CNode* empty = root.FindChild("a")->FindChild("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->FindChild("b"), &b);
  EXPECT_EQ(b.GetParent(), empty);
  EXPECT_EQ(&root.GetOrCreatePath("a//b"), &b);  // found, not created again
  EXPECT_EQ(root.Children().size(), 1u);

  b.Attribute("value").SetInt(5);
  // The copy is detached: it keeps name and attributes but has no parent, so nothing done to it
  // climbs into root.
  const CNode copy = root.GetCopyByPath("a//b");
  EXPECT_EQ(copy.GetName(), "b");
  EXPECT_EQ(copy.GetAttribute("value").GetValue(), "5");
  EXPECT_EQ(copy.GetParent(), nullptr);

  // A path that isn't there gives the empty node, named "__", and adds no "x" to the tree on the
  // way.
  const CNode miss = root.GetCopyByPath("x/b");
  EXPECT_EQ(miss.GetName(), "__");
  EXPECT_TRUE(miss.Children().empty());
  EXPECT_TRUE(miss.Attributes().empty());
  EXPECT_EQ(root.FindChild("x"), nullptr);
}

TEST(NodeTree, NumbersFromText) {
  struct Case {
    const char* text;
    int asInt;
    unsigned asUnsigned;
    bool asBool;
  };
  // Reading takes leading blanks, a sign and digits and stops at the first other character:
  // "12abc" is 12, "true" has no digits and is 0. Too large a number clamps to the nearest limit,
  // while "-1" read as unsigned wraps to 4294967295. A bool is true for a number other than 0, so
  // the word "true" reads as false.
  const Case cases[] = {
      {"", 0, 0u, false},          {"12abc", 12, 12u, true},           {"true", 0, 0u, false},
      {"2", 2, 2u, true},          {"-1", -1, 4294967295u, true},      {" +7", 7, 7u, true},
      {"4294967296", INT32_MAX, 4294967295u, true},  // 32-bit long clamps
      {"-99999999999", INT32_MIN, 4294967295u, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StringToInt(c.text), c.asInt);
    EXPECT_EQ(StringToUnsigned(c.text), c.asUnsigned);
    EXPECT_EQ(StringToBool(c.text), c.asBool);
  }
  // Attributes read as their text.
  CNode n;
  n.Attribute("v").SetInt(-3);
  EXPECT_EQ(StringToInt(n.Attribute("v")), -3);
}

TEST(NodeTree, TypedSettersAndReaders) {
  CNode n;
  CNameValue& v = n.Attribute("v");
  // Doubles are stored with six significant digits, so 1234567 becomes 1.23457e+06 and its last
  // digits can't be read back. Values that need them belong in the integer setters below.
  v.SetDouble(1234567.0);
  EXPECT_EQ(v.GetValue(), "1.23457e+06");
  v.SetDouble(0.1);
  EXPECT_EQ(v.GetValue(), "0.1");
  v.SetFloat(0.5f);
  EXPECT_EQ(v.GetValue(), "0.5");
  v.SetUnsignedLong(4294967295u);
  EXPECT_EQ(v.GetValue(), "4294967295");
  v.SetInt64(-9000000000LL);
  EXPECT_EQ(v.GetValue(), "-9000000000");
  v.SetUnsigned(3000000000u);
  EXPECT_EQ(v.GetValue(), "3000000000");
  EXPECT_EQ(CNameValue(2.5).GetValue(), "2.5");
  EXPECT_EQ(CNameValue(-4).GetValue(), "-4");

  // The decimal point is '.' whatever the user's locale.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // setlocale returns null and changes nothing if the locale isn't installed. The old name is held
  // in a std::string because a later setlocale call may overwrite the buffer it came from.
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  // A reader that followed the German locale would take the comma as decimal point and give 1.5;
  // stopping at it gives 1.0.
  v.AssignValue("1,5");
  EXPECT_EQ(v.GetDouble(), 1.0);
  v.AssignValue("2.25");
  EXPECT_EQ(v.GetDouble(), 2.25);
  EXPECT_EQ(v.GetFloat(), 2.25f);
  // The locale belongs to the whole process, so it must be put back before other tests run.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 not installed; checked under the C locale only";
}

TEST(NodeTree, HexWideText) {
  // Each UTF-16 unit becomes four upper-case hex digits, high byte first: 'A' is 0041 and U+3042
  // is 3042.
  EXPECT_EQ(WStringToHexText(L"A\u3042"), "00413042");
  EXPECT_EQ(WStringToHexText(L""), "");
  EXPECT_EQ(WStringToHexText(L"\U0001F600"), "D83DDE00");  // surrogate pair: two units
  // Seven digits make one full group, 0041, and a short one, 304, which is still read as a number.
  EXPECT_EQ(DecodeHexWide("0041304"), std::wstring(L"A") + wchar_t(0x304));
  EXPECT_EQ(DecodeHexWide("D83DDE00"), L"\U0001F600");
  EXPECT_EQ(DecodeHexWide(""), L"");

  CNode n;
  n.GetOrCreatePath("strhexwstrFilePath").Attribute("value").AssignValue(WStringToHexText(L"C:\\\u65e5.dat"));
  n.GetOrCreatePath("strName").Attribute("value").AssignValue("\x93\xfa");  // U+65E5 in Shift_JIS
  // The name asked for is strFilePath, but the node is strhexwstrFilePath: the lookup also tries
  // the hex spelling of a "str" name and decodes what it finds. strName below has no such twin and
  // is converted from Shift_JIS.
  EXPECT_EQ(n.GetWideValue("strFilePath", "value", L"none"), L"C:\\\u65e5.dat");
  EXPECT_EQ(n.GetWideValue("strName", "value", L"none"), L"\u65e5");
  EXPECT_EQ(n.GetWideValue("strMissing", "value", L"none"), L"none");
  EXPECT_EQ(n.GetWideValue("strName", "other", L"none"), L"none");
  EXPECT_EQ(n.FindChild("strName")->Attributes().size(), 1u);  // nothing created
}

TEST(NodeTree, ModifiedMarksClimbUntilAMarkedAncestor) {
  CNode root("Root");
  CNode& c = root.GetOrCreatePath("a/b/c");
  // This must clear the nodes below root too. If "a" or "b" stayed marked, the climb from c would
  // stop there and root would stay clear.
  root.ClearModified();
  CNode& b = *root.FindChild("a")->FindChild("b");
  c.Attribute("x").SetInt(1);
  EXPECT_TRUE(c.IsModified());
  EXPECT_TRUE(b.IsModified());
  EXPECT_TRUE(root.IsModified());

  // A mark stops at the first ancestor that is already marked.
  root.ClearModified();
  CNode& a = *root.FindChild("a");
  a.MarkModified();
  root.AddChild(CNode("z"), false);  // clears the root's own flag only
  ASSERT_FALSE(root.IsModified());
  ASSERT_TRUE(a.IsModified());
  // The climb marks c and b, then meets "a", which is marked already, and ends before root.
  c.Attribute("x").SetInt(2);
  EXPECT_TRUE(b.IsModified());
  EXPECT_FALSE(root.IsModified());
  b.ClearModified();
  b.SetModified();  // a is marked: the root stays clear
  EXPECT_FALSE(root.IsModified());

  // With true, DumpState writes a blank and the state word; with false it writes nothing, so three
  // calls leave two words.
  std::ostringstream state;
  root.DumpState(state, true);
  b.DumpState(state, true);
  b.DumpState(state, false);
  EXPECT_EQ(state.str(), " NoChange Modified");

  // AddChild with false clears this node's flag and the new child's.
  CNode parent("P");
  parent.AddChild(CNode("K"), false);
  EXPECT_FALSE(parent.IsModified());
  EXPECT_FALSE(parent.Children().front().IsModified());
  // The child was built as a temporary without a parent; AddChild links the stored node to this
  // one.
  EXPECT_EQ(parent.Children().front().GetParent(), &parent);
  parent.AddChild(CNode("L"), true);
  EXPECT_TRUE(parent.IsModified());
}

TEST(NodeTree, CopiesAreDeepAndRelinked) {
  CNode root("Root", "v");
  root.GetOrCreatePath("a/b").Attribute("x").SetInt(1);
  root.ClearModified();

  CNode copy(root);
  EXPECT_FALSE(copy.IsModified());  // the flag comes from the source
  EXPECT_EQ(copy.GetValue(), "v");
  CNode& a = copy.Children().front();
  EXPECT_EQ(a.GetParent(), &copy);
  EXPECT_TRUE(a.IsModified());  // everything below a copy is marked
  CNode& b = a.Children().front();
  EXPECT_EQ(b.GetParent(), &a);
  EXPECT_EQ(b.Attributes().front().GetOwner(), &b);
  // Changing the copy must leave the source at "1", which shows that attributes aren't shared.
  b.Attribute("x").SetInt(2);
  EXPECT_EQ(root.GetCopyByPath("a/b").GetAttribute("x").GetValue(), "1");

  // Copying a node of its own subtree onto a node keeps the source alive for the copy.
  CNode& inner = root.GetOrCreatePath("a");
  // inner lives inside root, so replacing root's children would destroy it halfway unless its
  // content is taken first. Afterwards root is named "a" and holds "b" directly.
  root.CopyFrom(inner);
  EXPECT_EQ(root.GetName(), "a");
  ASSERT_NE(root.FindChild("b"), nullptr);
  EXPECT_EQ(root.FindChild("b")->GetAttribute("x").GetValue(), "1");
  root.CopyFrom(root);  // onto itself: nothing
  EXPECT_EQ(root.GetName(), "a");

  // Assignment keeps the target's place in its tree.
  CNode tree("T");
  CNode& slot = tree.GetOrCreatePath("s");
  // Name and value come from the right-hand side, but the parent link stays with the target;
  // otherwise slot would sit in tree's child list without knowing its parent.
  slot = CNode("Other", "x");
  EXPECT_EQ(slot.GetParent(), &tree);
  EXPECT_EQ(slot.GetName(), "Other");

  // Clear keeps parent and flag.
  slot.ClearModified();
  slot.Clear();
  EXPECT_EQ(slot.GetName(), "__");
  EXPECT_EQ(slot.GetValue(), "");
  EXPECT_FALSE(slot.IsModified());
  EXPECT_EQ(slot.GetParent(), &tree);
}

}  // namespace
