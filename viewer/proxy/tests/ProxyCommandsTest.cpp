// The lifecycle commands as sent and decoded: the proxy is bound to the probe library, then its
// forward function is replaced by one that records each command and answers from a script.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "rendering/frame/RavoReturnValue.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/tests/ProxyTestTools.h"

namespace {

struct PmCall {
  std::string command;
  CNode node;
};

// One shared instance, because the forward function is a plain function pointer and cannot carry a
// test's state. PmProxy resets it, so calls and replies do not leak from one test to the next.
struct PmScript {
  static PmScript& Get() {
    static PmScript script;
    return script;
  }
  static std::string Forward(const std::string& command, const std::string& payload) {
    PmScript& s = Get();
    CXmlBin request;
    request.LoadFromText(payload);
    s.calls.push_back({command, request.GetNode()});
    auto it = s.replies.find(command);
    // With no reply scripted, or all of them used up, the command succeeds with result 0; a test
    // scripts only the replies it cares about.
    if (it == s.replies.end() || it->second.empty()) return CRavoReturnValue(0, "", "", "").SaveToString();
    std::string reply = it->second.front();
    it->second.pop_front();
    return reply;
  }
  std::vector<std::string> Commands() const {
    std::vector<std::string> names;
    for (const PmCall& c : calls) names.push_back(c.command);
    return names;
  }
  std::vector<PmCall> calls;
  std::map<std::string, std::deque<std::string>> replies;
};

std::string PmValue(const CNode& node, const std::string& path) {
  return node.GetCopyByPath(path).GetAttribute("value").GetValue();
}

// Builds a successful InitEngine reply. The application name travels as hex text and the product
// name as raw Shift_JIS bytes, so both decoding paths are exercised; no build date is included.
std::string PmInitReply(const std::string& id, const std::string& maxRes, const std::string& minRes) {
  CNode node("CRavoReturnValue");
  const std::pair<const char*, std::string> values[] = {
      {"ulReturnValue", "0"},
      {"VersionInfo/strhexwstrAppName", WStringToHexText(L"/opt/\u65E5/libRavoE.so")},
      {"VersionInfo/strFileVersion", "1.0.0.7"},
      {"VersionInfo/strProductName", "\x93\xFA\x96\x7B"},  // Shift_JIS
      {"VersionInfo/strGetCompanyName", "Halvex"},
      {"Constants/uiMaxCuttingPlane", "6"},
      {"Constants/uiMaxRavoImageResolution", maxRes},
      {"Constants/uiMinRavoImageResolution", minRes},
      {"Constants/strInstanceId", id},
  };
  for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  CXmlBin bin;
  bin.SetNode(node);
  return bin.SaveToString();
}

// The document is declared before the engine and so outlives it, since members are destroyed in
// reverse order.
struct PmProxy {
  PmProxy() : engine(plat::FromUtf8(proxytest::ProbeLibraryPath())) {
    proxytest::App();
    engine.Initialize_(&doc);  // binds; the probe has no InitEngine
    PmScript::Get() = PmScript();
    // Swapped in only after Initialize_, so the InitEngine sent while binding goes to the probe
    // and is missing from the recorded calls.
    g_pfnRavoEForward.store(&PmScript::Forward);
  }
  proxytest::CRecordingDoc doc;
  CRenderingEngine engine;
};

}  // namespace

TEST(ProxyCommands, InitEngineReadsVersionConstantsAndInstance) {
  PmProxy p;
  PmScript& s = PmScript::Get();
  s.replies["InitEngine"] = {PmInitReply("{A}", "1024", "16")};
  ASSERT_TRUE(p.engine.InitEngine());
  ASSERT_EQ(s.Commands(), std::vector<std::string>{"InitEngine"});
  EXPECT_TRUE(s.calls[0].node.Children().empty());  // InitEngine carries no instance
  EXPECT_EQ(p.engine.GetInstanceId(), "{A}");
  EXPECT_EQ(p.doc.m_ravoEVersion.strAppName, L"/opt/\u65E5/libRavoE.so");
  EXPECT_EQ(p.doc.m_ravoEVersion.strFileVersion, L"1.0.0.7");
  // The four Shift_JIS bytes of the reply decode to these two characters.
  EXPECT_EQ(p.doc.m_ravoEVersion.strProductName, L"\u65E5\u672C");
  EXPECT_EQ(p.doc.m_ravoEVersion.strCompanyName, L"Halvex");
  // The reply has no such child, which reads as empty text.
  EXPECT_EQ(p.doc.m_ravoEVersion.strBuildDate, L"");
  EXPECT_EQ(p.doc.m_iMaxCuttingPlane, 6);
  // Resolutions are kept as powers of two: 1024 is 2^10 and 16 is 2^4.
  EXPECT_EQ(ViewerGlobals().iRavoMaxResolutionExponent, 10);
  EXPECT_EQ(ViewerGlobals().iRavoMinResolutionExponent, 4);

  // A refused or empty reply changes nothing; a later success replaces the instance.
  s.replies["InitEngine"] = {CRavoReturnValue(3, "no", "", "").SaveToString(), "", PmInitReply("{B}", "1000", "2")};
  // The first call gets result 3, the second an empty string; both count as failures and leave the
  // instance and exponents alone.
  EXPECT_FALSE(p.engine.InitEngine());
  EXPECT_FALSE(p.engine.InitEngine());
  EXPECT_EQ(p.engine.GetInstanceId(), "{A}");
  EXPECT_EQ(ViewerGlobals().iRavoMaxResolutionExponent, 10);
  EXPECT_EQ(p.engine.Initialize_(&p.doc), TRUE);  // bound: only InitEngine is sent
  EXPECT_EQ(p.engine.GetInstanceId(), "{B}");
  // 1000 is rounded up to 2^10, so this stays 10; the minimum, going from 4 to 1, is what shows
  // that the new constants were read.
  EXPECT_EQ(ViewerGlobals().iRavoMaxResolutionExponent, 10);
  EXPECT_EQ(ViewerGlobals().iRavoMinResolutionExponent, 1);
  EXPECT_EQ(s.Commands(), (std::vector<std::string>{"InitEngine", "InitEngine", "InitEngine", "InitEngine"}));

  // Events of the replaced instance are now foreign.
  const std::string old = proxytest::EventText("OnLoadVolumeFinished", {{"strInstanceId", "{A}"}});
  char* pReply = nullptr;
  // The export still accepts the event and answers with two bytes; the foreign instance only shows
  // when the event is handled and no document call follows.
  ASSERT_EQ(g_CallBackwardProxyFunc("OnKwelEvent", old.data(), old.size(), &pReply), 2u);
  // The reply buffer passes to the caller, who must give it back through this function.
  g_DeleteCharArrayOnApp(pReply);
  EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 2);
  EXPECT_TRUE(p.doc.calls.empty());
}

TEST(ProxyCommands, LifecycleCommandsCarryTheInstanceAndShutdownSendsThemOnce) {
  PmProxy p;
  PmScript& s = PmScript::Get();
  s.replies["InitEngine"] = {PmInitReply("{I}", "512", "64")};
  ASSERT_TRUE(p.engine.InitEngine());
  // Drops the recorded InitEngine so that the lists below hold only the lifecycle commands.
  s.calls.clear();

  p.engine.CancelJob("job-7");
  // Only this one reply is scripted, so ReleaseVolume fails once; the one sent later by Shutdown
  // gets the default success.
  s.replies["ReleaseVolume"] = {CRavoReturnValue(5, "busy", "", "").SaveToString()};
  EXPECT_FALSE(p.engine.ReleaseVolume());
  EXPECT_TRUE(p.engine.FinalizeEngine());
  EXPECT_EQ(p.engine.GetInstanceId(), "{I}");  // neither clears it
  ASSERT_EQ(s.Commands(), (std::vector<std::string>{"CancelJob", "ReleaseVolume", "FinalizeEngine"}));
  for (const PmCall& c : s.calls) {
    ASSERT_FALSE(c.node.Children().empty()) << c.command;
    // The instance must be the first child, not merely present.
    EXPECT_EQ(c.node.Children().front().GetName(), "strInstanceId") << c.command;
    EXPECT_EQ(PmValue(c.node, "strInstanceId"), "{I}") << c.command;
  }
  EXPECT_EQ(PmValue(s.calls[0].node, "strThreadId"), "job-7");

  s.calls.clear();
  p.engine.Shutdown();
  p.engine.Shutdown();
  // Two Shutdown calls yield three commands, not six: the second sends nothing.
  EXPECT_EQ(s.Commands(), (std::vector<std::string>{"UnloadImplant", "ReleaseVolume", "FinalizeEngine"}));
  ASSERT_FALSE(s.calls.empty());
  // The expected identifier is empty, so the child's presence is checked separately from its
  // value.
  const CNode* implant = s.calls[0].node.FindChild("strImplantId");
  ASSERT_NE(implant, nullptr);
  EXPECT_EQ(PmValue(s.calls[0].node, "strImplantId"), "");
  p.engine.CancelJob("job-8");  // unbound: nothing sent
  EXPECT_EQ(s.calls.size(), 3u);
}
