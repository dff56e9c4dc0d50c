/*
 * Locates the running executable, derives the target's path from its folder and the machine type,
 * and starts that target. RunLauncher calls the other functions in that order and turns each
 * failure into a return code and a message. StartTarget passes the cause of a failed start back
 * through errno.
 */
#include "launcher/Launcher.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/FileSystem.h"
#include "platform/process/Process.h"
#include "platform/system/SystemInfo.h"

namespace brannox {

std::string GetLauncherFolder() {
  const std::string path = plat::GetNativeModuleFileName();
  const std::size_t slash = path.find_last_of('/');
  // "/media/cd/Brannox" gives "/media/cd"; "/Brannox" has its only slash at 0 and gives "/", where
  // substr would give an empty string.
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string MakeArchFolderPath(const std::string& folder, const std::string& architecture) {
  return folder + "/bin/" + architecture;
}

std::string MakeTargetPath(const std::string& folder, const std::string& architecture,
                           const std::string& targetFileName) {
  return MakeArchFolderPath(folder, architecture) + "/" + targetFileName;
}

std::string ChooseArchitecture() {
  plat::SystemName name;
  if (!plat::GetSystemName(name)) return "x86";
  // Every other machine name selects x86, as does a failed query above.
  return name.machine == "x86_64" ? "x64" : "x86";
}

bool StartTarget(const std::string& targetPath, const std::string& launcherFolder) {
  if (!plat::NativePathExists(targetPath) || !plat::NativePathExists(launcherFolder)) return false;
  plat::ProcessOptions options;
  options.ownProcessGroup = true;  // group id: the new process's id
  plat::ProcessId pid = 0;
  const int error = plat::StartProcess({targetPath, launcherFolder}, options, pid);
  if (error != 0) {
    // StartProcess returns its error code; RunLauncher reads errno for its message.
    errno = error;
    return false;
  }
  return true;
}

int RunLauncher(const std::string& targetFileName) {
  const std::string folder = GetLauncherFolder();
  std::string path = MakeTargetPath(folder, ChooseArchitecture(), targetFileName);
  // From here on path names the x86 build, so a failure message names that one.
  if (!plat::NativePathExists(path)) path = MakeTargetPath(folder, "x86", targetFileName);
  if (!plat::NativePathExists(path)) {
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
