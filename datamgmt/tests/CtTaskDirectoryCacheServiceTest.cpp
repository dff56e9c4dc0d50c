// The exported local task-directory cache service, driven as a client would: lookups answered by
// the cache or by a rescan, registrations, the generator threads and the destructor.
#include "datamgmt/CtTaskDirectoryCacheDLL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CacheTestTools.h"
#include "datamgmt/KorvolinkSettings.h"
#include "foundation/BinaryStorage/SystemConstantSimple.h"
#include "platform/fs/FileSystem.h"
#include "platform/sync/NamedMutex.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/version/WinVer.h"

namespace {

namespace fs = std::filesystem;

// A fresh registry with the given roots, the lookup wait and the service's log file.
class CsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = orvtest::MakeTempDir("csservice");
    m_root = m_dir / "root";
    fs::create_directories(m_root);
    orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, korvo::kCacheLogsKey, korvo::kCacheLogFilePath,
                               orvtest::W(m_dir / "logs" / "cache.log"));
  }
  void SetRoot(const fs::path& root) {
    orvtest::SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, korvo::kDataDirectory, orvtest::W(root));
  }
  void SetWait(DWORD ms) {
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, korvo::kGeneralKey, korvo::kWaitTimeForCacheUpdate, ms);
  }
  std::string Log() const {
    std::string text;
    if (fs::exists(m_dir / "logs"))
      for (const auto& entry : fs::directory_iterator(m_dir / "logs")) text += orvtest::ReadFile(entry.path());
    return text;
  }
  static std::wstring W(const fs::path& path) { return orvtest::W(path); }

  orvtest::ScopedRegistry m_registry;
  fs::path m_dir;
  fs::path m_root;
};

// Threads of the process. The first thread started may bring a sanitizer's own background thread
// with it: one is started and joined before counting.
int CsThreadCount() {
  static const bool warmedUp = [] {
    std::thread([] {}).join();
    return true;
  }();
  static_cast<void>(warmedUp);
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) count += entry.is_directory() ? 1 : 0;
  return count;
}

// The named mutex that guards a task folder's status file, as the scan names it.
std::wstring CsStatusMutexName(const fs::path& root, const char* folder) {
  return CSystemConstant_Simple::GetFileMutexName(
      plat::JoinPath(plat::JoinPath(orvtest::W(root), orvtest::W(folder)), L"CtStatus.csv"));
}

TEST_F(CsServiceTest, LookupAnswersFromTheCacheOrStartsOneRescan) {
  SetRoot(m_root);
  SetWait(20000);  // the rescan of a small root ends well within it
  const fs::path known = kcache::MakeTask(m_root, "CT_known", "T1");
  const fs::path later = kcache::MakeTask(m_root, "CT_later", "T2");
  kcache::WriteRecords(m_root / "CtTaskId2Directory.csv", {{"T1", kcache::Str(known)}});
  const std::string cacheFile = orvtest::ReadFile(m_root / "CtTaskId2Directory.csv");
  {
    CCtTaskDirectoryCacheDLL service(false, false);
    EXPECT_EQ(service.GetvecwstrRootDataDirectoryList(), std::vector<std::wstring>{W(m_root)});

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(service.GetCtTaskDirectoryPath("T1"), W(known));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // no thread started

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(service.GetCtTaskDirectoryPath("T2"), W(later));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "+++++++++Run new thread\n");

    // The last generator has ended: a miss starts a new one.
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(service.GetCtTaskDirectoryPath("T404"), L"");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Run new thread\n");
    EXPECT_NE(Log().find("Consumed time to get CtTaskFolderCache = "), std::string::npos);
  }
  // Not written at destruction.
  EXPECT_EQ(orvtest::ReadFile(m_root / "CtTaskId2Directory.csv"), cacheFile);
}

TEST_F(CsServiceTest, MissesDuringAScanStartNoSecondThread) {
  SetRoot(m_root);
  SetWait(30);
  kcache::MakeTask(m_root, "CT_0", "T0");
  kcache::MakeTask(m_root, "CT_slow", "T1");  // scanned first; its status file is held below
  CCtTaskDirectoryCacheDLL service(false, false);
  plat::NamedMutex status(CsStatusMutexName(m_root, "CT_slow"));
  ASSERT_EQ(status.Lock(0), plat::WaitResult::Acquired);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(service.GetCtTaskDirectoryPath("T0"), L"");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(service.GetCtTaskDirectoryPath("T0"), L"");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "+++++++++Run new thread\n");

  status.Unlock();
  SetWait(20000);  // read at every lookup: this one waits for the running scan
  EXPECT_EQ(service.GetCtTaskDirectoryPath("T0"), W(m_root / "CT_0"));
  EXPECT_EQ(service.GetCtTaskDirectoryPath("T1"), W(m_root / "CT_slow"));
}

TEST_F(CsServiceTest, TwoProcessesNeverScanAtOnce) {
  ORVTEST_REQUIRE_PROGRAM(orvtest::kPython);
  SetRoot(m_root);
  SetWait(0);
  kcache::MakeTask(m_root, "CT_0", "T0");
  kcache::MakeTask(m_root, "CT_slow", "T1");
  const std::string lockFile =
      plat::NamedMutex::RuntimeFolder() + "/MutexCacheGeneratorThread_945B9F38-FDEB-494D-AD72-224CD9C39C67.lock";
  // Another process: takes the generator's lock (or only tries to, "try"), then holds it until
  // the release file appears; the exit code tells whether it got the lock.
  kcache::WriteText(m_dir / "other.py", R"(import fcntl, os, sys, time
f = open(sys.argv[1], 'a+')
try:
    fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
except OSError:
    sys.exit(1)
if sys.argv[2] == 'try':
    sys.exit(0)
open(sys.argv[3], 'w').close()
for _ in range(3000):
    if os.path.exists(sys.argv[4]):
        break
    time.sleep(0.01)
)");
  const std::string other = std::string(orvtest::kPython) + " " + orvtest::Quote(m_dir / "other.py") + " " +
                            orvtest::Quote(lockFile) + " ";
  const fs::path held = m_dir / "held";
  const fs::path release = m_dir / "release";
  CCtTaskDirectoryCacheDLL service(false, false);

  // The other process scans: ours ends at once and registers nothing.
  ASSERT_EQ(orvtest::RunCommand(other + "hold " + orvtest::Quote(held) + " " + orvtest::Quote(release) +
                                " >/dev/null 2>&1 &"),
            0);
  for (int i = 0; i < 1000 && !fs::exists(held); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(held));
  EXPECT_EQ(service.UpdateCtTaskFolderCacheThread(), 0u);
  EXPECT_NE(Log().find("Other thread exists."), std::string::npos);
  kcache::WriteText(release, "");
  for (int i = 0; i < 1000 && orvtest::RunCommand(other + "try") != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // Ours scans (held up at a status file): the other process cannot take the lock.
  plat::NamedMutex status(CsStatusMutexName(m_root, "CT_slow"));
  ASSERT_EQ(status.Lock(0), plat::WaitResult::Acquired);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(service.GetCtTaskDirectoryPath("T0"), L"");
  ::testing::internal::GetCapturedStdout();
  bool bRefused = false;
  for (int i = 0; i < 500 && !bRefused; ++i) {
    bRefused = orvtest::RunCommand(other + "try") == 1;
    if (!bRefused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(bRefused);
  status.Unlock();
  SetWait(20000);
  EXPECT_EQ(service.GetCtTaskDirectoryPath("T0"), W(m_root / "CT_0"));
  EXPECT_EQ(orvtest::RunCommand(other + "try"), 0);
}

TEST_F(CsServiceTest, AddToDBRegistersOnlyFoldersDirectlyBelowARoot) {
  const fs::path root = m_dir / "ZRK_DATA";
  fs::create_directories(root);
  // The registry spells the root in other letter case than the registered folder.
  SetRoot(m_dir / "zrk_data");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, korvo::kCtDataDirectoryOnServer,
                             W(m_dir / "server"));
  const fs::path cacheFile = m_dir / "zrk_data" / "CtTaskId2Directory.csv";
  {
    CCtTaskDirectoryCacheDLL service(false, true);
    service.SetCacheTableSize(2);
    // The lower-case root does not exist here: the cache reads and writes in an existing folder.
    service.SetDirectories(W(root), W(m_dir / "server"));
    EXPECT_EQ(service.AddToDB("T1", W(root / "CT_1")), 0);
    EXPECT_EQ(service.AddToDB("T2", W(root / "CT_2") + L"/"), 0);
    EXPECT_EQ(orvtest::ReadFile(root / "CtTaskId2Directory.csv"),
              "T1," + kcache::Str(root / "CT_1") + ",\r\nT2," + kcache::Str(root / "CT_2") + "/,\r\n");
    EXPECT_EQ(service.AddToDB("T3", W(m_dir / "elsewhere" / "CT_3")), 0);
    EXPECT_EQ(service.AddToDB("T4", W(root / "sub" / "CT_4")), 0);
    EXPECT_EQ(orvtest::ReadFile(root / "CtTaskId2Directory.csv"),
              "T1," + kcache::Str(root / "CT_1") + ",\r\nT2," + kcache::Str(root / "CT_2") + "/,\r\n");
    kcache::WriteText(root / "CtTaskId2Directory.csv", "T0,/t0,\r\nT1,/t1,\r\nT2,/t2,\r\nT5,/t5,\r\n");
  }
  EXPECT_FALSE(fs::exists(cacheFile));
  // Every registration reached the shared addenda file.
  CSystemConstant_Simple addenda;
  ASSERT_TRUE(addenda.ReadFromFile(W(m_dir / "server" / "CtTaskId2DirectoryAddenda.csv"), true));
  EXPECT_EQ(addenda.size(), 4u);
  EXPECT_EQ(addenda.GetstrValue("T3", ""), kcache::Str(m_dir / "elsewhere" / "CT_3"));
  // Written at destruction: the table in memory, shrunk to the two largest identifiers.
  EXPECT_EQ(orvtest::ReadFile(root / "CtTaskId2Directory.csv"),
            "T1," + kcache::Str(root / "CT_1") + ",\r\nT2," + kcache::Str(root / "CT_2") + "/,\r\n");
}

TEST_F(CsServiceTest, LocalOnlyServiceUsesNoAddendaFolder) {
  SetRoot(m_root);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, korvo::kGeneralKey, korvo::kDataDirectory2, W(m_dir / "second"));
  {
    CCtTaskDirectoryCacheDLL service(true, false);
    EXPECT_EQ(service.AddToDB("T1", W(m_root / "CT_1")), 0);
    EXPECT_EQ(service.AddToDB("T2", W(m_dir / "second" / "CT_2")), 0);  // below the second root
  }
  EXPECT_EQ(orvtest::ReadFile(m_root / "CtTaskId2Directory.csv"),
            "T1," + kcache::Str(m_root / "CT_1") + ",\r\nT2," + kcache::Str(m_dir / "second" / "CT_2") + ",\r\n");
  EXPECT_FALSE(fs::exists(m_dir / "second" / "CtTaskId2DirectoryAddenda.csv"));
}

TEST_F(CsServiceTest, WithoutTheGeneralKeyTheServiceHasNoRoots) {
  const int threadsBefore = CsThreadCount();
  {
    CCtTaskDirectoryCacheDLL service(false, true);
    EXPECT_TRUE(service.GetvecwstrRootDataDirectoryList().empty());
    EXPECT_EQ(service.GetCtTaskDirectoryPath("T1"), L"");
    EXPECT_EQ(service.AddToDB("T1", W(m_root / "CT_1")), 0);
    EXPECT_TRUE(service.UpdateCtTaskFolderCache());
    EXPECT_TRUE(service.UpdateCtTaskFolderCache());
    // The version is the library's own record.
    const std::wstring library = plat::JoinPath(orvtest::W(ORVELLA_BIN_DIR), L"libKorvolink.so");
    DWORD handle = 0;
    std::vector<unsigned char> block(plat::GetFileVersionInfoSizeW(library.c_str(), &handle));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(plat::GetFileVersionInfoW(library.c_str(), handle, static_cast<DWORD>(block.size()), block.data()));
    void* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(plat::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translation, &length));
    const auto* words = static_cast<const WORD*>(translation);
    wchar_t path[64];
    std::swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", words[0], words[1]);
    void* value = nullptr;
    ASSERT_TRUE(plat::VerQueryValueW(block.data(), path, &value, &length));
    EXPECT_EQ(service.GetVersion(), static_cast<const wchar_t*>(value));
  }
  EXPECT_NE(Log().find("no data roots"), std::string::npos);
  EXPECT_EQ(CsThreadCount(), threadsBefore);  // every generator joined
}

// Waits 30 x 1 s for a scan held up at status files, then stops it before its next folder.
TEST_F(CsServiceTest, DestructorStopsALongScanWithinItsBound) {
  SetRoot(m_root);
  kcache::MakeTask(m_root, "CT_0", "T0");  // scanned last
  std::vector<std::unique_ptr<plat::NamedMutex>> held;
  for (const char* name : {"CT_1", "CT_2", "CT_3", "CT_4", "CT_5"}) {
    kcache::MakeTask(m_root, name, std::string("T") + name);
    held.push_back(std::make_unique<plat::NamedMutex>(CsStatusMutexName(m_root, name)));
    ASSERT_EQ(held.back()->Lock(0), plat::WaitResult::Acquired);
  }
  const int threadsBefore = CsThreadCount();
  auto service = std::make_unique<CCtTaskDirectoryCacheDLL>(false, true);
  service->UpdateCtTaskFolderCache();
  const auto start = std::chrono::steady_clock::now();
  service.reset();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // 30 waits of 1 s, then at most the 10 s a status read waits for its file.
  EXPECT_GE(seconds, 29.5);
  EXPECT_LT(seconds, 45.0);
  EXPECT_EQ(CsThreadCount(), threadsBefore);
  const std::string log = Log();
  EXPECT_NE(log.find("Timeout 30 / 30"), std::string::npos);
  EXPECT_NE(log.find("Timed out. Terminating the thread."), std::string::npos);
  // The scan never reached CT_0; the cache was still written.
  EXPECT_TRUE(fs::exists(m_root / "CtTaskId2Directory.csv"));
  EXPECT_EQ(orvtest::ReadFile(m_root / "CtTaskId2Directory.csv").find("T0,"), std::string::npos);
}

}  // namespace
