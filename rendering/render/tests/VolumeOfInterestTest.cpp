// Volumes of interest: ranges and opacity curves of every type on a worked window, the colour
// ramp, the fills (priority, disabled entries, kept values, stretched ranges) and the node text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "platform/testsupport/CommaLocale.h"
#include "rendering/render/VolumeOfInterest.h"

namespace {

// Level 1000, width 200, opacity 0.5 over 0..7999.
CVOI2 Voi(int type, float sharpness = 0.5f) {
  CVOI2 voi;
  voi.iWindowLevel = 1000;
  voi.iWindowWidth = 200;
  voi.fWindowSharpness = sharpness;
  voi.iOpacityCurveType = type;
  voi.fOpacity = 0.5f;
  return voi;
}

float OpacityOf(const CVOI2& voi, int v) {
  const CVOI2::Ranges r = voi.GetRanges();
  return voi.OpacityAt(v, r.a, r.b, r.c, r.d);
}

TEST(VolumeOfInterest, RangesAndOpacityCurvesOfEveryType) {
  struct Case {
    const char* name;
    CVOI2 voi;
    int a, b, c, d;
    std::vector<std::pair<int, float>> opacities;
  };
  CVOI2 narrow = Voi(CVOI2::RIGHT_UP_FAULT);
  narrow.iCtValueMin = 1050;
  narrow.iCtValueMax = 5000;
  CVOI2 fault4 = Voi(CVOI2::LEFT_UP_FAULT);
  fault4.iCtValueMin = 100;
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
    for (const auto& [v, o] : c.opacities) EXPECT_FLOAT_EQ(OpacityOf(c.voi, v), o) << "v = " << v;
  }
}

TEST(VolumeOfInterest, ColourRampsOverTheOuterRange) {
  // Start colour red 0xFF, green 0xC0, blue 0x10; end colour red 0, green 0x30, blue 0x90.
  const std::uint32_t kStart = 0x10C0FF, kEnd = 0x903000, kMiddle = 0x50787F;
  struct Case {
    const char* name;
    int type;
    std::vector<std::pair<int, std::int64_t>> colours;  // -1: outside
  };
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
      std::uint32_t colour = 0xDEADBEEF;
      const bool bInRange = voi.ColourAt(v, r.a, r.b, colour);
      EXPECT_EQ(bInRange, expected >= 0) << "v = " << v;
      if (bInRange && expected >= 0) {
        EXPECT_EQ(colour, static_cast<std::uint32_t>(expected)) << "v = " << v;
      }
    }
  }
  // A window of width 0 (a volume without spread) neither divides 0 by 0 into its values nor
  // leaves its ramp: the start colour at the level, the end colour above.
  CVOI2 flat = Voi(CVOI2::RIGHT_UP_FAULT);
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
  EXPECT_EQ(OpacityOf(flat, 1001), 0.5f);
}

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

  std::vector<double> opacities(8000, -1.0);
  list.FillOpacities(opacities.data(), 8000, 0, 7999, 2.0);
  EXPECT_EQ(opacities[1000], -1.0);  // opacity 0 of the front and nothing of the back
  EXPECT_DOUBLE_EQ(opacities[1100], 0.5);           // front: 0.25 x 2 over back's 0
  EXPECT_DOUBLE_EQ(opacities[1200], 1.0);           // front wins where both are above 0
  EXPECT_DOUBLE_EQ(opacities[1250], 0.375 * 2);     // back alone
  EXPECT_EQ(opacities[1301], -1.0);

  // Fewer entries than values: entry i takes value lo + i (hi - lo + 1) / count.
  std::vector<double> coarse(4, 0.0);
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
  narrow.FillColours(spread, 0, 7999);
  EXPECT_EQ(spread[0], 0u);
  EXPECT_EQ(spread[100], 100u);  // value 150
  EXPECT_EQ(spread[201], 200u);  // value 200
  EXPECT_EQ(spread[202], 0xAAu);  // value 201, beyond the window
  EXPECT_EQ(spread[511], 0xAAu);
}

TEST(VolumeOfInterest, NodeTextOfANewAndANamedEntry) {
  ORVTEST_UNDER_COMMA_LOCALE(comma);
  CMultiVOI list;
  CVOI2 named = Voi(CVOI2::Trapezoid, 0.25f);
  named.strName = L"Kn\u00f6chen";
  named.SetColour(0, 0x0054E0);
  named.bIsEnabled = false;
  list.InsertFront(CVOI2());
  list.InsertFront(named);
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

}  // namespace
