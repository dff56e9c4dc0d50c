// CXTPBrowseEdit: the kit's edit with a browse button ("...") at its right end. As a folder chooser
// the button opens the folder browser at the edit's folder; a chosen folder replaces the text and
// the owner hears EN_CHANGE, as when the user typed it. Cancel leaves the text alone.
#pragma once
#include "platform/ui/widgets/Edit.h"

class QToolButton;

class CXTPBrowseEdit : public CEdit {
 public:
  CXTPBrowseEdit() = default;

  // The browse button chooses a folder (the only choice the viewer uses).
  void SetFolderChooser(const std::wstring& strTitle = L"");
  BOOL IsFolderChooser() const { return m_bFolder; }
  QToolButton* GetBrowseButton() const { return m_pButton; }
  // As a click on the browse button.
  void OnBrowse();

 protected:
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  void PlaceButton();
  BOOL m_bFolder = FALSE;
  std::wstring m_strTitle;
  QToolButton* m_pButton = nullptr;
};
