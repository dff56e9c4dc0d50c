// The end of the library with a job still running: the queue probe library in a fresh child, a
// job that raises events while it stops, and a callback that records whether any event came after
// the caller began to unload the library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "nodetree/TripleData.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"

namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_bUnloading{false};
std::atomic<int> g_iEvents{0};

// Counts the events; one that arrives once the unload began ends the child at once with status 3.
std::string RecordingCallback(const std::string&, const std::string& text) {
  if (g_bUnloading.load()) {
    static const char kLine[] = "an event reached the caller after the unload began\n";
    [[maybe_unused]] const ssize_t n = ::write(2, kLine, sizeof kLine - 1);
    ::_exit(3);
  }
  CXmlBin event;
  if (event.LoadFromText(text)) g_iEvents.fetch_add(1);
  return "OK";
}

// The job is running and has raised its first event when the caller unloads the library (and the
// process ends). Stopped by the unload, the job raises a rendering-finished event with a pixel
// buffer and a progress event: both are dropped, the undelivered image lands in the debug folder
// as its diagnostic bitmap, and the buffer is freed (the sanitizer build's leak check).
TEST(LibraryUnload, StoppedJobsRaiseNothingOnceTheUnloadBegan) {
  orvtest::ScopedRegistry registry;
  const fs::path debug = enginetest::FolderOfFreshChild("unload-debug");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"Software\\Halvex\\RavoE\\Debug", L"strDebugFolder",
                             debug.wstring());
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoEQueueProbe.so"));
    ASSERT_TRUE(lib.IsLoaded()) << lib.Error();
    lib.Init(&RecordingCallback);
    const std::string id = lib.Reply("ProbeNewEngine", "");
    ASSERT_EQ(id.rfind("CRavoEngine_", 0), 0u) << id;
    ASSERT_EQ(lib.Reply("ProbeEnqueue", id + "|Events_1|events"), "queued");
    ASSERT_EQ(lib.Reply("ProbeWaitFor", id + "|start Events_1"), "yes");
    ASSERT_EQ(g_iEvents.load(), 1) << "the job's first event arrives while the library is in use";
    g_bUnloading = true;
    lib.Unload();  // the library ends here, or at the child's exit when glibc keeps it mapped
  }, true);
  EXPECT_TRUE(fs::exists(debug / "RavoD_ravoerror.bmp")) << "the stopped job raised its event during the unload";
}

}  // namespace
