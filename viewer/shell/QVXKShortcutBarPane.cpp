/*
 * Builds a shortcut-bar pane and handles its painting, clicks and context menu. Create stores the
 * context first, because CreatePaneView takes the view factory from it and OnContextMenu the
 * active document. A command chosen in the menu is posted to the pane itself and comes back
 * through WindowProc, which runs OnExpandAll or OnContractAll.
 */
#include "viewer/shell/QVXKShortcutBarPane.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QWidget>

#include "platform/ui/core/StringTable.h"
#include "viewer/shell/ThemeResources.h"

namespace {

const plat::ui::NeutralTexts kPaneTexts{{IDS_PANEL_SWITCHER, L"Panel Switcher"}};

// Popup 0 of the pane menu.
struct PaneMenuEntry {
  UINT id;
  const wchar_t* text;
};
constexpr PaneMenuEntry kPaneMenu[] = {{ID_SHORTCUT_EXPAND_ALL, L"Expand All"},
                                       {ID_SHORTCUT_CONTRACT_ALL, L"Contract All"}};

// The search is recursive, so nested widgets are repainted too. Those without a CWnd get a plain
// widget update.
void InvalidateChildWindows(QWidget* parent) {
  for (QWidget* child : parent->findChildren<QWidget*>()) {
    if (CWnd* wnd = CWnd::FromWidget(child))
      wnd->Invalidate(TRUE);
    else
      child->update();
  }
}

}  // namespace

CQVXKShortcutBarPane::CQVXKShortcutBarPane() = default;
CQVXKShortcutBarPane::~CQVXKShortcutBarPane() = default;

std::wstring CQVXKShortcutBarPane::Text(UINT nID) const {
  std::wstring text;
  plat::ui::LoadString(nID, text);
  return text;
}

bool CQVXKShortcutBarPane::Create(const std::wstring& caption, CXTPShortcutBar* pBar,
                                  const CPaneCreateContext* pContext) {
  if (pContext) m_context = *pContext;
  if (!CXTPShortcutBarPane::Create(caption, pBar)) return false;
  // Without a theme the pane is complete here, and m_pPanelSwitcherView stays null.
  if (!IsThemeLoaded()) return true;
  m_pPanelSwitcherView = CreatePaneView("CPanelSwitcherView", IDC_PANEL_SWITCHER);
  if (!m_pPanelSwitcherView) return false;
  CXTPShortcutBarPaneItem* item =
      AddItem(Text(IDS_PANEL_SWITCHER), m_pPanelSwitcherView, DialogUnitsToPixelsY(m_pPanelSwitcherView, 23));
  item->ShowCaption(false);
  return true;
}

void CQVXKShortcutBarPane::EnableFeatures(DWORD) {}

// The unique_ptr deletes the view if its Create fails. On success m_views owns it for the pane's
// lifetime, and the caller gets a pointer it must not delete.
CWnd* CQVXKShortcutBarPane::CreatePaneView(const std::string& className, UINT nID) {
  IViewFactory* factory = m_context.pViewFactory ? m_context.pViewFactory : &m_defaultFactory;
  std::unique_ptr<CWnd> view(factory->CreateView(className));
  if (!view || !view->Create(this, CRect(0, 0, 0, 0), nID, true)) return nullptr;
  m_views.push_back(std::move(view));
  return m_views.back().get();
}

void CQVXKShortcutBarPane::FinishCreate() {
  SetIndent(0, 0);
  ShowCaption(false);
}

void CQVXKShortcutBarPane::OnPaint() {
  QPainter painter(&BackingImage());
  RECT rc;
  GetClientRect(&rc);
  painter.fillRect(QRect(0, 0, rc.right, rc.bottom), GetXtremeColor(COLOR_BTNFACE));
  CXTPShortcutBarPaintManager* pm = GetShortcutBar() ? GetShortcutBar()->GetPaintManager() : nullptr;
  if (!pm) return;
  if (IsCaptionVisible()) pm->DrawPaneCaption(painter, this, GetCaptionRect(), true);
  for (int i = 0; i < GetItemCount(); ++i)
    if (GetItem(i)->GetShowCaption()) pm->DrawPaneItemCaption(painter, GetItem(i), true);
}

void CQVXKShortcutBarPane::OnLButtonDown(UINT nFlags, CPoint point) {
  CXTPShortcutBarPaneItem* item = HitTestCaption(QPoint(point.x, point.y));
  // Read before the base class handles the click, since that call may change the state compared
  // below.
  const bool before = item && item->IsExpanded();
  CXTPShortcutBarPane::OnLButtonDown(nFlags, point);
  if (item && item->IsExpandable() && item->GetShowCaption() && item->IsExpanded() != before)
    InvalidateChildWindows(GetWidget());
}

void CQVXKShortcutBarPane::OnContextMenu(CWnd*, CPoint pos) {
  IContextMenuDocument* doc = m_context.activeDocument ? m_context.activeDocument() : nullptr;
  if (doc && !doc->IsContextMenuEnabled()) {
    doc->SetContextMenuEnabled(true);
    return;
  }
  // Posted rather than called, so the command runs after this handler has returned.
  if (const UINT cmd = TrackContextMenu(pos)) PostMessage(kWmCommand, cmd, 0);
}

UINT CQVXKShortcutBarPane::TrackContextMenu(CPoint pos) {
  QMenu menu(GetWidget());
  for (const auto& e : kPaneMenu) menu.addAction(QString::fromWCharArray(e.text))->setData(e.id);
  QAction* chosen = menu.exec(QPoint(pos.x, pos.y));
  // A dismissed menu gives no action and so 0, which therefore cannot serve as a command id.
  return chosen ? chosen->data().toUInt() : 0;
}

LRESULT CQVXKShortcutBarPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kWmCommand) {
    // The command id is in the low 16 bits of wParam.
    switch (static_cast<UINT>(wParam & 0xFFFF)) {
      case ID_SHORTCUT_EXPAND_ALL: OnExpandAll(); return 0;
      case ID_SHORTCUT_CONTRACT_ALL: OnContractAll(); return 0;
      default: break;
    }
  }
  return CXTPShortcutBarPane::WindowProc(message, wParam, lParam);
}

// Starts at 1. With a theme item 0 is the panel switcher; without one the pane's own first item is
// left out in the same way.
void CQVXKShortcutBarPane::OnExpandAll() {
  // An item made not expandable (a layout switched off) stays shut.
  for (int i = 1; i < GetItemCount(); ++i)
    if (GetItem(i)->IsExpandable()) GetItem(i)->SetExpanded(true);
}

void CQVXKShortcutBarPane::OnContractAll() {
  for (int i = 1; i < GetItemCount(); ++i) GetItem(i)->SetExpanded(false);
}
