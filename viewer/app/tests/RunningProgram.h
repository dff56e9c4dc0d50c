// Tests that start the real program: the program as the user starts it, its windows found by class,
// and the event loop run until something holds.
#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <functional>
#include <typeinfo>

#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/shell/MainFrame.h"

namespace apptest {

// The window of exactly the class (derived classes are other windows).
template <class T>
T* FindWindowOf() {
  for (QWidget* pWidget : QApplication::allWidgets())
    if (auto* p = dynamic_cast<T*>(CWnd::FromWidget(pWidget)); p && typeid(*p) == typeid(T)) return p;
  return nullptr;
}

// Runs the user-interface thread's events until the condition holds; false after the patience.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds patience = std::chrono::minutes(2)) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The program started as the user starts it: the caution accepted, the main frame and its document
// made. `started` says whether start-up went through.
struct StartedViewer {
  explicit StartedViewer(const std::filesystem::path& program = std::filesystem::path(ORVELLA_BIN_DIR) / "Voxa")
      : app((AcceptCautionDialog(), plat::FromUtf8(program.string())), {}) {
    started = app.InitInstance() != FALSE;
    pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    pDoc = pFrame ? dynamic_cast<CSellanDoc*>(pFrame->GetActiveDocument()) : nullptr;
  }
  plat::ui::MessageBoxRecorder boxes;
  CSellanApp app;
  bool started = false;
  CMainFrame* pFrame = nullptr;
  CSellanDoc* pDoc = nullptr;
};

}  // namespace apptest
