// CXTPDockingPaneManager: the docking panes of a main window, each a QDockWidget whose open,
// hidden or closed state the manager keeps itself (a pane behind another pane's tab is open: Qt
// reports it as not visible, the manager does not).
// - CreatePane docks a pane on a side of the frame (or beside a neighbour); AttachPane joins it to
//   the neighbour's tab group. Each pane has a site window (GetSite) that content windows are
//   created in and attached to; the minimum size applies to that site.
// - The notification handler gets kDockingPaneShowWindow before ShowPane shows a pane and when a
//   pane comes into view by other means (the frame shown, its tab clicked to the front), and
//   kDockingPaneStateChanged after a pane was closed (also by its close button), hidden, reopened,
//   floated or docked elsewhere.
// - SaveState/LoadState keep every pane's state, side, floating flag, tab group and front tab in
//   the registry below HKEY_CURRENT_USER; loading changes only the panes the saved state names.
// User-interface thread only.
#pragma once
#include <QDockWidget>
#include <QIcon>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/widgets/Wnd.h"

class QMainWindow;
class CXTPDockingPaneManager;

enum XTPDockingPaneDirection {
  xtpPaneDockLeft = 0,
  xtpPaneDockRight = 1,
  xtpPaneDockTop = 2,
  xtpPaneDockBottom = 3,
};

constexpr WPARAM kDockingPaneShowWindow = 1;
constexpr WPARAM kDockingPaneStateChanged = 4;

class CXTPDockingPane {
 public:
  UINT GetID() const { return m_nID; }
  std::wstring GetTitle() const;
  void SetTitle(const std::wstring& title);
  void SetIcon(const QIcon& icon);
  QIcon GetIcon() const;

  // The window the content lives in; content windows are created as its children.
  CWnd* GetSite() { return &m_site; }
  // The attached content window, or null.
  CWnd* GetChild() const { return m_pChild; }
  // Makes the window (a child of the site or not) the pane's content, filling the site.
  void Attach(CWnd* pWnd);

  void SetMinTrackSize(CSize size);
  CSize GetMinTrackSize() const { return m_minTrack; }

  BOOL IsClosed() const { return m_state == State::Closed; }
  BOOL IsHidden() const { return m_state == State::Hidden; }
  // The pane's tab is the front one of its group (or it has no group) and it is open.
  BOOL IsSelected() const;
  QDockWidget* GetDockWidget() const { return m_pDock.data(); }

 private:
  friend class CXTPDockingPaneManager;
  enum class State { Open = 0, Hidden = 1, Closed = 2 };
  UINT m_nID = 0;
  QPointer<QDockWidget> m_pDock;
  CWnd m_site;
  CWnd* m_pChild = nullptr;
  CSize m_minTrack;
  State m_state = State::Open;
  bool m_bInView = false;            // Qt shows the dock (its tab in front)
  std::vector<UINT> m_groupPartners;  // the group it had when it was last closed or hidden
};

class CXTPDockingPaneManager {
 public:
  CXTPDockingPaneManager();
  ~CXTPDockingPaneManager();
  CXTPDockingPaneManager(const CXTPDockingPaneManager&) = delete;
  CXTPDockingPaneManager& operator=(const CXTPDockingPaneManager&) = delete;

  // The frame's widget must be a QMainWindow; FALSE otherwise or when installed already.
  BOOL InstallDockingPanes(CWnd* pFrame);
  BOOL InstallDockingPanes(QMainWindow* pMainWindow);

  // A pane with the id (its title the string of the id), docked on the side, or in the
  // neighbour's area after it (right of it for left and right, below it for top and bottom); the
  // rectangle's size is the wanted initial size. Null without a frame or when the id exists already.
  CXTPDockingPane* CreatePane(UINT nID, const CRect& rect, XTPDockingPaneDirection direction,
                              CXTPDockingPane* pNeighbour = nullptr);
  // Joins the pane to the neighbour's tab group; the neighbour's tab stays in front.
  void AttachPane(CXTPDockingPane* pPane, CXTPDockingPane* pNeighbour);

  CXTPDockingPane* FindPane(UINT nID) const;
  const std::vector<std::unique_ptr<CXTPDockingPane>>& GetPaneList() const { return m_panes; }

  // Opens the pane (bringing its tab to the front); with focus it also takes the keyboard focus.
  void ShowPane(UINT nID, BOOL bSetFocus = TRUE);
  void ShowPane(CXTPDockingPane* pPane, BOOL bSetFocus = TRUE);
  void ClosePane(UINT nID);
  void ClosePane(CXTPDockingPane* pPane);
  // Hidden: collapsed away but not closed.
  void HidePane(UINT nID);
  void HidePane(CXTPDockingPane* pPane);
  // An unknown id counts as closed, not hidden.
  BOOL IsPaneClosed(UINT nID) const;
  BOOL IsPaneHidden(UINT nID) const;
  // The panes that share a tab group with the pane, the pane included, in creation order; a
  // closed or hidden pane stays in the group it left.
  std::vector<CXTPDockingPane*> GetTabGroup(const CXTPDockingPane* pPane) const;

  void SetNotifyHandler(std::function<LRESULT(WPARAM nCode, CXTPDockingPane* pPane)> handler) {
    m_notify = std::move(handler);
  }

  // The state of every pane under the key (a path below HKEY_CURRENT_USER). FALSE when the key
  // cannot be written, or (LoadState) read.
  BOOL SaveState(const std::wstring& strKey) const;
  BOOL LoadState(const std::wstring& strKey);

 private:
  LRESULT Notify(WPARAM nCode, CXTPDockingPane* pPane);
  void SetState(CXTPDockingPane* pPane, CXTPDockingPane::State state);
  void Wire(CXTPDockingPane* pPane);
  void RememberGroup(CXTPDockingPane* pPane);

  QMainWindow* m_pMain = nullptr;
  std::vector<std::unique_ptr<CXTPDockingPane>> m_panes;
  std::function<LRESULT(WPARAM, CXTPDockingPane*)> m_notify;
  CXTPDockingPane* m_pChanging = nullptr;  // the pane the manager itself shows or hides
};
