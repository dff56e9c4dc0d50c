/*
 * Runs in-place text editing for a list box and the caption bar that drives it. A click on a bar
 * button reaches the bar as WM_COMMAND and becomes a call on the list, which changes its items and
 * then tells its owner by a code. An edit starts in OnNewItem or EditItem; both set the item index
 * and the starting text before CreateEditControl builds the line edit from them. Enter, Esc and
 * loss of focus all lead to EndLabelEdit, which decides whether the text is kept, the row is
 * dropped or nothing changed.
 */
#include "platform/uikit/EditListBox.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "platform/ui/core/StringTable.h"
#include "platform/ui/widgets/WndWidget.h"

namespace {

struct BarButton {
  UINT id;
  const wchar_t* tip;
  QStyle::StandardPixmap icon;
};
// The order matters: CreateBar and GetButton use the same index here and in m_buttons, and entries
// 2 and 3 must be the move buttons that the edit style can hide.
constexpr BarButton kButtons[4] = {
    {XTP_IDC_LBOX_NEW, L"New (Insert)", QStyle::SP_FileDialogNewFolder},
    {XTP_IDC_LBOX_DELETE, L"Delete (Delete)", QStyle::SP_DialogDiscardButton},
    {XTP_IDC_LBOX_UP, L"Move Item Up (Alt+Up Arrow)", QStyle::SP_ArrowUp},
    {XTP_IDC_LBOX_DOWN, L"Move Item Down (Alt+Down Arrow)", QStyle::SP_ArrowDown},
};
// Room for the 20 pixel buttons plus the layout's margin of 1 above and below.
constexpr int kBarHeight = 22;

// Ends the in-place edit on Enter (accepted) and Esc (cancelled); leaving the editor accepts.
class CEditorKeys : public QObject {
 public:
  explicit CEditorKeys(CXTPEditListBox* pList) : m_pList(pList) {}
  bool eventFilter(QObject*, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(pEvent)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        m_pList->EndLabelEdit(key == Qt::Key_Escape);
        // The key is swallowed, so Enter or Esc does not go on to the line edit or to a dialog's
        // default or cancel button.
        return true;
      }
    } else if (pEvent->type() == QEvent::FocusOut) {
      m_pList->EndLabelEdit(FALSE);
    }
    return false;
  }

 private:
  CXTPEditListBox* m_pList;
};

}  // namespace

QWidget* CXTPEditListBoxToolBar::CreateWidget(QWidget* pParent) {
  return new plat::ui::CWndWidget<QWidget>(this, pParent);
}

BOOL CXTPEditListBoxToolBar::OnEraseBkgnd(CDC* pDC) {
  RECT r;
  GetClientRect(&r);
  pDC->FillSolidRect(r, RGB(240, 240, 240));
  return TRUE;
}

BOOL CXTPEditListBoxToolBar::CreateBar(CWnd* pParent, const std::wstring& caption, DWORD dwEditStyle) {
  if (!Create(pParent, RECT{0, 0, 100, kBarHeight}, 0)) return FALSE;
  QWidget* pWidget = GetWidget();
  pWidget->setFixedHeight(kBarHeight);
  auto* pLayout = new QHBoxLayout(pWidget);
  pLayout->setContentsMargins(3, 1, 1, 1);
  pLayout->setSpacing(1);
  // The caption has the layout's stretch, so it takes the width the fixed-size buttons leave and
  // pushes them to the right.
  m_caption.Create(caption, SS_LEFT, RECT{0, 0, 60, kBarHeight - 2}, this);
  pLayout->addWidget(m_caption.GetWidget(), 1);
  for (int i = 0; i < 4; ++i) {
    CButton& button = m_buttons[i];
    // The bar is the buttons' parent, so their clicks arrive in its own WindowProc and not at the
    // list's owner.
    button.Create(L"", BS_PUSHBUTTON, RECT{0, 0, 20, 20}, this, kButtons[i].id);
    auto* pPush = static_cast<QPushButton*>(button.GetButton());
    pPush->setFlat(true);
    pPush->setFixedSize(20, 20);
    pPush->setIcon(pWidget->style()->standardIcon(kButtons[i].icon));
    pPush->setToolTip(QString::fromStdWString(kButtons[i].tip));
    pLayout->addWidget(pPush);
    // The move buttons are created even when hidden, so GetButton and EnableButton work for their
    // ids under either style.
    if (i >= 2 && (dwEditStyle & LBS_XTP_HIDE_UP_DOWN)) button.ShowWindow(SW_HIDE);
  }
  return TRUE;
}

CButton* CXTPEditListBoxToolBar::GetButton(UINT nID) {
  for (int i = 0; i < 4; ++i)
    if (kButtons[i].id == nID) return &m_buttons[i];
  return nullptr;
}

void CXTPEditListBoxToolBar::EnableButton(UINT nID, BOOL bEnable) {
  if (CButton* pButton = GetButton(nID)) pButton->EnableWindow(bEnable);
}

void CXTPEditListBoxToolBar::SetCaption(const std::wstring& caption) { m_caption.SetWindowText(caption); }

LRESULT CXTPEditListBoxToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case XTP_IDC_LBOX_NEW: m_pList->OnNewItem(); return 0;
      case XTP_IDC_LBOX_DELETE: m_pList->OnDeleteItem(); return 0;
      case XTP_IDC_LBOX_UP: m_pList->MoveItemUp(); return 0;
      case XTP_IDC_LBOX_DOWN: m_pList->MoveItemDown(); return 0;
      default: break;
    }
  }
  return CWnd::WindowProc(message, wParam, lParam);
}

CXTPEditListBox::CXTPEditListBox() : m_toolbar(this) {}

CXTPEditListBox::~CXTPEditListBox() {
  if (m_pEditor) {
    qDeleteAll(m_pEditor->findChildren<CEditorKeys*>());  // no edit end while the list goes
    delete m_pEditor.data();
  }
  m_toolbar.DestroyWindow();
}

// The caption can be changed at any time, but the style is read when Initialize makes the bar; set
// it before that.
void CXTPEditListBox::SetListEditStyle(const std::wstring& caption, DWORD dwEditStyle) {
  m_strCaption = caption;
  m_dwEditStyle = dwEditStyle;
  if (m_toolbar.GetWidget()) m_toolbar.SetCaption(caption);
}

void CXTPEditListBox::SetListEditStyle(UINT nIDCaption, DWORD dwEditStyle) {
  std::wstring caption;
  plat::ui::LoadString(nIDCaption, caption);
  SetListEditStyle(caption, dwEditStyle);
}

// Needs the list's window to exist: without a widget, or with the bar already made, the call does
// nothing.
void CXTPEditListBox::Initialize(BOOL) {
  if (m_toolbar.GetWidget() || !GetWidget()) return;
  QWidget* pList = GetWidget();
  QWidget* pParentWidget = pList->parentWidget();
  CWnd* pParent = GetOwnerWnd(this);
  if (!pParent || !m_toolbar.CreateBar(pParent, m_strCaption, m_dwEditStyle)) return;
  QWidget* pBar = m_toolbar.GetWidget();
  // A layout or a shared geometry needs both widgets under one Qt parent. Reparenting hides a
  // widget, which is one reason for the show() at the end.
  if (pParentWidget && pBar->parentWidget() != pParentWidget) pBar->setParent(pParentWidget);
  // Above the list: in the list's box layout when it has one, else in the list's own place.
  auto* pBox = pParentWidget ? qobject_cast<QBoxLayout*>(pParentWidget->layout()) : nullptr;
  int at = pBox ? pBox->indexOf(pList) : -1;
  // The list may sit in a box layout nested in the parent's one, where indexOf on the outer layout
  // gives -1. A parent whose own layout is not a box layout skips this search.
  if (pBox && at < 0) {
    for (QBoxLayout* pInner : pParentWidget->layout()->findChildren<QBoxLayout*>())
      if ((at = pInner->indexOf(pList)) >= 0) {
        pBox = pInner;
        break;
      }
  }
  if (pBox && at >= 0) {
    pBox->insertWidget(at, pBar);
    pBox->setSpacing(0);
  } else {
    // The bar takes its height from the list: a list at y 10 with height 100 gets the bar at 10
    // and itself starts at 32 with height 78. The height stops at 0 for a list lower than the bar.
    const QRect rc = pList->geometry();
    pBar->setGeometry(rc.x(), rc.y(), rc.width(), kBarHeight);
    pList->setGeometry(rc.x(), rc.y() + kBarHeight, rc.width(), std::max(0, rc.height() - kBarHeight));
  }
  pBar->show();
}

BOOL CXTPEditListBox::EditItem(int nIndex) {
  if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
  if (m_pEditor) EndLabelEdit(FALSE);
  m_nIndex = nIndex;
  // Kept so that EndLabelEdit can tell a changed text from an unchanged one.
  GetText(nIndex, m_strEditStart);
  CreateEditControl(nIndex);
  return TRUE;
}

QLineEdit* CXTPEditListBox::MakeEditor(const RECT& rcItem) {
  auto* pEditor = new QLineEdit(GetWidget());
  // The editor is a child of the list's widget, so the item rectangle is used as it is. A 14 pixel
  // row still gets an editor 18 high.
  pEditor->setGeometry(rcItem.left, rcItem.top, rcItem.right - rcItem.left, std::max<int>(rcItem.bottom - rcItem.top, 18));
  auto* pKeys = new CEditorKeys(this);
  // The editor owns the filter, so the two are destroyed together.
  pKeys->setParent(pEditor);
  pEditor->installEventFilter(pKeys);
  pEditor->show();
  pEditor->setFocus(Qt::OtherFocusReason);
  return pEditor;
}

// m_bNewItem must be set before this runs, as it picks the starting text. An override has to store
// its editor in m_pEditor, because EndLabelEdit ignores calls while that is null.
void CXTPEditListBox::CreateEditControl(int nIndex) {
  RECT rc;
  GetItemRect(nIndex, &rc);
  m_pEditor = MakeEditor(rc);
  m_pEditor->setText(QString::fromStdWString(m_bNewItem ? m_strNewItemText : m_strEditStart));
  m_pEditor->selectAll();
}

void CXTPEditListBox::EndLabelEdit(BOOL bCancel) {
  // Hiding the editor and moving the focus can send it a FocusOut, which calls this again; the
  // cleared pointer and the flag make that inner call return.
  if (!m_pEditor || m_bEnding) return;
  m_bEnding = true;
  QLineEdit* pEditor = m_pEditor;
  m_pEditor = nullptr;
  const std::wstring text = pEditor->text().toStdWString();
  pEditor->hide();
  // This can run inside the editor's own event filter, so the object must outlive the event being
  // delivered.
  pEditor->deleteLater();
  const int nIndex = m_nIndex;
  const bool bNew = m_bNewItem;
  m_bNewItem = false;
  SetFocus();
  UINT nCode;
  if (bNew) {
    // A new item is not compared with its starting text: if the owner preset "Item" and Enter
    // follows at once, the row is kept. Empty text counts as a cancel and removes the row
    // OnNewItem added. An existing item, in contrast, may be changed to empty text.
    if (!bCancel && !text.empty()) {
      ReplaceItemText(nIndex, text);
      SetCurSel(nIndex);
      nCode = LBN_XTP_NEWITEM;
    } else {
      DeleteString(static_cast<UINT>(nIndex));
      nCode = LBN_XTP_LABELEDITCANCEL;
    }
  } else if (!bCancel && text != m_strEditStart) {
    ReplaceItemText(nIndex, text);
    SetCurSel(nIndex);
    nCode = LBN_XTP_LABELEDITEND;
  } else {
    SetCurSel(nIndex);
    nCode = LBN_XTP_LABELEDITCANCEL;
  }
  // The index is cleared after the notification, so the owner can still ask GetCurrentIndex which
  // item the code is about.
  NotifyOwner(nCode);
  m_nIndex = -1;
  m_bEnding = false;
}

void CXTPEditListBox::OnNewItem() {
  if (m_pEditor) EndLabelEdit(FALSE);
  // Cleared before the owner is told, so a text set for an earlier new item does not come back;
  // what the owner sets while handling the code is used by CreateEditControl below.
  m_strNewItemText.clear();
  NotifyOwner(LBN_XTP_ONNEWITEM);
  m_bNewItem = true;
  const int nIndex = AddString(L"");
  if (nIndex < 0) {
    // Without this reset the next edit of an existing item would be treated as a new one.
    m_bNewItem = false;
    return;
  }
  SetCurSel(nIndex);
  m_nIndex = nIndex;
  m_strEditStart.clear();
  CreateEditControl(nIndex);
}

void CXTPEditListBox::OnDeleteItem() {
  const int nIndex = GetCurSel();
  if (nIndex < 0) return;
  // Sent while the item is still in the list and selected, so the owner can read it.
  NotifyOwner(LBN_XTP_PREDELETEITEM);
  DeleteString(static_cast<UINT>(nIndex));
  const int count = GetCount();
  // The selection stays at the same position, which is now the following item, or moves to the new
  // last one: deleting index 2 of 3 items selects min(2, 1) = 1.
  if (count > 0) SetCurSel(std::min(nIndex, count - 1));
  SetFocus();
  NotifyOwner(LBN_XTP_DELETEITEM);
}

void CXTPEditListBox::MoveItemUp() {
  const int nIndex = GetCurSel();
  // Covers both no selection (-1) and the first item; the owner then gets no code.
  if (nIndex <= 0) return;
  SwapItems(nIndex, nIndex - 1);
  SetCurSel(nIndex - 1);
  SetFocus();
  NotifyOwner(LBN_XTP_MOVEITEMUP);
}

void CXTPEditListBox::MoveItemDown() {
  const int nIndex = GetCurSel();
  if (nIndex < 0 || nIndex >= GetCount() - 1) return;
  // The selection follows the moved item, and the owner is told last, when order and selection are
  // final.
  SwapItems(nIndex, nIndex + 1);
  SetCurSel(nIndex + 1);
  SetFocus();
  NotifyOwner(LBN_XTP_MOVEITEMDOWN);
}

void CXTPEditListBox::OnLButtonDblClk(UINT nFlags, CPoint point) {
  BOOL outside = FALSE;
  const UINT nItem = ItemFromPoint(point, outside);
  // A double click beside the items keeps the base class behaviour; one on an item starts the edit
  // instead.
  if (outside) {
    CListBox::OnLButtonDblClk(nFlags, point);
    return;
  }
  EditItem(static_cast<int>(nItem));
}
