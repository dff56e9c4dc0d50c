// Helpers of the engine's tests: the event decoder script, registry values, and shared libraries
// loaded with dlopen and driven through their exports.
#pragma once
#include <dlfcn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/registry/WinReg.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/frame/RavoEApp.h"
#include "rendering/frame/RavoEExports.h"
#include "rendering/frame/tests/FrameTestTools.h"

namespace enginetest {

namespace fs = std::filesystem;

// The lines that decode_event.py prints for one event text (its "file" line left out); a line
// "exit N" is added when the script fails.
inline std::vector<std::string> DecodeEvent(const std::string& text) {
  const fs::path file = orvtest::MakeTempDir("event") / "event.bin";
  std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  const fs::path script = (fs::path(ORVELLA_TEST_DATA) / ".." / "scripts" / "decode_event.py").lexically_normal();
  std::string out;
  const int rc = orvtest::RunCommand("/usr/bin/python3 " + orvtest::Quote(script) + " " + orvtest::Quote(file), &out);
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("file ", 0) != 0) lines.push_back(line);
  if (rc != 0) lines.push_back("exit " + std::to_string(rc));
  return lines;
}

// A parameter record whose node names only the engine.
inline std::string InstanceParam(const std::string& instanceId) {
  CNode node("Params");
  node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(instanceId);
  CXmlBin param;
  param.SetNode(node);
  return param.SaveToString();
}

// The load of a volume file for the engine id of this process: no filters, the given binnings.
inline CLoadVolumeParams LoadParams(const fs::path& path, const std::string& id, int iBinning = 1,
                                    int iBinningForRavo = 1) {
  CLoadVolumeParams p;
  p.wstrFullPathNameVolume = path.wstring();
  p.iFilterType = p.iFilterTypeForRavo = 0;
  p.iRadius = p.iRadiusForRavo = 0;
  p.iBinning = iBinning;
  p.iBinningForRavo = iBinningForRavo;
  p.strInstanceId = id;
  return p;
}

// An engine (not initialised) made through this process's engine map, deleted at the end of the
// scope.
class CScopedEngine {
 public:
  CScopedEngine() : m_pApp(StartRavoEApp()) {
    m_strId = m_pApp->NewEngine();
    m_pEngine = m_pApp->FindEngine(m_strId);
  }
  ~CScopedEngine() { m_pApp->DeleteEngine(m_strId); }
  CScopedEngine(const CScopedEngine&) = delete;
  CScopedEngine& operator=(const CScopedEngine&) = delete;

  CRavoEngine& operator*() const { return *m_pEngine; }
  CRavoEngine* operator->() const { return m_pEngine; }
  CRavoEngine* Get() const { return m_pEngine; }
  const std::string& Id() const { return m_strId; }

 private:
  CRavoEApp* m_pApp;
  std::string m_strId;
  CRavoEngine* m_pEngine = nullptr;
};

// A test with such an engine.
class CEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_pScoped = std::make_unique<CScopedEngine>();
    m_strId = m_pScoped->Id();
    m_pEngine = m_pScoped->Get();
  }
  void TearDown() override { m_pScoped.reset(); }

  std::unique_ptr<CScopedEngine> m_pScoped;
  std::string m_strId;
  CRavoEngine* m_pEngine = nullptr;
};

using frametest::CLoadedLibrary;
using frametest::SetString;

}  // namespace enginetest
