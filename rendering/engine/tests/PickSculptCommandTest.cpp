// "PickPoint", "PickPoint2", "SculptVolume" and "UndoSculptVolume" on an engine of this process
// whose two volumes (equal binning, kept apart) hold a ball: value 2000 within 10 voxels of index
// (0, 0, zc), zc the middle of the z range, and 500 elsewhere, opaque from 1000 on. The ball's
// centre lies on the axis of the volume's rotation (45 degrees for the demo volume), so it sits at
// the same place in the caller's frame whatever the angle, while points off the axis do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "nodetree/Node.h"
#include "nodetree/TripleData.h"
#include "platform/text/NumberText.h"
#include "rendering/engine/LoadVolumeParams.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/SampleDataGeometry.h"
#include "rendering/engine/tests/EngineTestTools.h"
#include "rendering/engine/tests/ExportTestTools.h"
#include "rendering/frame/RavoDFunctions.h"

namespace {

using enginetest::ReplyOf;
using enginetest::Value;

constexpr int kPsBallRadius = 10;  // voxels
constexpr short kPsBall = 2000, kPsAround = 500;
constexpr double kPsEyeDistance = 30;  // voxels from the ball's centre, along -y
const std::string kPsNoSurface = "-99999999.000000000000000";

std::string PsVector(const CVector3D<double>& v) { return v.ToText(",", "%.17g"); }

CVector3D<double> PsParsePoint(const std::string& text) { return ParseVector3D(",", text); }

std::string PsParam(const std::string& root, const std::vector<std::pair<std::string, std::string>>& values) {
  CNode node(root);
  for (const auto& [path, value] : values) node.GetOrCreatePath(path).Attribute("value").AssignValue(value);
  CXmlBin param;
  param.SetNode(node);
  return param.SaveToString();
}

std::vector<short> PsSamples(const CVolumeShort<>& v) { return {v.m_ptData, v.m_ptData + v.m_llCount}; }

bool PsSame(const CVolumeShort<>& v, const std::vector<short>& samples) {
  return static_cast<std::size_t>(v.m_llCount) == samples.size() &&
         std::memcmp(v.m_ptData, samples.data(), samples.size() * sizeof(short)) == 0;
}

// Per axis the smallest and largest index (x, y, z) of the voxels that differ from before, and
// their mean position; empty when none does.
struct CPsChange {
  int count = 0;
  std::array<int, 3> lo{INT32_MAX, INT32_MAX, INT32_MAX}, hi{INT32_MIN, INT32_MIN, INT32_MIN};
  CVector3D<double> mean;
};
CPsChange PsChanged(const CVolumeShort<>& v, const std::vector<short>& before) {
  CPsChange c;
  for (int y = v.m_iYMin; y <= v.m_iYMax; ++y)
    for (int x = v.m_iXMin; x <= v.m_iXMax; ++x)
      for (int z = v.m_iZMin; z <= v.m_iZMax; ++z) {
        const std::ptrdiff_t i = &v(x, y, z) - v.m_ptData;
        if (before[static_cast<std::size_t>(i)] == v.m_ptData[i]) continue;
        const int p[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) {
          c.lo[a] = std::min(c.lo[a], p[a]);
          c.hi[a] = std::max(c.hi[a], p[a]);
        }
        c.mean = c.mean + CVector3D<double>(x, y, z);
        ++c.count;
      }
  if (c.count) c.mean = c.mean / c.count;
  return c;
}

class PickSculpt : public enginetest::CEngineTest {
 protected:
  // The demo volume read twice (binning 1 each), both filled with the ball; the look-up table
  // opaque from 1000 on.
  void LoadBall() {
    CLoadVolumeParams p = enginetest::LoadParams(enginetest::DemoTask(48, 48, 48) / "CT_0.vol", m_strId);
    ASSERT_EQ(m_pEngine->InsiderLoadVolume2(&p), 0);
    ASSERT_TRUE(m_pEngine->m_bUseSeparateVolumes);
    m_zc = (Slice().m_iZMin + Slice().m_iZMax) / 2;
    for (CVolumeShort<>* v : {m_pEngine->m_pvssVolumeForSlice.get(), m_pEngine->m_pvssVolumeForRavo})
      for (int y = v->m_iYMin; y <= v->m_iYMax; ++y)
        for (int x = v->m_iXMin; x <= v->m_iXMax; ++x)
          for (int z = v->m_iZMin; z <= v->m_iZMax; ++z)
            (*v)(x, y, z) =
                x * x + y * y + (z - m_zc) * (z - m_zc) <= kPsBallRadius * kPsBallRadius ? kPsBall : kPsAround;
    std::vector<std::uint32_t> colours(8000, 0xFFFFFF);
    std::vector<double> alpha(8000);
    for (int i = 0; i < 8000; ++i) alpha[static_cast<std::size_t>(i)] = i >= 1000 ? 1.0 : 0.0;
    ASSERT_EQ(m_pEngine->SetLut(colours.data(), alpha.data()), 0);
    m_g = Slice().m_tfXGridSize;
    m_centreVoxels = CVector3D<double>(0, 0, m_zc) - VolumeMinimumIndices(Slice());
  }
  CVolumeShort<>& Slice() const { return *m_pEngine->m_pvssVolumeForSlice; }
  CVolumeShort<>& Ravo() const { return *m_pEngine->m_pvssVolumeForRavo; }
  // The ball's centre in the caller's millimetres.
  CVector3D<double> CentreMm() const { return m_centreVoxels * m_g; }

  std::vector<std::pair<std::string, std::string>> PickValues(double x, double y) const {
    return {{"strInstanceId", m_strId},
            {"Attitude/v3ddPoi", PsVector(m_centreVoxels)},
            {"Attitude/v3ddEye", PsVector(m_centreVoxels + CVector3D<double>(0, -kPsEyeDistance, 0))},
            {"Attitude/v3ddUp", "0,0,1"},
            {"Ravo/dCastingStep", "0.25"},
            {"Ravo/ddegFovAngle", "36"},
            {"dcanonX", plat::FormatDouble("%.17g", x)},
            {"dcanonY", plat::FormatDouble("%.17g", y)}};
  }
  CNode Pick(double x, double y) { return ReplyOf(m_functions.PickPoint(PsParam("PickPoint", PickValues(x, y)))); }
  std::string Sculpt(const CVector3D<double>& centreMm, double dmmRadius, int iType) {
    m_pEngine->m_bMaskModified = false;
    const std::string result = Value(ReplyOf(m_functions.SculptVolume(PsParam(
                                         "SculptVolume", {{"strInstanceId", m_strId},
                                                          {"v3ddmctmmSculptCenter", PsVector(centreMm)},
                                                          {"dmmRadius", plat::FormatDouble("%.17g", dmmRadius)},
                                                          {"iSculptType", std::to_string(iType)}}))),
                                     "ulReturnValue");
    EXPECT_TRUE(m_pEngine->m_bMaskModified.load());
    return result;
  }
  std::string Undo(bool bAll) {
    m_pEngine->m_bMaskModified = false;
    const std::string result = Value(
        ReplyOf(m_functions.UndoSculptVolume(PsParam("UndoSculptVolume", {{"strInstanceId", m_strId},
                                                                          {"bUndoAll", bAll ? "1" : "0"}}))),
        "ulReturnValue");
    EXPECT_TRUE(m_pEngine->m_bMaskModified.load());
    return result;
  }

  CRavoDFunctions m_functions;
  double m_g = 0;
  int m_zc = 0;  // the ball's centre is index (0, 0, m_zc)
  CVector3D<double> m_centreVoxels;
};

TEST_F(PickSculpt, PicksLandOnTheBallAndMissesAnswerTheNoSurfaceValues) {
  LoadBall();
  const double R = kPsBallRadius * m_g;

  // The window's centre: the ball's point nearest the eye, within a voxel.
  const CNode centre = Pick(0, 0);
  EXPECT_EQ(Value(centre, "ulReturnValue"), "0");
  const CVector3D<double> P = PsParsePoint(Value(centre, "v3ddmctmmPickPoint"));
  EXPECT_NEAR((P - CentreMm()).Length(), R, m_g);
  EXPECT_LE((P - (CentreMm() + CVector3D<double>(0, -R, 0))).Length(), m_g);
  const std::string sample = Value(centre, "sVoxelValue");
  EXPECT_TRUE(sample == "2000" || sample == "500") << sample;

  // At the window's right edge the ray still meets the ball; 3.5 is clamped to that edge.
  const CNode edge = Pick(1.0, 0);
  const CVector3D<double> E = PsParsePoint(Value(edge, "v3ddmctmmPickPoint"));
  EXPECT_NEAR((E - CentreMm()).Length(), R, m_g);
  EXPECT_GT((E - P).Length(), 3 * m_g);
  const CNode beyond = Pick(3.5, 0);
  EXPECT_EQ(Value(beyond, "v3ddmctmmPickPoint"), Value(edge, "v3ddmctmmPickPoint"));
  EXPECT_EQ(Value(beyond, "sVoxelValue"), Value(edge, "sVoxelValue"));

  // The corner's ray passes the ball through transparent voxels only.
  const CNode miss = Pick(1, 1);
  EXPECT_EQ(Value(miss, "ulReturnValue"), "0");
  EXPECT_EQ(Value(miss, "v3ddmctmmPickPoint"), kPsNoSurface + "," + kPsNoSurface + "," + kPsNoSurface);
  EXPECT_EQ(Value(miss, "sVoxelValue"), "0");

  // "PickPoint2": the same pick from a record (rendering method 0, stored as 6 under mark flags).
  std::string record;
  const auto put = [&](const void* p, std::size_t n) { record.append(static_cast<const char*>(p), n); };
  const auto putDoubles = [&](std::initializer_list<double> d) {
    for (double v : d) put(&v, 8);
  };
  const auto putInt = [&](std::int32_t i) { put(&i, 4); };
  const auto putText = [&](const std::string& t) {
    putInt(static_cast<std::int32_t>(t.size()));
    put(t.data(), t.size());
  };
  const CVector3D<double> eye = m_centreVoxels + CVector3D<double>(0, -kPsEyeDistance, 0);
  putDoubles({0, 0, m_centreVoxels.x, m_centreVoxels.y, m_centreVoxels.z, eye.x, eye.y, eye.z, 0, 0, 1});
  putInt(256);
  putInt(0);
  putDoubles({0.25, 0.1});
  putInt(0);
  putDoubles({2000, 36});
  putInt(0);
  putDoubles({0});
  putInt(0);
  putDoubles({0.8});
  putText(m_strId);
  putText("");
  m_pEngine->m_ravoparam.ravoctValInterpMethod = 2;
  const CNode fromRecord = ReplyOf(m_functions.PickPoint2(record));
  EXPECT_EQ(Value(fromRecord, "ulReturnValue"), "0");
  // The first pick ran before the distance table existed: its samples may lie a little apart.
  EXPECT_LT((PsParsePoint(Value(fromRecord, "v3ddmctmmPickPoint")) - P).Length(), 1e-3);
  EXPECT_EQ(Value(fromRecord, "sVoxelValue"), sample);
  EXPECT_EQ(m_pEngine->m_ravoparam.ravoctValInterpMethod, 6);
  EXPECT_EQ(Value(ReplyOf(m_functions.PickPoint2(record.substr(0, 40))), "ulReturnValue"), "4294967295");
}

TEST_F(PickSculpt, CameraWithoutADirectionOrUpIsRefusedAndWithoutAVolumeNothingIsPicked) {
  // No volume: the preset outputs, and sculpting answers -1.
  const CNode none = Pick(0, 0);
  EXPECT_EQ(Value(none, "ulReturnValue"), "0");
  EXPECT_EQ(Value(none, "v3ddmctmmPickPoint"), "0.000000000000000,0.000000000000000,0.000000000000000");
  EXPECT_EQ(Value(none, "sVoxelValue"), "-32768");
  EXPECT_EQ(Value(ReplyOf(m_functions.SculptVolume(PsParam("SculptVolume", {{"strInstanceId", m_strId}}))),
                  "ulReturnValue"),
            "4294967295");
  EXPECT_EQ(Value(ReplyOf(m_functions.UndoSculptVolume(PsParam("UndoSculptVolume", {{"strInstanceId", m_strId}}))),
                  "ulReturnValue"),
            "4294967295");

  LoadBall();
  const CVector3D<double> eyeBefore = m_pEngine->m_sdp.GetEye();
  const struct {
    const char* what;
    std::string path, value;
  } cases[] = {
      {"eye on the point of interest", "Attitude/v3ddEye", PsVector(m_centreVoxels)},
      {"up vector of length 0", "Attitude/v3ddUp", "0,0,0"},
      {"no engine of that name", "strInstanceId", "CRavoEngine_{none}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto values = PickValues(0, 0);
    for (auto& [path, value] : values)
      if (path == c.path) value = c.value;
    const CNode reply = ReplyOf(m_functions.PickPoint(PsParam("PickPoint", values)));
    EXPECT_EQ(Value(reply, "ulReturnValue"), "4294967295");
    EXPECT_EQ(Value(reply, "strErrorString"), "");
    EXPECT_EQ(reply.FindChild("v3ddmctmmPickPoint"), nullptr);
    EXPECT_EQ(m_pEngine->m_sdp.GetEye(), eyeBefore);
  }
}

TEST_F(PickSculpt, CarvingAtAPickedPointDigsThereInBothVolumesAndUndoRestoresEveryByte) {
  LoadBall();
  const std::string first = Value(Pick(0, 0), "v3ddmctmmPickPoint");
  const CVector3D<double> P = PsParsePoint(first);
  const std::vector<short> slice = PsSamples(Slice()), ravo = PsSamples(Ravo());

  ASSERT_EQ(Sculpt(P, 1.5, 0), "0");  // a cube of 3 voxels' half side
  const CPsChange inSlice = PsChanged(Slice(), slice), inRavo = PsChanged(Ravo(), ravo);
  ASSERT_GT(inSlice.count, 0);
  ASSERT_GT(inRavo.count, 0);
  // Both volumes carved at the same place, up to the truncation of the centre, which the holder
  // makes in voxels from the first voxel and the slice volume in its own (signed) indices.
  const CVector3D<double> apart = inSlice.mean - inRavo.mean;
  EXPECT_LE(std::max({std::fabs(apart.x), std::fabs(apart.y), std::fabs(apart.z)}), 1.0);
  EXPECT_EQ(m_pEngine->m_pOrgan->sculptHistory.size(), 1u);
  EXPECT_EQ(m_pEngine->m_vecSliceVolumeUndo.size(), 1u);
  // The same ray now goes into the hole.
  const CVector3D<double> deeper = PsParsePoint(Value(Pick(0, 0), "v3ddmctmmPickPoint"));
  EXPECT_LT((deeper - CentreMm()).Length(), (P - CentreMm()).Length() - 2 * m_g);

  ASSERT_EQ(Undo(false), "0");
  EXPECT_TRUE(PsSame(Slice(), slice));
  EXPECT_TRUE(PsSame(Ravo(), ravo));
  EXPECT_TRUE(m_pEngine->m_pOrgan->sculptHistory.empty());
  EXPECT_TRUE(m_pEngine->m_vecSliceVolumeUndo.empty());
  EXPECT_LT((PsParsePoint(Value(Pick(0, 0), "v3ddmctmmPickPoint")) - P).Length(), 1e-3);
  // Nothing left to take back: still 0, nothing changes.
  ASSERT_EQ(Undo(false), "0");
  EXPECT_TRUE(PsSame(Slice(), slice));
}

TEST_F(PickSculpt, UndoTakesBackTheNewestCarvingOrAllOfThem) {
  LoadBall();
  const std::vector<short> slice0 = PsSamples(Slice()), ravo0 = PsSamples(Ravo());
  const CVector3D<double> c = CentreMm();
  // Overlapping ball and cube, then a centre far outside the volume, which carves its face.
  ASSERT_EQ(Sculpt(c + CVector3D<double>(0, -4, 0), 2.0, 1), "0");
  ASSERT_EQ(Sculpt(c + CVector3D<double>(1, -3, 1), 1.5, 0), "0");
  const std::vector<short> slice2 = PsSamples(Slice()), ravo2 = PsSamples(Ravo());
  ASSERT_EQ(Sculpt(c + CVector3D<double>(1e6, 0, 0), 1.0, 1), "0");
  const CPsChange face = PsChanged(Slice(), slice2);
  ASSERT_GT(face.count, 0);
  EXPECT_EQ(face.hi[0], Slice().m_iXMax);

  ASSERT_EQ(Undo(false), "0");
  EXPECT_TRUE(PsSame(Slice(), slice2));
  EXPECT_TRUE(PsSame(Ravo(), ravo2));
  ASSERT_EQ(Sculpt(c, 1.0, 0), "0");
  ASSERT_EQ(Undo(true), "0");
  EXPECT_TRUE(PsSame(Slice(), slice0));
  EXPECT_TRUE(PsSame(Ravo(), ravo0));
  EXPECT_TRUE(m_pEngine->m_pOrgan->sculptHistory.empty());
  EXPECT_TRUE(m_pEngine->m_vecSliceVolumeUndo.empty());
}

TEST_F(PickSculpt, RadiusRoundsHalfToEvenAndTheSmoothingReachesOneVoxelFurther) {
  LoadBall();
  const std::vector<short> slice = PsSamples(Slice()), ravo = PsSamples(Ravo());
  // 0.5 mm voxels: 1.5 voxels round to 2, 2.5 to 2, 3.5 to 4; radius 0 erases the centre alone.
  const struct {
    double dmmRadius;
    int voxels;
  } cases[] = {{0.0, 0}, {0.75, 2}, {1.25, 2}, {1.75, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dmmRadius);
    ASSERT_EQ(Sculpt(CentreMm(), c.dmmRadius, 0), "0");
    for (const CPsChange& change : {PsChanged(Slice(), slice), PsChanged(Ravo(), ravo)}) {
      EXPECT_EQ(change.lo, (std::array<int, 3>{-c.voxels - 1, -c.voxels - 1, m_zc - c.voxels - 1}));
      EXPECT_EQ(change.hi, (std::array<int, 3>{c.voxels + 1, c.voxels + 1, m_zc + c.voxels + 1}));
    }
    ASSERT_EQ(Undo(false), "0");
  }
}

TEST_F(PickSculpt, WithMarkingOnSculptingMarksTheHolderAndLeavesBothVolumes) {
  LoadBall();
  m_pEngine->m_bEnableMarking = true;
  const std::vector<short> slice = PsSamples(Slice()), ravo = PsSamples(Ravo());
  const CByteGrid3D& marks = m_pEngine->m_pOrgan->dataMist;
  const auto marked = [&] {
    return std::count(marks.pucData, marks.pucData + marks.llCount, Organ::kSculptMark);
  };
  ASSERT_EQ(Sculpt(CentreMm(), 1.0, 1), "0");
  EXPECT_EQ(marked(), 33);  // the ball of radius 2 voxels, all of it opaque
  EXPECT_TRUE(PsSame(Slice(), slice));
  EXPECT_TRUE(PsSame(Ravo(), ravo));
  EXPECT_TRUE(m_pEngine->m_vecSliceVolumeUndo.empty());
  ASSERT_EQ(Undo(false), "0");
  EXPECT_EQ(marked(), 0);
  m_pEngine->m_bEnableMarking = false;
}

TEST(PickSculptCommandTable, TheFourCommandsAnswerThroughTheLibrary) {
  enginetest::InFreshChild([] {
    enginetest::CLoadedLibrary lib(frametest::BinFile("libRavoE.so"));
    ASSERT_TRUE(lib.IsLoaded());
    for (const char* name : {"PickPoint", "PickPoint2", "SculptVolume", "UndoSculptVolume"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Value(ReplyOf(lib.Reply(name, enginetest::InstanceParam("CRavoEngine_{none}"))), "ulReturnValue"),
                "4294967295");
    }
  });
}

}  // namespace
