// "CreateMovie": what the handler writes onto an engine of this process whose queue starts no
// jobs, and, through the exports of libRavoE.so in a forked child, the movies the job writes
// (read back with ffprobe and ffmpeg and compared with volume images rendered directly), the
// cancelled and failed movies and the default target.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/CreateMovieParams.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RavoDFunctions.h"

namespace {

namespace fs = std::filesystem;
using enginetest::CEventSink;
using enginetest::ReplyOf;
using enginetest::Value;
using CMvValues = std::vector<std::pair<std::string, std::string>>;

// The volume state of every request here: 256 rays across, the XYZ planes and the orientation
// indicator shown, the indicator crossing the middle of the 40 x 36 x 30 demo volume.
const CMvValues kMvRavo = {{"Ravo/uiImageResolution", "256"},
                           {"Ravo/Overlay/Indicators/XYZPlanes/bShow", "1"},
                           {"Ravo/Overlay/Indicators/XYZPlanes/dAlpha", "0.3"},
                           {"Ravo/Overlay/Indicators/XYZPlanes/v3ddPoi", "20,18,15"},
                           {"Ravo/Overlay/Indicators/OrientationIndicator/iShow", "1"},
                           {"Ravo/Overlay/Indicators/OrientationIndicator/crColor", "0X007F7F7F"}};

std::string MvNumber(double d) { return plat::FormatDouble("%.17g", d); }
std::string MvVector(double x, double y, double z) { return MvNumber(x) + "," + MvNumber(y) + "," + MvNumber(z); }

std::string MvParam(const std::string& root, const CMvValues& values, const std::string& metaData = "") {
  CNode node(root);
  for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  CXmlBin param;
  param.SetNode(node);
  param.m_strData2 = metaData;
  return param.SaveToString();
}

// A "CreateMovie" request: the movie values below "CMovieInfo", the camera looking along +y at the
// volume's middle, kMvRavo and the extra values.
std::string MvMovieParam(const std::string& id, const fs::path& target, int fps, int seconds, int size, int type,
                         const CMvValues& more = {}, const std::string& metaData = "") {
  CMvValues values = {{"strInstanceId", id},
                      {"CMovieInfo/strhexwstrFilePath", WStringToHexText(target.wstring())},
                      {"CMovieInfo/iFramesPerSecond", std::to_string(fps)},
                      {"CMovieInfo/isecMovieLength", std::to_string(seconds)},
                      {"CMovieInfo/iFrameSize", std::to_string(size)},
                      {"CMovieInfo/iMovieType", std::to_string(type)},
                      {"CMovieInfo/ddegreeAngleStart", "0"},
                      {"CMovieInfo/ddegreeAngleEnd", "360"},
                      {"Attitude/v3ddPoi", "20,18,15"},
                      {"Attitude/v3ddEye", "20,-42,15"},
                      {"Attitude/v3ddUp", "0,0,1"}};
  values.insert(values.end(), kMvRavo.begin(), kMvRavo.end());
  values.insert(values.end(), more.begin(), more.end());
  return MvParam("CreateMovie", values, metaData);
}

// ffprobe's "key=value" lines of the movie's streams (an empty map for a file without one).
std::map<std::string, std::string> MvStreams(const fs::path& movie) {
  std::string out;
  EXPECT_EQ(orvtest::RunCommand("ffprobe -v error -show_streams " + orvtest::Quote(movie), &out), 0) << out;
  std::map<std::string, std::string> fields;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

// Every frame as ffmpeg decodes it: blue, green, red per pixel, top row first.
std::vector<std::string> MvDecodedFrames(const fs::path& movie, int size) {
  const fs::path raw = movie.parent_path() / "frames.raw";
  std::string out;
  EXPECT_EQ(orvtest::RunCommand("ffmpeg -v error -y -i " + orvtest::Quote(movie) + " -f rawvideo -pix_fmt bgr24 " +
                                    orvtest::Quote(raw) + " 2>&1",
                                &out),
            0)
      << out;
  const std::string bytes = orvtest::ReadFile(raw);
  fs::remove(raw);
  const std::size_t frame = static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 3;
  std::vector<std::string> frames;
  for (std::size_t at = 0; at + frame <= bytes.size(); at += frame) frames.push_back(bytes.substr(at, frame));
  EXPECT_EQ(bytes.size() % frame, 0u);
  return frames;
}

// The engine's BGRA image (bottom row first) as a decoded frame.
std::string MvAsDecoded(const unsigned char* pucImage, int size) {
  std::string frame;
  for (int y = size - 1; y >= 0; --y)
    for (int x = 0; x < size; ++x) {
      const unsigned char* p = pucImage + (static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + x) * 4;
      frame.append(reinterpret_cast<const char*>(p), 3);
    }
  return frame;
}

// "same", or how many bytes of two equal-sized frames differ and where the first one is.
std::string MvDiff(const std::string& a, const std::string& b, int size) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  std::size_t count = 0, first = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && count++ == 0) first = i;
  if (count == 0) return "same";
  const std::size_t row = first / (static_cast<std::size_t>(size) * 3);
  return std::to_string(count) + " bytes differ, the first in row " + std::to_string(row) + " column " +
         std::to_string(first % (static_cast<std::size_t>(size) * 3) / 3);
}

// v turned right-handed by angle about the unit axis k (Rodrigues).
void MvTurn(double v[3], const double k[3], double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
  const double cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
  for (int i = 0; i < 3; ++i) v[i] = v[i] * c + cross[i] * s + k[i] * dot * (1 - c);
}

// The synchronous volume image of a "RenderImage" request with kMvRavo, the camera and the
// indicator axes given, as a decoded frame.
std::string MvDirectFrame(enginetest::CLoadedLibrary& lib, const std::string& id, int size, const CMvValues& view) {
  CMvValues values = {{"strInstanceId", id},
                      {"uiImageType", "1"},
                      {"bIsAsync", "0"},
                      {"ImageSize/iWidth", std::to_string(size)},
                      {"ImageSize/iHeight", std::to_string(size)}};
  values.insert(values.end(), kMvRavo.begin(), kMvRavo.end());
  values.insert(values.end(), view.begin(), view.end());
  const CNode reply = ReplyOf(lib.Reply("RenderImage", MvParam("RenderImage", values)));
  EXPECT_EQ(Value(reply, "ulReturnValue"), "0");
  if (Value(reply, "ulReturnValue") != "0") return {};
  const auto address = static_cast<std::intptr_t>(std::stoll(Value(reply, "pucImage")));
  return MvAsDecoded(reinterpret_cast<const unsigned char*>(address), size);
}

// Sends the request and waits for its finished event; the reply's job name must name it.
CNode MvRun(enginetest::CLoadedLibrary& lib, const std::string& param, CXmlBin* pEvent = nullptr) {
  const CNode reply = ReplyOf(lib.Reply("CreateMovie", param));
  EXPECT_EQ(Value(reply, "ulReturnValue"), "0");
  const std::string job = Value(reply, "strThreadId");
  EXPECT_EQ(job.rfind("CreateMovie_", 0), 0u) << job;
  CXmlBin event;
  EXPECT_TRUE(CEventSink::Get().WaitFor("OnCreatingMovieFinished", event, job, true)) << job;
  if (pEvent) *pEvent = event;
  return event.GetNode();
}

std::vector<std::string> MvFilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// A rotation of 10 frames per second for 3 seconds at 128 x 128 is one raw video stream of 30
// frames at 10/1, and its frames are the volume images of the camera and the XYZ indicator turned
// by -12 degrees per frame about the indicator's z axis through its crossing point; progress goes
// in whole-percent steps to 100. With the dynamic cut a plane turns with them. A cut sweep of 10
// frames comes back the way it went.
TEST(MovieCommandExport, RotationAndSweepFramesAreTheEnginesImages) {
  ORVTEST_REQUIRE_PROGRAM("ffprobe");
  ORVTEST_REQUIRE_PROGRAM("ffmpeg");
  orvtest::ScopedRegistry registry;
  const fs::path folder = orvtest::MakeTempDir("movie");
  const std::string metaData("movie\0\x01\xFF", 8);
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    const std::string id = enginetest::LoadedEngine(lib, enginetest::DemoTask(40, 36, 30) / "CT_0.vol");
    ASSERT_EQ(Value(ReplyOf(lib.Reply("SetLut", enginetest::DemoLutParam(id))), "ulReturnValue"), "0");
    constexpr int kSize = 128;
    // A first render clears the mark flags that a new engine starts with.
    MvDirectFrame(lib, id, kSize, {{"Attitude/v3ddPoi", "20,18,15"},
                                                             {"Attitude/v3ddEye", "20,-42,15"},
                                                             {"Attitude/v3ddUp", "0,0,1"}});
    CEventSink::Get().TakeAll();

    const fs::path movie = folder / "turn.avi";
    CXmlBin finished;
    const CNode e = MvRun(lib, MvMovieParam(id, movie, 10, 3, kSize, 0, {}, metaData), &finished);
    EXPECT_EQ(Value(e, "ulReturnValue"), "0");
    EXPECT_EQ(Value(e, "strInstanceId"), id);
    EXPECT_EQ(Value(e, "strhexwstrFilePath"), WStringToHexText(movie.wstring()));
    EXPECT_EQ(Value(e, "strImageType"), "avi");
    EXPECT_EQ(e.FindChild("strErrorString"), nullptr);
    EXPECT_EQ(finished.m_strData2, metaData);
    EXPECT_EQ(MvFilesIn(folder), std::vector<std::string>{"turn.avi"}) << "no temporary file left";

    std::vector<int> percents;
    for (const CXmlBin& event : CEventSink::Get().TakeAll())
      if (event.GetNode().GetName() == "OnProgress" && Value(event.GetNode(), "strJobId") == "CreateMovie")
        percents.push_back(std::stoi(Value(event.GetNode(), "fPercentage")));
    std::vector<int> expected;
    for (int i = 0; i < 30; ++i) expected.push_back(100 * i / 30);
    expected.push_back(100);
    EXPECT_EQ(percents, expected);

    const auto streams = MvStreams(movie);
    EXPECT_EQ(streams.at("codec_name"), "rawvideo");
    EXPECT_EQ(streams.at("width"), "128");
    EXPECT_EQ(streams.at("height"), "128");
    EXPECT_EQ(streams.at("nb_frames"), "30");
    EXPECT_EQ(streams.at("r_frame_rate"), "10/1");
    const std::vector<std::string> frames = MvDecodedFrames(movie, kSize);
    ASSERT_EQ(frames.size(), 30u);

    const double O[3] = {20, 18, 15}, Z[3] = {0, 0, 1};
    for (int i = 0; i < 30; ++i) {
      SCOPED_TRACE(i);
      const double a = -2 * std::numbers::pi * i / 30;
      double eye[3] = {0, -60, 0}, up[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
      for (double* v : {eye, up, x, y}) MvTurn(v, Z, a);
      const std::string direct =
          MvDirectFrame(lib, id, kSize,
                        {{"Attitude/v3ddPoi", "20,18,15"},
                         {"Attitude/v3ddEye", MvVector(O[0] + eye[0], O[1] + eye[1], O[2] + eye[2])},
                         {"Attitude/v3ddUp", MvVector(up[0], up[1], up[2])},
                         {"Ravo/Overlay/Indicators/XYZPlanes/v3ddXAxis", MvVector(x[0], x[1], x[2])},
                         {"Ravo/Overlay/Indicators/XYZPlanes/v3ddYAxis", MvVector(y[0], y[1], y[2])}});
      EXPECT_EQ(MvDiff(frames[i], direct, kSize), "same");
      if (i > 0) {
        EXPECT_NE(MvDiff(frames[i], frames[i - 1], kSize), "same") << "the view turns";
      }
    }

    // From -90 to 90 degrees: both angles a whole turn up, the same turn from -90 degrees on.
    const fs::path half = folder / "half.avi";
    const CMvValues angles = {{"CMovieInfo/ddegreeAngleStart", "-90"}, {"CMovieInfo/ddegreeAngleEnd", "90"}};
    EXPECT_EQ(Value(MvRun(lib, MvMovieParam(id, half, 4, 1, 64, 0, angles)), "ulReturnValue"), "0");
    const std::vector<std::string> halfFrames = MvDecodedFrames(half, 64);
    ASSERT_EQ(halfFrames.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const double a = -(-std::numbers::pi / 2 + std::numbers::pi * i / 4);
      double eye[3] = {0, -60, 0}, up[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
      for (double* v : {eye, up, x, y}) MvTurn(v, Z, a);
      const std::string direct =
          MvDirectFrame(lib, id, 64,
                        {{"Attitude/v3ddPoi", "20,18,15"},
                         {"Attitude/v3ddEye", MvVector(O[0] + eye[0], O[1] + eye[1], O[2] + eye[2])},
                         {"Attitude/v3ddUp", MvVector(up[0], up[1], up[2])},
                         {"Ravo/Overlay/Indicators/XYZPlanes/v3ddXAxis", MvVector(x[0], x[1], x[2])},
                         {"Ravo/Overlay/Indicators/XYZPlanes/v3ddYAxis", MvVector(y[0], y[1], y[2])}});
      EXPECT_EQ(MvDiff(halfFrames[i], direct, 64), "same");
    }

    // With the dynamic cut the frames are cut open by the plane through the crossing point facing
    // the turned indicator's -y: the images of a request with that one cutting plane.
    const fs::path cutOpen = folder / "cut.avi";
    EXPECT_EQ(Value(MvRun(lib, MvMovieParam(id, cutOpen, 4, 1, 64, 0, {{"CMovieInfo/uiDynamicCut", "4"}})),
                    "ulReturnValue"),
              "0");
    const std::vector<std::string> opened = MvDecodedFrames(cutOpen, 64);
    ASSERT_EQ(opened.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      const double a = -2 * std::numbers::pi * i / 4;
      double eye[3] = {0, -60, 0}, up[3] = {0, 0, 1}, x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
      for (double* v : {eye, up, x, y}) MvTurn(v, Z, a);
      const CMvValues view = {{"Attitude/v3ddPoi", "20,18,15"},
                              {"Attitude/v3ddEye", MvVector(O[0] + eye[0], O[1] + eye[1], O[2] + eye[2])},
                              {"Attitude/v3ddUp", MvVector(up[0], up[1], up[2])},
                              {"Ravo/Overlay/Indicators/XYZPlanes/v3ddXAxis", MvVector(x[0], x[1], x[2])},
                              {"Ravo/Overlay/Indicators/XYZPlanes/v3ddYAxis", MvVector(y[0], y[1], y[2])}};
      CMvValues cut = view;
      cut.insert(cut.end(), {{"Ravo/Cut/iPlaneCount", "1"},
                             {"Ravo/Cut/Plane0/v3ddNormal", MvVector(-y[0], -y[1], -y[2])},
                             {"Ravo/Cut/Plane0/v3ddPosition", "20,18,15"}});
      EXPECT_EQ(MvDiff(opened[i], MvDirectFrame(lib, id, 64, cut), 64), "same");
      EXPECT_NE(MvDiff(opened[i], MvDirectFrame(lib, id, 64, view), 64), "same") << "the cut shows";
    }

    // The sweep plane runs from the lower side along y to the far side and back: cY = -1, -0.6,
    // -0.2, 0.2, 0.6, 1, 0.6, 0.2, -0.2, -0.6, so frame 10 - i shows what frame i shows.
    const fs::path sweep = folder / "sweep.avi";
    EXPECT_EQ(Value(MvRun(lib, MvMovieParam(id, sweep, 10, 1, 64, 1)), "ulReturnValue"), "0");
    EXPECT_EQ(MvStreams(sweep).at("nb_frames"), "10");
    const std::vector<std::string> cut = MvDecodedFrames(sweep, 64);
    ASSERT_EQ(cut.size(), 10u);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(MvDiff(cut[i], cut[10 - i], 64), "same") << i;
    for (int i = 0; i < 5; ++i) EXPECT_NE(MvDiff(cut[i], cut[i + 1], 64), "same") << i;
  });
}

// A movie made while the 3D window goes on rendering on another thread (another size, another
// camera, no cutting plane, every fourth request queued): every frame has the movie's own size,
// camera and turning cut, the frames of the same movie made alone.
TEST(MovieCommandExport, AMovieMadeWhileTheVolumeWindowRendersKeepsItsOwnState) {
  ORVTEST_REQUIRE_PROGRAM("ffprobe");
  ORVTEST_REQUIRE_PROGRAM("ffmpeg");
  orvtest::ScopedRegistry registry;
  const fs::path folder = orvtest::MakeTempDir("movie-busy");
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    const std::string id = enginetest::LoadedEngine(lib, enginetest::DemoTask(40, 36, 30) / "CT_0.vol");
    ASSERT_EQ(Value(ReplyOf(lib.Reply("SetLut", enginetest::DemoLutParam(id))), "ulReturnValue"), "0");
    constexpr int kSize = 96, kFrames = 40;
    const CMvValues cut = {{"CMovieInfo/uiDynamicCut", "4"}};
    const CMvValues windowView = {{"Attitude/v3ddPoi", "20,18,15"},
                                  {"Attitude/v3ddEye", "-40,18,15"},
                                  {"Attitude/v3ddUp", "0,1,0"}};
    MvDirectFrame(lib, id, kSize, windowView);  // clears the mark flags of the new engine
    ASSERT_EQ(Value(MvRun(lib, MvMovieParam(id, folder / "alone.avi", 10, 4, kSize, 0, cut)), "ulReturnValue"), "0");
    const std::vector<std::string> alone = MvDecodedFrames(folder / "alone.avi", kSize);
    ASSERT_EQ(alone.size(), static_cast<std::size_t>(kFrames));
    CEventSink::Get().TakeAll();

    const CNode reply = ReplyOf(lib.Reply("CreateMovie", MvMovieParam(id, folder / "busy.avi", 10, 4, kSize, 0, cut)));
    ASSERT_EQ(Value(reply, "ulReturnValue"), "0");
    std::atomic<bool> bFinished{false};
    int iRendersDuringTheMovie = 0;
    std::vector<std::string> queued;
    std::thread window([&] {
      CMvValues values = {{"strInstanceId", id},
                          {"uiImageType", "1"},
                          {"ImageSize/iWidth", "160"},
                          {"ImageSize/iHeight", "120"}};
      values.insert(values.end(), kMvRavo.begin(), kMvRavo.end());
      values.insert(values.end(), windowView.begin(), windowView.end());
      for (int i = 0; !bFinished; ++i) {
        CMvValues request = values;
        request.emplace_back("bIsAsync", i % 4 == 3 ? "1" : "0");
        const CNode rendered = ReplyOf(lib.Reply("RenderImage", MvParam("RenderImage", request)));
        EXPECT_EQ(Value(rendered, "ulReturnValue"), "0");
        if (i % 4 == 3) queued.push_back(Value(rendered, "strThreadId"));
        if (!bFinished) ++iRendersDuringTheMovie;
      }
    });
    CXmlBin finished;
    const bool bEnded =
        CEventSink::Get().WaitFor("OnCreatingMovieFinished", finished, Value(reply, "strThreadId"), true);
    bFinished = true;
    window.join();
    for (const std::string& job : queued) {
      CXmlBin event;
      ASSERT_TRUE(CEventSink::Get().WaitFor("OnRenderingFinished", event, job, true)) << job;
      EXPECT_EQ(Value(event.GetNode(), "iWidth"), "160");
      delete[] reinterpret_cast<unsigned char*>(
          static_cast<std::intptr_t>(std::stoll(Value(event.GetNode(), "pucImage"))));
    }
    ASSERT_TRUE(bEnded);
    EXPECT_EQ(Value(finished.GetNode(), "ulReturnValue"), "0");
    EXPECT_GE(iRendersDuringTheMovie, 4) << "the window rendered while the movie was made";
    const auto streams = MvStreams(folder / "busy.avi");
    EXPECT_EQ(streams.at("width"), std::to_string(kSize));
    EXPECT_EQ(streams.at("height"), std::to_string(kSize));
    const std::vector<std::string> busy = MvDecodedFrames(folder / "busy.avi", kSize);
    ASSERT_EQ(busy.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) EXPECT_EQ(MvDiff(busy[i], alone[i], kSize), "same") << "frame " << i;
  });
}

// A cancelled movie ends with 1 and leaves neither the target nor its hidden temporary file; a
// folder that cannot take the temporary file gives its failure code and text, a target that cannot
// be replaced 19 with the temporary file deleted; an empty path
// writes RavoMovie.avi into $TEMP, replacing a file of that name; a movie of an unknown type is a
// file without a stream.
TEST(MovieCommandExport, CancelFailureAndDefaultTarget) {
  ORVTEST_REQUIRE_PROGRAM("ffprobe");
  orvtest::ScopedRegistry registry;
  const fs::path folder = orvtest::MakeTempDir("movie-ends");
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);

    // No engine of that name: refused before anything is queued.
    const CNode none =
        ReplyOf(lib.Reply("CreateMovie", MvMovieParam("CRavoEngine_{none}", folder / "x.avi", 1, 1, 32, 0)));
    EXPECT_EQ(Value(none, "ulReturnValue"), "4294967295");
    EXPECT_EQ(Value(none, "strThreadId"), "");

    const std::string id = enginetest::LoadedEngine(lib, enginetest::DemoTask(40, 36, 30) / "CT_0.vol");
    ASSERT_EQ(Value(ReplyOf(lib.Reply("SetLut", enginetest::DemoLutParam(id))), "ulReturnValue"), "0");
    CEventSink::Get().TakeAll();

    {
      const fs::path cancelled = folder / "cancelled";
      fs::create_directory(cancelled);
      const CNode reply =
          ReplyOf(lib.Reply("CreateMovie", MvMovieParam(id, cancelled / "long.avi", 10, 100, 64, 0)));
      const std::string job = Value(reply, "strThreadId");
      CXmlBin progress;
      ASSERT_TRUE(CEventSink::Get().WaitFor("OnProgress", progress)) << "the first frame is written";
      EXPECT_EQ(Value(progress.GetNode(), "strJobId"), "CreateMovie");
      // Meanwhile the frames go to a hidden temporary file beside the target.
      const std::vector<std::string> during = MvFilesIn(cancelled);
      ASSERT_EQ(during.size(), 1u);
      EXPECT_EQ(during[0].rfind(".AVI", 0), 0u) << during[0];
      EXPECT_EQ(during[0].substr(during[0].size() - 4), ".tmp") << during[0];
      lib.Reply("CancelJob", MvParam("CancelJob", {{"strInstanceId", id}, {"strThreadId", job}}));
      CXmlBin event;
      ASSERT_TRUE(CEventSink::Get().WaitFor("OnCreatingMovieFinished", event, job, true));
      EXPECT_EQ(Value(event.GetNode(), "ulReturnValue"), "1");
      EXPECT_EQ(event.GetNode().FindChild("strhexwstrFilePath"), nullptr);
      EXPECT_TRUE(MvFilesIn(cancelled).empty());
    }

    const fs::path notAFolder = folder / "file";
    std::ofstream(notAFolder) << "x";
    for (const fs::path& target : {notAFolder / "movie.avi", folder / "missing" / "movie.avi"}) {
      SCOPED_TRACE(target.string());
      const CNode e = MvRun(lib, MvMovieParam(id, target, 1, 1, 32, 0));
      EXPECT_EQ(Value(e, "ulReturnValue"), "82");
      EXPECT_NE(Value(e, "strErrorString"), "");
      EXPECT_EQ(e.FindChild("strhexwstrFilePath"), nullptr);
    }
    // A folder in the target's place: the finished file cannot be moved there.
    const fs::path taken = folder / "taken.avi";
    fs::create_directory(taken);
    const CNode moved = MvRun(lib, MvMovieParam(id, taken, 1, 1, 32, 0));
    EXPECT_EQ(Value(moved, "ulReturnValue"), "19");
    EXPECT_EQ(moved.FindChild("strhexwstrFilePath"), nullptr);
    EXPECT_TRUE(fs::is_directory(taken));
    EXPECT_EQ(MvFilesIn(folder).size(), 3u) << "cancelled/, file and taken.avi/ only";

    const fs::path temp = orvtest::MakeTempDir("movie-temp");
    const orvtest::ScopedEnv env("TEMP", temp.c_str());
    std::ofstream(temp / "RavoMovie.avi") << "an older file, replaced";
    const CNode e = MvRun(lib, MvMovieParam(id, "", 2, 1, 32, 0));
    EXPECT_EQ(Value(e, "ulReturnValue"), "0");
    EXPECT_EQ(Value(e, "strhexwstrFilePath"), WStringToHexText((temp / "RavoMovie.avi").wstring()));
    EXPECT_EQ(MvStreams(temp / "RavoMovie.avi").at("nb_frames"), "2");

    // An angle without a finite value neither holds the job nor stops it from ending.
    const CMvValues endless = {{"CMovieInfo/ddegreeAngleStart", "-inf"}};
    EXPECT_EQ(Value(MvRun(lib, MvMovieParam(id, folder / "inf.avi", 1, 1, 32, 0, endless)), "ulReturnValue"), "0");

    const fs::path unknown = folder / "unknown.avi";
    EXPECT_EQ(Value(MvRun(lib, MvMovieParam(id, unknown, 10, 1, 32, 2)), "ulReturnValue"), "0");
    ASSERT_TRUE(fs::exists(unknown));
    EXPECT_TRUE(MvStreams(unknown).empty());
  });
}

// The handler writes the request onto the engine as a render would, with the movie's own rules:
// the orientation indicator shown in grey unless the request says otherwise, the frame size as the
// volume image size, every "CTube2" into tube 0 with no tube hidden first; then one job is queued.
class MovieCommand : public enginetest::CEngineTest {
 protected:
  void SetUp() override {
    CEngineTest::SetUp();
    m_pEngine->ShutDownEventLoop();
    CLoadVolumeParams p = enginetest::LoadParams(enginetest::DemoTask(40, 36, 30) / "CT_0.vol", m_strId);
    ASSERT_EQ(m_pEngine->InsiderLoadVolume2(&p), 0);
  }
  orvtest::ScopedRegistry m_registry;
  CRavoDFunctions m_functions;
};

std::string MvTube(double x) {
  CNode tube("CTube2");
  CNode& curve = tube.GetOrCreatePath("CLineApproximation/CSplineCurve");
  for (int i = 0; i < 2; ++i) {
    CNode point("Point");
    point.Attribute("value").AssignValue(MvVector(x, 10.0 + i * 10, 12));
    curve.AddChild(point);
  }
  return tube.WriteXmlString();
}

TEST_F(MovieCommand, HandlerWritesTheMovieStateAndQueuesOneJob) {
  ASSERT_EQ(m_pEngine->SetTube("Tube_1", MvTube(5)), 0);
  const std::string indicator = "Ravo/Overlay/Indicators/OrientationIndicator/";
  struct Case {
    const char* what;
    CMvValues ravo;
    int show;
    std::uint32_t colour;
  };
  const Case cases[] = {
      {"defaults", {}, 1, 0x007F7F7Fu},
      {"given", {{indicator + "iShow", "2"}, {indicator + "crColor", "255"}}, 2, 255u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMvValues values = {{"strInstanceId", m_strId},
                        {"CMovieInfo/iFramesPerSecond", "5"},
                        {"CMovieInfo/isecMovieLength", "2"},
                        {"CMovieInfo/iFrameSize", "96"},
                        {"Attitude/v3ddPoi", "20,18,15"},
                        {"Attitude/v3ddEye", "20,-42,15"},
                        {"Attitude/v3ddUp", "0,0,1"}};
    values.insert(values.end(), c.ravo.begin(), c.ravo.end());
    CXmlBin bin;
    bin.LoadFromText(MvParam("CreateMovie", values));
    CNode node = bin.GetNode();
    CNode& objects = node.GetOrCreatePath("Ravo/Overlay/GeometricObjects");
    for (const double x : {20.0, 30.0}) {
      std::istringstream in(MvTube(x));
      objects.AddChild(CNode(in));
    }
    bin.SetNode(node);
    const CNode reply = ReplyOf(m_functions.CreateMovie(bin.SaveToString()));
    EXPECT_EQ(Value(reply, "ulReturnValue"), "0");
    const std::vector<std::string> queued = m_pEngine->GetQueuedJobNames();
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(Value(reply, "strThreadId"), queued.back());
    EXPECT_EQ(m_pEngine->m_overlay.iOrientationIndicator, c.show);
    EXPECT_EQ(m_pEngine->m_overlay.crOrientationIndicatorColor, c.colour);
    EXPECT_EQ(m_pEngine->m_ravoparam.winSize.x, 96);
    EXPECT_EQ(m_pEngine->m_ravoparam.winSize.y, 96);
  }
  EXPECT_EQ(m_pEngine->GetQueuedJobNames().size(), 2u);
  // Tube 0 holds the last tube of the request; tube 1 of an earlier render is still shown.
  CTubeRegistry::const_accessor tube0, tube1;
  ASSERT_TRUE(m_pEngine->m_tubes.find(tube0, "Tube_0"));
  ASSERT_EQ(tube0->second.pTube->m_controlCurve.Count(), 2);
  EXPECT_EQ(tube0->second.pTube->m_controlCurve.PointAt(0).x, 30.0);
  ASSERT_TRUE(m_pEngine->m_tubes.find(tube1, "Tube_1"));
  EXPECT_TRUE(tube1->second.pTube->m_bVisible);
}

// A movie's frames take the grey window a render of the same settings takes: for the ray sum the
// window narrowed to an eighth of its signed width about a quarter of that width lower (higher on
// an inverted grey scale); the other methods keep the window set.
TEST_F(MovieCommand, FramesTakeTheGreyWindowARenderTakes) {
  const struct {
    std::int32_t method, centre, width, negative, level, signedWidth;
  } cases[] = {{3, 1000, 2000, 1, 1500, -250}, {3, 1000, 2000, 0, 500, 250}, {3, 3309, 803, 1, 3509, -100},
               {2, 1000, 2000, 1, 1000, -2000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << ", centre " << c.centre << ", width " << c.width
                                    << (c.negative ? " inverted" : ""));
    ASSERT_EQ(::SetRavoRenderingMethod(m_strId, c.method), 0);
    ASSERT_EQ(::SetCrossSectionSlopeAndIntercept(m_strId, kImageTypeRavo, c.centre, c.width, c.negative), 0);
    const std::shared_ptr<CVolumeRendererThreadParams> pState = m_pEngine->MovieRenderState();
    EXPECT_EQ(pState->m_ravoparam.sliceWL, c.level) << "the movie";
    EXPECT_EQ(pState->m_ravoparam.sliceWW, c.signedWidth) << "the movie";
    std::string strJob;
    testing::internal::CaptureStdout();
    ASSERT_EQ(m_pEngine->RenderImages(kImageTypeRavo, strJob, ""), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(m_pEngine->m_ravoparam.sliceWL, c.level) << "the render";
    EXPECT_EQ(m_pEngine->m_ravoparam.sliceWW, c.signedWidth) << "the render";
  }
}

// The job refuses a missing record (-1) and, without touching any file, an engine that was never
// initialised or a job stopped before it started.
TEST_F(MovieCommand, JobRefusalsWriteNoFile) {
  EXPECT_EQ(m_pEngine->InsiderCreateMovie(nullptr), -1);
  const fs::path folder = orvtest::MakeTempDir("movie-refused");
  std::atomic<std::int32_t> stop{1};
  const auto run = [&](std::atomic<std::int32_t>* pStop) {
    CCreateMovieParams record;
    record.wstrFilePath = (folder / "m.avi").wstring();
    record.iFramesPerSecond = record.isecMovieLength = 1;
    record.iFrameSize = 32;
    record.m_piAbort = pStop;
    record.m_pRenderState = m_pEngine->MovieRenderState();
    EXPECT_EQ(m_pEngine->InsiderCreateMovie(&record), 0);
  };
  run(nullptr);
  EXPECT_TRUE(MvFilesIn(folder).empty()) << "not initialised";
  ASSERT_EQ(m_pEngine->InitializeEngine(), 0u);
  run(&stop);
  EXPECT_TRUE(MvFilesIn(folder).empty()) << "stopped before the start";
  run(nullptr);
  EXPECT_EQ(MvFilesIn(folder), std::vector<std::string>{"m.avi"}) << "the same job, not stopped";
}

// A cut sweep over a rendering volume binned by 2 (slice binning 1) passes the same places as one
// over a rendering volume of binning 1: the indicator's crossing point and the cut plane of a frame
// lie at the same millimetres, within one sample. The frame looked at is the last of a movie of N
// frames: N = 1 ends at the lower side along the indicator's y axis, N = 2 at the far side, N = 4
// in the middle. Whatever the binning, the crossing point keeps its place along the indicator's x
// and z axes and moves along y by half the volume's extent there (40 x 30 voxels of 0.5 mm seen
// along y = (0, 0.8, 0.6): 0.8 * 40 + 0.6 * 30 = 50 voxels, so 12.5 mm either side).
TEST_F(MovieCommand, CutSweepPassesTheSameMillimetresAtEitherRenderingBinning) {
  ASSERT_EQ(m_pEngine->InitializeEngine(), 0u);
  const fs::path folder = orvtest::MakeTempDir("movie-binning");
  const CVector3D<double> O(24, 16, 12), X(1, 0, 0), Y(0, 0.8, 0.6);
  const CVector3D<double> Z = X.Cross(Y);
  struct CPlace {
    CVector3D<double> indicator, plane;  // millimetres
    double dVoxel = 0;                   // millimetres of a slice sample
  };
  const auto sweep = [&](int iBinningForRavo, std::int32_t N) {
    CLoadVolumeParams load =
        enginetest::LoadParams(enginetest::DemoTask(40, 36, 30) / "CT_0.vol", m_strId, 1, iBinningForRavo);
    load.iFilterTypeForRavo = 2;  // the block mean: a binning of its own
    EXPECT_EQ(m_pEngine->InsiderLoadVolume2(&load), 0);
    m_pEngine->m_overlay.v3ddPlaneCenter = O;
    m_pEngine->m_overlay.v3ddPlaneAxisX = X;
    m_pEngine->m_overlay.v3ddPlaneAxisY = Y;
    m_pEngine->m_ravoparam.vecArbPlates.clear();
    CCreateMovieParams record;
    record.wstrFilePath = (folder / "sweep.avi").wstring();
    record.iFramesPerSecond = N;
    record.isecMovieLength = 1;
    record.iFrameSize = 32;
    record.iMovieType = 1;
    record.m_pRenderState = m_pEngine->MovieRenderState();
    const std::shared_ptr<CVolumeRendererThreadParams> pState = record.m_pRenderState;
    EXPECT_EQ(m_pEngine->InsiderCreateMovie(&record), 0);
    // The job's own state as its last frame left it.
    CPlace place;
    place.dVoxel = m_pEngine->m_pvssVolumeForSlice->m_tfXGridSize;
    const double s = pState->m_viewpoint.GetVoxelRatio();
    EXPECT_DOUBLE_EQ(s, iBinningForRavo);
    place.indicator = pState->m_overlay.v3ddPlaneCenter * place.dVoxel;
    EXPECT_EQ(m_pEngine->m_overlay.v3ddPlaneCenter, O) << "the engine's indicator is the render commands'";
    EXPECT_FALSE(pState->m_ravoparam.vecArbPlates.empty());
    if (!pState->m_ravoparam.vecArbPlates.empty()) {
      const CRayCutPlane& plane = pState->m_ravoparam.vecArbPlates.back();
      EXPECT_EQ(plane.enabled, 1);
      // Stored z, x, y in rendering samples.
      place.plane = CVector3D<double>(plane.point[1], plane.point[2], plane.point[0]) * (s * place.dVoxel);
    }
    return place;
  };
  const struct {
    std::int32_t N;
    double cY;
  } frames[] = {{1, -1.0}, {2, 1.0}, {4, 0.0}};
  for (const auto& f : frames) {
    SCOPED_TRACE("N = " + std::to_string(f.N));
    const CPlace one = sweep(1, f.N);
    const CPlace two = sweep(2, f.N);
    ASSERT_GT(one.dVoxel, 0);
    EXPECT_LE((one.indicator - two.indicator).Length(), one.dVoxel) << "indicator";
    EXPECT_LE((one.plane - two.plane).Length(), one.dVoxel) << "cut plane";
    const CVector3D<double> centre = CVector3D<double>(20, 18, 15) * one.dVoxel;
    for (const CPlace* p : {&one, &two}) {
      const CVector3D<double> moved = p->indicator - centre;
      const CVector3D<double> start = O * one.dVoxel - centre;
      EXPECT_NEAR(moved.Dot(X), start.Dot(X), one.dVoxel);
      EXPECT_NEAR(moved.Dot(Z), start.Dot(Z), one.dVoxel);
      EXPECT_NEAR(moved.Dot(Y), f.cY * 25 * one.dVoxel, one.dVoxel);
    }
  }
}

}  // namespace
