// The volume load, table and airway calls as sent and their events as handled: the proxy is bound to
// the probe library, then its forward function is replaced by one that records each request and
// answers from a script; events go straight to the handlers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "rendering/frame/RavoReturnValue.h"
#include "viewer/proxy/LutForMarking.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/tests/ProxyTestTools.h"

namespace {

// The forward function is a plain static function with no object of its own, so its record and its
// prepared answers live in one instance reached through Get(). Constructing an LtProxy replaces
// that instance's contents, which keeps cases apart but also means that two proxies alive at once
// share one record.
struct LtScript {
  static LtScript& Get() {
    static LtScript script;
    return script;
  }
  // The payload is parsed into a CXmlBin before it is stored, so tests look at nodes and data
  // strings and not at raw text. The answer is the next one queued for the command, taken off the
  // queue as it is given.
  static std::string Forward(const std::string& command, const std::string& payload) {
    LtScript& s = Get();
    CXmlBin request;
    request.LoadFromText(payload);
    s.commands.push_back(command);
    s.requests.push_back(request);
    auto it = s.replies.find(command);
    // With nothing queued the request counts as accepted (result 0), so a test scripts just the
    // answers it cares about. A queued empty string is different: it is handed back as it is and
    // stands for no reply.
    if (it == s.replies.end() || it->second.empty()) return CRavoReturnValue(0, "", "", "").SaveToString();
    std::string reply = it->second.front();
    it->second.pop_front();
    return reply;
  }
  // commands[i] and requests[i] describe the same call, because Forward appends to both. A
  // reference into requests holds only until the next recorded call or the next LtProxy.
  std::vector<std::string> commands;
  std::vector<CXmlBin> requests;
  // Answers wait per command, first in, first out; once a queue is used up its command falls back
  // to the accepting answer.
  std::map<std::string, std::deque<std::string>> replies;
};

std::string LtValue(const CNode& node, const std::string& path) {
  return node.GetCopyByPath(path).GetAttribute("value").GetValue();
}

// Names come in document order with repeats kept, so comparing the list with an expected one
// checks the order and the absence of extra elements as well as their presence.
std::vector<std::string> LtChildNames(const CNode& node) {
  std::vector<std::string> names;
  for (const CNode& child : node.Children()) names.push_back(child.GetName());
  return names;
}

// A document that records the proxy's calls in order and keeps what they carried.
class LtDoc : public CEngineDocument {
 public:
  void AbandonCurrentCTTaskData() override { calls.push_back("Abandon"); }
  void UpdateAllViews(void*, LPARAM lHint, void*) override {
    // The # flag writes the 0x prefix that the expected strings contain, as in "Update 0x70".
    calls.push_back(plat::FormatText("Update %#lx", static_cast<unsigned long>(lHint)));
  }
  void SetBusy(bool bBusy) override {
    calls.push_back(bBusy ? "Busy" : "NotBusy");
    // The base call keeps m_bBusy true to the last request, so a test can check the state itself
    // besides the recorded "Busy" and "NotBusy".
    CEngineDocument::SetBusy(bBusy);
  }
  void SendMarkingLUTToEngine() override { calls.push_back("SendMarkingLUT"); }
  void UpdateRavoLUTForMarking() override { calls.push_back("UpdateMarkingLUT"); }
  bool ShowBinningChangedWarning(int iRequested, int iReported) override {
    calls.push_back(plat::FormatText("Warning %d->%d", iRequested, iReported));
    // The scripted answer to "do not show again"; one of the binning cases sets it to see the
    // registry value turned to 0.
    return bDontShowAgain;
  }
  void OnVolumeLoaded(const CVolumeInfo& rinfo, const std::wstring& strStatusID, const std::wstring& strMetaData,
                      double dHUSlope, double dHUIntercept, int iHUReliability, double dWindowWidth, double dWindowCenter,
                      bool bInformNexa, bool bInitialLutAdopted) override {
    calls.push_back("VolumeLoaded");
    info = rinfo;
    status = strStatusID;
    meta = strMetaData;
    slope = dHUSlope;
    intercept = dHUIntercept;
    reliability = iHUReliability;
    width = dWindowWidth;
    center = dWindowCenter;
    inform = bInformNexa;
    adopted = bInitialLutAdopted;
    // The base class must still run, since tests read back what it keeps, such as m_dXLen and
    // m_dVoxelSizeZ. Without this call those members would hold their earlier values.
    CEngineDocument::OnVolumeLoaded(rinfo, strStatusID, strMetaData, dHUSlope, dHUIntercept, iHUReliability, dWindowWidth,
                               dWindowCenter, bInformNexa, bInitialLutAdopted);
  }
  void OnHistogramLoaded(const std::uint64_t* pCounts, std::size_t nBytes, short sMinLevel, short sMaxLevel) override {
    calls.push_back("Histogram");
    // Only whole 8-byte counts are copied: 13 bytes give one count and the last 5 bytes are left
    // out. The raw size is kept beside it so that both can be checked.
    counts.assign(pCounts, pCounts + nBytes / 8);
    histogramBytes = nBytes;
    minLevel = sMinLevel;
    maxLevel = sMaxLevel;
    // Calling the base directly clears the flag without adding "NotBusy" to calls, so a "NotBusy"
    // found there came through the virtual SetBusy.
    CEngineDocument::SetBusy(false);  // as the document does
  }
  // Progress goes to its own list and leaves the call order in calls undisturbed.
  void OnAirwayMarkingProgress(float fPercentage, int) override { percents.push_back(fPercentage); }
  void SetToolMode(int iMode, int) override { calls.push_back(plat::FormatText("Tool %d", iMode)); }
  void OnAirwayMarked(const C3DVectorD& point, const short* pasMode, int iModeCount) override {
    calls.push_back("AirwayMarked");
    airwayPoint = point;
    // A null pointer means that the event had no valid modes. Otherwise the two values are copied
    // out here, so the test does not depend on how long the pointer stays good.
    hasModes = pasMode != nullptr;
    if (pasMode) modes = {pasMode[0], pasMode[1]};
    modeCount = iModeCount;
    CEngineDocument::SetBusy(false);  // as the document does
  }
  // Unlike OnAirwayMarked this leaves the busy flag alone, so the "NotBusy" expected after a
  // failure has to come from the proxy.
  void OnAirwayMarkingFailed() override { calls.push_back("AirwayFailed"); }

  std::vector<std::string> calls;
  bool bDontShowAgain = false;
  CVolumeInfo info;
  std::wstring status, meta;
  double slope = 0, intercept = 0, width = 0, center = 0;
  // -9 is none of the results the reliability cases expect, so an OnVolumeLoaded that never
  // arrived cannot pass for a real value. The -1 point further down serves the airway cases in the
  // same way.
  int reliability = -9;
  bool inform = false, adopted = false;
  std::vector<std::uint64_t> counts;
  std::size_t histogramBytes = 0;
  short minLevel = 0, maxLevel = 0;
  std::vector<float> percents;
  C3DVectorD airwayPoint{-1, -1, -1};
  bool hasModes = false;
  std::vector<short> modes;
  int modeCount = 0;
};

// One bound proxy with its document and registry directory. Member order matters: the environment
// variable is set before the document and the engine are built, and destruction runs backwards, so
// the engine goes before the document whose address it was given.
struct LtProxy {
  LtProxy() : engine(plat::FromUtf8(proxytest::ProbeLibraryPath())) {
    proxytest::App();
    engine.Initialize_(&doc);  // binds; the probe has no InitEngine
    // The script is emptied after binding and before the recording function goes in, so each new
    // LtProxy starts with no commands and no queued answers. Storing the function before
    // Initialize_ would risk the binding putting the library's own function back over it.
    LtScript::Get() = LtScript();
    g_pfnRavoEForward.store(&LtScript::Forward);
  }
  orvtest::ScopedEnv registry{"HALVEX_REGISTRY_DIR", orvtest::MakeTempDir("ltreg").c_str()};
  LtDoc doc;
  CRenderingEngine engine;
};

// The event passes through text and the parser and is not assembled as a node, so handlers get it
// in the form that parsing produces. data1 and data2 become the second and third strings of the
// triple, for binary tables and for parameter documents.
CXmlBin LtEvent(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values,
                const std::string& data1 = "", const std::string& data2 = "") {
  CXmlBin bin;
  bin.LoadFromText(proxytest::EventText(name, values, data1, data2));
  return bin;
}

// A well-formed reply with result -1, as opposed to text that cannot be read as a reply at all.
std::string LtRefusal() { return CRavoReturnValue(-1, "", "", "").SaveToString(); }

// ---- volume load ----

TEST(LoadVolumeCall, RequestCarriesSettingsTemplateAndParametersThatComeBackWithTheEvent) {
  LtProxy p;
  // The two filters differ in type, binning and radius, so a value taken from the wrong filter
  // shows up in the expected list below.
  p.doc.m_filterSlice = {2, 3, 1};
  p.doc.m_filterRavo = {1, 2, 0};
  const std::filesystem::path dir = orvtest::MakeTempDir("ltvol");
  // Japanese characters and a space in the name test both ways the path is sent: in code page 932
  // and as hexadecimal wide text.
  const std::wstring path = plat::FromUtf8((dir / plat::ToUtf8(L"\u65E5\u672C CT.vol")).string());
  // The file has to exist, because LoadVolume sends nothing for a path without one; its content
  // does not matter here.
  std::ofstream(dir / plat::ToUtf8(L"\u65E5\u672C CT.vol")) << "x";

  // The metadata holds characters that XML must escape and the status holds an accented letter, so
  // a parameter document built without escaping or in a narrow code page would not read back
  // equal.
  ASSERT_TRUE(p.engine.LoadVolume(path.c_str(), L"ST-\u00E9", 400, 1000.5, L"a<b & \"c\""));
  ASSERT_EQ(LtScript::Get().commands, std::vector<std::string>{"LoadVolume"});
  const CXmlBin& request = LtScript::Get().requests[0];
  const CNode node = request.GetNode();
  EXPECT_EQ(LtChildNames(node), (std::vector<std::string>{"strInstanceId", "strFullPathNameVolume",
                                                          "strhexwstrFullPathNameVolume", "strComments", "iFilterType",
                                                          "iBinning", "iRadius", "iFilterTypeForRavo", "iBinningForRavo",
                                                          "iRadiusForRavo", "InitialLUT"}));
  EXPECT_EQ(plat::CodePageToWide(LtValue(node, "strFullPathNameVolume"), 932), path);
  EXPECT_EQ(DecodeHexWide(LtValue(node, "strhexwstrFullPathNameVolume")), path);
  const char* const expected[][2] = {{"iFilterType", "2"}, {"iBinning", "3"}, {"iRadius", "1"},
                                     {"iFilterTypeForRavo", "1"}, {"iBinningForRavo", "2"}, {"iRadiusForRavo", "0"},
                                     {"InitialLUT/CMultiVOI/iVOICount", "1"},
                                     {"InitialLUT/CMultiVOI/CVOI2/iOpacityCurveType", "3"},
                                     {"InitialLUT/CMultiVOI/CVOI2/fOpacity", "1"},
                                     {"InitialLUT/CMultiVOI/CVOI2/fWindowSharpness", "0"}};
  for (const auto& [path, value] : expected) EXPECT_EQ(LtValue(node, path), value) << path;
  const CNode voi = node.GetCopyByPath("InitialLUT/CMultiVOI/CVOI2");
  EXPECT_EQ(voi.GetAttribute("index").GetValue(), "0");
  EXPECT_EQ(DecodeHexWide(LtValue(voi, "strhexwstrName")), L"New VOI");
  // Two colours in the red-low form as unsigned decimals: 0x0054E0 and 0xFFFFFF.
  std::vector<std::pair<std::string, std::string>> colours;
  // The colours share the element name dwColor and differ in their pos attribute, so a lookup by
  // path cannot tell them apart and the children are walked instead. 0x0054E0 is 21728 in decimal:
  // red 0xE0 in the low byte, then green 0x54 and blue 0.
  for (const CNode& child : voi.Children())
    if (child.GetName() == "dwColor") colours.emplace_back(child.GetAttribute("pos").GetValue(), child.GetAttribute("value").GetValue());
  EXPECT_EQ(colours, (std::vector<std::pair<std::string, std::string>>{{"0", "21728"}, {"1", "16777215"}}));
  EXPECT_TRUE(request.m_strData1.empty());

  // The parameter document (UTF-16LE, no terminating zero) reads back with an independent parser...
  const std::string& bytes = request.m_strData2;
  // UTF-16 takes two bytes a unit, so an odd size would mean a cut or padded text.
  ASSERT_EQ(bytes.size() % 2, 0u);
  CXmlDocument parameters;
  ASSERT_TRUE(parameters.SetText(plat::FromUtf16LEBytes(bytes.data(), bytes.size())));
  EXPECT_EQ(parameters.GetValue(L"/LoadVolumeParameters/strStatusUID", L"?"), L"ST-\u00E9");
  EXPECT_EQ(parameters.GetValue(L"/LoadVolumeParameters/dWindowCenter", L"?"), L"1000.5");
  EXPECT_EQ(parameters.GetValue(L"/LoadVolumeParameters/strUnformattedMetaData", L"?"), L"a<b & \"c\"");

  // ...and comes back to the document with the finished event.
  p.engine.OnLoadVolumeFinished(LtEvent("OnLoadVolumeFinished", {{"ulReturnValue", "0"}, {"VolumeInfo/iBinning", "3"},
                                                                 {"VolumeInfo/iBinningForRavo", "2"}},
                                        "", bytes));
  EXPECT_EQ(p.doc.status, L"ST-\u00E9");
  EXPECT_EQ(p.doc.meta, L"a<b & \"c\"");
  EXPECT_EQ(p.doc.width, 400);
  EXPECT_EQ(p.doc.center, 1000.5);

  // Without metadata no element is written and the document receives an empty text.
  ASSERT_TRUE(p.engine.LoadVolume(path.c_str(), L"S", 1, 2, nullptr));
  // The second call may have moved the vector's elements, so request and bytes from the first call
  // are not used from here on; this reference is taken fresh.
  const std::string& second = LtScript::Get().requests[1].m_strData2;
  EXPECT_EQ(plat::FromUtf16LEBytes(second.data(), second.size()).find(L"strUnformattedMetaData"), std::wstring::npos);
  p.engine.OnLoadVolumeFinished(LtEvent("OnLoadVolumeFinished", {{"ulReturnValue", "0"}}, "", second));
  EXPECT_EQ(p.doc.meta, L"");
  EXPECT_EQ(p.doc.center, 2);
}

TEST(LoadVolumeCall, NothingIsSentForAMissingFileOrAnUnboundProxy) {
  LtProxy p;
  // The directory exists and only the file is absent, so the refusal comes from the check on the
  // file.
  const std::wstring missing = (orvtest::MakeTempDir("ltmiss") / "none.vol").wstring();
  EXPECT_FALSE(p.engine.LoadVolume(missing.c_str(), L"S", 1, 2, nullptr));
  p.engine.Shutdown();
  // The recording function is put in place again after Shutdown, so the empty command list below
  // shows that the proxy itself held the request back. The file exists this time, which leaves the
  // lost binding as the reason for the refusal.
  g_pfnRavoEForward.store(&LtScript::Forward);
  LtScript::Get() = LtScript();
  const std::wstring present = (orvtest::MakeTempDir("ltpres") / "v.vol").wstring();
  std::ofstream(std::filesystem::path(present)) << "x";
  EXPECT_FALSE(p.engine.LoadVolume(present.c_str(), L"S", 1, 2, nullptr));
  EXPECT_TRUE(LtScript::Get().commands.empty());
  // Not even "Abandon" or a busy change reaches the document when nothing was sent.
  EXPECT_TRUE(p.doc.calls.empty());
}

TEST(LoadVolumeFinished, FillsTheVolumeDescriptionWithItsDefaults) {
  LtProxy p;
  // Both binnings match the ones in the event, so no warning can slip into the exact call list
  // that follows.
  p.doc.m_filterSlice.iBinning = 2;
  p.doc.m_filterRavo.iBinning = 2;
  const std::vector<std::pair<std::string, std::string>> values = {
      {"ulReturnValue", "0"}, {"VolumeInfo/iBinning", "2"}, {"VolumeInfo/iBinningForRavo", "2"},
      {"VolumeInfo/iXLen", "200"}, {"VolumeInfo/iYLen", "180"}, {"VolumeInfo/iZLen", "150"},
      {"VolumeInfo/iOriginalXLen", "400"}, {"VolumeInfo/iOriginalYLen", "360"}, {"VolumeInfo/iOriginalZLen", "300"},
      {"VolumeInfo/dVoxelSizeX", "0.25"}, {"VolumeInfo/dVoxelSizeY", "0.5"}, {"VolumeInfo/dVoxelSizeZ", "0.125"},
      {"VolumeInfo/dInitialAngleInDegree", "-12.5"}, {"VolumeInfo/fF2SIntercept", "-1000"},
      {"VolumeInfo/fS2HuIntercept", "-1024"}, {"VolumeInfo/strReconstructionFilterId", "R1"},
      {"VolumeInfo/strVolumeFilterId", "V2"}, {"VolumeInfo/strAcquisitionModeId", "A3"},
      {"InitialLut/CMultiVOI/iVOICount", "1"}};
  p.engine.OnLoadVolumeFinished(LtEvent("OnLoadVolumeFinished", values));
  EXPECT_EQ(p.doc.calls, (std::vector<std::string>{"Abandon", "UpdateMarkingLUT", "VolumeLoaded"}));
  const CVolumeInfo& i = p.doc.info;
  EXPECT_EQ(i.m_iBinning, 2);
  // Current and original lengths are compared together and all six differ, so a swapped axis or a
  // mix of the two sets fails.
  EXPECT_EQ((std::vector<double>{i.m_dXLen, i.m_dYLen, i.m_dZLen, i.m_dOriginalXLen, i.m_dOriginalYLen, i.m_dOriginalZLen}),
            (std::vector<double>{200, 180, 150, 400, 360, 300}));
  EXPECT_EQ((std::vector<double>{i.m_dVoxelSizeX, i.m_dVoxelSizeY, i.m_dVoxelSizeZ}), (std::vector<double>{0.25, 0.5, 0.125}));
  EXPECT_EQ(i.m_dInitialAngleInDegree, -12.5);
  EXPECT_EQ(i.m_dAntiAliasingAngleInDegree, 45);  // missing: 45
  EXPECT_EQ(i.m_dF2SSlope, 0);                     // missing: read plainly, the record's 1.0 is overwritten
  EXPECT_EQ(i.m_dF2SIntercept, -1000);
  EXPECT_EQ(p.doc.slope, 1);  // missing: 1
  EXPECT_EQ(p.doc.intercept, -1024);
  // Joining the three different identifiers checks each of them and its place in a single
  // comparison.
  EXPECT_EQ(i.m_strReconstructionFilterId + i.m_strVolumeFilterId + i.m_strAcquisitionModeId, "R1V2A3");
  // No parameter document: empty texts and the window at -1.
  EXPECT_EQ(p.doc.status, L"");
  EXPECT_EQ(p.doc.width, -1.0);
  EXPECT_EQ(p.doc.center, -1.0);
  EXPECT_TRUE(p.doc.inform);
  // A document without volumes of interest adopts the event's table.
  EXPECT_TRUE(p.doc.adopted);
  EXPECT_NE(p.doc.m_strInitialLut.find(L"<CMultiVOI"), std::wstring::npos);
  EXPECT_NE(p.doc.m_strInitialLut.find(L"iVOICount"), std::wstring::npos);
  // The stub document keeps the volume parameters the airway handling uses.
  EXPECT_EQ(p.doc.m_dXLen, 200);
  EXPECT_EQ(p.doc.m_dVoxelSizeZ, 0.125);

  // With volumes of interest the document keeps its tables and sends them again.
  LtProxy q;
  // One volume of interest is enough to turn the choice: the document's own tables win,
  // "SendMarkingLUT" appears ahead of "UpdateMarkingLUT", and the event's table is not adopted
  // although the event is the same.
  q.doc.m_nVOICount = 1;
  q.doc.m_filterSlice.iBinning = 2;
  q.doc.m_filterRavo.iBinning = 2;
  q.engine.OnLoadVolumeFinished(LtEvent("OnLoadVolumeFinished", values));
  EXPECT_EQ(q.doc.calls, (std::vector<std::string>{"Abandon", "SendMarkingLUT", "UpdateMarkingLUT", "VolumeLoaded"}));
  EXPECT_FALSE(q.doc.adopted);
  EXPECT_EQ(q.doc.m_strInitialLut, L"");
}

// The initial table goes to the debugger output through the debug stream: one block, cut at 4999
// characters.
TEST(LoadVolumeFinished, TheInitialTableGoesToTheDebugStream) {
  orvtest::ScopedEnv attached("HALVEX_DEBUG_OUTPUT", "1");
  // The name of 8 characters leaves the table short enough to be written whole; the one of 6000
  // pushes it past the cut. substr(0, 4999) describes both, since it returns the full text when
  // that is shorter.
  for (const std::size_t name : {std::size_t{8}, std::size_t{6000}}) {
    SCOPED_TRACE(name);
    LtProxy p;
    const std::vector<std::pair<std::string, std::string>> values = {
        {"ulReturnValue", "0"},
        {"InitialLut/CMultiVOI/CVOI2/strhexwstrName", std::string(name, 'A')},
        {"InitialLut/CMultiVOI/iVOICount", "1"}};
    // Capturing starts after the proxy is built, so whatever its setup writes is not compared.
    testing::internal::CaptureStderr();
    p.engine.OnLoadVolumeFinished(LtEvent("OnLoadVolumeFinished", values));
    const std::string written = testing::internal::GetCapturedStderr();
    const std::string table = plat::ToUtf8(p.doc.m_strInitialLut);
    // The full name must be in the document's table even for 6000 characters: the cut applies to
    // the debug output and not to the table that is kept.
    ASSERT_NE(table.find(std::string(name, 'A')), std::string::npos);
    EXPECT_EQ(written, table.substr(0, 4999));
  }
}

TEST(LoadVolumeFinished, HounsfieldReliabilityAndModality) {
  struct Case {
    const char* reliability;  // iHuValueReliability; null: missing
    const char* reliable;     // bIsReliableHuValue; null: missing
    int iDebug;               // iHUReliability in the registry; -2: absent
    const char* modality;     // null: missing
    int expected;
    bool tomosynthesis;
  };
  // A reliability of -1 hands the decision to the yes/no flag, where 1 gives 2 and 0 gives 0;
  // other values stand whatever the flag says. A registry value of 0 or more replaces the result
  // and is limited to 2, so 5 gives 2, while -1 there leaves the event's 2 alone. Tomosynthesis
  // needs exactly "TS": "ts" does not count.
  const Case cases[] = {
      {"-1", "1", -2, "TS", 2, true},  {"-1", "0", -2, "ts", 0, false}, {"1", "1", -2, "", 1, false},
      {"1", "0", -2, nullptr, 1, false}, {nullptr, nullptr, -2, "CT", 0, false}, {"0", "1", -2, "TS", 0, true},
      {"1", "0", 5, "TS", 2, true},     {"2", "0", -1, nullptr, 2, false}, {"2", "0", 0, nullptr, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.reliability ? c.reliability : "-") << " " << (c.reliable ? c.reliable : "-")
                                    << " debug " << c.iDebug);
    LtProxy p;
    if (c.iDebug != -2) {
      // The key lives only in this block and is written before the event is handled. Its registry
      // directory belongs to this case's LtProxy, so an override does not carry over to the next
      // case.
      CRegistryEx key(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Debug", 1);
      ASSERT_TRUE(key.WriteInt(L"iHUReliability", c.iDebug));
    }
    std::vector<std::pair<std::string, std::string>> values = {{"ulReturnValue", "0"}, {"VolumeInfo/iBinning", "1"},
                                                               {"VolumeInfo/iBinningForRavo", "1"}};
    // A null leaves the element out altogether, which is a different input from an empty value
    // such as the modality "" in the third case.
    if (c.reliability) values.emplace_back("VolumeInfo/iHuValueReliability", c.reliability);
    if (c.reliable) values.emplace_back("VolumeInfo/bIsReliableHuValue", c.reliable);
    if (c.modality) values.emplace_back("DataType/strModality", c.modality);
    p.engine.OnLoadVolumeFinished(LtEvent("OnLoadVolumeFinished", values));
    EXPECT_EQ(p.doc.reliability, c.expected);
    EXPECT_EQ(p.doc.info.m_bIsTomosynthesis, c.tomosynthesis);
  }
}

TEST(LoadVolumeFinished, ReportedBinningsAreWrittenBackAndWarnedAbout) {
  struct Case {
    int sliceAsked, ravoAsked, sliceReported, ravoReported;
    DWORD warning;  // bShowBinningChangedWarning; 99: absent
    bool dontShowAgain;
    int sliceAfter, ravoAfter;
    std::vector<std::string> warnings;
    DWORD warningAfter;
  };
  // Reported values are held between 1 and 6: the second case reports 0 and 9 and ends with 1 and
  // 6. A warning needs a changed binning and a registry value of 1; with 0 or no value the new
  // binnings are still stored, silently.
  const Case cases[] = {
      {1, 1, 2, 1, 0, false, 2, 1, {}, 0},
      {1, 1, 0, 9, 99, false, 1, 6, {}, 99},
      {3, 4, 3, 4, 1, true, 3, 4, {}, 1},                   // unchanged: nothing written, no warning
      {1, 2, 2, 3, 1, false, 2, 3, {"Warning 2->3"}, 1},    // the rendering binning is reported
      {1, 2, 2, 2, 1, true, 2, 2, {"Warning 1->2"}, 0},     // else the slices'; "do not show again"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sliceReported << "/" << c.ravoReported << " warning " << c.warning);
    LtProxy p;
    if (c.warning != 99) { ASSERT_TRUE(CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", 1)
                                         .WriteInt(L"bShowBinningChangedWarning", static_cast<int>(c.warning))); }
    p.doc.m_filterSlice.iBinning = c.sliceAsked;
    p.doc.m_filterRavo.iBinning = c.ravoAsked;
    p.doc.bDontShowAgain = c.dontShowAgain;
    p.engine.OnLoadVolumeFinished(LtEvent("OnLoadVolumeFinished", {{"ulReturnValue", "0"},
                                                                   {"VolumeInfo/iBinning", std::to_string(c.sliceReported)},
                                                                   {"VolumeInfo/iBinningForRavo", std::to_string(c.ravoReported)}}));
    EXPECT_EQ(p.doc.m_filterSlice.iBinning, c.sliceAfter);
    EXPECT_EQ(p.doc.m_filterRavo.iBinning, c.ravoAfter);
    // m_iSliceBinning is written only when one of the two binnings changed. In the third case 3
    // and 4 come back as asked, so it keeps its initial 1 and does not become 3.
    EXPECT_EQ(p.doc.m_iSliceBinning, c.sliceAfter == c.sliceAsked && c.ravoAfter == c.ravoAsked ? 1 : c.sliceAfter);
    std::vector<std::string> warnings;
    for (const std::string& call : p.doc.calls)
      if (call.rfind("Warning", 0) == 0) warnings.push_back(call);
    EXPECT_EQ(warnings, c.warnings);
    // Reading with the default 99 tells an absent value from a stored 0, so the second case also
    // proves that the handler does not create the value.
    EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings").ReadDWord(L"bShowBinningChangedWarning", 99),
              c.warningAfter);
    // The document hears of the volume last, after any warning has been answered and the binnings
    // have been corrected.
    EXPECT_EQ(p.doc.calls.back(), "VolumeLoaded");
  }
}

TEST(LoadVolumeFinished, AFailedLoadReachesNoVolumeAndEndsTheBusyState) {
  LtProxy p;
  p.doc.SetBusy(true);
  // Clearing drops the "Busy" just recorded, so the expected list holds only what the event
  // caused.
  p.doc.calls.clear();
  // 4294967295 is -1 read as an unsigned 32-bit number. A length is sent along to show that the
  // result decides: "VolumeLoaded" is absent from the calls even though volume data is present.
  p.engine.OnLoadVolumeFinished(LtEvent("OnLoadVolumeFinished", {{"ulReturnValue", "4294967295"}, {"VolumeInfo/iXLen", "9"}}));
  EXPECT_EQ(p.doc.calls, (std::vector<std::string>{"Abandon", "Update 0x70", "NotBusy"}));
  EXPECT_FALSE(p.doc.m_bBusy);
}

// ---- tables ----

TEST(TableCalls, LookUpTableBytesAndSizes) {
  struct Case {
    int iSize;
    std::string tableSize;
    std::size_t bytes;
  };
  // 9000 entries are more than the 8000 that are sent at most, so the first case reaches the limit
  // with real data behind it.
  std::vector<std::uint32_t> colours(9000, 0);
  std::vector<double> alphas(9000, 0.0);
  colours[0] = 0x0000FF;  // pure red in the caller's form
  colours[1] = 0x123456;
  alphas[0] = 0.25;
  // Index 7999 is the last entry within the limit, and its negative value must arrive unchanged.
  alphas[7999] = -3.5;
  // An entry takes 12 bytes, 4 for the colour and 8 for the alpha: 8000 give 96000 and 10 give
  // 120. Sizes of 0 and below still send a request, with size "0" and an empty table.
  for (const Case& c : {Case{9000, "8000", 96000}, Case{10, "10", 120}, Case{0, "0", 0}, Case{-5, "0", 0}}) {
    SCOPED_TRACE(c.iSize);
    LtProxy p;
    p.engine.SetLUT(colours.data(), alphas.data(), c.iSize);
    ASSERT_EQ(LtScript::Get().commands, std::vector<std::string>{"SetLut"});
    const CXmlBin& request = LtScript::Get().requests[0];
    const CNode node = request.GetNode();
    EXPECT_EQ(LtChildNames(node), (std::vector<std::string>{"strInstanceId", "iVersion", "iTableSize"}));
    EXPECT_EQ(LtValue(node, "iVersion"), "1");
    EXPECT_EQ(LtValue(node, "iTableSize"), c.tableSize);
    const std::string& table = request.m_strData1;
    ASSERT_EQ(table.size(), c.bytes);
    if (c.bytes == 0) continue;
    const int n = static_cast<int>(c.bytes / 12);
    // The caller's low byte, red, goes third: 0x0000FF becomes 00 00 FF 00 and 0x123456 becomes 12
    // 34 56 00. The length 8 is given explicitly because the text contains zero bytes, which would
    // otherwise end it.
    EXPECT_EQ(table.substr(0, 8), std::string("\x00\x00\xFF\x00\x12\x34\x56\x00", 8));
    double first = 0;
    // The alphas follow as one block after all n colours and are not interleaved with them, so the
    // first starts at byte 4 * n: 40 for ten entries, 32000 for 8000. memcpy is used because that
    // position need not be aligned for a double.
    std::memcpy(&first, table.data() + 4 * n, 8);
    EXPECT_EQ(first, 0.25);
    double last = 0;
    std::memcpy(&last, table.data() + 12 * n - 8, 8);
    EXPECT_EQ(last, n == 8000 ? -3.5 : 0.0);
  }
}

TEST(TableCalls, MarkingTableIsAlways3072Bytes) {
  LtProxy p;
  CLutForMarking lut;
  // The level count travels as a number only. The table keeps all 256 entries: 256 * 4 bytes of
  // colour and 256 * 8 of alpha make the 3072.
  lut.iLevelCountMarked = 7;
  lut.m_rgb[0] = 0xFF0000;  // pure red in the marking table's form
  lut.m_rgb[255] = 0x00A0B0C0;
  lut.m_dAlpha[1] = 1.0;
  lut.m_dAlpha[255] = 0.5;
  p.engine.SetLUTForMarking(lut, 3);
  ASSERT_EQ(LtScript::Get().commands, std::vector<std::string>{"SetLUTForMarking"});
  const CXmlBin& request = LtScript::Get().requests[0];
  const CNode node = request.GetNode();
  EXPECT_EQ(LtChildNames(node), (std::vector<std::string>{"strInstanceId", "iVersion", "iLevelCountMarked", "iSegment"}));
  EXPECT_EQ(LtValue(node, "iLevelCountMarked"), "7");
  EXPECT_EQ(LtValue(node, "iSegment"), "3");
  const std::string& table = request.m_strData1;
  ASSERT_EQ(table.size(), 3072u);
  // Here the colours go out as they lie in memory, low byte first, without the exchange that
  // SetLUT makes: red is already in the high byte, so 0xFF0000 gives the same bytes that 0x0000FF
  // gives there.
  EXPECT_EQ(table.substr(0, 4), std::string("\x00\x00\xFF\x00", 4));
  // Byte 1020 is entry 255 (255 * 4), the last colour before the alphas begin at 1024.
  EXPECT_EQ(table.substr(1020, 4), std::string("\xC0\xB0\xA0\x00", 4));
  double alpha[256];
  std::memcpy(alpha, table.data() + 1024, sizeof(alpha));
  EXPECT_EQ(alpha[0], 0.0);
  EXPECT_EQ(alpha[1], 1.0);
  EXPECT_EQ(alpha[255], 0.5);
}

// Builds the reply as a node because it needs the window centre and width besides the result and
// the error text that the plain return value takes here. Values are passed as text so that each
// case can spell them exactly.
std::string LtGreyReply(int iResult, const std::string& error, const std::string& center, const std::string& width) {
  CNode node("CRavoReturnValue");
  node.GetOrCreatePath("ulReturnValue").Attribute("value").AssignValue(std::to_string(iResult));
  node.GetOrCreatePath("strErrorString").Attribute("value").AssignValue(error);
  node.GetOrCreatePath("fWindowCenter").Attribute("value").AssignValue(center);
  node.GetOrCreatePath("fWindowWidth").Attribute("value").AssignValue(width);
  CXmlBin bin;
  bin.SetNode(node);
  return bin.SaveToString();
}

TEST(TableCalls, GreyAdjustmentParametersAndReplies) {
  {
    LtProxy p;  // no registry values: the defaults
    double c = 1, w = 2;
    // The answer is the default one, without a window, so the return value is ignored and only the
    // request is examined.
    p.engine.GetAutoGrayScaleAdjustmentParams(c, w);
    const CNode node = LtScript::Get().requests.at(0).GetNode();
    EXPECT_EQ(LtChildNames(node), (std::vector<std::string>{"strInstanceId", "iMethod", "fAutoGsPivotRatio",
                                                            "fAutoGsWindowLowerBoundaryThreshold", "fAutoGsWidthRatio"}));
    EXPECT_EQ(LtValue(node, "iMethod"), "4");
    EXPECT_EQ(LtValue(node, "fAutoGsPivotRatio"), "0.4");
    EXPECT_EQ(LtValue(node, "fAutoGsWindowLowerBoundaryThreshold"), "0.005");
    EXPECT_EQ(LtValue(node, "fAutoGsWidthRatio"), "3");
  }
  {
    LtProxy p;
    CRegistryEx key(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\AutoAdjust\\Slice", 1);
    // The method is stored as an integer and the ratios as text. The lower threshold is not
    // written, and this block leaves it unchecked.
    ASSERT_TRUE(key.WriteInt(L"iAutoGsMethod", 3));
    ASSERT_TRUE(key.WriteStringValue(L"fAutoGsPivotRatio", L"0.55"));
    ASSERT_TRUE(key.WriteStringValue(L"fAutoGsWidthRatio", L"2.5"));
    double c = 0, w = 0;
    p.engine.GetAutoGrayScaleAdjustmentParams(c, w);
    const CNode node = LtScript::Get().requests.at(0).GetNode();
    EXPECT_EQ(LtValue(node, "iMethod"), "3");
    EXPECT_EQ(LtValue(node, "fAutoGsPivotRatio"), "0.55");
    EXPECT_EQ(LtValue(node, "fAutoGsWidthRatio"), "2.5");
  }
  struct Case {
    const char* name;
    std::string reply;
    bool ok;
  };
  // Success takes three things together: result 0, an error text that is exactly "OK" or empty,
  // and a window width other than 0. The comparison keeps case and spaces, so "ok" and " OK" fail.
  const Case cases[] = {
      {"OK", LtGreyReply(0, "OK", "1234.5", "2000"), true},
      {"empty error text", LtGreyReply(0, "", "1234.5", "2000"), true},
      {"lower-case ok", LtGreyReply(0, "ok", "1234.5", "2000"), false},
      {"leading space", LtGreyReply(0, " OK", "1234.5", "2000"), false},
      {"refused", LtGreyReply(-1, "OK", "1234.5", "2000"), false},
      {"no width", LtGreyReply(0, "OK", "0", "0"), false},
      {"no reply", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LtProxy p;
    // The empty string of the last case is queued as an answer, so Forward returns it and does not
    // fall back to its accepting default.
    LtScript::Get().replies["AutomaticGrayscaleAdjust"].push_back(c.reply);
    // 7 and 8 must survive a failed call: the outputs are written only on success, and a caller
    // can keep its old window in them.
    double center = 7, width = 8;
    EXPECT_EQ(p.engine.GetAutoGrayScaleAdjustmentParams(center, width), c.ok);
    EXPECT_EQ(center, c.ok ? 1234.5 : 7);
    EXPECT_EQ(width, c.ok ? 2000 : 8);
  }
}

TEST(TableCalls, FrequencyTableEventReachesTheHistogram) {
  struct Case {
    std::size_t bytes;
    std::size_t counts;
  };
  // 16000 bytes are 2000 counts, none is valid and still reaches the document, and 13 bytes hold
  // one count with a rest of 5.
  for (const Case c : {Case{16000, 2000}, Case{0, 0}, Case{13, 1}}) {
    SCOPED_TRACE(c.bytes);
    LtProxy p;
    std::string data(c.bytes, '\0');
    for (std::size_t i = 0; i + 8 <= c.bytes; i += 8) {
      // Each count carries its own byte offset on top of a value beyond 32 bits, so a narrowed or
      // shifted read is noticed. The last of 2000 is the base plus 8 * 1999.
      const std::uint64_t v = 0x0100000000ull + i;  // above 32 bits
      std::memcpy(data.data() + i, &v, 8);
    }
    p.engine.OnMakeCumulativeFrequencyTableFinished(
        LtEvent("OnMakeCumulativeFrequencyTableFinished", {{"sMinLevel", "-1000"}, {"sMaxLevel", "40000"}}, data));
    EXPECT_EQ(p.doc.calls, std::vector<std::string>{"Histogram"});
    EXPECT_EQ(p.doc.histogramBytes, c.bytes);
    ASSERT_EQ(p.doc.counts.size(), c.counts);
    if (c.counts) { EXPECT_EQ(p.doc.counts.back(), 0x0100000000ull + 8 * (c.counts - 1)); }
    EXPECT_EQ(p.doc.minLevel, -1000);
    // 40000 does not fit into a signed 16-bit value and wraps to -25536; the handler is expected
    // to wrap it and not to clamp it.
    EXPECT_EQ(p.doc.maxLevel, static_cast<short>(40000));  // a 16-bit value
  }
}

// ---- refusals ----

TEST(Refusals, EveryRefusedJobEndsTheBusyStateAtOnce) {
  const std::wstring volume = (orvtest::MakeTempDir("ltref") / "v.vol").wstring();
  std::ofstream(std::filesystem::path(volume)) << "x";
  // Six points are the fewest MakeAirwayMarking accepts; with fewer it would return before sending
  // and the refusal would never be reached.
  const std::vector<CVector3D<double>> box(6, CVector3D<double>(0, 0, 0));
  struct Case {
    const char* command;
    std::function<void(CRenderingEngine&)> call;
    std::vector<std::string> calls;
  };
  // The expected calls differ by job: a refused load also abandons the current data and updates
  // the views, as after a failed load event, and a refused marking first goes back to tool 1. All
  // of them end with "NotBusy".
  const Case cases[] = {
      {"LoadVolume", [&](CRenderingEngine& e) { EXPECT_FALSE(e.LoadVolume(volume.c_str(), L"S", 1, 2, nullptr)); },
       {"Abandon", "Update 0x70", "NotBusy"}},
      {"MakeCumulativeFrequencyTable", [](CRenderingEngine& e) { e.GetCumulativeFrequencyTable(); }, {"NotBusy"}},
      {"MakeAirwayMarking",
       [&](CRenderingEngine& e) {
         EXPECT_FALSE(e.MakeAirwayMarking({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, box, 200, 20, 3, false));
       },
       {"Tool 1", "NotBusy"}},
  };
  for (const Case& c : cases) {
    for (const std::string& reply : {LtRefusal(), std::string()}) {
      SCOPED_TRACE(testing::Message() << c.command << (reply.empty() ? " (no reply)" : ""));
      LtProxy p;
      // The empty string in the loop is only a marker. What is queued in its place is text that
      // cannot be parsed as a reply, which must be treated like a refusal.
      LtScript::Get().replies[c.command].push_back(reply.empty() ? "<not a triple>" : reply);
      p.doc.SetBusy(true);
      p.doc.calls.clear();
      c.call(p.engine);
      // Exactly one command: the proxy neither repeats a refused request nor sends another one to
      // clean up.
      EXPECT_EQ(LtScript::Get().commands, std::vector<std::string>{c.command});
      EXPECT_EQ(p.doc.calls, c.calls);
      EXPECT_FALSE(p.doc.m_bBusy);
    }
  }
  // Accepted requests leave the busy state to their events.
  LtProxy p;
  p.doc.SetBusy(true);
  EXPECT_TRUE(p.engine.LoadVolume(volume.c_str(), L"S", 1, 2, nullptr));
  p.engine.GetCumulativeFrequencyTable();
  EXPECT_TRUE(p.engine.MakeAirwayMarking({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, box, 200, 20, 3, false));
  EXPECT_TRUE(p.doc.m_bBusy);
}

// ---- airway ----

TEST(AirwayCalls, MarkingRequestAndItsFlags) {
  LtProxy p;
  // The points go out in the order X0, X1, Y0, Y1, Z0, Z1, and their uneven values reveal a swap.
  // The seventh has no element in the request and is dropped. No volume was loaded, so the box is
  // sent without being moved.
  std::vector<CVector3D<double>> box = {{-16, 0, 0}, {16, 0, 0}, {0, -12.5, 0}, {0, 12, 0}, {0, 0, 4}, {0, 0, 28}, {9, 9, 9}};
  ASSERT_TRUE(p.engine.MakeAirwayMarking({0.5, -1, 16}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, box, 200, 20, 0.25, true));
  EXPECT_EQ(p.doc.m_byAirwayMarking, 1);
  ASSERT_EQ(LtScript::Get().commands, std::vector<std::string>{"MakeAirwayMarking"});
  const CXmlBin& request = LtScript::Get().requests[0];
  const CNode node = request.GetNode();
  EXPECT_EQ(LtChildNames(node),
            (std::vector<std::string>{"strInstanceId", "v3ddmmPoi", "v3ddRight", "v3ddFore", "v3ddUp",
                                      "v3ddmmBoundingPointX0", "v3ddmmBoundingPointX1", "v3ddmmBoundingPointY0",
                                      "v3ddmmBoundingPointY1", "v3ddmmBoundingPointZ0", "v3ddmmBoundingPointZ1",
                                      "iLevelCountMarked", "dmm2MarkMin", "dmm2MarkStep"}));
  // Vectors are written with 15 decimals, while single numbers such as the step use the short form
  // "0.25".
  EXPECT_EQ(LtValue(node, "v3ddmmPoi"), "0.500000000000000,-1.000000000000000,16.000000000000000");
  EXPECT_EQ(LtValue(node, "v3ddmmBoundingPointY0"), "0.000000000000000,-12.500000000000000,0.000000000000000");
  EXPECT_EQ(LtValue(node, "v3ddmmBoundingPointZ1"), "0.000000000000000,0.000000000000000,28.000000000000000");
  EXPECT_EQ(LtValue(node, "iLevelCountMarked"), "200");
  EXPECT_EQ(LtValue(node, "dmm2MarkStep"), "0.25");
  // The flag travels as Shift_JIS node text in the third string.
  EXPECT_EQ(request.m_strData2.rfind("<?xml version='1.0' encoding='Shift_JIS' ?>", 0), 0u);
  CXmlBin meta;
  // The node text is put into the first string of an empty CXmlBin so that the same parser reads
  // it back.
  meta.m_strData0 = request.m_strData2;
  EXPECT_EQ(meta.GetNode().GetName(), "MakeAirwayMarkingMeta");
  EXPECT_EQ(LtValue(meta.GetNode(), "bIsFromState"), "1");

  // Fewer than six points, or an unbound proxy: nothing sent, the flag untouched.
  LtProxy q;
  box.resize(5);
  EXPECT_FALSE(q.engine.MakeAirwayMarking({}, {}, {}, {}, box, 200, 20, 3, false));
  q.engine.Shutdown();
  box.resize(6);
  EXPECT_FALSE(q.engine.MakeAirwayMarking({}, {}, {}, {}, box, 200, 20, 3, false));
  EXPECT_FALSE(q.engine.RemoveAirwayMarking());
  EXPECT_EQ(q.doc.m_byAirwayMarking, 0);
  EXPECT_TRUE(q.doc.calls.empty());

  // Removal: flag off, volume 0, views updated, busy ended.
  p.doc.m_fAirwayVolume = 5;
  p.doc.calls.clear();
  EXPECT_TRUE(p.engine.RemoveAirwayMarking());
  EXPECT_EQ(LtScript::Get().commands.back(), "RemoveAirwayMarking");
  EXPECT_EQ(p.doc.m_byAirwayMarking, 0);
  EXPECT_EQ(p.doc.m_fAirwayVolume, 0);
  EXPECT_EQ(p.doc.calls, (std::vector<std::string>{"Update 0x1082c0ff", "NotBusy"}));

  p.engine.OnMakeAirwayMarkingProgress(LtEvent("OnProgress", {{"strJobId", "MakeAirwayMarking"}, {"fPercentage", "42.6"}}));
  EXPECT_EQ(p.doc.percents, std::vector<float>{42.6f});
}

TEST(AirwayCalls, NarrowestSectionLiesStrictlyInside) {
  struct Case {
    std::vector<float> areas;
    int expected;
  };
  // The ends are left out even when they are the smallest: {5, 9, 3, 4, 1} gives 2 and not 4.
  // Among equals the first wins, so {7, 2, 2, 8} gives 1. With two sections nothing lies inside
  // and the answer is 1; with one or none it is -1.
  const Case cases[] = {{{5, 9, 3, 4, 1}, 2}, {{7, 2, 2, 8}, 1}, {{4, 6}, 1}, {{1, 9, 9, 9, 0}, 1}, {{3}, -1}, {{}, -1}};
  for (const Case& c : cases) EXPECT_EQ(CRenderingEngine::NarrowestSection(c.areas), c.expected) << c.areas.size();
}

// A finished event with digests at the given indices (value attribute), positions x = index mm.
CXmlBin LtAirwayEvent(const std::string& count, const std::vector<std::pair<int, float>>& digests, bool fromState,
                      const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  CNode node("OnMakeAirwayMarkingFinished");
  node.GetOrCreatePath("ulReturnValue").Attribute("value").AssignValue("0");
  node.GetOrCreatePath("fmm3AirwayVolume").Attribute("value").AssignValue("1234.5");
  // The extras come after the default result, and GetOrCreatePath finds the element already there,
  // so {"ulReturnValue", "1"} overwrites the 0 and does not add a second one.
  for (const auto& [path, value] : extra) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  CNode list("vecCSDigests");
  // The count is passed separately from the digests so that a case can make the two disagree.
  list.Attribute("count").AssignValue(count);
  for (const auto& [index, area] : digests) {
    CNode digest("CSDigest");
    digest.Attribute("value").AssignValue(std::to_string(index));
    digest.GetOrCreatePath("v3ddmmPos").Attribute("value").AssignValue(plat::FormatText("%d,0,-1", index));
    digest.GetOrCreatePath("v3ddNormal").Attribute("value").AssignValue("0,0,1");
    digest.GetOrCreatePath("fmm2Area").Attribute("value").AssignValue(plat::FormatText("%g", static_cast<double>(area)));
    list.AddChild(digest);
  }
  node.AddChild(list);
  CNode meta("MakeAirwayMarkingMeta");
  meta.GetOrCreatePath("bIsFromState").Attribute("value").AssignValue(fromState ? "1" : "0");
  CXmlBin bin;
  bin.SetNode(node);
  // The node text sits in the third string, where MakeAirwayMarking puts it when it sends the
  // request, so the handler finds the flag as it would come back.
  bin.m_strData2 = meta.WriteXmlString();
  return bin;
}

TEST(AirwayCalls, FinishedEventPicksTheStartPointOrFails) {
  struct Case {
    const char* name;
    CXmlBin event;
    bool marked;
    C3DVectorD point;
    bool modes;
  };
  // The smallest area, 1, is at the end, so the expected choice is index 2 with area 3, and a
  // search that included the ends would land on index 4.
  const std::vector<std::pair<int, float>> five = {{0, 5}, {1, 9}, {2, 3}, {3, 4}, {4, 1}};
  const std::vector<std::pair<std::string, std::string>> modes = {{"asMode0", "-700"}, {"asMode1", "-650"}, {"bIsValidModes", "1"}};
  // 400 x 400 x 300 voxels of 0.2 mm: the digest at (2, 0, -1) mm lies at voxel (210, 200, 145).
  const C3DVectorD attitude{11, 22, 33};
  // With two digests index 1 is used, so x is 1 / 0.2 + 200 = 205. A single digest is accepted too
  // and gives index 0 and x = 200, although NarrowestSection alone returns -1 for it. Modes are
  // passed on only with bIsValidModes set, even if both values are there.
  const Case cases[] = {
      {"narrowest inside", LtAirwayEvent("5", five, false, modes), true, {210, 200, 145}, true},
      {"from a saved state", LtAirwayEvent("5", five, true, modes), true, attitude, true},
      {"modes not valid", LtAirwayEvent("5", five, false, {{"asMode0", "-700"}, {"asMode1", "-650"}}), true, {210, 200, 145}, false},
      {"two digests", LtAirwayEvent("2", {{0, 1}, {1, 9}}, false), true, {205, 200, 145}, false},
      {"one digest", LtAirwayEvent("1", {{0, 1}}, false), true, {200, 200, 145}, false},
      // A count names indices 0 .. count - 1: any of them without a digest fails the result.
      {"count above the digests present", LtAirwayEvent("1000000000", five, false), false, attitude, false},
      {"count 5, digests 0 to 3", LtAirwayEvent("5", {{0, 5}, {1, 9}, {2, 3}, {3, 4}}, false), false, attitude, false},
      {"an index missing", LtAirwayEvent("3", {{0, 1}, {2, 1}}, false), false, attitude, false},
      {"an index twice, the last missing", LtAirwayEvent("3", {{0, 1}, {1, 1}, {1, 1}}, false), false, attitude, false},
      {"no digests", LtAirwayEvent("0", {}, false), false, attitude, false},
      {"negative count", LtAirwayEvent("-3", five, false), false, attitude, false},
      {"segmentation failed", LtAirwayEvent("5", five, false, {{"ulReturnValue", "1"}}), false, {210, 200, 145}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LtProxy p;
    // The saved-state case must return this point and not the narrowest section; its coordinates
    // match no digest, so the two sources cannot be confused.
    p.doc.m_attitudes[7].v3dpoi = attitude;
    p.doc.m_dXLen = 400, p.doc.m_dYLen = 400, p.doc.m_dZLen = 300;
    p.doc.m_dVoxelSizeZ = 0.2;
    p.doc.SetBusy(true);
    p.doc.calls.clear();
    p.engine.OnMakeAirwayMarkingFinished(c.event);
    // Both outcomes end the busy state, but by different ways: LtDoc::OnAirwayMarked clears it
    // unrecorded, while a failure shows a recorded "NotBusy" at the end.
    EXPECT_FALSE(p.doc.m_bBusy);
    if (c.marked) {
      EXPECT_EQ(p.doc.calls, (std::vector<std::string>{"Tool 1", "AirwayMarked"}));
      EXPECT_NEAR(p.doc.airwayPoint.x, c.point.x, 1e-9);
      EXPECT_NEAR(p.doc.airwayPoint.y, c.point.y, 1e-9);
      EXPECT_NEAR(p.doc.airwayPoint.z, c.point.z, 1e-9);
      EXPECT_EQ(p.doc.hasModes, c.modes);
      if (c.modes) { EXPECT_EQ(p.doc.modes, (std::vector<short>{-700, -650})); }
      // The count stays 2 even when the modes pointer is null, so a receiver has to test the
      // pointer and not the count.
      EXPECT_EQ(p.doc.modeCount, 2);
      EXPECT_EQ(p.doc.m_fAirwayVolume, 1234.5f);
    } else {
      EXPECT_EQ(p.doc.calls, (std::vector<std::string>{"Tool 1", "AirwayFailed", "NotBusy"}));
      // The event carries 1234.5 in the failing cases as well; the volume must not be taken from a
      // failed result.
      EXPECT_EQ(p.doc.m_fAirwayVolume, 0);
    }
  }
}

// The viewer gives the box around the volume's centre; the library measures from the slice volume's
// index 0. After a load that names the first indices the box goes out moved by the centre's part
// along each axis, and the sections come back moved by the centre. The volume's turn is the same in
// both frames (the library shows the viewer the turned volume): it leaves the centre where it is.
TEST(AirwayCalls, TheBoxAndTheSectionsMoveBetweenTheCentreAndTheFirstIndex) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> load;  // beside lengths 80 x 80 x 60 of 0.5 mm
    CVector3D<double> centre;                                 // the volume's centre in the library's frame
  };
  // The centre is (first index + half the length) * voxel size. For z from 0 that is (0 + 30) *
  // 0.5 = 15, for x from -20 it is (-20 + 40) * 0.5 = 10, and -40 with length 80 gives 0.
  const Case cases[] = {
      {"no first indices: the centre is index 0", {}, {0, 0, 0}},
      {"z from 0", {{"VolumeInfo/iXMin", "-40"}, {"VolumeInfo/iYMin", "-40"}, {"VolumeInfo/iZMin", "0"}}, {0, 0, 15}},
      {"x from -20, turned",
       {{"VolumeInfo/iXMin", "-20"}, {"VolumeInfo/iYMin", "-40"}, {"VolumeInfo/iZMin", "0"},
        {"VolumeInfo/fAntiAliasingAngleInDegree", "90"}},
       {10, 0, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LtProxy p;
    std::vector<std::pair<std::string, std::string>> load = {
        {"ulReturnValue", "0"},           {"VolumeInfo/iXLen", "80"},        {"VolumeInfo/iYLen", "80"},
        {"VolumeInfo/iZLen", "60"},       {"VolumeInfo/dVoxelSizeZ", "0.5"}, {"VolumeInfo/dVoxelSizeX", "0.5"},
        {"VolumeInfo/dVoxelSizeY", "0.5"}, {"VolumeInfo/fAntiAliasingAngleInDegree", "0"}};
    for (const auto& [path, value] : c.load) {
      // A case's value replaces the default for the same path; appending alone would leave two
      // entries, as with the angle in the last case.
      std::erase_if(load, [&](const auto& v) { return v.first == path; });
      load.emplace_back(path, value);
    }
    p.engine.OnLoadVolumeFinished(LtEvent("OnLoadVolumeFinished", load));
    p.doc.m_dXLen = 80, p.doc.m_dYLen = 80, p.doc.m_dZLen = 60;
    p.doc.m_dVoxelSizeZ = 0.5;
    // Whatever was recorded up to the end of the load is dropped, so the marking request is the
    // only one and sits at index 0.
    LtScript::Get().commands.clear();
    LtScript::Get().requests.clear();
    const std::vector<CVector3D<double>> box = {{-16, 0, 0}, {16, 0, 0}, {0, -12, 0}, {0, 12, 0}, {0, 0, -10}, {0, 0, 5}};
    ASSERT_TRUE(p.engine.MakeAirwayMarking({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, box, 200, 20, 3, false));
    ASSERT_EQ(LtScript::Get().requests.size(), 1u);
    const CNode node = LtScript::Get().requests[0].GetNode();
    const char* const names[] = {"v3ddmmBoundingPointX0", "v3ddmmBoundingPointX1", "v3ddmmBoundingPointY0",
                                 "v3ddmmBoundingPointY1", "v3ddmmBoundingPointZ0", "v3ddmmBoundingPointZ1"};
    for (int i = 0; i < 6; ++i) {
      const CVector3D<double> sent = ParseVector3D(",", LtValue(node, names[i]));
      // The three directions are the unit axes, so the centre's parts along them add up to the
      // centre itself: in the turned case the point (-16, 0, 0) goes out as (-6, 0, 15).
      const CVector3D<double> expected = box[i] + c.centre;  // right, fore and up are the axes
      EXPECT_NEAR(sent.x, expected.x, 1e-9) << names[i];
      EXPECT_NEAR(sent.y, expected.y, 1e-9) << names[i];
      EXPECT_NEAR(sent.z, expected.z, 1e-9) << names[i];
    }

    // The narrowest section at (2, 0, -1) mm from the centre comes back from the library's frame;
    // its voxel in the viewer's frame is (2 / 0.5 + 40, 40, -1 / 0.5 + 30).
    CXmlBin event = LtAirwayEvent("5", {{0, 5}, {1, 9}, {2, 3}, {3, 4}, {4, 1}}, false);
    CNode finished = event.GetNode();
    // The digests are built around the centre and then moved into the library's frame here, in
    // place in the finished node. The expected voxel is therefore the same for all cases, and a
    // handler that did not take the centre off would miss it in the last two.
    for (CNode& digest : finished.GetOrCreatePath("vecCSDigests").Children()) {
      const CVector3D<double> pos = ParseVector3D(",", LtValue(digest, "v3ddmmPos")) + c.centre;
      // Seventeen significant digits carry a double through text unchanged, so the tolerance below
      // measures the handler and not the formatting.
      digest.GetOrCreatePath("v3ddmmPos").Attribute("value").AssignValue(pos.ToText(",", "%.17g"));
    }
    event.SetNodeReplacing(finished);
    p.engine.OnMakeAirwayMarkingFinished(event);
    EXPECT_NEAR(p.doc.airwayPoint.x, 44, 1e-9);
    EXPECT_NEAR(p.doc.airwayPoint.y, 40, 1e-9);
    EXPECT_NEAR(p.doc.airwayPoint.z, 28, 1e-9);
  }
}

}  // namespace
