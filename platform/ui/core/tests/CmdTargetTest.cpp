/*
 * Checks how messages reach a target: posted ones wait for the event loop of the thread that built
 * the target, sent ones run its handler and bring back the result. CRecordingTarget logs what
 * arrives and answers with a number made from both parameters; CMappedTarget answers through a
 * message map. Posted messages stay queued until Drain runs the loop, so the tests look at the log
 * before and after that call.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/ui/core/CmdTarget.h"
#include "platform/ui/core/MessageMap.h"
#include "platform/ui/core/RegisteredIds.h"

namespace {

// One application for the process, never destroyed.
QCoreApplication& CmdTargetApp() { return orvtest::QtApplication<QCoreApplication>(); }

struct Received {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool onOwner;
};

class CRecordingTarget : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The log has no lock, because delivery is meant to take place on the owner thread alone;
    // onOwner records whether that held for each message.
    m_received.push_back({message, wParam, lParam, QThread::currentThread() == m_pOwner});
    // The answer mixes both parameters so that a swap would show: 4 and 2 give 42, while 2 and 4
    // would give 24.
    return static_cast<LRESULT>(wParam) * 10 + lParam;
  }
  QThread* m_pOwner = QThread::currentThread();
  std::vector<Received> m_received;
};

void Drain() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

TEST(CmdTarget, PostedMessagesArriveOnTheOwnerInOrderFromEveryThread) {
  CmdTargetApp();
  CRecordingTarget target;
  const HWND hWnd = target.GetSafeHwnd();
  constexpr int kThreads = 4, kPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([hWnd, t] {
      // The message number names the thread and wParam counts up, so each thread's order can be
      // checked by itself; the order between threads is left open.
      for (int i = 0; i < kPerThread; ++i) EXPECT_TRUE(PostMessageW(hWnd, WM_APP + t, WPARAM(i), -i));
    });
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(target.m_received.empty()) << "posting must not deliver at once";
  Drain();
  ASSERT_EQ(target.m_received.size(), std::size_t(kThreads * kPerThread));
  std::vector<WPARAM> next(kThreads, 0);
  for (const Received& r : target.m_received) {
    ASSERT_TRUE(r.onOwner);
    // Unsigned, so a number below WM_APP wraps to a huge value and also fails the range check that
    // guards next[t].
    const UINT t = r.message - WM_APP;
    ASSERT_LT(t, UINT(kThreads));
    EXPECT_EQ(r.wParam, next[t]++) << "thread " << t << " out of order";
    EXPECT_EQ(r.lParam, -LPARAM(r.wParam));
  }
}

TEST(CmdTarget, DestroyedTargetDropsQueuedMessagesAndRefusesNewOnes) {
  CmdTargetApp();
  std::vector<Received> seen;
  HWND hGone = nullptr;
  {
    CRecordingTarget target;
    hGone = target.GetSafeHwnd();
    EXPECT_TRUE(IsWindow(hGone));
    EXPECT_TRUE(target.PostMessage(WM_USER + 1, 1, 2));
    EXPECT_TRUE(PostMessageW(hGone, WM_USER + 2, 3, 4));
  }
  CRecordingTarget later;  // a new target never gets the old handle
  EXPECT_NE(later.GetSafeHwnd(), hGone);
  // Both messages were queued while the old target lived; had its handle been reused, they would
  // now reach the new target.
  Drain();
  EXPECT_TRUE(later.m_received.empty());
  EXPECT_FALSE(IsWindow(hGone));
  EXPECT_FALSE(PostMessageW(hGone, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageW(hGone, WM_USER, 5, 5), 0);
  EXPECT_FALSE(IsWindow(nullptr));
  EXPECT_FALSE(PostMessageW(nullptr, WM_USER, 0, 0));
}

TEST(CmdTarget, SendRunsTheHandlerOnTheOwnerAndReturnsItsResult) {
  CmdTargetApp();
  CRecordingTarget target;
  // Same thread: at once, before any queued message.
  target.PostMessage(WM_USER + 9, 0, 0);
  EXPECT_EQ(target.SendMessage(WM_USER, 4, 2), 42);
  ASSERT_EQ(target.m_received.size(), 1u);
  EXPECT_EQ(target.m_received[0].message, WM_USER);
  Drain();
  ASSERT_EQ(target.m_received.size(), 2u);

  // Another thread: the call waits for the owner's event loop.
  std::atomic<LRESULT> result{-1};
  // The worker is blocked in the call until this thread runs its loop, so joining before the drain
  // loop would hang. The value -1 means no answer yet and differs from the expected 7 * 10 + 1 =
  // 71.
  std::thread worker([&] { result = SendMessageW(target.GetSafeHwnd(), WM_USER + 3, 7, 1); });
  while (result.load() == -1) Drain();
  worker.join();
  EXPECT_EQ(result.load(), 71);
  ASSERT_EQ(target.m_received.size(), 3u);
  EXPECT_TRUE(target.m_received[2].onOwner);
}

class CMappedTarget : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Must stand before the map, whose first entry reads it when the map is built on the first
    // message.
    static const UINT s_uiPing = RegisterWindowMessageW(L"Orvella.CmdTargetTest.Ping");
    static const plat::ui::MessageMap<CMappedTarget> map{
        {s_uiPing, &CMappedTarget::OnPing},
        {WM_USER + 5, &CMappedTarget::OnFirst},
        {WM_USER + 5, &CMappedTarget::OnSecond},  // the later entry wins
        {0, &CMappedTarget::OnFirst},             // an unregistered name is no entry
    };
    // r is read only when Dispatch reports a handler; otherwise -99 tells the test that nothing
    // matched.
    if (LRESULT r; map.Dispatch(*this, message, wParam, lParam, r)) return r;
    return -99;
  }
  LRESULT OnPing(WPARAM wParam, LPARAM lParam) { return LRESULT(wParam) + lParam; }
  LRESULT OnFirst(WPARAM, LPARAM) { return 1; }
  LRESULT OnSecond(WPARAM, LPARAM) { return 2; }
};

TEST(CmdTarget, MessageMapDispatchesRegisteredAndFixedIds) {
  CmdTargetApp();
  CMappedTarget target;
  const UINT ping = RegisterWindowMessageW(L"orvella.cmdtargettest.ping");  // case does not matter
  EXPECT_EQ(target.SendMessage(ping, 40, 2), 42);
  EXPECT_EQ(target.SendMessage(WM_USER + 5), 2);
  EXPECT_EQ(target.SendMessage(0), -99);
  EXPECT_EQ(target.SendMessage(WM_USER + 6), -99);
}

}  // namespace
