// Panorama jobs on an engine of this process (against the plane resampling of a straight arch and
// a Python reference of a curved one), and the commands "RenderPanorama" and "RenderPanorama2"
// through the exports of libRavoE.so (each in a forked child).
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "geometry/CardinalSpline.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/PanoramaParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RavoEApp.h"
#include "rendering/volume/Rotation.h"
#include "tools/demo/DentalPhantom.h"

namespace {

namespace fs = std::filesystem;
using PnV3 = CVector3D<double>;
using PnPixels = std::vector<unsigned short>;

// Key under HKEY_CURRENT_USER where the tests write "iThreadCountForSlice" just before a render,
// so that images made under different settings can be compared byte for byte.
const std::wstring kPnDebugKey = L"Software\\Halvex\\RavoE\\Debug";

using enginetest::CEventSink;
using enginetest::ReplyOf;
using enginetest::Value;

// What a rendering-finished event carries; the pixels are taken over (and freed) from the buffer
// whose address it holds.
struct CPnImage {
  CNode event;
  std::string strMetaData;
  // Stays 0 when a render raised no event, which is how the refusal tests recognise a missing
  // image.
  int iWidth = 0;
  int iHeight = 0;
  PnPixels pixels;
};

// Call this once per event. The event carries the address of a buffer as decimal text, and the
// buffer is deleted here, so a second call with the same event would read and free released
// memory.
CPnImage PnTakeImage(const CXmlBin& bin) {
  CPnImage image;
  image.event = bin.GetNode();
  image.strMetaData = bin.m_strData2;
  image.iWidth = std::stoi(Value(image.event, "iWidth"));
  image.iHeight = std::stoi(Value(image.event, "iHeight"));
  auto* pucImage =
      reinterpret_cast<unsigned char*>(static_cast<std::uintptr_t>(std::stoll(Value(image.event, "pucImage"))));
  // An address of 0 leaves the pixels empty while the width and height are still reported.
  if (pucImage) {
    image.pixels.resize(static_cast<std::size_t>(image.iWidth) * static_cast<std::size_t>(image.iHeight));
    // Two bytes a pixel: the buffer must hold width x height 16-bit values, so 64 x 48 pixels copy
    // 6144 bytes.
    std::memcpy(image.pixels.data(), pucImage, image.pixels.size() * 2);
    delete[] pucImage;
  }
  return image;
}

// Largest difference of two images of the same size; -1 when the sizes differ.
int PnMaxDifference(const PnPixels& a, const PnPixels& b) {
  if (a.size() != b.size()) return -1;
  int d = 0;
  // Both values are widened to int before the subtraction, so 3 - 5 gives -2 and then 2 instead of
  // wrapping round as an unsigned short would.
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(static_cast<int>(a[i]) - b[i]));
  return d;
}

std::size_t PnNonZero(const PnPixels& p) {
  return static_cast<std::size_t>(std::count_if(p.begin(), p.end(), [](unsigned short v) { return v != 0; }));
}

// ---- jobs on an engine of this process ------------------------------------------------------

// A volume made in memory: counts, isotropic grid size (mm), minimum index bounds, the two turn
// angles, and the sample at each 0-based index.
struct CPnVolume {
  int nx = 0, ny = 0, nz = 0;
  float grid = 1.0f;
  // Signed index of the first voxel on each axis. The sample function still counts from 0, so
  // moving the minimum leaves the stored values as they are.
  int xmin = 0, ymin = 0, zmin = 0;
  float antiAliasDeg = 0, viewRad = 0;
  short (*sample)(int x, int y, int z) = nullptr;
};

// Smooth along x, varied across: a shift along x of a thousandth of a voxel moves no pixel by more
// than one step.
short PnStripedSample(int x, int y, int z) {
  // For indices from 0 up the value is at least 1500 - 600 - 500 = 400, so a 0 in the image can't
  // come from a voxel of the volume. The straight arch test counts its empty rows on that.
  return static_cast<short>(1500 + 20 * x + 600 * std::sin(y * 0.7) + 500 * std::cos(z * 0.9));
}
// Texture in every direction.
short PnTexturedSample(int x, int y, int z) {
  // The products wrap modulo 2^32, which is well defined for unsigned values, so the noise is the
  // same on each run. It adds 0 to 399, and the sum stays between 400 and 3999, well within a
  // short.
  const unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u) ^
                     (static_cast<unsigned>(z) * 83492791u);
  return static_cast<short>(2000 + 900 * std::sin(x * 0.3 + z * 0.2) + 700 * std::cos(y * 0.25) + h % 400);
}

// Runs panorama jobs directly on the fixture's engine. Load fills the slice volume by hand, and
// Render then calls the job body on the test's own thread and collects its event from the shared
// sink. Load has to come before a Render that is expected to succeed.
class PanoramaJob : public enginetest::CEngineTest {
 protected:
  void SetUp() override {
    CEngineTest::SetUp();
    ASSERT_NE(m_pEngine->m_pwnd, nullptr);
    // The sink is one object shared by the tests of this process, so events left by an earlier
    // test are dropped before the callback is connected.
    CEventSink::Get().TakeAll();
    g_BackwardProxyFunc = &CEventSink::Callback;
    m_pEngine->m_bDrawOutsideCylinder = true;
  }
  void TearDown() override {
    // The callback is global. It is cleared before the base class tears down, so that nothing
    // raised from there on ends up in the sink.
    g_BackwardProxyFunc = nullptr;
    CEngineTest::TearDown();
  }

  void Load(const CPnVolume& v) {
    CVolumeShort<>& volume = *m_pEngine->m_pvssVolumeForSlice;
    // Bounds are inclusive, hence the - 1: 56 voxels from -28 run to 27.
    volume.SetBounds(v.xmin, v.xmin + v.nx - 1, v.ymin, v.ymin + v.ny - 1, v.zmin, v.zmin + v.nz - 1);
    // In memory z runs fastest, then x, then y. With nz 32 and nx 48, the voxel (1, 2, 3) is at 3
    // + 32 * (1 + 48 * 2) = 3107. The reference script gets the samples in this same order.
    for (int y = 0; y < v.ny; ++y)
      for (int x = 0; x < v.nx; ++x)
        for (int z = 0; z < v.nz; ++z)
          volume.m_ptData[z + static_cast<std::size_t>(v.nz) * (x + static_cast<std::size_t>(v.nx) * y)] =
              v.sample(x, y, z);
    volume.m_tfXGridSize = volume.m_tfYGridSize = volume.m_tfZGridSize = v.grid;
    // Lengths are count times grid size in mm, so 48 voxels of 0.5 mm make 24 mm. They have to
    // agree with the bounds and grid set above.
    volume.m_tfXLen = v.nx * v.grid;
    volume.m_tfYLen = v.ny * v.grid;
    volume.m_tfZLen = v.nz * v.grid;
    volume.m_tfAntiAliasAngleInDegree = v.antiAliasDeg;
    volume.m_tfInitialAngleInRadian = v.viewRad;
    m_pEngine->m_aCrossSection[3].InitCrossSection(&volume, 8000);
    m_pEngine->m_aCrossSection[3].SetSlopeAndIntercept(0, 7999);
    // Set by hand because no load job runs here. With the flag off a render returns -1, as the
    // last job test checks.
    m_pEngine->m_bVolumeLoaded = true;
  }

  // Runs the "RenderPanorama2" job body on this thread; the image of its event (none: width 0).
  int Render(const std::vector<PnV3>& archMm, const PnV3& up, double dmmHeight, double dmmThickness, int iWidth,
             CPnImage& image, std::int32_t iStop = 0, const std::string& meta = "") {
    CRenderPanorama2ThreadParams params;
    params.m_renderpanoramaparams.m_arch.m_vecv3ddControlPoints = archMm;
    params.m_renderpanoramaparams.m_v3dUp = up;
    params.m_renderpanoramaparams.m_dmmImageHeight = dmmHeight;
    params.m_renderpanoramaparams.m_dmmThickness = dmmThickness;
    params.m_renderpanoramaparams.m_ipixelImageWidth = iWidth;
    params.m_renderpanoramaparams.m_strMetaData = meta;
    params.m_strThreadId = "RenderPanorama_1";
    // The flag lives on this stack frame. That is enough because the job body runs to its end
    // inside this call; a job on another thread would need a flag that outlives it. A value of 1
    // asks for a stop before the job has begun.
    std::atomic<std::int32_t> stop{iStop};
    params.m_piAbort = &stop;
    const int iResult = m_pEngine->InsiderRenderPanorama2(&params);
    // Taking the events also empties the sink, so the next call sees those of its own job alone.
    const std::vector<CXmlBin> events = CEventSink::Get().TakeAll();
    // Reset first, so that a refused job can't leave the caller with the image of an earlier call.
    image = CPnImage();
    if (events.size() == 1) image = PnTakeImage(events[0]);
    EXPECT_LE(events.size(), 1u);
    return iResult;
  }
};

TEST_F(PanoramaJob, AStraightArchEqualsTheSliceOfItsPlane) {
  // 48 x 40 x 32 voxels of 0.5 mm with no turn and minimum index 0, so a position in mm is simply
  // twice that in voxels.
  Load({48, 40, 32, 0.5f, 0, 0, 0, 0, 0, &PnStripedSample});
  // 32 voxels along x at y 20, z 4; 64 columns half a voxel apart, 48 rows over 24 voxels up z,
  // from 8 voxels below the volume.
  const std::vector<PnV3> arch = {{4, 10, 2}, {20, 10, 2}};
  for (const double dmmThickness : {0.0, 1.6}) {  // one plane; three planes (K = 1)
    SCOPED_TRACE(dmmThickness);
    CPnImage image;
    // The up vector has length 2 here while the slice below uses length 1. The images must still
    // agree, so the length of up may not scale the height. The 16 mm arch is 32 voxels, half a
    // voxel a column, and 12 mm is 24 voxels, which makes 48 rows.
    ASSERT_EQ(Render(arch, {0, 0, 2}, 12, dmmThickness, 64, image), 0);
    ASSERT_EQ(image.iWidth, 64);
    ASSERT_EQ(image.iHeight, 48);

    // A copy of the engine's cross-section, so the plane and size set below leave the engine's own
    // settings for the next pass alone.
    CCrossSection slice = m_pEngine->m_aCrossSection[3];
    // Worked out, (1, 0, 0) x (0, 0, 1) = (0, -1, 0): the direction in which the planes of a thick
    // slab follow one another.
    slice.m_vec3ddPlaneStep = {0, -1, 0};  // tangent x up
    slice.m_iImagePixelWidth = 64;
    slice.m_iImagePixelHeight = 48;
    slice.m_tfImageWorldHLen = 32;
    slice.m_tfImageWorldVLen = 24;
    // The columns lie at x = 8, 8.5, ... 39.5, whose middle is 23.75. That is the arch's start at
    // 8, plus half its 32 voxels, less half a column of 0.5.
    slice.SetPlane({8 + 16 - 0.25, 20, 4}, {1, 0, 0}, {0, 0, 1});
    CArray2D<unsigned short> expected;
    slice.CommonRenderCrossSectionDiagram(&expected, m_pEngine->m_pvssVolumeForSlice->m_ptData, 1, nullptr, true,
                                          dmmThickness);
    const PnPixels reference(expected.m_ptData, expected.m_ptData + expected.m_llCount);
    // One grey step is allowed, since the two ways to the same positions may round differently.
    EXPECT_LE(PnMaxDifference(image.pixels, reference), 1);
    // The rows more than a voxel below the volume are empty (z from -8 in half voxels: 14 rows),
    // the other 34 are not.
    EXPECT_EQ(PnNonZero(image.pixels), 64u * 34u);
  }
}

TEST_F(PanoramaJob, ACurvedArchMatchesTheReferenceOnOneAndEightThreads) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const CPnVolume v{56, 48, 20, 0.25f, -28, -24, -10, 30.0f, 0.1f, &PnTexturedSample};
  Load(v);
  // A curved arch in the engine frame, turned back into the viewer's millimetres.
  const double theta = 30.0 * M_PI / 180.0 + static_cast<double>(0.1f);
  const PnV3 m(v.xmin, v.ymin, v.zmin);
  std::vector<PnV3> arch;
  // Each point is chosen as a 0-based voxel position in the turned frame. Adding m gives signed
  // indices, so the turn is about the axis through index 0; subtracting m and scaling by 0.25 mm
  // brings it back to the caller's coordinates. Without m the turn would be about the corner of
  // the volume.
  for (const PnV3& e : {PnV3(8, 10, 9), PnV3(20, 30, 10), PnV3(36, 33, 10.5), PnV3(48, 12, 9.5)})
    arch.push_back((RotatePointAboutAxis(e + m, theta, {0, 0, 1}) - m) * 0.25);
  // Tilted and not of unit length, so the test also covers an up direction that is no axis of the
  // volume.
  const PnV3 up(0.1, -0.05, 1);
  // In voxels of 0.25 mm the image is 16 high and the slab 4.4 thick.
  const double dmmHeight = 4, dmmThickness = 1.1;  // K = 2
  const int iWidth = 90;

  orvtest::ScopedRegistry registry;
  std::map<int, CPnImage> images;
  for (const int threads : {1, 8}) {
    // Written before the render, so that the job finds the new thread count when it runs.
    frametest::SetDword(HKEY_CURRENT_USER, kPnDebugKey, L"iThreadCountForSlice", static_cast<DWORD>(threads));
    ASSERT_EQ(Render(arch, up, dmmHeight, dmmThickness, iWidth, images[threads]), 0);
  }
  // Exact equality is asked for, without the one step allowed against the reference: how rows or
  // columns are shared among threads must not touch a pixel.
  EXPECT_TRUE(images[1].pixels == images[8].pixels) << "the image depends on the thread count";

  const fs::path dir = orvtest::MakeTempDir("panorama");
  {
    // The inner block closes the stream before the script starts. Otherwise the last lines could
    // still be in the buffer when Python reads the file.
    std::ofstream params(dir / "params.txt");
    // 17 significant digits bring a double back exactly. Floats are widened first, so the script
    // reads the 0.1f the engine uses as 0.10000000149011612 and not as 0.1.
    const auto g = [](double d) { return plat::FormatDouble("%.17g", d); };
    params << "size " << v.nx << " " << v.ny << " " << v.nz << "\n"
           << "grid " << g(v.grid) << " " << g(v.grid) << " " << g(v.grid) << "\n"
           << "antialias_deg " << g(v.antiAliasDeg) << "\nview_rad " << g(v.viewRad) << "\n"
           << "min " << v.xmin << " " << v.ymin << " " << v.zmin << "\n"
           << "up " << g(up.x) << " " << g(up.y) << " " << g(up.z) << "\n"
           << "height " << g(dmmHeight) << "\nthickness " << g(dmmThickness) << "\nwidth " << iWidth << "\narch";
    for (const PnV3& p : arch) params << " " << g(p.x) << " " << g(p.y) << " " << g(p.z);
    params << "\n";
    const CVolumeShort<>& volume = *m_pEngine->m_pvssVolumeForSlice;
    // Raw 16-bit samples without a header, z fastest: 56 * 48 * 20 = 53760 values, 107520 bytes.
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the script runs.
    std::ofstream(dir / "volume.i16", std::ios::binary)
        .write(reinterpret_cast<const char*>(volume.m_ptData), static_cast<std::streamsize>(volume.m_llCount * 2));
  }
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                orvtest::Quote(orvtest::Script("panorama_reference.py")) + " " + orvtest::Quote(dir)),
            0);
  const std::string size = orvtest::ReadFile(dir / "size.txt");
  // The script writes width, a space, height and a line end. Comparing the size first keeps a
  // difference in shape apart from one in pixel values.
  EXPECT_EQ(size, std::to_string(images[1].iWidth) + " " + std::to_string(images[1].iHeight) + "\n");
  const std::string bytes = orvtest::ReadFile(dir / "panorama.u16");
  PnPixels reference(bytes.size() / 2);
  std::memcpy(reference.data(), bytes.data(), reference.size() * 2);
  EXPECT_LE(PnMaxDifference(images[1].pixels, reference), 1);
  // Guards against a match of two nearly empty images, which would prove nothing about the
  // resampling.
  EXPECT_GT(PnNonZero(reference), reference.size() / 2);
}

TEST_F(PanoramaJob, TheImageHeightFollowsThePixelPitch) {
  // The volume is just 4 mm wide and the arch runs 100 mm, far beyond it. That does no harm,
  // because this test looks at image sizes and not at pixels.
  Load({16, 16, 16, 0.25f, 0, 0, 0, 0, 0, &PnStripedSample});
  const std::vector<PnV3> arch100 = {{0, 0, 0}, {100, 0, 0}};  // 400 voxels
  // Rows are the height in voxels divided by the voxels per column. 50 mm is 200 voxels: at 400 /
  // 800 = 0.5 a column that is 400 rows, at 400 / 200 = 2 it is 100. Width 0 becomes one column of
  // 400 voxels, leaving half a row, which is raised to 1.
  const struct {
    const char* what;
    std::vector<PnV3> arch;
    double dmmHeight;
    int iWidth;
    int w, h;
  } cases[] = {
      {"400 voxels over 800 pixels, 50 mm high", arch100, 50, 800, 800, 400},
      {"coarser columns, fewer rows", arch100, 50, 200, 200, 100},
      {"no width gives one column", arch100, 50, 0, 1, 1},
      {"no height gives one row", arch100, 0, 800, 800, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CPnImage image;
    ASSERT_EQ(Render(c.arch, {0, 0, 1}, c.dmmHeight, 0, c.iWidth, image), 0);
    EXPECT_EQ(image.iWidth, c.w);
    EXPECT_EQ(image.iHeight, c.h);
  }
}

TEST_F(PanoramaJob, RefusalsRaiseNoEventAndAnUpAlongTheArchLeavesColumnsEmpty) {
  Load({32, 32, 32, 0.5f, 0, 0, 0, 0, 0, &PnStripedSample});
  const std::vector<PnV3> arch = {{4, 8, 2}, {12, 8, 2}};
  CPnImage image;
  EXPECT_EQ(Render(arch, {0, 0, 1}, 8, 0, 16, image, 1), -1) << "stopped before the start";
  EXPECT_EQ(image.iWidth, 0);
  EXPECT_EQ(Render({{4, 8, 2}}, {0, 0, 1}, 8, 0, 16, image), -1) << "one control point";
  EXPECT_EQ(image.iWidth, 0);
  EXPECT_EQ(Render({{4, 8, 2}, {4, 8, 2}}, {0, 0, 1}, 8, 0, 16, image), -1) << "an arch of length 0";
  EXPECT_EQ(image.iWidth, 0);
  // Render always passes a stop flag, so the case without one has to call the shared routine
  // directly.
  CCardinalSpline3D spline;
  spline.m_vecv3ddControlPoints = arch;
  EXPECT_EQ(m_pEngine->CommonInsiderRenderPanorama(spline, {0, 0, 1}, 8, 0, 16, "RenderPanorama_2", "", nullptr), -1)
      << "no stop flag";
  // The direct call above bypassed Render, which would have emptied the sink, so its events are
  // looked for here.
  EXPECT_TRUE(CEventSink::Get().TakeAll().empty());
  // The queue's first body refuses a record of another kind.
  CRenderPanorama2ThreadParams other;
  EXPECT_EQ(m_pEngine->InsiderRenderPanorama(&other), -1);

  // An arch along the up direction: every slab direction is undefined, every column 0.
  ASSERT_EQ(Render({{4, 8, 2}, {4, 8, 12}}, {0, 0, 1}, 8, 0, 16, image, 0, "meta"), 0);
  EXPECT_EQ(image.iWidth, 16);
  EXPECT_EQ(image.iHeight, 12);  // 20 voxels over 16 columns, 1.25 a row: 8 mm (16 voxels) is 12.8 rows
  EXPECT_EQ(PnNonZero(image.pixels), 0u);
  EXPECT_EQ(image.strMetaData, "meta");

  // Without a loaded volume nothing renders.
  m_pEngine->m_bVolumeLoaded = false;
  EXPECT_EQ(Render(arch, {0, 0, 1}, 8, 0, 16, image), -1);
  EXPECT_EQ(image.iWidth, 0);
}

// ---- commands through the exports -----------------------------------------------------------


std::string PnVectorText(const PnV3& v) {
  // 17 digits, so that the coordinates read back from the text are the same doubles as those sent
  // in the binary record. The two commands could otherwise render slightly different images.
  return plat::FormatDouble("%.17g", v.x) + "," + plat::FormatDouble("%.17g", v.y) + "," +
         plat::FormatDouble("%.17g", v.z);
}

// The tests fill this by position, so the order of the members matters: arch, up, height,
// thickness, width, metadata. A default one has no control points and is refused as too short an
// arch.
struct CPnRequest {
  std::vector<PnV3> arch;
  PnV3 up{0, 0, 1};
  double dmmHeight = 0;
  double dmmThickness = 0;
  int iWidth = 0;
  std::string strMetaData;
};

// "RenderPanorama": the node tree under the root name, the metadata as the third string.
std::string PnNodeRequest(const std::string& root, const std::string& id, const CPnRequest& r) {
  CNode node(root);
  node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(id);
  CNode& points = node.GetOrCreatePath("CCardinalSpline3D/ControlPoints");
  // One child of the same name for each control point, added in the order of the arch.
  for (const PnV3& p : r.arch) {
    CNode point("Point");
    point.Attribute("value").AssignValue(PnVectorText(p));
    points.AddChild(point);
  }
  node.GetOrCreatePath("v3ddUp").Attribute("value").AssignValue(PnVectorText(r.up));
  node.GetOrCreatePath("dmmImageHeight").Attribute("value").AssignValue(plat::FormatDouble("%.17g", r.dmmHeight));
  node.GetOrCreatePath("dmmThickness").Attribute("value").AssignValue(plat::FormatDouble("%.17g", r.dmmThickness));
  node.GetOrCreatePath("ipixelImageWidth").Attribute("value").AssignValue(std::to_string(r.iWidth));
  CXmlBin param;
  param.SetNode(node);
  // The metadata travels beside the tree and not as one of its attributes. It may hold a zero
  // byte, as the command test's does.
  param.m_strData2 = r.strMetaData;
  return param.SaveToString();
}

// "RenderPanorama2": the record's bytes (up, height, thickness, width, points, instance, metadata).
std::string PnRecordRequest(const std::string& id, const CPnRequest& r) {
  // Fields follow one another without padding, in the machine's byte order. The fixed part is 24 +
  // 8 + 8 + 4 + 4 = 48 bytes, then come 24 for each point and the two texts.
  std::string out;
  const auto put = [&out](const void* p, std::size_t n) { out.append(static_cast<const char*>(p), n); };
  const auto vec = [&](const PnV3& v) {
    // Copied into a plain array, so the bytes written don't depend on how the vector class lays
    // out its members.
    const double d[3] = {v.x, v.y, v.z};
    put(d, sizeof d);
  };
  const auto text = [&](const std::string& s) {
    // A 32-bit length goes before the bytes and no terminator after them, so zero bytes inside a
    // text are kept.
    const auto n = static_cast<std::uint32_t>(s.size());
    put(&n, 4);
    out += s;
  };
  vec(r.up);
  put(&r.dmmHeight, 8);
  put(&r.dmmThickness, 8);
  // A fixed 32-bit copy, so the field takes 4 bytes whatever the size of int.
  const std::int32_t iWidth = r.iWidth;
  put(&iWidth, 4);
  const auto count = static_cast<std::uint32_t>(r.arch.size());
  put(&count, 4);
  for (const PnV3& p : r.arch) vec(p);
  text(id);
  text(r.strMetaData);
  return out;
}

TEST(PanoramaCommand, RepliesWithTheJobAndTheEventCarriesTheImage) {
  const fs::path volume = enginetest::DemoTask(64, 60, 40) / "CT_0.vol";
  enginetest::InFreshChild([&] {
    orvtest::ScopedRegistry registry;
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    CEventSink& sink = CEventSink::Get();
    const std::string id = Value(ReplyOf(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
    {
      CNode node("LoadVolume");
      node.GetOrCreatePath("strInstanceId").Attribute("value").AssignValue(id);
      node.GetOrCreatePath("strhexwstrFullPathNameVolume")
          .Attribute("value")
          .AssignValue(WStringToHexText(volume.wstring()));
      CXmlBin param;
      param.SetNode(node);
      // The 0 says the load was accepted. The volume is ready for rendering once the finished
      // event has come, hence the wait below.
      ASSERT_EQ(Value(ReplyOf(lib.Reply("LoadVolume", param.SaveToString())), "ulReturnValue"), "0");
      CXmlBin loaded;
      ASSERT_TRUE(sink.WaitFor("OnLoadVolumeFinished", loaded));
      // Drops the events of the load, so the count at the end of the test starts from here.
      sink.TakeAll();
    }
    // Around the middle of the 32 x 30 mm volume, 4 mm up from its lowest plane.
    CPnRequest curved;
    curved.arch = {{8, 8, 10}, {16, 22, 10}, {24, 8, 10}};
    curved.dmmHeight = 8;
    curved.dmmThickness = 2;
    curved.iWidth = 120;
    // The length is given because a string made from the bare literal would end at the zero byte:
    // 8 characters, the zero and 4 more make 13.
    curved.strMetaData = std::string("caller's\0data", 13);

    // Refused: the root's name in another case, an unknown engine, arches of one point, a short
    // record.
    const struct {
      const char* what;
      const char* command;
      std::string param;
      const char* error;
    } refusals[] = {
        {"root in lower case", "RenderPanorama", PnNodeRequest("renderpanorama", id, curved), ""},
        {"no such engine", "RenderPanorama", PnNodeRequest("RenderPanorama", "CRavoEngine_{none}", curved), ""},
        {"record for no such engine", "RenderPanorama2", PnRecordRequest("CRavoEngine_{none}", curved), ""},
        {"one point", "RenderPanorama",
         PnNodeRequest("RenderPanorama", id, CPnRequest{{{8, 8, 10}}, {0, 0, 1}, 8, 2, 120, ""}),
         kPanoramaShortArchError},
        {"no arch", "RenderPanorama", PnNodeRequest("RenderPanorama", id, CPnRequest{}), kPanoramaShortArchError},
        {"record with one point", "RenderPanorama2",
         PnRecordRequest(id, CPnRequest{{{8, 8, 10}}, {0, 0, 1}, 8, 2, 120, ""}), kPanoramaShortArchError},
        {"record cut short", "RenderPanorama2", PnRecordRequest(id, curved).substr(0, 30),
         "The record could not be read."},
    };
    // No refused request gets a job name. The record cut to 30 bytes ends inside the height, which
    // occupies bytes 24 to 31.
    for (const auto& r : refusals) {
      const CNode reply = ReplyOf(lib.Reply(r.command, r.param));
      // This is -1 written as an unsigned 32-bit number.
      EXPECT_EQ(Value(reply, "ulReturnValue"), "4294967295") << r.what;
      EXPECT_EQ(Value(reply, "strThreadId"), "") << r.what;
      EXPECT_EQ(Value(reply, "strErrorString"), r.error) << r.what;
    }

    // The same request on one and on eight threads, then as a record.
    std::vector<CPnImage> images;
    std::vector<std::string> jobs;
    // The value 0 marks the pass that sends the binary record in place of the node tree.
    for (const int threads : {1, 8, 0}) {
      frametest::SetDword(HKEY_CURRENT_USER, kPnDebugKey, L"iThreadCountForSlice",
                          static_cast<DWORD>(std::max(threads, 2)));
      const CNode reply = threads ? ReplyOf(lib.Reply("RenderPanorama", PnNodeRequest("RenderPanorama", id, curved)))
                                  : ReplyOf(lib.Reply("RenderPanorama2", PnRecordRequest(id, curved)));
      EXPECT_EQ(Value(reply, "ulReturnValue"), "0");
      EXPECT_EQ(Value(reply, "strErrorString"), "");
      EXPECT_EQ(Value(reply, "strInstanceId"), "");
      // The reply carries no image; the buffer's address comes with the event alone.
      EXPECT_EQ(reply.FindChild("pucImage"), nullptr);
      const std::string job = Value(reply, "strThreadId");
      // rfind from position 0 tests for the prefix, which is 15 characters long. The next two
      // checks look from there on: nothing but digits, and at least one of them, since an empty
      // rest would pass the first check.
      ASSERT_EQ(job.rfind("RenderPanorama_", 0), 0u) << job;
      EXPECT_EQ(job.find_first_not_of("0123456789", 15), std::string::npos) << job;
      EXPECT_GT(job.size(), 15u);
      CXmlBin event;
      // Waits for the event of this very job, so that an earlier render's event can't be mistaken
      // for it.
      ASSERT_TRUE(sink.WaitFor("OnRenderingFinished", event, job));
      jobs.push_back(job);
      images.push_back(PnTakeImage(event));
      const CNode& e = images.back().event;
      EXPECT_EQ(Value(e, "ulImageType"), "4");
      EXPECT_EQ(Value(e, "iBytePerPixel"), "2");
      EXPECT_EQ(Value(e, "iBytePerPixel2"), "0");
      EXPECT_EQ(Value(e, "pucImage2"), "0");
      EXPECT_EQ(Value(e, "strInstanceId"), id);
      // Compares the whole 13 bytes, including the zero byte and what follows it.
      EXPECT_EQ(images.back().strMetaData, curved.strMetaData);
      EXPECT_EQ(images.back().iWidth, 120);
    }
    EXPECT_NE(jobs[0], jobs[1]);
    // Makes the two comparisons below meaningful, as blank images would be equal too.
    EXPECT_GT(PnNonZero(images[0].pixels), images[0].pixels.size() / 2);
    EXPECT_TRUE(images[0].pixels == images[1].pixels) << "one thread and eight differ";
    EXPECT_TRUE(images[0].pixels == images[2].pixels) << "the record renders otherwise";

    // 200 voxels (100 mm at 0.5 mm) over 800 pixels, 50 mm high: a quarter voxel a pixel, 800 x 400.
    CPnRequest straight{{{0, 0, 0}, {100, 0, 0}}, {0, 0, 1}, 50, 0, 800, ""};
    const CNode reply = ReplyOf(lib.Reply("RenderPanorama", PnNodeRequest("RenderPanorama", id, straight)));
    CXmlBin event;
    ASSERT_TRUE(sink.WaitFor("OnRenderingFinished", event, Value(reply, "strThreadId")));
    const CPnImage example = PnTakeImage(event);
    EXPECT_EQ(example.iWidth, 800);
    EXPECT_EQ(example.iHeight, 400);
    EXPECT_TRUE(example.strMetaData.empty());

    // Nothing was rendered for the refused requests.
    std::size_t renders = 0;
    // The events waited for above are still in the sink, so they are counted here: three from the
    // loop and one from the straight arch. Their buffers are already freed, so just the names may
    // be read, not the image addresses.
    for (const CXmlBin& e : sink.TakeAll()) renders += e.GetNode().GetName() == "OnRenderingFinished";
    EXPECT_EQ(renders, 4u);
  });
}

}  // namespace
