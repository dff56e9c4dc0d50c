// CShortcutPaneMain: the "Main" category: view, layout, filter, overlay, tool, file and annotation
// list items. Their expanded states come from HKCU "SOFTWARE\Halvex\Orvella\GUIState" at creation
// (0 and 2 collapsed, anything else or nothing expanded) and are written back when the pane goes,
// except values 2 and 3, which pin an item's start state. The filters item exists only with the
// filter library. Without the curved-MPR feature (0x40) the "SLNR View" item shuts for good.
#pragma once
#include "viewer/shell/QVXKShortcutBarPane.h"

constexpr const wchar_t* kGUIStateKey = L"SOFTWARE\\Halvex\\Orvella\\GUIState";
constexpr DWORD kFeatureCurvedMPR = 0x40;

class CShortcutPaneMain : public CQVXKShortcutBarPane {
 public:
  CShortcutPaneMain();
  ~CShortcutPaneMain() override;

  using CQVXKShortcutBarPane::Create;
  bool Create(const std::wstring& caption, CXTPShortcutBar* pBar, const CPaneCreateContext* pContext) override;
  void EnableFeatures(DWORD dwFeatures) override;

  CWnd* m_pToolsView = nullptr;
  CWnd* m_pSLNRLayoutView = nullptr;
  CWnd* m_pXYZLayoutView = nullptr;
  CWnd* m_pMainFormView = nullptr;
  CWnd* m_pAnnotationReportView = nullptr;
  CWnd* m_pFileView = nullptr;
  CWnd* m_pOverlayView = nullptr;
  CWnd* m_pFiltersView = nullptr;
  CXTPShortcutBarPaneItem* m_pItemMainView = nullptr;
  CXTPShortcutBarPaneItem* m_pItemXYZView = nullptr;
  CXTPShortcutBarPaneItem* m_pItemSLNRView = nullptr;
  CXTPShortcutBarPaneItem* m_pItemFilters = nullptr;
  CXTPShortcutBarPaneItem* m_pItemOverlays = nullptr;
  CXTPShortcutBarPaneItem* m_pItemTools = nullptr;
  CXTPShortcutBarPaneItem* m_pItemFiles = nullptr;
  CXTPShortcutBarPaneItem* m_pItemAnnotationList = nullptr;

 private:
  struct StateItem {
    CXTPShortcutBarPaneItem* item;
    const wchar_t* value;
  };
  std::vector<StateItem> StateItems() const;
  void ReadExpandedStates();
  void SaveExpandedStates();
};
