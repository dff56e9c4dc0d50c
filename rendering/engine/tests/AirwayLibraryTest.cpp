// "MakeAirwayMarking" as an outside program calls it: libRavoE.so loaded with dlopen and driven only
// through its exports, a volume file whose first index is not its centre, and the box given in the
// airway classes' frame (millimetres from index (0, 0, 0)). The finished event's volume is checked
// against numpy's count of the air voxels in the box.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "geometry/Vector3D.h"
#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "tools/demo/DentalPhantom.h"
#include "tools/demo/VolumeFileWriter.h"

namespace {

namespace fs = std::filesystem;
using enginetest::CEventSink;
using enginetest::ReplyOf;
using enginetest::Value;

// The volume: 0.5 mm voxels, x from -20 (not centred), y centred, z from 0; file samples -20000 in
// air and 10000 in tissue, with noise. The air is a column of radius 6 mm around the axis x = y = 0
// from z = 6 mm to 42 mm, and a pocket beside it (x 12 to 16 mm) that lies within 10 mm of the
// box's right face, which the segmentation leaves out.
constexpr double kVoxel = 0.5;
const demo::VolumeBounds kBounds{-20, 75, -48, 47, 0, 95};
constexpr double kRadius = 6.0, kAirLow = 6.0, kAirHigh = 42.0, kPocketLow = 12.0, kPocketHigh = 16.0;
constexpr int kAir = -20000, kTissue = 10000, kThreshold = (kAir + kTissue) / 2;

std::int16_t Sample(int x, int y, int z) {
  const double mmX = x * kVoxel, mmY = y * kVoxel, mmZ = z * kVoxel;
  const bool column = std::hypot(mmX, mmY) < kRadius;
  const bool pocket = mmX >= kPocketLow && mmX <= kPocketHigh && std::abs(mmY) <= 7.0;
  const bool air = (column || pocket) && mmZ >= kAirLow && mmZ <= kAirHigh;
  // Noise of about +-1500 from a hash of the index.
  std::uint32_t h = static_cast<std::uint32_t>(x * 73856093) ^ static_cast<std::uint32_t>(y * 19349663) ^
                    static_cast<std::uint32_t>(z * 83492791);
  h = (h ^ (h >> 13)) * 0x5bd1e995u;
  h ^= h >> 15;
  const int noise = static_cast<int>(h % 3001) - 1500;
  return static_cast<std::int16_t>((air ? kAir : kTissue) + noise);
}

// The volume file in a folder of its own, and the samples as raw 16-bit values (y slowest, then x,
// z fastest) for the reference.
fs::path WriteVolume(const fs::path& dir) {
  demo::PhantomOptions options;
  options.nx = kBounds.NX();
  options.ny = kBounds.NY();
  options.nz = kBounds.NZ();
  options.voxel = kVoxel;
  demo::VolumeHeader header = demo::MakeDemoHeader(options);
  header.Set("tfAntiAliasAngleInDegree", 0.0);  // the millimetre frame is the voxel frame scaled
  const auto plane = [](int j, std::int16_t* samples) {
    const int y = kBounds.ymin + j;
    for (int x = kBounds.xmin; x <= kBounds.xmax; ++x)
      for (int z = kBounds.zmin; z <= kBounds.zmax; ++z) *samples++ = Sample(x, y, z);
  };
  const fs::path volume = dir / "CT_0.vol";
  demo::WriteVolumeFile(volume.wstring(), header, kBounds, plane);
  std::vector<std::int16_t> raw(static_cast<std::size_t>(kBounds.NX()) * kBounds.NY() * kBounds.NZ());
  for (int j = 0; j < kBounds.NY(); ++j)
    plane(j, raw.data() + static_cast<std::size_t>(j) * kBounds.NX() * kBounds.NZ());
  std::ofstream(dir / "volume.i16", std::ios::binary)
      .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size() * sizeof(std::int16_t)));
  return volume;
}

std::string Number(double d) { return plat::FormatDouble("%g", d); }

// The air voxels of the box by numpy (box in millimetres along x, y and z), the pocket by the right
// face left out: only x below the pocket counts.
long long ReferenceAirCount(const fs::path& dir, const double box[6]) {
  std::ofstream(dir / "params.txt") << kBounds.xmin << " " << kBounds.xmax << " " << kBounds.ymin << " " << kBounds.ymax
                                    << " " << kBounds.zmin << " " << kBounds.zmax << " " << Number(kVoxel) << " "
                                    << kThreshold << " " << Number(box[0]) << " " << Number(kPocketLow - kVoxel) << " "
                                    << Number(box[2]) << " " << Number(box[3]) << " " << Number(box[4]) << " "
                                    << Number(box[5]) << "\n";
  std::string out;
  EXPECT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                    orvtest::Quote(orvtest::Script("airway_air_count.py")) + " " +
                                    orvtest::Quote(dir.string()),
                                &out),
            0)
      << out;
  return std::atoll(out.c_str());
}

// The box of the axis frame around the column and the pocket, heights 12 to 30 mm above index 0:
// the finished event answers 0, one section per voxel plane from the top plane down on the
// column's axis, and the volume of the column's air in the box.
TEST(AirwayLibrary, MarksTheAirOfABoxGivenFromTheFirstIndex) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  const fs::path dir = orvtest::MakeTempDir("awlib");
  const fs::path volume = WriteVolume(dir);
  const double box[6] = {-18, 18, -12, 12, 12, 30};
  const long long llAir = ReferenceAirCount(dir, box);
  ASSERT_GT(llAir, 0);

  enginetest::InFreshChild([&] {
    orvtest::ScopedRegistry registry;
    // The library's smoothing before the segmentation off (its radius 0): the walls stay where
    // numpy counts them.
    orvtest::SetRegistryDword(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\AirwayMarking\\Debug", L"iRadius", 0);
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    lib.Init(&CEventSink::Callback);
    const std::string id = enginetest::LoadedEngine(lib, volume);
    CNode node("MakeAirwayMarking");
    const std::vector<std::pair<std::string, std::string>> values = {
        {"strInstanceId", id},
        {"v3ddmmPoi", "0,0,21"},
        {"v3ddRight", "1,0,0"},
        {"v3ddFore", "0,1,0"},
        {"v3ddUp", "0,0,1"},
        {"v3ddmmBoundingPointX0", Number(box[0]) + ",0,0"},
        {"v3ddmmBoundingPointX1", Number(box[1]) + ",0,0"},
        {"v3ddmmBoundingPointY0", "0," + Number(box[2]) + ",0"},
        {"v3ddmmBoundingPointY1", "0," + Number(box[3]) + ",0"},
        {"v3ddmmBoundingPointZ0", "0,0," + Number(box[4])},
        {"v3ddmmBoundingPointZ1", "0,0," + Number(box[5])},
        {"iLevelCountMarked", "200"}};
    for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
    CXmlBin param;
    param.SetNode(node);
    ASSERT_EQ(Value(ReplyOf(lib.Reply("MakeAirwayMarking", param.SaveToString())), "ulReturnValue"), "0");
    CXmlBin finished;
    ASSERT_TRUE(CEventSink::Get().Take("OnMakeAirwayMarkingFinished", finished));
    const CNode e = finished.GetNode();
    EXPECT_EQ(Value(e, "ulReturnValue"), "0");

    const double dVolume = plat::ParseDouble(Value(e, "fmm3AirwayVolume").c_str());
    const double dExpected = static_cast<double>(llAir) * kVoxel * kVoxel * kVoxel;
    EXPECT_NEAR(dVolume, dExpected, 0.15 * dExpected);

    const CNode digests = e.GetCopyByPath("vecCSDigests");
    const int kPlanes = static_cast<int>(std::lround((box[5] - box[4]) / kVoxel)) + 1;
    ASSERT_EQ(static_cast<int>(digests.Children().size()), kPlanes);
    int i = 0;
    for (const CNode& digest : digests.Children()) {
      SCOPED_TRACE(i);
      const CVector3D<double> pos = ParseVector3D(",", Value(digest, "v3ddmmPos"));
      EXPECT_NEAR(pos.z, box[5] - i * kVoxel, 1e-6);
      EXPECT_NEAR(pos.x, 0.0, 1.0);
      EXPECT_NEAR(pos.y, 0.0, 1.0);
      EXPECT_GT(plat::ParseDouble(Value(digest, "fmm2Area").c_str()), 0.5 * std::numbers::pi * kRadius * kRadius);
      ++i;
    }
  });
}

}  // namespace
