// The calling thread's nice value and time slice: set, read back, held for a scope and given back,
// for this thread alone, with the caller's errno kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "platform/sync/ThreadScheduling.h"

namespace {

constexpr unsigned long long kTestSliceNs = 100000;

// Runs the body on a thread of its own, so that the test's thread keeps its scheduling.
template <class F>
void OnOwnThread(F body) {
  std::thread(body).join();
}

}  // namespace

TEST(ThreadScheduling, NiceValueOfThisThreadAlone) {
  OnOwnThread([] {
    int before = 0;
    ASSERT_TRUE(plat::GetThreadNice(before));
    const int lower = before < 19 ? before + 1 : before;  // a lower priority: never refused
    errno = 1234;
    EXPECT_TRUE(plat::SetThreadNice(lower));
    EXPECT_EQ(errno, 1234);
    int now = 0;
    EXPECT_TRUE(plat::GetThreadNice(now));
    EXPECT_EQ(now, lower);
    EXPECT_EQ(errno, 1234);
    // Another thread keeps its own.
    int other = -100;
    std::thread([&] { plat::GetThreadNice(other); }).join();
    EXPECT_EQ(other, lower) << "a new thread starts at its creator's value";
    OnOwnThread([&] {
      plat::SetThreadNice(19);
    });
    EXPECT_TRUE(plat::GetThreadNice(now));
    EXPECT_EQ(now, lower);
  });
}

TEST(ThreadScheduling, ScopedNiceComesBackAfter) {
  OnOwnThread([] {
    int before = 0;
    ASSERT_TRUE(plat::GetThreadNice(before));
    {
      const plat::ScopedThreadNice lowered(19);
      int inside = 0;
      EXPECT_TRUE(plat::GetThreadNice(inside));
      EXPECT_EQ(inside, 19);
    }
    int after = 0;
    EXPECT_TRUE(plat::GetThreadNice(after));
    EXPECT_EQ(after, before);
    // At the value already: nothing to give back.
    ASSERT_TRUE(plat::SetThreadNice(19));
    {
      const plat::ScopedThreadNice same(19);
    }
    EXPECT_TRUE(plat::GetThreadNice(after));
    EXPECT_EQ(after, 19);
  });
}

TEST(ThreadScheduling, ScopedTimeSliceForNormalThreadsOnly) {
  OnOwnThread([] {
    plat::SchedAttr before;
    ASSERT_TRUE(plat::GetSchedAttr(before));
    ASSERT_EQ(before.policy, plat::kSchedOther);
    // Whether this kernel takes a time slice for a normal thread at all.
    plat::SchedAttr probe = before;
    probe.runtimeNs = kTestSliceNs;
    const bool taken = plat::SetSchedAttr(probe);
    if (taken) {
      ASSERT_TRUE(plat::SetSchedAttr(before));
    }
    {
      const plat::ScopedTimeSlice slice(kTestSliceNs);
      plat::SchedAttr inside;
      ASSERT_TRUE(plat::GetSchedAttr(inside));
      EXPECT_EQ(inside.policy, before.policy);
      EXPECT_EQ(inside.nice, before.nice);
      EXPECT_EQ(inside.runtimeNs, taken ? kTestSliceNs : before.runtimeNs);
    }
    plat::SchedAttr after;
    ASSERT_TRUE(plat::GetSchedAttr(after));
    EXPECT_EQ(after.runtimeNs, before.runtimeNs);

    // A thread of the idle policy is left as it is.
    plat::SchedAttr idle = before;
    idle.policy = 5;  // SCHED_IDLE
    ASSERT_TRUE(plat::SetSchedAttr(idle));
    {
      const plat::ScopedTimeSlice slice(kTestSliceNs);
      plat::SchedAttr inside;
      ASSERT_TRUE(plat::GetSchedAttr(inside));
      EXPECT_EQ(inside.policy, 5u);
      EXPECT_EQ(inside.runtimeNs, before.runtimeNs);
    }
  });
}

TEST(ThreadScheduling, RefusedAttributesChangeNothing) {
  OnOwnThread([] {
    plat::SchedAttr before;
    ASSERT_TRUE(plat::GetSchedAttr(before));
    plat::SchedAttr wrong = before;
    wrong.policy = 77;  // no such policy
    errno = 1234;
    EXPECT_FALSE(plat::SetSchedAttr(wrong));
    EXPECT_EQ(errno, 1234);
    plat::SchedAttr after;
    ASSERT_TRUE(plat::GetSchedAttr(after));
    EXPECT_EQ(after.policy, before.policy);
    EXPECT_EQ(after.runtimeNs, before.runtimeNs);
  });
}
