// The airway marking on slice images and the engine state that slice jobs share with the caller's
// thread: the marking image of a slice job against a numpy resampling of the airway mask at two
// binning pairs, none without a marking; sculpting and its undo during a stream of slice jobs; and
// "RemoveAirwayMarking" while an airway job runs on the demo phantom.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <map>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoEApp.h"
#include "tools/demo/DentalPhantom.h"

namespace {

namespace fs = std::filesystem;
using enginetest::CEventSink;

// A demo task with the phantom's whole airway in view, made once per size.
fs::path SmDemoTask(int n, int nz, double voxel) {
  static std::map<std::string, fs::path> made;
  const std::string key = std::to_string(n) + "x" + std::to_string(nz) + "_" + plat::FormatDouble("%g", voxel);
  fs::path& folder = made[key];
  if (folder.empty()) {
    folder = orvtest::MakeTempDir("airway-task-" + key);
    demo::PhantomOptions options;
    options.nx = options.ny = n;
    options.nz = nz;
    options.voxel = voxel;
    demo::WriteDemoTask(folder.wstring(), options, false);
  }
  return folder;
}

std::string SmParam(const std::string& root, const std::vector<std::pair<std::string, std::string>>& values,
                    const std::string& data2 = "") {
  CNode node(root);
  for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  CXmlBin param;
  param.SetNode(node);
  param.m_strData2 = data2;
  return param.SaveToString();
}

std::string SmVector(const CVector3D<double>& v) { return v.ToText(",", "%.17g"); }

// A slice plane in the caller's frame (voxels from the first voxel of the slice volume).
struct CSmPlane {
  std::string name;
  CVector3D<double> normal, vertical, centre;
  int width = 64, height = 64;
  double area = 72.0;
};

// What the slice job's event brought: the 16-bit image and, when made, the 8-bit marking image.
struct CSmSlice {
  std::string strBytePerPixel2;
  std::string image;
  std::string marks;
  bool bHasMarks = false;
};

class SliceMarking : public enginetest::CEngineTest {
 protected:
  void SetUp() override {
    enginetest::CEngineTest::SetUp();
    m_previous = g_BackwardProxyFunc.exchange(&CEventSink::Callback);
    CEventSink::Get().TakeAll();
  }
  void TearDown() override {
    enginetest::CEngineTest::TearDown();
    g_BackwardProxyFunc.store(m_previous);
    CEventSink::Get().TakeAll();
  }

  // A fresh engine with the task's volume at the two binnings (filters on, so binning applies).
  void Load(const fs::path& task, int iBinning, int iBinningForRavo) {
    m_pScoped.reset();
    enginetest::CEngineTest::SetUp();
    CLoadVolumeParams p = enginetest::LoadParams(task / "CT_0.vol", m_strId, iBinning, iBinningForRavo);
    p.iFilterType = p.iFilterTypeForRavo = 1;
    ASSERT_EQ(m_pEngine->InsiderLoadVolume2(&p), 0);
    ASSERT_NE(m_pEngine->m_pOrgan, nullptr);
    CEventSink::Get().TakeAll();  // the load's progress
  }

  // The phantom's point (mm, its own frame: x across, y backward, z up) in the caller's voxel frame
  // of the slice volume: the caller's frame is the volume's index frame turned by its angle.
  CVector3D<double> CallerVoxel(const CVector3D<double>& mm) const {
    const CVolumeShort<>& v = *m_pEngine->m_pvssVolumeForSlice;
    const double g = v.m_tfXGridSize, theta = VolumeRotationAngle(v);
    const CVector3D<double> index = mm / g;
    return CVector3D<double>(index.x * std::cos(theta) - index.y * std::sin(theta),
                             index.x * std::sin(theta) + index.y * std::cos(theta), index.z) -
           VolumeMinimumIndices(v);
  }
  // A direction of the phantom's frame in the caller's frame.
  CVector3D<double> CallerDirection(const CVector3D<double>& d) const {
    const double theta = VolumeRotationAngle(*m_pEngine->m_pvssVolumeForSlice);
    return {d.x * std::cos(theta) - d.y * std::sin(theta), d.x * std::sin(theta) + d.y * std::cos(theta), d.z};
  }

  // "MakeAirwayMarking" with a box around the phantom's pharynx (x -58..58 mm, y 24..46 mm, z z0..z1
  // mm) in a frame turned with the volume, so the box's millimetres are the phantom's. The box's
  // sides reach the air beside the head, which the segmentation tells apart from the airway.
  void QueueAirwayMarking(double z0, double z1) {
    const CVector3D<double> right = CallerDirection({1, 0, 0}), fore = CallerDirection({0, 1, 0});
    const std::string param =
        SmParam("MakeAirwayMarking", {{"strInstanceId", m_strId},
                                      {"v3ddmmPoi", SmVector(CVector3D<double>(0, 36, (z0 + z1) / 2))},
                                      {"v3ddRight", SmVector(right)},
                                      {"v3ddFore", SmVector(fore)},
                                      {"v3ddUp", "0,0,1"},
                                      {"v3ddmmBoundingPointX0", "-58,0,0"},
                                      {"v3ddmmBoundingPointX1", "58,0,0"},
                                      {"v3ddmmBoundingPointY0", "0,24,0"},
                                      {"v3ddmmBoundingPointY1", "0,46,0"},
                                      {"v3ddmmBoundingPointZ0", "0,0," + plat::FormatDouble("%g", z0)},
                                      {"v3ddmmBoundingPointZ1", "0,0," + plat::FormatDouble("%g", z1)},
                                      {"iLevelCountMarked", "30"},
                                      {"dmm2MarkMin", "100"},
                                      {"dmm2MarkStep", "20"}});
    EXPECT_EQ(enginetest::Value(enginetest::ReplyOf(m_functions.MakeAirwayMarking(param)), "ulReturnValue"), "0");
  }
  // The finished event's result of the airway job.
  std::string AirwayResult() {
    CXmlBin event;
    if (!CEventSink::Get().WaitFor("OnMakeAirwayMarkingFinished", event, "", true)) return "no event";
    return enginetest::Value(event.GetNode(), "ulReturnValue");
  }

  // One asynchronous slice with the marking bit, its images copied out and the buffers freed.
  CSmSlice Slice(const CSmPlane& s) {
    const std::string param = SmParam("RenderSlice", {{"strInstanceId", m_strId},
                                                      {"bIsAsync", "1"},
                                                      {"Attitude/v3ddNormal", SmVector(s.normal)},
                                                      {"Attitude/v3ddVertical", SmVector(s.vertical)},
                                                      {"Attitude/v3ddImageCenter", SmVector(s.centre)},
                                                      {"ImageSize/iWidth", std::to_string(s.width)},
                                                      {"ImageSize/iHeight", std::to_string(s.height)},
                                                      {"Slice/dmmThickness", "2"},
                                                      {"Slice/dImagingAreaWidth", plat::FormatDouble("%.17g", s.area)},
                                                      {"Slice/dImagingAreaHeight", plat::FormatDouble("%.17g", s.area)},
                                                      {"uiAddSliceMarking", "1"}});
    const CNode reply = enginetest::ReplyOf(m_functions.RenderSlice(param));
    CSmSlice out;
    CXmlBin event;
    if (!CEventSink::Get().WaitFor("OnRenderingFinished", event, enginetest::Value(reply, "strThreadId"), true)) {
      ADD_FAILURE() << "no event for " << s.name;
      return out;
    }
    const CNode e = event.GetNode();
    const auto address = [&](const char* name) {
      return reinterpret_cast<unsigned char*>(static_cast<std::intptr_t>(std::stoll(enginetest::Value(e, name))));
    };
    unsigned char* pucImage = address("pucImage");
    unsigned char* pucImage2 = address("pucImage2");
    const std::size_t n = static_cast<std::size_t>(std::stoi(enginetest::Value(e, "iWidth"))) *
                          static_cast<std::size_t>(std::stoi(enginetest::Value(e, "iHeight")));
    out.strBytePerPixel2 = enginetest::Value(e, "iBytePerPixel2");
    if (pucImage) out.image.assign(reinterpret_cast<const char*>(pucImage), n * 2);
    out.bHasMarks = pucImage2 != nullptr;
    if (pucImage2) out.marks.assign(reinterpret_cast<const char*>(pucImage2), n);
    delete[] pucImage;
    delete[] pucImage2;
    return out;
  }

  CRavoDFunctions m_functions;
  RavoEBackwardProxyFunc m_previous = nullptr;
};

// The airway mask at 1/1 (a view of the mark array) and 1/2 (a mask of its own beside the coarser
// mark array, which is filled with other bytes here: sculpt marks and observed-cell bits must not
// show) is what slices with the marking bit carry, resampled as numpy does it. Without a marking, or
// after "RemoveAirwayMarking", a slice carries none.
TEST_F(SliceMarking, MarkingImageIsTheAirwayMaskOnThePlane) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  ORVTEST_REQUIRE_PYTHON("scipy");
  const fs::path task = SmDemoTask(128, 64, 1.0);
  for (const auto& [B, N] : {std::pair{1, 1}, std::pair{1, 2}}) {
    SCOPED_TRACE(std::to_string(B) + "/" + std::to_string(N));
    Load(task, B, N);
    // Centres chosen so that no sample falls exactly halfway between two voxels.
    const std::vector<CSmPlane> planes = {
        {"axial", CallerDirection({0, 0, 1}), CallerDirection({0, 1, 0}), CallerVoxel({0.3, 36.2, 30.4})},
        {"coronal", CallerDirection({0, 1, 0}), CallerDirection({0, 0, 1}), CallerVoxel({0.2, 35.7, 30.3})},
        {"oblique", CallerDirection({0.6, 0.0, 0.8}), CallerDirection({-0.8, 0.0, 0.6}), CallerVoxel({-1.37, 37.1, 29.63})},
    };
    EXPECT_EQ(Slice(planes[0]).strBytePerPixel2, "0");
    QueueAirwayMarking(12, 50);
    ASSERT_EQ(AirwayResult(), "0");
    ASSERT_NE(m_pEngine->m_pAirwayMask, nullptr);
    CByteGrid3D& mist = m_pEngine->m_pOrgan->dataMist;
    if (B != N) std::memset(mist.pucData, 0x80 | Organ::kSculptMark, static_cast<std::size_t>(mist.llCount));

    const CVolumeShort<>& v = *m_pEngine->m_pvssVolumeForSlice;
    const CArray3D<unsigned char>& mask = *m_pEngine->m_pAirwayMask;
    ASSERT_EQ(mask.m_llCount, v.m_llCount);
    const fs::path dir = orvtest::MakeTempDir("slice-marking");
    {
      std::ofstream(dir / "volume.i16", std::ios::binary)
          .write(reinterpret_cast<const char*>(v.m_ptData), static_cast<std::streamsize>(v.m_llCount * 2));
      std::ofstream(dir / "labels.u8", std::ios::binary)
          .write(reinterpret_cast<const char*>(mask.m_ptData), static_cast<std::streamsize>(mask.m_llCount));
      std::ofstream meta(dir / "volume.txt");
      meta << v.XLen() << ' ' << v.YLen() << ' ' << v.ZLen() << ' ' << v.m_iXMin << ' ' << v.m_iYMin << ' '
           << v.m_iZMin << ' ' << plat::FormatDouble("%.17g", v.m_tfAntiAliasAngleInDegree) << ' '
           << plat::FormatDouble("%.17g", v.m_tfInitialAngleInRadian) << ' '
           << plat::FormatDouble("%.17g", v.m_tfXGridSize) << ' ' << plat::FormatDouble("%.17g", v.m_tfYGridSize)
           << ' ' << plat::FormatDouble("%.17g", v.m_tfZGridSize) << ' ' << plat::FormatDouble("%.17g", v.m_tfXLen)
           << '\n';
      std::ofstream cases(dir / "cases.txt");
      for (const CSmPlane& s : planes)
        cases << s.name << ' ' << s.normal.ToText(" ", "%.17g") << ' ' << s.vertical.ToText(" ", "%.17g") << ' '
              << s.centre.ToText(" ", "%.17g") << ' ' << s.width << ' ' << s.height << " 0 2 "
              << plat::FormatDouble("%.17g", s.area) << ' ' << plat::FormatDouble("%.17g", s.area) << " 1 1\n";
    }
    std::string out;
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                      orvtest::Quote(orvtest::Script("slice_reference.py")) + " " +
                                      orvtest::Quote(dir) + " 2>&1",
                                  &out),
              0)
        << out;
    for (const CSmPlane& s : planes) {
      SCOPED_TRACE(s.name);
      const CSmSlice slice = Slice(s);
      EXPECT_EQ(slice.strBytePerPixel2, "1");
      ASSERT_TRUE(slice.bHasMarks);
      const std::string expected = orvtest::ReadFile(dir / (s.name + ".mark"));
      ASSERT_EQ(slice.marks.size(), expected.size());
      int iDiffer = 0, iLabelled = 0;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        iDiffer += slice.marks[i] != expected[i];
        iLabelled += expected[i] != 0;
      }
      EXPECT_EQ(iDiffer, 0);
      EXPECT_GT(iLabelled, 20) << "the plane crosses the airway";
    }

    EXPECT_EQ(m_functions.RemoveAirwayMarking(SmParam("RemoveAirwayMarking", {{"strInstanceId", m_strId}})), "");
    const CSmSlice removed = Slice(planes[0]);
    EXPECT_EQ(removed.strBytePerPixel2, "0");
    EXPECT_FALSE(removed.bHasMarks);
    EXPECT_FALSE(removed.image.empty());
  }

  // Sculpting without a marking, plain and as sculpt marks in the mark array, leaves slices without
  // a marking image.
  Load(task, 1, 1);
  const std::vector<std::uint32_t> colours(8000, 0xFFFFFFu);
  const std::vector<double> opacities(8000, 1.0);  // every voxel can take a sculpt mark
  ASSERT_EQ(m_pEngine->SetLut(colours.data(), opacities.data()), 0);
  const CVector3D<double> centre = CallerVoxel({0, 36, 30});
  const double g = m_pEngine->m_pvssVolumeForSlice->m_tfXGridSize;
  for (const bool bMarkOnly : {false, true}) {
    SCOPED_TRACE(bMarkOnly);
    m_pEngine->m_bEnableMarking = bMarkOnly;
    ASSERT_EQ(m_pEngine->SculptVolume(centre.x * g, centre.y * g, centre.z * g, 12.0, 1), 0);
    const CSmSlice slice = Slice({"axial", CallerDirection({0, 0, 1}), CallerDirection({0, 1, 0}), centre});
    EXPECT_EQ(slice.strBytePerPixel2, "0");
    EXPECT_FALSE(slice.bHasMarks);
  }
  EXPECT_GT(std::count(m_pEngine->m_pOrgan->dataMist.pucData,
                       m_pEngine->m_pOrgan->dataMist.pucData + m_pEngine->m_pOrgan->dataMist.llCount,
                       Organ::kSculptMark),
            0);
  m_pEngine->m_bEnableMarking = false;
}

// Sculpting and its undo run on the caller's thread while slice jobs read the same voxels: each
// slice shows the volume before or after a whole sculpt, never a part of one.
TEST_F(SliceMarking, SlicesDuringSculptAndUndoShowTheVolumeBeforeOrAfter) {
  Load(SmDemoTask(128, 64, 1.0), 1, 1);
  const CVector3D<double> centre = CallerVoxel({0, 20, 30});
  const CSmPlane plane{"axial", CallerDirection({0, 0, 1}), CallerDirection({0, 1, 0}), centre, 96, 96, 80.0};
  const double g = m_pEngine->m_pvssVolumeForSlice->m_tfXGridSize;
  const std::string before = Slice(plane).image;
  ASSERT_EQ(m_pEngine->SculptVolume(centre.x * g, centre.y * g, centre.z * g, 15.0, 1), 0);
  const std::string after = Slice(plane).image;
  ASSERT_EQ(m_pEngine->UndoSculptVolume(false), 0);
  ASSERT_FALSE(before.empty());
  ASSERT_NE(before, after);
  ASSERT_EQ(Slice(plane).image, before);

  std::atomic<bool> bDone{false};
  std::thread sculptor([&] {
    while (!bDone.load()) {
      m_pEngine->SculptVolume(centre.x * g, centre.y * g, centre.z * g, 15.0, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      m_pEngine->UndoSculptVolume(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  int iBefore = 0, iAfter = 0, iTorn = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string image = Slice(plane).image;
    iBefore += image == before;
    iAfter += image == after;
    iTorn += image != before && image != after;
  }
  bDone = true;
  sculptor.join();
  EXPECT_EQ(iTorn, 0) << iBefore << " before, " << iAfter << " after";
  EXPECT_EQ(Slice(plane).image, before);
}

// "RemoveAirwayMarking" sent while an airway job segments the airway of the demo task (the demo
// maker's own size) cancels the job and returns once the job has stopped at its next check, instead
// of waiting for the whole job; the job then reports failure and leaves no marking. The bound on the
// call only tells the two apart and is generous: the segmentation, the longest step between two
// checks, takes a third to two fifths of a whole job here (about 0.6 s of 2 to 4 s in a release
// build), while a call that waited for the job would take nearly all of it. So the bound is 70% of a
// whole job measured first on the same task (a slower build slows both), and at least a second.
TEST_F(SliceMarking, RemoveDuringAnAirwayJobCancelsItAndReturnsSoon) {
  const demo::PhantomOptions demoTask;
  Load(SmDemoTask(demoTask.nx, demoTask.nz, demoTask.voxel), 1, 1);
  const auto whole = std::chrono::steady_clock::now();
  QueueAirwayMarking(8, 70);
  ASSERT_EQ(AirwayResult(), "0");
  const auto wholeJob = std::chrono::steady_clock::now() - whole;
  ASSERT_NE(m_pEngine->m_pAirwayMask, nullptr);

  CEventSink::Get().TakeAll();
  QueueAirwayMarking(8, 70);
  CXmlBin progress;
  ASSERT_TRUE(CEventSink::Get().WaitFor("OnProgress", progress));  // the job runs
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(m_functions.RemoveAirwayMarking(SmParam("RemoveAirwayMarking", {{"strInstanceId", m_strId}})), "");
  const auto removal = std::chrono::steady_clock::now() - start;
  const auto ms = [](auto d) { return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()); };
  std::printf("whole airway job %lld ms, removal during the next %lld ms\n", ms(wholeJob), ms(removal));
  EXPECT_LT(ms(removal), std::max(1000LL, ms(wholeJob) * 7 / 10));
  EXPECT_EQ(AirwayResult(), "4294967295");
  EXPECT_EQ(m_pEngine->m_pAirwayMask, nullptr);
  EXPECT_EQ(m_pEngine->m_uiMarkFlags, 0u);
}

}  // namespace
