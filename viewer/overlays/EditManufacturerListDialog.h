// CEditManufacturerListDialog: "Edit Manufacturer List", the custom manufacturer names in an edit
// list box (edited in place). "Reset" empties the list; OK takes every non-empty line, in order,
// as the names of m_list (the caller writes the file); Cancel leaves m_list as it was.
#pragma once
#include "platform/ui/widgets/Button.h"
#include "platform/ui/widgets/Dialog.h"
#include "viewer/overlays/ImplantLibraryFiles.h"
#include "viewer/panels/controls/QVXKEditListBox.h"

class CEditManufacturerListDialog : public CDialog {
 public:
  enum { IDD = 563, IDC_LIST = 1131, IDC_RESET = 3 };

  CEditManufacturerListDialog(const CManufacturerList& list, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnReset();

  CQVXKEditListBox& GetListBox() { return m_listBox; }

  CManufacturerList m_list;

 private:
  CQVXKEditListBox m_listBox;
  CButton m_ok, m_cancel, m_reset;
};
