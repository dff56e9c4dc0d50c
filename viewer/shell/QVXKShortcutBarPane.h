// CQVXKShortcutBarPane: the base of the viewer's shortcut-bar panes (Main, Settings, Data,
// Reconstruction). With a theme every pane starts with the panel switcher (no caption shown).
// A click on an expandable caption that changes its state repaints every child window; a right
// click opens "Expand All"/"Contract All" unless the active document's context menu is off (a
// drawing tool is active), which is then switched on instead; both commands leave the first item
// as it is. The pane owns the views it creates.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/ShortcutBar.h"
#include "viewer/shell/ShellServices.h"

// Control ids and string ids of the panes.
constexpr UINT IDC_PANEL_SWITCHER = 59680;
constexpr UINT ID_SHORTCUT_EXPAND_ALL = 33392;
constexpr UINT ID_SHORTCUT_CONTRACT_ALL = 33393;
constexpr UINT IDR_SHORTCUT_PANE_MENU = 544;
constexpr UINT IDS_PANEL_SWITCHER = 457;

class CQVXKShortcutBarPane : public CXTPShortcutBarPane {
 public:
  CQVXKShortcutBarPane();
  ~CQVXKShortcutBarPane() override;

  using CXTPShortcutBarPane::Create;
  // The pane on the bar, with the panel switcher when a theme is loaded.
  virtual bool Create(const std::wstring& caption, CXTPShortcutBar* pBar, const CPaneCreateContext* pContext);
  virtual void EnableFeatures(DWORD dwFeatures);

  void OnPaint() override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnContextMenu(CWnd* pWnd, CPoint pos) override;
  void OnExpandAll();
  void OnContractAll();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  static constexpr UINT kWmCommand = 0x0111;

  CWnd* m_pPanelSwitcherView = nullptr;
  // The pane's views, in the order they were made.
  const std::vector<std::unique_ptr<CWnd>>& GetPaneViews() const { return m_views; }

 protected:
  // Shows the pane's context menu at the screen position; the chosen command, 0 for none.
  virtual UINT TrackContextMenu(CPoint pos);
  // Makes the view of the class as a visible child with the id; null (the view deleted) on failure.
  CWnd* CreatePaneView(const std::string& className, UINT nID);
  // Zero item margins and no pane caption: the last step of every pane's Create.
  void FinishCreate();
  std::wstring Text(UINT nID) const;

  CPaneCreateContext m_context;

 private:
  std::vector<std::unique_ptr<CWnd>> m_views;
  CViewClassFactory m_defaultFactory;
};
