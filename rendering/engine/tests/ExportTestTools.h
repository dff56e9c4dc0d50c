// Helpers of the tests that drive libRavoE.so through its exports: reply and event values, the
// event sink behind the library's callback, and cached demo tasks.
#pragma once

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "tools/demo/DentalPhantom.h"

namespace enginetest {

// The attribute "value" of the node at path; "" when missing.
inline std::string Value(const CNode& node, const std::string& path) {
  return node.GetCopyByPath(path).GetAttribute("value").GetValue();
}

inline CNode ReplyOf(const std::string& text) {
  CXmlBin bin;
  bin.LoadFromText(text);
  return bin.GetNode();
}

// A "SetLut" request: grey-beige, opacity 0.3 from sample value 1000 on, nothing below.
inline std::string DemoLutParam(const std::string& id) {
  std::string table(12 * 8000, '\0');
  for (int i = 0; i < 8000; ++i) {
    const std::uint32_t colour = 0x00C0A080u;
    const double opacity = i >= 1000 ? 0.3 : 0.0;
    std::memcpy(table.data() + 4 * i, &colour, 4);
    std::memcpy(table.data() + 4 * 8000 + 8 * i, &opacity, 8);
  }
  CNode node("SetLut");
  node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(id);
  node.GetOrCreatePath("iVersion").Attribute("value").AssignValue("1");
  CXmlBin param;
  param.SetNode(node);
  param.m_strData1 = table;
  return param.SaveToString();
}

// The events the library raised, collected by its callback in arrival order.
struct CEventSink {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<CXmlBin> events;

  // Never destroyed: the library's job threads may still call while a child exits.
  static CEventSink& Get() {
    static CEventSink& sink = *new CEventSink;
    return sink;
  }
  static std::string Callback(const std::string&, const std::string& text) {
    CEventSink& sink = Get();
    CXmlBin event;
    event.LoadFromText(text);
    {
      std::lock_guard<std::mutex> hold(sink.lock);
      sink.events.push_back(event);
    }
    sink.changed.notify_all();
    return "OK";
  }
  // The first event of that name whose "strThreadId" is job (any job when empty), waiting up to
  // two minutes; bTake removes it, the others stay.
  bool WaitFor(const std::string& name, CXmlBin& out, const std::string& job = "", bool bTake = false) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::minutes(2), [&] {
      for (auto it = events.begin(); it != events.end(); ++it)
        if (it->GetNode().GetName() == name && (job.empty() || Value(it->GetNode(), "strThreadId") == job)) {
          out = *it;
          if (bTake) events.erase(it);
          return true;
        }
      return false;
    });
  }
  bool Take(const std::string& name, CXmlBin& out) { return WaitFor(name, out, "", true); }
  // Every event so far, removed.
  std::vector<CXmlBin> TakeAll() {
    std::lock_guard<std::mutex> hold(lock);
    return std::exchange(events, {});
  }
};

// A demo task folder of the given size (0.5 mm voxels, no noise), made once per size and kept for
// the program's run.
inline std::filesystem::path DemoTask(int nx, int ny, int nz, bool legacy = false) {
  static std::map<std::string, std::filesystem::path> made;
  const std::string key = std::to_string(nx) + "x" + std::to_string(ny) + "x" + std::to_string(nz) + (legacy ? "L" : "");
  auto& folder = made[key];
  if (folder.empty()) {
    folder = orvtest::MakeTempDir("task-" + key);
    demo::PhantomOptions options;
    options.nx = nx;
    options.ny = ny;
    options.nz = nz;
    options.voxel = 0.5;
    options.noise = 0;
    demo::WriteDemoTask(folder.wstring(), options, legacy);
  }
  return folder;
}

// The body in a child that starts the test program afresh and runs only this test up to here:
// a forked copy of this process would inherit the OpenMP teams and the OpenGL driver's threads that
// earlier tests started, and wait for them forever or crash. The test fails when a check in the
// child failed or the child ended otherwise. With `exitHandlers` the child ends through exit(), so
// the libraries it loaded end there (their static objects, a library glibc kept mapped).
inline void InFreshChild(const std::function<void()>& body, bool exitHandlers = false) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::fflush(nullptr);
        const int code = ::testing::Test::HasFailure() ? 1 : 0;
        if (exitHandlers) std::exit(code);
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

// A temporary folder of the test that the fresh child of InFreshChild uses too: made where the test
// runs, and that same folder again where the child runs the test up to its body. `name` tells the
// test's folders apart.
inline std::filesystem::path FolderOfFreshChild(const std::string& name) {
  std::string variable = "ORVELLA_FRESH_CHILD_FOLDER_" + name;
  for (char& c : variable)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  if (!GTEST_FLAG_GET(internal_run_death_test).empty())
    if (const char* folder = std::getenv(variable.c_str())) return folder;
  const std::filesystem::path folder = orvtest::MakeTempDir(name);
  ::setenv(variable.c_str(), folder.c_str(), 1);
  return folder;
}

// InitEngine and a finished load of the volume file through the library; the engine's identifier.
inline std::string LoadedEngine(CLoadedLibrary& lib, const std::filesystem::path& volume) {
  const std::string id = Value(ReplyOf(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
  CNode node("LoadVolume");
  node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(id);
  node.GetOrCreatePath("strhexwstrFullPathNameVolume").Attribute("value").AssignValue(WStringToHexText(volume.wstring()));
  CXmlBin param;
  param.SetNode(node);
  EXPECT_EQ(Value(ReplyOf(lib.Reply("LoadVolume", param.SaveToString())), "ulReturnValue"), "0");
  CXmlBin event;
  EXPECT_TRUE(CEventSink::Get().Take("OnLoadVolumeFinished", event));
  EXPECT_EQ(Value(event.GetNode(), "ulReturnValue"), "0");
  return id;
}

}  // namespace enginetest
