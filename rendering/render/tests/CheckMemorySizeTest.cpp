/*
 * Checks the search for the largest block the heap will give, bounded by a check size and by the
 * smaller of available physical memory and page file, less a reserve. A fake heap overrides the
 * two calls that touch the machine, the trial allocation and the memory status, so both the answer
 * and the number of trials follow from chosen numbers. Further tests read the log lines back and
 * run the search on the real heap, with requests whose outcome does not depend on the machine's
 * exact load.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

#include "foundation/SmartLog.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/render/CheckMemorySize.h"

namespace {

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A heap where every block up to the threshold can be had, with a memory status of our choosing.
class ThresholdHeap : public CCheckMemorySize {
 public:
  ThresholdHeap(std::uint64_t threshold, std::uint64_t availPhys, std::uint64_t availPageFile, bool statusOk = true)
      : m_threshold(threshold), m_statusOk(statusOk) {
    // Plays no part in the expected limits; LogLines expects it printed as 17179869184.
    m_status.ullTotalPhys = 16 * kGiB;
    m_status.ullAvailPhys = availPhys;
    m_status.ullAvailPageFile = availPageFile;
  }
  // Reserves nothing: a trial is only counted and compared, so sizes beyond the machine's memory
  // can be tried. The threshold itself still succeeds.
  bool TryAllocate(std::uint64_t size) override {
    ++m_trials;
    if (size > m_largestTrial) m_largestTrial = size;
    return size <= m_threshold;
  }
  int m_trials = 0;
  std::uint64_t m_largestTrial = 0;

 protected:
  // Fills in the numbers even when it reports failure, so the unreadable case can answer 0 only by
  // heeding the return value.
  bool ReadMemoryStatus(plat::MemoryStatus& status) override {
    status = m_status;
    return m_statusOk;
  }

 private:
  std::uint64_t m_threshold;
  bool m_statusOk;
  plat::MemoryStatus m_status;
};

}  // namespace

TEST(CheckMemorySize, LimitsAndBisection) {
  const std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    std::uint64_t checkSize, reserve, threshold, availPhys, availPageFile;
    bool statusOk;
    std::uint64_t answer;
    // The bound of 33 leaves room for one trial at the full size and 32 halvings of a range below
    // 2^32.
    int trials;  // -1: bisection, at most 33
  };
  // With a reserve of 2 GiB + 5 and 3 GiB physical, the limit is 1 GiB - 5; that is below the
  // check size and succeeds at once, hence one trial. A reserve at or above the limit must be
  // refused before subtracting: 8 GiB minus the largest 64-bit value would wrap to 8 GiB + 1.
  const Case cases[] = {
      {"reserve equal to the limit", 0xFFFFFFFF, 3 * kGiB, all, 8 * kGiB, 3 * kGiB, true, 0, 0},
      {"reserve above the limit", 0xFFFFFFFF, all, all, 8 * kGiB, 9 * kGiB, true, 0, 0},
      {"status unreadable", 0xFFFFFFFF, 0, all, 8 * kGiB, 9 * kGiB, false, 0, 0},
      {"check size below the limit", 0xFFFFFFFF, 0, all, 8 * kGiB, 9 * kGiB, true, 0xFFFFFFFF, 1},
      {"page file is the limit", 0xFFFFFFFF, 0, all, 8 * kGiB, 3 * kGiB, true, 3 * kGiB, 1},
      {"physical memory is the limit", 0xFFFFFFFF, 0, all, 3 * kGiB, 8 * kGiB, true, 3 * kGiB, 1},
      {"reserve taken off the limit", 0xFFFFFFFF, 2 * kGiB + 5, all, 3 * kGiB, 8 * kGiB, true, kGiB - 5, 1},
      {"bisection to the byte", 0xFFFFFFFF, 0, 123456789, 8 * kGiB, 9 * kGiB, true, 123456789, -1},
      {"bisection, one byte short", 0xFFFFFFFF, 0, 0xFFFFFFFE, 8 * kGiB, 9 * kGiB, true, 0xFFFFFFFE, -1},
      {"bisection under the limit", all, kGiB, 1, 2 * kGiB, 9 * kGiB, true, 1, -1},
      {"nothing allocatable", 0xFFFFFFFF, 0, 0, 8 * kGiB, 9 * kGiB, true, 0, -1},
      {"check size 1, nothing allocatable", 1, 0, 0, 8 * kGiB, 9 * kGiB, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThresholdHeap heap(c.threshold, c.availPhys, c.availPageFile, c.statusOk);
    _CCheckMemorySize& probe = heap;
    EXPECT_EQ(probe.GetibyteMemorySize(c.checkSize, c.reserve), c.answer);
    if (c.trials >= 0) {
      EXPECT_EQ(heap.m_trials, c.trials);
    } else {
      // A single trial would mean that the full size had succeeded, which these thresholds rule
      // out.
      EXPECT_GT(heap.m_trials, 1);
      EXPECT_LE(heap.m_trials, 33);
    }
    // No trial goes above the check size or the limit less the reserve.
    if (c.statusOk && c.reserve < std::min(c.availPhys, c.availPageFile)) {
      // The condition above also keeps this unsigned subtraction from wrapping.
      EXPECT_LE(heap.m_largestTrial, std::min(c.checkSize, std::min(c.availPhys, c.availPageFile) - c.reserve));
    }
  }
}

TEST(CheckMemorySize, LogLines) {
  // Channels are shared by the whole process, so one is opened only if no earlier test has done
  // so.
  if (CSmartLog_::GetChannelCount() == 0)
    CSmartLog_::GetiLogFileAccessKey((orvtest::MakeTempDir("log") / "Probe").wstring(), "", L"_%Y%m%d", false,
                                     false, false);
  ASSERT_GT(CSmartLog_::GetChannelCount(), 0);
  // The two availabilities differ in their last digits too, so swapped values in the log line
  // would be noticed.
  ThresholdHeap heap(98765432, 5 * kGiB + 1, 6 * kGiB + 2);
  EXPECT_EQ(heap.GetibyteMemorySize(0xFFFFFFFF, 0), 98765432u);
  const std::string log = orvtest::ReadFile(std::filesystem::path(CSmartLog_::GetFilePath(0)));
  for (const char* text : {
           "|f23r<| ",
           "CCheckMemorySize::GetibyteMemorySize(uiCheckSize = FFFFFFFF)",
           "|dPg6 | ",
           "total physical = 17179869184(bytes), available physical =  5368709121(bytes), available page file =  "
           "6442450946(bytes).",
           "|AKhM | ",
           "Available memory = 98765432(bytes)",
       })
    EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

TEST(CheckMemorySize, RealHeap) {
  CCheckMemorySize probe;
  EXPECT_TRUE(probe.TryAllocate(1 << 20));
  EXPECT_EQ(probe.GetibyteMemorySize(1 << 20, 0), 1u << 20);
  EXPECT_EQ(probe.GetibyteMemorySize(1 << 20, std::numeric_limits<std::uint64_t>::max()), 0u);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their allocators stop the process
  // Half the 64-bit range exceeds what a process can address, so the refusal must come back as
  // false and not as an escaping exception.
  EXPECT_FALSE(probe.TryAllocate(std::numeric_limits<std::uint64_t>::max() / 2));
#endif
}
