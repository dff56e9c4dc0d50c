// Operating mode and data location: program copies packed by an independent Python packer, the
// data folder, volume and status identifiers, and the notice file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"
#include "Packer.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/BuiltInSecrets.h"
#include "viewer/app/SellanAppDataLocation.h"
#include "viewer/app/SellanSettings.h"
#include "foundation/SmartLog.h"

namespace {

namespace fs = std::filesystem;
using Location = CSellanAppDataLocation;
using apptest::HexOf;
using apptest::PackedProgram;
using apptest::Touch;

// A complete packaged-export folder: version control, comment and a CT_ folder with a volume.
fs::path CompleteExportFolder(const fs::path& dir) {
  // No folder is created here first: the nested paths go straight to Touch, so the callers rely on
  // Touch making missing parent folders. The names are the second accepted pair, ver_ctrl.dat and
  // comment.bin; the mode table below also uses ver_ctrl.txt and comment.dat.
  const fs::path folder = dir / "export";
  Touch(folder / "ver_ctrl.dat");
  Touch(folder / "comment.bin");
  Touch(folder / "CT_77" / "CT_77.vol");
  return folder;
}

// Gives the tests a registry scope and a temporary folder. The tests set machine and user values
// that the code under test reads back, so a value left over from another test would change the
// results.
class DataLocation : public ::testing::Test {
 protected:
  // The program copies and the notice are encrypted by Python with this module, not by the
  // viewer's own code, so a mistake shared by writing and reading cannot hide.
  void SetUp() override { ORVTEST_REQUIRE_PYTHON("Cryptodome.Cipher"); }
  orvtest::ScopedRegistry m_registry;
  fs::path m_dir = orvtest::MakeTempDir("dataloc");
};

// The record before the last decides first. If it is absent or does not decipher, the mode is
// standard whatever the folder holds. If it deciphers, the folder must hold version control, a
// comment file and a volume for packaged mode; one of them missing gives invalid.
TEST_F(DataLocation, OperatingModeFromTheRecordsAndTheExportFolder) {
  struct ModeCase {
    const char* name;
    std::string packOptions;
    std::vector<std::string> files;  // below the command-line folder
    int expected;
  };
  // Example for the last row: the raw bytes 7A3031 are the text "z01". Its first character is no
  // hexadecimal digit, so there is nothing to decipher, the record counts as absent and the
  // complete folder still gives E_STANDARD.
  const std::vector<ModeCase> cases = {
      {"no records", "", {"ver_ctrl.txt", "comment.dat", "CT_1/a.vol"}, Location::E_STANDARD},
      {"eight zero bytes at the end", "--zeros 8", {"ver_ctrl.txt", "comment.dat", "CT_1/a.vol"}, Location::E_STANDARD},
      {"complete folder", "--before package-id --last pw", {"ver_ctrl.txt", "comment.dat", "CT_1/a.vol"},
       Location::E_PACKAGED},
      {"alternative names, volume in the folder itself", "--before package-id --last pw",
       {"ver_ctrl.dat", "comment.bin", "b.vol"}, Location::E_PACKAGED},
      {"no comment file", "--before package-id --last pw", {"ver_ctrl.txt", "CT_1/a.vol"}, Location::E_INVALID},
      {"no version control, volume present", "--before package-id --last pw", {"comment.dat", "CT_1/a.vol"},
       Location::E_INVALID},
      {"no volume", "--before package-id --last pw", {"ver_ctrl.txt", "comment.dat", "CT_1/a.txt"}, Location::E_INVALID},
      {"record before the last only", "--before package-id", {"ver_ctrl.txt", "comment.dat", "x.vol"},
       Location::E_PACKAGED},
      {"last record only", "--last pw", {"ver_ctrl.txt", "comment.dat", "x.vol"}, Location::E_STANDARD},
      {"record starting with a non-hexadecimal character", "--before-raw 7A3031 --last pw",
       {"ver_ctrl.txt", "comment.dat", "x.vol"}, Location::E_STANDARD},
  };
  int n = 0;
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A numbered folder for each case keeps the files of one case from completing the folder of
    // the next.
    const fs::path dir = m_dir / std::to_string(n++);
    const fs::path folder = dir / "data";
    fs::create_directories(folder);
    for (const std::string& f : c.files) Touch(folder / f);
    Location location(orvtest::W(PackedProgram(dir, c.packOptions)), {orvtest::W(folder)});
    location.DetermineOpMode();
    EXPECT_EQ(location.m_iOpMode, c.expected);
  }
}

// The same program file is judged twice, before and after the key is set in the machine's
// registry, so the key is the one thing that changes between the two results.
TEST_F(DataLocation, RecordKeyComesFromTheMachineSetting) {
  const fs::path folder = CompleteExportFolder(m_dir);
  // The records of another key: a wrong key or damaged text reads as no record.
  const std::string otherKey = HexOf(std::string("0123456789abcdef") + '\0');
  const fs::path program = PackedProgram(m_dir, "--before package-id --last s3cret", otherKey);
  // The argument ends in two double quotes. The folder is found in the second half of the test
  // only if they are stripped; in the first half the unreadable record decides before the folder
  // matters.
  Location location(orvtest::W(program), {orvtest::W(folder) + L"\"\""});
  location.DetermineOpMode();
  EXPECT_EQ(location.m_iOpMode, Location::E_STANDARD);
  EXPECT_EQ(location.DecipherTrailerText(location.ReadTrailerBlock()), "");

  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, app::kSecretsKey, app::kRecordKeyValue, L"0123456789abcdef");
  // The same object is asked again without being rebuilt, so the key has to be looked up when a
  // record is read and must not be kept from construction. The registry holds the 16 characters
  // alone, while the packer's key above has a zero byte after them.
  location.DetermineOpMode();
  EXPECT_EQ(location.m_iOpMode, Location::E_PACKAGED) << "trailing double quotes of the argument are removed";
  EXPECT_EQ(location.DecipherTrailerText(location.ReadTrailerBlock()), "s3cret");
}

// ReadTrailerBlock returns the stored hexadecimal text and DecipherTrailerText turns it into plain
// text; the two steps are checked apart, so that damaged text can be fed to the second one
// directly.
TEST_F(DataLocation, PasswordRecordIsThePackersPlainText) {
  const fs::path program = PackedProgram(m_dir, "--before package-id --last 'Pa55 w0rd!'");
  const Location location(orvtest::W(program), {});
  const std::string record = location.ReadTrailerBlock();
  // Two digits stand for one byte, so a multiple of 16 characters is a multiple of 8 bytes.
  EXPECT_EQ(record.size() % 16, 0u);
  EXPECT_EQ(location.DecipherTrailerText(record), "Pa55 w0rd!");
  EXPECT_EQ(location.DecipherTrailerText(location.ReadTrailerBlockBefore()), "package-id");
  // Text after the hexadecimal digits is ignored; nothing to decipher gives nothing.
  EXPECT_EQ(location.DecipherTrailerText(record + "zz!"), "Pa55 w0rd!");
  EXPECT_EQ(location.DecipherTrailerText(""), "");
  // The leading "g" ends the run of hexadecimal digits before it starts, so the digits after it
  // are not used.
  EXPECT_EQ(location.DecipherTrailerText("g0123"), "");
  // 30 digits are 15 bytes, which is no multiple of 8. The result is empty text, not a partly
  // deciphered one.
  EXPECT_EQ(location.DecipherTrailerText(record.substr(0, 30)), "") << "not whole blocks";
}

// L1 belongs to the last record and L2 to the one before it. A bad L1 loses both records, since
// the earlier one cannot be located without it; a bad L2 leaves the last record readable.
TEST_F(DataLocation, RecordLengthsThatDoNotFitTheFileGiveEmptyRecords) {
  const std::string pw = HexOf("ab");  // any record bytes
  struct LengthCase {
    const char* name;
    std::string options;
    bool lastEmpty;
    bool beforeEmpty;
  };
  // The extreme values matter for the arithmetic: adding to 2147483647 overflows a signed 32-bit
  // integer, and -2147483648 has no positive counterpart in 32 bits. Lengths have to be checked
  // against the file size before they are used for an offset or a buffer.
  const std::vector<LengthCase> cases = {
      {"L1 0x7FFFFFFF", "--before-raw " + pw + " --last-raw " + pw + " --l1 2147483647", true, true},
      {"L1 -5", "--before-raw " + pw + " --last-raw " + pw + " --l1 -5", true, true},
      {"L1 -2147483648", "--before-raw " + pw + " --last-raw " + pw + " --l1 -2147483648", true, true},
      {"L2 0x7FFFFFFF", "--before-raw " + pw + " --last-raw " + pw + " --l2 2147483647", false, true},
      {"L2 -1", "--before-raw " + pw + " --last-raw " + pw + " --l2 -1", false, true},
      {"both fit", "--before-raw " + pw + " --last-raw " + pw, false, false},
  };
  int n = 0;
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = m_dir / std::to_string(n++);
    fs::create_directories(dir);
    const Location location(orvtest::W(PackedProgram(dir, c.options)), {});
    EXPECT_EQ(location.ReadTrailerBlock().empty(), c.lastEmpty);
    EXPECT_EQ(location.ReadTrailerBlockBefore().empty(), c.beforeEmpty);
    if (!c.lastEmpty) {
      // The raw bytes come back unchanged, because reading a record does not decipher it.
      EXPECT_EQ(location.ReadTrailerBlock(), "ab");
    }
  }

  // A record is cut at its first zero byte; a file too short for a length has no records.
  const Location cut(orvtest::W(PackedProgram(m_dir, "--last-raw " + HexOf(std::string("AB\0CD", 5)))), {});
  // The string was built with an explicit length of 5; without it the literal would already end at
  // its zero byte and the cut would not be tested.
  EXPECT_EQ(cut.ReadTrailerBlock(), "AB");
  const fs::path tiny = m_dir / "tiny";
  std::ofstream(tiny) << "abc";
  EXPECT_EQ(Location(orvtest::W(tiny), {}).ReadTrailerBlock(), "");
  // A program file that cannot be opened gives an empty record too, so callers need no separate
  // error path.
  EXPECT_EQ(Location(orvtest::W(m_dir / "missing"), {}).ReadTrailerBlockBefore(), "");
}

TEST_F(DataLocation, WithoutACommandLineFolderTheTestsUseTheCurrentFolder) {
  const fs::path cwd = m_dir / "cwd";
  for (const char* f : {"ver_ctrl.txt", "comment.dat", "scan.vol"}) Touch(cwd / f);
  const fs::path program = PackedProgram(m_dir, "--before package-id");
  // The working folder belongs to the whole process. It is changed just for the two mode decisions
  // and put back before the checks, so a failed check cannot leave later tests in the wrong
  // folder.
  const fs::path saved = fs::current_path();
  fs::current_path(cwd);
  Location bare(orvtest::W(program), {});
  bare.DetermineOpMode();
  // An argument that names no existing folder is treated like a missing argument, not as an
  // invalid export.
  Location notAFolder(orvtest::W(program), {orvtest::W(m_dir / "nowhere")});
  notAFolder.DetermineOpMode();
  fs::current_path(saved);
  EXPECT_EQ(bare.m_iOpMode, Location::E_PACKAGED);
  EXPECT_EQ(notAFolder.m_iOpMode, Location::E_PACKAGED);
  // The current folder serves the mode decision alone; the data folder stays empty without an
  // argument.
  EXPECT_EQ(bare.GetDataFolder(Location::E_PACKAGED), L"");
}

// CT_2 is made before CT_1, so a result that followed creation order would fail. The decoys ct_0
// and CT_00.txt would come before CT_1 if case were ignored or plain files were accepted.
TEST_F(DataLocation, DataFolderAndVolumeIdentifier) {
  const fs::path folder = m_dir / "export";
  fs::create_directories(folder / "CT_2");
  fs::create_directories(folder / "CT_1");
  fs::create_directories(folder / "ct_0");  // the prefix is case-sensitive
  Touch(folder / "CT_00.txt");              // not a folder
  const Location location(L"", {orvtest::W(folder)});
  EXPECT_EQ(location.GetDataFolder(Location::E_PACKAGED), orvtest::W(folder / "CT_1"));
  EXPECT_EQ(location.GetDataFolder(Location::E_INVALID), orvtest::W(folder / "CT_1"));

  struct VolumeCase {
    const char* file;
    const wchar_t* id;
  };
  // The identifier is the volume's file name without its extension, from after the first
  // underscore: "CT_12_A.vol" gives "12_A" and "a.b_c.vol" gives "c". Without an underscore the
  // whole name stays, as in "volume"; a folder without a .vol file gives an empty identifier.
  for (const VolumeCase& c : {VolumeCase{"CT_12345.vol", L"12345"}, VolumeCase{"CT_.vol", L""},
                              VolumeCase{"volume.vol", L"volume"}, VolumeCase{"CT_12_A.vol", L"12_A"},
                              VolumeCase{"a.b_c.vol", L"c"}, VolumeCase{"notes.txt", L""}}) {
    SCOPED_TRACE(c.file);
    // The file sits alone in its own folder, so no other case's volume can be picked up.
    const fs::path data = m_dir / "vol" / c.file / "data";
    Touch(data / c.file);
    const Location one(L"", {orvtest::W(data)});
    EXPECT_EQ(one.GetDataFolder(Location::E_PACKAGED), orvtest::W(data)) << "no CT_ folder: the folder itself";
    EXPECT_EQ(one.GetVolumeId(Location::E_PACKAGED), c.id);
    EXPECT_EQ(one.GetVolumeId(Location::E_STANDARD), L"");
  }
  EXPECT_EQ(Location(L"", {}).GetVolumeId(Location::E_PACKAGED), L"");
}

// The values are added step by step and none is removed, so each check also shows which key wins
// while the earlier ones are still present.
TEST_F(DataLocation, StandardDataFolderFromTheUserSettings) {
  orvtest::ScopedEnv env("ORV_DATALOC_ROOT", "/data/ct");
  const Location location(L"", {});
  // With no value set the folder is empty; no default path is made up.
  EXPECT_EQ(location.GetDataFolder(Location::E_STANDARD), L"");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Wow6432Node\\Halvex\\zrkd\\General", L"strDataDirectory",
                             L"%ORV_DATALOC_ROOT%/old");
  EXPECT_EQ(location.GetDataFolder(Location::E_STANDARD), L"/data/ct/old") << "the 32-bit view of the older key";
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\zrkd_v1.1\\General", L"strDataDirectory",
                             L"%ORV_DATALOC_ROOT%/new");
  // The older key still holds its value here, so the newer key takes precedence. The %NAME% part
  // is expanded from the environment variable set above.
  EXPECT_EQ(location.GetDataFolder(Location::E_STANDARD), L"/data/ct/new");
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Halvex\\zrkd_v1.1\\General", L"strDataDirectory", L"/m");
  // A machine-wide value does not replace the user's own.
  EXPECT_EQ(location.GetDataFolder(Location::E_STANDARD), L"/data/ct/new");
}

TEST_F(DataLocation, StatusIdentifierFromTheStateFile) {
  // Opening the stream truncates, so a repeated write to one path replaces the earlier text.
  auto write = [&](const fs::path& path, const std::string& xml) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << xml;
  };
  const std::string history =
      "<?xml version=\"1.0\"?><DENTAL_VIEWER><DV_STATUS_HISTORY>"
      "<DV_STATUS name=\"first\" uid=\"u-1\"/><DV_STATUS name=\"second\" uid=\"u-2\"/>"
      "</DV_STATUS_HISTORY></DENTAL_VIEWER>";
  struct StatusCase {
    const char* name;
    const char* file;
    std::string xml;
    const wchar_t* volumeId;
    const wchar_t* expected;
  };
  // The last DV_STATUS element counts: its uid, or its name when the uid is empty. A missing file,
  // a history without entries and text that does not parse give an empty result. Identifier 5
  // reads SLNR_5.xml and does not fall back to the file of identifier 6.
  const std::vector<StatusCase> cases = {
      {"last uid", "SLNR_5.xml", history, L"5", L"u-2"},
      {"empty uid gives the name", "SLNR_5.xml",
       "<DENTAL_VIEWER><DV_STATUS_HISTORY><DV_STATUS name=\"a\" uid=\"u\"/><DV_STATUS name=\"Quick 1\" uid=\"\"/>"
       "</DV_STATUS_HISTORY></DENTAL_VIEWER>",
       L"5", L"Quick 1"},
      {"history without the outer element", "SLNR_5.xml",
       "<DV_STATUS_HISTORY><DV_STATUS name=\"n\" uid=\"only\"/></DV_STATUS_HISTORY>", L"5", L"only"},
      {"no status element", "SLNR_5.xml", "<DENTAL_VIEWER><DV_STATUS_HISTORY/></DENTAL_VIEWER>", L"5", L""},
      {"file that does not parse", "SLNR_5.xml", "<DENTAL_VIEWER><DV_STATUS name=", L"5", L""},
      {"other identifier's file", "SLNR_6.xml", history, L"5", L""},
      {"empty identifier reads DVStatus.xml", "DVStatus.xml", history, L"", L"u-2"},
      {"identifier 0 reads DVStatus.xml", "DVStatus.xml", history, L"0", L"u-2"},
  };
  int n = 0;
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = m_dir / "status" / std::to_string(n++);
    write(folder / c.file, c.xml);
    const Location location(L"", {});
    EXPECT_EQ(location.GetStatusId(orvtest::W(folder), c.volumeId, Location::E_PACKAGED), c.expected);
    // The same valid file gives nothing in standard mode, so the mode is tested before the file's
    // content counts.
    EXPECT_EQ(location.GetStatusId(orvtest::W(folder), c.volumeId, Location::E_STANDARD), L"");
  }
  // SLNR_0.xml comes before DVStatus.xml for the empty identifier.
  const fs::path both = m_dir / "status" / "both";
  write(both / "DVStatus.xml", history);
  write(both / "SLNR_0.xml", "<DENTAL_VIEWER><DV_STATUS_HISTORY><DV_STATUS name=\"z\" uid=\"zero\"/>"
                             "</DV_STATUS_HISTORY></DENTAL_VIEWER>");
  EXPECT_EQ(Location(L"", {}).GetStatusId(orvtest::W(both), L"", Location::E_PACKAGED), L"zero");
}

// The notice is looked for beside the program file. Reading and showing are separate steps:
// reading gives empty text on failure, and showing empty text opens no box.
TEST_F(DataLocation, NoticeFileFromThePacker) {
  const fs::path program = PackedProgram(m_dir, "--before package-id");
  const Location location(orvtest::W(program), {});
  // Takes the message boxes in place of a user, so the test does not wait for a click.
  plat::ui::MessageBoxRecorder boxes;
  EXPECT_EQ(location.ReadNoticeFile(), L"") << "no Message.dat";
  location.ShowNotice(L"");
  EXPECT_TRUE(boxes.Boxes().empty());

  // Shift_JIS text: "注意 Demo" (0x92 0x8D 0x88 0xD3).
  const std::string sjis = "\x92\x8d\x88\xd3 Demo";
  auto writeNotice = [&](const std::string& phrase) { apptest::WriteNotice(m_dir / "Message.dat", phrase, sjis); };
  writeNotice(app::GetNoticePassPhrase());
  const std::wstring notice = location.ReadNoticeFile();
  EXPECT_EQ(notice, L"\u6ce8\u610f Demo");
  // The expected box has to be registered before ShowNotice runs, because the answer is needed
  // while the box is open.
  boxes.Expect(notice, 0, MB_OK, IDOK);
  location.ShowNotice(notice);
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();

  writeNotice("another phrase");
  EXPECT_EQ(location.ReadNoticeFile(), L"") << "a notice of another phrase is no notice";
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, app::kSecretsKey, app::kNoticePassPhraseValue, L"another phrase");
  // The file is the one that was just refused; only the registry phrase changed. The phrase is
  // therefore looked up on each read, and a machine value replaces the built-in one.
  EXPECT_EQ(location.ReadNoticeFile(), L"\u6ce8\u610f Demo");

  std::ofstream(m_dir / "Message.dat", std::ios::binary | std::ios::trunc) << "damaged!";
  EXPECT_EQ(location.ReadNoticeFile(), L"");
}

}  // namespace

namespace {

// Runs the record and folder readers with known secrets, then searches the log file for the
// expected lines and for the secrets themselves.
TEST_F(DataLocation, LogLinesNameTheStepsAndHoldNoSecret) {
  // The log is opened before the location object is used, so that the lines of the mode decision
  // reach it.
  const int channel = CSmartLog_::GetiLogFileAccessKey(orvtest::W(m_dir / "Voxa"), "DataLocationLog", L"", false,
                                                       false, false);
  ASSERT_EQ(channel, 0) << "the readers log on channel 0; this must be the program's first channel";
  orvtest::SetRegistryString(HKEY_LOCAL_MACHINE, app::kSecretsKey, app::kRecordKeyValue, L"Key-Of-The-Test!");
  const fs::path folder = m_dir / "export";
  Touch(folder / "ver_ctrl.txt");
  // The comment file is left out on purpose: the mode becomes E_INVALID and the log gets both
  // "Found" and "Unable to find" lines.
  Touch(folder / "CT_3" / "CT_3.vol");
  Location location(orvtest::W(PackedProgram(m_dir, "--before package-id-0815 --last pass-4711",
                                             HexOf(std::string("Key-Of-The-Test!") + '\0'))),
                    {orvtest::W(folder)});
  location.DetermineOpMode();
  ASSERT_EQ(location.m_iOpMode, Location::E_INVALID);
  // Shows that the password really was deciphered while the log was open; otherwise its absence
  // from the log would prove nothing.
  EXPECT_EQ(location.DecipherTrailerText(location.ReadTrailerBlock()), "pass-4711");
  // Has to be set before LoadRegistrySettings, whose log line repeats the value as 0x11.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, CSellanSettings::kLogsKey, L"iAdditionalLog", 0x11);
  CSellanSettings().LoadRegistrySettings();

  const std::string log = orvtest::ReadFile(orvtest::Narrow(CSmartLog_::GetFilePath(channel)));
  for (const std::string& line :
       {std::string("vNm2<| CSellanApp::DetermineOpMode()"), "h4M6 |     Found ver_ctrl in " + folder.string(),
        "h4M9 |     Unable to find comment file in " + folder.string(), std::string("v4M6 |     Found the volume data file"),
        std::string("TUoo |     Returning E_INVALID"), std::string("PRkc |     m_iLogConf = 0x11")})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // The key is searched without its final "!", so a log line holding a shortened key would be
  // caught as well.
  for (const char* secret : {"Key-Of-The-Test", "package-id-0815", "pass-4711", app::kBuiltInNoticePassPhrase})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

}  // namespace
