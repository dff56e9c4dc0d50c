#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/error/WinError.h"
#include "viewer/proxy/StringMessageQueue.h"

namespace {

std::unique_ptr<std::string> SmqText(const std::string& text) { return std::make_unique<std::string>(text); }

}  // namespace

TEST(StringMessageQueue, FullQueueRefusesAndKeepsItsTextsUntilARemoval) {
  CStringMessageQueue queue(3);
  for (const char* text : {"a", "b", "c"}) {
    auto item = SmqText(text);
    ASSERT_TRUE(queue.Push(item));
    EXPECT_EQ(item, nullptr);  // the queue owns it now
  }
  EXPECT_TRUE(queue.IsSpaceSignalled());
  auto fourth = SmqText("d");
  EXPECT_FALSE(queue.Push(fourth));
  ASSERT_NE(fourth, nullptr);  // stays with the caller
  EXPECT_EQ(*fourth, "d");
  EXPECT_EQ(queue.GetCount(), 3u);
  EXPECT_FALSE(queue.IsSpaceSignalled());
  EXPECT_EQ(queue.WaitForSpace(std::chrono::milliseconds(1)), CStringMessageQueue::EWait::Timeout);

  EXPECT_EQ(*queue.Pop(), "a");  // first in, first out
  EXPECT_TRUE(queue.IsSpaceSignalled());
  EXPECT_EQ(queue.WaitForSpace(std::chrono::milliseconds(1)), CStringMessageQueue::EWait::Space);
  EXPECT_TRUE(queue.Push(fourth));
  EXPECT_EQ(*queue.TryPop(), "b");
  EXPECT_EQ(*queue.TryPop(), "c");
  EXPECT_EQ(*queue.TryPop(), "d");
  EXPECT_EQ(queue.TryPop(), nullptr);
}

TEST(StringMessageQueue, CloseHandsBackTheTextsStopsWaitersAndReopenRestarts) {
  CStringMessageQueue queue(2);
  for (const char* text : {"x", "y"}) {
    auto item = SmqText(text);
    ASSERT_TRUE(queue.Push(item));
  }
  auto extra = SmqText("z");
  ASSERT_FALSE(queue.Push(extra));  // full: space cleared

  // A producer waiting for room and a consumer of an empty queue are both released by the stop.
  std::atomic<int> waitResult{-1};
  std::thread producer([&] { waitResult = static_cast<int>(queue.WaitForSpace(std::chrono::minutes(5))); });
  const auto taken = queue.Close();
  producer.join();
  EXPECT_EQ(waitResult.load(), static_cast<int>(CStringMessageQueue::EWait::Stopped));
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(*taken[0], "x");
  EXPECT_EQ(*taken[1], "y");
  EXPECT_EQ(queue.Pop(), nullptr);  // returns at once: the stop wins

  plat::SetLastError(0);
  EXPECT_FALSE(queue.Push(extra));
  EXPECT_EQ(plat::GetLastError(), static_cast<DWORD>(plat::ERROR_SHUTDOWN_IN_PROGRESS));
  EXPECT_EQ(queue.GetCount(), 0u);
  // The stop also wins over the space signal.
  EXPECT_EQ(queue.WaitForSpace(std::chrono::milliseconds(1)), CStringMessageQueue::EWait::Stopped);

  queue.Reopen();
  EXPECT_FALSE(queue.IsClosing());
  EXPECT_TRUE(queue.Push(extra));
  EXPECT_EQ(*queue.Pop(), "z");
}
