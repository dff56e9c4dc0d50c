/*
 * Checks the icon, bitmap and animation resources by loading them through Qt and sampling a few
 * telling pixels, not by comparing whole pictures. Icons and bitmaps are requested by numeric id,
 * the animation by a path that QImageReader then decodes, and the last test reads the generated
 * theme folder from disk. Every test calls uikittest::App() first, because QIcon and QPixmap need
 * a running application object.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QImageReader>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "platform/uikit/ResourceArt.h"
#include "platform/uikit/tests/UikitTestApp.h"

namespace {

TEST(ResourceArt, EveryIconIdRendersAtBothSizes) {
  uikittest::App();
  for (UINT id : {372u, 373u, 374u, 375u, 376u, 378u, 379u, 380u, 383u, 392u, 405u, 407u, 408u, 414u,
                  415u, 416u, 417u, 418u, 426u, 429u, 431u, 441u, 451u, 455u, 456u, 457u, 486u, 128u, 434u}) {
    SCOPED_TRACE(id);
    const QIcon icon = uikit::LoadResourceIcon(id);
    ASSERT_FALSE(icon.isNull());
    for (int side : {16, 32}) {
      const QImage image = icon.pixmap(side, side).toImage();
      // QIcon::pixmap may return less than the size asked for, so the size is settled before
      // pixels are read at fixed positions.
      ASSERT_EQ(image.size(), QSize(side, side));
      // A filled tile: opaque in the middle, transparent in the very corner.
      EXPECT_EQ(qAlpha(image.pixel(side / 2, side / 2)), 255);
      EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    }
  }
  EXPECT_TRUE(uikit::LoadResourceIcon(1).isNull());
  // 405 is one of the icon ids above, so an id of the wrong kind gives a null bitmap just as an
  // unknown id gives a null icon.
  EXPECT_TRUE(uikit::LoadResourceBitmap(405).isNull());
}

TEST(ResourceArt, BitmapStripsHaveTheirSizesAndMagentaBackground) {
  uikittest::App();
  struct Strip {
    UINT id;
    int width, height;
  };
  for (const Strip& s : {Strip{438, 64, 16}, Strip{477, 64, 16}, Strip{478, 96, 24}}) {
    SCOPED_TRACE(s.id);
    const QImage image = uikit::LoadResourceBitmap(s.id);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(s.width, s.height));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(255, 0, 255));
    // Every image of the strip draws something that is not magenta.
    for (int tile = 0; tile < 4; ++tile) {
      int drawn = 0;
      for (int y = 0; y < s.height; ++y) {
        // Images are squares as wide as the strip is high: in the 96 x 24 strip, image 2 covers x
        // from 48 to 71.
        for (int x = tile * s.height; x < (tile + 1) * s.height; ++x) {
          drawn += QColor(image.pixel(x, y)) != QColor(255, 0, 255);
        }
      }
      // More than an eighth of the square must be drawn: over 32 of 256 pixels at height 16, over
      // 72 of 576 at height 24.
      EXPECT_GT(drawn, s.height * s.height / 8) << "image " << tile;
    }
  }
  // The default template thumbnail: one 128 x 128 page on magenta.
  const QImage page = uikit::LoadResourceBitmap(433);
  ASSERT_EQ(page.size(), QSize(128, 128));
  EXPECT_EQ(QColor(page.pixel(0, 0)), QColor(255, 0, 255));
  EXPECT_EQ(QColor(page.pixel(64, 64)), QColor(255, 255, 255));
}

TEST(ResourceArt, AnimationDecodesAsALoopOfMovingFrames) {
  uikittest::App();
  EXPECT_TRUE(uikit::ResourceAnimationPath(1).isEmpty());
  const QString path = uikit::ResourceAnimationPath(220);
  ASSERT_FALSE(path.isEmpty());
  QImageReader reader(path);
  ASSERT_TRUE(reader.supportsAnimation());
  EXPECT_EQ(reader.loopCount(), -1);  // endless
  std::vector<QImage> frames;
  // read() returns false at the end and on a decoding error alike, so the frame count check below
  // prints the reader's error text.
  for (QImage frame; reader.read(&frame);) {
    // One common format with alpha lets the frames be compared with each other by their pixels.
    frames.push_back(frame.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(reader.nextImageDelay(), 80);
  }
  ASSERT_GT(frames.size(), 1u) << reader.errorString().toStdString();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(frames[i].size(), QSize(320, 44));
    EXPECT_EQ(qAlpha(frames[i].pixel(0, 0)), 0);      // the dialog shows through
    EXPECT_EQ(qAlpha(frames[i].pixel(280, 30)), 255);  // the folder
    if (i) {
      EXPECT_NE(frames[i], frames[i - 1]);  // the sheet moves on every frame
    }
  }
}

}  // namespace

namespace {

TEST(ResourceArt, ThemeSetHoldsRenderableIconsAndTheNamedBitmaps) {
  uikittest::App();
  const std::filesystem::path theme = std::filesystem::path(ORVELLA_BIN_DIR).parent_path() / "generated" /
                                      "uikit_art" / "theme";
  const std::string qrc = orvtest::ReadFile(theme / "theme_art.qrc");
  int icons = 0;
  for (const auto& entry : std::filesystem::directory_iterator(theme / "icons")) {
    SCOPED_TRACE(entry.path().string());
    const QIcon icon(QString::fromStdString(entry.path().string()));
    const QImage image = icon.pixmap(32, 32).toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(qAlpha(image.pixel(16, 16)), 255);
    // An icon file that the qrc does not list would not be compiled into the resources.
    EXPECT_NE(qrc.find("icons/" + entry.path().filename().string()), std::string::npos);
    ++icons;
  }
  EXPECT_GT(icons, 50);
  for (const char* name : {"Unroll", "Rollup", "Texture", "Voxa_GUILayoutXYZ", "Voxa_CategoryZRKD"}) {
    // An underscore marks an icon: Unroll is looked up as bitmaps/Unroll.png, Voxa_GUILayoutXYZ as
    // icons/Voxa_GUILayoutXYZ.svg.
    const bool bitmap = std::string(name).find('_') == std::string::npos;
    const auto path = theme / (bitmap ? "bitmaps" : "icons") / (std::string(name) + (bitmap ? ".png" : ".svg"));
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
  EXPECT_EQ(QImage(QString::fromStdString((theme / "bitmaps" / "Unroll.png").string())).size(), QSize(16, 16));
}

}  // namespace
