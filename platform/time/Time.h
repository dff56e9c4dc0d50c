// Time layer: local time with milliseconds and the 32-bit millisecond counter.
#pragma once
#include <cstdint>
#include <ctime>

namespace plat {

// Local wall-clock time.
struct LocalTime {
  std::tm tm{};          // broken-down local time (tm_year from 1900, tm_mon from 0)
  int millisecond = 0;   // 0..999
  std::time_t seconds = 0;  // calendar time of the same instant
};

// The current local time with its milliseconds (clock_gettime + localtime_r).
LocalTime GetLocalTime();

// Wall-clock arithmetic on a broken-down time: adds seconds to the fields as a calendar without
// time zones (so "60 days earlier" keeps the hour). Returns false when the year leaves 100..9999.
bool AddWallClockSeconds(std::tm& tm, std::int64_t seconds);

// Milliseconds of the steady clock truncated to 32 bits (timeGetTime); wraps after ~49 days.
std::uint32_t timeGetTime();

// Calendar time in whole seconds (_time64).
std::int64_t Time64();

// Days since 1970-01-01 of a proleptic Gregorian date (month and day from 1), and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d);
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d);

}  // namespace plat
