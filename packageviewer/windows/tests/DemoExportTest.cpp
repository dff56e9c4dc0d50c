// Demo export: what the maker writes opens in the exported-data viewer's document, and the README's
// command shows the viewer's window on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <QImage>

#include "ExportFixture.h"
#include "packageviewer/model/PhotoIndex.h"
#include "packageviewer/model/SliceBitmap.h"
#include "packageviewer/windows/PellarDoc.h"
#include "platform/testsupport/References.h"
#include "platform/text/NumberText.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/ui/core/MessageBox.h"

namespace fs = std::filesystem;

namespace {

fs::path MakeDemoExport(const std::string& size) {
  const fs::path folder = orvtest::MakeTempDir("demoexport") / "export";
  const std::string command = orvtest::Quote(fs::path(ORVELLA_BIN_DIR) / "make_demo_export") + " " +
                              orvtest::Quote(folder) + " --size " + size;
  EXPECT_EQ(orvtest::RunCommand(command), 0) << command;
  return folder;
}

// The command line as one argument of sh -c '...'.
std::string ShellQuoted(const std::string& script) {
  std::string quoted = "'";
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a scenario of the X driver (scripts/pellar_x_drive.py) with the program on the export, on
// a virtual display of its own; its output in *pOutput. The exit status: 0 when the checks held.
int DriveOnDisplay(const std::string& scenario, const fs::path& program, const fs::path& folder, std::string* pOutput,
                   const std::string& screen = "1280x1024") {
  const fs::path work = folder.parent_path() / ("drive_" + scenario);
  fs::create_directories(work);
  const std::string driver = std::string(orvtest::kPython) + " " +
                             orvtest::Quote(fs::path(ORVELLA_TEST_DATA).parent_path() / "scripts" / "pellar_x_drive.py") +
                             " " + scenario + " " + orvtest::Quote(program) + " " + orvtest::Quote(folder) + " " +
                             orvtest::Quote(work);
  const std::string command = std::string("unset QT_QPA_PLATFORM; ") + orvtest::kXvfbRun +
                              " -s '-screen 0 " + screen + "x24' sh -c " + ShellQuoted(driver) + " 2>&1";
  const int code = orvtest::RunCommand(command, pOutput);
  std::printf("%s", pOutput->c_str());  // the figures of the checks
  return code;
}

#define PVTEST_REQUIRE_DISPLAY()         \
  ORVTEST_REQUIRE_PROGRAM("xvfb-run");   \
  ORVTEST_REQUIRE_PROGRAM("xdotool");    \
  ORVTEST_REQUIRE_PROGRAM("import");     \
  ORVTEST_REQUIRE_PYTHON("numpy");       \
  PVTEST_REQUIRE_PIL()

}  // namespace

TEST(DemoExport, OpensInTheViewersDocument) {
  const fs::path folder = MakeDemoExport("40x30x20");
  plat::ui::MessageBoxRecorder boxes;
  pellar::CPellarDoc doc(orvtest::W(folder));
  ASSERT_TRUE(doc.m_bDataSetLoaded);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_DOUBLE_EQ(doc.m_dVersion, 1.2);
  EXPECT_DOUBLE_EQ(doc.m_info.m_dSliceInterval, 2.5);  // 100 mm over 40 samples
  ASSERT_EQ(doc.m_mapSliceZ.size(), 20u);
  ASSERT_EQ(doc.m_mapSliceY.size(), 30u);
  ASSERT_EQ(doc.m_mapSliceX.size(), 40u);
  // Numbered from the middle slice, each stack with the sizes of its plane.
  EXPECT_EQ(doc.m_mapSliceZ.count(L"SLZ+000.BMP"), 1u);
  EXPECT_EQ(doc.m_mapSliceZ.count(L"SLZ-010.BMP"), 1u);
  EXPECT_EQ(doc.m_mapSliceZ.count(L"SLZ+009.BMP"), 1u);
  const pellar::CSliceBitmap& axial = *doc.m_mapSliceZ.at(L"SLZ+000.BMP");
  EXPECT_EQ(axial.Width(), 40);
  EXPECT_EQ(axial.Height(), 30);
  EXPECT_EQ(doc.m_mapSliceY.at(L"SLY+000.BMP")->Height(), 20);
  EXPECT_EQ(doc.m_mapSliceX.at(L"SLX+000.BMP")->Width(), 30);
  // Air around the head, bone and teeth brighter than soft tissue.
  int darkest = 255, brightest = 0;
  for (int y = 0; y < axial.Height(); ++y)
    for (int x = 0; x < axial.Width(); ++x) {
      darkest = std::min<int>(darkest, axial.Row(y)[x]);
      brightest = std::max<int>(brightest, axial.Row(y)[x]);
    }
  EXPECT_LT(darkest, 10);
  EXPECT_GT(brightest, 150);
  ASSERT_FALSE(doc.m_patientInfo.empty());
  EXPECT_EQ(doc.m_patientInfo[1].second, L"\u30c7\u30e2 Phantom");
}

// Shell: waits up to 60 s for the viewer's titled window; found is 0 when it came. xdotool's own
// wait (--sync) ends with an X error when a window goes away while it walks the window tree, as
// the launcher's and the viewer's short-lived windows do, so each look is its own call.
constexpr char kFindViewer[] =
    "found=1; for i in $(seq 120); do "
    "if xdotool search --name 'Pellar - export' >/dev/null 2>&1; then found=0; break; fi; sleep 0.5; done; ";

TEST(DemoExport, TheReadmeCommandShowsTheViewersWindow) {
  ORVTEST_REQUIRE_PROGRAM("xvfb-run");
  ORVTEST_REQUIRE_PROGRAM("xdotool");
  const fs::path folder = MakeDemoExport("60x60x40");
  // The viewer on a virtual display; xdotool waits for its titled window, then the viewer ends.
  const std::string script = orvtest::Quote(fs::path(ORVELLA_BIN_DIR) / "Pellar") + " " + orvtest::Quote(folder) +
                             " & pid=$!; " + kFindViewer + "kill $pid; wait $pid; exit $found";
  std::string quoted;
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string command = std::string("unset QT_QPA_PLATFORM; ") + orvtest::kXvfbRun +
                              " -s '-screen 0 1280x1024x24' sh -c '" + quoted + "' 2>&1";
  std::string output;
  EXPECT_EQ(orvtest::RunCommand(command, &output), 0) << output;
}

TEST(DemoExport, TheLauncherOpensTheViewerWithItsFourCells) {
  ORVTEST_REQUIRE_PROGRAM("xvfb-run");
  ORVTEST_REQUIRE_PROGRAM("xdotool");
  ORVTEST_REQUIRE_PROGRAM("import");
  ORVTEST_REQUIRE_PYTHON("numpy");
  PVTEST_REQUIRE_PIL();
  orvtest::QtApp();
  const fs::path folder = MakeDemoExport("120x100x80");
  // As the README's run lays it out: the launcher on top, the built viewer as the 64-bit build.
  fs::copy_file(fs::path(ORVELLA_BIN_DIR) / "BrannoxPellar", folder / "Brannox");
  fs::create_directories(folder / "bin" / "x64");
  fs::create_symlink(fs::canonical(fs::path(ORVELLA_BIN_DIR) / "Pellar"), folder / "bin" / "x64" / "Pellar");
  // The middle Z slice after the document's grey mapping.
  const fs::path ref = folder.parent_path() / "zref.png";
  {
    pellar::CPellarDoc doc(orvtest::W(folder));
    ASSERT_TRUE(doc.m_bDataSetLoaded);
    doc.CloseSplashScreen();
    QImage z = QImage::fromData(QByteArray::fromStdString(pellar::EncodeBitmapFile(*doc.m_mapSliceZ.begin()->second)), "BMP")
                   .convertToFormat(QImage::Format_RGB32);
    doc.ApplyImageFilter(z);
    ASSERT_TRUE(z.save(QString::fromStdString(ref.string())));
  }
  const fs::path shot = folder.parent_path() / "pellar.png";
  // The viewer ends with the display; closing it first is a courtesy that may meet the same X error.
  const std::string script = orvtest::Quote(folder / "Brannox") + "; " + kFindViewer +
                             "[ $found = 0 ] || exit 1; sleep 3; import -window root " + orvtest::Quote(shot) +
                             "; xdotool search --name 'Pellar - export' windowkill 2>/dev/null; exit 0";
  std::string quoted;
  for (char c : script) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  const std::string command = std::string("unset QT_QPA_PLATFORM; ") + orvtest::kXvfbRun +
                              " -s '-screen 0 1280x1024x24' sh -c '" + quoted + "' 2>&1";
  std::string output;
  ASSERT_EQ(orvtest::RunCommand(command, &output), 0) << output;
  const std::string check = std::string(orvtest::kPython) + " " +
                            orvtest::Quote(fs::path(ORVELLA_TEST_DATA).parent_path() / "scripts" / "pellar_screen_check.py") + " " +
                            orvtest::Quote(shot) + " " + orvtest::Quote(ref) + " 120 100 80";
  EXPECT_EQ(orvtest::RunCommand(check, &output), 0) << output;
  std::printf("%s", output.c_str());  // the figures of the check
}

// Each driven on a copy of the demo export, with the built program (beside it the shipped theme).
TEST(DemoExportDriven, FileExitClosesTheViewer) {
  PVTEST_REQUIRE_DISPLAY();
  const fs::path folder = MakeDemoExport("60x60x40");
  std::string output;
  EXPECT_EQ(DriveOnDisplay("exit", fs::path(ORVELLA_BIN_DIR) / "Pellar", folder, &output), 0) << output;
}

TEST(DemoExportDriven, ViewStatusBarHidesAndShowsTheStatusBar) {
  PVTEST_REQUIRE_DISPLAY();
  const fs::path folder = MakeDemoExport("60x60x40");
  std::string output;
  EXPECT_EQ(DriveOnDisplay("statusbar", fs::path(ORVELLA_BIN_DIR) / "Pellar", folder, &output), 0) << output;
}

TEST(DemoExportDriven, TheFloatedHistogramPaneChangesTheSlices) {
  PVTEST_REQUIRE_DISPLAY();
  const fs::path folder = MakeDemoExport("60x60x40");
  std::string output;
  EXPECT_EQ(DriveOnDisplay("histogram", fs::path(ORVELLA_BIN_DIR) / "Pellar", folder, &output), 0) << output;
}

TEST(DemoExportDriven, RepeatedCancelsEndTheExportCleanly) {
  PVTEST_REQUIRE_DISPLAY();
  // Large slices: each file takes a while, so the clicks come while one is written.
  const fs::path folder = MakeDemoExport("400x400x160");
  std::string output;
  EXPECT_EQ(DriveOnDisplay("export", fs::path(ORVELLA_BIN_DIR) / "Pellar", folder, &output), 0) << output;
}

TEST(DemoExportDriven, WithoutAThemeEveryToolBarButtonShowsItsIcon) {
  PVTEST_REQUIRE_DISPLAY();
  const fs::path folder = MakeDemoExport("60x60x40");
  // The program alone in a folder of its own: no Theme beside it.
  const fs::path alone = folder.parent_path() / "bin";
  fs::create_directories(alone);
  fs::copy_file(fs::path(ORVELLA_BIN_DIR) / "Pellar", alone / "Pellar");
  ASSERT_FALSE(fs::exists(alone / "Theme"));
  std::string output;
  EXPECT_EQ(DriveOnDisplay("icons", alone / "Pellar", folder, &output), 0) << output;
}

// The demo export as the README opens it, on a 1600 x 1000 screen: the panes' contents and the
// overview are legible, the Information pane's orders are images, "Range" is a group box.
TEST(DemoExportDriven, TheOpeningWindowShowsLegiblePanes) {
  PVTEST_REQUIRE_DISPLAY();
  const fs::path folder = MakeDemoExport("200x200x150");
  std::string output;
  EXPECT_EQ(DriveOnDisplay("panes", fs::path(ORVELLA_BIN_DIR) / "Pellar", folder, &output, "1600x1000"), 0) << output;
}

// The rulers between the slice windows and below them carry whole numbers, the status bar shown.
TEST(DemoExportDriven, TheRulersCarryWholeNumbers) {
  PVTEST_REQUIRE_DISPLAY();
  const fs::path folder = MakeDemoExport("200x200x150");
  std::string output;
  EXPECT_EQ(DriveOnDisplay("rulers", fs::path(ORVELLA_BIN_DIR) / "Pellar", folder, &output, "1600x1000"), 0) << output;
}

namespace {

// The largest resident size in kB of the program's run on the export, as /usr/bin/time -v reports
// it; the run ends by the scenario "peak" of the X driver. -1 when the run failed.
long PeakKilobytes(const fs::path& folder, const std::string& ending) {
  std::string output;
  const fs::path program = fs::path(ORVELLA_BIN_DIR) / "Pellar";
  if (DriveOnDisplay("peak_" + ending, program, folder, &output) != 0) return -1;
  const std::size_t at = output.find("Maximum resident set size (kbytes):");
  if (at == std::string::npos) return -1;
  return std::stol(output.substr(output.find(':', at) + 1));
}

// The export's archive replaced by one whose data area is one bitmap of about 1 MB and whose
// index the function fills, given the size of that data area.
void WriteHostileArchive(const fs::path& folder, const std::function<void(pellar::CPhotoIndex&, std::int32_t)>& fill) {
  pellar::CSliceBitmap bitmap;
  bitmap.Create(1024, 1000, 8);
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x) bitmap.Row(y)[x] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
  const std::string data = pellar::EncodeBitmapFile(bitmap);
  pellar::CPhotoIndex index;
  fill(index, static_cast<std::int32_t>(data.size()));
  std::vector<BYTE> head;
  {
    plat::CArchive ar(head, plat::CArchive::store);
    index.Serialize(ar);
  }
  std::ofstream out(folder / "CT_Series" / "slices.pak", std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
  out << data;
}

void AddEntry(pellar::CPhotoIndex& index, const std::string& name, std::int32_t offset, std::int32_t size) {
  auto pEntry = std::make_unique<pellar::CPhotoObject>();
  pEntry->SetName(name);
  pEntry->m_nDataOffset = offset;
  pEntry->m_nDataSize = size;
  index.Add(std::move(pEntry));
}

}  // namespace

TEST(DemoExportDriven, HostileArchivesAreRefusedWithinTheDemosMemory) {
  PVTEST_REQUIRE_DISPLAY();
  ORVTEST_REQUIRE_PROGRAM("/usr/bin/time");
  const fs::path demo = MakeDemoExport("200x200x150");
  const long demoPeak = PeakKilobytes(demo, "shown");
  ASSERT_GT(demoPeak, 0);
  std::printf("demo export: %ld kB at most\n", demoPeak);
  struct Case {
    const char* what;
    std::function<void(pellar::CPhotoIndex&, std::int32_t)> entries;
    const wchar_t* cause;
  } cases[] = {
      {"300 entries on the same megabyte",
       [](pellar::CPhotoIndex& index, std::int32_t dataSize) {
         for (int i = 0; i < 300; ++i) AddEntry(index, orvtest::Narrow(plat::FormatText(L"SLZ%+04d.BMP", i)), 0, dataSize);
       },
       L"overlap"},
      {"entries claiming more than the file",
       [](pellar::CPhotoIndex& index, std::int32_t dataSize) {
         for (int i = 0; i < 300; ++i)
           AddEntry(index, orvtest::Narrow(plat::FormatText(L"SLZ%+04d.BMP", i)), i * (dataSize / 300), dataSize);
       },
       L"outside the data area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path hostile = MakeDemoExport("60x60x40");
    WriteHostileArchive(hostile, c.entries);
    {
      // Refused with the load's message, as a truncated archive is; nothing kept.
      plat::ui::MessageBoxRecorder boxes;
      pellar::CPellarDoc doc(orvtest::W(hostile));
      EXPECT_FALSE(doc.m_bDataSetLoaded);
      EXPECT_TRUE(doc.m_mapSliceZ.empty() && doc.m_mapSliceY.empty() && doc.m_mapSliceX.empty());
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      const std::wstring text = boxes.Boxes()[0].text;
      const std::wstring head = L"The image archive " + orvtest::W(hostile / "CT_Series" / "slices.pak") + L" cannot be loaded.";
      EXPECT_EQ(text.rfind(head, 0), 0u) << orvtest::Narrow(text);
      EXPECT_NE(text.find(c.cause), std::wstring::npos) << orvtest::Narrow(text);
    }
    // The program on it: its messages answered, it ends having taken less than twice the demo's memory.
    const long peak = PeakKilobytes(hostile, "refused");
    std::printf("%s: %ld kB at most\n", c.what, peak);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 2 * demoPeak);
  }
}
