// The print job: its folder, the XML files as the print application reads them (checked with
// iconv and xmllint), the hand-over message, and the start of the print application's program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <fstream>

#include "platform/sync/NamedMutex.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/RemoteWindows.h"
#include "platform/ui/widgets/Wnd.h"
#include "viewer/print/VarnelImageList.h"

namespace {

namespace fs = std::filesystem;

// Takes the path's bytes as UTF-8, so names outside ASCII also survive.
std::wstring W(const fs::path& path) { return plat::FromUtf8(path.string()); }

// A file's text in UTF-8 through iconv from the code page, after xmllint has read it.
std::string CheckedXml(const fs::path& file) {
  std::string utf8;
  // The files carry no XML declaration, so xmllint would take their bytes for UTF-8; hence the
  // conversion first. Bytes that are not valid CP932 make iconv fail, and then xmllint does not
  // run and the status is not 0. What xmllint reports ends up in the failure message.
  EXPECT_EQ(orvtest::RunCommand("iconv -f CP932 -t UTF-8 " + orvtest::Quote(file) + " > " +
                                    orvtest::Quote(file.string() + ".utf8") + " && xmllint --noout " +
                                    orvtest::Quote(file.string() + ".utf8") + " 2>&1",
                                &utf8),
            0)
      << utf8;
  return orvtest::ReadFile(file.string() + ".utf8");
}

// Each test starts with an empty base folder, so the first job made directly in it gets the folder
// "Varnel", the next "Varnel(1)" and so on. The tests rely on this numbering.
class VarnelImageList : public ::testing::Test {
 protected:
  void SetUp() override {
    ORVTEST_REQUIRE_PROGRAM("xmllint");
    ORVTEST_REQUIRE_PROGRAM("iconv");
  }
  orvtest::ScopedRegistry m_registry;
  fs::path m_base = orvtest::MakeTempDir("varnel");
};

TEST_F(VarnelImageList, MakesTheNextFreeJobFolderWithEitherSeparator) {
  fs::create_directories(m_base / "Varnel");
  fs::create_directories(m_base / "Varnel(1)");
  // The constructor itself makes the folder: "Varnel" and "Varnel(1)" are taken, so it gets number
  // 2. An empty template path is allowed.
  CVarnelImageList job({}, W(m_base), L"");
  EXPECT_EQ(job.GetFolder(), W(m_base / "Varnel(2)"));
  for (const char* sub : {"Images", "StaticImages"}) EXPECT_TRUE(fs::is_directory(m_base / "Varnel(2)" / sub));
  // Owner only: the job holds patient data, so group and others get no rights.
  EXPECT_EQ(fs::status(m_base / "Varnel(2)").permissions() & fs::perms::all, fs::perms::owner_all);
  std::wstring backslashed = W(m_base);
  for (wchar_t& c : backslashed)
    if (c == L'/') c = L'\\';
  // A base written with backslashes leads to the same place: the numbering continues with 3 and
  // the path comes back with slashes.
  EXPECT_EQ(CVarnelImageList({}, backslashed, L"").GetFolder(), W(m_base / "Varnel(3)"));
  // Asking for the folder also creates it, as the next check shows.
  EXPECT_EQ(job.GetStaticImagesFolder(L"TMJ1"), W(m_base / "Varnel(2)" / "StaticImages" / "TMJ1"));
  EXPECT_TRUE(fs::is_directory(m_base / "Varnel(2)" / "StaticImages" / "TMJ1"));
  // A job for transfer makes no folder, so its path is empty.
  EXPECT_EQ(CVarnelImageList::CreateForTransfer({})->GetFolder(), L"");
  EXPECT_EQ(GetTmjSideLabel(20), L"TMJ1");
  EXPECT_EQ(GetTmjSideLabel(21), L"TMJ2");
  // Types other than 20 and 21 have no side and give an empty label.
  EXPECT_EQ(GetTmjSideLabel(8), L"");
}

TEST_F(VarnelImageList, WritesTheImageAndPatientFilesAsThePrintApplicationReadsThem) {
  CPatientData patient;
  // The ampersand shows whether text is escaped on its way into the XML.
  patient.strPatientID = L"P&1";
  patient.strPrefixName = L"Dr.";  // prefix and suffix alone make no ALPHABET
  patient.strSuffixName = L"Jr.";
  // The first character is in CP932 but not in plain Shift_JIS, so the name is lost if the
  // narrower code page is used.
  patient.strFamilyNameA = L"\u9AD9\u6A4B";
  patient.strGivenNameB = L"\u30BF\u30ED\u30A6";
  patient.strDateOfBirth = L"20010203";
  CVarnelImageList job(patient, W(m_base), W(m_base / "none.vtp"));
  struct Case {
    std::uint16_t type;
    C3DVectorD normal;
    const wchar_t* voltage;
  };
  // Four images: two types without a name and two that give "CT-X", and one normal of zero length.
  // The normal of length 2 still counts, so 4 - 1 = 3 volumetric parts are expected.
  const Case cases[] = {{0, {0, 0, 1}, L"90"}, {23, {0, 0, 1}, L""}, {1, {0, 0, 0}, L""}, {2, {0, 0, 2}, L""}};
  for (const Case& c : cases) {
    CVarnelImageInfo info;
    info.type = c.type;
    info.horizontal = {1, 0, 0};
    info.vertical = {0, 1, 0};
    info.normal = c.normal;
    info.strVoltage = c.voltage;
    // A null time leaves the EXPOSURE_DATE element out altogether.
    info.exposureDate = QDateTime();
    info.created = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    info.dWidthMM = 12.5;
    info.strPath = L"/img/a.bmp";
    job.WriteVarnelImageElement(info);
  }
  // No template: false, yet both files are written.
  EXPECT_FALSE(job.WriteXmlFiles());
  const fs::path folder = m_base / "Varnel";
  for (const char* name : {"Patient.xml", "Image.xml"}) {
    const std::string bytes = orvtest::ReadFile(folder / name);
    ASSERT_FALSE(bytes.empty()) << name;
    // The first byte is enough to tell: a UTF-8 byte-order mark begins with EF.
    EXPECT_NE(bytes.substr(0, 1), "\xEF") << name << " starts with a byte-order mark";
    EXPECT_EQ(bytes.find("<?xml"), std::string::npos) << name;
  }
  const std::string images = CheckedXml(folder / "Image.xml");
  EXPECT_NE(images.find("<IMAGE_LIST version=\"1\">"), std::string::npos) << images;
  // Index and number were not set above; unset they are written as -1.
  EXPECT_NE(images.find("<IMAGE index=\"-1\" number=\"-1\" path=\"/img/a.bmp\">"), std::string::npos) << images;
  // Types 0 and 23 empty, 1 and 2 "CT-X"; the image with a zero normal has no volumetric part.
  std::vector<std::string> types;
  // Each match is cut at the end of its line, so both the empty form and the one with text are
  // caught whole. This needs every TYPE element on a line of its own. Searching on from at + 1
  // finds the next one and not the same again.
  for (std::size_t at = images.find("<TYPE"); at != std::string::npos; at = images.find("<TYPE", at + 1))
    types.push_back(images.substr(at, images.find_first_of("\r\n", at) - at));
  EXPECT_EQ(types, (std::vector<std::string>{"<TYPE/>", "<TYPE/>", "<TYPE>CT-X</TYPE>", "<TYPE>CT-X</TYPE>"}));
  std::size_t volumetric = 0;
  for (std::size_t at = images.find("<VOLUMETRIC_IMAGE>"); at != std::string::npos;
       at = images.find("<VOLUMETRIC_IMAGE>", at + 1))
    ++volumetric;
  EXPECT_EQ(volumetric, 3u);
  EXPECT_NE(images.find("<VOLTAGE>90</VOLTAGE>"), std::string::npos);
  EXPECT_NE(images.find("<ANCILLARY_INFORMATION/>"), std::string::npos) << images;
  EXPECT_EQ(images.find("EXPOSURE_DATE"), std::string::npos);
  // Six fields separated by commas, padded with zeros: 3:04:05 becomes 03,04,05.
  EXPECT_NE(images.find("<CREATED>2020,01,02,03,04,05</CREATED>"), std::string::npos);
  EXPECT_NE(images.find("<PATIENT_ID>P&amp;1</PATIENT_ID>"), std::string::npos);
  EXPECT_NE(images.find("<WIDTH>12.5</WIDTH>"), std::string::npos);

  const std::string patientXml = CheckedXml(folder / "Patient.xml");
  // Prefix and suffix were set, but no name of that group, so the whole element is missing.
  EXPECT_EQ(patientXml.find("ALPHABET"), std::string::npos) << patientXml;
  EXPECT_NE(patientXml.find("<KANJI>"), std::string::npos) << patientXml;
  // The UTF-8 bytes of the two characters set above, which shows that they came through CP932 and
  // back unchanged.
  EXPECT_NE(patientXml.find("<FAMILY>\xE9\xAB\x99\xE6\xA9\x8B</FAMILY>"), std::string::npos) << patientXml;
  EXPECT_NE(patientXml.find("<GIVEN>\xE3\x82\xBF\xE3\x83\xAD\xE3\x82\xA6</GIVEN>"), std::string::npos);
  // Eight digits are split 4-2-2: 20010203 becomes 2001/02/03.
  EXPECT_NE(patientXml.find("<DOB>2001/02/03</DOB>"), std::string::npos);
  // These elements are written even when the patient has no value for them; DOCTOR, checked below,
  // is left out instead.
  for (const char* always : {"<SEX/>", "<LINE1/>", "<LINE2/>", "<POSTALCODE/>", "<PHONE1/>", "<PHONE2/>", "<EMAIL/>"})
    EXPECT_NE(patientXml.find(always), std::string::npos) << always;
  EXPECT_EQ(patientXml.find("DOCTOR"), std::string::npos);

  // The date of birth as written.
  const std::pair<const wchar_t*, const char*> births[] = {
      {L"010203", "<DOB>01/02/03</DOB>"}, {L"2001023", "<DOB/>"}, {L"2001/2/3", "<DOB>2001/2/3</DOB>"}, {L"", ""}};
  for (const auto& [text, expected] : births) {
    CPatientData p;
    p.strDateOfBirth = text;
    CXmlDocument doc;
    doc.SetText(L"");
    // Writes into a document in memory, so these cases need no job folder.
    CVarnelImageList::CreateForTransfer(p)->WritePatientXml(doc);
    const std::string xml = plat::ToUtf8(doc.GetText());
    // An empty expectation means that the tag must be absent, which is not the same as the empty
    // element.
    if (*expected)
      EXPECT_NE(xml.find(expected), std::string::npos) << xml;
    else
      EXPECT_EQ(xml.find("DOB"), std::string::npos) << xml;
  }

  // With the template: true, and the template goes with the job.
  std::ofstream(m_base / "t.vtp") << "template";
  // The first job still holds "Varnel", so this one works in "Varnel(1)".
  CVarnelImageList withTemplate(patient, W(m_base), W(m_base / "t.vtp"));
  EXPECT_TRUE(withTemplate.WriteXmlFiles());
  EXPECT_EQ(orvtest::ReadFile(m_base / "Varnel(1)" / "t.vtp"), "template");
}

// A print-application window of this process: what the hand-over message carried, and its answer.
class CVarnelWindow : public CWnd {
 public:
  CVarnelWindow() { Create(nullptr, CRect(0, 0, 10, 10), 0, false); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_COPYDATA) return CWnd::WindowProc(message, wParam, lParam);
    // The record and its data are only valid while the message is handled, so the bytes are copied
    // out before returning.
    const auto* pRecord = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    hFrom = reinterpret_cast<HWND>(wParam);
    kind = pRecord->dwData;
    data.assign(static_cast<const char*>(pRecord->lpData), pRecord->cbData);
    return answer;
  }
  // 1 means that the job was taken. A test sets another value to play a refusal.
  LRESULT answer = 1;
  HWND hFrom = nullptr;
  std::uintptr_t kind = 0;
  std::string data;
};

TEST_F(VarnelImageList, HandsTheJobFolderToTheNamedWindow) {
  orvtest::QtApp();
  const fs::path base = m_base / "\xE5\xB1\xB1";  // a kanji in the path
  CVarnelWindow varnel, main;
  // The base folder does not exist yet; the job has to create it together with its own.
  CVarnelImageList job({}, W(base), L"");
  job.SetMainWindow(main.GetSafeHwnd());
  ASSERT_TRUE(job.SendToVarnel(varnel.GetSafeHwnd()));
  // The path travels in the thread's code page and not in UTF-8, so the expected bytes are
  // converted the same way.
  const std::string path = plat::WideToCodePage(job.GetFolder(), plat::CP_THREAD_ACP);
  // The message is 16 fixed bytes, the path and one closing NUL. A path of 20 bytes, for example,
  // makes 16 + 20 + 1 = 37.
  EXPECT_EQ(varnel.data, std::string("\x4D\xB7\x29\x3D\x56\xB9\xEF\x4C\xAA\x72\x05\xF2\xDB\x68\x34\x89", 16) + path +
                             std::string(1, '\0'));
  EXPECT_EQ(varnel.data.size(), 16 + path.size() + 1);
  EXPECT_EQ(varnel.kind, 1u);
  // The receiver gets the main window set on the job as the sender.
  EXPECT_EQ(varnel.hFrom, main.GetSafeHwnd());
  EXPECT_TRUE(fs::is_directory(base / "Varnel"));
  // Any answer but 1 is a refusal: the job folder goes.
  varnel.answer = 0;
  CVarnelImageList refused({}, W(base), L"");
  EXPECT_FALSE(refused.SendToVarnel(varnel.GetSafeHwnd()));
  EXPECT_FALSE(fs::exists(base / "Varnel(1)"));
  // The refusal removes the refused job's folder only; the one handed over before it stays.
  EXPECT_TRUE(fs::is_directory(base / "Varnel"));
}

TEST_F(VarnelImageList, StartsThePrintApplicationWithTheJobFolderOrLeavesNoFolder) {
  ORVTEST_REQUIRE_PYTHON("sys");
  const std::wstring key = L"SOFTWARE\\Halvex\\ZRK";
  // Nothing runs and no program is named: no folder is left.
  CVarnelImageList none({}, W(m_base), L"");
  EXPECT_FALSE(none.SendToVarnel(nullptr));
  EXPECT_FALSE(fs::exists(none.GetFolder()));

  const fs::path program = m_base / "varnel.py";
  const fs::path received = m_base / "received.txt";
  // The script writes its first argument and the number of arguments. A count of 2, the script's
  // name and one more, proves that the folder arrived as a single argument.
  std::ofstream(program) << "#!" << orvtest::kPython << "\nimport sys\nopen(" << orvtest::Quote(received)
                         << ", 'w', encoding='utf-8').write(sys.argv[1] + '|' + str(len(sys.argv)))\n";
  // Readable but not executable, which the loop below needs; the rights to run it come only after
  // the loop.
  fs::permissions(program, fs::perms::owner_read | fs::perms::owner_write);
  // The first value is a relative name, the second an absolute path to a file without the right to
  // execute. Both give an empty program path, and the job removes its folder when the start fails.
  for (const std::wstring& value : {std::wstring(L"varnel.py"), W(program)}) {
    // A relative or not executable program is refused.
    orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, key, L"Varnel", value);
    EXPECT_EQ(GetVarnelProgramPath(), L"");
    CVarnelImageList refused({}, W(m_base), L"");
    EXPECT_FALSE(refused.StartOrActivateVarnel());
    EXPECT_FALSE(fs::exists(refused.GetFolder()));
  }
  fs::permissions(program, fs::perms::owner_all);
  EXPECT_EQ(GetVarnelProgramPath(), W(program));
  // The folder reaches the program as it is, blanks, quotes and all; no shell reads it.
  const fs::path odd = m_base / "a b \"c\" 'd' $(touch x) ;e";
  CVarnelImageList job({}, W(odd), L"");
  // With no window given and none running, the registered program is started.
  ASSERT_TRUE(job.SendToVarnel(nullptr));
  QElapsedTimer timer;
  timer.start();
  while (!fs::exists(received) && timer.elapsed() < 20000) QThread::msleep(20);
  // The file exists as soon as the script opens it, which may be before the text is in it; the
  // pause gives the script time to finish writing.
  QThread::msleep(100);
  EXPECT_EQ(orvtest::ReadFile(received), (odd / "Varnel").string() + "|2");
  EXPECT_TRUE(fs::is_directory(odd / "Varnel"));
  // A shell would have run the $(touch x) in the folder's name and left this file in the working
  // folder.
  EXPECT_FALSE(fs::exists("x"));
  // A program path written with a backslash is started in the form it was checked in.
  fs::remove(received);
  // The old output was removed first, so the wait below can end only with a file from the new
  // start. Only the last separator is turned round, which is enough to make the path unusable
  // unless it is converted.
  std::wstring backslashed = W(program);
  backslashed[backslashed.rfind(L'/')] = L'\\';
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, key, L"Varnel", backslashed);
  ASSERT_FALSE(GetVarnelProgramPath().empty());
  CVarnelImageList slashed({}, W(m_base / "slashed"), L"");
  ASSERT_TRUE(slashed.SendToVarnel(nullptr));
  timer.restart();
  while (!fs::exists(received) && timer.elapsed() < 20000) QThread::msleep(20);
  QThread::msleep(100);
  EXPECT_EQ(orvtest::ReadFile(received), (m_base / "slashed" / "Varnel").string() + "|2");

  // A running print application (another process holds its lock) whose window cannot be found:
  // false, the folder left to the caller.
  const fs::path lock = fs::path(plat::NamedMutex::RuntimeFolder()) / (plat::ToUtf8(kVarnelSingleInstanceName) + ".lock");
  // A separate process takes the lock, as a real print application would. It then reads from the
  // pipe until that closes, so pclose ends it and frees the lock.
  FILE* pHolder = ::popen((std::string(orvtest::kPython) +
                           " -c \"import fcntl, os, sys, time; os.makedirs(os.path.dirname(sys.argv[1]), 0o700, True); "
                           "f = open(sys.argv[1], 'a+'); fcntl.flock(f, fcntl.LOCK_EX); "
                           "sys.stdin.read()\" " + orvtest::Quote(lock))
                              .c_str(),
                          "w");
  ASSERT_NE(pHolder, nullptr);
  timer.restart();
  while (!IsVarnelRunning() && timer.elapsed() < 20000) QThread::msleep(20);
  EXPECT_TRUE(IsVarnelRunning());
  CVarnelImageList unreached({}, W(m_base), L"");
  EXPECT_FALSE(unreached.SendToVarnel(nullptr));
  // Unlike a failed start, this failure leaves the folder in place, so the caller has to deal with
  // it.
  EXPECT_TRUE(fs::is_directory(unreached.GetFolder()));
  ::pclose(pHolder);
  // No waiting here: pclose returns after the process has ended, and its lock ends with it.
  EXPECT_FALSE(IsVarnelRunning());
}

TEST_F(VarnelImageList, DeletesOnlyJobFolders) {
  fs::create_directories(m_base / "Varnel" / "Images");
  fs::create_directories(m_base / "Keep");
  fs::create_directories(m_base / "Target");
  // The link has the name of a job folder but leads elsewhere; deleting through it would empty
  // Target.
  fs::create_directory_symlink(m_base / "Target", m_base / "Varnel(4)");
  DeleteFolderSilently(W(m_base / "Keep"));
  DeleteFolderSilently(W(m_base / "Varnel(4)"));
  DeleteFolderSilently(W(m_base / "Varnel"));
  // "Keep" is not named like a job folder, so the call must leave it alone.
  EXPECT_TRUE(fs::is_directory(m_base / "Keep"));
  EXPECT_TRUE(fs::is_directory(m_base / "Target"));
  EXPECT_FALSE(fs::exists(m_base / "Varnel"));
}

}  // namespace

namespace {

// The print application of data/print_app.py, running until destroyed.
class CPrintApplication {
 public:
  // Starts the script with the lock file, its socket, the answer, the delay in milliseconds, an
  // offset for its identification and the file for what it receives, in this order. Then it waits
  // until both the socket and the lock are there, since either may come first. It reports no
  // failure when the time runs out; the test has to check Window().
  CPrintApplication(std::uint64_t handle, int answer, int delayMs, int identifyOffset, const fs::path& received) {
    char name[32];
    // The socket is named after the window handle in 16 hexadecimal digits: 0x777700000001 gives
    // "/0000777700000001.sock". That is 22 characters and a NUL, which fits the 32.
    std::snprintf(name, sizeof name, "/%016llx.sock", static_cast<unsigned long long>(handle));
    m_socket = plat::ui::RemoteWindowFolder() + name;
    const fs::path lock =
        fs::path(plat::NamedMutex::RuntimeFolder()) / (plat::ToUtf8(kVarnelSingleInstanceName) + ".lock");
    m_pProcess = ::popen((std::string(orvtest::kPython) + " " + orvtest::Quote(ORVELLA_TEST_DATA "/print_app.py") +
                          " " + orvtest::Quote(lock) + " " + orvtest::Quote(m_socket) + " " + std::to_string(answer) +
                          " " + std::to_string(delayMs) + " " + std::to_string(identifyOffset) + " " +
                          orvtest::Quote(received))
                             .c_str(),
                         "w");
    QElapsedTimer timer;
    timer.start();
    while (!(fs::exists(m_socket) && IsVarnelRunning()) && timer.elapsed() < 20000) QThread::msleep(20);
  }
  ~CPrintApplication() {
    // Closes the script's input and waits for its end, so the next case starts without this one's
    // lock.
    if (m_pProcess) ::pclose(m_pProcess);
  }
  // The first window of another program, or null if there is none; the tests run one such program
  // at a time.
  HWND Window() const { return plat::ui::EnumRemoteWindows().empty() ? nullptr : plat::ui::EnumRemoteWindows()[0]; }

 private:
  std::string m_socket;
  FILE* m_pProcess = nullptr;
};

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[3];
  // The unsigned type matters: a negative char would be widened with its sign, and B7 would print
  // as ffffffb7 instead of b7.
  for (unsigned char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

TEST_F(VarnelImageList, HandsTheJobToThePrintApplicationsWindowInAnotherProgram) {
  ORVTEST_REQUIRE_PYTHON("socket");
  orvtest::QtApp();
  const fs::path received = m_base / "received.txt";
  const std::uint64_t handle = (std::uint64_t{0x7777} << 32) | 1;
  struct Case {
    const char* what;
    int answer, delayMs, identifyOffset;
    bool bNamed;            // the host names the window; else the running instance is searched
    bool bHandedOver, bFolderLeft;
  };
  // The answer 2 shows that only 1 counts as taken, not every value but 0. The delay of 5300 ms
  // lies beyond the time SendToVarnel waits, and a late answer counts as a refusal, so the folder
  // goes.
  const Case cases[] = {
      {"named, taken", 1, 0, 0, true, true, true},
      {"named, refused", 0, 0, 0, true, false, false},
      {"named, answered too late", 1, 5300, 0, true, false, false},
      {"running instance found", 1, 0, 0, false, true, true},
      {"running instance refuses", 2, 0, 0, false, false, false},
      // A window that answers the identification with another number is not the print
      // application's: nothing is sent, the folder is left to the caller.
      {"no window identifies", 1, 0, 1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the record of the case before, which could otherwise pass for this one's.
    fs::remove(received);
    // Lives for one round of the loop, so each case has its own process and the same handle can be
    // used again.
    CPrintApplication application(handle, c.answer, c.delayMs, c.identifyOffset, received);
    ASSERT_NE(application.Window(), nullptr);
    // A base folder for each case, named after it, blanks and comma included.
    CVarnelImageList job({}, W(m_base / c.what), L"");
    CVarnelWindow main;
    job.SetMainWindow(main.GetSafeHwnd());
    // Without a window the job has to find the running instance by itself, by asking the windows
    // to identify themselves.
    EXPECT_EQ(job.SendToVarnel(c.bNamed ? application.Window() : nullptr), c.bHandedOver ? TRUE : FALSE);
    EXPECT_EQ(fs::is_directory(job.GetFolder()), c.bFolderLeft);
    if (c.identifyOffset != 0) {
      EXPECT_FALSE(fs::exists(received));
      continue;
    }
    // GetFolder still gives the path after a refusal has deleted the folder, so the message can be
    // checked in those cases too.
    const std::string path = plat::WideToCodePage(job.GetFolder(), plat::CP_THREAD_ACP);
    // The script writes the kind, the sender's handle as a decimal number and the data in
    // hexadecimal. The refused and late cases are checked as well: they too must have received the
    // whole message.
    EXPECT_EQ(orvtest::ReadFile(received),
              "1 " + std::to_string(reinterpret_cast<std::uintptr_t>(main.GetSafeHwnd())) + " " +
                  Hex(std::string("\x4D\xB7\x29\x3D\x56\xB9\xEF\x4C\xAA\x72\x05\xF2\xDB\x68\x34\x89", 16) + path +
                      std::string(1, '\0')));
  }
}

}  // namespace
