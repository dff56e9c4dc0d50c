// The document's handling of engine events: rendered images to the views that asked, progress,
// the end of a load, the automatic and given windows, finished movies (checked against ffmpeg's
// decoding of the same movie), the head model and the clip colours of the settings.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/core/MessageBox.h"
#include "rendering/frame/RavoEResources.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/MovieFrames.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/histogram/Histogram.h"

namespace {

namespace fs = std::filesystem;
using EvProgress = std::vector<std::pair<WPARAM, LPARAM>>;

// An engine whose automatic window answers as told (no answer without one).
class EvEngine : public IDocumentEngine {
 public:
  explicit EvEngine(std::optional<std::pair<double, double>> autoWindow) : m_autoWindow(autoWindow) {}
  BOOL Initialize(CEngineDocument*) override { return TRUE; }
  BOOL FinalizeEngine() override { return TRUE; }
  BOOL ReleaseVolume() override { return TRUE; }
  BOOL LoadVolume(const std::wstring&, const std::wstring&, double, double, const std::wstring&) override {
    return TRUE;
  }
  void RequestCumulativeFrequencyTable() override {}
  void Shutdown() override {}
  // A false return leaves both outputs as the caller set them. The tests use this to check that
  // the document changes nothing when the engine has no window to offer.
  bool GetAutoGrayScaleAdjustmentParams(double& dCenter, double& dWidth) override {
    if (!m_autoWindow) return false;
    dCenter = m_autoWindow->first, dWidth = m_autoWindow->second;
    return true;
  }

 private:
  std::optional<std::pair<double, double>> m_autoWindow;
};

// Records what the document hands to the host.
class EvHostLink : public CStandAloneHostLink {
 public:
  // Path and comments are joined with a bar, so one string comparison checks both.
  void FireMovieSaved(const std::wstring& strPath, const std::wstring&, const std::wstring&,
                      const std::wstring& strComments) override {
    moviesSaved.push_back(strPath + L"|" + strComments);
  }
  // Keeps the arguments of the latest report and counts the reports, so a test can tell "reported
  // once" from "not reported".
  void FireImagesSavedForDICOM(const std::vector<std::wstring>& list, const std::wstring&, const std::wstring&,
                               BOOL bWriteToHDD, const std::wstring& strFolder, const std::wstring&) override {
    images = list, writeToHDD = bWriteToHDD, folder = strFolder;
    ++dicomReports;
  }
  // Returns the bare image path in place of XML. The description itself is kept in full for the
  // test to examine.
  std::wstring MakeSliceImageXml(const CSliceImageInfo& info) override {
    described.push_back(info);
    return info.strImagePath;
  }
  std::vector<std::wstring> moviesSaved, images;
  std::vector<CSliceImageInfo> described;
  // Starts at -1, which is neither TRUE nor FALSE, so a check for FALSE cannot pass unless a
  // report has set it.
  BOOL writeToHDD = -1;
  std::wstring folder;
  int dicomReports = 0;
};

// A view with an id text that records the images it receives.
// Named as the view base names its views: by the id text.
class EvImageView : public plat::ui::IDocumentView, public IRenderedImageView, public INamedView {
 public:
  explicit EvImageView(std::wstring id) : m_id(std::move(id)) {}
  virtual ~EvImageView() = default;
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM lHint, CObject*) override { hints.push_back(lHint); }
  void OnDocumentAttached(CDocument*) override {}
  std::wstring GetViewIdText() const override { return m_id; }
  std::wstring GetViewName() const override { return m_id; }
  // Writes the call down as text, for example "raw 3.ViewU mask" with a mask and "raw 4" without
  // one. The slice's address is stored as well, to show that the view gets the caller's own array.
  void AddRawData(const C3DSlicePlane&, const CArray2D<unsigned short>& image, const CArray2D<unsigned char>* pMask,
                  const std::wstring& strMessageID) override {
    received.push_back(L"raw " + strMessageID + (pMask ? L" mask" : L""));
    images.push_back(&image);
  }
  void AddRavoImage(const C3DSlicePlane&, const CArray2D<RGBQUAD>&, const std::wstring& strMessageID) override {
    received.push_back(L"ravo " + strMessageID);
  }
  std::vector<std::wstring> received;
  // These are addresses for comparison and are not dereferenced. The slices belong to the test
  // that rendered them.
  std::vector<const void*> images;  // the slices received
  std::vector<LPARAM> hints;

 private:
  std::wstring m_id;
};

// The layout tab view, found by its class name: records the progress messages.
class EvTabView : public CCmdTarget, public plat::ui::IDocumentView {
 public:
  // Hands out the hand-made class record below, whose name differs from this C++ type. That name
  // is what makes this object pass for the layout tab view.
  const CRuntimeClass* GetRuntimeClass() const override { return &s_class; }
  // Keeps progress messages in the order they arrive and answers 0 to everything, so any other
  // message passes without a trace.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_PROGRESS) progress.emplace_back(wParam, lParam);
    return 0;
  }
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  static const CRuntimeClass s_class;
  EvProgress progress;
};
// Size 0 and the null create function mean that this record serves for looking up the name, not
// for creating objects.
const CRuntimeClass EvTabView::s_class = {"CMainTabView", 0, NO_SCHEMA, nullptr, RUNTIME_CLASS(CObject)};

// The three lengths differ so that mixed-up axes would show. The voxel edge of 0.25 comes back as
// pixel size and slice thickness in the DICOM test.
CVolumeInfo EvVolume() {
  CVolumeInfo info;
  info.m_dXLen = 40, info.m_dYLen = 30, info.m_dZLen = 20;
  info.m_dVoxelSizeX = info.m_dVoxelSizeY = info.m_dVoxelSizeZ = 0.25;
  return info;
}

// Fixture with one document, a recording host link and two recording views. The globals and the
// histogram are shared by the whole process, so they are reset both before and after each test.
// The views are declared after m_pDoc and are therefore destroyed before it, which is why TearDown
// must first take them off the document.
class SellanDocEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QCoreApplication>();
    ResetViewerGlobals();
    VolumeHistogram().Reset();
  }
  void TearDown() override {
    if (m_pDoc) {
      m_pDoc->RemoveView(&m_tab);
      m_pDoc->RemoveView(&m_view);
    }
    VolumeHistogram().Reset();
    ResetViewerGlobals();
  }
  // Replaces the document with a new one wired to a new engine and host link, and registers both
  // fixture views. References from an earlier call, and the old m_pHost, dangle afterwards. The
  // host's records start empty each time, but those in m_tab and m_view carry over, so tests clear
  // them where it matters.
  CSellanDoc& MakeDoc(std::optional<std::pair<double, double>> autoWindow = std::nullopt) {
    // The old document dies in the assignment below while the views live on, so they are taken off
    // it first.
    if (m_pDoc) {
      m_pDoc->RemoveView(&m_tab);
      m_pDoc->RemoveView(&m_view);
    }
    m_pDoc = std::make_unique<CSellanDoc>();
    m_pDoc->SetEngine(std::make_unique<EvEngine>(autoWindow));
    auto pHost = std::make_unique<EvHostLink>();
    // The document takes ownership of the link in the next step, so the plain pointer for the test
    // has to be fetched before the move.
    m_pHost = pHost.get();
    m_pDoc->SetHostLink(std::move(pHost));
    m_pDoc->AddView(&m_tab);
    m_pDoc->AddView(&m_view);
    return *m_pDoc;
  }

  // Declared first and so destroyed last, after the document and the views have gone.
  orvtest::ScopedRegistry m_registry;
  fs::path m_dir = orvtest::MakeTempDir("sellanevents");
  std::unique_ptr<CSellanDoc> m_pDoc;
  EvHostLink* m_pHost = nullptr;
  EvTabView m_tab;
  EvImageView m_view{L"77"};
};

// Two views share the id "3", and "33" merely begins with it. The text before the first dot has to
// equal the whole id, so "3.ViewU" goes to the two and passes "33" by.
TEST_F(SellanDocEvents, RenderedImagesReachTheViewsWhoseIdTheMessageStartsWith) {
  CSellanDoc& doc = MakeDoc();
  EvImageView first(L"3"), second(L"3"), prefix(L"33"), other(L"4");
  // The view "33" stands between the two "3" views, so a search that stopped at the first view
  // that fails to match would miss the second.
  for (EvImageView* p : {&first, &prefix, &second, &other}) doc.AddView(p);
  const C3DSlicePlane plane;
  const CArray2D<unsigned short> slice(4, 2);
  const CArray2D<unsigned char> mask(4, 2);
  const CArray2D<RGBQUAD> rgba(8, 8);

  doc.OnSliceRendered(plane, slice, &mask, L"3.ViewU");
  doc.OnSliceRendered(plane, slice, nullptr, L"4");        // no dot: the whole text
  doc.OnSliceRendered(plane, slice, nullptr, L"9.ViewU");  // nobody asked: dropped
  // Unlike a slice, this image reaches just the first view with the id: "first" lists it below and
  // "second" does not.
  doc.OnRavoRendered(plane, rgba, L"3.ViewRavo");
  doc.OnRavoRendered(plane, rgba, L"9.ViewRavo");

  const std::wstring raw = L"raw 3.ViewU mask";
  EXPECT_EQ(first.received, (std::vector<std::wstring>{raw, L"ravo 3.ViewRavo"}));
  EXPECT_EQ(second.received, std::vector<std::wstring>{raw});
  EXPECT_EQ(prefix.received, std::vector<std::wstring>{});
  EXPECT_EQ(other.received, std::vector<std::wstring>{L"raw 4"});
  // Compares addresses, so a copy of the slice would fail here even with equal pixels.
  EXPECT_EQ(second.images, std::vector<const void*>{&slice});
  EXPECT_TRUE(m_view.received.empty());
  // These views are locals and the document outlives them until TearDown, so they must be
  // unregistered before the function returns.
  for (EvImageView* p : {&first, &prefix, &second, &other}) doc.RemoveView(p);
}

// Positions are rounded half away from zero and kept within 0..100; an error code replaces the
// position; the first event of a job clears the loaded flag once.
TEST_F(SellanDocEvents, MovieAndAirwayProgressGoToTheLayoutTabView) {
  CSellanDoc& doc = MakeDoc();
  struct Case {
    // A pointer to the member function lets both handlers run through the same checks, with just
    // the expected position code differing.
    void (CSellanDoc::*handler)(float, int);
    WPARAM position;
  };
  for (const Case& c :
       {Case{&CSellanDoc::OnEngineProgress, 0x10008}, Case{&CSellanDoc::OnAirwayMarkingProgress, 0x20008}}) {
    // Set again for each case, because the previous one leaves the flag FALSE and the update would
    // then not be sent.
    doc.m_bVolumeLoaded = TRUE;
    m_tab.progress.clear();
    m_view.hints.clear();
    // 99.5 becomes 100 and 2.5 becomes 3, where rounding half to even would give 2. -0.4 gives 0,
    // and 130 is cut to 100.
    for (const float percent : {99.5f, -0.4f, 130.0f, 2.5f}) (doc.*c.handler)(percent, 0);
    (doc.*c.handler)(0.0f, 7);
    EXPECT_EQ(m_tab.progress,
              (EvProgress{{c.position, 100}, {c.position, 0}, {c.position, 100}, {c.position, 3}, {0x20, 7}}));
    // Five events yield a single update: the first finds the flag set and clears it, and the other
    // four find it already FALSE.
    EXPECT_EQ(m_view.hints, std::vector<LPARAM>{0x8000});
    EXPECT_FALSE(doc.m_bVolumeLoaded);
  }
}

TEST_F(SellanDocEvents, HistogramEndsTheLoadAndAppliesTheHostContrastOnlyWithoutAViewingState) {
  CSellanDoc& doc = MakeDoc();
  const std::vector<std::uint64_t> counts = {5, 9, 12, 40};
  for (const bool bStateApplied : {false, true}) {
    SCOPED_TRACE(bStateApplied ? "state applied" : "no state");
    VolumeHistogram().Reset();
    doc.m_strCurrentStatusXML = bStateApplied ? L"<DV_STATUS uid=\"s\"/>" : L"";
    // In order: valid, data pivot 1234, grey pivot 128, slope -0.5. The values are unusual so that
    // they cannot be mistaken for those of a full-range conversion.
    doc.m_hostContrast = CHostContrast{1, 1234, 128, -0.5};
    CDensityConversion& conversion = doc.GetCurrentDensityConversion();
    // The first pass leaves the host's contrast in this conversion. Without the reset the second
    // pass would find it there and seem to have applied it.
    conversion.ResetToFullRange();
    // Set by hand so that the check below sees the handler clear it.
    doc.SetBusy(true);
    m_tab.progress.clear();
    m_view.hints.clear();
    // The second argument is a size in bytes: 4 counts of 8 bytes make 32.
    doc.OnHistogramLoaded(counts.data(), counts.size() * 8, -10, 3);

    const CHistogram& histogram = VolumeHistogram();
    EXPECT_TRUE(histogram.IsValid());
    EXPECT_EQ(histogram.sMinLevel, -10);
    EXPECT_EQ(histogram.sMaxLevel, 3);
    for (std::size_t i = 0; i < counts.size(); ++i)
      EXPECT_EQ(histogram.GetCounts()(static_cast<int>(i)), counts[i]) << i;
    EXPECT_EQ(m_tab.progress, (EvProgress{{4, 0}}));
    EXPECT_FALSE(doc.IsBusyEventSet());
    // Both updates are expected in this order, whether or not a viewing state was applied.
    EXPECT_EQ(m_view.hints, (std::vector<LPARAM>{0x8000, 0x1082C0FF}));
    // Without a state the host's pivot and slope make the current chain's conversion.
    EXPECT_EQ(conversion.iDataLevel == 1234 && conversion.iGrayLevel == 128, !bStateApplied);
    EXPECT_EQ(conversion.fSlope == -0.5, !bStateApplied);
  }
}

// The record's pivot and slope describe the requested window; the current conversion stays.
TEST_F(SellanDocEvents, WindowRangeFillsTheHostRecordAndLeavesTheCurrentConversion) {
  CSellanDoc& doc = MakeDoc();
  const std::wstring before = doc.GetCurrentDensityConversion().WriteXML();
  struct Case {
    double center, width;
    BOOL b8Bit;
    int level, windowWidth;  // the window the record must give back
    bool falling;
  };
  // With b8Bit the values are on a 0..255 scale and are stretched to 0..7999: 127.5 * 7999 / 255 =
  // 3999.5, rounded to 4000, and 64 gives 2007.6, so 2008. Without it they are just rounded,
  // 1000.5 to 1001. A negative width means a falling slope, and a width of 0 is raised to 1.
  for (const Case& c : {Case{127.5, -255, TRUE, 4000, 7999, true}, Case{2000.4, 1000.5, FALSE, 2000, 1001, false},
                        Case{64, 0, TRUE, 2008, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.center << ", " << c.width << ", " << c.b8Bit);
    // Cleared for each case, so that iValid proves this very call filled the record.
    doc.m_hostContrast = CHostContrast{};
    doc.SetWindowRange(c.center, c.width, c.b8Bit);
    const CHostContrast& record = doc.m_hostContrast;
    EXPECT_EQ(record.iValid, 1);
    EXPECT_EQ(record.sPivotGreyLevel, 128);
    EXPECT_EQ(record.dSlope < 0, c.falling);
    // The grey range of 255 is spread over the window's width, so a width of 1001 gives about
    // 0.2547. The sign is checked separately above.
    EXPECT_DOUBLE_EQ(std::fabs(record.dSlope), 255.0 / c.windowWidth);
    // The pivot is that of the current conversion given the rounded window.
    CDensityConversion check = DefaultRenderConversion();
    check.SetWindowWidth(c.windowWidth);
    check.SetWindowLevel(c.level);
    EXPECT_EQ(record.sPivotDataLevel, check.iDataLevel);
    // The pivot is a whole data level, so the window's centre may come back up to one level off.
    EXPECT_NEAR(check.GetWindowLevelUnlimited(), c.level, 1);
  }
  EXPECT_EQ(doc.GetCurrentDensityConversion().WriteXML(), before);
}

TEST_F(SellanDocEvents, LoadedVolumeTakesAGivenWindowOnlyWithAWidthAndWithoutAState) {
  plat::ui::MessageBoxRecorder boxes;
  boxes.Answer(IDOK);  // a state that cannot be read
  // The text is enough as a volume because EvEngine::LoadVolume answers TRUE without opening the
  // file. The temporary stream closes at the end of this statement, before LoadData runs.
  std::ofstream(m_dir / "CT_0.vol") << "volume";
  struct Case {
    const wchar_t* status;
    double width;
    int valid;
  };
  // A width of 0 means that no window was given. "S1" is not a readable state, yet its presence is
  // enough to keep the window out. NAN differs from 0 and so counts as a given width.
  for (const Case& c : {Case{L"", 0, 0}, Case{L"S1", 1000, 0}, Case{L"", 1000, 1}, Case{L"", NAN, 1}}) {
    SCOPED_TRACE(testing::Message() << orvtest::Narrow(c.status) << ", " << c.width);
    CSellanDoc& doc = MakeDoc();
    ASSERT_TRUE(doc.LoadData(plat::FromUtf8(m_dir.string()), L"0", L"", L"", FALSE, 0, 0));
    // The numbers after the two texts are the Hounsfield slope, intercept and reliability, then
    // the window's width and its centre.
    doc.OnVolumeLoaded(EvVolume(), c.status, L"", 1.0, -1000.0, 1, c.width, 3000, false, true);
    EXPECT_EQ(doc.m_hounsfieldUnits.dIntercept, -1000.0);
    EXPECT_EQ(doc.m_hounsfieldUnits.iReliability, 1);
    EXPECT_TRUE(doc.m_hounsfieldUnits.bEnabled);
    EXPECT_EQ(doc.m_hostContrast.iValid, c.valid);
    // For NAN just the valid mark is checked. For a width of 1000 the slope is 255 / 1000 = 0.255.
    if (c.valid && !std::isnan(c.width)) {
      EXPECT_DOUBLE_EQ(doc.m_hostContrast.dSlope, 0.255);
    }
  }
}

// A window the host gives with the load is what the slices' chain shows once the load has ended.
TEST_F(SellanDocEvents, HostWindowOfTheLoadIsShownByTheSlicesChain) {
  std::ofstream(m_dir / "CT_0.vol") << "volume";
  CSellanDoc& doc = MakeDoc();
  ASSERT_TRUE(doc.LoadData(plat::FromUtf8(m_dir.string()), L"0", L"", L"", FALSE, 0, 0));
  doc.OnVolumeLoaded(EvVolume(), L"", L"", 1.0, 0.0, 2, 400, 40, false, true);
  const std::vector<std::uint64_t> counts = {5, 9, 12, 40};
  // The window is only recorded while the volume loads. This event ends the load and carries the
  // record into the conversion, so the checks have to come after it.
  doc.OnHistogramLoaded(counts.data(), counts.size() * 8, 0, 3);
  // GetCurrentDensityConversion follows the current filter set, so this makes sure that the values
  // below belong to the slices' chain.
  ASSERT_EQ(doc.m_imageFilterCollection.GetCurrent(), doc.m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS));
  const CDensityConversion& shown = doc.GetCurrentDensityConversion();
  // A tolerance of one level allows for the whole-numbered pivot from which width and level are
  // worked out again.
  EXPECT_NEAR(shown.GetWindowWidthLimited(), 400, 1);
  EXPECT_NEAR(shown.GetWindowLevelUnlimited(), 40, 1);
}

TEST_F(SellanDocEvents, AutomaticContrastTakesTheEnginesWindowAndNothingWithoutAnAnswer) {
  {
    CSellanDoc& doc = MakeDoc();
    const std::wstring before = doc.GetCurrentDensityConversion().WriteXML();
    // This document's engine was made without a window and returns false, so the conversion's text
    // must stay the same.
    doc.AutoAdjustContrast(nullptr);
    EXPECT_EQ(doc.GetCurrentDensityConversion().WriteXML(), before);
  }
  // The centre has a fraction on purpose: 3000.7 is cut to 3000 here, whereas SetWindowRange
  // rounds.
  CSellanDoc& doc = MakeDoc(std::pair{3000.7, 1000.0});
  CDensityConversion& current = doc.GetCurrentDensityConversion();
  // A different mode and a narrow data range are set beforehand, to show that the adjustment puts
  // back mode 0 and the range 0..7999.
  current.eConvertMode = 1;
  current.SetMinDataLevel(200), current.SetMaxDataLevel(300);
  doc.AutoAdjustContrast(nullptr);
  EXPECT_EQ(current.eConvertMode, 0);
  EXPECT_EQ(current.iMinDataLevel, 0);
  EXPECT_EQ(current.iMaxDataLevel, 7999);
  EXPECT_EQ(current.iDataLevel, 3000);
  EXPECT_EQ(current.iGrayLevel, 127);
  // 255 grey levels over a width of 1000 give 0.255, with the pivot at 255 / 2, cut to 127.
  EXPECT_DOUBLE_EQ(current.fSlope, 0.255);
  EXPECT_EQ(current.DataToGray(3000), 127);
  // 127 - 600 * 0.255 = -26, which is held at 0. On the other side 127 + 153 = 280 is held at 255.
  EXPECT_EQ(current.DataToGray(2400), 0);
  EXPECT_EQ(current.DataToGray(3600), 255);

  // A given conversion takes the window instead.
  CDensityConversion given(0, 4095, 0, 7999);
  const std::wstring currentText = current.WriteXML();
  doc.AutoAdjustContrast(&given);
  EXPECT_EQ(given.iDataLevel, 3000);
  // The pivot and slope follow the grey range of the conversion passed in: 4095 / 2 is cut to
  // 2047, and 4095 / 1000 gives 4.095.
  EXPECT_EQ(given.iGrayLevel, 2047);
  EXPECT_DOUBLE_EQ(given.fSlope, 4.095);
  EXPECT_EQ(current.WriteXML(), currentText);
}

TEST_F(SellanDocEvents, HeadModelFromTheResourceOrTheFileTheDebugKeyNames) {
  const std::wstring debugKey = L"SOFTWARE\\Halvex\\Orvella\\Debug";
  CSellanDoc& doc = MakeDoc();
  ASSERT_EQ(doc.GetRavoHumanHead().Size(), 3000u);
  CRavoHumanHead shipped;
  ASSERT_TRUE(ReadBinaryStl(FindRavoEResource("STL", kRavoEHumanHeadStlId), shipped));
  // Compares raw bytes, so normals and vertices must agree exactly in value and order with a fresh
  // reading of the resource.
  EXPECT_EQ(std::memcmp(doc.GetRavoHumanHead().data(), shipped.data(), shipped.Size() * sizeof(CRavoHumanHeadTriangle)),
            0);

  // One facet with the normal (0, 0, 2), and the same file cut short.
  std::string stl(80, '\0');
  // A binary STL has an 80-byte header, a 4-byte count and 50 bytes per facet: twelve floats and a
  // 2-byte attribute. The file built here is 80 + 4 + 48 + 2 = 134 bytes long.
  const std::uint32_t count = 1;
  stl.append(reinterpret_cast<const char*>(&count), 4);
  const float facet[12] = {0, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  stl.append(reinterpret_cast<const char*>(facet), sizeof facet);
  stl.append(2, '\0');
  std::ofstream(m_dir / "one.stl", std::ios::binary) << stl;
  // 100 bytes hold the header, the count of 1 and just 16 of the facet's 50 bytes.
  std::ofstream(m_dir / "short.stl", std::ios::binary) << stl.substr(0, 100);
  struct Case {
    const char* file;
    std::size_t facets;
  };
  // The cut file still counts as loaded, but with no facets, while a missing file falls back to
  // the 3000 facets of the resource.
  for (const Case& c : {Case{"one.stl", 1}, Case{"short.stl", 0}, Case{"missing.stl", 3000}}) {
    orvtest::SetRegistryString(HKEY_CURRENT_USER, debugKey, L"strFullPathRavoHumanHeadStl", orvtest::W(m_dir / c.file));
    CRavoHumanHead head;
    EXPECT_TRUE(doc.LoadRavoHumanHead(head)) << c.file;
    EXPECT_EQ(head.Size(), c.facets) << c.file;
  }
  CRavoHumanHead head;
  orvtest::SetRegistryString(HKEY_CURRENT_USER, debugKey, L"strFullPathRavoHumanHeadStl",
                             orvtest::W(m_dir / "one.stl"));
  ASSERT_TRUE(doc.LoadRavoHumanHead(head));
  // The stored normal (0, 0, 2) is brought to length 1. The vertices stay as they are in the file,
  // as the next check shows.
  EXPECT_EQ((std::vector<float>(head[0].afNormal, head[0].afNormal + 3)), (std::vector<float>{0, 0, 1}));
  EXPECT_EQ(head[0].afVertex[2][2], 9.0f);
}

TEST_F(SellanDocEvents, SettingsLoaderWritesTheClipColoursEveryConversionUses) {
  // The clip colours are static and would leak into later tests, so they are saved here and put
  // back at the end.
  const COLORREF overflow = CDensityConversion::crOverflow, underflow = CDensityConversion::crUnderflow;
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"crOverflow", 0x00123456);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"crUnderflow", 0x00654321);
  MakeDoc();
  EXPECT_EQ(CDensityConversion::crOverflow, 0x00123456u);
  EXPECT_EQ(CDensityConversion::crUnderflow, 0x00654321u);
  // The XML holds the colour as a decimal number: 0x00123456 is 1193046.
  EXPECT_NE(DefaultRenderConversion().WriteXML().find(L"<crOverflow>1193046</crOverflow>"), std::wstring::npos);
  CDensityConversion::crOverflow = overflow, CDensityConversion::crUnderflow = underflow;
}

// ---- frames of a finished movie ----

TEST(MovieFrameImage, RowsComeTopFirstWithoutPaddingInColourOrGrey) {
  // 3 x 2 pixels, rows of 9 bytes padded to 12; the bottom row first.
  BITMAPINFOHEADER format{};
  format.biSize = sizeof format, format.biWidth = 3, format.biHeight = 2, format.biPlanes = 1, format.biBitCount = 24;
  // The lengths are given explicitly because the second row contains zero bytes, which would
  // otherwise end the text early. The letters stand in the padding, so any that slip into the
  // image show up as wrong pixels.
  const std::string bottomUp = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09PAD", 12) +
                               std::string("\xFF\x00\x00\x00\xFF\x00\x00\x00\xFFpad", 12);
  CMovieFrameImage image;
  ASSERT_TRUE(MakeMovieFrameImage(format, bottomUp, true, image));
  EXPECT_EQ(image.iBitsPerPixel, 24);
  // The second stored row is the top one and comes out first. Each pixel turns from blue-green-red
  // to red-green-blue, so FF 00 00 becomes 0, 0, 255.
  EXPECT_EQ(image.bits, (std::vector<std::uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
  ASSERT_TRUE(MakeMovieFrameImage(format, bottomUp, false, image));
  EXPECT_EQ(image.iBitsPerPixel, 8);
  // (306 R + 601 G + 117 B) >> 10 of blue, green, red, then of the first row.
  EXPECT_EQ(image.bits, (std::vector<std::uint8_t>{29, 149, 76, 2, 5, 8}));

  // Top row first with a negative height; 32 bits per pixel leave the fourth byte out.
  format.biHeight = -1, format.biBitCount = 32;
  ASSERT_TRUE(
      MakeMovieFrameImage(format, std::string("\x01\x02\x03\x09\x04\x05\x06\x09\x07\x08\x09\x09", 12), true, image));
  EXPECT_EQ(image.bits, (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7}));

  // Too few bytes, another depth, compression or size: no image.
  format.biHeight = 2;
  // Two rows of three 4-byte pixels need 24 bytes, so 23 is one too few.
  EXPECT_FALSE(MakeMovieFrameImage(format, std::string(23, '\0'), true, image));
  // The image still held the previous frame, so a failure must empty it and not leave old pixels
  // behind.
  EXPECT_TRUE(image.bits.empty());
  for (auto change :
       {+[](BITMAPINFOHEADER& f) { f.biBitCount = 16; }, +[](BITMAPINFOHEADER& f) { f.biCompression = 1; },
        +[](BITMAPINFOHEADER& f) { f.biWidth = 0; }, +[](BITMAPINFOHEADER& f) { f.biHeight = 1 << 20; }}) {
    // Each change is made to a fresh copy, so every case has one fault. The 64 bytes exceed the 24
    // of the valid frame, so the depth, the compression and the zero width are refused for their
    // own sake.
    BITMAPINFOHEADER broken = format;
    change(broken);
    EXPECT_FALSE(MakeMovieFrameImage(broken, std::string(64, '\0'), true, image));
  }
}

// An odd-width movie that ffmpeg writes as the engine does (uncompressed bgr24) and decodes itself
// for the reference frames.
class SellanDocMovie : public SellanDocEvents {
 protected:
  static constexpr int kFrames = 4;
  void SetUp() override {
    SellanDocEvents::SetUp();
    ORVTEST_REQUIRE_PROGRAM("ffmpeg");
    m_movie = m_dir / "engine" / "~RavoMovie.avi";
    fs::create_directories(m_movie.parent_path());
    fs::create_directories(m_out);
    std::string out;
    // A row of 37 pixels takes 111 bytes, which is not a multiple of four, so a mistake with row
    // padding would shift the picture.
    ASSERT_EQ(orvtest::RunCommand("ffmpeg -v error -f lavfi -i testsrc=size=37x21:rate=5 -frames:v " +
                                      std::to_string(kFrames) + " -c:v rawvideo -pix_fmt bgr24 " +
                                      orvtest::Quote(m_movie) + " 2>&1",
                                  &out),
              0)
        << out;
    ASSERT_EQ(orvtest::RunCommand("ffmpeg -v error -i " + orvtest::Quote(m_movie) + " " +
                                      orvtest::Quote(m_dir / "ref_%d.png") + " 2>&1",
                                  &out),
              0)
        << out;
    // OnMovieCreated may move or delete the file, so its bytes are kept for writing it again and
    // for comparison.
    m_bytes = orvtest::ReadFile(m_movie);
  }
  CRavoMovieData Settings(const wchar_t* name, const wchar_t* extension, const wchar_t* comments = L"") const {
    CRavoMovieData movie;
    movie.strFolder = orvtest::W(m_out), movie.strFileName = name, movie.strFileExtension = extension;
    movie.strComments = comments;
    return movie;
  }
  // Lists folders as well as files, relative to the output folder. The names are sorted because
  // directory iteration has no fixed order.
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(m_out))
      names.push_back(entry.path().lexically_relative(m_out).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Built from m_dir, a base class member that is already initialised at this point. The engine's
  // movie lies outside this folder and so does not appear in OutFiles.
  fs::path m_movie, m_out = m_dir / "out";
  std::string m_bytes;
};

TEST_F(SellanDocMovie, FramesEqualFfmpegsDecodingAsImagesGreyAndColourRawBytes) {
  ORVTEST_REQUIRE_PYTHON("numpy, PIL");
  struct Case {
    const wchar_t* extension;
    DWORD colour;
    const char* mode;
    const char* suffix;
  };
  // The upper-case ".RAW" must be recognised too, and its files still get the lower-case suffix.
  for (const Case& c :
       {Case{L".png", 0, "png", ".png"}, Case{L".raw", 0, "grey", ".raw"}, Case{L".RAW", 1, "rgb", ".raw"}}) {
    SCOPED_TRACE(c.mode);
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"bColorRavoDICOM", c.colour);
    // The previous pass ended with the engine's file deleted, so it is written anew.
    std::ofstream(m_movie, std::ios::binary) << m_bytes;
    CSellanDoc& doc = MakeDoc();
    const std::string name = std::string("f_") + c.mode;
    doc.OnMovieCreated(orvtest::W(m_movie), Settings(plat::FromUtf8(name).c_str(), c.extension));
    std::vector<std::string> expected;
    for (int n = 0; n < kFrames; ++n) expected.push_back(name + "_" + std::to_string(n) + c.suffix);
    std::vector<std::string> written;
    // The output folder keeps the frames of earlier passes, so just the names of this pass are
    // compared.
    for (const std::string& file : OutFiles())
      if (file.rfind(name, 0) == 0) written.push_back(file);
    EXPECT_EQ(written, expected);
    EXPECT_FALSE(fs::exists(m_movie));  // the engine's file is gone
    EXPECT_EQ(m_pHost->dicomReports, 0);
    std::string out;
    EXPECT_EQ(
        orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(orvtest::Script("movie_frames.py")) +
                                " " + c.mode + " " + orvtest::Quote(m_dir / "ref") + " " +
                                orvtest::Quote(m_out / name) + " " + std::to_string(kFrames) + " 2>&1",
                            &out),
        0)
        << out;
  }
}

TEST_F(SellanDocMovie, DicomWithoutAFileNameWritesRawFramesIntoANewFolderWithoutComments) {
  // The default folder name is already taken, which forces the "(1)" variant. The existing folder
  // must stay empty.
  fs::create_directories(m_out / "RavoMovieFrames");
  CSellanDoc& doc = MakeDoc();
  ViewerGlobals().SetVolume(EvVolume(), 1);
  CRavoMovieData movie = Settings(L"", L".dcm", L"note");
  movie.bSaveAsDICOM = TRUE;
  doc.OnMovieCreated(orvtest::W(m_movie), movie);

  // The list is complete, so a text file with the comment "note" would make the comparison fail.
  std::vector<std::string> expected = {"RavoMovieFrames", "RavoMovieFrames(1)"};
  for (int n = 0; n < kFrames; ++n)
    expected.push_back("RavoMovieFrames(1)/RavoMoviewFrame_" + std::to_string(n) + ".raw");
  EXPECT_EQ(OutFiles(), expected);
  // 37 * 21 = 777 bytes. Rows padded to 40 bytes would make 840.
  EXPECT_EQ(fs::file_size(m_out / "RavoMovieFrames(1)" / "RavoMoviewFrame_0.raw"), 37u * 21u);  // grey, unpadded
  EXPECT_FALSE(fs::exists(m_movie));
  ASSERT_EQ(m_pHost->dicomReports, 1);
  EXPECT_EQ(m_pHost->images.size(), static_cast<std::size_t>(kFrames));
  EXPECT_EQ(m_pHost->writeToHDD, FALSE);
  EXPECT_EQ(m_pHost->folder, orvtest::W(m_out / "RavoMovieFrames(1)"));
  ASSERT_EQ(m_pHost->described.size(), static_cast<std::size_t>(kFrames));
  const CSliceImageInfo& last = m_pHost->described.back();
  EXPECT_EQ(last.strImageType, L"CT_RAVO");
  EXPECT_EQ(last.iNumber, kFrames - 1);
  EXPECT_EQ((std::vector<int>{last.iWidthPx, last.iHeightPx, last.iWindowWidth, last.iWindowCenter, last.iBitDepth}),
            (std::vector<int>{37, 21, 8000, 4000, 8}));
  // Comes from the voxel size of the volume placed in the viewer globals above.
  EXPECT_DOUBLE_EQ(last.dmmPixelSize, 0.25);
  EXPECT_DOUBLE_EQ(last.dmmSliceThickness, 0.25);
}

// The blocks build on each other: the first uses up the movie file, the second writes it again and
// leaves it in place, and the third consumes that one. The output folder is shared, so the last
// check still finds the first block's files.
TEST_F(SellanDocMovie, MovieFileIsMovedWithItsCommentsOrHandedToTheHostOrDropped) {
  {
    CSellanDoc& doc = MakeDoc();
    // Given a value so that the check for an empty id proves that the handler cleared it.
    doc.m_strCurrentJobId = "job";
    doc.OnMovieCreated(orvtest::W(m_movie), Settings(L"clip", L".avi", L"abc"));
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clip.avi", "clip.txt"}));
    EXPECT_EQ(orvtest::ReadFile(m_out / "clip.avi"), m_bytes);
    EXPECT_EQ(orvtest::ReadFile(m_out / "clip.txt"), "abc");
    EXPECT_FALSE(fs::exists(m_movie));
    EXPECT_TRUE(doc.m_strCurrentJobId.empty());
  }
  {
    // No destination: the host takes the movie where the engine wrote it.
    std::ofstream(m_movie, std::ios::binary) << m_bytes;
    MakeDoc().OnMovieCreated(orvtest::W(m_movie), Settings(L"", L".avi", L"abc"));
    EXPECT_EQ(m_pHost->moviesSaved, std::vector<std::wstring>{orvtest::W(m_movie) + L"|abc"});
    EXPECT_TRUE(fs::exists(m_movie));
  }
  {
    // An extension without frames: nothing written, the engine's file deleted.
    MakeDoc().OnMovieCreated(orvtest::W(m_movie), Settings(L"clip2", L".gif"));
    EXPECT_FALSE(fs::exists(m_movie));
    EXPECT_EQ(OutFiles(), (std::vector<std::string>{"clip.avi", "clip.txt"}));
  }
}

TEST_F(SellanDocMovie, FailedJobOnlyRestoresTheFlagsTheBusyEventAndTheViews) {
  CSellanDoc& doc = MakeDoc();
  doc.m_bVolumeLoaded = FALSE;
  doc.m_strCurrentJobId = "job";
  doc.SetBusy(true);
  m_tab.progress.clear();
  m_view.hints.clear();
  CRavoMovieData movie = Settings(L"clip", L".avi", L"abc");
  // The empty path is what marks the job as failed. The settings name a valid destination, so the
  // empty output folder below is due to the path alone.
  doc.OnMovieCreated(L"", movie);
  EXPECT_TRUE(doc.m_bVolumeLoaded);
  EXPECT_TRUE(doc.m_strCurrentJobId.empty());
  EXPECT_FALSE(doc.IsBusyEventSet());
  EXPECT_EQ(m_tab.progress, (EvProgress{{0x10004, 0}}));
  // Two updates are expected here, while the start of a job sends one.
  EXPECT_EQ(m_view.hints, (std::vector<LPARAM>{0x8000, 0x8000}));
  EXPECT_TRUE(OutFiles().empty());
  EXPECT_TRUE(fs::exists(m_movie));
  EXPECT_TRUE(m_pHost->moviesSaved.empty());
}

}  // namespace
