/*
 * Puts a browse button inside the line edit that CEdit creates. CreateWidget builds the button and
 * a filter that calls PlaceButton when the edit is resized or shown. SetFolderChooser may come
 * before or after the creation: it stores the flag and title and updates a button that already
 * exists.
 */
#include "platform/uikit/BrowseEdit.h"

#include <QEvent>
#include <QLineEdit>
#include <QToolButton>
#include <functional>

#include "platform/ui/widgets/FileDialog.h"

namespace {
// Keeps the button at the right end of the edit when it changes size.
class ResizeFilter : public QObject {
 public:
  ResizeFilter(QObject* pParent, std::function<void()> onResize) : QObject(pParent), m_onResize(std::move(onResize)) {}
  bool eventFilter(QObject* pObject, QEvent* pEvent) override {
    if (pEvent->type() == QEvent::Resize || pEvent->type() == QEvent::Show) m_onResize();
    // The filter only watches; the base class's answer lets the edit handle the event itself.
    return QObject::eventFilter(pObject, pEvent);
  }

 private:
  std::function<void()> m_onResize;
};
}  // namespace

QWidget* CXTPBrowseEdit::CreateWidget(QWidget* pParent) {
  QWidget* pWidget = CEdit::CreateWidget(pParent);
  m_pButton = new QToolButton(pWidget);
  m_pButton->setText(QStringLiteral("..."));
  m_pButton->setCursor(Qt::ArrowCursor);
  // Keeps the keyboard focus where it was when the button is clicked.
  m_pButton->setFocusPolicy(Qt::NoFocus);
  m_pButton->setVisible(m_bFolder != FALSE);
  QObject::connect(m_pButton, &QToolButton::clicked, pWidget, [this] { OnBrowse(); });
  pWidget->installEventFilter(new ResizeFilter(pWidget, [this] { PlaceButton(); }));
  PlaceButton();
  return pWidget;
}

void CXTPBrowseEdit::PlaceButton() {
  auto* pLine = qobject_cast<QLineEdit*>(GetWidget());
  if (!pLine || !m_pButton) return;
  const int h = pLine->height();
  // The button is a square as high as the edit: in a 200 x 20 edit it starts at x = 180, and the
  // right text margin of 20 keeps text from running under it. Without a chooser both are 0.
  const int w = m_bFolder ? h : 0;
  m_pButton->setGeometry(pLine->width() - w, 0, w, h);
  pLine->setTextMargins(0, 0, w, 0);
}

void CXTPBrowseEdit::SetFolderChooser(const std::wstring& strTitle) {
  m_bFolder = TRUE;
  m_strTitle = strTitle;
  if (m_pButton) m_pButton->setVisible(true);
  PlaceButton();
}

void CXTPBrowseEdit::OnBrowse() {
  if (!m_bFolder || !IsWindowEnabled()) return;
  const std::optional<std::wstring> folder = plat::ui::BrowseForFolder(m_strTitle, GetWindowText(), GetOwnerWnd(this));
  if (!folder) return;
  SetWindowText(*folder);
  NotifyParent(this, EN_CHANGE);
}
