/*
 * Collects file paths, offers them as drag or clipboard data, and settles who deletes the files
 * afterwards. Paths and folders are added first, then CacheDropFiles closes the list, then
 * DoDragDrop hands the data to Qt. m_bCached marks the point where deletion passes from the
 * destructor to the offered data.
 */
#include "viewer/panels/controls/OleDataFileSource.h"

#include <QDrag>
#include <QGuiApplication>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/text/Text.h"
#include "viewer/panels/controls/OleDropSourceEx.h"

namespace {

// File names on disk are UTF-8, whatever the process locale.
std::filesystem::path DiskPath(const std::wstring& path) { return std::filesystem::path(plat::ToUtf8(path)); }

}  // namespace

COleDataFileSource::~COleDataFileSource() {
  // Once cached, the offered data owns the files and deletes them when it goes.
  if (!m_bDeleteFiles || m_bCached) return;
  // Files go before folders, because a folder is removed only once it is empty. The error_code
  // form keeps a failed removal from throwing out of the destructor.
  for (const auto& path : m_setPaths) {
    std::error_code ec;
    std::filesystem::remove(DiskPath(path), ec);
  }
  for (const auto& folder : m_folders) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is left in place. Folders are
    // tried in the order added, so a nested one must be added before its parent.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(DiskPath(folder), ec)) &&
        std::filesystem::is_empty(DiskPath(folder), ec))
      std::filesystem::remove(DiskPath(folder), ec);
  }
}

BOOL COleDataFileSource::AddTemporaryFolder(const wchar_t* folder) {
  if (m_bCached || !folder) return FALSE;
  m_folders.push_back(folder);
  return TRUE;
}

BOOL COleDataFileSource::AddFile(const wchar_t* path) {
  if (m_bCached || !path) return FALSE;
  // The set refuses a duplicate before m_dropFiles sees it, so both hold the same paths.
  if (!m_setPaths.insert(path).second) return FALSE;
  m_dropFiles.Add(path);
  return TRUE;
}

BOOL COleDataFileSource::CacheDropFiles() {
  if (m_bCached || m_setPaths.empty()) return FALSE;
  m_dropFiles.BuildDropFiles();
  std::vector<std::filesystem::path> files;
  for (const auto& path : m_dropFiles.GetPaths()) files.push_back(DiskPath(path));
  CacheFiles(files);
  if (m_bDeleteFiles) {
    for (const auto& path : m_setPaths) OwnTemporaryFile(DiskPath(path));
    for (const auto& folder : m_folders) OwnTemporaryFolder(DiskPath(folder));
  }
  m_bCached = TRUE;
  return TRUE;
}

DROPEFFECT COleDataFileSource::DoDragDrop(DROPEFFECT dwEffects, COleDropSourceEx* pDropSource) {
  QObject* pOwner = QGuiApplication::instance();
  // This return comes before TakeMimeData, so the data stays with the source.
  if (!pOwner) return DROPEFFECT_NONE;
  auto* pDrag = new QDrag(pOwner);
  pDrag->setMimeData(TakeMimeData());
  if (pDropSource) {
    const QPixmap pixmap = pDropSource->GetDragPixmap();
    if (!pixmap.isNull()) {
      pDrag->setPixmap(pixmap);
      pDrag->setHotSpot(pDropSource->GetHotSpot());
    }
  }
  Qt::DropActions actions;
  if (dwEffects & DROPEFFECT_COPY) actions |= Qt::CopyAction;
  if (dwEffects & DROPEFFECT_MOVE) actions |= Qt::MoveAction;
  // exec returns only when the drag has ended, so data, pixmap and hot spot are set before it.
  const Qt::DropAction action = pDrag->exec(actions, Qt::CopyAction);
  pDrag->deleteLater();  // the mime data, and with it the files, go with the drag
  if (action == Qt::CopyAction) return DROPEFFECT_COPY;
  if (action == Qt::MoveAction) return DROPEFFECT_MOVE;
  return DROPEFFECT_NONE;
}
