/*
 * Exercises RenderSlice and RenderPanorama of CRenderingEngine through the requests they send and
 * the replies they decode. The fixture binds an engine to a document and swaps g_pfnRavoEForward;
 * a test then sets document or plane fields, may queue reply texts under a command name, calls the
 * engine, and inspects the recorded payloads, the return value, the image or the pending renders.
 * The document's m_dwNoCNode selects the request form, and each form is loaded back with its own
 * reader. The recorder and the function pointer are shared by the tests, so they rely on the
 * fixture's reset and restore.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nodetree/Loader.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "rendering/frame/RavoReturnValue.h"
#include "rendering/frame/RenderParams.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/proxy/tests/ProxyArch.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/SellanDoc.h"

namespace {

// The slice and panorama calls against a stand-in of the library's forward function: the proxy is
// bound to the real library (so it holds an engine instance), then its forward function is
// replaced by one that records each command and answers from a script.

using RcCall = proxytest::CScriptedCall;
using RcForward = proxytest::CScriptedForward;
const auto& RcReply = proxytest::ScriptedReply;
const auto& RcValue = proxytest::ValueOrMissing;

// A plane with every field set apart from its default; its szUID holds a Japanese character
// (one Shift_JIS pair) and a character beyond the BMP (a UTF-16 surrogate pair).
C3DSlicePlane RcPlane(const std::wstring& uid = L"Axial\u65E5\U0001F600") {
  C3DSlicePlane plane;
  // Components and neighbouring fields have different values, so a swapped axis or a mixed-up
  // field shows in the comparisons.
  plane.vectNormal = {0.25, -0.5, 0.75};
  plane.vectVertical = {0, 0.6, -0.8};
  plane.vectCenter = {20.5, 18.25, 15.125};
  plane.iBinning = 2;
  plane.fLayerThickness = 1.5;
  plane.iWidthPx = 256;
  plane.iHeightPx = 128;
  plane.fWidthVx = 40.5;
  plane.fHeightVx = 30.25;
  plane.fMMPerVoxel = 0.2;
  plane.szUID = uid;
  plane.bHighResolution = FALSE;
  return plane;
}

class RenderCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    m_engine = std::make_unique<CRenderingEngine>(
        (std::filesystem::path(ORVELLA_BIN_DIR) / "libRavoE.so").wstring());
    m_doc = std::make_unique<CEngineDocument>();
    ASSERT_TRUE(m_engine->Initialize_(m_doc.get()));
    ASSERT_FALSE(m_engine->GetInstanceId().empty());
    // Read after Initialize_, so that m_real holds the bound function. The recorder is emptied
    // before it goes live, so calls from an earlier test are not counted.
    m_real = g_pfnRavoEForward.load();
    RcForward::Get().Reset();
    g_pfnRavoEForward = &RcForward::Forward;
  }
  void TearDown() override {
    // Put back before Shutdown, so that whatever Shutdown sends through the pointer reaches the
    // library and not the script.
    g_pfnRavoEForward = m_real;
    m_engine->Shutdown();
  }

  static RcForward& Fake() { return RcForward::Get(); }
  // The calls of one command.
  static std::vector<RcCall> CallsOf(const std::string& command) {
    // Matches the exact command name and keeps the sending order. The calls are copied, so the
    // result outlives a later Reset.
    std::vector<RcCall> out;
    for (const RcCall& c : Fake().calls)
      if (c.command == command) out.push_back(c);
    return out;
  }
  // The strThreadId of each CancelJob sent, in order.
  static std::vector<std::string> Cancelled() {
    // Covers everything since the last Reset, so the identifiers accumulate over a test.
    std::vector<std::string> ids;
    for (const RcCall& c : CallsOf("CancelJob")) {
      CXmlBin bin;
      bin.LoadFromText(c.payload);
      ids.push_back(RcValue(bin.GetNode(), "strThreadId"));
    }
    return ids;
  }

  // Declared before the engine and the document, so the registry directory is set up before they
  // are created and goes away after them.
  orvtest::ScopedEnv m_registry{"HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("reg").c_str()};
  std::unique_ptr<CRenderingEngine> m_engine;
  // Destroyed before the engine, as it is declared later. The engine was given its raw pointer, so
  // Shutdown in TearDown has to come first.
  std::unique_ptr<CEngineDocument> m_doc;
  RavoEForwardProxyFunc m_real = nullptr;
};

TEST_F(RenderCalls, DwNoCNodeBitsOneToThreeChooseTheRecordForms) {
  // The record form is expected when m_dwNoCNode & 0xE is not zero. Thus 2, 4 and 8 each suffice,
  // 1 and 16 do not, and 0xFFFFFFF1, which has every bit except those three, still gives the node
  // form.
  const std::pair<DWORD, bool> kCases[] = {{15, true}, {1, false}, {0, false}, {2, true},
                                           {4, true},  {8, true},  {16, false}, {0xFFFFFFF1u, false}};
  const proxytest::Arch fixture(1.0, {40, 36, 31}, {{-10, 0, 0}, {0, 10, 0}, {10, 0, 0}});
  const CCurveData& arch = fixture.curve;
  for (const auto& [dwNoCNode, record] : kCases) {
    // Commands() lists all calls since the last reset, so without this the second case would also
    // see the commands of the first.
    Fake().Reset();
    m_doc->m_dwNoCNode = dwNoCNode;
    EXPECT_TRUE(m_engine->RenderSlice(RcPlane(), L"test", FALSE, nullptr));
    EXPECT_TRUE(m_engine->RenderPanorama(RcPlane(), arch));
    const std::vector<std::string> expected =
        record ? std::vector<std::string>{"RenderSlice2", "RenderPanorama2"}
               : std::vector<std::string>{"RenderSlice", "RenderPanorama"};
    EXPECT_EQ(Fake().Commands(), expected) << dwNoCNode;
  }
}

TEST_F(RenderCalls, SliceRecordCarriesThePlaneAndItsText) {
  // Has to be set before the call; it comes out as m_uiAddSliceMarking 1. The node test leaves it
  // alone and expects 0.
  m_doc->m_byAirwayMarking = 1;
  const C3DSlicePlane plane = RcPlane();
  ASSERT_TRUE(m_engine->RenderSlice(plane, L"test", FALSE, nullptr));
  ASSERT_EQ(CallsOf("RenderSlice2").size(), 1u);
  CLoadFromString loader(CallsOf("RenderSlice2")[0].payload, 1);
  CRenderSliceParams p;
  ASSERT_TRUE(p.Load(loader));
  // Nothing may be left over: a field added to the writer but not to the reader would fail here.
  EXPECT_EQ(loader.Remaining(), 0u);
  EXPECT_FALSE(p.m_bIsAsync);
  EXPECT_EQ(p.m_v3dNormal, CVector3Dd(0.25, -0.5, 0.75));
  // Exact equality holds even for 0.6, which has no exact binary form, because the record must
  // bring back the same double.
  EXPECT_EQ(p.m_v3dVertical, CVector3Dd(0, 0.6, -0.8));
  EXPECT_EQ(p.m_v3dCenter, CVector3Dd(20.5, 18.25, 15.125));
  EXPECT_EQ(p.m_iWidth, 256);
  EXPECT_EQ(p.m_iHeight, 128);
  EXPECT_EQ(p.m_uiBinning, 2u);
  EXPECT_EQ(p.m_dmmThickness, 1.5);
  EXPECT_EQ(p.m_dImagingAreaWidth, 40.5);
  EXPECT_EQ(p.m_dImagingAreaHeight, 30.25);
  EXPECT_EQ(p.m_iInterpolationType, 1);
  EXPECT_EQ(p.m_uiAddSliceMarking, 1u);
  // The UID in Shift_JIS: the Japanese character as its pair, the emoji as the default character.
  EXPECT_EQ(p.m_strUID, std::string("Axial\x93\xFA?"));
  EXPECT_EQ(p.m_strInstanceId, m_engine->GetInstanceId());
  // The plane's text as UTF-16LE bytes, read back into the same plane.
  const std::wstring text = plane.WriteXML();
  // Two bytes per UTF-16 unit, counted after conversion: U+1F600 is a surrogate pair and takes
  // four bytes, so the length of the wide text itself would be too small where wchar_t holds a
  // whole code point.
  EXPECT_EQ(p.m_strMetaData.size(), 2 * plat::ToUtf16(text).size());
  C3DSlicePlane back;
  ASSERT_TRUE(back.ReadXML(plat::FromUtf16LEBytes(p.m_strMetaData.data(), p.m_strMetaData.size())));
  // The plane text keeps the emoji that became a question mark in m_strUID.
  EXPECT_EQ(back.szUID, plane.szUID);
  EXPECT_EQ(back.vectCenter, plane.vectCenter);
}

TEST_F(RenderCalls, SliceNodeCarriesTheValueTexts) {
  m_doc->m_dwNoCNode = 1;
  const C3DSlicePlane plane = RcPlane();
  ASSERT_TRUE(m_engine->RenderSlice(plane, nullptr, TRUE, nullptr));
  ASSERT_EQ(CallsOf("RenderSlice").size(), 1u);
  CXmlBin request;
  ASSERT_TRUE(request.LoadFromText(CallsOf("RenderSlice")[0].payload));
  const CNode node = request.GetNode();
  EXPECT_EQ(node.GetName(), "RenderSlice");
  // Vector components carry fifteen decimals, while single doubles stay short, as in 1.5. The
  // szUID text has four hex digits per UTF-16 unit, high byte first. For U+1F600, subtracting
  // 0x10000 leaves 0xF600; its upper ten bits 0x3D give D83D and its lower ten bits 0x200 give
  // DE00.
  const std::pair<const char*, const char*> kValues[] = {
      {"strInstanceId", m_engine->GetInstanceId().c_str()},
      {"bIsAsync", "1"},
      {"uiImageType", "4"},
      {"ImageSize/iWidth", "256"},
      {"ImageSize/iHeight", "128"},
      {"Attitude/v3ddNormal", "0.250000000000000,-0.500000000000000,0.750000000000000"},
      {"Attitude/v3ddVertical", "0.000000000000000,0.600000000000000,-0.800000000000000"},
      {"Attitude/v3ddImageCenter", "20.500000000000000,18.250000000000000,15.125000000000000"},
      {"Slice/uiBinning", "2"},
      {"Slice/dmmThickness", "1.5"},
      {"Slice/dImagingAreaWidth", "40.5"},
      {"Slice/dImagingAreaHeight", "30.25"},
      {"Slice/iInterpolationType", "1"},
      {"uiAddSliceMarking", "0"},
      // "Axial", U+65E5, then U+1F600 as its two UTF-16 units.
      {"szUID", "0041007800690061006C65E5D83DDE00"},
  };
  for (const auto& [path, value] : kValues) EXPECT_EQ(RcValue(node, path), value) << path;
  // The cross-section text: all 2 x n bytes of its n UTF-16 units, in the third string.
  EXPECT_EQ(request.m_strData2, plat::ToUtf16LEBytes(plane.WriteXML()));
  EXPECT_EQ(request.m_strData2.size() % 2, 0u);
}

TEST_F(RenderCalls, PendingRendersCancelSupersededJobs) {
  for (const char* id : {"j1", "j2", "j3", "j4", "h1"})
    Fake().replies["RenderSlice2"].push_back(RcReply({{"ulReturnValue", "0"}, {"strThreadId", id}}));
  C3DSlicePlane low = RcPlane(L"P");
  // The copy keeps the identifier P, so both planes share one queue of pending renders.
  C3DSlicePlane high = low;
  high.bHighResolution = TRUE;
  auto queued = [&] {
    // Find returns null for a plane without an entry; the lambda treats that like an empty queue.
    const std::deque<std::string>* q = m_engine->GetPendingRenders().Find(L"P");
    return q ? *q : std::deque<std::string>{};
  };
  m_engine->RenderSlice(low, L"t", TRUE, nullptr);
  m_engine->RenderSlice(low, L"t", TRUE, nullptr);
  EXPECT_TRUE(Cancelled().empty());  // the second request cancels nothing
  // The third request finds j1 and j2 queued, cancels j1 and adds j3, so two low-resolution jobs
  // remain for the plane.
  m_engine->RenderSlice(low, L"t", TRUE, nullptr);
  EXPECT_EQ(Cancelled(), (std::vector<std::string>{"j1"}));
  EXPECT_EQ(queued(), (std::deque<std::string>{"j2", "j3"}));
  // A cancelled job is no longer awaited, even though it had been started.
  EXPECT_FALSE(m_engine->IsAwaitingRenderResult("j1"));
  EXPECT_TRUE(m_engine->IsAwaitingRenderResult("j3"));

  // Cancels j2 in the same way and leaves j3 and j4 for the next request.
  m_engine->RenderSlice(low, L"t", TRUE, nullptr);  // j4
  m_engine->RenderSlice(high, L"t", TRUE, nullptr);  // h1: cancels j3 and j4, oldest first
  EXPECT_EQ(Cancelled(), (std::vector<std::string>{"j1", "j2", "j3", "j4"}));
  EXPECT_TRUE(queued().empty());  // a high-resolution request leaves no identifier behind
  EXPECT_TRUE(m_engine->IsAwaitingRenderResult("h1"));  // its image is still taken
  // Cancel commands go before the request that supersedes them.
  EXPECT_EQ(Fake().Commands().back(), "RenderSlice2");
}

TEST_F(RenderCalls, SynchronousReplyFillsTheImageWithinTheLibrarysBuffer) {
  std::vector<unsigned short> library(1024 * 1024);  // the library's 2 MiB result buffer
  // The values run 3, 10, 17 and wrap at 65536. As 7 is odd, any 65536 neighbouring elements all
  // differ, so pixels read from a shifted position would not compare equal.
  for (std::size_t i = 0; i < library.size(); ++i) library[i] = static_cast<unsigned short>(i * 7 + 3);
  // The reply carries the buffer's address as decimal text, so the vector must not be resized
  // while replies that name it are in use.
  const std::string address = std::to_string(reinterpret_cast<std::intptr_t>(library.data()));
  auto reply = [&](const char* w, const char* h, const std::string& at) {
    return RcReply({{"ulReturnValue", "0"}, {"iWidth", w}, {"iHeight", h}, {"iBytePerPixel", "2"},
                    {"ulImageType", "4"}, {"ulElapsedTime", "5"}, {"pucImage", at}});
  };
  struct Case {
    const char* what;
    std::string reply;
    bool filled;
    int width, height;
  };
  // 1024 x 1024 pixels of 2 bytes are 2097152 bytes, exactly the buffer; row 1025 would add 2048
  // bytes and is refused as a whole, not clipped. The negative pair has the positive product 6, so
  // a check of the product alone would let it through.
  const Case kCases[] = {
      {"256 x 128", reply("256", "128", address), true, 256, 128},
      {"the whole buffer", reply("1024", "1024", address), true, 1024, 1024},
      {"one row beyond the buffer", reply("1024", "1025", address), false, 0, 0},
      {"zero address", reply("256", "128", "0"), false, 0, 0},
      {"no size", reply("0", "128", address), false, 0, 0},
      {"negative size", reply("-2", "-3", address), false, 0, 0},
      {"failed render (no fields)", RcReply({{"ulReturnValue", "4294967295"}}), false, 0, 0},
  };
  for (const Case& c : kCases) {
    Fake().replies["RenderSlice2"].push_back(c.reply);
    CArray2D<unsigned short> image(0, 2, 0, 1);
    // Marks the 3 x 2 image, so that a refused reply can be shown to leave both its bounds and its
    // pixels alone.
    image(1, 1) = 77;
    // TRUE is expected in every row, even for the failed render: it tells that a reply was
    // decoded, not that pixels arrived. A caller has to look at the image for that.
    EXPECT_TRUE(m_engine->RenderSlice(RcPlane(), L"t", FALSE, &image)) << c.what;
    if (c.filled) {
      EXPECT_EQ(image.m_iXMin, 0) << c.what;
      EXPECT_EQ(image.m_iXMax, c.width - 1) << c.what;
      EXPECT_EQ(image.m_iYMin, 0) << c.what;
      EXPECT_EQ(image.m_iYMax, c.height - 1) << c.what;
      // The rows lie one after another without padding, so one compare covers the image. The cast
      // makes the product a size_t from the first factor on.
      EXPECT_EQ(std::memcmp(image.m_ptData, library.data(), std::size_t(c.width) * c.height * 2), 0) << c.what;
    } else {
      EXPECT_EQ(image.m_iXMax, 2) << c.what;  // untouched
      EXPECT_EQ(image(1, 1), 77) << c.what;
    }
  }
  // A null image: the reply is decoded, nothing is read.
  Fake().replies["RenderSlice2"].push_back(reply("256", "128", "1"));
  // The reply names address 1, so an attempt to read pixels from it would most likely crash the
  // test.
  EXPECT_TRUE(m_engine->RenderSlice(RcPlane(), L"t", FALSE, nullptr));
  // Synchronous requests queue no job.
  EXPECT_EQ(m_engine->GetPendingRenders().PlaneCount(), 0u);
}

TEST_F(RenderCalls, EmptyOrUnparsableRepliesAreFailures) {
  CCurveData arch;
  for (const char* bad : {"", "garbage that is no triple"}) {
    // No reply is queued for either command here, so each call gets this text.
    Fake().defaultReply = bad;
    CArray2D<unsigned short> image(0, 2, 0, 1);
    EXPECT_FALSE(m_engine->RenderSlice(RcPlane(L"E"), L"t", TRUE, &image)) << bad;
    EXPECT_FALSE(m_engine->RenderSlice(RcPlane(L"E"), L"t", FALSE, &image)) << bad;
    EXPECT_EQ(image.m_iXMax, 2);
    EXPECT_FALSE(m_engine->RenderPanorama(RcPlane(), arch)) << bad;
  }
  // Nothing was queued for the plane: no job was named.
  EXPECT_EQ(m_engine->GetPendingRenders().Find(L"E"), nullptr);
}

TEST_F(RenderCalls, UnboundProxySendsNothing) {
  // Reset follows Shutdown, so that anything Shutdown sends is not counted below. TearDown calls
  // Shutdown again, so a second call has to be harmless.
  m_engine->Shutdown();
  Fake().Reset();
  CArray2D<unsigned short> image;
  CCurveData arch;
  EXPECT_FALSE(m_engine->RenderSlice(RcPlane(), L"t", FALSE, &image));
  EXPECT_FALSE(m_engine->RenderPanorama(RcPlane(), arch));
  EXPECT_TRUE(Fake().calls.empty());
}

// Panorama: fMMPerVoxel 0.2 x fHeightVx 400 = 80 mm, width 1024, seven arch points about the volume
// centre (the document's voxel counts halved).
TEST_F(RenderCalls, PanoramaSendsGeometryAndArchInBothForms) {
  m_doc->m_dXLen = 40;
  m_doc->m_dYLen = 36;
  m_doc->m_dZLen = 31;
  C3DSlicePlane plane = RcPlane(L"Pano");
  plane.fHeightVx = 400;
  plane.iWidthPx = 1024;
  plane.fLayerThickness = 12.5;
  std::vector<CVector3Dd> offsets;
  // Runs from (-3, 4.5, 0) to (3, 4.5, 0.6); the growing third component lets the test see whether
  // the points are flattened.
  for (int i = 0; i < 7; ++i) offsets.push_back({i - 3.0, (i - 3.0) * (i - 3.0) * 0.5, 0.1 * i});
  const proxytest::Arch fixture(1.0, {40, 36, 31}, offsets);
  const CCurveData& arch = fixture.curve;
  // The points pressed along the attitude's up into the plane through the volume centre.
  std::vector<CVector3Dd> inVolume;
  // The centre is (20, 18, 15.5), half of 40, 36 and 31. The last offset (3, 4.5, 0.6) is expected
  // at (23, 22.5, 15.5), its own height gone.
  for (const CVector3Dd& p : offsets) inVolume.push_back(CVector3Dd(p.x + 20, p.y + 18, 15.5));

  ASSERT_TRUE(m_engine->RenderPanorama(plane, arch));
  ASSERT_EQ(CallsOf("RenderPanorama2").size(), 1u);
  CLoadFromString loader(CallsOf("RenderPanorama2")[0].payload, 1);
  CRenderPanoramaParams record;
  ASSERT_TRUE(record.Load(loader));
  EXPECT_EQ(record.m_v3dUp, CVector3Dd(0, 0.6, -0.8));
  // Compared with a tolerance because 0.2 has no exact binary form, so the product with 400 may
  // miss 80 by a rounding step.
  EXPECT_DOUBLE_EQ(record.m_dmmImageHeight, 80.0);
  EXPECT_EQ(record.m_dmmThickness, 12.5);
  EXPECT_EQ(record.m_ipixelImageWidth, 1024);
  EXPECT_EQ(record.m_arch.m_vecv3ddControlPoints, inVolume);
  EXPECT_EQ(record.m_strInstanceId, m_engine->GetInstanceId());
  EXPECT_EQ(record.m_strMetaData, plat::ToUtf16LEBytes(plane.WriteXML()));

  // The document is consulted on each call, so the same engine switches form without a new
  // Initialize_.
  m_doc->m_dwNoCNode = 1;
  ASSERT_TRUE(m_engine->RenderPanorama(plane, arch));
  ASSERT_EQ(CallsOf("RenderPanorama").size(), 1u);
  CXmlBin request;
  ASSERT_TRUE(request.LoadFromText(CallsOf("RenderPanorama")[0].payload));
  const CNode node = request.GetNode();
  std::vector<std::string> children;
  for (const CNode& child : node.Children()) children.push_back(child.GetName());
  // Comparing whole vectors fixes the order of the children as well as their names.
  EXPECT_EQ(children, (std::vector<std::string>{"CCardinalSpline3D", "strInstanceId", "v3ddUp", "dmmImageHeight",
                                                "dmmThickness", "ipixelImageWidth", "dError"}));
  const CNode points = node.GetCopyByPath("CCardinalSpline3D/ControlPoints");
  // An ASSERT, since the loop indexes inVolume once per child and that vector has seven elements.
  ASSERT_EQ(points.Children().size(), 7u);
  std::size_t i = 0;
  for (const CNode& point : points.Children()) {
    EXPECT_EQ(point.GetName(), "Point");
    const CVector3Dd& p = inVolume[i++];
    const CNameValue* value = point.FindAttribute("value");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValue(), plat::FormatText("%.15f,%.15f,%.15f", p.x, p.y, p.z));
  }
  EXPECT_EQ(RcValue(node, "strInstanceId"), m_engine->GetInstanceId());
  EXPECT_EQ(RcValue(node, "v3ddUp"), "0.000000000000000,0.600000000000000,-0.800000000000000");
  EXPECT_EQ(RcValue(node, "dmmImageHeight"), "80");
  EXPECT_EQ(RcValue(node, "dmmThickness"), "12.5");
  EXPECT_EQ(RcValue(node, "ipixelImageWidth"), "1024");
  EXPECT_EQ(RcValue(node, "dError"), "0.1");
  EXPECT_EQ(request.m_strData2, plat::ToUtf16LEBytes(plane.WriteXML()));
}

TEST_F(RenderCalls, PanoramaResultFollowsTheErrorText) {
  // Success needs an error text that is missing, empty or exactly OK. The last case fails on
  // lower-case letters although its ulReturnValue is 0, so a zero code alone is not enough.
  const std::pair<std::string, BOOL> kCases[] = {
      {RcReply({{"ulReturnValue", "0"}, {"strErrorString", ""}, {"strThreadId", "p1"}}), TRUE},
      {RcReply({{"ulReturnValue", "0"}, {"strErrorString", "OK"}, {"strThreadId", "p2"}}), TRUE},
      {RcReply({{"ulReturnValue", "0"}, {"strThreadId", "p3"}}), TRUE},  // no strErrorString
      {RcReply({{"ulReturnValue", "4294967295"}, {"strErrorString", "The arch is too short."}}), FALSE},
      {RcReply({{"ulReturnValue", "0"}, {"strErrorString", "ok"}}), FALSE},
  };
  // A default-built curve will do, as the result checked here comes from the reply.
  CCurveData arch;
  for (const auto& [reply, result] : kCases) {
    Fake().replies["RenderPanorama2"].push_back(reply);
    EXPECT_EQ(m_engine->RenderPanorama(RcPlane(), arch), result) << reply;
  }
  // Panorama jobs are awaited for their images and never cancelled by a later panorama.
  EXPECT_TRUE(m_engine->IsAwaitingRenderResult("p1"));
  EXPECT_TRUE(m_engine->IsAwaitingRenderResult("p3"));
  // The calls share one plane identifier and a low resolution; with slices, the third named job
  // would have cancelled the first.
  EXPECT_TRUE(Cancelled().empty());
}

}  // namespace
