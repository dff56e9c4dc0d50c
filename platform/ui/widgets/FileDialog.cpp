/*
 * Carries a file or folder choice from the caller to the installed service and back. CFileDialog
 * and BrowseForFolder fill a FileDialogRequest; the service's Show answers with a path or nothing,
 * and the filter index is asked for afterwards. Without a service the answer is a cancel. The Qt
 * service turns the request into QFileDialog settings, while the recorder replays its script.
 */
#include "platform/ui/widgets/FileDialog.h"

#include <QFileDialog>
#include <QRegularExpression>
#include <filesystem>

#include "platform/ui/core/MessageBox.h"

namespace plat::ui {

namespace {
// Not owned: whoever installs a service must keep it alive until another one, or null, is set.
IFileDialogService* g_pService = nullptr;
}

void SetFileDialogService(IFileDialogService* service) { g_pService = service; }
IFileDialogService* GetFileDialogService() { return g_pService; }

// Splits at each bar, then pairs the pieces. "Text|*.txt|All|*.*||" gives five pieces, the last
// one empty, and so two pairs; the odd piece is left out.
std::vector<std::pair<std::wstring, std::wstring>> ParseFileFilter(const std::wstring& filter) {
  std::vector<std::wstring> parts;
  std::wstring part;
  for (const wchar_t c : filter) {
    if (c == L'|') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // A filter without the closing bars still keeps its last pattern.
  if (!part.empty()) parts.push_back(part);
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2)
    if (!parts[i].empty()) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

std::optional<std::wstring> QtFileDialogService::Show(const FileDialogRequest& request) {
  QStringList filters;
  for (const auto& [name, pattern] : ParseFileFilter(request.filter)) {
    QString patterns = QString::fromStdWString(pattern);
    // Qt separates patterns by spaces: "*.jpg;*.png" becomes "*.jpg *.png".
    patterns.replace(';', ' ');
    // The name's own bracketed ending is cut first, so "Images (*.jpg)" does not show its patterns
    // twice.
    filters << QString::fromStdWString(name).remove(QRegularExpression(R"(\s*\(.*\)$)")) + " (" + patterns + ")";
  }
  QFileDialog dialog(request.pParent ? request.pParent->GetWidget() : nullptr);
  if (!request.title.empty()) dialog.setWindowTitle(QString::fromStdWString(request.title));
  if (!request.initialFolder.empty()) dialog.setDirectory(QString::fromStdWString(request.initialFolder));
  if (request.bFolder) {
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // A folder choice ends in this branch and leaves m_nFilterIndex as the last file choice set
    // it.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front().toStdWString();
  }
  dialog.setAcceptMode(request.bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dialog.setFileMode(request.bOpen && (request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                                         : QFileDialog::AnyFile);
  // Qt asks before overwriting by default, so a missing flag has to switch the question off.
  if (!(request.flags & OFN_OVERWRITEPROMPT)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(filters);
  // Accepts "*.txt", ".txt" and "txt" alike; each leaves "txt" as the suffix.
  std::wstring ext = request.defaultExt;
  while (!ext.empty() && (ext[0] == L'*' || ext[0] == L'.')) ext.erase(0, 1);
  if (!ext.empty()) dialog.setDefaultSuffix(QString::fromStdWString(ext));
  if (!request.fileName.empty()) dialog.selectFile(QString::fromStdWString(request.fileName));
  // Reset before the dialog runs, so a cancel reports 0 and not an earlier choice.
  m_nFilterIndex = 0;
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  // indexOf gives -1 for a filter not in the list, which becomes 0, the value for unknown; the
  // first filter becomes 1.
  m_nFilterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return dialog.selectedFiles().front().toStdWString();
}

std::optional<std::wstring> BrowseForFolder(const std::wstring& title, const std::wstring& initialFolder,
                                            CWnd* pParent) {
  IFileDialogService* pService = GetFileDialogService();
  if (!pService) return std::nullopt;
  FileDialogRequest request;
  request.bFolder = true;
  request.title = title;
  request.initialFolder = initialFolder;
  request.pParent = pParent;
  return pService->Show(request);
}

// The previous service is read before this one replaces it. Nested recorders must end in reverse
// order, or a destructor would reinstall the wrong service.
FileDialogRecorder::FileDialogRecorder() : m_previous(GetFileDialogService()) { SetFileDialogService(this); }

FileDialogRecorder::~FileDialogRecorder() { SetFileDialogService(m_previous); }

std::optional<std::wstring> FileDialogRecorder::Show(const FileDialogRequest& request) {
  m_requests.push_back(request);
  m_nFilterIndex = 0;
  if (m_answers.empty()) return std::nullopt;
  auto answer = m_answers.front();
  m_answers.pop_front();
  // Answer and AnswerCancel add to both queues together, so this one has an entry whenever
  // m_answers had.
  m_nFilterIndex = m_filterIndexes.front();
  m_filterIndexes.pop_front();
  return answer;
}

}  // namespace plat::ui

CFileDialog::CFileDialog(BOOL bOpenFileDialog, const wchar_t* lpszDefExt, const wchar_t* lpszFileName, DWORD dwFlags,
                         const wchar_t* lpszFilter, CWnd* pParentWnd) {
  m_request.bOpen = bOpenFileDialog != FALSE;
  // A std::wstring cannot be built from a null pointer, so null arguments become empty strings.
  m_request.defaultExt = lpszDefExt ? lpszDefExt : L"";
  m_request.fileName = lpszFileName ? lpszFileName : L"";
  m_request.flags = dwFlags;
  m_request.filter = lpszFilter ? lpszFilter : L"";
  m_request.pParent = pParentWnd;
}

int CFileDialog::DoModal() {
  plat::ui::IFileDialogService* pService = plat::ui::GetFileDialogService();
  const std::optional<std::wstring> path = pService ? pService->Show(m_request) : std::nullopt;
  // Read after Show, which sets it. On a cancel m_strPath keeps its former value.
  m_nFilterIndex = pService ? pService->GetLastFilterIndex() : 0;
  if (!path) return IDCANCEL;
  m_strPath = *path;
  return IDOK;
}

std::wstring CFileDialog::GetFileName() const {
  return std::filesystem::path(m_strPath).filename().wstring();
}

// Just the last extension is cut: "a.tar.gz" has the title "a.tar" and the extension "gz".
std::wstring CFileDialog::GetFileTitle() const { return std::filesystem::path(m_strPath).stem().wstring(); }

std::wstring CFileDialog::GetFileExt() const {
  std::wstring ext = std::filesystem::path(m_strPath).extension().wstring();
  // extension() includes the dot, which is removed here; a name such as ".profile" has no
  // extension.
  if (!ext.empty()) ext.erase(0, 1);
  return ext;
}

std::wstring CFileDialog::GetFolderPath() const {
  return std::filesystem::path(m_strPath).parent_path().wstring();
}
