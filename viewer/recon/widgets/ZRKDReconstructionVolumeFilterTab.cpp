/*
 * Fills five drop-down lists with the parameter-set names found in the record's pool, shows the
 * sets in force and turns the user's choice back into a list of ids for the record. The lists are
 * filled by InitializeControls before UpdateControls runs, because the current sets are looked up
 * among their entries. A click or a new list selection arrives in OnCommand and leads to
 * UpdateVolumeFilterParams, which reads the radio buttons through ExchangeChoices and searches the
 * pool again for the ids.
 */
#include "viewer/recon/widgets/ZRKDReconstructionVolumeFilterTab.h"

#include <QGridLayout>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <sstream>

#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "nodetree/Node.h"
#include "platform/text/Text.h"

namespace {

// Entries 0 to 4 belong to the smoothing group, 5 and 6 to the edge group. The texts, m_radio and
// the index arithmetic in OnInitDialog rely on this order.
constexpr UINT kRadioIds[7] = {1430, 1431, 1433, 1435, 1437, 1441, 1442};
const wchar_t* const kRadioTexts[7] = {L"None",           L"Median Filter",   L"Mean Filter",    L"Gaussian Filter",
                                       L"Bilateral Filter", L"None",          L"Sharpness Filter"};
constexpr UINT IDC_MEDIAN = 1432, IDC_MEAN = 1434, IDC_GAUSSIAN = 1436, IDC_BILATERAL = 1438, IDC_SHARPNESS = 1443;
// Indexed by m_iSmoothingFilter, so the order must stay that of the first five radio buttons.
// Entry 0 stands for no filter, and the code that uses the names starts at 1.
const char* const kSmoothing[5] = {"", "Median", "Mean", "Gaussian", "Bilateral"};

struct ParsedParam {
  std::string strFilter, strParamSetName, strId;
};

// Each text is a serialized node: the node's name is the filter, and two attributes carry the
// parameter-set name and the id.
ParsedParam Parse(const std::string& text) {
  std::istringstream in(text);
  const CNode node(in);
  return {node.GetName(), node.GetAttribute("strParamSetName").GetValue(), node.GetAttribute("id").GetValue()};
}

std::wstring SelectedText(const CComboBox& list) {
  std::wstring text;
  if (list.GetCurSel() != CB_ERR) list.GetLBText(list.GetCurSel(), text);
  return text;
}

}  // namespace

// The comparison is case-sensitive. An unknown filter gives null, and the callers then skip the
// entry.
CComboBox* CZRKDReconstructionVolumeFilterTab::ListOf(const std::string& strFilter) {
  if (strFilter == "Median") return &m_cmbMedian;
  if (strFilter == "Mean") return &m_cmbMean;
  if (strFilter == "Gaussian") return &m_cmbGaussian;
  if (strFilter == "Bilateral") return &m_cmbBilateral;
  if (strFilter == "Sharpness") return &m_cmbSharpness;
  return nullptr;
}

BOOL CZRKDReconstructionVolumeFilterTab::OnInitDialog() {
  CSmartLog_ log(kOrvellaLogChannel, L"fxMy| CZRKDReconstructionVolumeFilterTab::OnInitDialog()");
  // Two group boxes, each with its radio buttons and lists in a grid of its own.
  QGridLayout* pPage = Grid();
  CComboBox* lists[5] = {&m_cmbMedian, &m_cmbMean, &m_cmbGaussian, &m_cmbBilateral, &m_cmbSharpness};
  const UINT listIds[5] = {IDC_MEDIAN, IDC_MEAN, IDC_GAUSSIAN, IDC_BILATERAL, IDC_SHARPNESS};
  m_grpSmoothing.Create(L"Smoothing Filter", BS_GROUPBOX, RECT{0, 0, 200, 150}, this, 1428);
  m_grpEdge.Create(L"Edge Enhancement", BS_GROUPBOX, RECT{0, 0, 200, 60}, this, 1439);
  pPage->addWidget(m_grpSmoothing.GetWidget(), 0, 0);
  pPage->addWidget(m_grpEdge.GetWidget(), 1, 0);
  pPage->setRowStretch(2, 1);
  pPage->setVerticalSpacing(10);  // the edge group starts 10 pixels below the smoothing group
  auto* pSmoothing = new QGridLayout(m_grpSmoothing.GetWidget());
  auto* pEdge = new QGridLayout(m_grpEdge.GetWidget());
  for (int i = 0; i < 7; ++i) {
    const bool bEdge = i >= 5;
    CWnd* pOwner = bEdge ? &m_grpEdge : &m_grpSmoothing;
    m_radio[i].Create(kRadioTexts[i], BS_AUTORADIOBUTTON, RECT{0, 0, 100, 18}, pOwner, kRadioIds[i]);
    // Each group has its own grid, so edge buttons 5 and 6 go to rows 0 and 1 there.
    const int row = bEdge ? i - 5 : i;
    (bEdge ? pEdge : pSmoothing)->addWidget(m_radio[i].GetWidget(), row, 0);
    // The two "None" buttons have no list. Otherwise the list index is one less than the button's,
    // except for the last button: button 3 gets list 2 (Gaussian), button 6 gets list 4
    // (sharpness).
    const int nList = i == 0 || i == 5 ? -1 : (i == 6 ? 4 : i - 1);
    if (nList < 0) continue;
    lists[nList]->Create(CBS_DROPDOWNLIST, RECT{0, 0, 120, 22}, pOwner, listIds[nList]);
    (bEdge ? pEdge : pSmoothing)->addWidget(lists[nList]->GetWidget(), row, 1);
  }
  pSmoothing->setColumnStretch(1, 1);
  pEdge->setColumnStretch(1, 1);
  if (GetWidget()) {
    InitializeControls();
    UpdateControls();
  }
  return TRUE;
}

void CZRKDReconstructionVolumeFilterTab::InitializeControls() {
  CSmartLog_ log(kOrvellaLogChannel, L"fnJo| CZRKDReconstructionVolumeFilterTab::InitializeControls()");
  for (CComboBox* pList : {&m_cmbMedian, &m_cmbMean, &m_cmbGaussian, &m_cmbBilateral, &m_cmbSharpness}) {
    // Emptying the lists first lets this method run again without doubling the entries.
    pList->ResetContent();
    pList->SetCurSel(CB_ERR);
  }
  // Without a record the lists stay empty and the buttons keep their state.
  if (!m_pData) return;
  for (const std::string& text : m_pData->m_vecVolumeFilterParams) {
    const ParsedParam p = Parse(text);
    log.LogFormatLineW(L"AKaS| strFilterName   = %ls", plat::CodePageToWide(p.strFilter, plat::CP_THREAD_ACP).c_str());
    log.LogFormatLineW(L"DJJv| strParamSetName = %ls",
                       plat::CodePageToWide(p.strParamSetName, plat::CP_THREAD_ACP).c_str());
    if (CComboBox* pList = ListOf(p.strFilter))
      pList->AddString(plat::CodePageToWide(p.strParamSetName, plat::CP_THREAD_ACP));
  }
  const std::pair<CButton*, CComboBox*> filters[] = {{&m_radio[1], &m_cmbMedian},    {&m_radio[2], &m_cmbMean},
                                                      {&m_radio[3], &m_cmbGaussian}, {&m_radio[4], &m_cmbBilateral},
                                                      {&m_radio[6], &m_cmbSharpness}};
  for (const auto& [pRadio, pList] : filters) {
    // A filter with no parameter set in the pool cannot be chosen, so a selected filter has a name
    // to look up.
    pRadio->EnableWindow(pList->GetCount() > 0);
    pList->EnableWindow(pList->GetCount() > 0);
  }
  // Gaussian and bilateral only with advanced features; the layout closes the gap they leave, so the
  // edge group starts right below the shortened smoothing group.
  const int nShow = m_pData->m_bEnableAdvancedFeatures ? SW_SHOW : SW_HIDE;
  for (CWnd* pWnd : {static_cast<CWnd*>(&m_radio[3]), static_cast<CWnd*>(&m_cmbGaussian),
                     static_cast<CWnd*>(&m_radio[4]), static_cast<CWnd*>(&m_cmbBilateral)})
    pWnd->ShowWindow(nShow);
}

void CZRKDReconstructionVolumeFilterTab::UpdateControls() {
  CSmartLog_ log(kOrvellaLogChannel, L"Nsaq| CZRKDReconstructionVolumeFilterTab::UpdateControls()");
  m_iSmoothingFilter = m_iEdgeFilter = 0;
  // Each filled list starts on its first entry, so choosing its radio button alone already names a
  // parameter set.
  for (CComboBox* pList : {&m_cmbMedian, &m_cmbMean, &m_cmbGaussian, &m_cmbBilateral, &m_cmbSharpness})
    pList->SetCurSel(pList->GetCount() > 0 ? 0 : CB_ERR);
  if (m_pData)
    for (const std::string& text : m_pData->m_vecCurrentVolumeFilterParams) {
      const ParsedParam p = Parse(text);
      CComboBox* pList = ListOf(p.strFilter);
      if (!pList) continue;
      // The first entry that begins with the name, case-insensitive.
      const QString wanted = QString::fromStdWString(plat::CodePageToWide(p.strParamSetName, plat::CP_THREAD_ACP));
      // The search ends at the first hit, so the list order decides between entries with the same
      // beginning.
      int nFound = CB_ERR;
      for (int i = 0; i < pList->GetCount() && nFound == CB_ERR; ++i) {
        std::wstring entry;
        pList->GetLBText(i, entry);
        if (QString::fromStdWString(entry).startsWith(wanted, Qt::CaseInsensitive)) nFound = i;
      }
      // A set that is not in the list is passed over and does not select its filter's button.
      if (nFound == CB_ERR) continue;
      pList->SetCurSel(nFound);
      // When the record holds several sets of one group, the last one found decides the radio
      // button.
      if (p.strFilter == "Sharpness")
        m_iEdgeFilter = 1;
      else
        for (int k = 1; k < 5; ++k)
          if (p.strFilter == kSmoothing[k]) m_iSmoothingFilter = k;
    }
  ExchangeChoices(FALSE);
}

void CZRKDReconstructionVolumeFilterTab::ExchangeChoices(BOOL bSave) {
  if (bSave) {
    // Starting from 0 makes a group without a checked button count as "None".
    m_iSmoothingFilter = m_iEdgeFilter = 0;
    for (int i = 0; i < 5; ++i)
      if (m_radio[i].GetCheck() == BST_CHECKED) m_iSmoothingFilter = i;
    if (m_radio[6].GetCheck() == BST_CHECKED) m_iEdgeFilter = 1;
    return;
  }
  for (int i = 0; i < 5; ++i) m_radio[i].SetCheck(i == m_iSmoothingFilter ? BST_CHECKED : BST_UNCHECKED);
  m_radio[5].SetCheck(m_iEdgeFilter == 0 ? BST_CHECKED : BST_UNCHECKED);
  m_radio[6].SetCheck(m_iEdgeFilter == 1 ? BST_CHECKED : BST_UNCHECKED);
}

void CZRKDReconstructionVolumeFilterTab::UpdateVolumeFilterParams() {
  CSmartLog_ log(kOrvellaLogChannel, L"IFG8| CZRKDReconstructionVolumeFilterTab::UpdateVolumeFilterParams()");
  // The two filter indices used below must first be read from the radio buttons.
  ExchangeChoices(TRUE);
  if (!m_pData) return;
  std::vector<std::pair<std::string, std::string>> wanted;
  // Same indexing as kSmoothing. The null entry is never dereferenced, because only indices 1 to 4
  // pass the test below.
  CComboBox* smoothingLists[5] = {nullptr, &m_cmbMedian, &m_cmbMean, &m_cmbGaussian, &m_cmbBilateral};
  if (m_iSmoothingFilter >= 1 && m_iSmoothingFilter <= 4)
    wanted.emplace_back(kSmoothing[m_iSmoothingFilter],
                        plat::WideToCodePage(SelectedText(*smoothingLists[m_iSmoothingFilter]), plat::CP_THREAD_ACP));
  if (m_iEdgeFilter == 1)
    wanted.emplace_back("Sharpness", plat::WideToCodePage(SelectedText(m_cmbSharpness), plat::CP_THREAD_ACP));
  std::string strId;
  // Filter and name must both match exactly, and the break takes one id for each wanted filter
  // even if the pool holds duplicates. Ids 12 and 30 give "12+30+", and the last plus sign is
  // removed below.
  for (const auto& [strFilter, strName] : wanted)
    for (const std::string& text : m_pData->m_vecVolumeFilterParams) {
      const ParsedParam p = Parse(text);
      if (p.strFilter == strFilter && p.strParamSetName == strName) {
        strId += p.strId + "+";
        break;
      }
    }
  if (!strId.empty() && strId.back() == '+') strId.pop_back();
  m_pData->SetCurrentVolumeFilterParams(plat::CodePageToWide(strId, plat::CP_THREAD_ACP));
}

BOOL CZRKDReconstructionVolumeFilterTab::OnCommand(UINT nID, UINT nCode) {
  const bool bRadio = nCode == BN_CLICKED && std::find(std::begin(kRadioIds), std::end(kRadioIds), nID) != std::end(kRadioIds);
  const bool bList = nCode == CBN_SELCHANGE && (nID == IDC_MEDIAN || nID == IDC_MEAN || nID == IDC_GAUSSIAN ||
                                                nID == IDC_BILATERAL || nID == IDC_SHARPNESS);
  // Other notifications, such as a list being opened, are left to the base class.
  if (!bRadio && !bList) return FALSE;
  // A list change also takes this way. If that list's radio button is not checked, its new
  // selection does not enter the result.
  UpdateVolumeFilterParams();
  return TRUE;
}
