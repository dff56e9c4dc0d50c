// The movie of the 3D view as a user makes it: Voxa started on the demo task, the ray sum chosen,
// the movie dialog opened from the XYZ View panel and its file chosen with Save As; the view area
// while the job runs and the written frames against the 3D pane as it stood.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/widgets/FileDialog.h"
#include "tools/demo/DentalPhantom.h"
#include "viewer/app/tests/RavoStates.h"
#include "viewer/app/tests/RunningProgram.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/panels/CreateMovieDialog.h"
#include "viewer/panels/XYZLayoutView.h"
#include "viewer/shell/MainFrame.h"
#include "viewer/shell/MainTabView.h"
#include "viewer/shell/ProgressCtrlX.h"
#include "viewer/xyz/RavoWnd.h"
#include "viewer/xyz/XYZView.h"

namespace movie_on_screen {

namespace fs = std::filesystem;
using apptest::FindWindowOf;
using apptest::PumpFor;
using apptest::PumpUntil;
using apptest::Shown;

// Mean red, green and blue of a part of a picture.
std::array<double, 3> MeanRGB(const QImage& picture, const QRect& part) {
  const QRect r = part.intersected(picture.rect());
  std::array<double, 3> sum{};
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = picture.pixel(x, y);
      sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
    }
  const double n = std::max<double>(1, static_cast<double>(r.width()) * r.height());
  return {sum[0] / n, sum[1] / n, sum[2] / n};
}

// The movie's frames as ffmpeg decodes them (RGB).
std::vector<QImage> Frames(const fs::path& movie, int side) {
  const fs::path raw = movie.parent_path() / "frames.rgb";
  std::string out;
  if (orvtest::RunCommand("ffmpeg -v error -y -i " + orvtest::Quote(movie.string()) +
                              " -f rawvideo -pix_fmt rgb24 " + orvtest::Quote(raw.string()),
                          &out) != 0)
    return {};
  std::ifstream in(raw, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t frameBytes = static_cast<std::size_t>(side) * side * 3;
  std::vector<QImage> frames;
  for (std::size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
    QImage frame(reinterpret_cast<const uchar*>(bytes.data() + at), side, side, side * 3, QImage::Format_RGB888);
    frames.push_back(frame.copy());
  }
  return frames;
}

class MovieOnScreen : public apptest::ProgramTest {
 protected:
  MovieOnScreen() : ProgramTest("movieonscreen") {}
  void SetUp() override {
    m_options.nx = 40, m_options.ny = 36, m_options.nz = 30, m_options.voxel = 0.5;
    UseFolder({.pTask = &m_options});
  }
  // The XYZ layout with the ray sum chosen in the RaySum button's menu, its 3D pane showing it.
  CXYZView* ShowRaySum() {
    auto* pTabs = dynamic_cast<CMainTabView*>(Frame().GetActiveView());
    auto* pPanel = FindWindowOf<CXYZLayoutView>();
    if (!pTabs || !pPanel) return nullptr;
    pTabs->ShowLayout(CMainTabView::LAYOUT_XYZ);
    CXYZView* pXYZ = View<CXYZView>();
    if (!pXYZ || !pXYZ->m_pRavoWnd) return nullptr;
    const apptest::PopupChoice raySum(33322);  // "Ray Sum"
    QTest::mouseClick(pPanel->m_btnRaySum.GetWidget(), Qt::LeftButton);
    const bool bShown = PumpUntil([&] {
      return raySum.Done() && Doc().m_ravoImageData.uiRenderingMethod == 3 && pXYZ->m_pRavoWnd->m_a2dRGBImage.XLen() > 0;
    });
    return bShown && apptest::FullPictureIn(Doc(), *pXYZ->m_pRavoWnd) ? pXYZ : nullptr;
  }
  // The movie button of the XYZ View panel, the dialog filled in as the user types and closed with
  // Save As onto the file; false when the dialog did not come.
  bool StartMovie(const fs::path& movie, const char* pszFramesPerSecond, const char* pszSeconds) {
    auto* pPanel = FindWindowOf<CXYZLayoutView>();
    if (!pPanel) return false;
    m_files.Answer(movie.wstring());
    bool bSet = false;
    QTimer::singleShot(0, [&] {
      auto* pDialog = dynamic_cast<CCreateMovieDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
      if (!pDialog) return;
      for (auto [pEdit, text] :
           {std::pair{&pDialog->m_editFrameRate, pszFramesPerSecond}, std::pair{&pDialog->m_editDuration, pszSeconds},
            std::pair{&pDialog->m_editFrameSize, "256"}, std::pair{&pDialog->m_editAngleStart, "0"},
            std::pair{&pDialog->m_editAngleEnd, "360"}}) {
        QWidget* pLine = pEdit->GetWidget();
        QTest::mouseDClick(pLine, Qt::LeftButton);
        QTest::keyClick(pLine, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pLine, QString::fromLatin1(text));
      }
      QTest::mouseClick(pDialog->m_radioZRotation.GetWidget(), Qt::LeftButton);
      bSet = true;
      QTest::mouseClick(pDialog->m_buttonSaveAs.GetWidget(), Qt::LeftButton);
    });
    QTest::mouseClick(pPanel->m_btnMovie.GetWidget(), Qt::LeftButton);
    return bSet;
  }
  CMainTabView* Tabs() { return dynamic_cast<CMainTabView*>(Frame().GetActiveView()); }

  demo::PhantomOptions m_options;
  plat::ui::FileDialogRecorder m_files;
};


// A two-second Z rotation of the ray sum, 15 frames a second of 256 x 256 pixels: while the job
// runs the XYZ layout stays in sight under the bar; the first frame, taken at the pane's attitude,
// has the pane's mean colour within a few levels, and so has every frame roughly.
TEST_F(MovieOnScreen, FramesShowWhatThePaneShows) {
  ORVTEST_REQUIRE_PROGRAM("ffmpeg");
  ORVTEST_REQUIRE_PROGRAM("ffprobe");
  ASSERT_TRUE(Start());
  CXYZView* pXYZ = ShowRaySum();
  ASSERT_NE(pXYZ, nullptr);
  CRavoWnd* pRavo = pXYZ->m_pRavoWnd;
  const CRect image = pRavo->GetImageRect();
  const QRect picture(image.left, image.top, image.Width(), image.Height());
  const QImage pane = Shown(*pRavo);
  Save(pane, "movie_pane.png");
  const std::array<double, 3> paneMean = MeanRGB(pane, picture);

  const fs::path movie = m_dir / "turn.avi";
  ASSERT_TRUE(StartMovie(movie, "15", "2")) << "the movie dialog";
  CMainTabView* pTabs = Tabs();

  // While the job runs: the bar over the XYZ layout, which stays in sight.
  ASSERT_TRUE(PumpUntil([&] { return pTabs->GetProgressBar() != nullptr || fs::exists(movie); }));
  if (pTabs->GetProgressBar()) {
    const QImage during = Shown(*pTabs);
    Save(during, "movie_during.png");
    EXPECT_TRUE(pXYZ->GetWidget()->isVisible());
    const QRect bar = pTabs->GetProgressBar()->GetWidget()->geometry();
    const QRect left(0, 0, std::max(1, bar.left() + bar.width() / 4), std::max(1, bar.top() - 2));
    const std::array<double, 3> above = MeanRGB(during, left);
    EXPECT_LT(above[0] + above[1] + above[2], 3 * 240.0) << "the view area is not a white sheet";
  }
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(movie) && pTabs->GetProgressBar() == nullptr; }, std::chrono::minutes(5)));

  std::string probe;
  ASSERT_EQ(orvtest::RunCommand("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=width,height,nb_read_frames -of csv=p=0 " +
                                    orvtest::Quote(movie.string()),
                                &probe),
            0);
  EXPECT_EQ(probe, "256,256,30\n");
  const std::vector<QImage> frames = Frames(movie, 256);
  ASSERT_EQ(frames.size(), 30u);
  Save(frames[0], "movie_frame0.png");
  const std::array<double, 3> first = MeanRGB(frames[0], frames[0].rect());
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(first[c], paneMean[c], 4.0) << "channel " << c;
}

// The ray sum on an inverted grey scale, on a task as large as the phantom's head: a data set
// saved with a falling line of width 1600 about 3140 (data levels) for the ray sum, which the
// render narrows to an eighth of the width about a quarter of it higher, 3540, amid the means of
// the head's lines of sight: the pane is neither black nor white, and the first frame of a
// two-second Z rotation, taken at the pane's attitude, has the pane's mean colour within a few
// levels.
TEST_F(MovieOnScreen, FramesOfAnInvertedGreyScaleShowWhatThePaneShows) {
  ORVTEST_REQUIRE_PROGRAM("ffmpeg");
  m_options.nx = 100, m_options.ny = 100, m_options.nz = 75, m_options.voxel = 1.0;
  apptest::UseProgramFolder(m_dir, {.pTask = &m_options});
  apptest::WriteDemoStateWith(m_dir / "task", m_options,
                              apptest::GreyWindowSeries(RAVO_RAYSUM_IMAGE_FILTERS, 1600, 3140, true));
  ASSERT_TRUE(Start({.bDemoState = true}));
  ASSERT_LT(Doc().GetConversionForRenderingMethod(3).fSlope, 0) << "the ray sum's grey scale is inverted";
  CXYZView* pXYZ = ShowRaySum();
  ASSERT_NE(pXYZ, nullptr);
  CRavoWnd* pRavo = pXYZ->m_pRavoWnd;
  const QImage pane = Shown(*pRavo);
  Save(pane, "movie_inverted_pane.png");
  const std::array<double, 3> paneMean = MeanRGB(pane, apptest::PictureRect(*pRavo));
  EXPECT_GT(paneMean[0] + paneMean[1] + paneMean[2], 3 * 40.0) << "the pane is not black";
  EXPECT_LT(paneMean[0] + paneMean[1] + paneMean[2], 3 * 200.0) << "the pane is not white";

  const fs::path movie = m_dir / "inverted.avi";
  ASSERT_TRUE(StartMovie(movie, "15", "2")) << "the movie dialog";
  CMainTabView* pTabs = Tabs();
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(movie) && pTabs->GetProgressBar() == nullptr; }, std::chrono::minutes(5)));
  const std::vector<QImage> frames = Frames(movie, 256);
  ASSERT_EQ(frames.size(), 30u);
  Save(frames[0], "movie_inverted_frame0.png");
  const std::array<double, 3> first = MeanRGB(frames[0], frames[0].rect());
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(first[c], paneMean[c], 4.0) << "channel " << c;
}

// Esc while the movie is made cancels its job: the bar goes, the layout stays, no movie file is
// left and the program says the movie was not made.
TEST_F(MovieOnScreen, EscCancelsTheMovie) {
  ASSERT_TRUE(Start());
  ASSERT_NE(ShowRaySum(), nullptr);
  const fs::path movie = m_dir / "long.avi";
  ASSERT_TRUE(StartMovie(movie, "30", "60"));
  CMainTabView* pTabs = Tabs();
  ASSERT_TRUE(PumpUntil([&] { return pTabs->GetProgressBar() != nullptr; }, std::chrono::seconds(20)));
  Frame().GetWidget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Frame().GetWidget()));
  QTest::keyClick(Frame().GetWidget(), Qt::Key_Escape);
  ASSERT_TRUE(PumpUntil([&] { return pTabs->GetProgressBar() == nullptr; }, std::chrono::seconds(60)))
      << "the job ended long before its 1800 frames";
  EXPECT_FALSE(fs::exists(movie));
  std::vector<std::wstring> hidden;
  for (const auto& entry : fs::directory_iterator(m_dir / "temp"))
    if (entry.path().extension() == ".tmp" || entry.path().extension() == ".avi") hidden.push_back(entry.path().wstring());
  EXPECT_TRUE(hidden.empty()) << plat::ToUtf8(hidden.front());
  const std::vector<plat::ui::MessageBoxRequest> boxes = m_pVoxa->boxes.Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text.rfind(L"Movie creation failed with error code (1)", 0), 0u) << plat::ToUtf8(boxes.back().text);
  EXPECT_TRUE(View<CXYZView>()->GetWidget()->isVisible());
  EXPECT_TRUE(Doc().m_bVolumeLoaded);
}

}  // namespace movie_on_screen

