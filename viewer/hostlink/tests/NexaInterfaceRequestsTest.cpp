// CNexaInterface's reconstruction and calibration requests against a host on loopback that answers
// OnKwelEvent with a prepared reply, and the reader of the reconstruction-parameter reply.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nodetree/TripleData.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/core/SeriesData.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/hostlink/NexaInterface.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/proxy/VoxaReturnValue.h"

namespace {

using namespace std::chrono_literals;

// The host's end: answers every event with the reply set last, keeps the events.
class CReplyingHost {
 public:
  // The handler is registered before the thread starts, so no event can arrive without one. Port 0
  // lets the system pick a free port, which Port() reads back; that is why the constructor waits
  // until the server listens. The wait also stops if the server has ended, so a failed start does
  // not hang the test.
  CReplyingHost() : m_server(this) {
    m_server.Register("OnKwelEvent", &CReplyingHost::OnKwelEvent);
    m_server.m_iListenPort = 0;
    m_server.StartThread();
    while (!m_server.IsListening() && !m_server.IsEnded()) std::this_thread::sleep_for(2ms);
  }
  // The server calls this while the test's thread uses SetReply and Events, so one lock covers
  // both the list and the reply. An event is stored before its reply goes out, so a test that has
  // received the answer also finds the event in Events().
  std::string OnKwelEvent(const std::string& strPayload) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_events.push_back(strPayload);
    return m_reply;
  }
  void SetReply(std::string reply) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_reply = std::move(reply);
  }
  // Returns a copy, which the test can index without holding the lock; it does not grow with later
  // events, so a test must call this again after each new request.
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_events;
  }
  int Port() const { return m_server.GetBoundPort(); }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_events;
  // Until a test calls SetReply, every event is answered with return code 0 and no error text,
  // which is enough for orders whose answer carries no data.
  std::string m_reply = VoxaReturnValue(0, nullptr).SaveToString();
  // Declared last so that it is built after the lock, the list and the reply, and destroyed before
  // them. Its handler uses all three, so moving it up would let an event reach members that are
  // already gone.
  KWEL3_Methods_On_Object<CReplyingHost> m_server;
};

// Packs XML text into the record form that travels over the link. EventNode does the reverse for
// what the link sends.
std::string Record(const std::string& xml) {
  CXmlBin bin;
  bin.SetXmlText(xml);
  return bin.SaveToString();
}

// A parameter reply: the return value and the body inside the reply's root.
std::string ReplyXml(const std::string& body, int iCode = 0) {
  // The code lands in ulReturnValue, where anything but 0 makes the request fail even if the body
  // is complete. The body is inserted as it is, so a caller can pass an unknown element or none at
  // all.
  return "<?xml version='1.0' encoding='Shift_JIS' ?>\n<CCommonXmlMethodReturnValue>\n<ulReturnValue value=\"" +
         std::to_string(iCode) + "\"/>\n<strErrorString value=\"\"/>\n" + body + "</CCommonXmlMethodReturnValue>\n";
}

// Writes one element for each pair, {"a", "1"} becoming <a value="1"/>. The pairs keep their
// order, and that matters: the readers search forward only, so an element placed too early is not
// found. Nothing is escaped, so values must not hold XML special characters.
std::string Values(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string text;
  for (const auto& [name, value] : values) text += "<" + name + " value=\"" + value + "\"/>";
  return text;
}

// The parameters element with its constants and sets.
std::string Parameters(const std::string& misc, const std::string& sets,
                       const std::string& name = "GetParameters_ReconstructVolume") {
  // The constants come first and the sets follow in the order the caller joined them. Tests rely
  // on that order, since a current set placed before the offered ones is read while the lists of
  // filters and sizes are still empty.
  return "<" + name + "><CMiscConstants>" + misc + "</CMiscConstants>" + sets + "</" + name + ">";
}

// Offered and current sets share one element name; only the type attribute, Digest_Sets here and
// Digest_Set in CurrentSet, tells the reader which of the two it has.
std::string OfferedSets(const std::string& filters, const std::string& voxels, const std::string& volumeFilters = "") {
  return "<CCtReconstructionParameterSets type=\"Digest_Sets\"><Filters>" + filters + "</Filters><Voxel>" + voxels +
         "</Voxel><VolumeFilter>" + volumeFilters + "</VolumeFilter></CCtReconstructionParameterSets>";
}

// Each argument fills one group, and an empty string leaves that group present but without values.
// DATA_SPECIFIC_PARAMETERS is nested in an element of the same name, and the values belong in the
// inner one.
std::string CurrentSet(const std::string& filter, const std::string& voxel, const std::string& slice,
                       const std::string& specific) {
  return "<CCtReconstructionParameterSets type=\"Digest_Set\"><Filters><Keyword value=\"" + filter +
         "\"/></Filters><Voxel><VOXEL_PARAMETERS>" + voxel + "</VOXEL_PARAMETERS></Voxel><Slice><SLICE_PARAMETERS>" +
         slice + "</SLICE_PARAMETERS></Slice><DATA_SPECIFIC_PARAMETERS><DATA_SPECIFIC_PARAMETERS>" + specific +
         "</DATA_SPECIFIC_PARAMETERS></DATA_SPECIFIC_PARAMETERS></CCtReconstructionParameterSets>";
}

// Ids and shown names differ on purpose, so a test can tell whether a field or an order took the
// id (F2) or the description (Soft).
const std::string kFilters = "<Keyword id=\"F1\" value=\"Sharp\"/><Keyword id=\"F2\" value=\"Soft\"/>";
const std::string kVoxels = "<VOXEL_PARAMETERS><dXPixelSizeForVolume value=\"0.2\"/></VOXEL_PARAMETERS>"
                            "<VOXEL_PARAMETERS><dXPixelSizeForVolume value=\"0.1\"/></VOXEL_PARAMETERS>";

CNode EventNode(const std::string& record) {
  CXmlBin bin;
  bin.LoadFromText(record);
  return bin.GetNode();
}

// Follows a path of child names separated by slashes and returns the value attribute as text.
// Comparisons on it therefore check the number format too, such as "0.500000000000000" and not
// just 0.5.
std::string Value(const CNode& node, const std::string& path) {
  return node.GetCopyByPath(path).GetAttribute("value").GetValue();
}

// Keeps document order and duplicates, so comparing against a full list checks at once that no
// child is missing, added or out of place.
std::vector<std::string> ChildNames(const CNode& node) {
  std::vector<std::string> names;
  for (const CNode& child : node.Children()) names.push_back(child.GetName());
  return names;
}

// Each test gets a fresh document and a host of its own. Links are locals of the test bodies, so
// they are destroyed before the host and the document they refer to.
class NexaRequests : public ::testing::Test {
 protected:
  // Volume data lives in globals shared by the whole test program. They are reset both before and
  // after each test, so slopes, sizes or a filter id set in one test cannot leak into the next.
  void SetUp() override {
    ResetViewerGlobals();
    m_main.Create(nullptr, CRect(0, 0, 100, 100), 0, false);
    m_doc.SetMainWindow(&m_main);
  }
  void TearDown() override { ResetViewerGlobals(); }

  // Builds a link whose UserPort is the port the fixture's host was given. The check on
  // initialisation has to be an EXPECT, because gtest's ASSERT macros return without a value and
  // this function returns one.
  std::unique_ptr<CNexaInterface> OpenLink() {
    auto pLink = std::make_unique<CNexaInterface>(
        &m_doc, std::vector<std::wstring>{L"Voxa", L"-ObjectPort:0", L"-UserPort:" + std::to_wstring(m_host.Port())});
    EXPECT_TRUE(pLink->InitializeKwelInterface(&m_doc));
    return pLink;
  }

  // Members are built in order of declaration, so this one makes sure the Qt application exists
  // before the window and the document are created. It has to stay first.
  struct App {
    App() { orvtest::QtApp(); }
  } m_app;
  orvtest::ScopedRegistry m_registry;
  CWnd m_main;
  CSellanDoc m_doc;
  CReplyingHost m_host;
};

TEST_F(NexaRequests, StandAloneSendsNothingAndAnswersEmpty) {
  // Without any port switch the link runs stand-alone. The fixture's host is listening all the
  // same, so its empty event list at the end shows that none of the calls sent anything.
  CNexaInterface link(&m_doc, {L"Voxa"});
  ASSERT_TRUE(link.IsStandAlone());
  m_doc.GetZRKDData(TRUE).m_strCtFolderPath = L"/kept";
  EXPECT_FALSE(link.GetZoomReconstruction());
  EXPECT_FALSE(link.GetNormalReconstruction());
  EXPECT_FALSE(link.FireReconstructVolumeRequest(TRUE, C3DVectorD(1, 2, 3), CAttitude(), FALSE));
  EXPECT_EQ(link.FireSaveV2HuCoefficients(L"T", L"V", 1, -1000, FALSE), L"");
  EXPECT_EQ(m_doc.GetZRKDData(TRUE).m_strCtFolderPath, L"/kept");  // the document, not the link, resets
  EXPECT_TRUE(m_host.Events().empty());
}

TEST_F(NexaRequests, ParameterRequestFillsTheRecordOfItsModeFromTheHostsReply) {
  auto pLink = OpenLink();
  ViewerGlobals().volume.m_strReconstructionFilterId = "F2";
  // Only the zoom element: read into the record that was asked for.
  m_host.SetReply(Record(ReplyXml(Parameters(Values({{"strCtFolderPath", "/ct"}, {"dmmFovDiameterRootVolume", "80"}}),
                                             OfferedSets(kFilters, kVoxels) +
                                                 CurrentSet("Sharp", Values({{"dXPixelSizeForVolume", "0.1"}}),
                                                            Values({{"iSliceInterval", "3"}}), ""),
                                             "GetParameters_ZoomReconstructVolume"))));
  // A marker in the other record. The reply's element is the zoom one, yet the request was for the
  // normal record, so this path must come through unchanged.
  m_doc.GetZRKDData(TRUE).m_strCtFolderPath = L"/zoom";
  EXPECT_TRUE(pLink->GetNormalReconstruction());
  const CZRKDData& normal = m_doc.GetZRKDData(FALSE);
  EXPECT_EQ(normal.m_strCtFolderPath, L"/ct");
  EXPECT_DOUBLE_EQ(normal.m_dmmFovDiameter, 80);
  EXPECT_NEAR(normal.GetVoxelSize(), 0.1, 1e-7);
  EXPECT_EQ(normal.m_iSliceInterval, 3);
  // The reply's current set names Sharp, but the normal record shows the filter id of the loaded
  // volume, F2 from the globals, behind a fixed prefix.
  EXPECT_EQ(normal.m_strCurrentFilterDesc, L"[This Volume] F2");
  EXPECT_EQ(m_doc.GetZRKDData(TRUE).m_strCtFolderPath, L"/zoom");

  const std::vector<std::string> events = m_host.Events();
  ASSERT_EQ(events.size(), 1u);
  const CNode request = EventNode(events[0]);
  EXPECT_EQ(request.GetName(), "GetReconstructionParameters");
  EXPECT_EQ(request.GetAttribute("value").GetValue(), "ReconstructionParameterSettings");
  // The request is a bare element; only its value attribute tells the host which of the two modes
  // is meant.
  EXPECT_TRUE(request.Children().empty());
  pLink->GetZoomReconstruction();
  EXPECT_EQ(EventNode(m_host.Events().back()).GetAttribute("value").GetValue(), "ZoomReconstructionParameterSettings");

  // Failures answer 0 (the document then resets the record); none of them crashes.
  const std::string full = ReplyXml(Parameters(Values({{"strCtFolderPath", "/ct"}}), ""));
  // The cases fail at different stages: a well-formed reply with code 5, no bytes at all, bytes
  // that are no record, a record cut to 40 bytes, a length far beyond the text that follows, XML
  // without its last 10 characters, which breaks the root's closing tag, and valid XML with no
  // parameters element.
  const std::vector<std::pair<const char*, std::string>> failures = {
      {"host's error code", Record(ReplyXml(Parameters(Values({{"strCtFolderPath", "/x"}}), ""), 5))},
      {"empty reply", ""},
      {"garbage", "\x01\x02garbage:::"},
      {"cut record", Record(full).substr(0, 40)},
      {"oversized length", std::string("\xff\xff\xff\x7f", 4) + "<a/>"},
      {"not well formed", Record(full.substr(0, full.size() - 10))},
      {"neither element", Record(ReplyXml("<Other/>"))},
  };
  for (const auto& [what, reply] : failures) {
    SCOPED_TRACE(what);
    m_host.SetReply(reply);
    EXPECT_FALSE(pLink->GetNormalReconstruction());
  }
}

// The reply reader on its own: each case a reply and what the record holds after it.
TEST(NexaReconstructionReply, ReadsLimitsAndChoosesAsTheHostOffers) {
  CVolumeInfo volume;
  // The volume is 400 * 0.25 = 100 mm wide. The reader needs this width to turn an offered voxel
  // count into a size, so a count of 500 gives 0.2 mm.
  volume.m_dXLen = 400, volume.m_dVoxelSizeX = 0.25;
  // Nearly every number here lies outside its range, to bring out the limits. The elements are
  // listed in the order the reader looks for them; swapping two would leave one unread and its
  // check would then say nothing about the limit.
  const std::string kSpecific = Values({{"bForce1Pi", "2"},
                                        {"dReconstructionAngleOffsetDegree", "200"},
                                        {"dAntiAliasShiftDegree", "-3"},
                                        {"bAutoHorizontalShift", "0"},
                                        {"dHorizontalShiftInMm", "1.5"},
                                        {"bExtendBottom", "1"},
                                        {"dExtendBottomMagfact", "0.5"},
                                        {"iInitialAngleFor1PiReconstructionInDegree", "400.7"}});
  {
    SCOPED_TRACE("limits of the current set");
    CZRKDData record;
    ASSERT_TRUE(CNexaInterface::ParseReconstructionParameters(
        ReplyXml(Parameters("", CurrentSet("", "", Values({{"iSliceInterval", "0"}, {"iSliceThickness", "250"}}), kSpecific))),
        0, record, volume));
    // Interval and thickness are held to 1 to 99: the 0 sent is raised to 1 and the 250 sent is
    // lowered to 99.
    EXPECT_EQ(record.m_iSliceInterval, 1);
    EXPECT_EQ(record.m_iSliceThickness, 99);
    // A flag is true for any number but 0 as far as these cases go: the reply sent 2 here, and 0
    // for the automatic shift below.
    EXPECT_TRUE(record.m_bForce1Pi);
    EXPECT_EQ(record.m_dReconstructionAngleOffsetDegree, 180);
    EXPECT_EQ(record.m_dAntiAliasShiftDegree, 0);
    EXPECT_FALSE(record.m_bAutoHorizontalShift);
    EXPECT_EQ(record.m_dHorizontalShiftInMm, 1.5);
    EXPECT_TRUE(record.m_bExtendBottom);
    // 0.5 is raised to the lower limit of 1, and in the next check 400.7 is lowered to 360.
    EXPECT_EQ(record.m_dExtendBottomMagfact, 1.0);
    EXPECT_EQ(record.m_iInitialAngleFor1PiReconstructionInDegree, 360);
  }
  {
    SCOPED_TRACE("negative offset, numbers that are no numbers, values out of order");
    CZRKDData record;
    ASSERT_TRUE(CNexaInterface::ParseReconstructionParameters(
        ReplyXml(Parameters(Values({{"dmmFovDiameterRootVolume", "nan"}, {"dmmFovHeightRootVolume", "inf"}}),
                            CurrentSet("", "", Values({{"iSliceInterval", "x"}}),
                                       Values({{"dAntiAliasShiftDegree", "20"},
                                               {"dReconstructionAngleOffsetDegree", "200"}})))),
        0, record, volume));
    // The usual C number functions accept "nan" and "inf" as numbers, so turning text into a
    // double is not enough; both must end as 0 and not spread into later sizes.
    EXPECT_EQ(record.m_dmmFovDiameterRootVolume, 0);
    EXPECT_EQ(record.m_dmmFovHeightRootVolume, 0);
    // Text that is no number ends at the lower limit, 1, just as a 0 does.
    EXPECT_EQ(record.m_iSliceInterval, 1);
    EXPECT_EQ(record.m_dReconstructionAngleOffsetDegree, 180);
    EXPECT_EQ(record.m_dAntiAliasShiftDegree, 0);  // sought after the offset: not found
  }
  {
    SCOPED_TRACE("-5 in order");
    CZRKDData record;
    ASSERT_TRUE(CNexaInterface::ParseReconstructionParameters(
        ReplyXml(Parameters("", CurrentSet("", "", "", Values({{"dReconstructionAngleOffsetDegree", "-5"}})))), 0,
        record, volume));
    // Together with the 200 that became 180 above, this gives the full range of the offset, 0 to
    // 180. It needs a reply of its own because a record holds just one offset.
    EXPECT_EQ(record.m_dReconstructionAngleOffsetDegree, 0);
  }
  {
    SCOPED_TRACE("filters, counts and the current size");
    // Of these five entries two survive. The count of 500 gives 100 / 500 = 0.2 mm and the direct
    // size gives 0.3 mm; counts of 0 and -3 and the entry with neither a count nor a size are
    // dropped.
    const std::string voxels =
        "<VOXEL_PARAMETERS><iXPixelCountForVolume value=\"500\"/></VOXEL_PARAMETERS>"
        "<VOXEL_PARAMETERS><iXPixelCountForVolume value=\"0\"/></VOXEL_PARAMETERS>"
        "<VOXEL_PARAMETERS><iYPixelCountForVolume value=\"-3\"/></VOXEL_PARAMETERS>"
        "<VOXEL_PARAMETERS><other value=\"1\"/></VOXEL_PARAMETERS>"
        "<VOXEL_PARAMETERS><dZPixelSizeForVolume value=\"0.3\"/></VOXEL_PARAMETERS>";
    const std::string filters = kFilters + "<Keyword id=\"F3\" value=\"Sharp\"/>";
    for (const bool bAdvanced : {false, true}) {
      CZRKDData record;
      ASSERT_TRUE(CNexaInterface::ParseReconstructionParameters(
          ReplyXml(Parameters(Values({{"bEnableAdvancedFeatures", bAdvanced ? "1" : "0"}}),
                              CurrentSet("Soft", Values({{"dXPixelSizeForVolume", "0.25"}}), "", "") +
                                  OfferedSets(filters, voxels))),
          1, record, volume));
      // F3 repeats the name Sharp and is dropped together with its id. Names and ids must stay the
      // same length, since an index into one list is used to find the partner in the other.
      EXPECT_EQ(record.m_astrFilterDesc, (std::vector<std::wstring>{L"Sharp", L"Soft"}));
      EXPECT_EQ(record.m_astrFilterId, (std::vector<std::wstring>{L"F1", L"F2"}));
      ASSERT_EQ(record.m_lstVoxelSizes.size(), 2u);
      EXPECT_FLOAT_EQ(record.m_lstVoxelSizes.front().fVoxelSize, 0.2f);
      // The text shows the size in micrometres with two decimals, and adds the voxel count only if
      // the entry was given as a count; the 0.3 mm entry has none.
      EXPECT_EQ(record.m_lstVoxelSizes.front().strText, L"200.00um (500voxel)");
      EXPECT_EQ(record.m_lstVoxelSizes.front().strXmlElement,
                L"<VOXEL_PARAMETERS><iXPixelCountForVolume value=\"500\"/></VOXEL_PARAMETERS>");
      EXPECT_EQ(record.m_lstVoxelSizes.back().strText, L"300.00um");
      // The current set came before the offered ones: its choices were not listed yet.
      EXPECT_EQ(record.m_strCurrentFilterDesc, L"");
      // The current size, 0.25, matches nothing in the list at that point. With the advanced
      // features on it is taken as it stands; with them off the record has no current size and
      // reports 0.
      EXPECT_EQ(record.GetVoxelSize(), bAdvanced ? 0.25 : 0.0);
    }
  }
  {
    SCOPED_TRACE("the product is cut before the division");
    CVolumeInfo other;
    other.m_dXLen = 512, other.m_dVoxelSizeX = 0.2;
    CZRKDData record;
    ASSERT_TRUE(CNexaInterface::ParseReconstructionParameters(
        ReplyXml(Parameters("", OfferedSets("", "<VOXEL_PARAMETERS><iXPixelCountForVolume value=\"512\"/></VOXEL_PARAMETERS>"))),
        0, record, other));
    ASSERT_EQ(record.m_lstVoxelSizes.size(), 1u);
    // 512 * 0.2 is 102.4, which is cut to 102 before the division. The size is therefore 102 / 512
    // = 0.19921875, not 0.2, and the comparison is exact so that a change in this order shows up.
    EXPECT_EQ(record.m_lstVoxelSizes.front().fVoxelSize, static_cast<float>(102.0 / 512));
  }
  {
    SCOPED_TRACE("constants in order, the FOV and the heap size");
    CZRKDData record;
    ASSERT_TRUE(CNexaInterface::ParseReconstructionParameters(
        ReplyXml(Parameters(Values({{"bEnableAdvancedFeatures", "1"},  // out of order: not found
                                    {"bIsQ385", "1"},
                                    {"strAdFolderPath", "/ad"},
                                    {"strCtFolderPath", "/ct"},
                                    {"bEnableFovExtension", "0"},
                                    {"dmmFovDiameterRootVolume", "80.5"},
                                    {"dmmDefaultXCenter", "4"},
                                    {"i64VolumeHeapSize", "9000000000"}}),
                            "")),
        0, record, volume));
    EXPECT_TRUE(record.m_bIsV380);
    EXPECT_EQ(record.m_strAdFolderPath, L"/ad");
    EXPECT_FALSE(record.m_bEnableFovExtension);
    // One element feeds two fields: the root volume's diameter also becomes the record's own FOV
    // diameter.
    EXPECT_EQ(record.m_dmmFovDiameter, 80.5);
    EXPECT_EQ(record.m_dmmDefaultXCenter, 4);
    // 9000000000 does not fit into 32 bits, so this fails if the value passes through an int on
    // its way.
    EXPECT_EQ(record.m_i64VolumeHeapSize, 9000000000LL);
    EXPECT_FALSE(record.m_bEnableAdvancedFeatures);
  }
  {
    SCOPED_TRACE("not well formed: kept; neither element: reset");
    CZRKDData record;
    record.m_strCtFolderPath = L"/kept";
    // The two failures differ in what they leave behind. XML that cannot be read returns before
    // the record is touched, while readable XML without a parameters element first resets the
    // record and then fails.
    EXPECT_FALSE(CNexaInterface::ParseReconstructionParameters("<a><b></a>", 0, record, volume));
    EXPECT_EQ(record.m_strCtFolderPath, L"/kept");
    EXPECT_FALSE(CNexaInterface::ParseReconstructionParameters(ReplyXml("<Other/>"), 0, record, volume));
    EXPECT_EQ(record.m_strCtFolderPath, L"");
    EXPECT_TRUE(record.m_bEnableFovExtension);
  }
}

TEST_F(NexaRequests, ReconstructOrderCarriesTheRecordTheTurnedAttitudeAndTheWindow) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  auto pLink = OpenLink();
  CVolumeInfo& volume = ViewerGlobals().volume;
  // The order's expected numbers follow from these: the parent radius is 400 * 0.25 / 2 = 50, the
  // axes are turned by -30 degrees about Z, and a window value v is sent as v / 2 for the width
  // and (v - 100) / 2 for the centre.
  volume.m_dXLen = 400, volume.m_dVoxelSizeZ = 0.25, volume.m_dInitialAngleInDegree = 30;
  volume.m_dF2SSlope = 2, volume.m_dF2SIntercept = 100;
  ASSERT_TRUE(CNexaInterface::ParseReconstructionParameters(
      ReplyXml(Parameters(Values({{"dmmFovDiameterRootVolume", "40"},
                                  {"dmmDefaultVoxelSize", "0.3"},
                                  {"dmmDefaultXCenter", "1"},
                                  {"dmmDefaultYCenter", "-2"},
                                  {"dmmDefaultZCenter", "3"}}),
                          OfferedSets(kFilters, kVoxels,
                                      "<VOLUME_FILTER><P><F id=\"a\" k=\"1\"/></P><Q><F id=\"b\"/></Q></VOLUME_FILTER>") +
                              CurrentSet("Soft", Values({{"dXPixelSizeForVolume", "0.2"}}),
                                         Values({{"iSliceInterval", "2"}, {"iSliceThickness", "4"}}), ""))),
      1, m_doc.GetZRKDData(TRUE), volume));
  CZRKDData& zoom = m_doc.GetZRKDData(TRUE);
  // The reply offers one filter in each of the groups P and Q, and the name a+b picks both. The
  // order must then carry two F elements and their ids joined as a|b.
  ASSERT_TRUE(zoom.SetCurrentVolumeFilterParams(L"a+b"));
  // Both records get the same content, so differences between the normal and the zoom order come
  // from the mode alone.
  m_doc.GetZRKDData(FALSE) = zoom;
  CImageFilters* pFilters = m_doc.m_imageFilterCollection.Lookup(L"XYZImageFilters");
  ASSERT_NE(pFilters, nullptr);
  pFilters->m_densityConversion.SetWindowWidth(1200);
  pFilters->m_densityConversion.SetWindowLevel(900);
  // Read back after setting, so the expected window follows whatever the conversion kept. If it
  // kept 1200 and 900, the order carries 600 and 400.
  const int iWidth = pFilters->m_densityConversion.GetWindowWidth();
  const int iLevel = pFilters->m_densityConversion.GetWindowLevel();

  CAttitude attitude;
  // Up and fore are unit vectors at right angles (0.6 * 0.64 - 0.8 * 0.48 = 0) that lie along no
  // axis, so a swapped component or a wrong sign changes the result. UpdateRight must come after
  // both, because right is derived from them.
  attitude.v3dup = C3DVectorD(0, 0.6, 0.8);
  attitude.SetFore(C3DVectorD(0.6, 0.64, -0.48));
  attitude.UpdateRight();
  attitude.v3dvolumeCenter = C3DVectorD(200, 200, 150);
  attitude.bXFlipped = true;
  // The point lies (10, -10, 10) voxels from the centre, or (2.5, -2.5, 2.5) mm. Along the
  // attitude's right, up and fore that gives a cursor of (4.1, 0.5, -1.3).
  const C3DVectorD poi(210, 190, 160);
  pLink->FireReconstructVolumeRequest(FALSE, poi, attitude, FALSE);
  pLink->FireReconstructVolumeRequest(TRUE, poi, attitude, FALSE);
  pLink->FireReconstructVolumeRequest(TRUE, poi, attitude, TRUE);
  const std::vector<std::string> events = m_host.Events();
  ASSERT_EQ(events.size(), 3u);

  const CNode normal = EventNode(events[0]);
  EXPECT_EQ(normal.GetName(), "ReconstructVolume");
  // The normal order has just the parameter set and the two flips; the zoom order below adds the
  // zoom geometry, the reconstruction parameters and the window.
  EXPECT_EQ(ChildNames(normal), (std::vector<std::string>{"CCtReconstructionParameterSet", "bZFlip", "bXFlip"}));
  EXPECT_EQ(Value(normal, "bXFlip"), "1");
  EXPECT_EQ(Value(normal, "bZFlip"), "0");

  const CNode order = EventNode(events[1]);
  EXPECT_EQ(order.GetName(), "ZoomReconstructVolume");
  EXPECT_EQ(ChildNames(order), (std::vector<std::string>{"CCtReconstructionParameterSet", "CZoomParameters",
                                                         "ZOOM_RECONSTRUCTION_PARAMETERS", "SliceParameters", "bZFlip",
                                                         "bXFlip"}));
  const CNode set = order.GetCopyByPath("CCtReconstructionParameterSet");
  EXPECT_EQ(set.GetAttribute("type").GetValue(), "Digest_Set");
  // The order names the filter by its description, Soft, and not by its id, F2.
  EXPECT_EQ(Value(set, "Filters/Keyword"), "Soft");
  EXPECT_EQ(Value(set, "Voxel/VOXEL_PARAMETERS/dXPixelSizeForVolume"), "0.2");
  EXPECT_EQ(Value(set, "Slice/SLICE_PARAMETERS/iSliceThickness"), "4");
  const CNode filters = set.GetCopyByPath("VolumeFilter");
  EXPECT_EQ(filters.GetAttribute("name").GetValue(), "a+b");
  EXPECT_EQ(ChildNames(filters), (std::vector<std::string>{"F", "F", "strFilterIds"}));
  EXPECT_EQ(Value(filters, "strFilterIds"), "a|b");
  EXPECT_EQ(Value(order, "ZOOM_RECONSTRUCTION_PARAMETERS"), "1");
  EXPECT_EQ(Value(order, "ZOOM_RECONSTRUCTION_PARAMETERS/iSliceMeanRange"), "8");
  EXPECT_EQ(Value(order, "CZoomParameters/dmmParentVolumeRadius"), "50");
  // Half of the FOV diameter of 40 that the reply set.
  EXPECT_EQ(Value(order, "CZoomParameters/dmmFovRadius"), "20");
  // The last argument of the request replaces the window width by -1 and leaves the centre as it
  // was.
  EXPECT_EQ(Value(EventNode(events[2]), "SliceParameters/dWindowWidth"), "-1");
  EXPECT_EQ(Value(EventNode(events[2]), "SliceParameters/dWindowCenter"), Value(order, "SliceParameters/dWindowCenter"));

  // The geometry and the window against numpy.
  const std::string script = plat::FormatText(
      "import numpy as np\n"
      "up=np.array([0,0.6,0.8]);fore=np.array([0.6,0.64,-0.48]);fore/=np.linalg.norm(fore)\n"
      "right=np.cross(fore,up);right/=np.linalg.norm(right)\n"
      "d=(np.array([210.,190.,160.])-np.array([200.,200.,150.]))*0.25\n"
      "cur=np.array([right@d,up@d,fore@d])\n"
      "a=-30*np.pi/180;R=np.array([[np.cos(a),-np.sin(a),0],[np.sin(a),np.cos(a),0],[0,0,1]])\n"
      "f=R@fore;f/=np.linalg.norm(f);u=R@up;u/=np.linalg.norm(u);r=np.cross(u,f);r/=np.linalg.norm(r)\n"
      "c=np.array([1.,-2.,3.]);par=np.array([r@c,u@c,f@c])\n"
      "print(' '.join(repr(float(x)) for x in [*r,*u,*f,*cur,*(cur+par),%d/2.0,(%d-100)/2.0]))\n",
      iWidth, iLevel);
  const std::string file = (orvtest::MakeTempDir("reconstructorder") / "ref.py").string();
  {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Python opens the file.
    std::ofstream(file) << script;
  }
  std::string out;
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(file), &out), 0) << out;
  std::istringstream in(out);
  std::vector<double> expected;
  for (std::string word; in >> word;) expected.push_back(plat::ParseDouble(word));
  // Nine numbers for the turned axes, three for the cursor, three for the centre and two for the
  // window. The indices in the two tables below point into this order, so a change to the script's
  // print line must be matched there.
  ASSERT_EQ(expected.size(), 17u) << out;
  // X is up cross fore, the opposite of the attitude's right used for the cursor. Swapping the two
  // products would flip the sign of X and leave Y and Z correct.
  const std::vector<std::pair<std::string, int>> vectors = {
      {"CZoomParameters/RotationHistory/v3ddX", 0}, {"CZoomParameters/RotationHistory/v3ddY", 3},
      {"CZoomParameters/RotationHistory/v3ddZ", 6}};
  for (const auto& [path, first] : vectors) {
    const std::string text = Value(order, path);
    SCOPED_TRACE(path + " = " + text);
    std::vector<double> parts;
    std::istringstream split(text);
    for (std::string part; std::getline(split, part, ',');) parts.push_back(plat::ParseDouble(part));
    ASSERT_EQ(parts.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(parts[i], expected[first + i], 1e-12);
  }
  // The cursor is measured on the attitude's own axes. The centre adds to it the record's default
  // centre (1, -2, 3), projected on the turned axes.
  const std::vector<std::pair<std::string, int>> scalars = {
      {"CZoomParameters/dmmXCursor", 9},          {"CZoomParameters/dmmYCursor", 10},
      {"CZoomParameters/dmmZCursor", 11},         {"ZOOM_RECONSTRUCTION_PARAMETERS/dXCenter", 12},
      {"ZOOM_RECONSTRUCTION_PARAMETERS/dYCenter", 13}, {"ZOOM_RECONSTRUCTION_PARAMETERS/dZCenter", 14},
      {"SliceParameters/dWindowWidth", 15},       {"SliceParameters/dWindowCenter", 16}};
  for (const auto& [path, index] : scalars) {
    const double value = plat::ParseDouble(Value(order, path));
    // The tolerance is 1e-5 for values up to 1 and grows with the value above that, so 400 may be
    // off by 0.004. The axes are checked much more tightly because their text carries 15 decimals.
    EXPECT_NEAR(value, expected[index], 1e-5 * std::max(1.0, std::fabs(expected[index]))) << path;
  }
}

std::string ResliceReply(const std::string& candidates) {
  return ReplyXml("<GetParameters_SliceVolume><SliceParametersCandidate>" + candidates +
                  "</SliceParametersCandidate></GetParameters_SliceVolume>");
}

std::string Range(const char* name, const std::string& values) {
  return std::string("<") + name + ">" + values + "</" + name + ">";
}

TEST(NexaResliceReply, OffersTheCandidateRangesAndTheirDefaults) {
  struct Case {
    const char* what;
    std::string reply;
    std::set<double> thicknesses, intervals;
    // -1 stands for no default chosen, and a pitch of 1.0 is what the record holds when the reply
    // has no Mean element.
    double dThickness, dInterval, dPitch;
  };
  // Candidates are index times pitch for each index from minimum to maximum: 1 to 4 times 0.25
  // gives 0.25, 0.5, 0.75 and 1.0. The default counts only if it is one of them, so 0.5 is taken
  // and 0.6 in the second case is not.
  const std::string kRange = Values({{"dmmDefault", "0.5"}, {"dmmPitch", "0.25"}, {"iIndexMin", "1"}, {"iIndexMax", "4"}});
  const std::set<double> kQuarters = {0.25, 0.5, 0.75, 1.0};
  // A missing pitch counts as 0, so in the case with the pitch first all four products collapse
  // into the single candidate 0, which is also the default. The two huge ranges must give an empty
  // list and not a long loop; in the widest one, maximum minus minimum is 4294967295, too large
  // for a signed 32-bit int.
  const Case cases[] = {
      {"default among the candidates", ResliceReply(Range("Thickness", kRange)), kQuarters, {}, 0.5, -1, 1.0},
      {"default not among them",
       ResliceReply(Range("Thickness", Values({{"dmmDefault", "0.6"}, {"dmmPitch", "0.25"}, {"iIndexMin", "1"}, {"iIndexMax", "4"}}))),
       kQuarters, {}, -1, -1, 1.0},
      {"minimum above maximum",
       ResliceReply(Range("Thickness", Values({{"dmmDefault", "0"}, {"dmmPitch", "1"}, {"iIndexMin", "5"}, {"iIndexMax", "4"}}))),
       {}, {}, -1, -1, 1.0},
      {"interval first, then thickness and mean",
       ResliceReply(Range("OutputInterval", kRange) + Range("Mean", Values({{"dmmMeanPitch", "0.3"}})) + Range("Thickness", kRange)),
       kQuarters, kQuarters, 0.5, 0.5, 0.3},
      {"pitch before default: sought after it, not found",
       ResliceReply(Range("Thickness", Values({{"dmmPitch", "0.25"}, {"dmmDefault", "0"}, {"iIndexMin", "1"}, {"iIndexMax", "4"}}))),
       {0.0}, {}, 0, -1, 1.0},
      {"a range too long to list",
       ResliceReply(Range("OutputInterval", Values({{"dmmDefault", "1"}, {"dmmPitch", "1"}, {"iIndexMin", "0"}, {"iIndexMax", "2147483647"}}))),
       {}, {}, -1, -1, 1.0},
      {"the widest range", ResliceReply(Range("OutputInterval", Values({{"dmmDefault", "1"}, {"dmmPitch", "1"},
                                                                        {"iIndexMin", "-2147483648"}, {"iIndexMax", "2147483647"}}))),
       {}, {}, -1, -1, 1.0},
      {"no candidates element", ReplyXml(""), {}, {}, -1, -1, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CZRKDResliceData record;
    // An old interval is put in so that the cases expecting no intervals prove that the record is
    // cleared before the reply is read.
    record.m_setIntervals = {9.0};
    // Any well-formed reply succeeds, even one without candidates, unlike the reconstruction
    // reader, which fails if its element is missing.
    ASSERT_TRUE(CNexaInterface::ParseResliceParameters(c.reply, record));
    // The sets are compared exactly, which works because multiples of 0.25 have no rounding error
    // in binary.
    EXPECT_EQ(record.m_setThicknesses, c.thicknesses);
    EXPECT_EQ(record.m_setIntervals, c.intervals);
    EXPECT_EQ(record.m_dThickness, c.dThickness);
    EXPECT_EQ(record.m_dInterval, c.dInterval);
    EXPECT_DOUBLE_EQ(record.m_dPitch, c.dPitch);
  }
  CZRKDResliceData record;
  record.m_setIntervals = {9.0};
  for (const char* text : {"<a><b></a>", "", "\x05garbage"}) {
    SCOPED_TRACE(text);
    // Text that cannot be read must fail before the record is cleared, so the old interval is
    // still there after each of the three.
    EXPECT_FALSE(CNexaInterface::ParseResliceParameters(text, record));
    EXPECT_EQ(record.m_setIntervals, std::set<double>{9.0});
  }
}

TEST_F(NexaRequests, ResliceParametersFillTheDocumentsRecord) {
  auto pLink = OpenLink();
  m_host.SetReply(Record(ResliceReply(Range("Thickness", Values({{"dmmDefault", "1"}, {"dmmPitch", "1"}, {"iIndexMin", "1"}, {"iIndexMax", "2"}})))));
  EXPECT_TRUE(pLink->GetResliceParameters());
  EXPECT_EQ(m_doc.GetZRKDResliceData().m_setThicknesses, (std::set<double>{1, 2}));
  EXPECT_EQ(m_doc.GetZRKDResliceData().m_dThickness, 1);
  EXPECT_EQ(EventNode(m_host.Events().back()).GetName(), "GetResliceParameters");
  // A host error, bytes that are no record and an empty reply all have to come out as FALSE
  // through the whole path, not just in the reader.
  for (const std::string& reply : {Record(ReplyXml("", 7)), std::string("\x05garbage"), std::string()}) {
    m_host.SetReply(reply);
    EXPECT_FALSE(pLink->GetResliceParameters()) << reply;
  }
}

TEST_F(NexaRequests, ResliceOrdersListTheSlicesInsideTheVolume) {
  auto pLink = OpenLink();
  CVolumeInfo& volume = ViewerGlobals().volume;
  volume.m_dVoxelSizeZ = 0.2, volume.m_iBinning = 1;
  volume.m_dXLen = volume.m_dYLen = volume.m_dZLen = 100;  // largest extent 20 mm
  volume.m_dOriginalXLen = volume.m_dOriginalYLen = volume.m_dOriginalZLen = 200;
  const auto Series = [](int iCount, double dInterval) {
    CSeriesData data;
    data.SetCount(iCount);
    data.SetInterval(dInterval);
    data.SetFolder(L"/ab");
    return data;
  };
  struct Case {
    const char* what;
    C3DVectorD poi;
    double dMaxFOV;
    double dOriginalLen;
    bool bX, bZ;
    int bOneSeries, bTrim;
    std::string sliceType, separate, trimming;
  };
  // Slice indices are positions divided by the 0.2 mm voxel. Four slices 1 mm apart around 10
  // start two steps before it, at 8, 9, 10 and 11 mm, which gives 40, 45, 50 and 55. With a field
  // of view of 20 the slices around 9.5 would reach 10.5 mm, past its half of 10, so they are
  // moved until the last is at 48 * 0.2 = 9.6. With an original length of 80 only indices up to 40
  // lie inside, so 45, 50 and 55 are dropped.
  const Case cases[] = {
      {"one series of X and Z", {0, 0, 0}, 30, 200, true, true, 1, 0, "X[-1,+0,+1]Z", "0", "Default"},
      {"separate series", {0, 0, 0}, 30, 200, true, true, 0, 1, "X[-1,+0,+1]Z", "1", "Matrix=512"},
      {"centre 10 not fitted", {10, 0, 0}, 30, 200, true, false, 1, 0, "X[+40,+45,+50,+55]", "0", "Default"},
      {"fitted into the field of view", {9.5, 0, 0}, 20, 200, true, false, 1, 0, "X[+33,+38,+43,+48]", "0", "Default"},
      {"indices outside the volume dropped", {10, 0, 0}, 30, 80, true, false, 1, 0, "X[+40]", "0", "Default"},
  };
  std::size_t nSent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    volume.m_dOriginalXLen = c.dOriginalLen;
    const bool bFour = c.poi.x != 0;
    CSeriesData x = bFour ? Series(4, 1.0) : Series(3, 0.2);
    // A series with a count of 0 is still part of the order but has no index list, so the slice
    // type ends in a bare Z.
    CSeriesData z = Series(0, 1.0);
    pLink->FireResliceVolumeForDICOMRequest(L"V1", CAttitude(), c.poi, 0.2, 0.5, 1.0, 1, c.bOneSeries, c.dMaxFOV,
                                            c.bX ? &x : nullptr, nullptr, c.bZ ? &z : nullptr, c.bTrim);
    const std::vector<std::string> events = m_host.Events();
    // Exactly one event per call, whatever the number of axes; the running count also serves the
    // check below that a call without series sends nothing.
    ASSERT_EQ(events.size(), ++nSent);
    const CNode order = EventNode(events.back());
    EXPECT_EQ(order.GetName(), "ResliceVolume");
    EXPECT_EQ(Value(order, "SeriesList/Series/strSliceType"), c.sliceType);
    // X and Z share a single Series element even when separate series are asked for; that wish
    // travels only in bExportAsSeparateSeries, which is the reverse of bOneSeries.
    EXPECT_EQ(order.GetCopyByPath("SeriesList").Children().size(), 1u);
    EXPECT_EQ(Value(order, "bExportAsSeparateSeries"), c.separate);
    EXPECT_EQ(Value(order, "strTrimmingMethod"), c.trimming);
    EXPECT_EQ(Value(order, "bResliceForDicom"), "1");
    // The folder is sent as four hex digits per character, "/ab" becoming 002F, 0061 and 0062, so
    // characters outside the reply's encoding can be carried too.
    EXPECT_EQ(Value(order, "SeriesList/Series/strhexwstrFolder"), "002F00610062");
    EXPECT_EQ(Value(order, "SliceParameters/dmmIntervalForNEXA"), "0.2");
    EXPECT_EQ(ChildNames(order).back(), "SeriesList");
  }
  // Nothing to send without a record.
  pLink->FireResliceVolumeForDICOMRequest(L"V1", CAttitude(), {0, 0, 0}, 0.2, 0.5, 1.0, 1, 1, 30, nullptr, nullptr,
                                          nullptr, 0);
  EXPECT_EQ(m_host.Events().size(), nSent);

  // The plain reslice: one series to images on disk.
  CSeriesData plain = Series(0, 0.4);
  plain.SetThickness(2);
  pLink->FireResliceVolumeRequest(L"V2", CAttitude(), plain);
  // No flags are passed to this request; it sets them itself, and they differ from the DICOM order
  // in going to disk and not to DICOM.
  const CNode order = EventNode(m_host.Events().back());
  EXPECT_EQ(Value(order, "strVolumeId"), "V2");
  EXPECT_EQ(Value(order, "bResliceForDicom"), "0");
  EXPECT_EQ(Value(order, "bWriteToHDD"), "1");
  EXPECT_EQ(Value(order, "bExportAsSeparateSeries"), "0");
  EXPECT_EQ(Value(order, "SliceParameters/dmmInterval"), "0.4");
  EXPECT_EQ(Value(order, "SliceParameters/dmmThickness"), "2");
  // The sign and the 15 decimals are part of the expected text, for zeros as well.
  EXPECT_EQ(Value(order, "RotationHistory/v3ddX"), "-1.000000000000000,+0.000000000000000,+0.000000000000000");
}

// The Python host of tests/host answers every request over loopback and checks what it decodes.
TEST_F(NexaRequests, PythonHostAnswersTheRequestsAndTakesTheOrders) {
  ORVTEST_REQUIRE_PYTHON("struct, socket, xml.etree.ElementTree");
  const std::string script =
      (std::filesystem::path(ORVELLA_TEST_DATA).parent_path() / "host" / "request_host.py").string();
  // The timeout ends a host that hangs, so the reads below and pclose cannot wait for ever. The
  // pipe carries the script's standard output, which is how the port and the final verdict reach
  // the test.
  FILE* pHost = ::popen(("timeout 60 " + std::string(orvtest::kPython) + " " + orvtest::Quote(script) + " 5").c_str(), "r");
  ASSERT_NE(pHost, nullptr);
  char line[256] = {};
  // Blocks until the host has printed its port, so the link is not opened before there is
  // something to connect to.
  ASSERT_NE(std::fgets(line, sizeof line, pHost), nullptr);
  int iPort = 0;
  ASSERT_EQ(std::sscanf(line, "PORT %d", &iPort), 1) << line;
  {
    CVolumeInfo& volume = ViewerGlobals().volume;
    // Set before the first request, because the reader uses the volume's width while it parses:
    // 400 * 0.25 = 100 mm over 500 voxels gives the 200.00um expected below.
    volume.m_dXLen = 400, volume.m_dVoxelSizeX = 0.25, volume.m_dVoxelSizeZ = 0.2, volume.m_iBinning = 1;
    volume.m_dOriginalXLen = volume.m_dOriginalYLen = volume.m_dOriginalZLen = 200;
    volume.m_dF2SSlope = 0.5, volume.m_dF2SIntercept = 100;
    // Talks to the Python host and not to the fixture's. The link is local to this block, so it is
    // closed before the rest of the output is read and the process is waited for.
    CNexaInterface link(&m_doc, {L"Voxa", L"-ObjectPort:0", L"-UserPort:" + std::to_wstring(iPort)});
    ASSERT_TRUE(link.InitializeKwelInterface(&m_doc));

    EXPECT_TRUE(link.GetZoomReconstruction());
    const CZRKDData& zoom = m_doc.GetZRKDData(TRUE);
    EXPECT_EQ(zoom.m_strCtFolderPath, L"/py/ct");
    EXPECT_EQ(zoom.m_iSliceInterval, 99);
    EXPECT_EQ(zoom.m_iSliceThickness, 1);
    EXPECT_EQ(zoom.m_strCurrentFilterDesc, L"Bone");
    ASSERT_EQ(zoom.m_lstVoxelSizes.size(), 1u);
    EXPECT_EQ(zoom.m_lstVoxelSizes.front().strText, L"200.00um (500voxel)");
    link.FireReconstructVolumeRequest(TRUE, C3DVectorD(1, 2, 3), CAttitude(), FALSE);

    EXPECT_TRUE(link.GetResliceParameters());
    const CZRKDResliceData& reslice = m_doc.GetZRKDResliceData();
    EXPECT_EQ(reslice.m_setThicknesses, (std::set<double>{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(reslice.m_dThickness, 0.5);
    EXPECT_DOUBLE_EQ(reslice.m_dPitch, 0.3);
    CSeriesData x, z;
    x.SetCount(3);
    x.SetInterval(0.2);
    link.FireResliceVolumeForDICOMRequest(L"V1", CAttitude(), {0, 0, 0}, 0.2, 0.5, 1, 1, 1, 30, &x, nullptr, &z, 0);

    EXPECT_EQ(link.FireSaveV2HuCoefficients(L"T1", L"V1", 1.0, -1000, FALSE), L"PY7");
  }
  std::string output;
  while (std::fgets(line, sizeof line, pHost)) output += line;
  // The output has been read to its end by now, so the child cannot be stuck writing to a full
  // pipe while pclose waits for it.
  const int status = ::pclose(pHost);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  // Nothing but OK may follow the port line, so a message printed by the host fails the test even
  // if it exits with 0.
  EXPECT_EQ(output, "OK\n");
}

TEST_F(NexaRequests, NewCalibrationSendsFileCoefficientsAndReturnsTheNewVolume) {
  auto pLink = OpenLink();
  ViewerGlobals().volume.m_dF2SSlope = 0.5;
  ViewerGlobals().volume.m_dF2SIntercept = 100;
  m_doc.GetAttitude(1).bZFlipped = true;
  // The root is called R here, unlike in the other replies: the new volume's id is found without
  // relying on the root's name.
  m_host.SetReply(Record("<?xml version='1.0' encoding='Shift_JIS' ?>\n<R><ulReturnValue value=\"0\"/>"
                         "<strNewVolumeId value=\"V77\"/></R>\n"));
  EXPECT_EQ(pLink->FireSaveV2HuCoefficients(L"T9", L"V1", 1.0, -1000, TRUE), L"V77");
  m_host.SetReply(Record("<?xml version='1.0' encoding='Shift_JIS' ?>\n<R><ulReturnValue value=\"3\"/>"
                         "<strNewVolumeId value=\"V78\"/></R>\n"));
  // The reply does carry an id, V78, but its code is 3, so the id must not be handed on as if a
  // volume had been made.
  EXPECT_EQ(pLink->FireSaveV2HuCoefficients(L"T9", L"V1", 1.0, -1000, FALSE), L"");

  const std::vector<std::string> events = m_host.Events();
  ASSERT_EQ(events.size(), 2u);
  const CNode node = EventNode(events[0]);
  EXPECT_EQ(node.GetName(), "SaveV2HuCoefficients");
  EXPECT_EQ(ChildNames(node), (std::vector<std::string>{"strCTTaskID", "strVolumeID", "dUserV2HuSlope",
                                                        "dUserV2HuIntercept", "bReset", "SliceParameters", "bZFlip",
                                                        "bXFlip"}));
  EXPECT_EQ(ChildNames(node.GetCopyByPath("SliceParameters")),
            (std::vector<std::string>{"dWindowWidth", "dWindowCenter", "dSliceThickness"}));
  EXPECT_EQ(Value(node, "strCTTaskID"), "T9");
  // The user's line is applied on top of the volume's own: 1.0 * (0.5 * v + 100) - 1000 is 0.5 * v
  // - 900, which gives the slope here and the intercept in the next check.
  EXPECT_EQ(Value(node, "dUserV2HuSlope"), "0.500000000000000");
  EXPECT_EQ(Value(node, "dUserV2HuIntercept"), "-900.000000000000000");
  EXPECT_EQ(Value(node, "bReset"), "1");
  EXPECT_EQ(Value(node, "SliceParameters/dWindowWidth"), "-1");
  EXPECT_EQ(Value(node, "SliceParameters/dWindowCenter"), "0");
  // The flip comes from attitude 1 of the document, where only the Z flip was set before the call.
  EXPECT_EQ(Value(node, "bZFlip"), "1");
  EXPECT_EQ(Value(node, "bXFlip"), "0");
  EXPECT_EQ(Value(EventNode(events[1]), "bReset"), "0");
}

}  // namespace
