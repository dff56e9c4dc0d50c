// The Qt side of a CWnd: a widget class (QWidget, QMainWindow, QDialog, ...) whose events are
// handed to its window's handlers. CWnd subclasses that need another Qt class return a
// CWndWidget<ThatClass> from CreateWidget.
#pragma once
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWheelEvent>
#include <string>

#include "platform/ui/core/HandlerGuard.h"
#include "platform/ui/core/VectorState.h"

class CWnd;

namespace plat::ui {

// Event translation shared by every widget class.
class WndEvents {
 public:
  static void Paint(CWnd& wnd, QWidget& widget);
  static void Resize(CWnd& wnd, const QSize& size);
  // OnWindowPosChanged with the widget's place and size and the flags of the change.
  static void WindowPosChanged(CWnd& wnd, UINT flags);
  static void MousePress(CWnd& wnd, QMouseEvent& event);
  static void MouseRelease(CWnd& wnd, QMouseEvent& event);
  static void MouseDoubleClick(CWnd& wnd, QMouseEvent& event);
  static void MouseMove(CWnd& wnd, QMouseEvent& event);
  static void Wheel(CWnd& wnd, QWheelEvent& event);
  static void Leave(CWnd& wnd);
  static void KeyPress(CWnd& wnd, QKeyEvent& event);
  static void KeyRelease(CWnd& wnd, QKeyEvent& event);
  static void FocusIn(CWnd& wnd);
  static void FocusOut(CWnd& wnd);
  // True when the handler asked the widget to close.
  static bool Close(CWnd& wnd);
  static void Gone(CWnd& wnd);
  // "<window class>: Qt event <type>", for error reports.
  static std::string HandlerName(const CWnd* pWnd, int iEventType);
};

template <class Base>
class CWndWidget : public Base {
 public:
  // The window paints every pixel from its backing image: Qt need not paint what lies beneath.
  CWndWidget(CWnd* pWnd, QWidget* pParent) : Base(pParent), m_pWnd(pWnd) { this->setAttribute(Qt::WA_OpaquePaintEvent); }
  ~CWndWidget() override {
    if (m_pWnd) WndEvents::Gone(*m_pWnd);
  }
  // The window lets go of the widget before deleting it itself.
  void Detach() { m_pWnd = nullptr; }

 protected:
  // Every handler of the window runs from here: what it throws is reported and goes no further.
  bool event(QEvent* e) override {
    bool bResult = true;
    // What Qt drew before or inside the handler leaves no slow vector state to our code.
    ClearUpperVectorState();
    RunHandlerGuarded([&] { bResult = Base::event(e); }, [&] { return WndEvents::HandlerName(m_pWnd, e->type()); });
    ClearUpperVectorState();
    return bResult;
  }
  void paintEvent(QPaintEvent*) override {
    if (m_pWnd) WndEvents::Paint(*m_pWnd, *this);
  }
  void resizeEvent(QResizeEvent* e) override {
    Base::resizeEvent(e);
    if (m_pWnd) WndEvents::Resize(*m_pWnd, e->size());
    if (m_pWnd) WndEvents::WindowPosChanged(*m_pWnd, SWP_NOMOVE);
  }
  void moveEvent(QMoveEvent* e) override {
    Base::moveEvent(e);
    if (m_pWnd) WndEvents::WindowPosChanged(*m_pWnd, SWP_NOSIZE);
  }
  void showEvent(QShowEvent* e) override {
    Base::showEvent(e);
    if (m_pWnd && !e->spontaneous()) WndEvents::WindowPosChanged(*m_pWnd, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  }
  void hideEvent(QHideEvent* e) override {
    Base::hideEvent(e);
    if (m_pWnd && !e->spontaneous()) WndEvents::WindowPosChanged(*m_pWnd, SWP_NOMOVE | SWP_NOSIZE | SWP_HIDEWINDOW);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (m_pWnd) WndEvents::MousePress(*m_pWnd, *e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (m_pWnd) WndEvents::MouseRelease(*m_pWnd, *e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (m_pWnd) WndEvents::MouseDoubleClick(*m_pWnd, *e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (m_pWnd) WndEvents::MouseMove(*m_pWnd, *e);
  }
  void wheelEvent(QWheelEvent* e) override {
    if (m_pWnd) WndEvents::Wheel(*m_pWnd, *e);
  }
  void leaveEvent(QEvent* e) override {
    Base::leaveEvent(e);
    if (m_pWnd) WndEvents::Leave(*m_pWnd);
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (m_pWnd) WndEvents::KeyPress(*m_pWnd, *e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (m_pWnd) WndEvents::KeyRelease(*m_pWnd, *e);
  }
  void focusInEvent(QFocusEvent* e) override {
    Base::focusInEvent(e);
    if (m_pWnd) WndEvents::FocusIn(*m_pWnd);
  }
  void focusOutEvent(QFocusEvent* e) override {
    Base::focusOutEvent(e);
    if (m_pWnd) WndEvents::FocusOut(*m_pWnd);
  }
  void closeEvent(QCloseEvent* e) override {
    // The handler decides; the widget itself is deleted by DestroyWindow, never by Qt.
    e->ignore();
    if (m_pWnd) WndEvents::Close(*m_pWnd);
  }

 private:
  CWnd* m_pWnd;
};

}  // namespace plat::ui
