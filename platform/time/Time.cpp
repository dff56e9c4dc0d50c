/*
 * Converts between calendar dates and day counts with integer arithmetic, and reads the system
 * clocks. Wall-clock addition turns the broken-down time into one count of seconds since 1970,
 * adds the span, then splits the sum back into date and time of day. No time zone enters that
 * path.
 */
#include "platform/time/Time.h"

#include <chrono>

namespace plat {

namespace {

// Rounds toward minus infinity, where C++ division truncates toward zero. One second before 1970,
// FloorDiv(-1, 86400) gives day -1, which leaves second 86399, or 23:59:59.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so the leap day falls last: March 1 gets doy 0 and February 29 gets
  // 365.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections remove leap days before dividing. On an era's last day, 146096 - 100 + 4 - 1 =
  // 145999 gives year 399; without the final term it would be 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}


LocalTime GetLocalTime() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  LocalTime t;
  t.seconds = ts.tv_sec;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  ::localtime_r(&ts.tv_sec, &t.tm);
  return t;
}

bool AddWallClockSeconds(std::tm& tm, std::int64_t seconds) {
  const std::int64_t days = DaysFromCivil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                                          static_cast<unsigned>(tm.tm_mday));
  // Bounded so the arithmetic below cannot overflow; the year check rejects such spans anyway.
  constexpr std::int64_t kLimit = 400000LL * 366 * 86400;
  if (seconds > kLimit || seconds < -kLimit) return false;
  const std::int64_t total =
      days * 86400 + tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec + seconds;
  const std::int64_t newDays = FloorDiv(total, 86400);
  const std::int64_t secOfDay = total - newDays * 86400;
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(newDays, y, m, d);
  // Returns before any field is written, so a rejected span leaves tm unchanged.
  if (y < 100 || y > 9999) return false;
  tm.tm_year = static_cast<int>(y - 1900);
  tm.tm_mon = static_cast<int>(m) - 1;
  tm.tm_mday = static_cast<int>(d);
  tm.tm_hour = static_cast<int>(secOfDay / 3600);
  tm.tm_min = static_cast<int>(secOfDay / 60 % 60);
  tm.tm_sec = static_cast<int>(secOfDay % 60);
  // Adding 11 keeps the operand positive for days before 1970: day -1 gives 10 % 7 = 3, Wednesday.
  tm.tm_wday = static_cast<int>(((newDays % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  tm.tm_yday = static_cast<int>(newDays - DaysFromCivil(y, 1, 1));
  tm.tm_isdst = -1;
  return true;
}

std::uint32_t timeGetTime() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms.count()));
}

std::int64_t Time64() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace plat
