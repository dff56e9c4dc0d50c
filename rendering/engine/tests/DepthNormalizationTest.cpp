// Depth normalisation of perspective renders: the clamp at the near and far planes, the packing of
// strided rows and what stays of the buffer behind the packed values.
#include <gtest/gtest.h>

#include <vector>

#include "rendering/engine/DepthNormalization.h"

namespace depthtest {

constexpr float kPad = 777.0f;

TEST(DepthNormalization, ClampsAndPacksStridedRows) {
  // 3 x 2 pixels in rows of 5 floats; the last two of each row are padding.
  std::vector<float> depth = {
      -0.5f,  3.0f,    -1.0f,   kPad, kPad,  // nearer than the near plane, behind the eye, on it
      -5000.0f, -6000.0f, -2500.5f, kPad, kPad,  // on the far plane, beyond it, half way
  };
  NormalizePerspectiveDepth(depth.data(), 3, 2, 5);
  const std::vector<float> want = {
      0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f,  // packed, one value per pixel
      -5000.0f, -2500.5f,                  // clamped depths of the second row left behind
      kPad, kPad,                          // padding untouched
  };
  EXPECT_EQ(depth, want);
}

TEST(DepthNormalization, OtherPlanesAndEdges) {
  std::vector<float> depth = {-1.0f, -2.0f, -6.0f, -10.0f, -11.0f, 0.0f};
  NormalizePerspectiveDepth(depth.data(), 2, 3, 2, 2.0, 10.0);  // stride = width: in place
  EXPECT_EQ(depth, (std::vector<float>{0.0f, 0.0f, 0.5f, 1.0f, 1.0f, 0.0f}));

  // Nothing happens to a stride below the width or an empty image.
  std::vector<float> kept = {-3.0f, -4.0f, -5.0f, -6.0f};
  const std::vector<float> before = kept;
  NormalizePerspectiveDepth(kept.data(), 2, 2, 1);
  NormalizePerspectiveDepth(kept.data(), 0, 2, 2);
  NormalizePerspectiveDepth(kept.data(), 2, 0, 2);
  EXPECT_EQ(kept, before);
}

}  // namespace depthtest
