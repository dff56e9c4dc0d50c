// Render job records, the byte grid's re-dimensioning, the range copy of look-up-table entries,
// the octant order and the kernel grid.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "rendering/render/OctantOrder.h"
#include "rendering/render/RenderRecords.h"

namespace {

TEST(RenderRecords, NewResultIsEmpty) {
  const CRenderResult r;
  EXPECT_EQ(r.iWidth | r.iHeight | r.iBytePerPixel | r.iBytePerPixel2, 0);
  EXPECT_EQ(r.ulElapsedTime | r.ulImageType, 0u);
  EXPECT_EQ(r.pucImage, nullptr);
  EXPECT_EQ(r.pucImage2, nullptr);
  EXPECT_TRUE(r.strThreadId.empty() && r.strInstanceId.empty() && r.strBinaryPart.empty());
}

TEST(RenderRecords, EyeAndUpAreNormalisedEachOnItsOwn) {
  CCameraVectors camera;
  camera.v3ddPoi = {1, 2, 3};
  SetNormalisedEyeAndUp(camera, {0, 0, 2}, {0, 3, 0});
  EXPECT_EQ(camera.v3ddEye, CVector3D<double>(0, 0, 1));
  EXPECT_EQ(camera.v3ddUp, CVector3D<double>(0, 1, 0));
  EXPECT_EQ(camera.v3ddPoi, CVector3D<double>(1, 2, 3));
  // Not made orthogonal to each other.
  SetNormalisedEyeAndUp(camera, {3, 4, 0}, {0, 3, 4});
  EXPECT_EQ(camera.v3ddEye, CVector3D<double>(0.6, 0.8, 0));
  EXPECT_EQ(camera.v3ddUp, CVector3D<double>(0, 0.6, 0.8));
  // A zero eye gives NaN; the up vector is still computed.
  SetNormalisedEyeAndUp(camera, {0, 0, 0}, {2, 0, 0});
  EXPECT_TRUE(std::isnan(camera.v3ddEye.x) && std::isnan(camera.v3ddEye.y) && std::isnan(camera.v3ddEye.z));
  EXPECT_EQ(camera.v3ddUp, CVector3D<double>(1, 0, 0));

  CVector3D<double> p;
  CopyPoint(p, {1.5, -2.5, 3.25});
  EXPECT_EQ(p, CVector3D<double>(1.5, -2.5, 3.25));
}

// A name long enough to need its own heap block, so that copying it allocates.
const std::wstring kLongName(64, L'v');

TEST(RenderRecords, VoiRangeCopy) {
  CVOI2 source[3];
  for (int i = 0; i < 3; ++i) {
    source[i].iWindowLevel = 100 * i;
    source[i].iWindowWidth = -i;
    source[i].fWindowSharpness = 0.5f * i;
    source[i].iCtValueMin = i - 10;
    source[i].iCtValueMax = i + 10;
    source[i].iOpacityCurveType = i;
    source[i].fOpacity = 0.25f * i;
    for (int c = 0; c < 6; ++c) source[i].aucColor[c] = static_cast<unsigned char>(40 * i + c);
    source[i].bIsEnabled = i % 2 == 0;
    source[i].strName = kLongName + std::to_wstring(i);
  }
  alignas(CVOI2) unsigned char storage[sizeof(CVOI2) * 3];
  CVOI2* dest = reinterpret_cast<CVOI2*>(storage);
  CVOI2* end = CopyVOI2Range(source, source + 3, dest);
  EXPECT_EQ(end, dest + 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dest[i].iWindowLevel, 100 * i);
    EXPECT_EQ(dest[i].iWindowWidth, -i);
    EXPECT_EQ(dest[i].fWindowSharpness, 0.5f * i);
    EXPECT_EQ(dest[i].iCtValueMin, i - 10);
    EXPECT_EQ(dest[i].iCtValueMax, i + 10);
    EXPECT_EQ(dest[i].iOpacityCurveType, i);
    EXPECT_EQ(dest[i].fOpacity, 0.25f * i);
    EXPECT_EQ(dest[i].aucColor[5], 40 * i + 5);
    EXPECT_EQ(dest[i].bIsEnabled, i % 2 == 0);
    EXPECT_EQ(dest[i].strName, source[i].strName);
    dest[i].~CVOI2();
  }
  EXPECT_EQ(CopyVOI2Range(source, source, dest), dest);
}

TEST(ByteGrid, ResizeKeepsGrowsAndShrinks) {
  CByteGrid3D grid;
  ASSERT_TRUE(grid.Resize(4, 3, 2));
  EXPECT_EQ(grid.llCount, 24u);
  EXPECT_EQ(grid.llPlaneSize, 12u);
  EXPECT_EQ(grid.llPlaneCount, 2u);
  EXPECT_EQ(std::count(grid.pucData, grid.pucData + 24, 0), 24);
  grid.dSpacingX = 0.5;
  grid.pucData[7] = 99;
  // Same count, other extents: buffer and contents stay, the extents change, spacing untouched.
  unsigned char* const buffer = grid.pucData;
  ASSERT_TRUE(grid.Resize(2, 3, 4));
  EXPECT_EQ(grid.pucData, buffer);
  EXPECT_EQ(grid.pucData[7], 99);
  EXPECT_EQ(grid.llDimX, 2u);
  EXPECT_EQ(grid.llDimY, 3u);
  EXPECT_EQ(grid.llDimZ, 4u);
  EXPECT_EQ(grid.llPlaneSize, 6u);
  EXPECT_EQ(grid.dSpacingX, 0.5);
  // Fewer cells: a new, all-zero buffer.
  ASSERT_TRUE(grid.Resize(2, 2, 2));
  EXPECT_EQ(grid.llCount, 8u);
  EXPECT_EQ(std::count(grid.pucData, grid.pucData + 8, 0), 8);
  // More cells: a new, all-zero buffer.
  ASSERT_TRUE(grid.Resize(5, 5, 5));
  EXPECT_EQ(grid.llCount, 125u);
  EXPECT_EQ(std::count(grid.pucData, grid.pucData + 125, 0), 125);
  // Nothing at all: empty.
  EXPECT_FALSE(grid.Resize(0, 0, 0));
  EXPECT_EQ(grid.pucData, nullptr);
  EXPECT_EQ(grid.llCount | grid.llPlaneSize | grid.llPlaneCount | grid.llDimX | grid.llDimY | grid.llDimZ, 0u);
}

TEST(ByteGrid, FailuresLeaveAnEmptyGrid) {
  // A count that does not fit in 64 bits, and one no allocator can give.
  const std::uint64_t big = std::uint64_t{1} << 32;
  const struct {
    const char* what;
    std::uint64_t x, y, z;
  } cases[] = {
    {"wrapping product", big, big, 2},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // their allocators stop the process on such a request
    {"out of memory", big, big / 2, 1},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CByteGrid3D grid;
    ASSERT_TRUE(grid.Resize(3, 3, 3));
    EXPECT_FALSE(grid.Resize(c.x, c.y, c.z));
    EXPECT_EQ(grid.pucData, nullptr);
    EXPECT_EQ(grid.llCount | grid.llPlaneSize | grid.llPlaneCount | grid.llDimX | grid.llDimY | grid.llDimZ, 0u);
    ASSERT_TRUE(grid.Resize(2, 2, 2));  // usable again
  }
}

TEST(ByteGrid, LentMemory) {
  unsigned char memory[100];
  std::fill_n(memory, 100, 0xAB);
  CByteGrid3D grid(memory, 100);
  EXPECT_FALSE(grid.Resize(5, 5, 5));  // 125 > 100
  EXPECT_EQ(grid.pucData, nullptr);
  EXPECT_EQ(grid.llDimX, 0u);
  ASSERT_TRUE(grid.Resize(4, 5, 5));
  EXPECT_EQ(grid.pucData, memory);
  EXPECT_EQ(grid.pucData[99], 0xAB);  // lent memory is not cleared
  ASSERT_TRUE(grid.Resize(2, 2, 2));  // fewer cells: the same memory
  EXPECT_EQ(grid.pucData, memory);
  EXPECT_EQ(grid.llCount, 8u);
  EXPECT_FALSE(grid.Resize(0, 3, 3));
  EXPECT_EQ(grid.pucData, nullptr);
  EXPECT_EQ(grid.pExternalMemory, memory);  // still lent
}

TEST(OctantOrder, FromDirections) {
  const struct {
    double x, y, z;
    int order[8];
  } cases[] = {
      {1, 1, 1, {7, 6, 5, 3, 4, 2, 1, 0}},
      {-1, -1, -1, {0, 1, 2, 4, 3, 5, 6, 7}},
      {0, 0, 0, {7, 6, 5, 3, 4, 2, 1, 0}},  // zero counts as positive
      {0.5, -2, 0, {5, 4, 7, 1, 6, 0, 3, 2}},
  };
  for (const auto& c : cases) {
    COctantOrder o;
    OctantOrderFromDirection(c.x, c.y, c.z, o);
    EXPECT_EQ(std::vector<int>(o.aiOrder, o.aiOrder + 8), std::vector<int>(c.order, c.order + 8))
        << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(o.iXWeight, 1);
    EXPECT_EQ(o.iYWeight, 2);
    EXPECT_EQ(o.iZWeight, 4);
  }
}

TEST(KernelGrid, LayoutAndRelease) {
  CKernelGrid grid(0.25, 0.5, 0.75);
  EXPECT_EQ(grid.m_llReserved, 0);
  EXPECT_EQ(grid.m_bNotOwned, 0);
  ASSERT_EQ(grid.m_llCount, 125);
  EXPECT_EQ(std::count(grid.m_pdData, grid.m_pdData + 125, 0.0), 125);
  EXPECT_EQ(grid.m_llRowStride, 5);
  EXPECT_EQ(grid.m_llPlaneStride, 25);
  EXPECT_EQ(grid.m_allExtent[0] * grid.m_allExtent[1] * grid.m_allExtent[2], 125);
  EXPECT_EQ(grid.m_dSpacingX, 0.25);
  EXPECT_EQ(grid.m_dSpacingY, 0.5);
  EXPECT_EQ(grid.m_dSpacingZ, 0.75);
  grid.At(4, 3, 2) = 1.5;
  EXPECT_EQ(grid.m_pdData[4 + 5 * 3 + 25 * 2], 1.5);
  grid.Release();
  EXPECT_EQ(grid.m_llCount, 0);
  EXPECT_EQ(grid.m_pdData, nullptr);

  // Elements the grid does not own are left to their owner.
  double outside[125] = {};
  CKernelGrid lent(1, 1, 1);
  lent.Release();
  lent.m_bNotOwned = 1;
  lent.m_pdData = outside;
  lent.m_llCount = 125;
  lent.Release();
  EXPECT_EQ(lent.m_pdData, nullptr);
}

}  // namespace
