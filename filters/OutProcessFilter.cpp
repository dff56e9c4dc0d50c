/*
 * Passes a filter job through files to another program and back. On the calling side RunExternal
 * saves parameters and image, has CCreateProcess start the program and wait, and loads the image
 * again after a clean exit. On the program's side RunFromWorkFiles reads the same pair, applies
 * the filter and overwrites the image file. Both sides must agree on folder and file stem, since
 * nothing but the folder is passed on the command line. The remaining functions find, create and
 * clear the folders used for this.
 */
#include "filters/OutProcessFilter.h"

#include <cstdio>

#include "filters/QuillonApp.h"
#include "foundation/GuidString.h"
#include "foundation/SmartLog.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Process.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace {

constexpr std::size_t kImageHeaderBytes = 4 + 8 + 4 * 4;  // name length, "CArray2D", four bounds

// Refuses an image file whose identifier is not the array's or whose bounds do not hold exactly
// the elements stored after the header, before the array allocates anything.
template <class T>
void CheckImageFile(const std::wstring& path) {
  // This stream is local and closed on return, so LoadBinary afterwards opens the file afresh and
  // reads it from the start.
  CifstreamBinary_<0> in(path);
  std::string id;
  in.ReadString(id);
  if (id != "CArray2D")
    throw std::string("CArray2D::LoadBinary : illegal ID ") + id + " in Binary file " + in.GetFileName();
  std::int32_t b[4] = {0, 0, 0, 0};
  in.ReadInt32(b[0]).ReadInt32(b[1]).ReadInt32(b[2]).ReadInt32(b[3]);
  // Widened before subtracting, because bounds read from a file may lie further apart than an int
  // can express.
  const long long xlen = static_cast<long long>(b[1]) - b[0] + 1;
  const long long ylen = static_cast<long long>(b[3]) - b[2] + 1;
  const long long bytes = in.BytesLeft();
  // The order matters: both lengths are held to the byte count before they are multiplied, which
  // keeps absurd bounds from overflowing the product. Float bounds 0..3, 0..1 need 4 * 2 = 8
  // elements and so exactly 32 bytes; 33 fail the remainder test and 36 the last comparison.
  const bool fits = xlen >= 1 && ylen >= 1 && bytes % static_cast<long long>(sizeof(T)) == 0 &&
                    xlen <= bytes && ylen <= bytes && xlen * ylen == bytes / static_cast<long long>(sizeof(T));
  if (!fits)
    throw std::string("CArray2D::LoadBinary : bounds ") +
        plat::FormatText("%d..%d, %d..%d", b[0], b[1], b[2], b[3]) + " do not match the size of Binary file " +
        in.GetFileName();
}

void LogLine(const std::wstring& text) {
  // Stays -1 when opening the channel throws, so a broken log setting cannot turn a failed run
  // into an exception here.
  int channel = -1;
  try {
    channel = OpenQuillonLogChannel();
  } catch (...) {
    // A log setting that cannot be read leaves the line to the error log.
  }
  CSmartLog_ log(channel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  // The text goes in as an argument, not as the format, so a percent sign in a path is not taken
  // for a conversion.
  log.LogFormatLineErrorW(L"%ls", text.c_str());
}

}  // namespace

// ---- COutProcessFilter -----------------------------------------------------------------------

template <class TImage>
COutProcessFilter<TImage>::COutProcessFilter(std::wstring workFolder, std::wstring fileStem)
    : m_strWorkFolder(workFolder.empty() ? workFolder : PathWithoutBackslash(workFolder)),
      m_strFileStem(std::move(fileStem)) {}

// Virtual, like the other load and save steps, so a derived filter can change one file's handling
// and keep the sequence of RunExternal.
template <class TImage>
void COutProcessFilter<TImage>::LoadResult(const std::wstring& base, TImage& image) {
  LoadImageFile(base + L".1", image);
}

template <class T>
void LoadCheckedImageFile(const std::wstring& path, CArray2D<T>& image) {
  CheckImageFile<T>(path);
  image.LoadBinary(path);
}

template void LoadCheckedImageFile<float>(const std::wstring&, CArray2D<float>&);

template <class TImage>
void COutProcessFilter<TImage>::LoadImageFile(const std::wstring& path, TImage& image) {
  LoadCheckedImageFile(path, image);
}

template <class TImage>
void COutProcessFilter<TImage>::SaveImageFile(const std::wstring& path, const TImage& image) {
  image.SaveBinary(path);
}

template <class TImage>
void COutProcessFilter<TImage>::SaveToFiles(const std::wstring& base, const TImage& image) {
  WriteParams(base + L".0");
  SaveImageFile(base + L".1", image);
}

template <class TImage>
bool COutProcessFilter<TImage>::RunFromWorkFiles(TImage& image) {
  const std::wstring folder = m_strWorkFolder.empty() ? GetProgramFolder() : m_strWorkFolder;
  const std::wstring base = plat::JoinPath(folder, m_strFileStem);
  const std::wstring params = base + L".0", imageFile = base + L".1";
  // Both files must exist before anything is read. If either is absent, both paths are printed, so
  // a path in the output is not proof that this very file is absent.
  if (plat::IsRegularFile(params) && plat::IsRegularFile(imageFile)) {
    // Parameters come before Apply, which works with whatever values the derived filter's
    // ReadParams has set.
    ReadParams(params);
    LoadImageFile(imageFile, image);
    this->Apply(image);
    SaveImageFile(imageFile, image);
    return true;
  }
  std::fputs(("File not found: " + plat::ToUtf8(params) + "\n").c_str(), stdout);
  std::fputs(("File not found: " + plat::ToUtf8(imageFile) + "\n").c_str(), stdout);
  std::fflush(stdout);
  return false;
}

template <class TImage>
bool COutProcessFilter<TImage>::RunExternal(TImage& image, const std::wstring& executable) {
  if (executable.empty() || !plat::IsRegularFile(executable)) return false;
  // Without a work folder the files go beside the executable, which matches the default of
  // RunFromWorkFiles when the program looks in its own folder.
  const std::wstring folder =
      m_strWorkFolder.empty() ? PathWithoutBackslash(FolderOfPath(executable)) : m_strWorkFolder;
  const std::wstring base = plat::JoinPath(folder, m_strFileStem);
  SaveToFiles(base, image);
  CCreateProcess process(m_iTimeoutMs);
  // The empty last argument keeps the caller's current directory; the program learns the folder
  // from its argument.
  const bool started = process.Run({executable, folder}, true, true, std::wstring());
  // The result has the same file name as the input just saved, so without this test a failed run
  // would read the unfiltered image back as if it were the result.
  if (!started || !process.Succeeded()) {
    LogLine(plat::FormatText(L"Hq3v| %ls \"%ls\" on %ls: exit code %d.", !started ? L"Not started:"
                                                                : process.TimedOut() ? L"Timed out:" : L"Failed:",
                             executable.c_str(), folder.c_str(), process.ExitCode()));
    return false;
  }
  LoadResult(base, image);
  return true;
}

template class COutProcessFilter<CArray2D<float>>;

// ---- CCreateProcess --------------------------------------------------------------------------

bool CCreateProcess::Run(const std::vector<std::wstring>& arguments, bool /*hideWindow*/, bool wait,
                         const std::wstring& workDirectory) {
  // Clears the previous run, so the object can be used again and a failed start leaves Succeeded()
  // false and the exit code at -1.
  m_pid = 0;
  m_bStarted = m_bExited = m_bTimedOut = false;
  m_iExitCode = -1;
  if (arguments.empty() || arguments[0].empty()) return false;

  std::vector<std::string> narrow;
  narrow.reserve(arguments.size());
  for (const std::wstring& a : arguments) narrow.push_back(plat::ToNativePath(a));  // paths, one per argument
  plat::ProcessOptions options;
  options.workFolder = workDirectory.empty() ? std::string() : plat::ToNativePath(workDirectory);
  plat::ProcessId pid = 0;
  if (plat::StartProcess(narrow, options, pid) != 0) return false;
  m_pid = pid;
  m_bStarted = true;
  // Without a wait m_bExited stays false, so Succeeded() answers false even though the program was
  // started.
  if (!wait) return true;

  const plat::ProcessEnd end = plat::WaitForProcess(pid, m_iTimeoutMs);
  m_bTimedOut = end.state == plat::ProcessEnd::kTimedOut;
  m_bExited = end.state == plat::ProcessEnd::kExited;
  m_iExitCode = end.exitCode;
  return true;
}

// ---- folders ---------------------------------------------------------------------------------

bool CreateFolderForPath(const std::wstring& path) {
  if (path.empty()) return false;
  const std::wstring target = plat::IsPathSeparator(path.back()) ? path : plat::FolderOf(path);
  if (target.empty()) return false;
  return plat::IsDirectory(target) || plat::CreateDirectories(target);
}

bool IsExistingFolder(const std::wstring& path) { return plat::IsDirectory(path); }

std::wstring GetProgramFolder() {
  const std::wstring module = plat::GetModuleFileName();
  return module.empty() ? module : plat::FolderOf(module);
}

std::wstring ResolveBesideLibrary(const std::wstring& path) {
  if (path.empty() || path.find_first_of(L"/\\") != std::wstring::npos) return path;
  // The address of this very function identifies the module that contains it, which may be a
  // library and not the running program that GetProgramFolder reports. If the module is unknown
  // the result is empty, not the bare name, and RunExternal refuses an empty path.
  const std::wstring module = plat::GetModuleFileNameOf(reinterpret_cast<const void*>(&ResolveBesideLibrary));
  return module.empty() ? std::wstring() : plat::JoinPath(plat::FolderOf(module), path);
}

// The root needs its own trailing separator: "/tmp/" gives a folder inside /tmp, while "/tmp"
// gives a sibling whose name begins with "tmpQVFilter_".
std::wstring MakeWorkFolderName(const std::wstring& root) {
  return root + L"QVFilter_" + plat::FromUtf8(MakeGuidString());
}

bool CreateNewWorkFolder(const std::wstring& folder) {
  // The separator has to go first: with it CreateFolderForPath would create the folder itself
  // rather than its parents, and the exclusive creation below would then fail because the folder
  // exists.
  const std::wstring path = PathWithoutBackslash(folder);
  if (path.empty() || !CreateFolderForPath(path)) return false;
  return plat::CreateNewDirectory(path, 0700);
}

void RemoveFolder(const CListFilesW& lister, const std::wstring& subPath) {
  const std::wstring target = PathWithoutBackslash(subPath.empty() ? lister.m_strFolder : subPath);
  if (target.empty()) return;
  if (!plat::RemoveDirectory(target)) throw std::string("Can't remove directory ") + plat::ToUtf8(target);
}

bool CleanWorkFolder(const std::wstring& folder, int* deleted) {
  const CListFilesW lister(folder);
  int count = 0;
  for (const plat::FindEntry& entry : plat::ListDirectory(folder, L"*.*")) {
    // Subfolders are neither deleted nor counted. One left beside two deleted files still leads to
    // RemoveFolder, which throws if the directory cannot be removed.
    if (entry.isDirectory) continue;
    const std::wstring path = plat::JoinPath(folder, entry.name);
    plat::SetPermissions(path, 0600);
    if (plat::DeleteFile(path)) ++count;
  }
  // Stored before the removal, so the caller has the count even if RemoveFolder throws.
  if (deleted) *deleted = count;
  // The files are already gone at this point: with three of them all three are deleted, yet the
  // folder stays and the answer is false.
  if (count != 2) return false;
  RemoveFolder(lister);
  return true;
}
