#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/sync/NamedEvent.h"
#include "platform/sync/NamedMutex.h"

using namespace plat;
using namespace std::chrono_literals;

namespace {

std::wstring UniqueName(const wchar_t* stem) { return std::wstring(stem) + L"-" + std::to_wstring(::getpid()); }

// The child's exit status, 99 when it did not end normally.
int WaitChild(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

}  // namespace

TEST(NamedEvent, HandlesOfOneNameShareOneManualResetState) {
  const std::wstring name = UniqueName(L"test-event-share");
  {
    NamedEvent a(name, false);
    ASSERT_TRUE(a.IsValid());
    NamedEvent b(name, true);  // opened: the existing state stays
    EXPECT_FALSE(b.IsSet());
    a.Set();
    EXPECT_TRUE(b.IsSet());
    EXPECT_TRUE(b.Wait(0));
    EXPECT_TRUE(b.IsSet());  // a wait leaves it set
    b.Reset();
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(a.Wait(30));
  }
  // The last handle removed the name: the next one is new, in its own initial state.
  NamedEvent c(name, true);
  EXPECT_TRUE(c.IsSet());
  EXPECT_EQ(NamedEvent::ObjectName(L"Local\\a b"), NamedMutex::RuntimeFolder() + "/a_b.event");
  EXPECT_EQ(NamedEvent::ObjectName(L"Global\\x/y"), NamedMutex::GlobalFolder() + "/x_y.event");
}

TEST(NamedEvent, AnotherProcessOpensItByNameAndWaits) {
  const std::wstring name = UniqueName(L"test-event-process");
  NamedEvent event(name, false);
  ASSERT_TRUE(event.IsValid());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NamedEvent opened(name, false);
    if (!opened.IsValid()) ::_exit(2);
    if (opened.Wait(0)) ::_exit(3);  // not set yet
    ::_exit(opened.Wait(20000) && opened.IsSet() ? 0 : 4);
  }
  std::this_thread::sleep_for(200ms);
  event.Set();
  EXPECT_EQ(WaitChild(child), 0);
}

TEST(NamedEvent, AWaiterIsReleasedByASetThatIsResetAtOnce) {
  const std::wstring name = UniqueName(L"test-event-pulse");
  NamedEvent event(name, false);
  NamedEvent other(name, false);
  std::atomic<bool> bReleased{false};
  std::thread waiter([&] { bReleased = other.Wait(20000); });
  // Set and reset at once, until the waiter (once it waits) has seen one.
  for (int i = 0; i < 400 && !bReleased; ++i) {
    event.Set();
    event.Reset();
    std::this_thread::sleep_for(50ms);
  }
  waiter.join();
  EXPECT_TRUE(bReleased);
  EXPECT_FALSE(event.IsSet());
}
