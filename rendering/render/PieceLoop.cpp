#include "rendering/render/PieceLoop.h"

#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

// One arena per thread count, made on first use and kept for the life of the process.
tbb::task_arena& ArenaOf(int iThreads) {
  static std::mutex mutex;
  static auto* const arenas = new std::map<int, std::unique_ptr<tbb::task_arena>>;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<tbb::task_arena>& arena = (*arenas)[iThreads];
  if (!arena) arena = std::make_unique<tbb::task_arena>(iThreads);
  return *arena;
}

}  // namespace

void ForEachPiece(int iThreads, int iCount, const std::function<void(int, int)>& body, int iMinPiece) {
  if (iCount <= 0) return;
  const int minPiece = std::max(1, iMinPiece);
  if (iThreads <= 1 || iCount <= minPiece) {
    body(0, iCount);
    return;
  }
  std::atomic<int> next{0};
  const int share = 2 * iThreads;
  const int helpers = std::min(iThreads, (iCount + minPiece - 1) / minPiece) - 1;
  // The hand-overs through these counters as well: the pool's own are invisible to
  // ThreadSanitizer, which would otherwise see the caller's later use of the results race with
  // the workers.
  std::atomic<int> started{0}, done{0};
  started.store(1, std::memory_order_release);
  const auto take = [&] {
    (void)started.load(std::memory_order_acquire);
    int begin = next.load(std::memory_order_relaxed);
    for (;;) {
      if (begin >= iCount) break;
      const int size = std::min(iCount - begin, std::max(minPiece, (iCount - begin) / share));
      if (!next.compare_exchange_weak(begin, begin + size, std::memory_order_relaxed)) continue;
      body(begin, begin + size);
      begin = next.load(std::memory_order_relaxed);
    }
    done.fetch_add(1, std::memory_order_release);
  };
  ArenaOf(iThreads).execute([&] {
    tbb::task_group group;
    for (int i = 0; i < helpers; ++i) group.run(take);
    take();
    group.wait();
  });
  (void)done.load(std::memory_order_acquire);
}
