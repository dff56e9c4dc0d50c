/*
 * Runs the volume filter dialog and finds the filter settings for data from the older renderer.
 * OnInitDialog copies m_settings into the controls and OnOK copies the controls back, so the
 * settings must be filled in before DoModal. LoadLegacyRavoFilterSettings goes through its sources
 * in order and opens the dialog only when the registry gives nothing. Values taken from the older
 * key are saved, so that the next call can find them in the first step.
 */
#include "viewer/panels/VolumeFilterDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <algorithm>
#include <climits>
#include <cmath>

#include "foundation/Registry/RegistryEx.h"
#include "platform/ui/widgets/WinApp.h"

namespace {

const wchar_t* const kIntroText =
    L"This data does not contain volume filter information. Below are the suggested filter settings. Please "
    L"confirm the desired settings before proceeding.";

// An edit's value as an integer: truncated; outside the 32-bit range the smallest integer.
int EditInteger(CNumEdit& edit) {
  const double value = static_cast<double>(edit.GetValue());
  // Converting a float outside the int range is undefined, so such values are caught first. 3.7
  // gives 3, while 3e9 gives INT_MIN, which the clamps in OnOK then turn into the lowest allowed
  // value, not the highest.
  if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return INT_MIN;
  return static_cast<int>(value);
}

// A registry key whose values can be asked for whether they exist.
class CProbeKey : public CRegistryEx {
 public:
  using CRegistryEx::CRegistryEx;
  // Answers false and leaves iValue alone when the value cannot be read, so a stored 0 can be told
  // from a missing one.
  bool Read(const wchar_t* lpszName, int& iValue) const {
    DWORD dw = 0;
    if (!ReadFourBytes(lpszName, dw)) return false;
    iValue = static_cast<int>(dw);
    return true;
  }
};

}  // namespace

CVolumeFilterDialog::CVolumeFilterDialog(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CVolumeFilterDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(L"Volume Filter");
  // Qt owns the grid and the labels through the dialog's widget, so nothing here deletes them.
  auto* pGrid = new QGridLayout(GetWidget());
  auto* pIntro = new QLabel(QString::fromStdWString(kIntroText));
  pIntro->setWordWrap(true);
  pGrid->addWidget(pIntro, 0, 0, 1, 3);
  const auto label = [pGrid](const wchar_t* text, int row) { pGrid->addWidget(new QLabel(QString::fromStdWString(text)), row, 0); };
  label(L"Filter Type:", 1);
  m_comboFilter.Create(0, RECT{0, 0, 120, 22}, this, IDC_FILTER_TYPE);
  pGrid->addWidget(m_comboFilter.GetWidget(), 1, 1, 1, 2);
  label(L"Median Radius:", 2);
  m_editMedian.Create(ES_AUTOHSCROLL, RECT{0, 0, 84, 21}, this, IDC_MEDIAN);
  m_spinMedian.Create(0, RECT{0, 0, 16, 24}, this, IDC_SPIN_MEDIAN);
  pGrid->addWidget(m_editMedian.GetWidget(), 2, 1);
  pGrid->addWidget(m_spinMedian.GetWidget(), 2, 2);
  label(L"Binning:", 3);
  m_editBinning.Create(ES_AUTOHSCROLL, RECT{0, 0, 84, 21}, this, IDC_BINNING);
  m_spinBinning.Create(0, RECT{0, 0, 16, 24}, this, IDC_SPIN_BINNING);
  pGrid->addWidget(m_editBinning.GetWidget(), 3, 1);
  pGrid->addWidget(m_spinBinning.GetWidget(), 3, 2);
  m_checkDontAsk.Create(L"Don't ask me again", BS_AUTOCHECKBOX, RECT{0, 0, 140, 18}, this, IDC_DONT_ASK);
  pGrid->addWidget(m_checkDontAsk.GetWidget(), 4, 0, 1, 2);
  m_buttonOK.Create(L"OK", BS_DEFPUSHBUTTON, RECT{0, 0, 75, 23}, this, IDOK);
  pGrid->addWidget(m_buttonOK.GetWidget(), 4, 2);

  // Both pairs step by 1 in whole numbers, the median up to 5 and the binning up to 6, the same
  // upper limits as the clamps in OnOK.
  for (auto [pEdit, pSpin, fMax] : {std::tuple{&m_editMedian, &m_spinMedian, 5.0f}, std::tuple{&m_editBinning, &m_spinBinning, 6.0f}}) {
    pSpin->SetRange(1, fMax);
    pSpin->SetBuddy(pEdit);
    pSpin->SetDelta(1);
    pEdit->SetDecimalPlaces(0);
    pEdit->SetRange(1, fMax);
  }
  m_editMedian.SetValue(static_cast<float>(m_settings.iMedian));
  m_editBinning.SetValue(static_cast<float>(m_settings.iBinning));
  const std::pair<const wchar_t*, int> filters[] = {{L"Mean", CVolumeFilterSettings::FILTER_MEAN},
                                                    {L"Median", CVolumeFilterSettings::FILTER_MEDIAN}};
  for (const auto& [text, data] : filters) m_comboFilter.SetItemData(m_comboFilter.AddString(text), data);
  // The selection is cleared first and then matched by item data, not position. A filter type that
  // is not in the list leaves nothing selected.
  m_comboFilter.SetCurSel(-1);
  for (int i = 0; i < m_comboFilter.GetCount(); ++i)
    if (m_comboFilter.GetItemData(i) == m_settings.eFilter) m_comboFilter.SetCurSel(i);
  // Selecting an item from code sends no CBN_SELCHANGE, so the initial enabled state is set here
  // by hand.
  const BOOL bMedian = m_settings.eFilter == CVolumeFilterSettings::FILTER_MEDIAN;
  m_editMedian.EnableWindow(bMedian);
  m_spinMedian.EnableWindow(bMedian);
  m_checkDontAsk.SetCheck(m_bDontAskAgain ? BST_CHECKED : BST_UNCHECKED);
  return TRUE;
}

BOOL CVolumeFilterDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_FILTER_TYPE && HIWORD(wParam) == CBN_SELCHANGE) {
    OnSelChangeFilterType();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CVolumeFilterDialog::OnSelChangeFilterType() {
  const int sel = m_comboFilter.GetCurSel();
  // No selection counts as not median, which disables both controls.
  const BOOL bMedian = sel >= 0 && m_comboFilter.GetItemData(sel) == CVolumeFilterSettings::FILTER_MEDIAN;
  m_editMedian.EnableWindow(bMedian);
  m_spinMedian.EnableWindow(bMedian);
}

// The controls are read before the base class ends the dialog.
void CVolumeFilterDialog::OnOK() {
  m_bDontAskAgain = m_checkDontAsk.GetCheck() == BST_CHECKED ? TRUE : FALSE;
  const int sel = m_comboFilter.GetCurSel();
  // With nothing selected the filter type given by the caller is kept.
  if (sel >= 0) m_settings.eFilter = static_cast<int>(m_comboFilter.GetItemData(sel));
  m_settings.iMedian = std::clamp(EditInteger(m_editMedian), 0, 5);
  m_settings.iBinning = std::clamp(EditInteger(m_editBinning), 1, 6);
  CDialog::OnOK();
}

CVolumeFilterSettings LoadLegacyRavoFilterSettings() {
  // These values also fill the gaps: if the older key holds only a binning of 9, the result is
  // mean, median 2 and binning 6, and that is what gets stored.
  CVolumeFilterSettings settings(CVolumeFilterSettings::FILTER_MEAN, 2, 2);
  if (settings.LoadRegistry(kLegacyRavoFilterKey)) return settings;
  const CProbeKey ravo(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Ravo");
  bool bFound = false;
  int iValue = 0;
  if (ravo.Read(L"iBinningVolumeSlice", iValue)) settings.iBinning = std::clamp(iValue, 1, 6), bFound = true;
  if (ravo.Read(L"iFilterTypeSlice", iValue)) settings.eFilter = iValue, bFound = true;
  if (ravo.Read(L"iFilterRadiusSlice", iValue)) settings.iMedian = std::clamp(iValue, 0, 5), bFound = true;
  if (bFound) {
    settings.SaveRegistry(kLegacyRavoFilterKey);
    return settings;
  }
  CVolumeFilterDialog dialog(AfxGetMainWnd());
  dialog.m_settings.Assign(settings);
  if (dialog.DoModal() == IDOK) {
    settings.Assign(dialog.m_settings);
    // With the box cleared the confirmed settings are used this once and the dialog appears again
    // next time. The box starts out checked.
    if (dialog.m_bDontAskAgain) settings.SaveRegistry(kLegacyRavoFilterKey);
  }
  // After Cancel these are still the suggested values; the caller is not told that nothing was
  // confirmed.
  return settings;
}
