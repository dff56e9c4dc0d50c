#include "viewer/windows/BaseFormView.h"

#include <QAbstractButton>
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
#include "viewer/shell/ThemeResources.h"

IMPLEMENT_DYNAMIC(CBaseFormView, CFormView)

namespace {
constexpr UINT kSaveWithName = 57603, kQuickSave = 33731;
}  // namespace

CBaseFormView::CBaseFormView(UINT nIDTemplate)
    : CFormView(nIDTemplate), m_iLogChannel(CSmartLog_::GetLogChannelId(kOrvellaLogChannel)) {
  if (IsThemeLoaded()) m_bmpBackground = LoadThemeTexture();
}

void CBaseFormView::OnInitialUpdate() { CFormView::OnInitialUpdate(); }

void CBaseFormView::AnchorControl(UINT nID, double dLeft, double dTop, double dRight, double dBottom) {
  CWnd* pControl = GetDlgItem(nID);
  if (!pControl || !pControl->GetWidget() || !GetWidget()) return;
  const QRect g = pControl->GetWidget()->geometry();
  const QSize size = GetWidget()->size();
  const CSize reference = m_sizeTemplate.cx > 0 || m_sizeTemplate.cy > 0 ? m_sizeTemplate : CSize(size.width(), size.height());
  std::erase_if(m_anchors, [nID](const ControlAnchor& a) { return a.nID == nID; });
  m_anchors.push_back({nID, CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height()), reference, dLeft,
                       dTop, dRight, dBottom});
  PlaceAnchored(m_anchors.back(), size.width(), size.height());
}

void CBaseFormView::PlaceAnchored(const ControlAnchor& a, int cx, int cy) {
  CWnd* pControl = GetDlgItem(a.nID);
  if (!pControl) return;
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
  if (lHint & 0x8000) UpdateControls();
}

void CBaseFormView::EnableControls(BOOL bEnable) {
  if (!GetWidget()) return;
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
    text = text.substr(0, text.find(L'\n'));
    menu.addAction(QString::fromStdWString(text))->setData(id);
  }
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
      if (!menu.isEmpty() && !menu.actions().back()->isSeparator()) menu.addSeparator();
      continue;
    }
    if (std::find(kept.begin(), kept.end(), item.id) == kept.end()) continue;
    QAction* pAction = menu.addAction(QString::fromStdWString(item.text));
    pAction->setData(item.id);
    CCmdUI cmdUI(item.id);
    if (!cmdUI.DoUpdate(this, FALSE) && pMain) cmdUI.DoUpdate(pMain, TRUE);
    if (cmdUI.m_enabled) pAction->setEnabled(*cmdUI.m_enabled);
  }
  const QAction* pChosen = menu.exec(pButton->mapToGlobal(pButton->rect().bottomLeft()));
  if (!pChosen) return 0;
  const UINT id = pChosen->data().toUInt();
  if (!OnCmdMsg(id, CN_COMMAND, nullptr) && pMain) pMain->OnCmdMsg(id, CN_COMMAND, nullptr);
  return id;
}
