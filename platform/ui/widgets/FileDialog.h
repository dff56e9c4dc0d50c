// File dialogs go through one process-wide service, as message boxes do: Qt's file dialog in the
// programs, a recorder in tests that keeps each request and answers with a scripted path (or a
// cancel). CFileDialog is the shape the code uses: built with the open/save choice, the default
// extension, the proposed file name, the OFN_ flags and a filter "Text|*.ext|...||"; DoModal gives
// IDOK with the chosen path or IDCANCEL.
#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/widgets/Wnd.h"

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

namespace plat::ui {

struct FileDialogRequest {
  bool bOpen = true;
  bool bFolder = false;      // a folder choice: title and initial folder, no file fields
  std::wstring title;        // empty: the dialog's own title
  std::wstring initialFolder;
  std::wstring defaultExt;
  std::wstring fileName;  // proposed name
  DWORD flags = 0;
  std::wstring filter;
  CWnd* pParent = nullptr;
};

class IFileDialogService {
 public:
  virtual ~IFileDialogService() = default;
  // The chosen path, or none when the user cancelled.
  virtual std::optional<std::wstring> Show(const FileDialogRequest& request) = 0;
  // The filter the user chose in the last file choice (1 the first pair); 0 when unknown.
  virtual int GetLastFilterIndex() const { return 0; }
};

// The process's service; none at start (every dialog then answers Cancel).
void SetFileDialogService(IFileDialogService* service);
IFileDialogService* GetFileDialogService();

// Qt's file dialog; the filter's pairs become its name filters.
class QtFileDialogService : public IFileDialogService {
 public:
  std::optional<std::wstring> Show(const FileDialogRequest& request) override;
  int GetLastFilterIndex() const override { return m_nFilterIndex; }

 private:
  int m_nFilterIndex = 0;
};

// Test recorder: the process's service while it lives; answers in script order (Cancel when the
// script is empty) and keeps every request.
class FileDialogRecorder : public IFileDialogService {
 public:
  FileDialogRecorder();
  ~FileDialogRecorder() override;
  FileDialogRecorder(const FileDialogRecorder&) = delete;
  FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

  // The path, chosen under the filter of the index (1 the first pair; 0 unknown).
  void Answer(const std::wstring& path, int nFilterIndex = 0) {
    m_answers.push_back(path);
    m_filterIndexes.push_back(nFilterIndex);
  }
  void AnswerCancel() {
    m_answers.push_back(std::nullopt);
    m_filterIndexes.push_back(0);
  }
  std::optional<std::wstring> Show(const FileDialogRequest& request) override;
  int GetLastFilterIndex() const override { return m_nFilterIndex; }
  const std::vector<FileDialogRequest>& Requests() const { return m_requests; }

 private:
  std::deque<std::optional<std::wstring>> m_answers;
  std::deque<int> m_filterIndexes;
  int m_nFilterIndex = 0;
  std::vector<FileDialogRequest> m_requests;
  IFileDialogService* m_previous = nullptr;
};

// The folder browser: an existing folder chosen by the user, or none when cancelled. The initial
// folder, when not empty, is where the browser starts.
std::optional<std::wstring> BrowseForFolder(const std::wstring& title, const std::wstring& initialFolder,
                                            CWnd* pParent = nullptr);

// The pairs of a filter text ("Name|pattern|...||") in order.
std::vector<std::pair<std::wstring, std::wstring>> ParseFileFilter(const std::wstring& filter);

}  // namespace plat::ui

class CFileDialog {
 public:
  CFileDialog(BOOL bOpenFileDialog, const wchar_t* lpszDefExt = nullptr, const wchar_t* lpszFileName = nullptr,
              DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const wchar_t* lpszFilter = nullptr,
              CWnd* pParentWnd = nullptr);
  virtual ~CFileDialog() = default;

  virtual int DoModal();
  std::wstring GetPathName() const { return m_strPath; }
  std::wstring GetFileName() const;   // the name with its extension
  std::wstring GetFileTitle() const;  // the name without its extension
  std::wstring GetFileExt() const;    // the extension without its dot; empty when none
  std::wstring GetFolderPath() const;
  // The filter pair chosen (1 the first); 0 when the dialog does not tell.
  int GetFilterIndex() const { return m_nFilterIndex; }

 private:
  plat::ui::FileDialogRequest m_request;
  std::wstring m_strPath;
  int m_nFilterIndex = 0;
};
