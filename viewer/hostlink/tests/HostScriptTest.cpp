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
#include <regex>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "viewer/hostlink/tests/HostScriptChild.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/RegisteredMessages.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "nodetree/TripleData.h"
#include "platform/text/Text.h"
#include "viewer/hostlink/NexaInterface.h"

namespace {

namespace fs = std::filesystem;

// Plays the host's side with a Python child and judges the link by the child's output lines, its
// exit status and what recording windows and documents have noted. The in-process tests prepare
// registry, windows and document first, then start the script, open the link to the ports it
// prints and let its calls arrive while NextLine and Wait run the Qt event loop. Wait comes after
// the last event or request, as it returns only when the script has ended. The VoxaOnDisplay tests
// leave starting the program to the script and see just its exit status and output.
const std::string kScript = (fs::path(ORVELLA_TEST_DATA).parent_path() / "host" / "kwel_host.py").string();

// The host script, its lines waited for up to 60 s.
class CScriptChild : public orvtest::CHostScriptChild {
 public:
  // The limit holds for each call of NextLine, which starts its timer anew. A silent script gives
  // an empty line and so a failed comparison, not a hang.
  explicit CScriptChild(const std::vector<std::string>& arguments) : CHostScriptChild(kScript, arguments, 60000) {}
};

// The link of the document opened to the script's ports ("PORTS <event> <object>"); null when the
// script named none or the link did not open on them.
std::unique_ptr<CNexaInterface> OpenLinkTo(CScriptChild& host, CSellanDoc& doc) {
  // The ports have to be the script's first line. After a time-out the line is empty and fails the
  // prefix check below.
  const std::string ports = host.NextLine();
  int iEventPort = 0, iObjectPort = 0;
  const char* pEnd = ports.data() + ports.size();
  // Skips the six characters of "PORTS "; the minimum keeps the start inside a shorter line.
  const auto first = std::from_chars(ports.data() + std::min<std::size_t>(6, ports.size()), pEnd, iEventPort);
  // first.ptr stands on the blank after the first number, so parsing goes on one character later.
  // For "PORTS 5001 5002" this gives 5001 and 5002. If the line ends after 5001, the range is
  // empty and second reports an error.
  const auto second = std::from_chars(std::min(first.ptr + 1, pEnd), pEnd, iObjectPort);
  if (ports.rfind("PORTS ", 0) != 0 || first.ec != std::errc() || second.ec != std::errc()) {
    ADD_FAILURE() << ports;
    return nullptr;
  }
  // The script names the event port first, and that one becomes -UserPort; the second becomes
  // -ObjectPort. Swapping them would connect each side to the wrong port.
  auto pLink = std::make_unique<CNexaInterface>(
      &doc, std::vector<std::wstring>{L"Voxa", L"-ObjectPort:" + std::to_wstring(iObjectPort),
                                      L"-UserPort:" + std::to_wstring(iEventPort)});
  // The script knows only the port it printed, so a link that serves on another one counts as not
  // opened.
  if (!pLink->InitializeKwelInterface(&doc) || pLink->GetServerPort() != iObjectPort) return nullptr;
  return pLink;
}

class CClosingWindow : public CWnd {
 public:
  CClosingWindow() { Create(nullptr, CRect(0, 0, 100, 100), 0, false); }
  // The base is not called: the request is only counted, and the test can go on using the window.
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
  // The names stand in the order of the Fire calls below and reach the script as one
  // comma-separated argument. An event added in one place belongs in the other as well.
  const std::vector<std::string> events = {
      "OnLoadVolumeFinished", "SetWindowTitle",  "OnImagesSaved",   "OnImagesSavedForPrint",
      "OnImagesSavedForDICOM", "OnMovieSaved",   "OnShowScoutImage", "OnStatusSaved",
      "OnExportCTDataRequest"};
  std::string names;
  for (const std::string& e : events) names += (names.empty() ? "" : ",") + e;
  CScriptChild host({"serve", names});
  std::unique_ptr<CNexaInterface> pLink = OpenLinkTo(host, doc);
  ASSERT_TRUE(pLink);
  CNexaInterface& link = *pLink;
  // While this waits for the line, it runs the event loop, in which the link can answer the
  // script's calls. Blocking here without the loop would leave both sides waiting.
  ASSERT_EQ(host.NextLine(), "METHODS DONE") << host.Output();
  // The close request may still be on its way when the script's line is read, so the loop gives it
  // up to 5 s and stops as soon as it is counted.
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
  // Wait reads the remaining output before it collects the child. A status of 127 would mean that
  // Python could not be started, -1 that the child did not exit normally.
  EXPECT_EQ(host.Wait(), 0) << host.Output();
  // The host has gone: the link ends with status 1.
  timer.restart();
  while (link.m_bShutdown == 0 && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(link.m_bShutdown, 1);
  EXPECT_TRUE(link.IsStandAlone());
}

// The host answers the first event later than the viewer waits (the setting short here): the
// event is lost, which the viewer shows, and the next event goes on a new connection that the host
// answers at once.
TEST(PythonHost, AnEventAnsweredTooLateIsReportedAndTheNextOneGoesThrough) {
  ORVTEST_REQUIRE_PYTHON("struct, socket");
  orvtest::QtApp();
  ResetViewerGlobals();
  orvtest::ScopedRegistry registry;
  // Set before the link is made, so that the short limit is in place whenever the link reads it.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug", L"dwHostReplyTimeoutMs", 300);
  // Has to exist before the first event is fired, as the loss is reported through a message box.
  plat::ui::MessageBoxRecorder boxes;
  CClosingWindow main;
  CSellanDoc doc;
  doc.SetMainWindow(&main);
  CScriptChild host({"late", "5"});
  std::unique_ptr<CNexaInterface> pLink = OpenLinkTo(host, doc);
  ASSERT_TRUE(pLink);
  QElapsedTimer timer;
  timer.start();
  pLink->FireShowScoutImage(L"T1");
  // The bound lies between the 300 ms limit and the script's delay (its argument 5), so it tells
  // giving up from waiting and still leaves room for a slow machine.
  EXPECT_LT(timer.elapsed(), 4000) << "the viewer waited for the late answer";
  // The event itself does reach the script; only its answer comes too late.
  EXPECT_EQ(host.NextLine(), "EVENT OnShowScoutImage 1") << host.Output();
  const std::vector<plat::ui::MessageBoxRequest> shown = boxes.Boxes();
  // Fatal on purpose, since shown[0] is read next.
  ASSERT_EQ(shown.size(), 1u) << "the loss is shown";
  EXPECT_NE(shown[0].text.find(L"Timed out"), std::wstring::npos) << plat::ToUtf8(shown[0].text);
  // 0xF0 keeps the icon bits of the box type and drops the button bits, so the check does not
  // depend on which buttons are shown.
  EXPECT_EQ(shown[0].type & 0xF0, static_cast<UINT>(MB_ICONWARNING));

  pLink->FireStatusSaved(L"/st/t.bmp", L"S1", L"P1", L"0", L"T1");
  EXPECT_EQ(host.NextLine(), "EVENT OnStatusSaved 2") << host.Output();
  // The recorder counts from the start of the test: still one box means that the second event
  // added none.
  EXPECT_EQ(boxes.Boxes().size(), 1u) << "the next event was answered";
  EXPECT_EQ(host.Wait(), 0) << host.Output();
}

// A document that records what the host's actions ask of it.
class CRecordingDoc : public CSellanDoc {
 public:
  // One call of LoadData: its arguments, together with the document's own state at that moment.
  struct CLoad {
    std::wstring strFolder, strVolumeID, strStatusID, strTaskID;
    C3DVectorD v3dY, v3dZ;
    double dWidth, dCenter, dXyzThickness;
    bool bZFlipped, bXFlipped;
    BOOL bHasScout;
    CPatientData patient;
  };
  BOOL LoadData(const std::wstring& strFolder, const std::wstring& strVolumeID, const std::wstring& strStatusID,
                const std::wstring& strTaskID, BOOL, const C3DVectorD& v3dY, const C3DVectorD& v3dZ, double dWidth,
                double dCenter, const std::wstring&) override {
    // Thickness, flips, scout flag and patient are not arguments but members of the document. They
    // are copied now because a later load may change them, and the copy shows what had been set
    // before this call.
    loads.push_back({strFolder, strVolumeID, strStatusID, strTaskID, v3dY, v3dZ, dWidth, dCenter,
                     m_xyzImageData.GetThickness(), GetAttitude(1).bZFlipped, GetAttitude(1).bXFlipped,
                     m_bHasScoutImage, m_patientInformation});
    // Leaves the document with the identity of the volume just loaded, so a later request can be
    // compared with what is open. SaveState also builds its image path from this folder.
    m_szVolumeFolder = strFolder, m_szVolumeID = strVolumeID, m_szCTTaskID = strTaskID;
    return TRUE;
  }
  // The order is centre, then width, the reverse of LoadData.
  void SetWindowRange(double dCenter, double dWidth, BOOL) override { ranges.emplace_back(dCenter, dWidth); }
  // With two loads recorded this stores 2, so the rebuild came after loads[1] and before loads[2].
  void MakeAirwayMarkingByState() override { rebuilds.push_back(loads.size()); }
  BOOL SaveState(const std::wstring& strPath, const std::wstring& strHeader, std::wstring& strImagePath) override {
    // Recorded before the outcome is decided, so refused saves are in the list too.
    saves.emplace_back(strPath, strHeader);
    // A prefix test: a header that begins with "Fail" makes the save fail, and the image path and
    // the status XML stay as they were.
    if (strHeader.rfind(L"Fail", 0) == 0) return FALSE;
    strImagePath = m_szVolumeFolder + L"/thumb.bmp";
    m_strCurrentStatusXML = L"<STATUS><DV_STATUS uid=\"U-Scan\" name=\"" + strHeader + L"\"/></STATUS>";
    return TRUE;
  }
  std::unique_ptr<IDataClient> MakeDataClient(const std::wstring& strUri) override {
    uris.push_back(strUri);
    return nullptr;  // the service is down
  }
  // The user's template choices in turn: OK with the path, or Cancel.
  BOOL SelectPrintTemplate(std::wstring& strTemplate) override {
    // Once the list is used up, each further request counts as Cancel.
    if (choices.empty()) return FALSE;
    const auto [bOK, strPath] = choices.front();
    choices.erase(choices.begin());
    // Cancel leaves the caller's string untouched, while OK may hand over an empty path.
    if (bOK) strTemplate = strPath;
    return bOK ? TRUE : FALSE;
  }
  void OnVarnel(HWND hWnd) override { printed.push_back(hWnd); }

  std::vector<CLoad> loads;
  std::vector<std::pair<double, double>> ranges;
  std::vector<std::size_t> rebuilds;  // the number of loads before each airway rebuild
  std::vector<std::pair<std::wstring, std::wstring>> saves;
  std::vector<std::wstring> uris;
  std::vector<std::pair<bool, std::wstring>> choices;
  std::vector<HWND> printed;
};

// The main window: the messages the link posts to it.
class CRecordingMain : public CWnd {
 public:
  CRecordingMain() { Create(nullptr, CRect(0, 0, 100, 100), 0, false); }
  // Notes two messages and passes every message on to the base, so the window otherwise behaves as
  // usual. The features travel in lParam, the parent window in wParam, where null is recorded as
  // well.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_ENABLE_FEATURES) features.push_back(static_cast<DWORD>(lParam));
    if (message == WMU_SHOW_WINDOW_EX) parents.push_back(reinterpret_cast<HWND>(wParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<DWORD> features;
  std::vector<HWND> parents;
};

// The handle as a decimal number, the form used both for the script's argument and for the value
// in the request.
std::string Decimal(HWND hWnd) { return std::to_string(reinterpret_cast<std::uintptr_t>(hWnd)); }

TEST(PythonHost, ActionsTakeEffectOnTheUserInterfaceThread) {
  ORVTEST_REQUIRE_PYTHON("struct, socket");
  orvtest::QtApp();
  ResetViewerGlobals();
  orvtest::ScopedRegistry registry;
  const fs::path folder = orvtest::MakeTempDir("hostactions");
  // The content does not matter, as CRecordingDoc::LoadData opens no file.
  for (const char* name : {"CT_7.vol", "CT_8.vol", "Volume.1"}) std::ofstream(folder / name) << "v";
  const std::string strTemplate = (folder / "template.vtp").string();
  std::ofstream(strTemplate) << "t";
  CRecordingMain main;
  CRecordingDoc doc;
  doc.SetMainWindow(&main);
  // Cancelled, chosen but empty, chosen and present.
  doc.choices = {{false, L""}, {true, L""}, {true, plat::FromUtf8(strTemplate)}};
  plat::ui::MessageBoxRecorder boxes;
  CWnd varnel;
  varnel.Create(nullptr, CRect(0, 0, 10, 10), 0, false);
  HWND hGone = nullptr;
  {
    // The window is destroyed at the end of the block and only its handle is kept, which gives a
    // value that was once valid but names no window any more.
    CWnd gone;
    gone.Create(nullptr, CRect(0, 0, 10, 10), 0, false);
    hGone = gone.GetSafeHwnd();
  }

  CScriptChild host({"actions", folder.string(), Decimal(varnel.GetSafeHwnd())});
  std::unique_ptr<CNexaInterface> pLink = OpenLinkTo(host, doc);
  ASSERT_TRUE(pLink);
  CNexaInterface& link = *pLink;
  // A print request whose window has gone by the time it is carried out.
  CNode request("SendDataToVarnel");
  // Builds the request by hand, because the script is told only the handle of the living window.
  request.GetOrCreatePath("hwndVarnel").Attribute("value").AssignValue(Decimal(hGone));
  CXmlBin record;
  record.SetNodeReplacing(request);
  link.InsiderSendDataToVarnel(record.SaveToString());
  // The script's actions are carried out while this runs the event loop. The checks below read the
  // recorded lists only after the script has ended.
  EXPECT_EQ(host.Wait(), 0) << host.Output();

  // The whole list is compared, so a missing, additional or reordered message fails.
  EXPECT_EQ(main.features, (std::vector<DWORD>{0x2, 0x3, 0x1000}));
  EXPECT_EQ(main.parents, (std::vector<HWND>{nullptr, varnel.GetSafeHwnd(), nullptr}));
  EXPECT_EQ(doc.uris, std::vector<std::wstring>{L"http://127.0.0.1:1/korvo"});
  // MakeDataClient returned null for the one address asked for, and the document must then be left
  // without a client.
  EXPECT_FALSE(doc.HasDataClient());

  // Fatal, because the checks below index up to loads[6].
  ASSERT_EQ(doc.loads.size(), 7u);
  const auto& loads = doc.loads;
  EXPECT_EQ(loads[0].v3dY, C3DVectorD(0, 1, 0));
  EXPECT_EQ(loads[0].v3dZ, C3DVectorD(0, 0, 1));
  EXPECT_DOUBLE_EQ(loads[0].dXyzThickness, 2.5);
  EXPECT_EQ(loads[0].strTaskID, L"T1");
  // These pairs are width, then centre, but doc.ranges holds centre, then width: width 0 with
  // centre 40 appears there as {40, 0}, and width -400 with centre 100 as {100, 400}.
  EXPECT_EQ(std::make_pair(loads[1].dWidth, loads[1].dCenter), std::make_pair(0.0, 40.0));
  EXPECT_EQ(std::make_pair(loads[2].dWidth, loads[2].dCenter), std::make_pair(-400.0, 100.0));
  // Width and centre 0 keep the window; the negated width goes to LoadData only.
  EXPECT_EQ(doc.ranges, (std::vector<std::pair<double, double>>{{40.0, 0.0}, {100.0, 400.0}}));
  // A viewing state: no rotation, the thickness and the window as they were.
  EXPECT_EQ(loads[3].strStatusID, L"S1");
  EXPECT_EQ(loads[3].v3dY, C3DVectorD(0, 0, 0));
  EXPECT_EQ(loads[3].v3dZ, C3DVectorD(0, 0, 0));
  // Compared with the load before instead of a fixed number, since the point is that nothing has
  // changed it.
  EXPECT_DOUBLE_EQ(loads[3].dXyzThickness, loads[2].dXyzThickness);
  EXPECT_EQ(loads[3].dWidth, 300.0);
  EXPECT_TRUE(loads[3].bZFlipped);
  EXPECT_FALSE(loads[3].bXFlipped);
  EXPECT_EQ(loads[3].bHasScout, TRUE);
  // The flip that came with loads[3] must not last into the next load.
  EXPECT_FALSE(loads[4].bZFlipped);
  // Reloading the volume that is open rebuilds the airway marking; another volume does not.
  EXPECT_EQ(doc.rebuilds, (std::vector<std::size_t>{2, 3, 4}));

  const CPatientData& older = loads[4].patient;
  EXPECT_EQ(older.strPatientID, L"P-old");
  // Written as escapes, so the expected text does not depend on the encoding of this source file.
  EXPECT_EQ(older.strFamilyNameA, L"\u5C71\u7530");
  EXPECT_EQ(older.strPhone1, L"0123");
  EXPECT_EQ(older.strComments, L"");
  const CPatientData& current = loads[5].patient;
  EXPECT_EQ(current.strPatientID, L"P-1");
  // U+9AD9 is in Windows code page 932 but not in plain JIS X 0208, so this name tells the two
  // conversions apart.
  EXPECT_EQ(current.strFamilyNameA, L"\u9AD9\u6A4B");
  EXPECT_EQ(current.strGivenNameB, L"\u30BF\u30ED\u30A6");
  EXPECT_EQ(current.strComments, L"note");
  // The load before had the phone number 0123. It must not carry over into a patient without one.
  EXPECT_EQ(current.strPhone1, L"");
  // What the code page cannot hold comes back as its default character.
  EXPECT_EQ(current.strFirstName, L"\u03A9mega?");
  // A load without a volume ID still reaches the document, with the ID empty.
  EXPECT_EQ(loads[6].strVolumeID, L"");

  // Three entries including the refused one, as SaveState records before it answers.
  ASSERT_EQ(doc.saves.size(), 3u);
  EXPECT_EQ(doc.saves[0].first, (folder / "SLNR_7.xml").wstring());
  EXPECT_EQ(doc.saves[2].first, (folder / "DVStatus.xml").wstring());
  // The header contains the time of the save, so only its form can be checked. The brackets may
  // hold any text without blanks, whatever the language.
  const std::wregex header(L"Scan_\\d{4}/\\d{2}/\\d{2}\\(\\S+\\)\\d{2}:\\d{2}:\\d{2}");
  EXPECT_TRUE(std::regex_match(doc.saves[0].second, header)) << plat::ToUtf8(doc.saves[0].second);
  // This prefix is what made SaveState refuse, so the second save is the failing one.
  EXPECT_EQ(doc.saves[1].second.rfind(L"Fail_", 0), 0u);

  // The three template choices lead to one job and one error box, and the handle of the destroyed
  // window must not turn up here.
  EXPECT_EQ(doc.printed, std::vector<HWND>{varnel.GetSafeHwnd()});
  EXPECT_EQ(doc.m_strVarnelTemplate, plat::FromUtf8(strTemplate));  // the job takes the template chosen
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, L"No valid varnel template selected.");
  EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

// A demo task under its grand-parent folder "demo" and a registry whose data folder it is.
class VoxaOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVTEST_REQUIRE_PROGRAM("xvfb-run");
    ORVTEST_REQUIRE_PROGRAM("xdotool");
    ORVTEST_REQUIRE_PYTHON("struct, socket");
    // The folder name "demo" matters: the stand-alone test expects it in the window title.
    m_task = m_dir / "demo" / "task";
    ASSERT_EQ(orvtest::RunCommand(orvtest::Quote(fs::path(ORVELLA_BIN_DIR) / "make_demo_task") + " " +
                                  orvtest::Quote(m_task) + " >/dev/null 2>&1"),
              0);
    fs::create_directories(m_dir / "registry");
    // Binary mode keeps the line ends exactly as written. The path goes between the quotes without
    // escaping, which holds as long as it contains no quote or backslash.
    std::ofstream(m_dir / "registry" / "HKCU.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_CURRENT_USER\\SOFTWARE\\Halvex\\zrkd_v1.1\\General]\r\n\"strDataDirectory\"=\""
        << m_task.string() << "\"\r\n\r\n";
    // Set last, so that leaving early at a failed step keeps it false; the tests check it before
    // they start anything.
    m_bReady = true;
  }
  int RunScript(const std::string& arguments, std::string* output) {
    // The variables before the command give the program this fixture's registry and make Qt draw
    // on the virtual X display. After 240 s timeout ends a run that hangs, which then fails with a
    // nonzero status. Error output is merged into the text shown on failure. The arguments go to
    // the shell as they are, so callers have to quote paths and blanks.
    return orvtest::RunCommand("HALVEX_REGISTRY_DIR=" + orvtest::Quote(m_dir / "registry") +
                                   " QT_QPA_PLATFORM=xcb timeout 240 " + orvtest::kXvfbRun + " -s '-screen 0 1600x1000x24' " +
                                   orvtest::kPython + " " + orvtest::Quote(kScript) + " " + arguments + " 2>&1",
                               output);
  }
  std::string Program() const { return orvtest::Quote(fs::path(ORVELLA_BIN_DIR) / "Voxa"); }

  // Each test has its own fixture object and so its own folder, made before SetUp runs.
  fs::path m_dir = orvtest::MakeTempDir("voxahost");
  fs::path m_task;
  bool m_bReady = false;
};

TEST_F(VoxaOnDisplay, TheHostDrivesTheProgramStartedWithBothSwitches) {
  ASSERT_TRUE(m_bReady);
  // The event names below join into one word without blanks, so the shell passes them as a single
  // argument.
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
  // The title contains blanks, and its single quotes keep it one argument. It ends in the name of
  // the folder that holds the task folder.
  EXPECT_EQ(RunScript("standalone " + Program() + " " + orvtest::Quote(m_task) + " 'Orvella - demo'", &output), 0)
      << output;
}

}  // namespace
