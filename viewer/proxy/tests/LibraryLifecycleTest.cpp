// The proxy's lifecycle against the real rendering library: binding, instances, a volume load whose
// events reach the document in order, and the end of the instance.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "nodetree/Node.h"
#include "platform/testsupport/TestSupport.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/tests/ProxyTestTools.h"

namespace {

CNode LlLoadNode(const std::string& strInstanceId) {
  CNode node("LoadVolume");
  node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(strInstanceId);
  node.GetOrCreatePath("strhexwstrFullPathNameVolume").Attribute("value").AssignValue(WStringToHexText(proxytest::DemoVolume().wstring()));
  return node;
}

}  // namespace

TEST(LibraryLifecycle, InstancesLoadEventsInOrderAndShutdown) {
  orvtest::ScopedEnv registry("HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("lifecycle-reg").c_str());
  proxytest::App();
  proxytest::CRecordingDoc doc;
  CRenderingEngine engine;  // libRavoE.so beside the program
  ASSERT_TRUE(engine.IsRenderingLibraryPresent());
  ASSERT_EQ(engine.Initialize_(&doc), TRUE);
  const std::string first = engine.GetInstanceId();
  EXPECT_FALSE(first.empty());
  EXPECT_FALSE(doc.m_ravoEVersion.strFileVersion.empty());
  EXPECT_FALSE(doc.m_ravoEVersion.strAppName.empty());
  EXPECT_GT(doc.m_iMaxCuttingPlane, 0);
  EXPECT_GE(ViewerGlobals().iRavoMaxResolutionExponent, ViewerGlobals().iRavoMinResolutionExponent);
  EXPECT_GE(ViewerGlobals().iRavoMinResolutionExponent, 1);

  // Initialising a bound proxy makes a new instance; the first one's events are dropped.
  ASSERT_EQ(engine.Initialize_(&doc), TRUE);
  const std::string second = engine.GetInstanceId();
  EXPECT_NE(second, first);
  ASSERT_TRUE(engine.SendNode(LlLoadNode(first)).Succeeded());
  // ... while the current instance's load reports its progress, then its end, in that order.
  const CRenderingEngine::CReply load = engine.SendNode(LlLoadNode(second));
  ASSERT_TRUE(load.Succeeded()) << load.bin.m_strData0;
  ASSERT_TRUE(proxytest::PumpUntil([&] { return doc.Count("OnLoadVolumeFinished") == 1; }));
  proxytest::PumpPosted();
  ASSERT_FALSE(doc.calls.empty());
  EXPECT_EQ(doc.Count("OnLoadVolumeFinished"), 1u);  // not the first instance's
  EXPECT_EQ(doc.calls.back().kind, "OnLoadVolumeFinished");
  EXPECT_GT(doc.m_dXLen, 0);  // the volume reached the document
  ASSERT_GE(doc.Count("progress"), 1u);
  float last = -1;
  for (std::size_t i = 0; i + 1 < doc.calls.size(); ++i) {
    ASSERT_EQ(doc.calls[i].kind, "progress") << i;
    EXPECT_GE(doc.calls[i].fPercent, last);
    last = doc.calls[i].fPercent;
  }

  EXPECT_TRUE(engine.ReleaseVolume());
  EXPECT_TRUE(engine.FinalizeEngine());
  EXPECT_FALSE(engine.SendNode(LlLoadNode(second)).Succeeded());  // the instance is gone
  engine.Shutdown();
  EXPECT_FALSE(engine.IsBound());
  EXPECT_FALSE(engine.ReleaseVolume());
}
