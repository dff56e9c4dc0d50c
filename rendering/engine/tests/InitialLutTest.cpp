// The initial look-up table of a load: window, curves and table entries against a numpy
// re-implementation on bimodal and unimodal phantoms of each field-of-view class; the request's
// limits and defaults; the label colours; the list growing per load; a volume without spread.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "platform/registry/WinReg.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"

namespace initiallut {

namespace fs = std::filesystem;

constexpr const wchar_t* kLutKey = L"Software\\Halvex\\RavoE\\LUT";
constexpr int kRadius = 20;  // X and Y -20..20: a field of view of 40 voxels

class InitialLut : public enginetest::CEngineTest {
 protected:
  // Fills the engine's slice volume over -r..r, -r..r, 0..nz-1 with voxel size dVoxel (mm).
  template <class Value>
  void SetVolume(int r, int nz, float fVoxel, Value value) {
    CVolumeShort<>& volume = *m_pEngine->m_pvssVolumeForSlice;
    volume.SetBounds(-r, r, -r, r, 0, nz - 1);
    volume.m_tfXGridSize = volume.m_tfYGridSize = volume.m_tfZGridSize = fVoxel;
    for (int y = -r; y <= r; ++y)
      for (int x = -r; x <= r; ++x)
        for (int z = 0; z < nz; ++z) volume(x, y, z) = value(x, y, z);
  }
  CNode List() const {
    std::string text;
    EXPECT_EQ(m_pEngine->GetInitialLutText(text), 0);
    std::istringstream in(text);
    CNode list(in);
    EXPECT_EQ(list.GetName(), "CMultiVOI");
    return list;
  }
  static std::string Value(const CNode& node, const std::string& path) {
    return node.GetCopyByPath(path).GetAttribute("value").GetValue();
  }
  const CRavoLut& Lut() const { return m_pEngine->m_rgbSetting.CurrentLut(); }

  orvtest::ScopedRegistry m_registry;
};

CInitialLutDescription Request(int type, float opacity, float sharpness, std::uint32_t colour0, std::uint32_t colour1,
                               const std::wstring& name = L"") {
  CInitialLutDescription d;
  d.iOpacityCurveType = type;
  d.fOpacity = opacity;
  d.fWindowSharpness = sharpness;
  d.dwBaseColor = colour0;
  d.dwSecondColor = colour1;
  d.wstrName = name;
  return d;
}

TEST_F(InitialLut, WindowCurvesAndTableEqualNumpy) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  struct Case {
    const char* name;
    bool bBimodal;
    float fVoxel;  // field of view 40 voxels of this size
    std::vector<std::pair<const wchar_t*, const wchar_t*>> registry;
    double adRatios[6];  // level and width ratios: huge, large, small field of view
    CInitialLutDescription request;
    // What the VOI keeps of the request.
    int iType;
    float fOpacity, fSharpness;
    std::uint32_t aColour[2];
  };
  const Case cases[] = {
      {"unimodal, 100 mm, no request",
       false, 2.5f, {}, {0.0, 0.5, -0.5, 1.0, 1.2, 1.0}, CInitialLutDescription(), 3, 1.0f, 0.5f, {0xFFFFC0, 0xFFFFFF}},
      {"bimodal, 150 mm, trapezoid",
       true, 3.75f, {}, {0.0, 0.5, -0.5, 1.0, 1.2, 1.0}, Request(2, 0.8f, 0.5f, 0x0054E0, 0xFFFFFF), 2, 0.8f, 0.5f,
       {0x0054E0, 0xFFFFFF}},
      {"unimodal, 200 mm, limited opacity and sharpness",
       false, 5.0f, {}, {0.0, 0.5, -0.5, 1.0, 1.2, 1.0}, Request(4, 1.7f, -0.2f, 0x102030, 0xF0E0D0), 4, 1.0f, 0.0f,
       {0x102030, 0xF0E0D0}},
      // 175 mm is still large; its width ratio falls back to the small one's setting.
      {"unimodal, 175 mm, small width ratio set",
       false, 4.375f, {{L"fWindowWidthRatioForSmallFov", L"2.0"}, {L"fWindowLevelRatioForLargeFov", L"0.75"}},
       {0.0, 0.5, 0.75, 2.0, 1.2, 2.0}, Request(0, 0.6f, 0.0f, 0x0000FF, 0xFF0000), 0, 0.6f, 0.0f, {0x0000FF, 0xFF0000}},
      // 130 mm is still small.
      {"bimodal, 130 mm, left up",
       true, 3.25f, {{L"fWindowWidthRatioForSmallFov", L"3"}}, {0.0, 0.5, -0.5, 3.0, 1.2, 3.0},
       Request(1, 0.9f, 0.3f, 0x00FF00, 0xFFFFFF), 1, 0.9f, 0.3f, {0x00FF00, 0xFFFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine: its list holds only this case's entry.
    m_pScoped = std::make_unique<enginetest::CScopedEngine>();
    m_pEngine = m_pScoped->Get();
    const orvtest::ScopedRegistry registry;
    for (const auto& [name, text] : c.registry) orvtest::SetRegistryString(HKEY_CURRENT_USER, kLutKey, name, text);
    // Two normal peaks, or one sharp (Laplace) peak; a few outliers scattered over and beyond the levels.
    std::mt19937 rng(c.bBimodal ? 5u : 17u);
    std::normal_distribution<double> low(900.0, 120.0), high(2400.0, 200.0);
    std::exponential_distribution<double> tail(1.0 / 200.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0), scatter(-500.0, 9000.0);
    SetVolume(kRadius, 24, c.fVoxel, [&](int, int, int) {
      const double u = unit(rng);
      double v = 0;
      if (u < 0.004)
        v = scatter(rng);
      else if (!c.bBimodal)
        v = 2000.0 + (u < 0.5 ? -tail(rng) : tail(rng));
      else
        v = u < 0.55 ? low(rng) : high(rng);
      return static_cast<short>(v);
    });
    const int iVersion = m_pEngine->m_rgbSetting.getVersion();
    m_pEngine->SetupInitialLut(c.request);
    EXPECT_EQ(m_pEngine->m_rgbSetting.getVersion(), iVersion + 1);
    EXPECT_EQ(Lut().GetVersion(), iVersion + 1);

    const fs::path dir = orvtest::MakeTempDir("initiallut");
    {
      const CVolumeShort<>& volume = *m_pEngine->m_pvssVolumeForSlice;
      std::ofstream(dir / "samples.i16", std::ios::binary)
          .write(reinterpret_cast<const char*>(volume.m_ptData), static_cast<std::streamsize>(volume.m_llCount * 2));
      std::ofstream params(dir / "params.txt");
      params << -kRadius << ' ' << kRadius << ' ' << -kRadius << ' ' << kRadius << " 0 23 "
             << plat::FormatDouble("%.17g", c.fVoxel);
      for (double r : c.adRatios) params << ' ' << plat::FormatDouble("%.17g", r);
      params << ' ' << c.iType << ' ' << plat::FormatDouble("%.9g", c.fOpacity) << ' '
             << plat::FormatDouble("%.9g", c.fSharpness) << ' ' << c.aColour[0] << ' ' << c.aColour[1] << '\n';
    }
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                  orvtest::Quote(orvtest::Script("initial_lut_reference.py")) + " " + orvtest::Quote(dir)),
              0);
    std::istringstream result(orvtest::ReadFile(dir / "result.txt"));
    int iLevel = 0, iWidth = 0;
    result >> iLevel >> iWidth;
    const CNode list = List();
    EXPECT_EQ(Value(list, "CVOI2/iWindowLevel"), std::to_string(iLevel));
    EXPECT_EQ(Value(list, "CVOI2/iWindowWidth"), std::to_string(iWidth));
    EXPECT_GT(iWidth, 0);
    EXPECT_EQ(Value(list, "CVOI2/iOpacityCurveType"), std::to_string(c.iType));
    EXPECT_EQ(Value(list, "CVOI2/fOpacity"), plat::FormatDouble("%g", c.fOpacity));
    EXPECT_EQ(Value(list, "CVOI2/fWindowSharpness"), plat::FormatDouble("%.15f", c.fSharpness));
    int iMismatches = 0;
    for (int k = 0; k < 8000; ++k) {
      std::string line;
      std::getline(result >> std::ws, line);
      std::istringstream fields(line);
      std::string field;
      float expected[4];
      for (float& e : expected) {
        fields >> field;
        e = static_cast<float>(plat::ParseDouble(field));
      }
      const float actual[4] = {Lut().RedB()[k], Lut().GreenB()[k], Lut().BlueB()[k], Lut().Opacity()[k]};
      for (int i = 0; i < 4; ++i)
        if (actual[i] != expected[i] && ++iMismatches <= 5)
          ADD_FAILURE() << "entry " << k << " column " << i << ": " << actual[i] << " != " << expected[i];
      EXPECT_EQ(Lut().Visible()[k], actual[3] > 0 ? 255 : 0);
    }
    EXPECT_EQ(iMismatches, 0);
  }
}

TEST_F(InitialLut, LabelColoursAndPalette) {
  SetVolume(3, 4, 0.5f, [](int, int, int z) { return static_cast<short>(1000 + 100 * z); });
  m_pEngine->SetupInitialLut(CInitialLutDescription());
  struct Entry {
    int k;
    float r, g, b;
  };
  const float c1 = 204 / 255.0f, c2 = 153 / 255.0f, c3 = 102 / 255.0f;
  const Entry entries[] = {
      {30000, 1, 0, 0},        // label 0: hue 0
      {30050, 1, 1, 0},        // hue 60
      {30100, 0, 1, 0},        // hue 120
      {30200, 0, 0, 1},        // hue 240
      {30201, 0, 0, 0},        {30255, 0, 0, 0},
      {30256, 1, 1, 1},        // palette 0
      {30256 + 36 + 12 + 3, c1, c2, c3},
      {30256 + 215, 0, 0, 0},  // the cube's last
      {30471, 0, 0, 0},        {30510, 0, 0, 0},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.k);
    // Hues are single precision: 1.2 l is not exactly 60, 120 or 240.
    EXPECT_NEAR(Lut().RedB()[e.k], e.r, 1e-6);
    EXPECT_NEAR(Lut().GreenB()[e.k], e.g, 1e-6);
    EXPECT_NEAR(Lut().BlueB()[e.k], e.b, 1e-6);
    EXPECT_EQ(Lut().Opacity()[e.k], 1.0f);
    EXPECT_EQ(Lut().Visible()[e.k], 255);
  }
  // Every label and palette entry is written, nothing past them.
  for (int k = 30000; k <= 30510; ++k) EXPECT_EQ(Lut().Opacity()[k], 1.0f) << k;
  EXPECT_EQ(Lut().Opacity()[30511], 0.0f);
  EXPECT_EQ(Lut().Opacity()[30512], 0.0f);
}

TEST_F(InitialLut, EachLoadAddsItsEntryFirstAndTheDefaultsComeFromTheRegistry) {
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kLutKey, L"dwBaseColor", 0x123456);
  SetVolume(3, 4, 0.5f, [](int, int, int z) { return static_cast<short>(1000 + 100 * z); });
  m_pEngine->SetupInitialLut(CInitialLutDescription());
  m_pEngine->SetupInitialLut(Request(2, 0.5f, 0.25f, 0xABCDEF, 0x010203, L"Bone"));
  const CNode list = List();
  ASSERT_EQ(Value(list, "iVOICount"), "2");
  std::vector<const CNode*> vois;
  for (const CNode& child : list.Children())
    if (child.GetName() == "CVOI2") vois.push_back(&child);
  ASSERT_EQ(vois.size(), 2u);
  auto colours = [](const CNode& voi) {
    std::vector<std::string> texts;
    for (const CNode& child : voi.Children())
      if (child.GetName() == "dwColor")
        texts.push_back(child.GetAttribute("pos").GetValue() + "=" + child.GetAttribute("value").GetValue());
    return texts;
  };
  // The newer load first.
  EXPECT_EQ(vois[0]->GetAttribute("index").GetValue(), "0");
  EXPECT_EQ(Value(*vois[0], "strhexwstrName"), WStringToHexText(L"Bone"));
  EXPECT_EQ(Value(*vois[0], "iOpacityCurveType"), "2");
  EXPECT_EQ(colours(*vois[0]), (std::vector<std::string>{"0=0XABCDEF", "1=0X010203"}));
  // No request: curve 3, opacity 1, sharpness 0.5, the base colour of the registry and white.
  EXPECT_EQ(vois[1]->GetAttribute("index").GetValue(), "1");
  EXPECT_EQ(Value(*vois[1], "strhexwstrName"), "");
  EXPECT_EQ(Value(*vois[1], "iOpacityCurveType"), "3");
  EXPECT_EQ(Value(*vois[1], "fOpacity"), "1");
  EXPECT_EQ(Value(*vois[1], "fWindowSharpness"), "0.500000000000000");
  EXPECT_EQ(Value(*vois[1], "iCtValueMin"), "0");
  EXPECT_EQ(Value(*vois[1], "iCtValueMax"), "7999");
  EXPECT_EQ(Value(*vois[1], "bIsEnabled"), "1");
  EXPECT_EQ(colours(*vois[1]), (std::vector<std::string>{"0=0X123456", "1=0XFFFFFF"}));
}

TEST_F(InitialLut, AVolumeWithoutValuesInsideTheTestRangeTakesTheModeAndWidthZero) {
  // 100 and 5000 alternate along Z: the test range 198..4510 holds no value, so mean and deviation
  // are 0; the mode of 160..7200 in 100 bins is the lower edge of 5000's bin, 4947.
  SetVolume(3, 4, 0.5f, [](int, int, int z) { return static_cast<short>(z % 2 ? 5000 : 100); });
  m_pEngine->SetupInitialLut(CInitialLutDescription());
  const CNode list = List();
  EXPECT_EQ(Value(list, "CVOI2/iWindowLevel"), "4947");
  EXPECT_EQ(Value(list, "CVOI2/iWindowWidth"), "0");
  // Curve 3 over an empty window: nothing at the level, full opacity above it; the colour starts
  // at the level (base colour 0xFFFFC0: red 0xC0) and is white above.
  EXPECT_EQ(Lut().Opacity()[4946], 0.0f);
  EXPECT_EQ(Lut().RedB()[4946], 0.0f);
  EXPECT_EQ(Lut().Opacity()[4947], 0.0f);
  EXPECT_EQ(Lut().RedB()[4947], static_cast<float>(0xC0 / 255.0));
  EXPECT_EQ(Lut().BlueB()[4947], 1.0f);
  EXPECT_EQ(Lut().Opacity()[4948], 1.0f);
  EXPECT_EQ(Lut().RedB()[4948], 1.0f);
  EXPECT_EQ(Lut().Opacity()[7999], 1.0f);
}


TEST(InitialLutRequest, TheFirstEntryOfTheLoadCommandsTable) {
  const std::string text =
      "<?xml version='1.0' encoding='Shift_JIS' ?>\n"
      "<InitialLUT>\n"
      "  <CMultiVOI>\n"
      "    <CVOI2 index=\"0\">\n"
      "      <iOpacityCurveType value=\"2\"/>\n"
      "      <fOpacity value=\"0.75\"/>\n"
      "      <fWindowSharpness value=\"0.25\"/>\n"
      "      <strhexwstrName value=\"" + WStringToHexText(L"Kn\u00f6chen") + "\"/>\n"
      "      <dwColor pos=\"1\" value=\"16711680\"/>\n"
      "      <dwColor pos=\"0\" value=\"0X0054E0\"/>\n"
      "      <dwColor pos=\"0\" value=\"0x00ABCD\"/>\n"
      "      <dwColor pos=\"2\" value=\"7\"/>\n"
      "    </CVOI2>\n"
      "    <CVOI2 index=\"1\">\n"
      "      <fOpacity value=\"0.1\"/>\n"
      "    </CVOI2>\n"
      "    <iVOICount value=\"2\"/>\n"
      "  </CMultiVOI>\n"
      "</InitialLUT>\n";
  const CInitialLutDescription d = CInitialLutDescription::FromXml(text);
  EXPECT_EQ(d.iOpacityCurveType, 2);
  EXPECT_EQ(d.fOpacity, 0.75f);
  EXPECT_EQ(d.fWindowSharpness, 0.25f);
  EXPECT_EQ(d.wstrName, L"Kn\u00f6chen");
  EXPECT_EQ(d.dwBaseColor, 0x00ABCDu);  // the later colour of a position wins
  EXPECT_EQ(d.dwSecondColor, 0xFF0000u);

  // Colours that are not given keep their defaults.
  const CInitialLutDescription bare = CInitialLutDescription::FromXml(
      "<InitialLUT><CMultiVOI><CVOI2 index=\"0\"><fOpacity value=\"1\"/></CVOI2></CMultiVOI></InitialLUT>");
  EXPECT_EQ(bare.fOpacity, 1.0f);
  EXPECT_EQ(bare.dwBaseColor, 0xFFFFC0u);
  EXPECT_EQ(bare.dwSecondColor, 0xFFFFFFu);
}

}  // namespace initiallut
