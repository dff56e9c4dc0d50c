// CExportFilesDialog: the progress dialog of the slice export (template 218, "Exporting Files...").
// It writes every slice of the Z, Y and X windows as a bitmap file named by the slice into the
// folder, on a worker thread, showing an animation, the file being written and the progress; Cancel (or Esc)
// stops the export after the current file and keeps the files written. A slice that cannot be
// written stops the export with a message naming the file; nothing of that file is left. The
// worker renders the slices through the windows, which ask the main view for filters, inversion
// and 3D lines by sent messages: the dialog keeps answering them while it waits for the worker to
// end. Created, run and destroyed on the user-interface thread.
#pragma once
#include <QPointer>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/widgets/Dialog.h"

class QLabel;
class QMovie;
class QProgressBar;

namespace pellar {

class CBitmapWnd;

class CExportFilesDialog : public CDialog {
 public:
  enum : UINT {
    IDD = 218,
    IDC_ANIMATE = 1035,
    IDR_EXPORT_ANIMATION = 220,
    IDC_FILE_TEXT = 1036,
    IDC_FOLDER_TEXT = 1037,
    IDC_PROGRESS = 1038,
    IDP_WRITE_FAILED = 61301,
  };

  explicit CExportFilesDialog(CWnd* pParent = nullptr);
  ~CExportFilesDialog() override;

  BOOL OnInitDialog() override;
  void OnCancel() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The worker's body.
  void ExportSlices();
  LRESULT OnProgress(WPARAM wParam, LPARAM lParam);
  LRESULT OnEndThread(WPARAM wParam, LPARAM lParam);

  CBitmapWnd* m_pWindows[3] = {nullptr, nullptr, nullptr};
  std::wstring m_strFolder;

  // What the dialog showed last (kept after it closes).
  const std::wstring& GetFileText() const { return m_strFileText; }
  const std::wstring& GetFolderText() const { return m_strFolderText; }
  int GetProgressPos() const { return m_nProgressPos; }
  int GetProgressMax() const { return m_nProgressMax; }
  bool HasWorker() const { return m_thread.joinable(); }
  // The animation played while the files are written; null before the export starts.
  QMovie* GetAnimation() const;

 private:
  QPointer<QLabel> m_pFileText;
  QPointer<QLabel> m_pFolderText;
  QPointer<QProgressBar> m_pProgress;
  QPointer<QMovie> m_pAnimation;
  std::thread m_thread;
  std::vector<std::wstring> m_names[3];
  std::atomic<bool> m_bRunning{false};
  bool m_bClosing = false;  // OnCancel is waiting for the worker or has closed the dialog
  std::wstring m_strFailedPath;  // written by the worker before it posts the end
  std::wstring m_strFileText;
  std::wstring m_strFolderText;
  int m_nProgressPos = 0;
  int m_nProgressMax = 0;
};

}  // namespace pellar
