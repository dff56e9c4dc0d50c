// Hit tests on a VOI's opacity-curve outline (the polyline of CVOI2::GetOpacityCurveOutline in
// (data level, opacity) coordinates), with tolerances tx along the data axis and ty along the
// opacity axis; distances are measured in tolerance units. Points and segments are numbered from 1
// (segment k joins points k and k + 1); 0 means no hit. A tolerance of 0 or an empty list hits
// nothing.
// - CHitOnPoints: the first point inside the ellipse of half-axes tx, ty around the mouse.
// - CHitOnLine: the first segment within one unit (its projection inside the segment).
// - CHitOnArea: 1 when the mouse lies on the inner side of every segment that is not on the
//   baseline (both ends at opacity 0), so under the ramps and plateaus; a mouse below 0 is outside.
#pragma once
#include <vector>

struct CVOIPointF {
  float x = 0.0f;
  float y = 0.0f;
};

class CHitTest {
 public:
  CHitTest(std::vector<CVOIPointF> points, float tx, float ty) : m_points(std::move(points)), m_tx(tx), m_ty(ty) {}
  virtual ~CHitTest() = default;
  virtual int HitTest(float x, float y) const = 0;

 protected:
  std::vector<CVOIPointF> m_points;
  float m_tx;
  float m_ty;
};

class CHitOnPoints : public CHitTest {
 public:
  using CHitTest::CHitTest;
  int HitTest(float x, float y) const override;
};

class CHitOnLine : public CHitTest {
 public:
  using CHitTest::CHitTest;
  int HitTest(float x, float y) const override;
};

class CHitOnArea : public CHitTest {
 public:
  using CHitTest::CHitTest;
  int HitTest(float x, float y) const override;
};

// The result of testing one VOI: point and segment number, inside flag and the VOI's curve type;
// all 0 when nothing was tested.
struct CVOIHitRecord {
  int iPoint = 0;
  int iSegment = 0;
  int iInside = 0;
  int iCurveType = 0;
};
