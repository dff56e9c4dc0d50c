// "SetLut" and "SetLUTForMarking" on an engine of this process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoEApp.h"
#include "rendering/frame/RavoReturnValue.h"

namespace {

// n colours (entry i: red i % 256, green 7, blue 200) then n opacities (i / 10000), as bytes.
std::string LutBytes(int n, double opacityScale = 1e-4) {
  // Each entry takes 12 bytes, 4 for the colour and 8 for the opacity, so 8000 entries make 96000
  // bytes and 256 make 3072.
  std::string bytes(static_cast<std::size_t>(12 * n), '\0');
  for (int i = 0; i < n; ++i) {
    const std::uint32_t colour = (static_cast<std::uint32_t>(i % 256) << 16) | (7u << 8) | 200u;
    const double opacity = i * opacityScale;
    std::memcpy(bytes.data() + 4 * i, &colour, 4);
    // The opacities start only after all n colours: at byte 32000 for 8000 entries, at byte 36000
    // for 9000.
    std::memcpy(bytes.data() + 4 * static_cast<std::size_t>(n) + 8 * i, &opacity, 8);
  }
  return bytes;
}

// Builds the serialized request: the node's root is the command name, id goes to strInstanceId,
// and each pair in values becomes a further parameter. The table travels in m_strData1 and the
// metadata in m_strData2, outside the node. A parameter left out of values is absent from the
// request, which is how the tests cover a missing iVersion.
std::string LutRequest(const std::string& root, const std::string& id,
                       const std::vector<std::pair<std::string, std::string>>& values, const std::string& table,
                       const std::string& metaData = "") {
  CNode node(root);
  node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(id);
  for (const auto& [name, value] : values) node.GetOrCreatePath(name).Attribute("value").AssignValue(value);
  CXmlBin request;
  request.SetNode(node);
  request.m_strData1 = table;
  request.m_strData2 = metaData;
  return request.SaveToString();
}

class LutCommands : public enginetest::CEngineTest {
 protected:
  // Sends the request through the command interface as text and parses the text that comes back,
  // so the tests see the result codes as a caller would after Parse.
  CRavoReturnValue Call(bool bMarking, const std::string& request) {
    const std::string text = bMarking ? m_functions.SetLUTForMarking(request) : m_functions.SetLut(request);
    CRavoReturnValue reply;
    reply.Parse(text);
    return reply;
  }
  const CRavoLut& Lut() const { return m_pEngine->m_rgbSetting.CurrentLut(); }
  CRavoDFunctions m_functions;
};

TEST_F(LutCommands, SetLutAnswersBySizeVersionAndRoot) {
  const struct {
    const char* what;
    std::string root;
    std::vector<std::pair<std::string, std::string>> values;
    std::string table;
    std::int32_t result;  // as Parse reads it: -1 written unsigned reads as INT32_MAX
    const char* error;
  } cases[] = {
      {"no version", "SetLut", {}, LutBytes(8000), 14, ""},
      {"version 2", "SetLut", {{"iVersion", "2"}}, LutBytes(8000), 14, ""},
      {"8000 entries, one byte short", "SetLut", {{"iVersion", "1"}}, LutBytes(8000).substr(0, 95999), 15, ""},
      {"fewer than 8000 entries", "SetLut", {{"iVersion", "1"}, {"iTableSize", "7999"}}, LutBytes(7999), 15, ""},
      {"negative size", "SetLut", {{"iVersion", "1"}, {"iTableSize", "-1"}}, LutBytes(8000), 15, ""},
      {"root in another case", "setLut", {{"iVersion", "1"}}, LutBytes(8000), INT32_MAX, "NG"},
      {"8000 entries", "SetLut", {{"iVersion", "1"}}, LutBytes(8000), 0, ""},
  };
  // The accepted case runs last, so the checks after the loop read the table it has just set.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken anew for each case, so that a version change is put down to this request alone.
    const int version = m_pEngine->m_rgbSetting.getVersion();
    const CRavoReturnValue reply = Call(false, LutRequest(c.root, m_strId, c.values, c.table, "meta"));
    EXPECT_EQ(reply.ulReturnValue, c.result);
    EXPECT_EQ(reply.strErrorString, c.error);
    // Results 14 and 15 still return the caller's metadata; only the INT32_MAX reply comes back
    // without it.
    EXPECT_EQ(reply.m_strData2, c.result == INT32_MAX ? "" : "meta");
    // The version must move exactly when the table is accepted, so a rejected request may not
    // touch it.
    EXPECT_EQ(m_pEngine->m_rgbSetting.getVersion() != version, c.result == 0);
  }
  // Entry 300: red 300 % 256 = 44, green 7, blue 200, opacity 0.03; entry 0 is invisible.
  EXPECT_FLOAT_EQ(Lut().RedB()[300], 44 * (1.0f / 255.0f));
  EXPECT_FLOAT_EQ(Lut().GreenB()[300], 7 * (1.0f / 255.0f));
  EXPECT_FLOAT_EQ(Lut().BlueB()[300], 200 * (1.0f / 255.0f));
  EXPECT_FLOAT_EQ(Lut().Opacity()[300], 0.03f);
  EXPECT_EQ(Lut().Visible()[300], 255);
  EXPECT_EQ(Lut().Visible()[0], 0);
  // Unknown engine.
  EXPECT_EQ(Call(false, LutRequest("SetLut", "CRavoEngine_{none}", {{"iVersion", "1"}}, LutBytes(8000))).ulReturnValue,
            INT32_MAX);
}

TEST_F(LutCommands, ALargerTableGivesItsFirst8000ColoursAndTheOpacitiesAfterAllColours) {
  // Copied by value before the call, since the same entry is compared afterwards.
  const float entry8000 = Lut().Opacity()[8000];
  const CRavoReturnValue reply =
      Call(false, LutRequest("SetLut", m_strId, {{"iVersion", "1"}, {"iTableSize", "9000"}}, LutBytes(9000, 2e-5)));
  ASSERT_EQ(reply.ulReturnValue, 0);
  // With 9000 colours sent, reading the opacities from byte 32000 would pick up colour bytes
  // instead. Entry 7999 must give 7999 * 2e-5 = 0.15998, and its red is 7999 % 256 = 63.
  EXPECT_FLOAT_EQ(Lut().Opacity()[7999], static_cast<float>(7999 * 2e-5));
  EXPECT_FLOAT_EQ(Lut().RedB()[7999], (7999 % 256) * (1.0f / 255.0f));
  EXPECT_EQ(Lut().Opacity()[8000], entry8000);  // beyond the main table nothing is written
}

TEST_F(LutCommands, MarkingTablesFillTheirSegmentOnly) {
  const std::vector<std::pair<std::string, std::string>> segment2 = {{"iVersion", "1"}, {"iSegment", "2"}};
  // Segment 2 covers entries 30512 to 30767, so these two are the neighbours just outside it.
  const float before = Lut().Opacity()[30511], after = Lut().Opacity()[30768];
  ASSERT_EQ(Call(true, LutRequest("SetLUTForMarking", m_strId, segment2, LutBytes(256, 1e-3))).ulReturnValue, 0);
  EXPECT_EQ(Lut().Opacity()[30511], before);
  // Entry 1 of the segment, hence 1 * 1e-3; entry 255 lands on 30767, the last one.
  EXPECT_FLOAT_EQ(Lut().Opacity()[30513], 1e-3f);
  EXPECT_FLOAT_EQ(Lut().Opacity()[30767], 255e-3f);
  EXPECT_EQ(Lut().Opacity()[30768], after);
  // Segments outside 0 to 6, a short table, another version: nothing changes.
  const int version = m_pEngine->m_rgbSetting.getVersion();
  EXPECT_EQ(Call(true, LutRequest("SetLUTForMarking", m_strId, {{"iVersion", "1"}, {"iSegment", "7"}},
                                  LutBytes(256)))
                .ulReturnValue,
            INT32_MAX);
  EXPECT_EQ(Call(true, LutRequest("SetLUTForMarking", m_strId, {{"iVersion", "1"}, {"iSegment", "-1"}},
                                  LutBytes(256)))
                .ulReturnValue,
            INT32_MAX);
  // One byte short of the 3072 that 256 entries need.
  EXPECT_EQ(Call(true, LutRequest("SetLUTForMarking", m_strId, segment2, LutBytes(256).substr(0, 3071))).ulReturnValue,
            15);
  EXPECT_EQ(Call(true, LutRequest("SetLUTForMarking", m_strId, {{"iSegment", "2"}}, LutBytes(256))).ulReturnValue, 14);
  EXPECT_EQ(m_pEngine->m_rgbSetting.getVersion(), version);
  // Binary metadata comes back whole.
  const std::string meta("\0\x01\xff", 3);
  // The explicit length of 3 keeps the leading zero byte, which would otherwise end the string at
  // once. This request has a complete table, so it comes after the version comparison.
  EXPECT_EQ(Call(true, LutRequest("SetLUTForMarking", m_strId, segment2, LutBytes(256), meta)).m_strData2, meta);
}

}  // namespace

namespace {

// Entry i of the table counts the samples whose clamped value is at most i, so the counts never
// fall and the last equals the number of samples.
TEST(CumulativeFrequencyTable, SamplesAreClampedToTheGreyLevels) {
  const short samples[] = {-32768, -1, 0, 5, 5, 7998, 7999, 8000, 32767};
  const auto table = CRavoEngine::GetpNewCumulativeFrequencyTable(samples, 9);
  // Stops the test here on null, as the lines below dereference the table.
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->m_iXMin, 0);
  EXPECT_EQ(table->m_iXMax, 7999);
  const std::uint64_t* c = table->m_ptData;
  EXPECT_EQ(c[0], 3u);     // -32768, -1 and 0
  // No sample lies between 1 and 4, so the count stays at 3 until the two fives raise it to 5.
  EXPECT_EQ(c[4], 3u);
  EXPECT_EQ(c[5], 5u);
  EXPECT_EQ(c[7997], 5u);
  EXPECT_EQ(c[7998], 6u);
  EXPECT_EQ(c[7999], 9u);  // 7999 and above, and every sample
  // With no samples there is no table, and the result is null rather than a table of zeros.
  EXPECT_EQ(CRavoEngine::GetpNewCumulativeFrequencyTable(nullptr, 0), nullptr);
}

}  // namespace
