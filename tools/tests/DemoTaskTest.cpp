// Demo CT task: the phantom written by the task maker loads with the volume reader, keeps its
// Hounsfield values through the file and the conversion, and has its anatomy where it says; its
// status file reads back; the two programs work from the command line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/BinaryStorage/CtTaskConstant.h"
#include "foundation/BinaryStorage/SystemConstantSimple.h"
#include "foundation/PrivateText.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/volume/VolumeShort.h"
#include "tools/demo/DentalPhantom.h"

namespace {

// A small phantom over the default field of view: 0.5 mm voxels.
demo::PhantomOptions SmallPhantom(double noise) {
  demo::PhantomOptions o;
  o.nx = o.ny = 200;
  o.nz = 150;
  o.voxel = 0.5;
  o.noise = noise;
  o.seed = 5;
  return o;
}

// The volume as Hounsfield values at points in mm.
struct LoadedPhantom {
  explicit LoadedPhantom(const demo::PhantomOptions& o) : options(o) {
    const auto dir = orvtest::MakeTempDir("demo");
    demo::WriteDemoTask(dir.wstring(), o, false);
    rc = volume.LoadZoomedVolumeByXZPlane((dir / "CT_0.vol").wstring(), {1, 0, 0});
    slope = volume.GetHuSlope();
    intercept = volume.GetHuIntercept();
  }
  double HuAt(double x, double y, double z) const {
    const auto i = [this](double v) { return static_cast<int>(std::lround(v / options.voxel)); };
    return slope * volume(i(x), i(y), i(z)) + intercept;
  }
  demo::PhantomOptions options;
  CVolumeShort<> volume;
  int rc = -1;
  double slope = 0, intercept = 0;
};

std::string RunCommand(const std::string& command, int* exitCode) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  char buf[4096];
  for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = p ? ::pclose(p) : -1;
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

}  // namespace

TEST(DemoTask, HounsfieldValuesSurviveTheFileAndTheLoad) {
  LoadedPhantom p(SmallPhantom(0.0));
  ASSERT_EQ(p.rc, 0) << p.volume.m_strError;
  EXPECT_EQ(p.volume.m_iXMin, -100);
  EXPECT_EQ(p.volume.m_iYMax, 99);
  EXPECT_EQ(p.volume.m_iZMax, 149);
  EXPECT_FLOAT_EQ(p.volume.m_tfXGridSize, 0.5f);
  EXPECT_EQ(p.volume.m_tfZLen, 75.0f);
  EXPECT_EQ(p.volume.GetHuValueReliability(), 2u);
  EXPECT_TRUE(p.volume.m_additionalInfo.m_bIsValid);
  // One stored step is about 4.7 HU: every voxel is within one step of the phantom's value.
  const demo::CDentalPhantom phantom(p.options);
  double worst = 0;
  for (int y = -100; y < 100; y += 3)
    for (int x = -100; x < 100; x += 3)
      for (int z = 0; z < 150; z += 2) {
        const double expected = phantom.Hu(x * 0.5, y * 0.5, z * 0.5);
        worst = std::max(worst, std::abs(p.slope * p.volume(x, y, z) + p.intercept - expected));
      }
  EXPECT_LT(worst, 5.0);
  // The statistics region holds blocks.
  float lo, hi, mean, sd;
  EXPECT_TRUE(p.volume.GetGrayScaleRange(&lo, &hi, &mean, &sd, -1));
}

TEST(DemoTask, AnatomyWhereThePhantomPutsIt) {
  LoadedPhantom p(SmallPhantom(0.0));
  ASSERT_EQ(p.rc, 0);
  const demo::CDentalPhantom phantom(p.options);
  const double tol = 10.0;
  ASSERT_EQ(phantom.Teeth().size(), 28u);
  for (const auto& t : phantom.Teeth()) {
    SCOPED_TRACE(testing::Message() << (t.upper ? "upper " : "lower ") << t.position << " at u " << t.u);
    const double down = t.upper ? 1.0 : -1.0;  // from the tip into the tooth
    EXPECT_NEAR(p.HuAt(t.x, t.y, t.tip + down * 0.5), demo::hu::kEnamel, tol);  // occlusal enamel
    const double midCrown = t.tip + down * 0.6 * std::abs(t.cej - t.tip);
    EXPECT_NEAR(p.HuAt(t.x, t.y, midCrown), demo::hu::kPulp, tol);  // pulp chamber
    double bx, by;  // toward the cheek, inside the crown's shell
    phantom.ArchPoint(t.u, t.halfDepth - 0.6, bx, by);
    EXPECT_NEAR(p.HuAt(bx, by, midCrown), demo::hu::kEnamel, tol);
    const double root = t.cej + 0.3 * (t.apex - t.cej);  // root dentin beside the canal
    phantom.ArchPoint(t.u, 0.35 * t.halfDepth, bx, by);
    EXPECT_NEAR(p.HuAt(bx, by, root), demo::hu::kDentin, tol);
  }
  // Both nerve canals: lumen inside a wall inside the mandible.
  for (double u : {-45.0, -30.0, 30.0, 45.0}) {
    SCOPED_TRACE(u);
    double x, y, z;
    phantom.CanalCentre(u, x, y, z);
    EXPECT_NEAR(p.HuAt(x, y, z), demo::hu::kCanalLumen, tol);
    EXPECT_NEAR(p.HuAt(x, y, z + phantom.CanalRadius() + 0.25), demo::hu::kCanalWall, tol);
    EXPECT_GT(p.HuAt(x, y, z + phantom.CanalRadius() + 2.0), 200.0);  // bone around it
    EXPECT_GT(p.HuAt(x, y, z - phantom.CanalRadius() - 2.0), 200.0);
  }
  // Mandible: cortical lower border; airway; soft tissue in the tongue.
  double x, y;
  phantom.ArchPoint(10.0, 0.0, x, y);
  EXPECT_NEAR(p.HuAt(x, y, phantom.OcclusalZ() - 36.5), demo::hu::kCortical, tol);
  for (double z : {5.0, 30.0, 60.0}) {
    phantom.AirwayCentre(z, x, y);
    EXPECT_NEAR(p.HuAt(x, y, z), demo::hu::kAir, tol) << z;
  }
  EXPECT_NEAR(p.HuAt(0.0, 0.0, phantom.OcclusalZ()), demo::hu::kSoftTissue, tol);
}

TEST(DemoTask, NoiseAndLegacyPair) {
  // Noise of 25 HU in the soft tissue of the tongue.
  LoadedPhantom p(SmallPhantom(25.0));
  ASSERT_EQ(p.rc, 0);
  double sum = 0, squares = 0;
  int n = 0;
  for (int x = -10; x <= 10; ++x)
    for (int y = -10; y <= 10; ++y)
      for (int z = 70; z <= 80; ++z) {
        const double v = p.slope * p.volume(x, y, z) + p.intercept;
        sum += v;
        squares += v * v;
        ++n;
      }
  const double mean = sum / n, sd = std::sqrt(squares / n - mean * mean);
  EXPECT_NEAR(mean, demo::hu::kSoftTissue, 4.0);
  EXPECT_NEAR(sd, 25.0, 3.0);

  // The legacy pair of the same phantom: attenuation floats, no calibration.
  demo::PhantomOptions o = SmallPhantom(0.0);
  o.nx = o.ny = 100;
  o.nz = 75;
  o.voxel = 1.0;
  const auto dir = orvtest::MakeTempDir("legacy");
  ASSERT_EQ(demo::WriteDemoTask(dir.wstring(), o, true).size(), 5u);  // with the status and version files
  EXPECT_FALSE(std::filesystem::exists(dir / "CT_0.vol"));
  CVolumeShort<> legacy;
  ASSERT_EQ(legacy.LoadLegacyVolumeByXZPlane(dir.wstring(), {1, 0, 0}), 0) << legacy.m_strError;
  EXPECT_EQ(legacy.GetHuValueReliability(), 0u);
  EXPECT_NEAR(legacy.m_tfFMin, 0.0, 1e-6);  // air: attenuation 0
  EXPECT_NEAR(legacy.m_tfFMax, (demo::hu::kEnamel + 1000.0) / 5000.0, 1e-6);
  EXPECT_EQ(legacy.m_tfXGridSize, 1.0f);
  const demo::CDentalPhantom phantom(o);
  const auto& incisor = phantom.Teeth().front();
  const auto at = [&](double x, double y, double z) {
    return legacy(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), static_cast<int>(std::lround(z)));
  };
  EXPECT_EQ(at(incisor.x, incisor.y, incisor.tip + 0.5), legacy.m_tsSMax);  // enamel: the largest sample
  EXPECT_EQ(at(-49, -49, 1), legacy.m_tsSMin);                                // air in a corner
}

TEST(DemoTask, StatusFile) {
  demo::PhantomOptions o = SmallPhantom(0.0);
  o.nx = o.ny = 20;
  o.nz = 10;
  o.voxel = 0.3;
  const auto dir = orvtest::MakeTempDir("status");
  const auto files = demo::WriteDemoTask(dir.wstring(), o, false);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[1], (dir / "CtStatus.csv").wstring());
  EXPECT_EQ(files[2], (dir / "CtTaskId.qvd").wstring());
  EXPECT_EQ(files[3], (dir / "ver_ctrl.txt").wstring());

  CCtTaskConstant record(true);
  ASSERT_TRUE(record.ReadFromDirectory(dir.wstring()));
  EXPECT_EQ(record.CtTaskId, "DEMO-000005");
  EXPECT_EQ(record.CtStatus, "VolumeExist");
  EXPECT_EQ(record.VolumeExist_dViewAngle, "0");
  for (const std::string* size : {&record.VolumeExist_dXPixelSizeForVolume, &record.VolumeExist_dYPixelSizeForVolume,
                                  &record.VolumeExist_dZPixelSizeForVolume})
    EXPECT_EQ(*size, "0.3");
  EXPECT_EQ(record.VolumeExist_iXMin, "-10");
  EXPECT_EQ(record.VolumeExist_iXMax, "9");
  EXPECT_EQ(record.VolumeExist_iYMin, "-10");
  EXPECT_EQ(record.VolumeExist_iYMax, "9");
  EXPECT_EQ(record.VolumeExist_iZMin, "0");
  EXPECT_EQ(record.VolumeExist_iZMax, "9");
  EXPECT_EQ(record.PatientID, "DEMO");
  EXPECT_EQ(record.PatientName_Alphabet_Family, "Phantom");
  EXPECT_EQ(record.ImageDateTime, "2024/01/15 09:30:00");
  EXPECT_EQ(record.strGenerator, "make_demo_task");

  // On disk the patient fields are scrambled; the identifier file carries the task identifier.
  CSystemConstant_Simple raw;
  ASSERT_TRUE(raw.ReadFromFile((dir / "CtStatus.csv").wstring(), true));
  EXPECT_EQ(raw.GetstrValue("PatientID", "").rfind(CPrivateText::kMarker, 0), 0u);
  ASSERT_TRUE(raw.ReadFromFile((dir / "CtTaskId.qvd").wstring(), true));
  EXPECT_EQ(raw.GetstrValue("CtTaskId", ""), "DEMO-000005");
}

TEST(DemoTask, Programs) {
  const std::string bin = ORVELLA_BIN_DIR;
  const auto dir = orvtest::MakeTempDir("prog");
  const std::string task = (dir / "task").string();
  int rc = -1;
  std::string out = RunCommand(bin + "/make_demo_task '" + task + "' --size 60x50x40 --voxel 1.5 --seed 3", &rc);
  ASSERT_EQ(rc, 0) << out;
  EXPECT_TRUE(std::filesystem::exists(dir / "task" / "CT_0.vol"));
  EXPECT_NE(out.find("CtStatus.csv"), std::string::npos) << out;
  CCtTaskConstant status(true);
  EXPECT_TRUE(status.ReadFromDirectory((dir / "task").wstring()));
  EXPECT_EQ(status.CtTaskId, "DEMO-000003");
  EXPECT_EQ(status.VolumeExist_dXPixelSizeForVolume, "1.5");
  // The saved viewing state beside the volume is one entry of the viewer's data-set catalogue.
  EXPECT_NE(out.find("SLNR_0.xml"), std::string::npos) << out;
  std::string listed;
  EXPECT_EQ(orvtest::RunCommand(bin + "/dvstatus list '" + task + "' 0", &listed), 0);
  EXPECT_EQ(listed, "2024-01-08 09:00:00 Demo arch {5E1A7C2B-93D4-4F0E-8B6A-2D9C41E7A305}\n");
  out = RunCommand(bin + "/load_demo_task '" + task + "'", &rc);
  ASSERT_EQ(rc, 0) << out;
  for (const char* line : {"Samples:           60 x 50 x 40 (x -30..29, y -25..24, z 0..39)",
                           "Voxel size:        1.5 x 1.5 x 1.5 mm", "HU coefficients:   HU = ", "(system)",
                           "Acquisition:       Dental-HiRes", "Initial 3D window: level ",
                           "Axial slice:       512 x 512 pixels, slab 1 mm, ", "Panorama:          600 x "})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  // Both images beside the task folder: 8-bit bitmaps of 512 x 512 and 600 x H pixels.
  for (const char* image : {"axial_slice.bmp", "panorama.bmp"}) {
    const std::string bytes = orvtest::ReadFile(dir / image);
    ASSERT_GE(bytes.size(), 54u) << image;
    EXPECT_EQ(bytes.substr(0, 2), "BM") << image;
  }
  out = RunCommand(bin + "/load_demo_task '" + task + "' --binning 2 --filter 2", &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find("Voxel size:        3 x 3 x 3 mm"), std::string::npos) << out;

  const std::string legacyTask = (dir / "legacy").string();
  out = RunCommand(bin + "/make_demo_task '" + legacyTask + "' --size 40x40x30 --voxel 2 --legacy", &rc);
  ASSERT_EQ(rc, 0) << out;
  out = RunCommand(bin + "/load_demo_task '" + legacyTask + "'", &rc);
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("(legacy pair)"), std::string::npos) << out;
  EXPECT_NE(out.find("(no calibration)"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(dir / "legacy" / "SLNR_0.xml")) << "the legacy pair has no saved state";

  RunCommand(bin + "/make_demo_task '" + task + "' --size 10x10", &rc);
  EXPECT_EQ(rc, 2);
  out = RunCommand(bin + "/load_demo_task '" + (dir / "empty").string() + "'", &rc);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("cannot load"), std::string::npos) << out;
}

// Bad input ends both loaders with exit code 1 and the reason: the library's for a volume file it
// cannot read, the reader's or the library's for a refused binning, and the file system's for an
// output folder that cannot be made.
TEST(DemoTask, BadInputGivesTheReason) {
  const std::string bin = ORVELLA_BIN_DIR;
  const auto dir = orvtest::MakeTempDir("bad");
  int rc = -1;
  std::string out = RunCommand(bin + "/make_demo_task '" + (dir / "good").string() + "' --size 30x30x20", &rc);
  ASSERT_EQ(rc, 0) << out;
  const std::string whole = orvtest::ReadFile(dir / "good" / "CT_0.vol");
  const std::size_t bounds = whole.find("CArray3D") + 8;
  ASSERT_NE(bounds, std::string::npos + 8);
  std::string absurd = whole.substr(0, bounds);
  for (int b : {0, 99999, 0, 99999, 0, 99999}) absurd.append(reinterpret_cast<const char*>(&b), 4);
  const struct {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty", "", "The file ends before the version text"},
      {"truncated", whole.substr(0, whole.size() / 2), "do not fit Binary file"},
      {"absurd bounds", absurd + std::string(64, '\0'), "the bounds 0..99999, 0..99999, 0..99999 do not fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto out_dir = dir / c.what;
    std::filesystem::create_directories(out_dir / "task");
    std::ofstream(out_dir / "task" / "CT_0.vol", std::ios::binary) << c.bytes;
    out = RunCommand("QT_QPA_PLATFORM=offscreen " + bin + "/render_demo '" + out_dir.string() + "'", &rc);
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("render_demo: the volume " + (out_dir / "task" / "CT_0.vol").string() + " was not loaded: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
  }
  // A folder below a regular file cannot be made.
  std::ofstream(dir / "plain") << "x";
  out = RunCommand(bin + "/render_demo '" + (dir / "plain" / "out").string() + "'", &rc);
  EXPECT_EQ(rc, 1) << out;
  EXPECT_NE(out.find("render_demo: the demo task could not be made in " + (dir / "plain" / "out" / "task").string() +
                     ": cannot create the folder"),
            std::string::npos)
      << out;

  // Binning 0: the reader ignores it without a filter, the library refuses it; with the mean filter
  // the reader refuses it.
  const std::string good = (dir / "good").string();
  out = RunCommand(bin + "/load_demo_task '" + good + "' --binning 0", &rc);
  EXPECT_EQ(rc, 1) << out;
  EXPECT_NE(out.find("Binnings outside 1 to 9 are refused: iBinning = 0"), std::string::npos) << out;
  out = RunCommand(bin + "/load_demo_task '" + good + "' --binning 0 --filter 2", &rc);
  EXPECT_EQ(rc, 1) << out;
  EXPECT_NE(out.find("binning 0 of filter type 2 is refused"), std::string::npos) << out;
}
