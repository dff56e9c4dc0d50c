/*
 * Checks the two halves of dragging files out of the program. COleDataFileSource collects paths
 * until CacheDropFiles turns them into the drop block and closes the list; unless built with FALSE
 * it deletes the files when it goes away, and the clipboard can take it over and prolong its life.
 * COleDropSourceEx needs an image from SetDragImage before BeginDragImage can succeed, and
 * EndDragImage ends that drag.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/panels/controls/OleDataFileSource.h"
#include "viewer/panels/controls/OleDropSourceEx.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace fs = std::filesystem;

namespace {

// Two lower-case digits per byte, the high half first and without separators: 10 becomes "0a".
// This is the form the script's output is compared with.
std::string Hex(const std::uint8_t* p, int n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// The file's existence is what matters, not its content. The stream is a temporary that is closed
// at the end of its statement, so the file is complete on return.
fs::path MakeFile(const fs::path& dir, const std::string& name) {
  const fs::path p = dir / name;
  std::ofstream(p) << "x";
  return p;
}

TEST(DragSourceTest, DropBlockMatchesTheShellLayout) {
  ORVTEST_REQUIRE_REFERENCE(orvtest::HaveProgram(orvtest::kPython), orvtest::kPython);
  // The other sizes follow the same sum. Two paths of 12 and 4 characters give L = 13 + 5 = 18 and
  // (22 + 36) / 32 + 1 = 2 units, 64 bytes; 40 characters give L = 41 and (22 + 82) / 32 + 1 = 4
  // units, 128 bytes.
  struct Case {
    std::vector<std::wstring> paths;
    int size;
  };
  // One path of 10 characters: L = 11, ((22 + 22) / 32 + 1) x 32 = 64 bytes.
  for (const Case& c : {Case{{L"/tmp/a.bmp"}, 64}, Case{{L"/x/Ärger.png", L"/y/b"}, 64},
                        Case{{std::wstring(40, L'p')}, 128}}) {
    COleDataFileSource source(FALSE);
    std::string args;
    for (const auto& p : c.paths) {
      EXPECT_TRUE(source.AddFile(p.c_str()));
      args += " '" + orvtest::Narrow(p) + "'";  // the test paths hold no quote
    }
    ASSERT_TRUE(source.CacheDropFiles());
    const CDropFileList& list = source.GetDropFileList();
    ASSERT_EQ(list.GetSize(), c.size);
    std::string expected;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Script("dropfiles.py") + args, &expected), 0);
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    // Compares the whole block, including the bytes after the last path.
    EXPECT_EQ(Hex(list.GetData(), list.GetSize()), expected);
  }
}

TEST(DragSourceTest, PathsAreKeptOnceEachUntilCached) {
  ctltest::App();
  COleDataFileSource source(FALSE);
  // A failed call does not close the list: the paths below are still accepted.
  EXPECT_FALSE(source.CacheDropFiles());  // nothing to offer
  EXPECT_TRUE(source.AddFile(L"/d/Image.bmp"));
  EXPECT_FALSE(source.AddFile(L"/d/Image.bmp"));
  EXPECT_TRUE(source.AddFile(L"/d/image.bmp"));  // another letter case is another path
  ASSERT_TRUE(source.CacheDropFiles());
  EXPECT_EQ(source.GetDropFileList().GetPaths(), (std::vector<std::wstring>{L"/d/Image.bmp", L"/d/image.bmp"}));
  // The first successful call closes the list, so caching again and adding a path both fail and
  // the two paths stay.
  EXPECT_FALSE(source.CacheDropFiles());
  EXPECT_FALSE(source.AddFile(L"/d/late.bmp"));
  EXPECT_EQ(source.GetDropFileList().GetPaths().size(), 2u);
}

TEST(DragSourceTest, FilesAreDeletedWithTheSourceOnlyWhenAsked) {
  ctltest::App();
  const fs::path dir = orvtest::MakeTempDir("drag");
  const fs::path kept = MakeFile(dir, "template.tpl");
  const fs::path temp = MakeFile(dir, "view.bmp");
  // Deleted as well: adding the file to an owning source is enough, caching it is not required.
  const fs::path never = MakeFile(dir, "uncached.bmp");
  {
    COleDataFileSource keep(FALSE);
    keep.AddFile(kept.wstring().c_str());
    keep.CacheDropFiles();
    COleDataFileSource owning;
    owning.AddFile(temp.wstring().c_str());
    owning.AddFile((dir / "gone-already.bmp").wstring().c_str());  // a missing file is no error
    owning.CacheDropFiles();
    // The three sources end with this block, so the checks after it see the result of their
    // destructors.
    COleDataFileSource uncached;
    uncached.AddFile(never.wstring().c_str());
  }
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_FALSE(fs::exists(never));
}

TEST(DragSourceTest, ClipboardCopyDeletesItsFileWhenTheClipboardChangesOwner) {
  ctltest::App();
  const fs::path dir = orvtest::MakeTempDir("clip");
  const fs::path file = MakeFile(dir, "copy.bmp");
  {
    COleDataFileSource source;
    source.AddFile(file.wstring().c_str());
    ASSERT_TRUE(source.CacheDropFiles());
    // The local source ends with the block, yet the file has to stay, as a paste would still read
    // it.
    source.SetClipboard();
  }
  EXPECT_TRUE(fs::exists(file));  // the clipboard owns it now
  CDataObject offered;
  offered.AttachClipboard();
  ASSERT_TRUE(offered.IsDataAvailable(CF_HDROP));
  EXPECT_EQ(offered.GetFiles(), std::vector<fs::path>{file});
  // New content makes the clipboard drop the old data, and the file goes with it.
  QGuiApplication::clipboard()->setText("other data");
  EXPECT_FALSE(fs::exists(file));
}

TEST(DragSourceTest, DragImageNeedsAListAndAnIndexOfIt) {
  ctltest::App();
  COleDropSourceEx drop;
  const POINT hot{4, 4};
  const POINT screen{100, 100};
  // Without an image list there is nothing to begin, and so nothing to end.
  EXPECT_FALSE(drop.BeginDragImage(hot, screen, 0));
  EXPECT_FALSE(drop.EndDragImage());
  QImage bitmap(8, 8, QImage::Format_RGB32);
  bitmap.fill(QColor(0, 0, 255));
  bitmap.setPixel(0, 0, qRgb(255, 0, 0));
  // Red is given as the mask colour, and only the pixel at (0, 0) is red.
  ASSERT_TRUE(drop.SetDragImage(bitmap, 8, 8, RGB(255, 0, 0)));
  ASSERT_NE(drop.GetDragImageList(), nullptr);
  EXPECT_EQ(drop.GetDragImageList()->GetImageCount(), 1);
  EXPECT_FALSE(drop.BeginDragImage(hot, screen, 1));  // index = count
  EXPECT_FALSE(drop.IsDraggingImage());
  EXPECT_TRUE(drop.BeginDragImage(hot, screen, 0));
  EXPECT_EQ(drop.GetHotSpot(), QPoint(4, 4));
  const QImage shown = drop.GetDragPixmap().toImage();
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);  // the mask colour is transparent
  // The alpha byte is masked off, so only the colour is compared: the blue outside the mask is
  // unchanged.
  EXPECT_EQ(shown.pixel(3, 3) & 0xFFFFFF, 0x0000FFu);
  EXPECT_TRUE(drop.EndDragImage());
  // Ending the drag puts the hot spot at (16, 16), so the (4, 4) of this drag does not carry over
  // to the next.
  EXPECT_EQ(drop.GetHotSpot(), QPoint(16, 16));
  EXPECT_FALSE(drop.SetDragImage(QImage(), 8, 8, 0));  // nothing to add: the list stays
  EXPECT_NE(drop.GetDragImageList(), nullptr);
}

}  // namespace
