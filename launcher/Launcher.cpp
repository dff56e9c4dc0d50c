#include "launcher/Launcher.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace brannox {

std::string GetLauncherFolder() {
  // A buffer of 200 bytes, doubled while the path fills it.
  std::vector<char> buffer(200);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < buffer.size() - 1) {
      std::string path(buffer.data(), static_cast<std::size_t>(n));
      const std::size_t slash = path.find_last_of('/');
      if (slash == std::string::npos) return std::string();
      return slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string MakeArchFolderPath(const std::string& folder, const std::string& architecture) {
  return folder + "/bin/" + architecture;
}

std::string MakeTargetPath(const std::string& folder, const std::string& architecture,
                           const std::string& targetFileName) {
  return MakeArchFolderPath(folder, architecture) + "/" + targetFileName;
}

std::string ChooseArchitecture() {
  struct utsname name {};
  if (::uname(&name) != 0) return "x86";
  return std::strcmp(name.machine, "x86_64") == 0 ? "x64" : "x86";
}

bool StartTarget(const std::string& targetPath, const std::string& launcherFolder) {
  if (::access(targetPath.c_str(), F_OK) != 0 || ::access(launcherFolder.c_str(), F_OK) != 0) return false;
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  // A process group of its own (group id 0: the new process's id).
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  // posix_spawn takes the arguments as writable strings; these copies belong to this call alone.
  std::string target = targetPath, folder = launcherFolder;
  char* argv[] = {target.data(), folder.data(), nullptr};
  pid_t pid = 0;
  const int error = posix_spawn(&pid, target.c_str(), nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    errno = error;
    return false;
  }
  return true;
}

int RunLauncher(const std::string& targetFileName) {
  const std::string folder = GetLauncherFolder();
  std::string path = MakeTargetPath(folder, ChooseArchitecture(), targetFileName);
  if (::access(path.c_str(), F_OK) != 0) path = MakeTargetPath(folder, "x86", targetFileName);
  if (::access(path.c_str(), F_OK) != 0) {
    std::fprintf(stderr, "Brannox: no program at %s\n", path.c_str());
    return -1;
  }
  if (!StartTarget(path, folder)) {
    std::fprintf(stderr, "Brannox: cannot start %s: %s\n", path.c_str(), std::strerror(errno));
    return -2;
  }
  return 0;
}

}  // namespace brannox
