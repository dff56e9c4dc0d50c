#include "platform/ui/widgets/FrameWnd.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>

#include "platform/ui/core/CmdUI.h"
#include "platform/ui/widgets/WinApp.h"
#include "platform/ui/widgets/WndWidget.h"

IMPLEMENT_DYNCREATE(CFrameWnd, CObject)

namespace {

// The update rule's results go straight to the action.
class CActionCmdUI : public CCmdUI {
 public:
  CActionCmdUI(UINT nID, QAction* pAction) : CCmdUI(nID), m_pAction(pAction) {}
  void Enable(BOOL bOn) override {
    CCmdUI::Enable(bOn);
    m_pAction->setEnabled(bOn != FALSE);
  }
  void SetCheck(int nCheck) override {
    CCmdUI::SetCheck(nCheck);
    m_pAction->setCheckable(true);
    m_pAction->setChecked(nCheck != 0);
  }
  void SetRadio(BOOL bOn) override {
    CCmdUI::SetRadio(bOn);
    m_pAction->setCheckable(true);
    m_pAction->setChecked(bOn != FALSE);
  }
  void SetText(const std::wstring& text) override {
    CCmdUI::SetText(text);
    m_pAction->setText(QString::fromStdWString(text));
  }

 private:
  QAction* m_pAction;
};

}  // namespace

// A key of an enabled frame shortcut, pressed in a focused text field of the frame's window (or of a
// tool window of the frame's, such as a floating pane), goes to the field first (its own Esc or
// Return, an in-place editor's commit and cancel); the shortcut acts only when the field leaves the
// key to its parents, before any window above it sees the key.
class CFrameWnd::CEditorKeyRouter : public QObject {
 public:
  explicit CEditorKeyRouter(CFrameWnd* pFrame) : m_pFrame(pFrame) {}
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    const QEvent::Type type = pEvent->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) {
      if (type == QEvent::KeyRelease) m_pPending = nullptr;
      return false;
    }
    if (!pObject->isWidgetType()) return false;
    auto* pWidget = static_cast<QWidget*>(pObject);
    auto* pKey = static_cast<QKeyEvent*>(pEvent);
    const QKeySequence pressed(QKeyCombination(pKey->modifiers() & ~Qt::KeypadModifier, Qt::Key(pKey->key())));
    if (type == QEvent::ShortcutOverride) {
      if (pWidget != QApplication::focusWidget()) return false;
      m_pPending = nullptr;
      QAction* pAction = ShortcutOf(pressed);
      if (!pAction || !IsTextField(*pWidget)) return false;
      m_pField = pWidget;
      m_pPending = pAction;
      m_pending = pressed;
      pKey->accept();
      return true;
    }
    // The field ignored the key: the first window of ours above it hands it to the shortcut.
    if (!m_pPending || !m_pField || pWidget == m_pField || pressed != m_pending || !CWnd::FromWidget(pWidget) ||
        !pWidget->isAncestorOf(m_pField))
      return false;
    QPointer<QAction> pAction = m_pPending;
    m_pPending = nullptr;
    if (pAction->isEnabled()) pAction->trigger();
    return true;
  }

 private:
  // A widget taking typed text (not read-only); a list's keyboard search does not make it one.
  static bool IsTextField(const QWidget& widget) {
    return widget.testAttribute(Qt::WA_InputMethodEnabled) && !qobject_cast<const QAbstractItemView*>(&widget);
  }
  // The window whose window shortcuts work in the widget: its own, or for a tool window with a
  // parent (a floating pane) the parent's, as Qt's rule for window shortcuts has it.
  static const QWidget* ShortcutWindow(const QWidget& widget) {
    const QWidget* pWindow = widget.window();
    if (pWindow->windowType() == Qt::Tool && pWindow->parentWidget()) return pWindow->parentWidget()->window();
    return pWindow;
  }
  QAction* ShortcutOf(const QKeySequence& pressed) const {
    const QWidget* pFrame = m_pFrame->GetWidget();
    const QWidget* pFocus = QApplication::focusWidget();
    if (!pFrame || !pFocus || ShortcutWindow(*pFocus) != pFrame->window()) return nullptr;
    for (const auto& [nID, pAction] : m_pFrame->m_commands)
      if (pAction->isEnabled() && pAction->shortcuts().contains(pressed)) return pAction;
    return nullptr;
  }

  CFrameWnd* m_pFrame;
  QPointer<QWidget> m_pField;
  QPointer<QAction> m_pPending;
  QKeySequence m_pending;
};

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
  DestroyWindow();
  m_pActiveView = nullptr;
}

QWidget* CFrameWnd::CreateWidget(QWidget* pParent) {
  return new plat::ui::CWndWidget<QMainWindow>(this, pParent);
}

void CFrameWnd::SetActiveView(CView* pView) { m_pActiveView = pView; }

CDocument* CFrameWnd::GetActiveDocument() const {
  return m_pActiveView ? m_pActiveView->GetDocument() : nullptr;
}

BOOL CFrameWnd::CreateView(std::unique_ptr<CView> pView, UINT nID) {
  auto* pMain = qobject_cast<QMainWindow*>(GetWidget());
  if (!pMain || !pView) return FALSE;
  if (!pView->Create(this, RECT{0, 0, 1, 1}, nID, true)) return FALSE;
  pMain->setCentralWidget(pView->GetWidget());
  m_pOwnedView = std::move(pView);
  SetActiveView(m_pOwnedView.get());
  return TRUE;
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL bMakeVisible) {
  if (m_pActiveView) m_pActiveView->OnInitialUpdate();
  if (bMakeVisible) ShowWindow(SW_SHOW);
}

QAction* CFrameWnd::AddCommand(UINT nID, const QString& text, const QKeySequence& shortcut) {
  if (QAction* pAction = FindCommand(nID)) return pAction;
  if (!GetWidget()) return nullptr;
  auto* pAction = new QAction(text, GetWidget());
  pAction->setData(nID);
  if (!shortcut.isEmpty()) {
    pAction->setShortcut(shortcut);
    pAction->setShortcutContext(Qt::WindowShortcut);
  }
  GetWidget()->addAction(pAction);
  if (!m_pKeyRouter && QCoreApplication::instance()) {
    m_pKeyRouter = std::make_unique<CEditorKeyRouter>(this);
    QCoreApplication::instance()->installEventFilter(m_pKeyRouter.get());
  }
  QObject::connect(pAction, &QAction::triggered, GetWidget(), [this, nID] {
    // The action's state may be stale (a shortcut pressed before the next idle update): the update
    // rule is asked first, as for a menu's items, and a disabled command does nothing.
    if (UpdateCommandUI(nID)) OnCmdMsg(nID, CN_COMMAND, nullptr);
  });
  QObject::connect(pAction, &QObject::destroyed, GetWidget(), [this, nID] { m_commands.erase(nID); });
  m_commands[nID] = pAction;
  return pAction;
}

QAction* CFrameWnd::FindCommand(UINT nID) const {
  const auto it = m_commands.find(nID);
  return it == m_commands.end() ? nullptr : it->second;
}

void CFrameWnd::UpdateCommandUI() {
  for (const auto& [nID, pAction] : m_commands) {
    CActionCmdUI cmdUI(nID, pAction);
    cmdUI.DoUpdate(this, m_bAutoMenuEnable);
  }
}

bool CFrameWnd::UpdateCommandUI(UINT nID) {
  QAction* pAction = FindCommand(nID);
  if (!pAction) return false;
  CActionCmdUI cmdUI(nID, pAction);
  cmdUI.DoUpdate(this, m_bAutoMenuEnable);
  return !cmdUI.m_enabled || *cmdUI.m_enabled;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra) {
  if (m_pActiveView && m_pActiveView->OnCmdMsg(nID, nCode, pExtra)) return TRUE;
  if (OnFrameCmdMsg(nID, nCode, pExtra)) return TRUE;
  CWinApp* pApp = AfxGetApp();
  return pApp && pApp->OnCmdMsg(nID, nCode, pExtra);
}

BOOL CFrameWnd::OnFrameCmdMsg(UINT, int, void*) { return FALSE; }

void CFrameWnd::OnClose() {
  if (CDocument* pDoc = GetActiveDocument()) pDoc->OnCloseDocument();
  CWinApp* pApp = AfxGetApp();
  const bool bMain = pApp && pApp->m_pMainWnd == this;
  DestroyWindow();
  if (bMain) AfxPostQuitMessage(0);
}

HACCEL CFrameWnd::DetachAccelerators() {
  if (m_bAcceleratorsDetached || !GetWidget()) return nullptr;
  auto table = std::make_shared<CAcceleratorTable>();
  for (QAction* pAction : GetWidget()->findChildren<QAction*>()) {
    if (pAction->shortcuts().isEmpty()) continue;
    table->entries.emplace_back(pAction, pAction->shortcuts());
    pAction->setShortcuts(QList<QKeySequence>());
  }
  m_bAcceleratorsDetached = true;
  return table;
}

void CFrameWnd::RestoreAccelerators(const HACCEL& hAccel) {
  if (!hAccel) return;
  for (const auto& [pAction, shortcuts] : hAccel->entries)
    if (pAction) pAction->setShortcuts(shortcuts);
  m_bAcceleratorsDetached = false;
}
