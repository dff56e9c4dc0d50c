#include "geometry/Tube.h"

#include <cmath>

#include "platform/gl/Gl.h"

namespace {

using V = CVector3D<double>;
constexpr double kPi = 3.141592653589793;
constexpr int kRingSteps = 20;  // ring vertices at k * pi / 10, k = 0 ... 20

// One vertex of the surface with its normal, both turned into OpenGL axes.
void Emit(const V& normal, const V& vertex) {
  const V n = normal.ToOpenGL(), v = vertex.ToOpenGL();
  glNormal3d(n.x, n.y, n.z);
  glVertex3d(v.x, v.y, v.z);
}

// Unit direction at polar angle theta from the pole and ring angle phi in the frame (n, b).
V CapDirection(const V& pole, const V& n, const V& b, double theta, double phi) {
  return pole * std::cos(theta) + (n * std::cos(phi) + b * std::sin(phi)) * std::sin(theta);
}

// A polar cap around centre: a fan from the pole, then strips ring by ring up to lastTheta.
// Negative ring angles wind the faces outward when the frame turns positively about the pole's
// opposite (start cap, sphere); positive ones when it turns about the pole (end cap, sphere top).
void EmitCap(const V& centre, double radius, const V& pole, const V& n, const V& b,
             double thetaStep, int bands, double phiSign) {
  auto vertex = [&](double theta, int k) {
    const V d = CapDirection(pole, n, b, theta, phiSign * k * kPi / 10.0);
    Emit(d, centre + d * radius);
  };
  glBegin(GL_TRIANGLE_FAN);
  Emit(pole, centre + pole * radius);
  for (int k = 0; k <= kRingSteps; ++k) vertex(thetaStep, k);
  glEnd();
  for (int j = 1; j < bands; ++j) {
    glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= kRingSteps; ++k) {
      vertex(j * thetaStep, k);
      vertex((j + 1) * thetaStep, k);
    }
    glEnd();
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CPrimitiveTube

bool CPrimitiveTube::SetCentreLine(const std::vector<V>& points, const std::vector<double>& radii) {
  if (points.size() != radii.size()) return false;
  m_vecv3ddPoints = points;
  m_vecdRadius = radii;
  return true;
}

V CPrimitiveTube::TangentAt(int i) const {
  const int n = static_cast<int>(m_vecv3ddPoints.size());
  if (n < 2 || i < 0 || i >= n) return V();
  const V d = i == n - 1 ? m_vecv3ddPoints[static_cast<std::size_t>(n - 1)] -
                               m_vecv3ddPoints[static_cast<std::size_t>(n - 2)]
                         : m_vecv3ddPoints[static_cast<std::size_t>(i + 1)] -
                               m_vecv3ddPoints[static_cast<std::size_t>(i)];
  const double length = d.Length();
  return length > 0 ? d / length : V();
}

void CPrimitiveTube::FrameAt(int i, V& n, V& b) const {
  const int count = static_cast<int>(m_vecv3ddPoints.size());
  if (i < 0 || i >= count) {
    n = b = V();
    return;
  }
  const V t = TangentAt(i);
  const double h = t.z < 0 ? 1.0 : -1.0;
  V w(-t.y * h, t.x * h, 0.0);
  if (w.LengthSquared() < m_tfZeroLimit) w = V(h, 0.0, 0.0);
  n = w / w.Length();
  b = t.Cross(n);
}

void CPrimitiveTube::Draw() {
  if (!IsVisible()) return;
  if (GetListName() == 0) {
    ApplyColor();
    BuildMesh();
    return;
  }
  COpenGLDisplayList::Draw();
}

void CPrimitiveTube::BuildMesh() const {
  const std::size_t count = m_vecv3ddPoints.size();
  if (count == 0 || m_vecdRadius.size() != count) return;
  const std::vector<V>& p = m_vecv3ddPoints;
  const std::vector<double>& r = m_vecdRadius;

  if (count == 1) {
    const V x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    // From the pole -z over the bands up to 9 pi / 10 (negative ring angles), then the fan to +z.
    EmitCap(p[0], r[0], -z, x, y, kPi / 10.0, 9, -1.0);
    glBegin(GL_TRIANGLE_FAN);
    Emit(z, p[0] + z * r[0]);
    for (int k = 0; k <= kRingSteps; ++k) {
      const V d = CapDirection(-z, x, y, 9.0 * kPi / 10.0, k * kPi / 10.0);
      Emit(d, p[0] + d * r[0]);
    }
    glEnd();
    return;
  }

  const int n = static_cast<int>(count);
  V frameN, frameB;
  FrameAt(0, frameN, frameB);
  for (int i = 0; i + 2 < n; ++i) {
    const V t0 = TangentAt(i), t1 = TangentAt(i + 1);
    const V& a = p[static_cast<std::size_t>(i)];
    const V& c = p[static_cast<std::size_t>(i + 1)];
    const double ra = r[static_cast<std::size_t>(i)], rc = r[static_cast<std::size_t>(i + 1)];
    V turned = frameN;
    glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= kRingSteps; ++k) {
      const double phi = k * kPi / 10.0;
      V dir = frameN * std::cos(phi) + frameB * std::sin(phi);
      dir = dir / dir.Length();
      turned = t1.Cross(dir.Cross(t0));
      turned = turned.LengthSquared() < m_tfZeroLimit ? dir : turned / turned.Length();
      Emit(turned, c + turned * rc);
      Emit(dir, a + dir * ra);
    }
    glEnd();
    frameN = turned;
    frameB = t1.Cross(frameN);
  }
  {
    V lastN, lastB, prevN, prevB;
    FrameAt(n - 1, lastN, lastB);
    FrameAt(n - 2, prevN, prevB);
    const V& a = p[count - 2];
    const V& c = p[count - 1];
    glBegin(GL_TRIANGLE_STRIP);
    for (int k = 0; k <= kRingSteps; ++k) {
      const double phi = k * kPi / 10.0;
      const V dc = lastN * std::cos(phi) + lastB * std::sin(phi);
      const V da = prevN * std::cos(phi) + prevB * std::sin(phi);
      Emit(dc, c + dc * r[count - 1]);
      Emit(da, a + da * r[count - 2]);
    }
    glEnd();
  }
  V capN, capB;
  FrameAt(0, capN, capB);
  EmitCap(p[0], r[0], -TangentAt(0), capN, capB, kPi / 20.0, 10, -1.0);
  FrameAt(n - 1, capN, capB);
  EmitCap(p[count - 1], r[count - 1], TangentAt(n - 1), capN, capB, kPi / 20.0, 10, 1.0);
}

// ---------------------------------------------------------------------------------------------
// CTube2

CTube2::CTube2() {
  m_controlCurve.m_bRecordOperation = true;
  m_mesh.SetColor(kDefaultColor);
}

void CTube2::ClearAll() {
  m_controlCurve.Clear();
  m_vecSampledSpheres.clear();
  m_vecControlSpheres.clear();
  vecdRadius.clear();
  m_vecSampledCones.clear();
}

bool CTube2::AddControlPoint(const CVector3D<double>& point, double radius) {
  if (!m_controlCurve.Append(point)) return false;
  vecdRadius.push_back(radius);
  m_vecControlSpheres.emplace_back(point, radius);
  return true;
}

bool CTube2::AppendSample(const CVector3D<double>& point, double radius) {
  if (!m_vecSampledSpheres.empty()) {
    const CSphere<double>& last = m_vecSampledSpheres.back();
    m_vecSampledCones.emplace_back(last.v3dtfPosition, point, last.GetRadius(), radius);
  }
  m_vecSampledSpheres.emplace_back(point, radius);
  return true;
}

void CTube2::Rebuild() {
  m_spline.Clear();
  m_vecSampledSpheres.clear();
  m_vecSampledCones.clear();
  for (std::int64_t i = 0; i < m_controlCurve.Count(); ++i)
    m_spline.m_vecv3ddControlPoints.push_back(m_controlCurve.PointAt(static_cast<double>(i)));
  std::vector<double> radii = vecdRadius;
  m_spline.Build(m_tfAccuracy, m_tfTension, radii);
  const std::vector<V>& samples = m_spline.m_vecv3ddSamples;
  const std::vector<double>& sampleRadii = m_spline.m_vecdSampleRadii;
  for (std::size_t i = 0; i < samples.size() && i < sampleRadii.size(); ++i)
    AppendSample(samples[i], sampleRadii[i]);
  m_mesh.SetCentreLine(samples, sampleRadii);
}

void CTube2::DrawInScene(int sphereListName) {
  if (!m_bVisible || m_controlCurve.Count() == 0) return;
  glEnable(GL_NORMALIZE);
  if (m_bShowControlPoints) {
    for (std::size_t i = 0; i < m_vecControlSpheres.size(); ++i) {
      CSphere<double>& sphere = m_vecControlSpheres[i];
      sphere.SetColor(m_dwColorControlPoint);
      sphere.SetListName(sphereListName);
      if (i < vecdRadius.size()) sphere.SetRadius(0.3 * vecdRadius[i]);
      sphere.Draw();
    }
  }
  if (m_bShowTube) {
    m_mesh.SetColor(m_dwColorOther);
    m_mesh.Draw();
  }
}
