// Events from the library's threads to the document: instance check, dispatch by name, delivery and
// release of rendered pixel buffers, and the bounded queue under several producers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/Text.h"
#include "viewer/proxy/RenderingEngine.h"
#include "viewer/proxy/tests/ProxyTestTools.h"

using proxytest::CRecordingDoc;
using proxytest::EventText;
using proxytest::IdTable;
using proxytest::NewLibraryBuffer;
using proxytest::RaiseThroughLibrary;

namespace {

// Feeds events to a rendering engine proxy through a probe library and checks what the document
// records. Events are raised as text, wait in the proxy's queue and leave it one per
// OnKwelEventReceived call, made directly by a test or from the event loop while PumpPosted or
// PumpUntil runs. The call returns 1 for a message of this instance, even one that delivers
// nothing, and 2 for a foreign one. Pixel buffers named by address reach the document only for
// jobs registered beforehand with AwaitRenderResult.
struct EdProxy {
  EdProxy() : engine(plat::FromUtf8(proxytest::ProbeLibraryPath())) {
    proxytest::App();
    engine.Initialize_(&doc);
  }
  // Declared before the engine so that it is destroyed after it: the engine is handed this
  // document's address in the constructor.
  CRecordingDoc doc;
  CRenderingEngine engine;
};

using EdValues = std::vector<std::pair<std::string, std::string>>;

// Builds the value list of an OnRenderingFinished event. Addresses are decimal text with "0" for
// none, bpp2 is the mask's bytes per sample, and type "1" marks a volume rendering. The instance
// identifier has to stay first, because the foreign-instance test replaces it by index.
EdValues EdResult(const std::string& job, int width, int height, int bpp, const std::string& image,
                  int bpp2 = 0, const std::string& image2 = "0", const std::string& type = "0") {
  return {{"strInstanceId", ""},
          {"strThreadId", job},
          {"iWidth", std::to_string(width)},
          {"iHeight", std::to_string(height)},
          {"iBytePerPixel", std::to_string(bpp)},
          {"iBytePerPixel2", std::to_string(bpp2)},
          {"ulImageType", type},
          {"pucImage", image},
          {"pucImage2", image2}};
}

// The plane text as the render calls send it: UTF-16LE bytes of the CrossSectionStructure element.
std::string EdPlaneText(const std::wstring& uid) {
  C3DSlicePlane plane;
  // The UID comes back as strUID of the delivered record, which lets a test match a picture to its
  // event.
  plane.szUID = uid;
  return plat::ToUtf16LEBytes(plane.WriteXML());
}

}  // namespace

// Nine events give seven records: the RenderSlice progress and the unknown OnSomethingNew are
// handled with result 1 but leave nothing in the document.
TEST(EventDispatch, EventsReachTheDocumentByNameInOrder) {
  EdProxy p;
  const std::vector<std::string> texts = {
      EventText("OnProgress", {{"strInstanceId", ""}, {"strJobId", "LoadVolume"}, {"fPercentage", "12.5"}}),
      EventText("OnProgress", {{"strInstanceId", ""}, {"strJobId", "RenderSlice"}, {"fPercentage", "99"}}),
      EventText("OnLoadVolumeFinished", {{"strInstanceId", ""}, {"strThreadId", "L1"}}),
      EventText("OnProgress", {{"strInstanceId", ""}, {"strJobId", "MakeAirwayMarking"}, {"fPercentage", "5"}}),
      EventText("OnSomethingNew", {{"strInstanceId", ""}}),
      EventText("OnMakeCumulativeFrequencyTableFinished", {{"strInstanceId", ""}, {"strThreadId", "H1"}}, IdTable("H1")),
      EventText("OnProgress", {{"strInstanceId", ""}, {"strJobId", "CreateMovie"}, {"fPercentage", "7"}}),
      EventText("OnMakeAirwayMarkingFinished", {{"strInstanceId", ""}, {"strThreadId", "A1"}}),
      EventText("OnCreatingMovieFinished", {{"strInstanceId", ""}, {"strThreadId", "M1"}}),
  };
  for (const std::string& text : texts) EXPECT_EQ(RaiseThroughLibrary(text), "OK");
  // Nothing has run the event loop since the events were raised, so these direct calls take all
  // nine messages themselves, one each.
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 1) << i;
  std::vector<std::string> kinds;
  // Joins both identifiers because a record may fill either: the airway progress shows its job,
  // the frequency table its thread, and the load progress neither.
  for (const auto& call : p.doc.calls) kinds.push_back(call.kind + "/" + call.strThreadId + call.strJobId);
  EXPECT_EQ(kinds, (std::vector<std::string>{"progress/", "OnLoadVolumeFinished/", "OnProgress/MakeAirwayMarking",
                                             "OnMakeCumulativeFrequencyTableFinished/H1", "engineprogress/0",
                                             "OnMakeAirwayMarkingFinished/", "movie/"}));
  EXPECT_FLOAT_EQ(p.doc.calls[0].fPercent, 12.5f);
  proxytest::PumpPosted();  // the posted messages find the queue empty
  EXPECT_EQ(p.doc.calls.size(), 7u);
}

// A foreign result still ends the wait for its job: J1 is no longer awaited afterwards, although
// nothing was delivered.
TEST(EventDispatch, ForeignInstanceIsDroppedAndItsBuffersFreed) {
  EdProxy p;
  p.engine.AwaitRenderResult("J1");
  EdValues values = EdResult("J1", 2, 2, 2, NewLibraryBuffer(8, 0));
  values[0].second = "{other-instance}";
  RaiseThroughLibrary(EventText("OnRenderingFinished", values));
  EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 2);
  EXPECT_TRUE(p.doc.calls.empty());
  EXPECT_FALSE(p.engine.IsAwaitingRenderResult("J1"));
  // A quit request of another instance is dropped too; one of this instance shuts the proxy down.
  RaiseThroughLibrary(EventText("OnEventQuitRequest", {{"strInstanceId", "{other-instance}"}}));
  EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 2);
  EXPECT_TRUE(p.engine.IsBound());
  RaiseThroughLibrary(EventText("OnEventQuitRequest", {{"strInstanceId", ""}}));
  EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 1);
  EXPECT_FALSE(p.engine.IsBound());
}

TEST(EventDispatch, SliceResultOfAnAwaitedJobIsDeliveredOnceAndFreed) {
  EdProxy p;
  p.engine.AwaitRenderResult("J1");
  EXPECT_TRUE(p.engine.IsAwaitingRenderResult("J1"));
  // 3 x 2 samples of 16 bits and a 1-byte mask, both by address.
  const std::string image = NewLibraryBuffer(12, 1);
  // One byte per sample for 3 x 2 samples makes 6 bytes, filled upwards from 100 so that mask and
  // image bytes cannot be confused.
  const std::string mask = NewLibraryBuffer(6, 100);
  const std::string text = EventText("OnRenderingFinished", EdResult("J1", 3, 2, 2, image, 1, mask), "",
                                     EdPlaneText(L"Axial\u65E5"));
  RaiseThroughLibrary(text);
  // Waits on the event loop instead of calling the handler, so the posted message has to bring the
  // event to the document.
  ASSERT_TRUE(proxytest::PumpUntil([&] { return p.doc.calls.size() == 1; }));
  const proxytest::CDocCall& call = p.doc.calls[0];
  EXPECT_EQ(call.kind, "slice");
  EXPECT_EQ(call.strUID, L"Axial\u65E5");
  EXPECT_EQ(call.iWidth, 3);
  EXPECT_EQ(call.iHeight, 2);
  // Little-endian samples of the bytes 1, 2, 3, ...
  EXPECT_EQ(call.slice, (std::vector<unsigned short>{0x0201, 0x0403, 0x0605, 0x0807, 0x0A09, 0x0C0B}));
  ASSERT_TRUE(call.bMask);
  EXPECT_EQ(call.mask, (std::vector<unsigned char>{100, 101, 102, 103, 104, 105}));
  EXPECT_FALSE(p.engine.IsAwaitingRenderResult("J1"));
  EXPECT_FALSE(p.doc.m_bRavoImageArrived);

  // The same job again is no longer awaited: its buffers are freed, nothing is delivered.
  RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult("J1", 3, 2, 2, NewLibraryBuffer(12, 0)), "",
                                EdPlaneText(L"Axial")));
  // The result is 1 just as for a delivered event; the unchanged record count is what shows the
  // refusal.
  EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 1);
  EXPECT_EQ(p.doc.calls.size(), 1u);
}

TEST(EventDispatch, CancelledOrUnknownJobsAreFreedNotDelivered) {
  EdProxy p;
  p.engine.AwaitRenderResult("J1");
  p.engine.AwaitRenderResult("");  // a reply without a job identifier awaits nothing
  EXPECT_FALSE(p.engine.IsAwaitingRenderResult(""));
  p.engine.CancelJob("J1");
  EXPECT_FALSE(p.engine.IsAwaitingRenderResult("J1"));
  // Cancelled, never registered, and without an identifier. The buffers have the right sizes (2 x
  // 2 x 2 = 8 bytes and a 4-byte mask), so the missing wait alone keeps them from the document.
  for (const char* job : {"J1", "J2", ""}) {
    RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult(job, 2, 2, 2, NewLibraryBuffer(8, 0), 1,
                                                                  NewLibraryBuffer(4, 0))));
    EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 1);
  }
  EXPECT_TRUE(p.doc.calls.empty());
}

TEST(EventDispatch, AddressesFromTheExportAreNeverReadOrFreed) {
  EdProxy p;
  p.engine.AwaitRenderResult("J1");
  // An address that would crash on reading, and one of memory the test owns (freeing it would be
  // reported by the address sanitizer).
  std::vector<unsigned char> owned(8, 0);
  // The vector holds exactly the 2 x 2 x 2 = 8 bytes the event announces, so a size check could
  // not be what turns this address down.
  const std::string ownedAddress = std::to_string(reinterpret_cast<std::uintptr_t>(owned.data()));
  for (const std::string& address : {std::string("8"), ownedAddress}) {
    const std::string text = EventText("OnRenderingFinished", EdResult("J1", 2, 2, 2, address));
    char* pReply = nullptr;
    // Calls the exported function directly instead of raising through the library. J1 is awaited,
    // so the way the event came in is the only reason left to ignore its address.
    ASSERT_EQ(g_CallBackwardProxyFunc("OnKwelEvent", text.data(), text.size(), &pReply), 2u);
    // The reply was allocated on the proxy's side and goes back through its matching release
    // function.
    g_DeleteCharArrayOnApp(pReply);
    EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 1);
  }
  EXPECT_TRUE(p.doc.calls.empty());
  EXPECT_TRUE(p.engine.IsAwaitingRenderResult("J1"));  // an outside event does not consume the job
}

TEST(EventDispatch, PixelsInTheSecondStringAndMaskRules) {
  EdProxy p;
  // No addresses: the pixels travel in the second string, the mask behind the image. Allowed from
  // any source, awaited or not.
  std::string pixels = {1, 0, 2, 0, 3, 0, 4, 0, 9, 8, 7, 6};
  // The 12 bytes split into 2 x 2 x 2 = 8 for the image and 2 x 2 x 1 = 4 for the mask. The string
  // is built from a list because a plain literal would end at its first zero byte.
  RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult("", 2, 2, 2, "0", 1, "0"), pixels, EdPlaneText(L"P")));
  // A mask depth without a mask: a mask of one zero sample.
  p.engine.AwaitRenderResult("J2");
  RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult("J2", 2, 1, 2, NewLibraryBuffer(4, 5), 1, "0")));
  // Too few bytes for the image: not delivered.
  RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult("", 4, 4, 2, "0"), pixels));
  // A byte depth other than 2 outside volume renderings: not delivered (its buffer freed).
  p.engine.AwaitRenderResult("J3");
  RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult("J3", 2, 2, 1, NewLibraryBuffer(4, 0))));
  // All four return 1, delivered or not; the record count below tells them apart.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 1);

  ASSERT_EQ(p.doc.calls.size(), 2u);
  EXPECT_EQ(p.doc.calls[0].strUID, L"P");
  EXPECT_EQ(p.doc.calls[0].slice, (std::vector<unsigned short>{1, 2, 3, 4}));
  EXPECT_EQ(p.doc.calls[0].mask, (std::vector<unsigned char>{9, 8, 7, 6}));
  // The buffer was filled from 5, so its four bytes 5, 6, 7, 8 make two little-endian samples.
  EXPECT_EQ(p.doc.calls[1].slice, (std::vector<unsigned short>{0x0605, 0x0807}));
  ASSERT_TRUE(p.doc.calls[1].bMask);
  // The stand-by mask has one sample although the image has two, so its length must not be taken
  // for width times height.
  EXPECT_EQ(p.doc.calls[1].mask, (std::vector<unsigned char>{0}));
}

// Three cases of image type "1": delivered and flagged, held back, and flagged without a picture.
// The flag and the record count are checked separately because they can differ.
TEST(EventDispatch, VolumeRenderingsAndTheHoldFlag) {
  EdProxy p;
  p.engine.AwaitRenderResult("R1");
  RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult("R1", 1, 2, 4, NewLibraryBuffer(8, 10), 0, "0", "1"),
                                "", EdPlaneText(L"3D")));
  EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 1);
  ASSERT_EQ(p.doc.calls.size(), 1u);
  EXPECT_EQ(p.doc.calls[0].kind, "ravo");
  EXPECT_EQ(p.doc.calls[0].strUID, L"3D");
  ASSERT_EQ(p.doc.calls[0].ravo.size(), 2u);
  // Pixels are four bytes each, filled from 10: the first takes 10 to 13, the second 14 to 17,
  // with blue first and the reserved byte last.
  EXPECT_EQ(p.doc.calls[0].ravo[1].rgbBlue, 14);
  EXPECT_EQ(p.doc.calls[0].ravo[1].rgbReserved, 17);
  EXPECT_TRUE(p.doc.m_bRavoImageArrived);

  // While the filter presets hold volume images, a 4-byte volume rendering is neither delivered nor
  // flagged (its buffer is freed).
  p.doc.m_bRavoImageArrived = false;
  p.engine.m_bHoldRavoImages = true;
  p.engine.AwaitRenderResult("R2");
  RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult("R2", 1, 2, 4, NewLibraryBuffer(8, 0), 0, "0", "1")));
  EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 1);
  EXPECT_EQ(p.doc.calls.size(), 1u);
  EXPECT_FALSE(p.doc.m_bRavoImageArrived);
  // A volume rendering with another depth sets the flag without delivering.
  p.engine.m_bHoldRavoImages = false;
  // Three bytes per pixel for 1 x 2 pixels gives the 6-byte buffer.
  p.engine.AwaitRenderResult("R3");
  RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult("R3", 1, 2, 3, NewLibraryBuffer(6, 0), 0, "0", "1")));
  EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 1);
  EXPECT_EQ(p.doc.calls.size(), 1u);
  EXPECT_TRUE(p.doc.m_bRavoImageArrived);
}

TEST(EventQueue, FullQueueBlocksItsProducerUntilOneMessageIsHandled) {
  EdProxy p;
  // Far longer than the test runs, so the producer can get on only through a freed place and not
  // through a timeout.
  p.engine.SetEventSpaceTimeout(std::chrono::minutes(5));
  const std::string text = EventText("OnMakeCumulativeFrequencyTableFinished", {{"strInstanceId", ""}});
  // The event loop must not run while the queue fills, or posted messages would empty it again.
  for (std::size_t i = 0; i < CRenderingEngine::kEventQueueCapacity; ++i) RaiseThroughLibrary(text);
  ASSERT_EQ(p.engine.GetQueuedEventCount(), CRenderingEngine::kEventQueueCapacity);

  std::atomic<bool> returned{false};
  std::thread producer([&] {
    RaiseThroughLibrary(EventText("OnMakeCumulativeFrequencyTableFinished", {{"strInstanceId", ""}}, IdTable("last")));
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(returned.load());  // waiting for room
  EXPECT_EQ(p.engine.OnKwelEventReceived(0, 0), 1);
  producer.join();
  // One message was taken and the producer's was added, so the queue is exactly full again.
  EXPECT_EQ(p.engine.GetQueuedEventCount(), CRenderingEngine::kEventQueueCapacity);
  ASSERT_TRUE(proxytest::PumpUntil([&] { return p.doc.calls.size() == CRenderingEngine::kEventQueueCapacity + 1; }));
  // The blocked event was raised last and must also arrive last: waiting for room does not change
  // the order.
  EXPECT_EQ(p.doc.calls.back().strThreadId, "last");
}

TEST(EventQueue, ShutdownReleasesABlockedProducerAndFreesWhatItHeld) {
  EdProxy p;
  p.engine.SetEventSpaceTimeout(std::chrono::minutes(5));
  for (std::size_t i = 0; i < CRenderingEngine::kEventQueueCapacity; ++i) {
    // Each job is awaited so that its result would be delivered if it were handled; otherwise the
    // empty record list at the end would prove nothing about the shutdown.
    p.engine.AwaitRenderResult("J" + std::to_string(i));
    RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult("J" + std::to_string(i), 2, 1, 2, NewLibraryBuffer(4, 0))));
  }
  std::atomic<bool> returned{false};
  // Needs no atomic: it is written by the producer and read only after join, which orders the two
  // accesses.
  std::chrono::steady_clock::time_point returnedAt;
  std::thread producer([&] {
    RaiseThroughLibrary(EventText("OnRenderingFinished", EdResult("late", 2, 1, 2, NewLibraryBuffer(4, 0))));
    returnedAt = std::chrono::steady_clock::now();
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(returned.load());
  // Taken before Shutdown, so the measured time includes the call itself. The one-second limit
  // stands against the five-minute timeout, which rules out a producer that merely waited it out.
  const auto shutdownAt = std::chrono::steady_clock::now();
  p.engine.Shutdown();
  producer.join();
  EXPECT_LT(returnedAt - shutdownAt, std::chrono::seconds(1));
  proxytest::PumpPosted();
  EXPECT_TRUE(p.doc.calls.empty());
}

// 4 x 2001 = 8004 events, of which 401 per producer (i = 0, 5, ... 2000) carry a buffer. The test
// thread is the only consumer and works through the event loop while the producers run.
TEST(EventQueue, FourProducersDeliverEveryEventOnceInTheirOrder) {
  EdProxy p;
  constexpr int kProducers = 4;
  constexpr int kEach = 2001;
  // Every fifth event is a rendering result with a buffer; all jobs are awaited.
  auto job = [](int producer, int i) { return std::to_string(producer) + "-" + std::to_string(i); };
  // Registered before any producer starts, since a result that overtakes its registration would be
  // freed undelivered.
  for (int t = 0; t < kProducers; ++t)
    for (int i = 0; i < kEach; i += 5) p.engine.AwaitRenderResult(job(t, i));
  std::vector<std::thread> producers;
  // The producer number is captured by value because the loop goes on changing t while the threads
  // run.
  for (int t = 0; t < kProducers; ++t)
    producers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (i % 5 == 0) {
          EdValues values = EdResult(job(t, i), 1, 1, 2, NewLibraryBuffer(2, static_cast<unsigned char>(i)));
          RaiseThroughLibrary(EventText("OnRenderingFinished", values, "", EdPlaneText(plat::FromUtf8(job(t, i)))));
        } else {
          RaiseThroughLibrary(EventText("OnMakeCumulativeFrequencyTableFinished", {{"strInstanceId", ""}}, IdTable(job(t, i))));
        }
      }
    });
  const std::size_t total = static_cast<std::size_t>(kProducers) * kEach;
  // The outcome is kept and asserted only after the joins: a failing ASSERT returns at once, and
  // destroying a thread that is still joinable ends the program.
  const bool all = proxytest::PumpUntil([&] { return p.doc.calls.size() >= total; });
  for (std::thread& producer : producers) producer.join();
  ASSERT_TRUE(all);
  // Runs what is still posted, so that an event delivered twice would push the count past the
  // total.
  proxytest::PumpPosted();
  ASSERT_EQ(p.doc.calls.size(), total);

  std::set<std::string> seen;
  std::map<int, int> next;
  for (const proxytest::CDocCall& call : p.doc.calls) {
    // Slices carry their identifier in the plane's UID, the frequency tables in their thread
    // identifier; both have the form producer-index, such as 3-17.
    const std::string id = call.kind == "slice" ? plat::ToUtf8(call.strUID) : call.strThreadId;
    EXPECT_TRUE(seen.insert(id).second) << id;
    const int producer = std::stoi(id.substr(0, id.find('-')));
    const int i = std::stoi(id.substr(id.find('-') + 1));
    EXPECT_EQ(i, next[producer]) << id;  // each producer's events in its order
    // Continues from the index just seen, so one gap is reported once and not for every later
    // event. A producer's first expected index is 0, the map's default.
    next[producer] = i + 1;
    if (call.kind == "slice") {
      // The two buffer bytes are i and i + 1, each cut to 8 bits. For i = 255 they are 0xFF and
      // 0x00, giving the sample 0x00FF.
      const auto sample = static_cast<unsigned short>(((i + 1) & 0xFF) << 8 | (i & 0xFF));
      EXPECT_EQ(call.slice, std::vector<unsigned short>{sample});
    }
  }
  EXPECT_EQ(seen.size(), total);
}
