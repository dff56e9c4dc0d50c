// Filters that may run in a separate executable, exchanging two work files in a work folder:
// base + ".0", the parameters as text lines (the derived filter's WriteParams / ReadParams), and
// base + ".1", the float image in the CArray2D binary form with its bounds, which the executable
// overwrites with its result. base is the work folder + "/" + the file stem ("_OPF_" unless the
// filter names another).
//
// RunExternal is the library's side: it writes both files, starts the executable with the work
// folder as its one argument (an argument vector, no shell), waits at most the time-out and reads
// the image back only when the executable ended by itself with exit code 0; otherwise (not
// started, another exit, time-out, after which the child is killed) it logs the failure, leaves
// the image as it was and answers false. RunFromWorkFiles is the executable's side.
// A bare executable name (no folder) is taken beside the library (ResolveBesideLibrary), never from
// the current folder.
//
// Work folders: root + "QVFilter_" + a new GUID text, joined without a separator, created new and
// owner-only (CreateNewWorkFolder); CleanWorkFolder deletes the files in it and removes it when
// exactly the two work files were there. Reading an image file checks its identifier and that
// the stored bounds hold exactly the elements the file has before anything is allocated; the
// errors are the array's and the binary stream's texts (thrown as std::string).
#pragma once
#include <string>
#include <vector>

#include "foundation/LogHousekeeping.h"
#include "platform/process/Process.h"
#include "rendering/volume/Array2D.h"

template <class TImage>
class CFilter {
 public:
  virtual ~CFilter() = default;
  virtual bool Apply(TImage& image) = 0;
};

template <class TImage>
class COutProcessFilter : public CFilter<TImage> {
 public:
  static constexpr int kDefaultTimeoutMs = 10 * 60 * 1000;

  explicit COutProcessFilter(std::wstring workFolder = std::wstring(), std::wstring fileStem = L"_OPF_");
  ~COutProcessFilter() override = default;

  virtual void LoadResult(const std::wstring& base, TImage& image);
  virtual void ReadParams(const std::wstring& path) = 0;
  virtual void LoadImageFile(const std::wstring& path, TImage& image);
  virtual void WriteParams(const std::wstring& path) = 0;
  virtual void SaveImageFile(const std::wstring& path, const TImage& image);
  virtual void SaveToFiles(const std::wstring& base, const TImage& image);
  virtual bool RunFromWorkFiles(TImage& image);
  virtual bool RunExternal(TImage& image, const std::wstring& executable);

  // The work folder, stored without a trailing separator; empty: the executable's folder.
  const std::wstring& WorkFolder() const { return m_strWorkFolder; }
  // The longest wait for the executable, in milliseconds (at least 1).
  void SetTimeout(int milliseconds) { m_iTimeoutMs = milliseconds > 0 ? milliseconds : 1; }

 protected:
  std::wstring m_strWorkFolder;
  std::wstring m_strFileStem;
  int m_iTimeoutMs = kDefaultTimeoutMs;
};

// Starts a program from an argument vector (no shell) and, when asked, waits for it with a
// time-out. hideWindow has no meaning here (no program of ours opens a window). A child still
// running when the object ends is neither waited for nor killed.
class CCreateProcess {
 public:
  explicit CCreateProcess(int timeoutMs = COutProcessFilter<CArray2D<float>>::kDefaultTimeoutMs)
      : m_iTimeoutMs(timeoutMs) {}
  virtual ~CCreateProcess() = default;
  CCreateProcess(const CCreateProcess&) = delete;
  CCreateProcess& operator=(const CCreateProcess&) = delete;

  // arguments[0] is the program's path; a working directory of "" keeps the caller's. True when
  // the program was started. With wait, the exit is awaited up to the time-out, after which the
  // child is killed and reaped.
  bool Run(const std::vector<std::wstring>& arguments, bool hideWindow, bool wait, const std::wstring& workDirectory);

  // True after a wait that saw the program end by itself with exit code 0.
  bool Succeeded() const { return m_bExited && m_iExitCode == 0; }
  bool TimedOut() const { return m_bTimedOut; }
  // The exit code, or -signal when a signal ended it; meaningful after a finished wait.
  int ExitCode() const { return m_iExitCode; }
  plat::ProcessId ProcessId() const { return m_pid; }

 private:
  int m_iTimeoutMs;
  plat::ProcessId m_pid = 0;
  bool m_bStarted = false;
  bool m_bExited = false;
  bool m_bTimedOut = false;
  int m_iExitCode = -1;
};

// Reads an image file into the array once its identifier and its size have been checked.
template <class T>
void LoadCheckedImageFile(const std::wstring& path, CArray2D<T>& image);

// Creates the folder named by a path ending in a separator, or the folder that holds the path
// otherwise, with every missing level; true when it exists afterwards.
bool CreateFolderForPath(const std::wstring& path);
bool IsExistingFolder(const std::wstring& path);
// The folder of the running program; empty when unknown.
std::wstring GetProgramFolder();
// A bare file name joined to the folder of this library's module; any other path as it is.
std::wstring ResolveBesideLibrary(const std::wstring& path);

// root + "QVFilter_" + a new GUID text.
std::wstring MakeWorkFolderName(const std::wstring& root);
// Creates the folder's missing parents and then the folder itself, owner-only (0700); false when
// it could not be made or already existed (an existing folder is never taken over).
bool CreateNewWorkFolder(const std::wstring& folder);
// Removes the lister's folder (or subPath when not empty), one trailing separator dropped;
// throws "Can't remove directory " + the path when that fails.
void RemoveFolder(const CListFilesW& lister, const std::wstring& subPath = std::wstring());
// Deletes every file matching "*.*" in the folder (each made owner-writable first); when exactly
// two were deleted the folder is removed and true returned. The count deleted goes to *deleted.
bool CleanWorkFolder(const std::wstring& folder, int* deleted = nullptr);

extern template class COutProcessFilter<CArray2D<float>>;
extern template void LoadCheckedImageFile<float>(const std::wstring&, CArray2D<float>&);
