/*
 * Finds the outer boundary of a ring of points that may cross itself, and its area. TraceOutline
 * turns the ring into edges, cuts them where IntersectSegments reports a crossing, then walks the
 * outermost pieces from an extreme point; OutlineArea sums the result. Pieces cut at a crossing
 * store the same computed point, and the walk relies on that to find where they meet.
 */
#include "viewer/model/PolygonOutline.h"

#include <cmath>
#include <numbers>

namespace {

struct OutlineEdge {
  C2DVectorD start;
  C2DVectorD end;
};

bool OutlineNear(const C2DVectorD& a, const C2DVectorD& b) {
  return std::fabs(a.x - b.x) <= kOutlineEpsilon && std::fabs(a.y - b.y) <= kOutlineEpsilon;
}

double Cross(const C2DVectorD& a, const C2DVectorD& b) { return a.x * b.y - a.y * b.x; }
double Dot(const C2DVectorD& a, const C2DVectorD& b) { return a.x * b.x + a.y * b.y; }
C2DVectorD Minus(const C2DVectorD& a, const C2DVectorD& b) { return C2DVectorD{a.x - b.x, a.y - b.y}; }

// Brings an angle into [0, 2π).
double OutlineWrap(double angle) {
  constexpr double kTwoPi = 2 * std::numbers::pi;
  angle = std::fmod(angle, kTwoPi);
  if (angle < 0) angle += kTwoPi;
  // A tiny negative angle plus 2π can round to 2π itself, which has to become 0 to stay in range.
  return angle >= kTwoPi ? 0.0 : angle;
}

double EdgeAngle(const OutlineEdge& edge) {
  const double dx = edge.end.x - edge.start.x, dy = edge.end.y - edge.start.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  // acos covers only 0 to π, so a downward edge is measured by its reverse plus π: (0, -1) gives
  // π/2 + π. An edge without length would yield NaN.
  return dy >= 0 ? std::acos(dx / length) : std::acos(-dx / length) + std::numbers::pi;
}

}  // namespace

BOOL IntersectSegments(const C2DVectorD& p1, const C2DVectorD& p2, const C2DVectorD& q1, const C2DVectorD& q2,
                       C2DVectorD* pCrossing) {
  if (OutlineNear(p1, p2) || OutlineNear(q1, q2)) return FALSE;
  // Neighbouring ring edges share a corner, which must not count as a crossing.
  for (const C2DVectorD& p : {p1, p2})
    for (const C2DVectorD& q : {q1, q2})
      if (OutlineNear(p, q)) return FALSE;
  const C2DVectorD s = Minus(p2, p1);
  const double length = std::sqrt(Dot(s, s));
  const C2DVectorD d{s.x / length, s.y / length};
  const C2DVectorD a = Minus(q1, p1), b = Minus(q2, p1);
  const double v = Cross(d, a), w = Cross(d, b);
  if ((v < 0) == (w < 0)) return FALSE;
  const double along1 = Dot(d, a), along2 = Dot(d, b);
  // v and w are the signed distances of q1 and q2 from the line; exactly one is negative, so w - v
  // is not 0. For P (0,0) to (4,0), q1 (1,-1) and q2 (3,1): v = -1, w = 1, t = (1 - 3) · 1 / 2 + 3
  // = 2.
  const double t = (along1 - along2) * w / (w - v) + along2;
  if (t < 0 || t > length) return FALSE;
  if (pCrossing) *pCrossing = C2DVectorD{p1.x + t * d.x, p1.y + t * d.y};
  return TRUE;
}

BOOL TraceOutline(const std::vector<C2DVectorD>& points, std::vector<C2DVectorD>& outline) {
  outline.clear();
  const std::size_t n = points.size();
  if (n < 2) return FALSE;
  outline.reserve(100);

  std::vector<OutlineEdge> edges;
  for (std::size_t k = 0; k < n; ++k) {
    const C2DVectorD& from = points[k];
    const C2DVectorD& to = points[k == 0 ? n - 1 : k - 1];
    if (!OutlineNear(from, to)) edges.push_back(OutlineEdge{from, to});
  }
  C2DVectorD start = points[0];
  for (std::size_t k = 1; k < n; ++k) {
    const C2DVectorD& p = points[k];
    if (p.y > start.y + kOutlineEpsilon || (std::fabs(p.y - start.y) <= kOutlineEpsilon && p.x < start.x))
      start = p;
  }

  // Split every edge at its crossings; the cut-off ends are appended and are split in turn.
  for (std::size_t f = 0; f < edges.size(); ++f) {
    for (std::size_t g = f + 1; g < edges.size(); ++g) {
      C2DVectorD c;
      if (!IntersectSegments(edges[f].start, edges[f].end, edges[g].start, edges[g].end, &c)) continue;
      // A crossing at the edge's own end leaves that edge whole; cutting there would add a piece
      // of no length, which has no angle.
      if (!(c == edges[f].start) && !(c == edges[f].end)) {
        edges.push_back(OutlineEdge{edges[f].start, c});
        edges[f].start = c;
      }
      if (!(c == edges[g].start) && !(c == edges[g].end)) {
        edges.push_back(OutlineEdge{edges[g].start, c});
        edges[g].start = c;
      }
    }
  }
  if (edges.empty()) return FALSE;
  std::vector<double> angles;
  angles.reserve(edges.size());
  for (const OutlineEdge& edge : edges) angles.push_back(EdgeAngle(edge));

  constexpr double kFullTurn = 2 * std::numbers::pi;
  outline.push_back(start);
  C2DVectorD current = start;
  // No edge led to the start, so a point to its left serves as the previous one, and back points
  // there at π.
  C2DVectorD previous{start.x - 1, start.y};
  double back = std::numbers::pi;
  const std::size_t maxSteps = 4 * edges.size() + 4;
  for (std::size_t steps = 0;; ++steps) {
    double best = kFullTurn;
    C2DVectorD winner;
    for (std::size_t e = 0; e < edges.size(); ++e) {
      const OutlineEdge& edge = edges[e];
      double turn = kFullTurn;
      C2DVectorD other;
      if (edge.start == current && !(edge.end == previous)) {
        turn = OutlineWrap(back - angles[e]);
        other = edge.end;
      } else if (edge.end == current && !(edge.start == previous)) {
        // Walked from its end, the edge points the other way, hence the added π.
        turn = OutlineWrap(back - angles[e] + std::numbers::pi);
        other = edge.start;
      } else {
        continue;
      }
      if (turn < best) {
        best = turn;
        winner = other;
      }
    }
    if (!(best < kFullTurn - kOutlineEpsilon)) break;  // dead end
    // Being back at the start is not enough, since the outline can pass through it more than once;
    // the first step must be about to repeat. The start then stands twice, so the last copy goes.
    if (steps > 0 && current == outline.front() && winner == outline[1]) {
      outline.pop_back();
      return TRUE;
    }
    if (steps == maxSteps) break;  // overlapping collinear edges can keep the walk going
    outline.push_back(winner);
    // Travel goes in direction back - best, and the new way back is its opposite. On a unit square
    // from the top left, the first turn is π, so back becomes π - π - π = -π, the same direction
    // as π; OutlineWrap handles the range.
    back = back - best - std::numbers::pi;
    previous = current;
    current = winner;
  }
  outline.clear();
  return FALSE;
}

double OutlineArea(const std::vector<C2DVectorD>& outline) {
  double sum = 0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const C2DVectorD& p = outline[i];
    const C2DVectorD& before = outline[i == 0 ? outline.size() - 1 : i - 1];
    // For the unit square walked clockwise with y up, only the right side counts: (1 - 0) · (1 +
    // 1) = 2, halved to 1.
    sum += (before.y - p.y) * (p.x + before.x);
  }
  return sum / 2;
}
