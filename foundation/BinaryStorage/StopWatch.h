// Millisecond stop watch on the 32-bit millisecond timer; correct across one wrap of the timer.
#pragma once
#include "platform/time/Time.h"
#include "platform/wintypes.h"

class CStopWatch {
 public:
  using ClockFunction = DWORD (*)();
  CStopWatch() : CStopWatch(&plat::timeGetTime) {}
  // A watch on another 32-bit millisecond clock (tests start it near the wrap).
  explicit CStopWatch(ClockFunction clock) : m_pfnClock(clock), m_dwStart(clock()) {}
  virtual ~CStopWatch() = default;

  DWORD GetElapsedMilliseconds() const { return m_pfnClock() - m_dwStart; }

 private:
  ClockFunction m_pfnClock;
  DWORD m_dwStart;
};
