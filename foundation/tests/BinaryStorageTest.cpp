/*
 * Checks the edge behaviour of the binary file streams and the stop watch. The reader tests write
 * exact bytes to a temporary file and read them through the stream, covering damaged lengths,
 * reads past the end and reads after Close. The output tests look at when a failed write is
 * reported. The stop watch gets a clock the test sets by hand, so that a wrap of the timer can be
 * produced at will.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "foundation/BinaryStorage/StopWatch.h"
#include "foundation/BinaryStorage/ifstreamBinary.h"
#include "foundation/BinaryStorage/ofstreamBinary.h"
#include "platform/testsupport/TestSupport.h"

namespace {

// The four bytes as they lie in memory, so the files built from them have the byte order of the
// machine running the test.
std::string Int32(std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// The stream is a temporary that closes at the end of its statement, so the file is complete
// before a reader opens it.
std::wstring WriteBytes(const std::string& bytes) {
  const auto path = orvtest::MakeTempDir("bin") / "data.bin";
  std::ofstream(path, std::ios::binary) << bytes;
  return path.wstring();
}

}  // namespace

TEST(BinaryStorage, OpenFailuresThrowTheirTexts) {
  const std::wstring missing = (orvtest::MakeTempDir("bin") / "missing.bin").wstring();
  // Copies character by character, which matches the message only while the path is plain ASCII.
  const std::string narrow(missing.begin(), missing.end());
  try {
    CifstreamBinary_<0> in(missing);
    FAIL() << "no throw";
  } catch (const std::string& text) {
    // The constructor throws a std::string, not an exception class, and the whole text is
    // compared, including the file name and number at its front.
    EXPECT_EQ(text, "BinaryStorage\\ifstreamBinary.h(145):CifstreamBinary::CifstreamBinary : can't open file " + narrow);
  }
  // A folder is not a file, as on Windows.
  const auto folder = orvtest::MakeTempDir("dir");
  EXPECT_THROW(CifstreamBinary_<0>{folder.wstring()}, std::string);
  // The folder "no" is never made, so the file cannot be created.
  const std::wstring unwritable = (folder / "no" / "such.bin").wstring();
  try {
    CofstreamBinary_<0> out(unwritable);
    FAIL() << "no throw";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "CofstreamBinary::CofstreamBinary : can't open file " + std::string(unwritable.begin(), unwritable.end()));
  }
}

TEST(BinaryStorage, LengthPrefixedTexts) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
    std::int32_t next;  // the integer read after the text; -1 when the file has ended
  };
  // The integer after each text shows how far the reader moved. In the first case the 8 letters
  // and 4 NULs fill the length of 12: the text stops at the first NUL, yet all 12 bytes are
  // consumed, so 7 comes next. The byte strings carry explicit sizes because a plain literal would
  // end at its NUL.
  const Case cases[] = {
      {"ends at first NUL", Int32(12) + std::string("CArray2D\0\0\0\0", 12) + Int32(7), "CArray2D", 7},
      {"empty", Int32(0) + Int32(5), "", 5},
      {"NUL inside", Int32(4) + std::string("ab\0c", 4) + Int32(9), "ab", 9},
      {"negative length reads nothing more", Int32(-3) + Int32(11), "", 11},
      {"length past the end takes the rest", Int32(0x7FFFFFFF) + "xyz", "xyz", -1},
      {"file ends inside the length", std::string("\x02\x00", 2), "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CifstreamBinary_<0> in(WriteBytes(c.bytes));
    // The old content shows that ReadString replaces the text even when nothing could be read.
    std::string text = "old";
    std::int32_t next = -1;
    in.ReadString(text).ReadInt32(next);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(next, c.next);  // a read past the end keeps the old value
  }
}

TEST(BinaryStorage, ChainedIntegersAndClose) {
  CifstreamBinary_<0> in(WriteBytes(Int32(-2) + Int32(3) + Int32(40)));
  std::int32_t a = 0, b = 0, c = 0, d = 77;
  // The file holds three integers, so the fourth read finds the end and must leave 77 in place.
  in.ReadInt32(a).ReadInt32(b).ReadInt32(c).ReadInt32(d);
  EXPECT_EQ(a, -2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 40);
  EXPECT_EQ(d, 77);
  EXPECT_NE(in.GetFileName().find("data.bin"), std::string::npos);
  in.Close();
  in.Close();  // later calls do nothing, and so does the destructor
  EXPECT_EQ(in.m_pFile, nullptr);
  in.ReadInt32(d);
  EXPECT_EQ(d, 77);
}

TEST(BinaryStorage, OutputStreamReportsFailedWrites) {
  const auto path = orvtest::MakeTempDir("bin") / "out.bin";
  {
    CofstreamBinary_<0> out(path.wstring());
    // 10 * 1024 * 1024 bytes.
    EXPECT_EQ(out.m_llBufferSize, 10485760u);
    EXPECT_TRUE(out.Write("abcd", 4));
    EXPECT_TRUE(out.Close());
    EXPECT_FALSE(out.Write("x", 1));  // closed
  }
  EXPECT_EQ(std::filesystem::file_size(path), 4u);
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  CofstreamBinary_<0> full(L"/dev/full");  // every write fails with "no space left"
  // The result of this write is not tested, since buffered data may not reach the device yet.
  // Close is where the failure must show at the latest.
  full.Write(std::string(100, 'x').data(), 100);
  EXPECT_FALSE(full.Close());
}

namespace {
// The watch takes a plain function pointer, so the fake time has to be a global.
DWORD g_now = 0;
DWORD FakeClock() { return g_now; }
}  // namespace

TEST(StopWatch, ElapsedAcrossTheTimerWrap) {
  // The clock is 16 ms short of wrapping and then reads 16: 0x10 - 0xFFFFFFF0 is 0x20 in unsigned
  // 32-bit arithmetic, the true 32 ms.
  g_now = 0xFFFFFFF0u;
  CStopWatch watch(&FakeClock);
  g_now = 0x10;
  EXPECT_EQ(watch.GetElapsedMilliseconds(), 0x20u);
  CStopWatch real;
  // With the default clock only a loose limit of one minute is tested, so a slow machine does not
  // fail it.
  EXPECT_LT(real.GetElapsedMilliseconds(), 60000u);
}
