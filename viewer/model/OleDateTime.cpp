/*
 * Converts between calendar fields and an OLE date, a double whose whole part counts days and
 * whose fraction is the time of day. SetDateTime checks and encodes, GetFields decodes, and the
 * getters and Format all read through GetFields, so they agree on rounding and validity. Years 100
 * to 9999 are accepted in both directions.
 */
#include "viewer/model/OleDateTime.h"

#include <cmath>
#include <cstdint>

#include "platform/text/NumberText.h"
#include "platform/time/Time.h"

namespace {

void OleCivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  plat::CivilFromDays(z, year, month, day);
  y = static_cast<int>(year), m = static_cast<int>(month), d = static_cast<int>(day);
}

// Day 0 of OLE dates, 1899-12-30, counted from 1970-01-01.
constexpr std::int64_t kOleEpoch = -25569;

// The month must be 1 to 12, as it indexes the table; SetDateTime tests the month before calling
// this. February has 29 days in 2000 but 28 in 1900.
int OleDaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

COleDateTime COleDateTime::GetCurrentTime() {
  const plat::LocalTime now = plat::GetLocalTime();
  COleDateTime dt;
  const std::tm& tm = now.tm;
  // std::tm counts years from 1900 and months from 0, hence the offsets.
  dt.SetDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59));
  if (dt.GetStatus() == valid &&
      (dt.GetYear() != tm.tm_year + 1900 || dt.GetMonth() != tm.tm_mon + 1 || dt.GetDay() != tm.tm_mday ||
       dt.GetHour() != tm.tm_hour || dt.GetMinute() != tm.tm_min || dt.GetSecond() != tm.tm_sec))
    dt.SetStatus(invalid);
  return dt;
}

// Returns 0 on success and 1 on a field out of range; in that case only the status changes and the
// old m_dt stays.
int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 || day > OleDaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    m_status = invalid;
    return 1;
  }
  // For 1900-01-01 06:00 this gives -25567 + 25569 = 2 days and a time of 0.25, stored as 2.25.
  // For 1899-12-29 06:00 it gives day -1, stored as -1.25.
  const std::int64_t days = plat::DaysFromCivil(year, unsigned(month), unsigned(day)) - kOleEpoch;
  const double time = (hour * 3600 + minute * 60 + second) / 86400.0;
  // Before day 0 the time of day is still added as a positive fraction, away from zero.
  m_dt = days >= 0 ? double(days) + time : double(days) - time;
  m_status = valid;
  return 0;
}

bool COleDateTime::GetFields(Fields& f) const {
  if (m_status != valid || !std::isfinite(m_dt)) return false;
  // Whole days toward zero, the fraction as the time of day.
  const double whole = std::trunc(m_dt);
  // Rounds to the nearest second, since most times of day have no exact binary fraction and
  // truncating could lose a second.
  std::int64_t seconds = std::llround(std::fabs(m_dt - whole) * 86400.0);
  std::int64_t days = static_cast<std::int64_t>(whole);
  // Rounding can reach a full day: 2.999999 gives 86400 seconds, which becomes day 3 at 00:00:00.
  if (seconds >= 86400) {
    seconds -= 86400;
    days += m_dt >= 0 ? 1 : -1;
  }
  OleCivilFromDays(days + kOleEpoch, f.year, f.month, f.day);
  f.hour = static_cast<int>(seconds / 3600);
  f.minute = static_cast<int>(seconds / 60 % 60);
  f.second = static_cast<int>(seconds % 60);
  // The fields are already filled when the range test fails, so callers use them only on true.
  return f.year >= 100 && f.year <= 9999;
}

// Like the other getters, returns -1 when there is no valid date.
int COleDateTime::GetYear() const {
  Fields f;
  return GetFields(f) ? f.year : -1;
}
int COleDateTime::GetMonth() const {
  Fields f;
  return GetFields(f) ? f.month : -1;
}
int COleDateTime::GetDay() const {
  Fields f;
  return GetFields(f) ? f.day : -1;
}
int COleDateTime::GetHour() const {
  Fields f;
  return GetFields(f) ? f.hour : -1;
}
int COleDateTime::GetMinute() const {
  Fields f;
  return GetFields(f) ? f.minute : -1;
}
int COleDateTime::GetSecond() const {
  Fields f;
  return GetFields(f) ? f.second : -1;
}

std::wstring COleDateTime::Format(const wchar_t* format) const {
  if (m_status == null) return std::wstring();
  Fields f;
  if (!GetFields(f)) return L"Invalid DateTime";
  std::wstring out;
  for (const wchar_t* p = format; p && *p; ++p) {
    // A percent sign at the very end has no specifier and is copied as it is.
    if (*p != L'%' || !p[1]) {
      out += *p;
      continue;
    }
    ++p;
    switch (*p) {
      case L'Y': out += plat::FormatText(L"%04d", f.year); break;
      case L'm': out += plat::FormatText(L"%02d", f.month); break;
      case L'd': out += plat::FormatText(L"%02d", f.day); break;
      case L'H': out += plat::FormatText(L"%02d", f.hour); break;
      case L'M': out += plat::FormatText(L"%02d", f.minute); break;
      case L'S': out += plat::FormatText(L"%02d", f.second); break;
      case L'%': out += L'%'; break;
      // Unknown specifiers stay in the text, so "%y" comes out as "%y".
      default: out += L'%'; out += *p; break;
    }
  }
  return out;
}
