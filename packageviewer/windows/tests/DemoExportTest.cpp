// Demo export: what the maker writes opens in the exported-data viewer's document, and the README's
// command shows the viewer's window on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QImage>

#include "ExportFixture.h"
#include "packageviewer/model/SliceBitmap.h"
#include "packageviewer/windows/PellarDoc.h"
#include "platform/testsupport/References.h"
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
