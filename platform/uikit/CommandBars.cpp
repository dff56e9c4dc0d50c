/*
 * Builds a frame's menu bar and tool bars from tables of ids and keeps their actions in step with
 * the frame's commands. Plain commands get an action from Place; controls supplied by the
 * create-control handler are reparented or wrapped first. m_placed lists a command's actions by
 * id, which is how hiding and icon changes reach them, and its QPointers go null when Qt deletes a
 * menu or bar. Without a QMainWindow, m_pMain stays null and the building, saving and loading
 * calls refuse. LoadCommandBars only rearranges bars that exist, so AddToolBar has to come first.
 */
#include "platform/uikit/CommandBars.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <algorithm>
#include <memory>

#include "platform/registry/WinReg.h"
#include "platform/uikit/RegistryDword.h"
#include "platform/uikit/Gallery.h"

namespace {

// The action that shows a popup widget inside a menu.
QAction* PopupWidgetAction(QWidget* pControl, QMenu* pMenu, UINT nID) {
  if (auto* gallery = dynamic_cast<CXTPControlGallery*>(pControl)) {
    QWidgetAction* action = gallery->CreateAction(pMenu);
    action->setData(nID);
    return action;
  }
  auto* action = new QWidgetAction(pMenu);
  action->setDefaultWidget(pControl);
  action->setData(nID);
  return action;
}

}  // namespace

void CXTPImageManager::SetIcon(UINT nCommand, const QIcon& icon, int nSize) {
  if (icon.isNull() || nSize <= 0) return;
  QIcon& target = m_icons[nCommand];
  target.addPixmap(icon.pixmap(nSize, nSize));
  if (m_onChange) m_onChange(nCommand);
}

QIcon CXTPImageManager::GetIcon(UINT nCommand) const {
  const auto it = m_icons.find(nCommand);
  return it == m_icons.end() ? QIcon() : it->second;
}

// isHidden looks at the bar's own state, whereas isVisible would also be false while the main
// window is not shown, and SaveCommandBars would then record the bar as off.
BOOL CXTPToolBar::IsVisible() const { return m_pBar && !m_pBar->isHidden(); }

void CXTPToolBar::SetVisible(BOOL bVisible) {
  if (m_pBar) m_pBar->setVisible(bVisible != FALSE);
}

QToolButton* CXTPToolBar::GetButton(UINT nID) const {
  if (!m_pBar) return nullptr;
  for (QAction* action : m_pBar->actions()) {
    if (!action->isSeparator() && action->data().toUInt() == nID) {
      if (auto* button = qobject_cast<QToolButton*>(m_pBar->widgetForAction(action))) return button;
    }
  }
  return nullptr;
}

CXTPCommandBars::CXTPCommandBars(CFrameWnd* pFrame) : m_pFrame(pFrame) {
  m_pMain = pFrame ? qobject_cast<QMainWindow*>(pFrame->GetWidget()) : nullptr;
  m_images.SetChangeHandler([this](UINT nID) { IconChanged(nID); });
}

CXTPCommandBars::~CXTPCommandBars() {
  // Deleting the bars also ends the aboutToShow handlers of their menus, which hold this. A bar
  // already destroyed with its main window has a null QPointer, and deleting null does nothing.
  for (auto& bar : m_toolBars) delete bar->m_pBar.data();
}

// Makes the action that stands for a command in one menu or bar; pOwner deletes it. State is
// copied from the frame's action on each change, and a click triggers that action. The text is
// taken only once. Callers check m_pMain first, which implies a frame, because m_pFrame is used
// unchecked here.
QAction* CXTPCommandBars::Place(UINT nID, const std::wstring& text, QWidget* pOwner) {
  QAction* pSource = m_pFrame->AddCommand(nID, QString::fromStdWString(text));
  auto* pAction = new QAction(pOwner);
  pAction->setData(nID);
  pAction->setText(text.empty() && pSource ? pSource->text() : QString::fromStdWString(text));
  if (m_images.HasIcon(nID)) pAction->setIcon(m_images.GetIcon(nID));
  if (pSource) {
    auto mirror = [pAction, pSource]() {
      pAction->setEnabled(pSource->isEnabled());
      pAction->setCheckable(pSource->isCheckable());
      pAction->setChecked(pSource->isChecked());
    };
    mirror();
    QObject::connect(pSource, &QAction::changed, pAction, mirror);
    QObject::connect(pAction, &QAction::triggered, pSource, [pSource]() { pSource->trigger(); });
  }
  std::vector<QPointer<QAction>>& placed = m_placed[nID];
  // Drop-down items are recreated at each opening, so without dropping the dead pointers this list
  // would keep growing.
  std::erase_if(placed, [](const QPointer<QAction>& p) { return p.isNull(); });
  placed.push_back(pAction);
  ApplyHidden(nID);
  return pAction;
}

// Checks the whole table before touching the window, so a refused table leaves the present menu
// bar as it was. An empty table gives an empty bar.
BOOL CXTPCommandBars::SetMenu(const std::wstring& strTitle, const std::vector<XTPMenuEntry>& menu) {
  if (!m_pMain) return FALSE;
  for (const XTPMenuEntry& e : menu) {
    if (e.nLevel == 0 && e.nID != 0) return FALSE;
  }
  for (size_t i = 1; i < menu.size(); ++i) {
    if (menu[i].nLevel > menu[i - 1].nLevel + 1) return FALSE;
    // Only a popup row, with id 0 and a text, may have deeper rows: levels 0, 1, 2 pass if the
    // first two rows are popups, but a level 2 row after a level 1 command or separator fails.
    if (menu[i].nLevel > menu[i - 1].nLevel && (menu[i - 1].nID != 0 || menu[i - 1].strText.empty())) {
      return FALSE;
    }
  }
  if (!menu.empty() && menu[0].nLevel != 0) return FALSE;
  auto* pBar = new QMenuBar(m_pMain);
  m_pMain->setMenuBar(pBar);  // deletes the menu bar there was
  size_t i = 0;
  while (i < menu.size()) {
    const XTPMenuEntry& e = menu[i++];
    if (e.strText.empty()) {
      pBar->addSeparator();
      continue;
    }
    QMenu* pMenu = pBar->addMenu(QString::fromStdWString(e.strText));
    FillMenu(pMenu, menu, i, 1);
  }
  SetMenuBarTitle(strTitle);
  return TRUE;
}

// Consumes the consecutive rows of one level, sharing i with its callers. For levels 0, 1, 1, 2, 0
// with a popup in the third row, SetMenu takes the first row, this call the next two and a nested
// call the fourth; both then return because the last row's level is 0.
void CXTPCommandBars::FillMenu(QMenu* pMenu, const std::vector<XTPMenuEntry>& menu, size_t& i, int nLevel) {
  while (i < menu.size() && menu[i].nLevel == nLevel) {
    const XTPMenuEntry& e = menu[i++];
    if (e.nID == 0 && e.strText.empty()) {
      pMenu->addSeparator();
    } else if (e.nID == 0) {
      QMenu* pSub = pMenu->addMenu(QString::fromStdWString(e.strText));
      FillMenu(pSub, menu, i, nLevel + 1);
    } else {
      AddMenuCommand(pMenu, e);
    }
  }
}

void CXTPCommandBars::AddMenuCommand(QMenu* pMenu, const XTPMenuEntry& entry) {
  XTPCreateControl request;
  request.nID = entry.nID;
  const bool answered = m_onCreateControl && m_onCreateControl(request);
  if (!answered) delete request.pControl;
  if (answered && request.pControl) {
    QAction* pAction = nullptr;
    if (auto* pPopup = qobject_cast<QMenu*>(request.pControl)) {
      // addMenu does not take ownership, hence the new parent. The window flags are passed along
      // because a plain setParent would clear the popup type and embed the menu as a child widget.
      pPopup->setParent(pMenu, pPopup->windowFlags());
      if (pPopup->title().isEmpty()) pPopup->setTitle(QString::fromStdWString(entry.strText));
      pAction = pMenu->addMenu(pPopup);
      pAction->setData(entry.nID);
    } else {
      pAction = PopupWidgetAction(request.pControl, pMenu, entry.nID);
      pMenu->addAction(pAction);
    }
    m_placed[entry.nID].push_back(pAction);
    ApplyHidden(entry.nID);
    return;
  }
  pMenu->addAction(Place(entry.nID, entry.strText, pMenu));
}

QMenuBar* CXTPCommandBars::GetMenuBar() const { return m_pMain ? m_pMain->menuBar() : nullptr; }

void CXTPCommandBars::SetMenuBarTitle(const std::wstring& strTitle) {
  m_strMenuTitle = strTitle;
  if (QMenuBar* pBar = GetMenuBar()) pBar->setWindowTitle(QString::fromStdWString(strTitle));
}

void CXTPCommandBars::SetMenuBarVisible(BOOL bVisible) {
  if (QMenuBar* pBar = GetMenuBar()) pBar->setVisible(bVisible != FALSE);
}

CXTPToolBar* CXTPCommandBars::AddToolBar(const std::wstring& strTitle, UINT nBarID,
                                         const std::vector<UINT>& commands) {
  if (!m_pMain || GetToolBar(nBarID)) return nullptr;
  auto bar = std::make_unique<CXTPToolBar>();
  bar->m_nBarID = nBarID;
  bar->m_pBar = new QToolBar(QString::fromStdWString(strTitle), m_pMain);
  bar->m_pBar->setObjectName(QStringLiteral("ToolBar%1").arg(nBarID));
  const int side = m_bLargeIcons ? 32 : 16;
  bar->m_pBar->setIconSize(QSize(side, side));
  m_pMain->addToolBar(Qt::TopToolBarArea, bar->m_pBar);
  for (UINT nID : commands) AddToolBarCommand(*bar, nID);
  m_toolBars.push_back(std::move(bar));
  // The unique_ptr keeps the bar object in place when the vector grows, so pointers handed out
  // earlier stay valid.
  return m_toolBars.back().get();
}

void CXTPCommandBars::AddToolBarCommand(CXTPToolBar& bar, UINT nID) {
  QToolBar* pBar = bar.m_pBar;
  if (nID == 0) {
    pBar->addSeparator();
    return;
  }
  XTPCreateControl request;
  request.nID = nID;
  request.bToolBar = true;
  request.nBarID = bar.m_nBarID;
  const bool answered = m_onCreateControl && m_onCreateControl(request);
  if (!answered) delete request.pControl;
  const bool bDropDown = !request.dropDownCommands.empty() || request.dropDownItems;
  // A plain action is enough when the handler declined or asked for nothing special; buttonStyle
  // has no effect then. After a refusal the control is already deleted, so answered must be tested
  // before pControl.
  if (!answered || (!request.pControl && request.controlType == xtpControlButton && !bDropDown)) {
    pBar->addAction(Place(nID, L"", pBar));
    return;
  }
  auto* pButton = new QToolButton(pBar);
  QAction* pAction = Place(nID, L"", pButton);
  pButton->setDefaultAction(pAction);
  QMenu* pMenu = qobject_cast<QMenu*>(request.pControl);
  if (pMenu) {
    pMenu->setParent(pButton, pMenu->windowFlags());
  } else if (request.pControl || bDropDown) {
    // Made to hold the popup widget, the drop-down entries or both, so pMenu is never null where
    // the code below adds entries to it.
    pMenu = new QMenu(pButton);
    if (request.pControl) pMenu->addAction(PopupWidgetAction(request.pControl, pMenu, nID));
  }
  for (UINT nDrop : request.dropDownCommands) {
    if (nDrop == 0) {
      pMenu->addSeparator();
    } else {
      pMenu->addAction(Place(nDrop, L"", pMenu));
    }
  }
  if (request.dropDownItems) {
    // The items of the moment, with their commands' states of the moment, after the menu's own part
    // (a popup widget, fixed commands), which stays; the items of the last opening go.
    auto shown = std::make_shared<std::vector<QPointer<QAction>>>();
    QObject::connect(pMenu, &QMenu::aboutToShow, pMenu, [this, pMenu, shown, items = request.dropDownItems]() {
      // The last opening's items are deleted now and not when the menu closes, so a chosen item
      // still exists when its trigger runs.
      for (const QPointer<QAction>& pItem : *shown) delete pItem.data();
      shown->clear();
      for (const XTPMenuEntry& entry : items()) {
        if (entry.nID == 0) {
          shown->push_back(pMenu->addSeparator());
          continue;
        }
        QAction* pItem = Place(entry.nID, entry.strText, pMenu);
        // Place has already connected the mirror, so a state changed by this update reaches pItem
        // before the menu appears.
        m_pFrame->UpdateCommandUI(entry.nID);
        pMenu->addAction(pItem);
        shown->push_back(pItem);
      }
    });
  }
  switch (request.buttonStyle) {
    case xtpButtonIcon:
      pButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
      pButton->setIconSize(pBar->iconSize());
      QObject::connect(pBar, &QToolBar::iconSizeChanged, pButton, &QToolButton::setIconSize);
      break;
    case xtpButtonCaption: pButton->setToolButtonStyle(Qt::ToolButtonTextOnly); break;
    case xtpButtonIconAndCaption: pButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon); break;
    case xtpButtonAutomatic: break;
  }
  if (pMenu) {
    pButton->setMenu(pMenu);
    // A split button triggers its command from the main part and opens the menu from the arrow.
    // With the other types any press opens the menu, and the button's own command is not
    // triggered.
    pButton->setPopupMode(request.controlType == xtpControlSplitButtonPopup ? QToolButton::MenuButtonPopup
                                                                             : QToolButton::InstantPopup);
  }
  // A tool bar shows or hides an added widget through the action that addWidget returns. Recording
  // that holder beside the button's default action lets HideCommand remove the whole button, and
  // its data lets GetButton find it.
  QAction* pHolder = pBar->addWidget(pButton);
  pHolder->setData(nID);
  m_placed[nID].push_back(pHolder);
  ApplyHidden(nID);
}

CXTPToolBar* CXTPCommandBars::GetToolBar(UINT nBarID) const {
  for (const auto& bar : m_toolBars) {
    if (bar->m_nBarID == nBarID) return bar.get();
  }
  return nullptr;
}

void CXTPCommandBars::SetLargeIcons(BOOL bLarge) {
  m_bLargeIcons = bLarge ? TRUE : FALSE;
  const int side = m_bLargeIcons ? 32 : 16;
  for (const auto& bar : m_toolBars) {
    if (bar->m_pBar) bar->m_pBar->setIconSize(QSize(side, side));
  }
}

void CXTPCommandBars::HideCommand(UINT nID, BOOL bHide) {
  if (bHide) {
    // Remembered even when the command is not placed yet; ApplyHidden runs again for each action
    // recorded later.
    m_hidden[nID] = true;
  } else {
    m_hidden.erase(nID);
  }
  ApplyHidden(nID);
}

void CXTPCommandBars::ApplyHidden(UINT nID) {
  const auto it = m_placed.find(nID);
  if (it == m_placed.end()) return;
  const bool visible = !IsCommandHidden(nID);
  for (const QPointer<QAction>& action : it->second) {
    if (action) action->setVisible(visible);
  }
}

void CXTPCommandBars::IconChanged(UINT nID) {
  const auto it = m_placed.find(nID);
  if (it == m_placed.end()) return;
  for (const QPointer<QAction>& action : it->second) {
    // Widget actions only wrap a control. A tool-bar button takes its icon from its default
    // action, which is in the same list.
    if (action && !qobject_cast<QWidgetAction*>(action.data())) action->setIcon(m_images.GetIcon(nID));
  }
}

std::vector<QAction*> CXTPCommandBars::GetPlacedActions(UINT nID) const {
  std::vector<QAction*> actions;
  const auto it = m_placed.find(nID);
  if (it == m_placed.end()) return actions;
  for (const QPointer<QAction>& action : it->second) {
    if (action) actions.push_back(action.data());
  }
  return actions;
}

BOOL CXTPCommandBars::SaveCommandBars(const std::wstring& strKey) const {
  if (!m_pMain) return FALSE;
  plat::HKEY hKey = nullptr;
  if (plat::RegCreateKeyExW(HKEY_CURRENT_USER, strKey.c_str(), 0, plat::KEY_WRITE, &hKey, nullptr) !=
      plat::ERROR_SUCCESS) {
    return FALSE;
  }
  bool ok = uikit::WriteDword(hKey, L"LargeIcons", m_bLargeIcons ? 1 : 0);
  // Order within each side: along the side, then across it (creation order for equal places).
  std::vector<const CXTPToolBar*> bars;
  for (const auto& bar : m_toolBars) {
    if (bar->m_pBar) bars.push_back(bar.get());
  }
  // The sort key is (y, x) on the top and bottom and (x, y) on the left and right. On top, a bar
  // at x 200, y 0 sorts before one at x 0, y 30. Keys of different sides are compared too, which
  // does not matter because loading adds each bar to its own side.
  auto along = [this](const CXTPToolBar* b) {
    const Qt::ToolBarArea area = m_pMain->toolBarArea(b->m_pBar);
    const QPoint p = b->m_pBar->pos();
    const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
    return horizontal ? std::make_pair(p.y(), p.x()) : std::make_pair(p.x(), p.y());
  };
  std::stable_sort(bars.begin(), bars.end(), [&](const CXTPToolBar* a, const CXTPToolBar* b) {
    return along(a) < along(b);
  });
  for (size_t i = 0; i < bars.size(); ++i) {
    const CXTPToolBar* bar = bars[i];
    plat::HKEY hBar = nullptr;
    const std::wstring name = L"Bar" + std::to_wstring(bar->m_nBarID);
    if (plat::RegCreateKeyExW(hKey, name.c_str(), 0, plat::KEY_WRITE, &hBar, nullptr) != plat::ERROR_SUCCESS) {
      ok = false;
      continue;
    }
    ok &= uikit::WriteDword(hBar, L"Visible", bar->IsVisible() ? 1 : 0);
    ok &= uikit::WriteDword(hBar, L"Area", static_cast<DWORD>(m_pMain->toolBarArea(bar->m_pBar)));
    ok &= uikit::WriteDword(hBar, L"Index", static_cast<DWORD>(i));
    plat::RegCloseKey(hBar);
  }
  plat::RegCloseKey(hKey);
  return ok ? TRUE : FALSE;
}

// Collects the usable entries first and then applies them in Index order. A bar with missing or
// invalid values stays as it is and the result is still TRUE; FALSE means there is no main window
// or the key cannot be opened.
BOOL CXTPCommandBars::LoadCommandBars(const std::wstring& strKey) {
  plat::HKEY hKey = nullptr;
  if (!m_pMain ||
      plat::RegOpenKeyExW(HKEY_CURRENT_USER, strKey.c_str(), 0, plat::KEY_READ, &hKey) != plat::ERROR_SUCCESS) {
    return FALSE;
  }
  DWORD large = 0;
  if (uikit::ReadDword(hKey, L"LargeIcons", large)) SetLargeIcons(large != 0);
  struct Saved {
    CXTPToolBar* bar;
    DWORD visible, area, index;
  };
  std::vector<Saved> saved;
  for (const auto& bar : m_toolBars) {
    plat::HKEY hBar = nullptr;
    const std::wstring name = L"Bar" + std::to_wstring(bar->m_nBarID);
    if (!bar->m_pBar || plat::RegOpenKeyExW(hKey, name.c_str(), 0, plat::KEY_READ, &hBar) != plat::ERROR_SUCCESS) {
      continue;
    }
    Saved s{bar.get(), 0, 0, 0};
    const bool complete = uikit::ReadDword(hBar, L"Visible", s.visible) && uikit::ReadDword(hBar, L"Area", s.area) &&
                          uikit::ReadDword(hBar, L"Index", s.index);
    plat::RegCloseKey(hBar);
    const DWORD areas = Qt::LeftToolBarArea | Qt::RightToolBarArea | Qt::TopToolBarArea | Qt::BottomToolBarArea;
    // The area must be exactly one known side. The second test clears the lowest set bit: 4 & 3 is
    // 0 and passes, 12 & 11 is 8 and fails. The mask rejects 0 and a lone unknown bit.
    if (complete && (s.area & areas) != 0 && (s.area & (s.area - 1)) == 0) saved.push_back(s);
  }
  plat::RegCloseKey(hKey);
  std::stable_sort(saved.begin(), saved.end(), [](const Saved& a, const Saved& b) { return a.index < b.index; });
  for (const Saved& s : saved) {
    // addToolBar moves a bar the window already has to the end of the area, so adding in ascending
    // Index rebuilds the order.
    m_pMain->addToolBar(static_cast<Qt::ToolBarArea>(s.area), s.bar->m_pBar);
    s.bar->m_pBar->setVisible(s.visible != 0);
  }
  return TRUE;
}
