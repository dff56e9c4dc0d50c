// A window's picture against its golden image: ImageMagick's compare counts the pixels that differ
// by more than 10% (font rasterisation varies a little). With ORVELLA_WRITE_GOLDEN set the picture
// is written as the new golden image first. For tests that link Qt Gui.
#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

namespace orvtest {

inline void ExpectMatchesGolden(const QImage& shot, const std::filesystem::path& golden) {
  if (std::getenv("ORVELLA_WRITE_GOLDEN")) shot.save(QString::fromStdString(golden.string()));
  ORVTEST_REQUIRE_PROGRAM("compare");
  const std::filesystem::path dir = MakeTempDir("golden");
  ASSERT_TRUE(shot.save(QString::fromStdString((dir / "shot.png").string())));
  std::string out;
  const int status =
      RunCommand("compare -metric AE -fuzz 10% " + Quote(dir / "shot.png") + " " + Quote(golden) + " null: 2>&1", &out);
  EXPECT_EQ(status, 0) << golden.filename().string() << ": differing pixels: " << out;
}

}  // namespace orvtest
