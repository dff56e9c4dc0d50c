// Outer boundary of a ring of 2D points that may cross itself, for the polygon's area.
//   IntersectSegments: the crossing point of segments P1P2 and Q1Q2. No crossing (FALSE) when a
//   segment is degenerate, when the segments share an end (within kOutlineEpsilon on both axes), unless
//   exactly one of Q1, Q2 lies strictly right of P1P2 (cross product below 0: an end touching P1P2
//   from that side counts, collinear segments never cross), or when the crossing lies outside P1P2.
//   TraceOutline: splits the ring's edges at their crossings and walks the outer boundary from the
//   point of greatest y (smallest x among ties within kOutlineEpsilon), always taking the edge of the
//   smallest turn from the way back. The outline has no repeated closing point and is ordered so that
//   OutlineArea is positive. FALSE (empty outline) for fewer than two points, no edges, a dead end,
//   or a walk longer than 4 × edges + 4 steps (rings with overlapping collinear edges).
#pragma once
#include <vector>

#include "platform/wintypes.h"
#include "viewer/model/Vector2D.h"

// 1e-6 in single precision.
constexpr double kOutlineEpsilon = static_cast<double>(1e-6f);

BOOL IntersectSegments(const C2DVectorD& p1, const C2DVectorD& p2, const C2DVectorD& q1, const C2DVectorD& q2,
                       C2DVectorD* pCrossing);
BOOL TraceOutline(const std::vector<C2DVectorD>& points, std::vector<C2DVectorD>& outline);
// ½ Σ (y of the previous point − y) × (x + x of the previous point), the previous of the first being
// the last.
double OutlineArea(const std::vector<C2DVectorD>& outline);
