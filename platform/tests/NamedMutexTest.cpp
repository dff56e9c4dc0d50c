#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sync/NamedEvent.h"
#include "platform/sync/NamedMutex.h"
#include "platform/testsupport/TestSupport.h"

using namespace plat;

TEST(NamedMutex, ReentrantPerThreadAndExclusiveBetweenThreads) {
  NamedMutex a(L"test-reentrant");
  NamedMutex b(L"test-reentrant");  // same name, same mutex
  ASSERT_EQ(a.Lock(), WaitResult::Acquired);
  ASSERT_EQ(b.Lock(0), WaitResult::Acquired);  // same thread re-enters
  WaitResult other = WaitResult::Failed;
  std::thread t([&] { other = b.Lock(50); });
  t.join();
  EXPECT_EQ(other, WaitResult::Timeout);
  a.Unlock();
  std::thread t2([&] { other = b.Lock(50); });
  t2.join();
  EXPECT_EQ(other, WaitResult::Timeout);  // still held once
  b.Unlock();
  std::thread t3([&] {
    other = b.Lock(1000);
    if (other == WaitResult::Acquired) b.Unlock();
  });
  t3.join();
  EXPECT_EQ(other, WaitResult::Acquired);
}

TEST(NamedMutex, CountsStayExactUnderThreads) {
  NamedMutex m(L"Local\\test-count");
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        NamedMutexLock lock(m);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8000);
}

TEST(NamedMutex, HeldAcrossProcessesAndAbandonedWhenHolderDies) {
  // A name longer than a file name may be (a long path in it) excludes other processes too.
  const std::wstring base = L"test-process-" + std::to_wstring(::getpid());
  for (const std::wstring& name : {base, L"Global\\" + base + L"/" + std::wstring(300, L'x')}) {
  // The child says when it holds the mutex: a child slow to start must not find it free.
  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NamedMutex m(name);
    m.Lock();
    const char byte = 1;
    if (::write(held[1], &byte, 1) != 1) ::_exit(1);
    ::usleep(300000);
    ::_exit(0);  // dies holding it
  }
  ::close(held[1]);
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  ::close(held[0]);
  NamedMutex m(name);
  EXPECT_EQ(m.Lock(20), WaitResult::Timeout);
  EXPECT_EQ(m.Lock(5000), WaitResult::Abandoned);
  m.Unlock();
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(m.Lock(0), WaitResult::Acquired);
  m.Unlock();
  }
}

TEST(NamedMutex, GlobalNamesLockInTheGlobalFolder) {
  // The test environment points the global folder below the test's own temporary folder.
  const char* folder = ::getenv("HALVEX_GLOBAL_LOCK_DIR");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(NamedMutex::GlobalFolder(), folder);
  NamedMutex m(L"Global\\test-global/a b");
  ASSERT_EQ(m.Lock(0), WaitResult::Acquired);
  EXPECT_EQ(::access((std::string(folder) + "/test-global_a_b.lock").c_str(), F_OK), 0);
  m.Unlock();
}

// This user's folder of named objects is used only when it is a folder of this user alone; else it
// is refused with one line on standard error, nothing is made in it, and a named mutex fails (while
// a scoped hold still keeps the process's threads apart).
TEST(NamedMutex, TheRuntimeFolderIsUsedOnlyWhenItIsTheUsersAlone) {
  namespace fs = std::filesystem;
  const fs::path root = orvtest::MakeTempDir("runtime");
  const fs::path own = root / "own";  // a folder of this user alone, for the link to point at
  fs::create_directories(own);
  fs::permissions(own, fs::perms::owner_all);
  auto folder = [](fs::perms mode) {
    return [mode](const fs::path& p) {
      fs::create_directory(p);
      fs::permissions(p, mode);
    };
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* why;  // null: used
  };
  std::vector<Case> cases = {
      {"open", folder(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec),
       "group or others have access to it"},
      {"group", folder(fs::perms::owner_all | fs::perms::group_all), "group or others have access to it"},
      {"link", [&](const fs::path& p) { fs::create_directory_symlink(own, p); }, "it is a link"},
      {"file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "it is not a folder"},
      {"mine", folder(fs::perms::owner_all), nullptr},
      {"made", [](const fs::path&) {}, nullptr},  // made here, 0700
  };
  if (::geteuid() == 0) {  // only root can give a folder away
    cases.push_back({"other", [&](const fs::path& p) {
                       folder(fs::perms::owner_all)(p);
                       ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
                     },
                     "another user owns it"});
  }
  for (const Case& c : cases) {
    const fs::path xdg = root / c.name;
    const fs::path halvex = xdg / "halvex";
    fs::create_directories(xdg);
    c.make(halvex);
    orvtest::ScopedEnv env("XDG_RUNTIME_DIR", xdg.c_str());
    testing::internal::CaptureStderr();
    const std::string used = NamedMutex::RuntimeFolder();
    {
      NamedMutex m(L"test-runtime-folder");
      EXPECT_EQ(m.Lock(0), c.why ? WaitResult::Failed : WaitResult::Acquired) << c.name;
      if (!c.why) m.Unlock();
      NamedMutexLock hold(m, 0);
      EXPECT_EQ(hold.Result(), c.why ? WaitResult::Failed : WaitResult::Acquired) << c.name;
      EXPECT_EQ(hold.Owns(), c.why == nullptr) << c.name;
      EXPECT_TRUE(hold.Holds()) << c.name;
      bool bOtherHolds = true;
      std::thread([&] { bOtherHolds = NamedMutexLock(m, 20).Holds(); }).join();
      EXPECT_FALSE(bOtherHolds) << c.name;  // the threads kept apart either way
      NamedEvent e(L"test-runtime-folder", false);
      EXPECT_EQ(e.IsValid(), c.why == nullptr) << c.name;
      EXPECT_EQ(NamedMutex::RuntimeFolder(), used) << c.name;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.why) {
      EXPECT_EQ(used, "") << c.name;
      const std::string line = "the folder of named objects " + halvex.string() + " is not used: " + c.why;
      const std::size_t at = log.find(line);
      EXPECT_NE(at, std::string::npos) << c.name << ": " << log;
      EXPECT_EQ(log.find(line, at + 1), std::string::npos) << c.name << ", told once: " << log;
      if (fs::is_directory(halvex)) {
        EXPECT_TRUE(fs::is_empty(halvex)) << c.name;
      }
    } else {
      EXPECT_EQ(used, halvex.string()) << c.name;
      EXPECT_EQ(log, "") << c.name;
      EXPECT_EQ(fs::status(halvex).permissions() & fs::perms::all, fs::perms::owner_all) << c.name;
      EXPECT_TRUE(fs::exists(halvex / "test-runtime-folder.lock")) << c.name;
    }
  }
  EXPECT_TRUE(fs::is_empty(own));
}

// The shared folder of "Global\" names is used only where no other user can remove or replace our
// files in it: root's or ours, and closed to others or sticky (the owner of a sticky folder may
// still rename anything in it). Its files are not opened through a link, nor used unless regular
// with no other link; another user's file is shared there.
TEST(NamedMutex, TheGlobalFolderIsUsedOnlyWhereOthersCannotReplaceOurFiles) {
  namespace fs = std::filesystem;
  const fs::path root = orvtest::MakeTempDir("global");
  const fs::path victim = root / "victim";
  std::ofstream(victim) << "kept";
  const fs::perms victimMode = fs::status(victim).permissions();
  const bool bRoot = ::geteuid() == 0;  // only root can give a folder or file away
  auto make = [&](const fs::path& p, fs::perms mode, uid_t owner) {
    fs::create_directory(p);
    fs::permissions(p, mode);
    if (owner != ::geteuid()) {
      ASSERT_EQ(::chown(p.c_str(), owner, owner), 0);
    }
  };
  struct Case {
    const char* name;
    fs::perms mode;
    uid_t owner;
    const char* why;  // null: used
  };
  const fs::perms open = fs::perms::all, sticky = fs::perms::all | fs::perms::sticky_bit;
  std::vector<Case> cases = {
      {"mine", fs::perms::owner_all, ::geteuid(), nullptr},
      {"mine-open", open, ::geteuid(), "others may replace its files"},
      {"mine-sticky", sticky, ::geteuid(), nullptr},
  };
  if (bRoot) {
    cases.push_back({"others", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec, 65534,
                     "another user owns it"});
    cases.push_back({"others-open", open, 65534, "another user owns it"});
    cases.push_back({"others-sticky", sticky, 65534, "another user owns it"});
  } else {
    std::printf("[   NOTE   ] not root: the cases of folders and files of another user were not run\n");
  }
  for (const Case& c : cases) {
    const fs::path dir = root / c.name;
    make(dir, c.mode, c.owner);
    orvtest::ScopedEnv env("HALVEX_GLOBAL_LOCK_DIR", dir.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(NamedMutex::GlobalFolder(), c.why ? "" : dir.string()) << c.name;
    NamedMutex m(L"Global\\test-global-folder");
    EXPECT_EQ(m.Lock(0), c.why ? WaitResult::Failed : WaitResult::Acquired) << c.name;
    if (!c.why) m.Unlock();
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.why) {
      EXPECT_NE(log.find(dir.string() + " is not used: " + c.why), std::string::npos) << c.name << ": " << log;
    } else {
      EXPECT_EQ(log, "") << c.name;
    }
  }
  // A link or a folder planted under a lock's name, or a hard link to a file of ours, is refused
  // and nothing is written through it; another user's lock file is shared.
  const fs::path dir = root / "planted";
  make(dir, sticky, ::geteuid());
  orvtest::ScopedEnv env("HALVEX_GLOBAL_LOCK_DIR", dir.c_str());
  struct Planted {
    const char* name;
    std::function<void(const fs::path&)> plant;
    const char* why;
  };
  std::vector<Planted> planted = {
      {"link", [&](const fs::path& p) { fs::create_symlink(victim, p); }, "it is a link"},
      {"hardlink", [&](const fs::path& p) { fs::create_hard_link(victim, p); }, "it has other links"},
      {"folder", [&](const fs::path& p) { make(p, open, bRoot ? 65534 : ::geteuid()); }, "it is not a file"},
  };
  if (bRoot) {
    planted.push_back({"others", [](const fs::path& p) {
                         std::ofstream(p) << "x";
                         ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
                       },
                       nullptr});
  } else {
    std::printf("[   NOTE   ] not root: the case of another user's lock file was not run\n");
  }
  for (const Planted& c : planted) {
    const fs::path file = dir / (std::string("test-") + c.name + ".lock");
    c.plant(file);
    testing::internal::CaptureStderr();
    {
      NamedMutex m(L"Global\\test-" + std::wstring(c.name, c.name + std::strlen(c.name)));
      EXPECT_EQ(m.Lock(0), c.why ? WaitResult::Failed : WaitResult::Acquired) << c.name;
      if (!c.why) m.Unlock();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.why) {
      EXPECT_NE(log.find(file.string() + " is not used: " + c.why), std::string::npos) << c.name << ": " << log;
    } else {
      EXPECT_EQ(log, "") << c.name;
    }
  }
  EXPECT_EQ(orvtest::ReadFile(victim), "kept");
  EXPECT_EQ(fs::status(victim).permissions(), victimMode);
}

// The folder is reached through the descriptor that was checked: a folder swapped for a link to
// another folder afterwards (here before a forked child opens its own lock file) is never written
// through, not even into a file of the same name standing there.
TEST(NamedMutex, AGlobalFolderSwappedForALinkAfterItsCheckIsNotWrittenThrough) {
  namespace fs = std::filesystem;
  const fs::path root = orvtest::MakeTempDir("swapped");
  const fs::path dir = root / "global", moved = root / "moved", victim = root / "victim";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory(victim);
  const fs::path victims = victim / "test-swapped.lock";
  std::ofstream(victims) << "kept";
  orvtest::ScopedEnv env("HALVEX_GLOBAL_LOCK_DIR", dir.c_str());
  NamedMutex m(L"Global\\test-swapped");
  ASSERT_TRUE(fs::exists(dir / "test-swapped.lock"));
  fs::rename(dir, moved);
  fs::create_directory_symlink(victim, dir);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const WaitResult result = m.Lock(0);
    if (result == WaitResult::Acquired) m.Unlock();
    ::_exit(result == WaitResult::Acquired ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);  // the child locked the file in the folder that was checked
  EXPECT_EQ(orvtest::ReadFile(victims), "kept");
  EXPECT_EQ(fs::file_size(victims), 4u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(victim)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"test-swapped.lock"});
  EXPECT_TRUE(fs::exists(moved / "test-swapped.lock"));
}
