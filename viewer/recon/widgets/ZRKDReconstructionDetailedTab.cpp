/*
 * Three settings pages show a caller's CZRKDData and write the user's changes straight into it.
 * Each builds its controls in OnInitDialog; SetReconstructionData swaps the record and refreshes
 * the page once its window exists, and a record set earlier is shown at the end of the building.
 * Checkbox clicks are stored at once. Typed numbers go through ApplyEditChanges, which compares an
 * edit with the record and, after storing, writes the stored value back into the edit.
 */
#include "viewer/recon/widgets/ZRKDReconstructionDetailedTab.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "foundation/Registry/RegistryEx.h"
#include "platform/text/Text.h"
#include "viewer/recon/widgets/SelectAngleDialog.h"

// Lets the service page be created through its run-time class, which needs a default constructor.
IMPLEMENT_DYNCREATE(CZRKDReconstructionServiceTab, CObject)

namespace {

constexpr UINT IDC_180 = 1064, IDC_SELECT_ANGLE = 1205, IDC_1PI_ANGLE = 1122, IDC_CT_FOLDER = 1346,
               IDC_AD_FOLDER = 1347;
constexpr UINT IDC_ANTIALIAS = 1121, IDC_EXTEND_FOV = 1140, IDC_MAGNIFICATION = 1124;
constexpr UINT IDC_START_ANGLE = 1230, IDC_AUTO_ADJUST = 1139, IDC_CASSETTE = 1206, IDC_SHIFT = 1123;

bool IsFolder(const std::wstring& strPath) {
  std::error_code error;
  // The overload with an error code returns false for a missing or unreachable path instead of
  // throwing.
  return !strPath.empty() && std::filesystem::is_directory(std::filesystem::path(plat::ToUtf8(strPath)), error);
}

// The edit's value, limited, goes into the member when it differs from it (and the edit shows what
// was stored); true when it did.
template <class Limit>
bool ApplyIfChanged(CNumEdit& edit, double& dMember, Limit limit) {
  // The raw value is compared, before the limit, so an input out of range is caught even when the
  // bound is already stored: with 360 stored and a limit of 360, a typed 400 stores 360 again and
  // the edit returns to 360. An equal value leaves the text alone.
  const double dValue = edit.GetValue();
  if (SameValue(dValue, dMember)) return false;
  dMember = limit(dValue);
  edit.SetValue(static_cast<float>(dMember));
  return true;
}

// A control of the page in the grid.
template <class Control>
Control& Place(QGridLayout* pGrid, Control& control, int row, int col, int span = 1) {
  // The control must have been created before, as it is its widget that enters the grid.
  pGrid->addWidget(control.GetWidget(), row, col, 1, span);
  return control;
}

}  // namespace

// ---- detailed page ----

BOOL CZRKDReconstructionDetailedTab::OnInitDialog() {
  QGridLayout* pGrid = Grid();
  m_chk180.Create(L"180 Degrees Reconstruction", BS_AUTOCHECKBOX, RECT{0, 0, 160, 18}, this, IDC_180);
  Place(pGrid, m_chk180, 0, 0, 2);
  m_btnSelectAngle.Create(L"Select Angle...", BS_PUSHBUTTON, RECT{0, 0, 100, 23}, this, IDC_SELECT_ANGLE);
  Place(pGrid, m_btnSelectAngle, 1, 0);
  m_editAngle.Create(ES_AUTOHSCROLL, RECT{0, 0, 60, 22}, this, IDC_1PI_ANGLE);
  Place(pGrid, m_editAngle, 1, 1);
  m_btnCtFolder.Create(L"CT Folder", BS_PUSHBUTTON, RECT{0, 0, 100, 23}, this, IDC_CT_FOLDER);
  Place(pGrid, m_btnCtFolder, 2, 0);
  m_btnAdFolder.Create(L"AD Folder", BS_PUSHBUTTON, RECT{0, 0, 100, 23}, this, IDC_AD_FOLDER);
  Place(pGrid, m_btnAdFolder, 2, 1);
  pGrid->setRowStretch(3, 1);
  m_editAngle.SetDecimalPlaces(0);
  if (GetWidget()) {
    EnableFolderButtons();
    UpdateControls();
  }
  WatchKeys();
  return TRUE;
}

// The folders are tested when this runs, not on the click, so a folder that appears later leaves
// its button disabled until the next call. Without a record both buttons are disabled.
void CZRKDReconstructionDetailedTab::EnableFolderButtons() {
  m_btnCtFolder.EnableWindow(m_pData && IsFolder(m_pData->m_strCtFolderPath));
  m_btnAdFolder.EnableWindow(m_pData && IsFolder(m_pData->m_strAdFolderPath));
}

void CZRKDReconstructionDetailedTab::SetReconstructionData(CZRKDData* data) {
  m_pData = data;
  if (!GetWidget()) return;
  EnableFolderButtons();
  UpdateControls();
}

// Losing the full rotation clears the box but not m_bForce1Pi. UpdateControls skips a disabled
// box, so the cleared state holds; when the rotation is full again the box is enabled first, and
// UpdateControls then brings back the stored choice. Keep the enabling ahead of that call.
void CZRKDReconstructionDetailedTab::SetFullRotation(BOOL full) {
  if (!GetWidget()) return;
  if (!full) m_chk180.SetCheck(BST_UNCHECKED);
  m_chk180.EnableWindow(full);
  m_editAngle.EnableWindow(full);
  m_btnSelectAngle.EnableWindow(full);
  UpdateControls();
}

void CZRKDReconstructionDetailedTab::UpdateControls() {
  if (!m_pData || !GetWidget()) return;
  if (m_chk180.IsWindowEnabled()) m_chk180.SetCheck(m_pData->m_bForce1Pi ? BST_CHECKED : BST_UNCHECKED);
  m_editAngle.SetValue(static_cast<float>(m_pData->m_iInitialAngleFor1PiReconstructionInDegree));
}

void CZRKDReconstructionDetailedTab::ApplyEditChanges() {
  if (!m_pData) return;
  const float fValue = m_editAngle.GetValue();
  // Only whole degrees count: with 45 stored, 45.9 is no change, while 46.2 goes to the setter,
  // and the edit then shows what the record holds.
  if (std::trunc(fValue) == m_pData->m_iInitialAngleFor1PiReconstructionInDegree) return;
  m_pData->SetiInitialAngleFor1PiReconstructionInDegree(fValue);
  m_editAngle.SetValue(static_cast<float>(m_pData->m_iInitialAngleFor1PiReconstructionInDegree));
}

void CZRKDReconstructionDetailedTab::OnSelectAngle() {
  if (!m_pData) return;
  double dAngle = m_pData->m_iInitialAngleFor1PiReconstructionInDegree;
  bool bChosen = false;
  // A callback in m_selectAngle takes the place of the modal dialog. Both ways work from the local
  // dAngle, and the record is written only after a confirmed choice.
  if (m_selectAngle) {
    bChosen = m_selectAngle(this, dAngle);
  } else {
    CSelectAngleDialog dialog(this);
    dialog.m_dAngle = dAngle;
    dialog.m_nDecimalPlaces = 0;
    bChosen = dialog.DoModal() == IDOK;
    dAngle = dialog.m_dAngle;
  }
  if (!bChosen) return;
  // Dragging the dial can leave a fraction, which is cut off: 73.8 is passed on as 73.
  m_pData->SetiInitialAngleFor1PiReconstructionInDegree(std::trunc(dAngle));
  m_editAngle.SetValue(static_cast<float>(m_pData->m_iInitialAngleFor1PiReconstructionInDegree));
}

void CZRKDReconstructionDetailedTab::OnOpenCTFolder() {
  // A callback in m_openFolder takes the place of the desktop service. fromLocalFile is needed
  // because a bare path parsed as a URL would have its drive letter taken for a scheme.
  if (m_pData && m_openFolder) m_openFolder(m_pData->m_strCtFolderPath);
  else if (m_pData) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(m_pData->m_strCtFolderPath)));
}

void CZRKDReconstructionDetailedTab::OnOpenADFolder() {
  if (m_pData && m_openFolder) m_openFolder(m_pData->m_strAdFolderPath);
  else if (m_pData) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdWString(m_pData->m_strAdFolderPath)));
}

BOOL CZRKDReconstructionDetailedTab::OnCommand(UINT nID, UINT nCode) {
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case IDC_CT_FOLDER: OnOpenCTFolder(); return TRUE;
      case IDC_AD_FOLDER: OnOpenADFolder(); return TRUE;
      case IDC_SELECT_ANGLE: OnSelectAngle(); return TRUE;
      case IDC_180:
        // An automatic checkbox flips itself before BN_CLICKED arrives, so GetCheck already gives
        // the new choice. Without a record the click still counts as handled.
        if (m_pData) m_pData->m_bForce1Pi = m_chk180.GetCheck() == BST_CHECKED ? TRUE : FALSE;
        return TRUE;
      default: break;
    }
  }
  if (nID == IDC_1PI_ANGLE && nCode == EN_KILLFOCUS) {
    ApplyEditChanges();
    return TRUE;
  }
  return FALSE;
}

// ---- research page ----

BOOL CZRKDReconstructionRNDTab::OnInitDialog() {
  QGridLayout* pGrid = Grid();
  m_lblAntiAlias.Create(L"Antialiasing Angle:", SS_LEFT, RECT{0, 0, 100, 16}, this, 1232);
  Place(pGrid, m_lblAntiAlias, 0, 0);
  m_editAntiAlias.Create(ES_AUTOHSCROLL, RECT{0, 0, 60, 22}, this, IDC_ANTIALIAS);
  Place(pGrid, m_editAntiAlias, 0, 1, 2);
  m_chkExtendFov.Create(L"Extend FOV", BS_AUTOCHECKBOX, RECT{0, 0, 100, 18}, this, IDC_EXTEND_FOV);
  Place(pGrid, m_chkExtendFov, 1, 0);
  m_editMagnification.Create(ES_AUTOHSCROLL, RECT{0, 0, 60, 22}, this, IDC_MAGNIFICATION);
  Place(pGrid, m_editMagnification, 1, 1);
  m_lblX.Create(L"x", SS_LEFT, RECT{0, 0, 10, 16}, this, 1368);
  Place(pGrid, m_lblX, 1, 2);
  pGrid->setRowStretch(2, 1);
  m_editAntiAlias.SetDecimalPlaces(2);
  m_editMagnification.SetDecimalPlaces(1);
  if (GetWidget()) ShowRecord();
  WatchKeys();
  return TRUE;
}

// The extension controls are filled even while hidden, because ApplyEditChanges reads the
// magnification either way; a number left from another record would be written into this one.
void CZRKDReconstructionRNDTab::ShowRecord() {
  if (!m_pData) return;
  const int nShow = m_pData->m_bEnableFovExtension ? SW_SHOW : SW_HIDE;
  m_chkExtendFov.ShowWindow(nShow);
  m_editMagnification.ShowWindow(nShow);
  m_lblX.ShowWindow(nShow);
  m_editAntiAlias.SetValue(static_cast<float>(m_pData->m_dAntiAliasShiftDegree));
  m_editMagnification.SetValue(static_cast<float>(m_pData->m_dExtendBottomMagfact));
  m_chkExtendFov.SetCheck(m_pData->m_bExtendBottom ? BST_CHECKED : BST_UNCHECKED);
}

void CZRKDReconstructionRNDTab::SetReconstructionData(CZRKDData* data) {
  m_pData = data;
  if (GetWidget()) ShowRecord();
}

void CZRKDReconstructionRNDTab::ApplyEditChanges() {
  if (!m_pData) return;
  // At most one field is stored per call: when this angle changed, the magnification waits for the
  // next call. 400 becomes 360 and -5 becomes 0.
  if (ApplyIfChanged(m_editAntiAlias, m_pData->m_dAntiAliasShiftDegree, [](double v) { return std::clamp(v, 0.0, 360.0); }))
    return;
  // There is a lower bound only: 0.5 becomes 1, and large factors pass as typed.
  ApplyIfChanged(m_editMagnification, m_pData->m_dExtendBottomMagfact, [](double v) { return std::max(1.0, v); });
}

BOOL CZRKDReconstructionRNDTab::OnCommand(UINT nID, UINT nCode) {
  if (nID == IDC_EXTEND_FOV && nCode == BN_CLICKED) {
    if (m_pData) m_pData->m_bExtendBottom = m_chkExtendFov.GetCheck() == BST_CHECKED ? TRUE : FALSE;
    return TRUE;
  }
  if (nID == IDC_ANTIALIAS && nCode == EN_KILLFOCUS) {
    ApplyEditChanges();
    return TRUE;
  }
  return FALSE;
}

// ---- service page ----

BOOL CZRKDReconstructionServiceTab::OnInitDialog() {
  QGridLayout* pGrid = Grid();
  m_lblStartAngle.Create(L"Start Angle:", SS_LEFT, RECT{0, 0, 80, 16}, this, 1229);
  Place(pGrid, m_lblStartAngle, 0, 0);
  m_editStartAngle.Create(ES_AUTOHSCROLL, RECT{0, 0, 60, 22}, this, IDC_START_ANGLE);
  Place(pGrid, m_editStartAngle, 0, 1, 2);
  m_chkAutoAdjust.Create(L"Auto Adjustment", BS_AUTOCHECKBOX, RECT{0, 0, 100, 18}, this, IDC_AUTO_ADJUST);
  Place(pGrid, m_chkAutoAdjust, 1, 0, 3);
  m_btnCassette.Create(L"Adjust Cassette Pos.", BS_PUSHBUTTON, RECT{0, 0, 110, 23}, this, IDC_CASSETTE);
  // SetReconstructionData returns early without a record, so the button has to start disabled
  // here.
  m_btnCassette.EnableWindow(FALSE);
  Place(pGrid, m_btnCassette, 2, 0);
  m_editShift.Create(ES_AUTOHSCROLL, RECT{0, 0, 60, 22}, this, IDC_SHIFT);
  Place(pGrid, m_editShift, 2, 1);
  m_lblMm.Create(L"mm", SS_LEFT, RECT{0, 0, 20, 16}, this, 1233);
  Place(pGrid, m_lblMm, 2, 2);
  pGrid->setRowStretch(3, 1);
  m_editStartAngle.SetDecimalPlaces(2);
  m_editShift.SetDecimalPlaces(2);
  // Passing the page its own pointer changes nothing in the record; with the window now there, the
  // call shows a record that was set before.
  SetReconstructionData(m_pData);
  WatchKeys();
  return TRUE;
}

void CZRKDReconstructionServiceTab::SetReconstructionData(CZRKDData* data) {
  m_pData = data;
  if (!GetWidget() || !m_pData) return;
  const CRegistryEx key(HKEY_CURRENT_USER, L"Software\\Halvex\\zrkd_v1.1\\DialogPage\\ReconstructionParameterSettings");
  // Either the record's flag or a nonzero registry value enables the button. The registry is asked
  // only when the flag is off, and again at each call, so a changed setting takes effect with the
  // next record.
  m_btnCassette.EnableWindow(m_pData->m_bIsV380 || key.ReadDWord(L"bShowCassetteShiftControls", 0) != 0);
  m_chkAutoAdjust.SetCheck(m_pData->m_bAutoHorizontalShift ? BST_CHECKED : BST_UNCHECKED);
  m_editStartAngle.SetValue(static_cast<float>(m_pData->m_dReconstructionAngleOffsetDegree));
  m_editShift.SetValue(static_cast<float>(m_pData->m_dHorizontalShiftInMm));
}

void CZRKDReconstructionServiceTab::ApplyEditChanges() {
  if (!m_pData) return;
  // A changed start angle ends the call, and the shift is looked at in a later one; each edit
  // triggers its own call on losing focus. 200 becomes 180.
  if (ApplyIfChanged(m_editStartAngle, m_pData->m_dReconstructionAngleOffsetDegree,
                     [](double v) { return std::clamp(v, 0.0, 180.0); }))
    return;
  // A cleared field (or a lone sign) is no shift: the shift stays and shows again. Read as the
  // edit's minimum it would be the most negative float, which the host would be sent.
  if (m_editShift.IsValid() != CNumEdit::VALID) {
    m_editShift.SetValue(static_cast<float>(m_pData->m_dHorizontalShiftInMm));
    return;
  }
  // The shift has no bounds and may be negative: -2.5 is stored as typed.
  ApplyIfChanged(m_editShift, m_pData->m_dHorizontalShiftInMm, [](double v) { return v; });
}

BOOL CZRKDReconstructionServiceTab::OnCommand(UINT nID, UINT nCode) {
  if (nID == IDC_AUTO_ADJUST && nCode == BN_CLICKED) {
    // Only the flag is stored; the shift edit keeps its number and stays enabled.
    if (m_pData) m_pData->m_bAutoHorizontalShift = m_chkAutoAdjust.GetCheck() == BST_CHECKED ? TRUE : FALSE;
    return TRUE;
  }
  // Both edits lead to the same call, which finds the changed one by comparing with the record.
  if ((nID == IDC_START_ANGLE || nID == IDC_SHIFT) && nCode == EN_KILLFOCUS) {
    ApplyEditChanges();
    return TRUE;
  }
  return FALSE;
}
