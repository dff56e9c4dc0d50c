// Deferred-message queue: the drop rule, draining through the core's PostMessage, dead targets,
// creation and destruction.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <memory>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/error/WinError.h"
#include "viewer/core/DeferredMessageQueue.h"

namespace {

// Checks a queue that is reached through free functions and shared by the whole program. Messages
// enter with PostDeferredMessage and leave through PostDeferredMessages, or one at a time through
// TakeDeferredMessage and PostAndDelete. Either way they reach the target's WindowProc only once
// Deliver runs the event loop. The target records what arrives, so a test can compare order and
// parameters. A queue has to be created before anything can be posted.
QApplication& QueueTestApp() { return orvtest::QtApplication<QApplication>(); }

struct QueuedPost {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // Lets a whole vector of received messages be compared in one expectation, order included.
  bool operator==(const QueuedPost&) const = default;
};

class CQueueTarget : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    m_received.push_back({message, wParam, lParam});
    return 0;
  }
  std::vector<QueuedPost> m_received;
};

class DeferredQueue : public ::testing::Test {
 protected:
  void SetUp() override { QueueTestApp(); }
  // The queue outlives the test body, and creating a second one fails while one exists, so a
  // leftover would break the next test's creation.
  void TearDown() override { DestroyDeferredMessageQueue(); }
  static void Deliver() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
};

TEST_F(DeferredQueue, FullQueueDropsTheOldestAndKeepsPostingOrder) {
  CQueueTarget target;
  ASSERT_TRUE(CreateDeferredMessageQueue(5));
  // The fifth post still succeeds: it drops item 1 and leaves 2 to 5, so a maximum of 5 keeps four
  // waiting. The negated lParam shows that both parameters stay paired.
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(PostDeferredMessage(&target, WM_APP + 1, WPARAM(i), -i));
  EXPECT_EQ(GetDeferredMessageCount(), 4);
  EXPECT_EQ(PostDeferredMessages(10), 4);
  EXPECT_TRUE(target.m_received.empty()) << "draining posts; nothing is delivered before the event loop runs";
  Deliver();
  const std::vector<QueuedPost> expected{{WM_APP + 1, 2, -2}, {WM_APP + 1, 3, -3}, {WM_APP + 1, 4, -4},
                                         {WM_APP + 1, 5, -5}};
  EXPECT_EQ(target.m_received, expected);

  // A long burst still ends with the latest four.
  target.m_received.clear();
  // With i running from 0 to 99, the four left are 96 to 99.
  for (int i = 0; i < 100; ++i) PostDeferredMessage(&target, WM_APP, WPARAM(i), 0);
  EXPECT_EQ(GetDeferredMessageCount(), 4);
  PostDeferredMessages();
  Deliver();
  ASSERT_EQ(target.m_received.size(), 4u);
  EXPECT_EQ(target.m_received.front().wParam, 96u);
  EXPECT_EQ(target.m_received.back().wParam, 99u);
}

TEST_F(DeferredQueue, WithoutMaximumNothingIsDroppedAndAnIdleCallPostsTen) {
  CQueueTarget target;
  ASSERT_TRUE(CreateDeferredMessageQueue(-1));
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(PostDeferredMessage(&target, WM_APP, WPARAM(i), 0));
  EXPECT_EQ(GetDeferredMessageCount(), 12);
  // Without an argument one call posts at most ten, so two of the twelve wait for the next call.
  EXPECT_EQ(PostDeferredMessages(), 10);
  EXPECT_EQ(GetDeferredMessageCount(), 2);
  Deliver();
  ASSERT_EQ(target.m_received.size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(target.m_received[i].wParam, i);
  EXPECT_EQ(PostDeferredMessages(), 2);
  EXPECT_EQ(PostDeferredMessages(), 0);
  Deliver();
  EXPECT_EQ(target.m_received.size(), 12u);
}

TEST_F(DeferredQueue, ItemForADestroyedTargetIsDroppedAndTheRestArrive) {
  CQueueTarget survivor;
  auto doomed = std::make_unique<CQueueTarget>();
  ASSERT_TRUE(CreateDeferredMessageQueue(5));
  ASSERT_TRUE(PostDeferredMessage(doomed.get(), WM_APP, 1, 0));
  ASSERT_TRUE(PostDeferredMessage(&survivor, WM_APP, 2, 0));
  // The target dies while its item waits. The item stays in the queue and is still taken first;
  // the dead target shows only when posting returns FALSE.
  doomed.reset();

  std::unique_ptr<DeferredMessage> dead = TakeDeferredMessage();
  ASSERT_TRUE(dead);
  EXPECT_EQ(DeferredMessage::PostAndDelete(std::move(dead)), FALSE);
  std::unique_ptr<DeferredMessage> live = TakeDeferredMessage();
  ASSERT_TRUE(live);
  EXPECT_EQ(DeferredMessage::PostAndDelete(std::move(live)), TRUE);
  Deliver();
  ASSERT_EQ(survivor.m_received.size(), 1u);
  EXPECT_EQ(survivor.m_received[0].wParam, 2u);
}

TEST_F(DeferredQueue, CreationTakingAndDestruction) {
  CQueueTarget target;
  EXPECT_FALSE(PostDeferredMessage(&target, WM_APP, 0, 0)) << "no queue yet";
  EXPECT_EQ(TakeDeferredMessage(), nullptr);

  ASSERT_TRUE(CreateDeferredMessageQueue(5));
  EXPECT_EQ(TakeDeferredMessage(), nullptr) << "an empty queue answers at once";
  // Cleared first, so the code read below can only come from the refused creation.
  plat::SetLastError(0);
  EXPECT_FALSE(CreateDeferredMessageQueue(-1));
  EXPECT_EQ(plat::GetLastError(), DWORD(plat::ERROR_INVALID_HANDLE));
  // Had the refused call's -1 replaced the maximum, all five would remain.
  for (int i = 0; i < 5; ++i) PostDeferredMessage(&target, WM_APP, WPARAM(i), 0);
  EXPECT_EQ(GetDeferredMessageCount(), 4) << "the first queue's maximum stays";

  DestroyDeferredMessageQueue();
  EXPECT_FALSE(PostDeferredMessage(&target, WM_APP, 0, 0));
  EXPECT_EQ(TakeDeferredMessage(), nullptr);
  EXPECT_EQ(PostDeferredMessages(), 0);
  Deliver();
  EXPECT_TRUE(target.m_received.empty()) << "destroying frees waiting items unposted";

  // A new queue starts empty with its own maximum.
  ASSERT_TRUE(CreateDeferredMessageQueue(2));
  // A maximum of 2 keeps one item: posting 1 drops 0, and posting 2 drops 1.
  for (int i = 0; i < 3; ++i) PostDeferredMessage(&target, WM_APP, WPARAM(i), 0);
  EXPECT_EQ(GetDeferredMessageCount(), 1);
  std::unique_ptr<DeferredMessage> last = TakeDeferredMessage();
  ASSERT_TRUE(last);
  EXPECT_EQ(last->m_wParam, 2u);
}

}  // namespace
