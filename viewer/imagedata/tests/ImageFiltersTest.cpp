// Filter chains: the display image against a numpy reference through the probe program, the
// commands the filter library receives (recorded by the stand-in library), the chains without
// the library, the collection's element and notifications, and the synchronous chain's lock.
#include "viewer/imagedata/ImageFilters.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Registry/RegistryEx.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/FilterLibrary.h"
#include "viewer/imagedata/ImageFilterCollection.h"

namespace filterchaintest {

namespace fs = std::filesystem;

std::string StubPath(const char* name) { return std::string(ORVELLA_TESTSTUB_DIR) + "/" + name; }

// The stand-in library's record of calls, read through its own exports.
class StubRecord {
 public:
  // RTLD_NOLOAD gives a handle only if the library is already loaded. The record therefore shares
  // the copy the filter code calls into, or fails, but does not load a second one with an empty
  // record. The handle also holds a reference that keeps the library loaded while this object
  // lives.
  explicit StubRecord(const std::string& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    if (!m_handle) return;
    // A symbol that is not exported leaves its pointer null, which Ok reports afterwards.
    m_reset = reinterpret_cast<void (*)()>(::dlsym(m_handle, "QuillonStubReset"));
    m_setAnswer = reinterpret_cast<void (*)(int)>(::dlsym(m_handle, "QuillonStubSetAnswer"));
    m_count = reinterpret_cast<int (*)()>(::dlsym(m_handle, "QuillonStubCallCount"));
    m_call = reinterpret_cast<int (*)(int, wchar_t*, int, int*, int*)>(::dlsym(m_handle, "QuillonStubCall"));
  }
  ~StubRecord() {
    if (m_handle) ::dlclose(m_handle);
  }
  // Has to be true before any of the other methods is used, since they call through the pointers
  // without a check.
  bool Ok() const { return m_reset && m_setAnswer && m_count && m_call; }
  void Reset() { m_reset(); }
  void SetAnswer(int answer) { m_setAnswer(answer); }
  // "filter:<command>:<width>x<height>" or "gamma:<command>", one per call.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (int i = 0; i < m_count(); ++i) {
      wchar_t command[256];
      int width = 0, height = 0;
      // The library reports 0 for a call of the filter entry; anything else is listed as a gamma
      // call, which has no image size.
      const int entry = m_call(i, command, 256, &width, &height);
      calls.push_back(entry == 0 ? "filter:" + orvtest::Narrow(command) + ":" + std::to_string(width) + "x" +
                                       std::to_string(height)
                                 : "gamma:" + orvtest::Narrow(command));
    }
    return calls;
  }

 private:
  void* m_handle;
  void (*m_reset)() = nullptr;
  void (*m_setAnswer)(int) = nullptr;
  int (*m_count)() = nullptr;
  int (*m_call)(int, wchar_t*, int, int*, int*) = nullptr;
};

// A FILTER element with a linear density conversion (no colour children) and the given records.
std::wstring ChainXml(int minData, int maxData, int dataLevel, int grayLevel, double slope, int maxGray,
                      bool overflow, bool underflow, int method = 0, int level = 7, int contrast = 0,
                      double gamma = 2.0, double sigmoid = 3.0) {
  // The arguments follow the order of the children, not that of the parameters: the maximum grey
  // comes third and the grey level before the data level. Moving a child in the text means moving
  // its argument too.
  return plat::FormatText(
      L"<FILTER><DensityConversion><iLowerDataLimit>0</iLowerDataLimit><iUpperDataLimit>7999</iUpperDataLimit>"
      L"<iMinDataLevel>%d</iMinDataLevel><iMaxDataLevel>%d</iMaxDataLevel><iMinGrayLevel>0</iMinGrayLevel>"
      L"<iMaxGrayLevel>%d</iMaxGrayLevel><iGrayLevel>%d</iGrayLevel><iDataLevel>%d</iDataLevel>"
      L"<fSlope>%g</fSlope><eConvertMode>0</eConvertMode><bShowOverflow>%d</bShowOverflow>"
      L"<bShowUnderflow>%d</bShowUnderflow></DensityConversion><Applied8BitFilters>0</Applied8BitFilters>"
      L"<CQVFilter16Bit><eFilterMethod>%d</eFilterMethod><iSharpnessLevel>%d</iSharpnessLevel></CQVFilter16Bit>"
      L"<CQVContrastFilter16Bit><eFilterMethod>%d</eFilterMethod><dGamma>%g</dGamma><dSigmoid>%g</dSigmoid>"
      L"</CQVContrastFilter16Bit></FILTER>",
      minData, maxData, maxGray, grayLevel, dataLevel, slope, overflow ? 1 : 0, underflow ? 1 : 0, method, level,
      contrast, gamma, sigmoid);
}

// The bounds of the array are inclusive, hence width - 1 and height - 1. The generator's sequence
// is fixed by the standard, so the same size and seed give the same image again, which
// FilteredAndUnfilteredImages uses to check its input.
CArray2D<unsigned short> Image(int width, int height, unsigned seed) {
  CArray2D<unsigned short> image(0, width - 1, 0, height - 1);
  std::mt19937 random(seed);
  for (long long i = 0; i < image.m_llCount; ++i) image.m_ptData[i] = static_cast<unsigned short>(random() & 0xFFFF);
  return image;
}

// Flattens the image to four bytes a pixel, the reserved one included, so comparing two results
// covers every channel.
std::vector<unsigned char> Bytes(const CArray2D<RGBQUAD>& image) {
  const auto* p = reinterpret_cast<const unsigned char*>(image.m_ptData);
  return std::vector<unsigned char>(p, p + image.m_llCount * 4);
}

class ChainFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A load keeps a library that is already bound, so whatever is bound must be freed before the
    // new path can take effect.
    FreeFilterLibrary();
    SetFilterLibraryPathForTesting("/nonexistent/libQuillon.so");
    // This load is meant to fail. The attempt still matters, because it fills the identity table
    // even when no library is found.
    LoadFilterLibrary();
    // The clip colours are static members shared by all chains, so they are saved here and
    // restored in TearDown.
    m_overflow = CDensityConversion::crOverflow;
    m_underflow = CDensityConversion::crUnderflow;
  }
  void TearDown() override {
    FreeFilterLibrary();
    SetFilterLibraryPathForTesting(nullptr);
    CDensityConversion::crOverflow = m_overflow;
    CDensityConversion::crUnderflow = m_underflow;
    ResetViewerGlobals();
  }
  // Binds the stand-in library; false (with a failure) when its record cannot be read.
  bool BindStub(std::unique_ptr<StubRecord>& record) {
    FreeFilterLibrary();
    SetFilterLibraryPathForTesting(StubPath("libquillon_stub.so").c_str());
    if (!LoadFilterLibrary()) {
      ADD_FAILURE() << "stand-in library not bound";
      return false;
    }
    // Created only after the load succeeded, since the record can attach only to a library already
    // in memory.
    record = std::make_unique<StubRecord>(StubPath("libquillon_stub.so"));
    if (!record->Ok()) {
      ADD_FAILURE() << "stand-in record not found";
      return false;
    }
    // Clears calls recorded earlier in the process, so each test counts from zero.
    record->Reset();
    return true;
  }

  COLORREF m_overflow = 0, m_underflow = 0;
};

// Every 16-bit value once, shuffled, through the probe program and through numpy.
TEST_F(ChainFixture, DisplayImageMatchesNumpyByteForByte) {
  // Two programs map the same pixels: the probe runs the chain, the script computes the reference.
  // The cases cover rising and falling slopes, each clip colour alone and together, colours from
  // the registry and a grey range up to 400.
  ORVTEST_REQUIRE_PYTHON("numpy");
  const struct {
    const char* name;
    int minData, maxData, dataLevel, grayLevel;
    double slope;
    int maxGray;
    bool overflow, underflow, registryColours;
  } kCases[] = {
      {"rising", 1000, 6000, 3000, 128, 0.0625, 255, false, false, false},
      {"falling", 500, 7000, 4000, 100, -0.05, 255, false, false, false},
      {"rising, both clip colours", 1000, 6000, 3000, 128, 0.0625, 255, true, true, false},
      {"falling, overflow only", 500, 7000, 4000, 100, -0.05, 255, true, false, false},
      {"falling, underflow only", 500, 7000, 4000, 100, -0.05, 255, false, true, false},
      {"rising, registry colours", 2000, 5000, 2500, 30, 0.11, 255, true, true, true},
      {"grey range past 8 bits", 0, 7999, 4000, 300, 0.08, 400, true, true, false},
  };
  const fs::path dir = orvtest::MakeTempDir("applylut");
  std::vector<unsigned short> values(65536);
  std::iota(values.begin(), values.end(), 0);
  // Shuffling puts neighbouring values far apart in the image. Both programs read the order from
  // the file, so it need not be the same on every platform.
  std::shuffle(values.begin(), values.end(), std::mt19937(7));
  // The values also as an image of fewer pixels than 16-bit values (mapped pixel by pixel rather
  // than through a table of every value): the reference's first pixels.
  constexpr std::size_t kSmall = 255 * 256;
  for (const auto& [name, n] : {std::pair{"image.raw", values.size()}, std::pair{"small.raw", kSmall}}) {
    std::ofstream raw(dir / name, std::ios::binary);
    for (std::size_t i = 0; i < n; ++i) {
      // The low byte is written first by hand, so the file has the same layout whatever the byte
      // order of the machine.
      const char bytes[2] = {static_cast<char>(values[i] & 0xFF), static_cast<char>(values[i] >> 8)};
      raw.write(bytes, 2);
    }
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    orvtest::ScopedRegistry registry;
    // The reference is given the colours explicitly, so these must equal the ones the chain uses
    // when the registry has none.
    COLORREF overflow = RGB(255, 170, 255), underflow = RGB(170, 255, 255);
    if (c.registryColours) {
      overflow = RGB(1, 2, 3);
      underflow = RGB(40, 50, 60);
      // The probe is a process of its own and cannot see the static colours of this one, so it has
      // to find these through the registry.
      CRegistryEx settings(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", 1);
      settings.WriteInt(L"crOverflow", static_cast<int>(overflow));
      settings.WriteInt(L"crUnderflow", static_cast<int>(underflow));
    }
    {
      // Closed at the end of the block, before the probe and the script read the file.
      std::ofstream xml(dir / "chain.xml", std::ios::binary);
      xml << orvtest::Narrow(ChainXml(c.minData, c.maxData, c.dataLevel, c.grayLevel, c.slope, c.maxGray, c.overflow,
                                      c.underflow));
    }
    const std::string probe = std::string(ORVELLA_BIN_DIR) + "/apply_lut_probe";
    std::string out;
    ASSERT_EQ(orvtest::RunCommand(orvtest::Quote(probe) + " " + orvtest::Quote(dir / "image.raw") + " 256 256 " +
                                      orvtest::Quote(dir / "chain.xml") + " " + orvtest::Quote(dir / "ours.bgra") +
                                      " 2>&1",
                                  &out),
              0)
        << out;
    // The same chain over 255 x 256 = 65280 pixels, 256 fewer than there are 16-bit values, which
    // takes the path that maps pixel by pixel.
    ASSERT_EQ(orvtest::RunCommand(orvtest::Quote(probe) + " " + orvtest::Quote(dir / "small.raw") + " 255 256 " +
                                      orvtest::Quote(dir / "chain.xml") + " " + orvtest::Quote(dir / "small.bgra") +
                                      " 2>&1",
                                  &out),
              0)
        << out;
    // The reference is computed once, for the full image. A pixel's colour depends on its value
    // and not on its place, so the first 65280 results also serve the small image.
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                      orvtest::Quote(orvtest::Script("apply_lut_reference.py")) + " " +
                                      orvtest::Quote(dir / "image.raw") + " " + orvtest::Quote(dir / "chain.xml") +
                                      " " + std::to_string(overflow) + " " + std::to_string(underflow) + " " +
                                      orvtest::Quote(dir / "numpy.bgra") + " 2>&1",
                                  &out),
              0)
        << out;
    const std::string ours = orvtest::ReadFile(dir / "ours.bgra");
    const std::string reference = orvtest::ReadFile(dir / "numpy.bgra");
    ASSERT_EQ(ours.size(), 65536u * 4);
    // The loop below indexes both texts with one counter, so equal sizes are required first.
    ASSERT_EQ(reference.size(), ours.size());
    std::size_t first = 0;
    while (first < ours.size() && ours[first] == reference[first]) ++first;
    // Four bytes make a pixel, so byte 10 belongs to pixel 2. The streamed text is evaluated only
    // on a mismatch, when the index lies inside the image; on success it would point one past the
    // last value.
    EXPECT_EQ(first, ours.size()) << "first difference at pixel " << first / 4 << " (value " << values[first / 4]
                                  << ")";
    const std::string small = orvtest::ReadFile(dir / "small.bgra");
    ASSERT_EQ(small.size(), kSmall * 4);
    first = 0;
    while (first < small.size() && small[first] == reference[first]) ++first;
    EXPECT_EQ(first, small.size()) << "small image: first difference at pixel " << first / 4 << " (value "
                                   << values[first / 4] << ")";
  }
}

// Checks how a chain's settings become command texts. Sharpness is limited to 1 to 49, so 60 is
// sent as 49 and 0 as 1. A gamma of 2.0 is sent as its reciprocal, 0.50, while the sigmoid value
// goes out as it is. Filter method 15 causes no call at all.
TEST_F(ChainFixture, LibraryReceivesTheCommandsOfTheChain) {
  std::unique_ptr<StubRecord> record;
  ASSERT_TRUE(BindStub(record));
  // An uneven 5 x 3 size reveals width and height passed in the wrong order.
  const CArray2D<unsigned short> input = Image(5, 3, 1);
  CArray2D<RGBQUAD> output;
  const struct {
    const char* name;
    int method, level, contrast;
    double gamma, sigmoid;
    std::vector<std::string> calls;  // reading the element, then one display image
  } kCases[] = {
      {"rapid sharpening above the range", 11, 60, 0, 2.0, 3.0, {"filter:rapid-sharp,49:5x3"}},
      {"rapid sharpening at level 0", 11, 0, 0, 2.0, 3.0, {"filter:rapid-sharp,1:5x3"}},
      {"median", 7, 7, 0, 2.0, 3.0, {"filter:Median:5x3"}},
      {"unknown method", 15, 7, 0, 2.0, 3.0, {}},
      {"gamma", 0, 7, 2, 2.0, 3.0, {"gamma:Gamma=0.50"}},
      {"sigmoid", 0, 7, 1, 2.0, 3.0, {"gamma:Sigmoid=3.0"}},
      {"unknown curve", 0, 7, 5, 2.0, 3.0, {"gamma:"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Cleared before the element is read, because the gamma call already happens while reading,
    // ahead of the filter call made for the image.
    record->Reset();
    CImageFilters chain(FALSE);
    // A slope of 255/7999 through data level 4000 and grey 128 spreads the data range 0 to 7999
    // over the greys 0 to 255.
    chain.ReadXML(ChainXml(0, 7999, 4000, 128, 255.0 / 7999, 255, false, false, c.method, c.level, c.contrast,
                           c.gamma, c.sigmoid));
    ASSERT_TRUE(chain.Apply16BitLUT(input, output));
    EXPECT_EQ(record->Calls(), c.calls);
  }
}

// Compares whole images instead of commands: a filtered result must be used when the library
// reports 0, and dropped for other answers.
TEST_F(ChainFixture, FilteredAndUnfilteredImages) {
  std::unique_ptr<StubRecord> record;
  ASSERT_TRUE(BindStub(record));
  const CArray2D<unsigned short> input = Image(16, 9, 2);
  CImageFilters plain(FALSE);
  CArray2D<RGBQUAD> unfiltered;
  ASSERT_TRUE(plain.Apply16BitLUT(input, unfiltered));

  // The stand-in inverts the pixels: the filtered image is that of the inverted input.
  CArray2D<unsigned short> inverted(input);
  // Works on a copy, because the original input is filtered further below and has to keep its
  // pixels.
  for (long long i = 0; i < inverted.m_llCount; ++i) inverted.m_ptData[i] = static_cast<unsigned short>(65535 - input.m_ptData[i]);
  CArray2D<RGBQUAD> expected;
  ASSERT_TRUE(plain.Apply16BitLUT(inverted, expected));
  CImageFilters median(FALSE);
  // Method 7 is the median. It is set directly, so no element is read and the contrast stays off.
  median.m_filter16.eFilterMethod = 7;
  CArray2D<RGBQUAD> output;
  ASSERT_TRUE(median.Apply16BitLUT(input, output));
  EXPECT_EQ(Bytes(output), Bytes(expected));
  EXPECT_EQ(input.m_ptData[0], Image(16, 9, 2).m_ptData[0]);  // the input itself is never filtered

  // A busy library (6) or one refusing the size (1) leaves the image unfiltered, whatever it wrote.
  for (int answer : {6, 1}) {
    SCOPED_TRACE(answer);
    record->SetAnswer(answer);
    ASSERT_TRUE(median.Apply16BitLUT(input, output));
    EXPECT_EQ(Bytes(output), Bytes(unfiltered));
  }
}

TEST_F(ChainFixture, WithoutTheLibraryEveryChainShowsTheIdentityPath) {
  const CArray2D<unsigned short> input = Image(12, 7, 3);
  // A chain left at its defaults also has the linear 0 to 7999 conversion that the element below
  // describes. That is why the two images can be compared.
  CImageFilters reference(FALSE);
  CArray2D<RGBQUAD> identity;
  ASSERT_TRUE(reference.Apply16BitLUT(input, identity));

  CImageFilters chain(FALSE);
  chain.ReadXML(ChainXml(0, 7999, 4000, 128, 255.0 / 7999, 255, false, false, 11, 20, 2));
  // The chosen method is kept in the chain although it cannot run, so the setting is not lost
  // while the library is missing.
  EXPECT_EQ(chain.m_filter16.eFilterMethod, 11);
  CArray2D<RGBQUAD> output;
  ASSERT_TRUE(chain.Apply16BitLUT(input, output));
  EXPECT_EQ(Bytes(output), Bytes(identity));

  // Without the library CopyToAll leaves no chain with its filters.
  CImageFilterCollection collection;
  // The source has sharpening and gamma set, so finding 0 in each chain shows that the copy
  // dropped them.
  collection.CopyToAll(chain);
  for (std::size_t i = 0; i < collection.GetCount(); ++i) {
    SCOPED_TRACE(orvtest::Narrow(collection.GetKeyAt(i)));
    EXPECT_FALSE(collection.GetAt(i)->AreFiltersEnabled());
    EXPECT_EQ(collection.GetAt(i)->m_filter16.eFilterMethod, 0);
    EXPECT_EQ(collection.GetAt(i)->m_contrast16.eFilterMethod, 0);
  }
}

// The chain for maximum intensity images keeps its filters disabled even when a filtered chain is
// copied to the whole collection, and applies none if a method is set on it later.
TEST_F(ChainFixture, MaximumIntensityChainNeverFilters) {
  std::unique_ptr<StubRecord> record;
  ASSERT_TRUE(BindStub(record));
  CImageFilterCollection collection;
  CImageFilters source(FALSE);
  source.ReadXML(ChainXml(0, 7999, 4000, 128, 255.0 / 7999, 255, false, false, 7, 7, 2));
  collection.CopyToAll(source);
  CImageFilters* mips = collection.Lookup(RAVO_MIPS_IMAGE_FILTERS);
  ASSERT_NE(mips, nullptr);
  EXPECT_FALSE(mips->AreFiltersEnabled());
  // The counterpart: another chain did receive the median, so the copy itself worked and only the
  // maximum intensity chain turned it down.
  EXPECT_TRUE(collection.Lookup(PANORAMA_IMAGE_FILTERS)->AreFiltersEnabled());
  EXPECT_EQ(collection.Lookup(PANORAMA_IMAGE_FILTERS)->m_filter16.eFilterMethod, 7);
  // Even with the filter set by hand afterwards, the chain runs nothing in the library.
  mips->m_filter16.eFilterMethod = 7;
  // Reading and copying the gamma setting may already have called the library. Those calls are
  // cleared so that an empty record speaks only for the image made below.
  record->Reset();
  CArray2D<RGBQUAD> output;
  ASSERT_TRUE(mips->Apply16BitLUT(Image(4, 4, 4), output));
  EXPECT_TRUE(record->Calls().empty());
}

TEST_F(ChainFixture, DisabledChainReadsOnlyTheDensityConversion) {
  std::unique_ptr<StubRecord> record;
  ASSERT_TRUE(BindStub(record));
  CImageFilters chain(FALSE);
  // Has to come before the element is read, since the reader skips the filter records only while
  // the chain is disabled.
  chain.EnableFilters(FALSE);
  chain.ReadXML(ChainXml(1000, 5000, 2000, 40, 0.5, 255, true, false, 11, 30, 2, 1.5));
  EXPECT_EQ(chain.m_densityConversion.iMinDataLevel, 1000);
  EXPECT_EQ(chain.m_densityConversion.iMaxDataLevel, 5000);
  EXPECT_TRUE(chain.m_densityConversion.bShowOverflow);
  EXPECT_EQ(chain.m_filter16.eFilterMethod, 0);
  // The element holds level 30, gamma 1.5 and contrast 2. Finding 7, 2.0 and 0 instead shows that
  // both filter records were left at their defaults.
  EXPECT_EQ(chain.m_filter16.iSharpnessLevel, 7);
  EXPECT_EQ(chain.m_contrast16.eFilterMethod, 0);
  EXPECT_EQ(chain.m_contrast16.dGamma, 2.0);
  // The contrast table must still map each value to itself. ASSERT stops at the first wrong entry
  // instead of reporting thousands.
  for (std::size_t i = 0; i < chain.m_contrast16.table.size(); ++i) ASSERT_EQ(chain.m_contrast16.table[i], i);
}

// Three pixels, one at each end of the range and one between, show where the clip colours appear:
// underflow on the lowest grey, overflow on the highest, each only with its own flag.
TEST_F(ChainFixture, ClippingColoursOnTheEnds) {
  CArray2D<unsigned short> input(0, 2, 0, 0);
  input.m_ptData[0] = 0;      // grey 0
  input.m_ptData[1] = 30000;  // grey in between
  input.m_ptData[2] = 65535;  // grey 255
  const struct {
    bool overflow, underflow, swap;
    // An RGBQUAD lists blue, green, red and reserved. The underflow colour RGB(170, 255, 255) is
    // therefore {255, 255, 170} normally and {170, 255, 255} when swapped. The overflow colour has
    // equal red and blue, so only the underflow pixel can reveal the swap.
    RGBQUAD low, high;
  } kCases[] = {
      {false, false, false, {0, 0, 0, 0xFF}, {255, 255, 255, 0xFF}},
      {true, false, false, {0, 0, 0, 0xFF}, {255, 170, 255, 0xFF}},
      {false, true, false, {255, 255, 170, 0xFF}, {255, 255, 255, 0xFF}},
      {true, true, true, {170, 255, 255, 0xFF}, {255, 170, 255, 0xFF}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.overflow << c.underflow << c.swap);
    CImageFilters chain(FALSE);
    chain.m_densityConversion.bShowOverflow = c.overflow;
    chain.m_densityConversion.bShowUnderflow = c.underflow;
    CArray2D<RGBQUAD> output;
    ASSERT_TRUE(chain.Apply16BitLUT(input, output, c.swap ? TRUE : FALSE));
    // RGBQUAD has no comparison operator, so the four channels are compared one by one.
    const auto same = [](const RGBQUAD& a, const RGBQUAD& b) {
      return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed && a.rgbReserved == b.rgbReserved;
    };
    EXPECT_TRUE(same(output.m_ptData[0], c.low));
    EXPECT_TRUE(same(output.m_ptData[2], c.high));
    // The middle pixel's grey is left open; only its reserved byte, 0xFF as in clipped pixels, is
    // checked.
    EXPECT_EQ(output.m_ptData[1].rgbReserved, 0xFF);
  }
}

// The real library: the gamma chain's curve and a median over a single bright pixel.
TEST_F(ChainFixture, RealLibraryCurvesAndFiltersTheImage) {
  // Replaces the empty binding made by SetUp with the library built alongside the tests.
  FreeFilterLibrary();
  SetFilterLibraryPathForTesting((std::string(ORVELLA_BIN_DIR) + "/libQuillon.so").c_str());
  ASSERT_TRUE(LoadFilterLibrary());
  CImageFilters gamma(FALSE);
  // Data level 0 and grey 0 put the ramp through the origin, which keeps the expected grey easy to
  // work out.
  gamma.ReadXML(ChainXml(0, 7999, 0, 0, 255.0 / 7999, 255, false, false, 0, 7, 2, 2.0));
  EXPECT_EQ(gamma.m_contrast16.table[4096], 16384);  // the square root
  CArray2D<unsigned short> dark(0, 0, 0, 0);
  dark.m_ptData[0] = 4096;
  CArray2D<RGBQUAD> output;
  ASSERT_TRUE(gamma.Apply16BitLUT(dark, output));
  // The curve turns 4096 into 16384. On the 0 to 7999 scale that is about 1999.8, cut to 1999, and
  // 1999 * 255 / 7999 = 63.7 rounds to 64. Without the curve, 4096 lands on 499 and the grey on
  // 15.9, or 16.
  EXPECT_EQ(output.m_ptData[0].rgbGreen, 64);  // data level 1999; the straight ramp gives 16

  CImageFilters median(FALSE);
  median.m_filter16.eFilterMethod = 7;
  CArray2D<unsigned short> spot(0, 4, 0, 4);
  std::fill_n(spot.m_ptData, spot.m_llCount, 0);
  spot(2, 2) = 65535;
  ASSERT_TRUE(median.Apply16BitLUT(spot, output));
  EXPECT_EQ(output(2, 2).rgbGreen, 0);  // the median removes the lone spot
  // A chain at its defaults leaves the spot at full white, so the 0 above is the work of the
  // median and not of the conversion.
  ASSERT_TRUE(CImageFilters(FALSE).Apply16BitLUT(spot, output));
  EXPECT_EQ(output(2, 2).rgbGreen, 255);
}

// The methods whose library result spans the whole 16-bit range (edge emphasis, the pass-band
// presets, BRQ) come back on the slice's own values: mean - 3 sd .. mean + 3 sd of the input, the
// three-sigma methods with the input's mean; the median keeps the library's result as it is.
TEST_F(ChainFixture, StretchedResultsStayOnTheSlicesValues) {
  FreeFilterLibrary();
  SetFilterLibraryPathForTesting((std::string(ORVELLA_BIN_DIR) + "/libQuillon.so").c_str());
  ASSERT_TRUE(LoadFilterLibrary());
  // A slice of soft tissue and bone: values 15000 .. 26000 with noise, off the centre of the range.
  CArray2D<unsigned short> input(0, 95, 0, 79);
  // The seed is fixed, but the normal distribution may differ between standard libraries. The
  // limits are therefore computed from the pixels actually produced rather than written as
  // numbers.
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 300.0);
  // The background rises from 18000 to 18000 + 20 * 95 = 19900, and a disc of radius about 14
  // around (40, 35) lies 6000 higher. Clamping keeps rare noise peaks inside the stated range.
  for (int y = 0; y <= 79; ++y)
    for (int x = 0; x <= 95; ++x)
      input(x, y) = static_cast<unsigned short>(
          std::clamp(18000.0 + ((x - 40) * (x - 40) + (y - 35) * (y - 35) < 200 ? 6000.0 : 0.0) + 20.0 * x + noise(rng),
                     15000.0, 26000.0));
  double mean = 0, squares = 0;
  for (long long i = 0; i < input.m_llCount; ++i) mean += input.m_ptData[i];
  mean /= static_cast<double>(input.m_llCount);
  for (long long i = 0; i < input.m_llCount; ++i) squares += (input.m_ptData[i] - mean) * (input.m_ptData[i] - mean);
  // Divides by the number of pixels, not by one less, so this is the deviation of the slice
  // itself.
  const double sd = std::sqrt(squares / static_cast<double>(input.m_llCount));
  // The stretched methods only. The median, 7, is missing from the list because its result is
  // taken over unscaled; it is checked after the loop.
  for (const int method : {1, 2, 3, 4, 5, 6, 14}) {
    SCOPED_TRACE(method);
    CImageFilters chain(FALSE);
    chain.m_filter16.eFilterMethod = method;
    CArray2D<unsigned short> work;
    const CArray2D<unsigned short>& out = chain.ApplyFilters(input, work);
    // The result must lie in the working array, so the figures below cannot be those of the
    // untouched input.
    ASSERT_EQ(&out, &work);
    const auto [lo, hi] = std::minmax_element(out.m_ptData, out.m_ptData + out.m_llCount);
    // Rounding outwards allows for results stored as whole numbers, which may lie just past the
    // exact limit.
    EXPECT_GE(*lo, std::floor(mean - 3 * sd));
    EXPECT_LE(*hi, std::ceil(mean + 3 * sd));
    // An image of one constant value would pass both limits, so some spread is demanded as well.
    EXPECT_GT(*hi - *lo, sd) << "a flat result";
    // Starting from 0.0 makes the sum and the division run in double.
    const double outMean = std::accumulate(out.m_ptData, out.m_ptData + out.m_llCount, 0.0) / out.m_llCount;
    // Method 14 is held to the range and the spread only; the input's mean is expected of the
    // other six.
    if (method != 14) {
      EXPECT_NEAR(outMean, mean, 0.25 * sd);
    }
  }
  CImageFilters median(FALSE);
  median.m_filter16.eFilterMethod = 7;
  CArray2D<unsigned short> work, expected(input);
  // The library filters in place, so the copy becomes the expected image. The chain must reproduce
  // it pixel for pixel, with no scaling afterwards.
  ASSERT_EQ(GetFilterFor16bit()(L"Median", expected.XLen(), expected.YLen(), expected.m_ptData), 0);
  const CArray2D<unsigned short>& out = median.ApplyFilters(input, work);
  EXPECT_TRUE(std::equal(out.m_ptData, out.m_ptData + out.m_llCount, expected.m_ptData));
}

// A view that records what it was sent.
class RecordingView : public IImageFilterView {
 public:
  // The visibility is fixed for the life of the view, so a test builds one view of each kind.
  explicit RecordingView(bool visible) : m_visible(visible) {}
  void SendMessage(UINT nMessage, WPARAM wParam, LPARAM lParam) override {
    EXPECT_EQ(nMessage, WMU_UPDATE);
    EXPECT_EQ(wParam, 0u);
    // Hints are kept in the order of arrival, so a comparison also catches a message sent twice.
    hints.push_back(lParam);
  }
  BOOL IsWindowVisible() const override { return m_visible ? TRUE : FALSE; }
  std::vector<LPARAM> hints;

 private:
  bool m_visible;
};

// Follows one collection through selection, notification and writing, then reads the written
// series into a second collection.
TEST_F(ChainFixture, CollectionSelectsNotifiesAndWritesItsSeries) {
  CImageFilterCollection collection;
  EXPECT_EQ(collection.GetCount(), 9u);
  EXPECT_EQ(collection.FindKey(collection.GetCurrent()), XYZ_IMAGE_FILTERS);
  RecordingView shown(true), hidden(false);
  collection.RegisterView(&shown);
  collection.RegisterView(&hidden);
  // With FALSE, only the visible window is told.
  collection.NotifyViews(FALSE);
  EXPECT_EQ(shown.hints, std::vector<LPARAM>{0x40018100});
  EXPECT_TRUE(hidden.hints.empty());
  // An unknown name is not ignored: it leaves the collection without a current chain. Passing TRUE
  // reaches the hidden window too.
  collection.SelectByName(L"NoSuchChain", TRUE);
  EXPECT_EQ(collection.GetCurrent(), nullptr);
  EXPECT_EQ(hidden.hints, std::vector<LPARAM>{0x40008000});
  collection.NotifyViews(TRUE);  // no current chain: the registered windows directly
  EXPECT_EQ(hidden.hints, (std::vector<LPARAM>{0x40008000, 0x40008000}));

  // The series in the chains' order; reading it back by key, unknown keys skipped.
  collection.Lookup(CROSS_SECTION_IMAGE_FILTERS)->m_filter16.eFilterMethod = 3;
  const std::wstring series = collection.WriteXML();
  std::vector<std::wstring> keys;
  // Five is the length of the text key=" that is searched for. It leads from the match to the
  // first character of the key, and the next quote ends it.
  for (std::size_t pos = 0; (pos = series.find(L"key=\"", pos)) != std::wstring::npos; pos += 5)
    keys.push_back(series.substr(pos + 5, series.find(L'"', pos + 5) - pos - 5));
  std::vector<std::wstring> expectedKeys;
  for (std::size_t i = 0; i < collection.GetCount(); ++i) expectedKeys.push_back(collection.GetKeyAt(i));
  EXPECT_EQ(keys, expectedKeys);
  CImageFilterCollection other;
  // The only chain in this series has a key the collection does not know. If its method 5 turned
  // up in any chain, the reader would be matching by position and not by key.
  other.ReadXML(L"<IMAGE_FILTER_SERIES><ImageFilter key=\"Elsewhere\" version=\"1\">" +
                ChainXml(0, 7999, 4000, 128, 0.03, 255, false, false, 5) + L"</ImageFilter></IMAGE_FILTER_SERIES>");
  for (std::size_t i = 0; i < other.GetCount(); ++i) EXPECT_EQ(other.GetAt(i)->m_filter16.eFilterMethod, 0);
  other.ReadXML(series);
  EXPECT_EQ(other.Lookup(CROSS_SECTION_IMAGE_FILTERS)->m_filter16.eFilterMethod, 3);
  // A second chain is checked so that the method 3 is known to have reached its own key and not
  // spread to others.
  EXPECT_EQ(other.Lookup(XYZ_IMAGE_FILTERS)->m_filter16.eFilterMethod, 0);
  // Writing what was read must give the identical text, which covers the settings not looked at
  // one by one.
  EXPECT_EQ(other.WriteXML(), series);
  other.RemoveAll();
  EXPECT_EQ(other.WriteXML(), L"");
}

// One thread makes display images while another reads and resets the chain; under the thread
// sanitizer the chain's lock is what keeps this clean.
TEST_F(ChainFixture, SynchronousChainLocksAroundReadingAndApplying) {
  // TRUE makes the chain synchronous, that is, it takes its lock around reading, resetting and
  // applying.
  CImageFilters chain(TRUE);
  ASSERT_TRUE(chain.IsSynchronous());
  const CArray2D<unsigned short> input = Image(32, 32, 5);
  // These settings differ from those of a reset chain, so the two calls in the writer keep
  // changing the fields back and forth while images are made.
  const std::wstring xml = ChainXml(1000, 5000, 2000, 40, 0.5, 255, true, true);
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i) {
      chain.ReadXML(xml);
      chain.ResetFilters();
    }
  });
  CArray2D<RGBQUAD> output;
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(chain.Apply16BitLUT(input, output));
  // Joined before the copy below, so that CopyFrom sees a chain no other thread is changing.
  writer.join();
  // A copy of a synchronous chain has a lock of its own.
  CImageFilters copy(FALSE);
  copy.CopyFrom(chain);
  EXPECT_TRUE(copy.IsSynchronous());
}

}  // namespace filterchaintest
