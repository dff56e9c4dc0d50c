// COleDateTime: a date and time as a day count (double) from 1899-12-30 00:00, with a status.
// The fractional part is the time of day whatever the sign of the day count (as OLE dates do:
// -1.25 is 1899-12-29 06:00). Valid dates lie in the years 100 to 9999; SetDateTime with fields out
// of range (month 1-12, day within the month, hour 0-23, minute and second 0-59) makes the value
// invalid and keeps its day count. Fields are read back rounded to the nearest second. Format
// gives "Invalid DateTime" for an invalid value and an empty text for a null one.
#pragma once
#include <string>

class COleDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTime() = default;
  explicit COleDateTime(double dt) : m_dt(dt) {}
  COleDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
  }

  // The local time now, in whole seconds; invalid when the clock's fields do not convert back.
  static COleDateTime GetCurrentTime();

  // 0 on success; 1 and status invalid otherwise.
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  void SetStatus(DateTimeStatus status) { m_status = status; }
  DateTimeStatus GetStatus() const { return m_status; }

  // The fields; -1 unless valid.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;

  // strftime-style: %Y %m %d %H %M %S and %%; other characters are copied.
  std::wstring Format(const wchar_t* format) const;

  double m_dt = 0;
  DateTimeStatus m_status = valid;

 private:
  struct Fields {
    int year, month, day, hour, minute, second;
  };
  bool GetFields(Fields& fields) const;
};
