#include "rendering/render/PieceLoop.h"
#include "platform/sync/ThreadScheduling.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Every piece of one run, in the order they were taken.
struct PieceLog {
  std::mutex mutex;
  std::vector<std::pair<int, int>> list;
  void Add(int begin, int end) {
    const std::lock_guard<std::mutex> lock(mutex);
    list.emplace_back(begin, end);
  }
};

// The pieces cover 0..count-1 once each, in order when sorted; all but the last taken are at
// least minPiece long.
void ExpectCover(std::vector<std::pair<int, int>> pieces, int count, int minPiece) {
  std::sort(pieces.begin(), pieces.end());
  int next = 0;
  for (const auto& [begin, end] : pieces) {
    EXPECT_EQ(begin, next);
    EXPECT_LT(begin, end);
    if (end != count) {
      EXPECT_GE(end - begin, minPiece);
    }
    next = end;
  }
  EXPECT_EQ(next, count);
}

TEST(PieceLoop, PiecesCoverTheRangeOnceForEveryThreadCount) {
  const struct {
    int threads, count, minPiece;
  } cases[] = {
      {1, 50, 1}, {3, 50, 1}, {8, 50, 1}, {8, 3, 1},      {8, 1, 1},    {13, 1000, 1},
      {8, 1000, 7}, {4, 10, 20}, {8, 0, 1}, {8, -5, 1}, {8, 100, 0}, {200, 37, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.count << " items, pieces of " << c.minPiece);
    PieceLog pieces;
    ForEachPiece(c.threads, c.count, [&](int b, int e) { pieces.Add(b, e); }, c.minPiece);
    ExpectCover(pieces.list, std::max(c.count, 0), std::max(c.minPiece, 1));
    if (c.threads == 1 && c.count > 0) {
      EXPECT_EQ(pieces.list.size(), 1u);
    }
  }
}

// Pieces shrink toward the end: the last ones taken are single items, the first larger.
TEST(PieceLoop, PiecesShrinkTowardTheEnd) {
  PieceLog pieces;
  ForEachPiece(4, 400, [&](int b, int e) { pieces.Add(b, e); });
  ExpectCover(pieces.list, 400, 1);
  std::sort(pieces.list.begin(), pieces.list.end());
  EXPECT_GT(pieces.list.front().second - pieces.list.front().first, 1);
  EXPECT_EQ(pieces.list.back().second - pieces.list.back().first, 1);
}

// Loops inside a piece, inside an OpenMP team and beside threads that keep every core busy all
// finish and cover their ranges.
TEST(PieceLoop, NestedInOpenMpAndUnderLoad) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
    load.emplace_back([&stop] {
      volatile double x = 1.0;
      while (!stop.load(std::memory_order_relaxed)) x = x * 1.0000001 + 1e-9;
    });
  std::vector<std::atomic<int>> hits(64 * 32);
  ForEachPiece(8, 64, [&](int b, int e) {
    for (int i = b; i < e; ++i)
      ForEachPiece(3, 32, [&](int b2, int e2) {
        for (int j = b2; j < e2; ++j) hits[static_cast<std::size_t>(i * 32 + j)].fetch_add(1);
      });
  });
#pragma omp parallel num_threads(4)
  {
    const int t = omp_get_thread_num();
    ForEachPiece(8, 100, [&](int b, int e) {
      for (int i = b; i < e; ++i) hits[static_cast<std::size_t>(t * 100 + i)].fetch_add(1);
    });
  }
  stop = true;
  for (auto& t : load) t.join();
  for (std::size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].load(), i < 400 ? 2 : 1) << i;
}

// The caller's scheduling attributes: shortened while its loop runs, its own again after.
TEST(PieceLoop, TheCallersSchedulingComesBackAfterTheLoop) {
  const auto get = [] {
    plat::SchedAttr a;
    EXPECT_TRUE(plat::GetSchedAttr(a));
    return a;
  };
  const plat::SchedAttr before = get();
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> rows{0};
  ForEachPiece(8, 4000, [&](int b, int e) {
    if (std::this_thread::get_id() == caller) {
      const plat::SchedAttr inside = get();
      EXPECT_EQ(inside.policy, before.policy);
      EXPECT_EQ(inside.nice, before.nice);
    }
    rows.fetch_add(e - b);
  });
  const plat::SchedAttr after = get();
  EXPECT_EQ(rows.load(), 4000);
  EXPECT_EQ(after.policy, before.policy);
  EXPECT_EQ(after.nice, before.nice);
  EXPECT_EQ(after.runtimeNs, before.runtimeNs);
}

}  // namespace
