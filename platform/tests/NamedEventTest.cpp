#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sync/NamedEvent.h"
#include "platform/sync/NamedMutex.h"
#include "platform/testsupport/TestSupport.h"

using namespace plat;
using namespace std::chrono_literals;

namespace {

std::wstring UniqueName(const wchar_t* stem) { return std::wstring(stem) + L"-" + std::to_wstring(::getpid()); }

// The child's exit status, 99 when it did not end normally.
int WaitChild(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

void PutEventBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The words of the event's file: ready mark, state, set count, handles; zeros when it is gone.
struct Words {
  std::uint32_t ready = 0, state = 0, setCount = 0, handles = 0;
};
Words ReadWords(const std::wstring& name) {
  Words w;
  const std::string bytes = std::filesystem::exists(NamedEvent::ObjectName(name))
                                ? orvtest::ReadFile(NamedEvent::ObjectName(name)).substr(0, 16)
                                : std::string();
  if (bytes.size() == 16) std::memcpy(&w, bytes.data(), 16);
  return w;
}

// A child process that opens the event, sets it and then waits to be killed or ended (a byte on
// its pipe).
struct Holder {
  pid_t pid = -1;
  int end = -1;
  explicit Holder(const std::wstring& name, bool bSet = true) {
    int ready[2], stop[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      {
        NamedEvent event(name, false);
        if (bSet) event.Set();
        const char byte = event.IsValid() ? 1 : 0;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        char got = 0;
        (void)!::read(stop[0], &got, 1);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1 || byte != 1) pid = -1;
    ::close(ready[0]);
    end = stop[1];
  }
  void Kill() {
    ::kill(pid, SIGKILL);
    WaitChild(pid);
  }
  void End() {
    const char byte = 1;
    (void)!::write(end, &byte, 1);
    WaitChild(pid);
  }
  ~Holder() { ::close(end); }
};

// The event's file mapped as another program maps it (the layout in NamedEvent.h), its descriptor
// closed, holding no lock.
struct MappedEvent {
  unsigned char* base = nullptr;
  explicit MappedEvent(const std::wstring& name) {
    const int fd = ::open(NamedEvent::ObjectName(name).c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return;
    void* p = ::mmap(nullptr, 128, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p != MAP_FAILED) base = static_cast<unsigned char*>(p);
  }
  ~MappedEvent() {
    if (base) ::munmap(base, 128);
  }
  volatile std::uint32_t& Word(int at) { return *reinterpret_cast<std::uint32_t*>(base + at); }
  pthread_mutex_t* Mutex() { return reinterpret_cast<pthread_mutex_t*>(base + 16); }
  pthread_cond_t* Cond() { return reinterpret_cast<pthread_cond_t*>(base + 64); }
  void Lock() {
    if (pthread_mutex_lock(Mutex()) == EOWNERDEAD) pthread_mutex_consistent(Mutex());
  }
};

}  // namespace

// A host maps the event and waits on it; the viewer that had it open is killed and a new one opens
// it: the new one starts the state anew without remaking what the host waits on, and its set wakes
// the host.
TEST(NamedEvent, AHostWaitingOnItIsWokenByTheNextViewerAfterOneWasKilled) {
  const std::wstring name = UniqueName(L"test-event-host");
  Holder killed(name, false);
  ASSERT_GT(killed.pid, 0);
  int waiting[2];
  ASSERT_EQ(::pipe(waiting), 0);
  const pid_t host = ::fork();
  ASSERT_GE(host, 0);
  if (host == 0) {
    MappedEvent event(name);
    if (!event.base) ::_exit(2);
    event.Lock();
    const std::uint32_t seen = event.Word(8);
    const char byte = 1;
    if (::write(waiting[1], &byte, 1) != 1) ::_exit(3);
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += 15;
    int rc = 0;
    while (event.Word(4) == 0 && event.Word(8) == seen && rc != ETIMEDOUT)
      rc = pthread_cond_timedwait(event.Cond(), event.Mutex(), &until);
    pthread_mutex_unlock(event.Mutex());
    ::_exit(rc == ETIMEDOUT ? 1 : 0);
  }
  ::close(waiting[1]);
  char byte = 0;
  ASSERT_EQ(::read(waiting[0], &byte, 1), 1);
  ::close(waiting[0]);
  {
    MappedEvent mapped(name);  // the mutex is free once the host waits on the condition
    ASSERT_NE(mapped.base, nullptr);
    mapped.Lock();
    pthread_mutex_unlock(mapped.Mutex());
  }
  killed.Kill();
  NamedEvent viewer(name, false);
  ASSERT_TRUE(viewer.IsValid());
  EXPECT_FALSE(viewer.IsSet());
  EXPECT_EQ(ReadWords(name).handles, 1u);
  viewer.Set();
  EXPECT_EQ(WaitChild(host), 0);  // 1: never woken
}

// A holder that died no longer counts: with no live holder the next one starts the event anew
// (not set), and the last live holder removes the file.
TEST(NamedEvent, OnlyLiveHoldersKeepTheStateAndTheFile) {
  const std::wstring name = UniqueName(L"test-event-holders");
  {
    Holder killed(name);
    ASSERT_GT(killed.pid, 0);
    EXPECT_EQ(ReadWords(name).state, 1u);
    killed.Kill();  // dies with the event set
  }
  EXPECT_EQ(ReadWords(name).state, 1u);  // the file as the dead holder left it
  {
    NamedEvent next(name, false);
    ASSERT_TRUE(next.IsValid());
    EXPECT_FALSE(next.IsSet());
    const Words w = ReadWords(name);
    EXPECT_EQ(w.state, 0u);
    EXPECT_EQ(w.handles, 1u);
    EXPECT_EQ(w.setCount, 1u);  // the count goes on for a program still waiting
    next.Set();
    // A live holder that set it: a new handle keeps its state and counts in.
    Holder live(name);
    ASSERT_GT(live.pid, 0);
    EXPECT_EQ(ReadWords(name).handles, 2u);
    NamedEvent third(name, false);
    EXPECT_TRUE(third.IsSet());
    EXPECT_EQ(ReadWords(name).handles, 3u);
    live.Kill();
  }
  // The last live holder closed: no file, though a killed holder never closed its handle.
  EXPECT_FALSE(std::filesystem::exists(NamedEvent::ObjectName(name)));
  {
    NamedEvent opened(name, false);
    Holder alive(name);
    ASSERT_GT(alive.pid, 0);
    EXPECT_TRUE(opened.IsSet());
    alive.End();  // closed by its end
    EXPECT_EQ(ReadWords(name).handles, 1u);
    EXPECT_TRUE(opened.IsSet());
  }
  EXPECT_FALSE(std::filesystem::exists(NamedEvent::ObjectName(name)));
}

// The event's file is not opened through a link, nor used when it is another user's.
TEST(NamedEvent, ALinkOrAnotherUsersFileIsRefused) {
  const std::wstring name = UniqueName(L"test-event-link");
  const std::filesystem::path file = NamedEvent::ObjectName(name);
  const std::filesystem::path target = orvtest::MakeTempDir("eventlink") / "target";
  PutEventBytes(target, std::string(128, 'x'));
  std::filesystem::create_symlink(target, file);
  testing::internal::CaptureStderr();
  {
    NamedEvent event(name, false);
    EXPECT_FALSE(event.IsValid());
    event.Set();
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(file.string() + " is not used: it is a link"), std::string::npos) << log;
  EXPECT_EQ(orvtest::ReadFile(target), std::string(128, 'x'));
  EXPECT_TRUE(std::filesystem::is_symlink(file));
  std::filesystem::remove(file);
  // Another user's file (only root can give one away).
  if (::geteuid() == 0) {
    PutEventBytes(file, std::string(128, '\0'));
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(NamedEvent(name, false).IsValid());
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(file.string() + " is not used: another user owns it"), std::string::npos) << log;
    std::filesystem::remove(file);
  }
}

TEST(NamedEvent, HandlesOfOneNameShareOneManualResetState) {
  const std::wstring name = UniqueName(L"test-event-share");
  {
    NamedEvent a(name, false);
    ASSERT_TRUE(a.IsValid());
    NamedEvent b(name, true);  // opened: the existing state stays
    EXPECT_FALSE(b.IsSet());
    a.Set();
    EXPECT_TRUE(b.IsSet());
    EXPECT_TRUE(b.Wait(0));
    EXPECT_TRUE(b.IsSet());  // a wait leaves it set
    b.Reset();
    EXPECT_FALSE(a.IsSet());
    EXPECT_FALSE(a.Wait(30));
  }
  // The last handle removed the name: the next one is new, in its own initial state.
  NamedEvent c(name, true);
  EXPECT_TRUE(c.IsSet());
  EXPECT_EQ(NamedEvent::ObjectName(L"Local\\a b"), NamedMutex::RuntimeFolder() + "/a_b.event");
  EXPECT_EQ(NamedEvent::ObjectName(L"Global\\x/y"), NamedMutex::GlobalFolder() + "/x_y.event");
}

TEST(NamedEvent, AnotherProcessOpensItByNameAndWaits) {
  const std::wstring name = UniqueName(L"test-event-process");
  NamedEvent event(name, false);
  ASSERT_TRUE(event.IsValid());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NamedEvent opened(name, false);
    if (!opened.IsValid()) ::_exit(2);
    if (opened.Wait(0)) ::_exit(3);  // not set yet
    ::_exit(opened.Wait(20000) && opened.IsSet() ? 0 : 4);
  }
  std::this_thread::sleep_for(200ms);
  event.Set();
  EXPECT_EQ(WaitChild(child), 0);
}

TEST(NamedEvent, AWaiterIsReleasedByASetThatIsResetAtOnce) {
  const std::wstring name = UniqueName(L"test-event-pulse");
  NamedEvent event(name, false);
  NamedEvent other(name, false);
  std::atomic<bool> bReleased{false};
  std::thread waiter([&] { bReleased = other.Wait(20000); });
  // Set and reset at once, until the waiter (once it waits) has seen one.
  for (int i = 0; i < 400 && !bReleased; ++i) {
    event.Set();
    event.Reset();
    std::this_thread::sleep_for(50ms);
  }
  waiter.join();
  EXPECT_TRUE(bReleased);
  EXPECT_FALSE(event.IsSet());
}
