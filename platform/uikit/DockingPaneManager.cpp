/*
 * Manages panes as dock widgets of one QMainWindow, tracks whether each is open, closed or hidden,
 * and saves and restores the layout in the registry. InstallDockingPanes must succeed before
 * CreatePane, and LoadState only restores panes already created. Qt's signals reach the
 * notification handler through Wire; m_pChanging names the pane that the code itself is changing,
 * so that the handlers stay quiet about it. Tab groups come from Qt for open panes and from
 * m_groupPartners for the others, and GetTabGroup joins the two views.
 */
#include "platform/uikit/DockingPaneManager.h"

#include <QEvent>
#include <QMainWindow>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/registry/WinReg.h"
#include "platform/uikit/EventCall.h"
#include "platform/uikit/RegistryDword.h"
#include "platform/ui/core/StringTable.h"

namespace {

Qt::DockWidgetArea AreaOf(XTPDockingPaneDirection direction) {
  switch (direction) {
    case xtpPaneDockLeft: return Qt::LeftDockWidgetArea;
    case xtpPaneDockRight: return Qt::RightDockWidgetArea;
    case xtpPaneDockTop: return Qt::TopDockWidgetArea;
    case xtpPaneDockBottom: return Qt::BottomDockWidgetArea;
  }
  // Reached only by a value outside the enumeration; such a pane goes to the left.
  return Qt::LeftDockWidgetArea;
}

// Panes on the left or right are stacked one above the other, and those at the top or bottom stand
// side by side.
Qt::Orientation SplitOf(Qt::DockWidgetArea area) {
  return (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) ? Qt::Vertical
                                                                             : Qt::Horizontal;
}

}  // namespace

std::wstring CXTPDockingPane::GetTitle() const {
  return m_pDock ? m_pDock->windowTitle().toStdWString() : std::wstring();
}

void CXTPDockingPane::SetTitle(const std::wstring& title) {
  if (m_pDock) m_pDock->setWindowTitle(QString::fromStdWString(title));
}

void CXTPDockingPane::SetIcon(const QIcon& icon) {
  if (m_pDock) m_pDock->setWindowIcon(icon);
}

QIcon CXTPDockingPane::GetIcon() const { return m_pDock ? m_pDock->windowIcon() : QIcon(); }

void CXTPDockingPane::Attach(CWnd* pWnd) {
  // Kept even when the window has no widget yet or is null, because ShowPane reads it to find the
  // focus target.
  m_pChild = pWnd;
  QWidget* pSite = m_site.GetWidget();
  if (!pWnd || !pWnd->GetWidget() || !pSite) return;
  QWidget* pChild = pWnd->GetWidget();
  if (pChild->parentWidget() != pSite) pChild->setParent(pSite);
  pSite->layout()->addWidget(pChild);
  // Changing the parent hides a widget, so it has to be shown again.
  pChild->show();
}

void CXTPDockingPane::SetMinTrackSize(CSize size) {
  m_minTrack = size;
  if (m_site.GetWidget()) m_site.GetWidget()->setMinimumSize(size.cx, size.cy);
}

// m_bInView follows visibilityChanged, which is false for a dock behind another tab, so an open
// pane counts as selected only while it is in view.
BOOL CXTPDockingPane::IsSelected() const {
  return m_state == State::Open && m_pDock && m_bInView;
}

CXTPDockingPaneManager::CXTPDockingPaneManager() = default;

CXTPDockingPaneManager::~CXTPDockingPaneManager() {
  for (auto& pane : m_panes) {
    if (pane->m_pDock) {
      // Without this, signals sent while the dock is destroyed would run the Wire handlers and
      // notify about a pane that is going away.
      pane->m_pDock->disconnect();
      delete pane->m_pDock.data();
    }
  }
}

BOOL CXTPDockingPaneManager::InstallDockingPanes(CWnd* pFrame) {
  return InstallDockingPanes(pFrame ? qobject_cast<QMainWindow*>(pFrame->GetWidget()) : nullptr);
}

BOOL CXTPDockingPaneManager::InstallDockingPanes(QMainWindow* pMainWindow) {
  if (!pMainWindow || m_pMain) return FALSE;
  m_pMain = pMainWindow;
  m_pMain->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  return TRUE;
}

CXTPDockingPane* CXTPDockingPaneManager::CreatePane(UINT nID, const CRect& rect,
                                                    XTPDockingPaneDirection direction,
                                                    CXTPDockingPane* pNeighbour) {
  if (!m_pMain || FindPane(nID)) return nullptr;
  auto pane = std::make_unique<CXTPDockingPane>();
  CXTPDockingPane* p = pane.get();
  p->m_nID = nID;
  std::wstring title;
  plat::ui::LoadString(nID, title);
  p->m_pDock = new QDockWidget(QString::fromStdWString(title), m_pMain);
  p->m_pDock->setObjectName(QStringLiteral("DockingPane%1").arg(nID));
  const int cx = std::max<LONG>(rect.right - rect.left, 0);
  const int cy = std::max<LONG>(rect.bottom - rect.top, 0);
  p->m_site.Create(nullptr, RECT{0, 0, cx, cy}, nID, false);
  // The layout must be in place before setWidget, or the dock may not show the site; Attach relies
  // on it too.
  auto* pLayout = new QVBoxLayout(p->m_site.GetWidget());
  pLayout->setContentsMargins(0, 0, 0, 0);
  p->m_pDock->setWidget(p->m_site.GetWidget());
  p->m_site.GetWidget()->show();

  Qt::DockWidgetArea area = AreaOf(direction);
  // A docked neighbour decides the side, and direction counts only when the neighbour is floating
  // or has no area.
  if (pNeighbour && pNeighbour->m_pDock) {
    area = m_pMain->dockWidgetArea(pNeighbour->m_pDock);
    if (pNeighbour->m_pDock->isFloating() || area == Qt::NoDockWidgetArea) area = AreaOf(direction);
    m_pMain->addDockWidget(area, p->m_pDock);
    m_pMain->splitDockWidget(pNeighbour->m_pDock, p->m_pDock, SplitOf(area));
  } else {
    m_pMain->addDockWidget(area, p->m_pDock);
  }
  // The size is set across the direction of stacking: a 200 by 300 rect gives a width of 200 on
  // the left or right, and a height of 300 at the top or bottom.
  const Qt::Orientation orientation = SplitOf(area) == Qt::Vertical ? Qt::Horizontal : Qt::Vertical;
  m_pMain->resizeDocks({p->m_pDock}, {orientation == Qt::Horizontal ? cx : cy}, orientation);
  m_panes.push_back(std::move(pane));
  // Wired last, so signals sent during the placing above cause no notifications.
  Wire(p);
  return p;
}

void CXTPDockingPaneManager::Wire(CXTPDockingPane* p) {
  QDockWidget* dock = p->m_pDock;
  QObject::connect(dock, &QDockWidget::visibilityChanged, dock, [this, p](bool visible) {
    // Updated even while m_pChanging mutes the notification, because IsSelected depends on it.
    p->m_bInView = visible;
    if (visible && p != m_pChanging && p->m_state == CXTPDockingPane::State::Open) {
      Notify(kDockingPaneShowWindow, p);
    }
  });
  QObject::connect(dock, &QDockWidget::topLevelChanged, dock, [this, p](bool) {
    if (p != m_pChanging) Notify(kDockingPaneStateChanged, p);
  });
  QObject::connect(dock, &QDockWidget::dockLocationChanged, dock, [this, p](Qt::DockWidgetArea) {
    if (p != m_pChanging) Notify(kDockingPaneStateChanged, p);
  });
  // A user's close button: the pane becomes closed.
  new uikit::CEventCall(dock, QEvent::Close, [this, p]() {
    // SetState uses hide, which sends no Close event, so this path serves a real close and has to
    // record the new state itself.
    if (p == m_pChanging) return;
    RememberGroup(p);
    p->m_state = CXTPDockingPane::State::Closed;
    Notify(kDockingPaneStateChanged, p);
  });
}

void CXTPDockingPaneManager::AttachPane(CXTPDockingPane* pPane, CXTPDockingPane* pNeighbour) {
  if (!m_pMain || !pPane || !pNeighbour || pPane == pNeighbour || !pPane->m_pDock ||
      !pNeighbour->m_pDock) {
    return;
  }
  m_pMain->tabifyDockWidget(pNeighbour->m_pDock, pPane->m_pDock);
  // tabifyDockWidget puts the added pane on top; raising the neighbour keeps it in front.
  pNeighbour->m_pDock->raise();
}

CXTPDockingPane* CXTPDockingPaneManager::FindPane(UINT nID) const {
  for (const auto& pane : m_panes) {
    if (pane->m_nID == nID) return pane.get();
  }
  return nullptr;
}

LRESULT CXTPDockingPaneManager::Notify(WPARAM nCode, CXTPDockingPane* pPane) {
  return m_notify ? m_notify(nCode, pPane) : 0;
}

// The common path of ShowPane, ClosePane and HidePane. Opening notifies before the dock is shown,
// so the handler can still attach a window, and does so even if the pane is already open. The
// handler may change another pane: with 1 in progress, a nested call for 2 sets m_pChanging to 2
// and then puts 1 back.
void CXTPDockingPaneManager::SetState(CXTPDockingPane* pPane, CXTPDockingPane::State state) {
  if (!pPane || !pPane->m_pDock) return;
  const CXTPDockingPane::State before = pPane->m_state;
  CXTPDockingPane* pOuter = m_pChanging;
  m_pChanging = pPane;
  if (state == CXTPDockingPane::State::Open) {
    Notify(kDockingPaneShowWindow, pPane);
    pPane->m_state = state;
    pPane->m_pDock->show();
    pPane->m_pDock->raise();
  } else {
    // Partners are noted only on leaving Open and before the hide; going from Closed to Hidden
    // keeps the earlier list.
    if (pPane->m_state == CXTPDockingPane::State::Open) RememberGroup(pPane);
    pPane->m_state = state;
    pPane->m_pDock->hide();
  }
  m_pChanging = pOuter;
  if (before != state) Notify(kDockingPaneStateChanged, pPane);
}

void CXTPDockingPaneManager::ShowPane(UINT nID, BOOL bSetFocus) { ShowPane(FindPane(nID), bSetFocus); }

void CXTPDockingPaneManager::ShowPane(CXTPDockingPane* pPane, BOOL bSetFocus) {
  if (!pPane) return;
  SetState(pPane, CXTPDockingPane::State::Open);
  if (bSetFocus && pPane->m_pDock) {
    QWidget* pTarget = pPane->m_pChild && pPane->m_pChild->GetWidget() ? pPane->m_pChild->GetWidget()
                                                                        : pPane->m_pDock.data();
    pTarget->setFocus(Qt::OtherFocusReason);
  }
}

void CXTPDockingPaneManager::ClosePane(UINT nID) { ClosePane(FindPane(nID)); }
void CXTPDockingPaneManager::ClosePane(CXTPDockingPane* pPane) {
  SetState(pPane, CXTPDockingPane::State::Closed);
}
void CXTPDockingPaneManager::HidePane(UINT nID) { HidePane(FindPane(nID)); }
void CXTPDockingPaneManager::HidePane(CXTPDockingPane* pPane) {
  SetState(pPane, CXTPDockingPane::State::Hidden);
}

BOOL CXTPDockingPaneManager::IsPaneClosed(UINT nID) const {
  const CXTPDockingPane* p = FindPane(nID);
  // An unknown id counts as closed, but IsPaneHidden does not count it as hidden.
  return !p || p->IsClosed();
}

BOOL CXTPDockingPaneManager::IsPaneHidden(UINT nID) const {
  const CXTPDockingPane* p = FindPane(nID);
  return p && p->IsHidden();
}

void CXTPDockingPaneManager::RememberGroup(CXTPDockingPane* pPane) {
  pPane->m_groupPartners.clear();
  if (!m_pMain || !pPane->m_pDock) return;
  for (QDockWidget* dock : m_pMain->tabifiedDockWidgets(pPane->m_pDock)) {
    for (const auto& pane : m_panes) {
      if (pane->m_pDock == dock) pPane->m_groupPartners.push_back(pane->m_nID);
    }
  }
}

// Returns the pane and all it is tabbed with, in creation order. Suppose A, B and C were tabbed
// and B is closed, remembering A and C. Asked about A, Qt supplies C, the search for panes naming
// A supplies B, and the result is A, B, C.
std::vector<CXTPDockingPane*> CXTPDockingPaneManager::GetTabGroup(const CXTPDockingPane* pPane) const {
  std::vector<CXTPDockingPane*> group;
  if (!m_pMain || !pPane || !pPane->m_pDock) return group;
  // Partners: open panes as Qt tabs them, closed and hidden ones as they were; the group is
  // everything reachable from the pane.
  auto partners = [this](const CXTPDockingPane* p) {
    std::vector<const CXTPDockingPane*> out;
    if (p->m_state == CXTPDockingPane::State::Open) {
      for (QDockWidget* dock : m_pMain->tabifiedDockWidgets(p->m_pDock)) {
        for (const auto& pane : m_panes) {
          if (pane->m_pDock == dock) out.push_back(pane.get());
        }
      }
    } else {
      for (UINT id : p->m_groupPartners) {
        if (const CXTPDockingPane* q = FindPane(id)) out.push_back(q);
      }
    }
    for (const auto& pane : m_panes) {  // and whoever names this pane as a partner
      if (pane->m_state != CXTPDockingPane::State::Open &&
          std::find(pane->m_groupPartners.begin(), pane->m_groupPartners.end(), p->m_nID) !=
              pane->m_groupPartners.end()) {
        out.push_back(pane.get());
      }
    }
    return out;
  };
  std::vector<const CXTPDockingPane*> reached{pPane};
  // The list grows while it is walked, so the loop uses an index; the find test keeps each pane
  // from entering twice and so ends the loop.
  for (size_t i = 0; i < reached.size(); ++i) {
    for (const CXTPDockingPane* q : partners(reached[i])) {
      if (std::find(reached.begin(), reached.end(), q) == reached.end()) reached.push_back(q);
    }
  }
  for (const auto& pane : m_panes) {
    if (std::find(reached.begin(), reached.end(), pane.get()) != reached.end()) group.push_back(pane.get());
  }
  return group;
}

BOOL CXTPDockingPaneManager::SaveState(const std::wstring& strKey) const {
  plat::HKEY hKey = nullptr;
  if (plat::RegCreateKeyExW(HKEY_CURRENT_USER, strKey.c_str(), 0, plat::KEY_WRITE, &hKey, nullptr) !=
      plat::ERROR_SUCCESS) {
    return FALSE;
  }
  bool ok = true;
  for (const auto& pane : m_panes) {
    if (!pane->m_pDock) continue;
    plat::HKEY hPane = nullptr;
    const std::wstring name = L"Pane" + std::to_wstring(pane->m_nID);
    if (plat::RegCreateKeyExW(hKey, name.c_str(), 0, plat::KEY_WRITE, &hPane, nullptr) != plat::ERROR_SUCCESS) {
      ok = false;
      continue;
    }
    const std::vector<CXTPDockingPane*> group = GetTabGroup(pane.get());
    // The first created member's id marks the group: panes created as 10, 11, 12 and tabbed
    // together each store 10, and a pane on its own stores 0.
    const DWORD leader = group.size() > 1 ? group.front()->m_nID : 0;
    ok &= uikit::WriteDword(hPane, L"State", static_cast<DWORD>(pane->m_state));
    ok &= uikit::WriteDword(hPane, L"Area", static_cast<DWORD>(m_pMain->dockWidgetArea(pane->m_pDock)));
    ok &= uikit::WriteDword(hPane, L"Floating", pane->m_pDock->isFloating() ? 1 : 0);
    ok &= uikit::WriteDword(hPane, L"Group", leader);
    ok &= uikit::WriteDword(hPane, L"Front", pane->IsSelected() ? 1 : 0);
    plat::RegCloseKey(hPane);
  }
  plat::RegCloseKey(hKey);
  return ok ? TRUE : FALSE;
}

// Restores in passes because each step depends on the one before for all panes. Panes without a
// complete entry keep their state, and the result is still TRUE.
BOOL CXTPDockingPaneManager::LoadState(const std::wstring& strKey) {
  plat::HKEY hKey = nullptr;
  if (!m_pMain ||
      plat::RegOpenKeyExW(HKEY_CURRENT_USER, strKey.c_str(), 0, plat::KEY_READ, &hKey) != plat::ERROR_SUCCESS) {
    return FALSE;
  }
  struct Saved {
    CXTPDockingPane* pane;
    DWORD state, area, floating, group, front;
  };
  std::vector<Saved> saved;
  for (const auto& pane : m_panes) {
    plat::HKEY hPane = nullptr;
    const std::wstring name = L"Pane" + std::to_wstring(pane->m_nID);
    if (!pane->m_pDock ||
        plat::RegOpenKeyExW(hKey, name.c_str(), 0, plat::KEY_READ, &hPane) != plat::ERROR_SUCCESS) {
      continue;
    }
    Saved s{pane.get(), 0, 0, 0, 0, 0};
    const bool complete = uikit::ReadDword(hPane, L"State", s.state) && uikit::ReadDword(hPane, L"Area", s.area) &&
                          uikit::ReadDword(hPane, L"Floating", s.floating) &&
                          uikit::ReadDword(hPane, L"Group", s.group) && uikit::ReadDword(hPane, L"Front", s.front);
    plat::RegCloseKey(hPane);
    // The number is cast to State further down, so larger values are refused here.
    if (complete && s.state <= 2) saved.push_back(s);
  }
  plat::RegCloseKey(hKey);

  const DWORD areas = Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::TopDockWidgetArea |
                      Qt::BottomDockWidgetArea;
  // Sides first (which also takes each pane out of its old group), then the groups, then states.
  for (const Saved& s : saved) {
    QDockWidget* dock = s.pane->m_pDock;
    m_pChanging = s.pane;
    const auto area = static_cast<Qt::DockWidgetArea>(s.area);
    // Exactly one known side is accepted; otherwise the pane stays where it is, but its floating
    // flag is still applied.
    if ((s.area & areas) != 0 && (s.area & (s.area - 1)) == 0) m_pMain->addDockWidget(area, dock);
    dock->setFloating(s.floating != 0);
    m_pChanging = nullptr;
  }
  for (const Saved& s : saved) {
    // The leader carries its own id as group and is skipped: with group 10, panes 11 and 12 are
    // tabbed onto 10.
    CXTPDockingPane* pLeader = s.group != 0 && s.group != s.pane->m_nID ? FindPane(s.group) : nullptr;
    if (pLeader && pLeader->m_pDock) {
      m_pChanging = s.pane;
      m_pMain->tabifyDockWidget(pLeader->m_pDock, s.pane->m_pDock);
      m_pChanging = nullptr;
    }
  }
  for (const Saved& s : saved) {
    // A pane loaded as closed or hidden does not pass through RememberGroup, so its partners are
    // rebuilt from the saved group; otherwise the next save could lose them.
    s.pane->m_groupPartners.clear();
    for (const Saved& t : saved) {
      if (&t != &s && s.group != 0 && t.group == s.group) s.pane->m_groupPartners.push_back(t.pane->m_nID);
    }
  }
  for (const Saved& s : saved) {
    m_pChanging = s.pane;
    // Set directly and not through SetState, so loading does not send this pane's show or state
    // notification from there. The saved number 0 means open.
    s.pane->m_state = static_cast<CXTPDockingPane::State>(s.state);
    s.pane->m_pDock->setVisible(s.state == 0);
    m_pChanging = nullptr;
  }
  for (const Saved& s : saved) {
    // Raised last, since the tabbing and showing above can change the front tab. m_pChanging is
    // null here, so a pane that comes into view can still send kDockingPaneShowWindow.
    if (s.front && s.state == 0) s.pane->m_pDock->raise();
  }
  return TRUE;
}
