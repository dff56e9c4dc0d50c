// The Qt side of a control window (edit, button, spin, combo box): Qt draws and handles the widget;
// the control's CWnd sees typed characters (OnChar, one call per character; keys without one go to
// Qt unseen, as key-downs the control leaves to its default processing), focus changes with the
// window that gets or loses the focus, and the widget's end. DefaultKeyPress hands a key to the Qt
// class's own processing (the control's default window procedure). Characters arriving while
// DropQueuedCharacters holds are discarded: it lasts until the event loop's next pass, as removing
// the WM_CHAR messages still queued does on Windows.
#pragma once
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include "platform/ui/widgets/WndWidget.h"
#include "platform/ui/widgets/Wnd.h"

namespace plat::ui {

// True for a key whose text is delivered as WM_CHAR to a control: printable text and backspace.
// Return, Tab and Escape stay with the dialog's keyboard handling.
inline bool IsCharacterKey(const QKeyEvent& e) {
  if (e.text().isEmpty()) return false;
  switch (e.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape: return false;
    default: break;
  }
  for (const QChar c : e.text())
    if (c.unicode() < 0x20 && c != u'\b') return false;
  return (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
}

class INativeKeys {
 public:
  virtual ~INativeKeys() = default;
  virtual void DefaultChar(UINT nChar, Qt::KeyboardModifiers modifiers) = 0;
  virtual void DropQueuedCharacters() = 0;
};

template <class Base>
class CNativeWidget : public Base, public INativeKeys {
 public:
  CNativeWidget(CWnd* pWnd, QWidget* pParent) : Base(pParent), m_pWnd(pWnd) {}
  ~CNativeWidget() override {
    if (m_pWnd) WndEvents::Gone(*m_pWnd);
  }

  void DefaultChar(UINT nChar, Qt::KeyboardModifiers modifiers) override {
    const QString text(QChar(static_cast<char16_t>(nChar)));
    QKeyEvent key(QEvent::KeyPress, nChar == 8 ? Qt::Key_Backspace : Qt::Key_unknown, modifiers, text);
    Base::keyPressEvent(&key);
  }
  void DropQueuedCharacters() override {
    m_bDropping = true;
    QTimer::singleShot(0, this, [this] { m_bDropping = false; });
  }

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    if (!m_pWnd || !IsCharacterKey(*e)) {
      Base::keyPressEvent(e);
      return;
    }
    const UINT flags = e->isAutoRepeat() ? 0x4000 : 0;
    QPointer<QWidget> alive(this);
    for (const QChar c : e->text()) {
      if (!alive || !m_pWnd) return;
      if (m_bDropping) continue;
      m_modifiers = e->modifiers();
      m_pWnd->OnChar(c.unicode(), 1, flags);
    }
  }
  void focusInEvent(QFocusEvent* e) override {
    Base::focusInEvent(e);
    if (m_pWnd) m_pWnd->OnSetFocus(nullptr);
  }
  void focusOutEvent(QFocusEvent* e) override {
    Base::focusOutEvent(e);
    // The application's focus widget is already the one that takes the focus.
    if (m_pWnd) m_pWnd->OnKillFocus(CWnd::FromWidget(QApplication::focusWidget()));
  }

 public:
  Qt::KeyboardModifiers m_modifiers = Qt::NoModifier;

 private:
  CWnd* m_pWnd;
  bool m_bDropping = false;
};

}  // namespace plat::ui
