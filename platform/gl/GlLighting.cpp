/*
 * Writes fixed-function material and light state straight to the current context without saving
 * the old values, so it stays in force until other code changes it.
 */
#include "platform/gl/GlLighting.h"

namespace plat {

void GlSetGreyMaterial() {
  const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glMaterialfv(GL_FRONT, GL_AMBIENT, grey);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, grey);
  glMaterialfv(GL_FRONT, GL_SPECULAR, white);
  glMaterialf(GL_FRONT, GL_SHININESS, 50.0f);
}

void GlSetIndicatorLighting(std::uint32_t colorref) {
  // 0x000080FF gives red 255/255 = 1.0, green 128/255 = 0.502 and blue 0.
  const GLfloat colour[4] = {static_cast<GLfloat>(colorref & 0xFF) / 255.0f,
                             static_cast<GLfloat>((colorref >> 8) & 0xFF) / 255.0f,
                             static_cast<GLfloat>((colorref >> 16) & 0xFF) / 255.0f, 1.0f};
  glEnable(GL_LIGHTING);
  glDisable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, colour);
  glLightfv(GL_LIGHT1, GL_SPECULAR, colour);
  glEnable(GL_COLOR_MATERIAL);
  // glClear honours the depth mask, so depth writes must be enabled for this to take effect.
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
}

}  // namespace plat
