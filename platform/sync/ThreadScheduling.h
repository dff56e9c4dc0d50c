// The calling thread's scheduling, best effort: its nice value and its attributes as the kernel's
// sched_getattr and sched_setattr take them. Every call acts on the calling thread alone; a
// refused request answers false and changes nothing. The scoped classes change the thread while
// they live and give it its own setting back after; where the change is refused they do nothing.
// The caller's errno is kept: a refusal here never shows in a caller's own error checks.
#pragma once
#include <optional>

namespace plat {

struct SchedAttr {
  unsigned size = sizeof(SchedAttr), policy = 0;
  unsigned long long flags = 0;
  int nice = 0;
  unsigned priority = 0;
  unsigned long long runtimeNs = 0, deadlineNs = 0, periodNs = 0;
  unsigned utilMin = 0, utilMax = 0;
};

// The normal time-sharing policy (SCHED_OTHER).
constexpr unsigned kSchedOther = 0;

bool GetSchedAttr(SchedAttr& attr);
bool SetSchedAttr(const SchedAttr& attr);

bool GetThreadNice(int& nice);
bool SetThreadNice(int nice);

// The thread at the nice value (-20 highest, 19 lowest) while the object lives.
class ScopedThreadNice {
 public:
  explicit ScopedThreadNice(int nice);
  ~ScopedThreadNice();
  ScopedThreadNice(const ScopedThreadNice&) = delete;
  ScopedThreadNice& operator=(const ScopedThreadNice&) = delete;

 private:
  std::optional<int> m_iSaved;
};

// Time slices of sliceNs for a thread of the normal policy while the object lives (the kernel
// takes the request as the thread's runtime), at its own nice value; a thread of another policy,
// or one that has that slice already, is left as it is.
class ScopedTimeSlice {
 public:
  explicit ScopedTimeSlice(unsigned long long sliceNs);
  ~ScopedTimeSlice();
  ScopedTimeSlice(const ScopedTimeSlice&) = delete;
  ScopedTimeSlice& operator=(const ScopedTimeSlice&) = delete;

 private:
  SchedAttr m_saved{};
  bool m_bSet = false;
};

}  // namespace plat
