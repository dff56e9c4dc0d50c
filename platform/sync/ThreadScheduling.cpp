/*
 * Wraps the kernel's scheduling calls and builds the two scoped classes on them. Each scoped
 * constructor reads the present setting first and notes a change only when it went through, so
 * after a refusal the destructor has nothing to undo. The destructors act on whichever thread runs
 * them, so a scoped object must end on the thread that made it.
 */
#include "platform/sync/ThreadScheduling.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

// Gives the caller's errno back when it ends.
class CKeptErrno {
 public:
  CKeptErrno() : m_iErrno(errno) {}
  ~CKeptErrno() { errno = m_iErrno; }
  CKeptErrno(const CKeptErrno&) = delete;
  CKeptErrno& operator=(const CKeptErrno&) = delete;

 private:
  int m_iErrno;
};

}  // namespace

bool GetSchedAttr(SchedAttr& attr) {
  const CKeptErrno kept;
  return ::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) == 0;
}

bool SetSchedAttr(const SchedAttr& attr) {
  const CKeptErrno kept;
  return ::syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

bool GetThreadNice(int& nice) {
  const CKeptErrno kept;
  // getpriority may answer -1 as a value: only errno tells a failure.
  errno = 0;
  // On Linux PRIO_PROCESS with a thread id reaches that one thread.
  const int value = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
  if (errno != 0) return false;
  nice = value;
  return true;
}

bool SetThreadNice(int nice) {
  const CKeptErrno kept;
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice) == 0;
}

ScopedThreadNice::ScopedThreadNice(int nice) {
  int current = 0;
  if (GetThreadNice(current) && current != nice && SetThreadNice(nice)) m_iSaved = current;
}

ScopedThreadNice::~ScopedThreadNice() {
  if (m_iSaved) SetThreadNice(*m_iSaved);
}

ScopedTimeSlice::ScopedTimeSlice(unsigned long long sliceNs) {
  if (!GetSchedAttr(m_saved) || m_saved.policy != kSchedOther || m_saved.runtimeNs == sliceNs) return;
  // Starting from the attributes just read keeps the nice value and flags, which sched_setattr
  // would otherwise overwrite.
  SchedAttr shorter = m_saved;
  shorter.runtimeNs = sliceNs;
  m_bSet = SetSchedAttr(shorter);
}

ScopedTimeSlice::~ScopedTimeSlice() {
  if (m_bSet) SetSchedAttr(m_saved);
}

}  // namespace plat
