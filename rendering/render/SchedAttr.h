// A thread's scheduling attributes as the kernel's sched_getattr and sched_setattr take them.
#pragma once
#include <sys/syscall.h>
#include <unistd.h>

struct SchedAttr {
  unsigned size = sizeof(SchedAttr), policy = 0;
  unsigned long long flags = 0;
  int nice = 0;
  unsigned priority = 0;
  unsigned long long runtimeNs = 0, deadlineNs = 0, periodNs = 0;
  unsigned utilMin = 0, utilMax = 0;
};

// The calling thread's attributes; false where the kernel refuses.
inline bool GetSchedAttr(SchedAttr& attr) { return ::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0; }
inline bool SetSchedAttr(const SchedAttr& attr) { return ::syscall(SYS_sched_setattr, 0, &attr, 0) == 0; }
