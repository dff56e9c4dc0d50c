// Slice images: "RenderSlice" and "RenderSlice2" through the exports of libRavoE.so (each test in
// a forked child) against a scipy reimplementation of the command's geometry and resampling, the
// slice job's event, the refusals; the undo of slice-volume edits, render serial numbers, 24-bit
// bitmaps of pixel arrays and CSV numbers under a comma locale.
#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/BinaryStorage/CsvStream.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/CommaLocale.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/EngineAccess.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RenderNumbers.h"
#include "rendering/volume/Bmp.h"
#include "tools/demo/DentalPhantom.h"

namespace {

namespace fs = std::filesystem;


// Registry key under HKEY_CURRENT_USER that holds the engine's debug switches. The tests that
// write to it hold an orvtest::ScopedRegistry while they do so.
const std::wstring kSlDebugKey = L"Software\\Halvex\\RavoE\\Debug";

using enginetest::CEventSink;
using enginetest::ReplyOf;
using enginetest::Value;

// One task serves both sides of the comparison: the library loads its CT_0.vol in the child, and
// CSlVolume reads the same file in the test process.
fs::path SlDemoTask() { return enginetest::DemoTask(40, 36, 30); }

// InitEngine and a finished load of the task's volume; the engine's identifier.
std::string SlLoadedEngine(enginetest::CLoadedLibrary& lib) {
  return enginetest::LoadedEngine(lib, SlDemoTask() / "CT_0.vol");
}

// One slice request: the plane in the caller's frame (voxels from the first voxel).
struct CSlSlice {
  // Also names the reference file, name + ".ref", and goes into cases.txt as a space-separated
  // field, so it has to be unique and free of spaces.
  std::string name;
  CVector3D<double> normal, vertical, centre;
  int width = 0, height = 0;
  // An exponent, not a factor: the image shrinks by 2 to the power of binning % 32, so 33 means
  // the same as 1.
  std::uint32_t binning = 0;
  double thickness = 0, areaWidth = 0, areaHeight = 0;
  int interpolation = 1;
  bool drawOutsideCylinder = true;  // which engine renders it

  // The remainder keeps the shift below the 32 bits of 1u, where a larger shift would be
  // undefined. A width of 64 with binning 33 gives 33 % 32 = 1, 64 / 2 = 32 pixels; fractions are
  // cut off, and at least one pixel remains.
  int BinnedWidth() const { return std::max(1, static_cast<int>(width / static_cast<double>(1u << (binning % 32)))); }
  int BinnedHeight() const { return std::max(1, static_cast<int>(height / static_cast<double>(1u << (binning % 32)))); }
};

// 17 significant digits bring a double back unchanged from its text, so library and reference
// script work from exactly the same plane.
std::string SlVectorText(const CVector3D<double>& v) { return v.ToText(",", "%.17g"); }

// Builds the request as a node tree in which each parameter sits in the "value" attribute of its
// path. The metaData travels beside the tree as the second data string, and the finished event is
// expected to hand it back.
std::string SlSliceParam(const std::string& id, const CSlSlice& s, bool bAsync, std::uint32_t uiMarking = 0,
                         const std::string& metaData = "") {
  CNode node("RenderSlice");
  auto set = [&](const std::string& path, const std::string& value) {
    node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  };
  set("strInstanceId", id);
  set("bIsAsync", bAsync ? "1" : "0");
  set("Attitude/v3ddNormal", SlVectorText(s.normal));
  set("Attitude/v3ddVertical", SlVectorText(s.vertical));
  set("Attitude/v3ddImageCenter", SlVectorText(s.centre));
  set("ImageSize/iWidth", std::to_string(s.width));
  set("ImageSize/iHeight", std::to_string(s.height));
  set("Slice/uiBinning", std::to_string(s.binning));
  set("Slice/dmmThickness", plat::FormatDouble("%.17g", s.thickness));
  set("Slice/dImagingAreaWidth", plat::FormatDouble("%.17g", s.areaWidth));
  set("Slice/dImagingAreaHeight", plat::FormatDouble("%.17g", s.areaHeight));
  set("Slice/iInterpolationType", std::to_string(s.interpolation));
  set("szUID", "slice-uid");
  set("uiAddSliceMarking", std::to_string(uiMarking));
  CXmlBin param;
  param.SetNode(node);
  param.m_strData2 = metaData;
  return param.SaveToString();
}

// The pixels at a library address, as bytes.
std::string SlPixels(const std::string& address, int w, int h) {
  // The reply gives the address as decimal text. It can be read directly only because the library
  // is loaded into the calling process, which is why renders and comparisons both run inside the
  // child.
  const auto* p = reinterpret_cast<const char*>(static_cast<std::intptr_t>(std::stoll(address)));
  // Two bytes per pixel. The copy keeps the pixels independent of later renders, so that two
  // results of one engine can be compared.
  return std::string(p, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 2);
}

// A synchronous slice's pixels; empty when the reply is not a success.
std::string SlRenderSync(enginetest::CLoadedLibrary& lib, const std::string& id, const CSlSlice& s) {
  // The pixels are taken in the binned size, not in the size the reply names: a binned image lies
  // packed at the start of the buffer.
  const CNode reply = ReplyOf(lib.Reply("RenderSlice", SlSliceParam(id, s, false)));
  if (Value(reply, "ulReturnValue") != "0") return {};
  return SlPixels(Value(reply, "pucImage"), s.BinnedWidth(), s.BinnedHeight());
}

// The largest difference of two 16-bit images and the number of pixels that differ by more than 1.
std::pair<int, int> SlCompare(const std::string& a, const std::string& b) {
  // Walks only the length both images share, so a shorter or empty image would pass unnoticed;
  // callers have to compare the sizes first.
  int worst = 0, bad = 0;
  for (std::size_t i = 0; i + 1 < std::min(a.size(), b.size()); i += 2) {
    std::uint16_t x = 0, y = 0;
    // memcpy, because the bytes of a string need not be aligned for 16-bit access.
    std::memcpy(&x, a.data() + i, 2);
    std::memcpy(&y, b.data() + i, 2);
    // Widened to int before subtracting, so that 0 against 65535 counts as 65535.
    const int d = std::abs(static_cast<int>(x) - static_cast<int>(y));
    worst = std::max(worst, d);
    bad += d > 1;
  }
  return {worst, bad};
}

int SlNonZero(const std::string& pixels) {
  int n = 0;
  // A pixel counts when either byte is set: 0x0100 has a zero low byte and is still not black.
  for (std::size_t i = 0; i + 1 < pixels.size(); i += 2) n += pixels[i] != 0 || pixels[i + 1] != 0;
  return n;
}

// The slice volume as the load makes it (default load: binning 1, median radius 1).
struct CSlVolume {
  CVolumeShort<> volume;
  int xn = 0, yn = 0, zn = 0;
  CSlVolume() {
    // A failed load is recorded but does not stop the constructor, so the bounds below are then
    // read from a volume that was not filled.
    EXPECT_EQ(volume.LoadZoomedVolumeByXZPlane((SlDemoTask() / "CT_0.vol").wstring(), {1, 1, 1}), 0);
    // The bounds are inclusive, hence the + 1: 0 to 63 is 64 voxels.
    xn = volume.m_iXMax - volume.m_iXMin + 1;
    yn = volume.m_iYMax - volume.m_iYMin + 1;
    zn = volume.m_iZMax - volume.m_iZMin + 1;
  }
};

// The test process writes the volume and the cases to a temporary folder and lets the script
// compute one reference image per case. Only then does the child load the library, render the same
// cases and compare them pixel by pixel.
TEST(SliceCommand, SynchronousSlicesEqualScipyAtTheSamePositions) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  ORVTEST_REQUIRE_PYTHON("scipy");
  orvtest::ScopedRegistry registry;
  const CSlVolume v;
  const double cx = v.xn / 2.0, cy = v.yn / 2.0, cz = v.zn / 2.0;
  const double across = std::max({v.xn, v.yn, v.zn}) * 1.0;
  // Normal and vertical are perpendicular unit vectors, also in the oblique cases: 0.6 * -0.8 +
  // 0.8 * 0.6 = 0. "half_outside" moves the centre by half the volume's width, onto its edge.
  // "binning_33" gives a 32 x 24 image, and "interpolation_5" uses a type other than 0 and 1. The
  // thread check below picks slabs by index, so keep the order.
  const std::vector<CSlSlice> slices = {
      {"axial", {0, 0, 1}, {0, 1, 0}, {cx, cy, cz}, 48, 40, 0, 0.0, across, across, 1, true},
      {"axial_nearest", {0, 0, 1}, {0, 1, 0}, {cx + 0.3, cy - 0.2, cz + 0.25}, 40, 40, 0, 0.0, across, across, 0, true},
      {"coronal", {0, 1, 0}, {0, 0, 1}, {cx, cy + 2, cz}, 44, 36, 0, 0.0, across, 0.8 * across, 1, true},
      {"coronal_slab", {0, 1, 0}, {0, 0, 1}, {cx, cy, cz}, 44, 36, 0, 2.0, across, 0.8 * across, 0, true},
      {"oblique_slab", {0.6, 0, 0.8}, {-0.8, 0, 0.6}, {cx, cy, cz - 1}, 40, 36, 0, 1.0, across, across, 1, true},
      {"half_outside", {0, 0, 1}, {0, 1, 0}, {cx + v.xn / 2.0, cy, cz}, 40, 40, 0, 1.0, across, across, 1, true},
      {"binning_33", {0, 0, 1}, {0, 1, 0}, {cx, cy, cz + 3}, 64, 48, 33, 0.0, across, across, 1, true},
      {"interpolation_5", {0, 0, 1}, {0, 1, 0}, {cx, cy, cz - 3}, 40, 40, 0, 0.0, across, across, 5, true},
      {"axial_cylinder", {0, 0, 1}, {0, 1, 0}, {cx, cy, cz}, 48, 40, 0, 0.0, across, across, 1, false},
      {"oblique_cylinder", {0.6, 0, 0.8}, {-0.8, 0, 0.6}, {cx, cy, cz}, 40, 36, 0, 2.0, across, across, 0, false},
  };
  const fs::path dir = orvtest::MakeTempDir("slice-reference");
  {
    // The streams live in this block so that they are closed, and their contents written out,
    // before the script reads the files.
    std::ofstream out(dir / "volume.i16", std::ios::binary);
    out.write(reinterpret_cast<const char*>(v.volume.m_ptData), static_cast<std::streamsize>(v.volume.m_llCount * 2));
    // The demo task has no view angle of its own: the volume turns by its anti-aliasing angle.
    std::ofstream meta(dir / "volume.txt");
    // One line of fields by position: sizes, lower bounds, the two angles, voxel sizes and the x
    // length. The literal 0 fills the place of the view angle; the script depends on this order.
    meta << v.xn << ' ' << v.yn << ' ' << v.zn << ' ' << v.volume.m_iXMin << ' ' << v.volume.m_iYMin << ' '
         << v.volume.m_iZMin << ' ' << plat::FormatDouble("%.17g", v.volume.m_tfAntiAliasAngleInDegree) << " 0 "
         << plat::FormatDouble("%.17g", v.volume.m_tfXGridSize) << ' '
         << plat::FormatDouble("%.17g", v.volume.m_tfYGridSize) << ' '
         << plat::FormatDouble("%.17g", v.volume.m_tfZGridSize) << ' ' << plat::FormatDouble("%.17g", v.volume.m_tfXLen)
         << '\n';
    std::ofstream cases(dir / "cases.txt");
    for (const CSlSlice& s : slices) {
      // Binning and interpolation type go out as requested, so the script has to reduce 33 to 1
      // itself; the size check in the child shows whether it did.
      cases << s.name << ' ' << s.normal.ToText(" ", "%.17g") << ' ' << s.vertical.ToText(" ", "%.17g") << ' '
            << s.centre.ToText(" ", "%.17g") << ' ' << s.width << ' ' << s.height << ' ' << s.binning << ' '
            << plat::FormatDouble("%.17g", s.thickness) << ' ' << plat::FormatDouble("%.17g", s.areaWidth) << ' '
            << plat::FormatDouble("%.17g", s.areaHeight) << ' ' << s.interpolation << ' ' << (s.drawOutsideCylinder ? 1 : 0)
            << '\n';
    }
  }
  std::string out;
  // 2>&1 brings the script's error messages into out, which is printed on failure. The assertion
  // ends the test here, since without references there is nothing to compare.
  ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " + orvtest::Quote(orvtest::Script("slice_reference.py")) +
                                    " " + orvtest::Quote(dir) + " 2>&1",
                                &out),
            0)
      << out;
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    std::map<bool, std::string> engines;
    // Made before bDrawOutsideCylinder is written, so this engine keeps the default. Loading it
    // after the SetDword below would give both engines the same setting.
    engines[true] = SlLoadedEngine(lib);
    // The cylinder switch is read when an engine is made.
    frametest::SetDword(HKEY_CURRENT_USER, kSlDebugKey, L"bDrawOutsideCylinder", 0);
    engines[false] = SlLoadedEngine(lib);
    for (const CSlSlice& s : slices) {
      SCOPED_TRACE(s.name);
      const std::string reference = orvtest::ReadFile(dir / (s.name + ".ref"));
      const std::string pixels = SlRenderSync(lib, engines[s.drawOutsideCylinder], s);
      // Has to come before SlCompare, which ignores surplus pixels. It also catches a refused
      // render, which arrives as an empty string.
      ASSERT_EQ(pixels.size(), reference.size());
      const auto [worst, bad] = SlCompare(pixels, reference);
      // One grey level of tolerance leaves room for rounding differences between the two
      // implementations.
      EXPECT_LE(worst, 1) << bad << " pixels differ by more than 1";
      EXPECT_GT(SlNonZero(pixels), 0) << "an empty image compares with nothing";
    }
    // Parts outside the volume and the cylinder are 0; the slice through the middle shows both.
    const std::string half = orvtest::ReadFile(dir / "half_outside.ref");
    // Bytes / 2 is the pixel count: of 40 x 40 = 1600 pixels fewer than 1200 may be non-zero. This
    // guards the reference itself, as both sides could otherwise agree on an image that shows no
    // outside.
    EXPECT_LT(SlNonZero(half), static_cast<int>(half.size() / 2) * 3 / 4);
    // Both cases have the same plane and size and differ only in the cylinder switch, so the
    // missing pixels can come only from the cylinder.
    EXPECT_LT(SlNonZero(orvtest::ReadFile(dir / "axial_cylinder.ref")), SlNonZero(orvtest::ReadFile(dir / "axial.ref")));

    // One and eight resampling threads give the same bytes.
    for (const CSlSlice& s : {slices[3], slices[4]}) {
      SCOPED_TRACE(s.name);
      frametest::SetDword(HKEY_CURRENT_USER, kSlDebugKey, L"iThreadCountForSlice", 1);
      const std::string one = SlRenderSync(lib, engines[true], s);
      frametest::SetDword(HKEY_CURRENT_USER, kSlDebugKey, L"iThreadCountForSlice", 8);
      const std::string eight = SlRenderSync(lib, engines[true], s);
      ASSERT_FALSE(one.empty());
      EXPECT_TRUE(one == eight);
    }
  });
}

// Renders one plane three ways, as a synchronous slice, as a job that ends in an event and as a
// binary "RenderSlice2" record, and expects identical bytes from all of them.
TEST(SliceCommand, AnAsynchronousSliceRaisesTheFinishedEventWithTheSamePixels) {
  orvtest::ScopedRegistry registry;
  const CSlVolume v;
  const CSlSlice s{"oblique", {0.6, 0, 0.8}, {-0.8, 0, 0.6}, {v.xn / 2.0, v.yn / 2.0, v.zn / 2.0}, 40, 30, 0, 1.0, 36, 30, 1, true};
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    const std::string id = SlLoadedEngine(lib);
    // The yardstick for both other ways, held as a copy so that the following renders cannot
    // change it.
    const std::string sync = SlRenderSync(lib, id, s);
    ASSERT_FALSE(sync.empty());

    // Without an airway marking the marking bit asks for nothing: one image either way.
    for (const std::uint32_t marking : {0u, 1u}) {
      SCOPED_TRACE(marking);
      const CNode reply = ReplyOf(lib.Reply("RenderSlice", SlSliceParam(id, s, true, marking, "caller's data")));
      EXPECT_EQ(Value(reply, "ulReturnValue"), "0");
      // The job's name is what links reply and event: the reply returns it at once, and the event
      // repeats it in strThreadId.
      const std::string job = Value(reply, "strThreadId");
      EXPECT_EQ(job.rfind("RenderSlice_", 0), 0u) << job;
      EXPECT_GT(job.size(), std::string("RenderSlice_").size());
      CXmlBin event;
      ASSERT_TRUE(CEventSink::Get().Take("OnRenderingFinished", event));
      const CNode e = event.GetNode();
      EXPECT_EQ(Value(e, "strThreadId"), job);
      EXPECT_EQ(Value(e, "strInstanceId"), id);
      EXPECT_EQ(Value(e, "ulImageType"), "4");
      EXPECT_EQ(Value(e, "iWidth"), "40");
      EXPECT_EQ(Value(e, "iHeight"), "30");
      EXPECT_EQ(Value(e, "iBytePerPixel"), "2");
      EXPECT_EQ(Value(e, "iBytePerPixel2"), "0");
      EXPECT_EQ(event.m_strData2, "caller's data");
      auto* pucImage = reinterpret_cast<unsigned char*>(static_cast<std::intptr_t>(std::stoll(Value(e, "pucImage"))));
      auto* pucImage2 = reinterpret_cast<unsigned char*>(static_cast<std::intptr_t>(std::stoll(Value(e, "pucImage2"))));
      // Ends the test before a null address is read through in the next line.
      ASSERT_NE(pucImage, nullptr);
      EXPECT_TRUE(std::string(reinterpret_cast<char*>(pucImage), sync.size()) == sync);
      EXPECT_EQ(pucImage2, nullptr);
      // The receiver owns both buffers.
      delete[] pucImage;
      // Expected to be null here; delete[] on a null pointer does nothing, so a receiver need not
      // test for it.
      delete[] pucImage2;
    }

    // "RenderSlice2": the same quantities as one record (flag 1 byte, vectors 3 doubles, integers 4
    // bytes, doubles 8, texts a 32-bit length and the bytes).
    std::string record;
    // Appends raw bytes without padding, so the vectors follow the one-byte flag unaligned. The
    // part before the texts is 1 + 72 + 12 + 24 + 8 = 117 bytes long.
    auto put = [&](const void* p, std::size_t n) { record.append(static_cast<const char*>(p), n); };
    auto putVector = [&](const CVector3D<double>& x) {
      // Copied into an array so that the record has x, y, z in this order whatever else the vector
      // type holds.
      const double d[3] = {x.x, x.y, x.z};
      put(d, sizeof d);
    };
    auto putText = [&](const std::string& t) {
      // The length is written as 32 bits and counts only the characters; no terminating zero
      // follows.
      const auto n = static_cast<std::int32_t>(t.size());
      put(&n, 4);
      put(t.data(), t.size());
    };
    // 0 asks for a synchronous render, so the reply itself carries the image and no event is
    // awaited.
    const char async = 0;
    put(&async, 1);
    putVector(s.normal);
    putVector(s.vertical);
    putVector(s.centre);
    const std::int32_t ints[] = {s.width, s.height, static_cast<std::int32_t>(s.binning)};
    put(ints, sizeof ints);
    const double doubles[] = {s.thickness, s.areaWidth, s.areaHeight};
    put(doubles, sizeof doubles);
    const std::int32_t tail[] = {s.interpolation, 0};
    put(tail, sizeof tail);
    // The order of the texts matters, as they are told apart by position alone: UID, engine
    // identifier, caller's data.
    putText("uid");
    putText(id);
    putText("record data");
    const CNode reply2 = ReplyOf(lib.Reply("RenderSlice2", record));
    ASSERT_EQ(Value(reply2, "ulReturnValue"), "0");
    EXPECT_EQ(Value(reply2, "iWidth"), "40");
    EXPECT_EQ(Value(reply2, "iBytePerPixel"), "2");
    EXPECT_EQ(Value(reply2, "iBytePerPixel2"), "0");
    EXPECT_EQ(Value(reply2, "pucImage2"), "0");
    EXPECT_TRUE(SlPixels(Value(reply2, "pucImage"), 40, 30) == sync);
    CXmlBin bin;
    // Sent a second time because reply2 holds only the node tree, while the caller's data comes
    // back in the second data string.
    bin.LoadFromText(lib.Reply("RenderSlice2", record));
    EXPECT_EQ(bin.m_strData2, "record data");
  });
}

TEST(SliceCommand, SlicesWithoutAVolumeOrBeyondTheResultBufferAreRefused) {
  orvtest::ScopedRegistry registry;
  const CSlSlice s{"axial", {0, 0, 1}, {0, 1, 0}, {20, 18, 15}, 40, 40, 0, 0.0, 40, 40, 1, true};
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    // This engine exists but has loaded nothing, which separates the case of a missing volume from
    // that of an unknown identifier.
    const std::string empty = Value(ReplyOf(lib.Reply("InitEngine", "")), "Constants/strInstanceId");
    for (const bool bAsync : {false, true}) {
      SCOPED_TRACE(bAsync);
      for (const std::string& id : {empty, std::string("CRavoEngine_{none}")}) {
        const CNode reply = ReplyOf(lib.Reply("RenderSlice", SlSliceParam(id, s, bAsync)));
        // 4294967295 is -1 read as an unsigned 32-bit number.
        EXPECT_EQ(Value(reply, "ulReturnValue"), "4294967295");
        EXPECT_EQ(Value(reply, "strThreadId"), "");
        // On refusal the node is absent rather than 0, so a caller has to check ulReturnValue
        // before it looks for an address.
        EXPECT_EQ(reply.FindChild("pucImage"), nullptr);
      }
    }
    // 1,048,576 pixels fit the 2 MiB result buffer, one row more does not, with or without
    // binning: the reply names the requested size, and its reader copies that many pixels.
    const std::string id = SlLoadedEngine(lib);
    CSlSlice large = s;
    large.width = 1024;
    large.height = 1024;
    EXPECT_EQ(Value(ReplyOf(lib.Reply("RenderSlice", SlSliceParam(id, large, false))), "ulReturnValue"), "0");
    large.height = 1025;
    // With binning 2 the image itself would be only 256 x 256 pixels, 131,072 bytes, and would fit
    // easily. It is refused all the same, because the requested 1024 x 1025 pixels count.
    for (const std::uint32_t binning : {0u, 1u, 2u}) {
      SCOPED_TRACE(binning);
      large.binning = binning;
      const CNode refused = ReplyOf(lib.Reply("RenderSlice", SlSliceParam(id, large, false)));
      EXPECT_EQ(Value(refused, "ulReturnValue"), "4294967295");
      EXPECT_EQ(refused.FindChild("pucImage"), nullptr);
    }
    // Binned by 2: a 512 x 512 image at the start of the 1024 x 1024 pixels that the reply names,
    // the rest 0 (not the full-size image rendered before).
    large.height = 1024;
    large.binning = 1;
    const CNode binned = ReplyOf(lib.Reply("RenderSlice", SlSliceParam(id, large, false)));
    ASSERT_EQ(Value(binned, "ulReturnValue"), "0");
    ASSERT_EQ(Value(binned, "iWidth"), "1024");
    ASSERT_EQ(Value(binned, "iHeight"), "1024");
    // Reads the full requested size instead of going through SlRenderSync, which would return only
    // the binned part and hide what lies behind it.
    const std::string pixels = SlPixels(Value(binned, "pucImage"), 1024, 1024);
    EXPECT_NE(pixels.substr(0, 512 * 512 * 2), std::string(512 * 512 * 2, '\0')) << "the slice";
    // The 512 x 512 image takes 524,288 of the 2,097,152 bytes; the other 1,572,864 must be
    // cleared, since the unbinned render above filled the same size.
    EXPECT_EQ(pixels.substr(512 * 512 * 2), std::string(pixels.size() - 512 * 512 * 2, '\0'));
  });
}

// Calls the engine in this process, without the library or a child. Each case marks all sections,
// sets one slice type and checks that the matching section changed and the others did not.
TEST(SliceSettings, SetSliceParametersWritesTheSettingsOfOneSliceType) {
  const enginetest::CScopedEngine engine;
  engine->m_sdp.ComputeExtents(40, 36, 30);
  const double e[3] = {engine->m_sdp.GetExtent1(), engine->m_sdp.GetExtent2(), engine->m_sdp.GetExtent3()};
  // Extents of zero would make the cases that fall back to the default extents meaningless.
  ASSERT_GT(e[0] * e[1] * e[2], 0.0);
  // Types 4, 2 and 8 select sections 0, 1 and 2. Type 1 and the combination 6 = 4 + 2 select none.
  // The divisor is 2 to the power of binning % 32: 2 gives 4, 33 gives 2, 32 gives 1. If either
  // side of the area is 0, both sides are replaced by the section's default extents.
  struct {
    std::uint32_t type, binning;
    double thickness, width, height;
    int section;  // -1: none changes
    double divisor, expectedWidth, expectedHeight;
  } const cases[] = {
      {4, 2, 1.5, 30, 20, 0, 4.0, 30, 20},
      {2, 33, 0.5, 0, 50, 1, 2.0, e[1], e[2]},  // an area of 0 x 50 takes both default extents
      {8, 0, 0.0, 12, 0, 2, 1.0, e[0], e[1]},
      {4, 32, 2.0, 0, 0, 0, 1.0, e[0], e[2]},
      {1, 3, 9.0, 7, 7, -1, 0, 0, 0},
      {6, 3, 9.0, 7, 7, -1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // -1 is a value that no case expects, so a field that was left alone can be told from one that
    // was written.
    for (CCrossSection& section : engine->m_aCrossSection) {
      section.m_dBinningDivisor = -1;
      section.m_dmmLayerThickness = -1;
      section.m_tfImageWorldHLen = section.m_tfImageWorldVLen = -1;
    }
    // Also 0 for a type that matches no section: only an unknown engine is reported as an error.
    EXPECT_EQ(SetSliceParameters(engine.Id(), c.type, c.binning, c.thickness, c.width, c.height), 0);
    // Covers the fourth section too, which none of the cases may touch. Where c.section is -1,
    // every section takes the unchanged branch.
    for (int i = 0; i < 4; ++i) {
      const CCrossSection& section = engine->m_aCrossSection[i];
      if (i != c.section) {
        EXPECT_EQ(section.m_dBinningDivisor, -1) << i;
        EXPECT_EQ(section.m_tfImageWorldHLen, -1) << i;
        continue;
      }
      EXPECT_EQ(section.m_dBinningDivisor, c.divisor);
      EXPECT_EQ(section.m_dmmLayerThickness, c.thickness);
      EXPECT_EQ(section.m_tfImageWorldHLen, c.expectedWidth);
      EXPECT_EQ(section.m_tfImageWorldVLen, c.expectedHeight);
    }
  }
  EXPECT_EQ(SetSliceParameters("CRavoEngine_{none}", 4, 0, 1, 1, 1), -1);
}

// Switches the debug values between renders of one engine, so each change has to take effect on
// the next render without a new engine. The first, plain image is the reference for the saved
// bitmap and the stamps.
TEST(SliceCommand, DebugSwitchesSaveTheImageAndStampSerialAndTime) {
  orvtest::ScopedRegistry registry;
  const fs::path debug = orvtest::MakeTempDir("slice-debug");
  fs::create_directories(debug / "RavoD_Slice");
  frametest::SetString(HKEY_CURRENT_USER, kSlDebugKey, L"strDebugFolder", debug.wstring());
  const CSlVolume v;
  // Half the image lies beside the volume: black, so the stamps show there.
  const CSlSlice s{"beside", {0, 0, 1}, {0, 1, 0}, {v.xn / 2.0, v.yn / 2.0, v.zn / 2.0}, 80, 80, 0, 0.0,
                   2.0 * v.xn, 2.0 * v.yn, 1, true};
  enginetest::InFreshChild([&] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    const std::string id = SlLoadedEngine(lib);
    // Reads the folder afresh at each call, so it shows what the latest render added.
    const auto saved = [&] {
      std::vector<fs::path> files;
      for (const auto& entry : fs::directory_iterator(debug / "RavoD_Slice")) files.push_back(entry.path());
      return files;
    };
    // Bit 2 saves X-slice jobs only; bit 4 also every synchronous slice.
    frametest::SetDword(HKEY_CURRENT_USER, kSlDebugKey, L"dwSaveImage", 2);
    const std::string plain = SlRenderSync(lib, id, s);
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(saved().empty());
    frametest::SetDword(HKEY_CURRENT_USER, kSlDebugKey, L"dwSaveImage", 4);
    // Saving must leave the returned pixels as they were.
    EXPECT_TRUE(SlRenderSync(lib, id, s) == plain);
    const std::vector<fs::path> files = saved();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().rfind("Slice_", 0), 0u);
    EXPECT_EQ(files[0].extension(), ".bmp");
    const std::string bmp = orvtest::ReadFile(files[0]);
    // 14 bytes of file header, 40 of info header, 256 palette entries of 4 bytes and one byte per
    // pixel. Rows of 80 bytes are already a multiple of 4 and need no padding.
    ASSERT_EQ(bmp.size(), 14u + 40u + 1024u + 80u * 80u);  // 8-bit grey with its palette
    std::int32_t size[2] = {0, 0};
    // Width and height are neighbouring 32-bit fields, 4 bytes into the info header: 14 + 4 = 18.
    std::memcpy(size, bmp.data() + 18, 8);
    EXPECT_EQ(size[0], 80);
    EXPECT_EQ(size[1], 80);
    // The grey levels stretched over 0..255 in single precision, rows bottom first as in the image.
    std::vector<std::uint16_t> pixels(plain.size() / 2);
    std::memcpy(pixels.data(), plain.data(), plain.size());
    const auto [lo, hi] = std::minmax_element(pixels.begin(), pixels.end());
    // An image of a single grey level would make the scale below divide by zero.
    ASSERT_LT(*lo, *hi);
    const float scale = 255.0f / static_cast<float>(*hi - *lo);
    // The pixel bytes start at 14 + 40 + 1024 = 1078. The conversion to int cuts off the fraction,
    // so rounding to nearest in the expected value would report mismatches.
    int mismatches = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i)
      mismatches += static_cast<unsigned char>(bmp[1078 + i]) !=
                    static_cast<unsigned char>(static_cast<int>(scale * static_cast<float>(pixels[i] - *lo)));
    EXPECT_EQ(mismatches, 0);

    // Saving is switched off first, so that the stamped render differs from the plain one in a
    // single switch.
    frametest::SetDword(HKEY_CURRENT_USER, kSlDebugKey, L"dwSaveImage", 0);
    frametest::SetDword(HKEY_CURRENT_USER, kSlDebugKey, L"dwShowInfoOnImage", 1);
    const std::string stamped = SlRenderSync(lib, id, s);
    ASSERT_EQ(stamped.size(), plain.size());
    int ink = 0, changed = 0;
    for (std::size_t i = 0; i < plain.size(); i += 2) {
      std::uint16_t a = 0, b = 0;
      std::memcpy(&a, plain.data() + i, 2);
      std::memcpy(&b, stamped.data() + i, 2);
      if (a == b) continue;
      ++changed;
      ink += a == 0 && b == 0x8000;
    }
    // Ink only where the image was black.
    EXPECT_GT(changed, 0);
    // Equal counts mean that each changed pixel was 0 before and is 0x8000 now; a stamp over the
    // visible part of the volume would raise changed alone.
    EXPECT_EQ(ink, changed);
  });
}

// Applies two edits by hand, recording them as undo steps, and compares the volume with the copies
// taken before and between them.
TEST(SliceVolumeUndo, EditsAreTakenBackNewestFirstOnlyWithSeparateVolumes) {
  const enginetest::CScopedEngine engine;
  CVolumeShort<>& volume = *engine->m_pvssVolumeForSlice;
  volume.SetBounds(-2, 1, -1, 1, 0, 2);
  // The 4 x 3 x 3 = 36 voxels get the values 0 to 35, all different and below the edit values from
  // 100 up, so a value restored to the wrong place shows.
  for (long long i = 0; i < volume.m_llCount; ++i) volume.m_ptData[i] = static_cast<short>(i);
  const std::vector<short> original(volume.m_ptData, volume.m_ptData + volume.m_llCount);
  // The steps store coordinates as unsigned 64-bit numbers, so -2 is kept as 2^64 - 2, and the
  // undo has to turn it back into a signed index.
  const auto at = [](long long v) { return static_cast<std::uint64_t>(v); };
  // Edit 1 sets (-2, -1, 0) and (1, 1, 2); edit 2 sets (-2, -1, 0) twice and (0, 0, 1).
  auto edit = [&](std::vector<std::tuple<int, int, int, short>> changes) {
    SculptStep step;
    for (const auto& [x, y, z, value] : changes) {
      // The old value must be recorded before the voxel is overwritten in the next line.
      step.changes.push_back({at(x), at(y), at(z), volume(x, y, z)});
      volume(x, y, z) = value;
    }
    engine->m_vecSliceVolumeUndo.push_back(step);
  };
  edit({{-2, -1, 0, 100}, {1, 1, 2, 101}});
  const std::vector<short> afterFirst(volume.m_ptData, volume.m_ptData + volume.m_llCount);
  // The repeated voxel tests the order within a step: 100 is recorded, then 200. Restoring the
  // last change first ends at 100; going forwards would leave 200.
  edit({{-2, -1, 0, 200}, {-2, -1, 0, 201}, {0, 0, 1, 202}});

  // A single shared volume: nothing changes, the stack stays.
  engine->m_bUseSeparateVolumes = false;
  engine->UndoSliceVolumeEdit();
  EXPECT_EQ(engine->m_vecSliceVolumeUndo.size(), 2u);
  EXPECT_EQ(volume(-2, -1, 0), 201);

  engine->m_bUseSeparateVolumes = true;
  engine->UndoSliceVolumeEdit();
  EXPECT_TRUE(std::equal(afterFirst.begin(), afterFirst.end(), volume.m_ptData));
  engine->UndoSliceVolumeEdit();
  EXPECT_TRUE(std::equal(original.begin(), original.end(), volume.m_ptData));
  EXPECT_TRUE(engine->m_vecSliceVolumeUndo.empty());
  // An empty stack changes nothing.
  engine->UndoSliceVolumeEdit();
  EXPECT_TRUE(std::equal(original.begin(), original.end(), volume.m_ptData));
  engine->m_bUseSeparateVolumes = false;
}

// Each thread fills its own vector, so the counter is the only thing they share, and the vectors
// are read only after both joins.
TEST(RenderSerial, TwoThreadsGetDistinctConsecutiveNumbers) {
  constexpr int kEach = 2000;
  std::vector<std::uint32_t> a, b;
  std::thread ta([&] {
    for (int i = 0; i < kEach; ++i) a.push_back(NextRenderSerial());
  });
  std::thread tb([&] {
    for (int i = 0; i < kEach; ++i) b.push_back(NextRenderSerial());
  });
  ta.join();
  tb.join();
  std::set<std::uint32_t> all(a.begin(), a.end());
  all.insert(b.begin(), b.end());
  ASSERT_EQ(all.size(), 2u * kEach);
  // 4000 distinct numbers that span exactly 3999 leave no gap. This holds only while nothing else
  // in the process draws a number during the loops.
  EXPECT_EQ(*all.rbegin() - *all.begin(), 2u * kEach - 1);
  // The slice renders count on the same counter.
  const std::uint32_t next = NextRenderSerial();
  EXPECT_EQ(static_cast<std::uint32_t>(NextSliceRenderNumber()), next + 1);
}

TEST(Bitmap24, FromPixelArrayPadsRowsAndPutsTheLowestYAtTheBottom) {
  CBmp24_<0> bmp;
  // The bounds are inclusive and start away from 0, so the conversion has to work from the array's
  // lower bounds instead of assuming index 0.
  CArray2D<RGBQUAD> one(3, 3, 7, 7);  // a single element at (3, 7)
  one(3, 7) = RGBQUAD{0x10, 0x20, 0x30, 0x40};
  bmp.FromPixelArray(one);
  EXPECT_EQ(bmp.m_iWidth, 1);
  EXPECT_EQ(bmp.m_iHeight, 1);
  // A row of 3 bytes is padded to the next multiple of 4; the file is then 54 + 4 = 58 bytes long.
  EXPECT_EQ(bmp.m_iStride, 4);
  EXPECT_EQ(std::uint32_t{bmp.FileHeader()->bfSize}, 58u);  // a copy: the header is packed
  EXPECT_EQ(std::uint32_t{bmp.FileHeader()->bfOffBits}, 54u);
  EXPECT_EQ(int{bmp.InfoHeader()->biBitCount}, 24);
  // The order is blue, green, red. The fourth byte is padding and must be 0, not the 0x40 of the
  // reserved field. The explicit length keeps the zero byte in the expected string.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bmp.Pixels()), 4), std::string("\x10\x20\x30\x00", 4));

  // Two rows of two: row 0 holds y = 0, each row 6 bytes and 2 of padding.
  CArray2D<RGBQUAD> four(0, 1, 0, 1);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      four(x, y) = RGBQUAD{static_cast<std::uint8_t>(10 * y + x), 0x55, 0x66, 0x77};
  // Reuses the bitmap, so size, stride and headers of the one-pixel image have to be replaced: 54
  // + 2 * 8 = 70 bytes.
  bmp.FromPixelArray(four);
  EXPECT_EQ(bmp.m_iStride, 8);
  EXPECT_EQ(std::uint32_t{bmp.FileHeader()->bfSize}, 70u);
  const std::string rows(reinterpret_cast<const char*>(bmp.Pixels()), 16);
  // Only blue varies, as 10 * y + x: 0 and 1 in the lower row, then 0x0a and 0x0b for y = 1.
  EXPECT_EQ(rows, std::string("\x00\x55\x66\x01\x55\x66\x00\x00\x0a\x55\x66\x0b\x55\x66\x00\x00", 16));
}

// Under a locale with a decimal comma, a parser that follows the locale would stop at the point
// and read 1.5 as 1.
TEST(CsvNumbers, ReadCsvFloatReadsAPointWhateverTheLocale) {
  const fs::path file = orvtest::MakeTempDir("csv-float") / "header.csv";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // read. Binary mode keeps the mixed line ends, \r\n and \n, as written.
  std::ofstream(file, std::ios::binary) << "1.5, -2.25e1 ,abc\r\n7\n";
  ORVTEST_UNDER_COMMA_LOCALE(locale);
  CifstreamCsv_<0> csv(file.wstring());
  // c starts at 9 so that the expected 0 proves it was written and not merely left alone.
  float a = 0, b = 0, c = 9, d = 0;
  // The inner call runs first and returns the stream, so a takes the first field and b the second,
  // with the blanks around it ignored.
  ReadCsvFloat(ReadCsvFloat(csv, a), b);
  ReadCsvFloat(csv, c);
  csv.SkipLine();
  ReadCsvFloat(csv, d);
  EXPECT_EQ(a, 1.5f);
  EXPECT_EQ(b, -22.5f);
  EXPECT_EQ(c, 0.0f);  // a token without a number
  EXPECT_EQ(d, 7.0f);
}

}  // namespace
