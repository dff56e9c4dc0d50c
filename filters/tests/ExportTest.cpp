// libQuillon.so loaded by path and driven through its eight exports: what the dispatch reaches for
// 16-bit, 8-bit and colour images, what it leaves alone (unknown names, row gaps), threads, and
// the statuses of bad input and of an error inside a method.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "filters/MedianFilter.h"
#include "filters/QuillonApp.h"
#include "filters/tests/FilterTestTools.h"
#include "platform/testsupport/RegistryValues.h"

namespace {

using namespace filtertest;

// Each test gets its own registry and library object. The fatal assertion in SetUp keeps
// googletest from running the test body when the library is not complete, so the tests call
// through m_lib without checking first.
class QuillonExports : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_lib.Complete()) << ::dlerror(); }

  // Members are built in this order and destroyed in reverse, so the test's registry is in place
  // before the library object exists and outlasts it.
  orvtest::ScopedRegistry m_registry;
  QuillonLibrary m_lib;
};

// An 8-bit image of width x height in rows rowStep bytes apart, the gap bytes set to a marker.
struct RowImage {
  // Values for three bytes a pixel are drawn even for an 8-bit image, which uses the first third
  // of them. The same arguments give the same image; a test below relies on that to get the
  // original back after a call that works in place.
  RowImage(int w, int h, int bytesPerPixel, int gap, unsigned seed)
      : width(w), height(h), step(w * bytesPerPixel + gap), bytes(static_cast<std::size_t>(step) * h, 0xA5) {
    const std::vector<unsigned char> values = RandomPixels<unsigned char>(static_cast<std::size_t>(w) * h * 3, seed, 255);
    for (int y = 0; y < h; ++y)
      for (int i = 0; i < w * bytesPerPixel; ++i) bytes[y * step + i] = values[y * w * bytesPerPixel + i];
  }
  // Channel c of a colour image (or the 8-bit image for c 0 and one byte a pixel), packed.
  std::vector<unsigned char> Plane(int c, int bytesPerPixel) const {
    std::vector<unsigned char> out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(bytes[y * step + x * bytesPerPixel + c]);
    return out;
  }
  // The constructor computes bytes from step, and members are initialised in the order of
  // declaration, so step has to stay ahead of bytes.
  int width, height, step;
  std::vector<unsigned char> bytes;
};

TEST(QuillonLibraryFile, ExportsExactlyTheEightFunctions) {
  ORVTEST_REQUIRE_PROGRAM("nm");
  std::string out;
  ASSERT_EQ(RunCommand("nm -D --defined-only " + Quote(fs::path(ORVELLA_BIN_DIR) / "libQuillon.so"), &out), 0);
  // The set is compared as a whole, so a helper that becomes visible fails the test just as a lost
  // entry does. The plain names also require C linkage, since a C++ function would be listed under
  // its mangled name.
  std::set<std::string> names;
  std::istringstream lines(out);
  // For a defined symbol nm prints address, type and name. The loop reads these as a run of words,
  // three at a time, and ends at the first triple that is not complete.
  for (std::string address, type, name; lines >> address >> type >> name;) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"EqulizeHistogramFor16bitByQuillon", "EqulizeHistogramFor8bitByQuillon",
                                          "EqulizeHistogramForColorByQuillon", "FilterFor16bitByQuillon",
                                          "FilterFor8bitByQuillon", "FilterForColorByQuillon",
                                          "GammaFor16bitByQuillon", "GammaFor8bitByQuillon"}));
  // The dynamic section lists the shared libraries the file needs. The search covers the whole
  // output, so a run path with Qt in it would fail the test too.
  ASSERT_EQ(RunCommand("readelf -d " + Quote(fs::path(ORVELLA_BIN_DIR) / "libQuillon.so"), &out), 0);
  EXPECT_EQ(out.find("Qt"), std::string::npos) << out;
}

TEST_F(QuillonExports, UnknownNamesReturnEveryPixelBitForBit) {
  // A method name has to match exactly: a different case, or a space before or after it, makes it
  // unknown. The number after rapid-sharp is part of the match too, since 3 filters in the tests
  // below while 2, or none, leaves the image alone. An unknown name is no error: the status is 0.
  const wchar_t* const kCommands[] = {nullptr,     L"",          L"median",   L"emboss,3", L"Unknown",
                                      L"brq",      L"highpass",  L" Median",  L"Median ", L"rapid-sharp,2",
                                      L"rapid-sharp"};
  for (const wchar_t* command : kCommands) {
    SCOPED_TRACE(::testing::Message() << "command " << (command ? command : L"(null)"));
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 5}}) {
      std::vector<unsigned short> image16 = RandomPixels<unsigned short>(static_cast<std::size_t>(w) * h, 5, 65535);
      const std::vector<unsigned short> before16 = image16;
      EXPECT_EQ(m_lib.filter16(command, w, h, image16.data()), 0);
      EXPECT_EQ(image16, before16);
      RowImage gray(w, h, 1, 3, 6), colour(w, h, 3, 2, 7);
      const std::vector<unsigned char> before8 = gray.bytes, beforeColour = colour.bytes;
      EXPECT_EQ(m_lib.filter8(command, gray.step, w, h, gray.bytes.data()), 0);
      EXPECT_EQ(m_lib.filterColor(command, colour.step, w, h, colour.bytes.data()), 0);
      EXPECT_EQ(gray.bytes, before8);
      EXPECT_EQ(colour.bytes, beforeColour);
    }
  }
}

// What the method of the command makes of a packed 8-bit plane of w x h.
std::vector<unsigned char> FilteredPlane(const std::wstring& name, int w, int h, std::vector<unsigned char> plane) {
  // The plane is passed by value, so the caller's copy stays as it was. Names not listed here end
  // in the last branch and get EdgeEmphasis, so a command added to a test's list needs its own
  // branch, or the expected plane is that of another filter.
  if (name == L"rapid-sharp,3") {
    CQuillonApp::RapidSharp(w, h, 8, plane.data(), 3);
  } else if (name == L"Emboss" || name == L"rapid-emboss") {
    CQuillonApp::Emboss(w, h, 8, plane.data());
  } else if (name == L"Shadow" || name == L"rapid-shadow") {
    CQuillonApp::Shadow(w, h, 8, plane.data());
  } else {
    // The bounds are inclusive, hence w - 1 and h - 1. The plain copies in and out rely on the
    // array holding its elements in the order of the packed plane, without gaps.
    CArray2D<unsigned char> a(0, w - 1, 0, h - 1);
    std::copy(plane.begin(), plane.end(), a.m_ptData);
    if (name == L"Median")
      MedianFilter(a, 1);
    else
      CQuillonApp::EdgeEmphasis(8, a);
    plane.assign(a.m_ptData, a.m_ptData + a.m_llCount);
  }
  return plane;
}

// A packed plane of w x h with its rows in the other order.
std::vector<unsigned char> RowsTurned(const std::vector<unsigned char>& plane, int w, int h) {
  // Applying it twice gives the first plane back, which the bottom-up test uses to go to the order
  // of the step and back.
  std::vector<unsigned char> out(plane.size());
  for (int y = 0; y < h; ++y) std::copy_n(&plane[static_cast<std::size_t>(h - 1 - y) * w], w, &out[static_cast<std::size_t>(y) * w]);
  return out;
}

// Each method through the 8-bit entry equals the filter on the packed image, keeps the row gaps,
// and the colour entry filters each channel alone.
TEST_F(QuillonExports, EightBitAndColourReachTheFiltersAndKeepTheGaps) {
  const int w = 11, h = 9;
  const wchar_t* const kCommands[] = {L"rapid-sharp,3", L"Emboss",       L"rapid-emboss", L"Shadow",
                                      L"rapid-shadow",  L"EdgeEmphasis", L"Median"};
  for (const wchar_t* command : kCommands) {
    SCOPED_TRACE(::testing::Message() << "command " << command);
    const auto expected = [&](std::vector<unsigned char> plane) { return FilteredPlane(command, w, h, std::move(plane)); };
    RowImage gray(w, h, 1, 5, 30);
    // The expected plane has to be taken before the call, because the entry filters the caller's
    // buffer in place.
    const std::vector<unsigned char> want = expected(gray.Plane(0, 1));
    ASSERT_EQ(m_lib.filter8(command, gray.step, w, h, gray.bytes.data()), 0);
    EXPECT_EQ(gray.Plane(0, 1), want);
    // Rebuilds the input from its seed and requires the filter to have changed it. Otherwise an
    // entry that ignored the command would pass the comparison above.
    EXPECT_NE(want, RowImage(w, h, 1, 5, 30).Plane(0, 1));
    for (int y = 0; y < h; ++y)
      for (int i = w; i < gray.step; ++i) ASSERT_EQ(gray.bytes[y * gray.step + i], 0xA5) << "gap of row " << y;

    RowImage colour(w, h, 3, 4, 31);
    std::vector<unsigned char> wantPlanes[3];
    for (int c = 0; c < 3; ++c) wantPlanes[c] = expected(colour.Plane(c, 3));
    ASSERT_EQ(m_lib.filterColor(command, colour.step, w, h, colour.bytes.data()), 0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(colour.Plane(c, 3), wantPlanes[c]) << "channel " << c;
    for (int y = 0; y < h; ++y)
      for (int i = 3 * w; i < colour.step; ++i) ASSERT_EQ(colour.bytes[y * colour.step + i], 0xA5) << "gap of row " << y;
  }
}

// A negative row step is a bottom-up image given by the address of its first row: row y lies y
// steps up. The methods see the rows in that order (Emboss and Shadow tell up from down), the
// gaps stay, and the equalisation tables are those of the same pixels.
TEST_F(QuillonExports, BottomUpRowsAreTakenInTheOrderOfTheStep) {
  const int w = 11, h = 9;
  for (const wchar_t* command : {L"Emboss", L"Shadow", L"rapid-sharp,3", L"Median"}) {
    SCOPED_TRACE(::testing::Message() << "command " << command);
    for (int bytesPerPixel : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << bytesPerPixel << " bytes a pixel");
      RowImage image(w, h, bytesPerPixel, 4, 40);
      std::vector<unsigned char> want[3];
      // Plane returns the rows in memory order. They are turned into the order the step gives,
      // filtered, and turned back so that they can be compared with the buffer in memory order.
      // Without the turns, Emboss and Shadow would be expected with up and down exchanged.
      for (int c = 0; c < bytesPerPixel; ++c)
        want[c] = RowsTurned(FilteredPlane(command, w, h, RowsTurned(image.Plane(c, bytesPerPixel), w, h)), w, h);
      // Row 0 of the bottom-up image is the last row in memory: with one byte a pixel the step is
      // 15, so it starts at byte 8 x 15 = 120, and row 8 ends up at byte 0.
      unsigned char* pFirstRow = image.bytes.data() + static_cast<std::size_t>(h - 1) * image.step;
      const int status = bytesPerPixel == 1 ? m_lib.filter8(command, -image.step, w, h, pFirstRow)
                                            : m_lib.filterColor(command, -image.step, w, h, pFirstRow);
      ASSERT_EQ(status, 0);
      for (int c = 0; c < bytesPerPixel; ++c) EXPECT_EQ(image.Plane(c, bytesPerPixel), want[c]) << "channel " << c;
      for (int y = 0; y < h; ++y)
        for (int i = w * bytesPerPixel; i < image.step; ++i)
          ASSERT_EQ(image.bytes[y * image.step + i], 0xA5) << "gap of row " << y;
    }
  }

  // A histogram does not depend on the order of the rows, so both directions must give the same
  // table. A gap byte read as a pixel, or a row missed at either end, would normally shift it.
  RowImage gray(w, h, 1, 3, 41), colour(w, h, 3, 2, 42);
  unsigned char top[256], bottomUp[256], topC[3][256], bottomUpC[3][256];
  ASSERT_EQ(m_lib.equalize8(gray.step, w, h, gray.bytes.data(), top), 0);
  ASSERT_EQ(m_lib.equalize8(-gray.step, w, h, gray.bytes.data() + (h - 1) * gray.step, bottomUp), 0);
  EXPECT_TRUE(std::equal(top, top + 256, bottomUp));
  ASSERT_EQ(m_lib.equalizeColor(colour.step, w, h, colour.bytes.data(), topC[0], topC[1], topC[2]), 0);
  ASSERT_EQ(m_lib.equalizeColor(-colour.step, w, h, colour.bytes.data() + (h - 1) * colour.step, bottomUpC[0],
                                bottomUpC[1], bottomUpC[2]),
            0);
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::equal(topC[c], topC[c] + 256, bottomUpC[c])) << "channel " << c;
}

// A row step shorter than a row, 0 included, either way, is used as passed: the rows overlap, each
// is read where the step puts it, and written back row after row, a later row over an earlier one.
// The image is a buffer of exactly (h - 1) x |step| + the row's bytes, so that a byte read or
// written past it shows under the address sanitizer.
TEST_F(QuillonExports, RowStepsShorterThanARowOverlapTheRows) {
  const int w = 11, h = 9;
  struct Case {
    int bytesPerPixel, step;
  };
  // Step 0 lays all rows on the same bytes. For colour a step of 10 is no whole number of pixels,
  // so a byte changes its channel from row to row: byte 10 is channel 1 of pixel 3 in row 0, and
  // channel 0 of pixel 0 in row 1.
  const Case kCases[] = {{1, 0}, {1, w - 1}, {1, -(w - 1)}, {3, 0}, {3, w - 1}, {3, -(w - 1)}, {3, 3 * w - 1},
                         {3, -(3 * w - 1)}};
  for (const Case& c : kCases) {
    const int rowBytes = w * c.bytesPerPixel;
    // With one byte a pixel and step 10 or -10 this is 8 x 10 + 11 = 91 bytes; with step 0 it is
    // the 11 bytes of a single row.
    const std::size_t extent = static_cast<std::size_t>(h - 1) * std::abs(c.step) + rowBytes;
    // Byte i of row y, as the step places it from the first row.
    const std::ptrdiff_t first = c.step < 0 ? static_cast<std::ptrdiff_t>(h - 1) * -c.step : 0;
    // For step -10 the first row starts at byte 80 and row 8 at 80 - 80 = 0, so the index stays
    // within the extent in both directions.
    const auto at = [&](int y, int i) { return static_cast<std::size_t>(first + std::ptrdiff_t{y} * c.step + i); };
    const std::vector<unsigned char> original = RandomPixels<unsigned char>(extent, 50 + c.step, 255);
    std::vector<unsigned char> planes[3];
    // All rows are gathered from the untouched bytes before anything is filtered. The entry must
    // do the same: if it wrote a row back before reading the next, the overlapping part would be
    // filtered twice.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int ch = 0; ch < c.bytesPerPixel; ++ch) planes[ch].push_back(original[at(y, x * c.bytesPerPixel + ch)]);

    for (const wchar_t* command : {L"Emboss", L"Median"}) {
      SCOPED_TRACE(::testing::Message() << c.bytesPerPixel << " bytes a pixel, step " << c.step << ", " << command);
      std::vector<unsigned char> want = original;
      std::vector<unsigned char> filtered[3];
      for (int ch = 0; ch < c.bytesPerPixel; ++ch) filtered[ch] = FilteredPlane(command, w, h, planes[ch]);
      // The order of y decides the result here. With one byte a pixel and step 10, byte 10 first
      // gets the last pixel of row 0 and then the first pixel of row 1, which stays. Running the
      // rows the other way would expect different bytes.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int ch = 0; ch < c.bytesPerPixel; ++ch)
            want[at(y, x * c.bytesPerPixel + ch)] = filtered[ch][static_cast<std::size_t>(y) * w + x];
      if (c.step != 0) {
        EXPECT_NE(want, original);  // with step 0 the last row, a border row, is written last
      }

      auto image = std::make_unique<unsigned char[]>(extent);  // exactly the extent, on its own
      std::copy(original.begin(), original.end(), image.get());
      const int status = c.bytesPerPixel == 1 ? m_lib.filter8(command, c.step, w, h, image.get() + first)
                                              : m_lib.filterColor(command, c.step, w, h, image.get() + first);
      ASSERT_EQ(status, 0);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), image.get()));
    }

    // The equalisation tables are those of the rows as the step places them.
    SCOPED_TRACE(::testing::Message() << c.bytesPerPixel << " bytes a pixel, step " << c.step << ", tables");
    // Starts again from the original bytes, since the images in the loop above were filtered in
    // place.
    auto image = std::make_unique<unsigned char[]>(extent);
    std::copy(original.begin(), original.end(), image.get());
    unsigned char want[3][256], got[3][256];
    CQuillonApp app;
    // The reference tables come from the gathered planes, in which a byte shared by several rows
    // appears once for each of them, so it has to be counted that often.
    for (int ch = 0; ch < c.bytesPerPixel; ++ch) ASSERT_EQ(app.EqualizeHistogramFor8bit(w, w, h, planes[ch].data(), want[ch]), 0);
    if (c.bytesPerPixel == 1) {
      ASSERT_EQ(m_lib.equalize8(c.step, w, h, image.get() + first, got[0]), 0);
    } else {
      ASSERT_EQ(m_lib.equalizeColor(c.step, w, h, image.get() + first, got[0], got[1], got[2]), 0);
    }
    for (int ch = 0; ch < c.bytesPerPixel; ++ch) EXPECT_TRUE(std::equal(want[ch], want[ch] + 256, got[ch])) << "channel " << ch;
    EXPECT_TRUE(std::equal(original.begin(), original.end(), image.get())) << "the image is only read";
  }
}

TEST_F(QuillonExports, SixteenBitReachesTheFilters) {
  // The 3 x 3 image of tens with centre 100 and the 5 x 5 image of nines.
  std::vector<unsigned short> tens = {10, 10, 10, 10, 100, 10, 10, 10, 10};
  // The nine values have the mean (8 x 10 + 100) / 9 = 20, and 180 is the centre plus its distance
  // from that mean, 100 + 80.
  ASSERT_EQ(m_lib.filter16(L"rapid-sharp,3", 3, 3, tens.data()), 0);
  EXPECT_EQ(tens[4], 180);
  std::vector<unsigned short> relief = {0, 0, 100, 0, 100, 0, 60, 0, 0};
  // 32767 is the level a flat image gets, as the busy test at the end shows with its fives; the 40
  // on top is the difference 100 - 60.
  ASSERT_EQ(m_lib.filter16(L"Emboss", 3, 3, relief.data()), 0);
  EXPECT_EQ(relief[4], 32767 + 40);
  std::vector<unsigned short> nines(25, 9);
  // The corner takes 16.2 / 25.92 = 0.625 of 65535, which is 40959.4. At the centre, away from the
  // border, only the 7.2 remains: 7.2 / 25.92 x 65535 = 18204.2.
  ASSERT_EQ(m_lib.filter16(L"EdgeEmphasis", 5, 5, nines.data()), 0);
  EXPECT_EQ(nines[0], 40959);  // (9 + 7.2) / 25.92 of the range
  EXPECT_EQ(nines[12], 18204);
  // Eight sevens and one 65535 have the median 7, so the outlier must vanish. The parameter after
  // the comma has no meaning for the method and must not keep the name from being recognised.
  std::vector<unsigned short> salt(9, 7);
  salt[4] = 65535;
  ASSERT_EQ(m_lib.filter16(L"Median,abc", 3, 3, salt.data()), 0);
  EXPECT_EQ(salt, std::vector<unsigned short>(9, 7));
}

TEST_F(QuillonExports, TwoThreadsAtOnceBothFinish) {
  const int w = 301, h = 257;
  const std::vector<unsigned short> input = RandomPixels<unsigned short>(static_cast<std::size_t>(w) * h, 40, 65535);
  std::vector<unsigned short> expected = input;
  // The reference is made by a single call before any thread starts, so a difference later on
  // comes from the two running at once.
  ASSERT_EQ(m_lib.filter16(L"rapid-sharp,5", w, h, expected.data()), 0);
  std::vector<unsigned short> images[2] = {input, input};
  int results[2] = {-1, -1};
  std::vector<unsigned short> tables[2] = {std::vector<unsigned short>(65536), std::vector<unsigned short>(65536)};
  int gammaResults[2] = {-1, -1};
  {
    std::vector<std::thread> threads;
    // The index t is captured by value because the loop goes on changing it while the threads run.
    // Everything else is captured by reference, which holds because each thread touches only the
    // elements with its own index and both are joined before the arrays go away.
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&, t] {
        // The filter runs in the first round only: it works in place, and a second pass would
        // sharpen the sharpened image and miss the reference. The table is written from scratch
        // each time, so it can be asked for in every round.
        for (int round = 0; round < 4; ++round) {
          if (round == 0) results[t] = m_lib.filter16(L"rapid-sharp,5", w, h, images[t].data());
          gammaResults[t] = m_lib.gamma16(L"Sigmoid=5.0", tables[t].data());
        }
      });
    for (std::thread& t : threads) t.join();
  }
  // 4594 fits a logistic curve s rescaled to run from 0 to 1: a quarter of the way up, (s(-2.5) -
  // s(-5)) / (s(5) - s(-5)) = 0.0701, and 0.0701037 x 65535 = 4594.2.
  for (int t = 0; t < 2; ++t) {
    EXPECT_EQ(results[t], 0);
    EXPECT_EQ(gammaResults[t], 0);
    EXPECT_EQ(images[t], expected);
    EXPECT_EQ(tables[t][16384], 4594);
  }
}

TEST_F(QuillonExports, BadInputGetsItsStatusAndNothingIsTouched) {
  std::vector<unsigned short> image16(64, 321);
  std::vector<unsigned char> image8(256, 77);
  std::vector<unsigned char> t0(256, 1), t1(256, 1), t2(256, 1);
  std::vector<unsigned short> t16(65536, 1);
  struct Case {
    int rowStep, width, height;
  };
  // 65536 x 65536 is 2^32 pixels, which wraps to 0 in 32 bits; 65536 x 32768 is 2^31, one more
  // than an int can hold. The last width is the lowest int, whose negation overflows. It is
  // written as a subtraction because 2147483648 is no int literal.
  const Case kCases[] = {{8, 0, 8}, {8, 8, -1}, {8, 65536, 65536}, {65536, 65536, 32768}, {1, -2147483647 - 1, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.rowStep << " " << c.width << " x " << c.height);
    // Bad input has two statuses: 1 from the filter and gamma entries, 5 from the equalisation
    // entries. Callers have to expect both.
    EXPECT_EQ(m_lib.filter8(L"Median", c.rowStep, c.width, c.height, image8.data()), 1);
    EXPECT_EQ(m_lib.filterColor(L"Median", 3 * c.rowStep, c.width, c.height, image8.data()), 1);
    EXPECT_EQ(m_lib.equalize8(c.rowStep, c.width, c.height, image8.data(), t0.data()), 5);
    EXPECT_EQ(m_lib.equalizeColor(3 * c.rowStep, c.width, c.height, image8.data(), t0.data(), t1.data(), t2.data()), 5);
    EXPECT_EQ(m_lib.filter16(L"Median", c.width, c.height, image16.data()), 1);
    EXPECT_EQ(m_lib.equalize16(c.width, c.height, image16.data(), t16.data()), 5);
  }
  // Null buffers and tables.
  EXPECT_EQ(m_lib.filter16(L"Median", 8, 8, nullptr), 1);
  EXPECT_EQ(m_lib.filter8(L"Median", 8, 8, 8, nullptr), 1);
  EXPECT_EQ(m_lib.filterColor(L"Median", 24, 8, 8, nullptr), 1);
  EXPECT_EQ(m_lib.gamma16(L"Gamma=2", nullptr), 1);
  EXPECT_EQ(m_lib.gamma8(L"Gamma=2", nullptr), 1);
  EXPECT_EQ(m_lib.equalize16(8, 8, nullptr, t16.data()), 5);
  EXPECT_EQ(m_lib.equalize16(8, 8, image16.data(), nullptr), 5);
  // One missing table out of three refuses the whole call. The check on t0 below makes sure that
  // the first table was not filled before the second was found to be null.
  EXPECT_EQ(m_lib.equalizeColor(24, 8, 8, image8.data(), t0.data(), nullptr, t2.data()), 5);
  EXPECT_EQ(image16, std::vector<unsigned short>(64, 321));
  EXPECT_EQ(image8, std::vector<unsigned char>(256, 77));
  EXPECT_EQ(t0, std::vector<unsigned char>(256, 1));
  EXPECT_EQ(t16, std::vector<unsigned short>(65536, 1));
}

TEST_F(QuillonExports, OddCommandsRunWithoutHarm) {
  std::wstring huge(1 << 20, L'=');
  std::wstring commas(1 << 20, L',');
  // The loop below repeats a good setting, a lone equals sign and a key without a value until the
  // command has about a million characters, so the parser meets a great many duplicates.
  std::wstring pairs = L"BRQ";
  while (pairs.size() < (1u << 20)) pairs += L",XPixelSizeInMm=0.1,=,ZeroMaskValue=";
  std::wstring sharp = L"rapid-sharp," + std::wstring(1 << 20, L'9');
  // The characters beyond U+FFFF check that the parsing copes with wide values, among them a digit
  // one that is not the ASCII digit. The last string is given its length, 9, to keep the null
  // inside it; through c_str() a reader that stops at the null sees just Median.
  const std::wstring kCommands[] = {L"=",  L",",  L"=,=", L",=,",  huge, commas, pairs, sharp,
                                    L"\U0001F600\U00010000,\U0010FFFF=\U0001F600", L"Gamma=\U0001D7D9",
                                    L"x:\U0001F600:Sigmoid=3", std::wstring(L"Median\0,x", 9)};
  for (const std::wstring& command : kCommands) {
    // New buffers for each command, because some of the commands are recognised and change them.
    // Only the status is checked: a command that makes no sense still counts as success.
    std::vector<unsigned short> image(35, 4000), table(65536);
    std::vector<unsigned char> image8(35, 40), table8(256);
    EXPECT_EQ(m_lib.filter16(command.c_str(), 7, 5, image.data()), 0);
    EXPECT_EQ(m_lib.filter8(command.c_str(), 7, 7, 5, image8.data()), 0);
    EXPECT_EQ(m_lib.gamma16(command.c_str(), table.data()), 0);
    EXPECT_EQ(m_lib.gamma8(command.c_str(), table8.data()), 0);
  }
}

TEST_F(QuillonExports, AnErrorInsideAMethodGivesSevenAndKeepsTheBuffer) {
  // A log setting of the wrong type makes the frequency-domain methods' log channel throw.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"Software\\Halvex\\Quillon\\Logs", L"strQuillonLogFile", 5);
  std::vector<unsigned short> image = RandomPixels<unsigned short>(35, 50, 65535);
  const std::vector<unsigned short> before = image;
  // The exception must not leave the library through its C functions; it comes back as status 7.
  // The pixels are compared as well, since a method that failed halfway must not leave a partly
  // filtered image.
  EXPECT_EQ(m_lib.filter16(L"BRQ,XPixelSizeInMm=0.1", 7, 5, image.data()), 7);
  EXPECT_EQ(image, before);
  RowImage colour(7, 5, 3, 2, 51);
  const std::vector<unsigned char> beforeColour = colour.bytes;
  EXPECT_EQ(m_lib.filterColor(L"Lowpass", colour.step, 7, 5, colour.bytes.data()), 7);
  EXPECT_EQ(colour.bytes, beforeColour);
  // Filters that keep no log run as before.
  EXPECT_EQ(m_lib.filter16(L"Median", 7, 5, image.data()), 0);
}

TEST_F(QuillonExports, FrequencyDomainNamesWriteTheFilterLog) {
  const fs::path dir = orvtest::MakeTempDir("quillonlog");
  // The path has to be in the registry before the filter calls below, which write the log.
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"Software\\Halvex\\Quillon\\Logs", L"strQuillonLogFile",
                             orvtest::W(dir / "Quillon.log"));
  std::vector<unsigned short> image(9, 3);
  ASSERT_EQ(m_lib.filter16(L"Highpass", 3, 3, image.data()), 0);
  ASSERT_EQ(m_lib.filter16(L"HDBRQ,XPixelSizeInMm=0.1,YPixelSizeInMm=0.1,YPXStretch=1.25,YPXGSRate=0.5", 3, 3,
                           image.data()),
            0);
  std::string text;
  // The log file's name starts with Quillon_ rather than being the configured one, so the folder
  // is searched for it. rfind with position 0 can match only at the start of the name, which makes
  // it a prefix test.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().rfind("Quillon_", 0) == 0) text += orvtest::ReadFile(entry.path());
  // Each entry must occur somewhere in the collected text. The numbers are expected with a point
  // and six decimals, so 1.25 from the command appears as 1.250000.
  for (const char* line :
       {"d2yi", "CQuillonApp::FilterByFFT()", "| ranalysisfiltercommand.GetMethod()            = Highpass",
        "CQuillonApp::BrqFilter()", "| ranalysisfiltercommand.GetMethod()            = HDBRQ",
        // After the high-definition enhancement its two own values, in the C locale.
        "| ranalysisfiltercommand.m_fYPXStretch = 1.250000", "| ranalysisfiltercommand.m_fYPXGSRate  = 0.500000"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The two lines follow the enhancement, not the presets.
  EXPECT_LT(text.find("= HDBRQ"), text.find("m_fYPXStretch"));
}

TEST(QuillonApp, BusyObjectRefusesEveryMethodAndPathHelpers) {
  CQuillonApp app;
  // The busy mark does not nest: a second attempt fails even on the same thread. A method called
  // while it is set returns 6 without touching the pixels, although Emboss is a known name and the
  // sizes are good.
  ASSERT_TRUE(app.TryEnterBusy());
  EXPECT_FALSE(app.TryEnterBusy());
  std::vector<unsigned short> image(9, 5);
  std::vector<unsigned char> image8(27, 5);
  EXPECT_EQ(app.FilterFor16bit(3, 3, image.data(), L"Emboss"), 6);
  EXPECT_EQ(app.FilterFor8bit(3, 3, 3, image8.data(), L"Emboss"), 6);
  EXPECT_EQ(app.FilterForColor(9, 3, 3, image8.data(), L"Emboss"), 6);
  EXPECT_EQ(image, std::vector<unsigned short>(9, 5));
  // One call clears the mark. The filter that follows returns 0, and its flat image of fives has
  // no differences, so the centre becomes the middle level 32767.
  EXPECT_TRUE(app.LeaveBusy());
  EXPECT_EQ(app.FilterFor16bit(3, 3, image.data(), L"Emboss"), 0);
  EXPECT_EQ(image[4], 32767);

  // Despite their names the helpers work with the forward slash. Adding one is not repeated when
  // the path already ends in it, and the root keeps its slash, because removing it would leave an
  // empty path.
  EXPECT_EQ(PathWithBackslash(L"/data/work"), L"/data/work/");
  EXPECT_EQ(PathWithBackslash(L"/data/work/"), L"/data/work/");
  EXPECT_EQ(PathWithoutBackslash(L"/data/work/"), L"/data/work");
  EXPECT_EQ(PathWithoutBackslash(L"/"), L"/");
  EXPECT_EQ(FolderOfPath(L"/data/work/image.bin"), L"/data/work");
  EXPECT_EQ(FolderOfPath(L"/image.bin"), L"/");
}

}  // namespace
