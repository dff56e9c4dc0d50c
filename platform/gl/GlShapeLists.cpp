/*
 * Records six unit shapes as display lists, so that drawing one later takes a single glCallList.
 * The square comes from a vertex array, the round shapes from one shared GLU quadric, the cubes
 * from vertices given here. Recording needs a current context and replaces whatever the six names
 * held.
 */
#include "platform/gl/GlShapeLists.h"

namespace plat {

namespace {

// The face z = +0.5 of the unit cube, facing +z.
void CubeFace() {
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, 1.0f);
  // Counterclockwise as seen from +z, so the front side looks out of the cube in every turned
  // copy.
  glVertex3f(-0.5f, -0.5f, 0.5f);
  glVertex3f(0.5f, -0.5f, 0.5f);
  glVertex3f(0.5f, 0.5f, 0.5f);
  glVertex3f(-0.5f, 0.5f, 0.5f);
  glEnd();
}

}  // namespace

void GlCompileShapeLists(GLuint base) {
  static const GLfloat kSquare[] = {-0.5f, -0.5f, 0.0f, 0.5f, -0.5f, 0.0f, 0.5f, 0.5f, 0.0f, -0.5f, 0.5f, 0.0f};
  glNewList(base + 1, GL_COMPILE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, kSquare);
  // glDrawArrays reads the array while the list is recorded; the client state calls around it run
  // at once and never enter the list.
  glDrawArrays(GL_POLYGON, 0, 4);
  glDisableClientState(GL_VERTEX_ARRAY);
  glEndList();

  GLUquadric* quadric = gluNewQuadric();
  if (quadric) {
    gluQuadricDrawStyle(quadric, GLU_FILL);
    gluQuadricNormals(quadric, GLU_SMOOTH);
    glNewList(base + 2, GL_COMPILE);
    gluSphere(quadric, 1.0, 20, 20);
    glEndList();

    glNewList(base + 3, GL_COMPILE);
    gluCylinder(quadric, 1.0, 1.0, 1.0, 20, 1);
    glEndList();

    glNewList(base + 6, GL_COMPILE);
    gluCylinder(quadric, 1.0, 1.0, 1.0, 20, 1);
    glPushMatrix();
    glTranslated(0.0, 0.0, 1.0);
    // The disk at z = 1 faces +z and the one at z = 0 is turned to face -z, so both normals point
    // out of the closed cylinder.
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    gluDisk(quadric, 0.0, 1.0, 20, 1);
    glPopMatrix();
    gluQuadricOrientation(quadric, GLU_INSIDE);
    gluDisk(quadric, 0.0, 1.0, 20, 1);
    gluQuadricOrientation(quadric, GLU_OUTSIDE);
    glEndList();
    gluDeleteQuadric(quadric);
  }

  static const GLfloat kLoops[4][4][3] = {
      {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}},
      {{0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {{0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}},
      {{-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}, {-0.5f, 0.5f, -0.5f}},
  };
  glNewList(base + 4, GL_COMPILE);
  for (const auto& loop : kLoops) {
    glBegin(GL_LINE_LOOP);
    for (const auto& v : loop) glVertex3fv(v);
    glEnd();
  }
  glEndList();

  // Four sides turning about y, then the top and the bottom.
  glNewList(base + 5, GL_COMPILE);
  glPushMatrix();
  for (int i = 0; i < 4; ++i) {
    CubeFace();
    glRotated(90.0, 0.0, 1.0, 0.0);
  }
  glPopMatrix();
  glPushMatrix();
  // This turn carries the +z face to y = -0.5, the opposite one to y = +0.5.
  glRotated(90.0, 1.0, 0.0, 0.0);
  CubeFace();
  glPopMatrix();
  glPushMatrix();
  glRotated(-90.0, 1.0, 0.0, 0.0);
  CubeFace();
  glPopMatrix();
  glEndList();
}

}  // namespace plat
