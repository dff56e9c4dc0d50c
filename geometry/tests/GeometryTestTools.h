// Helpers the geometry tests share: vector comparison and node parsing.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "geometry/Vector3D.h"
#include "nodetree/Node.h"

namespace geomtest {

using V = CVector3D<double>;
inline constexpr double kPi = 3.141592653589793;

inline void ExpectNear(const V& a, const V& b, double tolerance = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A node read from its text; the parse must succeed.
inline CNode Parse(const std::string& text) {
  std::istringstream in(text);
  CNode node(in);
  EXPECT_EQ(node.GetParseResult(), 0) << text;
  return node;
}

}  // namespace geomtest
