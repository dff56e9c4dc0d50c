// Cutting planes and the clipping cylinder in the ray caster's frame: the (z, x, y) order, the turn
// about index zero, the voxel ratio, zero normals and the list and count rules.
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "rendering/engine/CuttingPlanes.h"

namespace cuttest {

// Both arrays are in (z, x, y) order. state is compared with the plane's enabled field: 1 for a
// plane with a usable normal, 2 for one whose normal is zero.
struct PlaneWant {
  double point[3];
  double normal[3];
  std::int32_t state;
};

TEST(CuttingPlanes, TransformTable) {
  constexpr double pi = std::numbers::pi;
  // Six values per plane: the normal (x, y, z), then the point (x, y, z). The point (300, 100, 50)
  // is reordered to (50, 300, 100) and divided by the ratio 2 to (25, 150, 50). Without a turn,
  // adding and subtracting m cancel out.
  const std::vector<double> example = {1, 2, 3, 300, 100, 50};
  const std::vector<double> twoPlanes = {1, 2, 3, 300, 100, 50, 0, 0, 0, 256, 256, 200};
  // The normal (0, 1, 0) turns by -π/2 to (1, 0, 0), which is (0, 1, 0) in (z, x, y) order. As a
  // direction it takes neither the shift by m nor the ratio.
  const std::vector<double> turned = {0, 1, 0, 11, 0, 0};
  const struct {
    const char* name;
    int count;
    const std::vector<double>* list;
    CVector3D<double> m;
    double theta, ratio;
    bool set;
    std::vector<PlaneWant> want;
  } cases[] = {
      {"unturned, shifted and halved", 1, &example, {-256, -256, -200}, 0.0, 2.0, true,
       {{{25, 150, 50}, {3, 1, 2}, 1}}},
      {"zero normal", 2, &twoPlanes, {-256, -256, -200}, 0.0, 2.0, true,
       {{{25, 150, 50}, {3, 1, 2}, 1}, {{100, 128, 128}, {0, 0, 0}, 2}}},
      {"first count planes only", 1, &twoPlanes, {0, 0, 0}, 0.0, 1.0, true, {{{50, 300, 100}, {3, 1, 2}, 1}}},
      // (11, 0, 0) + m = (1, 0, 0) turns by -π/2 to (0, -1, 0); - m gives (10, -1, 0).
      {"quarter turn about index zero", 1, &turned, {-10, 0, 0}, pi / 2, 2.0, true,
       {{{0, 5, -0.5}, {0, 1, 0}, 1}}},
      {"count 0 with a list", 0, &example, {0, 0, 0}, 0.0, 1.0, true, {}},
      {"negative count", -3, &example, {0, 0, 0}, 0.0, 1.0, true, {}},
      {"no list", 2, nullptr, {0, 0, 0}, 0.0, 1.0, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CRayCutPlane> out(3);  // the output is emptied first
    // The result tells whether a list was given, not whether planes came out: a count of 0 or less
    // with a list returns true, a null list returns false, and the output is empty in both cases.
    EXPECT_EQ(TransformCuttingPlanes(c.count, c.list ? c.list->data() : nullptr, c.m, c.theta, c.ratio, out), c.set);
    ASSERT_EQ(out.size(), c.want.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      for (int a = 0; a < 3; ++a) {
        // The tolerance covers the quarter turn, where the cosine of the rounded π/2 is about
        // 6e-17 and not 0.
        EXPECT_NEAR(out[i].point[a], c.want[i].point[a], 1e-12) << "plane " << i << " point " << a;
        EXPECT_NEAR(out[i].normal[a], c.want[i].normal[a], 1e-12) << "plane " << i << " normal " << a;
      }
      EXPECT_EQ(out[i].enabled, c.want[i].state) << "plane " << i;
    }
  }
}

TEST(CuttingPlanes, ClipCylinderTable) {
  // radius, axis (x, y, z), point (x, y, z)
  const std::vector<double> one = {10, 1, 2, 3, 4, 6, 8};
  // Seven values per cylinder; the second and third hold other numbers, so reading the wrong one
  // would change the radius, axis and point.
  const std::vector<double> three = {10, 1, 2, 3, 4, 6, 8, 99, 9, 9, 9, 9, 9, 9, 5, 5, 5, 5, 5, 5, 5};
  const struct {
    const char* name;
    int count;
    const std::vector<double>* list;
    std::int32_t state;
  } cases[] = {
      {"one", 1, &one, CClipCylinder::kSet},
      {"the first of three", 3, &three, CClipCylinder::kSet},
      {"count 0", 0, &one, CClipCylinder::kNone},
      {"negative count", -1, &one, CClipCylinder::kNone},
      {"no list", 1, nullptr, CClipCylinder::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CClipCylinder cylinder;
    // Starting from kSet shows that the function itself writes kNone when there is no cylinder.
    cylinder.state = CClipCylinder::kSet;
    TransformClipCylinder(c.count, c.list ? c.list->data() : nullptr, 2.0, cylinder);
    EXPECT_EQ(cylinder.state, c.state);
    if (c.state != CClipCylinder::kSet) continue;
    EXPECT_EQ(cylinder.radiusSq, 25.0);  // (10 / 2)²
    // The point (4, 6, 8) halves to (2, 3, 4) and is reordered to (4, 2, 3). These values are
    // exact in binary, so no tolerance is needed.
    const double point[3] = {4, 2, 3}, axis[3] = {3, 1, 2};  // (z, x, y); only the point is halved
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(cylinder.point[a], point[a]) << a;
      EXPECT_EQ(cylinder.axis[a], axis[a]) << a;
    }
  }
}

}  // namespace cuttest
