// The 16-bit TIFF stack: its layout read back by a Python struct script written from the format's
// table, the pages read by tifffile and checked by tiffinfo, finishing on destruction, and a write
// cut short by the file-size limit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/slices/Tiff16MultiPage.h"

namespace tiff16multipage_test {

// The bounds are inclusive, hence w - 1 and h - 1. The values depend on column, row and seed, so
// swapped rows or pages are noticed: with seed 1, pixel (1, 0) is 131 + 7919 = 8050 and pixel (0,
// 1) is 977 + 7919 = 8896. The mask wraps larger sums to 16 bits.
CArray2D<unsigned short> Ramp(int w, int h, int seed) {
  CArray2D<unsigned short> image(0, w - 1, 0, h - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image(x, y) = static_cast<unsigned short>((x * 131 + y * 977 + seed * 7919) & 0xFFFF);
  return image;
}

// The arrays as raw little-endian files, row 0 first, for the Python side.
void WriteRaw(const std::filesystem::path& path, const CArray2D<unsigned short>& image) {
  std::ofstream out(path, std::ios::binary);
  // The pixels are written as one block of two bytes each, which relies on the array having no
  // padding between rows and on a little-endian host.
  out.write(reinterpret_cast<const char*>(image.m_ptData),
            static_cast<std::streamsize>(2ll * image.XLen() * image.YLen()));
}

// Walks the directories with struct, from the layout table: per page its offset, the values of
// tags 256, 257, 273, 278, 279, the two resolutions and the next offset; then the file size.
constexpr const char* kLayoutScript = R"(import struct, sys
b = open(sys.argv[1], 'rb').read()
assert b[:4] == b'II*\x00'
o = struct.unpack_from('<I', b, 4)[0]
while o:
    n = struct.unpack_from('<H', b, o)[0]
    tags = {}
    for i in range(n):
        tag, typ, cnt, val = struct.unpack_from('<HHII', b, o + 2 + 12 * i)
        if typ == 3: val &= 0xFFFF
        if typ == 5: val = '%d/%d' % struct.unpack_from('<II', b, val)
        tags[tag] = val
    nxt = struct.unpack_from('<I', b, o + 2 + 12 * n)[0]
    print(o, n, tags[256], tags[257], tags[273], tags[278], tags[279], tags[282], tags[283], tags[296], nxt)
    o = nxt
print('size', len(b))
)";

// Each page against its raw array, rows reversed.
constexpr const char* kPixelScript = R"(import sys, numpy as np, tifffile
with tifffile.TiffFile(sys.argv[1]) as t:
    pages = [p.asarray() for p in t.pages]
raws = sys.argv[2:]
assert len(pages) == len(raws), (len(pages), len(raws))
for p, r in zip(pages, raws):
    h, w = p.shape
    a = np.fromfile(r, dtype='<u2').reshape(h, w)[::-1]
    assert p.dtype == np.uint16 and np.array_equal(p, a), r
print('ok', len(pages))
)";

// Error output is merged in, and a failing command answers its exit code and text. A plain
// comparison with the expected output then fails and shows the reason.
std::string RunScript(const std::string& command) {
  std::string out;
  const int rc = orvtest::RunCommand(command + " 2>&1", &out);
  return rc == 0 ? out : "rc " + std::to_string(rc) + ": " + out;
}

TEST(Tiff16MultiPage, TwoPagesFollowTheLayoutTable) {
  const std::filesystem::path dir = orvtest::MakeTempDir("tiffstack");
  const CArray2D<unsigned short> a = Ramp(100, 80, 1), b = Ramp(120, 90, 2);
  const std::string path = (dir / "two.tif").string();
  {
    CTiff16MultiPage writer;
    writer.OpenFileToWrite(path, 8u << 20);
    // Each page takes a SetImage followed by an AppendPage; the pages may differ in size.
    writer.SetImage(a);
    writer.AppendPage();
    writer.SetImage(b);
    writer.AppendPage();
    EXPECT_EQ(writer.GetPageCount(), 2);
    writer.SaveOneImageToFile();
    EXPECT_FALSE(writer.IsOpen());
  }
  // A page has a directory of 2 + 15 * 12 + 4 = 186 bytes and 16 for its two resolutions, 202 in
  // all. After the 8 byte header the first strip starts at 210 and takes 100 * 80 * 2 = 16000, so
  // the second directory is at 16210. Its strip starts at 16412 and takes 21600, which ends the
  // file at 38012.
  EXPECT_EQ(std::filesystem::file_size(path), 38012u);
  ORVTEST_REQUIRE_PYTHON("numpy, tifffile");
  // The temporary stream is closed at the end of the statement, so the script is complete on disk
  // before Python runs it.
  std::ofstream(dir / "layout.py") << kLayoutScript;
  std::ofstream(dir / "pixels.py") << kPixelScript;
  EXPECT_EQ(RunScript(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "layout.py") + " " + path),
            "8 15 100 80 210 80 16000 72/1 72/1 2 16210\n"
            "16210 15 120 90 16412 90 21600 72/1 72/1 2 0\n"
            "size 38012\n");
  WriteRaw(dir / "a.raw", a);
  WriteRaw(dir / "b.raw", b);
  EXPECT_EQ(RunScript(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "pixels.py") + " " + path + " " +
                orvtest::Quote(dir / "a.raw") + " " + orvtest::Quote(dir / "b.raw")),
            "ok 2\n");
  ORVTEST_REQUIRE_PROGRAM("tiffinfo");
  std::string info;
  // The order of the redirections matters: errors go to the captured output first, then the normal
  // output is dropped. The other way round both would be lost and no warning could be seen.
  EXPECT_EQ(orvtest::RunCommand("tiffinfo " + path + " 2>&1 >/dev/null", &info), 0);
  EXPECT_EQ(info, "") << "tiffinfo warns";
}

// One writer makes two files without an explicit save: the first is finished by the next open, the
// second by the destructor. The sizes are read only after the inner block has ended, when both are
// complete.
TEST(Tiff16MultiPage, SinglePageAndDestroyedOpenWriterGiveFinishedFiles) {
  const std::filesystem::path dir = orvtest::MakeTempDir("tiffstack");
  const CArray2D<unsigned short> a = Ramp(33, 7, 3), b = Ramp(5, 4, 4);
  const std::string single = (dir / "single.tif").string(), abandoned = (dir / "abandoned.tif").string();
  {
    CTiff16MultiPage writer;
    writer.OpenFileToWrite(single, 0);
    writer.SetImage(a);
    writer.AppendPage();
    // Opening the next file finishes this one.
    writer.OpenFileToWrite(abandoned, 4096);
    writer.SetImage(a);
    writer.AppendPage();
    writer.SetImage(b);
    writer.AppendPage();
  }  // destroyed while open
  EXPECT_EQ(std::filesystem::file_size(single), 210u + 2 * 33 * 7);
  // Two pages of 202 bytes overhead, the 8 byte header and 2 * (231 + 20) = 502 bytes of pixels
  // make 914.
  EXPECT_EQ(std::filesystem::file_size(abandoned), 2 * 202u + 8 + 2 * (33 * 7 + 5 * 4));
  ORVTEST_REQUIRE_PYTHON("numpy, tifffile");
  std::ofstream(dir / "layout.py") << kLayoutScript;
  std::ofstream(dir / "pixels.py") << kPixelScript;
  EXPECT_EQ(RunScript(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "layout.py") + " " + single),
            "8 15 33 7 210 7 462 72/1 72/1 2 0\nsize 672\n");
  WriteRaw(dir / "a.raw", a);
  WriteRaw(dir / "b.raw", b);
  EXPECT_EQ(RunScript(std::string(orvtest::kPython) + " " + orvtest::Quote(dir / "pixels.py") + " " + abandoned + " " +
                orvtest::Quote(dir / "a.raw") + " " + orvtest::Quote(dir / "b.raw")),
            "ok 2\n");
}

TEST(Tiff16MultiPage, FailuresThrowAndTheStackWriterLeavesNoFile) {
  const std::filesystem::path dir = orvtest::MakeTempDir("tiffstack");
  CTiff16MultiPage writer;
  const std::string missing = (dir / "no" / "such.tif").string();
  try {
    writer.OpenFileToWrite(missing, 0);
    ADD_FAILURE() << "opened";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "CTiff16MultiPage::OpenFileToWrite : can't open " + missing);
  }
  // A failed open must leave the writer closed, not half open.
  EXPECT_FALSE(writer.IsOpen());
  const CArray2D<unsigned short> a = Ramp(10, 10, 5);
  // Where the class throws, WriteTiffStack answers false for the same missing folder.
  EXPECT_FALSE(WriteTiffStack(orvtest::W(dir / "no" / "such.tif"), {&a}));
  EXPECT_TRUE(WriteTiffStack(orvtest::W(dir / "ok.tif"), {&a, &a}));
  // The same array given twice makes two full pages: 8 + 2 * (202 + 200) = 812 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir / "ok.tif"), 8u + 2 * (202 + 200));
}

// A stack of about 1 MiB written by a child process under a 100 KiB file-size limit (ulimit -f),
// with SIGXFSZ ignored so that the write fails instead of ending the process.
TEST(Tiff16MultiPage, FileSizeLimitLeavesNoFile) {
  const std::filesystem::path dir = orvtest::MakeTempDir("tiffstack");
  const std::filesystem::path target = dir / "limited.tif";
  // One page has 400 * 400 * 2 = 320000 bytes, so already the first of the three exceeds the limit
  // of 102400.
  const CArray2D<unsigned short> a = Ramp(400, 400, 6);
  // The limit and the ignored signal are set in the child only, so the test process and later
  // tests keep their own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100 * 1024, 100 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The exit code is 0 when the write reported failure, which is the wanted result. _exit skips
    // the exit handlers and stream flushing that the child inherited from the test process.
    _exit(WriteTiffStack(orvtest::W(target), {&a, &a, &a}) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit code to judge, so this comes before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was reported as done";
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace tiff16multipage_test
