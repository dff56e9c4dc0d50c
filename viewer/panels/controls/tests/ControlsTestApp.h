// The QApplication of the control tests, and a top-level window to hold controls.
#pragma once
#include <QApplication>
#include <QTest>

#include "platform/testsupport/QtTestApp.h"
#include "platform/ui/widgets/Wnd.h"

namespace ctltest {

inline QApplication& App() { return orvtest::QtApp(); }

// A shown top-level window that records the WM_COMMAND notifications of its controls.
class CHostWnd : public CWnd {
 public:
  struct Command {
    UINT id;
    UINT code;
  };
  std::vector<Command> commands;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == 0x0111) commands.push_back({static_cast<UINT>(wParam & 0xFFFF), static_cast<UINT>((wParam >> 16) & 0xFFFF)});
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<UINT> Codes() const {
    std::vector<UINT> codes;
    for (const auto& c : commands) codes.push_back(c.code);
    return codes;
  }
};

}  // namespace ctltest

#include <QTimer>
#include <functional>

#include "platform/ui/widgets/Dialog.h"

namespace ctltest {

// Runs the dialog modally; the body runs once the dialog is up, then the dialog is cancelled if
// the body left it open. The result of DoModal.
inline INT_PTR RunModal(CDialog& dialog, std::function<void()> body) {
  QTimer::singleShot(0, [&dialog, body] {
    body();
    if (dialog.GetWidget() && dialog.GetWidget()->isVisible()) dialog.EndDialog(IDCANCEL);
  });
  return dialog.DoModal();
}

// The dialog of the given class now running modally on top, null when none.
template <class Dialog>
Dialog* ActiveDialog() {
  return dynamic_cast<Dialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
}

}  // namespace ctltest
