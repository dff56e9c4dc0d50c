/*
 * OnInitDialog lays out the controls, copies the slice names and starts a thread running
 * ExportSlices, which saves slice after slice and posts WMU_PROGRESS and WMU_END_THREAD.
 * WindowProc hands these to OnProgress and OnEndThread, so the worker itself never touches the
 * dialog's controls. Completion, failure and Cancel all end in OnCancel, which clears m_bRunning,
 * waits for the thread, reports a failed path and closes. m_pWindows and m_strFolder must be set
 * before the dialog is initialized; a null window is skipped.
 */
#include "packageviewer/windows/ExportFilesDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <system_error>

#include "packageviewer/windows/BitmapWnd.h"
#include "packageviewer/windows/PellarMessages.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/DialogUnits.h"
#include "platform/uikit/ResourceArt.h"

namespace pellar {

namespace {

const plat::ui::NeutralTexts kTexts{
    {CExportFilesDialog::IDP_WRITE_FAILED, L"The file %1 cannot be written.\n\nThe export has stopped."}};


constexpr int kWidth = 231, kHeight = 81;  // dialog units

using plat::ui::AddDialogControl;

}  // namespace

CExportFilesDialog::CExportFilesDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

QMovie* CExportFilesDialog::GetAnimation() const { return m_pAnimation.data(); }

// Destroying a joinable std::thread terminates the program, so a worker still there is told to
// stop and is joined. After OnCancel has run there is nothing left to join.
CExportFilesDialog::~CExportFilesDialog() {
  m_bRunning = false;
  if (m_thread.joinable()) m_thread.join();
}

BOOL CExportFilesDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* pDialog = static_cast<QDialog*>(GetWidget());
  pDialog->setWindowTitle(QStringLiteral("Exporting Files..."));
  QFont font(QStringLiteral("MS Shell Dlg"));
  font.setPointSize(9);
  pDialog->setFont(font);
  const plat::ui::CDialogUnits units(font);
  const auto place = [&units](QWidget* pControl, int x, int y, int cx, int cy) { units.Place(pControl, x, y, cx, cy); };
  auto* pAnimate = AddDialogControl<QLabel>(pDialog, IDC_ANIMATE, {});
  pAnimate->setAlignment(Qt::AlignCenter);
  place(pAnimate, 7, 7, 217, 29);
  m_pFileText = AddDialogControl<QLabel>(pDialog, IDC_FILE_TEXT, {});
  place(m_pFileText, 7, 37, 217, 8);
  place(AddDialogControl<QLabel>(pDialog, 0xFFFF, QStringLiteral("To:")), 7, 49, 12, 8);
  m_pFolderText = AddDialogControl<QLabel>(pDialog, IDC_FOLDER_TEXT, {});
  place(m_pFolderText, 22, 49, 199, 8);
  m_pProgress = new QProgressBar(pDialog);
  m_pProgress->setObjectName(QString::number(IDC_PROGRESS));
  m_pProgress->setTextVisible(false);
  place(m_pProgress, 7, 62, 163, 10);
  auto* pCancel = AddDialogControl<QPushButton>(pDialog, IDCANCEL, QStringLiteral("Cancel"));
  pCancel->setDefault(true);
  place(pCancel, 174, 60, 50, 14);
  QObject::connect(pCancel, &QPushButton::clicked, pDialog, [this] { OnCancel(); });
  pDialog->setFixedSize(units.X(kWidth), units.Y(kHeight));

  // State of an earlier run: a leftover m_bClosing would make OnCancel return at once, and a
  // leftover path would bring up the failure message again.
  m_bClosing = false;
  m_strFailedPath.clear();
  if (!plat::IsDirectory(m_strFolder)) {
    // Posted, not called, so that OnInitDialog returns before OnEndThread closes the dialog. No
    // thread and no failed path exist here, so OnCancel closes without a message.
    PostMessage(WMU_END_THREAD, 0, 0);
    return TRUE;
  }
  // The folder, shortened in the middle to the text's width.
  const QString folder = QString::fromStdWString(m_strFolder + L"/");
  m_pFolderText->setText(QFontMetrics(m_pFolderText->font()).elidedText(folder, Qt::ElideMiddle, m_pFolderText->width()));
  m_strFolderText = m_pFolderText->text().toStdWString();
  int total = 0;
  for (int i = 0; i < 3; ++i) {
    // The names are copied before the thread starts, so OnProgress can find a name from the two
    // indices in the message without asking the windows.
    m_names[i].clear();
    if (!m_pWindows[i]) continue;
    for (int j = 0; j < m_pWindows[i]->GetSliceCount(); ++j) m_names[i].push_back(m_pWindows[i]->GetSliceName(j));
    total += m_pWindows[i]->GetSliceCount();
  }
  // With no slices the range is 0 to 0, which Qt shows as a busy bar.
  m_pProgress->setRange(0, total);
  m_pProgress->setValue(0);
  m_nProgressMax = total;
  m_nProgressPos = 0;
  // Files going into the folder, played over and over on a transparent ground.
  m_pAnimation = new QMovie(uikit::ResourceAnimationPath(IDR_EXPORT_ANIMATION), QByteArray(), pAnimate);
  if (m_pAnimation->isValid()) {
    pAnimate->setMovie(m_pAnimation);
    m_pAnimation->start();
  }
  // Without a worker the dialog waits, without progress, for Cancel.
  m_bRunning = true;
  // m_bRunning has to be true before the thread exists: the worker's loops test it first and would
  // otherwise end without writing or posting anything.
  try {
    m_thread = std::thread([this] { ExportSlices(); });
  } catch (const std::system_error&) {
    m_bRunning = false;
  }
  return TRUE;
}

void CExportFilesDialog::ExportSlices() {
  // Trailing separators are dropped, as one is added before each name: "out//" becomes "out". A
  // lone "/" is kept.
  std::wstring folder = m_strFolder;
  while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
  for (int i = 0; i < 3 && m_bRunning; ++i) {
    CBitmapWnd* pWnd = m_pWindows[i];
    const int count = pWnd ? pWnd->GetSliceCount() : 0;
    for (int j = 0; j < count && m_bRunning; ++j) {
      // Posted before the slice is saved, so the dialog names the file in work and the position
      // counts files begun, not files finished.
      PostMessage(WMU_PROGRESS, static_cast<WPARAM>(i), j);
      const std::wstring path = folder + L"/" + pWnd->GetSliceName(j);
      if (!pWnd->SaveSlice(j, path)) {
        m_strFailedPath = path;
        m_bRunning = false;
        PostMessage(WMU_END_THREAD, 1, 0);
        return;
      }
    }
  }
  // If OnCancel cleared the flag, the dialog is already closing and needs no end message.
  if (m_bRunning) PostMessage(WMU_END_THREAD, 0, 0);
}

// wParam is the window, lParam the slice in it. With 3 and 2 slices in the first two windows, (1,
// 0) shows the second window's first name and brings the position to 4. Indices out of range, a
// negative one included, change nothing.
LRESULT CExportFilesDialog::OnProgress(WPARAM wParam, LPARAM lParam) {
  const std::size_t i = wParam, j = static_cast<std::size_t>(lParam);
  if (i < 3 && j < m_names[i].size()) {
    m_strFileText = m_names[i][j];
    m_nProgressPos = std::min(m_nProgressPos + 1, m_nProgressMax);
    if (m_pFileText) m_pFileText->setText(QString::fromStdWString(m_strFileText));
    if (m_pProgress) m_pProgress->setValue(m_nProgressPos);
  }
  return 1;
}

LRESULT CExportFilesDialog::OnEndThread(WPARAM, LPARAM) {
  OnCancel();
  return 1;
}

void CExportFilesDialog::OnCancel() {
  m_bRunning = false;
  // A second Cancel, Esc or end message arriving while the wait below answers messages: the
  // first call is still waiting and closes the dialog.
  if (m_bClosing) return;
  m_bClosing = true;
  if (m_thread.joinable()) {
    // The worker's renderings send messages to windows of this thread: answer them while waiting.
    std::atomic<bool> done{false};
    // join has no timeout, so a helper thread calls it and sets done, while this thread stays free
    // to poll done and process events.
    std::thread waiter([this, &done] {
      m_thread.join();
      done = true;
    });
    while (!done) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The helper writes to the local done, so it must have ended before done goes out of scope.
    waiter.join();
  }
  if (!m_strFailedPath.empty()) {
    // The worker has ended: the path is its last write.
    std::wstring message;
    AfxFormatString1(message, IDP_WRITE_FAILED, m_strFailedPath.c_str());
    AfxMessageBox(message, MB_ICONEXCLAMATION);
  }
  CDialog::OnCancel();
}

// The test against 0 keeps message 0 from being taken for one of the two, whatever their values
// are.
LRESULT CExportFilesDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_PROGRESS && message != 0) return OnProgress(wParam, lParam);
  if (message == WMU_END_THREAD && message != 0) return OnEndThread(wParam, lParam);
  return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace pellar
