// A slice dragged out of a slice window: a BMP file of the rendering in its own folder of the
// temporary folder, removed when its data goes, and the drag image.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "SliceWndFixture.h"
#include "foundation/TempFolder.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/panels/controls/OleDataFileSource.h"

namespace slicewnd_test {
namespace {

// The file the window's current data source offers; empty when none.
std::filesystem::path OfferedFile(CBitmapWnd& w) {
  const COleDataFileSource* source = w.GetDataSource();
  if (!source || source->GetDropFileList().GetPaths().size() != 1) return {};
  return std::filesystem::path(source->GetDropFileList().GetPaths()[0]);
}

void DragOut(SliceWindows& s, QPoint from) {
  QTest::lastMouseTimestamp += 1000;
  QTest::mousePress(s.Widget(), Qt::LeftButton, {}, from);
  QTest::mouseMove(s.Widget(), from + QPoint(3, 2));  // the drag runs here
  QTest::mouseRelease(s.Widget(), Qt::LeftButton, {}, from + QPoint(3, 2));
}

TEST(SliceDrag, TheFileIsTheRenderingAndGoesWithItsData) {
  SliceWindows s;
  const auto temp = orvtest::MakeTempDir("slicedrag");
  ASSERT_TRUE(SetTempFolder(orvtest::W(temp)));
  CBitmapWnd& w = s.W();
  DragOut(s, QPoint(150, 120));
  const std::filesystem::path first = OfferedFile(w);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.filename(), "slice3.bmp");  // the slice's name
  EXPECT_EQ(std::filesystem::weakly_canonical(first.parent_path().parent_path()), std::filesystem::weakly_canonical(temp));

  // A second drag of the same slice: its own folder, so the first data's release cannot take it.
  DragOut(s, QPoint(150, 120));
  const std::filesystem::path second = OfferedFile(w);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second.parent_path(), first.parent_path());
  EXPECT_EQ(second.filename(), "slice3.bmp");
  const bool secondThere = std::filesystem::exists(second);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the drags' data goes
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(secondThere);
  // With the folders made for them; the temporary folder stays, empty.
  EXPECT_FALSE(std::filesystem::exists(first.parent_path()));
  EXPECT_FALSE(std::filesystem::exists(second.parent_path()));
  EXPECT_TRUE(std::filesystem::is_empty(temp));

  // The file itself, checked before its data goes.
  ORVTEST_REQUIRE_PROGRAM("identify");
  ORVTEST_REQUIRE_PYTHON("PIL");
  s.W().SetCurrentSlice(5);
  DragOut(s, QPoint(150, 120));
  const std::filesystem::path file = OfferedFile(w);
  ASSERT_TRUE(std::filesystem::exists(file));
  std::string size, pixels;
  ASSERT_EQ(orvtest::RunCommand("identify -format '%w %h' " + orvtest::Quote(file), &size), 0);
  EXPECT_EQ(size, "100 75");
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) +
                                    " -c \"import sys; from PIL import Image; "
                                    "print(Image.open(sys.argv[1]).convert('RGB').tobytes().hex())\" " +
                                    orvtest::Quote(file),
                                &pixels),
            0);
  const QImage rendering = w.GetSliceBitmap(5).convertToFormat(QImage::Format_RGB888);
  std::string expected;
  for (int y = 0; y < rendering.height(); ++y)
    for (int x = 0; x < rendering.width(); ++x) {
      const QRgb c = rendering.pixel(x, y);
      char hex[7];
      std::snprintf(hex, sizeof hex, "%02x%02x%02x", qRed(c), qGreen(c), qBlue(c));
      expected += hex;
    }
  EXPECT_EQ(pixels.substr(0, pixels.find_last_not_of("\n") + 1), expected);
  w.ClearSlices();  // the source goes
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SliceDrag, DragImageIsAtLeast64Wide) {
  SliceWindows s;
  CBitmapWnd& w = s.W();
  EXPECT_EQ(w.MakeDragImage(3).size(), QSize(64, 48));  // half of 100 is less than 64
  w.SetSliceCount(1);
  w.SetSlice(0, SliceImage(300, 100, 0), L"wide.bmp");
  w.SetImageSize(300, 100);
  EXPECT_EQ(w.MakeDragImage(0).size(), QSize(150, 50));
  EXPECT_TRUE(w.MakeDragImage(1).isNull());
}

}  // namespace
}  // namespace slicewnd_test
