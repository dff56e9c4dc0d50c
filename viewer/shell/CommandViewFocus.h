// Which image view takes the key, selection and copy commands (the arrows and their Shift forms,
// Home and End, Select All, Copy): the image view that holds the keyboard focus, else the one that
// held it last while it is still shown. While a widget outside the views' area holds the focus (a
// pane's list, grid, spin or combo box) no image view takes them, so the frame leaves the commands
// disabled and their keys reach that widget.
// User-interface thread only.
#pragma once
#include <QMetaObject>
#include <QPointer>

#include "platform/wintypes.h"

class QWidget;
class CView;

// The commands that act only on the focused image view.
bool IsFocusedViewCommand(UINT nID);

// The image view (a view the frame knows as IRoutedImageView) that holds the widget, or nullptr.
CView* ImageViewOfWidget(const QWidget* pWidget);

class CCommandViewFocus {
 public:
  CCommandViewFocus();
  ~CCommandViewFocus();
  CCommandViewFocus(const CCommandViewFocus&) = delete;
  CCommandViewFocus& operator=(const CCommandViewFocus&) = delete;

  struct Target {
    CView* pView = nullptr;    // the view that takes the commands
    bool bPaneFocus = false;   // a widget outside the area holds the focus: no view takes them
  };
  // The target among the image views inside pArea (the frame's views' area). Neither a view nor
  // pane focus when the focus is nowhere (or on the area itself) and no shown view held it yet.
  Target Find(const QWidget* pArea) const;

 private:
  QPointer<QWidget> m_pLastView;  // the widget of the image view that last held the focus
  QMetaObject::Connection m_connection;
};
