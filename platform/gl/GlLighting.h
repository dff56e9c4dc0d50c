// Fixed-function lighting state shared by the 3D scene's solids and the orientation indicator, set
// on the current context (or compiled into the display list being made).
#pragma once
#include <cstdint>

#include "platform/gl/Gl.h"

namespace plat {

// Front material: ambient and diffuse grey 0.5, specular white, shininess 50.
void GlSetGreyMaterial();
// Lighting on with light 1 alone, its diffuse and specular the colour (COLORREF: red in the low
// byte), colour material on, the depth cleared and tested, blending off. The light's position is
// the caller's, set once its model view stands.
void GlSetIndicatorLighting(std::uint32_t colorref);

}  // namespace plat
