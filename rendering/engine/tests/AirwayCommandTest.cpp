// "MakeAirwayMarking", "RemoveAirwayMarking" and the airway job's engine side: the handlers'
// replies, the release of the marking, the job's refusals, and the painted mask brought to the
// rendering volume's binning against a numpy reference for the four kinds of binning pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/MakeAirwayMarkingParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoEApp.h"

namespace {

std::string AwParam(const std::string& root, const std::vector<std::pair<std::string, std::string>>& values) {
  CNode node(root);
  for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  CXmlBin param;
  param.SetNode(node);
  return param.SaveToString();
}

template <class T>
void AwWrite(const std::filesystem::path& file, const std::vector<T>& data) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(T)));
}

// Elements z slowest, then y, then x, read through the accessor.
template <class T>
std::vector<T> AwZyx(const CArray3D<T>& a) {
  std::vector<T> out;
  for (int z = a.m_iZMin; z <= a.m_iZMax; ++z)
    for (int y = a.m_iYMin; y <= a.m_iYMax; ++y)
      for (int x = a.m_iXMin; x <= a.m_iXMax; ++x) out.push_back(a(x, y, z));
  return out;
}

class AirwayCommand : public enginetest::CEngineTest {
 protected:
  void Load(int iBinning, int iBinningForRavo, int n = 48) {
    CLoadVolumeParams p = enginetest::LoadParams(enginetest::DemoTask(n, n, n) / "CT_0.vol", m_strId, iBinning,
                                                 iBinningForRavo);
    p.iFilterType = p.iFilterTypeForRavo = 1;  // filter 0 would load without binning
    ASSERT_EQ(m_pEngine->InsiderLoadVolume2(&p), 0);
    ASSERT_NE(m_pEngine->m_pOrgan, nullptr);
    ASSERT_NE(m_pEngine->m_pOrgan->dataMist.pucData, nullptr);
  }
  // The mark array seen with the rendering volume's bounds.
  CArray3D<unsigned char> Marks() const {
    const CVolumeShort<>& r = *m_pEngine->m_pvssVolumeForRavo;
    CArray3D<unsigned char> view;
    view.SetBounds(r.m_iXMin, r.m_iXMax, r.m_iYMin, r.m_iYMax, r.m_iZMin, r.m_iZMax, m_pEngine->m_pOrgan->dataMist.pucData,
                   static_cast<long long>(m_pEngine->m_pOrgan->dataMist.llCount));
    return view;
  }
  // Smoothing off (radius 0), so the walls stay where they are.
  static void SmoothingOff() {
    plat::HKEY key = nullptr;
    ASSERT_EQ(plat::RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\AirwayMarking\\Debug", 0,
                                    plat::KEY_ALL_ACCESS, &key, nullptr),
              plat::ERROR_SUCCESS);
    for (const auto& [name, value] : {std::pair{L"iRadius", DWORD{0}}, std::pair{L"iSigma", DWORD{1}}})
      plat::RegSetValueExW(key, name, 0, plat::REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    plat::RegCloseKey(key);
  }
  // The request for a box of the axis frame, heights Z0 and Z1 as given (mm from index 0),
  // through the handler; the finished event.
  CNode RunBox(double dmmZ0, double dmmZ1) {
    const std::string strParam =
        AwParam("MakeAirwayMarking", {{"strInstanceId", m_strId},
                                      {"v3ddmmPoi", "0,0,0"},
                                      {"v3ddRight", "1,0,0"},
                                      {"v3ddFore", "0,1,0"},
                                      {"v3ddUp", "0,0,1"},
                                      {"v3ddmmBoundingPointX0", "-16,0,0"},
                                      {"v3ddmmBoundingPointX1", "16,0,0"},
                                      {"v3ddmmBoundingPointY0", "0,-12,0"},
                                      {"v3ddmmBoundingPointY1", "0,12,0"},
                                      {"v3ddmmBoundingPointZ0", "0,0," + plat::FormatDouble("%g", dmmZ0)},
                                      {"v3ddmmBoundingPointZ1", "0,0," + plat::FormatDouble("%g", dmmZ1)},
                                      {"iLevelCountMarked", "200"}});
    auto& sink = enginetest::CEventSink::Get();
    sink.TakeAll();
    const RavoEBackwardProxyFunc previous = g_BackwardProxyFunc.exchange(&enginetest::CEventSink::Callback);
    const CNode reply = enginetest::ReplyOf(m_functions.MakeAirwayMarking(strParam));
    CXmlBin event;
    const bool bArrived = sink.WaitFor("OnMakeAirwayMarkingFinished", event, "", true);
    g_BackwardProxyFunc.store(previous);
    EXPECT_EQ(enginetest::Value(reply, "ulReturnValue"), "0");
    EXPECT_TRUE(bArrived);
    return bArrived ? event.GetNode() : CNode("none");
  }
  CRavoDFunctions m_functions;
};

// MakeAirwayMarking answers at once with the queueing result (-1 written unsigned, no job name);
// RemoveAirwayMarking always answers with empty text.
TEST_F(AirwayCommand, HandlersAnswerAtOnce) {
  struct Case {
    std::string strId, strResult;
  };
  for (const Case& c : {Case{"no-such-engine", "4294967295"}, Case{m_strId, "0"}}) {
    SCOPED_TRACE(c.strId);
    const CNode reply = enginetest::ReplyOf(m_functions.MakeAirwayMarking(AwParam("Anything", {{"strInstanceId", c.strId}})));
    EXPECT_EQ(enginetest::Value(reply, "ulReturnValue"), c.strResult);
    EXPECT_EQ(enginetest::Value(reply, "strThreadId"), "");
    EXPECT_EQ(m_functions.RemoveAirwayMarking(AwParam("Anything", {{"strInstanceId", c.strId}})), "");
  }
}

// RemoveAirwayMarking frees the mask and resets the flags to the engine's marking switch; the mark
// array keeps its labels and the airway cut planes stay.
TEST_F(AirwayCommand, RemoveFreesTheMaskAndResetsFlagsToTheMarkingSwitch) {
  Load(1, 2);
  struct Case {
    bool bEnableMarking;
    std::uint32_t uiFlags;
  };
  for (const Case c : {Case{false, 0u}, Case{true, 1u}}) {
    SCOPED_TRACE(c.bEnableMarking);
    m_pEngine->m_bEnableMarking = c.bEnableMarking;
    m_pEngine->m_uiMarkFlags = 1;
    m_pEngine->m_ravoparam.ravomarkingResult = 1;
    m_pEngine->m_pAirwayMask = std::make_unique<CArray3D<unsigned char>>(2, 2, 2);
    m_pEngine->m_vecAirwayPlanes.assign(6, CRayCutPlane{});
    m_pEngine->m_pOrgan->dataMist.pucData[5] = 7;
    EXPECT_EQ(m_functions.RemoveAirwayMarking(AwParam("Whatever", {{"strInstanceId", m_strId}})), "");
    EXPECT_EQ(m_pEngine->m_pAirwayMask, nullptr);
    EXPECT_EQ(m_pEngine->m_uiMarkFlags, c.uiFlags);
    EXPECT_EQ(m_pEngine->m_ravoparam.ravomarkingResult, c.bEnableMarking ? 1 : 0);
    EXPECT_EQ(m_pEngine->m_pOrgan->dataMist.pucData[5], 7);
    EXPECT_EQ(m_pEngine->m_vecAirwayPlanes.size(), 6u);
  }
}

// A job that cannot start its segmentation fails before it touches the render state: no record,
// a bounding list of other than six points, or no loaded volume.
TEST_F(AirwayCommand, JobRefusalsLeaveTheRenderStateAlone) {
  EXPECT_EQ(m_pEngine->InsiderMakeAirwayMarking(nullptr), -1);
  CMakeAirwayMarkingParams unloaded;
  unloaded.vecBoundingPoints.resize(6);
  EXPECT_EQ(m_pEngine->InsiderMakeAirwayMarking2(&unloaded), -1);
  Load(1, 1);
  m_pEngine->m_uiMarkFlags = 0;
  for (std::size_t n : {0u, 5u, 7u}) {
    SCOPED_TRACE(n);
    CMakeAirwayMarkingParams record;
    record.v3ddRight = {1, 0, 0};
    record.v3ddFore = {0, 1, 0};
    record.v3ddUp = {0, 0, 1};
    record.vecBoundingPoints.resize(n);
    EXPECT_EQ(m_pEngine->InsiderMakeAirwayMarking2(&record), -1);
    EXPECT_TRUE(record.vecCSDigests.empty());
    EXPECT_EQ(record.fmm3AirwayVolume, 0.0f);
    EXPECT_EQ(m_pEngine->m_uiMarkFlags, 0u);
    EXPECT_TRUE(m_pEngine->m_vecAirwayPlanes.empty());
    EXPECT_EQ(m_pEngine->m_pAirwayMask, nullptr);
  }
}

// The transfer of a random labelled mask (about half its voxels 0) for each kind of binning pair,
// against the numpy reference; the mask is kept, as a view of the mark array for equal binnings.
TEST_F(AirwayCommand, MaskTransferMatchesReferenceForEachBinningPair) {
  ORVTEST_REQUIRE_PYTHON("numpy");
  struct Case {
    int B, N, half;
    bool bView;
  };
  const Case cases[] = {{2, 2, 0, true}, {1, 3, 1, false}, {1, 2, 1, false}, {2, 3, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.B) + " -> " + std::to_string(c.N));
    m_pScoped.reset();
    SetUp();
    Load(c.B, c.N);
    const CVolumeShort<>& slice = *m_pEngine->m_pvssVolumeForSlice;
    const CVolumeShort<>& ravo = *m_pEngine->m_pvssVolumeForRavo;
    EXPECT_EQ(slice.XLen(), 48 / c.B);
    EXPECT_EQ(ravo.XLen(), 48 / c.N);
    CArray3D<unsigned char> mask;
    mask.SetBoundsLike(slice);
    std::mt19937 random(static_cast<unsigned>(c.B * 10 + c.N));
    for (long long i = 0; i < mask.m_llCount; ++i)
      mask.m_ptData[i] = random() % 2 ? static_cast<unsigned char>(1 + random() % 12) : 0;
    std::memset(m_pEngine->m_pOrgan->dataMist.pucData, 0x55, m_pEngine->m_pOrgan->dataMist.llCount);
    m_pEngine->TransferAirwayMask(mask);

    const auto dir = orvtest::MakeTempDir();
    AwWrite(dir / "mask.u8", AwZyx(mask));
    if (c.B != c.N && c.N % c.B == 0 && c.N % 2 == 0) {
      ASSERT_NE(ravo.m_pConvolutionMatrix, nullptr);
      ASSERT_EQ(ravo.m_pConvolutionMatrix->m_iXMax, c.half);
      AwWrite(dir / "kernel.f32", AwZyx(*ravo.m_pConvolutionMatrix));
    }
    {
      std::ofstream params(dir / "params.txt");
      params << c.B << " " << c.N;
      for (const CArray3D<short>* a : {static_cast<const CArray3D<short>*>(&slice), static_cast<const CArray3D<short>*>(&ravo)})
        params << " " << a->m_iXMin << " " << a->m_iXMax << " " << a->m_iYMin << " " << a->m_iYMax << " " << a->m_iZMin
               << " " << a->m_iZMax;
      params << " " << c.half << "\n";
    }
    ASSERT_EQ(orvtest::RunCommand(std::string(orvtest::kPython) + " " +
                                  orvtest::Quote(orvtest::Script("airway_transfer_reference.py")) + " " +
                                  orvtest::Quote(dir.string())),
              0);
    const std::string expected = orvtest::ReadFile(dir / "expected.u8");
    const std::vector<unsigned char> actual = AwZyx(Marks());
    ASSERT_EQ(expected.size(), actual.size());
    long long llDiffer = 0, llNonZero = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
      llDiffer += static_cast<unsigned char>(expected[i]) != actual[i];
      llNonZero += actual[i] != 0;
    }
    EXPECT_EQ(llDiffer, 0);
    EXPECT_GT(llNonZero, 0);
    ASSERT_NE(m_pEngine->m_pAirwayMask, nullptr);
    EXPECT_EQ(m_pEngine->m_pAirwayMask->m_ptData == m_pEngine->m_pOrgan->dataMist.pucData, c.bView);
    EXPECT_EQ(AwZyx(*m_pEngine->m_pAirwayMask), AwZyx(mask));
  }
}

// The whole job through the handler: a noisy air cylinder (radius 5 mm) and a side pocket in tissue,
// the box around both. The pocket lies within 10 mm of the left face and goes; the cylinder's
// volume, its sections and their labels come back in the event and the mark array. Smoothing is
// off, so the walls stay where they are. On the volume's own 45 degree grid a section counts every
// cell with an airway neighbour, so its area takes in a rim of part cells.
TEST_F(AirwayCommand, JobMeasuresAndPaintsACylinder) {
  const auto dir = orvtest::MakeTempDir("awjob");
  orvtest::ScopedEnv registry("HALVEX_REGISTRY_DIR", dir.c_str());
  SmoothingOff();
  struct Case {
    bool bTurned;  // the volume's own rotation; else none
    double dAreaAbove;
  };
  for (const Case c : {Case{false, 0.05}, Case{true, 0.2}}) {
    SCOPED_TRACE(c.bTurned);
    m_pScoped.reset();
    SetUp();
    Load(1, 1, 64);
    CVolumeShort<>& slice = *m_pEngine->m_pvssVolumeForSlice;
    if (!c.bTurned) slice.m_tfAntiAliasAngleInDegree = slice.m_tfInitialAngleInRadian = 0.0f;
    const double s = slice.m_tfZGridSize;
    const double theta = static_cast<float>(VolumeRotationAngle(slice));
    ASSERT_EQ(s, 0.5);
    ASSERT_EQ(theta == 0.0, !c.bTurned);
    // Millimetre position of a voxel.
    auto mm = [&](int x, int y) { return std::pair{(x * std::cos(theta) - y * std::sin(theta)) * s, (x * std::sin(theta) + y * std::cos(theta)) * s}; };
    const double r = 5.0;
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 150.0);
    for (int z = slice.m_iZMin; z <= slice.m_iZMax; ++z)
      for (int y = slice.m_iYMin; y <= slice.m_iYMax; ++y)
        for (int x = slice.m_iXMin; x <= slice.m_iXMax; ++x) {
          const auto [mx, my] = mm(x, y);
          const double mz = z * s;
          const bool pocket = mx >= -14 && mx <= -9 && std::abs(my) <= 10 && mz >= 6 && mz <= 26;
          const bool air = pocket || std::hypot(mx, my) < r;
          slice(x, y, z) = static_cast<short>(std::lround((air ? 0.0 : 2000.0) + noise(random)));
        }

    // The box from 4 mm to 28 mm above index 0.
    const CNode e = RunBox(4, 28);
    ASSERT_EQ(enginetest::Value(e, "ulReturnValue"), "0");

    // Planes z = 28 mm down to 4 mm, half a millimetre apart: 49 sections, 24.5 mm of cylinder.
    const int kSections = 49;
    const double area = std::numbers::pi * r * r, h = kSections * s;
    EXPECT_NEAR(plat::ParseDouble(enginetest::Value(e, "fmm3AirwayVolume").c_str()), area * h, 0.05 * area * h);
    const CNode digests = e.GetCopyByPath("vecCSDigests");
    EXPECT_EQ(digests.GetAttribute("count").GetValue(), std::to_string(kSections));
    ASSERT_EQ(static_cast<int>(digests.Children().size()), kSections);
    std::vector<double> areas;
    for (const CNode& digest : digests.Children()) {
      const int d = static_cast<int>(areas.size());
      SCOPED_TRACE(d);
      const double a = plat::ParseDouble(enginetest::Value(digest, "fmm2Area").c_str());
      EXPECT_GE(a, 0.95 * area);
      EXPECT_LE(a, (1.0 + c.dAreaAbove) * area);
      const std::string pos = enginetest::Value(digest, "v3ddmmPos");
      EXPECT_NEAR(plat::ParseDouble(pos.substr(pos.rfind(',') + 1).c_str()), 28.0 - d * s, 1e-9) << pos;
      areas.push_back(a);
    }

    // The mark array (equal binnings: the mask itself) holds the cylinder only, each voxel at the
    // level of its plane's area: 20 mm^2 and 3 mm^2 per level by default.
    EXPECT_EQ(m_pEngine->m_uiMarkFlags, 1u);
    const CArray3D<unsigned char> marks = Marks();
    int iStray = 0;
    long long llMarked = 0;
    for (int z = marks.m_iZMin; z <= marks.m_iZMax; ++z)
      for (int y = marks.m_iYMin; y <= marks.m_iYMax; ++y)
        for (int x = marks.m_iXMin; x <= marks.m_iXMax; ++x) {
          const unsigned char label = marks(x, y, z);
          if (label == 0) continue;
          ++llMarked;
          const int d = static_cast<int>(std::lround(28.0 / s)) - z;
          const auto [mx, my] = mm(x, y);
          const bool inside = std::hypot(mx, my) < r + s && d >= 0 && d < kSections;
          const int level =
              inside ? std::clamp(static_cast<int>(std::floor((areas[static_cast<std::size_t>(d)] - 20.0) / 3.0)) + 1, 1, 200)
                     : -1;
          if (label != level && iStray++ < 5)
            ADD_FAILURE() << "label " << static_cast<int>(label) << " at " << x << " " << y << " " << z;
        }
    EXPECT_NEAR(static_cast<double>(llMarked) * s * s * s, area * h, 0.05 * area * h);
  }
}
// Air in two bands of one column (z 2 to 12 mm and 20 to 30 mm above the lowest slice, index 0)
// with tissue between, each band with a side pocket that the segmentation drops: a box whose
// heights are given from index 0 marks the band it holds, slice for slice, and no voxel of the
// other; the sections come back in the box.
TEST_F(AirwayCommand, BoxHeightsFromTheFirstIndexSelectTheirBand) {
  const auto dir = orvtest::MakeTempDir("awband");
  orvtest::ScopedEnv registry("HALVEX_REGISTRY_DIR", dir.c_str());
  SmoothingOff();
  struct Case {
    double dmmZ0, dmmZ1;  // the box, from index 0
    int iZFirst, iZLast;  // the marked slices
  };
  for (const Case c : {Case{19, 31, 40, 60}, Case{1, 13, 4, 24}}) {
    SCOPED_TRACE(c.iZFirst);
    m_pScoped.reset();
    SetUp();
    Load(1, 1, 64);
    CVolumeShort<>& slice = *m_pEngine->m_pvssVolumeForSlice;
    slice.m_tfAntiAliasAngleInDegree = slice.m_tfInitialAngleInRadian = 0.0f;
    const double s = slice.m_tfZGridSize;
    ASSERT_EQ(s, 0.5);
    ASSERT_EQ(slice.m_iZMin, 0);
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0.0, 150.0);
    for (int z = slice.m_iZMin; z <= slice.m_iZMax; ++z)
      for (int y = slice.m_iYMin; y <= slice.m_iYMax; ++y)
        for (int x = slice.m_iXMin; x <= slice.m_iXMax; ++x) {
          const bool band = (z >= 4 && z <= 24) || (z >= 40 && z <= 60);
          const bool pocket = x * s >= -15 && x * s <= -9 && std::abs(y * s) <= 10;
          const bool air = band && (pocket || std::hypot(x * s, y * s) < 6.0);
          slice(x, y, z) = static_cast<short>(std::lround((air ? 0.0 : 2000.0) + noise(random)));
        }
    const CNode e = RunBox(c.dmmZ0, c.dmmZ1);
    ASSERT_EQ(enginetest::Value(e, "ulReturnValue"), "0");

    const CArray3D<unsigned char> marks = Marks();
    int iZLow = marks.m_iZMax + 1, iZHigh = marks.m_iZMin - 1;
    for (int z = marks.m_iZMin; z <= marks.m_iZMax; ++z)
      for (int y = marks.m_iYMin; y <= marks.m_iYMax; ++y)
        for (int x = marks.m_iXMin; x <= marks.m_iXMax; ++x)
          if (marks(x, y, z) != 0) iZLow = std::min(iZLow, z), iZHigh = std::max(iZHigh, z);
    EXPECT_EQ(iZLow, c.iZFirst);
    EXPECT_EQ(iZHigh, c.iZLast);

    const CNode digests = e.GetCopyByPath("vecCSDigests");
    ASSERT_FALSE(digests.Children().empty());
    const auto height = [](const CNode& digest) {
      const std::string pos = enginetest::Value(digest, "v3ddmmPos");
      return plat::ParseDouble(pos.substr(pos.rfind(',') + 1).c_str());
    };
    EXPECT_NEAR(height(digests.Children().front()), c.dmmZ1, 1e-9);
    EXPECT_NEAR(height(digests.Children().back()), c.dmmZ0, 1e-9);
  }
}
}  // namespace
