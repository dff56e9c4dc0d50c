// The viewer's reply record, the debug output stream and the plane text.
#include <gtest/gtest.h>

#include <string>

#include "nodetree/TripleData.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "viewer/proxy/DebugStream.h"
#include "viewer/model/SlicePlane.h"
#include "viewer/proxy/VoxaReturnValue.h"

// Checks what leaves the viewer as text: a return record built from a code and a wide string, the
// debug stream's output on stderr, and a slice plane's XML. The record and the plane are written
// and read back, so writer and reader are tested as a pair, while literals such as the encoding
// declaration and the Shift_JIS bytes pin the format itself. The three tests share no state.
TEST(VoxaReturnValue, CodeAsUnsignedDecimalAndTextInTheCodePage) {
  struct Case {
    std::int32_t code;
    const wchar_t* text;
    std::string wantCode;
    std::string wantText;
  } cases[] = {
      {0, nullptr, "0", ""},
      {-1, L"Unable to add message to queue", "4294967295", "Unable to add message to queue"},
      {212, L"\u65E5\u672C", "212", "\x93\xFA\x96\x7B"},  // Shift_JIS bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wantCode);
    const std::string wire = VoxaReturnValue(c.code, c.text).SaveToString();
    // An ASSERT, because the next check indexes wire[4] and so needs at least five characters.
    ASSERT_GT(wire.size(), 4u);
    EXPECT_EQ(wire[4], '<');  // recognised as a triple
    CXmlBin back;
    ASSERT_TRUE(back.LoadFromText(wire));
    // With start position 0, rfind can match only at the front, so 0 means the string begins with
    // this declaration.
    EXPECT_EQ(back.m_strData0.rfind("<?xml version='1.0' encoding='Shift_JIS' ?>", 0), 0u);
    const CNode node = back.GetNode();
    EXPECT_EQ(node.GetName(), "VoxaReturnValue");
    // The signed code is expected in its unsigned 32-bit form: -1 becomes 2^32 - 1 = 4294967295.
    EXPECT_EQ(node.GetCopyByPath("ulReturnValue").GetAttribute("value").GetValue(), c.wantCode);
    EXPECT_EQ(node.GetCopyByPath("strErrorString").GetAttribute("value").GetValue(), c.wantText);
    EXPECT_TRUE(back.m_strData1.empty());
    EXPECT_TRUE(back.m_strData2.empty());
  }
}

namespace {

// A buffer that tells when it is destroyed.
class DsBuffer : public qvxk::debug::Cdbg_streambuff {
 public:
  explicit DsBuffer(bool* pDestroyed) : m_pDestroyed(pDestroyed) {}
  ~DsBuffer() override { *m_pDestroyed = true; }

 private:
  bool* m_pDestroyed;
};

}  // namespace

TEST(DebugStream, BlocksAreCutAt4999CharactersAndTheStreamOwnsItsBuffer) {
  orvtest::ScopedEnv attached("HALVEX_DEBUG_OUTPUT", "1");
  // Declared outside the inner block because the buffer's destructor writes to it when the stream
  // leaves that block.
  bool destroyed = false;
  {
    qvxk::debug::CDbgOut out(new DsBuffer(&destroyed));
    testing::internal::CaptureStderr();
    out << L"\u00C4x" << L'!';
    out.write(L"", 0);
    const bool okSmall = out.good();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\xC3\x84x!");
    EXPECT_TRUE(okSmall);

    const std::wstring block(6000, L'a');
    testing::internal::CaptureStderr();
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
    // Of the 6000 characters the first 4999 arrive; the other 1001 are dropped and the stream
    // turns bad instead of writing a second block.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(4999, 'a'));
    EXPECT_TRUE(out.bad());
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

TEST(SlicePlane, TextCarriesEveryFieldAndReadingFollowsItsRules) {
  C3DSlicePlane plane;
  plane.vectNormal = {0, 0.6, 0.8};
  plane.vectVertical = {1, 0, 0};
  plane.vectCenter = {10.25, -3.5, 7};
  plane.iBinning = 2;
  plane.fLayerThickness = 1.5;
  plane.iWidthPx = 320;
  plane.iHeightPx = 200;
  plane.fWidthVx = 160.5;
  plane.fHeightVx = 100.25;
  plane.fMMPerVoxel = 0.25;
  plane.dDistanceFromEye = 42;
  // The writer has to escape the angle brackets and the ampersand, or the text would not parse
  // back.
  plane.szUID = L"Cross <1> & \u65E5";
  plane.bHighResolution = FALSE;
  plane.bReverseHorizontal = TRUE;
  plane.szMetaData = L"meta";

  C3DSlicePlane back;
  ASSERT_TRUE(back.ReadXML(plane.WriteXML()));
  EXPECT_EQ(back.vectNormal, plane.vectNormal);
  EXPECT_EQ(back.vectVertical, plane.vectVertical);
  EXPECT_EQ(back.vectCenter, plane.vectCenter);
  EXPECT_EQ(back.iBinning, 2);
  EXPECT_EQ(back.fLayerThickness, 1.5);
  EXPECT_EQ(back.iWidthPx, 320);
  EXPECT_EQ(back.iHeightPx, 200);
  EXPECT_EQ(back.fWidthVx, 160.5);
  EXPECT_EQ(back.fHeightVx, 100.25);
  EXPECT_EQ(back.fMMPerVoxel, 0.25);
  EXPECT_EQ(back.dDistanceFromEye, 1.0);  // not taken
  EXPECT_EQ(back.szUID, plane.szUID);
  EXPECT_EQ(back.bHighResolution, FALSE);
  EXPECT_EQ(back.bReverseHorizontal, TRUE);
  EXPECT_EQ(back.szMetaData, L"meta");

  // A size of 1 x 1 takes the imaged area, rounded half away from zero.
  C3DSlicePlane unsized;
  // The pixel size keeps its default here, so the reader derives it: 255.5 gives 256 and 10.4
  // gives 10.
  unsized.fWidthVx = 255.5;
  unsized.fHeightVx = 10.4;
  C3DSlicePlane read;
  ASSERT_TRUE(read.ReadXML(unsized.WriteXML()));
  EXPECT_EQ(read.iWidthPx, 256);
  EXPECT_EQ(read.iHeightPx, 10);

  C3DSlicePlane untouched;
  untouched.iBinning = 5;
  // A different root element is no error: the call succeeds but takes nothing, so iBinning stays
  // 5.
  EXPECT_TRUE(untouched.ReadXML(L"<Other version=\"1\"><iBinning>3</iBinning></Other>"));
  EXPECT_EQ(untouched.iBinning, 5);
  // Version 0 and cut-off text do count as failures, and they too must leave the fields alone.
  EXPECT_FALSE(untouched.ReadXML(L"<CrossSectionStructure version=\"0\"><iBinning>3</iBinning></CrossSectionStructure>"));
  EXPECT_FALSE(untouched.ReadXML(L"<CrossSectionStructure"));
  EXPECT_EQ(untouched.iBinning, 5);
}
