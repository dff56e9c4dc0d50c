// Tone-curve tables: entries the curves must give, and whole tables against a numpy reference of
// the formulas (float curve, half-up rounding, clamping), through the methods and the exports.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "filters/QuillonApp.h"
#include "filters/tests/FilterTestTools.h"

namespace {

using namespace filtertest;

// The table starts full of 0xBEEF, so an entry the method leaves unwritten shows up as a wrong
// value. The status check is non-fatal: the table is returned even after a failure, and the
// caller's own comparison still runs.
std::vector<unsigned short> Table16(const wchar_t* command) {
  std::vector<unsigned short> table(65536, 0xBEEF);
  CQuillonApp app;
  EXPECT_EQ(app.GammaFor16bit(table.data(), command), 0);
  return table;
}

std::vector<unsigned char> Table8(const wchar_t* command) {
  std::vector<unsigned char> table(256, 0xEE);
  CQuillonApp app;
  EXPECT_EQ(app.GammaFor8bit(table.data(), command), 0);
  return table;
}

std::vector<unsigned short> Identity16() {
  std::vector<unsigned short> t(65536);
  // The running value takes its type from the literal 0, an int, so it can step past 65535 after
  // the last entry without wrapping.
  std::iota(t.begin(), t.end(), 0);
  return t;
}

std::vector<unsigned char> Identity8() {
  std::vector<unsigned char> t(256);
  std::iota(t.begin(), t.end(), 0);
  return t;
}

TEST(ToneCurve, EntriesOfTheCurves) {
  struct Entry {
    const wchar_t* command;
    int index;
    int value;
  };
  // Gamma raises the normalised index to the given power: index 4096 at 0.5 gives sqrt(4096 x
  // 65535) = 16383.9, rounded to 16384. Power 0 gives the top value even at index 0, and Gamma
  // without a value behaves the same. Linear stretches its window over the full range: 2000 lies
  // halfway between 1000 and 3000, and 32767.5 rounds up to 32768. Sigmoid mirrors around the
  // middle, so the entries at 32767 and 32768 add up to 65535.
  const Entry k16[] = {
      {L"Gamma=0.5", 4096, 16384},    {L"Gamma=0.50", 0, 0},          {L"Gamma=0", 0, 65535},
      {L"Gamma=0", 1000, 65535},      {L"Gamma", 0, 65535},           {L"Gamma", 40000, 65535},
      {L"Sigmoid=5", 0, 0},           {L"Sigmoid=5", 16384, 4594},    {L"Sigmoid=5", 32767, 32766},
      {L"Sigmoid=5", 32768, 32769},   {L"Sigmoid=5", 49152, 60941},   {L"Sigmoid=5", 65535, 65535},
      {L"Linear=1000,3000", 0, 0},    {L"Linear=1000,3000", 1000, 0}, {L"Linear=1000,3000", 2000, 32768},
      {L"Linear=1000,3000", 2999, 65502}, {L"Linear=1000,3000", 3000, 65535}, {L"Linear=1000,3000", 65535, 65535},
      {L"Log", 32768, 39722},         {L"Log=1", 32768, 39722},       {L"Log=2", 32768, 45821},
      {L"Log=0", 32768, 45821},       {L"Log=2", 0, 0},               {L"Log=2", 65535, 65535},
      {L"x:Log", 65535, 65535},
  };
  for (const Entry& e : k16) {
    EXPECT_EQ(Table16(e.command)[static_cast<std::size_t>(e.index)], e.value)
        << "16-bit \"" << e.command << "\" at " << e.index;
  }
  const Entry k8[] = {
      {L"Sigmoid=5", 0, 0}, {L"Sigmoid=5", 64, 18}, {L"Sigmoid=5", 127, 126}, {L"Sigmoid=5", 128, 129},
      {L"Sigmoid=5", 192, 238}, {L"Sigmoid=5", 255, 255}, {L"Gamma=0", 3, 255},
  };
  for (const Entry& e : k8)
    EXPECT_EQ(Table8(e.command)[static_cast<std::size_t>(e.index)], e.value)
        << "8-bit \"" << e.command << "\" at " << e.index;
}

TEST(ToneCurve, CommandsThatGiveTheIdentity) {
  // Unknown names, wrong case, missing values and a reversed window still return 0 and fill the
  // table. Sigmoid without a value belongs here, while Gamma without one does not.
  const wchar_t* const kCommands[] = {nullptr,         L"",          L"gamma=0.5",         L"Gamma=1",
                                      L"Sigmoid",      L"Linear",    L"Linear=3000,1000", L"Linear=-5,70000",
                                      L"Curve=7",      L"Gamma=1.00"};
  for (const wchar_t* command : kCommands) {
    // A std::wstring must not be built from a null pointer, so the message needs a substitute
    // text.
    const std::wstring shown = command ? command : L"(null)";
    EXPECT_EQ(Table16(command), Identity16()) << "16-bit \"" << shown << "\"";
    EXPECT_EQ(Table8(command), Identity8()) << "8-bit \"" << shown << "\"";
  }
  // The 8-bit window is clipped at 255.
  EXPECT_EQ(Table8(L"Linear=-5,300"), Identity8());
}

TEST(ToneCurve, NanCurveGivesZeros) {
  // Converting NaN to an integer is undefined in C++, so it has to become 0 before the cast. The
  // end entries are no exception.
  EXPECT_EQ(Table16(L"Sigmoid=nan"), std::vector<unsigned short>(65536, 0));
  EXPECT_EQ(Table8(L"Sigmoid=nan"), std::vector<unsigned char>(256, 0));
}

// Whole tables against the reference script; the commands go through the exports of the library.
TEST(ToneCurve, TablesEqualTheNumpyReference) {
  ORVTEST_REQUIRE_PYTHON(kNumpy);
  QuillonLibrary lib;
  ASSERT_TRUE(lib.Complete()) << ::dlerror();
  struct Case {
    const wchar_t* command;
    const char* reference;
  };
  // Gamma=-0.5 exercises the clamp: a normalised index to a negative power is at least 1, and
  // infinite at index 0.
  const Case kCases[] = {
      {L"Gamma=0.50", "gamma 0.5"},  {L"Gamma=2.20", "gamma 2.2"},   {L"Gamma=-0.5", "gamma -0.5"},
      {L"Sigmoid=5.0", "sigmoid 5"}, {L"Sigmoid=0.3", "sigmoid 0.3"}, {L"Sigmoid=12.5", "sigmoid 12.5"},
      {L"Linear=1000,3000", "linear 1000 3000"}, {L"Linear=7,200", "linear 7 200"},
      {L"Log", "log 1"},             {L"Log=2", "log 2"},
  };
  const fs::path dir = orvtest::MakeTempDir("tone");
  for (const Case& c : kCases) {
    for (int bits : {16, 8}) {
      SCOPED_TRACE(::testing::Message() << bits << "-bit \"" << c.command << "\"");
      const fs::path out = dir / "table.raw";
      std::string log;
      // Each pass reuses table.raw, so a failed script must end the test here before an earlier
      // pass's table is read as the reference.
      ASSERT_EQ(Python("tone_reference.py", std::to_string(bits) + " " + Quote(out) + " " + c.reference, &log), 0)
          << log;
      if (bits == 16) {
        std::vector<unsigned short> table(65536);
        // The exports take the command first and the table second, the reverse of the methods.
        ASSERT_EQ(lib.gamma16(c.command, table.data()), 0);
        EXPECT_EQ(table, ReadRaw<unsigned short>(out));
      } else {
        std::vector<unsigned char> table(256);
        ASSERT_EQ(lib.gamma8(c.command, table.data()), 0);
        EXPECT_EQ(table, ReadRaw<unsigned char>(out));
      }
    }
  }
}

TEST(ToneCurve, BusyObjectAndNullTable) {
  CQuillonApp app;
  std::vector<unsigned short> table(65536, 7);
  // Holding the flag by hand stands in for a call in progress. The filler 7 then shows that a
  // refused call writes nothing.
  ASSERT_TRUE(app.TryEnterBusy());
  EXPECT_EQ(app.GammaFor16bit(table.data(), L"Gamma=2"), CQuillonApp::kBusy);
  EXPECT_EQ(table, std::vector<unsigned short>(65536, 7));
  app.LeaveBusy();
  // These calls come after LeaveBusy so that the null table alone causes the refusal. A refusal
  // that kept the flag would turn the next result into kBusy.
  EXPECT_EQ(app.GammaFor16bit(nullptr, L"Gamma=2"), CQuillonApp::kBadSize);
  EXPECT_EQ(app.GammaFor8bit(nullptr, L""), CQuillonApp::kBadSize);
  EXPECT_EQ(app.GammaFor16bit(table.data(), L"Gamma=2"), 0);  // the flag was released
}

}  // namespace
