// The job queue with test jobs: order, one job at a time, release of every record exactly once,
// cancellation by name, clearing and shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rendering/engine/ThreadQueue.h"

namespace {

using namespace std::chrono_literals;

// Long enough for any machine, so a hang fails instead of blocking the run.
constexpr auto kPatience = 60s;

// What the test jobs did: starts in order, releases per job, how many ran at once.
class CJobBook {
 public:
  void Started(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_started.push_back(id);
    if (++m_iRunning > m_iMaxRunning) m_iMaxRunning = m_iRunning;
    // The job before this one must be released already.
    if (m_started.size() > 1 && m_released[m_started[m_started.size() - 2]] != 1) m_bOverlap = true;
    m_changed.notify_all();
  }
  void Ended(int id, bool bAborted) {
    std::lock_guard<std::mutex> lock(m_lock);
    --m_iRunning;
    m_ended.push_back(id);
    if (bAborted) m_aborted.push_back(id);
    m_changed.notify_all();
  }
  void Released(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_released[id];
    ++m_iReleasedTotal;
    m_changed.notify_all();
  }
  // Waits until the condition on the book holds (false after kPatience).
  template <class Pred>
  bool WaitUntil(Pred pred) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, kPatience, [&] { return pred(*this); });
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<int> m_started, m_ended, m_aborted;
  std::map<int, int> m_released;
  int m_iReleasedTotal = 0;
  int m_iRunning = 0;
  int m_iMaxRunning = 0;
  bool m_bOverlap = false;
};

class CTestParams : public ThreadQueueParam {
 public:
  CTestParams(CJobBook& book, int id) : m_book(book), m_id(id) {}
  ~CTestParams() override { m_book.Released(m_id); }
  CJobBook& m_book;
  int m_id;
};

class CTestEngine : public CThreadQueue<CTestEngine> {
 public:
  explicit CTestEngine(CJobBook& book) : m_book(book) {}
  ~CTestEngine() override { ShutDownEventLoop(); }

  void Add(const std::string& name, JobFunction job, int id) {
    Enqueue(name, job, std::make_unique<CTestParams>(m_book, id));
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> lock(m_gateLock);
      m_bGateOpen = true;
    }
    m_gate.notify_all();
  }

  // Ends at once.
  int Quick(ThreadQueueParam* p) {
    const int id = Id(p);
    m_book.Started(id);
    m_book.Ended(id, p->IsAborted());
    return 0;
  }
  // Sleeps a little, so the queue fills behind it.
  int Sleep(ThreadQueueParam* p) {
    const int id = Id(p);
    m_book.Started(id);
    std::this_thread::sleep_for(2ms);
    m_book.Ended(id, p->IsAborted());
    return 0;
  }
  // Runs until the gate opens or it is asked to stop.
  int Hold(ThreadQueueParam* p) { return Wait(p, true); }
  // Polls its abort flag until it is asked to stop.
  int Poll(ThreadQueueParam* p) { return Wait(p, false); }
  // Fails: returns an error and throws out of the job.
  int Fail(ThreadQueueParam* p) {
    const int id = Id(p);
    m_book.Started(id);
    m_book.Ended(id, p->IsAborted());
    throw std::runtime_error("test job failed");
  }

 private:
  static int Id(ThreadQueueParam* p) { return static_cast<CTestParams*>(p)->m_id; }
  int Wait(ThreadQueueParam* p, bool bUntilGate) {
    const int id = Id(p);
    m_book.Started(id);
    const auto limit = std::chrono::steady_clock::now() + kPatience;
    std::unique_lock<std::mutex> lock(m_gateLock);
    while (!p->IsAborted() && !(bUntilGate && m_bGateOpen) && std::chrono::steady_clock::now() < limit)
      m_gate.wait_for(lock, 1ms);
    lock.unlock();
    m_book.Ended(id, p->IsAborted());
    return 0;
  }

  CJobBook& m_book;
  std::mutex m_gateLock;
  std::condition_variable m_gate;
  bool m_bGateOpen = false;
};

bool HasStarted(CJobBook& b, int id) {
  for (int s : b.m_started)
    if (s == id) return true;
  return false;
}

TEST(ThreadQueue, ThousandJobsFromFourThreadsRunOneAtATimeInQueueOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 250;
  CJobBook book;
  std::vector<int> queued;  // the order in which the jobs entered the queue
  {
    CTestEngine engine(book);
    std::mutex orderLock;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
      producers.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i) {
          const int id = t * kPerThread + i;
          std::lock_guard<std::mutex> lock(orderLock);
          queued.push_back(id);
          engine.Add("Job_" + std::to_string(id), i % 50 == 0 ? &CTestEngine::Sleep : &CTestEngine::Quick, id);
        }
      });
    }
    for (std::thread& p : producers) p.join();
    ASSERT_TRUE(book.WaitUntil([](CJobBook& b) { return b.m_iReleasedTotal == kThreads * kPerThread; }));
  }
  EXPECT_EQ(book.m_started, queued);
  EXPECT_EQ(book.m_iMaxRunning, 1);
  EXPECT_FALSE(book.m_bOverlap) << "a job started before the previous one was released";
  EXPECT_TRUE(book.m_aborted.empty());
  ASSERT_EQ(book.m_released.size(), queued.size());
  for (const auto& [id, count] : book.m_released) EXPECT_EQ(count, 1) << "job " << id;
}

TEST(ThreadQueue, CancelByNameDropsQueuedJobsAndStopsTheRunningOne) {
  CJobBook book;
  CTestEngine engine(book);
  engine.Add("A", &CTestEngine::Hold, 1);
  ASSERT_TRUE(book.WaitUntil([](CJobBook& b) { return HasStarted(b, 1); }));
  engine.Add("B", &CTestEngine::Quick, 2);
  engine.Add("R", &CTestEngine::Quick, 3);  // two queued jobs of one name
  engine.Add("R", &CTestEngine::Quick, 4);
  engine.Add("P", &CTestEngine::Poll, 5);
  engine.Add("A", &CTestEngine::Quick, 6);  // named like the running job
  engine.Add("C", &CTestEngine::Quick, 7);

  engine.CancelJob("B");  // queued: deleted at once, never runs
  engine.CancelJob("R");  // repeated: only the older one goes
  engine.CancelJob("nobody");  // unknown: nothing changes
  {
    std::lock_guard<std::mutex> lock(book.m_lock);
    EXPECT_EQ(book.m_released, (std::map<int, int>{{2, 1}, {3, 1}}));
    EXPECT_TRUE(book.m_aborted.empty());
  }
  engine.CancelJob("A");  // the running job's name: its stop request, the queued "A" stays
  ASSERT_TRUE(book.WaitUntil([](CJobBook& b) { return HasStarted(b, 5); }));
  engine.CancelJob("P");  // running, polling its flag
  ASSERT_TRUE(book.WaitUntil([](CJobBook& b) { return b.m_released.count(7) == 1; }));

  std::lock_guard<std::mutex> lock(book.m_lock);
  EXPECT_EQ(book.m_started, (std::vector<int>{1, 4, 5, 6, 7}));
  EXPECT_EQ(book.m_aborted, (std::vector<int>{1, 5})) << "a stop request reached a job it was not meant for";
  for (int id = 1; id <= 7; ++id) EXPECT_EQ(book.m_released[id], 1) << "job " << id;
}

TEST(ThreadQueue, ClearQueueDropsEveryQueuedJobAndStopsTheRunningOne) {
  CJobBook book;
  CTestEngine engine(book);
  engine.ClearQueue();  // nothing queued or running: only the flag, which the next start clears
  engine.Add("A", &CTestEngine::Poll, 1);
  ASSERT_TRUE(book.WaitUntil([](CJobBook& b) { return HasStarted(b, 1); }));
  engine.Add("A", &CTestEngine::Quick, 2);  // named like the running job: goes as well
  engine.Add("B", &CTestEngine::Quick, 3);
  engine.ClearQueue();
  ASSERT_TRUE(book.WaitUntil([](CJobBook& b) { return b.m_released.count(1) == 1; }));
  engine.Add("C", &CTestEngine::Quick, 4);  // the queue goes on, with the flag cleared
  ASSERT_TRUE(book.WaitUntil([](CJobBook& b) { return b.m_released.count(4) == 1; }));

  std::lock_guard<std::mutex> lock(book.m_lock);
  EXPECT_EQ(book.m_started, (std::vector<int>{1, 4}));
  EXPECT_EQ(book.m_aborted, (std::vector<int>{1}));
  EXPECT_EQ(book.m_released, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
}

TEST(ThreadQueue, AFailingJobDoesNotStopTheQueue) {
  CJobBook book;
  CTestEngine engine(book);
  engine.Add("F", &CTestEngine::Fail, 1);
  engine.Add("G", &CTestEngine::Quick, 2);
  ASSERT_TRUE(book.WaitUntil([](CJobBook& b) { return b.m_released.count(2) == 1; }));
  std::lock_guard<std::mutex> lock(book.m_lock);
  EXPECT_EQ(book.m_started, (std::vector<int>{1, 2}));
  EXPECT_EQ(book.m_released, (std::map<int, int>{{1, 1}, {2, 1}}));
}

TEST(ThreadQueue, DestroyingAQueueStopsTheRunningJobAndDropsTheQueuedOnes) {
  CJobBook book;
  auto engine = std::make_unique<CTestEngine>(book);
  engine->Add("Run", &CTestEngine::Poll, 1);
  ASSERT_TRUE(book.WaitUntil([](CJobBook& b) { return HasStarted(b, 1); }));
  for (int id = 2; id <= 6; ++id) engine->Add("Q" + std::to_string(id), &CTestEngine::Quick, id);

  auto destroyed = std::async(std::launch::async, [&] { engine.reset(); });
  ASSERT_EQ(destroyed.wait_for(kPatience), std::future_status::ready) << "the queue did not shut down";

  std::lock_guard<std::mutex> lock(book.m_lock);
  EXPECT_EQ(book.m_started, (std::vector<int>{1}));
  EXPECT_EQ(book.m_aborted, (std::vector<int>{1}));
  EXPECT_EQ(book.m_ended, (std::vector<int>{1})) << "the queue went before its running job ended";
  for (int id = 1; id <= 6; ++id) EXPECT_EQ(book.m_released[id], 1) << "job " << id;
}

TEST(ThreadQueue, AfterShutdownNewJobsStayQueuedUntilTheQueueGoes) {
  CJobBook book;
  auto engine = std::make_unique<CTestEngine>(book);
  engine->Add("A", &CTestEngine::Poll, 1);
  ASSERT_TRUE(book.WaitUntil([](CJobBook& b) { return HasStarted(b, 1); }));
  engine->ShutDownEventLoop();  // waits for the running job
  {
    std::lock_guard<std::mutex> lock(book.m_lock);
    EXPECT_EQ(book.m_ended, (std::vector<int>{1}));
    EXPECT_EQ(book.m_released[1], 1);
  }
  engine->Add("Late", &CTestEngine::Quick, 2);
  std::this_thread::sleep_for(20ms);  // room for a wrongful start
  {
    std::lock_guard<std::mutex> lock(book.m_lock);
    EXPECT_EQ(book.m_started, (std::vector<int>{1}));
    EXPECT_EQ(book.m_released.count(2), 0u);
  }
  engine.reset();
  std::lock_guard<std::mutex> lock(book.m_lock);
  EXPECT_EQ(book.m_released[2], 1);
}

}  // namespace
