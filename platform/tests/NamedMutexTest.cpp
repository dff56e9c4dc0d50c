#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/sync/NamedMutex.h"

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
