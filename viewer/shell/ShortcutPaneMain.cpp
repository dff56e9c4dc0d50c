/*
 * Builds the main category and carries its items' expanded states across runs. Create makes the
 * views, adds an item for each, then applies the states stored in the registry; the destructor
 * writes the states back. Both directions go through StateItems, which pairs each existing item
 * with its registry value name.
 */
#include "viewer/shell/ShortcutPaneMain.h"

#include "foundation/Registry/RegistryEx.h"
#include "platform/ui/core/StringTable.h"

namespace {
const plat::ui::NeutralTexts kMainPaneTexts{{375, L"View"},
                                            {423, L"XYZ View"},
                                            {263, L"SLNR View"},
                                            {291, L"Filters"},
                                            {384, L"Measurements and Overlays"},
                                            {262, L"Tools"},
                                            {470, L"Files"},
                                            {424, L"Measurements, Annotations & Implants"}};
// Stands for a value that is not stored. It differs from 0, 2 and 3, so such an item starts
// expanded and gets its state written on saving.
constexpr DWORD kNoValue = 0xFFFFFFFFu;
}  // namespace

CShortcutPaneMain::CShortcutPaneMain() = default;

// The items must still be alive here, since each is asked whether it is expanded. After a Create
// that failed before adding items, nothing is written.
CShortcutPaneMain::~CShortcutPaneMain() {
  SaveExpandedStates();
}

// A view that cannot be made ends the call before the first item is added.
bool CShortcutPaneMain::Create(const std::wstring& caption, CXTPShortcutBar* pBar, const CPaneCreateContext* pContext) {
  if (!CQVXKShortcutBarPane::Create(caption, pBar, pContext)) return false;
  if (!(m_pToolsView = CreatePaneView("CAnnotationToolsView", 59659))) return false;
  if (!(m_pSLNRLayoutView = CreatePaneView("CSLNRLayoutView", 59660))) return false;
  if (!(m_pXYZLayoutView = CreatePaneView("CXYZLayoutView", 59661))) return false;
  if (!(m_pAnnotationReportView = CreatePaneView("CAnnotationReportView", 59663))) return false;
  if (!(m_pMainFormView = CreatePaneView("CMainFormView", 59664))) return false;
  if (!(m_pFileView = CreatePaneView("CFileView", 59674))) return false;
  if (!(m_pOverlayView = CreatePaneView("COverlayView", 59675))) return false;
  // An absent filter library is no failure: the view pointer stays null and the item is left out
  // below.
  if (m_context.pFilterLibrary && m_context.pFilterLibrary->IsFilterLibraryAvailable()) {
    if (!(m_pFiltersView = CreatePaneView("CFiltersView", 59681))) return false;
  }
  m_pItemMainView = AddItem(Text(375), m_pMainFormView, DialogUnitsToPixelsY(m_pMainFormView, 41));
  m_pItemXYZView = AddItem(Text(423), m_pXYZLayoutView, DialogUnitsToPixelsY(m_pXYZLayoutView, 68));
  m_pItemSLNRView = AddItem(Text(263), m_pSLNRLayoutView, DialogUnitsToPixelsY(m_pSLNRLayoutView, 41));
  if (m_pFiltersView) m_pItemFilters = AddItem(Text(291), m_pFiltersView, DialogUnitsToPixelsY(m_pFiltersView, 76));
  m_pItemOverlays = AddItem(Text(384), m_pOverlayView, DialogUnitsToPixelsY(m_pOverlayView, 41));
  m_pItemTools = AddItem(Text(262), m_pToolsView, DialogUnitsToPixelsY(m_pToolsView, 70));
  m_pItemFiles = AddItem(Text(470), m_pFileView, DialogUnitsToPixelsY(m_pFileView, 41));
  m_pItemAnnotationList = AddItem(Text(424), m_pAnnotationReportView, DialogUnitsToPixelsY(m_pToolsView, 70));
  // Must come after the last AddItem, because StateItems passes over items that are still null.
  ReadExpandedStates();
  FinishCreate();
  return true;
}

// An item that was not made is dropped, so its stored value is neither read nor overwritten and is
// kept for a run that has the item.
std::vector<CShortcutPaneMain::StateItem> CShortcutPaneMain::StateItems() const {
  const StateItem all[] = {{m_pItemMainView, L"iMainViewPanelExpanded"},
                           {m_pItemXYZView, L"iXYZViewPanelExpanded"},
                           {m_pItemSLNRView, L"iSLNRViewPanelExpanded"},
                           {m_pItemFilters, L"iFiltersPanelExpanded"},
                           {m_pItemOverlays, L"iOverlayPanelExpanded"},
                           {m_pItemTools, L"iAnnotationPanelExpanded"},
                           {m_pItemFiles, L"iFilePanelExpanded"},
                           {m_pItemAnnotationList, L"iAnnotationListPanelExpanded"}};
  std::vector<StateItem> items;
  for (const auto& s : all)
    if (s.item) items.push_back(s);
  return items;
}

void CShortcutPaneMain::ReadExpandedStates() {
  CRegistryEx reg(HKEY_CURRENT_USER, kGUIStateKey, 0);
  for (const auto& s : StateItems()) {
    const DWORD stored = reg.ReadDWord(s.value, kNoValue);
    // Stored 0 or 2 gives collapsed; 1, 3 or kNoValue gives expanded.
    s.item->SetExpanded(!(stored == 0 || stored == 2));
  }
}

void CShortcutPaneMain::SaveExpandedStates() {
  CRegistryEx reg(HKEY_CURRENT_USER, kGUIStateKey, 1);
  for (const auto& s : StateItems()) {
    // The present value is read first so that a pinned one survives: with 3 stored, an item the
    // user collapsed stays 3 and opens expanded next time.
    const DWORD stored = reg.ReadDWord(s.value, kNoValue);
    if (stored == 2 || stored == 3) continue;
    reg.WriteInt(s.value, s.item->IsExpanded() ? 1 : 0);
  }
}

void CShortcutPaneMain::EnableFeatures(DWORD dwFeatures) {
  // Only the one bit counts: 0x41 leaves the item as it is, 0x01 shuts it. So does a call before
  // Create has made the item.
  if ((dwFeatures & kFeatureCurvedMPR) != 0 || !m_pItemSLNRView) return;
  m_pItemSLNRView->SetExpandable(false);
  if (m_pItemSLNRView->IsExpanded()) m_pItemSLNRView->SetExpanded(false);
}
