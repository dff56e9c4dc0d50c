// Volumes of interest: ranges and opacity curves of every type on a worked window, the colour
// ramp, the fills (priority, disabled entries, kept values, stretched ranges), the rebuilt tables
// against a numpy reference, the node text (iconv, xmllint) and its reading.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "platform/testsupport/CommaLocale.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "rendering/voi/VolumeOfInterest.h"

namespace {

// Level 1000, width 200, opacity 0.5 over 0..7999.
CVOI2 Voi(int type, float sharpness = 0.5f) {
  // Fields are set directly on a default entry, so everything not named here keeps its default: CT
  // limits 0..7999, both colours white, enabled, no name. Tests change single fields afterwards,
  // which keeps each case to the one property it is about.
  CVOI2 voi;
  voi.iWindowLevel = 1000;
  voi.iWindowWidth = 200;
  voi.fWindowSharpness = sharpness;
  voi.iOpacityCurveType = type;
  voi.fOpacity = 0.5f;
  return voi;
}

// OpacityAt takes the window as arguments instead of working it out per value, so the ranges have
// to come from the same entry. A ramp and its limits then always agree.
float OpacityOf(const CVOI2& voi, int v) {
  const CVOI2::Ranges r = voi.GetRanges();
  return voi.OpacityAt(v, r.a, r.b, r.c, r.d);
}

// The level is the start of a right-up window, the end of a left-up window and the middle of a
// trapezoid. Level 1000 and width 200 therefore give 1000..1200, 800..1000 and 900..1100.
TEST(VolumeOfInterest, RangesAndOpacityCurvesOfEveryType) {
  struct Case {
    const char* name;
    CVOI2 voi;
    int a, b, c, d;
    std::vector<std::pair<int, float>> opacities;
  };
  // The lower limit 1050 falls inside the window 1000..1200, so the ramp starts from opacity 0 at
  // 1050 but keeps the slope of the full width. Value 1100 gives 50 / 200 x 0.5 = 0.125, not 50 /
  // 150 x 0.5. The upper limit 5000 ends the full part.
  CVOI2 narrow = Voi(CVOI2::RIGHT_UP_FAULT);
  narrow.iCtValueMin = 1050;
  narrow.iCtValueMax = 5000;
  // The lower limit 100 lies below the window 800..1000 and leaves it uncut. It only marks where
  // the full part begins: 99 gives 0, 100 already gives 0.5.
  CVOI2 fault4 = Voi(CVOI2::LEFT_UP_FAULT);
  fault4.iCtValueMin = 100;
  // Each row holds the entry, the expected a, b, c, d and pairs of CT value and opacity, chosen on
  // and just beside the corners of the curve. On the trapezoid, 925 is halfway up the flank
  // 900..950 and gives 0.25. With sharpness 0 the flank is 900..1000, so 999 gives 99 / 100 x 0.5
  // = 0.495.
  const Case cases[] = {
      {"right up", Voi(CVOI2::RightUp), 1000, 1200, 1000, 1200, {{999, 0}, {1000, 0}, {1100, 0.25f}, {1200, 0.5f}, {1201, 0}}},
      {"left up", Voi(CVOI2::LeftUp), 800, 1000, 800, 1000, {{799, 0}, {800, 0.5f}, {900, 0.25f}, {1000, 0}}},
      // Flat part: trunc(200 * 0.5) / 2 = 50 either side of the level.
      {"trapezoid", Voi(CVOI2::Trapezoid), 900, 1100, 950, 1050,
       {{899, 0}, {900, 0}, {925, 0.25f}, {950, 0.5f}, {1050, 0.5f}, {1075, 0.25f}, {1100, 0}, {1101, 0}}},
      {"trapezoid, sharpness 1: a box", Voi(CVOI2::Trapezoid, 1.0f), 900, 1100, 900, 1100,
       {{899, 0}, {900, 0.5f}, {1100, 0.5f}, {1101, 0}}},
      {"trapezoid, sharpness 0: a triangle", Voi(CVOI2::Trapezoid, 0.0f), 900, 1100, 1000, 1000,
       {{950, 0.25f}, {999, 0.495f}, {1000, 0.5f}, {1001, 0.495f}, {1050, 0.25f}}},
      {"right up, then full", Voi(CVOI2::RIGHT_UP_FAULT), 1000, 1200, 1000, 1200,
       {{999, 0}, {1100, 0.25f}, {1201, 0.5f}, {7999, 0.5f}, {8000, 0}}},
      {"limits cut the window", narrow, 1050, 1200, 1050, 1200, {{1050, 0}, {1100, 0.125f}, {4000, 0.5f}, {5000, 0.5f}, {5001, 0}}},
      {"full, then left up", fault4, 800, 1000, 800, 1000, {{99, 0}, {100, 0.5f}, {799, 0.5f}, {900, 0.25f}, {1000, 0}}},
      {"unknown type", Voi(7), 0, 0, 0, 0, {{0, 0}, {1000, 0}, {5000, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CVOI2::Ranges r = c.voi.GetRanges();
    EXPECT_EQ(r.a, c.a);
    EXPECT_EQ(r.b, c.b);
    EXPECT_EQ(r.c, c.c);
    EXPECT_EQ(r.d, c.d);
    // Opacities are single precision and values such as 0.495 have no exact binary form, so the
    // comparison allows the few units in the last place that EXPECT_FLOAT_EQ accepts.
    for (const auto& [v, o] : c.opacities) EXPECT_FLOAT_EQ(OpacityOf(c.voi, v), o) << "v = " << v;
  }
}

// Each channel is interpolated on its own and truncated. Halfway, red is 127.5 and becomes 0x7F,
// green is (0xC0 + 0x30) / 2 = 0x78 and blue is (0x10 + 0x90) / 2 = 0x50, which together make
// kMiddle. One channel rises while the others fall, so swapped channels or a reversed ramp would
// show.
TEST(VolumeOfInterest, ColourRampsOverTheOuterRange) {
  // Start colour red 0xFF, green 0xC0, blue 0x10; end colour red 0, green 0x30, blue 0x90.
  const std::uint32_t kStart = 0x10C0FF, kEnd = 0x903000, kMiddle = 0x50787F;
  // The expected colour is 64 bits wide so that -1 cannot collide with any 32-bit colour value.
  struct Case {
    const char* name;
    int type;
    std::vector<std::pair<int, std::int64_t>> colours;  // -1: outside
  };
  // The colour range is not cut at the CT limits as the opacity is: with limits 0..7999, value
  // 9000 still gets the end colour and -50 the start colour on the open side of the two fault
  // types. An unknown type has a colour everywhere, the start colour, although its opacity is 0.
  const Case cases[] = {
      {"right up", CVOI2::RightUp, {{999, -1}, {1000, kStart}, {1100, kMiddle}, {1200, kEnd}, {1201, -1}}},
      // The ramp runs from the window's start whatever the curve's direction.
      {"left up", CVOI2::LeftUp, {{799, -1}, {800, kStart}, {900, kMiddle}, {1000, kEnd}, {1001, -1}}},
      {"trapezoid", CVOI2::Trapezoid, {{899, -1}, {900, kStart}, {1000, kMiddle}, {1100, kEnd}, {1101, -1}}},
      {"right up, then full", CVOI2::RIGHT_UP_FAULT, {{999, -1}, {1100, kMiddle}, {1200, kEnd}, {9000, kEnd}}},
      {"full, then left up", CVOI2::LEFT_UP_FAULT, {{-50, kStart}, {800, kStart}, {900, kMiddle}, {1001, -1}}},
      {"unknown type", 9, {{-5, kStart}, {5000, kStart}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVOI2 voi = Voi(c.type);
    voi.SetColour(0, kStart);
    voi.SetColour(1, kEnd);
    const CVOI2::Ranges r = voi.GetRanges();
    for (const auto& [v, expected] : c.colours) {
      // The start value equals none of the expected colours, so a call that returns true without
      // writing the colour fails the comparison below.
      std::uint32_t colour = 0xDEADBEEF;
      const bool bInRange = voi.ColourAt(v, r.a, r.b, colour);
      EXPECT_EQ(bInRange, expected >= 0) << "v = " << v;
      // The colour is compared only where the call and the table agree that the value is inside. A
      // disagreement has already been reported by the line above, and the output has no expected
      // value then.
      if (bInRange && expected >= 0) {
        EXPECT_EQ(colour, static_cast<std::uint32_t>(expected)) << "v = " << v;
      }
    }
  }
  // A window of width 0 (a volume without spread) neither divides 0 by 0 into its values nor
  // leaves its ramp: the start colour at the level, the end colour above.
  CVOI2 flat = Voi(CVOI2::RIGHT_UP_FAULT);
  // Written to the field because SetWindowWidth would turn 0 into 1. The window becomes the single
  // value 1000.
  flat.iWindowWidth = 0;
  flat.SetColour(0, kStart);
  flat.SetColour(1, kEnd);
  const CVOI2::Ranges r = flat.GetRanges();
  std::uint32_t colour = 0;
  ASSERT_TRUE(flat.ColourAt(1000, r.a, r.b, colour));
  EXPECT_EQ(colour, kStart);
  ASSERT_TRUE(flat.ColourAt(1001, r.a, r.b, colour));
  EXPECT_EQ(colour, kEnd);
  EXPECT_EQ(OpacityOf(flat, 1000), 0.0f);
  // One value above the empty window the curve is already in its full part, so the opacity jumps
  // from 0 to 0.5 with no step between.
  EXPECT_EQ(OpacityOf(flat, 1001), 0.5f);
}

// The three entries overlap on purpose: front covers 1000..1200, back 1100..1300 and the disabled
// one would cover everything from 1000 to 7999. Start values no entry can produce make untouched
// table positions visible.
TEST(VolumeOfInterest, FillsPaintTheLastEntryFirstAndKeepWhatTheyDoNotReach) {
  CMultiVOI list;
  CVOI2 back = Voi(CVOI2::RightUp);  // 1000..1200, opacity 0.5
  back.iWindowLevel = 1100;          // 1100..1300
  back.SetColour(0, 0x000001);
  back.SetColour(1, 0x000001);
  CVOI2 front = Voi(CVOI2::RightUp);  // 1000..1200
  front.SetColour(0, 0x000002);
  front.SetColour(1, 0x000002);
  CVOI2 off = Voi(CVOI2::RIGHT_UP_FAULT);
  off.bIsEnabled = false;
  off.SetColour(0, 0x000003);
  // InsertFront puts each entry at index 0, so inserting in reverse gives the order front, back,
  // off. Filling runs from the last to the first, and front overwrites back.
  list.InsertFront(off);
  list.InsertFront(back);
  list.InsertFront(front);
  ASSERT_EQ(list.GetCount(), 3u);

  std::vector<std::uint32_t> colours(8000, 0xAA);
  list.FillColours(colours, 0, 7999);
  EXPECT_EQ(colours[999], 0xAAu);
  EXPECT_EQ(colours[1000], 2u);
  EXPECT_EQ(colours[1200], 2u);  // both cover it: the first entry wins
  EXPECT_EQ(colours[1250], 1u);
  EXPECT_EQ(colours[1300], 1u);
  EXPECT_EQ(colours[1301], 0xAAu);  // the disabled entry would reach up to 7999

  // No opacity is negative, so -1 marks the positions that were not written.
  std::vector<double> opacities(8000, -1.0);
  list.FillOpacities(opacities.data(), 8000, 0, 7999, 2.0);
  EXPECT_EQ(opacities[1000], -1.0);  // opacity 0 of the front and nothing of the back
  EXPECT_DOUBLE_EQ(opacities[1100], 0.5);           // front: 0.25 x 2 over back's 0
  // Back alone would give (1200 - 1100) / 200 x 0.5 x 2 = 0.5 here. The result 1.0 shows that the
  // later write replaces the earlier one and the two are not added.
  EXPECT_DOUBLE_EQ(opacities[1200], 1.0);           // front wins where both are above 0
  EXPECT_DOUBLE_EQ(opacities[1250], 0.375 * 2);     // back alone
  EXPECT_EQ(opacities[1301], -1.0);

  // Fewer entries than values: entry i takes value lo + i (hi - lo + 1) / count.
  std::vector<double> coarse(4, 0.0);
  // The first value, 1000, has opacity 0 and is not written, so the 0.0 expected at index 0 is the
  // start content of the array. The other three are exact in binary, which lets the vectors be
  // compared without tolerance.
  Voi(CVOI2::RightUp).FillOpacity(coarse.data(), 4, 1000, 1199, 1.0);  // values 1000, 1050, 1100, 1150
  EXPECT_EQ(coarse, (std::vector<double>{0.0, 0.125, 0.25, 0.375}));

  // A VOI with a narrower CT range spreads that range over the whole colour array: 512 entries
  // for the values 100..355, entry i taking value 100 + i / 2.
  CMultiVOI narrow;
  CVOI2 ramp = Voi(CVOI2::RightUp);
  ramp.iWindowLevel = 100;
  ramp.iWindowWidth = 100;  // window 100..200
  ramp.iCtValueMin = 100;
  ramp.iCtValueMax = 355;
  ramp.SetColour(0, 0x000000);
  ramp.SetColour(1, 0x0000C8);  // red 200 at the end
  narrow.InsertFront(ramp);
  std::vector<std::uint32_t> spread(512, 0xAA);
  // The limits 0..7999 do not narrow the entry's own range 100..355, so its 256 values are spread
  // over 512 positions, two for each value. Index 100 takes value 150, halfway up the ramp, with
  // red 100. Index 201 takes 200, the window's end, and index 202 takes 201, which is outside.
  narrow.FillColours(spread, 0, 7999);
  EXPECT_EQ(spread[0], 0u);
  EXPECT_EQ(spread[100], 100u);  // value 150
  EXPECT_EQ(spread[201], 200u);  // value 200
  EXPECT_EQ(spread[202], 0xAAu);  // value 201, beyond the window
  EXPECT_EQ(spread[511], 0xAAu);
}

TEST(VolumeOfInterest, NodeTextOfANewAndANamedEntry) {
  // The expected text below has decimal points in the sharpness and the opacity, so writing
  // numbers must not follow the locale's decimal mark.
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  CMultiVOI list;
  CVOI2 named = Voi(CVOI2::Trapezoid, 0.25f);
  // The name goes into strhexwstrName as four hex digits per character, the umlaut as 00F6. The
  // attribute cstrName holds "New VOI" whether or not the entry has a name, so only the hex form
  // carries it.
  named.strName = L"Kn\u00f6chen";
  named.SetColour(0, 0x0054E0);
  named.bIsEnabled = false;
  list.InsertFront(CVOI2());
  // Inserted last, the named entry comes first and is written with index 0.
  list.InsertFront(named);
  // The whole text is compared, so indentation, element order and number formats are fixed as
  // well: the sharpness has 15 decimals, the opacity takes its short form, the flag is 0 or 1 and
  // colours are 0X with six digits in the order blue, green, red.
  EXPECT_EQ(list.ToXmlText(),
            "<?xml version='1.0' encoding='Shift_JIS' ?>\n"
            "<CMultiVOI>\n"
            "    <CVOI2 index=\"0\">\n"
            "        <iWindowLevel value=\"1000\"/>\n"
            "        <iWindowWidth value=\"200\"/>\n"
            "        <fWindowSharpness value=\"0.250000000000000\"/>\n"
            "        <iCtValueMin value=\"0\"/>\n"
            "        <iCtValueMax value=\"7999\"/>\n"
            "        <iOpacityCurveType value=\"2\"/>\n"
            "        <fOpacity value=\"0.5\"/>\n"
            "        <bIsEnabled value=\"0\"/>\n"
            "        <cstrName value=\"New VOI\"/>\n"
            "        <strhexwstrName value=\"004B006E00F6006300680065006E\"/>\n"
            "        <dwColor value=\"0X0054E0\" pos=\"0\"/>\n"
            "        <dwColor value=\"0XFFFFFF\" pos=\"1\"/>\n"
            "    </CVOI2>\n"
            "    <CVOI2 index=\"1\">\n"
            "        <iWindowLevel value=\"3999\"/>\n"
            "        <iWindowWidth value=\"199\"/>\n"
            "        <fWindowSharpness value=\"0.000000000000000\"/>\n"
            "        <iCtValueMin value=\"0\"/>\n"
            "        <iCtValueMax value=\"7999\"/>\n"
            "        <iOpacityCurveType value=\"3\"/>\n"
            "        <fOpacity value=\"1\"/>\n"
            "        <bIsEnabled value=\"1\"/>\n"
            "        <cstrName value=\"New VOI\"/>\n"
            "        <strhexwstrName value=\"\"/>\n"
            "        <dwColor value=\"0XFFFFFF\" pos=\"0\"/>\n"
            "        <dwColor value=\"0XFFFFFF\" pos=\"1\"/>\n"
            "    </CVOI2>\n"
            "    <iVOICount value=\"2\"/>\n"
            "</CMultiVOI>\n");
  EXPECT_EQ(CMultiVOI().ToNode().WriteXmlString(),
            "<?xml version='1.0' encoding='Shift_JIS' ?>\n<CMultiVOI>\n    <iVOICount value=\"0\"/>\n</CMultiVOI>\n");
}

// The tables of the list against the numpy reference written from the definition of the curves.
TEST(VolumeOfInterest, RebuiltTablesMatchTheReference) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  namespace fs = std::filesystem;
  const fs::path dir = orvtest::MakeTempDir("voitables");
  // Level, width, sharpness, type, opacity, colours, CT range; enabled unless named "off".
  auto voi = [](int L, int W, float S, int type, float O, std::uint32_t left, std::uint32_t right, int cmin = 0,
                int cmax = 7999, const wchar_t* name = L"") { return CVOI2(L, W, S, type, O, left, right, name, cmin, cmax); };
  // Enabled, this entry would reach full opacity beyond 5000 and colour all values from 3000 up.
  // It stands second in the overlapping case, where it must leave no trace in either table.
  CVOI2 off = voi(3000, 2000, 0.5f, CVOI2::RIGHT_UP_FAULT, 1.0f, 0x0000FF, 0x00FF00, 0, 7999, L"off");
  off.bIsEnabled = false;
  struct Case {
    const char* name;
    std::vector<CVOI2> vois;
    float factor;
  };
  // The narrow ranges separate the two tables. For limits 1000..1500 the colours stretch 501
  // values over 8000 positions, so position 15 still takes value 1000 and position 16 takes 1001,
  // while opacities stay at the position equal to their CT value. In the narrow trapezoid case the
  // flat part is 1900..2100, so the limits 2150..2400 lie wholly on the falling flank.
  const Case cases[] = {
      {"right up", {voi(2000, 300, 0.5f, CVOI2::RightUp, 0.7f, 0x1080F0, 0xF02010)}, 1.0f},
      {"left up", {voi(2000, 301, 0.5f, CVOI2::LeftUp, 0.33f, 0x1080F0, 0xF02010)}, 1.0f},
      {"trapezoid", {voi(2500, 777, 0.4f, CVOI2::Trapezoid, 0.9f, 0x204060, 0xC0A080)}, 1.0f},
      {"trapezoid, sharpness 0", {voi(2500, 600, 0.0f, CVOI2::Trapezoid, 0.6f, 0x000000, 0xFFFFFF)}, 1.0f},
      {"trapezoid, sharpness 1", {voi(2500, 600, 1.0f, CVOI2::Trapezoid, 0.6f, 0x000000, 0xFFFFFF)}, 1.0f},
      {"right up fault to cmax 7999", {voi(5000, 1234, 0.0f, CVOI2::RIGHT_UP_FAULT, 0.8f, 0x0054E0, 0xFFFFFF)}, 1.0f},
      {"left up fault from cmin", {voi(3000, 999, 0.0f, CVOI2::LEFT_UP_FAULT, 0.45f, 0x0054E0, 0xFFFFFF, 700, 7999)}, 1.0f},
      {"narrow range, right up", {voi(1200, 150, 0.0f, CVOI2::RightUp, 1.0f, 0x000000, 0x0000FF, 1000, 1500)}, 1.0f},
      {"narrow range, right up fault", {voi(1100, 300, 0.0f, CVOI2::RIGHT_UP_FAULT, 0.5f, 0x00FF00, 0xFF0000, 1000, 1999)}, 1.0f},
      {"unknown type", {voi(1100, 300, 0.0f, 9, 0.5f, 0x123456, 0xFFFFFF)}, 1.0f},
      {"right up fault, window below cmin", {voi(1000, 200, 0.0f, CVOI2::RIGHT_UP_FAULT, 0.6f, 0x0000FF, 0xFFFF00, 1500, 7999)}, 1.0f},
      {"narrow range, left up", {voi(3000, 400, 0.0f, CVOI2::LeftUp, 0.9f, 0x0000FF, 0x00FF00, 2000, 2999)}, 1.0f},
      {"narrow range above the plateau's start", {voi(2000, 1000, 0.2f, CVOI2::Trapezoid, 0.7f, 0x102030, 0xF0E0D0, 2150, 2400)}, 1.0f},
      {"overlapping, factor 0.37",
       {voi(2000, 1000, 0.5f, CVOI2::Trapezoid, 0.5f, 0x0000FF, 0x0000FF), off,
        voi(1800, 900, 0.0f, CVOI2::RightUp, 1.0f, 0x00FF00, 0x00FF00),
        voi(2600, 500, 0.0f, CVOI2::LEFT_UP_FAULT, 0.25f, 0xFF0000, 0xFF0000, 1500, 4000)},
       0.37f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMultiVOI list;
    // The dashes only start the string and are cut off again by substr(2) when the command is
    // built.
    std::string args = "--";
    for (const CVOI2& v : c.vois) {
      list.Add(v);
      // Nine significant digits are enough to give back the same single-precision number, so the
      // reference starts from exactly the values the list holds. The order of the arguments has to
      // match what the script reads.
      args += plat::FormatText(" %d %d %.9g %d %d %d %.9g %d", v.iWindowLevel, v.iWindowWidth,
                               static_cast<double>(v.fWindowSharpness), v.iCtValueMin, v.iCtValueMax,
                               v.iOpacityCurveType, static_cast<double>(v.fOpacity), v.bIsEnabled ? 1 : 0);
      for (int pos = 0; pos < 2; ++pos)
        for (int k = 0; k < 3; ++k) args += plat::FormatText(" %d", (v.GetColour(pos) >> (8 * k)) & 0xFF);
    }
    list.SetOpacityFactor(c.factor);
    const fs::path out = dir / "tables.bin";
    // The number of entries precedes their arguments. Error output is merged into the captured
    // text, so a failing script explains itself in the assertion message.
    const std::string command = std::string(orvtest::kPython) + " " + orvtest::Script("voi_table_reference.py") + " " +
                                out.string() + plat::FormatText(" %.9g %zu ", static_cast<double>(c.factor), c.vois.size()) +
                                args.substr(2) + " 2>&1";
    std::string output;
    ASSERT_EQ(orvtest::RunCommand(command, &output), 0) << output;
    const std::string bytes = orvtest::ReadFile(out);
    // The file holds 8000 colours of 4 bytes followed by 8000 doubles of 8 bytes, 96000 bytes in
    // all. The size has to be right before the copies below, which read all of it; the opacities
    // begin at byte 32000.
    ASSERT_EQ(bytes.size(), 8000u * 12u);
    std::vector<std::uint32_t> expectedColours(8000);
    std::vector<double> expectedOpacities(8000);
    std::memcpy(expectedColours.data(), bytes.data(), 8000 * 4);
    std::memcpy(expectedOpacities.data(), bytes.data() + 8000 * 4, 8000 * 8);

    // RebuildTables has to clear what was there before, so both arrays start with content that is
    // neither zero nor a possible result.
    std::vector<std::uint32_t> colours(8000, 0xEEEEEEEE);
    std::vector<double> opacities(8000, -7.0);
    list.RebuildTables(colours.data(), opacities.data(), 8000);
    // Opacities are compared bit for bit in value, without tolerance: the reference must also
    // compute in single precision and apply the factor in double precision. Every mismatch is
    // counted, but only the first three of each table are printed, so a shifted curve does not
    // flood the output.
    int colourMismatches = 0, opacityMismatches = 0;
    for (int i = 0; i < 8000; ++i) {
      if (colours[i] != expectedColours[i] && colourMismatches++ < 3)
        ADD_FAILURE() << "colour " << i << ": " << std::hex << colours[i] << " != " << expectedColours[i];
      if (opacities[i] != expectedOpacities[i] && opacityMismatches++ < 3)
        ADD_FAILURE() << "opacity " << i << ": " << opacities[i] << " != " << expectedOpacities[i];
    }
    EXPECT_EQ(colourMismatches, 0);
    EXPECT_EQ(opacityMismatches, 0);
  }
}

TEST(VolumeOfInterest, OverlapsAndEmptyListsInTheTables) {
  // Nonzero start content, so the zeros expected afterwards can only come from the rebuild.
  std::vector<std::uint32_t> colours(8000, 0xAA);
  std::vector<double> opacities(8000, 0.5);
  // Empty, then only disabled entries: all zero.
  CMultiVOI list;
  list.RebuildTables(colours.data(), opacities.data(), 8000);
  EXPECT_EQ(colours, std::vector<std::uint32_t>(8000, 0u));
  EXPECT_EQ(opacities, std::vector<double>(8000, 0.0));
  CVOI2 off(100, 7000, 0.0f, CVOI2::RIGHT_UP_FAULT, 1.0f, 0xFF, 0xFF, L"", 0, 7999);
  off.bIsEnabled = false;
  list.Add(off);
  list.Add(off);
  std::fill(colours.begin(), colours.end(), 0xAA);
  list.RebuildTables(colours.data(), opacities.data(), 8000);
  EXPECT_EQ(colours, std::vector<std::uint32_t>(8000, 0u));
  EXPECT_EQ(opacities, std::vector<double>(8000, 0.0));

  // The first entry takes the colours wherever it paints, the opacities only where its own is
  // above 0: at its level (opacity 0) the second entry's opacity shows through.
  CMultiVOI overlap;
  // Add appends, so the entry added first has index 0 and priority. Its window 1000..1200 lies
  // inside the second one's 900..1300, which leaves the second visible on both sides.
  overlap.Add(CVOI2(1000, 200, 0.0f, CVOI2::RightUp, 0.5f, 0x000001, 0x000001, L"", 0, 7999));
  overlap.Add(CVOI2(900, 400, 0.0f, CVOI2::RightUp, 1.0f, 0x000002, 0x000002, L"", 0, 7999));
  overlap.RebuildTables(colours.data(), opacities.data(), 8000);
  EXPECT_EQ(colours[999], 2u);
  EXPECT_EQ(colours[1000], 1u);
  EXPECT_DOUBLE_EQ(opacities[1000], 0.25);  // (1000 - 900) / 400 of the second
  EXPECT_DOUBLE_EQ(opacities[1100], 0.25);  // 100 / 200 x 0.5 of the first
  EXPECT_EQ(colours[1200], 1u);
  // One past the first entry's window the second is alone again. At 1250 its opacity is 350 / 400,
  // with the list's factor at its default of 1.
  EXPECT_EQ(colours[1201], 2u);
  EXPECT_DOUBLE_EQ(opacities[1250], 350.0f / 400.0f);

  // A width of 0 or less reads and sets as 1.
  EXPECT_EQ(CVOI2(1000, 0, 0.0f, 0, 1.0f, 0, 0, L"", 0, 7999).iWindowWidth, 1);
  CVOI2 v;
  v.SetWindowWidth(-20);
  EXPECT_EQ(v.iWindowWidth, 1);
}

// Runs a reference program over a file; its exit status, output in *out.
int RunOnFile(const std::string& program, const std::filesystem::path& file, std::string* out) {
  // The quotes keep a path with spaces in one piece, and error output is merged so that a failed
  // check shows the program's message.
  return orvtest::RunCommand(program + " '" + file.string() + "' 2>&1", out);
}

TEST(VolumeOfInterest, NodeTextPassesIconvAndXmllintAndReadsBack) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  CMultiVOI list;
  // Sharpness and opacity are fractions exact in binary, so they survive the text unchanged and
  // can be compared with plain equality after reading. The names cover ASCII and a character
  // outside it.
  list.Add(CVOI2(1234, 321, 0.25f, CVOI2::Trapezoid, 0.75f, 0x0054E0, 0x102030, L"AB", 10, 7000));
  CVOI2 second(4000, 100, 0.0f, CVOI2::LeftUp, 0.5f, 0xFFFFFF, 0xFFFFFF, L"\u9aa8", 0, 7999);
  second.bIsEnabled = false;
  list.Add(second);
  const std::string text = list.ToXmlText();
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for the prefix.
  ASSERT_EQ(text.rfind("<?xml version='1.0' encoding='Shift_JIS' ?>\n<CMultiVOI>\n", 0), 0u) << text;
  EXPECT_NE(text.find("<cstrName value=\"New VOI\"/>"), std::string::npos);
  EXPECT_NE(text.find("<strhexwstrName value=\"00410042\"/>"), std::string::npos);
  EXPECT_NE(text.find("<fOpacity value=\"0.75\"/>"), std::string::npos);

  const std::filesystem::path file = orvtest::MakeTempDir("voitext") / "voi.xml";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the programs below open it. Binary mode keeps the bytes as they are.
  std::ofstream(file, std::ios::binary) << text;
  std::string out;
  // The header declares Shift_JIS, so the bytes must decode as that encoding. The check is left
  // out where the program is not installed.
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("iconv"), "iconv")) {
    EXPECT_EQ(RunOnFile("iconv -f SHIFT_JIS -t UTF-8", file, &out), 0) << out;
  }
  if (ORVTEST_HAVE_REFERENCE(orvtest::HaveProgram("xmllint"), "xmllint")) {
    EXPECT_EQ(RunOnFile("xmllint --noout", file, &out), 0) << out;
  }

  CMultiVOI back;
  // A factor other than the default shows that reading, which clears the list first, leaves it
  // alone.
  back.SetOpacityFactor(0.5f);
  back.ReadFromText(text);
  // Stops the test on a wrong count, since the loop below indexes both entries.
  ASSERT_EQ(back.GetCount(), 2u);
  EXPECT_EQ(back.GetSelectedIndex(), 0);
  EXPECT_EQ(back.GetOpacityFactor(), 0.5f);  // not part of the text
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const CVOI2 &a = list[i], &b = back[i];
    EXPECT_EQ(b.iWindowLevel, a.iWindowLevel);
    EXPECT_EQ(b.iWindowWidth, a.iWindowWidth);
    EXPECT_EQ(b.fWindowSharpness, a.fWindowSharpness);
    EXPECT_EQ(b.iCtValueMin, a.iCtValueMin);
    EXPECT_EQ(b.iCtValueMax, a.iCtValueMax);
    EXPECT_EQ(b.iOpacityCurveType, a.iOpacityCurveType);
    EXPECT_EQ(b.fOpacity, a.fOpacity);
    EXPECT_EQ(b.bIsEnabled, a.bIsEnabled);
    EXPECT_EQ(b.strName, a.strName);
    EXPECT_EQ(b.GetColour(0), a.GetColour(0));
    EXPECT_EQ(b.GetColour(1), a.GetColour(1));
  }
}

TEST(VolumeOfInterest, ReadingTakesStartValuesAndThePreviousEntrysColours) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t count;
    int selected;
  };
  // The number of entries follows the CVOI2 elements, not iVOICount: a count of 3 without elements
  // gives an empty list. In the last case the first entry is disabled, so the selection goes to
  // index 1.
  const Case cases[] = {
      {"not XML", "<CMultiVOI><CVOI2>", 0, -1},
      {"empty", "", 0, -1},
      {"no entries", "<CMultiVOI><iVOICount value=\"3\"/></CMultiVOI>", 0, -1},
      {"second disabled entry first", "<CMultiVOI><CVOI2><bIsEnabled value=\"0\"/></CVOI2><CVOI2><bIsEnabled value=\"1\"/></CVOI2></CMultiVOI>", 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMultiVOI list;
    // The list starts with an entry and a selection, so text that does not parse must be seen to
    // clear both.
    list.Add(CVOI2());
    list.SetSelectedIndex(0);
    list.ReadFromText(c.text);
    EXPECT_EQ(list.GetCount(), c.count);
    EXPECT_EQ(list.GetSelectedIndex(), c.selected);
  }

  // The second entry has neither colours nor name: it keeps the first one's. Absent numbers read
  // as 0 (a width of 0 as 1); the name falls back to cstrName; the colour of pos 1 reads as hex.
  CMultiVOI list;
  list.ReadFromText(
      "<?xml version='1.0' encoding='Shift_JIS' ?>\n<CMultiVOI>"
      "<CVOI2 index=\"0\"><iWindowLevel value=\"2000\"/><iWindowWidth value=\"0\"/><bIsEnabled value=\"1\"/>"
      "<cstrName value=\"Bone\"/><dwColor value=\"0X0054E0\" pos=\"0\"/><dwColor value=\"102030\" pos=\"1\"/>"
      "<dwColor value=\"0X000001\" pos=\"2\"/></CVOI2>"
      "<CVOI2 index=\"1\"><iWindowLevel value=\"3000\"/><fOpacity value=\"0.5\"/></CVOI2>"
      "<iVOICount value=\"2\"/></CMultiVOI>");
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetSelectedIndex(), 0);
  EXPECT_EQ(list[0].iWindowWidth, 1);
  EXPECT_EQ(list[0].iOpacityCurveType, 0);
  // An absent number overrides the defaults with 0: the curve type does not stay 3 and the upper
  // limit does not stay 7999. Only colours and name are carried over.
  EXPECT_EQ(list[0].iCtValueMax, 0);
  EXPECT_EQ(list[0].strName, L"Bone");
  EXPECT_EQ(list[0].GetColour(0), 0x0054E0u);
  EXPECT_EQ(list[0].GetColour(1), 0x102030u);
  EXPECT_EQ(list[1].iWindowLevel, 3000);
  // An absent flag reads as false even though the entry before was enabled, so a second entry
  // without bIsEnabled is switched off.
  EXPECT_FALSE(list[1].bIsEnabled);
  EXPECT_EQ(list[1].fOpacity, 0.5f);
  EXPECT_EQ(list[1].strName, L"Bone");
  EXPECT_EQ(list[1].GetColour(0), 0x0054E0u);
  EXPECT_EQ(list[1].GetColour(1), 0x102030u);

  // A list read from nothing starts from white, unnamed, level 3999 and width 199 for the values
  // the element leaves out only as far as colours and name go.
  CMultiVOI fresh;
  fresh.ReadFromText("<CMultiVOI><CVOI2/></CMultiVOI>");
  ASSERT_EQ(fresh.GetCount(), 1u);
  EXPECT_EQ(fresh[0].GetColour(0), 0xFFFFFFu);
  EXPECT_EQ(fresh[0].strName, L"");
  // The empty element has no flag and so reads as disabled, which leaves no entry to select.
  EXPECT_EQ(fresh.GetSelectedIndex(), -1);
}

}  // namespace
