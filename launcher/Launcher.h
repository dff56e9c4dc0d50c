// The launcher at the top of a packaged export: it picks the build of the target program that
// suits the machine ("bin/x64" on a 64-bit machine, else "bin/x86", and "bin/x86" whenever the
// 64-bit build is missing), starts it with the launcher's own folder as its one argument, in a
// new process group with the launcher's environment and working folder, and does not wait for
// it. Paths are native (UTF-8) byte strings with '/' as the separator.
#pragma once
#include <string>

namespace brannox {

// The folder of the running executable, as removing the file-name part leaves it: no trailing
// separator except at the root ("/"). Empty when the executable's path cannot be read.
std::string GetLauncherFolder();

// folder + "/bin/" + architecture; "/" gives "//bin/x64".
std::string MakeArchFolderPath(const std::string& folder, const std::string& architecture);
// MakeArchFolderPath + "/" + target file name.
std::string MakeTargetPath(const std::string& folder, const std::string& architecture,
                           const std::string& targetFileName);

// "x64" when the machine (uname) is a 64-bit x86 machine, else "x86".
std::string ChooseArchitecture();

// Starts the target with the argument vector (target, folder); true when the process was
// created. False when nothing exists at either path or the start fails (errno set).
bool StartTarget(const std::string& targetPath, const std::string& launcherFolder);

// The whole launcher: 0 started, -1 no target at the chosen nor the "x86" path, -2 the target
// exists but could not be started; each failure writes one line naming the file to stderr.
int RunLauncher(const std::string& targetFileName);

}  // namespace brannox
