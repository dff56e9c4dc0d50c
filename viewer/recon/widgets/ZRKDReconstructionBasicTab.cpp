/*
 * Shows a caller's CZRKDData and edits it in place. InitializeControls fills the lists and limits,
 * UpdateControls then selects the current values, and UpdateLabels rewrites the derived texts.
 * User input comes back through OnCommand, WM_HSCROLL and the spin callbacks, which store it in
 * the record and refresh the labels that depend on it. A FOV change made with the edit or the
 * trackbar is also posted to the window above the parent; an incoming WMU_UPDATE_FOV only
 * refreshes the page and is not posted on, so the two cannot loop.
 */
#include "viewer/recon/widgets/ZRKDReconstructionBasicTab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/recon/AncillaryData.h"

namespace {

constexpr UINT IDC_FILTER = 1207, IDC_VOXEL_SIZE = 1211, IDC_INTERVAL = 1216, IDC_THICKNESS = 1102;
constexpr UINT IDC_SPIN_INTERVAL = 1220, IDC_SPIN_THICKNESS = 1221, IDC_FOV_SLIDER = 1150, IDC_FOV = 1185;
constexpr UINT CBN_KILLFOCUS_CODE = 4;

// The entry data of a voxel-size choice: the bits of its single-precision size.
LPARAM SizeData(float f) { return static_cast<LPARAM>(std::bit_cast<std::uint32_t>(f)); }
// The round trip is exact, bit for bit; converting the number itself to an integer would turn a
// size such as 0.2 into 0.
float DataSize(LPARAM data) { return std::bit_cast<float>(static_cast<std::uint32_t>(data)); }

// Rounded half away from zero.
double RoundHalfAwayBasic(double x) { return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5); }

// The value is bounded while still a double, so a huge input cannot overflow the int: 2.5 gives 3,
// 0.4 gives 0 and then 1, 250 gives 99.
int ClampSlices(double value) { return static_cast<int>(std::clamp(RoundHalfAwayBasic(value), 1.0, 99.0)); }

}  // namespace

BOOL CZRKDReconstructionBasicTab::OnInitDialog() {
  QGridLayout* pGrid = Grid();
  auto label = [&](CStatic& s, const wchar_t* text, UINT nID, int row, int col, int span = 1) {
    s.Create(text, SS_LEFT, RECT{0, 0, 60, 16}, this, nID);
    pGrid->addWidget(s.GetWidget(), row, col, 1, span);
  };
  label(m_lblFilter, L"Filter:", 0xFFFF, 0, 0);
  m_cmbFilter.Create(CBS_DROPDOWNLIST, RECT{0, 0, 150, 22}, this, IDC_FILTER);
  pGrid->addWidget(m_cmbFilter.GetWidget(), 0, 1, 1, 4);
  label(m_lblVoxelSize, L"Voxel Size:", 1213, 1, 0);
  m_cmbVoxelSize.Create(CBS_DROPDOWN, RECT{0, 0, 150, 22}, this, IDC_VOXEL_SIZE);
  pGrid->addWidget(m_cmbVoxelSize.GetWidget(), 1, 1, 1, 4);
  // Qt emits editingFinished on Return and on loss of focus; it is passed on as a kill-focus
  // command so that a typed size reaches ApplyEditChanges. With pLine as the context object the
  // connection ends together with the line edit.
  if (auto* pLine = m_cmbVoxelSize.GetComboBox()->lineEdit())
    QObject::connect(pLine, &QLineEdit::editingFinished, pLine, [this] {
      if (m_pData) OnCommand(IDC_VOXEL_SIZE, CBN_KILLFOCUS_CODE);
    });
  // The two rows differ only in their members, texts and IDs. The table holds references, so the
  // loop sets up the members themselves, the interval in grid row 2 and the thickness in row 3.
  const struct {
    CStatic& caption;
    const wchar_t* text;
    UINT nCaption;
    CNumEdit& edit;
    UINT nEdit;
    CZRKDSpinCtrl& spin;
    UINT nSpin;
    CStatic& mm;
    UINT nMM;
  } rows[] = {{m_lblIntervalCaption, L"Slice Interval:\n(voxel)", 1214, m_editInterval, IDC_INTERVAL, m_spinInterval,
               IDC_SPIN_INTERVAL, m_lblInterval, 1217},
              {m_lblThicknessCaption, L"Slice Thickness:\n(voxel)", 1215, m_editThickness, IDC_THICKNESS,
               m_spinThickness, IDC_SPIN_THICKNESS, m_lblThickness, 1218}};
  int row = 2;
  for (const auto& r : rows) {
    label(r.caption, r.text, r.nCaption, row, 0);
    r.edit.Create(ES_AUTOHSCROLL, RECT{0, 0, 50, 22}, this, r.nEdit);
    r.spin.Create(0, RECT{0, 0, 16, 22}, this, r.nSpin);
    r.mm.Create(L"99.999 mm", SS_LEFT, RECT{0, 0, 70, 16}, this, r.nMM);
    pGrid->addWidget(r.edit.GetWidget(), row, 1);
    pGrid->addWidget(r.spin.GetWidget(), row, 2);
    pGrid->addWidget(r.mm.GetWidget(), row, 3, 1, 2);
    // The up-down steps its edit within 1..99.
    r.spin.SetRange(1, 99);
    r.spin.SetBuddy(&r.edit);
    r.edit.SetDecimalPlaces(0);
    r.edit.SetRange(1, 99);
    ++row;
  }
  m_spinInterval.m_onStep = [this] { OnDeltaPosInterval(); };
  m_spinThickness.m_onStep = [this] { OnDeltaPosThickness(); };
  // row is 4 here: the caption goes into row 4, the trackbar into 5, its end labels into 6, the
  // diameter and voxel count into 7, and row 8 takes the spare height.
  label(m_lblFovSize, L"FOV Size:", 1349, row++, 0, 5);
  m_sliderFov.Create(0, RECT{0, 0, 150, 22}, this, IDC_FOV_SLIDER);
  pGrid->addWidget(m_sliderFov.GetWidget(), row++, 0, 1, 5);
  label(m_lblFovMin, L"99.999 mm", 1222, row, 0);
  m_lblFovMax.Create(L"99.999 mm", SS_RIGHT, RECT{0, 0, 60, 16}, this, 1223);
  pGrid->addWidget(m_lblFovMax.GetWidget(), row++, 3, 1, 2);
  m_editFov.Create(ES_AUTOHSCROLL, RECT{0, 0, 60, 22}, this, IDC_FOV);
  m_editFov.SetDecimalPlaces(2);
  pGrid->addWidget(m_editFov.GetWidget(), row, 1);
  label(m_lblMmOpen, L"mm (", 1225, row, 2);
  label(m_lblFovVoxels, L"9999", 1224, row, 3);
  label(m_lblVoxelsClose, L"voxels )", 1226, row, 4);
  pGrid->setRowStretch(row + 1, 1);
  pGrid->setColumnStretch(1, 1);
  // A record handed over before the window existed was only stored by SetReconstructionData; this
  // is where it is first shown.
  if (GetWidget()) {
    InitializeControls();
    ShowZoomControls();
    UpdateControls();
  }
  WatchKeys();
  return TRUE;
}

// Keeps the pointer, not a copy, so the record must live as long as the page uses it. The zoom
// flags are stored first because the calls below read them. A null record leaves the old contents
// standing, but the zoom controls still follow zoomMode.
void CZRKDReconstructionBasicTab::SetReconstructionData(CZRKDData* data, BOOL zoomMode, BOOL zoomFeature) {
  m_pData = data;
  m_bZoomMode = zoomMode;
  m_bZoomFeature = zoomFeature;
  if (!GetWidget()) return;
  InitializeControls();
  ShowZoomControls();
  UpdateControls();
}

void CZRKDReconstructionBasicTab::ShowZoomControls() {
  // The controls are found by ID, so this list has to match the IDs given in OnInitDialog.
  for (UINT nID : {1349u, 1150u, 1222u, 1223u, 1185u, 1225u, 1224u, 1226u})
    if (CWnd* pWnd = GetDlgItem(nID)) pWnd->ShowWindow(m_bZoomMode ? SW_SHOW : SW_HIDE);
}

void CZRKDReconstructionBasicTab::SetTrackbarRange() {
  // Only whole voxels count: a root of 100 mm at 0.3 mm gives 333.
  const double dMax = std::floor(m_pData->m_dmmFovDiameterRootVolume / m_pData->GetVoxelSize());
  // No voxel size (or a root below one voxel): the range 1..1.
  m_sliderFov.SetRange(1, dMax >= 1 && dMax < 2147483647.0 ? static_cast<int>(dMax) : 1, FALSE);
}

void CZRKDReconstructionBasicTab::InitializeControls() {
  if (!GetWidget() || !m_pData) return;
  m_cmbFilter.ResetContent();
  for (const std::wstring& desc : m_pData->m_astrFilterDesc) m_cmbFilter.AddString(desc);
  m_cmbVoxelSize.ResetContent();
  // The size is attached at the index AddString returns, so it stays with its text wherever the
  // entry lands in the list.
  for (const VoxelSizeChoice& choice : m_pData->m_lstVoxelSizes)
    m_cmbVoxelSize.SetItemData(m_cmbVoxelSize.AddString(choice.strText), SizeData(choice.fVoxelSize));
  m_cmbVoxelSize.SetReadOnly(m_pData->m_bEnableAdvancedFeatures ? FALSE : TRUE);
  // Without advanced features the zoom feature still allows picking a listed size but not typing
  // one; with neither, the box is disabled.
  m_cmbVoxelSize.EnableWindow(m_bZoomFeature || m_pData->m_bEnableAdvancedFeatures);
  // 1 lies in every range SetTrackbarRange can set, so the position is valid whatever the last
  // record left; UpdateControls sets the real one afterwards.
  m_sliderFov.SetPos(1);
  SetTrackbarRange();
  m_lblFovMin.SetWindowText(plat::FormatText(L"%.0f mm", 0.0));
  m_lblFovMax.SetWindowText(plat::FormatText(L"%.0f mm", m_pData->m_dmmFovDiameterRootVolume));
  m_editInterval.SetReadOnly(m_pData->m_bEnableAdvancedFeatures ? FALSE : TRUE);
  m_editThickness.SetReadOnly(m_pData->m_bEnableAdvancedFeatures ? FALSE : TRUE);
}

void CZRKDReconstructionBasicTab::UpdateControls() {
  if (!GetWidget() || !m_pData) return;
  CSmartLog_ log(kOrvellaLogChannel, L"CZRKDReconstructionBasicTab::UpdateControls()");
  // A case-insensitive prefix match that tries entry 0 last.
  int nFound = CB_ERR;
  const QString wanted = QString::fromStdWString(m_pData->m_strCurrentFilterDesc);
  // With three entries i runs 1, 2, 0. An empty list skips the loop and with it the modulo by
  // zero. An empty description is a prefix of any text, so it picks the first entry tried.
  for (int k = 1; k <= m_cmbFilter.GetCount() && nFound == CB_ERR; ++k) {
    const int i = k % m_cmbFilter.GetCount();
    std::wstring text;
    m_cmbFilter.GetLBText(i, text);
    if (QString::fromStdWString(text).startsWith(wanted, Qt::CaseInsensitive)) nFound = i;
  }
  m_cmbFilter.SetCurSel(nFound);
  for (int i = 0; i < m_cmbVoxelSize.GetCount(); ++i) {
    const float fData = DataSize(m_cmbVoxelSize.GetItemData(i));
    log.LogFormatLineW(L"fjmc| fData = %f, GetVoxelSize = %f", fData, m_pData->GetVoxelSize());
    // The entry holds a float and the record gives a double; a size such as 0.1 differs between
    // the two, so == would miss it.
    if (SameValue(fData, m_pData->GetVoxelSize())) {
      m_cmbVoxelSize.SetCurSel(i);
      break;
    }
  }
  m_spinThickness.SetPos(static_cast<float>(m_pData->m_iSliceThickness));
  m_spinInterval.SetPos(static_cast<float>(m_pData->m_iSliceInterval));
  m_sliderFov.SetPos(m_pData->GetFOVDiameterVoxels());
  UpdateLabels();
}

// This also rewrites the FOV edit, so call it only after that edit has been read. The slice labels
// are voxels times size: 5 voxels of 0.2 mm show 1.000 mm.
void CZRKDReconstructionBasicTab::UpdateLabels() {
  if (!GetWidget() || !m_pData) return;
  m_editFov.SetValue(static_cast<float>(m_pData->m_dmmFovDiameter));
  m_lblFovVoxels.SetWindowText(plat::FormatText(L"%d", m_pData->GetFOVDiameterVoxels()));
  m_lblThickness.SetWindowText(plat::FormatText(L"%.3f mm", m_pData->m_iSliceThickness * m_pData->GetVoxelSize()));
  m_lblInterval.SetWindowText(plat::FormatText(L"%.3f mm", m_pData->m_iSliceInterval * m_pData->GetVoxelSize()));
}

void CZRKDReconstructionBasicTab::PostUpdateFov() {
  CWnd* pTab = GetParent();
  // Posted, not sent, so the view handles it after the current handler has returned.
  if (CWnd* pView = pTab ? pTab->GetParent() : nullptr) pView->PostMessage(WMU_UPDATE_FOV, 0, 0);
}

// Takes over at most one changed field per call, in the order FOV, interval, thickness, voxel
// size. Changes are found by comparing each control with the record, so a control that still shows
// an older value would count as an edit.
void CZRKDReconstructionBasicTab::ApplyEditChanges() {
  if (!m_pData) return;
  CSmartLog_ log(kOrvellaLogChannel, L"CZRKDReconstructionBasicTab::ApplyEditChanges()");
  CZRKDData& data = *m_pData;
  const double dFov = m_editFov.GetValue();
  if (m_bZoomMode && !SameValue(dFov, data.m_dmmFovDiameter)) {
    log.LogFormatLineW(L"Changing FOV Diameter to %g", dFov);
    // The min comes first, so one voxel wins even when the root is smaller than that. With a root
    // of 200 and a voxel of 0.2, 250 becomes 200 and 0 becomes 0.2; UpdateLabels then puts the
    // bounded value into the edit.
    data.m_dmmFovDiameter = std::max(data.GetVoxelSize(), std::min(data.m_dmmFovDiameterRootVolume, dFov));
    m_sliderFov.SetPos(data.GetFOVDiameterVoxels());
    PostUpdateFov();
    UpdateLabels();
    return;
  }
  const struct {
    CNumEdit& edit;
    CZRKDSpinCtrl& spin;
    std::int32_t& value;
  } slices[] = {{m_editInterval, m_spinInterval, data.m_iSliceInterval},
                {m_editThickness, m_spinThickness, data.m_iSliceThickness}};
  for (const auto& s : slices) {
    const double dRounded = RoundHalfAwayBasic(s.edit.GetValue());
    // Compared before clamping: with 99 stored, a typed 150 still counts as a change, and SetPos
    // brings back 99.
    if (dRounded == s.value) continue;
    s.value = ClampSlices(dRounded);
    s.spin.SetPos(static_cast<float>(s.value));
    UpdateLabels();
    return;
  }
  const int nSel = m_cmbVoxelSize.GetCurSel();
  const bool bFromText = nSel == CB_ERR;
  // Typed text is a thousand times the stored size, while entry data already has the stored scale.
  // A typed 200 becomes 0.2 and is written back as 200.00.
  const double dSize = bFromText ? LeadingNumber(m_cmbVoxelSize.GetWindowText()) / 1000.0
                                 : static_cast<double>(DataSize(m_cmbVoxelSize.GetItemData(nSel)));
  if (SameValue(dSize, data.GetVoxelSize())) return;
  data.SetVoxelSize(dSize);
  UpdateLabels();
  if (bFromText) m_cmbVoxelSize.SetWindowText(plat::FormatText(L"%.2f", data.GetVoxelSize() * 1000));
}

void CZRKDReconstructionBasicTab::OnFilterChange() {
  if (!m_pData) return;
  const int nSel = m_cmbFilter.GetCurSel();
  if (nSel == CB_ERR) return;
  std::wstring text;
  m_cmbFilter.GetLBText(nSel, text);
  // The set is chosen by its text; UpdateControls likewise finds the entry by description, not by
  // index.
  m_pData->SelectVolumeFilterParamSet(text);
}

void CZRKDReconstructionBasicTab::OnVoxelSizeChange() {
  if (!m_pData) return;
  const int nSel = m_cmbVoxelSize.GetCurSel();
  if (nSel == CB_ERR) return;
  m_pData->SetVoxelSize(DataSize(m_cmbVoxelSize.GetItemData(nSel)));
  // The range counts voxels, so it must follow the new size and be set before the position, which
  // the old range might not hold: for a 100 mm root, going from 0.5 to 0.25 raises the maximum
  // from 200 to 400.
  SetTrackbarRange();
  m_sliderFov.SetPos(m_pData->GetFOVDiameterVoxels());
  PostUpdateFov();
  UpdateLabels();
}

void CZRKDReconstructionBasicTab::OnDeltaPosInterval() {
  if (!m_pData) return;
  m_pData->m_iSliceInterval = ClampSlices(m_spinInterval.GetPos());
  UpdateLabels();
}

void CZRKDReconstructionBasicTab::OnDeltaPosThickness() {
  if (!m_pData) return;
  m_pData->m_iSliceThickness = ClampSlices(m_spinThickness.GetPos());
  UpdateLabels();
}

void CZRKDReconstructionBasicTab::OnHScroll(UINT nSBCode, CWnd* pScrollBar) {
  if (!m_pData || pScrollBar != &m_sliderFov) return;
  // TB_THUMBTRACK comes throughout a drag, so the labels and the view follow the thumb; a keyboard
  // step is picked up at its closing TB_ENDTRACK.
  if (nSBCode != TB_THUMBPOSITION && nSBCode != TB_THUMBTRACK && nSBCode != TB_ENDTRACK) return;
  CZRKDData& data = *m_pData;
  const double p = m_sliderFov.GetPos();
  // Position 500 at 0.2 mm gives 100 mm. As the range was rounded down, the last position can fall
  // just short of the root: 333 at 0.3 mm is 99.9 of 100 mm.
  data.m_dmmFovDiameter = std::max(data.GetVoxelSize(), std::min(data.m_dmmFovDiameterRootVolume, p * data.GetVoxelSize()));
  UpdateLabels();
  PostUpdateFov();
}

LRESULT CZRKDReconstructionBasicTab::OnUpdateFOV(WPARAM, LPARAM) {
  if (m_pData && GetWidget()) {
    m_sliderFov.SetPos(m_pData->GetFOVDiameterVoxels());
    UpdateLabels();
  }
  return 1;
}

BOOL CZRKDReconstructionBasicTab::OnCommand(UINT nID, UINT nCode) {
  if (nID == IDC_FILTER && nCode == CBN_SELCHANGE) {
    OnFilterChange();
    return TRUE;
  }
  if (nID == IDC_VOXEL_SIZE && nCode == CBN_SELCHANGE) {
    OnVoxelSizeChange();
    return TRUE;
  }
  // Typed text reaches the record only at loss of focus; until then the record keeps its old
  // value.
  if ((nCode == EN_KILLFOCUS && (nID == IDC_THICKNESS || nID == IDC_FOV || nID == IDC_INTERVAL)) ||
      (nID == IDC_VOXEL_SIZE && nCode == CBN_KILLFOCUS_CODE)) {
    ApplyEditChanges();
    return TRUE;
  }
  return FALSE;
}

LRESULT CZRKDReconstructionBasicTab::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WMU_UPDATE_FOV) return OnUpdateFOV(wParam, lParam);
  if (message == WM_HSCROLL) {
    // lParam holds the control's handle. A target that is no CWnd becomes null, which OnHScroll
    // turns away since it accepts only the FOV trackbar.
    OnHScroll(LOWORD(wParam), dynamic_cast<CWnd*>(TargetFromHandle(reinterpret_cast<HWND>(lParam))));
    return 0;
  }
  return CZRKDReconstructionTab::WindowProc(message, wParam, lParam);
}
