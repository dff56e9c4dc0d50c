// COleDataFileSource: a data source that offers files as CF_HDROP (to a drop target through a drag,
// or to the clipboard) and, unless built with FALSE, deletes those files when it goes: with the
// source itself when it was never cached, else when the offered data is let go (the drag ends, the
// clipboard gets another owner, or the source is deleted without handing its data on).
// Paths are kept once each (case-sensitive) in the order added; after CacheDropFiles no path is
// taken any more.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "platform/ui/widgets/DataSource.h"
#include "viewer/panels/controls/DropFileList.h"

class COleDropSourceEx;

using DROPEFFECT = DWORD;
constexpr DROPEFFECT DROPEFFECT_NONE = 0;
constexpr DROPEFFECT DROPEFFECT_COPY = 1;
constexpr DROPEFFECT DROPEFFECT_MOVE = 2;

class COleDataFileSource : public CDataSource {
 public:
  COleDataFileSource() : COleDataFileSource(TRUE) {}
  explicit COleDataFileSource(BOOL bDeleteFiles) : m_bDeleteFiles(bDeleteFiles) {}
  ~COleDataFileSource();
  COleDataFileSource(const COleDataFileSource&) = delete;
  COleDataFileSource& operator=(const COleDataFileSource&) = delete;

  // FALSE once cached or for a path already there.
  BOOL AddFile(const wchar_t* path);
  // A folder made for the files: removed after them, when nothing else is in it then. FALSE once
  // cached.
  BOOL AddTemporaryFolder(const wchar_t* folder);
  // Builds the CF_HDROP block and offers the files; FALSE when cached already or empty.
  BOOL CacheDropFiles();
  // Runs a drag of the data with the drop source's image; the effect the target chose.
  DROPEFFECT DoDragDrop(DROPEFFECT dwEffects, COleDropSourceEx* pDropSource);

  const CDropFileList& GetDropFileList() const { return m_dropFiles; }
  BOOL IsCached() const { return m_bCached; }
  BOOL GetDeleteFiles() const { return m_bDeleteFiles; }

 private:
  std::set<std::wstring> m_setPaths;
  std::vector<std::wstring> m_folders;
  CDropFileList m_dropFiles;
  BOOL m_bDeleteFiles;
  BOOL m_bCached = FALSE;
};
