/*
 * Holds a triangle mesh placed in the volume, answers hit tests on it, draws it with its handle
 * through OpenGL and writes it to a node tree. SetModel has to run after the facets are filled,
 * because it derives both bounding volumes, the model axes and the handle size together. The hit
 * tests move their input to the implant's own origin or frame and ask the coarse sphere before the
 * exact volume. Drawing does the handle first and then the body, whose matrix joins the model axes
 * to the current placement.
 */
#include "geometry/Implant/Implant.h"

#include <cmath>

#include "geometry/DebugOutput.h"
#include "nodetree/Node.h"
#include "platform/gl/Gl.h"
#include "platform/text/NumberText.h"

namespace {

void SetNodeValue(CNode& element, const char* name, const std::string& text) {
  element.GetOrCreatePath(name).Attribute("value").AssignValue(text);
}

std::string VectorText(const CVector3D<double>& v, bool bSigned) {
  return bSigned ? plat::FormatText("%+.15f,%+.15f,%+.15f", v.x, v.y, v.z)
                 : plat::FormatText("%.15f,%.15f,%.15f", v.x, v.y, v.z);
}

// Serves the body and the handle alike, since both pass as a CGeometricObject; the position and
// the two directions are written as they stand, without normalising them.
CNode PlacementNode(const CGeometricObject<double>& object) {
  CNode node("CGeometricObject");
  SetNodeValue(node, "v3dtfPosition", VectorText(object.v3dtfPosition, true));
  SetNodeValue(node, "v3dtfMainDirection", VectorText(object.v3dtfMainDirection, true));
  SetNodeValue(node, "v3dtfSubDirection", VectorText(object.v3dtfSubDirection, true));
  return node;
}

CNode DisplayListNode(const COpenGLDisplayList& list) {
  CNode node("COpenGLDisplayList");
  SetNodeValue(node, "uirgbaColor", plat::FormatText("0X%X", static_cast<unsigned>(list.GetColor())));
  SetNodeValue(node, "bShow", list.IsVisible() ? "1" : "0");
  return node;
}

}  // namespace

CImplant::CImplant() = default;

CImplant::CImplant(const CImplant& other)
    : CGeometricObject<double>(other),
      COpenGLDisplayList(other),
      iHandleMode(other.iHandleMode),
      v3dtfMainAxis(other.v3dtfMainAxis),
      v3dtfSubAxis(other.v3dtfSubAxis),
      m_handle(other.m_handle),
      m_bShaded(other.m_bShaded),
      m_vecFacets(other.m_vecFacets) {
  // The exact volume is held through its base class, so it is copied by Clone; the sphere's type
  // is fixed and its copy constructor will do. A missing volume stays missing in the copy.
  if (other.m_pExactBounding) m_pExactBounding = other.m_pExactBounding->Clone();
  if (other.m_pCoarseBounding)
    m_pCoarseBounding = std::make_unique<CBoundingSphere<double>>(*other.m_pCoarseBounding);
}

CImplant& CImplant::operator=(const CImplant& other) {
  if (this != &other) {
    // The mesh and the bounding volumes are duplicated into a local copy before this object
    // changes, so a failed allocation there leaves it as it was. The moves below then only hand
    // over what the copy owns.
    CImplant copy(other);
    CGeometricObject<double>::operator=(copy);
    COpenGLDisplayList::operator=(copy);
    iHandleMode = copy.iHandleMode;
    v3dtfMainAxis = copy.v3dtfMainAxis;
    v3dtfSubAxis = copy.v3dtfSubAxis;
    m_handle = copy.m_handle;
    m_bShaded = copy.m_bShaded;
    m_vecFacets = std::move(copy.m_vecFacets);
    m_pExactBounding = std::move(copy.m_pExactBounding);
    m_pCoarseBounding = std::move(copy.m_pCoarseBounding);
  }
  return *this;
}

CImplant::~CImplant() = default;

bool CImplant::ContainsPoint(const Vector& point, double margin) {
  // The sphere is centred on the local origin, so the offset from the position is enough: turning
  // the point into the local frame would not change its distance. The exact volume does depend on
  // direction and gets the full local point.
  if (m_pCoarseBounding && !m_pCoarseBounding->ContainsPoint(point - v3dtfPosition, margin))
    return false;
  return m_pExactBounding && m_pExactBounding->ContainsPoint(ToLocalPoint(point), margin);
}

bool CImplant::IsLineNear(const Vector& linePoint, const Vector& lineDirection, double margin) {
  // The point is shifted and turned, the direction only turned. Both volumes then work in the same
  // local frame, so the implant can be moved without fitting them again.
  const Vector p = ToLocalPoint(linePoint), d = ToLocalDirection(lineDirection);
  if (m_pCoarseBounding && !m_pCoarseBounding->IsLineNear(p, d, margin)) return false;
  return m_pExactBounding && m_pExactBounding->IsLineNear(p, d, margin);
}

bool CImplant::IsRayNear(const Vector& start, const Vector& direction, double margin) {
  const Vector p = ToLocalPoint(start), d = ToLocalDirection(direction);
  if (m_pCoarseBounding && !m_pCoarseBounding->IsRayNear(p, d, margin)) return false;
  return m_pExactBounding && m_pExactBounding->IsRayNear(p, d, margin);
}

bool CImplant::IsCutByPlane(const Vector& planePoint, const Vector& planeNormal, double margin) {
  const Vector p = ToLocalPoint(planePoint), n = ToLocalDirection(planeNormal);
  if (m_pCoarseBounding && !m_pCoarseBounding->IsCutByPlane(p, n, margin)) return false;
  return m_pExactBounding && m_pExactBounding->IsCutByPlane(p, n, margin);
}

void CImplant::SetColors(std::uint32_t rgba) {
  SetColor(rgba);
  m_handle.SetColor(rgba);
}

void CImplant::SetListNames(int implantList, int handleList) {
  SetListName(implantList);
  m_handle.SetListName(handleList);
}

bool CImplant::SetModel(const Vector& mainAxis, const Vector& subAxis) {
  const double mainLength = mainAxis.Length(), subLength = subAxis.Length();
  // The comparisons are negated so that a NaN length is refused too, which a plain "<= 0" would
  // let through. This check stands before the first change, so a refused call keeps the old
  // volumes, axes and handle.
  if (!(mainLength > 0) || !(subLength > 0) || !(mainAxis.Cross(subAxis).Length() > 0) ||
      !std::isfinite(mainLength) || !std::isfinite(subLength))
    return false;
  m_pExactBounding.reset();
  m_pCoarseBounding.reset();
  m_pExactBounding =
      std::make_unique<CBoundingCylinder<double>>(m_vecFacets, mainAxis, subAxis);
  // Squared lengths are compared, so one root at the end is enough. For a farthest vertex of (3,
  // 4, 0) this gives 25 and r = 5, and the handle runs from -10 to 10 with radius 0.2. Without
  // facets r is 0 and the handle has no size. Facets changed later need another SetModel call.
  double farthest2 = 0.0;
  for (const CFacet& facet : m_vecFacets)
    for (const CVector3D<double>& v : facet.vertex)
      if (v.LengthSquared() > farthest2) farthest2 = v.LengthSquared();
  const double r = std::sqrt(farthest2);
  m_pCoarseBounding = std::make_unique<CBoundingSphere<double>>(r);
  v3dtfMainAxis = mainAxis / mainLength;
  v3dtfSubAxis = subAxis / subLength;
  m_handle.SetShape(2 * r, -2 * r, 2 * r / 50);
  return true;
}

void CImplant::ToNode(CNode& element) const {
  SetNodeValue(element, "v3dtfMainAxis", VectorText(v3dtfMainAxis, false));
  SetNodeValue(element, "v3dtfSubAxis", VectorText(v3dtfSubAxis, false));
  SetNodeValue(element, "eHandleMode", plat::FormatText("%d", iHandleMode));
  element.AddChild(PlacementNode(*this));
  element.AddChild(DisplayListNode(*this));
  CNode handle("CCylinder");
  // "%g" keeps six significant digits, so the handle sizes are stored more coarsely than the
  // vectors with their 15 decimals.
  SetNodeValue(handle, "tfMaxMainAxis", plat::FormatText("%g", m_handle.GetMaxMainAxis()));
  SetNodeValue(handle, "tfMinMainAxis", plat::FormatText("%g", m_handle.GetMinMainAxis()));
  SetNodeValue(handle, "tfRadius", plat::FormatText("%g", m_handle.GetRadius()));
  handle.AddChild(PlacementNode(m_handle));
  handle.AddChild(DisplayListNode(m_handle));
  element.AddChild(handle);
}

void CImplant::Draw() {
  if (m_vecFacets.empty() || !IsVisible()) return;
  // The attributes are saved around the handle because its line mode switches lighting off and
  // sets a colour; without the pop both would carry over into the body.
  glPushAttrib(0xFFFFF);
  glEnable(GL_COLOR_MATERIAL);
  DrawHandle();
  glPopAttrib();
  DrawBody();
}

void CImplant::DrawHandle() {
  if (iHandleMode == 1) {
    m_handle.Draw();
  } else if (iHandleMode == 2) {
    glDisable(GL_LIGHTING);
    m_handle.ApplyColor();
    const Vector& m = m_handle.v3dtfMainDirection;
    // The end points are computed in volume coordinates and need no matrix. With position (0, 0,
    // 5), direction (0, 1, 0) and range -10 to 10 they are (0, -10, 5) and (0, 10, 5), drawn at
    // (0, 5, 10) and (0, 5, -10).
    const Vector a = (m_handle.v3dtfPosition + m * m_handle.GetMinMainAxis()).ToOpenGL();
    const Vector b = (m_handle.v3dtfPosition + m * m_handle.GetMaxMainAxis()).ToOpenGL();
    glBegin(GL_LINES);
    glVertex3d(a.x, a.y, a.z);
    glVertex3d(b.x, b.y, b.z);
    glEnd();
  }
}

// OpenGL applies the last multiplied matrix to a vertex first, so this reads from the bottom up:
// swap to OpenGL axes, undo the model's own axes, turn into the placement directions, move to the
// position. The transpose undoes the model frame as its inverse when the model axes are
// perpendicular unit vectors. Changing the order of the calls changes where the body lands.
void CImplant::MultBodyMatrix() const {
  const Vector position = v3dtfPosition.ToOpenGL();
  glTranslated(position.x, position.y, position.z);
  const std::array<double, 16> frame = FrameMatrixColumnMajor();
  glMultMatrixd(frame.data());
  // The transpose of the model frame: its row-major form read as column-major.
  const std::array<double, 16> model = FrameMatrixRowMajor(v3dtfMainAxis, v3dtfSubAxis);
  glMultMatrixd(model.data());
  glRotated(-90.0, 1.0, 0.0, 0.0);  // model (x, y, z) to OpenGL (x, z, -y)
}

void CImplant::DrawBody() {
  FormatOutput("%s(%d):", __FILE__, __LINE__);
  FormatOutput("MainAxis: %s\n", v3dtfMainAxis.ToText(", ", "%+.2f").c_str());
  glPushAttrib(0xFFFFF);
  // Only the shaded form sets lighting, colour material and fill mode; otherwise the body takes
  // whatever the caller has set.
  if (m_bShaded) {
    glEnable(GL_COLOR_MATERIAL);
    glPushMatrix();
    glEnable(GL_LIGHTING);
  } else {
    glPushMatrix();
  }
  MultBodyMatrix();
  if (m_bShaded) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  ApplyColor();
  if (GetListName() == 0) {
    DrawFacets();
  } else if (IsVisible()) {
    // The list is called here directly, since a call to Draw would arrive at CImplant::Draw and
    // come back to this method without end. The inner push keeps state changes made by the list
    // from outlasting it.
    glPushAttrib(0xFFFFF);
    glPushMatrix();
    ApplyColor();
    glCallList(static_cast<GLuint>(GetListName()));
    glPopMatrix();
    glPopAttrib();
  }
  glPopMatrix();
  glPopAttrib();
}
