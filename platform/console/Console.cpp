/*
 * Keeps the name of the one console the process has open, under a mutex that its functions share.
 * Attaching or allocating opens the device once to test that it can be opened, closes it and
 * stores the path. Freeing forgets the path and leaves the text file in place.
 */
#include "platform/console/Console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/sync/NamedMutex.h"

namespace plat {

namespace {
std::mutex g_lock;
std::string g_device;  // empty: no console
}  // namespace

bool AttachParentConsole() {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_device.empty()) {
    errno = EPERM;  // already attached, as on Windows
    return false;
  }
  // Fails when the process has no controlling terminal; the reason from open stays in errno for
  // the caller.
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  g_device = "/dev/tty";
  return true;
}

bool AllocConsole() {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_device.empty()) {
    errno = EPERM;
    return false;
  }
  const std::string folder = NamedMutex::RuntimeFolder();
  if (folder.empty()) {
    errno = EACCES;
    return false;
  }
  const std::string path = folder + "/console-" + std::to_string(::getpid()) + ".txt";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  g_device = path;
  return true;
}

bool FreeConsole() {
  std::lock_guard<std::mutex> g(g_lock);
  if (g_device.empty()) {
    errno = EINVAL;
    return false;
  }
  g_device.clear();
  return true;
}

std::string ConsoleDevice() {
  std::lock_guard<std::mutex> g(g_lock);
  return g_device;
}

}  // namespace plat
