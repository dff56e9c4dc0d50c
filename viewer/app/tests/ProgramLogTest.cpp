// The system log of a session as a user has it: the program started on the demo task with its log
// on, slices scrolled, layouts switched and the window closed; then every thread's scopes in the
// log file nest.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/testsupport/TestSupport.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/xyz/XYZView.h"

namespace program_log {

using apptest::PumpUntil;

// The faults of the scopes in a log file's text, per thread (the "process-thread" column): a '>'
// line that does not close the last scope its thread opened, at that scope's indentation, and a
// line that stands at a lower indentation than the scopes still open on its thread require.
// Begin lines ending in " {" open a scope; " {..." ones have no end line and only indent.
std::vector<std::string> ScopeFaults(const std::string& text) {
  struct Open {
    std::string id, name;
    std::size_t indent;
  };
  std::map<std::string, std::vector<Open>> threads;
  std::vector<std::string> faults;
  std::istringstream in(text);
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "yyyy/mm/dd-hh:mm:ss.mmm PPPPPP-TTTTTT|IDIDt| <4 blanks per depth><text>"; other lines are
    // raw text.
    const std::size_t blank = line.find(' '), bar = line.find('|');
    if (blank == std::string::npos || bar == std::string::npos || bar < blank || line.size() < bar + 8 ||
        line.compare(bar + 6, 2, "| ") != 0)
      continue;
    const std::string thread = line.substr(blank + 1, bar - blank - 1), id = line.substr(bar + 1, 4);
    const char type = line[bar + 5];
    const std::string body = line.substr(bar + 8);
    const std::size_t indent = std::min(body.find_first_not_of(' '), body.size()) / 4;
    const std::string message = body.substr(indent * 4);
    std::vector<Open>& open = threads[thread];
    const auto fault = [&](const std::string& what) {
      faults.push_back("line " + std::to_string(n) + " (" + what + "): " + line);
    };
    if (type == '>') {
      if (message.rfind("...} // ", 0) == 0) continue;  // a scope whose begin was not logged
      if (open.empty()) {
        fault("no scope open");
        continue;
      }
      const Open top = open.back();
      open.pop_back();
      if (top.id != id || message != "} // " + top.name || top.indent != indent)
        fault("closes " + top.id + " " + top.name + " at " + std::to_string(top.indent));
      continue;
    }
    if (indent < open.size())
      fault("indentation " + std::to_string(indent) + " under " + std::to_string(open.size()) + " open scopes");
    if (type == '<' && message.size() > 2 && message.compare(message.size() - 2, 2, " {") == 0) {
      const std::string scope = message.substr(0, message.size() - 2);
      open.push_back({id, scope.substr(0, scope.find('(')), indent});
    }
  }
  return faults;
}

class ProgramLog : public apptest::ProgramTest {
 protected:
  ProgramLog() : ProgramTest("programlog") {}
  void SetUp() override {
    demo::PhantomOptions options;
    options.nx = 40, options.ny = 36, options.nz = 30, options.voxel = 0.5;
    UseFolder({.pTask = &options, .bSystemLog = true});
  }
  CMainTabView& Tabs() { return *dynamic_cast<CMainTabView*>(Frame().GetActiveView()); }
  void ClickTab(int nLayout) {
    QTest::mouseClick(Tabs().GetTabControl().GetItemButton(nLayout), Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return Tabs().GetCurrentLayout() == nLayout; }, std::chrono::seconds(10)));
    ASSERT_TRUE(apptest::RendersIn(Doc()));
  }
};

// Engine events and commands run on the user-interface thread all through the session (the load,
// wheel notches on a slice, the layout tabs, the close): its lines keep their indentation, and
// the scopes of every thread close in order at the indentation they opened at.
TEST_F(ProgramLog, EveryThreadsScopesNestThroughASession) {
  ASSERT_TRUE(Start({.bIdle = true, .size = QSize(1600, 1000)}));
  const std::wstring file = CSmartLog_::GetFilePath(m_pVoxa->app.m_iLogChannel);
  ASSERT_FALSE(file.empty()) << "the program's log is off";
  CXYZView* pXYZ = View<CXYZView>();
  ASSERT_NE(pXYZ, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pXYZ->m_pWndZ && pXYZ->m_pWndZ->HasImage(); }));
  ASSERT_TRUE(apptest::RendersIn(Doc()));
  // Wheel notches on the Z slice, each one's slice awaited.
  QWidget* pZ = pXYZ->m_pWndZ->GetWidget();
  const QPoint inside = pZ->rect().center() + QPoint(17, 23);
  for (int notch = 0; notch < 3; ++notch) {
    const C3DVectorD before = Doc().GetAttitude(1).v3dpoi;
    QWheelEvent wheel(QPointF(inside), QPointF(pZ->mapToGlobal(inside)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(pZ, &wheel);
    ASSERT_TRUE(PumpUntil([&] { return (Doc().GetAttitude(1).v3dpoi - before).Length() > 0.1; }));
    ASSERT_TRUE(apptest::RendersIn(Doc()));
  }
  ClickTab(CMainTabView::LAYOUT_SLNR);
  ClickTab(CMainTabView::LAYOUT_XYZ);
  // The window closed as its title bar's button closes it.
  QPointer<QWidget> pMain = Frame().GetWidget();
  pMain->close();
  ASSERT_TRUE(PumpUntil([&] { return pMain.isNull() || !pMain->isVisible(); }, std::chrono::seconds(20)));
  Stop();

  const std::string log = orvtest::ReadFile(orvtest::Narrow(file));
  ASSERT_NE(log.find("CRenderingEngine::OnKwelEventReceived(wParam"), std::string::npos) << "no engine event";
  ASSERT_NE(log.find("|TatY"), std::string::npos) << "the engine was not shut down";
  const std::vector<std::string> faults = ScopeFaults(log);
  std::string first;
  for (std::size_t i = 0; i < faults.size() && i < 8; ++i) first += faults[i] + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults; the first:\n" << first;
}

}  // namespace program_log
