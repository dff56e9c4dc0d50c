// The proxy's binding, call primitive, replies and lifecycle, driven through the probe library
// (its "Callback" command raises an event through the proxy's callback on the calling thread).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text/Text.h"
#include "rendering/frame/RavoReturnValue.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/tests/ProxyTestTools.h"

using proxytest::CRecordingDoc;
using proxytest::EventText;

namespace {

// A proxy bound to the probe library: bound, but without an engine instance (the probe knows no
// "InitEngine", so Initialize_ reports FALSE and the instance identifier stays empty).
struct PcProbeProxy {
  PcProbeProxy() : engine(plat::FromUtf8(proxytest::ProbeLibraryPath())) {
    proxytest::App();
    bound = engine.Initialize_(&doc);
  }
  CRecordingDoc doc;
  CRenderingEngine engine;
  BOOL bound = FALSE;
};

std::string PcTriple(const std::string& xml) {
  CXmlBin bin;
  bin.m_strData0 = xml;
  return bin.SaveToString();
}

}  // namespace

TEST(ProxyReplies, EmptyOrUnparsableRepliesAreFailuresNotResultZero) {
  const std::string decl = "<?xml version='1.0' encoding='Shift_JIS' ?>\n";
  struct Case {
    const char* name;
    std::string reply;
    bool received;
    std::uint32_t code;
  } cases[] = {
      {"empty", "", false, CRenderingEngine::kNoReply},
      {"not a triple", "<CRavoReturnValue/>", false, CRenderingEngine::kNoReply},
      {"unparsable XML", PcTriple(decl + "<CRavoReturnValue><ulReturnValue value=\"0\">"), false,
       CRenderingEngine::kNoReply},
      {"no result", PcTriple(decl + "<CRavoReturnValue/>"), true, CRenderingEngine::kNoReply},
      {"result not a number", PcTriple(decl + "<R><ulReturnValue value=\"0x\"/></R>"), true, CRenderingEngine::kNoReply},
      {"success", CRavoReturnValue(0, "", "T1", "I1").SaveToString(), true, 0},
      {"failure -1", CRavoReturnValue(-1, "bad", "", "").SaveToString(), true, 0xFFFFFFFFu},
      {"failure 7", CRavoReturnValue(7, "", "", "").SaveToString(), true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CRenderingEngine::CReply reply = CRenderingEngine::DecodeReply(c.reply);
    EXPECT_EQ(reply.bReceived, c.received);
    EXPECT_EQ(reply.ulReturnValue, c.code);
    EXPECT_EQ(reply.Succeeded(), c.received && c.code == 0);
  }
  const CRenderingEngine::CReply ok = CRenderingEngine::DecodeReply(CRavoReturnValue(0, "", "T1", "I1").SaveToString());
  EXPECT_EQ(ok.Value("strThreadId"), "T1");
  EXPECT_EQ(ok.Value("strInstanceId"), "I1");
  EXPECT_EQ(ok.Value("no/such/child"), "");
}

TEST(ProxyReplies, ResolutionExponents) {
  const std::pair<int, int> cases[] = {{1024, 10}, {16, 4}, {1000, 10}, {1025, 11}, {2, 1}, {1, 1}, {0, 1}, {-5, 1}};
  for (const auto& [resolution, exponent] : cases)
    EXPECT_EQ(CRenderingEngine::ResolutionExponent(resolution), exponent) << resolution;
}

TEST(ProxyBinding, MissingLibraryLeavesTheProxyUnboundAndCommandsSkipped) {
  proxytest::App();
  CRecordingDoc doc;
  CRenderingEngine engine(L"/nonexistent/folder/libRavoE.so");
  EXPECT_FALSE(engine.IsRenderingLibraryPresent());
  EXPECT_EQ(engine.Initialize_(&doc), FALSE);
  EXPECT_FALSE(engine.IsBound());
  EXPECT_FALSE(engine.InitEngine());
  EXPECT_FALSE(engine.FinalizeEngine());
  EXPECT_FALSE(engine.ReleaseVolume());
  EXPECT_FALSE(engine.SendNode(engine.NewCommandNode("Echo")).bReceived);
  engine.CancelJob("J1");
  engine.Shutdown();
  engine.Shutdown();
  EXPECT_EQ(CRenderingEngine::DefaultRavoELibraryPath(),
            plat::FromUtf8(std::string(ORVELLA_BIN_DIR) + "/libRavoE.so"));
}

TEST(ProxyBinding, ProbeLibraryBindsWithoutInstanceAndEmptyRepliesFail) {
  PcProbeProxy p;
  EXPECT_EQ(p.bound, FALSE);  // no InitEngine in the probe: an empty reply is a failure
  EXPECT_TRUE(p.engine.IsBound());
  EXPECT_EQ(p.engine.GetInstanceId(), "");
  // The probe's "Echo" returns the payload: the request triple itself, with the instance first.
  CNode node = p.engine.NewCommandNode("Echo");
  node.GetOrCreatePath("Child/Leaf").Attribute("value").AssignValue("x");
  const CRenderingEngine::CReply echo = p.engine.SendNode(node);
  ASSERT_TRUE(echo.bReceived);
  EXPECT_EQ(echo.node.GetName(), "Echo");
  ASSERT_FALSE(echo.node.Children().empty());
  EXPECT_EQ(echo.Value("Child/Leaf"), "x");
  EXPECT_EQ(echo.ulReturnValue, CRenderingEngine::kNoReply);  // no result in it
  // Unknown commands get an empty reply: failures.
  EXPECT_FALSE(p.engine.FinalizeEngine());
  EXPECT_FALSE(p.engine.ReleaseVolume());
  p.engine.Shutdown();
  EXPECT_FALSE(p.engine.IsBound());
}

TEST(ProxyExports, BackwardExportReachesTheHandlerAndNeverTheUnknown) {
  PcProbeProxy p;
  char sentinel = 0;
  char* pReply = &sentinel;
  const std::string text = EventText("OnProgress", {{"strInstanceId", ""}, {"strJobId", "LoadVolume"}, {"fPercentage", "12.5"}});
  EXPECT_EQ(g_CallBackwardProxyFunc("OnUnknown", text.data(), text.size(), &pReply), 0u);
  EXPECT_EQ(pReply, &sentinel);
  EXPECT_EQ(g_CallBackwardProxyFunc("onkwelevent", text.data(), text.size(), &pReply), 0u);  // case matters
  EXPECT_EQ(pReply, &sentinel);

  ASSERT_EQ(g_CallBackwardProxyFunc("OnKwelEvent", text.data(), text.size(), &pReply), 2u);
  ASSERT_NE(pReply, &sentinel);
  EXPECT_EQ(std::memcmp(pReply, "OK", 2), 0);
  g_DeleteCharArrayOnApp(pReply);
  EXPECT_EQ(p.engine.GetQueuedEventCount(), 1u);
  ASSERT_TRUE(proxytest::PumpUntil([&] { return p.doc.calls.size() == 1; }));
  EXPECT_EQ(p.doc.calls[0].kind, "progress");
  EXPECT_FLOAT_EQ(p.doc.calls[0].fPercent, 12.5f);  // read in the C locale under any process locale

  // After Shutdown the handlers are gone: the export finds nothing.
  p.engine.Shutdown();
  pReply = &sentinel;
  EXPECT_EQ(g_CallBackwardProxyFunc("OnKwelEvent", text.data(), text.size(), &pReply), 0u);
  EXPECT_EQ(pReply, &sentinel);
}

// A proxy made while an older one still lives takes the events over; the older one's shutdown
// and destruction leave them with the newer one.
TEST(ProxyLifecycle, OlderProxyGoingLeavesTheNewerOnesEvents) {
  auto older = std::make_unique<PcProbeProxy>();
  PcProbeProxy newer;
  older.reset();
  const std::string progress =
      EventText("OnProgress", {{"strInstanceId", ""}, {"strJobId", "LoadVolume"}, {"fPercentage", "5"}});
  EXPECT_EQ(proxytest::RaiseThroughLibrary(progress), "OK");
  EXPECT_EQ(newer.engine.GetQueuedEventCount(), 1u);
}

TEST(ProxyLifecycle, ShutdownClosesTheQueueAndInitializeReopensIt) {
  PcProbeProxy p;
  const std::string progress =
      EventText("OnProgress", {{"strInstanceId", ""}, {"strJobId", "LoadVolume"}, {"fPercentage", "50"}});
  // Queued through the library's callback, then shut down before the user-interface thread ran.
  EXPECT_EQ(proxytest::RaiseThroughLibrary(progress), "OK");
  const std::string buffer = proxytest::NewLibraryBuffer(8, 1);
  EXPECT_EQ(proxytest::RaiseThroughLibrary(EventText("OnRenderingFinished",
                                                     {{"strInstanceId", ""}, {"strThreadId", "J"}, {"iWidth", "2"},
                                                      {"iHeight", "2"}, {"iBytePerPixel", "2"}, {"pucImage", buffer}})),
            "OK");
  EXPECT_EQ(p.engine.GetQueuedEventCount(), 2u);
  p.engine.Shutdown();  // frees the queued result's buffer
  EXPECT_EQ(p.engine.GetQueuedEventCount(), 0u);
  EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 0);  // a message handled after Shutdown takes nothing
  proxytest::PumpPosted();
  EXPECT_TRUE(p.doc.calls.empty());

  // The library keeps the callback; with no handler its result buffers are freed at once.
  const std::string late = proxytest::NewLibraryBuffer(8, 2);
  EXPECT_EQ(proxytest::RaiseThroughLibrary(EventText("OnRenderingFinished", {{"strInstanceId", ""}, {"pucImage", late}})), "");
  p.engine.Shutdown();  // twice is harmless

  // Binding again reopens the queue.
  EXPECT_EQ(p.engine.Initialize_(&p.doc), FALSE);
  EXPECT_TRUE(p.engine.IsBound());
  EXPECT_EQ(proxytest::RaiseThroughLibrary(progress), "OK");
  ASSERT_TRUE(proxytest::PumpUntil([&] { return p.doc.calls.size() == 1; }));
  EXPECT_EQ(p.doc.calls[0].kind, "progress");
}
