// Named manual-reset event that other processes open by its name and wait on.
//
// The event is a small file mapped into every process that opens it, beside the named mutexes' lock
// files: "<name>.event" in this user's runtime folder, or in the shared folder for a "Global\" name
// (NamedMutex::RuntimeFolder, NamedMutex::GlobalFolder); bytes of the name other than letters,
// digits, '-', '_' and '.' become '_'. Its 128 bytes, for programs that map it themselves:
//   offset  0  uint32  0x56455648 once the object is ready
//   offset  4  uint32  state: 1 set, 0 reset
//   offset  8  uint32  count of the changes from reset to set (a waiter that saw it change was released)
//   offset 12  uint32  handles open on it
//   offset 16  pthread_mutex_t, process-shared and robust, guarding the words above
//   offset 64  pthread_cond_t, process-shared, on CLOCK_MONOTONIC, broadcast when the event is set
// A handle holds a shared lock (F_OFD_SETLK) on byte 1 of the file while it is open, so a holder
// that died no longer counts: the first handle with no live holder besides it starts the event anew
// in its initial state (under the mutex, keeping mutex, condition and count for a program that still
// waits on them), and the last live handle to close removes the file. Opening and closing take
// byte 0 exclusively. The file is not opened through a link, nor used when it has other links or
// another user owns it (a "Global\" one excepted).
#pragma once
#include <string>

#include "platform/sync/NamedMutex.h"
#include "platform/wintypes.h"

namespace plat {

class NamedEvent {
 public:
  // Opens the event of that name; a new one, or one whose holders all ended, starts in the initial
  // state. An event that a live holder has open keeps its state.
  NamedEvent(const std::wstring& name, bool bInitialState);
  ~NamedEvent();
  NamedEvent(const NamedEvent&) = delete;
  NamedEvent& operator=(const NamedEvent&) = delete;

  // False when the object could not be made or opened; the other calls then do nothing.
  bool IsValid() const { return m_pShared != nullptr; }
  void Set();
  void Reset();
  bool IsSet() const;
  // Waits until the event is set, or was set meanwhile; false when the time ran out first.
  bool Wait(DWORD timeoutMs = INFINITE) const;

  // The path of the file of an event name; empty without a usable folder.
  static std::string ObjectName(const std::wstring& name);

  struct Shared;

 private:
  std::string m_file;            // the file's name in its folder
  NamedMutex::Folder m_folder;  // held open: the file is reached through it alone
  int m_fd = -1;
  Shared* m_pShared = nullptr;
};

}  // namespace plat
