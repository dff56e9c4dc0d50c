// A host written in Python from the link's wire format (tests/host/kwel_host.py) drives the link:
// in this process (its methods, then every event the link sends), and the program Voxa on a virtual
// display, with both switches and stand-alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/hostlink/NexaInterface.h"

namespace {

namespace fs = std::filesystem;

const std::string kScript = (fs::path(ORVELLA_TEST_DATA).parent_path() / "host" / "kwel_host.py").string();

// The script as a child whose output lines are read while the event loop runs.
class CScriptChild {
 public:
  explicit CScriptChild(const std::vector<std::string>& arguments) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv{const_cast<char*>(orvtest::kPython), const_cast<char*>(kScript.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(orvtest::kPython, argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    m_fd = fds[0];
    ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
  }
  ~CScriptChild() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_pid > 0 && !m_bEnded) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  // The next whole line, running the event loop meanwhile; empty after 60 s or at the end.
  std::string NextLine() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
      if (const std::size_t end = m_output.find('\n'); end != std::string::npos) {
        std::string line = m_output.substr(0, end);
        m_output.erase(0, end + 1);
        return line;
      }
      char buffer[4096];
      const long n = ::read(m_fd, buffer, sizeof buffer);
      if (n > 0) {
        m_output.append(buffer, static_cast<std::size_t>(n));
        m_all.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) break;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return {};
  }
  // The exit status (after the rest of the output).
  int Wait() {
    while (!NextLine().empty()) {
    }
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_bEnded = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Output() const { return m_all; }

 private:
  pid_t m_pid = -1;
  int m_fd = -1;
  bool m_bEnded = false;
  std::string m_output, m_all;
};

class CClosingWindow : public CWnd {
 public:
  CClosingWindow() { Create(nullptr, CRect(0, 0, 100, 100), 0, false); }
  void OnClose() override { ++nClosed; }
  int nClosed = 0;
};

TEST(PythonHost, DrivesTheLinkInThisProcessAndTakesEveryEvent) {
  ORVTEST_REQUIRE_PYTHON("struct, socket");
  orvtest::QtApp();
  ResetViewerGlobals();
  orvtest::ScopedRegistry registry;
  CClosingWindow main;
  CSellanDoc doc;
  doc.SetMainWindow(&main);
  const std::vector<std::string> events = {
      "OnLoadVolumeFinished", "SetWindowTitle",  "OnImagesSaved",   "OnImagesSavedForPrint",
      "OnImagesSavedForDICOM", "OnMovieSaved",   "OnShowScoutImage", "OnStatusSaved",
      "OnExportCTDataRequest"};
  std::string names;
  for (const std::string& e : events) names += (names.empty() ? "" : ",") + e;
  CScriptChild host({"serve", names});
  const std::string ports = host.NextLine();
  int iEventPort = 0, iObjectPort = 0;
  const char* pEnd = ports.data() + ports.size();
  const auto first = std::from_chars(ports.data() + std::min<std::size_t>(6, ports.size()), pEnd, iEventPort);
  const auto second = std::from_chars(std::min(first.ptr + 1, pEnd), pEnd, iObjectPort);
  ASSERT_TRUE(ports.rfind("PORTS ", 0) == 0 && first.ec == std::errc() && second.ec == std::errc()) << ports;

  CNexaInterface link(&doc, {L"Voxa", L"-ObjectPort:" + std::to_wstring(iObjectPort),
                             L"-UserPort:" + std::to_wstring(iEventPort)});
  ASSERT_TRUE(link.InitializeKwelInterface(&doc));
  EXPECT_EQ(link.GetServerPort(), iObjectPort);
  ASSERT_EQ(host.NextLine(), "METHODS DONE") << host.Output();
  QElapsedTimer timer;
  timer.start();
  while (main.nClosed == 0 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(main.nClosed, 1);  // CloseApplication

  CSavedImageInfo saved;
  saved.strImagePath = L"/img/a.bmp";
  CSliceImageInfo slice;
  slice.strImagePath = L"/img/s.bmp";
  slice.iBitDepth = 8;
  link.FireLoadVolumeFinished(0, L"", L"/data/CT_0.vol");
  link.FireSetWindowTitle(L"/data/Task1/Vol", L"Title", QDateTime());
  link.FireImageSaved(saved, L"P1");
  link.FireImagesSavedForPrint(L"/job", L"/job/a.bmp", 100, 80, 0.2, L"CT_Z", L"P1", L"<IMAGE_LIST/>");
  link.FireImagesSavedForDICOM({link.MakeSliceImageXml(slice)}, L"P1", L"T1", FALSE, L"/out", L"note");
  link.FireMovieSaved(L"/m/turn.AVI", L"P1", L"T1", L"c");
  link.FireShowScoutImage(L"T1");
  link.FireStatusSaved(L"/st/t.bmp", L"S1", L"P1", L"0", L"T1");
  link.FireExportRequest({{L"/data/Task1", L"0", {L"S1"}}});
  EXPECT_EQ(host.Wait(), 0) << host.Output();
  // The host has gone: the link ends with status 1.
  timer.restart();
  while (link.m_bShutdown == 0 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(link.m_bShutdown, 1);
  EXPECT_TRUE(link.IsStandAlone());
}

// A demo task under its grand-parent folder "demo" and a registry whose data folder it is.
class VoxaOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVTEST_REQUIRE_PROGRAM("xvfb-run");
    ORVTEST_REQUIRE_PROGRAM("xdotool");
    ORVTEST_REQUIRE_PYTHON("struct, socket");
    m_task = m_dir / "demo" / "task";
    ASSERT_EQ(orvtest::RunCommand(orvtest::Quote(fs::path(ORVELLA_BIN_DIR) / "make_demo_task") + " " +
                                  orvtest::Quote(m_task) + " >/dev/null 2>&1"),
              0);
    fs::create_directories(m_dir / "registry");
    std::ofstream(m_dir / "registry" / "HKCU.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_CURRENT_USER\\SOFTWARE\\Halvex\\zrkd_v1.1\\General]\r\n\"strDataDirectory\"=\""
        << m_task.string() << "\"\r\n\r\n";
    m_bReady = true;
  }
  int RunScript(const std::string& arguments, std::string* output) {
    return orvtest::RunCommand("HALVEX_REGISTRY_DIR=" + orvtest::Quote(m_dir / "registry") +
                                   " QT_QPA_PLATFORM=xcb timeout 240 xvfb-run -a -s '-screen 0 1600x1000x24' " +
                                   orvtest::kPython + " " + orvtest::Quote(kScript) + " " + arguments + " 2>&1",
                               output);
  }
  std::string Program() const { return orvtest::Quote(fs::path(ORVELLA_BIN_DIR) / "Voxa"); }

  fs::path m_dir = orvtest::MakeTempDir("voxahost");
  fs::path m_task;
  bool m_bReady = false;
};

TEST_F(VoxaOnDisplay, TheHostDrivesTheProgramStartedWithBothSwitches) {
  ASSERT_TRUE(m_bReady);
  std::string output;
  // After the load the program asks for the reconstruction (zoom, then normal) and reslice parameters.
  EXPECT_EQ(RunScript("voxa " + Program() + " " + orvtest::Quote(m_task) +
                          " OnLoadVolumeFinished,GetReconstructionParameters,GetReconstructionParameters,"
                          "GetResliceParameters,SetWindowTitle",
                      &output),
            0)
      << output;
}

TEST_F(VoxaOnDisplay, StandAloneTheWindowIsTitledFromTheDataFolder) {
  ASSERT_TRUE(m_bReady);
  std::string output;
  EXPECT_EQ(RunScript("standalone " + Program() + " " + orvtest::Quote(m_task) + " 'Orvella - demo'", &output), 0)
      << output;
}

}  // namespace
