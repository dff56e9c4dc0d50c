/*
 * Checks the grey-scale TIFF writer and reader against each other, against outside tools and
 * against hand-made files. WriteTwoPages drives the writer: open, then set bounds and samples and
 * append for each page, then close; the layout tests read the resulting bytes at computed offsets.
 * TiffBuilder makes files for the reader, among them big-endian, many-strip and damaged ones, by
 * collecting entries and laying them out in Bytes. In the array y grows upward, while the file
 * starts with the highest y unless Orientation is 4, so expected rows are often reversed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/TestSupport.h"
#include "rendering/volume/TiffGrayScale.h"
#include "rendering/volume/tests/TestTools.h"

namespace fs = std::filesystem;
using Tiff = CTiffGrayScale<short, float>;

namespace {

using voltest::LittleU32;
using voltest::LittleU16;

// Hand-made TIFF files: header, sample data at offset 8, then one directory and the values that
// do not fit their entries.
class TiffBuilder {
 public:
  explicit TiffBuilder(bool littleEndian = true) : m_le(littleEndian) {}
  TiffBuilder& Data(const std::string& bytes) {
    m_data = bytes;
    return *this;
  }
  // Entries with their value field as given (a SHORT in its first two bytes).
  TiffBuilder& Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    // A SHORT stands in the first two bytes of the four-byte field. In big-endian order Long32
    // would put it in the last two, so the two kinds need separate packing.
    m_entries.push_back({tag, type, count, type == tiffio::kShort && count == 1 ? Short16(value) : Long32(value), {}});
    return *this;
  }
  TiffBuilder& Short(std::uint16_t tag, std::uint32_t v) { return Entry(tag, tiffio::kShort, 1, v); }
  TiffBuilder& Long(std::uint16_t tag, std::uint32_t v) { return Entry(tag, tiffio::kLong, 1, v); }
  // Several values stored after the directory.
  TiffBuilder& Longs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    std::string bytes;
    for (auto v : values) bytes += Long32(v);
    // An empty value with a non-empty outside tells Bytes to write an offset here. Give two or
    // more values: a single LONG belongs in the entry itself.
    m_entries.push_back({tag, tiffio::kLong, static_cast<std::uint32_t>(values.size()), {}, bytes});
    return *this;
  }
  TiffBuilder& Shorts(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
    std::string bytes;
    for (auto v : values) bytes += Short16(v).substr(0, 2);
    // Up to two SHORTs fit the four-byte field and stay in the entry; three or more go behind the
    // directory.
    if (bytes.size() <= 4) {
      bytes.resize(4, '\0');
      m_entries.push_back({tag, tiffio::kShort, static_cast<std::uint32_t>(values.size()), bytes, {}});
    } else {
      m_entries.push_back({tag, tiffio::kShort, static_cast<std::uint32_t>(values.size()), {}, bytes});
    }
    return *this;
  }
  // A grey image of w x h with one strip at offset 8.
  TiffBuilder& Image(std::uint32_t w, std::uint32_t h, int bits) {
    // Entries are appended, not replaced, so a test that sets one of these tags again afterwards
    // leaves both in the directory. The reader goes by the later one, which the refusal tests
    // depend on.
    return Long(256, w).Long(257, h).Short(258, bits).Short(259, 1).Short(262, 1).Long(273, 8).Short(277, 1)
        .Long(278, h).Long(279, w * h * (bits <= 8 ? 1 : 2));
  }
  // Lays the file out as 8 header bytes, data, directory, outside values. Entries keep the order
  // of the calls and are not sorted by tag.
  std::string Bytes() const {
    std::string out = m_le ? std::string("II") + Short16(42).substr(0, 2) : std::string("MM") + Short16(42).substr(0, 2);
    // The directory starts at an even offset: 8 bytes of data put it at 16, and 3 bytes at 12
    // after one padding byte.
    const std::uint32_t dir = 8 + static_cast<std::uint32_t>(m_data.size() + (m_data.size() & 1));
    out += Long32(dir) + m_data;
    if (m_data.size() & 1) out += '\0';
    // First byte after the directory, which is a two-byte count, 12 bytes per entry and a
    // four-byte link to the next one.
    std::uint32_t extra = dir + 2 + 12 * static_cast<std::uint32_t>(m_entries.size()) + 4;
    std::string tail;
    out += Short16(static_cast<std::uint16_t>(m_entries.size())).substr(0, 2);
    for (const auto& e : m_entries) {
      out += Short16(e.tag).substr(0, 2) + Short16(e.type).substr(0, 2) + Long32(e.count);
      if (e.outside.empty()) {
        out += e.value;
      } else {
        // The offset has to be taken before the values are appended, as tail.size() is where they
        // will begin.
        out += Long32(extra + static_cast<std::uint32_t>(tail.size()));
        tail += e.outside;
      }
    }
    return out + Long32(m_next) + tail;
  }
  fs::path Write() const {
    const auto path = orvtest::MakeTempDir("tif") / "made.tif";
    std::ofstream(path, std::ios::binary) << Bytes();
    return path;
  }
  // Offset of the next directory; 0 ends the chain after this page.
  std::uint32_t m_next = 0;

  std::string Short16(std::uint32_t v) const {  // two bytes of value, two of padding
    std::string b(4, '\0');
    b[m_le ? 0 : 1] = static_cast<char>(v & 0xFF);
    b[m_le ? 1 : 0] = static_cast<char>((v >> 8) & 0xFF);
    return b;
  }
  std::string Long32(std::uint32_t v) const {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[m_le ? i : 3 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  }

 private:
  struct E {
    std::uint16_t tag, type;
    std::uint32_t count;
    std::string value, outside;
  };
  bool m_le;
  std::string m_data;
  std::vector<E> m_entries;
};

// The lowest y comes first, so a file without Orientation shows its last row first here.
std::vector<int> Samples(const Tiff& t) {
  return std::vector<int>(t.m_ptData, t.m_ptData + t.m_llCount);
}

// The two pages of the layout example: 3 x 2 and 4 x 4, samples 10 * x + y + page offset.
fs::path WriteTwoPages(const fs::path& dir, const std::string& prefix = {}, double res = 0,
                       const std::vector<std::string>& descriptions = {"", ""}) {
  const fs::path path = dir / "pages.tif";
  Tiff w;
  EXPECT_TRUE(w.OpenToWrite(path.wstring()));
  w.m_strPrefix = prefix;
  w.m_dXResolution = w.m_dYResolution = res;
  const int sizes[2][2] = {{3, 2}, {4, 4}};
  for (int p = 0; p < 2; ++p) {
    // The first page becomes 5..7 by -1..0 and the second 5..8 by -1..2. The samples count from
    // the low corner, so they match after the writer numbers the ranges from 0.
    w.SetBounds(5, 4 + sizes[p][0], -1, sizes[p][1] - 2);  // any ranges; pages start at 0
    for (int y = w.m_iYMin; y <= w.m_iYMax; ++y)
      for (int x = w.m_iXMin; x <= w.m_iXMax; ++x) w(x, y) = static_cast<short>(10 * (x - 5) + (y + 1) - 100 * p);
    w.m_strDescription = descriptions[p];
    EXPECT_TRUE(w.AppendFrame());
    EXPECT_EQ(w.m_iXMin, 5);  // ranges moved back
  }
  // The file has to be closed before it is read back, and buffered writes may fail as late as
  // here.
  EXPECT_TRUE(w.Close());
  return path;
}

}  // namespace

TEST(TiffWriter, TwoPageLayout) {
  const auto path = WriteTwoPages(orvtest::MakeTempDir("tif"));
  const std::string b = orvtest::ReadFile(path);
  // A directory of 16 entries takes 2 + 16 * 12 + 4 = 198 bytes. The first page is header 8,
  // directory 198, description 2, samples 12 and two resolutions of 8, together 236; the second
  // has no header and 32 sample bytes.
  ASSERT_EQ(b.size(), 236u + 198 + 2 + 32 + 16);
  EXPECT_EQ(b.substr(0, 4), std::string("II\x2A\0", 4));
  EXPECT_EQ(LittleU32(b, 4), 8u);
  EXPECT_EQ(LittleU16(b, 8), 16);
  // The first directory's entries: tag, type, count, value.
  const std::uint32_t expected[16][4] = {
      {254, 4, 1, 0},   {256, 4, 1, 3},   {257, 4, 1, 2},   {258, 3, 1, 16},  {259, 3, 1, 1},   {262, 3, 1, 1},
      {270, 2, 1, 0},   {273, 4, 1, 208}, {274, 3, 1, 1},   {277, 3, 1, 1},   {278, 3, 1, 2},   {279, 4, 1, 12},
      {282, 5, 1, 220}, {283, 5, 1, 228}, {284, 3, 1, 1},   {296, 3, 1, 3}};
  for (int i = 0; i < 16; ++i) {
    const std::size_t e = 10 + 12 * i;
    EXPECT_EQ(LittleU16(b, e), expected[i][0]);
    EXPECT_EQ(LittleU16(b, e + 2), expected[i][1]) << expected[i][0];
    EXPECT_EQ(LittleU32(b, e + 4), expected[i][2]) << expected[i][0];
    // Also right for SHORT values: in little-endian order the two padding bytes are the high half,
    // and they are zero.
    EXPECT_EQ(LittleU32(b, e + 8), expected[i][3]) << expected[i][0];
  }
  EXPECT_EQ(LittleU32(b, 8 + 194), 236u);  // first page points at the second directory
  EXPECT_EQ(b.substr(206, 2), std::string(2, '\0'));  // the empty description, padded
  // Samples from the highest y down: row y = 1 first.
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(LittleU16(b, 208 + 2 * x), 10 * x + 1);
    EXPECT_EQ(LittleU16(b, 214 + 2 * x), 10 * x);
  }
  EXPECT_EQ(LittleU32(b, 220), 0u);  // resolution 0: 0 over 1
  EXPECT_EQ(LittleU32(b, 224), 1u);
  EXPECT_EQ(LittleU16(b, 236), 16);
  EXPECT_EQ(LittleU32(b, 236 + 2 + 12 * 1 + 8), 4u);  // ImageWidth of page 2
  EXPECT_EQ(LittleU32(b, 236 + 194), 0u);  // the last page ends the chain
  EXPECT_EQ(static_cast<short>(LittleU16(b, 236 + 198 + 2)), -100 + 3);  // page 2 starts with its row y = 3
}

TEST(TiffWriter, PrefixResolutionAndFailures) {
  const auto dir = orvtest::MakeTempDir("tif");
  const std::string b = orvtest::ReadFile(WriteTwoPages(dir, "abc", 0.1));
  EXPECT_EQ(LittleU32(b, 4), 12u);  // prefix padded to 4
  EXPECT_EQ(b.substr(8, 4), std::string("abc\0", 4));
  // XResolution is the thirteenth entry, index 12; a RATIONAL does not fit the entry, so the field
  // holds its offset.
  const std::uint32_t xres = LittleU32(b, 12 + 2 + 12 * 12 + 8);
  // 10000000 / 100 is 100000 pixels per centimetre, the unit that ResolutionUnit 3 stands for, or
  // 0.1 micrometre per pixel.
  EXPECT_EQ(LittleU32(b, xres), 10000000u);
  EXPECT_EQ(LittleU32(b, xres + 4), 100u);

  Tiff w;
  EXPECT_FALSE(w.AppendFrame());  // nothing open
  EXPECT_FALSE(w.OpenToWrite((dir / "no" / "such.tif").wstring()));
  if (fs::exists("/dev/full")) {
    // This device opens normally and fails writes for lack of space. The result of AppendFrame is
    // left unchecked because buffering can delay the error until Close.
    ASSERT_TRUE(w.OpenToWrite(L"/dev/full"));
    w.SetBounds(0, 99, 0, 99);
    w.AppendFrame();
    EXPECT_FALSE(w.Close());  // the buffered writes fail on the way out
  }
}

TEST(TiffWriter, OutsideToolsReadWhatWeWrite) {
  const auto dir = orvtest::MakeTempDir("tif");
  // Descriptions short enough to stand in the entry and long enough to need the data area.
  const auto path = WriteTwoPages(dir, "", 0, {"ab", "Cross-section 2"});
  std::string out;
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("/usr/bin/tiffinfo"), "/usr/bin/tiffinfo")) {
    EXPECT_EQ(voltest::RunCommand("/usr/bin/tiffinfo " + voltest::Quote(path) + " 2>&1", &out), 0) << out;
    EXPECT_EQ(out.find("arning"), std::string::npos) << out;
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
    EXPECT_NE(out.find("Image Width: 4 Image Length: 4"), std::string::npos) << out;
    // With its closing NUL this text takes 3 bytes and fits the entry; the next takes 16 and goes
    // to the data area.
    EXPECT_NE(out.find("ImageDescription: ab\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ImageDescription: Cross-section 2\n"), std::string::npos) << out;
  }
  ORVTEST_REQUIRE_PYTHON("tifffile");
  ASSERT_EQ(voltest::RunCommand("/usr/bin/python3 " + voltest::Script("tiff_pages.py") + " " + voltest::Quote(path), &out), 0)
      << out;
  std::istringstream lines(out);
  std::string head, values;
  for (int p = 0; p < 2; ++p) {
    std::getline(lines, head);
    std::getline(lines, values);
    const int w = p ? 4 : 3, h = p ? 4 : 2;
    // The tool reports the samples as unsigned, so the negative ones of the second page are
    // expected wrapped: -97 becomes 65439.
    EXPECT_EQ(head, "page " + std::to_string(w) + " " + std::to_string(h) + " uint16");
    std::vector<std::string> expected;
    for (int row = 0; row < h; ++row)  // top row = highest y
      for (int x = 0; x < w; ++x)
        expected.push_back(std::to_string(static_cast<std::uint16_t>(10 * x + (h - 1 - row) - 100 * p)));
    EXPECT_EQ(voltest::Words(values), expected);
  }
  std::getline(lines, head);
  EXPECT_EQ(head, "warnings 0");
}

TEST(TiffReader, ReadsOurOwnPagesBack) {
  const auto path = WriteTwoPages(orvtest::MakeTempDir("tif"));
  Tiff r(path.wstring());
  ASSERT_TRUE(r.m_bValid) << r.m_strError;
  EXPECT_EQ(r.XLen(), 3);
  EXPECT_EQ(r(2, 1), 21);  // y as written
  ASSERT_TRUE(r.ReadFrame(1));
  EXPECT_EQ(r.XLen(), 4);
  EXPECT_EQ(r(3, 2), 32 - 100);
  EXPECT_EQ(r.m_iTotalFrames, -1);  // the end of the chain is not known yet
  EXPECT_FALSE(r.ReadFrame(2));
  // Looking for frame 2 runs into the zero link behind the second page, and that is when the total
  // becomes known.
  EXPECT_EQ(r.m_iTotalFrames, 2);
  EXPECT_EQ(r.m_strError, "lFrame = 2 is not in range 0 - 1");
  EXPECT_FALSE(r.m_bValid);
}

TEST(TiffReader, FilesOfImageMagickAndLibtiffTools) {
  const std::string convert = "/usr/bin/convert", tiffcp = "/usr/bin/tiffcp";
  ORVTEST_REQUIRE_PROGRAM(convert);
  ORVTEST_REQUIRE_PROGRAM(tiffcp);
  const auto dir = orvtest::MakeTempDir("im");
  const int w = 7, h = 5;
  // PGM sources (rows from the top, 16-bit samples big-endian).
  auto pgm = [&](const fs::path& p, int maxval, auto value) {
    std::ofstream f(p, std::ios::binary);
    f << "P5\n" << w << " " << h << "\n" << maxval << "\n";
    for (int row = 0; row < h; ++row)
      for (int x = 0; x < w; ++x) {
        const int v = value(x, row);
        // PGM uses two bytes per sample, high byte first, once maxval exceeds 255.
        if (maxval > 255) f << static_cast<char>(v >> 8);
        f << static_cast<char>(v & 0xFF);
      }
  };
  // The largest values are 6000 + 148 + 3 = 6151 and 180 + 20 = 200, so each source stays within
  // its maxval.
  auto v16 = [](int x, int row) { return 1000 * x + 37 * row + 3; };
  auto v8 = [](int x, int row) { return 30 * x + 5 * row; };
  pgm(dir / "s16.pgm", 65535, v16);
  pgm(dir / "s8.pgm", 255, v8);
  struct Case {
    const char* name;
    std::string command;  // makes dir/out.tif
    bool sixteen;
    std::string error;
  };
  const std::string in16 = voltest::Quote(dir / "s16.pgm"), in8 = voltest::Quote(dir / "s8.pgm"),
                    out = voltest::Quote(dir / "out.tif"), tmp = voltest::Quote(dir / "tmp.tif");
  // Runs through tiffcp are for what convert is not asked to do: -r sets the rows per strip, -B
  // writes big-endian and -c picks the compression.
  const Case cases[] = {
      {"16-bit little-endian", convert + " " + in16 + " -define tiff:endian=lsb -compress none " + out, true, ""},
      {"16-bit big-endian", convert + " " + in16 + " -define tiff:endian=msb -compress none " + out, true, ""},
      {"8-bit", convert + " " + in8 + " -depth 8 -compress none " + out, false, ""},
      {"16-bit, strips of 2 rows", convert + " " + in16 + " -compress none " + tmp + " && " + tiffcp + " -r 2 " + tmp + " " + out, true, ""},
      {"16-bit big-endian, one-row strips", convert + " " + in16 + " -compress none " + tmp + " && " + tiffcp + " -B -r 1 " + tmp + " " + out, true, ""},
      {"8-bit big-endian, strips of 3 rows", convert + " " + in8 + " -depth 8 -compress none " + tmp + " && " + tiffcp + " -B -r 3 " + tmp + " " + out, false, ""},
      {"LZW", convert + " " + in16 + " -compress none " + tmp + " && " + tiffcp + " -c lzw " + tmp + " " + out, true, "Can't read compressed image"},
      {"Deflate", convert + " " + in8 + " -compress zip " + out, false, "Can't read compressed image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string log;
    // The parentheses make the redirection cover both commands of a chain, so the log holds the
    // messages of each.
    ASSERT_EQ(voltest::RunCommand("(" + c.command + ") 2>&1", &log), 0) << log;
    Tiff t((dir / "out.tif").wstring());
    if (!c.error.empty()) {
      EXPECT_FALSE(t.m_bValid);
      EXPECT_EQ(t.m_strError, c.error);
      continue;
    }
    ASSERT_TRUE(t.m_bValid) << t.m_strError;
    ASSERT_EQ(t.XLen(), w);
    ASSERT_EQ(t.YLen(), h);
    for (int row = 0; row < h; ++row)
      for (int x = 0; x < w; ++x)  // the first row of the file is the highest y
        EXPECT_EQ(static_cast<std::uint16_t>(t(x, h - 1 - row)), c.sixteen ? v16(x, row) : v8(x, row)) << x << "," << row;
  }
}

TEST(TiffReader, OrientationByteOrderAndIndirectOffset) {
  const std::string rows16("\x01\x00\x02\x00\x03\x00\x04\x00", 8);  // 2 x 2 little-endian samples 1, 2 / 3, 4
  {
    // Orientation 4: the first row goes to y = 0.
    Tiff t(TiffBuilder().Data(rows16).Image(2, 2, 16).Short(274, 4).Write().wstring());
    ASSERT_TRUE(t.m_bValid) << t.m_strError;
    EXPECT_EQ(Samples(t), (std::vector<int>{1, 2, 3, 4}));
  }
  {
    // No Orientation: the first row goes to y = h - 1. A tag outside the table is skipped and the
    // later table tags still count.
    TiffBuilder b;
    b.Data(rows16).Short(300, 9).Image(2, 2, 16);
    Tiff t(b.Write().wstring());
    ASSERT_TRUE(t.m_bValid) << t.m_strError;
    EXPECT_EQ(Samples(t), (std::vector<int>{3, 4, 1, 2}));
  }
  {
    // Big-endian: every sample's bytes swapped.
    TiffBuilder b(false);
    b.Data(std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)).Image(2, 2, 16).Short(274, 4);
    Tiff t(b.Write().wstring());
    ASSERT_TRUE(t.m_bValid) << t.m_strError;
    EXPECT_EQ(Samples(t), (std::vector<int>{0x0102, 0x0304, 0x0506, 0x0708}));
  }
  {
    // 8-bit samples read as 0..255.
    Tiff t(TiffBuilder().Data("\xFF\x80\x01\x00").Image(2, 2, 8).Short(274, 4).Write().wstring());
    ASSERT_TRUE(t.m_bValid) << t.m_strError;
    // The text given to Data ends at its NUL, so it has three bytes; the padding byte written by
    // Bytes serves as the fourth sample, 0.
    EXPECT_EQ(Samples(t), (std::vector<int>{255, 128, 1, 0}));
  }
  {
    // One strip with a wrong byte count: StripOffsets names where the real offset is stored.
    const std::string data = std::string("\x10\x00\x00\x00", 4) + std::string(4, '\0') + rows16;  // offset 16 at 8
    TiffBuilder b;
    // The byte count 99 does not match the 8 bytes of 2 x 2 samples. Offset 8 then leads to the
    // number 16, and 8 + 4 + 4 = 16 is where rows16 begins.
    b.Data(data).Long(256, 2).Long(257, 2).Short(258, 16).Long(273, 8).Short(274, 4).Short(277, 1).Long(278, 2)
        .Long(279, 99);
    Tiff t(b.Write().wstring());
    ASSERT_TRUE(t.m_bValid) << t.m_strError;
    EXPECT_EQ(Samples(t), (std::vector<int>{1, 2, 3, 4}));
  }
  {
    // Several strips with SHORT offsets and counts held in the entries themselves.
    TiffBuilder b;
    // Strip 0 lies at 12 and holds 3, 4; strip 1 lies at 8. Following StripOffsets rather than
    // file order gives the exchanged rows.
    b.Data(rows16).Long(256, 2).Long(257, 2).Short(258, 16).Shorts(273, {12, 8}).Short(274, 4).Short(277, 1)
        .Short(278, 1).Shorts(279, {4, 4});
    Tiff t(b.Write().wstring());
    ASSERT_TRUE(t.m_bValid) << t.m_strError;
    EXPECT_EQ(Samples(t), (std::vector<int>{3, 4, 1, 2}));
  }
}

TEST(TiffReader, RefusedFiles) {
  // Eight bytes are what 2 x 2 samples of 16 bits need, so a case built on image() fails through
  // what it adds and not for missing data.
  const std::string px(8, '\x01');
  auto image = [&](int bits = 16) {
    TiffBuilder b;
    b.Data(px).Image(2, 2, bits);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  };
  // Two cases need sums wider than 32 bits: 0x40000000 LONGs take 2^32 bytes, which wraps to 0,
  // and 60000 x 60000 samples of 2 bytes take 7.2e9. The indirect case gives byte count 5 instead
  // of 8 to reach the lookup of a stored offset.
  const Case cases[] = {
      {"no byte order", "XX*\0\x08\0\0\0", "No II/MM"},
      {"no 42", std::string("II\x2B\0\x08\0\0\0", 8), "No 0x002A"},
      {"compressed", image().Short(259, 5).Bytes(), "Can't read compressed image"},
      {"32 bits", TiffBuilder().Data(px).Image(1, 2, 32).Bytes(), "BitsPerSample = 32, should be 8 to16 "},
      {"no BitsPerSample", TiffBuilder().Data(px).Long(256, 2).Long(257, 2).Short(277, 1).Long(273, 8).Bytes(),
       "BitsPerSample = 0, should be 8 to16 "},
      {"RGB", image().Short(277, 3).Bytes(), "SamplesPerPixel is not 1"},
      {"no SamplesPerPixel", TiffBuilder().Data(px).Long(256, 2).Long(257, 2).Short(258, 8).Bytes(),
       "SamplesPerPixel is not 1"},
      {"planar", image().Short(284, 2).Bytes(), "PlanarConfiguration is not Chunky"},
      {"mirrored", image().Short(274, 2).Bytes(), "Orientation is not left to right"},
      {"width 0", image().Long(256, 0).Bytes(), "ImageWidth is 0"},
      {"length 0", image().Long(257, 0).Bytes(), "iImageLength is 0"},
      {"directory outside the file", std::string("II\x2A\0\xFF\0\0\0", 8), "Directory is outside the file"},
      {"entries past the end", std::string("II\x2A\0\x08\0\0\0\x09\0", 10), "Directory is outside the file"},
      {"image larger than the file", image().Long(256, 60000).Long(257, 60000).Bytes(), "Image is larger than the file"},
      {"strip outside the file", image().Long(273, 1u << 30).Bytes(), "Strip 0 is outside the file"},
      {"indirect offset outside", image().Long(279, 5).Long(273, 1u << 30).Bytes(), "Strip 0 is outside the file"},
      {"strips without byte counts", image().Longs(273, {8, 12}).Long(279, 8).Bytes(), "StripByteCounts is missing"},
      {"no StripOffsets", TiffBuilder().Long(256, 2).Long(257, 2).Short(258, 8).Short(277, 1).Bytes(),
       "StripOffsets is missing"},
      {"values outside the file", image().Entry(273, tiffio::kLong, 0x40000000, 8).Bytes(),
       "Tag 273 has values outside the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = orvtest::MakeTempDir("bad") / "bad.tif";
    std::ofstream(path, std::ios::binary) << c.bytes;
    Tiff t(path.wstring());
    EXPECT_FALSE(t.m_bValid);
    // Compared in full, so the wording and odd spacing of the messages are fixed by this test.
    EXPECT_EQ(t.m_strError, c.error);
  }
  Tiff missing(L"/nonexistent/x.tif");
  EXPECT_FALSE(missing.m_bValid);
  // A file that cannot be opened is invalid without a text, so the flag and not the text tells
  // failure.
  EXPECT_EQ(missing.m_strError, "");
}

TEST(TiffReader, StripsAreKeptInsideTheFrame) {
  // 2 x 2 image whose single strip claims 4 rows, the last ones beyond the frame.
  std::string rows;
  for (int i = 0; i < 8; ++i) rows += std::string("\x07\x00", 2);
  TiffBuilder b;
  // Both strips name the same 16 bytes, 4 rows of 2 samples, though the frame has 2 rows. The
  // first runs over the frame halfway, and the second would start at row 4, wholly outside.
  b.Data(rows).Long(256, 2).Long(257, 2).Short(258, 16).Short(277, 1).Longs(273, {8, 8}).Longs(279, {16, 16})
      .Short(278, 4);
  Tiff t(b.Write().wstring());
  ASSERT_TRUE(t.m_bValid) << t.m_strError;
  EXPECT_EQ(Samples(t), std::vector<int>(4, 7));
  // Several strips without RowsPerStrip: each strip continues where the last one ended.
  TiffBuilder c;
  c.Data(std::string("\x01\x00\x02\x00\x03\x00\x04\x00", 8)).Long(256, 2).Long(257, 2).Short(258, 16).Short(277, 1)
      .Longs(273, {8, 12}).Longs(279, {4, 4}).Short(274, 4);
  Tiff u(c.Write().wstring());
  ASSERT_TRUE(u.m_bValid) << u.m_strError;
  EXPECT_EQ(Samples(u), (std::vector<int>{1, 2, 3, 4}));
}

TEST(TiffFields, ValuesAndDumps) {
  CTiff_SHORT s;
  s.push_back(7);
  EXPECT_EQ(s.GetValue(0), 7u);
  // Caught by hand to compare the text, which EXPECT_THROW does not look at.
  try {
    s.GetValue(1);
    FAIL() << "no throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "invalid vector subscript");
  }
  CTiff_LONG l;
  l.push_back(0x12345678);
  EXPECT_THROW(l.GetValue(-1), std::out_of_range);
  CTiff_RATIONAL r;
  r.emplace_back(10, 3);
  // A RATIONAL gives 0 here although 10 / 3 is stored, and the pair counts as one value.
  EXPECT_EQ(r.GetValue(0), 0u);
  EXPECT_EQ(r.GetCount(), 1);
  CTiff_ASCII a("abc");
  std::ostringstream os;
  // The number is the nesting level, four spaces each: 1 gives 4 and 2 gives 8.
  s.Dump(os, 1);
  l.Dump(os, 0);
  r.Dump(os, 2);
  a.Dump(os, 0);
  EXPECT_EQ(os.str(),
            "    SHORT =     0x0007 (         7)\n"
            "LONG  = 0x12345678 ( 305419896)\n"
            "        RATIONAL = 0x0000000a, 0x00000003 (        10,          3)\n"
            "ASCII = -->abc<--\n");
  std::wostringstream ws;
  a.Dump(ws, 1);
  EXPECT_EQ(ws.str(), L"    ASCII = -->abc<--\n");

  // A fresh frame holds the sixteen tags, empty.
  CTiffGrayScaleFrame<unsigned short> f;
  EXPECT_EQ(f.m_mapTags.size(), 16u);
  EXPECT_EQ(f.Tag(270).m_strName, "ImageDescription         ");
  EXPECT_EQ(f.Tag(270).m_uiPosition, 0xFFFFFFFFu);
  EXPECT_FALSE(f.Tag(256).HasValue());
}
