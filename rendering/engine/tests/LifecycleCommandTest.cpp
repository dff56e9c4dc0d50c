// "InitEngine", "ReleaseVolume" and "FinalizeEngine" through the exports of libRavoE.so, each test
// in a forked child (the library and its OpenGL contexts end with the child).
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/text/Text.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"

namespace {

using enginetest::InstanceParam;

// The XML logging test writes the dwLogXmlArgs switch below this key and the log file path below
// the next one, both before its child loads the library.
const std::wstring kLifecycleDebugKey = L"Software\\Halvex\\RavoE\\Debug";
const std::wstring kLifecycleLogsKey = L"Software\\Halvex\\RavoE\\Logs";

// The reply node of a command.
CNode ReplyNode(const std::string& reply) {
  // A text that does not parse is recorded as a failure without ending the test, because the
  // ASSERT macros cannot be used in a function that returns a value. The caller still gets a node,
  // and its own checks go on.
  CXmlBin bin;
  EXPECT_TRUE(bin.LoadFromText(reply));
  return bin.GetNode();
}

// The value comes back as text, so callers compare exact spellings: a result of 0 has to read "0".
std::string ValueAt(const CNode& node, const std::string& path) {
  const CNode copy = node.GetCopyByPath(path);
  return copy.GetAttribute("value").GetValue();
}

TEST(LifecycleCommands, InitEngineAnswersIdentifierVersionAndConstants) {
  orvtest::ScopedRegistry registry;
  enginetest::InFreshChild([] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
    // Any parameter text, even none, makes an engine.
    const CNode first = ReplyNode(lib.Reply("InitEngine", ""));
    const CNode second = ReplyNode(lib.Reply("InitEngine", "not a record"));
    // Since regex_match has to cover the whole text, anything before the prefix or after the
    // closing brace fails.
    const std::regex form(R"(CRavoEngine_\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    for (const CNode* reply : {&first, &second}) {
      EXPECT_EQ(reply->GetName(), "CRavoReturnValue");
      EXPECT_EQ(ValueAt(*reply, "ulReturnValue"), "0");
      // The new engine's identifier is not in the top-level field but below Constants, which is
      // where the other tests here fetch it.
      EXPECT_EQ(ValueAt(*reply, "strInstanceId"), "");
      EXPECT_EQ(ValueAt(*reply, "Constants/uiMaxCuttingPlane"), "65535");
      EXPECT_EQ(ValueAt(*reply, "Constants/uiMaxRavoImageResolution"), "1024");
      EXPECT_EQ(ValueAt(*reply, "Constants/uiMinRavoImageResolution"), "16");
      EXPECT_EQ(ValueAt(*reply, "Constants/uiMaxTubeCount"), "100");
      EXPECT_TRUE(std::regex_match(ValueAt(*reply, "Constants/strInstanceId"), form));
      // The library's own file and version values.
      const std::wstring path = DecodeHexWide(ValueAt(*reply, "VersionInfo/strhexwstrAppName"));
      // The name travels as hex text and is decoded first. Only its end is compared, as the folder
      // depends on where the library was built.
      EXPECT_TRUE(path.ends_with(L"/libRavoE.so")) << plat::ToUtf8(path);
      EXPECT_EQ(ValueAt(*reply, "VersionInfo/strProductName"), "RavoE");
      EXPECT_EQ(ValueAt(*reply, "VersionInfo/strGetCompanyName"), "Halvex");
      // Version and build date vary from build to build, so it is enough that they are filled in.
      EXPECT_FALSE(ValueAt(*reply, "VersionInfo/strFileVersion").empty());
      EXPECT_FALSE(ValueAt(*reply, "VersionInfo/strBuildDate").empty());
      std::vector<std::string> names;
      for (const CNode& child : reply->FindChild("VersionInfo")->Children()) names.push_back(child.GetName());
      // Comparing whole vectors also fixes the order: a child added, dropped or moved fails here.
      EXPECT_EQ(names, (std::vector<std::string>{"strhexwstrAppName", "strFileVersion", "strProductVersion",
                                                 "strProductName", "strPrivateBuild", "strOriginalFilename",
                                                 "strGetCompanyName", "strBuildDate", "strBuildTime"}));
    }
    // Later commands pick their engine by this identifier, so two engines in one library must not
    // share it.
    EXPECT_NE(ValueAt(first, "Constants/strInstanceId"), ValueAt(second, "Constants/strInstanceId"));
  });
}

TEST(LifecycleCommands, ReleaseAndFinalizeAnswerByEngine) {
  orvtest::ScopedRegistry registry;
  enginetest::InFreshChild([] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
    const std::string id = ValueAt(ReplyNode(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
    // Without an identifier the checks below would prove nothing, as an empty one is itself a case
    // that is expected to fail.
    ASSERT_FALSE(id.empty());
    auto result = [&](const char* command, const std::string& instance) {
      return ValueAt(ReplyNode(lib.Reply(command, InstanceParam(instance))), "ulReturnValue");
    };
    EXPECT_EQ(result("ReleaseVolume", id), "0");
    EXPECT_EQ(result("ReleaseVolume", id), "0");  // released already: still an engine
    // This is -1 written as an unsigned 32-bit number, 2^32 - 1. An unknown identifier, an empty
    // one and a parameter that is no record all give it.
    EXPECT_EQ(result("ReleaseVolume", "CRavoEngine_{none}"), "4294967295");
    EXPECT_EQ(result("ReleaseVolume", ""), "4294967295");
    EXPECT_EQ(ValueAt(ReplyNode(lib.Reply("ReleaseVolume", "garbage")), "ulReturnValue"), "4294967295");
    // FinalizeEngine answers 0 for a live engine, one already ended and one that never existed, so
    // its result does not show that an engine was there.
    EXPECT_EQ(result("FinalizeEngine", id), "0");
    EXPECT_EQ(result("FinalizeEngine", id), "0");
    EXPECT_EQ(result("FinalizeEngine", "CRavoEngine_{none}"), "0");
    // This shows that the engine is really gone: the same identifier was still accepted by the
    // second ReleaseVolume above.
    EXPECT_EQ(result("ReleaseVolume", id), "4294967295");
    // A second engine is untouched by the first one's end, and the library unloads with it alive.
    const std::string other = ValueAt(ReplyNode(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
    EXPECT_EQ(result("ReleaseVolume", other), "0");
  });
}

// Each setting's run in a fresh child first, then each log read: the child of the second runs
// the test again up to its own run, through the first one's setup.
TEST(LifecycleCommands, XmlOfRequestsAndRepliesIsLoggedWhenAsked) {
  std::vector<std::pair<int, std::filesystem::path>> logs;
  for (const int dwLogXmlArgs : {0, 3}) {
    SCOPED_TRACE(dwLogXmlArgs);
    // A scope for each pass, so that the settings of one run do not carry over into the next.
    orvtest::ScopedRegistry registry;
    const auto root = enginetest::FolderOfFreshChild("lifecycle-log-" + std::to_string(dwLogXmlArgs));
    const auto log = root / "RavoE.log";
    frametest::SetString(HKEY_CURRENT_USER, kLifecycleLogsKey, L"strFullPathNameLogFile",
                         plat::FromUtf8(log.string()));
    frametest::SetDword(HKEY_CURRENT_USER, kLifecycleDebugKey, L"dwLogXmlArgs",
                        static_cast<DWORD>(dwLogXmlArgs));
    enginetest::InFreshChild([] {
      enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
      ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
      const std::string id = ValueAt(ReplyNode(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
      lib.Reply("ReleaseVolume", InstanceParam(id));
      lib.Reply("FinalizeEngine", InstanceParam(id));
    }, true);
    logs.emplace_back(dwLogXmlArgs, log);
  }
  for (const auto& [dwLogXmlArgs, log] : logs) {
    SCOPED_TRACE(dwLogXmlArgs);
    const std::string text = orvtest::ReadFile(frametest::DatedLog(log));
    // This guards the run with setting 0: an empty log would pass all the absence checks below.
    // FinalizeEngine is the last command sent, so its line also shows that the log reaches the end
    // of the sequence.
    ASSERT_NE(text.find("CRavoDFunctions::FinalizeEngine(rstrParam)"), std::string::npos);
    // Each comparison works both ways: with 0 none of the three tags may appear, with 3 every one
    // must.
    const bool logged = dwLogXmlArgs != 0;
    // Incoming: the parameter node; replies: the reply node, after "XML = " for InitEngine.
    EXPECT_EQ(text.find("<Params>") != std::string::npos, logged);
    EXPECT_EQ(text.find("<CRavoReturnValue>") != std::string::npos, logged);
    EXPECT_EQ(text.find("<Constants>") != std::string::npos, logged);
  }
}

}  // namespace
