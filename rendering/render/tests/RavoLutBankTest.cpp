// The look-up-table bank: the table built at construction from the built-in lists, rebuilds from
// volumes of interest of every curve type against a numpy reference, colour points, label colours
// against a Python re-implementation of the runtime generator, ramps, the version stamps and the
// table's write operation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>

#include "platform/text/NumberText.h"
#include "rendering/render/RavoLutBank.h"
#include "rendering/render/tests/RenderTestTools.h"

namespace {

// One table entry gathered from the separate columns so it can be compared as a unit. It carries
// colour B only, so a test that also cares about colour A has to call ExpectLutColoursAgree as
// well.
struct LutEntry {
  float red, green, blue, opacity;
  std::int32_t visible;
};

// Reads the columns by plain index without a range check, so i must lie in 0..kEntryCount-1.
// Aggregate order matters here: the values fill LutEntry by position, not by name.
LutEntry LutEntryAt(const CRavoLut& lut, int i) {
  return {lut.RedB()[i], lut.GreenB()[i], lut.BlueB()[i], lut.Opacity()[i], lut.Visible()[i]};
}

// Floats are compared with gtest's tolerance of 4 units in the last place, since expected values
// such as 0.45f are reached by arithmetic in the table. Visibility is an integer and must match
// exactly. The trace puts the entry number on each failure, which the field checks do not show
// themselves.
void ExpectLutEntry(const CRavoLut& lut, int entry, const LutEntry& expected) {
  SCOPED_TRACE(entry);
  const LutEntry e = LutEntryAt(lut, entry);
  EXPECT_FLOAT_EQ(e.red, expected.red);
  EXPECT_FLOAT_EQ(e.green, expected.green);
  EXPECT_FLOAT_EQ(e.blue, expected.blue);
  EXPECT_FLOAT_EQ(e.opacity, expected.opacity);
  EXPECT_EQ(e.visible, expected.visible);
}

// Colour A equals colour B in every entry.
void ExpectLutColoursAgree(const CRavoLut& lut) {
  // ASSERT leaves the helper at the first difference, so a wholly wrong column gives one failure
  // instead of thousands. It returns from this function only; the calling test carries on.
  for (int i = 0; i < CRavoLut::kEntryCount; ++i) {
    ASSERT_EQ(lut.RedA()[i], lut.RedB()[i]) << i;
    ASSERT_EQ(lut.GreenA()[i], lut.GreenB()[i]) << i;
    ASSERT_EQ(lut.BlueA()[i], lut.BlueB()[i]) << i;
  }
}

// True when all eight columns hold nothing but zeros. The lambdas are generic because the
// visibility column holds integers while the others hold floats.
bool LutIsZero(const CRavoLut& lut) {
  const auto zero = [](const auto* column) {
    return std::all_of(column, column + CRavoLut::kEntryCount, [](auto v) { return v == 0; });
  };
  return zero(lut.RedA()) && zero(lut.GreenA()) && zero(lut.BlueA()) && zero(lut.RedB()) && zero(lut.GreenB()) &&
         zero(lut.BlueB()) && zero(lut.Opacity()) && zero(lut.Visible());
}

// Looks at every set, not just the current one: a change to one table must move the stamp of all
// tables to the bank's version.
void ExpectLutStampsFollow(const CRavoLutBank& bank) {
  for (int s = 0; s < CRavoLutBank::kSetCount; ++s) EXPECT_EQ(bank.Lut(s).GetVersion(), bank.getVersion()) << s;
}

// Shorthand for one volume of interest. The curve numbers are 0 falling, 1 rising, 2 box and 3
// gaussian, as the named rebuild cases below use them. Fields that are not set here, such as the
// tag, keep what the constructor gave them.
CRavoLutVoi LutVoi(int level, int width, int curve, double opacity, int enabled, double r, double g, double b) {
  CRavoLutVoi v;
  v.m_iLevel = level;
  v.m_iWidth = width;
  v.m_iCurveType = curve;
  v.m_dOpacity = opacity;
  v.m_iEnabled = enabled;
  v.m_dRed = r;
  v.m_dGreen = g;
  v.m_dBlue = b;
  return v;
}

// Only set 0 is built and shown at construction; the other sets stay zero although they own the
// same built-in lists. The expected values come from the single enabled volume of interest in
// those lists plus the five colour points.
TEST(RavoLutBank, ConstructionBuildsSetZeroFromTheBuiltInLists) {
  const auto bank = std::make_unique<CRavoLutBank>();
  EXPECT_EQ(bank->getVersion(), 123);
  EXPECT_EQ(bank->GetCurrentSet(), 0);
  EXPECT_EQ(bank->GetSetCount(), 8);
  EXPECT_EQ(bank->GetEntryCount(), 32000);
  EXPECT_EQ(bank->GetChangeFlag(), 0);
  for (int s = 0; s < CRavoLutBank::kSetCount; ++s) {
    EXPECT_EQ(bank->GetShowFlag(s), s == 0 ? 1 : 0) << s;
    // Compared with the stamp of set 0 rather than with the bank's version; ExpectLutStampsFollow
    // makes that stronger check after a change.
    EXPECT_EQ(bank->Lut(s).GetVersion(), bank->Lut(0).GetVersion()) << s;
    if (s > 0) {
      EXPECT_TRUE(LutIsZero(bank->Lut(s))) << s;
    }
  }

  const CRavoLut& lut = bank->CurrentLut();
  ExpectLutColoursAgree(lut);
  // The rising curve of level 1600 and width 200 runs from 1500 to 1700, so opacity is (entry -
  // 1500) / 200: entry 1501 gives 0.005, which is dropped to 0, 1502 gives 0.01 and is kept, and
  // 1550 gives 0.25. Entry 2025 lies 125 of 250 steps between two points, so green is midway
  // between 0.5 and 1, that is 0.75. Entries from 30000 on hold no values but labels, and those
  // end at 30255.
  const struct {
    int entry;
    LutEntry expected;
  } cases[] = {
      {0, {0, 0, 0, 0, 0}},
      {599, {0, 0, 0, 0, 0}},          // below the first colour point
      {1000, {1, 0.5f, 0.4f, 0, 0}},   // coloured by the points, yet invisible
      {1501, {1, 0.5f, 0.4f, 0, 0}},   // rising curve below 0.01
      {1502, {1, 0.5f, 0.4f, 0.01f, 255}},
      {1550, {1, 0.5f, 0.4f, 0.25f, 255}},  // the built-in ramp 1400..1600 is not applied
      {1600, {1, 0.5f, 0.4f, 0.5f, 255}},
      {1650, {1, 0.5f, 0.4f, 0.75f, 255}},
      {1700, {1, 0.5f, 0.4f, 1, 255}},
      {2025, {1, 0.75f, 0.7f, 1, 255}},  // halfway between the points 1900 and 2150
      {2150, {1, 1, 1, 1, 255}},
      {29998, {1, 1, 1, 1, 255}},
      {29999, {1, 0.5f, 0.4f, 1, 255}},  // the last point ends its pair: the curve's colour stays
      {30000, {0, 0, 0, 0, 0}},
      {30256, {0, 0, 0, 0, 0}},
      {31999, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) ExpectLutEntry(lut, c.entry, c.expected);
  // Label j sits at entry 30000 + j. The colour comparison is exact because the table is expected
  // to hold the very floats GetLabelColour returns, with a fixed opacity of 0.8.
  for (int j = 1; j <= 255; ++j) {
    float r, g, b;
    GetLabelColour(j, r, g, b);
    const LutEntry e = LutEntryAt(lut, 30000 + j);
    EXPECT_EQ(e.red, r) << j;
    EXPECT_EQ(e.green, g) << j;
    EXPECT_EQ(e.blue, b) << j;
    EXPECT_EQ(e.opacity, 0.8f) << j;
    EXPECT_EQ(e.visible, 255) << j;
  }
}

TEST(RavoLutBank, BuiltInListsAreTheSameForEverySet) {
  const auto bank = std::make_unique<CRavoLutBank>();
  for (int s = 0; s < CRavoLutBank::kSetCount; ++s) {
    SCOPED_TRACE(s);
    const CRavoLutVoiList& vois = bank->VoiList(s);
    // The flag is negative: 0 means the colour points are applied, 1 means they are left out.
    EXPECT_EQ(vois.m_iNoColourPoints, 0);
    for (int j = 0; j < CRavoLutVoiList::kCount; ++j) {
      const CRavoLutVoi& v = vois.m_aVoi[j];
      EXPECT_EQ(v.m_iLevel, 1600);
      EXPECT_EQ(v.m_iWidth, 200);
      // Only the first volume of interest is enabled, so it alone shapes the built-in table; the
      // others are disabled boxes with the same level, width and colour.
      EXPECT_EQ(v.m_iCurveType, j == 0 ? 1 : 2);
      EXPECT_EQ(v.m_iEnabled, j == 0 ? 1 : 0);
      EXPECT_EQ(v.m_iTag, 172);
      EXPECT_EQ(v.m_dOpacity, 1.0);
      EXPECT_EQ(v.m_dRed, 1.0);
      EXPECT_EQ(v.m_dGreen, 0.5);
      EXPECT_EQ(v.m_dBlue, 0.4);
    }
    const CRavoLutRampList& ramps = bank->RampList(s);
    // This ramp is enabled, yet it begins at a value entry below 30000, and a rebuild leaves such
    // ramps out.
    EXPECT_EQ(ramps.m_aRamp[3].m_iStart, 2150);
    EXPECT_EQ(ramps.m_aRamp[3].m_iEnd, 29999);
    EXPECT_EQ(ramps.m_aRamp[3].m_iEnabled, 1);
    for (int j = 4; j < CRavoLutRampList::kCount; ++j) {
      EXPECT_EQ(ramps.m_aRamp[j].m_iEnabled, 0);
      EXPECT_EQ(ramps.m_aRamp[j].m_iTag, j);
    }
    std::vector<int> values;
    for (const CRavoColourPoint& p : bank->ColourPointList(s).Points()) values.push_back(p.m_iValue);
    EXPECT_EQ(values, (std::vector<int>{600, 1500, 1900, 2150, 29999}));
  }
}

// Rebuilds of the current table from volumes of interest of every curve type, with and without
// colour points, against the numpy re-implementation.
TEST(RavoLutBank, RebuildFromVoisMatchesNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  struct Case {
    const char* name;
    std::vector<CRavoLutVoi> vois;
    std::vector<CRavoColourPoint> points;
  };
  // Each case aims at a different edge: two boxes whose opacities add up to 1.3 where they
  // overlap, a disabled entry that must not count, opacities around the 0.01 threshold, and widths
  // of zero. In the last case the points are out of order on purpose: 4000 to 3000 runs backwards,
  // leaving the pairs 500-4000, 3000-9000 and 9000-25000 to blend.
  const Case cases[] = {
      {"falling", {LutVoi(5000, 300, 0, 0.9, 1, 0.2, 0.4, 0.6)}, {}},
      {"rising", {LutVoi(7000, 1000, 1, 0.5, 1, 0.9, 0.1, 0.3)}, {}},
      {"boxes, odd width, summed opacity above 1",
       {LutVoi(8000, 201, 2, 0.6, 1, 1, 0, 0), LutVoi(8050, 50, 2, 0.7, 1, 0, 0, 1)},
       {}},
      {"gaussian over a rising curve, one disabled",
       {LutVoi(12000, 400, 3, 0.75, 1, 0.3, 0.9, 0.2), LutVoi(12000, 1000, 1, 0.3, 1, 0.5, 0.5, 0.5),
        LutVoi(11000, 5000, 2, 1.0, 0, 1, 1, 1)},
       {}},
      {"faint box and gaussian below 0.01", {LutVoi(3000, 100, 2, 0.005, 1, 1, 1, 1), LutVoi(4000, 50, 3, 0.5, 1, 1, 1, 1)}, {}},
      {"zero widths", {LutVoi(2000, 0, 0, 1, 1, 1, 0, 0), LutVoi(2500, 0, 3, 1, 1, 0, 1, 0)}, {}},
      {"all four types with colour points",
       {LutVoi(1000, 500, 0, 0.8, 1, 0.1, 0.2, 0.3), LutVoi(9000, 2000, 1, 0.4, 1, 0.7, 0.6, 0.5),
        LutVoi(15000, 3001, 2, 0.9, 1, 0.2, 0.8, 0.4), LutVoi(20000, 2500, 3, 1.0, 1, 1.0, 0.3, 0.6)},
       {{500, 1, 0, 0}, {4000, 0, 1, 0}, {3000, 0, 0, 1}, {9000, 1, 1, 0}, {25000, 0.2, 0.4, 0.8}}},
  };
  // One run of the reference for all cases: a file per case.
  const std::filesystem::path dir = orvtest::MakeTempDir("lut");
  // Seventeen significant digits carry a double through text unchanged, so both sides compute from
  // the same inputs. The trailing space separates the arguments.
  const auto number = [](double v) { return plat::FormatDouble("%.17g", v) + " "; };
  const auto file = [&](std::size_t n) { return dir / ("lut" + std::to_string(n) + ".raw"); };
  // The argument order is a contract with the script. Each case gives its output file, the number
  // of volumes of interest with eight fields each, then the number of colour points with four
  // fields each. The counts tell the script where one case ends, so a field added here must be
  // added there too.
  std::string args;
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    args += rendertest::Quote(file(n)) + " " + std::to_string(c.vois.size()) + " ";
    for (const CRavoLutVoi& v : c.vois)
      args += std::to_string(v.m_iLevel) + " " + std::to_string(v.m_iWidth) + " " + std::to_string(v.m_iCurveType) +
              " " + number(v.m_dOpacity) + std::to_string(v.m_iEnabled) + " " + number(v.m_dRed) + number(v.m_dGreen) +
              number(v.m_dBlue);
    args += std::to_string(c.points.size()) + " ";
    for (const CRavoColourPoint& p : c.points)
      args += std::to_string(p.m_iValue) + " " + number(p.m_dRed) + number(p.m_dGreen) + number(p.m_dBlue);
  }
  std::string out;
  // Without a successful run there are no files to compare, so the test stops here and shows what
  // the script printed.
  ASSERT_EQ(rendertest::Python("lut_reference.py", args, &out), 0) << out;

  // One bank serves all cases, so anything a rebuild failed to overwrite from the built-in table
  // or from the previous case would show up as a mismatch.
  const auto bank = std::make_unique<CRavoLutBank>();
  for (std::size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(c.name);
    CRavoLutVoiList vois;
    // Fills the first slots and leaves the rest as constructed. The copy does not check the size,
    // so a case must not list more than CRavoLutVoiList::kCount entries.
    std::copy(c.vois.begin(), c.vois.end(), vois.m_aVoi.begin());
    vois.m_iNoColourPoints = c.points.empty() ? 1 : 0;
    // A reference into the bank, because BuildFromVOIs takes no points as an argument and uses the
    // bank's own list. Clearing comes first since that list still holds the built-in points or
    // those of the previous case.
    CRavoColourPointList& points = bank->CurrentColourPointList();
    points.Clear();
    for (const CRavoColourPoint& p : c.points) points.Add(p);
    bank->BuildFromVOIs(vois, bank->CurrentRampList());

    const std::vector<float> ref = rendertest::ReadRaw<float>(file(n));
    // The reference holds four columns one after another, red, green, blue and opacity, for the
    // 30000 value entries only. Entry i of column k is therefore at k * 30000 + i, and the label
    // entries are not compared.
    ASSERT_EQ(ref.size(), 4u * 30000u);
    const CRavoLut& lut = bank->CurrentLut();
    const float* columns[4] = {lut.RedB(), lut.GreenB(), lut.BlueB(), lut.Opacity()};
    int mismatches = 0;
    // Gives up after ten mismatches, so one systematic error does not flood the log with 30000
    // messages.
    for (int i = 0; i < 30000 && mismatches < 10; ++i) {
      // The reference has no visibility column, so it is derived: an entry is visible exactly when
      // its reference opacity is above zero.
      bool ok = lut.Visible()[i] == (ref[3 * 30000 + i] > 0.0f ? 255 : 0);
      for (int k = 0; k < 4; ++k) ok = ok && std::abs(columns[k][i] - ref[k * 30000 + i]) <= 1e-6f;
      if (!ok) {
        ++mismatches;
        ADD_FAILURE() << "entry " << i << ": " << columns[0][i] << " " << columns[1][i] << " " << columns[2][i]
                      << " alpha " << columns[3][i] << " visible " << lut.Visible()[i] << ", numpy "
                      << ref[i] << " " << ref[30000 + i] << " " << ref[60000 + i] << " alpha " << ref[90000 + i];
      }
    }
    ExpectLutColoursAgree(lut);
  }
}

TEST(RavoLutBank, ColourPointsBlendConsecutivePairsAndKeepTheOpacity) {
  const auto bank = std::make_unique<CRavoLutBank>();
  CRavoLut& lut = bank->CurrentLut();
  const double grey[3] = {0.3, 0.3, 0.3};
  lut.SetRange(0, 400, grey, grey, 0.25);
  // Ten-odd entries inside the last blended pair are made transparent, so the test can tell that
  // colour points write colour there without touching opacity or visibility.
  lut.SetRange(250, 260, grey, grey, 0.0);
  CRavoColourPointList& points = bank->CurrentColourPointList();
  points.Clear();
  // Pairs in list order: 100-200 blends, 200-150 falls back and 300-300 is empty (both skipped),
  // 150-300 blends over part of the first pair.
  for (const CRavoColourPoint& p : {CRavoColourPoint{100, 0, 0, 0}, CRavoColourPoint{200, 1, 0.5, 0},
                                    CRavoColourPoint{150, 0, 0, 1}, CRavoColourPoint{300, 0, 1, 0},
                                    CRavoColourPoint{300, 1, 0, 0}})
    points.Add(p);
  bank->ApplyColourPoints();

  // A pair covers its start but not its end. Entry 120 is 20/100 of the way along the first pair,
  // giving red 0.2 and green 0.1. At 150 the later pair overwrites the first and starts with pure
  // blue, and 175 is 25/150 along it. Entry 300 stays grey, because it is the open end of that
  // pair and the empty pair 300-300 writes nothing.
  const struct {
    int entry;
    double r, g, b;
    float opacity;
  } cases[] = {
      {99, 0.3, 0.3, 0.3, 0.25f},
      {100, 0, 0, 0, 0.25f},
      {120, 0.2, 0.1, 0, 0.25f},
      {149, 0.49, 0.245, 0, 0.25f},
      {150, 0, 0, 1, 0.25f},
      {175, 0, 25.0 / 150, 125.0 / 150, 0.25f},
      {255, 0, 105.0 / 150, 45.0 / 150, 0.0f},
      {299, 0, 149.0 / 150, 1.0 / 150, 0.25f},
      {300, 0.3, 0.3, 0.3, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const LutEntry e = LutEntryAt(lut, c.entry);
    EXPECT_NEAR(e.red, c.r, 1e-6);
    EXPECT_NEAR(e.green, c.g, 1e-6);
    EXPECT_NEAR(e.blue, c.b, 1e-6);
    EXPECT_EQ(e.opacity, c.opacity);
    EXPECT_EQ(e.visible, c.opacity > 0 ? 255 : 0);
  }
  ExpectLutColoursAgree(lut);
}

TEST(RavoLutBank, RampsAboveTheValueEntriesAreApplied) {
  const auto bank = std::make_unique<CRavoLutBank>();
  // A copy, so the edits below stay out of the bank's own list and reach the table only through
  // the BuildFromVOIs argument. Slots that are not set keep their built-in values.
  CRavoLutRampList ramps = bank->CurrentRampList();
  const auto set = [&](int j, int start, int end, double a, double b, int enabled) {
    CRavoLutRamp& r = ramps.m_aRamp[j];
    r.m_iStart = start;
    r.m_iEnd = end;
    r.m_dOpacityStart = a;
    r.m_dOpacityEnd = b;
    r.m_iEnabled = enabled;
    // Red depends on the slot, so an entry shows which ramp wrote it: 0.5 comes from slot 5, 0.6
    // from slot 6.
    r.m_dRed = 0.1 * j;
    r.m_dGreen = 0.2;
    r.m_dBlue = 0.3;
  };
  set(5, 30300, 30310, 0.2, 0.7, 1);   // linear
  set(6, 30001, 30001, 0.0, 0.9, 1);   // one entry: the start opacity, over label 1
  set(7, 31000, 31005, 0.3, 0.3, 1);   // constant
  set(8, 31100, 31110, 0.5, 0.5, 0);   // disabled
  set(9, 29999, 30100, 0.5, 0.5, 1);   // starts at a value entry: left out
  set(10, 31990, 32100, 1.0, 0.0, 1);  // runs past the table: cut at its end
  bank->BuildFromVOIs(bank->CurrentVoiList(), ramps);

  const CRavoLut& lut = bank->CurrentLut();
  float r2, g2, b2;
  GetLabelColour(2, r2, g2, b2);
  float r100, g100, b100;
  GetLabelColour(100, r100, g100, b100);
  // Both ends of a ramp are written, and 30305 is halfway: 0.2 + 0.5 * 5 / 10 = 0.45. The ramp cut
  // at the table's end keeps its original slope, so 31999 is 9 of 110 steps down from 1.0, about
  // 0.918, and not 0. Entry 30100 still has its label colour, since a ramp starting below 30000 is
  // dropped whole and not trimmed to its upper part.
  const struct {
    int entry;
    LutEntry expected;
  } cases[] = {
      {30299, {0, 0, 0, 0, 0}},
      {30300, {0.5f, 0.2f, 0.3f, 0.2f, 255}},
      {30305, {0.5f, 0.2f, 0.3f, 0.45f, 255}},
      {30310, {0.5f, 0.2f, 0.3f, 0.7f, 255}},
      {30311, {0, 0, 0, 0, 0}},
      {30001, {0.6f, 0.2f, 0.3f, 0.0f, 0}},
      {30002, {r2, g2, b2, 0.8f, 255}},
      {31000, {0.7f, 0.2f, 0.3f, 0.3f, 255}},
      {31005, {0.7f, 0.2f, 0.3f, 0.3f, 255}},
      {31006, {0, 0, 0, 0, 0}},
      {31105, {0, 0, 0, 0, 0}},
      {29999, {1, 0.5f, 0.4f, 1, 255}},
      {30100, {r100, g100, b100, 0.8f, 255}},
      {31999, {1.0f, 0.2f, 0.3f, static_cast<float>(-1.0 * 9 / 110 + 1.0), 255}},
  };
  for (const auto& c : cases) ExpectLutEntry(lut, c.entry, c.expected);
}

// Callers can compare versions to notice changes, so the number of steps is pinned down too. A
// rebuild with colour points counts 2, one for the build and one for applying the points; without
// them it counts 1.
TEST(RavoLutBank, EveryChangeStepsTheVersionAndStampsAllTables) {
  const auto bank = std::make_unique<CRavoLutBank>();
  CRavoLutVoiList noPoints = bank->CurrentVoiList();
  noPoints.m_iNoColourPoints = 1;
  const struct {
    const char* name;
    std::function<void(CRavoLutBank&)> change;
    int steps;
  } cases[] = {
      {"step", [](CRavoLutBank& b) {
         const int v = b.StepVersion();
         EXPECT_EQ(v, b.getVersion());
       }, 1},
      {"colour points", [](CRavoLutBank& b) { b.ApplyColourPoints(); }, 1},
      {"rebuild", [](CRavoLutBank& b) { b.BuildFromVOIs(b.CurrentVoiList(), b.CurrentRampList()); }, 2},
      {"rebuild without colour points", [&](CRavoLutBank& b) { b.BuildFromVOIs(noPoints, b.CurrentRampList()); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew for each case, because all cases change the same bank one after another.
    const int before = bank->getVersion();
    c.change(*bank);
    EXPECT_EQ(bank->getVersion(), before + c.steps);
    ExpectLutStampsFollow(*bank);
  }
}

TEST(RavoLutBank, VersionReadsFromAnotherThreadNeverGoBack) {
  const auto bank = std::make_unique<CRavoLutBank>();
  std::atomic<bool> done{false};
  // A plain bool is enough: only the reader writes it while running, and the main thread looks at
  // it after join, which orders the two accesses.
  bool monotonic = true;
  std::thread reader([&] {
    int last = bank->getVersion();
    while (!done.load()) {
      const int v = bank->getVersion();
      // Equal values are fine, as the reader may poll several times between two steps; only a
      // smaller value is an error.
      monotonic = monotonic && v >= last;
      last = v;
    }
  });
  for (int i = 0; i < 2000; ++i) bank->StepVersion();
  done = true;
  reader.join();
  EXPECT_TRUE(monotonic);
  // The bank starts at 123 and a single thread steps it, so every one of the 2000 steps has to
  // show.
  EXPECT_EQ(bank->getVersion(), 123 + 2000);
}

TEST(RavoLutBank, BlendingWeightAndChangeFlag) {
  const auto bank = std::make_unique<CRavoLutBank>();
  bank->SetBlendingWeight(0.35);
  EXPECT_EQ(bank->GetBlendingWeight(), 0.35);
  bank->SetChangeFlag(1);
  EXPECT_EQ(bank->GetChangeFlag(), 1);
  bank->ClearChangeFlag();
  EXPECT_EQ(bank->GetChangeFlag(), 0);
}

TEST(RavoLut, SetRangeStoresFloatsAndDerivesVisibility) {
  const auto lut = std::make_unique<CRavoLut>();
  // The all-zero start is needed below, where the neighbours of each written range are expected to
  // be zero still.
  EXPECT_TRUE(LutIsZero(*lut));
  const double a[3] = {0.1, 0.2, 0.3};
  const double b[3] = {0.7, 0.8, 0.9};
  // Both ends of a range are included, and the ranges are spaced so that no case touches another's
  // neighbours. An opacity of 1e-60 is positive as a double but becomes 0 as a float, and the
  // entry must then be invisible: visibility has to agree with the stored value.
  const struct {
    int lo, hi;
    double opacity;
    std::int32_t visible;
  } cases[] = {{10, 12, 0.5, 255}, {20, 20, 1e-3, 255}, {30, 31, 0.0, 0}, {40, 40, -0.5, 0}, {50, 50, 1e-60, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lo);
    lut->SetRange(c.lo, c.hi, a, b, c.opacity);
    // Goes one entry past each end to catch a range that is written too wide.
    for (int i = c.lo - 1; i <= c.hi + 1; ++i) {
      const bool inside = i >= c.lo && i <= c.hi;
      EXPECT_EQ(lut->RedA()[i], inside ? 0.1f : 0.0f) << i;
      EXPECT_EQ(lut->BlueA()[i], inside ? 0.3f : 0.0f) << i;
      EXPECT_EQ(lut->GreenB()[i], inside ? 0.8f : 0.0f) << i;
      // A negative opacity is stored as it is, not raised to 0; only the visibility treats it as
      // hidden.
      EXPECT_EQ(lut->Opacity()[i], inside ? static_cast<float>(c.opacity) : 0.0f) << i;
      EXPECT_EQ(lut->Visible()[i], inside ? c.visible : 0) << i;
    }
  }
  // Opacity 0 hides coloured entries; a reversed range writes nothing.
  lut->SetRange(10, 12, b, b, 0.0);
  EXPECT_EQ(lut->RedB()[11], 0.7f);
  EXPECT_EQ(lut->Visible()[11], 0);
  lut->SetRange(100, 99, a, a, 1.0);
  lut->SetRange(31999, 0, a, a, 1.0);
  EXPECT_EQ(lut->Opacity()[99], 0.0f);
  EXPECT_EQ(lut->Opacity()[100], 0.0f);
  // A range beyond the table is cut at its ends.
  lut->SetRange(31990, 40000, a, a, 1.0);
  EXPECT_EQ(lut->Visible()[31999], 255);
  EXPECT_EQ(lut->Visible()[31989], 0);
}

TEST(RavoLutLabels, HueWheel) {
  // Within each 60 degree sector one channel moves linearly, so 30 gives green 30/60 = 0.5. Hues
  // outside the wheel, like -5, and 360 itself give red. The largest float below 360 is about
  // 0.00003 degrees short, which leaves roughly 5e-7 of blue, just inside the tolerance of 1e-6.
  const struct {
    float hue, r, g, b;
  } cases[] = {{0, 1, 0, 0},        {30, 1, 0.5f, 0},  {60, 1, 1, 0},     {120, 0, 1, 0},  {180, 0, 1, 1},
               {240, 0, 0, 1},      {270, 0.5f, 0, 1}, {300, 1, 0, 1},    {330, 1, 0, 0.5f}, {360, 1, 0, 0},
               {std::nextafter(360.0f, 0.0f), 1, 0, 0}, {-5, 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hue);
    float r, g, b;
    HueToRgb(c.hue, r, g, b);
    EXPECT_NEAR(r, c.r, 1e-6);
    EXPECT_NEAR(g, c.g, 1e-6);
    EXPECT_NEAR(b, c.b, 1e-6);
  }
}

TEST(RavoLutLabels, LabelColoursFollowTheRuntimeShuffle) {
  // By hand: the first draws after srand(1) are 41 and 18467, giving hue slots 1 and 145.
  float r, g, b;
  GetLabelColour(1, r, g, b);
  EXPECT_FLOAT_EQ(r, 1.0f);
  EXPECT_FLOAT_EQ(g, 1.0f / 255 * 4);  // hue 240/255 degrees: f = 4/255
  EXPECT_FLOAT_EQ(b, 0.0f);
  GetLabelColour(2, r, g, b);
  EXPECT_FLOAT_EQ(r, 0.0f);
  EXPECT_FLOAT_EQ(g, 1.0f);
  // Slot 145 is 145 * 240/255, about 136.5 degrees. Divided by 60 that is 2.27, so it falls in the
  // sector from green to cyan, where blue is the fraction 0.27.
  EXPECT_NEAR(b, 145 * 4.0 / 255 - 2, 1e-6);
  // Valid labels are 1..255; the values just outside, and a negative one, must come back black.
  for (int label : {0, 256, -1}) {
    GetLabelColour(label, r, g, b);
    EXPECT_EQ(r + g + b, 0.0f) << label;
  }

  ORVTEST_REQUIRE_PYTHON("numpy");
  std::string out;
  ASSERT_EQ(rendertest::Python("label_colour_reference.py", "", &out), 0) << out;
  const std::vector<double> ref = rendertest::Numbers(out);
  ASSERT_EQ(ref.size(), 3u * 255u);
  for (int j = 1; j <= 255; ++j) {
    GetLabelColour(j, r, g, b);
    float r2, g2, b2;
    GetLabelColour(j, r2, g2, b2);
    // Asking twice for the same label must give identical floats, so a call may not depend on the
    // calls before it.
    EXPECT_TRUE(r == r2 && g == g2 && b == b2) << j;
    // The script prints three numbers per label beginning with label 1, hence the index j - 1. The
    // reference is narrowed to float first, which allows an exact comparison.
    EXPECT_EQ(r, static_cast<float>(ref[3 * (j - 1)])) << j;
    EXPECT_EQ(g, static_cast<float>(ref[3 * (j - 1) + 1])) << j;
    EXPECT_EQ(b, static_cast<float>(ref[3 * (j - 1) + 2])) << j;
  }
}

}  // namespace
