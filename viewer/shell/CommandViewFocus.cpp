/*
 * Decides which image view a command goes to by walking up the Qt parent chain from the focused
 * widget. A listener on focus changes records the last image view's widget, and Find falls back on
 * that record when the focus names no view. The record is a guarded pointer, so it reads as null
 * once the widget is destroyed.
 */
#include "viewer/shell/CommandViewFocus.h"

#include <QApplication>
#include <QWidget>

#include "platform/ui/widgets/View.h"
#include "viewer/shell/RoutedView.h"

namespace {

bool Contains(const QWidget* pArea, const QWidget* pWidget) {
  for (; pWidget; pWidget = pWidget->parentWidget())
    if (pWidget == pArea) return true;
  return false;
}

}  // namespace

bool IsFocusedViewCommand(UINT nID) {
  switch (nID) {
    case 32836:  // Home: first
    case 32837:  // End: last
    case 32838:  // Right: next
    case 32839:  // Left: previous
    case 32849:  // Down: row down
    case 32850:  // Up: row up
    case 32946:  // the Shift forms: extend the range up,
    case 32947:  // down,
    case 32948:  // right,
    case 32949:  // left,
    case 32950:  // to the first
    case 32951:  // and to the last
    case 57634:  // Copy
    case 57642:  // Select All
      return true;
    default: return false;
  }
}

CView* ImageViewOfWidget(const QWidget* pWidget) {
  for (; pWidget; pWidget = pWidget->parentWidget())
    if (auto* pView = dynamic_cast<CView*>(CWnd::FromWidget(pWidget)); pView && dynamic_cast<IRoutedImageView*>(pView))
      return pView;
  return nullptr;
}

CCommandViewFocus::CCommandViewFocus() {
  m_connection = QObject::connect(qApp, &QApplication::focusChanged, [this](QWidget*, QWidget* pNow) {
    // Focus that moves to a pane, or to nothing, leaves the record as it was.
    if (CView* pView = ImageViewOfWidget(pNow)) m_pLastView = pView->GetWidget();
  });
}

// The lambda captures this, so the connection must end with the object.
CCommandViewFocus::~CCommandViewFocus() { QObject::disconnect(m_connection); }

CCommandViewFocus::Target CCommandViewFocus::Find(const QWidget* pArea) const {
  Target target;
  if (!pArea) return target;
  const QWidget* pFocus = QApplication::focusWidget();
  if (CView* pView = Contains(pArea, pFocus) ? ImageViewOfWidget(pFocus) : nullptr; pView && pView->IsWindowVisible()) {
    target.pView = pView;
    return target;
  }
  // The area itself and its top-level window are no pane: with the focus there, the recorded view
  // is tried below.
  if (pFocus && pFocus != pArea && !Contains(pArea, pFocus) && pFocus != pArea->window()) {
    target.bPaneFocus = true;
    return target;
  }
  auto* pLast = m_pLastView ? dynamic_cast<CView*>(CWnd::FromWidget(m_pLastView)) : nullptr;
  if (pLast && pLast->IsWindowVisible() && Contains(pArea, m_pLastView)) target.pView = pLast;
  return target;
}
