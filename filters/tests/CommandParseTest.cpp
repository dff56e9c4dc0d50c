// The filter and tone-curve command grammars: one table of texts and the fields they give, run in
// the C locale and again under a comma-decimal process locale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filters/AnalysisFilterCommand.h"
#include "filters/AnalysisGammaCommand.h"
#include "platform/testsupport/CommaLocale.h"

namespace {

// What a filter command must give; fields not named keep their defaults.
struct FilterCase {
  const wchar_t* text;
  const wchar_t* method;
  // Holds for commands that carry no level. A level that is present but unreadable gives 0
  // instead, as the "rapid-sharp,x" row shows.
  int level = 1;
  float xPixel = 0, yPixel = 0, zeroMask = 0;
  int boostPlus = 0;
  float yStretch = 0;
  // The default is 1, not 0, so an empty "Clip=" can be told from a missing one.
  float clip = 1.0f;
  int bins = 0;
  int regionX = 0;
  // Compared in each row, so commands of other methods must leave the default weight in place.
  float adaWeight = CAnalysisFilterCommand::kDefaultAdaDRCWeight;
};

// Names two members only; the rest take the initialisers of the struct.
FilterCase F(const wchar_t* text, const wchar_t* method) { return {text, method}; }
template <class Set>
FilterCase F(const wchar_t* text, const wchar_t* method, Set set) {
  FilterCase c{text, method};
  set(c);
  return c;
}

// Numbers are read up to the first character that does not fit and fractions are cut off: " -7.9z"
// gives -7 and "0x10" gives 0. An empty value counts as 0, which "Clip=" shows because its default
// is 1. Method and key names are case-sensitive, a repeated key keeps its last value, and a pair
// with two equals signs is skipped. A key counts only for methods that know it: BoostPlusLevel is
// ignored for HDBRQ. The AdaDRC number is cut to an integer and then taken in tenths, so 7.9 gives
// 0.7.
const FilterCase kFilterCases[] = {
    F(L"", L""),
    F(L"Median", L"Median"),
    F(L"Median,abc", L"Median"),
    F(L"rapid-sharp", L"rapid-sharp"),
    F(L"rapid-sharp,3", L"rapid-sharp", [](FilterCase& c) { c.level = 3; }),
    F(L"rapid-sharp,x", L"rapid-sharp", [](FilterCase& c) { c.level = 0; }),
    F(L"rapid-sharp, -7.9z", L"rapid-sharp", [](FilterCase& c) { c.level = -7; }),
    F(L"rapid-sharp,99999999999", L"rapid-sharp", [](FilterCase& c) { c.level = 2147483647; }),
    F(L"BRQ,XPixelSizeInMm=0.15,YPixelSizeInMm=0.15,BoostPlusLevel=2.9", L"BRQ",
      [](FilterCase& c) { c.xPixel = c.yPixel = 0.15f, c.boostPlus = 2; }),
    F(L"HDBRQ,XPixelSizeInMm=0.15,YPixelSizeInMm=0.15,BoostPlusLevel=2.9", L"HDBRQ",
      [](FilterCase& c) { c.xPixel = c.yPixel = 0.15f; }),
    F(L"HDBRQ,YPXStretch=1.25", L"HDBRQ", [](FilterCase& c) { c.yStretch = 1.25f; }),
    F(L"BRQ,YPXStretch=1.25", L"BRQ"),  // a key of another method
    F(L"BRQ, ZeroMaskValue=0.5", L"BRQ"),  // a blank before the key skips the pair
    F(L"BRQ,ZeroMaskValue= 0.5", L"BRQ", [](FilterCase& c) { c.zeroMask = 0.5f; }),
    F(L"BRQ,ZeroMaskValue=0.5,ZeroMaskValue=2", L"BRQ", [](FilterCase& c) { c.zeroMask = 2; }),
    F(L"BRQ,ZeroMaskValue=1=2,zeromaskvalue=3", L"BRQ"),
    F(L"BRQ,XPixelSizeInMm=", L"BRQ"),
    F(L"brq,XPixelSizeInMm=0.1", L"brq"),
    F(L"SDCLAHE,Clip=2.5,Bins=64", L"SDCLAHE", [](FilterCase& c) { c.clip = 2.5f, c.bins = 64; }),
    F(L"SDCLAHE", L"SDCLAHE"),
    F(L"SDCLAHE,Bins=", L"SDCLAHE", [](FilterCase& c) { c.clip = 1.0f, c.bins = 0; }),
    F(L"SDCLAHE,Clip=,Bins=7.9,ContextualRegionX=0x10", L"SDCLAHE",
      [](FilterCase& c) { c.clip = 0, c.bins = 7; }),
    F(L"SDCLAHE,XPixelSizeInMm=1e-1,,=,,", L"SDCLAHE", [](FilterCase& c) { c.xPixel = 0.1f; }),
    F(L"AdaDRC,7", L"AdaDRC", [](FilterCase& c) { c.adaWeight = 0.7f; }),
    F(L"AdaDRC,7.9", L"AdaDRC", [](FilterCase& c) { c.adaWeight = 0.7f; }),
    F(L"AdaDRC,", L"AdaDRC", [](FilterCase& c) { c.adaWeight = 0; }),
    F(L"=", L"="),
    F(L",,,", L""),
    F(L"rapid-sharp\U0001F600,3", L"rapid-sharp\U0001F600"),
};

// Tone-curve commands and their fields.
struct GammaCase {
  const wchar_t* text;
  const wchar_t* name;
  // -1 means that the text did not set the field. The log field starts at 1 instead.
  double gamma = -1.0, sigmoid = -1.0;
  int low = -1, high = -1, log = 1;
};

template <class Set>
GammaCase G(const wchar_t* text, const wchar_t* name, Set set) {
  GammaCase c{text, name};
  set(c);
  return c;
}
GammaCase G(const wchar_t* text, const wchar_t* name) { return {text, name}; }

// The shape of the value comes before the name: two numbers with a comma fill low and high even
// for Gamma, whose own field then stays -1. A single number goes to gamma or sigmoid if the name
// matches exactly, and to log otherwise, so "Linear=5" and "gamma=2" both end there. The value
// starts after the first equals sign, hence "Gamma==2" reads "=2" and gives 0. Without an equals
// sign no number is set.
const GammaCase kGammaCases[] = {
    G(L"", L""),
    G(L"Gamma=2.2", L"Gamma", [](GammaCase& c) { c.gamma = 2.2; }),
    G(L"Gamma=0.50", L"Gamma", [](GammaCase& c) { c.gamma = 0.5; }),
    G(L"Gamma", L"Gamma"),
    G(L"Gamma=", L"Gamma", [](GammaCase& c) { c.gamma = 0; }),
    G(L"Linear=100,4000", L"Linear", [](GammaCase& c) { c.low = 100, c.high = 4000; }),
    G(L"Gamma=1,2", L"Gamma", [](GammaCase& c) { c.low = 1, c.high = 2; }),
    G(L"Log=2", L"Log", [](GammaCase& c) { c.log = 2; }),
    G(L"Linear=5", L"Linear", [](GammaCase& c) { c.log = 5; }),
    G(L"x:Sigmoid=3", L"Sigmoid", [](GammaCase& c) { c.sigmoid = 3.0; }),
    G(L"a:b:Sigmoid=3", L"b:Sigmoid", [](GammaCase& c) { c.log = 3; }),  // only the first prefix goes
    G(L"Sigmoid=5.0", L"Sigmoid", [](GammaCase& c) { c.sigmoid = 5.0; }),
    G(L"Sigmoid= 1.5e1xyz", L"Sigmoid", [](GammaCase& c) { c.sigmoid = 15.0; }),
    G(L"gamma=2", L"gamma", [](GammaCase& c) { c.log = 2; }),
    G(L"=", L"", [](GammaCase& c) { c.log = 0; }),
    G(L"Gamma==2", L"Gamma", [](GammaCase& c) { c.gamma = 0; }),
    G(L":", L""),
};

void ExpectFilterCases() {
  for (const FilterCase& c : kFilterCases) {
    SCOPED_TRACE(::testing::Message() << "command \"" << c.text << "\"");
    // A fresh object per row, so no field can carry over from the row before; reuse has a test of
    // its own.
    CAnalysisFilterCommand cmd;
    cmd.Parse(c.text);
    EXPECT_EQ(cmd.GetMethod(), std::wstring(c.method));
    EXPECT_EQ(cmd.GetLevel(), c.level);
    // Exact comparison is intended: the table holds float literals, so the parser must arrive at
    // the same float as the compiler does for 0.15f.
    EXPECT_EQ(cmd.m_fXPixelSizeInMm, c.xPixel);
    EXPECT_EQ(cmd.m_fYPixelSizeInMm, c.yPixel);
    EXPECT_EQ(cmd.m_fZeroMaskValue, c.zeroMask);
    EXPECT_EQ(cmd.m_iBoostPlusLevel, c.boostPlus);
    EXPECT_EQ(cmd.m_fYPXStretch, c.yStretch);
    EXPECT_EQ(cmd.m_fClip, c.clip);
    EXPECT_EQ(cmd.m_iBins, c.bins);
    EXPECT_EQ(cmd.m_iContextualRegionX, c.regionX);
    EXPECT_EQ(cmd.m_fAdaDRCWeight, c.adaWeight);
  }
}

void ExpectGammaCases() {
  for (const GammaCase& c : kGammaCases) {
    SCOPED_TRACE(::testing::Message() << "command \"" << c.text << "\"");
    CAnalysisGammaCommand cmd;
    cmd.Parse(c.text);
    EXPECT_EQ(cmd.GetName(), std::wstring(c.name));
    // These fields are doubles, so the expected values are double literals and are compared
    // exactly.
    EXPECT_EQ(cmd.GetGamma(), c.gamma);
    EXPECT_EQ(cmd.GetSigmoid(), c.sigmoid);
    EXPECT_EQ(cmd.GetLinearLow(), c.low);
    EXPECT_EQ(cmd.GetLinearHigh(), c.high);
    EXPECT_EQ(cmd.GetLog(), c.log);
  }
}

TEST(FilterCommand, TableOfTexts) { ExpectFilterCases(); }

TEST(GammaCommand, TableOfTexts) { ExpectGammaCases(); }

TEST(FilterCommand, TableOfTextsUnderACommaLocale) {
  // A number reader that follows the process locale would stop at the dot: 0.15 would become 0 and
  // a gamma of 2.2 would become 2.
  ORVTEST_UNDER_COMMA_LOCALE(scope);
  ExpectFilterCases();
  ExpectGammaCases();
}

TEST(FilterCommand, ParseForgetsTheFieldsOfTheLastText) {
  CAnalysisFilterCommand cmd;
  cmd.Parse(L"SDCLAHE,Clip=2.5,Bins=64");
  // The second text names neither Clip nor Bins, so both must return to their defaults, Clip to 1
  // and not to 0.
  cmd.Parse(L"rapid-sharp,5");
  EXPECT_EQ(cmd.m_fClip, 1.0f);
  EXPECT_EQ(cmd.m_iBins, 0);
  EXPECT_EQ(cmd.GetLevel(), 5);
  CAnalysisGammaCommand gamma;
  gamma.Parse(L"Linear=1,2");
  gamma.Parse(L"Sigmoid=nan");
  EXPECT_EQ(gamma.GetLinearLow(), -1);
  // NaN is unequal to itself, so this value cannot sit in the table, where fields are compared
  // with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(gamma.GetSigmoid()));
}

TEST(FilterCommand, NumbersBeyondTheirTypes) {
  CAnalysisFilterCommand cmd;
  // Values too large for a float become infinities of the same sign. An integer key behaves
  // differently: 1e20 gives the lowest int although it is positive, and so does nan below.
  cmd.Parse(L"BRQ,XPixelSizeInMm=1e300,YPixelSizeInMm=-1e300,BoostPlusLevel=1e20");
  EXPECT_EQ(cmd.m_fXPixelSizeInMm, INFINITY);
  EXPECT_EQ(cmd.m_fYPixelSizeInMm, -INFINITY);
  EXPECT_EQ(cmd.m_iBoostPlusLevel, -2147483647 - 1);
  cmd.Parse(L"BRQ,BoostPlusLevel=nan,ZeroMaskValue=-99999999999");
  EXPECT_EQ(cmd.m_iBoostPlusLevel, -2147483647 - 1);
  EXPECT_EQ(cmd.m_fZeroMaskValue, -99999999999.0f);
  cmd.Parse(L"rapid-sharp,-99999999999");
  // The level is held at the nearer end of the int range: the lowest int here, 2147483647 for the
  // positive counterpart in the table. The minimum is written as a difference because 2147483648
  // does not fit an int.
  EXPECT_EQ(cmd.GetLevel(), -2147483647 - 1);
}

}  // namespace
