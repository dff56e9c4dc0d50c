// The importer of the older renderer's states, on "Ravo.xml" files made by a Python script: names
// and comments of both versions, the kept length measurements and their points against scipy's
// rotation, VOI order and limits, the cut mode of the highest plane id, an attitude ignored as a
// whole, the written element checked by xmllint and opened by the document.
#include <QCoreApplication>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "XYZFixture.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/model/Line2D.h"
#include "viewer/xyz/LegacyRavoXmlImport.h"

namespace legacy_ravo_test {

namespace fs = std::filesystem;

class LegacyRavoImportTest : public xyztest::XYZFixture {
 protected:
  void SetUp() override {
    XYZFixture::SetUp();
    folder = orvtest::MakeTempDir("ravo");
  }
  // The fixture of the kind in the folder's Ravo.xml; the reference points it prints.
  std::vector<C3DVectorD> MakeFixture(const char* kind) {
    std::string out;
    EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + Script("legacy_ravo_fixture.py") + " " + kind +
                                      " " + orvtest::Quote(folder / "Ravo.xml"),
                                  &out),
              0)
        << out;
    std::vector<C3DVectorD> points;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) points.push_back(ParseVector3D(" ", line));
    return points;
  }
  std::unique_ptr<CLegacyRavoXmlImport> Importer(double dAngle = 30.0) {
    return std::make_unique<CLegacyRavoXmlImport>(C3DVectorD(400, 300, 200), C3DVectorD(200, 150, 100), 0.25,
                                                  doc->m_ravoImageData, dAngle);
  }
  fs::path folder;
};

TEST_F(LegacyRavoImportTest, VersionOneNamesGiveTheComment) {
  ORVTEST_REQUIRE_PYTHON("xml.etree.ElementTree");
  MakeFixture("v1");
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {{L"a_b_c", L"a_b"}, {L"abc", L""}};
  for (const auto& [name, comment] : cases) {
    auto pImport = Importer();
    const std::wstring text = pImport->ConvertFile(orvtest::W(folder), name);
    ASSERT_FALSE(text.empty()) << plat::ToUtf8(name);
    EXPECT_EQ(pImport->m_strComment, comment);
    EXPECT_EQ(pImport->m_strStateName, name);
    EXPECT_NE(text.find(L"name=\"" + std::wstring(name) + L"\""), std::wstring::npos);
  }
  EXPECT_EQ(Importer()->ConvertFile(orvtest::W(folder), L"missing"), L"");
}

TEST_F(LegacyRavoImportTest, TextsThatAreNotStatesConvertToNothing) {
  for (const wchar_t* text : {L"", L"<RAVO_STATUS name='x' version='0'/>", L"<RAVO_STATUS name='x'/>",
                              L"<RAVO_STATUS name='x' version='2'>", L"<OTHER version='2'/>"}) {
    auto pImport = Importer();
    EXPECT_FALSE(pImport->RavoXmlToVoxaXml(text)) << plat::ToUtf8(text);
    EXPECT_EQ(pImport->m_iVersion, -1);
  }
}

TEST_F(LegacyRavoImportTest, VersionTwoStateConverts) {
  ORVTEST_REQUIRE_PYTHON("xml.etree.ElementTree");
  const std::vector<C3DVectorD> reference = MakeFixture("v2");
  auto pImport = Importer();
  const std::wstring text = pImport->ConvertFile(orvtest::W(folder), L"S2");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(pImport->m_strStateName, L"Implant check_2021/03/04(Thu)09:05:07");

  // Only the length measurement in a plane through its point of interest is kept.
  ASSERT_EQ(pImport->m_annotations.GetCount(), 1u);
  const auto* pLine = dynamic_cast<const CLine2D*>(pImport->m_annotations.FindByUID(L"L1"));
  ASSERT_NE(pLine, nullptr);
  EXPECT_EQ(pLine->szComments, L"c L1");
  EXPECT_TRUE(pLine->IsComplete());
  EXPECT_EQ(pLine->dtDate.GetYear(), 2021);

  // VOIs by priority, opacity limited, curve types by exact name.
  ASSERT_EQ(pImport->m_vois.GetCount(), 3u);
  const struct {
    const wchar_t* name;
    float opacity;
    int type;
    bool enabled;
    unsigned char red, green, blue;
  } vois[] = {{L"skin", 0.25f, 2, true, 51, 102, 153}, {L"teeth", 0.0f, 4, false, 0, 0, 255},
              {L"bone", 1.0f, 3, true, 255, 127, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    const CVOI2& v = pImport->m_vois[i];
    EXPECT_EQ(v.strName, vois[i].name);
    EXPECT_EQ(v.fOpacity, vois[i].opacity) << i;
    EXPECT_EQ(v.iOpacityCurveType, vois[i].type) << i;
    EXPECT_EQ(v.bIsEnabled, vois[i].enabled) << i;
    EXPECT_EQ(v.aucColor[0], vois[i].red) << i;
    EXPECT_EQ(v.aucColor[2], vois[i].green) << i;
    EXPECT_EQ(v.aucColor[4], vois[i].blue) << i;
    EXPECT_EQ(v.iCtValueMax, 7999);
  }
  EXPECT_EQ(pImport->m_iCutMode, 2);  // the plane of the highest id asks for the dynamic cut
  ASSERT_EQ(pImport->m_cutPlanes.size(), 2u);

  // The points and the line's plane point turned by 30 degrees about the volume centre: scipy.
  std::ostringstream in;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const C3DVectorD& got = i < pLine->GetVertices().size() ? pLine->GetVertices()[i] : pLine->v3DdPlanePoint;
    in << plat::FormatText("%.17g %.17g %.17g %.17g %.17g %.17g\n", reference[i].x, reference[i].y, reference[i].z,
                           got.x, got.y, got.z);
  }
  EXPECT_EQ(pLine->v3DdPlaneNormal.z, 1.0);
  ORVTEST_REQUIRE_PYTHON("numpy, scipy.spatial.transform");
  const std::string script =
      "import sys, numpy as np\n"
      "from scipy.spatial.transform import Rotation\n"
      "a = np.loadtxt(sys.stdin, ndmin=2)\n"
      "c = np.array([50.0, 37.5, 25.0])\n"
      "want = Rotation.from_euler('z', 30, degrees=True).apply(a[:, :3] - c) + c\n"
      "print(len(a), bool(np.allclose(want, a[:, 3:], atol=1e-9)))\n";
  std::ofstream(folder / "rot.py") << script;
  std::ofstream(folder / "rot.txt") << in.str();
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(folder / "rot.py") + " < " +
                                    orvtest::Quote(folder / "rot.txt") + " 2>&1",
                                &out),
            0)
      << out;
  EXPECT_EQ(out, "4 True\n");

  // The written element: xmllint reads it.
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  std::ofstream(folder / "state.xml", std::ios::binary) << plat::ToUtf8(text);
  const std::pair<const char*, const char*> queries[] = {
      {"string(/DV_STATUS/@version)", "9"},
      {"count(/DV_STATUS/CARDINAL_SPLINE)", "1"},
      {"count(/DV_STATUS/ANNOTATION_SERIES)", "1"},
      {"count(/DV_STATUS/CMultiVOI/CVOI2)", "3"},
      {"string(/DV_STATUS/RAVO/eCutMode)", "2"},
      {"string(/DV_STATUS/RAVO/bGrayOnCuttingPlane)", "FALSE"},
      {"string(/DV_STATUS/RAVO/dBlendingWeight)", "0.6"},
      {"string(/DV_STATUS/RAVO/iZoom)", "1.5"},
      {"count(/DV_STATUS/FILTER/DensityConversion)", "1"},
      {"string(/DV_STATUS/FILTER/Applied8BitFilters)", "0"},
  };
  for (const auto& [query, expected] : queries) {
    std::string result;
    EXPECT_EQ(orvtest::RunCommand(std::string("xmllint --xpath '") + query + "' " + orvtest::Quote(folder / "state.xml"),
                                  &result),
              0)
        << query;
    if (!result.empty() && result.back() == '\n') result.pop_back();
    EXPECT_EQ(result, expected) << query;
  }
  // The document opens the converted state.
  EXPECT_TRUE(doc->SetStateFromString(text));
}

TEST_F(LegacyRavoImportTest, UnusableAttitudeIsIgnoredAsAWhole) {
  ORVTEST_REQUIRE_PYTHON("xml.etree.ElementTree");
  for (const char* kind : {"badup", "v2"}) {
    MakeFixture(kind);
    auto pImport = Importer(0.0);
    ASSERT_FALSE(pImport->ConvertFile(orvtest::W(folder), L"S2").empty());
    const CAttitude& a = pImport->m_attitude;
    const bool bIgnored = std::string(kind) == "badup";
    // Ignored: the default orientation on the volume centre; taken: VOXEL x POI.
    EXPECT_EQ(a.v3dpoi, bIgnored ? C3DVectorD(50, 37.5, 25) : C3DVectorD(50, 40, 30)) << kind;
    EXPECT_NEAR(a.v3dup.z, bIgnored ? 1.0 : 0.8, 1e-12) << kind;
    EXPECT_EQ(a.v3dcuboid, C3DVectorD(100, 100, 100));
  }
}

TEST_F(LegacyRavoImportTest, HighestPlaneIdDecidesTheCutMode) {
  ORVTEST_REQUIRE_PYTHON("xml.etree.ElementTree");
  MakeFixture("reversed");
  auto pImport = Importer(0.0);
  ASSERT_FALSE(pImport->ConvertFile(orvtest::W(folder), L"S2").empty());
  EXPECT_EQ(pImport->m_iCutMode, 0);
  ASSERT_EQ(pImport->m_cutPlanes.size(), 2u);
  // Sorted by id (3 before 5); the record's x, y, z are the viewer's z, x, y, in voxels.
  EXPECT_EQ(pImport->m_cutPlanes[0].vPosition, C3DVectorD(2 * 0.5 / 0.25, 3 * 0.5 / 0.25, 3 * 0.5 / 0.25));
  EXPECT_EQ(pImport->m_cutPlanes[1].vPosition, C3DVectorD(4, 6, 10));
  EXPECT_EQ(pImport->m_cutPlanes[0].vNormal, C3DVectorD(0, 0, 1));
}

}  // namespace legacy_ravo_test
