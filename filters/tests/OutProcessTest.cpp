// External runs through work files, with the test executable brq_test_filter (built on
// RunFromWorkFiles): work folder names and clean-up, the parameter file, bounds and paths, the
// failures of the executable, parallel runs, and the checks of the image-file reader.
#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <set>
#include <thread>

#include "FilterTestTools.h"
#include "filters/BrqFilter.h"
#include "filters/OutProcessFilter.h"
#include "filters/QuillonApp.h"
#include "platform/testsupport/RegistryValues.h"

namespace {

using namespace filtertest;

constexpr const wchar_t* kAEKey = L"Software\\Halvex\\QVFilter\\SoftwareAE";
const std::string kTestExe = std::string(ORVELLA_BIN_DIR) + "/brq_test_filter";
constexpr const wchar_t* kCommand =
    L"BRQ,XPixelSizeInMm=0.1,YPixelSizeInMm=0.1,ZeroMaskValue=0.00001,XZeroMaskRadiusInMm=5,YZeroMaskRadiusInMm=5,"
    L"HighLpPerMmMin=2,HighLpPerMmMax=4,BoostPlusLevel=2";

// Directory order is unspecified; sorting lets the tests address entries by index. Subfolders are
// listed but not entered.
std::vector<fs::path> Entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The registry of an installation that runs BRQ in the test executable with a work root that has
// blanks in its path.
class ExternalRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root = orvtest::MakeTempDir("ext") / "work root with blanks";
    record = orvtest::MakeTempDir("record");
    fs::create_directories(root);
    orvtest::SetRegistryString(HKEY_CURRENT_USER, kAEKey, L"strBrqProcessExe", plat::FromUtf8(kTestExe));
    // The final slash puts the work folders inside the root. Without it the generated name would
    // be joined to the last part of the path, as the WorkFolder test shows.
    orvtest::SetRegistryString(HKEY_CURRENT_USER, kAEKey, L"strWorkDirectory", orvtest::W(root) + L"/");
    SetExternal(1);
  }
  static void SetExternal(DWORD on) {
    orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, kAEKey, L"dwBrqUsesExternalExe", on);
  }
  // The image is taken by value, so the caller's input stays usable for a second run. kDone also
  // comes back when the executable fails, so a test has to look at the pixels to notice a failure.
  static std::vector<unsigned short> Filter(std::vector<unsigned short> image, int w, int h) {
    CQuillonApp app;
    EXPECT_EQ(app.FilterFor16bit(w, h, image.data(), kCommand), CQuillonApp::kDone);
    return image;
  }

  // Built before SetUp writes its values and, as the first member, destroyed last.
  orvtest::ScopedRegistry registry;
  fs::path root, record;
  // The tests set both variables with plain setenv and do not reset them at their end; that is
  // left to these two scopes.
  orvtest::ScopedEnv recordEnv{"ORVELLA_BRQ_TEST_RECORD", nullptr};
  orvtest::ScopedEnv modeEnv{"ORVELLA_BRQ_TEST_MODE", nullptr};
};

TEST_F(ExternalRun, ExecutableGetsTheWorkFilesAndTheFolderGoes) {
  ::setenv("ORVELLA_BRQ_TEST_RECORD", record.c_str(), 1);
  const std::vector<unsigned short> input = RandomPixels<unsigned short>(120 * 90, 4, 4000);
  const std::vector<unsigned short> external = Filter(input, 120, 90);
  SetExternal(0);
  // Exact equality means that neither the parameter text nor the image file loses a bit on the way
  // out and back.
  EXPECT_EQ(external, Filter(input, 120, 90));
  // Without this check, two runs that both did nothing would pass the comparison above.
  EXPECT_NE(external, input);
  EXPECT_TRUE(Entries(root).empty());

  const std::vector<fs::path> files = Entries(record);
  ASSERT_EQ(files.size(), 2u);
  // The recorded parameter file is named after the work folder plus ".0" and sorts first. The
  // third group of the identifier is matched with lowercase letters, the others with uppercase.
  const std::regex name(R"(QVFilter_\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9a-f]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}\.0)");
  EXPECT_TRUE(std::regex_match(files[0].filename().string(), name)) << files[0];
  // Fourteen values, each ended by CR LF. The mask value given as 0.00001 in the command is
  // written as 1e-05.
  EXPECT_EQ(orvtest::ReadFile(files[0]),
            "0.1\r\n0.1\r\n1e-05\r\n5\r\n5\r\n2\r\n4\r\n0\r\n0\r\n0\r\n0.2\r\n0.2\r\n0\r\n65535\r\n");
  // One argument, the base path inside the work folder, blanks and all.
  EXPECT_EQ(orvtest::ReadFile(files[1]), (root / files[0].stem()).string() + "/_BRQ_");
}

TEST_F(ExternalRun, FailuresAndAThirdFile) {
  const std::vector<unsigned short> input = RandomPixels<unsigned short>(64 * 64, 9, 4000);
  CArray2D<float> stretched(0, 63, 0, 63);
  for (long long i = 0; i < stretched.m_llCount; ++i) stretched.m_ptData[i] = input[static_cast<std::size_t>(i)];
  // The expected image goes through the same stretch and the same float to 16-bit assignment as
  // the product code's result, so the bytes can be compared exactly.
  CQuillonApp::StretchToBlockMeanRange(16, stretched);
  CArray2D<unsigned short> expected;
  expected = stretched;

  // An executable that exits at once: the image comes back unfiltered, stretched; the folder goes.
  ::setenv("ORVELLA_BRQ_TEST_MODE", "exit", 1);
  const std::vector<unsigned short> quit = Filter(input, 64, 64);
  EXPECT_EQ(std::memcmp(quit.data(), expected.m_ptData, quit.size() * 2), 0);
  EXPECT_TRUE(Entries(root).empty());

  // A third file: all three deleted, the (now empty) folder stays.
  ::setenv("ORVELLA_BRQ_TEST_MODE", "third", 1);
  Filter(input, 64, 64);
  // The root was empty after the previous run, so the single entry is the folder of this one.
  const std::vector<fs::path> left = Entries(root);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(fs::is_directory(left[0]));
  EXPECT_TRUE(Entries(left[0]).empty());
  fs::remove(left[0]);

  // A bare name that is not beside the library: the filter runs in process.
  ::unsetenv("ORVELLA_BRQ_TEST_MODE");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, kAEKey, L"strBrqProcessExe", L"ABrqFilter.exe");
  const std::vector<unsigned short> missing = Filter(input, 64, 64);
  // Unlike the executable that exits, a missing one still gives the complete in-process result,
  // not just the stretched image.
  SetExternal(0);
  EXPECT_EQ(missing, Filter(input, 64, 64));
  EXPECT_EQ(ResolveBesideLibrary(L"ABrqFilter.exe"), plat::FromUtf8(ORVELLA_BIN_DIR) + L"/ABrqFilter.exe");
}

TEST_F(ExternalRun, HangingExecutableIsEndedAtTheTimeOut) {
  ::setenv("ORVELLA_BRQ_TEST_MODE", "hang", 1);
  // Uneven bounds that do not start at zero, 44 x 29 elements, so that a failed run that resets or
  // recentres the image would be noticed.
  CArray2D<float> image(-3, 40, 2, 30);
  for (long long i = 0; i < image.m_llCount; ++i) image.m_ptData[i] = float(i);
  const CArray2D<float> original(image);
  CBrqFilterParams p;
  p.m_fXPixelSizeInMm = p.m_fYPixelSizeInMm = 0.1f;
  p.m_strWorkDirectory = (root / "hang").string();
  fs::create_directories(root / "hang");
  EXPECT_FALSE(ApplyBrqFrequencyFilter(p, image, kTestExe, 300));
  EXPECT_EQ(std::memcmp(image.m_ptData, original.m_ptData, sizeof(float) * image.m_llCount), 0);

  CCreateProcess process(200);
  // Run answers true because the process was started; how it ended is told by TimedOut and
  // Succeeded.
  ASSERT_TRUE(process.Run({plat::FromUtf8(kTestExe), L"x"}, true, true, L""));
  EXPECT_TRUE(process.TimedOut());
  EXPECT_FALSE(process.Succeeded());
  // Signal 0 sends nothing and only tests whether the process exists. A killed process that nobody
  // waited for would still exist as a zombie and give 0.
  EXPECT_EQ(::kill(process.ProcessId(), 0), -1);  // killed and reaped

  CCreateProcess notThere;
  EXPECT_FALSE(notThere.Run({L"/nonexistent/brq"}, true, true, L""));
}

TEST_F(ExternalRun, EightThreadsUseEightFolders) {
  ::setenv("ORVELLA_BRQ_TEST_RECORD", record.c_str(), 1);
  std::vector<std::vector<unsigned short>> inputs, outputs(8);
  // Each seed gives a different image, so a thread that read another thread's files would return
  // the wrong pixels.
  for (unsigned i = 0; i < 8; ++i) inputs.push_back(RandomPixels<unsigned short>(80 * 60, 100 + i, 4000));
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it. Each thread writes its
  // own element of a vector that already has its full size, so no lock is needed.
  for (std::size_t i = 0; i < 8; ++i) threads.emplace_back([&, i] { outputs[i] = Filter(inputs[i], 80, 60); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(Entries(record).size(), 16u);  // eight folders, a parameter file and an argument each
  EXPECT_TRUE(Entries(root).empty());
  // The switch is shared by all runs and may change only after the threads have been joined.
  SetExternal(0);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(outputs[i], Filter(inputs[i], 80, 60)) << i;
}

// The generic exchange: the folder is the argument and the files are "_OPF_.0" / "_OPF_.1".
class CTestOutProcess : public COutProcessFilter<CArray2D<float>> {
 public:
  using COutProcessFilter::COutProcessFilter;
  // Reading and filtering happen in the test executable, which has its own filter. This class only
  // plays the calling side, so these overrides are stubs.
  void ReadParams(const std::wstring&) override {}
  void WriteParams(const std::wstring& path) override {
    // The values follow the order of the parameter file checked above: the two pixel sizes, three
    // zeros, then the frequency limits 1 and 2. They must agree with the parameters of the
    // in-process run in WorkFileExchange.
    std::ofstream(orvtest::Narrow(path), std::ios::binary) << "0.1\r\n0.1\r\n0\r\n0\r\n0\r\n1\r\n2\r\n";
  }
  bool Apply(CArray2D<float>&) override { return false; }
};

TEST_F(ExternalRun, WorkFileExchange) {
  // Bounds from -256 travel both ways; a folder with blanks reaches the executable whole.
  const fs::path folder = root / "exchange folder";
  fs::create_directories(folder);
  // 200 columns by 156 rows, with both axes wholly below zero.
  CArray2D<float> image(-256, -57, -256, -101);
  for (long long i = 0; i < image.m_llCount; ++i) image.m_ptData[i] = float((i * 37) % 1000);
  CArray2D<float> inProcess(image);
  CBrqFilterParams p;
  p.m_fXPixelSizeInMm = p.m_fYPixelSizeInMm = 0.1f;
  p.m_fHighLpPerMmMin = 1.0f;
  p.m_fHighLpPerMmMax = 2.0f;
  // The empty executable name makes this call filter in process.
  ApplyBrqFrequencyFilter(p, inProcess, std::string());

  CTestOutProcess filter(orvtest::W(folder) + L"/");
  // The slash given to the constructor is not part of the reported folder name.
  EXPECT_EQ(filter.WorkFolder(), orvtest::W(folder));
  ASSERT_TRUE(filter.RunExternal(image, plat::FromUtf8(kTestExe)));
  EXPECT_EQ(image.m_iXMin, -256);
  EXPECT_EQ(image.m_iYMin, -256);
  EXPECT_EQ(image.m_iXMax, -57);
  EXPECT_EQ(image.m_iYMax, -101);
  EXPECT_EQ(std::memcmp(image.m_ptData, inProcess.m_ptData, sizeof(float) * image.m_llCount), 0);
  int deleted = 0;
  EXPECT_TRUE(CleanWorkFolder(orvtest::W(folder), &deleted));
  // Two deletions that empty the folder show that the result came back in one of the two work
  // files and not in a third.
  EXPECT_EQ(deleted, 2);
  EXPECT_FALSE(fs::exists(folder));

  // Failures answer false and leave the image; an empty or missing executable starts nothing.
  fs::create_directories(folder);
  const CArray2D<float> before(image);
  filter.SetTimeout(300);
  for (const char* mode : {"exit", "hang"}) {
    ::setenv("ORVELLA_BRQ_TEST_MODE", mode, 1);
    EXPECT_FALSE(filter.RunExternal(image, plat::FromUtf8(kTestExe))) << mode;
    EXPECT_EQ(std::memcmp(image.m_ptData, before.m_ptData, sizeof(float) * image.m_llCount), 0);
  }
  // The folder is removed first, so the last check can show that a run that starts nothing does
  // not create it either.
  fs::remove_all(folder);
  EXPECT_FALSE(filter.RunExternal(image, L""));
  EXPECT_FALSE(filter.RunExternal(image, L"/nonexistent/brq"));
  EXPECT_FALSE(fs::exists(folder));

  // The executable's side with the image file alone: both names reported, nothing filtered.
  fs::create_directories(folder);
  image.SaveBinary(orvtest::W(folder / "_OPF_.1"));
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(CTestOutProcess(orvtest::W(folder)).RunFromWorkFiles(image));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "File not found: " + (folder / "_OPF_.0").string() + "\nFile not found: " + (folder / "_OPF_.1").string() +
                "\n");
}

TEST(WorkFolder, NamesAndCreation) {
  const fs::path dir = orvtest::MakeTempDir("folders");
  const std::wstring sibling = MakeWorkFolderName(orvtest::W(dir / "Work"));
  EXPECT_EQ(sibling.rfind(orvtest::W(dir / "WorkQVFilter_{"), 0), 0u);
  // 38 is the length of the identifier in braces: 32 hex digits, 4 hyphens and 2 braces.
  EXPECT_EQ(sibling.size(), orvtest::W(dir / "WorkQVFilter_").size() + 38);

  const std::wstring folder = MakeWorkFolderName(orvtest::W(dir / "deeper" / "root") + L"/");
  EXPECT_NE(folder, MakeWorkFolderName(orvtest::W(dir / "deeper" / "root") + L"/"));
  // Neither "deeper" nor "root" exists yet, so the parent folders are created as well.
  ASSERT_TRUE(CreateNewWorkFolder(folder));
  // Only the owner may read, write or enter the folder, mode 0700.
  EXPECT_EQ(fs::status(orvtest::Narrow(folder)).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_FALSE(CreateNewWorkFolder(folder));  // an existing folder is never taken over

  // Files other than the two work files keep the folder; a folder that cannot go raises its text.
  std::ofstream(orvtest::Narrow(folder) + "/a.0") << "x";
  // Starts at -1, so that the count seen afterwards must have been written by the call.
  int deleted = -1;
  // One file instead of two: it is deleted and counted, but the answer is false and the folder
  // stays for the next step.
  EXPECT_FALSE(CleanWorkFolder(folder, &deleted));
  EXPECT_EQ(deleted, 1);
  // With both work files present the clean-up goes on to remove the folder, and this subfolder
  // makes that removal fail.
  fs::create_directory(orvtest::Narrow(folder) + "/sub");
  std::ofstream(orvtest::Narrow(folder) + "/a.0") << "x";
  std::ofstream(orvtest::Narrow(folder) + "/a.1") << "x";
  try {
    CleanWorkFolder(folder);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "Can't remove directory " + orvtest::Narrow(folder));
  }
}

TEST(WorkFileReader, DamagedImageFilesRaiseTheReadersText) {
  const fs::path dir = orvtest::MakeTempDir("reader");
  CArray2D<float> good(-2, 5, 1, 4);
  for (long long i = 0; i < good.m_llCount; ++i) good.m_ptData[i] = float(i);
  good.SaveBinary(orvtest::W(dir / "good.1"));
  const std::string bytes = orvtest::ReadFile(dir / "good.1");
  // A header of 28 bytes, then 8 columns by 4 rows of 4-byte floats.
  ASSERT_EQ(bytes.size(), 28u + 32 * 4);

  const auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir / name, std::ios::binary) << content;
    return (dir / name).string();
  };
  std::string wrongId = bytes;
  // The replacement has the same eight characters in length, so the rest of the header keeps its
  // place.
  wrongId.replace(4, 8, "CArray3D");
  std::string larger = bytes;
  const std::int32_t bigX = 1000000;
  // The header now claims far more columns than the file has data for, so the size must be checked
  // before the bounds are taken over.
  std::memcpy(larger.data() + 16, &bigX, 4);
  struct Case {
    std::string path;
    std::string text;
  };
  const Case cases[] = {
      {write("short.1", bytes.substr(0, bytes.size() - 3)), "do not match the size of Binary file"},
      {write("header.1", bytes.substr(0, 10)), "illegal ID"},
      {write("empty.1", ""), "illegal ID"},
      {write("id.1", wrongId), "CArray2D::LoadBinary : illegal ID CArray3D in Binary file"},
      {write("larger.1", larger), "do not match the size of Binary file"},
      {write("longer.1", bytes + "abcd"), "do not match the size of Binary file"},
      {(dir / "none.1").string(), "CifstreamBinary::CifstreamBinary : can't open file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    CArray2D<float> image(0, 3, 0, 3);
    try {
      // ReadBrqResult takes the base path and adds the ".1" itself, so the last two characters are
      // cut off.
      ReadBrqResult(CBrqFilterParams(), c.path.substr(0, c.path.size() - 2), image);
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::string& text) {
      EXPECT_NE(text.find(c.text), std::string::npos) << text;
      EXPECT_NE(text.find(c.path), std::string::npos) << text;
    }
    EXPECT_EQ(image.m_iXMax, 3);  // the image stays as it was
  }
  CArray2D<float> image;
  LoadCheckedImageFile(orvtest::W(dir / "good.1"), image);
  EXPECT_EQ(image.m_iXMin, -2);
  // Elements are stored row by row from the lower bounds: (4 - 1) x 8 + (5 + 2) = 31, the last
  // one.
  EXPECT_EQ(image(5, 4), 31.0f);
}

}  // namespace
