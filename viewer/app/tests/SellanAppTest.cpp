// Start-up and shutdown of the application object, run offscreen with a message-box recorder, a
// scripted machine (processor, page file, largest memory block) and a recording document; the
// operating modes come from copies of the Voxa program packed by the Python packer.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Packer.h"
#include "foundation/SmartLog.h"
#include "foundation/ui/LanguageResources.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/FrameWnd.h"
#include "platform/ui/widgets/View.h"
#include "rendering/render/CheckMemorySize.h"
#include "viewer/core/DeferredMessageQueue.h"
#include "viewer/app/SellanApp.h"
#include "viewer/app/tests/AcceptCaution.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/FilterLibrary.h"

namespace {

namespace fs = std::filesystem;

// What the recording document was asked, and how it answers.
struct StartupScript {
  // Both answers default to success, so a test changes just the step it wants to fail; the engine
  // and host link cases of the fatal table do so through these two flags.
  BOOL bEngine = TRUE;
  BOOL bHostLink = TRUE;
  std::vector<std::string> calls;
  // The last folder and ids handed to LoadData. They stay empty when start-up ends before loading.
  std::wstring loadFolder, loadVolumeId, loadStatusId;
};
// The template creates the document from its runtime class inside InitInstance, so a test has no
// object to configure or question beforehand. This global carries the answers in and the call
// record out, and it must be reset before a start-up whose calls are to be judged alone.
StartupScript g_startup;

// Stands in for the real document during start-up. The order of the entries in calls is what the
// tests compare, so an override records its name before it answers, even when the answer is a
// failure.
class CRecordingStartupDoc : public CDocument, public IStartupDocument {
  DECLARE_DYNCREATE(CRecordingStartupDoc)

 public:
  BOOL InitializeEngine() override {
    g_startup.calls.push_back("engine");
    return g_startup.bEngine;
  }
  BOOL InitializeNexaInterface() override {
    g_startup.calls.push_back("host");
    return g_startup.bHostLink;
  }
  BOOL LoadData(const std::wstring& strFolder, const std::wstring& strVolumeID, const std::wstring& strStatusID,
                const std::wstring&, BOOL, double, double) override {
    g_startup.calls.push_back("load");
    g_startup.loadFolder = strFolder, g_startup.loadVolumeId = strVolumeID, g_startup.loadStatusId = strStatusID;
    return TRUE;
  }
  // The short overload forwards to the long one, so a load is recorded once and in the same fields
  // whichever overload start-up calls.
  BOOL LoadData(const std::wstring& strFolder, const std::wstring& strVolumeID, const std::wstring& strStatusID) override {
    return LoadData(strFolder, strVolumeID, strStatusID, L"", FALSE, 0.0, 0.0);
  }
};
IMPLEMENT_DYNCREATE(CRecordingStartupDoc, CDocument)

// The view of the harness's template: an empty client area.
class CBlankView : public CView {
  DECLARE_DYNCREATE(CBlankView)

 public:
  void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CBlankView, CView)

// A document that knows nothing of start-up.
class CForeignDoc : public CDocument {
  DECLARE_DYNCREATE(CForeignDoc)
};
IMPLEMENT_DYNCREATE(CForeignDoc, CDocument)

class CFixedMemoryProbe : public _CCheckMemorySize {
 public:
  // Checks the arguments as well as counting the calls: the upper limit is 4294967295 (2^32 - 1)
  // and the reserve is 31457280 (30 * 1024 * 1024), the same figure the page file tests use as
  // their boundary. The fixed result 4096 is what the log lines of the memory test must show.
  std::uint64_t GetibyteMemorySize(std::uint64_t uiCheckSize, std::uint64_t reserve) override {
    EXPECT_EQ(uiCheckSize, 4294967295u);
    EXPECT_EQ(reserve, 31457280u);
    ++m_iCalls;
    return 4096;
  }
  // Reports success without allocating, so the result does not depend on the machine that runs the
  // tests.
  bool TryAllocate(std::uint64_t) override { return true; }
  int m_iCalls = 0;
};

// Replaces the points where the application touches the machine or the user, while InitInstance,
// OnIdle and ExitInstance stay those of CSellanApp. The public fields are the script and have to
// be set before InitInstance, which consults them as it runs.
class CHarnessApp : public CSellanApp {
 public:
  using CSellanApp::CSellanApp;

  bool m_bSse2 = true;
  // Must hold at least one value, because ReadMemoryStatus subtracts one from the size. The
  // default of 4 GiB lies far above the 31457280 byte reserve, so tests about other steps see no
  // shortage.
  std::vector<std::uint64_t> m_pageFiles{1ull << 32};  // one per measurement; the last repeats
  std::size_t m_iMeasurements = 0;
  CFixedMemoryProbe m_probe;
  int m_iCautionResult = IDOK;
  // One entry for each time the caution was shown, so an empty list proves that start-up stopped
  // before it.
  std::vector<std::wstring> m_cautionPasswords;
  const CRuntimeClass* m_pDocClass = RUNTIME_CLASS(CRecordingStartupDoc);
  // Not owned; the list must outlive the calls to ShowCautionDialog. Null switches the order
  // record off.
  std::vector<std::wstring>* m_pEvents = nullptr;  // caution and notice order

 protected:
  bool HasSse2() const override { return m_bSse2; }
  bool ReadMemoryStatus(plat::MemoryStatus& status) const override {
    // The overridden method is const, yet the count has to advance. The cast is valid because the
    // tests create their harness objects as non-const.
    auto* self = const_cast<CHarnessApp*>(this);
    // The counter goes up on every call while the index stops at the last element. With three
    // values the calls read indexes 0, 1, 2, 2 and so on, so {0} describes a shortage that does
    // not end.
    status.ullAvailPageFile = m_pageFiles[std::min(self->m_iMeasurements++, m_pageFiles.size() - 1)];
    return true;
  }
  _CCheckMemorySize& MemoryProbe() override { return m_probe; }
  // Answers at once instead of opening a modal dialog, which would wait for a user. IDCANCEL makes
  // InitInstance return FALSE without a message box.
  int ShowCautionDialog(const std::wstring& strExpectedPassword) override {
    m_cautionPasswords.push_back(strExpectedPassword);
    if (m_pEvents) m_pEvents->push_back(L"caution");
    return m_iCautionResult;
  }
  // The document class is read when start-up asks for the template, so a test can still exchange
  // m_pDocClass after constructing the application.
  std::unique_ptr<CSingleDocTemplate> CreateDocTemplate() override {
    return std::make_unique<CSingleDocTemplate>(m_pDocClass, RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(CBlankView));
  }
};

// Common ground for the start-up tests: a folder with an empty program and library, registry
// settings that point into it, and a message box recorder. SetUp can be run again inside a test,
// and the table-driven tests rely on that to undo what an earlier case changed.
class SellanAppStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget, and start-up creates a frame
    // window.
    orvtest::QtApp();
    g_startup = StartupScript();
    // The log, the temporary folder and the standard data folder stay in the test's folder.
    orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\Orvella\\Logs", L"strSystemLogPath",
                               orvtest::W(m_dir / "logs" / "Orvella.log"));
    orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strTempFolder",
                               orvtest::W(m_dir / "temp"));
    fs::create_directories(m_dir / "bin");
    // An empty file is enough here because the recording document answers for the engine; start-up
    // just has to find the library beside the program.
    apptest::Touch(m_dir / "bin" / "libRavoE.so");
    m_program = m_dir / "bin" / "Voxa";
    apptest::Touch(m_program);
  }
  // Covers boxes that reached the fixture's recorder. Tests that create a recorder of their own
  // check its failures themselves.
  void TearDown() override { EXPECT_TRUE(m_boxes.Failures().empty()) << ::testing::PrintToString(m_boxes.Failures()); }

  std::string LogOf(const CSellanApp& app) const {
    return orvtest::ReadFile(orvtest::Narrow(CSmartLog_::GetFilePath(app.m_iLogChannel)));
  }
  // Whether a log line from offset on carries the identifier ("ABCD | text": a message line,
  // "ABCD<| text": a scope's first line) and the text after it (message lines are indented).
  static bool HasLine(const std::string& log, const std::string& line, std::size_t offset = 0) {
    const std::size_t bar = line.find('|');
    const std::string id = line.substr(0, bar + 1), text = line.substr(bar + 2);
    // substr throws when the start lies beyond the end, so an offset past the end is clamped and
    // searches nothing.
    std::istringstream lines(log.substr(std::min(offset, log.size())));
    for (std::string l; std::getline(lines, l);) {
      const std::size_t at = l.find(id);
      // The search for the text starts at the identifier, so the same words earlier in the line do
      // not count.
      if (at != std::string::npos && l.find(text, at) != std::string::npos) return true;
    }
    return false;
  }

  orvtest::ScopedRegistry m_registry;
  fs::path m_dir = orvtest::MakeTempDir("sellanapp");
  fs::path m_program;
  plat::ui::MessageBoxRecorder m_boxes;
};

TEST_F(SellanAppStartup, FatalStepsShowTheirMessageAndStopStartUp) {
  struct FatalCase {
    const char* name;
    // Runs after SetUp and after the application is constructed but before InitInstance, so it can
    // alter the folder, the registry, the harness or g_startup.
    std::function<void(CHarnessApp&, const fs::path& dir)> setUp;
    std::wstring text;  // empty: no box at all
    UINT type;
    const char* logLine;
  };
  // A copy for building the expected texts; the lambdas get the same folder as a parameter.
  const fs::path dir = m_dir;
  const std::vector<FatalCase> cases = {
      {"temporary folder", [](CHarnessApp&, const fs::path& d) {
         // The folder is placed below the program, which is a regular file, so creating it must
         // fail whatever rights the user has.
         orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strTempFolder",
                                    orvtest::W(d / "bin" / "Voxa" / "temp"));
       },
       L"Unable to access the temporary folder:\n" + orvtest::W(dir / "bin" / "Voxa" / "temp") +
           L"\n\nContact your local administrator.",
       MB_ICONERROR, "brFo | Unable to create temporary folder: "},
      {"processor", [](CHarnessApp& app, const fs::path&) { app.m_bSse2 = false; },
       L"Your computer's processor is not supported.\n\nSellan requires a processor with streaming SIMD "
       L"extensions\navailable on Intel Pentium III processors and above.\n\nProgram will terminate.",
       MB_ICONERROR, "oArJ | SSE2 CPU not found. Terminating"},
      {"rendering library", [](CHarnessApp&, const fs::path& d) { fs::remove(d / "bin" / "libRavoE.so"); },
       L"Unable to locate the external rendering engine.\nProgram will terminate.", MB_ICONERROR,
       "wN3b | Unable to locate KWEL_Manager. No rendering engine available. Terminating."},
      {"caution cancelled", [](CHarnessApp& app, const fs::path&) { app.m_iCautionResult = IDCANCEL; }, L"", 0,
       nullptr},
      {"no start-up document", [](CHarnessApp& app, const fs::path&) { app.m_pDocClass = RUNTIME_CLASS(CForeignDoc); },
       L"Unable to access the internal data classes.\nProgram will terminate.", MB_ICONERROR, nullptr},
      {"engine", [](CHarnessApp&, const fs::path&) { g_startup.bEngine = FALSE; },
       L"Unable to start the rendering engine.\nProgram will terminate.", MB_ICONERROR,
       "D8go | Unable to start the rendering engine. Terminating."},
      {"host link", [](CHarnessApp&, const fs::path&) { g_startup.bHostLink = FALSE; },
       L"Unable to start communication with Stennic. \nProgram will terminate.", MB_ICONERROR,
       "IDGL | Unable to start NEXA interface. Terminating."},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the previous case: it puts back a usable temporary folder setting, the library and
    // the successful answers in g_startup. Without it every case after the first would stop at the
    // temporary folder.
    SetUp();
    // A fresh recorder per case lets the box count start at zero.
    plat::ui::MessageBoxRecorder boxes;
    CHarnessApp app(orvtest::W(m_program), {});
    c.setUp(app, m_dir);
    // The style is split into icon and button parts for the recorder. MB_ICONERROR alone leaves 0
    // for the buttons, which is MB_OK.
    if (!c.text.empty()) boxes.Expect(c.text, c.type & MB_ICONMASK, c.type & MB_TYPEMASK, IDOK);
    EXPECT_FALSE(app.InitInstance());
    // Expect covers the wording; the count also proves that one failure does not bring up a second
    // box and that cancelling the caution shows none.
    EXPECT_EQ(boxes.Boxes().size(), c.text.empty() ? 0u : 1u);
    EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
    if (c.logLine) {
      EXPECT_TRUE(HasLine(LogOf(app), c.logLine)) << LogOf(app);
    }
    // The empty test comes first because back() on an empty vector is undefined. A host link
    // failure leaves {"engine", "host"}, so a load after the failure would show up as the last
    // entry.
    EXPECT_TRUE(g_startup.calls.empty() || g_startup.calls.back() != "load");
    // ExitInstance follows a failed InitInstance too, so the clean-up has to cope with a start-up
    // that stopped at any of these steps.
    app.ExitInstance();
  }
}

TEST_F(SellanAppStartup, PathGuardAcceptsTwoHundredTenCharacters) {
  for (const std::size_t length : {std::size_t(210), std::size_t(211)}) {
    SCOPED_TRACE(length);
    // A folder whose name pads the program path to the length.
    const std::wstring base = orvtest::W(m_dir) + L"/";
    // The base already ends in a slash. If it has 41 characters, the pad for 210 is 210 - 41 - 5 =
    // 164, and 41 + 164 + 5 gives 210 again. The subtraction is unsigned, so the temporary
    // folder's path must be shorter than the target.
    const std::size_t pad = length - base.size() - std::wstring(L"/Voxa").size();
    const fs::path program = m_dir / std::string(pad, 'p') / "Voxa";
    // Program and library exist for both lengths, so the length is the one thing that can make the
    // second start-up fail.
    apptest::Touch(program);
    apptest::Touch(program.parent_path() / "libRavoE.so");
    // Confirms the padding before the boundary is judged; a miscounted path would make the result
    // below meaningless.
    ASSERT_EQ(orvtest::W(program).size(), length);
    plat::ui::MessageBoxRecorder boxes;
    if (length == 211)
      boxes.Expect(L"Failed to open the Orvella because the file path is too long. Please move the folder and try again.",
                   MB_ICONERROR, MB_OK, IDOK);
    CHarnessApp app(orvtest::W(program), {});
    EXPECT_EQ(app.InitInstance(), length == 210 ? TRUE : FALSE);
    EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
    app.ExitInstance();
  }
}

TEST_F(SellanAppStartup, PageFileShortageAsksUntilThereIsEnoughOrTheUserCancels) {
  {
    CHarnessApp app(orvtest::W(m_program), {});
    // Exactly 30 MiB. Equality must pass, so the check has to treat just smaller values as a
    // shortage.
    app.m_pageFiles = {31457280};
    EXPECT_TRUE(app.InitInstance()) << "exactly the reserve passes";
    EXPECT_TRUE(m_boxes.Boxes().empty());
    app.ExitInstance();
  }
  const std::wstring text =
      L"There is not enough memory to perform this action. Please close other applications and try again.";
  {
    CHarnessApp app(orvtest::W(m_program), {});
    // One byte short, then far short, then exactly enough: two questions answered with Retry and
    // three measurements. It shows that the page file is measured again after each Retry.
    app.m_pageFiles = {31457279, 1000, 31457280};
    m_boxes.Expect(text, MB_ICONWARNING, MB_RETRYCANCEL, IDRETRY);
    m_boxes.Expect(text, MB_ICONWARNING, MB_RETRYCANCEL, IDRETRY);
    EXPECT_TRUE(app.InitInstance());
    EXPECT_EQ(app.m_iMeasurements, 3u);
    EXPECT_TRUE(HasLine(LogOf(app), "bWpF | ullAvailPageFile = 31457279"));
    app.ExitInstance();
  }
  {
    CHarnessApp app(orvtest::W(m_program), {});
    // The start-ups above already filled calls, so the record is cleared to make the empty check
    // below speak for this one alone.
    g_startup = StartupScript();
    // The single value repeats, so Cancel is the way out of the question.
    app.m_pageFiles = {0};
    m_boxes.Expect(text, MB_ICONWARNING, MB_RETRYCANCEL, IDCANCEL);
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(HasLine(LogOf(app), "WGiw | Cancel selected"));
    EXPECT_TRUE(g_startup.calls.empty()) << "no document was made";
    app.ExitInstance();
  }
}

TEST_F(SellanAppStartup, MemoryBlocksAreProbedUnlessTheCheckIsOff) {
  // Both applications log to the same file, so the first one's memory lines would otherwise be
  // found when the second is examined.
  std::size_t offset = 0;  // where the second start-up's lines begin
  {
    CHarnessApp app(orvtest::W(m_program), {});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.m_probe.m_iCalls, 3) << "two reserved blocks and the final figure";
    const std::string log = LogOf(app);
    // The two pvReservedBlock entries stop after the equals sign because the pointer differs from
    // run to run, while the sizes must show the probe's 4096.
    for (const char* line : {"kbh6 | ui64MemoryAvailable(maximum block size)        = 4096", "sMfd | pvReservedBlock1 = ",
                             "wyBm | ui64MemoryAvailable(second maximum block size) = 4096", "Fdrj | pvReservedBlock2 = ",
                             "6OHI | ui64MemoryAvailable = 4096"})
      EXPECT_TRUE(HasLine(log, line)) << line;
    app.ExitInstance();
    // Taken after ExitInstance, so the first application's closing lines also lie before the
    // offset.
    offset = LogOf(app).size();
  }
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug", L"bDisableMemorySizeChecking", 1);
  CHarnessApp app(orvtest::W(m_program), {});
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.m_probe.m_iCalls, 0);
  // Proves that the second start-up did write to the log beyond the offset; otherwise the missing
  // memory line below would prove nothing.
  EXPECT_TRUE(HasLine(LogOf(app), "2Ycu<| CSellanApp::InitInstance()", offset));
  EXPECT_FALSE(HasLine(LogOf(app), "6OHI | ui64MemoryAvailable", offset));
  app.ExitInstance();
}

TEST_F(SellanAppStartup, SuccessShowsTheMaximisedFrameAndStartsEngineHostAndLoad) {
  const fs::path data = m_dir / "data";
  fs::create_directories(data);
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\zrkd_v1.1\\General", L"strDataDirectory",
                             orvtest::W(data));
  CHarnessApp app(orvtest::W(m_program), {});
  ASSERT_TRUE(app.InitInstance());
  auto* pFrame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
  ASSERT_NE(pFrame, nullptr);
  ASSERT_NE(pFrame->GetWidget(), nullptr);
  EXPECT_TRUE(pFrame->GetWidget()->isVisible());
  EXPECT_TRUE(pFrame->GetWidget()->windowState() & Qt::WindowMaximized);
  // The order matters: the engine has to be running before the host link is opened, and loading
  // comes last.
  EXPECT_EQ(g_startup.calls, (std::vector<std::string>{"engine", "host", "load"}));
  EXPECT_EQ(g_startup.loadFolder, orvtest::W(data));
  EXPECT_EQ(app.m_pszAppName, L"Orvella");
  EXPECT_EQ(app.m_pszRegistryKey, L"Halvex\\Orvella");
  EXPECT_EQ(app.m_pszProfileName, L"CodeJock");
  // An unpackaged program shows the caution once, with an empty expected password.
  EXPECT_EQ(app.m_cautionPasswords, std::vector<std::wstring>{L""});
  EXPECT_NE(LogOf(app).find("2Ycu<| CSellanApp::InitInstance()"), std::string::npos);
  EXPECT_TRUE(HasLine(LogOf(app), "d2qK | Operating Mode: 1"));

  // Closing: the deferred-message queue, the language files and the filter library go.
  EXPECT_FALSE(CreateDeferredMessageQueue(5)) << "start-up made the queue";
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_TRUE(CreateDeferredMessageQueue(5)) << "the queue was destroyed";
  // The check above has just made a queue of its own. It is removed here because the queue belongs
  // to the process and would still exist when the next test starts.
  DestroyDeferredMessageQueue();
  EXPECT_EQ(GetCurrentLanguage(), 0);
  EXPECT_FALSE(IsFilterLibraryAvailable());
  // The log channel still leads to its file after ExitInstance, which lets the closing lines be
  // read back.
  EXPECT_NE(LogOf(app).find("FHlT<| CSellanApp::ExitInstance()"), std::string::npos);
}

// The setting is present but the folder is not. That must not count as a failure: engine and host
// start, and just the load is left out.
TEST_F(SellanAppStartup, AMissingDataFolderStartsWithoutLoading) {
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\zrkd_v1.1\\General", L"strDataDirectory",
                             orvtest::W(m_dir / "nowhere"));
  CHarnessApp app(orvtest::W(m_program), {});
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(g_startup.calls, (std::vector<std::string>{"engine", "host"}));
  app.ExitInstance();
}

TEST_F(SellanAppStartup, HistogramPaneStateAtStart) {
  struct HistogramCase {
    // Without a value the registry entry is left unwritten, which tests the default.
    std::optional<DWORD> stored;
    bool visible;
  };
  // The expected results follow the lowest bit: 2 (binary 10) hides the pane, while 3 (binary 11)
  // and 0x7FFFFFFF show it. A missing entry means visible.
  for (const HistogramCase& c : {HistogramCase{std::nullopt, true}, HistogramCase{0, false}, HistogramCase{2, false},
                                 HistogramCase{1, true}, HistogramCase{3, true}, HistogramCase{0x7FFFFFFF, true}}) {
    SCOPED_TRACE(c.stored ? static_cast<long>(*c.stored) : -1L);
    // Gives the case its own registry scope. SetUp comes after it so that the log and temporary
    // folder settings are written inside that scope.
    orvtest::ScopedRegistry registry;
    SetUp();
    if (c.stored) {
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\GUIState", L"iHistogramVisible",
                                *c.stored);
    }
    CHarnessApp app(orvtest::W(m_program), {});
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.m_bHistogramVisibleAtStart, c.visible);
    app.ExitInstance();
  }
}

// InitInstance is not run here, so the test creates and destroys the queue itself.
TEST_F(SellanAppStartup, IdlePostsTenDeferredMessagesPerCall) {
  CHarnessApp app(orvtest::W(m_program), {});
  ASSERT_TRUE(CreateDeferredMessageQueue(-1));
  // Twelve lies between one batch and two: the first idle call takes 10 and leaves 2, the second
  // takes the remaining 2.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(PostDeferredMessage(nullptr, WM_USER + i, 0, 0));
  app.OnIdle(0);
  EXPECT_EQ(GetDeferredMessageCount(), 2);
  app.OnIdle(0);
  EXPECT_EQ(GetDeferredMessageCount(), 0);
  DestroyDeferredMessageQueue();
}

// Packed copies of the program: the operating mode, the password handed to the caution dialog and
// the notice before or after it.
class SellanAppPackaged : public SellanAppStartup {
 protected:
  void SetUp() override {
    ORVTEST_REQUIRE_PYTHON("Cryptodome.Cipher");
    SellanAppStartup::SetUp();
  }
  // Builds an export folder with one volume. From CT_77/CT_77.vol start-up derives the load folder
  // export/CT_77 and the volume id 77. Without comment.bin, the mode zero test expects the folder
  // to be refused.
  fs::path ExportFolder(bool bComment) {
    const fs::path folder = m_dir / "export";
    apptest::Touch(folder / "ver_ctrl.dat");
    if (bComment) apptest::Touch(folder / "comment.bin");
    apptest::Touch(folder / "CT_77" / "CT_77.vol");
    return folder;
  }
};

TEST_F(SellanAppPackaged, ModeZeroStopsWithThePlainMessage) {
  const fs::path program = apptest::PackedProgram(m_dir / "bin", "--before package-id");
  const fs::path folder = ExportFolder(false);
  // The expected icon is 0: this message is plain, unlike the error boxes of the other fatal
  // steps.
  m_boxes.Expect(L"Could not find necessary files in the specified folder.\n\nProgram will terminate.", 0, MB_OK, IDOK);
  CHarnessApp app(orvtest::W(program), {orvtest::W(folder)});
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.m_iOpMode, CSellanApp::E_INVALID);
  // The mode is settled before the caution, so the user is not asked to accept anything for a
  // folder that cannot be opened.
  EXPECT_TRUE(app.m_cautionPasswords.empty());
  app.ExitInstance();
}

TEST_F(SellanAppPackaged, NoticeComesBeforeTheCautionWithoutPasswordAndAfterItWithOne) {
  // The space after \xd3 is needed: a hex escape takes in all hex digits that follow, so the D and
  // e of Demo would otherwise become part of it.
  const std::string sjis = "\x92\x8d\x88\xd3 Demo";  // "注意 Demo" in Shift_JIS
  apptest::WriteNotice(m_dir / "bin" / "Message.dat", app::GetNoticePassPhrase(), sjis);
  const fs::path folder = ExportFolder(true);
  struct NoticeCase {
    // Options for the packer. The single quotes keep the password together as one argument
    // although it contains a space.
    const char* options;
    std::wstring password;
    std::vector<std::wstring> order;
  };
  for (const NoticeCase& c : {NoticeCase{"--before package-id", L"", {L"notice", L"caution"}},
                              NoticeCase{"--before package-id --last 'Pa55 w0rd!'", L"Pa55 w0rd!",
                                         {L"caution", L"notice"}}}) {
    SCOPED_TRACE(c.options);
    // The loop runs within one fixture, so the record of the first start-up has to be cleared by
    // hand.
    g_startup = StartupScript();
    const fs::path program = apptest::PackedProgram(m_dir / "bin", c.options);
    plat::ui::MessageBoxRecorder boxes;
    // The Shift_JIS bytes written to the notice file must reach the box as Unicode text.
    boxes.Expect(L"\u6ce8\u610f Demo", 0, MB_OK, IDOK);
    std::vector<std::wstring> events;
    CHarnessApp app(orvtest::W(program), {orvtest::W(folder)});
    app.m_pEvents = &events;
    // The recorder notes the notice box; the harness notes the caution dialog.
    struct NoteBoxes : plat::ui::IMessageBoxService {
      // Not owned. The wrapper notes the event and passes the request on, so the recorder still
      // checks the text and supplies the answer.
      plat::ui::IMessageBoxService* next;
      std::vector<std::wstring>* events;
      int Show(const plat::ui::MessageBoxRequest& request) override {
        events->push_back(L"notice");
        return next->Show(request);
      }
    } note;
    note.next = &boxes, note.events = &events;
    // Has to come after the recorder is constructed and the wrapper's pointers are set, because
    // from here on boxes arrive at the wrapper first.
    plat::ui::SetMessageBoxService(&note);
    ASSERT_TRUE(app.InitInstance());
    // Puts the recorder back before the wrapper goes out of scope, so the service does not keep a
    // pointer to a destroyed object while ExitInstance runs.
    plat::ui::SetMessageBoxService(&boxes);
    EXPECT_EQ(app.m_iOpMode, CSellanApp::E_PACKAGED);
    EXPECT_EQ(app.m_cautionPasswords, std::vector<std::wstring>{c.password});
    // Both sources append to the same list, so it shows their relative order: with a password the
    // notice waits until the caution has been accepted.
    EXPECT_EQ(events, c.order);
    EXPECT_EQ(g_startup.loadFolder, orvtest::W(folder / "CT_77"));
    EXPECT_EQ(g_startup.loadVolumeId, L"77");
    EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
    app.ExitInstance();
  }
}

// The real program's folder with the real rendering library and the document of the template.
TEST(SellanAppRealLibrary, StartsTheEngineBesideTheProgram) {
  // This test stands outside the fixture, so it has to prepare Qt, the registry scope and the
  // folder itself.
  orvtest::QtApp();
  orvtest::ScopedRegistry registry;
  const fs::path dir = orvtest::MakeTempDir("sellanreal");
  apptest::UseProgramFolder(dir);
  plat::ui::MessageBoxRecorder boxes;
  // Called before InitInstance because the real caution dialog opens inside that call, and no
  // statement of the test can run until the dialog is closed.
  apptest::AcceptCautionDialog();  // the caution
  // CSellanApp itself rather than the harness, so the processor, page file and memory checks see
  // the real machine and the template creates the real document.
  CSellanApp app(orvtest::W(fs::path(ORVELLA_BIN_DIR) / "Voxa"), {});
  ASSERT_TRUE(app.InitInstance()) << ::testing::PrintToString(boxes.Boxes().size());
  EXPECT_TRUE(boxes.Boxes().empty());  // the caution is a dialog of its own
  auto* pFrame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
  ASSERT_NE(pFrame, nullptr);
  auto* pDoc = dynamic_cast<CSellanDoc*>(pFrame->GetActiveDocument());
  ASSERT_NE(pDoc, nullptr);
  ASSERT_NE(pDoc->GetDocumentEngine(), nullptr);
  // A non-null engine object shows that the library beside the program was really loaded, which
  // the empty file in the other tests cannot show.
  EXPECT_NE(pDoc->GetDocumentEngine()->GetRenderingEngine(), nullptr);
  EXPECT_FALSE(pDoc->m_bVolumeLoaded);  // no data folder set
  app.ExitInstance();
}

}  // namespace
