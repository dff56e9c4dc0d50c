/*
 * Turns a centre line with one radius per point into a lit triangle mesh, and builds, hit-tests,
 * stores and draws a tube defined by control points. Edits change the control curve, the radii and
 * the marker spheres together; Rebuild then samples the spline and derives sample spheres, the
 * cones between them and the centre line of the mesh from it. Until Rebuild runs, the body still
 * shows the previous samples. Hit tests map samples back to control points, and the composite
 * drawing settles visibility with stencil masks before it draws any colour.
 */
#include "geometry/Tube.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/DebugOutput.h"
#include "nodetree/Node.h"
#include "platform/gl/Gl.h"
#include "platform/text/NumberText.h"

namespace {

using Vec3 = CVector3D<double>;
// This makes 21 vertices per ring; the last repeats the first at 2 pi and closes the surface.
constexpr int kRingSteps = 20;  // ring vertices at k * pi / 10, k = 0 ... 20

// Where the mesh goes: the arrays Draw replays.
struct ArraySink {
  std::vector<double>& data;  // normal, then vertex, per vertex
  std::vector<CPrimitiveTube::MeshRun>& runs;
  void Begin(GLenum mode) {
    // A run starts at the number of vertices stored so far. A cap's opening fan has 22 vertices,
    // or 132 doubles, so a run begun right after it in an empty array has first = 22.
    runs.push_back({static_cast<unsigned>(mode), static_cast<int>(data.size() / 6), 0});
  }
  void Vertex(const Vec3& n, const Vec3& v) {
    // The order of normal and vertex must match the pointers set in DrawArrays. Begin must have
    // been called, since the count goes to the last run.
    data.insert(data.end(), {n.x, n.y, n.z, v.x, v.y, v.z});
    ++runs.back().count;
  }
  void End() {}
};

// One vertex of the surface with its normal, both turned into OpenGL axes.
template <class Sink>
void Emit(Sink& sink, const Vec3& normal, const Vec3& vertex) {
  sink.Vertex(normal.ToOpenGL(), vertex.ToOpenGL());
}

// Unit direction at polar angle theta from the pole and ring angle phi in the frame (n, b).
Vec3 CapDirection(const Vec3& pole, const Vec3& n, const Vec3& b, double theta, double phi) {
  // Theta 0 gives the pole and pi / 2 the ring in the plane of n and b; the result has unit length
  // as long as the three axes are orthonormal, so it can serve as the normal too.
  return pole * std::cos(theta) + (n * std::cos(phi) + b * std::sin(phi)) * std::sin(theta);
}

// A polar cap around centre: a fan from the pole, then strips ring by ring up to lastTheta.
// Negative ring angles wind the faces outward when the frame turns positively about the pole's
// opposite (start cap, sphere); positive ones when it turns about the pole (end cap, sphere top).
template <class Sink>
void EmitCap(Sink& sink, const Vec3& centre, double radius, const Vec3& pole, const Vec3& n, const Vec3& b,
             double thetaStep, int bands, double phiSign) {
  auto vertex = [&](double theta, int k) {
    const Vec3 d = CapDirection(pole, n, b, theta, phiSign * k * std::numbers::pi / 10.0);
    Emit(sink, d, centre + d * radius);
  };
  sink.Begin(GL_TRIANGLE_FAN);
  Emit(sink, pole, centre + pole * radius);
  for (int k = 0; k <= kRingSteps; ++k) vertex(thetaStep, k);
  sink.End();
  // The fan covers the first band, so the strips start at 1 and end at bands * thetaStep: 10 bands
  // of pi / 20 make a hemisphere.
  for (int j = 1; j < bands; ++j) {
    sink.Begin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= kRingSteps; ++k) {
      vertex(j * thetaStep, k);
      vertex((j + 1) * thetaStep, k);
    }
    sink.End();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CPrimitiveTube

bool CPrimitiveTube::SetCentreLine(const std::vector<Vec3>& points, const std::vector<double>& radii) {
  // Lists of different length are refused and the previous centre line stays in place.
  if (points.size() != radii.size()) return false;
  m_vecv3ddPoints = points;
  m_vecdRadius = radii;
  return true;
}

// Uses the segment that starts at the point, and for the last point the one that ends there, so
// the last two points share a tangent. Coincident points, a single point or a bad index give the
// zero vector.
Vec3 CPrimitiveTube::TangentAt(int i) const {
  const int n = static_cast<int>(m_vecv3ddPoints.size());
  if (n < 2 || i < 0 || i >= n) return Vec3();
  const Vec3 d = i == n - 1 ? m_vecv3ddPoints[static_cast<std::size_t>(n - 1)] -
                               m_vecv3ddPoints[static_cast<std::size_t>(n - 2)]
                         : m_vecv3ddPoints[static_cast<std::size_t>(i + 1)] -
                               m_vecv3ddPoints[static_cast<std::size_t>(i)];
  const double length = d.Length();
  return length > 0 ? d / length : Vec3();
}

// Builds a frame from the tangent alone, without regard to neighbouring points. The first axis is
// horizontal and perpendicular to the tangent: tangent (1, 0, 0) gives n = (0, -1, 0) and b = (0,
// 0, -1).
void CPrimitiveTube::FrameAt(int i, Vec3& n, Vec3& b) const {
  const int count = static_cast<int>(m_vecv3ddPoints.size());
  if (i < 0 || i >= count) {
    n = b = Vec3();
    return;
  }
  const Vec3 t = TangentAt(i);
  const double h = t.z < 0 ? 1.0 : -1.0;
  Vec3 w(-t.y * h, t.x * h, 0.0);
  // A tangent along z has no horizontal part to turn, so the x axis stands in; dividing by the
  // near-zero length would break the frame.
  if (w.LengthSquared() < m_tfZeroLimit) w = Vec3(h, 0.0, 0.0);
  n = w / w.Length();
  b = t.Cross(n);
}

void CPrimitiveTube::Draw() {
  if (!IsVisible()) return;
  // List name 0 means no display list: the colour and the arrays are sent directly.
  if (GetListName() == 0) {
    ApplyColor();
    DrawArrays();
    return;
  }
  COpenGLDisplayList::Draw();
}

void CPrimitiveTube::DrawArrays() const {
  // The arrays are built again whenever the centre line, the radii or the zero limit changed.
  if (!m_bMeshCached || m_meshPoints != m_vecv3ddPoints || m_meshRadii != m_vecdRadius ||
      m_meshZeroLimit != m_tfZeroLimit) {
    m_meshData.clear();
    m_meshRuns.clear();
    ArraySink sink{m_meshData, m_meshRuns};
    EmitMesh(sink);
    // The copies record what the mesh was built from, so a later change to any input is noticed
    // without a separate flag.
    m_meshPoints = m_vecv3ddPoints;
    m_meshRadii = m_vecdRadius;
    m_meshZeroLimit = m_tfZeroLimit;
    m_bMeshCached = true;
  }
  // Besides saving work, this keeps the pointer to the last six values below within the array.
  if (m_meshData.empty()) return;
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  // An array the caller left enabled would be read along with the mesh through a pointer that does
  // not belong to it.
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_EDGE_FLAG_ARRAY);
  glDisableClientState(GL_INDEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
  const GLsizei stride = 6 * sizeof(double);
  glNormalPointer(GL_DOUBLE, stride, m_meshData.data());
  // Each vertex takes 48 bytes, and its position begins three doubles after its normal.
  glVertexPointer(3, GL_DOUBLE, stride, m_meshData.data() + 3);
  for (const MeshRun& run : m_meshRuns) glDrawArrays(static_cast<GLenum>(run.mode), run.first, run.count);
  glPopClientAttrib();
  // The current normal as immediate mode leaves it: the last vertex's.
  const double* last = m_meshData.data() + m_meshData.size() - 6;
  // OpenGL leaves the current normal undefined after drawing with a normal array, so it is set
  // explicitly.
  glNormal3d(last[0], last[1], last[2]);
}

// Emits a sphere for one point, otherwise the body segments followed by two hemispherical caps. No
// points, or a radius list of another length, emit nothing. Normals are the ring directions, so a
// change of radius along a segment does not tilt them.
template <class Sink>
void CPrimitiveTube::EmitMesh(Sink& sink) const {
  const std::size_t count = m_vecv3ddPoints.size();
  if (count == 0 || m_vecdRadius.size() != count) return;
  const std::vector<Vec3>& p = m_vecv3ddPoints;
  const std::vector<double>& r = m_vecdRadius;

  if (count == 1) {
    const Vec3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // From the pole -z over the bands up to 9 pi / 10 (negative ring angles), then the fan to +z.
    EmitCap(sink, p[0], r[0], -z, x, y, std::numbers::pi / 10.0, 9, -1.0);
    sink.Begin(GL_TRIANGLE_FAN);
    Emit(sink, z, p[0] + z * r[0]);
    for (int k = 0; k <= kRingSteps; ++k) {
      // The ring is the one the last strip ended on; positive angles run it the other way round,
      // as this fan is seen from the opposite pole.
      const Vec3 d = CapDirection(-z, x, y, 9.0 * std::numbers::pi / 10.0, k * std::numbers::pi / 10.0);
      Emit(sink, d, p[0] + d * r[0]);
    }
    sink.End();
    return;
  }

  const int n = static_cast<int>(count);
  Vec3 frameN, frameB;
  FrameAt(0, frameN, frameB);
  // Stops before the last segment, which the block below draws: four points give two passes here,
  // and two points give none.
  for (int i = 0; i + 2 < n; ++i) {
    const Vec3 t0 = TangentAt(i), t1 = TangentAt(i + 1);
    const Vec3& a = p[static_cast<std::size_t>(i)];
    const Vec3& c = p[static_cast<std::size_t>(i + 1)];
    const double ra = r[static_cast<std::size_t>(i)], rc = r[static_cast<std::size_t>(i + 1)];
    Vec3 turned = frameN;
    sink.Begin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= kRingSteps; ++k) {
      const double phi = k * std::numbers::pi / 10.0;
      Vec3 dir = frameN * std::cos(phi) + frameB * std::sin(phi);
      dir = dir / dir.Length();
      // Projects the ring direction into the plane perpendicular to the next tangent. On a
      // straight stretch t1 equals t0 and the direction comes back unchanged; when the product
      // nearly vanishes, the old direction is kept instead of being divided by almost zero.
      turned = t1.Cross(dir.Cross(t0));
      turned = turned.LengthSquared() < m_tfZeroLimit ? dir : turned / turned.Length();
      Emit(sink, turned, c + turned * rc);
      Emit(sink, dir, a + dir * ra);
    }
    sink.End();
    // The loop ended at 2 pi, where dir is back at frameN, so turned is that axis carried into the
    // next segment. Passing it on keeps the rings from twisting at every bend, which a fresh frame
    // per point could cause.
    frameN = turned;
    frameB = t1.Cross(frameN);
  }
  {
    Vec3 lastN, lastB, prevN, prevB;
    // Both ends of the last segment have the same tangent and therefore the same frame. The end
    // cap uses that frame as well, so its rim meets this ring vertex for vertex.
    FrameAt(n - 1, lastN, lastB);
    FrameAt(n - 2, prevN, prevB);
    const Vec3& a = p[count - 2];
    const Vec3& c = p[count - 1];
    sink.Begin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= kRingSteps; ++k) {
      const double phi = k * std::numbers::pi / 10.0;
      const Vec3 dc = lastN * std::cos(phi) + lastB * std::sin(phi);
      const Vec3 da = prevN * std::cos(phi) + prevB * std::sin(phi);
      Emit(sink, dc, c + dc * r[count - 1]);
      Emit(sink, da, a + da * r[count - 2]);
    }
    sink.End();
  }
  Vec3 capN, capB;
  FrameAt(0, capN, capB);
  // The cap opens against the tangent, and its frame is the one the first ring started from, so
  // the rims coincide.
  EmitCap(sink, p[0], r[0], -TangentAt(0), capN, capB, std::numbers::pi / 20.0, 10, -1.0);
  FrameAt(n - 1, capN, capB);
  EmitCap(sink, p[count - 1], r[count - 1], TangentAt(n - 1), capN, capB, std::numbers::pi / 20.0, 10, 1.0);
}

// ---------------------------------------------------------------------------------------------
// CTube2

CTube2::CTube2() {
  m_controlCurve.m_bRecordOperation = true;
  m_mesh.SetColor(kDefaultColor);
}

// The mesh keeps its old centre line until the next Rebuild; the drawing methods skip a tube
// without control points, so it does not show meanwhile.
void CTube2::ClearAll() {
  m_controlCurve.Clear();
  m_vecSampledSpheres.clear();
  m_vecControlSpheres.clear();
  vecdRadius.clear();
  m_vecSampledCones.clear();
}

bool CTube2::AddControlPoint(const CVector3D<double>& point, double radius) {
  // The curve goes first: if it refuses the point, the radii and markers are untouched and the
  // three lists stay parallel.
  if (!m_controlCurve.Append(point)) return false;
  vecdRadius.push_back(radius);
  m_vecControlSpheres.emplace_back(point, radius);
  return true;
}

bool CTube2::InsertControlPoint(int index, const CVector3D<double>& point, double radius) {
  // A negative index would make the curve insert at its head while the radii went nowhere.
  if (index < 0 || index > m_controlCurve.Count()) return false;
  if (!m_controlCurve.Add(index, point)) return false;
  const auto at = static_cast<std::ptrdiff_t>(index);
  vecdRadius.insert(vecdRadius.begin() + at, radius);
  m_vecControlSpheres.insert(m_vecControlSpheres.begin() + at, CSphere<double>(point, radius));
  return true;
}

bool CTube2::RemoveControlPoint(int index) {
  if (!m_controlCurve.Remove(index)) return false;
  const auto at = static_cast<std::ptrdiff_t>(index);
  // The lists are checked one by one, so a radius list shorter than the curve does not lead to an
  // erase past its end.
  if (index < static_cast<int>(vecdRadius.size())) vecdRadius.erase(vecdRadius.begin() + at);
  if (index < static_cast<int>(m_vecControlSpheres.size()))
    m_vecControlSpheres.erase(m_vecControlSpheres.begin() + at);
  return true;
}

CTruncatedCone<double> CTube2::MakeCone(const Vec3& a, const Vec3& b, double ra, double rb) {
  return CTruncatedCone<double>(a, b, ra, rb);
}

// Keeps one cone fewer than spheres, with cone k joining spheres k and k + 1. The mesh is not
// updated here.
bool CTube2::AppendSample(const CVector3D<double>& point, double radius) {
  if (!m_vecSampledSpheres.empty()) {
    const CSphere<double>& last = m_vecSampledSpheres.back();
    // The cone must be built before the new sphere is stored, because growing the vector can
    // invalidate the reference to the last one.
    m_vecSampledCones.push_back(MakeCone(last.v3dtfPosition, point, last.GetRadius(), radius));
  }
  m_vecSampledSpheres.emplace_back(point, radius);
  return true;
}

// Recomputes everything derived from the control points; call it after edits to points, radii,
// accuracy or tension.
void CTube2::Rebuild() {
  m_spline.Clear();
  m_vecSampledSpheres.clear();
  m_vecSampledCones.clear();
  for (std::int64_t i = 0; i < m_controlCurve.Count(); ++i)
    m_spline.m_vecv3ddControlPoints.push_back(m_controlCurve.PointAt(static_cast<double>(i)));
  // Build gets a copy, so the control radii keep the values the user set.
  std::vector<double> radii = vecdRadius;
  m_spline.Build(m_tfAccuracy, m_tfTension, radii);
  const std::vector<Vec3>& samples = m_spline.m_vecv3ddSamples;
  std::vector<double>& sampleRadii = m_spline.m_vecdSampleRadii;
  // Negative radii are raised to 0 in the spline's own list, so the spheres, the cones and the
  // mesh all see the same values.
  for (double& r : sampleRadii) r = std::max(r, 0.0);
  for (std::size_t i = 0; i < samples.size() && i < sampleRadii.size(); ++i)
    AppendSample(samples[i], sampleRadii[i]);
  m_mesh.SetCentreLine(samples, sampleRadii);
  // Needs the sample spheres from the loop above. A control point without a sample is only
  // reported; the hit tests later leave out the spans beside it.
  const std::vector<int> found = FindSampleIndices();
  for (std::size_t j = 0; j < found.size(); ++j)
    if (found[j] < 0)
      FormatOutput("CTube2::Rebuild: control point %zu of %zu is not among the %zu samples\n", j,
                   found.size(), samples.size());
}

// Gives the sample index of each control point, or -1. The search resumes at the last match
// itself, not behind it, so repeated points share an index: control points A, A, B over samples A,
// x, B give 0, 0, 2.
std::vector<int> CTube2::FindSampleIndices() const {
  std::vector<int> indices;
  std::size_t from = 0;
  for (const Vec3& p : m_controlCurve.Points()) {
    int found = -1;
    for (std::size_t k = from; k < m_vecSampledSpheres.size(); ++k) {
      if (m_vecSampledSpheres[k].v3dtfPosition == p) {
        found = static_cast<int>(k);
        from = k;
        break;
      }
    }
    indices.push_back(found);
  }
  return indices;
}

namespace {

// The control-point codes of the markers that pass, then one segment code per span in which a
// cone or one of its end spheres passes. Spans next to a control point without a sample are left
// out.
template <class MarkerTest, class ConeTest, class SphereTest>
std::vector<int> WalkParts(std::vector<CSphere<double>>& markers,
                           std::vector<CTruncatedCone<double>>& cones,
                           std::vector<CSphere<double>>& samples, const std::vector<int>& found,
                           std::size_t controlCount, MarkerTest marker, ConeTest cone,
                           SphereTest sphere) {
  std::vector<int> codes;
  for (std::size_t j = 0; j < markers.size(); ++j)
    if (marker(markers[j])) codes.push_back(static_cast<int>(2 * j));
  // A single control point has no span, so its marker is the only part that can be hit.
  if (samples.empty() || controlCount == 1) return codes;
  for (std::size_t j = 1; j < found.size(); ++j) {
    const int a = found[j - 1], b = found[j];
    if (a < 0 || b < 0) continue;
    // Repeated control points share a sample, which makes the range empty, so the span between
    // them is not reported.
    for (int k = a; k < b; ++k) {
      const auto kk = static_cast<std::size_t>(k);
      if (kk + 1 >= samples.size()) break;
      const double ra = samples[kk].GetRadius(), rb = samples[kk + 1].GetRadius();
      // The cone test receives the mean of the end radii, 1.5 for radii 1 and 2; the spheres cover
      // the joints with their own radii.
      if ((kk < cones.size() && cone(cones[kk], (ra + rb) / 2.0)) || sphere(samples[kk], ra) ||
          sphere(samples[kk + 1], rb)) {
        codes.push_back(static_cast<int>(2 * j - 1));
        // One hit is enough, so a span appears at most once.
        break;
      }
    }
  }
  return codes;
}

}  // namespace

// Cones and sample spheres are tested at their radius plus the tolerance, the markers at the
// tolerance alone. For end radii 1 and 2 and tolerance 0.5, the cone gets 2.0.
std::vector<int> CTube2::HitTestPoint(const Vec3& point, double tolerance) {
  return WalkParts(
      m_vecControlSpheres, m_vecSampledCones, m_vecSampledSpheres, FindSampleIndices(),
      static_cast<std::size_t>(m_controlCurve.Count()),
      [&](CSphere<double>& s) { return s.ContainsPoint(point, tolerance); },
      [&](CTruncatedCone<double>& c, double r) { return c.ContainsPoint(point, r + tolerance); },
      [&](CSphere<double>& s, double r) { return s.ContainsPoint(point, r + tolerance); });
}

// Gives the same codes as the point test, but passes the bare margin for all parts and leaves the
// radii handed in by the walk unused.
std::vector<int> CTube2::HitTestLine(const Vec3& point, const Vec3& direction, double margin) {
  return WalkParts(
      m_vecControlSpheres, m_vecSampledCones, m_vecSampledSpheres, FindSampleIndices(),
      static_cast<std::size_t>(m_controlCurve.Count()),
      [&](CSphere<double>& s) { return s.IsRayNear(point, direction, margin); },
      [&](CTruncatedCone<double>& c, double) { return c.IsRayNear(point, direction, margin); },
      [&](CSphere<double>& s, double) { return s.IsRayNear(point, direction, margin); });
}

// The codes count samples, not control points: sphere k is 2k and cone k is 2k + 1, so they cannot
// be mixed with those of the hit tests. All spheres come before all cones.
std::vector<int> CTube2::PlaneHits(const Vec3& centre, const Vec3& normal, double margin) {
  std::vector<int> codes;
  for (std::size_t k = 0; k < m_vecSampledSpheres.size(); ++k)
    if (m_vecSampledSpheres[k].IsCutByPlane(centre, normal, margin))
      codes.push_back(static_cast<int>(2 * k));
  for (std::size_t k = 0; k < m_vecSampledCones.size(); ++k)
    if (m_vecSampledCones[k].IsCutByPlane(centre, normal, margin))
      codes.push_back(static_cast<int>(2 * k + 1));
  return codes;
}

void CTube2::FromNode(const CNode& element, bool rebuild) {
  FromNode(element);
  // Has to follow the reading, because the samples are computed from the control points and radii.
  if (rebuild) Rebuild();
}

// Stores only what Rebuild needs and the two colours; samples, mesh and visibility flags are not
// written.
CNode CTube2::ToNode() const {
  CNode element("CTube2");
  CNode curve = m_controlCurve.ToNode();
  element.AddChild(curve);
  CNode radii("vecdRadius");
  for (double r : vecdRadius) {
    CNode radius("dRadius");
    // Fifteen decimals are kept, so 0.5 becomes 0.500000000000000 and a radius below about 5e-16
    // is stored as zero.
    radius.Attribute("value").AssignValue(plat::FormatDouble("%.15f", r));
    radii.AddChild(radius);
  }
  element.AddChild(radii);
  auto value = [&element](const char* name, const std::string& text) {
    CNode child(name);
    child.Attribute("value").AssignValue(text);
    element.AddChild(child);
  };
  value("dwColorControl", plat::FormatText("0X%08X", m_dwColorControlPoint));
  value("dwColorOther", plat::FormatText("0X%08X", m_dwColorOther));
  value("tfAccuracy", plat::FormatDouble("%.15f", m_tfAccuracy));
  value("tfTension", plat::FormatDouble("%.15f", m_tfTension));
  return element;
}

// A hidden tube yields the node of a default tube, which has the same layout, so a reader needs no
// special case.
CNode CTube2::GetRenderNode(bool visible) const { return visible ? ToNode() : CTube2().ToNode(); }

void CTube2::DrawInScene(int sphereListName) {
  if (!m_bVisible || m_controlCurve.Count() == 0) return;
  // Rescales normals to unit length, so a scaling model matrix does not change the lighting. It
  // stays enabled afterwards.
  glEnable(GL_NORMALIZE);
  if (m_bShowControlPoints) {
    for (std::size_t i = 0; i < m_vecControlSpheres.size(); ++i) {
      CSphere<double>& sphere = m_vecControlSpheres[i];
      sphere.SetColor(m_dwColorControlPoint);
      sphere.SetListName(sphereListName);
      sphere.SetRadius(MarkerRadius(i));
      sphere.Draw();
    }
  }
  if (m_bShowTube) {
    m_mesh.SetColor(m_dwColorOther);
    m_mesh.Draw();
  }
}

// The index is not checked; callers keep it below the number of markers.
void CTube2::PrepareMarker(std::size_t j, int sphereListName) {
  CSphere<double>& marker = m_vecControlSpheres[j];
  marker.SetColor(m_dwColorControlPoint);
  marker.SetListName(sphereListName);
  marker.SetRadius(MarkerRadius(j));
}

void CTube2::DrawSelected(int sphereListName, const std::vector<std::size_t>& markers, bool drawBody) {
  if (!m_bVisible || m_controlCurve.Count() == 0) return;
  glEnable(GL_NORMALIZE);
  if (m_bShowControlPoints) {
    // Every marker is prepared, including those not drawn, so colour, list name and radius stay
    // current for all. Selected indexes out of range are skipped.
    for (std::size_t j = 0; j < m_vecControlSpheres.size(); ++j) PrepareMarker(j, sphereListName);
    for (std::size_t j : markers)
      if (j < m_vecControlSpheres.size()) m_vecControlSpheres[j].Draw();
  }
  if (drawBody && m_bShowTube) {
    m_mesh.SetColor(m_dwColorOther);
    m_mesh.Draw();
  }
}

// Without composite the parts are drawn directly in index order. With it, a first pass finds the
// visible pixels of each part and a second draws each part through its mask.
void CTube2::Draw(int sphereListName, bool drawBody, bool composite) {
  if (!m_bVisible || m_controlCurve.Count() == 0) return;
  if (!composite) {
    glEnable(GL_NORMALIZE);
    if (m_bShowControlPoints) {
      for (std::size_t j = 0; j < m_vecControlSpheres.size(); ++j) {
        PrepareMarker(j, sphereListName);
        m_vecControlSpheres[j].Draw();
      }
    }
    if (drawBody && m_bShowTube) {
      m_mesh.SetColor(m_dwColorOther);
      m_mesh.Draw();
    }
    return;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Masks are read from the window origin, so they must reach the far edge of the viewport: one at
  // (100, 50) of size 800 x 600 needs 900 x 650.
  const int w = viewport[0] + viewport[2], h = viewport[1] + viewport[3];
  std::vector<CStencilImage> markerMasks, bodyMasks;
  BuildMasks(w, h, sphereListName, markerMasks, bodyMasks);
  // Removes the depth left by the mask pass, along with that of anything drawn before.
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  if (m_bShowControlPoints) {
    // The masks already decide visibility, so depth must not reject pixels a second time.
    glDisable(GL_DEPTH_TEST);
    for (std::size_t j = 0; j < m_vecControlSpheres.size() && j < markerMasks.size(); ++j) {
      CSphere<double>& marker = m_vecControlSpheres[j];
      marker.SetColor(m_dwColorControlPoint);
      marker.SetListName(sphereListName);
      COpenGLStencilUtil::DrawThroughMask(marker, w, h, markerMasks[j]);
    }
  }
  if (m_bShowTube && !bodyMasks.empty()) {
    glDisable(GL_DEPTH_TEST);
    m_mesh.SetColor(m_dwColorOther);
    COpenGLStencilUtil::DrawThroughMask(m_mesh, w, h, bodyMasks.front());
  }
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_DEPTH_TEST);
}

// Both lists must be empty on entry, since mask k is taken to belong to marker k. Parts are drawn
// in order with depth writes on, so each new mask holds only the pixels where its part passes
// against those before it.
void CTube2::BuildMasks(int w, int h, int sphereListName,
                        std::vector<CStencilImage>& markerMasks,
                        std::vector<CStencilImage>& bodyMasks) {
  if (m_bShowControlPoints) {
    for (std::size_t i = 0; i < m_vecControlSpheres.size(); ++i) {
      CSphere<double>& marker = m_vecControlSpheres[i];
      marker.SetColor(m_dwColorControlPoint);
      marker.SetListName(sphereListName);
      CStencilImage mask(w, h);
      COpenGLStencilUtil::DrawIntoStencil(marker, true);
      COpenGLStencilUtil::ReadStencilImage(w, h, mask);
      for (std::size_t k = 0; k < i && k < markerMasks.size(); ++k) {
        const CSphere<double>& earlier = m_vecControlSpheres[k];
        // Only touching or overlapping spheres are subtracted: radii 1 and 1.5 at distance 2
        // qualify, as 2 <= 2.5. Other pairs may share pixels on screen, where the later marker is
        // drawn over the earlier one.
        if ((earlier.v3dtfPosition - marker.v3dtfPosition).Length() <=
            earlier.GetRadius() + marker.GetRadius())
          COpenGLStencilUtil::SubtractMask(w, h, markerMasks[k], mask);
      }
      markerMasks.push_back(std::move(mask));
    }
  }
  if (m_bShowTube) {
    m_mesh.SetColor(m_dwColorOther);
    CStencilImage body(w, h);
    COpenGLStencilUtil::DrawIntoStencil(m_mesh, true);
    COpenGLStencilUtil::ReadStencilImage(w, h, body);
    // The body is rendered after all markers, so where its mask is set it passed their depth, and
    // those pixels are taken from the markers.
    for (CStencilImage& mask : markerMasks) COpenGLStencilUtil::SubtractMask(w, h, mask, body);
    bodyMasks.push_back(std::move(body));
  }
  glDisable(GL_STENCIL_TEST);
}
