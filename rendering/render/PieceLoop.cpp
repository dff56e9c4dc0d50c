#include "rendering/render/PieceLoop.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync/ThreadScheduling.h"

namespace {

// Short time slices (0.1 ms, where the kernel takes such a request) for the helpers and for the
// caller while its loop runs: on a busy core a woken helper then runs soon instead of after the
// running thread's slice, one holding a piece is not kept off the core as long, and the caller is
// back soon after the last helper wakes it.
constexpr unsigned long long kShortSliceNs = 100000;

// One loop handed to the helpers: its pieces are taken through `next`.
struct CLoop {
  const std::function<void(int, int)>* body = nullptr;
  int count = 0, minPiece = 1, share = 2;
  std::atomic<int> next{0};

  void Take() {
    int begin = next.load(std::memory_order_relaxed);
    for (;;) {
      if (begin >= count) return;
      const int size = std::min(count - begin, std::max(minPiece, (count - begin) / share));
      if (!next.compare_exchange_weak(begin, begin + size, std::memory_order_relaxed)) continue;
      (*body)(begin, begin + size);
      begin = next.load(std::memory_order_relaxed);
    }
  }
};

// Helper threads that sleep on a condition variable between loops: nothing spins, so under a
// busy machine they keep the scheduler's credit for sleepers and, with short slices, come back
// quickly. A helper joins a loop only while it is open; the caller closes it once every piece is
// taken and waits for the helpers inside, never for one that has not come.
class CPool {
 public:
  explicit CPool(int helpers) {
    for (int i = 0; i < helpers; ++i) m_threads.emplace_back([this] {
      const plat::ScopedTimeSlice slices(kShortSliceNs);
      Work();
    });
  }
  ~CPool() {
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
  }
  CPool(const CPool&) = delete;
  CPool& operator=(const CPool&) = delete;

  void Run(CLoop& loop, int helpers) {
    const plat::ScopedTimeSlice slices(kShortSliceNs);
    {
      const std::lock_guard<std::mutex> lock(m_mutex);
      m_loop = &loop;
      m_seats = helpers;
      ++m_generation;
    }
    if (helpers >= static_cast<int>(m_threads.size()))
      m_wake.notify_all();
    else
      for (int i = 0; i < helpers; ++i) m_wake.notify_one();
    loop.Take();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_loop = nullptr;
    m_done.wait(lock, [this] { return m_inside == 0; });
  }

 private:
  void Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    unsigned long long seen = m_generation;
    for (;;) {
      m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
      if (m_stop) return;
      seen = m_generation;
      if (!m_loop || m_seats <= 0) continue;
      CLoop* loop = m_loop;
      --m_seats;
      ++m_inside;
      lock.unlock();
      loop->Take();
      lock.lock();
      if (--m_inside == 0) m_done.notify_one();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake, m_done;
  CLoop* m_loop = nullptr;
  int m_seats = 0, m_inside = 0;
  unsigned long long m_generation = 0;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};

// Idle pools per thread count: a loop takes one (or makes one) and gives it back after, so loops
// run at once from several threads, or nested in a body, each have helpers of their own. The
// pools are kept for the life of the process.
class CIdlePools {
 public:
  static CIdlePools& Get() {
    static auto* const pools = new CIdlePools;
    return *pools;
  }
  std::unique_ptr<CPool> Take(int iThreads) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::unique_ptr<CPool>>& idle = m_idle[iThreads];
    if (idle.empty()) return std::make_unique<CPool>(iThreads - 1);
    std::unique_ptr<CPool> pool = std::move(idle.back());
    idle.pop_back();
    return pool;
  }
  void Give(int iThreads, std::unique_ptr<CPool> pool) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_idle[iThreads].push_back(std::move(pool));
  }

 private:
  std::mutex m_mutex;
  std::map<int, std::vector<std::unique_ptr<CPool>>> m_idle;
};

}  // namespace

void ForEachPiece(int iThreads, int iCount, const std::function<void(int, int)>& body, int iMinPiece) {
  if (iCount <= 0) return;
  const int minPiece = std::max(1, iMinPiece);
  // No more threads than the machine runs at once.
  static const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  iThreads = std::min(iThreads, cores);
  if (iThreads <= 1 || iCount <= minPiece) {
    body(0, iCount);
    return;
  }
  CLoop loop;
  loop.body = &body;
  loop.count = iCount;
  loop.minPiece = minPiece;
  loop.share = 2 * iThreads;
  const int helpers = std::min(iThreads, (iCount + minPiece - 1) / minPiece) - 1;
  std::unique_ptr<CPool> pool = CIdlePools::Get().Take(iThreads);
  pool->Run(loop, helpers);
  CIdlePools::Get().Give(iThreads, std::move(pool));
}
