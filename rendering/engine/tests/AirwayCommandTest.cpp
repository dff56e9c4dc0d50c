// "MakeAirwayMarking", "RemoveAirwayMarking" and the airway job's engine side: the handlers'
// replies, the release of the marking, the job's refusals, and the painted mask brought to the
// rendering volume's binning against a numpy reference for the four kinds of binning pair.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/MakeAirwayMarkingParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RavoDFunctions.h"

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
  void Load(int iBinning, int iBinningForRavo) {
    CLoadVolumeParams p = enginetest::LoadParams(enginetest::DemoTask(48, 48, 48) / "CT_0.vol", m_strId, iBinning,
                                                 iBinningForRavo);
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

}  // namespace
