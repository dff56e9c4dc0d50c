// Start-up of the exported-data viewer: language, password, data folder, single instance, document.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <string>
#include <vector>

#include "ExportFixture.h"
#include "foundation/ui/LanguageResources.h"
#include "packageviewer/windows/PellarApp.h"
#include "packageviewer/windows/PellarDoc.h"
#include "packageviewer/windows/PellarResources.h"
#include "platform/fs/FileSystem.h"
#include "platform/sync/NamedMutex.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/widgets/FileDialog.h"
#include "platform/version/VersionRecord.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/core/DeferredMessageQueue.h"

namespace fs = std::filesystem;
using pellar::CPellarApp;

namespace {

// Each of the three slice prefixes has one picture. With L 128 and U 127 the display pivot is
// (128, 255 - 127 = 128).
constexpr const char* kSmallExport = R"({
  "ver_ctrl": {"lines": ["Ver=1.2'V"]}, "comment": {"interval": "500"},
  "pak": {"entries": [{"name": "SLZ+000.BMP", "image": {"mode": "L", "w": 4, "h": 4}},
                      {"name": "SLY+000.BMP", "image": {"mode": "L", "w": 4, "h": 3}},
                      {"name": "SLX+000.BMP", "image": {"mode": "L", "w": 4, "h": 3}}]},
  "series": {"format": 1, "slope": 1, "L": 128, "U": 127}})";

// Given to the recorder as the expected text of a box, so the line breaks here are part of what is
// checked.
const std::wstring kMissingFiles =
    L"Cannot find ver_ctrl.txt(ver_ctrl.dat) and comment.dat(comment.bin)\nin the current folder.\n\nChoose a "
    L"different folder?";
const std::wstring kTerminate = L"Could not find necessary files in the specified folder.\n\nProgram will terminate.";

// The application with the password dialog's answer scripted and its requests kept.
class CHarnessApp : public CPellarApp {
 public:
  using CPellarApp::CPellarApp;
  // Replaces the real dialog: InitInstance reaches this override, which notes the password it was
  // given and returns the scripted answer without waiting for a user.
  INT_PTR AskPassword(const std::wstring& strPassword) override {
    m_passwords.push_back(strPassword);
    return m_nPasswordAnswer;
  }
  // Stays empty when start-up found no password to ask for, which is how tests tell "not asked"
  // from "asked and accepted".
  std::vector<std::wstring> m_passwords;
  // IDOK by default, so tests that are not about passwords get past the question. Set it before
  // InitInstance.
  INT_PTR m_nPasswordAnswer = IDOK;
};

// Writes two digits per byte, the high half first, so byte 0x3C gives "3C". The loop variable is
// unsigned because a negative char, shifted right, would index before the start of the digits.
std::string HexOf(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) hex += std::string{digits[c >> 4], digits[c & 15]};
  return hex;
}

class PellarStartup : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApp();
    m_dir = orvtest::MakeTempDir("pellar");
  }
  // Loaded language libraries outlive the application object, so they are freed here and not
  // carried into the next test.
  void TearDown() override { FreeLanguageLibraries(); }
  // The folder's name matters to the title test, which expects the default "export" after "Pellar
  // - ".
  fs::path MakeExportFolder(const std::string& name = "export") {
    const fs::path folder = m_dir / name;
    pvtest::MakeExport(folder, kSmallExport);
    return folder;
  }
  // A copy of the Pellar program packed by the export packager's script.
  fs::path PackedProgram(const std::string& options) {
    // The program gets a folder of its own, apart from the export, so a test has to name the
    // export as an argument.
    const fs::path program = m_dir / "bin" / "Pellar";
    fs::create_directories(program.parent_path());
    // The options are appended without quoting, so a value with blanks must bring its own shell
    // quotes, as 'Pa55 w0rd!' does. The record key travels as hex because its bytes may not be
    // printable.
    const std::string command = std::string(orvtest::kPython) + " " + orvtest::Quote(PACKER_SCRIPT) + " pack " +
                                orvtest::Quote(fs::path(ORVELLA_BIN_DIR) / "Pellar") + " " + orvtest::Quote(program) +
                                " " + HexOf(app::GetRecordKeyBytes()) + " " + options;
    // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot be used in a
    // function that returns a path.
    EXPECT_EQ(orvtest::RunCommand(command), 0) << command;
    return program;
  }
  // As a member it exists from before SetUp until after TearDown, so the registry value written by
  // the language test falls within its scope.
  orvtest::ScopedRegistry m_registry;
  // Catches boxes for the whole test. Tests that script answers create another recorder in a
  // narrower scope.
  plat::ui::MessageBoxRecorder m_boxes;
  fs::path m_dir;
};

}  // namespace

TEST(PellarApp, RecognisesAnExportFolderAndNamesItsMutex) {
  const fs::path dir = orvtest::MakeTempDir("holds");
  struct Case {
    std::vector<const char*> files;
    // One file of each kind is needed: a version-control file and a comment file. Either one alone
    // does not make an export.
    bool bHolds;
  } cases[] = {{{"ver_ctrl.txt", "comment.dat"}, true},
               {{"ver_ctrl.dat", "comment.bin"}, true},
               {{"comment.dat"}, false},
               {{"ver_ctrl.txt"}, false},
               {{}, false}};
  int n = 0;
  for (const Case& c : cases) {
    const fs::path folder = dir / std::to_string(n++);
    fs::create_directories(folder);
    // The files are empty, so the answer rests on which names are present and not on what the
    // files contain.
    for (const char* file : c.files) orvtest::RunCommand("touch " + orvtest::Quote(folder / file));
    // The counter has already moved on, so a failure in the first case prints 1 and not 0.
    EXPECT_EQ(CPellarApp::HoldsExport(orvtest::W(folder)), c.bHolds) << n;
  }
  EXPECT_FALSE(CPellarApp::HoldsExport(L""));

  const std::wstring prefix = L"Pelv_F11EB8D7_3067_4df9_B097_B863A8AE7255_";
  // Both kinds of slash and the blank become underscores, while the colon and the letters stay as
  // they are.
  EXPECT_EQ(CPellarApp::InstanceMutexName(L"C:\\Export Data/one"), prefix + L"C:_Export_Data_one");
  // Because separators and blanks map to the same character, "Export Data/one" and "Export\Data
  // one" end up with one name.
  EXPECT_EQ(CPellarApp::InstanceMutexName(L"C:/Export\\Data one"), CPellarApp::InstanceMutexName(L"C:\\Export Data/one"));
  // A trailing separator turns into one more underscore, and the case of letters is kept. The same
  // folder spelled differently therefore gets a different mutex.
  EXPECT_NE(CPellarApp::InstanceMutexName(L"C:\\Export\\"), CPellarApp::InstanceMutexName(L"C:\\Export"));
  EXPECT_NE(CPellarApp::InstanceMutexName(L"C:\\export"), CPellarApp::InstanceMutexName(L"C:\\Export"));
}

TEST_F(PellarStartup, OpensTheExportOfTheArgumentWithTheFolderInTheTitle) {
  PVTEST_REQUIRE_PIL();
  const fs::path folder = MakeExportFolder();
  // The first argument is the program's own path and the list holds the command-line arguments. No
  // file exists at that path here; even its bin folder is created only further down.
  CHarnessApp app(orvtest::W(m_dir / "bin" / "Pellar"), {orvtest::W(folder)});
  ASSERT_TRUE(app.InitInstance());
  EXPECT_TRUE(m_boxes.Boxes().empty());
  EXPECT_TRUE(app.m_passwords.empty());  // the program file carries no password
  EXPECT_EQ(app.m_strDataFolder, orvtest::W(folder));
  ASSERT_NE(app.m_pMainWnd, nullptr);
  // Only the last part of the data folder's path goes into the title.
  EXPECT_EQ(app.m_pMainWnd->GetWindowText(), L"Pellar - export");
  EXPECT_FALSE(app.m_pMainWnd->IsWindowVisible());  // hidden until the view fits it
  auto* pDoc = dynamic_cast<pellar::CPellarDoc*>(app.GetDocTemplate()->GetDocument());
  ASSERT_NE(pDoc, nullptr);
  EXPECT_TRUE(pDoc->m_bDataSetLoaded);
  EXPECT_EQ(pDoc->GetSplashScreen(), nullptr);  // the view closed it
  QApplication::processEvents();  // the posted fit shows the window
  EXPECT_TRUE(app.m_pMainWnd->IsWindowVisible());
  EXPECT_EQ(app.m_pMainWnd->GetWidget()->minimumSize(), QSize(800, 500));

  // The help item through the frame's routing: enabled only with a help document beside the program.
  auto* pFrame = dynamic_cast<CFrameWnd*>(app.m_pMainWnd);
  ASSERT_NE(pFrame, nullptr);
  QAction* pHelp = pFrame->FindCommand(pellar::ID_HELP_CONTENTS);
  ASSERT_NE(pHelp, nullptr);
  EXPECT_EQ(pHelp->shortcut(), QKeySequence(Qt::Key_F1));
  pFrame->UpdateCommandUI();
  EXPECT_FALSE(pHelp->isEnabled());
  fs::create_directories(m_dir / "bin");
  // The help document is found by the program's name with the extension pdf. An empty file is
  // enough to enable the item.
  orvtest::RunCommand("touch " + orvtest::Quote(m_dir / "bin" / "Pellar.pdf"));
  // The item does not watch the disk: its state changes only when the commands are updated, so the
  // update has to follow the creation of the file.
  pFrame->UpdateCommandUI();
  EXPECT_TRUE(pHelp->isEnabled());
  // The filter commands reach the document and show their check marks.
  QAction* pEmboss = pFrame->FindCommand(pellar::CPellarDoc::ID_IMAGE_EMBOSS);
  ASSERT_NE(pEmboss, nullptr);
  pEmboss->trigger();
  // Triggering sets the document's filter, but the check mark is drawn from it only on the next
  // update.
  pFrame->UpdateCommandUI();
  EXPECT_TRUE(pEmboss->isChecked());
  EXPECT_EQ(pDoc->m_nFilter, pellar::CPellarDoc::kFilterEmboss);
  app.ExitInstance();
  // The frame and the document are closed while the application object still exists, since it is a
  // local of this test.
  app.GetDocTemplate()->CloseAllDocuments();
}

TEST_F(PellarStartup, WithoutArgumentsTheProgramsFolderIsTheExport) {
  PVTEST_REQUIRE_PIL();
  const fs::path folder = MakeExportFolder("carried");
  // The program path lies inside the export folder and the argument list is empty, so the
  // program's own folder is the one left to use.
  CHarnessApp app(orvtest::W(folder / "Pellar"), {});
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(app.m_strDataFolder, orvtest::W(folder));
  app.ExitInstance();
  app.GetDocTemplate()->CloseAllDocuments();
}

TEST_F(PellarStartup, ANonFolderArgumentAsksForAnotherFolder) {
  PVTEST_REQUIRE_PIL();
  const fs::path folder = MakeExportFolder();
  struct Case {
    const char* what;
    // Each answer stands for one showing of the question. In the last case the first Yes leads to
    // m_dir, which holds the export only in a subfolder, so the question returns and the second
    // Yes leads to the export itself.
    std::vector<int> answers;  // to message 61228, in turn
    std::vector<std::optional<fs::path>> browsed;
    bool bStarts;
  } cases[] = {
      {"No ends it", {IDNO}, {}, false},
      {"a cancelled browser ends it", {IDYES}, {std::nullopt}, false},
      {"a folder without an export asks again", {IDYES, IDYES}, {m_dir, folder}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::ui::MessageBoxRecorder boxes;
    plat::ui::FileDialogRecorder dialogs;
    for (int answer : c.answers) boxes.Expect(kMissingFiles, 0, MB_YESNO, answer);
    // Giving up, by No or by cancelling the browser, is followed by one closing message before the
    // start fails.
    if (!c.bStarts) boxes.Expect(kTerminate, 0, MB_OK, IDOK);
    for (const auto& path : c.browsed) {
      if (path)
        dialogs.Answer(orvtest::W(*path));
      else
        dialogs.AnswerCancel();
    }
    // The argument is a file inside a valid export. It is not replaced by the folder it lies in,
    // so the question appears although the export is right beside it.
    CHarnessApp app(orvtest::W(m_dir / "bin" / "Pellar"), {orvtest::W(folder / "ver_ctrl.txt")});
    EXPECT_EQ(app.InitInstance() != FALSE, c.bStarts);
    EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
    // ASSERT guards the indexing below, and an exact count also catches a browser opened once too
    // often.
    ASSERT_EQ(dialogs.Requests().size(), c.browsed.size());
    if (!dialogs.Requests().empty()) {
      EXPECT_TRUE(dialogs.Requests()[0].bFolder);
      EXPECT_EQ(dialogs.Requests()[0].title, L"Select export data folder");
      EXPECT_EQ(dialogs.Requests()[0].initialFolder, L"");  // the data folder was empty
    }
    if (dialogs.Requests().size() > 1) {
      // The second browser starts in the folder chosen in the first, even though that folder was
      // refused.
      EXPECT_EQ(dialogs.Requests()[1].initialFolder, orvtest::W(m_dir));
    }
    EXPECT_EQ(app.m_pMainWnd != nullptr, c.bStarts);
    app.ExitInstance();
    // A start that ends early may not have created the template yet, hence the test for null.
    if (app.GetDocTemplate()) app.GetDocTemplate()->CloseAllDocuments();
  }
}

TEST_F(PellarStartup, AsksForThePasswordOfThePackedProgram) {
  PVTEST_REQUIRE_PIL();
  ORVTEST_REQUIRE_PYTHON("Cryptodome");
  const fs::path folder = MakeExportFolder();
  struct Case {
    const char* options;
    INT_PTR answer;
    // The passwords AskPassword must receive. An empty list means that start-up goes on without
    // asking at all, as in the last two cases.
    std::vector<std::wstring> asked;
    bool bStarts;
  } cases[] = {
      {"--last 'Pa55 w0rd!'", IDCANCEL, {L"Pa55 w0rd!"}, false},
      {"--last 'Pa55 w0rd!'", IDOK, {L"Pa55 w0rd!"}, true},
      {"--last-raw 3030", IDOK, {}, true},  // a record that deciphers to nothing
      {"--zeros 8", IDOK, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // Each round packs the program anew onto the same path, so the record of the round before is
    // overwritten.
    CHarnessApp app(orvtest::W(PackedProgram(c.options)), {orvtest::W(folder)});
    app.m_nPasswordAnswer = c.answer;
    EXPECT_EQ(app.InitInstance() != FALSE, c.bStarts);
    EXPECT_EQ(app.m_passwords, c.asked);
    app.ExitInstance();
    if (app.GetDocTemplate()) app.GetDocTemplate()->CloseAllDocuments();
  }
}

TEST_F(PellarStartup, AFailedLoadEndsWithMessage137AndNoWindow) {
  PVTEST_REQUIRE_PIL();
  const fs::path folder = m_dir / "broken";
  // Both files that mark an export are there, so the folder is accepted. The one-byte entry is no
  // bitmap, so the fault comes later, when the document loads.
  pvtest::MakeExport(folder, R"({"ver_ctrl": {"lines": ["Ver=1.2'V"]}, "comment": {"interval": "500"},
                                 "pak": {"entries": [{"name": "SLZ+000.BMP", "hex": "00"}]}})");
  plat::ui::MessageBoxRecorder boxes;
  // Order matters: the first box comes from the document and names the archive's fault, the second
  // from the application as it gives up.
  boxes.Answer(IDOK);  // the archive's fault
  boxes.Expect(L"Failed to load the data set.\nProgram will terminate.", MB_ICONERROR, MB_OK, IDOK);
  CHarnessApp app(orvtest::W(m_dir / "bin" / "Pellar"), {orvtest::W(folder)});
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(boxes.Failures().empty()) << ::testing::PrintToString(boxes.Failures());
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // The template was created before the load failed, so it may be used here, but it keeps no
  // frame.
  EXPECT_EQ(app.GetDocTemplate()->GetFrame(), nullptr);
  app.ExitInstance();
}

TEST_F(PellarStartup, ASecondProcessOnTheSameFolderEndsSilently) {
  PVTEST_REQUIRE_PIL();
  const fs::path folder = MakeExportFolder();
  // This process holds the folder's instance mutex, as a first viewer would.
  plat::NamedMutex first(CPellarApp::InstanceMutexName(orvtest::W(folder)));
  // A wait of 0 fails at once if the mutex is already held, so the test cannot hang here.
  ASSERT_EQ(first.Lock(0), plat::WaitResult::Acquired);
  std::string output;
  // Runs the real program in a process of its own. If it missed the mutex it would stay open until
  // timeout stops it after 60 seconds, and timeout then returns 124 instead of 0.
  const std::string command = "QT_QPA_PLATFORM=offscreen timeout 60 " +
                              orvtest::Quote(fs::path(ORVELLA_BIN_DIR) / "Pellar") + " " + orvtest::Quote(folder) +
                              " 2>&1";
  EXPECT_EQ(orvtest::RunCommand(command, &output), 0);  // ended at once, not by the time-out
  // "Cannot" starts the message about missing files. Finding it would mean that the program ended
  // for another reason than the mutex.
  EXPECT_EQ(output.find("Cannot"), std::string::npos) << output;
  first.Unlock();
}

TEST_F(PellarStartup, ASatelliteBeatsTheRegistryLanguage) {
  const fs::path program = m_dir / "Pellar";
  // Makes a stand-alone file of one byte and attaches a version record to it. The language in that
  // record is the part ChooseLanguage looks at.
  const auto versioned = [](const fs::path& path, LANGID language) {
    orvtest::RunCommand("printf 'x' > " + orvtest::Quote(path));
    const DWORD translations[] = {plat::MakeTranslation(language, 0x04B0)};
    ASSERT_TRUE(plat::WriteVersionRecord(path.wstring(),
                                         {plat::MakeFixedFileInfo(1, 0, 0, 0, 1, 0, 0, 0), translations, {}}));
  };
  versioned(program, 0x0409);
  CHarnessApp app(orvtest::W(program), {});
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Pellar\\Debug", L"dwLocale", 0x00070407);
  // 0x00070407 loses its upper half and leaves 0x0407, which also wins over the program's own
  // 0x0409.
  EXPECT_EQ(app.ChooseLanguage(), 0x0407);  // the low 16 bits
  versioned(m_dir / "PellarJPN.res", 0x0411);
  // The same application object now answers differently, so the choice is worked out on each call
  // and not remembered.
  EXPECT_EQ(app.ChooseLanguage(), 0x0411);
}

TEST(PellarAppIdle, DeliversTheDeferredMessagesOfOneIdlePass) {
  orvtest::QtApp();
  CHarnessApp app(L"/nonexistent/Pellar", {});
  // A queue created with size 5 holds 4 messages. Of the seven posted, numbered 0 to 6, those
  // numbered 3 to 6 remain.
  ASSERT_TRUE(CreateDeferredMessageQueue(5));
  for (int i = 0; i < 7; ++i) PostDeferredMessage(nullptr, 0x8000, i, 0);
  EXPECT_EQ(GetDeferredMessageCount(), 4);  // the queue keeps the latest
  // One call empties the queue, however many messages wait, and it works without InitInstance
  // having run.
  app.OnIdle(0);
  EXPECT_EQ(GetDeferredMessageCount(), 0);
  app.ExitInstance();
  EXPECT_FALSE(PostDeferredMessage(nullptr, 0x8000, 0, 0));  // the queue is gone
}
