/*
 * Checks the mapping from data level to grey, its window arithmetic and its XML form. Many tests
 * start from one conversion, data 0 .. 7999 to grey 0 .. 255 with the pivot at (4000, 128), change
 * it through setters and compare with values worked out by hand; one test compares whole tables
 * with a Python script's output. Setters build on each other's results, since a window end can
 * drag the pivot and a level shift is measured on the current line, so the order of calls belongs
 * to the expected numbers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/histogram/DensityConversion.h"

namespace {

// The conversion every filter chain starts with.
CDensityConversion ChainConversion() { return CDensityConversion(0, 255, 0, 7999); }

// The colours are static and some tests overwrite them, so each test saves them first and puts
// them back afterwards; otherwise one test's colours would show up in the text another one writes.
class DensityConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetViewerGlobals();
    m_crOverflow = CDensityConversion::crOverflow;
    m_crUnderflow = CDensityConversion::crUnderflow;
  }
  void TearDown() override {
    CDensityConversion::crOverflow = m_crOverflow;
    CDensityConversion::crUnderflow = m_crUnderflow;
  }

 private:
  COLORREF m_crOverflow = 0, m_crUnderflow = 0;
};

TEST_F(DensityConversionTest, FreshConversionRunsThroughThePivotOverTheWholeRange) {
  const CDensityConversion c = ChainConversion();
  EXPECT_EQ(c.iDataLevel, 4000);
  EXPECT_EQ(c.iGrayLevel, 128);
  EXPECT_EQ(c.fSlope, 255.0 / 7999.0);
  EXPECT_EQ(c.iMinDataLevel, 0);
  EXPECT_EQ(c.iMaxDataLevel, 7999);
  EXPECT_EQ(c.eConvertMode, 0);
  const std::pair<int, int> kGrays[] = {{0, 0}, {1, 1}, {4000, 128}, {7999, 255}, {-1, 0}, {8000, 255}};
  for (const auto& [data, gray] : kGrays) EXPECT_EQ(c.DataToGray(data), gray) << data;
  // The line leaves the grey range at 4000 - 128 / 0.03188 = -15.2 and at 7983.8. The plain
  // getters replace the lower end by the window start 0, hence a centre of 3991, while the
  // unlimited level takes both ends as they are and gives 3984.
  EXPECT_EQ(c.GetWindowLevel(), 3991);
  EXPECT_EQ(c.GetWindowWidth(), 7983);  // grey 255 is reached at 7983.8
  EXPECT_EQ(c.GetWindowLevelUnlimited(), 3984);
  EXPECT_EQ(c.GetWindowWidthLimited(), 7998);
}

TEST_F(DensityConversionTest, LevelsOutsideTheWindowTakeTheEndsOfTheGreyRange) {
  // A falling line gives high grey below the window and low grey above it; the window wins.
  CDensityConversion c = ChainConversion();
  c.SetSlopeThroughPoint({0, 255});
  ASSERT_LT(c.fSlope, 0);
  c.SetMinDataLevel(1000);
  c.SetMaxDataLevel(3000);
  // The line itself would give 192 at 999 and 128 at 3001, so the expected 0 and 255 can come only
  // from the check against the window.
  EXPECT_EQ(c.DataToGray(999), 0);
  EXPECT_EQ(c.DataToGray(3001), 255);
  // The lowered window end took the pivot to (3000, 128): (1000 - 3000) x -127/4000 + 128.5 = 192
  EXPECT_EQ(c.DataToGray(1000), 192);
}

TEST_F(DensityConversionTest, ModesOtherThanTheLine) {
  CDensityConversion c = ChainConversion();
  // eConvertMode is a plain field and setting it recomputes nothing, so the log factor has to be
  // up to date already while the mode is still linear.
  c.eConvertMode = 1;
  // A window start of 0 counts as 1 for the logarithm: 4000 gives 255 x ln 4000 / ln 7999 = 255 x
  // 8.294 / 8.987 = 235.3, truncated to 235.
  const std::pair<int, int> kLog[] = {{7999, 255}, {1, 0}, {0, 0}, {-40, 0}, {4000, 235}};
  for (const auto& [data, gray] : kLog) EXPECT_EQ(c.DataToGray(data), gray) << "log " << data;
  c.eConvertMode = 2;
  const std::pair<int, int> kIdentity[] = {{-3, 0}, {17, 17}, {255, 255}, {256, 255}};
  for (const auto& [data, gray] : kIdentity) EXPECT_EQ(c.DataToGray(data), gray) << "identity " << data;
  c.eConvertMode = 3;
  for (int data : {-5, 0, 1, 128, 4000, 7999, 9000}) EXPECT_EQ(c.DataToGray(data), 0) << "mode 3 " << data;
}

// The constructor, a setter and the reader each reach a window whose ln(start / end) is 0. The log
// factor divides by that logarithm, so it has to be stored as 0 in these cases rather than
// computed.
TEST_F(DensityConversionTest, LogarithmOfAWindowEndingAtOneOrBelowGivesZero) {
  CDensityConversion narrow(0, 255, 0, 1);  // ln(1 / 1) = 0
  narrow.eConvertMode = 1;
  CDensityConversion lowered = ChainConversion();
  lowered.eConvertMode = 1;
  lowered.SetMaxDataLevel(1);
  CDensityConversion read = ChainConversion();  // a window of 5 .. 5 read from text: ln(5 / 5) = 0
  read.ReadXML(L"<DensityConversion><iLowerDataLimit>0</iLowerDataLimit><iUpperDataLimit>10</iUpperDataLimit>"
               L"<iMinDataLevel>5</iMinDataLevel><iMaxDataLevel>5</iMaxDataLevel><iMinGrayLevel>0</iMinGrayLevel>"
               L"<iMaxGrayLevel>255</iMaxGrayLevel><iGrayLevel>0</iGrayLevel><iDataLevel>0</iDataLevel>"
               L"<fSlope>1</fSlope><eConvertMode>1</eConvertMode></DensityConversion>");
  ASSERT_EQ(read.iMaxDataLevel, 5);
  for (const CDensityConversion* c : {&narrow, &lowered, &read})
    for (int data : {-1, 0, 1, 2, 5, 7999}) EXPECT_EQ(c->DataToGray(data), 0) << data;
}

TEST_F(DensityConversionTest, WindowWidthSetsTheSlopeAndKeepsItsSign) {
  struct Case {
    int width;
    double slope;
  };
  // The slope is 255 / width with the width held to 1 .. 8000: 0 and -5 count as 1, and 9000
  // counts as 8000, the number of levels from 0 to 7999.
  const Case cases[] = {{0, 255.0}, {-5, 255.0}, {1, 255.0}, {100, 2.55}, {8000, 255.0 / 8000}, {9000, 255.0 / 8000}};
  for (const Case& k : cases) {
    CDensityConversion rising = ChainConversion();
    rising.SetWindowWidth(k.width);
    EXPECT_DOUBLE_EQ(rising.fSlope, k.slope) << k.width;
    CDensityConversion falling = ChainConversion();
    falling.SetSlopeThroughPoint({0, 255});
    falling.SetWindowWidth(k.width);
    EXPECT_DOUBLE_EQ(falling.fSlope, -k.slope) << k.width;
    EXPECT_EQ(falling.iDataLevel, 4000);
  }
  CDensityConversion flat = ChainConversion();
  flat.fSlope = 0;  // no sign: rising
  flat.SetWindowWidth(255);
  EXPECT_EQ(flat.fSlope, 1.0);
  CDensityConversion one = ChainConversion();
  one.SetWindowWidth(0);
  EXPECT_EQ(one.GetWindowWidth(), 1);
  EXPECT_EQ(one.GetWindowWidthLimited(), 1);
}

TEST_F(DensityConversionTest, WindowLevelShiftsThePivotInsideTheWindowOnly) {
  CDensityConversion c = ChainConversion();
  // The pivot moves by the wanted level less the current unlimited one: 4000 + 2000 - 3984 = 2016.
  // Grey and slope stay, so the line only shifts sideways.
  c.SetWindowLevel(2000);
  EXPECT_EQ(c.iDataLevel, 2016);
  EXPECT_EQ(c.GetWindowLevelUnlimited(), 2000);
  EXPECT_EQ(c.iGrayLevel, 128);
  EXPECT_EQ(c.fSlope, 255.0 / 7999.0);

  // The pivot would leave the window: nothing changes.
  CDensityConversion outside = ChainConversion();
  outside.SetMaxDataLevel(5000);
  outside.SetWindowLevel(7000);
  EXPECT_EQ(outside.iDataLevel, 4000);

  // A shallow line through (0, 0) sits centred on 12750; 20000 is taken as 16000.
  CDensityConversion shallow = ChainConversion();
  shallow.SetPivot(0, 0);
  shallow.SetSlopeThroughPoint({1000, 10});
  // Slope 0.01 reaches grey 255 at 25500, far beyond the data limit, and the unlimited level is
  // the middle of 0 and 25500.
  ASSERT_EQ(shallow.GetWindowLevelUnlimited(), 12750);
  shallow.SetWindowLevel(20000);
  EXPECT_EQ(shallow.iDataLevel, 3250);
  EXPECT_EQ(shallow.GetWindowLevelUnlimited(), 16000);
  // Below the lower bound -8000 acts likewise: 0 + (-8000) - 16000 clamps to pivot 0.
  shallow.SetWindowLevel(-30000);
  EXPECT_EQ(shallow.iDataLevel, 0);

  // A flat line takes its level from the window.
  CDensityConversion flat = ChainConversion();
  flat.SetSlopeThroughPoint({7000, 128});
  ASSERT_EQ(flat.fSlope, 0);
  EXPECT_EQ(flat.GetWindowLevel(), 3999);
  EXPECT_EQ(flat.GetWindowWidth(), 7999);
  // A flat line has no crossings, so the shift is measured from the window centre, 7999 / 2 =
  // 3999: the pivot goes to 4000 + 3000 - 3999 = 3001.
  flat.SetWindowLevel(3000);
  EXPECT_EQ(flat.iDataLevel, 3001);
}

TEST_F(DensityConversionTest, PivotAndWindowEndsIgnoreValuesOutsideTheirRanges) {
  struct Case {
    const char* what;
    std::function<void(CDensityConversion&)> change;
    int minData, maxData, data, gray;
    double slope;
  };
  const double s = 255.0 / 7999.0;
  // Each row applies one change to a fresh conversion. SetPivot judges its two values separately,
  // so (8000, 200) still sets the grey level and (100, 256) still sets the data level. A window
  // end moved past the pivot drags the pivot's data level along and leaves grey and slope alone.
  // The last slope is (28 - 128) / (4100 - 4000) = -1.
  const Case cases[] = {
      {"pivot", [](CDensityConversion& c) { c.SetPivot(100, 200); }, 0, 7999, 100, 200, s},
      {"pivot data outside", [](CDensityConversion& c) { c.SetPivot(8000, 200); }, 0, 7999, 4000, 200, s},
      {"pivot grey outside", [](CDensityConversion& c) { c.SetPivot(100, 256); }, 0, 7999, 100, 128, s},
      {"min equal to max", [](CDensityConversion& c) { c.SetMinDataLevel(7999); }, 0, 7999, 4000, 128, s},
      {"min below the limit", [](CDensityConversion& c) { c.SetMinDataLevel(-1); }, 0, 7999, 4000, 128, s},
      {"min above the pivot", [](CDensityConversion& c) { c.SetMinDataLevel(4500); }, 4500, 7999, 4500, 128, s},
      {"max above the limit", [](CDensityConversion& c) { c.SetMaxDataLevel(8000); }, 0, 7999, 4000, 128, s},
      {"max equal to min", [](CDensityConversion& c) { c.SetMaxDataLevel(0); }, 0, 7999, 4000, 128, s},
      {"max below the pivot", [](CDensityConversion& c) { c.SetMaxDataLevel(3000); }, 0, 3000, 3000, 128, s},
      {"slope through the pivot's level", [](CDensityConversion& c) { c.SetSlopeThroughPoint({4000, 0}); }, 0, 7999,
       4000, 128, s},
      {"slope through a point", [](CDensityConversion& c) { c.SetSlopeThroughPoint({4100, 28}); }, 0, 7999, 4000, 128,
       -1.0},
  };
  for (const Case& k : cases) {
    CDensityConversion c = ChainConversion();
    k.change(c);
    EXPECT_EQ(c.iMinDataLevel, k.minData) << k.what;
    EXPECT_EQ(c.iMaxDataLevel, k.maxData) << k.what;
    EXPECT_EQ(c.iDataLevel, k.data) << k.what;
    EXPECT_EQ(c.iGrayLevel, k.gray) << k.what;
    EXPECT_EQ(c.fSlope, k.slope) << k.what;
  }
  // A raised window start moves the logarithm's zero there.
  CDensityConversion log = ChainConversion();
  log.eConvertMode = 1;
  // The factor depends on the window start, so this setter has to recompute it: from 255 / ln(1 /
  // 7999) = -28.4 to 255 / ln(100 / 7999) = -58.2.
  log.SetMinDataLevel(100);
  EXPECT_EQ(log.DataToGray(100), 0);
  EXPECT_EQ(log.DataToGray(7999), 255);
}

TEST_F(DensityConversionTest, CopiesCarryEveryField) {
  CDensityConversion a(0, 255, 0, 8191);
  a.SetPivot(6000, 40);
  a.SetWindowWidth(3000);
  a.SetMinDataLevel(10);
  // Mode 1 brings the private log factor into DataToGray. The factor is not part of the written
  // element, so comparing the texts alone would miss a copy without it.
  a.eConvertMode = 1;
  a.bShowOverflow = true;
  CDensityConversion b(a);
  CDensityConversion c = ChainConversion();
  c = a;
  CDensityConversion d = ChainConversion();
  d.Assign(a);
  for (const CDensityConversion* x : {&b, &c, &d}) {
    EXPECT_EQ(x->WriteXML(), a.WriteXML());
    for (int v : {0, 10, 11, 500, 8191}) EXPECT_EQ(x->DataToGray(v), a.DataToGray(v)) << v;  // the log factor too
  }
}

// Every data level of a table of conversions in each mode, against the description transcribed
// with numpy.
TEST_F(DensityConversionTest, GreyLevelsAndWindowsEqualTheNumpyTranscription) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  std::vector<CDensityConversion> conversions;
  conversions.push_back(ChainConversion());
  {
    CDensityConversion c = ChainConversion();
    c.SetWindowWidth(1000);
    // The level comes after the width because the shift is measured on the line's current slope;
    // setting the slope later would turn the line about the pivot and move its centre again.
    c.SetWindowLevel(1500);
    conversions.push_back(c);
  }
  {
    CDensityConversion c = ChainConversion();
    c.SetSlopeThroughPoint({0, 255});
    c.SetMinDataLevel(500);
    c.SetMaxDataLevel(6000);
    conversions.push_back(c);
  }
  {
    CDensityConversion c = ChainConversion();
    c.SetWindowWidth(1);
    c.SetWindowLevel(2500);
    conversions.push_back(c);
  }
  {
    CDensityConversion c = ChainConversion();
    c.SetSlopeThroughPoint({100, 128});  // flat
    c.SetMinDataLevel(2000);
    conversions.push_back(c);
  }
  {
    CDensityConversion c(0, 255, 0, 8191);
    c.SetPivot(6000, 40);
    // Slope 255 / 3000 = 0.085 reaches grey 255 at 6000 + 215 / 0.085 = 8529, past the window end
    // of 8191, while grey 0 at 5529 stays inside.
    c.SetWindowWidth(3000);
    c.SetMinDataLevel(100);
    conversions.push_back(c);
  }
  {
    CDensityConversion c = ChainConversion();
    c.SetPivot(0, 0);
    c.SetSlopeThroughPoint({1000, 10});
    c.SetMaxDataLevel(7000);
    conversions.push_back(c);
  }
  const int kFirst = -20, kLast = 8210;
  const std::filesystem::path dir = orvtest::MakeTempDir("density");
  std::vector<CDensityConversion> all;
  {
    std::ofstream cases(dir / "cases.txt");
    for (const CDensityConversion& base : conversions) {
      // Mode 3 stands for an unknown mode. Keeping the four modes of a conversion together is what
      // lets i / 4 and i % 4 name the failing case later.
      for (int mode = 0; mode < 4; ++mode) {
        CDensityConversion c = base;
        c.eConvertMode = mode;
        all.push_back(c);
        // Seventeen significant digits carry a double exactly, so the script computes with the
        // same slope and not a rounded one.
        cases << c.iMinGrayLevel << ' ' << c.iMaxGrayLevel << ' ' << c.iLowerDataLimit << ' ' << c.iUpperDataLimit
              << ' ' << c.iMinDataLevel << ' ' << c.iMaxDataLevel << ' ' << c.iGrayLevel << ' ' << c.iDataLevel << ' '
              << plat::FormatDouble("%.17g", c.fSlope) << ' ' << c.eConvertMode << '\n';
      }
    }
  }
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                    orvtest::Quote(orvtest::Script("density_reference.py")) + " " +
                                    orvtest::Quote(dir / "cases.txt") + " " + std::to_string(kFirst) + " " +
                                    std::to_string(kLast) + " 2>&1",
                                &out),
            0)
      << out;
  // Each output line holds four window values in the order of the getters below, then one grey
  // level for each of the 8231 data levels from -20 to 8210.
  std::istringstream lines(out);
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "conversion " << i / 4 << ", mode " << i % 4);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream values(line);
    const CDensityConversion& c = all[i];
    int expected = 0;
    values >> expected;
    EXPECT_EQ(c.GetWindowLevel(), expected);
    values >> expected;
    EXPECT_EQ(c.GetWindowLevelUnlimited(), expected);
    values >> expected;
    EXPECT_EQ(c.GetWindowWidth(), expected);
    values >> expected;
    EXPECT_EQ(c.GetWindowWidthLimited(), expected);
    int mismatches = 0;
    for (int v = kFirst; v <= kLast; ++v) {
      ASSERT_TRUE(values >> expected) << v;
      if (c.DataToGray(v) != expected && ++mismatches <= 3)
        ADD_FAILURE() << v << ": " << c.DataToGray(v) << " != " << expected;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// A conversion with every persisted field away from its start value.
CDensityConversion XmlSample() {
  CDensityConversion c(0, 255, 0, 8191);
  c.SetPivot(3000, 90);
  // The slope is (255 - 90) / (0 - 3000) = -0.055, short enough to survive the six digits of the
  // text unchanged. Pivot level 3000 lies inside the window set next, so it is not dragged.
  c.SetSlopeThroughPoint({0, 255});
  c.SetMinDataLevel(200);
  c.SetMaxDataLevel(7000);
  c.eConvertMode = 1;
  c.bShowOverflow = true;
  c.bShowUnderflow = true;
  return c;
}

TEST_F(DensityConversionTest, WrittenElementReadsBackEveryField) {
  CDensityConversion::crOverflow = RGB(1, 2, 3);
  CDensityConversion::crUnderflow = RGB(200, 100, 50);
  const CDensityConversion written = XmlSample();
  const std::wstring text = written.WriteXML();
  EXPECT_NE(text.find(L"<fSlope>-0.055</fSlope>"), std::wstring::npos) << orvtest::Narrow(text);
  // A colour is written as its number with red in the lowest byte: 1 + 2 x 256 + 3 x 65536 =
  // 197121.
  EXPECT_NE(text.find(L"<crOverflow>197121</crOverflow>"), std::wstring::npos) << orvtest::Narrow(text);

  CDensityConversion::crOverflow = 0;
  CDensityConversion::crUnderflow = 0;
  CDensityConversion read = ChainConversion();
  read.ReadXML(text);
  EXPECT_EQ(read.iLowerDataLimit, 0);
  EXPECT_EQ(read.iUpperDataLimit, 8191);
  EXPECT_EQ(read.iMinDataLevel, 200);
  EXPECT_EQ(read.iMaxDataLevel, 7000);
  EXPECT_EQ(read.iMinGrayLevel, 0);
  EXPECT_EQ(read.iMaxGrayLevel, 255);
  EXPECT_EQ(read.iGrayLevel, 90);
  EXPECT_EQ(read.iDataLevel, 3000);
  EXPECT_EQ(read.fSlope, -0.055);
  EXPECT_EQ(read.eConvertMode, 1);
  EXPECT_TRUE(read.bShowOverflow);
  EXPECT_TRUE(read.bShowUnderflow);
  EXPECT_EQ(CDensityConversion::crOverflow, RGB(1, 2, 3));
  EXPECT_EQ(CDensityConversion::crUnderflow, RGB(200, 100, 50));
  EXPECT_EQ(read.WriteXML(), text);
  for (int v = 0; v <= 8191; v += 7) ASSERT_EQ(read.DataToGray(v), written.DataToGray(v)) << v;  // log factor

  // "%g" keeps six significant digits.
  CDensityConversion fresh = ChainConversion();
  CDensityConversion again = XmlSample();
  again.ReadXML(fresh.WriteXML());
  EXPECT_EQ(again.fSlope, 0.0318790);
  EXPECT_NE(again.fSlope, fresh.fSlope);
  EXPECT_EQ(again.iUpperDataLimit, 7999);
  EXPECT_FALSE(again.bShowOverflow);
}

TEST_F(DensityConversionTest, ReadColoursReachEveryConversion) {
  CDensityConversion other = ChainConversion();
  CDensityConversion reader = ChainConversion();
  CDensityConversion::crOverflow = RGB(9, 9, 9);
  CDensityConversion::crUnderflow = RGB(8, 8, 8);
  reader.ReadXML(L"<DensityConversion><crOverflow>255</crOverflow></DensityConversion>");
  EXPECT_EQ(CDensityConversion::crOverflow, RGB(255, 0, 0));
  EXPECT_EQ(CDensityConversion::crUnderflow, RGB(8, 8, 8));  // no child: kept
  // The other conversion writes the colour read by the first.
  EXPECT_NE(other.WriteXML().find(L"<crOverflow>255</crOverflow>"), std::wstring::npos);
}

// Every case reads into the sample, whose pivot, slope, window and mode are not those of a fresh
// conversion, so a value left over from before the read would show.
TEST_F(DensityConversionTest, ReaderTakesChildrenInOrderAndMissingOnesAsZero) {
  struct Case {
    const char* what;
    const wchar_t* text;
    std::function<void(const CDensityConversion&)> check;
  };
  // The sample's data limits are 0 .. 8191: the full range of those stays without an element.
  const Case cases[] = {
      {"another element", L"<Other><iDataLevel>5</iDataLevel></Other>",
       [](const CDensityConversion& c) { EXPECT_EQ(c.WriteXML(), CDensityConversion(0, 255, 0, 8191).WriteXML()); }},
      {"no element", L"DensityConversion",
       [](const CDensityConversion& c) { EXPECT_EQ(c.WriteXML(), CDensityConversion(0, 255, 0, 8191).WriteXML()); }},
      {"one child", L"<DensityConversion><iUpperDataLimit>100</iUpperDataLimit></DensityConversion>",
       [](const CDensityConversion& c) {
         EXPECT_EQ(c.iUpperDataLimit, 100);
         // The absent grey limits read as 0, so the clamp range shrinks to 0 .. 0 and the grey
         // level below is 0 whatever the line gives.
         EXPECT_EQ(c.iMaxGrayLevel, 0);
         EXPECT_EQ(c.iDataLevel, 0);
         EXPECT_EQ(c.fSlope, 0);
         EXPECT_EQ(c.DataToGray(50), 0);
       }},
      // iDataLevel stands before iLowerDataLimit, which is looked up first: it is not seen.
      {"out of order",
       L"<DensityConversion><iDataLevel>5</iDataLevel><iLowerDataLimit>3</iLowerDataLimit>"
       L"<fSlope>2.5</fSlope></DensityConversion>",
       [](const CDensityConversion& c) {
         EXPECT_EQ(c.iLowerDataLimit, 3);
         EXPECT_EQ(c.iDataLevel, 0);
         // The children looked for in vain after iLowerDataLimit do not use up the reading
         // position, so fSlope is still found behind it.
         EXPECT_EQ(c.fSlope, 2.5);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CDensityConversion c = XmlSample();
    c.ReadXML(k.text);
    k.check(c);
  }
}

TEST_F(DensityConversionTest, RepeatedAndAlternatingTextsReadTheirOwnValues) {
  CDensityConversion a = ChainConversion();
  a.SetPivot(1000, 10);
  CDensityConversion b = ChainConversion();
  b.SetPivot(2000, 20);
  const std::wstring textA = a.WriteXML(), textB = b.WriteXML();
  CDensityConversion c = ChainConversion();
  // The reader keeps the last text and its document. The order A, A, B, A covers a repeated text,
  // a new one replacing it, and a return to a text no longer kept.
  for (const std::wstring* text : {&textA, &textA, &textB, &textA}) {
    c.SetPivot(3000, 30);
    c.ReadXML(*text);
    EXPECT_EQ(c.WriteXML(), *text);
  }
}

TEST_F(DensityConversionTest, WrittenTextIsWellFormedUnderACommaLocale) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  const std::filesystem::path file = orvtest::MakeTempDir("density-xml") / "conversion.xml";
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file before xmllint opens it.
  std::ofstream(file, std::ios::binary) << orvtest::Narrow(XmlSample().WriteXML());
  std::string report;
  EXPECT_EQ(orvtest::RunCommand("xmllint --xpath 'string(/DensityConversion/fSlope)' " + orvtest::Quote(file) + " 2>&1",
                                &report),
            0)
      << report;
  EXPECT_EQ(report, "-0.055\n");
  // The twelve public fields and the two shared colours give 14 children.
  EXPECT_EQ(orvtest::RunCommand("xmllint --xpath 'count(/DensityConversion/*)' " + orvtest::Quote(file), &report), 0);
  EXPECT_EQ(report, "14\n");
}

}  // namespace
