/*
 * Gives dialog panels their input routing, anchored resizing, tiled background and save menus. A
 * filter on the application picks out events inside the panel and passes them to
 * PreTranslateEvent, which relays the mouse to the tooltip and offers accelerator commands to the
 * panel. AnchorControl stores a reference rectangle for a control, and from then on OnSize places
 * the control from that record. Both menu methods drop the save that does not apply before they
 * show the menu, wait for a choice and send it on as a command.
 */
#include "viewer/windows/BaseFormView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "foundation/LogSetup.h"
#include "foundation/SmartLog.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WinApp.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/shell/MainFrameMenus.h"
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNAMIC(CBaseFormView, CFormView)

namespace {
constexpr UINT kSaveWithName = 57603, kQuickSave = 33731;

// Hands the application's events for the view's widget and its children to the view.
class CFormInputFilter : public QObject {
 public:
  explicit CFormInputFilter(CBaseFormView* pView) : m_pView(pView) {}
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    // Installed on the application, the filter sees the events of every object, so the types of no
    // interest are let through first.
    switch (pEvent->type()) {
      case QEvent::ShortcutOverride:
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        break;
      default:
        return false;
    }
    const QWidget* pPanel = m_pView->GetWidget();
    // Objects that are not widgets also pass through here, so the type must be known before the
    // cast below.
    if (!pPanel || !pObject->isWidgetType()) return false;
    const auto* pWidget = static_cast<QWidget*>(pObject);
    if (pWidget != pPanel && !pPanel->isAncestorOf(pWidget)) return false;
    // An ignored key goes on up the parents: it is looked at once, for the focused widget.
    if (pEvent->type() == QEvent::ShortcutOverride && pWidget != QApplication::focusWidget()) return false;
    return m_pView->PreTranslateEvent(pObject, pEvent) != FALSE;
  }

 private:
  CBaseFormView* m_pView;
};

UINT MouseMessageOf(QEvent::Type type, Qt::MouseButton button) {
  // A move is tested first because its message does not depend on a button. For the others, a
  // right release is WM_LBUTTONDOWN + 3 + 1, which is WM_RBUTTONUP.
  if (type == QEvent::MouseMove) return WM_MOUSEMOVE;
  // The button messages come in threes (down, up, double click) from WM_LBUTTONDOWN.
  const UINT first = button == Qt::RightButton ? WM_LBUTTONDOWN + 3 : button == Qt::MiddleButton ? WM_LBUTTONDOWN + 6
                                                                                                   : WM_LBUTTONDOWN;
  return first + (type == QEvent::MouseButtonRelease ? 1 : type == QEvent::MouseButtonDblClick ? 2 : 0);
}

// The command of the key in the accelerator table; 0 when the table has none.
UINT AcceleratorCommand(const std::vector<MainFrameAccelerator>& table, const QKeyEvent& key) {
  // Keys of the numeric pad carry an extra modifier that would keep them from equalling a table
  // entry written without it.
  const QKeySequence pressed(QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, Qt::Key(key.key())));
  for (const MainFrameAccelerator& accel : table)
    if (accel.key == pressed) return accel.nID;
  return 0;
}
}  // namespace

// The accelerator table is only pointed to, not owned. Without an application object there is
// nothing to install the filter on, and the panel then gets no input through PreTranslateEvent.
CBaseFormView::CBaseFormView(UINT nIDTemplate)
    : CFormView(nIDTemplate),
      m_iLogChannel(CSmartLog_::GetLogChannelId(kOrvellaLogChannel)),
      m_hAccel(&MainFrameAccelerators()) {
  if (IsThemeLoaded()) m_bmpBackground = LoadThemeTexture();
  if (QCoreApplication::instance()) {
    m_pInputFilter = std::make_unique<CFormInputFilter>(this);
    QCoreApplication::instance()->installEventFilter(m_pInputFilter.get());
  }
}

// The filter is the last data member and so the first to be destroyed. Qt detaches a dying filter
// by itself, so no event reaches the view while its other members go.
CBaseFormView::~CBaseFormView() = default;

BOOL CBaseFormView::PreTranslateEvent(QObject* pReceiver, QEvent* pEvent) {
  if (pEvent->type() != QEvent::ShortcutOverride) {
    if (!m_bRelayToolTip) return FALSE;
    const auto* pMouse = static_cast<QMouseEvent*>(pEvent);
    const auto* pWidget = static_cast<QWidget*>(pReceiver);
    MSG msg;
    // The widget under the mouse may be an inner part without a CWnd of its own, so the nearest
    // parent that has one names the window.
    for (const QWidget* p = pWidget; p && !msg.hwnd; p = p->parentWidget())
      if (CWnd* pWnd = CWnd::FromWidget(p)) msg.hwnd = pWnd->GetSafeHwnd();
    msg.message = MouseMessageOf(pEvent->type(), pMouse->button());
    m_wndToolTip.RelayEvent(&msg);
    return FALSE;
  }
  auto* pKey = static_cast<QKeyEvent*>(pEvent);
  const UINT nID = m_hAccel ? AcceleratorCommand(*m_hAccel, *pKey) : 0;
  // Qt sends ShortcutOverride before it looks for a shortcut. Leaving the event unaccepted here,
  // for a key without a command or a command the panel does not handle, lets that search go on.
  if (nID == 0 || !OnCmdMsg(nID, CN_COMMAND, nullptr)) return FALSE;
  // Handled here: the key goes on to the focused control, not to the main window's shortcut.
  pKey->accept();
  return TRUE;
}

void CBaseFormView::OnInitialUpdate() { CFormView::OnInitialUpdate(); }

void CBaseFormView::AnchorControl(UINT nID, double dLeft, double dTop, double dRight, double dBottom) {
  CWnd* pControl = GetDlgItem(nID);
  if (!pControl || !pControl->GetWidget() || !GetWidget()) return;
  const QRect g = pControl->GetWidget()->geometry();
  const QSize size = GetWidget()->size();
  const CSize reference = m_sizeTemplate.cx > 0 || m_sizeTemplate.cy > 0 ? m_sizeTemplate : CSize(size.width(), size.height());
  // Keeps one record per control, so that OnSize never places a control twice from different
  // references.
  std::erase_if(m_anchors, [nID](const ControlAnchor& a) { return a.nID == nID; });
  // Right and bottom are computed from the width and height because QRect's own right() and
  // bottom() lie one pixel short of the CRect edges.
  m_anchors.push_back({nID, CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height()), reference, dLeft,
                       dTop, dRight, dBottom});
  PlaceAnchored(m_anchors.back(), size.width(), size.height());
}

void CBaseFormView::PlaceAnchored(const ControlAnchor& a, int cx, int cy) {
  CWnd* pControl = GetDlgItem(a.nID);
  if (!pControl) return;
  // The shift is measured from the stored reference and not from the last position, so rounding
  // does not add up over many resizes. With a reference width of 200 and a view of 300, dx is 100:
  // edges at 150 and 190 with anchors 0 and 1 become 150 and 290, so the control stretches.
  const double dx = cx - a.client.cx, dy = cy - a.client.cy;
  const auto move = [](int v, double d) { return v + static_cast<int>(std::lround(d)); };
  pControl->MoveWindow(CRect(move(a.rect.left, dx * a.dLeft), move(a.rect.top, dy * a.dTop),
                             move(a.rect.right, dx * a.dRight), move(a.rect.bottom, dy * a.dBottom)),
                       FALSE);
}

void CBaseFormView::OnSize(UINT nType, int cx, int cy) {
  CFormView::OnSize(nType, cx, cy);
  for (const ControlAnchor& a : m_anchors) PlaceAnchored(a, cx, cy);
}

void CBaseFormView::OnUpdate(CView*, LPARAM lHint, CObject*) {
  CSmartLog_ log(m_iLogChannel, L"uYfQ| CBaseFormView::OnUpdate()");
  if (lHint == 0) {
    Invalidate(TRUE);
    return;
  }
  // The bit is tested, not the whole value, so other bits may come with it. A non-zero hint
  // without it does nothing here.
  if (lHint & 0x8000) UpdateControls();
}

void CBaseFormView::EnableControls(BOOL bEnable) {
  if (!GetWidget()) return;
  // The search covers all levels, so widgets nested in other controls are switched too. The panel
  // itself keeps its state.
  for (QWidget* pChild : GetWidget()->findChildren<QWidget*>()) pChild->setEnabled(bEnable != FALSE);
}

void CBaseFormView::MakeChildrenTransparent() {
  if (!GetWidget()) return;
  for (QWidget* pChild : GetWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    pChild->setAttribute(Qt::WA_TranslucentBackground);
}

BOOL CBaseFormView::OnEraseBkgnd(CDC* pDC) {
  if (m_bmpBackground.isNull()) return CFormView::OnEraseBkgnd(pDC);
  QImage* pImage = pDC ? pDC->GetImage() : nullptr;
  // With a texture but no image to paint on, the erase still counts as done and the base class
  // does not fill the background.
  if (!pImage) return TRUE;
  QPainter painter(pImage);
  painter.drawTiledPixmap(pImage->rect(), QPixmap::fromImage(m_bmpBackground));
  return TRUE;
}

void CBaseFormView::InvalidateAll(BOOL bErase) {
  Invalidate(bErase);
  for (CWnd* pChild : m_listChildren)
    if (pChild) pChild->Invalidate(bErase);
}

std::vector<UINT> CBaseFormView::FilterSaveCommands(const std::vector<UINT>& commands) const {
  const auto* pDoc = dynamic_cast<const CSellanDoc*>(GetDocument());
  // Without a document of this type the quick save is the one removed. The order of the remaining
  // commands is kept.
  const UINT removed = pDoc && !pDoc->m_strQuickStateSaveName.empty() ? kSaveWithName : kQuickSave;
  std::vector<UINT> result;
  std::copy_if(commands.begin(), commands.end(), std::back_inserter(result), [removed](UINT id) { return id != removed; });
  return result;
}

UINT CBaseFormView::ShowButtonMenu(const std::vector<UINT>& commands, QAbstractButton* pButton) {
  if (!pButton) return 0;
  QMenu menu(pButton);
  for (UINT id : FilterSaveCommands(commands)) {
    std::wstring text;
    plat::ui::LoadString(id, text);
    // Only the part before the first line break becomes the menu text; a text without one is used
    // whole.
    text = text.substr(0, text.find(L'\n'));
    menu.addAction(QString::fromStdWString(text))->setData(id);
  }
  // exec blocks until the menu closes and gives null when it is dismissed, which is answered as 0.
  const QAction* pChosen = menu.exec(pButton->mapToGlobal(pButton->rect().bottomLeft()));
  if (!pChosen) return 0;
  const UINT id = pChosen->data().toUInt();
  if (CWnd* pMain = AfxGetMainWnd()) pMain->OnCmdMsg(id, CN_COMMAND, nullptr);
  return id;
}

UINT CBaseFormView::ShowButtonMenu(const std::vector<ButtonMenuItem>& items, QAbstractButton* pButton) {
  if (!pButton) return 0;
  std::vector<UINT> ids;
  for (const ButtonMenuItem& item : items) ids.push_back(item.id);
  const std::vector<UINT> kept = FilterSaveCommands(ids);
  CWnd* pMain = AfxGetMainWnd();
  QMenu menu(pButton);
  for (const ButtonMenuItem& item : items) {
    if (item.id == 0) {
      // No separator is added at the top or after another one, so a save dropped between two
      // separators does not leave a double line.
      if (!menu.isEmpty() && !menu.actions().back()->isSeparator()) menu.addSeparator();
      continue;
    }
    if (std::find(kept.begin(), kept.end(), item.id) == kept.end()) continue;
    QAction* pAction = menu.addAction(QString::fromStdWString(item.text));
    pAction->setData(item.id);
    CCmdUI cmdUI(item.id);
    if (!cmdUI.DoUpdate(this, FALSE) && pMain) cmdUI.DoUpdate(pMain, TRUE);
    // The state is optional: when no rule has set it, the entry stays enabled as Qt created it.
    if (cmdUI.m_enabled) pAction->setEnabled(*cmdUI.m_enabled);
  }
  const QAction* pChosen = menu.exec(pButton->mapToGlobal(pButton->rect().bottomLeft()));
  if (!pChosen) return 0;
  const UINT id = pChosen->data().toUInt();
  // Unlike the other menu, the panel gets the command first, in the same order in which the update
  // rules were asked.
  if (!OnCmdMsg(id, CN_COMMAND, nullptr) && pMain) pMain->OnCmdMsg(id, CN_COMMAND, nullptr);
  return id;
}
