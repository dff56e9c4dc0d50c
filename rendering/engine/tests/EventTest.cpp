// Events of the main window's handlers, decoded by a receiver written in Python
// (tests/scripts/decode_event.py), and the progress reporter that raises "OnProgress".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/Saver.h"
#include "nodetree/TripleData.h"
#include "rendering/engine/CreateMovieParams.h"
#include "rendering/engine/CumulativeFrequencyTableResult.h"
#include "rendering/engine/MainWndEvents.h"
#include "rendering/engine/MakeAirwayMarkingParams.h"
#include "rendering/engine/ProgressPercentage.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/engine/RenderedImageInfo.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/frame/RavoEApp.h"
#include "rendering/frame/RavoESettings.h"

namespace {

using namespace std::chrono_literals;
using enginetest::DecodeEvent;
using Lines = std::vector<std::string>;

// No test creates an engine under this id. It is plain text that has to come back exactly, so even
// a change in the case of its hex digits would fail a comparison.
const std::string kId = "CRavoEngine_{0A1B2C3D-4E5F-6a7b-8C9D-0E1F2A3B4C5D}";

// thread is the thread that called the callback, which lets the last test tell job threads from
// its own.
struct CCapturedEvent {
  std::string strName;
  std::string strText;
  std::thread::id thread;
};

// Guards g_events. The callback runs on job threads in the last test while the test thread reads
// the list, so every access to g_events holds this lock.
std::mutex g_lockEvents;
std::condition_variable g_eventArrived;
std::vector<CCapturedEvent> g_events;

// Installed as g_BackwardProxyFunc, so it runs on whichever thread raises the event. The lock is
// released before the notification, so a woken waiter can take it at once.
std::string CaptureEvent(const std::string& strName, const std::string& strText) {
  {
    std::lock_guard<std::mutex> lock(g_lockEvents);
    g_events.push_back({strName, strText, std::this_thread::get_id()});
  }
  g_eventArrived.notify_all();
  return "OK";
}

// Hands over the collected events and leaves the list empty, so a second call returns just what
// arrived in between. Tests also call it to throw away events they do not check.
std::vector<CCapturedEvent> TakeEvents() {
  std::lock_guard<std::mutex> lock(g_lockEvents);
  return std::exchange(g_events, {});
}

// The metadata of a request in the saver form that job records keep.
std::string SavedMetaData(const std::string& meta) {
  // The handlers unpack this form again: a record given SavedMetaData("meta") is expected to raise
  // an event whose data2 is the hex of the plain "meta".
  CSaveToString saver(1);
  saver.WriteString(meta);
  return saver.GetString();
}

// Two lower-case digits per byte, matching how the decoder prints data2. The loop variable is
// unsigned so that a byte from 0x80 up cannot give a negative index into digits. The bytes of
// "a,b" followed by a zero byte become "612c6200".
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Passes a record the way a window message does, as a pointer inside an LPARAM. The tests neither
// read nor delete a record after handing it over, so anything they need from it later is copied
// out first.
LPARAM Record(void* p) { return reinterpret_cast<LPARAM>(p); }

class EventTest : public ::testing::Test {
 protected:
  // Runs once before the first fixture object exists. That order matters because m_pWnd is read
  // from g_pRavoEMainWnd while the fixture is constructed; SetUp then checks that it is not null.
  static void SetUpTestSuite() { ASSERT_NE(StartRavoEApp(), nullptr); }
  void SetUp() override {
    ORVTEST_REQUIRE_PROGRAM(orvtest::kPython);
    ASSERT_NE(m_pWnd, nullptr);
    // Drops what an earlier test may have left, before the callback is installed, so that
    // OnlyEventDecoded counts the events of this test alone.
    TakeEvents();
    g_BackwardProxyFunc = &CaptureEvent;
  }
  // The callback pointer is global to the process, so it is cleared even when a test stopped early
  // at a failed assertion.
  void TearDown() override { g_BackwardProxyFunc = nullptr; }

  // The one event the handler raised, decoded.
  Lines OnlyEventDecoded() {
    // Takes the events out of the list, so a later call in the same test sees just the next
    // handler's event. With a wrong count or name it returns a single line saying so, which then
    // appears in the failed comparison instead of the decoded text.
    const std::vector<CCapturedEvent> events = TakeEvents();
    if (events.size() != 1) return {"events: " + std::to_string(events.size())};
    // The callback name is the same for the different events; which one it is stands in the root
    // node of the text, for example "OnRenderingFinished".
    if (events[0].strName != "OnKwelEvent") return {"name: " + events[0].strName};
    return DecodeEvent(events[0].strText);
  }

  CRavoEMainWnd* m_pWnd = g_pRavoEMainWnd.load();
};

TEST_F(EventTest, RenderingFinishedCarriesTheBuffersByAddress) {
  // The length is given because a string built from the literal alone would end at its first zero
  // byte, as "a,b".
  const std::string meta("a,b\0c,,\0", 8);  // zero bytes and commas come back as they are
  const struct {
    const char* what;
    WPARAM wParam;
    int width, height, bpp, bpp2;
    std::uint32_t imageType;
  } cases[] = {
      {"volume render", 1, 512, 512, 4, 0, 1},
      {"slice render with marking", 4, 3, 2, 2, 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* info = new RenderedImageInfo;
    const std::size_t pixels = static_cast<std::size_t>(c.width) * c.height;
    info->iWidth = c.width;
    info->iHeight = c.height;
    info->iBytePerPixel = c.bpp;
    info->iBytePerPixel2 = c.bpp2;
    // Larger than the signed 32-bit maximum of 2147483647: written as signed it would come out as
    // -294967296 and fail the comparison.
    info->ulElapsedTime = 4000000000u;
    info->ulImageType = c.imageType;
    info->pucImage = new unsigned char[pixels * c.bpp];
    std::memset(info->pucImage, 0x5A, pixels * c.bpp);
    // With no second plane the pointer stays null, and the event is expected to carry the address
    // 0.
    info->pucImage2 = c.bpp2 ? new unsigned char[pixels * c.bpp2]() : nullptr;
    info->strThreadId = "RenderSlice_1234567890123";
    info->strInstanceId = kId;
    info->strBinaryPart = SavedMetaData(meta);
    // The addresses are noted before the call because the record belongs to the handler
    // afterwards. The event carries them as decimal numbers and no pixel data, hence "data1 0"
    // below.
    const auto image = reinterpret_cast<std::intptr_t>(info->pucImage);
    const auto image2 = reinterpret_cast<std::intptr_t>(info->pucImage2);

    EXPECT_EQ(m_pWnd->OnMessageRenderingThreadEnd(c.wParam, Record(info)), 0);
    EXPECT_EQ(OnlyEventDecoded(), (Lines{
                                      "declaration ok",
                                      "OnRenderingFinished",
                                      "OnRenderingFinished/strInstanceId value=" + kId,
                                      "OnRenderingFinished/iWidth value=" + std::to_string(c.width),
                                      "OnRenderingFinished/iHeight value=" + std::to_string(c.height),
                                      "OnRenderingFinished/iBytePerPixel value=" + std::to_string(c.bpp),
                                      "OnRenderingFinished/iBytePerPixel2 value=" + std::to_string(c.bpp2),
                                      "OnRenderingFinished/ulImageType value=" + std::to_string(c.imageType),
                                      "OnRenderingFinished/strThreadId value=RenderSlice_1234567890123",
                                      "OnRenderingFinished/ulElapsedTime value=4000000000",
                                      "OnRenderingFinished/pucImage value=" + std::to_string(image),
                                      "OnRenderingFinished/pucImage2 value=" + std::to_string(image2),
                                      "data1 0",
                                      "data2 " + Hex(meta),
                                  }));
    // The receiver takes the buffers over.
    auto* received = reinterpret_cast<unsigned char*>(image);
    // Reading the last byte shows that the buffer is still whole after the handler returned: index
    // 11 for the 3 x 2 image with 2 bytes per pixel.
    EXPECT_EQ(received[pixels * c.bpp - 1], 0x5A);
    delete[] received;
    // In the first case this address is 0, and deleting a null pointer does nothing.
    delete[] reinterpret_cast<unsigned char*>(image2);
  }
  EXPECT_EQ(m_pWnd->OnMessageRenderingThreadEnd(1, 0), 0);  // no record: nothing raised
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(EventTest, UndeliverableRenderIsSavedToTheDebugFolder) {
  const std::filesystem::path folder = orvtest::MakeTempDir("debug");
  // Has to be set before the handler runs, since this folder is where the image is expected. It is
  // emptied again further down so that later renders do not point at this test's temporary folder.
  enginetest::SetString(HKEY_CURRENT_USER, kRavoEDebugKey, L"strDebugFolder", folder.wstring());
  const std::filesystem::path bmp = folder / "RavoD_ravoerror.bmp";
  // A new record per call, because a record can be handed to the handler just once.
  auto makeInfo = [] {
    auto* info = new RenderedImageInfo;
    info->iWidth = 5;
    info->iHeight = 3;
    info->iBytePerPixel = 2;
    info->ulImageType = 2;
    info->pucImage = new unsigned char[5 * 3 * 2];
    for (int i = 0; i < 15; ++i) {  // 16-bit pixels: low byte 0xEE, high byte the index
      info->pucImage[2 * i] = 0xEE;
      info->pucImage[2 * i + 1] = static_cast<unsigned char>(i);
    }
    info->pucImage2 = new unsigned char[15]();
    info->strInstanceId = kId;
    return info;
  };

  // No callback: dropped silently, nothing saved.
  g_BackwardProxyFunc = nullptr;
  // Besides checking the silent drop, the missing file proves that the one read below comes from
  // the second call.
  EXPECT_EQ(m_pWnd->OnMessageRenderingThreadEnd(2, Record(makeInfo())), 0);
  EXPECT_FALSE(std::filesystem::exists(bmp));

  // No event generator (the library is ending): the image goes to the debug folder.
  g_BackwardProxyFunc = &CaptureEvent;
  CRavoEApp* app = GetRavoEApp();
  // The exchange returns the old generator, which is put back after the handler call. The app
  // object is shared by the whole suite, so without that step later tests would get no events.
  CKwelEventGenerator* generator = app->m_pKwelEventGenerator.exchange(nullptr);
  // Confirms the setup: with the callback installed but no generator, firing an event fails with
  // -1. The handler below still returns 0, because it deals with the failure itself.
  EXPECT_EQ(app->FireOnKwelEvent("text"), -1);
  EXPECT_EQ(m_pWnd->OnMessageRenderingThreadEnd(2, Record(makeInfo())), 0);
  app->m_pKwelEventGenerator = generator;
  enginetest::SetString(HKEY_CURRENT_USER, kRavoEDebugKey, L"strDebugFolder", L"");
  EXPECT_TRUE(TakeEvents().empty());

  const std::string file = orvtest::ReadFile(bmp);
  // 1078 is what precedes the pixels in an 8-bit bitmap: 14 bytes of file header, 40 of info
  // header and 256 palette entries of 4 bytes. With three rows of 8 bytes the file has 1102 bytes.
  ASSERT_EQ(file.size(), 1078u + 3 * 8);  // rows of 5 bytes padded to 8
  // The saved byte is the high byte of the 16-bit pixel, and the first source row stands first in
  // the file. Pixel x=2, y=1 has index 7, so the byte at 1078 + 8 + 2 = 1088 is 7, not 0xEE.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(static_cast<unsigned char>(file[1078 + y * 8 + x]), y * 5 + x) << x << "," << y;
}

TEST_F(EventTest, ProgressReporterRaisesOneEventPerWholePercent) {
  struct CReporterTag {};
  using CReporter = CProgressPercentage<CReporterTag>;
  // A report is scaled into the range and then truncated: 50 in the range 80 to 100 gives 80 + 50
  // * 20 / 100 = 90, and 99.9 gives 99. An event follows just when the whole number changes, so
  // 10.2, 10.7 and 11.0 raise two. A first report that truncates to 0 still raises one. A kind
  // without a job name leaves the job id without a value, which is why that expected text starts
  // with a blank.
  const struct {
    const char* what;
    std::int64_t kind;
    float start, end;
    std::vector<double> reports;
    Lines events;  // job id and percentage per event
  } cases[] = {
      {"fractions of one percent", kProgressLoadVolume, 0, 100, {10.2, 10.7, 11.0}, {"LoadVolume 10", "LoadVolume 11"}},
      {"histogram range", kProgressLoadVolume, 80, 100, {0, 50, 100}, {"LoadVolume 80", "LoadVolume 90", "LoadVolume 100"}},
      {"truncated", kProgressCreateMovie, 0, 100, {99.9}, {"CreateMovie 99"}},
      {"airway", kProgressMakeAirwayMarking, 0, 100, {0.5, 42}, {"MakeAirwayMarking 0", "MakeAirwayMarking 42"}},
      {"unknown kind", 5, 0, 100, {7}, {" 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new reporter per case, since it remembers the last percent it raised.
    CReporter reporter(m_pWnd);
    reporter.m_llJobKind = c.kind;
    reporter.m_fRangeStart = c.start;
    reporter.m_fRangeEnd = c.end;
    reporter.m_progress.strInstanceId = kId;
    // True means "carry on", not "event raised": 10.7 returns true as well, although it raises
    // nothing.
    for (double p : c.reports) EXPECT_TRUE(reporter.Report(p));
    Lines got;
    for (const CCapturedEvent& e : TakeEvents()) {
      const Lines lines = DecodeEvent(e.strText);
      // Stops the test here if the decoder printed something else, because the lines below index
      // up to lines[6].
      ASSERT_EQ(lines.size(), 7u) << ::testing::PrintToString(lines);
      EXPECT_EQ(lines[0], "declaration ok");
      EXPECT_EQ(lines[1], "OnProgress");
      EXPECT_EQ(lines[3], "OnProgress/strInstanceId value=" + kId);
      EXPECT_EQ(lines[5], "data1 0");
      EXPECT_EQ(lines[6], "data2 ");
      // Cuts the path off and keeps " value=LoadVolume", or nothing when the node has no value.
      // The second cut below removes " value=" and leaves the job name.
      const std::string job = lines[2].substr(std::string("OnProgress/strJobId").size());
      const std::string percent = lines[4].substr(std::string("OnProgress/fPercentage value=").size());
      got.push_back((job == "" ? "" : job.substr(std::string(" value=").size())) + " " + percent);
    }
    EXPECT_EQ(got, c.events);
  }

  // The last whole percent is each reporter's own: another reporter's equal value still shows.
  CReporter first(m_pWnd), second(m_pWnd);
  // The 11.5 truncates to the 11 that this reporter already raised, so the three reports give two
  // events.
  first.Report(11);
  second.Report(11);
  first.Report(11.5);
  EXPECT_EQ(TakeEvents().size(), 2u);

  // Stop requests come back through Report.
  std::atomic<std::int32_t> flag{0};
  CReporter reporter(m_pWnd);
  reporter.m_piAbort = &flag;
  EXPECT_TRUE(reporter.Report(1));
  flag = 1;
  // A non-zero flag turns the return value to false, which is how a running job learns that it
  // should stop. The reporters above had no flag set and kept returning true.
  EXPECT_FALSE(reporter.Report(2));
  // Without a record this handler answers -1, unlike the rendering handler, which answers 0.
  EXPECT_EQ(m_pWnd->OnMessageProgress(0, 0), -1);
  TakeEvents();
}

TEST_F(EventTest, HistogramEventCarriesTheCountsInTheSecondString) {
  auto* result = new CCumulativeFrequencyTableResult;
  // Filled in although the event does not carry it: the expected lines contain no strThreadId.
  result->m_strThreadId = "MakeCumulativeFrequencyTable{...}";
  result->strInstanceId = kId;
  result->m_strEncodedMetaData = SavedMetaData("meta");
  // Both bounds are included, so there are 8000 counts of 8 bytes, the 64000 bytes expected in
  // data1.
  result->pTable = std::make_unique<CArray1D<std::uint64_t>>(0, 7999);
  // The counts exceed 32 bits, so a narrowed value would show. The integer division gives
  // neighbouring pairs the same count, 5000000000 for 0 and 1 and 5000003999 for 7998 and 7999, so
  // the table never falls but does repeat values.
  for (int i = 0; i <= 7999; ++i) (*result->pTable)(i) = 5000000000ull + static_cast<std::uint64_t>(i / 2);
  EXPECT_EQ(m_pWnd->OnMessageMakeCumulativeFrequencyTableThreadEnd(0, Record(result)), 0);
  EXPECT_EQ(OnlyEventDecoded(), (Lines{
                                    "declaration ok",
                                    "OnMakeCumulativeFrequencyTableFinished",
                                    "OnMakeCumulativeFrequencyTableFinished/strInstanceId value=" + kId,
                                    "OnMakeCumulativeFrequencyTableFinished/sMinLevel value=0",
                                    "OnMakeCumulativeFrequencyTableFinished/sMaxLevel value=7999",
                                    "data1 64000",
                                    "u64 count=8000 first=5000000000 last=5000003999 nondecreasing=1",
                                    "data2 " + Hex("meta"),
                                }));

  // A failed job has no table. Its event then carries the result as a signed -1 in place of the
  // two levels, and data2 is empty although the record has metadata.
  result = new CCumulativeFrequencyTableResult;
  result->strInstanceId = kId;
  result->m_strEncodedMetaData = SavedMetaData("meta");
  EXPECT_EQ(m_pWnd->OnMessageMakeCumulativeFrequencyTableThreadEnd(static_cast<WPARAM>(-1), Record(result)), 0);
  EXPECT_EQ(OnlyEventDecoded(), (Lines{
                                    "declaration ok",
                                    "OnMakeCumulativeFrequencyTableFinished",
                                    "OnMakeCumulativeFrequencyTableFinished/strInstanceId value=" + kId,
                                    "OnMakeCumulativeFrequencyTableFinished/ulReturnValue value=-1",
                                    "data1 0",
                                    "data2 ",
                                }));
}

TEST_F(EventTest, AirwayEventCarriesTheDigestsInOrder) {
  auto* record = new CMakeAirwayMarkingParams;
  record->strInstanceId = kId;
  record->strThreadId = "MakeAirwayMarking_77";
  // Stored as plain bytes, not in the saver form of the other records, and expected back
  // unchanged. The length of 10 keeps the part after the zero byte.
  record->m_strMetaData = std::string("plain\0meta", 10);
  record->fmm3AirwayVolume = 12345.5f;
  record->asMode0 = -1000;
  record->asMode1 = 32767;
  record->bIsValidModes = 1;
  // The initialiser order is position, normal, area, then the U and V limits, while the event
  // lists the area and limits before the two vectors. The vectors are written with a sign and 15
  // decimals, the floats in short form.
  record->vecCSDigests.push_back({{1, -2, 0.5}, {0, 0, 1}, 150.25f, -10.5f, 11.0f, -7.0f, 8.125f});
  // 0.1f has no exact binary value; the event is expected to show "0.1" and not its longer decimal
  // expansion. The second digest also checks that the entries are numbered from 0 in vector order.
  record->vecCSDigests.push_back({{0, 0, 0}, {0.6, -0.8, 0}, 0.1f, 0, 0, 0, 0});
  EXPECT_EQ(m_pWnd->OnMessageMakeAirwayMarkingThreadEnd(0, Record(record)), 0);
  const std::string d = "OnMakeAirwayMarkingFinished/vecCSDigests/CSDigest";
  EXPECT_EQ(OnlyEventDecoded(), (Lines{
                                    "declaration ok",
                                    "OnMakeAirwayMarkingFinished",
                                    "OnMakeAirwayMarkingFinished/ulReturnValue value=0",
                                    "OnMakeAirwayMarkingFinished/strInstanceId value=" + kId,
                                    "OnMakeAirwayMarkingFinished/strThreadId value=MakeAirwayMarking_77",
                                    "OnMakeAirwayMarkingFinished/fmm3AirwayVolume value=12345.5",
                                    "OnMakeAirwayMarkingFinished/asMode0 value=-1000",
                                    "OnMakeAirwayMarkingFinished/asMode1 value=32767",
                                    "OnMakeAirwayMarkingFinished/bIsValidModes value=1",
                                    "OnMakeAirwayMarkingFinished/vecCSDigests count=2",
                                    d + " value=0",
                                    d + "/fmm2Area value=150.25",
                                    d + "/fmmBBUMin value=-10.5",
                                    d + "/fmmBBUMax value=11",
                                    d + "/fmmBBVMin value=-7",
                                    d + "/fmmBBVMax value=8.125",
                                    d + "/v3ddmmPos value=+1.000000000000000,-2.000000000000000,+0.500000000000000",
                                    d + "/v3ddNormal value=+0.000000000000000,+0.000000000000000,+1.000000000000000",
                                    d + " value=1",
                                    d + "/fmm2Area value=0.1",
                                    d + "/fmmBBUMin value=0",
                                    d + "/fmmBBUMax value=0",
                                    d + "/fmmBBVMin value=0",
                                    d + "/fmmBBVMax value=0",
                                    d + "/v3ddmmPos value=+0.000000000000000,+0.000000000000000,+0.000000000000000",
                                    d + "/v3ddNormal value=+0.600000000000000,-0.800000000000000,+0.000000000000000",
                                    "data1 0",
                                    "data2 " + Hex(std::string("plain\0meta", 10)),
                                }));

  // A failed job: its result written unsigned, the results as the job left them.
  record = new CMakeAirwayMarkingParams;
  record->strInstanceId = kId;
  record->strThreadId = "MakeAirwayMarking_78";
  // The cast to 32 bits comes first, so the handler receives 4294967295 and writes that number.
  // The histogram test passes -1 at full WPARAM width and expects "-1".
  EXPECT_EQ(m_pWnd->OnMessageMakeAirwayMarkingThreadEnd(static_cast<std::uint32_t>(-1), Record(record)), 0);
  EXPECT_EQ(OnlyEventDecoded(), (Lines{
                                    "declaration ok",
                                    "OnMakeAirwayMarkingFinished",
                                    "OnMakeAirwayMarkingFinished/ulReturnValue value=4294967295",
                                    "OnMakeAirwayMarkingFinished/strInstanceId value=" + kId,
                                    "OnMakeAirwayMarkingFinished/strThreadId value=MakeAirwayMarking_78",
                                    "OnMakeAirwayMarkingFinished/fmm3AirwayVolume value=0",
                                    "OnMakeAirwayMarkingFinished/asMode0 value=0",
                                    "OnMakeAirwayMarkingFinished/asMode1 value=0",
                                    "OnMakeAirwayMarkingFinished/bIsValidModes value=0",
                                    "OnMakeAirwayMarkingFinished/vecCSDigests count=0",
                                    "data1 0",
                                    "data2 ",
                                }));
}

TEST_F(EventTest, MovieEventNamesTheFileOnlyOnSuccess) {
  const std::wstring path = L"/home/dr/\u52D5\u753B_\u00E9\u20AC\U0001F600.avi";  // not all of it is Shift_JIS
  // A failure text comes right after the result.
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0u, ""}, {1u, ""}, {0xFFFFFFFFu, ""}, {29u, "CAviOutput::WriteFrame : can't write stream!"}};
  // The path is set in every case, so its absence from the failed events is the handler's decision
  // and not a gap in the record.
  for (const auto& [result, text] : cases) {
    SCOPED_TRACE(result);
    auto* record = new CCreateMovieParams;
    record->strInstanceId = kId;
    record->strThreadId = "CreateMovie_99";
    record->m_strCallerData = SavedMetaData("caller");
    record->wstrFilePath = path;
    record->m_strErrorText = text;
    EXPECT_EQ(NotifyCreateMovieThreadEnd(result, Record(record)), 0);
    Lines expected{
        "declaration ok",
        "OnCreatingMovieFinished",
        "OnCreatingMovieFinished/ulReturnValue value=" + std::to_string(result),
    };
    // Inserted here because the lines are compared in order, and an empty text adds no node at
    // all.
    if (!text.empty()) expected.push_back("OnCreatingMovieFinished/strErrorString value=" + text);
    expected.insert(expected.end(), {
        "OnCreatingMovieFinished/strThreadId value=CreateMovie_99",
        "OnCreatingMovieFinished/strInstanceId value=" + kId,
    });
    // Any other result, including 1 for a stopped job, leaves out the file and its type. The path
    // appears twice because the decoder adds a "text" line with the hex form turned back into
    // characters.
    if (result == 0) {
      expected.push_back("OnCreatingMovieFinished/strhexwstrFilePath value=" + WStringToHexText(path));
      expected.push_back("text OnCreatingMovieFinished/strhexwstrFilePath=/home/dr/\u52D5\u753B_\u00E9\u20AC\U0001F600.avi");
      expected.push_back("OnCreatingMovieFinished/strImageType value=avi");
    }
    expected.push_back("data1 0");
    // The caller's data comes back for failed movies too, whereas a failed histogram drops its
    // metadata.
    expected.push_back("data2 " + Hex("caller"));
    EXPECT_EQ(OnlyEventDecoded(), expected);
  }
}

// ---- jobs that report progress and raise their finished event ---------------------------------

class CMovieTestEngine : public CThreadQueue<CMovieTestEngine> {
 public:
  explicit CMovieTestEngine(std::string id) : m_strId(std::move(id)), m_progress(g_pRavoEMainWnd.load()) {}
  // The queue has to end here and not in the base destructor: m_strId and m_progress are destroyed
  // before the base class, and a job still running would use them.
  ~CMovieTestEngine() override { ShutDownEventLoop(); }

  // Reports 0 to 100 in half percents, or, with a limit in iFramesPerSecond, up to that percent
  // and then the same value until it is asked to stop; raises the movie event (1 when stopped).
  int Movie(ThreadQueueParam* p) {
    // Valid because the jobs enqueued with this method are given CCreateMovieParams.
    auto* params = static_cast<CCreateMovieParams*>(p);
    // One reporter serves the engine's jobs in turn, so it is set up again for each job; above all
    // the stop flag belongs to the job and not to the engine.
    m_progress.m_llJobKind = kProgressCreateMovie;
    m_progress.m_progress.strInstanceId = m_strId;
    m_progress.m_piAbort = params->m_piAbort;
    std::uint32_t result = 0;
    // Counted in half percents: a limit of 30 gives 60 steps, no limit gives 200, which is 100 %.
    const int last = params->iFramesPerSecond > 0 ? 2 * params->iFramesPerSecond : 200;
    // There is no end condition; the index stays at last once it gets there, and the breaks below
    // end the loop. Half steps such as 0.5 truncate to a percent already raised, so 201 reports
    // give 101 events.
    for (int i = 0;; i = std::min(i + 1, last)) {
      if (!m_progress.Report(i / 2.0)) {
        result = 1;
        break;
      }
      if (i == last) {
        // A job with a limit stays in the loop, repeating its last percent without raising new
        // events, until Report returns false. The short sleep keeps that wait from using up a
        // processor.
        if (params->iFramesPerSecond == 0) break;
        std::this_thread::sleep_for(1ms);
      }
    }
    // The handler gets a heap copy of its own, because the job's parameters came to the queue in a
    // unique_ptr and are not the job's to give away.
    auto* finished = new CCreateMovieParams(*params);
    finished->strInstanceId = m_strId;
    NotifyCreateMovieThreadEnd(result, Record(finished));
    return 0;
  }

  std::string m_strId;
  CProgressPercentage<CMovieTestEngine> m_progress;
};

// The events of one engine: "<root> <percent or result>".
Lines EngineEvents(const std::vector<CCapturedEvent>& events, const std::string& id) {
  Lines lines;
  // A default id names no thread and here means that no job is open.
  std::thread::id jobThread;
  std::thread::id* pThread = &jobThread;
  for (const CCapturedEvent& e : events) {
    CXmlBin bin;
    bin.LoadFromText(e.strText);
    const CNode node = bin.GetNode();
    const CNode* instance = node.FindChild("strInstanceId");
    // The events of both engines are mixed in one list; those of the other engine are skipped,
    // which leaves this engine's events in order of arrival.
    if (!instance || instance->GetAttribute("value").GetValue() != id) continue;
    const CNode* value = node.FindChild(node.GetName() == "OnProgress" ? "fPercentage" : "ulReturnValue");
    lines.push_back(node.GetName() + " " + (value ? value->GetAttribute("value").GetValue() : "?"));
    // A job's events come on its own thread; the next job has another.
    if (*pThread == std::thread::id()) *pThread = e.thread;
    // A breach of the thread rule becomes an extra line, so the caller's comparison of the lines
    // checks the threads as well.
    if (*pThread != e.thread) lines.push_back("other thread");
    if (e.thread == std::this_thread::get_id()) lines.push_back("caller's thread");
    // The finished event closes the job, so the next event may set a new thread.
    if (node.GetName() != "OnProgress") *pThread = std::thread::id();
  }
  return lines;
}

TEST_F(EventTest, JobsOfTwoEnginesRaiseTheirEventsOnTheirJobThreads) {
  {
    CMovieTestEngine a("CRavoEngine_A"), b("CRavoEngine_B");
    a.Enqueue("CreateMovie_1", &CMovieTestEngine::Movie, std::make_unique<CCreateMovieParams>());
    b.Enqueue("CreateMovie_2", &CMovieTestEngine::Movie, std::make_unique<CCreateMovieParams>());
    auto stopper = std::make_unique<CCreateMovieParams>();
    stopper->iFramesPerSecond = 30;  // reports up to 30 % and waits for its stop request
    a.Enqueue("CreateMovie_3", &CMovieTestEngine::Movie, std::move(stopper));
    {
      std::unique_lock<std::mutex> lock(g_lockEvents);
      // The predicate runs with the lock held, so it can read g_events directly. It counts afresh
      // on each wake-up, so events that arrived before the wait began are included.
      ASSERT_TRUE(g_eventArrived.wait_for(lock, 60s, [] {
        // Each of the three jobs passes 30 % with one event, and the third cannot finish before it
        // is cancelled. Two finished events and three at 30 therefore mean that the last job has
        // raised all its progress, which makes its expected list exact.
        int atThirty = 0, finished = 0;
        for (const CCapturedEvent& e : g_events) {
          atThirty += e.strText.find("<fPercentage value=\"30\"") != std::string::npos;
          finished += e.strText.find("<OnCreatingMovieFinished>") != std::string::npos;
        }
        return finished == 2 && atThirty == 3;  // the first two jobs ended, the third waits at 30 %
      }));
    }
    // Called after the lock is released, because the job needs that lock in CaptureEvent to
    // deliver its finished event. The next Report then returns false and the job ends with result
    // 1.
    a.CancelJob("CreateMovie_3");
  }  // both queues end after their jobs

  // Taken after both engines are gone, so the cancelled job's finished event is in the list as
  // well.
  const std::vector<CCapturedEvent> events = TakeEvents();
  Lines full;
  for (int i = 0; i <= 100; ++i) full.push_back("OnProgress " + std::to_string(i));
  full.push_back("OnCreatingMovieFinished 0");
  Lines stopped;
  for (int i = 0; i <= 30; ++i) stopped.push_back("OnProgress " + std::to_string(i));
  stopped.push_back("OnCreatingMovieFinished 1");
  // Engine A runs its jobs in the order they were enqueued: 102 lines for the full job, then 32
  // for the stopped one.
  Lines bothJobsOfA = full;
  bothJobsOfA.insert(bothJobsOfA.end(), stopped.begin(), stopped.end());

  EXPECT_EQ(EngineEvents(events, "CRavoEngine_A"), bothJobsOfA);
  EXPECT_EQ(EngineEvents(events, "CRavoEngine_B"), full);
}

}  // namespace
