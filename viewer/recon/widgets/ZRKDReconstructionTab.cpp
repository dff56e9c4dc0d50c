/*
 * Builds the window that the settings pages share and hands keyboard, command and mouse input on
 * to the page's virtual methods. CreatePage sets up the window, its font and its grid before it
 * calls OnInitDialog, because a derived page puts its controls into that grid.
 */
#include "viewer/recon/widgets/ZRKDReconstructionTab.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QKeyEvent>
#include <QWidget>

#include "platform/ui/gdi/DC.h"
#include "platform/ui/widgets/Dialog.h"
#include "platform/ui/widgets/Edit.h"

namespace {

// Return and Escape pressed in a page's control go to the page first.
class CPageKeys : public QObject {
 public:
  CPageKeys(CZRKDReconstructionTab* pPage, QObject* pParent) : QObject(pParent), m_pPage(pPage) {}
  // Returning true keeps Qt from delivering the key to the control; other events and unconsumed
  // keys go their normal way.
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() != QEvent::KeyPress) return false;
    return m_pPage->PreTranslateKey(plat::ui::VirtualKeyOf(static_cast<QKeyEvent*>(pEvent)->key())) != FALSE;
  }

 private:
  CZRKDReconstructionTab* m_pPage;
};

}  // namespace

BOOL CZRKDReconstructionTab::CreatePage(CWnd* pParent) {
  if (!Create(pParent, RECT{0, 0, 0, 0}, m_nIDTemplate, false)) return FALSE;
  QWidget* pWidget = GetWidget();
  QFont font(plat::ui::SubstituteFace(L"MS Shell Dlg"));
  font.setPointSize(8);
  pWidget->setFont(font);
  m_pGrid = new QGridLayout(pWidget);
  m_pGrid->setContentsMargins(6, 6, 6, 6);
  m_pGrid->setVerticalSpacing(4);
  OnInitDialog();
  return TRUE;
}

void CZRKDReconstructionTab::WatchKeys() {
  auto* pKeys = new CPageKeys(this, GetWidget());
  GetWidget()->installEventFilter(pKeys);
  // The search goes through nested widgets too, so controls inside group boxes are watched.
  // Controls created after this call are not.
  for (QWidget* pChild : GetWidget()->findChildren<QWidget*>()) pChild->installEventFilter(pKeys);
}

BOOL CZRKDReconstructionTab::PreTranslateKey(UINT nVirtualKey) {
  if (nVirtualKey == VK_RETURN) {
    ApplyEditChanges();
    if (auto* pEdit = dynamic_cast<CEdit*>(CWnd::GetFocus())) {
      pEdit->SetSel(0, -1);
      pEdit->ScrollCaret();
    }
    return TRUE;
  }
  return nVirtualKey == VK_ESCAPE ? TRUE : FALSE;
}

LRESULT CZRKDReconstructionTab::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A command the page does not handle falls through to the base class.
  if (message == WM_COMMAND && OnCommand(LOWORD(wParam), HIWORD(wParam))) return 0;
  return CWnd::WindowProc(message, wParam, lParam);
}

void CZRKDReconstructionTab::OnLButtonDown(UINT nFlags, CPoint point) {
  SetFocus();
  CWnd::OnLButtonDown(nFlags, point);
}
