// The scene objects of the 3D image: implants, cuboids and tubes over the volume rendering, the
// XYZ-plane indicator and the orientation indicator.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/SmartLog.h"
#include "platform/gl/Gl.h"
#include "platform/gl/GlLighting.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/SceneTransform.h"
#include "rendering/volume/Rotation.h"

namespace {

// A voxel size as a scale divisor; an unset size (no volume loaded) counts as 1 mm.
double GridSize(float fSize) { return fSize > 0 ? static_cast<double>(fSize) : 1.0; }

// The cuboid's colour with red, green and blue inverted, alpha kept.
std::uint32_t ComplementaryColor(std::uint32_t c) { return (c & 0xFF000000u) + (0xFFFFFFu - (c & 0xFFFFFFu)); }

}  // namespace

const CVolumeShort<>& CRavoEngine::RenderingVolume() const {
  return m_bUseSeparateVolumes && m_pvssVolumeForRavo ? *m_pvssVolumeForRavo : *m_pvssVolumeForSlice;
}

void CRavoEngine::Draw3DObjects(const CImplantRegistry* pImplants, const CCuboidArray* pCuboids,
                                const CTubeRegistry* pTubes, const double adM[16],
                                const CSampleDataGeometry& viewpoint) {
  CSmartLog_ log(m_iLogChannel, L"NHmO| CRavoEngine::Draw3DObjects(...)");
  const CVolumeShort<>& volume = RenderingVolume();
  const CVector3D<double> centre = viewpoint.GetVolumeCenterForSlice() / viewpoint.GetVoxelRatio();
  // Object transform: millimetres of the volume's axes to the scene; pushes the model-view.
  auto objectTransform = [&] {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    ApplySceneTransform(viewpoint, adM);
    const CVector3D<double> move = -centre.ToOpenGL();
    glTranslated(move.x, move.y, move.z);
    glScaled(1.0 / GridSize(volume.m_tfXGridSize), 1.0 / GridSize(volume.m_tfZGridSize),
             1.0 / GridSize(volume.m_tfYGridSize));
  };
  const unsigned base = m_uiDisplayListBase;
  auto list = [base](unsigned offset) { return base != 0 ? static_cast<int>(base + offset) : 0; };

  if (pImplants) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glDisable(GL_LIGHT1);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    const GLfloat grey[] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, grey);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50.0f);
    objectTransform();
    glEnable(GL_NORMALIZE);
    for (const std::string& key : pImplants->Keys()) {
      CImplantRegistry::const_accessor entry;
      if (!pImplants->find(entry, key)) {
        log.PrintfToWide("eFbZ| Not found: %s", key.c_str());
        continue;
      }
      log.PrintfToWide("cigU| Rendering Implant: %s", key.c_str());
      // The entry owns the implant; its drawing state changes under the entry's reader lock while
      // the render, the only drawer, holds the OpenGL mutex.
      CImplant* pImplant = entry->second.pImplant.get();
      if (!pImplant) continue;
      if (pImplant->iHandleMode == 0) pImplant->iHandleMode = 2;
      glPushMatrix();
      pImplant->SetListNames(static_cast<int>(entry->second.uiDisplayList), list(kListClosedCylinder));
      pImplant->Draw();
      glPopMatrix();
    }
    glPopMatrix();
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glPopAttrib();
  }

  if (pCuboids) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    objectTransform();
    glPushMatrix();
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    for (int i = 0; i < pCuboids->GetCount(); ++i) {
      // A copy takes the list and the colours, so the engine's slots stay as the commands set them.
      CCuboid<double> cuboid = pCuboids->Slot(i);
      cuboid.SetListName(list(kListSolidCube));
      const std::uint32_t colour = cuboid.GetColor();
      // Hidden edges: dashed in the complementary colour, drawn through everything.
      glDisable(GL_DEPTH_TEST);
      glEnable(GL_LINE_STIPPLE);
      glLineStipple(1, 0xF0F0);
      cuboid.SetColor(ComplementaryColor(colour));
      cuboid.Draw();
      glDisable(GL_LINE_STIPPLE);
      glEnable(GL_DEPTH_TEST);
      // Visible edges: solid in its own colour over the dashes.
      cuboid.SetColor(colour);
      cuboid.Draw();
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPopMatrix();
    glPopMatrix();
    glPopAttrib();
  }

  if (pTubes) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glEnable(GL_NORMALIZE);
    objectTransform();
    for (const std::string& key : pTubes->Keys()) {
      CTubeRegistry::const_accessor entry;
      if (!pTubes->find(entry, key) || !entry->second.pTube) continue;
      // Hidden tubes and tubes without control points draw nothing.
      entry->second.pTube->DrawInScene(list(kListSphere));
    }
    glPopMatrix();
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glPopAttrib();
  }
}

void CRavoEngine::DrawXyzPlanes(const CRavoOverlaySettings& overlay, const CSampleDataGeometry& viewpoint) {
  if (overlay.iShowXyzPlanes == 0) return;
  const CVolumeShort<>& volume = RenderingVolume();
  const double ex = volume.XLen(), ey = volume.YLen(), ez = volume.ZLen();

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_MODELVIEW);

  // The volume's outline.
  glPushMatrix();
  glColor4d(1.0, 1.0, 1.0, 0.3);
  glScaled(ex, ez, ey);
  if (m_uiDisplayListBase != 0) glCallList(m_uiDisplayListBase + kListWireCube);
  glPopMatrix();

  // Plane frame: local x along U, y along W, z along -V.
  const CVector3D<double>& U = overlay.v3ddPlaneAxisX;
  const CVector3D<double>& V = overlay.v3ddPlaneAxisY;
  const CVector3D<double> UxV = U.Cross(V);
  const double dLength = UxV.Length();
  if (!(dLength > 0) || !std::isfinite(dLength)) {  // no plane frame: the outline only
    glPopAttrib();
    return;
  }
  const CVector3D<double> W = UxV / dLength;
  const CVector3D<double> columns[3] = {U.ToOpenGL(), W.ToOpenGL(), -V.ToOpenGL()};
  double frame[16] = {};
  for (int c = 0; c < 3; ++c) {
    frame[4 * c + 0] = columns[c].x;
    frame[4 * c + 1] = columns[c].y;
    frame[4 * c + 2] = columns[c].z;
  }
  frame[15] = 1.0;
  glPushMatrix();
  glMultMatrixd(frame);

  // The cursor in plane axes, and the side of the eye.
  const CVector3D<double> cursor =
      (overlay.v3ddPlaneCenter - viewpoint.GetVolumeCenterForSlice()) / viewpoint.GetVoxelRatio();
  const double cu = U.Dot(cursor), cv = V.Dot(cursor), cw = W.Dot(cursor);
  const CVolumeShort<>& loaded = *m_pvssVolumeForSlice;
  const CVector3D<double> m = VolumeMinimumIndices(loaded);
  const CVector3D<double> eye =
      RotatePointAboutAxis(viewpoint.GetEye() - cursor + m, VolumeRotationAngle(loaded), CVector3D<double>(0, 0, 1)) - m;
  CXyzPlaneRectangle order[12];
  XyzPlaneRectangleOrder(OctantOf(U.Dot(eye), V.Dot(eye), W.Dot(eye)), order);

  const double alpha = overlay.dPlaneAlpha;
  for (const CXyzPlaneRectangle& r : order) {
    const double s1 = r.iSide1, s2 = r.iSide2;
    glPushMatrix();
    switch (r.iPlane) {
      case 0:  // green, across U: sides along V and W
        glColor4d(0.0, 1.0, 0.0, alpha);
        glTranslated(cu, s2 * ez / 4 + cw / 2, -(s1 * ey / 4 + cv / 2));
        glScaled(1.0, ez / 2 - s2 * cw, ey / 2 - s1 * cv);
        glRotated(-90.0, 0.0, 1.0, 0.0);
        break;
      case 1:  // blue, across V: sides along U and W
        glColor4d(0.0, 0.0, 1.0, alpha);
        glTranslated(s1 * ex / 4 + cu / 2, s2 * ez / 4 + cw / 2, -cv);
        glScaled(ex / 2 - s1 * cu, ez / 2 - s2 * cw, 1.0);
        break;
      default:  // red, across W: sides along U and V
        glColor4d(1.0, 0.0, 0.0, alpha);
        glTranslated(s1 * ex / 4 + cu / 2, cw, -(s2 * ey / 4 + cv / 2));
        glScaled(ex / 2 - s1 * cu, 1.0, ey / 2 - s2 * cv);
        glRotated(90.0, 1.0, 0.0, 0.0);
        break;
    }
    if (m_uiDisplayListBase != 0) glCallList(m_uiDisplayListBase + kListSquare);
    glPopMatrix();
  }
  glPopMatrix();
  glPopAttrib();
}

void CRavoEngine::DrawOrientationIndicator(const CRavoOverlaySettings& overlay, const double adM[16]) {
  const int position = overlay.iOrientationIndicator;
  if (position == 0) return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  plat::GlSetIndicatorLighting(overlay.crOrientationIndicatorColor);

  PushOverlayView();
  glEnable(GL_NORMALIZE);
  const GLfloat lightPosition[] = {1.0f, 0.0f, -3.0f, 1.0f};
  glLightfv(GL_LIGHT1, GL_POSITION, lightPosition);

  const bool right = position == 2 || position == 4;
  const bool upper = position == 3 || position == 4;
  glTranslated(right ? 0.7 : -0.7, upper ? 0.7 : -0.7, 0.0);
  glMultMatrixd(adM);
  glScaled(0.3, 0.3, 0.3);
  glRotated(-90.0, 1.0, 0.0, 0.0);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  if (m_uiDisplayListBase != 0) glCallList(m_uiDisplayListBase + kListOrientationIndicator);
  glDisable(GL_CULL_FACE);
  PopOverlayView();
  glPopAttrib();
}
