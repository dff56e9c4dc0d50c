/*
 * Lets the user edit a list of names in a dialog. The constructor copies the caller's list into
 * m_list, OnInitDialog builds the controls and fills the list box from that copy, and OnOK
 * collects the lines back into it. The caller's own list is not touched, so the result has to be
 * read from m_list.
 */
#include "viewer/overlays/EditManufacturerListDialog.h"

#include <QBoxLayout>
#include <QWidget>

#include "platform/ui/core/StringTable.h"

namespace {

// The same number 404 is passed to SetListEditStyle in OnInitDialog, so the two must change
// together.
const plat::ui::NeutralTexts kTexts{{404, L"Manufacturer List"}};

}  // namespace

CEditManufacturerListDialog::CEditManufacturerListDialog(const CManufacturerList& list, CWnd* pParent)
    : CDialog(IDD, pParent), m_list(list) {}

BOOL CEditManufacturerListDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  QWidget* pDialog = GetWidget();
  pDialog->setWindowTitle(QStringLiteral("Edit Manufacturer List"));
  auto* pLayout = new QVBoxLayout(pDialog);
  m_listBox.Create(LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS, RECT{0, 0, 220, 200}, this, IDC_LIST);
  m_listBox.GetWidget()->setMinimumSize(220, 180);
  // The stretch of 1 gives the list box the spare height when the dialog grows; the button row has
  // none.
  pLayout->addWidget(m_listBox.GetWidget(), 1);
  m_listBox.SetListEditStyle(404, LBS_XTP_DEFAULT);
  m_listBox.Initialize();
  m_listBox.GetToolbar().ShowWindow(SW_HIDE);
  for (const std::wstring& name : m_list) m_listBox.AddString(name.c_str());

  auto* pButtons = new QHBoxLayout;
  m_reset.Create(L"Reset", BS_PUSHBUTTON, RECT{0, 0, 75, 23}, this, IDC_RESET);
  m_ok.Create(L"OK", BS_DEFPUSHBUTTON, RECT{0, 0, 75, 23}, this, IDOK);
  m_cancel.Create(L"Cancel", BS_PUSHBUTTON, RECT{0, 0, 75, 23}, this, IDCANCEL);
  pButtons->addWidget(m_reset.GetWidget());
  pButtons->addStretch(1);
  pButtons->addWidget(m_ok.GetWidget());
  pButtons->addWidget(m_cancel.GetWidget());
  pLayout->addLayout(pButtons);
  return TRUE;
}

BOOL CEditManufacturerListDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) == IDC_RESET && HIWORD(wParam) == BN_CLICKED) {
    OnReset();
    return TRUE;
  }
  return FALSE;
}

void CEditManufacturerListDialog::OnReset() {
  m_list.clear();
  m_listBox.ResetContent();
}

void CEditManufacturerListDialog::OnOK() {
  // Cleared first because the lines are appended below: the lines A, empty, B give A, B.
  // Duplicates are kept.
  m_list.clear();
  for (int i = 0; i < m_listBox.GetCount(); ++i) {
    std::wstring text;
    m_listBox.GetText(i, text);
    if (!text.empty()) m_list.push_back(text);
  }
  EndDialog(IDOK);
}
