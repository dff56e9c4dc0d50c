#include "viewer/panels/PaneButtons.h"

#include <QAbstractButton>
#include <QMenu>

#include "platform/ui/widgets/WinApp.h"
#include "platform/uikit/Gallery.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/ThemeResources.h"
#include "viewer/windows/BaseFormView.h"

namespace panebuttons {

void Create(CBaseFormView& view, CXTPButton& button, const PaneButton& spec) {
  if (!button.GetWidget()) button.Create(spec.text, BS_PUSHBUTTON, view.MapDialogRect(spec.x, spec.y, 31, 27), &view, spec.id);
  if (QAbstractButton* p = button.GetButton()) p->setToolTip(QString::fromStdWString(spec.tipText));
}

void SetIcon(CXTPButton& button, const PaneButton& spec) {
  if (IsThemeLoaded()) {
    button.SetWindowText(L"");
    if (QAbstractButton* p = button.GetButton()) p->setText(QString());
    button.SetIcon(spec.iconSize > 0 ? QSize(spec.iconSize, spec.iconSize) : QSize(),
                   LoadThemeIcon(spec.icon, spec.iconSize > 0 ? spec.iconSize : 32));
  } else if (spec.bitmap) {
    button.SetWindowText(L"");
    if (QAbstractButton* p = button.GetButton()) p->setText(QString());
    button.SetIcon(QSize(32, 32), GetCommandThemeIcon(spec.icon, 32, spec.bitmap));
  }
}

LRESULT SendCommand(UINT nCommand) {
  CWnd* pMain = AfxGetMainWnd();
  return pMain ? pMain->SendMessage(WM_COMMAND, nCommand, 0) : 0;
}

void RightAnchor::Add(CBaseFormView& view, CXTPButton& button, int templateWidth) {
  const QWidget* p = button.GetWidget();
  if (!p) return;
  m_items.push_back({&button, view.MapDialogRect(0, 0, templateWidth, 0).Width() - p->x(), p->y()});
}

void RightAnchor::Apply(int cx) {
  for (const Item& item : m_items) {
    const QWidget* p = item.button->GetWidget();
    const int left = cx - item.fromRight;
    item.button->MoveWindow(CRect(left, item.top, left + p->width(), item.top + p->height()), TRUE);
  }
}

UINT TrackGalleryPopup(UINT nGalleryID, QAbstractButton* pButton) {
  auto* pFrame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
  CXTPControlGalleryItems* pItems = pFrame ? pFrame->GetGalleryItems(nGalleryID) : nullptr;
  if (!pItems || !pButton) return 0;
  QMenu menu(pButton);
  for (int i = 0; i < pItems->GetItemCount(); ++i) {
    const CXTPControlGalleryItem* pItem = pItems->GetItem(i);
    menu.addAction(pItem->GetIcon(), QString::fromStdWString(pItem->GetCaption()))->setData(pItem->GetID());
  }
  const QAction* pChosen = menu.exec(pButton->mapToGlobal(pButton->rect().bottomLeft()));
  if (!pChosen) return 0;
  const UINT nID = pChosen->data().toUInt();
  pFrame->OnCmdMsg(nID, CN_COMMAND, nullptr);
  return nID;
}

}  // namespace panebuttons
