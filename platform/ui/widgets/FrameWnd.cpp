#include "platform/ui/widgets/FrameWnd.h"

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
  QObject::connect(pAction, &QAction::triggered, GetWidget(), [this, nID] {
    // The state may be stale: a command without a handler or a disabled one does nothing.
    OnCmdMsg(nID, CN_COMMAND, nullptr);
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
