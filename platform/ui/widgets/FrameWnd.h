// CFrameWnd: the main window over QMainWindow, holding the active view as its central widget and
// the commands as QActions carrying their ids (menus, toolbars and shortcuts share them).
// Commands route as in MFC: the active view (then its document), the frame's own table
// (OnFrameCmdMsg), the application. UpdateCommandUI runs every action's update rule through that
// route; an action without a rule is enabled exactly when some target handles its command. An
// action triggered (a shortcut, a menu item, a button) asks its rule again first and does nothing
// while the rule disables it, whatever state the action showed.
// A key of an enabled shortcut pressed in a focused text field of the frame's window or of a tool
// window of the frame's (a floating pane) (a line, spin box or text edit taking typed text) goes to
// the field first; the shortcut acts when the field leaves the key to its parents (a line edit its
// Esc, say), before any window of ours above it.
// Closing the frame closes its document, destroys the window and, for the application's main
// window, ends the application's event loop.
#pragma once
#include <QAction>
#include <QKeySequence>
#include <QPointer>
#include <vector>
#include <map>
#include <memory>

#include "platform/ui/widgets/View.h"

// The shortcuts of a frame's actions, taken off them while something else owns the keyboard.
struct CAcceleratorTable {
  std::vector<std::pair<QPointer<QAction>, QList<QKeySequence>>> entries;
};
using HACCEL = std::shared_ptr<CAcceleratorTable>;

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)

 public:
  CFrameWnd();
  ~CFrameWnd() override;

  CView* GetActiveView() const { return m_pActiveView; }
  void SetActiveView(CView* pView);
  CDocument* GetActiveDocument() const;
  // The frame owns the view from now on; it becomes the central widget and the active view.
  BOOL CreateView(std::unique_ptr<CView> pView, UINT nID);
  // Shows the frame and runs the active view's OnInitialUpdate.
  void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);

  // A command action of the frame (made on first use; its shortcut works while the frame lives).
  QAction* AddCommand(UINT nID, const QString& text, const QKeySequence& shortcut = QKeySequence());
  QAction* FindCommand(UINT nID) const;
  // Takes the shortcuts off every action of the frame and answers them; null (and nothing
  // changes) while they are off already. RestoreAccelerators puts a table's shortcuts back.
  HACCEL DetachAccelerators();
  void RestoreAccelerators(const HACCEL& hAccel);
  void UpdateCommandUI();
  // Runs one command's update rule onto its action; whether the command is enabled (false for a
  // command the frame does not have). A command's action runs it only when this says enabled.
  bool UpdateCommandUI(UINT nID);

  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;
  void OnClose() override;

  BOOL m_bAutoMenuEnable = TRUE;

 protected:
  // The frame's own commands; the default has none.
  virtual BOOL OnFrameCmdMsg(UINT nID, int nCode, void* pExtra);
  QWidget* CreateWidget(QWidget* pParent) override;

 private:
  CView* m_pActiveView = nullptr;
  std::unique_ptr<CView> m_pOwnedView;
  std::map<UINT, QAction*> m_commands;
  bool m_bAcceleratorsDetached = false;
  class CEditorKeyRouter;
  std::unique_ptr<CEditorKeyRouter> m_pKeyRouter;
};
