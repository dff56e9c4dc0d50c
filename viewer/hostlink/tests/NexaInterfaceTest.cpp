// CNexaInterface: stand-alone operation and its window title; the open link against a host in the
// test (its method server for the events, its client for the methods), with the document's state,
// the user-interface queue, the busy hold and the link's end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/SmartLog.h"
#include "nodetree/TripleData.h"
#include "platform/sync/NamedMutex.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/hostlink/NexaInterface.h"
#include "viewer/proxy/VoxaReturnValue.h"

namespace {

using namespace std::chrono_literals;

// Runs the event loop until the condition holds or 5 s pass.
template <class Condition>
bool PumpUntil(Condition condition) {
  // The deadline is looked at only between passes, so a handler that blocks inside processEvents,
  // as the busy hold does, can carry the wait past it.
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(1ms);
  }
  // Asked once more after the loop, so a condition that came true in the last pass still counts. A
  // timeout gives false and fails nothing by itself; the caller has to assert the result.
  return condition();
}

// Gives queued work a chance to run without waiting for a result. It fits checks that something
// did not happen, where PumpUntil would have no condition to wait for.
void Pump() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A request record: root named by the method, each argument in "value".
std::string Request(const std::string& strMethod, const std::vector<std::pair<std::string, std::string>>& args = {}) {
  // A name may be a path: "PatientData/strPatientID" puts the argument one level below the root.
  // The result is the saved form of CXmlBin, not bare XML text, which the reply reader does not
  // accept as a record.
  CNode root(strMethod);
  for (const auto& [name, value] : args) root.GetOrCreatePath(name).Attribute("value").AssignValue(value);
  CXmlBin bin;
  bin.SetNode(root);
  return bin.SaveToString();
}

// The code stays text as it came, so an error of -1 is compared as "4294967295". The node is kept
// for fields that only some methods return, such as strBusyMutex.
struct Answer {
  std::string code, text;
  CNode node;
};
Answer ReadAnswer(const std::string& reply) {
  CXmlBin bin;
  bin.LoadFromText(reply);
  Answer answer{"", "", bin.GetNode()};
  answer.code = answer.node.GetCopyByPath("ulReturnValue").GetAttribute("value").GetValue();
  // The error string travels in the code page. It is brought to UTF-8 here so that tests can
  // compare it with plain literals and with paths.
  answer.text = plat::ToUtf8(plat::CodePageToWide(answer.node.GetCopyByPath("strErrorString").GetAttribute("value").GetValue()));
  return answer;
}

// The main window: records closing and the panels it was asked to show.
class CTestMainWindow : public CWnd {
 public:
  CTestMainWindow() { Create(nullptr, CRect(0, 0, 100, 100), 0, false); }
  // The close request is only counted and not passed to the base class, so the window stays usable
  // for the rest of the test.
  void OnClose() override { ++nClosed; }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_SHOW_PANEL) panels.push_back(wParam);
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int nClosed = 0;
  std::vector<WPARAM> panels;
};

// The host's end: its method server takes the viewer's events.
class CTestHost {
 public:
  // Port 0 lets the system choose a free port, which Port() reads back once the server is bound.
  // The constructor therefore waits until the server listens; the check for an ended server keeps
  // a failed start from hanging the test.
  CTestHost() : m_server(this) {
    m_server.Register("OnKwelEvent", &CTestHost::OnKwelEvent);
    m_server.m_iListenPort = 0;
    m_server.StartThread();
    while (!m_server.IsListening() && !m_server.IsEnded()) std::this_thread::sleep_for(2ms);
  }
  std::string OnKwelEvent(const std::string& strPayload) {
    // Events arrive on the server's side while the test thread reads them, so both go through
    // m_lock, and Events() hands out a copy instead of a reference.
    std::lock_guard<std::mutex> hold(m_lock);
    events.push_back(strPayload);
    return VoxaReturnValue(0, nullptr).SaveToString();
  }
  int Port() const { return m_server.GetBoundPort(); }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(m_lock);
    return events;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> events;
  // Declared last, so it is destroyed first: the lock and the list that its handler uses outlive
  // it.
  KWEL3_Methods_On_Object<CTestHost> m_server;
};

// A document whose data-management client is always ready.
class CClientDoc : public CSellanDoc {
 public:
  class CReadyClient : public IDataClient {
   public:
    bool IsReady() const override { return true; }
    std::wstring OwnCtTaskData(const std::string&) override { return L""; }
    bool AbandonCtTaskData(const std::string&) override { return true; }
  };
  // The address is not used, so the made-up one in the LoadVolume test yields a client without any
  // service running.
  std::unique_ptr<IDataClient> MakeDataClient(const std::wstring&) override { return std::make_unique<CReadyClient>(); }
};

class NexaInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    ResetViewerGlobals();
    m_doc.SetMainWindow(&m_main);
  }
  // Runs after the test body, when a link held in a local variable is already gone, but before the
  // window, the document and the host are destroyed.
  void TearDown() override { ResetViewerGlobals(); }

  // A link opened against m_host; the host's client connected to the viewer's server.
  std::unique_ptr<CNexaInterface> OpenLink(CTestHost* pHost = nullptr) {
    // A test that opens a second link passes its own host, because m_host serves a single
    // connection.
    const int iHostPort = (pHost ? pHost : &m_host)->Port();
    // The two ports run in opposite directions: -UserPort names the host's server, to which the
    // viewer connects, and -ObjectPort the viewer's own. With 0 for the latter the real port is
    // known only after the link has opened, so m_caller connects last, to GetServerPort().
    auto pLink = std::make_unique<CNexaInterface>(
        &m_doc, std::vector<std::wstring>{L"Voxa", L"-ObjectPort:0", L"-UserPort:" + std::to_wstring(iHostPort)});
    // EXPECT and not ASSERT, since the fatal macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_FALSE(pLink->IsStandAlone());
    EXPECT_TRUE(pLink->InitializeKwelInterface(&m_doc));
    EXPECT_TRUE(m_caller.Connect("127.0.0.1", pLink->GetServerPort())) << m_caller.GetErrorText();
    return pLink;
  }
  Answer Call(const std::string& strMethod, const std::vector<std::pair<std::string, std::string>>& args = {}) {
    // The method's name goes out twice, as the name of the call and as the root of its record.
    return ReadAnswer(m_caller.Call(strMethod, Request(strMethod, args)));
  }

  // Members are built in the order of declaration and before SetUp runs, so the application object
  // has to come from the first member; the call in SetUp would be too late for m_main.
  struct App {
    App() { orvtest::QtApp(); }
  } m_app;  // before the windows
  orvtest::ScopedRegistry m_registry;
  CTestMainWindow m_main;
  CClientDoc m_doc;
  CTestHost m_host;
  KWEL3_Caller_On_Object m_caller;
};

TEST_F(NexaInterface, StandAloneOpensNothingAndTitlesTheMainWindowFromTheDataFolder) {
  struct Case {
    const char* what;
    std::vector<std::wstring> arguments;
  };
  // The host's port alone decides: with -UserPort:0 the viewer stands alone although an object
  // port is given. Initialization still succeeds then, with neither server nor client.
  for (const Case& c : std::vector<Case>{{"no switches", {L"Voxa"}},
                                         {"UserPort 0", {L"Voxa", L"-ObjectPort:5000", L"-UserPort:0"}}}) {
    SCOPED_TRACE(c.what);
    CNexaInterface link(&m_doc, c.arguments);
    EXPECT_TRUE(link.IsStandAlone());
    EXPECT_TRUE(link.InitializeKwelInterface(&m_doc));
    EXPECT_FALSE(link.HasServer());
    EXPECT_FALSE(link.HasClient());
    EXPECT_FALSE(link.IsDatabaseAvailable());
  }

  CNexaInterface link(&m_doc, {L"Voxa"});
  ASSERT_TRUE(link.InitializeKwelInterface(&m_doc));
  struct Title {
    std::wstring folder;
    QDateTime date;
    std::wstring title;
  };
  const QDateTime date(QDate(2026, 1, 2), QTime(10, 11, 12));
  // The date follows LC_TIME; the C form here.
  const std::string previous = std::setlocale(LC_TIME, nullptr);
  // The earlier locale name was copied into a string first, because the text behind setlocale's
  // pointer may change with the next call. Without the C locale the expected 01/02/26, month
  // first, would depend on the machine.
  std::setlocale(LC_TIME, "C");
  // The title takes the folder above the last one: "/data/Task1/Vol/" loses its closing slash,
  // then "Vol", and leaves "Task1". Both kinds of slash separate. A lone "Vol" has no parent, so
  // only the prefix remains, and an invalid date adds no date part. The title passed in is ignored
  // while standing alone.
  for (const Title& t : std::vector<Title>{
           {L"D:\\Data\\Task1\\Vol", QDateTime(), L"Orvella - Task1"},
           {L"/data/Task1/Vol/", QDateTime(), L"Orvella - Task1"},
           {L"Vol", QDateTime(), L"Orvella - "},
           {L"/data/Task1/Vol", date, L"Orvella - Task1 - Exp. Date: 01/02/26 10:11:12"},
       }) {
    link.FireSetWindowTitle(t.folder, L"ignored", t.date);
    EXPECT_EQ(m_main.GetWindowText(), t.title);
  }
  std::setlocale(LC_TIME, previous.c_str());
  link.FireLoadVolumeFinished(0, L"", L"/data/x.svol");  // nothing to send, nothing happens
  EXPECT_TRUE(m_host.Events().empty());
}

TEST_F(NexaInterface, OpeningFailsCleanlyWithoutTheHostsEnd) {
  CNexaInterface link(&m_doc, {L"Voxa", L"-UserPort:1"});
  EXPECT_FALSE(link.InitializeKwelInterface(&m_doc));  // nobody listens on port 1
  // A failed opening leaves neither half of the link behind. The parsed ports can still be read,
  // and the absent -ObjectPort counts as 0.
  EXPECT_FALSE(link.HasServer());
  EXPECT_FALSE(link.HasClient());
  EXPECT_EQ(link.GetParams().iSinkPort, 1);
  EXPECT_EQ(link.GetParams().iObjectPort, 0);
}

// The test thread is also the user-interface thread. Call does not run its event loop, so a
// request is answered first and its queued work waits until the test pumps; each step below relies
// on that order.
TEST_F(NexaInterface, AnswersTheHostsMethodsAndCarriesThemOutOnTheUserInterfaceThread) {
  auto pLink = OpenLink();
  EXPECT_TRUE(pLink->InitializeKwelInterface(&m_doc));  // open already: no second server
  EXPECT_TRUE(pLink->IsDatabaseAvailable());

  const Answer init = Call("Initialize");
  EXPECT_EQ(init.code, "0");
  EXPECT_EQ(init.node.GetCopyByPath("strBusyMutex").GetAttribute("value").GetValue(),
            "Voxa-Event-Busy-14BCBFAD-2779-41c3-9462-48D0CDEB6A83");
  EXPECT_FALSE(init.node.GetCopyByPath("VersionInfo/strAppName").GetAttribute("value").GetValue().empty());
  EXPECT_EQ(Call("RefreshVolumeList").code, "0");

  // No volume, then no patient.
  Answer print = Call("QueryCanPrint");
  // Being unable to print is not an error to the host: the code stays 0 and only the text gives
  // the reason.
  EXPECT_EQ(print.code, "0");
  EXPECT_EQ(print.text, "There is no volume data loaded.");
  m_doc.m_bVolumeLoaded = TRUE;
  // The host's questions are answered from a copy of the document's state. After a direct write to
  // the document the copy has to be refreshed, or the answer would still describe the old state.
  pLink->RefreshDocumentState();
  print = Call("QueryCanPrint");
  EXPECT_EQ(print.code, "0");
  EXPECT_EQ(print.text, "There is no patient data loaded.");

  // The modified flag: answered at once from the copy, carried to the document by the UI thread.
  struct Flag {
    const char* bSet;
    const char* modified;
  };
  // Any nonzero number sets the flag, so "7" gives 1, while "abc" reads as 0. IsModified is asked
  // before Pump, which shows that the reply comes from the copy; the document itself is compared
  // only afterwards.
  for (const Flag& f : std::vector<Flag>{{"1", "1"}, {"abc", "0"}, {"7", "1"}, {"0", "0"}}) {
    SCOPED_TRACE(f.bSet);
    EXPECT_EQ(Call("SetModifiedFlag", {{"bSet", f.bSet}}).code, "0");
    EXPECT_EQ(Call("IsModified").code, f.modified);
    Pump();
    EXPECT_EQ(m_doc.IsModified() != FALSE, std::string(f.modified) == "1");
  }

  // Lock and Unlock in arrival order; the last one holds.
  for (const auto& order : std::vector<std::vector<std::string>>{{"Lock", "Unlock"}, {"Unlock", "Lock"}}) {
    // Both calls of a pair are queued before anything is pumped, so the window's final state shows
    // the order in which the queue was worked off.
    for (const std::string& method : order) EXPECT_EQ(Call(method).code, "0");
    ASSERT_TRUE(PumpUntil([&] { return pLink->GetQueuedCount() == 0; }));
    EXPECT_EQ(m_main.IsWindowEnabled() != FALSE, order.back() == "Unlock");
  }
  // The second pair ended with Lock and left the window disabled.
  m_main.EnableWindow(TRUE);

  // CancelOperations: in ZRKD the frame shows its panel, then SELECT.
  m_doc.SetToolMode(8, 0);
  EXPECT_EQ(Call("CancelOperations").code, "0");
  // The tool mode changes after the panel is shown, so once it is 1 the panel message has already
  // been recorded.
  ASSERT_TRUE(PumpUntil([&] { return m_doc.GetToolMode() == 1; }));
  EXPECT_EQ(m_main.panels, std::vector<WPARAM>{266});
  EXPECT_EQ(Call("CancelOperations").code, "0");
  ASSERT_TRUE(PumpUntil([&] { return pLink->GetQueuedCount() == 0; }));
  // The second CancelOperations found the tool mode at 1 already, so it showed no further panel.
  EXPECT_EQ(m_main.panels.size(), 1u);

  // CloseApplication: 212 while modified; either way the main window is asked to close.
  m_doc.SetModifiedFlag(TRUE);
  pLink->RefreshDocumentState();
  const Answer close = Call("CloseApplication");
  EXPECT_EQ(close.code, "212");
  EXPECT_EQ(close.text, "Unsaved data exists. Requires user intervention");
  // The code 212 does not stop the closing: the request still reaches the window, once.
  EXPECT_TRUE(PumpUntil([&] { return m_main.nClosed == 1; }));

  // Unknown methods are not served.
  EXPECT_EQ(m_caller.Call("SaveModifiedAll", Request("SaveModifiedAll")), "MethodIsNotRegisterd");
  EXPECT_EQ(Call("Initialize").code, "0");  // the connection stays
}

TEST_F(NexaInterface, LoadVolumeLooksForTheVolumeFileFirst) {
  auto pLink = OpenLink();
  const std::filesystem::path dir = orvtest::MakeTempDir("hostload");
  const Answer missing = Call("LoadVolume", {{"strCTTaskID", "T1"}, {"strVolumeFolder", dir.string()}, {"strVolumeID", "7"}});
  EXPECT_EQ(missing.code, "2");
  EXPECT_EQ(missing.text, "Unable to find matching volume file for 7 in " + dir.string());
  // The search for the file comes before queueing, so a refused request leaves nothing for the
  // user-interface thread to do.
  EXPECT_EQ(pLink->GetQueuedCount(), 0u);

  std::ofstream(dir / "CT_7.vol") << "volume";  // the volume file of identifier 7
  const Answer found = Call("LoadVolume", {{"strCTTaskID", ""}, {"strVolumeFolder", dir.string()}, {"strVolumeID", "7"}});
  EXPECT_EQ(found.code, "0") << found.text;
  // Nothing is pumped in this test, so the accepted request stays in the queue and the count shows
  // which requests got through. It is still 1 after the refusal below.
  EXPECT_EQ(pLink->GetQueuedCount(), 1u);

  // With a data-management client the CT task must be named.
  ASSERT_TRUE(m_doc.ConnectDataService("http://host/"));
  pLink->RefreshDocumentState();
  // The same request as the accepted one, with the file in place. Only the connected client makes
  // the empty task identifier an error.
  const Answer unnamed = Call("LoadVolume", {{"strCTTaskID", ""}, {"strVolumeFolder", dir.string()}, {"strVolumeID", "7"}});
  EXPECT_EQ(unnamed.code, "2");
  EXPECT_EQ(unnamed.text, "strCtTaskId not provided");
  EXPECT_EQ(pLink->GetQueuedCount(), 1u);
}

// The product's log takes each LoadVolume request: as private text, or as it arrived when bit 0 of
// the viewer's iAdditionalLog setting is set (the user's value over the machine's).
TEST_F(NexaInterface, LoadVolumeRequestsAreLoggedPrivateUnlessTheSettingAsksForTheirText) {
  // The log channel belongs to the whole process and may already be open from another test, so it
  // is opened only when absent, and the path is asked for afterwards instead of being assumed.
  if (CSmartLog_::GetLogChannelId("Orvella") < 0)
    CSmartLog_::GetiLogFileAccessKey(plat::FromUtf8((orvtest::MakeTempDir("hostlog") / "Voxa.log").string()), "Orvella",
                                     L"", false, false, false);
  const std::string logPath = plat::ToUtf8(CSmartLog_::GetFilePath(CSmartLog_::GetLogChannelId("Orvella")));
  ASSERT_FALSE(logPath.empty());
  const std::filesystem::path dir = orvtest::MakeTempDir("hostlogload");
  std::ofstream(dir / "CT_7.vol") << "volume";
  const wchar_t* kLogs = L"SOFTWARE\\Halvex\\Orvella\\Logs";
  struct Case {
    DWORD machine, user;
    bool bPlain;
  };
  // Machine 1 with user 0 stays private, since the user's 0 also overrides. Only bit 0 counts: 3
  // has it set and gives the plain text, 2 has not.
  for (const Case c : {Case{0, 0, false}, Case{1, 0, false}, Case{0, 3, true}, Case{0, 2, false}}) {
    SCOPED_TRACE(std::to_string(c.machine) + " " + std::to_string(c.user));
    orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, kLogs, L"iAdditionalLog", c.machine);
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, kLogs, L"iAdditionalLog", c.user);
    // The setting is read when the link is made.
    CTestHost host;
    auto pLink = std::make_unique<CNexaInterface>(
        &m_doc, std::vector<std::wstring>{L"Voxa", L"-ObjectPort:0", L"-UserPort:" + std::to_wstring(host.Port())});
    ASSERT_TRUE(pLink->InitializeKwelInterface(&m_doc));
    KWEL3_Caller_On_Object caller;
    ASSERT_TRUE(caller.Connect("127.0.0.1", pLink->GetServerPort())) << caller.GetErrorText();
    // The log keeps growing over the cases. Its size before the call marks where this request's
    // entry starts, so text from an earlier case cannot satisfy the checks.
    const std::size_t before = orvtest::ReadFile(logPath).size();
    const std::string request = Request("LoadVolume", {{"strCTTaskID", "T1"},
                                                       {"strVolumeFolder", dir.string()},
                                                       {"strVolumeID", "7"},
                                                       {"PatientData/strPatientID", "PID4711"}});
    EXPECT_EQ(ReadAnswer(caller.Call("LoadVolume", request)).code, "0");
    const std::string log = orvtest::ReadFile(logPath).substr(before);
    // The volume identifier is logged in both forms; the patient's identifier appears only with
    // the plain text.
    EXPECT_NE(log.find("strVolumeID     = 7"), std::string::npos) << log;
    EXPECT_EQ(log.find("XML(original) = ") != std::string::npos, c.bPlain) << log;
    EXPECT_EQ(log.find("PID4711") != std::string::npos, c.bPlain) << log;
    EXPECT_EQ(log.find("<<<PRIVATE>>>") != std::string::npos, !c.bPlain) << log;
    caller.Disconnect();
    pLink.reset();
  }
}

TEST_F(NexaInterface, SetBusyHoldsTheUserInterfaceUntilReleasedOrTheQueueIsFull) {
  auto pLink = OpenLink();
  // A second connection of the host's would not be served: the release comes on the same one.
  EXPECT_EQ(Call("SetBusy", {{"bSet", "1"}}).code, "0");
  // The event is reset by the time the answer arrives, before the user-interface thread has seen
  // the queued hold.
  EXPECT_FALSE(pLink->GetLockEvent().IsSet());
  // The release needs a thread of its own because this one will be blocked inside PumpUntil. Both
  // use m_caller, so this thread makes no call until the other is joined.
  std::thread release([&] {
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Call("SetBusy", {{"bSet", "0"}}).code, "0");
  });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(PumpUntil([&] { return pLink->GetQueuedCount() == 0; }));  // the hold runs in here
  // The releasing thread may begin its 300 ms sleep shortly before the clock is read, so the bound
  // is 250 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);
  release.join();
  EXPECT_TRUE(pLink->GetLockEvent().IsSet());

  // A full queue: SetBusy 1 is refused and leaves the event reset until SetBusy 0.
  for (std::size_t i = 0; i < CNexaInterface::kQueueCapacity; ++i) ASSERT_EQ(Call("RefreshVolumeList").code, "0");
  EXPECT_EQ(pLink->GetQueuedCount(), 500u);
  const Answer full = Call("SetBusy", {{"bSet", "1"}});
  // The value is -1 written as an unsigned 32-bit number.
  EXPECT_EQ(full.code, "4294967295");
  EXPECT_EQ(full.text, "Unable to add message to queue");
  EXPECT_FALSE(pLink->GetLockEvent().IsSet());
  EXPECT_EQ(Call("SetBusy", {{"bSet", "0"}}).code, "0");
  EXPECT_TRUE(pLink->GetLockEvent().IsSet());
  EXPECT_TRUE(PumpUntil([&] { return pLink->GetQueuedCount() == 0; }));
}

TEST_F(NexaInterface, TheLinkEndsWhenTheHostGoesOrFreesItsMutex) {
  {
    SCOPED_TRACE("connection closed: status 1, a busy hold released");
    auto pLink = OpenLink();
    EXPECT_EQ(Call("SetBusy", {{"bSet", "1"}}).code, "0");
    m_caller.Disconnect();
    // The hold is still queued when the connection closes. Pumping runs it, and it would block
    // this thread if the end of the link did not set the event.
    ASSERT_TRUE(PumpUntil([&] { return pLink->m_bShutdown == 1; }));
    EXPECT_TRUE(pLink->IsStandAlone());
    EXPECT_TRUE(pLink->GetLockEvent().IsSet());
    pLink->FireShowScoutImage(L"T1");  // sends nothing after the end
  }
  {
    SCOPED_TRACE("user mutex freed: status 2");
    // The process identifier keeps test runs going on at the same time from sharing one mutex.
    const std::wstring name = L"hostlink-test-" + std::to_wstring(::getpid());
    std::atomic<bool> bRelease{false}, bHeld{false};
    // A separate thread plays the owner, since a mutex is unlocked by the thread that locked it.
    // The viewer is told the name only after bHeld, because a mutex that is still free would look
    // like a host that has gone.
    std::thread holder([&] {
      plat::NamedMutex mutex(name);
      mutex.Lock();
      bHeld = true;
      while (!bRelease) std::this_thread::sleep_for(5ms);
      mutex.Unlock();
    });
    while (!bHeld) std::this_thread::sleep_for(1ms);
    CTestHost host;  // the first host's end served its one connection
    auto pLink = OpenLink(&host);
    // SetUserMutex takes the bare name in the code page and answers "OK", with no record either
    // way.
    EXPECT_EQ(m_caller.Call("SetUserMutex", plat::WideToCodePage(name)), "OK");
    Pump();
    // Long enough for two polls of the mutex at 100 ms each, so a link that ended too early would
    // show.
    std::this_thread::sleep_for(250ms);
    Pump();
    EXPECT_EQ(pLink->m_bShutdown, 0);  // the host still holds it
    bRelease = true;
    holder.join();
    ASSERT_TRUE(PumpUntil([&] { return pLink->m_bShutdown == 1; }));
    EXPECT_EQ(Call("Initialize").code, "0");  // the server itself stays until the window goes
  }
  // Holds for the first link, whose FireShowScoutImage came after its end; the second one used its
  // own host.
  EXPECT_TRUE(m_host.Events().empty());
}

// A user mutex that cannot be shared (this user's folder of named objects refused) says nothing of
// the host: the link stays up while the host keeps its connection.
TEST_F(NexaInterface, AUserMutexThatCannotBeSharedDoesNotEndTheLink) {
  const std::filesystem::path xdg = orvtest::MakeTempDir("refused");
  std::filesystem::create_directory(xdg / "halvex");
  std::filesystem::permissions(xdg / "halvex", std::filesystem::perms::all);  // open to others: refused
  // Set before the link opens and the mutex is named, so that the lookup of the user's folder
  // meets the refused one.
  orvtest::ScopedEnv env("XDG_RUNTIME_DIR", xdg.c_str());
  auto pLink = OpenLink();
  EXPECT_EQ(m_caller.Call("SetUserMutex", "hostlink-refused-" + std::to_string(::getpid())), "OK");
  Pump();
  std::this_thread::sleep_for(300ms);  // the watch polls every 100 ms
  Pump();
  EXPECT_EQ(pLink->m_bShutdown, 0);
  EXPECT_EQ(Call("Initialize").code, "0");
  m_caller.Disconnect();  // the host goes
  // The connection is still watched after the mutex could not be shared, so closing it ends the
  // link as usual.
  ASSERT_TRUE(PumpUntil([&] { return pLink->m_bShutdown == 1; }));
}

// The event's XML text as the host received it.
std::string EventText(const std::string& payload) {
  CXmlBin bin;
  EXPECT_TRUE(bin.LoadFromText(payload));
  // An event carries its XML in the first of the record's three texts and leaves the other two
  // empty.
  EXPECT_TRUE(bin.m_strData1.empty() && bin.m_strData2.empty());
  return bin.m_strData0;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(NexaInterface, SendsItsEventsToTheHostAsWellFormedRecords) {
  auto pLink = OpenLink();
  // FireExportRequest with an empty list takes its patient and task from the document, so both are
  // set here for the check of texts[7].
  m_doc.m_patientInformation.strPatientID = L"P1";
  m_doc.m_szCTTaskID = L"T9";
  const std::wstring title = m_main.GetWindowText();
  CSavedImageInfo saved;
  saved.strImagePath = L"/img/a.bmp";
  saved.iWidthPx = 10, saved.iHeightPx = 20, saved.dmmWidth = 1.5, saved.dmmHeight = 3;

  pLink->FireImagesSaved({}, L"P1");  // an empty list sends nothing
  pLink->FireImagesSavedForDICOM({}, L"P1", L"T9", TRUE, L"", L"");
  pLink->FireImagesSavedForPrint(L"/job", L"/job/a.bmp", 0, 800, 0.1, L"CT_Z", L"P1", L"");  // no size
  EXPECT_TRUE(m_host.Events().empty());

  pLink->FireLoadVolumeFinished(-1, L"failed", L"/data/CT_0.svol");
  pLink->FireImagesSavedForPrint(L"/job", L"/job/a.bmp", 1000, 800, 0.1, L"CT_Z", L"P1", L"");
  pLink->FireImagesSavedForPrint(L"/job", L"/job/b.bmp", 10, 10, 1, L"CT_Z", L"P1", L"<IMAGE_LIST><IMAGE/></IMAGE_LIST>");
  pLink->FireMovieSaved(L"/movies/turn.AVI", L"P1", L"T9", L"");
  pLink->FireSetWindowTitle(L"/data/Task1/Vol", L"Host title", QDateTime());
  pLink->FireImagesSavedForDICOM({pLink->MakeImageXml(saved)}, L"P1", L"T9", TRUE, L"", L"");
  pLink->FireImagesSavedForDICOM({pLink->MakeImageXml(saved)}, L"P1", L"T9", FALSE, L"/out", L"ab");
  pLink->FireExportRequest({});
  pLink->FireExportRequest({{L"/data/v", L"3", {L"S1", L"S2"}}});
  pLink->FireImageSaved(saved, L"P1");
  pLink->FireStatusSaved(L"/st/thumb.bmp", L"S1", L"P1", L"3", L"T9");
  pLink->FireShowScoutImage(L"T9");
  EXPECT_EQ(m_main.GetWindowText(), title);  // with the link open the host titles the window

  // Read with no wait, so each Fire call must have delivered its event before returning. The
  // twelve events are in the order of the calls above, from texts[0] for the finished load to
  // texts[11] for the scout image.
  const std::vector<std::string> events = m_host.Events();
  ASSERT_EQ(events.size(), 12u);
  std::vector<std::string> texts;
  for (const std::string& e : events) texts.push_back(EventText(e));
  EXPECT_TRUE(Has(texts[0], "<OnLoadVolumeFinished>")) << texts[0];
  // The -1 passed in is sent as an unsigned 32-bit number.
  EXPECT_TRUE(Has(texts[0], "<ulReturnValue value=\"4294967295\"/>")) << texts[0];
  // The size is pixels times pixel size: 1000 * 0.1 = 100 and 800 * 0.1 = 80.
  EXPECT_TRUE(Has(texts[1], "<dmmWidth value=\"100\"/>") && Has(texts[1], "<dmmHeight value=\"80\"/>")) << texts[1];
  EXPECT_FALSE(Has(texts[1], "strMetadata")) << texts[1];
  EXPECT_TRUE(Has(texts[2], "<strMetadata>\r\n<IMAGE_LIST><IMAGE/></IMAGE_LIST>\r\n</strMetadata>")) << texts[2];
  // Fields beginning with strhexwstr hold four hexadecimal digits per character. The type comes
  // from the file's extension in lower case, so ".AVI" gives 0061, 0076, 0069 for "avi".
  EXPECT_TRUE(Has(texts[3], "<strhexwstrFileType value=\"006100760069\"/>")) << texts[3];
  EXPECT_TRUE(Has(texts[4], "<strTitle value=\"Host title\"/>")) << texts[4];
  // Empty folder and comments are left out of the record altogether, not sent as empty values.
  EXPECT_TRUE(Has(texts[5], "<bWriteToHDD value=\"1\"/>") && !Has(texts[5], "strhexwstrFolder") &&
              !Has(texts[5], "strhexwstrComments") && Has(texts[5], "<strImagePath value=\"/img/a.bmp\"/>"))
      << texts[5];
  EXPECT_TRUE(Has(texts[6], "<strhexwstrFolder value=\"002F006F00750074\"/>") &&
              Has(texts[6], "<strhexwstrComments value=\"00610062\"/>"))
      << texts[6];
  EXPECT_TRUE(Has(texts[7], "<strPatientID value=\"P1\"/>") && Has(texts[7], "<strCTTaskID value=\"T9\"/>") &&
              !Has(texts[7], "CTDatasetInfo"))
      << texts[7];
  EXPECT_TRUE(Has(texts[8], "<strStatusID value=\"S1\"/>") && Has(texts[8], "<strStatusID value=\"S2\"/>")) << texts[8];
  EXPECT_TRUE(Has(texts[9], "<OnImagesSaved>") && Has(texts[9], "<dmmWidth value=\"1.5\"/>")) << texts[9];
  EXPECT_TRUE(Has(texts[10], "<strhexwstrImagePath value=") && Has(texts[10], "<strStatusID value=\"S1\"/>")) << texts[10];
  EXPECT_TRUE(Has(texts[11], "<OnShowScoutImage>")) << texts[11];

  // Each event is Shift_JIS XML that other programs read.
  const std::filesystem::path dir = orvtest::MakeTempDir("hostevents");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    const std::filesystem::path file = dir / ("event" + std::to_string(i) + ".xml");
    // Binary mode, so that the line ends in the text reach the file unchanged.
    std::ofstream(file, std::ios::binary) << texts[i];
    std::string out;
    if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("iconv"), "iconv")) {
      // The order of the redirections matters: error output goes to the captured text first, then
      // the converted text is dropped, so a failure shows just the reason.
      EXPECT_EQ(orvtest::RunCommand("iconv -f SHIFT_JIS -t UTF-8 " + orvtest::Quote(file) + " 2>&1 >/dev/null", &out), 0) << out;
    }
    if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("xmllint"), "xmllint")) {
      EXPECT_EQ(orvtest::RunCommand("xmllint --noout " + orvtest::Quote(file) + " 2>&1", &out), 0) << out;
    }
  }
}

TEST(NexaInterfaceReplies, ReadsTheHostsReturnValue) {
  struct Case {
    std::string reply;
    int iValue;
  };
  const auto withValue = [](const char* text) {
    CNode root("Reply");
    root.GetOrCreatePath("ulReturnValue").Attribute("value").AssignValue(text);
    CXmlBin bin;
    bin.SetNode(root);
    return bin.SaveToString();
  };
  CXmlBin plain;
  CNode root("Reply");
  root.GetOrCreatePath("ulReturnValue").Attribute("value").AssignValue("5");
  plain.SetNode(root);
  // Leading blanks are skipped, and 4294967295 comes back as -1 in a signed 32-bit integer. An
  // unreadable reply, a missing value and letters give 0 as well, so 0 alone does not prove that
  // the host sent a success record.
  for (const Case& c : std::vector<Case>{{withValue("12"), 12},
                                         {withValue("  7"), 7},
                                         {withValue("letters"), 0},
                                         {withValue("-1"), -1},
                                         {withValue("4294967295"), -1},
                                         {plain.m_strData0, 0},  // plain XML text is no record
                                         {"", 0},
                                         {"Failed", 0},
                                         {Request("Reply", {{"strErrorString", "x"}}), 0}}) {
    EXPECT_EQ(CNexaInterface::ParseAndDisplayErrors(c.reply), c.iValue) << c.reply;
  }
}

TEST(NexaInterfaceImages, MapsWindowValuesToTheBitDepth) {
  struct Case {
    int iValue, iBitDepth;
    unsigned uResult;
  };
  // The scale runs from 8000 to the largest value of the depth, rounded: 4000 * 255 / 8000 = 127.5
  // gives 128, and with 65535 it is 32767.5, giving 32768. Depth 32 is scaled like 8. For -100 the
  // -3 becomes a huge unsigned number, which is capped at 255.
  for (const Case& c : std::vector<Case>{{8000, 8, 255},
                                         {4000, 8, 128},
                                         {-100, 8, 255},  // -3 read unsigned
                                         {4000, 16, 32768},
                                         {8000, 16, 65535},
                                         {8000, 32, 255},
                                         {4000, 32, 128}}) {
    EXPECT_EQ(CNexaInterface::WindowValueForBitDepth(c.iValue, c.iBitDepth), c.uResult) << c.iValue << " " << c.iBitDepth;
  }
  CSliceImageInfo image;
  image.strImagePath = L"/tmp/a.png";
  image.strImageType = L"CT_Z";
  image.iNumber = 3;
  image.iWidthPx = 512, image.iHeightPx = 256;
  image.dmmPixelSize = 0.25, image.dmmSliceThickness = 1;
  image.iWindowWidth = 4000, image.iWindowCenter = 2000, image.iBitDepth = 8;
  // Building the XML needs no document and no open link, so a null document will do.
  CNexaInterface link(nullptr, {L"Voxa"});
  // Width and center pass through the scaling for 8 bits: 4000 gives 128, and 2000 * 255 / 8000 =
  // 63.75 gives 64.
  EXPECT_EQ(link.MakeSliceImageXml(image),
            L"<Image number=\"3\">\r\n<strImagePath value=\"/tmp/a.png\"/>\r\n<strImageType value=\"CT_Z\"/>\r\n"
            L"<uipxWidth value=\"512\"/>\r\n<uipxHeight value=\"256\"/>\r\n<dmmPixelSize value=\"0.25\"/>\r\n"
            L"<dmmSliceThickness value=\"1\"/>\r\n<uiWindowWidth value=\"128\"/>\r\n<uiWindowCenter value=\"64\"/>\r\n"
            L"<iBitDepth value=\"8\"/>\r\n<bIsColor value=\"0\"/>\r\n</Image>\r\n");
}

}  // namespace
