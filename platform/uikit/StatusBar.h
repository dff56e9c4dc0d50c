// CXTPStatusBar: the status bar of a main window, one text pane per indicator id. Pane 0 stretches
// (it shows messages); the others fit their text. OnUpdateCmdUI runs every pane's update rule
// through a command target, and a rule's SetText becomes the pane's text; panes without a rule keep
// their text. User-interface thread only.
#pragma once
#include <QFont>
#include <QPointer>
#include <QStatusBar>
#include <string>
#include <vector>

#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/Wnd.h"

class QLabel;

class CXTPStatusBar {
 public:
  CXTPStatusBar();
  ~CXTPStatusBar();
  CXTPStatusBar(const CXTPStatusBar&) = delete;
  CXTPStatusBar& operator=(const CXTPStatusBar&) = delete;

  // Makes the bar the status bar of the frame (its widget must be a QMainWindow); FALSE otherwise
  // or when made already.
  BOOL Create(CWnd* pParentFrame, UINT nID);
  BOOL Create(QWidget* pMainWindow, UINT nID);
  UINT GetDlgCtrlID() const { return m_nID; }
  QStatusBar* GetWidget() const { return m_pBar.data(); }

  // One pane per id, replacing the panes there were; FALSE without a bar.
  BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
  int GetCount() const { return static_cast<int>(m_panes.size()); }
  UINT GetItemID(int nIndex) const;   // 0 when out of range
  int CommandToIndex(UINT nID) const;  // -1 when no pane has the id
  BOOL SetPaneText(int nIndex, const std::wstring& text);
  std::wstring GetPaneText(int nIndex) const;
  void SetFont(const QFont& font);

  BOOL IsWindowVisible() const;
  void ShowWindow(BOOL bShow);

  void OnUpdateCmdUI(CCmdTarget* pTarget);

 private:
  struct Pane {
    UINT nID;
    QLabel* pLabel;
  };
  QPointer<QStatusBar> m_pBar;
  UINT m_nID = 0;
  std::vector<Pane> m_panes;
};
