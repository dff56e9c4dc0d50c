// Implants, tubes and cuboids of the 3D scene: "LoadImplant" and "UnloadImplant" on an engine of
// this process (STL models written by numpy-stl), the placement records, the scene objects of a
// "RenderImage" request, and, in a forked child with OpenGL, the implants' display lists and a
// loaded implant and tube drawn into the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/gl/Gl.h"
#include "platform/testsupport/References.h"
#include "platform/text/NumberText.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/SceneTransform.h"
#include "rendering/engine/tests/SceneTestTools.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RenderParams.h"

namespace {

namespace fs = std::filesystem;
using enginetest::ReplyOf;
using enginetest::Value;
using V3 = CVector3D<double>;

// This is -1 written as an unsigned 32-bit number (2^32 - 1), the text that "ulReturnValue"
// carries when a load or unload is refused.
constexpr const char* kIcRefused = "4294967295";

// A box of half sizes hx, hy, hz about the origin written by numpy-stl: its bytes, its facet count
// and the farthest vertex's distance from the origin as numpy computes them.
struct CIcStl {
  std::string bytes;
  int facets = 0;
  double farthest = 0;
};

// The fatal gtest assertions used here need a function returning void, so the result goes out
// through a parameter. A failure only leaves this function and the caller runs on; that is why
// callers assert the facet count before they use the box.
void IcBoxStl(double hx, double hy, double hz, CIcStl& out) {
  const fs::path dir = orvtest::MakeTempDir("stl");
  const fs::path file = dir / "box.stl";
  // The scripts directory is a sibling of the test data directory; lexically_normal() folds the
  // ".." as text only, without looking at the disk.
  const fs::path script =
      (fs::path(ORVELLA_TEST_DATA) / ".." / "scripts" / "write_box_stl.py").lexically_normal();
  std::string printed;
  const std::string command = std::string(orvtest::kPython) + " " + orvtest::Quote(script) + " " +
                              orvtest::Quote(file) + " " + plat::FormatText("%g %g %g", hx, hy, hz);
  ASSERT_EQ(orvtest::RunCommand(command, &printed), 0) << printed;
  out.bytes = orvtest::ReadFile(file);
  // The script prints the facet count, a space and the distance. For half sizes 1, 2, 3 that is 12
  // and sqrt(1 + 4 + 9), about 3.742.
  const std::size_t space = printed.find(' ');
  ASSERT_NE(space, std::string::npos) << printed;
  out.facets = std::stoi(printed.substr(0, space));
  out.farthest = plat::ParseDouble(printed.substr(space + 1).c_str());
}

// A "CImplant" element: the values at their paths below it.
using CIcValues = std::vector<std::pair<std::string, std::string>>;
// A path with slashes creates the nested elements on the way, and the text goes into the "value"
// attribute of the last one. Values that a test leaves out are simply absent from the element.
CNode IcImplantNode(const CIcValues& values) {
  CNode node("CImplant");
  for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  return node;
}

// Packs a request as the commands expect it: the element tree, then two binary strings.
// "LoadImplant" takes the STL bytes from the first; the second comes back in the reply.
std::string IcRequest(const CNode& node, const std::string& data1 = "", const std::string& data2 = "") {
  CXmlBin param;
  param.SetNode(node);
  param.m_strData1 = data1;
  param.m_strData2 = data2;
  return param.SaveToString();
}

// A "CTube2" element: control points and radii as texts, the two colours and the accuracy.
struct CIcTube {
  // Radius i belongs to point i, so a test that shortens or lengthens one list alone also changes
  // how the other is matched. Points without a radius get 1.0.
  std::vector<std::string> points{"10,20,30", "14,20,30", "18,22,30"};
  std::vector<std::string> radii{"1", "1.5", "2"};
  std::string colourControl = "0XFF0000FF", colourOther = "0X00FF00FF", accuracy = "0.5", tension = "0.5";

  CNode Node() const {
    CNode node("CTube2");
    node.GetOrCreatePath("dwColorControl").Attribute("value").AssignValue(colourControl);
    node.GetOrCreatePath("dwColorOther").Attribute("value").AssignValue(colourOther);
    node.GetOrCreatePath("tfAccuracy").Attribute("value").AssignValue(accuracy);
    node.GetOrCreatePath("tfTension").Attribute("value").AssignValue(tension);
    CNode& curve = node.GetOrCreatePath("CLineApproximation/CSplineCurve");
    for (const std::string& p : points) {
      CNode point("Point");
      point.Attribute("value").AssignValue(p);
      curve.AddChild(point);
    }
    CNode& radius = node.GetOrCreatePath("vecdRadius");
    for (const std::string& r : radii) {
      CNode value("dRadius");
      value.Attribute("value").AssignValue(r);
      radius.AddChild(value);
    }
    return node;
  }
};

// The index is coded into the maximum corner (i = 4 gives 5,1,1), so a test can tell from a slot
// which element ended up there.
CNode IcCuboidNode(int i) {
  CNode node("CCuboid");
  node.GetOrCreatePath("v3dtfMaxCorner").Attribute("value").AssignValue(plat::FormatText("%d,1,1", i + 1));
  return node;
}

class ImplantCommand : public enginetest::CEngineTest {
 protected:
  // The base class has to run first because it provides the engine whose loop is stopped here.
  // Afterwards the tests read and change the engine's registries directly from their own thread.
  void SetUp() override {
    CEngineTest::SetUp();
    m_pEngine->ShutDownEventLoop();
  }
  // Goes through the command interface, not the engine method, so parsing of the request is
  // covered too. An empty STL string is still a successful load: the implant is registered without
  // facets.
  CNode Load(const std::string& id, const std::string& stl, const CIcValues& values = {}) {
    CNode node("LoadImplant");
    node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(m_strId);
    node.GetOrCreatePath("strImplantId").Attribute("value").AssignValue(id);
    node.AddChild(IcImplantNode(values));
    return ReplyOf(m_functions.LoadImplant(IcRequest(node, stl)));
  }
  // A null pId leaves the identifier element out, which asks for the removal of every implant. The
  // root name is a parameter so that a wrong one can be sent.
  CNode Unload(const std::string* pId, const std::string& root = "UnloadImplant") {
    CNode node(root);
    node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(m_strId);
    if (pId) node.GetOrCreatePath("strImplantId").Attribute("value").AssignValue(*pId);
    return ReplyOf(m_functions.UnloadImplant(IcRequest(node)));
  }
  // The registered implant (it stays valid until the entry is replaced or removed); null when none.
  CImplant* Implant(const std::string& id) {
    // The accessor lives only until the return, so callers use the pointer without holding the
    // entry. They must look the implant up again after a reload, which puts a new object in its
    // place.
    CImplantRegistry::const_accessor entry;
    return m_pEngine->m_implants.find(entry, id) ? entry->second.pImplant.get() : nullptr;
  }
  // Tubes sent with "RenderImage" are registered as "Tube_0", "Tube_1" and so on, numbered among
  // the tubes of the request.
  CTube2* Tube(const std::string& id) {
    CTubeRegistry::const_accessor entry;
    return m_pEngine->m_tubes.find(entry, id) ? entry->second.pTube.get() : nullptr;
  }
  // A "RenderImage" request of the volume image with the given scene objects.
  CNode RenderImage(const std::vector<CNode>& objects, const std::vector<CNode>& implants) {
    CNode node("RenderImage");
    // The eye lies 60 units from the point of interest along -Y (18 - 60 = -42), and the up vector
    // is at right angles to that direction, so the view is well defined. The request is
    // asynchronous, yet the tests check the scene objects as soon as the reply is back.
    const CIcValues values = {{"strInstanceId", m_strId},      {"uiImageType", "1"},
                              {"bIsAsync", "1"},               {"Attitude/v3ddPoi", "20,18,15"},
                              {"Attitude/v3ddEye", "20,-42,15"}, {"Attitude/v3ddUp", "0,0,1"}};
    for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
    // Tubes and cuboids share one list in the order given, while implants have their own. Both
    // lists are created even when empty, which is how a request without scene objects is made.
    CNode& geometric = node.GetOrCreatePath("Ravo/Overlay/GeometricObjects");
    for (const CNode& object : objects) geometric.AddChild(object);
    CNode& implantList = node.GetOrCreatePath("Ravo/Overlay/Implants");
    for (const CNode& implant : implants) implantList.AddChild(implant);
    return ReplyOf(m_functions.RenderImage(IcRequest(node)));
  }

  // As a member it is in place before SetUp() runs and stays until the fixture is destroyed, so
  // settings of the machine do not reach the test.
  orvtest::ScopedRegistry m_registry;
  CRavoDFunctions m_functions;
};

TEST_F(ImplantCommand, NumpyStlLoadsAndShortOrOverpromisingDataGiveNoFacets) {
  ORVTEST_REQUIRE_PYTHON("stl");
  CIcStl box;
  IcBoxStl(1, 2, 3, box);
  ASSERT_EQ(box.facets, 12);
  // A binary STL is an 80-byte header, a 4-byte facet count and 50 bytes per facet: 84 + 600 = 684
  // bytes here.
  ASSERT_EQ(box.bytes.size(), 84u + 50u * 12u);

  const CIcValues element = {{"CGeometricObject/v3dtfPosition", "4,5,6"},
                             {"COpenGLDisplayList/uirgbaColor", "0X11223344"},
                             {"eHandleMode", "1"},
                             {"v3dtfMainAxis", "0,0,2"},
                             {"v3dtfSubAxis", "3,0,0"}};
  ASSERT_EQ(Value(Load("I", box.bytes, element), "ulReturnValue"), "0");
  const CImplant* pImplant = Implant("I");
  ASSERT_NE(pImplant, nullptr);
  ASSERT_EQ(pImplant->Facets().size(), 12u);
  // Corner (-1, -2, -3) first, as numpy-stl wrote it; every normal of unit length.
  EXPECT_EQ(pImplant->Facets()[0].vertex[0], V3(-1, -2, -3));
  for (const CFacet& f : pImplant->Facets()) EXPECT_NEAR(f.normal.Length(), 1.0, 1e-12);
  EXPECT_EQ(pImplant->v3dtfPosition, V3(4, 5, 6));
  EXPECT_EQ(pImplant->m_handle.v3dtfPosition, V3(4, 5, 6));
  EXPECT_EQ(pImplant->GetColor(), 0x11223344u);
  EXPECT_EQ(pImplant->iHandleMode, 1);
  // The element's model axes, made unit; the handle sized from the farthest vertex.
  EXPECT_EQ(pImplant->v3dtfMainAxis, V3(0, 0, 1));
  EXPECT_EQ(pImplant->v3dtfSubAxis, V3(1, 0, 0));
  // The handle reaches twice the farthest vertex's distance to either side, about 7.483 for this
  // box, and its radius is a fiftieth of that length, about 0.15.
  EXPECT_NEAR(pImplant->m_handle.GetMaxMainAxis(), 2 * box.farthest, 1e-12);
  EXPECT_NEAR(pImplant->m_handle.GetMinMainAxis(), -2 * box.farthest, 1e-12);
  EXPECT_NEAR(pImplant->m_handle.GetRadius(), 2 * box.farthest / 50, 1e-12);

  // Overwrites only the little-endian count at bytes 80 to 83 and leaves the records alone, so 13
  // becomes 0D 00 00 00 in front of twelve records.
  auto withCount = [&](std::uint32_t n) {
    std::string bytes = box.bytes;
    for (int k = 0; k < 4; ++k) bytes[80 + k] = static_cast<char>((n >> (8 * k)) & 0xFF);
    return bytes;
  };
  // The records must fit behind the count or none is taken. A count of 13 needs 84 + 650 = 734
  // bytes but only 684 are there. For 85899346 the product is 4294967300, which wraps to 4 in 32
  // bits and would seem to fit, so the size has to be compared in wider arithmetic.
  const struct {
    const char* label;
    std::string bytes;
    std::size_t facets;
  } cases[] = {
      {"numpy-stl", box.bytes, 12},
      {"surplus bytes after the records", box.bytes + "xyz", 12},
      {"one byte short", box.bytes.substr(0, box.bytes.size() - 1), 0},
      {"count one more than the records", withCount(13), 0},
      {"count 2^32 - 1", withCount(0xFFFFFFFFu), 0},
      {"count 85899346 (50 n is 4 in 32 bits)", withCount(85899346u), 0},
      {"header and count 0", withCount(0).substr(0, 84), 0},
      {"83 bytes", box.bytes.substr(0, 83), 0},
      {"none", "", 0},
  };
  // Every row reloads the same identifier, so the registry keeps one entry and a row expecting 0
  // facets also shows that nothing of the previous model is left. Data without usable facets is
  // not refused: the reply is still 0.
  for (const auto& c : cases) {
    EXPECT_EQ(Value(Load("I", c.bytes), "ulReturnValue"), "0") << c.label;
    const CImplant* p = Implant("I");
    ASSERT_NE(p, nullptr) << c.label;
    EXPECT_EQ(p->Facets().size(), c.facets) << c.label;
    EXPECT_EQ(m_pEngine->m_implants.size(), 1u) << c.label;
  }
  // Axes without a frame fall back to 1,0,0 and 0,1,0.
  Load("I", box.bytes, {{"v3dtfMainAxis", "0,0,0"}});
  EXPECT_EQ(Implant("I")->v3dtfMainAxis, V3(1, 0, 0));
  EXPECT_EQ(Implant("I")->v3dtfSubAxis, V3(0, 1, 0));
}

TEST_F(ImplantCommand, ReloadReplacesUnloadRemovesOneOrAllAndRefusalsChangeNothing) {
  // A zero header with a zero count is a complete STL without facets, so this test needs no
  // Python.
  std::string empty(84, '\0');
  CIcStl box;
  box.bytes = empty;
  Load("A", box.bytes, {{"CGeometricObject/v3dtfPosition", "1,1,1"}});
  Load("B", box.bytes);
  Load("A", box.bytes, {{"CGeometricObject/v3dtfPosition", "2,2,2"}});
  EXPECT_EQ(m_pEngine->m_implants.size(), 2u);
  EXPECT_EQ(Implant("A")->v3dtfPosition, V3(2, 2, 2));

  // Wrong roots and an unknown engine: refused, the registry as it was; the third string echoed.
  CNode bad("loadImplant");
  bad.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(m_strId);
  bad.GetOrCreatePath("strImplantId").Attribute("value").AssignValue("C");
  const CNode badReply = ReplyOf(m_functions.LoadImplant(IcRequest(bad, empty)));
  EXPECT_EQ(Value(badReply, "ulReturnValue"), kIcRefused);
  EXPECT_EQ(Value(badReply, "strErrorString"), "NG");
  // Here the root is right but no engine has the identifier. This refusal carries an empty error
  // string, whereas a wrong root is answered with "NG".
  CNode unknown("LoadImplant");
  unknown.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(m_strId + "x");
  unknown.GetOrCreatePath("strImplantId").Attribute("value").AssignValue("C");
  // The reply is decoded by hand because ReplyOf() returns only the node, and the second binary
  // string has to be checked as well.
  CXmlBin echoed;
  echoed.LoadFromText(m_functions.LoadImplant(IcRequest(unknown, empty, "meta")));
  EXPECT_EQ(Value(echoed.GetNode(), "ulReturnValue"), kIcRefused);
  EXPECT_EQ(Value(echoed.GetNode(), "strErrorString"), "");
  EXPECT_EQ(echoed.m_strData2, "meta");
  const std::string a = "A", x = "X";
  EXPECT_EQ(Value(Unload(&a, "Unload"), "strErrorString"), "NG");
  // Naming an implant that is not registered is a refusal, unlike the removal of all implants
  // further down, which succeeds even on an empty registry.
  EXPECT_EQ(Value(Unload(&x), "ulReturnValue"), kIcRefused);
  EXPECT_EQ(m_pEngine->m_implants.size(), 2u);

  EXPECT_EQ(Value(Unload(&a), "ulReturnValue"), "0");
  EXPECT_EQ(Implant("A"), nullptr);
  EXPECT_NE(Implant("B"), nullptr);
  // An implant under the empty identifier is removed only with all the others.
  Load("", box.bytes);
  EXPECT_EQ(m_pEngine->m_implants.size(), 2u);
  EXPECT_EQ(Value(Unload(nullptr), "ulReturnValue"), "0");
  EXPECT_EQ(m_pEngine->m_implants.size(), 0u);
  EXPECT_EQ(Value(Unload(nullptr), "ulReturnValue"), "0");
}

TEST_F(ImplantCommand, PlacementRecordsApplyInOrderUpToTheFirstUnknownIdentifier) {
  // There is no rollback: for A, X, B the record of A stays applied, X stops the loop with -1 and
  // B is never reached. With X first nothing changes.
  const struct {
    std::vector<std::string> ids;
    std::int32_t result;
    std::set<std::string> applied;
  } cases[] = {
      {{}, 0, {}},
      {{"A"}, 0, {"A"}},
      {{"B", "A"}, 0, {"A", "B"}},
      {{"A", "X", "B"}, -1, {"A"}},
      {{"X", "A"}, -1, {}},
  };
  for (const auto& c : cases) {
    for (const char* id : {"A", "B"}) {
      // Both implants are loaded afresh for each case with values that differ from the record's
      // (hidden, handle mode 2, three facets), so a field that was not copied shows up.
      auto implant = std::make_unique<CImplant>();
      implant->Facets().resize(3);
      implant->iHandleMode = 2;
      implant->SetVisible(false);
      ASSERT_EQ(m_pEngine->InsiderLoadImplant(id, std::move(implant)), 0);
    }
    std::vector<ImplantPlacementRecord> records;
    for (const std::string& id : c.ids) {
      ImplantPlacementRecord r;
      r.strImplantId = id;
      r.implant.v3dtfPosition = V3(7, 8, 9);
      r.implant.SetDirections(V3(0, 0, 1), V3(1, 0, 0));
      r.implant.SetColor(0xAABBCCDDu);
      r.implant.SetVisible(false);  // shown all the same
      r.implant.v3dtfMainAxis = V3(0, 1, 0);
      r.implant.v3dtfSubAxis = V3(0, 0, 1);
      r.implant.m_handle.SetShape(5, -5, 0.25);
      r.implant.iHandleMode = 1;
      records.push_back(r);
    }
    const std::string label = ::testing::PrintToString(c.ids);
    EXPECT_EQ(m_pEngine->SetImplant2(&records), c.result) << label;
    for (const char* id : {"A", "B"}) {
      const CImplant& implant = *Implant(id);
      const bool applied = c.applied.count(id) != 0;
      EXPECT_EQ(implant.v3dtfPosition, applied ? V3(7, 8, 9) : V3()) << label << " " << id;
      EXPECT_EQ(implant.v3dtfMainDirection, applied ? V3(0, 0, 1) : CImplant().v3dtfMainDirection) << label << id;
      EXPECT_EQ(implant.GetColor(), applied ? 0xAABBCCDDu : 0xFFFFFFFFu) << label << " " << id;
      EXPECT_EQ(implant.IsVisible(), applied) << label << " " << id;
      EXPECT_EQ(implant.v3dtfMainAxis, applied ? V3(0, 1, 0) : V3()) << label << " " << id;
      EXPECT_EQ(implant.m_handle.GetMaxMainAxis(), applied ? 5.0 : 0.0) << label << " " << id;
      EXPECT_EQ(implant.iHandleMode, applied ? 1 : 2) << label << " " << id;
      // The record's implant has no facets, so a count of 3 proves that the placement is copied
      // field by field and the loaded model is kept.
      EXPECT_EQ(implant.Facets().size(), 3u) << label << " " << id;
    }
  }
  EXPECT_EQ(m_pEngine->SetImplant2(nullptr), -1);
}

TEST_F(ImplantCommand, RenderImageShowsOnlyTheImplantsItNames) {
  // Visibility and placement do not depend on the model, so empty STL data is enough.
  Load("A", "");
  Load("B", "");
  CNode a = IcImplantNode({{"CGeometricObject/v3dtfPosition", "5,6,7"}, {"eHandleMode", "1"}});
  // In a "RenderImage" request the identifier is an attribute of the implant element itself, not a
  // child element as in "LoadImplant".
  a.Attribute("strImplantId").AssignValue("A");
  RenderImage({}, {a});
  EXPECT_TRUE(Implant("A")->IsVisible());
  EXPECT_EQ(Implant("A")->v3dtfPosition, V3(5, 6, 7));
  EXPECT_FALSE(Implant("B")->IsVisible());
  // An element without an identifier hides every implant again; a request without any leaves all
  // hidden.
  RenderImage({}, {a, IcImplantNode({})});
  EXPECT_FALSE(Implant("A")->IsVisible());
  RenderImage({}, {a});
  RenderImage({}, {});
  EXPECT_FALSE(Implant("A")->IsVisible());
  EXPECT_EQ(Implant("A")->iHandleMode, 1);
}

TEST_F(ImplantCommand, ARepeatedTubeIsShownAgainWithoutARebuildAndAChangedOneIsRebuilt) {
  // The comparison is exact: 1.5 against 1.5000001 counts as a change. Dropping the last radius
  // turns 1, 1.5, 2 into 1, 1.5, 1 and so rebuilds. Accuracy and tension are not compared, so a
  // change in them alone has no effect.
  const struct {
    const char* label;
    std::function<void(CIcTube&)> edit;
    bool rebuilt;
  } cases[] = {
      {"same element", [](CIcTube&) {}, false},
      {"accuracy and tension only", [](CIcTube& t) { t.accuracy = "0.25", t.tension = "0.2"; }, false},
      {"one radius", [](CIcTube& t) { t.radii[1] = "1.5000001"; }, true},
      {"a missing radius (1.0)", [](CIcTube& t) { t.radii.pop_back(); }, true},
      {"one point", [](CIcTube& t) { t.points[2] = "18,22,30.001"; }, true},
      {"one point fewer", [](CIcTube& t) { t.points.pop_back(), t.radii.pop_back(); }, true},
      {"tube colour", [](CIcTube& t) { t.colourOther = "0X00FF00FE"; }, true},
      {"control colour", [](CIcTube& t) { t.colourControl = "0XFF0001FF"; }, true},
  };
  for (const auto& c : cases) {
    m_pEngine->ClearTubes();
    RenderImage({CIcTube().Node()}, {});
    CTube2* pTube = Tube("Tube_0");
    ASSERT_NE(pTube, nullptr) << c.label;
    ASSERT_FALSE(pTube->m_vecSampledSpheres.empty()) << c.label;
    EXPECT_EQ(pTube->m_tfAccuracy, 0.5) << c.label;
    pTube->m_vecSampledSpheres.clear();  // a rebuild fills them again
    CIcTube changed;
    c.edit(changed);
    RenderImage({changed.Node()}, {});
    // The registered tube is updated in place even when it is rebuilt, which is why the pointer
    // taken before the second request can still be used below.
    ASSERT_EQ(Tube("Tube_0"), pTube) << c.label;
    EXPECT_EQ(!pTube->m_vecSampledSpheres.empty(), c.rebuilt) << c.label;
    // When only the accuracy differs, the new value is not even stored: the tube keeps 0.5
    // although the element says 0.25.
    EXPECT_EQ(pTube->m_tfAccuracy, c.rebuilt ? plat::ParseDouble(changed.accuracy.c_str()) : 0.5) << c.label;
    EXPECT_TRUE(pTube->m_bVisible && pTube->m_mesh.IsVisible()) << c.label;
    EXPECT_EQ(m_pEngine->m_tubes.size(), 1u) << c.label;
  }

  // Three tubes, then two: the third stays registered, hidden.
  CIcTube other;
  other.points = {"1,2,3", "4,5,6", "7,8,9", "10,11,12", "13,14,15"};
  RenderImage({CIcTube().Node(), other.Node(), CIcTube().Node()}, {});
  // Five points but three radii: the last two are filled up with 1.
  EXPECT_EQ(Tube("Tube_1")->vecdRadius, (std::vector<double>{1, 1.5, 2, 1, 1}));
  // The cuboid between the tubes uses up no tube number, so the five-point tube is again "Tube_1"
  // and "Tube_2" has no element in this request.
  RenderImage({CIcTube().Node(), IcCuboidNode(0), other.Node()}, {});
  EXPECT_EQ(Tube("Tube_1")->m_controlCurve.Count(), 5);
  ASSERT_EQ(m_pEngine->m_tubes.size(), 3u);
  EXPECT_TRUE(Tube("Tube_0")->m_bVisible && Tube("Tube_1")->m_bVisible);
  EXPECT_FALSE(Tube("Tube_2")->m_bVisible || Tube("Tube_2")->m_mesh.IsVisible());

  // The record's tubes are always copied and rebuilt.
  std::vector<CTube2> tubes(1);
  tubes[0].FromNode(CIcTube().Node());
  tubes[0].m_bVisible = true;
  ASSERT_EQ(m_pEngine->SetTube2(&tubes), 0);
  Tube("Tube_0")->m_vecSampledSpheres.clear();
  m_pEngine->HideAllTubes();
  ASSERT_EQ(m_pEngine->SetTube2(&tubes), 0);
  EXPECT_FALSE(Tube("Tube_0")->m_vecSampledSpheres.empty());
  EXPECT_TRUE(Tube("Tube_0")->m_bVisible);
  EXPECT_EQ(m_pEngine->SetTube2(nullptr), -1);
}

TEST_F(ImplantCommand, TheEleventhCuboidIsRefused) {
  std::vector<CNode> objects;
  for (int i = 0; i < 11; ++i) objects.push_back(IcCuboidNode(i));
  RenderImage(objects, {});
  ASSERT_EQ(m_pEngine->m_cuboids.GetCount(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m_pEngine->m_cuboids.Slot(i).v3dtfMaxCorner, V3(i + 1, 1, 1)) << i;
  const std::string text = IcCuboidNode(42).WriteXmlString();
  // With ten cuboids present even a valid index is refused, and the cuboid in that slot is not
  // overwritten.
  EXPECT_EQ(m_pEngine->SetCuboid(0, text), -1);
  EXPECT_EQ(m_pEngine->m_cuboids.Slot(0).v3dtfMaxCorner, V3(1, 1, 1));
  m_pEngine->ClearCuboids();
  EXPECT_EQ(m_pEngine->SetCuboid(10, text), -1);
  // Slot 9 may be filled while the lower ones are empty; the count is then 1, the number of
  // cuboids set and not the highest index plus one.
  EXPECT_EQ(m_pEngine->SetCuboid(9, text), 0);
  EXPECT_EQ(m_pEngine->m_cuboids.GetCount(), 1);
  // A record's list: up to ten are copied, more leave none.
  m_pEngine->CopyCuboids(std::vector<CCuboid<double>>(10));
  EXPECT_EQ(m_pEngine->m_cuboids.GetCount(), 10);
  m_pEngine->CopyCuboids(std::vector<CCuboid<double>>(11));
  // A list that is too long is not cut to ten, and the ten cuboids copied before are gone too.
  EXPECT_EQ(m_pEngine->m_cuboids.GetCount(), 0);
}

// An initialised engine drawing into a 64 x 64 target: a 64-voxel volume of 0.5 x 0.25 x 1 mm at
// angle 0 seen from 100 voxels above voxel (32, 32, 32) along the volume's z axis under an
// orthographic projection of one voxel per pixel, so that object millimetres (x, y) land in pixel
// (x / 0.5, y / 0.25).
TEST(ImplantScene, ListsAreChosenAboveTheBlockAndALoadedImplantAndTubeDrawWhereTheSceneTransformPutsThem) {
  ORVTEST_REQUIRE_PYTHON("stl");
  CIcStl box;
  IcBoxStl(2.5, 1.25, 0.5, box);  // 10 x 10 voxels
  ASSERT_EQ(box.facets, 12);
  // The child is forked after the STL was written, so it already has the bytes in its memory.
  enginetest::InFreshChild([&] {
    enginetest::CScopedEngine engine;
    ASSERT_EQ(engine->InitializeEngine(), 0u);
    const unsigned base = engine->m_uiDisplayListBase;
    ASSERT_NE(base, 0u);
    CSampleDataGeometry viewpoint;
    double adM[16] = {};
    ASSERT_TRUE(enginetest::SetUpSceneVolume(*engine, viewpoint, adM));
    ASSERT_TRUE(engine->m_oglDib.Resize(64, 64));

    auto load = [&](const std::string& id, const std::string& position) {
      const std::string element = IcImplantNode({{"CGeometricObject/v3dtfPosition", position},
                                                 {"eHandleMode", "3"}})  // no handle
                                      .WriteXmlString();
      return engine->LoadImplant(id, box.bytes.size(), reinterpret_cast<const unsigned char*>(box.bytes.data()),
                                 element);
    };
    auto list = [&](const std::string& id) {
      CImplantRegistry::const_accessor entry;
      return engine->m_implants.find(entry, id) ? entry->second.uiDisplayList : 0u;
    };
    // glIsList() needs a current context, so the target's context is bound just for the query. The
    // lambda returns a value, so it can only use EXPECT here, not ASSERT.
    auto isList = [&](std::uint32_t name) {
      EXPECT_TRUE(engine->m_oglDib.MakeCurrent());
      const bool b = glIsList(name) == GL_TRUE;
      engine->m_oglDib.ReleaseCurrent();
      return b;
    };
    ASSERT_EQ(load("A", "0,0,0"), 0);
    ASSERT_EQ(load("B", "0,0,0"), 0);
    const std::uint32_t a = list("A"), b = list("B");
    // The engine's own lists take up kListCount names from the base, so an implant's list has to
    // start behind them or it would overwrite one.
    EXPECT_GE(a, base + kListCount);
    EXPECT_GT(b, a);
    EXPECT_TRUE(isList(a) && isList(b));
    // The reload deletes A's list first, so the name is free for its new list; centre at voxel
    // (32 - 10, 32 + 9, 32).
    ASSERT_EQ(load("A", "11,10.25,32"), 0);
    EXPECT_EQ(engine->m_implants.size(), 2u);
    EXPECT_EQ(list("A"), a);
    ASSERT_EQ(engine->UnloadImplant("B"), 0);
    EXPECT_FALSE(isList(b));
    // A tube along x at voxel row 16 from column 40 to 56, radius 1 mm (2 voxels across x, 4 up).
    CIcTube tube;
    // In pixels the axis runs from 20 / 0.5 = 40 to 28 / 0.5 = 56 in row 4 / 0.25 = 16, clear of
    // the implant's rows 36 to 45.
    tube.points = {"20,4,32", "24,4,32", "28,4,32"};
    tube.radii = {"1", "1", "1"};
    ASSERT_EQ(engine->SetTube("Tube_0", tube.Node().WriteXmlString()), 0);

    ASSERT_TRUE(engine->m_oglDib.MakeCurrent());
    enginetest::BeginSceneView(viewpoint, 64);
    engine->Draw3DObjects(&engine->m_implants, nullptr, &engine->m_tubes, adM, viewpoint);
    // Waits until drawing is complete; the pixels are read straight from memory below.
    glFinish();
    const unsigned char* p = engine->m_oglDib.Pixels();
    ASSERT_NE(p, nullptr);
    auto drawn = [&](int x, int y) {
      // Four bytes per pixel in rows of 64: pixel (48, 16) starts at byte 4 * (16 * 64 + 48) =
      // 4288. The fourth byte is ignored, and a pixel still at 0x40 in the other three counts as
      // background.
      const unsigned char* q = p + 4 * (static_cast<std::size_t>(y) * 64 + x);
      return !(q[0] == 0x40 && q[1] == 0x40 && q[2] == 0x40);
    };
    int implant = 0, tubePixels = 0, elsewhere = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        if (!drawn(x, y)) continue;
        // The box centre is at pixel (22, 41) and it reaches 5 pixels each way, giving columns 17
        // to 26 and rows 36 to 45. Its edges fall on pixel borders, so exactly 100 pixels are
        // expected. The tube's window has a margin around its nominal extent.
        if (x >= 17 && x < 27 && y >= 36 && y < 46)
          ++implant;
        else if (x >= 36 && x < 61 && y >= 10 && y < 23)
          ++tubePixels;
        else
          ++elsewhere;
      }
    EXPECT_EQ(implant, 100);
    EXPECT_EQ(elsewhere, 0);
    // Near both ends and three rows either side of the axis the tube covers the pixel, as its
    // radius is four rows. Six rows away, or at column 35 before its start, nothing may be drawn.
    EXPECT_TRUE(drawn(48, 16) && drawn(41, 16) && drawn(55, 16) && drawn(48, 13) && drawn(48, 19));
    EXPECT_FALSE(drawn(48, 22) || drawn(48, 10) || drawn(35, 16));
    // A lower bound only, since the tube's outline is approximated: 16 columns by 6 rows, against
    // 8 rows for the full diameter.
    EXPECT_GT(tubePixels, 16 * 6);
    engine->m_oglDib.ReleaseCurrent();

    // Releasing the volume also empties both registries and deletes the implants' display lists,
    // so the name saved in a is the only way left to check A's list.
    ASSERT_EQ(engine->ReleaseVolumeData(), 0);
    EXPECT_EQ(engine->m_implants.size(), 0u);
    EXPECT_EQ(engine->m_tubes.size(), 0u);
    EXPECT_FALSE(isList(a));
  });
}

}  // namespace
