#include "viewer/panels/SLNRDicomStorageDialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/fs/FileSystem.h"
#include "platform/ui/gdi/DC.h"
#include "platform/ui/widgets/DialogUnits.h"
#include "viewer/panels/SellanFrame.h"
#include "viewer/panels/controls/FolderPrompt.h"
#include "viewer/slices/TMJFrame.h"

CSLNRDicomStorageDialog::CSLNRDicomStorageDialog(CWnd* pParent, int nMode) : CDialog(IDD, pParent), m_nMode(nMode) {}

BOOL CSLNRDicomStorageDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  QWidget* pDialog = GetWidget();
  pDialog->setWindowTitle(QStringLiteral("DICOM Storage"));
  QFont font(plat::ui::SubstituteFace(L"MS Shell Dlg"));
  font.setPointSize(10);
  pDialog->setFont(font);
  const plat::ui::CDialogUnits du(font);
  const auto R = [&du](int x, int y, int cx, int cy) { return RECT{du.X(x), du.Y(y), du.X(x + cx), du.Y(y + cy)}; };
  m_groupImages.Create(L"Images", BS_GROUPBOX, R(7, 7, 180, 63), this, IDC_IMAGES_GROUP);
  m_checkAxial.Create(L"Axial", BS_AUTOCHECKBOX, R(27, 21, 31, 10), this, IDC_AXIAL);
  m_checkPanorama.Create(L"Panorama", BS_AUTOCHECKBOX, R(27, 36, 48, 10), this, IDC_PANORAMA);
  m_checkCrossSections.Create(L"Selected cross-sections", BS_AUTOCHECKBOX, R(27, 51, 91, 10), this, IDC_CROSS_SECTIONS);
  m_labelFolder.Create(L"Folder:", SS_LEFT, R(7, 75, 24, 8), this, IDC_FOLDER_LABEL);
  m_editFolder.Create(ES_AUTOHSCROLL, R(7, 87, 180, 14), this, IDC_FOLDER);
  m_labelComments.Create(L"Comments:", SS_LEFT, R(7, 104, 37, 8), this, IDC_COMMENTS_LABEL);
  m_editComments.Create(ES_MULTILINE, R(7, 116, 180, 70), this, IDC_COMMENTS);
  m_btnOK.Create(L"OK", BS_DEFPUSHBUTTON, R(78, 192, 50, 14), this, IDOK);
  m_btnCancel.Create(L"Cancel", BS_PUSHBUTTON, R(137, 192, 50, 14), this, IDCANCEL);
  pDialog->setFixedSize(du.X(194), du.Y(213));

  m_checkAxial.SetCheck(m_bAxial ? BST_CHECKED : BST_UNCHECKED);
  m_checkPanorama.SetCheck(m_bPanorama ? BST_CHECKED : BST_UNCHECKED);
  m_checkCrossSections.SetCheck(m_bCrossSections ? BST_CHECKED : BST_UNCHECKED);
  m_editFolder.SetFolderChooser();
  m_editFolder.SetWindowText(m_strFolder);
  m_editComments.SetWindowText(m_strComments);
  if (IsFolderMode() && m_strFolder.empty())
    m_editFolder.SetWindowText(plat::GetSpecialFolderPath(plat::CSIDL_PERSONAL));
  m_editFolder.GetWidget()->setToolTip(QString::fromStdWString(m_editFolder.GetWindowText()));
  UpdateOkButton();
  ArrangeControls(m_nMode);
  CEdit& focus = IsFolderMode() ? static_cast<CEdit&>(m_editFolder) : m_editComments;
  focus.SetFocus();
  focus.SetSel(0, -1);
  focus.ScrollCaret();
  return FALSE;
}

void CSLNRDicomStorageDialog::UpdateOkButton() {
  const bool bChoice = m_checkAxial.GetCheck() == BST_CHECKED || m_checkPanorama.GetCheck() == BST_CHECKED ||
                       m_checkCrossSections.GetCheck() == BST_CHECKED;
  m_btnOK.EnableWindow(bChoice && (!IsFolderMode() || !m_editFolder.GetWindowText().empty()));
}

void CSLNRDicomStorageDialog::OnImageChoice() { UpdateOkButton(); }

void CSLNRDicomStorageDialog::OnChangeFolder() {
  m_editFolder.GetWidget()->setToolTip(QString::fromStdWString(m_editFolder.GetWindowText()));
  UpdateOkButton();
}

void CSLNRDicomStorageDialog::ArrangeControls(int nMode) {
  if (nMode == 0) return;
  int s = 0;
  if (nMode == 1 || nMode == 3) {
    m_labelFolder.ShowWindow(SW_HIDE);
    m_editFolder.ShowWindow(SW_HIDE);
    s = m_labelFolder.GetWidget()->y() - m_labelComments.GetWidget()->y();
  }
  if (nMode == 2 || nMode == 3) {
    for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_groupImages, &m_checkAxial, &m_checkPanorama, &m_checkCrossSections})
      pWnd->ShowWindow(SW_HIDE);
    s += m_groupImages.GetWidget()->y() - m_labelFolder.GetWidget()->y();
  }
  for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_labelFolder, &m_editFolder, &m_labelComments, &m_editComments,
                                                  &m_btnOK, &m_btnCancel}) {
    QWidget* p = pWnd->GetWidget();
    p->move(p->x(), p->y() + s);
  }
  QWidget* pDialog = GetWidget();
  pDialog->setFixedSize(pDialog->width(), pDialog->height() + s);
}

BOOL CSLNRDicomStorageDialog::OnCommand(WPARAM wParam, LPARAM) {
  switch (LOWORD(wParam)) {
    case IDC_AXIAL:
    case IDC_PANORAMA:
    case IDC_CROSS_SECTIONS:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      OnImageChoice();
      return TRUE;
    case IDC_FOLDER:
      if (HIWORD(wParam) != EN_CHANGE) return FALSE;
      OnChangeFolder();
      return TRUE;
    default: return FALSE;
  }
}

void CSLNRDicomStorageDialog::OnOK() {
  if (!m_btnOK.IsWindowEnabled()) return;
  if (IsFolderMode() && !ConfirmTargetFolder(m_editFolder.GetWindowText())) return;
  m_bAxial = m_checkAxial.GetCheck() == BST_CHECKED;
  m_bPanorama = m_checkPanorama.GetCheck() == BST_CHECKED;
  m_bCrossSections = m_checkCrossSections.GetCheck() == BST_CHECKED;
  m_strFolder = m_editFolder.GetWindowText();
  m_strComments = m_editComments.GetWindowText();
  EndDialog(IDOK);
}

bool RunDicomStorageDialog(CDicomStorageRequest& request, CWnd* pParent) {
  CSLNRDicomStorageDialog dialog(pParent, request.nMode);
  dialog.m_bAxial = request.bAxial;
  dialog.m_bPanorama = request.bPanorama;
  dialog.m_bCrossSections = request.bCrossSections;
  dialog.m_strFolder = request.strFolder;
  dialog.m_strComments = request.strComments;
  if (dialog.DoModal() != IDOK) return false;
  request.bAxial = dialog.m_bAxial != FALSE;
  request.bPanorama = dialog.m_bPanorama != FALSE;
  request.bCrossSections = dialog.m_bCrossSections != FALSE;
  request.strFolder = dialog.m_strFolder;
  request.strComments = dialog.m_strComments;
  return true;
}

void InstallDicomStorageDialog(CWnd* pPage) {
  if (auto* pSellan = dynamic_cast<CSellanFrame*>(pPage))
    pSellan->SetDicomDialog([pSellan](CSellanDicomRequest& request) { return RunDicomStorageDialog(request, pSellan); });
  else if (auto* pTMJ = dynamic_cast<CTMJFrame*>(pPage))
    pTMJ->SetDicomDialog([pTMJ](CTMJDicomRequest& request) { return RunDicomStorageDialog(request, pTMJ); });
}
