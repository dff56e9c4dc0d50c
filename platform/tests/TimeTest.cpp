/*
 * Checks the platform time functions against the C library and against known dates. One test
 * brackets a local-time reading between two time() calls, one runs a table of wall-clock additions
 * and refusals, and one measures a short sleep with the millisecond counter. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/time/Time.h"

using namespace plat;

TEST(Time, LocalTimeCarriesMilliseconds) {
  const std::time_t before = std::time(nullptr);
  const LocalTime t = GetLocalTime();
  const std::time_t after = std::time(nullptr);
  // time() reads the coarse clock, which may lag the precise one by a tick at a second's edge.
  EXPECT_GE(t.seconds, before);
  EXPECT_LE(t.seconds, after + 1);
  EXPECT_GE(t.millisecond, 0);
  EXPECT_LE(t.millisecond, 999);
  // Derived from t.seconds rather than from a new clock reading, so a second that passes in
  // between cannot make the fields differ.
  std::tm expect{};
  localtime_r(&t.seconds, &expect);
  EXPECT_EQ(t.tm.tm_year, expect.tm_year);
  EXPECT_EQ(t.tm.tm_yday, expect.tm_yday);
  EXPECT_EQ(t.tm.tm_hour, expect.tm_hour);
  EXPECT_EQ(t.tm.tm_sec, expect.tm_sec);
}

TEST(Time, WallClockArithmeticKeepsTheHour) {
  struct Case {
    int y, mo, d, h, mi, s;
    std::int64_t add;
    bool ok;
    int ey, emo, ed, eh, emi, es, ewday;
  };
  const std::int64_t day = 86400;
  // In the first row 60 days back from 15 November is 16 September: 15 days to 31 October, 31 to
  // 30 September, 14 more. The last column counts weekdays from Sunday as 0. Rows with ok false
  // leave the expected fields unused.
  const Case cases[] = {
      {2022, 11, 15, 10, 59, 48, -60 * day, true, 2022, 9, 16, 10, 59, 48, 5},
      {2024, 2, 28, 23, 0, 0, day, true, 2024, 2, 29, 23, 0, 0, 4},   // leap day
      {2023, 3, 1, 0, 0, 0, -1, true, 2023, 2, 28, 23, 59, 59, 2},
      {2000, 1, 1, 0, 0, 0, -day, true, 1999, 12, 31, 0, 0, 0, 5},
      {1970, 1, 1, 0, 0, 0, -day, true, 1969, 12, 31, 0, 0, 0, 3},
      {9999, 12, 31, 12, 0, 0, day, false, 0, 0, 0, 0, 0, 0, 0},      // beyond the calendar
      {100, 1, 1, 0, 0, 0, -1, false, 0, 0, 0, 0, 0, 0, 0},
      {2022, 1, 1, 0, 0, 0, -4000000LL * 366 * day, false, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::tm tm{};
    tm.tm_year = c.y - 1900;
    tm.tm_mon = c.mo - 1;
    tm.tm_mday = c.d;
    tm.tm_hour = c.h;
    tm.tm_min = c.mi;
    tm.tm_sec = c.s;
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.mo << "-" << c.d << " + " << c.add);
    ASSERT_EQ(AddWallClockSeconds(tm, c.add), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(tm.tm_year + 1900, c.ey);
    EXPECT_EQ(tm.tm_mon + 1, c.emo);
    EXPECT_EQ(tm.tm_mday, c.ed);
    EXPECT_EQ(tm.tm_hour, c.eh);
    EXPECT_EQ(tm.tm_min, c.emi);
    EXPECT_EQ(tm.tm_sec, c.es);
    EXPECT_EQ(tm.tm_wday, c.ewday);
  }
}

TEST(Time, MillisecondCounterFollowsTheSteadyClock) {
  const std::uint32_t a = timeGetTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::uint32_t b = timeGetTime();
  // Unsigned difference: correct across the 32-bit wrap as well.
  EXPECT_GE(static_cast<std::uint32_t>(b - a), 20u);
  // A loaded machine may sleep far longer than 20 ms, hence the wide upper bound.
  EXPECT_LT(static_cast<std::uint32_t>(b - a), 60000u);
  // The two clocks are read one after the other, and a second may turn between the readings.
  EXPECT_LE(std::abs(Time64() - static_cast<std::int64_t>(std::time(nullptr))), 1);
}
